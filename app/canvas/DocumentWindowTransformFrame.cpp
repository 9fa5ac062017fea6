#include <cmath>
#include <cstdlib>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-6;
// Half sizes of the corner squares and of the pivot diamond, in window pixels.
constexpr int kLargeHandle = 6;
constexpr int kSmallHandle = 3;
constexpr int kPivotHalf = 8;
// Two points closer than this on both axes make their handles crowd each other.
constexpr int kNear = 13;

KRVector2Dbl Vec(double x, double y)
{
    KRVector2Dbl v;
    v.x = x;
    v.y = y;
    return v;
}

KRVector2Dbl Sub(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return Vec(a.x - b.x, a.y - b.y);
}

double Cross(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return a.x * b.y - a.y * b.x;
}

double Dot(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return a.x * b.x + a.y * b.y;
}

// A vector too short to have a direction counts as (0, 0).
KRVector2Dbl Unit(const KRVector2Dbl& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length < kTiny)
        return Vec(0.0, 0.0);
    return Vec(v.x / length, v.y / length);
}

bool IsZero(const KRVector2Dbl& v)
{
    return v.x == 0.0 && v.y == 0.0;
}

bool Near(const VMPoint& a, const VMPoint& b)
{
    return std::abs(a.x - b.x) < kNear && std::abs(a.y - b.y) < kNear;
}

// Where the segments a0-a1 and b0-b1 meet, when their lines cross inside both.
bool SegmentsCross(const KRVector2Dbl& a0, const KRVector2Dbl& a1, const KRVector2Dbl& b0, const KRVector2Dbl& b1)
{
    const KRVector2Dbl da = Sub(a1, a0);
    const KRVector2Dbl db = Sub(b1, b0);
    if (std::fabs(Cross(Unit(da), Unit(db))) < kTiny)
        return false;
    const double denominator = Cross(da, db);
    if (denominator == 0.0)
        return false;
    const KRVector2Dbl w = Sub(b0, a0);
    const double s = Cross(w, db) / denominator;
    const double t = Cross(w, da) / denominator;
    return s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
}

// The angle of v with y growing downward, in [-pi, pi); a vector without direction gives pi / 2.
double ScreenAngle(const KRVector2Dbl& v)
{
    const KRVector2Dbl u = Unit(v);
    double x = u.x;
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    double a = std::acos(x);
    if (u.y < 0.0)
        a = 2.0 * kPi - a;
    while (a >= kPi)
        a -= 2.0 * kPi;
    return a;
}

int RotationCursor(double a)
{
    if (a > kPi / 2)
        return 8;
    if (a >= 0.0 && a < kPi / 2)
        return 9;
    if (a < -kPi / 2)
        return 7;
    return 6;
}

int DirectionCursor(double a)
{
    const double e = kPi / 8;
    if ((a >= -e && a < e) || a < -7 * e || a >= 7 * e)
        return 3;
    if ((a >= e && a < 3 * e) || (a >= -7 * e && a < -5 * e))
        return 5;
    if ((a >= 3 * e && a < 5 * e) || (a >= -5 * e && a < -3 * e))
        return 2;
    return 4;
}

// The directions from each of count points to the next, the last back to the first.
void SetDirections(TransformHull& hull)
{
    for (int i = 0; i < hull.count; i++)
        hull.directions[i] = Unit(Sub(hull.points[(i + 1) % hull.count], hull.points[i]));
}

template <class T>
void Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

} // namespace

