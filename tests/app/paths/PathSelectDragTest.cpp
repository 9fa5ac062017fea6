#include <string>
#include <vector>

#include "PathStructureSupport.h"
#include "../CanvasSample.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001;

// The drag of the selected control points: a closed square A with a gradation fill, wholly
// selected, and an open path B with its middle point selected, pressed on A's first point and
// dragged by (3, 2) canvas pixels at 100 % with path and grid snapping off.
class PathSelectDragTest : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        a = AddPath(0, {{6, 6}, {16, 6}, {16, 16}, {6, 16}}, kA, true);
        a->fillMode = kPathFillGradation;
        a->gradationStart = KRVector2{7.0f, 8.0f};
        a->gradationEnd = KRVector2{15.0f, 14.0f};
        b = AddPath(0, {{4, 30}, {20, 30}, {34, 30}}, kB);
        Select(a, {0, 1, 2, 3});
        Select(b, {1});
        modeToolBar.options.snapToPath = 0;
        modeToolBar.options.snapToGrid = 0;
        modeToolBar.currentTool = 15;
        document.UpdateEditOverlays(false, 15);
        ASSERT_EQ(document.pathOverlayShown[2], 1);
    }
    TabletStatus At(float x, float y) { return CanvasSample(document, x, y); }
    // The press on A's first point as the canvas makes it, then moves to (dx, dy) from it.
    void Press()
    {
        const TabletStatus press = At(6, 6);
        document.UpdateEditOverlays(false, 15); // undo takes the overlays down
        ASSERT_EQ(document.BeginSelectedPointsDrag(press), 37);
        document.pressSample = press;
        document.toolMode = 37;
    }
    int Move(float dx, float dy, int moves, bool end)
    {
        document.moveCount = moves;
        return document.DragSelectedPathPoints(At(6 + dx, 6 + dy), end, false);
    }
    // Ends the pointer operation as the canvas does.
    void Release() { document.toolMode = -1; }
    static std::string Line(PathObject* path)
    {
        char text[80];
        std::snprintf(text, sizeof text, "%g,%g %g,%g", path->gradationStart.x, path->gradationStart.y,
                      path->gradationEnd.x, path->gradationEnd.y);
        return text;
    }

    PathObject* a = nullptr;
    PathObject* b = nullptr;
};

// The selected points of both paths move by one offset, A's gradation line with them; the release
// records one entry, whose undo and redo give back both paths, and the line too.
TEST_F(PathSelectDragTest, SelectedPointsOfSeveralPathsDragAsOneEntry)
{
    const DocumentSnapshot before = Snapshot();
    const int entries = Entries();
    Press();
    EXPECT_EQ(Move(1, 1, 6, false), 0);
    EXPECT_EQ(Move(3, 2, 7, true), 0);
    Release();
    EXPECT_EQ(Xy(a), "9,8 19,8 19,18 9,18") << "moved from the saved points, not from the last move";
    EXPECT_EQ(Xy(b), "4,30 23,32 34,30");
    EXPECT_EQ(Line(a), "10,10 18,16");
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(layer->selectedCount, 5);
    ExpectUndoAndRedo(before);
    document.Undo();
    EXPECT_EQ(Line(a), "7,8 15,14");
    document.Redo(false);
    EXPECT_EQ(Line(a), "10,10 18,16");
}

// With path snapping a grabbed point lands on the path under the pointer: on its control point with
// Shift, else on the place of the segment; Alt turns the snapping off for the drag.
TEST_F(PathSelectDragTest, AGrabbedPointSnapsOntoAnotherPath)
{
    struct Case {
        const char* name;
        int keys; // 1 Shift, 4 Alt
        const char* first;
    };
    const Case cases[] = {
        {"Shift: onto B's point", 1, "20,30"},
        {"onto B's segment", 0, "19,30"},
        {"Alt: not snapped", 4, "19,29"},
    };
    modeToolBar.options.snapToPath = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(a, {0});
        Select(b, {});
        Press();
        TabletStatus to = At(19, 29);
        to.shift = c.keys & 1 ? 1 : 0;
        to.alt = c.keys & 4 ? 1 : 0;
        document.moveCount = 8;
        ASSERT_EQ(document.DragSelectedPathPoints(to, true, false), 0);
        Release();
        EXPECT_EQ(Xy(a).substr(0, Xy(a).find(' ')), c.first);
        document.Undo();
        EXPECT_EQ(Xy(a), "6,6 16,6 16,16 6,16");
    }
}

