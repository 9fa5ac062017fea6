// The AVX2 build of the brush tip's row kernels, chosen at run time when the processor has AVX2 and
// FMA. The headers come before the target switch so that no shared inline function is compiled for
// AVX2 here. FMA is used only where written out: this file is compiled with contraction off, since a
// product and sum fused behind the formula's back would change the quotients.
#include <cstdint>

#include <immintrin.h>

#include "app/document/BrushTipRows.h"

#pragma GCC target("avx2,fma")

namespace {

// Four 16-bit values held in the low bits of 64-bit lanes, as doubles: the value is placed in the
// mantissa of 2^52 and 2^52 taken away again, exact for anything below 2^52.
inline __m256d LanesToDouble(__m256i lanes)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000LL);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(lanes, magic)), _mm256_castsi256_pd(magic));
}

// x / 65280 rounded to nearest for whole x in 0..65535, as the division gives it: the product t with
// the rounded reciprocal is at most one unit in the last place off, the remainder x - 65280 t is
// exact in a fused multiply-add, and one more fused step adding remainder times reciprocal lands on
// the correctly rounded quotient (the classic correction of a reciprocal division; the tests check
// every x). It stands in for table lookups, whose gathers cost more than this arithmetic.
inline __m256d AlphaScale(__m256d x)
{
    const __m256d reciprocal = _mm256_set1_pd(1.0 / 65280.0), full = _mm256_set1_pd(65280.0);
    const __m256d t = _mm256_mul_pd(x, reciprocal);
    return _mm256_fmadd_pd(_mm256_fnmadd_pd(t, full, x), reciprocal, t);
}

// The lanes of the first `left` (1..3) of four pixels, for the last pixels of a row: masked loads
// and stores neither read nor write past its end.
inline __m128i FirstLanes(int32_t left)
{
    return _mm_cmpgt_epi32(_mm_set1_epi32(left), _mm_set_epi32(3, 2, 1, 0));
}

// Channel c (0 red .. 3 alpha) of four pixels as doubles: one byte shuffle moves each pixel's 16-bit
// value to the bottom of its 64-bit lane, zeroing the rest, for LanesToDouble.
inline __m256d Channel(__m256i pixels, int c)
{
    const char z = char(0x80);
    const char lo = char(2 * c), hi = char(2 * c + 1);
    return LanesToDouble(_mm256_shuffle_epi8(
        pixels, _mm256_setr_epi8(lo, hi, z, z, z, z, z, z, char(lo + 8), char(hi + 8), z, z, z, z, z, z, lo, hi, z, z,
                                 z, z, z, z, char(lo + 8), char(hi + 8), z, z, z, z, z, z)));
}

// Half the gap between the whole number v (0..65535) and the double just below it, as a double: 2^(e-53)
// for 2^e < v < 2^(e+1), half that at v = 2^e; 0 for v = 0.
inline double HalfGapBelow(uint32_t v)
{
    if (v == 0)
        return 0.0;
    const int64_t e = 31 - __builtin_clz(v);
    const int64_t exponent = e - 53 - ((v & (v - 1)) == 0 ? 1 : 0);
    const uint64_t bits = uint64_t(exponent + 1023) << 52;
    double half;
    __builtin_memcpy(&half, &bits, sizeof half);
    return half;
}

// The source-over of four pixels, alpha a given as a fraction: each channel is
// trunc((S a + D (1 - a) b) / o) with b the pixel's alpha as a fraction and o = a + b - a b, the
// products and sums in this order, and the alpha trunc(o x 65280).
//
// A stroke buffer holds one ink: a pixel is either untouched (b = 0) or has each channel at the ink's
// value S or one below it (the quotient truncated). There the channels need no division:
// - where D = S, or b = 0, or a = 1, the numerator N is the one with D = S, whose exact quotient is S;
//   the computed quotient falls below S, and the channel to S - 1, exactly when N / o lies below the
//   midpoint between S and the double under it, that is when o S - N > o h with h that half gap. o S - N
//   is a multiple of half a unit in o's last place and at most a few units in N's, about 20 bits in
//   all, so one fused multiply-add gives it exactly; o h is exact (h is a power of two);
// - where D = S - 1 with b > 0 and a < 1, the quotient is S - (1 - a) b / o, below S by at least about
//   2.3e-10 (both factors at least 1 / 65280) and above S - 1 by at least a, while the rounding of the
//   terms stays under 1e-10: the channel is S - 1.
// Four pixels of which any drawn one is neither untouched nor at S or S - 1 in every channel go the
// long way, through the divisions.
class OverFour {
public:
    OverFour(uint32_t red, uint32_t green, uint32_t blue)
        : sourceR(_mm256_set1_pd(double(red))), sourceG(_mm256_set1_pd(double(green))),
          sourceB(_mm256_set1_pd(double(blue))), halfR(_mm256_set1_pd(HalfGapBelow(red))),
          halfG(_mm256_set1_pd(HalfGapBelow(green))), halfB(_mm256_set1_pd(HalfGapBelow(blue))),
          ink(_mm256_set1_epi64x(int64_t(red) | int64_t(green) << 16 | int64_t(blue) << 32)),
          // A channel of ink 0 has no value below it: S itself stands in, which only S matches anyway.
          inkBelow(_mm256_set1_epi64x(int64_t(red ? red - 1 : 0) | int64_t(green ? green - 1 : 0) << 16 |
                                      int64_t(blue ? blue - 1 : 0) << 32))
    {
    }

