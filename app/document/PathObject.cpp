/*
 * Keeps a vector path's cached geometry in step with its control points. Segment i runs from point
 * i to point i + 1, wrapping to point 0 on a closed path. Rebuild picks the stale segments and
 * RebuildSegment flattens them: once in canvas pixels with length and bounds, and, for a nonzero
 * scale, once more as screen pixels. UpdateBounds and MeasureSegment read those caches, so an edit
 * must mark its points dirty and be followed by Rebuild first. An open path carries kPathHandleEnd
 * on both ends, since IsClosed looks at the first point and Rebuild at the last.
 */
#include "app/document/PathObject.h"

#include <cmath>

#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerIndex.h"
#include "foundation/value/KRBezier.h"

namespace {

// Control points and handles are kept inside this range so the flattening stays finite.
constexpr float kCoordinateLimit = 500000.0f;
// A curve no longer than this gets no flattened points, and MeasureSegment then answers false for
// it.
constexpr double kMinCurveLength = 1e-6;
constexpr float kMinEdge = 1e-4f;
// The most steps one curved segment is cut into, on the canvas and on screen: between clamped points
// a curve may be millions of pixels long, and a step of more than a pixel then does no harm.
constexpr int kMaxCurveSteps = 1000000;

// About one step per pixel: a length of 2.5 gives 3 steps, 10.7 gives 10. The limit is compared as
// a double, before the cast, so a huge length cannot overflow the int.
int CurveSteps(double length)
{
    return length < 3.0 ? 3 : length > kMaxCurveSteps ? kMaxCurveSteps : int(length);
}

float Clamp(float v)
{
    return v < -kCoordinateLimit ? -kCoordinateLimit : (v > kCoordinateLimit ? kCoordinateLimit : v);
}

void ClampPoint(PathCP& p)
{
    p.x = Clamp(p.x);
    p.y = Clamp(p.y);
    p.inX = Clamp(p.inX);
    p.inY = Clamp(p.inY);
    p.outX = Clamp(p.outX);
    p.outY = Clamp(p.outY);
}

// Weights the four control points so that t = 0 gives q[0] and t = 1 gives q[3]. At t = 0.5 the
// weights are 0.125, 0.375, 0.375 and 0.125.
KRVector2Dbl Bezier(const KRVector2Dbl q[4], double t)
{
    const double s = 1.0 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return KRVector2Dbl{a * q[0].x + b * q[1].x + c * q[2].x + d * q[3].x,
                        a * q[0].y + b * q[1].y + c * q[2].y + d * q[3].y};
}

double CurveLength(const KRVector2Dbl q[4])
{
    // ref holds pointers into q, not copies, so q must stay alive through the call below.
    KRBezierRef ref;
    for (int k = 0; k < 4; k++)
        ref.p[k] = &q[k];
    return KRGetBezierLength(0.0, 1.0, ref);
}

} // namespace

float PathEdgeLength(const KRVector2& a, const KRVector2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    return d < kMinEdge ? 0.0f : d;
}

PathObject::PathObject(DocumentWindow* document) : LayerObjectDraw(document) {}

PathObject::PathObject(DocumentWindow* document, const char* text, int w, int h)
    : LayerObjectDraw(document, text, w, h)
{
}

PathObject::~PathObject()
{
    // Gives back the brush reference. During destruction the virtual call runs this class's
    // SetBrush.
    SetBrush(nullptr);
}

void PathObject::Clear()
{
    SetBrush(nullptr);
    points.RemoveAll();
    LayerObjectDraw::Clear();
}

uint32_t PathObject::GetTypeTag()
{
    return kLayerTagPath;
}

int PathObject::GetKind()
{
    return kLayerKindPath;
}

KRString PathObject::GetDisplayName()
{
    // Tested before the fill, so a rasterised path gets this label even when it is filled. A fill
    // mode set on an open path still shows as a line, because HasFill also asks for a closed
    // outline.
    if (rasterised)
        return FormatDisplayName("%s【描画】");
    return FormatDisplayName(HasFill() ? "%s【塗り】" : "%s【線】");
}

