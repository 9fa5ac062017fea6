#pragma once

#include <cstdint>

#include <zlib.h>

#include "foundation/core/KRWin32ThreadContext.h"

// One piece of a container body deflated on its own: the plain bytes follow the last 32 KB of the data before
// them (the dictionary), and the piece ends on a byte boundary (a sync flush) or, for the last piece, with the
// final block. Pieces joined in order are one ordinary raw DEFLATE stream. Only buffers: whoever compresses a
// piece owns the zlib state.
struct KRDeflatePiece {
    // Plain bytes per piece: large enough that the dictionary and the flush cost well under 1 % of the size,
    // small enough that a document of a few MB already keeps every core busy.
    static constexpr int32_t kPlainSize = 0x40000;
    // The DEFLATE window: no match reaches further back.
    static constexpr int32_t kDictionarySize = 0x8000;

    KRDeflatePiece() = default;
    ~KRDeflatePiece() { Free(); }
    KRDeflatePiece(const KRDeflatePiece&) = delete;
    KRDeflatePiece& operator=(const KRDeflatePiece&) = delete;

    // The input (dictionary and plain bytes) and an output that holds any piece; false when out of memory.
    bool Allocate();
    void Free();
    bool IsAllocated() const { return input != nullptr; }
    uint8_t* Plain() const { return input + dictionary; }
    // Makes the last 32 KB (or fewer) of before's dictionary and plain bytes this piece's dictionary and
    // empties it.
    void Follow(const KRDeflatePiece& before);
    void Swap(KRDeflatePiece& other);

    uint8_t* input = nullptr; // kDictionarySize + kPlainSize bytes: the dictionary, then the plain bytes
    int32_t dictionary = 0;   // dictionary bytes at the start of input
    int32_t count = 0;        // plain bytes after them
    bool final = false;       // ends the DEFLATE stream
    uint8_t* output = nullptr;
    int32_t capacity = 0;
    int32_t produced = 0; // compressed bytes in output
    bool ok = false;      // the compression worked
};

// A worker thread that deflates one piece per job (request 1) with its own zlib state at the container's level
// and window. Without a thread (Start failed) the owner calls Compress itself.
class KRDeflateWorker : public KRWin32ThreadContext {
public:
    KRDeflateWorker() = default;
    ~KRDeflateWorker() override;

    static constexpr int32_t kCompressJob = 1;

    // Sets up the zlib state and the piece's buffers; false when out of memory.
    bool Prepare();
    // Deflates piece into its output; sets piece.ok and piece.produced.
    void Compress();
    void Run() override;

    KRDeflatePiece piece;

private:
    z_stream stream = {};
    bool streamReady = false;
};
