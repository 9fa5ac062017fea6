/*
 * Pins down the arithmetic and storage rules of the int and float geometry classes: default
 * contents, copying, merging, equality and conversion from number arrays. The classes offer their
 * numbers both as named fields and through an indexed view, and the tests check that the two stay
 * in step. A rect axis counts as set when its far edge is not below its near edge, which is why
 * default rects and boxes are inverted and not zero. Bulk setters return how many elements they
 * wrote, limited by the size of the view.
 */
#include <cmath>
#include <iterator>

#include <gtest/gtest.h>

#include "foundation/value/VMFloatSeq.h"
#include "foundation/value/VMIntSeq.h"

namespace {

void ExpectRect(const VMRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// Compares with ==, so the expected numbers must be exact; 0.0f and -0.0f pass as equal here.
void ExpectBox(const VMBoundingBox2& b, float left, float top, float right, float bottom)
{
    EXPECT_EQ(b.left, left);
    EXPECT_EQ(b.top, top);
    EXPECT_EQ(b.right, right);
    EXPECT_EQ(b.bottom, bottom);
}

} // namespace

TEST(VMGeometryTest, DefaultContents)
{
    VMPoint point;
    VMSize size;
    VMRect rect;
    VMPointSize pointSize;
    VMVector2 vector;
    VMBoundingBox2 box;
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    // Right and bottom lie below left and top, so both axes are unset. All zeros would be a set
    // rect of zero width and height.
    ExpectRect(rect, 0, 0, -1, -1);
    EXPECT_FALSE(rect.IsSet());
    EXPECT_EQ(pointSize.x, 1000000000);
    EXPECT_EQ(pointSize.y, 1000000000);
    EXPECT_EQ(pointSize.width, -1000000000);
    EXPECT_EQ(pointSize.height, -1000000000);
    EXPECT_EQ(vector.x, 0.0f);
    EXPECT_EQ(vector.y, 0.0f);
    ExpectBox(box, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(box.IsSet());
    EXPECT_EQ(rect.GetCount(), 4);
    EXPECT_EQ(point.GetCount(), 2);
    EXPECT_EQ(box.GetCount(), 4);
}

// A copy whose view still pointed at the source would change when the source changes, and would
// dangle once the source is gone.
TEST(VMGeometryTest, CopiesViewTheirOwnStorage)
{
    VMRect source(1, 2, 3, 4);
    VMRect copied(source);
    VMRect assigned;
    assigned = source;
    // One change goes through a field and one through the view. A copy still tied to the source
    // would report 100 or 400 below.
    source.left = 100;
    source.SetAt(3, 400);
    for (const VMRect* r : {&copied, &assigned}) {
        ExpectRect(*r, 1, 2, 3, 4);
        EXPECT_EQ(r->GetAt(0), 1);
        EXPECT_EQ(r->GetAt(3), 4);
    }

    VMVector2 v(1.0f, 2.0f);
    VMVector2 w(v);
    v.SetX(9.0f);
    EXPECT_EQ(w.GetX(), 1.0f);
    EXPECT_EQ(w.x, 1.0f);

    VMPoint p(5, 6);
    VMPoint q;
    EXPECT_TRUE(q.Copy(&p));
    p.x = 0;
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 6);
}

TEST(VMGeometryTest, UnionMergesSetAxesAndReplacesUnsetOnes)
{
    struct Row {
        const char* what;
        VMRect a, b, expected;
    };
    // Each axis is decided separately. In the second row 0 to 10 merges with 2 to 5, while the
    // vertical 0 to -1 is unset and is replaced by 3 to 7. An axis from 5 to 5 is set, since its
    // edges are equal. When both sides are unset the receiver keeps its own numbers.
    const Row rows[] = {
        {"unset with set", VMRect(0, 0, -1, -1), VMRect(2, 3, 5, 7), VMRect(2, 3, 5, 7)},
        {"unset vertical axis", VMRect(0, 0, 10, -1), VMRect(2, 3, 5, 7), VMRect(0, 3, 10, 7)},
        {"two unset", VMRect(0, 0, -1, -1), VMRect(4, 4, 1, 1), VMRect(0, 0, -1, -1)},
        {"set with unset", VMRect(1, 1, 3, 3), VMRect(0, 0, -1, -1), VMRect(1, 1, 3, 3)},
        {"zero width takes part", VMRect(5, 5, 5, 8), VMRect(7, 0, 9, 2), VMRect(5, 0, 9, 8)},
        {"into zero width", VMRect(0, 0, 2, 2), VMRect(5, 5, 5, 8), VMRect(0, 0, 5, 8)},
        {"disjoint", VMRect(-10, -10, -5, -5), VMRect(5, 5, 10, 10), VMRect(-10, -10, 10, 10)},
        {"contained", VMRect(0, 0, 100, 100), VMRect(10, 10, 20, 20), VMRect(0, 0, 100, 100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Union changes the rect it is called on, so it works on a copy of the row.
        VMRect r = row.a;
        r.Union(row.b);
        ExpectRect(r, row.expected.left, row.expected.top, row.expected.right, row.expected.bottom);
    }
}

TEST(VMGeometryTest, EqualsOfIntSequencesIsExactAndNeedsTheSameCount)
{
    VMRect a(1, 2, 3, 4), same(1, 2, 3, 4), other(1, 2, 3, 5);
    VMPointSize sameInts(1, 2, 3, 4);
    VMPoint point(1, 2);
    VMVector2 vector(1.0f, 2.0f);
    int32_t storage[] = {9, 1, 2, 3, 4};
    // Starting at 1 with four elements leaves out the leading 9, so element 0 of the view is
    // storage[1].
    VMIntSeq view(storage, 1, 4);
    VMIntSeq empty1, empty2;
    EXPECT_TRUE(a.Equals(&same));
    EXPECT_FALSE(a.Equals(&other));
    EXPECT_FALSE(a.Equals(&point)) << "counts differ";
    EXPECT_FALSE(point.Equals(&vector)) << "not a kind of int sequence";
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_TRUE(a.Equals(&sameInts)) << "elements decide, not the class";
    EXPECT_TRUE(a.Equals(&view)) << "a view compares from its start";
    EXPECT_TRUE(empty1.Equals(&empty2));
}

TEST(VMGeometryTest, EqualsOfFloatSequencesAllowsLessThanATenThousandth)
{
    struct Row {
        float x;
        bool equal;
    };
    // The nearest cases are off by about 0.00009 and 0.0002. None sits on the limit itself, where
    // float rounding would decide the result.
    const Row rows[] = {
        {1.0f, true}, {1.00005f, true}, {0.99995f, true}, {1.00009f, true}, {1.0002f, false}, {0.9998f, false},
    };
    VMVector2 a(1.0f, 2.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        VMVector2 b(row.x, 2.0f);
        EXPECT_EQ(a.Equals(&b), row.equal);
        EXPECT_EQ(b.Equals(&a), row.equal);
    }
    // Comparing NaN gives false even with itself, so a value can fail to equal itself here; Equals
    // takes no shortcut for the same object.
    VMVector2 nan(std::nanf(""), 2.0f);
    EXPECT_FALSE(nan.Equals(&nan)) << "NaN is never within the tolerance";
    VMBoundingBox2 box(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FALSE(a.Equals(&box)) << "counts differ";
}

TEST(VMGeometryTest, SetIntsCopiesAtMostTheViewsCount)
{
    const int32_t src[] = {0, 10, 20, 30, 40, 50, 60};
    VMRect r;
    // Six are offered from index 1 but a rect holds four, so 10 to 40 are taken and 4 is returned.
    EXPECT_EQ(r.SetInts(src, 1, 6), 4);
    ExpectRect(r, 10, 20, 30, 40);
    EXPECT_EQ(r.SetInts(src, 0, 0), 0);
    ExpectRect(r, 10, 20, 30, 40);
    // A shorter source replaces only left and top; the rest keeps its old numbers.
    EXPECT_EQ(r.SetInts(src, 0, 2), 2);
    ExpectRect(r, 0, 10, 30, 40);
    EXPECT_EQ(r.SetInts(nullptr, 0, 4), 0);

    int32_t storage[] = {1, 2, 3, 4, 5};
    VMIntSeq view(storage, 2, 2);
    // The view covers storage[2] and storage[3]. Nine are asked for and two fit, which also keeps
    // the read within src.
    EXPECT_EQ(view.SetInts(src, 5, 9), 2);
    EXPECT_EQ(storage[1], 2);
    EXPECT_EQ(storage[2], 50);
    EXPECT_EQ(storage[3], 60);
    EXPECT_EQ(storage[4], 5) << "nothing is written past the view";
}

TEST(VMGeometryTest, FloatingSourcesTruncateTowardZero)
{
    const float floats[] = {2.7f, -2.7f, 0.99f, -0.99f};
    // The last two lie less than one outside the int32 range and still truncate to its limits. A
    // value one further out would have no defined conversion.
    const double doubles[] = {1.9, -1.9, 2147483647.9, -2147483648.5};
    VMRect r;
    EXPECT_EQ(r.SetFloats(floats, 0, 4), 4);
    ExpectRect(r, 2, -2, 0, 0);
    EXPECT_EQ(r.SetDoubles(doubles, 0, 4), 4);
    ExpectRect(r, 1, -1, 2147483647, -2147483648);
    VMPoint p;
    EXPECT_EQ(p.SetFloats(floats, 0, 2), 2);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, -2);
}

TEST(VMGeometryTest, VectorTakesAWholeSourceByItsLength)
{
    float matrix[16];
    // Each value names its own index, 12.5 being element 12, so the expected numbers show which
    // elements were picked.
    for (int i = 0; i < 16; i++)
        matrix[i] = static_cast<float>(i) + 0.5f;
    struct Row {
        int32_t n;
        float x, y;
    };
    // Sixteen numbers are taken as a matrix and give elements 12 and 13. The lengths 15 and 2 give
    // the first two, a single number fills both x and y, and none leaves the vector as it was.
    const Row rows[] = {
        {16, 12.5f, 13.5f}, {15, 0.5f, 1.5f}, {2, 0.5f, 1.5f}, {1, 0.5f, 0.5f}, {0, -1.0f, -1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        VMVector2 v(-1.0f, -1.0f);
        v.SetFloats(matrix, 0, row.n);
        EXPECT_EQ(v.x, row.x);
        EXPECT_EQ(v.y, row.y);

        double wide[16];
        for (int i = 0; i < 16; i++)
            wide[i] = matrix[i];
        VMVector2 w(-1.0f, -1.0f);
        w.SetDoubles(wide, 0, row.n);
        EXPECT_EQ(w.x, row.x);
        EXPECT_EQ(w.y, row.y);
    }

    // Copy goes through SetFloats, so a vector takes a box's left and top.
    VMBoundingBox2 box(3.0f, 4.0f, 5.0f, 6.0f);
    VMVector2 v;
    EXPECT_TRUE(v.Copy(&box));
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 4.0f);
}

TEST(VMGeometryTest, FloatsAreCopiedBitForBitAndDoublesRoundToNearest)
{
    // -0.0f equals 0.0f, so only the sign bit can show that the copy kept every bit.
    const float negativeZero = -0.0f;
    VMBoundingBox2 box;
    const float src[] = {negativeZero, 1.0f, 2.0f, 3.0f};
    EXPECT_EQ(box.SetFloats(src, 0, 4), 4);
    EXPECT_TRUE(std::signbit(box.left));
    // 16777217 is 2^24 + 1, halfway between two floats; the tie goes to the even one, 16777216.
    const double d[] = {0.1, 1.0 / 3.0, 16777217.0, -2.5};
    EXPECT_EQ(box.SetDoubles(d, 0, 4), 4);
    EXPECT_EQ(box.left, 0.1f);
    EXPECT_EQ(box.top, 1.0f / 3.0f);
    EXPECT_EQ(box.right, 16777216.0f);
    EXPECT_EQ(box.bottom, -2.5f);
}

TEST(VMGeometryTest, StrictAndLooseElementTests)
{
    VMVector2 vector;
    VMBoundingBox2 box;
    // The loose test asks for enough elements: a vector's two cover X and Y but not Z, a box's
    // four reach W. The strict test is narrower, and four elements alone do not pass it for W.
    EXPECT_TRUE(vector.HasY(true));
    EXPECT_FALSE(box.HasY(true));
    EXPECT_TRUE(vector.HasY(false));
    EXPECT_TRUE(box.HasY(false));
    EXPECT_FALSE(vector.HasX(true));
    EXPECT_TRUE(vector.HasX(false));
    EXPECT_FALSE(vector.HasZ(false));
    EXPECT_TRUE(box.HasZ(false));
    EXPECT_TRUE(box.HasW(false));
    EXPECT_FALSE(box.HasZ(true));
    EXPECT_FALSE(box.HasW(true));
    EXPECT_FALSE(box.HasMatrix(false));
    EXPECT_FALSE(box.HasMatrix(true));
}

TEST(VMGeometryTest, ElementAccessors)
{
    VMBoundingBox2 box;
    box.Set4(1.0f, 2.0f, 3.0f, 4.0f);
    // X, Y, Z and W stand for left, top, right and bottom: left becomes 1.5, bottom 3 and right 7.
    box.AddX(0.5f);
    box.AddW(-1.0f);
    box.SetZ(7.0f);
    ExpectBox(box, 1.5f, 2.0f, 7.0f, 3.0f);
    EXPECT_EQ(box.GetValue(), 1.5f);
    EXPECT_TRUE(box.IsPositiveXY());
    // 0.00005 is above zero but too small to count as positive.
    box.SetY(0.00005f);
    EXPECT_FALSE(box.IsPositiveXY());
    box.SetAll(-2.0f);
    ExpectBox(box, -2.0f, -2.0f, -2.0f, -2.0f);

    const float four[] = {9.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    // A source of three is ignored as a whole; nothing is set partially.
    box.SetBox(four, 1, 3);
    ExpectBox(box, -2.0f, -2.0f, -2.0f, -2.0f);
    box.SetBox(four, 1, 4);
    ExpectBox(box, 1.0f, 2.0f, 3.0f, 4.0f);
}

TEST(VMGeometryTest, ExtendTakesAnUnsetBoxToTheRectAndGrowsASetOne)
{
    VMBoundingBox2 box;
    box.Extend(VMRect(0, 0, 4, 3));
    ExpectBox(box, 0.0f, 0.0f, 4.0f, 3.0f);
    // Left and bottom move outward to -2 and 9, while top 0 and right 4 already reach further than
    // the rect.
    box.Extend(VMRect(-2, 1, 1, 9));
    ExpectBox(box, -2.0f, 0.0f, 4.0f, 9.0f);
    box.Extend(VMRect());
    ExpectBox(box, -2.0f, 0.0f, 4.0f, 9.0f);

    VMBoundingBox2 unset;
    // Both sides are unset, so the box keeps its defaults. Taking minima and maxima regardless
    // would give 1, 1, 2, 2, which would pass for a set box.
    unset.Extend(VMRect(3, 3, 2, 2));
    ExpectBox(unset, 1.0f, 1.0f, 0.0f, 0.0f);
}
