/*
 * Drives the fill and gradation tools by calling the document as a pen release or a drag step
 * would. For the gradation tools Press first stores where the pen went down and how far it moved,
 * and the call then joins that with the sample made by At. In these tests 0 means the call went
 * through, even if nothing changed, -1 that it was refused, was a click or was cancelled, and 2 is
 * the drawing failure a test has set. Besides the path's fields, the tests count undo entries,
 * since a call that changes nothing must not leave one.
 */
#include <cmath>
#include <cstring>

#include "PathFillSupport.h"
#include "app/paths/PathGradationLine.h"

namespace {

// The fill and gradation tools at their release, and the drag of a gradation handle, on a path layer
// at 100 % without snapping.
class PathFillToolsTest : public PathFillFixture {
protected:
    void SetUp() override
    {
        PathFillFixture::SetUp();
        // Snapping would move the samples, and the exact coordinates expected below would no
        // longer hold.
        modeToolBar.options.snapToPath = 0;
        modeToolBar.options.snapToGrid = 0;
        modeToolBar.editMode = 1;
        document.strokeLayer = 0;
    }
    TabletStatus At(float x, float y, bool ctrl = false)
    {
        TabletStatus s;
        s.x = x;
        s.y = y;
        s.position = VMPoint(int(std::floor(x)), int(std::floor(y)));
        // The window position comes from the document's own conversion, so it agrees with the
        // canvas position in the same sample.
        s.windowPosition = document.CanvasToWindow(x, y);
        s.ctrl = ctrl ? 1 : 0;
        s.pressure = 1.0f;
        return s;
    }
    // The press, and whether the release ends a drag (six moves) or a click.
    void Press(float x, float y, bool drag = true)
    {
        // The press never carries Ctrl; a test gives it with the release or drag sample.
        document.pressSample = At(x, y);
        document.moveCount = drag ? 6 : 0;
    }
    PathObject* Named(const char* name)
    {
        for (int i = 0; i < layer->GetSubLayerCount(); i++) {
            // The copy of the name lives through the comparison, so the pointer taken from it
            // stays valid. A null pointer is ruled out first, because strcmp cannot take one.
            const KRString n = layer->GetSubLayer(i)->GetName();
            if (n.GetData() && std::strcmp(n.GetData(), name) == 0)
                return PathAt(i);
        }
        return nullptr;
    }
    // The press on a gradation handle (part 0 start, 1 end, 2 the line) as the grab saves it.
    void Grab(PathObject* path, int part, float x, float y)
    {
        // The line is saved before the drag changes the path, since a cancelled, failed or
        // restored drag puts this copy back.
        document.savedGradations.SetSize(1);
        document.savedGradations[0] = GetGradationLine(*path);
        document.gradationDragPart = part;
        Press(x, y);
    }
};

TEST_F(PathFillToolsTest, CtrlTurnsTheGradationDragToFifteenDegreeStepsLosingThePartialPixel)
{
    struct Case {
        int fromX, fromY, toX, toY;
        bool ctrl;
        int result;
        int endX, endY;
    };
    // With Ctrl the longer side stays and the shorter one follows from the angle, its fraction
    // dropped. From (30, 30) to (20, 20) the 9.99 becomes 9, and 30 - 9 gives 21; over one pixel
    // 0.99 becomes 0. The end given for the refused case is not checked.
    const Case cases[] = {
        {5, 5, 35, 15, true, 0, 35, 13},   // 18.4 degrees to 15: tan 15 x 30 = 8.04
        {0, 0, 40, 30, true, 0, 40, 23},   // 36.9 to 30: 23.09
        {30, 30, 20, 20, true, 0, 20, 21}, // 45 degrees keeps 9.99 of 10, up and left
        {5, 5, 6, 6, true, 0, 6, 5},       // one pixel diagonally loses its shorter side
        {5, 5, 5, 12, true, 0, 5, 12},     // vertical keeps dx 0
        {5, 5, 14, 5, true, 0, 14, 5},     // horizontal keeps dy 0
        {5, 5, 14, 5, false, 0, 14, 5},    // a horizontal drag is no empty one
        {5, 5, 5, 5, false, -1, 0, 0},     // only a drag ending on its start is refused
        {5, 5, 6, 14, true, 0, 5, 14},     // within 7.5 degrees of the longer axis the shorter side goes
    };
    // Counts successful drags alone, because a refused one adds no path and uses up no number in
    // the names.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.fromX << "," << c.fromY << ") to (" << c.toX << "," << c.toY
                                        << ") ctrl " << c.ctrl);
        Press(float(c.fromX), float(c.fromY));
        const int count = layer->GetSubLayerCount();
        ASSERT_EQ(document.CreateGradationPath(At(float(c.toX), float(c.toY), c.ctrl)), c.result);
        if (c.result != 0) {
            EXPECT_EQ(layer->GetSubLayerCount(), count);
            continue;
        }
        made++;
        PathObject* path = Named(("塗りパス" + std::to_string(made)).c_str());
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->gradationStart.x, float(c.fromX));
        EXPECT_EQ(path->gradationStart.y, float(c.fromY));
        EXPECT_EQ(path->gradationEnd.x, float(c.endX));
        EXPECT_EQ(path->gradationEnd.y, float(c.endY));
    }
}

