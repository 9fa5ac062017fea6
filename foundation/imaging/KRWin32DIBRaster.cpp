/*
 * Runs the drawing calls of a frame buffer through raster kernels, for 32-bit and 16-bit pixels
 * alike. A method tests created, wraps the colour, the addends or the inversion in a small mode
 * object taken from Traits, and passes it with the pixels to the kernel that walks the shape. The
 * traits hold what differs between the depths: pixel type, colour conversion, dash pattern and
 * circle outline. Fixed-point lines and lines through two points are first prepared as a walk, and
 * ellipses first become a point list. The two instantiations at the end must follow the
 * definitions.
 */
#include "foundation/imaging/KRWin32DIBRaster.h"

#include <memory>
#include <new>

#include "foundation/imaging/KRRasterKernels.h"
#include "foundation/imaging/KRRasterRows.h"
#include "foundation/value/KROutline.h"

namespace {

// The ellipses of both depths are the outline generator's points, clipped to the buffer and
// touched in list order; they are the only shapes that build a point list.
template <class P, class Mode>
void EllipsePoints(P* bits, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t w, int32_t h, const Mode& mode)
{
    VMClassArray<VMPoint> list;
    // Right and bottom are exclusive, so a 640 x 480 buffer admits x from 0 to 639 and y from 0 to
    // 479.
    const VMRect window(0, 0, W, H);
    KRAddEllipsePoints(&list, cx, cy, w, h, &window);
    KRRasterPoints(bits, W, H, list, mode);
}

// A pattern handed to the dashed kernel as the buffer's own pixels.
struct Pattern32 {
    // Borrowed from the caller without a copy, since the colours already have the buffer's format;
    // the array has to last until the kernel returns.
    const uint32_t* pixels;
    int32_t count;
    Pattern32(const uint32_t* pattern, int32_t n) : pixels(pattern), count(n) {}
};

// The 16-bit buffer converts the pattern's colours once into a block of the pattern's length, freed
// when the call returns; without that block nothing is drawn.
struct Pattern16 {
    // Owns the converted colours that pixels points into. The unique_ptr also makes the struct
    // non-copyable, so no copy can be left pointing into a block that another one has freed.
    std::unique_ptr<uint16_t[]> block;
    const uint16_t* pixels = nullptr;
    int32_t count = 0;
    Pattern16(const uint32_t* pattern, int32_t n)
    {
        // Leaves pixels null and count 0. The test has to come before the allocation, where a
        // negative n cast to size_t would ask for an enormous block.
        if (!pattern || n <= 0)
            return;
        // The nothrow form turns a failed allocation into a null block, so a dashed line is
        // skipped instead of an exception leaving the drawing call.
        block.reset(new (std::nothrow) uint16_t[size_t(n)]);
        if (!block)
            return;
        for (int32_t i = 0; i < n; i++)
            block[i] = KRColorTo16(pattern[i]);
        // Set only after the conversion, so a count above 0 always comes with that many usable
        // colours.
        pixels = block.get();
        count = n;
    }
};

// The base keeps its pixels as void*, so Traits has to be named at each call. Nothing is tested
// here; callers check created first.
template <class Traits>
typename Traits::Pixel* PixelsOf(void* bits)
{
    return static_cast<typename Traits::Pixel*>(bits);
}

} // namespace

// What a pixel format has to supply: the pixel type, a Set built by MakeSet, an Add built from
// three addends, an Invert built from nothing, a Pattern with count and pixels, and Circle. It is
// defined here and not in the header because it names Pattern32, which is local to this file.
struct KRRaster32Traits {
    using Pixel = uint32_t;
    using Set = KRRasterSet32;
    using Add = KRRasterAdd32;
    using Invert = KRRasterInvert32;
    using Pattern = Pattern32;
    // The colour goes in unconverted, alpha included, as a 32-bit pixel has the same layout.
    static Set MakeSet(uint32_t colour) { return Set{colour}; }
    // The circle rule walks the octants itself, with no point list.
    template <class Mode>
    static void Circle(uint32_t* bits, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t diameter,
                       const VMRect* clip, const Mode& mode)
    {
        KRRasterCircle(bits, W, H, cx, cy, diameter, clip, mode);
    }
};

