/*
 * Builds the layer window and carries changes both ways: user edits go from a control through
 * OnItemNotify to the document, and the update, select and redraw methods bring the document's
 * state back into the controls. Open creates the window, PostCreate finds the controls and reads
 * the settings, and PreDestroy writes them and drops the control pointers. settingsReady marks the
 * span between those two, outside which notifications are ignored. Edits address the list's first
 * selected row, while the controls are loaded from the document's current layer or sub-layer, so
 * the two selections have to be kept in step.
 */
#include "app/panels/LayerDialogWindow.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/panels/PictureListItemLayer.h"
#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRBlendMode.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

constexpr int kRowHeight = 48;
constexpr int kListStyle = 110;
constexpr int kListNotify = 51;
// A negative lfHeight asks for a character height, here 12 pixels, rather than a cell height that
// includes internal leading.
constexpr int kListFontHeight = -12;

struct ButtonBitmap {
    int controlId;
    int bitmapId;
};

// Open appends these after its seven other items, so their order here is also their order in the
// create info.
constexpr ButtonBitmap kButtons[] = {
    {LayerDialogWindow::kAddRasterButtonId, 159}, {LayerDialogWindow::kAddPathButtonId, 194},
    {LayerDialogWindow::kDuplicateButtonId, 160}, {LayerDialogWindow::kDeleteButtonId, 170},
    {LayerDialogWindow::kMergeDownButtonId, 161}, {LayerDialogWindow::kMoveUpButtonId, 171},
    {LayerDialogWindow::kMoveDownButtonId, 172},
};

// The icon-title font at the list's fixed height; null leaves the rows on the list's own font.
HFONT CreateListFont()
{
    LOGFONTA font = {};
    if (!SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0))
        return nullptr;
    font.lfHeight = kListFontHeight;
    return CreateFontIndirectA(&font);
}

} // namespace

LayerDialogWindow::LayerDialogWindow(HINSTANCE instance) : KRWin32DialogWindow(instance)
{
    // Set before PostCreate reads the settings file and passes the option on to the check box.
    subLayerOption = 1;
}

// PreDestroy normally deletes the font and clears the pointer; this covers an object deleted
// without going through it.
LayerDialogWindow::~LayerDialogWindow()
{
    if (listFont)
        DeleteObject(listFont);
}

