/*
 * Feeds small stacks of layers to the "chan_decomp" and "chan_merge" selectors of the loaded
 * library and checks the action, name, blend and pixels handed back for them. Most tests build a
 * ProcessRun with NewRun, queue the layers in the order the program would offer them with Call,
 * and let RunProcess drive the library; the results are then read from the same queued calls. The
 * last test calls the library's entry points by hand, in the order prepare, dialog, phase,
 * execute, phase, dispose. Queued calls hold pointers to bounds and pixels, so that data has to
 * outlive the run.
 */
#include "TesselTestSupport.h"

#include <cstring>

namespace {

// Full level of a 16-bit channel here: 255 << 8 = 65280, not 65535.
constexpr uint16_t kFull = 0xFF00;

class ChannelProcessTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use the
    // library without checking the module again.
    void SetUp() override { ASSERT_NE(TesselLibrary::Get().module, nullptr); }
};

// A 2 x 2 canvas: the layer's pixels and its bounds covering all four.
struct Layer {
    // Index is y * 2 + x. Pixel 1 has four different channel values and a partial alpha, pixel 3
    // is fully transparent.
    std::vector<KRPixel64> pixels{KRPixel64{0x1000, 0x2000, 0x3000, kFull}, KRPixel64{0x4000, 0x5000, 0x6000, 0x8000},
                                  KRPixel64{kFull, 0, 0x0100, kFull}, KRPixel64{0, 0, 0, 0}};
    // Left, top, right, bottom; right and bottom lie one past the last pixel.
    int32_t full[4] = {0, 0, 2, 2};
};

// Keeps the bounds pointer and source.data() without copying, so both must stay alive and
// unresized until the run ends. Null bounds describe a layer without pixels.
LayerCall Call(int32_t layer, int32_t subLayer, const std::string& name, const int32_t* bounds,
               const std::vector<KRPixel64>& source)
{
    LayerCall call;
    call.layer = layer;
    call.subLayer = subLayer;
    call.name = name;
    call.bounds = bounds;
    call.source = source.data();
    return call;
}

// The layer count stays 3 however many calls a test queues. A sub-layer index of -1 denotes a
// layer on the outer level, not one inside another layer.
ProcessRun NewRun(const char* selector, int32_t currentLayer, int32_t currentSubLayer = -1)
{
    ProcessRun run;
    run.selector = selector;
    run.width = 2;
    run.height = 2;
    run.layerCount = 3;
    run.currentLayer = currentLayer;
    run.currentSubLayer = currentSubLayer;
    return run;
}

