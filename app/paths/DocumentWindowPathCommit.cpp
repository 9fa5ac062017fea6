// The commit of a path a creation tool made: its end snaps onto a path under it or joins an open end
// there, it closes when its ends met, it goes into the layer above the current path, its end snaps
// onto the grid, a freehand path's nearly straight corners are smoothed, it is drawn, and one undo
// entry records it with the joins and the closing.
#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainWindow.h"

namespace {

// The rendering's answer that the user took the drawing back: nothing is made.
constexpr int kRenderUndone = 10;
// Ends at most this far apart (squared, in whole pixels) close the path.
constexpr int kCloseDistanceSquared = 9;

const ToolOptions* Options()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar ? &main->modeToolBar->options : nullptr;
}

// A step that failed after the path went in takes back everything the entry holds (the insertion,
// a join, the closing), so nothing is left without its record; -1 from the rendering that was taken
// back by the user, else code.
int Abandon(DocumentWindow& d, KRHistoryData* entry, int code)
{
    d.UndoHistoryData(entry);
    delete entry;
    return code == kRenderUndone ? -1 : code;
}

void AppendStatus(DocumentWindow& d, KRArray<KRHistoryProc*>& steps, const PathSelectStatus& status)
{
    // A record of no selection could not be replayed; the steps before it leave none anyway.
    if (!status.IsValid())
        return;
    auto* step = new PathSelectStatusHistoryProc(&d);
    step->status = status;
    if (steps.Add(step) < 0)
        delete step;
}

} // namespace

// The end joins an open end of another path of the layer when that option is on and Shift snapped
// it onto that point; the start joined at the press (snapEndIndex). Results: 0, -1 when the layer
// takes no paths or nothing was made, else the first failing step's code, everything taken back.
int DocumentWindow::AddNewPath(int layer, PathObject* path, bool endSnap, bool pointsOnly, bool grid, bool smooth)
{
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer] || !layers[layer]->IsPathLayer(false) || !path ||
        path->points.GetCount() == 0)
        return -1;
    LayerObject* owner = layers[layer];
    pathSelectStatus.part = kPathHitNone;
    const ToolOptions* options = Options();
    const bool joinOption = options && options->pathConnect;
    const bool startJoined = snapEndIndex.IsValid();
    bool endJoin = false;
    PathLayerIndex endHit;
    bool snapPending = endSnap;

    if (endSnap) {
        PathCP& end = path->points[path->points.GetCount() - 1].point;
        PathSelectStatus hit;
        HitTestPaths(hit, layer, end.x, end.y, false, false, pointsOnly, false, -1, -1, -1, false);
        double x = 0.0, y = 0.0;
        if (hit.IsValid() && pointsOnly) {
            const int target = hit.GetPointIndex(layers, x, y);
            if (target >= 0) {
                PathObject* hitPath = hit.GetPath(layers, true);
                if (joinOption && hitPath && hitPath->IsEndPoint(target) && hit.layer == layer &&
                    (!startJoined || hit.subLayer != snapEndIndex.subLayer || target != snapEndIndex.point)) {
                    endJoin = true;
                    endHit = PathLayerIndex(hit.layer, hit.subLayer, target);
                } else {
                    end.x = float(x);
                    end.y = float(y);
                }
                snapPending = false;
            }
        } else if (hit.IsValid() && hit.GetPosition(layers, x, y)) {
            end.x = float(x);
            end.y = float(y);
            snapPending = false;
        }
    }
    const bool join = joinOption && (startJoined || endJoin);

    const int n = path->points.GetCount();
    if (endSnap && !join && n >= 2) {
        const PathCP& first = path->points[0].point;
        const PathCP& last = path->points[n - 1].point;
        const int dx = int(first.x) - int(last.x);
        const int dy = int(first.y) - int(last.y);
        if (dx * dx + dy * dy <= kCloseDistanceSquared) {
            PathCP& start = path->points[0].point;
            start.inX = last.inX;
            start.inY = last.inY;
            start.handleMode = kPathHandleCorner;
            path->points.RemoveAt(n - 1, 1);
            path->points[n - 2].dirty = 1;
            snapPending = false;
            grid = false;
        }
    }

    auto* entry = new KRHistoryData();
    const int current = owner->GetCurrentSubLayer();
    const int at = current >= 0 ? current : 0;
    const PathSelectStatus before = SubLayerSnapshot(layer, current);
    int result = InsertSubLayer(layer, at, path, entry, true, nullptr, false);
    if (result != 0)
        return Abandon(*this, entry, result);

    if (!endJoin && (snapPending || grid)) {
        result = SnapPathPoint(layer, at, path->points.GetCount() - 1, snapPending, pointsOnly, grid);
        if (result > 0)
            return Abandon(*this, entry, result);
    }
    if (smooth) {
        result = SmoothPathCorners(layer, at);
        if (result > 0)
            return Abandon(*this, entry, result);
    }
    if (!join) {
        result = RenderPath(layer, at, 1, nullptr, 0);
        if (result != 0)
            return Abandon(*this, entry, result);
        VMRect bounds;
        owner->GetSubLayerBounds(at, bounds);
        auto* undo = dynamic_cast<EditSubLayerDocumentHistoryProc*>(entry->undoSteps[entry->undoSteps.GetCount() - 1]);
        auto* redo = dynamic_cast<EditSubLayerDocumentHistoryProc*>(entry->redoSteps[entry->redoSteps.GetCount() - 1]);
        if (undo)
            undo->area = bounds;
        if (redo)
            redo->area = bounds;
    }

    int made = at;
    if (join) {
        int freeEnd = path->points.GetCount() - 1;
        // A start join that leaves the drawing to the end's step does not redraw where the path it
        // replaced was drawn; that area is redrawn once the end is done.
        VMRect replaced;
        if (startJoined) {
            const int joinedTo = snapEndIndex.subLayer >= at ? snapEndIndex.subLayer + 1 : snapEndIndex.subLayer;
            if (endJoin)
                owner->GetSubLayerBounds(joinedTo, replaced);
            PathLayerIndex joined;
            result = JoinPaths(layer, at, 0, joinedTo, snapEndIndex.point, entry, !endJoin, false, &joined);
            if (result != 0)
                return Abandon(*this, entry, result);
            made = joined.subLayer;
            freeEnd = joined.point;
        }
        if (endJoin) {
            const int target = !startJoined && endHit.subLayer >= at ? endHit.subLayer + 1 : endHit.subLayer;
            if (target == made) {
                result = ClosePathEnds(layer, made, snapEndIndex.point != 0, entry);
            } else {
                PathLayerIndex joined;
                result = JoinPaths(layer, made, freeEnd, target, endHit.point, entry, true, false, &joined);
                made = joined.subLayer;
            }
            if (result != 0)
                return Abandon(*this, entry, result);
            if (replaced.IsSet()) {
                result = UpdatePathLayerRect(layer, &replaced, false, true, true, false, 0, nullptr, 0);
                if (result > 0)
                    return Abandon(*this, entry, result);
            }
        }
    }

    AppendStatus(*this, entry->undoSteps, before);
    AppendStatus(*this, entry->redoSteps, SubLayerSnapshot(layer, made));
    PushHistory(entry, true);
    pathSelectStatus = PathSelectStatus();
    SelectSubLayer(layer, made, false, true, true, false, options && options->pathSelectDrawn);
    return 0;
}
