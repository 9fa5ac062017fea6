// Channel swap, scroll, mosaic and noise compared pixel by pixel.
#include <gtest/gtest.h>

#include <set>

#include "MirletTestSupport.h"

namespace {

KRPixel64 Px(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    return KRPixel64{r, g, b, a};
}

// A canvas whose every pixel differs, half of them transparent.
TestCanvas Distinct(int32_t w, int32_t h)
{
    // The red and green steps stay distinct only up to 256 columns or rows, because x * 256 must
    // fit in 16 bits. The widest canvas built here has 100 columns, so red ends at 99 * 256 =
    // 25344.
    TestCanvas c(w, h);
    // Pixels with an odd x + y get alpha 0 but keep their colour, so a filter that drops the
    // colour of transparent pixels shows up in an exact comparison.
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            c.At(x, y) = Px(uint16_t(x * 256), uint16_t(y * 256), uint16_t((x + y) * 7), uint16_t((x + y) % 2 ? 0 : 0xFF00));
    return c;
}

TEST(ChannelSwap, RebuildsEachChannelFromItsSourceCode)
{
    // The region leaves a border one pixel wide on each side, which lets the loop below see a
    // write outside it.
    const TestCanvas source = Distinct(6, 5);
    const int32_t region[4] = {1, 1, 5, 4};
    const struct {
        std::vector<int32_t> codes;
        const char* what;
    } cases[] = {{{0, 1, 2, 3, 1}, "defaults copy"}, {{0, 1, 2, 5, 1}, "white alpha"}, {{1, 0, 2, 3, 1}, "red and green"},
                 {{4, 3, 0, 4, 0}, "black and alpha"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FilterRun run = RunFilter(MakeChannelSwapFilterProcess, source, region, c.codes);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), std::vector<int32_t>(region, region + 4));
        for (int32_t y = 0; y < 5; y++) {
            for (int32_t x = 0; x < 6; x++) {
                const KRPixel64& s = source.At(x, y);
                // Codes 0 to 3 pick a source channel, 4 gives zero and 5 gives 0xFF00. With codes
                // 4, 3, 0, 4 the pixel at (2, 2), which is (512, 512, 28, 0xFF00), becomes (0,
                // 0xFF00, 512, 0). The fifth value of a block plays no part in the expected pixel.
                const uint16_t table[6] = {s.r, s.g, s.b, s.a, 0, 0xFF00};
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
                const KRPixel64 expected = inside ? Px(table[c.codes[0]], table[c.codes[1]], table[c.codes[2]],
                                                       table[c.codes[3]])
                                                  : Px(0, 0, 0, 0);
                EXPECT_TRUE(SamePixel(run.output.At(x, y), expected)) << x << "," << y;
            }
        }
    }
    // Without a region the run still succeeds, and the out rectangle keeps the -7 that FilterRun
    // put there.
    const FilterRun none = RunFilter(MakeChannelSwapFilterProcess, source, nullptr);
    EXPECT_TRUE(none.result);
    EXPECT_EQ(none.outRect[0], -7);
}

// Every destination pixel of the out rectangle holds the source pixel the offset brings there,
// wrapped around the canvas; nothing outside the out rectangle is written.
TEST(Scroll, MovesTheRegionWrappingAroundTheCanvas)
{
    const TestCanvas source = Distinct(100, 20);
    const struct {
        int32_t region[4];
        int32_t dx, dy;
        int32_t out[4];
        int32_t effectiveX, effectiveY;
    } cases[] = {
        {{80, 5, 100, 10}, 10, 0, {0, 5, 100, 10}, 10, 0},  // pushed past the right edge: full width
        {{10, 5, 30, 10}, 0, 0, {10, 5, 30, 10}, 0, 0},     // a copy
        {{10, 5, 30, 10}, -15, -7, {0, 0, 100, 20}, -15, -7},
        {{90, 2, 95, 4}, 15, 3, {5, 5, 10, 7}, 15, 3},      // left the canvas whole: moved back a side
        {{10, 5, 30, 10}, 900, 0, {10, 5, 30, 10}, 0, 0},   // an offset beyond the side, taken modulo it
        {{10, 5, 30, 10}, 205, -41, {15, 4, 35, 9}, 5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        const FilterRun run = RunFilter(MakeScrollFilterProcess, source, c.region, {c.dx, c.dy, 0});
        ASSERT_TRUE(run.result);
        EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), std::vector<int32_t>(c.out, c.out + 4));
        for (int32_t y = 0; y < 20; y++) {
            for (int32_t x = 0; x < 100; x++) {
                // Works backwards from the destination to its source pixel. The remainder of a
                // negative number is negative in C++, hence the added side: x = 3 with an offset
                // of 10 gives -7, then 93, which lies in the first case's region of 80 to 100.
                const int32_t sx = ((x - c.effectiveX) % 100 + 100) % 100, sy = ((y - c.effectiveY) % 20 + 20) % 20;
                const bool moved = sx >= c.region[0] && sx < c.region[2] && sy >= c.region[1] && sy < c.region[3];
                const KRPixel64 expected = moved ? source.At(sx, sy) : Px(0, 0, 0, 0);
                ASSERT_TRUE(SamePixel(run.output.At(x, y), expected)) << x << "," << y;
                if (moved)
                    ASSERT_TRUE(x >= c.out[0] && x < c.out[2] && y >= c.out[1] && y < c.out[3]);
            }
        }
    }
}

