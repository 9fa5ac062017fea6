// The settings dialog every filter shares: its fields come from the filter's dialog description,
// the buttons follow the plug-ins' common dialog rule.

#include "FilterProcess.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "plugins/common/PluginDialogRule.h"
#include "plugins/common/PluginDialogWindow.h"
#include "plugins/common/PluginSettingsKey.h"

namespace {

// The trailing separator matters: SettingsPath appends the selector straight after it.
constexpr char kSettingsRoot[] = "Software\\haldo\\orvik2\\plugin\\mirlet\\";

KRString SettingsPath(const FilterDialogLayout& layout)
{
    KRString path(kSettingsRoot);
    path.Append(layout.selector);
    return path;
}

// The stored settings over the process's defaults: a missing value keeps the default, one out of
// range is replaced as the field says. A missing key leaves every default.
void ReadStoredSettings(FilterProcess* process, const FilterDialogLayout& layout)
{
    PluginSettingsKey key;
    if (!key.Open(SettingsPath(layout).GetData()))
        return;
    // Each setting is read in place, so FilterDialogField entries must stand in the order of the
    // process's settings. The range is worked out for the process's own canvas, which means the
    // same stored number can be in range for one document and out of range for another.
    for (int i = 0; i < layout.fieldCount; i++) {
        const FilterDialogField& field = layout.fields[i];
        int32_t& setting = process->settings[i];
        int32_t minimum = 0, maximum = 0;
        process->FieldRange(field, &minimum, &maximum);
        switch (field.rule) {
        case FilterStoredRule::kFallback:
            key.ReadInt(field.name, setting, minimum, maximum, field.fallback);
            break;
        case FilterStoredRule::kClamp:
            // The full int32 range lets every stored number through the read, so the clamp below
            // is what decides. On a canvas 100 wide a kOffsetX field spans -99 .. 99, and a stored
            // 250 becomes 99 instead of falling back to a default.
            key.ReadInt(field.name, setting, INT32_MIN, INT32_MAX, setting);
            setting = std::clamp(setting, minimum, maximum);
            break;
        case FilterStoredRule::kFlag:
            // Read without a limit and then folded, so a stored -3 counts as 1.
            key.ReadInt(field.name, setting, INT32_MIN, INT32_MAX, 0);
            setting = setting != 0;
            break;
        }
    }
}

// Runs after the dialog has ended with OK, so the values are those the process holds by then. When
// the key cannot be created nothing is stored, and the command's result does not change.
void WriteStoredSettings(const FilterProcess* process, const FilterDialogLayout& layout)
{
    PluginSettingsKey key;
    if (!key.Create(SettingsPath(layout).GetData()))
        return;
    for (int i = 0; i < layout.fieldCount; i++) {
        const int32_t value = process->settings[i];
        // Check boxes are folded to 0 or 1, the same form OnCommand puts in the parameter block.
        key.WriteInt(layout.fields[i].name, layout.fields[i].kind == FilterFieldKind::kCheckBox ? value != 0 : value);
    }
}

// The process's settings as the dialog rule sees them.
class FilterSettingsTarget : public PluginDialogTarget {
public:
    explicit FilterSettingsTarget(FilterProcess* process) : process(process) {}

    PluginDialogValues GetValues() const override
    {
        PluginDialogValues values;
        values.count = process->DialogLayout().fieldCount;
        std::copy_n(process->settings, values.count, values.values);
        return values;
    }
    void SetValues(const PluginDialogValues& values) override
    {
        // Writes straight into the process: these are the values OnCommand later hands to the
        // store callback and WriteStoredSettings puts in the registry.
        std::copy_n(values.values, values.count, process->settings);
    }

private:
    FilterProcess* process;
};

// Stands in for the last applied values before anything was applied. The dialog never reads a
// lastApplied value, so the first comparison cannot find the settings unchanged.
PluginDialogValues ImpossibleValues(const FilterDialogLayout& layout)
{
    PluginDialogValues values;
    values.count = layout.fieldCount;
    for (int i = 0; i < layout.fieldCount; i++)
        values.values[i] = layout.fields[i].lastApplied;
    return values;
}

// Turns button presses into settings. ReadItems collects and checks the controls' values, the rule
// decides what the button means and reaches the process through target, and OnCommand carries out
// the outcome by staying open, cancelling, or handing out the block and ending.
class FilterSettingsDialog : public PluginDialogWindow {
public:
    FilterSettingsDialog(HINSTANCE instance, FilterProcess* process)
        : PluginDialogWindow(instance, process->owner), process(process), layout(process->DialogLayout()),
          target(process), rule(target, process->apply, ImpossibleValues(layout))
    {
        // Only the leading comparedCount fields count as a change, because the ones after them do
        // not affect pixels.
        rule.CompareFirst(layout.comparedCount);
        if (layout.applyAlways)
            rule.ApplyAlways();
    }

