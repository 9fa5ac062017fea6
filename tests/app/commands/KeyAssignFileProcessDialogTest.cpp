/*
 * Checks how keyboard shortcuts are assigned, described, shown in a dialog, saved and installed.
 * The first tests call the KeyAssign functions on an accelerator table, usually a copy of the main
 * window's, with a small command list the fixture builds. The dialog tests run the real dialog and
 * drive it from a timer callback, because the call that shows it blocks until it closes. An
 * assignment reaches the main window's table and the accelerator file after OK, not before. The
 * last test runs the menu command, which creates a dialog of its own, so a separate timer finds
 * and closes that window by its class name.
 */
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "FrameCommandProcess.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/ImageProcesses.h"
#include "app/commands/KeyAssignFileProcessDialog.h"
#include "foundation/ui/KRWin32Accelerator.h"

namespace {

// A command of the table with the name and category the test gives.
class NamedCommand : public CommandClass<NamedCommand, FrameCommandProcess, 0> {
public:
    // The name is kept as a bare pointer, so it has to outlive the command; the fixture passes
    // string literals.
    NamedCommand(int id, int category, const char* name) : CommandClass(id), category(category), name(name) {}
    int GetCategory() override { return category; }
    KRString GetName() override { return KRString(name); }
    int category;
    const char* name;
};

constexpr int kUndo = 32830;
constexpr int kSave = 32808;
constexpr int kCtrlS = 'S';
// The value is 1 + 2 + 8: virtual key, no menu flash and Ctrl. The bare 3 used in later tests is
// the same without Ctrl.
constexpr int kFlagsCtrl = FVIRTKEY | FNOINVERT | FCONTROL; // 11

// Null data becomes an empty string, since building a std::string from a null pointer is not
// allowed.
std::string Text(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// Gives the index of the first entry for the command, or -1. Callers check for -1 before using it
// as an index.
int FindCommandEntry(const KRArray<ACCEL>& table, int command)
{
    for (int i = 0; i < table.GetCount(); i++) {
        if (table[i].cmd == command)
            return i;
    }
    return -1;
}

// The casts narrow to the field sizes of ACCEL, so flags must fit in a byte and key and command in
// 16 bits.
ACCEL Entry(int flags, int key, int command)
{
    ACCEL record = {};
    record.fVirt = static_cast<BYTE>(flags);
    record.key = static_cast<WORD>(key);
    record.cmd = static_cast<WORD>(command);
    return record;
}

// Gives each test a main window with seven named commands, the built-in shortcuts and a settings
// path in the temporary directory. The order of the Add calls matters: it is the order in which
// the dialog lists the commands of a category.
class KeyAssignTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Two file, three edit, one layer and one view command; 32808 and 32830 carry their built-in keys.
        Add(kSave, 0, "保存");
        Add(32807, 0, "名前を付けて保存");
        Add(kUndo, 1, "元に戻す");
        Add(32831, 1, "やり直し");
        Add(32833, 1, "コピー");
        Add(32836, 3, "新規レイヤー");
        Add(32929, 7, "グリッド");
        MainWindow::GetBuiltInAccelerators(main.accelerators);
        // The trailing backslash lets the file name be appended directly. Pointing both paths at
        // the temporary directory keeps the user's own key file out of the tests.
        main.settingsDirectory = KRString((temp.Path() + "\\").c_str());
        main.acceleratorPath = main.settingsDirectory + "Accelerator.dat";
    }
    void TearDown() override
    {
        // The list holds raw pointers made with new, including those a test adds itself, so they
        // are deleted here and the list is then emptied to leave none dangling. The base tear-down
        // comes last.
        for (int i = 0; i < main.commands.GetCount(); i++)
            delete main.commands[i];
        main.commands.RemoveAll();
        main.DestroyAccelerator();
        AppTest::TearDown();
    }
    void Add(int id, int category, const char* name) { main.commands.Add(new NamedCommand(id, category, name)); }
    // The category is the one the user has chosen; it decides which command is named first and
    // filters nothing out.
    std::string Describe(const KRArray<ACCEL>& table, int key, int flags, int category)
    {
        return Text(KeyAssign::DescribeUse(table, main.commands, key, flags, category));
    }
};

