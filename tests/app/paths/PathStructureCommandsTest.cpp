#include <string>
#include <vector>

#include "PathStructureSupport.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001, kC = 0xFF000002, kD = 0xFF000003;

// Opening cuts a closed path at the hit point, or at point 0 without a hit on it; both ends of the
// open path are end points lying where the cut was.
TEST_F(PathStructureTest, OpeningCutsTheEditedPathAtTheHit)
{
    struct Case {
        const char* name;
        int part;
        int point;
        const char* points;
    };
    const Case cases[] = {
        {"no hit", kPathHitNone, -1, "5,5 30,5 15,30 5,5"},
        {"segment 1", kPathHitSegment, 1, "30,5 15,30 5,5 30,5"},
        {"point 2", kPathHitPoint, 2, "15,30 5,5 30,5 15,30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathObject* triangle = AddPath(0, {{5, 5}, {30, 5}, {15, 30}}, kA, true);
        const int sub = layer->GetSubLayerCount() - 1;
        Edit(sub, c.part, c.point);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.OpenPath(), 0);
        PathObject* opened = PathAt(sub);
        ASSERT_NE(opened, triangle) << "a new object takes the old one's place";
        EXPECT_EQ(Xy(opened), c.points);
        EXPECT_EQ(opened->points[0].point.handleMode, kPathHandleEnd);
        EXPECT_EQ(opened->points[3].point.handleMode, kPathHandleEnd);
        EXPECT_EQ(document.editPathObject, opened);
        EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
        EXPECT_EQ(document.OpenPath(), -1) << "an open path does not open";
        ExpectUndoAndRedo(before);
    }
}

// The selection form opens every selected closed path at its lowest selected point and leaves
// open paths alone.
TEST_F(PathStructureTest, OpeningTheSelectedPathsStartsAtTheLowestSelectedPoint)
{
    PathObject* square = AddPath(0, {{5, 5}, {30, 5}, {30, 30}, {5, 30}}, kA, true);
    PathObject* line = AddPath(0, {{2, 35}, {20, 35}}, kB);
    Select(square, {2, 3});
    Select(line, {0});
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.OpenSelectedPaths(), 0);
    EXPECT_EQ(Xy(PathAt(0)), "30,30 5,30 5,5 30,5 30,30");
    EXPECT_EQ(PathAt(1), line);
    EXPECT_EQ(layer->selectedCount, 3 + 1) << "the cut point is selected at both ends";
    ExpectUndoAndRedo(before);
}

// Closing merges the ends at their midpoint when the hit is elsewhere, or adds the closing segment
// at the end the hit names, with the handles there mirrored into corners.
TEST_F(PathStructureTest, ClosingTheEditedPathMergesOrClosesAtTheHitEnd)
{
    PathObject* other = AddPath(0, {{1, 1}, {2, 2}}, kB);
    (void)other;
    PathObject* line = AddPath(0, {{4, 10}, {20, 10}, {30, 20}, {8, 12}}, kA, false, false);
    struct Case {
        const char* name;
        int subLayer; // of the hit
        int part;
        int point;
        const char* points;
        int firstMode;
    };
    const Case cases[] = {
        {"hit on another path", 0, kPathHitPoint, 1, "6,11 20,10 30,20", kPathHandleCorner},
        {"hit inside", 1, kPathHitSegment, 1, "6,11 20,10 30,20", kPathHandleCorner},
        {"point 0", 1, kPathHitPoint, 0, "8,12 4,10 20,10 30,20", kPathHandleCorner},
        {"last segment", 1, kPathHitSegment, 2, "4,10 20,10 30,20 8,12", kPathHandleCorner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit(1);
        document.pathSelectStatus.layer = 0;
        document.pathSelectStatus.subLayer = c.subLayer;
        document.pathSelectStatus.point = c.point;
        document.pathSelectStatus.part = c.part;
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.ClosePath(), 0);
        PathObject* closed = PathAt(1);
        EXPECT_EQ(Xy(closed), c.points);
        EXPECT_TRUE(closed->IsClosed());
        EXPECT_EQ(closed->points[0].point.handleMode, c.firstMode);
        ExpectUndoAndRedo(before);
        document.Undo();
        ASSERT_EQ(PathAt(1), line);
    }
    // Closing at the start: old point 0 gets its out-handle mirrored, the old last point its in-handle.
    Edit(1, kPathHitPoint, 0);
    ASSERT_EQ(document.ClosePath(), 0);
    const PathCP& start = PathAt(1)->points[1].point;
    EXPECT_FLOAT_EQ(start.inX, 4 - 3.0f);
    EXPECT_FLOAT_EQ(start.inY, 10 + 2.0f);
    const PathCP& end = PathAt(1)->points[0].point;
    EXPECT_FLOAT_EQ(end.outX, 8 + 3.0f);
    EXPECT_FLOAT_EQ(end.outY, 12 - 2.0f);
}

