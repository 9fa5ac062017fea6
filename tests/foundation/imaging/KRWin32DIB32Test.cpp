#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DIBTestSupport.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRRasterKernels.h"
#include "foundation/value/KROutline.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// A cleared 32-bit buffer of the given size (the width a multiple of 4, so no padding columns).
class DIB32 : public ::testing::Test {
protected:
    void Make(int32_t w, int32_t h)
    {
        ASSERT_TRUE(dib.Create(w, h));
        dib.Clear(0);
    }
    uint32_t At(int32_t x, int32_t y) { return dib.GetPixels()[y * dib.GetWidth() + x]; }
    std::string Picture() { return Marks(dib, dib.GetWidth(), dib.GetHeight()); }

    KRWin32DIB32 dib;
};

// The pixel values as single digits: the frame tests draw with colours 1 to 9.
std::string Digits(KRWin32DIB32& dib)
{
    return PictureOf(dib, dib.GetWidth(), dib.GetHeight(), [](uint32_t v) { return v ? char('0' + v) : '.'; });
}

} // namespace

TEST_F(DIB32, FrameRunsOwnOneCornerEach)
{
    Make(8, 4);
    // Corners in either order give the same outline: top run takes the top-left corner, the right
    // run the top-right, the bottom run the bottom-right and the left run the bottom-left.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        dib.Clear(0);
        if (reversed)
            dib.DrawFrameSides(4, 2, 1, 0, 1, 2, 3, 4);
        else
            dib.DrawFrameSides(1, 0, 4, 2, 1, 2, 3, 4);
        EXPECT_EQ(Digits(dib), Rows({".2223...", ".1..3...", ".1444...", "........"}));
    }
    dib.Clear(0);
    dib.DrawBevelFrame(0, 0, 2, 2, 5, 6);
    EXPECT_EQ(Digits(dib), Rows({"556.....", "5.6.....", "566.....", "........"}));
}

TEST_F(DIB32, FrameEdgeCases)
{
    Make(8, 4);
    struct Case {
        int32_t x1, y1, x2, y2;
        std::string picture;
    } cases[] = {
        {5, 5, 5, 5, Rows({"........", "........", "........", "........"})},
        {2, 1, 2, 1, Rows({"........", "........", "........", "........"})},
        // Top run and bottom run only.
        {0, 0, 1, 0, Rows({"##......", "........", "........", "........"})},
        // Runs whose row or column lies outside are left out; the others are cut to the buffer.
        {-2, -1, 2, 2, Rows({"..#.....", "..#.....", "###.....", "........"})},
        {6, 2, 20, 20, Rows({"........", "........", "......##", "......#."})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        dib.Clear(0);
        dib.DrawFrame(c.x1, c.y1, c.x2, c.y2, 0xFF000001);
        EXPECT_EQ(Picture(), c.picture);
    }
    // A frame one row high: the left pixel in the top colour, the rest in the bottom colour.
    dib.Clear(0);
    dib.DrawFrameSides(0, 1, 3, 1, 1, 2, 3, 4);
    EXPECT_EQ(Digits(dib), Rows({"........", "2444....", "........", "........"}));
}

TEST_F(DIB32, InvertAndAddFrameTouchEachPixelOnce)
{
    Make(12, 8);
    FillNoise(dib, 7);
    std::vector<uint32_t> before(dib.GetPixels(), dib.GetPixels() + 12 * 8);
    dib.InvertFrame(1, 1, 6, 5);
    dib.InvertFrame(-3, 2, 11, 9);
    EXPECT_NE(std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 12 * 8), before);
    dib.InvertFrame(6, 5, 1, 1);
    dib.InvertFrame(11, 9, -3, 2);
    EXPECT_EQ(std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 12 * 8), before);

    dib.Clear(0);
    dib.AddColorFrame(1, 1, 6, 5, 1, 0, 0);
    EXPECT_EQ(Digits(dib).find('2'), std::string::npos);
    dib.Clear(0);
    dib.AddColorFrame(1, 1, 6, 5, 1, 0, 0);
    EXPECT_EQ(Picture(), Rows({"............", ".######.....", ".#....#.....", ".#....#.....", ".#....#.....",
                               ".######.....", "............", "............"}));
}

