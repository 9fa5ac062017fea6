/*
 * Breaks path outlines into straight and curved pieces whose ends are indexes into one shared
 * point list. AppendPathFillSegments turns a path into pieces and cuts them where the path crosses
 * itself, SplitPathFillArrangement cuts the pieces of different paths against each other, and
 * SplitPathFillSegmentsAtPoints cuts pieces at stored points that lie on them.
 * RemoveDuplicatePathFillSegments then drops pieces that repeat an earlier one. Crossings are
 * appended to the point list, so the indexes held by pieces stay valid. A result of 2 means that
 * memory ran out, possibly with the lists half changed.
 */
#include "app/paths/PathFillGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/document/PathObject.h"
#include "foundation/value/KRBezier.h"

namespace {

// Determinants closer to 0 than this are parallel edges.
constexpr double kParallel = 1e-6;
// A piece that starts or ends within this of its source segment's end keeps that end.
constexpr double kEndParameter = 1e-6;

KRVector2Dbl Dbl(const KRVector2& v)
{
    KRVector2Dbl d;
    d.x = v.x;
    d.y = v.y;
    return d;
}

KRVector2 Flt(double x, double y)
{
    KRVector2 v;
    v.x = float(x);
    v.y = float(y);
    return v;
}

bool NearDbl(const KRVector2Dbl& p, const KRVector2& q, double tolerance)
{
    return std::fabs(p.x - q.x) < tolerance && std::fabs(p.y - q.y) < tolerance;
}

// The crossing of two lines a x + b y + c = 0 (1 and 2); false when they are parallel.
bool CrossLines(const KRVector3Dbl& l1, const KRVector3Dbl& l2, KRVector2Dbl& x)
{
    // Cramer's rule. The lines x - 2 = 0 and y - 3 = 0, as (1, 0, -2) and (0, 1, -3), give det 1
    // and the point (2, 3). For lines in unit normal form det is the sine of the angle between
    // them, so the limit below is one of angle. On false x keeps its old value.
    const double det = l2.y * l1.x - l2.x * l1.y;
    if (det > -kParallel && det < kParallel)
        return false;
    x.x = (l2.z * l1.y - l1.z * l2.y) / det;
    x.y = (l1.z * l2.x - l2.z * l1.x) / det;
    return true;
}

// Where x lies along the given edge, 0 at its start and 1 at its end; callers take a value outside
// that range as a point on the line beyond the edge. The edge index must be below the last
// polyline index, because edge + 1 is read.
double EdgeFraction(const PathFillSegment& s, int edge, const KRVector2Dbl& x)
{
    return KRProjectPointOnLine(x, Dbl(s.polyline[edge]), Dbl(s.polyline[edge + 1]), nullptr);
}

// The two pieces of s cut at fraction f (along the piece) at point index k with the cut's parameter on the source
// segment; the kept ones go to out in order. False when out cannot grow.
bool CutPiece(const PathFillSegment& s, double f, int k, double param, const PathFillPoints& points,
              PathFillSegments& out, float tolerance)
{
    // The control points of both halves in one row: 0 to 3 are the first half and 3 to 6 the
    // second, so the halves share set[3] and meet exactly.
    KRVector2 set[7];
    set[0] = s.start;
    set[6] = s.end;
    if (s.straight) {
        set[3] = points[k];
    } else {
        // De Casteljau's construction: each round interpolates between neighbours at f until one
        // point is left. With f = 0.5 and x values 0, 3, 6, 9 the first round gives 1.5, 4.5, 7.5,
        // the second 3 and 6, and the cut falls at 4.5.
        const KRVector2Dbl p0 = Dbl(s.start), p1 = Dbl(s.startHandle), p2 = Dbl(s.endHandle), p3 = Dbl(s.end);
        const double q0x = p0.x + (p1.x - p0.x) * f, q0y = p0.y + (p1.y - p0.y) * f;
        const double qmx = p1.x + (p2.x - p1.x) * f, qmy = p1.y + (p2.y - p1.y) * f;
        const double q1x = p2.x + (p3.x - p2.x) * f, q1y = p2.y + (p3.y - p2.y) * f;
        const double r0x = q0x + (qmx - q0x) * f, r0y = q0y + (qmy - q0y) * f;
        const double r1x = qmx + (q1x - qmx) * f, r1y = qmy + (q1y - qmy) * f;
        set[1] = Flt(q0x, q0y);
        set[2] = Flt(r0x, r0y);
        set[3] = Flt(r0x + (r1x - r0x) * f, r0y + (r1y - r0y) * f);
        set[4] = Flt(r1x, r1y);
        set[5] = Flt(q1x, q1y);
    }
    // Both halves start as copies, so they keep the path indexes of s, and each keeps the outer
    // vertex and parameter it is not given anew below.
    PathFillSegment first(s), second(s);
    first.start = set[0], first.startHandle = set[1], first.endHandle = set[2], first.end = set[3];
    second.start = set[3], second.startHandle = set[4], second.endHandle = set[5], second.end = set[6];
    first.endVertex = k;
    first.endParameter = param;
    second.startVertex = k;
    second.parameter = param;
    // A half for which Update answers false is left out without counting as a failure, so out may
    // gain two pieces, one or none. Nothing is cleared here; callers pass an empty list.
    if (first.Update(points, true, tolerance) && out.Add(first) < 0)
        return false;
    if (second.Update(points, true, tolerance) && out.Add(second) < 0)
        return false;
    return true;
}

// Replaces list[index] by the pieces (none: the element goes). The bounds of a piece as the crossing test reads them,
// with its path, kept beside the list.
struct PieceBox {
    int32_t left, top, right, bottom;
    int32_t layer, subLayer;
    uint8_t usable; // has lines to cross
};

// The usable flag repeats the first condition of CrossPathFillSegments, at least one line and two
// polyline points, so that both ways of pairing turn away the same pieces.
PieceBox BoxOf(const PathFillSegment& s)
{
    return PieceBox{s.bounds.left,
                    s.bounds.top,
                    s.bounds.right,
                    s.bounds.bottom,
                    s.layer,
                    s.subLayer,
                    uint8_t(s.lines.GetCount() > 0 && s.polyline.GetCount() >= 2 ? 1 : 0)};
}

// The first index from i below first whose pair with c the crossing test would not turn away at once (other path unless
// samePath, usable, bounds not apart); first when there is none.
int NextCandidate(const PieceBox* boxes, int c, int i, int first, bool samePath)
{
    // boxes must match the piece list index for index, because the index returned here is used on
    // the list.
    const PieceBox a = boxes[c];
    if (!a.usable)
        return first;
    for (; i < first; i++) {
        const PieceBox& b = boxes[i];
        // Bounds that only touch stay candidates: a right edge at 10 and a left edge at 10 are not
        // apart, while 10 and 11 are.
        if (b.left > a.right || b.right < a.left || b.top > a.bottom || b.bottom < a.top || !b.usable)
            continue;
        if (!samePath && b.layer == a.layer && b.subLayer == a.subLayer)
            continue;
        return i;
    }
    return first;
}

// Replaces list[index] by the pieces (none: the element goes), and their boxes when kept.
bool ReplaceByPieces(PathFillSegments& list, int index, const PathFillSegments& pieces,
                     KRArray<PieceBox>* boxes = nullptr)
{
    // The old element goes first, so after a false return the list has lost it and may hold only
    // some of its pieces. Callers treat that as a failure of the whole operation. References to
    // elements of the list must not be used after this call.
    list.RemoveAt(index, 1);
    if (boxes)
        boxes->RemoveAt(index, 1);
    for (int p = 0; p < pieces.GetCount(); p++) {
        if (list.InsertAt(index + p, pieces[p]) < 0)
            return false;
        if (boxes && boxes->InsertAt(index + p, BoxOf(pieces[p])) < 0)
            return false;
    }
    return true;
}

// When the pieces run in opposite directions, the start handle of one corresponds to the end
// handle of the other.
bool SameHandles(const PathFillSegment& a, const PathFillSegment& b, bool reversed, float tolerance)
{
    return reversed ? PathFillPointsEqual(a.endHandle, b.startHandle, tolerance) &&
                          PathFillPointsEqual(a.startHandle, b.endHandle, tolerance)
                    : PathFillPointsEqual(a.startHandle, b.startHandle, tolerance) &&
                          PathFillPointsEqual(a.endHandle, b.endHandle, tolerance);
}

// Whether the two pieces run along each other so that no crossing between them counts.
bool Coincide(const PathFillSegment& a, const PathFillSegment& b, float tolerance)
{
    if (a.straight != b.straight)
        return false;
    const bool same = a.startVertex == b.startVertex && a.endVertex == b.endVertex &&
                      PathFillPointsEqual(a.start, b.start, tolerance) && PathFillPointsEqual(a.end, b.end, tolerance);
    const bool reversed = !same && a.startVertex == b.endVertex && a.endVertex == b.startVertex &&
                          PathFillPointsEqual(a.end, b.start, tolerance) &&
                          PathFillPointsEqual(a.start, b.end, tolerance);
    // Between the same two ends a straight piece has only one course, so it needs no further test;
    // curves must agree in their handles too.
    if ((same || reversed) && (a.straight || SameHandles(a, b, reversed, tolerance)))
        return true;
    // Asked both ways round, since either piece may be the one that lies within the other.
    if (a.straight)
        return KRIsSubSegment(Dbl(b.start), Dbl(b.end), Dbl(a.start), Dbl(a.end), tolerance) ||
               KRIsSubSegment(Dbl(a.start), Dbl(a.end), Dbl(b.start), Dbl(b.end), tolerance);
    return KRIsSubBezier(Dbl(b.start), Dbl(b.startHandle), Dbl(b.endHandle), Dbl(b.end), Dbl(a.start),
                         Dbl(a.startHandle), Dbl(a.endHandle), Dbl(a.end), tolerance) ||
           KRIsSubBezier(Dbl(a.start), Dbl(a.startHandle), Dbl(a.endHandle), Dbl(a.end), Dbl(b.start),
                         Dbl(b.startHandle), Dbl(b.endHandle), Dbl(b.end), tolerance);
}

// Distance of a point from a line in unit normal form.
double LineDistance(const KRVector3Dbl& line, const KRVector2& p)
{
    return std::fabs(line.x * p.x + line.y * p.y + line.z);
}

// Whether s and t join the same two points along the same course, in either direction. Ends are
// compared by point index, so coordinates matter only for the course between them.
bool IsDuplicate(const PathFillSegment& s, const PathFillSegment& t, float tolerance)
{
    const bool same = s.startVertex == t.startVertex && s.endVertex == t.endVertex;
    const bool reversed = s.startVertex == t.endVertex && s.endVertex == t.startVertex;
    if (!same && !reversed)
        return false;
    if (s.straight && t.straight)
        return true;
    if (s.straight != t.straight) {
        const PathFillSegment& line = s.straight ? s : t;
        const PathFillSegment& curve = s.straight ? t : s;
        if (line.lines.GetCount() == 0)
            return false;
        double sum = 0.0;
        for (int k = 0; k < curve.polyline.GetCount(); k++)
            sum += LineDistance(line.lines[0], curve.polyline[k]);
        // The mean distance of the curve's points from the line decides, not the largest one: 5
        // points with a tolerance of 0.5 may add up to 2.5.
        return sum <= float(curve.polyline.GetCount()) * tolerance;
    }
    if (same && SameHandles(s, t, false, tolerance))
        return true;
    if (reversed && PathFillPointsEqual(s.startHandle, t.endHandle, tolerance) &&
        PathFillPointsEqual(s.endHandle, t.startHandle, tolerance))
        return true;
    // The piece with fewer polyline points provides the lines and the other the points measured
    // against them; on a tie s provides the lines.
    const PathFillSegment& f = s.polyline.GetCount() <= t.polyline.GetCount() ? s : t;
    const PathFillSegment& m = &f == &s ? t : s;
    const int lastLine = f.lines.GetCount() - 1;
    if (lastLine < 0)
        return false;
    double sum = 0.0;
    for (int k = 0; k < m.polyline.GetCount(); k++) {
        int nearest = m.polyline[k].FindNearest(f.polyline.GetCount(), f.polyline.GetData(), nullptr);
        // The index of the nearest point is used as the index of the line that starts there. The
        // last point starts none, so with 5 points and 4 lines index 4 becomes 3.
        if (nearest > lastLine)
            nearest = lastLine;
        if (nearest >= 0)
            sum += LineDistance(f.lines[nearest], m.polyline[k]);
    }
    return sum <= float(m.polyline.GetCount()) * tolerance;
}

// The two points a piece joins, lower first, with its index.
struct PairKey {
    int32_t low;
    int32_t high;
    int32_t index;
};

// The way without extra memory, used when RemoveDuplicatePathFillSegments cannot get its tables.
// It compares each piece with all earlier ones, so its time grows with the square of the list.
void RemoveDuplicatesPlain(PathFillSegments& list, int minPoint, float tolerance)
{
    for (int b = list.GetCount() - 1; b >= 0; b--) {
        const PathFillSegment& s = list[b];
        // A piece is examined as soon as one of its ends is minPoint or later; with both ends
        // below, it stays even if it repeats another.
        if (s.startVertex < minPoint && s.endVertex < minPoint)
            continue;
        for (int n = b - 1; n >= 0; n--) {
            if (IsDuplicate(s, list[n], tolerance)) {
                // Going down from the end means that the earlier of two duplicates stays and a
                // removal shifts only pieces already examined. The break is needed because s no
                // longer names the removed piece.
                list.RemoveAt(b, 1);
                break;
            }
        }
    }
}

// The first count points in square cells, each cell's points in ascending index.
class PointGrid {
public:
    // Sorts the points into cells by counting: start[k] to start[k + 1] is the range of cell k in
    // members. count must be at least 1, since the first point seeds the bounds.
    bool Build(const PathFillPoints& points, int count)
    {
        float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (int i = 1; i < count; i++) {
            x0 = std::min(x0, points[i].x), y0 = std::min(y0, points[i].y);
            x1 = std::max(x1, points[i].x), y1 = std::max(y1, points[i].y);
        }
        left = x0, top = y0;
        // About one point per cell, never more cells than a few times the points.
        const double area = (double(x1) - x0 + 1.0) * (double(y1) - y0 + 1.0);
        // 100 points spread over 99 x 99 units give an area of 10000 and cells 10 wide, in 10
        // columns and 10 rows. The 1.0 added to each side keeps the area above 0 when the points
        // lie on one line.
        cell = std::max(1.0, std::sqrt(area / count));
        columns = int(std::min(4096.0, (double(x1) - x0) / cell + 1.0));
        rows = int(std::min(4096.0, (double(y1) - y0) / cell + 1.0));
        // When the limit of 4096 holds the columns or rows down, the cells are widened until they
        // span all the points. The small factor keeps the outermost points within that span.
        cell = std::max(cell, std::max((double(x1) - x0) / columns, (double(y1) - y0) / rows) * 1.0001);
        const int cells = columns * rows;
        if (!start.SetSize(cells + 1) || !members.SetSize(count > 0 ? count : 1))
            return false;
        for (int c = 0; c <= cells; c++)
            start[c] = 0;
        // Each count goes one place beyond its cell, so that the running sum below turns counts
        // into starts: counts 2, 0, 1 become 0, 2, 2, 3.
        for (int i = 0; i < count; i++)
            start[CellOf(points[i]) + 1]++;
        for (int c = 0; c < cells; c++)
            start[c + 1] += start[c];
        // A second copy serves as the write positions, because start itself must stay as it is for
        // Collect. Points are placed in index order, which gives the ascending order within a
        // cell.
        KRArray<int32_t> fill;
        if (!fill.Copy(start))
            return false;
        for (int i = 0; i < count; i++)
            members[fill[CellOf(points[i])]++] = i;
        return true;
    }
    // The points of the cells that the bounds widened by margin touch, in ascending index.
    bool Collect(const VMRect& bounds, float margin, KRArray<int32_t>& out) const
    {
        out.RemoveAll();
        if (!bounds.IsSet())
            return true;
        const int c0 = Clamp(int(std::floor((bounds.left - margin - left) / cell)), columns);
        const int c1 = Clamp(int(std::floor((bounds.right + margin - left) / cell)), columns);
        const int r0 = Clamp(int(std::floor((bounds.top - margin - top) / cell)), rows);
        const int r1 = Clamp(int(std::floor((bounds.bottom + margin - top) / cell)), rows);
        // Clamping has moved bounds beyond the grid onto its border cells, so bounds that miss the
        // grid altogether are turned away here.
        if (bounds.right + margin < left || bounds.bottom + margin < top ||
            bounds.left - margin > left + cell * columns || bounds.top - margin > top + cell * rows)
            return true;
        for (int r = r0; r <= r1; r++) {
            for (int c = c0; c <= c1; c++) {
                const int k = r * columns + c;
                for (int m = start[k]; m < start[k + 1]; m++) {
                    if (out.Add(members[m]) < 0)
                        return false;
                }
            }
        }
        // Each cell is in order, but the cells are visited row by row; the sort restores ascending
        // index across them, on which the order of the cuts depends.
        int32_t* data = out.GetData();
        if (data)
            std::sort(data, data + out.GetCount());
        return true;
    }

private:
    static int Clamp(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    int CellOf(const KRVector2& p) const
    {
        return Clamp(int((p.y - top) / cell), rows) * columns + Clamp(int((p.x - left) / cell), columns);
    }

    double left = 0.0, top = 0.0, cell = 1.0;
    int columns = 1, rows = 1;
    KRArray<int32_t> start;
    KRArray<int32_t> members;
};

} // namespace

// Moves n pieces within or between buffers byte by byte, then builds empty pieces in the source
// slots that were left behind, so that no two slots hold the same arrays. Destination slots
// outside the source range are overwritten without a destructor call, so they must hold nothing
// that still needs one.
void PathFillSegments::MoveElements(PathFillSegment* dst, const PathFillSegment* src, int n)
{
    if (n <= 0 || dst == src)
        return;
    // Sound only as long as a piece holds no pointer into itself, which would still point to the
    // old place after the move.
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(PathFillSegment) * size_t(n));
    auto* first = const_cast<PathFillSegment*>(src);
    PathFillSegment* end = first + n;
    // The part of the source range the destination does not cover holds copies of moved pieces.
    PathFillSegment* from = src < dst ? first : (dst + n > first ? dst + n : first);
    PathFillSegment* to = src < dst ? (dst < end ? dst : end) : end;
    // Moving 3 pieces from index 2 to index 1 rebuilds slot 4; moving 3 from index 1 to index 2
    // rebuilds slot 1.
    for (PathFillSegment* p = from; p < to; p++)
        new (static_cast<void*>(p)) PathFillSegment();
}

