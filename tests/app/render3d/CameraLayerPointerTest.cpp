#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CameraLayerTestSupport.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/AppSeams.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// A 200 x 200 document at 100 % with a frame buffer, whose current layer is a camera layer. The
// current set's guide points lie far apart, so that a press hits exactly one; line 0 runs
// horizontally from (40, 40) to (100, 40).
class CameraPointerTest : public CameraDocumentTest {
protected:
    void SetUp() override
    {
        CameraDocumentTest::SetUp();
        MakeDocument(200, 200, 200, 200);
        layer = AddLayerOf<CameraLayerObject>(cameraProcess);
        ASSERT_NE(layer, nullptr);
        SetGuidePoints(Set(), {{40, 40}, {100, 40}, {40, 160}, {100, 170}, {160, 40}, {160, 100},
                               {20, 100}, {70, 120}, {130, 130}, {180, 180}, {120, 80}, {190, 60}});
        Set().Solve(0, 0);
    }
    CameraSet& Set() { return *layer->GetCameraSet(); }
    std::string Body() { return BodyOf(layer); }
    // Press at from, one move and the release at to, with the keys held throughout.
    int Drag(KRVector2Dbl from, KRVector2Dbl to, bool shift = false, bool ctrl = false)
    {
        return DragOn(*layer, from, to, shift, ctrl, false);
    }

    CameraLayerObject* layer = nullptr;
};

void ExpectPoint(const KRVector2Dbl& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
}

