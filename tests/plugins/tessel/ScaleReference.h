/*
 * Scales a source rectangle into a destination rectangle by nearest pixel, area average or
 * bilinear sampling. All three routines first let Prepare clip the two rectangles together, then
 * let ForEachPixel walk the destination; their callbacks turn its running sums into source
 * positions with the ratio of the clipped sizes. Pixels that receive a colour are overwritten, not
 * blended, with alpha scaled by how much of the pixel the rectangle covers. Pixels without a
 * contribution keep their old content.
 */
#pragma once

// Plain definitions of the three scaling routines: every destination pixel worked out on its own,
// in the defining order, with nothing precomputed. The library's routines must give the same
// pixels to the bit.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

namespace scale_reference {

// Position and size in pixels, with fractions allowed. A negative source size stands for the full
// source width or height.
struct Rect {
    double x, y, w, h;
};

// Right and bottom are exclusive.
struct Bounds {
    int32_t left, top, right, bottom;
};

// Both buffers are row by row without padding, so the width is also the stride. Null bounds mean
// the whole source.
struct Call {
    KRPixel64* dst;
    int32_t dstW, dstH;
    Rect d;
    const KRPixel64* src;
    int32_t srcW, srcH;
    Rect s;
    const Bounds* bounds;
};

// Goes through int32_t because converting an out-of-range double straight to uint16_t is
// undefined. The fraction is dropped, not rounded.
inline uint16_t Trunc(double v)
{
    return static_cast<uint16_t>(static_cast<int32_t>(v));
}

// The clipped rectangles, or false when nothing is drawn. Bounds come back cut to the source.
inline bool Prepare(const Call& c, Rect& s, Rect& d, Bounds& b)
{
    if (!c.dst || !c.src || c.dstW < 1 || c.dstH < 1 || c.srcW < 1 || c.srcH < 1)
        return false;
    s = c.s;
    d = c.d;
    // Only the size is replaced. With x = 2 and a source 10 wide, the rectangle reaches 12 and the
    // right-hand clip below takes off the extra 2.
    if (s.w < 0)
        s.w = c.srcW;
    if (s.h < 0)
        s.h = c.srcH;
    if (s.w < 1e-6 || s.h < 1e-6 || d.w < 1e-6 || d.h < 1e-6)
        return false;
    b = c.bounds ? *c.bounds : Bounds{0, 0, c.srcW, c.srcH};
    if (b.right - b.left < 1 || b.bottom - b.top < 1)
        return false;
    // Later reads rely on this cut: a position inside the bounds is then also inside the source
    // buffer.
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = std::min(b.right, c.srcW);
    b.bottom = std::min(b.bottom, c.srcH);
    if (b.right - b.left < 1 || b.bottom - b.top < 1)
        return false;
    // Checked again after each cut, because the next one divides by a size that may have shrunk to
    // nothing or turned negative.
    auto tooSmall = [&] { return s.w < 1e-6 || s.h < 1e-6 || d.w < 1e-6 || d.h < 1e-6; };
    // source left, then top
    if (s.x < 0) {
        // The destination share is worked out before the sizes change. With s.x = -2, s.w = 10 and
        // d.w = 20, cut is 2 and o is 4, so the destination starts 4 later and is 16 wide for the
        // remaining 8.
        double cut = -s.x, o = cut * d.w / s.w;
        d.x += o, d.w -= o, s.w -= cut, s.x = 0;
    }
    if (tooSmall())
        return false;
    if (s.y < 0) {
        double cut = -s.y, o = cut * d.h / s.h;
        d.y += o, d.h -= o, s.h -= cut, s.y = 0;
    }
    if (tooSmall())
        return false;
    // source right, then bottom
    if (s.x + s.w - c.srcW > 0) {
        double cut = s.x + s.w - c.srcW;
        // The destination must shrink first, while s.w is still the old width. Its left edge stays
        // where it is.
        d.w -= cut * d.w / s.w, s.w -= cut;
    }
    if (tooSmall())
        return false;
    if (s.y + s.h - c.srcH > 0) {
        double cut = s.y + s.h - c.srcH;
        d.h -= cut * d.h / s.h, s.h -= cut;
    }
    if (tooSmall())
        return false;
    // destination left, top, right, bottom
    if (d.x < 0) {
        // The reverse direction, on rectangles already cut to the source. With d.x = -3, d.w = 12
        // and s.w = 6, the source starts 1.5 later and keeps 4.5 of its width.
        double cut = -d.x, o = cut * s.w / d.w;
        s.x += o, s.w -= o, d.w -= cut, d.x = 0;
    }
    if (tooSmall())
        return false;
    if (d.y < 0) {
        double cut = -d.y, o = cut * s.h / d.h;
        s.y += o, s.h -= o, d.h -= cut, d.y = 0;
    }
    if (tooSmall())
        return false;
    if (d.x + d.w - c.dstW > 0) {
        double cut = d.x + d.w - c.dstW;
        s.w -= cut * s.w / d.w, d.w -= cut;
    }
    if (tooSmall())
        return false;
    if (d.y + d.h - c.dstH > 0) {
        double cut = d.y + d.h - c.dstH;
        s.h -= cut * s.h / d.h, d.h -= cut;
    }
    return !tooSmall();
}

// Share of pixel r covered by the range from start. For start 2.25 and extent 3.25, pixel 2 gives
// 0.75, pixels 3 and 4 give 1 and pixel 5 gives 0.5.
inline double Cover(int32_t r, double start, double extent)
{
    return r < start ? r + 1 - start : std::fmin(start + extent - r, 1.0);
}

// Calls f(row, column, covY, covX, accY, accY', accX, accX') for every destination pixel.
// Rows and columns stay inside the destination buffer even when the clipped far edge comes out a
// rounding error beyond it.
template <class F>
void ForEachPixel(const Call& call, const Rect& d, F f)
{
    int32_t firstRow = std::max(static_cast<int32_t>(std::floor(d.y)), 0);
    int32_t lastRow = std::min(static_cast<int32_t>(std::ceil(d.y + d.h)) - 1, call.dstH - 1);
    // For d.x = 1.5 and d.w = 3 the columns run from 1 to 4 with coverages 0.5, 1, 1 and 0.5,
    // which add up to the width.
    int32_t firstColumn = std::max(static_cast<int32_t>(std::floor(d.x)), 0);
    int32_t lastColumn = std::min(static_cast<int32_t>(std::ceil(d.x + d.w)) - 1, call.dstW - 1);
    double accY = 0;
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        double covY = Cover(r, d.y, d.h);
        // Running sums begin at the clipped edge, so 0 maps to s.x. They are added up pixel by
        // pixel; c - d.x could round differently and change the last bit of a result.
        double accX = 0;
        for (int32_t c = firstColumn; c <= lastColumn; ++c) {
            double covX = Cover(c, d.x, d.w);
            f(r, c, covY, covX, accY, accY + covY, accX, accX + covX);
            accX += covX;
        }
        accY += covY;
    }
}

