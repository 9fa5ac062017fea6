#include <cmath>

#include <gtest/gtest.h>

#include "foundation/core/KRArray.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"

TEST(KRVectorGeometry, PolylineLength)
{
    // The repeated point adds a zero segment.
    const KRVector2 points[] = {{0, 0}, {3, 4}, {3, 4}, {6, 8}};
    EXPECT_DOUBLE_EQ(KRGetPolylineLength(4, points), 10.0);
    EXPECT_EQ(KRGetPolylineLength(1, points), 0.0);
    EXPECT_EQ(KRGetPolylineLength(0, nullptr), 0.0);

    // Long enough to go through the four-at-a-time loop and its tail; sub-1e-4 jitter counts 0.
    KRVector2 line[11];
    for (int i = 0; i < 11; i++)
        line[i] = {static_cast<float>(i), 0.0f};
    EXPECT_DOUBLE_EQ(KRGetPolylineLength(11, line), 10.0);
    line[5] = {5.0f, 0.00005f};
    line[6] = {5.0f, 0.0f};
    EXPECT_DOUBLE_EQ(KRGetPolylineLength(7, line), 5.0);
}

TEST(KRVectorGeometry, FindNearestPrefersTheFirstOfEqualPoints)
{
    const KRVector2 points[] = {{5, 5}, {1, 0}, {0, 1}, {9, 9}, {-1, 0}, {0.5f, 0.5f}};
    const KRVector2 origin{0, 0};
    double distance = -1.0;
    EXPECT_EQ(origin.FindNearest(5, points, &distance), 1); // (1,0), (0,1) and (-1,0) tie
    EXPECT_DOUBLE_EQ(distance, 1.0);
    EXPECT_EQ(origin.FindNearest(6, points, nullptr), 5); // found in the tail after the unrolled part

    distance = -1.0;
    EXPECT_EQ(origin.FindNearest(0, points, &distance), -1);
    EXPECT_EQ(distance, -1.0); // not written without points
}

TEST(KRVectorGeometry, SignedAngleAndProjections)
{
    EXPECT_DOUBLE_EQ(KRGetVectorAngle({1, 0}, {0, 1}), M_PI / 2);
    EXPECT_DOUBLE_EQ(KRGetVectorAngle({0, 1}, {1, 0}), -M_PI / 2);
    // A dot product a rounding step past 1 must not turn into NaN.
    const double s = std::sqrt(0.5);
    EXPECT_FALSE(std::isnan(KRGetVectorAngle({s, s}, {s, s})));

    const struct {
        KRVector2Dbl p, a, b;
        double t, distance;
    } rows[] = {
        {{5, 5}, {0, 0}, {10, 0}, 0.5, 5.0},
        {{15, 0}, {0, 0}, {10, 0}, 1.5, 0.0},
        {{-5, 3}, {0, 0}, {10, 0}, -0.5, 3.0},
        {{3, 4}, {1, 1}, {1, 1}, 0.0, std::sqrt(13.0)}, // a segment of no length
        {{0.3, 0.1}, {0.1, 0.1}, {0.7, 0.1}, 1.0 / 3, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.p.x << ", " << row.p.y);
        double distance = -1.0;
        EXPECT_NEAR(KRProjectPointOnLine(row.p, row.a, row.b, &distance), row.t, 1e-12);
        EXPECT_NEAR(distance, row.distance, 1e-12);
        EXPECT_FALSE(std::isnan(distance));
    }

    // The ray form measures in fractions of its own length.
    double distance = -1.0;
    EXPECT_DOUBLE_EQ(KRProjectPointOnRay({4, 3}, {0, 0}, {1, 0}, 8.0, &distance), 0.5);
    EXPECT_DOUBLE_EQ(distance, 3.0);

    // On the line along a diagonal the cosine rounds to just above 1; the distance must stay a
    // number (sqrt of a negative was NaN).
    for (int i = 1; i < 50; i++) {
        SCOPED_TRACE(i);
        const double k = i * 0.37;
        KRProjectPointOnRay({k, k}, {0, 0}, {s, s}, 1.0, &distance);
        EXPECT_FALSE(std::isnan(distance));
        EXPECT_LT(distance, 1e-6);
    }
}

