#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// The brush benchmarks' reference stroke: 20,000 samples with t = i / 20000 at
// x = 200 + 3696 (0.5 + 0.5 sin 40t), y = 200 + 3696 t and pressure 0.5 + 0.5 sin 300t, on a
// 4096 x 4096 canvas. Ours and the outside reference (bench/reference) place the same dabs on it.
constexpr int kReferenceStrokeSide = 4096;
constexpr int kReferenceStrokeSamples = 20000;

struct ReferenceSample {
    double x, y, pressure;
};

struct ReferenceDab {
    double x, y;
    uint32_t opacity; // the pressure at the dab, 0 .. 65280
};

inline std::vector<ReferenceSample> ReferenceStroke()
{
    std::vector<ReferenceSample> samples(kReferenceStrokeSamples);
    for (int i = 0; i < kReferenceStrokeSamples; i++) {
        const double t = double(i) / kReferenceStrokeSamples;
        samples[i] = ReferenceSample{200 + 3696 * (0.5 + 0.5 * std::sin(40 * t)), 200 + 3696 * t,
                                     0.5 + 0.5 * std::sin(300 * t)};
    }
    return samples;
}

// A dab every `spacing` pixels of the polyline, pressure interpolated between its samples.
inline std::vector<ReferenceDab> PlaceReferenceDabs(const std::vector<ReferenceSample>& samples, double spacing)
{
    std::vector<ReferenceDab> dabs;
    double carry = 0.0;
    for (size_t i = 1; i < samples.size(); i++) {
        const ReferenceSample& a = samples[i - 1];
        const ReferenceSample& b = samples[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        double at = carry;
        while (at < length) {
            const double m = at / length;
            const double pressure = a.pressure + (b.pressure - a.pressure) * m;
            dabs.push_back(ReferenceDab{a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m, uint32_t(pressure * 65280.0)});
            at += spacing;
        }
        carry = at - length;
    }
    return dabs;
}
