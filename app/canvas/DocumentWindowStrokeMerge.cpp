// The stroke-buffer merge: the one place where drawn pixels reach a layer. Every drawing tool renders
// into the stroke buffer and then merges it here, with the undo record of the pixels it covers, and
// the commit sequence the tools run around the merge.
#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

bool Contains(const VMRect& outer, const VMRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The saved-pixels record that the entry's first merge left, which later merges of the same entry grow.
// Records are inserted at the front, so that first record sits at the end of the undo list.
SetImageDocumentHistoryProc* FirstSavedPixels(KRHistoryData* entry)
{
    const int count = entry->undoSteps.GetCount();
    return count > 0 ? dynamic_cast<SetImageDocumentHistoryProc*>(entry->undoSteps[count - 1]) : nullptr;
}

// The layer (subLayer < 0) or sub-layer a merge writes to; a negative layer is the current one.
LayerObject* StrokeTarget(DocumentWindow& document, int layer, int subLayer)
{
    const int index = layer < 0 ? document.currentLayer : layer;
    if (index < 0 || index >= document.layers.GetCount())
        return nullptr;
    LayerObject* target = document.layers[index];
    if (subLayer < 0)
        return target;
    return subLayer < target->GetSubLayerCount() ? target->GetSubLayer(subLayer) : nullptr;
}

// Grows the record's saved block to the union with rect. The target is still untouched by the merge
// that asks, so the strips around the old block read the pixels from before the entry's first merge,
// and undo restores the whole union. False when the pixel heap refuses the larger block (the record
// keeps its old one).
bool GrowSavedPixels(DocumentWindow& document, SetImageDocumentHistoryProc& record, const VMRect& rect)
{
    const VMRect old = record.rect;
    const VMRect u(std::min(old.left, rect.left), std::min(old.top, rect.top), std::max(old.right, rect.right),
                   std::max(old.bottom, rect.bottom));
    const int uw = u.GetWidth();
    const int ow = old.GetWidth();
    LayerObject* target = StrokeTarget(document, record.layer, record.subLayer);
    // The old block fills its place and the target the strips, so only a target that leaves gaps
    // needs the block cleared first.
    const bool oldCopied = record.pixels || ow <= 0 || old.GetHeight() <= 0;
    KRPixel64* pixels = AllocSavedPixels(oldCopied ? target : nullptr, u);
    if (!pixels)
        return false;
    if (record.pixels && ow > 0) {
        for (int y = old.top; y < old.bottom; y++)
            std::memcpy(pixels + static_cast<ptrdiff_t>(y - u.top) * uw + (old.left - u.left),
                        record.pixels + static_cast<ptrdiff_t>(y - old.top) * ow, ow * sizeof(KRPixel64));
    }
    if (target && target->HasPixels()) {
        const VMRect strips[4] = {
            VMRect(u.left, old.top, old.left, old.bottom),   // left, beside the old rows
            VMRect(old.right, old.top, u.right, old.bottom), // right, beside the old rows
            VMRect(u.left, u.top, u.right, old.top),         // top, the full width
            VMRect(u.left, old.bottom, u.right, u.bottom),   // bottom, the full width
        };
        for (const VMRect& strip : strips) {
            if (strip.GetWidth() > 0 && strip.GetHeight() > 0)
                target->CopyPixels(pixels, u, strip);
        }
    }
    FreePixelMemory(record.pixels);
    record.pixels = pixels;
    record.rect = u;
    return true;
}

// Marks a text layer, path layer or path sub-layer that is still in its vector form as turned into
// pixels, with the records that take the flag back on undo and set it again on redo.
void MarkRasterised(DocumentWindow& document, KRHistoryData* entry, int layer, int subLayer)
{
    CommandDocumentHistoryProc* redo = nullptr;
    RestoreCommandDocumentHistoryProc* undo =
        MarkRasterisedWithRecords(&document, StrokeTarget(document, layer, subLayer), layer, subLayer, &redo);
    if (!undo)
        return;
    if (entry->undoSteps.InsertAt(0, undo) < 0)
        delete undo;
    // Redo marks the target before the drawing replays: a drawing on a path still in path form would
    // replace its pixels rather than paint over them.
    if (entry->redoSteps.InsertAt(0, redo) < 0)
        delete redo;
}

} // namespace

