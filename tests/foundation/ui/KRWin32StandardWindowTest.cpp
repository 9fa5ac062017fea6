/*
 * Drives real windows through creation, movement, commands and destruction, and checks what they
 * leave in the registry and in their owner's list of popups. The placement tests put a
 * "ClientRect" value under a key of their own, open a window and compare its client area on screen
 * with the expected rectangle. The fixture first swaps in a fixed monitor layout, so the results
 * don't depend on the real desktop. The about box blocks its caller, so a timer callback fills a
 * global observation which the test reads once the box has closed.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32FitRectToMonitor.h"
#include "foundation/ui/KRWin32RegistryKey.h"
#include "foundation/ui/KRWin32StandardWindow.h"
#include "tests/foundation/ui/UiTestResources.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// The tests' own registry key, removed before and after each test.
constexpr const char* kTestRoot = "Software\\orvik2-tests";
constexpr const char* kPlacementKey = "Software\\orvik2-tests\\Placement";

// RegDeleteKeyA refuses a key that still has subkeys, so the tree goes first. Both results are
// ignored, since a missing key, as on a first run, is no error here.
void DeleteTestKeys()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot);
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestRoot);
}

// One large monitor, so that a stored placement inside it is used as it is.
void OneMonitor(KRWin32MonitorAdd add, void* context)
{
    add(context, RECT{0, 0, 1000, 800});
}

class PlacementWindow : public KRWin32StandardWindow {
public:
    // Both members are set before the window is created, because creation is when a stored
    // placement is read.
    PlacementWindow() : KRWin32StandardWindow(GetModuleHandleW(nullptr))
    {
        registryKey = kPlacementKey;
        savePlacement = true;
    }
    // A failed ASSERT leaves a test before its own DestroyWindow call, so the window is destroyed
    // here. IsWindow skips one that is already gone.
    ~PlacementWindow() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }
};

class KRWin32StandardWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        DeleteTestKeys();
        // The call answers the source it replaces, which TearDown puts back.
        previousMonitors = KRWin32SetMonitorSource(OneMonitor);
    }
    void TearDown() override
    {
        KRWin32SetMonitorSource(previousMonitors);
        // The PlacementWindow objects of the test body have been destroyed by now, so what they
        // stored on their way out is removed too.
        DeleteTestKeys();
        WindowTest::TearDown();
    }
    KRWin32MonitorSource previousMonitors = nullptr;
};

// Writes raw bytes under any type, so that a test can store values the window itself would not
// write. A failed ASSERT returns only from this helper; the calling test goes on.
void StoreValue(DWORD type, const void* data, DWORD size)
{
    KRWin32RegistryKey key;
    ASSERT_TRUE(key.Create(kPlacementKey, KEY_WRITE));
    ASSERT_EQ(RegSetValueExA(key.GetKey(), "ClientRect", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

// The client area the window opens with, created from a test info at (100, 100)-(420, 340).
RECT OpenedClientArea()
{
    PlacementWindow window;
    EXPECT_TRUE(CreateTestWindow(window));
    const RECT r = ClientOnScreen(window.GetHandle());
    // Saving is on, so this destruction writes the placement back to the same key. A caller that
    // wants another value there has to store it again before the next call.
    DestroyWindow(window.GetHandle());
    return r;
}

} // namespace

TEST_F(KRWin32StandardWindowTest, PlacementIsStoredOnDestructionAndUsedByTheNextCreation)
{
    const RECT infoRect = {100, 100, 420, 340};
    {
        PlacementWindow window;
        ASSERT_TRUE(CreateTestWindow(window));
        ExpectRect(ClientOnScreen(window.GetHandle()), infoRect);
        // A drag announces itself with WM_MOVING; the move then updates the placement.
        RECT dragged = {};
        GetWindowRect(window.GetHandle(), &dragged);
        SendMessageW(window.GetHandle(), WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&dragged));
        // SWP_NOSIZE makes the two zeros count for nothing. The outer frame shifts by (60, 30) and
        // the client area with it: (100, 100)-(420, 340) becomes (160, 130)-(480, 370).
        SetWindowPos(window.GetHandle(), nullptr, dragged.left + 60, dragged.top + 30, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        DestroyWindow(window.GetHandle());
    }

    KRWin32RegistryKey key;
    ASSERT_TRUE(key.Create(kPlacementKey, KEY_READ));
    // One element more than the value should hold: a longer value then shows up as a wrong size
    // below instead of making the query fail.
    int32_t stored[5] = {};
    DWORD type = 0;
    DWORD size = sizeof(stored);
    ASSERT_EQ(RegQueryValueExA(key.GetKey(), "ClientRect", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 16u);
    const RECT moved = {160, 130, 480, 370};
    ExpectRect(RECT{stored[0], stored[1], stored[2], stored[3]}, moved);
    key.Close();
    EXPECT_FALSE(key.IsValid());
    EXPECT_EQ(key.GetDisposition(), 0u);

    // This is a new window object, so the moved rectangle can reach it only through the registry.
    ExpectRect(OpenedClientArea(), moved);
}

// Only what the window itself writes is taken: a value of another type or size, or one that
// describes no area, leaves the window at its create info's rectangle.
TEST_F(KRWin32StandardWindowTest, UnusableStoredPlacementIsIgnored)
{
    const int32_t good[4] = {200, 150, 500, 350};
    const int32_t emptyWidth[4] = {300, 150, 300, 350};
    const int32_t inverted[4] = {200, 350, 500, 150};
    const int32_t longer[5] = {200, 150, 500, 350, 0};
    const DWORD number = 200;
    struct Row {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    };
    const Row rows[] = {
        {"12 bytes", REG_BINARY, good, 12},
        {"20 bytes", REG_BINARY, longer, 20},
        {"a DWORD", REG_DWORD, &number, sizeof(number)},
        {"16 bytes of another type", REG_NONE, good, 16},
        {"left not below right", REG_BINARY, emptyWidth, 16},
        {"top not above bottom", REG_BINARY, inverted, 16},
    };
    // Each row has to store its value afresh, because the window opened for the row before wrote
    // its own placement on destruction.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StoreValue(row.type, row.data, row.size);
        ExpectRect(OpenedClientArea(), RECT{100, 100, 420, 340});
    }
    // The counterpart to the rows: the same numbers with the right type and size are taken, so the
    // rows fail for their defect alone.
    StoreValue(REG_BINARY, good, 16);
    ExpectRect(OpenedClientArea(), RECT{200, 150, 500, 350});
}

// A placement stored on a monitor that has gone, or partly off the desktop, comes back on a monitor.
TEST_F(KRWin32StandardWindowTest, StoredPlacementIsKeptOnAMonitor)
{
    // The area is 200 wide and ends 100 beyond the monitor's right edge at 1000. It is shifted
    // left by 100, to 800-1000, and keeps its size.
    const int32_t offRight[4] = {900, 100, 1100, 300};
    StoreValue(REG_BINARY, offRight, 16);
    ExpectRect(OpenedClientArea(), RECT{800, 100, 1000, 300});
}

TEST_F(KRWin32StandardWindowTest, WithoutSavePlacementNothingIsReadOrWritten)
{
    const int32_t good[4] = {200, 150, 500, 350};
    StoreValue(REG_BINARY, good, 16);
    PlacementWindow window;
    // Has to come before the creation, which would otherwise open the window at the stored
    // rectangle.
    window.SetSavePlacement(false);
    ASSERT_TRUE(CreateTestWindow(window));
    ExpectRect(ClientOnScreen(window.GetHandle()), RECT{100, 100, 420, 340});
    DestroyWindow(window.GetHandle());

    KRWin32RegistryKey key;
    ASSERT_TRUE(key.Create(kPlacementKey, KEY_READ));
    int32_t stored[4] = {};
    DWORD size = sizeof(stored);
    ASSERT_EQ(RegQueryValueExA(key.GetKey(), "ClientRect", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    // Had the destruction written anything, the value would now be (100, 100)-(420, 340).
    ExpectRect(RECT{stored[0], stored[1], stored[2], stored[3]}, RECT{200, 150, 500, 350});
}

TEST_F(KRWin32StandardWindowTest, PopupOfAParentIsOwnedUntilDestroyed)
{
    ProbeWindow owner;
    ASSERT_TRUE(CreateTestWindow(owner));
    KRWin32StandardWindow popup(GetModuleHandleW(nullptr));
    ASSERT_TRUE(CreateTestWindow(popup, TestInfo(&owner)));
    KRWin32StandardWindow child(GetModuleHandleW(nullptr));
    ASSERT_TRUE(CreateTestWindow(child, TestInfo(&owner, WS_CHILD)));
    ASSERT_EQ(owner.GetOwnedWindows().GetCount(), 1) << "a child window is not an owned popup";
    EXPECT_EQ(owner.GetOwnedWindows()[0], &popup);

    DestroyWindow(popup.GetHandle());
    EXPECT_EQ(owner.GetOwnedWindows().GetCount(), 0);
}

namespace {

// The defaults of toolEnabled and centred are the answers the test rejects, so a box that was not
// observed fails the test.
struct AboutObservation {
    HWND owner = nullptr;
    std::string texts[3];
    std::string caption;
    bool toolEnabled = true;
    bool centred = false;
    int polls = 0;
};

// Global because a timer callback gets no pointer of the caller's. The owner has to be filled in
// before the timer starts, as the search compares against it.
AboutObservation theAbout;

// "#32770" is the window class of system dialogs; the owner check passes over dialogs of other
// windows. FALSE ends the enumeration at the first match.
BOOL CALLBACK FindAboutDialog(HWND hwnd, LPARAM lParam)
{
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    if (std::wstring(name) == L"#32770" && GetWindow(hwnd, GW_OWNER) == theAbout.owner) {
        *reinterpret_cast<HWND*>(lParam) = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::string ItemText(HWND dialog, int item)
{
    char text[128] = {};
    GetDlgItemTextA(dialog, item, text, sizeof(text));
    return text;
}

// Runs inside the about box's modal loop: records what the box shows, then presses OK.
void CALLBACK ObserveAbout(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindAboutDialog, reinterpret_cast<LPARAM>(&dialog));
    // Ticks 1 to 99 return and wait for the next one. The hundredth goes on to stop the timer,
    // after about two seconds at 20 ms a tick.
    if (!dialog && ++theAbout.polls < 100)
        return;
    KillTimer(nullptr, timer);
    if (!dialog)
        return;
    theAbout.texts[0] = ItemText(dialog, TEST_ABOUT_DESCRIPTION);
    theAbout.texts[1] = ItemText(dialog, TEST_ABOUT_VERSION);
    theAbout.texts[2] = ItemText(dialog, TEST_ABOUT_NOTICE);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof(caption));
    theAbout.caption = caption;
    if (theMainWindow && theMainWindow->GetOwnedWindows().GetCount() > 0)
        theAbout.toolEnabled = IsWindowEnabled(theMainWindow->GetOwnedWindows()[0]->GetHandle()) != FALSE;
    RECT ownerRect = {};
    RECT dialogRect = {};
    GetWindowRect(theAbout.owner, &ownerRect);
    GetWindowRect(dialog, &dialogRect);
    // Compares the two centres. Halving whole numbers can lose a pixel, hence the tolerance of one
    // on either axis.
    const int dx = (ownerRect.left + ownerRect.right) / 2 - (dialogRect.left + dialogRect.right) / 2;
    const int dy = (ownerRect.top + ownerRect.bottom) / 2 - (dialogRect.top + dialogRect.bottom) / 2;
    theAbout.centred = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    // Posted, not sent, so that the box ends from its own loop after this callback has returned.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

} // namespace

// The about box is modal: a timer inside its loop reads it and presses OK. While it is open the
// main window's tool windows are disabled.
TEST_F(KRWin32StandardWindowTest, CommandShowsTheAboutBoxFromTheVersionBlock)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    ProbeWindow tool;
    ASSERT_TRUE(CreateTestWindow(tool, TestInfo(&main)));
    main.GetOwnedWindows().Add(&tool);
    theMainWindow = &main;

    KRWin32StandardWindow window(GetModuleHandleW(nullptr));
    ASSERT_TRUE(CreateTestWindow(window));
    theAbout = AboutObservation{};
    theAbout.owner = window.GetHandle();
    // The timer belongs to no window; the message loop of the box dispatches it. It must be set
    // first, since the next call returns only when the box has closed.
    SetTimer(nullptr, 0, 20, ObserveAbout);
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_COMMAND, KRWin32StandardWindow::kCommandAbout, 0), 0);

    EXPECT_EQ(theAbout.texts[0], "ウィンドウ試験");
    EXPECT_EQ(theAbout.texts[1], "Version 1.2.3.4");
    EXPECT_EQ(theAbout.texts[2], "Test notice 2026");
    EXPECT_EQ(theAbout.caption, "バージョン情報");
    EXPECT_TRUE(theAbout.centred);
    EXPECT_FALSE(theAbout.toolEnabled) << "the tool window stayed enabled under the about box";
    EXPECT_TRUE(IsWindowEnabled(tool.GetHandle()));

    // ShowAbout answers the button that ended the box; other item ids than the defaults get the texts.
    theAbout = AboutObservation{};
    theAbout.owner = window.GetHandle();
    SetTimer(nullptr, 0, 20, ObserveAbout);
    // The description and notice items are swapped, so their texts change places. The version,
    // passed as 0, still appears in its usual item.
    EXPECT_EQ(window.ShowAbout(TEST_ABOUT_DIALOG, TEST_ABOUT_NOTICE, 0, TEST_ABOUT_DESCRIPTION), IDOK);
    EXPECT_EQ(theAbout.texts[0], "Test notice 2026");
    EXPECT_EQ(theAbout.texts[1], "Version 1.2.3.4");
    EXPECT_EQ(theAbout.texts[2], "ウィンドウ試験");

    EXPECT_EQ(window.ShowAbout(4242), -1) << "a missing dialog resource";
    DestroyWindow(window.GetHandle());
}

TEST_F(KRWin32StandardWindowTest, CloseCommandClosesAndOtherCommandsAreLeft)
{
    KRWin32StandardWindow window(GetModuleHandleW(nullptr));
    ASSERT_TRUE(CreateTestWindow(window));
    HWND hwnd = window.GetHandle();
    // 1 means the command was not handled, while the handled close command below answers 0.
    EXPECT_EQ(window.OnCommand(hwnd, 4711, 0), 1);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(SendMessageW(hwnd, WM_COMMAND, KRWin32StandardWindow::kCommandClose, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}
