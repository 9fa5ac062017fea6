// "sharp": a 3 x 3 alpha-weighted sharpening convolution of adjustable strength.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>

#include "WeightedMean.h"

void Convolve3x3(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t x, int32_t y,
                 const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight, const double kernel[3][3],
                 int32_t width, int32_t height, const RECT* clip)
{
    if (!destination || !source)
        return;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = int32_t(std::min<int64_t>(int64_t(x) + width, destinationWidth));
    const int32_t bottom = int32_t(std::min<int64_t>(int64_t(y) + height, destinationHeight));
    if (left >= right || top >= bottom)
        return;
    // Samples never leave the source, whatever clip rectangle is given.
    RECT c = clip ? *clip : RECT{0, 0, sourceWidth, sourceHeight};
    c.left = std::max<LONG>(c.left, 0);
    c.top = std::max<LONG>(c.top, 0);
    c.right = std::min<LONG>(c.right, sourceWidth);
    c.bottom = std::min<LONG>(c.bottom, sourceHeight);
    for (int32_t py = top; py < bottom; py++) {
        for (int32_t px = left; px < right; px++) {
            WeightedMean mean;
            for (int dy = -1; dy <= 1; dy++) {
                const int32_t sy = py + dy;
                if (sy < c.top || sy >= c.bottom)
                    continue;
                const KRPixel64* row = source + size_t(sy) * sourceWidth;
                for (int dx = -1; dx <= 1; dx++) {
                    const int32_t sx = px + dx;
                    if (sx >= c.left && sx < c.right)
                        mean.Add(row[sx], kernel[dy + 1][dx + 1]);
                }
            }
            mean.Emit(destination + size_t(py) * destinationWidth + px, true);
        }
    }
}

namespace {

const FilterDialogField kFields[] = {
    {"Coefficient", FilterFieldKind::kSlider, 1300, 1301, 1302, FilterFieldSpan::kFixed, 1, 20, FilterStoredRule::kFallback, 1, 0},
};
const FilterDialogLayout kDialog = {"sharp", 206, L"シャープ", kFields, 1, 1, false, nullptr, 0, 0, nullptr};

class SharpFilterProcess : public FilterProcess {
public:
    SharpFilterProcess() { settings[0] = 1; } // Coefficient

    int SettingCount() const override { return 1; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override { return values[0] >= 1 && values[0] <= 20; }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT region;
        if (!FilterClipRegion(args.region, width, height, &region))
            return true;
        const int32_t strength = std::clamp(settings[0], 1, 20);
        const RECT out = {std::max<LONG>(region.left - strength, 0), std::max<LONG>(region.top - strength, 0),
                          std::min<LONG>(region.right + strength, width),
                          std::min<LONG>(region.bottom + strength, height)};
        FilterSetOutRect(args.outRect, out);
        const double x = strength * 0.5 / 20;
        const double kernel[3][3] = {{-x, -x, -x}, {-x, 8 * x + 1, -x}, {-x, -x, -x}};
        Convolve3x3(args.destination, width, height, out.left, out.top, args.source, width, height, kernel,
                    out.right - out.left, out.bottom - out.top, &region);
        return true;
    }
};

} // namespace

FilterProcess* MakeSharpFilterProcess()
{
    return new SharpFilterProcess;
}
