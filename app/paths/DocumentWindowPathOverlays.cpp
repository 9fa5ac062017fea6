// The four path edit overlays over the view: the edited path with its handles (point editing), the
// edited closed path with its gradation line (fill and gradation tools), the control points of the
// layer's paths with their selection (selection tools) and the layer's outlines (transform tools).
// All four draw reversibly (OverlayPen): an overlay is erased by drawing it a second time with the
// opposite grey, from what it drew, so that no pixel under it is ever saved.
#include <cmath>

#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/OverlayPen.h"
#include "app/paths/PathGradationLine.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kEditOverlay = 0;
constexpr int kFillOverlay = 1;
constexpr int kSelectOverlay = 2;
constexpr int kOutlineOverlay = 3;
// The grey an overlay adds when drawn; erasing adds its opposite (-191 is +65 modulo 256).
constexpr int kOverlayGrey = -191;
// Point markers and handle circles are 13 pixels across: 6 on each side of the point.
constexpr int kMarker = 13;
constexpr int kMarkerHalf = 6;
// The gradation start is a diamond 14 pixels wide and high.
constexpr int kDiamond = 14;
// The polygon and ellipse drags mark the grab with a cross of 6 pixels each way.
constexpr int kCrossHalf = 6;

// A run of an overlay goes ahead only while it is shown and, unless forced, when the counter asks
// for a change the drawn flag does not show yet: drawn when the counter is 1 or more, erased below.
// A run that goes ahead flips the drawn flag.
bool StartOverlayRun(DocumentWindow& document, int mode, bool force)
{
    uint8_t& drawn = document.pathOverlayDrawn[mode];
    if (!document.pathOverlayShown[mode])
        return false;
    if (!force && !(document.pathOverlayCount[mode] >= 1 ? drawn == 0 : drawn != 0))
        return false;
    drawn = drawn ? 0 : 1;
    return true;
}

// Canvas to view in single precision, as the display polylines were made: the view pixel is the
// truncation of x times the zoom factor plus the view origin.
struct ViewMapping {
    ViewMapping(int zoom, int originX, int originY)
        : factor(float(zoom) / 100.0f), ox(float(originX)), oy(float(originY)), unit(zoom == 100)
    {
    }
    int32_t X(float x) const { return int32_t(unit ? x + ox : x * factor + ox); }
    int32_t Y(float y) const { return int32_t(unit ? y + oy : y * factor + oy); }

    float factor;
    float ox, oy;
    bool unit;
};

// A segment's display polyline (view pixels from the canvas origin) with the origin added, each line
// without its end so that no pixel of a joint is drawn twice.
void DrawDisplayPolyline(OverlayPen& pen, const PathCPData& data, int ox, int oy)
{
    const int n = data.screenPoints.count;
    const VMPoint* p = data.screenPoints.GetData();
    for (int k = 0; k + 1 < n; k++)
        pen.Line(p[k].x + ox, p[k].y + oy, p[k + 1].x + ox, p[k + 1].y + oy, false);
}

// A segment's flattened canvas points converted on the fly; points that land on the pixel of the one
// before are skipped.
void DrawCanvasPolyline(OverlayPen& pen, const PathCPData& data, const ViewMapping& view)
{
    const int n = data.polyline.GetCount();
    if (n < 2)
        return;
    const KRVector2* p = data.polyline.GetData();
    int32_t x = view.X(p[0].x), y = view.Y(p[0].y);
    for (int k = 1; k < n; k++) {
        const int32_t nx = view.X(p[k].x), ny = view.Y(p[k].y);
        if (nx == x && ny == y)
            continue;
        pen.Line(x, y, nx, ny, false);
        x = nx;
        y = ny;
    }
}

void DrawMarker(OverlayPen& pen, int32_t x, int32_t y, bool filled)
{
    if (filled)
        pen.Square(x - kMarkerHalf, y - kMarkerHalf, kMarker, kMarker);
    else
        pen.Frame(x - kMarkerHalf, y - kMarkerHalf, x + kMarkerHalf, y + kMarkerHalf);
}

// A handle: the line from the handle to its point, without the point, and the circle on the handle.
void DrawHandle(OverlayPen& pen, int32_t hx, int32_t hy, int32_t x, int32_t y)
{
    pen.Line(hx, hy, x, y, false);
    pen.Circle(hx, hy, kMarker);
}

// The out handle of a point shows unless its segment is straight or it ends an open path.
bool IsOutHandleShown(const PathObject& path, int i)
{
    const PathCPData& data = path.points[i];
    if (data.point.straight)
        return false;
    return !(i == path.points.GetCount() - 1 && data.point.handleMode == kPathHandleEnd);
}

