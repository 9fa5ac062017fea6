// Opening, closing and reversing paths, on the edited path and on every path with selected points.
// A path is never changed in place: a new path object is built from the old one's points and the two
// are exchanged, so that undo and redo only exchange them again.
#include <cstdint>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathStructure.h"

namespace {

enum class CloseKind { kMerge, kAtStart, kAtEnd };

bool IsPointOrSegmentHit(const PathSelectStatus& status)
{
    return status.part >= kPathHitPoint && status.part <= kPathHitSegment;
}

bool IsOpenPath(PathObject& path)
{
    return path.points.GetCount() > 0 && !path.IsClosed();
}

// An open path needs two points to close: one point has no segment to close with.
bool IsClosablePath(PathObject& path)
{
    return IsOpenPath(path) && path.points.GetCount() >= 2;
}

// The path cut at point s, which then lies at both ends.
PathObject* MakeOpened(PathObject& old, int s)
{
    const int n = old.points.GetCount();
    PathObject* path = NewBarePath(old, n + 1);
    if (!path)
        return nullptr;
    for (int k = 0; k <= n; k++)
        path->points[k] = old.points[(s + k) % n];
    path->points[0].point.handleMode = kPathHandleEnd;
    path->points[n].point.handleMode = kPathHandleEnd;
    path->RecountSelected();
    return path;
}

void Mirror(float x, float y, float fromX, float fromY, float& toX, float& toY)
{
    toX = x - (fromX - x);
    toY = y - (fromY - y);
}

// Merging drops the last point into the first at their midpoint; closing at an end adds the closing
// segment from the last point to the first, which takes the look of the segment next to it and
// shares that segment's pressure profile with it by length.
PathObject* MakeClosed(DocumentWindow& d, PathObject& old, CloseKind kind)
{
    const int n = old.points.GetCount();
    if (kind == CloseKind::kMerge) {
        PathObject* path = NewBarePath(old, n - 1);
        if (!path)
            return nullptr;
        for (int k = 0; k < n - 1; k++)
            path->points[k] = old.points[k];
        PathCP& first = path->points[0].point;
        const PathCP& last = old.points[n - 1].point;
        first.x = float((double(old.points[0].point.x) + last.x) / 2.0);
        first.y = float((double(old.points[0].point.y) + last.y) / 2.0);
        first.inX = last.inX;
        first.inY = last.inY;
        first.handleMode = kPathHandleCorner;
        path->RecountSelected();
        return path;
    }
    PathObject* path = NewBarePath(old, n);
    if (!path)
        return nullptr;
    const bool atStart = kind == CloseKind::kAtStart;
    for (int k = 0; k < n; k++)
        path->points[k] = old.points[atStart ? (k + n - 1) % n : k];
    PathCP& start = path->points[atStart ? 1 : 0].point; // old point 0
    PathCPData& end = path->points[atStart ? 0 : n - 1];  // old point n - 1
    const PathCPData& neighbour = old.points[atStart ? 0 : n - 2];
    Mirror(start.x, start.y, start.outX, start.outY, start.inX, start.inY);
    start.handleMode = kPathHandleCorner;
    CopySegmentLook(end.point, neighbour.point);
    Mirror(end.point.x, end.point.y, end.point.inX, end.point.inY, end.point.outX, end.point.outY);
    end.point.handleMode = kPathHandleCorner;

    path->Rebuild(d.zoom / 100.0, false);
    const int earlier = atStart ? 0 : n - 2;
    const int later = atStart ? 1 : n - 1;
    const double q = path->points[earlier].length;
    const double r = q + path->points[later].length;
    BrushPressObject* before = nullptr;
    BrushPressObject* after = nullptr;
    if (neighbour.point.pressure && r >= 1e-6)
        neighbour.point.pressure->Split(q / r, &before, &after);
    path->points[earlier].point.SetPressure(before);
    path->points[later].point.SetPressure(after);
    path->RecountSelected();
    return path;
}

// Every point in the other order; a closed path keeps point 0 first.
PathObject* MakeReversed(PathObject& old)
{
    const int n = old.points.GetCount();
    PathObject* path = NewBarePath(old, n);
    if (!path)
        return nullptr;
    int h = old.IsClosed() ? 0 : n - 1;
    for (int k = 0; k < n; k++) {
        CopyPointReversed(path->points[k], old.points[h]);
        h = h == 0 ? n - 1 : h - 1;
        path->points[k].CopyStyle(old.points[h], true);
    }
    path->RecountSelected();
    return path;
}

// The close of the edited path the hit chooses.
CloseKind ChooseClose(const PathSelectStatus& hit, bool namesPath, int n)
{
    if (!namesPath)
        return CloseKind::kMerge;
    const bool point = hit.part >= kPathHitPoint && hit.part <= kPathHitOutHandleLine;
    const bool segment = hit.part == kPathHitSegment;
    if ((point || segment) && hit.point == 0)
        return CloseKind::kAtStart;
    if ((point && hit.point == n - 1) || (segment && hit.point == n - 2))
        return CloseKind::kAtEnd;
    return CloseKind::kMerge;
}

CloseKind ChooseSelectedClose(PathObject& path)
{
    const int n = path.points.GetCount();
    if (path.selectedCount >= n)
        return CloseKind::kMerge;
    return path.points[0].selected ? CloseKind::kAtStart : CloseKind::kAtEnd;
}

// The edited path as the point-edit commands find it, or null.
PathObject* EditedPath(DocumentWindow& d)
{
    return d.IsEditingPath() ? d.editPathObject : nullptr;
}

enum class Structure { kOpen, kClose, kReverse };

PathObject* MakeStructure(DocumentWindow& d, PathObject& old, Structure what, CloseKind close, int start)
{
    switch (what) {
    case Structure::kOpen: return MakeOpened(old, start);
    case Structure::kClose: return MakeClosed(d, old, close);
    default: return MakeReversed(old);
    }
}

// The point-edit form: the new path goes in place of the edited one and is drawn; a drawing error
// puts the old path back, records nothing and is returned.
int ExchangeEditedPath(DocumentWindow& d, Structure what)
{
    if (d.toolMode != -1)
        return -1;
    PathObject* old = EditedPath(d);
    if (!old)
        return -1;
    const int n = old->points.GetCount();
    const PathSelectStatus hit = d.pathSelectStatus;
    const bool namesPath = hit.IsEqual(d.editPathIndex);
    if ((what == Structure::kOpen && !old->IsClosed()) || (what == Structure::kClose && !IsClosablePath(*old)))
        return -1;
    if (!d.CommitPendingEdits())
        return -1;
    const int layer = d.editPathIndex.layer;
    const int sub = d.editPathIndex.subLayer;
    auto* owner = dynamic_cast<LayerObjectPath*>(d.layers[layer]);
    if (!owner || owner->GetSubLayer(sub) != old)
        return -1;
    const bool hitOnPath = namesPath && IsPointOrSegmentHit(hit) && hit.point >= 0 && hit.point < n;
    const int start = what == Structure::kOpen && hitOnPath ? hit.point : 0;
    PathObject* made = MakeStructure(d, *old, what, ChooseClose(hit, namesPath, n), start);
    if (!made)
        return 2;

    old->AddRef();
    VMRect oldBounds;
    owner->GetSubLayerBounds(sub, oldBounds);
    owner->SetSubLayer(sub, made);
    int result = d.RenderPath(layer, sub, 1, &oldBounds, 0);
    if (result > 0) {
        VMRect touched = oldBounds;
        owner->GetSubLayerBounds(sub, touched);
        owner->SetSubLayer(sub, old);
        d.UpdatePathLayer(layer, &touched, true, true);
        old->Release();
        return result;
    }
    const bool keepHit = what == Structure::kOpen ? hitOnPath : namesPath;
    auto* undo = static_cast<EditSubLayerDocumentHistoryProc*>(ReplaceStep(d, layer, sub, old));
    auto* redo = static_cast<EditSubLayerDocumentHistoryProc*>(ReplaceStep(d, layer, sub, made));
    undo->refresh = 1;
    undo->status = keepHit ? hit : SubLayerSnapshot(layer, sub);
    redo->refresh = 1;
    redo->status = SubLayerSnapshot(layer, sub);
    old->Release();
    auto* entry = new KRHistoryData(undo, redo);
    if (what == Structure::kReverse)
        d.SelectSubLayer(layer, sub, false, true, true, false, true);
    d.PushHistory(entry, true);
    if (what != Structure::kReverse)
        d.SelectSubLayer(layer, sub, false, true, true, false, true);
    d.pathSelectStatus = SubLayerSnapshot(layer, sub);
    return 0;
}

// Whether the selection form acts on the path.
bool StructureApplies(PathObject& path, Structure what)
{
    if (path.selectedCount <= 0)
        return false;
    switch (what) {
    case Structure::kOpen: return path.IsClosed();
    case Structure::kClose: return IsClosablePath(path);
    default: return true;
    }
}

int LowestSelected(PathObject& path)
{
    for (int i = 0; i < path.points.GetCount(); i++) {
        if (path.points[i].selected)
            return i;
    }
    return 0;
}

// The selection form of the structure commands.
class StructureExchange : public PathExchange {
public:
    StructureExchange(DocumentWindow& d, Structure w) : document(d), what(w) {}
    bool Applies(PathObject& path) override { return StructureApplies(path, what); }
    PathObject* Make(PathObject& old) override
    {
        return MakeStructure(document, old, what, ChooseSelectedClose(old), LowestSelected(old));
    }

private:
    DocumentWindow& document;
    Structure what;
};

int ExchangeSelectedPaths(DocumentWindow& d, Structure what)
{
    StructureExchange exchange(d, what);
    return ExchangeSelectedPathObjects(d, exchange);
}

} // namespace

