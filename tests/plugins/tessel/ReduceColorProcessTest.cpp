/*
 * Runs "col_reduce" on stacks of 8 x 8 layers and judges the result by the set of different
 * colours left in each. Reduction stores the target, colour count and dither setting and builds
 * the run; Run carries it out, and Out and Colours read the result. The palette flags are stored
 * by the tests themselves and must be in place before Run. They stay stored for later reductions
 * in the same test unless cleared.
 */
#include "TesselTestSupport.h"

#include <set>

namespace {

using ReduceColorProcessTest = TesselSettingsTest;

constexpr uint16_t kFull = 0xFF00;
constexpr int32_t kSide = 8;
// Control that applies the settings while the dialog stays open.
constexpr int kPreviewId = 1303;

// Packs a pixel into one number with red lowest: {1, 2, 3, 4} gives 0x0004000300020001. The
// channels are widened first, because shifting a promoted int by 32 or more is undefined.
uint64_t Key(const KRPixel64& p)
{
    return uint64_t(p.r) | uint64_t(p.g) << 16 | uint64_t(p.b) << 32 | uint64_t(p.a) << 48;
}

// Alpha is part of the key, so pixels that differ in alpha alone count as two colours.
std::set<uint64_t> Colours(const std::vector<KRPixel64>& pixels)
{
    std::set<uint64_t> colours;
    for (const KRPixel64& p : pixels)
        colours.insert(Key(p));
    return colours;
}

// An opaque 8 x 8 layer whose 64 pixels are all different, mostly of one hue.
std::vector<KRPixel64> Ramp(int hue)
{
    std::vector<KRPixel64> pixels;
    for (int i = 0; i < kSide * kSide; ++i) {
        // Falls through the main channel in steps of 0x0400, which already makes all 64 pixels
        // different.
        uint16_t a = static_cast<uint16_t>((i * 4) << 8);
        // 7 and 64 share no factor, so this takes each value from 0 to 63 once. For i = 10 it
        // gives 0x0600, and hue 0 yields {0xD700, 0x0600, 0x1000}.
        uint16_t b = static_cast<uint16_t>(((i * 7) % 64) << 8);
        pixels.push_back(hue == 0   ? KRPixel64{static_cast<uint16_t>(0xFF00 - a), b, 0x1000, kFull}
                         : hue == 1 ? KRPixel64{b, static_cast<uint16_t>(0xFF00 - a), 0x2000, kFull}
                                    : KRPixel64{0x3000, b, static_cast<uint16_t>(0xFF00 - a), kFull});
    }
    return pixels;
}

// The queued calls point into the layers and bounds members, so an object must not be copied or
// moved once built.
struct Reduction {
    ProcessRun run;
    std::vector<std::vector<KRPixel64>> layers;
    int32_t bounds[4] = {0, 0, kSide, kSide};

    // Layers from the top down; an empty one has no pixels.
    Reduction(std::vector<std::vector<KRPixel64>> sources, int32_t target, int32_t count, int32_t currentLayer = 0)
        : layers(std::move(sources))
    {
        // Target 0 reduces the composite, 1 each layer and 2 the current layer alone.
        StoreDword("col_reduce", "TargetType", static_cast<DWORD>(target));
        StoreDword("col_reduce", "ReduceColor", static_cast<DWORD>(count));
        StoreDword("col_reduce", "DitherType", 0);
        run.selector = "col_reduce";
        run.width = kSide;
        run.height = kSide;
        run.layerCount = static_cast<int32_t>(layers.size());
        run.currentLayer = currentLayer;
        // A green composite, so that it differs from the red and blue layers most tests use.
        run.composite = Ramp(1);
        for (size_t i = 0; i < layers.size(); ++i) {
            LayerCall call;
            call.layer = static_cast<int32_t>(i);
            call.bounds = layers[i].empty() ? nullptr : bounds;
            call.source = layers[i].empty() ? nullptr : layers[i].data();
            run.calls.push_back(call);
        }
    }
    int32_t Run() { return RunProcess(run); }
    // Holds results once Run has returned; i counts layers from the top.
    const std::vector<KRPixel64>& Out(size_t i) const { return run.calls[i].destination; }
};

TEST_F(ReduceColorProcessTest, OneColourWithoutDitherLeavesOneColourPerLayer)
{
    Reduction r({Ramp(0), Ramp(2)}, 1, 1);
    ASSERT_EQ(r.Run(), 1);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(r.run.calls[i].result);
        EXPECT_EQ(Colours(r.Out(i)).size(), 1u);
        EXPECT_EQ(r.run.calls[i].outRect[2], kSide);
    }
    // With one palette for both layers, the single colour would be the same in each.
    EXPECT_NE(Key(r.Out(0)[0]), Key(r.Out(1)[0])) << "each layer reduced by itself";
}

