/*
 * Drives a picture list inside a real dialog with mouse, wheel and scroll messages, and checks its
 * layout, selection, drawing and notifications. MakeList fills the list with cells that record
 * where they are drawn, gives the control an exact client size and then clears the record, so a
 * test sees only the drawing it caused. Notifications arrive at the dialog, which stores them in
 * order; tests compare the whole sequence, so a missing, extra or misplaced one fails. Selection
 * and scrolling are read straight from the list's fields.
 */
#include <windows.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32PictureList.h"
#include "tests/foundation/ui/DialogTestSupport.h"
#include "tests/foundation/ui/ValueItemTestResources.h"

namespace {

using List = KRWin32DialogItemPictureList;

// One DrawCell call. The position is relative to the buffer after scrolling, so y is negative for
// a row partly above the top.
struct Drawn {
    int index, x, y;
    bool operator==(const Drawn&) const = default;
};

// A cell that writes down where the list drew it.
class RecordingCell : public KRWin32PictureListItem {
public:
    RecordingCell(int index, std::vector<Drawn>* log) : index(index), log(log) {}
    void DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32*, int x, int y, int, int, int) override
    {
        if (log)
            log->push_back(Drawn{index, x, y});
    }
    // The number given at creation, which stays with the cell when the list moves it to another
    // place. It tells a test which cell now stands where another was removed.
    int index;
    // Not owned; null turns the recording off.
    std::vector<Drawn>* log;
};

// Every notification with all three values, and the point of a drop outside the list, which is
// only valid while the notification lasts.
struct FullNote {
    // The tests below expect 0 for a selection, 1 for a deselection, 2 for a new target during a
    // drag and 3 for the drop. 4 and 5 are left and right presses, 6 and 7 the double clicks, 8
    // entering an item, 9 a move and 10 a drop outside.
    int code;
    int64_t value1, value2, value3;
    bool operator==(const FullNote&) const = default;
};

class ListDialog : public TestDialog {
public:
    bool OnItemNotify(HWND, int, int code, int64_t value1, int64_t value2, int64_t value3, int64_t) override
    {
        full.push_back(FullNote{code, value1, value2, value3});
        // With code 10 the second value is the address of a POINT, so the point is copied now. The
        // address kept in the record must not be followed later.
        if (code == 10 && value2)
            dropPoint = *reinterpret_cast<const POINT*>(value2);
        return true;
    }
    std::vector<FullNote> full;
    POINT dropPoint = {};
};

// Stands in for the application's frame: every screen point lies over this window.
class DropTarget : public NotifyWindow {
public:
    KRWin32Window* GetWindowFromPoint(const POINT*) override { return this; }
};

class PictureListTest : public DialogTest {
protected:
    HWND ListHandle() { return GetDlgItem(dialog.GetDialogHandle(), TEST_PICTURE_LIST); }

    // A list of count recording cells whose control has the given client size.
    List* MakeList(int cellWidth, int cellHeight, int style, int notify, int count, int width, int height)
    {
        List* list = new List(TEST_PICTURE_LIST, cellWidth, cellHeight, style, notify);
        for (int i = 0; i < count; i++)
            list->items.Add(new RecordingCell(i, &drawn));
        if (!Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {list})))
            return nullptr;
        HWND control = ListHandle();
        SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client = {};
        GetClientRect(control, &client);
        // The first resize used the wanted client size as the outer size, and this one adds what
        // the border took. With a width of 200 and a client of 196, 2 * 200 - 196 = 204 outside
        // leaves 200 inside.
        SetWindowPos(control, nullptr, 0, 0, 2 * width - client.right, 2 * height - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The buffer made during creation has the size of the dialog template's control, so it is
        // made again for the new one.
        if (!list->CreateFrameBuffer())
            return nullptr;
        // Drops whatever creation and resizing have drawn.
        drawn.clear();
        return list;
    }

    // Coordinates are those of the control's client area. The message is sent, so its effects and
    // notifications are complete on return.
    void Press(int x, int y, WPARAM keys = MK_LBUTTON)
    {
        SendMessageW(ListHandle(), WM_LBUTTONDOWN, keys, MAKELPARAM(x, y));
    }
    // Negative coordinates survive as 16-bit values: -30 is packed as 0xFFE2 and has to be read
    // back as a signed number.
    void Release(int x, int y) { SendMessageW(ListHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

    // Reads the flag of each item, not the list's own count, so that the two can be checked
    // against each other.
    static std::vector<int> Selected(List* list)
    {
        std::vector<int> selected;
        for (int i = 0; i < list->items.GetCount(); i++)
            if (list->items[i]->selected)
                selected.push_back(i);
        return selected;
    }

    ListDialog dialog;
    std::vector<Drawn> drawn;
};

} // namespace

