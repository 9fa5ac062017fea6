// "chan_swap": rebuilds each channel of the region from a chosen channel or a constant.

#include "FilterProcess.h"
#include "MirletFilters.h"

#include "foundation/imaging/KRPixel64.h"

namespace {

// Source codes 0 .. 3 name the pixel's red, green, blue and alpha; 4 is black (0), 5 white.
constexpr int32_t kSourceCodes = 6;

const char* const kSourceNames[] = {"赤チャンネル", "緑チャンネル", "青チャンネル", "αチャンネル", "黒", "白"};
// "Link" goes into the stored block but changes no pixels; "リセット" (1018) puts the four sources
// back to the identity.
const FilterDialogField kFields[] = {
    {"SrcR", FilterFieldKind::kComboBox, 1013, 0, 0, FilterFieldSpan::kFixed, 0, 5, FilterStoredRule::kFallback, 0, -1},
    {"SrcG", FilterFieldKind::kComboBox, 1014, 0, 0, FilterFieldSpan::kFixed, 0, 5, FilterStoredRule::kFallback, 1, -1},
    {"SrcB", FilterFieldKind::kComboBox, 1015, 0, 0, FilterFieldSpan::kFixed, 0, 5, FilterStoredRule::kFallback, 2, -1},
    {"SrcA", FilterFieldKind::kComboBox, 1016, 0, 0, FilterFieldSpan::kFixed, 0, 5, FilterStoredRule::kFallback, 3, -1},
    {"Link", FilterFieldKind::kCheckBox, 1017, 0, 0, FilterFieldSpan::kFixed, 0, 1, FilterStoredRule::kFallback, 1, -1},
};
const int32_t kResetSources[] = {0, 1, 2, 3, 0};
const FilterDialogLayout kDialog = {"chan_swap", 210, L"チャンネル入れ替え", kFields, 5, 4, false, kSourceNames, 6, 1018,
                                  kResetSources};

class ChannelSwapFilterProcess : public FilterProcess {
public:
    ChannelSwapFilterProcess()
    {
        settings[0] = 0; // SrcR
        settings[1] = 1; // SrcG
        settings[2] = 2; // SrcB
        settings[3] = 3; // SrcA
        settings[4] = 1; // Link
    }

    int SettingCount() const override { return 5; }
    const FilterDialogLayout& DialogLayout() const override { return kDialog; }


    bool AcceptSettings(int32_t* values) const override
    {
        for (int i = 0; i < 4; i++) {
            if (values[i] < 0 || values[i] >= kSourceCodes)
                return false;
        }
        return values[4] == 0 || values[4] == 1;
    }

    bool Execute(const FilterExecuteArgs& args) override
    {
        RECT r;
        if (!FilterClipRegion(args.region, width, height, &r))
            return true;
        FilterSetOutRect(args.outRect, r);
        // The channel table is decided once: each output channel reads one slot of a five-slot row
        // holding the pixel's four channels and white; black is white times zero.
        int slot[4];
        uint16_t factor[4];
        for (int c = 0; c < 4; c++) {
            slot[c] = settings[c] < 4 ? settings[c] : 4;
            factor[c] = settings[c] == 4 ? 0 : 1;
        }
        for (int32_t y = r.top; y < r.bottom; y++) {
            const KRPixel64* s = args.source + size_t(y) * width + r.left;
            KRPixel64* d = args.destination + size_t(y) * width + r.left;
            for (int32_t x = r.left; x < r.right; x++, s++, d++) {
                const uint16_t row[5] = {s->r, s->g, s->b, s->a, 0xFF00};
                d->r = uint16_t(row[slot[0]] * factor[0]);
                d->g = uint16_t(row[slot[1]] * factor[1]);
                d->b = uint16_t(row[slot[2]] * factor[2]);
                d->a = uint16_t(row[slot[3]] * factor[3]);
            }
        }
        return true;
    }
};

} // namespace

FilterProcess* MakeChannelSwapFilterProcess()
{
    return new ChannelSwapFilterProcess;
}
