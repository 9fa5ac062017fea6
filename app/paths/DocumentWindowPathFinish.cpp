// The steps that finish a drawn path: an end point snapped onto another path or the grid, two open
// paths joined end to end into one, an open path closed where its ends met, and corners whose
// handles are nearly in line made smooth. Snapping and smoothing change a fresh path in place and
// record nothing (the record that inserted the path holds the object itself); joining and closing
// put their steps into the caller's history entry.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "foundation/value/KRBezier.h"

namespace {

// Edit operations of EditSubLayerDocumentHistoryProc.
constexpr int kSubLayerInsert = 0;
constexpr int kSubLayerRemove = 1;
constexpr int kSubLayerReplace = 3;
// Edit operations of EditPathCPDocumentHistoryProc.
constexpr int kPointsInsert = 1;
constexpr int kPointsRemove = 2;
constexpr int kPointsSet = 3;

constexpr double kDirectionEpsilon = 1e-6;
// Corners whose handles deviate by less than this (30 degrees) are smoothed.
constexpr double kSmoothAngle = 0.5235987755982988;

// The live path layer at index (negative: the current one), resolved; null when there is none.
LayerObjectPath* PathLayerAt(DocumentWindow& d, int& layer)
{
    return dynamic_cast<LayerObjectPath*>(ResolveLivePathLayer(d, layer));
}

// The visible path at index of the live path layer (a negative index: its last sub-layer), both
// indexes resolved; null when either names nothing.
PathObject* VisiblePathAt(DocumentWindow& d, int& layer, int& path, LayerObjectPath*& owner)
{
    owner = PathLayerAt(d, layer);
    if (!owner)
        return nullptr;
    if (path < 0)
        path = owner->GetSubLayerCount() - 1;
    return owner->GetPathAt(path, false);
}

EditSubLayerDocumentHistoryProc* SubLayerStep(DocumentWindow* d, int operation, int layer, int subLayer,
                                              LayerObject* object)
{
    auto* step = new EditSubLayerDocumentHistoryProc(d, operation, layer, subLayer, object);
    step->refresh = 0;
    return step;
}

EditPathCPDocumentHistoryProc* PointsStep(DocumentWindow* d, int operation, int layer, int path)
{
    auto* step = new EditPathCPDocumentHistoryProc(d, operation, layer, path);
    step->rebuild = 0;
    step->render = 0;
    return step;
}

// The step draws again when replayed, over area as well (added to what it had).
void DrawStepOver(KRHistoryProc* step, const VMRect& area)
{
    VMRect* target = nullptr;
    if (auto* sub = dynamic_cast<EditSubLayerDocumentHistoryProc*>(step)) {
        sub->refresh = 1;
        target = &sub->area;
    } else if (auto* points = dynamic_cast<EditPathCPDocumentHistoryProc*>(step)) {
        points->render = 1;
        target = &points->area;
    }
    if (!target || !area.IsSet())
        return;
    if (target->IsSet())
        target->Union(area);
    else
        *target = area;
}

// The newest undo step and the newest redo step of the entry draw over area.
void DrawLastStepsOver(KRHistoryData& entry, const VMRect& area)
{
    if (entry.undoSteps.GetCount() > 0)
        DrawStepOver(entry.undoSteps[entry.undoSteps.GetCount() - 1], area);
    if (entry.redoSteps.GetCount() > 0)
        DrawStepOver(entry.redoSteps[entry.redoSteps.GetCount() - 1], area);
}

// Puts the undo steps at the front of the entry in their order and appends the redo steps. When the
// entry cannot take them all, the change they describe would stand without a record: it is taken
// back by the undo steps, every step is deleted and the entry is left as it was; false.
bool AddSteps(DocumentWindow& d, KRHistoryData& entry, KRHistoryProc* const* undo, int undoCount,
              KRHistoryProc* const* redo, int redoCount)
{
    int undone = 0;
    int redone = 0;
    while (undone < undoCount && entry.undoSteps.InsertAt(undone, undo[undone]) >= 0)
        undone++;
    if (undone == undoCount) {
        while (redone < redoCount && entry.redoSteps.Add(redo[redone]) >= 0)
            redone++;
        if (redone == redoCount)
            return true;
    }
    entry.redoSteps.RemoveAt(entry.redoSteps.GetCount() - redone, redone);
    entry.undoSteps.RemoveAt(0, undone);
    for (int i = 0; i < undoCount; i++) {
        KRHistoryData single;
        if (single.undoSteps.Add(undo[i]) < 0)
            continue;
        d.UndoHistoryData(&single);
        single.undoSteps.RemoveAll();
    }
    for (int i = 0; i < undoCount; i++)
        delete undo[i];
    for (int i = 0; i < redoCount; i++)
        delete redo[i];
    return false;
}

// A copy of a point for a record list.
void CopyToElement(PathCPDataHist& element, const PathCPData& source, int index)
{
    element.point.Copy(source.point, false);
    element.selected = source.selected;
    element.index = index;
}

KRVector2Dbl Unit(double x, double y, double& length)
{
    length = std::sqrt(x * x + y * y);
    if (length < kDirectionEpsilon) {
        length = 0.0;
        return {0.0, 0.0};
    }
    return {x / length, y / length};
}

// The element of list that holds point index, or -1.
int FindPoint(const KRArray<PathCPDataHist>& list, int index)
{
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i].index == index)
            return i;
    }
    return -1;
}

