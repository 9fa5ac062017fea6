// The sub-layer primitives of path layers (insert, remove, replace with their undo records, making a
// sub-layer current, the rename record) and the recomposition that keeps a live path layer's pixels
// equal to the composition of its sub-layers.
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kCommandRenameSubLayer = 33214;

// Edit operations of EditSubLayerDocumentHistoryProc.
constexpr int kEditInsert = 0;
constexpr int kEditRemove = 1;
constexpr int kEditReplace = 3;

// Composite flags: record the source alpha in the clip plane (a chain's base), and keep the
// destination's colour and alpha (a base that only lends its mask to the sub-layers it clips).
constexpr int kFlagRecordAlpha = 0x02;
constexpr int kFlagMaskOnly = 0x14;
// Mask mode: the source alpha is scaled by the clip plane.
constexpr uint8_t kMaskByClipPlane = 2;

void RefreshLayerRows(int layer)
{
    if (LayerDialog* dialog = MainLayerWindow()) {
        dialog->UpdatePropertyControls();
        dialog->RedrawLayerRows(layer);
    }
}

EditSubLayerDocumentHistoryProc* MakeEditStep(DocumentWindow* document, int operation, int layer, int subLayer,
                                              LayerObject* object, bool redraw, const VMRect* area)
{
    auto* step = new EditSubLayerDocumentHistoryProc(document, operation, layer, subLayer, object);
    step->refresh = redraw ? 1 : 0;
    if (area)
        step->area = *area;
    return step;
}

bool IsEmptyRect(const VMRect& r)
{
    return r.left > r.right || r.top > r.bottom;
}

// Widens r by the caller's extra area when that is a real one.
void AddArea(VMRect& r, const VMRect* area)
{
    if (area && area->IsSet())
        r.Union(*area);
}

bool ListHas(int count, const int* list, int value)
{
    for (int k = 0; k < count; k++) {
        if (list[k] == value)
            return true;
    }
    return false;
}

} // namespace

LayerObject* ResolveLivePathLayer(DocumentWindow& document, int& layer)
{
    if (layer < 0)
        layer = document.currentLayer;
    if (layer < 0 || layer >= document.layers.GetCount())
        return nullptr;
    LayerObject* object = document.layers[layer];
    return object && object->HasSubLayers(false) ? object : nullptr;
}

LayerObject* ResolveSubLayer(DocumentWindow& document, int& layer, int& subLayer)
{
    LayerObject* parent = ResolveLivePathLayer(document, layer);
    if (!parent)
        return nullptr;
    if (subLayer < 0)
        subLayer = parent->GetCurrentSubLayer();
    if (subLayer < 0 || subLayer >= parent->GetSubLayerCount())
        return nullptr;
    return parent->GetSubLayer(subLayer) ? parent : nullptr;
}

LayerDialog* MainLayerWindow()
{
    MainWindow* main = GetMainWindow();
    return main ? main->layerWindow : nullptr;
}

PathSelectStatus SubLayerSnapshot(int layer, int subLayer)
{
    PathSelectStatus status;
    if (subLayer < 0)
        return status;
    status.layer = layer;
    status.subLayer = subLayer;
    status.point = -1;
    status.part = kPathHitPending;
    status.parameter = 0.0;
    return status;
}

void AddSubLayerSteps(KRHistoryData& entry, KRHistoryProc* undo, KRHistoryProc* redo)
{
    if (undo && entry.undoSteps.InsertAt(0, undo) < 0)
        delete undo;
    if (redo && entry.redoSteps.Add(redo) < 0)
        delete redo;
}

void AppendSelectionStep(DocumentWindow& document, KRArray<KRHistoryProc*>& steps, int layer, int subLayer)
{
    auto* step = new PathSelectStatusHistoryProc(&document);
    step->status = SubLayerSnapshot(layer, subLayer);
    if (steps.Add(step) < 0)
        delete step;
}

