// The sub-layer commands of path layers: the twins of the layer commands (add, delete, duplicate,
// selection to sub-layer, tiling, merges, order, name, properties, visibility), making a path layer
// from the edited path and discarding a path layer's sub-layers. Each follows the layer-command
// frame; the change goes through the sub-layer primitives or the path operations, and the path
// layer's pixels are recomposed afterwards. Once a change is made its entry is pushed even when the
// recomposition then runs out of memory: dropping it would leave the change without an undo and lose
// the sub-layers that only the entry still holds.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/ImageBlock.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kCommandMergeSubLayerDown = 32855;
constexpr int kCommandMergeSubLayers = 32867;
constexpr int kCommandRenameSubLayer = 33214;
constexpr int kCommandHide = 33095;
constexpr int kCommandShow = 33097;
constexpr int kCommandToTop = 33107;
constexpr int kCommandUp = 33108;
constexpr int kCommandDown = 33109;
constexpr int kCommandToBottom = 33110;
constexpr int kCommandMoveToRow = 145;
constexpr int kPropertyBlendMode = 142;
constexpr int kPropertyOpacity = 143;
constexpr int kPropertyMaskWithBelow = 144;
constexpr int kPropertyProtectOpacity = 157;
constexpr int kTextTool = 14;
// A sub-layer name holds at most this many bytes.
constexpr int kMaxNameBytes = 60;
// The composite flag that draws at full opacity: the pixels go into a copy that keeps the opacity.
constexpr int kCompositeFullOpacity = 0x20000;

// The refusal of every command: nothing runs while a pointer operation holds the document.
bool Busy(const DocumentWindow& document)
{
    return document.toolMode != -1;
}

// The refusal and the checks of a command on one sub-layer: the path layer, or null.
LayerObject* IdleSubLayer(DocumentWindow& document, int& layer, int& subLayer)
{
    return Busy(document) ? nullptr : ResolveSubLayer(document, layer, subLayer);
}

void SelectAfterCommand(DocumentWindow& document, int layer, int subLayer)
{
    document.SelectSubLayer(layer, subLayer, false, true, true, false, true);
}

// The row, the title and the preview after a sub-layer's look changed.
void RefreshSubLayerRow(DocumentWindow& document, int layer)
{
    if (LayerDialog* dialog = MainLayerWindow()) {
        dialog->RedrawLayerRows(layer);
        dialog->UpdateTitle();
    }
    document.RefreshPreview();
}

// The undo and the redo step of one command share its list of sub-layers.
PathCommandHistoryProc* MakePathCommand(DocumentWindow* document, int command, int layer,
                                        const KRArrayObject<int>& paths, bool flag, int value)
{
    auto* step = new PathCommandHistoryProc(document);
    step->command = command;
    step->layer = layer;
    step->paths = paths;
    step->flag = flag ? 1 : 0;
    step->value = value;
    return step;
}

// A name that the frame's unique-name rule gave, or not; the merges keep the user's names.
bool IsDefaultName(LayerObject* layer)
{
    return DocumentWindow::IsDefaultLayerName(layer->GetName());
}

// x mod m in 0..m-1 for any sign of x.
int Wrap(int x, int m)
{
    const int r = x % m;
    return r < 0 ? r + m : r;
}

// Repeats the pixels [l, r) of the row over the rest of it, aligned to l, in whole runs.
void TileRow(KRPixel64* row, int width, int l, int r)
{
    const int w = r - l;
    for (int x = r; x < width; x += w)
        std::memcpy(row + x, row + l, sizeof(KRPixel64) * std::min(w, width - x));
    for (int x = 0; x < l;) {
        const int offset = Wrap(x - l, w);
        const int run = std::min(w - offset, l - x);
        std::memcpy(row + x, row + l + offset, sizeof(KRPixel64) * run);
        x += run;
    }
}

} // namespace

