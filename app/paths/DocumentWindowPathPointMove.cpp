// The moves of a drag of one part of the edited path: a control point (with both handles, or without
// them under Ctrl), one direction handle or the line to it, or a segment, translated or bent. Every
// move starts again from the copies the press saved, so the result depends only on them and the
// pointer, never on the moves before; only the touched points are written (and marked for
// flattening), and nothing is drawn into the layer until the release.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathPointDrag.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KRVector.h"

namespace {

// A straight segment counts as if its handle sat a third of the way along it (the f32 value).
constexpr float kThird = 0.333333f;
constexpr double kDirectionEpsilon = 1e-6;
// A grab on a handle line nearer to its point than this (a single-precision 1e-4) pulls the handle
// one for one.
constexpr double kHandleLineNear = double(1e-4f);
constexpr int kLineTool = 1;
// An open end laid within 3 canvas pixels of the other end closes the path.
constexpr int kCloseReachSquared = 9;

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

Point2 operator+(Point2 a, Point2 b)
{
    return {a.x + b.x, a.y + b.y};
}

Point2 operator-(Point2 a, Point2 b)
{
    return {a.x - b.x, a.y - b.y};
}

Point2 operator*(Point2 a, double f)
{
    return {a.x * f, a.y * f};
}

double Length(Point2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The unit vector, (0, 0) for a vector shorter than 1e-6.
Point2 Unit(Point2 v)
{
    const double length = Length(v);
    return length < kDirectionEpsilon ? Point2{} : Point2{v.x / length, v.y / length};
}

Point2 PositionOf(const PathCP& p)
{
    return {p.x, p.y};
}

// The handle of a point once the other one is set to h, as its mode couples them: mirrored
// (symmetric), in line at its own length (smooth; `other` the handle's place before), or as it was
// (`kept`: corners and end points).
Point2 Partner(int mode, Point2 o, Point2 h, Point2 other, Point2 kept)
{
    if (mode == kPathHandleSymmetric)
        return {2.0 * o.x - h.x, 2.0 * o.y - h.y};
    if (mode == kPathHandleSmooth) {
        double length = Length(other - o);
        if (length < kDirectionEpsilon)
            length = 0.0;
        return o + Unit(o - h) * length;
    }
    return kept;
}

// The drag's view of the edited path: the grabbed point i, its neighbours (-1 past the ends of an
// open path) and the points as the press found them.
struct Grab {
    Grab(DocumentWindow& document, PathObject& edited)
        : d(document), path(edited), n(edited.points.GetCount()), i(document.pathSelectStatus.point),
          part(document.pathSelectStatus.part)
    {
        const int last = n - 1;
        const bool closed = edited.IsClosed();
        prev = i > 0 ? i - 1 : (closed ? last : -1);
        next = i < last ? i + 1 : (closed ? 0 : -1);
    }
    // Point k as it was at the press: the grabbed points from their copies, the others live (a drag
    // never writes them).
    const PathCP& At(int k) const
    {
        if (k == i)
            return d.savedPoints[0].point;
        if (part == kPathHitSegment && k == next && d.savedPoints.GetCount() > 1)
            return d.savedPoints[1].point;
        return path.points[k].point;
    }
    // Writes point k's place and handles (f32), marks its segment and the one ending at it.
    void Put(int k, Point2 at, Point2 in, Point2 out) const
    {
        PlacedPoint(at.x, at.y, in.x, in.y, out.x, out.y).Store(path, k);
    }

    DocumentWindow& d;
    PathObject& path;
    int n;
    int i;
    int part;
    int prev = -1;
    int next = -1;
};

// The grabbed point's handles as the drag uses them: a straight segment's side sits a third of the
// way along it, and a free end mirrors the third point towards its only neighbour. Differences in
// f32, as the points are kept.
void EffectiveHandles(const Grab& g, Point2& in, Point2& out)
{
    const PathCP& o = g.At(g.i);
    if (g.prev >= 0 && g.At(g.prev).straight) {
        const PathCP& p = g.At(g.prev);
        in = {o.x + (p.x - o.x) * kThird, o.y + (p.y - o.y) * kThird};
    } else if (g.prev < 0 && g.next >= 0) {
        const PathCP& q = g.At(g.next);
        in = {o.x + (o.x - q.x) * kThird, o.y + (o.y - q.y) * kThird};
    } else {
        in = {o.inX, o.inY};
    }
    if (g.next >= 0 && o.straight) {
        const PathCP& q = g.At(g.next);
        out = {o.x + (q.x - o.x) * kThird, o.y + (q.y - o.y) * kThird};
    } else if (g.next < 0 && g.prev >= 0) {
        const PathCP& p = g.At(g.prev);
        out = {o.x + (o.x - p.x) * kThird, o.y + (o.y - p.y) * kThird};
    } else {
        out = {o.outX, o.outY};
    }
}

// The line a Ctrl drag of a point keeps it on: through both neighbours when both its segments are
// straight, else along its one straight segment. False without one, or when it has no direction.
bool ConstraintLine(const Grab& g, Point2& through, Point2& direction)
{
    const PathCP& o = g.At(g.i);
    const bool inStraight = g.prev >= 0 && g.At(g.prev).straight;
    const bool outStraight = g.next >= 0 && o.straight;
    Point2 a, b;
    if (inStraight && outStraight) {
        a = PositionOf(g.At(g.prev));
        b = PositionOf(g.At(g.next));
    } else if (outStraight) {
        a = PositionOf(o);
        b = PositionOf(g.At(g.next));
    } else if (inStraight) {
        a = PositionOf(g.At(g.prev));
        b = PositionOf(o);
    } else {
        return false;
    }
    if (Length(b - a) < kDirectionEpsilon)
        return false;
    through = a;
    direction = Unit(b - a);
    return true;
}

// The foot of the perpendicular from q on the line: the line and the perpendicular through q solved
// by Cramer's rule; false (foot untouched) for a determinant within 1e-6 of 0.
bool ProjectOntoLine(Point2 through, Point2 u, Point2 q, Point2& foot)
{
    const double a1 = -u.y, b1 = u.x, c1 = a1 * through.x + b1 * through.y;
    const double a2 = u.x, b2 = u.y, c2 = a2 * q.x + b2 * q.y;
    const double det = a1 * b2 - a2 * b1;
    if (det > -kDirectionEpsilon && det < kDirectionEpsilon)
        return false;
    foot = {(c1 * b2 - c2 * b1) / det, (a1 * c2 - a2 * c1) / det};
    return true;
}

const ToolOptions* Options()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar ? &main->modeToolBar->options : nullptr;
}

int CurrentTool()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar ? main->modeToolBar->currentTool : -1;
}

