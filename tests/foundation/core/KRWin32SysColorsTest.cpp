/*
 * Checks the conversions KRHSVToRGB and KRRGBToHSV and the system colour table. RGB colours are
 * 0xAARRGGBB, while an HSV colour comes back packed in one integer. Fixed examples come first,
 * then round trips that show what integer rounding may lose, then input outside the ranges. The
 * tint tests use KRHSVToRGB to state what KRFillSysColorTints must write, so a wrong conversion
 * can show up there too. The last test alone works on the shared table KRWin32SysColors; the
 * others keep to local data.
 */
#include "foundation/core/KRWin32SysColors.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Hue takes bits 0 to 8, as 359 needs nine bits, saturation bits 9 to 16 and value bits 17 to 24.
// Nothing is masked, so a saturation above 255 would spill into the value.
uint32_t Pack(int h, int s, int v)
{
    return static_cast<uint32_t>(h) | static_cast<uint32_t>(s) << 9 | static_cast<uint32_t>(v) << 17;
}

TEST(HSV, ToRGBExamples)
{
    struct Row {
        int h, s, v;
        uint32_t rgb;
    };
    // The grey rows differ only in hue, which has no effect at saturation 0. For (67, 100, 200), 7
    // degrees past yellow, red is 200 x (255 - 11) / 255 = 191 (0xBF) and blue 200 x 155 / 255 =
    // 121 (0x79).
    const Row rows[] = {
        {0, 255, 255, 0xFFFF0000},
        {120, 255, 255, 0xFF00FF00},
        {240, 255, 255, 0xFF0000FF},
        {0, 0, 128, 0xFF808080},
        {200, 0, 128, 0xFF808080},
        {359, 0, 128, 0xFF808080},
        {60, 255, 255, 0xFFFFFF00},
        {300, 255, 255, 0xFFFF00FF},
        // Products are formed before they are divided: 100 x 7 / 60 is 11, not 100 x (7 / 60).
        {67, 100, 200, 0xFFBFC879},
        {30, 100, 200, 0xFFC8A079},
        {0, 255, 0, 0xFF000000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.h << "," << r.s << "," << r.v);
        EXPECT_EQ(KRHSVToRGB(r.h, r.s, r.v), r.rgb);
    }
}

TEST(HSV, ToHSVExamples)
{
    struct Row {
        uint32_t rgb;
        uint32_t hsv;
    };
    // In the last row the largest channel is 200 and the smallest 121: saturation is 79 x 255 /
    // 200 = 100 and hue 60 x (160 - 121) / 79 = 29, although hue 30 produced this colour in the
    // table above.
    const Row rows[] = {
        {0x00FF0000, Pack(0, 255, 255)},
        {0x000000FF, Pack(240, 255, 255)},
        {0x00FF00FF, Pack(300, 255, 255)}, // red wins the tie with blue: -60 + 360
        {0x00FFFF00, Pack(60, 255, 255)},  // red wins the tie with green
        {0x0000FFFF, Pack(180, 255, 255)}, // green wins the tie with blue
        {0x00000000, 0},
        {0x00404040, 0x40u << 17},
        {0xAB404040, 0x40u << 17}, // the top byte is ignored
        // Signed division truncates toward zero: -30.1 gives -30 (hue 330), not -31.
        {0x00FF0080, Pack(330, 255, 255)},
        {0x0080FF00, Pack(90, 255, 255)},
        {0x00C8A079, Pack(29, 100, 200)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.rgb);
        EXPECT_EQ(KRRGBToHSV(r.rgb), r.hsv);
    }
}

TEST(HSV, RoundTrips)
{
    // Full saturation and value come back with their exact hue; the value always comes back exact.
    for (int h = 0; h < 360; h++) {
        SCOPED_TRACE(h);
        ASSERT_EQ(KRRGBToHSV(KRHSVToRGB(h, 255, 255)), Pack(h, 255, 255));
    }
    for (int h = 0; h < 360; h += 7) {
        for (int s = 0; s < 256; s++) {
            for (int v = 0; v < 256; v++) {
                const uint32_t hsv = KRRGBToHSV(KRHSVToRGB(h, s, v));
                // Hue and saturation may come back rounded, so only the value is compared. With 52
                // x 256 x 256 triples, a message is built only on a mismatch, and FAIL ends the
                // test there.
                if ((hsv >> 17) != static_cast<uint32_t>(v)) {
                    FAIL() << h << "," << s << "," << v;
                }
            }
        }
    }
    // Greys, primaries and their mixes survive RGB -> HSV -> RGB.
    const uint32_t exact[] = {0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF,
                              0xFFFF00, 0x00FFFF, 0xFF00FF, 0x800000, 0x008080};
    for (uint32_t c : exact) {
        SCOPED_TRACE(testing::Message() << std::hex << c);
        const uint32_t hsv = KRRGBToHSV(c);
        // The samples carry no alpha, but the conversion returns opaque colours, hence the added
        // top byte.
        EXPECT_EQ(KRHSVToRGB(hsv & 0x1FF, hsv >> 9 & 0xFF, hsv >> 17 & 0xFF), 0xFF000000u | c);
    }
}

