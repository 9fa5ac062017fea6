#include "foundation/value/KROutline.h"

#include <climits>
#include <cmath>

namespace {

// 2π as the single-precision constant the shape tools have always used; the double form is kept
// for the vertices of vector shapes.
constexpr double kTwoPiFloat = 6.283185005187988;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSnapHalfStep = 0.13089969288557768; // 7.5° in radians, single precision
constexpr double kDegreesPerRadian = 57.29578399658203;
constexpr double kRadiansPerDegree = 0.01745329238474369;

inline int Truncate(float v)
{
    return static_cast<int>(v);
}

// Maxima round away from zero so the rectangle covers every pixel a point touches.
inline int RoundAwayFromZero(float v)
{
    return static_cast<int>(v >= 0.0f ? std::ceil(v) : std::floor(v));
}

// Nearest integer, halves away from zero.
inline int RoundHalfAway(double v)
{
    return static_cast<int>(std::round(v));
}

inline void Put(VMPoint* p, int i, int x, int y)
{
    p[i].x = x;
    p[i].y = y;
}

// Sizes the list once for an outline of at most n points, so the generators write in place
// instead of growing point by point. False when the size cannot be had.
bool Reserve(VMClassArray<VMPoint>* list, long long n)
{
    return n <= INT_MAX && list->SetCount(static_cast<int>(n));
}

// Completes a quadrant p[0 .. n) running from (0, b) to (a, 0) into the closed outline: the lower
// half mirrors y and then the left half mirrors x, each in reverse order so the outline runs
// round. An even size mirrors to -v - 1 (every point, the outline then lies between pixels);
// an odd size mirrors to -v and leaves out the points on the axis, which would repeat.
int MirrorQuadrant(VMPoint* p, int n, bool evenWidth, bool evenHeight)
{
    int m = n;
    for (int i = n - 1; i >= 0; i--) {
        const int qx = p[i].x, qy = p[i].y;
        if (evenHeight)
            Put(p, m++, qx, -qy - 1);
        else if (qy != 0)
            Put(p, m++, qx, -qy);
    }
    const int half = m;
    for (int i = half - 1; i >= 0; i--) {
        const int hx = p[i].x, hy = p[i].y;
        if (evenWidth)
            Put(p, m++, -hx - 1, hy);
        else if (hx != 0)
            Put(p, m++, -hx, hy);
    }
    return m;
}

// Moves the outline to its centre, drops what the clip excludes and cuts the list to size.
void FinishOutline(VMClassArray<VMPoint>* list, int n, int x, int y, const VMRect* clip)
{
    VMPoint* p = list->GetData();
    int kept = 0;
    for (int i = 0; i < n; i++) {
        const int px = p[i].x + x;
        const int py = p[i].y + y;
        if (clip && !(clip->left <= px && px < clip->right && clip->top <= py && py < clip->bottom))
            continue;
        Put(p, kept++, px, py);
    }
    list->SetCount(kept);
}

// The midpoint ellipse over one quadrant, in the decision type D: 32-bit ints up to 1624 pixels,
// doubles above, where a² (1 - y) would overflow.
template <class D>
void AddEllipse(VMClassArray<VMPoint>* list, int x, int y, int width, int height, const VMRect* clip)
{
    if (!list)
        return;
    list->SetCount(0);
    if (width < 1 || height < 1)
        return;
    const long long capacity = 4LL * (static_cast<long long>(width) + height) + 16;
    if (!Reserve(list, capacity))
        return;
    VMPoint* p = list->GetData();
    const int cap = static_cast<int>(capacity);
    const int a = width >> 1;
    const int b = height >> 1;
    const D a2 = static_cast<D>(a) * a;
    const D b2 = static_cast<D>(b) * b;
    const D ga = a2 > 1 ? a2 : D(1); // guards: a zero axis still ends the loops
    const D gb = b2 > 1 ? b2 : D(1);

    int n = 0;
    int px = 0, py = b;
    D d = D(2) * b2 + a2 * (D(1) - D(2) * b);
    do {
        Put(p, n++, px, py);
        if (d >= 0) {
            d += D(4) * a2 * (D(1) - py);
            py--;
        }
        d += b2 * (D(4) * px + D(6));
        px++;
    } while (ga * py >= gb * px && n < cap);

    int back = cap;
    px = a;
    py = 0;
    d = D(2) * a2 + b2 * (D(1) - D(2) * a);
    do {
        Put(p, --back, px, py);
        if (d >= 0) {
            px--;
            d -= D(4) * b2 * px;
        }
        d += a2 * (D(4) * py + D(6));
        py++;
    } while (gb * px >= ga * py && back > n);

    if (p[n - 1].x == p[back].x && p[n - 1].y == p[back].y)
        back++;
    list->CopyWithin(n, back, cap - back);
    n += cap - back;
    n = MirrorQuadrant(p, n, (width & 1) == 0, (height & 1) == 0);
    FinishOutline(list, n, x, y, clip);
}

// The polygon's angle cut toward zero to a multiple of half a vertex step, so a snapped polygon
// sits either on a vertex or on an edge midpoint.
double SnapPolygonAngle(double angle, int sides)
{
    if (sides <= 0)
        return angle;
    const double s = kTwoPiFloat / sides;
    const double m = std::fabs(std::fmod(angle, s));
    if (m > s / 2.0)
        return angle > 0.0 ? angle - m + s / 2.0 : angle + m - s / 2.0;
    return angle > 0.0 ? angle - m : angle + m;
}

// The remainder of angle by one vertex step, brought into (-s/2, s/2]: the same polygon, turned
// as little as possible.
double ReduceAngle(double angle, double s)
{
    double g = std::fmod(angle, s);
    if (g >= 0.0 && 2.0 * g > s)
        g -= s;
    else if (g < 0.0 && -2.0 * g > s)
        g += s;
    return g;
}

// The other leg of a right triangle whose angle at the long leg is snapped to 15°.
float SnapLeg(float along, float across)
{
    const double a = std::atan2(static_cast<double>(along), static_cast<double>(across));
    const int s = static_cast<int>((a + kSnapHalfStep) * kDegreesPerRadian) / 15 * 15;
    return static_cast<float>(std::tan(s * kRadiansPerDegree) * across);
}

// One axis of a drag: with snap the end moves to start ± the snapped leg d; the low edge is
// truncated and the high edge rounded away from zero.
void DragAxis(float start, float* end, float d, bool snap, int32_t* low, int32_t* high)
{
    if (*end >= start) {
        if (snap)
            *end = start + d;
        *low = Truncate(start);
        *high = RoundAwayFromZero(*end);
    } else {
        if (snap)
            *end = start - d;
        *low = Truncate(*end);
        *high = RoundAwayFromZero(start);
    }
}

} // namespace