    // Four pixels of a row. Where they and their alphas are those of the last four worked out, the last
    // result is stored again: the inside of a dab and the stroke under it are mostly runs of equal
    // pixels at one alpha, and the result is a function of the two alone.
    void Blend(KRPixel64* row, __m256d a, __m256d drawn)
    {
        auto* at = reinterpret_cast<__m256i*>(row);
        const __m256i pixels = _mm256_loadu_si256(at);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi64(pixels, lastPixels),
                                              _mm256_castpd_si256(_mm256_cmp_pd(a, lastAlpha, _CMP_EQ_OQ)));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(same)) != 0xF) {
            const __m256i lanes = _mm256_castpd_si256(drawn);
            lastPixels = pixels;
            lastAlpha = a;
            lastResult = _mm256_blendv_epi8(pixels, Mix(pixels, a, lanes), lanes);
        }
        _mm256_storeu_si256(at, lastResult);
    }

    // The first `lanes` of four pixels, at the end of a row: masked loads and stores neither read nor
    // write past it.
    void BlendPart(KRPixel64* row, __m256d a, __m256d drawn, __m256i lanes) const
    {
        auto* at = reinterpret_cast<long long*>(row);
        const __m256i pixels = _mm256_maskload_epi64(at, lanes);
        const __m256i stored = _mm256_and_si256(lanes, _mm256_castpd_si256(drawn));
        _mm256_maskstore_epi64(at, stored, Mix(pixels, a, stored));
    }

