// The first step of every pointer operation on a path layer: the tool becomes a path tool mode, the
// press grabs a part of an existing path or names the path it fell on, and the sample snaps onto
// paths or the grid; the snapping of the moves; the edited path and point set by records and
// commands; the freehand trace drawn over the view while the pointer is down.
#include <algorithm>

#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerIndex.h"
#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/OverlayPen.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kFillTool = 12;
constexpr int kGradationTool = 13;
constexpr int kRectangleTransform = 18;
constexpr int kFreeTransform = 19;
constexpr int kFreehandPath = 21;
constexpr int kGradationDrag = 33;
constexpr int kPointDrag = 36;
constexpr int kSelectedPointsDrag = 37;
constexpr int kEditOverlay = 0;
constexpr int kFillOverlay = 1;
constexpr int kSourceTablet = 2;
// The trace subtracts half the range, so that drawing it twice gives the pixels back.
constexpr int kTraceGrey = -128;

const ToolOptions* Options()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar ? &main->modeToolBar->options : nullptr;
}

// "パス" under "スナップ：", which the sample's Alt turns round for the one operation.
bool IsPathSnapOn(const TabletStatus& sample)
{
    const ToolOptions* options = Options();
    return (options && options->snapToPath) != (sample.alt != 0);
}

// Where a path hit snaps the sample: with pointsOnly the hit's control point (of a segment the end
// its parameter is nearer to; the closing segment of an open path gives none), else the place of the
// hit itself. point gets the control point, -1 for a place; false when there is nothing to snap to.
bool GetSnapTarget(const KRArray<LayerObject*>& layers, const PathSelectStatus& hit, bool pointsOnly, double& x,
                   double& y, int& point)
{
    point = -1;
    if (!pointsOnly)
        return hit.GetPosition(layers, x, y);
    point = hit.GetPointIndex(layers, x, y);
    return point >= 0;
}

// A snapped sample: the sub-pixel point is the place, the pixel the place truncated toward zero.
void PlaceSample(TabletStatus& sample, double x, double y)
{
    sample.x = float(x);
    sample.y = float(y);
    sample.position = VMPoint(int32_t(x), int32_t(y));
}

// The sample's pixel onto the grid when the grid snaps (SnapToGrid), its sub-pixel point onto that
// pixel's centre; false, the sample untouched, when the grid does not snap.
bool SnapSampleToGrid(DocumentWindow& document, TabletStatus& sample)
{
    VMPoint snapped;
    if (!document.SnapToGrid(snapped, sample.position))
        return false;
    sample.position = snapped;
    sample.x = float(snapped.x) + 0.5f;
    sample.y = float(snapped.y) + 0.5f;
    return true;
}

bool SameWindowPoint(const TabletStatus& a, const TabletStatus& b)
{
    return a.windowPosition.x == b.windowPosition.x && a.windowPosition.y == b.windowPosition.y;
}

// The trace's lines from sample `from` on, each without its end so that a joint is drawn once;
// samples on the same window point draw nothing.
void DrawTrace(OverlayPen& pen, const KRArray<TabletStatus>& samples, int from)
{
    for (int k = std::max(from, 0); k + 1 < samples.GetCount(); k++) {
        const VMPoint& a = samples[k].windowPosition;
        const VMPoint& b = samples[k + 1].windowPosition;
        if (a.x != b.x || a.y != b.y)
            pen.Line(a.x, a.y, b.x, b.y, false);
    }
}

} // namespace

