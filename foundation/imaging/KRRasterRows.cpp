#include "foundation/imaging/KRRasterRows.h"

#include <emmintrin.h>

// The rows are processed 16 bytes at a time with unaligned loads and stores (SSE2 is part of
// every x86-64 processor), then the few pixels left one by one. Each routine touches every pixel
// of the run exactly once.

void KRFillRow32(uint32_t* row, int64_t count, uint32_t colour)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 4), v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
    for (; i < count; i++)
        row[i] = colour;
}

void KRAddRow32(uint32_t* row, int64_t count, uint32_t addend)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(addend));
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(p, _mm_add_epi8(_mm_loadu_si128(p), v));
    }
    for (; i < count; i++)
        row[i] = KRAddBytes32(row[i], addend);
}

void KRXorRow32(uint32_t* row, int64_t count, uint32_t mask)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(mask));
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), v));
    }
    for (; i < count; i++)
        row[i] ^= mask;
}

void KRFillRow16(uint16_t* row, int64_t count, uint16_t colour)
{
    const __m128i v = _mm_set1_epi16(static_cast<short>(colour));
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 8), v);
    }
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
    for (; i < count; i++)
        row[i] = colour;
}

// Each field is added in place and masked back to its own bits, so a sum above 31 loses its carry
// instead of reaching the next field or bit 15.
void KRAddRow16(uint16_t* row, int64_t count, uint16_t addend)
{
    const __m128i red = _mm_set1_epi16(static_cast<short>(addend & 0x7C00));
    const __m128i green = _mm_set1_epi16(static_cast<short>(addend & 0x03E0));
    const __m128i blue = _mm_set1_epi16(static_cast<short>(addend & 0x001F));
    const __m128i redMask = _mm_set1_epi16(0x7C00);
    const __m128i greenMask = _mm_set1_epi16(0x03E0);
    const __m128i blueMask = _mm_set1_epi16(0x001F);
    const __m128i topBit = _mm_set1_epi16(static_cast<short>(0x8000));
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i r = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, redMask), red), redMask);
        const __m128i g = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, greenMask), green), greenMask);
        const __m128i b = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, blueMask), blue), blueMask);
        _mm_storeu_si128(p, _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, _mm_and_si128(v, topBit))));
    }
    for (; i < count; i++)
        row[i] = KRAddFields16(row[i], addend);
}

void KRXorRow16(uint16_t* row, int64_t count, uint16_t mask)
{
    const __m128i v = _mm_set1_epi16(static_cast<short>(mask));
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), v));
    }
    for (; i < count; i++)
        row[i] ^= mask;
}
