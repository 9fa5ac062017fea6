/*
 * Runs KRWin32Window against the live Win32 API: windows are created, sent messages and destroyed,
 * and the outcome is read back both from the object and from the system. Three aliases of the
 * WindowTest fixture split the tests into creation, message dispatch and window state.
 * SendMessageW and DestroyWindow call the window procedure before they return, so what a
 * ProbeWindow or a hook recorded can be checked on the next line. Tests that need a main window
 * point the shared theMainWindow at a local object. Tables of rows carry the cases that differ
 * only in input and expected result.
 */
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <memory>

#include <gtest/gtest.h>

#include "app/canvas/TabletStatus.h"
#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32Window.h"
#include "tests/foundation/ui/WindowTestSupport.h"

using KRWin32WindowCreateTest = WindowTest;

TEST_F(KRWin32WindowCreateTest, DefaultInfoGivesTheDefaultClientAreaClassAndKey)
{
    // Window classes are looked up by name and module, so the object and the class lookup at the
    // end must use this same instance.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    {
        // The inner block ends the object's life before the class lookup that follows it. The
        // class can only go once its last window has gone, which is why the window is destroyed
        // inside the block.
        ProbeWindow window(instance);
        ASSERT_TRUE(window.CreateAndShow(nullptr));
        HWND hwnd = window.GetHandle();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(KRWin32Window::FromHandle(hwnd), &window);
        EXPECT_EQ(Wide(window.GetWindowClassName()), L"KRApp");
        EXPECT_EQ(Narrow(window.GetRegistryKey()), "Software\\haldo\\KRApp");
        // The default position and size describe the client area in screen coordinates, not the
        // outer frame: 32 + 736 = 768 on the right and 48 + 414 = 462 at the bottom.
        ExpectRect(ClientOnScreen(hwnd), RECT{32, 48, 32 + 736, 48 + 414});
        ExpectRect(window.GetPlacementRect(), RECT{32, 48, 768, 462});
        EXPECT_EQ(window.GetClientWidth(), 736);
        EXPECT_EQ(window.GetClientHeight(), 414);
        RECT outer = {};
        GetWindowRect(hwnd, &outer);
        // The frame size is the outer size less the client size, both borders together. Border and
        // caption sizes depend on the system's settings, so the test measures the outer rectangle
        // instead of expecting fixed numbers.
        EXPECT_EQ(window.GetFrameWidth(), (outer.right - outer.left) - 736);
        EXPECT_EQ(window.GetFrameHeight(), (outer.bottom - outer.top) - 414);
        // A top window without icon of its own gets the application icon, and the arrow cursor.
        EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON)),
                  LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));
        EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR)),
                  LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        EXPECT_EQ(GetClassLongPtrW(hwnd, GCL_STYLE), static_cast<ULONG_PTR>(0x1003));
        // The destroy messages are delivered inside this call, so the object must already have
        // dropped its handle when it returns.
        DestroyWindow(hwnd);
        EXPECT_EQ(window.GetHandle(), nullptr) << "the object kept the handle of a destroyed window";
    }
    // The object registered the class, so deleting it unregistered the class again.
    WNDCLASSEXW wc = {sizeof(wc)};
    EXPECT_FALSE(GetClassInfoExW(instance, L"KRApp", &wc));
}

TEST_F(KRWin32WindowCreateTest, RectangleIsTheClientAreaUnlessTheWindowRectangleIsGiven)
{
    struct Row {
        const char* name;
        DWORD style;
        bool windowRectGiven;
    };
    const Row rows[] = {
        {"client area", WS_OVERLAPPEDWINDOW, false},
        {"client area beside scroll bars", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, false},
        {"whole window", WS_OVERLAPPEDWINDOW, true},
        {"popup client area", WS_POPUP | WS_BORDER, false},
    };
    // 320 by 240 pixels. Rows that leave windowRectGiven false need this as the client area, with
    // caption, borders and scroll bars added around it; the whole-window row needs it as the outer
    // edge, which leaves less room for the client area.
    const RECT wanted = {140, 120, 460, 360};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeWindow window;
        KRWin32WindowCreateInfo info = TestInfo(nullptr, row.style);
        info.showCommand = SW_HIDE; // placement needs no showing, and a hidden window is quickly gone
        info.rect = wanted;
        info.windowRectGiven = row.windowRectGiven;
        ASSERT_TRUE(window.CreateAndShow(&info));
        // GetWindowRect measures the outer edge and ClientOnScreen the inner one, so each kind of
        // row is compared with the rectangle its flag refers to. Measuring the wrong one would be
        // off by the frame.
        if (row.windowRectGiven) {
            RECT outer = {};
            GetWindowRect(window.GetHandle(), &outer);
            ExpectRect(outer, wanted);
        } else {
            ExpectRect(ClientOnScreen(window.GetHandle()), wanted);
            ExpectRect(window.GetPlacementRect(), wanted);
        }
    }
}