TEST_F(DIB32, RectanglesAreCutToTheBuffer)
{
    Make(8, 4);
    dib.FillRect(-2, -2, 4, 4, 0xFF102030);
    dib.FillRect(6, 2, 10, 10, 0xFF102030);
    dib.FillRect(3, 1, 0, 2, 0xFF102030);
    dib.FillRect(3, 1, 2, -1, 0xFF102030);
    EXPECT_EQ(Picture(), Rows({"##......", "##......", "......##", "......##"}));
    EXPECT_EQ(At(0, 0), 0xFF102030u);
}

TEST_F(DIB32, AddColorIsModuloPerChannelAndKeepsAlpha)
{
    Make(8, 2);
    struct Case {
        uint32_t pixel;
        int32_t red, green, blue;
        uint32_t expected;
    } cases[] = {
        {0x12C0C0C0, 0x80, 0x00, 0x40, 0x1240C000}, // carries leave neither channel nor alpha
        {0xFF000000, -1, -1, -1, 0xFFFFFFFF},       // a negative addend wraps downward
        {0x00FFFFFF, 1, 1, 1, 0x00000000},
        {0x80102030, 0x100, 0x201, -0x100, 0x80102130}, // addends are taken modulo 256 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        dib.Clear(c.pixel);
        // Seven pixels: one whole group of four and three left over.
        dib.AddColorRect(0, 0, 7, 1, c.red, c.green, c.blue);
        for (int32_t x = 0; x < 7; x++)
            EXPECT_EQ(At(x, 0), c.expected) << x;
        EXPECT_EQ(At(7, 0), c.pixel);
        EXPECT_EQ(At(0, 1), c.pixel);
    }
}

TEST_F(DIB32, InvertRectFlipsColourAndKeepsAlpha)
{
    Make(8, 2);
    dib.Clear(0x80123456);
    dib.InvertRect(1, 0, 6, 1);
    EXPECT_EQ(At(0, 0), 0x80123456u);
    EXPECT_EQ(At(1, 0), 0x80EDCBA9u);
    EXPECT_EQ(At(6, 0), 0x80EDCBA9u);
    EXPECT_EQ(At(7, 0), 0x80123456u);
    EXPECT_EQ(At(1, 1), 0x80123456u);
}

