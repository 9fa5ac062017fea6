// The AVX2 form of the selection's weighted windows, chosen at run time: the four pixels' lanes in
// one vector. The headers come before the target switch so that no shared inline function is
// compiled for AVX2 here. This file is compiled with contraction off: every product and sum is
// rounded on its own, as in the SSE2 form.
#include <cstddef>
#include <cstring>

#include <immintrin.h>

#include "app/canvas/SelectionWindowWeigh.h"

#pragma GCC target("avx2")

namespace {

template <bool Expand>
void WeighFourLanes(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                    int count, uint8_t out[4])
{
    const double* d = f.d + static_cast<size_t>(y) * f.width + x;
    const __m256d amount = _mm256_set1_pd(a);
    const __m256d V = _mm256_loadu_pd(d);
    __m256d low, high, within;
    if (Expand) {
        low = _mm256_set1_pd(f.g);
        within = _mm256_add_pd(V, amount);
        high = _mm256_add_pd(within, _mm256_set1_pd(1.0));
    } else {
        const __m256d shifted = _mm256_sub_pd(V, amount);
        low = _mm256_sub_pd(shifted, _mm256_set1_pd(0.5));
        high = _mm256_add_pd(shifted, _mm256_set1_pd(1.0));
    }
    __m256d value = _mm256_setzero_pd();
    __m256d weight = _mm256_setzero_pd();
    for (int i = 0; i < count; i++) {
        const WindowOffset& o = window[i];
        const size_t q = static_cast<size_t>(y + o.dy) * f.width + x + o.dx;
        const __m256d J = _mm256_loadu_pd(f.d + q);
        const __m256d counts = _mm256_and_pd(_mm256_cmp_pd(J, low, _CMP_GE_OQ), _mm256_cmp_pd(J, high, _CMP_LT_OQ));
        // A sample no lane takes adds nothing anywhere.
        if (_mm256_movemask_pd(counts) == 0)
            continue;
        int32_t bytes;
        std::memcpy(&bytes, mask + q, 4);
        const __m256d m = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
        __m256d w = _mm256_set1_pd(o.ring);
        if (Expand) {
            const __m256d t = _mm256_div_pd(_mm256_sub_pd(J, amount), V);
            const __m256d inner = _mm256_cmp_pd(J, within, _CMP_LT_OQ);
            w = _mm256_blendv_pd(w, _mm256_mul_pd(_mm256_mul_pd(t, t), w), inner);
        }
        w = _mm256_and_pd(counts, w);
        value = _mm256_add_pd(value, _mm256_mul_pd(m, w));
        weight = _mm256_add_pd(weight, w);
    }
    double values[4], weights[4];
    _mm256_storeu_pd(values, value);
    _mm256_storeu_pd(weights, weight);
    for (int lane = 0; lane < 4; lane++)
        out[lane] = WeightedMean(values[lane], weights[lane]);
}

} // namespace

void WeighFourAVX2(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                   int count, bool expand, uint8_t out[4])
{
    if (expand)
        WeighFourLanes<true>(f, mask, x, y, a, window, count, out);
    else
        WeighFourLanes<false>(f, mask, x, y, a, window, count, out);
}
