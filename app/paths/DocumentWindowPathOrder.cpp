// The order and visibility of the paths of a path layer, and dropping the control-point selection.
// Moves and visibility changes are recorded as path command records whose replay also makes the
// change the first time: the command builds both records and runs the redo record once.
#include <cstdint>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/paths/PathStructure.h"

namespace {

constexpr int kMoveToRow = 145;
constexpr int kMoveToTop = 33107;
constexpr int kMoveUp = 33108;
constexpr int kMoveDown = 33109;
constexpr int kMoveToBottom = 33110;
constexpr int kHideSelected = 33095;
constexpr int kShowHidden = 33097;
constexpr int kHideOthers = 33142;

PathCommandHistoryProc* MakeRecord(DocumentWindow& d, int command, int layer, const KRArrayObject<int>& paths,
                                   bool flag)
{
    auto* record = new PathCommandHistoryProc(&d);
    record->command = command;
    record->layer = layer;
    record->paths = paths;
    record->flag = flag ? 1 : 0;
    return record;
}

// The live path layer at the index (-1: the current one) that a replay works on, or null.
LayerObjectPath* ReplayLayer(DocumentWindow& d, int& layer)
{
    if (layer < 0)
        layer = d.currentLayer;
    if (layer < 0 || layer >= d.layers.GetCount() || !d.layers[layer] || !d.layers[layer]->IsPathLayer(false))
        return nullptr;
    return dynamic_cast<LayerObjectPath*>(d.layers[layer]);
}

// Where entry k of n listed sub-layers (at `from`, ascending) goes among count.
int MoveTarget(int command, int k, int from, int n, int count, int base)
{
    switch (command) {
    case kMoveToTop: return k;
    case kMoveUp: return from > k ? from - 1 : from;
    case kMoveDown: return from < count - n + k ? from + 1 : from;
    case kMoveToBottom: return from < count - n + k ? count - n + k : from;
    case kMoveToRow: return base + k;
    default: return from;
    }
}

// Runs the redo record once as the command's change; a change that fails is taken back by the undo
// record, and its own code returned. 0 when both records went into one entry with the extra steps.
int RunAndRecord(DocumentWindow& d, PathCommandHistoryProc* undo, PathCommandHistoryProc* redo, bool move,
                 KRHistoryProc* undoStatus, KRHistoryProc* redoStatus)
{
    auto replay = [&](PathCommandHistoryProc* record) {
        return move ? d.MovePathObjects(record->layer, record->paths, record->command, record->flag != 0,
                                        record->value)
                    : d.SetPathObjectsVisible(record->layer, record->paths, record->flag != 0);
    };
    const int result = replay(redo);
    if (result != 0) {
        if (result > 0)
            replay(undo);
        delete undo;
        delete redo;
        delete undoStatus;
        delete redoStatus;
        return result;
    }
    auto* entry = new KRHistoryData(undo, redo);
    if (undoStatus && entry->undoSteps.Add(undoStatus) < 0)
        delete undoStatus;
    if (redoStatus && entry->redoSteps.Add(redoStatus) < 0)
        delete redoStatus;
    d.PushHistory(entry, true);
    return 0;
}

KRHistoryProc* StatusStep(DocumentWindow& d, int layer, int subLayer)
{
    auto* step = new PathSelectStatusHistoryProc(&d);
    step->status = SubLayerSnapshot(layer, subLayer);
    return step;
}

// The current layer when it holds sub-layers and its current sub-layer is one of them: its index and
// that sub-layer's, or null.
LayerObject* CurrentSubLayerOwner(DocumentWindow& d, int& current)
{
    const int layer = d.currentLayer;
    if (layer < 0 || layer >= d.layers.GetCount() || !d.layers[layer] || !d.layers[layer]->HasSubLayers(false))
        return nullptr;
    LayerObject* owner = d.layers[layer];
    current = owner->GetCurrentSubLayer();
    if (current < 0 || current >= owner->GetSubLayerCount() || !owner->GetSubLayer(current))
        return nullptr;
    return owner;
}

int MoveTargetOfCurrent(int command, int b, int count)
{
    switch (command) {
    case kMoveToTop: return b >= 1 ? 0 : -1;
    case kMoveUp: return b >= 1 ? b - 1 : -1;
    case kMoveDown: return b < count - 1 ? b + 1 : -1;
    case kMoveToBottom: return b < count - 1 ? count - 1 : -1;
    default: return -1;
    }
}

// The sub-layers of the live paths, hidden ones too, that have selected points (or none, with
// selected false), ascending; false when the list refuses memory.
bool ListPaths(LayerObjectPath& owner, bool selected, KRArrayObject<int>& paths)
{
    for (int i = 0; i < owner.GetSubLayerCount(); i++) {
        PathObject* path = owner.GetPathAt(i, true);
        if (path && (path->selectedCount > 0) == selected && paths.Add(i) < 0)
            return false;
    }
    return true;
}

LayerObjectPath* CurrentPathLayer(DocumentWindow& d)
{
    int layer = -1;
    return ReplayLayer(d, layer);
}

} // namespace

