/*
 * Checks how the stroke engine lays dabs: where they fall, how dense, large and turned they are,
 * and whether their random draws repeat. A test puts the pen down, which resets the stroke's
 * position, carry, rectangle and last samples, then feeds samples to DrawStrokeSegment; the dabs
 * land in strokeBuffer and strokeRect covers them. The replay test instead hands a whole list of
 * samples to ReplayStroke, which also merges the stroke into a layer. Where jitter matters,
 * strokeSeed has to be set before BeginStrokeRandom or ReplayStroke runs.
 */
#include <cmath>
#include <cstring>
#include <thread>
#include <atomic>
#include <vector>

#include "../document/BrushTestSupport.h"
#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushTip.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRHeapArray.h"

namespace {

// Both the canvas side and the row stride of strokeBuffer, so pixel (x, y) sits at y * kSide + x.
constexpr int kSide = 64;
constexpr uint32_t kInk = 0xFF204080;

// A document whose effect dabs take their source unchanged and note where smudge read and wrote.
class StrokeDocument : public DocumentWindow {
public:
    bool PrepareEffectSource(int32_t, int32_t, int32_t, int32_t) override
    {
        // The order is source x, source y, target x, target y: {10, 10, 10, 12} reads at (10, 10)
        // and draws at (10, 12).
        smudges.push_back({smudgeFrom[0], smudgeFrom[1], smudgeTo[0], smudgeTo[1]});
        // Reporting success lets the dab go on without a real source having been built.
        return true;
    }
    bool ComputeEffectPixel(int32_t, int32_t, KRPixel64&) override { return true; }
    std::vector<std::vector<int>> smudges;
};

TabletStatus Sample(float x, float y, float pressure = 1.0f)
{
    TabletStatus sample;
    sample.x = x;
    sample.y = y;
    sample.pressure = pressure;
    return sample;
}

class StrokeTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        // Mode 0 paints plain dabs; tests of the effects switch to 8 or 9 themselves.
        document.toolMode = 0;
    }
    void TearDown() override
    {
        // A tip is a local of the test body and is already destroyed here, so the document must
        // not keep a pointer to it.
        document.strokeTip = nullptr;
        AppTest::TearDown();
    }
    // Puts the stroke state where a new stroke starts. With a carry of 0 the first dab falls on
    // the point itself, and both remembered samples equal the pen-down, so no earlier movement
    // leaks into the first segment. The pixels of strokeBuffer are left alone.
    void PenDown(float x, float y, float pressure = 1.0f)
    {
        const TabletStatus down = Sample(x, y, pressure);
        document.strokePos[0] = x;
        document.strokePos[1] = y;
        document.strokeCarry = 0.0;
        document.strokeRect = VMRect();
        document.lastSample = down;
        document.olderSample = down;
    }
    KRPixel64 At(int x, int y) { return document.strokeBuffer[y * kSide + x]; }
    // One pixel per dab, at full coverage, kept at the larger alpha: a pixel's alpha is its dab's density.
    static void OnePixelTip(BrushTip& tip, float interval)
    {
        tip.smooth = 0; // before the mask: a smooth mask gets a soft margin
        ASSERT_TRUE(tip.CreateRoundMask(1, -1));
        tip.buildUp = 0;
        tip.size = 1.0f;
        // The spacing is the size times the interval, so at size 1 the interval is the spacing in
        // pixels.
        tip.interval = interval;
    }
    // The stroke buffer inside strokeRect equals one direct dab in an empty buffer.
    void ExpectSameAsOneDab(BrushTip& tip, int x10, int y10, int size10, int angle)
    {
        std::vector<KRPixel64> direct(kSide * kSide, KRPixel64{0, 0, 0, 0});
        VMRect rect;
        // Position and size are in tenths of a pixel: 300, 300 and 90 mean a dab of 9 pixels at
        // (30.0, 30.0).
        tip.StampTransformed(direct.data(), kSide, kSide, x10, y10, size10, kInk, kBrushTipFull, angle, tip.buildUp,
                             nullptr, &rect);
        ASSERT_TRUE(rect.IsSet());
        EXPECT_EQ(document.strokeRect.left, rect.left);
        EXPECT_EQ(document.strokeRect.right, rect.right);
        EXPECT_EQ(document.strokeRect.top, rect.top);
        EXPECT_EQ(document.strokeRect.bottom, rect.bottom);
        int differing = 0;
        // Only the dab's rectangle is compared, so pixels left elsewhere in strokeBuffer don't
        // count.
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                differing += std::memcmp(&direct[y * kSide + x], &document.strokeBuffer[y * kSide + x],
                                         sizeof(KRPixel64)) != 0;
        EXPECT_EQ(differing, 0);
    }
    // Folds the edges of strokeRect and then its pixels, row by row, into one number. Xor followed
    // by a multiplication makes the result depend on the order, so a stroke that is merely shifted
    // gives another sum too.
    uint64_t Checksum()
    {
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&hash](uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
        const VMRect& r = document.strokeRect;
        mix(uint32_t(r.left)), mix(uint32_t(r.top)), mix(uint32_t(r.right)), mix(uint32_t(r.bottom));
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                const KRPixel64 p = At(x, y);
                mix(p.r), mix(p.g), mix(p.b), mix(p.a);
            }
        return hash;
    }

    StrokeDocument document;
};

