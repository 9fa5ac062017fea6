// The path fill engine's document side: which paths take part, the arrangement of their pieces with the canvas border,
// and one new closed fill path per region found, inserted with one undo entry.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathFillRegions.h"
#include "app/paths/PathFillSearch.h"
#include "app/paths/PathFillSettings.h"
#include "app/paths/PathSegmentPart.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRHistory.h"

namespace {

// Turns a click, or a fill-all request, into closed paths traced along pieces of existing ones.
// The one-argument FillPathRegions reads the tool options and hands over to the three-argument
// overload, which runs SearchPathFillRegions and goes on to InsertFillPaths only when the search
// returns 0. PathFillSearch carries the hit, the insert floor, the border corners and the regions
// from one step to the next. Pieces name their source by layer, sub-layer and point index, with
// layer -1 for the border, so the layers must keep their order until every new path has its
// points.
constexpr const char* kFillPathBase = "塗りパス";
// CreatePathBrush's kinds: the panel's brush as a tile, and the main window's default path brush.
constexpr int kTileBrush = 2;
constexpr int kDefaultBrush = -2;
constexpr uint32_t kBorderColour = 0xFF000000;

KRVector2 Vec(float x, float y)
{
    KRVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// A taking-part path.
struct FillSource {
    // Both indices are kept beside the pointer because the segments built from this source store
    // only the indices; the path itself is borrowed from its layer.
    int layer;
    int subLayer;
    PathObject* path;
};

// Control point k of a fill path from piece s: the point where the walk enters the piece, its out handle and the next
// point's in handle, with the style of the source segment (or of the border). False when the source path has changed
// under the engine.
bool MakeFillPoint(DocumentWindow& d, const PathFillSegment& s, const PathCPData* border, PathCPData& out,
                   PathCPData& next)
{
    // A nonzero mark means the walk follows the source direction, so it enters at the lower end of
    // the cut. For a piece from 0.25 to 0.75, a forward walk starts at t = 0.25 and a backward one
    // at t = 0.75.
    const bool forward = s.mark != 0;
    const double t = forward ? s.parameter : s.endParameter;
    PathCP& p = out.point;
    p.handleMode = kPathHandleCorner;
    out.dirty = 1;
    // Border pieces are made with layer -1 and the corner index as their point, so their style and
    // position come from the border array and no layer is looked up.
    if (s.layer < 0) {
        const int c = s.point & 3;
        const PathCP& a = border[c].point;
        const PathCP& b = border[(c + 1) & 3].point;
        p.seed = a.seed;
        p.colour = a.colour;
        p.SetBrush(a.brush);
        p.inTaperShape = a.inTaperShape, p.inTaperRange = a.inTaperRange;
        p.outTaperShape = a.outTaperShape, p.outTaperRange = a.outTaperRange;
        // On a canvas 100 high, side 0 runs from y = -0.5 to y = 100.5, so t = 0.25 gives -0.5 +
        // 101 * 0.25 = 24.75.
        p.x = float(a.x + (double(b.x) - a.x) * t);
        p.y = float(a.y + (double(b.y) - a.y) * t);
        p.outX = p.outY = 0.0f;
        // Each piece sets the out handle of its own point and the in handle of the following one.
        // The call for the following point leaves that in handle alone, and the last piece
        // completes point 0.
        next.point.inX = next.point.inY = 0.0f;
        p.straight = 1;
        p.hidden = 1;
        return true;
    }
    // The path is looked up again by index, and the point index is checked against its present
    // count before anything is read from it.
    PathObject* path = PathLayerIndex(s.layer, s.subLayer, -1).GetPath(d.layers, true);
    if (!path || s.point < 0 || s.point >= path->points.GetCount())
        return false;
    const PathCPData& srcData = path->points[s.point];
    const PathCP& src = srcData.point;
    // The segment after the last point closes the path, so its far end is point 0.
    const PathCP& src2 = path->points[s.point + 1 < path->points.GetCount() ? s.point + 1 : 0].point;
    p.seed = src.seed;
    p.colour = src.colour;
    p.SetBrush(src.brush);
    p.inTaperShape = src.inTaperShape, p.inTaperRange = src.inTaperRange;
    p.outTaperShape = src.outTaperShape, p.outTaperRange = src.outTaperRange;
    p.straight = src.straight;
    p.hidden = src.hidden;
    if (src.straight) {
        p.x = float(double(src.x) + (double(src2.x) - src.x) * t);
        p.y = float(double(src.y) + (double(src2.y) - src.y) * t);
        p.outX = p.outY = 0.0f;
        next.point.inX = next.point.inY = 0.0f;
    } else {
        KRVector2Dbl m[4];
        // The cut comes back in source direction, m[0] to m[3]. A backward walk therefore takes
        // m[3] as its position and swaps the two handles, or the curve would bend the wrong way.
        CutPathSegmentCurve(src, src2, s.parameter, s.endParameter, m);
        const KRVector2Dbl& position = forward ? m[0] : m[3];
        const KRVector2Dbl& handle = forward ? m[1] : m[2];
        const KRVector2Dbl& nextHandle = forward ? m[2] : m[1];
        p.x = float(position.x), p.y = float(position.y);
        p.outX = float(handle.x), p.outY = float(handle.y);
        next.point.inX = float(nextHandle.x), next.point.inY = float(nextHandle.y);
    }
    // The pressure also runs in source direction. For a backward walk a reversed copy replaces it
    // and the first range is deleted here; the one given to SetPressure is not.
    BrushPressObject* range = CutPathSegmentPressure(srcData, src2, s.parameter, s.endParameter);
    if (range && !forward) {
        BrushPressObject* reversed = range->CreateReversed();
        delete range;
        range = reversed;
    }
    if (range)
        p.SetPressure(range);
    return true;
}

// The fill paths of the regions into the current layer, one undo entry for all of them. 0 (also for no region), or the
// first failing result; a failure takes back what was inserted.
int InsertFillPaths(DocumentWindow& d, PathFillRegions& regions, const PathFillSettings& settings,
                    const PathSelectStatus& hit, int insertFloor, const PathCPData* border)
{
    MainWindow* main = GetMainWindow();
    // Paired with UpdateEditOverlays at the end. Failures below set result and break instead of
    // returning, so that the overlays come back and the tile and the entry are dealt with.
    d.HideEditOverlays(false);
    auto* entry = new KRHistoryData();
    PathBrushObject* tile = nullptr;
    if (settings.Type == 2 || settings.Type == 3)
        tile = d.CreatePathBrush(kTileBrush, true);
    if (main)
        d.strokeRandom = main->DrawSeed();
    ColorWindow* colours = main ? main->colorWindow : nullptr;
    // With activeIndex 1, colors[1] is the foreground and colors[0] the background; any other
    // index gives the reverse.
    const int active = colours && colours->activeIndex == 1 ? 1 : 0;
    const uint32_t fore = colours ? colours->colors[active] : 0;
    const uint32_t back = colours ? colours->colors[1 - active] : 0;
    // Types 0 and 2 take the foreground and 1 and 3 the background. Type -1 sets the foreground
    // too, although its path gets no fill below.
    if (settings.Type == -1 || settings.Type == 0 || settings.Type == 2)
        d.foreColor = fore;
    else if (settings.Type == 1 || settings.Type == 3)
        d.foreColor = back;

    const int current = d.currentLayer;
    LayerObject* layer = current >= 0 && current < d.layers.GetCount() ? d.layers[current] : nullptr;
    auto* owner = dynamic_cast<LayerObjectPath*>(layer);
    // Counted before anything is inserted: the insert positions worked out below refer to this
    // numbering.
    const int subCount = layer ? layer->GetSubLayerCount() : 0;
    const KRString name = d.MakeUniqueLayerName(kFillPathBase);
    int result = 0;
    // Every path is built before the first insert, because inserting a sub-layer would shift the
    // indices by which the remaining pieces find their sources.
    for (int r = 0; r < regions.GetCount() && result == 0; r++) {
        PathFillRegion& region = regions[r];
        auto* path = new PathObject(&d, name.GetData(), d.width, d.height);
        region.SetPath(path);
        const int n = region.segments.GetCount();
        if (!path->points.SetSize(n)) {
            result = 2;
            break;
        }
        // hi becomes the lowest filled source in the current layer, lo one past the highest
        // unfilled source. With five sub-layers, unfilled sources 1 and 3 and filled source 2, hi
        // is 2 and lo is 4, so the path goes in at 2; without the filled one, hi stays 5 and it
        // goes in at 4.
        int hi = subCount, lo = 0;
        for (int k = 0; k < n && result == 0; k++) {
            const PathFillSegment& s = region.segments[k];
            if (!MakeFillPoint(d, s, border, path->points[k], path->points[k + 1 < n ? k + 1 : 0]))
                result = 12;
            if (s.layer == current && owner) {
                PathObject* source = owner->GetPathAt(s.subLayer, true);
                if (source && source->HasFill())
                    hi = s.subLayer < hi ? s.subLayer : hi;
                else
                    lo = s.subLayer + 1 > lo ? s.subLayer + 1 : lo;
            } else if (s.layer > current) {
                // A piece from a layer with a higher index than the current one lifts lo to the
                // end, leaving only filled sources to hold the position down. A region made of
                // border pieces alone keeps lo at 0.
                lo = subCount;
            }
        }
        region.insertIndex = hi < lo ? hi : lo;
        // With Type -1 the new path gets only its points and their stroke style; the fill fields
        // stay as the constructor left them.
        if (settings.Type != -1) {
            path->fillSeed = int32_t(d.strokeRandom);
            path->fillColor = d.foreColor;
            path->fillArea = settings.Region;
            if (settings.Type == 0 || settings.Type == 1) {
                path->fillMode = kPathFillColour;
            } else if (settings.Type == 2 || settings.Type == 3) {
                path->fillMode = kPathFillBrush;
                path->SetBrush(tile);
            }
        }
        region.segments.Release();
    }

    if (result == 0) {
        // Makes the positions never rise from one region to the next: 2, 4, 3 becomes 4, 4, 3. The
        // regions go in in this order, so a later insert at the same or a lower index cannot be
        // thrown off by an earlier one.
        for (int k = regions.GetCount() - 1; k >= 0; k--) {
            for (int j = 0; j < k; j++) {
                if (regions[j].insertIndex < regions[k].insertIndex)
                    regions[j].insertIndex = regions[k].insertIndex;
            }
            // The floor puts the new paths after every unfilled path of the current layer that
            // took part. Both limits apply to each region alike, so the order made above survives
            // them.
            if (regions[k].insertIndex < insertFloor)
                regions[k].insertIndex = insertFloor;
            // Applied after the floor and therefore stronger: with a floor of 4 and a hit on
            // sub-layer 2 the path goes in at 2. A hit gets this far only with Alt or for
            // fill-all, since the search ends a plain click on a path.
            if (hit.layer >= 0 && hit.subLayer >= 0 && regions[k].insertIndex > hit.subLayer)
                regions[k].insertIndex = hit.subLayer;
        }
    }

    VMRect refresh;
    for (int r = 0; r < regions.GetCount() && result == 0; r++) {
        const int at = regions[r].insertIndex;
        const int inserted = d.InsertSubLayer(current, at, regions[r].path, entry, false, nullptr, false);
        if (inserted != 0) {
            result = inserted;
            break;
        }
        // Drawn straight after its insert, while the index still points at it; the next insert may
        // move it. Only a positive result counts as a failure.
        const int rendered = d.RenderPath(current, at, 1, nullptr, 1);
        if (rendered > 0) {
            result = rendered;
            break;
        }
        VMRect bounds;
        if (layer)
            layer->GetSubLayerBounds(at, bounds);
        refresh.Union(bounds);
    }
    if (tile)
        tile->Release();

    if (refresh.IsSet() && layer) {
        if (layer->IsPathLayer(false)) {
            d.UpdatePathLayerRect(current, &refresh, false, true, true, false, 0, nullptr, 0);
        } else if (LayerDialog* dialog = MainLayerWindow()) {
            dialog->UpdatePropertyControls();
            dialog->RedrawLayerRows(current);
        }
    }
    // Only the last step of each list is given the refresh, with the union of the new paths'
    // bounds, so one repaint covers them together.
    const int undoCount = entry->undoSteps.GetCount(), redoCount = entry->redoSteps.GetCount();
    if (result == 0 && (undoCount > 0 || redoCount > 0)) {
        if (auto* step =
                dynamic_cast<EditSubLayerDocumentHistoryProc*>(undoCount ? entry->undoSteps[undoCount - 1] : nullptr)) {
            step->refresh = 1;
            step->area = refresh;
        }
        if (auto* step =
                dynamic_cast<EditSubLayerDocumentHistoryProc*>(redoCount ? entry->redoSteps[redoCount - 1] : nullptr)) {
            step->refresh = 1;
            step->area = refresh;
        }
        d.PushHistory(entry, true);
    } else {
        // Fill paths inserted before a failure go again with the steps that recorded them: none is left in the layer
        // without an undo step.
        if (result != 0)
            d.UndoHistoryData(entry);
        delete entry;
    }
    d.UpdateEditOverlays(false, -1);
    return result;
}

} // namespace

// The fill tool's click: the region under the release point, with the fill sheet's settings.
int DocumentWindow::FillPathRegions(const TabletStatus& sample)
{
    // Without a main window or tool bar the settings keep their defaults.
    PathFillSettings settings;
    MainWindow* main = GetMainWindow();
    if (ModeToolBar* bar = main ? main->modeToolBar : nullptr) {
        settings.Type = bar->options.pathFillColor;
        settings.Region = bar->options.pathFillArea;
        settings.Target = bar->options.pathFillTarget;
        settings.Create = bar->options.pathFillGenerate;
    }
    return FillPathRegions(sample, settings, false);
}

// The hit is taken at the sample as the caller made it; for fill-all the reference point then moves left of and above
// every taking-part path, so that the outside is found first.
int SearchPathFillRegions(DocumentWindow& d, const TabletStatus& given, const PathFillSettings& settings, bool fillAll,
                          PathFillSearch& out)
{
    MainWindow* main = GetMainWindow();
    const float tolerance = main ? main->pathFillTolerance : 0.5f;
    TabletStatus sample = given;

    PathSelectStatus& hit = out.hit;
    d.HitTestPaths(hit, -1, sample.x, sample.y, false, false, false, false, -1, -1, -1, false);
    // The old status is cleared first, so nothing of an earlier selection stays beside the new
    // layer and sub-layer.
    if (!fillAll && hit.layer >= 0 && hit.subLayer >= 0 && sample.alt == 0) {
        d.pathSelectStatus = PathSelectStatus();
        d.pathSelectStatus.layer = hit.layer;
        d.pathSelectStatus.subLayer = hit.subLayer;
        d.pathSelectStatus.part = kPathHitPending;
        return -1;
    }

    // The layers and paths that take part, with the group of every layer for the Create rule.
    const int layerCount = d.layers.GetCount();
    LayerObject* currentObject =
        d.currentLayer >= 0 && d.currentLayer < layerCount ? d.layers[d.currentLayer] : nullptr;
    // A group that is not shared counts as 0, and Target 1 then reaches no layer but the current
    // one.
    int group = currentObject ? currentObject->GetGroup() : 0;
    if (!d.IsGroupShared(group))
        group = 0;
    KRArray<int32_t> layerGroups;
    KRArray<FillSource> sources;
    int& insertFloor = out.insertFloor;
    insertFloor = 0;
    VMRect used;
    for (int i = 0; i < layerCount; i++) {
        LayerObject* layer = d.layers[i];
        // Added before any layer is skipped, so that entry i belongs to layer i even for null,
        // hidden or other kinds of layers.
        if (layerGroups.Add(layer ? layer->GetGroup() : 0) < 0)
            return 2;
        if (!layer || !layer->IsPathLayer(false) || !layer->visible)
            continue;
        // The current layer takes part whatever the Target, but it too must be a visible path
        // layer. Targets other than 0 and 1 leave it alone.
        if (!(i == d.currentLayer || settings.Target == 0 ||
              (settings.Target == 1 && group > 0 && layer->GetGroup() == group)))
            continue;
        auto* owner = dynamic_cast<LayerObjectPath*>(layer);
        if (!owner)
            continue;
        for (int k = 0; k < owner->GetSubLayerCount(); k++) {
            PathObject* path = owner->GetPathAt(k, false);
            if (!path)
                continue;
            if (sources.Add(FillSource{i, k, path}) < 0)
                return 2;
            for (int j = 0; j < path->points.GetCount(); j++)
                used.Union(path->points[j].bounds);
            // The last unfilled path wins: with unfilled paths at 0 and 3 the floor ends at 4, and
            // with none it stays 0.
            if (i == d.currentLayer && !path->HasFill())
                insertFloor = k + 1;
        }
    }

    if (fillAll && used.IsSet()) {
        // The border corner lies at -0.5, so -2 is already outside it. Paths reaching further out
        // move the point along: a left bound of 40 gives -2, one of -30 gives -30.
        const int x = used.left < -2 ? used.left : -2;
        const int y = used.top < -2 ? used.top : -2;
        // The integer, float and window positions move together, because the reference below uses
        // the float pair and the click uses both canvas pairs.
        sample.position = VMPoint(x, y);
        sample.x = float(x);
        sample.y = float(y);
        sample.windowPosition = d.CanvasToWindow(x, y);
    }
    KRVector2Dbl reference;
    reference.x = sample.x;
    reference.y = sample.y;

    PathFillPoints points;
    PathFillSegments segments;
    for (int i = 0; i < sources.GetCount(); i++) {
        const PathObject& path = *sources[i].path;
        for (int j = 0; j < path.points.GetCount(); j++) {
            if (AddPathFillPoint(points, Vec(path.points[j].point.x, path.points[j].point.y), tolerance) < 0)
                return 2;
        }
    }
    for (int i = 0; i < sources.GetCount(); i++) {
        const int result = AddPathFillSegments(reference, points, segments, *sources[i].path, sources[i].layer,
                                               sources[i].subLayer, tolerance);
        if (result > 0)
            return result;
    }

    // The border, stroked (where a region runs along it) hidden with the default path brush.
    PathCPData* border = out.border;
    PathBrushObject* brush = d.CreatePathBrush(kDefaultBrush, true);
    if (main)
        d.strokeRandom = main->DrawSeed();
    d.foreColor = kBorderColour;
    // An 800 by 600 canvas gives (-0.5, -0.5), (-0.5, 600.5), (800.5, 600.5) and (800.5, -0.5).
    // Side c runs from corner c to corner (c + 1) & 3, and MakeFillPoint relies on this same
    // order.
    const float corners[4][2] = {{-0.5f, -0.5f},
                                 {-0.5f, float(d.height) + 0.5f},
                                 {float(d.width) + 0.5f, float(d.height) + 0.5f},
                                 {float(d.width) + 0.5f, -0.5f}};
    int cornerVertex[4];
    for (int c = 0; c < 4; c++) {
        PathCP& p = border[c].point;
        p.x = corners[c][0];
        p.y = corners[c][1];
        p.seed = int32_t(d.strokeRandom);
        p.colour = d.foreColor;
        p.handleMode = kPathHandleCorner;
        p.straight = 1;
        p.SetBrush(brush);
        cornerVertex[c] = AddPathFillPoint(points, Vec(p.x, p.y), tolerance);
    }
    if (brush)
        brush->Release();
    // Checked only after the loop, so that the brush is released before a failure returns.
    for (int c = 0; c < 4; c++) {
        if (cornerVertex[c] < 0)
            return 2;
    }
    // The four sides share one distance, from the reference to the bottom right corner. On an 800
    // by 600 canvas with the reference at (-2, -2) it is about 1003.5.
    const double cornerDistance = std::hypot(corners[2][0] - reference.x, corners[2][1] - reference.y);
    for (int c = 0; c < 4; c++) {
        PathFillSegment side(-1, -1, c, border[c], border[(c + 1) & 3], cornerDistance < 1e-4 ? 0.0 : cornerDistance,
                             cornerVertex[c], cornerVertex[(c + 1) & 3]);
        side.Update(points, true, tolerance);
        if (segments.Add(side) < 0)
            return 2;
    }

    // The order matters: pieces are cut at known points and duplicates dropped before crossings
    // are sought, and the crossings add points and pieces that need a second pass before sorting.
    if (SplitPathFillSegmentsAtPoints(points, segments, tolerance) != 0)
        return 2;
    RemoveDuplicatePathFillSegments(segments, 0, tolerance);
    // Taken before the crossing split, so the second duplicate pass gets the point count as it was
    // without the crossings.
    const int pointsBefore = points.GetCount();
    if (SplitPathFillArrangement(points, segments, tolerance) == 2)
        return 2;
    RemoveDuplicatePathFillSegments(segments, pointsBefore, tolerance);
    SortPathFillSegments(segments);

    PathFillCreateRule rule;
    rule.create = settings.Create;
    rule.currentLayer = d.currentLayer;
    rule.group = group;
    // Points at the local array, so the rule must not be kept beyond this call.
    rule.layerGroups = &layerGroups;
    PathFillClick click;
    click.x = sample.position.x;
    click.y = sample.position.y;
    click.fx = sample.x;
    click.fy = sample.y;
    out.pieces = segments.GetCount();
    return FindPathFillRegions(segments, points, reference, rule, fillAll, click, out.regions, tolerance);
}

// The visible paths of the taking-part path layers are cut at every crossing and closed off by the canvas border; the
// regions they enclose (the one around the click, or all of them) become new fill paths. -1: a click on a path without
// Alt only names that path in pathSelectStatus (part 7).
int DocumentWindow::FillPathRegions(const TabletStatus& sample, const PathFillSettings& settings, bool fillAll)
{
    PathFillSearch search;
    // Anything but 0 ends the command before the document gets a path: -1 for a click that only
    // named a path, a positive value for a failure. A search that finds no region still returns 0
    // and leads to an insert with nothing to do.
    const int found = SearchPathFillRegions(*this, sample, settings, fillAll, search);
    if (found != 0)
        return found;
    return InsertFillPaths(*this, search.regions, settings, search.hit, search.insertFloor, search.border);
}
