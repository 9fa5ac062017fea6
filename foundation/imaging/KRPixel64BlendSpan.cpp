#include "foundation/imaging/KRPixel64BlendSpan.h"

#include <emmintrin.h>

#include "foundation/imaging/KRBlendMode.h"

// The plain x86-64 kernels (SSE2): what every processor runs when AVX2 is missing.
#define KR_BLEND_SPAN_AVX2 0
#define KR_BLEND_SPAN_TABLE kKRBlendSpansSSE2
#include "foundation/imaging/KRPixel64BlendSpan.inl"

namespace {

// Decided on first use; the processor does not change while the program runs.
bool SupportsAVX2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

bool avx2Enabled = true;

} // namespace

bool KRHasBlendSpanAVX2()
{
    return SupportsAVX2();
}

bool KRSetBlendSpanAVX2(bool enabled)
{
    bool old = avx2Enabled;
    avx2Enabled = enabled;
    return old;
}

KRBlendSpanFn KRGetBlendSpan(int mode, const KRBlendSpanArgs& args)
{
    int slot = mode >= 0 && mode < kKRBlendModeCount ? mode : kKRBlendModeCount;
    bool plain = args.opacity == 100 && !args.mask && !args.keepDstAlpha && !args.keepDstColour;
    const KRBlendSpanFn(*table)[2] = avx2Enabled && SupportsAVX2() ? kKRBlendSpansAVX2 : kKRBlendSpansSSE2;
    return table[slot][plain ? 0 : 1];
}
