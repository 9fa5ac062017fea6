/*
 * Checks the nearest, average and bilinear scaling routines for 64-bit pixels in two ways: against
 * pixels worked out by hand, and against the plain definitions in scale_reference. One Scaling
 * value holds the arguments of a call; RunLibrary and RunReference each unpack it and draw on
 * their own copy of the same starting destination, so the two results can be compared pixel by
 * pixel. Destinations start out filled with kUntouched, which makes a pixel that was never written
 * tell itself apart from one drawn as transparent.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ScaleReference.h"
#include "foundation/value/VMIntSeq.h"
#include "plugins/tessel/KRPixel64Scale.h"

namespace {

// Full intensity and full opacity in these tests: 0xFF00 (65280), not 0xFFFF. The expected values
// below are fractions of this number.
constexpr uint16_t kFull = 0xFF00;
// Four different values, so a write to one channel or a swap of two shows up. Alpha is not 0, so
// clearing the pixel would show as well.
const KRPixel64 kUntouched{1, 2, 3, 4};

enum class Routine { kNearest, kAverage, kBilinear };

// The defaults describe a 1 x 1 copy without bounds. Only the bilinear routine receives boundary
// and boundAlpha; the other two ignore them.
struct Scaling {
    Routine routine = Routine::kNearest;
    int32_t boundary = 0;
    bool boundAlpha = false;
    int32_t dstW = 1, dstH = 1;
    scale_reference::Rect d{0, 0, 1, 1};
    int32_t srcW = 1, srcH = 1;
    scale_reference::Rect s{0, 0, 1, 1};
    bool hasBounds = false;
    // Left, top, right, bottom in source pixels, with right and bottom exclusive: {1, 0, 2, 1} is
    // the single pixel at column 1. Read only when hasBounds is set.
    scale_reference::Bounds bounds{0, 0, 0, 0};
};

std::vector<KRPixel64> RunLibrary(const Scaling& k, const std::vector<KRPixel64>& src, const std::vector<KRPixel64>& start)
{
    std::vector<KRPixel64> dst = start;
    // The routines take the bounds by pointer, with null for none, so the rectangle has to be a
    // local that lives until the call returns.
    VMRect bounds(k.bounds.left, k.bounds.top, k.bounds.right, k.bounds.bottom);
    const VMRect* b = k.hasBounds ? &bounds : nullptr;
    if (k.routine == Routine::kNearest)
        KRPixel64ScaleNearest(dst.data(), k.dstW, k.dstH, k.d.x, k.d.y, k.d.w, k.d.h, src.data(), k.srcW, k.srcH,
                              k.s.x, k.s.y, k.s.w, k.s.h, b);
    else if (k.routine == Routine::kAverage)
        KRPixel64ScaleAverage(dst.data(), k.dstW, k.dstH, k.d.x, k.d.y, k.d.w, k.d.h, src.data(), k.srcW, k.srcH,
                              k.s.x, k.s.y, k.s.w, k.s.h, b);
    else
        KRPixel64ScaleBilinear(k.boundary, k.boundAlpha, dst.data(), k.dstW, k.dstH, k.d.x, k.d.y, k.d.w, k.d.h,
                               src.data(), k.srcW, k.srcH, k.s.x, k.s.y, k.s.w, k.s.h, b);
    return dst;
}

std::vector<KRPixel64> RunReference(const Scaling& k, const std::vector<KRPixel64>& src,
                                    const std::vector<KRPixel64>& start)
{
    std::vector<KRPixel64> dst = start;
    // The call only points at the copy, the source and the bounds inside k, all of which outlive
    // it.
    scale_reference::Call call{dst.data(), k.dstW, k.dstH, k.d, src.data(), k.srcW, k.srcH, k.s,
                               k.hasBounds ? &k.bounds : nullptr};
    if (k.routine == Routine::kNearest)
        scale_reference::Nearest(call);
    else if (k.routine == Routine::kAverage)
        scale_reference::Average(call);
    else
        scale_reference::Bilinear(k.boundary, k.boundAlpha, call);
    return dst;
}

// Runs the library on a destination of untouched pixels.
std::vector<KRPixel64> Scale(const Scaling& k, const std::vector<KRPixel64>& src)
{
    // The cast makes the product a size_t instead of a 32-bit signed one.
    return RunLibrary(k, src, std::vector<KRPixel64>(static_cast<size_t>(k.dstW) * k.dstH, kUntouched));
}

void ExpectPixels(const std::vector<KRPixel64>& actual, const std::vector<KRPixel64>& expected)
{
    // Guards the indexing of expected below. A failed ASSERT leaves only this helper, so the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].r, expected[i].r);
        EXPECT_EQ(actual[i].g, expected[i].g);
        EXPECT_EQ(actual[i].b, expected[i].b);
        EXPECT_EQ(actual[i].a, expected[i].a);
    }
}

// Maps the whole source onto the whole destination and leaves boundary 0, no bound alpha and no
// bounds, for the tests to change one thing at a time.
Scaling Whole(Routine routine, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH)
{
    Scaling k;
    k.routine = routine;
    k.srcW = srcW, k.srcH = srcH, k.dstW = dstW, k.dstH = dstH;
    k.s = {0, 0, double(srcW), double(srcH)};
    k.d = {0, 0, double(dstW), double(dstH)};
    return k;
}

const KRPixel64 kP0{0x1100, 0x2200, 0x3300, kFull};
// Half-transparent on purpose: the nearest routine has to copy this alpha as it is, not blend with
// it.
const KRPixel64 kP1{0x4400, 0x5500, 0x6600, 0x8000};
const KRPixel64 kWhite{kFull, kFull, kFull, kFull};
const KRPixel64 kClear{0, 0, 0, 0};

TEST(ScaleRoutinesTest, KnownResults)
{
    struct Case {
        const char* what;
        Scaling scaling;
        std::vector<KRPixel64> source;
        std::vector<KRPixel64> expected;
    };
    // With one source pixel stretched to 2 x 2, each destination centre lies a quarter pixel off
    // the source centre, so the pixel weighs 0.75 per axis. What falls outside adds no alpha:
    // 65280 * 0.75 * 0.75 = 36720.
    Scaling bilinearClip = Whole(Routine::kBilinear, 1, 1, 2, 2);
    Scaling bilinearClamp = bilinearClip;
    bilinearClamp.boundary = 1;
    Scaling bilinearSoft = bilinearClamp;
    bilinearSoft.boundAlpha = true;
    // Shares its expected pixel with the clamped variant, because in a 1 x 1 source the clamped
    // neighbour and the repeated neighbour are the same pixel.
    Scaling bilinearRepeatSoft = bilinearSoft;
    bilinearRepeatSoft.boundary = 2;
    // Source column 1 feeds destination columns 2 and 3, so bounds starting at 1 leave columns 0
    // and 1 as they were.
    Scaling narrowBounds = Whole(Routine::kNearest, 2, 1, 4, 1);
    narrowBounds.hasBounds = true;
    narrowBounds.bounds = {1, 0, 2, 1};
    Scaling emptyBounds = narrowBounds;
    emptyBounds.bounds = {1, 0, 1, 1};
    Scaling wholeSourceByNegativeWidth = Whole(Routine::kNearest, 2, 1, 4, 1);
    wholeSourceByNegativeWidth.s.w = -1;
    // Only source column 0 is inside the rectangle, so it fills all four destination pixels.
    Scaling halfSource = Whole(Routine::kNearest, 2, 1, 4, 1);
    halfSource.s.w = 1;
    // One opaque pixel among four gives alpha 65280 / 4 = 16320. The colour stays at full white
    // because the transparent pixels carry no weight in it.
    const KRPixel64 white16320{kFull, kFull, kFull, 16320};
    const KRPixel64 soft{kFull, kFull, kFull, 43200};
    // In the red and blue average both pixels are opaque, so red and blue each become 65280 / 2 =
    // 32640 while alpha stays full.
    const Case cases[] = {
        {"nearest doubles", Whole(Routine::kNearest, 2, 1, 4, 1), {kP0, kP1}, {kP0, kP0, kP1, kP1}},
        {"nearest to one pixel takes the first", Whole(Routine::kNearest, 2, 1, 1, 1), {kP0, kP1}, {kP0}},
        {"nearest leaves transparent sources unwritten", Whole(Routine::kNearest, 2, 1, 4, 1), {kClear, kP1},
         {kUntouched, kUntouched, kP1, kP1}},
        {"average of one white among four", Whole(Routine::kAverage, 2, 2, 1, 1), {kWhite, kClear, kClear, kClear},
         {white16320}},
        {"average of red and blue", Whole(Routine::kAverage, 2, 1, 1, 1),
         {KRPixel64{kFull, 0, 0, kFull}, KRPixel64{0, 0, kFull, kFull}}, {KRPixel64{32640, 0, 32640, kFull}}},
        {"bilinear clip loses the outside samples", bilinearClip, {kWhite},
         std::vector<KRPixel64>(4, KRPixel64{kFull, kFull, kFull, 36720})},
        {"bilinear clamp stretches the edge", bilinearClamp, {kWhite}, std::vector<KRPixel64>(4, kWhite)},
        {"bilinear clamp with bound alpha", bilinearSoft, {kWhite}, std::vector<KRPixel64>(4, soft)},
        {"bilinear repeat with bound alpha", bilinearRepeatSoft, {kWhite}, std::vector<KRPixel64>(4, soft)},
        {"bounds keep the left pixel out", narrowBounds, {kP0, kP1}, {kUntouched, kUntouched, kP1, kP1}},
        {"bounds of width 0 draw nothing", emptyBounds, {kP0, kP1}, std::vector<KRPixel64>(4, kUntouched)},
        {"a negative source width is the whole source", wholeSourceByNegativeWidth, {kP0, kP1},
         {kP0, kP0, kP1, kP1}},
        {"a source rectangle of half the source", halfSource, {kP0, kP1}, {kP0, kP0, kP0, kP0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectPixels(Scale(c.scaling, c.source), c.expected);
    }
}

TEST(ScaleRoutinesTest, NothingDrawnForDegenerateCalls)
{
    // The calls share one destination that is checked once at the end, so a failure does not say
    // which call drew. The first call has no destination and can only fail by crashing.
    std::vector<KRPixel64> src(4, kWhite);
    std::vector<KRPixel64> dst(4, kUntouched);
    // Left and top lie beyond right and bottom, which has to count as empty.
    VMRect inverted(1, 1, 0, 0);
    KRPixel64ScaleNearest(nullptr, 2, 2, 0, 0, 2, 2, src.data(), 2, 2, 0, 0, 2, 2, nullptr);
    KRPixel64ScaleAverage(dst.data(), 2, 2, 0, 0, 2, 2, nullptr, 2, 2, 0, 0, 2, 2, nullptr);
    KRPixel64ScaleBilinear(1, false, dst.data(), 0, 2, 0, 0, 2, 2, src.data(), 2, 2, 0, 0, 2, 2, nullptr);
    // A destination width of 1e-7 is positive but too thin to draw.
    KRPixel64ScaleNearest(dst.data(), 2, 2, 0, 0, 1e-7, 2, src.data(), 2, 2, 0, 0, 2, 2, nullptr);
    KRPixel64ScaleAverage(dst.data(), 2, 2, 0, 0, 2, 2, src.data(), 2, 2, 0, 0, 2, 2, &inverted);
    // Entirely outside either buffer.
    KRPixel64ScaleNearest(dst.data(), 2, 2, 5, 5, 2, 2, src.data(), 2, 2, 0, 0, 2, 2, nullptr);
    // The source rectangle spans columns -9 to -7, left of the buffer, and with boundary 0 nothing
    // is taken from outside.
    KRPixel64ScaleBilinear(0, false, dst.data(), 2, 2, 0, 0, 2, 2, src.data(), 2, 2, -9, 0, 2, 2, nullptr);
    // An unknown boundary type.
    KRPixel64ScaleBilinear(3, false, dst.data(), 2, 2, 0, 0, 2, 2, src.data(), 2, 2, 0, 0, 2, 2, nullptr);
    ExpectPixels(dst, std::vector<KRPixel64>(4, kUntouched));
}

// A clipped far edge that rounds a hair past the destination once wrote one pixel beyond the buffer.
TEST(ScaleRoutinesTest, NothingIsWrittenPastTheDestination)
{
    std::vector<KRPixel64> src(9 * 6, kWhite);
    VMRect bounds(0, 0, 9, 6);
    for (int routine = 0; routine < 3; ++routine) {
        SCOPED_TRACE(routine);
        // Eight guard pixels follow the 273 of the 13 x 21 destination, so an overrun of that size
        // lands in memory the test owns and can compare.
        std::vector<KRPixel64> dst(13 * 21 + 8, kUntouched);
        // The rectangle starts in column 12, row 20 and ends near 27.16 and 30.07, so clipping at
        // both far edges leaves just the last pixel, index 20 * 13 + 12 = 272.
        const double dx = 12.562437830021553, dy = 20.355095904596418, dw = 14.599146273147241,
                     dh = 9.7112386825489594, sx = 4.8416795942166004, sy = -0.0703847743000241,
                     sw = 4.6822747201360544, sh = 5.6873256775418337;
        if (routine == 0)
            KRPixel64ScaleNearest(dst.data(), 13, 21, dx, dy, dw, dh, src.data(), 9, 6, sx, sy, sw, sh, &bounds);
        else if (routine == 1)
            KRPixel64ScaleAverage(dst.data(), 13, 21, dx, dy, dw, dh, src.data(), 9, 6, sx, sy, sw, sh, &bounds);
        else
            KRPixel64ScaleBilinear(1, true, dst.data(), 13, 21, dx, dy, dw, dh, src.data(), 9, 6, sx, sy, sw, sh,
                                   &bounds);
        // Without this check a routine that drew nothing would pass the guard comparison.
        EXPECT_EQ(dst[13 * 21 - 1].r, kFull) << "the last pixel is drawn";
        ExpectPixels(std::vector<KRPixel64>(dst.begin() + 13 * 21, dst.end()), std::vector<KRPixel64>(8, kUntouched));
    }
}

// Bounds reaching past the source buffer are held inside it: nothing outside the buffer is read.
TEST(ScaleRoutinesTest, BoundsBeyondTheSourceReadOnlyTheBuffer)
{
    std::vector<KRPixel64> src(4, kWhite);
    for (int32_t boundary = 0; boundary <= 2; ++boundary) {
        SCOPED_TRACE(boundary);
        // At four times the size the first destination centre maps to source position 0.125, left
        // of the first source centre at 0.5, so the filter asks for a neighbour outside the
        // buffer.
        Scaling k = Whole(Routine::kBilinear, 2, 2, 8, 8);
        k.boundary = boundary;
        k.hasBounds = true;
        k.bounds = {-100, -100, 100, 100};
        std::vector<KRPixel64> start(64, kUntouched);
        ExpectPixels(RunLibrary(k, src, start), RunReference(k, src, start));
    }
}

KRPixel64 RandomPixel(std::mt19937& random, int alphaKind)
{
    std::uniform_int_distribution<int> channel(0, 0xFFFF);
    // Kind 0 is transparent, 1 opaque, 2 random, and 3 random with about a quarter set to 0. The
    // remainder keeps alpha within 0 .. 0xFF00; colours may go up to 0xFFFF.
    uint16_t a = alphaKind == 0 ? 0 : alphaKind == 1 ? kFull : static_cast<uint16_t>(channel(random) % 0xFF01);
    if (alphaKind == 3)
        a = (channel(random) & 3) == 0 ? 0 : a;
    // Braces evaluate their items from left to right, which fixes the order in which the channels
    // take their random numbers.
    return KRPixel64{static_cast<uint16_t>(channel(random)), static_cast<uint16_t>(channel(random)),
                     static_cast<uint16_t>(channel(random)), a};
}

// The fast routines against the plain definitions on random buffers, rectangles (fractional, partly
// or wholly outside), bounds (inside, partly outside, none) and alpha (none, full, random, mixed).
TEST(ScaleRoutinesTest, EqualThePlainDefinitionOnRandomCalls)
{
    // The fixed seed makes a failing round repeat with the same standard library; the
    // distributions may give other numbers under another one.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> size(1, 24);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int drawn = 0;
    for (int round = 0; round < 1500; ++round) {
        Scaling k;
        // The three settings go through their 18 combinations every 18 rounds. Round 13, for
        // example, is average (1), boundary 1, with bound alpha.
        k.routine = static_cast<Routine>(round % 3);
        k.boundary = (round / 3) % 3;
        k.boundAlpha = (round / 9) % 2 == 1;
        k.srcW = size(random), k.srcH = size(random), k.dstW = size(random), k.dstH = size(random);
        int shape = round % 5;
        if (shape == 0) {
            k.s = {0, 0, double(k.srcW), double(k.srcH)};
            k.d = {0, 0, double(k.dstW), double(k.dstH)};
        } else {
            // For a source 10 wide, x runs from -3 to 11 and the width from 0.01 to 15.01. The
            // added 0.01 keeps the size above 0, since a negative width has a meaning of its own,
            // tried by shape 4.
            k.s = {unit(random) * k.srcW * 1.4 - k.srcW * 0.3, unit(random) * k.srcH * 1.4 - k.srcH * 0.3,
                   unit(random) * k.srcW * 1.5 + 0.01, unit(random) * k.srcH * 1.5 + 0.01};
            k.d = {unit(random) * k.dstW * 1.4 - k.dstW * 0.3, unit(random) * k.dstH * 1.4 - k.dstH * 0.3,
                   unit(random) * k.dstW * 1.5 + 0.01, unit(random) * k.dstH * 1.5 + 0.01};
            if (shape == 4)
                k.s.w = -1;
        }
        int boundsKind = (round / 2) % 3;
        if (boundsKind > 0) {
            k.hasBounds = true;
            // Kind 1 starts inside the source, kind 2 up to two pixels before it. The width is at
            // least 1, so these bounds are never empty, but either kind may reach past the right
            // or bottom edge.
            int left = int(unit(random) * k.srcW) - (boundsKind == 2 ? 2 : 0);
            int top = int(unit(random) * k.srcH) - (boundsKind == 2 ? 2 : 0);
            k.bounds = {left, top, left + 1 + int(unit(random) * k.srcW) + (boundsKind == 2 ? 3 : 0),
                        top + 1 + int(unit(random) * k.srcH) + (boundsKind == 2 ? 3 : 0)};
        }
        int alphaKind = (round / 7) % 4;
        std::vector<KRPixel64> src(static_cast<size_t>(k.srcW) * k.srcH);
        for (KRPixel64& p : src)
            p = RandomPixel(random, alphaKind);
        std::vector<KRPixel64> start(static_cast<size_t>(k.dstW) * k.dstH, kUntouched);
        std::vector<KRPixel64> expected = RunReference(k, src, start);
        std::vector<KRPixel64> actual = RunLibrary(k, src, start);
        // Counts by the reference's result, so the tally does not depend on the library being
        // tested.
        if (std::memcmp(expected.data(), start.data(), start.size() * sizeof(KRPixel64)) != 0)
            ++drawn;
        bool same = true;
        // Stops at the first differing pixel, and the ASSERT then ends the test, so the message
        // names the first round that went wrong.
        for (size_t i = 0; i < actual.size() && same; ++i)
            same = std::memcmp(&actual[i], &expected[i], sizeof(KRPixel64)) == 0;
        ASSERT_TRUE(same) << "round " << round << " routine " << int(k.routine) << " boundary " << k.boundary;
    }
    // Every round with visible pixels mostly draws, so the comparison is rarely between two untouched
    // buffers (a quarter of the rounds have no visible pixel at all).
    EXPECT_GT(drawn, 500);
}

} // namespace