bool DocumentWindow::CanMovePath(int command)
{
    int b = -1;
    LayerObject* owner = CurrentSubLayerOwner(*this, b);
    return owner && MoveTargetOfCurrent(command, b, owner->GetSubLayerCount()) >= 0;
}

int DocumentWindow::MovePath(int command)
{
    int b = -1;
    LayerObject* owner = toolMode == -1 ? CurrentSubLayerOwner(*this, b) : nullptr;
    if (!owner || !CommitPendingEdits())
        return -1;
    const int d = MoveTargetOfCurrent(command, b, owner->GetSubLayerCount());
    if (d < 0)
        return -1;
    const int layer = currentLayer;
    KRArrayObject<int> paths;
    if (paths.Add(b) < 0)
        return 2;
    const int result = RunAndRecord(*this, MakeRecord(*this, command, layer, paths, true),
                                    MakeRecord(*this, command, layer, paths, false), true, StatusStep(*this, layer, b),
                                    StatusStep(*this, layer, d));
    if (result != 0)
        return result;
    SelectSubLayer(layer, d, false, true, true, false, true);
    pathSelectStatus = SubLayerSnapshot(layer, d);
    return 0;
}

// Up and top need a path with selected points below an unselected sub-layer, down and bottom one
// above an unselected sub-layer.
bool DocumentWindow::CanMoveSelectedPaths(int command)
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner)
        return false;
    const int count = owner->GetSubLayerCount();
    int found = 0;
    const bool up = command == kMoveToTop || command == kMoveUp;
    if (!up && command != kMoveDown && command != kMoveToBottom)
        return false;
    for (int k = 0; k < count; k++) {
        const int i = up ? k : count - 1 - k;
        PathObject* path = owner->GetPathAt(i, true);
        if (!path || path->selectedCount <= 0)
            continue;
        if (up ? i > found : i < count - 1 - found)
            return true;
        found++;
    }
    return false;
}

int DocumentWindow::MoveSelectedPaths(int command)
{
    LayerObjectPath* owner = toolMode == -1 ? SelectedPathLayer(*this) : nullptr;
    if (!owner || !CommitPendingEdits())
        return -1;
    KRArrayObject<int> paths;
    if (!ListPaths(*owner, true, paths))
        return 2;
    if (paths.GetCount() == 0)
        return -1;
    const int layer = currentLayer;
    return RunAndRecord(*this, MakeRecord(*this, command, layer, paths, true),
                        MakeRecord(*this, command, layer, paths, false), true, nullptr, nullptr);
}

// The listed sub-layers keep their order among themselves; backwards puts each one back where it
// was. The current sub-layer index stays as it was: the records' status steps set it.
int DocumentWindow::MovePathObjects(int layer, const KRArrayBase<int>& paths, int command, bool backwards, int base)
{
    if (toolMode != -1 || paths.GetCount() == 0)
        return -1;
    LayerObjectPath* owner = ReplayLayer(*this, layer);
    if (!owner || !CommitPendingEdits())
        return -1;
    const int count = owner->GetSubLayerCount();
    const int n = paths.GetCount();
    const bool descending = (command == kMoveDown || command == kMoveToBottom) != backwards;
    const int current = owner->currentSubLayer;
    VMRect area;
    int lastTarget = -1;
    for (int step = 0; step < n; step++) {
        const int k = descending ? n - 1 - step : step;
        const int listed = paths[k];
        const int target = MoveTarget(command, k, listed, n, count, base);
        const int from = backwards ? target : listed;
        const int to = backwards ? listed : target;
        if (from == to || from < 0 || from >= count || to < 0 || to >= count)
            continue;
        LayerObject* object = owner->GetSubLayer(from);
        if (!object)
            continue;
        owner->GetSubLayerBounds(from, area);
        object->AddRef();
        owner->RemoveSubLayer(from);
        owner->InsertSubLayer(to, object);
        object->Release();
        owner->GetSubLayerBounds(to, area);
        lastTarget = to;
    }
    owner->currentSubLayer = current;
    const bool whole = !area.IsSet();
    const int result = UpdatePathLayerRect(layer, whole ? nullptr : &area, whole, true, true, false, 0, nullptr, 0);
    if (result > 0)
        return result;
    if (LayerDialog* dialog = MainLayerWindow())
        dialog->SelectSubLayerRow(layer, lastTarget);
    return 0;
}

int DocumentWindow::HidePaths(int command)
{
    if (toolMode != -1 || !IsEditingPath())
        return -1;
    auto* owner = dynamic_cast<LayerObjectPath*>(layers[currentLayer]);
    KRArrayObject<int> paths;
    if (command == kHideSelected) {
        paths.Add(editPathIndex.subLayer);
    } else if (command == kHideOthers) {
        for (int i = 0; owner && i < owner->GetSubLayerCount(); i++) {
            PathObject* path = owner->GetPathAt(i, false);
            if (path && path != editPathObject)
                paths.Add(i);
        }
    }
    if (paths.GetCount() == 0 || !CommitPendingEdits())
        return -1;
    const int layer = currentLayer;
    return RunAndRecord(*this, MakeRecord(*this, kHideSelected, layer, paths, true),
                        MakeRecord(*this, kHideSelected, layer, paths, false), false, nullptr, nullptr);
}

