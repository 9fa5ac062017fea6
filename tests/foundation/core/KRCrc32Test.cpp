#include "foundation/core/KRCrc32.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bit at a time straight from the polynomial: the reference the table and folding paths must match.
uint32_t ReferenceUpdate(uint32_t crc, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return crc;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

uint32_t Crc(const char* text)
{
    return ~KRCrc32Update(0xFFFFFFFFu, text, std::strlen(text));
}

} // namespace

TEST(KRCrc32, StandardCheckValue)
{
    EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(KRCrc32(KRString("123456789")), 0xCBF43926u);
    EXPECT_EQ(KRCrc32(KRString()), 0u);
    EXPECT_EQ(~KRCrc32Update(0xFFFFFFFFu, "", 0), 0u);
    EXPECT_EQ(KRCrc32Update(0x1234u, nullptr, 10), 0x1234u);
}

// The table path takes 16 bytes a step and the folding path 64; every length around those steps,
// from odd addresses and with arbitrary registers, must give the bit-at-a-time result.
TEST(KRCrc32, FastPathsMatchReferenceAtEveryLengthAndAlignment)
{
    std::vector<uint8_t> data = Noise(70000, 7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++)
        lengths.push_back(n);
    for (size_t n : {511u, 512u, 513u, 4095u, 4096u, 4097u, 65536u + 3u})
        lengths.push_back(n);
    uint32_t seed = 99;
    for (size_t n : lengths) {
        for (size_t misalign : {0u, 1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "length " << n << " offset " << misalign);
            seed = seed * 69069u + 1u;
            const uint8_t* p = data.data() + misalign;
            EXPECT_EQ(KRCrc32Update(seed, p, n), ReferenceUpdate(seed, p, n));
        }
    }
}

TEST(KRCrc32, AgreesWithZlibAcrossSplitUpdates)
{
    std::vector<uint8_t> data = Noise(1 << 20, 3);
    uint32_t ours = 0xFFFFFFFFu;
    size_t pos = 0;
    // Uneven pieces: a register handed between calls must not depend on where the cuts fall.
    for (size_t piece : {1u, 127u, 128u, 4000u, 65537u}) {
        ours = KRCrc32Update(ours, data.data() + pos, piece);
        pos += piece;
    }
    ours = KRCrc32Update(ours, data.data() + pos, data.size() - pos);
    EXPECT_EQ(~ours, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
}

TEST(KRCrc32NoCase, FoldsOnlySingleByteLetters)
{
    struct Row {
        const char* text;
        int32_t offset;
        int32_t length;
        const char* sameAs; // the bytes the standard CRC must see
    } rows[] = {
        {"ABC", 0, -1, "abc"},
        {"MixedCase_09", 0, -1, "mixedcase_09"},
        {"xxABCxx", 2, 3, "abc"},
        {"AB\0CD", 0, -1, "ab"},
        // A lead byte takes its trail byte whole, even when that trail byte reads as 'A'.
        {"\x82\x41Z", 0, -1, "\x82\x41z"},
        {"\xE0\x5A", 0, 2, "\xE0\x5A"},
        {"\xFC\x41", 0, 2, "\xFC\x41"},
        // A lead byte that is the last byte stands alone.
        {"B\x82", 0, 2, "b\x82"},
        {"\x82\x41", 0, 1, "\x82"},
        // Half-width katakana (0xA1-0xDF) and 0x80, 0xFD are single bytes: the next letter folds.
        {"\xB1Q", 0, -1, "\xB1q"},
        {"\x80Q\xFDR", 0, -1, "\x80q\xFDr"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sameAs);
        EXPECT_EQ(~KRCrc32NoCase(0xFFFFFFFFu, row.text, row.offset, row.length), Crc(row.sameAs));
    }
    EXPECT_NE(Crc("\x82\x41"), Crc("\x82\x61"));
}
