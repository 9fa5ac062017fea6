// The image library's three resampling routines halving and doubling a 4000 x 3000 16-bit image:
// nearest, area average, bilinear with clip, and bilinear with clamp and bound alpha. Each round
// runs our routine and the plain per-pixel definition on the same pixels, interleaved, and checks
// both equal. Mpixel/s of destination pixels, best and median.
//   (no argument)  5 rounds, figures
//   --round        one round: "RESULT case ours-seconds reference-seconds equal" per case
//   --raw PATH     writes the source pixels as raw little-endian 16-bit R, G, B, A rows

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tests/plugins/tessel/ScaleReference.h"
#include "BenchClock.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"
#include "plugins/tessel/KRPixel64Scale.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// boundary and boundAlpha reach only the bilinear routine; the other two ignore them. factor
// applies to both axes.
struct Case {
    const char* name;
    int routine; // 0 nearest, 1 average, 2 bilinear
    int32_t boundary;
    bool boundAlpha;
    double factor;
};

// A half case writes 2000 x 1500 pixels and a double case 8000 x 6000, sixteen times as many,
// which is why speeds are given per destination pixel.
const Case kCases[] = {
    {"nearest_half", 0, 0, false, 0.5},       {"nearest_double", 0, 0, false, 2.0},
    {"average_half", 1, 0, false, 0.5},       {"average_double", 1, 0, false, 2.0},
    {"bilinear_clip_half", 2, 0, false, 0.5}, {"bilinear_clip_double", 2, 0, false, 2.0},
    {"bilinear_clamp_half", 2, 1, true, 0.5}, {"bilinear_clamp_double", 2, 1, true, 2.0},
};

// A smooth picture with some noise and an opaque body, as paintings are.
std::vector<KRPixel64> MakeSource()
{
    std::vector<KRPixel64> src(static_cast<size_t>(kWidth) * kHeight);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence, and with it the
            // picture, is the same on every run. The noise comes from the high bits because the
            // low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            uint32_t noise = (seed >> 24) & 0x3F;
            // Red is a ramp across the width plus up to 63 * 64 = 4032 of noise, and near the
            // right edge the sum can pass 0xFF00 and wrap to a small value. Green ramps down the
            // height without wrapping. Blue follows x + y and starts over about every 1036
            // diagonals, which gives the scalers some hard edges as well.
            src[static_cast<size_t>(y) * kWidth + x] =
                KRPixel64{static_cast<uint16_t>((x * 0xFF00 / kWidth + noise * 64) % 0xFF01),
                          static_cast<uint16_t>((y * 0xFF00 / kHeight) % 0xFF01),
                          static_cast<uint16_t>(((x + y) * 0x3F) % 0xFF01), kKRPixel64Full};
        }
    }
    return src;
}

double RunOurs(const Case& c, std::vector<KRPixel64>& dst, int32_t dw, int32_t dh, const std::vector<KRPixel64>& src)
{
    // The bounds cover the whole source, and the calls below map all of it onto all of the
    // destination.
    VMRect bounds(0, 0, kWidth, kHeight);
    double t0 = BenchSeconds();
    if (c.routine == 0)
        KRPixel64ScaleNearest(dst.data(), dw, dh, 0, 0, dw, dh, src.data(), kWidth, kHeight, 0, 0, kWidth, kHeight,
                              &bounds);
    else if (c.routine == 1)
        KRPixel64ScaleAverage(dst.data(), dw, dh, 0, 0, dw, dh, src.data(), kWidth, kHeight, 0, 0, kWidth, kHeight,
                              &bounds);
    else
        KRPixel64ScaleBilinear(c.boundary, c.boundAlpha, dst.data(), dw, dh, 0, 0, dw, dh, src.data(), kWidth, kHeight,
                               0, 0, kWidth, kHeight, &bounds);
    double t1 = BenchSeconds();
    BenchKeep(dst.data());
    return t1 - t0;
}

