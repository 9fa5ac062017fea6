#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32DialogTextItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "tests/foundation/ui/DialogTestSupport.h"

namespace {

using KRWin32DialogWindowTest = DialogTest;

HWND DialogControl(KRWin32DialogWindow& dialog, int id)
{
    return GetDlgItem(dialog.GetDialogHandle(), id);
}

// Sends the dialog the command a control with that id sends.
void ControlNotifies(KRWin32DialogWindow& dialog, int id, int code)
{
    SendMessageW(dialog.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
}

} // namespace

// OK and cancel end the run with their codes, the title bar's close with the code the dialog had.
// The parent is disabled while the dialog is open and enabled after; one that was disabled
// already stays disabled.
TEST_F(KRWin32DialogWindowTest, ModalRunReturnsTheEndingCodeAndGivesTheParentBack)
{
    struct Row {
        const char* name;
        int control; // button clicked, 0: closed from the title bar
        bool parentDisabledBefore;
        int expected;
    };
    const Row rows[] = {
        {"OK", IDOK, false, 1},
        {"cancel", IDCANCEL, false, 2},
        {"title bar", 0, false, 0},
        {"OK with a disabled parent", IDOK, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PumpMessages(); // the last row's parent, a window without parent, posted a quit request
        ProbeWindow parent;
        ASSERT_TRUE(CreateTestWindow(parent));
        if (row.parentDisabledBefore)
            parent.Enable(false);
        TestDialog dialog;
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, true, {}, &parent)));
        EXPECT_FALSE(IsWindowEnabled(parent.GetHandle()));
        EXPECT_EQ(main.GetDialogWindows().Find(&dialog), 0);

        bool parentEnabledInside = true;
        const int code = RunNested([&] {
            parentEnabledInside = IsWindowEnabled(parent.GetHandle()) != FALSE;
            if (row.control)
                SendMessageW(DialogControl(dialog, row.control), BM_CLICK, 0, 0);
            else
                SendMessageW(dialog.GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        EXPECT_EQ(code, row.expected);
        EXPECT_FALSE(parentEnabledInside);
        EXPECT_FALSE(IsWindow(dialog.GetHandle()));
        EXPECT_EQ(IsWindowEnabled(parent.GetHandle()) != FALSE, !row.parentDisabledBefore);
        EXPECT_EQ(parent.GetEnableCount(), row.parentDisabledBefore ? 0 : 1);
        // Enabled before the dialog's window went, so that the activation can return to the parent.
        EXPECT_EQ(dialog.parentEnabledAtDestroy, !row.parentDisabledBefore);
        EXPECT_EQ(main.GetDialogWindows().GetCount(), 0);
        EXPECT_EQ(parent.GetOwnedWindows().GetCount(), 0);
    }
}

// Enter and Escape press the default and cancel buttons of a modal dialog through the main loop's
// dialog routing.
TEST_F(KRWin32DialogWindowTest, EnterAndEscapeEndAModalDialog)
{
    const struct {
        WPARAM key;
        int expected;
    } rows[] = {{VK_RETURN, 1}, {VK_ESCAPE, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        TestDialog dialog;
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, true, {}, &main)));
        const int code = RunNested([&] {
            HWND edit = DialogControl(dialog, TEST_EDIT);
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, row.key, 1);
        });
        EXPECT_EQ(code, row.expected);
    }
}

// A dialog forced away without closing still enables the parent it disabled: otherwise the
// application's main window would stay dead.
TEST_F(KRWin32DialogWindowTest, ForcedDestroyStillEnablesTheParent)
{
    TestDialog dialog;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, true, {}, &main)));
    EXPECT_FALSE(IsWindowEnabled(main.GetHandle()));
    dialog.SetResultCode(7);
    dialog.Destroy(true);
    EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
    EXPECT_EQ(main.GetEnableCount(), 1);
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u) << "the modal run ends with the dialog's code";
}

TEST_F(KRWin32DialogWindowTest, FixedFrameTakesTheDialogsSize)
{
    TestDialog dialog;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false)));
    const SIZE dialogSize = WindowSize(dialog.GetDialogHandle());
    const SIZE client = ClientSize(dialog.GetHandle());
    EXPECT_EQ(client.cx, dialogSize.cx);
    EXPECT_EQ(client.cy, dialogSize.cy);
    EXPECT_GT(dialogSize.cx, 100);
}

