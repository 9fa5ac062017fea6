// What the layer list's clicks, drops and menus do to the document.
#include "app/panels/LayerDialog.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/panels/PictureListItemLayer.h"
#include "app/shell/MainWindow.h"

namespace {

// The codes OnListNotify receives from the picture list. What a click does also depends on the
// part of the row it hit.
constexpr int kListSelectionChanged = 0;
constexpr int kListDrop = 3;
constexpr int kListClick = 4;
constexpr int kListRightClick = 5;
constexpr int kListDoubleClick = 6;
// Goes to MoveSubLayer with the drop row's layer and sub-layer, where the up and down commands get
// the row that is to move.
constexpr int kMoveSubLayerToRow = 145;

} // namespace

// Returns the document's result: 0, -1 when nothing was done, or a positive message number. The
// two requests it leaves in commandToPost and menuToOpen are carried out by the caller after it
// returns.
int LayerDialog::OnListNotify(int code, int row, int part)
{
    // Cleared before any early return, so a request left by an earlier click cannot be carried out
    // a second time.
    commandToPost = 0;
    menuToOpen = 0;
    // GetLayerOfRow takes the list row in its first argument and replaces it with the layer;
    // subLayer stays negative for a layer's own row.
    int layer = row;
    int subLayer = -1;
    if (!document || !GetLayerOfRow(layer, subLayer))
        return -1;
    DocumentWindow& d = *document;
    int result = -1;
    const bool clicked = code == kListClick || code == kListDoubleClick;
    if (code == kListSelectionChanged && part == PictureListItemLayer::kPartRow) {
        if (subLayer < 0) {
            result = d.SelectLayer(layer, 0, 0, 1);
            LayerObject* object = d.layers[layer];
            // Selecting a layer's own row also settles its sub-layer selection. The layer is
            // passed while sub-layer rows are on, and -1 while they are hidden.
            if (result == 0 && object && object->HasSubLayers(false))
                d.SelectSubLayer(subLayerOption ? layer : -1, -1);
        } else {
            result = d.SelectSubLayer(layer, subLayer);
        }
        UpdateTitle();
    } else if (clicked && part == PictureListItemLayer::kPartVisibleBox) {
        result = subLayer >= 0 ? d.ToggleSubLayerVisible(layer, subLayer) : d.SetLayerVisible(layer, -1, false);
    } else if (clicked && part == PictureListItemLayer::kPartLockBox) {
        result = d.SetLayerEditLock(layer, -1, false);
    } else if (clicked && part >= PictureListItemLayer::kPartCtrl && part <= PictureListItemLayer::kPartCtrlAlt) {
        // The Ctrl parts are consecutive, so the difference is the selection mode, starting at 0
        // for kPartCtrl.
        const int mode = part - PictureListItemLayer::kPartCtrl;
        LayerObject* parent = d.layers[layer];
        LayerObject* object = parent && subLayer >= 0 ? parent->GetSubLayer(subLayer) : parent;
        const bool livePath = object && (object->IsPathLayer(false) || object->IsPath(false));
        // Control points are picked only if the active layer and the clicked object are both
        // paths; otherwise the click selects by opacity.
        if (d.IsPathLayerActive(true) && livePath)
            result = d.SelectPathControlPoints(layer, subLayer, mode);
        else
            result = d.SelectByLayerOpacity(layer, subLayer, mode, false);
    } else if (code == kListDoubleClick && part == PictureListItemLayer::kPartRow) {
        // The command runs later from the message queue, so the row is remembered here for
        // RunMenuItem. The early return also skips the ChangeTool call below.
        menuLayer = layer;
        menuSubLayer = subLayer;
        commandToPost = subLayer >= 0 ? 33214 : 32772;
        return 0;
    } else if (code == kListRightClick) {
        menuLayer = layer;
        menuSubLayer = subLayer;
        menuToOpen = GetContextMenuId(layer, subLayer);
        return 0;
    } else if (code == kListDrop) {
        // The row passed in is the drop target, and the dragged row is the selected one. Only like
        // goes with like: a sub-layer dropped on a layer row, or the reverse, leaves the result at
        // -1 and moves nothing.
        int selectedLayer = selectedRow;
        int selectedSub = -1;
        const bool haveSelection = GetLayerOfRow(selectedLayer, selectedSub);
        if (haveSelection && selectedSub >= 0 && subLayer >= 0)
            result = d.MoveSubLayer(layer, subLayer, kMoveSubLayerToRow);
        else if (haveSelection && selectedSub < 0 && subLayer < 0)
            result = d.MoveLayer(layer, -1, false);
    }
    // Both 0 and -1 reach ChangeTool; only a message number takes the error path.
    if (result > 0) {
        if (MainWindow* main = GetMainWindow())
            main->ShowError(result);
    } else {
        d.ChangeTool(-1);
    }
    return result;
}
