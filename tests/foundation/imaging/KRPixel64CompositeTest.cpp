#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRBlendMode.h"
#include "foundation/imaging/KRColorDbl.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/imaging/KRPixel64Composite.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// A plain reference of the compositing rule, one pixel at a time, written straight from the formulas and
// sharing no code with the kernels it checks.

uint16_t Trunc(double v)
{
    return static_cast<uint16_t>(static_cast<int>(v));
}

const double kUnit = 1.5318627450980392e-05;

double ModeX(int mode, double cs, double cd, double Sa, double Da)
{
    double s = cs * kUnit, d = cd * kUnit;
    double S = s * Sa, D = d * Da;
    switch (mode) {
    case 1:
        return S * D + S * (1 - Da) + D * (1 - Sa);
    case 2:
        return std::min(D + S, S * (1 - Da) + Sa * Da + D * (1 - Sa));
    case 3:
        return std::max(D - S, S * (1 - Da) + D * (1 - Sa));
    case 4:
        return D + S - D * S;
    case 5:
        return (Da > 2 * D ? 2 * S * D : Sa * Da - 2 * (Sa - S) * (Da - D)) + S * (1 - Da) + D * (1 - Sa);
    case 6: {
        double m = S * D + S * (1 - Da) + D * (1 - Sa);
        double n = D + S - D * S;
        return m * (1 - D) + n * D;
    }
    case 7:
        return (Sa > 2 * S ? 2 * S * D : Sa * Da - 2 * (Sa - S) * (Da - D)) + S * (1 - Da) + D * (1 - Sa);
    case 8:
        return (Da * S + Sa * D >= Sa * Da ? Sa * Da : Sa * D / (1 - s)) + S * (1 - Da) + D * (1 - Sa);
    case 9:
        return (Da * S + Sa * D <= Sa * Da ? 0.0 : (Da * S + Sa * D - Sa * Da) * Sa / S) + S * (1 - Da) + D * (1 - Sa);
    case 10:
        return std::max(Da * S, Sa * D) + S * (1 - Da) + D * (1 - Sa);
    case 11:
        return std::min(Da * S, Sa * D) + S * (1 - Da) + D * (1 - Sa);
    case 12:
        return D + S - 2 * std::min(Da * S, Sa * D);
    }
    return 0.0;
}

// The working pixel s with alpha E onto d.
void RefBlend(KRPixel64& d, const KRPixel64& s, int E, int mode, uint8_t flags)
{
    double Sa = E / 65280.0, Da = d.a / 65280.0;
    double a = (Da + Sa) - Da * Sa;
    KRPixel64 out = d;
    if (mode == 13) {
        out.a = Trunc((1 - Sa) * Da * 65280);
    } else if (mode == 0) {
        if (!(flags & 0x10)) {
            out.r = Trunc((d.r * ((1 - Sa) * Da) + s.r * Sa) * (1 / a));
            out.g = Trunc((d.g * ((1 - Sa) * Da) + s.g * Sa) * (1 / a));
            out.b = Trunc((d.b * ((1 - Sa) * Da) + s.b * Sa) * (1 / a));
        }
        if (!(flags & 4))
            out.a = Trunc(a * 65280);
    } else {
        if (mode >= 1 && mode <= 12 && !(flags & 0x10)) {
            out.r = Trunc(ModeX(mode, s.r, d.r, Sa, Da) * (65280 / a));
            out.g = Trunc(ModeX(mode, s.g, d.g, Sa, Da) * (65280 / a));
            out.b = Trunc(ModeX(mode, s.b, d.b, Sa, Da) * (65280 / a));
        }
        if (!(flags & 4))
            out.a = Trunc(a * 65280);
    }
    d = out;
}

struct Composite {
    std::vector<KRPixel64> dst;
    int dstWidth = 0, dstHeight = 0, dstX = 0, dstY = 0;
    std::vector<KRPixel64> src;
    int srcWidth = 0, srcHeight = 0, srcX = 0, srcY = 0;
    int mode = 0;
    bool maskInDst = true;
    std::vector<KRPixel64> overlay;
    bool erases = false;
    std::vector<uint8_t> mask;
    VMRect bounds;
    int width = -1, height = -1;
    int opacity = 100;
    std::vector<uint8_t> record;
    uint8_t flags = 0, flags2 = 0;
    bool hasPlacement = false;
    VMPointSize placement;

    void Run()
    {
        KRPixel64Composite(dst.data(), dstWidth, dstHeight, dstX, dstY, src.data(), srcWidth, srcHeight, srcX, srcY,
                           mode, maskInDst, overlay.empty() ? nullptr : overlay.data(), erases,
                           mask.empty() ? nullptr : mask.data(), bounds, width, height, opacity,
                           record.empty() ? nullptr : record.data(), flags, flags2,
                           hasPlacement ? &placement : nullptr);
    }

