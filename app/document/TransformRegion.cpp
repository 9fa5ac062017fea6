#include "app/document/TransformRegion.h"

#include <cmath>

#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/value/KRMatrix.h"

namespace {

constexpr double kEpsilon = 1e-6;

KRVector2Dbl Vec(double x, double y)
{
    KRVector2Dbl v;
    v.x = x;
    v.y = y;
    return v;
}

KRVector2Dbl Add(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return Vec(a.x + b.x, a.y + b.y);
}

KRVector2Dbl Sub(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return Vec(a.x - b.x, a.y - b.y);
}

KRVector2Dbl Scale(const KRVector2Dbl& a, double k)
{
    return Vec(a.x * k, a.y * k);
}

double Cross(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return a.x * b.y - a.y * b.x;
}

// Lengths below the epsilon give (0, 0), which no cross product can tell a side from.
KRVector2Dbl Unit(const KRVector2Dbl& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length < kEpsilon)
        return Vec(0.0, 0.0);
    return Vec(v.x / length, v.y / length);
}

// Where the line through p1, q1 meets the line through p2, q2; false when they are parallel or one
// of them is too short to be a line.
bool Meet(const KRVector2Dbl& p1, const KRVector2Dbl& q1, const KRVector2Dbl& p2, const KRVector2Dbl& q2,
          KRVector2Dbl& out)
{
    KRLine2Dbl l1;
    KRLine2Dbl l2;
    l1.SetPoints(p1, q1, false, kEpsilon);
    l2.SetPoints(p2, q2, false, kEpsilon);
    const double det = l1.a * l2.b - l2.a * l1.b;
    if (std::fabs(det) < kEpsilon)
        return false;
    out = Vec((l1.b * l2.c - l2.b * l1.c) / det, (l2.a * l1.c - l1.a * l2.c) / det);
    return true;
}

// The sides of a source rectangle as the corners span them: one less than the pixel count, at
// least 3, so that a tiny text still has a quad that can be clicked.
double Span(int32_t low, int32_t high)
{
    const int32_t span = high - low - 1;
    return span > 3 ? span : 3;
}

void Directions(const KRVector2Dbl p[4], KRVector2Dbl d[4])
{
    for (int i = 0; i < 4; i++)
        d[i] = Unit(Sub(p[(i + 1) & 3], p[i]));
}

template <typename T> void Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Whether the segments a0-a1 and b0-b1 cross: their lines meet at a point that projects within both.
bool SegmentsCross(const KRVector2Dbl& a0, const KRVector2Dbl& a1, const KRVector2Dbl& b0, const KRVector2Dbl& b1)
{
    KRVector2Dbl at;
    if (!Meet(a0, a1, b0, b1, at))
        return false;
    const double fa = KRProjectPointOnLine(at, a0, a1, nullptr);
    const double fb = KRProjectPointOnLine(at, b0, b1, nullptr);
    return fa >= 0.0 && fa <= 1.0 && fb >= 0.0 && fb <= 1.0;
}

bool InRange(double value)
{
    return value >= kEpsilon && value < 1.000001;
}

// t of the patch point for a root s; false when the divisor vanishes.
bool SolveT(double s, const KRVector2Dbl& a, const KRVector2Dbl& b, const KRVector2Dbl& c, const KRVector2Dbl& q,
            double& t)
{
    const KRVector2Dbl n = Add(Scale(c, s), b);
    if (std::fabs(n.x) < std::fabs(n.y)) {
        if (std::fabs(n.y) < kEpsilon)
            return false;
        t = (q.y - a.y * s) / n.y;
        return true;
    }
    if (std::fabs(n.x) < kEpsilon)
        return false;
    t = (q.x - a.x * s) / n.x;
    return true;
}

int Floor(double v)
{
    return static_cast<int>(std::floor(v));
}

} // namespace

TransformRegion::~TransformRegion() = default;

void TransformRegion::GetBounds(VMRect& out) const
{
    out = VMRect();
    if (!sourceRect.IsSet())
        return;
    int left = Floor(corners[0].x);
    int top = Floor(corners[0].y);
    int right = left;
    int bottom = top;
    for (int i = 1; i < 4; i++) {
        const int x = Floor(corners[i].x);
        const int y = Floor(corners[i].y);
        left = x < left ? x : left;
        right = x > right ? x : right;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
    }
    out = VMRect(left, top, right + 1, bottom + 1);
}

