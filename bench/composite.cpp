// Compositing throughput: a 4096 x 4096 16-bit layer laid onto another in every blend mode, at opacity 100 and
// 75, with and without an 8-bit mask, on one thread, against the cheapest pass that moves the same bytes. A
// composite reads 8 bytes of source and 8 of destination and writes 8 per pixel; the ceiling pass reads two
// buffers of the same sizes and writes one (d[i] ^= s[i] over 64-bit words). Each case is timed right after a
// ceiling pass, over several rounds, and reported as the best and the median of its per-round fractions of the
// ceiling.
//
// ORVIK2_KERNELS chooses the kernel set for the whole process (sse2, avx2 or avx512; the kernels read it
// themselves); "all" measures every set the processor has in turn.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "foundation/imaging/KRBlendMode.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/imaging/KRPixel64Composite.h"
#include "foundation/value/VMIntSeq.h"

#include "BenchClock.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kPixels = size_t(kSide) * kSide;
constexpr int kRounds = 5;

const char* const kModeNames[kKRBlendModeCount] = {"normal",  "multiply", "add",  "subtract", "screen",
                                                   "overlay", "soft",     "hard", "dodge",    "burn",
                                                   "lighten", "darken",   "diff", "erase"};

uint64_t state = 0x2545F4914F6CDD1Dull;
uint32_t Next()
{
    return BenchNext(state);
}

// Every channel, alpha included, uniformly random on the 0xFF00 scale: no pixel takes a shortcut, so the
// figures are the arithmetic's, not the content's.
void FillRandom(KRPixel64* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        p[i] = KRPixel64{uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01),
                         uint16_t(Next() % 0xFF01)};
    }
}

// A painted layer over an opaque canvas, the usual case in a document: diagonal bands of transparency, opaque
// paint and soft edges (random alpha) in the proportions 3 : 4 : 1, random colours throughout.
void FillPainted(KRPixel64* layer, KRPixel64* canvas)
{
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            size_t i = size_t(y) * kSide + x;
            int band = (x + 3 * y) & 255;
            uint16_t alpha = band < 96 ? 0 : band < 224 ? 0xFF00 : uint16_t(Next() % 0xFF01);
            layer[i] =
                KRPixel64{uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01), alpha};
            canvas[i] =
                KRPixel64{uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01), uint16_t(Next() % 0xFF01), 0xFF00};
        }
    }
}

struct Buffers {
    KRPixel64* src;
    KRPixel64* dst;
    KRPixel64* pristine;
    uint8_t* mask;
};

// The ceiling: read two buffers of a composite's sizes and write one, nothing else.
double CeilingSeconds(const Buffers& b)
{
    const uint64_t* s = reinterpret_cast<const uint64_t*>(b.src);
    uint64_t* d = reinterpret_cast<uint64_t*>(b.dst);
    double t0 = BenchSeconds();
    for (size_t i = 0; i < kPixels; i++)
        d[i] ^= s[i];
    double t = BenchSeconds() - t0;
    BenchKeep(d);
    return t;
}

struct Case {
    int mode;
    int opacity;
    bool masked;
    BenchRounds fraction; // of the ceiling, per round
    double bestMpixels = 0.0;
};

// One composite of the whole layer onto a fresh copy of the destination (the copy is not timed).
double CompositeSeconds(const Buffers& b, const Case& c)
{
    std::memcpy(b.dst, b.pristine, kPixels * sizeof(KRPixel64));
    VMRect bounds(0, 0, kSide - 1, kSide - 1);
    double t0 = BenchSeconds();
    KRPixel64Composite(b.dst, kSide, kSide, 0, 0, b.src, kSide, kSide, 0, 0, c.mode, true, nullptr, false,
                       c.masked ? b.mask : nullptr, bounds, -1, -1, c.opacity, nullptr, 0, 0, nullptr);
    return BenchSeconds() - t0;
}

// Every case once per round, each right after its own ceiling pass; returns the ceiling's best rate.
double RunRounds(const Buffers& b, std::vector<Case>& cases)
{
    double bestCeiling = 1e30;
    for (int round = 0; round < kRounds; round++) {
        for (Case& c : cases) {
            double ceiling = CeilingSeconds(b);
            double t = CompositeSeconds(b, c);
            bestCeiling = ceiling < bestCeiling ? ceiling : bestCeiling;
            c.fraction.Add(ceiling / t);
            double rate = double(kPixels) / t / 1e6;
            c.bestMpixels = rate > c.bestMpixels ? rate : c.bestMpixels;
        }
    }
    return double(kPixels) / bestCeiling / 1e6;
}

void PrintCase(const Case& c)
{
    std::printf("%-9s %8d %6s %10.1f %9.2f %9.2f\n", kModeNames[c.mode], c.opacity, c.masked ? "8-bit" : "none",
                c.bestMpixels, c.fraction.Best(), c.fraction.Median());
}

