#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/ImageBlock.h"
#include "app/shell/AppSeams.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-6;
constexpr int kFreeTransformMode = 19;
// The first arrow press moves once; the timer repeats the move only once the key has been held this long.
constexpr uint32_t kKeyRepeatDelay = 500;

struct Vec {
    double x;
    double y;
};

double Length(const Vec& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The unit vector, or (0, 0) when v is shorter than kTiny.
Vec Unit(const Vec& v)
{
    const double length = Length(v);
    if (length < kTiny)
        return Vec{0.0, 0.0};
    return Vec{v.x / length, v.y / length};
}

bool IsZero(const Vec& v)
{
    return v.x == 0.0 && v.y == 0.0;
}

// The angle of the unit vector from centre to the point, 0 to 2 pi from the +x axis (y down).
double AngleAbout(double cx, double cy, double x, double y)
{
    const Vec u = Unit(Vec{x - cx, y - cy});
    if (IsZero(u))
        return 0.0;
    double c = u.x;
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    const double a = std::acos(c);
    return u.y < 0.0 ? 2.0 * kPi - a : a;
}

bool KeyDown(int key)
{
    return AppGetKeyState(key) < 0;
}

} // namespace

// Grid snapping applies only to a move: the corner nearest the press is the one brought to the grid,
// and a corner with the frame to its left (above) snaps its exclusive right (bottom) edge instead of
// its pixel index, so that the frame's outside edge lands on the grid line.
void DocumentWindow::BeginTransformDrag(const TabletStatus& sample)
{
    snapCorner = -1;
    snapAdjust[0] = 0.0;
    snapAdjust[1] = 0.0;
    if (transformState != 2 || !GridSnapOption())
        return;
    double best = 0.0;
    for (int c = 0; c < 4; c++) {
        double d = Length(Vec{transformCorners[c * 2] - sample.x, transformCorners[c * 2 + 1] - sample.y});
        if (d < kTiny)
            d = 0.0;
        if (snapCorner < 0 || d < best) {
            snapCorner = c;
            best = d;
        }
    }
    const double* corner = &transformCorners[snapCorner * 2];
    const double* next = &transformCorners[((snapCorner + 1) % 4) * 2];
    const double* previous = &transformCorners[((snapCorner + 3) % 4) * 2];
    const Vec toNext = Unit(Vec{next[0] - corner[0], next[1] - corner[1]});
    const Vec toPrevious = Unit(Vec{previous[0] - corner[0], previous[1] - corner[1]});
    const Vec sum{toNext.x + toPrevious.x, toNext.y + toPrevious.y};
    if (Length(sum) < kTiny)
        return;
    const Vec direction = Unit(sum);
    if (direction.x < -kTiny)
        snapAdjust[0] = 1.0;
    if (direction.y < -kTiny)
        snapAdjust[1] = 1.0;
}