// The resizable frame keeps the info's client size, fits the dialog to it, and its sizing stops
// at the dialog's template size.
TEST_F(KRWin32DialogWindowTest, ResizableFrameKeepsItsSizeAboveTheTemplates)
{
    TestDialog dialog;
    auto info = DialogInfo(TEST_DIALOG_RESIZABLE, false);
    info->resizable = true;
    info->rect = RECT{100, 100, 600, 500};
    ASSERT_TRUE(Create(dialog, std::move(info)));
    const SIZE templateSize = dialog.GetDialogSize();
    ASSERT_LT(templateSize.cx, 500);
    ASSERT_LT(templateSize.cy, 400);
    const SIZE client = ClientSize(dialog.GetHandle());
    EXPECT_EQ(client.cx, 500);
    EXPECT_EQ(client.cy, 400);
    const SIZE fitted = ClientSize(dialog.GetDialogHandle());
    EXPECT_EQ(fitted.cx, 500);
    EXPECT_EQ(fitted.cy, 400);

    RECT dragged = {};
    GetWindowRect(dialog.GetHandle(), &dragged);
    dragged.right = dragged.left + 50;
    dragged.bottom = dragged.top + 40;
    SendMessageW(dialog.GetHandle(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(dragged.right - dragged.left - dialog.GetFrameWidth(), templateSize.cx);
    EXPECT_EQ(dragged.bottom - dragged.top - dialog.GetFrameHeight(), templateSize.cy);
}

TEST_F(KRWin32DialogWindowTest, FixedFramesStyleLosesTheSizingAndMaximiseButtons)
{
    const struct {
        bool resizable;
        DWORD expected;
    } rows[] = {{false, 0}, {true, WS_THICKFRAME}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.resizable);
        TestDialog dialog;
        auto info = DialogInfo(TEST_DIALOG_RESIZABLE, false);
        info->style = WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX;
        info->resizable = row.resizable;
        ASSERT_TRUE(Create(dialog, std::move(info)));
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog.GetHandle(), GWL_STYLE));
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), row.expected);
    }
}

// Anchors place the frame on a 3 x 3 grid over the reference's client area: centre and bottom-right
// here, and a frame larger than its reference lies left of and above the reference's origin.
TEST_F(KRWin32DialogWindowTest, AnchorPlacesTheFrameOverTheReference)
{
    KRWin32WindowCreateInfo largeInfo = TestInfo(nullptr);
    largeInfo.rect = RECT{100, 100, 801, 651};
    ProbeWindow large;
    ASSERT_TRUE(CreateTestWindow(large, largeInfo));
    KRWin32WindowCreateInfo smallInfo = TestInfo(nullptr);
    smallInfo.rect = RECT{300, 300, 340, 330};
    ProbeWindow small;
    ASSERT_TRUE(CreateTestWindow(small, smallInfo));

    struct Row {
        const char* name;
        int anchor;
        ProbeWindow* reference;
    };
    const Row rows[] = {{"centre", 4, &large}, {"bottom right", 8, &large}, {"centre of a small one", 4, &small}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDialog dialog;
        auto info = DialogInfo(TEST_DIALOG_FIXED, false);
        info->anchor = row.anchor;
        info->anchorReference = row.reference->GetHandle();
        ASSERT_TRUE(Create(dialog, std::move(info)));
        RECT frame = {};
        GetWindowRect(dialog.GetHandle(), &frame);
        const RECT reference = ClientOnScreen(row.reference->GetHandle());
        if (row.anchor == 4) {
            EXPECT_NEAR(frame.left + frame.right, reference.left + reference.right, 1);
            EXPECT_NEAR(frame.top + frame.bottom, reference.top + reference.bottom, 1);
        } else {
            EXPECT_EQ(frame.right, reference.right);
            EXPECT_EQ(frame.bottom, reference.bottom);
        }
        if (row.reference == &small) {
            EXPECT_LT(frame.left, reference.left);
            EXPECT_LT(frame.top, reference.top);
        }
    }
}

