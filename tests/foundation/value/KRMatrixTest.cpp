#include <cmath>

#include <gtest/gtest.h>

#include "foundation/value/KRMatrix.h"

namespace {

KRMatrix4 Identity4()
{
    KRMatrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0;
    return m;
}

void ExpectMatrixNear(const KRMatrix4& actual, const KRMatrix4& expected, double tolerance)
{
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance);
    }
}

KRMatrix4 Translation(double x, double y, double z)
{
    KRMatrix4 m = Identity4();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

void SetGeneral(KRMatrix* m, int rows, int cols, const double* values)
{
    ASSERT_TRUE(m->SetSize(rows, cols));
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++)
            m->At(r, c) = values[r * cols + c];
    }
}

} // namespace

TEST(KRMatrix4, QuaternionRotatesPointsAboutItsAxis)
{
    KRMatrix4 m;
    m.SetQuaternion({0.0, 0.0, 0.0, 1.0});
    ExpectMatrixNear(m, Identity4(), 0.0);

    const double h = std::sqrt(0.5);
    m.SetQuaternion({0.0, 0.0, h, h});
    KRVector3Dbl p{1.0, 0.0, 0.0}, out;
    p.Transform(&out, m);
    EXPECT_NEAR(out.x, 0.0, 1e-12);
    EXPECT_NEAR(out.y, 1.0, 1e-12);
    EXPECT_NEAR(out.z, 0.0, 1e-12);
}

// A × B applied to a point applies A first; MultiplyTo may write into the matrix it reads.
TEST(KRMatrix4, ProductAppliesTheLeftFactorFirst)
{
    KRMatrix4 rotation;
    rotation.SetRotation90(90);
    const KRMatrix4 translation = Translation(5.0, 0.0, 0.0);

    KRMatrix4 m = rotation;
    m.Multiply(translation); // translation × rotation: translate, then turn
    KRVector3Dbl out;
    KRVector3Dbl{1.0, 0.0, 0.0}.Transform(&out, m);
    EXPECT_NEAR(out.x, 0.0, 1e-12);
    EXPECT_NEAR(out.y, 6.0, 1e-12);

    KRMatrix4 n = translation;
    EXPECT_EQ(n.MultiplyTo(&n, rotation), &n); // rotation × translation: turn, then translate
    KRVector3Dbl{1.0, 0.0, 0.0}.Transform(&out, n);
    EXPECT_NEAR(out.x, 5.0, 1e-12);
    EXPECT_NEAR(out.y, 1.0, 1e-12);
}

TEST(KRMatrix4, InverseSwapsRowsForAZeroPivot)
{
    // a(0, 0) is 0 and row 1 starts with 2: elimination must swap rows 0 and 1.
    KRMatrix4 m;
    const double values[16] = {0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; i++)
        m.m[i] = values[i];
    KRMatrix4 inverse;
    EXPECT_EQ(m.GetInverse(&inverse), &inverse);
    const double expected[16] = {0, 0.5, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, -0.5, -3, 1};
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(inverse.m[i], expected[i], 1e-12);
    }
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], values[i]); // the source is unchanged

    KRMatrix4 product;
    m.MultiplyTo(&product, inverse);
    ExpectMatrixNear(product, Identity4(), 1e-12);

    // In place.
    KRMatrix4 same = m;
    same.GetInverse(&same);
    ExpectMatrixNear(same, inverse, 0.0);
}

TEST(KRMatrix4, SingularMatrixInvertsToIdentity)
{
    KRMatrix4 zero;
    KRMatrix4 out = Translation(1, 2, 3);
    zero.GetInverse(&out);
    ExpectMatrixNear(out, Identity4(), 0.0);

    // Rows 0 and 1 equal: the pivot search fails only at column 1.
    KRMatrix4 twin = Identity4();
    twin.m[4] = 1.0;
    twin.m[5] = 0.0;
    out = Translation(1, 2, 3);
    twin.GetInverse(&out);
    ExpectMatrixNear(out, Identity4(), 0.0);
}

TEST(KRMatrix4, SetRotation90TakesTheNearestQuarterTurn)
{
    const struct {
        int degrees;
        double c, s;
    } rows[] = {
        {0, 1, 0},     {44, 1, 0},   {45, 0, 1},   {90, 0, 1},    {135, 0, 1},   {136, -1, 0}, {224, -1, 0},
        {225, 0, -1},  {315, 0, -1}, {316, 1, 0},  {359, 1, 0},   {-90, 0, -1},  {-45, 0, -1}, {-180, -1, 0},
        {450, 0, 1},   {720, 1, 0},  {-405, 0, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.degrees);
        KRMatrix4 m = Translation(7, 7, 7);
        m.SetRotation90(row.degrees);
        KRMatrix4 expected = Identity4();
        expected.m[0] = row.c;
        expected.m[1] = row.s;
        expected.m[4] = -row.s;
        expected.m[5] = row.c;
        ExpectMatrixNear(m, expected, 0.0);
        // (x, y) becomes (x c - y s, x s + y c).
        KRVector3Dbl out;
        KRVector3Dbl{2.0, 3.0, 0.0}.Transform(&out, m);
        EXPECT_EQ(out.x, 2 * row.c - 3 * row.s);
        EXPECT_EQ(out.y, 2 * row.s + 3 * row.c);
    }
}

