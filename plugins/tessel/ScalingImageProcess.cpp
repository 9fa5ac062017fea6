/*
 * Turns a size given in pixels or percent into a new canvas size, then maps pixels, positions and
 * brush scales from the old canvas onto it. newWidth and newHeight carry that result: the dialog
 * or a batch takeover has to set them before Phase, Run, AdjustScale and AdjustLocate read them.
 * The dialog works on its own copies of the settings its rules need and writes to the process on
 * OK. In a batch the settings are chosen over one nominal canvas, and percentages are worked out
 * again for the real image. Percentages and options are stored between uses, pixel sizes are not.
 */
#include "plugins/tessel/ScalingImageProcess.h"

#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/value/VMIntSeq.h"
#include "plugins/common/PluginSettingsKey.h"
#include "plugins/tessel/KRPixel64Scale.h"

namespace {

// The percent spins run from the smallest percentage that keeps one pixel to the smallest that
// reaches the largest canvas, for a canvas side of size pixels.
int32_t LowestRatio(int32_t size)
{
    // Adding 99 before dividing rounds 100 / size up. A side of 30 gives 129 / 30 = 4, and 4 % of
    // 30 is still 1 pixel where 3 % would truncate to 0. From a side of 100 upwards the result is
    // 1.
    return size > 0 ? static_cast<int32_t>((static_cast<int64_t>(size) + 99) / size) : 1;
}

int32_t HighestRatio(int32_t size)
{
    // The same rounding up for 819200 / size, where 819200 % is what takes one pixel to 8192. A
    // side of 512 gives 1600, and 512 * 1600 / 100 is 8192. An empty side falls back to the full
    // range instead of dividing by zero.
    return size > 0 ? static_cast<int32_t>((static_cast<int64_t>(size) + ScalingImageProcess::kLargestRatio - 1) / size)
                    : ScalingImageProcess::kLargestRatio;
}

void ReadFlag(const PluginSettingsKey& key, const char* name, bool& flag)
{
    // The flag's present value goes in as the fallback, so a failed read gives back what was
    // there.
    int32_t value = flag ? 1 : 0;
    key.ReadInt(name, value, 0, 1, value);
    flag = value != 0;
}

} // namespace

ScalingImageProcess::ScalingImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : ImageProcess(geometry, batchProcess)
{
}

// Sizes are worked out in 64 bits: a canvas side times a percentage passes 32 bits long before
// the result does.
int32_t ScalingImageProcess::ScaledSize(int32_t size, int32_t ratio, bool clamp)
{
    // The division drops the fraction: 333 at 50 % gives 166, and 30 at 3 % gives 0, which the
    // clamped form raises to 1.
    int64_t scaled = static_cast<int64_t>(size) * ratio / 100;
    if (clamp)
        return static_cast<int32_t>(scaled < 1 ? 1 : scaled > kLargest ? kLargest : scaled);
    // Without the clamp the result is held to the 32-bit range alone, so a caller that needs at
    // least one pixel has to choose a ratio that gives it.
    return static_cast<int32_t>(scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : scaled);
}

// The batch's settings are chosen over a canvas of 512 x 512.
int32_t ScalingImageProcess::BatchPrepare()
{
    // ImagePluginBatchPrepare makes the process with a canvas of 0 x 0. The sides have to be set
    // before the dialog opens, since RunDialog takes the pixel spins' start values, the percent
    // limits and the linked proportion from them; with a zero side SetPartner would link nothing.
    geometry.width = 512;
    geometry.height = 512;
    return BatchSettingsDialog();
}

int32_t ScalingImageProcess::Dialog(PluginApplyCallback apply)
{
    return SettingsDialog(apply);
}

