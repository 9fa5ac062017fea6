/*
 * Asks the user for the values of the canvas size, trim, scale and rotate commands. In each case a
 * static Run builds the dialog and its items from the caller's values, shows it modally and copies
 * the result back only when it ends with kResultOk. AcceptValues moves the items' values into the
 * dialog object, so Run must read them before it deletes the dialog. The scale dialog also reacts
 * while it is open, enabling the items that apply and linking width to height.
 */
#include "app/commands/ImageTransformDialogs.h"

#include <iterator>

#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

// The position in this list is the stored boundaryType, 0 to 2, so reordering the names would
// change the meaning of saved settings.
const char* const kBoundaryNames[] = {"クリップ", "クランプ", "リピート"};

// Takes 64 bits so that a large product is brought into range before it is narrowed; low and high
// must themselves fit an int.
int ClampTo(int64_t value, int64_t low, int64_t high)
{
    return static_cast<int>(value < low ? low : value > high ? high : value);
}

// The percentages a side of size pixels may take: from the smallest that still gives a pixel to the
// one that reaches the largest stored percentage, rounded up.
int LowestPercent(int size)
{
    // Rounds 100 / size up. Size 30 gives 129 / 30 = 4, and 4 percent of 30 is 1 pixel where 3
    // percent would be 0. size must be at least 1, which Run checks before calling.
    return static_cast<int>((int64_t(size) + 99) / size);
}

int HighestPercent(int size)
{
    // The smallest percentage whose product with size reaches kLargestScalePercent; adding size -
    // 1 is what rounds the division up.
    return static_cast<int>((int64_t(size) + kLargestScalePercent - 1) / size);
}

// A missing item gives back fallback, so callers pass the current value to keep it.
bool IsChecked(KRWin32DialogWindow& dialog, int id, bool fallback)
{
    auto* check = dialog.FindItemAs<KRWin32DialogItemCheckBox>(id);
    return check ? check->GetCheck() : fallback;
}

// The resampling items the scale and rotate dialogs share, read on OK.
void ReadResampleItems(KRWin32DialogWindow& dialog, ResampleOptions& options)
{
    // The rotate dialog is read through the scale dialog's ids too, so both must use the same
    // numbers; an item that is not found leaves its option unchanged.
    options.bilinear = IsChecked(dialog, ScaleImageProcessDialog::kBilinearId, options.bilinear);
    options.antiAlias = IsChecked(dialog, ScaleImageProcessDialog::kAntiAliasId, options.antiAlias);
    options.boundAlpha = IsChecked(dialog, ScaleImageProcessDialog::kBoundAlphaId, options.boundAlpha);
    if (auto* combo = dialog.FindItemAs<KRWin32DialogItemComboBox>(ScaleImageProcessDialog::kBoundaryId)) {
        const int selection = combo->GetSelection();
        // A combo with no selection, or one outside the three names, keeps the old boundary type.
        if (selection >= 0 && selection <= 2)
            options.boundaryType = selection;
    }
}

} // namespace

// --- Canvas size -------------------------------------------------------------------------------------

bool ResizeImageProcessDialog::AcceptValues()
{
    auto* width = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId);
    auto* height = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId);
    auto* anchor = FindItemAs<KRWin32DialogItemAutoRadioButton>(kFirstAnchorId);
    const int origin = anchor ? anchor->GetSelection() : -1;
    // The items must exist and the anchor must be one of the nine, 0 to 8, before a member is
    // written, so a refusal leaves the earlier values whole.
    if (!width || !height || origin < 0 || origin > 8)
        return false;
    chosenWidth = width->GetValue();
    chosenHeight = height->GetValue();
    chosenOrigin = origin;
    return true;
}

