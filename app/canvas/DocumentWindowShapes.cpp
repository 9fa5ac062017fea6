// The shape tools: line, rectangle, regular polygon and ellipse, outlined with the brush through the
// stroke engine or filled by the fill renderer, drawn at the release and again, the same way, when
// their record is redone. Ellipses and polygons are built in tenths of a pixel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/ImageBlock.h"
#include "foundation/value/KROutline.h"

namespace {

// Zero counts as positive, so a drag that does not move on one axis still gets a side there: right
// or down.
int Sign(int value)
{
    return value < 0 ? -1 : 1;
}

// Whether a tip of this size is drawn centred on a pixel (odd) or on a pixel corner (even).
bool IsOddTip(const BrushTip* tip)
{
    // The size is rounded up first, so 2.3 counts as 3 and is odd. Without a tip the answer is
    // even.
    return tip && (int(ceil(tip->size)) & 1) != 0;
}

// Turns a computed point into a full-pressure sample for the stroke engine. The float fields keep
// the fraction; position drops it, so 10.5 becomes pixel 10.
TabletStatus SampleAt(double x, double y)
{
    TabletStatus sample;
    sample.x = float(x);
    sample.y = float(y);
    sample.position = VMPoint(int(sample.x), int(sample.y));
    sample.pressure = 1.0f;
    return sample;
}

// Where the brush outline of a filled shape lies off the edge: half the tip size times the position.
float OutlineOffset(const BrushTip* tip, int position)
{
    if (!tip || position == 0)
        return 0.0f;
    // Position is a percentage of the half size and may be negative: size 10 at 100 gives 5 pixels
    // outwards, at -50 it gives 2.5 inwards.
    return float(tip->size * 0.5 * position / 100.0);
}

// The stroke rectangle of a shape whose box is given in tenths, cut to the canvas.
VMRect TenthsToCanvas(const VMRect& box, int width, int height)
{
    // Right and bottom are exclusive, hence the added 1: a right edge of 95 tenths lies in pixel 9
    // and gives 10. A box wholly off the canvas comes out with its sides crossed or equal, which
    // BeginFillArea turns into an unset rectangle.
    return VMRect(std::max(0, box.left / 10), std::max(0, box.top / 10), std::min(box.right / 10 + 1, width),
                  std::min(box.bottom / 10 + 1, height));
}

// The fill's stroke rectangle: the area cut to the canvas, its stroke buffer cleared (unset when
// nothing of it lies on the canvas).
void BeginFillArea(DocumentWindow& d, const VMRect& area)
{
    // This must run before the edge trace and RenderFill, since both draw into the buffer that is
    // cleared here.
    d.strokeRect = RectIntersection(area, VMRect(0, 0, d.width, d.height));
    if (d.strokeRect.right <= d.strokeRect.left || d.strokeRect.bottom <= d.strokeRect.top)
        d.strokeRect = VMRect();
    else
        KRPixel64Fill(d.strokeBuffer, d.width, d.height, 0, d.strokeRect.left, d.strokeRect.top, d.strokeRect.right,
                      d.strokeRect.bottom);
}

// The inclusive pixel rectangle of the rectangle tools.
VMRect DragRectangle(const VMPoint& press, const TabletStatus& release, bool centred)
{
    int hx = std::abs(press.x - release.position.x);
    int hy = std::abs(press.y - release.position.y);
    // Ctrl makes a square from the longer side of the drag.
    if (release.ctrl)
        hx = hy = std::max(hx, hy);
    // The press point is the middle pixel, so the inclusive result is 2 * hx + 1 pixels wide.
    if (centred)
        return VMRect(press.x - hx, press.y - hy, press.x + hx, press.y + hy);
    // The sign keeps the square in the quadrant of the drag. Press (10, 10), release (4, 13) with
    // ctrl gives hx = hy = 6, ex = 4 and ey = 16, so the result is (4, 10, 10, 16).
    const int ex = press.x + Sign(release.position.x - press.x) * hx;
    const int ey = press.y + Sign(release.position.y - press.y) * hy;
    return VMRect(std::min(press.x, ex), std::min(press.y, ey), std::max(press.x, ex), std::max(press.y, ey));
}

// An ellipse or circle in tenths: its outline points in order, centre and box.
struct EllipseShape {
    VMClassArray<VMPoint> points;
    VMPoint centre;
    VMRect box;
    // Correction of 0 or 1 tenth, added to coordinates on the near side (left or top) of the
    // centre; BuildEllipse derives both from the box.
    int fx = 0;
    int fy = 0;
    // Outline offset of the filled ellipse's brush outline.
    float offset = 0.0f;
};

// Appends the outline to e.points and sets centre, box and flips. The box is half-open and in
// tenths, and it is not cut to the canvas.
void BuildEllipse(const VMPoint& press, const TabletStatus& release, bool centred, EllipseShape& e)
{
    const VMPoint p(press.x * 10, press.y * 10);
    const VMPoint r(release.position.x * 10, release.position.y * 10);
    const int dx = std::abs(r.x - p.x);
    const int dy = std::abs(r.y - p.y);
    const int sx = Sign(r.x - p.x);
    const int sy = Sign(r.y - p.y);
    if (release.ctrl) {
        int d;
        if (centred) {
            // Here d is still the radius, and the box needs it that way; it is doubled to a
            // diameter only afterwards, for KRAddCirclePoints.
            d = std::max(dx, dy);
            e.centre = p;
            e.box = VMRect(p.x - (d + 1), p.y - (d + 1), p.x + d + 1, p.y + d + 1);
            d *= 2;
        } else {
            // The longer axis sets the diameter and the centre lies at its middle; on the other
            // axis the centre moves half the diameter from the press towards the release. Press
            // (0, 0), release (6, 2) gives dx = 60 and dy = 20, so the centre is (30, 30) and d is
            // 60.
            if (dy < dx) {
                e.centre = VMPoint((r.x + p.x) >> 1, p.y + sy * (dx >> 1));
                d = dx;
            } else {
                e.centre = VMPoint(p.x + sx * (dy >> 1), (r.y + p.y) >> 1);
                d = dy;
            }
            const int h = d >> 1;
            e.box = VMRect(e.centre.x - h, e.centre.y - h, e.centre.x + h + 1, e.centre.y + h + 1);
            // An even diameter widens the box by a tenth at the left and top. With centre 30 and d
            // = 60 it runs from -1 to 61.
            if ((d & 1) == 0) {
                e.box.left--;
                e.box.top--;
            }
        }
        KRAddCirclePoints(&e.points, e.centre.x, e.centre.y, d, nullptr);
    } else {
        int w;
        int h;
        if (centred) {
            w = 2 * dx;
            h = 2 * dy;
            e.centre = p;
            e.box = VMRect(p.x - (dx + 1), p.y - (dy + 1), p.x + dx + 1, p.y + dy + 1);
        } else {
            // The added 1 counts both end tenths: a drag of 60 tenths spans 61, and w >> 1 = 30
            // puts the centre exactly halfway.
            w = dx + 1;
            h = dy + 1;
            e.centre = VMPoint(p.x + sx * (w >> 1), p.y + sy * (h >> 1));
            e.box = VMRect(e.centre.x - (w >> 1), e.centre.y - (h >> 1), e.centre.x + (w >> 1) + 1,
                           e.centre.y + (h >> 1) + 1);
        }
        // Beyond this size the integer outline's decision variables would overflow.
        if (w > kKRMaxIntegerEllipse || h > kKRMaxIntegerEllipse)
            KRAddLargeEllipsePoints(&e.points, e.centre.x, e.centre.y, w, h, nullptr);
        else
            KRAddEllipsePoints(&e.points, e.centre.x, e.centre.y, w, h, nullptr);
    }
    // The flip is 1 when the box has an even width and 0 when it is odd. A box from -1 to 61 gives
    // -63 & 1 = 1; one from 0 to 61 gives -62 & 1 = 0.
    e.fx = (e.box.left - e.box.right - 1) & 1;
    e.fy = (e.box.top - e.box.bottom - 1) & 1;
}

// A regular polygon's vertices in tenths and its centre.
struct PolygonShape {
    VMClassArray<VMPoint> points;
    VMPoint centre;
    float offset = 0.0f;
};

// False means there is nothing to draw, and the callers then return 0 without touching the layer
// or the history. Otherwise g holds the centre and at least two points.
bool BuildPolygon(const VMPoint& press, const TabletStatus& release, bool centred, int sides, PolygonShape& g)
{
    if (sides < 3)
        return false;
    const VMPoint p(press.x * 10, press.y * 10);
    const VMPoint r(release.position.x * 10, release.position.y * 10);
    double radius;
    double angle;
    if (centred) {
        const double vx = r.x - p.x;
        const double vy = r.y - p.y;
        const float length = float(sqrt(vx * vx + vy * vy));
        // A drag of no length gets radius 0, which keeps the division below from running and makes
        // the radius test further down reject the shape.
        radius = length < 1e-4f ? 0.0 : length;
        // The angle is measured from the direction of decreasing y. The length was rounded to
        // float, so the quotient can pass 1 slightly; the clamp keeps acos from returning NaN.
        angle = radius > 0.0 ? acos(std::clamp(-vy / radius, -1.0, 1.0)) : 0.0;
        // acos only covers half a turn, so drags to the left take the negative angle: straight
        // right is a quarter turn, straight left minus a quarter turn.
        if (vx < 0)
            angle = -angle;
        if (release.ctrl) {
            // Ctrl snaps towards zero to a multiple of half a step, where a step is a full turn
            // divided by the sides. With 4 sides the step is 90 degrees: 30 becomes 0, 60 becomes
            // 45, 100 becomes 90 and -60 becomes -45.
            const double step = 6.283185005187988 / sides;
            const double t = std::fabs(fmod(angle, step));
            const double base = trunc(angle / step) * step;
            const double half = angle < 0 ? -step / 2 : step / 2;
            angle = t <= step / 2 ? base : base + half;
        }
        g.centre = p;
    } else {
        int cx = 0;
        int cy = 0;
        KRGetPolygonParams(&cx, &cy, &radius, &angle, p.x, p.y, r.x, r.y, sides, release.ctrl != 0);
        g.centre = VMPoint(cx, cy);
    }
    // Under a tenth of a pixel every vertex falls on the centre.
    if (radius < 1.0)
        return false;
    KRAddPolygonPoints(&g.points, g.centre.x, g.centre.y, sides, radius, angle);
    return g.points.count >= 2;
}

// An ellipse outline coordinate from tenths to canvas reals. An odd tip runs through pixel centres;
// an even one along pixel edges, one pixel out on the far side for the brush outline and on the near
// side for the anti-aliased edge.
double EllipseCoordinate(int p, int centre, int flip, bool odd, bool edge)
{
    // The flip moves only near-side points, by at most a tenth towards the centre.
    const int inward = p < centre ? p + flip : p;
    if (odd)
        return inward / 10.0f + 0.5f;
    // With centre 30 and flip 1, p = 0 gives 0.1 for the brush outline and 1.1 for the edge, while
    // p = 60 gives 7.0 and 6.0. The outline thus encloses the boundary pixels and the edge stays
    // inside them.
    if (p < centre)
        return (p + flip) / 10.0f + (edge ? 1 : 0);
    return p / 10.0f + (edge ? 0 : 1);
}

// Returns x and y alternating, in point order, as TraceShapeOutline expects. The tip must be the
// one that will trace the result, because its parity decides where the points lie.
std::vector<double> EllipseOutline(const EllipseShape& e, const BrushTip* tip, bool edge)
{
    const bool odd = IsOddTip(tip);
    std::vector<double> xy;
    for (int i = 0; i < e.points.count; i++) {
        const VMPoint& p = e.points.data[i];
        xy.push_back(EllipseCoordinate(p.x, e.centre.x, e.fx, odd, edge));
        xy.push_back(EllipseCoordinate(p.y, e.centre.y, e.fy, odd, edge));
    }
    return xy;
}

// The direction a following tip takes along an ellipse: from the points two before to two after.
std::vector<double> EllipseDirections(const std::vector<double>& xy)
{
    const int n = int(xy.size() / 2);
    std::vector<double> d(xy.size());
    for (int i = 0; i < n; i++) {
        // The indices wrap round the closed outline: with 8 points, point 0 uses points 6 and 2.
        // Adding n first keeps the left operand from going negative.
        const int a = (i + n - 2) % n;
        const int b = (i + 2) % n;
        double vx = (xy[2 * b] - xy[2 * a]) / 4;
        double vy = (xy[2 * b + 1] - xy[2 * a + 1]) / 4;
        const double length = sqrt(vx * vx + vy * vy);
        // When the two neighbours coincide there is no direction to normalise; a fixed unit vector
        // avoids dividing by zero.
        if (length < 1e-6) {
            vx = 0.0;
            vy = 1.0;
        } else {
            vx /= length;
            vy /= length;
        }
        d[2 * i] = vx;
        d[2 * i + 1] = vy;
    }
    return d;
}

// The fill's spans: each outline point in whole pixels, the near side rounded in (anti-aliased edge)
// or to the nearest pixel; repeats of the point before are dropped.
int SpanCoordinate(int p, int centre, int flip, bool antialias)
{
    // Both sides are rounded towards the centre, leaving the partly covered pixels to the edge
    // trace. With no flip, 31 on the near side gives 40 / 10 = 4, and 38 on the far side gives 3.
    if (antialias)
        return (p < centre ? p + flip + 9 : p) / 10;
    // With no flip, a near-side 34 gives 4 and 33 gives 3; on the far side 38 gives 4 and 37 gives
    // 3.
    return (p + (p < centre ? flip + 6 : 2)) / 10;
}

void AddSpanPoint(VMClassArray<VMPoint>& spans, const VMPoint& p)
{
    // Only the last stored point is compared, so a pixel the outline comes back to later is kept,
    // as is a final point equal to the first.
    if (spans.count > 0 && spans.data[spans.count - 1].x == p.x && spans.data[spans.count - 1].y == p.y)
        return;
    spans.Add(p);
}

// Vertices are placed at pixel centres whatever the tip size: 123 tenths becomes 12.8. The first
// vertex is not repeated, so the result has to be traced as closed.
std::vector<double> PolygonOutline(const PolygonShape& g)
{
    std::vector<double> xy;
    for (int i = 0; i < g.points.count; i++) {
        xy.push_back(g.points.data[i].x / 10.0 + 0.5);
        xy.push_back(g.points.data[i].y / 10.0 + 0.5);
    }
    return xy;
}

void TraceRectangle(DocumentWindow& d, double left, double top, double right, double bottom, BrushTip* tip,
                    uint32_t color)
{
    // The first corner is repeated at the end, so the path is traced as open; tracing it as closed
    // would add a segment of no length at the start.
    const double xy[10] = {left, top, right, top, right, bottom, left, bottom, left, top};
    d.TraceShapeOutline(5, xy, tip, color, false, nullptr);
}

void FilledRectangleOutline(DocumentWindow& d, const void* shape)
{
    // The pointer must be the VMRect that DrawFilledRectangle passes along with this function; the
    // cast checks nothing.
    const VMRect& r = *static_cast<const VMRect*>(shape);
    const double o = OutlineOffset(d.strokeTip, d.shapeOutlinePosition);
    // The rectangle is inclusive, so the far sides need one pixel more: 10 to 20 with an offset of
    // 5 is traced from 5 to 26.
    TraceRectangle(d, r.left - o, r.top - o, r.right + o + 1, r.bottom + o + 1, d.strokeTip, d.backColor);
}

void FilledEllipseOutline(DocumentWindow& d, const void* shape)
{
    const EllipseShape& e = *static_cast<const EllipseShape*>(shape);
    // Half axes in pixels: halving the box and converting from tenths together divide by 20.
    const double a = (e.box.right - e.box.left) / 20.0;
    const double b = (e.box.bottom - e.box.top) / 20.0;
    const double cx = e.centre.x / 10.0;
    const double cy = e.centre.y / 10.0;
    std::vector<double> xy;
    for (int i = 0; i < e.points.count; i++) {
        const VMPoint& p = e.points.data[i];
        double x = (p.x < e.centre.x ? p.x + e.fx : p.x) / 10.0;
        double y = (p.y < e.centre.y ? p.y + e.fy : p.y) / 10.0;
        // This is the ellipse's normal, scaled by a * a * b * b to avoid divisions. Moving along
        // it keeps the offset even all round, which moving away from the centre would not. With a
        // = 10 and b = 5, the point (6, 4) from the centre gives (150, 400), much steeper than its
        // radius.
        const double nx = b * b * (x - cx);
        const double ny = a * a * (y - cy);
        const double length = sqrt(nx * nx + ny * ny);
        // A point on the centre has no normal and stays where it is.
        if (length >= 1e-4) {
            x += nx / length * e.offset;
            y += ny / length * e.offset;
        }
        xy.push_back(x + 0.5);
        xy.push_back(y + 0.5);
    }
    d.TraceShapeOutline(int(xy.size() / 2), xy.data(), d.strokeTip, d.backColor, true, nullptr);
}

void FilledPolygonOutline(DocumentWindow& d, const void* shape)
{
    const PolygonShape& g = *static_cast<const PolygonShape*>(shape);
    const double cx = g.centre.x / 10.0;
    const double cy = g.centre.y / 10.0;
    std::vector<double> xy;
    for (int i = 0; i < g.points.count; i++) {
        double x = g.points.data[i].x / 10.0;
        double y = g.points.data[i].y / 10.0;
        const double length = sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (length >= 1e-4) {
            // Each vertex moves along its radius, so the polygon stays regular but its sides move
            // less than its corners: for a square, an offset of 5 shifts the sides by about 3.5
            // pixels.
            x = cx + (x - cx) / length * (length + g.offset);
            y = cy + (y - cy) / length * (length + g.offset);
        }
        xy.push_back(x + 0.5);
        xy.push_back(y + 0.5);
    }
    d.TraceShapeOutline(int(xy.size() / 2), xy.data(), d.strokeTip, d.backColor, true, nullptr);
}

} // namespace

