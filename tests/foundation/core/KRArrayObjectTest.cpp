/*
 * Checks that array objects share one reference-counted storage, so that copying or assigning an
 * array adds a sharer instead of duplicating elements. An instance counter in the element type
 * shows when elements are destroyed, and the storage's name and address show which arrays share
 * it.
 */
#include "foundation/core/KRArrayObject.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// An element that counts the live instances of its kind.
struct Tracked {
    Tracked() { alive++; }
    Tracked(const Tracked& other) : value(other.value) { alive++; }
    // Both objects already exist, so assignment leaves the count alone.
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { alive--; }
    bool operator==(const Tracked& other) const { return value == other.value; }

    static int alive;
    int value = 0;
};

int Tracked::alive = 0;

Tracked Make(int value)
{
    Tracked t;
    t.value = value;
    return t;
}

std::string Name(KRArrayObject<Tracked>& a)
{
    KRString name = a.StorageObject()->GetName();
    return std::string(name.GetData(), name.GetLength());
}

} // namespace

TEST(ArrayObject, SharersSeeOneSetOfElements)
{
    Tracked::alive = 0;
    {
        KRArrayObject<Tracked> first;
        ASSERT_EQ(first.Add(Make(1)), 0);
        EXPECT_EQ(Name(first), "KRArrayObject-0") << "names count per element type from 0";
        {
            KRArrayObject<Tracked> second(first);
            EXPECT_EQ(first.StorageObject(), second.StorageObject());
            EXPECT_EQ(first.StorageObject()->refCount, 2);
            ASSERT_EQ(second.Add(Make(2)), 1);
            ASSERT_EQ(first.GetCount(), 2) << "no copy on write";
            EXPECT_EQ(first[1].value, 2);
            second[0].value = 10;
            EXPECT_EQ(first[0].value, 10);
        }
        EXPECT_EQ(Tracked::alive, 2) << "the other sharer keeps the elements alive";
        EXPECT_EQ(first.StorageObject()->refCount, 1);

        KRArrayObject<Tracked> other;
        other.Add(Make(3));
        EXPECT_EQ(Name(other), "KRArrayObject-1");
        // Three elements are alive before this line, two shared and one held by other alone;
        // dropping that storage leaves two.
        other = first;
        EXPECT_EQ(Tracked::alive, 2) << "assignment let go of the old storage";
        other = other;
        EXPECT_EQ(other.GetCount(), 2) << "sharing with itself keeps the storage";
        EXPECT_EQ(first.StorageObject()->refCount, 2);
    }
    EXPECT_EQ(Tracked::alive, 0) << "the last sharer destroyed the elements";

    // Expecting 0 relies on this being the first storage of this element type in the process; the
    // next test creates such arrays too, so it has to run later.
    KRArrayObject<int, int> numbers;
    numbers.Add(5);
    EXPECT_EQ(std::string(numbers.StorageObject()->GetName().GetData()), "KRArrayObject-0")
        << "another element type keeps its own counter";
}

TEST(ArrayObject, ReleaseDetachesOnlyThisArray)
{
    KRArrayObject<int, int> a;
    a.Add(1);
    KRArrayObject<int, int> b = a;
    a.Release();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(b.GetCount(), 1);
    // After Release this Add has to build new storage, while b keeps the old one with its 1.
    a.Add(7);
    EXPECT_NE(a.StorageObject(), b.StorageObject()) << "a released array starts new storage";
    EXPECT_EQ(b[0], 1);
}
