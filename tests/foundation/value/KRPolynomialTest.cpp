/*
 * Checks Newton's method and the cubic solver, then line clipping and a growing four-component
 * box. KRPolynomial stores coefficients by rising power and the caller fills them in, while
 * KRSolveCubic takes the highest power first. The clip calls shorten their end points in place and
 * return whether anything is left, so the points are compared only after a true result.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/value/KRClip.h"
#include "foundation/value/KRPolynomial.h"

TEST(KRPolynomial, NewtonFindsRootsAndStopsOnAFlatSlope)
{
    KRPolynomial square(2); // t² - 2
    ASSERT_NE(square.coefficients, nullptr);
    EXPECT_EQ(square.coefficients[1], 0.0); // zeroed by the constructor
    square.coefficients[0] = -2.0;
    square.coefficients[2] = 1.0;
    // From 1 the steps go 1.5, 1.41667, 1.4142157. The error is roughly squared each time, so the
    // result can be closer than the 1e-9 passed in.
    EXPECT_NEAR(square.SolveNewton(1.0, 1e-9), std::sqrt(2.0), 1e-12);

    KRPolynomial noRoot(2); // t² + 1: zero slope at 0
    noRoot.coefficients[0] = 1.0;
    noRoot.coefficients[2] = 1.0;
    // The slope 2t is 0 at the start, so the start value comes back instead of a division by zero.
    EXPECT_EQ(noRoot.SolveNewton(0.0, 1e-9), 0.0);
    // Never converges: stops after 20 steps with a number.
    EXPECT_TRUE(std::isfinite(noRoot.SolveNewton(0.5, 1e-12)));

    KRPolynomial constant(0);
    constant.coefficients[0] = 3.0;
    EXPECT_EQ(constant.SolveNewton(4.5, 1e-9), 4.5);
    // A degree of -1 allocates no coefficients, and solving returns the start value.
    KRPolynomial none(-1);
    EXPECT_EQ(none.coefficients, nullptr);
    EXPECT_EQ(none.SolveNewton(4.5, 1e-9), 4.5);
}

TEST(KRPolynomial, CubicRoots)
{
    // Distinct roots are listed in rising order, a repeated one once. A leading coefficient of
    // 5e-7 counts as zero and gives no roots.
    const struct {
        double a, b, c, d;
        int count;
        double roots[3];
    } rows[] = {
        {1, -6, 11, -6, 3, {1, 2, 3}},
        {2, -12, 22, -12, 3, {1, 2, 3}}, // the same scaled
        {1, 0, 0, 0, 1, {0}},            // triple root
        {1, 0, -3, 2, 2, {-2, 1}},       // (t - 1)²(t + 2)
        {1, 0, 0, -8, 1, {2}},           // one real root
        {1, 0, 1, 0, 1, {0}},            // t (t² + 1)
        {-1, 0, 1, 0, 3, {-1, 0, 1}},    // negative leading coefficient
        {0, 1, -3, 2, 0, {}},            // no fallback to lower degrees
        {5e-7, 1, 0, 0, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " " << row.b << " " << row.c << " " << row.d);
        double roots[3] = {99, 99, 99};
        ASSERT_EQ(KRSolveCubic(roots, row.a, row.b, row.c, row.d), row.count);
        for (int i = 0; i < row.count; i++)
            EXPECT_NEAR(roots[i], row.roots[i], 1e-9);
    }
}

TEST(KRClip, LineToRect)
{
    const double rect[4] = {0, 0, 10, 10};
    // Swapped ends keep their direction. The line from (-5, -1) to (1, 20) reaches x = 0 only at y
    // = 16.5, so it misses the rectangle although their extents overlap.
    const struct {
        KRVector2Dbl p0, p1;
        bool inside;
        KRVector2Dbl q0, q1;
    } rows[] = {
        {{-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
        {{15, 5}, {-5, 5}, true, {10, 5}, {0, 5}},
        {{-5, 20}, {15, 20}, false, {}, {}},
        {{2, 3}, {7, 8}, true, {2, 3}, {7, 8}},
        {{5, -5}, {5, 15}, true, {5, 0}, {5, 10}},
        {{-5, 0}, {5, 10}, true, {0, 5}, {5, 10}},  // enters through the left edge
        {{10, 0}, {10, 10}, true, {10, 0}, {10, 10}}, // on an edge: edges are inside
        {{-5, -1}, {1, 20}, false, {}, {}},
        {{11, 11}, {11, 11}, false, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.p0.x << "," << row.p0.y << " " << row.p1.x << "," << row.p1.y);
        KRVector2Dbl p0 = row.p0, p1 = row.p1;
        ASSERT_EQ(KRClipLineToRect(rect, &p0, &p1), row.inside);
        if (!row.inside)
            continue;
        EXPECT_NEAR(p0.x, row.q0.x, 1e-12);
        EXPECT_NEAR(p0.y, row.q0.y, 1e-12);
        EXPECT_NEAR(p1.x, row.q1.x, 1e-12);
        EXPECT_NEAR(p1.y, row.q1.y, 1e-12);
    }
}

TEST(KRClip, LineToVolumeCarriesW)
{
    KRVector4Dbl p0{0, 0, -1, 1}, p1{0, 0, 1, 3};
    ASSERT_TRUE(KRClipLineToVolume(&p0, &p1));
    // z runs from -1 to 1 and is cut at 0, halfway, so w becomes halfway between 1 and 3.
    EXPECT_EQ(p0.z, 0.0);
    EXPECT_EQ(p0.w, 2.0);
    EXPECT_EQ(p1.z, 1.0);
    EXPECT_EQ(p1.w, 3.0);

    KRVector4Dbl a{-3, 0, 0.5, 0}, b{1, 0, 0.5, 4};
    ASSERT_TRUE(KRClipLineToVolume(&a, &b));
    // The limit is x = -1 whatever w is; w is only interpolated. The cut falls halfway from -3 to
    // 1, where w is 2.
    EXPECT_EQ(a.x, -1.0);
    EXPECT_EQ(a.w, 2.0);
    EXPECT_EQ(b.x, 1.0);

    KRVector4Dbl behind0{0, 0, -2, 1}, behind1{0, 0, -1, 1};
    EXPECT_FALSE(KRClipLineToVolume(&behind0, &behind1));
    KRVector4Dbl above0{0, 1.5, 0.5, 1}, above1{0.5, 2, 0.5, 1};
    EXPECT_FALSE(KRClipLineToVolume(&above0, &above1));
}

TEST(KRClip, BoundingBoxStartsUnsetAndGrows)
{
    KRBoundingBox4 box;
    EXPECT_FALSE(box.IsValid());
    // The first point sets both min and max.
    KRExtendBoundingBox(&box, {1, 2, 3, 4});
    ASSERT_TRUE(box.IsValid());
    EXPECT_EQ(box.min.x, 1.0f);
    EXPECT_EQ(box.max.w, 4.0f);
    // Each component grows on its own: x and w lower the minimum, y raises the maximum, z stays at
    // 3.
    KRExtendBoundingBox(&box, {-1, 5, 3, 0});
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.min.y, 2.0f);
    EXPECT_EQ(box.max.y, 5.0f);
    EXPECT_EQ(box.min.w, 0.0f);
    EXPECT_EQ(box.max.w, 4.0f);
    EXPECT_EQ(box.min.z, 3.0f);
    EXPECT_EQ(box.max.z, 3.0f);
}