    // The rule itself: clipping, mask coordinates, then coverage, overlay, opacity, record and blend per pixel.
    void RunReference()
    {
        int w = width < 0 ? srcWidth : width, h = height < 0 ? srcHeight : height;
        int dx = dstX, dy = dstY, sx = srcX, sy = srcY;
        if (sx < 0)
            dx -= sx, w += sx, sx = 0;
        if (sy < 0)
            dy -= sy, h += sy, sy = 0;
        if (sx + w > srcWidth)
            w = srcWidth - sx;
        if (sy + h > srcHeight)
            h = srcHeight - sy;
        if (w < 0 || h < 0)
            return;
        if (dx < 0)
            w += dx, sx -= dx, dx = 0;
        if (dy < 0)
            h += dy, sy -= dy, dy = 0;
        if (dx + w > dstWidth)
            w = dstWidth - dx;
        if (dy + h > dstHeight)
            h = dstHeight - dy;
        if (w < 0 || h < 0)
            return;

        int mw, mh, mx0, my0;
        if (hasPlacement) {
            mw = placement.width, mh = placement.height;
            mx0 = placement.x + (maskInDst ? dx : sx);
            my0 = placement.y + (maskInDst ? dy : sy);
        } else if (maskInDst) {
            mw = dstWidth, mh = dstHeight, mx0 = dx, my0 = dy;
        } else {
            mw = srcWidth, mh = srcHeight, mx0 = sx, my0 = sy;
        }
        int op = std::clamp(opacity, 0, 100);
        for (int i = 0; i < h; i++) {
            for (int j = 0; j < w; j++) {
                int mx = mx0 + j, my = my0 + i;
                size_t mi = size_t(my) * mw + mx;
                KRPixel64& d = dst[size_t(dy + i) * dstWidth + dx + j];
                KRPixel64 c = src[size_t(sy + i) * srcWidth + sx + j];
                bool skip = false;
                int k = 255;
                if (!mask.empty()) {
                    if (mx >= bounds.left && mx <= bounds.right && my >= bounds.top && my <= bounds.bottom) {
                        k = mask[mi];
                        skip = k == 0;
                    } else if (overlay.empty()) {
                        skip = true;
                    }
                }
                if (!skip) {
                    int E = c.a;
                    if (!overlay.empty()) {
                        KRPixel64 V = overlay[mi];
                        if (erases) {
                            if (V.a != 0)
                                E = Trunc((1 - V.a / 65280.0) * E);
                        } else if (k == 255) {
                            if (V.a != 0) {
                                double as = V.a / 65280.0, ad = c.a / 65280.0;
                                double wd = (1 - as) * ad, a = (ad + as) - ad * as, inv = 1 / a;
                                c.r = Trunc((V.r * as + c.r * wd) * inv);
                                c.g = Trunc((V.g * as + c.g * wd) * inv);
                                c.b = Trunc((V.b * as + c.b * wd) * inv);
                                if (!(flags & 8))
                                    c.a = Trunc(a * 65280);
                            }
                            E = c.a;
                        } else {
                            int I = k * V.a / 255;
                            if (I != 0) {
                                double G = I / 65280.0, H = E / 65280.0;
                                double wd = (1 - G) * H, a = (G + H) - G * H, inv = 1 / a;
                                c.r = Trunc((V.r * G + c.r * wd) * inv);
                                c.g = Trunc((V.g * G + c.g * wd) * inv);
                                c.b = Trunc((V.b * G + c.b * wd) * inv);
                                if (!(flags & 8))
                                    E = Trunc(a * 65280);
                            }
                            k = 255;
                        }
                    }
                    if (op != 100)
                        E = E * op / 100;
                    if (flags & 2)
                        record[size_t(mw) * mh + mi] = uint8_t((E + 127) >> 8);
                    if (flags2 & 2)
                        E = E * record[size_t(mw) * mh + mi] / 255;
                    if (k != 255)
                        E = E * k / 255;
                    if (uint16_t(E) != 0)
                        RefBlend(d, c, uint16_t(E), mode, flags);
                }
                if (flags & 1)
                    record[mi] = 0;
            }
        }
    }
};

// Seeded generator (splitmix64): the same cases on every run and every machine.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Range(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
    bool Chance(int percent) { return Range(0, 99) < percent; }
    // Channels on the 0xFF00 scale; alpha often exactly 0 or full, where the fast paths live. Half the pixels
    // hold widened 8-bit values, as pictures read from files do: their results often fall exactly on an
    // integer, where a last-bit difference in the arithmetic changes the truncated channel.
    KRPixel64 Pixel()
    {
        bool eightBit = Chance(50);
        auto channel = [&] { return uint16_t(eightBit ? Range(0, 255) << 8 : Range(0, 0xFF00)); };
        KRPixel64 p{channel(), channel(), channel(), 0};
        int pick = Range(0, 9);
        p.a = pick < 3 ? 0 : pick < 6 ? 0xFF00 : eightBit ? uint16_t(Range(1, 255) << 8) : uint16_t(Range(1, 0xFF00));
        // Now and then a channel past full scale: the kernels promise the reference's result for any 16 bits.
        if (Chance(3)) {
            uint16_t* channels[4] = {&p.r, &p.g, &p.b, &p.a};
            *channels[Range(0, 3)] = uint16_t(Range(0xFF01, 0xFFFF));
        }
        return p;
    }
    std::vector<KRPixel64> Pixels(size_t n)
    {
        std::vector<KRPixel64> v(n);
        for (auto& p : v)
            p = Pixel();
        // Runs of one alpha, so whole steps of the kernel are transparent or opaque together.
        if (Chance(30)) {
            uint16_t a = Chance(50) ? 0 : 0xFF00;
            for (size_t i = 0; i < n; i++)
                if (i % 16 < 8)
                    v[i].a = a;
        }
        return v;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> v(n);
        for (auto& b : v) {
            int pick = Range(0, 9);
            b = pick < 2 ? 0 : pick < 5 ? 255 : uint8_t(Range(1, 254));
        }
        return v;
    }
};

bool SamePixels(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b, size_t* where)
{
    for (size_t i = 0; i < a.size(); i++) {
        if (std::memcmp(&a[i], &b[i], sizeof(KRPixel64)) != 0) {
            *where = i;
            return false;
        }
    }
    return true;
}

// Runs a composite and the reference on copies; on a difference, says where and both pixels.
testing::AssertionResult MatchesReference(const Composite& composite)
{
    Composite c = composite, ref = composite;
    c.Run();
    ref.RunReference();
    size_t at = 0;
    if (SamePixels(c.dst, ref.dst, &at))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel " << at << ": got " << c.dst[at].r << "," << c.dst[at].g << ","
                                       << c.dst[at].b << "," << c.dst[at].a << " want " << ref.dst[at].r << ","
                                       << ref.dst[at].g << "," << ref.dst[at].b << "," << ref.dst[at].a;
}

