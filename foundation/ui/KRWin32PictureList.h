#pragma once

#include <climits>
#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"

class KRWin32DIB32;
class KRWin32DialogItemPictureList;

// One cell of a picture list: it draws itself into the list's frame buffer and says which of its
// parts a point hits. The list owns its cells.
class KRWin32PictureListItem {
public:
    // HitTestPart's answer for a point outside the cell.
    static constexpr int kMiss = INT_MIN;

    KRWin32PictureListItem() = default;
    virtual ~KRWin32PictureListItem() = default;
    KRWin32PictureListItem(const KRWin32PictureListItem&) = delete;
    KRWin32PictureListItem& operator=(const KRWin32PictureListItem&) = delete;

    virtual void DrawCell(KRWin32DialogItemPictureList* list, KRWin32DIB32* frameBuffer, int x, int y, int width,
                          int height, int horizontalPosition);
    // True when the cell fills its own background; the list fills it otherwise.
    virtual bool OwnsBackground(KRWin32DialogItemPictureList* list);
    // True when the cell draws its own frame; the list draws a 3D frame otherwise.
    virtual bool OwnsFrame(KRWin32DialogItemPictureList* list);
    // x and y in the list control's client coordinates; kMiss when the point misses the cell.
    virtual int HitTestPart(KRWin32DialogItemPictureList* list, int x, int y, int horizontalPosition, bool dragging,
                            int pressedPart);
    // True when a press on part changes the selection.
    virtual bool IsSelectable(KRWin32DialogItemPictureList* list, int part);

    bool selected = false;
};

// A scrolling grid of cells in a frame-buffer item, with an optional header row, single or
// multiple selection, hover and press notifications and drags within and out of the list.
class KRWin32DialogItemPictureList : public KRWin32DialogItemDIB {
public:
    // List style flags.
    static constexpr int kMultipleSelection = 0x0001;
    static constexpr int kKeepOneSelected = 0x0002;
    static constexpr int kDragWithin = 0x0004;
    static constexpr int kVerticalScroll = 0x0008;
    static constexpr int kMomentarySelection = 0x0010;
    static constexpr int kNoSelectionRedraw = 0x0020;
    static constexpr int kDoubleClicks = 0x0040;
    static constexpr int kHover = 0x0080;
    static constexpr int kOneShot = 0x0100;
    static constexpr int kHorizontalScroll = 0x0200;
    static constexpr int kMoves = 0x0400;
    static constexpr int kDropOutside = 0x0800;
    static constexpr int kNoPressAfterSelect = 0x2000;
    // Notify flags.
    static constexpr int kNotifySelect = 0x01;
    static constexpr int kNotifyDeselect = 0x02;
    static constexpr int kNotifyPress = 0x10;
    static constexpr int kNotifyRightPress = 0x20;

    KRWin32DialogItemPictureList(int controlId, int cellWidth, int cellHeight, int listStyle, int notifyFlags);
    ~KRWin32DialogItemPictureList() override;

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw() override;
    // The cell and part under point (client coordinates in its 16-bit halves); both -1 first.
    virtual bool HitTest(int* index, int* part, LPARAM point, bool dragging);

    void UpdateLayout(bool updateScrollBar);
    void DrawCells();
    void DrawHeader(RECT* update = nullptr);
    void DrawCell(int index, int x, int y, RECT* update);
    void RedrawItems(int first, int count);
    void SelectItem(int index, bool redraw);
    // index -1 deselects everything.
    void DeselectItem(bool redraw, int index);
    void RemoveItem(int index);
    void EnsureVisible(int index, int column, bool redraw, bool relayout);
    void UpdateVScroll();
    void UpdateHScroll();

    // The cell's top-left corner in the control's client coordinates.
    POINT GetCellOrigin(int index) const;

    KRArray<KRWin32PictureListItem*> items; // owned
    KRWin32PictureListItem* header = nullptr; // owned
    KRArray<int> indices;                     // kept for the application
    int cellWidth;
    int cellHeight;
    int columns = 1;
    int rows = 0;
    int columnWidth = 0;
    int visibleWidth = 0;
    int visibleHeight = 0;
    int contentWidth = -1;
    int contentHeight = 0;
    int horizontalPosition = -1;
    int verticalPosition = 0;
    int horizontalStep = -1;
    int fixedWidth = -1;
    int listStyle;
    int notifyFlags;
    int firstSelected = -1;
    int selectedCount = 0;
    int anchor = -1;
    bool dragging = false;
    int pressedIndex = KRWin32PictureListItem::kMiss;
    int pressedPart = KRWin32PictureListItem::kMiss;
    int hoverIndex = KRWin32PictureListItem::kMiss;
    int hoverPart = KRWin32PictureListItem::kMiss;
    int dragOverIndex = KRWin32PictureListItem::kMiss;
    int dragOverPart = KRWin32PictureListItem::kMiss;

protected:
    bool IsValidIndex(int index) const { return index >= 0 && index < items.GetCount(); }
    bool HasStyle(int flags) const { return (listStyle & flags) != 0; }
    void RedrawAll();
    // DrawCell, leaving out the background fill when the caller has filled it already.
    void PaintCell(int index, int x, int y, RECT* update, bool background);
    void OnScroll(int bar, int request);
    void OnLeftButtonDown(WPARAM keys, LPARAM point);
    void OnLeftButtonUp(LPARAM point);
    void OnMouseMove(LPARAM point);
    // Clears the selection and selects index, the way a plain click does; code 0 follows.
    void SelectOnly(int index, int part);
    void PostWheel(WPARAM wParam);
    void SetBar(int bar, SCROLLINFO& info, int visible, int content, int position);

    bool reduceAtRelease = false; // the press left several items selected for a possible drag
    SCROLLINFO verticalInfo = {};
    SCROLLINFO horizontalInfo = {};
};