private:
    // The blended pixels; lanes outside `drawn` (all ones where drawn) may hold anything.
    __m256i Mix(__m256i pixels, __m256d a, __m256i drawn) const
    {
        const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
        const __m256d b = AlphaScale(Channel(pixels, 3));
        const __m256d o = _mm256_sub_pd(_mm256_add_pd(a, b), _mm256_mul_pd(a, b));
        const __m256d keep = _mm256_sub_pd(one, a);
        // Drawn lanes whose pixel colour enters the result: b > 0 and a < 1. Each of their channels must
        // be at S or S - 1.
        const __m256i mixed = _mm256_and_si256(
            drawn, _mm256_castpd_si256(
                       _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GT_OQ), _mm256_cmp_pd(keep, zero, _CMP_GT_OQ))));
        const __m256i atInk = _mm256_cmpeq_epi16(pixels, ink);
        const __m256i near = _mm256_or_si256(atInk, _mm256_cmpeq_epi16(pixels, inkBelow));
        const __m256i alphaWords = _mm256_set1_epi64x(int64_t(0xFFFF) << 48);
        if (!_mm256_testc_si256(_mm256_or_si256(near, alphaWords), mixed))
            return Divided(pixels, a, b, o, keep);
        const __m256i below = _mm256_blend_epi16(
            _mm256_blend_epi16(_mm256_castpd_si256(Below(a, b, o, keep, sourceR, halfR)),
                               _mm256_castpd_si256(Below(a, b, o, keep, sourceG, halfG)), 0x22),
            _mm256_castpd_si256(Below(a, b, o, keep, sourceB, halfB)), 0x44);
        // All ones (minus one) in the channels that land one below the ink.
        const __m256i down = _mm256_or_si256(below, _mm256_andnot_si256(atInk, mixed));
        // trunc(o x 65280) as the low bits of 2^52 plus it, moved up to the alpha word.
        const __m256d alpha =
            _mm256_add_pd(_mm256_floor_pd(_mm256_mul_pd(o, _mm256_set1_pd(65280.0))), _mm256_set1_pd(0x1p52));
        return _mm256_blend_epi16(_mm256_add_epi16(ink, down), _mm256_slli_epi64(_mm256_castpd_si256(alpha), 48),
                                  0x88);
    }

    // All ones where the quotient for a channel of the ink's own value S falls below S.
    static __m256d Below(__m256d a, __m256d b, __m256d o, __m256d keep, __m256d s, __m256d half)
    {
        const __m256d n = _mm256_add_pd(_mm256_mul_pd(s, a), _mm256_mul_pd(_mm256_mul_pd(s, keep), b));
        return _mm256_cmp_pd(_mm256_fmsub_pd(o, s, n), _mm256_mul_pd(o, half), _CMP_GT_OQ);
    }

    // Any colour, through the divisions.
    __attribute__((noinline)) __m256i Divided(__m256i pixels, __m256d a, __m256d b, __m256d o, __m256d keep) const
    {
        const __m128i r = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceR, a), _mm256_mul_pd(_mm256_mul_pd(Channel(pixels, 0), keep), b)), o));
        const __m128i g = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceG, a), _mm256_mul_pd(_mm256_mul_pd(Channel(pixels, 1), keep), b)), o));
        const __m128i bl = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceB, a), _mm256_mul_pd(_mm256_mul_pd(Channel(pixels, 2), keep), b)), o));
        const __m128i al = _mm256_cvttpd_epi32(_mm256_mul_pd(o, _mm256_set1_pd(65280.0)));
        // Every drawn result lies in 0..65535 (a mean of two channel values), so packing with saturation
        // keeps it whole; a lane left undrawn may hold anything and is not stored. Packed per
        // 128-bit half as r g | b a, the words are paired up (r g, b a) within each half and the pairs
        // brought together per pixel.
        const __m256i words = _mm256_packus_epi32(_mm256_set_m128i(bl, r), _mm256_set_m128i(al, g));
        const __m256i pairs = _mm256_shuffle_epi8(
            words, _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4,
                                    5, 12, 13, 6, 7, 14, 15));
        return _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    __m256d sourceR, sourceG, sourceB;
    __m256d halfR, halfG, halfB;
    __m256i ink, inkBelow;
    // No alpha is negative: nothing matches before the first four are worked out.
    __m256i lastPixels = _mm256_setzero_si256(), lastResult = _mm256_setzero_si256();
    __m256d lastAlpha = _mm256_set1_pd(-1.0);
};

} // namespace

void BrushTipAlphaScaleAVX2(const int32_t* values, int32_t count, double* out)
{
    int32_t j = 0;
    for (; j + 4 <= count; j += 4)
        _mm256_storeu_pd(out + j,
                         AlphaScale(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j)))));
    for (; j < count; j++)
        out[j] = BrushTipAlphaScale()[values[j]];
}

// Four pixels at a time: a skipped pixel (alpha 0 or less) is worked out with alpha 0 and then left
// as it was.
void BrushTipOverRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue)
{
    OverFour over(red, green, blue);
    const __m128i zero = _mm_setzero_si128();
    for (int32_t j = 0; j < count; j += 4) {
        const bool partial = count - j < 4;
        const __m128i lanes = partial ? FirstLanes(count - j) : _mm_set1_epi32(-1);
        const __m128i given = partial ? _mm_maskload_epi32(alpha + j, lanes)
                                      : _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + j));
        const __m128i drawn = _mm_cmpgt_epi32(given, zero);
        if (_mm_movemask_epi8(drawn) == 0)
            continue;
        const __m256d a = AlphaScale(_mm256_cvtepi32_pd(_mm_max_epi32(given, zero)));
        const __m256d wide = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(drawn));
        if (partial)
            over.BlendPart(row + j, a, wide, _mm256_cvtepi32_epi64(lanes));
        else
            over.Blend(row + j, a, wide);
    }
}

// The alpha of BrushTipSmoothAlpha in doubles, four pixels at a time, exact:
// - level = floor(cover x 0.01): the double nearest 0.01 lies above it, so a multiple of 100 never
//   drops below its quotient, and any other sum stays at least 0.01 below the next whole number
//   (sums stay under 2^23; every sum is checked in the tests);
// - q = floor((opacity x level + 12700.5) / 65280) taken as a product with the rounded reciprocal:
//   the half keeps the exact quotient at least 0.5 / 65280 (about 2^-17) from a whole number, while
//   the product, under 2^16, is off by less than 2^-35.
// A lane with q = 0 draws nothing, as alpha 0 would not.
namespace {

class SmoothAlphaFour {
public:
    explicit SmoothAlphaFour(uint32_t opacity) : scaled(_mm256_set1_pd(double(opacity))) {}

