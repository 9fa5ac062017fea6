/*
 * Shows a scrolling grid of cells that draw themselves, under an optional fixed header cell, and
 * handles selecting and dragging them with the mouse. UpdateLayout derives columns, rows and the
 * scroll range from the frame size; the drawing methods then paint into the frame buffer, cells
 * first and header last, because a partly scrolled row reaches into the header's band. Window
 * messages enter through WndProc, HitTest turns a point into an index and a part, and the mouse
 * handlers change the selection and report through Notify. The flags on the items, selectedCount,
 * firstSelected and anchor describe one selection and have to change together. A press that starts
 * a drag leaves its state in pressedIndex, pressedPart and dragging until the release.
 */
#include "foundation/ui/KRWin32PictureList.h"

#include <windowsx.h>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "foundation/ui/KRWin32Window.h"

namespace {

// Entries of KRWin32SysColors.
enum { kFace = 0, kHighlight = 1, k3DLight = 2, kShadow = 3, k3DHighlight = 4, kDarkShadow = 5 };

// A part of -1 still counts as a hit, on a cell without parts or on the header, so a miss needs
// this separate value.
constexpr int kMiss = KRWin32PictureListItem::kMiss;

// Two bevels: a raised cell is lit at the left and top, a sunken one at the right and bottom.
void DrawBevels(KRWin32DIB32* frameBuffer, int x, int y, int width, int height, bool sunken)
{
    const uint32_t* c = KRWin32SysColors;
    // The corners are the last pixels inside the cell: x 10 with width 50 gives x2 59. The inner
    // bevel lies one pixel further in on each side.
    const int x2 = x + width - 1;
    const int y2 = y + height - 1;
    if (sunken) {
        frameBuffer->DrawBevelFrame(x, y, x2, y2, c[kDarkShadow], c[k3DHighlight]);
        frameBuffer->DrawBevelFrame(x + 1, y + 1, x2 - 1, y2 - 1, c[kShadow], c[k3DLight]);
    } else {
        frameBuffer->DrawBevelFrame(x, y, x2, y2, c[k3DHighlight], c[kDarkShadow]);
        frameBuffer->DrawBevelFrame(x + 1, y + 1, x2 - 1, y2 - 1, c[k3DLight], c[kShadow]);
    }
}

// An empty update rectangle is replaced by the cell's.
void AddToUpdate(RECT* update, const RECT& cell)
{
    // Callers that redraw the whole buffer pass null, as they need no update rectangle.
    if (!update)
        return;
    if (IsRectEmpty(update))
        *update = cell;
    else
        UnionRect(update, update, &cell);
}

} // namespace

// ---- Cell ----

void KRWin32PictureListItem::DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32*, int, int, int, int, int) {}

// By default the list fills the cell's background before DrawCell. A cell that returns true must
// cover its whole area itself, and its row is then no longer filled in one run.
bool KRWin32PictureListItem::OwnsBackground(KRWin32DialogItemPictureList*)
{
    return false;
}

// By default the list draws the bevels over the cell's content, sunken when the cell is selected.
bool KRWin32PictureListItem::OwnsFrame(KRWin32DialogItemPictureList*)
{
    return false;
}

// The default makes the whole cell one target: -1 is a hit without a part, whereas kMiss would
// make the cell ignore the pointer.
int KRWin32PictureListItem::HitTestPart(KRWin32DialogItemPictureList*, int, int, int, bool, int)
{
    return -1;
}

// Returning false keeps a left press from changing the selection; the press notification and a
// drag can still follow.
bool KRWin32PictureListItem::IsSelectable(KRWin32DialogItemPictureList*, int)
{
    return true;
}

// ---- List ----

KRWin32DialogItemPictureList::KRWin32DialogItemPictureList(int controlId, int cellWidth, int cellHeight,
                                                           int listStyle, int notifyFlags)
    : KRWin32DialogItemDIB(controlId, kStretchWidth | kStretchHeight), cellWidth(cellWidth), cellHeight(cellHeight),
      listStyle(listStyle), notifyFlags(notifyFlags)
{
    subclassed = true; // the pointer and the scroll bars are handled in WndProc
    // Start values for a bar that has not been set up yet; SetBar replaces range, page and
    // position once the content exceeds the view.
    for (SCROLLINFO* info : {&verticalInfo, &horizontalInfo}) {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info->nMin = 0;
        info->nMax = 2;
        info->nPage = 1;
        info->nPos = 0;
    }
}