TEST_F(KRWin32WindowCreateTest, ChildrenGetIdsKeysAndClassNamesFromTheirParent)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    const std::wstring parentClass = Wide(parent.GetWindowClassName());

    auto first = std::make_unique<ProbeWindow>();
    auto second = std::make_unique<ProbeWindow>();
    KRWin32WindowCreateInfo info1 = TestInfo(&parent, WS_CHILD | WS_VISIBLE);
    // With no class name given, the object builds one from the parent's class name and the child
    // id. The info for the second child is emptied too, so both derived names can be compared
    // below.
    info1.className.Empty();
    KRWin32WindowCreateInfo info2 = TestInfo(&parent, WS_CHILD | WS_VISIBLE);
    info2.className.Empty();
    // The order of these two calls decides the ids: the parent's counter hands out 1000 to the
    // first child created and 1001 to the second.
    ASSERT_TRUE(first->CreateAndShow(&info1));
    ASSERT_TRUE(second->CreateAndShow(&info2));

    EXPECT_EQ(first->GetChildId(), 1000);
    EXPECT_EQ(second->GetChildId(), 1001);
    // The last part of the key is the child id as four lower-case hex digits: 1000 is 03e8 and
    // 1001 is 03e9. The class name uses the same id in decimal.
    EXPECT_EQ(Narrow(first->GetRegistryKey()), "Software\\haldo\\KRApp\\03e8");
    EXPECT_EQ(Narrow(second->GetRegistryKey()), "Software\\haldo\\KRApp\\03e9");
    EXPECT_EQ(Wide(first->GetWindowClassName()), parentClass + L"_Child1000");
    EXPECT_EQ(Wide(second->GetWindowClassName()), parentClass + L"_Child1001");
    EXPECT_EQ(GetDlgCtrlID(first->GetHandle()), 1000);
    EXPECT_EQ(GetParent(second->GetHandle()), parent.GetHandle());
    EXPECT_EQ(first->GetParent(), &parent);

    // Destroying the older child gives no id back while the younger one lives...
    DestroyWindow(first->GetHandle());
    EXPECT_EQ(first->GetChildId(), 0);
    // The counter stands at 1002 after two children. Id 1000 is not the one handed out last, so
    // taking it back would make the counter offer 1001 while the younger child still uses it.
    EXPECT_EQ(parent.GetNextChildId(), 1002);
    // ...destroying the most recent one does, and the next child takes it again.
    DestroyWindow(second->GetHandle());
    // Id 1001 was the last one handed out, so the counter steps back from 1002 to 1001. The freed
    // 1000 is not offered again.
    EXPECT_EQ(parent.GetNextChildId(), 1001);
    // The assignment also deletes the old object, whose window was destroyed above.
    second = std::make_unique<ProbeWindow>();
    KRWin32WindowCreateInfo info3 = TestInfo(&parent, WS_CHILD | WS_VISIBLE);
    ASSERT_TRUE(second->CreateAndShow(&info3));
    EXPECT_EQ(second->GetChildId(), 1001);

    // A given id is used as it is and takes nothing from the parent's counter.
    ProbeWindow fixed;
    KRWin32WindowCreateInfo info4 = TestInfo(&parent, WS_CHILD | WS_VISIBLE);
    // 0x7b is 123, far below the counter's range, and appears in the key padded to four digits as
    // 007b.
    info4.childId = 0x7b;
    ASSERT_TRUE(fixed.CreateAndShow(&info4));
    EXPECT_EQ(fixed.GetChildId(), 0x7b);
    EXPECT_EQ(Narrow(fixed.GetRegistryKey()), "Software\\haldo\\KRApp\\007b");
    // Still 1002: the replacement child moved the counter from 1001 to 1002, and the fixed id left
    // it there.
    EXPECT_EQ(parent.GetNextChildId(), 1002);
}

namespace {

// A window whose class sets its own registry key before the creation steps run.
class KeyedWindow : public ProbeWindow {
public:
    // Set in the constructor, so the key is already filled when CreateAndShow runs. Creation
    // derives a key from the parent only when it finds none.
    KeyedWindow() { registryKey = "Software\\haldo\\orvik2\\Tools"; }
};

} // namespace

TEST_F(KRWin32WindowCreateTest, KeySetBeforeCreationIsKept)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    KeyedWindow child;
    KRWin32WindowCreateInfo info = TestInfo(&parent, WS_CHILD);
    ASSERT_TRUE(child.CreateAndShow(&info));
    EXPECT_EQ(Narrow(child.GetRegistryKey()), "Software\\haldo\\orvik2\\Tools");
    // Keeping its own key does not exempt the child from numbering: it still takes the parent's
    // first id.
    EXPECT_EQ(child.GetChildId(), 1000);
}

