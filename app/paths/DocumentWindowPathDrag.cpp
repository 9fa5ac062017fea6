// The drag of a part of the edited path that a drawing tool grabbed: its moves, its release and its
// cancel. With a rectangle tool the drag keeps the rectangle (edges move parallel to themselves);
// with a polygon or ellipse tool it turns and scales the whole path about its centroid; with the
// other tools it moves the grabbed point, handle or segment (DocumentWindowPathPointMove.cpp). The
// release draws the path once and records one undo entry; a release that fails and a cancel put
// back the copies the press saved.
#include <algorithm>
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathPointDrag.h"
#include "foundation/value/KRVector.h"

namespace {

// A drag of fewer moves is a click.
constexpr int kClickMoves = 6;
constexpr int kRectangleTool = 23;
constexpr int kFilledRectangleTool = 24;
constexpr int kFirstRoundTool = 25;
constexpr int kLastRoundTool = 28;
constexpr double kDirectionEpsilon = 1e-6;
// A grab nearer than this to the centroid cannot say how far to turn or scale.
constexpr double kTurnAnchorNear = 1e-4;
// Edit operations of EditPathCPDocumentHistoryProc.
constexpr int kEditInsert = 1;
constexpr int kEditRemove = 2;
constexpr int kEditSet = 3;

bool IsShapeDrag(int mode)
{
    return mode >= kRectangleTool && mode <= kLastRoundTool;
}

// The path index of the k-th saved point: a shape drag saved a run from dragFirstPoint on, round
// the path; a plain drag the grabbed point and, for a segment, the point after it.
int SavedIndex(const DocumentWindow& d, int k, int n)
{
    if (n <= 0)
        return -1;
    if (IsShapeDrag(d.dragToolMode))
        return (d.dragFirstPoint + k) % n;
    const int i = d.pathSelectStatus.point;
    return k == 0 ? i : (i + 1 < n ? i + 1 : 0);
}

// The rectangle tool's drag: each saved edge moves across itself by how far the pointer moved across
// it (with Ctrl all edges by the larger of the first two), a corner taking the moves of both its
// edges; an open end alone slides along the line from its neighbour.
void MoveRectangleEdges(DocumentWindow& d, PathObject& path, const TabletStatus& moved)
{
    TabletStatus sample = moved;
    const bool onPath = d.SnapToPath(sample, sample.shift != 0, d.editPathIndex.subLayer, false);
    const bool grid = !onPath && d.GridSnapOption();
    const int n = path.points.GetCount();
    const int count = d.savedPoints.GetCount();
    if (d.dragFirstPoint < 0 || count < 1 || count > n)
        return;
    const KRVector2Dbl now{double(sample.position.x), double(sample.position.y)};
    const KRVector2Dbl down{double(d.pressSample.position.x), double(d.pressSample.position.y)};
    KRArray<PlacedPoint> placed;
    for (int k = 0; k < count; k++) {
        if (placed.Add(PlacedPoint(d.savedPoints[k].point)) < 0)
            return;
    }

    if (count == 1) {
        const int neighbour = d.dragFirstPoint == 0 ? 1 : n - 2;
        if (neighbour < 0 || neighbour >= n)
            return;
        const PathCP& nb = path.points[neighbour].point;
        const double cx = now.x - nb.x, cy = now.y - nb.y;
        const double px = down.x - nb.x, py = down.y - nb.y;
        const double current = std::sqrt(cx * cx + cy * cy), pressed = std::sqrt(px * px + py * py);
        const double offset = cx * px + cy * py >= 0.0 ? current - pressed : -(current + pressed);
        const PathCP& end = d.savedPoints[0].point;
        double ux = end.x - double(nb.x), uy = end.y - double(nb.y);
        const double length = std::sqrt(ux * ux + uy * uy);
        ux = length < kDirectionEpsilon ? 0.0 : ux / length;
        uy = length < kDirectionEpsilon ? 0.0 : uy / length;
        placed[0].Shift(ux * offset, uy * offset);
        if (grid)
            placed[0].SnapToGrid(d);
    } else {
        const int edges = count - 1;
        KRArray<KRLine2Dbl> lines;
        KRArray<double> offsets;
        for (int e = 0; e < edges; e++) {
            const PathCP& a = d.savedPoints[e].point;
            const PathCP& b = d.savedPoints[e + 1].point;
            KRLine2Dbl line;
            line.SetPoints(KRVector2Dbl{a.x, a.y}, KRVector2Dbl{b.x, b.y}, false, kDirectionEpsilon);
            const double offset = (line.a * now.x + line.b * now.y + line.c) - (line.a * down.x + line.b * down.y + line.c);
            if (lines.Add(line) < 0 || offsets.Add(offset) < 0)
                return;
        }
        if (moved.ctrl) {
            const double common = std::max(offsets[0], edges > 1 ? offsets[1] : 0.0);
            for (int e = 0; e < edges; e++)
                offsets[e] = common;
        }
        for (int e = 0; e < edges; e++) {
            const double dx = lines[e].a * offsets[e], dy = lines[e].b * offsets[e];
            // A corner with its two neighbours: each edge moves its own two points.
            const int from = count == 3 ? e : 0;
            const int to = count == 3 ? e + 1 : count - 1;
            for (int k = from; k <= to; k++) {
                placed[k].Shift(dx, dy);
                if (grid)
                    placed[k].SnapToGrid(d);
            }
        }
    }
    for (int k = 0; k < count; k++)
        placed[k].Store(path, SavedIndex(d, k, n));
}

// The polygon and ellipse tools' drag: the whole path turned about its centroid by the pointer's
// angle (a point grabbed) and scaled by the ratio of the pointer's distance to the grab's (a point or
// a handle without Ctrl; a segment always, mirrored once the pointer passes the centroid).
void TurnAboutCentroid(DocumentWindow& d, PathObject& path, const TabletStatus& moved)
{
    TabletStatus sample = moved;
    d.SnapToPath(sample, sample.shift != 0, d.editPathIndex.subLayer, true);
    const int n = path.points.GetCount();
    const int count = d.savedPoints.GetCount();
    const double cx = d.dragCentre[0], cy = d.dragCentre[1];
    const double vx = d.dragAnchor[0] - cx, vy = d.dragAnchor[1] - cy;
    const double v = std::sqrt(vx * vx + vy * vy);
    if (v < kTurnAnchorNear || count > n)
        return;
    const double qx = sample.x - cx, qy = sample.y - cy;
    const double q = std::sqrt(qx * qx + qy * qy);
    const double ux = q < kDirectionEpsilon ? 0.0 : qx / q, uy = q < kDirectionEpsilon ? 0.0 : qy / q;
    const double dot = std::clamp(ux * (vx / v) + uy * (vy / v), -1.0, 1.0);
    const int part = d.pathSelectStatus.part;
    double scale = 1.0;
    if (part == kPathHitSegment || !moved.ctrl) {
        scale = q / v;
        if (part == kPathHitSegment && ux * vx + uy * vy < 0.0)
            scale = -scale;
    }
    double angle = 0.0;
    if (part == kPathHitPoint) {
        angle = std::acos(dot);
        if (vx * uy - vy * ux < 0.0)
            angle = -angle;
    }
    const KRMatrix4 m = MakeTurnAbout(cx, cy, angle, scale);
    for (int k = 0; k < count; k++) {
        PlacedPoint p(d.savedPoints[k].point);
        TransformPoint(m, p.x, p.y);
        TransformPoint(m, p.inX, p.inY);
        TransformPoint(m, p.outX, p.outY);
        p.Store(path, SavedIndex(d, k, n));
    }
    double gx = d.dragAnchor[0], gy = d.dragAnchor[1];
    TransformPoint(m, gx, gy);
    d.dragLastPosition[0] = gx;
    d.dragLastPosition[1] = gy;
}

// The saved copies back in place, every field (brush and profile references passing over), the
// segments ending at them marked too, and the path flattened again.
void RestoreSavedPoints(DocumentWindow& d)
{
    PathObject* path = d.editPathObject;
    if (!path)
        return;
    auto* owner = dynamic_cast<LayerObjectPath*>(d.editPathIndex.GetPathLayer(d.layers));
    if (owner)
        owner->SubtractPointCounts(d.editPathIndex.subLayer);
    const int n = path->points.GetCount();
    for (int k = 0; k < d.savedPoints.GetCount(); k++) {
        const int index = SavedIndex(d, k, n);
        if (index < 0 || index >= n)
            continue;
        path->points[index] = d.savedPoints[k];
        path->points[index > 0 ? index - 1 : n - 1].dirty = 1;
    }
    if (owner)
        owner->AddPointCounts(d.editPathIndex.subLayer, true);
    path->Rebuild(d.zoom / 100.0, false);
}

void CopyToElement(PathCPDataHist& element, const PathCPData& source, int index)
{
    element.point.Copy(source.point, false);
    element.selected = source.selected;
    element.index = index;
}

EditPathCPDocumentHistoryProc* PointStep(DocumentWindow& d, int operation, bool draw, const PathSelectStatus& status)
{
    auto* step = new EditPathCPDocumentHistoryProc(&d, operation, d.editPathIndex.layer, d.editPathIndex.subLayer);
    step->rebuild = draw ? 1 : 0;
    step->render = draw ? 1 : 0;
    step->status = status;
    return step;
}

// The release: the dragged points as one undo entry, the path drawn once. Closing takes the last
// point out and gives point 0 its in handle as a corner; a join hands the path to JoinPaths, which
// adds its own steps to the entry. Anything that fails after the first change takes the entry's
// changes back (the points return as the press found them) and its code is returned; lists that
// cannot be made put the saved points back and give 2.
int FinishPointDrag(DocumentWindow& d)
{
    PathObject* path = d.editPathObject;
    const int n = path->points.GetCount();
    const int count = d.savedPoints.GetCount();
    const bool closing = !IsShapeDrag(d.dragToolMode) && d.dragClosesPath && n >= 2;
    const bool joining = !closing && d.dragJoinPoint >= 0 && d.dragJoinTarget.IsValid();
    const int listed = closing ? 1 : count;
    KRHeapArray<PathCPDataHist>* before = NewPathPointList(listed);
    KRHeapArray<PathCPDataHist>* after = NewPathPointList(listed);
    KRHeapArray<PathCPDataHist>* lastPoint = closing ? NewPathPointList(1) : nullptr;
    KRHeapArray<PathCPIndexHist>* removal = closing ? NewPathIndexList(1) : nullptr;
    if (!before || !after || (closing && (!lastPoint || !removal))) {
        delete before;
        delete after;
        delete lastPoint;
        delete removal;
        RestoreSavedPoints(d);
        return 2;
    }
    const PathSelectStatus grabbed = d.pathSelectStatus;
    PathSelectStatus redone = grabbed;
    if (closing) {
        const int last = n - 1;
        const int i = grabbed.point;
        CopyToElement((*before)[0], i == 0 ? d.savedPoints[0] : path->points[0], 0);
        CopyToElement((*after)[0], path->points[0], 0);
        (*after)[0].point.handleMode = kPathHandleCorner;
        (*after)[0].point.inX = path->points[last].point.inX;
        (*after)[0].point.inY = path->points[last].point.inY;
        CopyToElement((*lastPoint)[0], i == last ? d.savedPoints[0] : path->points[last], last);
        (*removal)[0].index = last;
        redone.point = -1;
        redone.part = kPathHitPending;
        redone.parameter = 0.0;
    } else {
        for (int k = 0; k < count; k++) {
            const int index = SavedIndex(d, k, n);
            CopyToElement((*before)[k], d.savedPoints[k], index);
            CopyToElement((*after)[k], path->points[index], index);
        }
    }

    // The undo side runs the point set back before putting the last point in again, so the put-in
    // step draws the closed-again path; every other drag draws at the set, unless a join follows.
    const PathSelectStatus none;
    PathEditTransaction transaction(d);
    int result = 0;
    if (closing) {
        EditPathCPDocumentHistoryProc* putIn = PointStep(d, kEditInsert, true, grabbed);
        putIn->points = lastPoint;
        EditPathCPDocumentHistoryProc* takeOut = PointStep(d, kEditRemove, false, none);
        takeOut->indexes = removal;
        result = transaction.Apply(putIn, takeOut);
    }
    EditPathCPDocumentHistoryProc* setBack = PointStep(d, kEditSet, !closing && !joining, joining ? none : grabbed);
    EditPathCPDocumentHistoryProc* set = PointStep(d, kEditSet, !joining, joining ? none : redone);
    setBack->rebuild = 1;
    set->rebuild = 1;
    setBack->points = before;
    set->points = after;
    if (result == 0) {
        result = transaction.Apply(setBack, set);
    } else {
        delete setBack;
        delete set;
    }
    if (result == 0 && joining) {
        result = d.JoinPaths(d.editPathIndex.layer, d.editPathIndex.subLayer, d.dragJoinPoint,
                             d.dragJoinTarget.subLayer, d.dragJoinTarget.point, transaction.GetEntry(), true, true,
                             nullptr);
        // A join that does not apply leaves the drag as it is: drawn now, and drawn by its steps.
        if (result == -1) {
            setBack->render = 1;
            set->render = 1;
            result = d.RenderPath(d.editPathIndex.layer, d.editPathIndex.subLayer, 0, nullptr, 0);
            if (result == -1)
                result = 0;
        }
    }
    if (result != 0)
        return transaction.Fail(result);
    transaction.Push();
    if (closing)
        d.pathSelectStatus = redone;
    return 0;
}

} // namespace

