/*
 * Checks the pixel values produced by the "gray", "mono" and "nega" selectors, and how stored
 * settings steer the first two. A test stores its settings first, then runs a list of pixels
 * through RecolourPixels and compares the output with integer formulas worked out here. Stored
 * values last from one run to the next within a test, so loops over cases overwrite or clear them
 * before each run.
 */
#include "TesselTestSupport.h"

#include <random>

namespace {

using RecolourProcessTest = TesselSettingsTest;

constexpr uint16_t kFull = 0xFF00;

KRPixel64 Grey(uint16_t v, uint16_t a = kFull)
{
    return KRPixel64{v, v, v, a};
}

// Expected output of "gray" with a tint factor of 255 in every channel. The multiply and shift
// lose a little: white, 0xFF00, becomes 65280 * 255 >> 8 = 0xFE01. The parameter is 32 bits wide
// so that the product cannot overflow.
KRPixel64 Tinted(uint32_t v, uint16_t a = kFull)
{
    uint16_t c = static_cast<uint16_t>((v * 255) >> 8);
    return KRPixel64{c, c, c, a};
}

// Compares channel by channel without stopping, so a failure shows which channels differ; callers
// name the case or pixel with SCOPED_TRACE.
void ExpectPixel(const KRPixel64& actual, const KRPixel64& expected)
{
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.a, expected.a);
}

