#include <windows.h>

#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "document/PathLayerTestSupport.h"
#include "tests/support/ArrayRequests.h"
#include "../CanvasSample.h"

namespace {

// What the canvas asked of the system cursor.
struct CursorRequest {
    int request;
    POINT point;
};
std::vector<CursorRequest> cursorRequests;

void RecordCursor(int request, HWND, POINT point)
{
    cursorRequests.push_back(CursorRequest{request, point});
}

// A path layer on top of a 200 x 150 image, viewed in a 300 x 200 frame buffer.
class PathToolsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 200, 150));
        ASSERT_TRUE(document.AttachFrameBuffer(300, 200));
        layer = new LayerObjectPath(&document, "paths", 200, 150);
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        savedCursor = AppSystemCursor;
        AppSystemCursor = RecordCursor;
        cursorRequests.clear();
        modeToolBar.options.snapToPath = 0;
        modeToolBar.options.snapToGrid = 0;
    }
    void TearDown() override
    {
        AppSystemCursor = savedCursor;
        document.HoldEditedPath(nullptr);
        delete &document;
        AppTest::TearDown();
    }
    // Appends the path to the layer; its index.
    int AddPath(PathObject* path)
    {
        const int index = layer->GetSubLayerCount();
        layer->InsertSubLayer(index, path);
        return index;
    }
    PathObject* Straight(std::initializer_list<std::pair<float, float>> xy)
    {
        return MakeStraightPath(document, "path", 200, 150, xy, nullptr);
    }
    // The path becomes the edited one, its overlay of the edit mode shown.
    void Edit(int subLayer, int overlay)
    {
        ASSERT_EQ(document.SelectSubLayer(0, subLayer, false, true, false, false, true), 0);
        ASSERT_NE(document.editPathObject, nullptr);
        if (overlay >= 0)
            ASSERT_TRUE(document.ShowPathOverlay(overlay));
    }
    // A press at the canvas point, its window point from the view.
    TabletStatus At(double x, double y) { return CanvasSample(document, x, y); }
    int Begin(TabletStatus sample, int tool) { return document.BeginPathTool(sample, 1, tool); }

    DocumentWindow& document = *new DocumentWindow();
    LayerObjectPath* layer = nullptr;
    void (*savedCursor)(int, HWND, POINT) = nullptr;
};

TEST_F(PathToolsTest, ToolsTurnIntoPathModes)
{
    AddPath(Straight({{20, 20}, {60, 20}, {60, 60}, {20, 60}}));
    const struct {
        int tool;
        bool fillOverlay;
        int mode;
    } rows[] = {
        {0, false, 21}, {1, false, 22}, {2, false, 23},  {3, false, 24},  {4, false, 25},  {5, false, 26},
        {6, false, 27}, {7, false, 28}, {12, false, 29}, {12, true, 31},  {13, false, 30}, {13, true, 32},
        {15, false, 34}, {16, false, 35}, {18, false, 18}, {19, false, 19}, {8, false, -1}, {14, false, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        document.pathOverlayShown[1] = row.fillOverlay ? 1 : 0;
        // Far from the path: nothing to grab.
        EXPECT_EQ(Begin(At(150, 120), row.tool), row.mode);
    }
    document.pathOverlayShown[1] = 0;
}

TEST_F(PathToolsTest, PointsAndHandlesAreGrabbedSixWindowPixelsOffAndOverlapsAlternate)
{
    PathObject* path = Straight({{50, 50}, {150, 50}});
    // A curved segment whose out handle lies 3 pixels from its point.
    path->points[0].point.straight = 0;
    path->points[0].point.outX = 53.0f;
    path->points[1].point.inX = 120.0f;
    path->points[0].dirty = path->points[1].dirty = 1;
    path->Rebuild(1.0, true);
    Edit(AddPath(path), 0);

    // 6 window pixels at 100 % (and at 200 %, 3 canvas pixels), not 7.
    for (const int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        document.zoom = zoom;
        TabletStatus press = At(50, 50);
        press.windowPosition.y += 6;
        document.pathSelectStatus = PathSelectStatus();
        EXPECT_EQ(document.BeginPathPointDrag(press, 22), 36);
        EXPECT_EQ(document.pathSelectStatus.part, kPathHitPoint);
        press.windowPosition.y += 1;
        document.pathSelectStatus = PathSelectStatus();
        EXPECT_EQ(document.BeginPathPointDrag(press, 22), -1);
    }
    document.zoom = 100;

    // On the point: the point, then its handle, then the point again; the segment under both and the
    // handle line never win.
    document.pathSelectStatus = PathSelectStatus();
    const int expected[] = {kPathHitPoint, kPathHitOutHandle, kPathHitPoint};
    for (const int part : expected) {
        ASSERT_EQ(Begin(At(51, 50), 1), 36);
        EXPECT_EQ(document.pathSelectStatus.point, 0);
        EXPECT_EQ(document.pathSelectStatus.part, part);
        EXPECT_EQ(document.savedPoints.GetCount(), 1);
    }
    // The second press on the same hit knows it was the selected one.
    EXPECT_EQ(document.dragHitWasSelected, 0);
    document.pathSelectStatus.part = kPathHitPoint;
    ASSERT_EQ(Begin(At(51, 50), 1), 36);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitOutHandle);
}

