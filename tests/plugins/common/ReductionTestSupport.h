/*
 * Moves pictures between the reference's plain images and KRBitmap, and makes the random numbers
 * they are drawn from. A test can build an image with MakeImage, turn it into a bitmap with
 * MakeBitmap, reduce that, and read the outcome back with ReadIndexed to compare it with the
 * reference's.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/imaging/KRBitmap.h"

#include "ColourReductionReference.h"

// A 32-bit bitmap holding the image's pixels.
inline std::unique_ptr<KRBitmap> MakeBitmap(const reference::Image& image)
{
    auto bitmap = std::make_unique<KRBitmap>(image.width, image.height);
    if (bitmap->HasPixels())
        std::copy(image.pixels.begin(), image.pixels.end(), bitmap->GetPixels());
    return bitmap;
}

inline reference::Image MakeImage(int width, int height, std::vector<uint32_t> pixels)
{
    reference::Image image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

inline uint32_t Grey(int v, int alpha = 255)
{
    // The multiplication repeats v in all three colour bytes, 0x80 becoming 0x808080; v must stay
    // within 0 to 255 or it carries into the next byte.
    return uint32_t(alpha) << 24 | uint32_t(v) * 0x010101u;
}

// The palette and indices of a paletted bitmap, rows without padding.
inline reference::Indexed ReadIndexed(KRBitmap* bitmap)
{
    reference::Indexed out;
    out.width = bitmap->GetWidth();
    out.height = bitmap->GetHeight();
    const uint32_t* palette = bitmap->ReadPalette();
    out.palette.assign(palette, palette + bitmap->GetPaletteCount());
    for (int y = 0; y < out.height; y++) {
        const uint8_t* row = bitmap->ReadIndexRow(y);
        out.indices.insert(out.indices.end(), row, row + out.width);
    }
    return out;
}

// Seeded generator of the tests' pictures.
struct TestRandom {
    uint64_t state;
    // A state of 0 would stay 0 in Next for ever; the added 1 keeps seed 0 from starting there.
    explicit TestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    // Gives 0 to n - 1; n must be above 0, as the remainder by 0 is undefined.
    int Below(int n) { return int(Next() % uint32_t(n)); }
};