// Compares each axis by itself and strictly: with a tolerance of 0.5 an offset of (0.4, 0.4) is
// equal although the distance is about 0.57, and an offset of exactly 0.5 is not. A tolerance of 0
// makes no two points equal, not even identical ones.
bool PathFillPointsEqual(const KRVector2& a, const KRVector2& b, float tolerance)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

namespace {

// Cells one unit wide; coordinates beyond the range share the border cells.
int64_t CellCoordinate(double v)
{
    const double f = std::floor(v);
    return f < -1e9 ? int64_t(-1000000000) : (f > 1e9 ? int64_t(1000000000) : int64_t(f));
}

int64_t CellKey(int64_t cx, int64_t cy)
{
    // One key per cell: cy spans from -1e9 to 1e9, which is less than the factor, so two cells
    // cannot share a key. The largest product is about 4e18 and fits into 64 bits.
    return cx * 4000000007LL + cy;
}

uint32_t SlotOf(int64_t key, int mask)
{
    // The upper half of the product picks the slot, since it is better mixed than the lower. The
    // mask works only with a table size that is a power of two.
    const uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32) & uint32_t(mask);
}

} // namespace

// Enters one point into an open-addressed table with one slot per occupied cell; points of the
// same cell are chained through next. The probing ends at a free slot, so one must exist, which
// Catch sees to. Indexes must come in order without gaps, because the entry added to next has to
// be the one for index.
bool PathFillPoints::Insert(int index) const
{
    const KRVector2& p = (*this)[index];
    const int64_t key = CellKey(CellCoordinate(p.x), CellCoordinate(p.y));
    const int mask = heads.GetCount() - 1;
    uint32_t slot = SlotOf(key, mask);
    while (heads[slot] >= 0 && keys[slot] != key)
        slot = (slot + 1) & uint32_t(mask);
    // Done before the table is touched, so that a refusal here leaves no slot pointing at a point
    // without a chain entry.
    if (next.Add(-1) < 0)
        return false;
    if (heads[slot] < 0) {
        heads[slot] = index;
        keys[slot] = key;
        used++;
        return true;
    }
    // Appended at the end of its cell's chain, which so stays in ascending index.
    int last = heads[slot];
    while (next[last] >= 0)
        last = next[last];
    next[last] = index;
    return true;
}

