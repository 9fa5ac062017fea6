// "blur": a separable alpha-weighted box blur with a chosen treatment of the canvas edge.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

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

// The sums of one sliding window: alpha and each colour times alpha. They are whole numbers below
// 2^53 (at most 41 x 65280 x 65280), which doubles hold and add exactly, in vector registers.
struct WindowSums {
    double alpha = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    void Add(const KRPixel64& p)
    {
        const double a = p.a;
        alpha += a;
        red += p.r * a;
        green += p.g * a;
        blue += p.b * a;
    }

    void Remove(const KRPixel64& p)
    {
        const double a = p.a;
        alpha -= a;
        red -= p.r * a;
        green -= p.g * a;
        blue -= p.b * a;
    }
};

// Truncates sum / divisor, both whole numbers below 2^53, with a multiplication by the divisor's
// reciprocal. Half a unit added to the sum keeps a whole quotient from rounding below itself, and
// any quotient below a whole number lies at least half a unit of the divisor under it, far beyond
// the rounding of two double operations.
inline uint16_t TruncatedQuotient(double sum, double reciprocal)
{
    return uint16_t(std::min((sum + 0.5) * reciprocal, 65280.0));
}

// The alpha-weighted mean of a window of n equal weights, which cancel in the colours:
// colour = trunc(sum of colour x alpha / sum of alpha), alpha = trunc(sum of alpha / n). Nothing is
// written when the window holds no alpha.
inline void EmitMean(double alpha, double red, double green, double blue, double reciprocalN, KRPixel64* out)
{
    if (alpha <= 0)
        return;
    const double reciprocal = 1.0 / alpha;
    out->r = TruncatedQuotient(red, reciprocal);
    out->g = TruncatedQuotient(green, reciprocal);
    out->b = TruncatedQuotient(blue, reciprocal);
    out->a = TruncatedQuotient(alpha, reciprocalN);
}

// The vertical pass's sums, one per column, each quantity in its own array.
struct ColumnSums {
    std::unique_ptr<double[]> alpha, red, green, blue;

    explicit ColumnSums(int32_t width)
        : alpha(new (std::nothrow) double[size_t(width)]()), red(new (std::nothrow) double[size_t(width)]()),
          green(new (std::nothrow) double[size_t(width)]()), blue(new (std::nothrow) double[size_t(width)]())
    {
    }

    bool Made() const { return alpha && red && green && blue; }

    // Adds (sign 1) or takes away (sign -1) a row of samples.
    void AddRow(const KRPixel64* row, int32_t width, double sign)
    {
        double* __restrict a = alpha.get();
        double* __restrict r = red.get();
        double* __restrict g = green.get();
        double* __restrict b = blue.get();
        for (int32_t i = 0; i < width; i++) {
            const double weight = row[i].a;
            a[i] += sign * weight;
            r[i] += sign * (row[i].r * weight);
            g[i] += sign * (row[i].g * weight);
            b[i] += sign * (row[i].b * weight);
        }
    }

    void EmitRow(KRPixel64* row, int32_t width, double reciprocalN) const
    {
        for (int32_t i = 0; i < width; i++)
            EmitMean(alpha[i], red[i], green[i], blue[i], reciprocalN, row + i);
    }
};

// For every window position from first - radius to last + radius, the sample it maps to by the
// boundary type, relative to `from`, or -1 when the mapped sample lies outside from .. to.
std::vector<int32_t> SampleMap(int32_t first, int32_t last, int32_t radius, int32_t side, int32_t boundary,
                               int32_t from, int32_t to)
{
    std::vector<int32_t> map;
    map.reserve(size_t(last - first) + 2 * size_t(radius));
    for (int32_t at = first - radius; at < last + radius; at++) {
        const int32_t s = MapSample(at, side, boundary);
        map.push_back(s >= from && s < to ? s - from : -1);
    }
    return map;
}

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
        // Running sums over the sliding window: the mean is the same as summing every window anew,
        // at two samples per pixel and pass. Which sample each window position takes is the same on
        // every row (and column), so it is mapped once.
        const int32_t outWidth = out.right - out.left, outHeight = out.bottom - out.top;
        const int64_t n = 2 * radius + 1;
        const double reciprocalN = 1.0 / double(n);
        // The horizontal pass makes a row of the out rectangle when the vertical window takes it in
        // and keeps it in slot (row mod n + 1) for the time it leaves; rows come in order, so a row
        // is made once (with the repeating edge the far side's rows may be made again). A canvas-sized
        // working buffer would cost more to fault in than both passes take.
        const size_t slotCount = size_t(n) + 1;
        std::unique_ptr<KRPixel64[]> slots(new (std::nothrow) KRPixel64[slotCount * size_t(outWidth)]);
        ColumnSums sums(outWidth);
        std::vector<int32_t> columns, rows, slotRows;
        try {
            columns = SampleMap(out.left, out.right + 1, radius, width, boundary, region.left, region.right);
            rows = SampleMap(out.top, out.bottom + 1, radius, height, boundary, out.top, out.bottom);
            slotRows.assign(slotCount, -1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!slots || !sums.Made())
            return false;
        // columns[i] is the window position out.left - radius + i.
        auto horizontalRow = [&](int32_t at) -> const KRPixel64* {
            const size_t slot = size_t(at) % slotCount;
            KRPixel64* made = slots.get() + slot * size_t(outWidth);
            if (slotRows[slot] == at)
                return made;
            slotRows[slot] = at;
            std::fill(made, made + outWidth, KRPixel64{0, 0, 0, 0});
            const KRPixel64* row = args.source + size_t(out.top + at) * width + region.left;
            WindowSums window;
            for (int32_t i = 0; i < int32_t(n); i++)
                if (columns[i] >= 0)
                    window.Add(row[columns[i]]);
            for (int32_t x = 0; x < outWidth; x++) {
                EmitMean(window.alpha, window.red, window.green, window.blue, reciprocalN, made + x);
                if (const int32_t leaving = columns[size_t(x)]; leaving >= 0)
                    window.Remove(row[leaving]);
                if (const int32_t entering = columns[size_t(x) + size_t(n)]; entering >= 0)
                    window.Add(row[entering]);
            }
            return made;
        };
        // The vertical pass slides a window of rows, one sum per column; rows of the out rectangle
        // outside the region hold nothing.
        auto slide = [&](int32_t at, double sign) {
            if (at >= 0 && out.top + at >= region.top && out.top + at < region.bottom)
                sums.AddRow(horizontalRow(at), outWidth, sign);
        };
        for (int32_t j = 0; j < int32_t(n); j++)
            slide(rows[j], 1);
        for (int32_t y = 0; y < outHeight; y++) {
            sums.EmitRow(args.destination + size_t(y + out.top) * width + out.left, outWidth, reciprocalN);
            slide(rows[size_t(y)], -1);
            slide(rows[size_t(y) + size_t(n)], 1);
        }
        return true;
    }
};

} // namespace

FilterProcess* MakeBlurFilterProcess()
{
    return new BlurFilterProcess;
}
