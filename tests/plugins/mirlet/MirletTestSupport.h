#pragma once

// A canvas of KRPixel64 for the filter tests and a run of one filter object on it.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/imaging/KRPixel64.h"
#include "plugins/mirlet/FilterProcess.h"
#include "plugins/mirlet/MirletFilters.h"

struct TestCanvas {
    int32_t width;
    int32_t height;
    std::vector<KRPixel64> pixels;

    TestCanvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, KRPixel64{0, 0, 0, 0}) {}

    KRPixel64& At(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
    const KRPixel64& At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }

    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, KRPixel64 colour)
    {
        for (int32_t y = top; y < bottom; y++)
            for (int32_t x = left; x < right; x++)
                At(x, y) = colour;
    }
};

inline bool SamePixel(const KRPixel64& a, const KRPixel64& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The result of one Execute on a zeroed destination.
struct FilterRun {
    bool result = false;
    TestCanvas output;
    int32_t outRect[4] = {-7, -7, -7, -7};
    int32_t newLayer = 0;

    explicit FilterRun(const TestCanvas& source) : output(source.width, source.height) {}
};

// Makes the filter for the source's canvas, gives it the settings and runs it over the region.
inline FilterRun RunFilter(FilterProcess* (*make)(), const TestCanvas& source, const int32_t* region,
                           std::vector<int32_t> settings = {})
{
    std::unique_ptr<FilterProcess> process(make());
    process->width = source.width;
    process->height = source.height;
    for (size_t i = 0; i < settings.size(); i++)
        process->settings[i] = settings[i];
    FilterRun run(source);
    int32_t insert = 0;
    const FilterExecuteArgs args = {run.output.pixels.data(), run.outRect, source.pixels.data(), region, nullptr,
                                    &run.newLayer, &insert};
    run.result = process->Execute(args);
    return run;
}
