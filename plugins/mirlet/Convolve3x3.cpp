// Convolve3x3: the alpha-weighted 3 x 3 convolution, by rows of per-sample terms, with the plain and
// SSE2 row kernels (the AVX2 ones are in Convolve3x3AVX2.cpp).

#include "Convolve3x3.h"
#include "MirletFilters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/imaging/KRPixel64.h"

namespace {

// Output columns per strip: the terms of three rows of a strip stay in the second-level cache, and
// the buffer is small enough for the heap to hand back pages it has touched already.
constexpr int32_t kStripWidth = 256;

// Two pixels at a time, one per 64-bit lane.
struct ConvolveLanes {
    using Vector = __m128d;
    static constexpr int kCount = 2;

    static __m128d Set(double x) { return _mm_set1_pd(x); }
    static __m128d Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
    static __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
    static __m128d Mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
    static __m128d Div(__m128d a, __m128d b) { return _mm_div_pd(a, b); }
    static __m128d Max(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
    static __m128d Min(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
    static __m128d NotAtMost(__m128d a, __m128d b) { return _mm_cmpnle_pd(a, b); }
    static bool None(__m128d mask) { return _mm_movemask_pd(mask) == 0; }

    // The exact double of each 64-bit lane's low 52 bits: the bits put under the exponent of 2^52,
    // less 2^52.
    static __m128d ToDouble(__m128i lanes)
    {
        const __m128i exponent = _mm_set1_epi64x(0x4330000000000000ll);
        return _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(lanes, exponent)), _mm_set1_pd(4503599627370496.0));
    }

    static void LoadPixels(const KRPixel64* p, __m128d& red, __m128d& green, __m128d& blue, __m128d& alpha)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i channel = _mm_set1_epi64x(0xFFFF);
        red = ToDouble(_mm_and_si128(v, channel));
        green = ToDouble(_mm_and_si128(_mm_srli_epi64(v, 16), channel));
        blue = ToDouble(_mm_and_si128(_mm_srli_epi64(v, 32), channel));
        alpha = ToDouble(_mm_srli_epi64(v, 48));
    }

    // Truncates the values, which lie in 0 .. 65280, and writes the pixels of the lanes written.
    static void StorePixels(KRPixel64* p, __m128d red, __m128d green, __m128d blue, __m128d alpha, __m128d written)
    {
        // red | green << 16 and blue | alpha << 16 are the two halves of each pixel.
        const __m128i low = _mm_or_si128(_mm_cvttpd_epi32(red), _mm_slli_epi32(_mm_cvttpd_epi32(green), 16));
        const __m128i high = _mm_or_si128(_mm_cvttpd_epi32(blue), _mm_slli_epi32(_mm_cvttpd_epi32(alpha), 16));
        const __m128i pixels = _mm_unpacklo_epi32(low, high);
        auto* out = reinterpret_cast<__m128i*>(p);
        if (_mm_movemask_pd(written) == 3) {
            _mm_storeu_si128(out, pixels);
            return;
        }
        const __m128i keep = _mm_castpd_si128(written);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, _mm_loadu_si128(out))));
    }
};

} // namespace

#include "Convolve3x3Rows.inl"

void Convolve3x3TermsPlain(const KRPixel64* source, int from, int count, const double* weights, int weightCount,
                           double* terms, size_t stride)
{
    for (int i = from; i < count; i++) {
        const KRPixel64& p = source[i];
        const double share = p.a / 65280.0;
        for (int d = 0; d < weightCount; d++) {
            const double w = share * weights[d];
            double* t = terms + size_t(d) * 4 * stride + i;
            t[0] = w;
            t[stride] = p.r * w / 65280.0;
            t[2 * stride] = p.g * w / 65280.0;
            t[3 * stride] = p.b * w / 65280.0;
        }
    }
}

void Convolve3x3EmitPlain(const double* const* taps, int from, int count, KRPixel64* destination)
{
    for (int i = from; i < count; i++) {
        double sums[4] = {0, 0, 0, 0};
        for (int t = 0; t < 9; t++)
            for (int q = 0; q < 4; q++)
                sums[q] += taps[t * 4 + q][i];
        if (sums[0] <= 0)
            continue;
        const double scale = 65280.0 / sums[0];
        const double v[4] = {scale * sums[1], scale * sums[2], scale * sums[3], sums[0] * 65280.0};
        uint16_t c[4];
        for (int q = 0; q < 4; q++)
            c[q] = uint16_t(std::clamp(v[q], 0.0, 65280.0));
        destination[i] = KRPixel64{c[0], c[1], c[2], c[3]};
    }
}

const Convolve3x3Rows kConvolve3x3RowsSSE2 = {TermsLanes, EmitLanes};

bool Convolve3x3HasAVX2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

