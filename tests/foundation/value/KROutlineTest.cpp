/*
 * Checks the pixel outlines of lines, circles, ellipses and polygons, along with point bounds and
 * the drag rectangle. Small shapes are compared with a written-out pixel sequence. Larger ones are
 * measured by their bounds and walked as a closed ring. Most tests refill one list across calls,
 * so they also rely on each circle, ellipse or polygon call replacing the old contents, while a
 * line call does so only when its last argument is true.
 */
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/value/KROutline.h"

namespace {

struct Pixel {
    int x, y;
};

// Copies the coordinates in list order, so the result stays valid when a later call refills the
// list.
std::vector<Pixel> PixelsOf(const VMClassArray<VMPoint>& list)
{
    std::vector<Pixel> pixels;
    for (int i = 0; i < list.count; i++)
        pixels.push_back({list.GetAt(i)->x, list.GetAt(i)->y});
    return pixels;
}

// Order counts as well as content: an outline that starts at another pixel or runs the other way
// round fails.
void ExpectPixels(const VMClassArray<VMPoint>& list, std::initializer_list<Pixel> expected)
{
    const std::vector<Pixel> actual = PixelsOf(list);
    // A size mismatch leaves this helper at once, which keeps actual[i] below within range. The
    // calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    int i = 0;
    for (const Pixel& e : expected) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].x, e.x);
        EXPECT_EQ(actual[i].y, e.y);
        i++;
    }
}

void ExpectRect(const VMRect& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// A closed outline: every pixel touches the next (and the last the first), none repeats, and it
// has the mirror symmetry of its shape about the centre (cx2 / 2, cy2 / 2).
void ExpectClosedSymmetricOutline(const std::vector<Pixel>& pixels, int cx2, int cy2)
{
    // The asserts here return from this helper only, so the caller's loop goes on to its next
    // size.
    ASSERT_FALSE(pixels.empty());
    const size_t n = pixels.size();
    for (size_t i = 0; i < n; i++) {
        const Pixel& a = pixels[i];
        // The modulo pairs the last pixel with the first, so a ring left open at its ends fails as
        // a gap.
        const Pixel& b = pixels[(i + 1) % n];
        if (n > 1) {
            ASSERT_LE(std::abs(a.x - b.x), 1) << "gap after pixel " << i;
            ASSERT_LE(std::abs(a.y - b.y), 1) << "gap after pixel " << i;
        }
        bool mirrored = false;
        // The search includes pixel i itself, because a pixel on the axis is its own mirror. It
        // makes the check quadratic in the outline length.
        for (size_t j = 0; j < n; j++) {
            ASSERT_FALSE(j != i && pixels[j].x == a.x && pixels[j].y == a.y) << "pixel " << i << " repeats";
            // The centre is passed doubled so that one lying between two pixels stays an integer:
            // with cx2 = 5, x = 2 pairs with x = 3.
            mirrored = mirrored || (pixels[j].x == cx2 - a.x && pixels[j].y == a.y);
        }
        ASSERT_TRUE(mirrored) << "pixel " << i << " has no mirror";
    }
}

// The bounds are inclusive, so a width is right - left + 1.
VMRect BoundsOf(const VMClassArray<VMPoint>& list)
{
    VMRect r;
    r.SetBounds(list.count, list.GetData(), true);
    return r;
}

} // namespace

