// Where paths cross: control points inserted into the listed paths at their crossings with the target paths, and the
// paths that cross or touch the listed ones selected whole. Both cut the listed paths' segments with the fill engine's
// geometry; the other paths come in one at a time, only where their segments' bounds meet the listed pieces.
#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathFillGeometry.h"
#include "app/paths/PathSegmentPart.h"
#include "app/paths/PathStructure.h"
#include "app/shell/MainWindow.h"
#include "app/shell/PathFillDialog.h"
#include "foundation/core/KRHistory.h"

namespace {

// The rectangle selection tool, which shows selected points in the selection edit class.
constexpr int kRectangleSelectTool = 15;

float Tolerance()
{
    MainWindow* main = GetMainWindow();
    return main ? main->pathFillTolerance : 0.5f;
}

KRVector2 PositionOf(const PathCPData& data)
{
    KRVector2 v;
    v.x = data.point.x;
    v.y = data.point.y;
    return v;
}

LayerObjectPath* LivePathLayer(DocumentWindow& d, int index)
{
    if (index < 0 || index >= d.layers.GetCount() || !d.layers[index] || !d.layers[index]->IsPathLayer(false))
        return nullptr;
    return dynamic_cast<LayerObjectPath*>(d.layers[index]);
}

bool IsListed(const KRArray<int32_t>& listed, int subLayer)
{
    for (int i = 0; i < listed.GetCount(); i++) {
        if (listed[i] == subLayer)
            return true;
    }
    return false;
}

// The lists grow to twice the counts at once, so that running out of memory shows before any cutting.
bool Reserve(PathFillPoints& points, int pointCount, PathFillSegments& segments, int segmentCount)
{
    if (pointCount > 0 && (!points.SetSize(2 * pointCount) || !points.SetSize(0)))
        return false;
    return segmentCount <= 0 || (segments.SetSize(2 * segmentCount) && segments.SetSize(0));
}

// Every control point of the visible paths of the layers, each position once; false when memory ran out.
bool AddControlPoints(DocumentWindow& d, const KRArray<int32_t>& layerIndexes, PathFillPoints& points, float tolerance)
{
    for (int l = 0; l < layerIndexes.GetCount(); l++) {
        auto* owner = dynamic_cast<LayerObjectPath*>(d.layers[layerIndexes[l]]);
        for (int k = 0; owner && k < owner->GetSubLayerCount(); k++) {
            PathObject* path = owner->GetPathAt(k, false);
            for (int j = 0; path && j < path->points.GetCount(); j++) {
                if (AddPathFillPoint(points, PositionOf(path->points[j]), tolerance) < 0)
                    return false;
            }
        }
    }
    return true;
}

// The listed paths' segments in list order, cut at the points lying on them and against each other. made counts the
// listed paths that exist and are visible.
int CutListedPaths(LayerObjectPath& owner, int layer, const KRArray<int32_t>& listed, PathFillPoints& points,
                   PathFillSegments& segments, float tolerance, int* made)
{
    for (int i = 0; i < listed.GetCount(); i++) {
        PathObject* path = owner.GetPathAt(listed[i], false);
        if (!path)
            continue;
        const int result = AppendPathFillSegments(points, segments, *path, layer, listed[i], 0.0, tolerance, nullptr);
        if (result > 0)
            return result;
        if (made)
            ++*made;
    }
    if (SplitPathFillSegmentsAtPoints(points, segments, tolerance) != 0)
        return 2;
    return SplitPathFillArrangement(points, segments, tolerance) == 2 ? 2 : 0;
}

// Brings in one other path's segments that come near the listed pieces (the first listedCount of the list), cuts the
// listed pieces where it crosses them and takes its own pieces out again. crossed tells whether anything was cut.
int CrossOtherPath(PathObject& path, int layer, int subLayer, PathFillPoints& points, PathFillSegments& segments,
                   int listedCount, PathFillSegmentFilter& filter, float tolerance, bool& crossed)
{
    crossed = false;
    filter.pieces = &segments;
    filter.pieceCount = listedCount;
    int first = segments.GetCount();
    int result = AppendPathFillSegments(points, segments, path, layer, subLayer, 0.0, tolerance, &filter);
    if (result == 0 && !filter.touched && segments.GetCount() > first) {
        int last = segments.GetCount() - 1;
        result = SplitPathFillSegments(points, segments, first, last, 0, false, tolerance);
        crossed = result == 0;
        result = result == 2 ? 2 : 0;
    }
    if (segments.GetCount() > first)
        segments.RemoveAt(first, segments.GetCount() - first);
    return result;
}

// The new control points of a path from its pieces, in order (see InsertCrossingPoints).
void FillCrossingPoints(PathObject& old, const PathFillSegments& segments, int begin, int end, PathObject& made)
{
    const int count = old.points.GetCount();
    const bool closed = old.IsClosed();
    const int n = end - begin;
    for (int k = 0; k < n; k++) {
        const PathFillSegment& piece = segments[begin + k];
        const int s = piece.point;
        const int y = s + 1 < count ? s + 1 : 0;
        const PathCPData& sourceData = old.points[s];
        const PathCP& source = sourceData.point;
        const PathCP& next = old.points[y].point;
        const double t0 = piece.parameter, t1 = piece.endParameter;
        PathCPData& data = made.points[k];
        PathCP& p = data.point;
        PathCP& following = made.points[k + 1 < made.points.GetCount() ? k + 1 : 0].point;
        // The taper bytes belong to the ends of the old segment: only the first new point keeps them.
        CopySegmentLook(p, source);
        if (k > 0)
            p.inTaperShape = p.inTaperRange = p.outTaperShape = p.outTaperRange = 0;
        p.straight = source.straight;
        p.hidden = source.hidden;
        KRVector2Dbl q[4];
        if (source.straight) {
            // The single-precision difference, widened, scaled and added to the widened start.
            const float dx = next.x - source.x, dy = next.y - source.y;
            p.x = float(double(source.x) + double(dx) * t0);
            p.y = float(double(source.y) + double(dy) * t0);
            p.outX = p.outY = 0.0f;
            following.inX = following.inY = 0.0f;
        } else {
            CutPathSegmentCurve(source, next, t0, t1, q);
            p.x = float(q[0].x), p.y = float(q[0].y);
            p.outX = float(q[1].x), p.outY = float(q[1].y);
            following.inX = float(q[2].x), following.inY = float(q[2].y);
        }
        p.handleMode = k == 0 && !closed ? kPathHandleEnd : kPathHandleCorner;
        data.dirty = 1;
        p.SetPressure(CutPathSegmentPressure(sourceData, next, t0, t1));
        if (closed || k < n - 1)
            continue;
        // The end of an open path: the old last point's look at the end of the last piece.
        PathCPData& lastData = made.points[n];
        PathCP& last = lastData.point;
        CopySegmentLook(last, next);
        last.straight = next.straight;
        last.hidden = next.hidden;
        if (source.straight) {
            const float dx = next.x - source.x, dy = next.y - source.y;
            last.x = float(double(source.x) + double(dx) * t1);
            last.y = float(double(source.y) + double(dy) * t1);
            last.inX = last.inY = last.outX = last.outY = 0.0f;
        } else {
            last.x = float(q[3].x), last.y = float(q[3].y);
            last.inX = last.outX = float(q[2].x);
            last.inY = last.outY = float(q[2].y);
        }
        last.handleMode = kPathHandleEnd;
        lastData.dirty = 1;
    }
    made.RecountSelected();
}

// The layers whose paths cut the listed ones: the listed layer always, so that its own points are in the list even
// when it is hidden; otherwise the visible live path layers the target takes in.
bool TakingPartLayers(DocumentWindow& d, int listedLayer, int target, KRArray<int32_t>& out)
{
    const int current = d.currentLayer;
    LayerObject* currentObject = current >= 0 && current < d.layers.GetCount() ? d.layers[current] : nullptr;
    int group = currentObject ? currentObject->GetGroup() : 0;
    if (!d.IsGroupShared(group))
        group = 0;
    for (int i = 0; i < d.layers.GetCount(); i++) {
        LayerObject* layer = d.layers[i];
        bool takes = i == listedLayer;
        if (!takes && LivePathLayer(d, i) && layer->visible)
            takes = i == current || target == 0 || (target == 1 && group > 0 && layer->GetGroup() == group);
        if (takes && out.Add(i) < 0)
            return false;
    }
    return true;
}

// Swaps each cut listed path for its rebuilt object, last listed first (the pieces lie in listed order, so each run at
// the end of the list belongs to one path). 0, 2 when a new object cannot be made, or a replacement's or a drawing's
// code; refresh gathers the bounds before and after.
int RebuildCutPaths(DocumentWindow& d, LayerObjectPath& owner, int layer, const KRArray<int32_t>& listed,
                    const PathFillSegments& segments, KRHistoryData* entry, VMRect& refresh)
{
    int end = segments.GetCount();
    for (int i = listed.GetCount() - 1; i >= 0 && end > 0; i--) {
        const int sub = listed[i];
        int begin = end;
        while (begin > 0 && segments[begin - 1].subLayer == sub)
            begin--;
        if (begin == end)
            continue;
        const int pieces = end - begin;
        end = begin;
        PathObject* old = owner.GetPathAt(sub, false);
        if (!old)
            continue;
        const int count = old->IsClosed() ? pieces : pieces + 1;
        if (count <= old->points.GetCount())
            continue;
        PathObject* made = NewBarePath(*old, count);
        if (!made)
            return 2;
        FillCrossingPoints(*old, segments, begin, begin + pieces, *made);
        VMRect before;
        owner.GetSubLayerBounds(sub, before);
        made->AddRef();
        int result = d.ReplaceSubLayer(layer, sub, made, entry, false, nullptr, false);
        made->Release();
        if (result != 0)
            return result;
        result = d.RenderPath(layer, sub, 1, nullptr, 1);
        if (result > 0)
            return result;
        VMRect after;
        owner.GetSubLayerBounds(sub, after);
        refresh.Union(before);
        refresh.Union(after);
    }
    return 0;
}

void MarkLastSteps(KRHistoryData* entry, const VMRect& area)
{
    for (KRArray<KRHistoryProc*>* steps : {&entry->undoSteps, &entry->redoSteps}) {
        const int n = steps->GetCount();
        if (auto* step = n > 0 ? dynamic_cast<EditSubLayerDocumentHistoryProc*>((*steps)[n - 1]) : nullptr) {
            step->refresh = 1;
            step->area = area;
        }
    }
}

bool HoldsSteps(const KRHistoryData* entry)
{
    return entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0;
}

// The start of the selection forms: refused (-1) during a pointer operation or without selected points on the
// current live path layer; the pending edits end and listed takes the visible paths with selected points. 0, -1 with
// none of them, or 2.
int ListSelectedPaths(DocumentWindow& d, KRArray<int32_t>& listed)
{
    if (d.toolMode != -1 || !SelectedPathLayer(d) || !d.CommitPendingEdits())
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(d);
    for (int k = 0; owner && k < owner->GetSubLayerCount(); k++) {
        PathObject* path = owner->GetPathAt(k, false);
        if (path && path->selectedCount > 0 && listed.Add(k) < 0)
            return 2;
    }
    return listed.GetCount() > 0 ? 0 : -1;
}

// The target of the commands that may ask for it: 0 unless asked, -1 when the dialog is cancelled.
int ChooseTarget(DocumentWindow& d, bool ask)
{
    if (!ask)
        return 0;
    PathFillSettings settings;
    if (!PathFillDialog::DoModal(GetMainWindow(), &d, settings, true))
        return -1;
    return settings.Target;
}

// The edited path as the point-edit forms take it, or null while a pointer operation runs.
PathObject* EditedPath(DocumentWindow& d)
{
    return d.toolMode == -1 && d.IsEditingPath() ? d.editPathObject : nullptr;
}

} // namespace

