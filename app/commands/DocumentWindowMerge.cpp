// Merging a layer into the one below it, and merging the visible, all or one group's layers into one.
// Both replace the merged layers by one new raster layer holding their composite over transparency;
// the undo records keep the merged layers themselves and the redo record the layer the merge made, so
// that undo and redo always trade the very same objects: a merge computed again on redo would leave
// the undo of a later merge holding a layer the stack no longer has.
#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/LayerObjectDraw.h"

namespace {

constexpr int kCommandMergeDown = 32855;
constexpr int kCommandMergeLayers = 32867;

// The undo record that puts a merged layer back at its index.
RestoreCommandDocumentHistoryProc* RestoreMerged(DocumentWindow* document, int command, int index, LayerObject* layer)
{
    auto* record = new RestoreCommandDocumentHistoryProc(document, command, -1, index, 0);
    record->HoldLayer(layer);
    return record;
}

} // namespace

// The merged result from the composite plane: the bounds of its non-transparent pixels copied into
// a new raster layer of the canvas size, held once by the caller; null when memory is refused.
static LayerObjectDraw* MakeMergedLayer(DocumentWindow& document, const KRString& name)
{
    auto* merged = new LayerObjectDraw(&document, name.GetData(), document.width, document.height);
    merged->AddRef();
    VMRect bounds;
    KRPixel64GetBounds(bounds, document.composite, document.width, document.height, nullptr);
    if (bounds.IsSet() &&
        !merged->CopyFromBuffer(document.composite, VMRect(0, 0, document.width, document.height), bounds)) {
        merged->Release();
        return nullptr;
    }
    return merged;
}

// Merges the layer at upper (negative: the current layer) into the layer at index, which must be
// upper + 1: the undo records put the result back where that holds and would delete a wrong layer
// otherwise. Only the two layers are drawn, hidden or not,
// with the blend mode, opacity and clipping they have on screen: a mask chain they belong to still
// takes its mask from the layers it passes through. The result takes the lower layer's blend mode,
// clipping, protection and group. 0, -1 refused or not two adjacent layers, 2 no memory, or the
// memory check's message.
int DocumentWindow::MergeLayerDown(int index, int64_t upperIndex, bool fromHistory)
{
    return MergeDown(index, upperIndex, fromHistory, nullptr);
}

int DocumentWindow::RedoMergeLayerDown(int index, int64_t upper, LayerObject* merged)
{
    return MergeDown(index, upper, true, merged);
}

int DocumentWindow::MergeDown(int index, int64_t upperIndex, bool fromHistory, LayerObject* made)
{
    if (toolMode != -1 || !composite)
        return -1;
    const int upper = upperIndex < 0 ? currentLayer : static_cast<int>(upperIndex);
    if (upper < 0 || index != upper + 1 || index >= layers.GetCount())
        return -1;
    if (!BeginLayerCommand())
        return -1;
    LayerObject* upperLayer = layers[upper];
    LayerObject* lowerLayer = layers[index];
    // A document nobody sees is merged into pixels: it keeps no history that could give the paths back.
    if (!offscreen && upperLayer->IsPathLayer(false) && lowerLayer->IsPathLayer(false))
        return MergePathLayerDown(index, upper);

    LayerObject* merged = made;
    if (merged) {
        merged->AddRef();
    } else {
        const VMRect canvas(0, 0, width, height);
        const int pair[2] = {upper, index};
        const int composited = CompositeRect(canvas, false, false, false, 2, pair, 0, true, false);
        if (composited > 0)
            return composited;
        KRString name = lowerLayer->GetName();
        if (IsDefaultLayerName(name) && !IsDefaultLayerName(upperLayer->GetName()))
            name = upperLayer->GetName();
        LayerObjectDraw* result = MakeMergedLayer(*this, name);
        if (!result)
            return 2;
        result->blendMode = lowerLayer->blendMode;
        result->maskWithBelow = lowerLayer->maskWithBelow;
        result->protectOpacity = lowerLayer->protectOpacity;
        result->group = lowerLayer->GetGroup();
        merged = result;
    }

    KRHistoryData* entry = nullptr;
    if (!fromHistory && !offscreen) {
        entry = new KRHistoryData();
        entry->undoSteps.Add(RestoreMerged(this, kCommandMergeDown, upper, upperLayer));
        entry->undoSteps.Add(RestoreMerged(this, kCommandMergeDown, index, lowerLayer));
        // Once both are back the result sits below them, where this record deletes it.
        entry->undoSteps.Add(
            new RestoreCommandDocumentHistoryProc(this, kCommandMergeDown, -1, ~int64_t(currentLayer), index + 1));
        auto* redo = new CommandDocumentHistoryProc(this, kCommandMergeDown, -1, index, upper);
        redo->HoldMergedLayer(merged);
        entry->redoSteps.Add(redo);
    }
    layers.Remove(index);
    lowerLayer->Release();
    layers.Remove(upper);
    upperLayer->Release();
    const int inserted = InsertLayer(upper, merged, false, false);
    merged->Release();
    if (inserted != 0) {
        delete entry;
        return inserted;
    }
    if (!offscreen) {
        FullLayerWindowRefresh();
        UpdateCanvas(nullptr, false, false);
        RefreshPreview();
        PushHistory(entry, true);
    }
    return 0;
}