// The list owns its items and its header, so neither may be deleted elsewhere while the list still
// holds them.
KRWin32DialogItemPictureList::~KRWin32DialogItemPictureList()
{
    for (int i = 0; i < items.GetCount(); i++)
        delete items[i];
    items.RemoveAll();
    delete header;
    indices.RemoveAll();
}

bool KRWin32DialogItemPictureList::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!owner) {
        theTraceLog.Write("[KRWin32DialogItemPictureList::OnInitDialog]ダイアログウィンドウが必要です。\n");
        return false;
    }
    if (!KRWin32DialogItemDIB::OnInitDialog(owner, dialog, target))
        return false;
    // The scroll bar styles are added to the existing control after the base class has set it up.
    // Windows keeps frame data cached, so the SetWindowPos call with SWP_FRAMECHANGED is needed
    // for the bars to take up their room.
    LONG_PTR style = GetWindowLongPtrW(controlHandle, GWL_STYLE);
    if (HasStyle(kVerticalScroll))
        style |= WS_VSCROLL;
    if (HasStyle(kHorizontalScroll))
        style |= WS_HSCROLL;
    SetWindowLongPtrW(controlHandle, GWL_STYLE, style);
    SetWindowPos(controlHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The scroll bars take their room from the client area the buffer was made for; a dialog that
    // never lays out again would otherwise keep a buffer (and columns) wider than the list shows.
    RECT client = {};
    GetClientRect(controlHandle, &client);
    if (client.right - client.left != frameWidth || client.bottom - client.top != frameHeight)
        return CreateFrameBuffer();
    return true;
}

// The horizontal range is brought up to date first, since the cells and the header are drawn with
// horizontalPosition, and the layout has to be known before DrawCells can find the first visible
// row.
void KRWin32DialogItemPictureList::Draw()
{
    UpdateHScroll();
    UpdateLayout(true);
    DrawCells();
    DrawHeader();
}

// Uses the layout as it stands. After a change in the number of items or in the size, UpdateLayout
// has to run first.
void KRWin32DialogItemPictureList::RedrawAll()
{
    DrawCells();
    DrawHeader();
    Redraw();
}

void KRWin32DialogItemPictureList::UpdateLayout(bool updateScrollBar)
{
    // A cell width of 0 or less means a plain list: one column as wide as the frame.
    if (cellWidth <= 0) {
        columns = 1;
        columnWidth = frameWidth;
    } else {
        // A frame 200 wide with cells of 60 gives 3 columns, and the 20 pixels left over are
        // filled by DrawCells. A frame narrower than one cell still gets one column, which keeps
        // the divisions by columns valid.
        columns = frameWidth / cellWidth;
        if (columns < 1)
            columns = 1;
        columnWidth = cellWidth;
    }
    // Rounds up so that a partly filled last row counts: 10 items in 3 columns give (10 + 2) / 3 =
    // 4 rows.
    rows = (items.GetCount() + columns - 1) / columns;
    // The header takes one cell height from the view and is not part of the scrolled content.
    visibleHeight = frameHeight - (header ? cellHeight : 0);
    contentHeight = rows * cellHeight;
    // The upper limit is applied before the lower one: when the content is shorter than the view
    // the limit is negative, and the second test brings the position back to 0.
    if (verticalPosition > contentHeight - visibleHeight)
        verticalPosition = contentHeight - visibleHeight;
    if (verticalPosition < 0)
        verticalPosition = 0;
    if (updateScrollBar)
        UpdateVScroll();
}

void KRWin32DialogItemPictureList::UpdateVScroll()
{
    if (!HasStyle(kVerticalScroll) || !controlHandle)
        return;
    SetBar(SB_VERT, verticalInfo, visibleHeight, contentHeight, verticalPosition);
}

// The bar is disabled while everything is in view; otherwise its maximum is the content size and
// its page the visible size.
void KRWin32DialogItemPictureList::SetBar(int bar, SCROLLINFO& info, int visible, int content, int position)
{
    // The stored info stays as it was while the bar is disabled; OnScroll makes the same
    // comparison and returns before it would use it.
    if (visible >= content) {
        EnableScrollBar(controlHandle, bar, ESB_DISABLE_BOTH);
        return;
    }
    EnableScrollBar(controlHandle, bar, ESB_ENABLE_BOTH);
    // The mask is set again each time because OnScroll leaves it at SIF_POS alone, which would
    // drop the new range and page.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // With content 500 and page 200, OnScroll limits the position to 500 - 200 = 300, where the
    // last pixel of the content is just in view.
    info.nMax = content;
    info.nPage = static_cast<UINT>(visible);
    info.nPos = position;
    SetScrollInfo(controlHandle, bar, &info, TRUE);
}

