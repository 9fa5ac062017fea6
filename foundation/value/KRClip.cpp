#include "foundation/value/KRClip.h"

namespace {

// One Liang-Barsky edge: p is the direction component signed so that inside means p <= 0, q the
// distance of the start from the edge (positive inside). False when the segment misses.
inline bool ClipEdge(double p, double q, double* t0, double* t1)
{
    if (p < 0.0) {
        const double r = q / p;
        if (r > *t1)
            return false;
        if (r > *t0)
            *t0 = r;
    } else if (p > 0.0) {
        const double r = q / p;
        if (r < *t0)
            return false;
        if (r < *t1)
            *t1 = r;
    } else if (q < 0.0) {
        return false;
    }
    return true;
}

} // namespace

// The edges go y-min, y-max, x-min, x-max; both new end points are computed from the start as
// given, so clipping the start does not shift the end.
bool KRClipLineToRect(const double rect[4], KRVector2Dbl* p0, KRVector2Dbl* p1)
{
    if (!rect || !p0 || !p1)
        return false;
    const KRVector2Dbl a = *p0;
    const double dx = p1->x - a.x;
    const double dy = p1->y - a.y;
    double t0 = 0.0, t1 = 1.0;
    if (!ClipEdge(-dy, a.y - rect[1], &t0, &t1) || !ClipEdge(dy, rect[3] - a.y, &t0, &t1) ||
        !ClipEdge(-dx, a.x - rect[0], &t0, &t1) || !ClipEdge(dx, rect[2] - a.x, &t0, &t1))
        return false;
    if (t0 > 0.0 && t0 <= 1.0) {
        p0->x = a.x + t0 * dx;
        p0->y = a.y + t0 * dy;
    }
    if (t1 >= 0.0 && t1 < 1.0) {
        p1->x = a.x + t1 * dx;
        p1->y = a.y + t1 * dy;
    }
    return true;
}

// Near plane first (z in [0, 1]), so a segment behind the eye is rejected before the sides.
bool KRClipLineToVolume(KRVector4Dbl* p0, KRVector4Dbl* p1)
{
    if (!p0 || !p1)
        return false;
    const KRVector4Dbl a = *p0;
    const double dx = p1->x - a.x, dy = p1->y - a.y, dz = p1->z - a.z, dw = p1->w - a.w;
    double t0 = 0.0, t1 = 1.0;
    if (!ClipEdge(-dz, a.z, &t0, &t1) || !ClipEdge(dz, 1.0 - a.z, &t0, &t1) ||
        !ClipEdge(-dy, a.y + 1.0, &t0, &t1) || !ClipEdge(dy, 1.0 - a.y, &t0, &t1) ||
        !ClipEdge(-dx, a.x + 1.0, &t0, &t1) || !ClipEdge(dx, 1.0 - a.x, &t0, &t1))
        return false;
    if (t0 > 0.0 && t0 <= 1.0)
        *p0 = {a.x + t0 * dx, a.y + t0 * dy, a.z + t0 * dz, a.w + t0 * dw};
    if (t1 >= 0.0 && t1 < 1.0)
        *p1 = {a.x + t1 * dx, a.y + t1 * dy, a.z + t1 * dz, a.w + t1 * dw};
    return true;
}

bool KRBoundingBox4::IsValid() const
{
    return max.x >= min.x && max.y >= min.y && max.z >= min.z && max.w >= min.w;
}

void KRExtendBoundingBox(KRBoundingBox4* box, const KRVector4& point)
{
    if (!box)
        return;
    if (!box->IsValid()) {
        box->min = point;
        box->max = point;
        return;
    }
    KRVector4& lo = box->min;
    KRVector4& hi = box->max;
    lo.x = point.x < lo.x ? point.x : lo.x;
    lo.y = point.y < lo.y ? point.y : lo.y;
    lo.z = point.z < lo.z ? point.z : lo.z;
    lo.w = point.w < lo.w ? point.w : lo.w;
    hi.x = point.x > hi.x ? point.x : hi.x;
    hi.y = point.y > hi.y ? point.y : hi.y;
    hi.z = point.z > hi.z ? point.z : hi.z;
    hi.w = point.w > hi.w ? point.w : hi.w;
}
