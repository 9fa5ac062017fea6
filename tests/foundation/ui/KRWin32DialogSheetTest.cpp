/*
 * Tests a window that hosts several dialog pages and shows one at a time, using real Win32
 * windows. The fixture opens it with a wide and a tall page, and the tests then compare what the
 * window and page objects report with what Win32 reports for their handles. Pages and items are
 * created with new and handed over through the create info; the tests keep raw pointers for later
 * checks. Open sets those pointers, so it has to run before anything reads them.
 */
#include <windows.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32DialogSheet.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "tests/foundation/ui/DialogTestSupport.h"

namespace {

class SheetWindow : public KRWin32DialogSheetWindow {
public:
    SheetWindow() : KRWin32DialogSheetWindow(GetModuleHandleW(nullptr)) {}
    // A test may have destroyed the window itself, so IsWindow is asked first. DestroyWindow sends
    // its messages at once, while the base part of this object still exists to handle them.
    ~SheetWindow() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }
};

// Null pages are passed on unfiltered, so the window's own handling of them is tested. The
// rectangle is 400 by 300 (500 - 100, 400 - 100), which a resizable window is expected to use as
// its client size.
std::unique_ptr<KRWin32DialogSheetWindowCreateInfo> SheetInfo(std::initializer_list<KRWin32DialogSheet*> sheets)
{
    auto info = std::make_unique<KRWin32DialogSheetWindowCreateInfo>();
    info->className = UniqueClassName();
    info->style = WS_POPUP | WS_BORDER;
    info->showCommand = SW_SHOWNOACTIVATE;
    info->rect = RECT{100, 100, 500, 400};
    for (KRWin32DialogSheet* sheet : sheets)
        info->sheets.Add(sheet);
    return info;
}

// The wide page with an item that moves down, the tall page with one that moves right.
class KRWin32DialogSheetTest : public DialogTest {
protected:
    void Open(bool resizable = false)
    {
        wideEdit =
            new KRWin32DialogItemEditBox(TEST_PAGE_WIDE_EDIT, nullptr, -1, -1, false, KRWin32DialogItem::kMoveDown);
        tallBottom =
            new KRWin32DialogItemStaticText(TEST_PAGE_TALL_BOTTOM, nullptr, false, KRWin32DialogItem::kMoveRight);
        KRWin32DialogItem* wideItems[] = {wideEdit};
        KRWin32DialogItem* tallItems[] = {new KRWin32DialogItemEditBox(TEST_PAGE_TALL_EDIT), tallBottom};
        wide = new KRWin32DialogSheet(TEST_PAGE_WIDE, 1, wideItems);
        tall = new KRWin32DialogSheet(TEST_PAGE_TALL, 2, tallItems);
        // The null between the pages shifts positions: tall is third in the info but must get
        // index 1 in the window. The info is freed when Open returns, while the pages stay in use.
        auto info = SheetInfo({wide, nullptr, tall});
        info->resizable = resizable;
        ASSERT_TRUE(window.CreateAndShow(info.get()));
    }
    // IsWindowVisible also looks at the parents, so true means that the page and the sheet window
    // are both shown.
    bool Visible(KRWin32DialogSheet* sheet) { return IsWindowVisible(sheet->GetDialogHandle()) != FALSE; }

    SheetWindow window;
    // Null until Open has run. The window empties its sheet list when destroyed, so use these only
    // while it exists.
    KRWin32DialogSheet* wide = nullptr;
    KRWin32DialogSheet* tall = nullptr;
    KRWin32DialogItemEditBox* wideEdit = nullptr;
    KRWin32DialogItemStaticText* tallBottom = nullptr;
};

} // namespace

