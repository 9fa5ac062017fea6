// What the layer window's buttons and context-menu items do to the document, the enabling of those
// items, and the name change.
#include "app/panels/LayerDialogWindow.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

// The document's answer that sends a command on to the dialog's own handling.
constexpr int kPassOn = -4;

// Context-menu items.
constexpr int kRenameLayer = 32772;
constexpr int kDeleteLayer = 32775;
constexpr int kDuplicateLayer = 32840;
constexpr int kMoveLayerTop = 32846;
constexpr int kMoveLayerUp = 32847;
constexpr int kMoveLayerDown = 32848;
constexpr int kMoveLayerBottom = 32849;
constexpr int kMergeLayerDown = 32855;
constexpr int kToggleLayerVisible = 32858;
constexpr int kToggleOtherLayersVisible = 32864;
constexpr int kSelectByOpacity = 32874;
constexpr int kRevertToText = 32899;
constexpr int kRevertTextTransform = 32900;
constexpr int kRevertTextPosition = 32901;
constexpr int kRasterizeText = 32970;
constexpr int kToggleGroup = 33000;
constexpr int kRasterizePathLayer = 33024;
constexpr int kRevertPathLayer = 33025;
constexpr int kDuplicatePath = 33212;
constexpr int kDeletePath = 33213;
constexpr int kRenamePath = 33214;
constexpr int kMovePathTop = 33215;
constexpr int kMovePathBottom = 33218;
constexpr int kTogglePathVisible = 33219;
constexpr int kToggleOtherPathsVisible = 33220;
constexpr int kAddDrawSubLayer = 33224;
constexpr int kRasterizePath = 33228;
constexpr int kRevertPath = 33229;
constexpr int kAddTextSubLayer = 33230;
constexpr int kMergeSubLayerDown = 33231;
constexpr int kDiscardSubLayers = 33247;

// The sub-layer moves, in the order top, up, down, bottom; the path items 33215 to 33218 are these
// plus 108.
constexpr int kMoveSubLayerTop = 33107;
constexpr int kMoveSubLayerUp = 33108;
constexpr int kMoveSubLayerDown = 33109;

// A layer or sub-layer name is 1 to 60 bytes of code page 932 text.
constexpr int kNameMinLength = 1;
constexpr int kNameMaxLength = 60;
constexpr char kRenamePrompt[] = "変更するレイヤーの名前を入力してください";

// Every item of the six context menus.
constexpr int kMenuItems[] = {
    kRenameLayer, kDeleteLayer, kDuplicateLayer, kMoveLayerTop, kMoveLayerUp, kMoveLayerDown, kMoveLayerBottom,
    kMergeLayerDown, kToggleLayerVisible, kToggleOtherLayersVisible, kSelectByOpacity, kRevertToText,
    kRevertTextTransform, kRevertTextPosition, kRasterizeText, kToggleGroup, kRasterizePathLayer, kRevertPathLayer,
    kDuplicatePath, kDeletePath, kRenamePath, kMovePathTop, kMovePathTop + 1, kMovePathTop + 2, kMovePathBottom,
    kTogglePathVisible, kToggleOtherPathsVisible, kAddDrawSubLayer, kRasterizePath, kRevertPath, kAddTextSubLayer,
    kMergeSubLayerDown, kDiscardSubLayers};

bool IsMenuItem(int id)
{
    for (int item : kMenuItems) {
        if (item == id)
            return true;
    }
    return false;
}

} // namespace

LRESULT LayerDialogWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Buttons and menu items both arrive with notification code 0 (BN_CLICKED, or a menu).
    if (!document || !settingsReady || HIWORD(wParam) != 0)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    const int result = RunCommand(LOWORD(wParam));
    if (result == kPassOn)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    // The name entry runs a message loop, in which the document may have gone.
    if (document)
        document->ChangeTool(-1);
    if (result > 0 && mainWindow)
        mainWindow->ShowError(result);
    return HandledResult();
}

int LayerDialogWindow::RunCommand(int id)
{
    DocumentWindow& d = *document;
    switch (id) {
    case kAddRasterButtonId: return d.AddDrawLayer();
    case kAddPathButtonId: return d.AddPathLayer(-1, nullptr);
    case kDuplicateButtonId:
    case kDeleteButtonId:
    case kMergeDownButtonId:
    case kMoveUpButtonId:
    case kMoveDownButtonId: {
        int layer = layerList ? layerList->firstSelected : -1;
        int subLayer = -1;
        if (!GetLayerOfRow(layer, subLayer))
            return -1;
        return RunButton(id, layer, subLayer);
    }
    default: return RunMenuItem(id, menuLayer, menuSubLayer);
    }
}

int LayerDialogWindow::RunButton(int id, int l, int s)
{
    DocumentWindow& d = *document;
    const bool sub = s >= 0;
    switch (id) {
    case kDuplicateButtonId: return sub ? d.DuplicateSubLayer(l, s) : d.DuplicateLayer(-1);
    case kDeleteButtonId: return sub ? d.DeleteSubLayer(l, s, false) : d.DeleteLayer(l, false, -1, true);
    case kMergeDownButtonId: return sub ? d.MergeSubLayerDown(l, s + 1, s, false) : d.MergeLayerDown(l + 1, l, false);
    case kMoveUpButtonId: return sub ? d.MoveSubLayer(l, s, kMoveSubLayerUp) : d.MoveLayer(l - 1, l, false);
    case kMoveDownButtonId: return sub ? d.MoveSubLayer(l, s, kMoveSubLayerDown) : d.MoveLayer(l + 1, l, false);
    default: return kPassOn;
    }
}