// ColorMode is left unset, so every expected level passes through the default tint factor of 255.
TEST_F(RecolourProcessTest, GrayLevelsOfTheMeasures)
{
    struct Case {
        const char* what;
        int32_t mode;
        KRPixel64 in;
        KRPixel64 out;
    };
    // Lightness average is the mean of the largest and smallest channel: (0x8000 + 0x1000) / 2 =
    // 0x4800. The ntsc weight of red is 4897 / 16384, giving 19511 for full red. Cb and cr are
    // centred on 0x7F80, half of 0xFF00, which grey must hit exactly. A pixel of alpha 0 is worked
    // out as white whatever its stored colours.
    const Case cases[] = {
        {"white, lightness average", 0, Grey(kFull), KRPixel64{0xFE01, 0xFE01, 0xFE01, kFull}},
        {"transparent pixel becomes transparent white", 0, KRPixel64{0x1234, 0, 0x4000, 0},
         KRPixel64{0xFE01, 0xFE01, 0xFE01, 0}},
        {"lightness average of a colour", 0, KRPixel64{0x1000, 0x8000, 0x3000, kFull}, Tinted(0x4800)},
        {"rgb average truncates", 1, KRPixel64{1, 1, 0, kFull}, Tinted(0)},
        {"ntsc weights", 2, KRPixel64{kFull, 0, 0, kFull}, Tinted((4897u * kFull) >> 14)},
        {"hsv value of red", 3, KRPixel64{kFull, 0, 0, kFull}, Tinted(0xFF00)},
        {"red channel", 4, KRPixel64{0x1200, 0x3400, 0x5600, kFull}, Tinted(0x1200)},
        {"green channel", 5, KRPixel64{0x1200, 0x3400, 0x5600, kFull}, Tinted(0x3400)},
        {"blue channel", 6, KRPixel64{0x1200, 0x3400, 0x5600, kFull}, Tinted(0x5600)},
        {"saturation of red", 7, KRPixel64{kFull, 0, 0, kFull}, Tinted(0xFF00)},
        {"saturation of grey", 7, Grey(0x8000), Tinted(0)},
        {"cb of grey", 8, Grey(0x3000), Tinted(0x7F80)},
        {"cr of grey", 9, Grey(0xC000), Tinted(0x7F80)},
        {"cb of blue", 8, KRPixel64{0, 0, kFull, kFull}, Tinted(0xFF00)},
        {"cb of yellow", 8, KRPixel64{kFull, kFull, 0, kFull}, Tinted(0)},
        {"cr of red", 9, KRPixel64{kFull, 0, 0, kFull}, Tinted(0xFF00)},
        {"cr of blue", 9, KRPixel64{0, 0, kFull, kFull}, Tinted(27332)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the mode of the previous case, the one setting that changes between the runs.
        StoreDword("gray", "CalcMode", static_cast<DWORD>(c.mode));
        std::vector<KRPixel64> out = RecolourPixels("gray", {c.in});
        ExpectPixel(out[0], c.out);
    }
}

TEST_F(RecolourProcessTest, GrayTintsByColourModeAndTheColourWindow)
{
    struct Case {
        int32_t colourMode;
        uint32_t tint; // 0x00RRGGBB factors
    };
    // Modes 0 to 6 have fixed factors and must ignore the two colours passed to RecolourPixels;
    // mode 7 takes the first and mode 8 the second.
    const Case cases[] = {{0, 0xFFFFFF}, {1, 0xFF0000}, {2, 0x00FF00}, {3, 0x0000FF}, {4, 0xFF00FF},
                          {5, 0x00FFFF}, {6, 0xFFFF00}, {7, 0x208040}, {8, 0x10C0F0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourMode);
        StoreDword("gray", "ColorMode", static_cast<DWORD>(c.colourMode));
        std::vector<KRPixel64> out = RecolourPixels("gray", {Grey(0x8000)}, 0x208040, 0x10C0F0);
        // Grey input gives the same level in all three channels, so the output shows the factors
        // alone. With 0x208040 the channels become 0x1000, 0x4000 and 0x2000.
        uint32_t v = 0x8000;
        ExpectPixel(out[0], KRPixel64{static_cast<uint16_t>((v * ((c.tint >> 16) & 0xFF)) >> 8),
                                      static_cast<uint16_t>((v * ((c.tint >> 8) & 0xFF)) >> 8),
                                      static_cast<uint16_t>((v * (c.tint & 0xFF)) >> 8), kFull});
    }
}

// A pixel turns white when red is at least threshold << 8: at 128, 0x8000 is white and 0x7FFF
// black. Green and blue at full level do not help a red that falls short.
TEST_F(RecolourProcessTest, MonoComparesTheRedChannelAtTheThreshold)
{
    struct Case {
        DWORD threshold;
        KRPixel64 in;
        uint16_t level;
    };
    const Case cases[] = {
        {255, KRPixel64{kFull, 0, 0, kFull}, kFull}, {255, KRPixel64{0xFEFF, kFull, kFull, kFull}, 0},
        {1, KRPixel64{0x100, 0, 0, kFull}, kFull},   {1, KRPixel64{0xFF, kFull, kFull, kFull}, 0},
        {128, KRPixel64{0x7FFF, 0, 0, kFull}, 0},    {128, KRPixel64{0x8000, 0, 0, kFull}, kFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.in.r);
        StoreDword("mono", "Threshold", c.threshold);
        // The second pixel is transparent and so counts as white. Its red of 0xFF00 reaches even
        // the highest threshold, 255, and its alpha stays 0.
        std::vector<KRPixel64> out = RecolourPixels("mono", {c.in, KRPixel64{0, 0, 0, 0}});
        ExpectPixel(out[0], Grey(c.level));
        ExpectPixel(out[1], KRPixel64{kFull, kFull, kFull, 0});
    }
}

// The fixed seed makes runs repeatable, and braces keep the order of the random() calls defined.
// Red may exceed 0xFF00 while green and blue may not.
std::vector<KRPixel64> RandomPixels(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<KRPixel64> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        // About a quarter of the pixels are transparent, a quarter opaque and the rest have a
        // random alpha.
        uint32_t a = random() % 4;
        pixels[i] = KRPixel64{static_cast<uint16_t>(random()), static_cast<uint16_t>(random() % 0xFF01),
                              static_cast<uint16_t>(random() % 0xFF01),
                              static_cast<uint16_t>(a == 0 ? 0 : a == 1 ? kFull : random() % 0xFF01)};
    }
    return pixels;
}