// A dialog closed from its title bar keeps result 0 and counts as cancelled.
bool ResizeImageProcessDialog::Run(MainWindow* main, int* width, int* height, int* origin)
{
    if (!main)
        return false;
    auto* dialog = new ResizeImageProcessDialog(main->GetInstance());
    // Sizes outside 1 to kLargest are clamped so that each spin opens within its own limits.
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kWidthSpinId, ClampTo(*width, 1, kLargest), 1, kLargest, kWidthEditId),
        new KRWin32DialogItemSpin(kHeightSpinId, ClampTo(*height, 1, kLargest), 1, kLargest, kHeightEditId),
        new KRWin32DialogItemAutoRadioButton(kFirstAnchorId, kLastAnchorId, *origin),
    };
    const bool chosen = dialog->RunModal(main, kDialogId, L"サイズ変更", items, int(std::size(items))) == kResultOk;
    if (chosen) {
        *width = dialog->chosenWidth;
        *height = dialog->chosenHeight;
        *origin = dialog->chosenOrigin;
    }
    delete dialog;
    return chosen;
}

// --- Trim --------------------------------------------------------------------------------------------

bool TrimImageProcessDialog::AcceptValues()
{
    // The order left, top, right, bottom is shared with rect in Run, and the range check depends
    // on it: 0 pairs with 2, and 1 with 3.
    static const int kSpins[4] = {kLeftSpinId, kTopSpinId, kRightSpinId, kBottomSpinId};
    int values[4] = {};
    for (int i = 0; i < 4; i++) {
        auto* spin = FindItemAs<KRWin32DialogItemSpin>(kSpins[i]);
        if (!spin)
            return false;
        values[i] = spin->GetValue();
    }
    // Equal edges pass. Left 10 with right 9 brings up the message, and chosen stays as it was
    // because the values are still in the local array.
    if (values[2] < values[0] || values[3] < values[1]) {
        AppShowMessageBox(this, true, "範囲が無効です。", "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
        return false;
    }
    for (int i = 0; i < 4; i++)
        chosen[i] = values[i];
    return true;
}

bool TrimImageProcessDialog::Run(MainWindow* main, int width, int height, int rect[4])
{
    // A side below 1 would give the spins a range from 0 to -1.
    if (!main || width < 1 || height < 1)
        return false;
    auto* dialog = new TrimImageProcessDialog(main->GetInstance());
    // Positions run from 0 to side - 1: a width of 100 allows 0 to 99, and a start value of 100
    // opens as 99.
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kLeftSpinId, ClampTo(rect[0], 0, width - 1), 0, width - 1, kLeftEditId),
        new KRWin32DialogItemSpin(kTopSpinId, ClampTo(rect[1], 0, height - 1), 0, height - 1, kTopEditId),
        new KRWin32DialogItemSpin(kRightSpinId, ClampTo(rect[2], 0, width - 1), 0, width - 1, kRightEditId),
        new KRWin32DialogItemSpin(kBottomSpinId, ClampTo(rect[3], 0, height - 1), 0, height - 1, kBottomEditId),
    };
    const bool ok = dialog->RunModal(main, kDialogId, L"切り抜き", items, int(std::size(items))) == kResultOk;
    if (ok) {
        for (int i = 0; i < 4; i++)
            rect[i] = dialog->chosen[i];
    }
    delete dialog;
    return ok;
}

// --- Scale -------------------------------------------------------------------------------------------

