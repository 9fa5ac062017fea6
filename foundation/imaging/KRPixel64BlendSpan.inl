// The blend-span kernels, written once (GCC vectors for the arithmetic, intrinsics for moving pixels in and out)
// and compiled once per instruction set: the file that includes this defines KR_BLEND_SPAN_TABLE (the name of
// its kernel table) and, for a wider set, switches the target first. Everything here has internal linkage so
// the compilations never share a function.
//
// Pixels go through in steps of two (SSE2), four (AVX2) or eight (AVX-512), one double lane per pixel and one
// vector per channel. Each lane computes exactly the scalar formula in the same order of operations; nothing
// is fused or reassociated outside the exact normal-mode road, which says where it fuses (the AVX2 and AVX-512
// files are compiled without contraction), and that keeps every result bit-identical to the plain reference. The
// normal-mode road of SSE2 goes four pixels at a time in planes (see KRNormalQuad). The includer
// defines KR_BLEND_SPAN_AVX2 or KR_BLEND_SPAN_AVX512 to 1 for a wide build and has included <immintrin.h>.

#ifndef KR_BLEND_SPAN_TABLE
#error "define KR_BLEND_SPAN_TABLE before including KRPixel64BlendSpan.inl"
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define KR_SPAN_INLINE inline __attribute__((always_inline))

#if KR_BLEND_SPAN_AVX512

// Eight pixels per step: one 512-bit vector of doubles per channel. Everything stays in registers (there are
// 32 of them): a 64-byte spill slot is not guaranteed its alignment on this system's 16-byte-aligned stack.
constexpr int kKRSpanLanes = 8;
typedef double KRSpanD __attribute__((vector_size(64)));
typedef int64_t KRSpanM __attribute__((vector_size(64)));

KR_SPAN_INLINE __m512i KRSpanLoad(const KRPixel64* p)
{
    return _mm512_loadu_si512(p);
}

KR_SPAN_INLINE void KRSpanStore(KRPixel64* p, __m512i v)
{
    _mm512_storeu_si512(p, v);
}

// Word w of each lane left in place under the exponent of 2^(52 - 16w), as in the AVX2 build.
template <int Word>
KR_SPAN_INLINE KRSpanD KRSpanWord(__m512i v)
{
    constexpr int64_t exponent = int64_t(1075 - 16 * Word) << 52;
    constexpr double power = double(int64_t(1) << (52 - 16 * Word));
    constexpr __mmask32 words = __mmask32(0x11111111u << Word);
    __m512d biased = _mm512_castsi512_pd(_mm512_mask_blend_epi16(words, _mm512_set1_epi64(exponent), v));
    return (KRSpanD)_mm512_sub_pd(biased, _mm512_set1_pd(power));
}

KR_SPAN_INLINE KRSpanD KRSpanAlpha(__m512i v)
{
    __m512i biased = _mm512_or_si512(_mm512_srli_epi64(v, 48), _mm512_set1_epi64(0x4330000000000000));
    return (KRSpanD)_mm512_sub_pd(_mm512_castsi512_pd(biased), _mm512_set1_pd(0x1p52));
}

KR_SPAN_INLINE __m512i KRSpanBroadcast(uint32_t x)
{
    return _mm512_set1_epi64(x);
}

// (alpha × multiplier) >> 23 in each lane (see KRSpanAlphaScaled).
KR_SPAN_INLINE KRSpanD KRSpanAlphaScaled(__m512i v, __m512i multiplier)
{
    __m512i e = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 48), multiplier), 23);
    __m512i biased = _mm512_or_si512(e, _mm512_set1_epi64(0x4330000000000000));
    return (KRSpanD)_mm512_sub_pd(_mm512_castsi512_pd(biased), _mm512_set1_pd(0x1p52));
}

KR_SPAN_INLINE void KRSpanColours(__m512i v, KRSpanD& r, KRSpanD& g, KRSpanD& b)
{
    r = KRSpanWord<0>(v);
    g = KRSpanWord<1>(v);
    b = KRSpanWord<2>(v);
}

KR_SPAN_INLINE KRSpanD KRSpanTrunc(KRSpanD v)
{
    return (KRSpanD)_mm512_roundscale_pd((__m512d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Each channel truncated by the conversion to int, then interleaved as in the AVX2 build: R G dwords in the
// low half, B A in the high, and one permute puts every pixel's two dwords together.
KR_SPAN_INLINE __m512i KRSpanPack(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    __m512i rb = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32((__m512d)r)),
                                    _mm512_cvttpd_epi32((__m512d)b), 1);
    __m512i ga = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32((__m512d)g)),
                                    _mm512_cvttpd_epi32((__m512d)a), 1);
    __m512i pairs = _mm512_mask_blend_epi16(__mmask32(0xAAAAAAAAu), rb, _mm512_slli_epi32(ga, 16));
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15), pairs);
}

KR_SPAN_INLINE KRSpanD KRSpanSelect(KRSpanM keep, KRSpanD kept, KRSpanD computed)
{
    return (KRSpanD)_mm512_mask_blend_pd(_mm512_movepi64_mask((__m512i)keep), (__m512d)computed, (__m512d)kept);
}

KR_SPAN_INLINE int KRSpanBits(KRSpanM m)
{
    return _mm512_movepi64_mask((__m512i)m);
}
constexpr int kKRSpanAllBits = 0xFF;

KR_SPAN_INLINE KRSpanD KRSpanMaskBytes(const uint8_t* mask)
{
    return (KRSpanD)_mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask))));
}

#elif KR_BLEND_SPAN_AVX2

// Four pixels per step: one 256-bit vector of doubles per channel.
constexpr int kKRSpanLanes = 4;
typedef double KRSpanD __attribute__((vector_size(32)));
typedef int64_t KRSpanM __attribute__((vector_size(32)));

KR_SPAN_INLINE __m256i KRSpanLoad(const KRPixel64* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KR_SPAN_INLINE void KRSpanStore(KRPixel64* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// A 16-bit channel widened to a double without a conversion instruction or a shift: word w of each lane, left
// in place under the exponent of 2^(52 - 16w) with the other mantissa bits clear, makes the double
// 2^(52 - 16w) + c, and subtracting the power leaves c exactly.
template <int Word>
KR_SPAN_INLINE KRSpanD KRSpanWord(__m256i v)
{
    constexpr int64_t exponent = int64_t(1075 - 16 * Word) << 52;
    constexpr double power = double(int64_t(1) << (52 - 16 * Word));
    __m256d biased = _mm256_castsi256_pd(_mm256_blend_epi16(_mm256_set1_epi64x(exponent), v, 0x11 << Word));
    return (KRSpanD)_mm256_sub_pd(biased, _mm256_set1_pd(power));
}

KR_SPAN_INLINE KRSpanD KRSpanAlpha(__m256i v)
{
    __m256i biased = _mm256_or_si256(_mm256_srli_epi64(v, 48), _mm256_set1_epi64x(0x4330000000000000));
    return (KRSpanD)_mm256_sub_pd(_mm256_castsi256_pd(biased), _mm256_set1_pd(0x1p52));
}

KR_SPAN_INLINE __m256i KRSpanBroadcast(uint32_t x)
{
    return _mm256_set1_epi64x(x);
}

// (alpha × multiplier) >> 23 in each lane (see KRSpanAlphaScaled).
KR_SPAN_INLINE KRSpanD KRSpanAlphaScaled(__m256i v, __m256i multiplier)
{
    __m256i e = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 48), multiplier), 23);
    __m256i biased = _mm256_or_si256(e, _mm256_set1_epi64x(0x4330000000000000));
    return (KRSpanD)_mm256_sub_pd(_mm256_castsi256_pd(biased), _mm256_set1_pd(0x1p52));
}

