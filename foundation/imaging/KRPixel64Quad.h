#pragma once

// What the quad drawings share: the destination box, the inverted bilinear patch and the source rectangles,
// worked out once per call, and the per-axis rules of the taps. Only the imaging sources include this.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

namespace KRQuad {

inline ptrdiff_t Offset(int x, int y, int width)
{
    return static_cast<ptrdiff_t>(y) * width + x;
}

// A rectangle with exclusive right and bottom, cut to 0 ... width x 0 ... height.
struct Box {
    int left, top, right, bottom;

    void Intersect(int width, int height)
    {
        left = left > 0 ? left : 0;
        top = top > 0 ? top : 0;
        right = right < width ? right : width;
        bottom = bottom < height ? bottom : height;
    }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

inline Box BoxOf(const VMRect* rect, int width, int height)
{
    return rect ? Box{rect->left, rect->top, rect->right, rect->bottom} : Box{0, 0, width, height};
}

// ---------------------------------------------------------------------------------------------------------
// Quadrilateral mapping.

struct Vec {
    double x, y;
};

inline Vec operator+(Vec a, Vec b)
{
    return Vec{a.x + b.x, a.y + b.y};
}
inline Vec operator-(Vec a, Vec b)
{
    return Vec{a.x - b.x, a.y - b.y};
}
inline Vec operator*(Vec a, double s)
{
    return Vec{a.x * s, a.y * s};
}

inline Vec Unit(Vec v)
{
    double length = std::sqrt(v.x * v.x + v.y * v.y);
    return length < 1e-6 ? Vec{0.0, 0.0} : Vec{v.x / length, v.y / length};
}

inline bool InRange(double t)
{
    return t > -1e-6 && t < 1.000001;
}

// The patch O + E1·u + E3·v + K·u·v and its inversion.
struct Patch {
    Vec origin, e1, e3, k;
    double a2;      // 2A of the quadratic in u
    double cross13; // E1 × E3
    bool quadratic;

    // v for a root u, from the better conditioned of the two coordinates; false when its denominator vanishes.
    bool SolveV(double u, double px, double py, double& v) const
    {
        double dx = k.x * u + e3.x, dy = k.y * u + e3.y;
        if (std::fabs(dx) >= std::fabs(dy)) {
            if (std::fabs(dx) < 1e-6)
                return false;
            v = (px - e1.x * u) / dx;
        } else {
            if (std::fabs(dy) < 1e-6)
                return false;
            v = (py - e1.y * u) / dy;
        }
        return true;
    }

    // The inversion of a patch whose equation in u is linear, from the sample's offset (px, py) from the origin
    // and the four products it starts with, py k.x, px k.y, py e3.x and px e3.y, which a caller may keep
    // for a whole row or column of samples.
    bool InvertLinear(double px, double py, double pyKx, double pxKy, double pyE3x, double pxE3y, double& u,
                      double& v) const
    {
        const double b = pyKx - pxKy + cross13;
        const double c = pyE3x - pxE3y;
        if (std::fabs(b) < 1e-6)
            return false;
        u = -c / b;
        return SolveV(u, px, py, v) && InRange(u) && InRange(v);
    }

    // The patch parameters (u, v) of a destination sample; false when it misses the patch.
    bool Invert(double sx, double sy, double& u, double& v) const
    {
        double px = sx - origin.x, py = sy - origin.y;
        if (!quadratic)
            return InvertLinear(px, py, py * k.x, px * k.y, py * e3.x, px * e3.y, u, v);
        double b = py * k.x - px * k.y + cross13;
        double c = py * e3.x - px * e3.y;
        double disc = b * b - 2.0 * a2 * c;
        if (disc < 0.0)
            return false;
        double root = std::sqrt(disc);
        double u1 = (root - b) / a2, u2 = (-b - root) / a2;
        bool in1 = InRange(u1), in2 = InRange(u2);
        if (in1 && in2) {
            double v1 = 0.0, v2 = 0.0;
            bool ok1 = SolveV(u1, px, py, v1) && InRange(v1);
            bool ok2 = SolveV(u2, px, py, v2) && InRange(v2);
            if (ok1 && ok2) {
                // Both roots hit the patch (a folded quad): the one nearer the patch origin wins, the first on a tie.
                double l1 = std::sqrt(u1 * u1 + v1 * v1), l2 = std::sqrt(u2 * u2 + v2 * v2);
                l1 = l1 < 1e-6 ? 0.0 : l1;
                l2 = l2 < 1e-6 ? 0.0 : l2;
                if (l2 < l1)
                    u = u2, v = v2;
                else
                    u = u1, v = v1;
                return true;
            }
            if (ok1 || ok2) {
                u = ok1 ? u1 : u2;
                v = ok1 ? v1 : v2;
                return true;
            }
            return false;
        }
        if (!in1 && !in2)
            return false;
        u = in1 ? u1 : u2;
        return SolveV(u, px, py, v) && InRange(v);
    }
};

// Positive modulo: the offset of t from `start` wrapped into 0 ... size - 1.
inline int Wrap(int t, int start, int size)
{
    int m = (t - start) % size;
    return start + (m < 0 ? m + size : m);
}

// A tap position as an int; positions beyond any buffer are pinned far outside so the edge rules still see them
// outside, and NaN misses.
inline bool TapPosition(double v, int& out)
{
    if (!(v == v))
        return false;
    out = v < -1e9 ? -1000000000 : v > 1e9 ? 1000000000 : int(v);
    return true;
}

// What a quad drawing needs once per call: the destination box, the inverted patch, the source
// rectangles and the bilinear map from patch parameters to source fractions.
struct QuadSetup {
    int left = 0, top = 0, right = 0, bottom = 0;
    Box sampling{0, 0, 0, 0};
    Box mapping{0, 0, 0, 0};
    Patch patch;
    Vec s00, du, dv, duv;
    // The lengthened patch's corners, whose hull bounds every destination pixel the patch covers.
    Vec corners[4];

