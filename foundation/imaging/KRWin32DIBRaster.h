/*
 * Gives the 16-bit and 32-bit frame buffers one shared set of drawing methods, as a class template
 * between KRWin32DIB and the two concrete classes. The pixel format comes in as Traits, while the
 * pixels, the size and the created flag are inherited. Most shapes come in three kinds: one sets a
 * colour, one adds to the channels and one inverts. Drawn bounds, bitmap drawing and conversion to
 * a bitmap are left to the derived classes.
 */
#pragma once

#include <cstdint>

#include "foundation/imaging/KRWin32DIB.h"

// Pixel formats of the frame buffers: the pixel type and the set, add and invert modes of each.
struct KRRaster32Traits;
// A declaration is enough to name the formats as template arguments; their contents are known only
// where the methods are built.
struct KRRaster16Traits;

// The drawing operations that both depths run through the same raster kernels, written once over
// a pixel format: each checks the created flag, converts its colour once and calls one kernel.
template <class Traits>
class KRWin32DIBRaster : public KRWin32DIB {
public:
    void DrawFrameSides(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t left, uint32_t top, uint32_t right,
                        uint32_t bottom) override;
    // Colours are passed as 0xAARRGGBB at both depths; the 16-bit buffer reduces them itself.
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) override;
    // The addends are on the 8-bit scale at both depths, and the sums wrap around.
    void AddColorRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green,
                      int32_t blue) override;
    void InvertRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void AddColorFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green,
                       int32_t blue) override;
    void InvertFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height, uint32_t colour) override;
    void AddColorDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t red, int32_t green,
                         int32_t blue) override;
    void InvertDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height) override;
    // With a null clip the line is limited by the buffer alone.
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, const VMRect* clip) override;
    void DrawLineFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                       const VMRect* clip) override;
    void AddColorLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green, int32_t blue,
                      bool includeLast) override;
    void InvertLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeLast) override;
    // Returns what the dashed kernel computes, or 0.0 when no buffer has been created.
    double DrawDashedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t count, const uint32_t* pattern,
                          double phase) override;
    void DrawLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, const VMRect* clip) override;
    // DrawLineThrough is this call with shift 0.
    void DrawLineThroughFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                              const VMRect* clip) override;
    void AddColorLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green, int32_t blue,
                             const VMRect* clip) override;
    void InvertLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const VMRect* clip) override;
    void FillPolygon(int32_t count, const VMPoint* points, uint32_t colour) override;
    void DrawCircle(int32_t cx, int32_t cy, int32_t diameter, uint32_t colour, const VMRect* clip) override;
    void AddColorCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t red, int32_t green, int32_t blue) override;
    void InvertCircle(int32_t cx, int32_t cy, int32_t diameter) override;
    void DrawEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, uint32_t colour) override;
    void AddColorEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t red, int32_t green,
                         int32_t blue) override;
    void InvertEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height) override;
};

// Both are built once, in KRWin32DIBRaster.cpp.
extern template class KRWin32DIBRaster<KRRaster32Traits>;
// These stop including files from building the methods themselves, which they could not do without
// the definitions. A further pixel format needs a line here and its match in the .cpp.
extern template class KRWin32DIBRaster<KRRaster16Traits>;
