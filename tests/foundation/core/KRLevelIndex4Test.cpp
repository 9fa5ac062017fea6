/*
 * Checks the four-level index through its stored numbers: each test builds indexes by constructor,
 * derives others from them and compares all four levels with the expected ones. A level of -1 is
 * empty, and the depth is the position of the deepest filled level, so (2, 5, 1, -1) has depth 2
 * and an index with no level has depth -1. The derived indexes come back as new values, while
 * ClearFrom, SetLevels and Assign change the object they are called on.
 */
#include "foundation/core/KRLevelIndex4.h"

#include <gtest/gtest.h>

namespace {

using L = KRLevelIndex4;

::testing::AssertionResult Levels(const L& index, int l0, int l1, int l2, int l3)
{
    const int want[4] = {l0, l1, l2, l3};
    for (int i = 0; i < 4; i++) {
        // Returns at the first mismatch but prints all four actual levels, since one wrong level
        // is hard to judge without its neighbours.
        if (index.levels[i] != want[i]) {
            return ::testing::AssertionFailure() << "{" << index.levels[0] << ", " << index.levels[1] << ", "
                                                 << index.levels[2] << ", " << index.levels[3] << "}";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(LevelIndex4, MadeEmpty)
{
    L empty;
    EXPECT_TRUE(Levels(empty, -1, -1, -1, -1));
    EXPECT_EQ(empty.GetDepth(), -1);
    EXPECT_FALSE(empty.IsValid());
}

TEST(LevelIndex4, CompareOrdersParentsBeforeChildren)
{
    struct Row {
        L a, b;
        int depth;
        int expected;
    };
    // The first differing level decides. Against (2, 4, 7, -1), the index (2, 5, -1, -1) is
    // greater because 5 > 4 at level 1, and the 7 below is not reached. An empty level sorts
    // before 0, which puts a parent ahead of its first child.
    const Row rows[] = {
        {L(2, 5, -1, -1), L(2, 5, 0, -1), 3, -1}, // the parent first
        {L(2, 5, -1, -1), L(2, 4, 7, -1), 3, 1},
        {L(2, 5, 0, -1), L(2, 5, -1, -1), 3, 1},
        {L(2, 5, 3, 1), L(2, 5, 3, 1), 3, 0},
        {L(2, 5, 3, 1), L(2, 5, 3, 2), 3, -1},
        {L(2, 5, 3, 1), L(2, 5, 3, 2), 2, 0}, // only levels 0 .. depth count
        {L(1, 9, -1, -1), L(2, 0, -1, -1), 0, -1},
        {L(-1, -1, -1, -1), L(2, 0, -1, -1), 3, -1}, // this invalid
        {L(2, 0, -1, -1), L(-1, 0, -1, -1), 3, 1},   // other invalid
        {L(-1, -1, -1, -1), L(-1, -1, -1, -1), 3, -1},
        {L(2, 5, 3, 1), L(2, 5, 3, 2), 9, -1}, // a depth past 3 compares everything
    };
    for (const Row& r : rows) {
        // The pointer difference gives the row number; it works because r is a reference into
        // rows, not a copy.
        SCOPED_TRACE(&r - rows);
        EXPECT_EQ(r.a.Compare(r.b, r.depth), r.expected);
    }

    const L parent(2, 5, -1, -1), child(2, 5, 0, -1), cousin(2, 4, 7, -1);
    EXPECT_TRUE(parent.IsLess(child));
    EXPECT_TRUE(parent.IsGreater(cousin));
    EXPECT_TRUE(parent.IsLessOrEqual(parent));
    EXPECT_TRUE(parent.IsGreaterOrEqual(parent));
    EXPECT_FALSE(child.IsLessOrEqual(parent));
    EXPECT_FALSE(cousin.IsGreaterOrEqual(parent));
}

TEST(LevelIndex4, Equality)
{
    struct Row {
        L a, b;
        bool equal;
    };
    const Row rows[] = {
        {L(3, -1, -1, -1), L(3, -1, -1, -1), true},
        {L(3, 1, -1, -1), L(3, -1, -1, -1), false},
        {L(3, -1, -1, -1), L(3, 1, -1, -1), false},
        {L(3, 1, 4, 1), L(3, 1, 4, 1), true},
        {L(3, 1, 4, 1), L(3, 1, 4, 2), false},
        {L(-1, -1, -1, -1), L(-1, -1, -1, -1), false}, // an invalid index equals nothing
        {L(3, -2, -1, -1), L(3, -1, -1, -1), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_EQ(r.a.IsEqual(r.b), r.equal);
        // IsSame has to agree with IsEqual, and IsDifferent to be its opposite, even for invalid
        // indexes: two of them count as different.
        EXPECT_EQ(r.a.IsSame(r.b), r.equal);
        EXPECT_EQ(r.a.IsDifferent(r.b), !r.equal);
    }
}

TEST(LevelIndex4, DerivedIndexes)
{
    const L two(2, -1, -1, -1), twoFive(2, 5, -1, -1), deep(2, 5, 1, -1), full(2, 5, 1, 8), none;
    EXPECT_TRUE(Levels(two.GetChild(7), 2, 7, -1, -1));
    // All four levels are taken, so there is no room for a child and the result is empty.
    EXPECT_TRUE(Levels(full.GetChild(7), -1, -1, -1, -1));
    EXPECT_TRUE(Levels(none.GetChild(7), 7, -1, -1, -1));
    // The shift applies to the deepest filled level: 5 - 1 = 4 at level 1.
    EXPECT_TRUE(Levels(twoFive.Offset(-1), 2, 4, -1, -1));
    EXPECT_TRUE(Levels(full.Offset(2), 2, 5, 1, 10));
    EXPECT_TRUE(Levels(none.Offset(1), -1, -1, -1, -1));
    // The argument counts steps upwards. From depth 2, one step leaves depth 1 and three steps
    // leave nothing; zero steps also gives an empty index, not the index itself.
    EXPECT_TRUE(Levels(deep.GetAncestor(1), 2, 5, -1, -1));
    EXPECT_TRUE(Levels(deep.GetAncestor(2), 2, -1, -1, -1));
    EXPECT_TRUE(Levels(deep.GetAncestor(3), -1, -1, -1, -1));
    EXPECT_TRUE(Levels(deep.GetAncestor(0), -1, -1, -1, -1));
    EXPECT_TRUE(Levels(deep.ReplaceLast(9), 2, 5, 9, -1));
    EXPECT_TRUE(Levels(none.ReplaceLast(9), -1, -1, -1, -1));
    EXPECT_TRUE(Levels(full.GetTop(), 2, -1, -1, -1));
    EXPECT_EQ(full.GetDepth(), 3);
    EXPECT_EQ(deep.GetDepth(), 2);
    EXPECT_EQ(two.GetDepth(), 0);
}

TEST(LevelIndex4, WithLevelTruncateAndClear)
{
    const L full(2, 5, 1, 8);
    // Setting a level empties those below it, as they belonged to the old branch. Level 4 does not
    // exist and changes nothing, while -1 empties the result.
    EXPECT_TRUE(Levels(full.WithLevel(1, 6), 2, 6, -1, -1));
    EXPECT_TRUE(Levels(full.WithLevel(3, 0), 2, 5, 1, 0));
    EXPECT_TRUE(Levels(full.WithLevel(4, 0), 2, 5, 1, 8));
    EXPECT_TRUE(Levels(full.WithLevel(-1, 0), -1, -1, -1, -1));
    // Truncation raises empty levels it keeps to 0.
    const L gappy(2, -1, -1, -1);
    EXPECT_TRUE(Levels(gappy.Truncate(2), 2, 0, 0, -1));
    EXPECT_TRUE(Levels(full.Truncate(0), 2, -1, -1, -1));
    EXPECT_TRUE(Levels(full.Truncate(-1), -1, -1, -1, -1));

    L x(full);
    x.ClearFrom(2);
    EXPECT_TRUE(Levels(x, 2, 5, -1, -1));
    x.ClearFrom(4);
    EXPECT_TRUE(Levels(x, 2, 5, -1, -1));
    x.ClearFrom(-3);
    EXPECT_TRUE(Levels(x, -1, -1, -1, -1));

    L packed;
    // Four 16-bit fields, lowest first: 0001, 0002, 0003 and FFFF, the last read as -1.
    packed.SetLevels(0xFFFF000300020001ull);
    EXPECT_TRUE(Levels(packed, 1, 2, 3, -1));
    L copy;
    copy.Assign(packed);
    EXPECT_TRUE(Levels(copy, 1, 2, 3, -1));
}

} // namespace
