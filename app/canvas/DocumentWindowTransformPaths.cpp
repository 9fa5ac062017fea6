/*
 * Carries the path part of a transform: it moves control points and gradation ends, and on commit
 * turns the result into undo and redo steps. The work runs in two passes over one list of parts.
 * The first writes mapped positions into the paths and is all a preview needs; the second pairs
 * the saved values with the mapped ones, scales brushes and refreshes each touched layer. Both
 * passes read the saved arrays through running indices, so they must visit and skip parts,
 * gradations and points by the same conditions.
 */
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KRMatrix.h"

namespace {

// Used both as the shortest length that counts and as the tolerance within which a size ratio
// equals 1.
constexpr double kTiny = 1e-6;

// Takes four x, y pairs in order around the frame; the last side joins corner 3 back to corner 0.
// Corners (0,0), (100,0), (100,100), (0,100) give 400.
double Perimeter(const double* c)
{
    double sum = 0.0;
    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        double side = std::hypot(c[j * 2] - c[i * 2], c[j * 2 + 1] - c[i * 2 + 1]);
        sum += side < kTiny ? 0.0 : side;
    }
    return sum;
}

// The same source point through either form; the exact form keeps single precision, as the points do.
struct PathPointMapper {
    DocumentWindow& document;
    bool exact;
    // Held by reference, so the matrix must outlive the mapper.
    const KRMatrix4& matrix;

    void Map(float& x, float& y) const
    {
        if (exact) {
            const double* m = matrix.m;
            // Both results are computed before either is stored, because the second still needs
            // the unmapped x. The translation sits in m[12] and m[13]: with no turn or scaling and
            // m[12] = 10, x = 3 becomes 13.
            const float mx = static_cast<float>(x * m[0] + y * m[4] + m[12]);
            const float my = static_cast<float>(x * m[1] + y * m[5] + m[13]);
            x = mx;
            y = my;
            return;
        }
        const double in[2] = {x, y};
        double out[2];
        document.MapTransformPoint(out, in);
        x = static_cast<float>(out[0]);
        y = static_cast<float>(out[1]);
    }
};

// Does nothing when there is no main window; callers still report the failure through their return
// value.
void ShowError(int code)
{
    if (MainWindow* main = GetMainWindow())
        main->ShowError(code);
}

} // namespace

