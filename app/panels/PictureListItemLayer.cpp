/*
 * Paints one row of the layer list and tells which part of it a point hits. Draw turns the row
 * number into a layer and optional sub-layer through the owner, then paints group tint, thumbnail,
 * boxes and text from back to front. It also records where the boxes landed, and HitTest tests
 * points against those records, so hits are right only for the position last drawn. IsSelectable
 * then decides from the part whether a click may select the row.
 */
#include "app/panels/PictureListItemLayer.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/LayerDialog.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRWin32DIB32.h"

namespace {

constexpr int kBoxSize = 14;
constexpr uint32_t kBoxFill = 0xFFFFFFFFu;
constexpr uint32_t kBoxInk = 0xFF000000u;
constexpr uint32_t kBoxShade = 0xFF202020u;
// KRWin32SysColors entries.
constexpr int kButtonFace = 0;
constexpr int kButtonHighlight = 4;
constexpr int kButtonText = 6;
constexpr int kHighlightText = 7;

// Left equals right, so PtInRect finds no point inside, not even (-1, -1).
const RECT kNoBox = {-1, -1, -1, -1};

bool Masked(LayerObject* object)
{
    return object && object->maskWithBelow != 0;
}

// The box's RECT keeps right and bottom exclusive, as PtInRect wants.
RECT DrawBox(KRWin32DIB32* fb, int left, int top)
{
    // FillRect takes a size but DrawFrame takes the last pixel, hence the -1: a box at left 66 has
    // its frame end at 79 and its RECT at 80.
    fb->FillRect(left, top, kBoxSize, kBoxSize, kBoxFill);
    fb->DrawFrame(left, top, left + kBoxSize - 1, top + kBoxSize - 1, kBoxInk);
    return RECT{left, top, left + kBoxSize, top + kBoxSize};
}

// Colours are 0xAARRGGBB while GDI wants red in the low byte, so RGB repacks them. DT_NOPREFIX
// keeps an "&" in a layer name as a plain character, and DT_VCENTER works only with DT_SINGLELINE.
// A column squeezed to no width is skipped.
void DrawText932(HDC dc, const KRString& text, int left, int top, int right, int bottom, uint32_t colour)
{
    if (right <= left || text.GetLength() <= 0)
        return;
    RECT rect = {left, top, right, bottom};
    SetTextColor(dc, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    DrawTextA(dc, text.GetData(), text.GetLength(), &rect, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

} // namespace

void PictureListItemLayer::DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32* frameBuffer, int x, int y, int width,
                                    int height, int)
{
    Draw(frameBuffer, x, y, width, height);
}

// Rows of one group share a tint: with a current sub-layer shown, the other sub-layers of its group
// lightly and the layer rows of the current layer's group more strongly; else the other layers of
// the current layer's group lightly. 0 for no tint.
uint32_t PictureListItemLayer::GroupTint(LayerObject* object, int layer, int subLayer)
{
    // Draw has already checked owner and object. A group of 0 or less means the row belongs to
    // none.
    DocumentWindow* document = owner->document;
    const int group = object->GetGroup();
    if (group <= 0 || !document)
        return 0;
    const int currentIndex = document->currentLayer;
    LayerObject* current =
        currentIndex >= 0 && currentIndex < document->layers.GetCount() ? document->layers[currentIndex] : nullptr;
    if (!current)
        return 0;
    const uint32_t face = KRWin32SysColors[kButtonFace];
    const uint32_t highlight = KRWin32SysColors[kButtonHighlight];
    LayerObject* currentSub = current->GetSubLayer(-1);
    if (currentSub && owner->subLayerOption) {
        // The current sub-layer's own row stays untinted, but on layer rows the current layer is
        // tinted along with its group.
        if (subLayer >= 0)
            return object != currentSub && group == currentSub->GetGroup() ? LayerDialog::LightTint(face, highlight)
                                                                             : 0;
        return group == current->GetGroup() ? LayerDialog::MediumTint(face, highlight) : 0;
    }
    // With layer 2 current and layers 2 and 4 in group 1, row 4 gets the light tint and row 2 gets
    // none.
    if (subLayer >= 0 || layer == currentIndex)
        return 0;
    return group == current->GetGroup() ? LayerDialog::LightTint(face, highlight) : 0;
}

void PictureListItemLayer::Draw(KRWin32DIB32* fb, int x, int y, int width, int height)
{
    // Reset before any early return, so a row that paints nothing keeps no clickable boxes from an
    // earlier paint.
    visibleBox = kNoBox;
    lockBox = kNoBox;
    // Goes in as the row number and comes back from GetLayerOfRow as the layer index; subLayer
    // stays negative for a layer's own row.
    int layer = row;
    int subLayer = -1;
    if (!fb || !owner || !owner->GetLayerOfRow(layer, subLayer))
        return;
    DocumentWindow* document = owner->document;
    LayerObject* parent = document->layers[layer];
    LayerObject* object = parent && subLayer >= 0 ? parent->GetSubLayer(subLayer) : parent;
    if (!object)
        return;
    KRWin32InitSysColors();
    // Filled before the indent is applied, so the tint spans the full row.
    if (const uint32_t tint = GroupTint(object, layer, subLayer))
        fb->FillRect(x, y, width, height, tint);

    // A masked sub-layer under a masked layer moves in by 8 + 16 + 16 = 40 pixels. If that leaves
    // a negative width, the boxes stay unset.
    int indent = 0;
    if (subLayer >= 0)
        indent += 8 + (Masked(parent) ? 16 : 0);
    if (Masked(object))
        indent += 16;
    x += indent;
    width -= indent;
    if (width < 0)
        return;
    const uint32_t textColour = selected ? KRWin32SysColors[kHighlightText] : KRWin32SysColors[kButtonText];

    auto* pixels = dynamic_cast<LayerObjectDraw*>(object);
    // The thumbnail is clipped to 4..59 across and 4..43 down. Its frame lies just outside, and
    // one pixel further out on a selected row.
    if (object->HasPixels() && pixels && pixels->thumbnail) {
        const VMRect clip(x + 4, y + 4, x + 59, y + 43);
        pixels->thumbnail->DrawTo(fb->GetPixels(), fb->GetWidth(), fb->GetHeight(), x + 4, y + 4, &clip);
        if (selected)
            fb->DrawFrame(x + 2, y + 2, x + 61, y + 45, textColour);
        else
            fb->DrawFrame(x + 3, y + 3, x + 60, y + 44, textColour);
    }

    HDC dc = fb->GetDC();
    HGDIOBJ oldFont = dc && owner->listFont ? SelectObject(dc, owner->listFont) : nullptr;

    visibleBox = DrawBox(fb, x + 66, y + 7);
    if (object->visible) {
        const int cx = x + 66 + kBoxSize / 2;
        const int cy = y + 7 + kBoxSize / 2;
        fb->DrawLine(cx - 4, cy - 2, cx - 1, cy + 4, kBoxShade, nullptr);
        fb->DrawLine(cx - 1, cy + 4, cx + 4, cy - 4, kBoxShade, nullptr);
        // The darker strokes go last so that they lie over the shade.
        fb->DrawLine(cx - 4, cy - 2, cx - 2, cy + 3, kBoxInk, nullptr);
        fb->DrawLine(cx - 2, cy + 3, cx + 4, cy - 4, kBoxInk, nullptr);
    }
    // Sub-layer rows have no lock box: lockBox stays kNoBox, and their text starts at 84 instead
    // of 102 to use the space.
    if (subLayer < 0) {
        lockBox = DrawBox(fb, x + 84, y + 7);
        if (object->editDisabled) {
            const int l = lockBox.left, t = lockBox.top, r = lockBox.right - 1, b = lockBox.bottom - 1;
            fb->DrawLine(l + 1, t + 2, r - 2, b - 1, kBoxShade, nullptr);
            fb->DrawLine(l + 2, b - 1, r - 1, t + 2, kBoxShade, nullptr);
            fb->DrawLine(l + 1, t + 1, r - 1, b - 1, kBoxInk, nullptr);
            fb->DrawLine(l + 1, b - 1, r - 1, t + 1, kBoxInk, nullptr);
        }
    }

    if (dc) {
        const int tx = x + (subLayer < 0 ? 102 : 84);
        // Transparent mode keeps the tint visible behind the letters; the old mode is put back
        // afterwards.
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawText932(dc, object->GetName(), tx, y + 6, x + width - 5, y + 21, textColour);
        DrawText932(dc, KRFormatString("%d%%", object->opacity), tx, y + 26, tx + 47, y + 41, textColour);
        DrawText932(dc, object->GetDisplayName(), tx + 48, y + 26, x + width - 5, y + 41, textColour);
        SetBkMode(dc, oldMode);
        // GDI may batch its output, so it is flushed before anything touches the frame buffer's
        // pixels directly again.
        GdiFlush();
    }
    // The list font must not stay selected in the frame buffer's DC. oldFont is null when no font
    // was selected.
    if (oldFont)
        SelectObject(dc, oldFont);
}

int PictureListItemLayer::HitTestPart(KRWin32DialogItemPictureList*, int x, int y, int, bool dragging, int)
{
    return HitTest(x, y, dragging);
}

int PictureListItemLayer::HitTest(int x, int y, bool plainOnly)
{
    int layer = row;
    int subLayer = -1;
    if (!owner || !owner->GetLayerOfRow(layer, subLayer))
        return kMiss;
    // During a drag the whole row is one target, so boxes and modifier keys are ignored.
    if (plainOnly)
        return kPartRow;
    const POINT point = {x, y};
    if (PtInRect(&visibleBox, point))
        return kPartVisibleBox;
    if (PtInRect(&lockBox, point))
        return kPartLockBox;
    // Boxes were tested first, so they win over Ctrl. Shift or Alt counts only together with Ctrl,
    // and Shift wins when both are held.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (!ctrl)
        return kPartRow;
    if (GetKeyState(VK_SHIFT) < 0)
        return kPartCtrlShift;
    return GetKeyState(VK_MENU) < 0 ? kPartCtrlAlt : kPartCtrl;
}

// Boxes and Ctrl clicks act on the row without selecting it, and a selected row stays as it is.
bool PictureListItemLayer::IsSelectable(KRWin32DialogItemPictureList*, int part)
{
    // A range test, so the part constants for boxes and Ctrl clicks must stay between these two,
    // with kPartRow outside.
    if (part >= kPartVisibleBox && part <= kPartCtrlAlt)
        return false;
    return !selected;
}
