#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

class KRBitmap;
class KRFile;

// A rectangular tile of a raster layer: canvas coordinates and its own KRPixel64 pixels, row by row
// with a stride of its width, taken from the pixel heap. Every operation clips to the tile and works
// on the overlap only; canvas-sized buffers handed in are indexed by canvas coordinates.
class ImageBlock {
public:
    // Pixels only for a width and height of 1 to kMaxSide each; the caller checks HasPixels and
    // deletes a tile made without them.
    explicit ImageBlock(const VMRect& rect);
    // As above; uncleared pixels hold anything, for a caller that writes every one before reading any.
    ImageBlock(const VMRect& rect, bool cleared);
    virtual ~ImageBlock();
    ImageBlock(const ImageBlock&) = delete;
    ImageBlock& operator=(const ImageBlock&) = delete;

    virtual void Fill(uint32_t colour);
    virtual void ClearRect(const VMRect& area, uint32_t colour);
    virtual void CopyFrom(const ImageBlock* other);
    virtual void Composite(KRPixel64* dst, int dstWidth, int dstHeight, const VMRect& clip, int mode, int opacity,
                           const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                           const VMRect& limitRect, uint8_t* mask, uint8_t flags, uint8_t maskFlags);
    // Mode -1 copies; the mask (maskWidth x maskHeight, canvas coordinates) is the record plane pair.
    virtual void DrawTo(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip, int mode, int opacity,
                        uint8_t* mask, uint8_t flags, uint8_t maskFlags, int maskWidth, int maskHeight);
    // As DrawTo's copy, with each alpha weighted by the byte under it in a canvas-sized mask of maskWidth x
    // maskHeight (A x m / 255, truncated); pixels beyond the mask keep their alpha.
    void CopyWeightedTo(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip, const uint8_t* mask,
                        int maskWidth, int maskHeight);
    virtual void RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over);
    virtual void Paste(const KRPixel64* src, int srcWidth, int srcHeight, const VMRect& area, int mode,
                       const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask, const VMRect& limitRect,
                       bool protect);
    virtual void SetFromARGB32(const uint32_t* src, int srcWidth, int srcHeight);
    virtual void CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& area);
    // A new tile with the same rectangle and a copy of the pixels; null when memory is short.
    virtual ImageBlock* Clone();
    virtual void GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& area);
    virtual void SetChannel(int channel, const uint8_t* src, int stride, int height, const VMRect& area);
    virtual void EraseByMask(const uint8_t* mask, int stride, int height, const VMRect& area);
    // The pixel at a canvas point, or null outside the tile.
    virtual KRPixel64* GetPixelPointer(const VMPoint& point);
    virtual void GetContentBounds(VMRect& bounds, bool inclusive);
    // The canvas bounds (right and bottom exclusive) of the pixels holding anything, colour under alpha
    // 0 included; unset when every pixel is zero.
    void GetStoredBounds(VMRect& bounds) const;
    virtual bool HasOpaqueNear(const VMPoint& point, int radius, int threshold);
    virtual void RenderThumbnail(KRBitmap* thumbnail, const VMRect& imageArea, int layerWidth, int layerHeight,
                                 const VMRect& area);
    virtual bool ReadPixels(KRFile* stream);
    // The tile record: the rectangle as four i32, then the pixels.
    virtual bool Write(KRFile* stream);
    virtual bool Read(KRFile* stream);

    int GetWidth() const { return rect.right - rect.left; }
    int GetHeight() const { return rect.bottom - rect.top; }
    bool HasPixels() const { return pixels != nullptr; }
    // Bytes of the pixels of a tile of this size.
    size_t GetPixelBytes() const { return static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight()) * 8; }
    // A tile side runs from 1 to this many pixels.
    static constexpr int kMaxSide = 8192;
    static bool IsValidSize(int width, int height)
    {
        return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide;
    }

    VMRect rect;                  // canvas coordinates, right and bottom exclusive
    KRPixel64* pixels = nullptr;  // owned, from the pixel heap; null in the swap file or without memory

protected:
    // A tile over pixels its subclass provides and answers for; nothing is allocated.
    ImageBlock(const VMRect& area, KRPixel64* given) : rect(area), pixels(given) {}

private:
    // The overlap with a canvas rectangle in tile coordinates; false when it is empty.
    bool Overlap(const VMRect& area, VMRect& local) const;
    KRPixel64* PixelAt(int x, int y) const { return pixels + static_cast<ptrdiff_t>(y) * GetWidth() + x; }
};

// True when the two rectangles share at least one pixel (touching edges do not count).
inline bool RectsOverlap(const VMRect& a, const VMRect& b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// True when inner lies within outer.
inline bool RectContains(const VMRect& outer, const VMRect& inner)
{
    return outer.left <= inner.left && outer.right >= inner.right && outer.top <= inner.top &&
           outer.bottom >= inner.bottom;
}

// The smallest rectangle holding both (neither may be empty).
inline VMRect RectUnion(const VMRect& a, const VMRect& b)
{
    return VMRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                  a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

// The common part of two rectangles; its width or height is 0 or less when they do not overlap.
inline VMRect RectIntersection(const VMRect& a, const VMRect& b)
{
    return VMRect(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                  a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
}