// In ratio mode the size is worked out from this image's; either way a batch holds it to
// 1 .. 8192.
void ScalingImageProcess::TakeOverBatchSettings(const ImageProcess& batchProcess)
{
    // The cast is unchecked, so the batch object must have been made for the same selector as this
    // one.
    const auto& batch = static_cast<const ScalingImageProcess&>(batchProcess);
    ratioSize = batch.ratioSize;
    ratioWidth = batch.ratioWidth;
    ratioHeight = batch.ratioHeight;
    fixRatio = batch.fixRatio;
    interType = batch.interType;
    boundaryType = batch.boundaryType;
    boundAlpha = batch.boundAlpha;
    changeBrush = batch.changeBrush;
    auto clamp = [](int32_t v) { return v < 1 ? 1 : v > kLargest ? kLargest : v; };
    newWidth = clamp(batch.newWidth);
    newHeight = clamp(batch.newHeight);
    // The batch's own pixel size came from the 512 x 512 canvas and would be wrong here. At 50 %
    // the batch holds 256 x 256, while an image of 1024 x 768 has to become 512 x 384. In pixel
    // mode the clamped sizes above stand.
    if (ratioSize) {
        newWidth = ScaledSize(geometry.width, ratioWidth, true);
        newHeight = ScaledSize(geometry.height, ratioHeight, true);
    }
}

int ScalingImageProcess::RunDialog()
{
    // MakeItems fills ten of these slots; an item added there has to fit in this array too. Items
    // and dialog are both handed to RunModal and not freed here.
    KRWin32DialogItem* items[16] = {};
    int count = 0;
    ScalingImageDialog::MakeItems(*this, geometry.width, geometry.height, items, &count);
    auto* dialog = new ScalingImageDialog(geometry.owner, *this, applyCallback, geometry.width, geometry.height);
    return ImageProcessDialog::RunModal(dialog, "拡大縮小", items, count);
}

int32_t ScalingImageProcess::Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                                   int32_t* inspectOnly)
{
    (void)phase;
    (void)composite;
    (void)inspectOnly;
    // An unchanged size is answered with -1 before the outputs are touched, so the caller's width
    // and height keep their values.
    if (newWidth == geometry.width && newHeight == geometry.height)
        return -1;
    if (width != nullptr)
        *width = newWidth;
    if (height != nullptr)
        *height = newHeight;
    return 1;
}

bool ScalingImageProcess::Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group,
                              KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                              const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
                              int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    (void)phase;
    (void)layer;
    (void)subLayer;
    (void)group;
    (void)action;
    (void)visible;
    (void)blend;
    (void)opacity;
    (void)mask;
    (void)name;
    // A layer without bounds has nothing to scale: it counts as done, and outRect stays unwritten.
    // With bounds, outRect is required, even for a vector layer.
    if (bounds == nullptr)
        return true;
    if (outRect == nullptr)
        return false;
    // A vector layer is drawn again by the program from its scaled points and brush sizes.
    if (!isVector && destination != nullptr && source != nullptr) {
        // The whole old canvas is mapped onto the whole new one, and the layer's bounds go along
        // as the content rectangle. Cutting the source down to the bounds instead would change the
        // scale and shift the layer against the others.
        VMRect content(bounds[0], bounds[1], bounds[2], bounds[3]);
        double w = newWidth, h = newHeight, sw = geometry.width, sh = geometry.height;
        // A type outside 0 .. 2 would write no pixels and still report success, so LoadSettings
        // and OnCommand both hold interType to that range. The boundary settings reach the
        // bilinear case alone.
        if (interType == 0)
            KRPixel64ScaleNearest(destination, newWidth, newHeight, 0, 0, w, h, source, geometry.width,
                                  geometry.height, 0, 0, sw, sh, &content);
        else if (interType == 1)
            KRPixel64ScaleAverage(destination, newWidth, newHeight, 0, 0, w, h, source, geometry.width,
                                  geometry.height, 0, 0, sw, sh, &content);
        else if (interType == 2)
            KRPixel64ScaleBilinear(boundaryType, boundAlpha, destination, newWidth, newHeight, 0, 0, w, h, source,
                                   geometry.width, geometry.height, 0, 0, sw, sh, &content);
    }
    // The result rectangle is the full new canvas, not the scaled bounds, and is given for vector
    // layers as well.
    outRect[0] = 0;
    outRect[1] = 0;
    outRect[2] = newWidth;
    outRect[3] = newHeight;
    return true;
}

