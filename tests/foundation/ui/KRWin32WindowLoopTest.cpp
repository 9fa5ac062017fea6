/*
 * Runs the framework's message loops on real windows and checks who receives each message and what
 * the loop returns. The tests queue their input first, often followed by a quit message, and then
 * enter Run, which works off the queue and comes back with the quit code. Covered are key routing
 * between dialogs, accelerators and controls, a nested loop for a modal window, the waiting loop,
 * the idle loop and the MDI variant. Window procedures and handlers only record what arrives; the
 * tests compare those records after the loop has ended.
 */
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Window.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// Multiplying before dividing keeps the milliseconds: 25,000,000 ticks at 10,000,000 per second
// give 2500, where dividing first would give 2000. The result keeps the low 32 bits, the width of
// the time passed to idle procedures.
DWORD CounterMilliseconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<DWORD>(static_cast<unsigned long long>(now.QuadPart) * 1000ULL /
                              static_cast<unsigned long long>(frequency.QuadPart));
}

// A dialog template in memory: DWORD-aligned items, no menu, the default dialog class.
class DialogTemplate {
public:
    // Writes the fixed header as 16-bit words: style (0-1), extended style (2-3), item count (4),
    // position and size (5-8), then three zero words for menu, class and title. That makes 12
    // words.
    DialogTemplate(DWORD style, short cx, short cy)
    {
        AddDword(style);
        AddDword(0);
        words.push_back(0); // item count, patched by AddItem
        words.insert(words.end(), {0, 0, static_cast<WORD>(cx), static_cast<WORD>(cy)});
        words.insert(words.end(), {0, 0, 0}); // menu, class, title
    }

    void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* className)
    {
        // Two words make a DWORD, so an odd count needs one word of padding before the item
        // starts. The first item follows the 12-word header and needs none.
        while (words.size() % 2)
            words.push_back(0);
        AddDword(style | WS_CHILD | WS_VISIBLE);
        AddDword(0);
        words.insert(words.end(), {static_cast<WORD>(x), static_cast<WORD>(y), static_cast<WORD>(cx),
                                   static_cast<WORD>(cy), id});
        // The class is given by name, copied without its terminator; the first zero inserted below
        // ends it.
        for (const wchar_t* c = className; *c; c++)
            words.push_back(static_cast<WORD>(*c));
        words.insert(words.end(), {0, 0, 0}); // end of class, empty title, no creation data
        // Word 4 is the item count, since the two DWORDs in front of it take words 0 to 3. The
        // dialog manager reads exactly this many items.
        words[4]++;
    }

    // Points into the vector's storage, so it is valid only while the template lives and no
    // further item is added.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }

private:
    // The low word goes first, which is how a DWORD lies in memory on Windows.
    void AddDword(DWORD value)
    {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    }

    std::vector<WORD> words;
};

// What the keyboard test windows saw.
std::vector<std::pair<HWND, WPARAM>> theSinkKeys;      // key presses dispatched to a sink control
std::vector<std::pair<HWND, int>> theDialogCommands; // WM_COMMAND ids reaching a dialog

