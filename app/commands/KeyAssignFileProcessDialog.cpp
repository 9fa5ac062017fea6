/*
 * Lets the user change which key runs which command, working on a copy of the main window's
 * accelerator table. Run copies the table, builds the controls and waits; choosing a category
 * fills the command list, choosing a command loads its key into the controls, and each such change
 * ends in a fresh description of who uses the combination. The KeyAssign functions do the
 * searching and editing on plain arrays and know nothing of the controls. The working table goes
 * back to the main window, and to disk, after OK and at least one assignment.
 */
#include "app/commands/KeyAssignFileProcessDialog.h"

#include "app/commands/CommandClasses.h"
#include "app/commands/CommandProcess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32Accelerator.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

constexpr int kCommandKeyAssign = 32974;
// The recent-file and recent-folder ids live in the menus, not in the command table; they belong to
// the file menu.
constexpr int kFirstRecentId = 160;
constexpr int kLastRecentId = 199;
// FVIRTKEY makes the key field a virtual-key code instead of a character. Entries are compared by
// their whole fVirt, so both bits must be in each combination that is looked up or stored.
constexpr int kBaseFlags = FVIRTKEY | FNOINVERT;

CommandProcess* FindProcess(const KRArray<CommandProcess*>& commands, int id)
{
    for (int i = 0; i < commands.GetCount(); i++) {
        if (commands[i] && commands[i]->id == id)
            return commands[i];
    }
    return nullptr;
}

// The category an entry's command counts in; -1 for an id found nowhere.
int CategoryOf(const KRArray<CommandProcess*>& commands, int id)
{
    // These ids are tested before the command table is searched, so an entry for id 165, say,
    // counts as a file command and gives up its combination when another file command is assigned
    // it.
    if (id >= kFirstRecentId && id <= kLastRecentId)
        return kCategoryFile;
    CommandProcess* process = FindProcess(commands, id);
    return process ? process->GetCategory() : -1;
}

KRString DescribeCommand(CommandProcess* process)
{
    return process->GetCategoryName() + "／" + process->GetName();
}

// Table order matters here: the first entry of a command is the one the dialog shows and the one
// an assignment rewrites.
int FindFirstOfCommand(const KRArray<ACCEL>& table, int commandId)
{
    for (int i = 0; i < table.GetCount(); i++) {
        if (table[i].cmd == commandId)
            return i;
    }
    return -1;
}

// Combo strings must end with their terminator; a name from a table need not.
KRString Terminated(KRString text)
{
    text.Terminate();
    return text;
}

} // namespace

int KeyAssign::MakeFlags(bool ctrl, bool shift, bool alt)
{
    // Ctrl+Shift gives 3 + 8 + 4 = 15; with all three modifiers the result is 31, which still fits
    // the BYTE of fVirt.
    return kBaseFlags | (ctrl ? FCONTROL : 0) | (shift ? FSHIFT : 0) | (alt ? FALT : 0);
}

int KeyAssign::FindEntry(const KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int key, int flags,
                         int category, int start)
{
    for (int i = start < 0 ? 0 : start; i < table.GetCount(); i++) {
        // The modifiers must match exactly: a search for Ctrl+S (flags 11) passes over an entry
        // for Ctrl+Shift+S (flags 15).
        if (table[i].key != key || table[i].fVirt != flags)
            continue;
        // Without a category the command is not looked up, so an entry whose id is unknown can be
        // found too. With a category such an entry counts as -1 and never matches.
        if (category < 0)
            return i;
        if (CategoryOf(commands, table[i].cmd) == category)
            return i;
    }
    return -1;
}

// The combination's entry in the chosen category is named first, since that is the one an assignment
// there would take away; the others only tell the user that the key is shared.
KRString KeyAssign::DescribeUse(const KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int key,
                                int flags, int category)
{
    if (key == 0)
        return KRString();
    int found = FindEntry(table, commands, key, flags, category, 0);
    // Nobody in the chosen category has the combination, so the first user in any category is
    // named instead.
    if (found < 0)
        found = FindEntry(table, commands, key, flags, -1, 0);
    if (found < 0)
        return KRString("未使用");
    CommandProcess* process = FindProcess(commands, table[found].cmd);
    KRString text = process ? DescribeCommand(process) : KRString("不明");
    bool named = false;
    // Starts again from the top, because the entry named first may lie behind others that share
    // the key. With users A, B and C, A being in the chosen category, the text becomes A, then B,
    // then "他" for C, and the loop stops there. Entries without a known command are skipped.
    for (int i = 0; i < table.GetCount(); i++) {
        if (i == found || table[i].key != key || table[i].fVirt != flags)
            continue;
        CommandProcess* other = FindProcess(commands, table[i].cmd);
        if (!other)
            continue;
        if (named) {
            text = text + "、他";
            break;
        }
        text = text + "、" + DescribeCommand(other);
        named = true;
    }
    return text;
}