// Composition runs from the bottom sub-layer (highest index) up. A sub-layer masked with the one below
// is clipped by the alpha its chain's base left in the clip plane (working plane 2); the base clears
// that plane once, when the chain begins. Both working planes belong to the selection mask's one
// allocation.
bool ComposeSubLayers(DocumentWindow& d, LayerObjectDraw* target, const VMRect& r, bool intoCompositeBuffer,
                      int indexCount, const int* indices, int group)
{
    const bool filtered = indexCount > 0 || group > 0;
    uint8_t* markPlane = d.selectionMask ? d.selectionMask + d.maskPlaneSize : nullptr;
    uint8_t* clipPlane = d.selectionMask ? markPlane + d.maskPlaneSize : nullptr;
    bool inChain = false;
    for (int i = target->GetSubLayerCount() - 1; i >= 0; i--) {
        auto* sub = dynamic_cast<LayerObjectDraw*>(target->GetSubLayer(i));
        if (!sub || !sub->HasPixels())
            continue;
        int flags = 0;
        LayerObject* above = i > 0 ? target->GetSubLayer(i - 1) : nullptr;
        if (above && above->maskWithBelow) {
            if (!inChain) {
                if (clipPlane) {
                    for (int y = r.top; y < r.bottom; y++)
                        std::memset(clipPlane + static_cast<ptrdiff_t>(y) * d.width + r.left, 0, r.right - r.left);
                }
                inChain = true;
                flags = kFlagRecordAlpha;
            }
        } else {
            inChain = false;
        }
        const bool selected = indexCount > 0 ? ListHas(indexCount, indices, i)
                                             : (group <= 0 || sub->GetGroup() == group) && sub->visible;
        if (!selected) {
            if (!filtered || !inChain)
                continue;
            flags |= kFlagMaskOnly;
        }
        const uint8_t maskMode = sub->maskWithBelow ? kMaskByClipPlane : 0;
        if (intoCompositeBuffer) {
            sub->Composite(d.composite, d.width, d.height, r, markPlane, flags, maskMode, nullptr, false, nullptr,
                           VMRect(), false);
        } else if (!sub->CompositeToLayer(target, r, true, markPlane, static_cast<uint8_t>(flags), maskMode)) {
            return false;
        }
    }
    return true;
}

// The reference on the new path is taken before the old one is let go, so holding the same path
// again keeps it alive.
void DocumentWindow::HoldEditedPath(PathObject* path)
{
    if (path == editPathObject)
        return;
    if (path)
        path->AddRef();
    if (editPathObject) {
        editPathObject->ResetPoints();
        editPathObject->Release();
    }
    editPathObject = path;
}

// The replay form of the layer window and the records: commits the pending edits, refreshes the
// layer window and holds the sub-layer's path.
int DocumentWindow::SelectSubLayer(int layer, int subLayer)
{
    return SelectSubLayer(layer, subLayer, false, false, true, false, true);
}

// With layer < 0 the current layer's own current sub-layer is taken and the argument ignored.
int DocumentWindow::SelectSubLayer(int layer, int subLayer, bool updateOverlays, bool noCommit,
                                   bool refreshLayerWindow, bool keepCurrentIfNone, bool holdPath)
{
    const bool useCurrent = layer < 0;
    LayerObject* object = ResolveLivePathLayer(*this, layer);
    if (!object)
        return -1;
    if (useCurrent)
        subLayer = object->GetCurrentSubLayer();
    if (subLayer < -1 || subLayer >= object->GetSubLayerCount())
        return -1;
    auto* pathLayer = dynamic_cast<LayerObjectPath*>(object);
    PathObject* path = holdPath && pathLayer && subLayer >= 0 ? pathLayer->GetPathAt(subLayer, false) : nullptr;
    if (!noCommit) {
        if (toolMode != -1 || !CommitPendingEdits())
            return -1;
    }
    if (updateOverlays)
        HideEditOverlays(false);
    const bool keep = keepCurrentIfNone && subLayer == -1;
    if (!keep)
        object->SetCurrentSubLayer(subLayer);
    editPathIndex.layer = layer;
    editPathIndex.subLayer = subLayer;
    if (subLayer >= 0)
        HoldEditedPath(path);
    if (updateOverlays)
        UpdateEditOverlays(false, -1);
    if (refreshLayerWindow) {
        if (LayerDialog* dialog = MainLayerWindow()) {
            if (!keep)
                dialog->SelectSubLayerRow(layer, subLayer);
            dialog->UpdatePropertyControls();
            dialog->RefreshList();
        }
    }
    return 0;
}

