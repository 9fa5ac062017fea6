/*
 * Drives the status, tab and tool bar classes against real Win32 controls docked in a probe parent
 * window. A typical test creates the parent, passes its address to a bar through a create info,
 * calls CreateAndShow, and then reads the outcome back by control messages, from the parent's
 * docked list or from captured trace text. Destroying the parent's window takes the bar's window
 * with it while both C++ objects still exist, so tests can look at what the bar let go of. The tab
 * bar tests share a fixture whose bar also records the order of messages sent to its control.
 */
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32StatusBar.h"
#include "foundation/ui/KRWin32TabBar.h"
#include "foundation/ui/KRWin32ToolBar.h"
#include "tests/foundation/ui/UiTestResources.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

// GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so mapping 2
// points converts both corners in one call. The result compares directly with the parent's client
// rectangle, which starts at 0,0.
RECT RectInParent(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Bars delete nothing of their parent; the parent goes first, then the bar objects.
using KRWin32BarTest = WindowTest;

} // namespace

TEST_F(KRWin32BarTest, StatusBarHasASizeGripOnlyOnASizableParent)
{
    struct Row {
        const char* name;
        DWORD parentStyle;
        bool grip;
    };
    // The two parent styles differ only in the border. WS_THICKFRAME is what lets a user drag the
    // border, so only that row expects a grip on the bar.
    const Row rows[] = {
        {"fixed border", WS_POPUP | WS_BORDER, false},
        {"sizing border", WS_POPUP | WS_THICKFRAME, true},
    };
    // The parent and the bar are built anew for each row, so the docked count of 1 below cannot
    // include a bar from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeWindow parent;
        ASSERT_TRUE(CreateTestWindow(parent, TestInfo(nullptr, row.parentStyle)));
        KRWin32StatusBar bar(Instance());
        KRWin32WindowCreateInfo info;
        info.parent = &parent;
        ASSERT_TRUE(bar.CreateAndShow(&info));
        const LONG_PTR style = GetWindowLongPtrW(bar.GetHandle(), GWL_STYLE);
        EXPECT_EQ((style & SBARS_SIZEGRIP) != 0, row.grip);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_EQ(bar.GetDockSide(), KRWin32Window::kDockBottom);
        ASSERT_EQ(parent.GetDockedWindows().GetCount(), 1);
        EXPECT_EQ(parent.GetDockedWindows()[0], &bar);
        EXPECT_TRUE(SendMessageW(bar.GetHandle(), SB_ISSIMPLE, 0, 0)) << "a new bar shows one simple text";

        // The parent's layout sends its size to the bar, which sits at the bottom of the client area.
        parent.RefreshSize();
        RECT client = {};
        GetClientRect(parent.GetHandle(), &client);
        EXPECT_EQ(RectInParent(bar.GetHandle()).bottom, client.bottom);

        // The handle is kept aside because the bar is expected to report null once its window is
        // gone, which would leave nothing to ask IsWindow about.
        HWND barHandle = bar.GetHandle();
        DestroyWindow(parent.GetHandle());
        EXPECT_FALSE(IsWindow(barHandle));
        EXPECT_EQ(parent.GetDockedWindows().GetCount(), 0) << "the destroyed bar stayed docked";
        EXPECT_EQ(bar.GetHandle(), nullptr);
    }
}