TEST_F(KRWin32WindowCreateTest, SecondRegistrationOfAClassFailsUnlessSwitchedOff)
{
    ProbeWindow first;
    KRWin32WindowCreateInfo info = TestInfo();
    ASSERT_TRUE(first.CreateAndShow(&info));

    ProbeWindow clash;
    KRWin32WindowCreateInfo same = TestInfo();
    // Copying the name makes both objects ask for the same class. Windows refuses to register a
    // name twice for one module, and creation must then stop before a window exists.
    same.className = info.className;
    EXPECT_FALSE(clash.CreateAndShow(&same));
    EXPECT_EQ(clash.GetHandle(), nullptr);

    ProbeWindow sharing;
    // The object now skips registration and creates its window from the class that the first
    // object registered.
    same.noRegistration = true;
    ASSERT_TRUE(sharing.CreateAndShow(&same));
    EXPECT_NE(sharing.GetHandle(), first.GetHandle());
    // Only the window that registered the class unregisters it.
    sharing.Unregist();
    // The lookup must still succeed after the sharing object's Unregist, because the first window
    // depends on the class.
    WNDCLASSEXW wc = {sizeof(wc)};
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), info.className.GetData(), &wc));
}

TEST_F(KRWin32WindowCreateTest, TopWindowKeepsItsApplicationName)
{
    ProbeWindow parent;
    KRWin32WindowCreateInfo parentInfo = TestInfo();
    parentInfo.name = "orvik2";
    ASSERT_TRUE(parent.CreateAndShow(&parentInfo));
    EXPECT_EQ(Narrow(parent.GetApplicationName()), "orvik2");

    ProbeWindow child;
    KRWin32WindowCreateInfo info = TestInfo(&parent, WS_CHILD);
    info.name = "child";
    ASSERT_TRUE(child.CreateAndShow(&info));
    // The name passed for the child is dropped, not stored: only a window without a parent holds
    // the application name.
    EXPECT_TRUE(child.GetApplicationName().IsEmpty());
}

TEST_F(KRWin32WindowCreateTest, AttachAdoptsAWindowWithoutTakingItsProcedure)
{
    // Static because a member function of a local class cannot use the enclosing function's
    // ordinary locals, and a window procedure has no argument through which to pass a counter.
    static int rawMessages = 0;
    struct Raw {
        static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // Only this one message is counted, so the many messages sent during creation, showing
            // and destruction do not disturb the expected count of 1.
            if (message == WM_USER + 7)
                rawMessages++;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    };
    const KRWideString className = UniqueClassName();
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = Raw::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className.GetData();
    ASSERT_TRUE(RegisterClassExW(&wc));
    // Created with the plain API and without WS_VISIBLE, so the window is hidden and has no
    // KRWin32Window until Attach gives it one.
    HWND hwnd = CreateWindowExW(0, className.GetData(), L"raw", WS_POPUP | WS_BORDER, 50, 60, 300, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    {
        ProbeWindow window;
        // A null handle is refused, and the failed attempt leaves the object fit for the Attach
        // that follows.
        EXPECT_FALSE(window.Create(nullptr, nullptr));
        // The show command is applied to the adopted window, which is why it is visible below
        // although it was created hidden.
        ASSERT_TRUE(window.Attach(hwnd, nullptr, SW_SHOWNOACTIVATE));
        EXPECT_EQ(window.GetHandle(), hwnd);
        EXPECT_EQ(KRWin32Window::FromHandle(hwnd), &window);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        ExpectRect(window.GetPlacementRect(), ClientOnScreen(hwnd));
        // The class's own procedure must still receive this message. The empty call list below
        // shows that the object's handlers were bypassed, so attaching links handle and object
        // without subclassing the window.
        SendMessageW(hwnd, WM_USER + 7, 0, 0);
        EXPECT_EQ(rawMessages, 1);
        EXPECT_TRUE(window.calls.empty());
        DestroyWindow(hwnd);
    }
    // Windows refuses to unregister a class that still has windows, so this has to come after
    // DestroyWindow.
    UnregisterClassW(className.GetData(), wc.hInstance);
}

// Messages that arrive while CreateWindowExW runs come before the object is attached: they reach
// the main window's WindowProc, never the new window's own handlers.
TEST_F(KRWin32WindowCreateTest, CreateMessageGoesToTheMainWindow)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    // Empties the list so that the size checked below counts only the creations that follow.
    main.createdHandles.clear();

    theMainWindow = &main;
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    // Exactly one entry is expected, and it must carry the new window's handle rather than the
    // main window's own: the procedure passes on the handle the message was meant for.
    ASSERT_EQ(main.createdHandles.size(), 1u);
    EXPECT_EQ(main.createdHandles[0], window.GetHandle());
    EXPECT_TRUE(window.createdHandles.empty());

    // Without a main window handle they go to DefWindowProcW.
    theMainWindow = nullptr;
    ProbeWindow other;
    ASSERT_TRUE(CreateTestWindow(other));
    EXPECT_TRUE(other.createdHandles.empty());
    // Still the single entry from before: with theMainWindow null, the old main object is not
    // reached even though its window still exists.
    EXPECT_EQ(main.createdHandles.size(), 1u);
}

