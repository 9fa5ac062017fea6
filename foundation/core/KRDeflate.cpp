#include "foundation/core/KRDeflate.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRCrypt.h"
#include "foundation/core/KRDeflateWorker.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/TraceLog.h"

namespace {

// After the final block: one empty non-final stored block (header bits 000 padded to a byte,
// LEN 0, NLEN 0xFFFF). Readers stop at the final block; the bytes are kept for stored files.
const uint8_t kClosingBlock[5] = {0x00, 0x00, 0x00, 0xFF, 0xFF};

void FormatAddress(char* out, size_t size, const void* address)
{
    std::snprintf(out, size, "0x%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

// One deflating thread per processor, within the writer's limit.
int ProcessorThreads()
{
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    int count = static_cast<int>(info.dwNumberOfProcessors);
    return count < 1 ? 1 : count > KRDeflate::kMaxThreads ? KRDeflate::kMaxThreads : count;
}

} // namespace

KRDeflate::KRDeflate() : signature(KRContainerSignature), threadCount(ProcessorThreads()) {}

bool KRDeflate::SetThreads(int count)
{
    if (open || count < 1 || count > kMaxThreads)
        return false;
    threadCount = count;
    return true;
}

KRDeflate::~KRDeflate()
{
    if (open)
        Close();
}

KRMemoryFile* KRDeflate::OpenMemory()
{
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    if (!file) {
        theTraceLog.Write("[KRDeflate]メモリファイルが作成できない。\n");
        return nullptr;
    }
    if (!Open(file, nullptr)) {
        delete file;
        return nullptr;
    }
    return file;
}

// The password keys the cipher and is not kept; the header goes out as placeholders that Close
// overwrites once the sizes and CRC values are known.
bool KRDeflate::Open(KRFile* file, const char* password)
{
    char name[sizeof(displayName)];
    FormatAddress(name, sizeof(name), file);
    // Checked before anything is stored, so a refused Open leaves the running stream alone.
    if (open) {
        theTraceLog.Write("[KRDeflate]他のファイルを操作中 - %s\n", name);
        return false;
    }
    if (!file)
        return false;
    target = file;
    std::memcpy(displayName, name, sizeof(displayName));
    open = true;
    finished = failed = false;
    carry = 0;

    if (!work.Allocate(kWorkSize, kOutputSize)) {
        theTraceLog.Write("[KRDeflate]ワークが作成できない - %s\n", displayName);
        Release();
        return false;
    }
    output = work.GetReserved();
    stream = {};
    work.Attach(stream);
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        theTraceLog.Write("[KRDeflate]ワークが作成できない - %s\n", displayName);
        Release();
        return false;
    }
    streamReady = true;
    stream.next_out = output;
    stream.avail_out = kOutputSize;

    if (password) {
        cipher = new (std::nothrow) KRBlowfish(false, true);
        if (!cipher) {
            theTraceLog.Write("[KRDeflate]ワークが作成できない - %s\n", displayName);
            Release();
            return false;
        }
        cipher->SetKey(password);
    }

    uint8_t header[KRContainerCipherHeaderSize] = {};
    header[0] = static_cast<uint8_t>(signature);
    header[1] = static_cast<uint8_t>(signature >> 8);
    header[2] = cipher ? KRContainerEnciphered : 0;
    int32_t headerSize = cipher ? KRContainerCipherHeaderSize : KRContainerHeaderSize;
    if (!target->Write(header, 0, headerSize)) {
        theTraceLog.Write("[KRDeflate]ファイル書き込みエラー - %s\n", displayName);
        Release();
        return false;
    }

    bodyCrc = plainCrc = checkCrc = 0xFFFFFFFFu;
    checkBudget = KRContainerCheckBytes;
    plainSize = 0;
    return true;
}

bool KRDeflate::Write(const void* data, int32_t offset, int32_t count, bool last)
{
    if (!open || finished || failed || count < 0 || (count > 0 && !data))
        return false;
    // The header holds the plain size in 32 bits: more data would be stored with a wrong size.
    if (static_cast<uint64_t>(plainSize) + static_cast<uint64_t>(count) > 0xFFFFFFFFu)
        return false;
    const uint8_t* bytes = data ? static_cast<const uint8_t*>(data) + offset : nullptr;
    bool written;
    if (threadCount > 1) {
        written = WritePieces(bytes, count, last);
    } else {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        written = Compress(last ? Z_FINISH : Z_NO_FLUSH);
    }
    if (!written) {
        // Part of the data may have gone out: nothing written later could make the body whole.
        failed = true;
        return false;
    }
    plainCrc = KRCrc32Update(plainCrc, bytes, static_cast<size_t>(count));
    plainSize += static_cast<uint32_t>(count);
    if (last)
        finished = true;
    return true;
}

// Runs deflate until the input is taken (or, finishing, the final block is out), handing every
// full output buffer to PutOut.
bool KRDeflate::Compress(int flush)
{
    for (;;) {
        int result = deflate(&stream, flush);
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        if (stream.avail_out == 0) {
            if (!PutOut(false))
                return false;
            continue;
        }
        if (flush == Z_NO_FLUSH && stream.avail_in == 0)
            return true;
        if (result == Z_BUF_ERROR)
            return false;
    }
}

// Sends the bytes zlib has produced to the target. With a cipher only whole 8-byte blocks go out
// (the rest waits at the front of the buffer for the next call) unless pad fills the last block
// with zeros. The password check covers the first 4096 body bytes before enciphering.
bool KRDeflate::PutOut(bool pad)
{
    int32_t total = static_cast<int32_t>(stream.next_out - output);
    int32_t whole = total;
    if (cipher) {
        if (pad && (total & 7)) {
            int32_t padded = (total + 7) & ~7;
            std::memset(output + total, 0, static_cast<size_t>(padded - total));
            total = padded;
        }
        whole = total & ~7;
        if (checkBudget > 0 && whole > 0) {
            int32_t k = whole < checkBudget ? whole : checkBudget;
            checkCrc = KRCrc32Update(checkCrc, output, static_cast<size_t>(k));
            checkBudget -= k;
        }
        cipher->Encrypt(output, 0, whole);
    }
    if (whole > 0) {
        if (!target->Write(output, 0, whole))
            return false;
        bodyCrc = KRCrc32Update(bodyCrc, output, static_cast<size_t>(whole));
    }
    carry = total - whole;
    if (carry > 0)
        std::memmove(output, output + whole, static_cast<size_t>(carry));
    stream.next_out = output + carry;
    stream.avail_out = static_cast<uInt>(kOutputSize - carry);
    return true;
}

// Puts compressed bytes made elsewhere (a worker's piece) through the output step, in the order given.
bool KRDeflate::Emit(const uint8_t* bytes, int32_t n)
{
    while (n > 0) {
        if (stream.avail_out == 0 && !PutOut(false))
            return false;
        int32_t k = n < static_cast<int32_t>(stream.avail_out) ? n : static_cast<int32_t>(stream.avail_out);
        std::memcpy(stream.next_out, bytes, static_cast<size_t>(k));
        stream.next_out += k;
        stream.avail_out -= static_cast<uInt>(k);
        bytes += k;
        n -= k;
    }
    return true;
}

// Gathers the bytes into pieces; each full piece goes to a worker. A body that never fills a piece goes
// through the single stream at the end, so small containers cost no thread.
bool KRDeflate::WritePieces(const uint8_t* bytes, int32_t count, bool last)
{
    if (count > 0 && !filling) {
        filling = new (std::nothrow) KRDeflatePiece;
        if (!filling || !filling->Allocate())
            return false;
    }
    while (count > 0) {
        int32_t room = KRDeflatePiece::kPlainSize - filling->count;
        int32_t k = count < room ? count : room;
        std::memcpy(filling->Plain() + filling->count, bytes, static_cast<size_t>(k));
        filling->count += k;
        bytes += k;
        count -= k;
        if (filling->count == KRDeflatePiece::kPlainSize && !SubmitPiece(false))
            return false;
    }
    return !last || FinishPieces();
}

// A worker whose thread cannot start stays: the calling thread then compresses its pieces itself.
bool KRDeflate::StartWorkers()
{
    for (int i = 0; i < threadCount; i++) {
        KRDeflateWorker* worker = new (std::nothrow) KRDeflateWorker;
        if (!worker)
            return false;
        workers[i] = worker;
        if (!worker->Prepare())
            return false;
        threaded[i] = worker->Start();
    }
    workersReady = true;
    return true;
}

// Hands the gathered piece to the next worker (after collecting that worker's previous piece) and starts the
// next piece on the last 32 KB of this one.
bool KRDeflate::SubmitPiece(bool final)
{
    if (!workersReady && !StartWorkers())
        return false;
    if (inFlight == threadCount && !CollectOldest())
        return false;
    KRDeflateWorker* worker = workers[next];
    filling->final = final;
    worker->piece.Swap(*filling);
    if (!final)
        filling->Follow(worker->piece);
    if (threaded[next])
        worker->Request(KRDeflateWorker::kCompressJob);
    else
        worker->Compress();
    next = (next + 1) % threadCount;
    inFlight++;
    piecesStarted = true;
    return true;
}

// Waits for the oldest piece in flight and puts its bytes out.
bool KRDeflate::CollectOldest()
{
    KRDeflateWorker* worker = workers[(next - inFlight + threadCount) % threadCount];
    worker->CollectWait();
    inFlight--;
    return worker->piece.ok && Emit(worker->piece.output, worker->piece.produced);
}

// The last piece carries the final block; then every piece still in flight is put out in order.
bool KRDeflate::FinishPieces()
{
    if (!piecesStarted) {
        stream.next_in = filling ? filling->Plain() : nullptr;
        stream.avail_in = filling ? static_cast<uInt>(filling->count) : 0;
        return Compress(Z_FINISH);
    }
    if (!SubmitPiece(true))
        return false;
    while (inFlight > 0) {
        if (!CollectOldest())
            return false;
    }
    return true;
}

// Waits for pieces still in flight (their bytes are dropped) and ends the threads.
void KRDeflate::StopWorkers()
{
    for (int i = 0; i < kMaxThreads; i++) {
        if (workers[i]) {
            workers[i]->CollectWait();
            KRWin32ThreadContext::Stop(workers[i]);
            workers[i] = nullptr;
        }
        threaded[i] = false;
    }
    workersReady = piecesStarted = false;
    next = inFlight = 0;
    delete filling;
    filling = nullptr;
}

bool KRDeflate::Close()
{
    if (!target)
        return true;
    // A target closed under an unfinished stream holds no usable container: say so.
    if (!target->IsOpen()) {
        theTraceLog.Write("[KRDeflate]ファイル書き込みエラー - %s\n", displayName);
        Release();
        return false;
    }

    bool result = !failed;
    if (result && !finished)
        result = Write(nullptr, 0, 0, true);
    if (result) {
        if (stream.avail_out < sizeof(kClosingBlock))
            result = PutOut(false);
        if (result) {
            std::memcpy(stream.next_out, kClosingBlock, sizeof(kClosingBlock));
            stream.next_out += sizeof(kClosingBlock);
            stream.avail_out -= sizeof(kClosingBlock);
            result = PutOut(true);
        }
        if (!result) {
            if (cipher)
                theTraceLog.Write("[KRDeflate]パディング書き込みエラー\n");
            else
                theTraceLog.Write("[KRDeflate]ファイル書き込みエラー - %s\n", displayName);
        }
    }

    if (result) {
        uint32_t words[3] = {~bodyCrc, ~plainCrc, ~checkCrc};
        if (!target->Seek(4, 0) || !target->WriteUInt32(plainSize)) {
            theTraceLog.Write("[KRDeflate]サイズ書き込みエラー\n");
            result = false;
        }
        int wordCount = cipher ? 3 : 2;
        bool crcWritten = target->Seek(8, 0);
        for (int i = 0; crcWritten && i < wordCount; i++)
            crcWritten = target->WriteUInt32(words[i]);
        if (!crcWritten) {
            theTraceLog.Write("[KRDeflate]CRC書き込みエラー\n");
            result = false;
        }
    }

    if (!target->Flush()) {
        theTraceLog.Write("[KRDeflate]ファイル書き込みエラー\n");
        target->Close(true);
        result = false;
    }
    Release();
    return result;
}

// Deletes the cipher (which wipes its key schedule), frees the work area and rewinds the target
// so that its owner reads or saves the container from its start.
void KRDeflate::Release()
{
    StopWorkers();
    if (streamReady)
        deflateEnd(&stream);
    streamReady = false;
    stream = {};
    delete cipher;
    cipher = nullptr;
    work.Free();
    output = nullptr;
    carry = 0;
    if (target && target->IsOpen())
        target->Rewind();
    target = nullptr;
    open = false;
}

void* KRDeflateMemory(int32_t* length, const void* data, int32_t size)
{
    if (!length || size < 0 || (size > 0 && !data))
        return nullptr;
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    if (!file) {
        theTraceLog.Write("[KRDeflate]メモリファイルが作成できない。\n");
        return nullptr;
    }
    KRDeflate writer;
    if (!writer.Open(file, nullptr)) {
        delete file;
        return nullptr;
    }
    bool written = writer.Write(data, 0, size, false);
    bool closed = writer.Close();
    void* block = nullptr;
    if (written && closed && file->GetSize() <= INT32_MAX) {
        *length = static_cast<int32_t>(file->GetSize());
        if (*length > 0) {
            block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(*length));
            if (block)
                std::memcpy(block, file->GetBuffer(), static_cast<size_t>(*length));
        }
    } else {
        *length = 0;
    }
    delete file;
    return block;
}
