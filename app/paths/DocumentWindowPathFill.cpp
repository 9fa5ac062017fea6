// A closed path's fill, drawn into the stroke buffer behind its strokes: the outline is traced at three
// times the canvas resolution and scanned into anti-aliased coverage in the work mask, the brush-
// relative areas take the strokes' alpha out of the coverage or add it, a gradation is rendered into
// the gradation buffer (for the contour kind from each pixel's distance to the outline), and the fill
// renderer lays the colour, tile or gradation through the mask. Only the stroke rectangle is visited.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/ImageBlock.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KROutline.h"

namespace {

constexpr int kFullDensity = 65280;
// The gradation buffer's mark of a pixel the outline does not cover.
constexpr int32_t kOutside = INT32_MIN;

// Fill areas measured against the strokes.
enum FillArea : int32_t {
    kAreaInsidePath = 0,
    kAreaInsideBrush = 1,
    kAreaBrushMiddle = 2,
    kAreaOutsideBrush = 3,
    kAreaMaskInside = 4,
    kAreaMaskOutside = 5,
};

bool SamePoint(const VMPoint& a, const VMPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// Appends a segment's polyline in thirds of a pixel as a chain of neighbouring points. A point that
// only joined two diagonal neighbours (the corner of a one-pixel step) is dropped, so the outline
// does not fold back on itself there. False when the chain cannot grow.
bool AppendOutline(VMClassArray<VMPoint>& outline, const PathPolyline& line)
{
    for (int k = 0; k < line.GetCount(); k++) {
        const VMPoint q(int32_t(std::floor(3.0 * line[k].x)), int32_t(std::floor(3.0 * line[k].y)));
        const int n = outline.count;
        if (n == 0) {
            if (outline.Add(q) < 0)
                return false;
            continue;
        }
        const VMPoint last = outline.GetData()[n - 1];
        if (SamePoint(last, q))
            continue;
        if (n > 1) {
            const VMPoint& before = outline.GetData()[n - 2];
            if (std::abs(q.x - before.x) == 1 && std::abs(q.y - before.y) == 1 && (q.x == last.x || q.y == last.y))
                outline.RemoveAt(n - 1);
        }
        const VMPoint from = outline.GetData()[outline.count - 1];
        KRAddLinePoints(&outline, from.x, from.y, q.x, q.y, false);
        if (!SamePoint(outline.GetData()[outline.count - 1], q))
            return false;
    }
    return true;
}

// Room for the outline of the segments with polylines, so that the chain is not grown a step at a
// time: every polyline step adds at most three points per pixel along its longer axis, and one more.
// The chain grows as needed when the room cannot be had.
void ReserveOutline(VMClassArray<VMPoint>& outline, const PathObject& path)
{
    double bound = 0.0;
    for (int i = 0; i < path.points.GetCount(); i++) {
        const PathPolyline& line = path.points[i].polyline;
        for (int k = 1; k < line.GetCount(); k++)
            bound += 3.0 * std::max(std::fabs(line[k].x - line[k - 1].x), std::fabs(line[k].y - line[k - 1].y)) + 2.0;
        bound += 1.0;
    }
    if (bound < 1e9 && outline.SetCount(int(bound)))
        outline.SetCount(0);
}

void DropClosingPoint(VMClassArray<VMPoint>& outline)
{
    if (SamePoint(outline.GetData()[0], outline.GetData()[outline.count - 1]))
        outline.RemoveAt(outline.count - 1);
}

// Inside the brush (areas 1 and 4) the stroke's share of the brush's density is taken out of the
// coverage; outside it (areas 3 and 5) it is added as one more layer of coverage.
template <bool inside>
void ApplyStrokeToMask(uint8_t* mask, const KRPixel64* stroke, int width, const VMRect& rect, int density)
{
    const double d = density;
    for (int y = rect.top; y < rect.bottom; y++) {
        uint8_t* m = mask + static_cast<size_t>(y) * width;
        const KRPixel64* s = stroke + static_cast<size_t>(y) * width;
        for (int x = rect.left; x < rect.right; x++) {
            const int a = s[x].a;
            if (a == 0)
                continue;
            const double share = (a < density ? a : density) / d;
            const double q = m[x] / 255.0;
            const double v = inside ? (1.0 - share) * q : share + q - share * q;
            m[x] = uint8_t(v * 255.0);
        }
    }
}

// A gradation end on the 16-bit scale, its alpha carrying the opacity (percent).
KRPixel64 GradationEnd(uint32_t colour, int opacity)
{
    KRPixel64 p = KRPixel64FromColor(colour);
    p.a = uint16_t(p.a * opacity / 100);
    return p;
}

uint16_t Blend(uint16_t from, uint16_t to, double t)
{
    return uint16_t(from + (double(to) - from) * t);
}

// Each covered pixel's cell holds the offset (thirds of a pixel) to the nearest point of the visible
// outline, which becomes its gradation pixel: the end colour at the outline and outside, the start
// colour where the distance has used up the scale.
void RenderContour(KRPixel64* plane, int width, const VMRect& rect, const KRPixel64& start, const KRPixel64& end,
                   double offset, double scale)
{
    for (int y = rect.top; y < rect.bottom; y++) {
        KRPixel64* row = plane + static_cast<size_t>(y) * width;
        for (int x = rect.left; x < rect.right; x++) {
            int32_t cell[2];
            std::memcpy(cell, &row[x], sizeof cell);
            KRPixel64 out = end;
            if (cell[0] != kOutside) {
                const double dx = cell[0], dy = cell[1];
                const double t = 1.0 - (std::sqrt(dx * dx + dy * dy) - offset) * scale;
                if (t < 1e-6) {
                    out = start;
                } else if (t <= 0.999999) {
                    out = KRPixel64{Blend(start.r, end.r, t), Blend(start.g, end.g, t), Blend(start.b, end.b, t),
                                    Blend(start.a, end.a, t)};
                }
            }
            row[x] = out;
        }
    }
}

} // namespace

// Results: -1 without a fill, 2 when the outline cannot be held, else 0. The stroke rectangle grows
// to the fill's area, the part of the buffer it takes in cleared first.
int DocumentWindow::FillPathObject(PathObject* path, int density)
{
    if (!path || !path->HasFill())
        return -1;
    MainWindow* main = GetMainWindow();
    BrushWindow* brushes = main ? main->brushParamWindow : nullptr;
    PathBrushObject* fillBrush = path->fillMode == kPathFillBrush ? path->fillBrush : nullptr;
    BrushTip* fillTip = nullptr;
    if (fillBrush) {
        fillTip = brushes ? brushes->MakeBrushTip(*fillBrush) : nullptr;
        strokeTip = fillTip;
    }
    if (!strokeBuffer || !selectionMask || !workPlane)
        return 0;
    // The strokes' dabs cleared the buffer only in the blocks they reached; the fill reads and writes
    // the whole rectangle, and its pixels are none the map knows.
    strokeBlocks.Clear(strokeRect);
    strokeBlocks.End();
    const bool contour = path->fillMode == kPathFillGradation && path->gradationType == kPathGradationOutline;

    // The outline, and for the contour the outline of the visible segments the distances run to.
    VMClassArray<VMPoint> outline;
    VMClassArray<VMPoint> visible;
    ReserveOutline(outline, *path);
    if (contour)
        ReserveOutline(visible, *path);
    for (int i = 0; i < path->points.GetCount(); i++) {
        const PathCPData& data = path->points[i];
        if (data.polyline.GetCount() == 0)
            continue;
        if (!AppendOutline(outline, data.polyline) ||
            (contour && !data.point.hidden && !AppendOutline(visible, data.polyline)))
            return 2;
    }
    VMRect fill;     // right and bottom exclusive
    VMRect coverage; // the same area inclusive, where the work mask holds the path's coverage
    if (outline.count >= 3) {
        DropClosingPoint(outline);
        if (visible.count >= 2)
            DropClosingPoint(visible);
        const VMRect strokeArea(strokeRect.left, strokeRect.top, strokeRect.right - 1, strokeRect.bottom - 1);
        VMRect scanned;
        ScanPolygonCoverage(outline.count, outline.GetData(), contour ? visible.count : 0,
                            contour ? visible.GetData() : nullptr, &scanned, strokeRect.IsSet() ? &strokeArea : nullptr);
        if (scanned.IsSet()) {
            coverage = scanned;
            fill = VMRect(scanned.left, scanned.top, scanned.right + 1, scanned.bottom + 1);
        }
    }
    const bool covered = coverage.IsSet();
    if (!covered) {
        if (!strokeRect.IsSet())
            return 0;
        fill = strokeRect;
        coverage = VMRect(fill.left, fill.top, fill.right - 1, fill.bottom - 1);
        ClearWorkMask(fill.left, fill.top, fill.right, fill.bottom);
    }
    fill = RectIntersection(fill, VMRect(0, 0, width, height));
    if (fill.right <= fill.left || fill.bottom <= fill.top)
        return 0;

    if (!strokeRect.IsSet()) {
        strokeRect = fill;
        KRPixel64Fill(strokeBuffer, width, height, 0, fill.left, fill.top, fill.right, fill.bottom);
    } else {
        // The bands the stroke rectangle takes in hold another tool's pixels until cleared.
        const VMRect old = strokeRect;
        const VMRect grown = RectUnion(old, fill);
        KRPixel64Fill(strokeBuffer, width, height, 0, grown.left, grown.top, grown.right, old.top);
        KRPixel64Fill(strokeBuffer, width, height, 0, grown.left, old.bottom, grown.right, grown.bottom);
        KRPixel64Fill(strokeBuffer, width, height, 0, grown.left, old.top, old.left, old.bottom);
        KRPixel64Fill(strokeBuffer, width, height, 0, old.right, old.top, grown.right, old.bottom);
        strokeRect = grown;
    }

    uint8_t* mask = selectionMask + maskPlaneSize;
    const int area = path->fillArea;
    if (density > 0 && (area == kAreaInsideBrush || area == kAreaMaskInside))
        ApplyStrokeToMask<true>(mask, strokeBuffer, width, strokeRect, density);
    else if (density > 0 && (area == kAreaOutsideBrush || area == kAreaMaskOutside))
        ApplyStrokeToMask<false>(mask, strokeBuffer, width, strokeRect, density);
    // The mask areas keep only the fill the strokes shaped.
    if (density > 0 && (area == kAreaMaskInside || area == kAreaMaskOutside))
        KRPixel64Fill(strokeBuffer, width, height, 0, strokeRect.left, strokeRect.top, strokeRect.right,
                      strokeRect.bottom);

    bool gradation = false;
    if (path->fillMode == kPathFillGradation) {
        // The second colour is the background colour the sheet stored, or the fill colour again.
        uint32_t first = path->fillColor;
        int firstAlpha = path->gradationAlpha;
        uint32_t second = (path->gradationColor2 >> 24) != 0 ? path->gradationColor2 | 0xFF000000u : path->fillColor;
        int secondAlpha = path->gradationAlpha2;
        if (path->gradationReverse) {
            std::swap(first, second);
            std::swap(firstAlpha, secondAlpha);
        }
        auto* plane = reinterpret_cast<KRPixel64*>(workPlane);
        if (contour) {
            // Without a scan the cells hold no distances; the mask is empty there anyway.
            if (covered) {
                RenderContour(plane, width, strokeRect, GradationEnd(first, firstAlpha),
                              GradationEnd(second, secondAlpha), path->contourOffset, path->contourScale);
                gradation = true;
            }
        } else {
            const VMPoint start(int32_t(path->gradationStart.x), int32_t(path->gradationStart.y));
            const VMPoint end(int32_t(path->gradationEnd.x), int32_t(path->gradationEnd.y));
            if (!SamePoint(start, end)) {
                KRPixel64FillGradient(path->gradationType, plane, width, height, start, first, firstAlpha, end, second,
                                      secondAlpha, strokeRect.left, strokeRect.top, strokeRect.right,
                                      strokeRect.bottom);
                gradation = true;
            }
        }
    }

    strokeRandom = uint32_t(path->fillSeed);
    EndStrokeRandom();
    BrushTip* tile = nullptr;
    int alpha = kFullDensity;
    if (fillBrush) {
        alpha = int((fillTip ? fillTip->density : float(fillBrush->density / 100.0)) * 65280.0f);
        if (fillBrush->kind == kBrushTile)
            tile = fillTip;
    }
    VMRect target = strokeRect;
    RenderFill(target, path->fillColor, alpha, nullptr, 0, nullptr, false, tile, &coverage, 0, true, gradation);
    return 0;
}