// Every point along the returned direction from the eye must project onto the screen point.
TEST(KRMatrix4, RayDirectionProjectsOntoTheScreenPoint)
{
    // x' = x / z, y' = y / z.
    KRMatrix4 perspective;
    perspective.m[0] = perspective.m[5] = perspective.m[11] = 1.0;

    KRMatrix4 turned;
    turned.SetQuaternion({0.2, -0.3, 0.4, std::sqrt(1.0 - 0.04 - 0.09 - 0.16)});
    KRMatrix4 camera = perspective;
    camera.Multiply(turned); // turn the world, then project

    const struct {
        const KRMatrix4* m;
        double px, py;
    } rows[] = {
        {&perspective, 0.0, 0.0}, {&perspective, 0.5, -0.25}, {&perspective, 0.5, 0.0},
        {&camera, 0.0, 0.0},      {&camera, 0.3, 0.7},        {&camera, -1.5, 0.2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.px << ", " << row.py);
        const double point[2] = {row.px, row.py};
        KRVector3Dbl dir;
        ASSERT_TRUE(row.m->GetRayDirection(&dir, point));
        EXPECT_NEAR(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z, 1.0, 1e-12);
        for (double s : {1.0, 4.0}) {
            KRVector3Dbl p{dir.x * s, dir.y * s, dir.z * s}, screen;
            p.Transform(&screen, *row.m);
            EXPECT_NEAR(screen.x, row.px, 1e-9);
            EXPECT_NEAR(screen.y, row.py, 1e-9);
        }
    }

    KRVector3Dbl dir;
    const double centre[2] = {0.0, 0.0};
    ASSERT_TRUE(perspective.GetRayDirection(&dir, centre));
    EXPECT_EQ(dir.z, 1.0);
}

