/*
 * Asks for the size, background and first layer of a new document and remembers the answers as the
 * main window's settings. Run copies the settings into a dialog object and builds the items from
 * them; AcceptValues moves the items' values into that object, and Run copies them back once the
 * modal run reports OK. No document is made here: the caller does that from the stored settings
 * when Run returns true.
 */
#include "app/shell/FileCreateDialog.h"

#include "app/shell/DialogColour.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

constexpr int kMaxSide = 8192;
// The position in this table is the value kept in newDocumentOption, so reordering the names would
// change what a stored setting selects.
const char* const kFirstLayerNames[] = {"描画レイヤー", "テキストレイヤー", "パスレイヤー"};

} // namespace

// The values come back only on "作成".
bool FileCreateDialog::Run(MainWindow* main)
{
    if (!main)
        return false;
    auto* dialog = new FileCreateDialog(main->GetInstance());
    dialog->newWidth = main->newWidth;
    dialog->newHeight = main->newHeight;
    dialog->newCanvasColor = main->newCanvasColor;
    dialog->newCanvasOption = main->newCanvasOption;
    dialog->newDocumentOption = main->newDocumentOption;
    // Only a valid index may reach the combo box: a stored 7 selects entry 0. The main window's
    // own value is left alone until the dialog is accepted.
    const int kind = dialog->newDocumentOption >= 0 && dialog->newDocumentOption <= 2 ? dialog->newDocumentOption : 0;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kWidthSpinId, dialog->newWidth, 1, kMaxSide, kWidthId),
        new KRWin32DialogItemSpin(kHeightSpinId, dialog->newHeight, 1, kMaxSide, kHeightId),
        new KRWin32DialogItemColorButton(kColourId, dialog->newCanvasColor),
        new KRWin32DialogItemCheckBox(kTransparentId, dialog->newCanvasOption != 0),
        new KRWin32DialogItemComboBox(kFirstLayerId, 3, kFirstLayerNames, kind),
    };
    const int result = dialog->RunModal(main, kDialogId, L"新規作成", items, int(sizeof(items) / sizeof(items[0])));
    const bool created = result == kResultOk;
    // Copied before the delete below, since the dialog object holds the only copy of the accepted
    // values.
    if (created) {
        main->newWidth = dialog->newWidth;
        main->newHeight = dialog->newHeight;
        main->newCanvasColor = dialog->newCanvasColor;
        main->newCanvasOption = dialog->newCanvasOption;
        main->newDocumentOption = dialog->newDocumentOption;
    }
    delete dialog;
    return created;
}

bool FileCreateDialog::AcceptValues()
{
    if (auto* width = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId))
        newWidth = width->GetValue();
    if (auto* height = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId))
        newHeight = height->GetValue();
    if (auto* colour = FindItemAs<KRWin32DialogItemColorButton>(kColourId))
        newCanvasColor = colour->color;
    // Any nonzero option shows as ticked but comes back as exactly 1.
    if (auto* transparent = FindItemAs<KRWin32DialogItemCheckBox>(kTransparentId))
        newCanvasOption = transparent->GetCheck() ? 1 : 0;
    if (auto* kind = FindItemAs<KRWin32DialogItemComboBox>(kFirstLayerId)) {
        const int selection = kind->GetSelection();
        // A selection outside the table, such as -1, becomes 0, so the main window receives only
        // 0, 1 or 2.
        newDocumentOption = selection >= 0 && selection <= 2 ? selection : 0;
    }
    return true;
}

bool FileCreateDialog::OnItemNotify(HWND, int itemId, int, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId != kColourId)
        return false;
    // The button alone holds the new colour until AcceptValues reads it, so cancelling the dialog
    // loses it.
    ChooseButtonColour(*this, kColourId);
    return true;
}
