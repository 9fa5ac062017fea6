#include <cmath>

#include <gtest/gtest.h>

#include "app/document/PathCP.h"
#include "app/document/PathFillSegment.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

KRVector2 V(float x, float y)
{
    KRVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// A piece from a to b with the given handles, flattened as the engine would make it.
PathFillSegment Piece(KRVector2 a, KRVector2 ha, KRVector2 hb, KRVector2 b, bool straight)
{
    PathCPData start, end;
    start.point.x = a.x;
    start.point.y = a.y;
    start.point.outX = ha.x;
    start.point.outY = ha.y;
    start.point.straight = straight;
    end.point.x = b.x;
    end.point.y = b.y;
    end.point.inX = hb.x;
    end.point.inY = hb.y;
    PathFillSegment piece(0, 1, 2, start, end, 0.5, 0, 1);
    piece.Flatten();
    piece.BuildLines();
    return piece;
}

// A piece whose polyline is exactly the given points, its vertices the first and last of them.
PathFillSegment Polyline(std::initializer_list<KRVector2> points)
{
    PathFillSegment piece;
    for (const KRVector2& p : points)
        piece.polyline.Add(p);
    piece.start = *points.begin();
    piece.end = *(points.end() - 1);
    piece.BuildLines();
    KRArray<KRVector2> none;
    piece.Update(none, false, 0.0);
    return piece;
}

TEST(PathFillSegment, StraightPieceHasOneLineAndItsLengthFromUpdate)
{
    PathFillSegment piece = Piece(V(0, 0), V(0, 0), V(3, 4), V(3, 4), true);
    EXPECT_EQ(piece.part, kPathHitSegment);
    EXPECT_EQ(piece.subLayer, 1);
    EXPECT_EQ(piece.endParameter, 1.0);
    ASSERT_EQ(piece.polyline.GetCount(), 2);
    ASSERT_EQ(piece.lines.GetCount(), 1);
    EXPECT_EQ(piece.length, 0.0);
    // The edge (0,0)-(3,4): unit normal (-0.8, 0.6) through the origin.
    EXPECT_NEAR(piece.lines[0].x, -0.8, 1e-9);
    EXPECT_NEAR(piece.lines[0].y, 0.6, 1e-9);
    EXPECT_NEAR(piece.lines[0].z, 0.0, 1e-9);
    KRArray<KRVector2> points;
    points.Add(V(0, 0));
    points.Add(V(3, 4));
    EXPECT_TRUE(piece.Update(points, false, 4.9));
    EXPECT_NEAR(piece.length, 5.0, 1e-6);
    EXPECT_FALSE(piece.Update(points, false, 5.0));
    EXPECT_NEAR(piece.startDirection.x, 0.6, 1e-9);
    EXPECT_NEAR(piece.endDirection.y, -0.8, 1e-9);

    // A moved end vertex drags its handle along and re-flattens the piece.
    points[1] = V(6, 8);
    EXPECT_TRUE(piece.Update(points, false, 0.0));
    EXPECT_NEAR(piece.length, 10.0, 1e-5);
    EXPECT_EQ(piece.endHandle.x, 6.0f);
    EXPECT_EQ(piece.bounds.right, 6);
}

TEST(PathFillSegment, CoincidentCurveHasNoPolylineAndIsTooShort)
{
    PathFillSegment piece = Piece(V(2, 2), V(2, 2), V(2, 2), V(2, 2), false);
    EXPECT_EQ(piece.polyline.GetCount(), 0);
    EXPECT_EQ(piece.lines.GetCount(), 0);
    KRArray<KRVector2> points;
    points.Add(V(2, 2));
    points.Add(V(2, 2));
    EXPECT_FALSE(piece.Update(points, true, 0.0));
    EXPECT_EQ(piece.length, 0.0);
    EXPECT_FALSE(piece.bounds.IsSet());
}

TEST(PathFillSegment, CurveFlattensIntoAtLeastThreeEdgesAndCopiesShareIt)
{
    PathFillSegment piece = Piece(V(0, 0), V(0, 10), V(10, 10), V(10, 0), false);
    const int n = piece.polyline.GetCount();
    EXPECT_GE(n, 4);
    EXPECT_EQ(piece.lines.GetCount(), n - 1);
    EXPECT_GT(piece.length, 10.0);
    PathFillSegment copy(piece);
    EXPECT_EQ(copy.polyline.GetData(), piece.polyline.GetData());
    // Flattening one again gives it its own arrays; the copy keeps the old ones.
    piece.straight = 1;
    piece.Flatten();
    EXPECT_EQ(piece.polyline.GetCount(), 2);
    EXPECT_EQ(copy.polyline.GetCount(), n);
    PathFillSegment kept = Piece(V(0, 0), V(0, 0), V(1, 0), V(1, 0), true);
    kept.Assign(copy, false);
    EXPECT_EQ(kept.polyline.GetCount(), 2);
    EXPECT_EQ(kept.straight, 0);
}

TEST(PathFillSegment, JoinAngles)
{
    PathFillSegment east = Polyline({V(0, 0), V(10, 0)});
    PathFillSegment north = Polyline({V(0, 0), V(0, 10)});
    EXPECT_NEAR(east.GetJoinAngle(true, north, true, true), kPi / 2, 1e-9);
    EXPECT_NEAR(north.GetJoinAngle(true, east, true, true), -kPi / 2, 1e-9);
    // Arriving at (10, 0) from the west: the end direction points back west.
    PathFillSegment back = Polyline({V(20, 0), V(10, 0)});
    EXPECT_NEAR(std::fabs(east.GetJoinAngle(false, back, false, true)), kPi, 1e-9);

    // Leaving together along (1, 0) and parting at (10, 0): the angle of the later directions.
    PathFillSegment up = Polyline({V(0, 0), V(10, 0), V(10, 10)});
    PathFillSegment down = Polyline({V(0, 0), V(10, 0), V(10, -10)});
    EXPECT_NEAR(up.GetJoinAngle(true, down, true, true), -kPi / 2, 1e-9);
    EXPECT_NEAR(down.GetJoinAngle(true, up, true, false), kPi / 2, 1e-9);
    // One piece runs out first: the other goes on alone until they part.
    PathFillSegment shortEast = Polyline({V(0, 0), V(10, 0)});
    EXPECT_NEAR(shortEast.GetJoinAngle(true, up, true, true), kPi / 4, 1e-9);

    // Identical pieces that bend used to part at the bend when only one of them had stepped past it.
    PathFillSegment same = Polyline({V(0, 0), V(10, 0), V(10, 10)});
    EXPECT_EQ(up.GetJoinAngle(true, same, true, true), 2 * kPi);
    EXPECT_EQ(up.GetJoinAngle(true, same, true, false), -2 * kPi);
}

TEST(PathFillSegment, FindCrossing)
{
    PathFillSegment piece = Polyline({V(0, 0), V(10, 0), V(20, 0)});
    piece.startVertex = 0;
    piece.endVertex = 1;
    KRArray<KRVector2> points;
    points.Add(V(0, 0));
    points.Add(V(20, 0));
    struct Row {
        const char* what;
        KRVector2 p;
        bool skipStart, skipEnd, found;
        double parameter;
    };
    const Row rows[] = {
        {"on the first edge", V(5, 0.2f), false, false, true, 0.25},
        {"on the second edge", V(15, -0.2f), false, false, true, 0.75},
        {"too far from the line", V(5, 2), false, false, false, 0.0},
        {"before the start", V(-3, 0), false, false, false, 0.0},
        {"past the end", V(23, 0), false, false, false, 0.0},
        {"first edge skipped", V(5, 0), true, false, false, 0.0},
        {"last edge skipped", V(15, 0), false, true, false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        double parameter = -1.0;
        EXPECT_EQ(piece.FindCrossing(points, row.p, parameter, 0.5, row.skipStart, row.skipEnd), row.found);
        EXPECT_NEAR(parameter, row.parameter, 1e-6);
    }
}

TEST(PathFillSegment, VertexKeepsSharedSegmentIndexes)
{
    PathFillVertex vertex;
    vertex.segments.Add(3);
    PathFillVertex copy;
    copy.segments = vertex.segments;
    copy.segments.Add(5);
    EXPECT_EQ(vertex.segments.GetCount(), 2);
}

} // namespace