void KRWin32DialogItemPictureList::UpdateHScroll()
{
    if (!HasStyle(kHorizontalScroll) || !controlHandle)
        return;
    // fixedWidth is the part of the frame that does not count as scrolled view; contentWidth is
    // compared with what remains.
    visibleWidth = frameWidth - fixedWidth;
    // A negative value in one of these fields leaves both the bar and the position untouched.
    if (contentWidth < 0 || horizontalPosition < 0 || horizontalStep < 0 || fixedWidth < 0)
        return;
    if (horizontalPosition > contentWidth - visibleWidth)
        horizontalPosition = contentWidth - visibleWidth;
    if (horizontalPosition < 0)
        horizontalPosition = 0;
    SetBar(SB_HORZ, horizontalInfo, visibleWidth, contentWidth, horizontalPosition);
}

// Gives the cell's top left corner in buffer coordinates, which may lie outside the view. With 3
// columns of 60, height 20, a header and a scroll position of 30, index 7 is column 1 of row 2: x
// = 60, y = 40 - 30 + 20 = 30.
POINT KRWin32DialogItemPictureList::GetCellOrigin(int index) const
{
    // Before the first layout columns may still be 0, and the division would fail.
    const int perRow = columns > 0 ? columns : 1;
    return POINT{(index % perRow) * columnWidth,
                 (index / perRow) * cellHeight - verticalPosition + (header ? cellHeight : 0)};
}

void KRWin32DialogItemPictureList::DrawCell(int index, int x, int y, RECT* update)
{
    PaintCell(index, x, y, update, true);
}

// Paints in layers: background, content, then bevels on top. An index without an item gives an
// empty raised cell. Background is false when DrawCells has already filled the row, as a second
// fill would only cost time.
void KRWin32DialogItemPictureList::PaintCell(int index, int x, int y, RECT* update, bool background)
{
    if (!frameBuffer)
        return;
    KRWin32PictureListItem* cell = IsValidIndex(index) ? items[index] : nullptr;
    const int w = columnWidth;
    const int h = cellHeight;
    const bool selected = cell && cell->selected;
    if (background && (!cell || !cell->OwnsBackground(this)))
        frameBuffer->FillRect(x, y, w, h, KRWin32SysColors[selected ? kHighlight : k3DHighlight]);
    if (cell)
        cell->DrawCell(this, frameBuffer, x, y, w, h, horizontalPosition);
    if (!cell || !cell->OwnsFrame(this))
        DrawBevels(frameBuffer, x, y, w, h, selected);
    AddToUpdate(update, RECT{x, y, x + w, y + h});
}

// The header stays at the top left whatever the vertical position; it receives horizontalPosition
// so that its content can move along with the cells.
void KRWin32DialogItemPictureList::DrawHeader(RECT* update)
{
    if (!frameBuffer || !header)
        return;
    if (!header->OwnsBackground(this))
        frameBuffer->FillRect(0, 0, columnWidth, cellHeight, KRWin32SysColors[kFace]);
    header->DrawCell(this, frameBuffer, 0, 0, columnWidth, cellHeight, horizontalPosition);
    if (!header->OwnsFrame(this))
        DrawBevels(frameBuffer, 0, 0, columnWidth, cellHeight, false);
    AddToUpdate(update, RECT{0, 0, columnWidth, cellHeight});
}

// Rows from the one at the scroll position down to the last item; the buffer clips what lies
// below the visible area.
void KRWin32DialogItemPictureList::DrawCells()
{
    if (!frameBuffer || cellHeight <= 0 || columns <= 0)
        return;
    const int top = header ? cellHeight : 0;
    const int count = items.GetCount();
    const uint32_t face = KRWin32SysColors[kFace];
    // Starts with the first row that is at least partly in view. With position 50, cell height 20
    // and 3 columns this is row 2, index 6, and y begins 50 % 20 = 10 pixels above the top of the
    // cell area.
    int index = (verticalPosition / cellHeight) * columns;
    int y = top - verticalPosition % cellHeight;
    while (index < count) {
        // The last row may be short, so its end stops at the item count.
        const int end = count - index < columns ? count : index + columns;
        // A row of plain unselected cells gets its background as one run per line: the same
        // pixels as cell by cell, at a fraction of the cost of many short runs.
        bool plain = true;
        // One selected cell, or one that paints its own background, is enough to make the row fall
        // back to filling cell by cell.
        for (int i = index; i < end && plain; i++)
            plain = !items[i]->selected && !items[i]->OwnsBackground(this);
        if (plain)
            frameBuffer->FillRect(0, y, (end - index) * columnWidth, cellHeight, KRWin32SysColors[k3DHighlight]);
        int x = 0;
        for (; index < end; index++) {
            PaintCell(index, x, y, nullptr, !plain);
            x += columnWidth;
        }
        // Covers the strip right of the columns and also the empty places of a short last row,
        // where old pixels would otherwise remain.
        if (x < frameWidth)
            frameBuffer->FillRect(x, y, frameWidth - x, cellHeight, face);
        y += cellHeight;
    }
    // Clears the area below the last row: with a header of 20, content of 60 and a frame of 200,
    // it fills 120 lines from y 80.
    if (contentHeight < frameHeight && top + contentHeight < frameHeight)
        frameBuffer->FillRect(0, top + contentHeight, frameWidth, frameHeight - top - contentHeight, face);
}

