/*
 * Drives the scaling process through the library's entry points, the way a program would: store
 * settings, prepare a handle, confirm the dialog, ask phase for the new size, then execute layers
 * or adjust vector points, and dispose the handle. The settings must be stored before the dialog
 * opens, because it starts from them. A DialogDriver plays the user's steps and is set up before
 * the call that opens the dialog. The batch tests get a batch handle first, which has to outlive
 * the runs made with it.
 */
#include "TesselTestSupport.h"

namespace {

using ScalingProcessTest = TesselSettingsTest;

constexpr uint16_t kFull = 0xFF00;

// Stores the percentages and the ratio mode; the dialog starts from them and "変更" takes them.
void StoreRatios(int32_t width, int32_t height, DWORD fix = 1)
{
    // Puts the dialog in percentage mode. The test of the pixel spins leaves this value unset and
    // finds the percent spins disabled.
    StoreDword("scaling", "RatioSize", 1);
    StoreDword("scaling", "RatioWidth", static_cast<DWORD>(width));
    StoreDword("scaling", "RatioHeight", static_cast<DWORD>(height));
    // With 1 the two percentages follow each other, so tests that need different ones, such as 300
    // and 200, pass 0.
    StoreDword("scaling", "FixRatio", fix);
}

// The process made for a canvas, its dialog confirmed with "変更"; null when that fails.
void* PrepareScaling(int32_t width, int32_t height, std::vector<DialogDriver::Step> steps = {})
{
    TesselLibrary& lib = TesselLibrary::Get();
    // Only a failed prepare returns null. A dialog that ends otherwise than expected is recorded
    // as a test failure and the handle is still returned.
    int32_t cancelled = 0;
    // The numbers after the size stand for one layer, layer 0 as the current one, and -1 for no
    // current sub-layer.
    void* handle = lib.prepare("scaling", width, height, 1, 0, -1, 0, 0, 1, nullptr, &cancelled, nullptr);
    if (handle == nullptr)
        return nullptr;
    // The caller's steps come first, so they still find the dialog open; the confirmation goes
    // onto this function's own copy of the list.
    steps.push_back(DialogDriver::Press(IDOK));
    DialogDriver driver(steps);
    // The callback stands for the program applying the result and reports success. EXPECT is used
    // because ASSERT works only in functions returning void.
    EXPECT_EQ(lib.dialog("scaling", handle, [] { return true; }), 1);
    EXPECT_TRUE(driver.Finish());
    return handle;
}

TEST_F(ScalingProcessTest, ThePhaseNamesTheNewSizeOrNothingToDo)
{
    struct Case {
        int32_t width, height, ratioWidth, ratioHeight;
        int32_t phase, newWidth, newHeight;
    };
    // Half of 3 is 1.5 and becomes 1, so the fraction is dropped. At 100 % the size does not
    // change and the phase is -1, meaning nothing to do.
    const Case cases[] = {
        {3, 3, 50, 50, 1, 1, 1},
        {4, 4, 100, 100, -1, 4, 4},
        {100, 50, 300, 200, 1, 300, 100},
    };
    TesselLibrary& lib = TesselLibrary::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        StoreRatios(c.ratioWidth, c.ratioHeight, 0);
        void* handle = PrepareScaling(c.width, c.height);
        ASSERT_NE(handle, nullptr);
        // Width and height go in as the canvas size and come back as the new size.
        int32_t w = c.width, h = c.height, inspect = 0;
        EXPECT_EQ(lib.phase("scaling", handle, 0, &w, &h, nullptr, nullptr, nullptr, &inspect), c.phase);
        EXPECT_EQ(w, c.newWidth);
        EXPECT_EQ(h, c.newHeight);
        EXPECT_TRUE(lib.dispose("scaling", handle));
    }
}