// An asymmetric picture tip (a bar from the centre down) so that the dab's angle shows in its pixels;
// the picture is the caller's to delete.
KRBitmap* BarTip(BrushTip& tip)
{
    // The bar covers the five pixels from (4, 4) to (4, 8). Being on one side of the centre only,
    // it looks different after a half turn as well.
    KRBitmap* picture = GreyBitmap(9, 9, [](int x, int y) { return x == 4 && y >= 4 ? 0 : 255; });
    EXPECT_TRUE(tip.CreateImageMask(picture));
    tip.isPicture = 1;
    tip.size = 9.0f;
    return picture;
}

TEST_F(StrokeTest, AReplayedStrokeGivesTheSamePixelsWhateverElseStepsTheSharedGenerator)
{
    BrushTip tip;
    KRBitmap* picture = BarTip(tip);
    // Size and angle jitter both take random draws, so the pixels depend on the sequence the
    // generator delivers.
    tip.sizeJitter = 4.0f;
    tip.angleJitter = 45;
    tip.interval = 0.3f;
    document.strokeTip = &tip;
    document.foreColor = kInk;
    document.strokePressureSize = 1;
    document.strokePressureDensity = 1;

    KRHeapArray<TabletStatus> samples(heap);
    for (int i = 0; i < 12; i++)
        samples.Add(Sample(8.0f + i * 4.25f, 10.0f + (i % 5) * 7.5f, 0.3f + 0.05f * i));

    // Each replay merges into a fresh layer, whose pixels join the stroke buffer's in the checksum.
    document.strokeLayer = 0;
    document.strokeSubLayer = -1;
    auto replay = [&](uint32_t seed) {
        PenDown(samples[0].x, samples[0].y, samples[0].pressure);
        // The checksum reads the rectangle's pixels, so each replay starts from the same empty
        // buffer.
        std::memset(document.strokeBuffer, 0, sizeof(KRPixel64) * kSide * kSide);
        LayerObjectDraw* layer = PushLayer(document, VMRect(), 0);
        document.strokeSeed = seed;
        EXPECT_EQ(document.ReplayStroke(&samples, nullptr), 0);
        std::vector<KRPixel64> pixels(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(pixels.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        uint64_t hash = Checksum();
        // Continues from the stroke buffer's checksum, taking a whole pixel per step with its four
        // 16-bit channels packed side by side.
        for (const KRPixel64& p : pixels)
            hash = (hash ^ (uint64_t(p.r) | uint64_t(p.g) << 16 | uint64_t(p.b) << 32 | uint64_t(p.a) << 48)) *
                   1099511628211ull;
        return hash;
    };
    const uint64_t first = replay(0xCAFEF00D);
    EXPECT_EQ(main.randomState, document.strokeRandom); // handed back when the stroke ends

    std::atomic<bool> stop(false);
    // Steps the shared generator during the second replay. The sums can only agree if the stroke
    // draws from a state of its own.
    std::thread other([&] {
        while (!stop)
            main.NextRandom();
    });
    const uint64_t second = replay(0xCAFEF00D);
    // The flag has to be set before join, or the loop would not end. Nothing between starting the
    // thread and joining it may return, because destroying a joinable std::thread terminates the
    // program.
    stop = true;
    other.join();
    EXPECT_EQ(second, first);
    // Pins the exact result, so a change in dab placing, jitter, pressure or merging shows up here
    // even if replays still agree with each other. On failure the actual sum is printed in hex.
    EXPECT_EQ(first, 0xe75438e60ef53058ull) << std::hex << first;
    EXPECT_NE(replay(0xCAFEF00E), first); // the jitter does follow the seed

    document.strokeTip = nullptr;
    delete picture;
}

TEST_F(StrokeTest, DabsFallAtTheSpacingAndTheCarryMovesThemIntoLaterSegments)
{
    BrushTip tip;
    OnePixelTip(tip, 4.0f);
    PenDown(10.5f, 10.5f);

    // The segment is 18 long with a spacing of 4, so dabs fall at y 10.5, 14.5, 18.5, 22.5 and
    // 26.5. The next would be at 30.5, which is 2.0 past the end, and that is the carry.
    document.DrawStrokeSegment(Sample(10.5f, 28.5f), &tip, kInk, false, true, false, nullptr, nullptr, false);
    for (int y = 10; y < 29; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(At(10, y).a, (y - 10) % 4 == 0 && y <= 26 ? kBrushTipFull : 0u);
    }
    EXPECT_NEAR(document.strokeCarry, 2.0, 1e-9);

    // Shorter than the carry: nothing drawn, the carry shrinks by the segment's length.
    const VMRect before = document.strokeRect;
    document.DrawStrokeSegment(Sample(10.5f, 30.0f), &tip, kInk, false, true, false, nullptr, nullptr, false);
    EXPECT_EQ(document.strokeRect.bottom, before.bottom);
    // The segment from 28.5 to 30.0 is 1.5 long, so 2.0 - 1.5 = 0.5 remains. The position and last
    // sample still move on, or the next segment would count this distance again.
    EXPECT_NEAR(document.strokeCarry, 0.5, 1e-6);
    EXPECT_EQ(document.strokePos[1], 30.0);
    EXPECT_EQ(document.lastSample.y, 30.0f);

    // The carried dab falls half a pixel into the next segment.
    document.DrawStrokeSegment(Sample(10.5f, 32.0f), &tip, kInk, false, true, false, nullptr, nullptr, false);
    EXPECT_EQ(At(10, 30).a, kBrushTipFull);

    // Under 1e-6: nothing at all changes, not even the samples.
    document.lastSample.pressure = 0.5f;
    document.DrawStrokeSegment(Sample(10.5f, 32.0000001f, 0.9f), &tip, kInk, false, true, false, nullptr, nullptr,
                               false);
    // The pressure is the marker: had the sample been stored, this would read 0.9.
    EXPECT_EQ(document.lastSample.pressure, 0.5f);
}

TEST_F(StrokeTest, TheFirstDabIsOnThePenDownPointAndASingleDabClickLeavesOneDab)
{
    BrushTip tip;
    OnePixelTip(tip, 1.0f);
    struct Row {
        const char* name;
        bool average;
        bool singleDab;
        float toX;
        int dabs; // dabs on row 20
    } rows[] = {
        {"moving, averaged: to the midpoint 18.0, one dab a pixel", true, false, 30.5f, 13},
        {"click without movement", true, true, 5.5f, 1},
        {"no movement, no single dab", false, false, 5.5f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < kSide * kSide; i++)
            document.strokeBuffer[i] = KRPixel64{0, 0, 0, 0};
        PenDown(5.5f, 20.5f);
        // In the averaged row the segment ends halfway between 5.5 and 30.5, at 18.0. Dabs one
        // pixel apart from 5.5 to 17.5 make 13.
        document.DrawStrokeSegment(Sample(row.toX, 20.5f), &tip, kInk, row.average, true, row.singleDab, nullptr,
                                   nullptr, false);
        int dabs = 0;
        for (int x = 0; x < kSide; x++)
            dabs += At(x, 20).a != 0;
        EXPECT_EQ(At(5, 20).a, row.dabs ? kBrushTipFull : 0u);
        EXPECT_EQ(dabs, row.dabs);
        EXPECT_EQ(document.strokeRect.IsSet(), dabs > 0);
    }
}

// The density one dab needs so that n dabs on top of each other reach d, from 1 - (1 - r)^n = d.
// For d = 0.5 and n = 4 it is about 0.159.
double Root(double d, int n)
{
    return 1.0 - std::pow(1.0 - d, 1.0 / n);
}

TEST_F(StrokeTest, BuildUpSpreadsTheDensityOverTheOverlappingDabs)
{
    BrushTip tip;
    tip.smooth = 0;
    ASSERT_TRUE(tip.CreateRoundMask(8, -1));
    tip.size = 8.0f;
    document.effectUseMerged = 0;
    struct Row {
        const char* name;
        int mode;
        int strength;
        float density;
        float interval;
        // An interval of 0.25 puts four dabs over a point, hence the fourth root; 0.6 counts as
        // one. Without the cap of 0.998046875, the root of full density would be 1 again and
        // nothing would build up; with it a dab gets about 0.79.
        double expected; // the centre's alpha as a fraction
    } rows[] = {
        {"full density is capped below 1", 0, 100, 1.0f, 0.25f, Root(0.998046875, 4)},
        {"half density", 0, 100, 0.5f, 0.25f, Root(0.5, 4)},
        {"one overlap keeps the density", 0, 100, 1.0f, 0.6f, 1.0},
        {"strength 50 halves before the root", 8, 50, 1.0f, 0.25f, Root(0.5, 4)},
        {"strength 100 changes nothing", 8, 100, 1.0f, 0.25f, Root(0.998046875, 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.toolMode = row.mode;
        document.effectStrength = row.strength;
        tip.buildUp = 1;
        tip.density = row.density;
        tip.interval = row.interval;
        PenDown(32.0f, 32.0f);
        document.DrawStrokeSegment(Sample(32.0f, 32.0f), &tip, kInk, true, true, true, nullptr, nullptr, false);
        // Only one dab is drawn, so the centre's alpha is that dab's own density on the scale
        // where 65280 is opaque. The tolerance of 12 leaves room for rounding.
        EXPECT_NEAR(At(32, 32).a, row.expected * 65280.0, 12.0);
    }
}

TEST_F(StrokeTest, SizeJitterStopsAtTheSmallestSizeAndAHardTipKeepsItsBuiltSize)
{
    BrushTip soft;
    ASSERT_TRUE(soft.CreateRoundMask(16, 50));
    soft.size = 1.0f;
    soft.sizeJitter = 50.0f; // would take nearly every dab below zero
    for (uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(seed);
        document.strokeSeed = seed * 0x9E3779B9u;
        // Starts the stroke's generator from strokeSeed, so the seed has to be assigned first.
        document.BeginStrokeRandom();
        PenDown(30.0f, 30.0f);
        document.DrawStrokeSegment(Sample(30.0f, 30.0f), &soft, kInk, true, true, true, nullptr, nullptr, false);
        EXPECT_TRUE(document.strokeRect.IsSet());
    }
    soft.size = 12.0f;
    soft.minSize = 9.0f;
    for (uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(seed);
        document.strokeSeed = seed * 0x9E3779B9u;
        document.BeginStrokeRandom();
        PenDown(30.0f, 30.0f);
        document.DrawStrokeSegment(Sample(30.0f, 30.0f), &soft, kInk, true, true, true, nullptr, nullptr, false);
        // Only the lower bound is checked, as jitter may also enlarge the dab.
        EXPECT_GE(document.strokeRect.GetWidth(), 9);
    }

    // Pressure halves the size: the hard dab stays 8 wide, the spacing follows the size of 4.
    BrushTip hard;
    hard.smooth = 0;
    ASSERT_TRUE(hard.CreateRoundMask(8, -1));
    hard.buildUp = 0;
    hard.size = 8.0f;
    hard.interval = 1.0f;
    document.strokePressureSize = 1;
    PenDown(20.0f, 20.0f, 0.5f);
    document.DrawStrokeSegment(Sample(20.0f, 30.0f, 0.5f), &hard, kInk, false, true, false, nullptr, nullptr, false);
    EXPECT_EQ(document.strokeRect.GetWidth(), 8);
    // The 8-pixel dabs reach from 16 to 32. The next one would be at 32, 2.0 past the end of the
    // segment.
    EXPECT_EQ(document.strokeRect.GetHeight(), 16); // dabs at 20, 24 and 28
    EXPECT_NEAR(document.strokeCarry, 2.0, 1e-9);
}

// The seed whose next draw is r (the high half of the new state), with a low half of 0.
uint32_t SeedDrawing(uint32_t r, uint32_t multiplier)
{
    // An odd number is its own inverse in the lowest 3 bits, and each round doubles the correct
    // bits: 6, 12, 24, then past 32. Five rounds are therefore enough, but an even multiplier has
    // no inverse.
    uint32_t inverse = multiplier; // Newton's iteration for the inverse modulo 2^32 of an odd number
    for (int i = 0; i < 5; i++)
        inverse *= 2u - multiplier * inverse;
    // Runs the generator backwards: the state starts as the complement of the seed and is
    // multiplied once per draw. Complementing the product here makes that first multiplication
    // give exactly r << 16.
    return ~((r << 16) * inverse);
}

TEST_F(StrokeTest, TheTipTurnsWithTheStrokeAndItsAngleJitterStaysInRange)
{
    BrushTip tip;
    KRBitmap* picture = BarTip(tip);
    tip.buildUp = 0;
    tip.angle = 10;
    const double left[2] = {-1.0, 0.0};
    struct Row {
        const char* name;
        uint8_t follow;
        int jitter;
        uint32_t draw;
        float toX, toY;
        // When set, this replaces the direction of the movement: the leftward row moves down yet
        // expects the leftward angle.
        const double* direction;
        // In degrees, starting from the tip's own 10. Downward adds nothing, rightward takes 90
        // off (-80) and leftward adds 90 (100). A jitter of 30 reaches from -30 to +31.
        int expected;
    } rows[] = {
        {"downward", 1, 0, 0, 30.0f, 40.0f, nullptr, 10},
        {"rightward", 1, 0, 0, 40.0f, 30.0f, nullptr, -80},
        {"leftward given as the direction", 1, 0, 0, 30.0f, 40.0f, left, 100},
        {"no movement uses (0, 1)", 1, 0, 0, 30.0f, 30.0f, nullptr, 10},
        {"not following", 0, 0, 0, 40.0f, 30.0f, nullptr, 10},
        {"jitter's lowest draw", 0, 30, 0, 30.0f, 30.0f, nullptr, 10 - 30},
        {"jitter's highest draw", 0, 30, 65535, 30.0f, 30.0f, nullptr, 10 + 31},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tip.followDirection = row.follow;
        tip.angleJitter = row.jitter;
        document.strokeSeed = SeedDrawing(row.draw, main.randomMultiplier);
        document.BeginStrokeRandom();
        PenDown(30.0f, 30.0f);
        // A long interval leaves only the first dab, on the pen-down point.
        tip.interval = 10.0f;
        // The single dab is requested so that rows without movement leave a dab to compare too.
        document.DrawStrokeSegment(Sample(row.toX, row.toY), &tip, kInk, false, true, true, nullptr, row.direction,
                                   false);
        ExpectSameAsOneDab(tip, 300, 300, 90, row.expected);
    }
    delete picture;
}

TEST_F(StrokeTest, SmudgeIgnoresSubPixelMovesAndDrawsOneStepAheadOfItsSource)
{
    BrushTip tip;
    tip.smooth = 0;
    ASSERT_TRUE(tip.CreateRoundMask(4, -1));
    tip.size = 4.0f;
    tip.interval = 0.5f; // 2 pixels
    tip.buildUp = 0;
    document.toolMode = 9;
    document.effectStrength = 100;
    PenDown(10.0f, 10.0f);
    document.DrawStrokeSegment(Sample(10.0f, 10.9f), &tip, kInk, false, true, true, nullptr, nullptr, false);
    EXPECT_TRUE(document.smudges.empty());
    // The position stays put after the 0.9-pixel move, so small moves add up until they reach a
    // pixel instead of being lost.
    EXPECT_EQ(document.strokePos[1], 10.0);

    document.DrawStrokeSegment(Sample(10.0f, 20.0f), &tip, kInk, false, true, false, nullptr, nullptr, false);
    // From 10 to 20 in steps of 2, the sources are at 10, 12, 14, 16 and 18 and each dab lands one
    // step further, the last exactly on the end point.
    ASSERT_EQ(document.smudges.size(), 5u);
    EXPECT_EQ(document.smudges[0], (std::vector<int>{10, 10, 10, 12}));
    EXPECT_EQ(document.smudges[4], (std::vector<int>{10, 18, 10, 20}));
}

} // namespace