struct PathSegmentIndex {
    int32_t first = -1;
    int32_t second = -1;
};

bool AddPair(KRArray<PathSegmentIndex>& pairs, int first, int second)
{
    for (int i = 0; i < pairs.GetCount(); i++) {
        if (pairs[i].first == first && pairs[i].second == second)
            return true;
    }
    PathSegmentIndex pair;
    pair.first = first;
    pair.second = second;
    return pairs.Add(pair) >= 0;
}

bool HasPair(const KRArray<PathSegmentIndex>& pairs, int first, int second)
{
    for (int i = 0; i < pairs.GetCount(); i++) {
        if (pairs[i].first == first && pairs[i].second == second)
            return true;
    }
    return false;
}

} // namespace

// A handle at (0, 0) is the mark of a straight segment's side and stays there; every other handle
// moves with its point.
int DocumentWindow::SnapPathPoint(int layer, int path, int point, bool toPaths, bool pointsOnly, bool toGrid)
{
    LayerObjectPath* owner;
    PathObject* object = VisiblePathAt(*this, layer, path, owner);
    if (!object || point < 0 || point >= object->points.GetCount())
        return -1;
    const PathCP& p = object->points[point].point;
    double target[2] = {p.x, p.y};
    bool found = false;
    if (toPaths) {
        PathSelectStatus hit;
        HitTestPaths(hit, layer, p.x, p.y, false, false, pointsOnly, false, path, -1, -1, false);
        if (hit.IsValid())
            found = pointsOnly ? hit.GetPointIndex(layers, target[0], target[1]) >= 0
                               : hit.GetPosition(layers, target[0], target[1]);
    }
    if (!found && toGrid) {
        const double at[2] = {p.x, p.y};
        found = SnapToGridDbl(target, at);
    }
    if (!found)
        return -1;
    KRHeapArray<PathCPDataHist>* list = NewPathPointList(1);
    if (!list)
        return 2;
    const float dx = float(target[0] - p.x);
    const float dy = float(target[1] - p.y);
    CopyToElement((*list)[0], object->points[point], point);
    PathCP& moved = (*list)[0].point;
    moved.x += dx;
    moved.y += dy;
    if (moved.inX != 0.0f || moved.inY != 0.0f)
        moved.inX += dx, moved.inY += dy;
    if (moved.outX != 0.0f || moved.outY != 0.0f)
        moved.outX += dx, moved.outY += dy;
    const int result = SetPathCP(layer, path, list, false, false, nullptr, 0);
    delete list;
    return result;
}