// Notes the key press and leaves the rest to the default procedure. That gives no special answer
// to WM_GETDLGCODE, so the control claims no keys and the dialog manager can turn Enter and Escape
// into IDOK and IDCANCEL.
LRESULT CALLBACK SinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        theSinkKeys.emplace_back(hwnd, wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// TRUE for WM_INITDIALOG lets the system set the initial focus. Commands are recorded and reported
// as handled; FALSE passes other messages on to the dialog manager.
INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND) {
        theDialogCommands.emplace_back(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

const wchar_t kSinkClass[] = L"KRTestKeySink";
const WORD kSinkId = 100;

// A modeless tool window that hosts a child dialog, as the framework's dialog windows do.
class ToolDialogWindow : public ProbeWindow {
public:
    // The answer comes from the flag whatever the argument, so a test row can switch between a
    // tool window that wants Enter and Escape and one that does not.
    bool UseDialogKeys(int) override { return wantsDialogKeys; }
    HWND GetDialogHandle() override { return dialog; }

    HWND dialog = nullptr;
    bool wantsDialogKeys = false;
};

} // namespace

// Builds the two kinds of dialog the main loop knows: a tool window object that hosts a child
// dialog, and a bare dialog handle. Both contain one sink control, and the main window has
// accelerators for the same keys, so a key press shows which route it took.
class KRWin32WindowKeyRoutingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        theSinkKeys.clear();
        theDialogCommands.clear();
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpfnWndProc = SinkProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kSinkClass;
        // Has to come before the dialogs are created, because they look up their control's class
        // by name. A missing class makes the creation fail, which the handle checks below report.
        RegisterClassExW(&wc);

        ASSERT_TRUE(CreateTestWindow(main));
        // Three different command ids tell the keys apart: Enter gives 901, Escape 902 and F5 903.
        // F5 stands for the keys without a special meaning in dialogs.
        ACCEL keys[3] = {{FVIRTKEY, VK_RETURN, 901}, {FVIRTKEY, VK_ESCAPE, 902}, {FVIRTKEY, VK_F5, 903}};
        ASSERT_TRUE(main.CreateAccelerator(keys, 3));

        KRWin32WindowCreateInfo toolInfo = TestInfo(&main, WS_POPUP | WS_BORDER);
        toolInfo.rect = RECT{600, 100, 900, 300};
        ASSERT_TRUE(tool.CreateAndShow(&toolInfo));
        DialogTemplate child(WS_CHILD | WS_VISIBLE | DS_CONTROL, 150, 80);
        child.AddItem(WS_TABSTOP, 5, 5, 100, 14, kSinkId, kSinkClass);
        tool.dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), child.Get(), tool.GetHandle(),
                                                 RecordingDialogProc, 0);
        ASSERT_NE(tool.dialog, nullptr);

        DialogTemplate page(WS_POPUP | WS_BORDER, 150, 80);
        page.AddItem(WS_TABSTOP, 5, 5, 100, 14, kSinkId, kSinkClass);
        rawDialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), page.Get(), main.GetHandle(),
                                               RecordingDialogProc, 0);
        ASSERT_NE(rawDialog, nullptr);

        // The tool window is listed as an object, so the loop can ask it about Enter and Escape.
        // The bare handle goes into a separate list and has no object to ask.
        main.GetDialogWindows().Add(&tool);
        main.GetDialogHandles().Add(rawDialog);
        theMainWindow = &main;
        // Clears out the messages left from creating the windows, so that a later loop sees only
        // what a test posts.
        PumpMessages();
    }

    void TearDown() override
    {
        // The handle is still null when SetUp stopped at an earlier assertion, because TearDown
        // runs in that case too.
        if (rawDialog)
            DestroyWindow(rawDialog);
        WindowTest::TearDown();
    }

    // Posts one key press and runs the main loop until the queue has been worked off.
    void Type(HWND target, WPARAM key)
    {
        theSinkKeys.clear();
        theDialogCommands.clear();
        main.commands.clear();
        PostMessageW(target, WM_KEYDOWN, key, 1);
        // WM_QUIT is delivered only when no posted messages are left, so the key press, and what
        // it causes to be posted, is handled before Run returns 0.
        PostQuitMessage(0);
        EXPECT_EQ(main.Run(false), 0);
    }

    ProbeWindow main;
    ToolDialogWindow tool;
    HWND rawDialog = nullptr;
};

