#pragma once

#include <climits>

#include <windows.h>

#include "foundation/ui/KRWin32PictureList.h"

class LayerDialog;
class LayerObject;

// One row of the layer window's list: it draws the row's layer or sub-layer and tells which box a
// point hits. The boxes are those of the last drawing, so a box that was not drawn is never hit.
class PictureListItemLayer : public KRWin32PictureListItem {
public:
    // Part codes of a hit.
    static constexpr int kPartRow = -999;
    static constexpr int kPartVisibleBox = -998;
    static constexpr int kPartLockBox = -997;
    static constexpr int kPartCtrl = -996;
    static constexpr int kPartCtrlShift = -995;
    static constexpr int kPartCtrlAlt = -994;

    PictureListItemLayer(LayerDialog* owner, int row) : owner(owner), row(row) {}

    void DrawCell(KRWin32DialogItemPictureList* list, KRWin32DIB32* frameBuffer, int x, int y, int width, int height,
                  int horizontalPosition) override;
    // Draws without a list (the list only supplies the cell).
    void Draw(KRWin32DIB32* frameBuffer, int x, int y, int width, int height);
    int HitTestPart(KRWin32DialogItemPictureList* list, int x, int y, int horizontalPosition, bool dragging,
                    int pressedPart) override;
    // The keys are read with GetKeyState; plainOnly answers every hit as the row itself.
    int HitTest(int x, int y, bool plainOnly);
    bool IsSelectable(KRWin32DialogItemPictureList* list, int part) override;

    LayerDialog* owner; // not owned
    int row;
    RECT visibleBox = {-1, -1, -1, -1};
    RECT lockBox = {-1, -1, -1, -1};

private:
    uint32_t GroupTint(LayerObject* object, int layer, int subLayer);
};