TEST_F(PictureListTest, GridGeometry)
{
    // 200 / 58 gives 3 columns with 26 pixels left over. Seven cells then need 3 rows, 210 pixels
    // high, and item 4 is in column 1 of row 1.
    List* list = MakeList(58, 70, 0, 0, 7, 200, 300);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columns, 3);
    EXPECT_EQ(list->rows, 3);
    EXPECT_EQ(list->contentHeight, 210);
    EXPECT_EQ(list->GetCellOrigin(4).x, 58);
    EXPECT_EQ(list->GetCellOrigin(4).y, 70);

    // A cell width of 0 asks for a single column as wide as the list, so every item starts at x 0
    // and lies 70 below the one before.
    list->cellWidth = 0;
    list->UpdateLayout(false);
    EXPECT_EQ(list->columns, 1);
    EXPECT_EQ(list->columnWidth, 200);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->GetCellOrigin(i).x, 0);
        EXPECT_EQ(list->GetCellOrigin(i).y, i * 70);
    }
}

TEST_F(PictureListTest, LayoutLowersAPositionPastTheContent)
{
    List* list = MakeList(0, 16, 0, 0, 10, 120, 100);
    ASSERT_NE(list, nullptr);
    // Ten rows of 16 make 160, of which 100 are visible, so 60 is the largest position. 100 is
    // lowered to it, and -5 is raised to 0.
    list->verticalPosition = 100;
    list->UpdateLayout(false);
    EXPECT_EQ(list->contentHeight, 160);
    EXPECT_EQ(list->verticalPosition, 60);
    list->verticalPosition = -5;
    list->UpdateLayout(false);
    EXPECT_EQ(list->verticalPosition, 0);
}

// The run wraps to the first column of the next row after the last column.
TEST_F(PictureListTest, RedrawItemsWrapsAtTheLastColumn)
{
    List* list = MakeList(58, 70, 0, 0, 7, 200, 300);
    ASSERT_NE(list, nullptr);
    list->RedrawItems(2, 3);
    EXPECT_EQ(drawn, (std::vector<Drawn>{{2, 116, 0}, {3, 0, 70}, {4, 58, 70}}));
    drawn.clear();
    list->RedrawItems(5, 10);
    EXPECT_EQ(drawn, (std::vector<Drawn>{{5, 116, 70}, {6, 0, 140}})) << "cut at the last item";
    drawn.clear();
    // A start equal to the item count and a run of zero items must both draw nothing.
    list->RedrawItems(7, 1);
    list->RedrawItems(0, 0);
    EXPECT_TRUE(drawn.empty());
}

// Hidden rows are still handed to the cells (the buffer clips them); rows above the position are not.
TEST_F(PictureListTest, DrawCellsStartsAtTheScrolledRow)
{
    List* list = MakeList(58, 70, 0, 0, 7, 200, 100);
    ASSERT_NE(list, nullptr);
    // Position 80 falls in row 1, which covers 70 to 139. Drawing starts with item 3 at 70 - 80 =
    // -10, and row 2 follows at 60.
    list->verticalPosition = 80;
    list->DrawCells();
    EXPECT_EQ(drawn, (std::vector<Drawn>{{3, 0, -10}, {4, 58, -10}, {5, 116, -10}, {6, 0, 60}}));
}