// The segment next to the new closing one shares its pressure profile with it by length; without a
// profile neither has one.
TEST_F(PathStructureTest, ClosingAtAnEndSharesTheNeighbourProfile)
{
    PathObject* line = AddPath(0, {{0, 10}, {10, 10}, {30, 10}}, kA);
    auto* profile = new BrushPressObject();
    profile->points.Add(BrushPressData(0.0f, 0.2f));
    profile->points.Add(BrushPressData(1.0f, 1.0f));
    line->points[1].point.SetPressure(profile);
    Edit(0, kPathHitPoint, 2);
    ASSERT_EQ(document.ClosePath(), 0);
    PathObject* closed = PathAt(0);
    ASSERT_EQ(closed->points.GetCount(), 3);
    // Segment 1 (20 long) and the closing segment 2 (30 long) share the profile at 0.4.
    ASSERT_TRUE(closed->points[1].point.pressure);
    ASSERT_TRUE(closed->points[2].point.pressure);
    EXPECT_NEAR(closed->points[1].point.pressure->GetPressure(1.0), 0.52, 1e-3);
    EXPECT_NEAR(closed->points[2].point.pressure->GetPressure(0.0), 0.52, 1e-3);
    EXPECT_EQ(line->points[1].point.pressure, profile) << "the old path keeps its profile";

    document.Undo();
    line->points[1].point.SetPressure(nullptr);
    Edit(0, kPathHitPoint, 2);
    ASSERT_EQ(document.ClosePath(), 0);
    EXPECT_FALSE(PathAt(0)->points[1].point.pressure);
    EXPECT_FALSE(PathAt(0)->points[2].point.pressure);
}

// Every point of a path selected merges its ends; point 0 selected closes at the start, another
// point at the end.
TEST_F(PathStructureTest, ClosingTheSelectedPathsChoosesByTheirSelection)
{
    PathObject* all = AddPath(0, {{4, 4}, {20, 4}, {8, 8}}, kA);
    PathObject* first = AddPath(0, {{4, 20}, {20, 20}, {30, 30}}, kB);
    PathObject* middle = AddPath(0, {{4, 32}, {20, 32}, {30, 38}}, kC);
    Select(all, {0, 1, 2});
    Select(first, {0});
    Select(middle, {1});
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.CloseSelectedPaths(), 0);
    EXPECT_EQ(Xy(PathAt(0)), "6,6 20,4");
    EXPECT_EQ(Xy(PathAt(1)), "30,30 4,20 20,20");
    EXPECT_EQ(Xy(PathAt(2)), "4,32 20,32 30,38");
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(PathAt(i)->IsClosed()) << i;
    ExpectUndoAndRedo(before);
}

// A one-point open path, as a file may hold, has nothing to close with: closing it wrote past the
// new point array; now the command does not apply and is not offered.
TEST_F(PathStructureTest, AOnePointOpenPathDoesNotClose)
{
    PathObject* dot = AddPath(0, {{10, 10}}, kA);
    ASSERT_FALSE(dot->IsClosed());
    Edit(0, kPathHitPoint, 0);
    CommandEnableTests tests;
    EXPECT_FALSE(tests.AskPathTest(&document, PathEnableTest::kIsEditingOpenPath, 0));
    EXPECT_EQ(document.ClosePath(), -1);
    Select(dot, {0});
    EXPECT_FALSE(tests.AskPathTest(&document, PathEnableTest::kHasSelectedOpenPath, 0));
    EXPECT_EQ(document.CloseSelectedPaths(), 0);
    EXPECT_EQ(PathAt(0), dot);
    EXPECT_EQ(Entries(), 0);
}

