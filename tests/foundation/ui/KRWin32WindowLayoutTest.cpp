/*
 * Drives real windows with sizing, moving and wheel messages and compares the rectangles, flags
 * and recorded calls that result. The first tests cover size limits, docking bands, state flags
 * and the kept placement, using one frame or a frame with children. The later ones share a fixture
 * that spreads several windows over the screen, so that a point picks out a known window. Those
 * tests also depend on theMainWindow, which the fixture sets and the tests change to see how
 * lookup and wheel forwarding behave with another main window or none.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Window.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// The rectangle is passed as two points, its top-left and bottom-right corners, which
// MapWindowPoints shifts from screen coordinates (null source) into the parent's client
// coordinates.
RECT RectInParent(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Gives screen coordinates, the form that WindowFromPoint and wheel messages take; left 600 and
// right 800 give x 700.
POINT CentreOf(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A bar keeps a band of fixed height at the top or bottom of its parent, as the real bars do.
class BandWindow : public ProbeWindow {
public:
    explicit BandWindow(int height) : height(height) {}
    void FitToParent(WPARAM, LPARAM) override
    {
        // A client rectangle starts at (0, 0), so right and bottom are also the parent's width and
        // height. With a client bottom of 300, a bottom band of height 20 starts at 280.
        RECT client = {};
        GetClientRect(parent->GetHandle(), &client);
        const int top = dockSide == kDockTop ? 0 : client.bottom - height;
        MoveWindow(handle, 0, top, client.right, height, TRUE);
    }
    int height;
};

} // namespace

using KRWin32WindowLayoutTest = WindowTest;

TEST_F(KRWin32WindowLayoutTest, SizingKeepsLimitsAndStepsOnTheDraggedEdge)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    // Limits apply to the client size while WM_SIZING carries the outer rectangle. A frame of zero
    // size would hide a mix-up of the two, so both extents must be positive.
    const int fw = window.GetFrameWidth();
    const int fh = window.GetFrameHeight();
    ASSERT_GT(fw, 0);
    ASSERT_GT(fh, 0);

    struct Row {
        const char* name;
        // Order: minimum width and height, maximum width and height, then width and height step. A
        // limit of -1 is switched off, and so is a step of 0.
        int limits[6];
        WPARAM edge;
        int width, height;           // dragged client size
        int left, top, right, bottom; // expected rectangle, relative to the dragged one's frame
    };
    // Expected edges: left/top relative to (0, 0) of the dragged rectangle; right/bottom as the
    // client extent that the moved edge ends up enclosing (the frame is added below).
    const Row rows[] = {
        {"no limits leave the rectangle alone", {-1, -1, -1, -1, 0, 0}, WMSZ_RIGHT, 105, 77, 0, 0, 105, 77},
        {"width step on the right edge", {-1, -1, -1, -1, 10, 0}, WMSZ_RIGHT, 105, 77, 0, 0, 100, 77},
        {"width step on the left edge", {-1, -1, -1, -1, 10, 0}, WMSZ_LEFT, 105, 77, 5, 0, 100, 77},
        {"height step on the bottom-left corner", {-1, -1, -1, -1, 10, 8}, WMSZ_BOTTOMLEFT, 105, 77, 5, 0, 100, 72},
        {"height step on the top-right corner", {-1, -1, -1, -1, 0, 8}, WMSZ_TOPRIGHT, 105, 77, 0, 5, 105, 72},
        {"minimum on the top edge", {120, 90, -1, -1, 0, 0}, WMSZ_TOP, 105, 77, 0, -13, 105, 90},
        {"maximum on the bottom-right corner", {-1, -1, 100, 50, 0, 0}, WMSZ_BOTTOMRIGHT, 105, 77, 0, 0, 100, 50},
        {"minimum 0 is a limit too", {0, 0, -1, -1, 0, 0}, WMSZ_TOPLEFT, 105, 77, 0, 0, 105, 77},
        {"unknown edge moves nothing", {-1, -1, -1, -1, 10, 10}, 0, 105, 77, 0, 0, 105, 77},
    };
    // Sizes round down to a step: 105 with step 10 becomes 100, and 77 with step 8 becomes 72. The
    // correction lands on the dragged edge, so a left drag moves left by 5 and a top drag moves
    // top by 5 while the opposite edge stays. A minimum height of 90 on the top edge pushes top up
    // by 13, from 0 to -13.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window.SetSizeLimits(row.limits[0], row.limits[1], row.limits[2], row.limits[3], row.limits[4],
                             row.limits[5]);
        const int x = 300;
        const int y = 200;
        RECT r = {x, y, x + fw + row.width, y + fh + row.height};
        // The handler edits the rectangle through the pointer in lParam. SendMessageW returns
        // after the handler has run, so r already holds the corrected edges.
        SendMessageW(window.GetHandle(), WM_SIZING, row.edge, reinterpret_cast<LPARAM>(&r));
        // The flag is expected for every row, including those where no limit applies or the edge
        // is unknown.
        EXPECT_TRUE(window.IsSized());
        EXPECT_EQ(r.left, x + row.left);
        EXPECT_EQ(r.top, y + row.top);
        // Taking the frame off gives the client width. With left checked above, this also fixes
        // where the right edge ended up.
        EXPECT_EQ(r.right - r.left - fw, row.right);
        EXPECT_EQ(r.bottom - r.top - fh, row.bottom);
    }
    // OnSize clears the flag again.
    SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
    EXPECT_FALSE(window.IsSized());
}

TEST_F(KRWin32WindowLayoutTest, BarsTakeTheirBandsBeforeTheFillWindow)
{
    ProbeWindow frame;
    KRWin32WindowCreateInfo frameInfo = TestInfo();
    frameInfo.style |= WS_CLIPCHILDREN;
    ASSERT_TRUE(frame.CreateAndShow(&frameInfo));

    ProbeWindow fill;
    BandWindow top(30);
    BandWindow bottom(20);
    ProbeWindow loose; // an undocked child takes no band
    KRWin32WindowCreateInfo fillInfo = TestInfo(&frame, WS_CHILD | WS_VISIBLE);
    fillInfo.dockSide = KRWin32Window::kDockFill;
    KRWin32WindowCreateInfo topInfo = TestInfo(&frame, WS_CHILD | WS_VISIBLE);
    topInfo.dockSide = KRWin32Window::kDockTop;
    KRWin32WindowCreateInfo bottomInfo = TestInfo(&frame, WS_CHILD | WS_VISIBLE);
    bottomInfo.dockSide = KRWin32Window::kDockBottom;
    KRWin32WindowCreateInfo looseInfo = TestInfo(&frame, WS_CHILD | WS_VISIBLE);
    // Covers the area where the top band lies, so treating this child as a bar would visibly
    // change the free area expected below.
    looseInfo.rect = RECT{0, 0, 200, 200};
    ASSERT_TRUE(fill.CreateAndShow(&fillInfo));
    ASSERT_TRUE(top.CreateAndShow(&topInfo));
    ASSERT_TRUE(bottom.CreateAndShow(&bottomInfo));
    ASSERT_TRUE(loose.CreateAndShow(&looseInfo));
    EXPECT_EQ(fill.GetDockSide(), KRWin32Window::kDockFill);
    // The fill window is listed first: the layout still places the bars before it.
    frame.GetDockedWindows().Add(&fill);
    frame.GetDockedWindows().Add(&top);
    frame.GetDockedWindows().Add(&bottom);

    // The docked list was filled after the windows were created, so this size change is what lets
    // the frame lay them out with the complete list.
    ASSERT_TRUE(SetWindowPos(frame.GetHandle(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client = {};
    GetClientRect(frame.GetHandle(), &client);
    const RECT f = RectInParent(fill.GetHandle());
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.top, RectInParent(top.GetHandle()).bottom);
    EXPECT_EQ(f.top, 30);
    EXPECT_EQ(f.right, client.right);
    EXPECT_EQ(f.bottom, client.bottom - 20);
    EXPECT_EQ(frame.GetClientWidth(), client.right);

    // A bottom-side window only gives way to bottom bars, a top-side one only to top bars.
    const struct {
        int side;
        LONG top, bottom;
    } sides[] = {{KRWin32Window::kDockTop, 30, client.bottom},
                 {KRWin32Window::kDockBottom, 0, client.bottom - 20},
                 {KRWin32Window::kDockFill, 30, client.bottom - 20}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.side);
        // The accessor returns a reference, and excluding windows narrows that rectangle. It has
        // to be reset to the full client area, or the bands taken for the previous side would
        // carry over.
        fill.GetFreeClientRect() = client;
        // The walk passes all direct children, including the fill window itself and the undocked
        // one. The expected edges show that neither of these two takes space.
        HWND child = GetWindow(frame.GetHandle(), GW_CHILD);
        for (; child; child = GetWindow(child, GW_HWNDNEXT))
            fill.ExcludeDockedWindow(child, nullptr, side.side);
        EXPECT_EQ(fill.GetFreeClientRect().top, side.top);
        EXPECT_EQ(fill.GetFreeClientRect().bottom, side.bottom);
    }
}

TEST_F(KRWin32WindowLayoutTest, SizeKindsSetTheStateFlagsAndPlacement)
{
    ProbeWindow window;
    // Without a sizing border nothing holds the window at a minimum track size.
    ASSERT_TRUE(CreateTestWindow(window));
    HWND hwnd = window.GetHandle();

    // The messages are sent by hand, so the window itself is never minimized or maximized; this
    // checks how the handler turns the size kind into flags. SIZE_RESTORED has to clear both.
    SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(window.IsMinimized());
    SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(320, 240));
    EXPECT_TRUE(window.IsMaximized());
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
    EXPECT_FALSE(window.IsMinimized());
    EXPECT_FALSE(window.IsMaximized());

    // A client height of 0 changes nothing of the kept placement.
    const RECT before = window.GetPlacementRect();
    // An outer height equal to the frame height leaves a client height of 0, while the client
    // width is 50. The width alone must not make the placement update, so right is compared as
    // well as bottom.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, window.GetFrameWidth() + 50, window.GetFrameHeight(),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_FALSE(window.UpdatePlacement());
    EXPECT_EQ(window.GetPlacementRect().right, before.right);
    EXPECT_EQ(window.GetPlacementRect().bottom, before.bottom);
}

// The placement follows moves the user drags (WM_MOVING first); other moves leave it.
TEST_F(KRWin32WindowLayoutTest, OnlyDraggedMovesChangeThePlacement)
{
    ProbeWindow window;
    ASSERT_TRUE(CreateTestWindow(window));
    HWND hwnd = window.GetHandle();
    const RECT start = window.GetPlacementRect();

    // No WM_MOVING comes before this move, so it counts as made by the program and the placement
    // keeps its old left edge.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 150, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(window.GetPlacementRect().left, start.left);

    RECT r = {};
    GetWindowRect(hwnd, &r);
    // Announces a drag, which makes the next position change count as the user's. The rectangle is
    // the window's current one, so the message itself asks for no move.
    SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 160, 190, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client = {};
    GetClientRect(hwnd, &client);
    // The placement describes the client area in screen coordinates and not the outer frame, so
    // the expected corner is the client origin mapped to the screen.
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(window.GetPlacementRect().left, client.left);
    EXPECT_EQ(window.GetPlacementRect().top, client.top);
}

// Sets up a main window with a child, a listed owned window, an unlisted owned window and an
// unrelated one. The top-level rectangles lie apart, so the centre of one is not covered by
// another from the fixture. The main window comes first because three of the others are created
// with it as parent or owner.
class KRWin32WindowPointTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        KRWin32WindowCreateInfo mainInfo = TestInfo();
        mainInfo.rect = RECT{20, 40, 420, 340};
        ASSERT_TRUE(main.CreateAndShow(&mainInfo));
        KRWin32WindowCreateInfo childInfo = TestInfo(&main, WS_CHILD | WS_VISIBLE);
        childInfo.rect = RECT{10, 10, 110, 110};
        ASSERT_TRUE(child.CreateAndShow(&childInfo));
        KRWin32WindowCreateInfo toolInfo = TestInfo(&main);
        toolInfo.rect = RECT{600, 100, 800, 300};
        ASSERT_TRUE(tool.CreateAndShow(&toolInfo));
        // Creating the tool with the main window as owner is not enough for the lookup; it must
        // also stand in this list. The unlisted window below skips this step on purpose.
        main.GetOwnedWindows().Add(&tool);
        KRWin32WindowCreateInfo unlistedInfo = TestInfo(&main);
        unlistedInfo.rect = RECT{600, 700, 800, 900};
        ASSERT_TRUE(unlisted.CreateAndShow(&unlistedInfo));
        KRWin32WindowCreateInfo looseInfo = TestInfo();
        looseInfo.rect = RECT{900, 100, 1100, 300};
        ASSERT_TRUE(loose.CreateAndShow(&looseInfo));
        theMainWindow = &main;
    }

    // Declared first and so destructed last, after the windows that were created with it as parent
    // or owner.
    ProbeWindow main;
    ProbeWindow child;
    ProbeWindow tool;
    ProbeWindow unlisted; // owned by the main window's handle but not in its list
    ProbeWindow loose;
};

TEST_F(KRWin32WindowPointTest, WindowFromPointFindsFrameworkWindows)
{
    const POINT overChild = CentreOf(child.GetHandle());
    const POINT overTool = CentreOf(tool.GetHandle());
    const POINT overLoose = CentreOf(loose.GetHandle());
    const POINT overUnlisted = CentreOf(unlisted.GetHandle());
    // Right of and below the fixture's rectangles, whose furthest edges are 1100 and 900.
    const POINT overNothing = {1250, 1000};
    RECT client = {};
    GetClientRect(main.GetHandle(), &client);
    // Five pixels in from the bottom-right client corner, clear of the child, which ends near 110.
    // The point starts in client coordinates and is converted to screen coordinates next.
    POINT overMain = {client.right - 5, client.bottom - 5};
    ClientToScreen(main.GetHandle(), &overMain);

    struct Row {
        const char* name;
        KRWin32Window* asking;
        const POINT* point;
        KRWin32Window* expected;
    };
    const Row rows[] = {
        {"no point", &main, nullptr, nullptr},
        {"the main window itself", &main, &overMain, &main},
        {"inside the main window", &main, &overChild, &main},
        {"an owned tool window", &main, &overTool, &tool},
        {"a window nobody owns", &main, &overLoose, nullptr},
        {"an owned window missing from the list", &main, &overUnlisted, nullptr},
        {"empty screen", &main, &overNothing, nullptr},
        {"the asking tool window", &tool, &overTool, &tool},
        {"main window asked by a tool window", &tool, &overChild, &main},
        {"the child asked itself", &child, &overChild, &child},
    };
    // The answer depends on who asks. A point over the child gives the main window when main or
    // the tool asks, and the child when the child itself asks.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.asking->GetWindowFromPoint(row.point), row.expected);
    }
    // Without a main window the tool can no longer find the one under overChild, but it still
    // recognises a point over itself.
    theMainWindow = nullptr;
    EXPECT_EQ(tool.GetWindowFromPoint(&overChild), nullptr);
    EXPECT_EQ(tool.GetWindowFromPoint(&overTool), &tool);
}

namespace {

// Records the window handle given with each wheel message, then either runs the framework's
// handler or answers with a preset result. One class can thus play both the forwarding main window
// and the receiving tool window.
class WheelWindow : public ProbeWindow {
public:
    LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        wheelTargets.push_back(hwnd);
        if (forward)
            return KRWin32Window::OnMouseWheel(hwnd, wParam, lParam);
        return wheelResult;
    }
    std::vector<HWND> wheelTargets;
    LRESULT wheelResult = 0;
    bool forward = false;
};

} // namespace

TEST_F(KRWin32WindowPointTest, WheelGoesToTheToolWindowUnderTheCursor)
{
    // A tool window whose handler records the wheel; main forwards with the base handler.
    WheelWindow wheelTool;
    KRWin32WindowCreateInfo info = TestInfo(&main);
    // Fits between the fixture's tool window, which ends at 300, and the unlisted one, which
    // starts at 700, so the centre hits this window.
    info.rect = RECT{600, 400, 800, 600};
    ASSERT_TRUE(wheelTool.CreateAndShow(&info));
    WheelWindow wheelMain;
    KRWin32WindowCreateInfo mainInfo = TestInfo();
    mainInfo.rect = RECT{20, 400, 420, 700};
    ASSERT_TRUE(wheelMain.CreateAndShow(&mainInfo));
    wheelMain.forward = true;
    wheelMain.watched = WM_MOUSEWHEEL;
    // The tool window must be owned by the main window's handle.
    SetWindowLongPtrW(wheelTool.GetHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(wheelMain.GetHandle()));
    theMainWindow = &wheelMain;

    // Wheel messages carry screen coordinates in lParam, so the centre can be packed without
    // conversion. The wheel distance goes into the high word of wParam; the low word, the key
    // state, stays 0.
    const POINT overTool = CentreOf(wheelTool.GetHandle());
    const LPARAM atTool = MAKELPARAM(overTool.x, overTool.y);
    const WPARAM delta = MAKEWPARAM(0, WHEEL_DELTA);

    // Handled by the tool window: the main window answers 0 and skips its default procedure.
    wheelTool.wheelResult = 0;
    EXPECT_EQ(SendMessageW(wheelMain.GetHandle(), WM_MOUSEWHEEL, delta, atTool), 0);
    ASSERT_EQ(wheelTool.wheelTargets.size(), 1u);
    EXPECT_EQ(wheelTool.wheelTargets[0], WindowFromPoint(overTool));
    EXPECT_EQ(wheelMain.defaultCalls, 0);

    // A result other than 0 means the tool window did not handle the wheel. It still receives the
    // message, its second, but now the main window's default procedure runs too.
    wheelTool.wheelResult = 1;
    SendMessageW(wheelMain.GetHandle(), WM_MOUSEWHEEL, delta, atTool);
    EXPECT_EQ(wheelTool.wheelTargets.size(), 2u);
    EXPECT_EQ(wheelMain.defaultCalls, 1);

    // Over the main window itself, or over a window the main window does not own: nothing forwarded.
    const POINT overMain = CentreOf(wheelMain.GetHandle());
    const POINT overLoose = CentreOf(loose.GetHandle());
    SendMessageW(wheelMain.GetHandle(), WM_MOUSEWHEEL, delta, MAKELPARAM(overMain.x, overMain.y));
    SendMessageW(wheelMain.GetHandle(), WM_MOUSEWHEEL, delta, MAKELPARAM(overLoose.x, overLoose.y));
    EXPECT_EQ(wheelTool.wheelTargets.size(), 2u);
    // Without main window nothing is forwarded either.
    theMainWindow = nullptr;
    SendMessageW(wheelMain.GetHandle(), WM_MOUSEWHEEL, delta, atTool);
    EXPECT_EQ(wheelTool.wheelTargets.size(), 2u);
}