void VMRect::SetBounds(int count, const VMPoint* points, bool inclusive)
{
    *this = VMRect();
    if (count <= 0 || !points)
        return;
    int minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (int i = 1; i < count; i++) {
        const int px = points[i].x, py = points[i].y;
        minX = px < minX ? px : minX;
        maxX = px > maxX ? px : maxX;
        minY = py < minY ? py : minY;
        maxY = py > maxY ? py : maxY;
    }
    left = minX;
    top = minY;
    right = inclusive ? maxX : maxX + 1;
    bottom = inclusive ? maxY : maxY + 1;
}

// The integer rectangle a drag covers. With snap the end moves first so that the drag direction
// is a multiple of 15°, keeping the longer leg. Returns the bottom edge.
int KRGetDragRect(VMRect* out, float start[2], float end[2], bool snap)
{
    if (!out || !start || !end)
        return 0;
    float dx = std::fabs(start[0] - end[0]);
    float dy = std::fabs(start[1] - end[1]);
    if (snap) {
        if (dx < dy)
            dx = SnapLeg(dx, dy);
        else if (dx > 0.0001f)
            dy = SnapLeg(dy, dx);
    }
    DragAxis(start[0], &end[0], dx, snap, &out->left, &out->right);
    DragAxis(start[1], &end[1], dy, snap, &out->top, &out->bottom);
    return out->bottom;
}

