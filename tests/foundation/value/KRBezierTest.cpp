#include <cmath>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/value/KRBezier.h"

namespace {

const KRBezier2Dbl kArch = {{{0, 0}, {1, 3}, {4, 4}, {6, 1}}};

KRVector2Dbl Evaluate(const KRBezier2Dbl& c, double t)
{
    const double mt = 1.0 - t;
    const double w[4] = {mt * mt * mt, 3 * mt * mt * t, 3 * mt * t * t, t * t * t};
    KRVector2Dbl p;
    for (int i = 0; i < 4; i++) {
        p.x += w[i] * c.p[i].x;
        p.y += w[i] * c.p[i].y;
    }
    return p;
}

KRBezierRef RefOf(const KRBezier2Dbl& c)
{
    return {{&c.p[0], &c.p[1], &c.p[2], &c.p[3]}};
}

void ExpectPointNear(const KRVector2Dbl& actual, const KRVector2Dbl& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

bool IsFinite(const KRBezier2Dbl& c)
{
    for (const KRVector2Dbl& p : c.p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

} // namespace

TEST(KRBezier, SpeedAndLength)
{
    const KRBezier2Dbl straight = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    EXPECT_NEAR(KRGetBezierLength(0.0, 1.0, RefOf(straight)), 3.0, 1e-12);
    EXPECT_NEAR(KRGetBezierLength(0.25, 0.75, RefOf(straight)), 1.5, 1e-12);
    EXPECT_NEAR(KRGetBezierSpeed(0.5, RefOf(straight)), 3.0, 1e-12);

    const KRBezier2Dbl point = {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}};
    EXPECT_EQ(KRGetBezierSpeed(0.3, RefOf(point)), 0.0);
    EXPECT_EQ(KRGetBezierLength(0.0, 1.0, RefOf(point)), 0.0);

    // A real curve against a fine polyline.
    double polyline = 0.0;
    KRVector2Dbl last = Evaluate(kArch, 0.0);
    for (int i = 1; i <= 20000; i++) {
        const KRVector2Dbl p = Evaluate(kArch, i / 20000.0);
        polyline += std::hypot(p.x - last.x, p.y - last.y);
        last = p;
    }
    EXPECT_NEAR(KRGetBezierLength(0.0, 1.0, RefOf(kArch)), polyline, 1e-3);
}

TEST(KRBezier, NearestStepConvergesAndNeverGivesNaN)
{
    const KRVector2Dbl target = Evaluate(kArch, 0.62);
    const KRVector2Dbl off = {target.x + 0.0, target.y + 0.0};
    double t = 0.3;
    double out[2];
    for (int i = 0; i < 30; i++) {
        KRGetBezierNearestStep(out, kArch.p[0], kArch.p[1], kArch.p[2], kArch.p[3], off, t);
        t -= out[0];
    }
    EXPECT_NEAR(t, 0.62, 1e-9);
    KRGetBezierNearestStep(out, kArch.p[0], kArch.p[1], kArch.p[2], kArch.p[3], off, t);
    EXPECT_EQ(out[1], 0.0); // below 1e-6 counts 0

    // A curve collapsed to one point: the denominator is 0 and the step must be 0, not NaN.
    const KRVector2Dbl p{3, 3};
    KRGetBezierNearestStep(out, p, p, p, p, p, 0.5);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    KRGetBezierNearestStep(out, p, p, p, p, {4, 3}, 0.5);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
}

TEST(KRBezier, SplitPiecesFollowTheCurve)
{
    KRVector2Dbl out[10];
    const KRBezier2Dbl& c = kArch;
    EXPECT_EQ(KRSplitBezier(out, c.p[0], c.p[1], c.p[2], c.p[3], 0.0, 1.0), out);
    for (int i = 0; i < 4; i++)
        ExpectPointNear(out[3 + i], c.p[i], 0.0);

    const struct {
        double ta, tb;
    } rows[] = {{0.25, 0.75}, {0.1, 0.2}, {0.0, 0.5}, {0.5, 1.0}, {1.0, 1.0}, {0.3, 0.3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ta << " " << row.tb);
        KRSplitBezier(out, c.p[0], c.p[1], c.p[2], c.p[3], row.ta, row.tb);
        const double bounds[4] = {0.0, row.ta, row.tb, 1.0};
        for (int piece = 0; piece < 3; piece++) {
            const KRBezier2Dbl part = {{out[3 * piece], out[3 * piece + 1], out[3 * piece + 2], out[3 * piece + 3]}};
            for (double s : {0.0, 0.3, 0.5, 1.0}) {
                const double t = bounds[piece] + s * (bounds[piece + 1] - bounds[piece]);
                ExpectPointNear(Evaluate(part, s), Evaluate(c, t), 1e-12);
            }
        }
    }
}

TEST(KRBezier, FitRecoversACubicFromExactSamples)
{
    KRVector2Dbl points[12];
    double params[12];
    for (int i = 0; i < 12; i++) {
        params[i] = i / 11.0;
        points[i] = Evaluate(kArch, params[i]);
    }
    KRBezier2Dbl fitted;
    EXPECT_EQ(KRFitBezier(&fitted, 12, points, params, 0.01), 1);
    for (int i = 0; i < 4; i++)
        ExpectPointNear(fitted.p[i], kArch.p[i], 1e-9);

    // Chord-length parameters are only approximate, but the passes pull the curve onto the samples.
    KRBezier2Dbl chordFit;
    EXPECT_EQ(KRFitBezier(&chordFit, 12, points, nullptr, 0.05), 1);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        double t = params[i], out[2];
        for (int k = 0; k < 20; k++) {
            KRGetBezierNearestStep(out, chordFit.p[0], chordFit.p[1], chordFit.p[2], chordFit.p[3], points[i], t);
            t -= out[0];
        }
        EXPECT_LT(out[1], 0.05);
    }

    // A zigzag no cubic can follow: fitted, but reported outside the tolerance.
    KRVector2Dbl zigzag[9];
    for (int i = 0; i < 9; i++)
        zigzag[i] = {static_cast<double>(i), (i & 1) ? 3.0 : 0.0};
    KRBezier2Dbl rough;
    EXPECT_EQ(KRFitBezier(&rough, 9, zigzag, nullptr, 0.01), -1);
    EXPECT_TRUE(IsFinite(rough));
}

TEST(KRBezier, FitRefusesTooFewOrCoincidentPoints)
{
    const KRVector2Dbl three[] = {{0, 0}, {1, 1}, {2, 0}};
    const KRBezier2Dbl before = {{{9, 9}, {8, 8}, {7, 7}, {6, 6}}};
    KRBezier2Dbl curve = before;
    EXPECT_EQ(KRFitBezier(&curve, 3, three, nullptr, 1.0), 0);

    // All points equal: the chord length is 0, which used to be divided by and fill the curve
    // with NaN. Too few distinct points, curve untouched.
    KRVector2Dbl same[6];
    for (KRVector2Dbl& p : same)
        p = {4, 5};
    const double params[6] = {0, 0.2, 0.4, 0.6, 0.8, 1};
    for (const double* given : {static_cast<const double*>(nullptr), params}) {
        SCOPED_TRACE(given ? "given parameters" : "chord parameters");
        curve = before;
        EXPECT_EQ(KRFitBezier(&curve, 6, same, given, 1.0), 0);
        for (int i = 0; i < 4; i++)
            ExpectPointNear(curve.p[i], before.p[i], 0.0);
    }

    // Repeated points among distinct ones are fine.
    const KRVector2Dbl repeated[] = {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}, {2, 0}};
    EXPECT_NE(KRFitBezier(&curve, 6, repeated, nullptr, 0.5), 0);
    EXPECT_TRUE(IsFinite(curve));
    ExpectPointNear(curve.p[0], {0, 0}, 0.0);
    ExpectPointNear(curve.p[3], {2, 0}, 0.0);
}

