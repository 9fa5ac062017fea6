/*
 * Works out what a free transform will move and sets up the state the rest of the transform runs
 * on. BeginTransform picks one source kind from the current layer, its groups, the selection and
 * the options, then derives the bounding box, the four corners and the pivot, and composites any
 * pixels into the stroke buffer. The two collect methods turn that kind and its group numbers into
 * a list of layers and sub-layers, so those fields must be set before either is called.
 * OpenPastedTransform fills the same fields from an image it is handed instead of from a layer.
 * Rectangles exclude their right and bottom edge, while corners hold inclusive pixel indices, so
 * the two differ by one.
 */
#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// A missing main window or layer window counts as the option being off.
bool SubLayerOptionOn()
{
    MainWindow* main = GetMainWindow();
    return main && main->layerWindow && main->layerWindow->subLayerOption;
}

bool VisibleLayersOptionOn()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar && main->modeToolBar->options.transformDisplayLayers;
}

// A floating-point box over pixel indices (right and bottom inclusive).
struct IndexBox {
    // The set flag, not these values, tells whether the box is empty. The first Add overwrites all
    // four edges, so the -1 defaults never mix with real coordinates.
    double left = 0.0, top = 0.0, right = -1.0, bottom = -1.0;
    bool set = false;

    void Add(double x, double y)
    {
        if (!set) {
            left = right = x;
            top = bottom = y;
            set = true;
            return;
        }
        left = x < left ? x : left;
        right = x > right ? x : right;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
    }
    // An exclusive rectangle covers the indices left .. right - 1.
    void AddRect(const VMRect& r)
    {
        // An empty rectangle must not reach Add, because right - 1 would then lie left of the left
        // edge and widen the box with a point nothing occupies. A rectangle from 10 to 20 adds the
        // indices 10 and 19.
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        Add(r.left, r.top);
        Add(r.right - 1, r.bottom - 1);
    }
};

} // namespace

// Lists, in ascending index order, the paths and raster objects the transform touches one by one;
// a subLayer of -1 marks a whole layer. BeginTransform measures with this list, and a commit of
// several objects walks it again, so both see the same members as long as the source fields stay
// unchanged.
void DocumentWindow::CollectTransformWalk(KRArray<TransformPart>& parts)
{
    parts.RemoveAll();
    const int kind = transformSourceKind;
    // With neither a layer group nor the visible-layers kind, the loop still runs over all layers
    // but lets only the current one through.
    const bool groupWalk = transformLayerGroup > 0 || kind == kTransformVisibleLayers;
    for (int i = 0; i < layers.GetCount(); i++) {
        LayerObject* layer = layers[i];
        if (groupWalk) {
            // For visible layers the group number plays no part; otherwise membership decides and
            // a hidden member is kept.
            if (kind == kTransformVisibleLayers ? !layer->visible : layer->GetGroup() != transformLayerGroup)
                continue;
        } else if (i != currentLayer) {
            continue;
        }
        if (!layer->IsPathLayer(false)) {
            // In a selected-points transform of a group, raster members fall through here without
            // being added, since only control points move.
            if ((kind == kTransformVisibleLayers && layer->visible) || kind == kTransformPathLayer)
                parts.Add(TransformPart{i, -1, layer});
            continue;
        }
        for (int s = 0; s < layer->GetSubLayerCount(); s++) {
            LayerObject* sub = layer->GetSubLayer(s);
            if (!sub)
                continue;
            // Group 0 means no restriction to a sub-layer group.
            const bool inSubGroup = transformSubLayerGroup == 0 || sub->GetGroup() == transformSubLayerGroup;
            bool take;
            if (sub->IsPath(false)) {
                // A single path object is taken by index alone, even when hidden. A path-layer
                // transform takes hidden paths too, so that they stay aligned with the visible
                // ones; the other kinds need the path to be visible.
                take = kind == kTransformPathObject ? s == layer->GetCurrentSubLayer()
                                               : (kind == kTransformPathLayer || sub->visible);
                take = take && inSubGroup;
            } else {
                // Raster sub-layers join only when transformHasPixels was set, so a transform of
                // points alone leaves them in place.
                take = transformHasPixels && (kind == kTransformPathLayer || sub->visible) && inSubGroup;
            }
            if (take)
                parts.Add(TransformPart{i, s, sub});
        }
    }
}

