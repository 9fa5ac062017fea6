#include "foundation/imaging/KRRasterRows.h"

#include <emmintrin.h>

#include <cstring>

// The rows are processed a cache line (64 bytes) at a time with unaligned 16-byte loads and stores
// (SSE2 is part of every x86-64 processor), then the few pixels left one by one. Each routine
// touches every pixel of the run exactly once.
//
// While a cache line is written, the one ahead elements further on is fetched: a kernel that fills
// part of each row passes the row stride, so that the next row's run is in the cache when it
// starts. Without it every row began a new stream that the processor's own prefetcher only picks
// up after some lines, and a run of half a row took as long as a whole row. A prefetch of an
// address outside the buffer is only a hint and never faults.

namespace {

inline void FetchAhead(const void* p, ptrdiff_t aheadBytes)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + aheadBytes), 1, 3);
}

// Applies op to each 16-byte group of a run of count elements, four groups per cache line, and tail
// to the elements left over.
template <class T, class Op, class Tail>
inline void ForEachVector(T* row, int64_t count, ptrdiff_t ahead, Op op, Tail tail)
{
    constexpr int64_t perVector = 16 / sizeof(T);
    constexpr int64_t perLine = 4 * perVector;
    const ptrdiff_t aheadBytes = ahead * ptrdiff_t(sizeof(T));
    int64_t i = 0;
    for (; i + perLine <= count; i += perLine) {
        FetchAhead(row + i, aheadBytes);
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(p, op(_mm_loadu_si128(p)));
        _mm_storeu_si128(p + 1, op(_mm_loadu_si128(p + 1)));
        _mm_storeu_si128(p + 2, op(_mm_loadu_si128(p + 2)));
        _mm_storeu_si128(p + 3, op(_mm_loadu_si128(p + 3)));
    }
    for (; i + perVector <= count; i += perVector) {
        __m128i* p = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(p, op(_mm_loadu_si128(p)));
    }
    for (; i < count; i++)
        row[i] = tail(row[i]);
}

} // namespace

void KRFillRow32(uint32_t* row, int64_t count, uint32_t colour, ptrdiff_t ahead)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
    // The loads of a fill are never used, so the compiler leaves them out.
    ForEachVector(
        row, count, ahead, [v](__m128i) { return v; }, [colour](uint32_t) { return colour; });
}

void KRAddRow32(uint32_t* row, int64_t count, uint32_t addend, ptrdiff_t ahead)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(addend));
    ForEachVector(
        row, count, ahead, [v](__m128i p) { return _mm_add_epi8(p, v); },
        [addend](uint32_t p) { return KRAddBytes32(p, addend); });
}

void KRXorRow32(uint32_t* row, int64_t count, uint32_t mask, ptrdiff_t ahead)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(mask));
    ForEachVector(
        row, count, ahead, [v](__m128i p) { return _mm_xor_si128(p, v); }, [mask](uint32_t p) { return p ^ mask; });
}

void KRFillRow16(uint16_t* row, int64_t count, uint16_t colour, ptrdiff_t ahead)
{
    const __m128i v = _mm_set1_epi16(static_cast<short>(colour));
    ForEachVector(
        row, count, ahead, [v](__m128i) { return v; }, [colour](uint16_t) { return colour; });
}

// Each field is added in place and masked back to its own bits, so a sum above 31 loses its carry
// instead of reaching the next field or bit 15.
void KRAddRow16(uint16_t* row, int64_t count, uint16_t addend, ptrdiff_t ahead)
{
    const __m128i red = _mm_set1_epi16(static_cast<short>(addend & 0x7C00));
    const __m128i green = _mm_set1_epi16(static_cast<short>(addend & 0x03E0));
    const __m128i blue = _mm_set1_epi16(static_cast<short>(addend & 0x001F));
    const __m128i redMask = _mm_set1_epi16(0x7C00);
    const __m128i greenMask = _mm_set1_epi16(0x03E0);
    const __m128i blueMask = _mm_set1_epi16(0x001F);
    const __m128i topBit = _mm_set1_epi16(static_cast<short>(0x8000));
    ForEachVector(
        row, count, ahead,
        [=](__m128i v) {
            const __m128i r = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, redMask), red), redMask);
            const __m128i g = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, greenMask), green), greenMask);
            const __m128i b = _mm_and_si128(_mm_add_epi16(_mm_and_si128(v, blueMask), blue), blueMask);
            return _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, _mm_and_si128(v, topBit)));
        },
        [addend](uint16_t p) { return KRAddFields16(p, addend); });
}

void KRXorRow16(uint16_t* row, int64_t count, uint16_t mask, ptrdiff_t ahead)
{
    const __m128i v = _mm_set1_epi16(static_cast<short>(mask));
    ForEachVector(
        row, count, ahead, [v](__m128i p) { return _mm_xor_si128(p, v); },
        [mask](uint16_t p) { return static_cast<uint16_t>(p ^ mask); });
}

void KRMovePixels(void* bits, ptrdiff_t rowBytes, int pixelBytes, int x, int y, int width, int height, int dx, int dy)
{
    if (!bits || width <= 0 || height <= 0 || (dx == 0 && dy == 0))
        return;
    auto* base = static_cast<unsigned char*>(bits);
    const size_t bytes = static_cast<size_t>(width) * pixelBytes;
    // Rows go bottom up when the area moves down, so that no row is overwritten before it moves.
    for (int n = 0; n < height; n++) {
        const int row = dy > 0 ? y + height - 1 - n : y + n;
        const unsigned char* from = base + row * rowBytes + static_cast<ptrdiff_t>(x) * pixelBytes;
        unsigned char* to = base + (row + dy) * rowBytes + static_cast<ptrdiff_t>(x + dx) * pixelBytes;
        std::memmove(to, from, bytes);
    }
}