// The items go to the create info in the order the template's tab order expects.
LayerDialogWindow* LayerDialogWindow::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    // Room for the seven items listed here plus one per entry of kButtons, 14 in all. An item
    // added to the list needs both this 7 and the starting count below raised, or the buttons
    // would overwrite it.
    KRWin32DialogItem* items[7 + int(sizeof(kButtons) / sizeof(kButtons[0]))] = {
        new KRWin32DialogItemSlider(kOpacitySliderId, 100, 0, 100, kOpacityEditId, kOpacitySpinId),
        new KRWin32DialogItemStaticText(kOpacityLabelId),
        new KRWin32DialogItemComboBox(kBlendModeComboId, kKRBlendModeCount, kKRBlendModeNames, 0),
        new KRWin32DialogItemCheckBox(kMaskCheckId),
        new KRWin32DialogItemCheckBox(kProtectOpacityCheckId),
        new KRWin32DialogItemCheckBox(kSubLayerCheckId, true),
        new KRWin32DialogItemPictureList(kListId, 0, kRowHeight, kListStyle, kListNotify),
    };
    int count = 7;
    for (const ButtonBitmap& button : kButtons)
        items[count++] = new KRWin32DialogItemBitmapButton(button.controlId, button.bitmapId,
                                                           KRWin32DialogItem::kFocusStays, KRWin32DialogItem::kMoveDown);
    KRWin32DialogWindowCreateInfo info(kDialogId, false, count, items);
    info.resizable = true;
    PlaceToolWindow(info, main, kToolWindowIndex, L"レイヤー", WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    LayerDialogWindow* dialog = new LayerDialogWindow(main->GetInstance());
    // Has to be set before the window is created, because PostCreate takes the settings directory
    // from it.
    dialog->mainWindow = main;
    if (!dialog->CreateAndShow(&info)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

// Returns false if the base class fails or one of the six controls is not found. The order
// matters: controls first, then the settings, then the check box that shows what was read.
bool LayerDialogWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    blendModeCombo = FindItemAs<KRWin32DialogItemComboBox>(kBlendModeComboId);
    opacitySlider = FindItemAs<KRWin32DialogItemSlider>(kOpacitySliderId);
    maskCheck = FindItemAs<KRWin32DialogItemCheckBox>(kMaskCheckId);
    protectOpacityCheck = FindItemAs<KRWin32DialogItemCheckBox>(kProtectOpacityCheckId);
    layerList = FindItemAs<KRWin32DialogItemPictureList>(kListId);
    subLayerCheck = FindItemAs<KRWin32DialogItemCheckBox>(kSubLayerCheckId);
    if (!blendModeCombo || !opacitySlider || !maskCheck || !protectOpacityCheck || !layerList || !subLayerCheck)
        return false;
    // Reached only with all six controls found, so a failed creation leaves the flag at 0 and
    // PreDestroy does not write the settings file.
    settingsReady = 1;
    listFont = CreateListFont();
    settingsPath = (mainWindow ? mainWindow->settingsDirectory : KRString("")) + "Layer.dat";
    ReadSettingsFile();
    // The stored option may differ from the checked state the box was created with, so the box is
    // set again from it.
    SetShowSubLayers(subLayerOption != 0);
    return true;
}

// The settings and the rectangle go out while the controls still exist.
void LayerDialogWindow::PreDestroy()
{
    // Skipped when PostCreate did not finish, so that values which were not read from the file do
    // not replace it.
    if (settingsReady)
        WriteSettingsFile();
    StoreToolWindowRect(mainWindow, handle, kToolWindowIndex);
    KRWin32DialogWindow::PreDestroy();
    // The update and redraw methods test these pointers, so a call that comes after the window is
    // gone does nothing.
    settingsReady = 0;
    blendModeCombo = nullptr;
    opacitySlider = nullptr;
    maskCheck = nullptr;
    protectOpacityCheck = nullptr;
    layerList = nullptr;
    subLayerCheck = nullptr;
    if (listFont) {
        DeleteObject(listFont);
        listFont = nullptr;
    }
}

// Returns true when the notification was dealt with here. For the list, value1 is the row and
// value2 the part of it; for the other controls value1 is the new value.
bool LayerDialogWindow::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t value2, int64_t,
                                     int64_t)
{
    if (!settingsReady)
        return false;
    if (itemId == kListId) {
        OnListNotify(code, int(value1), int(value2));
        // The name change is posted rather than run here: the list is still inside its own mouse
        // handling, and the command may rebuild its rows.
        if (commandToPost && handle)
            PostMessageA(handle, WM_COMMAND, WPARAM(commandToPost), 0);
        // Opened only after OnListNotify has returned, when menuLayer and menuSubLayer already
        // hold the row that the enabling of the items depends on.
        if (menuToOpen)
            OpenContextMenu(menuToOpen);
        return true;
    }
    if (itemId == kSubLayerCheckId) {
        // The user has just changed the box itself, so only the option is stored; SetShowSubLayers
        // is for changes that come from code.
        subLayerOption = value1 ? 1 : 0;
        RebuildList();
        // Edits in progress belong to the rows being hidden or shown; finish them first.
        if (document && document->CommitPendingEdits())
            document->ChangeTool(-1);
        return true;
    }
    if (code != 0 || !document)
        return false;
    const int result = ApplyProperty(itemId, int(value1));
    if (result > 0) {
        if (mainWindow)
            mainWindow->ShowError(result);
    }
    // A result of -1 or a message number still counts as handled; only an id that ApplyProperty
    // does not know is reported as unhandled.
    return result != -2;
}