// Puts a new sub-layer at the index, above the one that was there, as one entry with the selection
// before and after, and makes it current.
static int InsertMadeSubLayer(DocumentWindow& d, int layer, int subLayer, int before, LayerObject* object)
{
    object->AddRef();
    auto* entry = new KRHistoryData();
    const int result = d.InsertSubLayer(layer, subLayer, object, entry, true, nullptr, false);
    object->Release();
    if (result < 0) {
        delete entry;
        return result;
    }
    AppendSelectionStep(d, entry->undoSteps, layer, before);
    AppendSelectionStep(d, entry->redoSteps, layer, subLayer);
    d.PushHistory(entry, true);
    SelectAfterCommand(d, layer, subLayer);
    return result;
}

// The add commands share everything but the object they make.
static int AddSubLayerObject(DocumentWindow& d, int layer, int subLayer, bool text)
{
    if (Busy(d))
        return -1;
    LayerObject* parent = ResolveLivePathLayer(d, layer);
    if (!parent)
        return -1;
    const int before = parent->GetCurrentSubLayer();
    if (subLayer < 0)
        subLayer = std::max(before, 0);
    else if (subLayer >= parent->GetSubLayerCount())
        return -1;
    if (!d.CommitPendingEdits())
        return -1;
    LayerObjectDraw* object = nullptr;
    if (text) {
        auto* layerText = new LayerObjectText(&d, d.MakeUniqueLayerName("テキストレイヤー").GetData(), d.width, d.height);
        layerText->rasterised = 0;
        object = layerText;
    } else {
        object = new LayerObjectDraw(&d, d.MakeUniqueLayerName("描画レイヤー").GetData(), d.width, d.height);
    }
    const int result = InsertMadeSubLayer(d, layer, subLayer, before, object);
    if (result < 0)
        return result;
    MainWindow* main = GetMainWindow();
    if (text && main && main->modeToolBar && main->modeToolBar->currentTool != kTextTool) {
        if (main->modeToolBar->editMode == 0)
            main->modeToolBar->SetToolMode(kTextTool, true, &d);
        else
            main->modeToolBar->drawingModeTool = kTextTool;
    }
    if (LayerDialog* dialog = MainLayerWindow(); dialog && !dialog->subLayerOption) {
        dialog->subLayerOption = 1;
        dialog->RebuildList();
    }
    return result;
}

int DocumentWindow::AddDrawSubLayer(int layer, int subLayer)
{
    return AddSubLayerObject(*this, layer, subLayer, false);
}

int DocumentWindow::AddTextSubLayer(int layer, int subLayer)
{
    return AddSubLayerObject(*this, layer, subLayer, true);
}

// The text tool's form: a new text sub-layer of the current path layer, its index or -1; a failure
// with a message has shown it.
int DocumentWindow::AddTextSubLayer()
{
    const int layer = currentLayer;
    const int result = AddTextSubLayer(-1, -1);
    if (result > 0 && GetMainWindow())
        GetMainWindow()->ShowError(result);
    if (result != 0 || layer < 0 || layer >= layers.GetCount())
        return -1;
    return layers[layer]->GetCurrentSubLayer();
}

// The sub-layer made current afterwards is the one that took the deleted one's place, or the new
// last one; none when the layer is left empty.
int DocumentWindow::DeleteSubLayer(int layer, int subLayer, bool fromHistory)
{
    LayerObject* parent = IdleSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    KRHistoryData* entry = fromHistory ? nullptr : new KRHistoryData();
    const int current = parent->GetCurrentSubLayer();
    const int count = parent->GetSubLayerCount();
    const int result = RemoveSubLayer(layer, subLayer, entry, true, nullptr, true);
    if (result < 0) {
        delete entry;
        return result;
    }
    const int next = std::min(count - 2, current);
    if (entry) {
        AppendSelectionStep(*this, entry->undoSteps, layer, current);
        AppendSelectionStep(*this, entry->redoSteps, layer, next);
        PushHistory(entry, true);
    }
    SelectAfterCommand(*this, layer, next);
    return result;
}

int DocumentWindow::DuplicateSubLayer(int layer, int subLayer)
{
    LayerObject* parent = IdleSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    const int before = parent->GetCurrentSubLayer();
    LayerObject* copy = parent->GetSubLayer(subLayer)->Clone(true, true, true, 0, 0);
    if (!copy)
        return 2;
    return InsertMadeSubLayer(*this, layer, subLayer, before, copy);
}

