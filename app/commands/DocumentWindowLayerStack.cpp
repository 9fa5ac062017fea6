// Adding, deleting and duplicating layers, making a layer from the selection and tiling the selected
// image over a layer. Each command runs the layer-command frame and records one undo entry whose
// records hold the very layer objects they name, so that undo and redo move the same objects.
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectDraw.h"

namespace {

constexpr int kCommandAddDrawLayer = 32836;
constexpr int kCommandDeleteLayer = 32775;
constexpr int kCommandDuplicateLayer = 32840;
constexpr int kCommandSelectionToLayer = 32877;
constexpr int kCommandDeselectRecord = 32817;

// The base of the names of new raster layers.
const char* const kDrawLayerBase = "描画レイヤー";

// The entry of a command that put a new layer at index: undo deletes it and makes `previous`
// current again, redo puts the same object back.
KRHistoryData* NewLayerEntry(DocumentWindow* document, int command, int index, int previous, LayerObject* layer)
{
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new RestoreCommandDocumentHistoryProc(document, command, index, previous, 0));
    auto* redo = new CommandDocumentHistoryProc(document, command, index, 0, 0);
    redo->HoldLayer(layer);
    entry->redoSteps.Add(redo);
    return entry;
}

// Python-style remainder: 0 .. divisor - 1 for negative values too, so the tiles are anchored on the
// selection in every direction.
int Wrap(int value, int divisor)
{
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

} // namespace

int DocumentWindow::ResolveLayerIndex(int index) const
{
    if (index < 0)
        index = currentLayer;
    return index >= 0 && index < layers.GetCount() ? index : -1;
}

// 0, -1 refused, or the insertion's result (the new layer is then destroyed).
int DocumentWindow::AddDrawLayer()
{
    if (!BeginLayerCommand())
        return -1;
    auto* layer = new LayerObjectDraw(this, MakeUniqueLayerName(kDrawLayerBase).GetData(), width, height);
    const int index = currentLayer;
    layer->AddRef();
    const int result = InsertLayer(index, layer, true, false);
    if (result != 0) {
        layer->Release();
        return result;
    }
    KRHistoryData* entry = NewLayerEntry(this, kCommandAddDrawLayer, index, index, layer);
    layer->Release();
    PushHistory(entry, true);
    return 0;
}

// newCurrent is only used on replay, where it restores the current layer the command left. The last
// layer is never deleted. 0, or -1 refused.
int DocumentWindow::DeleteLayer(int index, bool fromHistory, int newCurrent, bool refresh)
{
    if (toolMode != -1)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0 || layers.GetCount() <= 1)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    // The array's reference moves to this command until the undo record has taken its own.
    LayerObject* removed = layers[index];
    layers.Remove(index);
    if (fromHistory && newCurrent >= 0)
        currentLayer = newCurrent;
    if (currentLayer >= layers.GetCount())
        currentLayer = layers.GetCount() - 1;
    if (!fromHistory) {
        auto* entry = new KRHistoryData();
        auto* undo = new RestoreCommandDocumentHistoryProc(this, kCommandDeleteLayer, index, 0, 0);
        undo->HoldLayer(removed);
        entry->undoSteps.Add(undo);
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandDeleteLayer, index, currentLayer, 0));
        PushHistory(entry, true);
    }
    removed->Release();
    if (refresh) {
        FullLayerWindowRefresh();
        RecompositeAll();
        RefreshPreview();
    }
    SyncCurrentPath();
    return 0;
}

// The copy lands above the original and becomes current. 0, -1 refused, 2 no memory for the copy,
// or the insertion's result.
int DocumentWindow::DuplicateLayer(int index)
{
    if (toolMode != -1)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    const int previous = currentLayer;
    LayerObject* copy = layers[index]->Clone(true, true, true, 0, 0);
    if (!copy)
        return 2;
    // A group only the original carries is not passed on: the copy would silently form a new group
    // of two with it.
    if (copy->HasPixels() && !IsGroupShared(copy->GetGroup()))
        static_cast<LayerObjectDraw*>(copy)->group = 0;
    copy->AddRef();
    const int result = InsertLayer(index, copy, true, false);
    if (result != 0) {
        copy->Release();
        return result;
    }
    KRHistoryData* entry = NewLayerEntry(this, kCommandDuplicateLayer, index, previous, copy);
    copy->Release();
    PushHistory(entry, true);
    return 0;
}

