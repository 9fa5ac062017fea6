// Blur, sharpen and the palette swatches compared pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <cstdio>

#include "BlurReference.h"
#include "MirletTestSupport.h"

namespace {

KRPixel64 Px(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    return KRPixel64{r, g, b, a};
}

// One opaque pixel spreads alpha 65280 / 9 into its 3 x 3 block, its colour kept exactly: the
// transparent neighbours weigh nothing.
TEST(Blur, OnePixelSpreadsItsAlphaNotItsDarkness)
{
    TestCanvas source(9, 9);
    source.At(4, 4) = Px(0x9000, 0x3000, 0xFF00, 0xFF00);
    const int32_t region[4] = {4, 4, 5, 5};
    const FilterRun run = RunFilter(MakeBlurFilterProcess, source, region, {1, 1});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), (std::vector<int32_t>{3, 3, 6, 6}));
    for (int32_t y = 0; y < 9; y++) {
        for (int32_t x = 0; x < 9; x++) {
            const KRPixel64& p = run.output.At(x, y);
            if (x < 3 || x > 5 || y < 3 || y > 5) {
                EXPECT_EQ(p.a, 0);
                continue;
            }
            EXPECT_EQ(p.a, 7253) << x << "," << y;
            EXPECT_EQ(p.r, 0x9000);
            EXPECT_EQ(p.g, 0x3000);
            EXPECT_EQ(p.b, 0xFF00);
        }
    }
}

// At the left canvas edge: clip averages fewer samples, clamp counts the edge column again, repeat
// reaches the right edge only where the region holds it.
TEST(Blur, BoundaryTypesDifferAtTheCanvasEdge)
{
    TestCanvas source(10, 1);
    source.Fill(0, 0, 10, 1, Px(0x1000, 0, 0, 0xFF00));
    source.At(0, 0) = Px(0x1000, 0, 0, 0x3300);
    source.At(9, 0) = Px(0xF000, 0, 0, 0xFF00);
    const int32_t whole[4] = {0, 0, 10, 1};
    const int32_t left[4] = {0, 0, 5, 1};
    const struct {
        int32_t boundary;
        const int32_t* region;
        uint16_t alpha; // of pixel 0 after both passes (the vertical pass of one row keeps alpha x 1/3)
        bool redder;    // the right edge's red reached pixel 0
    } cases[] = {
        {0, whole, uint16_t((0x3300 + 0xFF00) / 3.0 / 3), false},
        {1, whole, uint16_t((0x3300 * 2 + 0xFF00) / 3.0 / 3), false},
        {2, whole, uint16_t((0xFF00 + 0x3300 + 0xFF00) / 3.0 / 3), true},
        {2, left, uint16_t((0x3300 + 0xFF00) / 3.0 / 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boundary << " " << c.region[2]);
        // A row canvas: vertical samples beyond it are left out (clip) or are the row itself.
        const FilterRun run = RunFilter(MakeBlurFilterProcess, source, c.region, {1, c.boundary});
        const KRPixel64& p = run.output.At(0, 0);
        const double vertical = c.boundary == 0 ? 1.0 : 3.0;
        EXPECT_NEAR(p.a, c.alpha * vertical, 2);
        EXPECT_EQ(p.r > 0x2000, c.redder);
    }
}

// The running sums with their reciprocal division give exactly the pixels of every window summed
// anew and divided in integers, at every boundary type, radius and region. The canvas is taller than
// the rows the vertical window keeps, so the repeating edge makes the far rows again.
TEST(Blur, RunningSumsMatchThePlainDefinition)
{
    TestCanvas source(53, 97);
    uint32_t s = 99;
    for (KRPixel64& p : source.pixels) {
        s = s * 1664525u + 1013904223u;
        const uint32_t t = s * 2654435761u;
        p = Px(uint16_t((s >> 8) % 0xFF01), uint16_t((t >> 16) % 0xFF01), uint16_t((s ^ t) % 0xFF01),
               uint16_t((s >> 28) < 4 ? 0 : (s >> 28) < 8 ? 0xFF00 : (t >> 4) % 0xFF01));
    }
    const int32_t inner[4] = {3, 2, 49, 91};
    const int32_t whole[4] = {0, 0, 53, 97};
    for (const int32_t* region : {inner, whole}) {
        for (int32_t boundary : {0, 1, 2}) {
            for (int32_t radius : {1, 3, 20, 30}) {
                SCOPED_TRACE(testing::Message() << radius << " " << boundary << " " << region[0]);
                const int32_t r = std::min(radius, 20);
                const FilterRun run = RunFilter(MakeBlurFilterProcess, source, region, {radius, boundary});
                const TestCanvas expected = ReferenceBlur(source, region, r, boundary);
                for (size_t i = 0; i < expected.pixels.size(); i++) {
                    const KRPixel64& a = run.output.pixels[i];
                    const KRPixel64& b = expected.pixels[i];
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
                        << i << ": " << a.r << " " << a.g << " " << a.b << " " << a.a << " vs " << b.r << " " << b.g
                        << " " << b.b << " " << b.a;
                }
            }
        }
    }
}

TEST(Sharp, FlatAreaKeepsItsValueAndBrightPixelsClamp)
{
    TestCanvas source(12, 12);
    source.Fill(0, 0, 12, 12, Px(0x4000, 0x8000, 0xC000, 0xFF00));
    source.At(6, 6) = Px(0xE000, 0x8000, 0xC000, 0xFF00);
    const int32_t region[4] = {1, 1, 11, 11};
    const FilterRun run = RunFilter(MakeSharpFilterProcess, source, region, {20});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), (std::vector<int32_t>{0, 0, 12, 12}));
    for (int32_t y = 0; y < 12; y++) {
        for (int32_t x = 0; x < 12; x++) {
            const KRPixel64& p = run.output.At(x, y);
            if (x == 0 || y == 0 || x == 11 || y == 11) {
                EXPECT_TRUE(SamePixel(p, Px(0, 0, 0, 0))); // outside the region: never written
                continue;
            }
            const bool nearBright = std::abs(x - 6) <= 1 && std::abs(y - 6) <= 1;
            const bool edge = x == 1 || y == 1 || x == 10 || y == 10;
            if (nearBright || edge)
                continue;
            EXPECT_LE(0x4000 - p.r, 1);
            EXPECT_GE(0x4000 - p.r, 0);
            EXPECT_LE(0xFF00 - p.a, 1);
        }
    }
    EXPECT_EQ(run.output.At(6, 6).r, 0xFF00); // 5 x 0xE000 - 4 x 0x4000 clamps
    // A transparent region writes nothing.
    TestCanvas clear(12, 12);
    const FilterRun none = RunFilter(MakeSharpFilterProcess, clear, region, {20});
    for (const KRPixel64& p : none.output.pixels)
        EXPECT_TRUE(SamePixel(p, Px(0, 0, 0, 0)));
}

