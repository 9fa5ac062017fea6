#include <cmath>
#include <string>
#include <vector>

#include "PathStructureSupport.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001;

BrushPressObject* Profile(std::initializer_list<std::pair<float, float>> values)
{
    auto* profile = new BrushPressObject();
    for (const auto& v : values)
        profile->points.Add(BrushPressData(v.first, v.second));
    return profile;
}

std::string Handles(const PathCP& p)
{
    char text[80];
    std::snprintf(text, sizeof text, "in %g,%g out %g,%g", p.inX, p.inY, p.outX, p.outY);
    return text;
}

// A straight segment is halved at its midpoint; both halves stay straight, the handles facing the new
// point are (0, 0), and the hit moves to the new point.
TEST_F(PathStructureTest, InsertingIntoAStraightSegmentHalvesIt)
{
    PathObject* path = AddPath(0, {{4, 4}, {24, 4}, {24, 24}}, kA);
    path->points[0].point.outX = 9.0f; // stale handles of a straight segment
    path->points[1].point.inX = 7.0f;
    Edit(0, kPathHitSegment, 0);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.InsertPathControlPoint(), 0);
    EXPECT_EQ(Xy(path), "4,4 14,4 24,4 24,24");
    for (int i : {0, 1, 2})
        EXPECT_EQ(path->points[i].point.straight, 1) << i;
    EXPECT_EQ(path->points[0].point.outX, 0.0f);
    EXPECT_EQ(path->points[2].point.inX, 0.0f);
    EXPECT_EQ(Handles(path->points[1].point), "in 0,0 out 0,0");
    EXPECT_EQ(path->points[1].point.handleMode, kPathHandleSmooth);
    EXPECT_EQ(path->points[1].point.colour, kA);
    EXPECT_EQ(document.pathSelectStatus.point, 1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPoint);
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
}

// A curve is cut by de Casteljau at 0.5 and its profile at the length share of the first half; a
// segment of no length cuts the profile at 0.5. The new point is selected when an end point is.
TEST_F(PathStructureTest, InsertingIntoACurveKeepsItsShapeAndSplitsTheProfile)
{
    PathObject* path = AddPath(0, {{4, 4}, {24, 4}, {24, 24}}, kA, false, false);
    path->points[0].point.SetPressure(Profile({{0.0f, 0.2f}, {1.0f, 0.6f}}));
    Select(path, {1});
    Edit(0, kPathHitSegment, 0);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.InsertPathControlPoint(), 0);
    ASSERT_EQ(path->points.GetCount(), 4);
    EXPECT_EQ(Handles(path->points[0].point), "in 1,6 out 5.5,3");
    EXPECT_EQ(Handles(path->points[1].point), "in 9.75,3.5 out 18.25,4.5");
    EXPECT_EQ(Xy(path), "4,4 14,4 24,4 24,24");
    EXPECT_EQ(Handles(path->points[2].point), "in 22.5,5 out 27,2");
    EXPECT_EQ(path->points[1].selected, 1);
    // The curve is symmetric about its middle: the first half has half the length.
    const BrushPressObject* head = path->points[0].point.pressure;
    const BrushPressObject* tail = path->points[1].point.pressure;
    ASSERT_TRUE(head && tail);
    EXPECT_NEAR(head->points[head->GetCount() - 1].pressure, 0.4, 0.01);
    EXPECT_NEAR(tail->points[0].pressure, 0.4, 0.01);
    ExpectUndoAndRedo(before);

    PathObject* dot = AddPath(0, {{30, 30}, {30, 30}, {40, 40}}, kB, false, false);
    for (int i : {0, 1}) {
        PathCP& p = dot->points[i].point;
        p.inX = p.outX = p.inY = p.outY = 30.0f;
    }
    dot->points[0].point.SetPressure(Profile({{0.0f, 0.2f}, {1.0f, 0.8f}}));
    dot->Rebuild(1.0, true);
    ASSERT_LT(dot->points[0].length, 1e-6);
    Edit(1, kPathHitSegment, 0);
    ASSERT_EQ(document.InsertPathControlPoint(), 0);
    EXPECT_FLOAT_EQ(dot->points[0].point.pressure->points[1].pressure, 0.5f);
}

