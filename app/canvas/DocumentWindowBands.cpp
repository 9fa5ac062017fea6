#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/canvas/DocumentWindow.h"

#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/value/KROutline.h"

// Every band adds -128 to the colour bytes it covers (the polygon band inverts them), so drawing the
// same figure a second time gives the frame buffer back byte for byte. Each call therefore rebuilds
// the previous figure from the stored samples and draws it again to erase it.

namespace {

constexpr int32_t kBandDelta = -128;
constexpr double kPi = 3.14159265358979323846;

// The figure of one band in window pixels; `drawn` false for a figure without extent.
struct BandFigure {
    bool drawn = false;
    VMRect bounds; // window pixels, right and bottom inclusive
};

int Sign(int value)
{
    return value < 0 ? -1 : 1;
}

// Lowers (angle + 7.5 degrees) to a multiple of 15 degrees.
double SnapAngle(double radians)
{
    const int degrees = static_cast<int>(radians * 180.0 / kPi + 7.5);
    return (degrees / 15 * 15) * kPi / 180.0;
}

void AddBounds(VMRect& into, const VMRect& rect)
{
    if (!rect.IsSet())
        return;
    if (into.IsSet())
        into.Union(rect);
    else
        into = rect;
}

} // namespace

namespace {
namespace BandShapes {

// The window pixel a canvas point maps to, shifted to the middle of a zoomed pixel from 101 % on.
VMPoint ToWindow(const DocumentWindow& document, const VMPoint& p)
{
    const int shift = document.zoom >= 101 ? document.zoom / 200 : 0;
    const VMPoint w = document.CanvasPointToWindow(p);
    return VMPoint(w.x + shift, w.y + shift);
}

BandFigure Line(DocumentWindow& document, const VMPoint& start, const TabletStatus& sample, bool draw)
{
    BandFigure figure;
    const VMPoint a = ToWindow(document, start);
    const VMPoint c = ToWindow(document, sample.position);
    int dx = std::abs(c.x - a.x);
    int dy = std::abs(c.y - a.y);
    if (sample.ctrl) {
        if (dx < dy)
            dx = static_cast<int>(tan(SnapAngle(atan2(dx, dy))) * dy);
        else if (dx != 0)
            dy = static_cast<int>(tan(SnapAngle(atan2(dy, dx))) * dx);
    }
    const VMPoint end(a.x + Sign(c.x - a.x) * dx, a.y + Sign(c.y - a.y) * dy);
    if (end.x == a.x && end.y == a.y)
        return figure;
    figure.drawn = true;
    figure.bounds = VMRect(std::min(a.x, end.x), std::min(a.y, end.y), std::max(a.x, end.x), std::max(a.y, end.y));
    if (draw && document.GetFrameBuffer())
        document.GetFrameBuffer()->AddColorLine(a.x, a.y, end.x, end.y, kBandDelta, kBandDelta, kBandDelta, true);
    return figure;
}

BandFigure Rectangle(DocumentWindow& document, const TabletStatus& sample, bool centreAllowed, bool draw)
{
    BandFigure figure;
    const VMPoint a = ToWindow(document, document.pressSample.position);
    const VMPoint c = ToWindow(document, sample.position);
    int dx = std::abs(c.x - a.x);
    int dy = std::abs(c.y - a.y);
    const bool centred = centreAllowed && ((document.shapeFromCentre != 0) != (sample.shift != 0));
    VMRect r;
    if (centred) {
        if (sample.ctrl)
            dx = dy = std::max(dx, dy);
        r = VMRect(a.x - dx, a.y - dy, a.x + dx, a.y + dy);
    } else {
        if (sample.ctrl)
            dx = dy = std::max(dx, dy);
        const int ex = a.x + Sign(c.x - a.x) * dx;
        const int ey = a.y + Sign(c.y - a.y) * dy;
        r = VMRect(std::min(a.x, ex), std::min(a.y, ey), std::max(a.x, ex), std::max(a.y, ey));
    }
    if (r.right == r.left || r.bottom == r.top)
        return figure;
    figure.drawn = true;
    figure.bounds = r;
    if (draw && document.GetFrameBuffer())
        document.GetFrameBuffer()->AddColorFrame(r.left, r.top, r.right, r.bottom, kBandDelta, kBandDelta, kBandDelta);
    return figure;
}

BandFigure Ellipse(DocumentWindow& document, const TabletStatus& sample, bool centreAllowed, bool draw)
{
    BandFigure figure;
    const VMPoint a = ToWindow(document, document.pressSample.position);
    const VMPoint c = ToWindow(document, sample.position);
    const int dx = std::abs(c.x - a.x);
    const int dy = std::abs(c.y - a.y);
    const int sx = Sign(c.x - a.x);
    const int sy = Sign(c.y - a.y);
    const bool centred = centreAllowed && ((document.shapeFromCentre != 0) != (sample.shift != 0));
    KRWin32DIB* frame = draw ? document.GetFrameBuffer() : nullptr;
    if (sample.ctrl) {
        const int larger = std::max(dx, dy);
        int diameter = larger;
        VMPoint centre = a;
        if (centred) {
            diameter = 2 * larger;
        } else if (dx >= dy) {
            centre = VMPoint(a.x + sx * (dx >> 1), a.y + sy * (diameter >> 1));
        } else {
            centre = VMPoint(a.x + sx * (diameter >> 1), a.y + sy * (dy >> 1));
        }
        if (diameter <= 0)
            return figure;
        figure.drawn = true;
        figure.bounds = VMRect(centre.x - diameter / 2 - 1, centre.y - diameter / 2 - 1, centre.x + diameter / 2 + 1,
                               centre.y + diameter / 2 + 1);
        if (frame)
            frame->AddColorCircle(centre.x, centre.y, diameter, kBandDelta, kBandDelta, kBandDelta);
        return figure;
    }
    int w = dx + 1;
    int h = dy + 1;
    VMPoint centre(a.x + sx * (w >> 1), a.y + sy * (h >> 1));
    if (centred) {
        w = 2 * dx;
        h = 2 * dy;
        centre = a;
    }
    if (w <= 1 || h <= 1)
        return figure;
    figure.drawn = true;
    figure.bounds = VMRect(centre.x - w / 2 - 1, centre.y - h / 2 - 1, centre.x + w / 2 + 1, centre.y + h / 2 + 1);
    if (frame)
        frame->AddColorEllipse(centre.x, centre.y, w, h, kBandDelta, kBandDelta, kBandDelta);
    return figure;
}

BandFigure Polygon(DocumentWindow& document, const TabletStatus& sample, bool centreAllowed, bool draw)
{
    BandFigure figure;
    const int sides = document.polygonSides;
    const VMPoint a = ToWindow(document, document.pressSample.position);
    const VMPoint c = ToWindow(document, sample.position);
    if (sides < 3 || (a.x == c.x && a.y == c.y))
        return figure;
    const bool centred = centreAllowed && ((document.shapeFromCentre != 0) != (sample.shift != 0));
    VMClassArray<VMPoint> points;
    if (centred) {
        VMRect bounds;
        VMPoint centre;
        KRAddPolygonFromDrag(&points, &bounds, &centre, a.x, a.y, c.x, c.y, sides, sample.ctrl != 0);
    } else {
        int cx = 0;
        int cy = 0;
        double radius = 0.0;
        double angle = 0.0;
        KRGetPolygonParams(&cx, &cy, &radius, &angle, a.x, a.y, c.x, c.y, sides, sample.ctrl != 0);
        KRAddPolygonPoints(&points, cx, cy, sides, radius, angle);
    }
    if (points.count < 2)
        return figure;
    figure.drawn = true;
    figure.bounds.SetBounds(points.count, points.GetData(), true);
    if (draw && document.GetFrameBuffer())
        document.GetFrameBuffer()->InvertPolygon(points.count, points.GetData());
    return figure;
}

// Width and height of the band in canvas pixels for the status bar.
void ShowSize(DocumentWindow& document, const VMRect& windowBounds)
{
    MainWindow* main = GetMainWindow();
    if (!main || !document.IsActiveDocument())
        return;
    const int shift = document.zoom >= 101 ? document.zoom / 200 : 0;
    const VMPoint first = document.WindowPointToCanvas(VMPoint(windowBounds.left - shift, windowBounds.top - shift));
    const VMPoint last = document.WindowPointToCanvas(VMPoint(windowBounds.right - shift, windowBounds.bottom - shift));
    main->SetStatusSize(last.x + 1 - first.x, last.y + 1 - first.y);
}

void InvalidateBounds(DocumentWindow& document, const VMRect& bounds)
{
    if (!bounds.IsSet())
        return;
    const RECT area = {bounds.left, bounds.top, bounds.right + 2, bounds.bottom + 2};
    document.Invalidate(&area);
}

} // namespace BandShapes


template <class Build>
void TrackFigure(DocumentWindow& document, const TabletStatus& sample, bool erase, Build build)
{
    VMRect area;
    const BandFigure old = build(document.lastSample, true);
    if (old.drawn)
        AddBounds(area, old.bounds);
    if (erase) {
        document.ShowSelectionSize(nullptr);
    } else {
        const BandFigure now = build(sample, false);
        if (now.drawn) {
            AddBounds(area, now.bounds);
            BandShapes::ShowSize(document, now.bounds);
        }
        document.olderSample = document.lastSample;
        document.lastSample = sample;
    }
    BandShapes::InvalidateBounds(document, area);
}

} // namespace

