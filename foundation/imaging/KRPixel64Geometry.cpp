#include "foundation/imaging/KRPixel64Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/imaging/KRLineClip.h"
#include "foundation/imaging/KRPixel64Quad.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

using namespace KRQuad;

namespace {

// Visits the runs [first, last) of a band of rows in columns of `chunk` pixels from `from` to `to`: for each
// column, every row's part of its run in it, top to bottom, as visit(row, first, last). What one row reads
// from a turned source then stays in the cache for the next rows.
template <class Run, class Visit>
void VisitInColumns(const Run* runs, int rows, int from, int to, int chunk, Visit visit)
{
    for (int start = from; start < to; start += chunk) {
        for (int r = 0; r < rows; r++) {
            const int first = runs[r].first > start ? runs[r].first : start;
            const int last = runs[r].last < start + chunk ? runs[r].last : start + chunk;
            if (first < last)
                visit(r, first, last);
        }
    }
}

inline int MajorSteps(int x1, int y1, int x2, int y2)
{
    int dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    return dx < dy ? dy : dx;
}

// Bresenham from (x1, y1) to (x2, y2), both included; plot(pixel) is called for each.
template <class Plot>
void Bresenham(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2, Plot plot)
{
    int dx = x2 - x1, dy = y2 - y1;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const bool yMajor = dx < dy;
    const int major = yMajor ? dy : dx, minor = yMajor ? dx : dy;
    int e = -major;
    int x = x1, y = y1;
    for (int i = 0; i <= major; i++) {
        // The clipped ends lie inside, so every pixel does; the test only guards memory against a mistake.
        if (x >= 0 && x < width && y >= 0 && y < height)
            plot(buffer[Offset(x, y, width)]);
        if (yMajor)
            y += sy;
        else
            x += sx;
        e += 2 * minor;
        if (e >= 0) {
            if (yMajor)
                x += sx;
            else
                y += sy;
            e -= 2 * major;
        }
    }
}

// The selection outline's cycle: black to white and back over 8 pixels.
const uint32_t kDashColours[8] = {0xFF000000, 0xFF404040, 0xFFC0C0C0, 0xFFFFFFFF,
                                  0xFFFFFFFF, 0xFFC0C0C0, 0xFF404040, 0xFF000000};

// Draws a clipped line cycling through `count` colours, one per unit of phase. The phase position is kept in
// 16.16 fixed point and wrapped into the period; a negative phase is taken modulo the period (it would index
// before the table), and an empty pattern draws nothing.
double DrawPatternLine(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2, double phase,
                       const uint32_t* colours, int count)
{
    long long dx = x2 - static_cast<long long>(x1), dy = y2 - static_cast<long long>(y1);
    const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    const double result = length + phase;
    if (!buffer || count <= 0 || !std::isfinite(phase))
        return result;
    double first = phase, second = phase + length;
    if (!KRClipSegment(width, height, x1, y1, x2, y2, &first, &second))
        return result;

    KRDashCursor dash;
    if (!dash.Start(first, second, count, MajorSteps(x1, y1, x2, y2)))
        return result;
    Bresenham(buffer, width, height, x1, y1, x2, y2, [&](KRPixel64& pixel) {
        pixel = KRPixel64FromColor(colours[dash.Index()]);
        dash.Advance();
    });
    return result;
}

} // namespace

// The run of t in [first, last) for which lo <= base + step * t < hi; empty (first == last) when none.
static void StepRange(long long base, long long step, long long lo, long long hi, int& first, int& last)
{
    if (first >= last)
        return;
    if (step == 0) {
        if (base < lo || base >= hi)
            last = first;
        return;
    }
    // Solve lo <= base + step t <= hi - 1 for integer t, rounding inward.
    auto floorDiv = [](long long a, long long b) {
        long long q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    };
    long long from, to; // inclusive
    if (step > 0) {
        from = -floorDiv(-(lo - base), step);
        to = floorDiv(hi - 1 - base, step);
    } else {
        from = -floorDiv(-(hi - 1 - base), step);
        to = floorDiv(lo - base, step);
    }
    if (from > first)
        first = from > last ? last : static_cast<int>(from);
    if (to + 1 < last)
        last = to + 1 < first ? first : static_cast<int>(to + 1);
}

