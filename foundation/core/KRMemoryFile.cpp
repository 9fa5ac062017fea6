#include "foundation/core/KRMemoryFile.h"

#include <cstring>

#include <windows.h>

#include "foundation/core/KRWin32File.h"

KRMemoryFile::~KRMemoryFile()
{
    Close(true);
}

// A block over a caller's memory or a string is never freed here; the string itself is kept
// until the stream is destroyed.
bool KRMemoryFile::Close(bool)
{
    Flush();
    if (IsOwned() && buffer)
        ::GlobalFree(buffer);
    mode = 0;
    size = 0;
    position = 0;
    buffer = nullptr;
    bufferSize = 0;
    reserve = 0;
    cursor = nullptr;
    available = 0;
    return true;
}

bool KRMemoryFile::Open(KRString text)
{
    if (buffer || !text.GetData() || text.GetLength() < 0)
        return false;
    source = text;
    buffer = reinterpret_cast<uint8_t*>(source.GetData());
    bufferSize = 0;
    reserve = 0;
    mode = 0;
    size = source.GetLength();
    position = 0;
    cursor = buffer;
    available = static_cast<int32_t>(size);
    ok = 1;
    return true;
}

bool KRMemoryFile::Attach(const void* data, int32_t offset, int32_t count)
{
    if (buffer || !data || offset < 0 || count < 0)
        return false;
    // The block stays the caller's: the stream is read-only, so the bytes are never written.
    buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + offset;
    bufferSize = 0;
    reserve = 0;
    mode = 0;
    size = count;
    position = 0;
    cursor = buffer;
    available = count;
    ok = 1;
    return true;
}

bool KRMemoryFile::Create(int32_t n, bool counted)
{
    if (buffer || n < 0)
        return false;
    // A zero step would never grow the block: such a file grows by the default step instead.
    const int32_t step = n > 0 ? n : kDefaultGrowth;
    uint8_t* block = static_cast<uint8_t*>(::GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(step)));
    if (!block) {
        Close(true);
        return false;
    }
    buffer = block;
    bufferSize = step;
    reserve = step;
    mode = 1;
    position = 0;
    size = counted ? n : 0;
    cursor = buffer;
    // A new file is positioned for writing: counted bytes are content (the size, Seek and
    // SaveToFile see them) but become available to read only once a Seek places the cursor.
    available = 0;
    ok = 1;
    return true;
}

bool KRMemoryFile::Grow(int32_t n)
{
    if (buffer && !IsOwned())
        return false;
    if (n <= 0)
        return true;
    const int64_t step = reserve > 0 ? reserve : kDefaultGrowth;
    const int64_t needed = (static_cast<int64_t>(n) + step - 1) / step * step;
    // Whole steps, but at least half the block again: a container written into a small step would
    // otherwise reallocate and copy the whole block for every step, quadratic in the document size.
    const int64_t half = (static_cast<int64_t>(bufferSize) / 2 + step - 1) / step * step;
    int64_t grown = static_cast<int64_t>(bufferSize) + (half > needed ? half : needed);
    if (grown > INT32_MAX)
        grown = static_cast<int64_t>(bufferSize) + needed;
    if (grown > INT32_MAX)
        return false;
    const int64_t offset = cursor && buffer ? cursor - buffer : 0;
    void* block = buffer ? ::GlobalReAlloc(buffer, static_cast<SIZE_T>(grown), GMEM_MOVEABLE | GMEM_ZEROINIT)
                         : ::GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(grown));
    if (!block)
        return false;
    buffer = static_cast<uint8_t*>(block);
    bufferSize = static_cast<int32_t>(grown);
    if (reserve <= 0)
        reserve = static_cast<int32_t>(step);
    cursor = buffer + offset;
    return true;
}

bool KRMemoryFile::Write(const void* buf, int32_t offset, int32_t n)
{
    if (!(mode & 1))
        return false;
    if (n <= 0)
        return true;
    if (!buf)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(buf) + offset;
    while (n > 0) {
        if (cursor - buffer >= bufferSize && !Grow(n))
            return false;
        const int32_t room = bufferSize - static_cast<int32_t>(cursor - buffer);
        const int32_t k = room < n ? room : n;
        std::memcpy(cursor, in, static_cast<size_t>(k));
        cursor += k;
        in += k;
        n -= k;
        position = cursor - buffer;
        if (size < position)
            size = position;
        available = static_cast<int32_t>(size - position);
    }
    return true;
}

int64_t KRMemoryFile::Tell()
{
    return buffer ? cursor - buffer : 0;
}

bool KRMemoryFile::Seek(int64_t offset, int32_t origin)
{
    if (!buffer)
        return false;
    const int64_t here = cursor - buffer;
    int64_t target = here;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = here + offset;
    else if (origin == 2)
        target = size + offset;
    if (target < 0)
        target = 0;
    if (target > size) {
        if (!(mode & 1)) {
            target = size;
        } else {
            if (target > INT32_MAX)
                return false;
            if (target > bufferSize && !Grow(static_cast<int32_t>(target - bufferSize)))
                return false;
            // The gap may hold bytes of an earlier, longer content: it must read as zero.
            std::memset(buffer + size, 0, static_cast<size_t>(target - size));
            size = target;
        }
    }
    position = target;
    cursor = buffer + target;
    available = static_cast<int32_t>(size - target);
    return true;
}

// A read-only file cannot grow: its block is someone else's and ends at its size.
bool KRMemoryFile::SetSize(int64_t n)
{
    if (!buffer || n < 0)
        return false;
    if (!(mode & 1) && n > size)
        return false;
    const int64_t old = Tell();
    if (!Seek(n, 0))
        return false;
    size = n;
    return Seek(old < n ? old : n, 0);
}

int32_t KRMemoryFile::FillBuffer()
{
    return 0;
}

bool KRMemoryFile::Flush()
{
    return true;
}

bool KRMemoryFile::SaveToFile(const char* path)
{
    if (size > INT32_MAX)
        return false;
    KRWin32File* file = KRWin32OpenFile(path, KRFileModeWrite);
    if (!file)
        return false;
    const bool written = file->Write(buffer, 0, static_cast<int32_t>(size));
    const bool closed = file->Close(false);
    delete file;
    return written && closed;
}

KRMemoryFile* KROpenMemoryFile(void* data, uint32_t size)
{
    if (size > INT32_MAX)
        return nullptr;
    KRMemoryFile* file = new KRMemoryFile();
    if (!file->Attach(data, 0, static_cast<int32_t>(size))) {
        delete file;
        return nullptr;
    }
    return file;
}

KRMemoryFile* KROpenMemoryFile(KRString text)
{
    KRMemoryFile* file = new KRMemoryFile();
    if (!file->Open(text)) {
        delete file;
        return nullptr;
    }
    return file;
}

KRMemoryFile* KRCreateMemoryFile(int32_t size)
{
    KRMemoryFile* file = new KRMemoryFile();
    if (!file->Create(size, false)) {
        delete file;
        return nullptr;
    }
    return file;
}
