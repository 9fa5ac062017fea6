#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DIBTestSupport.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/VMIntSeq.h"

namespace {

class DIB16 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dib.Create(8, 4));
        dib.Clear(0);
    }
    uint16_t At(int32_t x, int32_t y) { return dib.GetPixels()[y * dib.GetWidth() + x]; }

    KRWin32DIB16 dib;
};

// A 32-bit pixel in five bits a channel with bit 15 set, worked out here rather than by the buffer.
uint16_t FiveBits(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return static_cast<uint16_t>(0x8000 | (r / 8) << 10 | (g / 8) << 5 | b / 8);
}

} // namespace

TEST_F(DIB16, SetConvertsTheColourOnceWithBit15)
{
    EXPECT_EQ(dib.GetBitCount(), 16);
    struct Case {
        uint32_t colour;
        uint16_t pixel;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFF}, {0x00080808, 0x8421},                       // alpha is dropped
        {0xFF000000, 0x8000}, {0x12F80000, 0xFC00}, {0x00070707, 0x8000}, // below one step of five bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        dib.FillRect(0, 0, 8, 4, c.colour);
        EXPECT_EQ(At(0, 0), c.pixel);
        EXPECT_EQ(At(7, 3), c.pixel);
    }
}

TEST_F(DIB16, InvertFlipsTheFieldsAndKeepsBit15)
{
    dib.Clear(0xFF000000);
    dib.InvertRect(0, 0, 8, 1);
    EXPECT_EQ(At(0, 0), 0xFFFF);
    EXPECT_EQ(At(7, 0), 0xFFFF);
    EXPECT_EQ(At(0, 1), 0x8000);
    dib.GetPixels()[1 * 8 + 2] = 0x1234;
    dib.InvertRect(0, 0, 8, 4);
    dib.InvertRect(0, 0, 8, 4);
    EXPECT_EQ(At(2, 1), 0x1234);
    EXPECT_EQ(At(0, 0), 0xFFFF);
}

// The sums were once combined without confining them to their fields, so green and blue spilled
// into the next field up and red into bit 15.
TEST_F(DIB16, AddStaysInsideEachFiveBitField)
{
    struct Case {
        uint16_t pixel;
        int32_t red, green, blue;
        uint16_t expected;
    } cases[] = {
        {0xFFFF, 0x80, 0x80, 0x80, 0xBDEF}, {0x0000, 0x80, 0x80, 0x80, 0x4210},
        {0x801F, 0x00, 0x00, 0x08, 0x8000}, // blue wraps without reaching green
        {0x7C00, 0x08, 0x00, 0x00, 0x0000}, // red wraps without reaching bit 15
        {0x8421, -8, -8, -8, 0x8000},       // negative addends subtract
        {0x8000, 0x07, 0x07, 0x07, 0x8000}, // below one step of five bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        for (int32_t i = 0; i < 8 * 4; i++)
            dib.GetPixels()[i] = c.pixel;
        // Eleven pixels: a group of eight and three left over.
        dib.AddColorRect(0, 0, 8, 1, c.red, c.green, c.blue);
        dib.AddColorRect(0, 1, 3, 1, c.red, c.green, c.blue);
        EXPECT_EQ(At(0, 0), c.expected);
        EXPECT_EQ(At(7, 0), c.expected);
        EXPECT_EQ(At(2, 1), c.expected);
        EXPECT_EQ(At(3, 1), c.pixel);
        // The single-pixel path of the line kernels computes the same.
        dib.GetPixels()[3 * 8] = c.pixel;
        dib.AddColorLine(0, 3, 0, 3, c.red, c.green, c.blue, true);
        EXPECT_EQ(At(0, 3), c.expected);
    }
}

