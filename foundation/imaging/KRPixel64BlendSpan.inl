// The blend-span kernels, written once with GCC vectors and compiled once per instruction set: the file
// that includes this defines KR_BLEND_SPAN_TABLE and, for a wider set, switches the target first. Everything
// here has internal linkage so the two compilations never share a function.
//
// Pixels go through in steps of two (SSE2) or four (AVX2), one double lane per pixel and one vector per
// channel. Each lane computes exactly the scalar formula in the same order of operations; nothing is fused
// or reassociated (neither target has FMA), which keeps every result bit-identical to the plain reference.
// The includer defines KR_BLEND_SPAN_AVX2 to 1 for the wide build and has included <immintrin.h>.

#ifndef KR_BLEND_SPAN_TABLE
#error "define KR_BLEND_SPAN_TABLE before including KRPixel64BlendSpan.inl"
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define KR_SPAN_INLINE inline __attribute__((always_inline))

#if KR_BLEND_SPAN_AVX2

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

KR_SPAN_INLINE KRSpanD KRSpanAlpha(__m256i v)
{
    // Alpha is the top word of each 64-bit pixel.
    __m256i a = _mm256_srli_epi64(v, 48);
    a = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    return (KRSpanD)_mm256_cvtepi32_pd(_mm256_castsi256_si128(a));
}

KR_SPAN_INLINE void KRSpanColours(__m256i v, KRSpanD& r, KRSpanD& g, KRSpanD& b)
{
    // Within each 128-bit lane gather the channel pairs (R0 R1 G0 G1 B0 B1 A0 A1), then order the pairs
    // channel by channel across the lanes and widen to 32 bits.
    const __m256i byChannel = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                               3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    __m256i t = _mm256_shuffle_epi8(v, byChannel);
    t = _mm256_permutevar8x32_epi32(t, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    __m256i rg = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(t));
    __m256i ba = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(t, 1));
    r = (KRSpanD)_mm256_cvtepi32_pd(_mm256_castsi256_si128(rg));
    g = (KRSpanD)_mm256_cvtepi32_pd(_mm256_extracti128_si256(rg, 1));
    b = (KRSpanD)_mm256_cvtepi32_pd(_mm256_castsi256_si128(ba));
}

// Truncation toward zero through a 32-bit int, as the scalar conversion does.
KR_SPAN_INLINE __m128i KRSpanToInt(KRSpanD v)
{
    return _mm256_cvttpd_epi32((__m256d)v);
}

KR_SPAN_INLINE KRSpanD KRSpanTrunc(KRSpanD v)
{
    return (KRSpanD)_mm256_cvtepi32_pd(KRSpanToInt(v));
}

// Keeps the low 16 bits of each result, then interleaves the channels back into pixels.
KR_SPAN_INLINE __m256i KRSpanPack(KRSpanD r, KRSpanD g, KRSpanD b, KRSpanD a)
{
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    __m128i rg = _mm_packus_epi32(_mm_and_si128(KRSpanToInt(r), low16), _mm_and_si128(KRSpanToInt(g), low16));
    __m128i ba = _mm_packus_epi32(_mm_and_si128(KRSpanToInt(b), low16), _mm_and_si128(KRSpanToInt(a), low16));
    __m128i rb = _mm_unpacklo_epi16(rg, ba);
    __m128i ga = _mm_unpackhi_epi16(rg, ba);
    return _mm256_setr_m128i(_mm_unpacklo_epi16(rb, ga), _mm_unpackhi_epi16(rb, ga));
}

KR_SPAN_INLINE KRSpanD KRSpanMaskBytes(const uint8_t* mask)
{
    int32_t bytes;
    __builtin_memcpy(&bytes, mask, sizeof bytes);
    return (KRSpanD)_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

KR_SPAN_INLINE bool KRSpanAll(KRSpanM m)
{
    return _mm256_movemask_pd((__m256d)m) == 0xF;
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

KR_SPAN_INLINE KRSpanD KRSpanAlpha(__m128i v)
{
    __m128i a = _mm_srli_epi64(v, 48);
    return (KRSpanD)_mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)));
}

