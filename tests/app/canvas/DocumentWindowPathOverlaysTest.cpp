/*
 * Checks that the path overlays drawn over a document's frame buffer can be taken off again
 * without leaving a trace, and that the highlighted point has its exact shape. The fixture builds
 * the document and its path layer, selects a path and keeps a copy of the frame as the reference.
 * Tests show an overlay by its mode number, 0 to 3, then compare whole frames byte for byte, or
 * measure the changed area against a cleared frame. The drawn flag of each mode is checked beside
 * the pixels, since the unforced calls depend on it.
 */
#include <windows.h>

#include <functional>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "document/PathLayerTestSupport.h"

namespace {

// A path layer of two paths on a 120 x 90 image, viewed at 200 % in a 300 x 220 frame buffer of
// distinct bytes. The first path is closed and curved: its handles cross its own outline and the
// second path's.
class PathOverlaysTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 120, 90));
        ASSERT_TRUE(document.AttachFrameBuffer(300, 220));
        layer = new LayerObjectPath(&document, "paths", 120, 90);
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        document.zoom = 200;

        curved = MakeStraightPath(document, "curved", 120, 90, {{20, 20}, {90, 25}, {60, 70}}, nullptr);
        // One row per point, as in x, in y, out x, out y: the point at (20, 20) gets its in handle
        // at (5, 40) and its out handle at (50, 0).
        const float handles[3][4] = {{5, 40, 50, 0}, {110, 5, 100, 60}, {95, 80, 10, 75}};
        for (int i = 0; i < 3; i++) {
            PathCP& cp = curved->points[i].point;
            cp.inX = handles[i][0];
            cp.inY = handles[i][1];
            cp.outX = handles[i][2];
            cp.outY = handles[i][3];
            cp.straight = 0;
            cp.handleMode = kPathHandleSmooth;
            // The coordinates are written straight into the point, so it is flagged dirty for the
            // Rebuild after the loop.
            curved->points[i].dirty = 1;
        }
        curved->Rebuild(1.0, true);
        curved->fillMode = kPathFillGradation;
        curved->gradationStart.x = 30.0f;
        curved->gradationStart.y = 60.0f;
        curved->gradationEnd.x = 80.0f;
        curved->gradationEnd.y = 20.0f;
        layer->InsertSubLayer(0, curved);
        layer->InsertSubLayer(1, MakeStraightPath(document, "line", 120, 90, {{10, 45}, {110, 45}}, nullptr));
        // Sub-layer 0 is the curved path, which becomes the edited one before any overlay is
        // shown.
        ASSERT_EQ(document.SelectSubLayer(0, 0, false, true, false, false, true), 0);
        FillFramePattern(document);
        // Taken last, after the selection and the pattern, so that it holds the frame with no
        // overlay on it.
        before = FrameBytes(document);
    }
    void TearDown() override
    {
        // The edited path is let go while the document that owns the layer still exists; the
        // reference must not be used after the delete below.
        document.HoldEditedPath(nullptr);
        delete &document;
        AppTest::TearDown();
    }

    DocumentWindow& document = *new DocumentWindow();
    LayerObjectPath* layer = nullptr;
    PathObject* curved = nullptr;
    std::vector<uint8_t> before;
};

