// Deleting control points: the hit point or segment of the edited path, and every selected point of
// the visible paths. The segments around each deleted point or run become one segment that follows
// the old shape; a path left too short is removed whole.
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathPointMerge.h"
#include "app/paths/PathStructure.h"

namespace {

// The edited path removed whole, as one entry. Once the sub-layer has gone its steps are kept, also
// when the redraw after it fails.
int RemoveEditedPath(DocumentWindow& d)
{
    auto* entry = new KRHistoryData();
    const int result = d.RemoveSubLayer(d.editPathIndex.layer, d.editPathIndex.subLayer, entry, true, nullptr, true);
    if (entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0)
        d.PushHistory(entry, true);
    else
        delete entry;
    return result;
}

} // namespace

// The hit point (any part on or at a control point) or the hit segment's two ends go. Whatever
// happens the hit becomes "no point" on the path, so that a second delete removes the whole path.
int DocumentWindow::DeletePathControlPoint()
{
    if (toolMode != -1 || !IsEditingPath() || !CommitPendingEdits() || !IsEditingPath())
        return -1;
    PathObject* path = editPathObject;
    const KRArray<PathCPData>& points = path->points;
    const int n = points.GetCount();
    const bool closed = path->IsClosed();
    const PathSelectStatus hit = pathSelectStatus;
    const bool segment = hit.part == kPathHitSegment;
    const int minimum = 1 + (closed ? 0 : 1) + (segment ? 1 : 0);
    if (!hit.IsSamePath(editPathIndex) || hit.point < 0 || n - 1 < minimum)
        return RemoveEditedPath(*this);
    const int d = hit.point;
    if (d >= n || (segment && !closed && d == n - 1))
        return -1;

    const int m = segment ? 2 : 1;
    const int run[2] = {d, d + 1 < n ? d + 1 : 0};
    const int f = run[m - 1];
    const int p = d > 0 ? d - 1 : n - 1;
    const int next = f + 1 < n ? f + 1 : 0;
    const bool realP = closed || d != 0;
    const bool realN = closed || f != n - 1;
    const bool interior = realP && realN;
    MergedSegment merged;
    MergeRun(points, run, m, p, next, interior, segment, merged);

    KRHeapArray<PathCPDataHist>* oldP = realP ? NewPathPointList(1) : nullptr;
    KRHeapArray<PathCPDataHist>* newP = realP ? NewPathPointList(1) : nullptr;
    KRHeapArray<PathCPDataHist>* oldN = realN ? NewPathPointList(1) : nullptr;
    KRHeapArray<PathCPDataHist>* newN = realN ? NewPathPointList(1) : nullptr;
    KRHeapArray<PathCPDataHist>* deleted = NewPathPointList(m);
    KRHeapArray<PathCPIndexHist>* removal = NewPathIndexList(m);
    if ((realP && (!oldP || !newP)) || (realN && (!oldN || !newN)) || !deleted || !removal) {
        delete oldP;
        delete newP;
        delete oldN;
        delete newN;
        delete deleted;
        delete removal;
        return 2;
    }
    const bool singleLeft = closed && n - m == 1;
    if (realP) {
        EnterPoint((*oldP)[0], points[p], p);
        EnterPoint((*newP)[0], points[p], p);
        WriteMerged(merged, interior, singleLeft, &(*newP)[0].point, realN && next == p ? &(*newP)[0].point : nullptr);
    }
    if (realN) {
        EnterPoint((*oldN)[0], points[next], next);
        if (realP && next == p) {
            (*newN)[0] = (*newP)[0];
        } else {
            EnterPoint((*newN)[0], points[next], next);
            WriteMerged(merged, interior, singleLeft, nullptr, &(*newN)[0].point);
        }
    }
    const int low = run[0] < run[m - 1] ? run[0] : run[m - 1];
    const int high = run[0] < run[m - 1] ? run[m - 1] : run[0];
    EnterPoint((*deleted)[0], points[low], low);
    (*removal)[0].index = high;
    if (m == 2) {
        EnterPoint((*deleted)[1], points[high], high);
        (*removal)[1].index = low;
    }

    HideEditOverlays(false);
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    PathSelectStatus after = hit;
    after.layer = layer;
    after.subLayer = sub;
    after.point = -1;
    after.part = kPathHitPending;
    after.parameter = 0.0;
    PathEditTransaction transaction(*this);
    int result = 0;
    // The undo steps run last first: the neighbour recorded first draws the path and gives the hit back.
    if (realP) {
        auto* putBack = PathPointStep(*this, kPointEditSet, layer, sub, oldP, nullptr, true, 0);
        putBack->status = hit;
        result = transaction.Apply(putBack, PathPointStep(*this, kPointEditSet, layer, sub, newP, nullptr, false, 0));
    }
    if (result == 0 && realN) {
        auto* putBack = PathPointStep(*this, kPointEditSet, layer, sub, oldN, nullptr, !realP, 0);
        if (!realP)
            putBack->status = hit;
        result = transaction.Apply(putBack, PathPointStep(*this, kPointEditSet, layer, sub, newN, nullptr, false, 0));
        oldN = newN = nullptr;
    }
    if (result == 0) {
        auto* remove = PathPointStep(*this, kPointEditRemove, layer, sub, nullptr, removal, true, 0);
        remove->status = after;
        auto* putIn = PathPointStep(*this, kPointEditInsert, layer, sub, deleted, nullptr, false, 0);
        result = transaction.Apply(putIn, remove);
        deleted = nullptr;
        removal = nullptr;
    }
    delete oldN;
    delete newN;
    delete deleted;
    delete removal;
    result = result == 0 ? transaction.Keep(0) : transaction.Fail(result);
    pathSelectStatus = after;
    UpdateEditOverlays(false, -1);
    return result;
}

