// Path rendering: the one road from a path's control points to its pixels, after its creation, every
// edit, undo and redo. The segments are stroked dab by dab by the brush stroke engine along their
// flattened polylines, with pressure from each segment's profile and tapers and colour blended between
// its two points; a closed path's fill goes behind them (DocumentWindowPathFill.cpp); the stroke buffer
// is then merged into the path's sub-layer. Each segment loads its own seed into the stroke's
// generator, so every redraw gives the same pixels.
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

// The engine's freehand mode: neither smudge nor an effect, so the dabs are plain brush dabs.
constexpr int kPathStrokeMode = 21;
// Full density on the 16-bit channel scale.
constexpr int kFullDensity = 65280;
// Below 100 % zoom a canvas pixel may show a window pixel further out; the redraw grows by this over
// the zoom in canvas pixels.
constexpr int kZoomMargin = 199;

// The pointer operations that draw into the stroke buffer while they run: brush and effect strokes.
bool IsPointerStroke(int mode)
{
    return mode == 0 || (mode >= 8 && mode <= 11);
}

// The largest coverage of a pattern's picture on the 65280 scale, worked out once per brush.
int32_t PatternPeak(PathBrushObject& brush)
{
    if (brush.patternPeak >= 0)
        return brush.patternPeak;
    const BrushPicture picture = BrushPictureOf(brush.picture ? brush.picture->GetBitmap() : nullptr);
    int32_t lightest = 255;
    for (int y = 0; y < picture.height; y++) {
        const uint8_t* row = picture.rows + static_cast<size_t>(y) * picture.stride;
        for (int x = 0; x < picture.width; x++)
            lightest = row[x] < lightest ? row[x] : lightest;
    }
    brush.patternPeak = picture.rows ? (255 - lightest) * 256 : 0;
    return brush.patternPeak;
}

// The density a brush's dabs reach at most, on the 65280 scale: the fill's brush-relative areas
// measure the stroke's alpha against it.
int BrushDensity(PathBrushObject& brush)
{
    switch (brush.kind) {
    case kBrushCircle:
    case kBrushTile:
        return brush.density * kFullDensity / 100;
    case kBrushPattern:
        return PatternPeak(brush) * brush.density / 100;
    default:
        return kFullDensity;
    }
}

TabletStatus SampleAt(const KRVector2& point, float pressure)
{
    TabletStatus sample;
    sample.position = VMPoint(int32_t(point.x), int32_t(point.y));
    sample.x = point.x;
    sample.y = point.y;
    sample.pressure = pressure;
    return sample;
}

} // namespace

// Refused while a brush or effect stroke is being drawn: rendering borrows the stroke buffer and
// the stroke state that stroke is still using.
int DocumentWindow::RenderPath(int layer, int subLayer, int rebuild, const VMRect* area, int noRefresh)
{
    const int index = layer < 0 ? currentLayer : layer;
    if (index < 0 || index >= layers.GetCount() || !layers[index] || !layers[index]->IsPathLayer(false))
        return -1;
    LayerObject* owner = layers[index];
    const int sub = subLayer < 0 ? owner->GetCurrentSubLayer() : subLayer;
    if (sub < 0 || sub >= owner->GetSubLayerCount() || IsPointerStroke(toolMode))
        return -1;
    return DrawPathObject(index, sub, rebuild != 0, area, noRefresh != 0);
}

// The redraw covers the new strokes and fill, the path's previous rendering (which the merge clears)
// and the sub-layers masked together with it. A geometry that cannot be flattened for want of memory
// is reported before anything is drawn, so the path keeps its last rendering.
int DocumentWindow::DrawPathObject(int layer, int subLayer, bool rebuild, const VMRect* area, bool noRefresh)
{
    auto* owner = layer >= 0 && layer < layers.GetCount() ? dynamic_cast<LayerObjectPath*>(layers[layer]) : nullptr;
    PathObject* path = owner ? owner->GetPathAt(subLayer, true) : nullptr;
    if (!path)
        return -1;
    // Without the flag only the segments whose points changed get their polylines again (the view's
    // points stay as they are), so that a caller that did not ask still never draws stale geometry.
    if (!path->Rebuild(rebuild ? zoom / 100.0 : 0.0, false))
        return 2;
    if (!strokeBuffer)
        return -1;
    const int density = StrokePathObject(layer, path);
    const int filled = FillPathObject(path, density);
    if (filled > 0)
        return filled;

    // The dabs cleared the buffer block by block as they went; the merge reads the whole rectangle.
    strokeBlocks.Clear(strokeRect);
    strokeBlocks.End();
    VMRect redraw = strokeRect;
    owner->GetSubLayerBounds(subLayer, redraw);
    if (area && area->IsSet())
        redraw.Union(*area);
    if (zoom < 100 && zoom > 0 && redraw.IsSet()) {
        const int margin = kZoomMargin / zoom;
        redraw = VMRect(redraw.left - margin, redraw.top - margin, redraw.right + margin, redraw.bottom + margin);
    }
    // The merge clears the last rendering and pastes the new one whole: a protected opacity would keep
    // the cleared alpha and lose the path.
    const VMRect drawn = strokeRect;
    const int merged = CommitStrokeBuffer(redraw, strokeErase != 0, layer, nullptr, true, false, false, false, &drawn,
                                          subLayer, true, noRefresh);
    if (merged != 0)
        return merged;
    if (!noRefresh)
        PresentRect(nullptr, &redraw, true, true, false, false, true);
    return 0;
}