TEST(VMRectBounds, PointsAndFloatPoints)
{
    const VMPoint points[] = {VMPoint(1, 2), VMPoint(5, 3)};
    VMRect r;
    r.SetBounds(2, points, false);
    // With false the right and bottom edges lie one past the last point: 5 and 3 become 6 and 4.
    ExpectRect(r, 1, 2, 6, 4);
    r.SetBounds(2, points, true);
    ExpectRect(r, 1, 2, 5, 3);
    r.SetBounds(0, points, true);
    // Without points the rectangle is 0, 0, -1, -1, whose inclusive width and height are 0.
    ExpectRect(r, 0, 0, -1, -1);

    const KRVector2 a[] = {{0.5f, 1.5f}, {2.2f, 3.0f}};
    r.SetBoundsFloat(2, a);
    ExpectRect(r, 0, 1, 3, 3);
    const KRVector2 b[] = {{-1.5f, -2.5f}, {-0.5f, 0.5f}};
    r.SetBoundsFloat(2, b);
    // The low corner is cut toward zero, -1.5 to -1 and -2.5 to -2. The high corner moves away
    // from zero, -0.5 to -1 and 0.5 to 1.
    ExpectRect(r, -1, -2, -1, 1);
    // Enough points for the four-at-a-time loop and its tail; the extremes sit in both parts.
    const KRVector2 many[] = {{3, 3}, {4, 1}, {2.5f, 9.1f}, {3, 3}, {3, 3}, {7.2f, 3}, {0.9f, 3}};
    r.SetBoundsFloat(7, many);
    // The y extremes 1 and 9.1 come from the first four points, the x extremes 0.9 and 7.2 from
    // the last three.
    ExpectRect(r, 0, 1, 8, 10);
    r.SetBoundsFloat(0, many);
    ExpectRect(r, 0, 0, -1, -1);
}

TEST(KRDragRect, SnapsToFifteenDegrees)
{
    // Snapping keeps the longer axis and recomputes the shorter from the tangent of the nearest
    // 15° step: for (10, 3), y becomes 10 · tan 15° = 2.679. The rectangle holds sorted, rounded
    // coordinates, so that y appears as 3.
    const struct {
        float start[2], end[2];
        bool snap;
        float snappedEnd[2];
        int left, top, right, bottom;
    } rows[] = {
        {{0, 0}, {10, 3}, false, {10, 3}, 0, 0, 10, 3},
        {{0, 0}, {10, 3}, true, {10, 2.6794919f}, 0, 0, 10, 3},   // 16.7° snaps to 15°
        {{0, 0}, {3, 10}, true, {2.6794919f, 10}, 0, 0, 3, 10},   // the steep twin
        {{0, 0}, {10, 9}, true, {10, 10}, 0, 0, 10, 10},          // 42° snaps to 45°
        {{0, 0}, {10, 0.5f}, true, {10, 0}, 0, 0, 10, 0},         // 2.9° snaps flat
        {{10, 3}, {0, 0}, false, {0, 0}, 0, 0, 10, 3},            // dragged up and left
        {{10, 3}, {0, 0}, true, {0, 0.3205081f}, 0, 0, 10, 3},
        {{-0.5f, -0.5f}, {-3.2f, 1.7f}, false, {-3.2f, 1.7f}, -3, 0, -1, 2},
        {{0, 0}, {0, 0}, true, {0, 0}, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.end[0] << "," << row.end[1] << (row.snap ? " snap" : ""));
        float start[2] = {row.start[0], row.start[1]};
        // A fresh copy for each row, since the call writes the snapped end back into the array.
        float end[2] = {row.end[0], row.end[1]};
        VMRect out;
        EXPECT_EQ(KRGetDragRect(&out, start, end, row.snap), row.bottom);
        ExpectRect(out, row.left, row.top, row.right, row.bottom);
        EXPECT_NEAR(end[0], row.snappedEnd[0], 1e-5);
        EXPECT_NEAR(end[1], row.snappedEnd[1], 1e-5);
    }
}