TEST_F(PathFillToolsTest, AGradationDragWithoutAnEditedFillAddsAFilledPathOverTheCanvas)
{
    // This square is not put into editing, so the drag below has no fill to change and makes a new
    // path instead.
    Square(2, 2, 5, 0xFF000001);
    Press(3, 4, false);
    EXPECT_EQ(document.CreateGradationPath(At(20, 9)), -1) << "a click";
    modeToolBar.options.pathFillArea = 4;
    modeToolBar.options.gradationUseBack = 0;
    modeToolBar.options.gradationForeAlpha = 30;
    const DocumentSnapshot before = Snapshot();
    Press(3, 4);
    ASSERT_EQ(document.CreateGradationPath(At(20, 9)), 0);
    EXPECT_EQ(Entries(), 1);
    PathObject* path = Named("塗りパス1");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->points.GetCount(), 4);
    // The corners lie half a pixel outside the canvas on all four sides, listed from the top left
    // down and round by the bottom.
    const float edge = float(kSide) + 0.5f;
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, edge}, {edge, edge}, {edge, -0.5f}};
    for (int i = 0; i < 4; i++) {
        const PathCP& p = path->points[i].point;
        EXPECT_EQ(p.x, corners[i][0]) << i;
        EXPECT_EQ(p.y, corners[i][1]) << i;
        EXPECT_EQ(p.handleMode, kPathHandleCorner) << i;
        EXPECT_EQ(p.straight, 1) << i;
        EXPECT_EQ(p.colour, kBackground) << i;
        EXPECT_NE(p.brush, nullptr) << i;
    }
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->fillMode, kPathFillGradation);
    EXPECT_EQ(path->fillColor, kDrawing);
    EXPECT_EQ(path->fillArea, 4);
    EXPECT_EQ(path->gradationAlpha, 30);
    // The second colour is kept without its top byte: 0xFFA0B0C0 becomes 0xA0B0C0. The fill colour
    // above keeps all 32 bits.
    EXPECT_EQ(path->gradationColor2, kBackground & 0xFFFFFF);
    EXPECT_EQ(path->gradationStart.x, 3.0f);
    EXPECT_EQ(path->gradationEnd.y, 9.0f);
    document.Undo();
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
    EXPECT_EQ(Named("塗りパス1"), nullptr);
}

// A contour gradation runs from the outline inwards, so its line starts at the end nearer the
// outline whichever way it was dragged; the offset is that end's distance and the scale the line's.
TEST_F(PathFillToolsTest, AContourLineStartsAtTheEndNearerTheOutline)
{
    PathObject* path = Square(10, 10, 20, 0xFF000001);
    modeToolBar.options.gradationKind[1] = kPathGradationOutline;
    for (bool inwards : {true, false}) {
        SCOPED_TRACE(inwards ? "dragged inwards" : "dragged outwards");
        Edit(0);
        Press(inwards ? 28.0f : 20.0f, 20.0f);
        ASSERT_EQ(document.SetPathGradation(At(inwards ? 20.0f : 28.0f, 20.0f)), 0);
        EXPECT_EQ(path->fillMode, kPathFillGradation);
        EXPECT_EQ(path->gradationType, kPathGradationOutline);
        EXPECT_EQ(path->gradationStart.x, 28.0f);
        EXPECT_EQ(path->gradationEnd.x, 20.0f);
        // Both expected values rest on three times the pixel distance. The end at 28 is 2 from the
        // edge at 30, which gives 6; the line from 28 to 20 is 8 long, which gives 24 and the
        // scale 1/24.
        EXPECT_NEAR(path->contourOffset, 6.0f, 1e-4);
        EXPECT_FLOAT_EQ(path->contourScale, 1.0f / 24.0f);
    }
}