// The program offers the source at each index it moves to: four inserts, then the delete.
TEST_F(ChannelProcessTest, DecomposeInsertsFourChannelLayersAndDeletesTheSource)
{
    Layer x;
    ProcessRun run = NewRun("chan_decomp", 1);
    // Each insert at the current index pushes the source down by one, so X turns up at 1, 2, 3, 4
    // and again at 5. Deleting it there moves the next layer up, which is why "below" also comes
    // at index 5.
    run.calls = {Call(0, -1, "top", x.full, x.pixels), Call(1, -1, "X", x.full, x.pixels),
                 Call(2, -1, "X", x.full, x.pixels),   Call(3, -1, "X", x.full, x.pixels),
                 Call(4, -1, "X", x.full, x.pixels),   Call(5, -1, "X", x.full, x.pixels),
                 Call(5, -1, "below", x.full, x.pixels)};
    // An opacity other than 100 on the insert calls shows which new layers take it over: the table
    // below expects 50 on the alpha layer and 100 on the three colour layers.
    for (int k = 0; k < 4; ++k)
        run.calls[1 + k].opacity = 50;
    ASSERT_EQ(RunProcess(run), 1);
    EXPECT_EQ(run.calls[0].action, 0);
    struct Expected {
        const char* name;
        int32_t blend;
        int32_t opacity;
        int32_t mask;
    };
    const Expected channels[] = {{"[R]X", 2, 100, 1}, {"[G]X", 2, 100, 1}, {"[B]X", 2, 100, 1}, {"[A]X", 1, 50, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const LayerCall& c = run.calls[1 + k];
        EXPECT_TRUE(c.result);
        EXPECT_EQ(c.opacityOut, channels[k].opacity);
        // Action 2 inserts a layer at this index, 1 deletes the offered layer and 0 leaves it in
        // place.
        EXPECT_EQ(c.action, 2);
        EXPECT_EQ(c.nameOut, channels[k].name);
        EXPECT_EQ(c.blend, channels[k].blend);
        EXPECT_EQ(c.mask, channels[k].mask);
        // The source pixel is {0x4000, 0x5000, 0x6000, 0x8000}. Colour layers come out opaque with
        // one channel set; the partial alpha goes to the fourth layer alone, whose colours are
        // zero.
        const KRPixel64& p = c.destination[1];
        const KRPixel64 expected[4] = {{0x4000, 0, 0, kFull}, {0, 0x5000, 0, kFull}, {0, 0, 0x6000, kFull},
                                       {0, 0, 0, 0x8000}};
        // Compares the whole pixel at once, so a stray value in a channel that should be zero
        // fails as well.
        EXPECT_EQ(std::memcmp(&p, &expected[k], sizeof(p)), 0);
    }
    EXPECT_EQ(run.calls[5].action, 1);
    // The layer under the source must pass through with its name unchanged, even though it arrives
    // at the index just deleted.
    EXPECT_EQ(run.calls[6].action, 0);
    EXPECT_EQ(run.calls[6].nameOut, "below");
}

TEST_F(ChannelProcessTest, DecomposingAnEmptyLayerStillGivesFourEmptyLayers)
{
    Layer x;
    ProcessRun run = NewRun("chan_decomp", 0);
    for (int i = 0; i < 5; ++i)
        run.calls.push_back(Call(i, -1, "E", nullptr, x.pixels));
    ASSERT_EQ(RunProcess(run), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.calls[i].action, 2);
        // Destination buffers start out as {1, 2, 3, 4}, so a red of 1 means the library did not
        // touch the pixel.
        EXPECT_EQ(run.calls[i].destination[0].r, 1) << "nothing written";
    }
    EXPECT_EQ(run.calls[4].action, 1);
}

// The new name is the three-byte prefix plus as much of the old name as fits in 60 bytes, which
// leaves 57. A double-byte character straddling that limit is dropped whole, leaving 56.
TEST_F(ChannelProcessTest, LongNamesAreCutWithoutSplittingADoubleByteCharacter)
{
    struct Case {
        const char* what;
        std::string name;
        size_t kept;
    };
    // In the fourth case bytes 55 to 57 all read 0x82. Walking from the start pairs 55 with 56 and
    // 57 with 58, so the cut falls after 56; looking at neighbouring bytes alone could not tell
    // lead from trail. The "bb" parts are separate literals because "\xA0bb" would be read as one
    // long hex escape.
    const Case cases[] = {
        {"60 single bytes", std::string(60, 'a'), 57},
        {"a character at bytes 57 and 58", std::string(56, 'a') + "\x82\xA0" + "bb", 56},
        {"a character at bytes 56 and 57", std::string(55, 'a') + "\x82\xA0" + "bbb", 57},
        {"a trail byte that looks like a lead", std::string(54, 'a') + "\x82\x82" + "\x82\xA0" + "bb", 56},
        {"short", "abc", 3},
    };
    Layer x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRun run = NewRun("chan_decomp", 0);
        // One call is enough: the first insert already carries the shortened name, and null bounds
        // mean no pixels are needed.
        run.calls = {Call(0, -1, c.name, nullptr, x.pixels)};
        ASSERT_EQ(RunProcess(run), 1);
        EXPECT_EQ(run.calls[0].nameOut, "[R]" + c.name.substr(0, c.kept));
    }
}

