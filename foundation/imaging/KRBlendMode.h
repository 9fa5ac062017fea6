#pragma once

// The fourteen blend modes of layers and renderer fragments, numbered as documents store them.
enum KRBlendMode : int {
    kKRBlendNormal = 0,
    kKRBlendMultiply = 1,
    kKRBlendAdd = 2,
    kKRBlendSubtract = 3,
    kKRBlendScreen = 4,
    kKRBlendOverlay = 5,
    kKRBlendSoftLight = 6,
    kKRBlendHardLight = 7,
    kKRBlendDodge = 8,
    kKRBlendBurn = 9,
    kKRBlendLighten = 10,
    kKRBlendDarken = 11,
    kKRBlendDifference = 12,
    kKRBlendErase = 13,
    kKRBlendModeCount = 14,
};

// Display names of the blend modes, indexed by mode number.
extern const char* const kKRBlendModeNames[kKRBlendModeCount];

// 1 / 65280 as the double the channel fractions are multiplied by.
constexpr double kKRBlendUnit = 1.5318627450980392e-05;

// The per-channel formulas of modes 1 to 12 on premultiplied fractions. V is double or a GCC vector of
// doubles: one text serves the software renderer's single colour and the compositing kernels, so the two
// cannot drift apart. The functions live in an unnamed namespace and are always inlined: a kernel compiled
// for a wider instruction set must never lend its copy to code that runs on the plain one.
namespace {

// The alpha terms that every channel of one pixel shares.
template <class V>
struct KRBlendAlpha {
    V sa; // source alpha fraction
    V da; // destination alpha fraction
    V oneMinusSa;
    V oneMinusDa;
    V saDa;
};

template <class V>
inline __attribute__((always_inline)) KRBlendAlpha<V> KRBlendMakeAlpha(V sa, V da)
{
    return KRBlendAlpha<V>{sa, da, 1.0 - sa, 1.0 - da, sa * da};
}

// Ties give the second operand; both are equal then, so the choice is invisible.
template <class V>
inline __attribute__((always_inline)) V KRBlendMin(V x, V y)
{
    return x < y ? x : y;
}

template <class V>
inline __attribute__((always_inline)) V KRBlendMax(V x, V y)
{
    return x > y ? x : y;
}

// X of one channel for modes 1 to 12: s, d the channel fractions, S = s·Sa and D = d·Da. Every sum is
// formed left to right, and each select computes both sides so a vector needs no branch.
template <int Mode, class V>
inline __attribute__((always_inline)) V KRBlendChannel(V s, V S, V D, const KRBlendAlpha<V>& k)
{
    // S(1 - Da) + D(1 - Sa): the parts of each colour the other does not cover.
    if constexpr (Mode == kKRBlendMultiply) {
        return S * D + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendAdd) {
        return KRBlendMin<V>(D + S, S * k.oneMinusDa + k.saDa + D * k.oneMinusSa);
    } else if constexpr (Mode == kKRBlendSubtract) {
        return KRBlendMax<V>(D - S, S * k.oneMinusDa + D * k.oneMinusSa);
    } else if constexpr (Mode == kKRBlendScreen) {
        return D + S - D * S;
    } else if constexpr (Mode == kKRBlendOverlay || Mode == kKRBlendHardLight) {
        // Overlay decides on the destination, hard light on the source; the two branches are shared.
        V multiplied = 2.0 * S * D;
        V screened = k.saDa - 2.0 * (k.sa - S) * (k.da - D);
        V t;
        if constexpr (Mode == kKRBlendOverlay)
            t = k.da > 2.0 * D ? multiplied : screened;
        else
            t = k.sa > 2.0 * S ? multiplied : screened;
        return t + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendSoftLight) {
        V m = KRBlendChannel<kKRBlendMultiply, V>(s, S, D, k);
        V n = KRBlendChannel<kKRBlendScreen, V>(s, S, D, k);
        return m * (1.0 - D) + n * D;
    } else if constexpr (Mode == kKRBlendDodge) {
        // A full source (s = 1) always takes the first branch, so the division by 1 - s = 0 is never used.
        V t = k.da * S + k.sa * D >= k.saDa ? k.saDa : k.sa * D / (1.0 - s);
        return t + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendBurn) {
        // S = 0 always takes the first branch (D <= Da), so the division by S is never used.
        V sum = k.da * S + k.sa * D;
        V t = sum <= k.saDa ? V{} : (sum - k.saDa) * k.sa / S;
        return t + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendLighten) {
        return KRBlendMax<V>(k.da * S, k.sa * D) + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendDarken) {
        return KRBlendMin<V>(k.da * S, k.sa * D) + S * k.oneMinusDa + D * k.oneMinusSa;
    } else if constexpr (Mode == kKRBlendDifference) {
        return D + S - 2.0 * KRBlendMin<V>(k.da * S, k.sa * D);
    } else {
        static_assert(Mode >= kKRBlendMultiply && Mode <= kKRBlendDifference, "only modes 1 to 12 have a formula");
        return V{};
    }
}

} // namespace
