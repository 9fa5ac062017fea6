// The image transforms on 16-bit pixels: a 4000 x 3000 layer scaled to 50 % and 200 % and turned by
// 30 degrees (anti-alias and bilinear), and a quarter turn of 8192 x 8192, each through the process's
// own Run as the image-process runner calls it. Beside each, in the same round, a plain reference of
// the same mapping: for the quarter turn a loop that applies the rule "destination (x, y) takes source
// (y, H - 1 - x)" pixel by pixel, for the resampling cases the quad drawing's per-pixel form (every
// sample of every pixel inverted and tapped on its own) with the corners the rule gives. The outputs must
// be identical.
// Prints Mpixel/s of the destination and the ratio reference time / our time, best and median.
//   --round      one round of every case, one line each: "case ours_seconds reference_seconds"
//   --round --ours-only   the same without the references (the slow part), "case ours_seconds -"
//   --ppm PATH   writes the 4000 x 3000 source as a 16-bit PPM (opaque) for the outside reference
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/commands/ImageProcesses.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64Geometry.h"

#include "BenchClock.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kTurnSide = 8192;
constexpr int kRounds = 5;

// The source pixels: seeded noise under smooth gradients, opaque, as a photograph scanned at 16 bits.
std::vector<KRPixel64> MakeSource(int width, int height)
{
    std::vector<KRPixel64> pixels(size_t(width) * height);
    uint64_t seed = 42;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint32_t r = BenchNext(seed) & 0x3FF;
            KRPixel64& p = pixels[size_t(y) * width + x];
            p.r = uint16_t((x * 13 + r) % 0xFF00);
            p.g = uint16_t((y * 17 + r * 3) % 0xFF00);
            p.b = uint16_t(((x + y) * 7 + r * 5) % 0xFF00);
            p.a = 0xFF00;
        }
    }
    return pixels;
}