bool ScaleImageProcessDialog::Run(MainWindow* main, bool layer, int width, int height, ScaleSettings* settings,
                                  int32_t* newWidth, int32_t* newHeight)
{
    // The size test also guards LowestPercent and HighestPercent, which divide by the size.
    if (!main || !settings || width < 1 || height < 1)
        return false;
    ScaleImageProcessDialog* dialog = layer ? new ScaleLayerProcessDialog(main->GetInstance())
                                            : new ScaleImageProcessDialog(main->GetInstance());
    const ScaleSettings& s = *settings;
    // Notifications change this copy while the dialog is open, so a cancel leaves *settings alone.
    dialog->values = s;
    // These four stay fixed while the dialog is open; LinkPair takes its proportions from them.
    dialog->startWidth = width;
    dialog->startHeight = height;
    dialog->startRatioWidth = s.ratioWidth;
    dialog->startRatioHeight = s.ratioHeight;
    // Only the layer form has an anchor. For the image the last entry is null, and std::size still
    // counts it.
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemAutoRadioButton(kPixelModeId, kRatioModeId, s.ratioMode ? 1 : 0),
        new KRWin32DialogItemSpin(kWidthSpinId, ClampTo(width, 1, kLargestCanvasSide), 1, kLargestCanvasSide,
                                  kWidthEditId),
        new KRWin32DialogItemSpin(kHeightSpinId, ClampTo(height, 1, kLargestCanvasSide), 1, kLargestCanvasSide,
                                  kHeightEditId),
        new KRWin32DialogItemSpin(kRatioWidthSpinId, s.ratioWidth, LowestPercent(width), HighestPercent(width),
                                  kRatioWidthEditId),
        new KRWin32DialogItemSpin(kRatioHeightSpinId, s.ratioHeight, LowestPercent(height), HighestPercent(height),
                                  kRatioHeightEditId),
        new KRWin32DialogItemCheckBox(kFixRatioId, s.fixRatio),
        new KRWin32DialogItemCheckBox(kBilinearId, s.resample.bilinear),
        new KRWin32DialogItemCheckBox(kAntiAliasId, s.resample.antiAlias),
        new KRWin32DialogItemComboBox(kBoundaryId, 3, kBoundaryNames, s.resample.boundaryType),
        new KRWin32DialogItemCheckBox(kBoundAlphaId, s.resample.boundAlpha),
        new KRWin32DialogItemCheckBox(kChangeBrushId, s.changeBrush),
        layer ? new KRWin32DialogItemAutoRadioButton(ScaleLayerProcessDialog::kFirstAnchorId,
                                                     ScaleLayerProcessDialog::kLastAnchorId, s.origin)
              : nullptr,
    };
    const int dialogId = layer ? ScaleLayerProcessDialog::kDialogId : kDialogId;
    const wchar_t* title = layer ? L"レイヤーの拡大・縮小" : L"画像の拡大・縮小";
    const bool ok = dialog->RunModal(main, dialogId, title, items, int(std::size(items))) == kResultOk;
    if (ok) {
        const ScaleSettings& chosen = dialog->values;
        settings->ratioMode = chosen.ratioMode;
        // In percent mode the new size comes from the percentages: 800 x 600 at 50 and 25 gives
        // 400 x 150. In pixel mode the caller's percentages are kept, whatever the disabled spins
        // hold.
        if (chosen.ratioMode) {
            settings->ratioWidth = chosen.ratioWidth;
            settings->ratioHeight = chosen.ratioHeight;
            *newWidth = ScaledSide(width, chosen.ratioWidth, false);
            *newHeight = ScaledSide(height, chosen.ratioHeight, false);
        } else {
            *newWidth = dialog->chosenWidth;
            *newHeight = dialog->chosenHeight;
        }
        settings->fixRatio = chosen.fixRatio;
        settings->resample = chosen.resample;
        settings->changeBrush = chosen.changeBrush;
        if (layer)
            settings->origin = chosen.origin;
    }
    delete dialog;
    return ok;
}

bool ScaleImageProcessDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    // The base class goes first; the two calls after it then fit the enabled items to the starting
    // values before the user changes anything.
    if (!ValueDialog::PostCreate(info))
        return false;
    EnableSizeItems();
    EnableFilterItems();
    return true;
}