// A reference at a screen edge would put the frame partly off the screen: at every anchor the frame
// lies wholly on the monitor, at the edge it would have crossed.
TEST_F(KRWin32DialogWindowTest, AnchoredFrameStaysOnTheMonitor)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        const char* name;
        RECT reference;
    };
    const Row rows[] = {
        {"left edge", {-30, 400, 50, 460}},
        {"right edge", {width - 50, 400, width + 30, 460}},
        {"top edge", {500, -20, 580, 40}},
        {"bottom edge", {500, height - 40, 580, height + 20}},
        {"top left corner", {-30, -20, 50, 40}},
    };
    for (const Row& row : rows) {
        KRWin32WindowCreateInfo referenceInfo = TestInfo(nullptr);
        referenceInfo.rect = row.reference;
        ProbeWindow reference;
        ASSERT_TRUE(CreateTestWindow(reference, referenceInfo));
        for (int anchor = 0; anchor <= 8; anchor++) {
            SCOPED_TRACE(std::string(row.name) + " anchor " + std::to_string(anchor));
            TestDialog dialog;
            auto info = DialogInfo(TEST_DIALOG_FIXED, false);
            info->anchor = anchor;
            info->anchorReference = reference.GetHandle();
            ASSERT_TRUE(Create(dialog, std::move(info)));
            RECT frame = {};
            GetWindowRect(dialog.GetHandle(), &frame);
            ExpectOnScreen(frame);
        }
    }
}

// Without a reference of its own the anchor refers to the parent object's window.
TEST_F(KRWin32DialogWindowTest, AnchorDefaultsToTheParent)
{
    TestDialog dialog;
    auto info = DialogInfo(TEST_DIALOG_FIXED, false, {}, &main);
    info->anchor = 0;
    ASSERT_TRUE(Create(dialog, std::move(info)));
    RECT frame = {};
    GetWindowRect(dialog.GetHandle(), &frame);
    const RECT reference = ClientOnScreen(main.GetHandle());
    EXPECT_EQ(frame.left, reference.left);
    EXPECT_EQ(frame.top, reference.top);
}

