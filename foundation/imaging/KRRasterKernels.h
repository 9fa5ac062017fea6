#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/imaging/KRLineClip.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMIntSeq.h"

// The raster kernels of the frame buffers: the exact rules for which pixels a rectangle, frame,
// line, polygon or circle covers, how it is clipped and in which order its pixels are touched.
// Each kernel takes the pixel pointer, the buffer's stored width W and height H (pixel (x, y) is
// element y * W + x) and a pixel mode (KRRasterRows.h); the 32-bit and 16-bit buffers instantiate
// them with their own pixel type and modes.

// A walk along the line through two points (or a fixed-point segment) over a window: the pixels
// are visited in order, only inside the window, and the walk ends at the first pixel outside it
// after one inside. Coordinates are 64-bit because the walk may start far outside the buffer.
struct KRLineWalk {
    int64_t x = 0, y = 0;
    int64_t err = 0;
    int64_t twoMinor = 0, twoMajor = 0;
    int32_t majorX = 0, majorY = 0; // one step along the major axis
    int32_t minorX = 0, minorY = 0; // the extra step when the error turns non-negative
    int64_t steps = 0;
    int64_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

// The whole line through two distinct points, over the buffer cut by the clip; the points carry
// shift fraction bits (shift taken modulo 64). False when nothing can be drawn.
bool KRPrepareLineThrough(KRLineWalk* walk, int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t width, int32_t height, const VMRect* clip);
// The segment between two distinct fixed-point points (shift taken modulo 32), over the pixel box
// of its ends cut to the buffer and the clip.
bool KRPrepareFixedSegment(KRLineWalk* walk, int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t width, int32_t height, const VMRect* clip);

template <class Visit>
void KRWalkLine(const KRLineWalk& w, Visit&& visit)
{
    int64_t x = w.x, y = w.y, err = w.err;
    bool entered = false;
    for (int64_t i = 0; i < w.steps; i++) {
        if (x >= w.left && x < w.right && y >= w.top && y < w.bottom) {
            visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
            entered = true;
        } else if (entered) {
            break;
        }
        err += w.twoMinor;
        x += w.majorX, y += w.majorY;
        if (err >= 0) {
            x += w.minorX, y += w.minorY;
            err -= w.twoMajor;
        }
    }
}

// A plain vertex of the polygon clipper and filler.
struct KRRasterVertex {
    int32_t x, y;
};

// FillPolygon takes at most this many vertices.
constexpr int32_t kKRPolygonMaxVertices = 12;
// Each of the four clip stages adds at most one vertex per edge that enters the kept side, at most
// half the edges: 12 -> 18 -> 27 -> 40 -> 60.
constexpr int32_t kKRClippedPolygonMax = 60;

// Sutherland-Hodgman against x >= 0, x <= W, y >= 0, y <= H, in this order; out holds
// kKRClippedPolygonMax vertices. Returns the vertex count (0 for a count outside 1 to 12).
int32_t KRClipPolygon(int32_t count, const VMPoint* points, int32_t width, int32_t height, KRRasterVertex* out);

// Rectangle rule: x0 = max(x, 0) with the width shrunk by -x when x < 0, the same for y, the width
// cut to W - x0 and the height to H - y0. False when either is then 0 or less.
inline bool KRClipRectangle(int64_t& x, int64_t& y, int64_t& w, int64_t& h, int32_t W, int32_t H)
{
    if (x < 0)
        w += x, x = 0;
    if (y < 0)
        h += y, y = 0;
    if (w > W - x)
        w = W - x;
    if (h > H - y)
        h = H - y;
    return w > 0 && h > 0;
}

// The pixels an operation may touch: the buffer, cut by the clip when one is given (possibly empty).
inline VMRect KRRasterWindow(int32_t W, int32_t H, const VMRect* clip)
{
    if (!clip)
        return VMRect(0, 0, W, H);
    return VMRect(clip->left > 0 ? clip->left : 0, clip->top > 0 ? clip->top : 0, clip->right < W ? clip->right : W,
                  clip->bottom < H ? clip->bottom : H);
}

// The rectangle cut to the buffer, rows top to bottom, pixels left to right.
template <class P, class Mode>
void KRRasterRect(P* bits, int32_t W, int32_t H, int32_t x, int32_t y, int32_t width, int32_t height, const Mode& mode)
{
    int64_t x0 = x, y0 = y, w = width, h = height;
    if (!KRClipRectangle(x0, y0, w, h, W, H))
        return;
    P* row = bits + y0 * W + x0;
    for (int64_t j = 0; j < h; j++, row += W)
        mode.Row(row, w, W);
}

// One run of a row, x from x1 to x2 inclusive, cut to the buffer.
template <class P, class Mode>
void KRRasterRowRun(P* bits, int32_t W, int32_t H, int64_t y, int64_t x1, int64_t x2, const Mode& mode)
{
    if (y < 0 || y >= H)
        return;
    if (x1 < 0)
        x1 = 0;
    if (x2 > W - 1)
        x2 = W - 1;
    if (x1 <= x2)
        mode.Row(bits + y * W + x1, x2 - x1 + 1, 0);
}

// One run of a column, y from y1 to y2 inclusive, cut to the buffer.
template <class P, class Mode>
void KRRasterColumnRun(P* bits, int32_t W, int32_t H, int64_t x, int64_t y1, int64_t y2, const Mode& mode)
{
    if (x < 0 || x >= W)
        return;
    if (y1 < 0)
        y1 = 0;
    if (y2 > H - 1)
        y2 = H - 1;
    P* p = bits + y1 * W + x;
    for (int64_t y = y1; y <= y2; y++, p += W)
        mode(*p);
}

// Frame rule: four half-open runs, so that every outline pixel is touched once: the top run takes
// the top-left corner, the right run the top-right, the bottom run the bottom-right and the left
// run the bottom-left.
template <class P, class Mode>
void KRRasterFrame(P* bits, int32_t W, int32_t H, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Mode& left,
                   const Mode& top, const Mode& right, const Mode& bottom)
{
    const int64_t l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    const int64_t t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    KRRasterRowRun(bits, W, H, t, l, r - 1, top);
    KRRasterColumnRun(bits, W, H, l, t + 1, b, left);
    KRRasterColumnRun(bits, W, H, r, t, b - 1, right);
    KRRasterRowRun(bits, W, H, b, l + 1, r, bottom);
}

// The Bresenham walk of a clipped segment from (x1, y1) to (x2, y2), y1 <= y2, as element offsets.
struct KRSegmentWalk {
    ptrdiff_t offset;
    ptrdiff_t majorStep, minorStep;
    int64_t major, twoMinor, twoMajor;
    int32_t majorX, majorY, minorX, minorY;