// Layers are resampled by the chosen routine over the whole canvas; vector layers and layers
// without pixels are left to the program.
TEST_F(ScalingProcessTest, RunResamplesRasterLayersOnly)
{
    // 200 % by 100 % turns the 2 x 1 canvas into 4 x 1, so each source pixel should appear twice
    // side by side.
    StoreRatios(200, 100, 0);
    // Type 0 repeats pixels without mixing them, which is why the expected row holds exact copies.
    StoreDword("scaling", "InterType", 0);
    ProcessRun run;
    run.selector = "scaling";
    run.width = 2;
    run.height = 1;
    const KRPixel64 p0{0x1000, 0x2000, 0x3000, kFull};
    const KRPixel64 p1{0x4000, 0x5000, 0x6000, kFull};
    std::vector<KRPixel64> layer = {p0, p1};
    // The calls keep pointers to these bounds and to the layer's pixels, so both must live until
    // RunProcess returns.
    int32_t bounds[4] = {0, 0, 2, 1};
    LayerCall raster;
    raster.bounds = bounds;
    raster.source = layer.data();
    // Left without bounds and source, this call stands for a layer that has no pixels.
    LayerCall empty;
    empty.layer = 1;
    run.calls = {raster, empty};
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_EQ(run.newWidth, 4);
    EXPECT_EQ(run.newHeight, 1);
    const std::vector<KRPixel64>& out = run.calls[0].destination;
    ASSERT_EQ(out.size(), 4u);
    const KRPixel64 expected[4] = {p0, p0, p1, p1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].r, expected[i].r);
        EXPECT_EQ(out[i].a, expected[i].a);
    }
    // The reported rectangle is the whole new canvas. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    EXPECT_EQ(std::vector<int32_t>(run.calls[0].outRect, run.calls[0].outRect + 4), (std::vector<int32_t>{0, 0, 4, 1}));
    EXPECT_TRUE(run.calls[1].result);
    EXPECT_EQ(run.calls[1].destination[0].a, 4) << "a layer without pixels is not written";

    // A vector layer reports the new canvas and gets no pixels.
    TesselLibrary& lib = TesselLibrary::Get();
    void* handle = PrepareScaling(2, 1);
    ASSERT_NE(handle, nullptr);
    int32_t w = 2, h = 1, inspect = 0;
    ASSERT_EQ(lib.phase("scaling", handle, 0, &w, &h, nullptr, nullptr, nullptr, &inspect), 1);
    // Sized for the new 4 x 1 canvas and filled with alpha 4. Source pixels are passed as well, so
    // finding the filler afterwards shows that they were not used.
    std::vector<KRPixel64> dst(4, KRPixel64{1, 2, 3, 4});
    // Starts as zeros, so a right edge of 4 can only come from the call.
    int32_t outRect[4] = {};
    int32_t action = 0, visible = 1, blend = 0, opacity = 100, mask = 0;
    char name[64] = "v";
    EXPECT_TRUE(lib.execute("scaling", handle, 0, 0, -1, 0, dst.data(), outRect, layer.data(), bounds, 1, &action,
                            &visible, &blend, &opacity, &mask, name));
    EXPECT_EQ(dst[0].a, 4);
    EXPECT_EQ(outRect[2], 4);
    EXPECT_TRUE(lib.dispose("scaling", handle));
}

TEST_F(ScalingProcessTest, VectorPointsAndBrushSizesFollowTheNewSize)
{
    TesselLibrary& lib = TesselLibrary::Get();
    for (DWORD changeBrush : {1u, 0u}) {
        SCOPED_TRACE(changeBrush);
        StoreRatios(300, 200, 0);
        StoreDword("scaling", "ChangeBrush", changeBrush);
        void* handle = PrepareScaling(100, 50);
        ASSERT_NE(handle, nullptr);
        // The factors are changed in place. Starting from 1.0 they show the bare scale, 3.0 and
        // 2.0, or stay at 1.0 when brushes are not to change.
        double sx = 1.0, sy = 1.0;
        lib.adjustScale("scaling", handle, 0, 0, &sx, &sy);
        EXPECT_EQ(sx, changeBrush ? 3.0 : 1.0);
        EXPECT_EQ(sy, changeBrush ? 2.0 : 1.0);
        EXPECT_TRUE(lib.dispose("scaling", handle));
    }
    // Doubling the width and halving the height moves the point (10, 20) to (20, 10). Both factors
    // are exact in binary, so comparing doubles for equality works.
    StoreRatios(200, 50, 0);
    void* handle = PrepareScaling(100, 100);
    ASSERT_NE(handle, nullptr);
    double x = 10.0, y = 20.0;
    EXPECT_TRUE(lib.adjustLocate("scaling", handle, 0, 0, -1, &x, &y));
    EXPECT_EQ(x, 20.0);
    EXPECT_EQ(y, 10.0);
    EXPECT_TRUE(lib.dispose("scaling", handle));
}

// A batch works its size out per image and holds it to 1 .. 8192. Its dialog offers the
// percentages of a 512 x 512 canvas, so 1600 % is the largest a batch can hold.
TEST_F(ScalingProcessTest, BatchSizesAreClampedAfterA64BitProduct)
{
    struct Case {
        int32_t width, height, ratioWidth, ratioHeight;
        int32_t newWidth, newHeight;
    };
    // 2000 at 800 % is 16000 and is cut to 8192, while 1 at 50 % drops to 0 and is raised to 1.
    // The last case stays within the limits: 10 becomes 5 and 3.
    const Case cases[] = {
        {2000, 1, 800, 50, 8192, 1},
        {30000, 3, 1600, 100, 8192, 3},
        {10, 10, 50, 30, 5, 3},
    };
    TesselLibrary& lib = TesselLibrary::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.ratioWidth);
        StoreRatios(c.ratioWidth, c.ratioHeight, 0);
        int32_t cancelled = 0;
        // Needed before batchPrepare, which opens the batch's dialog itself.
        DialogDriver driver({DialogDriver::Press(IDOK)});
        void* batch = lib.batchPrepare("scaling", nullptr, &cancelled);
        ASSERT_TRUE(driver.Finish());
        ASSERT_NE(batch, nullptr);
        // No layer calls are added; only the new size is of interest here.
        ProcessRun run;
        run.selector = "scaling";
        run.width = c.width;
        run.height = c.height;
        EXPECT_EQ(RunProcess(run, batch), 1);
        EXPECT_EQ(run.newWidth, c.newWidth);
        EXPECT_EQ(run.newHeight, c.newHeight);
        EXPECT_TRUE(lib.batchDispose("scaling", batch));
    }
}

