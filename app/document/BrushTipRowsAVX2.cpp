// The AVX2 build of the brush tip's row kernel, chosen at run time when the processor has it. The
// headers come before the target switch so that no shared inline function is compiled for AVX2 here;
// without FMA in the target no product and sum can be fused, which would change the quotients.
#include <cstdint>

#include <immintrin.h>

#include "app/document/BrushTipRows.h"

#pragma GCC target("avx2")

// Red, green and blue take one four-lane division per pixel.
void BrushTipOverRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue)
{
    const double* scale = BrushTipAlphaScale();
    const __m256d source = _mm256_set_pd(0.0, double(blue), double(green), double(red));
    for (int32_t j = 0; j < count; j++) {
        if (alpha[j] <= 0)
            continue;
        KRPixel64& d = row[j];
        const double a = scale[alpha[j]];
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
}