TEST(KRBezier, RefitKeepsEndsAndHandleDirections)
{
    // Handles along the curve's own tangents: the curve comes back (nearly) as it was.
    KRBezier2Dbl curve = kArch;
    EXPECT_EQ(KRRefitBezier(&curve, {0.5, 1.5}, {5, 2.5}, 0.01), 1);
    for (int i = 0; i < 4; i++)
        ExpectPointNear(curve.p[i], kArch.p[i], 1e-6);

    // New directions: the ends stay and each handle lies on its new ray.
    curve = kArch;
    const KRVector2Dbl h1 = {1, 1}, h2 = {5, 3};
    EXPECT_NE(KRRefitBezier(&curve, h1, h2, 0.01), 0);
    ASSERT_TRUE(IsFinite(curve));
    ExpectPointNear(curve.p[0], kArch.p[0], 0.0);
    ExpectPointNear(curve.p[3], kArch.p[3], 0.0);
    EXPECT_NEAR(curve.p[1].x * (h1.y - kArch.p[0].y) - curve.p[1].y * (h1.x - kArch.p[0].x), 0.0, 1e-9);
    const KRVector2Dbl v2 = {curve.p[2].x - kArch.p[3].x, curve.p[2].y - kArch.p[3].y};
    EXPECT_NEAR(v2.x * (h2.y - kArch.p[3].y) - v2.y * (h2.x - kArch.p[3].x), 0.0, 1e-9);

    // A handle on its end point gives no direction: the system is singular, the curve is kept.
    curve = kArch;
    KRRefitBezier(&curve, kArch.p[0], h2, 0.01);
    for (int i = 0; i < 4; i++)
        ExpectPointNear(curve.p[i], kArch.p[i], 0.0);
}