// A white sub-layer whose alpha is the selection.
int DocumentWindow::SelectionToSubLayer(int layer, int subLayer)
{
    if (Busy(*this) || selectedCount <= 0 || !selectionMask)
        return -1;
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    const int before = parent->GetCurrentSubLayer();
    auto* object = new LayerObjectDraw(this, MakeUniqueLayerName("描画レイヤー").GetData(), width, height);
    const VMRect area(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1, selectionBounds.bottom + 1);
    if (object->GetBlock(area) < 0) {
        delete object;
        return 2;
    }
    object->ClearRect(area, 0x00FFFFFF);
    if (!object->SetChannel(3, selectionMask, width, height, area)) {
        delete object;
        return 2;
    }
    return InsertMadeSubLayer(*this, layer, subLayer, before, object);
}

// The selection's rectangle repeats over the whole canvas, aligned to its own position, in a copy of
// the sub-layer that takes its place; the old one stays in the entry for undo.
int DocumentWindow::TileSelectionInSubLayer(int layer, int subLayer)
{
    if (Busy(*this) || selectedCount <= 0 || !strokeBuffer)
        return -1;
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    auto* old = dynamic_cast<LayerObjectDraw*>(parent->GetSubLayer(subLayer));
    if (!old || !old->HasPixels())
        return -1;
    const VMRect area(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1, selectionBounds.bottom + 1);
    if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.left >= area.right ||
        area.top >= area.bottom)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    auto* copy = dynamic_cast<LayerObjectDraw*>(old->Clone(false, false, false, 0, 0));
    if (!copy)
        return 2;
    copy->AddRef();
    old->AddRef();
    const VMRect canvas(0, 0, width, height);
    auto* entry = new KRHistoryData();
    auto* undo = new EditSubLayerDocumentHistoryProc(this, 3, layer, subLayer, old);
    undo->area = canvas;
    auto* redo = new EditSubLayerDocumentHistoryProc(this, 3, layer, subLayer, copy);
    redo->area = canvas;
    AddSubLayerSteps(*entry, undo, redo);
    parent->SetSubLayer(subLayer, copy);
    if (copy->IsText(false) || copy->IsPathLayer(false) || copy->IsPath(false))
        copy->SetRasterised(true);

    KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
    old->Composite(strokeBuffer, width, height, area, nullptr, kCompositeFullOpacity, 0, nullptr, false, selectionMask,
                   selectionBounds, false);
    for (int y = area.top; y < area.bottom; y++)
        TileRow(strokeBuffer + static_cast<ptrdiff_t>(y) * width, width, area.left, area.right);
    for (int y = 0; y < height; y++) {
        if (y >= area.top && y < area.bottom)
            continue;
        const int source = area.top + Wrap(y - area.top, area.GetHeight());
        std::memcpy(strokeBuffer + static_cast<ptrdiff_t>(y) * width,
                    strokeBuffer + static_cast<ptrdiff_t>(source) * width, sizeof(KRPixel64) * width);
    }
    // A paste the heap refuses leaves the copy empty: the old sub-layer goes back and nothing is
    // recorded, so the document is as it was.
    if (!copy->PastePixels(strokeBuffer, width, height, canvas, false, nullptr, VMRect(), false)) {
        parent->SetSubLayer(subLayer, old);
        old->Release();
        copy->Release();
        delete entry;
        return 2;
    }
    old->Release();
    copy->Release();
    PushHistory(entry, true);
    const int result = UpdatePathLayerRect(layer, nullptr, true, true, false, false, 0, nullptr, 0);
    if (LayerDialog* dialog = MainLayerWindow())
        dialog->UpdateBlendMode();
    RefreshSubLayerRow(*this, layer);
    return result > 0 ? result : 0;
}