void DocumentWindow::DragTransform(const TabletStatus& sample, bool end)
{
    if (transformState < 2 || transformState > 14)
        return;
    double dx = double(sample.position.x) - pressSample.position.x;
    double dy = double(sample.position.y) - pressSample.position.y;
    const bool shift = sample.shift != 0;
    const bool ctrl = sample.ctrl != 0;
    const bool freeMode = toolMode == kFreeTransformMode;
    double* corners = transformCorners;
    const double* start = dragStartCorners;
    for (int i = 0; i < 8; i++)
        corners[i] = start[i];

    const int state = transformState;
    if (state == 2) {
        if (snapCorner >= 0 && snapCorner < 4) {
            const double sx = start[snapCorner * 2];
            const double sy = start[snapCorner * 2 + 1];
            const double target[2] = {ctrl ? sx : sx + dx, shift ? sy : sy + dy};
            double snapped[2];
            if (SnapToGridDbl(snapped, target)) {
                dx = std::floor(snapped[0] - sx) - snapAdjust[0];
                dy = std::floor(snapped[1] - sy) - snapAdjust[1];
            }
        }
        for (int c = 0; c < 4; c++) {
            if (!ctrl)
                corners[c * 2] = start[c * 2] + dx;
            if (!shift)
                corners[c * 2 + 1] = start[c * 2 + 1] + dy;
        }
    } else if (state == 3 || state == 13) {
        const double cx = state == 3 ? (dragStartBounds.left + dragStartBounds.right - 1) / 2.0 : dragStartPivot[0];
        const double cy = state == 3 ? (dragStartBounds.top + dragStartBounds.bottom - 1) / 2.0 : dragStartPivot[1];
        const double from = AngleAbout(cx, cy, pressSample.position.x, pressSample.position.y);
        const double to = AngleAbout(cx, cy, sample.position.x, sample.position.y);
        // Whole degrees only: a drag of under half a degree leaves the frame where it was.
        const double degrees = std::floor((to - from) * 180.0 / kPi + 0.5);
        TurnTransformCorners(corners, start, cx, cy, degrees * kPi / 180.0);
    } else if (state >= 4 && state <= 7) {
        const int k = state - 4;
        if (freeMode) {
            corners[k * 2] = start[k * 2] + dx;
            corners[k * 2 + 1] = start[k * 2 + 1] + dy;
        } else {
            DragRectangleCorner(k, sample, ctrl);
        }
    } else if (state >= 8 && state <= 11) {
        const int a = state == 8 ? 3 : state - 9;
        const int b = state == 8 ? 0 : state - 8;
        double mx = dx;
        double my = dy;
        const Vec n = Unit(Vec{-(start[b * 2 + 1] - start[a * 2 + 1]), start[b * 2] - start[a * 2]});
        // A rectangle-mode edge moves only across itself; an edge whose corners coincide has no
        // direction, and follows the pointer as a free edge does.
        if (!freeMode && !IsZero(n)) {
            const double s = (double(sample.position.x) - pressSample.position.x) * n.x +
                             (double(sample.position.y) - pressSample.position.y) * n.y;
            mx = std::floor(s * n.x);
            my = std::floor(s * n.y);
        }
        corners[a * 2] = start[a * 2] + mx;
        corners[a * 2 + 1] = start[a * 2 + 1] + my;
        corners[b * 2] = start[b * 2] + mx;
        corners[b * 2 + 1] = start[b * 2 + 1] + my;
    } else if (state == 12) {
        pivotSet = 1;
        pivotChanged = 1;
        transformPivot[0] = ctrl ? dragStartPivot[0] : dragStartPivot[0] + dx;
        transformPivot[1] = shift ? dragStartPivot[1] : dragStartPivot[1] + dy;
    } else if (state == 14) {
        const double cx = dragStartPivot[0];
        const double cy = dragStartPivot[1];
        double distance = Length(Vec{dx, dy});
        if (distance < kTiny)
            distance = 0.0;
        double sum = 0.0;
        double largest = 0.0;
        for (int c = 0; c < 4; c++) {
            double r = Length(Vec{start[c * 2] - cx, start[c * 2 + 1] - cy});
            if (r < kTiny)
                r = 0.0;
            sum += r;
            largest = r > largest ? r : largest;
        }
        // The growth per pixel of travel follows the frame's mean size; the cap keeps the farthest
        // corner within 8192 pixels of growth, however far the pointer runs.
        const double byTravel = distance / (sum / 4.0 > 4.0 ? sum / 4.0 : 4.0);
        const double cap = 8192.0 / (largest > 16.0 ? largest : 16.0);
        double factor = (byTravel < cap ? byTravel : cap) + 1.0;
        if (dx < 0.0)
            factor = 1.0 / factor;
        for (int c = 0; c < 4; c++) {
            corners[c * 2] = SnapTransformCoordinate(cx + (start[c * 2] - cx) * factor);
            corners[c * 2 + 1] = SnapTransformCoordinate(cy + (start[c * 2 + 1] - cy) * factor);
        }
    }

    CalcTransformBounds();
    if (end)
        ApplyTransform(false);
    else
        RedrawTransform(false, true, nullptr);
    previewPending = end ? 0 : 1;
}

// A rectangle-mode corner keeps the frame a parallelogram: the two edges meeting at corner k move
// across themselves. Each edge's offset is whole pixels per axis, so a straight frame stays on whole
// pixels; the corner opposite k stays put.
void DocumentWindow::DragRectangleCorner(int k, const TabletStatus& sample, bool keepRatio)
{
    const double* start = dragStartCorners;
    const int previous = (k + 3) % 4;
    const int next = (k + 1) % 4;
    const Vec corner{start[k * 2], start[k * 2 + 1]};
    const Vec toPrevious{start[previous * 2] - corner.x, start[previous * 2 + 1] - corner.y};
    const Vec toNext{start[next * 2] - corner.x, start[next * 2 + 1] - corner.y};
    Vec e1 = Unit(toPrevious);
    Vec e2 = Unit(toNext);
    if (IsZero(e1) && IsZero(e2)) {
        e1 = Vec{0.0, 1.0};
        e2 = Vec{1.0, 0.0};
    } else if (IsZero(e1)) {
        e1 = Vec{-e2.y, e2.x};
    } else if (IsZero(e2)) {
        e2 = Vec{e1.y, -e1.x};
    }
    // The normals point out of the frame for a clockwise frame, so a positive travel lengthens the
    // other edge in both cases and the ratio below compares like with like.
    const Vec n1{-e1.y, e1.x};
    const Vec n2{e2.y, -e2.x};
    const Vec travel{double(sample.position.x) - pressSample.position.x,
                     double(sample.position.y) - pressSample.position.y};
    double d1 = travel.x * n1.x + travel.y * n1.y;
    double d2 = travel.x * n2.x + travel.y * n2.y;
    if (keepRatio) {
        double l1 = Length(toPrevious);
        double l2 = Length(toNext);
        l1 = l1 < kTiny ? 0.0 : l1;
        l2 = l2 < kTiny ? 0.0 : l2;
        if (l1 < l2)
            d2 = l2 <= kTiny ? d1 : l1 * d1 / l2;
        else
            d1 = l1 <= kTiny ? d2 : l2 * d2 / l1;
    }
    const double o1x = std::floor(d1 * n1.x);
    const double o1y = std::floor(d1 * n1.y);
    const double o2x = std::floor(d2 * n2.x);
    const double o2y = std::floor(d2 * n2.y);
    transformCorners[k * 2] = start[k * 2] + o1x + o2x;
    transformCorners[k * 2 + 1] = start[k * 2 + 1] + o1y + o2y;
    // The previous corner shares the first edge's line with corner k and moves with it; the next the second's.
    transformCorners[previous * 2] = start[previous * 2] + o1x;
    transformCorners[previous * 2 + 1] = start[previous * 2 + 1] + o1y;
    transformCorners[next * 2] = start[next * 2] + o2x;
    transformCorners[next * 2 + 1] = start[next * 2 + 1] + o2y;
}

