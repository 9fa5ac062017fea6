#include "foundation/core/KRInflate.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRCrypt.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/TraceLog.h"

namespace {

uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Output is decoded in pieces of this size so that each piece is still in cache for the CRC.
constexpr int32_t kOutputPiece = 0x20000;

} // namespace

KRInflate::KRInflate(uint16_t expected) : signature(expected) {}

KRInflate::~KRInflate()
{
    if (file)
        Close();
}

int KRInflate::Open(const char* path, const char* password)
{
    return Open(path, password, KRWin32File::kDefaultBufferSize);
}

int KRInflate::Open(const char* path, const char* password, int32_t bufferSize)
{
    if (file) {
        theTraceLog.Write("[KRInflate]他のファイルを操作中 - %s\n", path ? path : "");
        return 0;
    }
    KRWin32File* source = path ? KRWin32OpenFile(path, KRFileModeShareRead, bufferSize) : nullptr;
    if (!source) {
        theTraceLog.Write("[KRInflate]ファイルが開けない - %s\n", path ? path : "");
        return 0;
    }
    return Open(source, password, path);
}

int KRInflate::Open(KRFile* source, const char* password, const char* name)
{
    char shownName[sizeof(displayName)];
    if (name)
        std::snprintf(shownName, sizeof(shownName), "%s", name);
    else
        std::snprintf(shownName, sizeof(shownName), "0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(source)));
    if (!source) {
        theTraceLog.Write("[KRInflate]ファイルが指定されてない - %s\n", shownName);
        return 0;
    }
    if (file) {
        theTraceLog.Write("[KRInflate]他のファイルを操作中 - %s\n", shownName);
        if (source != file)
            delete source;
        return 0;
    }
    file = source;
    std::memcpy(displayName, shownName, sizeof(displayName));
    state = State::Open;
    passwordRequired = false;
    container = false;
    flags = 0;
    bodySize = file->GetSize();
    bodyRead = 0;

    uint8_t header[KRContainerCipherHeaderSize] = {};
    int32_t headerSize = 0;
    bool isContainer = file->Read(header, 0, KRContainerShortHeaderSize) == KRContainerShortHeaderSize &&
                       (header[0] | (header[1] << 8)) == signature &&
                       (header[2] | (header[3] << 8)) < KRContainerFlagLimit;
    uint32_t check = 0;
    if (isContainer) {
        flags = static_cast<uint16_t>(header[2] | (header[3] << 8));
        if ((flags & KRContainerRawBody) && !(flags & KRContainerEnciphered)) {
            expectedCrc = LoadU32(header + 8);
            headerSize = KRContainerShortHeaderSize;
        } else {
            // The body CRC at offset 8 is not needed to read: the plain CRC decides.
            isContainer = file->Read(header, 12, 4) == 4;
            expectedCrc = LoadU32(header + 12);
            headerSize = KRContainerHeaderSize;
            if (isContainer && (flags & KRContainerEnciphered)) {
                isContainer = file->Read(header, 16, 4) == 4;
                check = LoadU32(header + 16);
                headerSize = KRContainerCipherHeaderSize;
            }
        }
    }

    if (!isContainer) {
        // Not a container: the stream's own bytes from its first byte.
        flags = 0;
        if (!file->Seek(0, 0)) {
            theTraceLog.Write("[KRInflate]ファイル読み込みエラー - %s\n", displayName);
            return Fail();
        }
        plainSize = remaining = bodySize;
        return -1;
    }

    container = true;
    plainSize = remaining = LoadU32(header + 4);
    bodySize -= headerSize;
    // The plain size sizes callers' buffers: a body that cannot expand to it is damaged.
    uint64_t body = bodySize > 0 ? static_cast<uint64_t>(bodySize) : 0;
    uint64_t limit = (flags & KRContainerRawBody) ? body : body * kMaxExpansion + kMaxExpansion;
    if (bodySize < 0 || static_cast<uint64_t>(plainSize) > limit) {
        theTraceLog.Write("[KRInflate]ファイルが破損している - %s\n", displayName);
        return Fail();
    }
    // The header was read from the first byte, so a stream that cannot seek (a container inside
    // a container's content) already stands at the body.
    file->Seek(headerSize, 0);

    if (!work.Allocate(kWorkSize, kInputSize)) {
        theTraceLog.Write("[KRInflate]ワークが作成できない - %s\n", displayName);
        return Fail();
    }
    input = work.GetReserved();
    inputFill = inputPos = 0;

    if (flags & KRContainerEnciphered) {
        if (!password) {
            passwordRequired = true;
            theTraceLog.Write("[KRInflate]パスワードが必要 - %s\n", displayName);
            return Fail();
        }
        if (flags & KRContainerStreamCipher)
            cipher = new (std::nothrow) KRRandomCrypt();
        else
            cipher = new (std::nothrow) KRBlowfish(false, true);
        if (!cipher) {
            theTraceLog.Write("[KRInflate]ワークが作成できない - %s\n", displayName);
            return Fail();
        }
        cipher->SetKey(password);
        int32_t count = bodySize < KRContainerCheckBytes ? static_cast<int32_t>(bodySize) : KRContainerCheckBytes;
        if (file->Read(input, 0, count) != count) {
            theTraceLog.Write("[KRInflate]ファイルが破損している - %s\n", displayName);
            return Fail();
        }
        cipher->Decrypt(input, 0, count);
        if (~KRCrc32Update(0xFFFFFFFFu, input, static_cast<size_t>(count)) != check) {
            theTraceLog.Write("[KRInflate]パスワードが間違っている - %s\n", displayName);
            return Fail();
        }
        // The deciphered bytes stay as the start of the body.
        bodyRead = inputFill = count;
    }
    std::memset(recent, 0, sizeof(recent));

    if (!(flags & KRContainerRawBody)) {
        stream = {};
        work.Attach(stream);
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            theTraceLog.Write("[KRInflate]ワークが作成できない - %s\n", displayName);
            return Fail();
        }
        streamReady = true;
    }
    runningCrc = 0xFFFFFFFFu;
    return 1;
}