KR_SPAN_INLINE void KRSpanColours(__m256i v, KRSpanD& r, KRSpanD& g, KRSpanD& b)
{
    r = KRSpanWord<0>(v);
    g = KRSpanWord<1>(v);
    b = KRSpanWord<2>(v);
}

// Truncation toward zero of the scaled alphas (below 2^24, where it equals the trip through an int).
KR_SPAN_INLINE KRSpanD KRSpanTrunc(KRSpanD v)
{
    return (KRSpanD)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Each channel truncated by the conversion to int itself (the reference's own trip), then the four results
// interleaved into pixels: the low words of R and B with G and A shifted over them give one dword per pixel
// pair (R G in the low half, B A in the high), and one cross-lane permute puts every pixel's two dwords together.
KR_SPAN_INLINE __m256i KRSpanPack(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    __m256i rb = _mm256_set_m128i(_mm256_cvttpd_epi32((__m256d)b), _mm256_cvttpd_epi32((__m256d)r));
    __m256i ga = _mm256_set_m128i(_mm256_cvttpd_epi32((__m256d)a), _mm256_cvttpd_epi32((__m256d)g));
    __m256i pairs = _mm256_blend_epi16(rb, _mm256_slli_epi32(ga, 16), 0xAA);
    return _mm256_permutevar8x32_epi32(pairs, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Lanes of `keep` (all ones or all zeros) take `kept`, the others `computed`.
KR_SPAN_INLINE KRSpanD KRSpanSelect(KRSpanM keep, KRSpanD kept, KRSpanD computed)
{
    return (KRSpanD)_mm256_blendv_pd((__m256d)computed, (__m256d)kept, (__m256d)keep);
}

KR_SPAN_INLINE int KRSpanBits(KRSpanM m)
{
    return _mm256_movemask_pd((__m256d)m);
}
constexpr int kKRSpanAllBits = 0xF;

// The exact normal-mode road (see KRNormalFast): fused multiply-adds, channels placed under an exponent with an
// offset in their fraction bits, the near-integer test and the packing by words.
#define KR_SPAN_FAST_NORMAL 1

KR_SPAN_INLINE KRSpanD KRSpanFma(KRSpanD a, KRSpanD b, KRSpanD c)
{
    return (KRSpanD)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}

// Word w of each lane in place under the other three words of `under`.
template <int Word>
KR_SPAN_INLINE KRSpanD KRSpanPlace(__m256i v, __m256i under)
{
    return (KRSpanD)_mm256_castsi256_pd(_mm256_blend_epi16(under, v, 0x11 << Word));
}

KR_SPAN_INLINE __m256i KRSpanBits64(KRSpanD v)
{
    return _mm256_castpd_si256((__m256d)v);
}

// Each pixel's two halves swapped: red into word 2, alpha into word 1 (one shuffle serves both).
KR_SPAN_INLINE __m256i KRSpanSwapHalves(__m256i v)
{
    return _mm256_shuffle_epi32(v, 0xB1);
}

KR_SPAN_INLINE KRSpanD KRSpanTruncExact(KRSpanD v)
{
    return (KRSpanD)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

KR_SPAN_INLINE __m256i KRSpanConst64(int64_t x)
{
    return _mm256_set1_epi64x(x);
}

// The sign bit of each lane: bit j for lane j.
KR_SPAN_INLINE int KRSpanSignBits(KRSpanD v)
{
    return _mm256_movemask_pd((__m256d)v);
}

// Words 0 and 1 of each lane: the least of the green and alpha fractions (word 0 of g and a) and of the red and
// blue fractions' high words (word 1 of r and b); words of several steps gather through the same minimum.
KR_SPAN_INLINE __m256i KRSpanNearWords(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    return _mm256_min_epu16(_mm256_blend_epi16(KRSpanBits64(r), KRSpanBits64(g), 0x11),
                            _mm256_blend_epi16(KRSpanBits64(b), KRSpanBits64(a), 0x11));
}

// The same for the colours alone; word 0 then also holds the low fraction bits of blue, which can only send a
// step the reference's way without need.
KR_SPAN_INLINE __m256i KRSpanNearColourWords(KRSpanD r, KRSpanD g, KRSpanD b)
{
    return _mm256_min_epu16(_mm256_blend_epi16(KRSpanBits64(r), KRSpanBits64(g), 0x11), KRSpanBits64(b));
}

KR_SPAN_INLINE __m256i KRSpanNearWords(__m256i x, __m256i y)
{
    return _mm256_min_epu16(x, y);
}

// Nonzero when a lane's word 0 or 1 is at most 1.
KR_SPAN_INLINE int KRSpanAnyNear(__m256i words)
{
    __m256i zero = _mm256_cmpeq_epi16(_mm256_srli_epi16(words, 1), _mm256_setzero_si256());
    return _mm256_movemask_epi8(zero) & 0x0F0F0F0F;
}

// Alphas 0 and from full scale up, gathered over steps: word 3 of each lane holds alpha - 1 (wrapping), kept
// through the maximum.
KR_SPAN_INLINE __m256i KRSpanEdgeAlphas(__m256i gathered, __m256i pixels)
{
    return _mm256_max_epu16(gathered, _mm256_sub_epi16(pixels, _mm256_set1_epi64x(int64_t(1) << 48)));
}

KR_SPAN_INLINE bool KRSpanAnyEdgeAlpha(__m256i gathered)
{
    __m256i edge = _mm256_cmpeq_epi16(_mm256_max_epu16(gathered, _mm256_set1_epi16(int16_t(0xFEFF))), gathered);
    return (_mm256_movemask_epi8(edge) & 0xC0C0C0C0) != 0;
}

// Red and blue in word 2 of r and b, green and alpha in word 1 of g and a, into pixels: alpha and red side by side,
// their halves swapped, land in words 3 and 0.
KR_SPAN_INLINE __m256i KRSpanPackWords(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    __m256i pixels = KRSpanSwapHalves(_mm256_blend_epi16(KRSpanBits64(a), KRSpanBits64(r), 0x44));
    pixels = _mm256_blend_epi16(pixels, KRSpanBits64(g), 0x22);
    return _mm256_blend_epi16(pixels, KRSpanBits64(b), 0x44);
}

KR_SPAN_INLINE KRSpanD KRSpanMaskBytes(const uint8_t* mask)
{
    int32_t bytes;
    __builtin_memcpy(&bytes, mask, sizeof bytes);
    return (KRSpanD)_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}


#else

// Two pixels per step: one 128-bit vector of doubles per channel (SSE2 only).
constexpr int kKRSpanLanes = 2;
typedef double KRSpanD __attribute__((vector_size(16)));
typedef int64_t KRSpanM __attribute__((vector_size(16)));

KR_SPAN_INLINE __m128i KRSpanLoad(const KRPixel64* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KR_SPAN_INLINE void KRSpanStore(KRPixel64* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A 16-bit channel widened to a double without a conversion instruction or a shift, as in the AVX2 build: word
// w of each lane kept in place (the others masked off) under the exponent of 2^(52 - 16w).
template <int Word>
KR_SPAN_INLINE KRSpanD KRSpanWord(__m128i v)
{
    constexpr int64_t exponent = int64_t(1075 - 16 * Word) << 52;
    constexpr double power = double(int64_t(1) << (52 - 16 * Word));
    __m128i biased = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(int64_t(0xFFFF) << (16 * Word))),
                                  _mm_set1_epi64x(exponent));
    return (KRSpanD)_mm_sub_pd(_mm_castsi128_pd(biased), _mm_set1_pd(power));
}

KR_SPAN_INLINE KRSpanD KRSpanAlpha(__m128i v)
{
    __m128i biased = _mm_or_si128(_mm_srli_epi64(v, 48), _mm_set1_epi64x(0x4330000000000000));
    return (KRSpanD)_mm_sub_pd(_mm_castsi128_pd(biased), _mm_set1_pd(0x1p52));
}

KR_SPAN_INLINE __m128i KRSpanBroadcast(uint32_t x)
{
    return _mm_set1_epi64x(x);
}

// The alpha of each pixel scaled by the opacity in integers: (alpha × multiplier) >> 23, the product taken in
// 64 bits from the alpha and the multiplier in the low halves of the lanes.
KR_SPAN_INLINE KRSpanD KRSpanAlphaScaled(__m128i v, __m128i multiplier)
{
    __m128i e = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 48), multiplier), 23);
    __m128i biased = _mm_or_si128(e, _mm_set1_epi64x(0x4330000000000000));
    return (KRSpanD)_mm_sub_pd(_mm_castsi128_pd(biased), _mm_set1_pd(0x1p52));
}

KR_SPAN_INLINE void KRSpanColours(__m128i v, KRSpanD& r, KRSpanD& g, KRSpanD& b)
{
    r = KRSpanWord<0>(v);
    g = KRSpanWord<1>(v);
    b = KRSpanWord<2>(v);
}

KR_SPAN_INLINE __m128i KRSpanToInt(KRSpanD v)
{
    return _mm_cvttpd_epi32((__m128d)v);
}

KR_SPAN_INLINE KRSpanD KRSpanTrunc(KRSpanD v)
{
    return (KRSpanD)_mm_cvtepi32_pd(KRSpanToInt(v));
}

KR_SPAN_INLINE __m128i KRSpanPack(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    // Each result in the low two dwords, interleaved into pixels, then the low 16 bits of every dword
    // sign-extended so that the signed saturation of the SSE2 pack keeps them as they are.
    __m128i rg = _mm_unpacklo_epi32(KRSpanToInt(r), KRSpanToInt(g)); // R0 G0 R1 G1
    __m128i ba = _mm_unpacklo_epi32(KRSpanToInt(b), KRSpanToInt(a)); // B0 A0 B1 A1
    __m128i first = _mm_unpacklo_epi64(rg, ba);                      // R0 G0 B0 A0
    __m128i second = _mm_unpackhi_epi64(rg, ba);                     // R1 G1 B1 A1
    first = _mm_srai_epi32(_mm_slli_epi32(first, 16), 16);
    second = _mm_srai_epi32(_mm_slli_epi32(second, 16), 16);
    return _mm_packs_epi32(first, second);
}

KR_SPAN_INLINE KRSpanD KRSpanMaskBytes(const uint8_t* mask)
{
    return (KRSpanD)_mm_cvtepi32_pd(_mm_setr_epi32(mask[0], mask[1], 0, 0));
}

// The exact normal-mode road, as in the AVX2 build, with what SSE2 has: products and sums rounded one by one (the
// road's margins allow the extra rounding), masks for blends and shuffles.
#define KR_SPAN_FAST_NORMAL 1

KR_SPAN_INLINE KRSpanD KRSpanFma(KRSpanD a, KRSpanD b, KRSpanD c)
{
    return a * b + c;
}

KR_SPAN_INLINE __m128i KRSpanConst64(int64_t x)
{
    return _mm_set1_epi64x(x);
}

template <int Word>
KR_SPAN_INLINE KRSpanD KRSpanPlace(__m128i v, __m128i under)
{
    return (KRSpanD)_mm_castsi128_pd(_mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(int64_t(0xFFFF) << (16 * Word))),
                                                  under));
}