namespace {

void GrowClient(KRWin32DialogWindow& dialog, int width, int height)
{
    const SIZE frame = WindowSize(dialog.GetHandle());
    const SIZE client = ClientSize(dialog.GetHandle());
    SetWindowPos(dialog.GetHandle(), nullptr, 0, 0, frame.cx - client.cx + width, frame.cy - client.cy + height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Growth moves and stretches the items from their template rectangles; a held item stays where
// the last forced layout put it, and back at the minimum every item is at its template place.
TEST_F(KRWin32DialogWindowTest, LayoutFollowsTheGrowthFromTheTemplate)
{
    TestDialog dialog;
    auto* moveAndStretch =
        new KRWin32DialogItem(TEST_LAYOUT_A, KRWin32DialogItem::kMoveRight | KRWin32DialogItem::kStretchWidth);
    auto* held = new KRWin32DialogItem(TEST_LAYOUT_B, 0x15);
    auto* down = new KRWin32DialogItem(TEST_LAYOUT_C, KRWin32DialogItem::kMoveDown | KRWin32DialogItem::kStretchHeight);
    auto info = DialogInfo(TEST_DIALOG_RESIZABLE, false, {moveAndStretch, held, down});
    info->resizable = true;
    info->rect = RECT{100, 100, 110, 110}; // below the minimum: the template layout
    ASSERT_TRUE(Create(dialog, std::move(info)));
    // A frame below the template size moves nothing left of or above its template place.
    ExpectRect(ControlRect(moveAndStretch->GetControlHandle()), moveAndStretch->GetTemplateRect());
    ExpectRect(ControlRect(down->GetControlHandle()), down->GetTemplateRect());
    const SIZE base = dialog.GetDialogSize();
    GrowClient(dialog, base.cx, base.cy);
    const RECT a0 = ControlRect(moveAndStretch->GetControlHandle());
    const RECT b0 = ControlRect(held->GetControlHandle());
    const RECT c0 = ControlRect(down->GetControlHandle());
    ExpectRect(a0, moveAndStretch->GetTemplateRect());
    ExpectRect(b0, held->GetTemplateRect());

    GrowClient(dialog, base.cx + 30, base.cy + 20);
    ExpectRect(ControlRect(moveAndStretch->GetControlHandle()), RECT{a0.left + 30, a0.top, a0.right + 60, a0.bottom});
    ExpectRect(ControlRect(held->GetControlHandle()), b0);
    ExpectRect(ControlRect(down->GetControlHandle()), RECT{c0.left, c0.top + 20, c0.right, c0.bottom + 40});

    const SIZE forced = {base.cx + 10, base.cy};
    const SIZE reference = base;
    held->Layout(&forced, &reference, nullptr, true);
    const RECT placed = {b0.left + 10, b0.top, b0.right + 20, b0.bottom};
    ExpectRect(ControlRect(held->GetControlHandle()), placed);
    GrowClient(dialog, base.cx + 50, base.cy);
    ExpectRect(ControlRect(held->GetControlHandle()), placed);

    GrowClient(dialog, base.cx, base.cy);
    ExpectRect(ControlRect(moveAndStretch->GetControlHandle()), a0);
    ExpectRect(ControlRect(down->GetControlHandle()), c0);
    // A held item moves only when forced.
    ExpectRect(ControlRect(held->GetControlHandle()), placed);
}

namespace {

// A bar docked at the top of a dialog frame.
class DockedBar : public ProbeWindow {};

} // namespace

// A bar docked in the frame keeps its band: the dialog fills the rest, and RefreshSize adds the
// band to the minimum size.
TEST_F(KRWin32DialogWindowTest, DockedBarKeepsItsBandAndRaisesTheMinimum)
{
    TestDialog dialog;
    auto info = DialogInfo(TEST_DIALOG_RESIZABLE, false);
    info->resizable = true;
    info->rect = RECT{100, 100, 500, 400};
    ASSERT_TRUE(Create(dialog, std::move(info)));
    DockedBar bar;
    KRWin32WindowCreateInfo barInfo = TestInfo(&dialog, WS_CHILD | WS_VISIBLE);
    barInfo.dockSide = KRWin32Window::kDockTop;
    barInfo.rect = RECT{0, 0, 400, 25};
    ASSERT_TRUE(CreateTestWindow(bar, barInfo));
    dialog.GetDockedWindows().Add(&bar);
    dialog.RefreshSize();

    const RECT placed = ControlRect(dialog.GetDialogHandle());
    const SIZE barSize = WindowSize(bar.GetHandle());
    EXPECT_EQ(placed.top, barSize.cy);
    EXPECT_EQ(placed.bottom, 300);

    RECT dragged = {};
    GetWindowRect(dialog.GetHandle(), &dragged);
    dragged.bottom = dragged.top + 10;
    SendMessageW(dialog.GetHandle(), WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(dragged.bottom - dragged.top - dialog.GetFrameHeight(), dialog.GetDialogSize().cy + barSize.cy);
}

TEST_F(KRWin32DialogWindowTest, ItemsAreFoundByIdHandleAndIndex)
{
    TestDialog dialog;
    auto* edit = new KRWin32DialogItemEditBox(TEST_EDIT);
    auto* text = new KRWin32DialogItemStaticText(TEST_STATIC);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {edit, nullptr, text})));
    ASSERT_EQ(dialog.GetItems()->GetCount(), 2) << "null entries are skipped";
    EXPECT_EQ(dialog.FindItem(TEST_STATIC), text);
    EXPECT_EQ(dialog.FindItemIndex(TEST_STATIC), 1);
    EXPECT_EQ(dialog.FindItemIndex(4242), -1);
    EXPECT_EQ(dialog.FindItemByHandle(DialogControl(dialog, TEST_EDIT)), edit);
    EXPECT_EQ(dialog.GetItemAt(0), edit);
    EXPECT_EQ(dialog.GetItemAt(-1), nullptr);
    EXPECT_EQ(dialog.GetItemAt(2), nullptr);

    dialog.EnableItems(false);
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_FALSE(text->IsEnabled());
    edit->Enable(true);
    dialog.ToggleItemsEnabled();
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_TRUE(text->IsEnabled());
}

// The items belong to the window once it took them over and go with its window; the controls get
// their own procedures back first.
TEST_F(KRWin32DialogWindowTest, DestroyReleasesTheItemsAndTheirSubclasses)
{
    TestDialog dialog;
    auto* item = new KRWin32DialogItem(TEST_PUSH, 0, KRWin32DialogBaseItem::kFocusToFrame);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {item})));
    HWND push = DialogControl(dialog, TEST_PUSH);
    EXPECT_EQ(GetWindowLongPtrW(push, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(KRWin32DialogBaseItem::ControlProcedure));

    // Watching the control's procedure through the window's destruction: it must be the
    // control's own again by the time the control is destroyed.
    static LONG_PTR procedureAtDestroy = 0;
    struct Watch {
        static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
        {
            const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (code == HC_ACTION && message->message == WM_DESTROY && GetDlgCtrlID(message->hwnd) == TEST_PUSH)
                procedureAtDestroy = GetWindowLongPtrW(message->hwnd, GWLP_WNDPROC);
            return CallNextHookEx(nullptr, code, wParam, lParam);
        }
    };
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, Watch::Hook, nullptr, GetCurrentThreadId());
    DestroyWindow(dialog.GetHandle());
    UnhookWindowsHookEx(hook);
    EXPECT_NE(procedureAtDestroy, 0);
    EXPECT_NE(procedureAtDestroy, reinterpret_cast<LONG_PTR>(KRWin32DialogBaseItem::ControlProcedure));
    EXPECT_EQ(dialog.GetItems()->GetCount(), 0);
}