// Repaints a run of items and invalidates just the rectangle around them, which is cheaper than
// RedrawAll for a change of selection.
void KRWin32DialogItemPictureList::RedrawItems(int first, int count)
{
    if (!IsValidIndex(first) || count < 1)
        return;
    // Without a layout there are no cell positions to draw at, so everything is laid out and drawn
    // instead.
    if (columnWidth < 1 || contentHeight < 1) {
        UpdateLayout(true);
        RedrawAll();
        return;
    }
    // Compared by subtraction, so a very large count is cut to the items that remain without
    // overflowing first + count.
    if (count > items.GetCount() - first)
        count = items.GetCount() - first;
    POINT p = GetCellOrigin(first);
    int column = first % columns;
    RECT update = {};
    for (int i = first; i < first + count; i++) {
        DrawCell(i, p.x, p.y, &update);
        p.x += columnWidth;
        // Steps through the grid as the cells are laid out: after the last column x returns to 0
        // and y moves down a row.
        if (++column == columns) {
            column = 0;
            p.x = 0;
            p.y += cellHeight;
        }
    }
    // Cells scrolled partly under the header have just painted over it, so it is drawn again when
    // the update area touches its band.
    if (header && update.left < frameWidth && update.right > 0 && update.top < cellHeight && update.bottom > 0)
        DrawHeader(&update);
    if (controlHandle)
        InvalidateRect(controlHandle, &update, FALSE);
}

// Returns true with index -1 for the header and with an item index for a cell. With dragging set,
// the row and column rules are relaxed so that a captured pointer outside the grid can still give
// a result; false leaves both outputs at -1.
bool KRWin32DialogItemPictureList::HitTest(int* index, int* part, LPARAM point, bool dragging)
{
    int i = -1;
    int p = -1;
    if (index)
        *index = -1;
    if (part)
        *part = -1;
    const int x = GET_X_LPARAM(point);
    const int y = GET_Y_LPARAM(point);
    int contentY = 0;
    if (header) {
        // A drag that began on a cell skips the header. One that began on the header keeps testing
        // it at any height when the list scrolls horizontally, so the pointer may leave the band
        // during the drag.
        if (!(dragging && pressedIndex >= 0) &&
            ((y >= 0 && y < cellHeight) || (dragging && HasStyle(kHorizontalScroll)))) {
            p = header->HitTestPart(this, x, y, horizontalPosition, dragging, pressedPart);
            if (p != kMiss) {
                if (part)
                    *part = p;
                return true;
            }
        }
        contentY = y + verticalPosition - cellHeight;
    } else {
        contentY = y + verticalPosition;
    }
    if (columnWidth < 1 || contentHeight < 1 || cellHeight < 1)
        return false;
    // A drag that began on the header does not continue into the cells.
    if (dragging && pressedIndex < 0)
        return false;
    // Points left of or above the grid belong to no column or row (division would round them to 0).
    const int column = x < 0 ? -1 : x / columnWidth;
    const int row = contentY < 0 ? -1 : contentY / cellHeight;
    // With 3 columns of 60 and height 20, x 130 and contentY 45 give column 2 and row 2, index 8.
    // While dragging, results outside the items are pulled to the first or last one.
    i = row * columns + column;
    if (dragging) {
        if (i > items.GetCount() - 1)
            i = items.GetCount() - 1;
        if (i < 0)
            i = 0;
    }
    if (!IsValidIndex(i))
        return false;
    // The index alone is not enough: in a frame 200 wide with 3 columns of 60, x 190 gives column
    // 3, which would count as the first cell of the next row.
    const bool inGrid = column >= 0 && column < columns && row >= 0 && row < rows;
    if (!inGrid && !(dragging && HasStyle(kHorizontalScroll)))
        return false;
    p = items[i]->HitTestPart(this, x, y, horizontalPosition, dragging, pressedPart);
    if (p == kMiss)
        return false;
    if (index)
        *index = i;
    if (part)
        *part = p;
    return true;
}

