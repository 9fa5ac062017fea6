// Turning a path layer or one path object into pixels and back. Turning into pixels only sets the
// object's flag: its paths stay, but are no longer edited or drawn, and its pixels are painted like a
// raster layer's. Turning back clears the flag and draws the paths again over those pixels; the undo
// entry keeps the pixels it replaced, so that painting done meanwhile comes back with undo.
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"

namespace {

constexpr int kCommandRasterizeLayer = 33024;
constexpr int kCommandRevertLayer = 33025;
constexpr int kCommandMarkLayer = 137;
constexpr int kCommandRasterizeObject = 33228;
constexpr int kCommandRevertObject = 33229;
constexpr int kCommandMarkObject = 146;

// The live path layer at the index (negative: the current one), or null.
LayerObjectPath* LivePathLayer(DocumentWindow& document, int& layer)
{
    return dynamic_cast<LayerObjectPath*>(ResolveLivePathLayer(document, layer));
}

// The path object at the sub-layer index (negative: the layer's current one) of a live path layer,
// rasterised or not, or null.
LayerObjectDraw* PathObjectAt(DocumentWindow& document, int& layer, int& subLayer)
{
    LayerObject* owner = ResolveSubLayer(document, layer, subLayer);
    LayerObject* sub = owner && dynamic_cast<LayerObjectPath*>(owner) ? owner->GetSubLayer(subLayer) : nullptr;
    return sub && sub->IsPath(true) ? dynamic_cast<LayerObjectDraw*>(sub) : nullptr;
}

// The bounds of every stored block: what a saved copy must hold to give the pixels back whole,
// colour under alpha 0 included.
VMRect StoredBounds(LayerObject* object)
{
    VMRect bounds;
    object->GetBounds(bounds, true, false);
    return bounds;
}

// The entry of a flag command: undo sets the flag back (c = 0), redo sets it (c = 1).
KRHistoryData* FlagEntry(DocumentWindow* document, int command, int layer, int64_t subLayer)
{
    const bool object = command == kCommandRasterizeObject;
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new CommandDocumentHistoryProc(document, command, layer, object ? subLayer : 0, 0));
    entry->redoSteps.Add(new CommandDocumentHistoryProc(document, command, layer, object ? subLayer : 1, 1));
    return entry;
}

// Puts the saved pixels back over a target that a failed drawing left half done: everything else
// is cleared first, so the target is exactly as it was saved.
void PutBackSavedPixels(LayerObjectDraw& target, SetImageDocumentHistoryProc* saved)
{
    target.ClearAll();
    if (saved)
        saved->Execute(nullptr, 0);
}

// The pixels of the sub-layers a rebuild of the layer draws again: its paths and texts that hold
// pixels, which may differ from a fresh drawing (painted, filled or resampled meanwhile). False when a
// copy is refused; what was saved stays in the list for the caller to free.
bool SaveRedrawnSubLayers(DocumentWindow& d, int layer, std::vector<SetImageDocumentHistoryProc*>& saved)
{
    LayerObject* owner = d.layers[layer];
    for (int i = 0; i < owner->GetSubLayerCount(); i++) {
        auto* sub = dynamic_cast<LayerObjectDraw*>(owner->GetSubLayer(i));
        if (!sub || !sub->HasPixels() || !(sub->IsPath(false) || sub->IsText(false)))
            continue;
        // Without stored bounds the copy is of nothing, and executing it clears the whole sub-layer.
        const VMRect bounds = StoredBounds(sub);
        SetImageDocumentHistoryProc* copy =
            SetImageDocumentHistoryProc::Create(&d, bounds.IsSet() ? bounds : VMRect(), layer, i, false);
        if (!copy)
            return false;
        saved.push_back(copy);
    }
    return true;
}

void DeleteSaved(std::vector<SetImageDocumentHistoryProc*>& saved)
{
    for (SetImageDocumentHistoryProc* copy : saved)
        delete copy;
    saved.clear();
}

