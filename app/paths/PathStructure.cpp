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
    while (placed < undoCount && entry.undoSteps.InsertAt(placed, undo[placed]) >= 0)
        placed++;
    int appended = 0;
    while (placed == undoCount && appended < redoCount && entry.redoSteps.Add(redo[appended]) >= 0)
        appended++;
    if (placed == undoCount && appended == redoCount)
        return true;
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
    if (undoCount == 0 && redoCount == 0)
        return 0;
    for (KRHistoryProc* step : {undoCount > 0 ? entry->undoSteps[undoCount - 1] : nullptr,
                                redoCount > 0 ? entry->redoSteps[redoCount - 1] : nullptr}) {
        if (auto* last = dynamic_cast<EditSubLayerDocumentHistoryProc*>(step)) {
            last->refresh = 1;
            last->area = area;
        } else if (auto* points = dynamic_cast<EditPathCPDocumentHistoryProc*>(step)) {
            points->render = 1;
            points->value = 0;
            points->area = area;
        }
    }
    document.PushHistory(entry, true);
    entry = nullptr;
    return 0;
}
