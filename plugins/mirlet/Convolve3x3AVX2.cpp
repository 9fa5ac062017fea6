// The AVX2 row kernels of Convolve3x3, chosen at run time: four pixels at a time. Every header comes
// before the target switch so that no shared inline function is compiled for AVX2 here; the build
// compiles this file with -ffp-contract=off, since a fused multiply-add would round differently from
// the plain form.
#include "Convolve3x3.h"

#include <immintrin.h>

#include <cstddef>

#include "foundation/imaging/KRPixel64.h"

#pragma GCC target("avx2")

namespace {

// Four pixels at a time, one per 64-bit lane.
struct ConvolveLanes {
    using Vector = __m256d;
    static constexpr int kCount = 4;

    static __m256d Set(double x) { return _mm256_set1_pd(x); }
    static __m256d Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
    static __m256d Add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
    static __m256d Mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
    static __m256d Div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
    static __m256d Max(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
    static __m256d Min(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
    static __m256d NotAtMost(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }
    static bool None(__m256d mask) { return _mm256_movemask_pd(mask) == 0; }

    // The exact double of each 64-bit lane's low 52 bits: the bits put under the exponent of 2^52,
    // less 2^52.
    static __m256d ToDouble(__m256i lanes)
    {
        const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);
        return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(lanes, exponent)),
                             _mm256_set1_pd(4503599627370496.0));
    }

    static void LoadPixels(const KRPixel64* p, __m256d& red, __m256d& green, __m256d& blue, __m256d& alpha)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i channel = _mm256_set1_epi64x(0xFFFF);
        red = ToDouble(_mm256_and_si256(v, channel));
        green = ToDouble(_mm256_and_si256(_mm256_srli_epi64(v, 16), channel));
        blue = ToDouble(_mm256_and_si256(_mm256_srli_epi64(v, 32), channel));
        alpha = ToDouble(_mm256_srli_epi64(v, 48));
    }

    // Truncates the values, which lie in 0 .. 65280, and writes the pixels of the lanes written.
    static void StorePixels(KRPixel64* p, __m256d red, __m256d green, __m256d blue, __m256d alpha, __m256d written)
    {
        // red | green << 16 and blue | alpha << 16 are the two halves of each pixel.
        const __m128i low = _mm_or_si128(_mm256_cvttpd_epi32(red), _mm_slli_epi32(_mm256_cvttpd_epi32(green), 16));
        const __m128i high = _mm_or_si128(_mm256_cvttpd_epi32(blue), _mm_slli_epi32(_mm256_cvttpd_epi32(alpha), 16));
        const __m256i pixels = _mm256_set_m128i(_mm_unpackhi_epi32(low, high), _mm_unpacklo_epi32(low, high));
        auto* out = reinterpret_cast<__m256i*>(p);
        if (_mm256_movemask_pd(written) == 15)
            _mm256_storeu_si256(out, pixels);
        else
            _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), pixels, _mm256_castpd_si256(written)));
    }
};

} // namespace

#include "Convolve3x3Rows.inl"

const Convolve3x3Rows kConvolve3x3RowsAVX2 = {TermsLanes, EmitLanes};
