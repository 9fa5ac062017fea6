// Stand-in: the operations of the pending edits, the pointer input, the tools, the transform, the
// selection, the text tool and the paths that the document's core calls, each with the smallest
// honest body. Each moves to its own file, with its real behaviour, when its issue is built.
#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerObject.h"
#include "app/shell/MainWindow.h"

// Stand-in: pointer input takes pen samples; until then a pen press is not taken.
bool DocumentWindow::OnTablet(int, const TabletStatus&)
{
    return false;
}

// Stand-in: tool changes set up overlays and open the transform; until then the tool state is idle.
void DocumentWindow::ChangeTool(int) {}

// Stand-in: the brush cursor is shown by pointer input; until then there is none to update.
bool DocumentWindow::UpdateBrushCursor(int)
{
    return false;
}

// Stand-in: drawing an inverting overlay a second time erases it, so only the drawn flag changes
// until the real drawing exists.
void DocumentWindow::DrawBrushCursor()
{
    brushCursorDrawn = brushCursorDrawn ? 0 : 1;
}

// Stand-in: as DrawBrushCursor, for the text tool's caret.
void DocumentWindow::DrawTextCaret()
{
    caretDrawn = caretDrawn ? 0 : 1;
}

// Stand-in: as DrawBrushCursor, for the four path edit overlays.
void DocumentWindow::DrawPathEditOverlay(int mode)
{
    if (mode >= 0 && mode < 4)
        pathOverlayDrawn[mode] = pathOverlayDrawn[mode] ? 0 : 1;
}

// Stand-in: the document history sends these with its own entry states; a plain KRHistory already
// tells whether there is a step to undo or redo.
void DocumentWindow::UpdateUndoState()
{
    if (!GetMainWindow())
        return;
    GetMainWindow()->EnableToolButton(kCommandUndo, history.position < history.GetCount());
    GetMainWindow()->EnableToolButton(kCommandRedo, history.position > 0);
    GetMainWindow()->EnableToolButton(kCommandRedraw, history.position < history.GetCount());
}

// Stand-in: the editing commands decide cut, copy and paste; until then none is offered.
void DocumentWindow::UpdateEditState()
{
    if (!GetMainWindow())
        return;
    GetMainWindow()->EnableToolButton(kCommandCut, false);
    GetMainWindow()->EnableToolButton(kCommandCopy, false);
    GetMainWindow()->EnableToolButton(kCommandPaste, false);
}

// Stand-in: the pending-edits issue adds the tool-dependent checks; the layer kind is already known.
bool DocumentWindow::IsPathLayerActive(bool evenIfRasterised)
{
    if (currentLayer < 0 || currentLayer >= layers.GetCount())
        return false;
    return layers[currentLayer]->IsPathLayer(evenIfRasterised);
}

// Stand-in: the path tools give each tool its edit mode; until then no tool edits paths.
int DocumentWindow::GetPathEditMode(int)
{
    return -1;
}

// Stand-in: control points are selected by the path tools; until then none is.
bool DocumentWindow::HasSelectedPathPoints()
{
    return false;
}

// Stand-in: nothing is pending until the transform, the text tool, the path overlays and the
// extension layers are built.
void DocumentWindow::CommitPendingEdits() {}

// Stand-in: the transform tool renders and commits; until then closing it is all there is.
bool DocumentWindow::CommitTransform()
{
    transformState = 0;
    return true;
}

// Stand-in: as CommitTransform.
void DocumentWindow::CancelTransform(bool)
{
    transformState = 0;
}

// Stand-in: keyboard moves come with the transform tool.
void DocumentWindow::MoveTransformByKeys(bool) {}

// Stand-in: transform rendering comes with the transform tool.
void DocumentWindow::ApplyTransform(bool) {}

// Stand-in: the transform frame comes with the transform tool.
void DocumentWindow::UpdateTransformFrame(bool, bool) {}

// Stand-in: extension-layer editing comes with the pending-edits issue.
void DocumentWindow::EndExLayerEdit(bool) {}

// Stand-in: as EndExLayerEdit.
void DocumentWindow::BeginExLayerEdit(bool) {}

// Stand-in: path edit overlays come with the pending-edits issue.
void DocumentWindow::HideEditOverlays(bool) {}

// Stand-in: as HideEditOverlays.
void DocumentWindow::UpdateEditOverlays(bool, int) {}

// Stand-in: extension layers draw their handles once the 3D issue builds them.
void DocumentWindow::DrawExLayerOverlays(const VMRect*) {}

// Stand-in: the selection issue gives the outline's exact extent; the one window pixel around the
// selection bounds, widened below 100 % to whole canvas pixels, covers it.
void DocumentWindow::AddSelectionOutlineBounds(VMRect& rect)
{
    if (selectedCount <= 0)
        return;
    const int extra = 1 + (zoom < 100 ? 199 / zoom : 0);
    const VMRect outline(selectionBounds.left - extra, selectionBounds.top - extra, selectionBounds.right + 1 + extra,
                         selectionBounds.bottom + 1 + extra);
    if (!rect.IsSet()) {
        rect = outline;
        return;
    }
    rect.Union(outline);
}

// Stand-in: the effect tools (blur, smudge and the like) prepare and sample their source pixels; until
// they are built no source is ready, so an effect dab takes nothing from the canvas.
bool DocumentWindow::PrepareEffectSource(int32_t, int32_t, int32_t, int32_t)
{
    return false;
}

// Stand-in: see PrepareEffectSource; the effect tools fill in the source pixel.
bool DocumentWindow::ComputeEffectPixel(int32_t, int32_t, KRPixel64&)
{
    return false;
}
