#pragma once

#include <cstdint>

class VMPoint;
class VMRect;

// One pixel of the working images: four unsigned 16-bit channels in memory order R, G, B, A, not
// premultiplied. An 8-bit value v is held as v << 8, so full scale is 0xFF00, not 0xFFFF.
struct KRPixel64 {
    uint16_t r;
    uint16_t g;
    uint16_t b;
    uint16_t a;

    // Tolerance comparison of the flood fill and the same-colour selection, in 16-bit units.
    bool IsSimilar(const KRPixel64& other, int tolerance, bool withAlpha) const;
    // Lays the source over this pixel ("over"); keepAlpha leaves this alpha as it was.
    void Blend(const KRPixel64& source, bool keepAlpha);
    // Lays an ARGB32 colour behind this pixel: this pixel stays on top.
    void BlendBehindARGB(uint32_t colour);
    // Lays a colour given on the 65280 scale (alpha included) behind this pixel.
    void BlendBehindColor(double red, double green, double blue, double alpha);
};
static_assert(sizeof(KRPixel64) == 8, "KRPixel64 is stored as one 64-bit word");

// Full scale of a 16-bit channel: 255 << 8.
constexpr uint16_t kKRPixel64Full = 0xFF00;

// The exact 8-to-16-bit conversion of an ARGB32 colour 0xAARRGGBB.
inline KRPixel64 KRPixel64FromColor(uint32_t argb)
{
    return KRPixel64{static_cast<uint16_t>(((argb >> 16) & 0xFF) << 8),
                     static_cast<uint16_t>(((argb >> 8) & 0xFF) << 8), static_cast<uint16_t>((argb & 0xFF) << 8),
                     static_cast<uint16_t>(((argb >> 24) & 0xFF) << 8)};
}

// 16 to 8 bits, rounding: 0xFF00 gives 255, 0x80 gives 0, 0x81 gives 1.
inline uint32_t KRPixel64To8(uint32_t c16)
{
    return ((c16 + 127u) >> 8) & 0xFF;
}

// Truncation toward zero to an unsigned 16-bit value, the one conversion every blend formula ends with.
inline uint16_t KRPixel64Trunc(double v)
{
    return static_cast<uint16_t>(static_cast<int32_t>(v));
}

// A source-to-destination transfer after clipping: `width` x `height` pixels from (srcX, srcY) to (dstX, dstY).
struct KRPixel64Transfer {
    int dstX;
    int dstY;
    int srcX;
    int srcY;
    int width;
    int height;
};

// Clips a transfer against both buffers; false when nothing is left to move. A width or height below 0
// stands for the whole source.
bool KRPixel64ClipTransfer(KRPixel64Transfer& t, int dstWidth, int dstHeight, int srcWidth, int srcHeight);

void KRPixel64Fill(KRPixel64* buffer, int width, int height, uint32_t colour, int left, int top, int right, int bottom);

// Kinds of KRPixel64FillGradient.
enum KRGradientKind : int {
    kKRGradientLinear = 0,
    kKRGradientRadial = 1,
    kKRGradientReflected = 2,
    kKRGradientDiamond = 3,
};

// Overwrites the clipped rectangle with a gradient from colour 1 (opacity 1 in percent) to colour 2.
void KRPixel64FillGradient(int kind, KRPixel64* buffer, int width, int height, const VMPoint& start, uint32_t colour1,
                           int opacity1, const VMPoint& end, uint32_t colour2, int opacity2, int left, int top,
                           int right, int bottom);

// Copies a rectangle row by row; overlapping rectangles in one buffer are copied safely.
void KRPixel64Copy(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src, int srcWidth,
                   int srcHeight, int srcX, int srcY, int width, int height);

// Converts a rectangle of ARGB32 pixels exactly, written at the destination's origin.
void KRPixel64FromARGB32(KRPixel64* dst, int dstWidth, int dstHeight, const uint32_t* src, int srcWidth, int srcHeight,
                         int srcX, int srcY, int width, int height);

// Converts a rectangle to ARGB32, or with `composite` lays it over the ARGB32 destination.
void KRPixel64ToARGB32(uint32_t* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src,
                       int srcWidth, int srcHeight, int srcX, int srcY, int width, int height, bool composite);

// Paints the colour over the destination with the coverage of an ARGB32 mask (its brightest of R, G, B).
void KRPixel64FillMask(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const uint32_t* mask,
                       int maskWidth, int maskHeight, int maskX, int maskY, int width, int height, uint32_t colour,
                       bool onlyOpaqueMask);

// Writes one channel (0 R, 1 G, 2 B, 3 A; any other number writes 0) of each pixel as 8 bits.
void KRPixel64GetChannel(int channel, uint8_t* dst, int dstWidth, int dstHeight, int dstX, int dstY,
                         const KRPixel64* src, int srcWidth, int srcHeight, int srcX, int srcY, int width, int height);

// Sets the result to the bounds of the pixels with non-zero alpha inside the area (null: the whole buffer),
// or to the unset rectangle when there is none. The result may be the area itself.
void KRPixel64GetBounds(VMRect& result, const KRPixel64* buffer, int width, int height, const VMRect* area);
