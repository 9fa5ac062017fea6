// Inserting control points in the middle of segments: on the hit segment of the edited path, and on
// every segment whose two end points are selected.
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathPointEdit.h"
#include "app/paths/PathPointMerge.h"
#include "app/paths/PathStructure.h"

namespace {

// The edited path when the hit is on one of its segments that may be split, else null.
PathObject* InsertTarget(DocumentWindow& d)
{
    if (!d.IsEditingPath())
        return nullptr;
    const PathSelectStatus& hit = d.pathSelectStatus;
    PathObject* path = d.editPathObject;
    const int n = path->points.GetCount();
    if (!hit.IsSamePath(d.editPathIndex) || hit.part != kPathHitSegment || hit.point < 0 || hit.point >= n)
        return nullptr;
    if (!path->IsClosed() && hit.point == n - 1)
        return nullptr;
    return path;
}

bool BothSelected(PathObject& path, int l)
{
    const int n = path.points.GetCount();
    return path.points[l].selected && path.points[l + 1 < n ? l + 1 : 0].selected;
}

// The segments of the path whose two end points are selected; the closing one only on a closed path.
int SelectedSegments(PathObject& path)
{
    const int n = path.points.GetCount();
    if (path.selectedCount <= 0 || n < 1)
        return 0;
    const int last = path.IsClosed() ? n : n - 1;
    int count = 0;
    for (int l = 0; l < last; l++)
        count += BothSelected(path, l) ? 1 : 0;
    return count;
}

// The entry of the point in the lists, added when it is not there yet.
int EntryOf(KRHeapArray<PathCPDataHist>& old, KRHeapArray<PathCPDataHist>& made, int& used, PathObject& path,
            int index)
{
    for (int k = 0; k < used; k++) {
        if (made[k].index == index)
            return k;
    }
    EnterPoint(old[used], path.points[index], index);
    EnterPoint(made[used], path.points[index], index);
    return used++;
}

} // namespace

bool CanInsertPointAtHit(DocumentWindow& document)
{
    return InsertTarget(document) != nullptr;
}

bool HasSelectedNeighbourPoints(DocumentWindow& document)
{
    LayerObjectPath* owner = SelectedPathLayer(document);
    for (int i = 0; owner && i < owner->GetSubLayerCount(); i++) {
        PathObject* path = owner->GetPathAt(i, false);
        if (path && SelectedSegments(*path) > 0)
            return true;
    }
    return false;
}

// The tool-sheet button may run this while a drag holds indexes into the path: it is refused then.
// A primitive that fails takes every change of the command back.
int DocumentWindow::InsertPathControlPoint()
{
    if (toolMode != -1)
        return -1;
    PathObject* path = InsertTarget(*this);
    if (!path || !CommitPendingEdits() || InsertTarget(*this) != path)
        return -1;
    const int n = path->points.GetCount();
    const int w = pathSelectStatus.point;
    const int b = w == n - 1 ? 0 : w + 1;
    const int touched = b == w ? 1 : 2;
    KRHeapArray<PathCPDataHist>* old = NewPathPointList(touched);
    KRHeapArray<PathCPDataHist>* made = NewPathPointList(touched);
    KRHeapArray<PathCPIndexHist>* removal = NewPathIndexList(1);
    KRHeapArray<PathCPDataHist>* insertion = NewPathPointList(1);
    if (!old || !made || !removal || !insertion) {
        delete old;
        delete made;
        delete removal;
        delete insertion;
        return 2;
    }
    for (int k = 0; k < touched; k++) {
        EnterPoint((*old)[k], path->points[k == 0 ? w : b], k == 0 ? w : b);
        EnterPoint((*made)[k], path->points[k == 0 ? w : b], k == 0 ? w : b);
    }
    PathCPDataHist& end = (*made)[touched - 1];
    SplitSegmentAtMiddle((*made)[0].point, path->points[w].selected, end.point, path->points[b].selected,
                         path->points[w].length, (*insertion)[0]);
    (*insertion)[0].index = w + 1;
    (*removal)[0].index = w + 1;

    HideEditOverlays(false);
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    PathSelectStatus inserted = pathSelectStatus;
    inserted.point = w + 1;
    inserted.part = kPathHitPoint;
    inserted.parameter = 0.0;
    PathEditTransaction transaction(*this);
    EditPathCPDocumentHistoryProc* putBack = PathPointStep(*this, kPointEditSet, layer, sub, old, nullptr, true, 0);
    putBack->status = pathSelectStatus;
    int result = transaction.Apply(putBack, PathPointStep(*this, kPointEditSet, layer, sub, made, nullptr, false, 0));
    if (result == 0) {
        auto* insert = PathPointStep(*this, kPointEditInsert, layer, sub, insertion, nullptr, true, 0);
        insert->status = inserted;
        auto* takeOut = PathPointStep(*this, kPointEditRemove, layer, sub, nullptr, removal, false, 0);
        result = transaction.Apply(takeOut, insert);
    } else {
        delete removal;
        delete insertion;
    }
    result = result == 0 ? transaction.Keep(0) : transaction.Fail(result);
    pathSelectStatus = inserted;
    UpdateEditOverlays(false, -1);
    return result;
}