// The path under a canvas point for the drag to snap to: the edited layer first, from the edited path
// on (the grabbed point or segment left out), then the other live path layers. False when nothing
// with a place is hit.
bool HitForSnap(DocumentWindow& d, float x, float y, bool pointsOnly, int excludedPoint, int excludedSegment,
                PathSelectStatus& hit)
{
    const int layer = d.editPathIndex.layer;
    const int subLayer = d.editPathIndex.subLayer;
    auto* owner = layer >= 0 && layer < d.layers.GetCount() ? dynamic_cast<LayerObjectPath*>(d.layers[layer])
                                                             : nullptr;
    if (owner && owner->IsPathLayer(false) && !owner->editDisabled && d.zoom > 0 &&
        owner->HitTestPaths(x, y, 100.0 / d.zoom, &hit, false, false, pointsOnly, false, subLayer, excludedPoint,
                            excludedSegment, subLayer, true)) {
        hit.layer = layer;
        return hit.part != kPathHitNone;
    }
    d.HitTestPaths(hit, layer, x, y, false, false, pointsOnly, false, subLayer, excludedPoint, excludedSegment,
                   false);
    return hit.layer >= 0 && hit.part != kPathHitNone;
}

// Where a hit snaps to: its control point with pointsOnly (point gets its index), else its place.
bool SnapTarget(DocumentWindow& d, const PathSelectStatus& hit, bool pointsOnly, Point2& target, int& point)
{
    point = -1;
    if (!pointsOnly)
        return hit.GetPosition(d.layers, target.x, target.y);
    point = hit.GetPointIndex(d.layers, target.x, target.y);
    return point >= 0;
}

// The crossing of the constraint line with the hit path nearest to `aim`; the first of equals.
bool NearestCrossing(DocumentWindow& d, const PathSelectStatus& hit, Point2 through, Point2 u, Point2 aim,
                     Point2& target)
{
    PathObject* other = hit.GetPath(d.layers, true);
    KRArray<KRVector2Dbl> crossings;
    const double a = -u.y, b = u.x, c = -(a * through.x + b * through.y);
    if (!other || !other->IntersectLine(a, b, c, crossings))
        return false;
    bool found = false;
    double best = 0.0;
    for (int k = 0; k < crossings.GetCount(); k++) {
        double distance = Length(Point2{crossings[k].x, crossings[k].y} - aim);
        if (distance < kDirectionEpsilon)
            distance = 0.0;
        if (!found || distance < best) {
            found = true;
            best = distance;
            target = {crossings[k].x, crossings[k].y};
        }
    }
    return found;
}