// Merging back: [R]X, [G]X, [B]X, [A]X from the top, the current one any of them; each deletion
// moves the layers below up, so the program offers index 0 four times.
TEST_F(ChannelProcessTest, MergeJoinsTheFourChannelLayersIntoOne)
{
    const KRPixel64 source{0x4000, 0x5000, 0x6000, 0x8000};
    std::vector<KRPixel64> red(4, KRPixel64{source.r, 0, 0, kFull});
    std::vector<KRPixel64> green(4, KRPixel64{0, source.g, 0, kFull});
    std::vector<KRPixel64> blue(4, KRPixel64{0, 0, source.b, kFull});
    std::vector<KRPixel64> alpha(4, KRPixel64{0, 0, 0, source.a});
    // Red covers pixel 0, green pixels 0 and 1, blue pixel 3, alpha all four. The buffers are
    // filled everywhere, so a merge that ignored the bounds would bring in values where zeros are
    // expected.
    int32_t redBounds[4] = {0, 0, 1, 1};
    int32_t greenBounds[4] = {0, 0, 2, 1};
    int32_t blueBounds[4] = {1, 1, 2, 2};
    int32_t alphaBounds[4] = {0, 0, 2, 2};
    for (int current = 0; current < 4; ++current) {
        SCOPED_TRACE(current);
        ProcessRun run = NewRun("chan_merge", current);
        run.calls = {Call(0, -1, "[R]X", redBounds, red), Call(1, -1, "[G]X", greenBounds, green),
                     Call(2, -1, "[B]X", blueBounds, blue), Call(3, -1, "[A]X", alphaBounds, alpha)};
        run.calls[0].opacity = 50;
        // The indices 0 to 3 given above hold until deletions begin; from then on the next layer
        // is always the one at index 0.
        for (LayerCall& c : run.calls)
            c.laterLayer = 0;
        ASSERT_EQ(RunProcess(run), 1);
        // The first phase asks to look at the layers without changing them, since names and order
        // must be known before any is deleted. The second phase then does the merge, and both
        // return 1.
        EXPECT_EQ(run.inspectOnly, 1);
        EXPECT_EQ(run.phaseResults, (std::vector<int32_t>{1, 1}));
        // Red, green and blue are deleted once read. Alpha is offered last, so it is the layer
        // that stays and receives the joined pixels, name and blend.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(run.calls[i].action, 1);
        const LayerCall& merged = run.calls[3];
        EXPECT_EQ(merged.action, 0);
        EXPECT_EQ(merged.nameOut, "X");
        EXPECT_EQ(merged.blend, 0);
        EXPECT_EQ(std::vector<int32_t>(merged.outRect, merged.outRect + 4), (std::vector<int32_t>{0, 0, 2, 2}));
        // Pixel 0 lies in the red, green and alpha bounds but not in blue's. Red is 0x4000 at
        // opacity 50, hence 0x2000.
        const KRPixel64& p0 = merged.destination[0];
        EXPECT_EQ(p0.r, source.r / 2) << "red at opacity 50 gives half";
        EXPECT_EQ(p0.g, source.g);
        EXPECT_EQ(p0.b, 0) << "outside the blue layer's bounds";
        EXPECT_EQ(p0.a, source.a);
        // Pixel 3 lies in the blue and alpha bounds alone, so red must be 0 although the red
        // buffer holds a value there.
        const KRPixel64& p3 = merged.destination[3];
        EXPECT_EQ(p3.r, 0);
        EXPECT_EQ(p3.b, source.b);
    }
}

