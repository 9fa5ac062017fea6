#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

constexpr int kFirstToolButton = 500;
constexpr int kToolButtonCount = 20;
constexpr int kPageDrawing = 0;
constexpr int kPagePath = 1;
constexpr int kPageExLayer = 2;
constexpr int kOverlayEdit = 0;
constexpr int kOverlayFill = 1;
constexpr int kOverlaySelect = 2;
constexpr int kOverlayOutline = 3;
constexpr int kPathDisplayOff = 4;

// Tools that only work on pixels, so the path page disables them: blur, smudge, dodge, burn, text
// and same-colour select.
bool IsPixelOnlyTool(int tool)
{
    return (tool >= 8 && tool <= 11) || tool == 14 || tool == 17;
}

// The first path of the layer hit at the point; false for any layer that is not a path layer.
bool HitTestPathLayer(LayerObject* layer, float x, float y, double scale, PathSelectStatus& status, bool closedOnly,
                      bool allowPathHit, bool testPoints, bool skipSelected, int excludedSubLayer, int excludedPoint,
                      int excludedSegment, int start, bool wrap)
{
    auto* paths = dynamic_cast<LayerObjectPath*>(layer);
    return paths && paths->HitTestPaths(x, y, scale, &status, closedOnly, allowPathHit, testPoints, skipSelected,
                                        excludedSubLayer, excludedPoint, excludedSegment, start, wrap);
}

ModeToolBar* ToolBar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

} // namespace

// Every document command starts here, so that no command sees a half-finished edit: the transform is
// applied before the text (which may sit on the floating pixels' layer), both before the overlays go
// (they draw the paths the transform moved), and the extension layer lets go of its tool window last.
// A transform refused for memory stays open with its lift: a command running on would change the
// layers under it, which Escape then restores into the wrong place.
bool DocumentWindow::CommitPendingEdits()
{
    if (!CommitTransform())
        return false;
    CommitTextEdit();
    HideEditOverlays(true);
    EndExLayerEdit(true);
    return true;
}

// Switching the tool-bar page re-selects that page's tool through the tool bar, which calls this
// again for every document; the first call therefore stops right after switching.
void DocumentWindow::ChangeTool(int tool)
{
    MainWindow* main = GetMainWindow();
    ModeToolBar* bar = ToolBar();
    if (tool < 0)
        tool = bar ? bar->currentTool : 0;
    const bool active = IsActiveDocument();
    bool processChanged = false;
    if (active && bar) {
        int page = kPageDrawing;
        if (GetPathEditMode(tool) != -1 || GetPathEditMode(bar->pathModeTool) != -1) {
            page = kPagePath;
        } else if (IsCurrentExLayer()) {
            page = kPageExLayer;
            processChanged = FindExLayerProcessOf(layers[currentLayer]) != bar->exLayerProcess;
        }
        if (page != bar->editMode) {
            CommitTransform();
            for (int i = 0; i < kToolButtonCount; i++) {
                const bool enabled = page == kPageDrawing || (page == kPagePath && !IsPixelOnlyTool(i));
                main->EnableToolButton(kFirstToolButton + i, enabled);
                bar->EnableToolButton(kFirstToolButton + i, enabled);
            }
            bar->editMode = page;
            const int pageTool = page == kPageDrawing ? bar->drawingModeTool : page == kPagePath ? bar->pathModeTool : 0;
            bar->SetToolMode(pageTool, true, nullptr);
            return;
        }
    }
    if (tool != 18 && tool != 19) {
        if (transformState != 0)
            CommitTransform();
    } else if (transformState == 0 && active) {
        BeginTransform();
    }
    if (processChanged) {
        // The tool window follows the layer the user works on, so the shown one changes before the
        // layer is attached below.
        ExLayerProcess* previous = bar->exLayerProcess;
        DocumentWindow* activeDocument = main->GetActiveDocument();
        LayerObject* target = activeDocument ? activeDocument->GetTargetLayer() : nullptr;
        bar->exLayerProcess =
            target && target->IsExLayer(false) ? activeDocument->FindExLayerProcessOf(target) : nullptr;
        if (previous)
            previous->ShowToolWindow(false);
        if (bar->exLayerProcess)
            bar->exLayerProcess->ShowToolWindow(true);
    }
    if (!UpdateBrushCursor(-1) && brushCursorDiameter > 0) {
        brushCursorShow--;
        DrawBrushCursor();
        brushCursorDiameter = 0;
        brushCursorShow = 0;
    }
    if (active && bar) {
        if (bar->editMode == kPagePath)
            UpdateEditOverlays(true, tool);
        else if (bar->editMode == kPageExLayer)
            BeginExLayerEdit(true);
    }
}

// With the layer window's sub-layer option on, the current sub-layer is what a tool edits: a raster
// or text sub-layer of a path layer takes the drawing tools.
bool DocumentWindow::IsPathLayerActive(bool checkSubLayer)
{
    if (currentLayer < 0 || currentLayer >= layers.GetCount())
        return false;
    LayerObject* layer = layers[currentLayer];
    if (!layer->IsPathLayer(false))
        return false;
    MainWindow* main = GetMainWindow();
    const bool subLayerOption = main && main->layerWindow && main->layerWindow->subLayerOption;
    if (!checkSubLayer || !subLayerOption || layer->GetCurrentSubLayer() < 0)
        return true;
    LayerObject* sub = layer->GetSubLayer(layer->GetCurrentSubLayer());
    return sub && sub->IsPath(false);
}

