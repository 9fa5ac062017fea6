/*
 * Implements a buffered disk stream over a Win32 handle, with one buffer used in one direction at
 * a time. Opening turns mode bits into CreateFile arguments, then a shared step takes over the
 * handle and allocates the buffer. On a read stream the system pointer runs ahead of the logical
 * position by the unread bytes; on a write stream it lags by the bytes not yet flushed. Tell, Seek
 * and SetRange correct for that gap. Raw mode has no buffer and serves just the file times and
 * closing.
 */
#include "foundation/core/KRWin32File.h"

#include <cstring>

#include "foundation/core/TraceLog.h"

namespace {

struct CreateArguments {
    DWORD access = GENERIC_READ;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
};

// A raw open ignores the append and share bits and needs an existing target. Otherwise share stays
// 0, which is exclusive, unless a share bit is set.
CreateArguments ArgumentsFor(uint32_t mode)
{
    CreateArguments a;
    const bool write = (mode & KRFileModeWrite) != 0;
    if (mode & KRFileModeRawHandle) {
        a.access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
        a.share = FILE_SHARE_READ;
        a.disposition = OPEN_EXISTING;
        // Backup semantics let a folder be opened for its times.
        a.flags = FILE_FLAG_BACKUP_SEMANTICS;
        return a;
    }
    if (write) {
        a.access = GENERIC_WRITE;
        // OPEN_ALWAYS keeps existing content for appending, while CREATE_ALWAYS truncates it.
        // Append without the write bit never gets here: it opens an existing file for reading, and
        // OpenHandle moves it to the end.
        a.disposition = (mode & KRFileModeAppend) ? OPEN_ALWAYS : CREATE_ALWAYS;
    }
    if (mode & KRFileModeShareRead)
        a.share |= FILE_SHARE_READ;
    if (mode & KRFileModeShareWrite)
        a.share |= FILE_SHARE_WRITE;
    return a;
}

} // namespace

// The result of this last flush is lost, so call Close first to learn of a failed write. Virtual
// calls no longer reach a derived class here, so its SystemWrite would not see these bytes.
KRWin32File::~KRWin32File()
{
    Close(true);
}

bool KRWin32File::Open(const char* path, uint32_t mode, int32_t bufferSize)
{
    // A second open on a live object is refused, because storing the new handle would lose the old
    // one.
    if (!path || IsOpen() || handle != INVALID_HANDLE_VALUE)
        return false;
    const CreateArguments a = ArgumentsFor(mode);
    const HANDLE file = ::CreateFileA(path, a.access, a.share, nullptr, a.disposition, a.flags, nullptr);
    return OpenHandle(file, mode, bufferSize);
}

bool KRWin32File::Open(const wchar_t* path, uint32_t mode, int32_t bufferSize)
{
    if (!path || IsOpen() || handle != INVALID_HANDLE_VALUE)
        return false;
    const CreateArguments a = ArgumentsFor(mode);
    const HANDLE file = ::CreateFileW(path, a.access, a.share, nullptr, a.disposition, a.flags, nullptr);
    return OpenHandle(file, mode, bufferSize);
}

// Takes ownership of the handle: once it is stored, each failure goes through Close(true), which
// releases whatever has been acquired so far.
bool KRWin32File::OpenHandle(HANDLE file, uint32_t openMode, int32_t requested)
{
    if (file == INVALID_HANDLE_VALUE)
        return false;
    handle = file;
    mode = openMode;
    ok = 1;
    reserve = requested;
    rangeStart = -1;
    rangeEnd = -1;
    if (IsRaw()) {
        size = 0;
        return true;
    }
    if (requested <= 0) {
        Close(true);
        return false;
    }
    // Without GMEM_MOVEABLE the block is fixed, so the returned value is itself the pointer and
    // can go straight to GlobalFree.
    buffer = static_cast<uint8_t*>(::GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(requested)));
    if (!buffer) {
        Close(true);
        return false;
    }
    bufferSize = requested;
    cursor = buffer;
    LARGE_INTEGER fileSize;
    if (!::GetFileSizeEx(handle, &fileSize)) {
        Close(true);
        return false;
    }
    size = fileSize.QuadPart;
    const bool append = (mode & KRFileModeAppend) != 0;
    position = (IsWritable() && append) ? size : 0;
    available = 0;
    cursor = buffer;
    // This has to follow the buffer allocation, since Seek flushes a write stream first and Flush
    // fails without a buffer.
    if (append && !Seek(0, 2)) {
        Close(true);
        return false;
    }
    return true;
}

