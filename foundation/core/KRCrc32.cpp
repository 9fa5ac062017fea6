#include "foundation/core/KRCrc32.h"

#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

namespace {

// Sixteen tables: kTables[k][b] is the register after byte b followed by k zero bytes, so sixteen
// input bytes cost sixteen independent lookups instead of a chain of sixteen dependent ones.
struct Crc32Tables {
    uint32_t t[16][256];
};

constexpr Crc32Tables MakeTables()
{
    Crc32Tables tables{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; bit++)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
        tables.t[0][b] = c;
    }
    for (int k = 1; k < 16; k++) {
        for (int b = 0; b < 256; b++) {
            uint32_t prev = tables.t[k - 1][b];
            tables.t[k][b] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    }
    return tables;
}

constexpr Crc32Tables kTables = MakeTables();

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t UpdateByte(uint32_t crc, uint8_t b)
{
    return (crc >> 8) ^ kTables.t[0][(crc ^ b) & 0xFF];
}

uint32_t UpdateTables(uint32_t crc, const uint8_t* p, size_t n)
{
    const auto& t = kTables.t;
    while (n >= 16) {
        uint32_t w0 = Load32(p) ^ crc;
        uint32_t w1 = Load32(p + 4);
        uint32_t w2 = Load32(p + 8);
        uint32_t w3 = Load32(p + 12);
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        n -= 16;
    }
    while (n--)
        crc = UpdateByte(crc, *p++);
    return crc;
}

// Carry-less multiplication folds the data 64 bytes at a time in four independent 128-bit lanes.
// A lane A (first qword = higher-degree half, bits reflected) moved forward by D bits is
// congruent to A_first * x^(D+64) + A_second * x^D; each constant below is x^(E-32) mod P,
// bit-reflected and shifted left by one, because the product of two reflected operands lands one
// bit low and the extra x^32 puts the 96-bit product where the lane D bits later sits.
// The folded lane is then an ordinary 16-byte message for the table code, started from 0.
constexpr uint64_t kFold512High = 0x154442BD4; // x^544 mod P
constexpr uint64_t kFold512Low = 0x1C6E41596;  // x^480 mod P
constexpr uint64_t kFold128High = 0x1751997D0; // x^160 mod P
constexpr uint64_t kFold128Low = 0x0CCAA009E;  // x^96 mod P

__attribute__((target("sse2,pclmul"))) inline __m128i Fold(__m128i lane, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11));
}

__attribute__((target("sse2,pclmul"))) uint32_t UpdateClmul(uint32_t crc, const uint8_t* p, size_t n)
{
    // Caller guarantees n >= 64. The register enters as the first four message bytes.
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = _mm_loadu_si128(q + 1);
    __m128i x2 = _mm_loadu_si128(q + 2);
    __m128i x3 = _mm_loadu_si128(q + 3);
    p += 64;
    n -= 64;

    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Low), static_cast<long long>(kFold512High));
    while (n >= 64) {
        q = reinterpret_cast<const __m128i*>(p);
        x0 = _mm_xor_si128(Fold(x0, k512), _mm_loadu_si128(q));
        x1 = _mm_xor_si128(Fold(x1, k512), _mm_loadu_si128(q + 1));
        x2 = _mm_xor_si128(Fold(x2, k512), _mm_loadu_si128(q + 2));
        x3 = _mm_xor_si128(Fold(x3, k512), _mm_loadu_si128(q + 3));
        p += 64;
        n -= 64;
    }

    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Low), static_cast<long long>(kFold128High));
    __m128i v = _mm_xor_si128(Fold(x0, k128), x1);
    v = _mm_xor_si128(Fold(v, k128), x2);
    v = _mm_xor_si128(Fold(v, k128), x3);

    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), v);
    return UpdateTables(UpdateTables(0, folded, 16), p, n);
}

bool DetectClmul()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return (c & bit_PCLMUL) && (d & bit_SSE2);
}

const bool theClmulAvailable = DetectClmul();

} // namespace

uint32_t KRCrc32Update(uint32_t crc, const void* data, size_t size)
{
    if (!data || size == 0)
        return crc;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Below a few lanes the fixed cost of folding outweighs the table loop.
    if (size >= 128 && theClmulAvailable)
        return UpdateClmul(crc, p, size);
    return UpdateTables(crc, p, size);
}

uint32_t KRCrc32(KRString text)
{
    if (text.GetLength() <= 0)
        return 0;
    return ~KRCrc32Update(0xFFFFFFFFu, text.GetData(), static_cast<size_t>(text.GetLength()));
}

uint32_t KRCrc32NoCase(uint32_t crc, const char* data, int32_t offset, int32_t length)
{
    if (!data)
        return crc;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data) + offset;
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(p)));
    for (int32_t i = 0; i < length; i++) {
        uint8_t b = p[i];
        // A code page 932 lead byte takes its trail byte with it unfolded: the trail byte may lie
        // in 'A'-'Z' and folding it would name a different character.
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead && i + 1 < length) {
            crc = UpdateByte(crc, b);
            crc = UpdateByte(crc, p[++i]);
            continue;
        }
        if (b >= 'A' && b <= 'Z')
            b = static_cast<uint8_t>(b + ('a' - 'A'));
        crc = UpdateByte(crc, b);
    }
    return crc;
}
