/*
 * Checks two in-place ciphers, KRBlowfish and KRRandomCrypt, against fixed byte values and against
 * their own inverse. Hex helpers turn the vector table into raw bytes, which go through SetKey,
 * then Encrypt or Decrypt with an offset and a length, and are compared with the expected bytes. A
 * key has to be set before data is processed. The Blowfish tests also cover byte order, partial
 * blocks and the key length limit, while the KRRandomCrypt tests cover the repeating key stream
 * and the counter that carries the position from one call to the next.
 */
#include "foundation/core/KRCrypt.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes two digits at a time, so "F0E1" gives {0xF0, 0xE1}. A leftover single digit is dropped,
// and a pair that does not start with a hex digit makes std::stoul throw.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// The result goes to SetKey through c_str(), so a zero byte in the hex would cut the key short
// there.
std::string KeyText(const char* hex)
{
    std::vector<uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// Reverses each 4-byte half: turns a big-endian block into its little-endian twin.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> block)
{
    // {1, 2, 3, 4} becomes {4, 3, 2, 1}. The block is a by-value copy, so the caller's bytes keep
    // their order.
    for (size_t i = 0; i + 4 <= block.size(); i += 4)
        std::swap(block[i], block[i + 3]), std::swap(block[i + 1], block[i + 2]);
    return block;
}

// The key holds raw bytes ready for SetKey, while plain and cipher are still hex text for FromHex.
struct BlowfishVector {
    std::string key;
    const char* plain;
    const char* cipher;
};

// The published vectors whose keys hold no zero byte (a key here is a zero-terminated text), plus
// the two published text-key vectors.
std::vector<BlowfishVector> PublishedVectors()
{
    return {
        {KeyText("FFFFFFFFFFFFFFFF"), "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {KeyText("1111111111111111"), "1111111111111111", "2466DD878B963C9D"},
        {KeyText("0123456789ABCDEF"), "1111111111111111", "61F9C3802281B096"},
        {KeyText("1111111111111111"), "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {KeyText("FEDCBA9876543210"), "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {KeyText("7CA110454A1A6E57"), "01A1D6D039776742", "59C68245EB05282B"},
        {KeyText("0131D9619DC1376E"), "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {KeyText("1C587F1C13924FEF"), "305532286D6F295A", "55CB3774D13EF201"},
        {KeyText("E0FEE0FEF1FEF1FE"), "0123456789ABCDEF", "C39E072D9FAC631D"},
        {KeyText("FFFFFFFFFFFFFFFF"), "0000000000000000", "F21E9A77B71C49BC"},
        {KeyText("FEDCBA9876543210"), "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
        {KeyText("F0"), "FEDCBA9876543210", "F9AD597C49DB005E"},
        {KeyText("F0E1D2C3B4A5968778695A4B3C2D1E0F"), "FEDCBA9876543210", "93142887EE3BE15C"},
        {"abcdefghijklmnopqrstuvwxyz", "424C4F5746495348", "324ED0FEF413A203"},
        {"Who is John Galt?", "FEDCBA9876543210", "CC91732B8022F684"},
    };
}

} // namespace

TEST(KRBlowfish, PublishedVectorsBothByteOrders)
{
    for (const BlowfishVector& v : PublishedVectors()) {
        SCOPED_TRACE(v.cipher);
        std::vector<uint8_t> plain = FromHex(v.plain), cipher = FromHex(v.cipher);

        // The first argument selects big-endian halves, the order in which the vectors are
        // written; the second turns on the key length limit.
        KRBlowfish big(true, true);
        big.SetKey(v.key.c_str());
        std::vector<uint8_t> buf = plain;
        big.Encrypt(buf.data(), 0, 8);
        EXPECT_EQ(buf, cipher);
        // Decrypting with the same object, without setting the key again, shows that Encrypt
        // leaves the key schedule as it was.
        big.Decrypt(buf.data(), 0, 8);
        EXPECT_EQ(buf, plain);

        // Little-endian halves: the same cipher once each half's bytes are reversed on both sides.
        KRBlowfish little(false, true);
        little.SetKey(v.key.c_str());
        buf = SwapHalves(plain);
        little.Encrypt(buf.data(), 0, 8);
        EXPECT_EQ(buf, SwapHalves(cipher));
        little.Decrypt(buf.data(), 0, 8);
        EXPECT_EQ(buf, SwapHalves(plain));
    }
}

// The four-block interleaved loop and the single-block loop must be the same cipher, and only
// whole blocks inside [offset, offset + n) may change.
TEST(KRBlowfish, BlocksAreIndependentAndPartialTailIsLeft)
{
    KRBlowfish cipher;
    cipher.SetKey("layer password");
    // Three bytes of lead-in, nine whole blocks and a four-byte tail make 79 bytes. Nine blocks
    // are two groups of four plus one, so a single call has work for both loops.
    std::vector<uint8_t> data(3 + 8 * 9 + 4);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 37 + 1);
    const std::vector<uint8_t> original = data;

    std::vector<uint8_t> whole = data;
    cipher.Encrypt(whole.data(), 3, 8 * 9 + 4);
    // The blocks occupy bytes 3 to 74, so these seven are the bytes just outside them on either
    // side.
    for (int i : {0, 1, 2, 75, 76, 77, 78})
        EXPECT_EQ(whole[i], original[i]) << "byte " << i;
    for (int b = 0; b < 9; b++) {
        // Starting from the original each time, one block is encrypted alone at its own place.
        // Equal bytes mean that no block depends on its neighbours; the second check rules out a
        // call that changes nothing.
        std::vector<uint8_t> one = original;
        cipher.Encrypt(one.data(), 3 + 8 * b, 8);
        EXPECT_EQ(0, std::memcmp(one.data() + 3 + 8 * b, whole.data() + 3 + 8 * b, 8)) << "block " << b;
        EXPECT_NE(0, std::memcmp(one.data() + 3 + 8 * b, original.data() + 3 + 8 * b, 8)) << "block " << b;
    }
    // The length has to be the same as for Encrypt or at least cover the same whole blocks; the
    // four tail bytes are again passed over.
    cipher.Decrypt(whole.data(), 3, 8 * 9 + 4);
    EXPECT_EQ(whole, original);

    // Twelve bytes hold one whole block, so bytes 8 to 11 must come back untouched.
    std::vector<uint8_t> twelve(original.begin(), original.begin() + 12);
    cipher.Encrypt(twelve.data(), 0, 12);
    EXPECT_NE(0, std::memcmp(twelve.data(), original.data(), 8));
    EXPECT_EQ(0, std::memcmp(twelve.data() + 8, original.data() + 8, 4));
}

// Two keys that differ only after byte 56 must act as one key with the limit on and as two with it
// off.
TEST(KRBlowfish, KeyLimitCutsAt56Bytes)
{
    std::string key60(60, 'k');
    // A varied pattern is needed because Blowfish repeats the key over its 72 bytes of subkeys. At
    // byte 56 the short key starts again with 'A' while the long one goes on with 'E' (56 % 26 =
    // 4); with one repeated letter both would give the same schedule.
    for (size_t i = 0; i < key60.size(); i++)
        key60[i] = static_cast<char>('A' + i % 26);
    std::string key56 = key60.substr(0, 56);
    const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    auto encrypt = [&](const std::string& key, bool limit) {
        KRBlowfish c(false, limit);
        c.SetKey(key.c_str());
        std::vector<uint8_t> b(plain, plain + 8);
        c.Encrypt(b.data(), 0, 8);
        return b;
    };
    EXPECT_EQ(encrypt(key60, true), encrypt(key56, true));
    EXPECT_NE(encrypt(key60, false), encrypt(key56, false));
}

// Clear has to zero both the subkeys and the substitution boxes, since either one is derived from
// the key.
TEST(KRBlowfish, ClearWipesKeyMaterial)
{
    KRBlowfish c;
    c.SetKey("secret");
    c.Clear();
    for (uint32_t word : c.p)
        EXPECT_EQ(word, 0u);
    // ASSERT stops at the first word left over instead of reporting a failure for every one in the
    // boxes.
    for (const auto& box : c.s)
        for (uint32_t word : box)
            ASSERT_EQ(word, 0u);
}

// The multiplier is part of every stored obfuscated stream; these bytes pin it.
TEST(KRRandomCrypt, KeyStreamFixedBySeedAndKey)
{
    KRRandomCrypt c;
    // The same seed must give the same stream. The first eight bytes and bytes 248 to 255 pin both
    // ends of the 256-byte period.
    c.SetSeed(0x12345678u);
    const uint8_t head[8] = {0x46, 0xD1, 0x34, 0x17, 0x8C, 0x93, 0x0A, 0xD5};
    const uint8_t tail[8] = {0xC2, 0xB9, 0xDA, 0x0D, 0x6E, 0x84, 0xDF, 0x33};
    EXPECT_EQ(0, std::memcmp(c.keyStream, head, 8));
    EXPECT_EQ(0, std::memcmp(c.keyStream + 248, tail, 8));

    // SetKey seeds with the standard CRC-32 of the text: 0x2255034A for "orvik".
    KRRandomCrypt keyed;
    keyed.SetKey("orvik");
    const uint8_t keyedHead[8] = {0xD0, 0x00, 0xE5, 0x1A, 0x4D, 0x45, 0x8F, 0x02};
    EXPECT_EQ(0, std::memcmp(keyed.keyStream, keyedHead, 8));

    keyed.Clear();
    for (uint8_t b : keyed.keyStream)
        ASSERT_EQ(b, 0);
}

TEST(KRRandomCrypt, RoundTripRepeatAndResume)
{
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = static_cast<uint8_t>(i * 7 + 3);

    KRRandomCrypt writer;
    writer.SetKey("pass");
    std::vector<uint8_t> enc = plain;
    // Uneven pieces: the counter carries the stream position between calls.
    writer.Encrypt(enc.data(), 0, 5);
    // This piece covers bytes 5 to 304 and so runs across the end of the first 256-byte period.
    writer.Encrypt(enc.data(), 5, 300);
    writer.Encrypt(enc.data(), 305, 695);
    // The counter is the full stream position and is not wrapped at 256.
    EXPECT_EQ(writer.counter, 1000u);

    // The key stream repeats every 256 bytes.
    for (size_t i = 0; i + 256 < plain.size(); i++)
        ASSERT_EQ(enc[i] ^ plain[i], enc[i + 256] ^ plain[i + 256]) << i;

    // One call undoes what three calls wrote, so the cuts leave no trace in the data.
    KRRandomCrypt reader;
    reader.SetKey("pass");
    std::vector<uint8_t> dec = enc;
    reader.Decrypt(dec.data(), 0, 1000);
    EXPECT_EQ(dec, plain);

    // The positions lie inside the first period, on its last byte, on the first byte of the
    // second, and in the third (700 = 2 * 256 + 188).
    for (uint32_t resumeAt : {10u, 255u, 256u, 700u}) {
        SCOPED_TRACE(resumeAt);
        KRRandomCrypt resumed;
        resumed.SetKey("pass");
        resumed.SetCounter(resumeAt);
        std::vector<uint8_t> part = enc;
        resumed.Decrypt(part.data(), static_cast<int32_t>(resumeAt), static_cast<int32_t>(1000 - resumeAt));
        // Only the part from resumeAt on is compared, because the bytes before it were never
        // decrypted.
        EXPECT_EQ(0, std::memcmp(part.data() + resumeAt, plain.data() + resumeAt, 1000 - resumeAt));
    }

    // Keys are case-sensitive: "Pass" must not open what "pass" wrote.
    KRRandomCrypt other;
    other.SetKey("Pass");
    std::vector<uint8_t> wrong = enc;
    other.Decrypt(wrong.data(), 0, 1000);
    EXPECT_NE(wrong, plain);
}