// L and S are the row the menu was opened on. An item offered on both layer and sub-layer menus
// runs the sub-layer operation when S is a sub-layer; the path items (33212 to 33220) and the
// sub-layer merge exist only on sub-layer menus. A row that left the document in the meantime runs
// nothing, since a negative layer would mean the current one to the operations.
int LayerDialogWindow::RunMenuItem(int id, int L, int S)
{
    if (!IsMenuItem(id))
        return kPassOn;
    DocumentWindow& d = *document;
    if (L < 0 || L >= d.layers.GetCount())
        return -1;
    const bool sub = S >= 0;
    switch (id) {
    case kRenameLayer:
    case kRenamePath: return RenameMenuObject(L, S);
    case kDuplicateLayer: return sub ? d.DuplicateSubLayer(L, S) : d.DuplicateLayer(L);
    case kDuplicatePath: return d.DuplicateSubLayer(L, S);
    case kDeleteLayer: return sub ? d.DeleteSubLayer(L, S, false) : d.DeleteLayer(L, false, -1, true);
    case kDeletePath: return d.DeleteSubLayer(L, S, false);
    case kMoveLayerTop:
    case kMoveLayerUp:
    case kMoveLayerDown:
    case kMoveLayerBottom: {
        const int step = id - kMoveLayerTop;
        if (sub)
            return d.MoveSubLayer(L, S, kMoveSubLayerTop + step);
        const int targets[] = {0, L - 1, L + 1, d.layers.GetCount() - 1};
        return d.MoveLayer(targets[step], L, false);
    }
    case kToggleLayerVisible: return sub ? d.ToggleSubLayerVisible(L, S) : d.SetLayerVisible(L, -1, false);
    case kTogglePathVisible: return d.ToggleSubLayerVisible(L, S);
    case kToggleOtherLayersVisible: {
        if (sub)
            return d.ToggleOtherSubLayersVisible(L, S);
        const KRArray<int> noList;
        return d.SetOtherLayersVisible(L, noList, false, false);
    }
    case kToggleOtherPathsVisible: return d.ToggleOtherSubLayersVisible(L, S);
    case kToggleGroup: return d.SetLayerGroup(L, S, -1, false);
    case kMergeLayerDown: return d.MergeLayerDown(L + 1, L, false);
    case kMergeSubLayerDown: return d.MergeSubLayerDown(L, S + 1, S, false);
    case kSelectByOpacity: return d.SelectByLayerOpacity(L, S, 0, false);
    case kRasterizeText: return d.RasterizeTextLayer(L, S);
    case kRevertToText: return d.RevertToTextLayer(L, S, false);
    case kRevertTextTransform: return d.RevertTextTransform(L, S, false);
    case kRevertTextPosition: return d.RevertTextPosition(L, S, false);
    case kRasterizePathLayer: return d.RasterizePathLayer(L);
    case kRevertPathLayer: return d.RevertPathLayer(L, false);
    case kDiscardSubLayers: return d.DiscardSubLayers(L, false);
    case kAddDrawSubLayer: return d.AddDrawSubLayer(L, S);
    case kAddTextSubLayer: return d.AddTextSubLayer(L, S);
    case kRasterizePath: return d.RasterizePathObject(L, S);
    case kRevertPath: return d.RevertPathObject(L, S, false);
    default: return d.MoveSubLayer(L, S, id - (kMovePathTop - kMoveSubLayerTop)); // 33215 to 33218
    }
}

// The entry starts from the object's name; an empty answer (the entry was cancelled, since it takes
// no empty name) changes nothing.
int LayerDialogWindow::RenameMenuObject(int layer, int subLayer)
{
    DocumentWindow* asked = document;
    LayerObject* parent = asked->layers[layer];
    LayerObject* object = parent && subLayer >= 0 ? parent->GetSubLayer(subLayer) : parent;
    if (!object)
        return -1;
    const KRString current = object->GetName();
    const KRString name =
        AppRunNameEntry(mainWindow, this, current.GetData(), kRenamePrompt, kNameMinLength, kNameMaxLength);
    if (name.IsEmpty() || document != asked)
        return -1;
    if (subLayer >= 0)
        return asked->RenameSubLayer(layer, subLayer, name, false);
    return asked->RenameLayer(layer, name, false);
}

void LayerDialogWindow::OpenContextMenu(int menuId)
{
    if (!handle)
        return;
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(menuId));
    if (!menu)
        return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    // The item chosen comes back here and is posted, as a double click's name change is: the menu
    // opened inside the list's mouse handling, and the command may rebuild the rows.
    if (HMENU popup = GetSubMenu(menu, 0)) {
        const int chosen = int(AppTrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, cursor.x,
                                                 cursor.y, handle));
        if (chosen > 0)
            PostMessageA(handle, WM_COMMAND, WPARAM(chosen), 0);
    }
    DestroyMenu(menu);
}

// WM_INITMENUPOPUP: wParam the menu, high word of lParam set for the window menu, which is left to
// the system.
LRESULT LayerDialogWindow::OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    if (HIWORD(lParam) || !popup)
        return KRWin32DialogWindow::OnInitMenuPopup(hwnd, wParam, lParam);
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; i++) {
        const UINT id = GetMenuItemID(popup, i);
        if (id == 0 || id == UINT(-1))
            continue; // a separator or a submenu
        const bool enabled = IsMenuItemEnabled(int(id));
        EnableMenuItem(popup, UINT(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    }
    return HandledResult();
}