void KRWin32DialogItemPictureList::SelectItem(int index, bool redraw)
{
    if (!IsValidIndex(index))
        return;
    // Without multiple selection the old item is released first, which also resets firstSelected
    // and the count before the new one is entered.
    if (!HasStyle(kMultipleSelection))
        DeselectItem(redraw, -1);
    KRWin32PictureListItem* cell = items[index];
    // Selecting a selected cell again must not count it twice.
    if (!cell->selected) {
        cell->selected = true;
        selectedCount++;
    }
    // firstSelected is the lowest selected index, or -1 when nothing is selected.
    if (firstSelected < 0 || index < firstSelected)
        firstSelected = index;
    // The next Shift press extends its range from here.
    anchor = index;
    if (redraw)
        RedrawItems(index, 1);
}

// With multiple selection -1 clears everything and another index clears that item. With single
// selection the index does not matter for what is cleared: the selected item is found through
// firstSelected.
void KRWin32DialogItemPictureList::DeselectItem(bool redraw, int index)
{
    if (selectedCount <= 0)
        return;
    if (!HasStyle(kMultipleSelection)) {
        const int was = firstSelected;
        if (IsValidIndex(was)) {
            items[was]->selected = false;
            if (redraw)
                RedrawItems(was, 1);
        }
        firstSelected = -1;
        selectedCount = 0;
    } else if (index == -1) {
        for (int i = 0; i < items.GetCount(); i++)
            items[i]->selected = false;
        firstSelected = -1;
        selectedCount = 0;
        if (redraw)
            RedrawAll();
    } else if (IsValidIndex(index)) {
        if (items[index]->selected) {
            items[index]->selected = false;
            selectedCount--;
            if (redraw)
                RedrawItems(index, 1);
            if (index == firstSelected) {
                firstSelected = -1;
                // No selected item lies below the old first one, so the search for the new first
                // begins just after it.
                for (int i = index + 1; i < items.GetCount(); i++) {
                    if (items[i]->selected) {
                        firstSelected = i;
                        break;
                    }
                }
            }
        }
    }
    anchor = index;
}

void KRWin32DialogItemPictureList::RemoveItem(int index)
{
    if (!IsValidIndex(index))
        return;
    // The selection is corrected while the index still refers to this item; after the delete its
    // flag could no longer be read and the count would stay too high.
    if (items[index]->selected)
        DeselectItem(false, index);
    delete items[index];
    items.RemoveAt(index, 1);
    // Items behind the removed one move down: removing item 2 turns a first selection of 5 into 4.
    if (firstSelected > index)
        firstSelected--;
    anchor = -1;
    // The selection passes to the item that moved into the gap, or to the new last item when the
    // end was removed. Nothing is drawn here; that is left to the caller.
    if (HasStyle(kKeepOneSelected) && selectedCount == 0 && items.GetCount() > 0)
        SelectItem(index < items.GetCount() ? index : items.GetCount() - 1, false);
    hoverIndex = kMiss;
    hoverPart = kMiss;
}

// A negative index or column leaves that direction alone.
void KRWin32DialogItemPictureList::EnsureVisible(int index, int column, bool redraw, bool relayout)
{
    if (!IsValidIndex(index))
        index = -1;
    if (index < 0 && column < 0)
        return;
    // The scroll bar is left out of this layout because UpdateVScroll sets it below with the final
    // position.
    if (relayout || columnWidth <= 0 || contentHeight <= 0)
        UpdateLayout(false);
    if (index >= 0) {
        const int top = (index / columns) * cellHeight;
        const int bottom = top + cellHeight;
        // Scrolls by the least amount that brings the row into view. With height 20 and a view of
        // 200 at position 0, row 12 ends at 260, so the position becomes 60.
        if (top < verticalPosition)
            verticalPosition = top;
        else if (bottom >= verticalPosition + visibleHeight)
            verticalPosition += bottom - (verticalPosition + visibleHeight);
        if (verticalPosition > contentHeight - visibleHeight)
            verticalPosition = contentHeight - visibleHeight;
        if (verticalPosition < 0)
            verticalPosition = 0;
        UpdateVScroll();
    }
    if (column >= 0 && horizontalStep > 0) {
        // Columns here are steps of horizontalStep across the content, not the grid columns of the
        // layout.
        const int left = column * horizontalStep;
        const int right = left + horizontalStep;
        int position = horizontalPosition < 0 ? 0 : horizontalPosition;
        if (left < position)
            position = left;
        else if (right >= position + visibleWidth)
            position += right - (position + visibleWidth);
        if (position > contentWidth - visibleWidth)
            position = contentWidth - visibleWidth;
        if (position < 0)
            position = 0;
        horizontalPosition = position;
        UpdateHScroll();
    }
    if (redraw) {
        if (relayout)
            UpdateLayout(true);
        RedrawAll();
    }
}

