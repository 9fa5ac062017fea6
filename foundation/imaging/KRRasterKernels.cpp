#include "foundation/imaging/KRRasterKernels.h"

namespace {

// Starts a walk at pixel (x, y) with the fixed-point deltas of its line (adx = |x2 - x1|,
// ady = y2 - y1 >= 0, not both 0) and moves it to the window's near edge along the major axis:
// pre is the count of major steps to take (negative: the walk starts before the first point and
// runs back). The error is carried through those steps in one go and the minor axis follows; the
// products are taken in 128 bits, since the start may lie 2^32 pixels away and the deltas reach
// 2^32.
void StartWalk(KRLineWalk* w, int64_t x, int64_t y, int64_t adx, int64_t ady, int32_t sx)
{
    const bool yMajor = adx < ady;
    const int64_t major = yMajor ? ady : adx, minor = yMajor ? adx : ady;
    w->twoMinor = 2 * minor;
    w->twoMajor = 2 * major;
    w->majorX = yMajor ? 0 : sx, w->majorY = yMajor ? 1 : 0;
    w->minorX = yMajor ? sx : 0, w->minorY = yMajor ? 0 : 1;
    int64_t pre;
    if (yMajor) {
        pre = w->top - y;
        w->steps = w->bottom - w->top + 1;
    } else {
        // Going left the walk starts on the window's right edge, one column outside, and enters it.
        pre = sx > 0 ? w->left - x : x - w->right;
        w->steps = w->right - w->left + 1;
    }
    __int128 err = -major;
    if (pre != 0) {
        err += static_cast<__int128>(pre) * 2 * minor;
        x += pre * w->majorX, y += pre * w->majorY;
        __int128 q = 0;
        const __int128 twoMajor = 2 * static_cast<__int128>(major);
        if (pre > 0 && err >= 0)
            q = err / twoMajor + 1;
        else if (pre < 0 && err < -twoMajor)
            q = err / twoMajor;
        err -= q * twoMajor;
        x += static_cast<int64_t>(q) * w->minorX, y += static_cast<int64_t>(q) * w->minorY;
    }
    w->err = static_cast<int64_t>(err);
    w->x = x, w->y = y;
}

// Cuts the walk's window to the rectangle; false when it is then empty.
bool CutWindow(KRLineWalk* w, const VMRect& r)
{
    w->left = r.left > w->left ? r.left : w->left;
    w->top = r.top > w->top ? r.top : w->top;
    w->right = r.right < w->right ? r.right : w->right;
    w->bottom = r.bottom < w->bottom ? r.bottom : w->bottom;
    return w->right >= w->left && w->bottom >= w->top;
}

// Orders the points downward and starts the walk at the first one's pixel (coordinates with s
// fraction bits) with the fixed-point deltas.
void StartDownward(KRLineWalk* w, int s, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (y2 < y1) {
        int32_t t = x1;
        x1 = x2, x2 = t;
        t = y1;
        y1 = y2, y2 = t;
    }
    const int64_t adx = x2 < x1 ? int64_t(x1) - x2 : int64_t(x2) - x1;
    StartWalk(w, int64_t(x1) >> s, int64_t(y1) >> s, adx, int64_t(y2) - y1, x2 < x1 ? -1 : 1);
}

} // namespace

bool KRPrepareLineThrough(KRLineWalk* walk, int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t width, int32_t height, const VMRect* clip)
{
    if (!walk || (x1 == x2 && y1 == y2))
        return false;
    *walk = KRLineWalk();
    walk->left = walk->top = INT64_MIN;
    walk->right = walk->bottom = INT64_MAX;
    if (!CutWindow(walk, KRRasterWindow(width, height, clip)))
        return false;
    StartDownward(walk, shift & 63, x1, y1, x2, y2);
    return true;
}