// Exact comparisons on purpose: only corners that were set as whole pixels count as untransformed.
bool TransformRegion::IsTransformed() const
{
    if (!sourceRect.IsSet())
        return false;
    const KRVector2Dbl* c = corners;
    if (c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x &&
        static_cast<int>(std::floor(c[1].x - c[0].x + 1)) == sourceRect.right - sourceRect.left &&
        static_cast<int>(std::floor(c[3].y - c[0].y + 1)) == sourceRect.bottom - sourceRect.top)
        return false;
    return true;
}

void TransformRegion::SetSourceRect(const VMRect& rect, bool reset)
{
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    const VMRect& old = sourceRect;
    KRVector2Dbl* c = corners;
    if (!reset && IsTransformed()) {
        const double sx = Span(rect.left, rect.right) / Span(old.left, old.right);
        const double sy = Span(rect.top, rect.bottom) / Span(old.top, old.bottom);
        const KRVector2Dbl move = Vec(rect.left - old.left, rect.top - old.top);
        const KRVector2Dbl a = Scale(Sub(c[1], c[0]), sx);
        const KRVector2Dbl e = Scale(Sub(c[3], c[0]), sy);
        const KRVector2Dbl parallel = Sub(Add(c[1], c[3]), c[0]);
        KRVector2Dbl c2;
        if (std::fabs(c[2].x - parallel.x) < kEpsilon && std::fabs(c[2].y - parallel.y) < kEpsilon) {
            c2 = Add(c[0], Add(a, e));
        } else if (!Meet(Add(c[0], Scale(Sub(c[1], c[0]), sx)), Add(c[3], Scale(Sub(c[2], c[3]), sx)),
                         Add(c[0], Scale(Sub(c[3], c[0]), sy)), Add(c[1], Scale(Sub(c[2], c[1]), sy)), c2)) {
            // The ratio of the squared diagonals: the quad grows along its own diagonal.
            const double nw = Span(rect.left, rect.right), nh = Span(rect.top, rect.bottom);
            const double ow = Span(old.left, old.right), oh = Span(old.top, old.bottom);
            const double k = (nh * nh + nw * nw) / (oh * oh + ow * ow);
            c2 = Add(c[0], Scale(Sub(c[2], c[0]), k));
        }
        c[0] = Add(c[0], move);
        c[1] = Add(c[0], a);
        c[3] = Add(c[0], e);
        c[2] = Add(c2, move);
    } else {
        const double ox = c[0].x - old.left;
        const double oy = c[0].y - old.top;
        const int w = rect.right - rect.left > 4 ? rect.right - rect.left : 4;
        const int h = rect.bottom - rect.top > 4 ? rect.bottom - rect.top : 4;
        c[0] = Vec(rect.left + ox, rect.top + oy);
        c[1] = Vec(rect.left - 1 + w + ox, rect.top + oy);
        c[2] = Vec(c[1].x, rect.top - 1 + h + oy);
        c[3] = Vec(rect.left + ox, c[2].y);
    }
    sourceRect = rect;
}

// Source coordinates count from 1 at the rectangle's first pixel: (left + 1, top + 1) lands on c0.
void TransformRegion::SourceToDest(VMPoint& out, const VMPoint& in) const
{
    if (sourceRect.left >= sourceRect.right || sourceRect.top >= sourceRect.bottom) {
        out = in;
        return;
    }
    const KRVector2Dbl* c = corners;
    const double u = (in.x - sourceRect.left - 1) / Span(sourceRect.left, sourceRect.right);
    const double v = (in.y - sourceRect.top - 1) / Span(sourceRect.top, sourceRect.bottom);
    KRVector2Dbl at;
    if (!Meet(Add(c[0], Scale(Sub(c[1], c[0]), u)), Add(c[3], Scale(Sub(c[2], c[3]), u)),
              Add(c[0], Scale(Sub(c[3], c[0]), v)), Add(c[1], Scale(Sub(c[2], c[1]), v)), at))
        return;
    out = VMPoint(Floor(at.x), Floor(at.y));
}

