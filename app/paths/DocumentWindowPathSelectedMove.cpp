// The paths with selected control points as whole objects: put on the clipboard as a sub-layer list (cut also takes
// them out of the layer), or moved into a new path layer. Hidden paths never count, whatever their points.
#include "app/canvas/DocumentWindow.h"
#include "app/commands/ClipboardBlock.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathStructure.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRHistory.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

constexpr uint32_t kSubLayerListBlock = 5;
// The initial capacity of the stream the list is written into.
constexpr int32_t kStreamCapacity = 8192;

bool HasSelectedPoints(PathObject* path)
{
    return path && path->selectedCount > 0;
}

// The sub-layer list of the selected visible paths written into a new stream and handed to the clipboard: 0, 2 when
// the stream cannot be made or written whole (nothing reaches the clipboard), or the hand-over's 5.
int CopySelectedToClipboard(LayerObjectPath& owner)
{
    KRMemoryFile* stream = KRCreateMemoryFile(kStreamCapacity);
    if (!stream)
        return 2;
    KRArray<int> listed;
    bool written = true;
    for (int k = 0; k < owner.GetSubLayerCount() && written; k++)
        written = !HasSelectedPoints(owner.GetPathAt(k, false)) || listed.Add(k) >= 0;
    written = written && owner.WriteSubLayers(stream, &listed);
    const int result = written ? HandOverClipboardStream(GetMainWindow(), kSubLayerListBlock, stream) : 2;
    delete stream;
    return result;
}

} // namespace

// Cut refuses while a pointer operation runs, as every changing command does; it removes nothing until the clipboard
// has taken the copy.
int DocumentWindow::CopySelectedPaths(bool cut)
{
    if (cut && toolMode != -1)
        return -1;
    if (!SelectedPathLayer(*this) || !CommitPendingEdits())
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner)
        return -1;
    const int result = CopySelectedToClipboard(*owner);
    if (result != 0)
        return result;
    if (MainWindow* main = GetMainWindow())
        main->EnableToolButton(kCommandPaste, true);
    if (!cut)
        return 0;

    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int removed = 0;
    for (int i = 0; i < owner->GetSubLayerCount() && removed == 0;) {
        if (!HasSelectedPoints(owner->GetPathAt(i, false))) {
            i++;
            continue;
        }
        VMRect area;
        owner->GetSubLayerBounds(i, area);
        removed = entry.RemovePath(i);
        if (removed == 0)
            entry.AddArea(area);
    }
    return entry.Finish(removed);
}

// The moved paths go to index 0 of the new layer from the highest index down, so they keep their order; each move has
// a remove and an insert step in both lists, and the last steps of each list refresh the whole area once.
int DocumentWindow::CreateLayerFromSelectedPaths()
{
    if (toolMode != -1 || !SelectedPathLayer(*this) || !CommitPendingEdits())
        return -1;
    if (!SelectedPathLayer(*this))
        return -1;
    const int b = currentLayer;
    auto* entry = new KRHistoryData();
    int result = AddPathLayer(b, entry);
    const int c = b + 1;
    if (result == 0 && (currentLayer != b || c >= layers.GetCount() || !layers[b]->IsPathLayer(false)))
        result = 2;
    if (result != 0) {
        UndoHistoryData(entry);
        delete entry;
        return result;
    }
    LayerObject* made = layers[b];
    auto* source = dynamic_cast<LayerObjectPath*>(layers[c]);
    VMRect total;
    int moved = 0;
    for (int n = source ? source->GetSubLayerCount() - 1 : -1; n >= 0; n--) {
        PathObject* path = source->GetPathAt(n, false);
        if (!HasSelectedPoints(path))
            continue;
        VMRect area;
        source->GetSubLayerBounds(n, area);
        KRHistoryProc* undo[2] = {RemoveStep(*this, b, 0), InsertStep(*this, c, n, path)};
        KRHistoryProc* redo[2] = {RemoveStep(*this, c, n), InsertStep(*this, b, 0, path)};
        if (!AddStepBlock(*entry, undo, 2, redo, 2)) {
            // The paths moved so far go back with the new layer.
            for (KRHistoryProc* step : {undo[0], undo[1], redo[0], redo[1]})
                delete step;
            result = 2;
            break;
        }
        made->InsertSubLayer(0, path);
        source->RemoveSubLayer(n);
        total.Union(area);
        moved++;
    }
    if (result == 0 && total.IsSet() && total.GetWidth() > 0 && total.GetHeight() > 0) {
        for (const int index : {c, b}) {
            const int recomposed = result == 0 ? UpdatePathLayer(index, &total, true, true) : 0;
            result = recomposed > 0 ? recomposed : result;
        }
    }
    if (result != 0) {
        UndoHistoryData(entry);
        delete entry;
        return result;
    }
    if (moved > 0) {
        const int u = entry->undoSteps.GetCount(), r = entry->redoSteps.GetCount();
        for (KRHistoryProc* step : {entry->undoSteps[u - 2], entry->redoSteps[r - 2], entry->redoSteps[r - 1]}) {
            auto* edit = static_cast<EditSubLayerDocumentHistoryProc*>(step);
            edit->refresh = 1;
            edit->area = total;
        }
    }
    PushHistory(entry, true);
    return 0;
}
