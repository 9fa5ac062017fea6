#include "ProgramDriver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr int kCommandVersion = 104;

class HelpRunTest : public ProgramDriverTest {};

} // namespace

// The version box opens without any document and closes with its OK button, leaving the program
// running to a clean exit.
TEST_F(HelpRunTest, VersionBoxOpensWithoutADocumentAndCloses)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_EQ(ActiveTitle(), L"");
    ASSERT_TRUE(ChooseMenuItem(kCommandVersion));
    HWND box = WaitForDialog("the version box", L"バージョン情報");
    ASSERT_TRUE(box);
    Press(box, IDOK);
    ASSERT_TRUE(WaitForGone("the version box closes", box));
    ASSERT_TRUE(Exit());
}

namespace {

constexpr int kCommandKeyboard = 32974;
constexpr int kCategoryCombo = 1275;
constexpr int kCommandCombo = 1312;
constexpr int kCtrlCheck = 1278;
constexpr int kKeyCombo = 1282;
constexpr int kAssignButton = 1284;
constexpr int kUndo = 32830;

// Picks the entry with the text in a combo box of a dialog, as a pick from its list reports it.
bool ChooseEntry(HWND dialog, int id, const wchar_t* text)
{
    HWND combo = FindControl(dialog, id, nullptr);
    if (!combo)
        return false;
    DWORD_PTR index = 0;
    if (!SendMessageTimeoutW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &index) ||
        static_cast<LRESULT>(index) == CB_ERR)
        return false;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(combo, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, 5000, &result);
    SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo),
                        SMTO_ABORTIFHUNG, 5000, &result);
    return true;
}

} // namespace

// The keyboard settings give undo the save key: after exit "Accelerator.dat" holds the 99 keys with
// undo on Ctrl+S, and no temporary file of the save is left.
TEST_F(HelpRunTest, KeyboardSettingsGiveUndoTheSaveKey)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ChooseMenuItem(kCommandKeyboard));
    HWND dialog = WaitForDialog("the keyboard settings", L"キーボード設定");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ChooseEntry(dialog, kCategoryCombo, L"編集"));
    ASSERT_TRUE(ChooseEntry(dialog, kCommandCombo, L"元に戻す"));
    HWND ctrl = FindControl(dialog, kCtrlCheck, nullptr);
    ASSERT_TRUE(ctrl);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(ctrl, BM_SETCHECK, BST_CHECKED, 0, SMTO_ABORTIFHUNG, 5000, &result);
    SendMessageTimeoutW(GetParent(ctrl), WM_COMMAND, MAKEWPARAM(kCtrlCheck, BN_CLICKED), reinterpret_cast<LPARAM>(ctrl),
                        SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(ChooseEntry(dialog, kKeyCombo, L"S"));
    Press(dialog, kAssignButton);
    Press(dialog, IDOK);
    ASSERT_TRUE(WaitForGone("the keyboard settings close", dialog));
    // The file is written once the dialog's own message loop has ended: a command posted before that
    // could reach that loop.
    ASSERT_TRUE(WaitFor("Accelerator.dat written", [this] { return TempFolder::Exists(File("Accelerator.dat")); }));
    ASSERT_TRUE(Exit());

    FILE* file = std::fopen(File("Accelerator.dat").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<char> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.data(), 8), "KRalKRo2");
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 8, 4);
    ASSERT_EQ(count, 99);
    ASSERT_EQ(bytes.size(), 12u + 99u * sizeof(ACCEL));
    bool found = false;
    for (int i = 0; i < count; i++) {
        ACCEL record = {};
        std::memcpy(&record, bytes.data() + 12 + i * sizeof(ACCEL), sizeof(ACCEL));
        if (record.cmd != kUndo)
            continue;
        found = true;
        EXPECT_EQ(record.key, 0x53);
        EXPECT_EQ(record.fVirt, 11);
    }
    EXPECT_TRUE(found) << "undo keeps an entry";
    WIN32_FIND_DATAA data = {};
    HANDLE left = FindFirstFileA(File("*.tmp.*").c_str(), &data);
    EXPECT_EQ(left, INVALID_HANDLE_VALUE) << data.cFileName;
    if (left != INVALID_HANDLE_VALUE)
        FindClose(left);
}
