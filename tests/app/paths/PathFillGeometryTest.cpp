/*
 * Checks the geometry under path filling: storing points, cutting pieces where they meet, dropping
 * duplicates, sorting, and testing a click against a region. Piece and Polygon put end points into
 * the caller's point list and build segments that refer to them by index, so a segment belongs
 * with the list it was built on. Points closer than the tolerance share one index, which lets the
 * tests prove that pieces join by comparing vertices instead of coordinates. The sort and the
 * point lookup are compared with plain versions on random input from fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "../../support/ArrayRequests.h"
#include "app/document/PathCP.h"
#include "app/paths/PathFillGeometry.h"
#include "app/paths/PathFillRegions.h"

namespace {

constexpr float kTolerance = 0.5f;

KRVector2 V(float x, float y)
{
    KRVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// A piece of a path from (x0, y0) to (x1, y1); curved when handles are given (absolute).
PathFillSegment Piece(PathFillPoints& points, float x0, float y0, float x1, float y1, int layer = 0, int sub = 0,
                      const float* handles = nullptr)
{
    PathCPData a, b;
    a.point.x = x0, a.point.y = y0, b.point.x = x1, b.point.y = y1;
    // The straight flag is set on the start point alone. A curve takes its out handle from the
    // start and its in handle from the end, so the two pairs go to different points.
    a.point.straight = handles ? 0 : 1;
    if (handles) {
        a.point.outX = handles[0], a.point.outY = handles[1];
        b.point.inX = handles[2], b.point.inY = handles[3];
    }
    // The start is stored before the end, so in a fresh list the first piece gets vertices 0 and
    // 1. An end within the tolerance of a stored point takes that point's index, and so separate
    // pieces come to share a vertex.
    const int sv = AddPathFillPoint(points, V(x0, y0), kTolerance);
    const int ev = AddPathFillPoint(points, V(x1, y1), kTolerance);
    PathFillSegment s(layer, sub, 0, a, b, 0.0, sv, ev);
    s.Update(points, true, kTolerance);
    return s;
}

} // namespace

TEST(PathFillGeometryTest, PointListKeepsTheFirstPointWithinHalfAPixelPerCoordinate)
{
    PathFillPoints points;
    EXPECT_EQ(AddPathFillPoint(points, V(10.0f, 10.0f), kTolerance), 0);
    EXPECT_EQ(AddPathFillPoint(points, V(10.49f, 9.51f), kTolerance), 0);
    // Exactly half a pixel apart is another point: the test is strict.
    EXPECT_EQ(AddPathFillPoint(points, V(10.5f, 10.0f), kTolerance), 1);
    // 0.2 from the first point and 0.3 from the second, so both match and the lower index wins.
    EXPECT_EQ(AddPathFillPoint(points, V(10.2f, 10.0f), kTolerance), 0);
    EXPECT_EQ(points.GetCount(), 2);
}

// Each row: A and B as straight pieces, the expected result and piece counts.
TEST(PathFillGeometryTest, CrossingOfTwoStraightPieces)
{
    // Result 0 means that at least one piece was cut, -1 that neither was. A piece count of 0
    // stands for a piece left whole, whose output list stays empty.
    struct Row {
        const char* what;
        float a[4];
        float b[4];
        int result;
        int piecesA;
        int piecesB;
    };
    // In the merging row the pieces cross at (9.8, 0), 0.2 from A's end, so A stays whole while B
    // is cut in two at its middle. In the T row B starts on A, so A alone is cut.
    const Row rows[] = {
        {"plain crossing", {0, 5, 10, 5}, {5, 0, 5, 10}, 0, 2, 2},
        {"shared end point", {0, 0, 10, 0}, {0, 0, 0, 10}, -1, 0, 0},
        {"shared end, other ends", {0, 0, 10, 0}, {10, 0, 10, 10}, -1, 0, 0},
        {"crossing near A's end merges into it", {0, 0, 10, 0}, {9.8f, -5, 9.8f, 5}, 0, 0, 2},
        {"parallel and overlapping", {0, 0, 10, 0}, {5, 0, 15, 0}, -1, 0, 0},
        {"identical", {0, 0, 10, 0}, {0, 0, 10, 0}, -1, 0, 0},
        {"reversed copy", {0, 0, 10, 10}, {10, 10, 0, 0}, -1, 0, 0},
        {"apart", {0, 0, 10, 0}, {0, 20, 10, 20}, -1, 0, 0},
        {"touching T", {0, 0, 10, 0}, {5, 0, 5, 10}, 0, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PathFillPoints points;
        const PathFillSegment a = Piece(points, row.a[0], row.a[1], row.a[2], row.a[3], 0, 0);
        const PathFillSegment b = Piece(points, row.b[0], row.b[1], row.b[2], row.b[3], 0, 1);
        PathFillSegments outA, outB;
        EXPECT_EQ(CrossPathFillSegments(outA, outB, points, a, b, kTolerance), row.result);
        EXPECT_EQ(outA.GetCount(), row.piecesA);
        EXPECT_EQ(outB.GetCount(), row.piecesB);
        // The pieces meet at one stored point and carry the parameters of the cut.
        if (outA.GetCount() == 2) {
            EXPECT_EQ(outA[0].endVertex, outA[1].startVertex);
            EXPECT_EQ(outA[0].endParameter, outA[1].parameter);
            EXPECT_GT(outA[0].endParameter, 0.0);
            EXPECT_LT(outA[0].endParameter, 1.0);
        }
    }
}

TEST(PathFillGeometryTest, SplittingCutsNewPiecesAgainstEarlierOnesAndMovesTheRange)
{
    PathFillPoints points;
    PathFillSegments list;
    list.Add(Piece(points, 0, 5, 20, 5, 0, 0));
    list.Add(Piece(points, 0, 15, 20, 15, 0, 1));
    list.Add(Piece(points, 5, 0, 5, 20, 0, 2));
    // The range is inclusive and is changed by the call. The two earlier pieces become four, at 0
    // to 3, which pushes the three new ones to 4 to 6.
    int first = 2, last = 2;
    EXPECT_EQ(SplitPathFillSegments(points, list, first, last, 0, false, kTolerance), 0);
    // Both earlier pieces were cut in two before the new one, which is now three pieces.
    EXPECT_EQ(list.GetCount(), 7);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 6);
    for (int i = first; i <= last; i++)
        EXPECT_EQ(list[i].subLayer, 2);
    EXPECT_EQ(list[first].endVertex, list[first + 1].startVertex);
    // Pieces of one path are left alone unless asked for.
    PathFillSegments same;
    same.Add(Piece(points, 0, 5, 20, 5, 0, 0));
    same.Add(Piece(points, 5, 0, 5, 20, 0, 0));
    // The call above moved the range, so it is set again for the new list. Both pieces here have
    // layer 0 and sub-layer 0; the first call must leave the list as it is, because the second
    // one, with the flag set, cuts the same two into four.
    first = last = 1;
    EXPECT_EQ(SplitPathFillSegments(points, same, first, last, 0, false, kTolerance), -1);
    EXPECT_EQ(SplitPathFillSegments(points, same, first, last, 0, true, kTolerance), 0);
    EXPECT_EQ(same.GetCount(), 4);
}

TEST(PathFillGeometryTest, SelfCrossingCurveIsCutIntoThreeWithALoopInTheMiddle)
{
    PathFillPoints points;
    PathFillSegments list;
    // The handles reach past each other, so the curve crosses itself at (10, 7.5), near parameters
    // 0.067 and 0.933. The loop is the long part between them.
    const float handles[4] = {60, 40, -40, 40};
    list.Add(Piece(points, 0, 0, 20, 0, 0, 0, handles));
    ASSERT_EQ(SplitPathFillSelfCrossing(points, list, 0, kTolerance), 0);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[1].startVertex, list[1].endVertex);
    EXPECT_EQ(list[0].endVertex, list[1].startVertex);
    EXPECT_EQ(list[2].startVertex, list[1].endVertex);
    // The pieces keep the parameters of the whole curve, so the outer ends stay exactly 0 and 1.
    EXPECT_EQ(list[0].parameter, 0.0);
    EXPECT_EQ(list[2].endParameter, 1.0);
    EXPECT_LT(list[1].parameter, list[1].endParameter);
    // A curve without a loop stays whole.
    const float gentle[4] = {5, 10, 15, 10};
    PathFillSegments plain;
    plain.Add(Piece(points, 0, 0, 20, 0, 0, 0, gentle));
    // Finding no loop also returns 0, unlike SplitPathFillSegments, which returns -1 when it cuts
    // nothing; the count tells the cases apart.
    EXPECT_EQ(SplitPathFillSelfCrossing(points, plain, 0, kTolerance), 0);
    EXPECT_EQ(plain.GetCount(), 1);
}

// The loop's pieces once went missing with a success reported when the list could not take them back after the curve
// was removed. The last request of the call is the list's growth for them.
TEST(PathFillGeometryTest, SelfCrossingReportsTheLossWhenThePiecesCannotGoBack)
{
    const float handles[4] = {60, 40, -40, 40};
    std::vector<int> results;
    // Each round grants one more array request than the last, so every request of the call gets
    // its turn to be the first one refused. The round in which nothing is refused must succeed and
    // ends the sweep; 400 merely bounds it.
    for (int granted = 0; granted < 400; granted++) {
        PathFillPoints points;
        const PathFillSegment curve = Piece(points, 0, 0, 20, 0, 0, 0, handles);
        PathFillSegments list;
        ASSERT_TRUE(list.SetSize(1));
        list[0] = curve;
        // Refusing starts after the curve and the list are built, so that just the requests of the
        // split itself are counted.
        RefuseArrayRequestsAfter(granted);
        const int result = SplitPathFillSelfCrossing(points, list, 0, kTolerance);
        const int refused = RefusedArrayRequestCount();
        StopRefusingArrayRequests();
        if (refused == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(list.GetCount(), 3);
            break;
        }
        results.push_back(result);
    }
    ASSERT_FALSE(results.empty());
    // The last round with a refusal let all requests but the final one through, so its result
    // belongs to the growth of the list, after the curve has been taken out.
    EXPECT_EQ(results.back(), 2);
}

TEST(PathFillGeometryTest, PointsLyingOnPiecesCutThem)
{
    PathFillPoints points;
    PathFillSegments list;
    list.Add(Piece(points, 0, 0, 20, 0));
    // This piece starts at (10, 0.2), stored as vertex 2 and 0.2 off the first piece, near enough
    // to cut it. The third piece lies far from both, so three pieces become four.
    list.Add(Piece(points, 10, 0.2f, 10, 10, 0, 1));
    list.Add(Piece(points, 30, 30, 40, 40, 0, 2));
    ASSERT_EQ(SplitPathFillSegmentsAtPoints(points, list, kTolerance), 0);
    ASSERT_EQ(list.GetCount(), 4);
    // The cut uses the stored vertex, though it lies slightly off the line, so the halves join the
    // second piece exactly.
    EXPECT_EQ(list[0].endVertex, 2);
    EXPECT_EQ(list[1].startVertex, 2);
    EXPECT_NEAR(list[0].endParameter, 0.5, 0.02);
}

TEST(PathFillGeometryTest, DuplicatesGoOnlyWhenTheyJoinTheSamePointsAlongTheSameCourse)
{
    PathFillPoints points;
    PathFillSegments list;
    const float bend[4] = {5, 10, 15, 10};
    // Walked from (20, 0) to (0, 0) the handles must change places to trace the same curve as
    // bend. Copying them in the same order would give another course.
    const float bendBack[4] = {15, 10, 5, 10};
    const float other[4] = {5, -10, 15, -10};
    list.Add(Piece(points, 0, 0, 20, 0));       // 0
    list.Add(Piece(points, 20, 0, 0, 0, 0, 1)); // 1: reversed straight copy of 0
    list.Add(Piece(points, 0, 0, 20, 0, 0, 2,
                   bend));                                // 2: a curve between the same points
    list.Add(Piece(points, 20, 0, 0, 0, 0, 3, bendBack)); // 3: 2 reversed
    list.Add(Piece(points, 0, 0, 20, 0, 0, 4, other));    // 4: bends the other way
    // Of two copies the earlier one stays: 0 outlives 1, and 2 outlives 3.
    RemoveDuplicatePathFillSegments(list, 0, kTolerance);
    std::vector<int> kept;
    for (int i = 0; i < list.GetCount(); i++)
        kept.push_back(list[i].subLayer);
    EXPECT_EQ(kept, (std::vector<int>{0, 2, 4}));
    // Only pieces touching a point from minPoint on are looked at.
    PathFillSegments again;
    again.Add(Piece(points, 0, 0, 20, 0));
    again.Add(Piece(points, 0, 0, 20, 0, 0, 1));
    // The count is one past the last index, so neither piece touches a point that qualifies and
    // even an exact copy stays.
    RemoveDuplicatePathFillSegments(again, points.GetCount(), kTolerance);
    EXPECT_EQ(again.GetCount(), 2);
}

// The sort stands in for a selection sort by exchange, whose exchanges order the many equal keys; the plain sort is the
// oracle.
TEST(PathFillGeometryTest, SortGivesTheOrderOfTheSelectionSortByExchange)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; round++) {
        PathFillSegments list, plain;
        const int n = 1 + int(random() % 60);
        for (int i = 0; i < n; i++) {
            PathFillSegment s;
            // The keys allow 4 x 2 x 2 x 2 = 32 combinations, so a list of more than 32 pieces is
            // sure to hold equal ones.
            s.distance = double(random() % 4);
            s.layer = int(random() % 2);
            s.subLayer = int(random() % 2);
            s.point = int(random() % 2);
            s.startVertex = i; // tells equal keys apart
            list.Add(s);
            plain.Add(s);
        }
        const auto before = [](const PathFillSegment& a, const PathFillSegment& b) {
            if (a.distance != b.distance)
                return a.distance > b.distance;
            if (a.layer != b.layer)
                return a.layer < b.layer;
            if (a.subLayer != b.subLayer)
                return a.subLayer < b.subLayer;
            return a.point < b.point;
        };
        // An exchange can carry a piece past others with an equal key, so a stable sort would not
        // give this order. With distances 1 (a), 1 (b), 2 the first exchange gives 2, 1 (b), 1
        // (a), and b stays ahead of a.
        for (int p = 0; p + 1 < n; p++) {
            int best = p;
            for (int q = p + 1; q < n; q++)
                if (before(plain[q], plain[best]))
                    best = q;
            const PathFillSegment held(plain[p]);
            plain[p] = plain[best];
            plain[best] = held;
        }
        SortPathFillSegments(list);
        ASSERT_EQ(list.GetCount(), n);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(list[i].startVertex, plain[i].startVertex) << "round " << round << " at " << i;
    }
}

namespace {

// A region of straight pieces around the polygon, walked in the given order.
PathFillRegion Polygon(PathFillPoints& points, std::initializer_list<std::pair<float, float>> xy)
{
    std::vector<std::pair<float, float>> corners(xy);
    PathFillRegion region;
    for (size_t i = 0; i < corners.size(); i++) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % corners.size()];
        PathFillSegment s = Piece(points, a.first, a.second, b.first, b.second, 0, 0);
        s.mark = 1;
        region.segments.Add(s);
        const VMRect r = s.bounds;
        // The first piece's bounds are taken whole; min and max against an unset rectangle would
        // mix its values into the result.
        if (!region.bounds.IsSet())
            region.bounds = r;
        region.bounds.left = std::min(region.bounds.left, r.left);
        region.bounds.top = std::min(region.bounds.top, r.top);
        region.bounds.right = std::max(region.bounds.right, r.right);
        region.bounds.bottom = std::max(region.bounds.bottom, r.bottom);
    }
    return region;
}

PathFillClick At(double x, double y)
{
    PathFillClick click;
    click.x = int(std::floor(x));
    click.y = int(std::floor(y));
    click.fx = x;
    click.fy = y;
    return click;
}

} // namespace

TEST(PathFillGeometryTest, ClickRayCountsCrossingsOnceAtSharedCornersAndTheBoundaryAsInside)
{
    PathFillPoints points;
    const PathFillRegion square = Polygon(points, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    const PathFillRegion diamond = Polygon(points, {{20, 0}, {40, 20}, {20, 40}, {0, 20}});
    struct Row {
        const char* what;
        const PathFillRegion* region;
        double x, y;
        bool inside;
    };
    // A level ray at y 20 meets the diamond at corners, each shared by two pieces; counting such a
    // corner twice would turn inside into outside. The point (2, 2) is within the diamond's bounds
    // but outside its sides, so the bounds alone cannot decide.
    const Row rows[] = {
        {"square centre", &square, 20.3, 20.3, true},
        {"left of the square", &square, 5.3, 20.3, false},
        {"right of the square, inside its bounds", &square, 29.7, 20.3, true},
        {"on the square's left edge", &square, 10.0, 20.0, true},
        {"on the square's top edge", &square, 20.0, 10.0, true},
        {"diamond centre", &diamond, 20.0, 20.0, true},
        {"level with the diamond's corner", &diamond, 3.0, 20.0, true},
        {"diamond's bounding corner", &diamond, 2.0, 2.0, false},
        {"outside the bounds", &diamond, 45.0, 20.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PathFillRegionContains(*row.region, At(row.x, row.y), kTolerance), row.inside);
    }
}

// The hash behind the point list must find the very point a scan from the start finds: the lowest index among those
// within the tolerance, also across cell borders and for points appended directly.
TEST(PathFillGeometryTest, PointLookupAgreesWithAScanFromTheStart)
{
    std::mt19937 random(11);
    PathFillPoints points;
    std::vector<KRVector2> plain;
    for (int i = 0; i < 3000; i++) {
        // Coordinates run from -5 to 19.9375 in steps of 1/16, which a float holds exactly.
        // Differences of exactly 0.5 therefore occur and test the strict comparison, and negative
        // values test the cells below zero.
        const KRVector2 p = V(float(random() % 400) / 16.0f - 5.0f, float(random() % 400) / 16.0f - 5.0f);
        int expected = -1;
        for (size_t k = 0; k < plain.size() && expected < 0; k++) {
            if (PathFillPointsEqual(plain[k], p, kTolerance))
                expected = int(k);
        }
        // Every seventh point goes in even when an equal one is stored, so the lookup must take in
        // entries it did not add and still answer with the lowest index.
        if (i % 7 == 0) {
            // Appended past the lookup, as a caller may.
            points.Add(p);
            plain.push_back(p);
            continue;
        }
        ASSERT_EQ(FindPathFillPoint(points, p, kTolerance), expected) << i;
        const int added = AddPathFillPoint(points, p, kTolerance);
        if (expected < 0) {
            EXPECT_EQ(added, int(plain.size()));
            plain.push_back(p);
        } else {
            EXPECT_EQ(added, expected);
        }
    }
}
