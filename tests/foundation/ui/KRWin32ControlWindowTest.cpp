/*
 * Checks a window that hosts a single child control and keeps it sized to the area its docked bars
 * leave free. HostWindow supplies the control's class, style and id when the base class asks for
 * them during creation. The tests then compare the control's position and focus with the host's,
 * or expect creation to fail.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32ControlWindow.h"
#include "foundation/ui/KRWin32StatusBar.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// Hosts one control of the class it is given (none: no control info at all).
class HostWindow : public KRWin32ControlWindow {
public:
    explicit HostWindow(const char* controlClass)
        : KRWin32ControlWindow(GetModuleHandleW(nullptr)), controlClass(controlClass)
    {
    }
    // Cleans up when a failed assertion leaves a test before its own DestroyWindow. IsWindow skips
    // a handle whose window is already gone.
    ~HostWindow() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }
    KRWin32ControlCreateInfo* GetControlCreateInfo(KRWin32WindowCreateInfo*) override
    {
        if (!controlClass)
            return nullptr;
        // A new object is made for each call and handed to the caller; nothing in this class keeps
        // or deletes it.
        KRWin32ControlCreateInfo* control = new KRWin32ControlCreateInfo;
        control->className = controlClass;
        control->style = WS_CHILD | WS_VISIBLE;
        control->id = 77;
        return control;
    }
    const char* controlClass;
};

RECT RectInParent(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

using KRWin32ControlWindowTest = WindowTest;

} // namespace

// The control takes what the docked bars leave, and keeps to it when the window is resized.
TEST_F(KRWin32ControlWindowTest, ControlFillsTheAreaTheBarsLeave)
{
    HostWindow window("EDIT");
    ASSERT_TRUE(CreateTestWindow(window, TestInfo(nullptr, WS_POPUP | WS_THICKFRAME)));
    HWND control = window.GetControlHandle();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetDlgCtrlID(control), 77);
    EXPECT_EQ(GetFocus(), control);
    RECT client = {};
    GetClientRect(window.GetHandle(), &client);
    ExpectRect(RectInParent(control), client);

    KRWin32StatusBar bar(GetModuleHandleW(nullptr));
    KRWin32WindowCreateInfo barInfo;
    barInfo.parent = &window;
    ASSERT_TRUE(bar.CreateAndShow(&barInfo));
    // The test does not ask for a layout itself: the size change alone has to move the bar to the
    // new bottom and shrink the control to end at the bar's top.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window.GetHandle(), &client);
    const RECT barRect = RectInParent(bar.GetHandle());
    EXPECT_EQ(barRect.bottom, client.bottom);
    ExpectRect(RectInParent(control), RECT{0, 0, client.right, barRect.top});

    SetFocus(window.GetHandle());
    EXPECT_EQ(GetFocus(), control) << "the window hands its focus to the control";
    // The bar is declared after the host and so is destructed before it. Destroying the window
    // here lets both objects see their windows go.
    DestroyWindow(window.GetHandle());
}

TEST_F(KRWin32ControlWindowTest, CreationFailsWithoutAControl)
{
    {
        HostWindow window(nullptr);
        EXPECT_FALSE(CreateTestWindow(window));
        EXPECT_EQ(window.GetControlHandle(), nullptr);
    }
    {
        HostWindow window("");
        TraceCapture capture;
        EXPECT_FALSE(CreateTestWindow(window));
        EXPECT_EQ(capture.Text(), "[KRWin32ControlWindow::CreateControl]生成するコントロールが指定されていません。\n");
    }
    {
        // Control info is supplied this time, but no window class of this name is registered, so
        // creating the control fails and the host's creation must fail with it.
        HostWindow window("NoSuchControlClass");
        EXPECT_FALSE(CreateTestWindow(window));
        EXPECT_EQ(window.GetControlHandle(), nullptr);
    }
}
