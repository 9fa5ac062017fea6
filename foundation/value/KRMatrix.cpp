#include "foundation/value/KRMatrix.h"

#include <emmintrin.h>

#include <climits>
#include <cmath>

namespace {

// Pivots and plane normals below this count as zero.
constexpr double kPivotEpsilon = 1e-6;

// The single-precision 0.001 as the double it widens to: two quaternions this close are blended
// linearly because sin θ would be too small to divide by.
constexpr double kSlerpLinearThreshold = static_cast<double>(0.001f);

void SetIdentity(double* m)
{
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5) == 0 ? 1.0 : 0.0;
}

void SwapRows4(double* m, int i, int j)
{
    for (int c = 0; c < 4; c++) {
        const double t = m[4 * i + c];
        m[4 * i + c] = m[4 * j + c];
        m[4 * j + c] = t;
    }
}

// row j -= f × row i, over all four columns.
void SubtractRow4(double* m, int j, int i, double f)
{
    for (int c = 0; c < 4; c++)
        m[4 * j + c] -= f * m[4 * i + c];
}

int CountSignificant(const double v[3])
{
    int n = 0;
    for (int i = 0; i < 3; i++)
        n += std::fabs(v[i]) >= kPivotEpsilon ? 1 : 0;
    return n;
}

// The axis of the one significant component, or of the one negligible component.
int FindAxis(const double v[3], bool significant)
{
    for (int i = 0; i < 3; i++) {
        if ((std::fabs(v[i]) >= kPivotEpsilon) == significant)
            return i;
    }
    return -1;
}

void SetAxis(KRVector3Dbl* dir, int axis)
{
    dir->x = axis == 0 ? 1.0 : 0.0;
    dir->y = axis == 1 ? 1.0 : 0.0;
    dir->z = axis == 2 ? 1.0 : 0.0;
}

// Unit vector along a × b, turned so that its last significant component (z, else y, else x) is
// positive: the same orientation the general case gets from fixing z at 1. False when a and b
// are parallel. The cross product is scaled to its largest component before normalising so that
// normals near the 1e-6 limit still give a direction.
bool SetCommonPerpendicular(KRVector3Dbl* dir, const double a[3], const double b[3])
{
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double largest = 0.0;
    for (double v : c)
        largest = std::fabs(v) > largest ? std::fabs(v) : largest;
    if (largest == 0.0)
        return false;
    for (double& v : c)
        v /= largest;
    double sign = 1.0;
    for (int i = 2; i >= 0; i--) {
        if (std::fabs(c[i]) >= kPivotEpsilon) {
            sign = c[i] < 0.0 ? -1.0 : 1.0;
            break;
        }
    }
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    dir->x = sign * c[0] / length;
    dir->y = sign * c[1] / length;
    dir->z = sign * c[2] / length;
    return true;
}

} // namespace

// The components enter unnormalised: a scaled quaternion gives a scaled rotation, as the model
// animation expects from its stored keys.
KRMatrix4& KRMatrix4::SetQuaternion(const KRQuaternion& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0 - 2.0 * (y * y + z * z);
    m[1] = 2.0 * (x * y + z * w);
    m[2] = 2.0 * (x * z - y * w);
    m[3] = 0.0;
    m[4] = 2.0 * (x * y - z * w);
    m[5] = 1.0 - 2.0 * (x * x + z * z);
    m[6] = 2.0 * (y * z + x * w);
    m[7] = 0.0;
    m[8] = 2.0 * (x * z + y * w);
    m[9] = 2.0 * (y * z - x * w);
    m[10] = 1.0 - 2.0 * (x * x + y * y);
    m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
    return *this;
}

KRMatrix4& KRMatrix4::Multiply(const KRMatrix4& other)
{
    MultiplyTo(this, other);
    return *this;
}