// -2 for a control that edits no property.
int LayerDialogWindow::ApplyProperty(int itemId, int value)
{
    // Starts as a row number and becomes a layer index in GetLayerOfRow, which also fills in
    // subLayer when the row belongs to one. Without a list the row is -1.
    int layer = layerList ? layerList->firstSelected : -1;
    int subLayer = -1;
    if (!GetLayerOfRow(layer, subLayer))
        return -1;
    DocumentWindow& d = *document;
    const bool sub = subLayer >= 0;
    switch (itemId) {
    case kBlendModeComboId:
        return sub ? d.SetSubLayerBlendMode(layer, subLayer, value, false) : d.SetLayerBlendMode(layer, value, false);
    case kOpacitySliderId:
        return sub ? d.SetSubLayerOpacity(layer, subLayer, value, false) : d.SetLayerOpacity(layer, value, false);
    // The sub-layer call names its row, while the layer call passes -1, which the document takes
    // as the current layer. The protect-opacity case does the same.
    case kMaskCheckId:
        return sub ? d.SetSubLayerMaskWithBelow(layer, subLayer, value, false)
                   : d.SetLayerMaskWithBelow(-1, value, false);
    case kProtectOpacityCheckId:
        return sub ? d.SetSubLayerProtectOpacity(layer, subLayer, value, false)
                   : d.SetLayerProtectOpacity(-1, value, false);
    default: return -2;
    }
}