TEST_F(KRWin32WindowCreateTest, OperationsWithoutAWindowFailCleanly)
{
    ProbeWindow window;
    EXPECT_FALSE(window.Show(SW_SHOW));
    EXPECT_FALSE(window.Update());
    // These three calls return nothing, so the test only requires that they come back without a
    // window to work on.
    window.Refresh(nullptr);
    window.RefreshSize();
    window.FitToParent(SIZE_RESTORED, 0);
    EXPECT_FALSE(window.UpdatePlacement());
    EXPECT_FALSE(window.IsOwnedPopup());
    window.Enable(false);
    // The refused Enable must not change the count. If it did, the nesting would already be off by
    // one when a window is created later.
    EXPECT_EQ(window.GetEnableCount(), 0);
    EXPECT_EQ(window.GetHandle(), nullptr);
}

namespace {

// The user pointer is the vector to fill. Returning 1 lets the message continue to the main
// window's handlers, so the hook observes without changing the outcome.
LRESULT RecordForeignHandles(void* user, HWND hwnd, UINT, WPARAM, LPARAM)
{
    static_cast<std::vector<HWND>*>(user)->push_back(hwnd);
    return 1;
}

} // namespace

// Deleting the object of a window that still exists must leave the window neither pointing at the
// deleted object nor handing its messages (its WM_DESTROY among them) to the main window.
TEST_F(KRWin32WindowCreateTest, WindowOutlivingItsObjectNoLongerReachesIt)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    theMainWindow = &main;
    auto window = std::make_unique<KRWin32Window>(GetModuleHandleW(nullptr));
    KRWin32WindowCreateInfo info = TestInfo();
    ASSERT_TRUE(window->CreateAndShow(&info));
    HWND hwnd = window->GetHandle();
    std::vector<HWND> seenByMain;
    // Added only after the second window exists, because messages sent during its creation do go
    // to the main window and would otherwise land in the list.
    main.GetWindowProcs().Add(KRWin32WindowProcReg{RecordForeignHandles, &seenByMain});

    // Deletes the object but not its window, as the IsWindow check confirms. The stored link from
    // handle to object must be cut here, or the next message would run on freed memory.
    window.reset();
    EXPECT_EQ(KRWin32Window::FromHandle(hwnd), nullptr);
    ASSERT_TRUE(IsWindow(hwnd));
    SendMessageW(hwnd, WM_USER + 1, 0, 0);
    DestroyWindow(hwnd);
    EXPECT_TRUE(seenByMain.empty());
    EXPECT_NE(main.GetHandle(), nullptr);
    // Had the orphan's WM_DESTROY been treated as the main window's own, a WM_QUIT could now be
    // waiting. PM_NOREMOVE only looks at the queue and takes nothing from it.
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the main window ended the loop";
}

using KRWin32WindowDispatchTest = WindowTest;

// Handler results: 0 means handled (the procedure answers 0), any other value lets the default
// procedure run too and answer.
TEST_F(KRWin32WindowDispatchTest, HandlerResultDecidesWhetherTheDefaultProcedureRuns)
{
    struct Row {
        const char* name;
        UINT message;
        LRESULT handlerResult;
        const char* handler;
        int defaultCalls;
    };
    // The numbers sit at the edges of the Win32 ranges: 0x7FFF is the last WM_USER message, 0xBFFF
    // the last WM_APP message, and from 0xC000 on come the registered messages. Results 5, 1 and
    // -1 show that any non-zero value passes the message on, whatever its sign.
    const Row rows[] = {
        {"user message handled", WM_USER + 3, 0, "user", 0},
        {"user message passed on", WM_USER + 3, -1, "user", 1},
        {"last user message", 0x7FFF, 5, "user", 1},
        {"application message handled", WM_APP + 9, 0, "app", 0},
        {"application message passed on", 0xBFFF, -1, "app", 1},
        {"timer handled", WM_TIMER, 0, "timer", 0},
        {"timer passed on", WM_TIMER, 1, "timer", 1},
        {"message without handler", WM_NULL, 0, nullptr, 1},
        {"registered message range", 0xC123, 0, nullptr, 1},
    };
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One window serves all rows, so its records must be cleared before each message, or
        // counts would carry over from the previous row.
        window.calls.clear();
        window.defaultCalls = 0;
        window.watched = row.message;
        // All three handlers get the same result, so a row need not say which one applies. A
        // message sent to the wrong handler shows up in the recorded name instead.
        window.userResult = window.appResult = window.timerResult = row.handlerResult;
        const LRESULT result = SendMessageW(window.GetHandle(), row.message, 0, 0);
        if (row.handler) {
            ASSERT_EQ(window.calls.size(), 1u);
            EXPECT_EQ(window.calls[0], row.handler);
        } else {
            EXPECT_TRUE(window.calls.empty());
        }
        EXPECT_EQ(window.defaultCalls, row.defaultCalls);
        // Only a handled message has a fixed answer. Once the default procedure runs, the answer
        // is its own and is not checked here.
        if (row.defaultCalls == 0) {
            EXPECT_EQ(result, 0);
        }
    }
}