// A path not wholly selected leaves its gradation line where it was.
TEST_F(PathSelectDragTest, APartlySelectedPathKeepsItsGradationLine)
{
    Select(a, {0, 1});
    Press();
    ASSERT_EQ(Move(3, 2, 8, true), 0);
    Release();
    EXPECT_EQ(Xy(a), "9,8 19,8 16,16 6,16");
    EXPECT_EQ(Line(a), "7,8 15,14");
}

// Five moves or fewer make a click: nothing moves, nothing is recorded, and the release selects the
// pressed point as a click does.
TEST_F(PathSelectDragTest, FiveMovesOrFewerSelectByClick)
{
    const int entries = Entries();
    Press();
    EXPECT_EQ(Move(3, 2, 5, false), -1);
    document.moveCount = 5;
    EXPECT_EQ(document.DragSelectedPathPoints(At(6, 6), true, false), 0);
    Release();
    EXPECT_EQ(Xy(a), "6,6 16,6 16,16 6,16");
    EXPECT_EQ(Xy(b), "4,30 20,30 34,30");
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(a->selectedCount, 1) << "the click on A's first point selects only it";
    EXPECT_EQ(b->selectedCount, 0);
}

// A cancel puts back every field of every selected point, brush and profile references balanced,
// and the gradation line; nothing is recorded.
TEST_F(PathSelectDragTest, CancelPutsEveryPointAndLineBack)
{
    auto* brush = new PathBrushObject();
    brush->AddRef();
    auto* profile = new BrushPressObject(2);
    profile->AddRef();
    b->points[1].point.SetBrush(brush);
    b->points[1].point.SetPressure(profile);
    const int brushRefs = brush->refCount, profileRefs = profile->refCount;
    const std::vector<std::string> aBefore = Members(a), bBefore = Members(b);
    const int entries = Entries();
    Press();
    ASSERT_EQ(Move(3, 2, 9, false), 0);
    ASSERT_EQ(Xy(b), "4,30 23,32 34,30");
    document.DragSelectedPathPoints(At(6, 6), false, true);
    Release();
    EXPECT_EQ(Members(a), aBefore);
    EXPECT_EQ(Members(b), bBefore);
    EXPECT_EQ(Line(a), "7,8 15,14");
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(brush->refCount, brushRefs) << "the press's copy let go, the point's kept";
    EXPECT_EQ(profile->refCount, profileRefs);
    b->points[1].point.SetBrush(nullptr);
    b->points[1].point.SetPressure(nullptr);
    brush->Release();
    profile->Release();
}

// A release whose recording fails, for want of memory for its lists or because drawing a path
// fails, used to leave the points dragged with no undo: they go back, lines included, and the
// failure comes back with nothing recorded.
TEST_F(PathSelectDragTest, AFailedReleasePutsThePointsBack)
{
    struct Case {
        const char* name;
        bool noMemory;
        int renderFailure;
    };
    const Case cases[] = {{"lists refused", true, 0}, {"drawing fails", false, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentSnapshot before = Snapshot();
        const int entries = Entries();
        Press();
        ASSERT_EQ(Move(3, 2, 8, false), 0);
        if (c.noMemory)
            LimitHeapTo(0);
        document.renderFailure = c.renderFailure;
        EXPECT_EQ(Move(3, 2, 9, true), c.noMemory ? 2 : c.renderFailure);
        Release();
        document.renderFailure = 0;
        LimitHeapTo(int64_t(1) << 40);
        EXPECT_EQ(Xy(a), "6,6 16,6 16,16 6,16");
        EXPECT_EQ(Xy(b), "4,30 20,30 34,30");
        EXPECT_EQ(Line(a), "7,8 15,14");
        EXPECT_EQ(Entries(), entries);
        if (!c.noMemory) {
            // What the failing drawings left is drawn again, from the points as they are back.
            document.RenderPath(0, 0, 1, nullptr, 0);
            document.RenderPath(0, 1, 1, nullptr, 0);
        }
        EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
    }
}

} // namespace