// Every shape leaves each 16-bit pixel at the five-bit form of what the 32-bit buffer holds there.
// Both depths share the shapes' geometry, so comparing which pixels were touched compared that code
// with itself; the values are what each depth's own set, add and invert modes write. The background
// is noise whose channels are multiples of 8 and so are the addends: the byte sums then wrap exactly
// as the five-bit fields do, and a sum that spills into the next field shows.
TEST_F(DIB16, EveryShapeWritesTheFiveBitFormOfThe32BitPixels)
{
    KRWin32DIB16 d16;
    KRWin32DIB32 d32;
    ASSERT_TRUE(d16.Create(24, 16));
    ASSERT_TRUE(d32.Create(24, 16));
    const VMRect clip(3, 2, 20, 13);
    const VMPoint pentagon[5] = {VMPoint(12, -3), VMPoint(27, 5), VMPoint(20, 18), VMPoint(2, 17), VMPoint(-4, 4)};
    const uint32_t pattern[3] = {0xFF0000FF, 0, 0xFFFFFFFF};
    struct Case {
        const char* name;
        std::function<void(KRWin32DIB&)> draw;
    } cases[] = {
        {"frame", [](KRWin32DIB& d) { d.DrawFrame(2, 14, 21, 1, 0xFF3C8AE1); }},
        {"add frame", [](KRWin32DIB& d) { d.AddColorFrame(-1, 3, 9, 20, 0x80, -8, 0x48); }},
        {"add rectangle", [](KRWin32DIB& d) { d.AddColorRect(1, 1, 22, 13, 0xF8, 0x08, -0x40); }},
        {"invert rectangle", [](KRWin32DIB& d) { d.InvertRect(2, 3, 19, 9); }},
        {"diamond", [](KRWin32DIB& d) { d.AddColorDiamond(10, 8, 13, 9, 8, 0x18, -0x80); }},
        {"line", [&](KRWin32DIB& d) { d.DrawLine(-5, 1, 30, 14, 0xFF123456, &clip); }},
        {"invert line", [](KRWin32DIB& d) { d.InvertLine(22, 0, 1, 15, false); }},
        {"fixed line", [&](KRWin32DIB& d) { d.DrawLineFixed(3, 5, 9, 171, 120, 0x80FEDCBA, &clip); }},
        {"line through", [&](KRWin32DIB& d) { d.DrawLineThroughFixed(2, 13, 7, 19, 30, 0xFF00FF00, nullptr); }},
        {"add line through", [&](KRWin32DIB& d) { d.AddColorLineThrough(4, 4, 9, 6, 0x88, 0x88, 0x88, &clip); }},
        {"dashed", [&](KRWin32DIB& d) { d.DrawDashedLine(-3, 15, 25, 2, 3, pattern, 0.5); }},
        {"polygon", [&](KRWin32DIB& d) { d.FillPolygon(5, pentagon, 0xFFA0B0C0); }},
        {"circle", [&](KRWin32DIB& d) { d.DrawCircle(11, 7, 14, 0xFFFFFFFF, &clip); }},
        {"add circle", [](KRWin32DIB& d) { d.AddColorCircle(12, 8, 11, 0x40, 0x40, 0x40); }},
        {"invert circle", [](KRWin32DIB& d) { d.InvertCircle(20, 3, 9); }},
        {"ellipse", [](KRWin32DIB& d) { d.InvertEllipse(12, 8, 21, 11); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillNoise(d32, 0x5EED);
        uint32_t* p32 = d32.GetPixels();
        uint16_t* p16 = d16.GetPixels();
        for (int32_t i = 0; i < 24 * 16; i++) {
            p32[i] &= 0xFFF8F8F8;
            p16[i] = FiveBits(p32[i]);
        }
        const std::vector<uint16_t> before(p16, p16 + 24 * 16);
        c.draw(d16);
        c.draw(d32);
        int changed = 0;
        for (int32_t y = 0; y < 16; y++) {
            for (int32_t x = 0; x < 24; x++) {
                const int32_t i = y * 24 + x;
                ASSERT_EQ(p16[i], FiveBits(p32[i])) << x << ", " << y;
                changed += p16[i] != before[i] ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 8);
    }
    // The dashed line takes the converted pattern entries.
    d16.Clear(0);
    d16.DrawDashedLine(0, 0, 5, 0, 3, pattern, 0.0);
    EXPECT_EQ(std::vector<uint16_t>(d16.GetPixels(), d16.GetPixels() + 6),
              (std::vector<uint16_t>{0x801F, 0x8000, 0xFFFF, 0x801F, 0x8000, 0xFFFF}));
}

TEST_F(DIB16, ToBitmapAlwaysConverts)
{
    dib.GetPixels()[0] = 0x8001;
    dib.GetPixels()[1] = 0x8000;
    dib.GetPixels()[2] = 0xFFFF;
    dib.GetPixels()[3] = 0x7C00;
    dib.GetPixels()[8] = 0x0421;
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        std::unique_ptr<KRBitmap> bitmap(dib.ToBitmap(copy));
        ASSERT_TRUE(bitmap && bitmap->IsValid());
        EXPECT_EQ(bitmap->GetWidth(), 8);
        EXPECT_EQ(bitmap->GetHeight(), 4);
        const uint32_t* p = bitmap->ReadPixels();
        EXPECT_EQ(p[0], 0xFF07070Fu);
        EXPECT_EQ(p[1], 0xFF000000u);
        EXPECT_EQ(p[2], 0xFFFFFFFFu);
        EXPECT_EQ(p[3], 0xFFFF0707u);
        EXPECT_EQ(p[8], 0xFF0F0F0Fu);
        EXPECT_EQ(p[31], 0xFF000000u);
        // Its own pixels: changing the buffer afterwards changes nothing in it.
        dib.GetPixels()[31] = 0xFFFF;
        EXPECT_EQ(p[31], 0xFF000000u);
        dib.GetPixels()[31] = 0;
    }
}

TEST_F(DIB16, DrawnBoundsAreNeverTracked)
{
    dib.Clear(0xFFFFFFFF);
    VMRect r(1, 1, 2, 2);
    dib.GetDrawnBounds(&r, 0, 0, -1, -1, false);
    EXPECT_EQ(Text(r), "0,0,-1,-1");
    dib.GetDrawnBounds(&r, 2, 2, 3, 3, true);
    EXPECT_EQ(Text(r), "0,0,-1,-1");
}

TEST_F(DIB16, DrawBitmapWritesOneFiveFiveFivePixels)
{
    KRBitmap bitmap(2, 1);
    bitmap.GetPixels()[0] = 0xFFFFFFFF;
    bitmap.GetPixels()[1] = 0x00FFFFFF;
    dib.DrawBitmap(&bitmap, 6, 3);
    EXPECT_EQ(At(6, 3), 0xFFFF);
    EXPECT_EQ(At(7, 3), 0x8000); // transparent: the cleared pixel stays
    EXPECT_EQ(At(5, 3), 0x8000);
}