TEST_F(RecolourProcessTest, NegaTwiceRestoresEveryPixel)
{
    // Red values above 0xFF00 wrap round in 16 bits and still come back: 0xFFFF gives 0xFF01,
    // which gives 0xFFFF again.
    std::vector<KRPixel64> pixels = RandomPixels(997, 7);
    std::vector<KRPixel64> once = RecolourPixels("nega", pixels);
    // One pixel of the single pass is checked too, because a filter that did nothing would also
    // restore every pixel.
    ExpectPixel(once[1], KRPixel64{static_cast<uint16_t>(kFull - pixels[1].r), static_cast<uint16_t>(kFull - pixels[1].g),
                                   static_cast<uint16_t>(kFull - pixels[1].b), pixels[1].a});
    std::vector<KRPixel64> twice = RecolourPixels("nega", once);
    for (size_t i = 0; i < pixels.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectPixel(twice[i], pixels[i]);
    }
}

// The working pixel of "gray" and "mono" is the source laid over transparent white by the
// foundation's own blend, to the bit, partly transparent pixels included.
TEST_F(RecolourProcessTest, TheWorkingPixelIsTheFoundationBlendOverTransparentWhite)
{
    std::vector<KRPixel64> pixels = RandomPixels(1001, 11);
    // Modes 4 and 6 output the red and the blue channel of the working pixel, which makes a value
    // internal to the filter visible from outside.
    StoreDword("gray", "CalcMode", 4);
    std::vector<KRPixel64> red = RecolourPixels("gray", pixels);
    StoreDword("gray", "CalcMode", 6);
    std::vector<KRPixel64> blue = RecolourPixels("gray", pixels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        SCOPED_TRACE(i);
        // Starts from white at alpha 0 and lays the source over it. The comparisons then apply the
        // default tint factor of 255, as the filter does.
        KRPixel64 q{kFull, kFull, kFull, 0};
        q.Blend(pixels[i], false);
        EXPECT_EQ(red[i].r, static_cast<uint16_t>((q.r * 255u) >> 8));
        // Gray output is equal in all three channels, so the blue level can be read from r.
        EXPECT_EQ(blue[i].r, static_cast<uint16_t>((q.b * 255u) >> 8));
        EXPECT_EQ(red[i].a, q.a);
    }
}

// Stored values were read as four bytes straight into the fields whatever their type and size;
// now only a REG_DWORD of exactly four bytes within range is taken.
TEST_F(RecolourProcessTest, StoredSettingsAreTakenOnlyAsInRangeFourByteDwords)
{
    const KRPixel64 justBelowDefault{0x7FFF, 0, 0, kFull}; // black at 128, white at any lower threshold
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
        uint16_t level;
    };
    // The probe pixel is white if the stored 10 is taken and black if the default of 128 stays.
    // 0x2C, 0x01 is 300, above the limit of 255. Zero is refused as well; taken as a threshold it
    // would turn the pixel white.
    const Case cases[] = {
        {"in range", REG_DWORD, {10, 0, 0, 0}, kFull},
        {"out of range", REG_DWORD, {0x2C, 0x01, 0, 0}, 0},
        {"zero", REG_DWORD, {0, 0, 0, 0}, 0},
        {"a text", REG_SZ, {'1', '0', 0}, 0},
        {"one byte", REG_BINARY, {10}, 0},
        {"eight bytes", REG_QWORD, {10, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"negative", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the value of the case before, so that a refused value falls back to the default
        // and not to an earlier setting.
        ClearTesselSettings();
        StoreRaw("mono", "Threshold", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        std::vector<KRPixel64> out = RecolourPixels("mono", {justBelowDefault});
        ExpectPixel(out[0], Grey(c.level));
    }
}

TEST_F(RecolourProcessTest, TheSettingsKeyIsTheTablesSpellingOfTheSelector)
{
    // Stored under "mono" while the run below asks for "MONO". Red 0xFE00 is black at 255 but
    // would be white at the default of 128, so black shows that the stored value was found.
    StoreDword("mono", "Threshold", 255);
    StoreDword("mono", "TargetType", 1);
    ProcessRun run;
    run.selector = "MONO";
    KRPixel64 pixel{0xFE00, 0, 0, kFull};
    int32_t bounds[4] = {0, 0, 1, 1};
    LayerCall call;
    call.bounds = bounds;
    call.source = &pixel;
    run.calls.push_back(call);
    EXPECT_EQ(RunProcess(run), 1);
    ExpectPixel(run.calls[0].destination[0], Grey(0));
}

} // namespace