// Runs every kernel set the processor has (SSE2 always, AVX2 and AVX-512 when present) and restores the choice.
template <class F>
void ForEachKernelSet(F body)
{
    const KRBlendSpanSet old = KRGetBlendSpanSet();
    for (KRBlendSpanSet set : {KRBlendSpanSet::SSE2, KRBlendSpanSet::AVX2, KRBlendSpanSet::AVX512}) {
        if (!KRSetBlendSpanSet(set))
            continue;
        SCOPED_TRACE(KRBlendSpanSetName(set));
        body();
    }
    KRSetBlendSpanSet(old);
}

Composite RandomComposite(Random& rng, int mode)
{
    Composite c;
    c.mode = mode;
    c.srcWidth = rng.Range(1, 37), c.srcHeight = rng.Range(1, 9);
    c.dstWidth = rng.Range(1, 37), c.dstHeight = rng.Range(1, 9);
    c.src = rng.Pixels(size_t(c.srcWidth) * c.srcHeight);
    c.dst = rng.Pixels(size_t(c.dstWidth) * c.dstHeight);
    c.srcX = rng.Range(-5, c.srcWidth), c.srcY = rng.Range(-3, c.srcHeight);
    c.dstX = rng.Range(-5, c.dstWidth), c.dstY = rng.Range(-3, c.dstHeight);
    c.width = rng.Chance(30) ? -1 : rng.Range(0, 40);
    c.height = rng.Chance(30) ? -1 : rng.Range(0, 10);
    static const int opacities[] = {100, 100, 100, 0, 1, 50, 75, 99, 150, -20};
    c.opacity = rng.Chance(20) ? rng.Range(0, 100) : opacities[rng.Range(0, 9)];
    c.maskInDst = rng.Chance(50);
    int mw = c.maskInDst ? c.dstWidth : c.srcWidth, mh = c.maskInDst ? c.dstHeight : c.srcHeight;
    if (rng.Chance(20)) {
        // A placement whose plane covers every mask position the rectangle can reach.
        c.hasPlacement = true;
        c.placement = VMPointSize(rng.Range(0, 3), rng.Range(0, 3), 0, 0);
        mw = c.placement.width = std::max(c.dstWidth, c.srcWidth) + c.placement.x + 1;
        mh = c.placement.height = std::max(c.dstHeight, c.srcHeight) + c.placement.y + 1;
    }
    if (rng.Chance(50)) {
        c.mask = rng.Bytes(size_t(mw) * mh);
        c.bounds = rng.Chance(40)
                       ? VMRect(0, 0, mw - 1, mh - 1)
                       : VMRect(rng.Range(0, mw - 1), rng.Range(0, mh - 1), rng.Range(0, mw - 1), rng.Range(0, mh - 1));
    }
    if (rng.Chance(35)) {
        c.overlay = rng.Pixels(size_t(mw) * mh);
        c.erases = rng.Chance(30);
    }
    c.flags = uint8_t(rng.Range(0, 31) & (rng.Chance(50) ? 0x1F : 0x1C));
    c.flags2 = rng.Chance(20) ? 2 : 0;
    if ((c.flags & 3) || c.flags2)
        c.record = rng.Bytes(size_t(mw) * mh * 2);
    return c;
}

// ---------------------------------------------------------------------------------------------------------

// Rows wider than the working chunk of 256 pixels, with and without an overlay and the record's first plane:
// the overlay's row path and the row-wise clearing of the record must keep their place from chunk to chunk.
TEST(KRPixel64Composite, WideRowsMatchReferenceBitForBit)
{
    ForEachKernelSet([] {
        Random rng(4242);
        for (int round = 0; round < 90; round++) {
            Composite c;
            c.mode = rng.Range(0, 13);
            c.srcWidth = c.dstWidth = rng.Range(257, 700);
            c.srcHeight = c.dstHeight = 2;
            c.src = rng.Pixels(size_t(c.srcWidth) * c.srcHeight);
            c.dst = rng.Pixels(size_t(c.dstWidth) * c.dstHeight);
            c.srcX = rng.Range(0, 3);
            c.dstX = rng.Range(0, 3);
            static const int opacities[] = {100, 75, 0};
            c.opacity = opacities[round % 3];
            if (round % 4 != 3)
                c.overlay = rng.Pixels(size_t(c.dstWidth) * c.dstHeight);
            c.flags = uint8_t((rng.Chance(50) ? kKRCompositeClearRecord : 0) |
                              (rng.Chance(30) ? kKRCompositeKeepSourceAlpha : 0));
            if (c.flags & kKRCompositeClearRecord)
                c.record = rng.Bytes(size_t(c.dstWidth) * c.dstHeight * 2);
            if (c.overlay.empty() && rng.Chance(50)) {
                c.mask = rng.Bytes(size_t(c.dstWidth) * c.dstHeight);
                c.bounds = VMRect(0, 0, c.dstWidth - 1, c.dstHeight - 1);
            }
            Composite ref = c;
            c.Run();
            ref.RunReference();
            size_t at = 0;
            ASSERT_TRUE(SamePixels(c.dst, ref.dst, &at)) << "round " << round << " pixel " << at;
            ASSERT_EQ(c.record, ref.record) << "round " << round;
        }
    });
}

// Every mode (and two numbers outside the range) against the reference over seeded random pixels, opacities,
// masks, overlays, placements and flags, on odd sizes and clipped positions.
TEST(KRPixel64Composite, MatchesReferenceBitForBit)
{
    ForEachKernelSet([] {
        for (int mode = -1; mode <= 14; mode++) {
            Random rng(1000 + mode);
            for (int round = 0; round < 400; round++) {
                Composite c = RandomComposite(rng, mode);
                Composite ref = c;
                c.Run();
                ref.RunReference();
                size_t at = 0;
                ASSERT_TRUE(SamePixels(c.dst, ref.dst, &at))
                    << "mode " << mode << " round " << round << " pixel " << at << ": got " << c.dst[at].r << ","
                    << c.dst[at].g << "," << c.dst[at].b << "," << c.dst[at].a << " want " << ref.dst[at].r << ","
                    << ref.dst[at].g << "," << ref.dst[at].b << "," << ref.dst[at].a;
                ASSERT_EQ(c.record, ref.record) << "mode " << mode << " round " << round;
            }
        }
    });
}

