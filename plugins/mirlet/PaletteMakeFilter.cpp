// "pal_make": reduces the region's colours to a small palette and paints it, sorted by brightness,
// as a strip of swatches along the top of a new layer.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64.h"
#include "plugins/common/KRReducedPalette.h"

namespace {

struct KRHSVColor {
    int32_t hue;
    int32_t saturation;
    int32_t value;
};

// Brightness decides first, then hue, then saturation. Equal keys give false both ways, so the
// selection sort keeps the earlier of two equals.
bool SortsBefore(const KRHSVColor& a, const KRHSVColor& b)
{
    if (a.value != b.value)
        return a.value < b.value;
    if (a.hue != b.hue)
        return a.hue < b.hue;
    return a.saturation < b.saturation;
}

const FilterDialogField kFields[] = {
    {"PaletteSize", FilterFieldKind::kSlider, 1300, 1301, 1302, FilterFieldSpan::kFixed, 1, 256, FilterStoredRule::kFallback, 16, 0},
};
const FilterDialogLayout kDialog = {"pal_make", 211, L"パレットを作成", kFields, 1, 1, false, nullptr, 0, 0, nullptr};

class PaletteMakeFilterProcess : public FilterProcess {
public:
    PaletteMakeFilterProcess() { settings[0] = 16; } // PaletteSize

    int SettingCount() const override { return 1; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override { return values[0] >= 1 && values[0] <= 256; }

    bool Execute(const FilterExecuteArgs& args) override
    {
        // No region at all counts as success with nothing done, while a region that clips to
        // nothing fails the call.
        if (!args.region)
            return true;
        RECT r;
        if (!FilterClipRegion(args.region, width, height, &r))
            return false;
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        auto flat = std::make_unique<KRBitmap>(w, h);
        uint32_t* pixels = flat->IsValid() ? flat->GetPixels() : nullptr;
        if (!pixels)
            return false;
        // Each pixel over opaque white, then to 8 bits a channel.
        for (int32_t y = 0; y < h; y++) {
            const KRPixel64* s = args.source + size_t(r.top + y) * width + r.left;
            uint32_t* d = pixels + size_t(y) * w;
            for (int32_t x = 0; x < w; x++) {
                // The white pixel is built anew each time because Blend writes its result into p.
                KRPixel64 p = {0xFF00, 0xFF00, 0xFF00, 0xFF00};
                p.Blend(s[x], false);
                // Adding 127 before the shift rounds to the nearer step: 0xFF00 gives 255, 129
                // gives 1 and 128 gives 0.
                d[x] = uint32_t((p.a + 127) >> 8) << 24 | uint32_t((p.r + 127) >> 8) << 16 |
                       uint32_t((p.g + 127) >> 8) << 8 | uint32_t((p.b + 127) >> 8);
            }
        }
        std::unique_ptr<KRBitmap> reduced(KRReduceColors(flat.get(), -std::clamp(settings[0], 1, 256)));
        flat.reset();
        if (!reduced)
            return false;
        // The strip follows the count that the reduced bitmap reports, not the setting. Without a
        // palette nothing is painted and newLayer stays as it was.
        const int32_t count = reduced->GetPaletteCount();
        const uint32_t* palette = reduced->ReadPalette();
        if (count <= 0 || !palette)
            return true;
        std::vector<KRHSVColor> colours(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; i++) {
            const uint32_t hsv = KRRGBToHSV(palette[i]);
            // Hue takes the low 9 bits, saturation the next 8 and value the 8 above: 200 << 17 |
            // 100 << 9 | 240 unpacks to hue 240, saturation 100, value 200.
            colours[i] = {int32_t(hsv & 0x1FF), int32_t(hsv >> 9 & 0xFF), int32_t(hsv >> 17 & 0xFF)};
        }
        // Selection sort: the first smallest key after each position moves into it.
        for (int32_t i = 0; i < count; i++) {
            int32_t smallest = i;
            for (int32_t j = i + 1; j < count; j++) {
                if (SortsBefore(colours[j], colours[smallest]))
                    smallest = j;
            }
            std::swap(colours[i], colours[smallest]);
        }
        std::vector<KRPixel64> swatches(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; i++) {
            // Only the HSV triples were sorted, so the colour is rebuilt from them and not read
            // from the palette, whose order no longer matches.
            const uint32_t c = KRHSVToRGB(colours[i].hue, colours[i].saturation, colours[i].value);
            swatches[i] = {uint16_t((c >> 16 & 0xFF) * 256), uint16_t((c >> 8 & 0xFF) * 256),
                           uint16_t((c & 0xFF) * 256), 0xFF00};
        }
        // The strip spans the canvas, not the region. Its height is an eighth of the canvas up to
        // 64: 400 gives 50, 1000 gives 64, and below 8 there are no rows.
        const RECT out = {0, 0, width, std::min(height / 8, 64)};
        FilterSetOutRect(args.outRect, out);
        for (int32_t x = 0; x < out.right; x++) {
            // Columns are shared out evenly: with 16 colours on a width of 800, x = 49 still takes
            // swatch 0, x = 50 takes 1 and x = 799 takes 15. The index stays below count because x
            // stays below width.
            const KRPixel64 colour = swatches[size_t(int64_t(count) * x / width)];
            for (int32_t y = 0; y < out.bottom; y++)
                args.destination[size_t(y) * width + x] = colour;
        }
        if (args.newLayer)
            *args.newLayer = 1;
        return true;
    }
};

} // namespace

FilterProcess* MakePaletteMakeFilterProcess()
{
    return new PaletteMakeFilterProcess;
}