// Target values outside 0..2 act as 0. A failure part-way takes back the paths already swapped with the entry's steps,
// so none stays changed without a record; the caller then deletes the entry.
int DocumentWindow::InsertCrossingPoints(int layer, const KRArray<int32_t>& listed, int target, KRHistoryData* entry)
{
    if (layer < 0)
        layer = currentLayer;
    LayerObjectPath* owner = LivePathLayer(*this, layer);
    if (!owner || !entry)
        return -1;
    if (target < 0 || target > 2)
        target = 0;
    const float tolerance = Tolerance();
    KRArray<int32_t> taking;
    if (!TakingPartLayers(*this, layer, target, taking))
        return 2;
    int pointCount = 0;
    for (int l = 0; l < taking.GetCount(); l++) {
        LayerObject* part = layers[taking[l]];
        for (int k = 0; k < part->GetSubLayerCount(); k++) {
            PathObject* path = static_cast<LayerObjectPath*>(part)->GetPathAt(k, false);
            pointCount += path ? path->points.GetCount() : 0;
        }
    }
    PathFillPoints points;
    PathFillSegments segments;
    if (!Reserve(points, pointCount, segments, listed.GetCount()) ||
        !AddControlPoints(*this, taking, points, tolerance))
        return 2;
    int result = CutListedPaths(*owner, layer, listed, points, segments, tolerance, nullptr);
    const int listedCount = segments.GetCount();
    PathFillSegmentFilter filter;
    for (int l = 0; l < taking.GetCount() && result == 0 && listedCount > 0; l++) {
        auto* other = static_cast<LayerObjectPath*>(layers[taking[l]]);
        for (int k = 0; k < other->GetSubLayerCount() && result == 0; k++) {
            PathObject* path = other->GetPathAt(k, false);
            if (!path || (taking[l] == layer && IsListed(listed, k)))
                continue;
            bool crossed = false;
            result = CrossOtherPath(*path, taking[l], k, points, segments, segments.GetCount(), filter, tolerance,
                                    crossed);
        }
    }
    if (result != 0)
        return result;

    VMRect refresh;
    result = RebuildCutPaths(*this, *owner, layer, listed, segments, entry, refresh);
    if (result != 0) {
        // The steps carry no refresh yet: the layer is composed again whole once the old paths are back.
        if (HoldsSteps(entry)) {
            UndoHistoryData(entry);
            UpdatePathLayer(layer, nullptr, true, true);
        }
        return result;
    }
    LayerObject* current = currentLayer >= 0 && currentLayer < layers.GetCount() ? layers[currentLayer] : nullptr;
    if (refresh.IsSet() && current) {
        if (current->IsPathLayer(false)) {
            UpdatePathLayerRect(currentLayer, &refresh, false, true, true, false, 0, nullptr, 0);
        } else if (LayerDialog* dialog = MainLayerWindow()) {
            dialog->UpdatePropertyControls();
            dialog->RedrawLayerRows(currentLayer);
        }
    }
    if (HoldsSteps(entry))
        MarkLastSteps(entry, refresh);
    return 0;
}

