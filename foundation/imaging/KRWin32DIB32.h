#pragma once

#include <cstdint>

#include "foundation/imaging/KRWin32DIBRaster.h"

// The frame buffer of 32-bit 0xAARRGGBB pixels (not premultiplied). Set mode stores the colour with
// its alpha; add mode adds to red, green and blue modulo 256 with no carry between them; invert
// XORs 0xFFFFFF. Alpha is kept by add and invert.
class KRWin32DIB32 : public KRWin32DIBRaster<KRRaster32Traits> {
public:
    KRWin32DIB32() = default;
    ~KRWin32DIB32() override = default;

    void GetDrawnBounds(VMRect* result, int32_t x, int32_t y, int32_t width, int32_t height, bool byColour) override;
    void DrawBitmap(KRBitmap* bitmap, int32_t x, int32_t y) override;
    KRBitmap* ToBitmap(bool copy) override;
    int32_t GetBitCount() override { return 32; }

    uint32_t* GetPixels() { return static_cast<uint32_t*>(bits); }
};

// Copies the width x height rectangle at (srcX, srcY) of the source to (dstX, dstY) of the
// destination, clipped to both buffers; with composite each pixel is laid over the destination
// (straight alpha) instead, and a source pixel of alpha 0 leaves the destination as it is.
void KRPixel32Copy(uint32_t* destination, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                   const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                   int32_t width, int32_t height, bool composite);