// With the grid snap on the sample itself moves to the grid, so the release uses the snapped point.
void DocumentWindow::TrackRectangle(TabletStatus& sample, bool erase, bool centreAllowed)
{
    if (!erase && GridSnapOption()) {
        VMPoint snapped;
        if (SnapToGrid(snapped, sample.position) && (snapped.x != sample.position.x || snapped.y != sample.position.y)) {
            sample.position = snapped;
            sample.x = snapped.x + 0.5f;
            sample.y = snapped.y + 0.5f;
            sample.windowPosition = CanvasToWindow(sample.x, sample.y);
        }
    }
    TrackFigure(*this, sample, erase,
                [&](const TabletStatus& s, bool) { return BandShapes::Rectangle(*this, s, centreAllowed, true); });
}

void DocumentWindow::TrackEllipse(const TabletStatus& sample, bool erase, bool centreAllowed)
{
    TrackFigure(*this, sample, erase,
                [&](const TabletStatus& s, bool) { return BandShapes::Ellipse(*this, s, centreAllowed, true); });
}

void DocumentWindow::TrackPolygon(const TabletStatus& sample, bool erase, bool centreAllowed)
{
    TrackFigure(*this, sample, erase,
                [&](const TabletStatus& s, bool) { return BandShapes::Polygon(*this, s, centreAllowed, true); });
}