void KRPixel64CopyTransformed(KRPixel64* dst, int dstWidth, int dstHeight, int x, int y, const KRPixel64* src,
                              int srcWidth, int srcHeight, const KRMatrix3Int& matrix, int width, int height,
                              const VMRect* sourceClip)
{
    if (!dst || !src)
        return;
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = width < dstWidth - x ? width : dstWidth - x;
    height = height < dstHeight - y ? height : dstHeight - y;
    if (width <= 0 || height <= 0)
        return;
    // A clip reaching past the source buffer must not read outside it.
    Box clip = BoxOf(sourceClip, srcWidth, srcHeight);
    clip.Intersect(srcWidth, srcHeight);
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    const int32_t* m = matrix.m;
    // Along a destination row the source moves by (m[0], m[1]) per pixel: the part of the row that reads
    // inside the clip is one run, and an upright row (step (1, 0)) is one block copy.
    const bool upright = m[0] == 1 && m[1] == 0;
    const ptrdiff_t step = static_cast<ptrdiff_t>(m[1]) * srcWidth + m[0];
    // A turned row reads a source column, a cache line and often a page for every pixel: rows are copied in
    // bands of kBand, each band in columns of kChunk, so the lines one row reads serve the next rows too.
    constexpr int kBand = 16, kChunk = 64;
    struct Run {
        int first, last;
        const KRPixel64* from; // the source pixel of the run's first column
    } runs[kBand];
    for (int bandTop = y; bandTop < y + height; bandTop += kBand) {
        const int bandRows = y + height - bandTop < kBand ? y + height - bandTop : kBand;
        int bandFirst = x + width, bandLast = x;
        for (int r = 0; r < bandRows; r++) {
            const int dy = bandTop + r;
            const long long baseX = static_cast<long long>(dy) * m[3] + m[6];
            const long long baseY = static_cast<long long>(dy) * m[4] + m[7];
            Run& run = runs[r];
            run.first = x;
            run.last = x + width;
            StepRange(baseX, m[0], clip.left, clip.right, run.first, run.last);
            StepRange(baseY, m[1], clip.top, clip.bottom, run.first, run.last);
            if (run.first >= run.last)
                continue;
            const long long sx = run.first * static_cast<long long>(m[0]) + baseX;
            const long long sy = run.first * static_cast<long long>(m[1]) + baseY;
            run.from = src + Offset(static_cast<int>(sx), static_cast<int>(sy), srcWidth);
            KRPixel64* to = dst + Offset(run.first, dy, dstWidth);
            if (upright) {
                std::memcpy(to, run.from, sizeof(KRPixel64) * static_cast<size_t>(run.last - run.first));
                run.last = run.first;
                continue;
            }
            bandFirst = run.first < bandFirst ? run.first : bandFirst;
            bandLast = run.last > bandLast ? run.last : bandLast;
        }
        VisitInColumns(runs, bandRows, bandFirst, bandLast, kChunk, [&](int r, int first, int last) {
            const KRPixel64* from = runs[r].from + (first - runs[r].first) * step;
            KRPixel64* to = dst + Offset(first, bandTop + r, dstWidth);
            for (int i = first; i < last; i++, from += step)
                *to++ = *from;
        });
    }
}