// Only the layer's own visible paths take part, whether the layer is shown or not. Selecting records nothing.
int DocumentWindow::SelectCrossingPaths(int layer, const KRArray<int32_t>& listed)
{
    if (layer < 0)
        layer = currentLayer;
    LayerObjectPath* owner = LivePathLayer(*this, layer);
    if (!owner)
        return -1;
    const float tolerance = Tolerance();
    KRArray<int32_t> own;
    if (own.Add(layer) < 0)
        return 2;
    PathFillPoints points;
    PathFillSegments segments;
    if (!Reserve(points, owner->pointCount, segments, listed.GetCount()) ||
        !AddControlPoints(*this, own, points, tolerance))
        return 2;
    int made = 0;
    int result = CutListedPaths(*owner, layer, listed, points, segments, tolerance, &made);
    if (result != 0)
        return result;
    KRArray<int32_t> chosen;
    for (int i = 0; i < listed.GetCount(); i++) {
        if (owner->GetPathAt(listed[i], false) && chosen.Add(listed[i]) < 0)
            return 2;
    }

    // The ends of the listed pieces: their control points and the points where they were cut.
    KRArray<uint8_t> touch;
    if (!touch.SetSize(points.GetCount()))
        return 2;
    for (int p = 0; p < touch.GetCount(); p++)
        touch[p] = 0;
    for (int s = 0; s < segments.GetCount(); s++) {
        for (const int v : {segments[s].startVertex, segments[s].endVertex}) {
            if (v >= 0 && v < touch.GetCount())
                touch[v] = 1;
        }
    }
    const int listedCount = segments.GetCount();
    for (int k = 0; k < owner->GetSubLayerCount() && listedCount > 0; k++) {
        PathObject* path = owner->GetPathAt(k, false);
        if (!path || IsListed(listed, k))
            continue;
        PathFillSegmentFilter filter;
        filter.touch = &touch;
        bool crossed = false;
        result = CrossOtherPath(*path, layer, k, points, segments, segments.GetCount(), filter, tolerance, crossed);
        if (result != 0)
            return result;
        if ((filter.touched || crossed) && chosen.Add(k) < 0)
            return 2;
    }
    for (int i = 0; i < chosen.GetCount(); i++)
        owner->GetPathAt(chosen[i], false)->SelectAllPoints(true);
    owner->RecountPoints();
    return 0;
}

