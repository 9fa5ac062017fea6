// "mosaic": replaces the cells of a grid aligned to the canvas by their alpha-weighted mean.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>

#include "foundation/imaging/KRPixel64.h"

namespace {

// One cell [x0, x1) x [y0, y1): the mean alpha over all its pixels (transparent ones count 0) and the
// alpha-weighted mean colour, both truncated; a cell with no alpha is left unwritten. Integer sums
// hold the exact means (a cell of 8192 x 8192 opaque pixels stays below 2^63).
void MosaicCell(const KRPixel64* source, KRPixel64* destination, int32_t stride, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1)
{
    uint64_t alpha = 0, red = 0, green = 0, blue = 0;
    for (int32_t y = y0; y < y1; y++) {
        const KRPixel64* s = source + size_t(y) * stride + x0;
        for (int32_t x = x0; x < x1; x++, s++) {
            const uint64_t a = s->a;
            alpha += a;
            red += s->r * a;
            green += s->g * a;
            blue += s->b * a;
        }
    }
    if (alpha == 0)
        return;
    const uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
    const KRPixel64 mean = {uint16_t(std::min<uint64_t>(red / alpha, 0xFF00)),
                            uint16_t(std::min<uint64_t>(green / alpha, 0xFF00)),
                            uint16_t(std::min<uint64_t>(blue / alpha, 0xFF00)),
                            uint16_t(std::min<uint64_t>(alpha / count, 0xFF00))};
    for (int32_t y = y0; y < y1; y++)
        std::fill(destination + size_t(y) * stride + x0, destination + size_t(y) * stride + x1, mean);
}

const FilterDialogField kFields[] = {
    {"ParamX", FilterFieldKind::kSlider, 1011, 1007, 1008, FilterFieldSpan::kCellX, 0, 0, FilterStoredRule::kClamp, 1, 0},
    {"ParamY", FilterFieldKind::kSlider, 1012, 1009, 1010, FilterFieldSpan::kCellY, 0, 0, FilterStoredRule::kClamp, 1, 0},
};
const FilterDialogLayout kDialog = {"mosaic", 209, L"モザイク", kFields, 2, 2, false, nullptr, 0, 0, nullptr};

class MosaicFilterProcess : public FilterProcess {
public:
    // settings: ParamX, ParamY; 0 until set, which counts as 1.
    int SettingCount() const override { return 2; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override
    {
        return values[0] >= 1 && values[0] <= width && values[1] >= 1 && values[1] <= height;
    }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT r;
        if (!FilterClipRegion(args.region, width, height, &r))
            return true;
        FilterSetOutRect(args.outRect, r);
        const int32_t cx = std::max(settings[0], 1);
        const int32_t cy = std::max(settings[1], 1);
        for (int32_t y0 = r.top; y0 < r.bottom;) {
            const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y0) + cy - y0 % cy, r.bottom));
            for (int32_t x0 = r.left; x0 < r.right;) {
                const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x0) + cx - x0 % cx, r.right));
                MosaicCell(args.source, args.destination, width, x0, y0, x1, y1);
                x0 = x1;
            }
            y0 = y1;
        }
        return true;
    }
};

} // namespace

FilterProcess* MakeMosaicFilterProcess()
{
    return new MosaicFilterProcess;
}