// Each path's lists are recorded before its primitives run, so that a failure takes it back with
// the paths before it.
int DocumentWindow::InsertSelectedControlPoints()
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner || !HasSelectedNeighbourPoints(*this) || !CommitPendingEdits())
        return -1;
    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int result = 0;
    for (int k = 0; k < owner->GetSubLayerCount() && result == 0; k++) {
        PathObject* path = owner->GetPathAt(k, false);
        const int count = path ? SelectedSegments(*path) : 0;
        if (count <= 0)
            continue;
        const int n = path->points.GetCount();
        const int touched = n < 2 * count ? n : 2 * count;
        KRHeapArray<PathCPDataHist>* old = NewPathPointList(touched);
        KRHeapArray<PathCPDataHist>* made = NewPathPointList(touched);
        KRHeapArray<PathCPIndexHist>* removal = NewPathIndexList(count);
        KRHeapArray<PathCPDataHist>* insertion = NewPathPointList(count);
        if (!old || !made || !removal || !insertion) {
            delete old;
            delete made;
            delete removal;
            delete insertion;
            result = 2;
            break;
        }
        int used = 0;
        int split = 0;
        const int last = path->IsClosed() ? n - 1 : n - 2;
        for (int l = last; l >= 0; l--) {
            if (!BothSelected(*path, l))
                continue;
            const int b = l + 1 < n ? l + 1 : 0;
            const int ea = EntryOf(*old, *made, used, *path, l);
            const int eb = EntryOf(*old, *made, used, *path, b);
            PathCPDataHist& inserted = (*insertion)[split];
            SplitSegmentAtMiddle((*made)[ea].point, path->points[l].selected, (*made)[eb].point,
                                 path->points[b].selected, path->points[l].length, inserted);
            inserted.index = l + 1;
            split++;
        }
        // The new point of segment l stands at l + 1 + the splits below it once all are in.
        for (int i = 0; i < count; i++)
            (*removal)[i].index = (*insertion)[i].index + (count - 1 - i);
        old->SetSize(used);
        made->SetSize(used);

        VMRect area;
        owner->GetSubLayerBounds(k, area);
        EditPathCPDocumentHistoryProc* steps[4] = {
            PathPointStep(*this, kPointEditRemove, layer, k, nullptr, removal, false, 0),
            PathPointStep(*this, kPointEditSet, layer, k, old, nullptr, true, 1),
            PathPointStep(*this, kPointEditSet, layer, k, made, nullptr, false, 0),
            PathPointStep(*this, kPointEditInsert, layer, k, insertion, nullptr, true, 1)};
        result = ApplyPathPointSteps(entry, *owner, k, area, steps);
    }
    return entry.Finish(result);
}