// Reversing twice gives back every member of every point; a closed path keeps point 0 first and an
// open one keeps its end points.
TEST_F(PathStructureTest, ReversingTwiceGivesThePathBack)
{
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        PathObject* path = AddPath(0, {{4, 4}, {20, 6}, {30, 20}, {6, 30}}, kA, closed, false);
        const int sub = layer->GetSubLayerCount() - 1;
        for (int i = 0; i < 4; i++) {
            path->points[i].point.seed = 10 + i;
            path->points[i].point.inTaperShape = uint8_t(i % 4);
            path->points[i].point.outTaperRange = uint8_t(i % 3);
            path->points[i].point.straight = uint8_t(i & 1);
        }
        auto* profile = new BrushPressObject();
        profile->points.Add(BrushPressData(0.0f, 0.25f));
        profile->points.Add(BrushPressData(1.0f, 0.75f));
        path->points[1].point.SetPressure(profile);
        const std::vector<std::string> original = Members(path);
        Edit(sub);
        ASSERT_EQ(document.ReversePath(), 0);
        PathObject* reversed = PathAt(sub);
        EXPECT_EQ(Xy(reversed), closed ? "4,4 6,30 30,20 20,6" : "6,30 30,20 20,6 4,4");
        // The segment from point 1 to 2 runs from 2 to 1 now, its profile backwards.
        const int segment = closed ? 2 : 1;
        EXPECT_EQ(reversed->points[segment].point.seed, 11);
        ASSERT_TRUE(reversed->points[segment].point.pressure);
        EXPECT_NEAR(reversed->points[segment].point.pressure->GetPressure(0.0), 0.75, 1e-4);
        Edit(sub);
        ASSERT_EQ(document.ReversePath(), 0);
        EXPECT_EQ(Members(PathAt(sub)), original);
    }
}

TEST_F(PathStructureTest, ReversingTheSelectedPathsTurnsOpenAndClosedOnes)
{
    PathObject* open = AddPath(0, {{4, 4}, {20, 6}, {30, 20}}, kA);
    PathObject* closed = AddPath(0, {{4, 24}, {20, 26}, {30, 36}}, kB, true);
    PathObject* untouched = AddPath(0, {{1, 1}, {3, 3}}, kC);
    Select(open, {1});
    Select(closed, {0});
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.ReverseSelectedPaths(), 0);
    EXPECT_EQ(Xy(PathAt(0)), "30,20 20,6 4,4");
    EXPECT_EQ(Xy(PathAt(1)), "4,24 30,36 20,26");
    EXPECT_EQ(PathAt(2), untouched);
    ExpectUndoAndRedo(before);
}

// A drawing error after the exchange used to keep the new path with no undo; now the old path goes
// back, nothing is recorded, and the error is returned.
TEST_F(PathStructureTest, ADrawingErrorPutsTheOldPathsBack)
{
    PathObject* first = AddPath(0, {{4, 4}, {20, 6}, {30, 20}}, kA, true);
    PathObject* second = AddPath(0, {{4, 24}, {20, 26}, {30, 36}}, kB, true);
    Select(first, {0});
    Select(second, {1});
    const DocumentSnapshot before = Snapshot();
    struct Case {
        const char* name;
        int (DocumentWindow::*command)();
        bool edit;
    };
    const Case cases[] = {
        {"open", &DocumentWindow::OpenPath, true},
        {"reverse", &DocumentWindow::ReversePath, true},
        {"split", &DocumentWindow::SplitPath, true},
        {"open selected", &DocumentWindow::OpenSelectedPaths, false},
        {"reverse selected", &DocumentWindow::ReverseSelectedPaths, false},
        {"split selected", &DocumentWindow::SplitSelectedPaths, false},
    };
    Select(second, {0, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edit)
            Edit(1, kPathHitSegment, 1);
        document.renderFailure = 0;
        const DocumentSnapshot start = Snapshot();
        document.renderFailure = 12;
        EXPECT_EQ((document.*c.command)(), 12);
        document.renderFailure = 0;
        EXPECT_EQ(PathAt(0), first);
        EXPECT_EQ(PathAt(1), second);
        EXPECT_EQ(layer->GetSubLayerCount(), 2);
        EXPECT_EQ(Entries(), 0);
        EXPECT_EQ(CompareSnapshots(Snapshot(), start, kSide), "");
    }
    (void)before;
}

