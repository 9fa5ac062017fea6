#include <cstring>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "TransformTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectDraw.h"

namespace {

constexpr int kSide = 64;
constexpr int kMouse = 1;
constexpr uint32_t kInk = 0xFF2040C0;
constexpr uint32_t kBack = 0xFFC08010;
constexpr uint32_t kRed = 0xFFFF0000;
// The gradient is sampled at pixel centres, half a pixel into a 40-pixel drag: the end pixels lie
// within about 1 % of the span (0xC0 - 0x10 in blue) of their colour.
constexpr int kEndSlack = 400;

class AreaToolTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        tip.sizeJitter = 0.0f;
        colorWindow.colors[0] = kInk;
        colorWindow.colors[1] = kBack;
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        layer = PushLayer(document, VMRect(0, 0, kSide, kSide), 0xFFFFFFFF);
        document.currentLayer = 0;
        document.RecompositeAll();
    }
    void TearDown() override
    {
        document.strokeTip = nullptr;
        delete &document;
        ToolTest::TearDown();
    }
    void Paint(const VMRect& r, uint32_t colour)
    {
        layer->ClearRect(r, colour);
        document.RecompositeAll();
    }
    std::vector<KRPixel64> LayerPixels()
    {
        std::vector<KRPixel64> out;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                out.push_back(*layer->GetPixelPointer(VMPoint(x, y)));
        return out;
    }
    KRPixel64 At(int x, int y) { return *layer->GetPixelPointer(VMPoint(x, y)); }
    static bool Same(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRPixel64)) == 0;
    }
    void Draw(int tool, const TabletStatus& press, const TabletStatus& release)
    {
        document.ToolDown(press, kMouse, tool, false);
        document.ToolUp(release);
    }
    void Select(const VMRect& r)
    {
        std::memset(document.selectionMask, 0, size_t(kSide) * kSide);
        for (int y = r.top; y < r.bottom; y++)
            std::memset(document.selectionMask + y * kSide + r.left, 255, size_t(r.right - r.left));
        document.RecountSelection(true);
    }
    KRPixel64* Plane() { return reinterpret_cast<KRPixel64*>(document.workPlane); }
    // Entries that undo would reach; undone ones stay in the history until the next push.
    int Active() const { return document.history.GetCount() - document.history.position; }

    LayerObjectDraw* layer = nullptr;
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(AreaToolTest, TheSheetsStartWithTheirOwnDefaults)
{
    const FakeModeToolBar fresh;
    const ToolOptions& o = fresh.options;
    EXPECT_EQ(o.tolerance[0], 10);
    EXPECT_EQ(o.tolerance[1], 10);
    EXPECT_EQ(o.areaAntialias[2], 1);
    EXPECT_EQ(o.blurAmount[3], 0);
    EXPECT_EQ(o.polygonSides[0], 3);
    EXPECT_EQ(o.polygonSides[1], 3);
    EXPECT_EQ(o.transformAngle, 0.0);
    EXPECT_EQ(o.gradationKind[0], 0);
    EXPECT_EQ(o.gradationForeAlpha, 100);
    EXPECT_EQ(o.gradationBackAlpha, 100);
    EXPECT_EQ(o.gradationUseBack, 1);
    const int strengths[4] = {100, 100, 50, 50};
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(o.effectStrength[j], strengths[j]) << j;
}