// A white layer whose alpha is the selection mask, put above the layer at index; the selection goes.
// The selection's undo copy is taken before the layer goes in, so that a refused copy leaves the
// document as it was instead of a new layer that no undo step can take out. 0, -1 without a
// selection or refused, 2 no memory, or the insertion's result.
int DocumentWindow::SelectionToLayer(int index)
{
    if (toolMode != -1 || selectedCount <= 0 || !selectionMask)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    const VMRect area(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1, selectionBounds.bottom + 1);
    auto* layer = new LayerObjectDraw(this, MakeUniqueLayerName(kDrawLayerBase).GetData(), width, height);
    layer->AddRef();
    if (layer->GetBlock(area) < 0) {
        layer->Release();
        return 2;
    }
    layer->Fill(0x00FFFFFF);
    if (!layer->SetChannel(3, selectionMask, width, height, area)) {
        layer->Release();
        return 2;
    }
    const int previous = currentLayer;
    KRHistoryData* entry = NewLayerEntry(this, kCommandSelectionToLayer, index, previous, layer);
    entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandDeselectRecord, 0, 0, 0));
    if (RecordSelection(entry, true) != 0) {
        delete entry;
        layer->Release();
        return 2;
    }
    const int result = InsertLayer(index, layer, true, false);
    layer->Release();
    if (result != 0) {
        delete entry;
        return result;
    }
    VMRect outline;
    GetSelectionOutlineRect(outline);
    ClearSelectionMask(true);
    PresentRect(nullptr, &outline, true, true, false, false, true);
    UpdateEditState();
    PushHistory(entry, true);
    return 0;
}

// Replaces the layer by a copy filled with tiles of its selected image, anchored on the selection
// rectangle; the selected pixels themselves stay. A text or path layer's copy is marked rasterised:
// its pixels no longer follow its text or paths. The copy is filled before it replaces the layer, so
// a refused paste leaves the original in place. 0, -1 refused, 2 no memory.
int DocumentWindow::TileSelection(int index)
{
    if (toolMode != -1 || selectedCount <= 0 || !selectionMask || !strokeBuffer)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0 || !layers[index] || !layers[index]->HasPixels())
        return -1;
    if (!BeginLayerCommand())
        return -1;
    LayerObject* old = layers[index];
    LayerObject* copy = old->Clone(false, false, false, 0, 0);
    if (!copy)
        return 2;
    copy->AddRef();
    if (copy->IsText(false) || copy->IsPathLayer(false))
        copy->SetRasterised(true);

    const VMRect area(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1, selectionBounds.bottom + 1);
    KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
    // At the layer's own opacity: the copy keeps that opacity, so compositing with it would fade the
    // tiles a second time.
    old->Composite(strokeBuffer, width, height, area, selectionMask + maskPlaneSize, 0x20000, 0, nullptr, false,
                   selectionMask, selectionBounds, false);
    const int tileWidth = area.GetWidth();
    const int tileHeight = area.GetHeight();
    for (int y = 0; y < height; y++) {
        const int sourceRow = area.top + Wrap(y - area.top, tileHeight);
        const KRPixel64* tile = strokeBuffer + static_cast<size_t>(sourceRow) * width + area.left;
        KRPixel64* row = strokeBuffer + static_cast<size_t>(y) * width;
        if (y != sourceRow)
            std::memcpy(row + area.left, tile, sizeof(KRPixel64) * tileWidth);
        for (int x = 0, k = Wrap(-area.left, tileWidth); x < area.left; x++) {
            row[x] = tile[k];
            if (++k == tileWidth)
                k = 0;
        }
        for (int x = area.right, k = 0; x < width; x++) {
            row[x] = tile[k];
            if (++k == tileWidth)
                k = 0;
        }
    }
    VMRect bounds;
    KRPixel64GetBounds(bounds, strokeBuffer, width, height, nullptr);
    if (bounds.IsSet() && !copy->PastePixels(strokeBuffer, width, height, bounds, false, nullptr, VMRect(), false)) {
        copy->Release();
        return 2;
    }

    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new SetLayerDocumentHistoryProc(this, index, old));
    entry->redoSteps.Add(new SetLayerDocumentHistoryProc(this, index, copy));
    layers[index] = copy; // the array's reference moves from the old layer to the copy
    old->Release();
    PushHistory(entry, true);
    FullLayerWindowRefresh();
    UpdateCanvas(nullptr, false, false);
    RefreshPreview();
    return 0;
}
