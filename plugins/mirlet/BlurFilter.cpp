// "blur": a separable alpha-weighted box blur with a chosen treatment of the canvas edge.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/imaging/KRPixel64.h"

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

// The sums of one sliding window: alpha and each colour times alpha.
struct RowSums {
    int64_t alpha = 0;
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;

    void Add(const KRPixel64* p, int64_t sign)
    {
        if (!p)
            return;
        const int64_t a = p->a * sign;
        alpha += a;
        red += p->r * a;
        green += p->g * a;
        blue += p->b * a;
    }

    // The alpha-weighted mean of a window of n weights; nothing written when it holds no alpha.
    void Emit(KRPixel64* out, int64_t n) const
    {
        if (alpha <= 0)
            return;
        out->r = uint16_t(std::min<int64_t>(red / alpha, 0xFF00));
        out->g = uint16_t(std::min<int64_t>(green / alpha, 0xFF00));
        out->b = uint16_t(std::min<int64_t>(blue / alpha, 0xFF00));
        out->a = uint16_t(std::min<int64_t>(alpha / n, 0xFF00));
    }
};

const char* const kBoundaryNames[] = {"クリップ", "クランプ", "リピート"};
const FilterDialogField kFields[] = {
    {"Coefficient", FilterFieldKind::kSlider, 1300, 1301, 1302, FilterFieldSpan::kFixed, 1, 20, FilterStoredRule::kFallback, 1, 0},
    {"BoundaryType", FilterFieldKind::kComboBox, 1332, 0, 0, FilterFieldSpan::kFixed, 0, 2, FilterStoredRule::kFallback, 1, -1},
};
const FilterDialogLayout kDialog = {"blur", 205, L"ぼかし", kFields, 2, 2, false, kBoundaryNames, 3, 0, nullptr};

class BlurFilterProcess : public FilterProcess {
public:
    BlurFilterProcess()
    {
        settings[0] = 1; // Coefficient: the radius
        settings[1] = kBoundaryClamp;
    }

    int SettingCount() const override { return 2; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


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
        // Running sums of alpha and alpha-weighted colour over the sliding window, exact in integers:
        // the mean is the same as summing every window anew, at two samples per pixel and pass.
        const int64_t n = 2 * radius + 1;
        RowSums sums;
        for (int32_t y = std::max(out.top, region.top); y < std::min(out.bottom, region.bottom); y++) {
            const KRPixel64* row = args.source + size_t(y) * width;
            KRPixel64* workRow = work + size_t(y - out.top) * outWidth - out.left;
            auto sample = [&](int32_t at) -> const KRPixel64* {
                const int32_t sx = MapSample(at, width, boundary);
                return sx >= region.left && sx < region.right ? row + sx : nullptr;
            };
            sums = RowSums();
            for (int32_t i = out.left - radius; i <= out.left + radius; i++)
                sums.Add(sample(i), 1);
            for (int32_t x = out.left; x < out.right; x++) {
                sums.Emit(workRow + x, n);
                sums.Add(sample(x - radius), -1);
                sums.Add(sample(x + radius + 1), 1);
            }
        }
        // The vertical pass slides a window of rows, one sum per column.
        std::unique_ptr<RowSums[]> columns(new (std::nothrow) RowSums[size_t(outWidth)]());
        if (!columns) {
            delete[] work;
            return false;
        }
        auto workRowAt = [&](int32_t at) -> const KRPixel64* {
            const int32_t sy = MapSample(at, height, boundary);
            return sy >= out.top && sy < out.bottom ? work + size_t(sy - out.top) * outWidth : nullptr;
        };
        auto addRow = [&](const KRPixel64* r, int64_t sign) {
            if (r)
                for (int32_t i = 0; i < outWidth; i++)
                    columns[i].Add(r + i, sign);
        };
        for (int32_t j = out.top - radius; j <= out.top + radius; j++)
            addRow(workRowAt(j), 1);
        for (int32_t y = out.top; y < out.bottom; y++) {
            KRPixel64* row = args.destination + size_t(y) * width + out.left;
            for (int32_t i = 0; i < outWidth; i++)
                columns[i].Emit(row + i, n);
            addRow(workRowAt(y - radius), -1);
            addRow(workRowAt(y + radius + 1), 1);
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
