// Frame-buffer throughput: the raster kernels on a 4096 x 4096 buffer, one thread. Each round runs every case
// once, interleaved with its baseline on the same bits: memset for the fills, memcpy (which reads and writes
// the same bytes) for add and invert, FillRect's pixel rate for the half-buffer triangle and plain lines for
// dashed ones. The figures are the best of the rounds; the goals are checked on the best and the median of
// the per-round ratios.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/imaging/KRLineClip.h"
#include "foundation/imaging/KRWin32DIB16.h"
#include "foundation/imaging/KRWin32DIB32.h"

#include "BenchClock.h"

namespace {

constexpr int kSide = 4096;
constexpr int kRounds = 9;
// Each timed case repeats its work this often, so that one timing spans tens of milliseconds.
constexpr int kRepeats = 4;
constexpr int kLines = 20000;

uint64_t state = 0x9E3779B97F4A7C15ull;
uint32_t Next()
{
    return BenchNext(state);
}

struct Line {
    int32_t x1, y1, x2, y2;
};

// Seconds for one run of the body, the mean of kRepeats runs.
template <class Body>
double Time(Body&& body)
{
    const double t0 = BenchSeconds();
    for (int i = 0; i < kRepeats; i++)
        body(i);
    return (BenchSeconds() - t0) / kRepeats;
}

// Best (highest) value and median of one figure over the rounds.
struct Series {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Best() const { return *std::max_element(values.begin(), values.end()); }
    double Median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

bool Report(const char* name, const Series& ratio, double goal)
{
    const bool met = ratio.Best() >= goal && ratio.Median() >= goal;
    std::printf("  %-34s best %5.2f  median %5.2f  (goal %.2f) %s\n", name, ratio.Best(), ratio.Median(), goal,
                met ? "met" : "missed");
    return met;
}

} // namespace

int main()
{
    KRWin32DIB32 d32;
    KRWin32DIB16 d16;
    if (!d32.Create(kSide, kSide) || !d16.Create(kSide, kSide)) {
        std::printf("framebuffer: the buffers cannot be created\n");
        return 1;
    }
    const size_t bytes32 = size_t(kSide) * kSide * 4;
    const size_t bytes16 = size_t(kSide) * kSide * 2;
    const double pixels = double(kSide) * kSide;
    std::vector<uint8_t> source(bytes32);
    for (size_t i = 0; i < bytes32; i++)
        source[i] = uint8_t(Next());
    std::memcpy(d32.GetBits(), source.data(), bytes32);
    d16.Clear(0xFF000000);

    // Lines across the buffer and past its edges, so that clipping is part of the work; the pixel count is that of
    // the clipped walks.
    std::vector<Line> lines(kLines);
    for (Line& l : lines)
        l = Line{int32_t(Next() % 4600) - 250, int32_t(Next() % 4600) - 250, int32_t(Next() % 4600) - 250,
                 int32_t(Next() % 4600) - 250};
    double linePixels = 0;
    for (Line l : lines) {
        if (!KRClipSegment(kSide, kSide, l.x1, l.y1, l.x2, l.y2, nullptr, nullptr))
            continue;
        int32_t dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
        linePixels += (dx > dy ? dx : dy) + 1;
    }
    const uint32_t pattern[8] = {0xFF000000, 0xFF404040, 0xFFC0C0C0, 0xFFFFFFFF,
                                 0xFFFFFFFF, 0xFFC0C0C0, 0xFF404040, 0xFF000000};
    // The triangle covers half the buffer: (0, 0), (W, 0), (0, H).
    const double trianglePixels = pixels / 2;

    Series memsetRate, memcpyRate, fillRate, addRate, invertRate, memset16Rate, fill16Rate, triangleRate, plainRate,
        dashedRate;
    Series fillRatio, addRatio, invertRatio, fill16Ratio, triangleRatio, dashedRatio;
    uint32_t colour = 0xFF102030;
    for (int round = 0; round < kRounds; round++) {
        const double tMemset = Time([&](int i) { std::memset(d32.GetBits(), round + i, bytes32); });
        const double tFill = Time([&](int i) { d32.FillRect(0, 0, kSide, kSide, colour++); });
        const double tMemcpy = Time([&](int i) { std::memcpy(d32.GetBits(), source.data(), bytes32); });
        const double tAdd = Time([&](int i) { d32.AddColorRect(0, 0, kSide, kSide, 3, -5, 7); });
        const double tInvert = Time([&](int i) { d32.InvertRect(0, 0, kSide, kSide); });
        const double tMemset16 = Time([&](int i) { std::memset(d16.GetBits(), round + i, bytes16); });
        const double tFill16 = Time([&](int i) { d16.FillRect(0, 0, kSide, kSide, colour++); });
        const double tTriangle = Time([&](int i) { d32.FillTriangle(0, 0, kSide, 0, 0, kSide, colour++); });
        const double tPlain = Time([&](int i) {
            for (const Line& l : lines)
                d32.DrawLine(l.x1, l.y1, l.x2, l.y2, colour, nullptr);
        });
        const double tDashed = Time([&](int i) {
            double phase = 0;
            for (const Line& l : lines)
                phase = d32.DrawDashedLine(l.x1, l.y1, l.x2, l.y2, 8, pattern, phase);
        });

        memsetRate.Add(bytes32 / tMemset / 1e9);
        memcpyRate.Add(bytes32 / tMemcpy / 1e9);
        fillRate.Add(bytes32 / tFill / 1e9);
        addRate.Add(bytes32 / tAdd / 1e9);
        invertRate.Add(bytes32 / tInvert / 1e9);
        memset16Rate.Add(bytes16 / tMemset16 / 1e9);
        fill16Rate.Add(bytes16 / tFill16 / 1e9);
        triangleRate.Add(trianglePixels / tTriangle / 1e6);
        plainRate.Add(linePixels / tPlain / 1e6);
        dashedRate.Add(linePixels / tDashed / 1e6);

        fillRatio.Add(tMemset / tFill);
        addRatio.Add(tMemcpy / tAdd);
        invertRatio.Add(tMemcpy / tInvert);
        fill16Ratio.Add(tMemset16 / tFill16);
        triangleRatio.Add((trianglePixels / tTriangle) / (pixels / tFill));
        dashedRatio.Add(tPlain / tDashed);
    }

    std::printf("frame buffer %d x %d, one thread, best of %d interleaved rounds\n", kSide, kSide, kRounds);
    std::printf("  memset 32-bit bits     %7.2f GB/s\n", memsetRate.Best());
    std::printf("  FillRect               %7.2f GB/s\n", fillRate.Best());
    std::printf("  memcpy into the bits   %7.2f GB/s\n", memcpyRate.Best());
    std::printf("  AddColorRect           %7.2f GB/s\n", addRate.Best());
    std::printf("  InvertRect             %7.2f GB/s\n", invertRate.Best());
    std::printf("  memset 16-bit bits     %7.2f GB/s\n", memset16Rate.Best());
    std::printf("  16-bit FillRect        %7.2f GB/s\n", fill16Rate.Best());
    std::printf("  half-buffer triangle   %7.1f Mpixel/s\n", triangleRate.Best());
    std::printf("  plain random lines     %7.1f Mpixel/s\n", plainRate.Best());
    std::printf("  dashed random lines    %7.1f Mpixel/s\n", dashedRate.Best());
    std::printf("ratios per round:\n");
    bool met = true;
    met = Report("FillRect / memset", fillRatio, 0.5) && met;
    met = Report("16-bit FillRect / memset", fill16Ratio, 0.5) && met;
    met = Report("AddColorRect / memcpy", addRatio, 0.5) && met;
    met = Report("InvertRect / memcpy", invertRatio, 0.5) && met;
    met = Report("triangle / FillRect pixel rate", triangleRatio, 0.5) && met;
    met = Report("dashed / plain lines", dashedRatio, 0.5) && met;
    std::printf("goals %s\n", met ? "met" : "missed");
    return 0;
}