// False when nothing can be drawn.
bool KRQuad::SetUpQuad(QuadSetup& q, int dstWidth, int dstHeight, int srcWidth, int srcHeight,
                       const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4], int cornerOrder,
                       const VMRect* samplingRect, const VMRect* mappingRect)
{
    static const int kOrders[3][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {3, 0, 2, 1}};
    if (!dstQuad || !srcQuad || srcWidth <= 0 || srcHeight <= 0 || cornerOrder < 0 || cornerOrder > 2)
        return false;
    for (int i = 0; i < 4; i++) {
        if (!std::isfinite(dstQuad[i].x) || !std::isfinite(dstQuad[i].y))
            return false;
    }

    // Destination box from the floors of the corners.
    double minX = dstQuad[0].x, maxX = minX, minY = dstQuad[0].y, maxY = minY;
    for (int i = 1; i < 4; i++) {
        minX = dstQuad[i].x < minX ? dstQuad[i].x : minX;
        maxX = dstQuad[i].x > maxX ? dstQuad[i].x : maxX;
        minY = dstQuad[i].y < minY ? dstQuad[i].y : minY;
        maxY = dstQuad[i].y > maxY ? dstQuad[i].y : maxY;
    }
    const double fx0 = std::floor(minX), fx1 = std::floor(maxX) + 1, fy0 = std::floor(minY), fy1 = std::floor(maxY) + 1;
    q.left = fx0 > 0 ? int(fx0 < dstWidth ? fx0 : dstWidth) : 0;
    q.right = fx1 < dstWidth ? int(fx1 > 0 ? fx1 : 0) : dstWidth;
    q.top = fy0 > 0 ? int(fy0 < dstHeight ? fy0 : dstHeight) : 0;
    q.bottom = fy1 < dstHeight ? int(fy1 > 0 ? fy1 : 0) : dstHeight;
    if (q.right <= q.left || q.bottom <= q.top)
        return false;

    // The sampling rectangle is also cut to the source buffer: a rectangle reaching past it would read outside.
    q.sampling = BoxOf(samplingRect, srcWidth, srcHeight);
    q.mapping = BoxOf(mappingRect, srcWidth, srcHeight);
    if (q.sampling.right - q.sampling.left < 1 || q.sampling.bottom - q.sampling.top < 1 ||
        q.mapping.right - q.mapping.left < 1 || q.mapping.bottom - q.mapping.top < 1)
        return false;
    q.sampling.Intersect(srcWidth, srcHeight);
    if (q.sampling.right - q.sampling.left < 1 || q.sampling.bottom - q.sampling.top < 1)
        return false;

    const int* order = kOrders[cornerOrder];
    const Vec c00{dstQuad[order[0]].x, dstQuad[order[0]].y}, c10{dstQuad[order[1]].x, dstQuad[order[1]].y};
    const Vec c11{dstQuad[order[2]].x, dstQuad[order[2]].y}, c01{dstQuad[order[3]].x, dstQuad[order[3]].y};
    const Vec s00{srcQuad[order[0]].x, srcQuad[order[0]].y}, s10{srcQuad[order[1]].x, srcQuad[order[1]].y};
    const Vec s11{srcQuad[order[2]].x, srcQuad[order[2]].y}, s01{srcQuad[order[3]].x, srcQuad[order[3]].y};

    // Each edge is lengthened by one pixel so that the far pixel centres of a w × h quad still map inside.
    const Vec e1 = c10 - c00, e3 = c01 - c00, e2 = c11 - c10;
    const Vec u1 = Unit(e1), u3 = Unit(e3), u2 = Unit(e2);
    Patch& patch = q.patch;
    patch.e1 = e1 + u1;
    patch.e3 = e3 + u3;
    const Vec wideE2 = e2 + u2;
    patch.k = wideE2 - patch.e3;
    patch.origin = c00 - (u1 + u3) * 0.5;
    patch.a2 = 2.0 * (patch.e1.x * patch.k.y - patch.e1.y * patch.k.x);
    patch.quadratic = std::fabs(patch.a2) >= 1e-6;
    patch.cross13 = patch.e1.x * patch.e3.y - patch.e1.y * patch.e3.x;
    q.corners[0] = patch.origin;
    q.corners[1] = patch.origin + patch.e1;
    q.corners[2] = patch.origin + patch.e1 + patch.e3 + patch.k;
    q.corners[3] = patch.origin + patch.e3;
    q.s00 = s00;
    q.du = s10 - s00;
    q.dv = s01 - s00;
    q.duv = s11 - s10 - s01 + s00;
    return true;
}

