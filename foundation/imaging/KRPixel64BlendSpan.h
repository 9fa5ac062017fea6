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

// The kernel for a mode and these arguments on this processor (AVX-512 or AVX2 when present unless switched
// off): the plain one when the arguments ask for nothing beyond the blend.
KRBlendSpanFn KRGetBlendSpan(int mode, const KRBlendSpanArgs& args);

// Switches the AVX2 kernels off or back on (for comparing the two instruction sets); returns the old state.
// The AVX2 kernels are used only when the processor and the system support them.
bool KRSetBlendSpanAVX2(bool enabled);
bool KRHasBlendSpanAVX2();

// Switches the AVX-512 kernels off or back on (off leaves the AVX2 ones); returns the old state. It is used only
// when the processor has AVX-512 F, DQ, BW and VL and the system saves the 512-bit registers.
bool KRSetBlendSpanAVX512(bool enabled);
bool KRHasBlendSpanAVX512();