inline void Nearest(const Call& call)
{
    Rect s, d;
    Bounds b;
    if (!Prepare(call, s, d, b))
        return;
    ForEachPixel(call, d, [&](int32_t r, int32_t c, double covY, double covX, double accY, double, double accX, double) {
        // Samples at the left and top edge of the pixel's share, not its centre. Scaling 2 columns
        // to 4 gives 0, 0.5, 1 and 1.5, hence source columns 0, 0, 1, 1.
        double px = std::floor(accX * s.w / d.w + s.x);
        double py = std::floor(accY * s.h / d.h + s.y);
        // Tested before the conversion to an index, so positions outside the bounds never reach
        // the buffer.
        if (px < b.left || px >= b.right || py < b.top || py >= b.bottom)
            return;
        KRPixel64 p = call.src[static_cast<int32_t>(py) * call.srcW + static_cast<int32_t>(px)];
        if (p.a == 0)
            return;
        call.dst[r * call.dstW + c] = KRPixel64{p.r, p.g, p.b, Trunc(covX * covY * p.a)};
    });
}

inline void Average(const Call& call)
{
    Rect s, d;
    Bounds b;
    if (!Prepare(call, s, d, b))
        return;
    ForEachPixel(call, d, [&](int32_t r, int32_t c, double covY, double covX, double accY, double accY2, double accX,
                        double accX2) {
        // The stretch of source that this destination pixel covers, from the sums before and after
        // it.
        double x0 = accX * s.w / d.w + s.x, x1 = accX2 * s.w / d.w + s.x;
        double y0 = accY * s.h / d.h + s.y, y1 = accY2 * s.h / d.h + s.y;
        // total gathers the area of all source pixels touched, sum only their area times alpha.
        // Colours are divided by sum so that transparent pixels do not tint them.
        double total = 0, sum = 0, red = 0, green = 0, blue = 0;
        for (int32_t j = static_cast<int32_t>(std::floor(y0)); j < static_cast<int32_t>(std::ceil(y1)); ++j) {
            double ovY = j < y0 ? j + 1 - y0 : std::fmin(y1 - j, 1.0);
            for (int32_t i = static_cast<int32_t>(std::floor(x0)); i < static_cast<int32_t>(std::ceil(x1)); ++i) {
                double ovX = i < x0 ? i + 1 - x0 : std::fmin(x1 - i, 1.0);
                double w = ovX * ovY;
                total += w;
                // Skipped after total has grown, so area outside the bounds still thins the alpha.
                if (i < b.left || i >= b.right || j < b.top || j >= b.bottom)
                    continue;
                const KRPixel64& p = call.src[j * call.srcW + i];
                if (p.a == 0)
                    continue;
                double a = p.a * w / 65280.0;
                sum += a;
                red += p.r * a, green += p.g * a, blue += p.b * a;
            }
        }
        // Avoids dividing by zero when nothing visible was touched. One opaque and one transparent
        // pixel of equal area keep the opaque colour at half alpha, 0x7F80.
        if (sum > 0 && total > 1e-6)
            call.dst[r * call.dstW + c] =
                KRPixel64{Trunc(red / sum), Trunc(green / sum), Trunc(blue / sum),
                          Trunc(covX * covY * 65280.0 * sum / total)};
    });
}

