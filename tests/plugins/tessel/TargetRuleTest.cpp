/*
 * Checks which layers a process touches under the three stored targets: 0 is the composite, 1 all
 * layers and 2 the current layer. Most tests run "nega", whose result is easy to recognise as
 * 0xFF00 minus the input, and the composite and the layers hold different pixels, so the output
 * tells which of them was read. The target is stored before the run, since the dialog takes it
 * from there; the layer calls are then offered in order and judged by their result, action,
 * rectangle and pixels. The batch tests at the end show which values come from the batch instead
 * of the stored settings.
 */
#include "TesselTestSupport.h"

namespace {

using TargetRuleTest = TesselSettingsTest;

constexpr uint16_t kFull = 0xFF00;
// IsUntouched compares with these same numbers, which are also what RunProcess leaves in a
// destination nobody wrote, so the three have to agree.
const KRPixel64 kUntouched{1, 2, 3, 4};

bool IsUntouched(const std::vector<KRPixel64>& pixels)
{
    for (const KRPixel64& p : pixels)
        if (p.r != 1 || p.g != 2 || p.b != 3 || p.a != 4)
            return false;
    return true;
}

// A 3 x 2 canvas whose composite and layers hold distinct pixels.
struct Canvas {
    // Six equal pixels, one for each place on the 3 x 2 canvas.
    std::vector<KRPixel64> composite{6, KRPixel64{0x1000, 0x2000, 0x3000, kFull}};
    std::vector<KRPixel64> layer{6, KRPixel64{0x4000, 0x5000, 0x6000, kFull}};
    int32_t full[4] = {0, 0, 3, 2};
    // Left, top, right, bottom with the last two exclusive: columns 1 and 2 of row 0, which are
    // the pixel indices 1 and 2.
    int32_t part[4] = {1, 0, 3, 1};
};

ProcessRun NegaRun(Canvas& canvas, int32_t currentLayer, int32_t currentSubLayer)
{
    // The target is not part of the run. A test that needs another one than the composite stores
    // it beforehand. A currentSubLayer of -1 means none.
    ProcessRun run;
    run.selector = "nega";
    run.width = 3;
    run.height = 2;
    run.layerCount = 3;
    run.currentLayer = currentLayer;
    run.currentSubLayer = currentSubLayer;
    run.composite = canvas.composite;
    return run;
}

LayerCall Call(int32_t layer, int32_t subLayer, const int32_t* bounds, const std::vector<KRPixel64>& source)
{
    // Bounds and source are only pointed at, so the canvas must outlive the run. Null bounds stand
    // for a layer without pixels.
    LayerCall call;
    call.layer = layer;
    call.subLayer = subLayer;
    call.bounds = bounds;
    call.source = source.data();
    return call;
}

TEST_F(TargetRuleTest, CompositeTargetKeepsTheTopLayerWithTheProcessedComposite)
{
    Canvas canvas;
    // No target is stored, so the default, the composite, applies. The current layer is 2, and the
    // result still goes to layer 0.
    ProcessRun run = NegaRun(canvas, 2, -1);
    // The program offers index 0, then index 1 twice as the layers below move up.
    run.calls = {Call(0, -1, canvas.full, canvas.layer), Call(1, -1, canvas.full, canvas.layer),
                 Call(1, -1, nullptr, canvas.layer), Call(0, 0, canvas.full, canvas.layer)};
    ASSERT_EQ(RunProcess(run), 1);
    const LayerCall& top = run.calls[0];
    EXPECT_TRUE(top.result);
    EXPECT_EQ(top.action, 0);
    EXPECT_EQ(top.visible, 1);
    EXPECT_EQ(std::vector<int32_t>(top.outRect, top.outRect + 4), (std::vector<int32_t>{0, 0, 3, 2}));
    for (const KRPixel64& p : top.destination) {
        // The composite's red gives 0xFF00 - 0x1000 = 0xEF00. Had the layer's own pixels been
        // used, it would be 0xBF00.
        EXPECT_EQ(p.r, kFull - 0x1000);
        EXPECT_EQ(p.b, kFull - 0x3000);
    }
    // Action 1 gives the layer up, which is why index 1 is offered again, while action 0 above
    // keeps the layer. The second of the two has no pixels and is treated alike.
    for (int i : {1, 2}) {
        EXPECT_TRUE(run.calls[i].result);
        EXPECT_EQ(run.calls[i].action, 1);
        EXPECT_TRUE(IsUntouched(run.calls[i].destination));
    }
    EXPECT_FALSE(run.calls[3].result) << "a sub-layer refuses under the composite target";
}

TEST_F(TargetRuleTest, CurrentLayerTargetProcessesOnlyTheCurrentSubLayer)
{
    StoreDword("nega", "TargetType", 2);
    Canvas canvas;
    // Sub-layer 0 of layer 1 is current. The calls offer another layer, the parent, the current
    // sub-layer and its sibling, and only the third may change pixels.
    ProcessRun run = NegaRun(canvas, 1, 0);
    run.calls = {Call(0, -1, canvas.full, canvas.layer), Call(1, -1, canvas.full, canvas.layer),
                 Call(1, 0, canvas.part, canvas.layer), Call(1, 1, canvas.full, canvas.layer)};
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_TRUE(run.calls[0].result);
    EXPECT_TRUE(IsUntouched(run.calls[0].destination));

    const LayerCall& parent = run.calls[1];
    EXPECT_TRUE(parent.result);
    EXPECT_EQ(std::vector<int32_t>(parent.outRect, parent.outRect + 4), (std::vector<int32_t>{0, 0, 3, 2}));
    EXPECT_TRUE(IsUntouched(parent.destination)) << "the parent reports its bounds but writes nothing";

    const LayerCall& current = run.calls[2];
    EXPECT_TRUE(current.result);
    EXPECT_EQ(std::vector<int32_t>(current.outRect, current.outRect + 4), (std::vector<int32_t>{1, 0, 3, 1}));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Follows from the partial bounds. The other four pixels must still hold the filler, whose
        // red is 1.
        bool inside = i == 1 || i == 2;
        EXPECT_EQ(current.destination[i].r, inside ? kFull - 0x4000 : 1);
    }
    EXPECT_TRUE(run.calls[3].result);
    EXPECT_TRUE(IsUntouched(run.calls[3].destination));
}