// Strokes through the points in order at full pressure, resetting the sample, position and carry
// first so that nothing from an earlier stroke enters. It does not commit; the caller merges the
// result. Directions, if given, hold two values per point.
void DocumentWindow::TraceShapeOutline(int count, const double* xy, BrushTip* tip, uint32_t color, bool closed,
                                       const double* directions)
{
    if (count < 2 || !tip)
        return;
    // A closed outline starts at its last point, so the loop draws the closing segment first: 4
    // points give 3-0, 0-1, 1-2 and 2-3. An open one starts at point 0 and gives one segment
    // fewer.
    const int first = closed ? count - 1 : 0;
    lastSample = SampleAt(xy[2 * first], xy[2 * first + 1]);
    olderSample = lastSample;
    strokePos[0] = xy[2 * first];
    strokePos[1] = xy[2 * first + 1];
    strokeCarry = 0.0;
    for (int i = closed ? 0 : 1; i < count; i++)
        DrawStrokeSegment(SampleAt(xy[2 * i], xy[2 * i + 1]), tip, color, false, false, false, nullptr,
                          directions ? directions + 2 * i : nullptr, false);
}

// Two merges into one entry: the fill, then the brush outline. Once the fill has reached the layer its
// entry is pushed even when the outline's merge fails, so the fill can still be undone.
int DocumentWindow::CommitFilledShape(KRHistoryData* replayEntry, void (*outline)(DocumentWindow&, const void*),
                                      const void* shape)
{
    const bool replay = toolReplay != 0;
    if (!shapeBrushOutline)
        return CommitToolStroke(toolRelease, replayEntry, replay, false);
    // A first drawing makes its own entry, which finish must either push or delete. On a replay
    // the entry belongs to the caller and is only passed through.
    KRHistoryData* own =
        replay ? nullptr : new KRHistoryData(nullptr, new DrawBrushDocumentHistoryProc(this, toolRelease));
    KRHistoryData* entry = replay ? replayEntry : own;
    // Everything is captured by reference, so each call merges whatever strokeRect covers at that
    // moment: first the fill, later the outline.
    auto merge = [&]() {
        return CommitStrokeBuffer(strokeRect, strokeErase != 0, strokeLayer, entry, true, true, true, true, nullptr,
                                  strokeSubLayer, false, false);
    };
    bool fillChanged = false;
    auto finish = [&](int result) {
        if (own) {
            // An entry without undo steps is dropped even on success, so a shape that changed
            // nothing leaves no empty step in the history.
            if (own->undoSteps.GetCount() > 0 && (result == 0 || fillChanged || strokeMergeChanged)) {
                PushHistory(own, true);
                UpdateUndoState();
            } else {
                delete own;
            }
        }
        return result;
    };
    int result = 0;
    if (strokeRect.IsSet()) {
        result = merge();
        if (result != 0)
            return finish(result);
        // Kept now because strokeMergeChanged is shared state that the outline's merge can set
        // again.
        fillChanged = strokeMergeChanged != 0;
    }
    // The fill's area is saved and strokeRect unset before the outline is drawn, so that
    // afterwards a set strokeRect means the outline itself touched something. A fill wholly off
    // the canvas can still have a visible outline.
    const VMRect fillRect = strokeRect;
    strokeRect = VMRect();
    outline(*this, shape);
    VMRect shown = fillRect;
    if (strokeRect.IsSet()) {
        result = merge();
        shown = fillRect.IsSet() ? RectUnion(fillRect, strokeRect) : strokeRect;
    }
    // A failed outline still shows the fill that reached the layer.
    if (result != 0)
        shown = fillChanged ? fillRect : VMRect();
    if (shown.IsSet())
        PresentRect(nullptr, &shown, true, true, false, false, true);
    return finish(result);
}

