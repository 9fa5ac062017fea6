#include <vector>

#include <gtest/gtest.h>

#include "app/document/TransformRegion.h"

namespace {

KRVector2Dbl V(double x, double y)
{
    KRVector2Dbl v;
    v.x = x;
    v.y = y;
    return v;
}

TransformRegion Region(const VMRect& rect, KRVector2Dbl c0, KRVector2Dbl c1, KRVector2Dbl c2, KRVector2Dbl c3)
{
    TransformRegion region;
    region.sourceRect = rect;
    region.corners[0] = c0;
    region.corners[1] = c1;
    region.corners[2] = c2;
    region.corners[3] = c3;
    return region;
}

// The 100 x 50 rectangle shown untransformed at the origin.
TransformRegion Identity()
{
    return Region(VMRect(0, 0, 100, 50), V(0, 0), V(99, 0), V(99, 49), V(0, 49));
}

// A source whose every pixel tells its own coordinates.
std::vector<KRPixel64> Numbered(int w, int h)
{
    std::vector<KRPixel64> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            pixels[static_cast<size_t>(y) * w + x] = KRPixel64{uint16_t(x), uint16_t(y), 7, kKRPixel64Full};
    return pixels;
}

void ExpectRect(const VMRect& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(TransformRegionTest, UnsetRegionMapsNothingAndDrawsNothing)
{
    TransformRegion region;
    VMRect bounds(1, 2, 3, 4);
    region.GetBounds(bounds);
    ExpectRect(bounds, 0, 0, -1, -1);
    EXPECT_FALSE(region.IsTransformed());
    VMPoint out;
    region.SourceToDest(out, VMPoint(12, -5));
    EXPECT_EQ(out.x, 12);
    EXPECT_EQ(out.y, -5);
    std::vector<KRPixel64> dest(16, KRPixel64{1, 2, 3, 4});
    std::vector<KRPixel64> source = Numbered(4, 4);
    region.Render(dest.data(), 4, 4, source.data(), 4, 4, true);
    for (const KRPixel64& p : dest)
        EXPECT_EQ(p.a, 4);
}

TEST(TransformRegionTest, IdentityRegionMapsCornersAndCopiesExactly)
{
    TransformRegion region = Identity();
    EXPECT_FALSE(region.IsTransformed());
    VMRect bounds;
    region.GetBounds(bounds);
    ExpectRect(bounds, 0, 0, 100, 50);
    VMPoint out;
    region.SourceToDest(out, VMPoint(1, 1));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    region.SourceToDest(out, VMPoint(100, 50));
    EXPECT_EQ(out.x, 99);
    EXPECT_EQ(out.y, 49);

    std::vector<KRPixel64> source = Numbered(100, 50);
    std::vector<KRPixel64> dest(100 * 50, KRPixel64{0, 0, 0, 0});
    region.Render(dest.data(), 100, 50, source.data(), 100, 50, true);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 100; x++) {
            const KRPixel64& p = dest[static_cast<size_t>(y) * 100 + x];
            ASSERT_EQ(p.r, x) << x << "," << y;
            ASSERT_EQ(p.g, y) << x << "," << y;
        }
}

// Mirrors and quarter turns take the exact copy: each pixel keeps its value, only its place changes.
TEST(TransformRegionTest, MirrorsAndQuarterTurnsCopyPixelForPixel)
{
    struct Case {
        const char* name;
        KRVector2Dbl c[4];
        int destWidth, destHeight;
        // Where source pixel (sx, sy) of the 6 x 4 source should land.
        int (*x)(int sx, int sy);
        int (*y)(int sx, int sy);
    };
    const Case cases[] = {
        {"horizontal mirror", {V(5, 0), V(0, 0), V(0, 3), V(5, 3)}, 6, 4, [](int sx, int) { return 5 - sx; },
         [](int, int sy) { return sy; }},
        {"vertical mirror", {V(0, 3), V(5, 3), V(5, 0), V(0, 0)}, 6, 4, [](int sx, int) { return sx; },
         [](int, int sy) { return 3 - sy; }},
        {"quarter turn", {V(3, 0), V(3, 5), V(0, 5), V(0, 0)}, 4, 6, [](int, int sy) { return 3 - sy; },
         [](int sx, int) { return sx; }},
        {"quarter turn back", {V(0, 5), V(0, 0), V(3, 0), V(3, 5)}, 4, 6, [](int, int sy) { return sy; },
         [](int sx, int) { return 5 - sx; }},
    };
    const std::vector<KRPixel64> source = Numbered(6, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformRegion region = Region(VMRect(0, 0, 6, 4), c.c[0], c.c[1], c.c[2], c.c[3]);
        EXPECT_TRUE(region.IsTransformed());
        std::vector<KRPixel64> dest(static_cast<size_t>(c.destWidth) * c.destHeight, KRPixel64{0, 0, 0, 0});
        region.Render(dest.data(), c.destWidth, c.destHeight, source.data(), 6, 4, true);
        for (int sy = 0; sy < 4; sy++)
            for (int sx = 0; sx < 6; sx++) {
                const KRPixel64& p = dest[static_cast<size_t>(c.y(sx, sy)) * c.destWidth + c.x(sx, sy)];
                EXPECT_EQ(p.r, sx);
                EXPECT_EQ(p.g, sy);
                EXPECT_EQ(p.a, kKRPixel64Full);
            }
    }
}

TEST(TransformRegionTest, ScaledQuadIsDrawnThroughTheQuad)
{
    // Twice the size: not an exact copy, but every destination pixel inside is covered.
    TransformRegion region = Region(VMRect(0, 0, 4, 4), V(2, 2), V(9, 2), V(9, 9), V(2, 9));
    std::vector<KRPixel64> source(16, KRPixel64{kKRPixel64Full, 0, 0, kKRPixel64Full});
    std::vector<KRPixel64> dest(16 * 16, KRPixel64{0, 0, 0, 0});
    region.Render(dest.data(), 16, 16, source.data(), 4, 4, false);
    EXPECT_EQ(dest[5 * 16 + 5].a, kKRPixel64Full);
    EXPECT_EQ(dest[0].a, 0);
    EXPECT_EQ(dest[12 * 16 + 12].a, 0);
}

TEST(TransformRegionTest, SetSourceRect)
{
    // Reset on a narrow rectangle: the corners still span 3, so it counts as transformed.
    TransformRegion narrow;
    narrow.SetSourceRect(VMRect(10, 20, 12, 22), true);
    EXPECT_DOUBLE_EQ(narrow.corners[0].x, 10);
    EXPECT_DOUBLE_EQ(narrow.corners[0].y, 20);
    EXPECT_DOUBLE_EQ(narrow.corners[2].x, 13);
    EXPECT_DOUBLE_EQ(narrow.corners[2].y, 23);
    EXPECT_TRUE(narrow.IsTransformed());

    // An untransformed region stretched to a larger text keeps c0 where it was.
    TransformRegion text = Region(VMRect(0, 0, 4, 4), V(30, 40), V(33, 40), V(33, 43), V(30, 43));
    EXPECT_FALSE(text.IsTransformed());
    text.SetSourceRect(VMRect(0, 0, 50, 20), false);
    EXPECT_FALSE(text.IsTransformed());
    EXPECT_DOUBLE_EQ(text.corners[0].x, 30);
    EXPECT_DOUBLE_EQ(text.corners[0].y, 40);
    EXPECT_DOUBLE_EQ(text.corners[2].x, 79);
    EXPECT_DOUBLE_EQ(text.corners[2].y, 59);

    // A transformed parallelogram scales with the rectangle and moves with its origin.
    TransformRegion sheared = Region(VMRect(0, 0, 11, 11), V(0, 0), V(10, 0), V(15, 10), V(5, 10));
    sheared.SetSourceRect(VMRect(2, 0, 23, 11), false);
    EXPECT_DOUBLE_EQ(sheared.corners[0].x, 2);
    EXPECT_DOUBLE_EQ(sheared.corners[1].x, 22);
    EXPECT_DOUBLE_EQ(sheared.corners[2].x, 27);
    EXPECT_DOUBLE_EQ(sheared.corners[2].y, 10);
    EXPECT_DOUBLE_EQ(sheared.corners[3].x, 7);

    // An empty rectangle changes nothing.
    sheared.SetSourceRect(VMRect(5, 5, 5, 9), true);
    EXPECT_EQ(sheared.sourceRect.right, 23);
}

TEST(TransformRegionTest, DestToSourceInvertsTheMapping)
{
    struct Case {
        const char* name;
        TransformRegion region;
        VMPoint in;
        VMPoint expected;
    };
    const Case cases[] = {
        {"inside the identity", Identity(), VMPoint(50, 25), VMPoint(50, 25)},
        {"first row stays", Identity(), VMPoint(40, 0), VMPoint(40, 0)},
        {"first column stays", Identity(), VMPoint(0, 30), VMPoint(0, 30)},
        {"outside stays", Identity(), VMPoint(150, 25), VMPoint(150, 25)},
        {"doubled", Region(VMRect(0, 0, 50, 25), V(0, 0), V(99, 0), V(99, 49), V(0, 49)), VMPoint(50, 24),
         VMPoint(25, 12)},
        {"mirrored", Region(VMRect(0, 0, 100, 50), V(99, 0), V(0, 0), V(0, 49), V(99, 49)), VMPoint(90, 10),
         VMPoint(9, 10)},
        {"concave stays", Region(VMRect(0, 0, 100, 100), V(0, 0), V(99, 0), V(30, 30), V(0, 99)), VMPoint(10, 10),
         VMPoint(10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMPoint out;
        c.region.DestToSource(out, c.in);
        EXPECT_NEAR(out.x, c.expected.x, 1);
        EXPECT_NEAR(out.y, c.expected.y, 1);
    }
}

TEST(TransformRegionTest, SetUpEdgesArrangesEachKind)
{
    struct Case {
        const char* name;
        KRVector2Dbl c[4];
        int kind;
        KRVector2Dbl last; // the point arranged last
    };
    const Case cases[] = {
        {"convex", {V(0, 0), V(10, 0), V(10, 10), V(0, 10)}, 0, V(0, 10)},
        {"convex, turned the other way", {V(0, 0), V(0, 10), V(10, 10), V(10, 0)}, 0, V(0, 10)},
        {"edges c1-c2 and c3-c0 cross", {V(0, 0), V(10, 0), V(0, 10), V(10, 10)}, 1, V(0, 10)},
        {"edges c0-c1 and c2-c3 cross", {V(0, 0), V(10, 10), V(10, 0), V(0, 10)}, 2, V(0, 10)},
        {"concave, inner corner c2", {V(0, 0), V(10, 0), V(3, 3), V(0, 10)}, 3, V(3, 3)},
        {"concave, inner corner c0", {V(7, 7), V(10, 0), V(10, 10), V(0, 10)}, 3, V(7, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRVector2Dbl p[4], uv[4], d[4];
        const int kind = TransformRegion::SetUpEdges(c.c, p, uv, d);
        EXPECT_EQ(kind, c.kind);
        EXPECT_DOUBLE_EQ(p[3].x, c.last.x);
        EXPECT_DOUBLE_EQ(p[3].y, c.last.y);
        // Each arranged point keeps the (u, v) of the corner it came from.
        static const KRVector2Dbl kUnit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; i++) {
            int from = -1;
            for (int k = 0; k < 4; k++)
                if (c.c[k].x == p[i].x && c.c[k].y == p[i].y)
                    from = k;
            ASSERT_GE(from, 0);
            EXPECT_EQ(uv[i].x, kUnit[from].x);
            EXPECT_EQ(uv[i].y, kUnit[from].y);
        }
    }
}

} // namespace