// The translated segment's ends tested against the paths and then the grid; the offset of the end
// that snapped (the nearer one when both did), or d unchanged.
Point2 SnapSegmentEnds(const Grab& g, const TabletStatus& sample, Point2 d, bool pathSnap, bool gridSnap)
{
    DocumentWindow& document = g.d;
    const ToolOptions* options = Options();
    const int ends[2] = {g.i, g.next};
    Point2 offset[2];
    bool hit[2] = {false, false};
    int joinTarget[2] = {-1, -1};
    PathSelectStatus hits[2];
    Point2 displaced[2];
    for (int e = 0; e < 2; e++) {
        const PathCP& saved = document.savedPoints[e].point;
        displaced[e] = {float(saved.x + d.x), float(saved.y + d.y)};
        if (!pathSnap || !HitForSnap(document, float(displaced[e].x), float(displaced[e].y), sample.shift != 0, -1,
                                     g.i, hits[e]))
            continue;
        Point2 target;
        int point = -1;
        if (!SnapTarget(document, hits[e], sample.shift != 0, target, point))
            continue;
        hit[e] = true;
        offset[e] = target - PositionOf(saved);
        if (sample.shift && options && options->pathConnect &&
            document.editPathIndex.CanJoinEnd(document.layers, ends[e], hits[e].layer, hits[e].subLayer, point))
            joinTarget[e] = point;
    }
    int winner = -1;
    if (hit[0] && hit[1])
        winner = Length(offset[1]) < Length(offset[0]) ? 1 : 0;
    else if (hit[0] || hit[1])
        winner = hit[0] ? 0 : 1;
    if (winner >= 0) {
        if (joinTarget[winner] >= 0) {
            document.dragJoinPoint = ends[winner];
            document.dragJoinTarget = PathLayerIndex(hits[winner].layer, hits[winner].subLayer, joinTarget[winner]);
        }
        return offset[winner];
    }
    if (!gridSnap)
        return d;
    double snapped[2][2];
    for (int e = 0; e < 2; e++) {
        const double at[2] = {displaced[e].x, displaced[e].y};
        if (!document.SnapToGridDbl(snapped[e], at))
            return d;
    }
    const double moved0 = Length(Point2{snapped[0][0], snapped[0][1]} - displaced[0]);
    const double moved1 = Length(Point2{snapped[1][0], snapped[1][1]} - displaced[1]);
    const int e = moved1 < moved0 ? 1 : 0;
    return Point2{snapped[e][0], snapped[e][1]} - PositionOf(document.savedPoints[e].point);
}

// A handle, or the line to it, dragged (inSide: the in handle); the other handle follows the mode.
void MoveHandle(const Grab& g, const TabletStatus& sample, Point2 s, Point2 p, Point2 d, Point2 in0, Point2 out0)
{
    const PathCP& saved = g.At(g.i);
    const bool inSide = g.part == kPathHitInHandle || g.part == kPathHitInHandleLine;
    const bool lineGrab = g.part == kPathHitInHandleLine || g.part == kPathHitOutHandleLine;
    const Point2 o = PositionOf(saved);
    const Point2 own = inSide ? in0 : out0;
    const Point2 other = inSide ? out0 : in0;
    const double length = Length(own - o);
    const Point2 u = Unit(own - o);
    const KRVector2Dbl origin{o.x, o.y}, direction{u.x, u.y};
    double factor = 1.0;
    if (lineGrab) {
        const double f = KRProjectPointOnRay(KRVector2Dbl{s.x, s.y}, origin, direction, length, nullptr);
        if (f >= kHandleLineNear)
            factor = 1.0 / f;
    }
    int mode = saved.handleMode;
    if (sample.ctrl && mode != kPathHandleEnd)
        mode = mode == kPathHandleCorner ? kPathHandleSmooth : kPathHandleCorner;
    Point2 h;
    if (sample.shift && !sample.alt) {
        const double f2 = KRProjectPointOnRay(KRVector2Dbl{p.x, p.y}, origin, direction, length, nullptr);
        h = o + (own - o) * (f2 * factor);
    } else if (sample.alt && !sample.shift) {
        const Point2 from = Unit(s - o), to = Unit(p - o);
        const double angle = KRGetVectorAngle(KRVector2Dbl{from.x, from.y}, KRVector2Dbl{to.x, to.y});
        const KRMatrix4 turn = MakeTurnAbout(o.x, o.y, angle, 1.0);
        h = own;
        TransformPoint(turn, h.x, h.y);
    } else {
        h = own + d * factor;
    }
    const Point2 kept = inSide ? Point2{saved.outX, saved.outY} : Point2{saved.inX, saved.inY};
    const Point2 partner = Partner(mode, o, h, other, kept);
    g.Put(g.i, o, inSide ? h : partner, inSide ? partner : h);
    g.path.points[g.i].point.handleMode = uint8_t(mode);
}