TEST_F(PictureListTest, KeepOneSelectedListHoldsItsSelection)
{
    List* list = MakeList(58, 70, List::kKeepOneSelected, List::kNotifySelect | List::kNotifyDeselect, 5, 200, 200);
    ASSERT_NE(list, nullptr);
    Press(60, 10);
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    // The last value is the number of items selected after the change.
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{0, 1, -1, 1}}));
    Press(60, 10);
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    EXPECT_EQ(dialog.full.size(), 1u) << "clicking the selected item changes nothing";

    // Cells 0, 2, 3 and 4 remain. Index 1 now holds cell 2 and takes over the selection, so the
    // list is not left without one.
    list->RemoveItem(1);
    EXPECT_EQ(list->items.GetCount(), 4);
    EXPECT_EQ(Selected(list), (std::vector<int>{1})) << "the item taking its place";
    EXPECT_EQ(static_cast<RecordingCell*>(list->items[1])->index, 2);
    EXPECT_EQ(list->firstSelected, 1);
    EXPECT_EQ(list->selectedCount, 1);
    // Index 3 is the last of the four items. Once it is removed nothing moves into its place, so
    // the selection falls back to index 2.
    list->SelectItem(3, false);
    list->RemoveItem(3);
    EXPECT_EQ(Selected(list), (std::vector<int>{2})) << "the last item was removed: the new last is selected";
}

TEST_F(PictureListTest, SingleSelectionListTogglesAndMovesTheSelection)
{
    List* list = MakeList(58, 70, 0, List::kNotifySelect | List::kNotifyDeselect | List::kNotifyPress, 5, 200, 200);
    ASSERT_NE(list, nullptr);
    // Each press reports its change of selection before the press itself. Moving from item 0 to
    // item 1 sends no deselection for item 0; only the second press on item 1, which clears it,
    // sends code 1. The last press lands in column 2 of row 2, which would be item 8 of a list of
    // five.
    Press(5, 5);
    Press(60, 5);
    Press(60, 5);
    Press(150, 150);
    EXPECT_TRUE(Selected(list).empty());
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{
                               {0, 0, -1, 1}, {4, 0, -1, 0}, {0, 1, -1, 1}, {4, 1, -1, 0}, {1, 1, -1, 0}, {4, 1, -1, 0},
                           })) << "a press right of the last cell hits nothing";
}

TEST_F(PictureListTest, ShiftClickSelectsARangeFromTheAnchor)
{
    List* list = MakeList(58, 70, List::kMultipleSelection, List::kNotifySelect, 10, 200, 300);
    ASSERT_NE(list, nullptr);
    // Sets the anchor for the Shift click. With false no notification is sent, so the comparison
    // below sees only the range.
    list->SelectItem(3, false);
    EXPECT_EQ(list->anchor, 3);
    Press(60, 150, MK_LBUTTON | MK_SHIFT); // item 7: column 1, row 2
    EXPECT_EQ(Selected(list), (std::vector<int>{3, 4, 5, 6, 7}));
    // The whole range sends one notification, with its first item and the count of 5, not one for
    // each item.
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{0, 3, -1, 5}}));
    EXPECT_EQ(list->selectedCount, 5);
    EXPECT_EQ(list->firstSelected, 3);
    list->SelectItem(4, false);
    EXPECT_EQ(list->selectedCount, 5) << "selecting a selected item again must not count it twice";

    dialog.full.clear();
    // Ctrl toggles only the item under the pointer, so item 7 leaves the range and the others
    // stay.
    Press(60, 150, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(Selected(list), (std::vector<int>{3, 4, 5, 6}));
    // The arguments are in the reverse order of SelectItem: the flag first, then the index.
    list->DeselectItem(false, 3);
    EXPECT_EQ(list->firstSelected, 4) << "the next selected item becomes the first";
    Press(5, 5);
    EXPECT_EQ(Selected(list), (std::vector<int>{0})) << "a plain click replaces the selection";
    EXPECT_EQ(list->selectedCount, 1);
}

// The program's thumbnail lists select while the button is down and clear on release.
TEST_F(PictureListTest, MomentarySelectionClearsOnRelease)
{
    List* list = MakeList(58, 70, 0x1C, 0x30, 6, 200, 200);
    ASSERT_NE(list, nullptr);
    Press(120, 10);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    // The capture makes the release reach the list even when the pointer has left it by then.
    EXPECT_EQ(GetCapture(), ListHandle());
    // Only the press is reported; with these settings the selection itself sends no code 0.
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{4, 2, -1, 0}}));
    Release(120, 10);
    EXPECT_TRUE(Selected(list).empty());
    EXPECT_NE(GetCapture(), ListHandle());
    EXPECT_FALSE(list->dragging);
}

