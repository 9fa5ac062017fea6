#include <cstring>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"

namespace {

constexpr int kSide = 128;
constexpr int kMouse = 1;
constexpr int kPen = 2;

// Records the selection tools' end steps that the dispatch calls.
class ToolDocument : public DocumentWindow {
public:
    int SelectRectangle(const TabletStatus& release, bool fromHistory) override
    {
        selectRectangles.push_back(release.position);
        EXPECT_FALSE(fromHistory);
        return -1;
    }
    std::vector<VMPoint> selectRectangles;
};

class ToolDispatchTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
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
    uint32_t Advance(uint32_t state, int steps)
    {
        for (int i = 0; i < steps; i++)
            state = ~state * main.randomMultiplier;
        return state;
    }

    LayerObjectDraw* layer = nullptr;
    ToolDocument& document = *new ToolDocument();
};

TEST_F(ToolDispatchTest, LockedLayersAndDoubleClicksStartNothingButTheHandAndThePathPointTools)
{
    ASSERT_TRUE(document.AttachFrameBuffer(64, 64));
    document.UpdateScrollBars();
    ASSERT_TRUE(document.IsScrollable(0));
    struct Row {
        const char* name;
        bool locked;
        int tool;
        int barTool;
        bool doubleClick;
        int expectedMode;
    };
    const Row rows[] = {
        {"pen on a locked layer", true, -1, 0, false, -1},
        {"hand from the tool bar on a locked layer", true, -1, 20, false, -1},
        {"pen with Ctrl (hand) on a locked layer", true, 20, 0, false, 20},
        {"pen on an open layer", false, -1, 0, false, 0},
        {"double click, freehand", false, -1, 0, true, -1},
        {"double click, line", false, 1, 0, true, -1},
        {"double click, rectangle select", false, 15, 0, true, -1},
        {"double click, hand", false, 20, 0, true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        layer->editDisabled = row.locked ? 1 : 0;
        modeToolBar.currentTool = row.barTool;
        TabletStatus press = PointerAt(30.5f, 30.5f);
        press.ctrl = row.tool == 20 ? 1 : 0;
        document.ToolDown(press, kPen, row.tool, row.doubleClick);
        EXPECT_EQ(document.toolMode, row.expectedMode);
        EXPECT_EQ(document.strokeSamples != nullptr, row.expectedMode == 0);
        if (document.toolMode >= 0)
            document.ToolCancel(press);
        EXPECT_EQ(document.toolMode, -1);
    }
}

// The press moves the shared generator on by ((seed >> 16) & 15) + 1 steps and keeps the result; the
// mouse has no pressure; the eraser slots erase and the pen's eraser end turns that round.
TEST_F(ToolDispatchTest, ThePressTakesTheGeneratorThePressureSwitchesAndTheEraseMode)
{
    struct Row {
        const char* name;
        uint32_t seed;
        int source;
        int slot;
        bool eraserEnd;
        bool hasChecks;
        bool sizeCheck;
        bool densityCheck;
        bool erase;
        bool pressureSize;
        bool pressureDensity;
    };
    const Row rows[] = {
        {"mouse ignores the check boxes", 0x00000000u, kMouse, 0, false, true, true, true, false, false, false},
        {"pen takes the check boxes", 0x000F0000u, kPen, 1, false, true, false, true, false, false, true},
        {"pen without controls has both", 0x12345678u, kPen, 0, false, false, false, false, false, true, true},
        {"eraser slot 2", 0xFFFF0000u, kMouse, 2, false, false, false, false, true, false, false},
        {"eraser slot 3 with the eraser end draws", 0x00070000u, kPen, 3, true, false, false, false, false, true, true},
        {"eraser end on a drawing slot erases", 0x00080000u, kPen, 0, true, false, false, false, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main.randomState = row.seed;
        tipWindow.slot = row.slot;
        tipWindow.hasChecks = row.hasChecks;
        tipWindow.sizeCheck = row.sizeCheck;
        tipWindow.densityCheck = row.densityCheck;
        colorWindow.colors[0] = 0xFF112233;
        colorWindow.colors[1] = 0xFF445566;
        colorWindow.activeIndex = row.slot == 1 ? 1 : 0;
        TabletStatus press = PointerAt(20.5f, 20.5f, 0.5f);
        press.eraser = row.eraserEnd ? 1 : 0;
        document.ToolDown(press, row.source, 0, false);
        ASSERT_EQ(document.toolMode, 0);
        const uint32_t expected = Advance(row.seed, int((row.seed >> 16) & 15) + 1);
        EXPECT_EQ(document.strokeSeed, expected);
        EXPECT_EQ(main.randomState, expected);
        EXPECT_EQ(document.strokeTip, &tip);
        EXPECT_EQ(document.strokeErase != 0, row.erase);
        EXPECT_EQ(document.strokePressureSize != 0, row.pressureSize);
        EXPECT_EQ(document.strokePressureDensity != 0, row.pressureDensity);
        EXPECT_EQ(document.foreColor, row.slot == 1 ? 0xFF445566u : 0xFF112233u);
        EXPECT_EQ(document.backColor, row.slot == 1 ? 0xFF112233u : 0xFF445566u);
        document.ToolCancel(press);
    }
}

// A brush window that could not build its tip's mask hands out none: the dabbing tools refuse the
// press with the out-of-memory message (shown once: it silences the messages after it).
TEST_F(ToolDispatchTest, APressWithoutATipIsRefusedWithTheMemoryMessage)
{
    tipWindow.tip = nullptr;
    for (int tool : {0, 8, 11}) {
        SCOPED_TRACE(tool);
        document.ToolDown(PointerAt(20.5f, 20.5f), kMouse, tool, false);
        EXPECT_EQ(document.toolMode, -1);
        EXPECT_EQ(document.strokeSamples, nullptr);
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_EQ(messageBoxes.size(), 1u);
    }
    main.ShowError(2);
    EXPECT_EQ(messageBoxes.size(), 1u);
}

TEST_F(ToolDispatchTest, ThePressCopiesTheToolsOwnOptions)
{
    ToolOptions& o = modeToolBar.options;
    o.centreStart[3] = 1;
    o.outlineWithBrush[3] = 1;
    o.outlineAntialias[3] = 1;
    o.outlinePosition[3] = 2;
    o.polygonSides[0] = 7;
    o.polygonSides[1] = 9;
    o.effectStrength[1] = 40;
    o.effectUseMerged[1] = 1;
    o.tolerance[1] = 33;
    o.nonAdjacent[1] = 1;
    o.tolerance[0] = 12;
    o.gradationKind[0] = 2;
    o.gradationKind[1] = 4;
    o.gradationForeAlpha = 70;
    // Each area tool has its own slot in the shared arrays: blur by 15, 16, 17, 12 and anti-alias by
    // 16, 17, 12.
    const int blurs[4] = {21, 22, 23, 24};
    for (int j = 0; j < 4; j++)
        o.blurAmount[j] = blurs[j];
    o.areaAntialias[0] = 1;
    o.areaAntialias[1] = 0;
    o.areaAntialias[2] = 1;
    const TabletStatus press = PointerAt(40.5f, 40.5f);
    auto run = [&](int tool) {
        document.ToolDown(press, kMouse, tool, false);
        EXPECT_EQ(document.toolMode, tool);
        document.ToolCancel(press);
    };
    run(3);
    EXPECT_EQ(document.shapeFromCentre, 1);
    EXPECT_EQ(document.shapeBrushOutline, 1);
    EXPECT_EQ(document.shapeAntialias, 1);
    EXPECT_EQ(document.shapeOutlinePosition, 2);
    run(4);
    EXPECT_EQ(document.polygonSides, 7);
    EXPECT_EQ(document.shapeFromCentre, 0);
    run(5);
    EXPECT_EQ(document.polygonSides, 9);
    run(9);
    EXPECT_EQ(document.effectStrength, 40);
    EXPECT_EQ(document.effectUseMerged, 1);
    run(12);
    EXPECT_EQ(document.fillTolerance, 33);
    EXPECT_EQ(document.fillNonContiguous, 1);
    EXPECT_EQ(document.fillBlur, 24);
    EXPECT_EQ(document.fillAntialias, 1);
    EXPECT_EQ(document.effectUseMerged, 0); // only the effect tools sample the merged image
    run(17);
    EXPECT_EQ(document.fillTolerance, 12);
    EXPECT_EQ(document.fillNonContiguous, 0);
    EXPECT_EQ(document.fillBlur, 23);
    EXPECT_EQ(document.fillAntialias, 0);
    run(16);
    EXPECT_EQ(document.fillBlur, 22);
    EXPECT_EQ(document.fillAntialias, 1);
    run(15);
    EXPECT_EQ(document.fillBlur, 21);
    modeToolBar.editMode = 1;
    run(13);
    EXPECT_EQ(document.gradationKind, 4);
    EXPECT_EQ(document.gradationForeOpacity, 70);
    EXPECT_EQ(document.trackStart.x, 40);
    modeToolBar.editMode = 2;
    run(13);
    EXPECT_EQ(document.gradationKind, 0);
}

// A selection tool pressed on the selection draws no band; released early it selects, dragged to the
// sixth move it asks for the rectangle transform and keeps the tool to return to.
TEST_F(ToolDispatchTest, ARectangleSelectPressedInsideTheSelectionBecomesAMoveOnTheSixthMove)
{
    ASSERT_TRUE(document.AttachFrameBuffer(600, 600));
    const VMRect selected(20, 20, 60, 60);
    document.FillWorkRect(&selected, 0, 0, nullptr);
    ASSERT_GT(document.selectedCount, 0);
    modeToolBar.currentTool = 15;
    FillFramePattern(document);
    const std::vector<uint8_t> pattern = FrameBytes(document);

    struct Row {
        const char* name;
        float pressAt;
        bool bandShown;
    };
    const Row rows[] = {{"pressed inside the selection", 30.5f, false}, {"pressed outside", 80.5f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.selectRectangles.clear();
        document.ToolDown(PointerAt(row.pressAt, row.pressAt), kMouse, -1, false);
        ASSERT_EQ(document.toolMode, 15);
        EXPECT_EQ(document.selectionMoveState, row.bandShown ? 0 : 1);
        for (int i = 1; i <= 3; i++)
            document.ToolMove(PointerAt(row.pressAt + i * 5, row.pressAt + i * 4));
        EXPECT_EQ(ChangedBounds(document, pattern).IsSet(), row.bandShown);
        document.ToolUp(PointerAt(row.pressAt + 15, row.pressAt + 12));
        ASSERT_EQ(document.selectRectangles.size(), 1u);
        EXPECT_EQ(document.selectRectangles[0].x, int(row.pressAt) + 15);
        EXPECT_FALSE(ChangedBounds(document, pattern).IsSet());
        EXPECT_TRUE(modeToolBar.toolChanges.empty());
    }

    document.ToolDown(PointerAt(30.5f, 30.5f), kMouse, -1, false);
    for (int i = 1; i <= 5; i++)
        document.ToolMove(PointerAt(30.5f + i, 30.5f));
    EXPECT_TRUE(modeToolBar.toolChanges.empty());
    document.ToolMove(PointerAt(36.5f, 30.5f));
    ASSERT_FALSE(modeToolBar.toolChanges.empty());
    EXPECT_EQ(modeToolBar.toolChanges[0].first, 18);
    EXPECT_EQ(document.returnTool, 15);
    // The floating selection cannot be lifted yet: the tool bar goes back and the drag stays a
    // selection drag that no longer tries to move.
    ASSERT_EQ(modeToolBar.toolChanges.size(), 2u);
    EXPECT_EQ(modeToolBar.toolChanges[1].first, 15);
    EXPECT_EQ(document.selectionMoveState, -1);
    EXPECT_EQ(document.toolMode, 15);
    document.ToolMove(PointerAt(50.5f, 50.5f));
    EXPECT_EQ(modeToolBar.toolChanges.size(), 2u);
    document.ToolUp(PointerAt(50.5f, 50.5f));
    EXPECT_EQ(document.toolMode, -1);
    EXPECT_FALSE(ChangedBounds(document, pattern).IsSet());
}

// A transform press needs an open transform with a handle under the pointer and a text press the
// editor, which a document without a window does not have.
TEST_F(ToolDispatchTest, ATransformPressOffTheFrameAndATextPressWithNoTextStartNothing)
{
    for (int tool : {18, 19, 14}) {
        SCOPED_TRACE(tool);
        document.ToolDown(PointerAt(10.5f, 10.5f), kMouse, tool, false);
        EXPECT_EQ(document.toolMode, -1);
        EXPECT_EQ(document.transformState, 0);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

} // namespace

// A path layer turned into pixels shows its own pixels: a stroke goes there, not into the current
// path. It once went into the path, unseen, and marked the path as pixels with a record the layer
// then refused to replay.
TEST_F(ToolDispatchTest, AStrokeOnAPathLayerOfPixelsPaintsTheLayer)
{
    auto* paths = new LayerObjectPath(&document, "paths", kSide, kSide);
    paths->AddRef();
    paths->InsertSubLayer(0, new PathObject(&document, "path", kSide, kSide));
    paths->SetCurrentSubLayer(0);
    paths->SetRasterised(true);
    document.layers.InsertAt(0, paths);
    document.currentLayer = 0;
    const TabletStatus press = PointerAt(20.5f, 20.5f, 0.5f);
    document.ToolDown(press, kMouse, 0, false);
    ASSERT_EQ(document.toolMode, 0);
    EXPECT_EQ(document.strokeLayer, 0);
    EXPECT_EQ(document.strokeSubLayer, -1);
    document.ToolCancel(press);
}
