#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "HeadlessDocument.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraSet.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// A 200 x 200 canvas with a frame buffer as large, seen at the zoom the test sets with the canvas at
// the window's origin. The free camera stands at the origin looking down -z with a 2 x 2 view: a
// point (x, y, -5) lands on the canvas at (100 + 40 x, 100 - 40 y).
class CameraGridTest : public HeadlessDocumentTest {
protected:
    void SetUp() override
    {
        HeadlessDocumentTest::SetUp();
        ASSERT_TRUE(document.InitImage(200, 200, 0xFFFFFFFF, false, 0));
        ASSERT_TRUE(document.AttachFrameBuffer(200, 200));
        SetZoom(100);
        set = new CameraSet(&document, "c");
        set->AddRef();
        set->mode = kCameraSetFree;
        set->camera.mode = kCameraLookFrom;
        set->camera.Init();
        set->gridPlanes = 4;
        for (KRVector3Dbl& origin : set->gridOrigins)
            origin = {0.0, 0.0, -5.0};
        for (int32_t& count : set->gridLineCounts)
            count = 2;
    }
    void TearDown() override
    {
        set->Release();
        HeadlessDocumentTest::TearDown();
    }
    void SetZoom(int zoom, int originX = 0, int originY = 0)
    {
        document.zoom = zoom;
        document.canvasWindowRect = VMRect(originX, originY, originX + 200 * zoom / 100, originY + 200 * zoom / 100);
    }
    uint32_t Pixel(int x, int y)
    {
        KRWin32DIB* frame = document.GetFrameBuffer();
        if (x < 0 || y < 0 || x >= frame->GetWidth() || y >= frame->GetHeight())
            return 0;
        return static_cast<const uint32_t*>(frame->GetBits())[y * frame->GetWidth() + x];
    }
    // Whether a pixel within one of (x, y) holds the colour: lines land on whole pixels after rounding.
    bool ColourNear(int x, int y, uint32_t colour)
    {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (Pixel(x + dx, y + dy) == colour)
                    return true;
        return false;
    }
    std::map<uint32_t, int> Colours()
    {
        std::map<uint32_t, int> counts;
        KRWin32DIB* frame = document.GetFrameBuffer();
        const auto* bits = static_cast<const uint32_t*>(frame->GetBits());
        for (int i = 0; i < frame->GetWidth() * frame->GetHeight(); i++)
            counts[bits[i]]++;
        return counts;
    }
    void ClearFrame() { document.GetFrameBuffer()->Clear(0); }
    int Handle(double x, double y, double radius, bool snap = false)
    {
        KRVector2Dbl canvas;
        KRVector3Dbl world;
        return set->PickGridHandle(canvas, world, {x, y}, radius, -1, snap);
    }

    CameraSet* set = nullptr;
};

// The radius is 6 window pixels: 3 canvas pixels at 200 %, 12 at 50 %. Inside it the node of the
// XY plane (code 2) is hit; just outside, the grid line through it (plane 2, along X: 3 + 4 + 0).
TEST_F(CameraGridTest, TheHitRadiusFollowsTheZoom)
{
    CameraLayerObject layer(&document, "l", nullptr);
    const struct {
        int zoom;
        double radius;
    } rows[] = {{200, 3.0}, {50, 12.0}, {100, 6.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zoom);
        SetZoom(row.zoom);
        const double r = layer.GetHitRadius();
        EXPECT_DOUBLE_EQ(r, row.radius);
        EXPECT_EQ(Handle(140.0 + r - 0.1, 100.0, r), 2);
        EXPECT_EQ(Handle(140.0 + r + 0.1, 100.0, r), 7);
        // Off both the node and its lines by more than the radius: nothing without snap, the plane with it.
        EXPECT_EQ(Handle(140.0 + r + 0.1, 100.0 + r + 0.1, r), -1);
        EXPECT_EQ(Handle(140.0 + r + 0.1, 100.0 + r + 0.1, r, true), 11);
    }
}

