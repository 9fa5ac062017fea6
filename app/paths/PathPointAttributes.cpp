/*
 * Works out which points or segments of a path an attribute edit applies to, makes the change and
 * records it for undo. Candidates come either from the hit on the edited path or from the selected
 * points of a layer's paths, and the PointEdit object then drops those it would leave unchanged.
 * MakeSteps turns the remaining targets into a before list and an after list, and the change
 * itself happens when the redo step is applied. Both runners commit pending edits first, then call
 * Prepare, and only then build the lists, because the lists must describe the path as the edit
 * finds it.
 */
#include "app/paths/PathPointAttributes.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathStructure.h"

namespace {

// The step number must match the list that MakeSteps attaches: kCommandStep goes with a commands
// list, kSetPointStep with a points list.
constexpr int kCommandStep = 4;
constexpr int kSetPointStep = 3;

// This is a range test, so it depends on the numeric order of the part constants.
bool IsPointOrSegmentHit(const PathSelectStatus& status)
{
    return status.part >= kPathHitPoint && status.part <= kPathHitSegment;
}

// The segments of the path: n on a closed path, n - 1 on an open one.
int SegmentCount(PathObject& path)
{
    const int n = path.points.GetCount();
    return path.IsClosed() ? n : (n > 0 ? n - 1 : 0);
}

// Wraps to 0 after the last point even on an open path, so callers there check k first. On a
// one-point path it returns k itself.
int Next(PathObject& path, int k)
{
    return k + 1 >= path.points.GetCount() ? 0 : k + 1;
}

// The hit when it lies on the edited path; -1 otherwise.
int HitPoint(DocumentWindow& d)
{
    const PathSelectStatus& hit = d.pathSelectStatus;
    if (!hit.IsSamePath(d.editPathIndex) || !IsPointOrSegmentHit(hit) || hit.point < 0 ||
        hit.point >= d.editPathObject->points.GetCount())
        return -1;
    return hit.point;
}

void AddAll(std::vector<int>& out, int count)
{
    for (int k = 0; k < count; k++)
        out.push_back(k);
}

// Without a usable hit (k is -1), the brush and colour cases take the whole path, while the handle
// and segment cases give nothing.
std::vector<int> EditedCandidates(DocumentWindow& d, PointTargets which)
{
    std::vector<int> out;
    PathObject& path = *d.editPathObject;
    const int n = path.points.GetCount();
    const bool closed = path.IsClosed();
    const int k = HitPoint(d);
    const bool segmentHit = k >= 0 && d.pathSelectStatus.part == kPathHitSegment;
    switch (which) {
    case PointTargets::kBrush:
        // A hit on the last point of an open path gives no target, since no segment starts there;
        // without a hit that point is included.
        if (k < 0)
            AddAll(out, n);
        else if (closed || k < n - 1)
            out.push_back(k);
        break;
    case PointTargets::kColour:
        if (k < 0) {
            AddAll(out, n);
        } else {
            out.push_back(k);
            // A segment hit colours both its ends. The comparison with k keeps a closed path of
            // one point from being listed twice.
            if (segmentHit && (closed || k < n - 1) && Next(path, k) != k)
                out.push_back(Next(path, k));
        }
        break;
    case PointTargets::kHandle:
        if (k < 0)
            break;
        if (!segmentHit) {
            // The end points of an open path are left out, here and in the segment case below.
            // With 4 points, a hit on segment 0 gives only point 1, and a hit on segment 2 only
            // point 2.
            if (closed || (k > 0 && k < n - 1))
                out.push_back(k);
        } else if (closed) {
            out.push_back(k);
            if (Next(path, k) != k)
                out.push_back(Next(path, k));
        } else if (n > 2 && k < n - 1) {
            if (k > 0)
                out.push_back(k);
            if (k + 1 < n - 1)
                out.push_back(k + 1);
        }
        break;
    case PointTargets::kSegment:
        if (segmentHit && k < SegmentCount(path))
            out.push_back(k);
        break;
    case PointTargets::kAllSegments: AddAll(out, SegmentCount(path)); break;
    }
    return out;
}

// Segment j is selected when its start is, and its end is too or the point before its start is not.
bool IsSelectedSegment(PathObject& path, int j)
{
    const int n = path.points.GetCount();
    if (!path.points[j].selected)
        return false;
    // Example on an open path of 4 points: with 1 and 2 selected, segment 1 counts because its end
    // is selected, but segment 2 does not, because point 1 before it is selected. With only point
    // 1 selected, segment 1 still counts.
    if (path.points[Next(path, j)].selected)
        return true;
    const bool before = path.IsClosed() ? path.points[j == 0 ? n - 1 : j - 1].selected != 0
                                        : j > 0 && path.points[j - 1].selected;
    return !before;
}

std::vector<int> SelectedCandidates(PathObject& path, PointTargets which)
{
    std::vector<int> out;
    const int n = path.points.GetCount();
    const bool closed = path.IsClosed();
    switch (which) {
    case PointTargets::kBrush:
        for (int j = 0; j < SegmentCount(path); j++) {
            if (IsSelectedSegment(path, j))
                out.push_back(j);
        }
        break;
    case PointTargets::kColour:
    case PointTargets::kHandle:
        for (int k = 0; k < n; k++) {
            if (path.points[k].selected && (which == PointTargets::kColour || closed || (k > 0 && k < n - 1)))
                out.push_back(k);
        }
        break;
    case PointTargets::kSegment:
        for (int j = 0; j < SegmentCount(path); j++) {
            // Stricter than the brush case: a lone selected point gives no segment here.
            if (path.points[j].selected && path.points[Next(path, j)].selected)
                out.push_back(j);
        }
        break;
    case PointTargets::kAllSegments: AddAll(out, SegmentCount(path)); break;
    }
    return out;
}

// Keeps the candidates' order. An empty result tells the callers that there is nothing to do, so
// no history entry is made for an edit without effect.
std::vector<int> Changing(PathObject& path, std::vector<int> candidates, PointEdit& edit)
{
    std::vector<int> out;
    for (int k : candidates) {
        if (edit.Changes(path, k))
            out.push_back(k);
    }
    return out;
}

// The two lists of one path's change, each on its step; false when memory is refused (nothing made).
bool MakeSteps(DocumentWindow& d, PathObject& path, int layer, int subLayer, const std::vector<int>& targets,
               PointEdit& edit, EditPathCPDocumentHistoryProc*& undo, EditPathCPDocumentHistoryProc*& redo)
{
    undo = nullptr;
    redo = nullptr;
    if (!edit.IsSetPoint()) {
        const int m = int(targets.size());
        KRHeapArray<PathCPCommandHist>* before = NewPathCommandList(m);
        KRHeapArray<PathCPCommandHist>* after = NewPathCommandList(m);
        if (!before || !after) {
            delete before;
            delete after;
            return false;
        }
        // Both sides are filled before the redo step is applied: false asks for the old value,
        // true for the new one. The index is written after Fill, so it replaces whatever Fill put
        // there.
        for (int i = 0; i < m; i++) {
            edit.Fill(path, targets[i], false, (*before)[i]);
            edit.Fill(path, targets[i], true, (*after)[i]);
            (*before)[i].index = targets[i];
            (*after)[i].index = targets[i];
        }
        undo = new EditPathCPDocumentHistoryProc(&d, kCommandStep, layer, subLayer);
        redo = new EditPathCPDocumentHistoryProc(&d, kCommandStep, layer, subLayer);
        undo->commands = before;
        redo->commands = after;
        return true;
    }
    // Touch names the points an edit will write, which may differ from the targets. They must be
    // known first, because both lists are sized from them.
    std::vector<int> points;
    for (int k : targets)
        edit.Touch(path, k, points);
    const int m = int(points.size());
    KRHeapArray<PathCPDataHist>* before = NewPathPointList(m);
    KRHeapArray<PathCPDataHist>* after = NewPathPointList(m);
    if (!before || !after) {
        delete before;
        delete after;
        return false;
    }
    // Looked up by point index, with null for points that were not touched, so Edit may write only
    // to points that Touch listed. With points 2 and 5 of an 8-point path, entries 2 and 5 lead
    // into the after list and the other six are null.
    std::vector<PathCPDataHist*> copies(size_t(path.points.GetCount()), nullptr);
    for (int i = 0; i < m; i++) {
        const PathCPData& source = path.points[points[i]];
        for (KRHeapArray<PathCPDataHist>* list : {before, after}) {
            (*list)[i].point.Copy(source.point, false);
            (*list)[i].selected = source.selected;
            (*list)[i].index = points[i];
        }
        copies[size_t(points[i])] = &(*after)[i];
    }
    // Targets that share a point write to the same copy, so a later target sees what an earlier
    // one did.
    for (int k : targets)
        edit.Edit(path, k, copies.data());
    undo = new EditPathCPDocumentHistoryProc(&d, kSetPointStep, layer, subLayer);
    redo = new EditPathCPDocumentHistoryProc(&d, kSetPointStep, layer, subLayer);
    undo->points = before;
    redo->points = after;
    return true;
}

} // namespace