// The undo steps put back both sub-layers and then delete the merged one, which by then stands at
// lower + 1; the last step's index field is the complement of the sub-layer to make current should
// the delete refuse.
int DocumentWindow::MergeSubLayerDown(int layer, int lower, int64_t upperIndex, bool fromHistory)
{
    const int upper = static_cast<int>(upperIndex);
    if (Busy(*this))
        return -1;
    LayerObject* parent = ResolveLivePathLayer(*this, layer);
    if (!parent)
        return -1;
    const int count = parent->GetSubLayerCount();
    if (upper < 0 || lower >= count || upper >= lower)
        return -1;
    LayerObject* upperObject = parent->GetSubLayer(upper);
    LayerObject* lowerObject = parent->GetSubLayer(lower);
    if (!upperObject || !lowerObject)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    const int pair[2] = {upper, lower};
    const VMRect canvas(0, 0, width, height);
    int result = UpdatePathLayerRect(layer, &canvas, false, false, false, true, 2, pair, 0);
    if (result > 0)
        return result;
    VMRect bounds;
    if (composite)
        KRPixel64GetBounds(bounds, composite, width, height, nullptr);
    const KRString name =
        IsDefaultName(lowerObject) && !IsDefaultName(upperObject) ? upperObject->GetName() : lowerObject->GetName();
    auto* merged = new LayerObjectDraw(this, name.GetData() ? name.GetData() : "", width, height);
    merged->blendMode = lowerObject->blendMode;
    merged->maskWithBelow = lowerObject->maskWithBelow;
    merged->protectOpacity = lowerObject->protectOpacity;
    merged->group = lowerObject->GetGroup();
    if (bounds.IsSet() && !merged->CopyFromBuffer(composite, canvas, bounds)) {
        delete merged;
        return 2;
    }
    merged->AddRef();
    upperObject->AddRef();
    lowerObject->AddRef();
    KRHistoryData* entry = nullptr;
    if (!fromHistory && !offscreen) {
        entry = new KRHistoryData();
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandMergeSubLayerDown, layer, lower, upper));
        auto* restoreUpper = new RestoreCommandDocumentHistoryProc(this, kCommandMergeSubLayerDown, layer, upper, 0);
        restoreUpper->HoldLayer(upperObject);
        auto* restoreLower = new RestoreCommandDocumentHistoryProc(this, kCommandMergeSubLayerDown, layer, lower, 0);
        restoreLower->HoldLayer(lowerObject);
        // With no current sub-layer the plain complement would be 0, which the record reads as an
        // insert of the object in its last field: the merged one's index stands in.
        const int current = parent->GetCurrentSubLayer();
        entry->undoSteps.Add(restoreUpper);
        entry->undoSteps.Add(restoreLower);
        entry->undoSteps.Add(new RestoreCommandDocumentHistoryProc(this, kCommandMergeSubLayerDown, layer,
                                                                   ~(current >= 0 ? current : upper), lower + 1));
    }
    parent->RemoveSubLayer(lower);
    parent->RemoveSubLayer(upper);
    result = InsertSubLayer(layer, upper, merged, nullptr, true, nullptr, false);
    if (parent->GetSubLayer(upper) != merged) {
        // The list could not take the merged one: both sub-layers go back and nothing is recorded.
        parent->InsertSubLayer(upper, upperObject);
        parent->InsertSubLayer(lower, lowerObject);
        delete entry;
        entry = nullptr;
        result = 2;
    } else {
        const int shown = UpdatePathLayer(layer, nullptr, true, false);
        result = result > 0 ? result : (shown > 0 ? shown : 0);
    }
    upperObject->Release();
    lowerObject->Release();
    merged->Release();
    if (entry)
        PushHistory(entry, true);
    FullLayerWindowRefresh();
    return result;
}

