#include "app/document/BrushTipRows.h"

#include <climits>
#include <cstring>

#include <emmintrin.h>

#include "foundation/imaging/KRPixel64BlendSpan.h"

namespace {

// Every 16-bit value: a stroke-buffer pixel's alpha is read as it is, even past full.
struct AlphaScale {
    double values[65536];
    AlphaScale()
    {
        for (int x = 0; x <= 65535; x++)
            values[x] = x / 65280.0;
    }
};

// Red and green share one packed division, blue takes the other half of a second; the products and
// sums are formed in the order of the scalar formula, so the quotients are the same to the bit.
inline void OverPixel(KRPixel64& d, int32_t alpha, const double* scale, __m128d sourceRG, __m128d sourceB)
{
    const double a = scale[alpha];
    const double b = scale[d.a];
    const double o = a + b - a * b;
    const double keep = 1.0 - a;
    const __m128d va = _mm_set1_pd(a), vk = _mm_set1_pd(keep), vb = _mm_set1_pd(b), vo = _mm_set1_pd(o);
    const __m128d rg =
        _mm_div_pd(_mm_add_pd(_mm_mul_pd(sourceRG, va), _mm_mul_pd(_mm_mul_pd(_mm_set_pd(d.g, d.r), vk), vb)), vo);
    const __m128d bb =
        _mm_div_sd(_mm_add_sd(_mm_mul_sd(sourceB, va), _mm_mul_sd(_mm_mul_sd(_mm_set_sd(d.b), vk), vb)), vo);
    const __m128i rgi = _mm_cvttpd_epi32(rg);
    d.r = uint16_t(_mm_cvtsi128_si32(rgi));
    d.g = uint16_t(_mm_cvtsi128_si32(_mm_srli_si128(rgi, 4)));
    d.b = uint16_t(_mm_cvttsd_si32(bb));
    d.a = uint16_t(int32_t(o * 65280.0));
}

} // namespace

const double* BrushTipAlphaScale()
{
    static const AlphaScale table;
    return table.values;
}

namespace {

// The row kernels' plain forms: alphaAt(j) gives pixel j's alpha (0 or less: skipped).
//
// A pixel equal to the last one worked out, at the same alpha, takes the last result again without
// dividing: the inside of a dab and the stroke under it are mostly runs of equal pixels at one alpha,
// and the result is a function of the two alone.
template <class AlphaAt>
void OverRowOf(KRPixel64* row, int32_t count, uint32_t red, uint32_t green, uint32_t blue, AlphaAt alphaAt)
{
    const double* scale = BrushTipAlphaScale();
    const __m128d sourceRG = _mm_set_pd(double(green), double(red));
    const __m128d sourceB = _mm_set_sd(double(blue));
    uint64_t lastPixel = 0, lastResult = 0;
    int32_t lastAlpha = 0; // no pixel is drawn at alpha 0: nothing matches before the first
    for (int32_t j = 0; j < count; j++) {
        const int32_t alpha = alphaAt(j);
        if (alpha <= 0)
            continue;
        uint64_t pixel;
        std::memcpy(&pixel, &row[j], sizeof pixel);
        if (pixel != lastPixel || alpha != lastAlpha) {
            lastPixel = pixel;
            lastAlpha = alpha;
            OverPixel(row[j], alpha, scale, sourceRG, sourceB);
            std::memcpy(&lastResult, &row[j], sizeof lastResult);
        } else {
            std::memcpy(&row[j], &lastResult, sizeof lastResult);
        }
    }
}

template <class AlphaAt>
void MaxRowOf(KRPixel64* row, int32_t count, uint32_t red, uint32_t green, uint32_t blue, AlphaAt alphaAt)
{
    for (int32_t j = 0; j < count; j++) {
        const int32_t alpha = alphaAt(j);
        if (alpha > int32_t(row[j].a))
            row[j] = KRPixel64{uint16_t(red), uint16_t(green), uint16_t(blue), uint16_t(alpha)};
    }
}

// The AVX2 kernel while the process's kernel set is AVX2 or wider, else the other. The set says whether
// the processor has AVX2 with FMA (the AVX2 kernels' exact quotients rest on fused remainders); asked on
// each call, so that a benchmark or test that narrows it to the baseline runs the baseline here too.
template <typename Fn>
Fn Chosen(Fn avx2, Fn other)
{
    return KRGetBlendSpanSet() != KRBlendSpanSet::SSE2 ? avx2 : other;
}

} // namespace

void BrushTipOverRowSSE2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue)
{
    OverRowOf(row, count, red, green, blue, [=](int32_t j) { return alpha[j]; });
}