// SB_GETTEXTLENGTHW carries the part's drawing type in its high word: taken whole, a popped-out
// part looked far too long for any buffer.
TEST_F(KRWin32BarTest, StatusBarGetTextNeedsRoomForTheTerminator)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    KRWin32StatusBar bar(Instance());
    KRWin32WindowCreateInfo info;
    info.parent = &parent;
    ASSERT_TRUE(bar.CreateAndShow(&info));
    // These are right edges in client coordinates, not widths: the parts run from 0 to 100, from
    // 100 to 200, and, through the -1, from 200 to the bar's right end.
    const int edges[3] = {100, 200, -1};
    EXPECT_TRUE(bar.SetParts(3, edges));
    // Dividing the bar has to end the simple mode it starts in, since a status bar in simple mode
    // shows a single text instead of its parts.
    EXPECT_FALSE(SendMessageW(bar.GetHandle(), SB_ISSIMPLE, 0, 0));
    EXPECT_TRUE(bar.SetText(L"abcdefghijkl", 0, 0));
    EXPECT_TRUE(bar.SetText(L"abcdefghijkl", 1, SBT_POPOUT));
    EXPECT_TRUE(bar.SetText("テキスト", 2, 0));

    struct Row {
        const char* name;
        int part;
        int size;
        int result;
        const wchar_t* text;
    };
    // The size counts characters and includes the terminator, so the 12 letters need 13. When they
    // do not fit, the result is the negated length, -12, which tells the caller how much to
    // allocate; success gives 1. The last row was set through the 8-bit overload and must still
    // come back as wide text.
    const Row rows[] = {
        {"12 characters into 10", 0, 10, -12, L"untouched"},
        {"12 characters into 12: no room for the terminator", 0, 12, -12, L"untouched"},
        {"12 characters into 13", 0, 13, 1, L"abcdefghijkl"},
        {"popped-out part", 1, 64, 1, L"abcdefghijkl"},
        {"8-bit text", 2, 64, 1, L"テキスト"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The buffer holds 64 characters whatever size the row claims, and it is refilled each
        // time. A call that wrote a cut-off text before reporting failure would therefore show up
        // as a changed "untouched".
        wchar_t buffer[64] = L"untouched";
        EXPECT_EQ(bar.GetText(buffer, row.size, row.part), row.result);
        EXPECT_STREQ(buffer, row.text);
    }
    DestroyWindow(parent.GetHandle());
}

namespace {

// A tab bar that records the tab messages that reach its control.
class RecordingTabBar : public KRWin32TabBar {
public:
    RecordingTabBar() : KRWin32TabBar(Instance()) {}
    // Recording comes before the base class handles the message, so the list keeps the order of
    // arrival even if handling one message sends another. For both recorded messages wParam is the
    // tab index.
    LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == TCM_SETCURFOCUS || message == TCM_DELETEITEM)
            messages.push_back({message, static_cast<int>(wParam)});
        return KRWin32TabBar::SubclassProc(hwnd, message, wParam, lParam);
    }
    std::vector<std::pair<UINT, int>> messages;
};

// Gives each test a fresh parent with an empty tab bar docked at its top. The parent is declared
// before the bar, so the bar object is destructed first; both outlive the windows, which TearDown
// destroys.
class KRWin32TabBarTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(CreateTestWindow(parent));
        KRWin32TabBarCreateInfo info;
        info.parent = &parent;
        info.dockSide = KRWin32Window::kDockTop;
        info.fontHeight = 12;
        ASSERT_TRUE(bar.CreateAndShow(&info));
    }
    // The window goes while the bar object still exists, because the control's messages run
    // through that object's SubclassProc.
    void TearDown() override
    {
        DestroyWindow(parent.GetHandle());
        WindowTest::TearDown();
    }
    int Focus() { return static_cast<int>(SendMessageW(bar.GetHandle(), TCM_GETCURFOCUS, 0, 0)); }
    int Count() { return static_cast<int>(SendMessageW(bar.GetHandle(), TCM_GETITEMCOUNT, 0, 0)); }

    ProbeWindow parent;
    RecordingTabBar bar;
};

} // namespace

// With no tabs the fill window already starts right below the strip. The first tab makes the strip
// taller, and the fill window has to move down by the same amount without overlap or gap.
TEST_F(KRWin32TabBarTest, FirstTabMovesTheFillWindowBelowTheStrip)
{
    ProbeWindow fill;
    KRWin32WindowCreateInfo fillInfo = TestInfo(&parent, WS_CHILD | WS_VISIBLE);
    fillInfo.dockSide = KRWin32Window::kDockFill;
    ASSERT_TRUE(CreateTestWindow(fill, fillInfo));
    parent.GetDockedWindows().Add(&fill);
    parent.RefreshSize();
    const int emptyTop = RectInParent(fill.GetHandle()).top;
    EXPECT_EQ(emptyTop, bar.GetStripHeight());

    // No RefreshSize follows this call, so the insertion itself must make the parent lay out its
    // docked windows again. An index of -1 appends, which gives 0 in an empty bar.
    EXPECT_EQ(bar.InsertItem("一つ目", -1), 0);
    const int height = bar.GetStripHeight();
    EXPECT_GT(height, emptyTop);
    RECT client = {};
    GetClientRect(parent.GetHandle(), &client);
    const RECT strip = RectInParent(bar.GetHandle());
    ExpectRect(strip, RECT{0, 0, client.right, height});
    ExpectRect(RectInParent(fill.GetHandle()), RECT{0, height, client.right, client.bottom});

    // Inserting at 0 pushes the existing tab to 1, so the append on the next line lands at 2.
    EXPECT_EQ(bar.InsertItem("先頭", 0), 0);
    EXPECT_EQ(bar.InsertItem("末尾", -1), 2);
    char text[32] = {};
    // The text is read with the 8-bit message, so it can be compared directly with the narrow
    // literal that was inserted.
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(bar.GetHandle(), TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "先頭");
    EXPECT_NE(bar.GetFont(), nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(bar.GetHandle(), WM_GETFONT, 0, 0)), bar.GetFont());
}