int DocumentWindow::DrawLine(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    const TabletStatus release = toolRelease;
    VMPoint start = pressSample.position;
    VMPoint end = release.position;
    strokeCarry = 0.0;
    // Shift goes on from the end of the last line and takes over its carry, so the dabs keep their
    // rhythm across the joint; alt starts again from the same start point, giving a fan. Shift
    // wins when both are held.
    if (lineContinues) {
        if (release.shift) {
            start = lineEnd;
            strokeCarry = lineCarry;
        } else if (release.alt) {
            start = lineStart;
        }
    }
    // Snapping comes after the start is chosen, so the angle is taken from the continued start and
    // not from the press.
    if (release.ctrl)
        SnapDragTo15Degrees(start, end);
    // A line of no length draws nothing and leaves the remembered line as it was.
    if (start.x == end.x && start.y == end.y)
        return 0;
    const double half = IsOddTip(strokeTip) ? 0.5 : 0.0;
    lastSample = SampleAt(start.x + half, start.y + half);
    olderSample = lastSample;
    strokePos[0] = start.x + half;
    strokePos[1] = start.y + half;
    DrawStrokeSegment(SampleAt(end.x + half, end.y + half), strokeTip, foreColor, false, false, false, nullptr,
                      nullptr, false);
    const int result = CommitToolStroke(release, entry, toolReplay != 0, false);
    if (result != 0)
        return result;
    // Remembered only after a successful commit, and with the snapped points, so the next line
    // joins where this one was really drawn. A redone line updates these too.
    lineContinues = 1;
    lineStart = start;
    lineEnd = end;
    lineCarry = strokeCarry;
    return 0;
}