int DocumentWindow::InsertPathIntersections(bool chooseTargets)
{
    if (!EditedPath(*this))
        return -1;
    const int target = ChooseTarget(*this, chooseTargets);
    if (target < 0 || !CommitPendingEdits() || !EditedPath(*this))
        return -1;
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    const PathSelectStatus before = pathSelectStatus;
    KRArray<int32_t> listed;
    if (listed.Add(sub) < 0)
        return 2;
    auto* entry = new KRHistoryData();
    const int result = InsertCrossingPoints(layer, listed, target, entry);
    if (result != 0 || !HoldsSteps(entry)) {
        delete entry;
        UpdateEditOverlays(false, -1);
        return result;
    }
    SelectSubLayer(layer, sub, false, true, true, false, true);
    auto* undo = new PathSelectStatusHistoryProc(this);
    undo->status = before.IsSamePath(PathLayerIndex(layer, sub, -1)) ? before : SubLayerSnapshot(layer, sub);
    auto* redo = new PathSelectStatusHistoryProc(this);
    redo->status = SubLayerSnapshot(layer, sub);
    if (entry->undoSteps.Add(undo) < 0)
        delete undo;
    if (entry->redoSteps.Add(redo) < 0)
        delete redo;
    PushHistory(entry, true);
    pathSelectStatus = SubLayerSnapshot(layer, sub);
    UpdateEditOverlays(false, -1);
    return 0;
}

