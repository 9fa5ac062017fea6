#include "app/document/ImageBlock.h"

#include <algorithm>
#include <cstring>

#include "app/shell/MainHeap.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64AlphaWeight.h"
#include "foundation/imaging/KRPixel64Composite.h"

namespace {

// The thumbnail chequerboard: 8 x 8 squares, white where column / 8 + row / 8 is even.
constexpr uint32_t kThumbnailWhite = 0xFFFFFFFF;
constexpr uint32_t kThumbnailGrey = 0xFFC0C0C0;

bool IsZero(const KRPixel64& p)
{
    return (p.r | p.g | p.b | p.a) == 0;
}

} // namespace

ImageBlock::ImageBlock(const VMRect& area) : ImageBlock(area, true) {}

ImageBlock::ImageBlock(const VMRect& area, bool cleared) : rect(area)
{
    if (IsValidSize(GetWidth(), GetHeight()))
        pixels = static_cast<KRPixel64*>(cleared ? AllocPixelMemory(GetPixelBytes())
                                                 : AllocPixelMemoryUncleared(GetPixelBytes()));
}

ImageBlock::~ImageBlock()
{
    FreePixelMemory(pixels);
    pixels = nullptr;
}

bool ImageBlock::Overlap(const VMRect& area, VMRect& local) const
{
    const VMRect common = RectIntersection(rect, area);
    local = VMRect(common.left - rect.left, common.top - rect.top, common.right - rect.left,
                   common.bottom - rect.top);
    return pixels && local.right > local.left && local.bottom > local.top;
}

void ImageBlock::Fill(uint32_t colour)
{
    if (pixels)
        KRPixel64Fill(pixels, GetWidth(), GetHeight(), colour, 0, 0, GetWidth(), GetHeight());
}

void ImageBlock::ClearRect(const VMRect& area, uint32_t colour)
{
    VMRect o;
    if (Overlap(area, o))
        KRPixel64Fill(pixels, GetWidth(), GetHeight(), colour, o.left, o.top, o.right, o.bottom);
}

void ImageBlock::CopyFrom(const ImageBlock* other)
{
    VMRect o;
    if (!other || !other->pixels || !Overlap(other->rect, o))
        return;
    KRPixel64Copy(pixels, GetWidth(), GetHeight(), o.left, o.top, other->pixels, other->GetWidth(),
                  other->GetHeight(), o.left + rect.left - other->rect.left, o.top + rect.top - other->rect.top,
                  o.right - o.left, o.bottom - o.top);
}

// Destination, overlay, limiting mask and the mask planes are all canvas-sized, so the destination's
// coordinates are the mask coordinates.
void ImageBlock::Composite(KRPixel64* dst, int dstWidth, int dstHeight, const VMRect& clip, int mode, int opacity,
                           const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                           const VMRect& limitRect, uint8_t* mask, uint8_t flags, uint8_t maskFlags)
{
    VMRect o;
    if (!dst || !Overlap(clip, o))
        return;
    KRPixel64Composite(dst, dstWidth, dstHeight, o.left + rect.left, o.top + rect.top, pixels, GetWidth(),
                       GetHeight(), o.left, o.top, mode, true, overlay, overlayErases, limitMask, limitRect,
                       o.right - o.left, o.bottom - o.top, opacity, mask, flags, maskFlags, nullptr);
}

// The destination starts at dstRect's top-left corner; the mask is indexed by canvas coordinates, so
// its placement is that corner and only the part of the tile over the mask can take part.
void ImageBlock::DrawTo(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip, int mode, int opacity,
                        uint8_t* mask, uint8_t flags, uint8_t maskFlags, int maskWidth, int maskHeight)
{
    if (!dst)
        return;
    VMRect area = RectIntersection(clip, dstRect);
    if (mask && mode >= 0)
        area = RectIntersection(area, VMRect(0, 0, maskWidth, maskHeight));
    VMRect o;
    if (!Overlap(area, o))
        return;
    const int dstX = o.left + rect.left - dstRect.left;
    const int dstY = o.top + rect.top - dstRect.top;
    const int width = o.right - o.left;
    const int height = o.bottom - o.top;
    if (mode < 0) {
        KRPixel64Copy(dst, dstRect.GetWidth(), dstRect.GetHeight(), dstX, dstY, pixels, GetWidth(), GetHeight(),
                      o.left, o.top, width, height);
        return;
    }
    const VMPointSize placement(dstRect.left, dstRect.top, maskWidth, maskHeight);
    KRPixel64Composite(dst, dstRect.GetWidth(), dstRect.GetHeight(), dstX, dstY, pixels, GetWidth(), GetHeight(),
                       o.left, o.top, mode, true, nullptr, false, nullptr, VMRect(), width, height, opacity, mask,
                       flags, maskFlags, mask ? &placement : nullptr);
}