// Takes the points appended since the last lookup into the hash, growing it to stay at most half full.
bool PathFillPoints::Catch() const
{
    const int count = GetCount();
    // Only the count is compared, so a stored point changed in place would still be looked up
    // under its old cell.
    if (indexed == count)
        return true;
    // Reckons as if every new point opened a cell of its own. The first point finds a table of
    // size 0 and makes it 64; once 32 cells are reached, 2 x 32 is no longer below 64 and a list
    // of 32 points gets a table of 128.
    if (2 * (used + count - indexed) >= heads.GetCount()) {
        int size = 64;
        while (size < 4 * count)
            size *= 2;
        if (!heads.SetSize(size) || !keys.SetSize(size))
            return false;
        for (int i = 0; i < size; i++)
            heads[i] = -1;
        next.RemoveAll();
        used = 0;
        // A new table size changes the slots, so every point is entered again from the first.
        indexed = 0;
    }
    for (; indexed < count; indexed++) {
        if (!Insert(indexed))
            return false;
    }
    return true;
}

// Gives the lowest index of a point equal to p, or -1 when there is none. The return value says
// something else: false means that the table could not be brought up to date and index has no
// meaning as an answer.
bool PathFillPoints::Find(const KRVector2& p, float tolerance, int& index) const
{
    index = -1;
    if (!Catch())
        return false;
    if (GetCount() == 0)
        return true;
    const int mask = heads.GetCount() - 1;
    const int64_t x0 = CellCoordinate(double(p.x) - tolerance), x1 = CellCoordinate(double(p.x) + tolerance);
    const int64_t y0 = CellCoordinate(double(p.y) - tolerance), y1 = CellCoordinate(double(p.y) + tolerance);
    // With a tolerance of 0.5 a point at x = 10.2 needs only cells 9 and 10. With a tolerance of 2
    // it needs 8 to 12, and from that width on the points are compared one by one in index order.
    if (x1 - x0 > 3 || y1 - y0 > 3) {
        for (int i = 0; i < GetCount() && index < 0; i++) {
            if (PathFillPointsEqual((*this)[i], p, tolerance))
                index = i;
        }
        return true;
    }
    for (int64_t cx = x0; cx <= x1; cx++) {
        for (int64_t cy = y0; cy <= y1; cy++) {
            const int64_t key = CellKey(cx, cy);
            uint32_t slot = SlotOf(key, mask);
            while (heads[slot] >= 0 && keys[slot] != key)
                slot = (slot + 1) & uint32_t(mask);
            // The chain ascends, so the walk can stop as soon as it reaches the best index found
            // in another cell.
            for (int i = heads[slot]; i >= 0 && (index < 0 || i < index); i = next[i]) {
                if (PathFillPointsEqual((*this)[i], p, tolerance)) {
                    index = i;
                    break;
                }
            }
        }
    }
    return true;
}

