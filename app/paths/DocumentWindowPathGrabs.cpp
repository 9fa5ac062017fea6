// The grabs a path tool press may make before it starts anything new: a control point, handle,
// handle line or segment of the edited path (the drawing tools), the selected control points (the
// selection tools) and a handle of the edited path's gradation line (the gradation tool). Each keeps
// copies of what the drag will change, for its cancel and its undo; a grab whose copies cannot be
// kept is refused with nothing changed, since a drag without them would put default points back.
#include <cmath>

#include "app/canvas/DocumentWindow.h"

#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathGradationLine.h"
#include "foundation/value/KRVector.h"

namespace {

constexpr int kGradationDrag = 33;
constexpr int kPointDrag = 36;
constexpr int kSelectedPointsDrag = 37;
constexpr int kEditOverlay = 0;
constexpr int kFillOverlay = 1;
constexpr int kSelectOverlay = 2;
// Grab tolerances: 6 window pixels, and the handles' circles another 1e-6 (squared canvas pixels).
constexpr double kGrabPixels = 6.0;
constexpr double kHandleSlack = -1e-6;
// A segment grabbed this close to one of its ends grabs that end point.
constexpr double kSegmentStartEnd = 0.02;
constexpr double kSegmentEndStart = 0.98;
// A point on a straight segment this close counts as on it.
constexpr double kOnSegment = 1e-4;

// The pointer on the canvas from its window point, and s, the canvas pixels per window pixel: the
// tolerances are window pixels whatever the zoom.
struct GrabPointer {
    GrabPointer(const DocumentWindow& document, const TabletStatus& sample)
    {
        s = 100.0 / document.zoom;
        x = sample.windowPosition.x - document.canvasWindowRect.left;
        y = sample.windowPosition.y - document.canvasWindowRect.top;
        if (document.zoom != 100) {
            x *= s;
            y *= s;
        }
        t = kGrabPixels * s;
    }
    double SquaredDistance(double px, double py) const { return (x - px) * (x - px) + (y - py) * (y - py); }
    // Within the radius t of the handle end, with the slack of the handle test.
    bool OnHandle(float hx, float hy) const { return t * t - SquaredDistance(hx, hy) >= kHandleSlack; }
    // On the line from (ax, ay) to (bx, by): projected within it and at most t from it.
    bool OnLine(double ax, double ay, double bx, double by) const
    {
        double distance = 0.0;
        const double f = KRProjectPointOnLine(KRVector2Dbl{x, y}, KRVector2Dbl{ax, ay}, KRVector2Dbl{bx, by}, &distance);
        return f >= 0.0 && f <= 1.0 && distance <= t;
    }
    double x = 0.0, y = 0.0;
    double s = 1.0;
    double t = kGrabPixels;
};

// One candidate of a press on the edited path.
struct GrabCandidate {
    int32_t point;
    int32_t part;
    double parameter;
};

// The candidate as a hit on the path.
PathSelectStatus StatusOf(const GrabCandidate& c, const LayerIndex& path)
{
    PathSelectStatus status;
    status.layer = path.layer;
    status.subLayer = path.subLayer;
    status.point = c.point;
    status.part = c.part;
    status.parameter = c.parameter;
    return status;
}

// The segment from a point to the next one under the pointer: the parameter of the nearest place and
// whether the pointer is within the segment's half brush width there plus three window pixels and
// one canvas pixel (one canvas pixel without a brush).
bool IsOnSegment(const PathCPData& data, const PathCPData& next, const GrabPointer& p, double& parameter)
{
    const int m = data.polyline.GetCount();
    double distance = 0.0;
    if (data.point.straight && m == 2) {
        const KRVector2Dbl a{data.point.x, data.point.y};
        const KRVector2Dbl b{next.point.x, next.point.y};
        double f = KRProjectPointOnLine(KRVector2Dbl{p.x, p.y}, a, b, nullptr);
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        const double dx = p.x - (a.x + (b.x - a.x) * f), dy = p.y - (a.y + (b.y - a.y) * f);
        distance = std::sqrt(dx * dx + dy * dy);
        if (distance < kOnSegment)
            distance = 0.0;
        parameter = f;
    } else {
        if (m < 2)
            return false;
        const KRVector2 at{float(p.x), float(p.y)};
        const int k = at.FindNearest(m, data.polyline.GetData(), &distance);
        parameter = double(k) / (m - 1);
    }
    const PathCP& cp = data.point;
    if (!cp.brush)
        return distance < 1.0;
    const double pressure = cp.pressure ? cp.pressure->GetPressure(parameter) : 1.0;
    return distance < cp.brush->GetSize(pressure) / 2.0 + 3.0 * p.s + 1.0;
}

// The candidates of every point in point order: the point, its in handle, its out handle, the
// segment from it, its in-handle line, its out-handle line.
void CollectCandidates(const PathObject& path, const GrabPointer& p, KRArray<GrabCandidate>& out)
{
    const int n = path.points.GetCount();
    const int last = n - 1;
    const bool closed = n >= 1 && path.points[0].point.handleMode != kPathHandleEnd;
    for (int i = 0; i < n; i++) {
        const PathCP& cp = path.points[i].point;
        const int previous = i > 0 ? i - 1 : last;
        const int next = i < last ? i + 1 : 0;
        const bool inHandle = (i > 0 || closed) && !path.points[previous].point.straight;
        const bool outSegment = i < last || closed;
        const bool outHandle = outSegment && !cp.straight;
        if (p.SquaredDistance(cp.x, cp.y) <= p.t * p.t)
            out.Add(GrabCandidate{i, kPathHitPoint, 0.0});
        if (inHandle && p.OnHandle(cp.inX, cp.inY))
            out.Add(GrabCandidate{i, kPathHitInHandle, 0.0});
        if (outHandle && p.OnHandle(cp.outX, cp.outY))
            out.Add(GrabCandidate{i, kPathHitOutHandle, 0.0});
        double parameter = 0.0;
        if (outSegment && IsOnSegment(path.points[i], path.points[next], p, parameter))
            out.Add(GrabCandidate{i, kPathHitSegment, parameter});
        if (inHandle && p.OnLine(cp.x, cp.y, cp.inX, cp.inY))
            out.Add(GrabCandidate{i, kPathHitInHandleLine, 0.0});
        if (outHandle && p.OnLine(cp.x, cp.y, cp.outX, cp.outY))
            out.Add(GrabCandidate{i, kPathHitOutHandleLine, 0.0});
    }
}

// Repeated presses on one spot go round the candidates after the one grabbed last; while a point or
// handle is among them, only points and handles are taken.
int ChooseCandidate(const KRArray<GrabCandidate>& candidates, const PathSelectStatus& current, const LayerIndex& path)
{
    const int count = candidates.GetCount();
    int previous = -1;
    bool pointsOnly = false;
    for (int i = 0; i < count; i++) {
        if (current.IsSamePoint(StatusOf(candidates[i], path)))
            previous = i;
        pointsOnly = pointsOnly || candidates[i].part <= kPathHitOutHandle;
    }
    for (int step = 1; step <= count; step++) {
        const int i = previous < 0 ? step - 1 : (previous + step) % count;
        if (!pointsOnly || candidates[i].part <= kPathHitOutHandle)
            return i;
    }
    return previous;
}

} // namespace

