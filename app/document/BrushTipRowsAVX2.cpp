// The AVX2 build of the brush tip's row kernel, chosen at run time when the processor has it. The
// headers come before the target switch so that no shared inline function is compiled for AVX2 here;
// without FMA in the target no product and sum can be fused, which would change the quotients.
#include <cstdint>

#include <immintrin.h>

#include "app/document/BrushTipRows.h"

#pragma GCC target("avx2")

namespace {

// Four 16-bit values held in the low bits of 64-bit lanes, as doubles: the value is placed in the
// mantissa of 2^52 and 2^52 taken away again, exact for anything below 2^52.
inline __m256d LanesToDouble(__m256i lanes)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000LL);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(lanes, magic)), _mm256_castsi256_pd(magic));
}

// One pixel at a time, for the last pixels of a row: red, green and blue share one division.
void OverPixel(KRPixel64& d, int32_t alpha, const double* scale, __m256d source)
{
    const double a = scale[alpha];
    const double b = scale[d.a];
    const double o = a + b - a * b;
    const double keep = 1.0 - a;
    const __m128i channels = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&d)));
    const __m256d dest = _mm256_cvtepi32_pd(channels);
    const __m256d sum = _mm256_add_pd(_mm256_mul_pd(source, _mm256_set1_pd(a)),
                                      _mm256_mul_pd(_mm256_mul_pd(dest, _mm256_set1_pd(keep)), _mm256_set1_pd(b)));
    const __m128i q = _mm256_cvttpd_epi32(_mm256_div_pd(sum, _mm256_set1_pd(o)));
    d.r = uint16_t(_mm_cvtsi128_si32(q));
    d.g = uint16_t(_mm_extract_epi32(q, 1));
    d.b = uint16_t(_mm_extract_epi32(q, 2));
    d.a = uint16_t(int32_t(o * 65280.0));
}

} // namespace

// Four pixels at a time, one channel per vector: a skipped pixel (alpha 0 or less) is worked out
// with alpha 0 and then left as it was.
void BrushTipOverRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue)
{
    const double* scale = BrushTipAlphaScale();
    const __m256d sourceR = _mm256_set1_pd(double(red)), sourceG = _mm256_set1_pd(double(green));
    const __m256d sourceB = _mm256_set1_pd(double(blue));
    const __m256d one = _mm256_set1_pd(1.0), full = _mm256_set1_pd(65280.0);
    const __m256i low16 = _mm256_set1_epi64x(0xFFFF);
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i given = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + j));
        const __m128i drawn = _mm_cmpgt_epi32(given, zero);
        if (_mm_movemask_epi8(drawn) == 0)
            continue;
        auto* at = reinterpret_cast<__m256i*>(row + j);
        const __m256i pixels = _mm256_loadu_si256(at);
        const __m256d a = _mm256_i32gather_pd(scale, _mm_max_epi32(given, zero), 8);
        const __m256d b = _mm256_i64gather_pd(scale, _mm256_srli_epi64(pixels, 48), 8);
        const __m256d o = _mm256_sub_pd(_mm256_add_pd(a, b), _mm256_mul_pd(a, b));
        const __m256d keep = _mm256_sub_pd(one, a);
        const __m256d dr = LanesToDouble(_mm256_and_si256(pixels, low16));
        const __m256d dg = LanesToDouble(_mm256_and_si256(_mm256_srli_epi64(pixels, 16), low16));
        const __m256d db = LanesToDouble(_mm256_and_si256(_mm256_srli_epi64(pixels, 32), low16));
        const __m128i r = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceR, a), _mm256_mul_pd(_mm256_mul_pd(dr, keep), b)), o));
        const __m128i g = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceG, a), _mm256_mul_pd(_mm256_mul_pd(dg, keep), b)), o));
        const __m128i bl = _mm256_cvttpd_epi32(_mm256_div_pd(
            _mm256_add_pd(_mm256_mul_pd(sourceB, a), _mm256_mul_pd(_mm256_mul_pd(db, keep), b)), o));
        const __m128i al = _mm256_cvttpd_epi32(_mm256_mul_pd(o, full));
        const __m128i rg = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(g, 16));
        const __m128i ba = _mm_or_si128(_mm_and_si128(bl, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(al, 16));
        const __m256i blended = _mm256_set_m128i(_mm_unpackhi_epi32(rg, ba), _mm_unpacklo_epi32(rg, ba));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(pixels, blended, _mm256_cvtepi32_epi64(drawn)));
    }
    const __m256d source = _mm256_set_pd(0.0, double(blue), double(green), double(red));
    for (; j < count; j++)
        if (alpha[j] > 0)
            OverPixel(row[j], alpha[j], scale, source);
}

// Eight pixel columns at a time, each weighted row a whole vector. (Gathering the mask values the
// same way for the column sums was measured slower than the scalar sums on the processors here.)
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