TEST_F(PathFillToolsTest, TheGradationLineIsSetOnADragAndKeptOnAClick)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    path->fillMode = kPathFillColour;
    Edit(0);
    const DocumentSnapshot before = Snapshot();
    Press(6, 6);
    ASSERT_EQ(document.SetPathGradation(At(14, 12)), 0);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(path->fillMode, kPathFillGradation);
    EXPECT_EQ(path->gradationStart.x, 6.0f);
    EXPECT_EQ(path->gradationEnd.y, 12.0f);
    ExpectUndoAndRedo(before);

    // A changed option is enough for a click to change the fill and add an entry, while the line
    // stays. The same click again finds nothing to change, so it returns 0 and the count stays at
    // 2.
    modeToolBar.options.gradationReverse = 1;
    Press(10, 10, false);
    ASSERT_EQ(document.SetPathGradation(At(10, 10)), 0);
    EXPECT_EQ(path->gradationReverse, 1);
    EXPECT_EQ(path->gradationStart.x, 6.0f) << "a click keeps the line";
    EXPECT_EQ(Entries(), 2);
    Press(10, 10, false);
    EXPECT_EQ(document.SetPathGradation(At(10, 10)), 0) << "nothing new";
    EXPECT_EQ(Entries(), 2);
    Press(35, 35, false);
    EXPECT_EQ(document.SetPathGradation(At(35, 35)), -1) << "a click off every path";
}

// The gradation tool wrote the new fill into the path before drawing it; a failed drawing kept it
// without an undo entry.
TEST_F(PathFillToolsTest, AFailedGradationLeavesTheFillAsItWas)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    path->fillMode = kPathFillColour;
    path->fillColor = 0xFF445566;
    Edit(0);
    // Makes the drawing fail with code 2, which the tool has to pass on. By then it may have
    // touched the path, so mode, colour and line are all checked against their old values.
    document.renderFailure = 2;
    Press(6, 6);
    EXPECT_EQ(document.SetPathGradation(At(14, 12)), 2);
    document.renderFailure = 0;
    EXPECT_EQ(path->fillMode, kPathFillColour);
    EXPECT_EQ(path->fillColor, 0xFF445566u);
    EXPECT_EQ(path->gradationEnd.x, 0.0f);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(PathFillToolsTest, AGradationClickOnAnotherLayersPathNamesItAndLeavesTheEditedFillAlone)
{
    PushPathLayer("other"); // index 0 now; "paths" is 1
    AddPath(0, {{25, 25}, {35, 25}, {35, 35}, {25, 35}}, 0xFF000009, true);
    document.currentLayer = 1;
    PathObject* edited = AddPath(1, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}, 0xFF000001, true);
    edited->fillMode = kPathFillColour;
    document.SelectSubLayer(1, 0, false, true, false, false, true);
    // The click lands in the square from 25 to 35 on layer 0, outside the edited one from 5 to 15
    // on layer 1. The selection status then names layer 0, but the call returns -1 and neither
    // fill nor history changes.
    Press(30, 30, false);
    EXPECT_EQ(document.SetPathGradation(At(30, 30)), -1);
    EXPECT_EQ(document.pathSelectStatus.layer, 0);
    EXPECT_EQ(document.pathSelectStatus.subLayer, 0);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
    EXPECT_EQ(edited->fillMode, kPathFillColour);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(PathFillToolsTest, TheFillToolFillsTheEditedPathOnlyWhereItHits)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    Edit(0);
    ToolOptions& o = modeToolBar.options;
    // Value 1 fills with the background colour, as the check of fillColor below shows.
    o.pathFillColor = 1;
    o.pathFillArea = 0;
    EXPECT_EQ(document.FillPathByClick(At(35, 35)), -1);
    EXPECT_EQ(path->fillMode, kPathFillNone);
    EXPECT_EQ(Entries(), 0);

    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.FillPathByClick(At(10, 10)), 0);
    EXPECT_EQ(path->fillMode, kPathFillColour);
    EXPECT_EQ(path->fillColor, kBackground);
    EXPECT_EQ(path->fillArea, 0);
    EXPECT_EQ(path->fillSeed, int32_t(document.strokeRandom));
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
    // The path already has this very fill, so the click succeeds without another entry.
    EXPECT_EQ(document.FillPathByClick(At(10, 10)), 0) << "the fill it has";
    EXPECT_EQ(Entries(), 1);

    // A tile kind lists its brush at the click, hit or not.
    for (int i = document.pathBrushes.GetCount() - 1; i >= 0; i--) {
        // Each brush is released while the list still gives its pointer. Going from the back, a
        // removal does not shift the entries still to come.
        document.pathBrushes[i]->Release();
        document.pathBrushes.RemoveAt(i, 1);
    }
    o.pathFillColor = 2;
    EXPECT_EQ(document.FillPathByClick(At(35, 35)), -1);
    // The brush is listed although the click missed, and the path keeps its plain colour.
    EXPECT_EQ(document.pathBrushes.GetCount(), 1);
    EXPECT_EQ(path->fillMode, kPathFillColour);
}