// A joined at its point to C at its point: a new path takes C's place with A's points on the side of
// the join (run backwards when both points are starts or both ends) and the junction as a corner;
// A goes. A render that fails after the exchange keeps the steps (in the entry, or taken back when
// there is none), so the exchange is never left unrecorded.
int DocumentWindow::JoinPaths(int layer, int pathA, int pointA, int pathC, int pointC, KRHistoryData* entry,
                              bool render, bool select, PathLayerIndex* joined)
{
    LayerObjectPath* owner;
    PathObject* a = VisiblePathAt(*this, layer, pathA, owner);
    PathObject* c = owner && pathC >= 0 ? owner->GetPathAt(pathC, false) : nullptr;
    if (!a || !c || a == c)
        return -1;
    const int nA = a->points.GetCount();
    const int nC = c->points.GetCount();
    if (nA < 2 || nC < 2 || a->IsClosed() || c->IsClosed())
        return -1;
    if ((pointA != 0 && pointA != nA - 1) || (pointC != 0 && pointC != nC - 1))
        return -1;
    const bool atStartOfC = pointC == 0;
    const bool reverseA = (pointA == 0) == (pointC == 0);

    auto* made = new PathObject(this, c->GetName().GetData(), c->width, c->height);
    made->AddRef();
    if (!c->CopyTo(made, false, false, false, 0, 0, false) || !made->points.SetSize(nA + nC - 1)) {
        made->Release();
        return 2;
    }
    const int cBase = atStartOfC ? nA - 1 : 0;
    for (int i = 0; i < nC; i++) {
        made->points[cBase + i] = c->points[i];
        made->points[cBase + i].dirty = 1;
    }
    const int aBase = atStartOfC ? 0 : nC;
    for (int k = 0; k < nA - 1; k++) {
        PathCPData& to = made->points[aBase + k];
        if (!reverseA) {
            to = a->points[atStartOfC ? k : k + 1];
        } else {
            // In the reversed run the segment that starts at a point is A's segment that ended there.
            const int j = atStartOfC ? nA - 1 - k : nA - 2 - k;
            to.point.Copy(a->points[j].point, true);
            to.CopyStyle(a->points[j > 0 ? j - 1 : 0], true);
            to.selected = a->points[j].selected;
        }
        to.dirty = 1;
    }
    const PathCP& from = a->points[pointA].point;
    PathCPData& junction = made->points[atStartOfC ? nA - 1 : nC - 1];
    PathCP& jp = junction.point;
    jp.handleMode = kPathHandleCorner;
    if (atStartOfC) {
        jp.inX = reverseA ? from.outX : from.inX;
        jp.inY = reverseA ? from.outY : from.inY;
        jp.inTaperShape = reverseA ? from.outTaperShape : from.inTaperShape;
        jp.inTaperRange = reverseA ? from.outTaperRange : from.inTaperRange;
    } else if (!reverseA) {
        jp.outX = from.outX;
        jp.outY = from.outY;
        jp.outTaperShape = from.outTaperShape;
        jp.outTaperRange = from.outTaperRange;
        junction.CopyStyle(a->points[0], false);
    } else {
        jp.outX = from.inX;
        jp.outY = from.inY;
        jp.outTaperShape = from.inTaperShape;
        jp.outTaperRange = from.inTaperRange;
        junction.CopyStyle(a->points[nA - 2], true);
    }
    made->RecountSelected();

    KRHistoryProc* undo[2] = {SubLayerStep(this, kSubLayerInsert, layer, pathA, a),
                              SubLayerStep(this, kSubLayerReplace, layer, pathC, c)};
    KRHistoryProc* redo[2] = {SubLayerStep(this, kSubLayerReplace, layer, pathC, made),
                              SubLayerStep(this, kSubLayerRemove, layer, pathA, nullptr)};
    VMRect area;
    owner->GetSubLayerBounds(pathA, area);
    owner->GetSubLayerBounds(pathC, area);
    owner->SetSubLayer(pathC, made);
    made->Release();
    owner->RemoveSubLayer(pathA);
    const int index = pathA < pathC ? pathC - 1 : pathC;

    int result = 0;
    if (render) {
        result = RenderPath(layer, index, 1, &area, 0);
        if (result == -1)
            result = 0;
        owner->GetSubLayerBounds(index, area);
    }
    if (select)
        SelectSubLayer(layer, index, false, true, true, false, true);
    PathSelectStatus after;
    after.layer = layer;
    after.subLayer = index;
    after.point = -1;
    after.part = kPathHitPending;
    if (!entry) {
        if (result != 0) {
            // Nothing records the exchange: A and C go back.
            KRHistoryData putBack;
            putBack.undoSteps.Add(undo[0]);
            putBack.undoSteps.Add(undo[1]);
            UndoHistoryData(&putBack);
        } else {
            delete undo[0];
            delete undo[1];
        }
        delete redo[0];
        delete redo[1];
        if (select && result == 0)
            pathSelectStatus = after;
    } else if (!AddSteps(*this, *entry, undo, 2, redo, 2)) {
        result = 2;
    } else {
        DrawLastStepsOver(*entry, area);
        if (select) {
            if (pathSelectStatus.IsValid()) {
                auto* before = new PathSelectStatusHistoryProc(this);
                before->status = pathSelectStatus;
                if (entry->undoSteps.InsertAt(2, before) < 0)
                    delete before;
            }
            auto* selected = new PathSelectStatusHistoryProc(this);
            selected->status = after;
            if (entry->redoSteps.Add(selected) < 0)
                delete selected;
            pathSelectStatus = after;
        }
    }
    if (joined)
        *joined = PathLayerIndex(layer, index, atStartOfC ? 0 : nA + nC - 2);
    return result;
}