namespace {

// Rows of coverage sums go through in stretches of this many pixels: their alphas first, then the pixels.
constexpr int32_t kSmoothStretch = 64;

// The alphas of BrushTipSmoothAlpha two at a time in doubles, exact by the argument of the AVX2 kernels'
// SmoothAlphaFour (truncation stands in for the floor: nothing is negative); 0 where the sum is below
// 100, which draws nothing either way.
void SmoothAlphasSSE2(const int32_t* cover, int32_t count, uint32_t opacity, int32_t* alpha)
{
    const __m128d hundredth = _mm_set1_pd(0.01), reciprocal = _mm_set1_pd(1.0 / 65280.0);
    const __m128d rounding = _mm_set1_pd(kBrushTipAlphaRounding + 0.5), scaled = _mm_set1_pd(double(opacity));
    int32_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const __m128d sums = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + j)));
        const __m128d level = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(sums, hundredth)));
        const __m128i q = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(level, scaled), rounding), reciprocal));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(alpha + j), q);
    }
    for (; j < count; j++)
        alpha[j] = BrushTipSmoothAlpha(cover[j], opacity);
}

// A row of coverage sums in stretches: lay(at, count, alpha) lays the alphas of the stretch's pixels.
template <class Lay>
void SmoothStretches(const int32_t* cover, int32_t count, uint32_t opacity, Lay lay)
{
    int32_t alpha[kSmoothStretch];
    for (int32_t at = 0; at < count; at += kSmoothStretch) {
        const int32_t end = count - at < kSmoothStretch ? count - at : kSmoothStretch;
        SmoothAlphasSSE2(cover + at, end, opacity, alpha);
        lay(at, end, alpha);
    }
}

} // namespace

void BrushTipSmoothOverRowSSE2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                               uint32_t green, uint32_t blue)
{
    SmoothStretches(cover, count, opacity, [&](int32_t at, int32_t end, const int32_t* alpha) {
        OverRowOf(row + at, end, red, green, blue, [&](int32_t j) { return alpha[j]; });
    });
}

void BrushTipMaxRowScalar(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                          uint32_t blue)
{
    MaxRowOf(row, count, red, green, blue, [=](int32_t j) { return alpha[j]; });
}

void BrushTipSmoothMaxRowSSE2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                              uint32_t green, uint32_t blue)
{
    SmoothStretches(cover, count, opacity, [&](int32_t at, int32_t end, const int32_t* alpha) {
        MaxRowOf(row + at, end, red, green, blue, [&](int32_t j) { return alpha[j]; });
    });
}

BrushTipOverRowFn BrushTipOverRow()
{
    return Chosen(BrushTipOverRowAVX2, BrushTipOverRowSSE2);
}

BrushTipSmoothOverRowFn BrushTipSmoothOverRow()
{
    return Chosen(BrushTipSmoothOverRowAVX2, BrushTipSmoothOverRowSSE2);
}

BrushTipMaxRowFn BrushTipMaxRow()
{
    return Chosen(BrushTipMaxRowAVX2, BrushTipMaxRowScalar);
}

BrushTipSmoothMaxRowFn BrushTipSmoothMaxRow()
{
    return Chosen(BrushTipSmoothMaxRowAVX2, BrushTipSmoothMaxRowSSE2);
}

namespace {

// The column sums with the run count fixed at compile time, so that the loop over runs unrolls.
template <int Runs, typename Value>
void MaskSum(const Value* m, const int32_t* index, const int32_t* weight, int32_t columns, int32_t* out)
{
    for (int32_t j = 0; j < columns; j++) {
        int32_t sum = 0;
        for (int32_t e = 0; e < Runs; e++)
            sum += m[index[int64_t(e) * columns + j]] * weight[int64_t(e) * columns + j];
        out[j] = sum;
    }
}

template <typename Value>
using MaskSumFn = void (*)(const Value*, const int32_t*, const int32_t*, int32_t, int32_t*);

template <typename Value>
void MaskSumOfRuns(const Value* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                   int32_t* out)
{
    // Ten samples per pixel: never more than ten runs.
    static const MaskSumFn<Value> byRuns[] = {
        MaskSum<1, Value>, MaskSum<2, Value>, MaskSum<3, Value>, MaskSum<4, Value>, MaskSum<5, Value>,
        MaskSum<6, Value>, MaskSum<7, Value>, MaskSum<8, Value>, MaskSum<9, Value>, MaskSum<10, Value>};
    byRuns[runs - 1](m, index, weight, columns, out);
}

} // namespace

void BrushTipMaskSum(const uint16_t* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                     int32_t* out)
{
    MaskSumOfRuns(m, index, weight, runs, columns, out);
}