// A recomposition that finds nothing to compose (-1) after the sub-layer changed is no failure of
// the edit: only a memory error is passed on, so replay never mistakes a done step for a refused one.
int DocumentWindow::InsertSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData* entry, bool redraw,
                                   const VMRect* area, bool select)
{
    LayerObject* parent = ResolveLivePathLayer(*this, layer);
    if (!parent || !object)
        return -1;
    const int before = parent->GetCurrentSubLayer();
    const int n = parent->InsertSubLayer(subLayer, object);
    if (n < 0)
        return 2;
    if (entry) {
        EditSubLayerDocumentHistoryProc* undo = MakeEditStep(this, kEditRemove, layer, n, nullptr, redraw, area);
        EditSubLayerDocumentHistoryProc* redo = MakeEditStep(this, kEditInsert, layer, n, object, redraw, area);
        if (select) {
            undo->status = SubLayerSnapshot(layer, before);
            redo->status = SubLayerSnapshot(layer, n);
        }
        AddSubLayerSteps(*entry, undo, redo);
    }
    if (select)
        parent->SetCurrentSubLayer(n);
    if (!redraw)
        return 0;
    VMRect r;
    parent->GetSubLayerBounds(n, r);
    AddArea(r, area);
    if (IsEmptyRect(r)) {
        RefreshLayerRows(layer);
        return 0;
    }
    const int result = UpdatePathLayerRect(layer, &r, false, true, true, false, 0, nullptr, 0);
    return result > 0 ? result : 0;
}

int DocumentWindow::RemoveSubLayer(int layer, int subLayer, KRHistoryData* entry, bool redraw, const VMRect* area)
{
    return RemoveSubLayer(layer, subLayer, entry, redraw, area, false);
}

int DocumentWindow::RemoveSubLayer(int layer, int subLayer, KRHistoryData* entry, bool redraw, const VMRect* area,
                                   bool recordSelection)
{
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    LayerObject* object = parent->GetSubLayer(subLayer);
    // The edited path as a path hit; its undo gives back the point that was edited on it.
    PathSelectStatus edited;
    edited.layer = editPathIndex.layer;
    edited.subLayer = editPathIndex.subLayer;
    edited.point = -1;
    edited.part = kPathHitPending;
    if (entry) {
        EditSubLayerDocumentHistoryProc* undo = MakeEditStep(this, kEditInsert, layer, subLayer, object, redraw, area);
        if (recordSelection)
            undo->status = pathSelectStatus.IsSameHit(edited, true) ? pathSelectStatus : edited;
        AddSubLayerSteps(*entry, undo, MakeEditStep(this, kEditRemove, layer, subLayer, nullptr, redraw, area));
    }
    VMRect r;
    parent->GetSubLayerBounds(subLayer, r);
    AddArea(r, area);
    // The list's reference goes: without a record holding it the sub-layer is destroyed here.
    parent->RemoveSubLayer(subLayer);
    int result = 0;
    if (redraw) {
        const bool whole = IsEmptyRect(r);
        result = UpdatePathLayerRect(layer, whole ? nullptr : &r, whole, true, true, false, 0, nullptr, 0);
    }
    pathSelectStatus = edited;
    return result > 0 ? result : 0;
}

int DocumentWindow::ReplaceSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData* entry,
                                    bool refresh, const VMRect* area)
{
    return ReplaceSubLayer(layer, subLayer, object, entry, refresh, area, false);
}