bool ScaleImageProcessDialog::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t)
{
    if (code != 0)
        return false;
    switch (itemId) {
    // The mode buttons are one group, handled under the id of the first; a nonzero value1 means
    // percent mode.
    case kPixelModeId:
        values.ratioMode = value1 != 0;
        EnableSizeItems();
        return true;
    case kBilinearId:
    case kAntiAliasId:
        (itemId == kBilinearId ? values.resample.bilinear : values.resample.antiAlias) = value1 != 0;
        EnableFilterItems();
        return true;
    case kBoundaryId:
        // A value outside 0 to 2 becomes 0 here, which also disables the alpha item.
        values.resample.boundaryType = value1 >= 0 && value1 <= 2 ? static_cast<int32_t>(value1) : 0;
        EnableFilterItems();
        return true;
    // Turning the link on changes no field by itself; the next change of a spin does, through
    // LinkPair.
    case kFixRatioId:
        values.fixRatio = value1 != 0;
        return true;
    case kWidthSpinId:
    case kHeightSpinId:
    case kRatioWidthSpinId:
    case kRatioHeightSpinId:
        LinkPair(itemId, static_cast<int>(value1));
        return true;
    default:
        return false;
    }
}

// Reads the spins here because their notifications only drive LinkPair and store nothing. A
// missing item keeps the earlier value, and the result is true in any case.
bool ScaleImageProcessDialog::AcceptValues()
{
    if (auto* mode = FindItemAs<KRWin32DialogItemAutoRadioButton>(kPixelModeId))
        values.ratioMode = mode->GetSelection() == 1;
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId))
        chosenWidth = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId))
        chosenHeight = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kRatioWidthSpinId))
        values.ratioWidth = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kRatioHeightSpinId))
        values.ratioHeight = spin->GetValue();
    values.fixRatio = IsChecked(*this, kFixRatioId, values.fixRatio);
    values.changeBrush = IsChecked(*this, kChangeBrushId, values.changeBrush);
    ReadResampleItems(*this, values.resample);
    return true;
}

// Enables one pair and disables the other: the percentage spins when ratioMode is set, the pixel
// spins when it is not.
void ScaleImageProcessDialog::EnableSizeItems()
{
    for (int id : {kWidthSpinId, kHeightSpinId, kRatioWidthSpinId, kRatioHeightSpinId}) {
        const bool ratio = id == kRatioWidthSpinId || id == kRatioHeightSpinId;
        if (KRWin32DialogItem* item = FindItem(id))
            item->Enable(ratio == values.ratioMode);
    }
}

// The boundary list is open only while bilinear or anti-aliasing is on, and the alpha item also
// needs a boundary type other than 0. A change to any of these three values therefore has to call
// this again.
void ScaleImageProcessDialog::EnableFilterItems()
{
    const bool filtered = values.resample.bilinear || values.resample.antiAlias;
    if (KRWin32DialogItem* item = FindItem(kBoundaryId))
        item->Enable(filtered);
    if (KRWin32DialogItem* item = FindItem(kBoundAlphaId))
        item->Enable(filtered && values.resample.boundaryType != 0);
}

// The linked value always derives from the start values, so typing one field twice does not drift;
// the set spin's own notification is held back so the change does not echo.
void ScaleImageProcessDialog::LinkPair(int itemId, int value)
{
    if (!values.fixRatio)
        return;
    int other = 0;
    // own is the start value of the changed field and others that of its partner; the new partner
    // value is value * others / own.
    int64_t own = 1, others = 1;
    switch (itemId) {
    case kWidthSpinId:
        other = kHeightSpinId, own = startWidth, others = startHeight;
        break;
    case kHeightSpinId:
        other = kWidthSpinId, own = startHeight, others = startWidth;
        break;
    case kRatioWidthSpinId:
        other = kRatioHeightSpinId, own = startRatioWidth, others = startRatioHeight;
        break;
    // OnItemNotify passes only the four spin ids, so this branch stands for kRatioHeightSpinId.
    default:
        other = kRatioWidthSpinId, own = startRatioHeight, others = startRatioWidth;
        break;
    }
    auto* spin = FindItemAs<KRWin32DialogItemSpin>(other);
    if (!spin || own <= 0)
        return;
    // From a start of 800 x 600, a width of 400 sets the height to 300; 401 gives 240600 / 800 =
    // 300.75, cut to 300.
    const int64_t linked = int64_t(value) * others / own;
    // The earlier state is put back rather than plain true, so a spin that was already silent
    // stays silent.
    const bool notify = spin->IsNotifyEnabled();
    spin->EnableNotify(false);
    spin->SetValue(ClampTo(linked, INT32_MIN, INT32_MAX));
    spin->EnableNotify(notify);
}