// A press of a drawing tool (creation mode 21 to 28) on the edited path. The rectangle tools drag a
// corner with its two neighbours, or a side with its two ends, so that the shape stays; the polygon
// and ellipse tools drag the whole path around its centroid. A segment grabbed near an end grabs
// that end point instead. 36, or -1 when nothing is grabbed.
int DocumentWindow::BeginPathPointDrag(const TabletStatus& sample, int mode)
{
    PathObject* path = editPathObject;
    if (!pathOverlayShown[kEditOverlay] || !path)
        return -1;
    const int n = path->points.GetCount();
    const int last = n - 1;
    const bool closed = n >= 1 && path->points[0].point.handleMode != kPathHandleEnd;
    const GrabPointer pointer(*this, sample);
    KRArray<GrabCandidate> candidates;
    CollectCandidates(*path, pointer, candidates);
    if (candidates.GetCount() == 0)
        return -1;
    const GrabCandidate c = candidates[ChooseCandidate(candidates, pathSelectStatus, editPathIndex)];
    const PathSelectStatus chosen = StatusOf(c, editPathIndex);

    const int i = c.point;
    int count = c.part == kPathHitSegment ? 2 : 1;
    int shapeMode = -1, first = -1, final = -1;
    if ((mode == 23 || mode == 24) && n >= 2) {
        if (c.part == kPathHitPoint && !closed && (i == 0 || i == last)) {
            shapeMode = mode;
            first = final = i;
            count = 1;
        } else if (c.part == kPathHitPoint) {
            shapeMode = mode;
            first = i > 0 ? i - 1 : last;
            final = i < last ? i + 1 : 0;
            count = 3;
            if (closed && first == final) {
                final = final < last ? final + 1 : 0;
                count = 2;
            }
        } else if (c.part == kPathHitSegment) {
            shapeMode = mode;
            first = i;
            final = i + 1;
            count = 2;
        }
    } else if (mode >= 25 && mode <= 28 && n >= 2) {
        shapeMode = mode;
        first = 0;
        final = last;
        count = n;
    }
    if (!savedPoints.SetSize(count))
        return -1;

    dragHitWasSelected = pathSelectStatus.IsSamePoint(chosen) ? 1 : 0;
    pathSelectStatus = chosen;
    dragToolMode = shapeMode;
    dragFirstPoint = first;
    dragLastPoint = final;
    if (shapeMode >= 0) {
        for (int k = 0; k < count; k++)
            savedPoints[k] = path->points[(first + k) % n];
        if (mode >= 25) {
            double sx = 0.0, sy = 0.0;
            for (int k = 0; k < n; k++) {
                sx += path->points[k].point.x;
                sy += path->points[k].point.y;
            }
            dragCentre[0] = sx / n;
            dragCentre[1] = sy / n;
        }
        double ax = sample.x, ay = sample.y;
        chosen.GetPosition(layers, ax, ay);
        dragAnchor[0] = dragLastPosition[0] = ax;
        dragAnchor[1] = dragLastPosition[1] = ay;
        return kPointDrag;
    }
    savedPoints[0] = path->points[i];
    if (c.part != kPathHitSegment)
        return kPointDrag;
    const int next = i < last ? i + 1 : 0;
    savedPoints[1] = path->points[next];
    if (c.parameter < kSegmentStartEnd || c.parameter > kSegmentEndStart) {
        pathSelectStatus.part = kPathHitPoint;
        pathSelectStatus.parameter = 0.0;
        if (c.parameter > kSegmentEndStart) {
            pathSelectStatus.point = next;
            savedPoints[0] = savedPoints[1];
        }
        savedPoints.SetSize(1);
    }
    return kPointDrag;
}

