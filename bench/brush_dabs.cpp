// Brush dab throughput: one reference stroke on a 4096 x 4096 stroke buffer, 20,000 samples with
// t = i / 20000 at x = 200 + 3696 (0.5 + 0.5 sin 40t), y = 200 + 3696 t and pressure 0.5 + 0.5 sin 300t.
// Dabs are placed along it every r / 2 or r / 4 pixels (2 or 4 dabs per radius) and stamped with smooth,
// hard and pattern tips of diameter 2r (r = 4, 16, 64), the pressure setting the opacity, laid over the
// buffer ("over") or keeping the larger alpha ("max"), which each run clears block by block where its
// dabs land, as a stroke does. Cases are interleaved over several rounds; each prints dabs/s and
// dab-area Mpixel/s (best round) and the median time over a ceiling measured in the same round:
// filling each dab's box with a constant, the least work a dab can do on the same pixels. With --rows
// it runs one round and prints one "ROW case dabs/s" line per case, which tools/bench.sh sets beside
// the outside dab drawer's rate for the same dabs in the same round: the same dab centres and count,
// discs of the same radius (ours of diameter 2r), smooth ones soft from about half the radius out as
// theirs are, at the same pressure-driven opacity, onto a surface
// of the same size whose pages both sides touch before the figures. The outside drawer has one way to
// lay a dab, so its over and max rows are the same work. ORVIK2_KERNELS=sse2 runs the baseline
// kernels; the first line says which set ran.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/StrokeBlockMap.h"
#include "app/document/BrushTip.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/value/VMIntSeq.h"

#include "BenchClock.h"
#include "ReferenceStroke.h"