// Lists the objects whose pixels make up the picture to lift. The first rule that applies wins:
// visible layers, then the layer group, then the sub-layer group, then a single object. Unlike the
// walk above, it names a path layer as a whole and leaves sorting out its sub-layers to the
// caller.
void DocumentWindow::CollectTransformPixelSources(KRArray<TransformPart>& parts)
{
    parts.RemoveAll();
    if (transformSourceKind == kTransformVisibleLayers) {
        for (int i = 0; i < layers.GetCount(); i++) {
            if (layers[i]->visible)
                parts.Add(TransformPart{i, -1, layers[i]});
        }
        return;
    }
    if (transformLayerGroup > 0) {
        for (int i = 0; i < layers.GetCount(); i++) {
            if (layers[i]->GetGroup() == transformLayerGroup)
                parts.Add(TransformPart{i, -1, layers[i]});
        }
        return;
    }
    LayerObject* current = layers[currentLayer];
    if (transformSubLayerGroup > 0) {
        for (int s = 0; s < current->GetSubLayerCount(); s++) {
            LayerObject* sub = current->GetSubLayer(s);
            if (sub && sub->GetGroup() == transformSubLayerGroup)
                parts.Add(TransformPart{currentLayer, s, sub});
        }
        return;
    }
    // An index of -1 or an empty slot falls back to the current layer, so this last case yields
    // exactly one part.
    LayerObject* sub = transformSourceSubLayer >= 0 ? current->GetSubLayer(transformSourceSubLayer) : nullptr;
    if (sub)
        parts.Add(TransformPart{currentLayer, transformSourceSubLayer, sub});
    else
        parts.Add(TransformPart{currentLayer, -1, current});
}

