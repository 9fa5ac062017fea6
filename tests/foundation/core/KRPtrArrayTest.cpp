/*
 * Checks the pointer arrays by counting live objects and references. KRObjectArray takes one
 * reference per slot and gives it up when the slot is cleared, replaced or removed, which disposes
 * of an object nobody else holds. PlainArray uses the same base without references, so its objects
 * live until DeleteAt or the test deletes them. Objects start with a count of 0, so storing a new
 * one hands it to the counting array. Tags turns an array into text, and the fixture demands that
 * no object is left after each test.
 */
#include "foundation/core/KRPtrArray.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// An object that knows how many of its kind are alive and carries a one-letter tag.
class Tagged : public KRObject {
public:
    explicit Tagged(char tag) : KRObject("tagged"), tag(tag) { alive++; }
    ~Tagged() override { alive--; }

    static int alive;
    char tag;
};

int Tagged::alive = 0;

// The plain pointer array: the base with storage of its own.
class PlainArray : public KRPtrArrayBase<Tagged*> {
public:
    // Release is called here because embedded is destroyed before the base destructor runs, when
    // storage would point at a dead member.
    ~PlainArray() override { Release(); }
    bool CreateStorage() override
    {
        // The bookkeeping lives inside the object, so this step cannot fail.
        storage = &embedded;
        return true;
    }

private:
    ArrayStorage embedded;
};

// Refuses every allocation, to show that a failed growth changes nothing.
class StarvedArray : public KRObjectArray<Tagged*> {
public:
    // The switch starts off so that a test can fill the array normally before making growth fail.
    void* Alloc(int bytes) override { return starve ? nullptr : KRObjectArray<Tagged*>::Alloc(bytes); }
    bool starve = false;
};

template <class A>
std::string Tags(const A& a)
{
    std::string s;
    for (int i = 0; i < a.GetCount(); i++)
        s += a[i] ? a[i]->tag : '-';
    return s;
}

class PtrArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tagged::alive = 0; }
    // Runs after the test's local arrays are destroyed, so references they still held are already
    // given up.
    void TearDown() override { EXPECT_EQ(Tagged::alive, 0) << "every object is gone at the end"; }
};

} // namespace

TEST_F(PtrArrayTest, AnObjectHeldTwiceCountsTwoReferences)
{
    KRObjectArray<Tagged*> a;
    Tagged* o = new Tagged('o');
    // Index -1 appends.
    ASSERT_TRUE(a.SetAtGrow(-1, o));
    ASSERT_TRUE(a.SetAtGrow(-1, o));
    EXPECT_EQ(o->refCount, 2);
    a.RemoveAt(0, 1);
    EXPECT_EQ(o->refCount, 1);
    EXPECT_EQ(Tagged::alive, 1) << "one reference still holds it";
    a.RemoveAll();
    EXPECT_EQ(Tagged::alive, 0) << "the last reference disposes of it";
}

TEST_F(PtrArrayTest, SetAtTakesTheNewReferenceBeforeDroppingTheOld)
{
    KRObjectArray<Tagged*> a;
    Tagged* o = new Tagged('o');
    ASSERT_TRUE(a.SetAtGrow(0, o));
    // Dropping the old reference first would take the count from 1 to 0 and dispose of the object
    // about to be stored.
    a.SetAt(0, o);
    EXPECT_EQ(o->refCount, 1) << "storing the slot's own pointer changes nothing";
    EXPECT_EQ(Tagged::alive, 1);
    Tagged* p = new Tagged('p');
    a.SetAt(0, p);
    EXPECT_EQ(Tagged::alive, 1) << "the displaced object lost its only reference";
    EXPECT_EQ(Tags(a), "p");
    a.SetAt(0, nullptr);
    EXPECT_EQ(Tagged::alive, 0);
}

TEST_F(PtrArrayTest, SetAtGrowFillsTheGapWithNull)
{
    KRObjectArray<Tagged*> a;
    ASSERT_TRUE(a.SetAtGrow(-1, new Tagged('a')));
    ASSERT_TRUE(a.SetAtGrow(3, new Tagged('d')));
    EXPECT_EQ(Tags(a), "a--d");
    // Filling a gap inside the array replaces the null and leaves the count at 4.
    ASSERT_TRUE(a.SetAtGrow(1, new Tagged('b')));
    EXPECT_EQ(Tags(a), "ab-d");
}