// Ctrl+S given to an edit command leaves the file command its Ctrl+S: keys are only taken within a category.
TEST_F(KeyAssignTest, KeyOfAnotherCategoryIsSharedAndBothAreNamed)
{
    KRArray<ACCEL> table;
    // Assign edits the table it is given, so the test works on a copy and leaves the main window's
    // table as it was.
    table.Copy(main.accelerators);
    const int undoEntry = FindCommandEntry(table, kUndo);
    ASSERT_GE(undoEntry, 0);
    KeyAssign::Assign(table, main.commands, kUndo, kCtrlS, kFlagsCtrl, 1);

    EXPECT_EQ(table.GetCount(), MainWindow::kBuiltInAcceleratorCount);
    EXPECT_EQ(FindCommandEntry(table, kUndo), undoEntry) << "the command's own entry changes in place";
    EXPECT_EQ(table[undoEntry].key, 0x53);
    EXPECT_EQ(table[undoEntry].fVirt, 11);
    const int saveEntry = FindCommandEntry(table, kSave);
    ASSERT_GE(saveEntry, 0);
    EXPECT_EQ(table[saveEntry].key, 0x53);
    EXPECT_EQ(table[saveEntry].fVirt, 11);
    EXPECT_EQ(Describe(table, kCtrlS, kFlagsCtrl, 1), "編集／元に戻す、ファイル／保存");
    EXPECT_EQ(Describe(table, kCtrlS, kFlagsCtrl, 0), "ファイル／保存、編集／元に戻す")
        << "the chosen category's command comes first";
}

// The repeat commands had no names: Ctrl+R, the repeat's built-in key, was described by a blank.
TEST_F(KeyAssignTest, TheRepeatFilterCommandsAreNamedInTheDescription)
{
    // Handed over to the command list, which the tear-down deletes; the test must not delete them.
    main.commands.Add(new RepeatFilterProcess(32942));
    main.commands.Add(new RepeatFilterProcess(33016));
    EXPECT_EQ(Describe(main.accelerators, 'R', kFlagsCtrl, kCategoryFilter), "フィルタ／フィルタの再実行");
}

// Undo and redo are both in category 1, so giving undo redo's Ctrl+Y removes redo's entry and
// changes undo's in place. From 99 built-in entries the count goes to 98, stays there when the
// same key is given again, drops to 97 when undo loses its key and returns to 98 when it gets a
// new one.
TEST_F(KeyAssignTest, KeyOfTheSameCategoryIsTakenAwayAndNoKeyRemovesTheEntry)
{
    KRArray<ACCEL> table;
    table.Copy(main.accelerators);
    // Ctrl+Y is redo's; undo takes it.
    KeyAssign::Assign(table, main.commands, kUndo, 'Y', kFlagsCtrl, 1);
    EXPECT_EQ(table.GetCount(), MainWindow::kBuiltInAcceleratorCount - 1);
    EXPECT_EQ(FindCommandEntry(table, 32831), -1);
    ASSERT_GE(FindCommandEntry(table, kUndo), 0);
    EXPECT_EQ(table[FindCommandEntry(table, kUndo)].key, 'Y');
    EXPECT_EQ(Describe(table, 'Y', kFlagsCtrl, 1), "編集／元に戻す");

    // Giving a command the combination it has already keeps its one entry.
    KeyAssign::Assign(table, main.commands, kUndo, 'Y', kFlagsCtrl, 1);
    EXPECT_EQ(table.GetCount(), MainWindow::kBuiltInAcceleratorCount - 1);

    // Key 0 asks for no shortcut. The remaining flags do not matter enough to keep an entry.
    KeyAssign::Assign(table, main.commands, kUndo, 0, FVIRTKEY | FNOINVERT, 1);
    EXPECT_EQ(FindCommandEntry(table, kUndo), -1) << "no key: the entry goes";
    EXPECT_EQ(table.GetCount(), MainWindow::kBuiltInAcceleratorCount - 2);

    // A command without an entry gets a new one at the end.
    KeyAssign::Assign(table, main.commands, kUndo, VK_F5, FVIRTKEY | FNOINVERT | FSHIFT, 1);
    ASSERT_EQ(table.GetCount(), MainWindow::kBuiltInAcceleratorCount - 1);
    const ACCEL& last = table[table.GetCount() - 1];
    EXPECT_EQ(last.cmd, kUndo);
    EXPECT_EQ(last.key, VK_F5);
    EXPECT_EQ(last.fVirt, FVIRTKEY | FNOINVERT | FSHIFT);
}

