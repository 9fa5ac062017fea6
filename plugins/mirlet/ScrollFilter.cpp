// "scroll": moves the region's pixels by an offset, wrapping around the canvas edges, and the
// layer's vector data with them when asked.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include "foundation/imaging/KRPixel64.h"

namespace {

// An offset brought below the side: whatever a stored block or the batch settings (up to 8191 for
// any canvas) hold, the pixels move by the same amount modulo the side and land inside the canvas.
int32_t ReduceOffset(int32_t offset, int32_t side)
{
    return side > 0 ? offset % side : 0;
}

// The moved span [low, high) of one axis brought back into 0 .. side: shifted by a side when it left
// the canvas whole, the full side when it straddles an edge.
void WrapSpan(int32_t move, int32_t side, LONG* low, LONG* high)
{
    *low += move;
    *high += move;
    if (move > 0) {
        if (*low >= side) {
            *low -= side;
            *high -= side;
        } else if (*high > side) {
            *low = 0;
            *high = side;
        }
    } else if (move < 0) {
        if (*high <= 0) {
            *low += side;
            *high += side;
        } else if (*low < 0) {
            *low = 0;
            *high = side;
        }
    }
}

// The source coordinate of a destination coordinate, wrapped once around the side.
int32_t SourceOf(int32_t at, int32_t move, int32_t side)
{
    int32_t s = at - move;
    if (s < 0)
        s += side;
    else if (s >= side)
        s -= side;
    return s;
}

// A change of KeepPath alone moves no pixels and applies nothing.
const FilterDialogField kFields[] = {
    {"MoveX", FilterFieldKind::kSlider, 1001, 1002, 1003, FilterFieldSpan::kOffsetX, 0, 0, FilterStoredRule::kClamp, 0, 0},
    {"MoveY", FilterFieldKind::kSlider, 1004, 1005, 1006, FilterFieldSpan::kOffsetY, 0, 0, FilterStoredRule::kClamp, 0, 0},
    {"KeepPath", FilterFieldKind::kCheckBox, 1007, 0, 0, FilterFieldSpan::kFixed, 0, 1, FilterStoredRule::kFallback, 0, 0},
};
const FilterDialogLayout kDialog = {"scroll", 207, L"スクロール", kFields, 3, 2, false, nullptr, 0, 0, nullptr};

class ScrollFilterProcess : public FilterProcess {
public:
    // settings: MoveX, MoveY, KeepPath, all 0 by default.
    int SettingCount() const override { return 3; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override { return values[2] == 0 || values[2] == 1; }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT region;
        if (!FilterClipRegion(args.region, width, height, &region))
            return true;
        const int32_t dx = ReduceOffset(settings[0], width);
        const int32_t dy = ReduceOffset(settings[1], height);
        RECT out = region;
        WrapSpan(dx, width, &out.left, &out.right);
        WrapSpan(dy, height, &out.top, &out.bottom);
        FilterSetOutRect(args.outRect, out);
        for (int32_t y = out.top; y < out.bottom; y++) {
            const int32_t sy = SourceOf(y, dy, height);
            if (sy < region.top || sy >= region.bottom)
                continue;
            const KRPixel64* sourceRow = args.source + size_t(sy) * width;
            KRPixel64* destinationRow = args.destination + size_t(y) * width;
            for (int32_t x = out.left; x < out.right; x++) {
                const int32_t sx = SourceOf(x, dx, width);
                if (sx >= region.left && sx < region.right)
                    destinationRow[x] = sourceRow[sx];
            }
        }
        return true;
    }

    bool AdjustLocate(double* x, double* y) override
    {
        if (!settings[2])
            return false;
        *x += ReduceOffset(settings[0], width);
        *y += ReduceOffset(settings[1], height);
        return true;
    }
};

} // namespace

FilterProcess* MakeScrollFilterProcess()
{
    return new ScrollFilterProcess;
}
