#pragma once

#include <cstdint>

// A cipher keyed with a password text that works in place on buffers handed to it in data order.
// Neither cipher makes stored data secret: a password only obfuscates it (see KRBlowfish).
class KRCrypt {
public:
    KRCrypt() = default;
    KRCrypt(const KRCrypt&) = delete;
    KRCrypt& operator=(const KRCrypt&) = delete;
    virtual ~KRCrypt() = default;

    virtual void SetKey(const char* key);
    virtual void SetSeed(uint32_t seed);
    // Overwrites the key material with zeros.
    virtual void Clear();
    virtual void Encrypt(uint8_t* buf, int32_t offset, int32_t n);
    virtual void Decrypt(uint8_t* buf, int32_t offset, int32_t n);
};

// The published 64-bit block cipher in ECB mode. Used by the container with the password text as
// the key and no salt or key stretching, so it obfuscates rather than protects.
class KRBlowfish : public KRCrypt {
public:
    // The container uses little-endian halves and the 56-byte key limit.
    explicit KRBlowfish(bool bigEndian = false, bool keyLimit = true);
    ~KRBlowfish() override;

    void SetKey(const char* key) override;
    void Clear() override;
    // Whole 8-byte blocks only; a trailing partial block is left as it is.
    void Encrypt(uint8_t* buf, int32_t offset, int32_t n) override;
    void Decrypt(uint8_t* buf, int32_t offset, int32_t n) override;

    static constexpr int kMaxKeyBytes = 56;

    uint8_t bigEndian;
    uint8_t keyLimit;
    uint32_t p[18];
    uint32_t s[4][256];
    uint32_t block[2]; // halves (L, R) of a block processed on its own

private:
    uint32_t F(uint32_t x) const
    {
        return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
    }
    void EncryptBlock(uint32_t& l, uint32_t& r) const;
    void DecryptBlock(uint32_t& l, uint32_t& r) const;
    template <bool BigEndian, bool Decrypting>
    void Run(uint8_t* data, int32_t blocks);
};

// A byte-wise XOR with a 256-byte key stream derived from a 32-bit seed; the stream repeats
// every 256 bytes, so this is obfuscation only.
class KRRandomCrypt : public KRCrypt {
public:
    KRRandomCrypt();
    ~KRRandomCrypt() override;

    // Seeds with the standard CRC-32 of the key text.
    void SetKey(const char* key) override;
    void SetSeed(uint32_t seed) override;
    void Clear() override;
    void Encrypt(uint8_t* buf, int32_t offset, int32_t n) override;
    void Decrypt(uint8_t* buf, int32_t offset, int32_t n) override;
    // Lines the key stream up with byte position counter of the data.
    virtual void SetCounter(uint32_t counter);

    // Fixed for the whole system: stored data enciphered with it must read back. It is 3 mod 8,
    // which makes the step state -> ~state * multiplier an affine map of full period 2^32.
    static constexpr uint32_t kMultiplier = 0x9E3779B3u;

    uint32_t counter;
    uint8_t keyStream[256];
};