int DocumentWindow::DrawRectangle(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    const TabletStatus& release = toolRelease;
    // The two flags are compared, so shift reverses the setting: it centres a corner drag and
    // turns a centred one back into a corner drag.
    const VMRect r = DragRectangle(pressSample.position, release, (shapeFromCentre != 0) != (release.shift != 0));
    // Only a single pixel is refused; a drag along one axis still draws a flat rectangle.
    if (r.left == r.right && r.top == r.bottom)
        return 0;
    // For pixels 10 to 20 an odd tip runs from 10.5 to 20.5 through the pixel centres, an even one
    // from 10 to 21 along the outer edges.
    if (IsOddTip(strokeTip))
        TraceRectangle(*this, r.left + 0.5, r.top + 0.5, r.right + 0.5, r.bottom + 0.5, strokeTip, foreColor);
    else
        TraceRectangle(*this, r.left, r.top, r.right + 1, r.bottom + 1, strokeTip, foreColor);
    return CommitToolStroke(release, entry, toolReplay != 0, false);
}

int DocumentWindow::DrawFilledRectangle(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    const TabletStatus& release = toolRelease;
    const VMRect r = DragRectangle(pressSample.position, release, (shapeFromCentre != 0) != (release.shift != 0));
    if (r.left == r.right && r.top == r.bottom)
        return 0;
    // RenderFill gets the whole half-open rectangle here, while strokeRect holds just its part on
    // the canvas.
    const VMRect clip(r.left, r.top, r.right + 1, r.bottom + 1);
    BeginFillArea(*this, clip);
    const bool tile = strokeBrush.kind == kBrushTile;
    // The soft edge goes into the buffer before the fill. Tile brushes skip it and hand their tip
    // to RenderFill instead.
    if (!tile && shapeAntialias && edgeTip)
        TraceRectangle(*this, r.left + 0.5, r.top + 0.5, r.right + 0.5, r.bottom + 0.5, edgeTip, foreColor);
    if (strokeRect.IsSet())
        RenderFill(strokeRect, foreColor, int32_t(strokeTip->density * 65280.0f), &clip, 0, nullptr,
                   shapeAntialias != 0, tile ? strokeTip : nullptr, nullptr, 0, false, false);
    return CommitFilledShape(entry, FilledRectangleOutline, &r);
}

