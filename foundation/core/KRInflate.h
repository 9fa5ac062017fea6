#pragma once

#include <cstdint>

#include <zlib.h>

#include "foundation/core/KRContainer.h"

class KRFile;
class KRCrypt;

// Reader of the compressed container. A source that does not start with a container header of
// the expected signature is delivered unchanged (pass-through). A container read to its end is
// always checked against its plain CRC and size, skipped bytes included.
class KRInflate {
public:
    explicit KRInflate(uint16_t signature = KRContainerSignature);
    ~KRInflate();
    KRInflate(const KRInflate&) = delete;
    KRInflate& operator=(const KRInflate&) = delete;

    // Opens path for shared reading and reads it as below, the path being the display name. The
    // file's buffer (8 KB unless given) is what each read of the disk fills and what the decoder
    // takes in at one call.
    int Open(const char* path, const char* password);
    int Open(const char* path, const char* password, int32_t bufferSize);
    // 1: a container is open; -1: pass-through; 0: failure. The reader owns source from here on
    // and deletes it on failure and at Close. The password keys the cipher and is not kept.
    int Open(KRFile* source, const char* password, const char* displayName);
    // Plain bytes delivered to buf + offset (null buf skips them), 0 at the end, -1 when closed
    // or after a decoding error.
    int32_t Read(void* buf, int32_t offset, int32_t n);
    // False when the container was read to its end and does not match its header, or decoding
    // failed; true otherwise (pass-through, or a container left part-way). Closes the source.
    bool Close();

    bool IsOpen() const { return state != State::Closed; }
    bool IsContainer() const { return container; }
    bool IsPasswordRequired() const { return passwordRequired; }
    uint16_t GetFlags() const { return flags; }
    // The header's plain size, or the source's size in pass-through.
    int64_t GetPlainSize() const { return plainSize; }
    // Plain bytes still to come as far as the header (or the source's size in pass-through) can
    // promise: a reader sizes nothing from a file beyond this.
    int64_t GetRemaining() const { return file ? remaining : 0; }
    // Body bytes handed on so far where that number means something to a caller (pass-through,
    // or a stored body not enciphered with KRBlowfish); otherwise 0.
    int64_t GetBodyConsumed() const;

    // The DEFLATE window, zlib's decoder state and the input buffer.
    static constexpr int32_t kInputSize = 4096;
    static constexpr int32_t kWorkSize = 0xDD00;

private:
    enum class State { Closed, Open, Finished, Failed };
    // Each byte of DEFLATE output costs at least 2 bits of input per 258 bytes, so a body can
    // never hold more than this many plain bytes per byte.
    static constexpr uint64_t kMaxExpansion = 1032;

    int Fail();
    int32_t Refill();
    int32_t PeekSource(const uint8_t*& start);
    void Remember(const uint8_t* start, int32_t consumed);
    int32_t ReadStored(uint8_t* out, int32_t n);
    int32_t NextInput(const uint8_t*& start, bool& direct);
    void TakeInput(const uint8_t* start, int32_t consumed, bool direct);
    int32_t ReadDeflated(uint8_t* out, int32_t n);
    bool FinishStream();
    void ReportZlibError();
    void Deliver(const uint8_t* bytes, int32_t n);

    uint16_t signature;
    State state = State::Closed;
    KRFile* file = nullptr;
    char displayName[260] = {};
    bool container = false;
    bool passwordRequired = false;
    uint16_t flags = 0;
    int64_t plainSize = 0;
    int64_t remaining = 0;
    uint32_t expectedCrc = 0;
    uint32_t runningCrc = 0;
    int64_t bodySize = 0;
    int64_t bodyRead = 0;
    KRCrypt* cipher = nullptr;
    KRContainerWork work;
    // Deciphered body (enciphered containers and stored bodies); the decoder of a plain DEFLATE
    // body reads the source's buffer in place.
    uint8_t* input = nullptr;
    int32_t inputFill = 0;
    int32_t inputPos = 0;
    z_stream stream = {};
    bool streamReady = false;
    uint8_t recent[4] = {}; // the last four body bytes the decoder took
};

// The plain data of a 0xFA41 container (or the bytes themselves when they are not one) in a new
// GlobalAlloc block the caller frees with GlobalFree; *plainSize gets its size (-1 when the data
// could not be opened). Null on failure or for empty data.
void* KRInflateMemory(const void* data, int32_t size, int32_t* plainSize);