// The press sample may come back snapped: onto a point or the place of the path under it, or onto
// the grid; the system cursor then follows it, or for a freehand path drawn with the pen the pen's
// following samples are offset to go on from the snapped start. Returns the path tool mode, 18 and
// 19 unchanged, or -1 when the press does nothing.
int DocumentWindow::BeginPathTool(TabletStatus& sample, int source, int tool)
{
    const bool drawingTool = tool >= 0 && tool <= 7;
    int mode = -1;
    bool restricted = false;
    if (drawingTool) {
        mode = tool + 21;
        if (BeginPathPointDrag(sample, mode) == kPointDrag)
            return kPointDrag;
        dragToolMode = -1;
        restricted = pathOverlayShown[kEditOverlay] != 0;
    } else if (tool == kFillTool || tool == kGradationTool) {
        restricted = pathOverlayShown[kFillOverlay] != 0;
        mode = tool + (restricted ? 19 : 17);
        if (tool == kGradationTool && BeginGradationDrag(sample) == kGradationDrag)
            return kGradationDrag;
    } else if (tool == 15 || tool == 16) {
        mode = tool + 19;
        if (BeginSelectedPointsDrag(sample) == kSelectedPointsDrag)
            return kSelectedPointsDrag;
    } else if (tool == kRectangleTransform || tool == kFreeTransform) {
        return tool;
    }

    // The path pressed on: with the edited path's overlay up only a path of its layer counts (not the
    // edited path itself, but for the gradation tool, which sets a gradation on it).
    pathSelectStatus = PathSelectStatus();
    pathSelectStatus.layer = currentLayer;
    pathSelectStatus.part = kPathHitPending;
    PathSelectStatus hit;
    const int skipped = restricted && tool != kGradationTool ? editPathIndex.subLayer : -1;
    HitTestPaths(hit, restricted ? editPathIndex.layer : currentLayer, sample.x, sample.y, tool == kFillTool, true,
                 sample.shift != 0, false, skipped, -1, -1, false);
    const bool hitPath = hit.IsValid();
    if (hitPath && (!restricted || hit.layer == editPathIndex.layer)) {
        PathObject* path = hit.GetPath(layers, true);
        if (tool != kGradationTool || (path && path->IsClosed())) {
            pathSelectStatus.layer = hit.layer;
            pathSelectStatus.subLayer = hit.subLayer;
        }
    }
    if (!drawingTool && tool != kGradationTool)
        return mode;

    HideEditOverlays(false);
    snapEndIndex.Reset();
    const VMPoint pressed = sample.windowPosition;
    bool moved = false;
    if (IsPathSnapOn(sample) && hitPath) {
        double x = 0.0, y = 0.0;
        int point = -1;
        if (GetSnapTarget(layers, hit, sample.shift != 0, x, y, point)) {
            PlaceSample(sample, x, y);
            moved = true;
            const ToolOptions* options = Options();
            PathObject* path = hit.GetPath(layers, true);
            if (point >= 0 && options && options->pathConnect && path && path->IsEndPoint(point) &&
                (currentLayer < 0 || currentLayer == hit.layer))
                snapEndIndex = PathLayerIndex(hit.layer, hit.subLayer, point);
        }
    }
    if (!moved && !(GridSnapOption() && SnapSampleToGrid(*this, sample)))
        return mode;
    sample.windowPosition = CanvasToWindow(sample.x, sample.y);
    if (source == kSourceTablet && mode == kFreehandPath)
        tabletOffset = VMPoint(sample.windowPosition.x - pressed.x, sample.windowPosition.y - pressed.y);
    else
        AppSystemCursor(kAppCursorMove, GetHandle(), POINT{sample.windowPosition.x, sample.windowPosition.y});
    return mode;
}

// The moves of the line, shape and gradation tools: onto the path under the pointer on the tool's
// layer (its control points only with pointsOnly; the start sub-layer left out), else with grid onto
// the grid. True when the sample was moved.
bool DocumentWindow::SnapToPath(TabletStatus& sample, bool pointsOnly, int startSubLayer, bool grid)
{
    if (IsPathSnapOn(sample)) {
        PathSelectStatus hit;
        HitTestPaths(hit, strokeLayer, sample.x, sample.y, false, false, pointsOnly, false, startSubLayer, -1, -1,
                     false);
        double x = 0.0, y = 0.0;
        int point = -1;
        if (hit.IsValid() && GetSnapTarget(layers, hit, pointsOnly, x, y, point)) {
            PlaceSample(sample, x, y);
            sample.windowPosition = CanvasToWindow(sample.x, sample.y);
            return true;
        }
    }
    if (!grid || !GridSnapOption() || !SnapSampleToGrid(*this, sample))
        return false;
    sample.windowPosition = CanvasToWindow(sample.x, sample.y);
    return true;
}

