#include <vector>

#include <gtest/gtest.h>

#include "foundation/value/KRCellWalker.h"

namespace {

struct Visit {
    int x, y;
    double t;
};

// Steps until the walk stops; guarded so a walker that never ends fails instead of hanging.
std::vector<Visit> Walk(double x0, double y0, double x1, double y1)
{
    KRCellWalker walker;
    walker.Start(x0, y0, x1, y1);
    std::vector<Visit> visits;
    for (int guard = 0; guard < 100; guard++) {
        walker.Next();
        if (!walker.active)
            break;
        visits.push_back({walker.cellX, walker.cellY, walker.t});
    }
    EXPECT_FALSE(walker.active);
    return visits;
}

void ExpectVisits(const std::vector<Visit>& actual, std::initializer_list<Visit> expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    int i = 0;
    for (const Visit& e : expected) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].x, e.x);
        EXPECT_EQ(actual[i].y, e.y);
        EXPECT_NEAR(actual[i].t, e.t, 1e-12);
        i++;
    }
}

} // namespace

TEST(KRCellWalker, StartSetsTheStartCell)
{
    KRCellWalker walker;
    walker.Start(-0.5, 2.25, 3.0, 2.25);
    EXPECT_EQ(walker.cellX, -1);
    EXPECT_EQ(walker.cellY, 2);
    EXPECT_EQ(walker.stepX, 1);
    EXPECT_EQ(walker.stepY, 0);
    EXPECT_EQ(walker.nextX, KRCellWalker::kNone);
    EXPECT_EQ(walker.nextX, 1.7976931348623157e308);
    EXPECT_EQ(walker.active, 1);
}

TEST(KRCellWalker, VisitsEachCellAtItsCrossing)
{
    SCOPED_TRACE("along x");
    ExpectVisits(Walk(0.5, 0.5, 2.5, 0.5), {{1, 0, 0.25}, {2, 0, 0.75}, {2, 0, 1.0}});
}

TEST(KRCellWalker, CornerCrossingMovesDiagonally)
{
    ExpectVisits(Walk(0.5, 0.5, 2.5, 2.5), {{1, 1, 0.25}, {2, 2, 0.75}, {2, 2, 1.0}});
}

TEST(KRCellWalker, MixedCrossingsTakeTheNearerFirst)
{
    // x lines at t = 0.25 and 0.75, the y line at t = 0.5.
    ExpectVisits(Walk(0.5, 0.5, 2.5, 1.5), {{1, 0, 0.25}, {1, 1, 0.5}, {2, 1, 0.75}, {2, 1, 1.0}});
}

// Going down, a position on its cell's lower line counts in that cell (the bias rounds up), so the
// first crossing keeps the cell and the line below is aimed at next.
TEST(KRCellWalker, NegativeDirection)
{
    ExpectVisits(Walk(3.5, 0.5, 0.5, 0.5), {{3, 0, 1.0 / 6}, {2, 0, 0.5}, {1, 0, 5.0 / 6}, {0, 0, 1.0}});
    ExpectVisits(Walk(0.5, 2.5, 0.5, 0.5), {{0, 2, 0.25}, {0, 1, 0.75}, {0, 0, 1.0}});
}

TEST(KRCellWalker, ShortAndEmptySegments)
{
    ExpectVisits(Walk(0.2, 0.2, 0.7, 0.9), {{0, 0, 1.0}});
    ExpectVisits(Walk(1.5, 1.5, 1.5, 1.5), {});
}
