// "blur": a separable alpha-weighted box blur with a chosen treatment of the canvas edge.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>
#include <new>

#include "WeightedMean.h"

namespace {

enum BoundaryType { kBoundaryClip = 0, kBoundaryClamp = 1, kBoundaryRepeat = 2 };

// A sample coordinate beyond 0 .. side mapped by the boundary type; -1 when it is left out.
int32_t MapSample(int32_t at, int32_t side, int32_t boundary)
{
    if (at >= 0 && at < side)
        return at;
    switch (boundary) {
    case kBoundaryClamp:
        return std::clamp(at, 0, side - 1);
    case kBoundaryRepeat:
        if (at < 0)
            at = side - (-at % side);
        return at % side;
    default:
        return -1;
    }
}

class BlurFilterProcess : public FilterProcess {
public:
    BlurFilterProcess()
    {
        settings[0] = 1; // Coefficient: the radius
        settings[1] = kBoundaryClamp;
    }

    int SettingCount() const override { return 2; }

    bool AcceptSettings(int32_t* values) const override
    {
        return values[0] >= 1 && values[0] <= 20 && values[1] >= 0 && values[1] <= 2;
    }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT region;
        if (!FilterClipRegion(args.region, width, height, &region))
            return true;
        const int32_t radius = std::clamp(settings[0], 1, 20);
        const int32_t boundary = std::clamp(settings[1], 0, 2);
        const RECT out = {std::max<LONG>(region.left - radius, 0), std::max<LONG>(region.top - radius, 0),
                          std::min<LONG>(region.right + radius, width),
                          std::min<LONG>(region.bottom + radius, height)};
        FilterSetOutRect(args.outRect, out);
        // The horizontal pass only fills the out rectangle, so the working buffer is that size.
        const int32_t outWidth = out.right - out.left, outHeight = out.bottom - out.top;
        KRPixel64* work = new (std::nothrow) KRPixel64[size_t(outWidth) * outHeight]();
        if (!work)
            return false;
        const double k = 1.0 / (2 * radius + 1);
        for (int32_t y = std::max(out.top, region.top); y < std::min(out.bottom, region.bottom); y++) {
            const KRPixel64* row = args.source + size_t(y) * width;
            KRPixel64* workRow = work + size_t(y - out.top) * outWidth - out.left;
            for (int32_t x = out.left; x < out.right; x++) {
                WeightedMean mean;
                for (int32_t i = -radius; i <= radius; i++) {
                    const int32_t sx = MapSample(x + i, width, boundary);
                    if (sx >= region.left && sx < region.right)
                        mean.Add(row[sx], k);
                }
                mean.Emit(workRow + x, false);
            }
        }
        for (int32_t y = out.top; y < out.bottom; y++) {
            KRPixel64* row = args.destination + size_t(y) * width;
            for (int32_t x = out.left; x < out.right; x++) {
                WeightedMean mean;
                for (int32_t i = -radius; i <= radius; i++) {
                    const int32_t sy = MapSample(y + i, height, boundary);
                    if (sy >= out.top && sy < out.bottom)
                        mean.Add(work[size_t(sy - out.top) * outWidth + (x - out.left)], k);
                }
                mean.Emit(row + x, false);
            }
        }
        delete[] work;
        return true;
    }
};

} // namespace

FilterProcess* MakeBlurFilterProcess()
{
    return new BlurFilterProcess;
}