int FindPathFillPoint(const PathFillPoints& points, const KRVector2& p, float tolerance)
{
    int index = -1;
    if (points.Find(p, tolerance, index))
        return index;
    // Without room for the hash every point is compared.
    for (int i = 0; i < points.GetCount(); i++) {
        if (PathFillPointsEqual(points[i], p, tolerance))
            return i;
    }
    return -1;
}

// Gives the index of an equal stored point, whose coordinates stay as they are, or appends p. A
// crossing close to an existing point thus takes on that point's index. A negative result means
// that the list could not grow.
int AddPathFillPoint(PathFillPoints& points, const KRVector2& p, float tolerance)
{
    const int found = FindPathFillPoint(points, p, tolerance);
    return found >= 0 ? found : points.Add(p);
}

// The first crossing in edge order wins; the edges at an end the two pieces share are left out, on the curved side
// where a straight piece meets a curve, so that touching pieces never cross there.
int CrossPathFillSegments(PathFillSegments& piecesA, PathFillSegments& piecesB, PathFillPoints& points,
                          const PathFillSegment& a, const PathFillSegment& b, float tolerance)
{
    // Emptied first, so an empty list after a result of 0 tells the caller that this piece was not
    // cut.
    piecesA.RemoveAll();
    piecesB.RemoveAll();
    const int nA = a.lines.GetCount(), nB = b.lines.GetCount();
    if (nA == 0 || nB == 0 || a.polyline.GetCount() < 2 || b.polyline.GetCount() < 2)
        return -1;
    if (b.bounds.left > a.bounds.right || b.bounds.right < a.bounds.left || b.bounds.top > a.bounds.bottom ||
        b.bounds.bottom < a.bounds.top)
        return -1;
    if (Coincide(a, b, tolerance))
        return -1;

    const KRVector2 &a0 = a.polyline[0], &a1 = a.polyline[a.polyline.GetCount() - 1];
    const KRVector2 &b0 = b.polyline[0], &b1 = b.polyline[b.polyline.GetCount() - 1];
    const bool lineMeetsCurve = a.straight && !b.straight;
    // The edges to test: u to w of a and v to o of b, both included. If a has 4 edges and its end
    // is shared, w drops from 3 to 2.
    int u = 0, w = nA - 1, v = 0, o = nB - 1;
    if (PathFillPointsEqual(a0, b0, tolerance) || PathFillPointsEqual(a0, b1, tolerance)) {
        // A straight a is spared here because its shared edge may be its only one; the curve b
        // loses its end edge instead. In all other pairings a is trimmed, which is the curved side
        // when b is straight.
        if (!lineMeetsCurve)
            u = 1;
        else if (PathFillPointsEqual(a0, b0, tolerance))
            v = 1;
        else
            o = nB - 2;
    }
    if (PathFillPointsEqual(a1, b0, tolerance) || PathFillPointsEqual(a1, b1, tolerance)) {
        if (!lineMeetsCurve)
            w = nA - 2;
        else if (PathFillPointsEqual(a1, b0, tolerance))
            v = v + 1;
        else
            o = o - 1;
    }
    // Happens when a has a single edge and shares an end with b. An empty range of b needs no such
    // check, as the inner loop then finds nothing.
    if (u > w)
        return -1;

    const double tol = tolerance;
    int hitI = -1, hitJ = -1;
    double s = 0.0, t = 0.0;
    KRVector2Dbl x;
    for (int i = u; i <= w && hitI < 0; i++) {
        for (int j = v; j <= o; j++) {
            if (!CrossLines(a.lines[i], b.lines[j], x))
                continue;
            s = EdgeFraction(a, i, x);
            t = EdgeFraction(b, j, x);
            const bool inA = s >= 0.0 && s <= 1.0, inB = t >= 0.0 && t <= 1.0;
            bool crosses = inA && inB;
            // A crossing slightly beyond the end of one piece still counts if it lies within the
            // tolerance of that end and the end is one of the source segment, at parameter 0 or 1.
            // Ends made by an earlier cut get no such allowance.
            if (!crosses && inA)
                crosses = (j == 0 && b.parameter <= kEndParameter && NearDbl(x, b0, tol)) ||
                          (j == nB - 1 && b.endParameter >= 1.0 - kEndParameter && NearDbl(x, b1, tol));
            if (!crosses && inB)
                crosses = (i == 0 && a.parameter <= kEndParameter && NearDbl(x, a0, tol)) ||
                          (i == nA - 1 && a.endParameter >= 1.0 - kEndParameter && NearDbl(x, a1, tol));
            if (crosses) {
                hitI = i;
                hitJ = j;
                break;
            }
        }
    }
    if (hitI < 0)
        return -1;
    // The edge index plus the place on the edge, over the number of edges: edge 2 of 4 at 0.5
    // gives 0.625. On a piece that covers 0.5 to 1 of its source segment this becomes the
    // parameter 0.8125.
    const double fA = (hitI + s) / nA, fB = (hitJ + t) / nB;
    const double pA = a.parameter + (a.endParameter - a.parameter) * fA;
    const double pB = b.parameter + (b.endParameter - b.parameter) * fB;
    const int k = AddPathFillPoint(points, Flt(x.x, x.y), tolerance);
    if (k < 0)
        return 2;
    // If the crossing merged with an end of the piece, there is nothing to cut on that side; the
    // other piece may still be cut there.
    if (k != a.startVertex && k != a.endVertex && !CutPiece(a, fA, k, pA, points, piecesA, tolerance))
        return 2;
    if (k != b.startVertex && k != b.endVertex && !CutPiece(b, fB, k, pB, points, piecesB, tolerance))
        return 2;
    // -1 also covers a crossing at which neither piece was cut, so the caller goes on to the next
    // pair.
    return piecesA.GetCount() > 0 || piecesB.GetCount() > 0 ? 0 : -1;
}

