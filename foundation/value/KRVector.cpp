#include "foundation/value/KRVector.h"

#include <cmath>

#include "foundation/value/KRMatrix.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// Stroke samples are single precision; measuring them in single precision keeps the lengths the
// stroke engine spaces its dabs by identical to the ones it stored.
inline float SegmentLengthFloat(const KRVector2& a, const KRVector2& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    return length < kKRVectorEpsilonFloat ? 0.0f : length;
}

inline float SquaredDistanceFloat(const KRVector2& a, const KRVector2& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

inline double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

// The sum runs in double so long strokes do not lose their short segments to rounding.
double KRGetPolylineLength(int count, const KRVector2* points)
{
    if (count < 2 || !points)
        return 0.0;
    double total = 0.0;
    int i = 1;
    for (; i + 3 < count; i += 4) {
        total += SegmentLengthFloat(points[i - 1], points[i]);
        total += SegmentLengthFloat(points[i], points[i + 1]);
        total += SegmentLengthFloat(points[i + 1], points[i + 2]);
        total += SegmentLengthFloat(points[i + 2], points[i + 3]);
    }
    for (; i < count; i++)
        total += SegmentLengthFloat(points[i - 1], points[i]);
    return total;
}

// Minima are truncated toward zero and maxima rounded away from zero: for points with
// non-negative coordinates, the pixels the points touch. No points: unset.
void VMRect::SetBoundsFloat(int count, const KRVector2* points)
{
    *this = VMRect();
    if (count <= 0 || !points)
        return;
    float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    auto take = [&](const KRVector2& p) {
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    };
    int i = 1;
    for (; i + 3 < count; i += 4) {
        take(points[i]);
        take(points[i + 1]);
        take(points[i + 2]);
        take(points[i + 3]);
    }
    for (; i < count; i++)
        take(points[i]);
    left = static_cast<int>(minX);
    top = static_cast<int>(minY);
    right = static_cast<int>(maxX >= 0.0f ? std::ceil(maxX) : std::floor(maxX));
    bottom = static_cast<int>(maxY >= 0.0f ? std::ceil(maxY) : std::floor(maxY));
}

// Only a strictly nearer point replaces the best, so the first of equally near points wins.
// distance is left alone when there is no point.
int KRVector2::FindNearest(int count, const KRVector2* points, double* distance) const
{
    if (count <= 0 || !points)
        return -1;
    int best = 0;
    float bestSquared = SquaredDistanceFloat(*this, points[0]);
    int i = 1;
    for (; i + 3 < count; i += 4) {
        for (int k = 0; k < 4; k++) {
            const float d = SquaredDistanceFloat(*this, points[i + k]);
            if (d < bestSquared) {
                bestSquared = d;
                best = i + k;
            }
        }
    }
    for (; i < count; i++) {
        const float d = SquaredDistanceFloat(*this, points[i]);
        if (d < bestSquared) {
            bestSquared = d;
            best = i;
        }
    }
    if (distance)
        *distance = std::sqrt(bestSquared);
    return best;
}

// Both vectors are unit vectors; the dot product is clamped because rounding can push it just
// past 1 and acos would then give NaN. Counter-clockwise (in y-up terms) is positive.
double KRGetVectorAngle(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    double dot = a.x * b.x + a.y * b.y;
    dot = dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot);
    const double theta = std::acos(dot);
    return a.x * b.y - a.y * b.x < 0.0 ? -theta : theta;
}

// The fraction is not clamped: below 0 lies before the origin, above 1 past the end. The
// distance term is clamped at 0 since a point on the line can give |c| a rounding step above 1.
double KRProjectPointOnRay(const KRVector2Dbl& p, const KRVector2Dbl& origin, const KRVector2Dbl& direction,
                           double length, double* distance)
{
    const double vx = p.x - origin.x;
    const double vy = p.y - origin.y;
    double l = Length(vx, vy);
    if (l < kKRVectorEpsilon)
        l = 0.0;
    if (length < kKRVectorEpsilon) {
        if (distance)
            *distance = l;
        return 0.0;
    }
    const double c = l == 0.0 ? 0.0 : (vx / l) * direction.x + (vy / l) * direction.y;
    if (distance) {
        const double s = 1.0 - c * c;
        *distance = std::sqrt(s > 0.0 ? s : 0.0) * l;
    }
    return c * l / length;
}

