/*
 * Drives the drag bands of a DocumentWindow (line, rectangle, ellipse, polygon, lasso) and checks
 * them by comparing frame buffer bytes. The fixture fills the frame with a pattern and keeps a
 * copy. A test then records a press, calls a Track method to draw the band, and reads the band's
 * position from the bounds of the changed pixels. In most tests a last call with the erase flag
 * set must bring back the copied bytes, so one frame can serve many rows. The press has to be
 * recorded before the first Track call, because bands are measured from it.
 */
#include <windows.h>

#include <functional>
#include <string>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainHeap.h"

namespace {

class DocumentBandsTest : public AppTest {
protected:
    // The copy is taken last, once the frame exists and holds the pattern, since every later
    // comparison is made against it. At 100 % with the origin at (0, 0), canvas and frame
    // coordinates are the same, so tests can compare changed bounds with canvas points directly.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 200, 150));
        ASSERT_TRUE(document.AttachFrameBuffer(260, 200));
        View(100, 0, 0);
        FillFramePattern(document);
        before = FrameBytes(document);
    }
    // The points array is deleted here and its pointer cleared before the document goes, so the
    // document is not destroyed holding a dangling pointer. Both go before the base teardown,
    // because the array was made on the fixture's heap.
    void TearDown() override
    {
        delete document.lassoPoints;
        document.lassoPoints = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    // Sets only the fields and repaints nothing, so the pattern in the frame and the copy in
    // `before` stay valid after a change of view.
    void View(int zoom, int originX, int originY)
    {
        document.zoom = zoom;
        document.canvasWindowRect.left = originX;
        document.canvasWindowRect.top = originY;
    }
    static TabletStatus At(int x, int y, bool shift = false, bool ctrl = false)
    {
        TabletStatus sample;
        sample.position = VMPoint(x, y);
        // The fractional position is the middle of the pixel, while `position` holds the whole
        // pixel.
        sample.x = x + 0.5f;
        sample.y = y + 0.5f;
        sample.pressure = 1.0f;
        sample.shift = shift ? 1 : 0;
        sample.ctrl = ctrl ? 1 : 0;
        return sample;
    }
    // The press as the tool dispatch records it.
    void Press(const TabletStatus& sample)
    {
        // All samples start at the press, so nothing from an earlier drag carries over. Tests that
        // loop over several drags therefore call this again for each one.
        document.pressSample = sample;
        document.lastSample = sample;
        document.olderSample = sample;
        document.trackStart = sample.position;
    }
    // Made with the fixture and released before the fixture's heap and main window go.
    DocumentWindow& document = *new DocumentWindow();
    std::vector<uint8_t> before;
};

TEST_F(DocumentBandsTest, CtrlLineSnapsToFifteenDegreeSteps)
{
    struct Row {
        int dx, dy;
        int ex, ey; // the drawn end relative to the press
    };
    // The longer side of the drag is kept and the other follows from the snapped angle, cut toward
    // zero. A drag of (100, 30) is about 16.7 degrees and snaps to 15, and 100 * tan 15 = 26.8
    // gives 26. A drag of (100, 45) is about 24.2 degrees and snaps to 30, which gives 57. The 3
    // in (100, 3) is nearer to 0 degrees, so the line is level.
    const Row rows[] = {
        {100, 30, 100, 26}, {100, 45, 100, 57}, {-100, 30, -100, 26}, {30, -100, 26, -100}, {100, 3, 100, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "drag " << row.dx << ", " << row.dy);
        Press(At(120, 120));
        document.TrackLine(At(120 + row.dx, 120 + row.dy, false, true), false);
        const VMRect changed = ChangedBounds(document, before);
        // The bounds are inclusive and ordered, so min and max cover drags that go left or up from
        // the press.
        EXPECT_EQ(changed.left, std::min(120, 120 + row.ex));
        EXPECT_EQ(changed.right, std::max(120, 120 + row.ex));
        EXPECT_EQ(changed.top, std::min(120, 120 + row.ey));
        EXPECT_EQ(changed.bottom, std::max(120, 120 + row.ey));
        // The erasing call gets a position the line was never drawn to. The frame must still come
        // back, so erasing has to work from the line on the screen and not from this sample.
        document.TrackLine(At(0, 0), true);
        EXPECT_EQ(FrameBytes(document), before);
    }
}

TEST_F(DocumentBandsTest, ContinuedLineStartsAtThePreviousLinesEndWithShift)
{
    // The earlier line ends at (50, 20), away from both its own start and the new press, so the
    // bounds show which of the three points the band starts from.
    document.lineContinues = 1;
    document.lineStart = VMPoint(10, 10);
    document.lineEnd = VMPoint(50, 20);
    Press(At(100, 100));
    document.TrackLine(At(60, 90, true), false);
    VMRect changed = ChangedBounds(document, before);
    EXPECT_EQ(changed.left, 50);
    EXPECT_EQ(changed.top, 20);
    EXPECT_EQ(changed.right, 60);
    EXPECT_EQ(changed.bottom, 90);
    // Without shift the same drag starts at the press again. If the first band were still on the
    // screen, the bounds would reach back to (50, 20).
    document.TrackLine(At(60, 90), false);
    changed = ChangedBounds(document, before);
    EXPECT_EQ(changed.left, 60);
    EXPECT_EQ(changed.top, 90);
    EXPECT_EQ(changed.right, 100);
    EXPECT_EQ(changed.bottom, 100);
    document.TrackLine(At(60, 90), true);
    EXPECT_EQ(FrameBytes(document), before);
}

TEST_F(DocumentBandsTest, RectangleCentringFollowsShiftAndTheSelectBandIsNeverCentred)
{
    struct Row {
        const char* name;
        uint8_t fromCentre;
        bool shift, ctrl, centreAllowed;
        VMRect expected;
    };
    // Press at (100, 100), drag to (110, 120).
    const Row rows[] = {
        {"plain", 0, false, false, true, VMRect(100, 100, 110, 120)},
        {"shift centres", 0, true, false, true, VMRect(90, 80, 110, 120)},
        {"shift turns centring off", 1, true, false, true, VMRect(100, 100, 110, 120)},
        {"from centre", 1, false, false, true, VMRect(90, 80, 110, 120)},
        {"ctrl square", 0, false, true, true, VMRect(100, 100, 120, 120)},
        {"ctrl centred square", 0, true, true, true, VMRect(80, 80, 120, 120)},
        {"select band, from centre and shift", 1, true, false, false, VMRect(100, 100, 110, 120)},
        {"select band, from centre", 1, false, false, false, VMRect(100, 100, 110, 120)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.shapeFromCentre = row.fromCentre;
        Press(At(100, 100));
        TabletStatus sample = At(110, 120, row.shift, row.ctrl);
        document.TrackRectangle(sample, false, row.centreAllowed);
        const VMRect changed = ChangedBounds(document, before);
        EXPECT_EQ(changed.left, row.expected.left);
        EXPECT_EQ(changed.top, row.expected.top);
        EXPECT_EQ(changed.right, row.expected.right);
        EXPECT_EQ(changed.bottom, row.expected.bottom);
        TabletStatus end = At(0, 0);
        document.TrackRectangle(end, true, row.centreAllowed);
        EXPECT_EQ(FrameBytes(document), before);
    }
}

TEST_F(DocumentBandsTest, RectangleBandSnapsTheSampleToAShownGrid)
{
    document.ownGrid = 1;
    document.gridShown = 1;
    document.gridWidth = 10;
    document.gridHeight = 10;
    modeToolBar.options.snapToGrid = 1;
    main.activeDocument = &document;
    // The press lies on a grid point, so only the moving corner has to snap.
    Press(At(0, 0));
    TabletStatus sample = At(14, 16);
    document.TrackRectangle(sample, false, false);
    // The sample is changed in place: (14, 16) goes to the nearest grid point (10, 20), and the
    // fractional position moves by the same amount, from 14.5 to 10.5.
    EXPECT_EQ(sample.position.x, 10);
    EXPECT_EQ(sample.position.y, 20);
    EXPECT_EQ(sample.x, 10.5f);
    EXPECT_EQ(sample.windowPosition.x, 10);
    EXPECT_EQ(sample.windowPosition.y, 20);
    const VMRect changed = ChangedBounds(document, before);
    EXPECT_EQ(changed.right, 10);
    EXPECT_EQ(changed.bottom, 20);
    ASSERT_FALSE(main.statusSizes.empty());
    // The reported size counts both end pixels: 0 to 10 is 11 wide and 0 to 20 is 21 high.
    EXPECT_EQ(main.statusSizes.back(), std::make_pair(11, 21));
}

TEST_F(DocumentBandsTest, BandsPassThroughTheMiddleOfZoomedPixels)
{
    View(400, 8, 6);
    Press(At(2, 3));
    TabletStatus sample = At(5, 4);
    document.TrackRectangle(sample, false, false);
    const VMRect changed = ChangedBounds(document, before);
    // At 400 % a canvas pixel covers 4 x 4 frame pixels and its middle is 2 in. Canvas x 2
    // therefore lands on 8 + 8 + 2 = 18.
    EXPECT_EQ(changed.left, 8 + 2 * 4 + 2);
    EXPECT_EQ(changed.top, 6 + 3 * 4 + 2);
    EXPECT_EQ(changed.right, 8 + 5 * 4 + 2);
    EXPECT_EQ(changed.bottom, 6 + 4 * 4 + 2);
    document.TrackRectangle(sample, true, false);
    EXPECT_EQ(FrameBytes(document), before);
}

// Each band over a series of moves, then erased as at the release: the frame comes back unchanged.
TEST_F(DocumentBandsTest, EveryBandErasedAtTheReleaseRestoresTheFrame)
{
    document.polygonSides = 5;
    document.lassoPoints = new KRHeapArray<POINT>(heap);
    using Band = std::function<void(TabletStatus&, bool)>;
    struct Row {
        const char* name;
        Band band;
    };
    const Row rows[] = {
        {"line", [&](TabletStatus& s, bool erase) { document.TrackLine(s, erase); }},
        {"rectangle", [&](TabletStatus& s, bool erase) { document.TrackRectangle(s, erase, true); }},
        {"ellipse", [&](TabletStatus& s, bool erase) { document.TrackEllipse(s, erase, true); }},
        {"ellipse path", [&](TabletStatus& s, bool erase) { document.TrackEllipse(s, erase, false); }},
        {"polygon", [&](TabletStatus& s, bool erase) { document.TrackPolygon(s, erase, true); }},
        {"polygon path", [&](TabletStatus& s, bool erase) { document.TrackPolygon(s, erase, false); }},
        {"lasso", [&](TabletStatus& s, bool erase) { document.TrackLasso(s, erase); }},
    };
    const int zooms[] = {100, 300, 50};
    for (const Row& row : rows) {
        for (int zoom : zooms) {
            // Bit 0 is shift and bit 1 is ctrl, so the four values cover each combination.
            for (int modifiers = 0; modifiers < 4; modifiers++) {
                SCOPED_TRACE(testing::Message() << row.name << " at " << zoom << "%, modifiers " << modifiers);
                View(zoom, 5, 4);
                // The lasso adds to this array as it is tracked, so points of the previous
                // combination must go first. The lasso also needs its press point in the array
                // before the first move.
                document.lassoPoints->RemoveAll();
                Press(At(30, 25));
                if (std::string(row.name) == "lasso")
                    document.lassoPoints->Add(POINT{30, 25});
                const bool shift = (modifiers & 1) != 0;
                const bool ctrl = (modifiers & 2) != 0;
                // The moves go to all four sides of the press, so bands flip direction. (12, 40)
                // comes twice, to cover a move that changes nothing.
                const VMPoint path[] = {VMPoint(31, 25), VMPoint(45, 33), VMPoint(12, 40), VMPoint(12, 40),
                                        VMPoint(0, 2),   VMPoint(60, 5),  VMPoint(33, 29)};
                for (const VMPoint& p : path) {
                    TabletStatus sample = At(p.x, p.y, shift, ctrl);
                    row.band(sample, false);
                }
                // Without this check a band that draws nothing would pass the comparison after the
                // release.
                EXPECT_NE(FrameBytes(document), before);
                TabletStatus release = At(33, 29, shift, ctrl);
                row.band(release, true);
                EXPECT_EQ(FrameBytes(document), before);
            }
        }
    }
}

TEST_F(DocumentBandsTest, LassoReleaseAtANewPointKeepsItsLastSegment)
{
    document.lassoPoints = new KRHeapArray<POINT>(heap);
    Press(At(30, 25));
    document.lassoPoints->Add(POINT{30, 25});
    document.TrackLasso(At(50, 25), false);
    document.TrackLasso(At(50, 45), true);
    // The press, the move and the release point make three: the release adds its point although it
    // is the erasing call.
    EXPECT_EQ(document.lassoPoints->GetCount(), 3);
    const VMRect changed = ChangedBounds(document, before);
    // The first segment, along y = 25, is gone. What remains is the column at x = 50 from 25 to
    // 44, without the release pixel at 45.
    EXPECT_EQ(changed.left, 50);
    EXPECT_EQ(changed.right, 50);
    EXPECT_EQ(changed.top, 25);
    EXPECT_EQ(changed.bottom, 44);
}

} // namespace