void ScalingImageProcess::AdjustScale(int32_t phase, int32_t layer, double* scaleX, double* scaleY)
{
    (void)phase;
    (void)layer;
    // When brushes are not to change, or a side is empty, the caller's scales stay as they were.
    // Otherwise they are overwritten, not multiplied: 512 x 512 to 1024 x 256 gives 2.0 and 0.5.
    if (!changeBrush || scaleX == nullptr || scaleY == nullptr || geometry.width <= 0 || geometry.height <= 0)
        return;
    *scaleX = static_cast<double>(newWidth) / geometry.width;
    *scaleY = static_cast<double>(newHeight) / geometry.height;
}

bool ScalingImageProcess::AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y)
{
    (void)phase;
    (void)layer;
    (void)subLayer;
    // Unlike AdjustScale this does not depend on changeBrush: points have to follow the canvas
    // either way. The position is scaled in place, so x = 100 on a canvas going from 512 to 1024
    // wide becomes 200. On false neither coordinate is changed.
    if (x == nullptr || y == nullptr || geometry.width <= 0 || geometry.height <= 0)
        return false;
    *x = static_cast<double>(newWidth) * *x / geometry.width;
    *y = static_cast<double>(newHeight) * *y / geometry.height;
    return true;
}

// A stored value that is missing, of another type or size, or not accepted leaves its field.
void ScalingImageProcess::LoadSettings()
{
    char path[128];
    SettingsPath("scaling", path, sizeof(path));
    PluginSettingsKey key;
    if (!key.Open(path))
        return;
    ReadFlag(key, "RatioSize", ratioSize);
    // The range accepted here is the one for a canvas of one pixel. MakeItems narrows the value
    // again to what the actual canvas allows.
    key.ReadInt("RatioWidth", ratioWidth, 1, kLargestRatio, ratioWidth);
    key.ReadInt("RatioHeight", ratioHeight, 1, kLargestRatio, ratioHeight);
    ReadFlag(key, "FixRatio", fixRatio);
    key.ReadInt("InterType", interType, 0, 2, interType);
    key.ReadInt("BoundaryType", boundaryType, 0, 2, boundaryType);
    ReadFlag(key, "BoundAlpha", boundAlpha);
    ReadFlag(key, "ChangeBrush", changeBrush);
}

void ScalingImageProcess::StoreSettings()
{
    char path[128];
    SettingsPath("scaling", path, sizeof(path));
    PluginSettingsKey key;
    if (!key.Create(path))
        return;
    // Names and ranges have to agree with LoadSettings; flags go out as 0 or 1 because ReadFlag
    // accepts nothing else. The pixel sizes are left out, so the dialog's pixel spins start from
    // the canvas's own sides.
    key.WriteInt("RatioSize", ratioSize ? 1 : 0);
    key.WriteInt("RatioWidth", ratioWidth);
    key.WriteInt("RatioHeight", ratioHeight);
    key.WriteInt("FixRatio", fixRatio ? 1 : 0);
    key.WriteInt("InterType", interType);
    key.WriteInt("BoundaryType", boundaryType);
    key.WriteInt("BoundAlpha", boundAlpha ? 1 : 0);
    key.WriteInt("ChangeBrush", changeBrush ? 1 : 0);
}

// The process is held by reference and has to outlive the dialog. The copied fields serve the
// enable rules and the linked spins while the dialog is open, so cancelling leaves the process as
// it was.
ScalingImageDialog::ScalingImageDialog(HWND owner, ScalingImageProcess& process, PluginApplyCallback apply,
                                       int32_t width, int32_t height)
    : ImageProcessDialog(owner, 209), process(process), apply(apply), width(width), height(height),
      ratioMode(process.ratioSize), ratioWidth(process.ratioWidth), ratioHeight(process.ratioHeight),
      fixRatio(process.fixRatio), interType(process.interType), boundaryType(process.boundaryType)
{
}