// Hidden sub-layers are never drawn into the result, even when "all" are merged: they only vanish.
int DocumentWindow::MergeSubLayers(int layer, bool visibleOnly, int64_t groupValue, bool fromHistory)
{
    const int group = static_cast<int>(groupValue);
    if (Busy(*this))
        return -1;
    LayerObject* parent = ResolveLivePathLayer(*this, layer);
    if (!parent || parent->GetSubLayerCount() == 0)
        return -1;
    KRArray<int> matches;
    VMRect bounds;
    for (int j = 0; j < parent->GetSubLayerCount(); j++) {
        LayerObject* sub = parent->GetSubLayer(j);
        if (!sub)
            continue;
        const bool match = group >= 1 ? sub->GetGroup() == group : (!visibleOnly || sub->visible);
        if (!match)
            continue;
        if (matches.Add(j) < 0)
            return 2;
        sub->GetBounds(bounds, true, false);
    }
    const int n = matches.GetCount();
    if (n < 2)
        return -1;
    const int highest = matches[n - 1];
    if (!CommitPendingEdits())
        return -1;
    bounds = bounds.IsSet() ? RectIntersection(bounds, VMRect(0, 0, width, height)) : bounds;
    const bool hasArea = bounds.left < bounds.right && bounds.top < bounds.bottom;
    if (hasArea) {
        const int composed = UpdatePathLayerRect(layer, &bounds, false, false, false, true, 0, nullptr, group);
        if (composed > 0)
            return composed;
    }
    LayerObject* named = parent->GetSubLayer(highest);
    if (IsDefaultName(named)) {
        for (int k = 0; k < n; k++) {
            LayerObject* other = parent->GetSubLayer(matches[k]);
            if (matches[k] != highest && !IsDefaultName(other)) {
                named = other;
                break;
            }
        }
    }
    const KRString name = named->GetName();
    auto* merged = new LayerObjectDraw(this, name.GetData() ? name.GetData() : "", width, height);
    merged->group = group >= 1 ? group : 0;
    if (hasArea && !merged->CopyFromBuffer(composite, VMRect(0, 0, width, height), bounds)) {
        delete merged;
        return 2;
    }
    merged->AddRef();
    KRArray<LayerObject*> removed;
    for (int k = 0; k < n; k++) {
        LayerObject* sub = parent->GetSubLayer(matches[k]);
        sub->AddRef();
        removed.Add(sub);
    }
    KRHistoryData* entry = nullptr;
    if (!fromHistory && !offscreen) {
        entry = new KRHistoryData();
        entry->redoSteps.Add(
            new CommandDocumentHistoryProc(this, kCommandMergeSubLayers, layer, visibleOnly ? 1 : 0, group));
        for (int k = 0; k < n; k++) {
            auto* restore = new RestoreCommandDocumentHistoryProc(this, kCommandMergeSubLayers, layer, matches[k], 0);
            restore->HoldLayer(parent->GetSubLayer(matches[k]));
            entry->undoSteps.Add(restore);
        }
        const int current = parent->GetCurrentSubLayer();
        entry->undoSteps.Add(new RestoreCommandDocumentHistoryProc(
            this, kCommandMergeSubLayers, layer, ~(current >= 0 ? current : highest - n + 1), highest + 1));
    }
    for (int k = n - 1; k >= 0; k--)
        parent->RemoveSubLayer(matches[k]);
    const int at = highest - n + 1;
    int result = InsertSubLayer(layer, at, merged, nullptr, true, nullptr, false);
    if (parent->GetSubLayer(at) != merged) {
        // The list could not take the merged one: every sub-layer goes back and nothing is recorded.
        for (int k = 0; k < n; k++)
            parent->InsertSubLayer(matches[k], removed[k]);
        delete entry;
        entry = nullptr;
        result = 2;
    } else {
        const int shown = UpdatePathLayer(layer, nullptr, true, false);
        result = result > 0 ? result : (shown > 0 ? shown : 0);
    }
    for (int k = 0; k < removed.GetCount(); k++)
        removed[k]->Release();
    merged->Release();
    if (entry)
        PushHistory(entry, true);
    FullLayerWindowRefresh();
    return result;
}