TEST(KRMatrix4, RayDirectionCases)
{
    const double origin[2] = {0.0, 0.0};
    KRVector3Dbl dir;

    // Column 0 vanishes: no plane for x, no ray.
    KRMatrix4 flat;
    flat.m[5] = flat.m[10] = flat.m[15] = 1.0;
    EXPECT_FALSE(flat.GetRayDirection(&dir, origin));

    // Both normals along the same axis: parallel planes.
    KRMatrix4 parallel;
    parallel.m[0] = parallel.m[1] = 1.0;
    EXPECT_FALSE(parallel.GetRayDirection(&dir, origin));

    // One normal on a single axis (x), the other (0, 1, 1): dir has x = 0 and is perpendicular to it.
    KRMatrix4 single;
    single.m[0] = 1.0;
    single.m[5] = single.m[9] = 1.0;
    ASSERT_TRUE(single.GetRayDirection(&dir, origin));
    EXPECT_NEAR(dir.x, 0.0, 1e-12);
    EXPECT_NEAR(dir.y, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(dir.z, std::sqrt(0.5), 1e-12);

    // Both normals lack z: their planes share the z axis.
    KRMatrix4 shared;
    shared.m[0] = shared.m[4] = 1.0;
    shared.m[1] = 1.0;
    shared.m[5] = -1.0;
    ASSERT_TRUE(shared.GetRayDirection(&dir, origin));
    EXPECT_EQ(dir.z, 1.0);

    // A = (1, 1, 1), B = (0, 1, 1): the ray (0, -1, 1) has x = 0, which made the general formula's
    // J vanish; that is a valid direction, not a missing ray.
    KRMatrix4 general;
    general.m[0] = general.m[4] = general.m[8] = 1.0;
    general.m[5] = general.m[9] = 1.0;
    general.m[15] = 1.0;
    ASSERT_TRUE(general.GetRayDirection(&dir, origin));
    EXPECT_NEAR(dir.x, 0.0, 1e-12);
    EXPECT_NEAR(dir.y, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(dir.z, std::sqrt(0.5), 1e-12);
}

TEST(KRMatrix3Int, ProductAppliesTheSourceFirst)
{
    // Quarter turn (x, y) -> (-y, x), then a shift by (10, 20).
    const KRMatrix3Int turn{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    const KRMatrix3Int shift{{1, 0, 0, 0, 1, 0, 10, 20, 1}};
    KRMatrix3Int product;
    EXPECT_EQ(shift.Multiply(&product, turn), &product);
    // Row vector (3, 4, 1) × product.
    const int x = 3 * product.m[0] + 4 * product.m[3] + product.m[6];
    const int y = 3 * product.m[1] + 4 * product.m[4] + product.m[7];
    EXPECT_EQ(x, -4 + 10);
    EXPECT_EQ(y, 3 + 20);

    KRMatrix3Int in = shift;
    in.Multiply(&in, turn); // dst may be this
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(in.m[i], product.m[i]);
}

TEST(KRMatrix, ProductAndMismatch)
{
    KRMatrix a, b, out;
    const double av[] = {1, 2, 3, 4, 5, 6};
    const double bv[] = {7, 8, 9, 10, 11, 12};
    SetGeneral(&a, 2, 3, av);
    SetGeneral(&b, 3, 2, bv);
    EXPECT_EQ(KRMatrix::Multiply(&out, a, b), &out);
    ASSERT_EQ(out.GetRows(), 2);
    ASSERT_EQ(out.GetCols(), 2);
    EXPECT_EQ(out.At(0, 0), 58);
    EXPECT_EQ(out.At(0, 1), 64);
    EXPECT_EQ(out.At(1, 0), 139);
    EXPECT_EQ(out.At(1, 1), 154);

    KRMatrix square;
    const double sv[] = {1, 0, 0, 1};
    SetGeneral(&square, 2, 2, sv);
    KRMatrix::Multiply(&out, a, square); // 2 × 3 times 2 × 2
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetRows(), 0);
    EXPECT_EQ(out.GetCols(), 0);

    // An aliased product still reads its inputs whole.
    KRMatrix::Multiply(&a, a, b);
    ASSERT_EQ(a.GetRows(), 2);
    EXPECT_EQ(a.At(1, 1), 154);
}

TEST(KRMatrix, InverseInPlace)
{
    const struct {
        int n;
        double in[9];
        double expected[9];
        bool singular;
    } rows[] = {
        {2, {2, 0, 0, 4}, {0.5, 0, 0, 0.25}, false},
        {2, {1, 2, 2, 4}, {}, true},
        {2, {0, 1, 1, 0}, {0, 1, 1, 0}, false},                              // needs a swap
        {3, {0, 2, 1, 1, 1, 0, 2, 0, 1}, {-0.25, 0.5, 0.25, 0.25, 0.5, -0.25, 0.5, -1, 0.5}, false}, // swap first
        {3, {1, 2, 3, 2, 4, 6, 0, 1, 1}, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in[0] + 10 * row.in[1]);
        KRMatrix m, work;
        SetGeneral(&m, row.n, row.n, row.in);
        EXPECT_EQ(m.GetInverse(&work), &m);
        if (row.singular) {
            EXPECT_TRUE(m.IsEmpty());
            continue;
        }
        ASSERT_EQ(m.GetRows(), row.n);
        for (int i = 0; i < row.n * row.n; i++)
            EXPECT_NEAR(m.At(i / row.n, i % row.n), row.expected[i], 1e-12);
    }

    KRMatrix wide;
    const double wv[] = {1, 2, 3, 4, 5, 6};
    SetGeneral(&wide, 2, 3, wv);
    wide.GetInverse(nullptr);
    EXPECT_TRUE(wide.IsEmpty());
}

TEST(KRQuaternion, SlerpEndsAndMiddle)
{
    const double h = std::sqrt(0.5);
    const KRQuaternion identity{0, 0, 0, 1};
    const KRQuaternion quarter{0, 0, h, h}; // 90° about z
    KRQuaternion out;

    EXPECT_EQ(KRQuaternion::Slerp(&out, identity, quarter, 0.0, true), &out);
    EXPECT_NEAR(out.z, 0.0, 1e-12);
    EXPECT_NEAR(out.w, 1.0, 1e-12);
    KRQuaternion::Slerp(&out, identity, quarter, 1.0, true);
    EXPECT_NEAR(out.z, h, 1e-12);
    EXPECT_NEAR(out.w, h, 1e-12);
    KRQuaternion::Slerp(&out, identity, quarter, 0.5, true);
    EXPECT_NEAR(out.z, std::sin(M_PI / 8), 1e-12); // 45° about z, still unit length
    EXPECT_NEAR(out.w, std::cos(M_PI / 8), 1e-12);

    // Equal quaternions take the linear blend and stay the same.
    KRQuaternion::Slerp(&out, quarter, quarter, 0.3, false);
    EXPECT_NEAR(out.z, h, 1e-15);
    EXPECT_NEAR(out.w, h, 1e-15);

    // -quarter is the same rotation: the shortest path flips it and ends on +quarter, the long one
    // ends on -quarter.
    const KRQuaternion negated{0, 0, -h, -h};
    KRQuaternion::Slerp(&out, identity, negated, 1.0, true);
    EXPECT_NEAR(out.z, h, 1e-12);
    EXPECT_NEAR(out.w, h, 1e-12);
    KRQuaternion::Slerp(&out, identity, negated, 1.0, false);
    EXPECT_NEAR(out.z, -h, 1e-12);
    EXPECT_NEAR(out.w, -h, 1e-12);

    // out may be one of the inputs.
    KRQuaternion q = identity;
    KRQuaternion::Slerp(&q, q, quarter, 1.0, true);
    EXPECT_NEAR(q.z, h, 1e-12);
}