TEST_F(PtrArrayTest, RemoveAtIndexRules)
{
    struct Row {
        int index;
        int n;
        const char* left;
    };
    // Index -1 means the last element and a count of -1 means up to the end. A range that passes
    // the end is refused whole, not shortened: index -1 with 3 would cover 4 to 6 of five
    // elements.
    const Row rows[] = {
        {-1, -1, "abcd"}, // the last one
        {-1, 1, "abcd"},
        {-1, 3, "abcde"}, // three from the last pass the end: nothing
        {1, 2, "ade"},
        {3, -1, "abc"},   // to the end
        {2, 10, "abcde"}, // past the end: nothing
        {0, 0, "abcde"},
        {5, 1, "abcde"},
        {0, 5, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.index << ", " << row.n);
        for (int kind = 0; kind < 2; kind++) {
            KRObjectArray<Tagged*> held;
            PlainArray plain;
            // The cast gives both arms of the conditional a common type, so the same calls run on
            // either array.
            KRPtrArrayBase<Tagged*>& a = kind == 0 ? static_cast<KRPtrArrayBase<Tagged*>&>(held) : plain;
            Tagged* objects[5];
            for (int i = 0; i < 5; i++) {
                objects[i] = new Tagged(static_cast<char>('a' + i));
                ASSERT_TRUE(a.SetAtGrow(-1, objects[i]));
            }
            a.RemoveAt(row.index, row.n);
            EXPECT_EQ(Tags(a), row.left);
            if (kind == 0) {
                for (int i = 0; i < a.GetCount(); i++)
                    EXPECT_EQ(a[i]->refCount, 1) << "the shift keeps one reference per slot";
                EXPECT_EQ(Tagged::alive, a.GetCount()) << "removed objects went with their reference";
            } else {
                // The plain array holds no references, so even removed objects are still alive. It
                // is emptied first, then all five are deleted through the saved pointers.
                a.RemoveAll();
                for (Tagged* o : objects)
                    delete o;
            }
        }
    }
}

TEST_F(PtrArrayTest, DeleteAtDeletesOnlyTheRemovedObjects)
{
    PlainArray a;
    for (char c : std::string("xyz"))
        a.SetAtGrow(-1, new Tagged(c));
    a.DeleteAt(0, 1);
    EXPECT_EQ(Tagged::alive, 2);
    ASSERT_EQ(Tags(a), "yz");
    EXPECT_EQ(a[0]->tag, 'y');
    // Both arguments -1 select just the last element, here 'z'.
    a.DeleteAt(-1, -1);
    EXPECT_EQ(Tags(a), "y");
    a.DeleteAt(0, -1);
    EXPECT_EQ(Tagged::alive, 0);
}