// The segment bent so that its point at the grab's parameter moves by exactly d: each handle takes
// a share weighted by its Bernstein weight cubed, so the handle nearer the grab moves more.
void BendSegment(const Grab& g, double t, Point2 d, Point2 in0)
{
    const PathCP& a = g.At(g.i);
    const PathCP& b = g.At(g.next);
    Point2 h1{a.outX, a.outY}, h2{b.inX, b.inY};
    if (a.straight) {
        h1 = {a.x + (b.x - a.x) * (1.0f / 3.0f), a.y + (b.y - a.y) * (1.0f / 3.0f)};
        h2 = {a.x + (b.x - a.x) * (2.0f / 3.0f), a.y + (b.y - a.y) * (2.0f / 3.0f)};
    }
    const double b1 = 3.0 * (1.0 - t) * (1.0 - t) * t;
    const double b2 = 3.0 * (1.0 - t) * t * t;
    Point2 d1, d2;
    if (b1 >= b2) {
        const double ratio = b2 / b1;
        const double r = ratio * ratio * ratio;
        d1 = d * (1.0 / (b1 + r * b2));
        d2 = d1 * r;
    } else {
        const double ratio = b1 / b2;
        const double r = ratio * ratio * ratio;
        d2 = d * (1.0 / (b2 + r * b1));
        d1 = d2 * r;
    }
    const Point2 out = h1 + d1;
    const Point2 in = h2 + d2;
    const Point2 nextAt = PositionOf(b);
    const Point2 nextOut = Partner(b.handleMode, nextAt, in, Point2{b.outX, b.outY}, Point2{b.outX, b.outY});
    g.Put(g.next, nextAt, in, nextOut);
    const Point2 o = PositionOf(a);
    const Point2 pointIn = Partner(a.handleMode, o, out, in0, Point2{a.inX, a.inY});
    g.Put(g.i, o, pointIn, out);
    g.path.points[g.i].point.straight = 0;
}

} // namespace

KRMatrix4 MakeTurnAbout(double cx, double cy, double angle, double scale)
{
    KRMatrix4 to, turn, size, back;
    for (KRMatrix4* m : {&to, &turn, &size, &back})
        m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0;
    to.m[12] = -cx;
    to.m[13] = -cy;
    const double c = std::cos(angle), s = std::sin(angle);
    turn.m[0] = c;
    turn.m[1] = s;
    turn.m[4] = -s;
    turn.m[5] = c;
    size.m[0] = size.m[5] = scale;
    back.m[12] = cx;
    back.m[13] = cy;
    // Multiply puts its argument first: the product is built from the last factor back.
    KRMatrix4 m = back;
    m.Multiply(size);
    m.Multiply(turn);
    m.Multiply(to);
    return m;
}

void TransformPoint(const KRMatrix4& m, double& x, double& y)
{
    const double tx = x * m.m[0] + y * m.m[4] + m.m[12];
    const double ty = x * m.m[1] + y * m.m[5] + m.m[13];
    x = tx;
    y = ty;
}