// Freehand, fill, gradation and effect strokes, each drawn live, undone and redone: the redo's bytes
// equal the live ones. The soft tip jitters in size and angle, so a replay that did not repeat the
// live draws from the stroke's generator would place and turn its dabs differently.
TEST_F(AreaToolTest, FillGradationAndEffectsRedoTheBytesTheyDrewLive)
{
    Paint(VMRect(0, 0, 20, kSide), kRed);
    Paint(VMRect(30, 30, 40, 40), 0x80204080);
    tip.smooth = 1;
    ASSERT_TRUE(tip.CreateRoundMask(5, 2));
    tip.sizeJitter = 3.0f;
    tip.angleJitter = 60;
    struct Row {
        const char* name;
        int tool;
        int blur;
        bool nonContiguous;
        int kind;
        bool reverse;
        bool merged;
    };
    const Row rows[] = {
        {"freehand", 0, 0, false, 0, false, false},
        {"fill", 12, 0, false, 0, false, false},        {"fill, blur 1", 12, 1, false, 0, false, false},
        {"fill, blur 3, every similar pixel", 12, 3, true, 0, false, false},
        {"gradation, linear", 13, 0, false, 0, false, false}, {"gradation, radial", 13, 0, false, 1, false, false},
        {"gradation, reflected, reversed", 13, 0, false, 2, true, false},
        {"gradation, linear plus distance", 13, 0, false, 3, false, false},
        {"blur", 8, 0, false, 0, false, false},         {"smudge", 9, 0, false, 0, false, false},
        {"smudge, merged", 9, 0, false, 0, false, true}, {"dodge", 10, 0, false, 0, false, false},
        {"burn, merged", 11, 0, false, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.blurAmount[3] = row.blur;
        modeToolBar.options.nonAdjacent[1] = row.nonContiguous;
        if (row.tool >= 8 && row.tool <= 11)
            modeToolBar.options.effectUseMerged[row.tool - 8] = row.merged;
        modeToolBar.options.gradationKind[0] = row.kind;
        modeToolBar.options.gradationReverse = row.reverse;
        const int entries = Active();
        const std::vector<KRPixel64> before = LayerPixels();
        document.ToolDown(PointerAt(10.5f, 12.5f), kMouse, row.tool, false);
        for (int i = 1; i < 12; i++)
            document.ToolMove(PointerAt(10.5f + 2 * i, 12.5f + 2 * i));
        document.ToolUp(PointerAt(34.5f, 36.5f));
        const std::vector<KRPixel64> live = LayerPixels();
        EXPECT_FALSE(Same(live, before));
        ASSERT_EQ(Active(), entries + 1);
        document.Undo();
        EXPECT_TRUE(Same(LayerPixels(), before));
        document.Redo(false);
        EXPECT_TRUE(Same(LayerPixels(), live));
        document.Undo();
    }
}

// Effect strokes that cross the edge of a layer's only tile: the redo, and the same stroke drawn again
// after the undo, find the layer cut into other tiles than the live stroke did (the undo writes back a
// rectangle of its own), yet must give the live bytes. The source beside a tile was once composited by
// other arithmetic than the source inside one, so smudges replayed 1 to 3 units apart.
TEST_F(AreaToolTest, EffectStrokesAcrossATilesEdgeReplayTheirLiveBytes)
{
    auto* edged = new LayerObjectDraw(&document, "edged", kSide, kSide);
    edged->GetBlock(VMRect(18, 16, 40, 44));
    for (int y = 16; y < 44; y++)
        for (int x = 18; x < 40; x++) {
            const KRPixel64 p{uint16_t(x * 1500), uint16_t(y * 1100), uint16_t((x ^ y) * 700),
                              uint16_t(0x4000 + y * 600)};
            edged->CopyFromBuffer(&p, VMRect(x, y, x + 1, y + 1), VMRect(x, y, x + 1, y + 1));
        }
    edged->AddRef();
    document.layers.InsertAt(0, edged);
    document.currentLayer = 0;
    document.RecompositeAll();
    tip.smooth = 1;
    ASSERT_TRUE(tip.CreateRoundMask(7, 3));
    tip.size = 7.0f;
    tip.interval = 0.2f;
    struct Row {
        const char* name;
        int tool;
        bool merged;
        bool selected;
    };
    const Row rows[] = {
        {"smudge", 9, false, false},     {"smudge, merged", 9, true, false}, {"smudge in a selection", 9, false, true},
        {"blur", 8, false, false},       {"blur in a selection", 8, false, true}, {"dodge, merged", 10, true, false},
    };
    auto pixels = [&]() {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        edged->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    };
    auto stroke = [&](int tool) {
        document.ToolDown(PointerAt(8.5f, 20.5f), kMouse, tool, false);
        for (int i = 1; i < 16; i++)
            document.ToolMove(PointerAt(8.5f + 3 * i, 20.5f + 1.5f * i));
        document.ToolUp(PointerAt(56.5f, 44.5f));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.effectUseMerged[row.tool - 8] = row.merged;
        if (row.selected) {
            for (int y = 0; y < kSide; y++)
                for (int x = 0; x < kSide; x++)
                    document.selectionMask[y * kSide + x] = uint8_t(x < 10 ? 0 : x < 50 ? 255 : 128);
            document.RecountSelection(true);
        } else {
            document.ClearSelectionMask(false);
        }
        const std::vector<KRPixel64> before = pixels();
        stroke(row.tool);
        const std::vector<KRPixel64> live = pixels();
        ASSERT_FALSE(Same(live, before));
        document.Undo();
        ASSERT_TRUE(Same(pixels(), before));
        document.Redo(false);
        EXPECT_TRUE(Same(pixels(), live)) << "redone";
        document.Undo();
        stroke(row.tool);
        EXPECT_TRUE(Same(pixels(), live)) << "drawn again";
        document.Undo();
    }
}

// An effect stroke on the merged image, redone while another layer is current: the stroke so far must
// still be laid over its own layer in the source, as it was live, not over the current one.
TEST_F(AreaToolTest, AMergedEffectRedoneUnderAnotherCurrentLayerReadsItsOwnLayer)
{
    Paint(VMRect(0, 0, 30, kSide), kRed);
    PushLayer(document, VMRect(40, 0, kSide, kSide), 0x80204080);
    document.currentLayer = 1;
    document.RecompositeAll();
    modeToolBar.options.effectUseMerged[1] = 1;
    auto pixels = [&]() {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    };
    document.ToolDown(PointerAt(10.5f, 20.5f), kMouse, 9, false);
    for (int i = 1; i < 12; i++)
        document.ToolMove(PointerAt(10.5f + 4 * i, 20.5f + i));
    document.ToolUp(PointerAt(58.5f, 32.5f));
    const std::vector<KRPixel64> live = pixels();
    document.currentLayer = 0;
    document.Undo();
    document.Redo(false);
    EXPECT_TRUE(Same(pixels(), live));
}

// A flood fill under protected opacity colours the transparent pixels it reaches and leaves them
// transparent; a quarter turn of the layer, committed and undone, must give that colour back.
TEST_F(AreaToolTest, UndoingATurnAfterAProtectedFillGivesBackTheColourUnderAlphaZero)
{
    ASSERT_TRUE(ShowTransformDocument(main, document, kSide));
    layer->ClearRect(VMRect(0, 0, kSide, kSide), 0x00000000);
    layer->ClearRect(VMRect(24, 20, 40, 30), kRed);
    ASSERT_EQ(document.SetLayerProtectOpacity(-1, 1, false), 0);
    modeToolBar.options.tolerance[1] = 0;
    Draw(12, PointerAt(5.5f, 5.5f), PointerAt(5.5f, 5.5f));
    auto pixels = [&]() {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    };
    const std::vector<KRPixel64> filled = pixels();
    ASSERT_EQ(filled[5 * kSide + 5].a, 0);
    ASSERT_NE(filled[5 * kSide + 5].b, 0) << "the fill coloured the transparent pixel";
    ASSERT_TRUE(document.BeginTransform());
    document.RotateTransform90(true);
    ASSERT_TRUE(document.CommitTransform());
    document.Undo();
    EXPECT_TRUE(Same(pixels(), filled));
    main.activeDocument = nullptr;
}

TEST_F(AreaToolTest, AFillStaysInsideTheSelectionAndRecordsNothingFromOutsideIt)
{
    modeToolBar.options.areaAntialias[2] = 0;
    Paint(VMRect(0, 0, 20, kSide), kRed);
    Select(VMRect(10, 10, 30, 30));
    const std::vector<KRPixel64> before = LayerPixels();
    for (bool nonContiguous : {false, true}) {
        SCOPED_TRACE(nonContiguous ? "every similar pixel" : "connected region");
        modeToolBar.options.nonAdjacent[1] = nonContiguous;
        document.modified = 0;
        Draw(12, PointerAt(40.5f, 40.5f), PointerAt(40.5f, 40.5f));
        EXPECT_EQ(Active(), 0);
        EXPECT_EQ(document.modified, 0);
        EXPECT_TRUE(Same(LayerPixels(), before));
    }
    for (bool nonContiguous : {false, true}) {
        SCOPED_TRACE(nonContiguous ? "every similar pixel, inside" : "connected region, inside");
        modeToolBar.options.nonAdjacent[1] = nonContiguous;
        Draw(12, PointerAt(15.5f, 15.5f), PointerAt(15.5f, 15.5f));
        EXPECT_EQ(At(15, 15).r, 0x20 << 8); // red, selected
        EXPECT_EQ(At(19, 29).r, 0x20 << 8);
        EXPECT_EQ(At(9, 15).r, 0xFF00);     // red, outside the selection
        EXPECT_EQ(At(15, 30).g, 0);
        EXPECT_EQ(At(25, 15).g, 0xFF00);    // selected but white
        document.Undo();
    }
}

// The soft edge grows the area by (blur + 1) / 2 pixels: blur 1 reaches one pixel over a disc of
// reach 1, blur 2 one pixel over radius 1.5 (every neighbour at full weight, so a softer step).
TEST_F(AreaToolTest, FillBlurGrowsTheAreaAndSoftensTheEdge)
{
    modeToolBar.options.areaAntialias[2] = 0;
    Paint(VMRect(0, 0, 20, kSide), kRed);
    uint16_t edge[3] = {};
    for (int blur = 0; blur <= 2; blur++) {
        SCOPED_TRACE(blur);
        modeToolBar.options.blurAmount[3] = blur;
        Draw(12, PointerAt(5.5f, 30.5f), PointerAt(5.5f, 30.5f));
        EXPECT_EQ(At(10, 30).r, 0x20 << 8);
        EXPECT_EQ(At(21, 30).r, 0xFF00);
        edge[blur] = At(20, 30).b;
        document.Undo();
    }
    EXPECT_EQ(edge[0], 0xFF00);
    // White under the ink (blue 0xC0) at coverage 77 (blur 1) and 85 (blur 2) of 255.
    EXPECT_LT(edge[1], 0xFF00);
    EXPECT_LT(edge[2], edge[1]);
}

// A red wall at column 12 on white: the fill from its left side paints the same pixels whatever an
// earlier operation left in the work mask (leftover 1 bytes once let it through the wall).
TEST_F(AreaToolTest, AFillBesideAWallIgnoresLeftoverWorkMaskBytes)
{
    modeToolBar.options.areaAntialias[2] = 0;
    modeToolBar.options.nonAdjacent[1] = 0;
    Paint(VMRect(12, 0, 13, kSide), kRed);
    uint8_t* work = document.selectionMask + document.maskPlaneSize;
    std::memset(work, 0, size_t(kSide) * kSide);
    Draw(12, PointerAt(3.5f, 3.5f), PointerAt(3.5f, 3.5f));
    const std::vector<KRPixel64> clean = LayerPixels();
    EXPECT_EQ(At(11, 40).r, 0x20 << 8);
    EXPECT_EQ(At(13, 40).r, 0xFF00);
    document.Undo();
    for (const uint8_t stale : {uint8_t(1), uint8_t(127), uint8_t(255)}) {
        SCOPED_TRACE(stale);
        std::memset(work, stale, size_t(kSide) * kSide);
        Draw(12, PointerAt(3.5f, 3.5f), PointerAt(3.5f, 3.5f));
        EXPECT_TRUE(Same(LayerPixels(), clean));
        document.Undo();
    }
}

TEST_F(AreaToolTest, TheEraserEndErasesWithTheFillButNotWithTheGradation)
{
    TabletStatus pen = PointerAt(30.5f, 30.5f);
    pen.eraser = 1;
    Draw(12, pen, pen);
    EXPECT_EQ(At(30, 30).a, 0);
    document.Undo();
    TabletStatus end = PointerAt(50.5f, 30.5f);
    end.eraser = 1;
    Draw(13, pen, end);
    EXPECT_EQ(At(30, 30).a, 0xFF00);
    EXPECT_NEAR(At(30, 30).r, 0x20 << 8, kEndSlack);
}

TEST_F(AreaToolTest, GradationEndsAndRecord)
{
    // A click does nothing.
    Draw(13, PointerAt(20.5f, 20.5f), PointerAt(20.5f, 20.5f));
    EXPECT_EQ(Active(), 0);

    struct Row {
        const char* name;
        int kind;
        bool reverse;
        bool useBack;
        uint32_t atStart;
        uint32_t atEnd;
    };
    const Row rows[] = {
        {"linear", 0, false, true, kInk, kBack},
        {"reflected: B at both ends", 2, false, true, kBack, kBack},
        {"linear plus distance: B at both ends", 3, false, true, kBack, kBack},
        {"reversed", 0, true, true, kBack, kInk},
        {"reversed without the background colour", 0, true, false, kBack, kBack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.gradationKind[0] = row.kind;
        modeToolBar.options.gradationReverse = row.reverse;
        modeToolBar.options.gradationUseBack = row.useBack;
        Draw(13, PointerAt(10.5f, 30.5f), PointerAt(50.5f, 30.5f));
        EXPECT_NEAR(At(10, 30).b, (row.atStart & 0xFF) << 8, kEndSlack);
        EXPECT_NEAR(At(50, 30).b, (row.atEnd & 0xFF) << 8, kEndSlack);
        // The gradation covers the canvas: its undo saves the whole layer area.
        auto* saved = dynamic_cast<SetImageDocumentHistoryProc*>(document.history.GetEntry(0)->undoSteps[0]);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->rect.left, 0);
        EXPECT_EQ(saved->rect.top, 0);
        EXPECT_EQ(saved->rect.right, kSide);
        EXPECT_EQ(saved->rect.bottom, kSide);
        document.Undo();
    }
}

class EffectSourceTest : public AreaToolTest {
protected:
    void Begin(int mode)
    {
        document.toolMode = mode;
        document.strokeTip = &tip;
        document.strokeLayer = 0;
        document.strokeSubLayer = -1;
        document.strokeErase = 0;
        document.effectUseMerged = 0;
        document.strokeRect = VMRect(0, 0, kSide, kSide);
        KRPixel64Fill(document.strokeBuffer, kSide, kSide, 0, 0, 0, kSide, kSide);
    }
    void TearDown() override
    {
        document.toolMode = -1;
        AreaToolTest::TearDown();
    }
};

TEST_F(EffectSourceTest, BlurAveragesVisibleNeighboursInsideTheCanvasOnly)
{
    Paint(VMRect(0, 0, kSide, kSide), 0);
    Begin(8);
    // Over transparent pixels a blur dab draws nothing.
    ASSERT_TRUE(document.PrepareEffectSource(20, 20, 24, 24));
    KRPixel64 dab = {0, 0, 0, 65280};
    EXPECT_FALSE(document.ComputeEffectPixel(22, 22, dab));

    // At the left edge the row above's last pixel is no neighbour.
    Paint(VMRect(0, 0, 8, 8), 0xFFFFFFFF);
    Paint(VMRect(kSide - 1, 0, kSide, 1), kRed);
    ASSERT_TRUE(document.PrepareEffectSource(0, 0, 3, 3));
    ASSERT_TRUE(document.PrepareEffectSource(kSide - 3, 0, kSide - 1, 3));
    dab = {0, 0, 0, 32640};
    ASSERT_TRUE(document.ComputeEffectPixel(0, 1, dab));
    EXPECT_EQ(dab.g, 0xFF00);
    EXPECT_EQ(dab.a, 32640);
    // Half of the neighbours transparent: the colour stays, the alpha is the mean.
    Paint(VMRect(0, 0, 8, 8), 0);
    Paint(VMRect(4, 0, 8, 8), 0xFF0000FF);
    ASSERT_TRUE(document.PrepareEffectSource(2, 2, 6, 6));
    dab = {0, 0, 0, 65280};
    ASSERT_TRUE(document.ComputeEffectPixel(4, 4, dab));
    EXPECT_EQ(dab.b, 0xFF00);
    EXPECT_EQ(dab.a, 65280); // only the six visible pixels count
}

TEST_F(EffectSourceTest, SmudgeReadsOneStepBeyondTheDabAndCarriesItsSource)
{
    ASSERT_TRUE(tip.CreateRoundMask(20, -1));
    tip.size = 20.0f;
    tip.interval = 0.1f;
    Begin(9);
    Paint(VMRect(33, 20, 34, 21), kRed); // 3 pixels right of the dab's last column
    Paint(VMRect(34, 21, 35, 22), kRed); // 4 pixels right
    for (int x = 0; x < kSide; x++)
        Plane()[21 * kSide + x] = KRPixel64{1, 1, 1, 1};
    ASSERT_TRUE(document.PrepareEffectSource(10, 10, 30, 30));
    EXPECT_EQ(Plane()[20 * kSide + 33].g, 0);
    EXPECT_EQ(Plane()[20 * kSide + 33].a, 0xFF00);
    EXPECT_EQ(Plane()[21 * kSide + 34].a, 1); // beyond the margin: untouched
    document.smudgeFrom[0] = 31;
    document.smudgeFrom[1] = 20;
    document.smudgeTo[0] = 29;
    document.smudgeTo[1] = 20;
    KRPixel64 dab = {0, 0, 0, 32640};
    ASSERT_TRUE(document.ComputeEffectPixel(31, 20, dab)); // reads (33, 20)
    EXPECT_EQ(dab.r, 0xFF00);
    EXPECT_EQ(dab.g, 0);
    EXPECT_EQ(dab.a, 32640);
    dab = {0, 0, 0, 65280};
    document.smudgeFrom[0] = 0;
    document.smudgeTo[0] = 10;
    EXPECT_FALSE(document.ComputeEffectPixel(5, 20, dab)); // source off the canvas
}

TEST_F(EffectSourceTest, DodgeAndBurnAnOpaqueHalfIntensityChannel)
{
    Paint(VMRect(40, 40, 50, 50), 0);
    // 0x80 << 8 is 32768, a hair above half; exactly half of 65280 is 32640.
    layer->ClearRect(VMRect(10, 10, 11, 11), 0xFF000000);
    const_cast<KRPixel64*>(layer->GetPixelPointer(VMPoint(10, 10)))->r = 32640;
    struct Row {
        int mode;
        uint16_t red;
    };
    for (const Row& row : {Row{10, 65280}, Row{11, 0}}) {
        SCOPED_TRACE(row.mode);
        Begin(row.mode);
        ASSERT_TRUE(document.PrepareEffectSource(8, 8, 12, 12));
        KRPixel64 dab = {0, 0, 0, 65280};
        ASSERT_TRUE(document.ComputeEffectPixel(10, 10, dab));
        EXPECT_EQ(dab.r, row.red);
        EXPECT_EQ(dab.a, 65280);
        ASSERT_TRUE(document.PrepareEffectSource(42, 42, 44, 44));
        EXPECT_FALSE(document.ComputeEffectPixel(43, 43, dab)); // transparent: untouched
    }
}

TEST_F(EffectSourceTest, WithoutTheMergedImageTheSourceOutsideTheStrokesRectangleIsClear)
{
    Begin(8);
    document.strokeRect = VMRect(10, 10, 20, 20);
    ASSERT_TRUE(document.PrepareEffectSource(15, 15, 25, 25));
    EXPECT_EQ(Plane()[15 * kSide + 15].a, 0xFF00);
    EXPECT_EQ(Plane()[15 * kSide + 22].a, 0);
    // With it, the composite is read wherever the dab lies.
    document.effectUseMerged = 1;
    ASSERT_TRUE(document.PrepareEffectSource(15, 15, 25, 25));
    EXPECT_EQ(Plane()[15 * kSide + 22].a, 0xFF00);
    // Outside the effect modes both callbacks leave the dab alone.
    document.toolMode = 0;
    KRPixel64 dab = {1, 2, 3, 4};
    EXPECT_TRUE(document.PrepareEffectSource(-50, -50, -40, -40));
    EXPECT_TRUE(document.ComputeEffectPixel(5, 5, dab));
    EXPECT_EQ(dab.a, 4);
}

} // namespace
