// Whole path layers: adding an empty one, and merging path layers into one without losing their
// paths. A merge builds a copy of the layer whose place and attributes the result takes and hands it
// the sub-layer objects of every merged layer: the objects are shared with the layers the undo
// records keep, so undo gives back the very layers, and redo the very copy, the merge made.
#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectPath.h"

namespace {

constexpr int kCommandAddPathLayer = 33023;
constexpr int kCommandInsertLayer = 32836;
constexpr int kCommandDeleteLayer = 32775;

// The base of the names of new path layers.
const char* const kPathLayerBase = "パスレイヤー";

// Puts the undo step at the front and the redo step at the end of the entry; false, with both
// deleted, when a list cannot grow.
bool AddSteps(KRHistoryData& entry, KRHistoryProc* undo, KRHistoryProc* redo)
{
    if (entry.undoSteps.InsertAt(0, undo) < 0) {
        delete undo;
        delete redo;
        return false;
    }
    if (entry.redoSteps.Add(redo) < 0) {
        entry.undoSteps.RemoveAt(0, 1);
        delete undo;
        delete redo;
        return false;
    }
    return true;
}

// The record that puts a layer back at its index (it becomes current); refresh off leaves the
// layer window and the canvas to a later step.
CommandDocumentHistoryProc* ReinsertLayer(DocumentWindow* document, int index, LayerObject* layer, bool refresh)
{
    auto* record = new CommandDocumentHistoryProc(document, kCommandInsertLayer, index, 0, refresh ? 0 : 1);
    record->HoldLayer(layer);
    return record;
}

// A new path layer with the target's name, attributes and pixels and no sub-layers, held once by the
// caller; null when memory is refused.
LayerObjectPath* CloneMergeTarget(LayerObject* target)
{
    auto* clone = static_cast<LayerObjectPath*>(target->Clone(true, false, false, 0, 0));
    if (clone)
        clone->AddRef();
    return clone;
}

// Appends the sub-layers of source to target, in their order, sharing the objects; false when the
// list cannot grow (what went in stays for the caller to release with the target).
bool ShareSubLayers(LayerObjectPath* target, LayerObject* source)
{
    for (int i = 0; i < source->GetSubLayerCount(); i++) {
        LayerObject* sub = source->GetSubLayer(i);
        if (sub && target->InsertSubLayer(target->GetSubLayerCount(), sub) < 0)
            return false;
    }
    return true;
}

// The merged layer at index, holding the sub-layers, is composed for the area (the whole layer when it
// is unset); the merged layers at the indexes (ascending), which the entry now holds, leave the stack
// from the highest index down; then the entry is pushed and everything shown again.
void FinishPathMerge(DocumentWindow& d, int index, const VMRect& area, const KRArray<int>& removed, int current,
                     KRHistoryData* entry)
{
    d.UpdatePathLayerRect(index, area.IsSet() ? &area : nullptr, !area.IsSet(), false, true, false, 0, nullptr, 0);
    for (int k = removed.GetCount() - 1; k >= 0; k--) {
        LayerObject* layer = d.layers[removed[k]];
        d.layers.Remove(removed[k]);
        layer->Release();
    }
    d.currentLayer = current;
    d.SyncCurrentPath();
    d.FullLayerWindowRefresh();
    d.PushHistory(entry, true);
    d.UpdateCanvas(nullptr, false, false);
    d.RefreshPreview();
}

} // namespace

// The new layer lands at the index (negative: the current layer's, so above it) and becomes current.
// With an entry the caller pushes it; the layer is then the first step of a larger command. 0, -1
// refused, or the insertion's failure (nothing recorded, the layer gone).
int DocumentWindow::AddPathLayer(int index, KRHistoryData* entry)
{
    if (!BeginLayerCommand())
        return -1;
    const int previous = currentLayer;
    auto* layer = new LayerObjectPath(this, MakeUniqueLayerName(kPathLayerBase).GetData(), width, height);
    layer->AddRef();
    const int result = InsertLayer(index < 0 ? currentLayer : index, layer, true, false);
    if (result != 0) {
        layer->Release();
        return result;
    }
    // The insertion clamps the index into the stack; the records name the place it chose.
    const int at = currentLayer;
    auto* undo = new RestoreCommandDocumentHistoryProc(this, kCommandAddPathLayer, at, previous, 0);
    auto* redo = new CommandDocumentHistoryProc(this, kCommandAddPathLayer, at, 0, 0);
    redo->HoldLayer(layer);
    KRHistoryData* own = entry ? nullptr : new KRHistoryData();
    const bool recorded = AddSteps(entry ? *entry : *own, undo, redo);
    if (!recorded) {
        // Without its records the layer could not be taken back: it leaves the stack again.
        layers.Remove(at);
        layer->Release();
        currentLayer = previous;
        FullLayerWindowRefresh();
        UpdateCanvas(nullptr, false, false);
        delete own;
    }
    layer->Release();
    if (!recorded)
        return 2;
    if (own)
        PushHistory(own, true);
    return 0;
}