// Each row is weighted on its way out of the tile, so that every pixel is read and written once. The columns
// over the mask are the same on every row; rows above or below it are copied as they are.
void ImageBlock::CopyWeightedTo(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip, const uint8_t* mask,
                                int maskWidth, int maskHeight)
{
    VMRect o;
    if (!dst || !Overlap(RectIntersection(clip, dstRect), o))
        return;
    const int first = o.left + rect.left; // canvas columns first .. last - 1
    const int last = o.right + rect.left;
    const int weightedFirst = std::clamp(0, first, last);
    const int weightedLast = std::clamp(maskWidth, weightedFirst, last);
    const int before = weightedFirst - first;
    const int weighted = mask ? weightedLast - weightedFirst : 0;
    const ptrdiff_t dstStride = dstRect.GetWidth();
    for (int y = o.top; y < o.bottom; y++) {
        const int canvasY = y + rect.top;
        const KRPixel64* in = PixelAt(o.left, y);
        KRPixel64* out = dst + (canvasY - dstRect.top) * dstStride + (first - dstRect.left);
        if (weighted <= 0 || canvasY < 0 || canvasY >= maskHeight) {
            std::memcpy(out, in, static_cast<size_t>(last - first) * sizeof(KRPixel64));
            continue;
        }
        std::memcpy(out, in, static_cast<size_t>(before) * sizeof(KRPixel64));
        KRPixel64WeightAlpha(out + before, in + before,
                             mask + static_cast<ptrdiff_t>(canvasY) * maskWidth + weightedFirst, weighted);
        const int done = before + weighted;
        std::memcpy(out + done, in + done, static_cast<size_t>(last - first - done) * sizeof(KRPixel64));
    }
}

void ImageBlock::RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over)
{
    VMRect o;
    if (!dst || !Overlap(RectIntersection(clip, dstRect), o))
        return;
    KRPixel64ToARGB32(dst, dstRect.GetWidth(), dstRect.GetHeight(), o.left + rect.left - dstRect.left,
                      o.top + rect.top - dstRect.top, pixels, GetWidth(), GetHeight(), o.left, o.top,
                      o.right - o.left, o.bottom - o.top, over);
}

// The source, the overlay and the limiting mask are canvas-sized: the source's coordinates are the
// mask coordinates. Protect keeps the tile's alpha.
void ImageBlock::Paste(const KRPixel64* src, int srcWidth, int srcHeight, const VMRect& area, int mode,
                       const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask, const VMRect& limitRect,
                       bool protect)
{
    VMRect o;
    if (!src || !Overlap(area, o))
        return;
    const int srcX = o.left + rect.left;
    const int srcY = o.top + rect.top;
    if (mode < 0) {
        KRPixel64Copy(pixels, GetWidth(), GetHeight(), o.left, o.top, src, srcWidth, srcHeight, srcX, srcY,
                      o.right - o.left, o.bottom - o.top);
        return;
    }
    KRPixel64Composite(pixels, GetWidth(), GetHeight(), o.left, o.top, src, srcWidth, srcHeight, srcX, srcY, mode,
                       false, overlay, overlayErases, limitMask, limitRect, o.right - o.left, o.bottom - o.top, 100,
                       nullptr, protect ? kKRCompositeKeepDstAlpha : 0, 0, nullptr);
}

// The conversion writes at its destination's origin, so the destination starts at the overlap's
// first pixel and keeps the tile's stride.
void ImageBlock::SetFromARGB32(const uint32_t* src, int srcWidth, int srcHeight)
{
    VMRect o;
    if (!src || !Overlap(VMRect(0, 0, srcWidth, srcHeight), o))
        return;
    KRPixel64FromARGB32(PixelAt(o.left, o.top), GetWidth(), GetHeight() - o.top, src, srcWidth, srcHeight,
                        o.left + rect.left, o.top + rect.top, o.right - o.left, o.bottom - o.top);
}