TEST(PaletteMake, PaintsSortedSwatchesAlongTheTop)
{
    TestCanvas source(100, 100);
    source.Fill(0, 0, 30, 100, Px(0xFF00, 0xFF00, 0xFF00, 0xFF00)); // brightest
    source.Fill(30, 0, 60, 100, Px(0, 0, 0x8000, 0xFF00));
    source.Fill(60, 0, 100, 100, Px(0, 0, 0, 0xFF00)); // darkest
    const int32_t region[4] = {0, 0, 100, 100};
    const FilterRun run = RunFilter(MakePaletteMakeFilterProcess, source, region, {16});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.newLayer, 1);
    EXPECT_EQ(std::vector<int32_t>(run.outRect, run.outRect + 4), (std::vector<int32_t>{0, 0, 100, 12}));
    const struct {
        int32_t from, to;
        KRPixel64 colour;
    } swatches[] = {{0, 34, Px(0, 0, 0, 0xFF00)}, {34, 67, Px(0, 0, 0x8000, 0xFF00)},
                    {67, 100, Px(0xFF00, 0xFF00, 0xFF00, 0xFF00)}};
    for (const auto& s : swatches) {
        for (int32_t x = s.from; x < s.to; x++) {
            for (int32_t y = 0; y < 100; y++) {
                const KRPixel64 expected = y < 12 ? s.colour : Px(0, 0, 0, 0);
                ASSERT_TRUE(SamePixel(run.output.At(x, y), expected)) << x << "," << y;
            }
        }
    }
    // The strip's height follows the canvas: 64 at most, empty below 8 with the flag still set; a
    // transparent region gives one white swatch.
    const struct {
        int32_t height;
        int32_t strip;
    } heights[] = {{1000, 64}, {7, 0}};
    for (const auto& h : heights) {
        TestCanvas clear(20, h.height);
        const int32_t all[4] = {0, 0, 20, h.height};
        const FilterRun tall = RunFilter(MakePaletteMakeFilterProcess, clear, all, {16});
        ASSERT_TRUE(tall.result);
        EXPECT_EQ(tall.newLayer, 1);
        EXPECT_EQ(tall.outRect[3], h.strip);
        for (int32_t y = 0; y < h.strip; y++)
            ASSERT_TRUE(SamePixel(tall.output.At(19, y), Px(0xFF00, 0xFF00, 0xFF00, 0xFF00)));
    }
    // No region: nothing written, no new layer.
    const FilterRun none = RunFilter(MakePaletteMakeFilterProcess, source, nullptr, {16});
    EXPECT_TRUE(none.result);
    EXPECT_EQ(none.newLayer, 0);
}

} // namespace