TEST_F(PictureListTest, DragWithinNotifiesTargetsAndTheDrop)
{
    List* list = MakeList(58, 70, List::kDragWithin, 0, 6, 200, 200);
    ASSERT_NE(list, nullptr);
    // The press on item 0 starts the drag. Moving to (60, 5) reaches item 1 and sends code 2,
    // while (61, 6) is still item 1 and sends nothing more. The release at (60, 80) is column 1 of
    // row 1, so the drop names item 4.
    Press(5, 5);
    SendMessageW(ListHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 5));
    SendMessageW(ListHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(61, 6));
    // Left of the grid is no column: division alone would have made it column 0, item 3.
    SendMessageW(ListHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-10, 80));
    Release(60, 80);
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{2, 1, -1, 0}, {3, 4, -1, 0}}));
}

// A release outside the list names the window under the point and the point in its client area.
TEST_F(PictureListTest, DropOutsideTheListFindsTheWindowThroughTheMainWindow)
{
    DropTarget target;
    ASSERT_TRUE(CreateTestWindow(target));
    List* list = MakeList(58, 70, List::kDropOutside, 0, 3, 200, 200);
    ASSERT_NE(list, nullptr);
    theMainWindow = &target;
    Press(5, 5);
    Release(-30, -40);
    // Put back before the first ASSERT, which would leave the test at once and with it a global
    // pointing to a destroyed local.
    theMainWindow = &main;
    ASSERT_EQ(dialog.full.size(), 1u);
    EXPECT_EQ(dialog.full[0].code, 10);
    // The notification carries the address as a KRWin32Window pointer. Casting to that base first
    // compares like with like, even if the base does not sit at the start of the object.
    EXPECT_EQ(dialog.full[0].value1, reinterpret_cast<int64_t>(static_cast<KRWin32Window*>(&target)));
    // Follows the path the list must take: from its own client area to the screen, then into the
    // client area of the target.
    POINT expected = {-30, -40};
    ClientToScreen(ListHandle(), &expected);
    ScreenToClient(target.GetHandle(), &expected);
    EXPECT_EQ(dialog.dropPoint.x, expected.x);
    EXPECT_EQ(dialog.dropPoint.y, expected.y);

    dialog.full.clear();
    theMainWindow = nullptr;
    Press(5, 5);
    Release(-30, -40);
    theMainWindow = &main;
    EXPECT_TRUE(dialog.full.empty()) << "no main window: nothing to drop on";
}

