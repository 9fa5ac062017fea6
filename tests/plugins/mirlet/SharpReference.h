#pragma once

// The alpha-weighted 3 x 3 convolution written sample by sample from its definition, for the tests
// and the benchmark that hold the filter's row kernels against it.

#include <algorithm>

#include <windows.h>

#include "foundation/imaging/KRPixel64.h"

// A transparent sample is left out, the others weigh alpha / 65280 x k, so that transparent
// neighbours neither count nor darken the colour.
struct ReferenceWeightedMean {
    double weight = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    void Add(const KRPixel64& p, double k)
    {
        if (p.a == 0)
            return;
        const double w = p.a / 65280.0 * k;
        weight += w;
        red += p.r * w / 65280.0;
        green += p.g * w / 65280.0;
        blue += p.b * w / 65280.0;
    }

    // Writes the mean, each value clamped to 0 .. 65280 and truncated; nothing when the samples weigh
    // nothing.
    void Emit(KRPixel64* out) const
    {
        if (weight <= 0)
            return;
        const double scale = 65280.0 / weight;
        const double v[4] = {scale * red, scale * green, scale * blue, weight * 65280.0};
        uint16_t c[4];
        for (int i = 0; i < 4; i++)
            c[i] = uint16_t(std::clamp(v[i], 0.0, 65280.0));
        *out = KRPixel64{c[0], c[1], c[2], c[3]};
    }
};

// Every destination pixel of the area, clipped to the destination, visits its nine source pixels,
// row above first, left first; those outside the clip (the source when null) are left out.
inline void ReferenceConvolve3x3(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight,
                                 int32_t x, int32_t y, const KRPixel64* source, int32_t sourceWidth,
                                 int32_t sourceHeight, const double kernel[3][3], int32_t width, int32_t height,
                                 const RECT* clip)
{
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + width, destinationWidth), bottom = std::min(y + height, destinationHeight);
    RECT c = clip ? *clip : RECT{0, 0, sourceWidth, sourceHeight};
    c.left = std::max<LONG>(c.left, 0);
    c.top = std::max<LONG>(c.top, 0);
    c.right = std::min<LONG>(c.right, sourceWidth);
    c.bottom = std::min<LONG>(c.bottom, sourceHeight);
    for (int32_t py = top; py < bottom; py++) {
        for (int32_t px = left; px < right; px++) {
            ReferenceWeightedMean mean;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    const int32_t sx = px + dx, sy = py + dy;
                    if (sx >= c.left && sx < c.right && sy >= c.top && sy < c.bottom)
                        mean.Add(source[size_t(sy) * sourceWidth + sx], kernel[dy + 1][dx + 1]);
                }
            }
            mean.Emit(destination + size_t(py) * destinationWidth + px);
        }
    }
}
