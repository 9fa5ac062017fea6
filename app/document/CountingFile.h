#pragma once

#include <cstdint>

#include "foundation/core/KRFile.h"

// A read-only view of another stream that counts the bytes delivered through it, so that a reader
// can check a record's stored length against what its parts really consumed, whatever the stream
// below can tell about its own position.
class CountingFile : public KRFile {
public:
    explicit CountingFile(KRFile* stream) : inner(stream) {}

    using KRFile::Read;
    int32_t Read(void* buf, int32_t offset, int32_t n) override
    {
        const int32_t got = inner ? inner->Read(buf, offset, n) : -1;
        if (got > 0)
            consumed += got;
        ok = got == n ? 1 : 0;
        return got;
    }
    // Skips n bytes (n may exceed what one read call takes); false when the stream ends first.
    bool SkipBytes(int64_t n)
    {
        while (n > 0) {
            const int32_t piece = n > 0x10000 ? 0x10000 : static_cast<int32_t>(n);
            if (Read(nullptr, 0, piece) != piece)
                return false;
            n -= piece;
        }
        return true;
    }

    int64_t consumed = 0;

private:
    KRFile* inner; // not owned
};
