#pragma once

// The filter library's process base: the canvas and the program's callbacks for one command on one
// document, and the settings every filter keeps as a short row of i32 values. The settings are the
// filter's parameter block as well (the repeat commands hand it back), in the same order.

#include <cstdint>

#include <windows.h>

#include "plugins/common/PluginInterface.h"

struct KRPixel64;

// The seven execute arguments as the program passes them.
struct FilterExecuteArgs {
    KRPixel64* destination;
    int32_t* outRect;
    const KRPixel64* source;
    const int32_t* region;
    const KRPixel64* composite;
    int32_t* newLayer;
    int32_t* insertPosition;
};

// How one setting appears in the settings dialog and in the registry.
enum class FilterFieldKind { kSlider, kComboBox, kCheckBox };
// The range of a setting: fixed, or from the canvas (offsets 1 - side .. side - 1, cells 1 .. side).
enum class FilterFieldSpan { kFixed, kOffsetX, kOffsetY, kCellX, kCellY };
// What replaces a stored value out of range: the fallback, the nearest bound, or (a flag) any
// non-zero value counts as 1.
enum class FilterStoredRule { kFallback, kClamp, kFlag };

struct FilterDialogField {
    const char* name; // the registry value, in the order the settings are written
    FilterFieldKind kind;
    int controlId; // the trackbar of a slider, else the control
    int buddyId;   // a slider's edit box and up-down control
    int spinId;
    FilterFieldSpan span;
    int32_t minimum; // a fixed range
    int32_t maximum;
    FilterStoredRule rule;
    int32_t fallback;
    int32_t lastApplied; // before the first apply: a value the dialog never reads
};

// A filter's settings dialog: its template and caption, its fields in setting order, how many of
// the leading ones change pixels (the others never apply on their own), whether every button
// applies, and a button that puts the combo boxes back to their defaults (0: none).
struct FilterDialogLayout {
    const char* selector; // the registry sub-key
    int dialogId;
    const wchar_t* caption;
    const FilterDialogField* fields;
    int fieldCount;
    int comparedCount;
    bool applyAlways;
    const char* const* comboTexts;
    int comboTextCount;
    int resetButton;
    const int32_t* resetValues;
};

class FilterProcess {
public:
    static constexpr int kMaxSettings = 5;

    virtual ~FilterProcess() = default;

    // 1 when the batch settings were confirmed, -1 when cancelled, 0 when none were asked.
    virtual int32_t BatchPrepare();
    virtual bool BatchDispose() { return true; }
    // 1 applied (or confirmed), 0 nothing applied, -1 cancelled.
    virtual int32_t Dialog(PluginApplyCallback applyCallback, PluginStoreCallback storeCallback);
    virtual bool Execute(const FilterExecuteArgs& args) = 0;
    virtual bool AdjustLocate(double* x, double* y);
    virtual bool Dispose() { return true; }

    // The number of settings (block length / 4) and whether a block's values are all in range; a
    // filter may bring a value into range here (a flag to 0 or 1), otherwise false refuses it.
    virtual int SettingCount() const = 0;
    virtual bool AcceptSettings(int32_t* values) const = 0;
    virtual const FilterDialogLayout& DialogLayout() const = 0;
    // The range of a field on this process's canvas.
    void FieldRange(const FilterDialogField& field, int32_t* minimum, int32_t* maximum) const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t layerCount = 0;
    int32_t parameterLength = -1;
    const void* parameters = nullptr;
    HWND owner = nullptr;
    PluginApplyCallback apply = nullptr;
    PluginStoreCallback store = nullptr;
    FilterProcess* batchProcess = nullptr;
    int32_t settings[kMaxSettings] = {};
};

// Runs the process's settings dialog over its owner window: the stored settings are read first, the
// program applies through the process's callbacks while it is up, and on "実行" with an apply
// callback the settings are stored. 1 when it ended with "実行", -1 otherwise.
int32_t RunFilterSettingsDialog(FilterProcess* process);

// Reads the region argument; false when there is none or it is empty after clipping to the canvas,
// so that no filter reads or writes outside the canvas whatever bounds it is handed.
bool FilterClipRegion(const int32_t* region, int32_t width, int32_t height, RECT* clipped);

// Sets the execute argument's out rectangle (left, top, right, bottom).
void FilterSetOutRect(int32_t* outRect, const RECT& r);