// Does nothing by default: an edit whose IsSetPoint is true goes through Touch and Edit instead,
// and Fill is called only for the others.
void PointEdit::Fill(PathObject&, int, bool, PathCPCommandHist&)
{
}

// Lists the target itself, once, in order of first appearance; a repeated index would give a point
// two records in the history lists.
void PointEdit::Touch(PathObject&, int k, std::vector<int>& points)
{
    for (int i : points) {
        if (i == k)
            return;
    }
    points.push_back(k);
}

void PointEdit::Edit(PathObject&, int, PathCPDataHist* const*)
{
}

std::vector<int> EditedTargets(DocumentWindow& d, PointTargets which, PointEdit& edit)
{
    if (!d.IsEditingPath())
        return {};
    return Changing(*d.editPathObject, EditedCandidates(d, which), edit);
}

std::vector<int> SelectedTargets(PathObject& path, PointTargets which, PointEdit& edit)
{
    if (path.selectedCount <= 0 || path.points.GetCount() == 0)
        return {};
    return Changing(path, SelectedCandidates(path, which), edit);
}

// Stops at the first path with a target, and gives false when there is no path layer.
bool AnySelectedTarget(DocumentWindow& d, PointTargets which, PointEdit& edit)
{
    LayerObjectPath* owner = SelectedPathLayer(d);
    for (int j = 0; owner && j < owner->GetSubLayerCount(); j++) {
        PathObject* path = owner->GetPathAt(j, false);
        if (path && !SelectedTargets(*path, which, edit).empty())
            return true;
    }
    return false;
}