KR_SPAN_INLINE __m128i KRSpanBits64(KRSpanD v)
{
    return _mm_castpd_si128((__m128d)v);
}

KR_SPAN_INLINE __m128i KRSpanUpTwoWords(__m128i v)
{
    return _mm_slli_epi64(v, 32);
}

KR_SPAN_INLINE KRSpanD KRSpanTruncExact(KRSpanD v)
{
    return KRSpanTrunc(v);
}

KR_SPAN_INLINE int KRSpanSignBits(KRSpanD v)
{
    return _mm_movemask_pd((__m128d)v);
}

// As in the AVX2 build, through the byte minimum (SSE2 has no word minimum): a word at most 1 makes both its bytes
// at most 1 there; two such bytes from different channels or steps only send a step the reference's way without
// need.
KR_SPAN_INLINE __m128i KRSpanNearWords(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    return _mm_min_epu8(_mm_min_epu8(KRSpanBits64(r), KRSpanBits64(b)),
                        _mm_min_epu8(KRSpanBits64(a), _mm_slli_epi64(KRSpanBits64(g), 16)));
}

KR_SPAN_INLINE __m128i KRSpanNearWords(__m128i x, __m128i y)
{
    return _mm_min_epu8(x, y);
}

KR_SPAN_INLINE int KRSpanAnyNear(__m128i words)
{
    __m128i zero = _mm_cmpeq_epi8(_mm_subs_epu8(words, _mm_set1_epi8(1)), _mm_setzero_si128());
    int bytes = _mm_movemask_epi8(zero);
    return bytes & (bytes >> 1) & 0x0404;
}