LayerObject* PathObject::Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int w, int h)
{
    // The name is passed on as a C string, so it is terminated before GetData.
    name.Terminate();
    auto* copy = new PathObject(owner, name.GetData(), w > 0 ? w : width, h > 0 ? h : height);
    // The trailing true selects the overload that also copies the points. A failed copy is deleted
    // here; a successful one belongs to the caller.
    if (!CopyTo(copy, copyPixels, copySubLayers, copySubLayerPixels, w, h, true)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool PathObject::IsPath(bool evenIfRasterised)
{
    return evenIfRasterised || !rasterised;
}

bool PathObject::IsUnrasterisedPath()
{
    return !rasterised;
}

void PathObject::SetRasterised(bool on)
{
    rasterised = on ? 1 : 0;
}

bool PathObject::CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                        int w, int h)
{
    return CopyTo(target, copyPixels, copySubLayers, copySubLayerPixels, w, h, true);
}

bool PathObject::CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                        int w, int h, bool withPoints)
{
    if (!LayerObjectDraw::CopyTo(target, copyPixels, copySubLayers, copySubLayerPixels, w, h))
        return false;
    // A target that is not a path still counts as success, but receives just what the base class
    // copied.
    auto* path = dynamic_cast<PathObject*>(target);
    if (!path || path == this)
        return true;
    path->rasterised = rasterised;
    path->length = length;
    path->lastScale = lastScale;
    path->fillMode = fillMode;
    path->fillArea = fillArea;
    path->fillSeed = fillSeed;
    path->fillColor = fillColor;
    path->gradationType = gradationType;
    path->gradationStart = gradationStart;
    path->gradationEnd = gradationEnd;
    path->contourOffset = contourOffset;
    path->contourScale = contourScale;
    path->gradationAlpha = gradationAlpha;
    path->gradationColor2 = gradationColor2;
    path->gradationAlpha2 = gradationAlpha2;
    path->gradationReverse = gradationReverse;
    // Goes through SetBrush so that the copy holds its own reference and drops the brush it had.
    path->SetBrush(fillBrush);
    // Without points the target keeps its own points and selection count, while the fill settings
    // above are replaced.
    if (withPoints) {
        path->selectedCount = selectedCount;
        path->points = points;
    }
    return true;
}

void PathObject::Move(int dx, int dy)
{
    for (int i = 0; i < points.GetCount(); i++) {
        // Both handles move with their point, which keeps the curve's shape.
        PathCP& p = points[i].point;
        p.x += float(dx);
        p.y += float(dy);
        p.inX += float(dx);
        p.inY += float(dy);
        p.outX += float(dx);
        p.outY += float(dy);
    }
    // Scale 0 with force renews the canvas polylines and bounds and leaves the screen points to a
    // later rebuild at a display scale.
    Rebuild(0.0, true);
    // The pixels inside the tiles stay as they are; shifting the rectangles carries the rendered
    // image along with the points.
    for (int i = 0; i < tiles.GetCount(); i++) {
        VMRect& r = tiles[i]->rect;
        r = VMRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    }
}

bool PathObject::IsClosed()
{
    // The first point decides, and a path without points counts as open.
    return points.GetCount() > 0 && points[0].point.handleMode != kPathHandleEnd;
}

bool PathObject::IsEndPoint(int index)
{
    return !IsClosed() && points.GetCount() > 0 && (index == 0 || index == points.GetCount() - 1);
}

bool PathObject::HasFill()
{
    return fillMode != kPathFillNone && IsClosed();
}

PathBrushObject* PathObject::GetBrush()
{
    return fillBrush;
}

void PathObject::SetBrush(PathBrushObject* brush)
{
    // The new brush is referenced before the old one is released. Setting the brush already held
    // would otherwise drop what may be its last reference before taking it again.
    if (brush)
        brush->AddRef();
    if (fillBrush)
        fillBrush->Release();
    fillBrush = brush;
}

int PathObject::SelectAllPoints(bool select)
{
    for (int i = 0; i < points.GetCount(); i++)
        points[i].selected = select;
    selectedCount = select ? points.GetCount() : 0;
    // The total number of points is returned, also when deselecting.
    return points.GetCount();
}

void PathObject::RecountSelected()
{
    int n = 0;
    for (int i = 0; i < points.GetCount(); i++)
        n += points[i].selected ? 1 : 0;
    // A hidden path reports 0, though its points keep their selected flags, so a recount after
    // showing it restores the number.
    selectedCount = visible ? n : 0;
}

void PathObject::ResetPoints()
{
    // Rebuild treats an empty screen cache as stale, so the next call with a nonzero scale fills
    // it again even if the scale is unchanged and nothing is dirty.
    for (int i = 0; i < points.GetCount(); i++)
        points[i].screenPoints.RemoveAll();
}

void PathObject::UpdateBounds(VMRect& rect)
{
    rect = VMRect(0, 0, -1, -1);
    const int n = points.GetCount();
    // Four points give four segments when closed and three when open. With no points this is -1
    // and the loop does not run, leaving the rectangle empty.
    const int segments = IsClosed() ? n : n - 1;
    for (int i = 0; i < segments; i++) {
        if (points[i].bounds.IsSet())
            rect.Union(points[i].bounds);
    }
}