// Differs from the 32-bit traits in converting its colours to 5-5-5 and in drawing circles from a
// point list, as ellipses are drawn.
struct KRRaster16Traits {
    using Pixel = uint16_t;
    using Set = KRRasterSet16;
    using Add = KRRasterAdd16;
    using Invert = KRRasterInvert16;
    using Pattern = Pattern16;
    // The conversion keeps the top five bits of each channel and sets bit 15: 0xFFFF8040 has the
    // fields 31, 16 and 8 and becomes 0xFE08.
    static Set MakeSet(uint32_t colour) { return Set{KRColorTo16(colour)}; }
    // The 16-bit circles are the outline generator's points over the window (the buffer, cut by the
    // clip; nothing when that is empty).
    template <class Mode>
    static void Circle(uint16_t* bits, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t diameter,
                       const VMRect* clip, const Mode& mode)
    {
        const VMRect window = KRRasterWindow(W, H, clip);
        // Equal edges already mean empty, because right and bottom are exclusive: left 10 and
        // right 10 hold no column.
        if (window.right <= window.left || window.bottom <= window.top)
            return;
        VMClassArray<VMPoint> list;
        KRAddCirclePoints(&list, cx, cy, diameter, &window);
        // Gets the whole buffer's size and not the window, so the clip takes effect only through
        // the points generated above.
        KRRasterPoints(bits, W, H, list, mode);
    }
};