// A fixed frame takes the largest width and the largest height of its pages; both pages are
// stretched to it and their items follow the difference to their own template sizes.
TEST_F(KRWin32DialogSheetTest, FixedFrameTakesTheLargestPageExtents)
{
    Open();
    const SIZE wideSize = wide->GetSheetSize();
    const SIZE tallSize = tall->GetSheetSize();
    // Each page must be larger in one direction, or the expected shifts below could be 0 and prove
    // nothing.
    ASSERT_GT(wideSize.cx, tallSize.cx);
    ASSERT_LT(wideSize.cy, tallSize.cy);
    const SIZE client = ClientSize(window.GetHandle());
    EXPECT_EQ(client.cx, wideSize.cx);
    EXPECT_EQ(client.cy, tallSize.cy);
    for (KRWin32DialogSheet* sheet : {wide, tall}) {
        const SIZE page = ClientSize(sheet->GetDialogHandle());
        EXPECT_EQ(page.cx, client.cx);
        EXPECT_EQ(page.cy, client.cy);
    }
    const RECT edit = ControlRect(wideEdit->GetControlHandle());
    // If the wide page were 200 pixels high and the tall one 260, this field would have to sit 60
    // pixels below its template place.
    EXPECT_EQ(edit.top - wideEdit->GetTemplateRect().top, tallSize.cy - wideSize.cy);
    const RECT bottom = ControlRect(tallBottom->GetControlHandle());
    EXPECT_EQ(bottom.left - tallBottom->GetTemplateRect().left, wideSize.cx - tallSize.cx);

    EXPECT_EQ(window.GetCurrentSheet(), 0);
    EXPECT_TRUE(Visible(wide));
    EXPECT_FALSE(Visible(tall));
    EXPECT_EQ(window.GetDialogHandle(), wide->GetDialogHandle());
    EXPECT_EQ(window.GetSheets().GetCount(), 2) << "null pages are skipped";
}

TEST_F(KRWin32DialogSheetTest, ShowSheetSwitchesPagesByTheirIds)
{
    Open();
    EXPECT_EQ(window.ShowSheet(TEST_PAGE_TALL, true), tall);
    EXPECT_EQ(window.GetCurrentSheet(), 1);
    EXPECT_TRUE(Visible(tall));
    EXPECT_FALSE(Visible(wide));
    EXPECT_EQ(GetFocus(), tall->GetDialogHandle());

    // An unknown id must leave the current page shown, not hide it and then find nothing to
    // replace it.
    EXPECT_EQ(window.ShowSheet(4242, true), nullptr);
    EXPECT_EQ(window.GetCurrentSheet(), 1);
    EXPECT_TRUE(Visible(tall));
    EXPECT_FALSE(Visible(wide));

    // Hidden directly through Win32, so the window still counts this page as current. ShowSheet
    // must show it even though the index does not change.
    ShowWindow(tall->GetDialogHandle(), SW_HIDE);
    EXPECT_EQ(window.ShowSheet(-1, false), tall) << "-1 shows the current page again";
    EXPECT_TRUE(Visible(tall));
}

// The window's own lookups and routing see the visible page only; FindSheetItem sees every page.
TEST_F(KRWin32DialogSheetTest, ItemsAreFoundOnTheVisiblePageOrByPage)
{
    Open();
    EXPECT_EQ(window.FindSheetItem(TEST_PAGE_TALL, TEST_PAGE_TALL_BOTTOM), tallBottom);
    EXPECT_EQ(window.FindSheetItem(4242, TEST_PAGE_TALL_BOTTOM), nullptr);
    EXPECT_EQ(window.FindItem(TEST_PAGE_TALL_BOTTOM), nullptr);
    EXPECT_EQ(window.FindItem(TEST_PAGE_WIDE_EDIT), wideEdit);
    EXPECT_EQ(window.FindSheet(-1), wide);

    window.ShowSheet(TEST_PAGE_TALL, false);
    EXPECT_EQ(window.FindItem(TEST_PAGE_TALL_BOTTOM), tallBottom);
    EXPECT_EQ(window.FindItem(TEST_PAGE_WIDE_EDIT), nullptr);
    // The index counts within the visible page: the wide page has only item 0, so a result at 1
    // comes from the tall one.
    EXPECT_EQ(window.GetItemAt(1), tallBottom);
}