// Drawn, then the hit, the drag and the selection change, then erased (forced, as a repaint does, and
// through the state test): the frame comes back byte for byte each time.
TEST_F(PathOverlaysTest, EveryOverlayErasesToTheOriginalBytesWhateverChangedSinceItWasDrawn)
{
    // setUp runs once, before the drawing; change runs twice, each time between a drawing and its
    // erasure, so it assigns fixed values and can be repeated. The rows share one document and run
    // in order: the second row changes the point of the selection that the first one left.
    struct Row {
        const char* name;
        int mode;
        std::function<void()> setUp;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"point editing with a grab cross", 0,
         [&] {
             document.pathSelectStatus.layer = 0;
             document.pathSelectStatus.subLayer = 0;
             document.pathSelectStatus.point = 1;
             document.pathSelectStatus.part = kPathHitSegment;
             document.dragToolMode = 25;
             document.dragLastPosition[0] = 45.5;
             document.dragLastPosition[1] = 44.25;
         },
         [&] {
             // Moves the hit from segment 1 to point 2, ends the drag and shifts its last x from
             // 45.5 to 10, so an erasure that worked from the current state would touch other
             // pixels than the drawing did.
             document.pathSelectStatus.point = 2;
             document.pathSelectStatus.part = kPathHitPoint;
             document.dragToolMode = -1;
             document.dragLastPosition[0] = 10.0;
         }},
        {"fill and gradation", 1, [] {}, [&] { document.pathSelectStatus.point = 0; }},
        {"selection", 2, [&] { curved->points[1].selected = 1; },
         [&] {
             curved->points[1].selected = 0;
             curved->points[0].selected = 1;
         }},
        {"outlines", 3, [] {}, [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        ASSERT_TRUE(document.ShowPathOverlay(row.mode));
        ASSERT_EQ(document.pathOverlayDrawn[row.mode], 1);
        const std::vector<uint8_t> drawn = FrameBytes(document);
        // Without this an overlay that drew nothing would pass the erasure checks.
        ASSERT_NE(drawn, before);
        row.change();
        document.DrawPathOverlay(row.mode, false, false, true);
        EXPECT_EQ(document.pathOverlayDrawn[row.mode], 0);
        EXPECT_EQ(FrameBytes(document), before);
        // The last argument forces the drawing past the state test; the overlay is then erased
        // through HidePathOverlay instead of a forced call.
        document.DrawPathOverlay(row.mode, true, true, true);
        row.change();
        document.HidePathOverlay(row.mode);
        EXPECT_EQ(document.pathOverlayDrawn[row.mode], 0);
        EXPECT_EQ(FrameBytes(document), before);
    }
}

TEST_F(PathOverlaysTest, RepaintErasesAndRedrawsOnlyTheDrawnOverlay)
{
    // Only mode 2 is drawn, so a redraw that brought back another overlay as well would differ
    // from the copy taken here.
    ASSERT_TRUE(document.ShowPathOverlay(2));
    const std::vector<uint8_t> drawn = FrameBytes(document);
    document.EraseOverlays();
    EXPECT_EQ(FrameBytes(document), before);
    document.RedrawOverlays();
    EXPECT_EQ(FrameBytes(document), drawn);
    // Drawn already: the state test lets no second drawing through.
    document.DrawPathOverlay(2, true, true, false);
    EXPECT_EQ(FrameBytes(document), drawn);
    document.HideEditOverlays(false);
    EXPECT_EQ(FrameBytes(document), before);
}

TEST_F(PathOverlaysTest, NothingIsDrawnWithThePathDisplayOff)
{
    main.pathsVisible = 0;
    // Pairs of a tool and the overlay mode tried with it. Both the update for the tool and the
    // direct request must leave the four modes undrawn.
    const int toolModes[][2] = {{3, 0}, {12, 1}, {15, 2}, {18, 3}};
    for (const auto& toolMode : toolModes) {
        SCOPED_TRACE(toolMode[0]);
        document.UpdateEditOverlays(false, toolMode[0]);
        EXPECT_FALSE(document.ShowPathOverlay(toolMode[1]));
        for (int mode = 0; mode < 4; mode++)
            EXPECT_EQ(document.pathOverlayDrawn[mode], 0);
        EXPECT_EQ(FrameBytes(document), before);
    }
    // The loop uses only EXPECT checks, which do not leave the test, so this restore is reached
    // even after a failed one.
    main.pathsVisible = 1;
}

// The bounds of the 13 x 13 marker around the point.
void ExpectSquareBounds(const VMRect& bounds, const VMPoint& at)
{
    // Both edges are inclusive: 6 pixels before the point, the point itself and 6 after make 13.
    EXPECT_EQ(bounds.left, at.x - 6);
    EXPECT_EQ(bounds.top, at.y - 6);
    EXPECT_EQ(bounds.right, at.x + 6);
    EXPECT_EQ(bounds.bottom, at.y + 6);
}

// A single point of an open path: no handles, no segment, only its marker.
TEST_F(PathOverlaysTest, TheHighlightedPointIsAFilledSquareOfThirteenPixels)
{
    document.zoom = 100;
    auto* dot = MakeStraightPath(document, "dot", 120, 90, {{50, 40}}, nullptr);
    // The handles lie 20 pixels right of the point, well outside the marker's 6, so drawing them
    // would widen the changed bounds.
    dot->points[0].point.inX = dot->points[0].point.outX = 70.0f;
    dot->points[0].point.straight = 0;
    layer->InsertSubLayer(2, dot);
    ASSERT_EQ(document.SelectSubLayer(0, 2, false, true, false, false, true), 0);
    // Black replaces the pattern so that the marker's colour can be read directly; the fixture's
    // reference no longer fits and a new one is taken.
    document.GetFrameBuffer()->Clear(0xFF000000);
    const std::vector<uint8_t> black = FrameBytes(document);
    const VMPoint at = document.CanvasToWindow(50, 40);
    const int w = document.GetFrameBuffer()->GetWidth();

    document.pathSelectStatus.layer = 0;
    document.pathSelectStatus.subLayer = 2;
    document.pathSelectStatus.point = 0;
    document.pathSelectStatus.part = kPathHitPoint;
    ASSERT_TRUE(document.ShowPathOverlay(0));
    ExpectSquareBounds(ChangedBounds(document, black), at);
    const std::vector<uint8_t> bytes = FrameBytes(document);
    for (int y = at.y - 6; y <= at.y + 6; y++) {
        for (int x = at.x - 6; x <= at.x + 6; x++) {
            // Four bytes per pixel, rows without padding: with a width of 300, pixel (10, 2)
            // starts at (2 * 300 + 10) * 4 = 2440.
            const size_t i = (static_cast<size_t>(y) * w + x) * 4;
            ASSERT_EQ(bytes[i], 65) << x << "," << y;
            ASSERT_EQ(bytes[i + 1], 65);
            ASSERT_EQ(bytes[i + 2], 65);
            ASSERT_EQ(bytes[i + 3], 0xFF) << "alpha untouched";
        }
    }
    // Not the edited point: a frame, its middle untouched.
    document.HidePathOverlay(0);
    EXPECT_EQ(FrameBytes(document), black);
    // No point is the edited one now, while the layer and sub-layer stay selected, so the marker
    // is still drawn.
    document.pathSelectStatus.point = -1;
    ASSERT_TRUE(document.ShowPathOverlay(0));
    ExpectSquareBounds(ChangedBounds(document, black), at);
    EXPECT_EQ(FrameBytes(document)[(static_cast<size_t>(at.y) * w + at.x) * 4], 0);
}

} // namespace