// A click on the dialog's background with no capture anywhere takes the focus to the frame.
TEST_F(KRWin32DialogWindowTest, ClickOnTheBackgroundFocusesTheFrame)
{
    TestDialog dialog;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false)));
    SetFocus(DialogControl(dialog, TEST_EDIT));
    ASSERT_EQ(GetFocus(), DialogControl(dialog, TEST_EDIT));
    ReleaseCapture();
    SendMessageW(dialog.GetDialogHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(GetFocus(), dialog.GetHandle());
}

// With focus first control (the modal default) the frame passes its focus into the dialog.
TEST_F(KRWin32DialogWindowTest, FrameFocusGoesToTheFirstTabStop)
{
    const struct {
        bool focusFirst;
        int expected; // control id, 0: the frame keeps it
    } rows[] = {{true, TEST_EDIT}, {false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.focusFirst);
        TestDialog dialog;
        auto info = DialogInfo(TEST_DIALOG_FIXED, false);
        info->focusFirstControl = row.focusFirst;
        ASSERT_TRUE(Create(dialog, std::move(info)));
        SetFocus(nullptr);
        SetFocus(dialog.GetHandle());
        EXPECT_EQ(GetFocus(), row.expected ? DialogControl(dialog, row.expected) : dialog.GetHandle());
    }
}

// Commands of the dialog's controls reach their items; ids no item has fall to the standard
// commands, of which 105 closes the frame.
TEST_F(KRWin32DialogWindowTest, CommandsGoToItemsThenToTheStandardCommands)
{
    class CommandItem : public KRWin32DialogItem {
    public:
        CommandItem() : KRWin32DialogItem(TEST_PUSH) {}
        int64_t OnCommand(int id, int code, LPARAM) override
        {
            seen.push_back(id * 1000 + code);
            return 0;
        }
        std::vector<int> seen;
    };
    TestDialog dialog;
    auto* item = new CommandItem;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {item})));
    SendMessageW(DialogControl(dialog, TEST_PUSH), BM_CLICK, 0, 0);
    ASSERT_EQ(item->seen.size(), 1u);
    EXPECT_EQ(item->seen[0], TEST_PUSH * 1000 + BN_CLICKED);
    EXPECT_EQ(dialog.OnCommand(dialog.GetHandle(), 4711, 0), 1);

    // 104 opens the about box (a timer inside its modal loop closes it), 105 closes the frame.
    HWND frame = dialog.GetHandle();
    static HWND aboutBox = nullptr;
    static HWND aboutOwner = nullptr;
    aboutBox = nullptr;
    aboutOwner = frame;
    struct About {
        static BOOL CALLBACK Find(HWND hwnd, LPARAM)
        {
            if (GetWindow(hwnd, GW_OWNER) != aboutOwner || !GetDlgItem(hwnd, KRWin32StandardWindow::kAboutVersionItem))
                return TRUE;
            aboutBox = hwnd;
            return FALSE;
        }
        static void CALLBACK Close(HWND, UINT, UINT_PTR timer, DWORD)
        {
            KillTimer(nullptr, timer);
            EnumThreadWindows(GetCurrentThreadId(), Find, 0);
            if (aboutBox)
                PostMessageW(aboutBox, WM_COMMAND, IDOK, 0);
        }
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, About::Close);
    ControlNotifies(dialog, KRWin32StandardWindow::kCommandAbout, 0);
    KillTimer(nullptr, timer);
    EXPECT_NE(aboutBox, nullptr);

    SendMessageW(frame, WM_COMMAND, KRWin32StandardWindow::kCommandClose, 0);
    EXPECT_FALSE(IsWindow(frame));
}

namespace {

// Records the messages the dialog routes to it and claims the mouse capture when told to.
class RoutedItem : public KRWin32DialogItem {
public:
    RoutedItem() : KRWin32DialogItem(TEST_PUSH) {}
    bool HasCapture() override { return capturing; }
    void OnDrawItem(int id, DRAWITEMSTRUCT*) override { messages.push_back(WM_DRAWITEM + id); }
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM) override
    {
        if (hwnd == controlHandle)
            messages.push_back(message);
        return 0;
    }
    std::vector<UINT> messages;
    bool capturing = false;
};

} // namespace