namespace {

// The position of each point in the lists of the points that stay, -1 for the deleted ones.
bool PlaceKept(KRArray<int>& place, const KRArray<PathCPData>& points)
{
    if (!place.SetSize(points.GetCount()))
        return false;
    int kept = 0;
    for (int i = 0; i < points.GetCount(); i++)
        place[i] = points[i].selected ? -1 : kept++;
    return true;
}

// Merges each maximal run of selected points into the new states of its neighbours. In a closed path
// the walk starts after a point that stays, so that a run through the last point and point 0 is one.
bool MergeSelectedRuns(const KRArray<PathCPData>& points, bool closed, bool singleLeft, const KRArray<int>& place,
                       KRHeapArray<PathCPDataHist>& made)
{
    const int n = points.GetCount();
    KRArray<int> run;
    if (!run.SetSize(n))
        return false;
    int start = 0;
    if (closed) {
        while (points[start].selected)
            start++;
        start = (start + 1) % n;
    }
    int i = 0;
    while (i < n) {
        const int at = (start + i) % n;
        if (!points[at].selected) {
            i++;
            continue;
        }
        int m = 0;
        while (i < n && points[(start + i) % n].selected)
            run[m++] = (start + i++) % n;
        const int first = run[0];
        const int last = run[m - 1];
        const int p = first > 0 ? first - 1 : n - 1;
        const int next = last + 1 < n ? last + 1 : 0;
        const bool realP = closed || first != 0;
        const bool realN = closed || last != n - 1;
        MergedSegment merged;
        MergeRun(points, &run[0], m, p, next, realP && realN, false, merged);
        PathCP* newP = realP ? &made[place[p]].point : nullptr;
        PathCP* newN = realN ? &made[place[next]].point : nullptr;
        if (newP && newN == newP) {
            WriteMerged(merged, true, singleLeft, newP, newN);
        } else {
            WriteMerged(merged, realP && realN, singleLeft, newP, nullptr);
            WriteMerged(merged, realP && realN, singleLeft, nullptr, newN);
        }
    }
    return true;
}

// Only the neighbours that changed stay in the lists; a new profile or brush counts as a change.
void DropUnchanged(KRHeapArray<PathCPDataHist>& old, KRHeapArray<PathCPDataHist>& made)
{
    for (int k = made.GetCount() - 1; k >= 0; k--) {
        const PathCP& a = old[k].point;
        const PathCP& b = made[k].point;
        if (old[k].index == made[k].index && a.IsEqual(b) && a.pressure == b.pressure && a.brush == b.brush) {
            old.RemoveAt(k, 1);
            made.RemoveAt(k, 1);
        }
    }
}

} // namespace

// Path after path in sub-layer order, one entry for all; each path's lists are recorded before its
// primitives run, so that a failure takes back every path changed so far.
int DocumentWindow::DeleteSelectedControlPoints()
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner || !CommitPendingEdits())
        return -1;
    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int result = 0;
    for (int k = 0; k < owner->GetSubLayerCount() && result == 0; k++) {
        PathObject* path = owner->GetPathAt(k, false);
        if (!path || path->selectedCount <= 0)
            continue;
        const KRArray<PathCPData>& points = path->points;
        const int n = points.GetCount();
        int selected = 0;
        for (int i = 0; i < n; i++)
            selected += points[i].selected ? 1 : 0;
        if (selected == 0)
            continue;
        const bool closed = path->IsClosed();
        const int remain = n - selected;
        VMRect area;
        owner->GetSubLayerBounds(k, area);
        if (remain < (closed ? 1 : 2)) {
            result = entry.RemovePath(k);
            if (result == 0)
                entry.AddArea(area);
            k--;
            continue;
        }
        KRHeapArray<PathCPDataHist>* old = NewPathPointList(remain);
        KRHeapArray<PathCPDataHist>* made = NewPathPointList(remain);
        KRHeapArray<PathCPDataHist>* deleted = NewPathPointList(selected);
        KRHeapArray<PathCPIndexHist>* removal = NewPathIndexList(selected);
        KRArray<int> place;
        bool ok = old && made && deleted && removal && PlaceKept(place, points);
        if (ok) {
            int kept = 0, gone = 0;
            for (int i = 0; i < n; i++) {
                if (points[i].selected) {
                    EnterPoint((*deleted)[gone], points[i], i);
                    (*removal)[selected - 1 - gone++].index = i;
                } else {
                    EnterPoint((*old)[kept], points[i], i);
                    EnterPoint((*made)[kept++], points[i], i);
                }
            }
            ok = MergeSelectedRuns(points, closed, closed && remain == 1, place, *made);
        }
        if (!ok) {
            delete old;
            delete made;
            delete deleted;
            delete removal;
            result = 2;
            break;
        }
        DropUnchanged(*old, *made);

        EditPathCPDocumentHistoryProc* steps[4] = {
            PathPointStep(*this, kPointEditInsert, layer, k, deleted, nullptr, false, 0),
            PathPointStep(*this, kPointEditSet, layer, k, old, nullptr, true, 1),
            PathPointStep(*this, kPointEditSet, layer, k, made, nullptr, false, 0),
            PathPointStep(*this, kPointEditRemove, layer, k, nullptr, removal, true, 1)};
        result = ApplyPathPointSteps(entry, *owner, k, area, steps);
    }
    return entry.Finish(result);
}
