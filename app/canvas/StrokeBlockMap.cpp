/*
 * Keeps one byte of flags per 16-pixel block of the canvas and turns pixel rectangles into work on
 * those blocks. Begin sizes and zeroes the flags and has to succeed before the other calls do
 * anything. Clear and Mark convert their rectangle through BlockRange, and ClearBlocks zeroes the
 * pixels, while GetParts turns the reached flags back into pixel rectangles. Two states act
 * independently: valid gates the reached flags, and a non-null buffer gates the clearing.
 */
#include "app/canvas/StrokeBlockMap.h"

#include <cstring>
#include <new>

#include "foundation/imaging/KRPixel64.h"

StrokeBlockMap::~StrokeBlockMap()
{
    // Only the flags are owned here; the stroke buffer belongs to the caller.
    delete[] blocks;
}

// The block array is kept from stroke to stroke and only grows, so a stroke on the same canvas costs
// one clearing of a byte per block.
bool StrokeBlockMap::Begin(KRPixel64* strokeBuffer, int width, int height)
{
    // Switching off first means each failure return below leaves the map inactive.
    End();
    strokeRect = VMRect();
    if (width < 0 || height < 0)
        return false;
    // Rounded up so a partial block at the edge counts: a width of 100 gives 115 >> 4 = 7 columns,
    // the last 4 pixels wide.
    const int32_t c = (width + kBlockSide - 1) >> kBlockShift;
    const int32_t r = (height + kBlockSide - 1) >> kBlockShift;
    const int64_t count = int64_t(c) * r;
    if (count > capacity) {
        // Allocated before the old array goes, so a refusal leaves blocks and capacity matching.
        auto* grown = new (std::nothrow) uint8_t[static_cast<size_t>(count)];
        if (!grown)
            return false;
        delete[] blocks;
        blocks = grown;
        capacity = int32_t(count);
    }
    if (count > 0)
        std::memset(blocks, 0, static_cast<size_t>(count));
    columns = c;
    rows = r;
    canvasWidth = width;
    canvasHeight = height;
    valid = true;
    buffer = strokeBuffer;
    return true;
}

bool StrokeBlockMap::BlockRange(const VMRect& rect, int& bx0, int& by0, int& bx1, int& by1) const
{
    const int left = rect.left < 0 ? 0 : rect.left;
    const int top = rect.top < 0 ? 0 : rect.top;
    const int right = rect.right > canvasWidth ? canvasWidth : rect.right;
    const int bottom = rect.bottom > canvasHeight ? canvasHeight : rect.bottom;
    if (right <= left || bottom <= top)
        return false;
    bx0 = left >> kBlockShift;
    by0 = top >> kBlockShift;
    // The right and bottom edges are exclusive, hence the - 1: a right of 32 ends in block 1, not
    // block 2.
    bx1 = (right - 1) >> kBlockShift;
    by1 = (bottom - 1) >> kBlockShift;
    return true;
}

// Each run of neighbouring blocks not yet cleared in a block row is zeroed as one rectangle. The
// blocks are cleared whole, past the dab that asks: a block is the unit the map knows, and the
// stroke's later dabs mostly land beside the earlier ones, in blocks already in the cache.
void StrokeBlockMap::ClearBlocks(int bx0, int by0, int bx1, int by1)
{
    for (int by = by0; by <= by1; by++) {
        uint8_t* row = blocks + static_cast<ptrdiff_t>(by) * columns;
        const int top = by << kBlockShift;
        const int bottom = top + kBlockSide < canvasHeight ? top + kBlockSide : canvasHeight;
        for (int bx = bx0; bx <= bx1;) {
            if (row[bx] & kCleared) {
                bx++;
                continue;
            }
            const int first = bx;
            while (bx <= bx1 && !(row[bx] & kCleared))
                row[bx++] |= kCleared;
            // bx is now one past the run, so this edge is exclusive: blocks 2 to 4 give 32 to 80,
            // cut to the canvas width.
            const int right = bx << kBlockShift;
            KRPixel64Fill(buffer, canvasWidth, canvasHeight, 0, first << kBlockShift, top,
                          right < canvasWidth ? right : canvasWidth, bottom);
        }
    }
}

void StrokeBlockMap::Clear(const VMRect& rect)
{
    int bx0, by0, bx1, by1;
    if (buffer && BlockRange(rect, bx0, by0, bx1, by1))
        ClearBlocks(bx0, by0, bx1, by1);
}

void StrokeBlockMap::Mark(const VMRect& rect)
{
    int bx0, by0, bx1, by1;
    if (!(valid || buffer) || !BlockRange(rect, bx0, by0, bx1, by1))
        return;
    // Comes before the valid check because clearing continues after Invalidate.
    if (buffer)
        ClearBlocks(bx0, by0, bx1, by1);
    if (!valid)
        return;
    for (int by = by0; by <= by1; by++) {
        uint8_t* row = blocks + static_cast<ptrdiff_t>(by) * columns;
        // The OR keeps kCleared; losing it would let a later clear wipe stroke pixels.
        for (int bx = bx0; bx <= bx1; bx++)
            row[bx] |= kReached;
    }
}

int StrokeBlockMap::GetParts(const VMRect& rect, const VMRect*& parts)
{
    parts = nullptr;
    if (!valid)
        return -1;
    partList.RemoveAll();
    // BlockRange yields whole blocks only, so the pixel bounds are needed again to trim the parts.
    const int left = rect.left < 0 ? 0 : rect.left;
    const int top = rect.top < 0 ? 0 : rect.top;
    const int right = rect.right > canvasWidth ? canvasWidth : rect.right;
    const int bottom = rect.bottom > canvasHeight ? canvasHeight : rect.bottom;
    int bx0, by0, bx1, by1;
    if (!BlockRange(rect, bx0, by0, bx1, by1))
        return 0;
    for (int by = by0; by <= by1; by++) {
        const uint8_t* row = blocks + static_cast<ptrdiff_t>(by) * columns;
        const int y0 = by << kBlockShift;
        const int partTop = y0 > top ? y0 : top;
        const int partBottom = y0 + kBlockSide < bottom ? y0 + kBlockSide : bottom;
        for (int bx = bx0; bx <= bx1;) {
            if (!(row[bx] & kReached)) {
                bx++;
                continue;
            }
            const int first = bx;
            while (bx <= bx1 && (row[bx] & kReached))
                bx++;
            const int x0 = first << kBlockShift;
            const int x1 = bx << kBlockShift;
            if (partList.Add(VMRect(x0 > left ? x0 : left, partTop, x1 < right ? x1 : right, partBottom)) < 0) {
                // A partial list would silently omit reached blocks, so it is dropped and reported
                // as -1, unlike 0 for nothing reached.
                partList.RemoveAll();
                return -1;
            }
        }
    }
    parts = partList.GetData();
    return partList.GetCount();
}
