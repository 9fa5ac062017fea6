#include <cmath>
#include <string>
#include <vector>

#include "PathStructureSupport.h"
#include "app/panels/ModeToolBar.h"
#include "document/PathLayerTestSupport.h"
#include "../CanvasSample.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001;
constexpr int kFreehand = 21, kRectangle = 23, kEllipse = 27;

struct Xy2 {
    double x, y;
};

// The cubic through a segment's point, out handle, the next in handle and the next point, at t.
Xy2 CurveAt(const PathCP& a, const PathCP& b, double t)
{
    const double u = 1.0 - t;
    const double c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
    return {c0 * a.x + c1 * a.outX + c2 * b.inX + c3 * b.x, c0 * a.y + c1 * a.outY + c2 * b.inY + c3 * b.y};
}

// Drags of the edited path's parts, pressed, moved and released as the canvas calls them, in a
// 40 x 40 document at 100 % shown in a frame.
class PathPointDragTest : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        ASSERT_TRUE(document.AttachFrameBuffer(120, 100));
        modeToolBar.options.snapToPath = 0;
        modeToolBar.options.snapToGrid = 0;
        modeToolBar.options.pathConnect = 0;
        modeToolBar.currentTool = 0;
    }
    TabletStatus At(double x, double y, bool ctrl = false, bool shift = false, bool alt = false)
    {
        return CanvasSample(document, x, y,
                            (ctrl ? kSampleCtrl : 0) | (shift ? kSampleShift : 0) | (alt ? kSampleAlt : 0));
    }
    // The path at the sub-layer edited with its overlay up, and a press of the creation mode's tool
    // at (x, y) that must grab something of it.
    void Press(int subLayer, double x, double y, int mode)
    {
        Edit(subLayer);
        ASSERT_TRUE(document.ShowPathOverlay(0));
        document.pressSample = At(x, y);
        document.moveCount = 0;
        ASSERT_EQ(document.BeginPathPointDrag(document.pressSample, mode), 36);
        document.toolMode = 36;
    }
    // Six moves, the sixth somewhere else: the result must come from the copies and the last move.
    void MoveTo(const TabletStatus& sample)
    {
        for (int k = 0; k < 5; k++) {
            document.moveCount++;
            EXPECT_EQ(document.DragPathPoint(sample, false, false), -1);
        }
        document.moveCount++;
        EXPECT_EQ(document.DragPathPoint(At(1.5, 38.25, !sample.ctrl, false, false), false, false), 0);
        document.moveCount++;
        EXPECT_EQ(document.DragPathPoint(sample, false, false), 0);
    }
    int Release()
    {
        const int result = document.DragPathPoint(At(0, 0), true, false);
        document.toolMode = -1;
        return result;
    }
    int Cancel()
    {
        const int result = document.DragPathPoint(document.pressSample, false, true);
        document.toolMode = -1;
        return result;
    }
};

// Five moves are a click: the release changes nothing (a second click on the edited point lets go
// of it); a drag whose moves wander comes to rest where the last move put it, as one entry.
TEST_F(PathPointDragTest, FiveMovesAreAClickAndADragEndsWhereItsLastMoveWas)
{
    PathObject* path = AddPath(0, {{5, 5}, {20, 5}, {20, 20}}, kA);
    Edit(0, kPathHitPoint, 1);
    ASSERT_TRUE(document.ShowPathOverlay(0));
    const std::vector<std::string> before = Members(path);
    document.ToolDown(At(20, 5), 1, 1, false);
    ASSERT_EQ(document.toolMode, 36);
    for (int k = 1; k <= 5; k++)
        document.ToolMove(At(20 + 2 * k, 5 + k));
    document.ToolUp(At(30, 10));
    EXPECT_EQ(Members(path), before);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(document.pathSelectStatus.point, -1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);

    const DocumentSnapshot snapshot = Snapshot();
    document.ToolDown(At(20, 5), 1, 1, false);
    ASSERT_EQ(document.toolMode, 36);
    for (int k = 1; k <= 6; k++)
        document.ToolMove(At(35 - k, 30));
    document.ToolMove(At(23, 7));
    document.ToolUp(At(23, 7));
    EXPECT_EQ(Xy(path), "5,5 23,7 20,20");
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(document.pathSelectStatus.point, 1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPoint);
    EXPECT_EQ(document.dragToolMode, -1);
    ExpectUndoAndRedo(snapshot);
}