// Pages join the main window's raw dialog handles, so its loop routes their keys, and leave them
// when the window goes; the window itself never joins the dialog windows.
TEST_F(KRWin32DialogSheetTest, PagesAreRoutedThroughTheMainWindowsDialogHandles)
{
    Open();
    EXPECT_EQ(main.GetDialogHandles().GetCount(), 2);
    EXPECT_EQ(main.GetDialogHandles().Find(tall->GetDialogHandle()), 1);
    EXPECT_EQ(main.GetDialogWindows().GetCount(), 0);
    EXPECT_FALSE(window.UseDialogKeys(VK_RETURN));

    // Destroying the sheet window must remove both page handles from the main window's list, or
    // its loop would keep routing keys to dead windows.
    DestroyWindow(window.GetHandle());
    EXPECT_EQ(main.GetDialogHandles().GetCount(), 0);
    EXPECT_EQ(window.GetSheets().GetCount(), 0);
}

// A resizable sheet window keeps its size and lays every page out in it, also after a resize to
// more than every page needs (the pages' pixel sizes follow the dialog font the machine has).
TEST_F(KRWin32DialogSheetTest, ResizableWindowFitsItsPages)
{
    Open(true);
    SIZE client = ClientSize(window.GetHandle());
    EXPECT_EQ(client.cx, 400);
    EXPECT_EQ(client.cy, 300);
    for (KRWin32DialogSheet* sheet : {wide, tall}) {
        const SIZE page = ClientSize(sheet->GetDialogHandle());
        EXPECT_EQ(page.cx, 400);
        EXPECT_EQ(page.cy, 300);
    }

    const SIZE wanted = {std::max(wide->GetSheetSize().cx, tall->GetSheetSize().cx) + 40,
                         std::max(wide->GetSheetSize().cy, tall->GetSheetSize().cy) + 30};
    const SIZE frame = WindowSize(window.GetHandle());
    // SetWindowPos takes the outer size, so the border (frame minus client) is added to the wanted
    // client size. With a 402 wide frame around 400, a client width of 440 needs 442.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, frame.cx - client.cx + wanted.cx, frame.cy - client.cy + wanted.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    client = ClientSize(window.GetHandle());
    EXPECT_EQ(client.cx, wanted.cx);
    EXPECT_EQ(client.cy, wanted.cy);
    for (KRWin32DialogSheet* sheet : {wide, tall}) {
        const SIZE page = ClientSize(sheet->GetDialogHandle());
        EXPECT_EQ(page.cx, wanted.cx);
        EXPECT_EQ(page.cy, wanted.cy);
    }
    const RECT bottom = ControlRect(tallBottom->GetControlHandle());
    // The tall page is hidden here, so this shows that hidden pages are laid out too. The shift is
    // at least 40, the margin added above.
    EXPECT_EQ(bottom.left - tallBottom->GetTemplateRect().left, wanted.cx - tall->GetSheetSize().cx);
}

TEST_F(KRWin32DialogSheetTest, CreationFailuresAreLogged)
{
    {
        SheetWindow empty;
        // A list holding only a null counts as having no pages, so creation must fail.
        auto info = SheetInfo({nullptr});
        TraceCapture capture;
        EXPECT_FALSE(empty.CreateAndShow(info.get()));
        EXPECT_EQ(capture.Text(), "[KRWin32DialogSheetWindow::PostCreate]シートが1枚もない。\n");
    }
    {
        SheetWindow broken;
        auto* later = new KRWin32DialogSheet(TEST_PAGE_TALL);
        // The first page can be created, and the second names a template that does not exist.
        // Creation must stop there, leaving the third page in the info.
        auto info = SheetInfo({new KRWin32DialogSheet(TEST_PAGE_WIDE), new KRWin32DialogSheet(4242), later});
        TraceCapture capture;
        EXPECT_FALSE(broken.CreateAndShow(info.get()));
        // Comparing the whole text also proves that the failure is logged once, with no second
        // message from the window.
        EXPECT_EQ(capture.Text(), "[KRWin32DialogSheet::OnCreate]ダイアログの作成に失敗した。リソースID=4242\n");
        EXPECT_EQ(broken.GetSheets().GetCount(), 2) << "pages taken over so far are the window's";
        EXPECT_EQ(info->sheets[2], later);
    }
    // The wide page was created before the failure, so its handle must not stay behind in the main
    // window's list.
    EXPECT_EQ(main.GetDialogHandles().GetCount(), 0);
}