TEST_F(CameraGridTest, APickSnapsToTheNodeOrTheLineAndStaysWithinTheGrid)
{
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    EXPECT_EQ(set->PickGridPoint(canvas, world, {141.0, 59.0}, 6.0), 2);
    EXPECT_NEAR(canvas.x, 140.0, 1e-9);
    EXPECT_NEAR(canvas.y, 60.0, 1e-9);
    EXPECT_NEAR(world.x, 1.0, 1e-9);
    EXPECT_NEAR(world.y, 1.0, 1e-9);
    EXPECT_NEAR(world.z, -5.0, 1e-9);
    // On the line between two nodes: the foot of the perpendicular, on whole window pixels.
    EXPECT_EQ(set->PickGridPoint(canvas, world, {120.4, 101.5}, 6.0), 2);
    EXPECT_NEAR(canvas.x, 120.0, 1e-9);
    EXPECT_NEAR(canvas.y, 100.0, 1e-9);
    EXPECT_NEAR(world.x, 0.5, 1e-9);
    EXPECT_NEAR(world.y, 0.0, 1e-9);
    // Beyond the outermost line (two lines each way) the plane is not picked.
    EXPECT_EQ(set->PickGridPoint(canvas, world, {100.0 + 40 * 2.4, 100.0}, 6.0), 2);
    EXPECT_EQ(set->PickGridPoint(canvas, world, {100.0 + 40 * 2.6, 100.0}, 6.0), -1);

    // A plane seen edge-on is never picked: the XZ plane through the eye's height.
    set->gridPlanes = 1;
    EXPECT_EQ(set->PickGridPoint(canvas, world, {130.0, 100.0}, 6.0), -1);
    EXPECT_EQ(set->PickGridPoint(canvas, world, {130.0, 100.0}, 100.0), -1);
}

// A ray that meets the floor far away gives a step count no integer holds: it is refused while still
// a double (it once went through a conversion with no defined result).
TEST_F(CameraGridTest, AFarIntersectionIsOutsideTheGrid)
{
    set->gridPlanes = 1;
    set->gridSpacing = 0.0001;
    for (KRVector3Dbl& origin : set->gridOrigins)
        origin = {0.0, -1.0, -5.0};
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    EXPECT_EQ(set->PickGridPoint(canvas, world, {100.0, 100.0 + 1e-9}, 6.0), -1);
    EXPECT_EQ(set->PickGridHandle(canvas, world, {100.0, 100.0 + 1e-9}, 6.0, -1, false), -1);
    // Just below the eye a point on the floor is near the origin's node.
    EXPECT_EQ(set->PickGridPoint(canvas, world, {100.0, 140.0}, 6.0), 0);
    EXPECT_NEAR(world.z, -5.0, 1e-9);
}

TEST_F(CameraGridTest, APerspectiveSetWithoutVanishingPointsPicksAndDrawsNothing)
{
    set->mode = kCameraSetPerspective;
    set->vanishing.count = 0;
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    EXPECT_EQ(set->PickGridPoint(canvas, world, {140.0, 100.0}, 6.0), -1);
    EXPECT_EQ(set->PickGridHandle(canvas, world, {140.0, 100.0}, 6.0, -1, true), -1);
    EXPECT_FALSE(set->PickOnPlane(canvas, world, {140.0, 100.0}, 6.0, 2, {0, 0, -5}, {1, 0, 0}, {0, 1, 0}));
    KRArray<KRVector3Dbl> lines[12];
    ClearFrame();
    set->DrawGrid(nullptr, lines);
    EXPECT_EQ(Colours().size(), 1u);
}

TEST_F(CameraGridTest, APickOnAPlaneSnapsToTheGridOfItsRow)
{
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    const KRVector3Dbl u{1, 0, 0}, v{0, 1, 0};
    ASSERT_TRUE(set->PickOnPlane(canvas, world, {102.0, 61.0}, 6.0, 2, {0, 0, -5}, u, v));
    EXPECT_NEAR(canvas.x, 100.0, 1e-9);
    EXPECT_NEAR(world.y, 1.0, 1e-9);
    // Along the segment: the same fraction in 3D.
    ASSERT_TRUE(set->PickOnPlane(canvas, world, {110.0, 102.0}, 6.0, 2, {0, 0, -5}, u, v));
    EXPECT_NEAR(canvas.y, 100.0, 1e-9);
    EXPECT_NEAR(world.x, 0.25, 1e-9);
    // Without a shown row the intersection itself.
    ASSERT_TRUE(set->PickOnPlane(canvas, world, {110.0, 102.0}, 6.0, 0, {0, 0, -5}, u, v));
    EXPECT_NEAR(world.x, 0.25, 1e-9);
    EXPECT_NEAR(world.y, -0.05, 1e-9);
    EXPECT_NEAR(canvas.x, 110.0, 1e-9);
    // A plane parallel to the ray.
    EXPECT_FALSE(set->PickOnPlane(canvas, world, {100.0, 100.0}, 6.0, 2, {0, 0, -5}, {1, 0, 0}, {0, 0, 1}));
}

