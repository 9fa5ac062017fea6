// "noise": scatters random brightness or colour changes over the opaque pixels of the region.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include <algorithm>

#include "foundation/imaging/KRPixel64.h"

DWORD (*theNoiseTickCount)() = GetTickCount;

namespace {

// The complement keeps a zero seed from sticking: state 0 becomes 0xFFFFFFFF times 157433, which
// wraps modulo 2^32 to 4294809863.
struct NoiseRandom {
    uint32_t state;

    uint32_t Next()
    {
        state = ~state * 157433u;
        return state;
    }
};

// A draw's top byte as a signed step of 256: -32768 .. 32512.
int32_t NoiseStep(uint32_t draw)
{
    return (int32_t(draw >> 24) - 128) * 256;
}

uint16_t AddNoise(uint16_t value, int32_t step)
{
    // The low byte is dropped before the step is added, so a result stays a multiple of 256:
    // 0x80FF with a step of 256 becomes 0x8100.
    return uint16_t(std::clamp<int32_t>(int32_t(value & 0xFF00) + step, 0, 0xFF00));
}

// Every button applies: each application draws new random numbers.
const FilterDialogField kFields[] = {
    {"Coefficient", FilterFieldKind::kSlider, 1300, 1301, 1302, FilterFieldSpan::kFixed, 1, 400, FilterStoredRule::kFallback, 100, 0},
    {"GrayScale", FilterFieldKind::kCheckBox, 1004, 0, 0, FilterFieldSpan::kFixed, 0, 1, FilterStoredRule::kFlag, 0, 0},
};
const FilterDialogLayout kDialog = {"noise", 208, L"ノイズ", kFields, 2, 2, true, nullptr, 0, 0, nullptr};

class NoiseFilterProcess : public FilterProcess {
public:
    NoiseFilterProcess() { settings[0] = 100; } // Coefficient; GrayScale 0

    int SettingCount() const override { return 2; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override
    {
        values[1] = values[1] != 0;
        return values[0] >= 1 && values[0] <= 400;
    }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT r;
        if (!FilterClipRegion(args.region, width, height, &r))
            return true;
        FilterSetOutRect(args.outRect, r);
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Noise is added in place on this copy, so pixels that are not drawn keep their source
        // value and a pixel drawn twice gathers both steps.
        for (int32_t y = r.top; y < r.bottom; y++)
            std::copy_n(args.source + size_t(y) * width + r.left, w, args.destination + size_t(y) * width + r.left);
        const int64_t amount = std::clamp(settings[0], 1, 400);
        const bool gray = settings[1] != 0;
        // At 100 the draws nearly equal the pixels: a region of 101 x 51 gets 100 * 100 * 50 / 100
        // = 5000. A side of one pixel gives a count of 0.
        const int64_t count = int64_t(w - 1) * amount * int64_t(h - 1) / 100;
        NoiseRandom random = {uint32_t(theNoiseTickCount())};
        for (int64_t i = 0; i < count; i++) {
            // The upper 16 bits of a draw are scaled to 0 .. w - 1: 0x8000 with w = 300 gives 150.
            // The x draw must stay before the y draw to keep the sequence for a given seed.
            const uint32_t x = uint32_t((uint64_t(random.Next() >> 16) * uint64_t(w)) >> 16);
            const uint32_t y = uint32_t((uint64_t(random.Next() >> 16) * uint64_t(h)) >> 16);
            KRPixel64& p = args.destination[size_t(r.top + y) * width + size_t(r.left) + x];
            // A transparent pixel still uses up its iteration and two draws, but none for colour.
            if (p.a == 0)
                continue;
            const int32_t blue = NoiseStep(random.Next());
            const int32_t green = gray ? blue : NoiseStep(random.Next());
            const int32_t red = gray ? blue : NoiseStep(random.Next());
            p.b = AddNoise(p.b, blue);
            p.g = AddNoise(p.g, green);
            p.r = AddNoise(p.r, red);
            p.a = std::min<uint16_t>(p.a, 0xFF00);
        }
        return true;
    }
};

} // namespace

FilterProcess* MakeNoiseFilterProcess()
{
    return new NoiseFilterProcess;
}