// The caller has checked that both are unrasterised path layers, index = upper + 1, and ran the
// prologue. The upper layer's paths come first, so the layer composes as the two did; the result
// keeps the upper layer's attributes and place, and takes the lower layer's name when the upper one
// only carries a default name. 0, or 2 when memory is refused (nothing changed).
int DocumentWindow::MergePathLayerDown(int index, int upper)
{
    LayerObject* upperLayer = layers[upper];
    LayerObject* lowerLayer = layers[index];
    LayerObjectPath* merged = CloneMergeTarget(upperLayer);
    if (!merged)
        return 2;
    if (IsDefaultLayerName(upperLayer->GetName()) && !IsDefaultLayerName(lowerLayer->GetName()))
        merged->SetName(lowerLayer->GetName().GetData());
    if (!ShareSubLayers(merged, upperLayer) || !ShareSubLayers(merged, lowerLayer)) {
        merged->Release();
        return 2;
    }

    // The current layer once the lower one has left the stack; redo leaves it there too.
    const int current = currentLayer == index ? upper : currentLayer > index ? currentLayer - 1 : currentLayer;
    auto* entry = new KRHistoryData();
    auto* putBack = new SetLayerDocumentHistoryProc(this, upper, upperLayer);
    auto* putMerged = new SetLayerDocumentHistoryProc(this, upper, merged);
    if (!AddSteps(*entry, putBack, putMerged) ||
        !AddSteps(*entry, ReinsertLayer(this, index, lowerLayer, true),
                  new CommandDocumentHistoryProc(this, kCommandDeleteLayer, index, current, 0))) {
        delete entry;
        merged->Release();
        return 2;
    }

    VMRect area;
    upperLayer->GetBounds(area, true, false);
    lowerLayer->GetBounds(area, true, false);
    SwapLayerObject(merged, upper);
    merged->Release();
    KRArray<int> lower;
    lower.Add(index);
    FinishPathMerge(*this, upper, area, lower, current, entry);
    return 0;
}

// target is the topmost merged layer (the smallest index), count the number of merged layers; the
// caller has checked that they are all unrasterised path layers and that there are two or more. The
// result takes the target's place, attributes and name, or, when that is a default name, the name of
// the lowest merged layer that carries one of its own; its paths follow the stacking order, the
// topmost layer's first. 0, -1 refused, or 2 when memory is refused (nothing changed).
int DocumentWindow::MergePathLayers(bool visibleOnly, int group, int target, int count)
{
    if (!BeginLayerCommand())
        return -1;
    if (target < 0 || target >= layers.GetCount() || count < 2)
        return -1;
    auto included = [&](int i) {
        LayerObject* layer = layers[i];
        if (!layer || !layer->IsPathLayer(false))
            return false;
        return group >= 1 ? layer->GetGroup() == group : (!visibleOnly || layer->visible);
    };
    if (!included(target))
        return -1;
    LayerObject* targetLayer = layers[target];
    KRString name = targetLayer->GetName();
    for (int i = layers.GetCount() - 1; i > target && IsDefaultLayerName(name); i--) {
        if (included(i) && !IsDefaultLayerName(layers[i]->GetName()))
            name = layers[i]->GetName();
    }
    LayerObjectPath* merged = CloneMergeTarget(targetLayer);
    if (!merged)
        return 2;
    merged->SetName(name.GetData());
    VMRect area;
    KRArray<int> others; // the included layers below the target, top first
    for (int i = target; i < layers.GetCount(); i++) {
        if (!included(i))
            continue;
        layers[i]->GetBounds(area, true, false);
        if ((i != target && others.Add(i) < 0) || !ShareSubLayers(merged, layers[i])) {
            merged->Release();
            return 2;
        }
    }

    // Undo puts the removed layers back from the top down, each at its index, refreshing only with
    // the last one, then the target; redo takes them out from the bottom up.
    auto* entry = new KRHistoryData();
    auto* putMerged = new SetLayerDocumentHistoryProc(this, target, merged);
    bool recorded = entry->redoSteps.Add(putMerged) >= 0;
    if (!recorded)
        delete putMerged;
    for (int k = others.GetCount() - 1; k >= 0 && recorded; k--) {
        const int i = others[k];
        recorded = AddSteps(*entry, ReinsertLayer(this, i, layers[i], k == others.GetCount() - 1),
                            new CommandDocumentHistoryProc(this, kCommandDeleteLayer, i, target, k == 0 ? 0 : 1));
    }
    auto* putBack = recorded ? new SetLayerDocumentHistoryProc(this, target, targetLayer) : nullptr;
    if (putBack && entry->undoSteps.Add(putBack) < 0) {
        delete putBack;
        recorded = false;
    }
    if (!recorded) {
        delete entry;
        merged->Release();
        return 2;
    }

    SwapLayerObject(merged, target);
    merged->Release();
    FinishPathMerge(*this, target, area, others, target, entry);
    return 0;
}