bool ScaleLayerProcessDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    // Calls ValueDialog directly, past ScaleImageProcessDialog::PostCreate, whose
    // EnableFilterItems could disable the boundary items.
    if (!ValueDialog::PostCreate(info))
        return false;
    EnableSizeItems();
    return true;
}

// The resampling items are not followed: they stay enabled.
bool ScaleLayerProcessDialog::OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2,
                                           int64_t value3, int64_t reserved)
{
    // Stopping these ids here keeps the base handler from calling EnableFilterItems. The choices
    // are not lost, since AcceptValues reads the items through ReadResampleItems.
    if (itemId == kBilinearId || itemId == kAntiAliasId || itemId == kBoundaryId)
        return false;
    return ScaleImageProcessDialog::OnItemNotify(dialog, itemId, code, value1, value2, value3, reserved);
}

bool ScaleLayerProcessDialog::AcceptValues()
{
    // The anchor is checked before the base class reads the rest, so a refusal leaves values
    // untouched.
    auto* anchor = FindItemAs<KRWin32DialogItemAutoRadioButton>(kFirstAnchorId);
    const int origin = anchor ? anchor->GetSelection() : -1;
    if (origin < 0 || origin > 8)
        return false;
    values.origin = origin;
    return ScaleImageProcessDialog::AcceptValues();
}

// --- Rotate ------------------------------------------------------------------------------------------

bool RotateImageProcessDialog::Run(MainWindow* main, bool layer, double* angle, ResampleOptions* options)
{
    if (!main || !angle || !options)
        return false;
    auto* dialog = new RotateImageProcessDialog(main->GetInstance());
    // Working on copies leaves the caller's angle and options alone after a cancel; they also
    // serve as the values kept for items that AcceptValues does not find.
    dialog->angle = *angle;
    dialog->options = *options;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemDecimalSpin(kAngleSpinId, kAngleEditId, 2, *angle, -360.0, 360.0, 0.01),
        new KRWin32DialogItemCheckBox(kBilinearId, options->bilinear),
        new KRWin32DialogItemCheckBox(kAntiAliasId, options->antiAlias),
        new KRWin32DialogItemComboBox(kBoundaryId, 3, kBoundaryNames, options->boundaryType),
        new KRWin32DialogItemCheckBox(kBoundAlphaId, options->boundAlpha),
    };
    // The image and layer forms share this class and its items; only the dialog id and the title
    // differ.
    const int dialogId = layer ? kLayerDialogId : kDialogId;
    const wchar_t* title = layer ? L"レイヤーの回転" : L"画像の回転";
    const bool ok = dialog->RunModal(main, dialogId, title, items, int(std::size(items))) == kResultOk;
    if (ok) {
        *angle = dialog->angle;
        *options = dialog->options;
    }
    delete dialog;
    return ok;
}

bool RotateImageProcessDialog::AcceptValues()
{
    if (auto* spin = FindItemAs<KRWin32DialogItemDecimalSpin>(kAngleSpinId)) {
        const double value = spin->GetValue(nullptr);
        // Holds the angle to the range that ReadRotateSettings accepts, so a saved one is taken
        // back later; 400 becomes 360.
        angle = value < -360.0 ? -360.0 : value > 360.0 ? 360.0 : value;
    }
    ReadResampleItems(*this, options);
    return true;
}
