#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "foundation/core/KRFile.h"

class KRBitmap;

// The file header, the info header and, when masks are given, the red, green and blue bit-field
// masks of a BMP whose rows are stored bottom-up. False when the file would pass 4 GB or a write
// fails.
bool KRWriteBmpHeaders(KRFile* file, int32_t width, int32_t height, int bitCount, int64_t stride, int paletteCount,
                       const uint32_t* masks);

// Headers and rows of a 16-bit file as the request word asks.
bool KRWriteBmp16File(KRBitmap* bitmap, KRFile* file, uint32_t request);

// Writes height rows from the bottom one up through one zeroed buffer of stride bytes: fill makes
// row y in it, and the bytes it leaves alone stay zero.
template <class Fill>
bool KRWriteBmpRows(KRFile* file, int32_t height, int64_t stride, Fill&& fill)
{
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(stride)]());
    if (!row)
        return false;
    for (int32_t y = height - 1; y >= 0; y--) {
        fill(y, row.get());
        if (!file->Write(row.get(), int32_t(stride)))
            return false;
    }
    return true;
}