TEST_F(ReduceColorProcessTest, ASharedPaletteComesFromTheTopLayer)
{
    StoreDword("col_reduce", "SharePalette", 1);
    Reduction r({Ramp(0), Ramp(2)}, 1, 4);
    ASSERT_EQ(r.Run(), 1);
    std::set<uint64_t> top = Colours(r.Out(0));
    std::set<uint64_t> below = Colours(r.Out(1));
    EXPECT_LE(top.size(), 4u);
    // The lower layer is mainly blue and the top one red, so matching colours can only come from
    // the top layer's palette.
    for (uint64_t c : below)
        EXPECT_TRUE(top.count(c) == 1) << "a colour of the lower layer is not in the top layer's palette";

    // Without pixels in the top layer there is nothing to share: the lower layer keeps its own hues.
    Reduction alone({{}, Ramp(2)}, 1, 4);
    ASSERT_EQ(alone.Run(), 1);
    EXPECT_TRUE(alone.run.calls[0].result);
    std::set<uint64_t> own = Colours(alone.Out(1));
    EXPECT_LE(own.size(), 4u);
    EXPECT_NE(own, below);
}

// Other tests allow fewer colours than asked for; with this flag the 64 different pixels must
// yield all five.
TEST_F(ReduceColorProcessTest, GraduateReductionBuildsExactlyTheCount)
{
    StoreDword("col_reduce", "SharePalette", 1);
    StoreDword("col_reduce", "GraduateReduce", 1);
    Reduction r({Ramp(0)}, 1, 5);
    ASSERT_EQ(r.Run(), 1);
    EXPECT_EQ(Colours(r.Out(0)).size(), 5u);
}

TEST_F(ReduceColorProcessTest, TheCurrentLayerBelowTheTopTakesTheTopPalette)
{
    StoreDword("col_reduce", "SharePalette", 1);
    Reduction r({Ramp(0), Ramp(2)}, 2, 4, 1);
    ASSERT_EQ(r.Run(), 1);
    // {1, 2, 3, 4} is what the destination holds before the run, so finding it shows that nothing
    // was written.
    for (const KRPixel64& p : r.Out(0))
        ASSERT_EQ(Key(p), Key(KRPixel64{1, 2, 3, 4})) << "the top layer itself is left";
    EXPECT_EQ(r.run.calls[0].outRect[2], 0);
    // The lower layer's colours are the top layer's reduced colours.
    Reduction top({Ramp(0)}, 1, 4);
    ASSERT_EQ(top.Run(), 1);
    std::set<uint64_t> palette = Colours(top.Out(0));
    // The top layer reduced on its own gives the palette to expect here, although the first run
    // never wrote that layer.
    for (uint64_t c : Colours(r.Out(1)))
        EXPECT_TRUE(palette.count(c) == 1);
}

TEST_F(ReduceColorProcessTest, TheCompositeTargetKeepsOneVisibleLayer)
{
    Reduction r({Ramp(0), Ramp(2), Ramp(1)}, 0, 3);
    ASSERT_EQ(r.Run(), 1);
    // The reduced composite goes into the top layer, which is kept and made visible; the layers
    // below are deleted.
    EXPECT_EQ(r.run.calls[0].visible, 1);
    EXPECT_EQ(r.run.calls[0].action, 0);
    EXPECT_LE(Colours(r.Out(0)).size(), 3u);
    EXPECT_EQ(r.run.calls[1].action, 1);
    EXPECT_EQ(r.run.calls[2].action, 1);
}

// A preview with a shared palette once left that palette behind: "実行" after sharing was switched
// off still mapped every layer onto the top layer's colours.
TEST_F(ReduceColorProcessTest, SwitchingSharingOffAfterAPreviewReducesEachLayerByItself)
{
    Reduction own({Ramp(0), Ramp(2)}, 1, 4);
    ASSERT_EQ(own.Run(), 1);
    // Clears what the first reduction stored. The second then stores its own target and count
    // again, with sharing switched on.
    ClearTesselSettings();
    StoreDword("col_reduce", "SharePalette", 1);
    Reduction r({Ramp(0), Ramp(2)}, 1, 4);
    // Previews with sharing on, clicks the sharing checkbox off and confirms. That makes two
    // applies, and the second must not use the palette of the first.
    ASSERT_EQ(RunProcess(r.run, nullptr,
                         {DialogDriver::Press(kPreviewId), DialogDriver::Click(1006), DialogDriver::Press(IDOK)}),
              1);
    EXPECT_EQ(r.run.applies, 2);
    EXPECT_EQ(Colours(r.Out(1)), Colours(own.Out(1)));
}

// The two flags take a stored 0 or 1; anything larger leaves them as they were.
TEST_F(ReduceColorProcessTest, StoredFlagsTakeOnlyZeroOrOne)
{
    struct Case {
        DWORD stored;
        bool checked;
    };
    // The stored 5 has to leave the checkbox at its default, which is off.
    for (const Case& c : {Case{5, false}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.stored);
        StoreDword("col_reduce", "SharePalette", c.stored);
        // Starts at the opposite of the expected state, so the test fails if the dialog step never
        // runs.
        bool checked = !c.checked;
        Reduction r({Ramp(0)}, 1, 4);
        ASSERT_EQ(RunProcess(r.run, nullptr,
                             {[&](HWND dialog) { checked = ::IsDlgButtonChecked(dialog, 1006) == BST_CHECKED; },
                              DialogDriver::Press(IDOK)}),
                  1);
        EXPECT_EQ(checked, c.checked);
    }
}

} // namespace