// The entry of a revert of the layer (subLayer -1) or of its path: undo gives the redrawn sub-layers
// their pixels back, clears the pixels, sets the flag again and puts the saved pixels back (the
// drawing may have reached beyond them); redo reverts again. A replay records nothing.
void PushRevertEntry(DocumentWindow& d, bool fromHistory, SetImageDocumentHistoryProc* saved, int layer, int subLayer,
                     std::vector<SetImageDocumentHistoryProc*>* subSaved = nullptr)
{
    if (fromHistory) {
        delete saved;
        if (subSaved)
            DeleteSaved(*subSaved);
        return;
    }
    const bool object = subLayer >= 0;
    auto* entry = new KRHistoryData();
    if (saved)
        entry->undoSteps.Add(saved);
    entry->undoSteps.InsertAt(0, new CommandDocumentHistoryProc(&d, object ? kCommandMarkObject : kCommandMarkLayer,
                                                                layer, object ? subLayer : 0, 0));
    entry->undoSteps.InsertAt(0, SetImageDocumentHistoryProc::Create(&d, VMRect(), layer, subLayer, false));
    if (subSaved) {
        // Each redrawn sub-layer cleared, then its saved pixels, before the layer's own come back.
        for (int i = int(subSaved->size()) - 1; i >= 0; i--) {
            SetImageDocumentHistoryProc* copy = (*subSaved)[size_t(i)];
            entry->undoSteps.InsertAt(0, copy);
            if (copy->rect.GetWidth() > 0 && copy->rect.GetHeight() > 0)
                entry->undoSteps.InsertAt(0, SetImageDocumentHistoryProc::Create(&d, VMRect(), layer, copy->subLayer,
                                                                                 false));
        }
        subSaved->clear();
    }
    entry->redoSteps.Add(new CommandDocumentHistoryProc(&d, object ? kCommandRevertObject : kCommandRevertLayer, layer,
                                                        object ? subLayer : 0, 0));
    d.PushHistory(entry, true);
}

} // namespace

// 0, or -1 refused (a pointer operation runs, or the layer is no live path layer). The pixels stay as
// they are.
int DocumentWindow::RasterizePathLayer(int layer)
{
    if (toolMode != -1 || !LivePathLayer(*this, layer) || !BeginLayerCommand())
        return -1;
    PushHistory(FlagEntry(this, kCommandRasterizeLayer, layer, -1), true);
    layers[layer]->SetRasterised(true);
    RefreshLayerRow(layer, -1, true);
    return 0;
}

// The pixels the layer holds give way to the composite of its sub-layers, drawn again. 0, -1 refused
// (a pointer operation runs, or the layer is no rasterised path layer), 2 when the pixels cannot be
// saved, or the drawing's failure: the layer is then rasterised again with its pixels as they were.
int DocumentWindow::RevertPathLayer(int layer, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    layer = ResolveLayerIndex(layer);
    if (layer < 0 || !layers[layer]->IsPathLayer(true) || layers[layer]->IsPathLayer(false))
        return -1;
    auto* target = dynamic_cast<LayerObjectDraw*>(layers[layer]);
    if (!target || !BeginLayerCommand())
        return -1;
    // Kept even on replay: a drawing that fails must not lose the pixels.
    const VMRect bounds = StoredBounds(target);
    SetImageDocumentHistoryProc* saved = nullptr;
    if (bounds.IsSet() && !(saved = SetImageDocumentHistoryProc::Create(this, bounds, layer, -1, false)))
        return 2;
    std::vector<SetImageDocumentHistoryProc*> subSaved;
    if (!SaveRedrawnSubLayers(*this, layer, subSaved)) {
        delete saved;
        DeleteSaved(subSaved);
        return 2;
    }
    target->SetRasterised(false);
    const int drawn = RebuildPathLayer(layer, true, true);
    if (drawn > 0) {
        for (SetImageDocumentHistoryProc* copy : subSaved) {
            if (auto* sub = dynamic_cast<LayerObjectDraw*>(target->GetSubLayer(copy->subLayer)))
                PutBackSavedPixels(*sub, copy);
        }
        DeleteSaved(subSaved);
        target->SetRasterised(true);
        PutBackSavedPixels(*target, saved);
        UpdateCanvas(nullptr, false, false);
        RefreshLayerRow(layer, -1, true);
        delete saved;
        return drawn;
    }
    PushRevertEntry(*this, fromHistory, saved, layer, -1, &subSaved);
    return 0;
}