namespace {

// Shared by both hooks through their user pointer: order collects the hook numbers as they run,
// and results holds what each hook answers, where 1 passes the message on and 0 swallows it.
struct HookLog {
    std::vector<int> order;
    LRESULT results[2] = {1, 1};
};

// Messages below WM_USER are neither recorded nor swallowed. The system may send such messages at
// any time, so counting them would make the expected order unstable.
LRESULT FirstHook(void* user, HWND, UINT message, WPARAM, LPARAM)
{
    auto* log = static_cast<HookLog*>(user);
    if (message >= WM_USER)
        log->order.push_back(1);
    return message >= WM_USER ? log->results[0] : 1;
}

LRESULT SecondHook(void* user, HWND, UINT message, WPARAM, LPARAM)
{
    auto* log = static_cast<HookLog*>(user);
    if (message >= WM_USER)
        log->order.push_back(2);
    return message >= WM_USER ? log->results[1] : 1;
}

class CountingHook : public KRWin32MessageHook {
public:
    LRESULT HookProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        // Only WM_USER + 1 is counted, yet answer is returned for every message the hook receives.
        if (message == WM_USER + 1)
            seen++;
        return answer;
    }
    int seen = 0;
    LRESULT answer = 1;
};

} // namespace

TEST_F(KRWin32WindowDispatchTest, HooksRunInOrderAndZeroSwallowsTheMessage)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    HookLog log;
    window.GetWindowProcs().Add(KRWin32WindowProcReg{FirstHook, &log});
    // A record without a callback is passed over during dispatch but keeps its place in the list,
    // so it counts in the sizes and indexes checked at the end.
    window.GetWindowProcs().Add(KRWin32WindowProcReg{nullptr, &log}); // skipped
    window.GetWindowProcs().Add(KRWin32WindowProcReg{SecondHook, &log});
    window.watched = WM_USER + 1;

    // Both hooks pass: the handler and then the default procedure see the message.
    SendMessageW(window.GetHandle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"user"}));
    EXPECT_EQ(window.defaultCalls, 1);

    // The second hook swallows it: no handler, no default procedure, the answer is 0.
    log.order.clear();
    window.calls.clear();
    window.defaultCalls = 0;
    // The first hook still passes the message, so both run and the order is again 1, 2; only the
    // steps behind the second hook are cut off.
    log.results[1] = 0;
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.defaultCalls, 0);

    // The first swallows it: the second never runs.
    log.order.clear();
    log.results[0] = 0;
    SendMessageW(window.GetHandle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(log.order, (std::vector<int>{1}));

    // Removal takes the first record equal in both members only.
    window.GetWindowProcs().Add(KRWin32WindowProcReg{FirstHook, &log});
    window.RemoveWindowProc(FirstHook, nullptr);
    // The list now holds first, null, second, first. The removal above matched the callback but
    // not its user pointer, so nothing was taken and all 4 remain.
    EXPECT_EQ(window.GetWindowProcs().GetCount(), 4);
    window.RemoveWindowProc(FirstHook, &log);
    // Index 0 was removed, which leaves null, second, first. Checking the entries at 0 and 2 shows
    // that the earlier of the two equal records went and the order of the rest was kept.
    ASSERT_EQ(window.GetWindowProcs().GetCount(), 3);
    EXPECT_EQ(window.GetWindowProcs()[0].callback, nullptr);
    EXPECT_EQ(window.GetWindowProcs()[2].callback, FirstHook);
}

