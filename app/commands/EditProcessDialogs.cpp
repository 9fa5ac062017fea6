/*
 * Asks for the fill method, the canvas colour and the grid settings in modal dialogs. A static Run
 * seeds a heap-allocated dialog with the current values, builds its items from them and shows it.
 * AcceptValues moves the control states into the dialog's fields, and Run hands those on only when
 * RunModal returns kResultOk, before deleting the dialog. The first two dialogs write to the
 * caller's references, while the grid dialog changes the document through Apply.
 */
#include "app/commands/EditProcessDialogs.h"

#include "app/canvas/DocumentWindow.h"
#include "app/shell/DialogColour.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

constexpr int kMinGridSide = 4;
constexpr int kMaxGridSide = 8192;
// The position in this list is the method number itself. A new entry also needs the count of 4 and
// both 0 to 3 range checks below changed.
const char* const kFillMethodNames[] = {"描画色", "背景色", "タイル(描画色)", "タイル(背景色)"};

// The length is deduced from the array type, so passing a plain pointer fails to compile instead
// of giving a wrong count.
template <size_t n>
int CountOf(KRWin32DialogItem* (&)[n])
{
    return int(n);
}

} // namespace

bool FillEditProcessDialog::Run(MainWindow* main, int32_t& method)
{
    if (!main)
        return false;
    auto* dialog = new FillEditProcessDialog(main->GetInstance());
    // A method outside 0 to 3 falls back to 0, so 4 or -1 preselects the first name and the list
    // index stays valid.
    dialog->method = method >= 0 && method <= 3 ? method : 0;
    KRWin32DialogItem* items[] = {new KRWin32DialogItemComboBox(kMethodId, 4, kFillMethodNames, dialog->method)};
    const bool accepted = dialog->RunModal(main, kDialogId, L"塗りつぶし", items, CountOf(items)) == kResultOk;
    if (accepted)
        method = dialog->method;
    delete dialog;
    return accepted;
}

// If the combo box is not found, the method Run seeded stays in place; a selection outside the
// list becomes 0.
bool FillEditProcessDialog::AcceptValues()
{
    if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(kMethodId)) {
        const int selection = combo->GetSelection();
        method = selection >= 0 && selection <= 3 ? selection : 0;
    }
    return true;
}

bool SetCanvasColorEditProcessDialog::Run(MainWindow* main, uint32_t& colour, uint8_t& transparent)
{
    if (!main)
        return false;
    auto* dialog = new SetCanvasColorEditProcessDialog(main->GetInstance());
    dialog->colour = colour;
    dialog->transparent = transparent ? 1 : 0;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemColorButton(kColourId, dialog->colour),
        new KRWin32DialogItemCheckBox(kTransparentId, dialog->transparent != 0),
    };
    const bool accepted =
        dialog->RunModal(main, kDialogId, L"キャンバス色の変更", items, CountOf(items)) == kResultOk;
    // After a cancel the caller's colour and flag keep their old values.
    if (accepted) {
        colour = dialog->colour;
        transparent = dialog->transparent;
    }
    delete dialog;
    return accepted;
}

bool SetCanvasColorEditProcessDialog::OnItemNotify(HWND, int itemId, int, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId != kColourId)
        return false;
    ChooseButtonColour(*this, kColourId);
    return true;
}

// Colour and transparency are read independently, so ticking the box does not discard the chosen
// colour.
bool SetCanvasColorEditProcessDialog::AcceptValues()
{
    if (auto* button = FindItemAs<KRWin32DialogItemColorButton>(kColourId))
        colour = button->color;
    if (auto* check = FindItemAs<KRWin32DialogItemCheckBox>(kTransparentId))
        transparent = check->GetCheck() ? 1 : 0;
    return true;
}