// Bresenham along the major axis (x on a tie). When the list already ends on the start pixel, the
// start is not repeated, so consecutive calls chain into one connected stroke.
void KRAddLinePoints(VMClassArray<VMPoint>* list, int x0, int y0, int x1, int y1, bool clear)
{
    if (!list)
        return;
    if (clear)
        list->SetCount(0);
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const long long adx = dx < 0 ? -dx : dx;
    const long long ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const long long n = xMajor ? adx : ady;
    const long long minor = xMajor ? ady : adx;
    const int sx = dx >= 0 ? 1 : -1;
    const int sy = dy >= 0 ? 1 : -1;

    const int old = list->count;
    const bool shared = old > 0 && list->GetLast()->x == x0 && list->GetLast()->y == y0;
    const long long added = shared ? n : n + 1;
    if (!Reserve(list, old + added))
        return;
    VMPoint* p = list->GetData();
    int k = old;
    int px = x0, py = y0;
    if (!shared)
        Put(p, k++, px, py);
    long long error = -n;
    for (long long i = 0; i < n; i++) {
        if (xMajor)
            px += sx;
        else
            py += sy;
        error += 2 * minor;
        if (error >= 0) {
            if (xMajor)
                py += sy;
            else
                px += sx;
            error -= 2 * n;
        }
        Put(p, k++, px, py);
    }
}

// The integer midpoint circle: one octant from (0, r), its mirror to (r, 0), then the halves.
// The outline is diameter pixels wide, centred on (x, y) for an odd diameter and between pixels
// x - 1 and x for an even one.
void KRAddCirclePoints(VMClassArray<VMPoint>* list, int x, int y, int diameter, const VMRect* clip)
{
    if (!list)
        return;
    list->SetCount(0);
    if (diameter <= 0 || !Reserve(list, 8LL * diameter + 8))
        return;
    VMPoint* p = list->GetData();
    const int r = (diameter - 1) >> 1;
    int n = 0;
    int px = 0, py = r;
    long long e = 3 - 2LL * r;
    do {
        Put(p, n++, px, py);
        if (e < 0) {
            e += 4LL * px + 6;
        } else {
            e += 4LL * (px - py) + 10;
            py--;
        }
        px++;
    } while (py >= px);
    const int octant = n;
    for (int i = octant - 1; i >= 0; i--) {
        const int ox = p[i].x, oy = p[i].y;
        if (i == octant - 1 && ox == oy)
            continue; // on the diagonal: already there
        Put(p, n++, oy, ox);
    }
    const bool even = (diameter & 1) == 0;
    n = MirrorQuadrant(p, n, even, even);
    FinishOutline(list, n, x, y, clip);
}

void KRAddEllipsePoints(VMClassArray<VMPoint>* list, int x, int y, int width, int height, const VMRect* clip)
{
    if (width > kKRMaxIntegerEllipse || height > kKRMaxIntegerEllipse) {
        KRAddLargeEllipsePoints(list, x, y, width, height, clip);
        return;
    }
    AddEllipse<int>(list, x, y, width, height, clip);
}

void KRAddLargeEllipsePoints(VMClassArray<VMPoint>* list, int x, int y, int width, int height, const VMRect* clip)
{
    AddEllipse<double>(list, x, y, width, height, clip);
}