bool DocumentWindow::IsEditingPath()
{
    if (!editPathObject || editPathObject->points.GetCount() < 1 || !editPathIndex.IsValid() ||
        editPathIndex.layer != currentLayer)
        return false;
    return editPathIndex.GetPath(layers, false) == editPathObject;
}

// The paths the selection forms may act on: visible live paths of the current path layer with
// selected points; with a test, the first one that passes it.
static bool AnySelectedPath(DocumentWindow& d, bool (*test)(PathObject&))
{
    LayerObjectPath* owner = SelectedPathLayer(d);
    for (int i = 0; owner && i < owner->GetSubLayerCount(); i++) {
        PathObject* path = owner->GetPathAt(i, false);
        if (path && path->selectedCount > 0 && test(*path))
            return true;
    }
    return false;
}

bool DocumentWindow::HasSelectedClosedPath()
{
    return AnySelectedPath(*this, [](PathObject& path) { return path.IsClosed(); });
}

bool DocumentWindow::HasSelectedOpenPath()
{
    return AnySelectedPath(*this, [](PathObject& path) { return IsClosablePath(path); });
}

bool DocumentWindow::CanCloseEditedPath()
{
    return IsEditingPath() && IsClosablePath(*editPathObject);
}

int DocumentWindow::OpenPath()
{
    return ExchangeEditedPath(*this, Structure::kOpen);
}

int DocumentWindow::ClosePath()
{
    return ExchangeEditedPath(*this, Structure::kClose);
}

int DocumentWindow::ReversePath()
{
    return ExchangeEditedPath(*this, Structure::kReverse);
}

int DocumentWindow::OpenSelectedPaths()
{
    return ExchangeSelectedPaths(*this, Structure::kOpen);
}

int DocumentWindow::CloseSelectedPaths()
{
    return ExchangeSelectedPaths(*this, Structure::kClose);
}

int DocumentWindow::ReverseSelectedPaths()
{
    return ExchangeSelectedPaths(*this, Structure::kReverse);
}