    // The batch settings dialog has no callbacks and so no preview.
    bool PostCreate(KRWin32WindowCreateInfo* info) override
    {
        if (!PluginDialogWindow::PostCreate(info))
            return false;
        if (!process->apply)
            EnableWindow(GetDlgItem(dialogHandle, kPluginDialogPreview), FALSE);
        return true;
    }

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        const int id = LOWORD(wParam);
        // A resetButton of 0 means the dialog has none, and the first test keeps a command with id
        // 0 from being taken for it. The reset only changes the selections; the settings stay as
        // they are until OK or preview reads the controls.
        if (layout.resetButton && id == layout.resetButton) {
            ResetComboBoxes();
            return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
        }
        PluginDialogValues read;
        // The controls are read for OK and preview alone; for any other button the rule gets false
        // and values that nothing has filled in.
        const bool valid = id == kPluginDialogOk || id == kPluginDialogPreview ? ReadItems(&read) : false;
        switch (rule.OnButton(id, read, valid)) {
        case PluginDialogOutcome::kNotMine:
            return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
        case PluginDialogOutcome::kStayOpen:
            return HandledResult();
        case PluginDialogOutcome::kEndCancel:
            SetResultCode(kResultCancel);
            Destroy(false);
            return HandledResult();
        case PluginDialogOutcome::kEndOk:
            break;
        }
        // Reached only through kEndOk. BatchPrepare leaves store null, so a batch dialog hands out
        // no block.
        if (process->store) {
            // The block has one int32 per field in setting order, 12 bytes for three fields, which
            // is the length FilterProcess::Dialog checks when it comes back. It is a local array,
            // valid only during the call.
            int32_t block[FilterProcess::kMaxSettings] = {};
            for (int i = 0; i < layout.fieldCount; i++) {
                const int32_t value = process->settings[i];
                block[i] = layout.fields[i].kind == FilterFieldKind::kCheckBox ? value != 0 : value;
            }
            process->store(layout.fieldCount * 4, block);
        }
        // RunFilterSettingsDialog takes any result other than kResultOk as a cancel, so the code
        // is set before the window goes.
        SetResultCode(kResultOk);
        Destroy(false);
        return HandledResult();
    }

private:
    // The items' values; false when one lies outside its field's range (no combo box selection).
    bool ReadItems(PluginDialogValues* read)
    {
        read->count = layout.fieldCount;
        bool valid = true;
        for (int i = 0; i < layout.fieldCount; i++) {
            const FilterDialogField& field = layout.fields[i];
            int32_t value = 0;
            if (field.kind == FilterFieldKind::kSlider) {
                auto* slider = FindItemAs<KRWin32DialogItemSlider>(field.controlId);
                // A missing slider reads as 0 and still has to pass the range check below.
                value = slider ? slider->GetValue() : 0;
            } else if (field.kind == FilterFieldKind::kComboBox) {
                auto* list = FindItemAs<KRWin32DialogItemComboBox>(field.controlId);
                // No selection, or no such control, gives -1, which fails the check for a range
                // that starts at 0.
                value = list ? list->GetSelection() : -1;
            } else {
                auto* check = FindItemAs<KRWin32DialogItemCheckBox>(field.controlId);
                value = check && check->GetCheck() ? 1 : 0;
            }
            int32_t minimum = 0, maximum = 0;
            process->FieldRange(field, &minimum, &maximum);
            if (field.kind != FilterFieldKind::kCheckBox && (value < minimum || value > maximum))
                valid = false;
            // Stored even when out of range, so that read holds a value for every field; the
            // returned flag tells whether they may be used.
            read->values[i] = value;
        }
        return valid;
    }

    void ResetComboBoxes()
    {
        for (int i = 0; i < layout.fieldCount; i++) {
            if (layout.fields[i].kind != FilterFieldKind::kComboBox)
                continue;
            // resetValues is indexed by field, not by combo box: if the only combo box is field 2,
            // its default is resetValues[2].
            if (auto* list = FindItemAs<KRWin32DialogItemComboBox>(layout.fields[i].controlId))
                list->SetSelection(layout.resetValues[i]);
        }
    }

    FilterProcess* process;
    const FilterDialogLayout& layout;
    // Declared before rule so that it is already constructed when rule's constructor receives it.
    FilterSettingsTarget target;
    PluginDialogRule rule;
};

// The dialog's items from the process's settings; a value out of its range shows as the nearest
// bound (a cell size not yet chosen, 0, as 1).
int MakeItems(const FilterProcess* process, const FilterDialogLayout& layout, KRWin32DialogItem** items)
{
    // The items array needs room for fieldCount entries; the caller's holds kMaxSettings. Clamping
    // affects only what the control shows, and the process's setting keeps its value.
    for (int i = 0; i < layout.fieldCount; i++) {
        const FilterDialogField& field = layout.fields[i];
        const int32_t value = process->settings[i];
        int32_t minimum = 0, maximum = 0;
        process->FieldRange(field, &minimum, &maximum);
        switch (field.kind) {
        case FilterFieldKind::kSlider:
            items[i] = new KRWin32DialogItemSlider(field.controlId, std::clamp(value, minimum, maximum), minimum,
                                                   maximum, field.buddyId, field.spinId);
            break;
        case FilterFieldKind::kComboBox:
            // Every combo box of a filter gets the same list of texts, and the setting is the
            // index of the selected one.
            items[i] = new KRWin32DialogItemComboBox(field.controlId, layout.comboTextCount, layout.comboTexts,
                                                     std::clamp(value, minimum, maximum));
            break;
        case FilterFieldKind::kCheckBox:
            items[i] = new KRWin32DialogItemCheckBox(field.controlId, value != 0);
            break;
        }
    }
    return layout.fieldCount;
}

} // namespace

int32_t RunFilterSettingsDialog(FilterProcess* process)
{
    const FilterDialogLayout& layout = process->DialogLayout();
    // Must come before MakeItems, which takes the controls' starting values from the process.
    ReadStoredSettings(process, layout);
    KRWin32DialogItem* items[FilterProcess::kMaxSettings] = {};
    const int count = MakeItems(process, layout, items);
    FilterSettingsDialog dialog(PluginModuleInstance(), process);
    const int result = dialog.RunModal(layout.dialogId, layout.caption, items, count);
    if (result != KRWin32DialogWindow::kResultOk)
        return -1;
    // A batch run has no apply callback, so its choices stay in the batch process and do not
    // replace the settings stored for ordinary use.
    if (process->apply)
        WriteStoredSettings(process, layout);
    return 1;
}