KR_SPAN_INLINE void KRSpanColours(__m128i v, KRSpanD& r, KRSpanD& g, KRSpanD& b)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i p0 = _mm_unpacklo_epi16(v, zero); // R0 G0 B0 A0
    __m128i p1 = _mm_unpackhi_epi16(v, zero); // R1 G1 B1 A1
    __m128i rg = _mm_unpacklo_epi32(p0, p1);  // R0 R1 G0 G1
    __m128i ba = _mm_unpackhi_epi32(p0, p1);  // B0 B1 A0 A1
    r = (KRSpanD)_mm_cvtepi32_pd(rg);
    g = (KRSpanD)_mm_cvtepi32_pd(_mm_unpackhi_epi64(rg, rg));
    b = (KRSpanD)_mm_cvtepi32_pd(ba);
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
    // Each result in the low two dwords; keep the low 16 bits and move them into words without the
    // signed saturation of the SSE2 pack (bias by 0x8000 before and after).
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i rg = _mm_unpacklo_epi64(KRSpanToInt(r), KRSpanToInt(g)); // R0 R1 G0 G1
    __m128i ba = _mm_unpacklo_epi64(KRSpanToInt(b), KRSpanToInt(a)); // B0 B1 A0 A1
    rg = _mm_sub_epi32(_mm_and_si128(rg, low16), bias32);
    ba = _mm_sub_epi32(_mm_and_si128(ba, low16), bias32);
    __m128i words = _mm_xor_si128(_mm_packs_epi32(rg, ba), bias16); // R0 R1 G0 G1 B0 B1 A0 A1
    __m128i rb = _mm_unpacklo_epi16(words, _mm_unpackhi_epi64(words, words)); // R0 B0 R1 B1 G0 A0 G1 A1
    return _mm_unpacklo_epi16(rb, _mm_unpackhi_epi64(rb, rb));                  // R0 G0 B0 A0 R1 G1 B1 A1
}

KR_SPAN_INLINE KRSpanD KRSpanMaskBytes(const uint8_t* mask)
{
    return (KRSpanD)_mm_cvtepi32_pd(_mm_setr_epi32(mask[0], mask[1], 0, 0));
}

KR_SPAN_INLINE bool KRSpanAll(KRSpanM m)
{
    return _mm_movemask_pd((__m128d)m) == 0x3;
}

#endif

// The per-call state a step needs, as lane masks and doubles.
struct KRSpanState {
    KRSpanM keepAlpha;
    KRSpanM keepColour;
    double opacity;
    bool scaleOpacity;
    bool plain; // nothing kept, nothing scaled: an opaque source over an opaque destination is the source
};

// One channel of modes 1 to 12: fractions, premultiplied values, X, then X × (65280 / a).
template <int Mode>
KR_SPAN_INLINE KRSpanD KRSpanModeChannel(KRSpanD cs, KRSpanD cd, const KRBlendAlpha<KRSpanD>& k, KRSpanD scale)
{
    KRSpanD s = cs * kKRBlendUnit;
    KRSpanD d = cd * kKRBlendUnit;
    return KRBlendChannel<Mode, KRSpanD>(s, s * k.sa, d * k.da, k) * scale;
}

