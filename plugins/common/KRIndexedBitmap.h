#pragma once

#include <cstdint>

#include "foundation/imaging/KRBitmap.h"

// A paletted bitmap whose palette count is the number of colours it really holds (1 to 256), as the
// colour reduction and the indexed writers hand it over. It is deleted as any KRBitmap.
class KRIndexedBitmap : public KRBitmap {
public:
    // Zero-filled index rows of width x height behind a palette of count zero entries.
    bool CreateIndexed(int32_t width, int32_t height, int32_t count);
    // Narrows the palette to its first count entries (1 to the count it was made with).
    void SetPaletteCount(int32_t count)
    {
        if (count >= 1 && count <= paletteCount)
            paletteCount = count;
    }
};

// A copy of a 32-bit or paletted bitmap with its own buffer, or null: a bitmap kept in a raw BMP
// layout, one without pixels, or memory that runs out.
KRBitmap* KRDuplicateBitmap(KRBitmap* source);
