#include <string>
#include <vector>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandAllToolWindows = 32909;
constexpr int kCommandColourWindow = 32922;

// "Window.dat": a 12-byte header and the frame's rectangle, then per tool window its rectangle and
// its visibility byte.
constexpr size_t kFirstFlag = 12 + 16 + 16;
constexpr size_t kFlagStride = 17;
constexpr size_t kWindowDataSize = 12 + 16 + 8 * kFlagStride;

class ToolWindowRunTest : public ProgramDriverTest {
protected:
    // The tool windows the program opens, by title.
    std::vector<HWND> ToolWindows()
    {
        std::vector<HWND> windows;
        const wchar_t* const titles[] = {L"編集モード", L"ブラシ設定", L"カラー",     L"パレット",
                                         L"ブラシリスト", L"レイヤー*", L"プレビュー", L"テクスチャリスト"};
        for (const wchar_t* title : titles)
            windows.push_back(FindProcessWindow(program.Id(), nullptr, title));
        return windows;
    }
    static int VisibleCount(const std::vector<HWND>& windows)
    {
        int count = 0;
        for (HWND window : windows)
            count += window && IsWindowVisible(window) ? 1 : 0;
        return count;
    }
};

} // namespace

// On a first run every tool window is shown; the command hides them all and the second use brings
// the same ones back.
TEST_F(ToolWindowRunTest, AllToolWindowsHideAndComeBack)
{
    ASSERT_TRUE(StartProgram());
    std::vector<HWND> windows;
    ASSERT_TRUE(WaitFor("the tool windows", [&] {
        windows = ToolWindows();
        return VisibleCount(windows) == 8;
    }));
    ASSERT_TRUE(ChooseMenuItem(kCommandAllToolWindows));
    ASSERT_TRUE(WaitFor("every tool window hidden", [&] { return VisibleCount(windows) == 0; }));
    ASSERT_TRUE(ChooseMenuItem(kCommandAllToolWindows));
    ASSERT_TRUE(WaitFor("the tool windows shown again", [&] { return VisibleCount(windows) == 8; }));
    ASSERT_TRUE(Exit());
}

// The colour window hidden through its view command stays hidden for the next start; the other
// seven keep their first-run flags.
TEST_F(ToolWindowRunTest, HiddenColourWindowIsKeptInWindowData)
{
    ASSERT_TRUE(StartProgram());
    HWND colour = nullptr;
    ASSERT_TRUE(WaitFor("the colour window", [&] {
        colour = FindProcessWindow(program.Id(), nullptr, L"カラー");
        return colour && IsWindowVisible(colour);
    }));
    ASSERT_TRUE(ChooseMenuItem(kCommandColourWindow));
    ASSERT_TRUE(WaitFor("the colour window hidden", [&] { return !IsWindowVisible(colour); }));
    ASSERT_TRUE(Exit());

    const std::string data = TempFolder::ReadAll(File("Window.dat"));
    ASSERT_EQ(data.size(), kWindowDataSize);
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const size_t at = kFirstFlag + i * kFlagStride;
        EXPECT_EQ(static_cast<int>(data[at]), i == 2 ? 0 : 1);
    }
    EXPECT_EQ(kFirstFlag + 2 * kFlagStride, 78u);
}