double KRProjectPointOnLine(const KRVector2Dbl& p, const KRVector2Dbl& a, const KRVector2Dbl& b, double* distance)
{
    KRVector2Dbl direction;
    double length = Length(b.x - a.x, b.y - a.y);
    if (length < kKRVectorEpsilon) {
        length = 0.0;
    } else {
        direction.x = (b.x - a.x) / length;
        direction.y = (b.y - a.y) / length;
    }
    return KRProjectPointOnRay(p, a, direction, length, distance);
}

// 1 / R = 4 × area / (product of the sides). minProduct lets callers skip nearly coincident
// samples whose curvature is noise; coincident points give 0 rather than 0 / 0.
double KRGetCurvature(const KRVector2Dbl& p1, const KRVector2Dbl& p2, const KRVector2Dbl& p3, double minProduct)
{
    const double ax = p2.x - p1.x, ay = p2.y - p1.y;
    const double bx = p3.x - p1.x, by = p3.y - p1.y;
    const double cx = p3.x - p2.x, cy = p3.y - p2.y;
    const double g = (ax * ax + ay * ay) * (bx * bx + by * by) * (cx * cx + cy * cy);
    if (g < minProduct || g <= 0.0)
        return 0.0;
    return 2.0 * std::fabs(ax * by - ay * bx) / std::sqrt(g);
}

// A chord shorter than minLength gives no line and false. With minLength 0 a zero chord still
// succeeds with the null line, which measures every distance as 0.
bool KRLine2Dbl::SetPoints(const KRVector2Dbl& p, const KRVector2Dbl& q, bool throughB, double minLength)
{
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    double f = Length(dx, dy);
    if (f < kKRVectorEpsilon)
        f = 0.0;
    if (minLength > f) {
        a = b = c = 0.0;
        return false;
    }
    a = f == 0.0 ? 0.0 : -dy / f;
    b = f == 0.0 ? 0.0 : dx / f;
    const KRVector2Dbl& through = throughB ? q : p;
    c = -(a * through.x + b * through.y);
    return true;
}

KRLine2Dbl& KRLine2Dbl::SetPointDirection(const KRVector2Dbl& point, const KRVector2Dbl& direction)
{
    const double length = Length(direction.x, direction.y);
    a = length < kKRVectorEpsilon ? 0.0 : -direction.y / length;
    b = length < kKRVectorEpsilon ? 0.0 : direction.x / length;
    c = -(a * point.x + b * point.y);
    return *this;
}

KRLine2Dbl& KRLine2Dbl::SetPerpendicular(const KRVector2Dbl& p, const KRVector2Dbl& q)
{
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double length = Length(dx, dy);
    a = length < kKRVectorEpsilon ? 0.0 : dx / length;
    b = length < kKRVectorEpsilon ? 0.0 : dy / length;
    c = -(a * p.x + b * p.y);
    return *this;
}

// a and b are kept as given; only c is measured with the unit normal, so a line that was not
// normalised keeps its own scale.
KRLine2Dbl& KRLine2Dbl::SetParallel(const KRLine2Dbl& line, const KRVector2Dbl& point)
{
    const double la = line.a;
    const double lb = line.b;
    const double length = Length(la, lb);
    const double nx = length < kKRVectorEpsilon ? 0.0 : la / length;
    const double ny = length < kKRVectorEpsilon ? 0.0 : lb / length;
    a = la;
    b = lb;
    c = -(nx * point.x + ny * point.y);
    return *this;
}