namespace {

// Cuts the pieces first to last against the earlier pieces from start up to first. first and last
// are moved along as the list grows, so that afterwards they still enclose the same range. Gives 0
// when something was cut, -1 when nothing was and 2 on failure. boxes, if given, is kept in step
// with the list.
int SplitSegments(PathFillPoints& points, PathFillSegments& list, int& first, int& last, int start, bool samePath,
                  float tolerance, KRArray<PieceBox>* boxes)
{
    PathFillSegments piecesC, piecesI;
    bool cut = false;
    int i = start;
    int c = first;
    while (c <= last && c < list.GetCount()) {
        if (list[c].lines.GetCount() == 0) {
            c++;
            continue;
        }
        // No earlier piece is left for c, as happens at once when first equals start; go on to the
        // next piece.
        if (i >= first) {
            i = start;
            c++;
            continue;
        }
        bool crossed = false;
        while (i < first) {
            // Both branches pass over pieces of the same path unless samePath is set; the boxes
            // also spare the full test for pairs whose bounds are apart.
            if (boxes) {
                i = NextCandidate(boxes->GetData(), c, i, first, samePath);
                if (i >= first)
                    break;
            } else if (!samePath && list[i].layer == list[c].layer && list[i].subLayer == list[c].subLayer) {
                i++;
                continue;
            }
            const int result = CrossPathFillSegments(piecesC, piecesI, points, list[c], list[i], tolerance);
            if (result == 2)
                return 2;
            if (result == 0) {
                crossed = true;
                break;
            }
            i++;
        }
        if (!crossed) {
            i = start;
            c++;
            continue;
        }
        cut = true;
        const int nI = piecesI.GetCount(), nC = piecesC.GetCount();
        // The earlier piece is replaced first, and since it lies before c, the positions behind it
        // move. Two pieces in place of one shift first, last and c by 1; a cut of c into two moves
        // only last by one more.
        if (nI > 0 && !ReplaceByPieces(list, i, piecesI, boxes))
            return 2;
        const int d = nI > 1 ? nI - 1 : 0;
        first += d;
        last += d + (nC > 1 ? nC - 1 : 0);
        c += d;
        if (nC > 0) {
            if (!ReplaceByPieces(list, c, piecesC, boxes))
                return 2;
        } else {
            c++;
        }
    }
    return cut ? 0 : -1;
}

} // namespace

