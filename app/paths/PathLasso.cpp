// The lasso of the path selection tool as convex pieces. The outline of a hand-drawn lasso crosses
// itself and bends both ways; splitting it at its crossings into simple loops, turning every loop
// the same way round and cutting it at its reflex corners leaves pieces whose inside is the side of
// all their edges at once, which a point is tested against with a few multiplications.
#include "app/paths/PathLasso.h"

#include <cmath>

namespace {

constexpr double kEpsilon = 1e-6;
// The orientation test works to the single-precision tolerance, widened to double.
constexpr double kOrientEpsilon = double(0.0001f);

// A corner of a loop: the line of the edge that ends at it and which side of that line the next
// corner lies on (+1 outside, which makes the corner reflex once the loop runs counter-clockwise).
struct Corner {
    KRVector2Dbl p;
    KRLine2Dbl line;
    int sign = 0;
};
using Loop = std::vector<Corner>;

double Value(const KRLine2Dbl& line, const KRVector2Dbl& p)
{
    return line.a * p.x + line.b * p.y + line.c;
}

double Distance(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// Every corner's line from the corner before it, then its sign from the corner after it.
void Recompute(Loop& loop)
{
    const int n = int(loop.size());
    for (int k = 0; k < n; k++)
        loop[k].line.SetPoints(loop[(k + n - 1) % n].p, loop[k].p, true, kEpsilon);
    for (int k = 0; k < n; k++) {
        const double v = Value(loop[k].line, loop[(k + 1) % n].p);
        loop[k].sign = v >= kEpsilon ? 1 : (v <= -kEpsilon ? -1 : 0);
    }
}

// The corners from first to last, cyclically, after the lead point when there is one.
Loop Slice(const Loop& loop, int first, int last, const KRVector2Dbl* lead)
{
    const int n = int(loop.size());
    Loop part;
    if (lead) {
        Corner c;
        c.p = *lead;
        part.push_back(c);
    }
    for (int k = first;; k = (k + 1) % n) {
        part.push_back(loop[k]);
        if (k == last)
            break;
    }
    Recompute(part);
    return part;
}

// The first crossing of two edges that do not share a corner: the edges ending at corners m and u,
// and the crossing point. Lines nearly parallel do not meet.
bool FindCrossing(const Loop& loop, int& m, int& u, KRVector2Dbl& x)
{
    const int n = int(loop.size());
    for (m = 0; m < n; m++) {
        const KRLine2Dbl& l1 = loop[m].line;
        const int lastU = m == 0 ? n - 2 : n - 1;
        for (u = m + 2; u <= lastU; u++) {
            const KRLine2Dbl& l2 = loop[u].line;
            const double det = l1.a * l2.b - l2.a * l1.b;
            if (det > -kEpsilon && det < kEpsilon)
                continue;
            x.x = (l1.b * l2.c - l2.b * l1.c) / det;
            x.y = (l2.a * l1.c - l1.a * l2.c) / det;
            const double f1 = KRProjectPointOnLine(x, loop[(m + n - 1) % n].p, loop[m].p, nullptr);
            const double f2 = KRProjectPointOnLine(x, loop[u - 1].p, loop[u].p, nullptr);
            if (f1 >= 0.0 && f1 <= 1.0 && f2 >= 0.0 && f2 <= 1.0)
                return true;
        }
    }
    return false;
}

// Splits every loop at its crossings until none is left. The edge into m and the edge into u cross
// at X: one loop runs X, m .. u - 1, the other X, u .. m - 1. A lobe of fewer than four corners,
// X included, is too thin to keep.
void SplitAtCrossings(std::vector<Loop>& loops)
{
    for (size_t i = 0; i < loops.size();) {
        int m = 0, u = 0;
        KRVector2Dbl x;
        if (loops[i].size() < 4 || !FindCrossing(loops[i], m, u, x)) {
            i++;
            continue;
        }
        const int n = int(loops[i].size());
        Loop a = Slice(loops[i], m, u - 1, &x);
        Loop b = Slice(loops[i], u, (m + n - 1) % n, &x);
        loops.erase(loops.begin() + long(i));
        if (b.size() >= 4)
            loops.insert(loops.begin() + long(i), std::move(b));
        if (a.size() >= 4)
            loops.insert(loops.begin() + long(i), std::move(a));
    }
}

// Turns the loop counter-clockwise as seen on screen (y down), judged at its topmost corner from the
// nearest neighbours that make a clear turn; false when no turn is clear (a loop with no area).
bool Orient(Loop& loop)
{
    const int n = int(loop.size());
    int l = 0;
    for (int k = 1; k < n; k++) {
        if (loop[k].p.y < loop[l].p.y || (loop[k].p.y == loop[l].p.y && loop[k].p.x < loop[l].p.x))
            l = k;
    }
    int next = (l + 1) % n, previous = (l + n - 1) % n;
    for (int attempt = 0;; attempt++) {
        const KRVector2Dbl& L = loop[l].p;
        const double nx = loop[next].p.x - L.x, ny = loop[next].p.y - L.y;
        const double px = loop[previous].p.x - L.x, py = loop[previous].p.y - L.y;
        const double nLength = std::sqrt(nx * nx + ny * ny), pLength = std::sqrt(px * px + py * py);
        if (nLength >= kOrientEpsilon && pLength >= kOrientEpsilon) {
            const double cross = (py * nx - px * ny) / (pLength * nLength);
            if (cross >= kOrientEpsilon) {
                Loop reversed(loop.rbegin(), loop.rend());
                loop.swap(reversed);
                break;
            }
            if (cross <= -kOrientEpsilon)
                break;
        }
        if (attempt >= n - 2)
            return false;
        if (attempt % 2 == 0)
            next = (next + 1) % n;
        else
            previous = (previous + n - 1) % n;
    }
    Recompute(loop);
    return true;
}

// Cuts every loop at its first reflex corner u, along the line of the edge into u to the first corner
// on or inside that line, until no reflex corner is left; a loop where no such corner comes is dropped.
void CutConvex(std::vector<Loop>& loops)
{
    for (size_t i = 0; i < loops.size();) {
        Loop& loop = loops[i];
        const int n = int(loop.size());
        int u = -1;
        for (int k = 0; n > 3 && k < n && u < 0; k++) {
            if (loop[k].sign == 1)
                u = k;
        }
        if (u < 0) {
            i++;
            continue;
        }
        int v = -1;
        for (int step = 1; step <= n - 2 && v < 0; step++) {
            const int k = (u + step) % n;
            if (Value(loop[u].line, loop[k].p) < kEpsilon)
                v = k;
        }
        if (v < 0) {
            loops.erase(loops.begin() + long(i));
            continue;
        }
        Loop a = Slice(loop, u, v, nullptr);
        Loop b = Slice(loop, v, u, nullptr);
        loops.erase(loops.begin() + long(i));
        if (b.size() >= 3)
            loops.insert(loops.begin() + long(i), std::move(b));
        if (a.size() >= 3)
            loops.insert(loops.begin() + long(i), std::move(a));
    }
}

void Grow(Loop& loop, double growth)
{
    KRVector2Dbl centre;
    for (const Corner& c : loop) {
        centre.x += c.p.x;
        centre.y += c.p.y;
    }
    centre.x /= double(loop.size());
    centre.y /= double(loop.size());
    for (Corner& c : loop) {
        const double length = Distance(centre, c.p);
        if (length < kEpsilon)
            continue;
        c.p.x += (c.p.x - centre.x) / length * growth;
        c.p.y += (c.p.y - centre.y) / length * growth;
    }
    Recompute(loop);
}

} // namespace

bool LassoPiece::Contains(double x, double y) const
{
    for (const KRLine2Dbl& line : lines) {
        if (line.a * x + line.b * y + line.c > kEpsilon)
            return false;
    }
    return true;
}

bool BuildLassoPieces(const std::vector<KRVector2Dbl>& outline, double growth, std::vector<LassoPiece>& pieces)
{
    pieces.clear();
    const int count = int(outline.size());
    Loop first;
    for (int k = 0; k < count; k++) {
        const KRVector2Dbl& before = first.empty() ? outline[count - 1] : first.back().p;
        if (Distance(before, outline[k]) < kEpsilon)
            continue;
        Corner c;
        c.p = outline[k];
        first.push_back(c);
    }
    if (first.size() < 3)
        return false;
    Recompute(first);

    std::vector<Loop> loops;
    loops.push_back(std::move(first));
    SplitAtCrossings(loops);
    for (size_t i = 0; i < loops.size();) {
        if (loops[i].size() < 3 || !Orient(loops[i]))
            loops.erase(loops.begin() + long(i));
        else
            i++;
    }
    CutConvex(loops);
    for (Loop& loop : loops) {
        Grow(loop, growth);
        LassoPiece piece;
        for (const Corner& c : loop)
            piece.lines.push_back(c.line);
        pieces.push_back(std::move(piece));
    }
    return true;
}