TEST_F(PictureListTest, WheelTowardsTheUserScrollsOneCellDown)
{
    // At most 3 columns fit, so 16 items need at least 6 rows, or 420 pixels, far more than the
    // 100 visible.
    List* list = MakeList(58, 70, List::kVerticalScroll, 0, 16, 200, 100);
    ASSERT_NE(list, nullptr);
    list->Draw();
    ASSERT_GT(list->contentHeight, list->visibleHeight);
    // A negative delta means the wheel turns towards the user; -120 sits in the high word as
    // 0xFF88. The return value of 1 says that the message was handled.
    EXPECT_EQ(list->OnMessage(ListHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0), 1);
    MSG msg = {};
    // The wheel does not move the content itself but posts a scroll message to the control.
    // PM_NOREMOVE leaves it in the queue, so that PumpMessages can deliver it and the position can
    // change.
    ASSERT_TRUE(PeekMessageW(&msg, ListHandle(), WM_VSCROLL, WM_VSCROLL, PM_NOREMOVE));
    EXPECT_EQ(LOWORD(msg.wParam), SB_LINEDOWN);
    PumpMessages();
    EXPECT_EQ(list->verticalPosition, 70);
    SendMessageW(ListHandle(), WM_VSCROLL, SB_BOTTOM, 0);
    // The end of the scroll range is the content height less the visible part; a line is one cell
    // height of 70.
    EXPECT_EQ(list->verticalPosition, list->contentHeight - list->visibleHeight);
    SendMessageW(ListHandle(), WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(list->verticalPosition, list->contentHeight - list->visibleHeight - 70);
}

TEST_F(PictureListTest, EnsureVisibleScrollsTheRowIntoView)
{
    List* list = MakeList(58, 70, List::kVerticalScroll, 0, 30, 200, 150);
    ASSERT_NE(list, nullptr);
    list->Draw();
    const int columns = list->columns;
    // The item is computed from the real column count, so it opens row 5 whatever the scroll bar
    // takes away. That row ends at 6 * 70 = 420, and the list scrolls just far enough to show its
    // lower edge.
    list->EnsureVisible(5 * columns, -1, false, false);
    EXPECT_EQ(list->verticalPosition, 6 * 70 - list->visibleHeight);
    // Row 1 now lies above the view, so its upper edge at 70 becomes the position.
    list->EnsureVisible(columns, -1, false, false);
    EXPECT_EQ(list->verticalPosition, 70);
    list->EnsureVisible(999, -1, false, false);
    EXPECT_EQ(list->verticalPosition, 70) << "an invalid index changes nothing";
}

TEST_F(PictureListTest, NeedsADialogWindow)
{
    List list(TEST_PICTURE_LIST, 58, 70, 0, 0);
    EXPECT_FALSE(list.OnInitDialog(nullptr, main.GetHandle(), nullptr));
}

// A header row takes the top band: it does not scroll, presses on it report index -1, and the
// cells start one cell height lower.
TEST_F(PictureListTest, HeaderRowTakesTheTopBand)
{
    std::vector<Drawn> headerLog;
    List* list = new List(TEST_PICTURE_LIST, 58, 40, 0, List::kNotifyPress | List::kNotifyRightPress);
    // Set before the dialog is created, so the first layout and drawing already take the header
    // into account.
    list->header = new RecordingCell(-1, &headerLog);
    for (int i = 0; i < 6; i++)
        list->items.Add(new RecordingCell(i, &drawn));
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {list})));
    SetWindowPos(ListHandle(), nullptr, 0, 0, 180, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(list->CreateFrameBuffer());
    const int width = list->GetFrameWidth();
    // Three columns of 58 need 174 pixels; the outer width of 180 leaves 6 for the border.
    ASSERT_GE(width, 174);
    EXPECT_EQ(list->visibleHeight, list->GetFrameHeight() - 40);
    EXPECT_EQ(list->GetCellOrigin(0).y, 40);
    EXPECT_EQ(headerLog.back(), (Drawn{-1, 0, 0}));

    Press(10, 10);
    // The band takes 40 pixels, so y 50 is 10 pixels into row 0, and x 70 is in column 1: item 1.
    SendMessageW(ListHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(70, 50));
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{4, -1, -1, 0}, {5, 1, -1, 0}}));
    EXPECT_TRUE(Selected(list).empty()) << "a header press selects nothing";

    headerLog.clear();
    list->RedrawItems(1, 1);
    EXPECT_TRUE(headerLog.empty()) << "cells below the band leave the header alone";
}

TEST_F(PictureListTest, HoverMoveAndDoubleClickNotifications)
{
    List* list = MakeList(58, 70, List::kHover | List::kMoves | List::kDoubleClicks, 0, 4, 200, 200);
    ASSERT_NE(list, nullptr);
    // Entering an item sends 8 and then 9, and a further move on it sends 9 alone. (190, 190) lies
    // beyond the three columns: it sends nothing but ends the hover, so the return to item 1 sends
    // 8 again.
    for (POINT p : {POINT{5, 5}, POINT{6, 6}, POINT{60, 5}, POINT{190, 190}, POINT{60, 5}})
        SendMessageW(ListHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    // y 80 is in row 1 and x 5 in column 0, so both double clicks name item 3.
    SendMessageW(ListHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 80));
    SendMessageW(ListHandle(), WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 80));
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{8, 0, -1, 0},
                                                  {9, 0, -1, 0},
                                                  {9, 0, -1, 0},
                                                  {8, 1, -1, 0},
                                                  {9, 1, -1, 0},
                                                  {8, 1, -1, 0},
                                                  {9, 1, -1, 0},
                                                  {6, 3, -1, 0},
                                                  {7, 3, -1, 0}}));
}