// The last point goes and point 0 takes its incoming handle (and its place, unless keepFirstPosition)
// as a corner. A primitive that fails after the last point went puts it and point 0 back and records
// nothing.
int DocumentWindow::ClosePathEnds(int layer, int path, bool keepFirstPosition, KRHistoryData* entry)
{
    LayerObjectPath* owner;
    PathObject* object = VisiblePathAt(*this, layer, path, owner);
    if (!object)
        return -1;
    const int n = object->points.GetCount();
    if (n == 0 || object->IsClosed())
        return 0;
    KRHeapArray<PathCPDataHist>* beforeFirst = NewPathPointList(1);
    KRHeapArray<PathCPDataHist>* afterFirst = NewPathPointList(1);
    KRHeapArray<PathCPDataHist>* beforeLast = NewPathPointList(1);
    KRHeapArray<PathCPIndexHist>* removed = NewPathIndexList(1);
    if (!beforeFirst || !afterFirst || !beforeLast || !removed) {
        delete beforeFirst;
        delete afterFirst;
        delete beforeLast;
        delete removed;
        return 2;
    }
    const PathCP& last = object->points[n - 1].point;
    CopyToElement((*beforeFirst)[0], object->points[0], 0);
    CopyToElement((*afterFirst)[0], object->points[0], 0);
    PathCP& first = (*afterFirst)[0].point;
    first.inX = last.inX;
    first.inY = last.inY;
    if (!keepFirstPosition) {
        first.x = last.x;
        first.y = last.y;
    }
    first.handleMode = kPathHandleCorner;
    CopyToElement((*beforeLast)[0], object->points[n - 1], n - 1);
    (*removed)[0].index = n - 1;

    VMRect area;
    owner->GetSubLayerBounds(path, area);
    int result = RemovePathCP(layer, path, removed, false, false, nullptr, 0);
    if (result == 0) {
        result = SetPathCP(layer, path, afterFirst, true, true, nullptr, 0);
        if (result == -1)
            result = 0;
        if (result != 0) {
            InsertPathCP(layer, path, beforeLast, false, false, nullptr, 0);
            SetPathCP(layer, path, beforeFirst, true, true, &area, 0);
        }
    }
    owner->GetSubLayerBounds(path, area);
    if (result != 0 || !entry) {
        delete beforeFirst;
        delete afterFirst;
        delete beforeLast;
        delete removed;
        return result;
    }
    EditPathCPDocumentHistoryProc* insertLast = PointsStep(this, kPointsInsert, layer, path);
    insertLast->points = beforeLast;
    EditPathCPDocumentHistoryProc* setFirst = PointsStep(this, kPointsSet, layer, path);
    setFirst->points = beforeFirst;
    EditPathCPDocumentHistoryProc* removeLast = PointsStep(this, kPointsRemove, layer, path);
    removeLast->indexes = removed;
    EditPathCPDocumentHistoryProc* closeFirst = PointsStep(this, kPointsSet, layer, path);
    closeFirst->points = afterFirst;
    KRHistoryProc* undo[2] = {insertLast, setFirst};
    KRHistoryProc* redo[2] = {removeLast, closeFirst};
    if (!AddSteps(*this, *entry, undo, 2, redo, 2))
        return 2;
    DrawLastStepsOver(*entry, area);
    return 0;
}