PlacedPoint::PlacedPoint(const PathCP& p) : x(p.x), y(p.y), inX(p.inX), inY(p.inY), outX(p.outX), outY(p.outY)
{
}

void PlacedPoint::Shift(double dx, double dy)
{
    x += dx, y += dy, inX += dx, inY += dy, outX += dx, outY += dy;
}

void PlacedPoint::SnapToGrid(DocumentWindow& document)
{
    const double at[2] = {x, y};
    double snapped[2];
    if (document.SnapToGridDbl(snapped, at))
        Shift(snapped[0] - x, snapped[1] - y);
}

void PlacedPoint::Store(PathObject& path, int index) const
{
    PathCPData& data = path.points[index];
    data.point.x = float(x);
    data.point.y = float(y);
    data.point.inX = float(inX);
    data.point.inY = float(inY);
    data.point.outX = float(outX);
    data.point.outY = float(outY);
    data.dirty = 1;
    path.points[index > 0 ? index - 1 : path.points.GetCount() - 1].dirty = 1;
}

// Moves within the click threshold do nothing (-1). A call past it takes the edit overlays off for
// the change and shows them again afterwards. The release gives 0, or the code of what failed with
// the path put back as the press found it; a cancel records nothing.
int DocumentWindow::DragPathPoint(const TabletStatus& sample, bool end, bool cancel)
{
    if (!cancel && moveCount < kClickMoves)
        return -1;
    PathObject* path = editPathObject;
    if (!path || savedPoints.GetCount() < 1) {
        if (end || cancel)
            dragToolMode = -1;
        return -1;
    }
    HideEditOverlays(false);
    int result = 0;
    if (cancel || end) {
        result = cancel ? 0 : FinishPointDrag(*this);
        if (cancel)
            RestoreSavedPoints(*this);
        dragToolMode = -1;
        dragClosesPath = 0;
        dragJoinPoint = -1;
        dragJoinTarget.Reset();
        // The copies hold references on brushes and profiles, which outlive the drag no longer.
        savedPoints.SetSize(0);
    } else if (dragToolMode == kRectangleTool || dragToolMode == kFilledRectangleTool) {
        MoveRectangleEdges(*this, *path, sample);
    } else if (dragToolMode >= kFirstRoundTool && dragToolMode <= kLastRoundTool) {
        TurnAboutCentroid(*this, *path, sample);
    } else {
        MoveGrabbedPathPart(*this, sample);
    }
    UpdateEditOverlays(false, -1);
    return result;
}