// This must mirror RunOurs in routine numbers, rectangles and bounds; a change to one side alone
// makes the comparison in RunCase meaningless.
double RunReference(const Case& c, std::vector<KRPixel64>& dst, int32_t dw, int32_t dh,
                    const std::vector<KRPixel64>& src)
{
    scale_reference::Bounds bounds{0, 0, kWidth, kHeight};
    scale_reference::Call call{dst.data(), dw, dh, {0, 0, double(dw), double(dh)}, src.data(), kWidth, kHeight,
                               {0, 0, double(kWidth), double(kHeight)}, &bounds};
    double t0 = BenchSeconds();
    if (c.routine == 0)
        scale_reference::Nearest(call);
    else if (c.routine == 1)
        scale_reference::Average(call);
    else
        scale_reference::Bilinear(c.boundary, c.boundAlpha, call);
    double t1 = BenchSeconds();
    BenchKeep(dst.data());
    return t1 - t0;
}

struct Timing {
    double ours;
    double reference;
    bool equal;
};

Timing RunCase(const Case& c, const std::vector<KRPixel64>& src)
{
    int32_t dw = static_cast<int32_t>(kWidth * c.factor);
    int32_t dh = static_cast<int32_t>(kHeight * c.factor);
    // Both buffers start out identical, so a pixel neither routine writes still compares equal.
    // Filling them here also touches their memory before the clock starts. In a double case each
    // holds 48 million pixels of 8 bytes, about 384 MB.
    std::vector<KRPixel64> ours(static_cast<size_t>(dw) * dh, KRPixel64{0, 0, 0, 0});
    std::vector<KRPixel64> reference(ours.size(), KRPixel64{0, 0, 0, 0});
    Timing t;
    t.ours = RunOurs(c, ours, dw, dh, src);
    t.reference = RunReference(c, reference, dw, dh, src);
    // The comparison is exact: one channel differing by 1 makes the case unequal.
    t.equal = std::memcmp(ours.data(), reference.data(), ours.size() * sizeof(KRPixel64)) == 0;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<KRPixel64> src = MakeSource();
    if (argc > 2 && std::strcmp(argv[1], "--raw") == 0) {
        FILE* file = std::fopen(argv[2], "wb");
        if (file == nullptr || std::fwrite(src.data(), sizeof(KRPixel64), src.size(), file) != src.size()) {
            std::printf("tessel_scaling: cannot write %s\n", argv[2]);
            return 1;
        }
        return std::fclose(file) == 0 ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--round") == 0) {
        for (const Case& c : kCases) {
            Timing t = RunCase(c, src);
            // In this mode a mismatch shows only as 0 in the last column; the exit code stays 0.
            std::printf("RESULT %s %.6f %.6f %d\n", c.name, t.ours, t.reference, t.equal ? 1 : 0);
        }
        return 0;
    }
    bool allEqual = true;
    for (const Case& c : kCases) {
        // The product is formed in double: 4000 * 0.5 * 3000 * 0.5 = 3,000,000 for a half case, so
        // a round of 0.01 s counts as 300 Mpixel/s.
        double pixels = kWidth * c.factor * kHeight * c.factor;
        BenchRounds ours, reference;
        for (int round = 0; round < 5; ++round) {
            // Each round times both routines back to back, so a slow spell of the machine tends to
            // affect both figures.
            Timing t = RunCase(c, src);
            ours.Add(pixels / t.ours / 1e6);
            reference.Add(pixels / t.reference / 1e6);
            // One unequal round in any case keeps this false to the end.
            allEqual = allEqual && t.equal;
        }
        std::printf("%-22s ours best %8.1f median %8.1f Mpixel/s; plain definition best %7.1f median %7.1f\n", c.name,
                    ours.Best(), ours.Median(), reference.Best(), reference.Median());
    }
    std::printf("results equal to the plain definition: %s\n", allEqual ? "yes" : "NO");
    // The exit code reports equality, not speed, so a script can use the run as a check.
    return allEqual ? 0 : 1;
}