// With the path kept, the point (10, 10) moves by (7, -3) to (17, 7) and the call returns true.
// Otherwise it returns false and must leave the point as it was.
TEST(Scroll, MovesPathPointsOnlyWhenKeepingThePath)
{
    for (int32_t keep : {0, 1}) {
        std::unique_ptr<FilterProcess> process(MakeScrollFilterProcess());
        process->width = 100;
        process->height = 50;
        process->settings[0] = 7;
        process->settings[1] = -3;
        process->settings[2] = keep;
        double x = 10, y = 10;
        EXPECT_EQ(process->AdjustLocate(&x, &y), keep == 1);
        EXPECT_EQ(x, keep ? 17 : 10);
        EXPECT_EQ(y, keep ? 7 : 10);
    }
}

// Checks two full cells for their exact mean, then a cell cut short by the region's edge.
// Transparent pixels lower the mean alpha but not the colour, so the half red cell stays 0xFF00
// red at alpha 32640.
TEST(Mosaic, CellsFollowTheCanvasGridAndAverageByAlpha)
{
    TestCanvas source(40, 30);
    // The cell (10 .. 20, 10 .. 20): left half opaque red, right half transparent.
    source.Fill(10, 10, 15, 20, Px(0xFF00, 0, 0, 0xFF00));
    // The cell (20 .. 30, 10 .. 20): two colours at different alphas.
    source.Fill(20, 10, 30, 15, Px(0xFF00, 0x1000, 0, 0xFF00));
    // 0x5500 is a third of 0xFF00, which gives the 3 : 1 weights: red is 0xFF00 * 3 / 4 = 0xBF40
    // and blue 0xFF00 / 4 = 0x3FC0. Green is equal in both halves and must come out unchanged.
    source.Fill(20, 15, 30, 20, Px(0, 0x1000, 0xFF00, 0x5500));
    const int32_t region[4] = {5, 5, 33, 27};
    const FilterRun run = RunFilter(MakeMosaicFilterProcess, source, region, {10, 10});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), std::vector<int32_t>(region, region + 4));
    for (int32_t y = 10; y < 20; y++) {
        for (int32_t x = 10; x < 20; x++)
            ASSERT_TRUE(SamePixel(run.output.At(x, y), Px(0xFF00, 0, 0, 32640))) << x << "," << y;
        // Alpha mean (0xFF00 + 0x5500) / 2; colour weighted 3 : 1.
        for (int32_t x = 20; x < 30; x++)
            ASSERT_TRUE(SamePixel(run.output.At(x, y), Px(0xBF40, 0x1000, 0x3FC0, 0xAA00))) << x << "," << y;
    }
    // The first cells, from (5, 5) to the grid lines at 10, are 5 x 5: a pixel there averages alone.
    TestCanvas corner(40, 30);
    // The last pixel before the grid lines tells the two possible layouts apart. Cells counted
    // from the region's corner would spread it over 5 to 15, a hundred pixels, instead of these 25
    // at alpha 65280 / 25 = 2611.
    corner.At(9, 9) = Px(0xFF00, 0xFF00, 0xFF00, 0xFF00);
    const FilterRun first = RunFilter(MakeMosaicFilterProcess, corner, region, {10, 10});
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 40; x++)
            EXPECT_EQ(first.output.At(x, y).a, x >= 5 && x < 10 && y >= 5 && y < 10 ? 0xFF00 / 25 : 0)
                << x << "," << y;
}