// Alphas 0 and from full scale up, gathered over steps: adding 0x100 (wrapping) takes exactly those to 0 ... 0x100
// and the rest above; a flag per word is kept through or.
KR_SPAN_INLINE __m128i KRSpanEdgeAlphas(__m128i gathered, __m128i pixels)
{
    __m128i shifted = _mm_add_epi16(pixels, _mm_set1_epi64x(int64_t(0x100) << 48));
    __m128i above = _mm_subs_epu16(shifted, _mm_set1_epi16(0x100)); // 0 exactly at the edge alphas
    return _mm_or_si128(gathered, _mm_cmpeq_epi16(above, _mm_setzero_si128()));
}

KR_SPAN_INLINE bool KRSpanAnyEdgeAlpha(__m128i gathered)
{
    return (_mm_movemask_epi8(gathered) & 0xC0C0) != 0;
}

// Red, blue and alpha from word 2 of r, b and a, green from word 1 of g.
KR_SPAN_INLINE __m128i KRSpanPackWords(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    const __m128i word = _mm_set1_epi64x(0xFFFF);
    __m128i red = _mm_and_si128(_mm_srli_epi64(KRSpanBits64(r), 32), word);
    __m128i green = _mm_and_si128(KRSpanBits64(g), _mm_slli_epi64(word, 16));
    __m128i blue = _mm_and_si128(KRSpanBits64(b), _mm_slli_epi64(word, 32));
    __m128i alpha = _mm_slli_epi64(_mm_srli_epi64(KRSpanBits64(a), 32), 48);
    return _mm_or_si128(_mm_or_si128(red, green), _mm_or_si128(blue, alpha));
}

KR_SPAN_INLINE int KRSpanBits(KRSpanM m)
{
    return _mm_movemask_pd((__m128d)m);
}
constexpr int kKRSpanAllBits = 0x3;

KR_SPAN_INLINE KRSpanD KRSpanSelect(KRSpanM keep, KRSpanD kept, KRSpanD computed)
{
    __m128d k = (__m128d)keep;
    return (KRSpanD)_mm_or_pd(_mm_and_pd(k, (__m128d)kept), _mm_andnot_pd(k, (__m128d)computed));
}

#endif

// The per-call state of a general span, as lane masks and doubles.
struct KRSpanState {
    KRSpanM keepAlpha;
    KRSpanM keepColour;
    bool keepAny;
    decltype(KRSpanBroadcast(0)) opacityMultiplier;
    KRSpanD opacityScale; // the multiplier × 2^-23
    bool scaleOpacity;
};

// The multiplier that floors E × opacity / 100 as (E × multiplier) >> 23 for every 16-bit E and every opacity
// 0 ... 100: it is opacity × 2^23 / 100 rounded up, so the product exceeds E × opacity / 100 × 2^23 by less
// than E < 2^16, i.e. the scaled value by less than 1/128; and E × opacity / 100 lies at least 1/100 below the
// next integer. One integer multiply in place of two double multiplies, an add and a truncation.
constexpr uint32_t KRSpanOpacityMultiplier(int opacity)
{
    return static_cast<uint32_t>(((static_cast<uint64_t>(opacity) << 23) + 99) / 100);
}

// x / 65280 for an integer 0 <= x <= 65535, correctly rounded like the division but without the divider.
// 1/65280 is 0x1.010101...p-16; its first 25 bits and the next 33 give two products that are exact for a 16-bit
// x, and their one rounded sum is the correctly rounded quotient: the quotient's binary expansion repeats with
// period 8, so it never lies within the sum's 2^-80 error of a rounding midpoint. (Checked for every x.)
KR_SPAN_INLINE KRSpanD KRSpanFraction(KRSpanD x)
{
#if KR_SPAN_FAST_NORMAL
    return KRSpanFma(x, KRSpanD{} + 0x1.010101p-16, x * 0x1.01010102p-48); // the first product is exact: one rounding
#else
    return x * 0x1.010101p-16 + x * 0x1.01010102p-48;
#endif
}

// One channel of modes 1 to 12: fractions, premultiplied values, X, then X × (65280 / a).
template <int Mode>
KR_SPAN_INLINE KRSpanD KRSpanModeChannel(KRSpanD cs, KRSpanD cd, const KRBlendAlpha<KRSpanD>& k, KRSpanD scale)
{
    KRSpanD s = cs * kKRBlendUnit;
    KRSpanD d = cd * kKRBlendUnit;
    return KRBlendChannel<Mode, KRSpanD>(s, s * k.sa, d * k.da, k) * scale;
}

#if KR_SPAN_FAST_NORMAL

// The bits under a channel placed in word 2: the exponent of 2^20, so that the word counts ones and the 32 bits
// below it the fraction, and 2^-16 in that fraction; under word 1: the exponent of 2^36 and 2^-16, the last
// fraction bit there.
constexpr int64_t kKRSpanUnderWord2 = (int64_t(1023 + 20) << 52) | (int64_t(1) << 16);
constexpr int64_t kKRSpanUnderWord1 = (int64_t(1023 + 36) << 52) | 1;

// Normal mode with one rounded value per channel. The reference truncates Q = (d·(1 - Sa)·Da + s·Sa) · (1 / a),
// each step rounded. While E <= 65280 every term is not negative, so Q is the exact rational
// R = (d·(65280 - E)·D + s·E·65280) / den, den = 65280·(D + E) - D·E, within some twenty roundings of 2^-53 each,
// i.e. within 2^-31 as R < 2^16. Here R = d + (s - d)·W with den exact in doubles and W = 65280·E / den rounded once;
// each channel comes out of one multiply-add into a binade whose last bit is 2^-32 (red, blue) or 2^-16 (green),
// over the channel placed with 2^-16 in its fraction bits, so the value read is R + 2^-16 within 2^-17 and its
// integer part sits in a word the packing can take. Where its fraction is at least 2^-15, R lies more than 2^-17
// from every integer and Q truncates to that integer part too. Where it is smaller, R is an integer or within a hair
// of one (s = d, an opaque source, a transparent destination; by chance once in some 30,000 channels) and the step
// goes the reference's way. So does a step with a source alpha past full scale, where R may be negative.
// The alpha's exact value den / 65280 lies 1/65280 or more from an integer unless D·E is a multiple of 65280; then
// the reference's rounding decides the side and its own arithmetic runs. Otherwise the reference truncates it as it
// is, and so does den × (1 / 65280) placed as the channels are.
// KRNormalFast holds one step's channels and alpha, each with its integer part in a word of its own and its fraction
// below, and ec = 65280 - E.
#if KR_BLEND_SPAN_AVX2

// An alpha placed in word 1 under the exponent of 2^36 reads 2^36 + alpha, without a conversion.
constexpr int64_t kKRSpanUnderAlpha = int64_t(1023 + 36) << 52;
constexpr double kKRSpanAlphaBase = 0x1p36;

// The source alpha as the road takes it, with the bias it carries: 2^36 + E unscaled (one blend), E itself scaled by
// the opacity: (E × multiplier) × 2^-23 comes exactly out of one fused multiply-add on 2^36 + E, and truncating it is
// the integer shift.
constexpr double kKRSpanSourceBias = kKRSpanAlphaBase;
constexpr double kKRSpanScaledBias = 0.0;