// Lines are a cell height (vertically) or the horizontal step; the position stays within
// minimum..maximum - page.
void KRWin32DialogItemPictureList::OnScroll(int bar, int request)
{
    const bool vertical = bar == SB_VERT;
    const int content = vertical ? contentHeight : contentWidth;
    const int visible = vertical ? visibleHeight : visibleWidth;
    if (content <= visible || !controlHandle)
        return;
    SCROLLINFO& info = vertical ? verticalInfo : horizontalInfo;
    const int line = vertical ? cellHeight : horizontalStep;
    const int page = static_cast<int>(info.nPage);
    const int before = vertical ? verticalPosition : horizontalPosition;
    int position = before;
    switch (request) {
    case SB_LINEUP:
        position -= line;
        break;
    case SB_LINEDOWN:
        position += line;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO track = {};
        // The message itself carries just 16 bits of the thumb position; SIF_TRACKPOS gives the
        // full value, which long lists need.
        track.cbSize = sizeof track;
        track.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(controlHandle, bar, &track))
            position = track.nTrackPos;
        break;
    }
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        position = info.nMax;
        break;
    default:
        return;
    }
    if (position > info.nMax - page)
        position = info.nMax - page;
    if (position < info.nMin)
        position = info.nMin;
    // The bar is set even when the position did not change, so a thumb dragged past the limit
    // returns to where the content is.
    info.nPos = position;
    info.fMask = SIF_POS;
    SetScrollInfo(controlHandle, bar, &info, TRUE);
    if (position == before)
        return;
    if (vertical)
        verticalPosition = position;
    else
        horizontalPosition = position;
    RedrawAll();
}

