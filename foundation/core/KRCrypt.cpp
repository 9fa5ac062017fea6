/*
 * Supplies two password-keyed ciphers that change a buffer in place, behind a base class whose own
 * operations do nothing. The block cipher expands the key into subkeys and boxes, then runs each
 * 8-byte block through them without carrying anything from one block to the next. The stream
 * cipher reduces the key to a 32-bit seed, expands that into a 256-byte pad and XORs the data with
 * it, remembering its position between calls. Both need a key or seed set before data goes
 * through, and both wipe their key material on destruction.
 */
#include "foundation/core/KRCrypt.h"

#include <windows.h>

#include <cstring>

#include "foundation/core/KRCrc32.h"

// Namespace-scope const is internal by default, so extern is what lets these tables be defined in
// another source file.
extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];

// Empty defaults let a cipher override just what applies to it: KRBlowfish has no SetSeed, so
// calling it there leaves the schedule as it was.
void KRCrypt::SetKey(const char*) {}
void KRCrypt::SetSeed(uint32_t) {}
void KRCrypt::Clear() {}
void KRCrypt::Encrypt(uint8_t*, int32_t, int32_t) {}
void KRCrypt::Decrypt(uint8_t*, int32_t, int32_t) {}

// ---------------------------------------------------------------------------------------------

KRBlowfish::KRBlowfish(bool bigEndian, bool keyLimit) : bigEndian(bigEndian ? 1 : 0), keyLimit(keyLimit ? 1 : 0)
{
    // Unkeyed until SetKey: an all-zero schedule rather than leftover memory.
    SecureZeroMemory(p, sizeof(p));
    SecureZeroMemory(s, sizeof(s));
    SecureZeroMemory(block, sizeof(block));
}

KRBlowfish::~KRBlowfish()
{
    Clear();
}

// SecureZeroMemory is used because a plain memset before destruction may be optimised away.
// Afterwards F yields 0 and a block merely has its halves swapped, so SetKey must run again before
// further use.
void KRBlowfish::Clear()
{
    SecureZeroMemory(p, sizeof(p));
    SecureZeroMemory(s, sizeof(s));
    SecureZeroMemory(block, sizeof(block));
}

// The standard schedule: pi's digits, the key cycled into the subkeys most significant byte
// first, then 521 encipherments of a running block replace the subkeys and boxes in order.
// A null or empty key leaves pi's digits unmixed, which is still a deterministic cipher.
void KRBlowfish::SetKey(const char* key)
{
    // Starting again from the constants makes the schedule depend on this key alone, not on one
    // set earlier.
    std::memcpy(p, kBlowfishInitialP, sizeof(p));
    std::memcpy(s, kBlowfishInitialS, sizeof(s));

    size_t length = key ? std::strlen(key) : 0;
    // With the limit, a 60-byte key acts as its first 56 bytes. Without it, up to 72 bytes (18
    // words of 4) reach the subkeys.
    if (keyLimit && length > kMaxKeyBytes)
        length = kMaxKeyBytes;
    if (length > 0) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(key);
        size_t j = 0;
        for (int i = 0; i < 18; i++) {
            uint32_t word = 0;
            for (int k = 0; k < 4; k++) {
                word = (word << 8) | bytes[j];
                // The key repeats without a gap: "abc" gives the words 0x61626361, then
                // 0x62636162.
                j = (j + 1 == length) ? 0 : j + 1;
            }
            p[i] ^= word;
        }
    }

    // l and r run on through both loops, and each call already uses the entries replaced so far,
    // so the order of filling is part of the result.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        p[i] = l;
        p[i + 1] = r;
    }
    for (int box = 0; box < 4; box++) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            s[box][i] = l;
            s[box][i + 1] = r;
        }
    }
}

// Two rounds per step keep the halves in place instead of swapping them every round.
void KRBlowfish::EncryptBlock(uint32_t& l, uint32_t& r) const
{
    uint32_t a = l, b = r;
    for (int i = 0; i < 16; i += 2) {
        a ^= p[i];
        b ^= F(a);
        b ^= p[i + 1];
        a ^= F(b);
    }
    l = b ^ p[17];
    r = a ^ p[16];
}

void KRBlowfish::DecryptBlock(uint32_t& l, uint32_t& r) const
{
    // The same rounds with the subkeys reversed: i takes 17, 15, ... 3, using p[17] down to p[2],
    // which leaves p[1] and p[0] for the output.
    uint32_t a = l, b = r;
    for (int i = 17; i > 1; i -= 2) {
        a ^= p[i];
        b ^= F(a);
        b ^= p[i - 1];
        a ^= F(b);
    }
    l = b ^ p[0];
    r = a ^ p[1];
}

namespace {

template <bool BigEndian>
inline uint32_t LoadHalf(const uint8_t* q)
{
    uint32_t v;
    std::memcpy(&v, q, 4);
    // The host is little-endian, so just the big-endian form needs a swap; memcpy allows unaligned
    // data.
    return BigEndian ? __builtin_bswap32(v) : v;
}

template <bool BigEndian>
inline void StoreHalf(uint8_t* q, uint32_t v)
{
    if (BigEndian)
        v = __builtin_bswap32(v);
    std::memcpy(q, &v, 4);
}

} // namespace

