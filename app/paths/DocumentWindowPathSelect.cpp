// Selecting control points of the current path layer with the selection tools: a click on a point,
// segment or path, a rectangle, a lasso, and the layer window's Ctrl-click on a layer or path row.
// Selection lives in the points' flags and is never recorded in the history; every operation leaves
// the paths' and the layer's counts equal to the flags.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathLasso.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kSelectOverlay = 2;
// The lasso needs this many samples, the same as a drag needs moves, before it is more than a click.
constexpr int kLassoMinSamples = 6;
// Window pixels of slack around the rectangle and the lasso, whatever the zoom.
constexpr double kSelectSlack = 6.0;

// What a selection does to its targets and to the other points of its scope.
struct SelectMode {
    uint8_t value = 1; // the targets' new flag
    bool clear = true; // the other points in scope lose theirs
};

// Alt takes the targets away, Shift adds them; neither makes them the whole selection.
SelectMode ModeOf(const TabletStatus& sample)
{
    SelectMode mode;
    mode.value = sample.alt ? 0 : 1;
    mode.clear = !sample.alt && !sample.shift;
    return mode;
}

// The path layer the pointer selections work on: the current one while the selection overlay is up.
LayerObjectPath* PointerSelectionLayer(DocumentWindow& d)
{
    if (!d.pathOverlayShown[kSelectOverlay] || d.currentLayer < 0 || d.currentLayer >= d.layers.GetCount())
        return nullptr;
    LayerObject* layer = d.layers[d.currentLayer];
    return layer && layer->IsPathLayer(false) ? dynamic_cast<LayerObjectPath*>(layer) : nullptr;
}

// With "カレントパスだけ表示" the pointer selections change only the current sub-layer (none when
// there is no current one); -1 all paths.
int SelectionScope(LayerObjectPath& layer)
{
    constexpr int kNoPath = -2;
    MainWindow* main = GetMainWindow();
    if (!main || !main->modeToolBar || !main->modeToolBar->options.pathShowCurrentOnly)
        return -1;
    const int current = layer.GetCurrentSubLayer();
    return current >= 0 ? current : kNoPath;
}

// Applies a target set to the visible paths of the layer: the path at scope only (every path with
// scope -1), the targets given by isTarget(sub-layer, point). Hidden paths keep their flags; their
// counts, like those of the paths out of scope, stay part of the layer's total.
template <class IsTarget>
void ApplyTargets(LayerObjectPath& layer, int scope, const SelectMode& mode, IsTarget isTarget)
{
    layer.selectedCount = 0;
    for (int s = 0; s < layer.GetSubLayerCount(); s++) {
        PathObject* path = layer.GetPathAt(s, false);
        if (!path || (scope != -1 && s != scope)) {
            if (PathObject* other = layer.GetPathAt(s, true))
                layer.selectedCount += other->selectedCount;
            continue;
        }
        path->selectedCount = 0;
        for (int j = 0; j < path->points.GetCount(); j++) {
            uint8_t& flag = path->points[j].selected;
            if (isTarget(s, j))
                flag = mode.value;
            else if (mode.clear)
                flag = 0;
            path->selectedCount += flag ? 1 : 0;
        }
        layer.selectedCount += path->selectedCount;
    }
}

} // namespace

bool DocumentWindow::HasSelectedPathPoints()
{
    return HasSelectedPathPoints(false);
}

// A click on a control point takes that point; on a segment its two ends, or the whole path when both
// are selected already; on a handle or inside a filled path the whole path. -1 when nothing is hit.
int DocumentWindow::ClickSelectPathPoint(const TabletStatus& sample)
{
    LayerObjectPath* layer = PointerSelectionLayer(*this);
    if (!layer || zoom <= 0)
        return -1;
    PathSelectStatus hit;
    if (!layer->HitTestPaths(float(sample.position.x), float(sample.position.y), 100.0 / zoom, &hit, false, true, true,
                             false, -1, -1, -1, 0, true))
        return -1;
    const int hitPath = hit.subLayer;
    PathObject* path = layer->GetPathAt(hitPath, false);
    if (!path)
        return -1;
    const int n = path->points.GetCount();
    int first = -1, second = -1; // -1 both: every point of the path
    if (hit.part == kPathHitPoint) {
        first = second = hit.point;
    } else if (hit.part == kPathHitSegment && hit.point >= 0 && hit.point < n) {
        const int next = hit.point + 1 < n ? hit.point + 1 : 0;
        if (!path->points[hit.point].selected || !path->points[next].selected) {
            first = hit.point;
            second = next;
        }
    }
    HideEditOverlays(false);
    ApplyTargets(*layer, SelectionScope(*layer), ModeOf(sample), [&](int s, int j) {
        return s == hitPath && ((first < 0 && second < 0) || j == first || j == second);
    });
    UpdateEditOverlays(false, -1);
    return 0;
}