// The sum of a pixel's samples is formed as the definition forms it: a transparent sample or one
// outside the clip adds a zero term where the definition leaves it out, which changes no sum (a sum
// that starts at +0 never becomes -0), and a pixel more than one column or row outside the clip has
// no sample at all, so it is not visited. A weight that occurs several times in the kernel (the
// sharpening kernel has two) has its terms worked out once per sample.
bool Convolve3x3Using(const Convolve3x3Rows& rows, KRPixel64* destination, int32_t destinationWidth,
                      int32_t destinationHeight, int32_t x, int32_t y, const KRPixel64* source, int32_t sourceWidth,
                      int32_t sourceHeight, const double kernel[3][3], int32_t width, int32_t height, const RECT* clip)
{
    if (!destination || !source)
        return true;
    // Samples never leave the source, whatever clip rectangle is given.
    RECT c = clip ? *clip : RECT{0, 0, sourceWidth, sourceHeight};
    c.left = std::max<LONG>(c.left, 0);
    c.top = std::max<LONG>(c.top, 0);
    c.right = std::min<LONG>(c.right, sourceWidth);
    c.bottom = std::min<LONG>(c.bottom, sourceHeight);
    if (c.left >= c.right || c.top >= c.bottom)
        return true;
    const int32_t left = int32_t(std::max<int64_t>({x, 0, int64_t(c.left) - 1}));
    const int32_t top = int32_t(std::max<int64_t>({y, 0, int64_t(c.top) - 1}));
    const int32_t right =
        int32_t(std::min<int64_t>({int64_t(x) + width, destinationWidth, int64_t(c.right) + 1}));
    const int32_t bottom =
        int32_t(std::min<int64_t>({int64_t(y) + height, destinationHeight, int64_t(c.bottom) + 1}));
    if (left >= right || top >= bottom)
        return true;

    double weights[9];
    int weightOf[9];
    int weightCount = 0;
    for (int t = 0; t < 9; t++) {
        const double& k = kernel[t / 3][t % 3];
        int d = 0;
        while (d < weightCount && std::memcmp(&weights[d], &k, sizeof k) != 0)
            d++;
        if (d == weightCount)
            weights[weightCount++] = k;
        weightOf[t] = d;
    }
    // Three rows of terms (columns strip left - 1 .. strip right + 1), then one row of zeros that
    // stands for the rows outside the clip.
    const int32_t stripWidth = std::min(kStripWidth, right - left);
    const size_t stride = (size_t(stripWidth) + 2 + 3) & ~size_t(3);
    const size_t rowSize = size_t(weightCount) * 4 * stride;
    std::unique_ptr<double[]> buffer(new (std::nothrow) double[3 * rowSize + stride]());
    if (!buffer)
        return false;
    const double* zeros = buffer.get() + 3 * rowSize;

    for (int32_t stripLeft = left; stripLeft < right; stripLeft += stripWidth) {
        const int32_t count = std::min(stripWidth, right - stripLeft);
        // Term column j is source column stripLeft - 1 + j; those outside the clip stay zero.
        const int32_t first = std::max(stripLeft - 1, int32_t(c.left)) - (stripLeft - 1);
        const int32_t last = std::min(stripLeft + count + 1, int32_t(c.right)) - (stripLeft - 1);
        int32_t slotRow[3] = {-1, -1, -1};
        auto termRow = [&](int32_t sy) -> const double* {
            if (sy < c.top || sy >= c.bottom)
                return nullptr;
            double* row = buffer.get() + size_t(sy % 3) * rowSize;
            if (slotRow[sy % 3] == sy)
                return row;
            slotRow[sy % 3] = sy;
            for (size_t a = 0; a < size_t(weightCount) * 4; a++) {
                std::fill(row + a * stride, row + a * stride + first, 0.0);
                std::fill(row + a * stride + last, row + a * stride + count + 2, 0.0);
            }
            rows.terms(source + size_t(sy) * sourceWidth + (stripLeft - 1 + first), last - first, weights,
                       weightCount, row + first, stride);
            return row;
        };
        for (int32_t py = top; py < bottom; py++) {
            const double* taps[36];
            for (int dy = 0; dy < 3; dy++) {
                const double* row = termRow(py + dy - 1);
                for (int dx = 0; dx < 3; dx++) {
                    const int t = dy * 3 + dx;
                    for (int q = 0; q < 4; q++)
                        taps[t * 4 + q] = (row ? row + (size_t(weightOf[t]) * 4 + q) * stride : zeros) + dx;
                }
            }
            rows.emit(taps, count, destination + size_t(py) * destinationWidth + stripLeft);
        }
    }
    return true;
}

bool Convolve3x3(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t x, int32_t y,
                 const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight, const double kernel[3][3],
                 int32_t width, int32_t height, const RECT* clip)
{
    return Convolve3x3Using(Convolve3x3HasAVX2() ? kConvolve3x3RowsAVX2 : kConvolve3x3RowsSSE2, destination,
                            destinationWidth, destinationHeight, x, y, source, sourceWidth, sourceHeight, kernel,
                            width, height, clip);
}
