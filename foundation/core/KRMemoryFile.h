#pragma once

#include <cstdint>

#include "foundation/core/KRFile.h"

// A stream over a block of memory: read-only over a caller's block or a string, or writable into
// an owned block that grows in whole steps and can be saved to a file.
class KRMemoryFile : public KRFile {
public:
    KRMemoryFile() = default;
    ~KRMemoryFile() override;

    using KRFile::Read;
    using KRFile::Write;

    bool Close(bool force) override;
    bool SetSize(int64_t size) override;
    bool Write(const void* buf, int32_t offset, int32_t n) override;
    int64_t Tell() override;
    // A writable file grows to a target past its end (the gap reads as zero); a read-only one stops
    // at its end.
    bool Seek(int64_t offset, int32_t origin) override;
    int32_t FillBuffer() override;
    bool Flush() override;
    // Read-only over the string's bytes, keeping a share of the string.
    virtual bool Open(KRString text);
    // Read-only over count bytes at data + offset, which the caller keeps alive and frees.
    virtual bool Attach(const void* data, int32_t offset, int32_t count);
    // Writable over an owned zeroed block of n bytes, n also being the growth step; counted makes
    // the block's bytes the content. Nothing is available to read until a Seek places the cursor.
    virtual bool Create(int32_t n, bool counted);
    // Enlarges the owned block by n, or by half its size when that is more, in whole growth steps.
    virtual bool Grow(int32_t n);
    virtual bool SaveToFile(const char* path);

    // Growth step used when a file is created with a size of 0.
    static constexpr int32_t kDefaultGrowth = 4096;

protected:
    bool IsOwned() const { return bufferSize > 0; }
};

// A read-only stream over the caller's block (not owned), or null.
KRMemoryFile* KROpenMemoryFile(void* data, uint32_t size);
// A read-only stream over the string's bytes (it keeps a share), or null.
KRMemoryFile* KROpenMemoryFile(KRString text);
// A writable, empty stream over an owned zeroed block of size bytes, or null.
KRMemoryFile* KRCreateMemoryFile(int32_t size);
