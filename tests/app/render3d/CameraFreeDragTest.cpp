#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CameraLayerTestSupport.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/AppSeams.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 0.08726646259971647;

// A 200 x 200 document at 100 % whose camera layer's set is in free mode: a look-from camera at the
// origin turned by 0.6 radians, level, with a 0.5 x 0.5 view. Its two side points lie on the horizon
// y = 100, one right of the principal point (100, 100) and one left of it; lines 1 and 2 stand upright
// through them.
class CameraFreeDragTest : public CameraDocumentTest {
protected:
    void SetUp() override
    {
        CameraDocumentTest::SetUp();
        MakeDocument(200, 200, 200, 200);
        layer = AddLayerOf<CameraLayerObject>(cameraProcess);
        ASSERT_NE(layer, nullptr);
        CameraSet& set = Set();
        set.mode = kCameraSetFree;
        set.camera.mode = kCameraLookFrom;
        set.camera.Init();
        set.camera.yaw = 0.6;
        set.camera.viewWidth = set.camera.viewHeight = 0.5;
        set.camera.ApplyAngles();
        const KRRenderVanishingData v = Shown(set.camera);
        ASSERT_EQ(v.count, 2);
        side[0] = v.points[0];
        side[1] = v.points[1];
        ASSERT_NEAR(side[0].y, 100.0, 1e-6);
        ASSERT_NEAR(side[1].y, 100.0, 1e-6);
    }
    CameraSet& Set() { return *layer->GetCameraSet(); }
    std::string Body() { return BodyOf(layer); }
    KRRenderVanishingData Shown(const KRRenderCamera& camera)
    {
        KRRenderVanishingData v;
        v.Update(200, 200, document.viewMapping, document.viewMapping + 2, camera);
        return v;
    }
    int Drag(KRVector2Dbl from, KRVector2Dbl to, bool shift = false, bool ctrl = false, bool alt = false)
    {
        return DragOn(*layer, from, to, shift, ctrl, alt);
    }
    static double OffStep(double angle)
    {
        return std::fabs(std::remainder(angle, kStep));
    }

    CameraLayerObject* layer = nullptr;
    KRVector2Dbl side[2];
};

// A side point slides along the horizon under the pointer in whole 5-degree steps of yaw; the first
// free edit is one step of command 17 whose undo clears the edited flag again, so that going back to
// perspective asks nothing.
TEST_F(CameraFreeDragTest, ASidePointSnapsTheYawAndItsUndoClearsTheEditedFlag)
{
    const std::string before = Body();
    const KRVector2Dbl target = {side[0].x + 13.0, 100.0};
    ASSERT_EQ(Drag(side[0], target), 0);
    EXPECT_EQ(NewestRedoCommand(), kCameraCamera);
    EXPECT_EQ(Set().freeEdited, 1);
    EXPECT_NE(Set().camera.yaw, 0.6);
    EXPECT_LT(OffStep(Set().camera.yaw), 1e-9);
    EXPECT_EQ(Set().camera.pitch, 0.0);
    // The nearest step puts the point within a step's reach of the pointer.
    const KRRenderVanishingData moved = Shown(Set().camera);
    double nearest = 1e9;
    for (int i = 0; i < moved.count; i++)
        nearest = std::fmin(nearest, std::hypot(moved.points[i].x - target.x, moved.points[i].y - target.y));
    EXPECT_LT(nearest, 6.0);
    const std::string after = Body();

    document.Undo();
    EXPECT_EQ(Body(), before);
    EXPECT_EQ(Set().freeEdited, 0);
    document.Redo(false);
    EXPECT_EQ(Body(), after);
    document.Undo();
    EXPECT_EQ(layer->SetCurrentMode(kCameraSetPerspective), 1);
    EXPECT_TRUE(boxes.empty());
}

