#include "app/canvas/StrokeBlockMap.h"

#include <cstring>
#include <new>

StrokeBlockMap::~StrokeBlockMap()
{
    delete[] blocks;
}

// The block array is kept from stroke to stroke and only grows, so a stroke on the same canvas costs
// one clearing of a byte per block.
bool StrokeBlockMap::Begin(int width, int height)
{
    valid = false;
    strokeRect = VMRect();
    if (width < 0 || height < 0)
        return false;
    const int32_t c = (width + kBlockSide - 1) >> kBlockShift;
    const int32_t r = (height + kBlockSide - 1) >> kBlockShift;
    const int64_t count = int64_t(c) * r;
    if (count > capacity) {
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
    return true;
}

void StrokeBlockMap::Mark(const VMRect& rect)
{
    if (!valid)
        return;
    const int left = rect.left < 0 ? 0 : rect.left;
    const int top = rect.top < 0 ? 0 : rect.top;
    const int right = rect.right > canvasWidth ? canvasWidth : rect.right;
    const int bottom = rect.bottom > canvasHeight ? canvasHeight : rect.bottom;
    if (right <= left || bottom <= top)
        return;
    const int bx0 = left >> kBlockShift;
    const int bx1 = (right - 1) >> kBlockShift;
    for (int by = top >> kBlockShift; by <= (bottom - 1) >> kBlockShift; by++)
        std::memset(blocks + static_cast<ptrdiff_t>(by) * columns + bx0, 1, bx1 - bx0 + 1);
}

int StrokeBlockMap::GetParts(const VMRect& rect, const VMRect*& parts)
{
    parts = nullptr;
    if (!valid)
        return -1;
    partList.RemoveAll();
    const int left = rect.left < 0 ? 0 : rect.left;
    const int top = rect.top < 0 ? 0 : rect.top;
    const int right = rect.right > canvasWidth ? canvasWidth : rect.right;
    const int bottom = rect.bottom > canvasHeight ? canvasHeight : rect.bottom;
    if (right <= left || bottom <= top)
        return 0;
    const int bx0 = left >> kBlockShift;
    const int bx1 = (right - 1) >> kBlockShift;
    for (int by = top >> kBlockShift; by <= (bottom - 1) >> kBlockShift; by++) {
        const uint8_t* row = blocks + static_cast<ptrdiff_t>(by) * columns;
        const int y0 = by << kBlockShift;
        const int partTop = y0 > top ? y0 : top;
        const int partBottom = y0 + kBlockSide < bottom ? y0 + kBlockSide : bottom;
        for (int bx = bx0; bx <= bx1;) {
            if (!row[bx]) {
                bx++;
                continue;
            }
            const int first = bx;
            while (bx <= bx1 && row[bx])
                bx++;
            const int x0 = first << kBlockShift;
            const int x1 = bx << kBlockShift;
            if (partList.Add(VMRect(x0 > left ? x0 : left, partTop, x1 < right ? x1 : right, partBottom)) < 0) {
                partList.RemoveAll();
                return -1;
            }
        }
    }
    parts = partList.GetData();
    return partList.GetCount();
}
