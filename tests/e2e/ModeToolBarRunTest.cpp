#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kFillTool = 12;
constexpr int kToleranceEdit = 1208;
// "Option.dat": the header (12 bytes), eight shape records (7 each), two sides, four effect pairs
// (5 each), four blur values, three anti-alias flags and the same-colour tool's tolerance record
// (6) come before the fill tool's tolerance.
constexpr size_t kFillToleranceOffset = 12 + 8 * 7 + 2 * 4 + 4 * 5 + 4 * 4 + 3 + 6;

int32_t Int32At(const std::string& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

// The fill tool chosen by its button shows its sheet; the tolerance typed into it and left is kept
// in "Option.dat" at exit.
TEST_F(ProgramDriverTest, TheFillToolsToleranceIsKeptInOptionDat)
{
    ASSERT_TRUE(StartProgram());
    HWND bar = nullptr;
    ASSERT_TRUE(WaitFor("the tool-mode bar", [&] {
        bar = FindProcessWindow(program.Id(), nullptr, L"編集モード");
        return bar != nullptr;
    }));
    HWND buttons = FindWindowExW(bar, nullptr, TOOLBARCLASSNAMEW, nullptr);
    ASSERT_TRUE(buttons);
    // A click checks the button in the bar, which then tells the window.
    SendMessageW(buttons, TB_CHECKBUTTON, 500 + kFillTool, MAKELPARAM(TRUE, 0));
    PostMessageW(bar, WM_COMMAND, MAKEWPARAM(500 + kFillTool, BN_CLICKED), reinterpret_cast<LPARAM>(buttons));
    HWND edit = nullptr;
    ASSERT_TRUE(WaitFor("the fill tool's sheet", [&] {
        edit = FindControl(bar, kToleranceEdit, L"Edit");
        // The sheet is shown inside the bar, which itself may be hidden.
        return edit && (GetWindowLongW(GetParent(edit), GWL_STYLE) & WS_VISIBLE) != 0;
    }));
    const LRESULT state = SendMessageW(buttons, TB_GETSTATE, 500 + kFillTool, 0);
    EXPECT_TRUE(state != -1 && (state & TBSTATE_CHECKED));

    ASSERT_TRUE(SetText(edit, L"37"));
    PostMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(kToleranceEdit, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(edit));
    ASSERT_TRUE(Exit());

    const std::string options = TempFolder::ReadAll(File("Option.dat"));
    ASSERT_GT(options.size(), kFillToleranceOffset + 4);
    EXPECT_EQ(options.substr(0, 8), "KRo2OPti");
    EXPECT_EQ(Int32At(options, 8), 5);
    EXPECT_EQ(Int32At(options, kFillToleranceOffset), 37);
}