// The line runs from trackStart, which a continued line tool moves to the previous line's end
// (Shift) or start (Alt), so the band shows the line the release will make. The old line is built
// first, from the trackStart it was drawn from.
void DocumentWindow::TrackLine(const TabletStatus& sample, bool erase)
{
    TrackFigure(*this, sample, erase, [&](const TabletStatus& s, bool old) {
        if (old)
            return BandShapes::Line(*this, trackStart, s, true);
        trackStart = pressSample.position;
        if (lineContinues) {
            if (s.shift)
                trackStart = lineEnd;
            else if (s.alt)
                trackStart = lineStart;
        }
        return BandShapes::Line(*this, trackStart, s, true);
    });
}

// Each segment leaves out its end point, which the next segment starts from, so no pixel of the
// outline is added twice and the outline erases exactly with a second pass. A release at a new point
// still appends (and draws) its segment after the erase: the selection takes that point too.
void DocumentWindow::TrackLasso(const TabletStatus& sample, bool erase)
{
    if (!lassoPoints)
        return;
    KRWin32DIB* frame = GetFrameBuffer();
    VMRect area;
    auto segment = [&](const POINT& from, const POINT& to) {
        const VMPoint a = BandShapes::ToWindow(*this, VMPoint(from.x, from.y));
        const VMPoint b = BandShapes::ToWindow(*this, VMPoint(to.x, to.y));
        if (frame)
            frame->AddColorLine(a.x, a.y, b.x, b.y, kBandDelta, kBandDelta, kBandDelta, false);
        AddBounds(area, VMRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)));
    };
    if (erase) {
        for (int i = 0; i + 1 < lassoPoints->GetCount(); i++)
            segment((*lassoPoints)[i], (*lassoPoints)[i + 1]);
    }
    if (sample.position.x != lastSample.position.x || sample.position.y != lastSample.position.y) {
        const POINT point = {sample.position.x, sample.position.y};
        if (lassoPoints->Add(point) >= 0) {
            const int count = lassoPoints->GetCount();
            if (count >= 2)
                segment((*lassoPoints)[count - 2], (*lassoPoints)[count - 1]);
        }
        olderSample = lastSample;
        lastSample = sample;
    }
    BandShapes::InvalidateBounds(*this, area);
}