// A write stream that cannot flush stays open under Close(false) so nothing is lost yet; forced,
// it closes but still reports the lost bytes.
bool KRWin32File::Close(bool force)
{
    bool flushed = true;
    // Flushing needs the handle, buffer and cursor intact, so it precedes all teardown.
    if (IsWritable() && !IsRaw())
        flushed = Flush();
    if (!flushed && !force)
        return false;
    ResetOpenState();
    rangeStart = -1;
    rangeEnd = -1;
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    if (buffer) {
        ::GlobalFree(buffer);
        buffer = nullptr;
    }
    bufferSize = 0;
    return flushed;
}

bool KRWin32File::SystemRead(void* data, DWORD n, DWORD* done)
{
    return ::ReadFile(handle, data, n, done, nullptr) != 0;
}

bool KRWin32File::SystemWrite(const void* data, DWORD n, DWORD* done)
{
    return ::WriteFile(handle, data, n, done, nullptr) != 0;
}

// A distance of 0 with FILE_CURRENT moves nothing and just reports the pointer. On failure the
// result is left untouched.
bool KRWin32File::SystemSetPointer(int64_t distance, DWORD method, int64_t* result)
{
    LARGE_INTEGER move;
    LARGE_INTEGER now;
    move.QuadPart = distance;
    if (!::SetFilePointerEx(handle, move, &now, method))
        return false;
    *result = now.QuadPart;
    return true;
}

bool KRWin32File::SetRange(int64_t offset, int64_t length)
{
    if (IsWritable() || IsRaw() || handle == INVALID_HANDLE_VALUE || length < 0)
        return false;
    // The offset counts from the current position. With 100 of 8192 buffered bytes consumed,
    // offset 20 leaves 8072 unread, so the range starts at 8192 - 8072 = 120.
    if (!Seek(offset, 1))
        return false;
    int64_t pointer = 0;
    if (!SystemSetPointer(0, FILE_CURRENT, &pointer))
        return false;
    // Tell is relative to an old range; the absolute start comes from the system's pointer.
    rangeStart = pointer - available;
    rangeEnd = rangeStart + length;
    size = length;
    // Bytes already buffered beyond the new end must not be delivered.
    if (available > length)
        available = static_cast<int32_t>(length);
    return true;
}

bool KRWin32File::GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The :: is required: the unqualified name would find this method instead of the system
    // function.
    return ::GetFileTime(handle, creation, lastAccess, lastWrite) != 0;
}

// Needs a handle opened with the write bit. A null argument leaves that time unchanged.
bool KRWin32File::SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    return ::SetFileTime(handle, creation, lastAccess, lastWrite) != 0;
}

// The position works with the full 64-bit file pointer, so files past 2 GiB seek and tell right.
int64_t KRWin32File::Tell()
{
    if (IsRaw() || handle == INVALID_HANDLE_VALUE)
        return 0;
    int64_t pointer = 0;
    if (!SystemSetPointer(0, FILE_CURRENT, &pointer))
        return 0;
    // Bytes waiting in the buffer count as written: pointer 8192 with 100 pending gives 8292.
    if (IsWritable())
        return pointer + (cursor - buffer);
    pointer -= available;
    if (rangeStart >= 0)
        pointer -= rangeStart;
    return pointer;
}

