#pragma once

#include <cstdint>

#include "foundation/core/KRFile.h"

class KRInflate;

// The decompressed content of a container as a read-only KRFile, so that every typed read works
// on it. It keeps no stream buffer of its own: reads go straight to the reader, and seeking fails.
class KRInflateFile : public KRFile {
public:
    KRInflateFile() = default;
    ~KRInflateFile() override;

    using KRFile::Read;

    // Detaches the reader, deleting it when owned (which checks and closes it).
    bool Close(bool force) override;
    int32_t Read(void* buf, int32_t offset, int32_t n) override;
    // Body bytes consumed, where that equals a position in the data; otherwise 0.
    int64_t Tell() override;
    // False when a reader is attached already; the stream's size becomes the reader's plain size.
    virtual bool Attach(KRInflate* reader, bool owned);

    KRInflate* GetInflate() const { return inflate; }

protected:
    KRInflate* inflate = nullptr;
    uint8_t owned = 0;
};
