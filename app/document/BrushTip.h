#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

class KRBitmap;
class VMRect;

// What a dab of the effect tools (blur, smudge, dodge, burn) asks of the document: the source
// pixels are prepared once for the dab's area (inclusive bounds), then each covered pixel's source
// pixel may be changed, or the pixel skipped, before it is composited.
class BrushTipEffectSource {
public:
    virtual bool PrepareEffectSource(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool ComputeEffectPixel(int32_t x, int32_t y, KRPixel64& source) = 0;

protected:
    ~BrushTipEffectSource() = default;
};

// Where a stroke clears the stroke buffer block by block instead of over its whole rectangle: asked
// with each dab's pixel rectangle before the dab is laid, it zeroes whatever part of the buffer there
// the stroke has not cleared yet.
class BrushTipClearing {
public:
    virtual void ClearForDab(const VMRect& dab) = 0;

protected:
    ~BrushTipClearing() = default;
};

// Full coverage of a mask pixel: the 16-bit channel scale.
constexpr uint32_t kBrushTipFull = 65280;

// Added before coverage times opacity is divided by 65280. Half of 65280 would round to nearest; this
// smaller constant is what recorded strokes were drawn with.
constexpr uint32_t kBrushTipAlphaRounding = 12700;

struct BrushTipKept;

// A brush made ready for drawing: a square 16-bit coverage mask and the per-dab values the stroke
// engine reads. Stamping writes into the document's stroke buffer (straight colour, alpha 0..65280)
// and clears that buffer lazily, only where the stroke's dabs first land. Used by one thread at a
// time. The arithmetic is integer where it can be and fixed in order where it cannot, so that a
// stroke replayed from undo gives the same pixels.
class BrushTip {
public:
    // A zeroed n x n mask when n >= 1 (none when that fails); nothing is stamped until a mask is built.
    explicit BrushTip(int32_t n = 0);
    ~BrushTip();
    BrushTip(const BrushTip&) = delete;
    BrushTip& operator=(const BrushTip&) = delete;

    // Room for an n x n mask; the old mask is lost when the buffer has to grow. Whoever writes the mask
    // calls this first: it also forgets what was worked out from the last mask.
    bool Reserve(int32_t n);
    // A disc of diameter n: hard, or smooth with a soft ring of blurValue (0..100; -1 for hard).
    bool CreateRoundMask(int32_t n, int32_t blurValue);
    // The mask of a pattern picture: black is full coverage, white none; centred in a square.
    bool CreateImageMask(KRBitmap* picture);

    // One dab at the mask's own size, top-left at (x - n / 2, y - n / 2). Opacity 0..65280; over
    // lays the dab over the pixel, otherwise the pixel keeps the larger alpha. Either rectangle may
    // be null; document is given only by the effect tools. Without clearing the buffer is cleared
    // where the dab reaches past strokeRect; with it, clearing is asked for the dab's rectangle and
    // strokeRect only grows.
    void Stamp(KRPixel64* buffer, int32_t width, int32_t height, int32_t x, int32_t y, uint32_t colour,
               uint32_t opacity, bool over, VMRect* dabRect, VMRect* strokeRect,
               BrushTipEffectSource* document = nullptr, BrushTipClearing* clearing = nullptr);
    // One dab centred at (x10, y10) tenths of a pixel, size10 tenths wide, turned by angle degrees,
    // sampled 10 x 10 per pixel and multiplied by the tile texture.
    void StampTransformed(KRPixel64* buffer, int32_t width, int32_t height, int32_t x10, int32_t y10, int32_t size10,
                          uint32_t colour, uint32_t opacity, int32_t angle, bool over, VMRect* dabRect,
                          VMRect* strokeRect, BrushTipEffectSource* document = nullptr,
                          BrushTipClearing* clearing = nullptr);

    // The mask in black at its own size, centred at (x, y), over a 32-bit ARGB picture.
    void DrawPreview(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) const;
    // The dab scaled to size10 tenths, centred at (x10, y10) tenths, with the texture centred on the picture.
    void DrawPreviewFine(uint32_t* pixels, int32_t width, int32_t height, int32_t x10, int32_t y10,
                         int32_t size10);

    const uint16_t* GetMask() const { return mask; }

    float minSize = 0.0f;
    float size = 8.0f;
    float sizeJitter = 0.0f;  // pixels
    float minDensity = 0.0f;  // 0..1
    float density = 1.0f;     // 0..1
    float interval = 0.1f;    // fraction of the dab size
    uint8_t buildUp = 1;
    uint8_t smooth = 1;
    int32_t blur = 0;         // -1 for a hard disc
    float coreFraction = 1.0f;
    int32_t angle = 0;
    int32_t angleJitter = 0;
    uint8_t followDirection = 0;
    int32_t maskSide = 0;     // 0: nothing is stamped
    int32_t maskCapacity = 0;
    uint16_t* mask = nullptr; // maskCapacity^2 values, the first maskSide^2 in use, row by row
    KRBitmap* texture = nullptr; // borrowed from the brush's picture
    int32_t textureScale = 0;
    uint8_t isPicture = 0;

private:
    // Room for the sampling tables of one dab; grows only when a dab needs more than any before.
    int32_t* Scratch(int64_t count);
    // The sampling tables and mask sums of unrotated dabs, kept for the dabs that follow: a stroke
    // repeats one size at a few positions within a pixel. Made on first use, emptied when the mask
    // changes.
    BrushTipKept* Kept();
    void ForgetKept();

    int32_t* scratch = nullptr;
    int64_t scratchCapacity = 0;
    BrushTipKept* kept = nullptr;
};

// Black laid over a straight-colour ARGB pixel of a preview with the given 8-bit alpha (not 0).
void BrushTipPreviewInk(uint32_t& pixel, uint32_t alpha8);

// Source-over of a straight colour (alpha a on the 65280 scale, not 0) onto a stroke-buffer pixel,
// divided as written so that every stamp path rounds alike.
inline void BrushTipBlendOver(KRPixel64& d, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    const double a = alpha / 65280.0;
    const double b = d.a / 65280.0;
    const double o = a + b - a * b;
    const double keep = 1.0 - a;
    d.r = uint16_t(int32_t((red * a + d.r * keep * b) / o));
    d.g = uint16_t(int32_t((green * a + d.g * keep * b) / o));
    d.b = uint16_t(int32_t((blue * a + d.b * keep * b) / o));
    d.a = uint16_t(int32_t(o * 65280.0));
}