    KRSegmentWalk(int32_t W, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        const int64_t adx = x2 < x1 ? int64_t(x1) - x2 : int64_t(x2) - x1;
        const int64_t ady = int64_t(y2) - y1;
        const int32_t sx = x2 < x1 ? -1 : 1;
        const bool xMajor = adx >= ady;
        major = xMajor ? adx : ady;
        twoMinor = 2 * (xMajor ? ady : adx);
        twoMajor = 2 * major;
        majorX = xMajor ? sx : 0, majorY = xMajor ? 0 : 1;
        minorX = xMajor ? 0 : sx, minorY = xMajor ? 1 : 0;
        majorStep = xMajor ? sx : W;
        minorStep = xMajor ? W : sx;
        offset = ptrdiff_t(y1) * W + x1;
    }
};

// Segment rule. With includeLast false the caller's end point (x2, y2) is left out: when the
// points were exchanged to run downward that end is where the walk starts, so the walk first takes
// one step without touching a pixel.
template <class P, class Mode>
void KRRasterSegment(P* bits, int32_t W, int32_t H, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeLast,
                     const Mode& mode)
{
    const bool exchanged = y2 < y1;
    if (!KRClipSegment(W, H, x1, y1, x2, y2, nullptr, nullptr))
        return;
    const KRSegmentWalk s(W, x1, y1, x2, y2);
    ptrdiff_t o = s.offset;
    int64_t err = -s.major;
    int64_t count = s.major + 1;
    auto advance = [&] {
        err += s.twoMinor;
        o += s.majorStep;
        if (err >= 0) {
            o += s.minorStep;
            err -= s.twoMajor;
        }
    };
    if (!includeLast) {
        count--;
        if (exchanged)
            advance();
    }
    for (; count > 0; count--) {
        mode(bits[o]);
        advance();
    }
}

// Segment rule with a clip: only pixels inside the clip, and the first pixel outside it after one
// inside ends the line.
template <class P, class Mode>
void KRRasterSegmentInClip(P* bits, int32_t W, int32_t H, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const VMRect& clip, const Mode& mode)
{
    if (!KRClipSegment(W, H, x1, y1, x2, y2, nullptr, nullptr))
        return;
    const KRSegmentWalk s(W, x1, y1, x2, y2);
    ptrdiff_t o = s.offset;
    int64_t x = x1, y = y1, err = -s.major;
    bool entered = false;
    for (int64_t i = 0; i <= s.major; i++) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
            mode(bits[o]);
            entered = true;
        } else if (entered) {
            break;
        }
        err += s.twoMinor;
        o += s.majorStep, x += s.majorX, y += s.majorY;
        if (err >= 0) {
            o += s.minorStep, x += s.minorX, y += s.minorY;
            err -= s.twoMajor;
        }
    }
}