// The pixels an overlay touched are repainted when the caller asks for it.
void InvalidateTouched(DocumentWindow& document, const OverlayPen& pen, bool invalidate)
{
    RECT area;
    if (invalidate && pen.GetInvalidRect(area))
        document.Invalidate(&area);
}

// The current layer when it is a path layer.
LayerObjectPath* CurrentPathLayer(DocumentWindow& document)
{
    const int current = document.currentLayer;
    return current >= 0 && current < document.layers.GetCount()
               ? dynamic_cast<LayerObjectPath*>(document.layers[current])
               : nullptr;
}

ModeToolBar* ToolBar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

} // namespace

void DocumentWindow::DrawPathOverlay(int mode, bool show, bool invalidate, bool force)
{
    switch (mode) {
    case kEditOverlay: DrawPathEditOverlay(show, invalidate, force); break;
    case kFillOverlay: DrawPathFillOverlay(show, invalidate, force); break;
    case kSelectOverlay: DrawPathSelectOverlay(show, invalidate, force); break;
    case kOutlineOverlay: DrawPathOutlineOverlay(show, invalidate, force); break;
    default: break;
    }
}

// The overlays' three arguments: show draws (the grey subtracted), else erases; invalidate repaints
// what was touched; force skips the counter and the drawn flag (the shown flag still counts).
// Erasing takes the hit, the drag mode and the grab position the drawing recorded, so that it removes
// exactly what is on the screen whatever has changed since.
void DocumentWindow::DrawPathEditOverlay(bool show, bool invalidate, bool force)
{
    if (!StartOverlayRun(*this, kEditOverlay, force))
        return;
    OverlayPen pen(GetFrameBuffer(), show ? kOverlayGrey : -kOverlayGrey);
    const PathSelectStatus& status = show ? pathSelectStatus : drawnSelectStatus;
    const int dragMode = show ? dragToolMode : drawnDragToolMode;
    const double* grab = show ? dragLastPosition : drawnDragPosition;
    PathObject* path = editPathObject;
    if (path && pen.CanDraw()) {
        const ViewMapping view(zoom, canvasWindowRect.left, canvasWindowRect.top);
        const int n = path->points.GetCount();
        const int last = n - 1;
        const bool onPath = editPathIndex.IsSamePath(status);
        for (int i = 0; i < n; i++) {
            const PathCP& cp = path->points[i].point;
            const int32_t x = view.X(cp.x), y = view.Y(cp.y);
            const int previous = i > 0 ? i - 1 : last;
            if (IsOutHandleShown(*path, previous))
                DrawHandle(pen, view.X(cp.inX), view.Y(cp.inY), x, y);
            if (IsOutHandleShown(*path, i))
                DrawHandle(pen, view.X(cp.outX), view.Y(cp.outY), x, y);
            const bool highlighted =
                onPath && (status.point == i || (status.part == kPathHitSegment && status.point == previous));
            DrawMarker(pen, x, y, highlighted);
            DrawDisplayPolyline(pen, path->points[i], canvasWindowRect.left, canvasWindowRect.top);
        }
        if (dragMode >= 25 && dragMode <= 28 && status.part != kPathHitPoint) {
            const double scale = zoom / 100.0;
            const int32_t x = int32_t(std::floor(grab[0] * scale + canvasWindowRect.left));
            const int32_t y = int32_t(std::floor(grab[1] * scale + canvasWindowRect.top));
            pen.Line(x - kCrossHalf, y - kCrossHalf, x + kCrossHalf, y + kCrossHalf, true);
            pen.Line(x - kCrossHalf, y + kCrossHalf, x + kCrossHalf, y - kCrossHalf, true);
        }
    }
    if (show) {
        drawnSelectStatus = pathSelectStatus;
        drawnDragToolMode = dragToolMode;
        drawnDragPosition[0] = dragLastPosition[0];
        drawnDragPosition[1] = dragLastPosition[1];
    }
    InvalidateTouched(*this, pen, invalidate);
}

// The edited closed path's points as frames, its outline, and for a gradation fill the line from the
// start (a diamond) to the end (a circle).
void DocumentWindow::DrawPathFillOverlay(bool show, bool invalidate, bool force)
{
    if (!StartOverlayRun(*this, kFillOverlay, force))
        return;
    OverlayPen pen(GetFrameBuffer(), show ? kOverlayGrey : -kOverlayGrey);
    PathObject* path = editPathObject;
    if (path && pen.CanDraw()) {
        const ViewMapping view(zoom, canvasWindowRect.left, canvasWindowRect.top);
        for (int i = 0; i < path->points.GetCount(); i++) {
            const PathCP& cp = path->points[i].point;
            DrawMarker(pen, view.X(cp.x), view.Y(cp.y), false);
            DrawDisplayPolyline(pen, path->points[i], canvasWindowRect.left, canvasWindowRect.top);
        }
        if (path->fillMode == kPathFillGradation) {
            const GradationCP line = GetGradationLine(*path);
            const int32_t x0 = view.X(line.startX), y0 = view.Y(line.startY);
            const int32_t x1 = view.X(line.endX), y1 = view.Y(line.endY);
            pen.Line(x0, y0, x1, y1, false);
            pen.Diamond(x0, y0, kDiamond, kDiamond);
            pen.Circle(x1, y1, kMarker);
        }
    }
    if (show)
        drawnSelectStatus = pathSelectStatus;
    InvalidateTouched(*this, pen, invalidate);
}