// From the overlap's top-left corner on to the right and bottom edge of the tile or of the source,
// whichever comes first.
void ImageBlock::CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& area)
{
    VMRect o;
    if (!src || !Overlap(area, o))
        return;
    KRPixel64Copy(pixels, GetWidth(), GetHeight(), o.left, o.top, src, srcRect.GetWidth(), srcRect.GetHeight(),
                  o.left + rect.left - srcRect.left, o.top + rect.top - srcRect.top, -1, -1);
}

ImageBlock* ImageBlock::Clone()
{
    ImageBlock* copy = new ImageBlock(rect);
    if (!copy->pixels) {
        delete copy;
        return nullptr;
    }
    if (pixels)
        std::memcpy(copy->pixels, pixels, GetPixelBytes());
    return copy;
}

void ImageBlock::GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& area)
{
    VMRect o;
    if (!dst || !Overlap(area, o))
        return;
    KRPixel64GetChannel(channel, dst, stride, height, o.left + rect.left, o.top + rect.top, pixels, GetWidth(),
                        GetHeight(), o.left, o.top, o.right - o.left, o.bottom - o.top);
}

void ImageBlock::SetChannel(int channel, const uint8_t* src, int stride, int height, const VMRect& area)
{
    VMRect o;
    if (!src || channel < 0 || channel > 3 || !Overlap(RectIntersection(area, VMRect(0, 0, stride, height)), o))
        return;
    for (int y = o.top; y < o.bottom; y++) {
        const uint8_t* in = src + static_cast<ptrdiff_t>(y + rect.top) * stride + rect.left;
        uint16_t* out = reinterpret_cast<uint16_t*>(PixelAt(0, y)) + channel;
        for (int x = o.left; x < o.right; x++)
            out[x * 4] = static_cast<uint16_t>(in[x] << 8);
    }
}

void ImageBlock::EraseByMask(const uint8_t* mask, int stride, int height, const VMRect& area)
{
    VMRect o;
    if (!mask || !Overlap(RectIntersection(area, VMRect(0, 0, stride, height)), o))
        return;
    for (int y = o.top; y < o.bottom; y++) {
        const uint8_t* in = mask + static_cast<ptrdiff_t>(y + rect.top) * stride + rect.left;
        KRPixel64* out = PixelAt(0, y);
        // A mask byte of 0 gives alpha x 255 / 255: the pixel stays without a test.
        for (int x = o.left; x < o.right; x++)
            out[x].a = static_cast<uint16_t>(out[x].a * (255u - in[x]) / 255u);
    }
}

KRPixel64* ImageBlock::GetPixelPointer(const VMPoint& point)
{
    if (!pixels || point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom)
        return nullptr;
    return PixelAt(point.x - rect.left, point.y - rect.top);
}

void ImageBlock::GetContentBounds(VMRect& bounds, bool inclusive)
{
    KRPixel64GetBounds(bounds, pixels, GetWidth(), GetHeight(), nullptr);
    if (!bounds.IsSet())
        return;
    bounds.left += rect.left;
    bounds.top += rect.top;
    bounds.right += rect.left - (inclusive ? 1 : 0);
    bounds.bottom += rect.top - (inclusive ? 1 : 0);
}

// A pixel counts by its eight bytes, so a colour kept under alpha 0 counts as much as a visible one.
void ImageBlock::GetStoredBounds(VMRect& bounds) const
{
    bounds = VMRect();
    if (!pixels)
        return;
    const int w = GetWidth();
    int left = w, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < GetHeight(); y++) {
        const KRPixel64* row = PixelAt(0, y);
        int first = 0;
        while (first < w && IsZero(row[first]))
            first++;
        if (first == w)
            continue;
        int last = w - 1;
        while (IsZero(row[last]))
            last--;
        left = first < left ? first : left;
        right = last > right ? last : right;
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top >= 0)
        bounds = VMRect(rect.left + left, rect.top + top, rect.left + right + 1, rect.top + bottom + 1);
}

// The square from point - radius to point + radius, both ends included.
bool ImageBlock::HasOpaqueNear(const VMPoint& point, int radius, int threshold)
{
    VMRect o;
    const VMRect square(point.x - radius, point.y - radius, point.x + radius + 1, point.y + radius + 1);
    if (!Overlap(square, o))
        return false;
    for (int y = o.top; y < o.bottom; y++) {
        const KRPixel64* row = PixelAt(0, y);
        for (int x = o.left; x < o.right; x++) {
            if (row[x].a > threshold)
                return true;
        }
    }
    return false;
}

