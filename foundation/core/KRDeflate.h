#pragma once

#include <cstdint>

#include <zlib.h>

#include "foundation/core/KRContainer.h"

class KRFile;
class KRMemoryFile;
class KRBlowfish;
class KRDeflateWorker;
struct KRDeflatePiece;

// Writer of the compressed container: a 16-byte header (20 with a password) filled in at Close,
// then a raw DEFLATE body at level 6 closed by an empty stored block. A password only obfuscates
// the body (see KRBlowfish); it is used to key the cipher at Open and never kept. With more than one
// thread a body of more than one piece is deflated in pieces side by side (see KRDeflatePiece); the
// pieces joined are one ordinary raw DEFLATE stream, and the header is the same.
class KRDeflate {
public:
    KRDeflate();
    virtual ~KRDeflate();
    KRDeflate(const KRDeflate&) = delete;
    KRDeflate& operator=(const KRDeflate&) = delete;

    // A new writable memory file with the writer open on it (no password); the caller owns the
    // file and keeps it after Close. Null on failure.
    KRMemoryFile* OpenMemory();
    // Writes the header placeholders to target (not owned); password null for none.
    bool Open(KRFile* target, const char* password);
    // Compresses count bytes from data + offset; last ends the DEFLATE stream.
    bool Write(const void* data, int32_t offset, int32_t count, bool last);
    // Finishes the stream, fills in the header, flushes and rewinds the target. False when any
    // step failed, the target was closed under an unfinished stream included.
    bool Close();
    bool IsOpen() const { return open; }
    // Threads that deflate the body: 1 keeps the single stream (the same bytes as ever); more split a
    // large body into pieces. Starts at the processor count; refused while the writer is open.
    bool SetThreads(int count);
    int GetThreads() const { return threadCount; }

    static constexpr int kMaxThreads = 16;

    static constexpr int kLevel = 6;
    // zlib's window, hash chains and pending output at level 6 with a 32 KB window take 256 KB;
    // the rest holds zlib's state record and the output buffer.
    static constexpr int32_t kOutputSize = 0x10000;
    static constexpr int32_t kWorkSize = 0x40000 + 0x4000 + kOutputSize;

    uint16_t signature;

private:
    bool PutOut(bool pad);
    bool Compress(int flush);
    bool Emit(const uint8_t* bytes, int32_t n);
    bool WritePieces(const uint8_t* bytes, int32_t count, bool last);
    bool StartWorkers();
    bool SubmitPiece(bool final);
    bool CollectOldest();
    bool FinishPieces();
    void StopWorkers();
    bool WriteHeaderPlaceholder(uint16_t flags);
    void Release();

    KRFile* target = nullptr;
    bool open = false;
    bool finished = false; // the final block has been written
    bool failed = false;   // an output step failed: the container is unusable
    char displayName[24] = {};
    KRContainerWork work;
    uint8_t* output = nullptr; // kOutputSize bytes at the start of the work area
    int32_t carry = 0;         // bytes at the start of output waiting to fill a cipher block
    KRBlowfish* cipher = nullptr;
    z_stream stream = {};
    bool streamReady = false;
    uint32_t bodyCrc = 0;
    uint32_t plainCrc = 0;
    uint32_t checkCrc = 0;
    int32_t checkBudget = 0;
    uint32_t plainSize = 0;

    int threadCount = 1;
    // The piece being gathered on the calling thread, and the workers that deflate the full ones. Pieces go
    // to the workers in turn, so the oldest piece in flight is always the one inFlight places before next.
    KRDeflatePiece* filling = nullptr;
    KRDeflateWorker* workers[kMaxThreads] = {};
    bool threaded[kMaxThreads] = {}; // the worker runs on its own thread (else the caller compresses)
    bool workersReady = false;
    bool piecesStarted = false; // a piece has gone to a worker: the single stream is no longer used
    int next = 0;
    int inFlight = 0;
};

// A complete container of size bytes in a new GlobalAlloc block (caller frees it with GlobalFree),
// its size in *length; null on failure.
void* KRDeflateMemory(int32_t* length, const void* data, int32_t size);