int DocumentWindow::InsertSelectedIntersections(bool chooseTargets)
{
    KRArray<int32_t> listed;
    const int listing = ListSelectedPaths(*this, listed);
    if (listing != 0)
        return listing;
    const int target = ChooseTarget(*this, chooseTargets);
    if (target < 0)
        return -1;
    auto* entry = new KRHistoryData();
    const int result = InsertCrossingPoints(currentLayer, listed, target, entry);
    if (result == 0 && HoldsSteps(entry))
        PushHistory(entry, true);
    else
        delete entry;
    UpdateEditOverlays(false, -1);
    return result;
}

int DocumentWindow::SelectIntersectingPaths()
{
    if (!EditedPath(*this) || !CommitPendingEdits() || !EditedPath(*this))
        return -1;
    KRArray<int32_t> listed;
    if (listed.Add(editPathIndex.subLayer) < 0)
        return 2;
    const int result = SelectCrossingPaths(currentLayer, listed);
    MainWindow* main = GetMainWindow();
    if (result == 0 && main && main->modeToolBar)
        main->modeToolBar->SetToolMode(kRectangleSelectTool, true, nullptr);
    UpdateEditOverlays(false, -1);
    return result;
}

int DocumentWindow::SelectPathsIntersectingSelection()
{
    KRArray<int32_t> listed;
    const int listing = ListSelectedPaths(*this, listed);
    if (listing != 0)
        return listing;
    const int result = SelectCrossingPaths(currentLayer, listed);
    UpdateEditOverlays(false, -1);
    return result;
}
