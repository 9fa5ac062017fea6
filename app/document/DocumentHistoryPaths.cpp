/*
 * Undo records for edits of paths, their control points, their fill and the sub-layers that hold
 * them. Each record stores indexes with the values or objects to put in place, and Execute hands
 * them to the document. Records that edit sub-layers, control points or fills then select the
 * recorded path again. Unlike the command records, these fail when the document refuses the step,
 * because later steps depend on the same indexes. Layers and brushes are held by reference count,
 * while the control point lists belong to their record.
 */
#include "app/document/DocumentHistoryPaths.h"

#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

PathCommandHistoryProc::~PathCommandHistoryProc()
{
    FreePixelMemory(saved);
}

// Needs a layer index, at least one path, and the saved block whenever its length says there is
// one.
bool PathCommandHistoryProc::IsEffective()
{
    return layer >= 0 && paths.GetCount() > 0 && (savedLength <= 0 || saved);
}

bool PathCommandHistoryProc::SetSavedBlock(const void* bytes, int length)
{
    return ReplaceHistoryBlock(saved, savedLength, bytes, length);
}

bool PathCommandHistoryProc::Execute(void* context, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    // Stays 0 for a command without a case below, which then counts as done.
    int result = 0;
    switch (command) {
    case 145:
    case 33107:
    case 33108:
    case 33109:
    case 33110: result = document->MovePathObjects(layer, paths, command, flag != 0, value); break;
    case 33095:
    case 33097:
    case 33142: result = document->SetPathObjectsVisible(layer, paths, flag != 0); break;
    default: break;
    }
    // Only a positive result is a failure here; the sub-layer and control point records below
    // treat anything but 0 as one.
    if (result <= 0)
        return true;
    // The message appears only when the caller passed a context, but the record fails either way.
    if (context && GetMainWindow())
        GetMainWindow()->ShowError(result);
    return false;
}

EditSubLayerDocumentHistoryProc::EditSubLayerDocumentHistoryProc(DocumentWindow* owner, int op, int layerIndex,
                                                                 int subLayerIndex, LayerObject* layerObject)
    : DocumentHistoryProc(owner), operation(op), layer(layerIndex), subLayer(subLayerIndex), object(layerObject)
{
    // The reference keeps the sub-layer alive while it is out of the document, so that a later
    // step can insert the same object again.
    if (object)
        object->AddRef();
}

EditSubLayerDocumentHistoryProc::~EditSubLayerDocumentHistoryProc()
{
    if (object)
        object->Release();
}

bool EditSubLayerDocumentHistoryProc::IsEffective()
{
    return operation >= 0;
}

// The area a record passes on: null when it is empty, which the methods take as the whole path.
static const VMRect* AreaOrNull(const VMRect& area)
{
    // An area 100 wide and 0 high gives null, so the whole path is handled and not nothing at all.
    return area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0 ? &area : nullptr;
}

// The last step of the path records: the edited path and point again, without drawing, since the
// edit itself has drawn.
static void SelectRecordedPath(DocumentWindow* document, const PathSelectStatus& status)
{
    // A record without a valid status leaves the current selection as it is.
    if (status.IsValid())
        document->SetPathSelectStatus(status, false);
}

// The methods answer 0 when done; anything else means the sub-layer list is not what the entry
// was recorded against, and going on would step over a broken state.
bool EditSubLayerDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    const VMRect* rect = AreaOrNull(area);
    int result = -1;
    // 0 inserts the held object, 1 removes what is at the index and 3 swaps the held object in.
    // Any other operation succeeds at once, without restoring the selection.
    switch (operation) {
    case 0: result = document->InsertSubLayer(layer, subLayer, object, nullptr, refresh != 0, rect, false); break;
    case 1: result = document->RemoveSubLayer(layer, subLayer, nullptr, refresh != 0, rect); break;
    case 3: result = document->ReplaceSubLayer(layer, subLayer, object, nullptr, refresh != 0, rect); break;
    default: return true;
    }
    if (result != 0)
        return false;
    SelectRecordedPath(document, status);
    return true;
}

EditPathCPDocumentHistoryProc::EditPathCPDocumentHistoryProc(DocumentWindow* owner, int op, int layerIndex,
                                                             int pathIndex)
    : DocumentHistoryProc(owner), operation(op), layer(layerIndex), path(pathIndex)
{
}

// The record owns its three lists, so a list given to it must not be shared with another record.
// Those its operation does not need may stay null.
EditPathCPDocumentHistoryProc::~EditPathCPDocumentHistoryProc()
{
    delete indexes;
    delete commands;
    delete points;
}

bool EditPathCPDocumentHistoryProc::IsEffective()
{
    return operation >= 0;
}

int EditPathCPDocumentHistoryProc::Apply()
{
    if (!document)
        return 0;
    const VMRect* rect = AreaOrNull(area);
    const bool r = rebuild != 0;
    const bool d = render != 0;
    // Each operation reads one list: points for inserting (1) and setting (3), indexes for
    // removing (2), commands for changing commands (4). The list for the operation must be filled
    // in before the record runs.
    switch (operation) {
    case 1: return document->InsertPathCP(layer, path, points, r, d, rect, value);
    case 2: return document->RemovePathCP(layer, path, indexes, r, d, rect, value);
    case 3: return document->SetPathCP(layer, path, points, r, d, rect, value);
    case 4: return document->SetPathCPCommand(layer, path, commands, r, d, rect, value);
    default: return 0;
    }
}