// Dashed segment rule: each pixel takes pattern[phase at that pixel modulo count], the phase
// running from phase at (x1, y1) to phase + length at (x2, y2). Returns phase + length whatever is
// drawn; nothing is drawn for an empty or missing pattern.
template <class P>
double KRRasterDashedSegment(P* bits, int32_t W, int32_t H, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t count, const P* pattern, double phase)
{
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double result = phase + length;
    if (!pattern || count <= 0)
        return result;
    double first = phase, last = result;
    if (!KRClipSegment(W, H, x1, y1, x2, y2, &first, &last))
        return result;
    const KRSegmentWalk s(W, x1, y1, x2, y2);
    KRDashCursor dash;
    if (!dash.Start(first, last, count, s.major))
        return result;
    ptrdiff_t o = s.offset;
    int64_t err = -s.major;
    for (int64_t i = 0; i <= s.major; i++) {
        bits[o] = pattern[dash.Index()];
        dash.Advance();
        err += s.twoMinor;
        o += s.majorStep;
        if (err >= 0) {
            o += s.minorStep;
            err -= s.twoMajor;
        }
    }
    return result;
}

// Line-through rule and its fixed-point forms over a prepared walk.
template <class P, class Mode>
void KRRasterWalk(P* bits, int32_t W, const KRLineWalk& walk, const Mode& mode)
{
    KRWalkLine(walk, [&](int32_t x, int32_t y) { mode(bits[ptrdiff_t(y) * W + x]); });
}

// Diamond rule: four segments, top to right, right to bottom, bottom to left, left to top. Set mode
// includes every end; add and invert leave each segment's end out so every vertex is touched once.
template <class P, class Mode>
void KRRasterDiamond(P* bits, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t width, int32_t height,
                     bool includeLast, const Mode& mode)
{
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const int32_t topY = clamp(int64_t(cy) - (height >> 1));
    const int32_t rightX = clamp(int64_t(cx) + width - (width >> 1));
    const int32_t bottomY = clamp(int64_t(cy) + height - (height >> 1));
    const int32_t leftX = clamp(int64_t(cx) - (width >> 1));
    KRRasterSegment(bits, W, H, cx, topY, rightX, cy, includeLast, mode);
    KRRasterSegment(bits, W, H, rightX, cy, cx, bottomY, includeLast, mode);
    KRRasterSegment(bits, W, H, cx, bottomY, leftX, cy, includeLast, mode);
    KRRasterSegment(bits, W, H, leftX, cy, cx, topY, includeLast, mode);
}