// Undoes a failed Open: nothing stays open and the source is gone.
int KRInflate::Fail()
{
    if (streamReady)
        inflateEnd(&stream);
    streamReady = false;
    stream = {};
    delete cipher;
    cipher = nullptr;
    work.Free();
    input = nullptr;
    inputFill = inputPos = 0;
    if (file) {
        if (file->IsOpen())
            file->Close(false);
        delete file;
    }
    file = nullptr;
    container = false;
    state = State::Closed;
    return 0;
}

int32_t KRInflate::Read(void* buf, int32_t offset, int32_t n)
{
    if (!file || state == State::Closed || state == State::Failed || n < 0)
        return -1;
    uint8_t* out = buf ? static_cast<uint8_t*>(buf) + offset : nullptr;

    if (!container) {
        if (state == State::Finished)
            return 0;
        int32_t want = remaining < n ? static_cast<int32_t>(remaining) : n;
        int32_t got = want > 0 ? file->Read(out, 0, want) : 0;
        if (got < 0) {
            theTraceLog.Write("[KRInflate]ファイル読み込みエラー - %s\n", displayName);
            state = State::Failed;
            return -1;
        }
        remaining -= got;
        if (got < n)
            state = State::Finished;
        return got;
    }

    if (state == State::Finished || remaining == 0 || n == 0)
        return 0;
    // Never more than the header's plain size is handed on; cipher padding stays unread.
    int32_t want = remaining < n ? static_cast<int32_t>(remaining) : n;
    int32_t got = (flags & KRContainerRawBody) ? ReadStored(out, want) : ReadDeflated(out, want);
    if (got >= 0)
        remaining -= got;
    if (got < 0 || (remaining == 0 && state == State::Open && !(flags & KRContainerRawBody) && !FinishStream())) {
        state = State::Failed;
        return -1;
    }
    return got;
}

// Takes the next piece of body into the input buffer, deciphered: its size, 0 at the end of the
// body, -1 on a read error.
int32_t KRInflate::Refill()
{
    inputFill = inputPos = 0;
    int64_t left = bodySize - bodyRead;
    int32_t want = left < kInputSize ? static_cast<int32_t>(left) : kInputSize;
    if (want <= 0)
        return 0;
    int32_t got = file->Read(input, 0, want);
    if (got < 0)
        return -1;
    // A source shorter than its reported size ends the body here.
    if (got < want)
        bodySize = bodyRead + got;
    bodyRead += got;
    if (cipher)
        cipher->Decrypt(input, 0, got);
    inputFill = got;
    return got;
}

// Without a cipher the decoder reads the source's own buffer in place (for a memory file, the
// whole body at once), never past the body's end: its length, 0 at the end, -1 when the source
// has no buffer to lend (a stream without one, or a read error) and must be read by copying.
int32_t KRInflate::PeekSource(const uint8_t*& start)
{
    int64_t left = bodySize - bodyRead;
    if (left <= 0)
        return 0;
    if (file->GetBufferCount() <= 0) {
        int32_t filled = file->FillBuffer();
        if (filled < 0)
            return -1;
        if (filled == 0 || file->GetBufferCount() <= 0) {
            bodySize = bodyRead;
            return 0;
        }
    }
    start = file->GetBufferPointer();
    int32_t count = file->GetBufferCount();
    return left < count ? static_cast<int32_t>(left) : count;
}