TEST_F(CameraGridTest, GuideLinesOfTheLowerPairWinAndTheNearerEndIsTheHandle)
{
    // Line 0 (pair 0) and line 2 (pair 1) both pass through (50, 50).
    set->guidePoints[0] = {0.0, 50.0};
    set->guidePoints[1] = {100.0, 50.0};
    set->guidePoints[4] = {50.0, 0.0};
    set->guidePoints[5] = {50.0, 100.0};
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11})
        set->guidePoints[i] = {180.0 + i, 180.0};
    EXPECT_EQ(set->HitGuideHandle({50.0, 51.0}, 3.0), 12);     // line 0, first end on a tie
    EXPECT_EQ(set->HitGuideHandle({60.0, 51.0}, 3.0), 12 + 1); // line 0, second end nearer
    EXPECT_EQ(set->HitGuideHandle({52.0, 10.0}, 3.0), 12 + 4); // line 2 alone, first end nearer
    EXPECT_EQ(set->HitGuideHandle({52.0, 90.0}, 3.0), 12 + 5);
    EXPECT_EQ(set->HitGuideHandle({70.0, 70.0}, 3.0), -1);
}

TEST_F(CameraGridTest, FreeHandlesAreTheVanishingPointsLinesAndPrincipalPoint)
{
    set->camera.yaw = 0.5;
    set->camera.pitch = 0.3;
    set->camera.ApplyAngles();
    set->vanishing.Update(200, 200, document.viewMapping, document.viewMapping + 2, set->camera);
    const KRRenderVanishingData& v = set->vanishing;
    ASSERT_EQ(v.count, 3);
    ASSERT_TRUE(v.verticalFound);
    EXPECT_EQ(set->HitFreeHandle(v.points[2], 6.0), 16);
    EXPECT_EQ(set->HitFreeHandle(v.points[0], 6.0), 17);
    EXPECT_EQ(set->HitFreeHandle({v.points[1].x + 3.0, v.points[1].y + 4.0}, 6.0), 18);
    KRRenderVanishingData none;
    set->vanishing = none;
    EXPECT_EQ(set->HitFreeHandle({100.0, 100.0}, 6.0), -1);
}

// Each plane in its own colours, the line through the origin in the centre-line colour.
TEST_F(CameraGridTest, TheGridIsDrawnInThePlanesColours)
{
    for (int32_t& count : set->gridLineCounts)
        count = 1;
    KRArray<KRVector3Dbl> lines[12];
    const struct {
        int plane;
        KRVector3Dbl origin;
        int centreX, centreY;
        uint32_t centre;
        int lineX, lineY;
        uint32_t line;
    } rows[] = {
        {2, {0, 0, -5}, 100, 80, 0xff00c000, 60, 80, 0xff600000},
        {0, {0, -1, -5}, 80, 140, 0xffc00000, 80, 150, 0xff000060},
        {1, {1, 0, -5}, 140, 80, 0xff0000c0, 150, 70, 0xff006000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plane);
        set->gridPlanes = 1 << row.plane;
        set->gridOrigins[row.plane] = row.origin;
        ClearFrame();
        set->DrawGrid(nullptr, lines);
        EXPECT_TRUE(ColourNear(row.centreX, row.centreY, row.centre));
        EXPECT_TRUE(ColourNear(row.lineX, row.lineY, row.line));
        const std::map<uint32_t, int> colours = Colours();
        EXPECT_EQ(colours.size(), 3u);
        // Three lines each way, kept as world ends.
        EXPECT_EQ(lines[row.plane * 4].GetCount(), 3);
        EXPECT_EQ(lines[row.plane * 4 + 3].GetCount(), 3);
    }
    // At 200 % with the canvas scrolled by (60, 60) the XY lines land at twice the distance.
    set->gridPlanes = 4;
    SetZoom(200, -60, -60);
    ClearFrame();
    set->DrawGrid(nullptr, lines);
    EXPECT_TRUE(ColourNear(140, 100, 0xff00c000));
    EXPECT_TRUE(ColourNear(60, 100, 0xff600000));
    EXPECT_FALSE(ColourNear(100, 80, 0xff00c000));
}