// Backgrounds: selected cells in the highlight colour, others in the 3D highlight, button face
// right of the last cell of each row and below the content.
TEST_F(PictureListTest, CellBackgroundsAndTheEmptyBands)
{
    // Three cells fill the first row up to x 174, and item 3 stands alone in the second, so the
    // content ends at y 140. The recording cells paint nothing, which leaves only the list's own
    // background and frames in the buffer.
    List* list = MakeList(58, 70, 0, 0, 4, 200, 200);
    ASSERT_NE(list, nullptr);
    list->SelectItem(1, false);
    list->DrawCells();
    KRWin32DIB32* buffer = list->GetFrameBuffer();
    const uint32_t* bits = static_cast<const uint32_t*>(buffer->GetBits());
    // Each pixel is one 32-bit value and rows follow each other without padding, so the width is
    // also the step from one row to the next.
    auto pixel = [&](int x, int y) { return bits[y * buffer->GetWidth() + x]; };
    // The points follow from the grid. Item 3 covers x 0 to 57 and y 70 to 139, so (0, 70) and
    // (57, 139) are its opposite corners. (58, 0) is the first pixel of item 1, the selected one.
    const struct {
        const char* what;
        int x, y;
        uint32_t expected;
    } rows[] = {
        {"unselected cell beside a selected one", 20, 30, KRWin32SysColors[4]},
        {"selected cell", 80, 30, KRWin32SysColors[1]},
        {"a row of unselected cells", 20, 100, KRWin32SysColors[4]},
        {"right of the first row", 190, 30, KRWin32SysColors[0]},
        {"right of the last cell", 100, 100, KRWin32SysColors[0]},
        {"below the content", 20, 170, KRWin32SysColors[0]},
        {"raised frame of an unselected cell", 0, 70, KRWin32SysColors[4]},
        {"its dark edge", 57, 139, KRWin32SysColors[5]},
        {"sunken frame of the selected cell", 58, 0, KRWin32SysColors[5]},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pixel(row.x, row.y), row.expected);
    }
}

// The buffer was made before the scroll bar took its room, and stayed wider than the client area.
TEST_F(PictureListTest, ScrollBarsLeaveTheBufferTheClientSize)
{
    List* list = new List(TEST_PICTURE_LIST, 0, 20, List::kVerticalScroll, 0);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {list})));
    EXPECT_TRUE(GetWindowLongPtrW(ListHandle(), GWL_STYLE) & WS_VSCROLL);
    // Measured with the scroll bar in place, so the buffer and the column must both match the
    // width that is left beside it.
    const SIZE client = ClientSize(ListHandle());
    EXPECT_EQ(list->GetFrameWidth(), client.cx);
    EXPECT_EQ(list->GetFrameHeight(), client.cy);
    EXPECT_EQ(list->columnWidth, client.cx) << "one full-width column of the visible width";
}

// A press on one of several selected items keeps them for a drag; the release reduces the
// selection to the item under the pointer. The release of a Shift range used to collapse the range
// it had just selected.
TEST_F(PictureListTest, MultipleSelectionIsReducedAtTheRelease)
{
    List* list = MakeList(58, 70, List::kMultipleSelection | List::kDragWithin, List::kNotifySelect, 6, 200, 200);
    ASSERT_NE(list, nullptr);
    Press(5, 5);
    Release(5, 5);
    // x 120 is in column 2, so Shift extends the selection from item 0 to item 2.
    Press(120, 5, MK_LBUTTON | MK_SHIFT);
    Release(120, 5);
    ASSERT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
    dialog.full.clear();
    Press(60, 5);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2})) << "kept for a possible drag";
    Release(60, 5);
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    // The record was cleared before the press, so this one entry shows that the press sent nothing
    // and that the release reported the selection reduced to item 1.
    EXPECT_EQ(dialog.full, (std::vector<FullNote>{{0, 1, -1, 1}}));
}

// One-shot: the next press starts no drag, and every press clears the flag.
TEST_F(PictureListTest, OneShotPressStartsNoDrag)
{
    List* list = MakeList(58, 70, List::kDragWithin | List::kOneShot, 0, 3, 200, 200);
    ASSERT_NE(list, nullptr);
    Press(5, 5);
    EXPECT_FALSE(list->dragging);
    EXPECT_NE(GetCapture(), ListHandle());
    // The press itself removes the flag from the style, which is why the next one starts a normal
    // drag.
    EXPECT_EQ(list->listStyle & List::kOneShot, 0);
    Press(60, 5);
    EXPECT_TRUE(list->dragging);
    Release(60, 5);
}
