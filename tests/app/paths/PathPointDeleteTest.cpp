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

void ExpectCurveThrough(const PathCP& p, const PathCP& n, double t, float x, float y, double tolerance = 1e-3)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    EXPECT_NEAR(a * p.x + b * p.outX + c * n.inX + d * n.x, x, tolerance);
    EXPECT_NEAR(a * p.y + b * p.outY + c * n.inY + d * n.y, y, tolerance);
}

bool AllFinite(PathObject* path)
{
    for (int i = 0; i < path->points.GetCount(); i++) {
        const PathCP& p = path->points[i].point;
        for (float v : {p.x, p.y, p.inX, p.inY, p.outX, p.outY}) {
            if (!std::isfinite(v))
                return false;
        }
    }
    return true;
}

// An end point of an open path goes without a merge: its neighbour becomes the new end. An inner point
// between two straight segments leaves one straight segment. The hit then names no point, so a second
// delete takes the whole path.
TEST_F(PathStructureTest, DeletingAPointOfTheEditedPath)
{
    struct Case {
        int point;
        const char* points;
        int endIndex; // the neighbour that became an end, -1 none
    };
    const Case cases[] = {{0, "24,4 24,24 4,24", 0}, {3, "4,4 24,4 24,24", 2}, {1, "4,4 24,24 4,24", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = AddPath(0, {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, kA);
        Edit(0, kPathHitPoint, c.point);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.DeletePathControlPoint(), 0);
        EXPECT_EQ(Xy(path), c.points);
        if (c.endIndex >= 0) {
            EXPECT_EQ(path->points[c.endIndex].point.handleMode, kPathHandleEnd);
        } else {
            EXPECT_EQ(path->points[0].point.straight, 1);
            EXPECT_EQ(path->points[0].point.handleMode, kPathHandleEnd);
        }
        EXPECT_EQ(document.pathSelectStatus.point, -1);
        EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
        ExpectUndoAndRedo(before);
        ASSERT_EQ(document.DeletePathControlPoint(), 0);
        EXPECT_EQ(layer->GetSubLayerCount(), 0);
        document.Undo();
        EXPECT_EQ(layer->GetSubLayerCount(), 1);
    }
}

// With one straight side the handle on that side goes a third of the way to the deleted point and the
// correction makes the merged curve pass through it at P's share of the length; a share at an end
// makes the segment straight. Both curved: the fit follows the old shape.
TEST_F(PathStructureTest, DeletingAPointRefitsTheMergedSegment)
{
    PathObject* path = AddPath(0, {{4, 20}, {14, 4}, {34, 20}, {40, 30}}, kA, false, false);
    path->points[0].point.straight = 1;
    path->points[0].point.outX = path->points[0].point.outY = path->points[1].point.inX = path->points[1].point.inY = 0;
    path->Rebuild(1.0, true);
    const double share = path->points[0].length / (path->points[0].length + path->points[1].length);
    const float deletedX = path->points[1].point.x, deletedY = path->points[1].point.y;
    Edit(0, kPathHitPoint, 1);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    ASSERT_EQ(path->points.GetCount(), 3);
    EXPECT_EQ(path->points[0].point.straight, 0);
    ExpectCurveThrough(path->points[0].point, path->points[1].point, share, deletedX, deletedY);
    ExpectUndoAndRedo(before);

    // Both sides curved: the fitted curve passes close to the deleted point at its share.
    PathObject* curve = AddPath(0, {{4, 40}, {20, 34}, {36, 40}}, kB, false, false);
    const double half = curve->points[0].length / (curve->points[0].length + curve->points[1].length);
    Edit(1, kPathHitPoint, 1);
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    ASSERT_EQ(curve->points.GetCount(), 2);
    EXPECT_EQ(curve->points[0].point.straight, 0);
    ExpectCurveThrough(curve->points[0].point, curve->points[1].point, half, 20.0f, 34.0f, 1.0);

    // The deleted point's segment has no length: its share is 1, the segment straight.
    PathObject* stub = AddPath(0, {{4, 50}, {20, 50}, {20, 50}}, kB, false, false);
    stub->points[1].point.straight = 1;
    stub->Rebuild(1.0, true);
    ASSERT_EQ(stub->points[1].length, 0.0);
    Edit(2, kPathHitPoint, 1);
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    EXPECT_EQ(stub->points[0].point.straight, 1);
    EXPECT_EQ(stub->points[0].point.outX, 0.0f);
}

// The whole edited path goes when too few points would stay: an open path needs 3 points for a point
// delete and 4 for a segment delete, a closed one 2 and 3.
TEST_F(PathStructureTest, DeletingFromTheEditedPathRemovesAPathLeftTooShort)
{
    struct Case {
        int points;
        bool closed;
        int part;
        bool removed;
    };
    const Case cases[] = {{2, false, kPathHitPoint, true},   {3, false, kPathHitPoint, false},
                          {1, true, kPathHitPoint, true},    {2, true, kPathHitPoint, false},
                          {3, false, kPathHitSegment, true}, {4, false, kPathHitSegment, false},
                          {2, true, kPathHitSegment, true},  {3, true, kPathHitSegment, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + (c.closed ? " closed " : " open ") + std::to_string(c.part));
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        PathObject* path = c.points == 1   ? AddPath(0, {{4, 4}}, kA, true)
                           : c.points == 2 ? AddPath(0, {{4, 4}, {24, 4}}, kA, c.closed)
                           : c.points == 3 ? AddPath(0, {{4, 4}, {24, 4}, {24, 24}}, kA, c.closed)
                                           : AddPath(0, {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, kA, c.closed);
        Edit(0, c.part, 0);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.DeletePathControlPoint(), 0);
        EXPECT_EQ(layer->GetSubLayerCount(), c.removed ? 0 : 1);
        if (!c.removed) {
            EXPECT_EQ(path->points.GetCount(), c.points - (c.part == kPathHitSegment ? 2 : 1));
        }
        ExpectUndoAndRedo(before);
    }
}

// A closed path left with one point has a curved segment back to itself, never a straight one.
TEST_F(PathStructureTest, AClosedPathLeftWithOnePointIsNotStraight)
{
    PathObject* path = AddPath(0, {{4, 4}, {24, 4}}, kA, true);
    path->points[0].point.SetPressure(Profile({{0.0f, 0.3f}, {1.0f, 0.5f}}));
    Edit(0, kPathHitPoint, 1);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    ASSERT_EQ(path->points.GetCount(), 1);
    const PathCP& left = path->points[0].point;
    EXPECT_EQ(left.straight, 0);
    EXPECT_EQ(left.inX, 0.0f);
    EXPECT_EQ(left.outX, 0.0f);
    EXPECT_EQ(left.handleMode, kPathHandleCorner);
    EXPECT_NE(left.pressure, nullptr) << "the merged profile is kept along with the handles";
    ExpectUndoAndRedo(before);
}

// The selection form: a path left too short goes whole, a closed path may keep one point, hidden paths
// are left alone, a long run is fitted and profiles at full pressure come out as none. One entry.
TEST_F(PathStructureTest, DeletingSelectedPoints)
{
    PathObject* line = AddPath(0, {{4, 4}, {24, 4}, {36, 4}}, kA);
    PathObject* triangle = AddPath(0, {{4, 10}, {24, 10}, {14, 20}}, kB, true);
    PathObject* gone = AddPath(0, {{4, 30}, {24, 30}}, kB, true);
    PathObject* hidden = AddPath(0, {{4, 36}, {24, 36}, {30, 36}}, kB);
    PathObject* spiral = AddPath(0, {{4, 40}}, kA, false, false);
    for (int i = 1; i < 24; i++) {
        PathCPData data;
        data.point.x = 4.0f + i * 2.0f;
        data.point.y = 40.0f + float(std::sin(i * 0.4)) * 6.0f;
        data.point.inX = data.point.x - 1.0f, data.point.inY = data.point.y;
        data.point.outX = data.point.x + 1.0f, data.point.outY = data.point.y;
        data.point.handleMode = kPathHandleSmooth;
        data.point.SetPressure(Profile({{0.0f, 1.0f}, {1.0f, 1.0f}}));
        spiral->points.Add(data);
    }
    spiral->points[23].point.handleMode = kPathHandleEnd;
    spiral->Rebuild(1.0, true);
    document.RenderPath(0, 4, 0, nullptr, 1);
    Select(line, {1, 2});
    Select(triangle, {1, 2});
    Select(gone, {0, 1});
    Select(hidden, {1});
    hidden->visible = 0;
    document.UpdatePathLayer(0);
    std::vector<int> run;
    for (int i = 2; i < 22; i++)
        run.push_back(i);
    Select(spiral, run);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.DeleteSelectedControlPoints(), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 3) << "the line and the two-point closed path went";
    EXPECT_EQ(PathAt(0), triangle);
    EXPECT_EQ(Xy(triangle), "4,10");
    EXPECT_EQ(triangle->points[0].point.straight, 0);
    EXPECT_EQ(PathAt(1), hidden);
    EXPECT_EQ(hidden->points.GetCount(), 3);
    EXPECT_EQ(PathAt(2), spiral);
    ASSERT_EQ(spiral->points.GetCount(), 4);
    EXPECT_TRUE(AllFinite(spiral));
    EXPECT_EQ(spiral->points[1].point.pressure, nullptr) << "full pressure everywhere is no profile";
    EXPECT_EQ(spiral->points[1].point.straight, 0);
    EXPECT_EQ(Entries(), 1);
    (void)gone;
    ExpectUndoAndRedo(before);
}