int DocumentWindow::ReplaceSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData* entry, bool redraw,
                                    const VMRect* area, bool recordRedraw)
{
    if (!object)
        return -1;
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    LayerObject* old = parent->GetSubLayer(subLayer);
    if (!old->HasPixels())
        return -1;
    if (entry) {
        const bool replayRedraw = redraw || recordRedraw;
        AddSubLayerSteps(*entry, MakeEditStep(this, kEditReplace, layer, subLayer, old, replayRedraw, area),
                         MakeEditStep(this, kEditReplace, layer, subLayer, object, replayRedraw, area));
    }
    VMRect r;
    parent->GetSubLayerBounds(subLayer, r);
    parent->SetSubLayer(subLayer, object);
    parent->GetSubLayerBounds(subLayer, r);
    AddArea(r, area);
    if (!redraw)
        return 0;
    const bool whole = IsEmptyRect(r);
    const int result = UpdatePathLayerRect(layer, whole ? nullptr : &r, whole, true, true, false, 0, nullptr, 0);
    if (LayerDialog* dialog = MainLayerWindow()) {
        dialog->RedrawLayerRows(layer);
        dialog->UpdateTitle();
    }
    return result > 0 ? result : 0;
}

int DocumentWindow::GetFreeSubLayerGroup(int layer)
{
    LayerObject* object = layers[layer];
    int count = object ? object->GetSubLayerCount() : 0;
    int group = 1;
    for (int i = 0; i < count; i++) {
        LayerObject* sub = object->GetSubLayer(i);
        if (sub && sub->GetGroup() == group) {
            group++;
            i = -1;
        }
    }
    return group;
}

// The name block comes from the pixel heap like every saved block of a record, so a refused block
// means no record (null) rather than one that would restore an empty name.
CommandDocumentHistoryProc* DocumentWindow::CreateRenameSubLayerRecord(int layer, int subLayer)
{
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return nullptr;
    LayerObject* object = parent->GetSubLayer(subLayer);
    const KRString name = object->GetName();
    const char* text = name.GetData() ? name.GetData() : "";
    auto* record = new CommandDocumentHistoryProc(this, kCommandRenameSubLayer, layer, subLayer, 0);
    if (!record->SetSavedBlock(text, static_cast<int>(std::strlen(text)) + 1)) {
        delete record;
        return nullptr;
    }
    return record;
}

// Only the layer's blocks are allocated; the composition itself is ComposeSubLayers'.
int DocumentWindow::UpdatePathLayerRect(int layer, const VMRect* rect, bool whole, bool present,
                                        bool refreshLayerWindow, bool intoCompositeBuffer, int indexCount,
                                        const int* indices, int group)
{
    if (layer < 0)
        layer = currentLayer;
    if (layer < 0 || layer >= layers.GetCount())
        return -1;
    auto* target = dynamic_cast<LayerObjectDraw*>(layers[layer]);
    if (!target || !target->HasPixels())
        return -1;
    VMRect r;
    if (rect) {
        r = *rect;
    } else {
        target->GetBounds(r, true, false);
        for (int i = 0; i < target->GetSubLayerCount(); i++) {
            if (LayerObject* sub = target->GetSubLayer(i))
                sub->GetBounds(r, true, false);
        }
    }
    if (IsEmptyRect(r))
        return -1;
    // The working planes are canvas-sized: nothing outside the canvas may be composed or cleared.
    r = RectIntersection(r, VMRect(0, 0, width, height));
    if (r.left >= r.right || r.top >= r.bottom)
        return -1;
    if (intoCompositeBuffer) {
        if (!composite)
            return -1;
        if (!rect || whole)
            KRPixel64Fill(composite, width, height, 0, 0, 0, width, height);
        else
            KRPixel64Fill(composite, width, height, 0, r.left, r.top, r.right, r.bottom);
    } else {
        if (whole)
            target->ClearAll();
        else
            target->ClearRect(r, 0);
        if (target->GetBlock(r) < 0)
            return 2;
    }

    if (!ComposeSubLayers(*this, target, r, intoCompositeBuffer, indexCount, indices, group))
        return 2;
    if (intoCompositeBuffer)
        return 0;

    if (present) {
        VMRect shown = r;
        if (outlineDrawn)
            AddSelectionOutlineBounds(shown);
        if (CompositeRect(shown, false, false, false, 0, nullptr, 0, true, true) <= 0)
            PresentRect(nullptr, &shown, true, true, false, false, true);
        MainWindow* main = GetMainWindow();
        if (PreviewWindow* preview = main ? main->previewWindow : nullptr; preview && preview->shownDocument)
            preview->UpdateImage(&r, false, true);
    }
    if (refreshLayerWindow)
        RefreshLayerRows(layer);
    return 0;
}