// Nearest-neighbour sampling of the layer into the thumbnail's image area: the columns and rows whose
// samples can fall into the overlap are visited, and only samples inside this tile are written, so
// each tile draws its own part. Each sample lies over the opaque chequerboard and is rounded to 8 bits.
void ImageBlock::RenderThumbnail(KRBitmap* thumbnail, const VMRect& imageArea, int layerWidth, int layerHeight,
                                 const VMRect& area)
{
    const int areaWidth = imageArea.GetWidth();
    const int areaHeight = imageArea.GetHeight();
    if (!thumbnail || !pixels || layerWidth <= 0 || layerHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return;
    const VMRect r = RectIntersection(rect, area);
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    uint32_t* thumb = thumbnail->GetPixels();
    const int thumbWidth = thumbnail->GetWidth();
    const int thumbHeight = thumbnail->GetHeight();
    if (!thumb)
        return;
    const int64_t w = layerWidth, h = layerHeight;
    int x0 = static_cast<int>(r.left * static_cast<int64_t>(areaWidth) / w);
    int x1 = static_cast<int>((w + r.right * static_cast<int64_t>(areaWidth) - 1) / w);
    int y0 = static_cast<int>(r.top * static_cast<int64_t>(areaHeight) / h);
    int y1 = static_cast<int>((h + r.bottom * static_cast<int64_t>(areaHeight) - 1) / h);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > areaWidth ? areaWidth : x1;
    y1 = y1 > areaHeight ? areaHeight : y1;
    static const uint32_t checker[4] = {kThumbnailWhite, kThumbnailGrey, kThumbnailGrey, kThumbnailWhite};
    for (int y = y0; y < y1; y++) {
        const int sy = static_cast<int>(y * h / areaHeight);
        const int ty = imageArea.top + y;
        if (sy < rect.top || sy >= rect.bottom || ty < 0 || ty >= thumbHeight)
            continue;
        const KRPixel64* row = PixelAt(0, sy - rect.top);
        uint32_t* out = thumb + static_cast<ptrdiff_t>(ty) * thumbWidth;
        for (int x = x0; x < x1; x++) {
            const int sx = static_cast<int>(x * w / areaWidth);
            const int tx = imageArea.left + x;
            if (sx < rect.left || sx >= rect.right || tx < 0 || tx >= thumbWidth)
                continue;
            KRPixel64 p = KRPixel64FromColor(checker[((ty >> 3) & 1) * 2 + ((tx >> 3) & 1)]);
            p.Blend(row[sx - rect.left], false);
            out[tx] = 0xFF000000u | KRPixel64To8(p.r) << 16 | KRPixel64To8(p.g) << 8 | KRPixel64To8(p.b);
        }
    }
}

bool ImageBlock::ReadPixels(KRFile* stream)
{
    if (!stream || !pixels)
        return false;
    const int32_t n = static_cast<int32_t>(GetPixelBytes());
    return stream->Read(pixels, n) == n;
}

bool ImageBlock::Write(KRFile* stream)
{
    if (!stream || !pixels)
        return false;
    if (!stream->WriteInt32(rect.left) || !stream->WriteInt32(rect.top) || !stream->WriteInt32(rect.right) ||
        !stream->WriteInt32(rect.bottom))
        return false;
    return stream->Write(pixels, static_cast<int32_t>(GetPixelBytes()));
}

// The record's size is checked before anything is allocated, and the tile takes the new pixels only
// when all of them arrived: a failed read leaves the tile as it was. The record's position is not
// taken: a tile moved while its pixels were in a file keeps its place.
bool ImageBlock::Read(KRFile* stream)
{
    if (!stream || !IsValidSize(GetWidth(), GetHeight()))
        return false;
    int32_t v[4];
    for (int32_t& value : v) {
        value = stream->ReadInt32(0);
        if (!stream->ok)
            return false;
    }
    if (int64_t(v[2]) - v[0] != GetWidth() || int64_t(v[3]) - v[1] != GetHeight())
        return false;
    auto* fresh = static_cast<KRPixel64*>(AllocPixelMemory(GetPixelBytes()));
    if (!fresh)
        return false;
    const int32_t n = static_cast<int32_t>(GetPixelBytes());
    if (stream->Read(fresh, n) != n) {
        FreePixelMemory(fresh);
        return false;
    }
    FreePixelMemory(pixels);
    pixels = fresh;
    return true;
}