// *out = other × this. Each result row is a sum of this matrix's rows weighted by one row of
// other, two doubles per register; the sum runs k = 0 .. 3 like the plain formula, so the result
// is bit-identical to it. Every input is loaded before out is written, so out may be this.
KRMatrix4* KRMatrix4::MultiplyTo(KRMatrix4* out, const KRMatrix4& other) const
{
    if (!out)
        return out;
    __m128d lo[4], hi[4];
    for (int k = 0; k < 4; k++) {
        lo[k] = _mm_loadu_pd(m + 4 * k);
        hi[k] = _mm_loadu_pd(m + 4 * k + 2);
    }
    double o[16];
    for (int i = 0; i < 16; i++)
        o[i] = other.m[i];
    for (int r = 0; r < 4; r++) {
        __m128d w = _mm_set1_pd(o[4 * r]);
        __m128d rlo = _mm_mul_pd(w, lo[0]);
        __m128d rhi = _mm_mul_pd(w, hi[0]);
        for (int k = 1; k < 4; k++) {
            w = _mm_set1_pd(o[4 * r + k]);
            rlo = _mm_add_pd(rlo, _mm_mul_pd(w, lo[k]));
            rhi = _mm_add_pd(rhi, _mm_mul_pd(w, hi[k]));
        }
        _mm_storeu_pd(out->m + 4 * r, rlo);
        _mm_storeu_pd(out->m + 4 * r + 2, rhi);
    }
    return out;
}

// Gauss-Jordan with a row swap only when a pivot is below 1e-6 (no partial pivoting beyond
// that). A singular matrix gives the identity, so a broken camera degrades to no transform
// instead of NaNs in every vertex.
KRMatrix4* KRMatrix4::GetInverse(KRMatrix4* out) const
{
    if (!out)
        return out;
    double a[16], inv[16];
    for (int i = 0; i < 16; i++)
        a[i] = m[i];
    SetIdentity(inv);
    for (int i = 0; i < 4; i++) {
        if (std::fabs(a[5 * i]) < kPivotEpsilon) {
            int j = i + 1;
            while (j < 4 && std::fabs(a[4 * j + i]) < kPivotEpsilon)
                j++;
            if (j == 4) {
                SetIdentity(out->m);
                return out;
            }
            SwapRows4(a, i, j);
            SwapRows4(inv, i, j);
        }
        for (int j = i + 1; j < 4; j++) {
            const double f = a[4 * j + i] / a[5 * i];
            SubtractRow4(a, j, i, f);
            SubtractRow4(inv, j, i, f);
        }
    }
    for (int i = 3; i > 0; i--) {
        for (int j = i - 1; j >= 0; j--) {
            const double f = a[4 * j + i] / a[5 * i];
            SubtractRow4(a, j, i, f);
            SubtractRow4(inv, j, i, f);
        }
    }
    for (int r = 0; r < 4; r++) {
        const double d = a[5 * r];
        for (int c = 0; c < 4; c++)
            out->m[4 * r + c] = inv[4 * r + c] / d;
    }
    return out;
}