// Paths hidden already are listed too, so that undo shows every listed path.
int DocumentWindow::HideSelectedPaths(int command)
{
    LayerObjectPath* owner = toolMode == -1 ? SelectedPathLayer(*this) : nullptr;
    if (!owner || !CommitPendingEdits())
        return -1;
    KRArrayObject<int> paths;
    if (command != kHideSelected && command != kHideOthers)
        return -1;
    if (!ListPaths(*owner, command == kHideSelected, paths))
        return 2;
    if (paths.GetCount() == 0)
        return -1;
    const int layer = currentLayer;
    return RunAndRecord(*this, MakeRecord(*this, command, layer, paths, true),
                        MakeRecord(*this, command, layer, paths, false), false, nullptr, nullptr);
}

bool DocumentWindow::CanHideUnselectedPaths()
{
    return SelectedPathLayer(*this) != nullptr;
}

// Every hidden sub-layer of the current path layer, raster and text ones too.
int DocumentWindow::ShowHiddenPaths()
{
    LayerObjectPath* owner = toolMode == -1 ? CurrentPathLayer(*this) : nullptr;
    if (!owner || !CommitPendingEdits())
        return -1;
    KRArrayObject<int> paths;
    for (int i = 0; i < owner->GetSubLayerCount(); i++) {
        LayerObject* sub = owner->GetSubLayer(i);
        if (sub && !sub->visible)
            paths.Add(i);
    }
    if (paths.GetCount() == 0)
        return -1;
    const int layer = currentLayer;
    return RunAndRecord(*this, MakeRecord(*this, kShowHidden, layer, paths, false),
                        MakeRecord(*this, kShowHidden, layer, paths, true), false, nullptr, nullptr);
}

// After the change the current sub-layer's path is fetched again: a hidden one is edited no more.
int DocumentWindow::SetPathObjectsVisible(int layer, const KRArrayBase<int>& paths, bool visible)
{
    if (toolMode != -1 || paths.GetCount() == 0)
        return -1;
    LayerObjectPath* owner = ReplayLayer(*this, layer);
    if (!owner || !CommitPendingEdits())
        return -1;
    LayerDialog* dialog = MainLayerWindow();
    for (int k = 0; k < paths.GetCount(); k++) {
        LayerObject* sub = owner->GetSubLayer(paths[k]);
        if (!sub)
            continue;
        sub->visible = visible ? 1 : 0;
        if (auto* path = dynamic_cast<PathObject*>(sub); path && path->IsUnrasterisedPath())
            path->RecountSelected();
        if (dialog) {
            dialog->RedrawLayerRows(layer);
            dialog->UpdateTitle();
        }
    }
    owner->RecountPoints();
    const int result = UpdatePathLayer(layer, nullptr, true, false);
    if (result > 0)
        return result;
    auto* current = currentLayer >= 0 && currentLayer < layers.GetCount()
                        ? dynamic_cast<LayerObjectPath*>(layers[currentLayer])
                        : nullptr;
    const int d = current && current->HasSubLayers(false) ? current->GetCurrentSubLayer() : -2;
    if (d >= -1 && d < current->GetSubLayerCount()) {
        current->SetCurrentSubLayer(d);
        editPathIndex.layer = currentLayer;
        editPathIndex.subLayer = d;
        if (d >= 0)
            HoldEditedPath(current->GetPathAt(d, false));
        if (dialog) {
            dialog->SelectSubLayerRow(currentLayer, d);
            dialog->UpdatePropertyControls();
            dialog->RefreshList();
        }
    }
    return 0;
}

bool DocumentWindow::HasSelectedPathPoints(bool includeGroup)
{
    LayerObjectPath* owner = CurrentPathLayer(*this);
    if (!owner)
        return false;
    if (owner->selectedCount > 0)
        return true;
    const int group = owner->GetGroup();
    if (!includeGroup || group <= 0)
        return false;
    for (int i = 0; i < layers.GetCount(); i++) {
        auto* other = layers[i] && layers[i]->IsPathLayer(false) ? dynamic_cast<LayerObjectPath*>(layers[i]) : nullptr;
        if (other && other != owner && other->GetGroup() == group && other->selectedCount > 0)
            return true;
    }
    return false;
}

// Selection marks are drawn by the edit overlays only: nothing is drawn again and nothing recorded.
int DocumentWindow::ClearPathSelection()
{
    LayerObjectPath* owner = toolMode == -1 ? CurrentPathLayer(*this) : nullptr;
    if (!owner || !CommitPendingEdits())
        return -1;
    const int group = owner->GetGroup();
    for (int i = 0; i < layers.GetCount(); i++) {
        auto* layer = layers[i] && layers[i]->IsPathLayer(false) ? dynamic_cast<LayerObjectPath*>(layers[i]) : nullptr;
        if (!layer || layer->selectedCount <= 0)
            continue;
        if (layer == owner || (group > 0 && layer->GetGroup() == group))
            layer->DeselectAllPoints();
    }
    return 0;
}