// Normal composites without a mask, at full opacity and at 75, are the hot cases and the mixed cases above reach
// them only now and then; here every case is one, in every kernel set, on rows long enough for several steps
// and a padded tail.
TEST(KRPixel64Composite, NormalKernelsMatchReferenceBitForBit)
{
    ForEachKernelSet([] {
        for (int opacity : {100, 75}) {
            Random rng(4242 + opacity);
            for (int round = 0; round < 600; round++) {
                Composite c;
                c.srcWidth = c.dstWidth = rng.Range(1, 70);
                c.srcHeight = c.dstHeight = rng.Range(1, 6);
                c.src = rng.Pixels(size_t(c.srcWidth) * c.srcHeight);
                c.dst = rng.Pixels(size_t(c.dstWidth) * c.dstHeight);
                c.srcX = rng.Range(0, 9), c.dstX = rng.Range(0, 9);
                c.opacity = opacity;
                ASSERT_TRUE(MatchesReference(c)) << "opacity " << opacity << " round " << round;
            }
        }
    });
}

// Normal mode takes each channel from a rounded value and trusts it only where the exact result lies well away from an
// integer; rows of ordinary alphas go through it in blocks that are undone where one result lies near an integer.
// Each row here sets up results that land exactly on integers (equal colours, a transparent or opaque destination,
// 8-bit values, destination alphas past full scale, an alpha alone) among ordinary ones, on rows long enough for many
// blocks, with the special pixels close together and far apart.
TEST(KRPixel64Composite, NormalKernelsMatchReferenceWhereResultsLandOnIntegers)
{
    struct Row {
        const char* what;
        int everyNth;     // every n-th pixel gets the special case (0: none)
        int special;      // 0 equal colours, 1 transparent destination, 2 opaque destination, 3 8-bit pixels,
                          // 4 destination alpha past full scale, 5 an alpha alone on an integer
    };
    const Row rows[] = {
        {"ordinary alphas only", 0, 0},           {"equal colours now and then", 97, 0},
        {"equal colours everywhere", 1, 0},       {"transparent destination now and then", 61, 1},
        {"opaque destination everywhere", 1, 2},  {"8-bit pixels everywhere", 1, 3},
        {"destination alpha past full scale", 13, 4},    {"alpha alone on an integer now and then", 211, 5},
    };
    ForEachKernelSet([&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            for (int opacity : {100, 75}) {
                Random rng(99 + opacity + row.everyNth * 7 + row.special);
                Composite c;
                c.srcWidth = c.dstWidth = 4099;
                c.srcHeight = c.dstHeight = 1;
                c.src.resize(c.srcWidth);
                c.dst.resize(c.dstWidth);
                auto channel = [&] { return uint16_t(rng.Range(0, 0xFF00)); };
                for (int i = 0; i < c.srcWidth; i++) {
                    c.src[i] = KRPixel64{channel(), channel(), channel(), uint16_t(rng.Range(1, 0xFEFF))};
                    c.dst[i] = KRPixel64{channel(), channel(), channel(), uint16_t(rng.Range(1, 0xFEFF))};
                    if (row.everyNth == 0 || i % row.everyNth != 0)
                        continue;
                    KRPixel64& s = c.src[i];
                    KRPixel64& d = c.dst[i];
                    if (row.special == 0) {
                        d.r = s.r, d.g = s.g, d.b = s.b;
                    } else if (row.special == 1) {
                        d.a = 0;
                    } else if (row.special == 2) {
                        d.a = 0xFF00;
                    } else if (row.special == 3) {
                        for (uint16_t* v : {&s.r, &s.g, &s.b, &s.a, &d.r, &d.g, &d.b, &d.a})
                            *v = uint16_t(*v & 0xFF00);
                        s.a = std::max<uint16_t>(s.a, 0x100);
                    } else if (row.special == 4) {
                        d.a = uint16_t(rng.Range(0xFF01, 0xFFFF));
                    } else {
                        // Half coverage under an even alpha: D·E is a multiple of 65280, the colours are not.
                        d.a = 0x7F80;
                        s.a = uint16_t(rng.Range(1, 0x7F7F) * 2);
                    }
                }
                c.opacity = opacity;
                ASSERT_TRUE(MatchesReference(c)) << "opacity " << opacity;
            }
        }
    });
}

// Every source alpha over destinations whose results are exact integers for every channel (equal colours) or whose
// alpha is (transparent, opaque, past full scale), and over a half-covered one.
TEST(KRPixel64Composite, NormalKernelsMatchReferenceForEverySourceAlpha)
{
    const int n = 65536;
    ForEachKernelSet([&] {
        for (uint16_t da : {uint16_t(0), uint16_t(1), uint16_t(0x7F80), uint16_t(0xFF00), uint16_t(0xFFFF)}) {
            for (bool equal : {true, false}) {
                Composite c;
                c.src.resize(n), c.dst.resize(n);
                for (int i = 0; i < n; i++) {
                    uint16_t v = uint16_t(i * 40503);
                    c.src[i] = KRPixel64{v, uint16_t(0xFF00 - (v % 0xFF01)), uint16_t(i & 0xFF00), uint16_t(i)};
                    c.dst[i] = equal ? KRPixel64{c.src[i].r, c.src[i].g, c.src[i].b, da}
                                     : KRPixel64{uint16_t(v ^ 0x5555), uint16_t(i), 0x8000, da};
                }
                c.srcWidth = c.dstWidth = n, c.srcHeight = c.dstHeight = 1;
                // The pixel number is the source alpha.
                ASSERT_TRUE(MatchesReference(c)) << "destination alpha " << da << (equal ? ", equal colours" : "");
            }
        }
    });
}