namespace {

// One value of the affine walk along a destination row, a + b x, computed as the per-pixel form does: the
// product rounded, then the sum. Rounding is monotone, so the value is monotone in x and a test of it
// against a bound holds on one interval of x.
struct RowLinear {
    double a, b;

    double At(int x) const { return a + b * x; }
};

// The first x in [first, last) where a test that turns true once (false ... false true ... true) holds, last
// when none does. The search starts at the guess; a good guess makes it a step or two.
template <class Test>
int FirstHolding(Test holds, int first, int last, double guess)
{
    int x = !(guess > first) ? first : guess < last ? static_cast<int>(guess) : last;
    if (x == last || holds(x)) {
        while (x > first && holds(x - 1))
            x--;
    } else {
        while (x < last && !holds(x))
            x++;
    }
    return x;
}

// Narrows [first, last) to the x where lo < f(x) (lo <= f(x) when inclusive) and f(x) < hi.
void NarrowRun(const RowLinear& f, double lo, bool inclusive, double hi, int& first, int& last)
{
    if (first >= last)
        return;
    const auto aboveLo = [&](int x) { return inclusive ? f.At(x) >= lo : f.At(x) > lo; };
    const auto belowHi = [&](int x) { return f.At(x) < hi; };
    if (f.b == 0.0) {
        if (!aboveLo(first) || !belowHi(first))
            last = first;
        return;
    }
    const double atLo = (lo - f.a) / f.b, atHi = (hi - f.a) / f.b;
    if (f.b > 0.0) {
        first = FirstHolding(aboveLo, first, last, atLo);
        last = FirstHolding([&](int x) { return !belowHi(x); }, first, last, atHi);
    } else {
        first = FirstHolding(belowHi, first, last, atHi);
        last = FirstHolding([&](int x) { return !aboveLo(x); }, first, last, atLo);
    }
}

// Source positions in 24.40 fixed point: a walk of thousands of steps drifts by far less than 1e-8 of a pixel.
constexpr int kFixedShift = 40;
constexpr int64_t kFixedOne = int64_t(1) << kFixedShift;
constexpr int64_t kFixedFraction = kFixedOne - 1;

// One source coordinate of a row's run walked in fixed point. Where the walked value comes within the margin
// of a pixel edge, the rounded doubles may lie on either side of it; those pixels take the doubles themselves.
struct FixedWalk {
    int64_t start = 0; // at the run's first pixel
    int64_t step = 0;
    int64_t margin = 0;