TEST_F(DIB32, SegmentsWithAndWithoutTheirLastPixel)
{
    Make(8, 4);
    struct Case {
        int32_t x1, y1, x2, y2;
        bool includeLast;
        std::string picture;
    } cases[] = {
        {0, 0, 3, 0, false, Rows({"###.....", "........", "........", "........"})},
        // Given backwards the left-out pixel is still the caller's end point.
        {3, 0, 0, 0, false, Rows({".###....", "........", "........", "........"})},
        {0, 3, 0, 0, false, Rows({"........", "#.......", "#.......", "#......."})},
        {0, 0, 0, 3, false, Rows({"#.......", "#.......", "#.......", "........"})},
        {0, 0, 5, 2, true, Rows({"##......", "..##....", "....##..", "........"})},
        {5, 2, 0, 0, true, Rows({"##......", "..##....", "....##..", "........"})},
        {2, 2, 2, 2, true, Rows({"........", "........", "..#.....", "........"})},
        {2, 2, 2, 2, false, Rows({"........", "........", "........", "........"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.includeLast);
        dib.Clear(0);
        dib.InvertLine(c.x1, c.y1, c.x2, c.y2, c.includeLast);
        EXPECT_EQ(Picture(), c.picture);
        dib.Clear(0);
        dib.AddColorLine(c.x1, c.y1, c.x2, c.y2, 1, 0, 0, c.includeLast);
        EXPECT_EQ(Picture(), c.picture);
    }
}

TEST_F(DIB32, DrawLineIsClippedToBufferAndClip)
{
    Make(8, 8);
    dib.DrawLine(-10, 5, -1, 5, 1, nullptr);
    dib.DrawLine(8, 0, 20, 7, 1, nullptr);
    EXPECT_EQ(Picture().find('#'), std::string::npos);
    dib.DrawLine(-10, 5, 10, 5, 1, nullptr);
    EXPECT_EQ(Picture(),
              Rows({"........", "........", "........", "........", "........", "########", "........", "........"}));
    dib.Clear(0);
    const VMRect clip(2, 0, 5, 8);
    dib.DrawLine(0, 1, 7, 1, 1, &clip);
    dib.DrawLine(-4, -4, 11, 11, 1, &clip);
    EXPECT_EQ(Picture(),
              Rows({"........", "..###...", "..#.....", "...#....", "....#...", "........", "........", "........"}));
}

// A segment between whole pixels in fixed point is the same walk as the plain segment: the window
// pre-step puts a walk that starts one column outside on exactly the plain walk's pixels.
TEST_F(DIB32, FixedPointSegmentsOnWholePixelsMatchPlainSegments)
{
    Make(32, 24);
    KRWin32DIB32 plain;
    ASSERT_TRUE(plain.Create(32, 24));
    TestRandom random{99u};
    auto next = [&](int32_t n) { return random.Below(n); };
    for (int i = 0; i < 300; i++) {
        const int32_t x1 = next(32), y1 = next(24), x2 = next(32), y2 = next(24);
        const int32_t shift = next(8);
        SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2 << " shift " << shift);
        dib.Clear(0);
        plain.Clear(0);
        dib.DrawLineFixed(shift, x1 << shift, y1 << shift, x2 << shift, y2 << shift, 1, nullptr);
        if (x1 != x2 || y1 != y2)
            plain.DrawLine(x1, y1, x2, y2, 1, nullptr);
        ASSERT_EQ(Picture(), Marks(plain, 32, 24));
    }
}

TEST_F(DIB32, FixedPointSegmentStaysInsideItsEndPixels)
{
    Make(8, 4);
    // (0.5, 0.25) to (5.75, 2.5) with 2 fraction bits: the box of pixels (0, 0) to (5, 2).
    dib.DrawLineFixed(2, 2, 1, 23, 10, 1, nullptr);
    EXPECT_EQ(Picture(), Rows({"##......", "..##....", "....##..", "........"}));
    // The clip cuts the window; equal points draw nothing.
    dib.Clear(0);
    const VMRect clip(1, 0, 4, 4);
    dib.DrawLineFixed(2, 2, 1, 23, 10, 1, &clip);
    dib.DrawLineFixed(2, 9, 9, 9, 9, 1, nullptr);
    EXPECT_EQ(Picture(), Rows({".#......", "..##....", "........", "........"}));
}

TEST_F(DIB32, LineThroughRunsEdgeToEdge)
{
    Make(8, 4);
    struct Case {
        int32_t x1, y1, x2, y2;
        const VMRect* clip;
        std::string picture;
    };
    const VMRect right(2, 0, 8, 4);
    const VMRect empty(4, 0, 3, 4);
    const Case cases[] = {
        {1, 1, 2, 2, nullptr, Rows({"#.......", ".#......", "..#.....", "...#...."})},
        {1, 1, 2, 2, &right, Rows({"........", "........", "..#.....", "...#...."})},
        // Leftward: the walk starts one column outside the window and runs back into it.
        {3, 0, 2, 1, nullptr, Rows({"...#....", "..#.....", ".#......", "#......."})},
        {5, 1, 6, 1, nullptr, Rows({"........", "########", "........", "........"})},
        {2, 3, 2, 2, nullptr, Rows({"..#.....", "..#.....", "..#.....", "..#....."})},
        {2, 2, 2, 2, nullptr, Rows({"........", "........", "........", "........"})},
        {1, 1, 2, 2, &empty, Rows({"........", "........", "........", "........"})},
        // Points far outside the buffer still give the line through them.
        {-1000, -999, 1000, 1001, nullptr, Rows({"........", "#.......", ".#......", "..#....."})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        dib.Clear(0);
        dib.DrawLineThrough(c.x1, c.y1, c.x2, c.y2, 1, c.clip);
        EXPECT_EQ(Picture(), c.picture);
        dib.Clear(0);
        dib.InvertLineThrough(c.x1, c.y1, c.x2, c.y2, c.clip);
        EXPECT_EQ(Picture(), c.picture);
        dib.Clear(0);
        dib.AddColorLineThrough(c.x1, c.y1, c.x2, c.y2, 1, 1, 1, c.clip);
        EXPECT_EQ(Picture(), c.picture);
    }
    KRWin32DIB32 big;
    ASSERT_TRUE(big.Create(100, 100));
    big.Clear(0);
    big.DrawLineThrough(10, 10, 11, 10, 7, nullptr);
    for (int32_t x = 0; x < 100; x++)
        ASSERT_EQ(big.GetPixels()[10 * 100 + x], 7u) << x;
    EXPECT_EQ(big.GetPixels()[9 * 100 + 50], 0u);
}

// Fixed-point lines through two points start at the first point's pixel and step with the deltas
// of the fixed-point coordinates; the shift is taken modulo 64 (modulo 32 for segments).
TEST_F(DIB32, FixedPointLineThroughUsesTheFractionalSlope)
{
    Make(8, 4);
    const std::string halfSlope = Rows({"#.......", ".##.....", "...##...", ".....##."});
    for (int32_t shift : {1, 65}) {
        SCOPED_TRACE(shift);
        dib.Clear(0);
        // (0.5, 0.5) and (1.5, 1): a slope of one half from pixel (0, 0).
        dib.DrawLineThroughFixed(shift, 1, 1, 3, 2, 1, nullptr);
        EXPECT_EQ(Picture(), halfSlope);
    }
    dib.Clear(0);
    dib.DrawLineFixed(33, 1, 1, 7, 4, 1, nullptr);
    EXPECT_EQ(Picture(), Rows({"#.......", ".##.....", "...#....", "........"}));
    VMPoint first, last;
    dib.ClipLineThrough(&first, &last, 3, 0, 2, 1, nullptr);
    EXPECT_EQ(Text(first), "3,0");
    EXPECT_EQ(Text(last), "0,3");
    const VMRect clip(1, 0, 3, 4);
    dib.ClipLineThrough(&first, &last, 3, 0, 2, 1, &clip);
    EXPECT_EQ(Text(first), "2,1");
    EXPECT_EQ(Text(last), "1,2");
}

// The whole line through two points passes through every pixel of the segment between them, and
// ClipLineThrough names the first and last pixel it draws.
TEST_F(DIB32, LineThroughContainsTheSegmentAndClipNamesItsEnds)
{
    Make(24, 16);
    KRWin32DIB32 segment;
    ASSERT_TRUE(segment.Create(24, 16));
    TestRandom random{5u};
    auto next = [&](int32_t n) { return random.Below(n); };
    for (int i = 0; i < 300; i++) {
        const int32_t x1 = next(24), y1 = next(16), x2 = next(24), y2 = next(16);
        if (x1 == x2 && y1 == y2)
            continue;
        SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
        dib.Clear(0);
        segment.Clear(0);
        dib.DrawLineThrough(x1, y1, x2, y2, 1, nullptr);
        segment.DrawLine(x1, y1, x2, y2, 1, nullptr);
        const uint32_t* through = dib.GetPixels();
        const uint32_t* part = segment.GetPixels();
        int32_t drawn = 0;
        for (int32_t k = 0; k < 24 * 16; k++) {
            ASSERT_TRUE(!part[k] || through[k]) << k;
            drawn += through[k] != 0;
        }
        // Each step of the walk moves one pixel along the major axis, so the ends are as far apart
        // along it as the count of pixels drawn.
        VMPoint first, last;
        dib.ClipLineThrough(&first, &last, x1, y1, x2, y2, nullptr);
        EXPECT_NE(through[first.y * 24 + first.x], 0u);
        EXPECT_NE(through[last.y * 24 + last.x], 0u);
        const bool yMajor = std::abs(x2 - x1) < std::abs(y2 - y1);
        EXPECT_EQ(yMajor ? last.y - first.y : std::abs(last.x - first.x), drawn - 1);
    }
}

TEST_F(DIB32, DashedLineTakesPatternByDistance)
{
    Make(8, 8);
    const uint32_t pattern[4] = {1, 2, 3, 4};
    struct Case {
        int32_t x1, y1, x2, y2;
        double phase;
        std::string row; // the line's pixels from x = 0 (or y = 0) on
        double result;
    } cases[] = {
        {0, 0, 7, 0, 0.0, "12341234", 7.0},
        {7, 0, 0, 0, 0.0, "43214321", 7.0},
        // A negative phase is taken modulo the pattern instead of indexing before it.
        {0, 0, 7, 0, -1.0, "41234123", 6.0},
        {0, 0, 7, 0, 6.0, "34123412", 13.0},
        // Clipping moves the phase with the clipped end.
        {-2, 0, 5, 0, 0.0, "341234..", 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        dib.Clear(0);
        EXPECT_DOUBLE_EQ(dib.DrawDashedLine(c.x1, c.y1, c.x2, c.y2, 4, pattern, c.phase), c.result);
        EXPECT_EQ(Digits(dib).substr(0, 8), c.row);
    }
    // Upward: the points are exchanged with their phases, so the caller's start keeps entry 0.
    dib.Clear(0);
    EXPECT_DOUBLE_EQ(dib.DrawDashedLine(0, 7, 0, 0, 4, pattern, 0.0), 7.0);
    std::string column;
    for (int32_t y = 0; y < 8; y++)
        column += char('0' + At(0, y));
    EXPECT_EQ(column, "43214321");
}

TEST_F(DIB32, DashedLineWithoutPatternDrawsNothingButReturnsPhase)
{
    Make(8, 8);
    const uint32_t pattern[2] = {1, 2};
    EXPECT_DOUBLE_EQ(dib.DrawDashedLine(0, 0, 3, 4, 0, pattern, 1.5), 6.5);
    EXPECT_DOUBLE_EQ(dib.DrawDashedLine(0, 0, 3, 4, -3, pattern, 1.5), 6.5);
    EXPECT_DOUBLE_EQ(dib.DrawDashedLine(0, 0, 3, 4, 2, nullptr, 1.5), 6.5);
    EXPECT_DOUBLE_EQ(dib.DrawDashedLine(-5, -5, -1, -8, 2, pattern, 0.0), 5.0);
    EXPECT_EQ(Picture().find('#'), std::string::npos);
}

// The period was computed as count × 65536 in 32 bits: a pattern of 32768 entries or more wrapped
// it negative. And a step of more than one period per pixel (a one-entry pattern along a diagonal)
// left the index past the pattern after the single correction.
TEST_F(DIB32, DashedLineIndexStaysInsideLongAndShortPatterns)
{
    Make(8, 8);
    std::vector<uint32_t> longPattern(40000);
    for (size_t i = 0; i < longPattern.size(); i++)
        longPattern[i] = uint32_t(i + 1);
    dib.DrawDashedLine(0, 0, 3, 0, 40000, longPattern.data(), 39998.0);
    EXPECT_EQ(At(0, 0), 39999u);
    EXPECT_EQ(At(1, 0), 40000u);
    EXPECT_EQ(At(2, 0), 1u);
    EXPECT_EQ(At(3, 0), 2u);

    const uint32_t one[2] = {5, 0xDEADBEEF}; // only the first entry belongs to the pattern
    dib.Clear(0);
    dib.DrawDashedLine(0, 0, 7, 7, 1, one, 0.0);
    for (int32_t i = 0; i < 8; i++)
        EXPECT_EQ(At(i, i), 5u) << i;
}

TEST_F(DIB32, PolygonFillLeavesRightEndsAndBottomRowOut)
{
    Make(8, 6);
    dib.FillTriangle(0, 0, 4, 0, 0, 4, 1);
    EXPECT_EQ(Picture(), Rows({"####....", "###.....", "##......", "#.......", "........", "........"}));
    // Clipped at all four edges to the buffer, whose last column and row are then inside.
    dib.Clear(0);
    const VMPoint square[4] = {VMPoint(-2, -2), VMPoint(10, -2), VMPoint(10, 10), VMPoint(-2, 10)};
    dib.FillPolygon(4, square, 1);
    EXPECT_EQ(Picture(), Rows({"########", "########", "########", "########", "########", "########"}));

    dib.Clear(0);
    VMPoint thirteen[13];
    for (int i = 0; i < 13; i++)
        thirteen[i] = VMPoint(i % 2 ? 7 : 0, i / 2);
    dib.FillPolygon(13, thirteen, 1);
    dib.FillPolygon(2, square, 1);
    dib.FillPolygon(0, square, 1);
    dib.FillTriangle(0, 2, 7, 2, 3, 2, 1); // one row high
    EXPECT_EQ(Picture().find('#'), std::string::npos);
}

// Each clip stage adds a vertex for every edge that enters the kept side: a concave 12-gon reaching
// past all four edges ends with far more than the 13 vertices its working arrays once held.
TEST_F(DIB32, ConcavePolygonPastAllEdgesIsClippedWithoutOverrun)
{
    Make(16, 16);
    VMPoint star[12];
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 12; i++) {
        const double angle = i * pi / 6;
        const double radius = i % 2 ? 2.0 : 40.0;
        star[i] = VMPoint(8 + int32_t(radius * std::cos(angle)), 8 + int32_t(radius * std::sin(angle)));
    }
    KRRasterVertex clipped[kKRClippedPolygonMax];
    const int32_t n = KRClipPolygon(12, star, 16, 16, clipped);
    EXPECT_GT(n, 13);
    EXPECT_LE(n, kKRClippedPolygonMax);
    for (int32_t k = 0; k < n; k++) {
        EXPECT_TRUE(clipped[k].x >= 0 && clipped[k].x <= 16 && clipped[k].y >= 0 && clipped[k].y <= 16) << k;
    }
    dib.FillPolygon(12, star, 1);
    EXPECT_NE(At(8, 8), 0u);
}

TEST_F(DIB32, SmallCircles)
{
    Make(8, 8);
    struct Case {
        int32_t diameter;
        std::string picture;
    } cases[] = {
        {0, Rows({"........", "........", "........", "........", "........", "........", "........", "........"})},
        {1, Rows({"........", "........", "........", "...#....", "........", "........", "........", "........"})},
        {2, Rows({"........", "........", "..##....", "..##....", "........", "........", "........", "........"})},
        {3, Rows({"........", "........", "...#....", "..#.#...", "...#....", "........", "........", "........"})},
        {4, Rows({"........", "..##....", ".#..#...", ".#..#...", "..##....", "........", "........", "........"})},
        {5, Rows({"........", "..###...", ".#...#..", ".#...#..", ".#...#..", "..###...", "........", "........"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        dib.Clear(0);
        dib.DrawCircle(3, 3, c.diameter, 1, nullptr);
        EXPECT_EQ(Picture(), c.picture);
    }
    // A clip keeps the circle inside it; a clip outside the buffer draws nothing.
    dib.Clear(0);
    const VMRect clip(0, 0, 3, 8);
    dib.DrawCircle(3, 3, 5, 1, &clip);
    EXPECT_EQ(Picture(),
              Rows({"........", "..#.....", ".#......", ".#......", ".#......", "..#.....", "........", "........"}));
    const VMRect outside(20, 20, 30, 30);
    dib.Clear(0);
    dib.DrawCircle(3, 3, 5, 1, &outside);
    EXPECT_EQ(Picture().find('#'), std::string::npos);
}

// Add and invert must touch each pixel of the outline once: a second touch would add twice or
// invert the pixel back. The 16-bit buffer takes its circles from the outline generator, which
// must give the same pixels.
TEST_F(DIB32, CirclesTouchEachPixelOnceAndMatchTheOutlineGenerator)
{
    Make(48, 48);
    KRWin32DIB32 drawn;
    ASSERT_TRUE(drawn.Create(48, 48));
    for (int32_t d = 1; d <= 40; d++) {
        SCOPED_TRACE(d);
        dib.Clear(0);
        drawn.Clear(0);
        dib.AddColorCircle(22, 23, d, 1, 0, 0);
        drawn.DrawCircle(22, 23, d, 0x00010000, nullptr);
        ASSERT_EQ(std::memcmp(dib.GetPixels(), drawn.GetPixels(), 48 * 48 * 4), 0);
        dib.InvertCircle(22, 23, d);
        dib.InvertCircle(22, 23, d);
        ASSERT_EQ(std::memcmp(dib.GetPixels(), drawn.GetPixels(), 48 * 48 * 4), 0);

        VMClassArray<VMPoint> list;
        KRAddCirclePoints(&list, 22, 23, d, nullptr);
        drawn.Clear(0);
        for (int32_t i = 0; i < list.count; i++)
            drawn.GetPixels()[list.GetData()[i].y * 48 + list.GetData()[i].x] = 0x00010000;
        ASSERT_EQ(std::memcmp(dib.GetPixels(), drawn.GetPixels(), 48 * 48 * 4), 0);
    }
}

TEST_F(DIB32, EllipsesAreTheOutlinePointsInsideTheBuffer)
{
    Make(16, 8);
    dib.DrawEllipse(2, 3, 9, 5, 1);
    VMClassArray<VMPoint> list;
    KRAddEllipsePoints(&list, 2, 3, 9, 5, nullptr);
    int32_t inside = 0;
    for (int32_t i = 0; i < list.count; i++) {
        const VMPoint& p = list.GetData()[i];
        if (p.x >= 0 && p.x < 16 && p.y >= 0 && p.y < 8) {
            EXPECT_EQ(At(p.x, p.y), 1u);
            inside++;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, list.count);
    int32_t set = 0;
    for (int32_t k = 0; k < 16 * 8; k++)
        set += dib.GetPixels()[k] != 0;
    EXPECT_EQ(set, inside);
    std::vector<uint32_t> before(dib.GetPixels(), dib.GetPixels() + 16 * 8);
    dib.InvertEllipse(2, 3, 9, 5);
    dib.AddColorEllipse(2, 3, 9, 5, 3, 3, 3);
    dib.AddColorEllipse(2, 3, 9, 5, -3, -3, -3);
    dib.InvertEllipse(2, 3, 9, 5);
    EXPECT_EQ(std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 16 * 8), before);
}

TEST_F(DIB32, DiamondsTouchEachVertexOnceInAddMode)
{
    Make(8, 7);
    const std::string diamond =
        Rows({"........", "...#....", "..#.#...", ".#...#..", "..#.#...", "...#....", "........"});
    dib.DrawDiamond(3, 3, 4, 4, 1);
    EXPECT_EQ(Picture(), diamond);
    dib.Clear(0);
    dib.AddColorDiamond(3, 3, 4, 4, 1, 0, 0);
    EXPECT_EQ(Picture(), diamond);
    for (int32_t k = 0; k < 8 * 7; k++)
        EXPECT_TRUE(dib.GetPixels()[k] == 0 || dib.GetPixels()[k] == 0x00010000) << k;
    dib.InvertDiamond(3, 3, 4, 4);
    dib.InvertDiamond(3, 3, 4, 4);
    EXPECT_EQ(Picture(), diamond);
    // An odd width puts the extra pixel on the right.
    dib.Clear(0);
    dib.DrawDiamond(3, 3, 5, 2, 1);
    EXPECT_EQ(Picture(), Rows({"........", "........", "...##...", ".##..##.", "..###...", "........", "........"}));
}

TEST_F(DIB32, DrawnBoundsByAlphaOrByColour)
{
    Make(8, 8);
    VMRect r;
    dib.GetDrawnBounds(&r, 0, 0, -1, -1, false);
    EXPECT_FALSE(r.IsSet());
    dib.GetPixels()[4 * 8 + 3] = 0xFF000000;
    dib.GetDrawnBounds(&r, 0, 0, -1, -1, false);
    EXPECT_EQ(Text(r), "3,4,4,5");
    // Black with alpha counts by alpha only; a faint colour counts by colour from a sum of 3.
    dib.GetDrawnBounds(&r, 0, 0, -1, -1, true);
    EXPECT_FALSE(r.IsSet());
    dib.GetPixels()[1 * 8 + 6] = 0x00010101;
    dib.GetPixels()[6 * 8 + 1] = 0x00000101;
    dib.GetDrawnBounds(&r, 0, 0, -1, -1, true);
    EXPECT_EQ(Text(r), "6,1,7,2");
    dib.GetDrawnBounds(&r, 0, 0, 8, 8, false);
    EXPECT_EQ(Text(r), "3,4,4,5");
    // Only the rectangle is searched, and it is cut to the buffer.
    dib.GetPixels()[7 * 8 + 7] = 0xFF000000;
    dib.GetDrawnBounds(&r, 4, -2, 100, 100, false);
    EXPECT_EQ(Text(r), "7,7,8,8");
    dib.GetDrawnBounds(&r, 0, 0, 3, 3, false);
    EXPECT_FALSE(r.IsSet());
}

TEST_F(DIB32, ToBitmapLendsOrCopiesThePixels)
{
    Make(5, 2); // stored 8 wide
    dib.Clear(0xFF336699);
    std::unique_ptr<KRBitmap> view(dib.ToBitmap(false));
    std::unique_ptr<KRBitmap> copy(dib.ToBitmap(true));
    ASSERT_TRUE(view && copy);
    EXPECT_EQ(view->GetWidth(), 8);
    EXPECT_EQ(copy->GetHeight(), 2);
    dib.FillRect(0, 0, 1, 1, 0xFF000001);
    EXPECT_EQ(view->ReadPixels()[0], 0xFF000001u);
    EXPECT_EQ(copy->ReadPixels()[0], 0xFF336699u);
    EXPECT_EQ(copy->ReadPixels()[15], 0xFF336699u);
    view.reset(); // a view frees nothing
    EXPECT_EQ(At(0, 0), 0xFF000001u);

    KRWin32DIB32 empty;
    std::unique_ptr<KRBitmap> none(empty.ToBitmap(true));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->IsValid());
}

TEST_F(DIB32, DrawBitmapWritesOpaquePremultipliedPixels)
{
    Make(4, 4);
    KRBitmap bitmap(2, 1);
    bitmap.GetPixels()[0] = 0x80FF0000;
    bitmap.GetPixels()[1] = 0x00FFFFFF;
    dib.DrawBitmap(&bitmap, 2, 1);
    dib.DrawBitmap(nullptr, 0, 0);
    EXPECT_EQ(At(2, 1), 0xFF7F0000u);
    EXPECT_EQ(At(3, 1), 0u);
}

TEST(KRPixel32Copy, CopiesTheRectangleClippedToBothBuffers)
{
    uint32_t src[16];
    for (uint32_t i = 0; i < 16; i++)
        src[i] = i + 1;
    struct Case {
        int32_t dstX, dstY, srcX, srcY, w, h;
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, 1, 0, 0, 2, 2, {0, 0, 0, 0, 0, 1, 2, 0, 0, 5, 6, 0, 0, 0, 0, 0}},
        // A negative source start moves the destination with it; the size is cut to what is left.
        {0, 0, -1, -2, 3, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 5, 6, 0}},
        // A negative destination start moves the source with it.
        {-2, 3, 0, 0, 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0}},
        {2, 2, 3, 3, 5, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0}},
        {0, 0, 0, 0, -1, 4, std::vector<uint32_t>(16, 0)},
        {4, 0, 0, 0, 4, 4, std::vector<uint32_t>(16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dstX << "," << c.dstY << " from " << c.srcX << "," << c.srcY);
        std::vector<uint32_t> dst(16, 0);
        KRPixel32Copy(dst.data(), 4, 4, c.dstX, c.dstY, src, 4, 4, c.srcX, c.srcY, c.w, c.h, false);
        EXPECT_EQ(dst, c.expected);
    }
    KRPixel32Copy(nullptr, 4, 4, 0, 0, src, 4, 4, 0, 0, 4, 4, false);
}

TEST(KRPixel32Copy, CompositesWithStraightAlpha)
{
    struct Case {
        uint32_t source, destination, expected;
    } cases[] = {
        {0x80FF0000, 0xFF0000FF, 0xFF80007F}, // half red over opaque blue
        {0x80FF0000, 0x00000000, 0x80FF0000}, // over nothing the source stays as it is
        {0x00FFFFFF, 0x12345678, 0x12345678}, // alpha 0 leaves the destination
        {0xFF102030, 0x80FFFFFF, 0xFF102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        uint32_t dst = c.destination;
        KRPixel32Copy(&dst, 1, 1, 0, 0, &c.source, 1, 1, 0, 0, 1, 1, true);
        EXPECT_EQ(dst, c.expected);
    }
}
