#pragma once

#include <cstdint>

#include "app/document/BrushTip.h"
#include "foundation/core/KRArray.h"
#include "foundation/value/VMIntSeq.h"

// The blocks of the canvas a brush stroke has reached: where its dabs went into the stroke buffer and
// where the stroke was composited over the layers while it was drawn. The map lets the merge and the
// recomposite that end the stroke skip the blocks it never reached. It speaks for the buffer only
// while every write since the stroke began came through the marks: a map that cannot tell is not
// valid, and the merge then covers the whole rectangle.
//
// Given the stroke buffer, the map also clears it for the stroke block by block, so that a long thin
// stroke across a large box never writes the box's untouched inside. While it clears, the buffer
// holds the stroke only in the blocks it has cleared; elsewhere, even inside the stroke rectangle, it
// still holds what the last tool left there. Whoever reads the buffer there clears first (Clear, or
// Mark for a composite with the stroke), and a writer that grows the stroke rectangle over the
// stroke's pixels instead of setting and clearing its own clears the whole old rectangle first.
class StrokeBlockMap : public BrushTipClearing {
public:
    // Blocks are kBlockSide pixels square: small enough to follow a thin stroke across a large box,
    // large enough that the parts stay few and each one runs whole rows through the kernels.
    static constexpr int kBlockShift = 4;
    static constexpr int kBlockSide = 1 << kBlockShift;

    StrokeBlockMap() = default;
    ~StrokeBlockMap();
    StrokeBlockMap(const StrokeBlockMap&) = delete;
    StrokeBlockMap& operator=(const StrokeBlockMap&) = delete;

    // A new stroke on a width x height canvas with no block reached, clearing buffer (width x height
    // pixels) block by block when it is given. False, leaving the map neither valid nor clearing, when
    // its memory is refused.
    bool Begin(int width, int height) { return Begin(nullptr, width, height); }
    bool Begin(KRPixel64* buffer, int width, int height);
    // From now on the map does not speak for the reached blocks, until the next Begin; it still knows
    // where it cleared the buffer.
    void Invalidate() { valid = false; }
    // The stroke no longer owns the buffer: the map neither speaks for it nor clears it.
    void End()
    {
        valid = false;
        buffer = nullptr;
    }
    bool IsValid() const { return valid; }
    bool IsClearing() const { return buffer != nullptr; }
    // Clears, while the map clears, the blocks sharing a pixel with rect (cut to the canvas) that it has
    // not cleared yet.
    void Clear(const VMRect& rect);
    // The stroke buffer's blocks under a dab, cleared before the dab is laid and marked reached: dab by
    // dab, the parts follow a slanted segment instead of covering its whole box. The dab joins the
    // followed stroke rectangle as it joins the stroke's.
    void ClearForDab(const VMRect& dab) override
    {
        Mark(dab);
        strokeRect.Union(dab);
    }
    // Marks every block that shares a pixel with rect (cut to the canvas) as reached, clearing it first
    // while the map clears; nothing is marked when the map is not valid.
    void Mark(const VMRect& rect);
    // The reached blocks inside rect as disjoint rectangles cut to rect: in each block row the runs
    // of neighbouring reached blocks, top to bottom and left to right. The count (parts points at
    // them until the next call), or -1 when the map is not valid or the list cannot grow.
    int GetParts(const VMRect& rect, const VMRect*& parts);

    // Whether the map speaks for the buffer inside rect: it is valid and rect is the stroke rectangle
    // it last followed.
    bool Covers(const VMRect& rect) const { return valid && IsStrokeRect(rect); }
    // Whether the buffer inside rect holds the stroke only in the cleared blocks: the map clears and
    // rect is the stroke rectangle it last followed.
    bool Clears(const VMRect& rect) const { return IsClearing() && IsStrokeRect(rect); }
    // Whether the map still follows the stroke rectangle rect, for its reached blocks or its clearing.
    bool Follows(const VMRect& rect) const { return (valid || IsClearing()) && IsStrokeRect(rect); }

    // The stroke rectangle as it stood when the stroke engine last marked the map; while the map clears,
    // it grows with each dab as the stamping grows the stroke's. A stroke rectangle that differs from it
    // was set or grown by another writer, whose pixels the map does not know.
    VMRect strokeRect;

private:
    // Per block: whether the stroke reached it, whether the buffer was cleared there.
    static constexpr uint8_t kReached = 1;
    static constexpr uint8_t kCleared = 2;

    bool IsStrokeRect(const VMRect& rect) const
    {
        return rect.left == strokeRect.left && rect.top == strokeRect.top && rect.right == strokeRect.right &&
               rect.bottom == strokeRect.bottom;
    }
    // The inclusive block range rect covers, cut to the canvas; false when nothing is left.
    bool BlockRange(const VMRect& rect, int& bx0, int& by0, int& bx1, int& by1) const;
    // Zeroes the buffer over the blocks of rect the map has not cleared, and flags them cleared.
    void ClearBlocks(int bx0, int by0, int bx1, int by1);

    uint8_t* blocks = nullptr; // columns x rows of kReached | kCleared
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t capacity = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    bool valid = false;
    KRPixel64* buffer = nullptr; // the stroke buffer while the map clears it
    KRArray<VMRect> partList;
};