uint64_t Checksum(const std::vector<KRPixel64>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (const KRPixel64& p : pixels) {
        uint64_t v;
        std::memcpy(&v, &p, sizeof(v));
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

struct Case {
    const char* name;
    int targetWidth = 0, targetHeight = 0;
    BenchRounds ratios;
    double bestOurs = 1e9, bestReference = 1e9;
    bool identical = true;
};

ResampleOptions Smooth()
{
    ResampleOptions options;
    options.bilinear = true;
    options.antiAlias = true;
    return options;
}

// One image process on the source: Phase for the size, then Run of one layer; seconds.
double RunImageProcess(ImageProcess& process, const std::vector<KRPixel64>& source, int width, int height,
                       std::vector<KRPixel64>& target, int* targetWidth, int* targetHeight)
{
    process.Prepare(width, height, 1, 0, -1, 0, 0, 0);
    int w = width, h = height, readOnly = 0;
    process.Phase(0, &w, &h, nullptr, nullptr, VMRect(), &readOnly);
    target.assign(size_t(w) * h, KRPixel64{});
    const VMRect bounds(0, 0, width, height);
    VMRect output;
    int action = 0, visible = 1, blend = 0, opacity = 100, mask = 0;
    char name[64] = "layer";
    const double t0 = BenchSeconds();
    process.Run(0, 0, -1, 0, target.data(), &output, source.data(), &bounds, 0, &action, &visible, &blend, &opacity,
                &mask, name);
    const double seconds = BenchSeconds() - t0;
    BenchKeep(target.data());
    *targetWidth = w;
    *targetHeight = h;
    return seconds;
}

// The per-pixel form of the quad drawing with the corners the rule gives; seconds.
double ResampleReference(const std::vector<KRPixel64>& source, int width, int height, const KRVector2Dbl corners[4],
                         std::vector<KRPixel64>& target, int targetWidth, int targetHeight)
{
    static const KRVector2Dbl kUnitSquare[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    target.assign(size_t(targetWidth) * targetHeight, KRPixel64{});
    const VMRect bounds(0, 0, width, height);
    const ResampleOptions options = Smooth();
    const double t0 = BenchSeconds();
    KRPixel64DrawQuadPlain(target.data(), targetWidth, targetHeight, source.data(), width, height, corners,
                           kUnitSquare, kKRQuadCorners0123, options.antiAlias ? 1 : 0, options.bilinear, &bounds,
                           options.boundaryType, options.boundAlpha, nullptr);
    const double seconds = BenchSeconds() - t0;
    BenchKeep(target.data());
    return seconds;
}

// The quarter turn pixel by pixel; seconds.
double TurnReference(const std::vector<KRPixel64>& source, int width, int height, std::vector<KRPixel64>& target)
{
    target.assign(size_t(width) * height, KRPixel64{});
    const double t0 = BenchSeconds();
    for (int y = 0; y < width; y++) {
        KRPixel64* row = target.data() + size_t(y) * height;
        for (int x = 0; x < height; x++)
            row[x] = source[size_t(height - 1 - x) * width + y];
    }
    const double seconds = BenchSeconds() - t0;
    BenchKeep(target.data());
    return seconds;
}

void Note(Case& c, double ours, double reference, uint64_t oursSum, uint64_t referenceSum, bool counted)
{
    if (oursSum != referenceSum)
        c.identical = false;
    if (!counted || reference < 0.0)
        return;
    c.ratios.Add(reference / ours);
    c.bestOurs = ours < c.bestOurs ? ours : c.bestOurs;
    c.bestReference = reference < c.bestReference ? reference : c.bestReference;
}

void Print(const Case& c, double ours, double reference)
{
    if (reference < 0.0)
        std::printf("%s %.6f -\n", c.name, ours);
    else
        std::printf("%s %.6f %.6f\n", c.name, ours, reference);
}

// One round of the four cases, each beside its reference unless told otherwise (a reference's time is
// then -1 and nothing is compared); prints "case ours reference" lines when asked.
void Round(Case cases[4], const std::vector<KRPixel64>& source, const std::vector<KRPixel64>& square, bool counted,
           bool print, bool withReference = true)
{
    std::vector<KRPixel64> ours, reference;
    for (int i = 0; i < 2; i++) {
        Case& c = cases[i];
        ScaleImageProcess scale(32946);
        scale.settings.resample = Smooth();
        scale.newWidth = i == 0 ? kWidth / 2 : kWidth * 2;
        scale.newHeight = i == 0 ? kHeight / 2 : kHeight * 2;
        const double t = RunImageProcess(scale, source, kWidth, kHeight, ours, &c.targetWidth, &c.targetHeight);
        const uint64_t sum = Checksum(ours);
        const double right = c.targetWidth - 1, bottom = c.targetHeight - 1;
        const KRVector2Dbl corners[4] = {{0.0, 0.0}, {right, 0.0}, {right, bottom}, {0.0, bottom}};
        const double r = withReference ? ResampleReference(source, kWidth, kHeight, corners, reference,
                                                           c.targetWidth, c.targetHeight)
                                       : -1.0;
        Note(c, t, r, sum, withReference ? Checksum(reference) : sum, counted);
        if (print)
            Print(c, t, r);
    }
    {
        Case& c = cases[2];
        RotateImageProcess turn(32959, 1);
        turn.angle = 30.0;
        turn.resample = Smooth();
        const double t = RunImageProcess(turn, source, kWidth, kHeight, ours, &c.targetWidth, &c.targetHeight);
        const uint64_t sum = Checksum(ours);
        const GeneralTurn rule = MakeGeneralTurn(30.0, kWidth, kHeight);
        const double r = withReference ? ResampleReference(source, kWidth, kHeight, rule.corners, reference,
                                                           c.targetWidth, c.targetHeight)
                                       : -1.0;
        Note(c, t, r, sum, withReference ? Checksum(reference) : sum, counted);
        if (print)
            Print(c, t, r);
    }
    {
        Case& c = cases[3];
        RotateImageProcess turn(32959, 1);
        const double t = RunImageProcess(turn, square, kTurnSide, kTurnSide, ours, &c.targetWidth, &c.targetHeight);
        const uint64_t sum = Checksum(ours);
        const double r = withReference ? TurnReference(square, kTurnSide, kTurnSide, reference) : -1.0;
        Note(c, t, r, sum, withReference ? Checksum(reference) : sum, counted);
        if (print)
            Print(c, t, r);
    }
}

// The source as a binary PPM of 16-bit samples (big-endian, 65535 full): what the outside reference reads.
bool WritePpm(const char* path, const std::vector<KRPixel64>& source)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n65535\n", kWidth, kHeight);
    std::vector<uint8_t> row(size_t(kWidth) * 6);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; y++) {
        for (int x = 0; x < kWidth; x++) {
            const KRPixel64& p = source[size_t(y) * kWidth + x];
            const uint16_t channels[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; c++) {
                const uint32_t v = uint32_t(channels[c]) * 65535u / 0xFF00u;
                row[size_t(x) * 6 + c * 2] = uint8_t(v >> 8);
                row[size_t(x) * 6 + c * 2 + 1] = uint8_t(v);
            }
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<KRPixel64> source = MakeSource(kWidth, kHeight);
    if (argc >= 3 && std::strcmp(argv[1], "--ppm") == 0)
        return WritePpm(argv[2], source) ? 0 : 1;
    const std::vector<KRPixel64> square = MakeSource(kTurnSide, kTurnSide);
    Case cases[4] = {{"scale_50"}, {"scale_200"}, {"rotate_30"}, {"turn_90"}};
    if (argc >= 2 && std::strcmp(argv[1], "--round") == 0) {
        Round(cases, source, square, true, true, !(argc >= 3 && std::strcmp(argv[2], "--ours-only") == 0));
        return cases[0].identical && cases[1].identical && cases[2].identical && cases[3].identical ? 0 : 2;
    }
    // Round 0 warms the caches and the heap's pages and is not counted.
    for (int round = 0; round <= kRounds; round++)
        Round(cases, source, square, round > 0, false);
    bool identical = true;
    for (const Case& c : cases) {
        const double pixels = double(c.targetWidth) * c.targetHeight / 1e6;
        std::printf("%-10s %5d x %-5d  ours %8.1f Mpix/s  reference %8.1f Mpix/s  reference/ours best %.2f median %.2f"
                    "  %s\n",
                    c.name, c.targetWidth, c.targetHeight, pixels / c.bestOurs, pixels / c.bestReference,
                    c.ratios.Best(), c.ratios.Median(), c.identical ? "identical" : "DIFFERENT");
        identical = identical && c.identical;
    }
    return identical ? 0 : 2;
}
