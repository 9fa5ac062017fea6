/*
 * Creates paletted bitmaps with a chosen colour count and makes deep copies of bitmaps, which the
 * caller must delete.
 */
#include "plugins/common/KRIndexedBitmap.h"

#include <cstring>

bool KRIndexedBitmap::CreateIndexed(int32_t width, int32_t height, int32_t count)
{
    if (count < 1 || count > 256 || !CreatePalette(width, height))
        return false;
    // Set only after CreatePalette has succeeded, so that a refused count or a failed allocation
    // never reaches the field.
    paletteCount = count;
    return true;
}

KRBitmap* KRDuplicateBitmap(KRBitmap* source)
{
    if (!source || source->GetFormat() >= 0)
        return nullptr;
    const int32_t width = source->GetWidth(), height = source->GetHeight();
    if (source->IsPaletted()) {
        const uint32_t* palette = source->ReadPalette();
        if (!palette)
            return nullptr;
        auto* copy = new KRIndexedBitmap();
        if (!copy->CreateIndexed(width, height, source->GetPaletteCount())) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->GetPalette(), palette, size_t(source->GetPaletteCount()) * 4);
        // Going row by row through the accessors makes the copy independent of how either bitmap
        // spaces its index rows.
        for (int32_t y = 0; y < height; y++)
            std::memcpy(copy->GetIndexRow(y), source->ReadIndexRow(y), size_t(width));
        return copy;
    }
    const uint32_t* pixels = source->ReadPixels();
    if (!pixels)
        return nullptr;
    auto* copy = new KRBitmap(width, height);
    // A constructor returns no result, so missing pixels are the sign that the buffer could not be
    // had.
    if (!copy->HasPixels()) {
        delete copy;
        return nullptr;
    }
    std::memcpy(copy->GetPixels(), pixels, size_t(width) * size_t(height) * 4);
    return copy;
}