// The offset is measured between the window points of the press and of the sample, mapped to the
// canvas in double precision, so that a zoomed-in view moves by fractions of a canvas pixel.
void MoveGrabbedPathPart(DocumentWindow& document, const TabletStatus& sample)
{
    PathObject* edited = document.editPathObject;
    if (!edited)
        return;
    const Grab g(document, *edited);
    const int saved = document.savedPoints.GetCount();
    if (g.i < 0 || g.i >= g.n || saved < 1 || (g.part == kPathHitSegment && (saved < 2 || g.next < 0)))
        return;
    document.dragClosesPath = 0;
    document.dragJoinPoint = -1;
    document.dragJoinTarget.Reset();

    Point2 s, p;
    document.WindowToCanvas(document.pressSample.windowPosition.x, document.pressSample.windowPosition.y, s.x, s.y);
    document.WindowToCanvas(sample.windowPosition.x, sample.windowPosition.y, p.x, p.y);
    Point2 d = p - s;
    const Point2 o = PositionOf(g.At(g.i));
    Point2 in0, out0;
    EffectiveHandles(g, in0, out0);

    const ToolOptions* options = Options();
    const int part = g.part;
    Point2 through, direction;
    const bool line = sample.ctrl && part == kPathHitPoint && CurrentTool() == kLineTool &&
                      ConstraintLine(g, through, direction);
    const Point2 pointer{sample.x, sample.y};
    if (line) {
        Point2 foot;
        if (ProjectOntoLine(through, direction, pointer, foot))
            d = foot - o;
    }
    const bool straight = g.At(g.i).straight != 0;
    const bool translate = part == kPathHitSegment && (straight != (sample.ctrl != 0));
    const bool pathSnap = (options && options->snapToPath) != (sample.alt != 0);
    const bool gridSnap = options && options->snapToGrid && !line;

    // Closing: an open end laid onto the other end.
    bool snapped = false;
    if (pathSnap && part == kPathHitPoint && !line && edited->IsEndPoint(g.i) && g.n >= 2 &&
        document.editPathIndex.GetPathLayer(document.layers) && document.editPathIndex.GetPath(document.layers, false)) {
        const PathCP& other = edited->points[g.i == 0 ? g.n - 1 : 0].point;
        const int dx = int32_t(other.x) - sample.position.x;
        const int dy = int32_t(other.y) - sample.position.y;
        if (dx * dx + dy * dy <= kCloseReachSquared) {
            d = {float(other.x - float(o.x)), float(other.y - float(o.y))};
            document.dragClosesPath = 1;
            snapped = true;
        }
    }
    bool target = false;
    if (!snapped && pathSnap && (part == kPathHitPoint || part == kPathHitSegment)) {
        PathSelectStatus hit;
        const bool shift = sample.shift != 0;
        if (HitForSnap(document, sample.x, sample.y, shift, part == kPathHitPoint ? g.i : -1,
                       part == kPathHitSegment ? g.i : -1, hit)) {
            Point2 at;
            int point = -1;
            if (line)
                target = NearestCrossing(document, hit, through, direction, o + d, at);
            else
                target = SnapTarget(document, hit, shift, at, point);
            if (target && shift && !line && options && options->pathConnect && part == kPathHitPoint) {
                PathObject* other = hit.GetPath(document.layers, true);
                const bool sameLayer = document.editPathIndex.layer < 0 || hit.layer == document.editPathIndex.layer;
                if (other && edited->IsEndPoint(g.i) && other->IsEndPoint(point) && sameLayer &&
                    hit.subLayer != document.editPathIndex.subLayer) {
                    document.dragJoinPoint = g.i;
                    document.dragJoinTarget = PathLayerIndex(hit.layer, hit.subLayer, point);
                }
            }
            if (target)
                d = part == kPathHitPoint ? at - o : d + (at - pointer);
        }
    }
    if (!snapped && !target) {
        if (part == kPathHitPoint && gridSnap) {
            double grid[2];
            const double at[2] = {sample.x, sample.y};
            if (document.SnapToGridDbl(grid, at))
                d = Point2{grid[0], grid[1]} - o;
        } else if (translate) {
            d = SnapSegmentEnds(g, sample, d, pathSnap, gridSnap);
        }
    }

    switch (part) {
    case kPathHitPoint: {
        const bool keepHandles = sample.ctrl && !line;
        g.Put(g.i, o + d, keepHandles ? in0 : in0 + d, keepHandles ? out0 : out0 + d);
        const uint8_t mode = g.At(g.i).handleMode;
        edited->points[g.i].point.handleMode = keepHandles && mode != kPathHandleEnd ? kPathHandleCorner : mode;
        break;
    }
    case kPathHitInHandle:
    case kPathHitOutHandle:
    case kPathHitInHandleLine:
    case kPathHitOutHandleLine:
        MoveHandle(g, sample, s, p, d, in0, out0);
        break;
    case kPathHitSegment:
        if (translate) {
            const PathCP& b = g.At(g.next);
            g.Put(g.i, o + d, in0 + d, out0 + d);
            g.Put(g.next, Point2{b.x, b.y} + d, Point2{b.inX, b.inY} + d, Point2{b.outX, b.outY} + d);
            // A bend made by an earlier move (Ctrl changed since) is undone with the flag.
            edited->points[g.i].point.straight = g.At(g.i).straight;
        } else {
            const double t = document.pathSelectStatus.parameter;
            if (t >= kDirectionEpsilon && t <= 1.0 - kDirectionEpsilon)
                BendSegment(g, t, d, in0);
        }
        break;
    default:
        break;
    }
}