void BrushTipMaskSum(const int32_t* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                     int32_t* out)
{
    MaskSumOfRuns(m, index, weight, runs, columns, out);
}

// Eight values at a time: the weights are below 2^16, so the low and high halves of each unsigned
// 16 x 16 product give the exact 32-bit product.
void BrushTipMaskRowSum(const uint16_t* const* rows, const int32_t* weights, int32_t count, int32_t values,
                        int32_t* out)
{
    int32_t c = 0;
    for (; c + 8 <= values; c += 8) {
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (int32_t e = 0; e < count; e++) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[e] + c));
            const __m128i w = _mm_set1_epi16(int16_t(weights[e]));
            const __m128i productLow = _mm_mullo_epi16(v, w), productHigh = _mm_mulhi_epu16(v, w);
            low = _mm_add_epi32(low, _mm_unpacklo_epi16(productLow, productHigh));
            high = _mm_add_epi32(high, _mm_unpackhi_epi16(productLow, productHigh));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 4), high);
    }
    for (; c < values; c++) {
        int32_t sum = 0;
        for (int32_t e = 0; e < count; e++)
            sum += rows[e][c] * weights[e];
        out[c] = sum;
    }
}

// Four columns at a time: SSE2 multiplies only the even 32-bit lanes, so the odd ones are shifted down
// for a second product and the low halves of the 64-bit products woven back together (the same low 32
// bits as the scalar product).
void BrushTipRowSumSSE2(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                        int32_t* out)
{
    int32_t j = 0;
    for (; j + 4 <= columns; j += 4) {
        __m128i sum = _mm_setzero_si128();
        for (int32_t e = 0; e < count; e++) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[e] + j));
            const __m128i w = _mm_set1_epi32(weights[e]);
            const __m128i even = _mm_mul_epu32(v, w), odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), w);
            sum = _mm_add_epi32(sum, _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), sum);
    }
    for (; j < columns; j++) {
        int32_t sum = 0;
        for (int32_t e = 0; e < count; e++)
            sum += rows[e][j] * weights[e];
        out[j] = sum;
    }
}

BrushTipRowSumFn BrushTipRowSum()
{
    return Chosen(BrushTipRowSumAVX2, BrushTipRowSumSSE2);
}

// Greedy from the left: a block takes the next column while every run's used indices still fit in
// eight values. Windows are pulled left where they would reach past the row's end, so that loading
// eight values never reads beyond the mask.
int32_t BrushTipSumBlocks(const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns, int32_t n,
                          int32_t* blocks)
{
    constexpr int32_t kLanes = 8;
    if (n < kLanes || runs < 1 || runs > 10 || columns < 1)
        return 0;
    const int32_t stride = BrushTipSumBlockValues(runs);
    const int32_t most = columns / 3;
    int32_t count = 0;
    for (int32_t j = 0; j < columns; count++) {
        if (count == most)
            return 0;
        int32_t low[10], high[10];
        for (int32_t e = 0; e < runs; e++)
            low[e] = INT_MAX, high[e] = INT_MIN;
        int32_t width = 0;
        for (; width < kLanes && j + width < columns; width++) {
            bool fits = true;
            for (int32_t e = 0; e < runs && fits; e++) {
                const int64_t at = int64_t(e) * columns + j + width;
                if (weight[at] == 0)
                    continue;
                const int32_t lo = index[at] < low[e] ? index[at] : low[e];
                const int32_t hi = index[at] > high[e] ? index[at] : high[e];
                fits = hi - lo < kLanes;
            }
            if (!fits)
                break;
            for (int32_t e = 0; e < runs; e++) {
                const int64_t at = int64_t(e) * columns + j + width;
                if (weight[at] == 0)
                    continue;
                low[e] = index[at] < low[e] ? index[at] : low[e];
                high[e] = index[at] > high[e] ? index[at] : high[e];
            }
        }
        int32_t* block = blocks + int64_t(count) * stride;
        block[0] = j;
        for (int32_t e = 0; e < runs; e++) {
            int32_t* run = block + 1 + 17 * e;
            const int32_t base = low[e] == INT_MAX ? 0 : low[e] < n - kLanes ? low[e] : n - kLanes;
            run[0] = base;
            for (int32_t k = 0; k < kLanes; k++) {
                const int64_t at = int64_t(e) * columns + j + k;
                const bool used = k < width && weight[at] != 0;
                run[1 + k] = used ? index[at] - base : 0;
                run[1 + kLanes + k] = used ? weight[at] : 0;
            }
        }
        j += width;
    }
    return count;
}

BrushTipBlockSumFn BrushTipBlockSum()
{
    return Chosen<BrushTipBlockSumFn>(BrushTipBlockSumAVX2, nullptr);
}