void ScalingImageDialog::MakeItems(const ScalingImageProcess& process, int32_t width, int32_t height,
                                   KRWin32DialogItem** items, int* count)
{
    // The order of both lists is the numbering of interType and boundaryType, since the selected
    // index is stored as the value.
    static const char* const kInterpolations[3] = {"ニアレスト", "ピクセル平均", "バイリニア"};
    static const char* const kBoundaries[3] = {"クリップ", "クランプ", "リピート"};
    const int32_t largest = ScalingImageProcess::kLargest;
    auto clamp = [](int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; };
    int n = 0;
    items[n++] = new KRWin32DialogItemAutoRadioButton(kModeId, 1318, process.ratioSize ? 1 : 0);
    items[n++] = new KRWin32DialogItemSpin(kPixelWidthId, clamp(width, 1, largest), 1, largest, kPixelWidthEditId);
    items[n++] = new KRWin32DialogItemSpin(kPixelHeightId, clamp(height, 1, largest), 1, largest, kPixelHeightEditId);
    // A stored percentage may come from a canvas of another size, so it is brought into this one's
    // limits: 5000 % on a side of 512 opens as 1600.
    items[n++] = new KRWin32DialogItemSpin(kRatioWidthId,
                                           clamp(process.ratioWidth, LowestRatio(width), HighestRatio(width)),
                                           LowestRatio(width), HighestRatio(width), kRatioWidthEditId);
    items[n++] = new KRWin32DialogItemSpin(kRatioHeightId,
                                           clamp(process.ratioHeight, LowestRatio(height), HighestRatio(height)),
                                           LowestRatio(height), HighestRatio(height), kRatioHeightEditId);
    items[n++] = new KRWin32DialogItemCheckBox(kFixRatioId, process.fixRatio);
    items[n++] = new KRWin32DialogItemComboBox(kInterpolationId, 3, kInterpolations, process.interType);
    items[n++] = new KRWin32DialogItemComboBox(kBoundaryId, 3, kBoundaries, process.boundaryType);
    items[n++] = new KRWin32DialogItemCheckBox(kBoundAlphaId, process.boundAlpha);
    items[n++] = new KRWin32DialogItemCheckBox(kChangeBrushId, process.changeBrush);
    *count = n;
}

void ScalingImageDialog::EnableItem(int id, bool enable)
{
    if (KRWin32DialogItem* item = FindItem(id))
        item->Enable(enable);
}

void ScalingImageDialog::ApplyEnableRules()
{
    // The rules read the dialog's copies, so a handler has to update its copy before calling this.
    // The boundary counts for bilinear alone, and its alpha option only when the boundary is not
    // clip (0). Disabled items keep their values.
    EnableItem(kPixelWidthId, !ratioMode);
    EnableItem(kPixelHeightId, !ratioMode);
    EnableItem(kRatioWidthId, ratioMode);
    EnableItem(kRatioHeightId, ratioMode);
    EnableItem(kBoundaryId, interType == 2);
    EnableItem(kBoundAlphaId, interType == 2 && boundaryType != 0);
}

// The partner is worked out in 64 bits and held to its spin's range: on a 1 x 1 canvas with
// stored ratios of 5000 %, a width of 819200 % times 5000 would pass 32 bits.
void ScalingImageDialog::SetPartner(int partnerId, int64_t value, int32_t numerator, int32_t denominator)
{
    auto* partner = FindItemAs<KRWin32DialogItemSpin>(partnerId);
    if (partner == nullptr || denominator == 0)
        return;
    // On a canvas of 800 x 600 a width of 400 gives 400 * 600 / 800 = 300. A result outside the
    // partner's range stops at its limit, and the proportion is then no longer exact.
    int64_t linked = value * numerator / denominator;
    if (linked < partner->GetMinimum())
        linked = partner->GetMinimum();
    if (linked > partner->GetMaximum())
        linked = partner->GetMaximum();
    // With notifications on, the partner would work the first spin out again and overwrite what
    // was typed: a width of 401 gives a height of 300, which would come back as a width of 400.
    partner->EnableNotify(false);
    partner->SetValue(static_cast<int>(linked));
    partner->EnableNotify(true);
}