// Opens a transform of what the current layer, its sub-layers, its group, the selection or the
// selected control points offer; nothing opens (state 0) when there is nothing to move. The stroke
// buffer receives the source's composite, which the lift later copies into the floating image.
bool DocumentWindow::BeginTransform()
{
    // The layers or the floating image change: the last preview's footprint no longer tells what the
    // composite shows.
    transformFootprint.valid = 0;
    transformPreviewDrawn.valid = 0;
    // These refusals return before the source fields are reset; the ones further down leave the
    // source kind at 0.
    if (!GetFrameBuffer() || !strokeBuffer || currentLayer < 0 || currentLayer >= layers.GetCount())
        return false;
    LayerObject* current = layers[currentLayer];
    // An extension layer holds no pixels and takes the canvas's presses itself: there is nothing to
    // lift, and the stroke buffer holds no picture of it.
    if (current->editDisabled || current->IsExLayer(false))
        return false;

    // Each field is reset because the branches below write only those their kind needs, and a
    // leftover group number or path flag would send the collect methods to the wrong objects.
    transformSourceKind = 0;
    transformForceApply = 0;
    transformLayerGroup = 0;
    transformSubLayerGroup = 0;
    transformHasPaths = 0;
    transformHasPixels = 0;
    savedPoints.RemoveAll();
    savedGradations.RemoveAll();
    savedPointCount = 0;
    savedGradationCount = 0;
    transformPathBounds = VMRect();
    transformBounds = VMRect();
    pivotSet = 0;
    pivotChanged = 0;
    pivotStorable = 0;
    transformSourceSubLayer = -1;

    // The target object: the current sub-layer when there is one, else the layer.
    LayerObject* target = current;
    int targetSub = -1;
    const int subCount = current->GetSubLayerCount();
    const int currentSub = current->GetEditedSubLayer();
    // The index is used only when it is in range and the slot is filled; otherwise the layer
    // itself stays the target and targetSub stays -1.
    if (subCount > 0 && currentSub >= 0 && currentSub < subCount && current->GetSubLayer(currentSub)) {
        target = current->GetSubLayer(currentSub);
        targetSub = currentSub;
    }

    // What the visible-layers kind would find, gathered in advance for its path and pixel flags. A
    // sub-layer's own visibility is not looked at here; the walk tests it later.
    bool visiblePathLayer = false;
    bool visibleNonPath = false;
    for (int i = 0; i < layers.GetCount(); i++) {
        LayerObject* layer = layers[i];
        if (!layer->visible)
            continue;
        if (layer->IsPathLayer(false)) {
            visiblePathLayer = true;
            for (int s = 0; s < layer->GetSubLayerCount(); s++) {
                LayerObject* sub = layer->GetSubLayer(s);
                visibleNonPath = visibleNonPath || (sub && !sub->IsPath(false));
            }
        } else {
            visibleNonPath = true;
        }
    }
    const int group = current->GetGroup();
    const bool shared = IsGroupShared(group);
    const int currentSelected = current->IsPathLayer(false) ? static_cast<LayerObjectPath*>(current)->selectedCount : 0;
    bool groupRaster = false;
    bool groupPath = false;
    bool memberPathLayer = false;
    // For a layer whose group is not shared, all three flags stay false, so group contents cannot
    // influence the choice of kind. One path layer can set both the path and the raster flag.
    if (shared) {
        for (int i = 0; i < layers.GetCount(); i++) {
            LayerObject* layer = layers[i];
            if (layer->GetGroup() != group)
                continue;
            if (!layer->IsPathLayer(false)) {
                groupRaster = true;
                continue;
            }
            memberPathLayer = true;
            for (int s = 0; s < layer->GetSubLayerCount(); s++) {
                LayerObject* sub = layer->GetSubLayer(s);
                if (sub && sub->IsPath(false))
                    groupPath = true;
                else if (sub)
                    groupRaster = true;
            }
        }
    }
    const bool pathLayerActive = IsPathLayerActive(true);
    const bool selectedPoints =
        currentSelected > 0 || (shared && memberPathLayer && pathLayerActive && currentSelected > 0);

    // K: the current sub-layer as the layer window shows it, and its sub-layer group.
    LayerObject* k = SubLayerOptionOn() && targetSub >= 0 ? target : nullptr;
    const int kIndex = k ? targetSub : -1;
    const int kGroup = k ? k->GetGroup() : 0;
    bool anyNonPathSub = false;
    bool subGroupExists = false;
    bool subGroupPath = false;
    bool subGroupNonPath = false;
    for (int s = 0; s < subCount; s++) {
        LayerObject* sub = current->GetSubLayer(s);
        if (!sub)
            continue;
        anyNonPathSub = anyNonPathSub || !sub->IsPath(false);
        if (kGroup >= 1 && sub->GetGroup() == kGroup) {
            // The group counts only when it has a member besides K. A sub-layer alone in its group
            // is handled as a single object.
            subGroupExists = subGroupExists || s != kIndex;
            if (sub->IsPath(false))
                subGroupPath = true;
            else
                subGroupNonPath = true;
        }
    }
    const bool kIsPath = k && k->IsPath(false);
    const bool selection = selectionMask && selectedCount > 0;

    const bool requestedPath = requestedSourceKind == kTransformPathObject && kIsPath;
    // The request is used up here whether or not it was honoured, so it cannot carry over into the
    // next transform.
    requestedSourceKind = 0;
    int kind;
    // The order of these tests is the priority and the first match wins. A pixel selection, for
    // example, beats the visible-layers option, and a sub-layer group beats both that option and a
    // single path.
    if (requestedPath) {
        kind = kTransformPathObject;
        transformHasPaths = 1;
    } else if (!pathLayerActive && selection) {
        kind = k ? kTransformSubLayerPixels : kTransformLayerPixels;
        // CollectTransformPixelSources tests the layer group before any sub-layer, so the group
        // has to stay 0 when K is the source, or whole layers would be lifted instead.
        transformLayerGroup = shared && !k ? group : 0;
        transformSubLayerGroup = subGroupExists ? kGroup : 0;
    } else if (selectedPoints) {
        kind = kTransformSelectedPoints;
        transformHasPaths = 1;
        transformLayerGroup = shared ? group : 0;
    } else if (subGroupExists) {
        kind = subGroupPath ? kTransformSubLayerGroupWithPaths : kTransformSubLayerPixels;
        transformHasPaths = subGroupPath;
        transformHasPixels = subGroupNonPath;
        transformSubLayerGroup = kGroup;
    } else if (VisibleLayersOptionOn()) {
        // With the target hidden nothing opens, even if other layers are visible.
        if (!target->visible)
            return false;
        kind = kTransformVisibleLayers;
        transformHasPaths = visiblePathLayer;
        transformHasPixels = visibleNonPath;
    } else if (kIsPath) {
        kind = kTransformPathObject;
        transformHasPaths = 1;
    } else if (pathLayerActive || groupPath) {
        kind = kTransformPathLayer;
        transformHasPaths = 1;
        transformHasPixels = anyNonPathSub || groupRaster;
        transformLayerGroup = shared ? group : 0;
    } else if (target->IsText(false) && !shared) {
        // The text moves by its quad and no flag asks for pixels, so the stroke buffer is not
        // filled for this kind.
        kind = kTransformTextQuad;
    } else {
        kind = k ? kTransformSubLayerPixels : kTransformLayerPixels;
        transformLayerGroup = shared && !k ? group : 0;
    }
    transformSourceKind = kind;
    // The text keeps its sub-layer whether or not the sub-layer option is on, whereas a pixel
    // source names one only through K.
    transformSourceSubLayer = kind == kTransformTextQuad ? targetSub : (kind == kTransformSubLayerPixels ? kIndex : -1);

    KRArray<TransformPart> parts;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    if (transformHasPaths || kind == kTransformVisibleLayers) {
        CollectTransformWalk(parts);
        // Without a group the box also takes in the extent of curve segments, not just the control
        // points; with a group the drawn bounds of each path do that job.
        const bool alone = transformLayerGroup == 0 && kind != kTransformVisibleLayers;
        const bool drawnBounds =
            kind != kTransformSelectedPoints && (transformLayerGroup > 0 || transformSubLayerGroup > 0 || transformHasPixels);
        IndexBox box;
        int pointCount = 0;
        for (int p = 0; p < parts.GetCount(); p++) {
            LayerObject* object = parts[p].object;
            if (!object->IsPath(false)) {
                const bool isLayer = parts[p].subLayer < 0;
                if ((isLayer && (kind == kTransformVisibleLayers || kind == kTransformPathLayer)) ||
                    (!isLayer && transformHasPixels && drawnBounds))
                    box.AddRect(GetDrawnBounds(object));
                continue;
            }
            auto* path = static_cast<PathObject*>(object);
            const int n = path->points.GetCount();
            const bool closed = path->IsClosed();
            for (int i = 0; i < n; i++) {
                const PathCPData& cp = path->points[i];
                // Only points that will move are counted and measured; savedPointCount records
                // that number.
                if (kind == kTransformSelectedPoints && !cp.selected)
                    continue;
                pointCount++;
                box.Add(cp.point.x, cp.point.y);
                if (!alone)
                    continue;
                // The bounds on a point are used for the segment leading to the next one, so the
                // last point has a segment only in a closed path. With four points, index 3 then
                // wraps to point 0.
                const bool segment = i + 1 < n || closed;
                // In a selected-points transform both ends are selected here, since unselected
                // points were skipped above, so the segment moves as a whole.
                if (segment && (kind == kTransformPathLayer || path->points[(i + 1) % n].selected))
                    box.AddRect(cp.bounds);
            }
            if (TakesTransformGradation(path, kind == kTransformSelectedPoints))
                savedGradationCount++;
            if (drawnBounds)
                box.AddRect(GetDrawnBounds(object));
        }
        savedPointCount = pointCount;
        // No moving point and nothing drawn: clearing the kind leaves no half-described source
        // behind.
        if (!box.set) {
            transformSourceKind = 0;
            return false;
        }
        // A lone point gets a box of exactly one pixel. A point at (10.6, 4.2) gives bounds 10 to
        // 11 and 4 to 5, where rounding outwards would have made them two pixels wide and high.
        if (pointCount == 1 && box.left == box.right && box.top == box.bottom) {
            left = right = std::trunc(box.left);
            top = bottom = std::trunc(box.top);
        } else {
            // Rounding outwards keeps every fractional point inside the box. Points from 10.2 to
            // 20.3 give the corner indices 10 and 21, and the exclusive right edge is 22.
            left = std::floor(box.left);
            top = std::floor(box.top);
            right = std::ceil(box.right);
            bottom = std::ceil(box.bottom);
        }
        transformBounds = VMRect(static_cast<int32_t>(left), static_cast<int32_t>(top),
                                 static_cast<int32_t>(right) + 1, static_cast<int32_t>(bottom) + 1);
        transformShownArea = transformBounds;
        // This copy keeps the starting box. MapTransformPoint measures points against it while
        // transformBounds follows the moved corners.
        transformPathBounds = transformBounds;
    } else if (kind == kTransformTextQuad) {
        auto* text = static_cast<LayerObjectText*>(target);
        const TransformRegion& quad = text->text.quad;
        // Empty text or a quad without area offers nothing to map, so the transform is refused.
        if (text->text.IsEmpty() || quad.sourceRect.right <= quad.sourceRect.left ||
            quad.sourceRect.bottom <= quad.sourceRect.top) {
            transformSourceKind = 0;
            return false;
        }
        quad.GetBounds(transformBounds);
        // The corners continue from the text's existing quad, which may already be turned or
        // distorted, instead of starting from an upright rectangle.
        for (int c = 0; c < 4; c++) {
            transformCorners[c * 2] = quad.corners[c].x;
            transformCorners[c * 2 + 1] = quad.corners[c].y;
        }
        transformShownArea = VMRect();
        text->GetBounds(transformShownArea, false, false);
    } else {
        CollectTransformPixelSources(parts);
        VMRect r;
        if (selection) {
            // The selection bounds are inclusive, hence the + 1: 5 to 9 becomes 5 to 10.
            r = VMRect(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1,
                       selectionBounds.bottom + 1);
        } else {
            for (int p = 0; p < parts.GetCount(); p++)
                r.Union(GetDrawnBounds(parts[p].object));
        }
        r = RectIntersection(r, VMRect(0, 0, width, height));
        // Nothing left on the canvas widens the area to all of it; without a selection, the alpha
        // scan below then shrinks it to real content or refuses.
        if (r.right <= r.left || r.bottom <= r.top)
            r = VMRect(0, 0, width, height);
        transformBounds = r;
    }

    if ((!transformHasPaths && kind != kTransformTextQuad) || transformHasPixels) {
        // The whole buffer is cleared, because the compositing adds to it and the alpha scan would
        // take leftovers for content.
        std::memset(strokeBuffer, 0, sizeof(KRPixel64) * static_cast<size_t>(width) * height);
        // With paths, the list from the walk names single paths and sub-layers; it is replaced by
        // the pixel sources, from which the loop below skips the paths.
        if (parts.GetCount() == 0 || transformHasPaths || kind == kTransformVisibleLayers)
            CollectTransformPixelSources(parts);
        const VMRect& b = transformBounds;
        // Objects are composited from the last index down to 0, and sub-layers in the same
        // direction, which fixes how overlapping ones stack.
        for (int p = parts.GetCount() - 1; p >= 0; p--) {
            LayerObject* object = parts[p].object;
            if (transformHasPaths && object->IsPath(false))
                continue;
            if (transformHasPaths && object->IsPathLayer(false)) {
                // The paths move as control points; only the layer's other sub-layers are pixels.
                for (int s = object->GetSubLayerCount() - 1; s >= 0; s--) {
                    LayerObject* sub = object->GetSubLayer(s);
                    if (sub && !sub->IsPath(false) && sub->visible)
                        sub->Composite(strokeBuffer, width, height, b, nullptr, kTransformCompositeFlags, 0, nullptr,
                                       false, nullptr, VMRect(), false);
                }
                continue;
            }
            object->Composite(strokeBuffer, width, height, b, nullptr, kTransformCompositeFlags, 0, nullptr, false,
                              nullptr, VMRect(), false);
        }
        if (selection && !transformHasPaths) {
            KeepSelectedShare(strokeBuffer, selectionMask, width, b);
        }
        if (!transformHasPaths) {
            VMRect r = b;
            // With a selection the rectangle stays that of the selection. Otherwise it shrinks to
            // the pixels with non-zero alpha: content from x 12 to 30 gives a rectangle from 12 to
            // 31 and corners at 12 and 30.
            if (!selection) {
                VMRect content;
                for (int y = b.top; y < b.bottom; y++) {
                    const KRPixel64* row = strokeBuffer + static_cast<ptrdiff_t>(y) * width;
                    for (int x = b.left; x < b.right; x++) {
                        if (row[x].a != 0)
                            content.Union(VMRect(x, y, x + 1, y + 1));
                    }
                }
                // A fully transparent source has nothing to move, so both kind and bounds are
                // cleared before refusing.
                if (!content.IsSet()) {
                    transformSourceKind = 0;
                    transformBounds = VMRect();
                    return false;
                }
                r = content;
            }
            left = r.left;
            top = r.top;
            right = r.right - 1;
            bottom = r.bottom - 1;
            transformBounds = r;
            transformShownArea = r;
        }
    }
    if (kind != kTransformTextQuad) {
        // Four x, y pairs in the order top left, top right, bottom right, bottom left. The mapping
        // and the exact-copy test index them by this order.
        const double corners[8] = {left, top, right, top, right, bottom, left, bottom};
        std::memcpy(transformCorners, corners, sizeof(corners));
    }
    // The baseline for IsTransformChanged.
    std::memcpy(transformStartCorners, transformCorners, sizeof(transformCorners));

    // The pivot: the mean of the pivots the holders keep. With a selection and no paths the pivot
    // belongs to no object, so none is loaded or stored.
    double sumX = 0.0, sumY = 0.0;
    int found = 0;
    // An object without a set pivot is left out of the mean rather than counted as zero: pivots at
    // x 10 and 30 beside an unset one give 20. The pixel test comes first because the cast relies
    // on it.
    auto take = [&](LayerObject* object) {
        if (!object->HasPixels())
            return;
        auto* draw = static_cast<LayerObjectDraw*>(object);
        if (!draw->pivotSet)
            return;
        sumX += draw->pivotX;
        sumY += draw->pivotY;
        found++;
    };
    if (kind == kTransformVisibleLayers || (transformHasPaths && kind == kTransformPathLayer)) {
        // The walked layers themselves hold the pivot, a path layer included.
        for (int i = 0; i < layers.GetCount(); i++) {
            LayerObject* layer = layers[i];
            if (!TransformWalksLayer(kind, layer, i, transformLayerGroup, currentLayer) || !layer->HasPixels())
                continue;
            // Set as soon as one layer could hold a pivot, even if none is stored yet, so that a
            // pivot placed during the transform can be kept.
            pivotStorable = 1;
            take(layer);
        }
    } else if (transformHasPaths) {
        // Walked again because the pixel pass above may have replaced the list.
        CollectTransformWalk(parts);
        for (int p = 0; p < parts.GetCount(); p++) {
            if (!TransformSubLayerHoldsPivot(kind, parts[p].object, parts[p].subLayer))
                continue;
            pivotStorable = 1;
            take(parts[p].object);
        }
    } else if (!selection) {
        pivotStorable = 1;
        if (kind == kTransformTextQuad) {
            take(current);
        } else {
            CollectTransformPixelSources(parts);
            for (int p = 0; p < parts.GetCount(); p++)
                take(parts[p].object);
        }
    }
    if (found > 0) {
        transformPivot[0] = sumX / found;
        transformPivot[1] = sumY / found;
        pivotSet = 1;
    }

    // Every refusal has returned by now, so a failed start does not mark a transform as open.
    transformState = 1;
    if (!transformHasPaths && selection) {
        // The outline would show through the floating source: repaint its area without it.
        VMRect outline;
        GetSelectionOutlineRect(outline);
        if (outline.IsSet())
            PresentRect(nullptr, &outline, true, true, false, true, false);
    }
    UpdateTransformFrame(false, true);
    return true;
}