int DocumentWindow::DrawEllipse(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    EllipseShape e;
    BuildEllipse(pressSample.position, toolRelease, (shapeFromCentre != 0) != (toolRelease.shift != 0), e);
    if (e.points.count < 2)
        return 0;
    const std::vector<double> xy = EllipseOutline(e, strokeTip, false);
    std::vector<double> directions;
    // Directions are worked out only for a tip that follows the path; otherwise the vector stays
    // empty and null is passed.
    if (strokeTip->followDirection)
        directions = EllipseDirections(xy);
    TraceShapeOutline(int(xy.size() / 2), xy.data(), strokeTip, foreColor, true,
                      directions.empty() ? nullptr : directions.data());
    return CommitToolStroke(toolRelease, entry, toolReplay != 0, false);
}

int DocumentWindow::DrawFilledEllipse(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    EllipseShape e;
    BuildEllipse(pressSample.position, toolRelease, (shapeFromCentre != 0) != (toolRelease.shift != 0), e);
    if (e.points.count < 2)
        return 0;
    BeginFillArea(*this, TenthsToCanvas(e.box, width, height));
    const bool tile = strokeBrush.kind == kBrushTile;
    if (!tile && shapeAntialias && edgeTip) {
        // The outline is built for edgeTip, not strokeTip, since the two may differ in parity.
        const std::vector<double> xy = EllipseOutline(e, edgeTip, true);
        TraceShapeOutline(int(xy.size() / 2), xy.data(), edgeTip, foreColor, true, nullptr);
    }
    if (strokeRect.IsSet()) {
        // An ellipse is filled from its outline points, so no rectangle is passed; the points go
        // from tenths to whole pixels first.
        VMClassArray<VMPoint> spans;
        for (int i = 0; i < e.points.count; i++) {
            const VMPoint& p = e.points.data[i];
            AddSpanPoint(spans, VMPoint(SpanCoordinate(p.x, e.centre.x, e.fx, shapeAntialias != 0),
                                        SpanCoordinate(p.y, e.centre.y, e.fy, shapeAntialias != 0)));
        }
        RenderFill(strokeRect, foreColor, int32_t(strokeTip->density * 65280.0f), nullptr, spans.count, spans.data,
                   shapeAntialias != 0, tile ? strokeTip : nullptr, nullptr, 0, false, false);
    }
    // The offset is read only by FilledEllipseOutline, which CommitFilledShape calls after the
    // fill has been merged.
    e.offset = OutlineOffset(strokeTip, shapeOutlinePosition);
    return CommitFilledShape(entry, FilledEllipseOutline, &e);
}