// A segment whose geometry could not be stored is left empty and dirty, so a later rebuild tries it
// again; the rest of the path is still brought up to date.
bool PathObject::Rebuild(double scale, bool force)
{
    const int n = points.GetCount();
    if (n == 0)
        return true;
    bool ok = true;
    // kLeave touches no screen points, kAll renews them for the segments it visits, and kNeeded
    // renews them where a segment is dirty or its cache is empty.
    enum { kLeave, kAll, kNeeded } mode = kNeeded;
    if (scale == 0.0)
        mode = kLeave;
    else if (scale != lastScale || force)
        mode = kAll;
    bool anyPolyline = false;
    bool previousTreated = false;
    for (int i = 0; i < n; i++) {
        const int j = i + 1 < n ? i + 1 : 0;
        PathCPData& data = points[i];
        // The last point of an open path starts no segment, so its caches are emptied instead of
        // being joined back to point 0.
        if (i == n - 1 && data.point.handleMode == kPathHandleEnd) {
            data.polyline.RemoveAll();
            data.screenPoints.RemoveAll();
            data.dirty = 0;
            break;
        }
        // A segment depends on both its ends. With five points and point 2 dirty, segment 1 sees
        // the flag on its far end and segment 2 on its own point, so both are rebuilt.
        const bool dirty = data.dirty || points[j].dirty;
        bool polyline = force || data.polyline.GetCount() == 0;
        bool screen = mode == kAll || data.screenPoints.count == 0;
        if (dirty) {
            polyline = true;
            screen = mode != kLeave;
        }
        // An empty screen cache asked for a rebuild above; without a display scale that request is
        // withdrawn.
        if (mode == kLeave && !dirty)
            screen = false;
        if (!polyline && !screen) {
            previousTreated = false;
            continue;
        }
        data.dirty = 0;
        if (!previousTreated)
            ClampPoint(data.point);
        if (points[j].dirty)
            ClampPoint(points[j].point);
        // Remembers that the far point was clamped just now, so the next round need not clamp it
        // again as its start.
        previousTreated = points[j].dirty != 0;
        if (!RebuildSegment(i, j, polyline, screen, scale)) {
            data.dirty = 1;
            ok = false;
        }
        anyPolyline = anyPolyline || polyline;
    }
    // The total is summed afresh instead of adjusted, so it cannot drift; a segment that failed
    // adds 0.
    if (anyPolyline) {
        length = 0.0;
        for (int i = 0; i < n; i++)
            length += points[i].length;
    }
    // After a call with scale 0 this no longer equals any display scale, so the next call with a
    // nonzero scale takes kAll and renews the screen points that were left behind.
    lastScale = scale;
    return ok;
}