// Updates the option, the dialog item and the native box together. BM_SETCHECK sends no click
// notification, so this does not come back through OnItemNotify.
void LayerDialogWindow::SetShowSubLayers(bool show)
{
    subLayerOption = show ? 1 : 0;
    if (subLayerCheck) {
        subLayerCheck->SetCheck(show);
        if (HWND box = GetDlgItem(handle, kSubLayerCheckId))
            SendMessageA(box, BM_SETCHECK, show ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// With sub-layer rows on, a current layer that has sub-layers yields its current sub-layer, say
// number 1 of layer 3. With them off, or with no current sub-layer, layer 3 itself is returned. An
// index outside the document's layers gives null.
LayerObject* LayerDialogWindow::PropertyTarget() const
{
    if (!document)
        return nullptr;
    const int current = document->currentLayer;
    if (current < 0 || current >= document->layers.GetCount())
        return nullptr;
    LayerObject* layer = document->layers[current];
    if (layer && subLayerOption && layer->HasSubLayers(false)) {
        const int sub = layer->GetCurrentSubLayer();
        if (sub >= 0)
            return layer->GetSubLayer(sub);
    }
    return layer;
}

// An object that cannot take a blend mode shows entry 0 in a disabled combo box, rather than the
// mode it stores.
void LayerDialogWindow::UpdateBlendMode()
{
    if (!blendModeCombo)
        return;
    LayerObject* target = PropertyTarget();
    const bool enabled = target && target->CanSetBlendMode();
    blendModeCombo->SetSelection(enabled ? target->blendMode : 0);
    blendModeCombo->Enable(enabled);
}

void LayerDialogWindow::UpdateOpacity()
{
    if (!opacitySlider)
        return;
    LayerObject* target = PropertyTarget();
    const bool enabled = target && target->CanSetOpacity();
    // With no usable target the slider rests at 100, the same value it is created with.
    opacitySlider->SetValue(enabled ? target->opacity : 100);
    opacitySlider->Enable(enabled);
}

void LayerDialogWindow::UpdateMaskCheck()
{
    if (!maskCheck)
        return;
    LayerObject* target = PropertyTarget();
    const bool enabled = target && target->CanMaskWithBelow();
    // Shown unchecked while disabled, even if the object has the flag set.
    maskCheck->SetCheck(enabled && target->maskWithBelow);
    maskCheck->Enable(enabled);
}

// Paths keep no pixels of their own, so their alpha has nothing to protect.
void LayerDialogWindow::UpdateProtectOpacityCheck()
{
    if (!protectOpacityCheck)
        return;
    LayerObject* target = PropertyTarget();
    const bool enabled =
        target && target->IsPixelEditable() && !target->IsPathLayer(false) && !target->IsPath(false);
    protectOpacityCheck->SetCheck(enabled && target->protectOpacity);
    protectOpacityCheck->Enable(enabled);
}

// Existing items are kept and only the difference is added or removed at the end: going from 3
// rows to 5 adds items 3 and 4, going back removes 4 and then 3. This works because an item is
// built from its row number alone.
void LayerDialogWindow::RebuildList()
{
    if (!layerList)
        return;
    const int count = GetRowCount();
    while (layerList->items.GetCount() < count)
        layerList->items.Add(new PictureListItemLayer(this, layerList->items.GetCount()));
    while (layerList->items.GetCount() > count)
        layerList->RemoveItem(layerList->items.GetCount() - 1);
    // The selection is put back before drawing, since the document's current layer may now stand
    // on another row.
    if (document)
        SelectRow(GetRowOfLayer(document->currentLayer, true), false);
    layerList->UpdateLayout(true);
    layerList->DrawCells();
    layerList->DrawHeader();
    layerList->Redraw();
    if (document)
        UpdateTitle();
}

// Redraws in place while the row count still matches. Unlike a rebuild, this leaves the selection
// and the title as they are.
void LayerDialogWindow::RefreshList()
{
    if (!layerList)
        return;
    if (layerList->items.GetCount() != GetRowCount()) {
        RebuildList();
        return;
    }
    layerList->UpdateLayout(true);
    layerList->DrawCells();
    layerList->Redraw();
}

// The count check comes first because row numbers computed for the document would not fit a list
// of another length.
void LayerDialogWindow::RedrawLayer(int layer, bool withSubLayers)
{
    if (!layerList)
        return;
    if (layerList->items.GetCount() != GetRowCount()) {
        RebuildList();
        return;
    }
    if (layer < 0) {
        layerList->RedrawItems(0, layerList->items.GetCount());
    } else {
        const int row = GetRowOfLayer(layer, false);
        // One for the layer's own row, plus its sub-layers if their rows are shown: a layer at row
        // 2 with three sub-layers redraws rows 2 to 5.
        int count = 1;
        if (withSubLayers && ShowsSubLayers(layer) && document->layers[layer])
            count += document->layers[layer]->GetSubLayerCount();
        if (row >= 0)
            layerList->RedrawItems(row, count);
    }
    UpdateTitle();
}

void LayerDialogWindow::RedrawLayerRows(int layer)
{
    RedrawLayer(layer, true);
}

// A row outside the list leaves the present selection alone. selectedRow is set along with the
// list because a drop reads it to find the dragged row.
void LayerDialogWindow::SelectRow(int row, bool scroll)
{
    if (!layerList || row < 0 || row >= layerList->items.GetCount())
        return;
    layerList->SelectItem(row, scroll);
    selectedRow = row;
    if (scroll)
        layerList->EnsureVisible(row, 0, true, false);
}

// Leaves the scroll position as it is; SelectLayer does the same but brings the row into view.
void LayerDialogWindow::SelectRowOfLayer(int layer)
{
    SelectRow(GetRowOfLayer(layer, true), false);
    UpdateTitle();
}

void LayerDialogWindow::SelectLayer(int layer)
{
    SelectRow(GetRowOfLayer(layer, true), true);
    UpdateTitle();
}

// A sub-layer without a row changes neither the selection nor the title.
void LayerDialogWindow::SelectSubLayerRow(int layer, int subLayer)
{
    const int row = GetRowOfSubLayer(layer, subLayer);
    if (row < 0)
        return;
    SelectRow(row, true);
    UpdateTitle();
}

// The first selected row names the title; the list keeps it, the model's selectedRow mirrors it.
void LayerDialogWindow::UpdateTitle()
{
    // Without a list the last known row is kept for the title text.
    if (layerList)
        selectedRow = layerList->firstSelected;
    if (handle)
        SetWindowTextA(handle, GetTitleText(selectedRow).GetData());
}