TEST_F(PathFillToolsTest, AGradationEndDraggedWithCtrlLiesAtAMultipleOfFifteenDegrees)
{
    PathObject* path = Square(5, 5, 20, 0xFF000001);
    path->fillMode = kPathFillGradation;
    path->gradationStart = KRVector2{10.0f, 10.0f};
    path->gradationEnd = KRVector2{20.0f, 10.0f};
    Edit(0);
    const float moves[][2] = {{7.0f, 3.0f}, {-13.0f, 9.0f}, {2.0f, 17.0f}, {-4.0f, -11.0f}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "moved by (" << m[0] << "," << m[1] << ")");
        // RestorePathGradation ends each round, so every grab finds the end at (20, 10) again and
        // the moves do not add up.
        Grab(path, 1, 20.0f, 10.0f);
        ASSERT_EQ(document.DragPathGradation(At(20.0f + m[0], 10.0f + m[1], true), false, false), 0);
        const double dx = double(path->gradationEnd.x) - path->gradationStart.x;
        const double dy = double(path->gradationEnd.y) - path->gradationStart.y;
        const double degrees = std::atan2(std::fabs(dy), std::fabs(dx)) * 180.0 / 3.141592653589793;
        // The absolute values fold all directions into 0 to 90 degrees, and remainder gives the
        // signed distance to the nearest multiple, so 14.9999 counts as nearly 0. An end cut to
        // whole pixels would fail here: 17 across and 4 down is 13.2 degrees.
        EXPECT_NEAR(std::remainder(degrees, 15.0), 0.0, 1e-3) << degrees;
        EXPECT_EQ(path->gradationStart.x, 10.0f) << "the other end stays";
        document.RestorePathGradation();
    }
}

TEST_F(PathFillToolsTest, TheGradationDragRecordsItsLineAndPutsItBackWhenTheApplyFails)
{
    PathObject* path = Square(5, 5, 20, 0xFF000001);
    path->fillMode = kPathFillGradation;
    path->gradationType = kPathGradationOutline;
    path->gradationStart = KRVector2{10.0f, 10.0f};
    path->gradationEnd = KRVector2{20.0f, 10.0f};
    Edit(0);
    const DocumentSnapshot before = Snapshot();

    Grab(path, 2, 15.0f, 10.0f);
    // Set after Grab, whose Press has just put the count at 6. Three moves still count as a click.
    document.moveCount = 3;
    EXPECT_EQ(document.DragPathGradation(At(18.0f, 12.0f), true, false), -1) << "a click";
    document.moveCount = 6;
    // Part 2 moves the whole line: from (15, 10) to (17, 14) is 2 across, so the start goes from
    // 10 to 12. The cancelled call after it brings back 10 without an entry.
    EXPECT_EQ(document.DragPathGradation(At(17.0f, 14.0f), false, false), 0);
    EXPECT_EQ(path->gradationStart.x, 12.0f);
    EXPECT_EQ(document.DragPathGradation(At(18.0f, 12.0f), false, true), -1) << "cancelled";
    EXPECT_EQ(path->gradationStart.x, 10.0f);
    EXPECT_EQ(Entries(), 0);

    document.renderFailure = 2;
    EXPECT_EQ(document.DragPathGradation(At(18.0f, 12.0f), true, false), 2);
    document.renderFailure = 0;
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(path->gradationStart.x, 10.0f);
    EXPECT_EQ(path->gradationEnd.x, 20.0f);
    // The values derived for the contour must go back with the line; the scale was 0 before the
    // drag.
    EXPECT_EQ(path->contourScale, 0.0f);

    Grab(path, 1, 20.0f, 10.0f);
    ASSERT_EQ(document.DragPathGradation(At(10.0f, 10.0f), true, false), 0) << "the end onto the start";
    EXPECT_EQ(Entries(), 1);
    // With both ends at (10, 10) the length is 0 and cannot be divided by, so the scale is 1. The
    // point is 5 from the square's edge, and three times that gives the offset of 15.
    EXPECT_EQ(path->contourScale, 1.0f) << "a line of no length";
    EXPECT_NEAR(path->contourOffset, 15.0f, 1e-4);
    ExpectUndoAndRedo(before);
}

} // namespace