// Hue wraps around the circle (-120 is 240), while saturation and value are clamped to 0 to 255.
TEST(HSV, OutOfRangeInputStaysAColour)
{
    EXPECT_EQ(KRHSVToRGB(360, 255, 255), KRHSVToRGB(0, 255, 255));
    EXPECT_EQ(KRHSVToRGB(-120, 255, 255), KRHSVToRGB(240, 255, 255));
    EXPECT_EQ(KRHSVToRGB(0, 300, 400), KRHSVToRGB(0, 255, 255));
    EXPECT_EQ(KRHSVToRGB(0, -5, -5), 0xFF000000u);
}

// Slot 4 is the input; slots 8 to 19 receive six pairs, one for each hue 60 x k.
TEST(SysColors, TintPairs)
{
    // A white highlight (saturation 0): pastel (h, 127, 255) and full (h, 255, 255).
    uint32_t colors[kKRWin32SysColorCount] = {};
    colors[4] = 0xFFFFFFFF;
    KRFillSysColorTints(colors);
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(colors[8 + 2 * k], KRHSVToRGB(60 * k, 127, 255));
        EXPECT_EQ(colors[9 + 2 * k], KRHSVToRGB(60 * k, 255, 255));
    }
    EXPECT_EQ(colors[8], 0xFFFF8080u);
    EXPECT_EQ(colors[9], 0xFFFF0000u);

    // A coloured highlight (hue 200, saturation 160, value 180): half saturation, then half value.
    colors[4] = KRHSVToRGB(200, 160, 180);
    const uint32_t hsv = KRRGBToHSV(colors[4]);
    // Taken from the colour itself, since the conversion may round the 160 and 180 it was made
    // from.
    const int s = hsv >> 9 & 0xFF, v = hsv >> 17 & 0xFF;
    ASSERT_GT(s, 50);
    KRFillSysColorTints(colors);
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(colors[8 + 2 * k], KRHSVToRGB(60 * k, s / 2, 255));
        EXPECT_EQ(colors[9 + 2 * k], KRHSVToRGB(60 * k, s / 2, v / 2));
    }
    // Saturation 50 is still the pastel rule.
    colors[4] = 0x00FFCECE; // s = 49 * 255 / 255 = 49
    ASSERT_LE(static_cast<int>(KRRGBToHSV(colors[4]) >> 9 & 0xFF), 50);
    // Slot 9 tells the two rules apart: halving would give (0, 24, 127) instead of full red.
    KRFillSysColorTints(colors);
    EXPECT_EQ(colors[9], 0xFFFF0000u);
}

TEST(SysColors, InitReadsTheSystemOnce)
{
    KRWin32InitSysColors();
    const int indexes[8] = {COLOR_BTNFACE,      COLOR_HIGHLIGHT,  COLOR_3DLIGHT, COLOR_BTNSHADOW,
                            COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNTEXT, COLOR_HIGHLIGHTTEXT};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const COLORREF c = GetSysColor(indexes[i]);
        // A COLORREF keeps red in its lowest byte, so the channels are reordered and alpha is
        // added.
        EXPECT_EQ(KRWin32SysColors[i], 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
    }
    uint32_t expected[kKRWin32SysColorCount];
    for (int i = 0; i < kKRWin32SysColorCount; i++)
        expected[i] = KRWin32SysColors[i];
    KRFillSysColorTints(expected);
    for (int i = 8; i < kKRWin32SysColorCount; i++)
        EXPECT_EQ(KRWin32SysColors[i], expected[i]);
    // A marker no system colour can equal, as its top byte is not 0xFF: a second read would
    // overwrite it.
    KRWin32SysColors[0] = 0x12345678;
    KRWin32InitSysColors();
    EXPECT_EQ(KRWin32SysColors[0], 0x12345678u);
}

} // namespace