// One triangle of the fan: 16.16 edges, each row filled from the smaller edge x up to the larger
// one, leaving out the right end of each span and the bottom row.
template <class P, class Mode>
void KRRasterTriangle(P* bits, int32_t W, int32_t H, KRRasterVertex a, KRRasterVertex b, KRRasterVertex c,
                      const Mode& mode)
{
    // The smallest y comes first by comparing against it in vertex order; equal y keep their order.
    KRRasterVertex v[3] = {a, b, c};
    for (int i = 1; i < 3; i++) {
        if (v[i].y < v[0].y) {
            KRRasterVertex t = v[0];
            v[0] = v[i], v[i] = t;
        }
    }
    if (v[2].y < v[1].y) {
        KRRasterVertex t = v[1];
        v[1] = v[2], v[2] = t;
    }
    const KRRasterVertex &top = v[0], &middle = v[1], &bottom = v[2];
    if (top.y == bottom.y)
        return;
    auto slope = [](KRRasterVertex from, KRRasterVertex to) {
        return (int64_t(to.x) - from.x) * 65536 / (int64_t(to.y) - from.y);
    };
    auto span = [&](int64_t y, int64_t e1, int64_t e2) {
        int64_t x1 = (e1 < e2 ? e1 : e2) >> 16, x2 = (e1 < e2 ? e2 : e1) >> 16;
        if (y < 0 || y >= H)
            return;
        if (x1 < 0)
            x1 = 0;
        if (x2 > W)
            x2 = W;
        if (x1 < x2)
            mode.Row(bits + y * W + x1, x2 - x1, W);
    };
    const int64_t longSlope = slope(top, bottom);
    int64_t longX = int64_t(top.x) * 65536;
    if (middle.y > top.y) {
        const int64_t s = slope(top, middle);
        int64_t x = int64_t(top.x) * 65536;
        for (int64_t y = top.y; y < middle.y; y++) {
            span(y, longX, x);
            longX += longSlope, x += s;
        }
    }
    if (bottom.y > middle.y) {
        const int64_t s = slope(middle, bottom);
        int64_t x = int64_t(middle.x) * 65536;
        for (int64_t y = middle.y; y < bottom.y; y++) {
            span(y, longX, x);
            longX += longSlope, x += s;
        }
    }
}

// Polygon clip and fan fill: the triangles (0, k, k + 1) of the clipped polygon in order. Right for
// convex polygons; a concave one is filled as its fan.
template <class P, class Mode>
void KRRasterPolygon(P* bits, int32_t W, int32_t H, int32_t count, const VMPoint* points, const Mode& mode)
{
    KRRasterVertex v[kKRClippedPolygonMax];
    const int32_t n = KRClipPolygon(count, points, W, H, v);
    for (int32_t k = 1; k + 1 < n; k++)
        KRRasterTriangle(bits, W, H, v[0], v[k], v[k + 1], mode);
}

// Circle rule: the midpoint circle of the diameter, an even one a pixel wider on the upper-left
// side; the conditions make every pixel come once, so add and invert touch each pixel once. The
// window is the buffer, cut by the clip when one is given.
template <class P, class Mode>
void KRRasterCircle(P* bits, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t diameter, const VMRect* clip,
                    const Mode& mode)
{
    if (diameter <= 0)
        return;
    const int64_t r = (diameter - 1) >> 1;
    const bool even = (diameter & 1) == 0;
    const int64_t x0 = cx, y0 = cy, x1 = int64_t(cx) - even, y1 = int64_t(cy) - even;
    if (x0 + r < 0 || y0 + r < 0 || x1 - r >= W || y1 - r >= H)
        return;
    const VMRect window = KRRasterWindow(W, H, clip);
    if (window.right <= window.left || window.bottom <= window.top)
        return;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= window.left && x < window.right && y >= window.top && y < window.bottom)
            mode(bits[y * W + x]);
    };
    int64_t x = 0, y = r, decision = 3 - 2 * r;
    while (y >= x) {
        plot(x0 + x, y0 + y);
        if (x > 0 || diameter > 1)
            plot(x1 - x, y1 - y);
        if (x != y) {
            plot(x0 + y, y0 + x);
            plot(x1 - y, y1 - x);
        }
        if (x > 0 || even) {
            plot(x0 + x, y1 - y);
            plot(x1 - x, y0 + y);
            if (x != y) {
                plot(x0 + y, y1 - x);
                plot(x1 - y, y0 + x);
            }
        }
        if (decision < 0) {
            decision += 4 * x + 6;
        } else {
            decision += 4 * (x - y) + 10;
            y--;
        }
        x++;
    }
}

// Every point of an outline list (already clipped to the window), in list order.
template <class P, class Mode>
void KRRasterPoints(P* bits, int32_t W, int32_t H, VMClassArray<VMPoint>& list, const Mode& mode)
{
    const VMPoint* p = list.GetData();
    const int32_t n = list.count;
    for (int32_t i = 0; i < n; i++) {
        if (p[i].x >= 0 && p[i].x < W && p[i].y >= 0 && p[i].y < H)
            mode(bits[ptrdiff_t(p[i].y) * W + p[i].x]);
    }
}