// The kernels scale the alpha by the opacity in integers ((E × multiplier) >> 23), fold the mask in with double
// arithmetic and take both alpha fractions without a divider: each must hold for every 16-bit alpha, not only the
// random ones. Every source alpha meets every opacity; the destination alphas run through every value too (an
// odd multiplier permutes them), so both fractions see all of them.
TEST(KRPixel64Composite, OpacityAndMaskFloorsHoldForEveryAlpha)
{
    const int n = 65536;
    std::vector<KRPixel64> src(n), dst(n);
    for (int i = 0; i < n; i++) {
        src[i] = KRPixel64{0x1234, 0x8000, 0xFF00, uint16_t(i)};
        dst[i] = KRPixel64{0x4000, 0x0100, 0x2000, uint16_t(i * 40503)};
    }
    ForEachKernelSet([&] {
        for (int opacity = 0; opacity <= 100; opacity++) {
            Composite c;
            c.src = src, c.dst = dst;
            c.srcWidth = c.dstWidth = n, c.srcHeight = c.dstHeight = 1;
            c.opacity = opacity;
            Composite ref = c;
            c.Run();
            ref.RunReference();
            size_t at = 0;
            ASSERT_TRUE(SamePixels(c.dst, ref.dst, &at)) << "opacity " << opacity << " alpha " << at;
        }
        for (int k : {1, 2, 127, 128, 254}) {
            Composite c;
            c.src = src, c.dst = dst;
            c.srcWidth = c.dstWidth = n, c.srcHeight = c.dstHeight = 1;
            c.opacity = 75;
            c.mask.assign(n, uint8_t(k));
            c.bounds = VMRect(0, 0, n - 1, 0);
            Composite ref = c;
            c.Run();
            ref.RunReference();
            size_t at = 0;
            ASSERT_TRUE(SamePixels(c.dst, ref.dst, &at)) << "mask " << k << " alpha " << at;
        }
    });
}

TEST(KRPixel64Composite, ARGB32SourceMatchesConvertedSource)
{
    ForEachKernelSet([] {
        Random rng(77);
        for (int round = 0; round < 300; round++) {
            Composite c = RandomComposite(rng, rng.Range(0, 13));
            c.hasPlacement = false;
            c.maskInDst = true;
            size_t planeSize = size_t(c.dstWidth) * c.dstHeight;
            if (!c.mask.empty()) {
                c.mask = rng.Bytes(planeSize);
                c.bounds = VMRect(0, 0, c.dstWidth - 1, c.dstHeight - 1);
            }
            if (!c.overlay.empty())
                c.overlay = rng.Pixels(planeSize);
            if (!c.record.empty())
                c.record = rng.Bytes(planeSize * 2);
            std::vector<uint32_t> argb(c.src.size());
            for (size_t i = 0; i < argb.size(); i++) {
                argb[i] = uint32_t(rng.Next());
                c.src[i] = KRPixel64FromColor(argb[i]);
            }
            Composite ref = c;
            ref.RunReference();
            // maskInDestination false and a placement are ignored for an ARGB32 source.
            VMPointSize ignored(5, 5, 1, 1);
            KRPixel64CompositeARGB32(c.dst.data(), c.dstWidth, c.dstHeight, c.dstX, c.dstY, argb.data(), c.srcWidth,
                                     c.srcHeight, c.srcX, c.srcY, c.mode, false,
                                     c.overlay.empty() ? nullptr : c.overlay.data(), c.erases,
                                     c.mask.empty() ? nullptr : c.mask.data(), c.bounds, c.width, c.height, c.opacity,
                                     c.record.empty() ? nullptr : c.record.data(), c.flags, c.flags2, &ignored);
            size_t at = 0;
            ASSERT_TRUE(SamePixels(c.dst, ref.dst, &at)) << "round " << round << " pixel " << at;
            ASSERT_EQ(c.record, ref.record) << "round " << round;
        }
    });
}

// A transparent source gives exactly what a source of zero pixels gives, on every road (overlay, erasing
// overlay, mask, record planes, modes, rows wider than a chunk): a layer composites alike whether a part of
// it has a tile of transparent pixels or none.
TEST(KRPixel64Composite, TransparentSourceMatchesASourceOfZeroPixels)
{
    ForEachKernelSet([] {
        Random rng(91);
        for (int round = 0; round < 300; round++) {
            Composite c = RandomComposite(rng, rng.Range(0, 13));
            c.hasPlacement = false;
            c.maskInDst = true;
            if (round % 8 == 0) {
                c.dstWidth = rng.Range(257, 600);
                c.dst = rng.Pixels(size_t(c.dstWidth) * c.dstHeight);
                c.width = -1;
            }
            c.srcWidth = c.dstWidth;
            c.srcHeight = c.dstHeight;
            c.srcX = c.dstX;
            c.srcY = c.dstY;
            c.src.assign(size_t(c.dstWidth) * c.dstHeight, KRPixel64{0, 0, 0, 0});
            const size_t planeSize = size_t(c.dstWidth) * c.dstHeight;
            if (!c.mask.empty()) {
                c.mask = rng.Bytes(planeSize);
                c.bounds = VMRect(1, 0, c.dstWidth - 2, c.dstHeight - 1);
            }
            if (round % 4 != 0 || !c.overlay.empty())
                c.overlay = rng.Pixels(planeSize);
            if (!c.record.empty())
                c.record = rng.Bytes(planeSize * 2);
            if (c.width < 0) {
                c.width = c.dstWidth - c.dstX;
                c.height = c.dstHeight - c.dstY;
            }
            Composite zero = c;
            zero.Run();
            KRPixel64CompositeTransparent(c.dst.data(), c.dstWidth, c.dstHeight, c.dstX, c.dstY, c.width, c.height,
                                          c.mode, c.overlay.empty() ? nullptr : c.overlay.data(), c.erases,
                                          c.mask.empty() ? nullptr : c.mask.data(), c.bounds, c.opacity,
                                          c.record.empty() ? nullptr : c.record.data(), c.flags, c.flags2);
            size_t at = 0;
            ASSERT_TRUE(SamePixels(c.dst, zero.dst, &at)) << "round " << round << " pixel " << at;
            ASSERT_EQ(c.record, zero.record) << "round " << round;
        }
    });
}