// Undo and redo of a selection form refresh the layer once: only the last step of each list
// recomposes, over the union of what every path touched.
TEST_F(PathStructureTest, ASelectionFormRefreshesOnceOverTheUnion)
{
    PathObject* first = AddPath(0, {{2, 2}, {10, 2}, {10, 10}}, kA, true);
    PathObject* second = AddPath(0, {{20, 20}, {36, 20}, {36, 36}}, kB, true);
    Select(first, {0});
    Select(second, {0});
    ASSERT_EQ(document.ReverseSelectedPaths(), 0);
    ASSERT_EQ(Entries(), 1);
    KRHistoryData* entry = document.history.GetEntry(0);
    for (const KRArray<KRHistoryProc*>* list : {&entry->undoSteps, &entry->redoSteps}) {
        ASSERT_EQ(list->GetCount(), 2);
        auto* earlier = dynamic_cast<EditSubLayerDocumentHistoryProc*>((*list)[0]);
        auto* last = dynamic_cast<EditSubLayerDocumentHistoryProc*>((*list)[1]);
        ASSERT_TRUE(earlier && last);
        EXPECT_EQ(earlier->refresh, 0);
        EXPECT_EQ(last->refresh, 1);
        EXPECT_LE(last->area.left, 2);
        EXPECT_GE(last->area.right, 36);
        EXPECT_FALSE(earlier->status.IsValid());
    }
    // Undo runs the later path's block first.
    EXPECT_EQ(dynamic_cast<EditSubLayerDocumentHistoryProc*>(entry->undoSteps[0])->subLayer, 1);
    EXPECT_EQ(dynamic_cast<EditSubLayerDocumentHistoryProc*>(entry->redoSteps[0])->subLayer, 0);
}

// The structure commands are offered from the edited path in the point-edit modes and from the
// selected paths in the selection mode.
TEST_F(PathStructureTest, EnablingFollowsTheEditedAndTheSelectedPaths)
{
    PathObject* closed = AddPath(0, {{5, 5}, {30, 5}, {15, 30}}, kA, true);
    PathObject* open = AddPath(0, {{2, 35}, {20, 35}, {30, 38}}, kB);
    CommandEnableTests tests;
    auto enabled = [&](int mode, int id) { return tests.IsPathCommandEnabled(&document, mode, id); };
    struct Case {
        const char* name;
        int mode;
        int id;
        bool expected;
    };
    Edit(0);
    for (const Case& c : {Case{"open a closed path", 0, 33034, true}, Case{"close a closed path", 1, 33036, false},
                          Case{"reverse", 0, 33032, true}, Case{"split without a hit", 0, 33030, false},
                          Case{"hide it", 0, 33095, true}, Case{"join", 0, 33038, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enabled(c.mode, c.id), c.expected);
    }
    Edit(1, kPathHitPoint, 1);
    EXPECT_FALSE(enabled(0, 33034));
    EXPECT_TRUE(enabled(0, 33036));
    EXPECT_TRUE(enabled(0, 33030));
    document.HoldEditedPath(nullptr);
    for (int id : {33034, 33036, 33032, 33030, 33095, 33211})
        EXPECT_FALSE(enabled(0, id)) << id;

    for (int id : {33034, 33036, 33032, 33030, 33038, 33095, 33211})
        EXPECT_FALSE(enabled(2, id)) << "nothing selected: " << id;
    Select(closed, {0});
    EXPECT_TRUE(enabled(2, 33034));
    EXPECT_FALSE(enabled(2, 33036));
    EXPECT_TRUE(enabled(2, 33032));
    EXPECT_FALSE(enabled(2, 33030)) << "one point of a closed path does not split it";
    Select(open, {1});
    EXPECT_TRUE(enabled(2, 33036));
    EXPECT_TRUE(enabled(2, 33030));
    EXPECT_FALSE(enabled(2, 33038)) << "one open path has nothing to join";
}

} // namespace
