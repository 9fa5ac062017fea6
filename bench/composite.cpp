// Compositing throughput: a 4096 x 4096 16-bit layer laid onto another in every blend mode, at opacity 100 and
// 75, with and without an 8-bit mask, on one thread. Each case reports the best of several runs in Mpixel/s and
// as a fraction of the memory limit, measured in the same run: a normal-mode composite touches 24 bytes per
// pixel (source, destination read, destination write), so the limit is memcpy bytes per second / 12.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/imaging/KRBlendMode.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/imaging/KRPixel64Composite.h"
#include "foundation/value/VMIntSeq.h"

#include "BenchClock.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kPixels = size_t(kSide) * kSide;
constexpr size_t kCopyBytes = size_t(256) << 20;
constexpr int kRuns = 5;

const char* const kModeNames[kKRBlendModeCount] = {"normal",  "multiply", "add",  "subtract", "screen",
                                                   "overlay", "soft",     "hard", "dodge",    "burn",
                                                   "lighten", "darken",   "diff", "erase"};

uint64_t state = 0x2545F4914F6CDD1Dull;
uint32_t Next()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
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

double MemcpyBytesPerSecond()
{
    char* a = static_cast<char*>(std::malloc(kCopyBytes));
    char* b = static_cast<char*>(std::malloc(kCopyBytes));
    if (!a || !b) {
        std::free(a);
        std::free(b);
        return 0.0;
    }
    std::memset(a, 1, kCopyBytes);
    std::memset(b, 2, kCopyBytes);
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        double t0 = BenchSeconds();
        std::memcpy(b, a, kCopyBytes);
        double t = BenchSeconds() - t0;
        best = t < best ? t : best;
    }
    volatile char sink = b[kCopyBytes / 2];
    (void)sink;
    std::free(a);
    std::free(b);
    return double(kCopyBytes) / best;
}

struct Buffers {
    KRPixel64* src;
    KRPixel64* dst;
    KRPixel64* pristine;
    uint8_t* mask;
};

// Best of kRuns composites of the whole layer; the destination is restored before each run, untimed.
double MeasureMpixels(const Buffers& b, int mode, int opacity, bool masked)
{
    VMRect bounds(0, 0, kSide - 1, kSide - 1);
    double best = 1e30;
    for (int run = 0; run < kRuns; run++) {
        std::memcpy(b.dst, b.pristine, kPixels * sizeof(KRPixel64));
        double t0 = BenchSeconds();
        KRPixel64Composite(b.dst, kSide, kSide, 0, 0, b.src, kSide, kSide, 0, 0, mode, true, nullptr, false,
                           masked ? b.mask : nullptr, bounds, -1, -1, opacity, nullptr, 0, 0, nullptr);
        double t = BenchSeconds() - t0;
        best = t < best ? t : best;
    }
    return double(kPixels) / best / 1e6;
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
    for (size_t i = 0; i < kPixels; i++)
        b.mask[i] = uint8_t(Next());

    double copyRate = MemcpyBytesPerSecond();
    double limit = copyRate / 12.0 / 1e6;
    std::printf("memcpy of 256 MB: %.2f GB/s; memory limit of a composite: %.1f Mpixel/s\n", copyRate / 1e9, limit);
    std::printf("layer %d x %d, random 16-bit pixels, one thread, best of %d runs; kernels: %s\n", kSide, kSide, kRuns,
                KRHasBlendSpanAVX2() ? "AVX2" : "SSE2");
    std::printf("%-9s %8s %6s %10s %9s %10s\n", "mode", "opacity", "mask", "Mpixel/s", "of limit", "of normal");

    bool goalsMet = true;
    double normalPlain = 0.0;
    for (int masked = 0; masked <= 1; masked++) {
        for (int opacity : {100, 75}) {
            double normal = 0.0;
            for (int mode = 0; mode < kKRBlendModeCount; mode++) {
                double rate = MeasureMpixels(b, mode, opacity, masked != 0);
                if (mode == kKRBlendNormal)
                    normal = rate;
                if (mode == kKRBlendNormal && opacity == 100 && !masked)
                    normalPlain = rate;
                double ofNormal = rate / normal;
                bool low = ofNormal < 1.0 / 3.0;
                goalsMet = goalsMet && !low;
                std::printf("%-9s %8d %6s %10.1f %9.2f %10.2f%s\n", kModeNames[mode], opacity,
                            masked ? "8-bit" : "none", rate, rate / limit, ofNormal,
                            low ? "  below a third of normal" : "");
                std::fflush(stdout);
            }
        }
    }
    bool fastEnough = normalPlain >= 0.5 * limit;
    goalsMet = goalsMet && fastEnough;
    std::printf("normal, opacity 100, no mask: %.2f of the memory limit (goal 0.5): %s\n", normalPlain / limit,
                fastEnough ? "met" : "missed");

    // The same on a painted layer, where transparent and opaque areas take the kernels' shortcuts.
    FillPainted(b.src, b.pristine);
    std::printf("painted layer onto an opaque canvas:\n");
    for (int mode : {int(kKRBlendNormal), int(kKRBlendMultiply)}) {
        for (int opacity : {100, 75}) {
            double rate = MeasureMpixels(b, mode, opacity, false);
            std::printf("%-9s %8d %6s %10.1f %9.2f\n", kModeNames[mode], opacity, "none", rate, rate / limit);
        }
    }

    if (KRHasBlendSpanAVX2()) {
        // The plain x86-64 kernels, for processors without AVX2, on the random layer again.
        FillRandom(b.src, kPixels);
        FillRandom(b.pristine, kPixels);
        KRSetBlendSpanAVX2(false);
        double rate = MeasureMpixels(b, kKRBlendNormal, 100, false);
        KRSetBlendSpanAVX2(true);
        std::printf("SSE2 kernels, normal, opacity 100, no mask: %.1f Mpixel/s, %.2f of the limit\n", rate,
                    rate / limit);
    }
    std::printf("goals %s\n", goalsMet ? "met" : "missed");

    std::free(b.src);
    std::free(b.dst);
    std::free(b.pristine);
    std::free(b.mask);
    return 0;
}