// A corner (both segments curved) whose handles deviate from a line by less than 30 degrees gets
// the mean direction and keeps its handle lengths; the segments on both sides are refitted to their
// old curves with the new tangents. Only where both refits succeed is the corner changed, with the
// neighbours' handles facing it. Nothing is drawn or recorded: the caller draws.
int DocumentWindow::SmoothPathCorners(int layer, int path)
{
    LayerObjectPath* owner = PathLayerAt(*this, layer);
    if (!owner)
        return -1;
    if (path < 0)
        path = owner->GetCurrentSubLayer();
    PathObject* object = owner->GetPathAt(path, false);
    if (!object)
        return -1;
    KRArray<PathCPData>& points = object->points;
    const int n = points.GetCount();
    if (n == 0)
        return -1;
    auto curved = [&](int k) {
        return !points[k].point.straight && !(k == n - 1 && points[k].point.handleMode == kPathHandleEnd);
    };

    KRArray<PathCPDataHist> working;
    KRArray<PathCPDataHist> results;
    KRArray<int> smoothed;
    KRArray<PathSegmentIndex> pairs;
    bool before = curved(n - 1);
    for (int k = 0; k < n; k++) {
        const bool after = curved(k);
        const bool candidate = before && after;
        before = after;
        if (!candidate)
            continue;
        const PathCP& p = points[k].point;
        double g, h;
        const KRVector2Dbl u = Unit(double(p.inX) - p.x, double(p.inY) - p.y, g);
        const KRVector2Dbl w = Unit(double(p.x) - p.outX, double(p.y) - p.outY, h);
        double dot = u.x * w.x + u.y * w.y;
        dot = dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot);
        if (!(std::acos(dot) < kSmoothAngle))
            continue;
        const int around[3] = {k > 0 ? k - 1 : n - 1, k, k + 1 < n ? k + 1 : 0};
        int slot[3];
        for (int i = 0; i < 3; i++) {
            slot[i] = FindPoint(working, around[i]);
            if (slot[i] >= 0)
                continue;
            PathCPDataHist element;
            CopyToElement(element, points[around[i]], around[i]);
            slot[i] = working.Add(element);
            if (slot[i] < 0 || results.Add(element) < 0)
                return 2;
        }
        double length;
        const KRVector2Dbl d = Unit((u.x + w.x) / 2.0, (u.y + w.y) / 2.0, length);
        PathCP& q = working[slot[1]].point;
        q.inX = float(p.x + d.x * g);
        q.inY = float(p.y + d.y * g);
        q.outX = float(p.x - d.x * h);
        q.outY = float(p.y - d.y * h);
        if (smoothed.Add(slot[1]) < 0 || !AddPair(pairs, slot[0], slot[1]) || !AddPair(pairs, slot[1], slot[2]))
            return 2;
    }
    if (smoothed.GetCount() == 0)
        return -1;

    for (int i = 0; i < pairs.GetCount(); i++) {
        PathSegmentIndex& pair = pairs[i];
        PathCP& first = working[pair.first].point;
        PathCP& second = working[pair.second].point;
        const PathCP& oldFirst = points[working[pair.first].index].point;
        const PathCP& oldSecond = points[working[pair.second].index].point;
        KRBezier2Dbl curve;
        curve.p[0] = {first.x, first.y};
        curve.p[1] = {oldFirst.outX, oldFirst.outY};
        curve.p[2] = {oldSecond.inX, oldSecond.inY};
        curve.p[3] = {second.x, second.y};
        const KRVector2Dbl handle1{first.outX, first.outY};
        const KRVector2Dbl handle2{second.inX, second.inY};
        if (KRRefitBezier(&curve, handle1, handle2, 1.0) < 1) {
            pair.first = pair.second = -1;
            continue;
        }
        first.outX = float(curve.p[1].x);
        first.outY = float(curve.p[1].y);
        second.inX = float(curve.p[2].x);
        second.inY = float(curve.p[2].y);
    }

    for (int i = 0; i < smoothed.GetCount(); i++) {
        const int k = smoothed[i];
        const int index = working[k].index;
        const int previous = FindPoint(working, index > 0 ? index - 1 : n - 1);
        const int next = FindPoint(working, index + 1 < n ? index + 1 : 0);
        if (!HasPair(pairs, previous, k) || !HasPair(pairs, k, next))
            continue;
        results[previous].point.outX = working[previous].point.outX;
        results[previous].point.outY = working[previous].point.outY;
        results[k].point.inX = working[k].point.inX;
        results[k].point.inY = working[k].point.inY;
        results[k].point.outX = working[k].point.outX;
        results[k].point.outY = working[k].point.outY;
        results[k].point.handleMode = kPathHandleSmooth;
        results[next].point.inX = working[next].point.inX;
        results[next].point.inY = working[next].point.inY;
    }
    for (int i = results.GetCount() - 1; i >= 0; i--) {
        if (results[i].point.IsEqual(points[results[i].index].point))
            results.RemoveAt(i, 1);
    }
    if (results.GetCount() == 0)
        return -1;
    owner->SubtractPointCounts(path);
    for (int i = 0; i < results.GetCount(); i++) {
        const int index = results[i].index;
        points[index].point.Copy(results[i].point, false);
        points[index].dirty = 1;
        // The segment that ends here changes with the incoming handle.
        points[index > 0 ? index - 1 : n - 1].dirty = 1;
    }
    owner->AddPointCounts(path, true);
    return 0;
}