// A valid status makes its path the edited one and its point the edited point (the undo records and
// the path commands); with render the path is drawn again and that result returned (0 or a message
// number). An invalid one leaves no path edited on the current layer: SelectSubLayer's result.
int DocumentWindow::SetPathSelectStatus(const PathSelectStatus& status, bool render)
{
    if (!status.IsValid()) {
        pathSelectStatus = PathSelectStatus();
        return SelectSubLayer(currentLayer, -1, false, true, true, false, true);
    }
    SelectSubLayer(status.layer, status.subLayer, false, true, true, false, true);
    pathSelectStatus.layer = status.layer;
    pathSelectStatus.subLayer = status.subLayer;
    pathSelectStatus.point = status.point;
    pathSelectStatus.part = status.part;
    pathSelectStatus.parameter = status.parameter;
    return render ? RenderPath(status.layer, status.subLayer, 0, nullptr, 0) : 0;
}

// The path a click fell on (part 7 with its layer and sub-layer) becomes the current path, its layer
// the current layer unless that one is locked.
void DocumentWindow::SelectPathHitLayer()
{
    const PathSelectStatus hit = pathSelectStatus;
    if (hit.part != kPathHitPending || !hit.IsValid() || hit.layer >= layers.GetCount())
        return;
    if (hit.layer != currentLayer) {
        if (layers[hit.layer]->editDisabled)
            return;
        SelectLayer(hit.layer, 1, 1, 1);
    }
    SelectSubLayer(hit.layer, hit.subLayer, false, true, true, false, true);
}

// A second click on the edited point, with no move, deselects the point and keeps its path edited.
void DocumentWindow::EndPathPointDrag(int result)
{
    if (result != -1)
        return;
    if (dragHitWasSelected) {
        pathSelectStatus.part = kPathHitPending;
        pathSelectStatus.point = -1;
        dragHitWasSelected = 0;
    }
    dragToolMode = -1;
}

// The trace of the freehand path and the lasso: the polyline through the window points of the
// sample list, drawn so that drawing it again takes it off. A move takes off only the last line and
// draws from the line before on; erase takes the whole trace off. Unless keepList, the sample joins
// the list: a release on the last point with another pressure only updates that pressure, and the
// corner of a one-pixel stair step is dropped so that the trace runs diagonally.
void DocumentWindow::TracePathStroke(const TabletStatus& sample, bool erase, bool keepList)
{
    KRHeapArray<TabletStatus>* list = strokeSamples;
    if (!list)
        return;
    if (!erase && SameWindowPoint(sample, lastSample))
        return;
    OverlayPen pen(GetFrameBuffer(), kTraceGrey);
    const int count = list->GetCount();
    const int from = erase ? 0 : count - 2;
    DrawTrace(pen, *list, from);
    if (!keepList) {
        const VMPoint& at = sample.windowPosition;
        if (count > 0 && SameWindowPoint(sample, lastSample) && SameWindowPoint(sample, (*list)[count - 1]) &&
            (*list)[count - 1].pressure != sample.pressure) {
            (*list)[count - 1] = sample;
        } else {
            const VMPoint& prior = olderSample.windowPosition;
            const VMPoint& last = lastSample.windowPosition;
            const bool diagonal = (at.x - prior.x == 1 || at.x - prior.x == -1) &&
                                  (at.y - prior.y == 1 || at.y - prior.y == -1);
            if (count > 1 && diagonal && (at.x == last.x || at.y == last.y))
                list->RemoveAt(list->GetCount() - 1, 1);
            list->Add(sample); // a list the heap cannot grow goes on without the sample
        }
        olderSample = lastSample;
        lastSample = sample;
    }
    if (!erase)
        DrawTrace(pen, *list, from);
    RECT area;
    if (pen.GetInvalidRect(area))
        Invalidate(&area);
}
