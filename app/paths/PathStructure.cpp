/*
 * Builds replacement path objects and control points, makes the history steps that exchange
 * sub-layers, and gathers the steps of several paths into one undoable entry.
 * ExchangeSelectedPathObjects drives this: for each path the exchange accepts, it puts the new
 * object into the layer, draws it, and hands an undo and a redo step to a SelectedPathsEntry. That
 * entry owns the steps it accepted until Finish either pushes them to the document's history or
 * undoes and drops them. Steps are made with their refresh off, because Finish switches it on for
 * the last step of each list.
 */
#include "app/paths/PathStructure.h"

#include <new>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

namespace {

constexpr int kStepInsert = 0;
constexpr int kStepRemove = 1;
constexpr int kStepReplace = 3;

KRHistoryProc* MakeStep(DocumentWindow& document, int operation, int layer, int subLayer, LayerObject* object)
{
    auto* step = new EditSubLayerDocumentHistoryProc(&document, operation, layer, subLayer, object);
    step->refresh = 0;
    return step;
}

void DeleteSteps(KRHistoryProc* const* steps, int count)
{
    for (int i = 0; i < count; i++)
        delete steps[i];
}

} // namespace

// The settings come over without points or pixels: the new path is drawn afresh once it is in place.
PathObject* NewBarePath(PathObject& old, int count)
{
    const KRString name = old.GetName();
    auto* path = new (std::nothrow) PathObject(old.owner, name.GetData() ? name.GetData() : "", old.width, old.height);
    if (!path)
        return nullptr;
    // A half-made path is deleted here, so the caller gets either null or a path with both its
    // settings and its point count in place.
    if (!old.CopyTo(path, false, false, false, 0, 0, false) || !path->points.SetSize(count)) {
        delete path;
        return nullptr;
    }
    return path;
}

void CopyPointReversed(PathCPData& to, const PathCPData& from)
{
    to = from;
    PathCP& p = to.point;
    // A segment keeps its style on the point it starts from. With points A, B, C the style of A-B
    // sits on A; run the other way, that segment starts at B, so B's own style would land on the
    // wrong segment and is cleared.
    p.seed = 0;
    p.straight = 0;
    p.hidden = 0;
    p.SetBrush(nullptr);
    p.SetPressure(nullptr);
    p.Copy(from.point, true);
}

void CopySegmentLook(PathCP& to, const PathCP& from)
{
    to.seed = from.seed;
    to.colour = from.colour;
    to.SetBrush(from.brush);
    to.inTaperShape = from.inTaperShape;
    to.inTaperRange = from.inTaperRange;
    to.outTaperShape = from.outTaperShape;
    to.outTaperRange = from.outTaperRange;
}

KRHistoryProc* InsertStep(DocumentWindow& document, int layer, int subLayer, LayerObject* object)
{
    return MakeStep(document, kStepInsert, layer, subLayer, object);
}

KRHistoryProc* RemoveStep(DocumentWindow& document, int layer, int subLayer)
{
    return MakeStep(document, kStepRemove, layer, subLayer, nullptr);
}

KRHistoryProc* ReplaceStep(DocumentWindow& document, int layer, int subLayer, LayerObject* object)
{
    return MakeStep(document, kStepReplace, layer, subLayer, object);
}

LayerObjectPath* SelectedPathLayer(DocumentWindow& document)
{
    const int current = document.currentLayer;
    if (current < 0 || current >= document.layers.GetCount() || !document.layers[current] ||
        !document.layers[current]->IsPathLayer(false))
        return nullptr;
    auto* layer = dynamic_cast<LayerObjectPath*>(document.layers[current]);
    return layer && layer->selectedCount > 0 ? layer : nullptr;
}