// ECB blocks are independent: four at a time give the processor four round chains to overlap,
// since a single block is one long chain of dependent table lookups.
template <bool BigEndian, bool Decrypting>
void KRBlowfish::Run(uint8_t* data, int32_t blocks)
{
    const uint32_t* keys = p;
    for (; blocks >= 4; blocks -= 4, data += 32) {
        uint32_t a0 = LoadHalf<BigEndian>(data), b0 = LoadHalf<BigEndian>(data + 4);
        uint32_t a1 = LoadHalf<BigEndian>(data + 8), b1 = LoadHalf<BigEndian>(data + 12);
        uint32_t a2 = LoadHalf<BigEndian>(data + 16), b2 = LoadHalf<BigEndian>(data + 20);
        uint32_t a3 = LoadHalf<BigEndian>(data + 24), b3 = LoadHalf<BigEndian>(data + 28);
        for (int step = 0; step < 8; step++) {
            // Encrypting takes pairs 0,1 to 14,15; decrypting takes 17,16 down to 3,2. This must
            // stay in step with EncryptBlock and DecryptBlock, which handle the last one to three
            // blocks.
            uint32_t k0 = Decrypting ? keys[17 - 2 * step] : keys[2 * step];
            uint32_t k1 = Decrypting ? keys[16 - 2 * step] : keys[2 * step + 1];
            a0 ^= k0, a1 ^= k0, a2 ^= k0, a3 ^= k0;
            b0 ^= F(a0) ^ k1, b1 ^= F(a1) ^ k1, b2 ^= F(a2) ^ k1, b3 ^= F(a3) ^ k1;
            a0 ^= F(b0), a1 ^= F(b1), a2 ^= F(b2), a3 ^= F(b3);
        }
        uint32_t kl = Decrypting ? keys[0] : keys[17];
        uint32_t kr = Decrypting ? keys[1] : keys[16];
        StoreHalf<BigEndian>(data, b0 ^ kl), StoreHalf<BigEndian>(data + 4, a0 ^ kr);
        StoreHalf<BigEndian>(data + 8, b1 ^ kl), StoreHalf<BigEndian>(data + 12, a1 ^ kr);
        StoreHalf<BigEndian>(data + 16, b2 ^ kl), StoreHalf<BigEndian>(data + 20, a2 ^ kr);
        StoreHalf<BigEndian>(data + 24, b3 ^ kl), StoreHalf<BigEndian>(data + 28, a3 ^ kr);
    }
    for (; blocks > 0; blocks--, data += 8) {
        block[0] = LoadHalf<BigEndian>(data);
        block[1] = LoadHalf<BigEndian>(data + 4);
        if (Decrypting)
            DecryptBlock(block[0], block[1]);
        else
            EncryptBlock(block[0], block[1]);
        StoreHalf<BigEndian>(data, block[0]);
        StoreHalf<BigEndian>(data + 4, block[1]);
    }
    // Leaves no data from the last single block in the object.
    block[0] = block[1] = 0;
}

void KRBlowfish::Encrypt(uint8_t* buf, int32_t offset, int32_t n)
{
    // With n = 20, two blocks are processed and the last 4 bytes stay unchanged, so data split
    // over several calls must be cut at multiples of 8.
    if (!buf || n < 8)
        return;
    if (bigEndian)
        Run<true, false>(buf + offset, n / 8);
    else
        Run<false, false>(buf + offset, n / 8);
}

void KRBlowfish::Decrypt(uint8_t* buf, int32_t offset, int32_t n)
{
    if (!buf || n < 8)
        return;
    if (bigEndian)
        Run<true, true>(buf + offset, n / 8);
    else
        Run<false, true>(buf + offset, n / 8);
}

// ---------------------------------------------------------------------------------------------

KRRandomCrypt::KRRandomCrypt() : counter(0)
{
    SecureZeroMemory(keyStream, sizeof(keyStream));
}

KRRandomCrypt::~KRRandomCrypt()
{
    Clear();
}

void KRRandomCrypt::SetKey(const char* key)
{
    size_t length = key ? std::strlen(key) : 0;
    // A null or empty key leaves the register at all ones, so the seed becomes 0.
    uint32_t seed = ~KRCrc32Update(0xFFFFFFFFu, key, length);
    SetSeed(seed);
    SecureZeroMemory(&seed, sizeof(seed));
}

void KRRandomCrypt::SetSeed(uint32_t seed)
{
    counter = 0;
    uint32_t state = seed;
    for (int i = 0; i < 256; i++) {
        // The top byte is taken because the low bits of such a sequence repeat after short
        // periods. Seed 0 gives state 0x61C8864D and first pad byte 0x61.
        state = ~state * kMultiplier;
        keyStream[i] = static_cast<uint8_t>(state >> 24);
    }
    SecureZeroMemory(&state, sizeof(state));
}

void KRRandomCrypt::Clear()
{
    counter = 0;
    SecureZeroMemory(keyStream, sizeof(keyStream));
}

void KRRandomCrypt::SetCounter(uint32_t position)
{
    counter = position;
}

// Runs up to the end of the 256-byte stream are straight XOR loops the compiler vectorises.
void KRRandomCrypt::Encrypt(uint8_t* buf, int32_t offset, int32_t n)
{
    if (!buf || n <= 0)
        return;
    uint8_t* data = buf + offset;
    while (n > 0) {
        // With counter 250 and n = 20, the first run covers 6 bytes and the second 14 from the
        // pad's start, leaving counter at 270. Consecutive calls therefore act like one call over
        // the joined data.
        uint32_t start = counter & 0xFF;
        int32_t run = static_cast<int32_t>(256 - start);
        if (run > n)
            run = n;
        const uint8_t* key = keyStream + start;
        for (int32_t i = 0; i < run; i++)
            data[i] ^= key[i];
        data += run;
        n -= run;
        counter += static_cast<uint32_t>(run);
    }
}

void KRRandomCrypt::Decrypt(uint8_t* buf, int32_t offset, int32_t n)
{
    // XOR undoes itself, but only at the same pad position: counter has moved on after
    // enciphering, so set it back before reading the same bytes.
    Encrypt(buf, offset, n);
}