// The points that this projection sends to the screen point (px, py) satisfy two plane
// equations (X / W = px and Y / W = py); their line of intersection is the pick ray. dir is its
// unit direction; false when the planes are degenerate or parallel.
bool KRMatrix4::GetRayDirection(KRVector3Dbl* dir, const double point[2]) const
{
    if (!dir || !point)
        return false;
    const double px = point[0], py = point[1];
    double na[3] = {m[0] - px * m[3], m[4] - px * m[7], m[8] - px * m[11]};
    double nb[3] = {m[1] - py * m[3], m[5] - py * m[7], m[9] - py * m[11]};
    int ca = CountSignificant(na);
    int cb = CountSignificant(nb);
    if (ca == 0 || cb == 0)
        return false;
    if (ca == 1 && cb == 1) {
        const int ka = FindAxis(na, true);
        const int kb = FindAxis(nb, true);
        if (ka == kb)
            return false;
        SetAxis(dir, 3 - ka - kb);
        return true;
    }
    if (ca == 1 || cb == 1) {
        // Perpendicular to the axis of the single-component normal and to the other normal.
        const int k = FindAxis(ca == 1 ? na : nb, true);
        double axis[3] = {0.0, 0.0, 0.0};
        axis[k] = 1.0;
        return SetCommonPerpendicular(dir, axis, ca == 1 ? nb : na);
    }
    if (ca == 2 && cb == 2) {
        const int ka = FindAxis(na, false);
        const int kb = FindAxis(nb, false);
        if (ka == kb) {
            // Both planes contain that axis, so their common line runs along it.
            SetAxis(dir, ka);
            return true;
        }
        return SetCommonPerpendicular(dir, na, nb);
    }
    if (cb == 3) {
        for (int i = 0; i < 3; i++) {
            const double t = na[i];
            na[i] = nb[i];
            nb[i] = t;
        }
    }
    // A has three significant components, so the divisions by Ax and Ay are safe. With z fixed at
    // 1, I is the divisor for x and K for y; a small J only means x is near 0, which is a valid
    // direction, so it does not make the ray fail.
    const double ax = na[0], ay = na[1], az = na[2];
    const double bx = nb[0], by = nb[1], bz = nb[2];
    const double i = bx - (by / ay) * ax;
    const double j = bz - (by / ay) * az;
    const double k = by - (bx / ax) * ay;
    if (std::fabs(i) < kPivotEpsilon || k == 0.0)
        return false;
    dir->x = -j / i;
    dir->y = -(bz - (bx / ax) * az) / k;
    dir->z = 1.0;
    dir->Normalize();
    return true;
}

// Quarter turns only, so every entry is exactly -1, 0 or 1 and pixel blocks turn without
// resampling. Boundaries: 45 and 135 go to 90, 225 and 315 to 270.
KRMatrix4& KRMatrix4::SetRotation90(int degrees)
{
    int a = degrees % 360;
    if (a < 0)
        a += 360;
    double c = 1.0, s = 0.0;
    if (a < 45 || a > 315) {
        c = 1.0;
        s = 0.0;
    } else if (a <= 135) {
        c = 0.0;
        s = 1.0;
    } else if (a <= 224) {
        c = -1.0;
        s = 0.0;
    } else {
        c = 0.0;
        s = -1.0;
    }
    for (double& v : m)
        v = 0.0;
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    m[10] = 1.0;
    m[15] = 1.0;
    return *this;
}

// *dst = src × this in 32-bit integers. The products wrap like the machine's int arithmetic
// instead of being undefined; dst may be this or src.
KRMatrix3Int* KRMatrix3Int::Multiply(KRMatrix3Int* dst, const KRMatrix3Int& src) const
{
    if (!dst)
        return dst;
    int32_t r[9];
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            uint32_t sum = 0;
            for (int k = 0; k < 3; k++)
                sum += static_cast<uint32_t>(src.m[3 * row + k]) * static_cast<uint32_t>(m[3 * k + col]);
            r[3 * row + col] = static_cast<int32_t>(sum);
        }
    }
    for (int i = 0; i < 9; i++)
        dst->m[i] = r[i];
    return dst;
}

KRMatrix::~KRMatrix()
{
    values.RemoveAll();
}

void KRMatrix::SetEmpty()
{
    rows = cols = 0;
    values.SetSize(0);
}

// The values keep whatever they held; callers write every element they read.
bool KRMatrix::SetSize(int newRows, int newCols)
{
    if (newRows < 0 || newCols < 0 || (newCols > 0 && newRows > INT_MAX / newCols)) {
        SetEmpty();
        return false;
    }
    const int n = newRows * newCols;
    if (values.GetCount() != n && !values.SetSize(n)) {
        SetEmpty();
        return false;
    }
    rows = newRows;
    cols = newCols;
    return true;
}