// One source pixel onto one destination pixel, whole buffers of 1 x 1.
KRPixel64 CompositeOne(KRPixel64 dst, KRPixel64 src, int mode, int opacity = 100, uint8_t flags = 0)
{
    VMRect none;
    KRPixel64Composite(&dst, 1, 1, 0, 0, &src, 1, 1, 0, 0, mode, true, nullptr, false, nullptr, none, -1, -1, opacity,
                       nullptr, flags, 0, nullptr);
    return dst;
}

void ExpectPixel(const KRPixel64& p, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    EXPECT_EQ(p.r, r);
    EXPECT_EQ(p.g, g);
    EXPECT_EQ(p.b, b);
    EXPECT_EQ(p.a, a);
}

TEST(KRPixel64Composite, ModeResultsThatDoNotDependOnRounding)
{
    const KRPixel64 white{0xFF00, 0xFF00, 0xFF00, 0xFF00};
    const KRPixel64 colour{0x1200, 0x8000, 0xC000, 0xFF00};
    // Half alpha is 0x7F80 (Da = 0.5 exactly), where an opaque source gives a = 1 exactly; for many other
    // alphas (Da + 1) - Da rounds away from 1 and the formula lands one below the source.
    const KRPixel64 half{0x1200, 0x8000, 0xC000, 0x7F80};
    struct Row {
        const char* what;
        KRPixel64 dst, src;
        int mode;
        uint8_t flags;
        KRPixel64 expected;
    };
    const Row rows[] = {
        {"normal, opaque source replaces", half, KRPixel64{0x100, 0x200, 0x300, 0xFF00}, 0, 0,
         KRPixel64{0x100, 0x200, 0x300, 0xFF00}},
        {"difference of two equal opaque pixels is black", colour, colour, 12, 0, KRPixel64{0, 0, 0, 0xFF00}},
        {"screen of white over opaque is white", colour, white, 4, 0, white},
        {"erase with an opaque source clears alpha, keeps colour", colour, white, 13, 0,
         KRPixel64{0x1200, 0x8000, 0xC000, 0}},
        {"erase ignores keep-alpha", colour, white, 13, kKRCompositeKeepDstAlpha, KRPixel64{0x1200, 0x8000, 0xC000, 0}},
        {"mode 14 changes only the alpha", half, colour, 14, 0, KRPixel64{0x1200, 0x8000, 0xC000, 0xFF00}},
        {"mode -3 changes only the alpha", half, colour, -3, 0, KRPixel64{0x1200, 0x8000, 0xC000, 0xFF00}},
        {"keep destination alpha", half, KRPixel64{0x100, 0x200, 0x300, 0xFF00}, 0, kKRCompositeKeepDstAlpha,
         KRPixel64{0x100, 0x200, 0x300, 0x7F80}},
        {"keep destination colour", half, white, 0, kKRCompositeKeepDstColour,
         KRPixel64{0x1200, 0x8000, 0xC000, 0xFF00}},
        {"keep both leaves the pixel", half, white, 3, kKRCompositeKeepDstColour | kKRCompositeKeepDstAlpha, half},
        {"source alpha 0 changes nothing", half, KRPixel64{0xFF00, 0, 0, 0}, 13, 0, half},
    };
    ForEachKernelSet([&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            KRPixel64 p = CompositeOne(row.dst, row.src, row.mode, 100, row.flags);
            ExpectPixel(p, row.expected.r, row.expected.g, row.expected.b, row.expected.a);
        }
    });
}

TEST(KRPixel64Composite, NormalOntoTransparentKeepsSourceAlphaAndRoundTripsColour)
{
    // Onto A 0 the colour is trunc((c × Sa) × (1 / Sa)), which may fall one below c.
    KRPixel64 src{0x1234, 0xFF00, 0x0001, 0x3001};
    KRPixel64 p = CompositeOne(KRPixel64{9, 9, 9, 0}, src, 0);
    double sa = 0x3001 / 65280.0;
    ExpectPixel(p, Trunc(0x1234 * sa * (1 / sa)), Trunc(0xFF00 * sa * (1 / sa)), Trunc(0x0001 * sa * (1 / sa)), 0x3001);
}

TEST(KRPixel64Composite, HalfOpacityOfFullAlphaIs7F80)
{
    ForEachKernelSet([] {
        KRPixel64 p = CompositeOne(KRPixel64{0, 0, 0, 0}, KRPixel64{0xFF00, 0xFF00, 0xFF00, 0xFF00}, 0, 50);
        EXPECT_EQ(p.a, 0x7F80);
        // Over an opaque black, white at E = 0x7F80 lands on half of 0xFF00 (truncated).
        KRPixel64 q = CompositeOne(KRPixel64{0, 0, 0, 0xFF00}, KRPixel64{0xFF00, 0xFF00, 0xFF00, 0xFF00}, 0, 50);
        EXPECT_EQ(q.r, Trunc(0xFF00 * (0x7F80 / 65280.0) * (1 / ((1.0 + 0x7F80 / 65280.0) - 0x7F80 / 65280.0))));
        EXPECT_EQ(q.a, 0xFF00);
    });
}

// A 4 x 4 destination with a mask in destination coordinates whose bounds are (1, 1)-(2, 2), both ends inside.
TEST(KRPixel64Composite, MaskBoundsIncludeRightAndBottom)
{
    std::vector<KRPixel64> dst(16, KRPixel64{0, 0, 0, 0}), src(16, KRPixel64{0xFF00, 0, 0, 0xFF00});
    std::vector<uint8_t> mask(16, 255);
    mask[1 * 4 + 1] = 0; // inside the bounds: a zero byte skips the pixel
    KRPixel64Composite(dst.data(), 4, 4, 0, 0, src.data(), 4, 4, 0, 0, 0, true, nullptr, false, mask.data(),
                       VMRect(1, 1, 2, 2), -1, -1, 100, nullptr, 0, 0, nullptr);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2 && !(x == 1 && y == 1);
            EXPECT_EQ(dst[y * 4 + x].a, inside ? 0xFF00 : 0);
        }
    }
}

