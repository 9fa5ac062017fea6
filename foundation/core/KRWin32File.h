#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRFile.h"

// Open-mode bits of KRWin32File.
enum : uint32_t {
    KRFileModeWrite = 0x01,      // create (or, with append, open) for writing
    KRFileModeAppend = 0x02,     // open always and start at the end
    KRFileModeRawHandle = 0x04,  // no buffer: only the file times and Close work; folders may be opened
    KRFileModeShareRead = 0x08,  // others may read meanwhile
    KRFileModeShareWrite = 0x10, // others may write meanwhile
};

// A disk file read and written through a buffer of its own (8 KB from KRWin32OpenFile by default), so that
// typed reads and short seeks never reach the system.
class KRWin32File : public KRFile {
public:
    KRWin32File() = default;
    ~KRWin32File() override;

    using KRFile::Read;
    using KRFile::Write;

    bool Close(bool force) override;
    // Reading is limited to length bytes from the current position; Tell and Seek become relative.
    bool SetRange(int64_t offset, int64_t length) override;
    bool GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) override;
    bool SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) override;
    int64_t Tell() override;
    bool Seek(int64_t offset, int32_t origin) override;
    int32_t FillBuffer() override;
    bool Flush() override;
    // The path is code page 932 text.
    virtual bool Open(const char* path, uint32_t mode, int32_t bufferSize);
    virtual bool Open(const wchar_t* path, uint32_t mode, int32_t bufferSize);

    HANDLE GetHandle() const { return handle; }

    static constexpr int32_t kDefaultBufferSize = 8192;

protected:
    // Every system call on the open file goes through these three, so that buffering can be
    // observed and device failures reproduced.
    virtual bool SystemRead(void* data, DWORD n, DWORD* done);
    virtual bool SystemWrite(const void* data, DWORD n, DWORD* done);
    virtual bool SystemSetPointer(int64_t distance, DWORD method, int64_t* result);

    bool OpenHandle(HANDLE file, uint32_t mode, int32_t bufferSize);
    bool IsRaw() const { return (mode & KRFileModeRawHandle) != 0; }
    bool IsWritable() const { return (mode & KRFileModeWrite) != 0; }

    HANDLE handle = INVALID_HANDLE_VALUE;
    int64_t rangeStart = -1; // absolute offset of the read range; -1 without one
    int64_t rangeEnd = -1;
};

// A new file stream with a buffer of bufferSize bytes (8 KB unless given), or null (nothing stays
// open).
KRWin32File* KRWin32OpenFile(const char* path, uint32_t mode,
                             int32_t bufferSize = KRWin32File::kDefaultBufferSize);
