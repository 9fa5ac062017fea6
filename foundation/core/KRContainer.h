#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

// Signatures of the compressed container: every container but the layered texture stream.
constexpr uint16_t KRContainerSignature = 0xFA41;
// The layered texture stream's container.
constexpr uint16_t KRContainerTextureSignature = 0x7441;

// Header flag bits; a flags word of 8 or more means the stream is not a container.
enum : uint16_t {
    KRContainerEnciphered = 0x01,   // body enciphered (obfuscated) with the password
    KRContainerRawBody = 0x02,      // body is the data itself, no DEFLATE
    KRContainerStreamCipher = 0x04, // KRRandomCrypt instead of KRBlowfish (with bit 0 only)
    KRContainerFlagLimit = 0x08,
};

// Header lengths: the full header, with the password check, and the short stored-body form.
constexpr int32_t KRContainerHeaderSize = 16;
constexpr int32_t KRContainerCipherHeaderSize = 20;
constexpr int32_t KRContainerShortHeaderSize = 12;
// Body bytes (before enciphering) covered by the password check word.
constexpr int32_t KRContainerCheckBytes = 4096;

// One GlobalAlloc block per open stream from which zlib takes its window and tables, so that a
// stream costs one allocation and its failure shows at open. Requests beyond the block (another
// zlib build may want more) fall back to the process heap rather than failing.
class KRContainerWork {
public:
    KRContainerWork() = default;
    ~KRContainerWork() { Free(); }
    KRContainerWork(const KRContainerWork&) = delete;
    KRContainerWork& operator=(const KRContainerWork&) = delete;

    // Zeroed block of size bytes; the first reserved bytes belong to the caller, zlib gets the rest.
    bool Allocate(size_t size, size_t reserved);
    void Free();
    bool IsAllocated() const { return base != nullptr; }
    uint8_t* GetReserved() const { return base; }
    // Points zlib's allocator at the block (before deflateInit2 / inflateInit2).
    void Attach(z_stream& stream);

private:
    static voidpf ZAlloc(voidpf opaque, uInt items, uInt size);
    static void ZFree(voidpf opaque, voidpf address);

    uint8_t* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};