// Notifications, drawing, scroll messages of a control and the mouse while an item holds the
// capture reach the item the control belongs to.
TEST_F(KRWin32DialogWindowTest, ControlMessagesReachTheirItems)
{
    TestDialog dialog;
    auto* item = new RoutedItem;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {item})));
    HWND dialogHandle = dialog.GetDialogHandle();
    HWND push = DialogControl(dialog, TEST_PUSH);
    NMHDR header = {push, TEST_PUSH, NM_CLICK};
    SendMessageW(dialogHandle, WM_NOTIFY, TEST_PUSH, reinterpret_cast<LPARAM>(&header));
    DRAWITEMSTRUCT draw = {};
    draw.CtlID = TEST_PUSH;
    SendMessageW(dialogHandle, WM_DRAWITEM, TEST_PUSH, reinterpret_cast<LPARAM>(&draw));
    SendMessageW(dialogHandle, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(push));
    SendMessageW(dialogHandle, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(push));
    SendMessageW(dialogHandle, WM_MOUSEMOVE, 0, 0); // nobody holds the capture
    SetCapture(push);
    SendMessageW(dialogHandle, WM_MOUSEMOVE, 0, 0); // the item does not claim it
    item->capturing = true;
    SendMessageW(dialogHandle, WM_MOUSEMOVE, 0, 0);
    SendMessageW(dialogHandle, WM_LBUTTONUP, 0, 0);
    ReleaseCapture();
    const std::vector<UINT> expected = {WM_NOTIFY,   WM_DRAWITEM + TEST_PUSH, WM_HSCROLL, WM_VSCROLL, WM_MOUSEMOVE,
                                        WM_LBUTTONUP};
    EXPECT_EQ(item->messages, expected);
}

TEST_F(KRWin32DialogWindowTest, CreationFailuresAreLogged)
{
    {
        TestDialog dialog;
        auto info = DialogInfo(4242, false);
        TraceCapture capture;
        EXPECT_FALSE(dialog.CreateAndShow(info.get()));
        EXPECT_EQ(capture.Text(), "[KRWin32DialogWindow::PostCreate]ダイアログの作成に失敗した。リソースID=4242\n");
    }
    {
        TestDialog dialog;
        auto* later = new KRWin32DialogItemEditBox(TEST_EDIT);
        auto info = DialogInfo(TEST_DIALOG_FIXED, false,
                               {new KRWin32DialogItemEditBox(TEST_EDIT), new KRWin32DialogItem(4343), later});
        TraceCapture capture;
        EXPECT_FALSE(dialog.CreateAndShow(info.get()));
        EXPECT_EQ(capture.Text(), "[KRWin32DialogBaseItem::OnInitDialog]ダイアログにアイテムID4343が存在しません\n");
        // Taken over before the failure: the window's; after it: still the record's.
        EXPECT_EQ(dialog.GetItems()->GetCount(), 2);
        EXPECT_EQ(info->items[2], later);
    }
    TestDialog dialog;
    KRWin32WindowCreateInfo plain = TestInfo();
    TraceCapture capture;
    EXPECT_FALSE(dialog.CreateAndShow(&plain));
    EXPECT_EQ(capture.Text(), "[KRWin32DialogWindow::PreCreate]ウィンドウ生成情報が指定されていません。\n");
    EXPECT_FALSE(dialog.PostCreate(nullptr));
}

// A window whose creation failed after it joined the main window's list must not stay there once
// it is deleted: the main loop would reach a deleted object.
TEST_F(KRWin32DialogWindowTest, DeletingAFailedWindowLeavesTheMainWindowsList)
{
    HWND frame = nullptr;
    {
        KRWin32DialogWindow dialog(GetModuleHandleW(nullptr));
        auto info = DialogInfo(TEST_DIALOG_FIXED, false, {new KRWin32DialogItem(4343)});
        EXPECT_FALSE(dialog.CreateAndShow(info.get()));
        EXPECT_EQ(main.GetDialogWindows().GetCount(), 1);
        frame = dialog.GetHandle();
    }
    EXPECT_EQ(main.GetDialogWindows().GetCount(), 0);
    DestroyWindow(frame);
}