// The rectangle from the press to the release covers whole pixels and reaches six window pixels
// further on every side, so that a point a little outside it, or a click-sized rectangle, still
// takes the points under it. With Ctrl it is the square from the press on the larger side.
int DocumentWindow::RectSelectPathPoints(const TabletStatus& sample)
{
    LayerObjectPath* layer = PointerSelectionLayer(*this);
    if (!layer || zoom <= 0)
        return -1;
    HideEditOverlays(false);
    const VMPoint down = pressSample.position;
    const VMPoint up = sample.position;
    int left = std::min(down.x, up.x), right = std::max(down.x, up.x);
    int top = std::min(down.y, up.y), bottom = std::max(down.y, up.y);
    if (sample.ctrl) {
        const int side = std::max(std::abs(up.x - down.x), std::abs(up.y - down.y));
        left = up.x >= down.x ? down.x : down.x - side;
        right = left + side;
        top = up.y >= down.y ? down.y : down.y - side;
        bottom = top + side;
    }
    const float margin = float(100.0 / zoom * kSelectSlack);
    const float x0 = float(left) - margin - 0.0001f, x1 = float(right) + margin + 1.0001f;
    const float y0 = float(top) - margin - 0.0001f, y1 = float(bottom) + margin + 1.0001f;
    ApplyTargets(*layer, SelectionScope(*layer), ModeOf(sample), [&](int s, int j) {
        const PathCP& p = layer->GetPathAt(s, false)->points[j].point;
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    });
    UpdateEditOverlays(false, -1);
    return 0;
}

// The lasso through the drag's samples selects the points inside it or on it; a lasso that encloses
// nothing still applies, so without a modifier it clears the selection in scope.
int DocumentWindow::LassoSelectPathPoints(const TabletStatus& sample)
{
    LayerObjectPath* layer = PointerSelectionLayer(*this);
    if (!layer || !strokeSamples || strokeSamples->GetCount() < kLassoMinSamples || zoom <= 0)
        return -1;
    std::vector<KRVector2Dbl> outline;
    for (int k = 0; k < strokeSamples->GetCount(); k++)
        outline.push_back(KRVector2Dbl{(*strokeSamples)[k].x, (*strokeSamples)[k].y});
    std::vector<LassoPiece> pieces;
    if (!BuildLassoPieces(outline, kSelectSlack * 100.0 / zoom, pieces))
        return -1;
    HideEditOverlays(false);
    ApplyTargets(*layer, SelectionScope(*layer), ModeOf(sample), [&](int s, int j) {
        const PathCP& p = layer->GetPathAt(s, false)->points[j].point;
        for (const LassoPiece& piece : pieces) {
            if (piece.Contains(p.x, p.y))
                return true;
        }
        return false;
    });
    UpdateEditOverlays(false, -1);
    return 0;
}

// The layer window's Ctrl-click on a path layer's row (path -1: every path) or a path's row. Combine
// 0 selects exactly those points, 1 adds them, 2 takes them away. The caller draws the overlays again.
int DocumentWindow::SelectPathControlPoints(int layerIndex, int path, int combine)
{
    if (toolMode != -1)
        return -1;
    if (layerIndex < 0)
        layerIndex = currentLayer;
    if (layerIndex < 0 || layerIndex >= layers.GetCount() || !layers[layerIndex] ||
        !layers[layerIndex]->IsPathLayer(false))
        return -1;
    auto* layer = dynamic_cast<LayerObjectPath*>(layers[layerIndex]);
    if (!layer || (path >= 0 && (path >= layer->GetSubLayerCount() || !layer->GetPathAt(path, true))))
        return -1;
    if (!CommitPendingEdits())
        return -1;
    SelectMode mode;
    mode.value = combine == 2 ? 0 : 1;
    mode.clear = combine == 0;
    ApplyTargets(*layer, -1, mode, [path](int s, int) { return path < 0 || s == path; });
    return 0;
}
