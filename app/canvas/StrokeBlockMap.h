#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/VMIntSeq.h"

// The blocks of the canvas a brush stroke has reached: where its dabs went into the stroke buffer and
// where the stroke was composited over the layers while it was drawn. Inside the stroke rectangle the
// stamping clears the buffer lazily, so a block the stroke never reached holds alpha 0 there: merging
// it changes no layer pixel and recompositing it changes no composite pixel. The map lets the merge
// and the recomposite that end the stroke skip those blocks. It speaks for the buffer only while
// every write since the stroke began came through the marks: a map that cannot tell is not valid,
// and the merge then covers the whole rectangle.
class StrokeBlockMap {
public:
    // Blocks are kBlockSide pixels square: small enough to follow a thin stroke across a large box,
    // large enough that the parts stay few and each one runs whole rows through the kernels.
    static constexpr int kBlockShift = 4;
    static constexpr int kBlockSide = 1 << kBlockShift;

    StrokeBlockMap() = default;
    ~StrokeBlockMap();
    StrokeBlockMap(const StrokeBlockMap&) = delete;
    StrokeBlockMap& operator=(const StrokeBlockMap&) = delete;

    // A new stroke on a width x height canvas with no block reached; false, leaving the map not
    // valid, when its memory is refused.
    bool Begin(int width, int height);
    // From now on the map does not speak for the buffer, until the next Begin.
    void Invalidate() { valid = false; }
    bool IsValid() const { return valid; }
    // Marks every block that shares a pixel with rect (cut to the canvas); nothing when not valid.
    void Mark(const VMRect& rect);
    // The reached blocks inside rect as disjoint rectangles cut to rect: in each block row the runs
    // of neighbouring reached blocks, top to bottom and left to right. The count (parts points at
    // them until the next call), or -1 when the map is not valid or the list cannot grow.
    int GetParts(const VMRect& rect, const VMRect*& parts);

    // Whether the map speaks for the buffer inside rect: it is valid and rect is the stroke rectangle
    // it last followed.
    bool Covers(const VMRect& rect) const
    {
        return valid && rect.left == strokeRect.left && rect.top == strokeRect.top &&
               rect.right == strokeRect.right && rect.bottom == strokeRect.bottom;
    }

    // The stroke rectangle as it stood when the stroke engine last marked the map. A stroke rectangle
    // that differs from it was grown by another writer, whose pixels the map does not know.
    VMRect strokeRect;

private:
    uint8_t* blocks = nullptr; // columns x rows, 1 where reached
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t capacity = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    bool valid = false;
    KRArray<VMRect> partList;
};
