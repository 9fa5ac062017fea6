/*
 * Computes the part of a path segment between two curve parameters, as control points and as the
 * matching range of its pressure profile.
 */
#include "app/paths/PathSegmentPart.h"

#include "app/document/BrushPressObject.h"
#include "app/document/PathCP.h"
#include "foundation/value/KRBezier.h"

namespace {

KRVector2Dbl Dbl(float x, float y)
{
    KRVector2Dbl v;
    v.x = x;
    v.y = y;
    return v;
}

} // namespace

void CutPathSegmentCurve(const PathCP& from, const PathCP& to, double t0, double t1, KRVector2Dbl out[4])
{
    KRVector2Dbl cut[10];
    // The middle piece is points 3 to 6, since neighbouring pieces share an end point.
    KRSplitBezier(cut, Dbl(from.x, from.y), Dbl(from.outX, from.outY), Dbl(to.inX, to.inY), Dbl(to.x, to.y), t0, t1);
    for (int i = 0; i < 4; i++)
        out[i] = cut[3 + i];
}

BrushPressObject* CutPathSegmentPressure(const PathCPData& from, const PathCP& to, double t0, double t1)
{
    const PathCP& p = from.point;
    if (!p.pressure)
        return nullptr;
    double a = t0, b = t1;
    // On a curve, t is not a share of the length, so both bounds are converted; a straight or
    // near-zero-length segment uses t0 and t1 as they are.
    if (!p.straight && from.length >= 1e-6) {
        const KRVector2Dbl p0 = Dbl(p.x, p.y), p1 = Dbl(p.outX, p.outY), p2 = Dbl(to.inX, to.inY),
                           p3 = Dbl(to.x, to.y);
        KRBezierRef curve;
        curve.p[0] = &p0, curve.p[1] = &p1, curve.p[2] = &p2, curve.p[3] = &p3;
        a = KRGetBezierLength(0.0, t0, curve) / from.length;
        b = KRGetBezierLength(0.0, t1, curve) / from.length;
    }
    return p.pressure->CreateRange(a, b);
}