// Every operation below checks the created flag once, makes its pixel mode (converting the colour
// to the buffer's format once) and hands the pixels, the stored size and the mode to one kernel.

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawFrameSides(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t left,
                                              uint32_t top, uint32_t right, uint32_t bottom)
{
    if (!created)
        return;
    // One mode for each side, in the order left, top, right, bottom; keep that order, as all four
    // have the same type and a swap would still compile.
    KRRasterFrame(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, Traits::MakeSet(left), Traits::MakeSet(top),
                  Traits::MakeSet(right), Traits::MakeSet(bottom));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    if (!created)
        return;
    // Here w and h are the rectangle's size, while width and height are the buffer's; parameters
    // with the header's names would hide those members.
    KRRasterRect(PixelsOf<Traits>(bits), width, height, x, y, w, h, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t red, int32_t green,
                                            int32_t blue)
{
    if (!created)
        return;
    // Channels wrap instead of stopping at white. Adding 24 to a 32-bit channel of 250 gives 274 -
    // 256 = 18; in 16 bits 24 counts as 24 >> 3 = 3, so a field of 30 becomes 33 - 32 = 1. An
    // addend from 0 to 7 changes nothing in 16 bits.
    KRRasterRect(PixelsOf<Traits>(bits), width, height, x, y, w, h, typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!created)
        return;
    // Inversion is an XOR, so the same call made again restores the pixels if nothing was drawn in
    // between: 0xFF102030 becomes 0xFFEFDFCF and then 0xFF102030 again.
    KRRasterRect(PixelsOf<Traits>(bits), width, height, x, y, w, h, typename Traits::Invert{});
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green,
                                             int32_t blue)
{
    if (!created)
        return;
    const typename Traits::Add add(red, green, blue);
    KRRasterFrame(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, add, add, add, add);
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!created)
        return;
    // Declared const without an initialiser, so the Invert type of a new pixel format must allow
    // that, as a type without data members does.
    const typename Traits::Invert invert;
    KRRasterFrame(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, invert, invert, invert, invert);
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawDiamond(int32_t cx, int32_t cy, int32_t w, int32_t h, uint32_t colour)
{
    if (!created)
        return;
    // The flag before the mode is true here and false for the add and invert diamonds. Keep them
    // apart: a pixel set twice looks the same, but one added to twice changes twice and one
    // inverted twice is back where it began.
    KRRasterDiamond(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, true, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorDiamond(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t red, int32_t green,
                                               int32_t blue)
{
    if (!created)
        return;
    KRRasterDiamond(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, false, typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertDiamond(int32_t cx, int32_t cy, int32_t w, int32_t h)
{
    if (!created)
        return;
    KRRasterDiamond(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, false, typename Traits::Invert{});
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                        const VMRect* clip)
{
    if (!created)
        return;
    // The clipped kernel takes the rectangle by reference, so a null clip needs the other one. The
    // true passed there stands where AddColorLine and InvertLine hand on includeLast.
    if (clip)
        KRRasterSegmentInClip(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, *clip, Traits::MakeSet(colour));
    else
        KRRasterSegment(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, true, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawLineFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                             uint32_t colour, const VMRect* clip)
{
    KRLineWalk walk;
    // The walk is filled in only if created holds, and used only if the preparation returns true;
    // otherwise nothing is drawn.
    if (!created || !KRPrepareFixedSegment(&walk, shift, x1, y1, x2, y2, width, height, clip))
        return;
    // This kernel receives the width but no height, so the walk must already be confined to the
    // buffer and the clip by the preparation.
    KRRasterWalk(PixelsOf<Traits>(bits), width, walk, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red, int32_t green,
                                            int32_t blue, bool includeLast)
{
    if (!created)
        return;
    // The caller decides about the last point, which matters where two lines share an end: a
    // second add changes that pixel again.
    KRRasterSegment(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, includeLast,
                    typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeLast)
{
    if (!created)
        return;
    KRRasterSegment(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, includeLast, typename Traits::Invert{});
}

template <class Traits>
double KRWin32DIBRaster<Traits>::DrawDashedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t count,
                                                const uint32_t* pattern, double phase)
{
    // Without a buffer the result is 0.0 and not the phase passed in.
    if (!created)
        return 0.0;
    // Must stay a named local: in 16 bits the kernel reads from the block this object owns, which
    // is freed only after the result is computed.
    typename Traits::Pattern colours(pattern, count);
    // Takes the count from the pattern object and not from the parameter, because the 16-bit one
    // drops to 0 when it has no colours.
    return KRRasterDashedSegment(PixelsOf<Traits>(bits), width, height, x1, y1, x2, y2, colours.count, colours.pixels,
                                 phase);
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                                               const VMRect* clip)
{
    // Shift 0 means coordinates in whole pixels. The created flag is tested in the method called.
    DrawLineThroughFixed(0, x1, y1, x2, y2, colour, clip);
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawLineThroughFixed(int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                    uint32_t colour, const VMRect* clip)
{
    KRLineWalk walk;
    if (!created || !KRPrepareLineThrough(&walk, shift, x1, y1, x2, y2, width, height, clip))
        return;
    KRRasterWalk(PixelsOf<Traits>(bits), width, walk, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t red,
                                                   int32_t green, int32_t blue, const VMRect* clip)
{
    KRLineWalk walk;
    // The same preparation as for the set mode, fixed at shift 0; only the mode given to the walk
    // differs.
    if (!created || !KRPrepareLineThrough(&walk, 0, x1, y1, x2, y2, width, height, clip))
        return;
    KRRasterWalk(PixelsOf<Traits>(bits), width, walk, typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertLineThrough(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const VMRect* clip)
{
    KRLineWalk walk;
    if (!created || !KRPrepareLineThrough(&walk, 0, x1, y1, x2, y2, width, height, clip))
        return;
    KRRasterWalk(PixelsOf<Traits>(bits), width, walk, typename Traits::Invert{});
}

template <class Traits>
void KRWin32DIBRaster<Traits>::FillPolygon(int32_t count, const VMPoint* points, uint32_t colour)
{
    if (!created)
        return;
    // Count and points go to the kernel unexamined.
    KRRasterPolygon(PixelsOf<Traits>(bits), width, height, count, points, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawCircle(int32_t cx, int32_t cy, int32_t diameter, uint32_t colour, const VMRect* clip)
{
    if (!created)
        return;
    // Goes through the traits because the depths trace circles differently; ellipses share
    // EllipsePoints instead.
    Traits::Circle(PixelsOf<Traits>(bits), width, height, cx, cy, diameter, clip, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorCircle(int32_t cx, int32_t cy, int32_t diameter, int32_t red, int32_t green,
                                              int32_t blue)
{
    if (!created)
        return;
    // Add and invert circles take no clip; null leaves the buffer's edges as the only limit.
    Traits::Circle(PixelsOf<Traits>(bits), width, height, cx, cy, diameter, nullptr,
                   typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertCircle(int32_t cx, int32_t cy, int32_t diameter)
{
    if (!created)
        return;
    Traits::Circle(PixelsOf<Traits>(bits), width, height, cx, cy, diameter, nullptr, typename Traits::Invert{});
}

template <class Traits>
void KRWin32DIBRaster<Traits>::DrawEllipse(int32_t cx, int32_t cy, int32_t w, int32_t h, uint32_t colour)
{
    if (!created)
        return;
    EllipsePoints(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, Traits::MakeSet(colour));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::AddColorEllipse(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t red, int32_t green,
                                               int32_t blue)
{
    if (!created)
        return;
    EllipsePoints(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, typename Traits::Add(red, green, blue));
}

template <class Traits>
void KRWin32DIBRaster<Traits>::InvertEllipse(int32_t cx, int32_t cy, int32_t w, int32_t h)
{
    if (!created)
        return;
    EllipsePoints(PixelsOf<Traits>(bits), width, height, cx, cy, w, h, typename Traits::Invert{});
}

// Has to stay below the member definitions: a member defined after this line would not be
// generated, and the extern declarations in the header keep other files from generating it
// themselves.
template class KRWin32DIBRaster<KRRaster32Traits>;
template class KRWin32DIBRaster<KRRaster16Traits>;