// The replay of the layer's flag (commands 33024 and 137); with refresh a layer that is live again
// is composed anew from its sub-layers. 0, -1 when the index names no path layer, or the
// composition's memory failure.
int DocumentWindow::SetPathLayerRasterized(int layer, bool rasterized, bool refresh, bool)
{
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer]->IsPathLayer(true))
        return -1;
    layers[layer]->SetRasterised(rasterized);
    if (refresh && !rasterized) {
        const int composed = UpdatePathLayerRect(layer, nullptr, true, true, true, false, 0, nullptr, 0);
        return composed > 0 ? composed : 0;
    }
    RefreshLayerRow(layer, -1, true);
    return 0;
}

// 0, or -1 refused (a pointer operation runs, or the sub-layer is no live path of a live path layer).
int DocumentWindow::RasterizePathObject(int layer, int subLayer)
{
    if (toolMode != -1)
        return -1;
    LayerObjectDraw* path = PathObjectAt(*this, layer, subLayer);
    if (!path || !path->IsPath(false) || !BeginLayerCommand())
        return -1;
    PushHistory(FlagEntry(this, kCommandRasterizeObject, layer, subLayer), true);
    static_cast<LayerObjectPath*>(layers[layer])->SetPathRasterised(subLayer, true);
    RefreshLayerRow(layer, subLayer, true);
    return 0;
}

// The path is drawn again over at least the pixels it holds. 0, -1 refused (a pointer operation
// runs, or the sub-layer is no rasterised path of a live path layer), 2 when the pixels cannot be
// saved, or the drawing's failure: the path is then rasterised again with its pixels as they were.
int DocumentWindow::RevertPathObject(int layer, int subLayer, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    LayerObjectDraw* path = PathObjectAt(*this, layer, subLayer);
    if (!path || path->IsPath(false) || !BeginLayerCommand())
        return -1;
    auto* owner = static_cast<LayerObjectPath*>(layers[layer]);
    const VMRect bounds = StoredBounds(path);
    SetImageDocumentHistoryProc* saved = nullptr;
    if (bounds.IsSet() && !(saved = SetImageDocumentHistoryProc::Create(this, bounds, layer, subLayer, false)))
        return 2;
    owner->SetPathRasterised(subLayer, false);
    const int drawn = RenderPath(layer, subLayer, 1, bounds.IsSet() ? &bounds : nullptr, 0);
    if (drawn > 0) {
        owner->SetPathRasterised(subLayer, true);
        PutBackSavedPixels(*path, saved);
        UpdatePathLayerRect(layer, nullptr, true, true, true, false, 0, nullptr, 0);
        RefreshLayerRow(layer, subLayer, true);
        delete saved;
        return drawn;
    }
    PushRevertEntry(*this, fromHistory, saved, layer, subLayer);
    return 0;
}

// The replay of the path's flag (commands 33228 and 146); with render a path that is live again is
// drawn anew over its pixels. 0, -1 when the indexes name no path of a live path layer, or the
// drawing's failure.
int DocumentWindow::SetPathObjectRasterized(int layer, int subLayer, bool rasterized, bool render, bool)
{
    LayerObjectDraw* path = PathObjectAt(*this, layer, subLayer);
    if (!path)
        return -1;
    static_cast<LayerObjectPath*>(layers[layer])->SetPathRasterised(subLayer, rasterized);
    if (render && !rasterized) {
        const VMRect bounds = StoredBounds(path);
        const int drawn = RenderPath(layer, subLayer, 1, bounds.IsSet() ? &bounds : nullptr, 0);
        return drawn > 0 ? drawn : 0;
    }
    RefreshLayerRow(layer, subLayer, true);
    return 0;
}