int DocumentWindow::GetPathEditMode(int tool)
{
    if (!IsPathLayerActive(true))
        return -1;
    if (!IsPathDisplayOn() || layers[currentLayer]->editDisabled)
        return kPathDisplayOff;
    if (tool < 0) {
        ModeToolBar* bar = ToolBar();
        tool = bar ? bar->currentTool : 0;
    }
    if (tool >= 0 && tool <= 7)
        return kOverlayEdit;
    if (tool == 12 || tool == 13)
        return kOverlayFill;
    if (tool == 15 || tool == 16)
        return kOverlaySelect;
    if (tool == 18 || tool == 19)
        return kOverlayOutline;
    return -1;
}

// The overlay is on screen while it is shown with a counter of 1 or more; the drawing itself checks
// that against the drawn flag. An overlay shown already stays as it is: a second count would keep it
// on the screen through the one hide that follows.
bool DocumentWindow::ShowPathOverlay(int mode)
{
    if (mode < 0 || mode > 3)
        return false;
    if (pathOverlayShown[mode])
        return true;
    if (!PathOverlayConditionsHold(mode))
        return false;
    pathOverlayShown[mode] = 1;
    pathOverlayCount[mode] = 1;
    DrawPathOverlay(mode, true, true, false);
    return true;
}

void DocumentWindow::HidePathOverlay(int mode)
{
    if (mode < 0 || mode > 3 || !pathOverlayShown[mode])
        return;
    pathOverlayCount[mode]--;
    DrawPathOverlay(mode, false, true, false);
    pathOverlayShown[mode] = 0;
    pathOverlayCount[mode] = 0;
}

// Shows the overlay of the tool's path edit mode and hides the others; without a mode, the path page's
// tool decides. False when neither gives a mode, with every overlay left as it was.
bool DocumentWindow::UpdateEditOverlays(bool redrawOutline, int tool)
{
    int mode = GetPathEditMode(tool);
    if (mode == -1) {
        ModeToolBar* bar = ToolBar();
        if (tool < 0 || !bar)
            return false;
        mode = GetPathEditMode(bar->pathModeTool);
        if (mode == -1)
            return false;
    }
    // Presenting the outline area again takes the outline away where the current layer shows none
    // (path layers).
    if (redrawOutline && outlineDrawn)
        DrawSelectionOutline();
    for (int other = 0; other < 4; other++) {
        if (other != mode)
            HidePathOverlay(other);
    }
    if (mode < kPathDisplayOff)
        ShowPathOverlay(mode);
    UpdateEditState();
    return true;
}

void DocumentWindow::HideEditOverlays(bool redrawOutline)
{
    HidePathOverlay(kOverlaySelect);
    HidePathOverlay(kOverlayOutline);
    HidePathOverlay(kOverlayFill);
    HidePathOverlay(kOverlayEdit);
    if (redrawOutline && selectedCount > 0 && !outlineDrawn)
        DrawSelectionOutline();
}

// The tolerance is one window pixel at the current zoom, in canvas units. Locked layers are left out
// unless the caller edits them anyway; the layers other than the first one are searched for any path,
// so the caller's selection and exclusions, which name points of the first layer, do not apply there.
PathSelectStatus& DocumentWindow::HitTestPaths(PathSelectStatus& status, int layer, float x, float y,
                                               bool closedOnly, bool allowPathHit, bool testPoints, bool skipSelected,
                                               int excludedSubLayer, int excludedPoint, int excludedSegment,
                                               bool includeLocked)
{
    status.layer = -1;
    status.subLayer = -1;
    status.point = -1;
    status.part = kPathHitNone;
    status.parameter = 0.0;
    if (layer < 0)
        layer = currentLayer;
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer]->IsPathLayer(false) || zoom <= 0)
        return status;
    const double scale = 100.0 / zoom;
    LayerObject* first = layers[layer];
    if ((includeLocked || !first->editDisabled) &&
        HitTestPathLayer(first, x, y, scale, status, closedOnly, allowPathHit, testPoints, skipSelected,
                         excludedSubLayer, excludedPoint, excludedSegment, 0, true)) {
        status.layer = layer;
        return status;
    }
    for (int i = 0; i < layers.GetCount(); i++) {
        LayerObject* other = layers[i];
        if (i == layer || !other->IsPathLayer(false) || (!includeLocked && other->editDisabled))
            continue;
        if (HitTestPathLayer(other, x, y, scale, status, closedOnly, allowPathHit, testPoints, false, -1, -1, -1, 0,
                             true)) {
            status.layer = i;
            return status;
        }
    }
    status.subLayer = -1;
    status.point = -1;
    status.part = kPathHitNone;
    status.parameter = 0.0;
    return status;
}