// No segment starts at the last point of an open path; nothing is inserted during a drag, whose saved
// indexes an insert would shift.
TEST_F(PathStructureTest, InsertingNeedsASegmentAndNoDrag)
{
    PathObject* path = AddPath(0, {{4, 4}, {24, 4}, {24, 24}}, kA);
    CommandEnableTests tests;
    struct Case {
        int part;
        int point;
        int toolMode;
        bool enabled;
    };
    const Case cases[] = {{kPathHitSegment, 2, -1, false},
                          {kPathHitPoint, 1, -1, false},
                          {kPathHitSegment, 1, 3, true},
                          {kPathHitSegment, 1, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " at " + std::to_string(c.point) + " tool " + std::to_string(c.toolMode));
        Edit(0, c.part, c.point);
        EXPECT_EQ(tests.AskPathTest(&document, PathEnableTest::kCanInsertPointAtHit, 0), c.enabled);
        document.toolMode = c.toolMode;
        const int expected = c.enabled && c.toolMode == -1 ? 0 : -1;
        EXPECT_EQ(document.InsertPathControlPoint(), expected);
        document.toolMode = -1;
    }
    EXPECT_EQ(path->points.GetCount(), 4);
    EXPECT_EQ(Entries(), 1);
}

// The selection form splits every segment whose ends are both selected: a closed path's closing
// segment too, nothing after an open path's last point; hidden paths are left alone. One entry.
TEST_F(PathStructureTest, InsertingAtSelectedPointsSplitsEverySelectedSegment)
{
    PathObject* square = AddPath(0, {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, kA, true);
    PathObject* line = AddPath(0, {{4, 30}, {20, 30}, {36, 30}}, kB, false, false);
    PathObject* hidden = AddPath(0, {{2, 2}, {6, 2}}, kB);
    Select(square, {0, 1, 2, 3});
    Select(line, {0, 1, 2});
    Select(hidden, {0, 1});
    hidden->visible = 0;
    document.UpdatePathLayer(0);
    CommandEnableTests tests;
    EXPECT_TRUE(tests.AskPathTest(&document, PathEnableTest::kHasSelectedNeighbourPoints, 0));
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.InsertSelectedControlPoints(), 0);
    EXPECT_EQ(Xy(square), "4,4 14,4 24,4 24,14 24,24 14,24 4,24 4,14");
    EXPECT_EQ(line->points.GetCount(), 5);
    EXPECT_EQ(Xy(line).substr(0, 4), "4,30");
    EXPECT_EQ(line->points[4].point.x, 36.0f);
    EXPECT_EQ(hidden->points.GetCount(), 2);
    for (int i = 0; i < square->points.GetCount(); i++)
        EXPECT_EQ(square->points[i].selected, 1) << i;
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);

    Select(square, {0, 2});
    EXPECT_EQ(document.InsertSelectedControlPoints(), 0) << "the line is still selected";
    Select(line, {});
    EXPECT_FALSE(tests.AskPathTest(&document, PathEnableTest::kHasSelectedNeighbourPoints, 0));
    EXPECT_EQ(document.InsertSelectedControlPoints(), -1);
}

// A drawing that fails after the points changed takes the whole command back: neither the rewritten
// neighbours nor a new point stay, and nothing is recorded.
TEST_F(PathStructureTest, AFailedInsertTakesEverythingBack)
{
    PathObject* first = AddPath(0, {{4, 4}, {24, 4}, {24, 24}}, kA, false, false);
    PathObject* second = AddPath(0, {{4, 30}, {20, 30}, {36, 30}}, kB, true, false);
    Select(first, {0, 1});
    Select(second, {1, 2});
    const std::vector<std::string> a = Members(first), b = Members(second);
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection ? "selection" : "point edit");
        Edit(0, kPathHitSegment, 1);
        document.renderFailure = 9;
        EXPECT_EQ(selection ? document.InsertSelectedControlPoints() : document.InsertPathControlPoint(), 9);
        document.renderFailure = 0;
        EXPECT_EQ(Members(first), a);
        EXPECT_EQ(Members(second), b);
        EXPECT_EQ(Entries(), 0);
    }
}

} // namespace
