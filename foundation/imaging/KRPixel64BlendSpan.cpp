#include "foundation/imaging/KRPixel64BlendSpan.h"

#include <windows.h>

#include <cpuid.h>
#include <emmintrin.h>

#include <initializer_list>

#include "foundation/imaging/KRBlendMode.h"

// The plain x86-64 kernels (SSE2): what every processor runs when AVX2 is missing.
#define KR_BLEND_SPAN_AVX2 0
#define KR_BLEND_SPAN_TABLE kKRBlendSpansSSE2
#include "foundation/imaging/KRPixel64BlendSpan.inl"

namespace {

// Decided on first use; the processor does not change while the program runs. The AVX2 kernels also use fused
// multiply-adds: a processor with AVX2 but without FMA runs the SSE2 kernels.
bool SupportsAVX2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return supported;
}

// AVX-512 F, DQ, BW and VL from cpuid, and the system's consent from XCR0: the kernels touch the SSE, AVX
// and all three AVX-512 register states (bits 1, 2, 5, 6, 7), and a system that does not save them on a
// thread switch would corrupt them.
bool SupportsAVX512()
{
    static const bool supported = [] {
        unsigned eax, ebx, ecx, edx;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        const unsigned osxsave = 1u << 27, avx = 1u << 28;
        if ((ecx & (osxsave | avx)) != (osxsave | avx))
            return false;
        if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
            return false;
        const unsigned needed = (1u << 5) | (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31); // AVX2 F DQ BW VL
        if ((ebx & needed) != needed)
            return false;
        unsigned xcr0Low, xcr0High;
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        const unsigned states = 0xE6;
        return (xcr0Low & states) == states;
    }();
    return supported;
}

bool Supports(KRBlendSpanSet set)
{
    switch (set) {
    case KRBlendSpanSet::SSE2:
        return true;
    case KRBlendSpanSet::AVX2:
        return SupportsAVX2();
    case KRBlendSpanSet::AVX512:
        return SupportsAVX2() && SupportsAVX512();
    }
    return false;
}

// The widest set the processor has, capped by ORVIK2_KERNELS when it names one; an unknown name is ignored.
KRBlendSpanSet InitialSet()
{
    KRBlendSpanSet set = Supports(KRBlendSpanSet::AVX512) ? KRBlendSpanSet::AVX512
                         : Supports(KRBlendSpanSet::AVX2) ? KRBlendSpanSet::AVX2
                                                          : KRBlendSpanSet::SSE2;
    char name[16] = {};
    DWORD length = ::GetEnvironmentVariableA("ORVIK2_KERNELS", name, sizeof(name));
    if (length == 0 || length >= sizeof(name))
        return set;
    for (KRBlendSpanSet wanted : {KRBlendSpanSet::SSE2, KRBlendSpanSet::AVX2, KRBlendSpanSet::AVX512}) {
        if (lstrcmpiA(name, KRBlendSpanSetName(wanted)) == 0)
            return wanted < set ? wanted : set;
    }
    return set;
}

KRBlendSpanSet& ChosenSet()
{
    static KRBlendSpanSet chosen = InitialSet();
    return chosen;
}

} // namespace

bool KRHasBlendSpanSet(KRBlendSpanSet set)
{
    return Supports(set);
}

KRBlendSpanSet KRGetBlendSpanSet()
{
    return ChosenSet();
}

bool KRSetBlendSpanSet(KRBlendSpanSet set)
{
    if (!Supports(set))
        return false;
    ChosenSet() = set;
    return true;
}

const char* KRBlendSpanSetName(KRBlendSpanSet set)
{
    switch (set) {
    case KRBlendSpanSet::SSE2:
        return "sse2";
    case KRBlendSpanSet::AVX2:
        return "avx2";
    case KRBlendSpanSet::AVX512:
        return "avx512";
    }
    return "?";
}

KRBlendSpanFn KRGetBlendSpan(int mode, const KRBlendSpanArgs& args)
{
    int slot = mode >= 0 && mode < kKRBlendModeCount ? mode : kKRBlendModeCount;
    bool plain = args.opacity == 100 && !args.mask && !args.keepDstAlpha && !args.keepDstColour;
    const KRBlendSpanFn(*table)[2] = kKRBlendSpansSSE2;
    KRBlendSpanSet set = ChosenSet();
    if (set == KRBlendSpanSet::AVX512)
        table = kKRBlendSpansAVX512;
    else if (set == KRBlendSpanSet::AVX2)
        table = kKRBlendSpansAVX2;
    return table[slot][plain ? 0 : 1];
}