// group above 0 merges the layers of that group; otherwise the visible layers, or all with
// allLayers clear. Only the visible layers (of the group) reach the result, over transparency, so
// merging all drops the hidden ones; the result takes the bottom merged layer's group. A set made
// only of path layers goes to the path-layer merge. 0, -1 refused or fewer than two layers, 2 no
// memory, the memory check's message, or the path-layer merge's result.
int DocumentWindow::MergeLayers(bool visibleOnly, int64_t groupNumber, bool fromHistory)
{
    return MergeSet(visibleOnly, groupNumber, fromHistory, nullptr);
}

int DocumentWindow::RedoMergeLayers(bool visibleOnly, int64_t group, LayerObject* merged)
{
    return MergeSet(visibleOnly, group, true, merged);
}

int DocumentWindow::MergeSet(bool visibleOnly, int64_t groupNumber, bool fromHistory, LayerObject* made)
{
    if (toolMode != -1 || !composite)
        return -1;
    const int group = static_cast<int>(groupNumber);
    KRArray<int> merged;
    bool allPaths = true;
    for (int i = 0; i < layers.GetCount(); i++) {
        LayerObject* layer = layers[i];
        const bool member = group > 0 ? layer->GetGroup() == group : (!visibleOnly || layer->visible);
        if (!member)
            continue;
        if (merged.Add(i) < 0)
            return 2;
        allPaths = allPaths && layer->IsPathLayer(false);
    }
    const int count = merged.GetCount();
    if (count <= 1)
        return -1;
    const int bottom = merged[count - 1];
    if (allPaths && !offscreen)
        return MergePathLayers(visibleOnly, group, merged[0], count);
    if (!BeginLayerCommand())
        return -1;

    const VMRect canvas(0, 0, width, height);
    LayerObject* result = made;
    if (result) {
        result->AddRef();
    } else {
        // Composited afresh rather than taken from the screen's composite, which may be out of date or
        // hold the canvas colour.
        const int composited =
            CompositeRect(canvas, false, false, false, 0, nullptr, group > 0 ? group : 0, true, false);
        if (composited > 0)
            return composited;
        KRString name = layers[bottom]->GetName();
        if (IsDefaultLayerName(name)) {
            for (int k = 0; k < count - 1; k++) {
                if (!IsDefaultLayerName(layers[merged[k]]->GetName())) {
                    name = layers[merged[k]]->GetName();
                    break;
                }
            }
        }
        LayerObjectDraw* fresh = MakeMergedLayer(*this, name);
        if (!fresh)
            return 2;
        fresh->group = layers[bottom]->GetGroup();
        result = fresh;
    }

    KRHistoryData* entry = nullptr;
    if (!fromHistory && !offscreen) {
        entry = new KRHistoryData();
        for (int k = 0; k < count; k++)
            entry->undoSteps.Add(RestoreMerged(this, kCommandMergeLayers, merged[k], layers[merged[k]]));
        entry->undoSteps.Add(
            new RestoreCommandDocumentHistoryProc(this, kCommandMergeLayers, -1, ~int64_t(currentLayer), bottom + 1));
        auto* redo = new CommandDocumentHistoryProc(this, kCommandMergeLayers, -1, visibleOnly ? 1 : 0, group);
        redo->HoldMergedLayer(result);
        entry->redoSteps.Add(redo);
    }
    for (int k = count - 1; k >= 0; k--) {
        LayerObject* layer = layers[merged[k]];
        layers.Remove(merged[k]);
        layer->Release();
    }
    const int inserted = InsertLayer(bottom - count + 1, result, false, false);
    result->Release();
    if (inserted != 0) {
        delete entry;
        return inserted;
    }
    if (!offscreen) {
        FullLayerWindowRefresh();
        if (CompositeRect(canvas, false, false, false, 0, nullptr, 0, true, true) == 0)
            PresentRect(nullptr, &canvas, true, true, true, false, true);
        RefreshPreview();
        PushHistory(entry, true);
    }
    return 0;
}