// The stroke is one engine stroke from segment to segment; a hidden segment ends it and the next
// visible one starts another at its first point with pressure 0 and no carried spacing. A path with a
// fill inside its outline (area 0, or a contour gradation) shows no strokes, but its brushes still give
// the density the fill measures against.
int DocumentWindow::StrokePathObject(int layer, PathObject* path)
{
    const int savedMode = toolMode;
    const uint8_t savedMerged = effectUseMerged;
    toolMode = kPathStrokeMode;
    // The effect tools' merged view would composite after every dab.
    effectUseMerged = 0;
    strokeLayer = layer;
    strokeSubLayer = -1;
    strokeRect = VMRect();
    strokeErase = 0;
    strokeBlocks.End();

    const bool contour = path->fillMode == kPathFillGradation && path->gradationType == kPathGradationOutline;
    const bool strokesHidden = path->HasFill() && (path->fillArea == 0 || contour);
    MainWindow* main = GetMainWindow();
    BrushWindow* brushes = main ? main->brushParamWindow : nullptr;
    PathBrushObject* current = nullptr;
    int density = 0;
    bool stroking = false;
    int calls = 0;
    TabletStatus last;
    const int n = path->points.GetCount();
    for (int i = 0; i < n; i++) {
        const PathCPData& data = path->points[i];
        const int count = data.polyline.GetCount();
        if (count == 0)
            continue;
        const KRVector2* line = data.polyline.GetData();
        if (!stroking) {
            olderSample = lastSample;
            lastSample = SampleAt(line[0], 0.0f);
            strokePos[0] = line[0].x;
            strokePos[1] = line[0].y;
            strokeCarry = 0.0;
            stroking = true;
        }
        PathBrushObject* brush = data.point.brush;
        if (brush && brush != current) {
            current = brush;
            strokeTip = brushes ? brushes->MakeBrushTip(*brush) : nullptr;
            strokePressureSize = brush->pressureSize;
            strokePressureDensity = brush->pressureDensity;
            strokeErase = 0;
            const int d = BrushDensity(*brush);
            density = d > density ? d : density;
        }
        if (!current)
            continue;
        if (data.point.hidden || strokesHidden) {
            stroking = false;
            continue;
        }
        strokeStartPoint = &data;
        strokeEndPoint = &path->points[i + 1 < n ? i + 1 : 0];
        strokeRandom = uint32_t(data.point.seed);
        lastSample.pressure = olderSample.pressure = GetPathPressure(0.0);
        // A straight segment's dabs ask for pressure and colour at their own place along it.
        const bool perDab = data.point.straight != 0;
        const double length = data.length;
        double sum = 0.0;
        for (int k = 1; k < count; k++) {
            sum += PathEdgeLength(line[k - 1], line[k]);
            const double t = length < 1e-6 ? 0.0 : sum / length;
            last = SampleAt(line[k], GetPathPressure(t));
            foreColor = GetPathColor(t);
            DrawStrokeSegment(last, strokeTip, foreColor, false, true, false, nullptr, nullptr, perDab);
            calls++;
        }
    }
    // A path that gave a single point still shows its dab.
    if (calls == 1)
        DrawStrokeSegment(last, strokeTip, foreColor, false, true, true, nullptr, nullptr, false);
    strokeStartPoint = nullptr;
    strokeEndPoint = nullptr;
    EndStrokeRandom();
    toolMode = savedMode;
    effectUseMerged = savedMerged;
    return density;
}

// Range codes beyond the tables were refused where the points were read; PathTaperFactor gives them
// no taper all the same.
float DocumentWindow::GetPathPressure(double t)
{
    const PathCPData* start = strokeStartPoint;
    const PathCPData* end = strokeEndPoint;
    if (!start || !end)
        return 1.0f;
    const double profile = start->point.pressure ? start->point.pressure->GetPressure(t) : 1.0;
    double taper = PathTaperFactor(start->point.outTaperShape, start->point.outTaperRange, t);
    if (end->point.inTaperShape != 0)
        taper *= PathTaperFactor(end->point.inTaperShape, end->point.inTaperRange, 1.0 - t);
    return float(profile * taper);
}

// Each channel rounds half up: from 0 to 255 the middle is 128.
uint32_t DocumentWindow::GetPathColor(double t)
{
    const PathCPData* start = strokeStartPoint;
    const PathCPData* end = strokeEndPoint;
    if (!start || !end)
        return foreColor;
    const uint32_t a = start->point.colour;
    const uint32_t b = end->point.colour;
    if (a == b)
        return a;
    uint32_t colour = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int from = int((a >> shift) & 0xFF);
        const int to = int((b >> shift) & 0xFF);
        int c = int(from + (to - from) * t + 0.5);
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        colour |= uint32_t(c) << shift;
    }
    return colour;
}
