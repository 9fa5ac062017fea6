#pragma once

#include <cstdint>

#include "plugins/common/PluginInterface.h"

// The button rule every settings dialog of the image processes and filters shares. "プレビュー"
// applies the dialog's values and then puts the process's own values back; "実行" applies only
// when the values differ from the ones last applied, then ends with OK; "中止" ends with cancel.
// A dialog without an apply callback (a batch's settings) applies nothing and only keeps the
// values on OK. A failed apply ends the dialog as cancelled.
constexpr int kPluginDialogOk = 1;
constexpr int kPluginDialogCancel = 2;
constexpr int kPluginDialogPreview = 1303;

// A dialog's settings as plain numbers, in a fixed order per dialog.
struct PluginDialogValues {
    static constexpr int kMax = 8;
    int32_t values[kMax] = {};
    int count = 0;

    bool operator==(const PluginDialogValues& other) const;
    bool operator!=(const PluginDialogValues& other) const { return !(*this == other); }
};

// What the dialog does after a button.
enum class PluginDialogOutcome {
    kNotMine,   // not one of the three buttons: the base handling
    kStayOpen,  // handled, the dialog stays
    kEndOk,     // end the dialog with result 1
    kEndCancel, // end the dialog with result 2
};

// The process side a dialog drives.
class PluginDialogTarget {
public:
    virtual ~PluginDialogTarget() = default;
    virtual PluginDialogValues GetValues() const = 0;
    virtual void SetValues(const PluginDialogValues& values) = 0;
};

class PluginDialogRule {
public:
    // lastApplied starts as values no setting can have, so that the first preview or OK applies.
    PluginDialogRule(PluginDialogTarget& target, PluginApplyCallback apply, const PluginDialogValues& impossible)
        : target(target), apply(apply), lastApplied(impossible)
    {
    }

    // read: the items' values; valid false when one is out of its range (the button does nothing).
    PluginDialogOutcome OnButton(int id, const PluginDialogValues& read, bool valid);

    // Only the first count values change pixels: a change of the others alone applies nothing.
    void CompareFirst(int count) { compared = count; }
    // Every button applies, changed or not (a process that draws new random numbers each time).
    void ApplyAlways() { always = true; }

private:
    bool Differs(const PluginDialogValues& read) const;

    PluginDialogTarget& target;
    PluginApplyCallback apply;
    PluginDialogValues lastApplied;
    int compared = PluginDialogValues::kMax;
    bool always = false;
};
