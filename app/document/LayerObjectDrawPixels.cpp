// The raster layer's pixel operations: each runs over the tiles that overlap its rectangle, in list
// order, and hands the pixel work to the tile.
#include <cstring>

#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRBlendMode.h"
#include "foundation/imaging/KRPixel64Composite.h"

namespace {

// Flags of LayerObjectDraw::Composite above the pixel routine's byte.
constexpr int kCompositeOnlyOverlay = 0x10000;
constexpr int kCompositeFullOpacity = 0x20000;
constexpr int kCompositeMarkInClip = 0x40000;

// What a point without a tile reads: transparent black, never written.
const KRPixel64 kTransparentPixel = {0, 0, 0, 0};

// Adds one rectangle to bounds: an unset bounds (left greater than right) takes it whole.
void AddBounds(VMRect& bounds, const VMRect& r)
{
    bounds = bounds.left > bounds.right ? r : RectUnion(bounds, r);
}

// Calls op(part) for the rectangles of area that no tile covers, in bands between the tiles' top and
// bottom edges (a tile that meets a band spans it), each band's gaps left to right.
template <class Op>
void ForUntiledParts(const KRArray<ImageBlock*>& tiles, const VMRect& area, Op op)
{
    for (int y = area.top; y < area.bottom;) {
        int next = area.bottom;
        for (int i = 0; i < tiles.GetCount(); i++) {
            const VMRect& t = tiles[i]->rect;
            if (t.top > y && t.top < next)
                next = t.top;
            if (t.bottom > y && t.bottom < next)
                next = t.bottom;
        }
        for (int x = area.left; x < area.right;) {
            int gapEnd = area.right;
            bool inTile = false;
            for (int i = 0; i < tiles.GetCount() && !inTile; i++) {
                const VMRect& t = tiles[i]->rect;
                if (t.top > y || t.bottom <= y || t.right <= x)
                    continue;
                if (t.left <= x) {
                    x = t.right;
                    inTile = true;
                } else if (t.left < gapEnd) {
                    gapEnd = t.left;
                }
            }
            if (inTile)
                continue;
            op(VMRect(x, y, gapEnd, next));
            x = gapEnd;
        }
        y = next;
    }
}

// Calls op(tile) for every tile that shares a pixel with rect, in list order.
template <class Op>
void ForTilesOverlapping(const KRArray<ImageBlock*>& tiles, const VMRect& rect, Op op)
{
    for (int i = 0; i < tiles.GetCount(); i++) {
        if (RectsOverlap(tiles[i]->rect, rect))
            op(tiles[i]);
    }
}

} // namespace

void LayerObjectDraw::Fill(uint32_t colour)
{
    if (!SwapIn(false))
        return;
    for (int i = 0; i < tiles.GetCount(); i++)
        tiles[i]->Fill(colour);
}

void LayerObjectDraw::ClearRect(const VMRect& rect, uint32_t colour)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->ClearRect(rect, colour); });
    UpdateThumbnail(rect);
}

void LayerObjectDraw::RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, clip, [&](ImageBlock* tile) { tile->RenderARGB32(dst, dstRect, clip, over); });
}

void LayerObjectDraw::CopyPixels(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, clip, [&](ImageBlock* tile) {
        tile->DrawTo(dst, dstRect, clip, -1, 100, nullptr, 0, 0, 0, 0);
    });
}

void LayerObjectDraw::CopyPixelsWeighted(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip,
                                         const uint8_t* mask, int maskWidth, int maskHeight)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, clip, [&](ImageBlock* tile) {
        tile->CopyWeightedTo(dst, dstRect, clip, mask, maskWidth, maskHeight);
    });
}

bool LayerObjectDraw::HoldsWhole(const VMRect& rect)
{
    if (!SwapIn(false))
        return false;
    for (int i = 0; i < tiles.GetCount(); i++) {
        if (tiles[i]->pixels && RectContains(tiles[i]->rect, rect))
            return true;
    }
    return false;
}

void LayerObjectDraw::CopyToBlock(ImageBlock* target, const VMRect& clip)
{
    if (!target || !target->pixels || !SwapIn(false))
        return;
    ForTilesOverlapping(tiles, target->rect, [&](ImageBlock* tile) {
        tile->DrawTo(target->pixels, target->rect, clip, -1, 100, nullptr, 0, 0, 0, 0);
    });
}