// Keeps the last four body bytes the decoder took, for the report of a bad stored block length.
void KRInflate::Remember(const uint8_t* start, int32_t consumed)
{
    if (consumed >= 4) {
        std::memcpy(recent, start + consumed - 4, 4);
    } else if (consumed > 0) {
        std::memmove(recent, recent + consumed, static_cast<size_t>(4 - consumed));
        std::memcpy(recent + 4 - consumed, start, static_cast<size_t>(consumed));
    }
}

// The running CRC covers every byte handed on, also bytes skipped with a null buffer, so that
// skipping never disarms the check of a container read to its end.
void KRInflate::Deliver(const uint8_t* bytes, int32_t n)
{
    runningCrc = KRCrc32Update(runningCrc, bytes, static_cast<size_t>(n));
}

int32_t KRInflate::ReadStored(uint8_t* out, int32_t n)
{
    int32_t done = 0;
    while (done < n) {
        if (inputPos == inputFill) {
            int32_t got = Refill();
            if (got <= 0) {
                if (got < 0)
                    theTraceLog.Write("[KRInflate]ファイル読み込みエラー - %s\n", displayName);
                else
                    theTraceLog.Write("[KRInflate]データが足りない - %s\n", displayName);
                return -1;
            }
        }
        int32_t k = inputFill - inputPos;
        if (k > n - done)
            k = n - done;
        const uint8_t* from = input + inputPos;
        if (out)
            std::memcpy(out + done, from, static_cast<size_t>(k));
        Deliver(from, k);
        inputPos += k;
        done += k;
    }
    return done;
}

// The next body bytes for the decoder: the source's own buffer where it lends one (direct), else
// the input buffer refilled and deciphered. Their count, 0 at the end of the body, -1 on a read error.
int32_t KRInflate::NextInput(const uint8_t*& start, bool& direct)
{
    start = input + inputPos;
    int32_t avail = inputFill - inputPos;
    direct = false;
    if (avail > 0)
        return avail;
    if (!cipher)
        avail = PeekSource(start);
    direct = avail >= 0 && !cipher;
    if (!direct) {
        if (Refill() < 0)
            return -1;
        start = input;
        avail = inputFill;
    }
    return avail;
}

void KRInflate::TakeInput(const uint8_t* start, int32_t consumed, bool direct)
{
    Remember(start, consumed);
    if (!direct) {
        inputPos += consumed;
    } else if (consumed > 0) {
        file->Skip(consumed);
        bodyRead += consumed;
    }
}

int32_t KRInflate::ReadDeflated(uint8_t* out, int32_t n)
{
    // Skipped bytes are still decoded (the window needs them) into this scratch area.
    uint8_t scratch[8192];
    int32_t done = 0;
    while (done < n) {
        const uint8_t* start = nullptr;
        bool direct = false;
        int32_t avail = NextInput(start, direct);
        if (avail < 0) {
            theTraceLog.Write("[KRInflate]ファイル読み込みエラー - %s\n", displayName);
            return -1;
        }
        uint8_t* dst = out ? out + done : scratch;
        int32_t room = n - done;
        int32_t piece = out ? kOutputPiece : static_cast<int32_t>(sizeof(scratch));
        if (room > piece)
            room = piece;
        stream.next_in = const_cast<Bytef*>(start);
        stream.avail_in = static_cast<uInt>(avail);
        stream.next_out = dst;
        stream.avail_out = static_cast<uInt>(room);
        int result = inflate(&stream, Z_NO_FLUSH);
        TakeInput(start, static_cast<int32_t>(stream.next_in - start), direct);
        int32_t produced = room - static_cast<int32_t>(stream.avail_out);
        Deliver(dst, produced);
        done += produced;
        if (result == Z_STREAM_END) {
            // The data ends here; a plain size that promised more is checked at Close.
            state = State::Finished;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            ReportZlibError();
            return -1;
        }
        if (produced == 0 && avail == 0) {
            theTraceLog.Write("[KRInflate]データが足りない - %s\n", displayName);
            return -1;
        }
    }
    return done;
}

// The header's plain size has been handed on, but the decoder has not seen the end of its stream.
// It goes on to the final block: a memory source shows the decoder the whole body at once, so it
// would find a damaged block behind the data there, while a file read in pieces would not; the
// verdict must not depend on the source. Data past the plain size is damage too. A body that ends
// without a final block is taken as it is, as the decoder takes it from memory.
// The decoder is asked once more when the body is spent: it may have taken in the last bits already
// and hold a literal or a copy that waits only for room, which is data past the plain size whether
// the body came in one piece or in several.
bool KRInflate::FinishStream()
{
    for (;;) {
        const uint8_t* start = nullptr;
        bool direct = false;
        int32_t avail = NextInput(start, direct);
        if (avail < 0) {
            theTraceLog.Write("[KRInflate]ファイル読み込みエラー - %s\n", displayName);
            return false;
        }
        uint8_t extra = 0;
        stream.next_in = const_cast<Bytef*>(start);
        stream.avail_in = static_cast<uInt>(avail);
        stream.next_out = &extra;
        stream.avail_out = 1;
        int result = inflate(&stream, Z_NO_FLUSH);
        int32_t consumed = static_cast<int32_t>(stream.next_in - start);
        TakeInput(start, consumed, direct);
        if (stream.avail_out == 0) {
            theTraceLog.Write("[KRInflate]ファイルが破損している - %s\n", displayName);
            return false;
        }
        if (result == Z_STREAM_END) {
            state = State::Finished;
            return true;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            ReportZlibError();
            return false;
        }
        if (consumed == 0)
            return true;
    }
}