TEST(KRLinePoints, BresenhamChainsWithoutRepeats)
{
    VMClassArray<VMPoint> list;
    KRAddLinePoints(&list, 0, 0, 5, 2, true);
    // Each x takes the row nearest to x · 2 / 5: 0.4 gives 0, 0.8 and 1.2 give 1, 1.6 gives 2.
    ExpectPixels(list, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}});
    KRAddLinePoints(&list, 5, 2, 5, 4, false); // shares its start with the list's end
    ExpectPixels(list, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {5, 3}, {5, 4}});

    // Here y is the longer axis, so y moves by one at each step and x follows. Passing true drops
    // the eight pixels already there.
    KRAddLinePoints(&list, 0, 0, -2, -5, true);
    ExpectPixels(list, {{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-2, -4}, {-2, -5}});
    KRAddLinePoints(&list, 0, 0, 3, -3, true); // a tie is x-major
    ExpectPixels(list, {{0, 0}, {1, -1}, {2, -2}, {3, -3}});
    KRAddLinePoints(&list, 7, 7, 7, 7, false); // a new start: the single pixel is appended
    EXPECT_EQ(list.count, 5);
    KRAddLinePoints(&list, 7, 7, 7, 7, false); // already the last pixel: nothing
    EXPECT_EQ(list.count, 5);
    KRAddLinePoints(&list, 3, 3, 3, 3, true);
    ExpectPixels(list, {{3, 3}});
}

