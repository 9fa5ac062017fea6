#include <string>

#include "RandomHistory.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathFillSettings.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "../CanvasSample.h"

using namespace history_steps;

// The steps that work on path layers and their paths: what the path tools, the path menu commands
// and the layer window's path rows do, through the document's own operations.
namespace {

constexpr int kEditInsert = 1;
constexpr int kEditRemove = 2;
constexpr int kEditSet = 3;
constexpr int kEditCommand = 4;

// The path layer a path step works on, as the user picks its row: the current layer when it is a
// live path layer (or any path layer, with anyPathLayer), else one of those picked by v, selected;
// null when there is none.
LayerObjectPath* PickPathLayer(DocumentWindow& d, uint32_t v, bool anyPathLayer = false)
{
    auto fits = [&](int i) { return d.layers[i]->IsPathLayer(anyPathLayer); };
    const int n = d.layers.GetCount();
    int index = d.currentLayer >= 0 && d.currentLayer < n && fits(d.currentLayer) ? d.currentLayer : -1;
    for (int k = 0; k < n && index < 0; k++) {
        const int i = (Pick(v, n) + k) % n;
        if (fits(i))
            index = i;
    }
    if (index < 0)
        return nullptr;
    if (index != d.currentLayer)
        d.SelectLayer(index, 0, 0, 1);
    return d.currentLayer == index ? dynamic_cast<LayerObjectPath*>(d.layers[index]) : nullptr;
}

// A live path of the current path layer picked by v, or -1.
int PickLivePath(LayerObjectPath& layer, uint32_t v)
{
    const int n = layer.GetSubLayerCount();
    for (int k = 0; k < n; k++) {
        const int i = (Pick(v, n) + k) % n;
        LayerObject* sub = layer.GetSubLayer(i);
        if (sub && sub->IsPath(false))
            return i;
    }
    return -1;
}

// The path layer a new path goes into; without a live one the user adds one first, which added
// reports.
LayerObjectPath* PathLayerToDrawIn(DocumentWindow& d, uint32_t v, std::string& added)
{
    LayerObjectPath* layer = PickPathLayer(d, v);
    if (layer)
        return layer;
    added = Format("add a path layer: %d, then ", d.AddPathLayer(-1, nullptr));
    return PickPathLayer(d, v);
}

// A new path of two to five points drawn into the current path layer, as the path tool ends a
// path: open or closed, straight or curved, the new path current.
std::string AddPath(DocumentWindow& d, const uint32_t* v)
{
    std::string added;
    LayerObjectPath* layer = PathLayerToDrawIn(d, v[10], added);
    if (!layer)
        return added + "add a path: no live path layer";
    auto* path = new PathObject(&d, "path", d.width, d.height);
    path->AddRef();
    const int count = 2 + Pick(v[0], 4);
    const bool closed = count > 2 && (v[1] & 1);
    const bool straight = (v[1] >> 1) & 1;
    for (int i = 0; i < count; i++) {
        const uint32_t r = v[2 + i];
        PathCPData data;
        PathCP& p = data.point;
        p.x = float(Pick(r, d.width));
        p.y = float(Pick(r >> 12, d.height));
        p.colour = 0xFF000000u | (v[8] * 2654435761u >> 8);
        p.seed = int32_t(v[9] + uint32_t(i));
        p.straight = straight ? 1 : 0;
        p.handleMode = kPathHandleCorner;
        if (!straight) {
            p.inX = p.x - float(Pick(r >> 20, 30)), p.inY = p.y + 7.0f;
            p.outX = p.x + float(Pick(r >> 24, 30)), p.outY = p.y - 7.0f;
        }
        data.selected = (r >> 30) & 1;
        data.dirty = 1;
        path->points.Add(data);
    }
    if (!closed) {
        path->points[0].point.handleMode = kPathHandleEnd;
        path->points[count - 1].point.handleMode = kPathHandleEnd;
    }
    path->RecountSelected();
    auto* entry = new KRHistoryData();
    const int at = layer->GetSubLayerCount();
    const int result = d.InsertSubLayer(d.currentLayer, at, path, entry, true, nullptr, true);
    path->Release();
    if (result == 0)
        d.RenderPath(d.currentLayer, at, 1, nullptr, 0);
    d.PushHistory(entry, true);
    return added + Format("add a path of %d points (closed %d straight %d) to layer %d: %d", count, closed,
                          straight, d.currentLayer, result);
}

// A list of one copy of the path's point at index, to go to `to`.
KRHeapArray<PathCPDataHist>* PointCopy(PathObject& path, int index, int to)
{
    KRHeapArray<PathCPDataHist>* list = NewPathPointList(1);
    if (list) {
        (*list)[0].point.Copy(path.points[index].point, false);
        (*list)[0].selected = path.points[index].selected;
        (*list)[0].index = to;
    }
    return list;
}

EditPathCPDocumentHistoryProc* PointStep(DocumentWindow& d, int operation, int layer, int path, bool draw)
{
    auto* step = new EditPathCPDocumentHistoryProc(&d, operation, layer, path);
    step->rebuild = draw ? 1 : 0;
    step->render = draw ? 1 : 0;
    return step;
}

// A double click on a segment of the path, at parameter t of it.
int InsertAtClick(DocumentWindow& d, int layer, int sub, PathObject& path, int segment, double t)
{
    const int n = path.points.GetCount();
    const PathCP& a = path.points[segment].point;
    const PathCP& b = path.points[segment == n - 1 ? 0 : segment + 1].point;
    double x, y;
    if (a.straight) {
        x = a.x + (b.x - a.x) * t;
        y = a.y + (b.y - a.y) * t;
    } else {
        const double u = 1.0 - t;
        x = u * u * u * a.x + 3 * u * u * t * a.outX + 3 * u * t * t * b.inX + t * t * t * b.x;
        y = u * u * u * a.y + 3 * u * u * t * a.outY + 3 * u * t * t * b.inY + t * t * t * b.y;
    }
    d.pathSelectStatus = PathSelectStatus();
    d.pathSelectStatus.layer = layer;
    d.pathSelectStatus.subLayer = sub;
    d.pathSelectStatus.point = segment;
    d.pathSelectStatus.part = kPathHitSegment;
    TabletStatus sample;
    sample.x = float(x);
    sample.y = float(y);
    sample.position = VMPoint(int(x), int(y));
    return d.InsertPathPointAtClick(sample);
}

// One change of a path's points through the primitives, as the point tools and the path menus make
// it: a point inserted by a double click, points dragged, a point deleted, or a point's colour or
// tapers changed.
std::string EditPoints(DocumentWindow& d, const uint32_t* v)
{
    LayerObjectPath* layer = PickPathLayer(d, v[7]);
    const int sub = layer ? PickLivePath(*layer, v[0]) : -1;
    // Without a live path the user draws one.
    if (sub < 0)
        return "no live path to edit: " + AddPath(d, v + 8);
    const int c = d.currentLayer;
    PathObject& path = *layer->GetPathAt(sub, true);
    const int n = path.points.GetCount();
    const int which = Pick(v[1], 4);
    const int index = Pick(v[2], n);
    if (which == 0) {
        const int segments = path.IsClosed() ? n : n - 1;
        const int segment = Pick(v[2], segments);
        const double t = 0.01 + double(Pick(v[3], 981)) / 1000.0;
        const int result = segments > 0 ? InsertAtClick(d, c, sub, path, segment, t) : -1;
        return Format("insert a point on segment %d of path %d at %.3f: %d", segment, sub, t, result);
    }
    PathEditTransaction transaction(d);
    if (which == 1) {
        // A drag of up to three points by one offset.
        const float dx = float(Pick(v[4], 41) - 20) + 0.25f;
        const float dy = float(Pick(v[5], 41) - 20) - 0.5f;
        const int moved = 1 + Pick(v[6], n < 3 ? n : 3);
        KRHeapArray<PathCPDataHist>* before = NewPathPointList(moved);
        KRHeapArray<PathCPDataHist>* after = NewPathPointList(moved);
        for (int k = 0; k < moved; k++) {
            const int i = (index + k) % n;
            for (KRHeapArray<PathCPDataHist>* list : {before, after}) {
                (*list)[k].point.Copy(path.points[i].point, false);
                (*list)[k].selected = path.points[i].selected;
                (*list)[k].index = i;
            }
            PathCP& p = (*after)[k].point;
            p.x += dx, p.y += dy, p.inX += dx, p.inY += dy, p.outX += dx, p.outY += dy;
        }
        EditPathCPDocumentHistoryProc* undo = PointStep(d, kEditSet, c, sub, true);
        EditPathCPDocumentHistoryProc* redo = PointStep(d, kEditSet, c, sub, true);
        undo->points = before;
        redo->points = after;
        return Format("drag %d points of path %d from %d by (%.2f,%.2f): %d", moved, sub, index, dx, dy,
                      transaction.Apply(undo, redo));
    }
    if (which == 2) {
        if (n <= 2)
            return "delete a point: the path keeps its two";
        EditPathCPDocumentHistoryProc* undo = PointStep(d, kEditInsert, c, sub, true);
        EditPathCPDocumentHistoryProc* redo = PointStep(d, kEditRemove, c, sub, true);
        undo->points = PointCopy(path, index, index);
        redo->indexes = NewPathIndexList(1);
        (*redo->indexes)[0].index = index;
        return Format("delete point %d of path %d: %d", index, sub, transaction.Apply(undo, redo));
    }
    // The colour and the tapers of one point, the old values in the undo list.
    const bool colour = v[4] & 1;
    const PathCP& p = path.points[index].point;
    KRHeapArray<PathCPCommandHist>* before = NewPathCommandList(1);
    KRHeapArray<PathCPCommandHist>* after = NewPathCommandList(1);
    for (KRHeapArray<PathCPCommandHist>* list : {before, after}) {
        (*list)[0].index = index;
        (*list)[0].kind = colour ? 33128 : 33190;
    }
    if (colour) {
        (*before)[0].value1 = int32_t(p.colour);
        (*after)[0].value1 = int32_t(0xFF000000u | v[5]);
    } else {
        (*before)[0].value1 = p.inTaperShape << 16 | p.inTaperRange;
        (*before)[0].value2 = p.outTaperShape << 16 | p.outTaperRange;
        (*after)[0].value1 = Pick(v[5], 4) << 16 | Pick(v[5] >> 8, 3);
        (*after)[0].value2 = Pick(v[5] >> 16, 4) << 16 | Pick(v[5] >> 24, 3);
    }
    EditPathCPDocumentHistoryProc* undo = PointStep(d, kEditCommand, c, sub, true);
    EditPathCPDocumentHistoryProc* redo = PointStep(d, kEditCommand, c, sub, true);
    undo->commands = before;
    redo->commands = after;
    return Format("%s of point %d of path %d: %d", colour ? "colour" : "tapers", index, sub,
                  transaction.Apply(undo, redo));
}

// Makes the path the edited one, with a hit on one of its points or segments or none.
void EditWithHit(DocumentWindow& d, LayerObjectPath& layer, int sub, const uint32_t* v)
{
    const int c = d.currentLayer;
    const int n = layer.GetPathAt(sub, true)->points.GetCount();
    d.SelectSubLayer(c, sub, false, true, false, false, true);
    d.pathSelectStatus = PathSelectStatus();
    if (v[4] & 1) {
        d.pathSelectStatus.layer = c;
        d.pathSelectStatus.subLayer = sub;
        d.pathSelectStatus.point = Pick(v[5], n);
        d.pathSelectStatus.part = (v[4] >> 1) & 1 ? kPathHitSegment : kPathHitPoint;
    }
}

// A live path of a path layer made the edited one, with a hit on a point or segment of it or none;
// its sub-layer, or -1 when there is no live path.
int AimAtPath(DocumentWindow& d, const uint32_t* v)
{
    LayerObjectPath* layer = PickPathLayer(d, v[7]);
    const int sub = layer ? PickLivePath(*layer, v[0]) : -1;
    if (sub < 0)
        return -1;
    EditWithHit(d, *layer, sub, v);
    return sub;
}

// A path menu command on the structure, order or visibility of paths, or one inserting or deleting
// control points, as the path tools' and the selection tools' menus run it: on the edited path with a
// hit on it, or on the paths with selected points as they were drawn. Clearing the selection is left
// out: it records nothing by design.
std::string ChangePathStructure(DocumentWindow& d, const uint32_t* v)
{
    const int sub = AimAtPath(d, v);
    if (sub < 0)
        return "no live path to change: " + AddPath(d, v + 8);
    const int c = d.currentLayer;
    const int moves[] = {33107, 33108, 33109, 33110};
    const int move = moves[Pick(v[6], 4)];
    const int which = Pick(v[1], 19);
    int result = -1;
    switch (which) {
    case 0: result = d.OpenPath(); break;
    case 1: result = d.ClosePath(); break;
    case 2: result = d.ReversePath(); break;
    case 3: result = d.SplitPath(); break;
    case 4: result = d.OpenSelectedPaths(); break;
    case 5: result = d.CloseSelectedPaths(); break;
    case 6: result = d.ReverseSelectedPaths(); break;
    case 7: result = d.SplitSelectedPaths(); break;
    case 8: result = d.JoinSelectedPaths(); break;
    case 9: result = d.MovePath(move); break;
    case 10: result = d.MoveSelectedPaths(move); break;
    case 11: result = d.HidePaths(v[6] & 4 ? 33142 : 33095); break;
    case 12: result = d.HideSelectedPaths(v[6] & 4 ? 33142 : 33095); break;
    case 13: result = d.ShowHiddenPaths(); break;
    case 14: result = d.MoveSubLayer(c, sub, move); break;
    case 15: result = d.InsertPathControlPoint(); break;
    case 16: result = d.DeletePathControlPoint(); break;
    case 17: result = d.InsertSelectedControlPoints(); break;
    default: result = d.DeleteSelectedControlPoints(); break;
    }
    const char* const names[] = {"open",          "close",          "reverse",        "split",
                                 "open selected", "close selected", "reverse selected", "split selected",
                                 "join selected", "move",           "move selected",  "hide",
                                 "hide selected", "show hidden",    "move sub-layer", "insert a point",
                                 "delete a point", "insert at selected points", "delete selected points"};
    return Format("%s (path %d of layer %d, hit %d/%d, move %d): %d", names[which], sub, c,
                  d.pathSelectStatus.part, d.pathSelectStatus.point, move, result);
}

// A path drawn with one of the creation tools as the pointer ends it: a freehand trace or a line,
// rectangle, polygon or ellipse between a press and a release, with the tool bar's options and the
// modifier keys drawn too; the press may have snapped onto an open end of a path of the layer,
// which the new path then joins. The options are put back afterwards.
std::string CreatePathByTool(DocumentWindow& d, const uint32_t* v)
{
    std::string added;
    LayerObjectPath* layer = PathLayerToDrawIn(d, v[10], added);
    if (!layer)
        return added + "draw a path: no live path layer";
    MainWindow* main = GetMainWindow();
    if (!main || !main->modeToolBar)
        return added + "draw a path: no tool bar";
    ToolOptions& options = main->modeToolBar->options;
    const ToolOptions saved = options;
    options.pathConnect = v[4] & 1;
    options.snapToPath = (v[4] >> 1) & 1;
    options.pathSelectDrawn = (v[4] >> 2) & 1;
    options.pathFillColor = Pick(v[5], 4);
    options.pathFillArea = Pick(v[5] >> 4, 6);

    auto place = [&](uint32_t r, int side) { return float(Pick(r, side + 8) - 4) + float(Pick(r >> 16, 4)) / 4.0f; };
    const int tool = Pick(v[0], 8);
    d.strokeLayer = d.currentLayer;
    d.moveCount = 5 + Pick(v[1], 6);
    d.shapeFromCentre = v[2] & 1;
    d.polygonSides = 3 + Pick(v[3], 6);
    d.pressSample = TabletStatus();
    d.pressSample.x = place(v[11], d.width);
    d.pressSample.y = place(v[12], d.height);
    d.pressSample.position = VMPoint(int(d.pressSample.x), int(d.pressSample.y));
    d.pressSample.pressure = 1.0f;
    d.snapEndIndex.Reset();
    // The press on an open end of a path of the layer, snapped onto it.
    const int sub = (v[6] & 3) == 0 ? PickLivePath(*layer, v[7]) : -1;
    if (sub >= 0 && options.pathConnect) {
        PathObject& path = *layer->GetPathAt(sub, true);
        const int end = (v[7] >> 8) & 1 ? path.points.GetCount() - 1 : 0;
        if (path.IsEndPoint(end)) {
            d.snapEndIndex = PathLayerIndex(d.currentLayer, sub, end);
            d.pressSample.x = path.points[end].point.x;
            d.pressSample.y = path.points[end].point.y;
            d.pressSample.position = VMPoint(int(d.pressSample.x), int(d.pressSample.y));
        }
    }
    TabletStatus release;
    release.x = place(v[13], d.width);
    release.y = place(v[14], d.height);
    release.position = VMPoint(int(release.x), int(release.y));
    release.pressure = 1.0f;
    release.shift = (v[8] & 1) ? 1 : 0;
    release.ctrl = (v[8] & 2) ? 1 : 0;
    release.alt = (v[8] & 4) ? 1 : 0;
    // Now and then the release comes back onto the press, so that the ends meet.
    if ((v[9] & 7) == 0) {
        release.x = d.pressSample.x + float(Pick(v[9] >> 3, 5)) - 2.0f;
        release.y = d.pressSample.y + float(Pick(v[9] >> 8, 5)) - 2.0f;
        release.position = VMPoint(int(release.x), int(release.y));
    }
    release.windowPosition = d.CanvasToWindow(release.x, release.y);

    int result = -1;
    switch (tool) {
    case 0: {
        // A wobbly trace from the press to the release through a bend, with its own pressures.
        delete d.strokeSamples;
        d.strokeSamples = new KRHeapArray<TabletStatus>(main->heap);
        const int n = 4 + Pick(v[15], 40);
        const float bendX = place(v[16], d.width), bendY = place(v[17], d.height);
        for (int i = 0; i < n; i++) {
            const float t = float(i) / float(n - 1), u = 1.0f - t;
            TabletStatus s;
            s.x = u * u * d.pressSample.x + 2 * u * t * bendX + t * t * release.x +
                  float(Pick(v[18] + uint32_t(i) * 2654435761u, 3)) - 1.0f;
            s.y = u * u * d.pressSample.y + 2 * u * t * bendY + t * t * release.y;
            s.position = VMPoint(int(s.x), int(s.y));
            s.pressure = (v[19] & 1) ? 1.0f : 0.25f + 0.75f * float(Pick(v[20] + uint32_t(i) * 40503u, 100)) / 99.0f;
            d.strokeSamples->Add(s);
        }
        const bool snap = options.snapToPath != release.alt;
        result = d.CreateFreehandPath(d.currentLayer, snap, release.shift != 0, options.snapToGrid != 0);
        delete d.strokeSamples;
        d.strokeSamples = nullptr;
        break;
    }
    case 1: result = d.CreateLinePath(release); break;
    case 2:
    case 3: result = d.CreateRectanglePath(release, tool == 3); break;
    case 4:
    case 5: result = d.CreatePolygonPath(release, tool == 5); break;
    default: result = d.CreateEllipsePath(release, tool == 7); break;
    }
    d.snapEndIndex.Reset();
    options = saved;
    const char* const names[] = {"freehand", "line", "rectangle", "filled rectangle", "polygon", "filled polygon",
                                 "ellipse", "filled ellipse"};
    return added + Format("draw a %s path on layer %d from (%.2f,%.2f) to (%.2f,%.2f), start joined to %d: %d",
                          names[tool], d.currentLayer, d.pressSample.x, d.pressSample.y, release.x, release.y, sub,
                          result);
}

// A point attribute command of the path menu on the edited path and its hit, or on the points the
// paths were drawn with selected.
std::string ChangePointAttribute(DocumentWindow& d, const uint32_t* v)
{
    const int sub = AimAtPath(d, v);
    if (sub < 0)
        return "no live path to change: " + AddPath(d, v + 8);
    const int c = d.currentLayer;
    const bool selected = (v[4] >> 3) & 1;
    const int which = Pick(v[1], 9);
    const int argument = int(v[2] & 0x7FFFFFFF);
    int id = 0;
    int result = -1;
    switch (which) {
    case 0: result = selected ? d.ApplyBrushToSelected() : d.ApplyBrushToPath(); break;
    case 1: id = 33137 + Pick(argument, 4); break;
    case 2: id = 33128 + Pick(argument, 2); break;
    case 3: id = 33183 + Pick(argument, 21); break;
    case 4: {
        const int mode = Pick(argument, 3);
        result = selected ? d.SetSelectedDirectionPoint(mode) : d.SetPathDirectionPoint(mode);
        break;
    }
    case 5:
        result = selected ? d.SetSelectedSegmentKind(argument & 1) : d.SetPathSegmentKind(argument & 1);
        break;
    case 6: result = selected ? d.ShowSelectedSegments(argument & 1) : d.ShowPathSegment(argument & 1); break;
    default:
        result = selected ? d.ShowAllSegmentsOfSelected(argument & 1) : d.ShowAllPathSegments(argument & 1);
        break;
    }
    if (which == 1)
        result = selected ? d.ChangeSelectedBrushSize(id) : d.ChangePathBrushSize(id);
    else if (which == 2)
        result = selected ? d.ApplyColorToSelected(id) : d.ApplyColorToPath(id);
    else if (which == 3)
        result = selected ? d.SetSelectedPressure(id) : d.SetPathPressure(id);
    const char* const names[] = {"brush", "brush size", "colour", "taper", "handle mode",
                                 "segment kind", "show segment", "show all segments", "show all segments"};
    return Format("%s %s %d/%d (path %d of layer %d, hit %d/%d): %d", selected ? "selected" : "edited", names[which],
                  id, argument & 3, sub, c, d.pathSelectStatus.part, d.pathSelectStatus.point, result);
}

// The fill and gradation sheets' options as a user leaves them; the old ones come back with restore.
void DrawFillOptions(ToolOptions& o, const uint32_t* v)
{
    o.pathFillColor = Pick(v[0], 4);
    o.pathFillArea = Pick(v[0] >> 4, 6);
    o.gradationKind[0] = Pick(v[0] >> 8, 4);
    o.gradationKind[1] = Pick(v[0] >> 12, 5);
    o.gradationForeAlpha = Pick(v[1], 101);
    o.gradationBackAlpha = Pick(v[1] >> 8, 101);
    o.gradationUseBack = (v[1] >> 16) & 1;
    o.gradationReverse = (v[1] >> 17) & 1;
}

// A sample at a canvas point, as the pointer gives it at 100 %; keys: 1 Shift, 2 Ctrl, 4 Alt.
TabletStatus SampleAt(DocumentWindow& d, float x, float y, uint32_t keys)
{
    return CanvasSample(d, x, y, keys & 7);
}

// A command of the path menu's fill submenu, or a button of the fill or gradation sheet, on the
// edited path with its hit or on the paths drawn with selected points.
std::string ChangePathFill(DocumentWindow& d, const uint32_t* v)
{
    const int sub = AimAtPath(d, v);
    if (sub < 0)
        return "no live path to fill: " + AddPath(d, v + 8);
    MainWindow* main = GetMainWindow();
    if (!main || !main->modeToolBar)
        return "fill a path: no tool bar";
    ModeToolBar& bar = *main->modeToolBar;
    const ToolOptions saved = bar.options;
    const int savedMode = bar.editMode;
    DrawFillOptions(bar.options, v + 5);
    bar.editMode = Pick(v[3], 2);
    const bool selected = (v[4] >> 3) & 1;
    const int which = Pick(v[1], 8);
    const int value = Pick(v[2], 6);
    int result = -1;
    switch (which) {
    case 0: result = selected ? d.SetSelectedPathsFill(value - 1, -1) : d.SetPathFill(value - 1, -1); break;
    case 1: result = selected ? d.SetSelectedPathsFill(-2, value) : d.SetPathFill(-2, value); break;
    case 2: result = selected ? d.ApplyColorToSelectedFill(value & 1) : d.ApplyColorToPathFill(value & 1); break;
    case 3: result = selected ? d.SetColorFromSelectedFill(value & 1) : d.SetColorFromPathFill(value & 1); break;
    case 4: result = d.ApplyPathFillSettings(); break;
    case 5: result = d.ApplyPathGradationSettings(); break;
    case 6: d.GetPathFillSettings(); break;
    default: d.GetPathGradationSettings(); break;
    }
    bar.options = saved;
    bar.editMode = savedMode;
    const char* const names[] = {"fill kind", "fill area", "colour to the fill", "colour from the fill",
                                 "fill sheet apply", "gradation sheet apply", "fill sheet load", "gradation sheet load"};
    return Format("%s %s %d (path %d of layer %d): %d", selected ? "selected" : "edited", names[which], value, sub,
                  d.currentLayer, result);
}

// The fill and gradation tools at their release: a fill click on the edited path, a gradation drag
// making a new path or setting the edited path's gradation, or a drag of the edited gradation's
// start, end or line that is released or cancelled.
std::string UseFillTool(DocumentWindow& d, const uint32_t* v)
{
    MainWindow* main = GetMainWindow();
    if (!main || !main->modeToolBar)
        return "fill tool: no tool bar";
    const int which = Pick(v[1], 4);
    std::string added;
    int sub = -1;
    if (which == 1) {
        if (!PathLayerToDrawIn(d, v[10], added))
            return added + "gradation path: no live path layer";
    } else if ((sub = AimAtPath(d, v)) < 0) {
        return "no live path for the fill tools: " + AddPath(d, v + 8);
    }
    ModeToolBar& bar = *main->modeToolBar;
    const ToolOptions saved = bar.options;
    const int savedMode = bar.editMode;
    DrawFillOptions(bar.options, v + 5);
    bar.editMode = 1;
    d.strokeLayer = d.currentLayer;
    d.moveCount = 3 + Pick(v[2], 8);
    auto place = [&](uint32_t r, int side) { return float(Pick(r, side + 8) - 4) + float(Pick(r >> 16, 4)) / 4.0f; };
    d.pressSample = SampleAt(d, place(v[11], d.width), place(v[12], d.height), 0);
    TabletStatus release = SampleAt(d, place(v[13], d.width), place(v[14], d.height), v[15]);
    PathObject* edited = sub >= 0 ? d.editPathObject : nullptr;
    if (edited && edited->points.GetCount() > 0 && (v[16] & 1)) {
        // Now and then the click lands on the path's first point.
        const PathCP& first = edited->points[0].point;
        release = SampleAt(d, first.x, first.y, v[15]);
    }
    std::string what;
    int result = -1;
    switch (which) {
    case 0: what = "fill click"; result = d.FillPathByClick(release); break;
    case 1: what = "gradation path"; result = d.CreateGradationPath(release); break;
    case 2: what = "gradation of the edited path"; result = d.SetPathGradation(release); break;
    default: {
        what = "gradation handle drag";
        if (!edited || edited->fillMode != kPathFillGradation || !d.savedGradations.SetSize(1))
            break;
        d.gradationDragPart = Pick(v[3], 3);
        d.savedGradations[0] = GradationCP{edited->gradationStart.x, edited->gradationStart.y, edited->gradationEnd.x,
                                           edited->gradationEnd.y, edited->contourOffset, edited->contourScale};
        const KRVector2 at = d.gradationDragPart == 1 ? edited->gradationEnd : edited->gradationStart;
        d.pressSample = SampleAt(d, at.x, at.y, 0);
        d.DragPathGradation(release, false, false);
        if (v[17] & 1) {
            what += " cancelled";
            d.HideEditOverlays(false);
            d.RestorePathGradation();
            d.UpdateEditOverlays(false, -1);
            result = 0;
        } else {
            result = d.DragPathGradation(release, true, false);
        }
        break;
    }
    }
    bar.options = saved;
    bar.editMode = savedMode;
    d.moveCount = 0;
    return added + Format("%s on layer %d path %d from (%.2f,%.2f) to (%.2f,%.2f) keys %d moves %d: %d", what.c_str(),
                          d.currentLayer, sub, d.pressSample.x, d.pressSample.y, release.x, release.y,
                          int(v[15] & 7), 3 + Pick(v[2], 8), result);
}

// A press of a drawing tool on a point, a handle or the middle of a segment of a live path made the
// edited one, some moves with the keys and options drawn, then the release or a cancel; the options
// are put back afterwards.
std::string DragPathPoint(DocumentWindow& d, const uint32_t* v)
{
    LayerObjectPath* layer = PickPathLayer(d, v[7]);
    const int sub = layer ? PickLivePath(*layer, v[0]) : -1;
    if (sub < 0)
        return "no live path to drag: " + AddPath(d, v + 8);
    MainWindow* main = GetMainWindow();
    if (!main || !main->modeToolBar)
        return "drag a path point: no tool bar";
    ToolOptions& options = main->modeToolBar->options;
    const ToolOptions saved = options;
    const int savedTool = main->modeToolBar->currentTool;
    options.snapToPath = v[1] & 1;
    options.snapToGrid = (v[1] >> 1) & 1;
    options.pathConnect = (v[1] >> 2) & 1;
    const int tool = Pick(v[2], 8);
    main->modeToolBar->currentTool = tool;
    const int c = d.currentLayer;
    d.SelectSubLayer(c, sub, false, true, false, false, true);
    d.pathSelectStatus = PathSelectStatus();
    PathObject& path = *layer->GetPathAt(sub, true);
    const int n = path.points.GetCount();
    const int i = Pick(v[3], n);
    const PathCP& p = path.points[i].point;
    const PathCP& q = path.points[i + 1 < n ? i + 1 : 0].point;
    double x = p.x, y = p.y;
    const int aim = Pick(v[4], 3);
    if (aim == 1) {
        x = p.outX, y = p.outY;
    } else if (aim == 2 && n > 1) {
        const PathSelectStatus middle = [&] {
            PathSelectStatus s;
            s.layer = c, s.subLayer = sub, s.point = i, s.part = kPathHitSegment, s.parameter = 0.5;
            return s;
        }();
        if (!middle.GetPosition(d.layers, x, y))
            x = (p.x + q.x) / 2.0, y = (p.y + q.y) / 2.0;
    }
    // Keys: 1 Ctrl, 2 Shift, 4 Alt.
    auto sampleAt = [&](double sx, double sy, uint32_t keys) {
        return CanvasSample(d, sx, sy, (keys & 1 ? kSampleCtrl : 0) | (keys & 2 ? kSampleShift : 0) | (keys & 4));
    };
    std::string what = Format("drag at %d of path %d (aim %d, tool %d, options %u)", i, sub, aim, tool, v[1] & 7);
    int result = -1;
    const bool shown = d.ShowPathOverlay(0);
    const TabletStatus press = sampleAt(x, y, 0);
    if (!shown || d.BeginPathPointDrag(press, tool + 21) != 36) {
        what += ": nothing grabbed";
    } else {
        d.pressSample = press;
        d.toolMode = 36;
        d.moveCount = 0;
        const int moves = 3 + Pick(v[5], 8);
        double mx = x, my = y;
        for (int k = 0; k < moves; k++) {
            const uint32_t r = v[10 + k];
            mx += double(Pick(r, 21)) - 10.0 + double(Pick(r >> 8, 4)) / 4.0;
            my += double(Pick(r >> 12, 21)) - 10.0;
            d.moveCount++;
            d.DragPathPoint(sampleAt(mx, my, r >> 20), false, false);
        }
        const bool cancel = (v[6] & 3) == 0;
        const TabletStatus last = sampleAt(mx, my, 0);
        result = cancel ? d.DragPathPoint(press, false, true) : d.DragPathPoint(last, true, false);
        if (!cancel && result == -1)
            d.EndPathPointDrag(result);
        d.toolMode = -1;
        what += Format(" %s after %d moves to (%.2f,%.2f)", cancel ? "cancelled" : "released", moves, mx, my);
    }
    options = saved;
    main->modeToolBar->currentTool = savedTool;
    return what + Format(": %d", result);
}

// The crossings of the edited path or of the selected paths get control points, or the selected paths are cut,
// copied or moved into a new path layer. Selecting the crossing paths is left out: it records nothing by design.
std::string CrossOrMovePaths(DocumentWindow& d, const uint32_t* v)
{
    const int sub = AimAtPath(d, v);
    if (sub < 0)
        return "no live path to cross: " + AddPath(d, v + 8);
    const int c = d.currentLayer;
    const bool selected = (v[4] >> 3) & 1;
    const int which = Pick(v[1], 4);
    int result = -1;
    switch (which) {
    case 0: result = selected ? d.InsertSelectedIntersections(false) : d.InsertPathIntersections(false); break;
    case 1: result = d.CopySelectedPaths(true); break;
    case 2: result = d.CopySelectedPaths(false); break;
    default: result = d.CreateLayerFromSelectedPaths(); break;
    }
    const char* const names[] = {"control points at crossings", "cut selected paths", "copy selected paths",
                                 "new layer from selected paths"};
    return Format("%s %s (path %d of layer %d): %d", selected && which == 0 ? "selected" : "edited", names[which],
                  sub, c, result);
}

// A drag of the selected control points of a path layer, as the selection tools make it: pressed on
// a selected point of a visible path, moved on past the click's moves, then released or cancelled.
// With few moves the release would only select, which the history does not record, so the step
// leaves that to the selection tests.
std::string DragSelectedPoints(DocumentWindow& d, const uint32_t* v)
{
    LayerObjectPath* layer = PickPathLayer(d, v[7]);
    MainWindow* main = GetMainWindow();
    if (!layer || layer->selectedCount <= 0 || !main || !main->modeToolBar)
        return "drag selected points: none selected";
    const int n = layer->GetSubLayerCount();
    int sub = -1, point = -1;
    for (int k = 0; k < n && sub < 0; k++) {
        const int i = (Pick(v[0], n) + k) % n;
        PathObject* path = layer->GetPathAt(i, false);
        for (int j = 0; path && j < path->points.GetCount() && point < 0; j++) {
            if (path->points[j].selected)
                sub = i, point = j;
        }
    }
    if (sub < 0)
        return "drag selected points: none visible";
    ModeToolBar& bar = *main->modeToolBar;
    const ToolOptions savedOptions = bar.options;
    const int savedTool = bar.currentTool;
    bar.options.snapToPath = v[1] & 1;
    bar.options.snapToGrid = (v[1] >> 1) & 1;
    bar.currentTool = 15;
    d.UpdateEditOverlays(false, 15);
    const PathCP& p = layer->GetPathAt(sub, false)->points[point].point;
    // Shift from bit 1 of the values, Alt from bit 2.
    const uint32_t keys = ((v[5] >> 1) & 1 ? kSampleShift : 0) | (v[5] & kSampleAlt);
    auto sampleAt = [&](float x, float y) { return CanvasSample(d, x, y, keys); };
    TabletStatus press = sampleAt(p.x, p.y);
    press.shift = press.alt = 0;
    const float dx = float(Pick(v[2], 41) - 20), dy = float(Pick(v[3], 41) - 20);
    const bool cancel = (v[4] & 7) == 0;
    std::string what = Format("drag the selected points from point %d of path %d by (%g,%g)%s: ", point, sub, dx, dy,
                              cancel ? ", cancelled" : "");
    if (d.BeginSelectedPointsDrag(press) != 37) {
        what += "not grabbed";
    } else {
        d.pressSample = press;
        d.toolMode = 37;
        d.moveCount = 6;
        const TabletStatus moved = sampleAt(p.x + dx, p.y + dy);
        d.DragSelectedPathPoints(sampleAt(p.x + dx / 2, p.y + dy / 2), false, false);
        d.moveCount = 6 + Pick(v[6], 10);
        d.DragSelectedPathPoints(moved, false, false);
        what += Format("%d", cancel ? d.DragSelectedPathPoints(press, true, true)
                                    : d.DragSelectedPathPoints(moved, true, false));
        d.toolMode = -1;
    }
    d.HideEditOverlays(false);
    bar.options = savedOptions;
    bar.currentTool = savedTool;
    return what;
}

} // namespace