TEST_F(TargetRuleTest, CurrentLayerTargetWithoutSubLayerProcessesTheLayerAndRefusesSubLayers)
{
    StoreDword("nega", "TargetType", 2);
    Canvas canvas;
    // Now layer 1 itself is current, without a sub-layer.
    ProcessRun run = NegaRun(canvas, 1, -1);
    run.calls = {Call(1, -1, canvas.full, canvas.layer), Call(1, 0, canvas.full, canvas.layer)};
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_TRUE(run.calls[0].result);
    EXPECT_EQ(run.calls[0].destination[5].g, kFull - 0x5000);
    // With no current sub-layer the call is refused, whereas in the test above a sibling of the
    // current one is accepted and left alone.
    EXPECT_FALSE(run.calls[1].result);
}

TEST_F(TargetRuleTest, AllLayersTargetWritesNothingForALayerWithoutPixels)
{
    StoreDword("nega", "TargetType", 1);
    Canvas canvas;
    ProcessRun run = NegaRun(canvas, 0, -1);
    // The second call is a sub-layer of a layer that is not current; under this target it is
    // processed all the same.
    run.calls = {Call(0, -1, nullptr, canvas.layer), Call(2, 3, canvas.full, canvas.layer)};
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_TRUE(run.calls[0].result);
    EXPECT_TRUE(IsUntouched(run.calls[0].destination));
    EXPECT_EQ(run.calls[0].action, 0);
    EXPECT_TRUE(run.calls[1].result);
    EXPECT_EQ(run.calls[1].destination[0].r, kFull - 0x4000);
}

// A content rectangle reaching past the canvas writes only the canvas's pixels.
TEST_F(TargetRuleTest, BoundsBeyondTheCanvasAreClipped)
{
    StoreDword("nega", "TargetType", 1);
    Canvas canvas;
    // Reaches beyond all four edges of the 3 x 2 canvas, so after clipping the whole canvas
    // remains and all six pixels are inverted.
    int32_t wide[4] = {-5, -5, 100, 100};
    ProcessRun run = NegaRun(canvas, 0, -1);
    run.calls = {Call(0, -1, wide, canvas.layer)};
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_TRUE(run.calls[0].result);
    for (const KRPixel64& p : run.calls[0].destination)
        EXPECT_EQ(p.r, kFull - 0x4000);
}

TEST_F(TargetRuleTest, VectorPointsStayOnlyOutsideTheCurrentLayer)
{
    TesselLibrary& lib = TesselLibrary::Get();
    struct Case {
        int32_t target;
        int32_t currentSubLayer;
        int32_t layer;
        int32_t subLayer;
        bool result;
    };
    // Layer 1 is current throughout. Under target 2 the result is false only for the exact current
    // layer or sub-layer; its parent, its siblings and other layers give true. Targets 0 and 1
    // give false here even for layer 0.
    const Case cases[] = {
        {2, -1, 1, -1, false}, {2, -1, 0, -1, true}, {2, -1, 1, 0, true}, {2, 2, 1, 2, false},
        {2, 2, 1, -1, true},   {2, 2, 1, 1, true},   {0, -1, 0, -1, false}, {1, -1, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.currentSubLayer << " " << c.layer << " " << c.subLayer);
        // Has to come before the dialog, which starts from the stored target.
        StoreDword("gray", "TargetType", static_cast<DWORD>(c.target));
        int32_t cancelled = 0;
        void* handle = lib.prepare("gray", 4, 4, 3, 1, c.currentSubLayer, 0, 0, 1, nullptr, &cancelled, nullptr);
        ASSERT_NE(handle, nullptr);
        DialogDriver driver({DialogDriver::Press(IDOK)});
        EXPECT_EQ(lib.dialog("gray", handle, [] { return true; }), 1);
        EXPECT_TRUE(driver.Finish());
        // These processes do not move anything, so the point must come back unchanged whichever
        // result is returned.
        double x = 2.5;
        double y = 3.5;
        EXPECT_EQ(lib.adjustLocate("gray", handle, 0, c.layer, c.subLayer, &x, &y) != 0, c.result);
        EXPECT_EQ(x, 2.5);
        EXPECT_EQ(y, 3.5);
        EXPECT_TRUE(lib.dispose("gray", handle));
    }
}