// The move itself is the path operation's; a move it refuses records nothing, selects nothing and
// hands back its result.
int DocumentWindow::MoveSubLayer(int layer, int subLayer, int command)
{
    LayerObject* parent = IdleSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    const int last = parent->GetSubLayerCount() - 1;
    int target = -1;
    switch (command) {
    case kCommandToTop: target = subLayer == 0 ? -1 : 0; break;
    case kCommandUp: target = subLayer == 0 ? -1 : subLayer - 1; break;
    case kCommandDown: target = subLayer >= last ? -1 : subLayer + 1; break;
    case kCommandToBottom: target = subLayer >= last ? -1 : last; break;
    case kCommandMoveToRow: {
        const int current = parent->GetCurrentSubLayer();
        target = current < 0 || current == subLayer ? -1 : current;
        break;
    }
    default: break;
    }
    if (target < 0)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    // A drag names the dropped row: the current sub-layer moves there.
    const bool drag = command == kCommandMoveToRow;
    const int from = drag ? target : subLayer;
    const int to = drag ? subLayer : target;
    KRArrayObject<int> paths;
    paths.Add(from);
    PathCommandHistoryProc* redo = MakePathCommand(this, command, layer, paths, false, to);
    PathCommandHistoryProc* undo = MakePathCommand(this, command, layer, paths, true, to);
    const int result = MovePathObjects(layer, redo->paths, command, false, to);
    if (result != 0) {
        delete redo;
        delete undo;
        return result;
    }
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(undo);
    AppendSelectionStep(*this, entry->undoSteps, layer, from);
    entry->redoSteps.Add(redo);
    AppendSelectionStep(*this, entry->redoSteps, layer, to);
    PushHistory(entry, true);
    SelectAfterCommand(*this, layer, to);
    pathSelectStatus = SubLayerSnapshot(layer, to);
    return 0;
}

int DocumentWindow::RenameSubLayer(int layer, int subLayer, const KRString& name, bool fromHistory)
{
    if (Busy(*this) || !name.GetData())
        return -1;
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    const int length = static_cast<int>(strnlen(name.GetData(), kMaxNameBytes + 1));
    if (length > kMaxNameBytes)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    if (!fromHistory) {
        CommandDocumentHistoryProc* undo = CreateRenameSubLayerRecord(layer, subLayer);
        if (!undo)
            return 2;
        auto* redo = new CommandDocumentHistoryProc(this, kCommandRenameSubLayer, layer, subLayer, 0);
        if (!redo->SetSavedBlock(name.GetData(), length + 1)) {
            delete undo;
            delete redo;
            return 2;
        }
        PushHistory(new KRHistoryData(undo, redo), true);
    }
    parent->GetSubLayer(subLayer)->SetName(name);
    RefreshSubLayerRow(*this, layer);
    return 0;
}

// The four property setters: the value is checked and resolved, a change within 5000 ms of the last
// push of the same property of the same sub-layer merges into that entry (and one that sets the
// value back removes it), then the sub-layer is recomposed and the matching control refreshed.
static int SetSubLayerProperty(DocumentWindow& d, int command, int layer, int subLayer, int value, bool fromHistory)
{
    LayerObject* parent = IdleSubLayer(d, layer, subLayer);
    if (!parent)
        return -1;
    LayerObject* sub = parent->GetSubLayer(subLayer);
    int old = 0;
    int resolved = value;
    switch (command) {
    case kPropertyBlendMode:
        if (!sub->CanSetBlendMode() || value < 0 || value > 13)
            return -1;
        old = sub->blendMode;
        break;
    case kPropertyOpacity:
        if (!sub->CanSetOpacity() || value < 0 || value > 100)
            return -1;
        old = sub->opacity;
        break;
    case kPropertyMaskWithBelow:
        if (!sub->CanMaskWithBelow())
            return -1;
        old = sub->maskWithBelow ? 1 : 0;
        resolved = value > 0 ? 1 : value == 0 ? 0 : !old;
        break;
    default:
        if (!sub->IsPixelEditable())
            return -1;
        old = sub->protectOpacity ? 1 : 0;
        resolved = value >= 1 ? 1 : value == 0 ? 0 : !old;
        break;
    }
    if (resolved == old)
        return -1;
    if (!d.CommitPendingEdits())
        return -1;
    if (!fromHistory && !d.MergePropertyChange(command, layer, subLayer, resolved)) {
        d.PushHistory(new KRHistoryData(new CommandDocumentHistoryProc(&d, command, layer, subLayer, old),
                                        new CommandDocumentHistoryProc(&d, command, layer, subLayer, resolved)),
                      true);
    }
    LayerDialog* dialog = MainLayerWindow();
    switch (command) {
    case kPropertyBlendMode: sub->blendMode = resolved; break;
    case kPropertyOpacity: sub->opacity = resolved; break;
    case kPropertyMaskWithBelow: sub->maskWithBelow = static_cast<uint8_t>(resolved); break;
    default:
        sub->protectOpacity = static_cast<uint8_t>(resolved);
        if (fromHistory && dialog)
            dialog->UpdateProtectOpacityCheck();
        return 0;
    }
    const int result = d.UpdatePathLayer(layer, nullptr, true, false);
    if (result > 0)
        return result;
    if (dialog) {
        if (command == kPropertyBlendMode)
            dialog->UpdateBlendMode();
        else if (command == kPropertyOpacity)
            dialog->UpdateOpacity();
        else
            dialog->UpdateMaskCheck();
    }
    RefreshSubLayerRow(d, layer);
    return 0;
}