// Erases the frame as last drawn and, unless eraseOnly, draws it at the current corners. A repaint
// that has already overwritten the frame unsets frameWindowRect first so that it is not erased twice.
void DocumentWindow::UpdateTransformFrame(bool eraseOnly, bool invalidate)
{
    KRWin32DIB* frame = GetFrameBuffer();
    VMRect dirty;
    if (frameWindowRect.IsSet()) {
        DrawTransformFrame();
        dirty = frameWindowRect;
        frameWindowRect = VMRect();
    }
    if (eraseOnly || transformState == 0 || !frame) {
        if (eraseOnly)
            ShowSelectionSize(nullptr);
    } else {
        if (!pivotSet) {
            transformPivot[0] = (transformCorners[0] + transformCorners[2] + transformCorners[4] + transformCorners[6]) / 4;
            transformPivot[1] = (transformCorners[1] + transformCorners[3] + transformCorners[5] + transformCorners[7]) / 4;
        }
        // Above 100 % a canvas pixel spans several window pixels; the frame runs through their centres.
        const int offset = zoom > 100 ? zoom / 200 : 0;
        VMRect box;
        for (int c = 0; c < 4; c++) {
            const VMPoint p = CanvasToWindow(static_cast<float>(transformCorners[c * 2]),
                                             static_cast<float>(transformCorners[c * 2 + 1]));
            frameCorners[c] = VMPoint(p.x + offset, p.y + offset);
            box.Union(VMRect(frameCorners[c].x, frameCorners[c].y, frameCorners[c].x, frameCorners[c].y));
        }
        const VMPoint pivot = CanvasToWindow(static_cast<float>(transformPivot[0]), static_cast<float>(transformPivot[1]));
        pivotWindowPoint = VMPoint(pivot.x + offset, pivot.y + offset);
        box.Union(VMRect(pivotWindowPoint.x, pivotWindowPoint.y, pivotWindowPoint.x, pivotWindowPoint.y));
        pivotShown = 1;

        // An edge drawn twice would erase itself, so an edge repeating a lower one is left out.
        for (int k = 0; k < 4; k++) {
            const VMPoint& a = frameCorners[(k + 3) % 4];
            const VMPoint& b = frameCorners[k];
            bool repeated = false;
            for (int j = 0; j < k && !repeated; j++) {
                const VMPoint& c = frameCorners[(j + 3) % 4];
                const VMPoint& d = frameCorners[j];
                repeated = (a.x == c.x && a.y == c.y && b.x == d.x && b.y == d.y) ||
                           (a.x == d.x && a.y == d.y && b.x == c.x && b.y == c.y);
            }
            frameEdgeShown[k] = repeated ? 0 : 1;
        }
        const bool twoNearZero = Near(frameCorners[2], frameCorners[0]);
        const bool oneHidden = Near(frameCorners[1], frameCorners[0]) || Near(frameCorners[1], frameCorners[2]);
        const bool threeHidden = Near(frameCorners[3], frameCorners[0]) || Near(frameCorners[3], frameCorners[2]);
        frameHandleSize[0] = 1;
        frameHandleSize[2] = twoNearZero ? -1 : 1;
        frameHandleSize[1] = oneHidden ? 0 : 1;
        frameHandleSize[3] = threeHidden ? 0 : 1;
        if (int(twoNearZero) + int(oneHidden) + int(threeHidden) >= 2 &&
            (Near(pivotWindowPoint, frameCorners[0]) || Near(pivotWindowPoint, frameCorners[2])))
            pivotShown = 0;

        frameWindowRect = VMRect(box.left - 8, box.top - 8, box.right + 9, box.bottom + 9);
        frameWindowRect = RectIntersection(frameWindowRect, VMRect(0, 0, frame->GetWidth(), frame->GetHeight()));
        if (frameWindowRect.right <= frameWindowRect.left || frameWindowRect.bottom <= frameWindowRect.top)
            frameWindowRect = VMRect(0, 0, 0, 0);
        dirty.Union(frameWindowRect);
        DrawTransformFrame();
        MainWindow* main = GetMainWindow();
        if (main && IsActiveDocument())
            main->SetStatusSize(transformBounds.GetWidth(), transformBounds.GetHeight());
    }
    if (invalidate && dirty.IsSet() && GetHandle()) {
        const RECT area = {dirty.left, dirty.top, dirty.right, dirty.bottom};
        Invalidate(&area);
    }
}

// Adds -128 to each colour byte along the lines, end points left out, so drawing the same frame again
// restores every pixel.
void DocumentWindow::DrawTransformFrame()
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame)
        return;
    auto line = [frame](int x1, int y1, int x2, int y2) { frame->AddColorLine(x1, y1, x2, y2, -128, -128, -128, false); };
    for (int k = 0; k < 4; k++) {
        if (!frameEdgeShown[k])
            continue;
        const VMPoint& a = frameCorners[(k + 3) % 4];
        const VMPoint& b = frameCorners[k];
        line(a.x, a.y, b.x, b.y);
    }
    // A closed figure through four points, each side from the previous point to the next.
    auto loop = [&line](const int (&x)[4], const int (&y)[4]) {
        for (int i = 0; i < 4; i++)
            line(x[(i + 3) % 4], y[(i + 3) % 4], x[i], y[i]);
    };
    for (int c = 0; c < 4; c++) {
        if (frameHandleSize[c] == 0)
            continue;
        const int h = frameHandleSize[c] > 0 ? kLargeHandle : kSmallHandle;
        const VMPoint& p = frameCorners[c];
        const int x[4] = {p.x + h, p.x - h, p.x - h, p.x + h};
        const int y[4] = {p.y - h, p.y - h, p.y + h, p.y + h};
        loop(x, y);
    }
    if (pivotShown) {
        const VMPoint& p = pivotWindowPoint;
        const int x[4] = {p.x, p.x + kPivotHalf, p.x, p.x - kPivotHalf};
        const int y[4] = {p.y - kPivotHalf, p.y, p.y + kPivotHalf, p.y};
        loop(x, y);
    }
}