KR_SPAN_INLINE KRSpanD KRSpanNormalAlpha(__m256i sv)
{
    return KRSpanPlace<1>(KRSpanSwapHalves(sv), KRSpanConst64(kKRSpanUnderAlpha));
}

KR_SPAN_INLINE KRSpanD KRSpanNormalAlphaScaled(__m256i sv, KRSpanD scale)
{
    return KRSpanTruncExact(KRSpanFma(KRSpanNormalAlpha(sv), scale, -kKRSpanAlphaBase * scale));
}

// Red and blue in word 2 (the 2^20 binade), green and alpha in word 1 (the 2^36 binade). The alphas are placed
// under the exponent of 2^36 rather than converted: the source alpha keeps the bias into E × 65280, which a fused
// multiply-add gives exactly (an integer below 2^53), and the destination alpha sheds it by an exact subtraction.
// The alpha in the 2^36 binade needs no offset: den / 65280 lies 1/65280 > 2^-16 or more from an integer or is one,
// and the product's error of 2^-36 cannot cross it.
struct KRNormalFast {
    KRSpanD r, g, b, a, ec;

    // e is the source alpha plus `bias` (0 or 2^36).
    KR_SPAN_INLINE KRNormalFast(__m256i sv, __m256i dv, KRSpanD e, double bias)
    {
        const __m256i under2 = KRSpanConst64(kKRSpanUnderWord2), under1 = KRSpanConst64(kKRSpanUnderWord1);
        const __m256i sh = KRSpanSwapHalves(sv), dh = KRSpanSwapHalves(dv);
        KRSpanD db = KRSpanPlace<1>(dh, KRSpanConst64(kKRSpanUnderAlpha));
        const KRSpanD base = KRSpanD{} + kKRSpanAlphaBase;
        ec = (bias + 65280.0) - e;
        KRSpanD numerator = bias == 0.0 ? e * 65280.0 : KRSpanFma(e, KRSpanD{} + 65280.0, KRSpanD{} - bias * 65280.0);
        // The destination alpha unbiased by a subtraction rather than a second multiply-add: the multiply-adds share
        // their two ports with the divider and set the pace, while the adders have room.
        KRSpanD den = KRSpanFma(db - base, ec, numerator); // below 2^33: exact
        KRSpanD w = numerator / den;
        KRSpanD dR = KRSpanPlace<2>(dh, under2), dG = KRSpanPlace<1>(dv, under1), dB = KRSpanPlace<2>(dv, under2);
        r = KRSpanFma(KRSpanPlace<2>(sh, under2) - dR, w, dR);
        g = KRSpanFma(KRSpanPlace<1>(sv, under1) - dG, w, dG);
        b = KRSpanFma(KRSpanPlace<2>(sv, under2) - dB, w, dB);
        a = KRSpanFma(den, KRSpanD{} + 1.0 / 65280.0, base);
    }
};

#else

// The alpha's integer part sits in word 2 like red's and blue's; the source alpha is E itself.
constexpr double kKRSpanAlphaBase = 0x1p20;
constexpr double kKRSpanSourceBias = 0.0;
constexpr double kKRSpanScaledBias = 0.0;

template <class Pixels>
KR_SPAN_INLINE KRSpanD KRSpanNormalAlpha(Pixels sv)
{
    return KRSpanAlpha(sv);
}

KR_SPAN_INLINE __m128i KRSpanNearColourWords(KRSpanD r, KRSpanD g, KRSpanD b)
{
    return KRSpanNearWords(r, g, b, r);
}

// Red, blue and alpha in word 2 (the 2^20 binade; the alpha with 2^-17 in its fraction so that a product just
// below an integer still reads as it), green in word 1.
struct KRNormalFast {
    KRSpanD r, g, b, a, ec;

    template <class Pixels>
    KR_SPAN_INLINE KRNormalFast(Pixels sv, Pixels dv, KRSpanD e, double)
    {
        KRSpanD da16 = KRSpanAlpha(dv);
        ec = 65280.0 - e;
        KRSpanD numerator = e * 65280.0;
        KRSpanD den = KRSpanFma(da16, ec, numerator); // below 2^33: exact
        KRSpanD w = numerator / den;
        const Pixels under2 = KRSpanConst64(kKRSpanUnderWord2), under1 = KRSpanConst64(kKRSpanUnderWord1);
        Pixels sr = KRSpanUpTwoWords(sv), dr = KRSpanUpTwoWords(dv);
        KRSpanD dR = KRSpanPlace<2>(dr, under2), dG = KRSpanPlace<1>(dv, under1), dB = KRSpanPlace<2>(dv, under2);
        r = KRSpanFma(KRSpanPlace<2>(sr, under2) - dR, w, dR);
        g = KRSpanFma(KRSpanPlace<1>(sv, under1) - dG, w, dG);
        b = KRSpanFma(KRSpanPlace<2>(sv, under2) - dB, w, dB);
        a = KRSpanFma(den, KRSpanD{} + 1.0 / 65280.0, KRSpanD{} + (0x1p20 + 0x1p-17));
    }
};

#endif

// One step on its own: false, changing nothing, when it must go the reference's way. An alpha whose exact value is
// an integer (D·E a multiple of 65280, as over an opaque destination) takes the reference's arithmetic, whose
// rounding decides the side, and the colours stay.
template <class Pixels>
KR_SPAN_INLINE bool KRNormalFastStep(KRPixel64* dst, Pixels sv, Pixels dv, KRSpanD e, KRSpanD da16, int skipBits)
{
    KRNormalFast f(sv, dv, e, 0.0);
    const int off = skipBits | KRSpanSignBits(f.ec);
    if ((off | KRSpanAnyNear(KRSpanNearWords(f.r, f.g, f.b, f.a))) != 0) {
        if ((off | KRSpanAnyNear(KRSpanNearColourWords(f.r, f.g, f.b))) != 0)
            return false;
        KRSpanD sa = KRSpanFraction(e);
        KRSpanD da = KRSpanFraction(da16);
        f.a = KRSpanTruncExact(((da + sa) - da * sa) * 65280.0) + kKRSpanAlphaBase;
    }
    KRSpanStore(dst, KRSpanPackWords(f.r, f.g, f.b, f.a));
    return true;
}

// The source alpha scaled by the opacity, as the road takes it.
template <class Pixels>
KR_SPAN_INLINE KRSpanD KRNormalScaledAlpha(Pixels sv, const KRSpanState& st)
{
#if KR_BLEND_SPAN_AVX2
    return KRSpanNormalAlphaScaled(sv, st.opacityScale);
#else
    return KRSpanAlphaScaled(sv, st.opacityMultiplier);
#endif
}

// Steps per block of the blocked road.
constexpr int kKRNormalBlockSteps = 4;

#if !KR_BLEND_SPAN_AVX2