// A command has at most one entry under the dialog's control, its first; later entries of the same
// command (from the file or the built-in table) are left as they are.
void KeyAssign::Assign(KRArray<ACCEL>& table, const KRArray<CommandProcess*>& commands, int commandId, int key,
                       int flags, int category)
{
    // Looked up before anything is removed, so that the command's own entry can be told from
    // another holder of the combination.
    const int own = FindFirstOfCommand(table, commandId);
    if (key == 0) {
        if (own >= 0)
            table.RemoveAt(own, 1);
        return;
    }
    const int taken = FindEntry(table, commands, key, flags, category, 0);
    // When the command already holds this combination, taken equals own and the entry stays, to be
    // rewritten in place below. Otherwise, with taken at 2 and own at 5, the removal moves the
    // command's entry to 4, and the old index would hit its neighbour.
    if (taken >= 0 && taken != own)
        table.RemoveAt(taken, 1);
    // Removing the other entry may have moved the command's own one.
    const int entry = FindFirstOfCommand(table, commandId);
    if (entry >= 0) {
        table[entry].fVirt = static_cast<BYTE>(flags);
        table[entry].key = static_cast<WORD>(key);
        return;
    }
    // The command had no entry yet, so one is appended at the end of the table.
    ACCEL record = {};
    record.fVirt = static_cast<BYTE>(flags);
    record.key = static_cast<WORD>(key);
    record.cmd = static_cast<WORD>(commandId);
    table.Add(record);
}

KeyAssignFileProcessDialog::KeyAssignFileProcessDialog() : KRWin32DialogWindow(GetModuleHandleW(nullptr)) {}

bool KeyAssignFileProcessDialog::Run()
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return false;
    // Edits go to this copy, so Cancel needs no undoing: the main window's table is untouched
    // until OK.
    table.Copy(main->accelerators);
    changed = 0;

    KRArray<KRString> categories;
    for (int category = 0; category < kCategoryCount; category++)
        categories.Add(Terminated(GetCommandCategoryName(category)));
    KRArray<KRString> keys;
    for (int i = 0; i < kKRWin32NamedKeyCount; i++)
        keys.Add(KRString(KRWin32GetNamedKeyName(i)));
    // This row follows the named keys, so its index is kKRWin32NamedKeyCount, and kNoKeyEntry must
    // equal that. A change to the number of named keys needs the constant changed with it.
    keys.Add(KRString("未設定"));
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemComboBox(kCategoryCombo, &categories, 0),
        new KRWin32DialogItemComboBox(kCommandCombo, nullptr, -1),
        new KRWin32DialogItemCheckBox(kCtrlCheck),
        new KRWin32DialogItemCheckBox(kShiftCheck),
        new KRWin32DialogItemCheckBox(kAltCheck),
        new KRWin32DialogItemComboBox(kKeyCombo, &keys, kNoKeyEntry),
        new KRWin32DialogItem(kCurrentText),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, true, static_cast<int>(sizeof(items) / sizeof(items[0])), items);
    info.className = KRWideString(L"orvik2 key assign");
    info.title = KRWideString(L"キーボード設定");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.showCommand = SW_SHOW;
    info.parent = main;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    if (!CreateAndShow(&info)) {
        if (GetHandle())
            Destroy(true);
        return false;
    }
    // The command list was created empty. It can be filled only now that the controls exist, and
    // this also sets the key, the check boxes and the description for the first command.
    SelectCategory(0);

    const int result = main->Run(true);
    if (result != kResultOk)
        return false;
    // OK without any assignment counts as success but leaves the table and the file alone.
    if (!changed)
        return true;
    // The new keys are in use at once; a failed save only means the file keeps the old ones.
    main->accelerators.Copy(table);
    main->BuildAcceleratorGroups();
    // The default path is stored in the main window, so later saves use it as well. The directory
    // is joined to the name without a separator and must therefore end in one.
    if (main->acceleratorPath.IsEmpty())
        main->acceleratorPath = main->settingsDirectory + "Accelerator.dat";
    KRString path = main->acceleratorPath;
    path.Terminate();
    if (!KRWin32SaveAccelerators(main->accelerators, path.GetData()))
        AppShowMessageBox(main, false, "キーボード設定の保存に失敗しました。", "エラー", kKRMsgBoxOk, 1, nullptr, nullptr,
                          -1);
    return true;
}

// OK and cancel end the run with their codes; only OK lets the working table out.
LRESULT KeyAssignFileProcessDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The check boxes send BN_CLICKED too; their ids fall through the switch to the base class, as
    // do the notifications with other codes.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case kAssignButton:
            AssignKey();
            return 0;
        case IDOK:
        case IDCANCEL:
            SetResultCode(id == IDOK ? kResultOk : kResultCancel);
            Destroy(false);
            return 0;
        default:
            break;
        }
    }
    return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
}

bool KeyAssignFileProcessDialog::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t,
                                              int64_t)
{
    if (code != 0)
        return false;
    switch (itemId) {
    case kCategoryCombo:
        SelectCategory(static_cast<int>(value1));
        return true;
    case kCommandCombo:
        SelectCommand(static_cast<int>(value1));
        return true;
    // A changed key or modifier only refreshes the description; the table changes when the assign
    // button is pressed.
    case kKeyCombo:
    case kCtrlCheck:
    case kShiftCheck:
    case kAltCheck:
        UpdateCurrentSetting();
        return true;
    default:
        return false;
    }
}

