#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "app/panels/PaletteDialog.h"
#include "app/panels/TextureListDialog.h"

namespace {

// The tool windows whose size the user sets, each opened as the frame opens it.
struct ResizableToolWindow {
    const char* name;
    int index; // in the main window's tool-window rectangles
    std::function<KRWin32DialogWindow*(MainWindow*)> open;
};

const std::vector<ResizableToolWindow>& ResizableToolWindows()
{
    static const std::vector<ResizableToolWindow> windows = {
        {"palette", PaletteDialog::kToolWindowIndex, [](MainWindow* m) { return PaletteDialog::Open(m); }},
        {"brush list", 4, [](MainWindow* m) { return BrushListDialog::Open(m); }},
        {"texture list", 5, [](MainWindow* m) { return TextureListDialog::Open(m); }},
        {"layers", 6, [](MainWindow* m) { return LayerDialogWindow::Open(m); }},
    };
    return windows;
}

struct Controls {
    std::vector<HWND> list;
};

BOOL CALLBACK CollectControl(HWND window, LPARAM parameter)
{
    reinterpret_cast<Controls*>(parameter)->list.push_back(window);
    return TRUE;
}

// Every control of the window lies inside the frame's client area, and every button (check boxes
// too) is what the pointer meets at its middle: no other control lies over it.
void ExpectControlsReachable(KRWin32DialogWindow& window)
{
    RECT client = {};
    GetClientRect(window.GetHandle(), &client);
    MapWindowPoints(window.GetHandle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    Controls controls;
    EnumChildWindows(window.GetDialogHandle(), CollectControl, reinterpret_cast<LPARAM>(&controls));
    EXPECT_FALSE(controls.list.empty());
    for (HWND control : controls.list) {
        if (!(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE))
            continue;
        SCOPED_TRACE(GetDlgCtrlID(control));
        RECT rect = {};
        GetWindowRect(control, &rect);
        EXPECT_GE(rect.left, client.left);
        EXPECT_GE(rect.top, client.top);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
        wchar_t kind[32] = {};
        GetClassNameW(control, kind, 32);
        if (std::wstring(kind) != L"Button")
            continue;
        POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ScreenToClient(window.GetDialogHandle(), &middle);
        EXPECT_EQ(ChildWindowFromPointEx(window.GetDialogHandle(), middle, CWP_SKIPINVISIBLE), control);
    }
}

class ToolWindowPlacementTest : public PanelTest {};

} // namespace

// At the default places of both layouts, and again once the user made the window larger, every
// control of the resizable tool windows shows and their buttons take clicks: the templates were
// larger than the default places, and the growing list covered the buttons below it.
TEST_F(ToolWindowPlacementTest, ButtonsShowAndTakeClicksAtTheDefaultSizeAndWhenEnlarged)
{
    const struct {
        const char* name;
        RECT frame;
    } layouts[] = {{"short frame", {0, 0, 1024, 760}}, {"tall frame", {0, 0, 1280, 1000}}};
    for (const auto& layout : layouts) {
        MainWindow::GetDefaultToolWindowRects(layout.frame, main.toolWindowRects);
        for (const ResizableToolWindow& kind : ResizableToolWindows()) {
            SCOPED_TRACE(std::string(layout.name) + ", " + kind.name);
            PanelPtr<KRWin32DialogWindow> window(kind.open(&main));
            ASSERT_TRUE(window);
            RECT placed = {};
            GetWindowRect(window->GetHandle(), &placed);
            const RECT& wanted = main.toolWindowRects[kind.index];
            EXPECT_EQ(placed.right - placed.left, wanted.right - wanted.left) << "the default width";
            EXPECT_EQ(placed.bottom - placed.top, wanted.bottom - wanted.top) << "the default height";
            ExpectControlsReachable(*window);

            SetWindowPos(window->GetHandle(), nullptr, 0, 0, placed.right - placed.left + 120,
                         placed.bottom - placed.top + 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            ExpectControlsReachable(*window);
        }
    }
}
