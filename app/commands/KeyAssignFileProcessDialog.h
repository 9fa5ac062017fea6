#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class CommandProcess;

// The keyboard table as the key assignment edits it: ACCEL entries whose fVirt always holds FVIRTKEY
// and FNOINVERT (3), with FSHIFT 4, FCONTROL 8 and FALT 16, over a command table that gives each
// command id its name and category.
namespace KeyAssign {

// The fVirt of a combination: 3 plus the modifiers.
int MakeFlags(bool ctrl, bool shift, bool alt);
// The first entry from start on with the key and flags whose command belongs to category (any category
// when it is negative); -1 when none.
int FindEntry(const KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int key, int flags,
              int category, int start);
// Which commands use the combination, for the dialog's current-setting line: empty without a key,
// "未使用" when unused, else "category／name", one more and "他" when there are still others.
KRString DescribeUse(const KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int key, int flags,
                     int category);
// Gives the command of the category the combination (key 0: takes its key away). Another command of
// the same category loses the combination; commands of other categories keep it.
void Assign(KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int commandId, int key, int flags,
            int category);

} // namespace KeyAssign

// The keyboard settings dialog (template 203): one category's commands at a time, the chosen
// command's key with its modifiers, who else uses that combination, and "変更" to assign it. It edits
// a copy of the main window's table; OK puts the copy in place and saves it when anything was assigned.
class KeyAssignFileProcessDialog : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 203;
    static constexpr int kCategoryCombo = 1275;
    static constexpr int kCommandCombo = 1312;
    static constexpr int kCtrlCheck = 1278;
    static constexpr int kShiftCheck = 1280;
    static constexpr int kAltCheck = 1281;
    static constexpr int kKeyCombo = 1282;
    static constexpr int kCurrentText = 1283;
    static constexpr int kAssignButton = 1284;
    // The key list's last entry, after the named keys: no key.
    static constexpr int kNoKeyEntry = 89;

    KeyAssignFileProcessDialog();

    // Shows the dialog over the main window and waits for it; true when it ended with OK.
    bool Run();

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    void SelectCategory(int category);
    void SelectCommand(int row);
    void UpdateCurrentSetting();
    void AssignKey();

    KRArray<ACCEL> table; // the working copy
    KRArray<KRString> commandNames;
    KRArray<int> commandIds;
    uint8_t changed = 0;

private:
    // The chosen key's virtual key (0 for none) and the flags of the check boxes.
    void GetCombination(int& key, int& flags);
    int GetChosenCategory();
    int GetChosenRow();
};