// The mask is a record plane pair of this layer's canvas size (flags bit 1 writes alpha into its second
// plane, mask flag bit 1 scales by it), which the path layer uses to clip its sub-layers.
bool LayerObjectDraw::CompositeToLayer(LayerObjectDraw* target, const VMRect& rect, bool ownBlendMode, uint8_t* mask,
                                       uint8_t flags, uint8_t maskFlags)
{
    if (!target || !SwapIn(false))
        return false;
    const int index = target->GetBlock(rect);
    if (index < 0)
        return false;
    ImageBlock* block = target->tiles[index];
    const int mode = ownBlendMode ? blendMode : 0;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) {
        tile->DrawTo(block->pixels, block->rect, rect, mode, opacity, mask, flags, maskFlags, width, height);
    });
    target->UpdateThumbnail(rect);
    return true;
}

bool LayerObjectDraw::PastePixels(const KRPixel64* src, int w, int h, const VMRect& rect, bool erase,
                                  const uint8_t* limitMask, const VMRect& limitRect, bool protect)
{
    return PastePixelParts(src, w, h, rect, &rect, 1, erase, limitMask, limitRect, protect);
}

// The tiles are made to cover the whole of rect and the thumbnail follows all of it, exactly as a
// paste of rect leaves them; only the pixel work is limited to the parts. Protect keeps the tiles'
// alpha only where the layer itself asks for it and may be painted.
bool LayerObjectDraw::PastePixelParts(const KRPixel64* src, int w, int h, const VMRect& rect, const VMRect* parts,
                                      int count, bool erase, const uint8_t* limitMask, const VMRect& limitRect,
                                      bool protect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return true;
    if (GetBlock(rect) < 0)
        return false;
    const bool keepAlpha = protect && IsPixelEditable() && protectOpacity;
    const int mode = erase ? kKRBlendErase : kKRBlendNormal;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) {
        for (int i = 0; i < count; i++)
            tile->Paste(src, w, h, parts[i], mode, nullptr, false, limitMask, limitRect, keepAlpha);
    });
    UpdateThumbnail(rect);
    return true;
}

bool LayerObjectDraw::PasteImage(const KRPixel64* src, int w, int h, bool erase, const uint8_t* limitMask,
                                 const VMRect& limitRect)
{
    VMRect bounds;
    KRPixel64GetBounds(bounds, src, w, h, nullptr);
    if (!bounds.IsSet())
        return true;
    return PastePixels(src, w, h, bounds, erase, limitMask, limitRect, true);
}

// The mask is the first of two canvas-sized planes (the document's mark plane, then its clip plane).
// With flags bit 0 it starts at 255 over the clip and the tiles clear it where they lie, so it ends
// marking where the layer has no tile; the overlay (a stroke in progress) is then laid there too.
void LayerObjectDraw::Composite(KRPixel64* dst, int w, int h, const VMRect& clip, uint8_t* mask, int flags,
                                uint8_t maskFlags, const KRPixel64* overlay, bool overlayErases,
                                const uint8_t* limitMask, const VMRect& limitRect, bool protect)
{
    if (!dst || !SwapIn(false))
        return;
    const VMRect area = RectIntersection(clip, VMRect(0, 0, w, h));
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    const bool markUntiled = mask && (flags & kKRCompositeClearRecord);
    if (markUntiled) {
        for (int y = area.top; y < area.bottom; y++)
            std::memset(mask + static_cast<ptrdiff_t>(y) * w + area.left, 255, area.right - area.left);
    }
    const bool keepAlpha = protect && IsPixelEditable() && protectOpacity;
    const int layerOpacity = (flags & kCompositeFullOpacity) ? 100 : opacity;
    const uint8_t tileFlags = static_cast<uint8_t>((flags & 0xFF) | (keepAlpha ? kKRCompositeKeepSourceAlpha : 0));
    if (!(flags & kCompositeOnlyOverlay)) {
        bool covered = false;
        for (int i = 0; i < tiles.GetCount(); i++) {
            ImageBlock* tile = tiles[i];
            if (!RectsOverlap(tile->rect, area))
                continue;
            tile->Composite(dst, w, h, area, blendMode, layerOpacity, overlay, overlayErases, limitMask, limitRect,
                            mask, tileFlags, maskFlags);
            covered = covered || RectContains(tile->rect, area);
        }
        if (covered)
            return;
    }
    // Over transparent black an erasing overlay or one that keeps the alpha leaves nothing.
    if (!overlay || !markUntiled || overlayErases || keepAlpha)
        return;
    // Where no tile lies the layer is transparent black, and the overlay goes through the very road a
    // tile of zero pixels would take, selection and all: the bytes must not depend on how the layer is
    // cut into tiles (an effect reads them, and undo leaves other tiles than the live stroke found).
    // The mark ends 0 from the area's top-left corner to the plane's right and bottom edges, as it
    // always has.
    const auto layOverlay = [&](const VMRect& part) {
        KRPixel64CompositeTransparent(dst, w, h, part.left, part.top, part.GetWidth(), part.GetHeight(), blendMode,
                                      overlay, false, limitMask, limitRect, layerOpacity, mask, tileFlags, maskFlags);
    };
    if (flags & kCompositeOnlyOverlay)
        layOverlay(area);
    else
        ForUntiledParts(tiles, area, layOverlay);
    // Inside the clip the tiles and the overlay have cleared the mark already; a caller compositing one
    // area in many strips asks to leave the rest, which would cost a pass to the plane's edges per strip.
    if (flags & kCompositeMarkInClip)
        return;
    for (int y = area.top; y < h; y++)
        std::memset(mask + static_cast<ptrdiff_t>(y) * w + area.left, 0, w - area.left);
}