KRVector2Dbl* KRGetNearestPointOnSegment(KRVector2Dbl* out, const KRVector2Dbl& p, const KRVector2Dbl& a,
                                         const KRVector2Dbl& b)
{
    if (!out)
        return out;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    if (std::sqrt(squared) < kKRVectorEpsilon) {
        *out = a;
        return out;
    }
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const KRVector2Dbl start = a;
    out->x = start.x + t * dx;
    out->y = start.y + t * dy;
    return out;
}

// Used to tell whether an edited path segment still runs along an older one, in either
// direction.
bool KRIsSubSegment(const KRVector2Dbl& a, const KRVector2Dbl& b, const KRVector2Dbl& c, const KRVector2Dbl& d,
                    double tolerance)
{
    const double abx = b.x - a.x, aby = b.y - a.y;
    const double ab = Length(abx, aby);
    if (ab < kKRVectorEpsilon)
        return false;
    const double cdx = d.x - c.x, cdy = d.y - c.y;
    const double cd = Length(cdx, cdy);
    if (cd < kKRVectorEpsilon)
        return false;
    const double ux = abx / ab, uy = aby / ab;
    if (1.0 - std::fabs(ux * (cdx / cd) + uy * (cdy / cd)) > kKRVectorEpsilon)
        return false;
    const KRVector2Dbl* ends[2] = {&c, &d};
    for (const KRVector2Dbl* e : ends) {
        const double vx = e->x - a.x, vy = e->y - a.y;
        if (std::fabs(ux * vy - uy * vx) > tolerance)
            return false;
        const double t = (vx * abx + vy * aby) / (ab * ab);
        if (t < 0.0 || t > 1.0)
            return false;
    }
    return true;
}

KRVector3& KRVector3::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length < kKRVectorEpsilonFloat) {
        x = y = z = 0.0f;
        return *this;
    }
    x /= length;
    y /= length;
    z /= length;
    return *this;
}

bool KRVector3::IsEqual(const KRVector3& other, const float* tolerance) const
{
    const float t = tolerance ? *tolerance : kKRVectorEpsilonFloat;
    return std::fabs(x - other.x) < t && std::fabs(y - other.y) < t && std::fabs(z - other.z) < t;
}

KRVector3Dbl& KRVector3Dbl::Normalize(double* length)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    if (l < kKRVectorEpsilon) {
        x = y = z = 0.0;
        if (length)
            *length = 0.0;
        return *this;
    }
    x /= l;
    y /= l;
    z /= l;
    if (length)
        *length = l;
    return *this;
}

// Row-vector convention: (x, y, z, 1) × m, then the perspective division by w. A point that
// lands on the eye plane (w near 0) has no image and becomes the origin.
KRVector3Dbl* KRVector3Dbl::Transform(KRVector3Dbl* out, const KRMatrix4& m) const
{
    if (!out)
        return out;
    const double* e = m.m;
    const double w = x * e[3] + y * e[7] + z * e[11] + e[15];
    if (std::fabs(w) < kKRVectorEpsilon) {
        out->x = out->y = out->z = 0.0;
        return out;
    }
    const double tx = (x * e[0] + y * e[4] + z * e[8] + e[12]) / w;
    const double ty = (x * e[1] + y * e[5] + z * e[9] + e[13]) / w;
    const double tz = (x * e[2] + y * e[6] + z * e[10] + e[14]) / w;
    out->x = tx;
    out->y = ty;
    out->z = tz;
    return out;
}

double KRVector3Dbl::GetDistance(const KRVector3Dbl& other) const
{
    const double dx = other.x - x, dy = other.y - y, dz = other.z - z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < kKRVectorEpsilon ? 0.0 : d;
}

KRVector3Dbl& KRVector3Dbl::SetCross(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    const double cx = a.y * b.z - a.z * b.y;
    const double cy = a.z * b.x - a.x * b.z;
    const double cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
    return Normalize();
}