TEST_F(PtrArrayTest, MoveAndSwapKeepOneReferencePerSlot)
{
    struct Row {
        bool swap;
        int a;
        int b;
        const char* order;
    };
    // The target is the index after the element is taken out: Move(3, 0) lifts 'a', "bcd" closes
    // up and 'a' lands at 3. Index 4 equals the count and does nothing, and Swap does not read -1
    // as the last element.
    const Row rows[] = {
        {false, 0, 3, "dabc"}, // Move(to, from)
        {false, 3, 0, "bcda"}, {false, 1, 2, "acbd"}, {false, 2, 2, "abcd"},
        {false, 4, 0, "abcd"}, {true, 0, 3, "dbca"},  {true, 1, 1, "abcd"}, {true, -1, 0, "abcd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.swap ? "Swap " : "Move ") << row.a << ", " << row.b);
        KRObjectArray<Tagged*> a;
        for (char c : std::string("abcd"))
            a.SetAtGrow(-1, new Tagged(c));
        if (row.swap)
            a.Swap(row.a, row.b);
        else
            a.Move(row.a, row.b);
        EXPECT_EQ(Tags(a), row.order);
        for (int i = 0; i < a.GetCount(); i++)
            EXPECT_EQ(a[i]->refCount, 1);
        EXPECT_EQ(Tagged::alive, 4);
    }
}

TEST_F(PtrArrayTest, InsertsTakeAReferenceForEachCopy)
{
    KRObjectArray<Tagged*> a;
    Tagged* x = new Tagged('x');
    a.SetAtGrow(-1, new Tagged('a'));
    a.SetAtGrow(-1, new Tagged('b'));
    // The result is the index of the first copy; -1 reports that nothing was inserted, as for zero
    // copies below.
    EXPECT_EQ(a.InsertAt(1, x, 3), 1);
    EXPECT_EQ(Tags(a), "axxxb");
    EXPECT_EQ(x->refCount, 3);
    EXPECT_EQ(a.InsertAt(0, x, 0), -1);
    // The array holds 5 elements, so slots 5 and 6 become null and the count rises to 8.
    EXPECT_EQ(a.InsertAt(7, x, 1), 7) << "past the end: null slots in between";
    EXPECT_EQ(Tags(a), "axxxb--x");

    Tagged* list[] = {new Tagged('p'), new Tagged('q')};
    ASSERT_TRUE(a.InsertList(0, list, 2));
    EXPECT_EQ(Tags(a), "pqaxxxb--x");
    // A null list counts as success and inserts nothing, whatever length is given.
    EXPECT_TRUE(a.InsertList(0, nullptr, 5));
    EXPECT_EQ(a.GetCount(), 10);

    KRObjectArray<Tagged*> b;
    b.SetAtGrow(-1, new Tagged('m'));
    b.SetAtGrow(-1, new Tagged('n'));
    // The source is the array being shifted, yet the inserted pair must be the original "mn": 'm',
    // then "mn", then 'n'.
    ASSERT_TRUE(b.InsertArray(1, b)) << "an array inserted into itself";
    EXPECT_EQ(Tags(b), "mmnn");
    EXPECT_EQ(b[0]->refCount, 2);
    ASSERT_TRUE(a.InsertArray(2, b));
    EXPECT_EQ(Tags(a), "pqmmnnaxxxb--x");
    // Two references from the slots in b and two from the copies in a.
    EXPECT_EQ(b[0]->refCount, 4);
}

TEST_F(PtrArrayTest, GrowthCarriesTheReferencesOver)
{
    KRObjectArray<Tagged*> a;
    // A negative size is accepted and treated as 0.
    ASSERT_TRUE(a.SetSize(-3));
    EXPECT_EQ(a.GetCount(), 0);
    for (int i = 0; i < 200; i++)
        ASSERT_TRUE(a.SetAtGrow(-1, new Tagged('g')));
    // A count of 2 would mean that growth took references twice; a count of 0 would mean that they
    // were lost.
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(a[i]->refCount, 1);
    ASSERT_TRUE(a.SetSize(50));
    EXPECT_EQ(Tagged::alive, 50) << "shrinking gives the cut references up";
}

TEST_F(PtrArrayTest, AFailedGrowthStoresNothing)
{
    StarvedArray a;
    Tagged* keep = new Tagged('k');
    // Stored while allocation still works, so the failures below have existing content to
    // preserve.
    ASSERT_TRUE(a.SetAtGrow(-1, keep));
    a.starve = true;
    Tagged* extra = new Tagged('e');
    extra->AddRef(); // the test's own hold, so a leaked reference would show
    EXPECT_FALSE(a.SetAtGrow(-1, extra));
    EXPECT_EQ(a.InsertAt(0, extra, 2), -1);
    Tagged* list[] = {extra};
    EXPECT_FALSE(a.InsertList(0, list, 1));
    EXPECT_EQ(Tags(a), "k");
    // Three refused calls must leave the test's own hold as the sole reference.
    EXPECT_EQ(extra->refCount, 1);
    EXPECT_EQ(keep->refCount, 1);
    // Gives up that hold, which disposes of the object; otherwise the fixture's final check would
    // fail.
    extra->Release();
}