// After a cut the new piece c is examined again from the current earlier piece, since its first piece may still cross
// later ones.
int SplitPathFillSegments(PathFillPoints& points, PathFillSegments& list, int& first, int& last, int start,
                          bool samePath, float tolerance)
{
    return SplitSegments(points, list, first, last, start, samePath, tolerance, nullptr);
}

// Every piece against every earlier piece of another path, in list order; the pairs whose bounds stay apart are passed
// over on a compact copy of the bounds.
int SplitPathFillArrangement(PathFillPoints& points, PathFillSegments& list, float tolerance)
{
    KRArray<PieceBox> boxes;
    if (!boxes.SetSize(list.GetCount() > 0 ? list.GetCount() : 1))
        return 2;
    for (int k = 0; k < list.GetCount(); k++)
        boxes[k] = BoxOf(list[k]);
    // Starts at 1, as piece 0 has no earlier one. Each round handles one original piece: if pieces
    // 0 and 1 cut each other in two, first becomes 2 and last 3, and the next round starts at 4,
    // the former piece 2.
    for (int i = 1; i < list.GetCount();) {
        int first = i, last = i;
        // Only 2 stops the run; -1 just means that this piece crossed nothing.
        if (SplitSegments(points, list, first, last, 0, false, tolerance, &boxes) == 2)
            return 2;
        i = last + 1;
    }
    return 0;
}