TEST(KRCirclePoints, SmallDiameters)
{
    VMClassArray<VMPoint> list;
    KRAddCirclePoints(&list, 10, 20, 1, nullptr);
    ExpectPixels(list, {{10, 20}});
    KRAddCirclePoints(&list, 10, 20, 2, nullptr);
    // An even diameter has its centre between pixels, and the extra column and row go to the left
    // and top: diameter 2 at (10, 20) covers x 9 to 10 and y 19 to 20.
    ExpectPixels(list, {{10, 20}, {10, 19}, {9, 19}, {9, 20}});
    KRAddCirclePoints(&list, 10, 20, 4, nullptr);
    ExpectPixels(list, {{10, 21}, {11, 20}, {11, 19}, {10, 18}, {9, 18}, {8, 19}, {8, 20}, {9, 21}});
    KRAddCirclePoints(&list, 0, 0, 5, nullptr);
    // The walk starts at the largest y, then passes the right, the smallest y and the left side.
    ExpectPixels(list, {{0, 2}, {1, 2}, {2, 1}, {2, 0}, {2, -1}, {1, -2}, {0, -2}, {-1, -2}, {-2, -1}, {-2, 0},
                        {-2, 1}, {-1, 2}});
    // A diameter of zero or less still clears the list, which held twelve pixels before this call.
    KRAddCirclePoints(&list, 0, 0, 0, nullptr);
    EXPECT_EQ(list.count, 0);
    KRAddCirclePoints(&list, 0, 0, -3, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(KRCirclePoints, ClipKeepsTheOrderOfWhatRemains)
{
    VMClassArray<VMPoint> list;
    const VMRect rightHalf(0, -10, 10, 10);
    KRAddCirclePoints(&list, 0, 0, 5, &rightHalf);
    // The clip's left edge is inclusive, so both pixels at x = 0 stay. The five with negative x
    // are dropped without moving the start.
    ExpectPixels(list, {{0, 2}, {1, 2}, {2, 1}, {2, 0}, {2, -1}, {1, -2}, {0, -2}});
    const VMRect elsewhere(100, 100, 110, 110);
    KRAddCirclePoints(&list, 0, 0, 5, &elsewhere);
    EXPECT_EQ(list.count, 0);
}

TEST(KRCirclePoints, EveryDiameterGivesAClosedRoundOutline)
{
    VMClassArray<VMPoint> list;
    for (int d = 1; d <= 80; d++) {
        SCOPED_TRACE(d);
        KRAddCirclePoints(&list, 3, -4, d, nullptr);
        const VMRect box = BoundsOf(list);
        EXPECT_EQ(box.right - box.left + 1, d);
        EXPECT_EQ(box.bottom - box.top + 1, d);
        EXPECT_EQ(box.right, 3 + (d - 1) / 2); // centred on the pixel, or between 2 and 3
        // For even diameters the doubled centre is 5: diameter 4 covers x 1 to 4, and 1 + 4 = 5.
        ExpectClosedSymmetricOutline(PixelsOf(list), 2 * 3 - (d % 2 == 0 ? 1 : 0), 0);
    }
}

TEST(KREllipsePoints, SmallSizesAndDegenerateInput)
{
    VMClassArray<VMPoint> list;
    KRAddEllipsePoints(&list, 5, 6, 3, 3, nullptr);
    ExpectPixels(list, {{5, 7}, {6, 6}, {5, 5}, {4, 6}});
    const VMRect nowhere(-10, -10, -5, -5);
    // The list held four pixels, so a count of 0 shows that a fully clipped ellipse still replaces
    // the old contents.
    KRAddEllipsePoints(&list, 5, 6, 3, 3, &nowhere);
    EXPECT_EQ(list.count, 0);
    KRAddEllipsePoints(&list, 5, 6, 0, 3, nullptr);
    EXPECT_EQ(list.count, 0);
    KRAddEllipsePoints(&list, 5, 6, 3, -1, nullptr);
    EXPECT_EQ(list.count, 0);
    KRAddEllipsePoints(&list, 5, 6, 1, 1, nullptr);
    ExpectPixels(list, {{5, 6}});
}

TEST(KREllipsePoints, OutlinesSpanTheirSizeAndClose)
{
    const struct {
        int width, height;
    } rows[] = {{3, 5}, {5, 3}, {7, 7}, {9, 21}, {31, 11}, {101, 37}, {4, 4}, {10, 6}, {8, 15}, {64, 64}};
    VMClassArray<VMPoint> list;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        KRAddEllipsePoints(&list, 0, 0, row.width, row.height, nullptr);
        const VMRect box = BoundsOf(list);
        // Odd sizes span exactly their size; even ones from -(a + 1) to a, two pixels more.
        const int a = row.width >> 1, b = row.height >> 1;
        // For 10 x 6, a is 5 and the outline runs from -6 to 5, twelve pixels wide. Even circles
        // differ: they span exactly their diameter.
        EXPECT_EQ(box.left, row.width % 2 ? -a : -(a + 1));
        EXPECT_EQ(box.right, a);
        EXPECT_EQ(box.top, row.height % 2 ? -b : -(b + 1));
        EXPECT_EQ(box.bottom, b);
        // Even widths are symmetric about -0.5, hence the doubled centre -1: x = 5 pairs with -6.
        ExpectClosedSymmetricOutline(PixelsOf(list), row.width % 2 ? 0 : -1, 0);
    }
}

// The double-precision form must give the integer form's pixels exactly where both apply, and
// above 1624 pixels (where the integer products would overflow) a proper outline.
TEST(KREllipsePoints, LargeFormMatchesAndTakesOverAboveTheLimit)
{
    const struct {
        int width, height;
    } rows[] = {{3, 3}, {7, 5}, {101, 37}, {640, 480}, {1623, 1001}, {1624, 1624}};
    VMClassArray<VMPoint> small, large;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        KRAddEllipsePoints(&small, 2, 3, row.width, row.height, nullptr);
        KRAddLargeEllipsePoints(&large, 2, 3, row.width, row.height, nullptr);
        // Equal counts are required first, because the loop reads both lists with one index.
        ASSERT_EQ(small.count, large.count);
        for (int i = 0; i < small.count; i++) {
            ASSERT_EQ(small.GetAt(i)->x, large.GetAt(i)->x) << i;
            ASSERT_EQ(small.GetAt(i)->y, large.GetAt(i)->y) << i;
        }
    }

    // This goes through the ordinary entry point with both sizes above 1624, so the switch to the
    // large form is tested too.
    KRAddEllipsePoints(&large, 0, 0, 4001, 1625, nullptr);
    const VMRect box = BoundsOf(large);
    ExpectRect(box, -2000, -812, 2000, 812);
    // Quarter of the outline checked for gaps; the whole for closure through its ends.
    const std::vector<Pixel> pixels = PixelsOf(large);
    for (size_t i = 0; i < pixels.size(); i++) {
        const Pixel& p = pixels[i];
        const Pixel& q = pixels[(i + 1) % pixels.size()];
        ASSERT_LE(std::abs(p.x - q.x), 1) << i;
        ASSERT_LE(std::abs(p.y - q.y), 1) << i;
    }
}