TEST(Mosaic, ARegionInsideOneCellIsOneCellAndACellOfZeroIsOne)
{
    const TestCanvas source = Distinct(30, 30);
    const int32_t region[4] = {12, 12, 17, 18};
    const FilterRun run = RunFilter(MakeMosaicFilterProcess, source, region, {10, 10});
    // Red and alpha are packed into one number per pixel, so a single entry in the set means the
    // whole region got one value for both.
    std::set<uint64_t> values;
    for (int32_t y = 12; y < 18; y++)
        for (int32_t x = 12; x < 17; x++)
            values.insert(uint64_t(run.output.At(x, y).r) << 16 | run.output.At(x, y).a);
    EXPECT_EQ(values.size(), 1u);
    // Unset cells (0) work as 1: a copy of the region.
    const FilterRun copy = RunFilter(MakeMosaicFilterProcess, source, region, {0, 0});
    // Transparent source pixels are skipped, as they carry no weight from which a mean colour
    // could come.
    for (int32_t y = 12; y < 18; y++)
        for (int32_t x = 12; x < 17; x++)
            if (source.At(x, y).a)
                EXPECT_TRUE(SamePixel(copy.output.At(x, y), source.At(x, y)));
}

uint32_t theTick = 0;
// Stands in for GetTickCount so that the noise starts from a known seed and its draws can be
// replayed.
DWORD FixedTick()
{
    return theTick;
}

// The generator as the noise draws from it.
struct Draws {
    // The product wraps modulo 2^32. From 12345 the first state is 2351299478; its upper half,
    // 35877, times 101 and shifted down by 16 gives x = 55.
    uint32_t s;
    uint32_t Next() { return s = ~s * 157433u; }
};

TEST(Noise, ScattersCountedPointsOverOpaquePixelsOnly)
{
    // Must be set before the filter runs, and theTick must equal the seed given to Draws below.
    theNoiseTickCount = FixedTick;
    theTick = 12345;
    TestCanvas source(101, 101);
    source.Fill(0, 0, 101, 101, Px(0x8080, 0x8080, 0x8080, 0xFF00));
    source.Fill(0, 0, 50, 101, Px(0x1234, 0x1234, 0x1234, 0));
    const int32_t region[4] = {0, 0, 101, 101};
    for (int32_t gray : {0, 1}) {
        SCOPED_TRACE(gray);
        const FilterRun run = RunFilter(MakeNoiseFilterProcess, source, region, {100, gray});
        ASSERT_TRUE(run.result);
        // Replay the draws: 10000 points, transparent targets skip their colour draws.
        Draws d = {12345};
        int32_t opaqueHits = 0;
        for (int i = 0; i < 10000; i++) {
            // x is drawn before y; separate declarators are evaluated in order, so the replay is
            // well defined. The scaling maps 0 .. 65535 to 0 .. 100.
            const uint32_t x = ((d.Next() >> 16) * 101u) >> 16, y = ((d.Next() >> 16) * 101u) >> 16;
            if (x < 50)
                continue;
            opaqueHits++;
            // Grey noise takes one colour draw per point and coloured noise three. A wrong count
            // here would shift the later positions.
            d.Next();
            if (!gray) {
                d.Next();
                d.Next();
            }
        }
        // 51 of the 101 columns are opaque, so about 5050 of the 10000 points should land there.
        EXPECT_GT(opaqueHits, 4000);
        int32_t changed = 0, unequal = 0;
        for (int32_t y = 0; y < 101; y++) {
            for (int32_t x = 0; x < 101; x++) {
                const KRPixel64& p = run.output.At(x, y);
                if (x < 50) {
                    ASSERT_TRUE(SamePixel(p, source.At(x, y)));
                    continue;
                }
                ASSERT_EQ(p.a, 0xFF00);
                // Equal pixels were either not hit or ended at their old value, so they are not
                // counted as changed.
                if (SamePixel(p, source.At(x, y)))
                    continue;
                changed++;
                // The source channels are 0x8080, so a low byte of zero shows that a changed pixel
                // had all three channels rewritten in whole steps of 256.
                ASSERT_EQ(p.r % 256, 0);
                ASSERT_EQ(p.g % 256, 0);
                ASSERT_EQ(p.b % 256, 0);
                // Grey noise adds one value to all three, which start equal, so they stay equal.
                unequal += p.r != p.g || p.g != p.b;
            }
        }
        // Repeated hits on the 5151 opaque pixels leave roughly 3200 different ones.
        EXPECT_GT(changed, 3000);
        EXPECT_EQ(unequal > 0, gray == 0);
    }
    // A region one pixel wide gets no point: a copy.
    const int32_t thin[4] = {60, 0, 61, 101};
    // Column 60 is opaque, so a stray point could be seen there.
    const FilterRun run = RunFilter(MakeNoiseFilterProcess, source, thin, {400, 0});
    for (int32_t y = 0; y < 101; y++)
        EXPECT_TRUE(SamePixel(run.output.At(60, y), source.At(60, y)));
    // The pointer is global and outlives the test, so the real clock goes back in.
    theNoiseTickCount = GetTickCount;
}

} // namespace