// The form the drawing tools, the text commit, the transform and pixel undo use: recompose only,
// since they composite and present the canvas themselves; an empty rectangle means the whole layer.
void DocumentWindow::UpdatePathLayerRect(int layer, const VMRect& rect)
{
    const bool whole = IsEmptyRect(rect) || rect.GetWidth() <= 0 || rect.GetHeight() <= 0;
    UpdatePathLayerRect(layer, whole ? nullptr : &rect, whole, false, false, false, 0, nullptr, 0);
}

int DocumentWindow::UpdatePathLayer(int layer, const VMRect* rect, bool present, bool refreshLayerWindow)
{
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer])
        return 0;
    if (!layers[layer]->HasSubLayers(false)) {
        RefreshLayerRows(layer);
        return 0;
    }
    const bool whole = !rect || IsEmptyRect(*rect) || rect->GetWidth() <= 0 || rect->GetHeight() <= 0;
    return UpdatePathLayerRect(layer, whole ? nullptr : rect, whole, present, refreshLayerWindow, false, 0, nullptr,
                               0);
}

// A sub-layer that fails to draw stops the loop; what was gathered is still recomposed, and then
// the drawing failure is reported rather than lost behind the recomposition's success.
int DocumentWindow::RebuildPathLayer(int layer, bool rebuildGeometry, bool present)
{
    LayerObject* object = ResolveLivePathLayer(*this, layer);
    if (!object)
        return -1;
    auto* pathLayer = dynamic_cast<LayerObjectDraw*>(object);
    VMRect area;
    if (pathLayer) {
        pathLayer->GetBounds(area, true, false);
        if (pathLayer->HasPixels())
            pathLayer->ClearAll();
    }
    int renderError = 0;
    for (int i = 0; i < object->GetSubLayerCount() && renderError == 0; i++) {
        LayerObject* sub = object->GetSubLayer(i);
        if (!sub)
            continue;
        VMRect bounds;
        object->GetSubLayerBounds(i, bounds);
        // Without the text editor nothing would be drawn into the stroke buffer, and pasting it would
        // put stale pixels into the text: the text keeps the pixels it has.
        if (sub->IsText(false) && EnsureTextEditor()) {
            auto* text = static_cast<LayerObjectText*>(sub);
            RenderTextToBuffer(&text->text, true, true);
            text->ClearAll();
            if (strokeBuffer && !text->PasteImage(strokeBuffer, width, height, false, nullptr, VMRect()))
                renderError = 2;
        } else if (sub->IsPath(false)) {
            const int drawn = RenderPath(layer, i, rebuildGeometry ? 1 : 0, nullptr, 0);
            if (drawn != 0 && drawn != -1)
                renderError = drawn;
        }
        object->GetSubLayerBounds(i, bounds);
        if (!IsEmptyRect(bounds))
            area.Union(bounds);
    }
    int result = 0;
    if (object->HasSubLayers(false)) {
        const bool whole = IsEmptyRect(area);
        result = UpdatePathLayerRect(layer, whole ? nullptr : &area, whole, present, present, false, 0, nullptr, 0);
    } else {
        RefreshLayerRows(layer);
    }
    if (result > 0)
        return result;
    return renderError > 0 ? renderError : result;
}
