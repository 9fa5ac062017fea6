// Blur, sharpen and the palette swatches compared pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <string>

#include "BlurReference.h"
#include "MirletTestSupport.h"
#include "SharpReference.h"
#include "plugins/mirlet/Convolve3x3.h"

namespace {

KRPixel64 Px(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    return KRPixel64{r, g, b, a};
}

// Random colours under soft alpha: a quarter of the pixels transparent, a quarter opaque, the rest
// anywhere between.
TestCanvas SoftAlphaCanvas(int32_t width, int32_t height, uint32_t seed)
{
    TestCanvas canvas(width, height);
    uint32_t s = seed;
    for (KRPixel64& p : canvas.pixels) {
        s = s * 1664525u + 1013904223u;
        const uint32_t t = s * 2654435761u;
        p = Px(uint16_t((s >> 8) % 0xFF01), uint16_t((t >> 16) % 0xFF01), uint16_t((s ^ t) % 0xFF01),
               uint16_t((s >> 28) < 4 ? 0 : (s >> 28) < 8 ? 0xFF00 : (t >> 4) % 0xFF01));
    }
    return canvas;
}

// The values (four per pixel) where two canvases differ, and the first of them.
int64_t DifferingValues(const TestCanvas& a, const TestCanvas& b, std::string* first)
{
    int64_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        const KRPixel64& p = a.pixels[i];
        const KRPixel64& q = b.pixels[i];
        const int here = (p.r != q.r) + (p.g != q.g) + (p.b != q.b) + (p.a != q.a);
        if (here && differing == 0)
            *first = std::to_string(i) + ": " + std::to_string(p.r) + " " + std::to_string(p.g) + " " +
                     std::to_string(p.b) + " " + std::to_string(p.a) + " vs " + std::to_string(q.r) + " " +
                     std::to_string(q.g) + " " + std::to_string(q.b) + " " + std::to_string(q.a);
        differing += here;
    }
    return differing;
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
    const TestCanvas source = SoftAlphaCanvas(53, 97, 99);
    const int32_t inner[4] = {3, 2, 49, 91};
    const int32_t whole[4] = {0, 0, 53, 97};
    for (const int32_t* region : {inner, whole}) {
        for (int32_t boundary : {0, 1, 2}) {
            for (int32_t radius : {1, 3, 20, 30}) {
                SCOPED_TRACE(testing::Message() << radius << " " << boundary << " " << region[0]);
                const int32_t r = std::min(radius, 20);
                const FilterRun run = RunFilter(MakeBlurFilterProcess, source, region, {radius, boundary});
                const TestCanvas expected = ReferenceBlur(source, region, r, boundary);
                std::string first;
                ASSERT_EQ(DifferingValues(run.output, expected, &first), 0) << first;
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

// Each instruction set's row kernels give the pixels of the convolution summed sample by sample, on
// canvases of soft alpha: regions at every canvas edge, one pixel wide, wider than a strip of the
// kernels' rows (with a narrower last strip), areas reaching beyond the destination, source and
// destination of different widths, the sharpening kernel at several strengths and a kernel of nine
// different weights. Pixels that are not written keep the destination's content.
TEST(Sharp, RowKernelsMatchThePlainDefinition)
{
    struct Sizes {
        int32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    };
    const struct {
        Sizes sizes;
        bool clipped;
        RECT clip;
        int32_t area[4]; // x, y, width, height
    } cases[] = {
        {{37, 23, 37, 23}, true, {0, 0, 37, 23}, {0, 0, 37, 23}},
        {{37, 23, 37, 23}, true, {3, 2, 30, 20}, {-20, -20, 90, 90}},
        {{300, 9, 300, 9}, true, {5, 1, 290, 8}, {0, 0, 300, 9}},
        {{600, 5, 600, 5}, true, {1, 0, 599, 5}, {0, 0, 600, 5}},
        {{53, 17, 53, 17}, true, {0, 0, 1, 17}, {0, 0, 53, 17}},
        {{20, 20, 20, 20}, true, {19, 0, 20, 20}, {-3, 5, 100, 10}},
        {{1, 1, 1, 1}, true, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {{2, 7, 2, 7}, true, {-5, -5, 50, 50}, {0, 0, 2, 7}},
        {{29, 31, 29, 31}, false, {}, {0, 0, 29, 31}},
        {{40, 30, 50, 20}, false, {}, {0, 0, 50, 20}},
        {{30, 12, 30, 12}, true, {8, 4, 8, 10}, {0, 0, 30, 12}}, // empty clip
        {{30, 12, 30, 12}, true, {0, 0, 10, 12}, {15, 0, 10, 12}}, // area out of the clip's reach
    };
    std::vector<std::vector<double>> kernels;
    for (int32_t strength : {1, 7, 20}) {
        const double x = strength * 0.5 / 20;
        kernels.push_back({-x, -x, -x, -x, 8 * x + 1, -x, -x, -x, -x});
    }
    kernels.push_back({0.5, -0.25, 0.125, -1.5, 3.0, 0.0, 0.75, -0.625, 0.3});
    std::vector<std::pair<const char*, const Convolve3x3Rows*>> sets = {{"sse2", &kConvolve3x3RowsSSE2}};
    if (Convolve3x3HasAVX2())
        sets.push_back({"avx2", &kConvolve3x3RowsAVX2});
    uint32_t seed = 7;
    for (const auto& c : cases) {
        const Sizes& z = c.sizes;
        const TestCanvas source = SoftAlphaCanvas(z.sourceWidth, z.sourceHeight, seed++);
        // A destination of other content shows where a pixel is written that should not be.
        const TestCanvas before = SoftAlphaCanvas(z.destinationWidth, z.destinationHeight, seed++);
        for (const std::vector<double>& k : kernels) {
            const double kernel[3][3] = {{k[0], k[1], k[2]}, {k[3], k[4], k[5]}, {k[6], k[7], k[8]}};
            TestCanvas expected = before;
            ReferenceConvolve3x3(expected.pixels.data(), z.destinationWidth, z.destinationHeight, c.area[0],
                                 c.area[1], source.pixels.data(), z.sourceWidth, z.sourceHeight, kernel, c.area[2],
                                 c.area[3], c.clipped ? &c.clip : nullptr);
            for (const auto& [name, rows] : sets) {
                SCOPED_TRACE(testing::Message() << name << " " << z.sourceWidth << "x" << z.sourceHeight << " clip "
                                                << c.clip.left << "," << c.clip.top << " kernel " << k[0]);
                TestCanvas output = before;
                EXPECT_TRUE(Convolve3x3Using(*rows, output.pixels.data(), z.destinationWidth, z.destinationHeight,
                                             c.area[0], c.area[1], source.pixels.data(), z.sourceWidth,
                                             z.sourceHeight, kernel, c.area[2], c.area[3],
                                             c.clipped ? &c.clip : nullptr));
                std::string first;
                EXPECT_EQ(DifferingValues(output, expected, &first), 0) << first;
            }
        }
    }
    // The filter itself: the region's out rectangle grown by the strength, the region as the clip.
    const TestCanvas source = SoftAlphaCanvas(301, 40, 5);
    const int32_t region[4] = {0, 3, 290, 40};
    for (int32_t strength : {1, 20}) {
        SCOPED_TRACE(strength);
        const FilterRun run = RunFilter(MakeSharpFilterProcess, source, region, {strength});
        ASSERT_TRUE(run.result);
        const double x = strength * 0.5 / 20;
        const double kernel[3][3] = {{-x, -x, -x}, {-x, 8 * x + 1, -x}, {-x, -x, -x}};
        const RECT clip = {region[0], region[1], region[2], region[3]};
        TestCanvas expected(301, 40);
        ReferenceConvolve3x3(expected.pixels.data(), 301, 40, run.outRect[0], run.outRect[1], source.pixels.data(),
                             301, 40, kernel, run.outRect[2] - run.outRect[0], run.outRect[3] - run.outRect[1],
                             &clip);
        std::string first;
        EXPECT_EQ(DifferingValues(run.output, expected, &first), 0) << first;
    }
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