int SplitPathFillSelfCrossing(PathFillPoints& points, PathFillSegments& list, int index, float tolerance)
{
    // A copy, because the element is taken out of the list at the end while its values are still
    // needed for the pieces.
    const PathFillSegment s(list[index]);
    const int n = s.lines.GetCount();
    // Neighbouring edges always share a point, so a crossing needs at least three edges; a
    // straight piece cannot cross itself.
    if (s.straight || n < 3 || s.polyline.GetCount() != n + 1)
        return 0;
    const bool closed = PathFillPointsEqual(s.polyline[0], s.polyline[n], tolerance);
    int hitI = -1, hitJ = -1;
    double fi = 0.0, fj = 0.0;
    KRVector2Dbl x;
    for (int i = 0; i <= n - 2 && hitI < 0; i++) {
        // On a closed curve the first and last edges also meet in a point, which is no crossing,
        // so that pair is left out.
        const int last = i == 0 && closed ? n - 2 : n - 1;
        for (int j = i + 2; j <= last; j++) {
            if (!CrossLines(s.lines[i], s.lines[j], x))
                continue;
            fi = EdgeFraction(s, i, x);
            fj = EdgeFraction(s, j, x);
            if (fi >= 0.0 && fi <= 1.0 && fj >= 0.0 && fj <= 1.0) {
                hitI = i;
                hitJ = j;
                break;
            }
        }
    }
    if (hitI < 0)
        return 0;
    const int m = AddPathFillPoint(points, Flt(x.x, x.y), tolerance);
    if (m < 0)
        return 2;
    // j is at least i + 2, so tI is below tJ and the two cuts are passed on in ascending order.
    // With 8 edges, a hit at edge 1 and edge 5, both at 0.5, gives 0.1875 and 0.6875.
    const double tI = (hitI + fi) / n, tJ = (hitJ + fj) / n;
    // Three cubics in one row that share their joints: points 0 to 3, 3 to 6 and 6 to 9.
    KRVector2Dbl cut[10];
    KRSplitBezier(cut, Dbl(s.start), Dbl(s.startHandle), Dbl(s.endHandle), Dbl(s.end), tI, tJ);
    PathFillSegments pieces;
    for (int p = 0; p < 3; p++) {
        PathFillSegment piece(s);
        const KRVector2Dbl* c = cut + 3 * p;
        piece.start = Flt(c[0].x, c[0].y);
        piece.startHandle = Flt(c[1].x, c[1].y);
        piece.endHandle = Flt(c[2].x, c[2].y);
        piece.end = Flt(c[3].x, c[3].y);
        // The middle piece is the loop: it starts and ends at the crossing m. The fractions are
        // stored directly as source parameters, which fits a piece that still covers its source
        // segment from 0 to 1.
        if (p > 0) {
            piece.startVertex = m;
            piece.parameter = p == 1 ? tI : tJ;
        }
        if (p < 2) {
            piece.endVertex = m;
            piece.endParameter = p == 0 ? tI : tJ;
        }
        if (piece.Update(points, true, tolerance) && pieces.Add(piece) < 0)
            return 2;
    }
    // Once the segment is out of the list a failure to put its pieces back has lost it: that is a failure of the whole
    // arrangement, never a success.
    return ReplaceByPieces(list, index, pieces) ? 0 : 2;
}

