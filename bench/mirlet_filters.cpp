// Blur and sharpen throughput of the filter library on a 4096 x 4096 layer with soft alpha: blur at
// radius 1, 3 and 20 (clamped edges) and sharpen at strength 20. Each round runs the filter and its
// plain reference, interleaved: for the blur the reference sums every window anew, for the sharpen
// it forms every pixel's mean sample by sample; the values where the two differ are counted (both
// give exact results: any difference is a fault). Only the filter's Execute is timed, on a
// destination zeroed beforehand as the program hands it over.
//
// Modes for bench/mirlet_filters_vips.py, which alternates rounds with vips:
//   --image FILE  writes the layer as raw 16-bit RGBA, little-endian, and ends;
//   --round       one round: one "RESULT case ours reference differing largest" line per case
// Without a mode: three rounds, printed as Mpix/s, best and median.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugins/mirlet/BlurReference.h"
#include "tests/plugins/mirlet/MirletTestSupport.h"
#include "tests/plugins/mirlet/SharpReference.h"

#include "BenchClock.h"

namespace {

constexpr int32_t kSide = 4096;

// Colour gradients with noise under an alpha that fades across the layer and has clear holes.
TestCanvas MakeLayer()
{
    TestCanvas layer(kSide, kSide);
    uint32_t state = 2024;
    for (int32_t y = 0; y < kSide; y++) {
        for (int32_t x = 0; x < kSide; x++) {
            state = state * 1664525u + 1013904223u;
            const uint16_t noise = uint16_t(state >> 20);
            const bool hole = ((x >> 6) + (y >> 6)) % 7 == 0;
            layer.At(x, y) = KRPixel64{uint16_t((x * 15) & 0xFF00 | (noise & 0xFF)), uint16_t((y * 15) & 0xFF00),
                                       uint16_t(0x8000 + (noise & 0x0FFF)),
                                       hole ? uint16_t(0) : uint16_t(0xFF00 - (x + y) * 0xFF00 / (2 * kSide))};
        }
    }
    return layer;
}

struct Case {
    const char* name;
    FilterProcess* (*make)();
    int32_t strength;
    bool blur;
};

const Case kCases[] = {{"blur1", MakeBlurFilterProcess, 1, true},
                       {"blur3", MakeBlurFilterProcess, 3, true},
                       {"blur20", MakeBlurFilterProcess, 20, true},
                       {"sharp20", MakeSharpFilterProcess, 20, false}};

struct Timing {
    double ours = 0;
    double reference = 0;
    int64_t differing = 0;
    int largest = 0; // the largest difference of one value
};

Timing RunCase(const Case& c, const TestCanvas& layer)
{
    const int32_t region[4] = {0, 0, kSide, kSide};
    Timing timing;
    // The destination comes zeroed from the program, as vips's output comes with the copy taken
    // off its time: only the filter's own work is timed.
    std::unique_ptr<FilterProcess> process(c.make());
    process->width = layer.width;
    process->height = layer.height;
    process->settings[0] = c.strength;
    process->settings[1] = 1;
    FilterRun run(layer);
    int32_t insert = 0;
    const FilterExecuteArgs args = {run.output.pixels.data(), run.outRect, layer.pixels.data(), region, nullptr,
                                    &run.newLayer, &insert};
    double start = BenchSeconds();
    run.result = process->Execute(args);
    timing.ours = BenchSeconds() - start;
    BenchKeep(run.output.pixels.data());
    TestCanvas reference(layer.width, layer.height);
    start = BenchSeconds();
    if (c.blur) {
        reference = ReferenceBlur(layer, region, c.strength, 1);
    } else {
        // The filter's out rectangle is the whole layer; the region is the clip.
        const double x = c.strength * 0.5 / 20;
        const double kernel[3][3] = {{-x, -x, -x}, {-x, 8 * x + 1, -x}, {-x, -x, -x}};
        const RECT clip = {region[0], region[1], region[2], region[3]};
        ReferenceConvolve3x3(reference.pixels.data(), kSide, kSide, 0, 0, layer.pixels.data(), kSide, kSide, kernel,
                             kSide, kSide, &clip);
    }
    timing.reference = BenchSeconds() - start;
    for (size_t i = 0; i < reference.pixels.size(); i++) {
        const KRPixel64& a = reference.pixels[i];
        const KRPixel64& b = run.output.pixels[i];
        timing.differing += (a.r != b.r) + (a.g != b.g) + (a.b != b.b) + (a.a != b.a);
        for (int d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a})
            timing.largest = std::max(timing.largest, std::abs(d));
    }
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const TestCanvas layer = MakeLayer();
    if (mode == "--image") {
        if (argc < 3)
            return 1;
        std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(layer.pixels.data()), std::streamsize(layer.pixels.size() * 8));
        return file ? 0 : 1;
    }
    if (mode == "--round") {
        for (const Case& c : kCases) {
            const Timing t = RunCase(c, layer);
            printf("RESULT %s %.4f %.4f %lld %d\n", c.name, t.ours, t.reference, (long long)t.differing, t.largest);
            fflush(stdout);
        }
        return 0;
    }
    const double megapixels = double(kSide) * kSide / 1e6;
    for (const Case& c : kCases) {
        BenchRounds ours, reference;
        int64_t differing = 0;
        int largest = 0;
        for (int round = 0; round < 3; round++) {
            const Timing t = RunCase(c, layer);
            ours.Add(megapixels / t.ours);
            reference.Add(megapixels / t.reference);
            differing += t.differing;
            largest = std::max(largest, t.largest);
        }
        printf("%-8s ours %.1f Mpix/s (median %.1f), plain reference %.1f Mpix/s (median %.1f), values differing %lld"
               " (at most by %d)\n",
               c.name, ours.Best(), ours.Median(), reference.Best(), reference.Median(), (long long)differing,
               largest);
    }
    return 0;
}