bool KRWin32File::Seek(int64_t offset, int32_t origin)
{
    if (IsRaw() || handle == INVALID_HANDLE_VALUE)
        return false;
    // Pending bytes belong at the old position, so they must go out before the pointer moves; if
    // they cannot, the seek is abandoned.
    if (IsWritable() && !Flush())
        return false;
    // A short hop inside the bytes already read costs no system call.
    if (origin == 1 && !IsWritable() && offset >= -(cursor - buffer) && offset <= available) {
        cursor += offset;
        available -= static_cast<int32_t>(offset);
        return true;
    }
    const bool ranged = rangeStart >= 0;
    int64_t target = 0;
    DWORD method = FILE_BEGIN;
    switch (origin) {
    case 0:
        target = offset + (ranged ? rangeStart : 0);
        break;
    case 1: {
        int64_t pointer = 0;
        if (!SystemSetPointer(0, FILE_CURRENT, &pointer))
            return false;
        // The pointer is ahead by the unread bytes: at 8192 with 8092 unread the logical position
        // is 100, so offset 9000 gives 9100.
        target = pointer + offset - available;
        break;
    }
    case 2:
        if (ranged) {
            target = rangeEnd + offset;
        } else {
            target = offset;
            method = FILE_END;
        }
        break;
    default:
        return false;
    }
    // With a range every origin yields an absolute target, so this comparison holds for all three.
    // The range end itself is allowed.
    if (ranged && (target < rangeStart || target > rangeEnd))
        return false;
    if (method == FILE_BEGIN && target < 0)
        return false;
    int64_t reached = 0;
    if (!SystemSetPointer(target, method, &reached) || reached < 0)
        return false;
    position = reached;
    // The buffered bytes belong to the old position; dropping them makes the next read refill from
    // the new one.
    available = 0;
    cursor = buffer;
    return true;
}

// Returns 1 with data, 0 at the end of the file or range, and -1 on failure. A successful read
// overwrites the buffer, so unread bytes must be used up first.
int32_t KRWin32File::FillBuffer()
{
    if (IsRaw() || !buffer || handle == INVALID_HANDLE_VALUE)
        return -1;
    DWORD want = static_cast<DWORD>(bufferSize);
    if (rangeStart >= 0) {
        // Read no further than the range end, so the system's pointer never passes it.
        int64_t pointer = 0;
        if (!SystemSetPointer(0, FILE_CURRENT, &pointer))
            return -1;
        const int64_t left = rangeEnd - pointer;
        if (left <= 0)
            return 0;
        if (left < static_cast<int64_t>(want))
            want = static_cast<DWORD>(left);
    }
    DWORD got = 0;
    if (!SystemRead(buffer, want, &got)) {
        theTraceLog.Write("[KRWin32File::FillBuffer]ReadFile failure:%08x\n", static_cast<unsigned>(::GetLastError()));
        return -1;
    }
    if (got == 0)
        return 0;
    cursor = buffer;
    available = static_cast<int32_t>(got);
    return 1;
}

// A partial write keeps only the bytes still owed, so a retry neither loses nor repeats any.
bool KRWin32File::Flush()
{
    if (IsRaw() || handle == INVALID_HANDLE_VALUE || !buffer)
        return false;
    int32_t held = static_cast<int32_t>(cursor - buffer);
    int32_t written = 0;
    bool failed = false;
    while (written < held) {
        DWORD done = 0;
        // A write that succeeds with 0 bytes counts as failure, otherwise the loop would never
        // end.
        if (!SystemWrite(buffer + written, static_cast<DWORD>(held - written), &done) || done == 0) {
            theTraceLog.Write("[KRWin32File::Flush]WriteFile failure:%08x\n", static_cast<unsigned>(::GetLastError()));
            failed = true;
            break;
        }
        written += static_cast<int32_t>(done);
    }
    if (written > 0 && written < held)
        std::memmove(buffer, buffer + written, static_cast<size_t>(held - written));
    // If 60 of 100 bytes went out, the other 40 now sit at the front and the cursor stands at 40,
    // ready for more data or a retry.
    cursor = buffer + (held - written);
    return !failed;
}

// The caller owns the returned stream and must delete it.
KRWin32File* KRWin32OpenFile(const char* path, uint32_t mode, int32_t bufferSize)
{
    KRWin32File* file = new KRWin32File();
    if (!file->Open(path, mode, bufferSize)) {
        delete file;
        return nullptr;
    }
    return file;
}