TEST(KRPolygon, PointsFromCentreRadiusAndAngle)
{
    VMClassArray<VMPoint> list;
    KRAddPolygonPoints(&list, 0, 0, 4, 10.0, 0.0);
    ExpectPixels(list, {{0, -10}, {10, 0}, {0, 10}, {-10, 0}});
    KRAddPolygonPoints(&list, 0, 0, 4, 10.0, M_PI / 2); // a whole vertex step: the same square
    ExpectPixels(list, {{0, -10}, {10, 0}, {0, 10}, {-10, 0}});
    KRAddPolygonPoints(&list, 5, 5, 4, 10.0, 0.3);
    // Vertices start at up and turn by the angle: x = 5 + 10 · sin 0.3 = 7.96 gives 8, y = 5 - 10
    // · cos 0.3 = -4.55 gives -5.
    ExpectPixels(list, {{8, -5}, {15, 8}, {2, 15}, {-5, 2}});
    // 1.0 lies past half a step: it is reduced to 1.0 - π/2, the vertex nearest to straight up first.
    KRAddPolygonPoints(&list, 0, 0, 4, 10.0, 1.0);
    ExpectPixels(list, {{-5, -8}, {8, -5}, {5, 8}, {-8, 5}});
    KRAddPolygonPoints(&list, 0, 0, 3, 10.0, 0.0);
    ExpectPixels(list, {{0, -10}, {9, 5}, {-9, 5}});

    // Fewer than three sides, or a radius of 0.9, leaves an empty list.
    KRAddPolygonPoints(&list, 0, 0, 2, 10.0, 0.0);
    EXPECT_EQ(list.count, 0);
    KRAddPolygonPoints(&list, 0, 0, 5, 0.9, 0.0);
    EXPECT_EQ(list.count, 0);

    KRArray<KRVector2Dbl> vertices;
    const double centre[2] = {0.5, 0.25};
    KRMakePolygonVertices(&vertices, centre, 4, 10.0, 0.0);
    ASSERT_EQ(vertices.GetCount(), 4);
    const KRVector2Dbl expected[] = {{0.5, -9.75}, {10.5, 0.25}, {0.5, 10.25}, {-9.5, 0.25}};
    for (int i = 0; i < 4; i++) {
        // The comparison is exact, so quarter turns must come out without the tiny residue that
        // cos(M_PI / 2) leaves in floating point.
        EXPECT_EQ(vertices[i].x, expected[i].x);
        EXPECT_EQ(vertices[i].y, expected[i].y);
    }
    KRMakePolygonVertices(&vertices, centre, 2, 10.0, 0.0);
    EXPECT_EQ(vertices.GetCount(), 0);
}

