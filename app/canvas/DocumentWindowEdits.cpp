#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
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

ModeToolBar* ToolBar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

} // namespace

// Every document command starts here, so that no command sees a half-finished edit: the transform is
// applied before the text (which may sit on the floating pixels' layer), both before the overlays go
// (they draw the paths the transform moved), and the extension layer lets go of its tool window last.
void DocumentWindow::CommitPendingEdits()
{
    CommitTransform();
    CommitTextEdit();
    HideEditOverlays(true);
    EndExLayerEdit(true);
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
    if (active && bar) {
        int page = kPageDrawing;
        if (GetPathEditMode(tool) != -1 || GetPathEditMode(bar->pathPageTool) != -1)
            page = kPagePath;
        else if (IsCurrentExLayer())
            page = kPageExLayer;
        // Stand-in: a change of the attached extension-layer process shows and hides the processes'
        // tool windows (ExLayerProcess::ShowToolWindow) once the 3D issue gives processes a window.
        if (page != bar->editMode) {
            CommitTransform();
            for (int i = 0; i < kToolButtonCount; i++) {
                const bool enabled = page == kPageDrawing || (page == kPagePath && !IsPixelOnlyTool(i));
                main->EnableToolButton(kFirstToolButton + i, enabled);
            }
            bar->editMode = page;
            const int pageTool = page == kPageDrawing ? bar->drawingPageTool : page == kPagePath ? bar->pathPageTool : 0;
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

// The overlay is on screen while it is shown with a counter of 1 or more; each draw inverts, so a
// draw is due exactly when that differs from the drawn flag.
bool DocumentWindow::ShowPathOverlay(int mode)
{
    if (mode < 0 || mode > 3)
        return false;
    if (!pathOverlayShown[mode]) {
        if (!PathOverlayConditionsHold(mode))
            return false;
        pathOverlayCount[mode] = 0;
        pathOverlayShown[mode] = 1;
    }
    pathOverlayCount[mode]++;
    if (!pathOverlayDrawn[mode])
        DrawPathEditOverlay(mode);
    return true;
}

void DocumentWindow::HidePathOverlay(int mode)
{
    if (mode < 0 || mode > 3 || !pathOverlayShown[mode])
        return;
    pathOverlayCount[mode]--;
    if (pathOverlayDrawn[mode])
        DrawPathEditOverlay(mode);
    pathOverlayShown[mode] = 0;
    pathOverlayCount[mode] = 0;
}

// Shows the overlay of the tool's path edit mode and hides the others; without a mode, the path page's
// tool decides.
void DocumentWindow::UpdateEditOverlays(bool redrawOutline, int tool)
{
    int mode = GetPathEditMode(tool);
    if (mode == -1) {
        ModeToolBar* bar = ToolBar();
        if (tool < 0 || !bar)
            return;
        mode = GetPathEditMode(bar->pathPageTool);
        if (mode == -1)
            return;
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

// Rows are copied whole; an area is clipped to both buffers first, since the saved area may be the
// whole frame of a buffer that has been rebuilt at another size.
void DocumentWindow::CopyFrameArea(const VMRect& area, bool toBackBuffer)
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame || !backBuffer || !frame->GetBits() || !backBuffer->GetBits())
        return;
    if (frame->GetBitCount() != backBuffer->GetBitCount())
        return;
    const int w = std::min(frame->GetWidth(), backBuffer->GetWidth());
    const int h = std::min(frame->GetHeight(), backBuffer->GetHeight());
    const int left = std::max(0, area.left);
    const int top = std::max(0, area.top);
    const int right = std::min(w, area.right);
    const int bottom = std::min(h, area.bottom);
    if (left >= right || top >= bottom)
        return;
    const int bytes = frame->GetBitCount() / 8;
    auto* frameBits = static_cast<uint8_t*>(frame->GetBits());
    auto* backBits = static_cast<uint8_t*>(backBuffer->GetBits());
    for (int y = top; y < bottom; y++) {
        uint8_t* f = frameBits + (static_cast<ptrdiff_t>(y) * frame->GetWidth() + left) * bytes;
        uint8_t* b = backBits + (static_cast<ptrdiff_t>(y) * backBuffer->GetWidth() + left) * bytes;
        const size_t count = static_cast<size_t>(right - left) * bytes;
        if (toBackBuffer)
            memcpy(b, f, count);
        else
            memcpy(f, b, count);
    }
}

// The current extension layer's overlay is not drawn by inverting, so the pixels under it are kept in
// the back buffer and copied back when the edit ends.
void DocumentWindow::DrawExLayerOverlays(const VMRect* windowRect)
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame)
        return;
    const VMRect whole(0, 0, frame->GetWidth(), frame->GetHeight());
    for (int i = layers.GetCount() - 1; i >= 0; i--) {
        LayerObject* layer = layers[i];
        if (!layer->visible || !layer->IsExLayer(false))
            continue;
        // Stand-in: each layer draws its overlay (LayerObjectEx::DrawOverlay, the current item for the
        // current layer, -1 for the others) once the 3D issue builds extension layers.
        if (i != currentLayer)
            continue;
        const VMRect area = windowRect ? *windowRect : whole;
        CopyFrameArea(area, true);
        if (!windowRect || !exLayerOverlayArea.IsSet())
            exLayerOverlayArea = area;
        else
            exLayerOverlayArea.Union(area);
    }
}

void DocumentWindow::EndExLayerEdit(bool redrawOutline)
{
    if (exLayerProcess) {
        const bool hadItem = exLayerItem >= 0;
        if (hadItem && GetFrameBuffer() && exLayerOverlayArea.IsSet() && exLayerOverlayArea.GetWidth() > 0) {
            CopyFrameArea(exLayerOverlayArea, false);
            exLayerOverlayArea = VMRect();
        }
        DetachExLayerProcess();
        exLayerItem = -1;
        exLayerProcess = nullptr;
        if (hadItem && GetMainWindow() && GetMainWindow()->GetActiveDocument())
            GetMainWindow()->GetActiveDocument()->RefreshView();
    } else {
        exLayerItem = -1;
        exLayerProcess = nullptr;
    }
    if (redrawOutline && selectedCount > 0 && !outlineDrawn)
        DrawSelectionOutline();
}

// An extension layer that abandons an interactive edit takes back the entry it recorded for it; an
// entry holding anything more, or meant for another layer, belongs to someone else and stays. An
// entry already undone is not the last edit any more.
bool DocumentWindow::CancelLastExLayerEdit(LayerObject* layer)
{
    const int index = layer ? layers.Find(layer) : -1;
    if (index < 0 || history.position != 0 || history.GetCount() == 0)
        return false;
    KRHistoryData* newest = history.GetEntry(0);
    if (newest->undoSteps.GetCount() != 1 || newest->redoSteps.GetCount() != 1)
        return false;
    auto* undo = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->undoSteps[0]);
    auto* redo = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->redoSteps[0]);
    if (!undo || !redo)
        return false;
    const int undoLayer = undo->layer < 0 ? currentLayer : undo->layer;
    const int redoLayer = redo->layer < 0 ? currentLayer : redo->layer;
    if (undoLayer != index || redoLayer != index)
        return false;
    UndoHistoryData(newest);
    RemoveHistory(newest);
    return true;
}
