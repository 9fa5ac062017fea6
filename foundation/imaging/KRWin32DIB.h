#pragma once

#include <cstdint>

#include <windows.h>

class KRBitmap;
class VMPoint;
class VMRect;

// The off-screen frame buffer of every window that paints itself pixel by pixel: a top-down DIB
// section selected into a memory DC, written through its pixel pointer and blitted with GDI. The
// drawing interface is fixed; the pixel work is done by the 32-bit and 16-bit subclasses.
//
// Pixel (x, y) is element y * GetWidth() + x of GetBits(). Rectangle operations take x, y, width,
// height; frames, diamonds, lines, circles and ellipses take pixels that both belong to the shape.
// Colours are 0xAARRGGBB; add operations take 8-bit addends for red, green and blue; invert flips
// the colour bits and keeps alpha. Every operation stays inside the buffer (and the clip, when it
// takes one) and does nothing before Create.
class KRWin32DIB {
public:
    KRWin32DIB();
    virtual ~KRWin32DIB();
    KRWin32DIB(const KRWin32DIB&) = delete;
    KRWin32DIB& operator=(const KRWin32DIB&) = delete;

    // Builds the buffer; the stored width is the width rounded up to a multiple of 4. A size below
    // 1 returns false and leaves a created buffer as it was. The pixels are not initialised.
    virtual bool Create(int32_t width, int32_t height);
    virtual void Destroy();
    // Writes the buffer as the image type its extension names (BMP for an unknown extension).
    virtual bool SaveAs(const char* path);
    virtual HDC GetDC();
    virtual int32_t GetWidth();
    virtual int32_t GetHeight();
    virtual void* GetBits();
    virtual void BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY);
    virtual void StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                            int32_t srcWidth, int32_t srcHeight);
    virtual void Clear(uint32_t colour);

    // Outline of the rectangle with corners (x1, y1) and (x2, y2), each side in its own colour.
    virtual void DrawFrameSides(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t left, uint32_t top,
                                uint32_t right, uint32_t bottom) = 0;
    virtual void DrawBevelFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t light, uint32_t dark);
    virtual void DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    // Inverts the closed outline; every vertex is inverted once, so a second call restores it.
    virtual void InvertPolygon(int32_t count, const VMPoint* points);
    virtual void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, uint32_t colour);

    virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) = 0;
    virtual void AddColorRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green,
                              int32_t blue) = 0;
    virtual void InvertRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void AddColorFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green,
                               int32_t blue) = 0;
    virtual void InvertFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;

    virtual void DrawDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height, uint32_t colour) = 0;
    virtual void AddColorDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t red, int32_t green,
                                 int32_t blue) = 0;
    virtual void InvertDiamond(int32_t cx, int32_t cy, int32_t width, int32_t height) = 0;

    // The segment, both ends included; with a clip only its pixels inside the clip.
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, const VMRect* clip) = 0;
    // The segment between points with shift fraction bits.
    virtual void DrawLineFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                               const VMRect* clip) = 0;
    // The segment in add mode; (x2, y2) is left out unless includeLast.
    virtual void AddColorLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green, int32_t blue,
                              bool includeLast) = 0;
    virtual void InvertLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeLast) = 0;
    // The segment coloured from the pattern by the distance travelled from phase; returns phase plus
    // the segment's length, the phase to continue with at (x2, y2).
    virtual double DrawDashedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t count,
                                  const uint32_t* pattern, double phase) = 0;
    // The whole straight line through the two points, edge to edge of the buffer or the clip.
    virtual void DrawLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                 const VMRect* clip) = 0;
    virtual void DrawLineThroughFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                      const VMRect* clip) = 0;
    virtual void AddColorLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green,
                                     int32_t blue, const VMRect* clip) = 0;
    virtual void InvertLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const VMRect* clip) = 0;
    // The first and last pixel DrawLineThrough would draw; draws nothing. Both keep the given points
    // when the line misses the window.
    virtual void ClipLineThrough(VMPoint* first, VMPoint* last, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 const VMRect* clip);

    // Fills a convex polygon of at most 12 vertices (a concave one as the fan from its first vertex).
    virtual void FillPolygon(int32_t count, const VMPoint* points, uint32_t colour) = 0;
    virtual void DrawCircle(int32_t cx, int32_t cy, int32_t diameter, uint32_t colour, const VMRect* clip) = 0;
    virtual void AddColorCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t red, int32_t green, int32_t blue) = 0;
    virtual void InvertCircle(int32_t cx, int32_t cy, int32_t diameter) = 0;
    virtual void DrawEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, uint32_t colour) = 0;
    virtual void AddColorEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t red, int32_t green,
                                 int32_t blue) = 0;
    virtual void InvertEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height) = 0;

    // Bounds (right and bottom exclusive) of the drawn pixels inside the rectangle; a width or height
    // below 0 means the whole buffer. Drawn is alpha not 0, or with byColour red + green + blue >= 3.
    virtual void GetDrawnBounds(VMRect* result, int32_t x, int32_t y, int32_t width, int32_t height, bool byColour) = 0;
    virtual void DrawBitmap(KRBitmap* bitmap, int32_t x, int32_t y) = 0;
    // A new 32-bit bitmap of the buffer's size and pixels, which the caller deletes. Without copy a
    // 32-bit buffer hands out a view of its own pixels that must not outlive the next Create or
    // Destroy.
    virtual KRBitmap* ToBitmap(bool copy) = 0;
    virtual int32_t GetBitCount() = 0;

    bool IsCreated() const { return created; }

protected:
    // The header of a BI_RGB DIB section followed by the three colour-mask words, all 0 here.
    struct DibInfo {
        BITMAPINFOHEADER header;
        uint32_t masks[3];
    };

    bool created = false;
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ previous = nullptr; // the object the section displaced in dc, selected back by Destroy
    DibInfo info{};
    int32_t width = 0; // stored width: a multiple of 4 pixels, the row stride
    int32_t height = 0;
    void* bits = nullptr; // top row first, as CreateDIBSection returned it
};