// Enter and Escape reach a tool window's dialog only when it asks for them; otherwise they go to
// the main window's accelerators (or, with those off, to the control as plain key presses). Every
// other key goes through the dialogs first, and what a dialog takes never reaches the accelerators.
TEST_F(KRWin32WindowKeyRoutingTest, DialogKeysAcceleratorsAndDispatch)
{
    HWND toolSink = GetDlgItem(tool.dialog, kSinkId);
    HWND rawSink = GetDlgItem(rawDialog, kSinkId);
    ASSERT_NE(toolSink, nullptr);
    ASSERT_NE(rawSink, nullptr);
    enum Target { kToolSink, kRawSink, kMain };
    struct Row {
        const char* name;
        Target target;
        WPARAM key;
        bool wantsDialogKeys;
        bool accelerators;
        int command;       // accelerator command the main window got, 0 none
        int dialogCommand; // command the tool dialog got, 0 none
        bool sinkGotKey;
    };
    const Row rows[] = {
        {"Enter in a tool window that does not want it", kToolSink, VK_RETURN, false, true, 901, 0, false},
        {"Enter in a tool window that wants it", kToolSink, VK_RETURN, true, true, 0, IDOK, false},
        {"Escape in a tool window that wants it", kToolSink, VK_ESCAPE, true, true, 0, IDCANCEL, false},
        {"Escape in a tool window that does not want it", kToolSink, VK_ESCAPE, false, true, 902, 0, false},
        {"Enter with the accelerators off reaches the control", kToolSink, VK_RETURN, false, false, 0, 0, true},
        {"other keys go through the dialog, not the accelerators", kToolSink, VK_F5, false, true, 0, 0, true},
        {"Escape in a window that is no listed dialog", kMain, VK_ESCAPE, true, true, 902, 0, false},
        {"other keys outside dialogs reach the accelerators", kMain, VK_F5, true, true, 903, 0, false},
        {"raw dialog handles take other keys", kRawSink, VK_F5, true, true, 0, 0, true},
        {"Enter in a raw dialog handle goes to the accelerators", kRawSink, VK_RETURN, true, true, 901, 0, false},
    };
    // For F5 in the tool window, the dialog takes the key and dispatches it to the sink, and
    // command 903 never arrives. For Enter with dialog keys unwanted, the accelerator sends 901
    // and the sink sees nothing, because a translated key is not dispatched.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tool.wantsDialogKeys = row.wantsDialogKeys;
        main.EnableAccelerator(row.accelerators);
        HWND target = row.target == kToolSink ? toolSink : row.target == kRawSink ? rawSink : main.GetHandle();
        Type(target, row.key);
        if (row.command) {
            EXPECT_EQ(main.commands, std::vector<int>{row.command});
        } else {
            EXPECT_TRUE(main.commands.empty());
        }
        if (row.dialogCommand) {
            ASSERT_EQ(theDialogCommands.size(), 1u);
            EXPECT_EQ(theDialogCommands[0].first, tool.dialog);
            EXPECT_EQ(theDialogCommands[0].second, row.dialogCommand);
        } else {
            EXPECT_TRUE(theDialogCommands.empty());
        }
        // True for exactly one recorded press with the right control and key, so a key dispatched
        // twice or to the other dialog's sink does not count.
        const bool sinkGot = theSinkKeys.size() == 1 && theSinkKeys[0].first == target &&
                             theSinkKeys[0].second == row.key;
        EXPECT_EQ(sinkGot, row.sinkGotKey);
    }
}

using KRWin32WindowLoopTest = WindowTest;

namespace {

// A modal window that ends with a result code, as the framework's dialogs do: its WM_DESTROY
// posts WM_QUIT with the code.
class ModalWindow : public ProbeWindow {
public:
    bool IsModal() override { return true; }
    LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) override
    {
        // The code must be set before Destroy, because OnDestroy posts it as the quit code. IDOK
        // gives 1 and other command ids give 2.
        result = LOWORD(wParam) == IDOK ? 1 : 2;
        Destroy(false);
        return 0;
    }
    LRESULT OnDestroy(HWND, WPARAM, LPARAM) override
    {
        PreDestroy();
        PostQuitMessage(result);
        return 0;
    }
    // Stays 0 when the window is closed without a command, which is the code expected for the
    // title bar row.
    int result = 0;
};

// A frame that opens a modal window from inside its own loop and runs the nested loop.
class FrameWindow : public ProbeWindow {
public:
    // The first message opens the modal window and blocks in the nested loop until that window's
    // quit code arrives. The second one ends the frame. The first carries the message to post to
    // the dialog in its wParam, and that message's wParam in its lParam.
    LRESULT OnAppMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP + 1) {
            ModalWindow dialog;
            KRWin32WindowCreateInfo info = TestInfo(this);
            if (!dialog.CreateAndShow(&info))
                return 0;
            // Posted instead of sent, so the dialog receives it from the nested loop that starts
            // on the next line.
            PostMessageW(dialog.GetHandle(), static_cast<UINT>(wParam), lParam, 0);
            nestedResults.push_back(theMainWindow->Run(true));
            // Posted after the nested loop has returned, so it can only be fetched by the outer
            // loop. Its arrival proves that the dialog's WM_QUIT ended the inner loop alone.
            PostMessageW(hwnd, WM_APP + 2, 0, 0);
        } else if (message == WM_APP + 2) {
            afterNested = true;
            DestroyWindow(hwnd);
        }
        return 0;
    }
    std::vector<int> nestedResults;
    bool afterNested = false;
};

} // namespace