TEST_F(KRWin32WindowDispatchTest, ObjectHookForwardsToTheObject)
{
    // With no object to call, the answer is non-zero, which in a hook means the message passes on
    // instead of being swallowed.
    EXPECT_EQ(KRWin32CallObjectHook(nullptr, nullptr, WM_USER, 0, 0), -1);

    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    CountingHook hook;
    // The free function is the callback and the object travels as its user pointer, so an object
    // fits into the same list as plain functions.
    window.GetWindowProcs().Add(KRWin32WindowProcReg{KRWin32CallObjectHook, &hook});
    SendMessageW(window.GetHandle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(hook.seen, 1);
    EXPECT_EQ(window.calls.size(), 1u);
    hook.answer = 0;
    SendMessageW(window.GetHandle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(hook.seen, 2);
    // The hook saw the second message but answered 0, so the count of handler calls stays at 1.
    EXPECT_EQ(window.calls.size(), 1u);
}

namespace {

class NcActivateWindow : public ProbeWindow {
public:
    // The handler receives pointers to the message parameters, not copies. It writes a new value
    // and returns non-zero, so the default procedure runs with the changed one.
    LRESULT OnNcActivate(HWND, WPARAM* wParam, LPARAM*) override
    {
        *wParam = replacement;
        return 1;
    }
    WPARAM replacement = 0;
};

} // namespace

TEST_F(KRWin32WindowDispatchTest, NcActivateHandlerCanChangeWhatTheDefaultProcedureGets)
{
    NcActivateWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    window.watched = WM_NCACTIVATE;
    window.replacement = TRUE;
    // FALSE is sent while the replacement is TRUE, so the value recorded in the default procedure
    // can only have come from the handler.
    SendMessageW(window.GetHandle(), WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(window.defaultCalls, 1);
    EXPECT_EQ(window.defaultWParam, static_cast<WPARAM>(TRUE));
}

TEST_F(KRWin32WindowDispatchTest, ActivateAndSizeMoveMessagesKeepTheirFlags)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    HWND hwnd = window.GetHandle();
    // Sending the message does not activate the window in the system; it only drives the object's
    // flag. WA_CLICKACTIVE counts as active just as WA_ACTIVE would.
    SendMessageW(hwnd, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_TRUE(window.IsActive());
    SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(window.IsActive());
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_TRUE(window.IsInSizeMove());
    SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(window.IsInSizeMove());
}

using KRWin32WindowStateTest = WindowTest;

TEST_F(KRWin32WindowStateTest, EnableNestsAndReachesOwnedWindows)
{
    ProbeWindow owner;
    ASSERT_TRUE(CreateTestWindow(owner));
    ProbeWindow tool;
    KRWin32WindowCreateInfo toolInfo = TestInfo(&owner);
    ASSERT_TRUE(tool.CreateAndShow(&toolInfo));
    // The test enters the tool window in the owner's list by hand; Enable reaches owned windows
    // through this list.
    owner.GetOwnedWindows().Add(&tool);

    // The count starts at 1 for an enabled window. The three calls take it to 0, -1 and back to 0,
    // so the window stays disabled until a fourth call brings it to 1. Every disable therefore
    // needs its own enable.
    owner.Enable(false);
    owner.Enable(false);
    owner.Enable(true);
    EXPECT_EQ(owner.GetEnableCount(), 0);
    EXPECT_FALSE(IsWindowEnabled(owner.GetHandle()));
    EXPECT_FALSE(IsWindowEnabled(tool.GetHandle()));
    owner.Enable(true);
    EXPECT_EQ(owner.GetEnableCount(), 1);
    EXPECT_TRUE(IsWindowEnabled(owner.GetHandle()));
    EXPECT_TRUE(IsWindowEnabled(tool.GetHandle()));

    // The excepted window keeps its state; its owned windows are still switched.
    owner.Enable(false, &owner);
    // The owner was skipped, so its count is still 1, while the tool window went through its own
    // disable.
    EXPECT_EQ(owner.GetEnableCount(), 1);
    EXPECT_TRUE(IsWindowEnabled(owner.GetHandle()));
    EXPECT_FALSE(IsWindowEnabled(tool.GetHandle()));
    owner.EnableOwnedWindows(true);
    EXPECT_TRUE(IsWindowEnabled(tool.GetHandle()));
}

TEST_F(KRWin32WindowStateTest, CloseDestroysHidesOrRefuses)
{
    ProbeWindow owner;
    ASSERT_TRUE(CreateTestWindow(owner));

    struct Row {
        const char* name;
        bool owned;
        bool modal;
        bool allowClose;
        bool exists;
        bool visible;
    };
    const Row rows[] = {
        {"top window is destroyed", false, false, true, false, false},
        {"tool window is only hidden", true, false, true, true, false},
        {"modal owned window is destroyed", true, true, true, false, false},
        {"refusal leaves the window as it was", true, false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeWindow window;
        KRWin32WindowCreateInfo info = TestInfo(row.owned ? &owner : nullptr);
        ASSERT_TRUE(window.CreateAndShow(&info));
        // Kept in a local because the object drops its handle when the window is destroyed, and
        // IsWindow needs the old value.
        HWND hwnd = window.GetHandle();
        window.modal = row.modal;
        window.allowClose = row.allowClose;
        // Close reports whether closing was permitted, not whether the window is gone: the tool
        // window returns true and still exists, only hidden.
        EXPECT_EQ(window.Close(), row.allowClose);
        EXPECT_EQ(IsWindow(hwnd) != FALSE, row.exists);
        if (row.exists) {
            EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, row.visible);
        }
        PumpMessages();
    }
    // WM_CLOSE runs Close through OnClose.
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    HWND hwnd = window.GetHandle();
    EXPECT_EQ(window.Destroy(false), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

// WM_QUERYENDSESSION asks every document and answers TRUE only when all agreed; the window itself
// goes on WM_ENDSESSION. Answering 0 while closing told the system to refuse the session end.
TEST_F(KRWin32WindowStateTest, SessionEndAsksFirstAndFinishesOnEndSession)
{
    // answer is the expected reply to WM_QUERYENDSESSION, and ending is the wParam then sent with
    // WM_ENDSESSION. They are separate because a session can go on after this window agreed, for
    // instance when another program refuses; the third row covers that.
    struct Row {
        const char* name;
        bool allowClose;
        LRESULT answer;
        BOOL ending;
        bool existsAfterEnd;
    };
    const Row rows[] = {
        {"every document agreed", true, TRUE, TRUE, false},
        {"a document refused", false, FALSE, FALSE, true},
        {"agreed but the session goes on", true, TRUE, FALSE, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeWindow window;
        ASSERT_TRUE(CreateTestWindow(window));
        HWND hwnd = window.GetHandle();
        window.allowClose = row.allowClose;
        EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), row.answer);
        EXPECT_TRUE(IsWindow(hwnd)) << "the window went before the session end was decided";
        SendMessageW(hwnd, WM_ENDSESSION, row.ending, 0);
        EXPECT_EQ(IsWindow(hwnd) != FALSE, row.existsAfterEnd);
        PumpMessages();
    }
}

namespace {

// A frame with one modified document: counts the save questions and the closes it sees.
class OneDocumentWindow : public ProbeWindow {
public:
    // Counts each time the window is asked whether it may close, and answers with allowClose in
    // place of a dialog.
    bool PreClose() override
    {
        questions++;
        return allowClose;
    }
    // Only counts, then leaves the real closing to the base class, so the window is destroyed in
    // the ordinary way.
    LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        closes++;
        return ProbeWindow::OnClose(hwnd, wParam, lParam);
    }
    int questions = 0;
    int closes = 0;
};

} // namespace

// The close on WM_ENDSESSION asked the documents again although they had answered on
// WM_QUERYENDSESSION: the save question came up twice.
TEST_F(KRWin32WindowStateTest, SessionEndAsksEachDocumentOnce)
{
    struct Row {
        const char* name;
        bool agree;
        bool closed;
        int closes;
    } rows[] = {
        {"refused: nothing closes", false, false, 0},
        {"agreed: the frame closes without asking again", true, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OneDocumentWindow window;
        ASSERT_TRUE(CreateTestWindow(window));
        HWND hwnd = window.GetHandle();
        window.allowClose = row.agree;
        SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
        SendMessageW(hwnd, WM_ENDSESSION, row.agree, ENDSESSION_CLOSEAPP);
        // One question in both rows. The refusing window is asked on the query and then left
        // alone; the agreeing one is closed on WM_ENDSESSION on the strength of the answer it
        // already gave.
        EXPECT_EQ(window.questions, 1);
        EXPECT_EQ(window.closes, row.closes);
        EXPECT_EQ(IsWindow(hwnd) == FALSE, row.closed);
        PumpMessages();
    }
    // The answer holds for that session end only: a later close asks again.
    OneDocumentWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    SendMessageW(window.GetHandle(), WM_QUERYENDSESSION, 0, 0);
    SendMessageW(window.GetHandle(), WM_ENDSESSION, FALSE, 0);
    // Refusing now proves that the earlier consent is not reused: had it been kept, Close would
    // succeed without asking. The questions are one from the query and one from this Close, 2 in
    // all.
    window.allowClose = false;
    EXPECT_FALSE(window.Close());
    EXPECT_EQ(window.questions, 2);
}

TEST_F(KRWin32WindowStateTest, AcceleratorTablesAreOwnedOrBorrowed)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    ACCEL entries[2] = {{FVIRTKEY, VK_F5, 901}, {FVIRTKEY, VK_F6, 902}};

    // An empty table counts as success but creates nothing, so the accelerator stays null.
    EXPECT_TRUE(window.CreateAccelerator(entries, 0));
    EXPECT_EQ(window.GetAccelerator(), nullptr);

    ASSERT_TRUE(window.CreateAccelerator(entries, 2));
    HACCEL first = window.GetAccelerator();
    ASSERT_NE(first, nullptr);
    // With no destination buffer, CopyAcceleratorTableW returns the number of entries. For a
    // destroyed table it returns 0, which the later checks use to tell whether a handle is still
    // alive.
    EXPECT_EQ(CopyAcceleratorTableW(first, nullptr, 0), 2);
    // A second table replaces the first, which only this window held.
    ASSERT_TRUE(window.CreateAccelerator(entries, 1));
    HACCEL second = window.GetAccelerator();
    EXPECT_NE(second, first);
    EXPECT_EQ(CopyAcceleratorTableW(first, nullptr, 0), 0) << "the replaced table leaked";

    // The return value is the previous state, not the new one: true because the table was enabled,
    // then false because the line before switched it off.
    EXPECT_TRUE(window.EnableAccelerator(false));
    EXPECT_FALSE(window.EnableAccelerator(true));
    EXPECT_TRUE(window.IsAcceleratorEnabled());

    // A borrowed table is made active without being owned: destroying the window leaves it alone.
    HACCEL borrowed = CreateAcceleratorTableW(entries, 2);
    // Returns the table that was active until now. That one stays owned by the window although it
    // is no longer active, and is freed together with the window.
    EXPECT_EQ(window.SetAccelerator(borrowed), second);
    EXPECT_EQ(window.GetAccelerator(), borrowed);
    DestroyWindow(window.GetHandle());
    EXPECT_EQ(window.GetAccelerator(), nullptr);
    EXPECT_EQ(CopyAcceleratorTableW(second, nullptr, 0), 0) << "the owned table outlived the window";
    EXPECT_EQ(CopyAcceleratorTableW(borrowed, nullptr, 0), 2);
    // The window never owned this table, so the test has to free it.
    DestroyAcceleratorTable(borrowed);

    EXPECT_FALSE(window.LoadAccelerator(MAKEINTRESOURCEA(4242)));
}

TEST_F(KRWin32WindowStateTest, RemoveDialogHandleTouchesOnlyTheMainWindowsFirstEntry)
{
    // Made-up values that serve only as list entries; the test uses them for no real window.
    HWND a = reinterpret_cast<HWND>(0x1230);
    HWND b = reinterpret_cast<HWND>(0x4560);
    KRWin32Window::RemoveDialogHandle(a); // no main window: nothing happens

    ProbeWindow main;
    main.GetDialogHandles().Add(a);
    main.GetDialogHandles().Add(b);
    main.GetDialogHandles().Add(a);
    theMainWindow = &main;
    // The list is a, b, a. Removing a takes index 0 and leaves b, a. The next call names a handle
    // that is not in the list and changes nothing, so the count stays at 2.
    KRWin32Window::RemoveDialogHandle(a);
    KRWin32Window::RemoveDialogHandle(reinterpret_cast<HWND>(0x7890));
    ASSERT_EQ(main.GetDialogHandles().GetCount(), 2);
    EXPECT_EQ(main.GetDialogHandles()[0], b);
    EXPECT_EQ(main.GetDialogHandles()[1], a);
}

TEST_F(KRWin32WindowCreateTest, FailuresWriteTheirTraceLines)
{
    struct Row {
        const char* name;
        // A plain function pointer suffices because the lambdas in the rows capture nothing.
        void (*action)();
        const char* line;
    };
    const Row rows[] = {
        {"construction without instance", [] { KRWin32Window window(nullptr); },
         "[KRWin32Window::KRWin32Window]インスタンスが指定されていません。\n"},
        {"show without window", [] { ProbeWindow().Show(SW_SHOW); },
         "[KRWin32Window::Show]ウィンドウが作成されていません。\n"},
        {"update without window", [] { ProbeWindow().Update(); },
         "[KRWin32Window::Update]ウィンドウが作成されていません。\n"},
        {"enable without window", [] { ProbeWindow().Enable(true); },
         "[KRWin32Window::Enable]ウィンドウが作成されていません。\n"},
        {"adopting no window", [] { ProbeWindow().Create(nullptr, nullptr); },
         "[KRWin32Window::Create]ウィンドウハンドルが指定されていません。\n"},
        {"class registered twice",
         [] {
             ProbeWindow first;
             ProbeWindow second;
             KRWin32WindowCreateInfo info = TestInfo();
             // The first call registers the class without writing anything. The second finds the
             // name taken and writes the one expected line.
             first.Regist(&info);
             second.Regist(&info);
         },
         "[KRWin32Window::Regist]ウィンドウクラスの登録ができませんでした。\n"},
        {"child style without parent",
         [] {
             // Registering the class succeeds here. Windows then refuses a WS_CHILD window without
             // a parent, so the line comes from the creation step.
             ProbeWindow window;
             KRWin32WindowCreateInfo info = TestInfo(nullptr, WS_CHILD);
             window.CreateAndShow(&info);
         },
         "[KRWin32Window::Create]ウィンドウの作成に失敗しました。\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Opened inside the loop and before the action, so it holds only this row's output. The
        // whole text is compared, which means an extra trace line fails the row as well.
        TraceCapture capture;
        row.action();
        EXPECT_EQ(capture.Text(), row.line);
    }
}

namespace {

class TabletWindow : public ProbeWindow {
public:
    // Keeps a copy of the sample, so the test can inspect it after the call, and returns true to
    // report the event as taken.
    bool OnTablet(int event, const TabletStatus& sample) override
    {
        events.push_back(event);
        last = sample;
        return true;
    }
    std::vector<int> events;
    TabletStatus last;
};

} // namespace

// The framework only hands the canvas's sample record on: the base takes nothing, an override
// gets the record as the tablet filled it.
TEST_F(KRWin32WindowDispatchTest, TabletSamplesReachTheOverride)
{
    TabletStatus sample;
    sample.position = VMPoint(640, 480);
    // Quarters and halves are exact in binary floating point, so the values can be compared with
    // EXPECT_EQ instead of a tolerance.
    sample.x = 640.25f;
    sample.y = 480.5f;
    sample.pressure = 0.75f;
    sample.eraser = 1;

    ProbeWindow plain;
    // Calling through the base pointer proves that OnTablet is dispatched virtually, as it must be
    // for code that knows only KRWin32Window.
    KRWin32Window* base = &plain;
    EXPECT_FALSE(base->OnTablet(0, sample));

    TabletWindow window;
    base = &window;
    EXPECT_TRUE(base->OnTablet(1, sample));
    EXPECT_EQ(window.events, std::vector<int>{1});
    EXPECT_EQ(window.last.position.x, 640);
    EXPECT_EQ(window.last.position.y, 480);
    EXPECT_EQ(window.last.x, 640.25f);
    EXPECT_EQ(window.last.pressure, 0.75f);
    EXPECT_EQ(window.last.eraser, 1);
    // The sample never set this member, so it must arrive with its default of 0 and not be worked
    // out from the position on the way.
    EXPECT_EQ(window.last.windowPosition.x, 0);
}
