#include "foundation/imaging/KRPixel64AlphaWeight.h"

#include <cstring>

#include <immintrin.h>

namespace {

// Eight 16-bit channels times eight 16-bit weights w = m x 257, divided by 65535: the same quotient as c x m / 255,
// since 65535 = 255 x 257. For a product y = c x w below 2^32 the quotient is (y + (y >> 16) + 1) >> 16: the high half,
// plus one where the low half, the high half and 1 carry out of 16 bits, which is where the high half is at least the
// low half's complement. The identity holds for every c of 0 .. 65535 and m of 0 .. 255 (the tests try all of them), so
// no division is left. A weight of 65535 (m = 255) gives every channel back exactly: the colour lanes get it and need
// not be picked out.
inline __m128i WeightLanes(__m128i channels, __m128i weights)
{
    const __m128i high = _mm_mulhi_epu16(channels, weights);
    const __m128i low = _mm_mullo_epi16(channels, weights);
    const __m128i complement = _mm_xor_si128(low, _mm_set1_epi32(-1));
    // All ones (-1) where complement <= high, so that subtracting it adds the carry.
    const __m128i carry = _mm_cmpeq_epi16(_mm_subs_epu16(complement, high), _mm_setzero_si128());
    return _mm_sub_epi16(high, carry);
}

__attribute__((target("avx2"))) inline __m256i WeightLanes256(__m256i channels, __m256i weights)
{
    const __m256i high = _mm256_mulhi_epu16(channels, weights);
    const __m256i low = _mm256_mullo_epi16(channels, weights);
    const __m256i complement = _mm256_xor_si256(low, _mm256_set1_epi32(-1));
    const __m256i carry = _mm256_cmpeq_epi16(_mm256_subs_epu16(complement, high), _mm256_setzero_si256());
    return _mm256_sub_epi16(high, carry);
}

// The 16-bit lanes of the colour channels R, G and B; alpha's lane is the top one of each pixel.
constexpr int64_t kColourLanes = 0x0000FFFFFFFFFFFFll;

} // namespace

// Four pixels at a time, two to a register; the pixels past the last group of four by the plain formula.
void KRPixel64WeightAlphaSSE2(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, int count)
{
    if (!dst || !src || !mask || count < 1)
        return;
    const __m128i colour = _mm_set1_epi64x(kColourLanes);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        int32_t bytes;
        std::memcpy(&bytes, mask + x, sizeof bytes);
        const __m128i m = _mm_cvtsi32_si128(bytes);
        // m x 257 is the byte repeated in both halves of a 16-bit lane.
        const __m128i w = _mm_unpacklo_epi8(m, m);
        const __m128i pairs = _mm_unpacklo_epi16(w, w);          // w0 w0 w1 w1 w2 w2 w3 w3
        const __m128i first = _mm_unpacklo_epi32(pairs, pairs);  // w0 four times, w1 four times
        const __m128i second = _mm_unpackhi_epi32(pairs, pairs); // w2, w3
        const auto* in = reinterpret_cast<const __m128i*>(src + x);
        auto* out = reinterpret_cast<__m128i*>(dst + x);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        _mm_storeu_si128(out, WeightLanes(a, _mm_or_si128(first, colour)));
        _mm_storeu_si128(out + 1, WeightLanes(b, _mm_or_si128(second, colour)));
    }
    for (; x < count; x++) {
        dst[x] = src[x];
        dst[x].a = static_cast<uint16_t>(src[x].a * uint32_t(mask[x]) / 255u);
    }
}

// Eight pixels at a time, four to a register; the rest by the SSE2 form. The eight mask bytes stand in every 64-bit
// lane, and a byte shuffle puts each pixel's byte twice (m x 257) into its alpha lane.
__attribute__((target("avx2"))) void KRPixel64WeightAlphaAVX2(KRPixel64* dst, const KRPixel64* src,
                                                                const uint8_t* mask, int count)
{
    if (!dst || !src || !mask || count < 1)
        return;
    const __m256i colour = _mm256_set1_epi64x(kColourLanes);
    const __m256i firstFour = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 0, 0, -1, -1, -1, -1, -1, -1, 1, 1, //
                                               -1, -1, -1, -1, -1, -1, 2, 2, -1, -1, -1, -1, -1, -1, 3, 3);
    const __m256i lastFour = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 4, 4, -1, -1, -1, -1, -1, -1, 5, 5, //
                                              -1, -1, -1, -1, -1, -1, 6, 6, -1, -1, -1, -1, -1, -1, 7, 7);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        int64_t bytes;
        std::memcpy(&bytes, mask + x, sizeof bytes);
        const __m256i m = _mm256_set1_epi64x(bytes);
        const auto* in = reinterpret_cast<const __m256i*>(src + x);
        auto* out = reinterpret_cast<__m256i*>(dst + x);
        const __m256i a = _mm256_loadu_si256(in);
        const __m256i b = _mm256_loadu_si256(in + 1);
        _mm256_storeu_si256(out, WeightLanes256(a, _mm256_or_si256(_mm256_shuffle_epi8(m, firstFour), colour)));
        _mm256_storeu_si256(out + 1, WeightLanes256(b, _mm256_or_si256(_mm256_shuffle_epi8(m, lastFour), colour)));
    }
    KRPixel64WeightAlphaSSE2(dst + x, src + x, mask + x, count - x);
}

// Decided on first use; the processor does not change while the program runs.
bool KRPixel64WeightAlphaHasAVX2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

void KRPixel64WeightAlpha(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, int count)
{
    if (KRPixel64WeightAlphaHasAVX2())
        KRPixel64WeightAlphaAVX2(dst, src, mask, count);
    else
        KRPixel64WeightAlphaSSE2(dst, src, mask, count);
}