// The offset comes from the window points, so a zoomed-in view moves a point by fractions of a
// canvas pixel (at 200 %, half a pixel per window pixel) rather than by the pointer's whole pixels.
TEST_F(PathPointDragTest, AZoomedInDragMovesByFractionsOfAPixel)
{
    PathObject* path = AddPath(0, {{5, 5}, {20, 5}, {20, 20}}, kA);
    document.zoom = 200;
    Press(0, 20, 5, kFreehand);
    TabletStatus sample = At(21, 5);
    sample.windowPosition = VMPoint(document.pressSample.windowPosition.x + 3, document.pressSample.windowPosition.y + 1);
    MoveTo(sample);
    EXPECT_EQ(path->points[1].point.x, 21.5f);
    EXPECT_EQ(path->points[1].point.y, 5.5f);
    EXPECT_EQ(Release(), 0);
    document.zoom = 100;
}

// A point takes its handles along; with Ctrl they stay where they were and the point becomes a
// corner. A straight side's handle counts from a third of the way along its segment.
TEST_F(PathPointDragTest, APointTakesItsHandlesAlongUnlessCtrlLeavesThemAsACorner)
{
    const float k = 0.333333f;
    const struct {
        bool ctrl;
        bool straightIn;
        float inX, inY, outX, outY;
        int mode;
    } rows[] = {
        {false, false, 30.0f, 10.0f, 36.0f, 6.0f, kPathHandleSymmetric},
        {true, false, 27.0f, 12.0f, 33.0f, 8.0f, kPathHandleCorner},
        {false, true, float(30.0f + (10.0f - 30.0f) * k) + 3.0f, 8.0f, 36.0f, 6.0f, kPathHandleSymmetric},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.ctrl ? "ctrl" : "") + (row.straightIn ? " straight in" : ""));
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{10, 10}, {30, 10}, {30, 30}}, kA, true, false);
        path->points[1].point.handleMode = kPathHandleSymmetric;
        path->points[0].point.straight = row.straightIn ? 1 : 0;
        path->Rebuild(1.0, true);
        Press(0, 30, 10, kFreehand);
        ASSERT_EQ(document.pathSelectStatus.part, kPathHitPoint);
        MoveTo(At(33, 8, row.ctrl));
        const PathCP& p = path->points[1].point;
        EXPECT_EQ(p.x, 33.0f);
        EXPECT_EQ(p.y, 8.0f);
        EXPECT_FLOAT_EQ(p.inX, row.inX);
        EXPECT_FLOAT_EQ(p.inY, row.inY);
        EXPECT_FLOAT_EQ(p.outX, row.outX);
        EXPECT_FLOAT_EQ(p.outY, row.outY);
        EXPECT_EQ(p.handleMode, row.mode);
        EXPECT_EQ(Release(), 0);
    }
}

