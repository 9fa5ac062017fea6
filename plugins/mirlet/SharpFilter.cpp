// "sharp": a 3 x 3 alpha-weighted sharpening convolution of adjustable strength.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>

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
        // The setting is clamped again here, so Execute does not rely on AcceptSettings having
        // run.
        const int32_t strength = std::clamp(settings[0], 1, 20);
        // The output grows by the strength on each side and is cut at the canvas: a region from 10
        // to 20 at strength 3 gives 7 to 23.
        const RECT out = {std::max<LONG>(region.left - strength, 0), std::max<LONG>(region.top - strength, 0),
                          std::min<LONG>(region.right + strength, width),
                          std::min<LONG>(region.bottom + strength, height)};
        FilterSetOutRect(args.outRect, out);
        const double x = strength * 0.5 / 20;
        // The nine weights add up to 1, so an even, opaque area keeps its colour. Strength 1 gives
        // x = 0.025 and a centre of 1.2, strength 20 gives x = 0.5 and a centre of 5. Changing the
        // centre alone would brighten or darken the picture.
        const double kernel[3][3] = {{-x, -x, -x}, {-x, 8 * x + 1, -x}, {-x, -x, -x}};
        return Convolve3x3(args.destination, width, height, out.left, out.top, args.source, width, height, kernel,
                           out.right - out.left, out.bottom - out.top, &region);
    }
};

} // namespace

FilterProcess* MakeSharpFilterProcess()
{
    return new SharpFilterProcess;
}