// The first phase still succeeds here; the refusal, with its message, comes when the second phase
// begins and the collected names are judged.
TEST_F(ChannelProcessTest, MergeRefusesWithAMessageAndChangesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> layers; // name, sub-layer index
        int32_t current;
        int32_t currentSubLayer;
        std::wstring message;
    };
    const Case cases[] = {
        {"a name of just a prefix", {{"[R]", -1}, {"[G]", -1}}, 0, -1, L"カレントレイヤーはチャンネル画像ではありません。"},
        {"no prefix", {{"X", -1}}, 0, -1, L"カレントレイヤーはチャンネル画像ではありません。"},
        {"two green layers", {{"[R]X", -1}, {"[G]X", -1}, {"[G]X", -1}, {"[B]X", -1}, {"[A]X", -1}}, 0, -1,
         L"緑チャンネル画像が重複しています。"},
        {"the others on another level", {{"[R]X", -1}, {"[G]X", 0}, {"[B]X", 1}, {"[A]X", 2}}, 0, -1,
         L"チャンネル画像が揃っていません。"},
        {"alpha above blue", {{"[R]X", -1}, {"[G]X", -1}, {"[A]X", -1}, {"[B]X", -1}}, 0, -1,
         L"αチャンネル画像は他のチャンネル画像よりも下に置いてください。"},
    };
    Layer x;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRun run = NewRun("chan_merge", c.current, c.currentSubLayer);
        // Starts at -1 so that the first outer layer gets index 0. Sub-layers do not advance it;
        // they all belong to layer 0.
        int32_t index = -1;
        for (const auto& [name, sub] : c.layers) {
            if (sub < 0)
                ++index;
            run.calls.push_back(Call(sub < 0 ? index : 0, sub, name, x.full, x.pixels));
        }
        // Must exist before RunProcess, which cannot return while the message box is open.
        MessageBoxCloser closer;
        EXPECT_EQ(RunProcess(run), 0);
        EXPECT_EQ(closer.Text(), c.message);
        // -2 marks a refusal the user has been told about, distinct from the plain 0 of a failed
        // allocation in the next test.
        EXPECT_EQ(run.phaseResults, (std::vector<int32_t>{1, -2}));
    }
}

// A merge buffer that cannot be had ends the apply before anything is written, without a message.
TEST_F(ChannelProcessTest, MergeWithoutItsBufferEndsBeforeWriting)
{
    ProcessRun run = NewRun("chan_merge", 0);
    // Both sizes fit in int32_t, but their product is 2 x 10^13 pixels. At eight bytes each that
    // is 1.6 x 10^14 bytes, more than the 128 TB address space of a 64-bit process, so the request
    // fails whatever memory the machine has.
    run.width = 2000000000;
    run.height = 10000;
    run.calls = {Call(0, -1, "[R]X", nullptr, {}), Call(1, -1, "[G]X", nullptr, {}), Call(2, -1, "[B]X", nullptr, {}),
                 Call(3, -1, "[A]X", nullptr, {})};
    // The calls carry no pixels: phase 0 writes nothing, and phase 1 must not be reached.
    for (LayerCall& c : run.calls)
        c.source = nullptr;
    TesselLibrary& lib = TesselLibrary::Get();
    int32_t cancelled = 0;
    void* handle = lib.prepare("chan_merge", run.width, run.height, 4, 0, -1, 0, 0, 1, nullptr, &cancelled, nullptr);
    ASSERT_NE(handle, nullptr);
    int32_t width = run.width;
    int32_t height = run.height;
    int32_t inspect = 0;
    ASSERT_EQ(lib.dialog("chan_merge", handle, [] { return true; }), 1); // no pass run: resets only
    EXPECT_EQ(lib.phase("chan_merge", handle, 0, &width, &height, nullptr, nullptr, nullptr, &inspect), 1);
    for (LayerCall& c : run.calls) {
        int32_t action = 0, visible = 1, blend = 0, opacity = 100, mask = 0, out[4] = {};
        // A fixed-size, zero-filled buffer that snprintf keeps terminated. Phase 0 needs the real
        // names to recognise the four channel layers.
        char name[kPluginLayerNameSize] = {};
        std::snprintf(name, sizeof(name), "%s", c.name.c_str());
        // One pixel is passed as the destination of a huge canvas, which works because phase 0
        // writes no pixels.
        KRPixel64 dummy{};
        EXPECT_TRUE(lib.execute("chan_merge", handle, 0, c.layer, -1, 0, &dummy, out, nullptr, nullptr, 0, &action,
                                &visible, &blend, &opacity, &mask, name));
    }
    // No MessageBoxCloser is active here, so a message box would hang the test rather than pass
    // unnoticed.
    EXPECT_EQ(lib.phase("chan_merge", handle, 1, &width, &height, nullptr, nullptr, nullptr, &inspect), 0);
    // The handle is still owned by the caller after a failed phase and has to be released.
    EXPECT_TRUE(lib.dispose("chan_merge", handle));
}

} // namespace
