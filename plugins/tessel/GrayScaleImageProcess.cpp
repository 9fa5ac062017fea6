/*
 * Turns pixels into a tinted grey, using one of ten grey formulas and one of nine tints.
 * ReadSettings or the dialog fills calcMode and colorMode; RowFunction turns them into a row
 * function from kGrayRows and a context holding the tint, and GrayRow applies both to a run of
 * pixels. GreyLevel, kGrayRows, the dialog's texts and the stored CalcMode number share one order
 * of formulas, so they must change together.
 */
#include <algorithm>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "plugins/common/PluginSettingsKey.h"
#include "plugins/tessel/ImageProcessDialog.h"
#include "plugins/tessel/RecolourImageProcess.h"

namespace {

using Context = GrayScaleImageProcess::Context;

// The grey level of a working pixel, 0 .. 0xFF00. Modes 8 and 9 are centred on half of full scale
// and cannot go below 0 or above full scale, since their weights add up to 8192.
template <int Mode>
inline uint32_t GreyLevel(const KRPixel64& q)
{
    // Widened to 32 bits for the weighted sums: mode 2's weights add up to 16384, so white gives
    // 16384 * 0xFF00 = 1069547520, which the shift by 14 brings back to 0xFF00.
    uint32_t r = q.r;
    uint32_t g = q.g;
    uint32_t b = q.b;
    if constexpr (Mode == 0)
        return (std::max({r, g, b}) + std::min({r, g, b})) >> 1;
    else if constexpr (Mode == 1)
        return (r + g + b) / 3;
    else if constexpr (Mode == 2)
        return (4897 * r + 9611 * g + 1876 * b) >> 14;
    else if constexpr (Mode == 3 || Mode == 7) {
        uint32_t rgb = (KRPixel64To8(r) << 16) | (KRPixel64To8(g) << 8) | KRPixel64To8(b);
        uint32_t hsv = KRRGBToHSV(rgb);
        // Mode 3 takes bits 17 to 24 and mode 7 bits 9 to 16; the shift by 8 puts the 8-bit value
        // back on the 0 .. 0xFF00 scale, so these modes give no more than 256 levels.
        return (Mode == 3 ? (hsv >> 17) & 0xFF : (hsv >> 9) & 0xFF) << 8;
    } else if constexpr (Mode == 4)
        return r;
    else if constexpr (Mode == 5)
        return g;
    else if constexpr (Mode == 6)
        return b;
    else if constexpr (Mode == 8)
        return static_cast<uint32_t>(
            static_cast<int32_t>(8192 * (b + 0xFF00) - 5427 * g - 2765 * r) >> 14);
    else
        return static_cast<uint32_t>(
            static_cast<int32_t>(8192 * (r + 0xFF00) - 6860 * g - 1332 * b) >> 14);
}

template <int Mode>
void GrayRow(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context)
{
    const Context& c = *static_cast<const Context*>(context);
    for (int32_t i = 0; i < count; ++i) {
        KRPixel64 q = ImageTargetOverTransparentWhite(src[i]);
        uint32_t v = GreyLevel<Mode>(q);
        // Tint parts lie in 0 .. 255, so the result fits 16 bits: 0xFF00 * 0xFF >> 8 is 0xFE01. A
        // part of 0 clears its channel.
        dst[i] = KRPixel64{static_cast<uint16_t>((v * c.tintRed) >> 8), static_cast<uint16_t>((v * c.tintGreen) >> 8),
                           static_cast<uint16_t>((v * c.tintBlue) >> 8), q.a};
    }
}

constexpr ImageTargetRowFunction kGrayRows[10] = {GrayRow<0>, GrayRow<1>, GrayRow<2>, GrayRow<3>, GrayRow<4>,
                                                  GrayRow<5>, GrayRow<6>, GrayRow<7>, GrayRow<8>, GrayRow<9>};

} // namespace

GrayScaleImageProcess::GrayScaleImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : RecolourImageProcess(geometry, batchProcess, "gray")
{
}

ImageTargetRowFunction GrayScaleImageProcess::RowFor(int32_t mode)
{
    // The fallback to mode 0 keeps the index inside the table, as SetValues stores its values
    // unchecked.
    return kGrayRows[(mode >= 0 && mode <= 9) ? mode : 0];
}

// Tints white, red, green, blue, magenta, cyan, yellow, then the two colours of the colour window;
// any other mode tints black.
GrayScaleImageProcess::Context GrayScaleImageProcess::ContextFor(int32_t calcMode, int32_t colorMode,
                                                                 uint32_t colour1, uint32_t colour2)
{
    static constexpr uint32_t kTints[7] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFF00};
    uint32_t tint = 0;
    if (colorMode >= 0 && colorMode <= 6)
        tint = kTints[colorMode];
    else if (colorMode == 7)
        tint = colour1;
    else if (colorMode == 8)
        tint = colour2;
    // A colour of 0x00FF8000 splits into red 255, green 128 and blue 0.
    return Context{calcMode, (tint >> 16) & 0xFF, (tint >> 8) & 0xFF, tint & 0xFF};
}

void GrayScaleImageProcess::ReadSettings(const PluginSettingsKey& key)
{
    key.ReadInt("CalcMode", calcMode, 0, 9, 0);
    key.ReadInt("ColorMode", colorMode, 0, 8, 0);
}

void GrayScaleImageProcess::WriteSettings(PluginSettingsKey& key)
{
    key.WriteInt("CalcMode", calcMode);
    key.WriteInt("ColorMode", colorMode);
}

ImageTargetRowFunction GrayScaleImageProcess::RowFunction(const void** contextOut)
{
    // Kept in a member because its address goes to the caller: this object must outlive the row
    // calls, and the next call here overwrites the tint.
    context = ContextFor(calcMode, colorMode, geometry.colour1, geometry.colour2);
    *contextOut = &context;
    return RowFor(calcMode);
}

PluginDialogValues GrayScaleImageProcess::GetValues() const
{
    PluginDialogValues values;
    // The slots follow the order of kGraySettings, through which the dialog reads its controls,
    // and SetValues must unpack the same order.
    values.values[0] = calcMode;
    values.values[1] = colorMode;
    values.values[2] = targetType;
    values.count = 3;
    return values;
}

void GrayScaleImageProcess::SetValues(const PluginDialogValues& values)
{
    calcMode = values.values[0];
    colorMode = values.values[1];
    targetType = values.values[2];
}

int GrayScaleImageProcess::RunDialog()
{
    static const char* const kCalcModes[10] = {"明度平均",   "RGB平均",    "NTSC加重平均(Y)", "明度(V)",
                                               "赤チャンネル", "緑チャンネル", "青チャンネル",    "彩度(S)",
                                               "色差・青(Cb)", "色差・赤(Cr)"};
    static const char* const kColorModes[9] = {"白",       "赤",       "緑",     "青",    "マゼンタ",
                                               "シアン", "イエロー", "描画色", "背景色"};
    // The ids and entry counts must agree with kGraySettings, where 10 formulas give the range 0
    // .. 9. RunModal takes over the items and the dialog.
    KRWin32DialogItem* items[] = {new KRWin32DialogItemComboBox(1003, 10, kCalcModes, calcMode),
                                  new KRWin32DialogItemComboBox(1004, 9, kColorModes, colorMode),
                                  MakeTargetItem(targetType)};
    return ImageProcessDialog::RunModal(new GrayScaleImageDialog(geometry.owner, *this, applyCallback),
                                        "グレースケール", items, 3);
}
