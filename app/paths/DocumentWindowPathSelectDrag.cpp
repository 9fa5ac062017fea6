// The drag of the selected control points of the current path layer (the selection tools pressed on
// a selected point, a segment between two, or inside a wholly selected path): every selected point
// moves by one offset, and a wholly selected closed path with a gradation fill carries its gradation
// line along. Each move works from the copies the press kept (savedPoints, savedGradations, in path
// and point order), the release records one entry for all the paths, and a cancel, or a release
// whose recording fails, puts the copies back.
#include <cmath>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathGradationLine.h"
#include "app/paths/PathPointMerge.h"
#include "app/paths/PathStructure.h"
#include "app/shell/MainWindow.h"

namespace {

// A drag of fewer moves is a click.
constexpr int kClickMoves = 6;

struct Offset {
    double x = 0.0;
    double y = 0.0;
};

int SelectedCount(const PathObject& path)
{
    int count = 0;
    for (int i = 0; i < path.points.GetCount(); i++)
        count += path.points[i].selected ? 1 : 0;
    return count;
}

// A closed path with a gradation fill whose points are all selected moves its gradation line too;
// the press kept the line of each such path, in path order.
bool CarriesGradation(PathObject& path, int selected)
{
    return selected > 0 && selected == path.points.GetCount() && path.HasFill() && path.fillMode == kPathFillGradation;
}

// The path layer the drag works on: the current one, when it is a live path layer.
LayerObjectPath* DragLayer(DocumentWindow& d)
{
    if (d.currentLayer < 0 || d.currentLayer >= d.layers.GetCount() || !d.layers[d.currentLayer] ||
        !d.layers[d.currentLayer]->IsPathLayer(false))
        return nullptr;
    return dynamic_cast<LayerObjectPath*>(d.layers[d.currentLayer]);
}

// The canvas point under a window point, in double precision: sub-pixel offsets above 100 %.
Offset CanvasOf(const DocumentWindow& d, const VMPoint& window)
{
    Offset p{double(window.x - d.canvasWindowRect.left), double(window.y - d.canvasWindowRect.top)};
    if (d.zoom != 100 && d.zoom > 0) {
        p.x *= 100.0 / d.zoom;
        p.y *= 100.0 / d.zoom;
    }
    return p;
}

// The entry of savedPoints that holds point i of the visible path s: the selected points of the
// visible paths before it and of that path before i; -1 when that point is not selected.
int SavedIndexOf(LayerObjectPath& layer, int s, int i)
{
    int index = 0;
    for (int k = 0; k < s; k++) {
        if (PathObject* path = layer.GetPathAt(k, false))
            index += SelectedCount(*path);
    }
    PathObject* path = layer.GetPathAt(s, false);
    if (!path || i < 0 || i >= path->points.GetCount() || !path->points[i].selected)
        return -1;
    for (int j = 0; j < i; j++)
        index += path->points[j].selected ? 1 : 0;
    return index;
}

// Where a path under (x, y) snaps it: with pointsOnly onto the hit's control point, else onto the hit
// place. The hit leaves out segments that touch a selected point (they move too) and the grabbed point
// or segment.
bool SnapTarget(DocumentWindow& d, float x, float y, bool pointsOnly, Offset& target)
{
    const PathSelectStatus& grab = d.pathSelectStatus;
    const bool point = grab.part == kPathHitPoint, segment = grab.part == kPathHitSegment;
    PathSelectStatus hit;
    d.HitTestPaths(hit, d.currentLayer, x, y, false, false, pointsOnly, true, point || segment ? grab.subLayer : -1,
                   point ? grab.point : -1, segment ? grab.point : -1, false);
    if (!hit.IsValid())
        return false;
    if (pointsOnly)
        return hit.GetPointIndex(d.layers, target.x, target.y) >= 0;
    return hit.GetPosition(d.layers, target.x, target.y);
}

// A grabbed segment whose ends snap nowhere on their own: each end, moved by D, may snap onto a path
// or, failing both, the grid; the end that moves less wins and gives the offset.
void SnapSegmentEnds(DocumentWindow& d, LayerObjectPath& layer, const TabletStatus& sample, bool pathSnap,
                     bool gridSnap, Offset& offset)
{
    const PathSelectStatus& grab = d.pathSelectStatus;
    PathObject* path = layer.GetPathAt(grab.subLayer, false);
    if (!path || grab.point < 0 || grab.point >= path->points.GetCount())
        return;
    const int next = grab.point + 1 < path->points.GetCount() ? grab.point + 1 : 0;
    const int ends[2] = {SavedIndexOf(layer, grab.subLayer, grab.point), SavedIndexOf(layer, grab.subLayer, next)};
    const int saved = d.savedPoints.GetCount();
    if (ends[0] < 0 || ends[1] < 0 || ends[0] >= saved || ends[1] >= saved)
        return;
    Offset moved[2], snapped[2];
    bool hits[2] = {false, false};
    for (int e = 0; e < 2; e++) {
        const PathCP& p = d.savedPoints[ends[e]].point;
        moved[e] = Offset{double(float(p.x + offset.x)), double(float(p.y + offset.y))};
        hits[e] = pathSnap && SnapTarget(d, float(moved[e].x), float(moved[e].y), sample.shift != 0, snapped[e]);
    }
    auto distance = [&](int e) {
        const PathCP& p = d.savedPoints[ends[e]].point;
        return std::hypot(snapped[e].x - p.x, snapped[e].y - p.y);
    };
    int winner = -1;
    if (hits[0] && hits[1])
        winner = distance(1) < distance(0) ? 1 : 0;
    else if (hits[0] || hits[1])
        winner = hits[0] ? 0 : 1;
    if (winner < 0 && gridSnap) {
        double in[2], out[2];
        bool grid[2];
        double shift[2];
        for (int e = 0; e < 2; e++) {
            in[0] = moved[e].x;
            in[1] = moved[e].y;
            grid[e] = d.SnapToGridDbl(out, in);
            snapped[e] = Offset{out[0], out[1]};
            shift[e] = std::hypot(out[0] - in[0], out[1] - in[1]);
        }
        if (grid[0] && grid[1])
            winner = shift[1] < shift[0] ? 1 : 0;
    }
    if (winner < 0)
        return;
    const PathCP& p = d.savedPoints[ends[winner]].point;
    offset = Offset{snapped[winner].x - p.x, snapped[winner].y - p.y};
}

// The offset of this move: the pointer's travel since the press, snapped. A grabbed point snaps onto
// paths or the grid; any other grab follows the path target it comes to, and a grabbed segment tries
// its two ends.
Offset DragOffset(DocumentWindow& d, LayerObjectPath& layer, const TabletStatus& sample)
{
    const Offset s = CanvasOf(d, d.pressSample.windowPosition);
    const Offset p = CanvasOf(d, sample.windowPosition);
    Offset offset{p.x - s.x, p.y - s.y};
    const int grabbed = d.savedGrabbedIndex;
    if (grabbed < 0 || grabbed >= d.savedPoints.GetCount())
        return offset;
    const PathCP& origin = d.savedPoints[grabbed].point;
    MainWindow* main = GetMainWindow();
    const ToolOptions* options = main && main->modeToolBar ? &main->modeToolBar->options : nullptr;
    const bool pathSnap = (options && options->snapToPath) != (sample.alt != 0);
    const bool gridSnap = options && options->snapToGrid;
    const int part = d.pathSelectStatus.part;
    Offset target;
    if (pathSnap && SnapTarget(d, sample.x, sample.y, sample.shift != 0, target)) {
        if (part == kPathHitPoint)
            return Offset{target.x - origin.x, target.y - origin.y};
        return Offset{offset.x + target.x - sample.x, offset.y + target.y - sample.y};
    }
    if (part == kPathHitSegment) {
        SnapSegmentEnds(d, layer, sample, pathSnap, gridSnap, offset);
    } else if (part == kPathHitPoint && gridSnap) {
        const double in[2] = {sample.x, sample.y};
        double out[2];
        if (d.SnapToGridDbl(out, in))
            offset = Offset{out[0] - origin.x, out[1] - origin.y};
    }
    return offset;
}

// Walks the selected points of the layer's visible paths with their saved copies, in the order the
// press saved them: point(target, copy) for each, then line(path, copy) for a path that carries its
// gradation line; each path's geometry is brought up to date after.
template <class Point, class Line>
void WalkSelectedPoints(DocumentWindow& d, LayerObjectPath& layer, Point point, Line line)
{
    int k = 0, g = 0;
    const int saved = d.savedPoints.GetCount();
    for (int s = 0; s < layer.GetSubLayerCount(); s++) {
        PathObject* path = layer.GetPathAt(s, false);
        const int selected = path ? SelectedCount(*path) : 0;
        if (selected == 0)
            continue;
        const int n = path->points.GetCount();
        for (int j = 0; j < n && k < saved; j++) {
            if (!path->points[j].selected)
                continue;
            point(path->points[j], d.savedPoints[k++]);
            // The segment that ends here is flattened again too.
            path->points[j].dirty = 1;
            path->points[j > 0 ? j - 1 : n - 1].dirty = 1;
        }
        if (CarriesGradation(*path, selected) && g < d.savedGradations.GetCount())
            line(*path, d.savedGradations[g++]);
        path->Rebuild(d.zoom / 100.0, false);
    }
}

// Every selected point at its saved copy moved by the offset, the carried lines likewise.
void MoveSelectedPoints(DocumentWindow& d, LayerObjectPath& layer, const Offset& offset)
{
    auto move = [&offset](float& x, float& y, float fromX, float fromY) {
        x = float(fromX + offset.x);
        y = float(fromY + offset.y);
    };
    WalkSelectedPoints(
        d, layer,
        [&](PathCPData& to, const PathCPData& from) {
            move(to.point.x, to.point.y, from.point.x, from.point.y);
            move(to.point.inX, to.point.inY, from.point.inX, from.point.inY);
            move(to.point.outX, to.point.outY, from.point.outX, from.point.outY);
        },
        [&](PathObject& path, const GradationCP& from) {
            move(path.gradationStart.x, path.gradationStart.y, from.startX, from.startY);
            move(path.gradationEnd.x, path.gradationEnd.y, from.endX, from.endY);
        });
}

// Every selected point and every carried gradation line as the press found them, every field of the
// point (brush and profile references balanced by the copy).
void RestoreSelectedPoints(DocumentWindow& d, LayerObjectPath& layer)
{
    WalkSelectedPoints(
        d, layer,
        [](PathCPData& to, const PathCPData& from) {
            to.point.Copy(from.point, false);
            to.selected = from.selected;
        },
        [](PathObject& path, const GradationCP& from) { SetGradationLine(path, from); });
}

// The entry of the drag: for each moved path its gradation line (when it carried it) and its
// selected points, before and after, with the path drawn again; the layer recomposed once over
// everything the paths covered before and after. 0, 2 when memory is refused, or a drawing's failure;
// on failure nothing is recorded and the paths recorded so far are taken back.
int RecordSelectedPointsDrag(DocumentWindow& d, LayerObjectPath& layer)
{
    SelectedPathsEntry entry(d, d.currentLayer);
    int k = 0, g = 0;
    int result = 0;
    const int saved = d.savedPoints.GetCount();
    for (int s = 0; s < layer.GetSubLayerCount() && result == 0; s++) {
        PathObject* path = layer.GetPathAt(s, false);
        const int selected = path ? SelectedCount(*path) : 0;
        if (selected == 0)
            continue;
        KRHeapArray<PathCPDataHist>* before = NewPathPointList(selected);
        KRHeapArray<PathCPDataHist>* after = NewPathPointList(selected);
        if (!before || !after) {
            delete before;
            delete after;
            result = 2;
            break;
        }
        int used = 0;
        for (int j = 0; j < path->points.GetCount() && used < selected && k < saved; j++) {
            if (!path->points[j].selected)
                continue;
            EnterPoint((*before)[used], d.savedPoints[k++], j);
            EnterPoint((*after)[used], path->points[j], j);
            used++;
        }
        before->SetSize(used);
        after->SetSize(used);
        KRHistoryProc* undo[2];
        KRHistoryProc* redo[2];
        int steps = 0;
        if (CarriesGradation(*path, selected) && g < d.savedGradations.GetCount()) {
            auto* fillBefore = new PathFillHistoryProc(&d, d.currentLayer, s, path, false);
            const GradationCP& line = d.savedGradations[g++];
            fillBefore->gradationStart = KRVector2{line.startX, line.startY};
            fillBefore->gradationEnd = KRVector2{line.endX, line.endY};
            undo[steps] = fillBefore;
            redo[steps++] = new PathFillHistoryProc(&d, d.currentLayer, s, path, false);
        }
        EditPathCPDocumentHistoryProc* putBack =
            PathPointStep(d, kPointEditSet, d.currentLayer, s, before, nullptr, true, 1);
        EditPathCPDocumentHistoryProc* moved = PathPointStep(d, kPointEditSet, d.currentLayer, s, after, nullptr, true, 1);
        undo[steps] = putBack;
        redo[steps++] = moved;
        if (!entry.AddPath(undo, steps, redo, steps)) {
            result = 2;
            break;
        }
        VMRect area;
        layer.GetSubLayerBounds(s, area);
        const int drawn = moved->Apply();
        layer.GetSubLayerBounds(s, area);
        entry.AddArea(area);
        if (drawn != -1)
            result = drawn;
    }
    return entry.Finish(result);
}

} // namespace

// Moves call with neither flag, the release with end, a cancel with both. Fewer than six moves make a
// click: nothing moves, and the release selects as a click does. -1 a click during the moves, 0 done,
// else the failure of the release's recording (2 out of memory, or a drawing's code), after which the
// points and lines are back where the press found them.
int DocumentWindow::DragSelectedPathPoints(const TabletStatus& sample, bool end, bool cancel)
{
    int result = -1;
    if (moveCount < kClickMoves && !cancel) {
        if (!end)
            return -1;
        result = ClickSelectPathPoint(sample);
    } else if (LayerObjectPath* layer = DragLayer(*this)) {
        HideEditOverlays(false);
        result = 0;
        if (cancel) {
            RestoreSelectedPoints(*this, *layer);
        } else {
            MoveSelectedPoints(*this, *layer, DragOffset(*this, *layer, sample));
            if (end)
                result = RecordSelectedPointsDrag(*this, *layer);
            if (result != 0)
                RestoreSelectedPoints(*this, *layer);
        }
        UpdateEditOverlays(false, -1);
    }
    // The press's copies serve this drag only.
    if (end || cancel) {
        savedPoints.RemoveAll();
        savedGradations.RemoveAll();
    }
    return result;
}
