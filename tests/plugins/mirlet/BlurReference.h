#pragma once

// The blur written sample by sample from its definition, for the tests and the benchmark that hold
// the filter's running sums against it.

#include <algorithm>

#include "plugins/mirlet/WeightedMean.h"

#include "MirletTestSupport.h"

// The blur written sample by sample from its definition: every window summed anew in floating point.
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
    const double k = 1.0 / (2 * radius + 1);
    TestCanvas work(w, h), result(w, h);
    for (int32_t y = out[1]; y < out[3]; y++) {
        for (int32_t x = out[0]; x < out[2]; x++) {
            WeightedMean mean;
            for (int32_t i = -radius; i <= radius; i++) {
                const int32_t sx = map(x + i, w);
                if (sx >= region[0] && sx < region[2] && y >= region[1] && y < region[3])
                    mean.Add(source.At(sx, y), k);
            }
            mean.Emit(&work.At(x, y), false);
        }
    }
    for (int32_t y = out[1]; y < out[3]; y++) {
        for (int32_t x = out[0]; x < out[2]; x++) {
            WeightedMean mean;
            for (int32_t i = -radius; i <= radius; i++) {
                const int32_t sy = map(y + i, h);
                if (sy >= out[1] && sy < out[3])
                    mean.Add(work.At(x, sy), k);
            }
            mean.Emit(&result.At(x, y), false);
        }
    }
    return result;
}

