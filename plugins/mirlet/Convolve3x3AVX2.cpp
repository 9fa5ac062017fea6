// The AVX2 row kernels of Convolve3x3, chosen at run time: four pixels at a time, the same
// operations as the plain form in each lane. Every header comes before the target switch so that no
// shared inline function is compiled for AVX2 here; the build compiles this file with
// -ffp-contract=off, since a fused multiply-add would round differently from the plain form.
#include "Convolve3x3.h"

#include <immintrin.h>

#include <cstddef>

#include "foundation/imaging/KRPixel64.h"

#pragma GCC target("avx2")

namespace {

// The exact double of each 64-bit lane's low 52 bits: the bits put under the exponent of 2^52,
// less 2^52.
inline __m256d LanesToDouble(__m256i lanes)
{
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(lanes, exponent)), _mm256_set1_pd(4503599627370496.0));
}

void TermsAVX2(const KRPixel64* source, int count, const double* weights, int weightCount, double* terms,
               size_t stride)
{
    const __m256d full = _mm256_set1_pd(65280.0);
    const __m256i channel = _mm256_set1_epi64x(0xFFFF);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256d red = LanesToDouble(_mm256_and_si256(p, channel));
        const __m256d green = LanesToDouble(_mm256_and_si256(_mm256_srli_epi64(p, 16), channel));
        const __m256d blue = LanesToDouble(_mm256_and_si256(_mm256_srli_epi64(p, 32), channel));
        const __m256d share = _mm256_div_pd(LanesToDouble(_mm256_srli_epi64(p, 48)), full);
        for (int d = 0; d < weightCount; d++) {
            const __m256d w = _mm256_mul_pd(share, _mm256_set1_pd(weights[d]));
            double* t = terms + size_t(d) * 4 * stride + i;
            _mm256_storeu_pd(t, w);
            _mm256_storeu_pd(t + stride, _mm256_div_pd(_mm256_mul_pd(red, w), full));
            _mm256_storeu_pd(t + 2 * stride, _mm256_div_pd(_mm256_mul_pd(green, w), full));
            _mm256_storeu_pd(t + 3 * stride, _mm256_div_pd(_mm256_mul_pd(blue, w), full));
        }
    }
    Convolve3x3TermsPlain(source, i, count, weights, weightCount, terms, stride);
}

void EmitAVX2(const double* const* taps, int count, KRPixel64* destination)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d full = _mm256_set1_pd(65280.0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d sums[4] = {zero, zero, zero, zero};
        for (int t = 0; t < 9; t++)
            for (int q = 0; q < 4; q++)
                sums[q] = _mm256_add_pd(sums[q], _mm256_loadu_pd(taps[t * 4 + q] + i));
        const __m256d written = _mm256_cmp_pd(sums[0], zero, _CMP_NLE_UQ);
        const int mask = _mm256_movemask_pd(written);
        if (mask == 0)
            continue;
        const __m256d scale = _mm256_div_pd(full, sums[0]);
        auto value = [&](__m256d v) { return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), full)); };
        const __m128i red = value(_mm256_mul_pd(scale, sums[1]));
        const __m128i green = value(_mm256_mul_pd(scale, sums[2]));
        const __m128i blue = value(_mm256_mul_pd(scale, sums[3]));
        const __m128i alpha = value(_mm256_mul_pd(sums[0], full));
        // Every value fits 16 bits: red | green << 16 and blue | alpha << 16 are the two halves of
        // each pixel.
        const __m128i low = _mm_or_si128(red, _mm_slli_epi32(green, 16));
        const __m128i high = _mm_or_si128(blue, _mm_slli_epi32(alpha, 16));
        const __m256i pixels = _mm256_set_m128i(_mm_unpackhi_epi32(low, high), _mm_unpacklo_epi32(low, high));
        auto* out = reinterpret_cast<__m256i*>(destination + i);
        if (mask == 15)
            _mm256_storeu_si256(out, pixels);
        else
            _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), pixels, _mm256_castpd_si256(written)));
    }
    Convolve3x3EmitPlain(taps, i, count, destination);
}

} // namespace

const Convolve3x3Rows kConvolve3x3RowsAVX2 = {TermsAVX2, EmitAVX2};
