#include <string>
#include <vector>

#include "PathStructureSupport.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001, kC = 0xFF000002;

// Which points of each sub-layer's path are selected, "1" or "0" each, pieces apart by blanks.
std::string SelectedFlags(LayerObjectPath* layer)
{
    std::string out;
    for (int i = 0; i < layer->GetSubLayerCount(); i++) {
        PathObject* path = layer->GetPathAt(i, true);
        out += i ? " " : "";
        for (int k = 0; path && k < path->points.GetCount(); k++)
            out += path->points[k].selected ? '1' : '0';
    }
    return out;
}

// A split of the edited path at the hit: the pieces from the highest sub-layer index down, the piece
// made current, every piece open.
TEST_F(PathStructureTest, SplittingTheEditedPathAtTheHit)
{
    struct Case {
        const char* name;
        bool closed;
        int part;
        int point;
        std::vector<std::string> pieces; // from sub-layer 0 down
        int current;
    };
    const Case cases[] = {
        {"segment 0 of three points", false, kPathHitSegment, 0, {"20,5 30,20", "5,5 20,5"}, 1},
        {"segment 1 of three points", false, kPathHitSegment, 1, {"20,5 30,20", "5,5 20,5"}, 0},
        {"point 1", false, kPathHitPoint, 1, {"20,5 30,20", "5,5 20,5"}, 1},
        {"segment 1 of a closed path", true, kPathHitSegment, 1, {"20,5 30,20", "30,20 5,5 20,5"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        document.history.Clear();
        AddPath(0, {{5, 5}, {20, 5}, {30, 20}}, kA, c.closed);
        Edit(0, c.part, c.point);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.SplitPath(), 0);
        ASSERT_EQ(layer->GetSubLayerCount(), int(c.pieces.size()));
        for (size_t i = 0; i < c.pieces.size(); i++) {
            EXPECT_EQ(Xy(PathAt(int(i))), c.pieces[i]) << i;
            EXPECT_FALSE(PathAt(int(i))->IsClosed()) << i;
        }
        EXPECT_EQ(layer->GetCurrentSubLayer(), c.current);
        EXPECT_EQ(document.editPathObject, PathAt(c.current));
        EXPECT_EQ(document.pathSelectStatus.subLayer, c.current);
        ExpectUndoAndRedo(before);
    }
}

// The ends of an open path and any point of a closed one do not split; nor is it offered.
TEST_F(PathStructureTest, SplittingAtAnEndOrAClosedPathsPointDoesNotApply)
{
    AddPath(0, {{5, 5}, {20, 5}, {30, 20}}, kA);
    AddPath(0, {{5, 25}, {20, 25}, {30, 35}}, kB, true);
    struct Case {
        int subLayer;
        int part;
        int point;
        bool splits;
    };
    const Case cases[] = {{0, kPathHitPoint, 0, false},   {0, kPathHitOutHandle, 2, false},
                          {0, kPathHitInHandle, 1, true}, {1, kPathHitPoint, 1, false},
                          {1, kPathHitSegment, 2, true},  {0, kPathHitPath, 1, false}};
    CommandEnableTests tests;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subLayer) + " part " + std::to_string(c.part) + " point " +
                     std::to_string(c.point));
        Edit(c.subLayer, c.part, c.point);
        EXPECT_EQ(tests.AskPathTest(&document, PathEnableTest::kCanSplitAtHit, 0), c.splits);
        if (!c.splits)
            EXPECT_EQ(document.SplitPath(), -1);
    }
    EXPECT_EQ(Entries(), 0);
}

