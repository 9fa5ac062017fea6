#pragma once

#include <cstdint>

#include <windows.h>

#include "plugins/common/PluginDialogRule.h"
#include "plugins/common/PluginDialogWindow.h"

class KRWin32DialogItem;

// The library's module, the instance of every dialog it shows.
HINSTANCE TesselModule();

// The frame of the library's settings dialogs: the plug-in dialog frame over the program's window,
// from the library's own resources, with the enable states that follow the values applied once
// the items are bound.
class ImageProcessDialog : public PluginDialogWindow {
public:
    ImageProcessDialog(HWND owner, int resource);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;

    // Creates the dialog over items (owned from here on) and runs it until it closes; the result
    // code, 2 when the dialog could not be made. Deletes the dialog.
    static int RunModal(ImageProcessDialog* dialog, const char* caption, KRWin32DialogItem* const* items, int count);

protected:
    // The enable states that follow the values, applied once the items are bound.
    virtual void ApplyEnableRules() {}
    // Sets the result code and closes the dialog.
    void End(int result);

    int resource;
};

// One setting of a dialog driven by the shared button rule: the item's control and the range a
// value read from it must lie in. Combo boxes give their selection, check boxes 0 or 1, sliders
// their position.
struct ImageSettingItem {
    enum Kind { kCombo, kCheck, kSlider };
    int controlId;
    Kind kind;
    int32_t minimum;
    int32_t maximum;
};

// The settings dialogs of "gray", "mono", "nega" and "col_reduce": their values are the items of a
// table, in the order the process's GetValues gives them; preview, "実行" and "中止" follow the
// shared button rule. Without an apply callback (a batch's settings) preview and target are off.
class SettingsImageDialog : public ImageProcessDialog {
public:
    static constexpr int kTargetId = 1002;

    SettingsImageDialog(HWND owner, int resource, PluginDialogTarget& target, PluginApplyCallback apply,
                        const PluginDialogValues& impossible, const ImageSettingItem* settings, int count);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

protected:
    void ApplyEnableRules() override;

private:
    // The items' values; false when one lies outside its range or is missing.
    bool ReadValues(PluginDialogValues& values);

    PluginDialogRule rule;
    bool canApply;
    const ImageSettingItem* settings;
    int count;
};

// The dialogs by process: "nega", "gray", "mono".
class CommonImageDialog : public SettingsImageDialog {
public:
    CommonImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply);
};

class GrayScaleImageDialog : public SettingsImageDialog {
public:
    GrayScaleImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply);
};

class MonoImageDialog : public SettingsImageDialog {
public:
    MonoImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply);
};

// The combo box of the three targets, starting at a selection.
KRWin32DialogItem* MakeTargetItem(int32_t targetType);