int TransformRegion::SetUpEdges(const KRVector2Dbl c[4], KRVector2Dbl p[4], KRVector2Dbl uv[4], KRVector2Dbl d[4])
{
    static const KRVector2Dbl kUnit[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    int start = 0;
    for (int i = 1; i < 4; i++) {
        if (c[i].y < c[start].y || (c[i].y == c[start].y && c[i].x < c[start].x))
            start = i;
    }
    for (int i = 0; i < 4; i++) {
        p[i] = c[(start + i) & 3];
        uv[i] = kUnit[(start + i) & 3];
    }
    Directions(p, d);
    if (Cross(d[0], Unit(Sub(p[3], p[0]))) < -kEpsilon) {
        Swap(p[1], p[3]);
        Swap(uv[1], uv[3]);
        Directions(p, d);
    }
    if (SegmentsCross(p[3], p[0], p[1], p[2])) {
        Swap(p[2], p[3]);
        Swap(uv[2], uv[3]);
        Directions(p, d);
        return 1;
    }
    if (SegmentsCross(p[0], p[1], p[2], p[3])) {
        Swap(p[1], p[2]);
        Swap(uv[1], uv[2]);
        Directions(p, d);
        return 2;
    }
    for (int k = 0; k < 4; k++) {
        bool inside = true;
        for (int e = 1; e <= 3 && inside; e++) {
            const KRVector2Dbl& s = p[(k + e) & 3];
            const KRVector2Dbl& end = p[(k + (e == 3 ? 1 : e + 1)) & 3];
            if (Cross(Unit(Sub(end, s)), Unit(Sub(p[k], s))) < -kEpsilon)
                inside = false;
        }
        if (!inside)
            continue;
        const KRVector2Dbl q[4] = {p[(k + 2) & 3], p[(k + 3) & 3], p[(k + 1) & 3], p[k]};
        const KRVector2Dbl w[4] = {uv[(k + 2) & 3], uv[(k + 3) & 3], uv[(k + 1) & 3], uv[k]};
        for (int i = 0; i < 4; i++) {
            p[i] = q[i];
            uv[i] = w[i];
        }
        d[0] = Unit(Sub(p[0], p[2]));
        d[1] = Unit(Sub(p[1], p[0]));
        d[2] = Unit(Sub(p[2], p[1]));
        return 3;
    }
    return 0;
}

// The inverse of the bilinear patch: s solves a quadratic (linear when the patch is a
// parallelogram), t follows from s, and (s, t) interpolate the corners' (u, v).
void TransformRegion::DestToSource(VMPoint& out, const VMPoint& in) const
{
    out = in;
    KRVector2Dbl p[4];
    KRVector2Dbl uv[4];
    KRVector2Dbl d[4];
    const int kind = SetUpEdges(corners, p, uv, d);
    static const int kPatch[3][4] = {{0, 1, 3, 2}, {0, 1, 2, 3}, {3, 0, 1, 2}}; // O, S, T, X
    if (kind < 0 || kind > 2)
        return;
    const int* idx = kPatch[kind];
    const KRVector2Dbl& o = p[idx[0]];
    const KRVector2Dbl a = Sub(p[idx[1]], o);
    const KRVector2Dbl b = Sub(p[idx[2]], o);
    const KRVector2Dbl c = Add(Sub(Sub(p[idx[3]], p[idx[1]]), p[idx[2]]), o);
    const KRVector2Dbl q = Sub(Vec(in.x, in.y), o);
    const double a2 = 2.0 * Cross(a, c);
    const double bq = Cross(a, b) + q.y * c.x - q.x * c.y;
    const double cq = q.y * b.x - q.x * b.y;
    double s = 0.0;
    double t = 0.0;
    if (std::fabs(a2) < kEpsilon) {
        if (std::fabs(bq) < kEpsilon)
            return;
        s = -cq / bq;
        if (!SolveT(s, a, b, c, q, t))
            return;
    } else {
        const double disc = bq * bq - 2.0 * a2 * cq;
        if (std::fabs(disc) < kEpsilon || disc < 0.0)
            return;
        const double root = std::sqrt(disc);
        const double s1 = (root - bq) / a2;
        const double s2 = (-bq - root) / a2;
        const bool in1 = InRange(s1);
        const bool in2 = InRange(s2);
        if (in1 && in2) {
            double t1 = 0.0;
            double t2 = 0.0;
            const bool ok1 = SolveT(s1, a, b, c, q, t1) && InRange(t1);
            const bool ok2 = SolveT(s2, a, b, c, q, t2) && InRange(t2);
            if (ok1 && ok2) {
                const bool first = std::sqrt(s1 * s1 + t1 * t1) <= std::sqrt(s2 * s2 + t2 * t2);
                s = first ? s1 : s2;
                t = first ? t1 : t2;
            } else if (ok1 || ok2) {
                s = ok1 ? s1 : s2;
                t = ok1 ? t1 : t2;
            } else {
                return;
            }
        } else if (in1 || in2) {
            s = in1 ? s1 : s2;
            if (!SolveT(s, a, b, c, q, t))
                return;
        } else {
            return;
        }
    }
    if (!InRange(s) || !InRange(t))
        return;
    const KRVector2Dbl& uo = uv[idx[0]];
    const KRVector2Dbl& us = uv[idx[1]];
    const KRVector2Dbl& ut = uv[idx[2]];
    const KRVector2Dbl& ux = uv[idx[3]];
    const double u = uo.x + (us.x - uo.x) * s + (ut.x - uo.x) * t + ((ux.x - us.x) - (ut.x - uo.x)) * s * t;
    const double v = uo.y + (us.y - uo.y) * s + (ut.y - uo.y) * t + ((ux.y - us.y) - (ut.y - uo.y)) * s * t;
    out = VMPoint(Floor(u * (sourceRect.right - sourceRect.left)), Floor(v * (sourceRect.bottom - sourceRect.top)));
}

// Unscaled rectangles and quarter turns are copied pixel for pixel: resampling them would blur a
// text that was only moved, turned or mirrored.
void TransformRegion::Render(KRPixel64* dest, int dw, int dh, const KRPixel64* source, int sw, int sh,
                             bool quality) const
{
    if (!dest || !source || !sourceRect.IsSet())
        return;
    VMRect bounds;
    GetBounds(bounds);
    const KRVector2Dbl* c = corners;
    const int w = sourceRect.right - sourceRect.left;
    const int h = sourceRect.bottom - sourceRect.top;
    const int x0 = Floor(c[0].x);
    const int y0 = Floor(c[0].y);
    KRMatrix3Int m;
    if (c[0].x == c[3].x && c[0].y == c[1].y && c[1].x == c[2].x && c[3].y == c[2].y &&
        std::abs(static_cast<int>(c[1].x - c[0].x)) + 1 == w && std::abs(static_cast<int>(c[3].y - c[0].y)) + 1 == h) {
        // Destination (x, y) reads source (sx (x - x0), sy (y - y0)).
        const int sx = c[1].x < c[0].x ? -1 : 1;
        const int sy = c[3].y < c[0].y ? -1 : 1;
        m.m[0] = sx;
        m.m[4] = sy;
        m.m[6] = -sx * x0;
        m.m[7] = -sy * y0;
        KRPixel64CopyTransformed(dest, dw, dh, bounds.left, bounds.top, source, sw, sh, m, bounds.GetWidth(),
                                 bounds.GetHeight(), nullptr);
        return;
    }
    if (c[0].x == c[1].x && c[0].y == c[3].y && c[1].y == c[2].y && c[3].x == c[2].x &&
        std::abs(static_cast<int>(c[1].y - c[0].y)) + 1 == w && std::abs(static_cast<int>(c[3].x - c[0].x)) + 1 == h) {
        // The source's rows run down (or up) the canvas: source x follows canvas y, source y canvas x.
        const int along = c[1].y < c[0].y ? -1 : 1;
        const int across = c[3].x < c[0].x ? -1 : 1;
        m.m[3] = along;
        m.m[6] = -along * y0;
        m.m[1] = across;
        m.m[7] = -across * x0;
        KRPixel64CopyTransformed(dest, dw, dh, bounds.left, bounds.top, source, sw, sh, m, bounds.GetWidth(),
                                 bounds.GetHeight(), nullptr);
        return;
    }
    KRVector2Dbl p[4];
    KRVector2Dbl uv[4];
    KRVector2Dbl d[4];
    int kind = SetUpEdges(corners, p, uv, d);
    if (kind == 3) {
        // The quad drawing knows the convex and untangled orders only; a concave quad is drawn as
        // the bilinear patch of its own corners, which covers the same outline.
        static const KRVector2Dbl kUnit[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
        for (int i = 0; i < 4; i++) {
            p[i] = corners[i];
            uv[i] = kUnit[i];
        }
        kind = kKRQuadCorners0123;
    }
    KRPixel64DrawQuad(dest, dw, dh, source, sw, sh, p, uv, kind, quality && antiAlias ? 1 : 0, quality && bilinear,
                      nullptr, kKRQuadEdgeTransparent, boundaryAlpha != 0, nullptr);
}