    // False when fixed point cannot stand in for the doubles over [first, last): positions, steps or the
    // doubles' own rounding too large for it. Over the run f(x) already lies inside the sampling rectangle.
    bool Set(const RowLinear& f, int first, int last)
    {
        // Steps below 2^14 pixels keep the value and its look-ahead of 64 steps inside 63 bits.
        if (!(std::fabs(f.b) < 0x1p14) || !(std::fabs(f.a) < 0x1p40))
            return false;
        const double at = f.At(first);
        if (!(at >= 0.0 && at < 0x1p22))
            return false;
        start = static_cast<int64_t>(at * double(kFixedOne));
        step = static_cast<int64_t>(std::nearbyint(f.b * double(kFixedOne)));
        // The doubles lie within (|a| + |b x|) 2^-52 of the exact a + b x, twice over; the start is truncated
        // (under 2^-40) and the step rounded (2^-41 a pixel). The margin is twice their sum.
        const double widest = std::max(std::fabs(double(first)), std::fabs(double(last)));
        const double drift =
            (std::fabs(f.a) + std::fabs(f.b) * widest) * 0x1p-51 + 0x1p-40 + double(last - first) * 0x1p-41;
        const double fixedMargin = 2.0 * drift * double(kFixedOne) + 2.0;
        if (!(fixedMargin < double(kFixedOne) / 16))
            return false;
        margin = static_cast<int64_t>(fixedMargin);
        return true;
    }
    // Whether a walked value lies within the margin of a pixel edge.
    bool Near(int64_t value) const
    {
        return static_cast<uint64_t>((value + margin) & kFixedFraction) < static_cast<uint64_t>(2 * margin);
    }
};

// A parallelogram drawn nearest-neighbour: u, v and the source position are linear in the destination
// position, with these slopes along a row.
struct AffineNearest {
    const KRPixel64* src;
    int srcWidth;
    Box sampling;
    double ux, vx, pxx, pyx;
};

// One row's run through the patch: u, v and the source position at x = 0, the columns worth visiting and,
// once settled, the fixed-point walk over exactly the columns that sample inside.
struct AffineRun {
    int first, last;
    double u0, v0, px0, py0;
    bool walked;
    FixedWalk wx, wy;
};

// Pixel by pixel in doubles: the form the walk must agree with.
void AffineRowPlain(const AffineNearest& m, const AffineRun& run, KRPixel64* row, int first, int last)
{
    for (int x = first; x < last; x++) {
        const double u = run.u0 + m.ux * x, v = run.v0 + m.vx * x;
        if (!InRange(u) || !InRange(v))
            continue;
        const double px = run.px0 + m.pxx * x, py = run.py0 + m.pyx * x;
        // floor without a library call; positions far outside fail the test below.
        int tx = int(px), ty = int(py);
        tx -= px < tx ? 1 : 0;
        ty -= py < ty ? 1 : 0;
        if (!m.sampling.Contains(tx, ty))
            continue;
        const KRPixel64& p = m.src[Offset(tx, ty, m.srcWidth)];
        if (p.a != 0)
            row[x] = p;
    }
}

// Cuts the run to the columns whose u and v are in range and whose source pixel lies in the sampling
// rectangle (each test holds on one interval, so they all hold on one), then readies the fixed-point walk.
// floor(p) in [lo, hi) is p >= lo and p < hi for the integer bounds.
void SettleRun(const AffineNearest& m, AffineRun& run)
{
    NarrowRun(RowLinear{run.u0, m.ux}, -1e-6, false, 1.000001, run.first, run.last);
    NarrowRun(RowLinear{run.v0, m.vx}, -1e-6, false, 1.000001, run.first, run.last);
    const RowLinear px{run.px0, m.pxx}, py{run.py0, m.pyx};
    NarrowRun(px, m.sampling.left, true, m.sampling.right, run.first, run.last);
    NarrowRun(py, m.sampling.top, true, m.sampling.bottom, run.first, run.last);
    run.walked = run.first < run.last && run.wx.Set(px, run.first, run.last) && run.wy.Set(py, run.first, run.last);
}

// The settled run's columns [first, last) by the fixed-point walk; a value near a pixel edge is taken from
// the doubles, which the settling keeps inside the sampling rectangle.
void AffineRowWalked(const AffineNearest& m, const AffineRun& run, KRPixel64* row, int first, int last)
{
    int64_t fx = run.wx.start + int64_t(first - run.first) * run.wx.step;
    int64_t fy = run.wy.start + int64_t(first - run.first) * run.wy.step;
    constexpr int kAhead = 64;
    const int64_t aheadX = kAhead * run.wx.step, aheadY = kAhead * run.wy.step;
    const uintptr_t source = reinterpret_cast<uintptr_t>(m.src);
    for (int x = first; x < last; x++, fx += run.wx.step, fy += run.wy.step) {
        int tx, ty;
        if (run.wx.Near(fx) || run.wy.Near(fy)) {
            const double px = run.px0 + m.pxx * x, py = run.py0 + m.pyx * x;
            tx = int(px);
            ty = int(py);
            tx -= px < tx ? 1 : 0;
            ty -= py < ty ? 1 : 0;
        } else {
            tx = static_cast<int>(fx >> kFixedShift);
            ty = static_cast<int>(fy >> kFixedShift);
        }
        // A turned run reads a new source line every pixel or two, too scattered for the hardware to guess:
        // the line kAhead pixels on is asked for now, in an address taken as a number (it may lie outside).
        const int64_t ax = (fx + aheadX) >> kFixedShift, ay = (fy + aheadY) >> kFixedShift;
        const uintptr_t ahead = source + static_cast<uintptr_t>(ay * m.srcWidth + ax) * sizeof(KRPixel64);
        __builtin_prefetch(reinterpret_cast<const void*>(ahead));
        const KRPixel64& p = m.src[Offset(tx, ty, m.srcWidth)];
        if (p.a != 0)
            row[x] = p;
    }
}

// A parallelogram (moves, turns, scales, shears): each row's run inside the patch is solved once. Walk
// settles each run exactly and steps through it in fixed point; otherwise every pixel is tested in doubles.
template <bool Walk>
void DrawAffineNearest(const QuadSetup& setup, double det, KRPixel64* dst, int dstWidth, const KRPixel64* src,
                       int srcWidth)
{
    const Patch& patch = setup.patch;
    AffineNearest m;
    m.src = src;
    m.srcWidth = srcWidth;
    m.sampling = setup.sampling;
    const double ux = patch.e3.y / det, uy = -patch.e3.x / det;
    const double vx = -patch.e1.y / det, vy = patch.e1.x / det;
    const double mw = setup.mapping.right - setup.mapping.left, mh = setup.mapping.bottom - setup.mapping.top;
    // Source position = s00 + du u + dv v, scaled into the mapping rectangle.
    const double pxu = setup.du.x * mw, pxv = setup.dv.x * mw, pyu = setup.du.y * mh, pyv = setup.dv.y * mh;
    m.ux = ux;
    m.vx = vx;
    m.pxx = pxu * ux + pxv * vx;
    m.pyx = pyu * ux + pyv * vx;
    // Rows are walked in bands of kBand, each band in columns of kChunk, so that the source pixels a turned
    // run reads stay in the cache from one row to the next.
    constexpr int kBand = 32, kChunk = 64;
    AffineRun runs[kBand];
    for (int bandTop = setup.top; bandTop < setup.bottom; bandTop += kBand) {
        const int bandRows = setup.bottom - bandTop < kBand ? setup.bottom - bandTop : kBand;
        int bandFirst = setup.right, bandLast = setup.left;
        for (int r = 0; r < bandRows; r++) {
            AffineRun& run = runs[r];
            const double oy = bandTop + r - patch.origin.y;
            // u and v at x = 0 of this row.
            run.u0 = ux * -patch.origin.x + uy * oy;
            run.v0 = vx * -patch.origin.x + vy * oy;
            double lo = setup.left, hi = setup.right - 1;
            auto limit = [&lo, &hi](double at0, double slope) {
                // -1e-6 < at0 + slope x < 1.000001, as the general inversion accepts.
                if (std::fabs(slope) < 1e-15) {
                    if (!(at0 > -1e-6 && at0 < 1.000001))
                        hi = lo - 1;
                    return;
                }
                double a = (-1e-6 - at0) / slope, b = (1.000001 - at0) / slope;
                if (a > b)
                    std::swap(a, b);
                lo = std::max(lo, std::floor(a) + 1.0);
                hi = std::min(hi, std::ceil(b) - 1.0);
            };
            limit(run.u0, ux);
            limit(run.v0, vx);
            run.first = run.last = 0;
            run.walked = false;
            if (hi < lo)
                continue;
            // The run's ends are rounded inward by a pixel at most; the per-pixel tests (or the settling)
            // decide them.
            run.first = int(lo) - 1 > setup.left ? int(lo) - 1 : setup.left;
            run.last = int(hi) + 2 < setup.right ? int(hi) + 2 : setup.right;
            run.px0 = (setup.s00.x + setup.du.x * run.u0 + setup.dv.x * run.v0) * mw + setup.mapping.left;
            run.py0 = (setup.s00.y + setup.du.y * run.u0 + setup.dv.y * run.v0) * mh + setup.mapping.top;
            if (Walk)
                SettleRun(m, run);
            bandFirst = run.first < bandFirst ? run.first : bandFirst;
            bandLast = run.last > bandLast ? run.last : bandLast;
        }
        VisitInColumns(runs, bandRows, bandFirst, bandLast, kChunk, [&](int r, int first, int last) {
            KRPixel64* row = dst + Offset(0, bandTop + r, dstWidth);
            if (Walk && runs[r].walked)
                AffineRowWalked(m, runs[r], row, first, last);
            else
                AffineRowPlain(m, runs[r], row, first, last);
        });
    }
}

template <bool Walk>
void DrawQuadNearest(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth, int srcHeight,
                     const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4], int cornerOrder,
                     const VMRect* samplingRect, const VMRect* mappingRect)
{
    QuadSetup setup;
    if (!dst || !src ||
        !SetUpQuad(setup, dstWidth, dstHeight, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder, samplingRect,
                   mappingRect))
        return;
    const Box& sampling = setup.sampling;
    const Patch& patch = setup.patch;
    const double det = patch.e1.x * patch.e3.y - patch.e1.y * patch.e3.x;
    const bool affine = std::fabs(patch.k.x) + std::fabs(patch.k.y) < 1e-9 &&
                        std::fabs(setup.duv.x) + std::fabs(setup.duv.y) < 1e-12 && std::fabs(det) >= 1e-6;
    if (affine) {
        DrawAffineNearest<Walk>(setup, det, dst, dstWidth, src, srcWidth);
        return;
    }
    const Vec* c = setup.corners;
    for (int y = setup.top; y < setup.bottom; y++) {
        // The patch lies inside the hull of its four corners: the row's crossings with the six segments
        // between them bound the run worth inverting, widened by a pixel for the inversion's tolerance.
        double minX = 0.0, maxX = -1.0;
        bool crossed = false;
        for (int a = 0; a < 4; a++) {
            for (int b = a + 1; b < 4; b++) {
                const double y0 = c[a].y, y1 = c[b].y;
                if ((y < y0 - 1.0 && y < y1 - 1.0) || (y > y0 + 1.0 && y > y1 + 1.0))
                    continue;
                double x0 = c[a].x, x1 = c[b].x;
                if (std::fabs(y1 - y0) > 1e-9) {
                    double t = (y - y0) / (y1 - y0);
                    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
                    x0 = x1 = c[a].x + (c[b].x - c[a].x) * t;
                }
                const double lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
                minX = crossed && minX < lo ? minX : lo;
                maxX = crossed && maxX > hi ? maxX : hi;
                crossed = true;
            }
        }
        if (!crossed)
            continue;
        const double from = std::floor(minX) - 1.0, to = std::ceil(maxX) + 2.0;
        const int first = from > setup.left ? (from < setup.right ? int(from) : setup.right) : setup.left;
        const int last = to < setup.right ? (to > first ? int(to) : first) : setup.right;
        KRPixel64* row = dst + Offset(0, y, dstWidth);
        for (int x = first; x < last; x++) {
            double px, py;
            int tx, ty;
            if (!setup.SourceAt(x, y, px, py) || !TapPosition(std::floor(px), tx) || !TapPosition(std::floor(py), ty) ||
                !sampling.Contains(tx, ty))
                continue;
            const KRPixel64& p = src[Offset(tx, ty, srcWidth)];
            if (p.a != 0)
                row[x] = p;
        }
    }
}

} // namespace

void KRPixel64DrawQuadNearest(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                              int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                              int cornerOrder, const VMRect* samplingRect, const VMRect* mappingRect)
{
    DrawQuadNearest<true>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder,
                          samplingRect, mappingRect);
}

void KRPixel64DrawQuadNearestPlain(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                                   int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                                   int cornerOrder, const VMRect* samplingRect, const VMRect* mappingRect)
{
    DrawQuadNearest<false>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder,
                           samplingRect, mappingRect);
}

void KRPixel64DrawLine(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2)
{
    if (!buffer || !KRClipSegment(width, height, x1, y1, x2, y2, nullptr, nullptr))
        return;
    const KRPixel64 black{0, 0, 0, kKRPixel64Full};
    Bresenham(buffer, width, height, x1, y1, x2, y2, [&](KRPixel64& pixel) { pixel = black; });
}

double KRPixel64DrawDashedLine(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2, double phase)
{
    return DrawPatternLine(buffer, width, height, x1, y1, x2, y2, phase, kDashColours, 8);
}
