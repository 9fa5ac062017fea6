// The AVX2 build of the linear-patch kernels of KRPixel64DrawQuad, chosen at run time. Every header is included
// before the target switch so that no shared inline function is compiled for AVX2 here; the build compiles
// this file with -ffp-contract=off, since a fused multiply-add would round differently from the per-pixel form.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/imaging/KRPixel64Quad.h"

#pragma GCC target("avx2")

using namespace KRQuad;

namespace {

// A pixel's sums in one register: red, green, blue, alpha.
struct LanesAVX2 {
    struct Sums {
        __m256d rgba;
        double inside;
    };
    static void Start(Sums& s)
    {
        s.rgba = _mm256_setzero_pd();
        s.inside = 0.0;
    }
    // a × t, then (r, g, b, 1) × (a × t) added to the sums, and t to the inside weight when the tap is inside.
    static void Add(Sums& s, const KRPixel64* pixel, double t, double inside)
    {
        const __m256d rgba = _mm256_cvtepi32_pd(
            _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel))));
        const __m256d at = _mm256_permute4x64_pd(_mm256_mul_pd(rgba, _mm256_set1_pd(t)), 0xFF);
        s.rgba = _mm256_add_pd(s.rgba, _mm256_mul_pd(_mm256_blend_pd(rgba, _mm256_set1_pd(1.0), 8), at));
        s.inside += t * inside;
    }
    static void Store(const Sums& s, KRPixel64& out, const QuadDraw& draw)
    {
        double rgba[4];
        _mm256_storeu_pd(rgba, s.rgba);
        StoreQuadPixel(out, rgba[3], rgba[0], rgba[1], rgba[2], s.inside, draw.rule, draw.fade);
    }
};

} // namespace

#define KR_QUAD_LANES LanesAVX2
#define KR_QUAD_ENTRY KRQuad::DrawLinearQuadAVX2
#include "foundation/imaging/KRPixel64QuadResample.inl"