// The goal of a set for normal mode without a mask, as a fraction of the ceiling (none for AVX-512).
double Goal(KRBlendSpanSet set)
{
    return set == KRBlendSpanSet::SSE2 ? 0.25 : set == KRBlendSpanSet::AVX2 ? 0.5 : 0.0;
}

// All modes at opacity 100 and 75, with and without the mask (the mask only with the full table), then the
// summary: normal at 100 and 75 and the slowest mode. Returns false when a goal is missed.
bool MeasureSet(const Buffers& b, KRBlendSpanSet set, bool fullTable)
{
    std::vector<Case> cases;
    for (int masked = 0; masked <= (fullTable ? 1 : 0); masked++)
        for (int opacity : {100, 75})
            for (int mode = 0; mode < kKRBlendModeCount; mode++)
                cases.push_back(Case{mode, opacity, masked != 0, {}});
    std::printf("kernels: %s\n", KRBlendSpanSetName(KRGetBlendSpanSet()));
    std::fflush(stdout);
    double ceiling = RunRounds(b, cases);
    std::printf("ceiling (read 2, write 1): %.1f Mpixel/s at best\n", ceiling);
    std::printf("%-9s %8s %6s %10s %9s %9s\n", "mode", "opacity", "mask", "Mpixel/s", "best", "median");
    if (fullTable) {
        for (const Case& c : cases)
            PrintCase(c);
    }

    bool met = true;
    const Case* slowest = nullptr;
    std::printf("summary for %s (fractions of the ceiling):\n", KRBlendSpanSetName(set));
    for (const Case& c : cases) {
        if (c.masked)
            continue;
        if (c.mode == kKRBlendNormal) {
            PrintCase(c);
            double goal = Goal(set);
            if (goal > 0.0) {
                bool ok = c.fraction.Median() >= goal;
                met = met && ok;
                std::printf("          goal %.2f (median): %s\n", goal, ok ? "met" : "missed");
            }
        }
        if (!slowest || c.fraction.Median() < slowest->fraction.Median())
            slowest = &c;
    }
    if (slowest) {
        std::printf("slowest:\n");
        PrintCase(*slowest);
    }
    std::fflush(stdout);
    return met;
}

// Painted content over an opaque canvas, where transparent and opaque areas take the kernels' shortcuts.
void MeasurePainted(const Buffers& b)
{
    std::vector<Case> cases;
    for (int mode : {int(kKRBlendNormal), int(kKRBlendMultiply)})
        for (int opacity : {100, 75})
            cases.push_back(Case{mode, opacity, false, {}});
    RunRounds(b, cases);
    std::printf("painted layer onto an opaque canvas, kernels %s:\n", KRBlendSpanSetName(KRGetBlendSpanSet()));
    for (const Case& c : cases)
        PrintCase(c);
}

} // namespace

int main()
{
    Buffers b;
    b.src = static_cast<KRPixel64*>(std::malloc(kPixels * sizeof(KRPixel64)));
    b.dst = static_cast<KRPixel64*>(std::malloc(kPixels * sizeof(KRPixel64)));
    b.pristine = static_cast<KRPixel64*>(std::malloc(kPixels * sizeof(KRPixel64)));
    b.mask = static_cast<uint8_t*>(std::malloc(kPixels));
    if (!b.src || !b.dst || !b.pristine || !b.mask) {
        std::printf("composite: out of memory\n");
        return 1;
    }
    FillRandom(b.src, kPixels);
    FillRandom(b.pristine, kPixels);
    std::memcpy(b.dst, b.pristine, kPixels * sizeof(KRPixel64));
    for (size_t i = 0; i < kPixels; i++)
        b.mask[i] = uint8_t(Next());

    char wanted[16] = {};
    DWORD length = GetEnvironmentVariableA("ORVIK2_KERNELS", wanted, sizeof(wanted));
    bool all = length > 0 && length < sizeof(wanted) && lstrcmpiA(wanted, "all") == 0;
    std::printf("layer %d x %d, random 16-bit pixels, one thread, %d rounds; ORVIK2_KERNELS=%s\n", kSide, kSide,
                kRounds, length > 0 && length < sizeof(wanted) ? wanted : "(unset)");

    bool met = true;
    if (all) {
        const KRBlendSpanSet widest = KRGetBlendSpanSet();
        for (KRBlendSpanSet set : {KRBlendSpanSet::AVX512, KRBlendSpanSet::AVX2, KRBlendSpanSet::SSE2}) {
            if (!KRSetBlendSpanSet(set))
                continue;
            met = MeasureSet(b, set, false) && met;
        }
        KRSetBlendSpanSet(widest);
    } else {
        met = MeasureSet(b, KRGetBlendSpanSet(), true);
    }

    FillPainted(b.src, b.pristine);
    MeasurePainted(b);
    std::printf("goals %s\n", met ? "met" : "missed");

    std::free(b.src);
    std::free(b.dst);
    std::free(b.pristine);
    std::free(b.mask);
    return 0;
}