// With the line tool and Ctrl a point between straight segments keeps to the line through its
// neighbours (along its one straight segment when only one is), wherever the pointer goes.
TEST_F(PathPointDragTest, CtrlWithTheLineToolKeepsAPointOnItsStraightSegmentsLine)
{
    const struct {
        int tool;
        bool straightIn;
        double ax, ay, bx, by; // the line, or none when ax < 0
    } rows[] = {
        {1, true, 5, 30, 35, 30},
        {1, false, 20, 10, 35, 30},
        {0, true, -1, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        modeToolBar.currentTool = row.tool;
        PathObject* path = AddPath(0, {{5, 30}, {20, 10}, {35, 30}}, kA);
        path->points[0].point.straight = row.straightIn ? 1 : 0;
        path->Rebuild(1.0, true);
        Press(0, 20, 10, kFreehand);
        MoveTo(At(25, 5, true));
        double x = 25.0, y = 5.0;
        if (row.ax >= 0.0) {
            const double dx = row.bx - row.ax, dy = row.by - row.ay, length = std::sqrt(dx * dx + dy * dy);
            const double f = ((25.0 - row.ax) * dx + (5.0 - row.ay) * dy) / length;
            x = row.ax + dx / length * f;
            y = row.ay + dy / length * f;
        }
        EXPECT_NEAR(path->points[1].point.x, x, 1e-4);
        EXPECT_NEAR(path->points[1].point.y, y, 1e-4);
        EXPECT_EQ(Release(), 0);
    }
    modeToolBar.currentTool = 0;
}

// A dragged handle moves its partner by the point's mode; Ctrl turns a symmetric or smooth point into
// a corner (the partner stays) and a corner into a smooth point; Shift keeps the handle's direction
// and Alt turns it about the point.
TEST_F(PathPointDragTest, AHandleMovesItsPartnerByTheModeThatCtrlShiftAndAltChange)
{
    const double turn = std::atan2(3.0, 12.0);
    const double smoothX = 20.0 - 12.0 / std::sqrt(153.0) * 10.0, smoothY = 20.0 - 3.0 / std::sqrt(153.0) * 10.0;
    const struct {
        const char* name;
        int mode;
        bool ctrl, shift, alt;
        double outX, outY, inX, inY;
        int modeAfter;
    } rows[] = {
        {"symmetric", kPathHandleSymmetric, false, false, false, 32, 23, 8, 17, kPathHandleSymmetric},
        {"ctrl on symmetric", kPathHandleSymmetric, true, false, false, 32, 23, 10, 20, kPathHandleCorner},
        {"ctrl on corner", kPathHandleCorner, true, false, false, 32, 23, smoothX, smoothY, kPathHandleSmooth},
        {"shift", kPathHandleSymmetric, false, true, false, 32, 20, 8, 20, kPathHandleSymmetric},
        {"alt", kPathHandleSymmetric, false, false, true, 20 + 10 * std::cos(turn), 20 + 10 * std::sin(turn),
         20 - 10 * std::cos(turn), 20 - 10 * std::sin(turn), kPathHandleSymmetric},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{5, 5}, {20, 20}, {20, 35}}, kA, true, false);
        PathCP& p = path->points[1].point;
        p.inX = 10.0f, p.inY = 20.0f, p.outX = 30.0f, p.outY = 20.0f;
        p.handleMode = uint8_t(row.mode);
        path->Rebuild(1.0, true);
        Press(0, 30, 20, kFreehand);
        ASSERT_EQ(document.pathSelectStatus.part, kPathHitOutHandle);
        MoveTo(At(32, 23, row.ctrl, row.shift, row.alt));
        EXPECT_NEAR(p.outX, row.outX, 1e-4);
        EXPECT_NEAR(p.outY, row.outY, 1e-4);
        EXPECT_NEAR(p.inX, row.inX, 1e-4);
        EXPECT_NEAR(p.inY, row.inY, 1e-4);
        EXPECT_EQ(p.x, 20.0f);
        EXPECT_EQ(p.handleMode, row.modeAfter);
        EXPECT_EQ(Release(), 0);
    }
}

// A curve is bent so that its point at the grab moves by exactly the pointer's offset: at t = 0.5
// both handles by D / 0.75, at t = 0.25 the first by 27 times the second's share. A straight
// segment bends (from its thirds) only with Ctrl; without it, it moves whole.
TEST_F(PathPointDragTest, BendingMovesTheCurvePointAtTheGrabByThePointersOffset)
{
    const struct {
        bool straight;
        bool ctrl;
        double t;
    } rows[] = {{false, false, 0.5}, {false, false, 0.25}, {true, true, 0.5}, {true, false, 0.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.t) + (row.straight ? " straight" : " curve") + (row.ctrl ? " ctrl" : ""));
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{5, 20}, {35, 20}}, kA, false, row.straight);
        if (!row.straight) {
            path->points[0].point.outX = 8.0f, path->points[0].point.outY = 18.0f;
            path->points[1].point.inX = 32.0f, path->points[1].point.inY = 22.0f;
            path->Rebuild(1.0, true);
        }
        Press(0, 20, 20, kFreehand);
        ASSERT_EQ(document.pathSelectStatus.part, kPathHitSegment);
        document.pathSelectStatus.parameter = row.t;
        PathCP a, b;
        a.Copy(path->points[0].point, false);
        b.Copy(path->points[1].point, false);
        if (row.straight) {
            a.outX = 15.0f, a.outY = 20.0f;
            b.inX = 25.0f, b.inY = 20.0f;
        }
        const Xy2 from = CurveAt(a, b, row.t);
        MoveTo(At(20, 26, row.ctrl));
        const PathCP& p = path->points[0].point;
        const PathCP& q = path->points[1].point;
        if (row.straight && !row.ctrl) {
            EXPECT_EQ(Xy(path), "5,26 35,26");
            EXPECT_EQ(p.straight, 1);
        } else {
            EXPECT_EQ(Xy(path), "5,20 35,20");
            EXPECT_EQ(p.straight, 0);
            const Xy2 to = CurveAt(p, q, row.t);
            EXPECT_NEAR(to.x - from.x, 0.0, 1e-4);
            EXPECT_NEAR(to.y - from.y, 6.0, 1e-4);
            const double first = p.outY - a.outY, second = q.inY - b.inY;
            if (row.t == 0.5) {
                EXPECT_NEAR(first, 6.0 / 0.75, 1e-4);
                EXPECT_NEAR(second, 6.0 / 0.75, 1e-4);
            } else {
                EXPECT_NEAR(first / second, 27.0, 1e-3);
            }
        }
        EXPECT_EQ(Release(), 0);
        EXPECT_EQ(Entries(), 1);
        document.history.Clear();
    }
}