void KeyAssignFileProcessDialog::SelectCategory(int category)
{
    if (category < 0 || category >= kCategoryCount)
        return;
    MainWindow* main = GetMainWindow();
    // commandNames and commandIds are filled in step with the combo box, so one row number serves
    // for all three. Adding to one without the others would assign keys to the wrong command.
    commandNames.RemoveAll();
    commandIds.RemoveAll();
    if (main) {
        for (int i = 0; i < main->commands.GetCount(); i++) {
            CommandProcess* process = main->commands[i];
            if (!process || process->GetCategory() != category)
                continue;
            commandNames.Add(Terminated(process->GetName()));
            commandIds.Add(process->id);
        }
    }
    if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kCommandCombo)) {
        combo->ResetContent();
        for (int i = 0; i < commandNames.GetCount(); i++)
            combo->AddString(commandNames[i].GetData(), -1);
    }
    // For a category without commands, row 0 fails the range check in SelectCommand, which then
    // shows no key and clears the modifiers.
    SelectCommand(0);
}

void KeyAssignFileProcessDialog::SelectCommand(int row)
{
    if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kCommandCombo))
        combo->SetSelection(row);
    int key = 0;
    int flags = 0;
    if (row >= 0 && row < commandIds.GetCount()) {
        const int entry = FindFirstOfCommand(table, commandIds[row]);
        if (entry >= 0) {
            key = table[entry].key;
            flags = table[entry].fVirt;
        }
    }
    // Stays on the no-key row when the command has no entry, and also when its key is not among
    // the named ones.
    int keyEntry = kNoKeyEntry;
    for (int i = 0; key != 0 && i < kKRWin32NamedKeyCount; i++) {
        if (KRWin32GetNamedKey(i) == key) {
            keyEntry = i;
            break;
        }
    }
    if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kKeyCombo))
        combo->SetSelection(keyEntry);
    const struct {
        int id;
        int flag;
    } checks[] = {{kCtrlCheck, FCONTROL}, {kShiftCheck, FSHIFT}, {kAltCheck, FALT}};
    for (const auto& check : checks) {
        if (auto* box = FindItemAs<KRWin32DialogItemCheckBox>(check.id))
            box->SetCheck((flags & check.flag) != 0);
    }
    // Must come last, since the description is built from what the controls now show, not from the
    // entry just read.
    UpdateCurrentSetting();
}

void KeyAssignFileProcessDialog::GetCombination(int& key, int& flags)
{
    auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kKeyCombo);
    key = combo ? KRWin32GetNamedKey(combo->GetSelection()) : 0;
    const HWND dialog = GetDialogHandle();
    flags = KeyAssign::MakeFlags(IsDlgButtonChecked(dialog, kCtrlCheck) == BST_CHECKED,
                                 IsDlgButtonChecked(dialog, kShiftCheck) == BST_CHECKED,
                                 IsDlgButtonChecked(dialog, kAltCheck) == BST_CHECKED);
}

int KeyAssignFileProcessDialog::GetChosenCategory()
{
    auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kCategoryCombo);
    // Should the combo box be missing, -1 makes FindEntry accept any category.
    return combo ? combo->GetSelection() : -1;
}

int KeyAssignFileProcessDialog::GetChosenRow()
{
    auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kCommandCombo);
    return combo ? combo->GetSelection() : -1;
}

void KeyAssignFileProcessDialog::UpdateCurrentSetting()
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return;
    int key = 0;
    int flags = 0;
    GetCombination(key, flags);
    KRString text = KeyAssign::DescribeUse(table, main->commands, key, flags, GetChosenCategory());
    text.Terminate();
    if (KRWin32DialogItem* item = FindItem(kCurrentText))
        item->SetText(text.GetData() ? text.GetData() : "");
}

void KeyAssignFileProcessDialog::AssignKey()
{
    MainWindow* main = GetMainWindow();
    const int row = GetChosenRow();
    if (!main || row < 0 || row >= commandIds.GetCount())
        return;
    int key = 0;
    int flags = 0;
    GetCombination(key, flags);
    KeyAssign::Assign(table, main->commands, commandIds[row], key, flags, GetChosenCategory());
    // Set for each press of the button, even if the combination was the same as before; it makes
    // OK install and save the table.
    changed = 1;
    UpdateCurrentSetting();
}

KRString KeyAssignFileProcess::GetName()
{
    return id == kCommandKeyAssign ? KRString("キーボード設定") : KRString();
}

int KeyAssignFileProcess::Execute(DocumentWindow*)
{
    // The outcome of the dialog is dropped: the key table belongs to the main window, so no
    // document has changed, and the command works without one.
    KeyAssignFileProcessDialog dialog;
    dialog.Run();
    return kCommandNothingDone;
}