TEST_F(KRWin32WindowLoopTest, NestedRunReturnsTheEndingDialogsCode)
{
    struct Row {
        const char* name;
        UINT message;
        WPARAM wParam;
        int expected;
    };
    const Row rows[] = {
        {"cancelled", WM_COMMAND, IDCANCEL, 2},
        {"confirmed", WM_COMMAND, IDOK, 1},
        {"closed from the title bar", WM_CLOSE, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameWindow frame;
        ASSERT_TRUE(CreateTestWindow(frame));
        theMainWindow = &frame;
        // For the cancelled row this packs WM_COMMAND and IDCANCEL. The dialog ends with 2, and
        // that value must be the single entry in nestedResults.
        PostMessageW(frame.GetHandle(), WM_APP + 1, row.message, row.wParam);
        // The outer loop goes on after the nested one and ends when the frame is destroyed.
        EXPECT_EQ(frame.Run(false), 0);
        EXPECT_EQ(frame.nestedResults, std::vector<int>{row.expected});
        EXPECT_TRUE(frame.afterNested);
        theMainWindow = nullptr;
    }
}

TEST_F(KRWin32WindowLoopTest, WaitingLoopDispatchesInOrderAndReturnsTheQuitCode)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    bool idled = false;
    window.GetIdleProcs().Add(KRWin32IdleProcReg{[](void* user, DWORD) { *static_cast<bool*>(user) = true; }, &idled});
    for (UINT i = 1; i <= 3; i++)
        PostMessageW(window.GetHandle(), WM_APP + i, 0, 0);
    // Although requested before the loop starts, the quit is retrieved after the three posted
    // messages, so they are all dispatched before Run returns 42.
    PostQuitMessage(42);
    EXPECT_EQ(window.Run(false), 42);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"app", "app", "app"}));
    EXPECT_EQ(window.lastMessage, static_cast<UINT>(WM_APP + 3));
    // The window was created without idleLoop, so the registered procedure must not be called.
    EXPECT_FALSE(idled) << "the waiting loop ran idle procedures";
}

namespace {

struct IdleEvent {
    char who;
    DWORD time;
};

// Runs the peek-and-idle loop for two empty passes, then quits with 7.
class IdleWindow : public ProbeWindow {
public:
    // Runs once per pass and notes the time it was given. The second pass requests the quit, so
    // the test ends with code 7 after two passes.
    void OnIdle(DWORD time) override
    {
        events.push_back({'I', time});
        if (++passes == 2)
            PostQuitMessage(7);
    }
    // Lets one class test both loops: with an MDI client set it enters RunLoop directly, otherwise
    // the normal Run.
    int Run(bool nested) override { return mdiClient ? RunLoop(mdiClient, &mdiKeys) : ProbeWindow::Run(nested); }

    std::vector<IdleEvent> events;
    int passes = 0;
    HWND mdiClient = nullptr;
    bool mdiKeys = true;
};

// The user pointer registered with the procedure is the window itself, so the procedures and
// OnIdle write into one list and their order can be compared.
void IdleA(void* user, DWORD time)
{
    static_cast<IdleWindow*>(user)->events.push_back({'A', time});
}

void IdleB(void* user, DWORD time)
{
    static_cast<IdleWindow*>(user)->events.push_back({'B', time});
}

} // namespace