// Without keys the dragged end follows the pointer; with Shift the other end does, the dragged one
// staying; with Ctrl the whole line moves across to the pointer, keeping its direction.
TEST_F(CameraPointerTest, AGuidePointDragMovesTheEndsTheKeysSay)
{
    const struct {
        const char* name;
        bool shift, ctrl;
        KRVector2Dbl first, second;
    } rows[] = {
        {"no key", false, false, {50, 60}, {100, 40}},
        {"shift", true, false, {40, 40}, {50, 60}},
        {"ctrl", false, true, {40, 60}, {100, 60}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = Body();
        ASSERT_EQ(Drag({41, 39}, {50, 60}, row.shift, row.ctrl), 0);
        ExpectPoint(Set().guidePoints[0], row.first.x, row.first.y);
        ExpectPoint(Set().guidePoints[1], row.second.x, row.second.y);
        EXPECT_EQ(document.history.position, 0);
        EXPECT_EQ(NewestRedoCommand(), kCameraGuidePoints);
        const std::string after = Body();
        document.Undo();
        EXPECT_EQ(Body(), before);
        document.Redo(false);
        EXPECT_EQ(Body(), after);
        document.Undo();
        testTick += 10000; // no folding into the next row's drag
    }
}

// A second drag of the same end within five seconds becomes part of the first one's step; a later
// drag, or one moving other ends, is a step of its own.
TEST_F(CameraPointerTest, QuickRepeatsOfTheSameGuideDragFoldIntoOneStep)
{
    const std::string original = Body();
    ASSERT_EQ(Drag({40, 40}, {50, 60}), 0);
    const int entries = document.history.GetCount();
    testTick += 4000;
    ASSERT_EQ(Drag({50, 60}, {55, 65}), 0);
    EXPECT_EQ(document.history.GetCount(), entries);
    ExpectPoint(Set().guidePoints[0], 55, 65);
    const std::string folded = Body();

    testTick += 1000;
    ASSERT_EQ(Drag({55, 65}, {55, 80}, false, true), 0); // Ctrl moves both ends: not the same drag
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    testTick += 6000;
    const KRVector2Dbl end = Set().guidePoints[0];
    ASSERT_EQ(Drag(end, {60, 80}), 0);
    EXPECT_EQ(document.history.GetCount(), entries + 2);

    document.Undo();
    document.Undo();
    EXPECT_EQ(Body(), folded);
    document.Undo();
    EXPECT_EQ(Body(), original);
}

// The preview is toggled into the frame buffer; moving and abandoning the drag leaves every byte as
// it was before the press, and nothing is recorded.
TEST_F(CameraPointerTest, AnAbandonedDragLeavesTheFrameAndTheLayerAsTheyWere)
{
    document.GetFrameBuffer()->Clear(0xFF336699);
    const std::string frame = Frame();
    const std::string body = Body();
    const int entries = document.history.GetCount();
    TabletStatus press = PointerSample({40, 40});
    ASSERT_TRUE(layer->OnPointerDown(press, 0, 0, false));
    layer->OnPointerMove(PointerSample({70, 90}));
    EXPECT_NE(Frame(), frame);
    layer->OnPointerMove(PointerSample({80, 120}, false, true));
    layer->OnEndEdit(PointerSample({80, 120}));
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(Body(), body);
    EXPECT_EQ(document.history.GetCount(), entries);
    // After the drag the canvas's own moves and releases are not the layer's.
    layer->OnPointerMove(PointerSample({60, 60}));
    EXPECT_EQ(layer->OnPointerUp(PointerSample({60, 60})), -1);
    EXPECT_EQ(Frame(), frame);
    // A press away from every guide line and grid is left to the canvas.
    Set().gridPlanes = 0;
    TabletStatus away = PointerSample({10, 190});
    ASSERT_LT(Set().HitGuideHandle({10, 190}, layer->GetHitRadius()), 0);
    EXPECT_FALSE(layer->OnPointerDown(away, 0, 0, false));
}

// A solve of a set whose origins never moved puts its grid back to the defaults, and taking the
// user's origins back undoes a reset that leaves the moved flag clear: the undo of every edit that
// solves gives the grid back as it was, byte for byte.
TEST_F(CameraPointerTest, UndoingAnEditThatSolvesGivesBackTheGridItReset)
{
    const struct {
        const char* name;
        bool originsMoved;
        int mode;
        std::function<int()> edit;
    } rows[] = {
        {"guide drag", false, kCameraSetPerspective, [this] { return Drag({41, 39}, {50, 60}); }},
        {"reset all guide lines", true, kCameraSetPerspective,
         [this] { return layer->ResetGuideLinesCommand(-1, false); }},
        {"reset one guide line", false, kCameraSetPerspective,
         [this] { return layer->ResetGuideLinesCommand(12, false); }},
        {"position", false, kCameraSetPerspective,
         [this] {
             const KRVector3Dbl origins[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
             return layer->SetPosition({0.5, 0.25, -1.0}, origins);
         }},
        {"back to perspective", false, kCameraSetFree,
         [this] {
             return layer->SetCurrentMode(kCameraSetPerspective) == 1 ? 0 : -9;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testTick += 10000;
        CameraSet& set = Set();
        set.mode = kCameraSetPerspective;
        set.Solve(0, 0);
        set.gridSpacing = 2.5;
        set.gridPlanes = 6;
        set.gridLineCounts[1] = 9;
        set.gridLinked = 0;
        set.originsMoved = row.originsMoved ? 1 : 0;
        set.gridOrigins[1] = {3.0, -4.0, -7.0};
        set.mode = row.mode;
        const std::string before = Body();
        const int entries = document.history.GetCount();
        ASSERT_EQ(row.edit(), 0);
        ASSERT_EQ(document.history.GetCount(), entries + 1);
        const std::string after = Body();
        document.Undo();
        EXPECT_EQ(Body(), before);
        document.Redo(false);
        EXPECT_EQ(Body(), after);
    }
}

// The free camera stands at the origin looking down -z with a 2 x 2 view: a point (x, y, -5) lands
// on the canvas at (100 + 40 x, 100 - 40 y). Only the XY plane is shown; every origin is (0, 0, -5).
class CameraGridDragTest : public CameraPointerTest {
protected:
    void SetUp() override
    {
        CameraPointerTest::SetUp();
        CameraSet& set = Set();
        set.mode = kCameraSetFree;
        set.camera.mode = kCameraLookFrom;
        set.camera.Init();
        set.gridPlanes = 4;
        for (KRVector3Dbl& origin : set.gridOrigins)
            origin = {0.0, 0.0, -5.0};
        for (int32_t& count : set.gridLineCounts)
            count = 2;
    }
    // A press near the node (1, 1, -5), which the pointer jumps onto, a move and the release there.
    int GridDrag(TabletStatus release)
    {
        TabletStatus press = PointerSample({141, 59});
        if (!layer->OnPointerDown(press, 0, 0, false))
            return -100;
        EXPECT_EQ(press.windowPosition.x, 140);
        EXPECT_EQ(press.windowPosition.y, 60);
        layer->OnPointerMove(release);
        moveText = Text(layer->GetStatusText(release));
        return layer->OnPointerUp(release);
    }
    static void ExpectOrigin(const KRVector3Dbl& o, double x, double y, double z)
    {
        EXPECT_NEAR(o.x, x, 1e-9);
        EXPECT_NEAR(o.y, y, 1e-9);
        EXPECT_NEAR(o.z, z, 1e-9);
    }

    std::string moveText;
};

TEST_F(CameraGridDragTest, ALinkedGridMovesEveryPlaneAndShiftOnlyTheDraggedOne)
{
    const std::string before = Body();
    ASSERT_EQ(GridDrag(PointerSample({180, 60})), 0);
    EXPECT_EQ(moveText, "(1.0000,0.0000,-5.0000)");
    EXPECT_EQ(layer->statusText.GetLength(), 0);
    for (const KRVector3Dbl& origin : Set().gridOrigins)
        ExpectOrigin(origin, 1.0, 0.0, -5.0);
    EXPECT_EQ(NewestRedoCommand(), kCameraGridOrigin);
    document.Undo();
    EXPECT_EQ(Body(), before);

    testTick += 10000;
    ASSERT_EQ(GridDrag(PointerSample({180, 60}, true)), 0);
    ExpectOrigin(Set().gridOrigins[0], 0.0, 0.0, -5.0);
    ExpectOrigin(Set().gridOrigins[1], 0.0, 0.0, -5.0);
    EXPECT_NE(Set().gridOrigins[2].x, 0.0);
    document.Undo();
    EXPECT_EQ(Body(), before);
}

// Alt moves the origin along the press ray, by the ray's direction per 400 window pixels: farther to
// the right, nearer to the left.
TEST_F(CameraGridDragTest, AnAltDragMovesTheOriginInDepthAlongThePressRay)
{
    KRVector3Dbl eye, ray;
    ASSERT_TRUE(Set().GetViewRay({140, 60}, eye, ray));
    for (const int steps : {1, -1}) {
        SCOPED_TRACE(steps);
        TabletStatus release = PointerSample({30, 170});
        release.alt = 1;
        release.windowPosition = VMPoint(140 + 400 * steps, 170);
        ASSERT_EQ(GridDrag(release), 0);
        // The pressed point (1, 1, -5) went one world unit along the line from the eye through it:
        // farther to the right, nearer to the left; the origins went with it.
        const KRVector3Dbl& o = Set().gridOrigins[2];
        const KRVector3Dbl d = {o.x, o.y, o.z + 5.0};
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0, 1e-9);
        EXPECT_NEAR(d.x, d.y, 1e-9);
        EXPECT_NEAR(d.z, -5.0 * d.x, 1e-9);
        EXPECT_LT(steps * d.z, 0.0);
        for (const KRVector3Dbl& origin : Set().gridOrigins)
            ExpectOrigin(origin, o.x, o.y, o.z);
        document.Undo();
        testTick += 10000;
    }
}

// A press ray with no depth, or a Ctrl move with no usable component, leaves the origin where it
// is: never an infinite or undefined origin that a save would keep.
TEST_F(CameraGridDragTest, ADegenerateRayLeavesTheOrigin)
{
    CameraSet& set = Set();
    set.camera.yaw = 1.5707963267948966; // looking along x: the centre ray has no z
    set.camera.ApplyAngles();
    KRVector3Dbl eye, direction;
    ASSERT_TRUE(set.GetViewRay({100, 100}, eye, direction));
    ASSERT_LT(std::fabs(direction.z), 1e-6);
    const std::string before = Body();
    layer->dragging = 1;
    layer->dragMode = kCameraSetFree;
    layer->dragHandle = 2;
    layer->dragPoint = {-5.0, 0.0, 0.0};
    layer->dragStart = {100, 100};
    layer->dragStartWindowX = 100;
    TabletStatus release = PointerSample({100, 100});
    release.alt = 1;
    release.windowPosition = VMPoint(500, 100);
    const int entries = document.history.GetCount();
    EXPECT_EQ(layer->OnPointerUp(release), -1);
    for (const KRVector3Dbl& origin : set.gridOrigins)
        ExpectOrigin(origin, 0.0, 0.0, -5.0);
    EXPECT_EQ(Body(), before);
    EXPECT_EQ(document.history.GetCount(), entries);
}

TEST_F(CameraGridDragTest, AnAbandonedGridDragLeavesTheFrameAsItWas)
{
    document.GetFrameBuffer()->Clear(0xFF203040);
    const std::string frame = Frame();
    TabletStatus press = PointerSample({140, 60});
    ASSERT_TRUE(layer->OnPointerDown(press, 0, 0, false));
    layer->OnPointerMove(PointerSample({130, 90}));
    EXPECT_NE(Frame(), frame);
    layer->OnPointerMove(PointerSample({120, 80}, false, true));
    layer->OnEndEdit(PointerSample({120, 80}));
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(layer->statusText.GetLength(), 0);
}

TEST_F(CameraGridDragTest, TheStatusTextShowsTheGridPointUnderThePointer)
{
    CameraSet& set = Set();
    EXPECT_EQ(Text(layer->GetStatusText(PointerSample({100, 100}))), "(0.0000,0.0000,-5.0000)");
    EXPECT_EQ(Text(layer->GetStatusText(PointerSample({141, 61}))), "(1.0000,1.0000,-5.0000)");
    set.gridPlanes = 0;
    EXPECT_EQ(Text(layer->GetStatusText(PointerSample({100, 100}))), "");
}

} // namespace