// SSE2 moves pixels with masks and shifts only, which per pixel cost more than the arithmetic, so its blocks go
// through four pixels at a time in planes: the 16-bit channels are sorted by interleaving into red-green and
// blue-alpha planes once, each channel interleaved with its exponent and offset words straight into two vectors of
// doubles, and the results gathered back into pixels once. The arithmetic is KRNormalFast's, lane for lane.
struct KRNormalQuad {
    __m128i first, second; // pixels 0 and 1, 2 and 3
    __m128i nearWords;     // the fraction words, halved, in the high word of each dword

    // The planes of pixels 0 to 3: red and green (four words each), blue and alpha.
    static KR_SPAN_INLINE void Planes(__m128i p0, __m128i p1, __m128i& rg, __m128i& ba)
    {
        __m128i a = _mm_unpacklo_epi16(p0, p1), b = _mm_unpackhi_epi16(p0, p1);
        rg = _mm_unpacklo_epi16(a, b);
        ba = _mm_unpackhi_epi16(a, b);
    }

    // The dwords of two result vectors that hold each integer in the low word (high dwords) or each fraction's high
    // word in the high word (low dwords).
    static KR_SPAN_INLINE __m128i HighDwords(KRSpanD first, KRSpanD second)
    {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps((__m128d)first), _mm_castpd_ps((__m128d)second),
                                               _MM_SHUFFLE(3, 1, 3, 1)));
    }

    static KR_SPAN_INLINE __m128i LowDwords(KRSpanD first, KRSpanD second)
    {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps((__m128d)first), _mm_castpd_ps((__m128d)second),
                                               _MM_SHUFFLE(2, 0, 2, 0)));
    }

    // One channel of the four pixels, from the low (Half 0) or high four words of the source and destination
    // planes: the destination placed in word 2 over the offset, then d + (s - d)·W; returns the integers' dwords and
    // adds the fractions' halved high words to `nearWords`. The difference s - d comes from the channels' dwords by an
    // integer subtraction (their exponent words cancel) and a conversion, both exact: the source then needs no
    // interleave with the offset, and interleaves (with the divider) are what set the pace here, on two of the
    // processor's vector ports.
    template <int Half>
    KR_SPAN_INLINE __m128i Channel(__m128i sPlane, __m128i dPlane, const KRSpanD (&w)[2])
    {
        const __m128i exponent = _mm_set1_epi16(int16_t(kKRSpanUnderWord2 >> 48));
        const __m128i offset = _mm_set1_epi32(int32_t(kKRSpanUnderWord2 & 0xFFFFFFFF));
        __m128i sHigh = Half == 0 ? _mm_unpacklo_epi16(sPlane, exponent) : _mm_unpackhi_epi16(sPlane, exponent);
        __m128i dHigh = Half == 0 ? _mm_unpacklo_epi16(dPlane, exponent) : _mm_unpackhi_epi16(dPlane, exponent);
        KRSpanD d0 = (KRSpanD)_mm_castsi128_pd(_mm_unpacklo_epi32(offset, dHigh));
        KRSpanD d1 = (KRSpanD)_mm_castsi128_pd(_mm_unpackhi_epi32(offset, dHigh));
        __m128i difference = _mm_sub_epi32(sHigh, dHigh);
        KRSpanD c0 = (KRSpanD)_mm_cvtepi32_pd(difference) * w[0] + d0;
        KRSpanD c1 = (KRSpanD)_mm_cvtepi32_pd(_mm_shuffle_epi32(difference, 0xEE)) * w[1] + d1;
        Near(c0, c1);
        return HighDwords(c0, c1);
    }

    KR_SPAN_INLINE void Near(KRSpanD c0, KRSpanD c1)
    {
        nearWords = _mm_min_epi16(nearWords, _mm_srli_epi16(LowDwords(c0, c1), 1));
    }

    template <bool Scaled>
    KR_SPAN_INLINE void Compute(__m128i s0, __m128i s1, __m128i d0, __m128i d1, const KRSpanState& st)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i srg, sba, drg, dba;
        Planes(s0, s1, srg, sba);
        Planes(d0, d1, drg, dba);
        __m128i sa = _mm_unpackhi_epi16(sba, zero), da = _mm_unpackhi_epi16(dba, zero);
        KRSpanD w[2], a[2];
        for (int h = 0; h < 2; h++) {
            __m128i sah = h == 0 ? sa : _mm_shuffle_epi32(sa, 0xEE), dah = h == 0 ? da : _mm_shuffle_epi32(da, 0xEE);
            KRSpanD e = (KRSpanD)_mm_cvtepi32_pd(sah);
            if constexpr (Scaled)
                e = KRSpanTrunc(e * st.opacityScale);
            KRSpanD ec = 65280.0 - e;
            KRSpanD numerator = e * 65280.0;
            KRSpanD den = (KRSpanD)_mm_cvtepi32_pd(dah) * ec + numerator; // below 2^33: exact
            w[h] = numerator / den;
            a[h] = den * (1.0 / 65280.0) + (0x1p20 + 0x1p-17);
        }
        nearWords = _mm_srli_epi16(LowDwords(a[0], a[1]), 1);
        __m128i red = Channel<0>(srg, drg, w), green = Channel<1>(srg, drg, w), blue = Channel<0>(sba, dba, w);
        // Each integer with the exponent's word above it: the exponent cleared, green and alpha moved up over it.
        const __m128i exponent = _mm_set1_epi32(int32_t(uint32_t(kKRSpanUnderWord2 >> 48) << 16));
        __m128i rg = _mm_or_si128(_mm_xor_si128(red, exponent), _mm_slli_epi32(green, 16));
        __m128i ba = _mm_or_si128(_mm_xor_si128(blue, exponent), _mm_slli_epi32(HighDwords(a[0], a[1]), 16));
        first = _mm_unpacklo_epi32(rg, ba);
        second = _mm_unpackhi_epi32(rg, ba);
    }
};

#endif

// A block of steps without a test per step: moving the test results to a general register every step costs more
// than the arithmetic they guard, so they are gathered in a vector and read once, and the results wait in registers
// until then. The block is declined up front (1) when a source alpha is 0 or from full scale up, whose shortcuts and
// limits the per-step road keeps; it is done (0), or left untouched (2) when a result lay near an integer, for the
// per-step road to take over. Whether the opacity scales the alphas is decided once per span.
#if !KR_BLEND_SPAN_AVX2

