#pragma once

// The blur written sample by sample from its definition, for the tests and the benchmark that hold
// the filter's running sums against it.

#include <algorithm>

#include "MirletTestSupport.h"

// The alpha-weighted mean of equal weights, divided exactly: each colour is the sum of colour x alpha
// over the sum of alpha, alpha the sum of alpha over the window's size, all truncated; nothing is
// written when the window holds no alpha.
struct ReferenceMean {
    int64_t alpha = 0, red = 0, green = 0, blue = 0;

    void Add(const KRPixel64& p)
    {
        alpha += p.a;
        red += int64_t(p.r) * p.a;
        green += int64_t(p.g) * p.a;
        blue += int64_t(p.b) * p.a;
    }

    void Emit(KRPixel64* out, int64_t n) const
    {
        if (alpha <= 0)
            return;
        *out = KRPixel64{uint16_t(std::min<int64_t>(red / alpha, 0xFF00)),
                         uint16_t(std::min<int64_t>(green / alpha, 0xFF00)),
                         uint16_t(std::min<int64_t>(blue / alpha, 0xFF00)), uint16_t(std::min<int64_t>(alpha / n, 0xFF00))};
    }
};

// The blur written sample by sample from its definition: every window summed anew.
inline TestCanvas ReferenceBlur(const TestCanvas& source, const int32_t* region, int32_t radius, int32_t boundary)
{
    const int32_t w = source.width, h = source.height;
    const int32_t out[4] = {std::max(region[0] - radius, 0), std::max(region[1] - radius, 0),
                            std::min(region[2] + radius, w), std::min(region[3] + radius, h)};
    auto map = [&](int32_t at, int32_t side) {
        if (at >= 0 && at < side)
            return at;
        if (boundary == 1)
            return std::clamp(at, 0, side - 1);
        if (boundary == 2)
            return (at < 0 ? side - (-at % side) : at) % side;
        return -1;
    };
    const int64_t n = 2 * radius + 1;
    TestCanvas work(w, h), result(w, h);
    for (int32_t y = out[1]; y < out[3]; y++) {
        for (int32_t x = out[0]; x < out[2]; x++) {
            ReferenceMean mean;
            for (int32_t i = -radius; i <= radius; i++) {
                const int32_t sx = map(x + i, w);
                if (sx >= region[0] && sx < region[2] && y >= region[1] && y < region[3])
                    mean.Add(source.At(sx, y));
            }
            mean.Emit(&work.At(x, y), n);
        }
    }
    for (int32_t y = out[1]; y < out[3]; y++) {
        for (int32_t x = out[0]; x < out[2]; x++) {
            ReferenceMean mean;
            for (int32_t i = -radius; i <= radius; i++) {
                const int32_t sy = map(y + i, h);
                if (sy >= out[1] && sy < out[3])
                    mean.Add(work.At(x, sy));
            }
            mean.Emit(&result.At(x, y), n);
        }
    }
    return result;
}