// A press of a selection tool, without Shift or Alt, on a selected point of a path, inside a path
// whose points are all selected, or on a segment between two selected points. Copies every selected
// point of the layer's visible paths, and the gradation lines of the wholly selected gradation fills,
// in path order. 37, or -1.
int DocumentWindow::BeginSelectedPointsDrag(const TabletStatus& sample)
{
    if (!pathOverlayShown[kSelectOverlay] || sample.shift || sample.alt || currentLayer < 0 ||
        currentLayer >= layers.GetCount())
        return -1;
    auto* layer = dynamic_cast<LayerObjectPath*>(layers[currentLayer]);
    if (!layer || !layer->IsPathLayer(false) || layer->GetSubLayerCount() < 1)
        return -1;
    const int paths = layer->GetSubLayerCount();
    const double scale = 100.0 / zoom;
    int grabbedPath = -1;
    int totalPoints = 0;
    bool anySelected = false;
    PathSelectStatus hit;
    for (int s = 0; s < paths; s++) {
        if (PathObject* path = layer->GetPathAt(s, true))
            totalPoints += path->points.GetCount();
        PathObject* path = layer->GetPathAt(s, false);
        if (!path)
            continue;
        int selected = 0;
        for (int i = 0; i < path->points.GetCount(); i++)
            selected += path->points[i].selected ? 1 : 0;
        anySelected = anySelected || selected > 0;
        if (selected == 0 || grabbedPath >= 0 ||
            !path->HitTest(sample.x, sample.y, scale, &hit, false, true, true, false, -1, -1))
            continue;
        const int n = path->points.GetCount();
        bool grabbed = false;
        if (hit.IsPointHit())
            grabbed = hit.point >= 0 && hit.point < n && path->points[hit.point].selected;
        else if (hit.IsPathHit())
            grabbed = selected == n;
        else if (hit.IsSegmentHit() && selected > 1 && hit.point >= 0 && hit.point < n) {
            const int next = hit.point + 1 < n ? hit.point + 1 : (path->IsClosed() ? 0 : -1);
            grabbed = next >= 0 && path->points[hit.point].selected && path->points[next].selected;
        }
        if (grabbed) {
            grabbedPath = s;
            hit.layer = currentLayer;
            hit.subLayer = s;
        }
    }
    if (!anySelected || grabbedPath < 0)
        return -1;
    if (!savedPoints.SetSize(0) || !savedPoints.SetSize(totalPoints) || !savedGradations.SetSize(0) ||
        !savedGradations.SetSize(paths))
        return -1;

    pathSelectStatus = hit;
    savedGrabbedIndex = 0;
    int point = 0, gradation = 0;
    for (int s = 0; s < paths; s++) {
        PathObject* path = layer->GetPathAt(s, false);
        if (!path)
            continue;
        const int n = path->points.GetCount();
        int selected = 0;
        for (int i = 0; i < n; i++)
            selected += path->points[i].selected ? 1 : 0;
        if (selected == 0)
            continue;
        if (selected == n && path->HasFill() && path->fillMode == kPathFillGradation && gradation < paths)
            savedGradations[gradation++] = GetGradationLine(*path);
        for (int i = 0; i < n && point < totalPoints; i++) {
            if (!path->points[i].selected)
                continue;
            if (s == grabbedPath && i == hit.point)
                savedGrabbedIndex = point;
            savedPoints[point++] = path->points[i];
        }
    }
    // The lists hold exactly the copies, which the drag takes in turn: shrinking never fails.
    savedPoints.SetSize(point);
    savedGradations.SetSize(gradation);
    return kSelectedPointsDrag;
}