// An entry of the chosen category is named first, then the others in table order, with a closing
// mark once more than two remain. For category 1 that puts undo, at index 3, before the layer
// command at index 0. For category 0 the first match is id 199 at index 1, which counts as a file
// command but has no name and so reads as unknown. In the other rows 199 is passed over as long as
// a named command is there.
TEST_F(KeyAssignTest, CurrentSettingNamesAtMostTwoCommandsAndSkipsUnknownOnes)
{
    KRArray<ACCEL> table;
    table.Add(Entry(3, 'K', 32836));
    table.Add(Entry(3, 'K', 199)); // a recent-folder id: not in the table, never named
    table.Add(Entry(3, 'K', kSave));
    table.Add(Entry(3, 'K', kUndo));
    table.Add(Entry(3, 'J', 4711));
    table.Add(Entry(3, 'H', 199));
    struct Row {
        const char* name;
        int key;
        int flags;
        int category;
        const char* expected;
    };
    const Row rows[] = {
        {"three commands", 'K', 3, 3, "レイヤー／新規レイヤー、ファイル／保存、他"},
        {"the chosen category's first", 'K', 3, 1, "編集／元に戻す、レイヤー／新規レイヤー、他"},
        {"a recent id counts as file", 'K', 3, 0, "不明、レイヤー／新規レイヤー、他"},
        {"unknown command", 'J', 3, 0, "不明"},
        {"recent id alone", 'H', 3, 5, "不明"},
        {"unused combination", 'K', 3 | FSHIFT, 0, "未使用"},
        {"no key", 0, 3, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Describe(table, row.key, row.flags, row.category), row.expected);
    }
    EXPECT_EQ(KeyAssign::FindEntry(table, main.commands, 'K', 3, 0, 0), 1) << "160 .. 199 belong to the file menu";
    // The last argument is the index to start from, so going on from 2 passes the match at 1 and
    // finds save at 2.
    EXPECT_EQ(KeyAssign::FindEntry(table, main.commands, 'K', 3, 0, 2), 2);
    EXPECT_EQ(KeyAssign::FindEntry(table, main.commands, 'J', 3, 0, 0), -1) << "an id found nowhere is skipped";
    // Category -1 accepts an entry whatever its category, so the id that no command has is found
    // as well.
    EXPECT_EQ(KeyAssign::FindEntry(table, main.commands, 'J', 3, -1, 0), 4);
}