// Each key press moves once; the 100 ms timer calls again with repeat and moves only while a key has
// been held 500 ms since the last press, so that a tap moves one pixel and a held key runs on.
void DocumentWindow::MoveTransformByKeys(bool repeat)
{
    if (repeat) {
        if (!keyMoveActive || transformState == 0) {
            keyMoveActive = 0;
            return;
        }
        if (AppGetTickCount() - keyMoveTick < kKeyRepeatDelay)
            return;
    } else {
        keyMoveActive = 1;
        keyMoveTick = AppGetTickCount();
    }
    const int dx = (KeyDown(VK_RIGHT) ? 1 : 0) - (KeyDown(VK_LEFT) ? 1 : 0);
    const int dy = (KeyDown(VK_DOWN) ? 1 : 0) - (KeyDown(VK_UP) ? 1 : 0);
    if (dx == 0 && dy == 0) {
        keyMoveActive = 0;
        return;
    }
    if (!LiftTransformSource(false))
        return;
    if (!KeyDown(VK_SHIFT)) {
        for (int c = 0; c < 4; c++) {
            transformCorners[c * 2] += dx;
            transformCorners[c * 2 + 1] += dy;
        }
    } else {
        // Shift resizes: the right and bottom halves move. A frame one pixel wide (high) has no half
        // to take from, so it may only grow, by its right (bottom) corners.
        const int w = transformBounds.GetWidth();
        const int h = transformBounds.GetHeight();
        const int cx = (transformBounds.left + transformBounds.right) / 2;
        const int cy = (transformBounds.top + transformBounds.bottom) / 2;
        for (int c = 0; c < 4; c++) {
            double& x = transformCorners[c * 2];
            double& y = transformCorners[c * 2 + 1];
            if (w >= 2 ? x >= cx : (dx > 0 && (c == 1 || c == 2)))
                x += dx;
            if (h >= 2 ? y >= cy : (dy > 0 && (c == 2 || c == 3)))
                y += dy;
        }
    }
    CalcTransformBounds();
    RedrawTransform(false, true, nullptr);
    previewPending = 1;
}

void DocumentWindow::RedrawTransform(bool recomposite, bool showFloating, const VMRect* extraRect)
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame)
        return;
    VMRect dirty = frameWindowRect;
    UpdateTransformFrame(true, false);
    if (recomposite) {
        VMRect area = transformBounds;
        area.Union(transformShownArea);
        if (extraRect)
            area.Union(*extraRect);
        // Below 100 % a canvas pixel is shared by several window pixels of the neighbourhood; the margin
        // covers what the reduced view mixes in from around the area.
        if (zoom > 0 && zoom < 100) {
            const int extra = 199 / zoom;
            area = VMRect(area.left - extra, area.top - extra, area.right + extra, area.bottom + extra);
        }
        area = RectIntersection(area, VMRect(0, 0, width, height));
        // A preview following a preview composites only where either of their images lies; paths redrawn
        // with it may have changed anywhere.
        const bool strips = showFloating && !extraRect && !transformHasPaths;
        bool composited = false;
        if (area.left < area.right && area.top < area.bottom) {
            const int margin = zoom > 0 && zoom < 100 ? 199 / zoom : 0;
            const int result = strips ? CompositeTransformPreview(area, margin)
                                      : CompositeRect(area, showFloating, false, showFloating, 0, nullptr, 0, true,
                                                      true);
            composited = result == 0;
        }
        if (composited) {
            VMRect presented;
            PresentRect(&presented, &area, false, true, false, false, false);
            dirty.Union(presented);
        }
        transformFootprint = transformPreviewDrawn;
        transformFootprint.valid = strips && composited && transformPreviewDrawn.valid;
        transformPreviewDrawn.valid = 0;
    }
    UpdateTransformFrame(false, false);
    dirty.Union(frameWindowRect);
    if (dirty.IsSet() && GetHandle()) {
        const RECT rect = {dirty.left, dirty.top, dirty.right, dirty.bottom};
        InvalidateRect(GetHandle(), &rect, FALSE);
    }
}