    // The alphas of four sums as whole doubles.
    __m256d operator()(__m128i sums) const
    {
        const __m256d hundredth = _mm256_set1_pd(0.01), reciprocal = _mm256_set1_pd(1.0 / 65280.0);
        const __m256d rounding = _mm256_set1_pd(kBrushTipAlphaRounding + 0.5);
        const __m256d level = _mm256_floor_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(sums), hundredth));
        return _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(level, scaled), rounding), reciprocal));
    }

private:
    __m256d scaled;
};

// With over off, four pixels at a time: alphas (as 64-bit lanes, 0 or less for a skipped pixel) above
// a pixel's own alpha put the colour there at that alpha. Partial: only the lanes in `lanes` are read
// and written.
class MaxFour {
public:
    MaxFour(uint32_t red, uint32_t green, uint32_t blue)
        : ink(_mm256_set1_epi64x(int64_t(red) | int64_t(green) << 16 | int64_t(blue) << 32))
    {
    }

    template <bool Partial>
    void Lay(KRPixel64* row, __m256i alpha, __m256i lanes = __m256i()) const
    {
        auto* at = reinterpret_cast<long long*>(row);
        const __m256i pixels = Partial ? _mm256_maskload_epi64(at, lanes)
                                       : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i above = _mm256_cmpgt_epi64(alpha, _mm256_srli_epi64(pixels, 48));
        const __m256i laid = _mm256_or_si256(ink, _mm256_slli_epi64(alpha, 48));
        if (Partial)
            _mm256_maskstore_epi64(at, _mm256_and_si256(lanes, above), laid);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(pixels, laid, above));
    }

private:
    __m256i ink;
};

} // namespace

void BrushTipMaxRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                        uint32_t blue)
{
    const MaxFour lay(red, green, blue);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4)
        lay.Lay<false>(row + j, _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + j))));
    if (j < count) {
        const __m128i lanes = FirstLanes(count - j);
        lay.Lay<true>(row + j, _mm256_cvtepi32_epi64(_mm_maskload_epi32(alpha + j, lanes)),
                      _mm256_cvtepi32_epi64(lanes));
    }
}

// The alphas come out whole in doubles below 2^16: added to 2^52 they stand in the low bits. Four sums
// equal to the last four keep their alphas: inside a dab they mostly are.
void BrushTipSmoothMaxRowAVX2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                              uint32_t green, uint32_t blue)
{
    const MaxFour lay(red, green, blue);
    const SmoothAlphaFour alphaOf(opacity);
    const __m256d lift = _mm256_set1_pd(0x1p52);
    const __m256i low = _mm256_set1_epi64x(0xFFFF);
    auto whole = [&](__m256d q) { return _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(q, lift)), low); };
    // No sum is negative.
    __m128i lastSums = _mm_set1_epi32(-1);
    __m256i alphas = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i sums = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + j));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sums, lastSums)) != 0xFFFF) {
            lastSums = sums;
            alphas = whole(alphaOf(sums));
        }
        lay.Lay<false>(row + j, alphas);
    }
    if (j < count) {
        const __m128i lanes = FirstLanes(count - j);
        lay.Lay<true>(row + j, whole(alphaOf(_mm_maskload_epi32(cover + j, lanes))), _mm256_cvtepi32_epi64(lanes));
    }
}

