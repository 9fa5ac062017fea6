#pragma once

#include <cstdint>

#include "foundation/imaging/KRWin32DIBRaster.h"

// The frame buffer of 16-bit 5-5-5 pixels (red in bits 10 to 14, blue in bits 0 to 4). Set mode
// writes the colour's top five bits of each channel with bit 15 set; add mode adds addend >> 3 to
// each field modulo 32, keeping bit 15; invert XORs 0x7FFF. The drawn bounds are never tracked and
// ToBitmap always converts.
class KRWin32DIB16 : public KRWin32DIBRaster<KRRaster16Traits> {
public:
    KRWin32DIB16() = default;
    ~KRWin32DIB16() override = default;

    void GetDrawnBounds(VMRect* result, int32_t x, int32_t y, int32_t width, int32_t height, bool byColour) override;
    void DrawBitmap(KRBitmap* bitmap, int32_t x, int32_t y) override;
    KRBitmap* ToBitmap(bool copy) override;
    int32_t GetBitCount() override { return 16; }

    uint16_t* GetPixels() { return static_cast<uint16_t*>(bits); }
};