bool ScalingImageDialog::OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2,
                                      int64_t value3, int64_t reserved)
{
    (void)dialog;
    (void)value2;
    (void)value3;
    (void)reserved;
    if (code != 0)
        return true;
    switch (itemId) {
    case kModeId:
        ratioMode = value1 != 0;
        ApplyEnableRules();
        return true;
    // Switching the link on moves no spin; the partner follows at the next change of either one.
    case kFixRatioId:
        fixRatio = value1 != 0;
        return true;
    case kInterpolationId:
        interType = static_cast<int32_t>(value1);
        ApplyEnableRules();
        return true;
    case kBoundaryId:
        boundaryType = static_cast<int32_t>(value1);
        ApplyEnableRules();
        return true;
    // The proportion is taken from the canvas sides, not from the spins' present values, so
    // rounding does not build up over many steps.
    case kPixelWidthId:
        if (fixRatio)
            SetPartner(kPixelHeightId, value1, height, width);
        return true;
    case kPixelHeightId:
        if (fixRatio)
            SetPartner(kPixelWidthId, value1, width, height);
        return true;
    // Here the proportion is that of the percentages the dialog opened with: from 50 % and 100 %,
    // a width of 60 % sets the height to 120 %.
    case kRatioWidthId:
        if (fixRatio)
            SetPartner(kRatioHeightId, value1, ratioHeight, ratioWidth);
        return true;
    case kRatioHeightId:
        if (fixRatio)
            SetPartner(kRatioWidthId, value1, ratioWidth, ratioHeight);
        return true;
    default:
        return false;
    }
}

LRESULT ScalingImageDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kPluginDialogCancel) {
        End(kResultCancel);
        return HandledResult();
    }
    if (id != kPluginDialogOk)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    // All items are looked up before the first write, so a missing one leaves the process
    // unchanged and the dialog open.
    auto* mode = FindItemAs<KRWin32DialogItemAutoRadioButton>(kModeId);
    auto* pixelWidth = FindItemAs<KRWin32DialogItemSpin>(kPixelWidthId);
    auto* pixelHeight = FindItemAs<KRWin32DialogItemSpin>(kPixelHeightId);
    auto* percentWidth = FindItemAs<KRWin32DialogItemSpin>(kRatioWidthId);
    auto* percentHeight = FindItemAs<KRWin32DialogItemSpin>(kRatioHeightId);
    auto* fix = FindItemAs<KRWin32DialogItemCheckBox>(kFixRatioId);
    auto* interpolation = FindItemAs<KRWin32DialogItemComboBox>(kInterpolationId);
    auto* boundary = FindItemAs<KRWin32DialogItemComboBox>(kBoundaryId);
    auto* soften = FindItemAs<KRWin32DialogItemCheckBox>(kBoundAlphaId);
    auto* brush = FindItemAs<KRWin32DialogItemCheckBox>(kChangeBrushId);
    if (!mode || !pixelWidth || !pixelHeight || !percentWidth || !percentHeight || !fix || !interpolation ||
        !boundary || !soften || !brush)
        return HandledResult();
    process.ratioSize = mode->GetSelection() == 1;
    // The percentages are taken over in ratio mode alone; in pixel mode the earlier ones stay.
    // ScaledSize runs unclamped here, and the spin's lower limit is what keeps a side from
    // becoming 0.
    if (process.ratioSize) {
        process.ratioWidth = percentWidth->GetValue();
        process.ratioHeight = percentHeight->GetValue();
        process.newWidth = ScalingImageProcess::ScaledSize(width, process.ratioWidth, false);
        process.newHeight = ScalingImageProcess::ScaledSize(height, process.ratioHeight, false);
    } else {
        process.newWidth = pixelWidth->GetValue();
        process.newHeight = pixelHeight->GetValue();
    }
    process.fixRatio = fix->GetCheck();
    // An index outside the list, as when nothing is selected, keeps the earlier choice.
    int32_t chosen = interpolation->GetSelection();
    process.interType = chosen >= 0 && chosen <= 2 ? chosen : process.interType;
    chosen = boundary->GetSelection();
    process.boundaryType = chosen >= 0 && chosen <= 2 ? chosen : process.boundaryType;
    process.boundAlpha = soften->GetCheck();
    process.changeBrush = brush->GetCheck();
    // The callback comes last so that it finds the settings complete. Without a callback the
    // result is OK; when it returns false the dialog ends as cancelled, though the settings
    // written above remain.
    End(apply != nullptr && !apply() ? kResultCancel : kResultOk);
    return HandledResult();
}