int DocumentWindow::SetSubLayerBlendMode(int layer, int subLayer, int mode, bool fromHistory)
{
    return SetSubLayerProperty(*this, kPropertyBlendMode, layer, subLayer, mode, fromHistory);
}

int DocumentWindow::SetSubLayerOpacity(int layer, int subLayer, int opacity, bool fromHistory)
{
    return SetSubLayerProperty(*this, kPropertyOpacity, layer, subLayer, opacity, fromHistory);
}

int DocumentWindow::SetSubLayerMaskWithBelow(int layer, int subLayer, int on, bool fromHistory)
{
    return SetSubLayerProperty(*this, kPropertyMaskWithBelow, layer, subLayer, on, fromHistory);
}

int DocumentWindow::SetSubLayerProtectOpacity(int layer, int subLayer, int on, bool fromHistory)
{
    return SetSubLayerProperty(*this, kPropertyProtectOpacity, layer, subLayer, on, fromHistory);
}

// Visibility goes through the path operation, which redraws; its refusal or failure is handed back
// with nothing recorded.
static int SetSubLayersVisible(DocumentWindow& d, int layer, const KRArrayObject<int>& paths, bool show)
{
    if (!d.CommitPendingEdits())
        return -1;
    const int command = show ? kCommandShow : kCommandHide;
    PathCommandHistoryProc* redo = MakePathCommand(&d, command, layer, paths, show, 0);
    PathCommandHistoryProc* undo = MakePathCommand(&d, command, layer, paths, !show, 0);
    const int result = d.SetPathObjectsVisible(layer, redo->paths, show);
    if (result != 0) {
        delete redo;
        delete undo;
        return result;
    }
    d.PushHistory(new KRHistoryData(undo, redo), true);
    return 0;
}

int DocumentWindow::ToggleSubLayerVisible(int layer, int subLayer)
{
    LayerObject* parent = IdleSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    KRArrayObject<int> paths;
    paths.Add(subLayer);
    return SetSubLayersVisible(*this, layer, paths, !parent->GetSubLayer(subLayer)->visible);
}

// With no current sub-layer every sub-layer is an "other" one.
int DocumentWindow::ToggleOtherSubLayersVisible(int layer, int subLayer)
{
    if (Busy(*this))
        return -1;
    LayerObject* parent = ResolveLivePathLayer(*this, layer);
    if (!parent)
        return -1;
    if (subLayer < 0)
        subLayer = parent->GetCurrentSubLayer();
    if (subLayer >= parent->GetSubLayerCount())
        return -1;
    bool anyVisible = false;
    for (int j = 0; j < parent->GetSubLayerCount(); j++) {
        LayerObject* sub = parent->GetSubLayer(j);
        if (j != subLayer && sub && sub->visible)
            anyVisible = true;
    }
    KRArrayObject<int> paths;
    for (int j = 0; j < parent->GetSubLayerCount(); j++) {
        LayerObject* sub = parent->GetSubLayer(j);
        if (j != subLayer && sub && (sub->visible != 0) == anyVisible)
            paths.Add(j);
    }
    if (paths.GetCount() == 0)
        return -1;
    return SetSubLayersVisible(*this, layer, paths, !anyVisible);
}