// The change is made first, then recorded as it stands: a drawing that fails over changed points
// keeps its undo entry and its code is returned.
int RunOnEditedPath(DocumentWindow& d, PointTargets which, PointEdit& edit)
{
    // This first check avoids committing pending edits for nothing. The commit may alter the path,
    // so the targets are worked out again below rather than reused.
    if (EditedTargets(d, which, edit).empty() || !d.CommitPendingEdits())
        return -1;
    const std::vector<int> targets = EditedTargets(d, which, edit);
    if (targets.empty())
        return -1;
    edit.Prepare(d);
    const int layer = d.editPathIndex.layer;
    const int subLayer = d.editPathIndex.subLayer;
    EditPathCPDocumentHistoryProc* undo = nullptr;
    EditPathCPDocumentHistoryProc* redo = nullptr;
    if (!MakeSteps(d, *d.editPathObject, layer, subLayer, targets, edit, undo, redo))
        return 2;
    PathSelectStatus status = d.pathSelectStatus;
    // For a command step, a hit off the edited path is replaced by a status without a point, as
    // its point index would belong to another path.
    if (!edit.IsSetPoint() && !status.IsSamePath(d.editPathIndex)) {
        status = PathSelectStatus();
        status.point = -1;
        status.part = kPathHitPending;
    }
    status.layer = layer;
    status.subLayer = subLayer;
    undo->status = status;
    redo->status = status;
    PathEditTransaction entry(d);
    const int result = entry.Apply(undo, redo);
    if (!entry.HasChanges())
        return result;
    if (result == 0)
        d.SetPathSelectStatus(status, false);
    // A negative result that still left changes is handed to Keep as 0; a positive code is passed
    // on unchanged.
    return entry.Keep(result < 0 ? 0 : result);
}

// Path after path in sub-layer order, one entry for all. A path whose drawing fails is recorded, so
// that the entry takes it back with the paths before it.
int RunOnSelectedPaths(DocumentWindow& d, PointTargets which, PointEdit& edit)
{
    if (d.toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(d);
    if (!owner || !AnySelectedTarget(d, which, edit) || !d.CommitPendingEdits())
        return -1;
    edit.Prepare(d);
    const int layer = d.currentLayer;
    SelectedPathsEntry entry(d, layer);
    int result = 0;
    for (int j = 0; j < owner->GetSubLayerCount() && result == 0; j++) {
        PathObject* path = owner->GetPathAt(j, false);
        if (!path)
            continue;
        // Gathered after the commit, path by path, so the indexes fit the points as they now
        // stand.
        const std::vector<int> targets = SelectedTargets(*path, which, edit);
        if (targets.empty())
            continue;
        EditPathCPDocumentHistoryProc* undo = nullptr;
        EditPathCPDocumentHistoryProc* redo = nullptr;
        if (!MakeSteps(d, *path, layer, j, targets, edit, undo, redo)) {
            result = 2;
            break;
        }
        for (EditPathCPDocumentHistoryProc* step : {undo, redo})
            step->value = 1;
        VMRect area;
        // Bounds are taken on both sides of Apply, since the edit can move or shrink what is drawn
        // and the old place needs covering too. A path spanning x 10 to 50 before and 30 to 80
        // after gives an area from 10 to 80.
        owner->GetSubLayerBounds(j, area);
        const int drawn = redo->Apply();
        VMRect after;
        owner->GetSubLayerBounds(j, after);
        area.Union(after);
        KRHistoryProc* undoStep = undo;
        KRHistoryProc* redoStep = redo;
        if (!entry.AddPath(&undoStep, 1, &redoStep, 1, true)) {
            result = 2;
            break;
        }
        if (area.IsSet())
            entry.AddArea(area);
        // Only a positive code ends the loop and reaches Finish; a negative one lets the next path
        // proceed.
        if (drawn > 0)
            result = drawn;
    }
    return entry.Finish(result);
}