// A click that moves nothing on the point that was already the edited one lets go of that point; the
// path stays edited and its overlay comes back.
TEST_F(PathToolsTest, ASecondClickOnTheEditedPointLetsGoOfIt)
{
    Edit(AddPath(Straight({{20, 20}, {80, 20}, {80, 60}})), 0);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        document.pathSelectStatus = PathSelectStatus();
        document.pathSelectStatus.layer = 0;
        document.pathSelectStatus.subLayer = 0;
        document.pathSelectStatus.point = selected ? 1 : 2;
        document.pathSelectStatus.part = kPathHitPoint;
        const TabletStatus click = At(80, 20);
        document.ToolDown(click, 1, 1, false);
        ASSERT_EQ(document.toolMode, 36);
        EXPECT_EQ(document.dragHitWasSelected, selected ? 1 : 0);
        document.ToolUp(click);
        EXPECT_EQ(document.toolMode, -1);
        EXPECT_EQ(document.pathSelectStatus.subLayer, 0);
        EXPECT_EQ(document.pathSelectStatus.point, selected ? -1 : 1);
        EXPECT_EQ(document.pathSelectStatus.part, selected ? kPathHitPending : kPathHitPoint);
        EXPECT_EQ(document.dragHitWasSelected, 0);
        EXPECT_EQ(document.pathOverlayDrawn[0], 1);
    }
}