    // The source position of a destination sample; false when it misses the patch.
    bool SourceAt(double x, double y, double& px, double& py) const
    {
        double u, v;
        if (!patch.Invert(x, y, u, v))
            return false;
        SourceOf(u, v, px, py);
        return true;
    }
    // The source position of patch parameters (u, v).
    void SourceOf(double u, double v, double& px, double& py) const
    {
        px = (s00.x + du.x * u + dv.x * v + duv.x * u * v) * (mapping.right - mapping.left) + mapping.left;
        py = (s00.y + du.y * u + dv.y * v + duv.y * u * v) * (mapping.bottom - mapping.top) + mapping.top;
    }
};

// False when nothing can be drawn.
bool SetUpQuad(QuadSetup& q, int dstWidth, int dstHeight, int srcWidth, int srcHeight, const KRVector2Dbl dstQuad[4],
               const KRVector2Dbl srcQuad[4], int cornerOrder, const VMRect* samplingRect, const VMRect* mappingRect);

// The parameters of one quad drawing that every pixel shares.
struct QuadDraw {
    KRPixel64* dst;
    int dstWidth;
    const KRPixel64* src;
    int srcWidth;
    int quality;   // q: (2q + 1)² samples per pixel
    double weight; // of one sample, 1 / (2q + 1)²
    bool bilinear;
    int rule; // KRQuadEdgeRule
    bool fade;
};

// What the sums of a pixel's samples lose to rounding (a few units in the last place of numbers up to 65280,
// summed over at most 289 x 4 taps) must not cost a whole unit when they are cut to an integer: an average
// that is exactly a whole number would come out one lower. The slack lies far above that rounding and far
// below any fraction the weights make.
constexpr double kQuadSumSlack = 1.0 / 65536.0;

inline uint16_t QuadChannel(double v)
{
    v += kQuadSumSlack;
    return v <= 0.0 ? 0 : v >= 65535.0 ? 65535 : static_cast<uint16_t>(static_cast<int32_t>(v));
}

// Writes a pixel from the sums of its taps: alpha, the sum of a × t, and each colour channel, the sum of
// c × a × t (a the tap's alpha, t its weight), and the weight of the taps inside the sampling rectangle.
// The colour is the alpha-weighted average; with fading the alpha falls in proportion below 85 % inside.
// Nothing is written when nothing opaque was read, or when an edge rule read only outside pixels.
inline void StoreQuadPixel(KRPixel64& out, double alpha, double red, double green, double blue, double inside,
                           int rule, bool fade)
{
    if (!(alpha > 0.0) || (rule != 0 && !(inside > 0.0)))
        return;
    out.r = QuadChannel(red / alpha);
    out.g = QuadChannel(green / alpha);
    out.b = QuadChannel(blue / alpha);
    out.a = QuadChannel(fade && rule != 0 && inside < 0.85 ? alpha * inside / 0.85 : alpha);
}

// The two taps of a sample along one axis, resolved by the edge rule: what they read (a column, or a row's
// offset in pixels; -1 when the tap reads nothing), whether each lies inside the sampling rectangle, and their
// factors of the tap weight (columns: weight × (1 - f) and weight × f; rows: 1 - f and f). Nearest sampling
// uses the first tap only, with the whole weight.
struct AxisTaps {
    ptrdiff_t at[2];
    double inside[2];
    double factor[2];
    bool valid;
};

// Offsets from the patch origin of sample positions, with their products by components of the patch vectors:
// what the linear inversion starts with, kept for a row of samples.
struct SampleOffset {
    double at, byK, byE3;
};

// The same for every column of samples of a run of destination pixels, one array per value: sample column i
// of pixel x at i × width + x, so that neighbouring pixels' values lie side by side.
struct SampleColumns {
    std::vector<double> at, byK, byE3;
    int width;
};

// KRPixel64DrawQuad for patches whose inversion is linear (parallelograms and trapezoids with parallel
// sides along the first edge), with the processor's best kernels or the SSE2 ones; the same pixels as the
// per-pixel form to the bit.
void DrawLinearQuadSSE2(const QuadSetup& setup, const QuadDraw& draw);
void DrawLinearQuadAVX2(const QuadSetup& setup, const QuadDraw& draw);

} // namespace KRQuad
