/*
 * Shows the settings dialogs and carries their values between the controls and the process.
 * RunModal runs a dialog, and PostCreate sets its enable states; a button press reaches OnCommand,
 * which reads the controls through a table of ImageSettingItem and passes the values to the shared
 * button rule. The rule's outcome either closes the dialog through End, whose code RunModal
 * returns, or leaves it open. Each table must keep the order of its process's values.
 */
#include "plugins/tessel/ImageProcessDialog.h"

#include "foundation/core/KRWideString.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

ImageProcessDialog::ImageProcessDialog(HWND owner, int resource)
    : PluginDialogWindow(TesselModule(), owner), resource(resource)
{
}

bool ImageProcessDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!PluginDialogWindow::PostCreate(info))
        return false;
    ApplyEnableRules();
    return true;
}

void ImageProcessDialog::End(int result)
{
    SetResultCode(result);
    Destroy(false);
}

int ImageProcessDialog::RunModal(ImageProcessDialog* dialog, const char* caption, KRWin32DialogItem* const* items,
                                 int count)
{
    if (dialog == nullptr) {
        // The items were handed over with the call, so they are freed here even though no dialog
        // exists to take them.
        for (int i = 0; i < count; ++i)
            delete items[i];
        return kResultCancel;
    }
    const KRWideString title(caption, -1);
    // The qualified name selects the base class's RunModal, which this class's static function of
    // the same name hides.
    const int result = dialog->PluginDialogWindow::RunModal(dialog->resource, title.GetData(), items, count);
    delete dialog;
    // Callers see two results only; whatever is not OK counts as cancel.
    return result == kResultOk ? kResultOk : kResultCancel;
}

// The settings table is kept by pointer and not copied, so it must outlive the dialog; the tables
// used below are namespace constants.
SettingsImageDialog::SettingsImageDialog(HWND owner, int resource, PluginDialogTarget& target,
                                         PluginApplyCallback apply, const PluginDialogValues& impossible,
                                         const ImageSettingItem* settings, int count)
    : ImageProcessDialog(owner, resource), rule(target, apply, impossible), canApply(apply != nullptr),
      settings(settings), count(count)
{
}

void SettingsImageDialog::ApplyEnableRules()
{
    if (canApply)
        return;
    if (HWND preview = ::GetDlgItem(dialogHandle, kPluginDialogPreview))
        ::EnableWindow(preview, FALSE);
    if (KRWin32DialogItem* target = FindItem(kTargetId))
        target->Enable(false);
}

bool SettingsImageDialog::ReadValues(PluginDialogValues& values)
{
    values.count = count;
    for (int i = 0; i < count && i < PluginDialogValues::kMax; ++i) {
        const ImageSettingItem& setting = settings[i];
        // Starting one below the minimum makes a missing control fail the range test: a slider
        // with range 1 .. 255 starts at 0, a combo box with range 0 .. 9 at -1.
        int32_t value = setting.minimum - 1;
        if (setting.kind == ImageSettingItem::kCombo) {
            if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(setting.controlId))
                value = combo->GetSelection();
        } else if (setting.kind == ImageSettingItem::kCheck) {
            if (auto* check = FindItemAs<KRWin32DialogItemCheckBox>(setting.controlId))
                value = check->GetCheck() ? 1 : 0;
        } else if (auto* slider = FindItemAs<KRWin32DialogItemSlider>(setting.controlId)) {
            value = slider->GetValue();
        }
        // Slots before the failing one are already filled, so values must not be used after a
        // false result.
        if (value < setting.minimum || value > setting.maximum)
            return false;
        values.values[i] = value;
    }
    return true;
}

LRESULT SettingsImageDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != kPluginDialogOk && id != kPluginDialogCancel && id != kPluginDialogPreview)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    PluginDialogValues values;
    // Cancel skips the reading, so a value out of range cannot keep the dialog from being
    // cancelled.
    bool valid = id == kPluginDialogCancel || ReadValues(values);
    switch (rule.OnButton(id, values, valid)) {
    case PluginDialogOutcome::kEndOk:
        End(kResultOk);
        break;
    case PluginDialogOutcome::kEndCancel:
        End(kResultCancel);
        break;
    // Other outcomes leave the dialog open.
    default:
        break;
    }
    return HandledResult();
}

namespace {

const char* const kTargetTexts[3] = {"結合した画像", "全レイヤー", "カレントレイヤー"};

// Builds a value set that ReadValues cannot produce, each entry lying one below its setting's
// minimum. The list must not exceed PluginDialogValues::kMax, as the loop does not check.
PluginDialogValues Impossible(std::initializer_list<int32_t> values)
{
    PluginDialogValues result;
    for (int32_t v : values)
        result.values[result.count++] = v;
    return result;
}

const ImageSettingItem kTargetOnly[] = {{SettingsImageDialog::kTargetId, ImageSettingItem::kCombo, 0, 2}};
// Formula, tint and target, in the order of GrayScaleImageProcess::GetValues; the upper limits are
// the combo boxes' entry counts less one.
const ImageSettingItem kGraySettings[] = {{1003, ImageSettingItem::kCombo, 0, 9},
                                          {1004, ImageSettingItem::kCombo, 0, 8},
                                          {SettingsImageDialog::kTargetId, ImageSettingItem::kCombo, 0, 2}};
const ImageSettingItem kMonoSettings[] = {{1300, ImageSettingItem::kSlider, 1, 255},
                                          {SettingsImageDialog::kTargetId, ImageSettingItem::kCombo, 0, 2}};

} // namespace

KRWin32DialogItem* MakeTargetItem(int32_t targetType)
{
    // The three texts match the 0 .. 2 range that the tables give kTargetId.
    return new KRWin32DialogItemComboBox(SettingsImageDialog::kTargetId, 3, kTargetTexts, targetType);
}

CommonImageDialog::CommonImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply)
    : SettingsImageDialog(owner, 206, target, apply, Impossible({-1}), kTargetOnly, 1)
{
}

GrayScaleImageDialog::GrayScaleImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply)
    : SettingsImageDialog(owner, 207, target, apply, Impossible({-1, -1, -1}), kGraySettings, 3)
{
}

// The first impossible value is 0 and not -1 because the slider's range starts at 1.
MonoImageDialog::MonoImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply)
    : SettingsImageDialog(owner, 205, target, apply, Impossible({0, -1}), kMonoSettings, 2)
{
}
