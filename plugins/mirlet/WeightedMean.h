#pragma once

// The alpha-weighted mean that blur and sharpen share: a transparent sample is left out, the others
// weigh alpha / 65280 x k, so that transparent neighbours neither count nor darken the colour.

#include <algorithm>

#include "foundation/imaging/KRPixel64.h"

struct WeightedMean {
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

    // Writes the mean, each value truncated (clamped to 0 .. 65280 first when asked); false and
    // nothing written when the samples weigh nothing.
    bool Emit(KRPixel64* out, bool clamp) const
    {
        if (weight <= 0)
            return false;
        const double scale = 65280.0 / weight;
        double v[4] = {scale * red, scale * green, scale * blue, weight * 65280.0};
        for (double& x : v)
            x = clamp ? std::clamp(x, 0.0, 65280.0) : std::min(x, 65280.0);
        out->r = uint16_t(v[0]);
        out->g = uint16_t(v[1]);
        out->b = uint16_t(v[2]);
        out->a = uint16_t(v[3]);
        return true;
    }
};