TEST(KRVectorGeometry, Curvature)
{
    EXPECT_DOUBLE_EQ(KRGetCurvature({0, 0}, {1, 1}, {2, 0}, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(KRGetCurvature({0, 0}, {1, 1}, {2, 0}, 16.0), 1.0);
    EXPECT_EQ(KRGetCurvature({0, 0}, {1, 1}, {2, 0}, 16.5), 0.0);
    EXPECT_EQ(KRGetCurvature({0, 0}, {1, 1}, {3, 3}, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(KRGetCurvature({0, 0}, {4, 0}, {0, 4}, 0.0), 1.0 / std::sqrt(8.0));
    // Coincident points give 0, not 0 / 0.
    EXPECT_EQ(KRGetCurvature({1, 1}, {1, 1}, {2, 0}, 0.0), 0.0);
}

TEST(KRLine2Dbl, Construction)
{
    KRLine2Dbl line;
    EXPECT_TRUE(line.SetPoints({0, 0}, {10, 0}, false, 0.0));
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 1.0);
    EXPECT_EQ(line.c, 0.0);
    EXPECT_TRUE(line.SetPoints({0, 2}, {0, 7}, true, 1.0)); // through (0, 7): x = 0
    EXPECT_EQ(line.a, -1.0);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_EQ(line.c, 0.0);
    EXPECT_TRUE(line.SetPoints({3, 4}, {3, 4}, false, 0.0)); // zero chord: the null line, still true
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_EQ(line.c, 0.0);
    line.c = 5.0;
    EXPECT_FALSE(line.SetPoints({0, 0}, {10, 0}, false, 20.0));
    EXPECT_EQ(line.c, 0.0);

    line.SetPointDirection({0, 3}, {2, 0}); // y = 3
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 1.0);
    EXPECT_EQ(line.c, -3.0);

    line.SetPerpendicular({2, 1}, {5, 1}); // x = 2
    EXPECT_EQ(line.a, 1.0);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_EQ(line.c, -2.0);

    // The parallel keeps the given (a, b) but measures c with the unit normal.
    const KRLine2Dbl scaled{0.0, 2.0, 0.0};
    line.SetParallel(scaled, {7, 4});
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 2.0);
    EXPECT_EQ(line.c, -4.0);
}

TEST(KRVectorGeometry, SegmentsAndSubSegments)
{
    KRVector2Dbl out;
    EXPECT_EQ(KRGetNearestPointOnSegment(&out, {-5, 3}, {0, 0}, {10, 0}), &out);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.0);
    KRGetNearestPointOnSegment(&out, {4, 3}, {0, 0}, {10, 0});
    EXPECT_EQ(out.x, 4.0);
    EXPECT_EQ(out.y, 0.0);
    KRGetNearestPointOnSegment(&out, {4, 3}, {2, 2}, {2, 2});
    EXPECT_EQ(out.x, 2.0);

    const struct {
        KRVector2Dbl c, d;
        double tolerance;
        bool expected;
    } rows[] = {
        {{2, 0}, {8, 0}, 0.0, true},     {{8, 0}, {2, 0}, 0.0, true},  {{2, 0}, {12, 0}, 0.0, false},
        {{2, 1}, {8, 1}, 1.0, true},     {{2, 1}, {8, 1}, 0.99, false}, {{2, 0}, {2, 0}, 1.0, false},
        {{2, 0}, {8, 0.5}, 1.0, false},  {{-1, 0}, {5, 0}, 0.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.c.x << "," << row.c.y << " " << row.d.x << "," << row.d.y);
        EXPECT_EQ(KRIsSubSegment({0, 0}, {10, 0}, row.c, row.d, row.tolerance), row.expected);
    }
    EXPECT_FALSE(KRIsSubSegment({1, 1}, {1, 1}, {1, 1}, {1, 1}, 1.0));
}

TEST(KRVector3, NormalizeAndCompare)
{
    KRVector3 tiny{0.00005f, 0, 0};
    tiny.Normalize();
    EXPECT_EQ(tiny.x, 0.0f);
    KRVector3 v{3, 0, 4};
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    const KRVector3 a{1, 2, 3};
    EXPECT_TRUE(a.IsEqual({1.00005f, 2, 3}));
    EXPECT_FALSE(a.IsEqual({1.0002f, 2, 3}));
    const float loose = 0.001f;
    EXPECT_TRUE(a.IsEqual({1.0002f, 2, 3}, &loose));

    KRVector3Dbl d{0, 3, 4};
    double length = 0.0;
    d.Normalize(&length);
    EXPECT_EQ(length, 5.0);
    EXPECT_DOUBLE_EQ(d.z, 0.8);
    KRVector3Dbl small{1e-7, 0, 0};
    length = 9.0;
    small.Normalize(&length);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(small.x, 0.0);

    EXPECT_EQ((KRVector3Dbl{1, 1, 1}.GetDistance({1, 4, 5})), 5.0);
    EXPECT_EQ((KRVector3Dbl{1, 1, 1}.GetDistance({1, 1, 1.0000001})), 0.0);

    KRVector3Dbl cross;
    cross.SetCross({2, 0, 0}, {0, 3, 0});
    EXPECT_EQ(cross.z, 1.0);
    KRVector3Dbl x{1, 0, 0};
    x.SetCross(x, {2, 0, 0}); // parallel, and aliasing this
    EXPECT_EQ(x.x, 0.0);
    EXPECT_EQ(x.z, 0.0);
}

// An array of vectors finds and keeps one entry for points within 1e-4 of each other in every
// component, not only for bit-equal ones.
TEST(KRVector3, ArrayMatchesWithinTheTolerance)
{
    KRArray<KRVector3> points;
    EXPECT_EQ(points.AddUnique({1, 2, 3}), 0);
    EXPECT_EQ(points.AddUnique({1.00005f, 2, 2.99995f}), 0);
    EXPECT_EQ(points.AddUnique({1, 2.0002f, 3}), 1);
    EXPECT_EQ(points.GetCount(), 2);
    EXPECT_EQ(points.Find({1.00009f, 2.00009f, 3.00009f}), 0);
    EXPECT_EQ(points.Find({1, 2, 3.001f}), -1);
}

TEST(KRVector3Dbl, TransformDividesByW)
{
    KRMatrix4 m;
    m.m[0] = 2.0;
    m.m[5] = 2.0;
    m.m[10] = 2.0;
    m.m[12] = 1.0; // translation in row 3
    m.m[15] = 2.0; // w = 2
    KRVector3Dbl out;
    KRVector3Dbl{1, 2, 3}.Transform(&out, m);
    EXPECT_EQ(out.x, 1.5);
    EXPECT_EQ(out.y, 2.0);
    EXPECT_EQ(out.z, 3.0);

    m.m[15] = 0.0; // column 3 all zero: no image
    KRVector3Dbl p{1, 2, 3};
    p.Transform(&p, m);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
}