// Every visible path of the current layer, or only its current path when the tool bar's
// "カレントパスだけ表示" is on: points as squares (filled when selected) and outlines. Erasing uses the
// filter and the selected flags as the drawing saw them.
void DocumentWindow::DrawPathSelectOverlay(bool show, bool invalidate, bool force)
{
    if (!StartOverlayRun(*this, kSelectOverlay, force))
        return;
    OverlayPen pen(GetFrameBuffer(), show ? kOverlayGrey : -kOverlayGrey);
    LayerObjectPath* layer = CurrentPathLayer(*this);
    int filter = drawnSelectionPath;
    if (show) {
        ModeToolBar* bar = ToolBar();
        filter = bar && bar->options.pathShowCurrentOnly && layer ? layer->GetCurrentSubLayer() : -1;
        drawnSelectionPath = filter;
    }
    if (layer && pen.CanDraw()) {
        const ViewMapping view(zoom, canvasWindowRect.left, canvasWindowRect.top);
        for (int s = 0; s < layer->GetSubLayerCount(); s++) {
            PathObject* path = filter >= 0 && s != filter ? nullptr : layer->GetPathAt(s, false);
            if (!path)
                continue;
            for (int i = 0; i < path->points.GetCount(); i++) {
                PathCPData& data = path->points[i];
                if (show)
                    data.markerDrawnSelected = data.selected;
                DrawMarker(pen, view.X(data.point.x), view.Y(data.point.y), data.markerDrawnSelected != 0);
                DrawCanvasPolyline(pen, data, view);
            }
        }
    }
    InvalidateTouched(*this, pen, invalidate);
}

// The outlines of every visible path of the current layer, as the transform tools move them.
void DocumentWindow::DrawPathOutlineOverlay(bool show, bool invalidate, bool force)
{
    if (!StartOverlayRun(*this, kOutlineOverlay, force))
        return;
    OverlayPen pen(GetFrameBuffer(), show ? kOverlayGrey : -kOverlayGrey);
    LayerObjectPath* layer = CurrentPathLayer(*this);
    if (layer && pen.CanDraw()) {
        const ViewMapping view(zoom, canvasWindowRect.left, canvasWindowRect.top);
        for (int s = 0; s < layer->GetSubLayerCount(); s++) {
            PathObject* path = layer->GetPathAt(s, false);
            for (int i = 0; path && i < path->points.GetCount(); i++)
                DrawCanvasPolyline(pen, path->points[i], view);
        }
    }
    InvalidateTouched(*this, pen, invalidate);
}

// The view's path display (the main window's "パス" of the view menu); on without a main window.
bool DocumentWindow::IsPathDisplayOn()
{
    MainWindow* main = GetMainWindow();
    return !main || main->pathsVisible != 0;
}

// Nothing shows while the view's path display is off. The edited path's overlays need the current
// layer to be the visible layer of the edited path and that path to have a point (closed for the fill
// overlay); its display polylines are brought to the zoom first. The selection and outline overlays
// need a visible live path layer with a point.
bool DocumentWindow::PathOverlayConditionsHold(int mode)
{
    if (!IsPathDisplayOn() || currentLayer < 0 || currentLayer >= layers.GetCount())
        return false;
    LayerObject* layer = layers[currentLayer];
    if (!layer || !layer->visible || !layer->IsPathLayer(false))
        return false;
    if (mode == kSelectOverlay || mode == kOutlineOverlay) {
        auto* paths = dynamic_cast<LayerObjectPath*>(layer);
        for (int s = 0; paths && s < paths->GetSubLayerCount(); s++) {
            PathObject* path = paths->GetPathAt(s, true);
            if (path && path->points.GetCount() > 0)
                return true;
        }
        return false;
    }
    PathObject* path = editPathObject;
    if (!path || editPathIndex.layer != currentLayer || editPathIndex.GetPath(layers, false) != path)
        return false;
    if (path->points.GetCount() < 1 || (mode == kFillOverlay && !path->IsClosed()))
        return false;
    path->Rebuild(zoom / 100.0, false);
    return true;
}