int DocumentWindow::MakeLayerFromPath()
{
    PathObject* path = editPathObject;
    if (!path || path->points.GetCount() < 1 || editPathIndex.layer != currentLayer || currentLayer < 0 ||
        currentLayer >= layers.GetCount())
        return -1;
    const int sub = editPathIndex.subLayer;
    LayerObject* old = layers[currentLayer];
    if (!old || sub < 0 || sub >= old->GetSubLayerCount() || old->GetSubLayer(sub) != path)
        return -1;
    if (!CommitPendingEdits())
        return -1;
    path->AddRef();
    auto* entry = new KRHistoryData();
    int result = AddPathLayer(currentLayer, entry);
    if (result != 0 || currentLayer < 0 || currentLayer + 1 >= layers.GetCount() ||
        !layers[currentLayer]->HasSubLayers(false) || layers[currentLayer + 1] != old) {
        delete entry;
        path->Release();
        return result != 0 ? result : 2;
    }
    const int made = currentLayer;
    const int held = made + 1;
    LayerObject* target = layers[made];
    VMRect area;
    old->GetSubLayerBounds(sub, area);
    const VMRect* areaOrNull = area.IsSet() ? &area : nullptr;

    auto* undoRemove = new EditSubLayerDocumentHistoryProc(this, 1, made, 0, nullptr);
    auto* undoInsert = new EditSubLayerDocumentHistoryProc(this, 0, held, sub, path);
    undoInsert->area = area;
    undoInsert->status = SubLayerSnapshot(held, sub);
    auto* redoRemove = new EditSubLayerDocumentHistoryProc(this, 1, held, sub, nullptr);
    redoRemove->area = area;
    auto* redoInsert = new EditSubLayerDocumentHistoryProc(this, 0, made, 0, path);
    redoInsert->area = area;
    redoInsert->status = SubLayerSnapshot(made, 0);
    AddSubLayerSteps(*entry, undoInsert, redoRemove);
    AddSubLayerSteps(*entry, undoRemove, redoInsert);

    target->InsertSubLayer(0, path);
    old->RemoveSubLayer(sub);
    path->Release();
    for (const int index : {held, made}) {
        const bool whole = !areaOrNull;
        const int recomposed = UpdatePathLayerRect(index, areaOrNull, whole, true, true, false, 0, nullptr, 0);
        if (recomposed > 0 && result == 0)
            result = recomposed;
    }
    PushHistory(entry, true);
    SelectAfterCommand(*this, made, 0);
    pathSelectStatus = SubLayerSnapshot(made, 0);
    return result;
}

// The path layer's composed pixels and attributes stay as a raster layer; the path layer itself
// lives on in the entry.
int DocumentWindow::DiscardSubLayers(int layer, bool fromHistory)
{
    if (Busy(*this))
        return -1;
    if (layer < 0)
        layer = currentLayer;
    if (layer < 0 || layer >= layers.GetCount())
        return -1;
    auto* pathLayer = dynamic_cast<LayerObjectDraw*>(layers[layer]);
    if (!pathLayer || !pathLayer->HasSubLayers(true) || !pathLayer->HasPixels())
        return -1;
    if (!CommitPendingEdits())
        return -1;
    const KRString name = pathLayer->GetName();
    auto* raster = new LayerObjectDraw(pathLayer->owner, name.GetData() ? name.GetData() : "", pathLayer->width,
                                       pathLayer->height);
    if (!pathLayer->CopyTo(raster, true, false, false, 0, 0)) {
        delete raster;
        return 2;
    }
    KRHistoryData* entry = nullptr;
    if (!fromHistory) {
        entry = new KRHistoryData();
        AddSubLayerSteps(*entry, new SetLayerDocumentHistoryProc(this, layer, pathLayer),
                         new SetLayerDocumentHistoryProc(this, layer, raster));
    }
    raster->AddRef();
    SwapLayerObject(raster, layer);
    raster->Release();
    FullLayerWindowRefresh();
    PushHistory(entry, true);
    UpdateCanvas(nullptr, false, false);
    RefreshPreview();
    return 0;
}