// A press of the gradation tool on the edited path's gradation line: its start (part 0), its end (1)
// or, where neither end is, the line (2). Where several are under the pointer, the one after the part
// grabbed last wins the turn, so repeated presses keep a grabbed end. 33, or -1.
int DocumentWindow::BeginGradationDrag(const TabletStatus& sample)
{
    PathObject* path = editPathObject;
    if (!pathOverlayShown[kFillOverlay] || !path || path->fillMode != kPathFillGradation)
        return -1;
    const GrabPointer pointer(*this, sample);
    const GradationCP line = GetGradationLine(*path);
    bool hits[3];
    hits[0] = pointer.OnHandle(line.startX, line.startY);
    hits[1] = pointer.OnHandle(line.endX, line.endY);
    hits[2] = !hits[0] && !hits[1] && pointer.OnLine(line.startX, line.startY, line.endX, line.endY);
    int part = -1;
    for (int k = 1; k <= 3; k++) {
        const int candidate = (gradationDragPart + k + 3) % 3;
        if (hits[candidate])
            part = candidate;
    }
    if (part < 0) {
        gradationDragPart = -1;
        return -1;
    }
    if (!savedGradations.SetSize(1))
        return -1;
    gradationDragPart = part;
    savedGradations[0] = line;
    return kGradationDrag;
}

// A cancelled gradation handle drag: the edited path's line as the press found it.
void DocumentWindow::RestorePathGradation()
{
    if (editPathObject && savedGradations.GetCount() > 0)
        SetGradationLine(*editPathObject, savedGradations[0]);
}