// 0 done (also when there is nothing to merge), 2 when the pixel heap refuses a saved block or the
// target's tiles, or the positive result of CheckMemoryLimit while recompositing. strokeMergeChanged
// tells the caller whether the target's pixels had changed before a failure: the memory check runs
// after the merge, and such a change needs its undo entry kept.
int DocumentWindow::CommitStrokeBuffer(const VMRect& rect, bool erase, int layer, KRHistoryData* entry,
                                       bool extendRecord, bool markRasterised, bool useSelection, bool honourProtect,
                                       const VMRect* mergeRect, int subLayer, bool recordFlag, bool skipRefresh)
{
    strokeMergeChanged = 0;
    if (rect.right < rect.left || rect.bottom < rect.top)
        return 0;
    const VMRect r(std::max(0, rect.left), std::max(0, rect.top), std::min(rect.right, width),
                   std::min(rect.bottom, height));
    if (r.right <= r.left || r.bottom <= r.top)
        return 0;

    // A brush stroke is merged and recomposited only in the blocks it reached: elsewhere in its
    // rectangle the stroke changed no pixel of the buffer. The undo record still keeps the whole
    // rectangle. A merge over the whole rectangle reads the blocks the stroke never cleared too, so
    // they are cleared first. The map serves this one merge; whatever writes the buffer next starts
    // anew.
    const VMRect* parts = nullptr;
    int partCount = -1;
    if (!mergeRect && subLayer < 0 && strokeBlocks.Covers(rect) && strokeBlocks.Covers(strokeRect))
        partCount = strokeBlocks.GetParts(r, parts);
    if (partCount < 0 && strokeBlocks.Clears(rect) && strokeBlocks.Clears(strokeRect))
        strokeBlocks.Clear(mergeRect ? *mergeRect : r);
    strokeBlocks.End();
    if (partCount < 0) {
        parts = &r;
        partCount = 1;
    }

    if (entry) {
        SetImageDocumentHistoryProc* saved = FirstSavedPixels(entry);
        if (extendRecord && saved && saved->layer == layer && saved->subLayer == subLayer) {
            if (!Contains(saved->rect, r) && !GrowSavedPixels(*this, *saved, r))
                return 2;
        } else {
            SetImageDocumentHistoryProc* record = SetImageDocumentHistoryProc::Create(this, r, layer, subLayer,
                                                                                    recordFlag);
            if (!record)
                return 2;
            if (entry->undoSteps.InsertAt(0, record) < 0) {
                delete record;
                return 2;
            }
            if (markRasterised)
                MarkRasterised(*this, entry, layer, subLayer);
        }
    }

    const int index = layer < 0 ? currentLayer : layer;
    bool subLayerMerged = false;
    if (index >= 0 && index < layers.GetCount() && layers[index]->HasPixels() && strokeBuffer) {
        // An empty selection limits nothing: the whole stroke goes in.
        const uint8_t* mask = useSelection && selectedCount > 0 ? selectionMask : nullptr;
        const VMRect& area = mergeRect ? *mergeRect : r;
        LayerObject* target = layers[index];
        if (subLayer >= 0) {
            target = StrokeTarget(*this, index, subLayer);
            if (target && target->HasPixels()) {
                // A path still in path form shows its last rendering; the new one replaces it whole.
                if (target->IsPath(false)) {
                    if (auto* path = dynamic_cast<LayerObjectDraw*>(target))
                        path->ClearAll();
                    strokeMergeChanged = 1;
                }
                if (!target->PastePixels(strokeBuffer, width, height, area, erase, mask, selectionBounds,
                                         honourProtect))
                    return 2;
                strokeMergeChanged = 1;
                subLayerMerged = true;
            }
        } else {
            auto* draw = dynamic_cast<LayerObjectDraw*>(target);
            const bool pasted =
                draw && !mergeRect
                    ? draw->PastePixelParts(strokeBuffer, width, height, r, parts, partCount, erase, mask,
                                            selectionBounds, honourProtect)
                    : target->PastePixels(strokeBuffer, width, height, area, erase, mask, selectionBounds,
                                          honourProtect);
            if (!pasted)
                return 2;
            strokeMergeChanged = 1;
        }
    }

    if (skipRefresh) {
        if (subLayer >= 0)
            RefreshLayerRow(index, subLayer, false);
        return 0;
    }
    // A path layer shows the composite of its sub-layers, so the painted one is composited again.
    if (subLayerMerged)
        UpdatePathLayerRect(index, r);
    // As for any composite outside the transform preview, the preview's last footprint no longer holds.
    transformFootprint.valid = 0;
    const int memory = CompositeParts(parts, partCount, false, false, false, 0, nullptr, 0, true, true);
    if (memory > 0)
        return memory;
    RefreshLayerRow(index, subLayer, true);
    if (PreviewWindow* preview = GetMainWindow() ? GetMainWindow()->previewWindow : nullptr;
        preview && preview->shownDocument == this)
        preview->UpdateImage(&r, false, true);
    return 0;
}

// The commit that ends every drawing tool once it has drawn into the stroke buffer: the undo entry
// with the tool's redo record (a replay brings its own entry, or none), the merge, the presentation
// and the push. Returns 0 or the merge's error for the caller to show.
int DocumentWindow::CommitToolStroke(const TabletStatus& release, KRHistoryData* replayEntry, bool replay,
                                     bool gradation)
{
    if (!strokeRect.IsSet()) {
        // Nothing was drawn: the samples of a dropped freehand stroke go with it, and the buffer is
        // no longer the stroke's.
        strokeBlocks.End();
        if (!replay) {
            delete strokeSamples;
            strokeSamples = nullptr;
        }
        return 0;
    }
    KRHistoryData* own = nullptr;
    if (!replay)
        own = new KRHistoryData(nullptr, new DrawBrushDocumentHistoryProc(this, release));
    KRHistoryData* entry = replay ? replayEntry : own;
    const int result = CommitStrokeBuffer(strokeRect, gradation ? false : strokeErase != 0, strokeLayer, entry, true,
                                          true, true, true, nullptr, strokeSubLayer, false, false);
    if (result != 0) {
        // Once the layer has changed its entry must be pushed, or that change could not be undone.
        if (own && strokeMergeChanged)
            PushHistory(own, true);
        else
            delete own;
        return result;
    }
    PresentRect(nullptr, &strokeRect, true, true, false, false, true);
    if (own) {
        PushHistory(own, true);
        UpdateUndoState();
    }
    return 0;
}

// Only the layer window that shows this document is refreshed.
void DocumentWindow::RefreshLayerRow(int layer, int subLayer, bool controls)
{
    LayerDialog* dialog = GetMainWindow() ? GetMainWindow()->layerWindow : nullptr;
    if (!dialog || dialog->document != this)
        return;
    if (controls) {
        dialog->UpdateBlendMode();
        dialog->UpdateOpacity();
        dialog->UpdateMaskCheck();
        dialog->UpdateProtectOpacityCheck();
    }
    dialog->RedrawLayerRows(layer);
    if (subLayer >= 0) {
        if (dialog->ShowsSubLayers(layer))
            dialog->SelectSubLayerRow(layer, subLayer);
        dialog->UpdateTitle();
    }
}