// Turns a wheel message into one line of scrolling, however large the delta is. Shift scrolls
// sideways when there is a header. The request is posted to the control and comes back through
// WndProc, which checks the scroll style.
void KRWin32DialogItemPictureList::PostWheel(WPARAM wParam)
{
    if (!controlHandle)
        return;
    const bool shift = (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0;
    const UINT message = header && shift ? WM_HSCROLL : WM_VSCROLL;
    const WPARAM request = GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_LINEDOWN : SB_LINEUP;
    PostMessageW(controlHandle, message, request, 0);
}

void KRWin32DialogItemPictureList::SelectOnly(int index, int part)
{
    // Read before DeselectItem sets the count to 0. When several items were selected the clearing
    // draws nothing, and one RedrawAll at the end shows the result.
    const int before = selectedCount;
    DeselectItem(before <= 1, -1);
    SelectItem(index, !HasStyle(kNoSelectionRedraw));
    if (!HasStyle(kNoSelectionRedraw) && before > 1)
        RedrawAll();
    if (notifyFlags & kNotifySelect)
        Notify(0, index, part, 1);
}

void KRWin32DialogItemPictureList::OnLeftButtonDown(WPARAM keys, LPARAM point)
{
    int index = -1;
    int part = -1;
    if (!HitTest(&index, &part, point, false))
        return;
    // The one-shot style lasts for a single press that hits something: it is taken out of
    // listStyle here, and that press starts no drag.
    const bool oneShot = HasStyle(kOneShot);
    listStyle &= ~kOneShot;
    reduceAtRelease = false;
    const bool redraw = !HasStyle(kNoSelectionRedraw);
    bool selectedByPress = false;
    if (index < 0) {
        // The header: only the press notification.
    } else if (items[index]->IsSelectable(this, part)) {
        const bool multiple = HasStyle(kMultipleSelection);
        const bool shift = (keys & MK_SHIFT) != 0;
        const bool ctrl = (keys & MK_CONTROL) != 0;
        KRWin32PictureListItem* cell = items[index];
        if (multiple && shift) {
            // Without an anchor the range starts at item 0. With anchor 5 and a press on 2 it
            // covers 2 to 5 and is reported as 4 items, including those already selected. Selected
            // items outside the range stay selected.
            const int from = anchor < 0 ? 0 : anchor;
            const int low = from < index ? from : index;
            const int high = from < index ? index : from;
            for (int i = low; i <= high; i++) {
                if (!items[i]->selected) {
                    items[i]->selected = true;
                    selectedCount++;
                }
            }
            if (firstSelected < 0 || low < firstSelected)
                firstSelected = low;
            anchor = index;
            if (redraw)
                RedrawAll();
            if (notifyFlags & kNotifySelect)
                Notify(0, low, part, high - low + 1);
        } else if (!cell->selected) {
            // A plain press replaces an existing multiple selection, while Ctrl adds to it. In
            // single selection SelectItem drops the old item itself.
            if (multiple && selectedCount > 0 && !ctrl) {
                SelectOnly(index, part);
            } else {
                SelectItem(index, redraw);
                if (notifyFlags & kNotifySelect)
                    Notify(0, index, part, 1);
            }
            selectedByPress = true;
        } else if (multiple && selectedCount > 1) {
            if (ctrl) {
                DeselectItem(redraw, index);
                if (notifyFlags & kNotifyDeselect)
                    Notify(1, index, part, 0);
            } else if (!HasStyle(kDragWithin | kMomentarySelection | kDropOutside) || oneShot) {
                // No drag can follow: reduce to this item now rather than at the release.
                SelectOnly(index, part);
                selectedByPress = true;
            } else {
                reduceAtRelease = true;
            }
        } else if (!HasStyle(kKeepOneSelected)) {
            DeselectItem(redraw, index);
            if (notifyFlags & kNotifyDeselect)
                Notify(1, index, part, 0);
        }
    }
    // Shift ranges do not set selectedByPress, so they send the press notification even with
    // kNoPressAfterSelect.
    if ((notifyFlags & kNotifyPress) && !(HasStyle(kNoPressAfterSelect) && selectedByPress))
        Notify(4, index, part, 0);
    if (!oneShot && HasStyle(kDragWithin | kMomentarySelection | kDropOutside)) {
        pressedIndex = index;
        pressedPart = part;
        dragging = true;
        // Cleared so that the first cell reached in this drag counts as a change and is reported.
        dragOverIndex = kMiss;
        dragOverPart = kMiss;
        // With the capture the release arrives here even when the button is let go outside the
        // control; OnLeftButtonUp relies on this to end the drag.
        SetCapture(controlHandle);
    }
}

// A press on one of several selected items leaves the selection for a drag; unless the drag ends
// on another cell, the release reduces it: without drag targets (style 0x0004) to the pressed item,
// with them to the item under the release point, or to nothing when no cell is there. Releases of
// presses that made the selection (Shift ranges, Ctrl additions) keep it.
void KRWin32DialogItemPictureList::OnLeftButtonUp(LPARAM point)
{
    const bool pressedOnCell = pressedIndex >= 0;
    POINT p = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    RECT client = {};
    GetClientRect(controlHandle, &client);
    const bool inside = PtInRect(&client, p) != FALSE;
    if (!inside && HasStyle(kDropOutside)) {
        if (theMainWindow) {
            POINT screen = p;
            ClientToScreen(controlHandle, &screen);
            KRWin32Window* window = theMainWindow->GetWindowFromPoint(&screen);
            if (window) {
                POINT local = screen;
                ScreenToClient(window->GetHandle(), &local);
                // The receiver gets the window under the pointer and the address of a local point
                // in that window's client coordinates. The point exists only during this call, so
                // it has to be copied if it is needed later.
                Notify(10, reinterpret_cast<int64_t>(window), reinterpret_cast<int64_t>(&local), 0);
            }
        }
    } else {
        int index = -1;
        int part = -1;
        const bool hit = HitTest(&index, &part, point, true);
        // Ending on another cell, or on another part of the same one, is a drop and leaves the
        // selection as it is.
        if (inside && HasStyle(kDragWithin) && hit && (index != pressedIndex || part != pressedPart)) {
            Notify(3, index, part, 0);
        } else if (reduceAtRelease && HasStyle(kMultipleSelection) && selectedCount > 1) {
            const int keep = HasStyle(kDragWithin) ? (hit ? index : -1) : pressedIndex;
            const int before = selectedCount;
            DeselectItem(false, -1);
            if (IsValidIndex(keep)) {
                SelectItem(keep, false);
                if (notifyFlags & kNotifySelect)
                    Notify(0, keep, HasStyle(kDragWithin) ? part : pressedPart, 1);
            }
            if (!HasStyle(kNoSelectionRedraw) && before > 0)
                RedrawAll();
        }
    }
    // A momentary selection lasts as long as the button is held on a cell; a press on the header
    // does not clear it.
    if (pressedOnCell && HasStyle(kMomentarySelection) && selectedCount > 0)
        DeselectItem(true, -1);
    // The drag state is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to the
    // control at once.
    dragging = false;
    reduceAtRelease = false;
    pressedIndex = kMiss;
    pressedPart = kMiss;
    ReleaseCapture();
}

void KRWin32DialogItemPictureList::OnMouseMove(LPARAM point)
{
    int index = -1;
    int part = -1;
    // Reports a drag target once per change rather than on each move, then scrolls it into view,
    // with the part taken as the column. Over the header the index is -1, so only the sideways
    // scrolling applies.
    if (dragging && HasStyle(kDragWithin) && HitTest(&index, &part, point, true) &&
        (index != dragOverIndex || part != dragOverPart)) {
        dragOverIndex = index;
        dragOverPart = part;
        Notify(2, index, part, 0);
        EnsureVisible(index, part, true, false);
    }
    // Tested again without the drag rules, so that hovering follows what is really under the
    // pointer. Forgetting the old cell on a miss makes a return to it count as new.
    if (!HitTest(&index, &part, point, false)) {
        hoverIndex = kMiss;
        hoverPart = kMiss;
        return;
    }
    if (HasStyle(kHover) && (index != hoverIndex || part != hoverPart)) {
        hoverIndex = index;
        hoverPart = part;
        Notify(8, index, part, 0);
    }
    if (HasStyle(kMoves))
        Notify(9, index, part, 0);
}

// Events go to Notify as numbers: 0 select, 1 deselect, 2 drag over, 3 drop inside, 4 press, 5
// right press, 6 and 7 left and right double click, 8 hover, 9 move, 10 drop outside. Mouse
// buttons and moves go on to the base class afterwards; handled scrolling ends here.
LRESULT KRWin32DialogItemPictureList::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    int index = -1;
    int part = -1;
    switch (message) {
    case WM_NCHITTEST:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
        // The static control would answer HTTRANSPARENT and keep its scroll bars from working.
        if (HasStyle(kVerticalScroll | kHorizontalScroll))
            return DefWindowProcW(hwnd, message, wParam, lParam);
        break;
    case WM_VSCROLL:
        if (HasStyle(kVerticalScroll)) {
            OnScroll(SB_VERT, LOWORD(wParam));
            return 0;
        }
        break;
    case WM_HSCROLL:
        if (HasStyle(kHorizontalScroll)) {
            OnScroll(SB_HORZ, LOWORD(wParam));
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        if (HasStyle(kVerticalScroll)) {
            // The wheel counts when the control, its dialog or the owner window is in the
            // foreground; otherwise the turn is swallowed without scrolling.
            const HWND foreground = GetForegroundWindow();
            if (foreground && (foreground == hwnd || foreground == dialogHandle ||
                               (owner && foreground == owner->GetHandle())))
                PostWheel(wParam);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        break;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(wParam, lParam);
        break;
    case WM_LBUTTONUP:
        // A release whose press did not start a drag here has nothing to finish.
        if (dragging)
            OnLeftButtonUp(lParam);
        break;
    case WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second button-down message, so the second press of a
        // double click does not change the selection.
        if (HasStyle(kDoubleClicks) && HitTest(&index, &part, lParam, false))
            Notify(6, index, part, 0);
        break;
    case WM_RBUTTONDOWN:
        // A right press reports the cell but leaves the selection alone.
        if ((notifyFlags & kNotifyRightPress) && HitTest(&index, &part, lParam, false))
            Notify(5, index, part, 0);
        break;
    case WM_RBUTTONDBLCLK:
        if (HasStyle(kDoubleClicks) && HitTest(&index, &part, lParam, false))
            Notify(7, index, part, 0);
        break;
    default:
        break;
    }
    return KRWin32DialogItemDIB::WndProc(hwnd, message, wParam, lParam);
}

// A wheel turn the dialog routes to the list scrolls it whatever the foreground.
int64_t KRWin32DialogItemPictureList::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    // Returns 1 when a scroll request was posted and 0 for other messages or windows.
    if (message != WM_MOUSEWHEEL || !controlHandle || hwnd != controlHandle)
        return 0;
    PostWheel(wParam);
    return 1;
}