// One step of a span. The source alpha after opacity and mask is E; lanes with E = 0 keep the destination
// exactly (their arithmetic may give NaN, which the final select discards).
template <int Mode, bool Scaled>
KR_SPAN_INLINE void KRBlendStep(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, const KRSpanState& st)
{
    auto sv = KRSpanLoad(src);
    KRSpanD e = KRSpanAlpha(sv);
    if constexpr (Scaled) {
        // Floors of (E × opacity) / 100 and (E × k) / 255 in doubles: the products are exact and the bias
        // (half a step of the divisor) keeps the truncation on the integer quotient for every 16-bit E.
        if (st.scaleOpacity)
            e = KRSpanTrunc(e * st.opacity * 0.01 + 0.005);
        if (mask)
            e = KRSpanTrunc(e * KRSpanMaskBytes(mask) * (1.0 / 255.0) + 0.5 / 255.0);
    }
    KRSpanM skip = e == 0.0;
    if (KRSpanAll(skip))
        return;

    auto dv = KRSpanLoad(dst);
    KRSpanD da16 = KRSpanAlpha(dv);
    if constexpr (Mode == kKRBlendNormal && !Scaled) {
        // Sa = Da = 1 gives a = 1, weight 0 and inverse 1 exactly: the result is the source pixel.
        if (st.plain && KRSpanAll(e == 65280.0) && KRSpanAll(da16 == 65280.0)) {
            KRSpanStore(dst, sv);
            return;
        }
    }

    KRSpanD sa = e / 65280.0;
    KRSpanD da = da16 / 65280.0;
    KRSpanD dr, dg, db;
    KRSpanColours(dv, dr, dg, db);
    KRSpanD r = dr, g = dg, b = db, a;
    KRSpanM keepAlpha = skip | st.keepAlpha;

    if constexpr (Mode == kKRBlendErase) {
        a = (1.0 - sa) * da * 65280.0;
        keepAlpha = skip;
    } else {
        KRSpanD sum = (da + sa) - da * sa;
        a = sum * 65280.0;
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
            KRSpanM keepColour = skip | st.keepColour;
            r = keepColour ? dr : r;
            g = keepColour ? dg : g;
            b = keepColour ? db : b;
        }
    }
    a = keepAlpha ? da16 : a;
    KRSpanStore(dst, KRSpanPack(r, g, b, a));
}

template <int Mode, bool Scaled>
void KRBlendSpan(KRPixel64* dst, const KRPixel64* src, int count, const KRBlendSpanArgs& args)
{
    KRSpanState st;
    st.keepAlpha = KRSpanM{} - (args.keepDstAlpha ? 1 : 0);
    st.keepColour = KRSpanM{} - (args.keepDstColour ? 1 : 0);
    st.opacity = args.opacity;
    st.scaleOpacity = args.opacity != 100;
    st.plain = !args.keepDstAlpha && !args.keepDstColour;
    const uint8_t* mask = Scaled ? args.mask : nullptr;

    int i = 0;
    for (; i + kKRSpanLanes <= count; i += kKRSpanLanes)
        KRBlendStep<Mode, Scaled>(dst + i, src + i, mask ? mask + i : nullptr, st);
    if (i < count) {
        // The last pixels go through a padded step whose extra lanes have alpha 0.
        KRPixel64 d[kKRSpanLanes] = {}, s[kKRSpanLanes] = {};
        uint8_t m[kKRSpanLanes] = {};
        int n = count - i;
        __builtin_memcpy(d, dst + i, n * sizeof(KRPixel64));
        __builtin_memcpy(s, src + i, n * sizeof(KRPixel64));
        if (mask)
            __builtin_memcpy(m, mask + i, n);
        KRBlendStep<Mode, Scaled>(d, s, mask ? m : nullptr, st);
        __builtin_memcpy(dst + i, d, n * sizeof(KRPixel64));
    }
}

} // namespace

#define KR_BLEND_SPAN_ROW(mode) {&KRBlendSpan<mode, false>, &KRBlendSpan<mode, true>}

extern const KRBlendSpanFn KR_BLEND_SPAN_TABLE[kKRBlendSpanModes][2] = {
    KR_BLEND_SPAN_ROW(0),  KR_BLEND_SPAN_ROW(1),  KR_BLEND_SPAN_ROW(2),  KR_BLEND_SPAN_ROW(3),  KR_BLEND_SPAN_ROW(4),
    KR_BLEND_SPAN_ROW(5),  KR_BLEND_SPAN_ROW(6),  KR_BLEND_SPAN_ROW(7),  KR_BLEND_SPAN_ROW(8),  KR_BLEND_SPAN_ROW(9),
    KR_BLEND_SPAN_ROW(10), KR_BLEND_SPAN_ROW(11), KR_BLEND_SPAN_ROW(12), KR_BLEND_SPAN_ROW(13), KR_BLEND_SPAN_ROW(14),
};

#undef KR_BLEND_SPAN_ROW
#undef KR_SPAN_INLINE

#pragma GCC diagnostic pop