// The hull in canvas coordinates starts at the corner drawn highest and runs clockwise on screen; a
// crossed frame is untangled by swapping two points, and a concave one keeps its outer triangle with
// the inner corner last.
void DocumentWindow::UpdateTransformHull()
{
    TransformHull& hull = transformHull;
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    for (int c = 0; c < 4; c++) {
        const int x = static_cast<int>(transformCorners[c * 2]);
        const int y = static_cast<int>(transformCorners[c * 2 + 1]);
        hull.windowCorners[c] = Vec(ox + zoom * x / 100, oy + zoom * y / 100);
    }
    for (int k = 0; k < 4; k++) {
        const KRVector2Dbl& a = hull.windowCorners[(k + 3) % 4];
        const KRVector2Dbl& b = hull.windowCorners[k];
        hull.edges[k].SetPoints(a, b, false, kTiny);
        hull.edgeValid[k] = IsZero(Unit(Sub(b, a))) ? 0 : 1;
    }
    int first = 0;
    for (int c = 1; c < 4; c++) {
        const VMPoint& p = frameCorners[c];
        const VMPoint& f = frameCorners[first];
        if (p.y < f.y || (p.y == f.y && p.x < f.x))
            first = c;
    }
    static const KRVector2Dbl kUnits[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    hull.count = 4;
    for (int i = 0; i < 4; i++) {
        const int c = (first + i) % 4;
        const KRVector2Dbl& w = hull.windowCorners[c];
        hull.points[i] = zoom == 100 ? Vec(w.x - ox, w.y - oy) : Vec((w.x - ox) * 100.0 / zoom, (w.y - oy) * 100.0 / zoom);
        hull.units[i] = kUnits[c];
    }
    SetDirections(hull);
    if (Cross(hull.directions[0], Unit(Sub(hull.points[3], hull.points[0]))) < -kTiny) {
        Swap(hull.points[1], hull.points[3]);
        Swap(hull.units[1], hull.units[3]);
        SetDirections(hull);
    }
    const KRVector2Dbl* p = hull.points;
    hull.kind = 0;
    if (SegmentsCross(p[3], p[0], p[1], p[2])) {
        hull.kind = 1;
        Swap(hull.points[2], hull.points[3]);
        Swap(hull.units[2], hull.units[3]);
    } else if (SegmentsCross(p[0], p[1], p[2], p[3])) {
        hull.kind = 2;
        Swap(hull.points[1], hull.points[2]);
        Swap(hull.units[1], hull.units[2]);
    } else {
        for (int i = 0; i < 4 && hull.kind == 0; i++) {
            const int t[3] = {(i + 1) % 4, (i + 2) % 4, (i + 3) % 4};
            bool inside = true;
            for (int e = 0; e < 3 && inside; e++) {
                const KRVector2Dbl d = Unit(Sub(p[t[(e + 1) % 3]], p[t[e]]));
                inside = Cross(d, Unit(Sub(p[i], p[t[e]]))) >= -kTiny;
            }
            if (!inside)
                continue;
            hull.kind = 3;
            KRVector2Dbl points[4] = {p[t[0]], p[t[1]], p[t[2]], p[i]};
            KRVector2Dbl units[4] = {hull.units[t[0]], hull.units[t[1]], hull.units[t[2]], hull.units[i]};
            for (int j = 0; j < 4; j++) {
                hull.points[j] = points[j];
                hull.units[j] = units[j];
            }
        }
    }
    hull.count = hull.kind == 3 ? 3 : 4;
    SetDirections(hull);
    hull.valid = 1;
    for (int i = 0; i < hull.count; i++) {
        if (IsZero(hull.directions[i]))
            hull.valid = 0;
    }
}

// The handle under a window point: 0 without a transform, 1 outside, 2 move, 3 rotate about the
// bounds' centre, 4 to 7 corners, 8 to 11 edges, 12 move the pivot, 13 rotate and 14 scale about it.
int DocumentWindow::HitTestTransform(const VMPoint& point, bool alt)
{
    if (transformState == 0)
        return 0;
    UpdateTransformHull();
    const TransformHull& hull = transformHull;
    const KRVector2Dbl canvas =
        Vec((point.x - canvasWindowRect.left) * 100.0 / zoom, (point.y - canvasWindowRect.top) * 100.0 / zoom);

    int nearCode = 0;
    for (int c = 3; c >= 0; c--) {
        if (frameHandleSize[c] == 0)
            continue;
        const int dx = std::abs(point.x - frameCorners[c].x);
        const int dy = std::abs(point.y - frameCorners[c].y);
        const bool large = frameHandleSize[c] > 0;
        const int r = large ? kLargeHandle : kSmallHandle;
        const int reach = large ? 18 : 9;
        if (dx <= r && dy <= r)
            return 4 + c;
        if (dx <= reach && dy <= reach)
            nearCode = dx < r || dy < r ? 2 : 3;
    }

    const KRVector2Dbl p = Vec(point.x, point.y);
    int edgeCode = 0;
    for (int k = 3; k >= 0; k--) {
        if (!hull.edgeValid[k])
            continue;
        const KRVector2Dbl& a = hull.windowCorners[(k + 3) % 4];
        const KRVector2Dbl& b = hull.windowCorners[k];
        const KRVector2Dbl ab = Sub(b, a);
        const double s = Cross(Unit(ab), Sub(p, a));
        const double t = Dot(Sub(p, a), ab) / Dot(ab, ab);
        if (std::fabs(s) >= kLargeHandle || t < 0.0 || t > 1.0)
            continue;
        if (s < -kTiny)
            return 8 + k;
        if (edgeCode != 0)
            return 2;
        edgeCode = 8 + k;
    }
    if (edgeCode != 0)
        return edgeCode;

    int pivotCode = 0;
    if (pivotShown) {
        const int dx = std::abs(point.x - pivotWindowPoint.x);
        const int dy = std::abs(point.y - pivotWindowPoint.y);
        const int d = dx > dy ? dx : dy;
        if (d <= kPivotHalf)
            pivotCode = alt ? 12 : 14;
        else if (d <= 2 * kPivotHalf)
            pivotCode = 13;
    }
    if (hull.valid) {
        bool inside = true;
        for (int i = 0; i < hull.count && inside; i++)
            inside = Cross(hull.directions[i], Unit(Sub(canvas, hull.points[i]))) >= -kTiny;
        if (inside)
            return pivotCode != 0 ? pivotCode : 2;
    }
    if (nearCode != 0)
        return nearCode;
    return pivotCode != 0 ? pivotCode : 1;
}

// The cursor number of the application's table for a handle (below 0: the one being dragged).
int DocumentWindow::GetTransformCursor(const VMPoint& point, int code)
{
    if (code < 0)
        code = transformState;
    const int qx = zoom == 100 ? point.x - canvasWindowRect.left : (point.x - canvasWindowRect.left) * 100 / zoom;
    const int qy = zoom == 100 ? point.y - canvasWindowRect.top : (point.y - canvasWindowRect.top) * 100 / zoom;
    const KRVector2Dbl q = Vec(qx, qy);
    KRVector2Dbl c[4];
    for (int i = 0; i < 4; i++)
        c[i] = Vec(transformCorners[i * 2], transformCorners[i * 2 + 1]);
    // Corner k's handle points away from both of its edges; edge k across its own direction.
    auto edge = [&c](int k) { return Sub(c[(k + 3) % 4], c[k]); };
    switch (code) {
    case 2:
    case 12:
        return 1;
    case 14:
        return 10;
    case 3: {
        const VMRect& b = transformBounds;
        return RotationCursor(ScreenAngle(Sub(q, Vec((b.left + b.right - 1) / 2.0, (b.top + b.bottom - 1) / 2.0))));
    }
    case 13:
        return RotationCursor(ScreenAngle(Sub(q, Vec(transformPivot[0], transformPivot[1]))));
    case 4:
    case 5:
    case 6:
    case 7: {
        const int k = code - 4;
        const KRVector2Dbl a = Unit(edge(k));
        const KRVector2Dbl b = Unit(edge((k + 1) % 4));
        return DirectionCursor(ScreenAngle(Vec(a.x + b.x, a.y + b.y)));
    }
    case 8:
    case 9:
    case 10:
    case 11:
        return DirectionCursor(ScreenAngle(edge(code - 8)));
    default:
        return 0;
    }
}