template <bool Scaled>
KR_SPAN_INLINE int KRNormalBlock(KRPixel64* dst, const KRPixel64* src, const KRSpanState& st)
{
    constexpr int kQuads = kKRNormalBlockSteps * kKRSpanLanes / 4;
    __m128i edges = KRSpanEdgeAlphas(KRSpanConst64(0), KRSpanLoad(src));
    for (int k = 1; k < kKRNormalBlockSteps; k++)
        edges = KRSpanEdgeAlphas(edges, KRSpanLoad(src + k * kKRSpanLanes));
    if (KRSpanAnyEdgeAlpha(edges))
        return 1;

    __m128i results[2 * kQuads];
    __m128i fractions;
    for (int k = 0; k < kQuads; k++) {
        KRNormalQuad q;
        q.Compute<Scaled>(KRSpanLoad(src + 4 * k), KRSpanLoad(src + 4 * k + 2), KRSpanLoad(dst + 4 * k),
                          KRSpanLoad(dst + 4 * k + 2), st);
        fractions = k == 0 ? q.nearWords : _mm_min_epi16(fractions, q.nearWords);
        results[2 * k] = q.first;
        results[2 * k + 1] = q.second;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(fractions, _mm_setzero_si128())) & 0xCCCC)
        return 2;
    for (int k = 0; k < 2 * kQuads; k++)
        KRSpanStore(dst + 2 * k, results[k]);
    return 0;
}

#else

template <bool Scaled>
KR_SPAN_INLINE int KRNormalBlock(KRPixel64* dst, const KRPixel64* src, const KRSpanState& st)
{
    using Pixels = decltype(KRSpanLoad(src));
    Pixels edges = KRSpanEdgeAlphas(KRSpanConst64(0), KRSpanLoad(src));
    for (int k = 1; k < kKRNormalBlockSteps; k++)
        edges = KRSpanEdgeAlphas(edges, KRSpanLoad(src + k * kKRSpanLanes));
    if (KRSpanAnyEdgeAlpha(edges))
        return 1;

    Pixels results[kKRNormalBlockSteps];
    Pixels fractions;
    for (int k = 0; k < kKRNormalBlockSteps; k++) {
        Pixels sv = KRSpanLoad(src + k * kKRSpanLanes);
        Pixels dv = KRSpanLoad(dst + k * kKRSpanLanes);
        KRNormalFast f = Scaled ? KRNormalFast(sv, dv, KRNormalScaledAlpha(sv, st), kKRSpanScaledBias)
                                : KRNormalFast(sv, dv, KRSpanNormalAlpha(sv), kKRSpanSourceBias);
        Pixels nearWords = KRSpanNearWords(f.r, f.g, f.b, f.a);
        fractions = k == 0 ? nearWords : KRSpanNearWords(fractions, nearWords);
        results[k] = KRSpanPackWords(f.r, f.g, f.b, f.a);
    }
    if (KRSpanAnyNear(fractions))
        return 2;
    for (int k = 0; k < kKRNormalBlockSteps; k++)
        KRSpanStore(dst + k * kKRSpanLanes, results[k]);
    return 0;
}

#endif

#endif

// One step of a span. The source alpha after opacity and mask is E; lanes with E = 0 keep the destination
// exactly (their arithmetic may give NaN, which the final select discards). A plain span has no opacity, mask
// or kept values; a general one takes them from the state. Steps that a normal-mode block passed on (Fast false)
// skip the exact road, which has just failed on their kind of content.
template <int Mode, bool Plain, bool Fast = true>
KR_SPAN_INLINE void KRBlendStep(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, const KRSpanState& st)
{
    auto sv = KRSpanLoad(src);
    KRSpanD e;
    if constexpr (!Plain)
        e = st.scaleOpacity ? KRSpanAlphaScaled(sv, st.opacityMultiplier) : KRSpanAlpha(sv);
    else
        e = KRSpanAlpha(sv);
    if constexpr (!Plain) {
        // The floor of (E × k) / 255 in doubles: the product is exact and the bias (half a step of the
        // divisor) keeps the truncation on the integer quotient for every 16-bit E.
        if (mask)
            e = KRSpanTrunc(e * KRSpanMaskBytes(mask) * (1.0 / 255.0) + 0.5 / 255.0);
    }
    KRSpanM skip = e == 0.0;
    const int skipBits = KRSpanBits(skip);
    if (skipBits == kKRSpanAllBits)
        return;

    auto dv = KRSpanLoad(dst);
    KRSpanD da16 = KRSpanAlpha(dv);
    if constexpr (Mode == kKRBlendNormal && Plain) {
        // An opaque source (Sa = 1 exactly) makes the weight of the destination colour 0 and each channel
        // trunc(c_s × (1 / a)) with a = (Da + 1) - Da; over an opaque destination a is 1 exactly and the result
        // is the source pixel itself. Painted layers are mostly like this.
        if (KRSpanBits(e == 65280.0) == kKRSpanAllBits) {
            if (KRSpanBits(da16 == 65280.0) == kKRSpanAllBits) {
                KRSpanStore(dst, sv);
                return;
            }
            KRSpanD da = KRSpanFraction(da16);
            KRSpanD sum = (da + 1.0) - da;
            KRSpanD inv = 1.0 / sum;
            KRSpanD sr, sg, sb;
            KRSpanColours(sv, sr, sg, sb);
            KRSpanStore(dst, KRSpanPack(sr * inv, sg * inv, sb * inv, sum * 65280.0));
            return;
        }
    }

#if KR_SPAN_FAST_NORMAL
    if constexpr (Mode == kKRBlendNormal && Fast) {
        bool keeps = false;
        if constexpr (!Plain)
            keeps = st.keepAny;
        if (!keeps && KRNormalFastStep(dst, sv, dv, e, da16, skipBits))
            return;
    }
#endif

    KRSpanD sa = KRSpanFraction(e);
    KRSpanD da = KRSpanFraction(da16);
    KRSpanD dr, dg, db;
    KRSpanColours(dv, dr, dg, db);
    KRSpanD r = dr, g = dg, b = db, a;
    // Lanes that keep their destination values: skipped pixels, plus what the flags keep. Mostly none, so
    // the selects are passed over as a whole.
    bool selects = skipBits != 0;
    if constexpr (!Plain)
        selects = selects || st.keepAny;

    if constexpr (Mode == kKRBlendErase) {
        a = (1.0 - sa) * da * 65280.0;
        if (skipBits != 0)
            a = KRSpanSelect(skip, da16, a);
    } else {
        KRSpanD sum = (da + sa) - da * sa;
        a = sum * 65280.0;
        KRSpanM keepColour = skip, keepAlpha = skip;
        if constexpr (!Plain) {
            keepColour |= st.keepColour;
            keepAlpha |= st.keepAlpha;
        }
        if constexpr (Mode < kKRBlendErase) {
            KRSpanD sr, sg, sb;
            KRSpanColours(sv, sr, sg, sb);
            if constexpr (Mode == kKRBlendNormal) {
                KRSpanD weight = (1.0 - sa) * da;
                KRSpanD inv = 1.0 / sum;
                r = (dr * weight + sr * sa) * inv;
                g = (dg * weight + sg * sa) * inv;
                b = (db * weight + sb * sa) * inv;
            } else {
                KRBlendAlpha<KRSpanD> k = KRBlendMakeAlpha<KRSpanD>(sa, da);
                KRSpanD scale = 65280.0 / sum;
                r = KRSpanModeChannel<Mode>(sr, dr, k, scale);
                g = KRSpanModeChannel<Mode>(sg, dg, k, scale);
                b = KRSpanModeChannel<Mode>(sb, db, k, scale);
            }
            if (selects) {
                r = KRSpanSelect(keepColour, dr, r);
                g = KRSpanSelect(keepColour, dg, g);
                b = KRSpanSelect(keepColour, db, b);
            }
        }
        if (selects)
            a = KRSpanSelect(keepAlpha, da16, a);
    }
    KRSpanStore(dst, KRSpanPack(r, g, b, a));
}