TEST_F(ScalingProcessTest, FixedRatioLinksThePixelSpinsByTheCanvasAspect)
{
    // The size mode is not stored, so the dialog opens in pixel mode.
    StoreDword("scaling", "FixRatio", 1);
    int height = 0;
    // Both flags start as the opposite of what is expected, so the test also fails if the step
    // never runs.
    bool pixelEnabled = false, percentEnabled = true;
    TesselLibrary& lib = TesselLibrary::Get();
    // Typing 200 for a width of 400 has to set the height to 200 * 300 / 400 = 150. The second
    // step reads the items while the dialog is still open.
    void* handle = PrepareScaling(400, 300, {DialogDriver::Type(1320, 200), [&](HWND dialog) {
                                                 height = ItemInt(dialog, 1321);
                                                 pixelEnabled = IsItemEnabled(dialog, 1320);
                                                 percentEnabled = IsItemEnabled(dialog, 1273);
                                             }});
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(height, 150);
    EXPECT_TRUE(pixelEnabled);
    EXPECT_FALSE(percentEnabled) << "the percent spins are off in pixel mode";
    int32_t w = 400, h = 300, inspect = 0;
    EXPECT_EQ(lib.phase("scaling", handle, 0, &w, &h, nullptr, nullptr, nullptr, &inspect), 1);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    EXPECT_TRUE(lib.dispose("scaling", handle));
}

// The linked percentage was multiplied in 32 bits: 819200 x 5000 wrapped, and the partner fell to
// its minimum instead of following.
TEST_F(ScalingProcessTest, LinkedPercentagesDoNotWrap)
{
    // Equal percentages on both sides, so the partner must end at exactly the typed number. The
    // product 819200 * 5000 = 4096000000 is beyond a signed 32-bit integer, and 819200 % of one
    // pixel is 8192 pixels.
    StoreRatios(5000, 5000);
    int height = 0;
    void* handle = PrepareScaling(1, 1, {DialogDriver::Type(1273, 819200),
                                         [&](HWND dialog) { height = ItemInt(dialog, 1277); }});
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(height, 819200);
    EXPECT_TRUE(TesselLibrary::Get().dispose("scaling", handle));
}

TEST_F(ScalingProcessTest, TheBoundaryItemsFollowTheInterpolation)
{
    struct Case {
        int interpolation, boundary;
        bool boundaryEnabled, boundAlphaEnabled;
    };
    // The boundary list is enabled only for interpolation 2, and the bound alpha item additionally
    // needs boundary 1. For interpolations 0 and 1 both stay off, whatever boundary is selected.
    const Case cases[] = {{0, 1, false, false}, {1, 2, false, false}, {2, 0, true, false}, {2, 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interpolation << " " << c.boundary);
        // Starting from the opposite values makes a step that never ran count as a failure.
        bool boundaryEnabled = !c.boundaryEnabled, boundAlphaEnabled = !c.boundAlphaEnabled;
        void* handle = PrepareScaling(8, 8, {DialogDriver::Select(1333, c.interpolation), DialogDriver::Select(1332, c.boundary),
                                             [&](HWND dialog) {
                                                 boundaryEnabled = IsItemEnabled(dialog, 1332);
                                                 boundAlphaEnabled = IsItemEnabled(dialog, 1393);
                                             }});
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(boundaryEnabled, c.boundaryEnabled);
        EXPECT_EQ(boundAlphaEnabled, c.boundAlphaEnabled);
        EXPECT_TRUE(TesselLibrary::Get().dispose("scaling", handle));
    }
}

// The batch's dialog works on a 512 x 512 canvas and stores nothing.
TEST_F(ScalingProcessTest, TheBatchDialogOffersThePercentagesOfA512Canvas)
{
    TesselLibrary& lib = TesselLibrary::Get();
    int lower = 0, upper = 0;
    // The limits are read before the confirming step, since that one closes the dialog. The upper
    // limit follows from the canvas: 8192 / 512 = 16, which is 1600 %.
    DialogDriver driver({[&](HWND dialog) {
                             lower = UpDownLower(dialog, 1276);
                             upper = UpDownUpper(dialog, 1276);
                         },
                         DialogDriver::Press(IDOK)});
    int32_t cancelled = 0;
    void* batch = lib.batchPrepare("scaling", nullptr, &cancelled);
    ASSERT_TRUE(driver.Finish());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1600);
    // The key must be missing altogether, so even a single value written by the dialog would fail
    // this.
    HKEY key = nullptr;
    EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kTesselKey) + "\\scaling").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_TRUE(lib.batchDispose("scaling", batch));

    // Cancelling gives no batch, so there is nothing to dispose, and the flag tells this apart
    // from other reasons for a null result.
    DialogDriver cancel({DialogDriver::Press(IDCANCEL)});
    EXPECT_EQ(lib.batchPrepare("scaling", nullptr, &cancelled), nullptr);
    EXPECT_TRUE(cancel.Finish());
    EXPECT_EQ(cancelled, 1);
}

} // namespace