TEST(KRPixel64Composite, OutsideMaskBoundsTheOverlayStillComposites)
{
    KRPixel64 dst[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    KRPixel64 src[2] = {{0, 0, 0xFF00, 0xFF00}, {0, 0, 0xFF00, 0xFF00}};
    KRPixel64 overlay[2] = {{0xFF00, 0, 0, 0xFF00}, {0xFF00, 0, 0, 0xFF00}};
    uint8_t mask[2] = {0, 0};
    // Pixel 0 is inside the bounds with mask 0: skipped. Pixel 1 is outside: full coverage with the overlay.
    KRPixel64Composite(dst, 2, 1, 0, 0, src, 2, 1, 0, 0, 0, true, overlay, false, mask, VMRect(0, 0, 0, 0), -1, -1, 100,
                       nullptr, 0, 0, nullptr);
    ExpectPixel(dst[0], 0, 0, 0, 0);
    ExpectPixel(dst[1], 0xFF00, 0, 0, 0xFF00);
}

// The record planes of a 3 x 1 rectangle: plane 1 is cleared under every pixel passed over (the middle
// one, transparent, too), plane 2 receives or scales the alpha as the flags say.
TEST(KRPixel64Composite, RecordFlagsBehaveAsListed)
{
    struct Row {
        const char* what;
        uint8_t flags, flags2;
        uint8_t plane1[3], plane2[3];
        int e[3]; // the alpha each source pixel is composited with
    };
    // Source alphas 0xFF00, 0, 0x4000; the record starts 9, 9, 9 | 128, 128, 128.
    const Row rows[] = {
        {"no flags", 0, 0, {9, 9, 9}, {128, 128, 128}, {0xFF00, 0, 0x4000}},
        {"bit 0 clears plane 1 everywhere", 1, 0, {0, 0, 0}, {128, 128, 128}, {0xFF00, 0, 0x4000}},
        {"bit 1 stores the alpha as 8 bits", 2, 0, {9, 9, 9}, {255, 0, 64}, {0xFF00, 0, 0x4000}},
        {"flags-2 bit 1 scales by plane 2",
         0,
         2,
         {9, 9, 9},
         {128, 128, 128},
         {0xFF00 * 128 / 255, 0, 0x4000 * 128 / 255}},
        {"bit 1 then flags-2 bit 1 scale by the stored alpha",
         2,
         2,
         {9, 9, 9},
         {255, 0, 64},
         {0xFF00, 0, 0x4000 * 64 / 255}},
    };
    ForEachKernelSet([&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            KRPixel64 dst[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
            KRPixel64 src[3] = {{0, 0, 0, 0xFF00}, {0, 0, 0, 0}, {0, 0, 0, 0x4000}};
            uint8_t record[6] = {9, 9, 9, 128, 128, 128};
            KRPixel64Composite(dst, 3, 1, 0, 0, src, 3, 1, 0, 0, 0, true, nullptr, false, nullptr, VMRect(), -1, -1,
                               100, record, row.flags, row.flags2, nullptr);
            for (int i = 0; i < 3; i++) {
                SCOPED_TRACE(i);
                EXPECT_EQ(record[i], row.plane1[i]);
                EXPECT_EQ(record[3 + i], row.plane2[i]);
                // Onto a transparent pixel the alpha is trunc(E / 65280 × 65280).
                EXPECT_EQ(dst[i].a, Trunc(row.e[i] / 65280.0 * 65280));
            }
        }
    });
}

TEST(KRPixel64Composite, OverlayKeepsSourceAlphaWithBit3)
{
    // Source alpha one half, so the overlay's "over" gives a = 1 exactly.
    KRPixel64 src{0, 0, 0, 0x7F80};
    KRPixel64 overlay{0xFF00, 0xFF00, 0xFF00, 0xFF00};
    for (uint8_t flags : {uint8_t(0), uint8_t(kKRCompositeKeepSourceAlpha)}) {
        SCOPED_TRACE(int(flags));
        KRPixel64 dst{0, 0, 0, 0};
        KRPixel64Composite(&dst, 1, 1, 0, 0, &src, 1, 1, 0, 0, 0, true, &overlay, false, nullptr, VMRect(), -1, -1, 100,
                           nullptr, flags, 0, nullptr);
        EXPECT_EQ(dst.r, 0xFF00);
        EXPECT_EQ(dst.a, flags ? 0x7F80 : 0xFF00);
    }
}

TEST(KRPixel64Composite, NullBuffersAndEmptyRectanglesDoNothing)
{
    KRPixel64 p{1, 2, 3, 4}, s{0xFF00, 0xFF00, 0xFF00, 0xFF00};
    KRPixel64Composite(nullptr, 1, 1, 0, 0, &s, 1, 1, 0, 0, 0, true, nullptr, false, nullptr, VMRect(), -1, -1, 100,
                       nullptr, 0, 0, nullptr);
    KRPixel64Composite(&p, 1, 1, 0, 0, nullptr, 1, 1, 0, 0, 0, true, nullptr, false, nullptr, VMRect(), -1, -1, 100,
                       nullptr, 0, 0, nullptr);
    KRPixel64Composite(&p, 1, 1, 1, 0, &s, 1, 1, 0, 0, 0, true, nullptr, false, nullptr, VMRect(), -1, -1, 100, nullptr,
                       0, 0, nullptr);
    KRPixel64Composite(&p, 1, 1, 0, 0, &s, 1, 1, 0, 0, 0, true, nullptr, false, nullptr, VMRect(), 0, 1, 100, nullptr,
                       0, 0, nullptr);
    ExpectPixel(p, 1, 2, 3, 4);
}

// An opacity past 100 would push E beyond 16 bits and wrap it to a small alpha; it counts as 100.
TEST(KRPixel64Composite, OpacityIsClampedToZeroToHundred)
{
    KRPixel64 src{0xFF00, 0, 0, 0xFF00};
    EXPECT_EQ(CompositeOne(KRPixel64{0, 0, 0, 0}, src, 0, 150).a, 0xFF00);
    EXPECT_EQ(CompositeOne(KRPixel64{0, 0, 0, 0}, src, 0, -5).a, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Single-pixel "over" and "behind".

TEST(KRPixel64, BlendOverMatchesFormulaAndKeepsAlphaOnRequest)
{
    KRPixel64 d{0x1000, 0x2000, 0x3000, 0x8000};
    KRPixel64 s{0xFF00, 0x0000, 0x7F00, 0x4000};
    double as = 0x4000 / 65280.0, ad = 0x8000 / 65280.0, wd = (1 - as) * ad, a = (ad + as) - ad * as;
    KRPixel64 p = d;
    p.Blend(s, false);
    ExpectPixel(p, Trunc((0xFF00 * as + 0x1000 * wd) * (1 / a)), Trunc((0 * as + 0x2000 * wd) * (1 / a)),
                Trunc((0x7F00 * as + 0x3000 * wd) * (1 / a)), Trunc(a * 65280));
    KRPixel64 q = d;
    q.Blend(s, true);
    EXPECT_EQ(q.a, 0x8000);
    EXPECT_EQ(q.r, p.r);
    KRPixel64 u = d;
    u.Blend(KRPixel64{0xFF00, 0xFF00, 0xFF00, 0}, false);
    ExpectPixel(u, 0x1000, 0x2000, 0x3000, 0x8000);
}

TEST(KRPixel64, BlendBehind)
{
    KRPixel64 opaque{1, 2, 3, 0xFF00};
    opaque.BlendBehindARGB(0xFF123456);
    ExpectPixel(opaque, 1, 2, 3, 0xFF00);
    KRPixel64 clear{1, 2, 3, 0};
    clear.BlendBehindARGB(0x80123456);
    ExpectPixel(clear, 0x1200, 0x3400, 0x5600, 0x8000);
    KRPixel64 half{0xFF00, 0, 0, 0x8000};
    half.BlendBehindARGB(0x00FFFFFF);
    ExpectPixel(half, 0xFF00, 0, 0, 0x8000);

    // Behind a half-covered red, opaque blue: at = 0x8000/65280, ab = 1.
    half.BlendBehindARGB(0xFF0000FF);
    double at = 0x8000 / 65280.0, wb = (1 - at) * 1.0, a = (1.0 + at) - 1.0 * at;
    ExpectPixel(half, Trunc((0 * wb + 0xFF00 * at) * (1 / a)), 0, Trunc((0xFF00 * wb + 0 * at) * (1 / a)),
                Trunc(a * 65280));

    KRPixel64 c{1, 2, 3, 0};
    c.BlendBehindColor(100.7, 200.2, 300.9, 65280.0);
    ExpectPixel(c, 100, 200, 300, 0xFF00);
    KRPixel64 d{0x100, 0x200, 0x300, 0x4000};
    d.BlendBehindColor(5000, 6000, 7000, 0.0);
    ExpectPixel(d, 0x100, 0x200, 0x300, 0x4000);
    double ab = 0x8000 / 65280.0, at2 = 0x4000 / 65280.0, wb2 = (1 - at2) * ab, a2 = (ab + at2) - ab * at2;
    d.BlendBehindColor(5000, 6000, 7000, 0x8000);
    ExpectPixel(d, Trunc((5000 * wb2 + 0x100 * at2) * (1 / a2)), Trunc((6000 * wb2 + 0x200 * at2) * (1 / a2)),
                Trunc((7000 * wb2 + 0x300 * at2) * (1 / a2)), Trunc(a2 * 65280));
}

// ---------------------------------------------------------------------------------------------------------
// The renderer's double colour: the same fourteen modes without truncation.

TEST(KRColorDbl, BlendMatchesReferenceForEveryMode)
{
    Random rng(5);
    for (int mode = -1; mode <= 14; mode++) {
        SCOPED_TRACE(mode);
        for (int i = 0; i < 2000; i++) {
            KRColorDbl d{double(rng.Range(0, 65280)), double(rng.Range(0, 65280)), double(rng.Range(0, 65280)),
                         rng.Range(0, 4) / 4.0};
            KRColorDbl s{double(rng.Range(0, 65280)), double(rng.Range(0, 65280)), double(rng.Range(0, 65280)),
                         rng.Range(0, 1000) / 1000.0};
            if (rng.Chance(10))
                d.a = rng.Range(1, 999) / 1000.0;
            KRColorDbl out = d;
            out.Blend(s, mode);
            KRColorDbl want = d;
            if (s.a > 0) {
                double Sa = s.a, Da = d.a, wd = (1 - Sa) * Da, a = (Da + Sa) - Da * Sa;
                if (mode == 13) {
                    want.a = (1 - Sa) * Da;
                } else if (mode == 0) {
                    want = KRColorDbl{(s.r * Sa + wd * d.r) * (1 / a), (s.g * Sa + wd * d.g) * (1 / a),
                                      (s.b * Sa + wd * d.b) * (1 / a), a};
                } else if (mode >= 1 && mode <= 12) {
                    want = KRColorDbl{ModeX(mode, s.r, d.r, Sa, Da) * (65280 / a),
                                      ModeX(mode, s.g, d.g, Sa, Da) * (65280 / a),
                                      ModeX(mode, s.b, d.b, Sa, Da) * (65280 / a), a};
                } else {
                    want.a = a;
                }
            }
            ASSERT_EQ(std::memcmp(&out, &want, sizeof out), 0)
                << "round " << i << ": " << out.r << " " << out.g << " " << out.b << " " << out.a << " want " << want.r
                << " " << want.g << " " << want.b << " " << want.a;
        }
    }
}

TEST(KRBlendMode, NamesAreTheDisplayTexts)
{
    EXPECT_STREQ(kKRBlendModeNames[kKRBlendNormal], "通常");
    EXPECT_STREQ(kKRBlendModeNames[kKRBlendDifference], "差の絶対値");
    EXPECT_STREQ(kKRBlendModeNames[kKRBlendErase], "削除");
}

} // namespace