// The last point of an open path laid within 3 pixels of the first closes the path: the first point
// becomes a corner with the last one's in handle and the last goes. Undo brings both back.
TEST_F(PathPointDragTest, AnEndDraggedOntoTheOtherEndClosesThePath)
{
    modeToolBar.options.snapToPath = 1;
    PathObject* path = AddPath(0, {{5, 5}, {30, 5}, {30, 30}, {8, 30}}, kA);
    const DocumentSnapshot before = Snapshot();
    Press(0, 8, 30, kFreehand);
    MoveTo(At(6, 7));
    const float k = 0.333333f;
    const float inX = float(8.0f + (30.0f - 8.0f) * k) - 3.0f;
    EXPECT_EQ(path->points[3].point.x, 5.0f);
    EXPECT_EQ(path->points[3].point.y, 5.0f);
    ASSERT_EQ(Release(), 0);
    EXPECT_EQ(Xy(path), "5,5 30,5 30,30");
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->points[0].point.handleMode, kPathHandleCorner);
    EXPECT_FLOAT_EQ(path->points[0].point.inX, inX);
    EXPECT_FLOAT_EQ(path->points[0].point.inY, 5.0f);
    EXPECT_EQ(document.pathSelectStatus.point, -1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
    document.Undo();
    EXPECT_EQ(Xy(layer->GetPathAt(0, true)), "5,5 30,5 30,30 8,30");
    EXPECT_EQ(document.pathSelectStatus.point, 3);
}

// With Shift and "既存のパスに接続" an open end laid on another path's open end joins the two paths
// in the same entry.
TEST_F(PathPointDragTest, AnEndDraggedOntoAnotherPathsEndJoinsThem)
{
    modeToolBar.options.snapToPath = 1;
    modeToolBar.options.pathConnect = 1;
    AddPath(0, {{5, 5}, {15, 5}}, kA);
    AddPath(0, {{25, 20}, {35, 20}}, kB);
    const DocumentSnapshot before = Snapshot();
    Press(0, 15, 5, kFreehand);
    MoveTo(At(26, 21, false, true));
    ASSERT_EQ(Release(), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 1);
    EXPECT_EQ(Xy(layer->GetPathAt(0, true)), "5,5 25,20 35,20");
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
}