// Recomputes transformBounds as the upright box around the current corners; the returned left edge
// is only a part of the result.
int DocumentWindow::CalcTransformBounds()
{
    transformBounds = VMRect();
    double minX = transformCorners[0], maxX = minX, minY = transformCorners[1], maxY = minY;
    for (int c = 1; c < 4; c++) {
        const double x = transformCorners[c * 2];
        const double y = transformCorners[c * 2 + 1];
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    // Corners are pixel indices, so the exclusive edge is the floor plus one: corners from 10 to
    // 19.5 give 10 to 20, and so do corners from 10 to 19.
    transformBounds = VMRect(static_cast<int32_t>(std::floor(minX)), static_cast<int32_t>(std::floor(minY)),
                             static_cast<int32_t>(std::floor(maxX)) + 1, static_cast<int32_t>(std::floor(maxY)) + 1);
    return transformBounds.left;
}

bool DocumentWindow::IsTransformChanged()
{
    if (transformState == 0)
        return false;
    for (int i = 0; i < 8; i++) {
        // The tolerance absorbs rounding, so corners dragged back to their start count as
        // unchanged and CommitTransform then cancels, unless the apply is forced.
        if (std::fabs(transformCorners[i] - transformStartCorners[i]) >= 1e-6)
            return true;
    }
    return false;
}

// The paste hands its pixels over; they never were in a layer, so the commit renders them even
// when no corner moves. A transform still open whose commit is refused keeps its lift, and the
// pasted pixels go.
bool DocumentWindow::OpenPastedTransform(ImageBlock* image, bool subLayer)
{
    if (!image)
        return false;
    // From here on the image belongs to this method, which must free it when the pending edits
    // cannot be committed.
    if (!CommitPendingEdits()) {
        delete image;
        return false;
    }
    MainWindow* main = GetMainWindow();
    // The tool switch comes before any field is filled, since a transform it opens would overwrite
    // them.
    if (main && main->modeToolBar)
        main->modeToolBar->SetToolMode(18, true, this);
    // The tool change may have opened a transform of the layer; the pasted pixels replace its source.
    if (transformState != 0)
        UpdateTransformFrame(true, false);
    delete floatingImage;
    delete transformEntry;
    transformEntry = nullptr;
    // Ownership passes to the document; a commit or a cancel deletes the image.
    floatingImage = image;
    transformFootprint.valid = 0;
    transformPreviewDrawn.valid = 0;
    transformSourceKind = subLayer ? kTransformSubLayerPixels : kTransformLayerPixels;
    transformForceApply = 1;
    transformHasPaths = 0;
    transformHasPixels = 0;
    transformLayerGroup = 0;
    transformSubLayerGroup = 0;
    pivotSet = 0;
    pivotChanged = 0;
    // The pasted pixels belong to no object yet, so there is none to store a pivot in.
    pivotStorable = 0;
    const VMRect& r = image->rect;
    transformBounds = r;
    transformSourceRect = r;
    transformShownArea = r;
    // The corners sit on the last column and row, not past them. An image 64 wide at 0 gets a
    // right corner of 63, which GetExactTransform accepts as unscaled because 63 + 1 equals the
    // width.
    const double corners[8] = {double(r.left),      double(r.top),        double(r.right - 1), double(r.top),
                               double(r.right - 1), double(r.bottom - 1), double(r.left),      double(r.bottom - 1)};
    std::memcpy(transformCorners, corners, sizeof(corners));
    std::memcpy(transformStartCorners, corners, sizeof(corners));
    // Must precede the preview call, because ApplyTransform returns at once while the state is 0.
    transformState = 1;
    ApplyTransform(false);
    return true;
}