#if KR_SPAN_FAST_NORMAL

// The steps of one block that the blocked road passed on. Out of line in the SSE2 build, whose block loop otherwise
// loses registers to them; the AVX2 build measures faster with them inline.
#if KR_BLEND_SPAN_AVX2
#define KR_SPAN_STEPS_INLINE KR_SPAN_INLINE
#else
#define KR_SPAN_STEPS_INLINE __attribute__((noinline))
#endif

template <bool Plain, bool Fast>
KR_SPAN_STEPS_INLINE void KRNormalSteps(KRPixel64* dst, const KRPixel64* src, const KRSpanState& st)
{
    for (int k = 0; k < kKRNormalBlockSteps * kKRSpanLanes; k += kKRSpanLanes)
        KRBlendStep<kKRBlendNormal, Plain, Fast>(dst + k, src + k, nullptr, st);
}

// The whole blocks of a normal-mode span without a mask or kept values; returns how many pixels they covered. A block
// left to the per-step road goes through it on the exact road, which sends only the steps with a result near an
// integer the reference's way: ordinary content meets such a result once in some hundred blocks (mostly an alpha whose
// exact value is an integer), and skipping the road for long after each would cost more than the misses. A second
// miss soon after says the content lands on integers often (flat colours, 8-bit values, an opaque canvas at part
// opacity); then the next few blocks go step by step on the reference's arithmetic, which would otherwise pay for
// every block twice.
template <bool Plain, bool Scaled>
KR_SPAN_INLINE int KRNormalBlocks(KRPixel64* dst, const KRPixel64* src, int count, const KRSpanState& st)
{
    constexpr int kBlock = kKRNormalBlockSteps * kKRSpanLanes;
    constexpr int kSoon = 8; // a miss after fewer blocks done on the road since the last one is a second
    int stepwise = 0;
    int sinceMiss = kSoon;
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        // Every 64-byte line of both rows, 2 KB ahead: a block spans one or two lines of each, and at this pace the
        // nearer distance of the per-step loop leaves the block waiting on memory.
        for (int line = 0; line < kBlock * int(sizeof(KRPixel64)); line += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(src + i) + 2048 + line, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dst + i) + 2048 + line, _MM_HINT_T0);
        }
        int done = 1;
        if (stepwise > 0)
            stepwise--;
        else
            done = KRNormalBlock<Scaled>(dst + i, src + i, st);
        if (done == 0) {
            sinceMiss++;
            continue;
        }
        if (done == 2) {
            bool lone = sinceMiss >= kSoon;
            sinceMiss = 0;
            if (lone) {
                KRNormalSteps<Plain, true>(dst + i, src + i, st);
                continue;
            }
            stepwise = 8;
        }
        KRNormalSteps<Plain, false>(dst + i, src + i, st);
    }
    return i;
}

#endif

template <int Mode, bool Plain>
void KRBlendSpan(KRPixel64* dst, const KRPixel64* src, int count, const KRBlendSpanArgs& args)
{
    KRSpanState st;
    st.keepAlpha = KRSpanM{} - (args.keepDstAlpha ? 1 : 0);
    st.keepColour = KRSpanM{} - (args.keepDstColour ? 1 : 0);
    st.keepAny = args.keepDstAlpha || args.keepDstColour;
    st.opacityMultiplier = KRSpanBroadcast(KRSpanOpacityMultiplier(args.opacity));
    st.opacityScale = KRSpanD{} + double(KRSpanOpacityMultiplier(args.opacity)) * 0x1p-23;
    st.scaleOpacity = args.opacity != 100;
    const uint8_t* mask = Plain ? nullptr : args.mask;

    int i = 0;
#if KR_SPAN_FAST_NORMAL
    if constexpr (Mode == kKRBlendNormal) {
        if (!mask && !st.keepAny)
            i = !Plain && st.scaleOpacity ? KRNormalBlocks<Plain, true>(dst, src, count, st)
                                          : KRNormalBlocks<Plain, false>(dst, src, count, st);
    }
#endif
    for (; i + kKRSpanLanes <= count; i += kKRSpanLanes) {
        // Both rows are asked for 1 KB ahead: where the arithmetic is light (transparent or opaque areas) the
        // kernel otherwise waits on memory the hardware prefetcher brings in too late.
        _mm_prefetch(reinterpret_cast<const char*>(src + i) + 1024, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(dst + i) + 1024, _MM_HINT_T0);
        KRBlendStep<Mode, Plain>(dst + i, src + i, mask ? mask + i : nullptr, st);
    }
    if (i < count) {
        // The last pixels go through a padded step whose extra lanes have alpha 0.
        KRPixel64 d[kKRSpanLanes] = {}, s[kKRSpanLanes] = {};
        uint8_t m[kKRSpanLanes] = {};
        int n = count - i;
        __builtin_memcpy(d, dst + i, n * sizeof(KRPixel64));
        __builtin_memcpy(s, src + i, n * sizeof(KRPixel64));
        if (mask)
            __builtin_memcpy(m, mask + i, n);
        KRBlendStep<Mode, Plain>(d, s, mask ? m : nullptr, st);
        __builtin_memcpy(dst + i, d, n * sizeof(KRPixel64));
    }
}

} // namespace

#ifdef KR_BLEND_SPAN_TABLE

#define KR_BLEND_SPAN_ROW(mode) {&KRBlendSpan<mode, true>, &KRBlendSpan<mode, false>}

extern const KRBlendSpanFn KR_BLEND_SPAN_TABLE[kKRBlendSpanModes][2] = {
    KR_BLEND_SPAN_ROW(0),  KR_BLEND_SPAN_ROW(1),  KR_BLEND_SPAN_ROW(2),  KR_BLEND_SPAN_ROW(3),  KR_BLEND_SPAN_ROW(4),
    KR_BLEND_SPAN_ROW(5),  KR_BLEND_SPAN_ROW(6),  KR_BLEND_SPAN_ROW(7),  KR_BLEND_SPAN_ROW(8),  KR_BLEND_SPAN_ROW(9),
    KR_BLEND_SPAN_ROW(10), KR_BLEND_SPAN_ROW(11), KR_BLEND_SPAN_ROW(12), KR_BLEND_SPAN_ROW(13), KR_BLEND_SPAN_ROW(14),
};

#undef KR_BLEND_SPAN_ROW

#endif

#undef KR_SPAN_STEPS_INLINE
#undef KR_SPAN_INLINE

#pragma GCC diagnostic pop