// Maps every taking-part control point and gradation from its saved value, so that previews never
// accumulate error. With commit the change is recorded per path (control points and fill) and the
// brush sizes follow the frame's size when "ブラシサイズ" is on.
bool DocumentWindow::TransformPaths(bool commit)
{
    KRMatrix3Int intMatrix;
    KRMatrix4 pointMatrix;
    const bool exact = GetExactTransform(intMatrix, pointMatrix, transformPathBounds, transformPathBounds,
                                         transformBounds, transformCorners);
    UpdateTransformHull();
    const PathPointMapper mapper{*this, exact, pointMatrix};
    const bool selectedOnly = transformSourceKind == kTransformSelectedPoints;
    KRArray<TransformPart> parts;
    CollectTransformWalk(parts);

    int point = 0;
    int gradation = 0;
    for (int p = 0; p < parts.GetCount(); p++) {
        if (!parts[p].object->IsPath(false))
            continue;
        auto* path = static_cast<PathObject*>(parts[p].object);
        bool mapped = false;
        // The index moves only for a path that takes part with its gradation, which keeps it in
        // step with the saved list.
        if (TakesTransformGradation(path, selectedOnly) && gradation < savedGradations.GetCount()) {
            const GradationCP& g = savedGradations[gradation++];
            path->gradationStart.x = g.startX;
            path->gradationStart.y = g.startY;
            path->gradationEnd.x = g.endX;
            path->gradationEnd.y = g.endY;
            mapper.Map(path->gradationStart.x, path->gradationStart.y);
            mapper.Map(path->gradationEnd.x, path->gradationEnd.y);
        }
        for (int i = 0; i < path->points.GetCount() && point < savedPoints.GetCount(); i++) {
            PathCPData& cp = path->points[i];
            // Skipped before the index advances, since a skipped point uses up no saved entry.
            if (selectedOnly && !cp.selected)
                continue;
            const PathCP& saved = savedPoints[point++].point;
            cp.point.x = saved.x;
            cp.point.y = saved.y;
            cp.point.inX = saved.inX;
            cp.point.inY = saved.inY;
            cp.point.outX = saved.outX;
            cp.point.outY = saved.outY;
            mapper.Map(cp.point.x, cp.point.y);
            mapper.Map(cp.point.inX, cp.point.inY);
            mapper.Map(cp.point.outX, cp.point.outY);
            cp.dirty = 1;
            mapped = true;
        }
        // Zoom is a percentage, so 50 is passed as 0.5. A path whose gradation alone moved is not
        // rebuilt.
        if (mapped)
            path->Rebuild(zoom / 100.0, false);
    }
    if (!commit)
        return true;

    double d = 1.0;
    ModeToolBar* bar = GetMainWindow() ? GetMainWindow()->modeToolBar : nullptr;
    if (bar && bar->options.transformBrushSize) {
        const double start = Perimeter(transformStartCorners);
        // The ratio of perimeters stands for the change in size: a 100 by 100 frame stretched to
        // 200 by 100 gives 600 / 400 = 1.5. A frame with no measurable start size counts as
        // unchanged.
        d = start < kTiny ? 1.0 : Perimeter(transformCorners) / start;
        // A frame collapsed to nothing also falls back to 1, which keeps d usable as a divisor for
        // the contour scale.
        d = d < kTiny ? 1.0 : d;
    }
    const bool resize = std::fabs(d - 1.0) >= kTiny;
    KRHeap* heap = GetMainWindow() ? GetMainWindow()->heap : nullptr;

    point = 0;
    gradation = 0;
    int layerIndex = -1;
    VMRect dirty;
    // Refreshes the layer just left and empties the collected area. It reads layerIndex by
    // reference, so it has to run before the index moves on, and once more after the loop for the
    // last layer.
    auto finishLayer = [&]() {
        if (layerIndex < 0 || !dirty.IsSet())
            return;
        LayerObject* layer = layers[layerIndex];
        if (layer->GetSubLayerCount() > 0) {
            UpdatePathLayerRect(layerIndex, dirty);
        } else if (MainWindow* main = GetMainWindow(); main && main->layerWindow && main->layerWindow->document == this) {
            main->layerWindow->RedrawLayerRows(layerIndex);
        }
        dirty = VMRect();
    };
    for (int p = 0; p < parts.GetCount(); p++) {
        if (parts[p].layer != layerIndex) {
            finishLayer();
            layerIndex = parts[p].layer;
        }
        if (!parts[p].object->IsPath(false))
            continue;
        auto* path = static_cast<PathObject*>(parts[p].object);
        int taking = 0;
        for (int i = 0; i < path->points.GetCount(); i++)
            taking += !selectedOnly || path->points[i].selected ? 1 : 0;
        const int firstPoint = point;
        // Advanced before any skip, so the next path starts at its own saved points: after a path
        // with 3 taking points, the next begins at 3.
        point += taking;
        if (TakesTransformGradation(path, selectedOnly) && gradation < savedGradations.GetCount()) {
            const GradationCP& g = savedGradations[gradation++];
            if (taking > 0) {
                // The offset grows with the frame while the scale shrinks: with d = 2, an offset
                // of 10 becomes 20 and a scale of 1 becomes 0.5.
                if (resize && path->gradationType == 4) {
                    path->contourOffset = static_cast<float>(path->contourOffset * d);
                    path->contourScale = static_cast<float>(path->contourScale / d);
                }
                auto* undo = new PathFillHistoryProc(this, parts[p].layer, parts[p].subLayer, path, false);
                // The path already holds the mapped values, so the undo step is given the saved
                // ones. The redo step needs no such overrides and must be created after the resize
                // above.
                undo->gradationStart.x = g.startX;
                undo->gradationStart.y = g.startY;
                undo->gradationEnd.x = g.endX;
                undo->gradationEnd.y = g.endY;
                undo->contourOffset = g.offset;
                undo->contourScale = g.scale;
                transformEntry->undoSteps.Add(undo);
                transformEntry->redoSteps.Add(new PathFillHistoryProc(this, parts[p].layer, parts[p].subLayer, path, false));
            }
        }
        if (taking == 0)
            continue;
        auto* oldList = new KRHeapArray<PathCPDataHist>(heap);
        auto* newList = new KRHeapArray<PathCPDataHist>(heap);
        if (!oldList->SetSize(taking) || !newList->SetSize(taking)) {
            delete oldList;
            delete newList;
            ShowError(2);
            return false;
        }
        VMRect before;
        path->GetBounds(before, false, false);
        int n = 0;
        int saved = firstPoint;
        for (int i = 0; i < path->points.GetCount() && n < taking; i++) {
            if (selectedOnly && !path->points[i].selected)
                continue;
            PathCPDataHist& oldEntry = (*oldList)[n];
            PathCPDataHist& newEntry = (*newList)[n];
            // The index is the point's place in the whole path, not among the taking points: with
            // points 1 and 4 selected, the entries carry 1 and 4.
            oldEntry.index = newEntry.index = i;
            oldEntry.point.Copy(savedPoints[saved++].point, false);
            oldEntry.selected = path->points[i].selected;
            newEntry.point.Copy(path->points[i].point, false);
            newEntry.selected = path->points[i].selected;
            // Only the new entry gets the scaled brush; the old one keeps the saved point's brush
            // for undo.
            if (resize && newEntry.point.brush) {
                // The list holds the scaled brush; the record's point takes its own reference.
                PathBrushObject* scaled = GetScaledPathBrush(newEntry.point.brush, 0.0, d);
                if (!scaled) {
                    delete oldList;
                    delete newList;
                    ShowError(2);
                    return false;
                }
                newEntry.point.SetBrush(scaled);
            }
            n++;
        }
        auto* undo = new EditPathCPDocumentHistoryProc(this, 3, parts[p].layer, parts[p].subLayer);
        // From here the steps hold the lists, so the error exit below does not delete them, unlike
        // the earlier ones.
        undo->points = oldList;
        transformEntry->undoSteps.Add(undo);
        auto* redo = new EditPathCPDocumentHistoryProc(this, 3, parts[p].layer, parts[p].subLayer);
        redo->points = newList;
        transformEntry->redoSteps.Add(redo);
        const int error = SetPathCP(parts[p].layer, parts[p].subLayer, newList, true, true, nullptr, 0);
        if (error > 0) {
            ShowError(error);
            return false;
        }
        VMRect after;
        path->GetBounds(after, false, false);
        dirty.Union(before);
        dirty.Union(after);
        // The area is the union for the layer so far, so a later path's steps also cover the paths
        // handled before it in that layer.
        undo->area = dirty;
        redo->area = dirty;
    }
    finishLayer();
    // The pivot goes into the same entry as the points, so one undo step brings back both.
    if (pivotChanged && pivotStorable)
        StoreTransformPivot(transformEntry);
    return true;
}