TEST_F(PathToolsTest, SegmentPressesNearAnEndGrabThatEndAndRectangleCornersKeepTheirNeighbours)
{
    // One straight segment 150 pixels long: 0.01 and 0.99 are 1.5 pixels in from its ends... too near
    // for a point test to tell; a long one puts them 10 pixels in.
    const int open = AddPath(Straight({{0, 100}, {1000, 100}}));
    Edit(open, 0);
    const struct {
        double x;
        int point, part, saved, savedPoint;
    } rows[] = {
        {10.0, 0, kPathHitPoint, 1, 0},
        {990.0, 1, kPathHitPoint, 1, 1},
        {500.0, 0, kPathHitSegment, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        document.pathSelectStatus = PathSelectStatus();
        document.zoom = 100;
        TabletStatus press = At(row.x, 100);
        ASSERT_EQ(document.BeginPathPointDrag(press, 22), 36);
        EXPECT_EQ(document.pathSelectStatus.point, row.point);
        EXPECT_EQ(document.pathSelectStatus.part, row.part);
        ASSERT_EQ(document.savedPoints.GetCount(), row.saved);
        EXPECT_EQ(document.savedPoints[0].point.x, document.editPathObject->points[row.savedPoint].point.x);
        EXPECT_EQ(document.dragToolMode, -1);
    }

    // A closed rectangle: a corner saves the corners before and after it.
    PathObject* box = Straight({{20, 20}, {80, 20}, {80, 60}, {20, 60}});
    for (int i = 0; i < 4; i++)
        box->points[i].point.handleMode = kPathHandleCorner;
    box->Rebuild(1.0, true);
    document.HidePathOverlay(0);
    Edit(AddPath(box), 0);
    document.pathSelectStatus = PathSelectStatus();
    ASSERT_EQ(document.BeginPathPointDrag(At(20, 20), 23), 36);
    EXPECT_EQ(document.dragToolMode, 23);
    EXPECT_EQ(document.dragFirstPoint, 3);
    EXPECT_EQ(document.dragLastPoint, 1);
    ASSERT_EQ(document.savedPoints.GetCount(), 3);
    EXPECT_EQ(document.savedPoints[0].point.y, 60.0f);
    EXPECT_EQ(document.savedPoints[1].point.x, 20.0f);
    EXPECT_EQ(document.savedPoints[2].point.x, 80.0f);
    EXPECT_EQ(document.dragAnchor[0], 20.0);
    // The ellipse tool drags every point around the centroid.
    document.pathSelectStatus = PathSelectStatus();
    ASSERT_EQ(document.BeginPathPointDrag(At(80, 60), 27), 36);
    EXPECT_EQ(document.savedPoints.GetCount(), 4);
    EXPECT_EQ(document.dragCentre[0], 50.0);
    EXPECT_EQ(document.dragCentre[1], 40.0);
}

// A drag keeps copies of what it changes for its cancel and its undo; without them it would put
// default points back, so a grab whose copies cannot be stored does not start.
TEST_F(PathToolsTest, AGrabWhoseCopiesCannotBeKeptIsRefusedWithNothingChanged)
{
    PathObject* box = Straight({{20, 20}, {80, 20}, {80, 60}, {20, 60}});
    for (int i = 0; i < 4; i++)
        box->points[i].point.handleMode = kPathHandleCorner;
    box->Rebuild(1.0, true);
    box->fillMode = kPathFillGradation;
    box->gradationStart.x = box->gradationStart.y = 40.0f;
    box->gradationEnd.x = box->gradationEnd.y = 50.0f;
    Edit(AddPath(box), 0);
    PathSelectStatus before;
    before.layer = 0;
    before.subLayer = 0;
    before.point = 2;
    before.part = kPathHitPoint;
    document.pathSelectStatus = before;

    // The candidate list gets its one block; the four copies of the ellipse drag get none.
    RefuseArrayRequestsAfter(1);
    const int refused = document.BeginPathPointDrag(At(20, 20), 27);
    StopRefusingArrayRequests();
    EXPECT_EQ(refused, -1);
    EXPECT_GT(RefusedArrayRequestCount(), 0);
    EXPECT_TRUE(document.pathSelectStatus.IsSamePoint(before));
    EXPECT_EQ(document.dragToolMode, -1);
    EXPECT_EQ(document.savedPoints.GetCount(), 0);
    ASSERT_EQ(document.BeginPathPointDrag(At(20, 20), 27), 36);
    EXPECT_EQ(document.savedPoints.GetCount(), 4);

    document.HidePathOverlay(0);
    ASSERT_TRUE(document.ShowPathOverlay(1));
    document.savedGradations.SetSize(0);
    RefuseArrayRequestsAfter(0);
    const int gradation = document.BeginGradationDrag(At(50, 50));
    StopRefusingArrayRequests();
    EXPECT_EQ(gradation, -1);
    EXPECT_EQ(document.gradationDragPart, -1);
    EXPECT_EQ(document.BeginGradationDrag(At(50, 50)), 33);
    EXPECT_EQ(document.gradationDragPart, 1);
}

TEST_F(PathToolsTest, BothGradationEndsUnderThePointerGrabTheEndAndKeepIt)
{
    PathObject* box = Straight({{20, 20}, {80, 20}, {80, 60}, {20, 60}});
    for (int i = 0; i < 4; i++)
        box->points[i].point.handleMode = kPathHandleCorner;
    box->Rebuild(1.0, true);
    box->fillMode = kPathFillGradation;
    box->gradationStart.x = 40.0f;
    box->gradationStart.y = 40.0f;
    box->gradationEnd.x = 43.0f;
    box->gradationEnd.y = 40.0f;
    Edit(AddPath(box), 1);
    for (int press = 0; press < 2; press++) {
        SCOPED_TRACE(press);
        EXPECT_EQ(Begin(At(41, 40), 13), 33);
        EXPECT_EQ(document.gradationDragPart, 1);
        ASSERT_EQ(document.savedGradations.GetCount(), 1);
        EXPECT_EQ(document.savedGradations[0].endX, 43.0f);
    }
    // A cancelled drag puts the line back as the press found it, under the gradation tool's overlay.
    modeToolBar.currentTool = 13;
    document.ToolDown(At(41, 40), 1, 13, false);
    ASSERT_EQ(document.toolMode, 33);
    box->gradationEnd.x = 70.0f;
    box->gradationStart.y = 10.0f;
    document.ToolCancel(At(60, 40));
    EXPECT_EQ(document.toolMode, -1);
    EXPECT_EQ(box->gradationEnd.x, 43.0f);
    EXPECT_EQ(box->gradationStart.y, 40.0f);
    EXPECT_EQ(document.pathOverlayDrawn[1], 1);
    // Away from the line: no grab, and no part is kept for the next press.
    EXPECT_EQ(Begin(At(60, 50), 13), 32);
    EXPECT_EQ(document.gradationDragPart, -1);
}

TEST_F(PathToolsTest, ShiftPressSnapsOntoTheNearerEndOfAnotherPathsSegmentAndMarksAnOpenEnd)
{
    AddPath(Straight({{20, 20}, {60, 20}}));
    AddPath(Straight({{20, 80}, {120, 80}}));
    modeToolBar.options.pathConnect = 1;
    struct Row {
        const char* name;
        uint8_t option, alt;
        bool snaps;
    };
    const Row rows[] = {
        {"option on", 1, 0, true},
        {"option on, Alt", 1, 1, false},
        {"option off", 0, 0, false},
        {"option off, Alt", 0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.snapToPath = row.option;
        cursorRequests.clear();
        TabletStatus press = At(80, 80); // 0.6 along the second path
        press.shift = 1;
        press.alt = row.alt;
        ASSERT_EQ(document.BeginPathTool(press, 1, 1), 22);
        EXPECT_EQ(document.pathSelectStatus.subLayer, 1);
        EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
        if (!row.snaps) {
            EXPECT_EQ(press.x, 80.0f);
            EXPECT_FALSE(document.snapEndIndex.IsValid());
            EXPECT_TRUE(cursorRequests.empty());
            continue;
        }
        EXPECT_EQ(press.x, 120.0f);
        EXPECT_EQ(press.position.x, 120);
        EXPECT_EQ(document.snapEndIndex.layer, 0);
        EXPECT_EQ(document.snapEndIndex.subLayer, 1);
        EXPECT_EQ(document.snapEndIndex.point, 1);
        const VMPoint window = document.CanvasToWindow(120, 80);
        EXPECT_EQ(press.windowPosition.x, window.x);
        ASSERT_EQ(cursorRequests.size(), 1u);
        EXPECT_EQ(cursorRequests[0].request, kAppCursorMove);
        EXPECT_EQ(cursorRequests[0].point.x, window.x);
        EXPECT_EQ(cursorRequests[0].point.y, window.y);
    }
    // Without Shift the press lands on the segment where it was; connecting off, no end is marked.
    modeToolBar.options.snapToPath = 1;
    modeToolBar.options.pathConnect = 0;
    TabletStatus press = At(80.4, 81);
    press.shift = 1;
    ASSERT_EQ(document.BeginPathTool(press, 1, 1), 22);
    EXPECT_FALSE(document.snapEndIndex.IsValid());
    press = At(80.4, 81);
    ASSERT_EQ(document.BeginPathTool(press, 1, 1), 22);
    EXPECT_NEAR(press.y, 80.0f, 1e-4);
    // A freehand press with the pen offsets the pen's samples instead of moving the cursor.
    cursorRequests.clear();
    document.tabletOffset = VMPoint(0, 0);
    press = At(80.4, 83);
    const VMPoint before = press.windowPosition;
    ASSERT_EQ(document.BeginPathTool(press, 2, 0), 21);
    EXPECT_TRUE(cursorRequests.empty());
    EXPECT_EQ(document.tabletOffset.y, press.windowPosition.y - before.y);
    EXPECT_NE(document.tabletOffset.y, 0);
    document.tabletOffset = VMPoint(0, 0);
}

// The moves of the line and shape tools: onto a control point of the tool's layer with pointsOnly,
// onto the segment without; the start sub-layer (the path being joined) is left out.
TEST_F(PathToolsTest, MovesSnapOntoThePointsOrThePlaceOfThePathUnderThem)
{
    AddPath(Straight({{20, 80}, {120, 80}}));
    modeToolBar.options.snapToPath = 1;
    document.strokeLayer = 0;
    const struct {
        const char* name;
        bool pointsOnly;
        int startSubLayer;
        bool moved;
        float x, y;
    } rows[] = {
        {"points only", true, -1, true, 120.0f, 80.0f},
        {"on the segment", false, -1, true, 100.5f, 80.0f},
        {"start sub-layer left out", true, 0, false, 100.5f, 80.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TabletStatus move = At(100.5, 80.5);
        EXPECT_EQ(document.SnapToPath(move, row.pointsOnly, row.startSubLayer, false), row.moved);
        EXPECT_NEAR(move.x, row.x, 1e-3);
        EXPECT_NEAR(move.y, row.y, 1e-3);
        EXPECT_EQ(move.position.x, int32_t(row.x));
        if (row.moved)
            EXPECT_EQ(move.windowPosition.x, document.CanvasToWindow(move.x, move.y).x);
    }
}

// A selection tool's press on a selected point grabs every selected point of the layer, in path order;
// elsewhere, or with Shift, the selection tool works as usual.
TEST_F(PathToolsTest, APressOnASelectedPointGrabsEverySelectedPointOfTheLayer)
{
    PathObject* first = Straight({{20, 20}, {60, 20}, {60, 60}});
    PathObject* second = Straight({{100, 20}, {140, 20}});
    first->points[1].selected = 1;
    second->points[0].selected = second->points[1].selected = 1;
    AddPath(first);
    AddPath(second);
    ASSERT_TRUE(document.ShowPathOverlay(2));
    TabletStatus shifted = At(140, 20);
    shifted.shift = 1;
    EXPECT_EQ(Begin(shifted, 15), 34);
    EXPECT_EQ(Begin(At(60, 60), 15), 34) << "a point that is not selected";
    ASSERT_EQ(Begin(At(140, 21), 16), 37);
    EXPECT_EQ(document.pathSelectStatus.subLayer, 1);
    EXPECT_EQ(document.pathSelectStatus.point, 1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPoint);
    // Exactly the selected points, in path order: the drag takes them in turn.
    ASSERT_EQ(document.savedPoints.GetCount(), 3);
    EXPECT_EQ(document.savedPoints[0].point.x, 60.0f);
    EXPECT_EQ(document.savedPoints[1].point.x, 100.0f);
    EXPECT_EQ(document.savedPoints[2].point.x, 140.0f);
    EXPECT_EQ(document.savedGrabbedIndex, 2);
    // The segment between two selected points grabs too.
    EXPECT_EQ(Begin(At(120, 20), 15), 37);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitSegment);
}

// The trace over window points: a one-pixel staircase loses its corners.
TEST_F(PathToolsTest, TraceDropsStaircaseCornersAndErasesToTheOriginalFrame)
{
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    auto sampleAt = [](int x, int y, float pressure) {
        TabletStatus s;
        s.windowPosition = VMPoint(x, y);
        s.pressure = pressure;
        return s;
    };
    const TabletStatus first = sampleAt(10, 10, 1.0f);
    document.strokeSamples = new KRHeapArray<TabletStatus>(main.heap);
    document.strokeSamples->Add(first);
    document.lastSample = document.olderSample = first;
    const int steps[][2] = {{11, 10}, {11, 11}, {12, 11}, {12, 12}, {13, 12}, {13, 13}, {20, 13}};
    for (const auto& step : steps)
        document.TracePathStroke(sampleAt(step[0], step[1], 1.0f), false, false);
    std::vector<std::pair<int, int>> kept;
    for (int i = 0; i < document.strokeSamples->GetCount(); i++)
        kept.emplace_back((*document.strokeSamples)[i].windowPosition.x, (*document.strokeSamples)[i].windowPosition.y);
    EXPECT_EQ(kept, (std::vector<std::pair<int, int>>{{10, 10}, {13, 13}, {20, 13}}));
    EXPECT_NE(FrameBytes(document), before);
    // The same point again draws nothing and keeps the list.
    document.TracePathStroke(sampleAt(20, 13, 0.5f), false, false);
    EXPECT_EQ(document.strokeSamples->GetCount(), 3);

    // A release on the last point with another pressure only updates it; with the same, it is added
    // (the second release, for the list only, puts the erased trace back).
    document.TracePathStroke(sampleAt(20, 13, 0.5f), true, false);
    EXPECT_EQ(FrameBytes(document), before);
    ASSERT_EQ(document.strokeSamples->GetCount(), 3);
    EXPECT_EQ((*document.strokeSamples)[2].pressure, 0.5f);
    document.TracePathStroke(sampleAt(20, 13, 0.5f), true, false);
    EXPECT_EQ(document.strokeSamples->GetCount(), 4);
    delete document.strokeSamples;
    document.strokeSamples = nullptr;
}

// Each creation tool, pressed, dragged and released as a person draws, leaves one new path named
// after the tool, drawn into the layer, current and edited, with one undo entry.
TEST_F(PathToolsTest, EveryCreationToolDrawsANewPathThroughThePointer)
{
    modeToolBar.options.pathConnect = 0;
    modeToolBar.options.pathSelectDrawn = 1;
    modeToolBar.options.pathFillColor = 0;
    // A brush window with a real tip, so that the paths draw dabs.
    BrushTip tip;
    ASSERT_TRUE(MakeCountingTip(tip, 3));
    TipBrushWindow tips;
    tips.tip = &tip;
    main.brushParamWindow = &tips;
    const struct {
        int tool;
        const char* name;
        int points;
        bool filled;
    } rows[] = {
        {0, "自由パス1", -1, false}, {1, "直線パス1", 2, false}, {2, "四角形パス1", 4, false},
        {3, "四角形パス2", 4, true}, {4, "多角形パス1", 3, false}, {5, "多角形パス2", 3, true},
        {6, "円パス1", 4, false},   {7, "円パス2", 4, true},
    };
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        const double x0 = 10.0 + 60.0 * (row.tool % 3), y0 = 10.0 + 45.0 * (row.tool / 3);
        document.ToolDown(At(x0, y0), 1, row.tool, false);
        ASSERT_EQ(document.toolMode, 21 + row.tool);
        for (int i = 1; i <= 10; i++) {
            const double t = i / 10.0;
            document.ToolMove(At(x0 + 12.0 * t, y0 + 30.0 * t * t));
        }
        document.ToolUp(At(x0 + 12.0, y0 + 30.0));
        EXPECT_EQ(document.toolMode, -1);
        made++;
        ASSERT_EQ(layer->GetSubLayerCount(), made);
        PathObject* path = layer->GetPathAt(layer->GetCurrentSubLayer(), true);
        ASSERT_NE(path, nullptr);
        const KRString name = path->GetName();
        EXPECT_STREQ(name.GetData(), row.name);
        if (row.points > 0)
            EXPECT_EQ(path->points.GetCount(), row.points);
        EXPECT_EQ(path->HasFill(), row.filled);
        EXPECT_EQ(document.editPathObject, path);
        EXPECT_EQ(document.history.GetCount(), made);
        VMRect drawn;
        path->GetBounds(drawn, true, false);
        EXPECT_TRUE(drawn.IsSet()) << "the path was drawn into its pixels";
    }
    // A click of a creation tool makes nothing.
    document.ToolDown(At(150, 130), 1, 2, false);
    document.ToolMove(At(152, 132));
    document.ToolUp(At(152, 132));
    EXPECT_EQ(layer->GetSubLayerCount(), made);
    main.brushParamWindow = &brushWindow;
}

} // namespace