// A document without a grid of its own starts from the main window's grid.
bool EditGridDialog::Run(MainWindow* main, DocumentWindow* document)
{
    if (!main || !document)
        return false;
    auto* dialog = new EditGridDialog(main->GetInstance());
    dialog->ownGrid = document->ownGrid ? 1 : 0;
    dialog->gridWidth = dialog->ownGrid ? document->gridWidth : main->gridWidth;
    dialog->gridHeight = dialog->ownGrid ? document->gridHeight : main->gridHeight;
    dialog->gridColor = (dialog->ownGrid ? document->gridColor : main->gridColor) | 0xFF000000u;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemCheckBox(kOwnGridId, dialog->ownGrid != 0),
        new KRWin32DialogItemSpin(kWidthSpinId, dialog->gridWidth, kMinGridSide, kMaxGridSide, kWidthId),
        new KRWin32DialogItemSpin(kHeightSpinId, dialog->gridHeight, kMinGridSide, kMaxGridSide, kHeightId),
        new KRWin32DialogItemColorButton(kColourId, dialog->gridColor),
    };
    const bool accepted = dialog->RunModal(main, kDialogId, L"グリッド設定", items, CountOf(items)) == kResultOk;
    // Accepting without a real change skips the repaint and the toolbar update, yet Run still
    // returns true.
    if (accepted && dialog->Apply(*main, *document)) {
        document->UpdateCanvas(nullptr, false, false);
        main->UpdateToolBarChecks();
    }
    delete dialog;
    return accepted;
}

// Returns whether the document was altered. With the own grid switched off, only that flag is
// written and the document's stored size and colour stay as they are.
bool EditGridDialog::Apply(MainWindow& main, DocumentWindow& document) const
{
    bool changed = false;
    // Compared as truth values, so two different non-zero flags do not count as a change.
    if ((ownGrid != 0) != (document.ownGrid != 0)) {
        document.ownGrid = ownGrid;
        // A document taking a grid of its own starts by showing it as the main window shows its own.
        if (ownGrid)
            document.gridShown = main.gridVisible;
        changed = true;
    }
    if (!ownGrid)
        return changed;
    if (gridWidth != document.gridWidth || gridHeight != document.gridHeight) {
        document.gridWidth = gridWidth;
        document.gridHeight = gridHeight;
        changed = true;
    }
    // The button shows the colour opaque; the document's top byte is the grid line's own opacity.
    const uint32_t colour = (document.gridColor & 0xFF000000u) | (gridColor & 0x00FFFFFFu);
    // For example, a document colour of 0x80112233 and a button colour of 0xFF445566 give
    // 0x80445566. Without the masking, merely pressing OK would turn a translucent grid opaque.
    if (colour != document.gridColor) {
        document.gridColor = colour;
        changed = true;
    }
    return changed;
}

// Matches the controls to the seeded flag at the start; later changes of the check box go through
// OnItemNotify.
bool EditGridDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!ValueDialog::PostCreate(info))
        return false;
    EnableGridItems(ownGrid != 0);
    return true;
}

bool EditGridDialog::OnItemNotify(HWND, int itemId, int, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId == kOwnGridId) {
        auto* check = FindItemAs<KRWin32DialogItemCheckBox>(kOwnGridId);
        EnableGridItems(check && check->GetCheck());
        return true;
    }
    if (itemId != kColourId)
        return false;
    ChooseButtonColour(*this, kColourId);
    return true;
}

// Size and colour are read even when the own grid is unticked; Apply then ignores them.
bool EditGridDialog::AcceptValues()
{
    if (auto* check = FindItemAs<KRWin32DialogItemCheckBox>(kOwnGridId))
        ownGrid = check->GetCheck() ? 1 : 0;
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId))
        gridWidth = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId))
        gridHeight = spin->GetValue();
    if (auto* button = FindItemAs<KRWin32DialogItemColorButton>(kColourId))
        gridColor = button->color;
    return true;
}

// The check box is left out of the list, since disabling it would leave no way to turn the own
// grid back on.
void EditGridDialog::EnableGridItems(bool enable)
{
    for (int id : {kWidthSpinId, kHeightSpinId, kColourId}) {
        if (KRWin32DialogItem* item = FindItem(id))
            item->Enable(enable);
    }
}