// zlib names the fault in its message text; each maps to the reader's own report. zlib does not
// hand out the offending code or distance, so those print as -1; 0x40 is zlib's invalid-code op.
void KRInflate::ReportZlibError()
{
    const char* text = stream.msg ? stream.msg : "";
    auto is = [text](const char* s) { return std::strcmp(text, s) == 0; };
    if (is("invalid block type")) {
        theTraceLog.Write("[KRInflate]不正なブロックタイプ - %s\n", displayName);
    } else if (is("invalid stored block lengths")) {
        // The four length bytes are the last four consumed (a stored header starts on a byte).
        const uint8_t* p = recent;
        theTraceLog.Write("[KRInflate]ブロックサイズが異常(len:0x%04x, xlen:0x%04x) - %s\n", p[0] | (p[1] << 8),
                          p[2] | (p[3] << 8), displayName);
    } else if (is("invalid code lengths set")) {
        theTraceLog.Write("[KRInflate]ハフマンコードが異常 - %s\n", displayName);
    } else if (is("invalid bit length repeat")) {
        theTraceLog.Write("[KRInflate]ビット長のリピート値が異常 - %s\n", displayName);
    } else if (is("invalid literal/lengths set") || is("too many length or distance symbols") ||
               is("invalid code -- missing end-of-block")) {
        theTraceLog.Write("[KRInflate]長さのハフマンテーブルが異常 - %s\n", displayName);
    } else if (is("invalid distances set")) {
        theTraceLog.Write("[KRInflate]距離のハフマンテーブルが異常 - %s\n", displayName);
    } else if (is("invalid literal/length code")) {
        theTraceLog.Write("[KRInflate]不明なコード(code:%d op:0x%08x) - %s\n", -1, 0x40, displayName);
    } else if (is("invalid distance code")) {
        theTraceLog.Write("[KRInflate]不明な距離(dist:%d op:0x%08x) - %s\n", -1, 0x40, displayName);
    } else if (is("invalid distance too far back")) {
        theTraceLog.Write("[KRInflate]不明な距離(dist:%d op:0x%08x) - %s\n", -1, 0, displayName);
    } else {
        theTraceLog.Write("[KRInflate]ファイルが破損している - %s\n", displayName);
    }
}

bool KRInflate::Close()
{
    if (!file) {
        state = State::Closed;
        return false;
    }
    bool result = true;
    if (container) {
        if (state == State::Failed) {
            // The decoding error was reported when it happened; the data is not usable.
            result = false;
        } else if (remaining == 0 || state == State::Finished) {
            // Read to its end: the data must match the header's size and CRC.
            if (remaining != 0 || ~runningCrc != expectedCrc) {
                theTraceLog.Write("[KRInflate]CRCエラー - %s\n", displayName);
                result = false;
            }
        }
    }
    Fail();
    return result;
}

int64_t KRInflate::GetBodyConsumed() const
{
    if (!file)
        return 0;
    if (!container)
        return plainSize - remaining;
    if ((flags & KRContainerRawBody) && !((flags & KRContainerEnciphered) && !(flags & KRContainerStreamCipher)))
        return bodyRead - (inputFill - inputPos);
    return 0;
}

void* KRInflateMemory(const void* data, int32_t size, int32_t* plainSize)
{
    int32_t ignored = 0;
    int32_t& out = plainSize ? *plainSize : ignored;
    KRMemoryFile* source =
        (data && size >= 0) ? KROpenMemoryFile(const_cast<void*>(data), static_cast<uint32_t>(size)) : nullptr;
    KRInflate reader(KRContainerSignature);
    if (!source || reader.Open(source, nullptr, nullptr) == 0 || reader.GetPlainSize() > INT32_MAX) {
        out = -1;
        return nullptr;
    }
    int32_t n = static_cast<int32_t>(reader.GetPlainSize());
    void* block = nullptr;
    if (n > 0) {
        block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(n));
        if (block && reader.Read(block, 0, n) != n) {
            GlobalFree(block);
            block = nullptr;
        }
    }
    if (!reader.Close() && block) {
        GlobalFree(block);
        block = nullptr;
    }
    out = n;
    return block;
}