int DocumentWindow::DrawPolygon(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    PolygonShape g;
    if (!BuildPolygon(pressSample.position, toolRelease, (shapeFromCentre != 0) != (toolRelease.shift != 0),
                      polygonSides, g))
        return 0;
    const std::vector<double> xy = PolygonOutline(g);
    TraceShapeOutline(int(xy.size() / 2), xy.data(), strokeTip, foreColor, true, nullptr);
    return CommitToolStroke(toolRelease, entry, toolReplay != 0, false);
}

int DocumentWindow::DrawFilledPolygon(KRHistoryData* entry)
{
    if (!strokeBuffer || !strokeTip)
        return -1;
    PolygonShape g;
    if (!BuildPolygon(pressSample.position, toolRelease, (shapeFromCentre != 0) != (toolRelease.shift != 0),
                      polygonSides, g))
        return 0;
    VMRect box;
    box.SetBounds(g.points.count, g.points.data, false);
    BeginFillArea(*this, TenthsToCanvas(box, width, height));
    const bool tile = strokeBrush.kind == kBrushTile;
    const std::vector<double> xy = PolygonOutline(g);
    if (!tile && shapeAntialias && edgeTip)
        TraceShapeOutline(int(xy.size() / 2), xy.data(), edgeTip, foreColor, true, nullptr);
    if (strokeRect.IsSet()) {
        // The polygon has only its corners, so its sides are first filled in with points in
        // tenths; rounding just the corners would lose the slopes between them.
        VMClassArray<VMPoint> line;
        const int n = g.points.count;
        for (int i = 0; i < n; i++) {
            // For i = 0 this is the last vertex, so the side that closes the polygon is included.
            const VMPoint& a = g.points.data[(i + n - 1) % n];
            const VMPoint& b = g.points.data[i];
            KRAddLinePoints(&line, a.x, a.y, b.x, b.y, false);
        }
        VMClassArray<VMPoint> spans;
        for (int i = 0; i < line.count; i++) {
            const VMPoint& p = line.data[i];
            // Polygons have no flip, so 0 is passed; the centre still decides which way each
            // coordinate is rounded.
            AddSpanPoint(spans, VMPoint(SpanCoordinate(p.x, g.centre.x, 0, shapeAntialias != 0),
                                        SpanCoordinate(p.y, g.centre.y, 0, shapeAntialias != 0)));
        }
        RenderFill(strokeRect, foreColor, int32_t(strokeTip->density * 65280.0f), nullptr, spans.count, spans.data,
                   shapeAntialias != 0, tile ? strokeTip : nullptr, nullptr, 0, false, false);
    }
    g.offset = OutlineOffset(strokeTip, shapeOutlinePosition);
    return CommitFilledShape(entry, FilledPolygonOutline, &g);
}