// When the focused tab is the last one, the focus must move to its left neighbour before the
// deletion: for tab 2 of three, focus 1 and then delete 2. Other valid deletions send the delete
// message alone, and an index outside the tabs sends neither message.
TEST_F(KRWin32TabBarTest, DeletingTheFocusedLastTabMovesTheFocusLeftFirst)
{
    struct Row {
        const char* name;
        int focus;
        int index;
        std::vector<std::pair<UINT, int>> messages;
        // A value of -2, which is no tab index, means the row makes no claim about the focus after
        // the deletion.
        int focusAfter;
    };
    const Row rows[] = {
        {"focused last of three", 2, 2, {{TCM_SETCURFOCUS, 1}, {TCM_DELETEITEM, 2}}, 1},
        {"focused first of three", 0, 0, {{TCM_DELETEITEM, 0}}, -2},
        {"unfocused last of three", 0, 2, {{TCM_DELETEITEM, 2}}, 0},
        {"past the end", 2, 3, {}, 2},
        {"negative", 2, -1, {}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row deletes tabs, so the three are rebuilt to keep one row's result out of the
        // next.
        SendMessageW(bar.GetHandle(), TCM_DELETEALLITEMS, 0, 0);
        for (const char* name : {"a", "b", "c"})
            bar.InsertItem(name, -1);
        // The control ignores a focus request for the selected tab: move away first.
        SendMessageW(bar.GetHandle(), TCM_SETCURFOCUS, static_cast<WPARAM>((row.focus + 1) % 3), 0);
        // For a wanted focus of 2, the line above goes to (2 + 1) % 3 = 0 and this one returns to
        // 2, so the control sees a real change.
        SendMessageW(bar.GetHandle(), TCM_SETCURFOCUS, static_cast<WPARAM>(row.focus), 0);
        ASSERT_EQ(Focus(), row.focus);
        // The focus requests just sent were recorded too. Without this, they would stand in front
        // of the messages that DeleteItem causes.
        bar.messages.clear();
        bar.DeleteItem(row.index);
        EXPECT_EQ(bar.messages, row.messages);
        if (row.focusAfter != -2) {
            EXPECT_EQ(Focus(), row.focusAfter);
        }
    }
}

// PtInRect leaves out a rectangle's right and bottom edges, but here both belong to the tab. On
// the edge of the first tab the answer must be 0, even if the second tab begins at that same
// pixel.
TEST_F(KRWin32TabBarTest, CursorOnATabsRightEdgeHitsThatTab)
{
    bar.InsertItem("左", -1);
    bar.InsertItem("右", -1);
    RECT first = {};
    RECT second = {};
    ASSERT_TRUE(SendMessageW(bar.GetHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)));
    ASSERT_TRUE(SendMessageW(bar.GetHandle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    struct Row {
        const char* name;
        POINT point;
        int tab;
    };
    const int middle = (first.top + first.bottom) / 2;
    const Row rows[] = {
        {"inside the first", {first.left + 2, middle}, 0},
        {"on the first's right edge", {first.right, middle}, 0},
        {"on the second's right edge", {second.right, middle}, 1},
        {"on the second's bottom edge", {second.left + 2, second.bottom}, 1},
        {"right of every tab", {second.right + 5, middle}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ClientToScreen converts in place, so it works on a copy of the constant row.
        // GetItemFromCursor takes no point, which is why the test has to move the real mouse
        // cursor.
        POINT p = row.point;
        ClientToScreen(bar.GetHandle(), &p);
        ASSERT_TRUE(SetCursorPos(p.x, p.y));
        EXPECT_EQ(bar.GetItemFromCursor(), row.tab);
    }
}

// Both objects are still alive after the parent's window is destroyed, so the font and the dock
// entry must have been given up during window destruction and not in a destructor.
TEST_F(KRWin32TabBarTest, DestructionLetsGoOfTheFontAndTheDock)
{
    HWND barHandle = bar.GetHandle();
    ASSERT_EQ(parent.GetDockedWindows().GetCount(), 1);
    DestroyWindow(parent.GetHandle());
    EXPECT_FALSE(IsWindow(barHandle));
    EXPECT_EQ(bar.GetFont(), nullptr);
    EXPECT_EQ(parent.GetDockedWindows().GetCount(), 0);
}

namespace {

TBBUTTON Button(int image, int command, BYTE style)
{
    TBBUTTON b = {};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = style;
    // An index of 0 would refer to the first entry of the tool bar's strings; -1 leaves the button
    // without text.
    b.iString = -1;
    return b;
}

KRWin32ToolBarCreateInfo ToolInfo(KRWin32Window* parent)
{
    KRWin32ToolBarCreateInfo info;
    info.parent = parent;
    info.bitmapId = TEST_TOOL_STRIP;
    info.imageCount = 20;
    info.flat = true;
    return info;
}

// Draws one image over a plain background and returns a single pixel. Where the mask makes the
// image transparent, the background colour comes back, so a caller can tell masked pixels from
// drawn ones by passing a colour that the image does not use.
COLORREF PixelOfImage(HIMAGELIST list, int image, int x, int y, COLORREF background)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // one made to match it would lose the colours.
    HBITMAP target = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ImageList_Draw(list, image, dc, 0, 0, ILD_TRANSPARENT);
    const COLORREF pixel = GetPixel(dc, x, y);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return pixel;
}

} // namespace

// The strip is 320 x 16 with 20 images: light grey around a coloured block in each.
TEST_F(KRWin32BarTest, ToolBarCutsTheStripIntoMaskedImages)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    KRWin32ToolBar bar(Instance());
    KRWin32ToolBarCreateInfo info = ToolInfo(&parent);
    // None of these three styles is a drop-down, so the extended style checked below must stay
    // off. The separator counts as a button, which makes the expected count 3.
    info.buttons.Add(Button(0, 40001, BTNS_BUTTON));
    info.buttons.Add(Button(0, 0, BTNS_SEP));
    info.buttons.Add(Button(5, 40002, BTNS_CHECK));
    ASSERT_TRUE(bar.CreateAndShow(&info));

    HIMAGELIST list = bar.GetImageList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(bar.GetHandle(), TB_GETIMAGELIST, 0, 0)), list);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    // The strip's width divided by the image count gives the size of one image: 320 / 20 = 16,
    // matching cx above.
    EXPECT_EQ(ImageList_GetImageCount(list), 20);
    const COLORREF blue = RGB(0, 0, 255);
    EXPECT_EQ(PixelOfImage(list, 3, 0, 0, blue), blue) << "light grey is transparent";
    EXPECT_EQ(PixelOfImage(list, 3, 15, 15, blue), blue);
    EXPECT_EQ(PixelOfImage(list, 3, 7, 7, blue), RGB(200, 36, 30));

    EXPECT_EQ(SendMessageW(bar.GetHandle(), TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_FALSE(SendMessageW(bar.GetHandle(), TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS);
    EXPECT_TRUE(GetWindowLongPtrW(bar.GetHandle(), GWL_STYLE) & TBSTYLE_FLAT);
    EXPECT_EQ(bar.GetDockSide(), KRWin32Window::kDockTop);

    // The image list goes with the bar, after the control has let go of it.
    DestroyWindow(parent.GetHandle());
    EXPECT_EQ(bar.GetImageList(), nullptr);
    EXPECT_EQ(parent.GetDockedWindows().GetCount(), 0);
}

// One drop-down among ordinary buttons is enough to turn the arrows on for the whole bar.
TEST_F(KRWin32BarTest, ToolBarDrawsDropDownArrowsOnlyWithADropDownButton)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    KRWin32ToolBar bar(Instance());
    KRWin32ToolBarCreateInfo info = ToolInfo(&parent);
    info.buttons.Add(Button(0, 40001, BTNS_BUTTON));
    info.buttons.Add(Button(1, 40002, BTNS_DROPDOWN));
    ASSERT_TRUE(bar.CreateAndShow(&info));
    EXPECT_TRUE(SendMessageW(bar.GetHandle(), TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS);
    DestroyWindow(parent.GetHandle());
}

namespace {

// Keeps the window and the menu of each popup it is asked to prepare. Its return value of 1
// differs from the 0 expected of the bar, so the two answers can be told apart.
class MenuPopupParent : public ProbeWindow {
public:
    LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM) override
    {
        popups.push_back(hwnd);
        menus.push_back(reinterpret_cast<HMENU>(wParam));
        return 1;
    }
    std::vector<HWND> popups;
    std::vector<HMENU> menus;
};

} // namespace

// A drop-down menu opened from a button is prepared by the bar's parent.
TEST_F(KRWin32BarTest, ToolBarHandsMenuPopupsToItsParent)
{
    MenuPopupParent parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    KRWin32ToolBar bar(Instance());
    KRWin32ToolBarCreateInfo info = ToolInfo(&parent);
    ASSERT_TRUE(bar.CreateAndShow(&info));
    HMENU menu = CreatePopupMenu();
    // The parent gets the bar's handle and not its own, so it can tell where the menu was opened.
    // Its answer of 1 does not come back through the bar, which returns 0.
    EXPECT_EQ(SendMessageW(bar.GetHandle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0), 0);
    EXPECT_EQ(parent.popups, std::vector<HWND>{bar.GetHandle()});
    EXPECT_EQ(parent.menus, std::vector<HMENU>{menu});
    DestroyMenu(menu);
    DestroyWindow(parent.GetHandle());
}

// Each way of failing must make CreateAndShow return false and write exactly one trace line, which
// names the step that refused.
TEST_F(KRWin32BarTest, CreationFailuresWriteTheirTraceLines)
{
    ProbeWindow parent;
    ASSERT_TRUE(CreateTestWindow(parent));
    struct Row {
        const char* name;
        // The base class pointers let one loop run all three kinds of bar, each with the create
        // info its row needs, including one of the wrong type.
        std::unique_ptr<KRWin32Window> bar;
        std::unique_ptr<KRWin32WindowCreateInfo> info;
        const char* line;
    };
    auto Tool = [&](int bitmap, int count) {
        auto info = std::make_unique<KRWin32ToolBarCreateInfo>(ToolInfo(&parent));
        info->bitmapId = bitmap;
        info->imageCount = count;
        return info;
    };
    auto Tab = [&](KRWin32Window* owner) {
        auto info = std::make_unique<KRWin32TabBarCreateInfo>();
        info->parent = owner;
        return info;
    };
    // A row owns its objects through unique_ptr and cannot be copied, which an initializer list
    // would require, so the rows are moved in one at a time.
    std::vector<Row> rows;
    rows.push_back({"status bar without parent", std::make_unique<KRWin32StatusBar>(Instance()),
                    std::make_unique<KRWin32WindowCreateInfo>(),
                    "[KRWin32StatusBar::PreCreate]親ウィンドウが指定されていません。\n"});
    rows.push_back({"tab bar without parent", std::make_unique<KRWin32TabBar>(Instance()), Tab(nullptr),
                    "[KRWin32TabBar::PreCreate]親ウィンドウが指定されていません。\n"});
    rows.push_back({"tool bar with a plain info", std::make_unique<KRWin32ToolBar>(Instance()),
                    std::make_unique<KRWin32WindowCreateInfo>(),
                    "[KRWin32ToolBar::PreCreate]ウィンドウ生成情報が指定されていません。\n"});
    rows.push_back({"missing image strip", std::make_unique<KRWin32ToolBar>(Instance()), Tool(4242, 20),
                    "[KRWin32ToolBar::PostCreate]アイコン画像が読み込めません。\n"});
    // The image count divides the strip's width: a count of 0 was a division by zero.
    rows.push_back({"no image count", std::make_unique<KRWin32ToolBar>(Instance()), Tool(TEST_TOOL_STRIP, 0),
                    "[KRWin32ToolBar::PostCreate]アイコン画像の数が指定されていません。\n"});
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new capture for each row keeps the comparison exact, as text from an earlier row would
        // otherwise be included.
        TraceCapture capture;
        EXPECT_FALSE(row.bar->CreateAndShow(row.info.get()));
        EXPECT_EQ(capture.Text(), row.line);
    }
    {
        SCOPED_TRACE("tab bar without info");
        TraceCapture capture;
        KRWin32TabBar bar(Instance());
        // PreCreate is called directly here, so the check for a null info is tested on its own
        // without any window being created.
        EXPECT_FALSE(bar.PreCreate(nullptr));
        EXPECT_EQ(capture.Text(), "[KRWin32TabBar::PreCreate]ウィンドウ生成情報が指定されていません。\n");
    }
    DestroyWindow(parent.GetHandle());
}