// A line handle places the side point exactly where the pointer's perpendicular meets the horizon:
// no snapping. A second drag within five seconds folds into the first one's step.
TEST_F(CameraFreeDragTest, ALineDragDoesNotSnapAndQuickRepeatsFold)
{
    const std::string before = Body();
    const int entries = document.history.GetCount();
    ASSERT_EQ(Drag({side[0].x, 150.0}, {side[0].x + 9.0, 150.0}), 0);
    EXPECT_GT(OffStep(Set().camera.yaw), 1e-6);
    const KRRenderVanishingData moved = Shown(Set().camera);
    EXPECT_NEAR(moved.points[0].x, side[0].x + 9.0, 1e-6);
    EXPECT_NEAR(moved.points[0].y, 100.0, 1e-6);

    testTick += 3000;
    const KRVector2Dbl again = moved.points[0];
    ASSERT_EQ(Drag({again.x, 150.0}, {again.x + 5.0, 150.0}), 0);
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    EXPECT_NEAR(Shown(Set().camera).points[0].x, again.x + 5.0, 1e-6);
    document.Undo();
    EXPECT_EQ(Body(), before);
}

// Pitch stays within a quarter turn either way and the view size within 0.1 to 10, however far the
// pointer goes; Shift turns the roll with the pointer about the principal point.
TEST_F(CameraFreeDragTest, AnglesAndTheViewSizeStayWithinTheirRanges)
{
    const struct {
        const char* name;
        KRVector2Dbl from, to;
        bool shift, ctrl, alt;
    } rows[] = {
        {"pitch up", {60, 100}, {60, -100000}, false, true, false},
        {"pitch down", {60, 100}, {60, 100000}, false, true, false},
        {"larger view", side[0], {100 + 1000 * (side[0].x - 100), 100}, false, false, true},
        {"smaller view", side[0], {100 - 1000 * (side[0].x - 100), 100}, false, false, true},
        {"roll", side[0], {100, 100 - (side[0].x - 100)}, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testTick += 10000;
        const KRRenderCamera start = Set().camera;
        ASSERT_EQ(Drag(row.from, row.to, row.shift, row.ctrl, row.alt), 0);
        const KRRenderCamera& c = Set().camera;
        EXPECT_LE(std::fabs(c.pitch), kPi / 2);
        EXPECT_GE(c.viewWidth, 0.1);
        EXPECT_LE(c.viewWidth, 10.0);
        EXPECT_EQ(c.viewWidth, c.viewHeight);
        EXPECT_GE(c.yaw, -kPi);
        EXPECT_LT(c.yaw, kPi);
        if (row.ctrl)
            EXPECT_NEAR(std::fabs(c.pitch), kPi / 2, 1e-3);
        if (row.alt)
            EXPECT_NEAR(c.viewWidth, (row.to.x - 100) * (side[0].x - 100) > 0 ? 10.0 : 0.1, 1e-12);
        if (row.shift)
            EXPECT_NEAR(c.roll, start.roll + kPi / 2, 1e-6);
        document.Undo();
    }
}

// A camera block the heap refuses refuses the drag: the memory message, the set's camera kept and no
// step. An abandoned drag leaves the frame buffer byte for byte.
TEST_F(CameraFreeDragTest, ARefusedBlockAndAnAbandonedDragChangeNothing)
{
    const std::string body = Body();
    const int entries = document.history.GetCount();
    TabletStatus press = PointerSample(side[0]);
    ASSERT_TRUE(layer->OnPointerDown(press, 0, 0, false));
    layer->OnPointerMove(PointerSample({side[0].x + 20, 100}));
    LimitHeapTo(0);
    EXPECT_EQ(layer->OnPointerUp(PointerSample({side[0].x + 20, 100})), 2);
    heap->SetLimit(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(Body(), body);
    EXPECT_EQ(document.history.GetCount(), entries);
    window.errorState = 0;

    document.GetFrameBuffer()->Clear(0xFF336699);
    const std::string frame = Frame();
    press = PointerSample(side[1]);
    ASSERT_TRUE(layer->OnPointerDown(press, 0, 0, false));
    layer->OnPointerMove(PointerSample({side[1].x - 10, 90}));
    EXPECT_NE(Frame(), frame);
    layer->OnPointerMove(PointerSample({side[1].x - 30, 120}, false, true));
    layer->OnEndEdit(PointerSample({side[1].x - 30, 120}));
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(Body(), body);
}

} // namespace