// The rectangle tool moves a corner's two edges parallel to themselves, the opposite corner staying;
// the ellipse tool scales the whole path about its centroid, mirrored once the pointer passes it.
TEST_F(PathPointDragTest, ShapeToolsKeepTheRectangleAndScaleTheEllipse)
{
    AddPath(0, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, kA, true);
    const DocumentSnapshot before = Snapshot();
    Press(0, 10, 10, kRectangle);
    MoveTo(At(6, 4));
    ASSERT_EQ(Release(), 0);
    EXPECT_EQ(Xy(layer->GetPathAt(0, true)), "6,4 30,4 30,30 6,30");
    ExpectUndoAndRedo(before);

    while (layer->GetSubLayerCount() > 0)
        layer->RemoveSubLayer(0);
    document.history.Clear();
    PathObject* round = AddPath(0, {{20, 10}, {30, 20}, {20, 30}, {10, 20}}, kA, true, false);
    std::vector<PathCP> saved(4);
    for (int i = 0; i < 4; i++)
        saved[i].Copy(round->points[i].point, false);
    const DocumentSnapshot roundBefore = Snapshot();
    const Xy2 grab = CurveAt(saved[0], saved[1], 0.5);
    Press(0, grab.x, grab.y, kEllipse);
    ASSERT_EQ(document.pathSelectStatus.part, kPathHitSegment);
    const double gx = document.dragAnchor[0], gy = document.dragAnchor[1];
    MoveTo(At(40.0 - gx, 40.0 - gy));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const PathCP& p = round->points[i].point;
        EXPECT_NEAR(p.x, 40.0 - saved[i].x, 1e-3);
        EXPECT_NEAR(p.y, 40.0 - saved[i].y, 1e-3);
        EXPECT_NEAR(p.outX, 40.0 - saved[i].outX, 1e-3);
        EXPECT_NEAR(p.inY, 40.0 - saved[i].inY, 1e-3);
    }
    ASSERT_EQ(Release(), 0);
    ExpectUndoAndRedo(roundBefore);
}

// A cancel puts back every field of every point the drag moved, the brush and profile references
// as they were, and records nothing.
TEST_F(PathPointDragTest, ACancelPutsEveryDraggedPointBackByteForByte)
{
    PathBrushObject* brush = AddDocumentBrush(document, 2.0f);
    const struct {
        const char* name;
        int mode;
        double pressX, pressY;
        bool ctrl;
    } rows[] = {
        {"point", kFreehand, 30, 10, false},     {"corner", kFreehand, 30, 10, true},
        {"segment", kFreehand, 20, 10, false},   {"bend", kFreehand, 20, 10, true},
        {"rectangle", kRectangle, 30, 10, false}, {"ellipse", kEllipse, 30, 10, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last row's path goes for good, its references with it.
        document.HoldEditedPath(nullptr);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, kA, true);
        auto* profile = new BrushPressObject();
        profile->points.Add(BrushPressData(0.0f, 0.5f));
        profile->points.Add(BrushPressData(1.0f, 1.0f));
        for (int i = 0; i < 4; i++) {
            path->points[i].point.SetBrush(brush);
            path->points[i].point.SetPressure(profile);
        }
        path->points[1].selected = 1;
        path->RecountSelected();
        layer->RecountPoints();
        path->Rebuild(1.0, true);
        const std::vector<std::string> before = Members(path);
        const int brushRefs = brush->refCount, profileRefs = profile->refCount;
        const int selected = layer->selectedCount;
        Press(0, row.pressX, row.pressY, row.mode);
        MoveTo(At(row.pressX + 4, row.pressY + 3, row.ctrl));
        EXPECT_NE(Members(path), before);
        EXPECT_EQ(Cancel(), 0);
        EXPECT_EQ(Members(path), before);
        EXPECT_EQ(brush->refCount, brushRefs);
        EXPECT_EQ(profile->refCount, profileRefs);
        EXPECT_EQ(layer->selectedCount, selected);
        EXPECT_EQ(document.dragToolMode, -1);
        EXPECT_EQ(Entries(), 0);
        EXPECT_EQ(document.pathOverlayDrawn[0], 1);
    }
}

// A release that fails (its lists refused, or the drawing) used to leave the points as dragged with
// nothing to undo them and the overlay off: the points go back as a cancel puts them, the overlay
// shows again and the code is returned.
TEST_F(PathPointDragTest, AReleaseThatFailsPutsThePointsBackAndShowsTheOverlay)
{
    for (const bool lists : {true, false}) {
        SCOPED_TRACE(lists ? "lists refused" : "drawing failed");
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{10, 10}, {30, 10}, {30, 30}}, kA);
        const std::vector<std::string> before = Members(path);
        Press(0, 30, 10, kFreehand);
        MoveTo(At(34, 14));
        if (lists)
            LimitHeapTo(0);
        else
            document.renderFailure = 2;
        EXPECT_EQ(Release(), 2);
        LimitHeapTo(int64_t(1) << 30);
        document.renderFailure = 0;
        EXPECT_EQ(Members(path), before);
        EXPECT_EQ(Entries(), 0);
        EXPECT_EQ(document.dragToolMode, -1);
        EXPECT_EQ(document.pathOverlayDrawn[0], 1);
    }
}

} // namespace