namespace {

// Integer rectangles that share a point, edges included. A rectangle never computed counts as meeting everything, so a
// path whose geometry is stale is cut rather than passed over.
bool BoundsMeet(const VMRect& a, const VMRect& b)
{
    if (!a.IsSet() || !b.IsSet())
        return true;
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The union of all bounds is asked first, so that a segment far from every piece is turned away
// with one comparison.
bool MeetsAnyPiece(const VMRect& bounds, const PathFillSegments& list, int count, const VMRect& all)
{
    if (!BoundsMeet(bounds, all))
        return false;
    for (int i = 0; i < count; i++) {
        if (BoundsMeet(bounds, list[i].bounds))
            return true;
    }
    return false;
}

// The touch table is indexed by point; a point stored after the table was made lies beyond its end
// and counts as not touched.
bool IsTouchPoint(const PathFillSegmentFilter* filter, int vertex)
{
    return filter && filter->touch && vertex >= 0 && vertex < filter->touch->GetCount() && (*filter->touch)[vertex];
}

} // namespace

// Appends a piece for each segment of the path and cuts it at once against itself and against what
// this call has already added. Gives 0, 2 when memory is refused or 12 when a control point is not
// in the point list. Reaching a touch point also gives 0 but sets filter->touched, and pieces
// appended until then stay in the list, so callers with a filter must look at that flag.
int AppendPathFillSegments(PathFillPoints& points, PathFillSegments& list, PathObject& path, int layer, int subLayer,
                           double distance, float tolerance, PathFillSegmentFilter* filter)
{
    const int n = path.points.GetCount();
    if (n == 0)
        return 0;
    const auto position = [&path](int j) {
        KRVector2 p;
        p.x = path.points[j].point.x;
        p.y = path.points[j].point.y;
        return p;
    };
    int startVertex = FindPathFillPoint(points, position(0), tolerance);
    // The caller stored every control point first: a missing one means the lists disagree.
    if (startVertex < 0)
        return 12;
    if (IsTouchPoint(filter, startVertex)) {
        filter->touched = true;
        return 0;
    }
    const int pieceCount = filter && filter->pieces ? filter->pieceCount : 0;
    VMRect piecesAll;
    for (int i = 0; i < pieceCount; i++)
        piecesAll.Union((*filter->pieces)[i].bounds);
    // Marks where this path's pieces begin, so that the splitting below leaves alone whatever the
    // list held before.
    const int first = list.GetCount();
    const bool open = path.points[0].point.handleMode == kPathHandleEnd;
    for (int j = 0; j < n; j++) {
        // Four points give three segments on an open path; a closed one gets a fourth from the
        // last point back to the first.
        if (j == n - 1 && open)
            return 0;
        const int next = j + 1 < n ? j + 1 : 0;
        const int endVertex = FindPathFillPoint(points, position(next), tolerance);
        if (endVertex < 0)
            return 12;
        if (IsTouchPoint(filter, endVertex)) {
            filter->touched = true;
            return 0;
        }
        if (filter && filter->pieces && !MeetsAnyPiece(path.points[j].bounds, *filter->pieces, pieceCount, piecesAll)) {
            // The segment is passed over, but the next one still starts at its end point.
            startVertex = endVertex;
            continue;
        }
        PathFillSegment s(layer, subLayer, j, path.points[j], path.points[next], distance, startVertex, endVertex);
        s.Update(points, false, tolerance);
        const int index = list.Add(s);
        if (index < 0)
            return 2;
        if (SplitPathFillSelfCrossing(points, list, index, tolerance) == 2)
            return 2;
        // The self-crossing cut may have replaced the new piece by several, so the range runs from
        // its index to the end of the list.
        int cFirst = index, cLast = list.GetCount() - 1;
        if (SplitPathFillSegments(points, list, cFirst, cLast, first, true, tolerance) == 2)
            return 2;
        startVertex = endVertex;
    }
    return 0;
}

// Measures the path's distance from the reference point and hands it to every piece made from the
// path. If the nearest place is not on a segment, nothing is appended and -1 is returned.
int AddPathFillSegments(const KRVector2Dbl& reference, PathFillPoints& points, PathFillSegments& list, PathObject& path,
                        int layer, int subLayer, float tolerance)
{
    PathSelectStatus hit;
    float nx = 0.0f, ny = 0.0f;
    const double distance = path.GetNearestPoint(float(reference.x), float(reference.y), nx, ny, &hit);
    if (hit.part != kPathHitSegment)
        return -1;
    return AppendPathFillSegments(points, list, path, layer, subLayer, distance, tolerance, nullptr);
}

// The points are looked up in a grid of coarse cells, candidates in ascending index: a point farther than the tolerance
// from a piece's bounds cannot lie on it, so every cut and its order are those of trying each point in turn.
int SplitPathFillSegmentsAtPoints(PathFillPoints& points, PathFillSegments& list, float tolerance)
{
    const int m = points.GetCount();
    if (m == 0)
        return 0;
    // Built once for the whole run: cutting at stored points adds none, so the grid stays complete
    // while the list of pieces grows.
    PointGrid grid;
    if (!grid.Build(points, m))
        return 2;
    PathFillSegments pieces;
    KRArray<int32_t> candidates;
    int j = 0, from = 0;
    while (j < list.GetCount()) {
        const PathFillSegment& s = list[j];
        if (!grid.Collect(s.bounds, tolerance, candidates))
            return 2;
        bool cut = false;
        for (int c = 0; c < candidates.GetCount() && !cut; c++) {
            const int i = candidates[c];
            // After a cut, points before this one were already tried on the longer piece and are
            // not tried again on its first part.
            if (i < from)
                continue;
            double t = 0.0;
            // The last two arguments tell the test whether the point is the piece's own start or
            // end.
            if (!s.FindCrossing(points, points[i], t, tolerance, i == s.startVertex, i == s.endVertex))
                continue;
            const double param = s.parameter + (s.endParameter - s.parameter) * t;
            pieces.RemoveAll();
            if (!CutPiece(s, t, i, param, points, pieces, tolerance) || !ReplaceByPieces(list, j, pieces))
                return 2;
            // The same point is tried again on the first piece.
            from = i;
            // Ends the candidate loop before s is read again, since the list element it refers to
            // has been replaced. j stays, so the first new piece is examined next.
            cut = true;
        }
        if (!cut) {
            j++;
            from = 0;
        }
    }
    return 0;
}

// Only pieces that join the same two points can be duplicates, so each piece is compared with the earlier pieces of its
// pair of points, nearest first; a removal touches only later indexes, so the pairs are grouped once up front.
void RemoveDuplicatePathFillSegments(PathFillSegments& list, int minPoint, float tolerance)
{
    const int n = list.GetCount();
    KRArray<PairKey> keys;
    KRArray<uint8_t> removed;
    // Running out of memory here is no failure: the plain way removes the duplicates in place.
    if (!keys.SetSize(n) || !removed.SetSize(n)) {
        RemoveDuplicatesPlain(list, minPoint, tolerance);
        return;
    }
    for (int b = 0; b < n; b++) {
        const int32_t u = list[b].startVertex, v = list[b].endVertex;
        // The lower point comes first, so pieces that run from 7 to 3 and from 3 to 7 get the same
        // key and land in the same group.
        keys[b] = PairKey{u < v ? u : v, u < v ? v : u, b};
        removed[b] = 0;
    }
    PairKey* data = keys.GetData();
    std::sort(data, data + n, [](const PairKey& a, const PairKey& b) {
        return a.low != b.low ? a.low < b.low : (a.high != b.high ? a.high < b.high : a.index < b.index);
    });
    KRArray<int32_t> position; // where each piece stands in the sorted keys
    if (!position.SetSize(n)) {
        RemoveDuplicatesPlain(list, minPoint, tolerance);
        return;
    }
    // The reverse of the sorted order, so that the search below can start at a piece's own place
    // in its group.
    for (int k = 0; k < n; k++)
        position[data[k].index] = k;
    for (int b = n - 1; b >= 0; b--) {
        const PathFillSegment& s = list[b];
        if (s.startVertex < minPoint && s.endVertex < minPoint)
            continue;
        // Within a group the indexes ascend, so stepping down from the piece's own place visits
        // the earlier pieces, nearest first, and stops where the group begins.
        for (int k = position[b] - 1;
             k >= 0 && data[k].low == data[position[b]].low && data[k].high == data[position[b]].high; k--) {
            if (IsDuplicate(s, list[data[k].index], tolerance)) {
                // Only marked for now: the sorted keys hold list indexes, which a removal at this
                // point would upset.
                removed[b] = 1;
                break;
            }
        }
    }
    // Removed from the end downwards, so that the marks still match the positions of the pieces
    // not yet reached.
    for (int b = n - 1; b >= 0; b--) {
        if (removed[b])
            list.RemoveAt(b, 1);
    }
}