// False when the polyline or the screen points could not be stored; both are then left empty.
bool PathObject::RebuildSegment(int i, int j, bool polyline, bool screen, double scale)
{
    PathCPData& data = points[i];
    const PathCP& a = data.point;
    const PathCP& b = points[j].point;
    // Emptied before anything is computed, so a curve too short to flatten ends with empty caches
    // instead of its old shape.
    if (polyline) {
        data.polyline.RemoveAll();
        data.length = 0.0;
        data.bounds = VMRect(0, 0, -1, -1);
    }
    if (screen) {
        data.screenPoints.RemoveAll();
        data.screenBounds = VMRect(0, 0, -1, -1);
    }
    // Drops whatever this call was asked to build: if the screen points fail after the polyline
    // succeeded, the polyline and its length go too. The bounds are still the empty ones set
    // above.
    auto fail = [&]() {
        if (polyline) {
            data.polyline.RemoveAll();
            data.length = 0.0;
        }
        if (screen)
            data.screenPoints.RemoveAll();
        return false;
    };
    // The flag of the starting point decides for the segment, and the handles are then ignored.
    if (a.straight) {
        if (polyline) {
            if (!data.polyline.SetSize(2))
                return fail();
            data.polyline[0] = KRVector2{a.x, a.y};
            data.polyline[1] = KRVector2{b.x, b.y};
            data.length = PathEdgeLength(data.polyline[0], data.polyline[1]);
        }
        if (screen) {
            if (data.screenPoints.Add(VMPoint(int32_t(a.x * scale), int32_t(a.y * scale))) < 0 ||
                data.screenPoints.Add(VMPoint(int32_t(b.x * scale), int32_t(b.y * scale))) < 0)
                return fail();
        }
    } else {
        // The cubic runs from a through a's outgoing handle and b's incoming handle to b.
        const KRVector2Dbl q[4] = {{a.x, a.y}, {a.outX, a.outY}, {b.inX, b.inY}, {b.x, b.y}};
        double curveLength = CurveLength(q);
        if (curveLength > kMinCurveLength) {
            if (polyline) {
                // Steps follow the canvas length, so zooming does not alter this polyline. A
                // length of 10.7 gives 10 steps and 11 points, evenly spaced in t; MeasureSegment
                // relies on that spacing.
                const int steps = CurveSteps(curveLength);
                if (!data.polyline.SetSize(steps + 1))
                    return fail();
                KRVector2* line = data.polyline.GetData();
                line[0] = KRVector2{a.x, a.y};
                for (int k = 1; k <= steps; k++) {
                    const KRVector2Dbl p = Bezier(q, double(k) / steps);
                    line[k] = KRVector2{float(p.x), float(p.y)};
                    data.length += PathEdgeLength(line[k - 1], line[k]);
                }
            }
            if (screen) {
                KRVector2Dbl s[4];
                for (int k = 0; k < 4; k++)
                    s[k] = KRVector2Dbl{q[k].x * scale, q[k].y * scale};
                if (scale > 1.0)
                    curveLength = CurveLength(s) / scale;
                // The count follows the canvas length here too. At scale 0.25 a curve of 100
                // canvas pixels still takes 100 steps across about 25 screen pixels, and the
                // repeated pixels are skipped below.
                const int m = CurveSteps(curveLength);
                const double step = 1.0 / m;
                VMPoint last(int32_t(s[0].x), int32_t(s[0].y));
                VMPoint beforeLast = last;
                bool haveBefore = false;
                // Room for every point at once: growing step by step would copy the cache over and over.
                if (!data.screenPoints.SetCount(-(m + 1)) || data.screenPoints.Add(last) < 0)
                    return fail();
                // Pixels (5,5), (6,5), (6,6) show the stair rule: the third is diagonal to the
                // first and shares x with the second, so (6,5) is removed. The count test keeps
                // the cache's sole point from being removed.
                for (int k = 1; k <= m; k++) {
                    const KRVector2Dbl p = Bezier(s, k * step);
                    const VMPoint pt(int32_t(p.x), int32_t(p.y));
                    if (pt.x == last.x && pt.y == last.y)
                        continue;
                    // A stair step: the last point only joins two diagonal neighbours, drop it.
                    if (haveBefore && std::abs(pt.x - beforeLast.x) == 1 && std::abs(pt.y - beforeLast.y) == 1 &&
                        (pt.x == last.x || pt.y == last.y) && data.screenPoints.count > 1)
                        data.screenPoints.RemoveAt(data.screenPoints.count - 1);
                    data.screenPoints.Add(pt); // within the room made above
                    beforeLast = last;
                    last = pt;
                    haveBefore = true;
                }
            }
        }
    }
    if (polyline)
        data.bounds.SetBoundsFloat(data.polyline.GetCount(), data.polyline.GetData());
    if (screen)
        data.screenBounds.SetBounds(data.screenPoints.count, data.screenPoints.GetData(), false);
    return true;
}

// Measures against the cached polyline and yields t from 0 to 1. nearX and nearY go together: when
// nearX is given, nearY is written as well.
bool PathObject::MeasureSegment(int i, float px, float py, double& distance, double& t, float* nearX, float* nearY)
{
    const PathCPData& data = points[i];
    const int count = data.polyline.GetCount();
    if (data.point.straight) {
        if (count != 2)
            return false;
        const KRVector2& a = data.polyline[0];
        const KRVector2& b = data.polyline[1];
        t = KRProjectPointOnLine(KRVector2Dbl{px, py}, KRVector2Dbl{a.x, a.y}, KRVector2Dbl{b.x, b.y}, nullptr);
        // Beyond an end the distance is taken to that end. For a segment from (0,0) to (10,0) and
        // the point (13,4), t falls from 1.3 to 1 and the distance is 5.
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const float x = a.x + (b.x - a.x) * float(t), y = a.y + (b.y - a.y) * float(t);
        distance = PathEdgeLength(KRVector2{px, py}, KRVector2{x, y});
        if (nearX) {
            *nearX = x;
            *nearY = y;
        }
        return true;
    }
    if (count == 0)
        return false;
    const KRVector2 p{px, py};
    double d = 0.0;
    const int k = p.FindNearest(count, data.polyline.GetData(), &d);
    if (k < 0)
        return false;
    distance = PathEdgeLength(p, data.polyline[k]);
    // The nearest stored vertex stands for the nearest spot on the curve. Because the vertices are
    // evenly spaced in t, vertex 3 of 11 is t = 0.3.
    t = count > 1 ? double(k) / (count - 1) : 0.0;
    if (nearX) {
        *nearX = data.polyline[k].x;
        *nearY = data.polyline[k].y;
    }
    return true;
}