// Centre, radius and start angle of a regular polygon dragged out from (x0, y0) to (x1, y1): the
// longer side of the drag is the diameter, and the shorter side turns the polygon.
void KRGetPolygonParams(int* cx, int* cy, double* radius, double* angle, int x0, int y0, int x1, int y1, int sides,
                        bool snap)
{
    if (!cx || !cy || !radius || !angle)
        return;
    *cx = static_cast<int>((static_cast<long long>(x0) + x1) >> 1);
    *cy = static_cast<int>((static_cast<long long>(y0) + y1) >> 1);
    const int w = x0 > x1 ? x0 - x1 : x1 - x0;
    const int h = y0 > y1 ? y0 - y1 : y1 - y0;
    float a;
    if (h < w) {
        *radius = w / 2.0;
        a = static_cast<float>(w - h) * 180.0f * 0.017453292f / static_cast<float>(w);
        *cy = y0 < y1 ? y0 + (w >> 1) : y0 - (w >> 1);
    } else {
        *radius = h / 2.0;
        const float turn = h <= 0 ? 0.0f : static_cast<float>(h - w) * 180.0f * 0.017453292f / static_cast<float>(h);
        a = 6.283185f - turn;
        *cx = x0 < x1 ? x0 + (h >> 1) : x0 - (h >> 1);
    }
    *angle = a;
    if ((static_cast<long long>(x0) - x1) * (static_cast<long long>(y0) - y1) > 0)
        *angle = -*angle;
    if (snap)
        *angle = SnapPolygonAngle(*angle, sides);
}

// Vertex i sits at i / sides of a turn plus the reduced start angle, measured clockwise on the
// screen from straight up.
void KRAddPolygonPoints(VMClassArray<VMPoint>* list, int cx, int cy, int sides, double radius, double angle)
{
    if (!list)
        return;
    list->SetCount(0);
    if (sides <= 2 || radius < 1.0 || !Reserve(list, sides))
        return;
    VMPoint* p = list->GetData();
    const double g = ReduceAngle(angle, kTwoPiFloat / sides);
    for (int i = 0; i < sides; i++) {
        const double theta = i * kTwoPiFloat / sides + g;
        Put(p, i, cx + RoundHalfAway(radius * std::sin(theta)), cy - RoundHalfAway(radius * std::cos(theta)));
    }
}

void KRMakePolygonVertices(KRArray<KRVector2Dbl>* list, const double centre[2], int sides, double radius,
                           double angle)
{
    if (!list || !centre)
        return;
    list->SetSize(0);
    if (sides < 3 || radius < 1.0)
        return;
    const double g = ReduceAngle(angle, kTwoPi / sides);
    for (int i = 0; i < sides; i++) {
        const double theta = i * kTwoPi / sides + g;
        const KRVector2Dbl v = {centre[0] + RoundHalfAway(radius * std::sin(theta)),
                                centre[1] - RoundHalfAway(radius * std::cos(theta))};
        list->Add(v); // a vertex that cannot be stored is skipped
    }
}

// A polygon centred on (cx, cy) with a vertex toward the pointer at (x, y).
void KRAddPolygonFromDrag(VMClassArray<VMPoint>* list, VMRect* bounds, VMPoint* centre, int cx, int cy, int x, int y,
                          int sides, bool snap)
{
    if (!list)
        return;
    const float dx = static_cast<float>(x - cx);
    const float dy = static_cast<float>(y - cy);
    float r = std::sqrt(dx * dx + dy * dy);
    float ux = 0.0f, uy = 0.0f;
    if (r < 1e-4f) {
        r = 0.0f;
    } else {
        ux = dx / r;
        uy = dy / r;
    }
    float dot = -uy; // with straight up, (0, -1)
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    double angle = std::acos(dot);
    if (ux < 0.0f)
        angle = -angle;
    if (snap)
        angle = SnapPolygonAngle(angle, sides);
    KRAddPolygonPoints(list, cx, cy, sides, r, angle);
    if (bounds) {
        if (list->count == 0)
            *bounds = VMRect(cx, cy, cx, cy);
        else
            bounds->SetBounds(list->count, list->GetData(), false);
    }
    if (centre) {
        centre->x = cx;
        centre->y = cy;
    }
}