std::string RunPathHistoryStep(const HistoryStep& step, DocumentWindow& d)
{
    const uint32_t* v = step.v;
    switch (step.kind) {
    case StepKind::kAddPathLayer:
        return Format("add a path layer: %d", d.AddPathLayer(-1, nullptr));
    case StepKind::kAddPath:
        return AddPath(d, v);
    case StepKind::kPathPoints:
        return EditPoints(d, v);
    case StepKind::kCreatePath:
        return CreatePathByTool(d, v);
    case StepKind::kPathRaster: {
        const int which = Pick(v[0], 4);
        PickPathLayer(d, v[2], true);
        const int c = d.currentLayer;
        const int count = c >= 0 && c < d.layers.GetCount() ? d.layers[c]->GetSubLayerCount() : 0;
        const int sub = Pick(v[1], count + 1) - 1;
        int result = -1;
        switch (which) {
        case 0: result = d.RasterizePathLayer(c); break;
        case 1: result = d.RevertPathLayer(c, false); break;
        case 2: result = d.RasterizePathObject(c, sub); break;
        default: result = d.RevertPathObject(c, sub, false); break;
        }
        const char* const names[] = {"layer into pixels", "layer back to paths", "path into pixels",
                                     "path back to paths"};
        return Format("%s %d/%d: %d", names[which], c, sub, result);
    }
    case StepKind::kPathStructure:
        return ChangePathStructure(d, v);
    case StepKind::kPathAttribute:
        return ChangePointAttribute(d, v);
    case StepKind::kPathFillCommand:
        return ChangePathFill(d, v);
    case StepKind::kPathFillTool:
        return UseFillTool(d, v);
    case StepKind::kPathPointDrag:
        return DragPathPoint(d, v);
    case StepKind::kPathCrossing:
        return CrossOrMovePaths(d, v);
    case StepKind::kSelectedPointsDrag:
        return DragSelectedPoints(d, v);
    case StepKind::kPathFill: {
        // Without a live path layer there is nothing to fill from; the user adds a path first.
        if (!PickPathLayer(d, v[10]))
            return "no live path layer to fill in: " + AddPath(d, v + 8);
        PathFillSettings settings;
        settings.Type = Pick(v[0], 5) - 1;
        settings.Region = Pick(v[1], 6);
        settings.Target = Pick(v[2], 3);
        settings.Create = Pick(v[3], 3);
        TabletStatus sample;
        const bool fillAll = v[4] & 1;
        sample.x = float(Pick(v[5], d.width * 4)) / 4.0f;
        sample.y = float(Pick(v[6], d.height * 4)) / 4.0f;
        sample.position = VMPoint(int(sample.x), int(sample.y));
        sample.alt = (v[7] >> 1) & 1;
        return Format("fill %s at (%.2f,%.2f) alt %d, type %d region %d target %d create %d: %d",
                      fillAll ? "all regions" : "the region", sample.x, sample.y, sample.alt, settings.Type,
                      settings.Region, settings.Target, settings.Create,
                      d.FillPathRegions(sample, settings, fillAll));
    }
    default:
        return "nothing";
    }
}