// A path that fails takes itself back here, and the entry the paths before it.
int ExchangeSelectedPathObjects(DocumentWindow& d, PathExchange& exchange)
{
    if (d.toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(d);
    if (!owner || !d.CommitPendingEdits())
        return -1;
    const int layer = d.currentLayer;
    SelectedPathsEntry entry(d, layer);
    int result = 0;
    for (int j = 0; j < owner->GetSubLayerCount() && result == 0; j++) {
        PathObject* old = owner->GetPathAt(j, false);
        if (!old || !exchange.Applies(*old))
            continue;
        PathObject* made = exchange.Make(*old);
        if (!made) {
            result = 2;
            break;
        }
        // The layer may drop its reference when the slot changes, so this one keeps the old object
        // usable for the steps and for putting it back.
        old->AddRef();
        VMRect r;
        // Read before the exchange: afterwards the sub-layer answers with the bounds of the new
        // object.
        owner->GetSubLayerBounds(j, r);
        owner->SetSubLayer(j, made);
        result = d.RenderPath(layer, j, 1, &r, 1);
        // A negative drawing code does not count as failure here; only a positive one takes the
        // path back.
        if (result < 0)
            result = 0;
        KRHistoryProc* undo = ReplaceStep(d, layer, j, old);
        KRHistoryProc* redo = ReplaceStep(d, layer, j, made);
        if (result != 0 || !entry.AddPath(&undo, 1, &redo, 1)) {
            // With a result of 0 it was AddPath that refused, and it has already deleted the
            // steps. After a failed drawing AddPath was never called, so both steps are still to
            // be deleted here.
            if (result == 0) {
                result = 2;
            } else {
                delete undo;
                delete redo;
            }
            owner->GetSubLayerBounds(j, r);
            owner->SetSubLayer(j, old);
            d.UpdatePathLayer(layer, &r, true, true);
        } else {
            owner->GetSubLayerBounds(j, r);
            entry.AddArea(r);
        }
        old->Release();
    }
    return entry.Finish(result);
}

SelectedPathsEntry::SelectedPathsEntry(DocumentWindow& owner, int layerIndex)
    : document(owner), layer(layerIndex), entry(new KRHistoryData())
{
}

SelectedPathsEntry::~SelectedPathsEntry()
{
    delete entry;
}

bool AddStepBlock(KRHistoryData& entry, KRHistoryProc* const* undo, int undoCount, KRHistoryProc* const* redo,
                  int redoCount)
{
    const int undoBefore = entry.undoSteps.GetCount();
    const int redoBefore = entry.redoSteps.GetCount();
    int placed = 0;
    // With a1 a2 already in the list, the block b1 b2 goes in at 0 and 1 and gives b1 b2 a1 a2:
    // path B is undone before path A, and each block keeps its own order.
    while (placed < undoCount && entry.undoSteps.InsertAt(placed, undo[placed]) >= 0)
        placed++;
    int appended = 0;
    while (placed == undoCount && appended < redoCount && entry.redoSteps.Add(redo[appended]) >= 0)
        appended++;
    if (placed == undoCount && appended == redoCount)
        return true;
    // The counts taken at the start tell how many steps really went in, so a refusal halfway
    // removes just those, from the front for undo and from the end for redo.
    entry.undoSteps.RemoveAt(0, entry.undoSteps.GetCount() - undoBefore);
    entry.redoSteps.RemoveAt(redoBefore, entry.redoSteps.GetCount() - redoBefore);
    return false;
}

bool SelectedPathsEntry::AddPath(KRHistoryProc* const* undo, int undoCount, KRHistoryProc* const* redo, int redoCount,
                                 bool runUndo)
{
    if (AddStepBlock(*entry, undo, undoCount, redo, redoCount))
        return true;
    // The lists gave back what they took, and every step of this path goes.
    for (int i = 0; runUndo && i < undoCount; i++)
        undo[i]->Execute(nullptr, 0);
    DeleteSteps(undo, undoCount);
    DeleteSteps(redo, redoCount);
    return false;
}

int SelectedPathsEntry::RemovePath(int subLayer)
{
    return document.RemoveSubLayer(layer, subLayer, entry, false, nullptr, true);
}

void SelectedPathsEntry::AddArea(const VMRect& r)
{
    area.Union(r);
}

int SelectedPathsEntry::Finish(int code)
{
    if (code != 0) {
        document.UndoHistoryData(entry);
        if (area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0)
            document.UpdatePathLayer(layer, &area, true, true);
        delete entry;
        entry = nullptr;
        return code;
    }
    if (area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0)
        document.UpdatePathLayer(layer, &area, true, true);
    const int undoCount = entry->undoSteps.GetCount();
    const int redoCount = entry->redoSteps.GetCount();
    // An empty entry is not pushed; it stays in the member and the destructor deletes it.
    if (undoCount == 0 && redoCount == 0)
        return 0;
    // For path A and then B with one step each, undo holds B A and redo holds A B. A's undo step
    // and B's redo step are the last to run, so each refreshes the union of both areas once.
    for (KRHistoryProc* step : {undoCount > 0 ? entry->undoSteps[undoCount - 1] : nullptr,
                                redoCount > 0 ? entry->redoSteps[redoCount - 1] : nullptr}) {
        if (auto* last = dynamic_cast<EditSubLayerDocumentHistoryProc*>(step)) {
            last->refresh = 1;
            last->area = area;
        } else if (auto* points = dynamic_cast<EditPathCPDocumentHistoryProc*>(step)) {
            points->render = 1;
            points->value = 0;
            points->area = area;
        } else if (auto* fill = dynamic_cast<PathFillHistoryProc*>(step)) {
            fill->render = 1;
            fill->renderOption = 0;
            fill->area = area;
        }
    }
    document.PushHistory(entry, true);
    // The entry has been handed to the history; a pointer kept here would let the destructor
    // delete it as well.
    entry = nullptr;
    return 0;
}