// Boundary 0 leaves out neighbours beyond the bounds, 1 repeats the edge pixel and other values
// wrap round. boundAlpha has no effect with boundary 0.
inline void Bilinear(int32_t boundary, bool boundAlpha, const Call& call)
{
    Rect s, d;
    Bounds b;
    if (!Prepare(call, s, d, b))
        return;
    ForEachPixel(call, d, [&](int32_t r, int32_t c, double covY, double covX, double accY, double accY2, double accX,
                        double accX2) {
        // Takes the centre of the pixel's share, unlike Nearest.
        double x = (accX + accX2) / 2 * s.w / d.w + s.x;
        double y = (accY + accY2) / 2 * s.h / d.h + s.y;
        // Source pixel i has its centre at i + 0.5, and x1 is the right one of the two columns. At
        // x = 2.5, x1 is 3 and fx is 0, so column 2 gets the full weight; at x = 3 both columns
        // get half.
        double x1 = std::floor(x + 0.5), y1 = std::floor(y + 0.5);
        double fx = x - x1 + 0.5, fy = y - y1 + 0.5;
        double sum = 0, inBounds = 0, red = 0, green = 0, blue = 0;
        const double rows[2] = {y1 - 1, y1}, wy[2] = {1 - fy, fy};
        const double columns[2] = {x1 - 1, x1}, wx[2] = {1 - fx, fx};
        for (int v = 0; v < 2; ++v) {
            for (int u = 0; u < 2; ++u) {
                double w = wx[u] * wy[v];
                int64_t i = static_cast<int64_t>(columns[u]), j = static_cast<int64_t>(rows[v]);
                bool inside = i >= b.left && i < b.right && j >= b.top && j < b.bottom;
                if (!inside) {
                    if (boundary == 0)
                        continue;
                    int64_t bw = b.right - b.left, bh = b.bottom - b.top;
                    if (boundary == 1) {
                        // Right and bottom are exclusive, hence the - 1.
                        i = std::min<int64_t>(std::max<int64_t>(i, b.left), b.right - 1);
                        j = std::min<int64_t>(std::max<int64_t>(j, b.top), b.bottom - 1);
                    } else {
                        // The remainder of a negative number is negative in C++, so the width is
                        // added before a second remainder. One pixel left of a 4-wide area gives
                        // -1, then 3, its last column.
                        i = b.left + (((i - b.left) % bw) + bw) % bw;
                        j = b.top + (((j - b.top) % bh) + bh) % bh;
                    }
                } else {
                    // Counts the weight of neighbours truly inside, before any are moved in from
                    // beyond the edge.
                    inBounds += w;
                }
                const KRPixel64& p = call.src[j * call.srcW + i];
                if (p.a == 0)
                    continue;
                double a = p.a * w / 65280.0;
                sum += a;
                red += p.r * a, green += p.g * a, blue += p.b * a;
            }
        }
        // With repeating or wrapping, a pixel whose weight lies wholly outside the bounds is still
        // not drawn.
        if (!(sum > 0) || (boundary != 0 && !(inBounds > 0)))
            return;
        // The four weights add up to 1, so no division by a total is needed as in Average. With
        // boundary 0 the missing neighbours lower sum, and the edge fades by itself.
        double alpha = covX * covY * sum * 65280.0;
        // Fades pixels whose inside weight is below 0.85, in proportion: 0.425 halves the alpha.
        // At 0.85 the factor reaches 1, so there is no visible step.
        if (boundAlpha && boundary != 0 && inBounds < 0.85)
            alpha = alpha * inBounds / 0.85;
        call.dst[r * call.dstW + c] = KRPixel64{Trunc(red / sum), Trunc(green / sum), Trunc(blue / sum), Trunc(alpha)};
    });
}

} // namespace scale_reference
