#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

// The row kernels behind KRPixel64Composite: one span of working source pixels laid onto one span of
// destination pixels by a blend mode. Internal to the imaging module; the tests reach it to run both
// instruction sets against the reference.

// What a span needs besides its pixels, decided once per call.
struct KRBlendSpanArgs {
    int opacity = 100;             // 0 ... 100
    const uint8_t* mask = nullptr; // one coverage byte per pixel (0 skips it), or null for full coverage
    bool keepDstAlpha = false;     // the destination alpha stays
    bool keepDstColour = false;    // the destination colour stays
};

// Lays count source pixels onto count destination pixels; a source alpha of 0 (after scaling) leaves the
// destination pixel untouched.
using KRBlendSpanFn = void (*)(KRPixel64* dst, const KRPixel64* src, int count, const KRBlendSpanArgs& args);

// Kernel slots: modes 0 to 13, then one for every other mode number (only the alpha changes).
constexpr int kKRBlendSpanModes = 15;

// [mode slot][0: plain, 1: general]. A plain kernel ignores the opacity, the mask and the kept values; a general
// one applies the opacity and the mask to the source alpha first and keeps what the arguments say.
extern const KRBlendSpanFn kKRBlendSpansSSE2[kKRBlendSpanModes][2];
extern const KRBlendSpanFn kKRBlendSpansAVX2[kKRBlendSpanModes][2];
extern const KRBlendSpanFn kKRBlendSpansAVX512[kKRBlendSpanModes][2];

// The instruction sets the kernels are built for, narrowest first.
enum class KRBlendSpanSet { SSE2, AVX2, AVX512 };

// The kernel for a mode and these arguments in the chosen set: the plain one when the arguments ask for nothing
// beyond the blend.
KRBlendSpanFn KRGetBlendSpan(int mode, const KRBlendSpanArgs& args);

// Whether this processor and system run a set: AVX2 with FMA from cpuid; AVX-512 F, DQ, BW and VL from cpuid with the
// system saving the 512-bit registers. SSE2 always.
bool KRHasBlendSpanSet(KRBlendSpanSet set);

// The set the kernels come from. At first use it is the widest the processor has, or the one the environment
// variable ORVIK2_KERNELS names ("sse2", "avx2" or "avx512") when the processor has it, so that a benchmark or
// a test run can measure each set on one machine.
KRBlendSpanSet KRGetBlendSpanSet();

// Chooses the set for the whole process (tests and benchmarks); false, changing nothing, when the processor
// lacks it.
bool KRSetBlendSpanSet(KRBlendSpanSet set);

const char* KRBlendSpanSetName(KRBlendSpanSet set);
