#pragma once

// Run lengths the colour searches take in whole vectors: how many leading bytes are zero or nonzero,
// and how many leading 64-bit pixels equal a given one, forward from the pointer or backward from it
// (the pointer's element first, then the ones before it). SSE2 only, 16 bytes at a time, the tail one
// element at a time; each returns a count in 0 .. n.
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

inline int LowestSetBit(uint32_t bits)
{
    return __builtin_ctz(bits);
}

// Leading bytes equal to zero (nonzero when Zero is false).
template <bool Zero>
inline int ByteRun(const uint8_t* bytes, int n)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        if (!Zero)
            hits ^= 0xFFFFu;
        if (hits != 0xFFFFu)
            return i + LowestSetBit(~hits);
    }
    while (i < n && (bytes[i] == 0) == Zero)
        i++;
    return i;
}

// Bytes equal to zero (nonzero when Zero is false) from bytes[0] down to bytes[1 - n].
template <bool Zero>
inline int ByteRunBack(const uint8_t* bytes, int n)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes - i - 15));
        uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        if (!Zero)
            hits ^= 0xFFFFu;
        if (hits != 0xFFFFu)
            return i + __builtin_clz(~hits << 16);
    }
    while (i < n && (bytes[-i] == 0) == Zero)
        i++;
    return i;
}

inline int ZeroRun(const uint8_t* bytes, int n)
{
    return ByteRun<true>(bytes, n);
}

inline int NonZeroRun(const uint8_t* bytes, int n)
{
    return ByteRun<false>(bytes, n);
}

inline int ZeroRunBack(const uint8_t* bytes, int n)
{
    return ByteRunBack<true>(bytes, n);
}

inline int NonZeroRunBack(const uint8_t* bytes, int n)
{
    return ByteRunBack<false>(bytes, n);
}

inline uint64_t RawPixel(const void* pixel)
{
    uint64_t v;
    std::memcpy(&v, pixel, sizeof v);
    return v;
}

// Leading 8-byte pixels equal to value, four to a step.
inline int EqualPixelRun(const void* pixels, int n, uint64_t value)
{
    const auto* p = static_cast<const uint8_t*>(pixels);
    const __m128i v = _mm_set1_epi64x(static_cast<long long>(value));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i)), v);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i + 16)), v);
        const uint32_t hits = uint32_t(_mm_movemask_epi8(a)) | (uint32_t(_mm_movemask_epi8(b)) << 16);
        if (hits != 0xFFFFFFFFu)
            return i + LowestSetBit(~hits) / 8;
    }
    while (i < n && RawPixel(p + 8 * i) == value)
        i++;
    return i;
}

// 8-byte pixels equal to value from pixels[0] down to pixels[1 - n], four to a step.
inline int EqualPixelRunBack(const void* pixels, int n, uint64_t value)
{
    const auto* p = static_cast<const uint8_t*>(pixels);
    const __m128i v = _mm_set1_epi64x(static_cast<long long>(value));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t* low = p - 8 * (i + 3);
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)), v);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 16)), v);
        const uint32_t hits = uint32_t(_mm_movemask_epi8(a)) | (uint32_t(_mm_movemask_epi8(b)) << 16);
        if (hits != 0xFFFFFFFFu)
            return i + __builtin_clz(~hits) / 8;
    }
    while (i < n && RawPixel(p - 8 * i) == value)
        i++;
    return i;
}