TEST_F(KRWin32WindowLoopTest, IdleProceduresRunInListOrderWithOneTimePerPass)
{
    // The base loop reads the performance counter, the MDI variant the tick count.
    for (bool mdi : {false, true}) {
        SCOPED_TRACE(mdi ? "MDI variant" : "base loop");
        IdleWindow window;
        KRWin32WindowCreateInfo info = TestInfo();
        info.idleLoop = true;
        ASSERT_TRUE(window.CreateAndShow(&info));
        if (mdi)
            window.mdiClient = window.GetHandle(); // any handle: no key message reaches it here
        window.GetIdleProcs().Add(KRWin32IdleProcReg{IdleA, &window});
        // An entry without a procedure must be skipped and must not stop the list: IdleB after it
        // still has to run, and the total stays at 6 events.
        window.GetIdleProcs().Add(KRWin32IdleProcReg{nullptr, &window});
        window.GetIdleProcs().Add(KRWin32IdleProcReg{IdleB, &window});
        PumpMessages();

        // Uses the same clock as the loop under test, so the times read before and after Run
        // enclose the times handed to the idle procedures.
        const DWORD before = mdi ? GetTickCount() : CounterMilliseconds();
        EXPECT_EQ(window.Run(false), 7);
        const DWORD after = mdi ? GetTickCount() : CounterMilliseconds();

        ASSERT_EQ(window.events.size(), 6u);
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass);
            // A pass leaves three events, A, B and I, so the second pass starts at index 3.
            const IdleEvent* e = &window.events[pass * 3];
            EXPECT_EQ(e[0].who, 'A');
            EXPECT_EQ(e[1].who, 'B');
            EXPECT_EQ(e[2].who, 'I');
            EXPECT_EQ(e[1].time, e[0].time);
            EXPECT_EQ(e[2].time, e[0].time);
            EXPECT_GE(e[0].time, before);
            EXPECT_LE(e[0].time, after);
        }
    }
}

namespace {

// A frame with an MDI client whose loop is the MDI variant.
class MdiFrameWindow : public ProbeWindow {
public:
    int Run(bool) override { return RunLoop(client, &mdiKeys); }
    LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The client is created after the frame, so messages that arrive before then go to the
        // base procedure. Afterwards DefFrameProcW takes over, as an MDI frame requires.
        if (client)
            return DefFrameProcW(hwnd, client, message, wParam, lParam);
        return ProbeWindow::DefaultProc(hwnd, message, wParam, lParam);
    }
    HWND client = nullptr;
    bool mdiKeys = true;
};

} // namespace

// Ctrl+F4 closes the active document only while the MDI system keys are switched on.
TEST_F(KRWin32WindowLoopTest, MdiVariantOffersTheMdiSystemKeysFirst)
{
    const KRWideString documentClass = UniqueClassName();
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = DefMDIChildProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = documentClass.GetData();
    ASSERT_TRUE(RegisterClassExW(&wc));

    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    BYTE ctrlDown[256];
    std::memcpy(ctrlDown, keys, sizeof(keys));
    // The high bit marks a key as down. Both the general and the left Ctrl entry are set, as they
    // would be with the real key held.
    ctrlDown[VK_CONTROL] = 0x80;
    ctrlDown[VK_LCONTROL] = 0x80;

    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "system keys on" : "system keys off");
        MdiFrameWindow frame;
        KRWin32WindowCreateInfo info = TestInfo();
        info.style |= WS_CLIPCHILDREN;
        ASSERT_TRUE(frame.CreateAndShow(&info));
        // No window menu is given, and the first document gets child id 2000.
        CLIENTCREATESTRUCT ccs = {nullptr, 2000};
        frame.client = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 300,
                                       200, frame.GetHandle(), nullptr, wc.hInstance, &ccs);
        ASSERT_NE(frame.client, nullptr);
        MDICREATESTRUCTW mcs = {documentClass.GetData(), L"Document", wc.hInstance, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
        HWND document = reinterpret_cast<HWND>(SendMessageW(frame.client, WM_MDICREATE, 0,
                                                            reinterpret_cast<LPARAM>(&mcs)));
        ASSERT_NE(document, nullptr);
        frame.mdiKeys = on;

        SetKeyboardState(ctrlDown);
        // The key goes to the document window, where the keyboard input of an active document
        // arrives. The Ctrl state is not part of the message; it comes from the keyboard state set
        // above.
        PostMessageW(document, WM_KEYDOWN, VK_F4, 1);
        PostQuitMessage(0);
        frame.Run(false);
        // Restored before the check, so neither the next round nor a later test runs with Ctrl
        // still marked as down.
        SetKeyboardState(keys);
        // With the keys on, Ctrl+F4 must have destroyed the document by the time the loop ends;
        // with them off, the window must still exist.
        EXPECT_EQ(IsWindow(document) == FALSE, on);
    }
    UnregisterClassW(documentClass.GetData(), wc.hInstance);
}