// The dialog run, driven by the messages its controls send.
class KeyAssignDialogTest : public KeyAssignTest {
protected:
    // Runs the dialog with the script started from its message loop; the dialog's result.
    bool RunDialog(std::function<void(KeyAssignFileProcessDialog&)> script)
    {
        // The dialog object is held by the fixture and lives on after Run, until the next run
        // replaces it or the fixture goes.
        owned = std::make_unique<KeyAssignFileProcessDialog>();
        current = owned.get();
        theScript = std::move(script);
        // Timers without a window are delivered by whichever message loop is running on the
        // thread, here the dialog's own, so the script starts while Run is still blocked.
        const UINT_PTR scriptTimer = SetTimer(nullptr, 0, 10, ScriptTimer);
        const UINT_PTR guardTimer = SetTimer(nullptr, 0, 5000, GuardTimer);
        const bool result = current->Run();
        // Both timers are stopped once Run returns; a guard left running could otherwise fire
        // during a later dialog and close it.
        KillTimer(nullptr, scriptTimer);
        KillTimer(nullptr, guardTimer);
        // The script captures locals of the calling test by reference, so it must not stay behind
        // after the run.
        theScript = nullptr;
        return result;
    }
    KeyAssignFileProcessDialog& Dialog() { return *current; }
    // The controls are children of the inner dialog, GetDialogHandle, and not of the frame that
    // GetHandle returns.
    HWND Control(int id) { return GetDlgItem(Dialog().GetDialogHandle(), id); }
    void Choose(int combo, int index)
    {
        // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand, after
        // the new index is in place for the handler to read.
        SendMessageW(Control(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(Dialog().GetDialogHandle(), WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Control(combo)));
    }
    void Check(int box, bool state)
    {
        // BM_SETCHECK sends no click either. The state is set first because the click message that
        // follows does not toggle the box.
        SendMessageW(Control(box), BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(box);
    }
    void Click(int id)
    {
        SendMessageW(Dialog().GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Control(id)));
    }
    std::string ItemText(int id)
    {
        char text[256] = {};
        GetDlgItemTextA(Dialog().GetDialogHandle(), id, text, sizeof(text));
        return text;
    }
    std::string ComboEntry(int combo, int index)
    {
        char text[256] = {};
        // CB_GETLBTEXT takes no buffer size, so the entry has to fit in these 256 bytes with its
        // terminator.
        SendMessageA(Control(combo), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    int Selection(int combo) { return static_cast<int>(SendMessageW(Control(combo), CB_GETCURSEL, 0, 0)); }
    // Edit, undo, Ctrl and S, as a user gives undo the save key.
    void ChooseUndoWithCtrlS()
    {
        // The order counts: the category refills the command list, and choosing the command loads
        // its present shortcut into the key controls. Ctrl and the key come last so that they are
        // not overwritten. Command 0 of category 1 is undo, and key entry 42 is S.
        Choose(KeyAssignFileProcessDialog::kCategoryCombo, 1);
        Choose(KeyAssignFileProcessDialog::kCommandCombo, 0);
        Check(KeyAssignFileProcessDialog::kCtrlCheck, true);
        Choose(KeyAssignFileProcessDialog::kKeyCombo, 42);
    }
    bool FileExists() { return GetFileAttributesA(main.acceleratorPath.GetData()) != INVALID_FILE_ATTRIBUTES; }
    // Lists leftovers of the save's temporary files; an empty list means none remained next to the
    // key file.
    std::vector<std::string> TempFiles()
    {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data = {};
        HANDLE find = FindFirstFileA((temp.Path() + "\\*.tmp.*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return found;
        do
            found.push_back(data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
        return found;
    }

private:
    std::unique_ptr<KeyAssignFileProcessDialog> owned;
    static void CALLBACK ScriptTimer(HWND, UINT, UINT_PTR timer, DWORD)
    {
        // SetTimer repeats, so the timer is stopped before the script runs. A script that pumps
        // messages would otherwise be started again from inside itself.
        KillTimer(nullptr, timer);
        if (theScript)
            theScript(*current);
    }
    // A script that leaves the dialog open must not hang the test run.
    static void CALLBACK GuardTimer(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        // Does nothing when the dialog has already closed and its handle is gone.
        if (current && current->GetHandle())
            current->Destroy(true);
    }
    // A timer callback receives no pointer to the test object, so the script and the dialog have
    // to be reachable through statics.
    static inline std::function<void(KeyAssignFileProcessDialog&)> theScript;
    static inline KeyAssignFileProcessDialog* current = nullptr;
};

TEST_F(KeyAssignDialogTest, ListsCategoriesCommandsAndTheKeysWithNoKeyLast)
{
    // Filled in by the script while the dialog is open and checked after it has closed, when the
    // controls can no longer be read.
    std::vector<std::string> commands;
    std::vector<std::string> keys;
    int keyCount = 0;
    std::string title;
    std::string undoText;
    int undoKey = -1;
    bool ctrl = false;
    const bool ok = RunDialog([&](KeyAssignFileProcessDialog& d) {
        char caption[64] = {};
        GetWindowTextA(d.GetHandle(), caption, sizeof(caption));
        title = caption;
        EXPECT_EQ(SendMessageW(Control(1275), CB_GETCOUNT, 0, 0), 11);
        EXPECT_EQ(ComboEntry(1275, 0), "ファイル");
        EXPECT_EQ(ComboEntry(1275, 10), "ツール");
        EXPECT_EQ(Selection(1275), 0);
        for (int i = 0; i < SendMessageW(Control(1312), CB_GETCOUNT, 0, 0); i++)
            commands.push_back(ComboEntry(1312, i));
        EXPECT_EQ(Selection(1312), 0);
        keyCount = static_cast<int>(SendMessageW(Control(1282), CB_GETCOUNT, 0, 0));
        // Samples both ends and the middle of the key list. Entry 89 is the last of 90 and stands
        // for no key.
        for (int index : {0, 13, 42, 88, 89})
            keys.push_back(ComboEntry(1282, index));
        EXPECT_EQ(ItemText(1283), "ファイル／保存") << "save's Ctrl+S is shown at once";

        Choose(1275, 1);
        EXPECT_EQ(d.commandIds.GetCount(), 3);
        undoKey = Selection(1282);
        ctrl = IsDlgButtonChecked(d.GetDialogHandle(), 1278) == BST_CHECKED;
        undoText = ItemText(1283);
        // Category 7 holds the one command 32929, which has no built-in shortcut.
        Choose(1275, 7);
        Choose(1312, 0);
        EXPECT_EQ(Selection(1282), 89) << "a command without a key shows no key";
        EXPECT_EQ(ItemText(1283), "");
        Choose(1282, 42);
        EXPECT_EQ(ItemText(1283), "不明") << "plain S is a tool's, a command this table lacks";
        Check(1278, true);
        EXPECT_EQ(ItemText(1283), "ファイル／保存") << "the modifiers update the text";
        Check(1280, true);
        EXPECT_EQ(ItemText(1283), "ファイル／名前を付けて保存");
        Check(1278, false);
        Check(1280, false);
        Check(1281, true);
        EXPECT_EQ(ItemText(1283), "未使用");
        Click(IDCANCEL);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(title, "キーボード設定");
    EXPECT_EQ(commands, (std::vector<std::string>{"保存", "名前を付けて保存"}));
    EXPECT_EQ(keyCount, 90);
    EXPECT_EQ(keys, (std::vector<std::string>{"BackSpace", "Delete", "S", "_", "未設定"}));
    EXPECT_EQ(KRWin32GetNamedKey(42), 0x53);
    // The letters are consecutive in the list, and Z is seven after S: 42 + 7 = 49.
    EXPECT_EQ(undoKey, 49) << "Ctrl+Z: entry 49 is Z";
    EXPECT_TRUE(ctrl);
    EXPECT_EQ(undoText, "編集／元に戻す");
}

// The controls' dialog fills the frame's whole client area: a title bar of its own once left a
// strip of the frame at the bottom that nothing painted.
TEST_F(KeyAssignDialogTest, TheControlsFillTheWholeFrame)
{
    RECT frame = {};
    RECT inner = {};
    RECT innerClient = {};
    RunDialog([&](KeyAssignFileProcessDialog& d) {
        GetClientRect(d.GetHandle(), &frame);
        GetWindowRect(d.GetDialogHandle(), &inner);
        GetClientRect(d.GetDialogHandle(), &innerClient);
        Click(IDCANCEL);
    });
    // The client rectangle starts at 0, so its right edge is the width, while the window rectangle
    // is in screen coordinates and needs the subtraction. Comparing the inner client area too
    // shows that no border or title bar takes space from it.
    EXPECT_EQ(inner.right - inner.left, frame.right);
    EXPECT_EQ(inner.bottom - inner.top, frame.bottom);
    EXPECT_EQ(innerClient.right, frame.right);
    EXPECT_EQ(innerClient.bottom, frame.bottom);
}

TEST_F(KeyAssignDialogTest, AssignedKeyIsSavedAndInstalledOnOk)
{
    std::string text;
    const bool ok = RunDialog([&](KeyAssignFileProcessDialog&) {
        ChooseUndoWithCtrlS();
        Click(KeyAssignFileProcessDialog::kAssignButton);
        // Read before OK, because the text control goes away with the dialog.
        text = ItemText(KeyAssignFileProcessDialog::kCurrentText);
        Click(IDOK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "編集／元に戻す、ファイル／保存");
    ASSERT_EQ(main.accelerators.GetCount(), 99);
    const int undo = FindCommandEntry(main.accelerators, kUndo);
    ASSERT_GE(undo, 0);
    EXPECT_EQ(main.accelerators[undo].key, 0x53);
    EXPECT_EQ(main.accelerators[undo].fVirt, 11);
    EXPECT_NE(main.GetAccelerator(), nullptr) << "the new table is installed";
    bool folded = false;
    // The groups hold the ids of commands that share a combination, so undo has to turn up in one
    // of them now that it shares Ctrl+S with save.
    for (int g = 0; g < main.acceleratorGroups.GetCount(); g++) {
        const KRArray<uint16_t>& group = main.acceleratorGroups[g];
        for (int i = 0; i < group.GetCount(); i++)
            folded |= group[i] == kUndo;
    }
    EXPECT_TRUE(folded) << "Ctrl+S now folds save and undo";

    FILE* file = std::fopen(main.acceleratorPath.GetData(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is larger than the expected 12 + 99 * 6 = 606 bytes, so surplus data in the file
    // would show in the size.
    std::vector<unsigned char> bytes(2048);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_EQ(bytes.size(), 12u + 99u * 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KRalKRo2");
    // The entry count is a 16-bit number at offset 8, low byte first.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 99);
    // Records begin at offset 12, are 6 bytes long and follow the table's order. Within one, byte
    // 0 holds the flags, bytes 2 and 3 the key, and bytes 4 and 5 the command.
    const unsigned char* record = bytes.data() + 12 + undo * 6;
    EXPECT_EQ(record[0], 11);
    EXPECT_EQ(record[2] | record[3] << 8, 0x53);
    EXPECT_EQ(record[4] | record[5] << 8, kUndo);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(messageBoxes.empty());
}

TEST_F(KeyAssignDialogTest, CancelOrOkWithoutAssigningLeavesTableAndFileAlone)
{
    struct Row {
        const char* name;
        bool assign;
        int button;
        bool expected;
    };
    const Row rows[] = {
        {"cancel after assigning", true, IDCANCEL, false},
        {"OK without assigning", false, IDOK, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, since the main window's table is shared by both runs.
        KRArray<ACCEL> before;
        before.Copy(main.accelerators);
        const bool ok = RunDialog([&](KeyAssignFileProcessDialog&) {
            ChooseUndoWithCtrlS();
            if (row.assign)
                Click(KeyAssignFileProcessDialog::kAssignButton);
            Click(row.button);
        });
        EXPECT_EQ(ok, row.expected);
        ASSERT_EQ(main.accelerators.GetCount(), before.GetCount());
        for (int i = 0; i < before.GetCount(); i++) {
            EXPECT_EQ(main.accelerators[i].cmd, before[i].cmd);
            EXPECT_EQ(main.accelerators[i].key, before[i].key);
        }
        EXPECT_FALSE(FileExists()) << "nothing is written";
    }
}

TEST_F(KeyAssignDialogTest, NoKeyAndAssignRemovesTheCommandsKey)
{
    RunDialog([&](KeyAssignFileProcessDialog&) {
        Choose(KeyAssignFileProcessDialog::kCategoryCombo, 1);
        Choose(KeyAssignFileProcessDialog::kCommandCombo, 0);
        Choose(KeyAssignFileProcessDialog::kKeyCombo, KeyAssignFileProcessDialog::kNoKeyEntry);
        Click(KeyAssignFileProcessDialog::kAssignButton);
        Click(IDOK);
    });
    EXPECT_EQ(FindCommandEntry(main.accelerators, kUndo), -1);
    // One fewer than the 99 built-in entries: the entry is removed, not kept with an empty key.
    EXPECT_EQ(main.accelerators.GetCount(), 98);
    EXPECT_TRUE(FileExists());
}

// The file cannot be replaced while another program holds it: the user is told, the keys stay in use
// for this run, and the old file keeps its bytes.
TEST_F(KeyAssignDialogTest, FailedSaveKeepsTheNewTableAndTheOldFile)
{
    const char old[] = "old keys";
    // Share mode 0 keeps others from opening the file while the handle is held, which is what
    // makes the save fail. CREATE_NEW also requires that no key file exists yet.
    HANDLE held = CreateFileA(main.acceleratorPath.GetData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The terminating zero is left out, so the file holds exactly the eight characters compared at
    // the end.
    ASSERT_TRUE(WriteFile(held, old, sizeof(old) - 1, &written, nullptr));
    const bool ok = RunDialog([&](KeyAssignFileProcessDialog&) {
        ChooseUndoWithCtrlS();
        Click(KeyAssignFileProcessDialog::kAssignButton);
        Click(IDOK);
    });
    // Closed before the file is read back, as the exclusive handle would block fopen too.
    CloseHandle(held);
    EXPECT_TRUE(ok);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, "キーボード設定の保存に失敗しました。");
    EXPECT_EQ(messageBoxes[0].caption, "エラー");
    const int undo = FindCommandEntry(main.accelerators, kUndo);
    ASSERT_GE(undo, 0);
    EXPECT_EQ(main.accelerators[undo].key, 0x53);
    FILE* file = std::fopen(main.acceleratorPath.GetData(), "rb");
    ASSERT_NE(file, nullptr);
    char bytes[64] = {};
    const size_t n = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes, n), old);
    EXPECT_TRUE(TempFiles().empty());
}

// Set from the timer callback, which can return nothing to the test.
bool keyAssignWindowFound = false;

// Finds the dialog by window class, as the command gives the test no access to its dialog object.
// WM_CLOSE is sent rather than posted, so it has been handled before the callback returns.
void CALLBACK CloseKeyAssignWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND window = FindWindowW(L"orvik2 key assign", nullptr);
    keyAssignWindowFound = window != nullptr;
    if (window)
        SendMessageW(window, WM_CLOSE, 0, 0);
}

// The command shows the dialog from the menu with or without a document and never asks for a tool
// refresh or a message.
TEST_F(KeyAssignDialogTest, CommandIsNamedAndAlwaysAnswersNothingDone)
{
    KeyAssignFileProcess process(32974);
    EXPECT_EQ(Text(process.GetName()), "キーボード設定");
    EXPECT_EQ(process.GetCategory(), 0);
    DocumentWindow document;
    // The cast gives both list elements the type DocumentWindow*, which the braced list needs to
    // deduce its element type.
    for (DocumentWindow* target : {static_cast<DocumentWindow*>(nullptr), &document}) {
        SCOPED_TRACE(target ? "document" : "none");
        keyAssignWindowFound = false;
        // Started before Execute, whose dialog loop delivers it. Clearing the flag first keeps the
        // previous round's success from counting for this one.
        SetTimer(nullptr, 0, 20, CloseKeyAssignWindow);
        EXPECT_EQ(process.Execute(target), -1);
        EXPECT_TRUE(keyAssignWindowFound) << "the dialog was shown";
        // No window of the class may remain once the command has returned.
        EXPECT_EQ(FindWindowW(L"orvik2 key assign", nullptr), nullptr);
    }
}

} // namespace