class CameraOverlayTest : public CameraGridTest {
protected:
    void SetUp() override
    {
        CameraGridTest::SetUp();
        layer = new CameraLayerObject(&document, "l", nullptr);
        document.layers.InsertAt(0, layer);
        layer->AddRef();
        document.currentLayer = 0;
    }
    CameraLayerObject* layer = nullptr;
};

TEST_F(CameraOverlayTest, PerspectiveHandlesWithoutAxisPointsShowTheGuidePointsAsCircles)
{
    CameraSet& s = *layer->GetCameraSet();
    // Pair 1 crosses at (150, 20), well off the centre; the others stay parallel.
    s.guidePoints[4] = {100.0, 70.0};
    s.guidePoints[5] = {125.0, 45.0};
    s.guidePoints[6] = {100.0, 0.0};
    s.guidePoints[7] = {125.0, 10.0};
    s.Solve(0, 0);
    ASSERT_EQ(s.vpValid[1], 1);
    ASSERT_EQ(s.vanishing.count, 0);
    ClearFrame();
    layer->DrawOverlay(0, nullptr);
    const std::map<uint32_t, int> colours = Colours();
    // No grid: no camera to follow.
    for (uint32_t grid : {0xff000060u, 0xff600000u, 0xff006000u, 0xffc00000u, 0xff00c000u, 0xff0000c0u})
        EXPECT_EQ(colours.count(grid), 0u);
    EXPECT_EQ(colours.count(0x60600d0du), 0u);
    // The guide lines of the three pairs, and an 11-pixel circle round (150, 20) in pair 1's red.
    EXPECT_GT(colours.count(0xff0000ffu), 0u);
    EXPECT_GT(colours.count(0xff00ff00u), 0u);
    EXPECT_TRUE(ColourNear(150 - 5, 20, 0xffff0000u));
    EXPECT_TRUE(ColourNear(150 + 5, 20, 0xffff0000u));
    EXPECT_TRUE(ColourNear(150, 20 - 5, 0xffff0000u));
}

TEST_F(CameraOverlayTest, PerspectiveAndFreeHandlesUseTheirColours)
{
    CameraSet& s = *layer->GetCameraSet();
    // Two horizon points either side of the centre: a solved two-point camera.
    SetGuidePoints(s, {{0.0, 70.0}, {20.0, 90.0}, {0.0, 110.0}, {20.0, 90.0}, {180.0, 90.0}, {200.0, 70.0},
                       {180.0, 90.0}, {200.0, 110.0}});
    s.Solve(0, 0);
    ASSERT_GT(s.vanishing.count, 0);
    ClearFrame();
    layer->DrawOverlay(0, nullptr);
    std::map<uint32_t, int> colours = Colours();
    EXPECT_GT(colours.count(0x60000060u), 0u); // line 0 of the vanishing data
    EXPECT_GT(colours.count(0x60600d0du), 0u); // the principal point
    EXPECT_GT(colours.count(0xff000060u), 0u); // the default XZ grid
    EXPECT_EQ(colours.count(0xffff2424u), 0u);
    // The axis points' circles take the colour of the guide pair they match.
    for (int i = 0; i < s.vanishing.count; i++) {
        SCOPED_TRACE(i);
        const VMPoint at = document.CanvasToWindow(s.vanishing.points[i].x, s.vanishing.points[i].y);
        if (at.x < 6 || at.y < 6 || at.x >= 194 || at.y >= 194)
            continue;
        const uint32_t expected = s.axisMatch[i] == 0 ? 0xff0000ffu : s.axisMatch[i] == 1 ? 0xffff0000u : 0xff00ff00u;
        EXPECT_TRUE(ColourNear(at.x - 6, at.y, expected) || ColourNear(at.x + 6, at.y, expected));
    }

    s.mode = kCameraSetFree;
    ClearFrame();
    layer->DrawOverlay(1, nullptr);
    colours = Colours();
    EXPECT_GT(colours.count(0xffff2424u), 0u);
    EXPECT_GT(colours.count(0xff0000ffu), 0u);
    EXPECT_EQ(colours.count(0x60600d0du), 0u);
    EXPECT_EQ(colours.count(0x60000060u), 0u);

    // Other modes draw the grid alone; without a frame buffer nothing at all happens.
    ClearFrame();
    layer->DrawOverlay(2, nullptr);
    colours = Colours();
    EXPECT_EQ(colours.count(0xffff2424u), 0u);
    EXPECT_GT(colours.count(0xff000060u), 0u);
}

} // namespace