// *out = a × b; mismatched sizes (or memory failure) leave out empty. out may not share storage
// with a or b while it is written, so an aliased call goes through a temporary.
KRMatrix* KRMatrix::Multiply(KRMatrix* out, const KRMatrix& a, const KRMatrix& b)
{
    if (!out)
        return out;
    if (out == &a || out == &b) {
        KRMatrix product;
        Multiply(&product, a, b);
        if (!out->SetSize(product.rows, product.cols))
            return out;
        for (int i = 0; i < product.values.GetCount(); i++)
            out->values[i] = product.values[i];
        return out;
    }
    if (b.rows != a.cols) {
        out->SetEmpty();
        return out;
    }
    if (!out->SetSize(a.rows, b.cols))
        return out;
    for (int i = 0; i < a.rows; i++) {
        for (int j = 0; j < b.cols; j++) {
            double sum = 0.0;
            for (int k = 0; k < a.cols; k++)
                sum += a.At(i, k) * b.At(k, j);
            out->At(i, j) = sum;
        }
    }
    return out;
}

// In place; a singular or non-square matrix becomes empty. The work matrix ends with the
// eliminated right side (the inverse before the division by the diagonal).
KRMatrix* KRMatrix::GetInverse(KRMatrix* work)
{
    if (rows != cols) {
        SetEmpty();
        return this;
    }
    const int n = rows;
    KRMatrix local;
    KRMatrix* w = work && work != this ? work : &local;
    if (!w->SetSize(n, n)) {
        SetEmpty();
        return this;
    }
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++)
            w->At(r, c) = r == c ? 1.0 : 0.0;
    }
    for (int i = 0; i < n; i++) {
        if (std::fabs(At(i, i)) < kPivotEpsilon) {
            int j = i + 1;
            while (j < n && std::fabs(At(j, i)) < kPivotEpsilon)
                j++;
            if (j == n) {
                SetEmpty();
                return this;
            }
            for (int c = 0; c < n; c++) {
                double t = At(i, c);
                At(i, c) = At(j, c);
                At(j, c) = t;
                t = w->At(i, c);
                w->At(i, c) = w->At(j, c);
                w->At(j, c) = t;
            }
        }
        const double pivot = At(i, i);
        for (int j = i + 1; j < n; j++) {
            const double f = At(j, i) / pivot;
            for (int c = i; c < n; c++)
                At(j, c) -= f * At(i, c);
            for (int c = 0; c < n; c++)
                w->At(j, c) -= f * w->At(i, c);
        }
    }
    for (int i = n - 1; i > 0; i--) {
        const double pivot = At(i, i);
        for (int j = i - 1; j >= 0; j--) {
            const double f = At(j, i) / pivot;
            for (int c = i; c < n; c++)
                At(j, c) -= f * At(i, c);
            for (int c = 0; c < n; c++)
                w->At(j, c) -= f * w->At(i, c);
        }
    }
    for (int r = 0; r < n; r++) {
        const double d = At(r, r);
        for (int c = 0; c < n; c++)
            At(r, c) = w->At(r, c) / d;
    }
    return this;
}

// Spherical interpolation, not renormalised. With shortest, q2 is flipped into q1's hemisphere
// so the blend takes the short way round; nearly equal quaternions are blended linearly.
KRQuaternion* KRQuaternion::Slerp(KRQuaternion* out, const KRQuaternion& q1, const KRQuaternion& q2, double t,
                                  bool shortest)
{
    if (!out)
        return out;
    double d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    double sign = 1.0;
    if (shortest && d < 0.0) {
        sign = -1.0;
        d = -d;
    }
    double w1 = 1.0 - t;
    double w2 = t;
    if (1.0 - d > kSlerpLinearThreshold) {
        // Quaternions that are not unit length can put d below -1, where acos has no value.
        const double theta = std::acos(d < -1.0 ? -1.0 : d);
        const double s = std::sin(theta);
        w1 = std::sin((1.0 - t) * theta) / s;
        w2 = std::sin(t * theta) / s;
    }
    w2 *= sign;
    const KRQuaternion a = q1, b = q2;
    out->x = w1 * a.x + w2 * b.x;
    out->y = w1 * a.y + w2 * b.y;
    out->z = w1 * a.z + w2 * b.z;
    out->w = w1 * a.w + w2 * b.w;
    return out;
}