// As with the sub-layer edits, anything but 0 means the path is not the one the entry was recorded
// against: the record fails rather than leave the next step to work on a broken path.
bool EditPathCPDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    // Operations outside 1 to 4 stop here, because the 0 that Apply answers for them would
    // otherwise lead on to selecting the recorded path.
    if (!document || operation < 1 || operation > 4)
        return true;
    if (Apply() != 0)
        return false;
    SelectRecordedPath(document, status);
    return true;
}

// The status is the whole content of this record, so an invalid one makes it fail, while the other
// records merely skip the selection step.
bool PathSelectStatusHistoryProc::IsEffective()
{
    return status.IsValid();
}

bool PathSelectStatusHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (document)
        document->SetPathSelectStatus(status, render != 0);
    return true;
}

// The fill settings a path fill record keeps, copied in either direction; the brush goes apart
// since each side holds its own reference.
template <class To, class From>
static void CopyFillSettings(To& to, const From& from)
{
    // One template serves both directions, from path to record and from record to path, by relying
    // on equal field names. A new fill setting has to be added here, or it is neither captured nor
    // restored.
    to.fillMode = from.fillMode;
    to.fillArea = from.fillArea;
    to.fillSeed = from.fillSeed;
    to.fillColor = from.fillColor;
    to.gradationType = from.gradationType;
    to.gradationStart = from.gradationStart;
    to.gradationEnd = from.gradationEnd;
    to.contourOffset = from.contourOffset;
    to.contourScale = from.contourScale;
    to.gradationAlpha = from.gradationAlpha;
    to.gradationColor2 = from.gradationColor2;
    to.gradationAlpha2 = from.gradationAlpha2;
    to.gradationReverse = from.gradationReverse;
}

// Captures the fill the path has at this moment, so a record meant to bring back the old fill must
// be made before the fill changes. With no source, nothing is copied and no brush is held.
PathFillHistoryProc::PathFillHistoryProc(DocumentWindow* owner, int layerIndex, int subLayerIndex, PathObject* source,
                                         bool renderAgain)
    : DocumentHistoryProc(owner), layer(layerIndex), subLayer(subLayerIndex), render(renderAgain ? 1 : 0)
{
    if (!source)
        return;
    CopyFillSettings(*this, *source);
    SetBrush(source->fillBrush);
}

PathFillHistoryProc::~PathFillHistoryProc()
{
    if (brush)
        brush->Release();
}

// The new brush gains its reference before the old one loses its own, so setting the same brush
// again is harmless. Null drops the brush.
void PathFillHistoryProc::SetBrush(PathBrushObject* value)
{
    if (value)
        value->AddRef();
    if (brush)
        brush->Release();
    brush = value;
}

bool PathFillHistoryProc::Execute(void*, int)
{
    // A missing document is a failure here, not a silent success as in the other records of this
    // file.
    if (!document || layer < 0 || layer >= document->layers.GetCount())
        return false;
    LayerObject* owner = document->layers[layer];
    LayerObject* sub = owner && subLayer >= 0 && subLayer < owner->GetSubLayerCount() ? owner->GetSubLayer(subLayer)
                                                                                      : nullptr;
    // Only a path object answers IsPath, which makes the cast below sound.
    if (!sub || !sub->IsPath(true))
        return false;
    auto* target = static_cast<PathObject*>(sub);
    // The settings and the brush go onto the path before rendering, since the path is drawn from
    // them.
    CopyFillSettings(*target, *this);
    target->SetBrush(brush);
    // Without the render flag only the settings change and the pixels stay as they are. A positive
    // result from rendering fails the record before the selection is touched.
    if (render && document->RenderPath(layer, subLayer, 0, AreaOrNull(area), renderOption) > 0)
        return false;
    SelectRecordedPath(document, status);
    return true;
}

// Compares mode, area and colour first, then only what the mode in use adds, so a leftover
// gradation does not make two brush fills differ.
bool PathFillHistoryProc::IsEqual(const PathFillHistoryProc& other) const
{
    if (fillMode != other.fillMode || fillArea != other.fillArea || fillColor != other.fillColor)
        return false;
    // Brushes are compared by object, so two separate brushes with the same content count as
    // different.
    if (fillMode == kPathFillBrush)
        return brush == other.brush;
    if (fillMode != kPathFillGradation)
        return true;
    // The tolerance absorbs rounding in the gradation's end points: 0.5 and 0.50005 count as
    // equal, 0.5 and 0.501 do not. The remaining gradation fields must match exactly.
    auto within = [](float a, float b) { return std::fabs(static_cast<double>(a) - b) <= 0.0001; };
    return gradationType == other.gradationType && within(gradationStart.x, other.gradationStart.x) &&
           within(gradationStart.y, other.gradationStart.y) && within(gradationEnd.x, other.gradationEnd.x) &&
           within(gradationEnd.y, other.gradationEnd.y) && gradationAlpha == other.gradationAlpha &&
           gradationColor2 == other.gradationColor2 && gradationAlpha2 == other.gradationAlpha2 &&
           gradationReverse == other.gradationReverse;
}