// Points that all lie on one spot have no length to share: the merge writes finite coordinates.
TEST_F(PathStructureTest, DeletingAmongCoincidentPointsStaysFinite)
{
    PathObject* path = AddPath(0, {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}, kA, false, false);
    for (int i = 0; i < 5; i++) {
        PathCP& p = path->points[i].point;
        p.inX = p.outX = p.inY = p.outY = 10.0f;
    }
    path->Rebuild(1.0, true);
    Edit(0, kPathHitPoint, 1);
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    Edit(0, kPathHitSegment, 1);
    ASSERT_EQ(document.DeletePathControlPoint(), 0);
    EXPECT_TRUE(AllFinite(path));
    PathObject* again = AddPath(0, {{10, 10}, {10, 10}, {10, 10}, {10, 10}}, kA, true, false);
    Select(again, {1, 2});
    ASSERT_EQ(document.DeleteSelectedControlPoints(), 0);
    EXPECT_EQ(again->points.GetCount(), 2);
    EXPECT_TRUE(AllFinite(again));
}

// A drawing that fails after the points changed takes the whole command back, nothing recorded.
TEST_F(PathStructureTest, AFailedDeleteTakesEverythingBack)
{
    PathObject* first = AddPath(0, {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, kA, false, false);
    PathObject* second = AddPath(0, {{4, 30}, {20, 30}, {36, 30}}, kB, true, false);
    Select(first, {1});
    Select(second, {2});
    const std::vector<std::string> a = Members(first), b = Members(second);
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection ? "selection" : "point edit");
        Edit(0, kPathHitPoint, 2);
        document.renderFailure = 9;
        EXPECT_EQ(selection ? document.DeleteSelectedControlPoints() : document.DeletePathControlPoint(), 9);
        document.renderFailure = 0;
        EXPECT_EQ(Members(first), a);
        EXPECT_EQ(Members(second), b);
        EXPECT_EQ(Entries(), 0);
    }
}

} // namespace