void LayerObjectDraw::CompositeWithMask(KRPixel64* dst, int w, int h, const VMRect& clip, uint8_t* mask,
                                        const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                                        const VMRect& limitRect)
{
    Composite(dst, w, h, clip, mask, kKRCompositeClearRecord, 0, overlay, overlayErases, limitMask, limitRect, true);
}

// A layer without tiles takes one tile of the rectangle, which the conversion writes whole when the
// rectangle lies inside the source: the tile comes uncleared, since clearing a block the pixel heap kept
// would cost a pass over up to 512 MB that the conversion then overwrites.
bool LayerObjectDraw::SetFromARGB32(const uint32_t* src, int w, int h, const VMRect& rect)
{
    if (!SwapIn(false))
        return false;
    const bool whole = tiles.GetCount() == 0 && src && rect.left >= 0 && rect.top >= 0 && rect.left < rect.right &&
                       rect.top < rect.bottom && rect.right <= w && rect.bottom <= h;
    if (whole) {
        auto* tile = new ImageBlock(rect, false);
        if (!tile->pixels || tiles.Add(tile) < 0) {
            delete tile;
            return false;
        }
    } else if (GetBlock(rect) < 0) {
        return false;
    }
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->SetFromARGB32(src, w, h); });
    UpdateThumbnail(rect);
    return true;
}

bool LayerObjectDraw::CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& rect)
{
    if (GetBlock(rect) < 0)
        return false;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->CopyFromBuffer(src, srcRect, rect); });
    UpdateThumbnail(rect);
    return true;
}

void LayerObjectDraw::GetChannel(int channel, uint8_t* dst, int stride, int h, const VMRect& rect)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->GetChannel(channel, dst, stride, h, rect); });
}

// Only alpha can be set on a layer: the channel asked for is not used.
bool LayerObjectDraw::SetChannel(int, const uint8_t* src, int stride, int h, const VMRect& rect)
{
    if (GetBlock(rect) < 0)
        return false;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->SetChannel(3, src, stride, h, rect); });
    UpdateThumbnail(rect);
    return true;
}

void LayerObjectDraw::EraseByMask(const uint8_t* mask, int stride, int h, const VMRect& rect)
{
    if (!SwapIn(false))
        return;
    ForTilesOverlapping(tiles, rect, [&](ImageBlock* tile) { tile->EraseByMask(mask, stride, h, rect); });
    UpdateThumbnail(rect);
}

const KRPixel64* LayerObjectDraw::GetPixel(int x, int y)
{
    return GetPixelPointer(VMPoint(x, y));
}

const KRPixel64* LayerObjectDraw::GetPixelPointer(const VMPoint& point)
{
    if (!SwapIn(false))
        return &kTransparentPixel;
    for (int i = 0; i < tiles.GetCount(); i++) {
        if (KRPixel64* p = tiles[i]->GetPixelPointer(point))
            return p;
    }
    return &kTransparentPixel;
}

// From the tile rectangles, or from what the tiles hold (which needs their pixels); inclusive edges
// take right and bottom one less.
void LayerObjectDraw::GetBounds(VMRect& rect, bool fromTileRects, bool inclusive)
{
    if (!fromTileRects && !SwapIn(false))
        return;
    for (int i = 0; i < tiles.GetCount(); i++) {
        VMRect r;
        if (fromTileRects) {
            const VMRect& t = tiles[i]->rect;
            r = inclusive ? VMRect(t.left, t.top, t.right - 1, t.bottom - 1) : t;
        } else {
            tiles[i]->GetContentBounds(r, inclusive);
        }
        if (r.left <= r.right && r.top <= r.bottom)
            AddBounds(rect, r);
    }
}

void LayerObjectDraw::AddStoredBounds(VMRect& rect)
{
    if (!SwapIn(false))
        return;
    for (int i = 0; i < tiles.GetCount(); i++) {
        VMRect r;
        tiles[i]->GetStoredBounds(r);
        if (r.IsSet())
            AddBounds(rect, r);
    }
}