// The selection form makes every run of selected points, with its segments, a piece of its own.
TEST_F(PathStructureTest, SplittingTheSelectedPathsCutsAtTheRunsOfSelectedPoints)
{
    struct Case {
        const char* name;
        bool closed;
        std::vector<int> selected;
        const char* pieces;
        const char* flags;
    };
    const Case cases[] = {
        {"open, point 2", false, {2}, "4,2 6,2 8,2 10,2 | 0,2 2,2 4,2", "1111 000"},
        {"closed, points 1 and 4", true, {1, 4}, "8,2 10,2 0,2 2,2 | 2,2 4,2 6,2 8,2", "0000 1111"},
        {"closed, points 1 and 5", true, {1, 5}, "0,2 2,2 4,2 6,2 8,2 10,2", "010001"},
        {"open, all", false, {0, 1, 2, 3, 4, 5},
         "8,2 10,2 | 6,2 8,2 | 4,2 6,2 | 2,2 4,2 | 0,2 2,2", "11 11 11 11 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        document.history.Clear();
        PathObject* path = AddPath(0, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}}, kA, c.closed);
        Select(path, c.selected);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.SplitSelectedPaths(), 0);
        std::string pieces;
        for (int i = 0; i < layer->GetSubLayerCount(); i++)
            pieces += (i ? " | " : "") + Xy(PathAt(i));
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(SelectedFlags(layer), c.flags);
        if (layer->GetSubLayerCount() > 1)
            ExpectUndoAndRedo(before);
        else
            EXPECT_EQ(Entries(), 0) << "a path left alone records nothing";
    }
}

// Of three candidates the closest pair of selected ends joins; the third stays as it was.
TEST_F(PathStructureTest, JoiningPairsTheClosestSelectedEnds)
{
    PathObject* a = AddPath(0, {{2, 2}, {10, 2}}, kA);
    PathObject* b = AddPath(0, {{30, 30}, {38, 38}}, kB);
    PathObject* c = AddPath(0, {{12, 3}, {20, 8}}, kC);
    Select(a, {1});
    Select(b, {0});
    Select(c, {0});
    CommandEnableTests tests;
    EXPECT_TRUE(tests.AskPathTest(&document, PathEnableTest::kCanJoinSelectedPaths, 0));
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.JoinSelectedPaths(), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 2);
    EXPECT_EQ(Xy(PathAt(0)), "2,2 11,2.5 20,8");
    EXPECT_EQ(PathAt(0)->points[1].point.handleMode, kPathHandleCorner);
    EXPECT_EQ(PathAt(1), b);
    ExpectUndoAndRedo(before);
}

// Two paths whose selected first points coincide: the second is taken backwards in front of the
// first, with a corner at the common point.
TEST_F(PathStructureTest, JoiningAtTwoFirstPointsTurnsTheSecondPath)
{
    PathObject* a = AddPath(0, {{10, 10}, {20, 10}, {30, 12}}, kA, false, false);
    PathObject* b = AddPath(0, {{10, 10}, {10, 25}, {4, 30}, {2, 36}}, kB, false, false);
    b->points[0].point.seed = 100;
    b->points[1].point.seed = 101;
    b->points[2].point.seed = 102;
    Select(a, {0});
    Select(b, {0});
    ASSERT_EQ(document.JoinSelectedPaths(), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 1);
    PathObject* joined = PathAt(0);
    EXPECT_EQ(Xy(joined), "2,36 4,30 10,25 10,10 20,10 30,12");
    EXPECT_EQ(joined->points.GetCount(), 3 + 4 - 1);
    EXPECT_EQ(joined->points[3].point.handleMode, kPathHandleCorner);
    EXPECT_EQ(joined->points[0].point.handleMode, kPathHandleEnd);
    EXPECT_EQ(joined->points[5].point.handleMode, kPathHandleEnd);
    // B's segments run backwards with their looks, and the joined point's in-handle is B0's out-handle.
    EXPECT_EQ(joined->points[0].point.seed, 102);
    EXPECT_EQ(joined->points[2].point.seed, 100);
    EXPECT_FLOAT_EQ(joined->points[3].point.inX, 10 + 3.0f);
    EXPECT_FLOAT_EQ(joined->points[3].point.inY, 10 - 2.0f);
}

// One candidate, or only closed paths, cannot join.
TEST_F(PathStructureTest, JoiningNeedsTwoCandidates)
{
    PathObject* a = AddPath(0, {{2, 2}, {10, 2}}, kA);
    PathObject* closed = AddPath(0, {{20, 20}, {30, 20}, {30, 30}}, kB, true);
    Select(a, {0});
    Select(closed, {0});
    CommandEnableTests tests;
    EXPECT_FALSE(tests.AskPathTest(&document, PathEnableTest::kCanJoinSelectedPaths, 0));
    EXPECT_EQ(document.JoinSelectedPaths(), -1);
    EXPECT_EQ(Entries(), 0);
}

} // namespace