TEST(KRBezier, SubBezierInEitherDirection)
{
    const KRBezier2Dbl& c = kArch;
    KRVector2Dbl out[10];
    KRSplitBezier(out, c.p[0], c.p[1], c.p[2], c.p[3], 0.3, 0.7);
    const KRVector2Dbl* m = out + 3;
    EXPECT_TRUE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], m[0], m[1], m[2], m[3], 1e-6));
    EXPECT_TRUE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], m[3], m[2], m[1], m[0], 1e-6));
    EXPECT_TRUE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], c.p[0], c.p[1], c.p[2], c.p[3], 1e-6));
    // The first piece, whose start parameter is clamped to 0.
    EXPECT_TRUE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], out[0], out[1], out[2], out[3], 1e-6));

    KRVector2Dbl bent = m[1];
    bent.y += 0.01;
    EXPECT_FALSE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], m[0], bent, m[2], m[3], 1e-3));
    EXPECT_TRUE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], m[0], bent, m[2], m[3], 0.02));
    // An end off the curve.
    EXPECT_FALSE(KRIsSubBezier(c.p[0], c.p[1], c.p[2], c.p[3], {10, 10}, m[1], m[2], m[3], 1e-3));
}

TEST(KRBezier, SimplifyKeepsTheEndsAndTheCorners)
{
    // Collinear points: nothing between the ends is kept.
    KRVector2Dbl line[8];
    for (int i = 0; i < 8; i++)
        line[i] = {static_cast<double>(i), 2.0 * i};
    KRArray<int> kept;
    kept.Add(0);
    kept.Add(7);
    KRSimplifyPolyline(&kept, 0, 7, line, 0.01);
    ASSERT_EQ(kept.GetCount(), 2);
    EXPECT_EQ(kept[0], 0);
    EXPECT_EQ(kept[1], 7);

    // An L with a spike: the corner and the spike survive, the straight runs do not.
    const KRVector2Dbl shape[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2},
                                  {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {9, 7.5}, {4, 8}};
    const int n = sizeof(shape) / sizeof(shape[0]);
    KRArray<int> corners;
    corners.Add(0);
    corners.Add(n - 1);
    KRSimplifyPolyline(&corners, 0, n - 1, shape, 0.1);
    const int expected[] = {0, 4, 11, 12, 13};
    ASSERT_EQ(corners.GetCount(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(corners[i], expected[i]);

    // A closed stroke (same first and last point) has no chord: distances count 0, nothing added.
    const KRVector2Dbl loop[] = {{0, 0}, {5, 0}, {5, 5}, {0, 0}};
    KRArray<int> none;
    KRSimplifyPolyline(&none, 0, 3, loop, 0.1);
    EXPECT_EQ(none.GetCount(), 0);
}

namespace {

struct SimplifyJob {
    std::vector<KRVector2Dbl> points;
    KRArray<int> kept;
};

DWORD WINAPI SimplifyOnSmallStack(void* arg)
{
    auto* job = static_cast<SimplifyJob*>(arg);
    KRSimplifyPolyline(&job->kept, 0, int(job->points.size()) - 1, job->points.data(), 0.5);
    return 0;
}

} // namespace

// Every split of this zigzag falls on the point after the first (its amplitude shrinks along the
// trace), and the recursion went into the other, larger half each time: once per point, which
// overflowed the stack of a long freehand trace. On a 64 KB stack it now finishes.
TEST(KRBezier, SimplifyDepthStaysSmallWhenSplitsFallNextToAnEnd)
{
    SimplifyJob job;
    const int n = 6000;
    for (int i = 0; i < n; i++)
        job.points.push_back({double(i), (i % 2 ? -1.0 : 1.0) * (1.0 + (n - i) * 1e-6)});
    HANDLE worker = CreateThread(nullptr, 64 * 1024, SimplifyOnSmallStack, &job, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(worker, &code);
    CloseHandle(worker);
    EXPECT_EQ(code, 0u);
    // Every inner point is a split, so every one is kept, in order.
    ASSERT_EQ(job.kept.GetCount(), n - 2);
    for (int i = 0; i < n - 2; i++)
        ASSERT_EQ(job.kept[i], i + 1) << i;
}