// The window is the box of the two end pixels, both included, so the walk draws the segment and no
// more; the walk is bounded by the window, which it crosses once along the major axis.
bool KRPrepareFixedSegment(KRLineWalk* walk, int32_t shift, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t width, int32_t height, const VMRect* clip)
{
    if (!walk || (x1 == x2 && y1 == y2))
        return false;
    *walk = KRLineWalk();
    const int s = shift & 31;
    const int64_t px1 = x1 >> s, py1 = y1 >> s, px2 = x2 >> s, py2 = y2 >> s;
    walk->left = px1 < px2 ? px1 : px2;
    walk->right = (px1 < px2 ? px2 : px1) + 1;
    walk->top = py1 < py2 ? py1 : py2;
    walk->bottom = (py1 < py2 ? py2 : py1) + 1;
    if (!CutWindow(walk, KRRasterWindow(width, height, clip)))
        return false;
    StartDownward(walk, s, x1, y1, x2, y2);
    return true;
}

namespace {

// One Sutherland-Hodgman stage against a closed half-plane. The intersection runs from the outside
// vertex o toward the inside vertex i with truncating integer division; the products are 64-bit
// so that vertices far outside the buffer cannot overflow them.
template <class Inside, class Cut>
int32_t ClipStage(const KRRasterVertex* in, int32_t n, KRRasterVertex* out, Inside inside, Cut cut)
{
    int32_t m = 0;
    if (n <= 0)
        return 0;
    KRRasterVertex prev = in[n - 1];
    bool prevIn = inside(prev);
    for (int32_t k = 0; k < n; k++) {
        const KRRasterVertex cur = in[k];
        const bool curIn = inside(cur);
        if (curIn) {
            if (!prevIn && m < kKRClippedPolygonMax)
                out[m++] = cut(prev, cur);
            if (m < kKRClippedPolygonMax)
                out[m++] = cur;
        } else if (prevIn && m < kKRClippedPolygonMax) {
            out[m++] = cut(cur, prev);
        }
        prev = cur, prevIn = curIn;
    }
    return m;
}

// from + (toward - from) × part / whole, truncating, in 128 bits: every term may be 2^32 in size.
int32_t Cut(int32_t from, int32_t toward, int64_t part, int32_t wholeFrom, int32_t wholeTo)
{
    const __int128 v = from + static_cast<__int128>(int64_t(toward) - from) * part / (int64_t(wholeTo) - wholeFrom);
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

} // namespace

// The stages cannot pass kKRClippedPolygonMax vertices from 12; the bound checks in ClipStage only
// guard memory should that reasoning ever be broken.
int32_t KRClipPolygon(int32_t count, const VMPoint* points, int32_t width, int32_t height, KRRasterVertex* out)
{
    if (!points || !out || count <= 0 || count > kKRPolygonMaxVertices)
        return 0;
    KRRasterVertex work[kKRClippedPolygonMax];
    for (int32_t k = 0; k < count; k++)
        out[k] = KRRasterVertex{points[k].x, points[k].y};
    const int64_t W = width, H = height;
    int32_t n = ClipStage(
        out, count, work, [](KRRasterVertex v) { return v.x >= 0; },
        [](KRRasterVertex o, KRRasterVertex i) {
            return KRRasterVertex{0, Cut(o.y, i.y, -int64_t(o.x), o.x, i.x)};
        });
    n = ClipStage(
        work, n, out, [&](KRRasterVertex v) { return v.x <= W; },
        [&](KRRasterVertex o, KRRasterVertex i) {
            return KRRasterVertex{width, Cut(o.y, i.y, W - o.x, o.x, i.x)};
        });
    n = ClipStage(
        out, n, work, [](KRRasterVertex v) { return v.y >= 0; },
        [](KRRasterVertex o, KRRasterVertex i) {
            return KRRasterVertex{Cut(o.x, i.x, -int64_t(o.y), o.y, i.y), 0};
        });
    n = ClipStage(
        work, n, out, [&](KRRasterVertex v) { return v.y <= H; },
        [&](KRRasterVertex o, KRRasterVertex i) {
            return KRRasterVertex{Cut(o.x, i.x, H - o.y, o.y, i.y), height};
        });
    return n < 3 ? 0 : n;
}