TEST(KRPolygon, ParamsFromADrag)
{
    // The radius is half the longer side. The angle is a share of a full turn, one half plus or
    // minus short / (2 · long): 10 x 4 gives 0.5 - 0.2 = 0.3, 4 x 10 gives 0.7 and a square 1.0.
    // It is negative when x and y move in the same direction.
    const struct {
        int x0, y0, x1, y1;
        int cx, cy;
        double radius, angle;
    } rows[] = {
        {0, 0, 10, 4, 5, 5, 5.0, -1.8849555},    // wide: turned by the short side, y from the start
        {0, 0, 4, 10, 5, 5, 5.0, -4.3982296},    // tall
        {0, 0, 10, 10, 5, 5, 5.0, -6.283185},    // square
        {10, 0, 0, 10, 5, 5, 5.0, 6.283185},     // the other diagonal keeps the sign
        {10, 10, 0, 0, 5, 5, 5.0, -6.283185},
        {3, 3, 3, 3, 3, 3, 0.0, 6.283185},       // no drag
        {-7, 0, 2, 0, -3, -4, 4.5, 3.1415925},   // flat: centre moves up from the start row
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x0 << "," << row.y0 << " " << row.x1 << "," << row.y1);
        // Start values that no row expects, so an output left unwritten shows up.
        int cx = -99, cy = -99;
        double radius = -1, angle = -1;
        KRGetPolygonParams(&cx, &cy, &radius, &angle, row.x0, row.y0, row.x1, row.y1, 6, false);
        EXPECT_EQ(cx, row.cx);
        EXPECT_EQ(cy, row.cy);
        EXPECT_EQ(radius, row.radius);
        EXPECT_NEAR(angle, row.angle, 1e-6);
    }

    // Snapping cuts toward zero to a multiple of half a vertex step (π/6 for six sides).
    int cx, cy;
    double radius, angle;
    KRGetPolygonParams(&cx, &cy, &radius, &angle, 0, 0, 10, 4, 6, true);
    // 0.3 of a turn is 3.6 twelfths, cut to 3 with the sign kept.
    EXPECT_NEAR(angle, -3 * 6.283185005187988 / 12, 1e-6);
    KRGetPolygonParams(&cx, &cy, &radius, &angle, 10, 0, 0, 4, 6, true);
    EXPECT_NEAR(angle, 3 * 6.283185005187988 / 12, 1e-6);
    KRGetPolygonParams(&cx, &cy, &radius, &angle, 0, 0, 4, 10, 6, true);
    // 0.7 of a turn is 8.4 twelfths, cut to 8.
    EXPECT_NEAR(angle, -8 * 6.283185005187988 / 12, 1e-6);
}

TEST(KRPolygon, FromDragPointsAVertexAtThePointer)
{
    VMClassArray<VMPoint> list;
    VMRect bounds;
    VMPoint centre;
    KRAddPolygonFromDrag(&list, &bounds, &centre, 50, 60, 60, 60, 4, false);
    ExpectPixels(list, {{50, 50}, {60, 60}, {50, 70}, {40, 60}});
    // These bounds end one past the last pixel: the largest x is 60 and right is 61.
    ExpectRect(bounds, 40, 50, 61, 71);
    EXPECT_EQ(centre.x, 50);
    EXPECT_EQ(centre.y, 60);

    KRAddPolygonFromDrag(&list, &bounds, nullptr, 0, 0, 0, -10, 3, false); // straight up
    ExpectPixels(list, {{0, -10}, {9, 5}, {-9, 5}});
    // Left is a whole number of quarter turns from up, so the square again starts with its top
    // vertex. Bounds and centre may both be null.
    KRAddPolygonFromDrag(&list, nullptr, nullptr, 0, 0, -10, 0, 4, false); // pointing left
    ExpectPixels(list, {{0, -10}, {10, 0}, {0, 10}, {-10, 0}});

    // About 73° from up: unsnapped the first vertex leans right of up, snapped it is straight up.
    KRAddPolygonFromDrag(&list, nullptr, nullptr, 0, 0, 10, -3, 6, false);
    ASSERT_EQ(list.count, 6);
    // Taking one 60° step off 73° leaves about 13°, which puts the first vertex at a positive x.
    EXPECT_GT(list.GetAt(0)->x, 0);
    KRAddPolygonFromDrag(&list, nullptr, nullptr, 0, 0, 10, -3, 6, true);
    ASSERT_EQ(list.count, 6);
    EXPECT_EQ(list.GetAt(0)->x, 0);
    // The radius is the drag length, √109 = 10.44, so the top vertex rounds to -10.
    EXPECT_EQ(list.GetAt(0)->y, -10);

    // No drag: no polygon, the bounds collapse onto the centre.
    KRAddPolygonFromDrag(&list, &bounds, &centre, 7, 8, 7, 8, 5, true);
    EXPECT_EQ(list.count, 0);
    // Right and bottom equal the centre here, without the extra one that a drawn polygon's bounds
    // have.
    ExpectRect(bounds, 7, 8, 7, 8);
}