// A batch never reads "gray"'s stored measure, tint or target: mode 0, white, the composite.
TEST_F(TargetRuleTest, BatchGrayUsesTheLightnessAverageInWhiteOnTheComposite)
{
    TesselLibrary& lib = TesselLibrary::Get();
    // Each stored value differs from what the batch should use, so reading any one of them would
    // change the pixels checked below.
    StoreDword("gray", "CalcMode", 4);
    StoreDword("gray", "ColorMode", 1);
    StoreDword("gray", "TargetType", 1);
    int32_t cancelled = 0;
    // No DialogDriver is needed, as preparing a batch for "gray" opens no dialog.
    void* batch = lib.batchPrepare("gray", nullptr, &cancelled);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(cancelled, 0);

    Canvas canvas;
    ProcessRun run;
    run.selector = "gray";
    run.width = 3;
    run.height = 2;
    run.composite = canvas.composite;
    run.calls = {Call(0, -1, canvas.full, canvas.layer)};
    EXPECT_EQ(RunProcess(run, batch), 1);
    EXPECT_EQ(run.applies, 1);
    // The mean of the composite's smallest and largest channel is 0x2000, and (8192 * 255) >> 8 =
    // 8160. The layer's own pixels would give 20400.
    uint16_t expected = static_cast<uint16_t>((((0x1000u + 0x3000u) >> 1) * 255) >> 8);
    EXPECT_EQ(run.calls[0].visible, 1);
    for (const KRPixel64& p : run.calls[0].destination) {
        EXPECT_EQ(p.r, expected);
        EXPECT_EQ(p.g, expected);
        EXPECT_EQ(p.b, expected);
    }
    EXPECT_TRUE(lib.batchDispose("gray", batch));
}

// A batch's threshold is the one held when the batch began, whatever is stored later.
TEST_F(TargetRuleTest, BatchMonoTakesItsThresholdFromTheBatch)
{
    TesselLibrary& lib = TesselLibrary::Get();
    StoreDword("mono", "Threshold", 255);
    int32_t cancelled = 0;
    // "mono" does open a dialog for its batch, and confirming it fixes the threshold.
    DialogDriver driver({DialogDriver::Press(IDOK)});
    void* batch = lib.batchPrepare("mono", nullptr, &cancelled);
    ASSERT_TRUE(driver.Finish());
    ASSERT_NE(batch, nullptr);
    // Stored after the batch was prepared, so a run that read the registry again would use 1.
    StoreDword("mono", "Threshold", 1);

    ProcessRun run;
    run.selector = "mono";
    run.width = 1;
    run.height = 1;
    // The pixel is just below the threshold of 255, as 0xFE00 is 254 * 256, so it turns black.
    // With a threshold of 1 it would not.
    run.composite = {KRPixel64{0xFE00, 0xFE00, 0xFE00, kFull}};
    std::vector<KRPixel64> layer = run.composite;
    int32_t bounds[4] = {0, 0, 1, 1};
    run.calls = {Call(0, -1, bounds, layer)};
    EXPECT_EQ(RunProcess(run, batch), 1);
    EXPECT_EQ(run.calls[0].destination[0].r, 0);
    EXPECT_TRUE(lib.batchDispose("mono", batch));
}

// An apply the program could not carry out fails the batch image, not the batch.
TEST_F(TargetRuleTest, BatchDialogReportsAFailedApply)
{
    TesselLibrary& lib = TesselLibrary::Get();
    int32_t cancelled = 0;
    void* batch = lib.batchPrepare("nega", nullptr, &cancelled);
    ASSERT_NE(batch, nullptr);
    // The last argument ties this image's handle to the batch, so the handle is disposed before
    // the batch is.
    void* handle = lib.prepare("nega", 2, 2, 1, 0, -1, 0, 0, 0, nullptr, &cancelled, batch);
    ASSERT_NE(handle, nullptr);
    // A refused apply returns 0 here, not the -1 of a single run, and both handles can still be
    // disposed normally.
    EXPECT_EQ(lib.dialog("nega", handle, [] { return false; }), 0);
    EXPECT_TRUE(lib.dispose("nega", handle));
    EXPECT_TRUE(lib.batchDispose("nega", batch));
}

} // namespace