namespace {

constexpr int kSide = kReferenceStrokeSide;
constexpr int kRounds = 5;

using Dab = ReferenceDab;

enum TipKind { kSmooth, kHard, kPattern, kTipKinds };

// The smooth tip's soft ring: an opaque core of 1 - 56 x 90 / 10000, about half the radius, fading to
// nothing at the rim, as the outside drawer's smooth dab (hardness 0.5) fades from half its radius on.
constexpr int32_t kSmoothBlur = 56;
const char* const kTipNames[kTipKinds] = {"smooth", "hard", "pattern"};

struct Case {
    int radius;
    int perRadius;
    TipKind kind;
    bool over;
    std::vector<Dab> dabs;
    BrushTip* tip;
    double best = 0.0;
    double ceilingBest = 0.0;
    std::vector<double> overCeiling;
};

// Seconds to stamp the case's dabs into a stroke buffer that starts uncleared, or a negative value when
// the block map's memory is refused.
double RunStamps(Case& c, KRPixel64* buffer, StrokeBlockMap& blocks)
{
    VMRect dabRect, strokeRect;
    const int size10 = 20 * c.radius;
    const double start = BenchSeconds();
    if (!blocks.Begin(buffer, kSide, kSide))
        return -1.0;
    if (c.kind == kHard) {
        for (const Dab& d : c.dabs)
            c.tip->Stamp(buffer, kSide, kSide, int(d.x), int(d.y), 0x204080, d.opacity, c.over, &dabRect, &strokeRect,
                         nullptr, &blocks);
    } else {
        for (const Dab& d : c.dabs)
            c.tip->StampTransformed(buffer, kSide, kSide, int(d.x * 10), int(d.y * 10), size10, 0x204080, d.opacity,
                                    0, c.over, &dabRect, &strokeRect, nullptr, &blocks);
    }
    const double seconds = BenchSeconds() - start;
    blocks.End();
    return seconds;
}

// Seconds to fill each dab's box: the ceiling that any stamp of the same pixels stays under.
double RunCeiling(const Case& c, KRPixel64* buffer)
{
    const int side = 2 * c.radius;
    const double start = BenchSeconds();
    for (const Dab& d : c.dabs) {
        const int left = int(d.x) - c.radius, top = int(d.y) - c.radius;
        KRPixel64Fill(buffer, kSide, kSide, 0x80204080u, left, top, left + side, top + side);
    }
    return BenchSeconds() - start;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    auto* buffer = static_cast<KRPixel64*>(
        VirtualAlloc(nullptr, size_t(kSide) * kSide * sizeof(KRPixel64), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer) {
        std::printf("no memory for the stroke buffer\n");
        return 1;
    }
    // A pattern picture of soft speckles: grey levels from a fixed generator, white in a quarter.
    KRBitmap pattern;
    pattern.CreatePalette(64, 64);
    uint32_t seed = 12345;
    for (int y = 0; y < 64; y++) {
        uint8_t* row = pattern.GetIndexRow(y);
        for (int x = 0; x < 64; x++) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = (seed >> 30) == 0 ? 255 : uint8_t(seed >> 24);
        }
    }

    const std::vector<ReferenceSample> stroke = ReferenceStroke();
    std::vector<Case> cases;
    for (int radius : {4, 16, 64})
        for (int perRadius : {2, 4})
            for (int kind = 0; kind < kTipKinds; kind++)
                for (bool over : {true, false}) {
                    Case c;
                    c.radius = radius;
                    c.perRadius = perRadius;
                    c.kind = TipKind(kind);
                    c.over = over;
                    c.dabs = PlaceReferenceDabs(stroke, double(radius) / perRadius);
                    c.tip = new BrushTip();
                    if (kind == kPattern) {
                        c.tip->CreateImageMask(&pattern);
                    } else {
                        c.tip->smooth = kind == kSmooth;
                        c.tip->CreateRoundMask(2 * radius, kind == kSmooth ? kSmoothBlur : -1);
                    }
                    cases.push_back(std::move(c));
                }

    StrokeBlockMap blocks;
    // One untimed pass of the widest case first: every page of the buffer that any case's dabs land on is
    // touched before the figures, as the outside reference touches its surface before its own. A document's
    // stroke buffer lives from stroke to stroke; paying for its first touch in whichever case came first
    // would measure the system's page faults, not the dabs.
    if (RunStamps(cases.back(), buffer, blocks) < 0) {
        std::printf("no memory for the stroke's block map\n");
        return 1;
    }
    std::printf("kernels: %s\n", KRBlendSpanSetName(KRGetBlendSpanSet()));
    const int rounds = rows ? 1 : kRounds;
    for (int round = 0; round < rounds; round++)
        for (Case& c : cases) {
            const double seconds = RunStamps(c, buffer, blocks);
            if (seconds < 0) {
                std::printf("no memory for the stroke's block map\n");
                return 1;
            }
            const double ceiling = RunCeiling(c, buffer);
            const double rate = c.dabs.size() / seconds;
            c.best = std::max(c.best, rate);
            c.ceilingBest = std::max(c.ceilingBest, c.dabs.size() / ceiling);
            c.overCeiling.push_back(seconds / ceiling);
            if (rows)
                std::printf("ROW %s_r%d_s%d_%s %.1f\n", kTipNames[c.kind], c.radius, c.perRadius,
                            c.over ? "over" : "max", rate);
        }

    if (!rows) {
        std::printf("%-8s %4s %4s %5s %7s %12s %10s %12s\n", "tip", "r", "/r", "mode", "dabs", "dabs/s", "Mpix/s",
                    "x ceiling");
        for (Case& c : cases) {
            const double area = 4.0 * c.radius * c.radius;
            std::printf("%-8s %4d %4d %5s %7zu %12.0f %10.1f %12.2f\n", kTipNames[c.kind], c.radius, c.perRadius,
                        c.over ? "over" : "max", c.dabs.size(), c.best, c.best * area / 1e6, Median(c.overCeiling));
        }
    }
    for (Case& c : cases)
        delete c.tip;
    VirtualFree(buffer, 0, MEM_RELEASE);
    return 0;
}