// The row goes in short stretches, the alphas of a stretch first and its pixels after: chained into
// one pass, the long latency from coverage sum through alpha and quotients to the stored pixel kept
// too few vectors in flight (measured about a sixth slower).
void BrushTipSmoothOverRowAVX2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                               uint32_t green, uint32_t blue)
{
    constexpr int32_t kStretch = 32;
    OverFour over(red, green, blue);
    const SmoothAlphaFour alphaOf(opacity);
    alignas(32) double alphas[kStretch];
    alignas(32) double drawnLanes[kStretch]; // all ones in the lanes drawn
    int32_t drawnAny[kStretch / 4];
    // Four sums equal to the last four keep their alphas: inside a dab they mostly are. No sum is
    // negative.
    __m128i lastSums = _mm_set1_epi32(-1);
    __m256d a = _mm256_setzero_pd(), drawn = _mm256_setzero_pd();
    int32_t anyLane = 0;
    for (int32_t at = 0; at < count; at += kStretch) {
        const int32_t end = count - at < kStretch ? count - at : kStretch;
        const int32_t* sums = cover + at;
        bool anyDrawn = false;
        for (int32_t j = 0; j < end; j += 4) {
            const bool partial = end - j < 4;
            const __m128i lanes = partial ? FirstLanes(end - j) : _mm_set1_epi32(-1);
            const __m128i given = partial ? _mm_maskload_epi32(sums + j, lanes)
                                          : _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(given, lastSums)) != 0xFFFF) {
                lastSums = given;
                const __m256d q = alphaOf(given);
                drawn = _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_GT_OQ);
                anyLane = _mm256_movemask_pd(drawn);
                a = AlphaScale(q);
            }
            drawnAny[j / 4] = anyLane;
            anyDrawn |= anyLane != 0;
            _mm256_store_pd(drawnLanes + j, drawn);
            _mm256_store_pd(alphas + j, a);
        }
        if (!anyDrawn)
            continue;
        KRPixel64* pixels = row + at;
        for (int32_t j = 0; j < end; j += 4) {
            if (!drawnAny[j / 4])
                continue;
            const __m256d drawnHere = _mm256_load_pd(drawnLanes + j), alpha = _mm256_load_pd(alphas + j);
            if (end - j < 4)
                over.BlendPart(pixels + j, alpha, drawnHere, _mm256_cvtepi32_epi64(FirstLanes(end - j)));
            else
                over.Blend(pixels + j, alpha, drawnHere);
        }
    }
}

// Eight pixel columns at a time, each weighted row a whole vector. (The column sums before them
// gather no mask values either: gathers were measured slower than scalar sums on the processors
// here, hence the windows and lane permutations of the blocks.)
void BrushTipRowSumAVX2(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                        int32_t* out)
{
    int32_t j = 0;
    for (; j + 8 <= columns; j += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int32_t e = 0; e < count; e++)
            sum = _mm256_add_epi32(
                sum, _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[e] + j)),
                                        _mm256_set1_epi32(weights[e])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), sum);
    }
    for (; j < columns; j++) {
        int32_t sum = 0;
        for (int32_t e = 0; e < count; e++)
            sum += rows[e][j] * weights[e];
        out[j] = sum;
    }
}

namespace {

// The block sums with the run count fixed, so that a block's windows, offsets and weights stay in
// registers while it walks down the mask rows.
template <int Runs>
void BlockSum(const uint16_t* m, int32_t n, int32_t rows, const int32_t* blocks, int32_t blockCount, int32_t* out,
              int32_t outStride)
{
    constexpr int32_t kStride = BrushTipSumBlockValues(Runs);
    for (int32_t b = 0; b < blockCount; b++) {
        const int32_t* block = blocks + int64_t(b) * kStride;
        const uint16_t* window[Runs];
        __m256i lanes[Runs], weights[Runs];
        for (int32_t e = 0; e < Runs; e++) {
            const int32_t* run = block + 1 + 17 * e;
            window[e] = m + run[0];
            lanes[e] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + 1));
            weights[e] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + 9));
        }
        int32_t* to = out + block[0];
        for (int32_t r = 0; r < rows; r++) {
            const int64_t at = int64_t(r) * n;
            __m256i sum = _mm256_setzero_si256();
            for (int32_t e = 0; e < Runs; e++) {
                const __m256i values =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window[e] + at)));
                sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(_mm256_permutevar8x32_epi32(values, lanes[e]),
                                                               weights[e]));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + int64_t(r) * outStride), sum);
        }
    }
}

using BlockSumFn = void (*)(const uint16_t*, int32_t, int32_t, const int32_t*, int32_t, int32_t*, int32_t);

} // namespace

void BrushTipBlockSumAVX2(const uint16_t* m, int32_t n, int32_t rows, const int32_t* blocks, int32_t blockCount,
                          int32_t runs, int32_t* out, int32_t outStride)
{
    static const BlockSumFn byRuns[] = {BlockSum<1>, BlockSum<2>, BlockSum<3>, BlockSum<4>, BlockSum<5>,
                                        BlockSum<6>, BlockSum<7>, BlockSum<8>, BlockSum<9>, BlockSum<10>};
    byRuns[runs - 1](m, n, rows, blocks, blockCount, out, outStride);
}
