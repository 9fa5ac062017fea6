/*
 * Exercises VMClassArray, a growable array holding its elements by value, with plain points, whose
 * hash is 0, and with KeyedPoint, whose keys follow its coordinates. A typical test fills an
 * array, calls a method and compares the whole contents as number pairs, which checks order and
 * count together. An index or count of -1 means the end in several methods but is refused in
 * others, so the expected values matter more than the pattern. Binary searches and sorted
 * insertion depend on the array already being in the order named by the call. The closing tests
 * send arrays through a KRMemoryFile and back.
 */
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMIntSeq.h"

namespace {

using Points = VMClassArray<VMPoint>;
using XY = std::pair<int32_t, int32_t>;

// A point whose own keys come from its numbers: hash x, 64-bit key y, floating key x / 2.
class KeyedPoint : public VMPoint {
public:
    KeyedPoint() = default;
    KeyedPoint(int32_t x, int32_t y) : VMPoint(x, y) {}

    // The cast turns a negative x into a large key: -1 becomes 4294967295 and sorts above the
    // positive ones.
    uint32_t GetHash() const override { return static_cast<uint32_t>(x); }
    // The return type is int, so only keys that fit an int can be tried through this class.
    int Reserved9() override { return y; }
    // Dividing by 2.0 keeps the half: x = 5 gives 2.5, which a search below looks for.
    double GetVector() const override { return x / 2.0; }
};

// Reads through the element view v and not through x and y, so it serves VMSize as well as points.
// It also checks that v still leads to the right numbers after elements have moved in memory.
template <class T>
std::vector<XY> Contents(const VMClassArray<T>& a)
{
    std::vector<XY> out;
    for (int i = 0; i < a.count; i++)
        out.push_back({a.GetAt(i)->v[0], a.GetAt(i)->v[1]});
    return out;
}

// Appends to whatever the array already holds; it does not clear it first.
template <class T>
void Fill(VMClassArray<T>* a, std::initializer_list<XY> values)
{
    for (const XY& v : values)
        a->Add(T(v.first, v.second));
}

// Has the shape of the optional key function; the second parameter is the caller's context, which
// is not needed here.
uint32_t HashOfX(const VMPoint* p, void*)
{
    return static_cast<uint32_t>(p->x);
}

} // namespace

TEST(VMClassArrayTest, SetCountBuildsDefaultsAndANegativeCountKeepsRoom)
{
    Points a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_TRUE(a.SetCount(3));
    EXPECT_EQ(Contents(a), (std::vector<XY>{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(a.capacity, 3);
    // A negative count empties the array and reserves room for its magnitude. Here capacity 3
    // grows by a step of 4 to 7, while the array without a buffer below gets exactly 5.
    EXPECT_TRUE(a.SetCount(-5));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 7) << "room for five, grown by the step rule: 3 + 4";
    Points fresh;
    EXPECT_TRUE(fresh.SetCount(-5));
    EXPECT_EQ(fresh.count, 0);
    EXPECT_EQ(fresh.capacity, 5);

    Points b;
    Fill(&b, {{1, 1}, {2, 2}});
    // Setting past the end extends the array: indexes 2 and 3 did not exist and become default
    // points.
    EXPECT_TRUE(b.SetAt(4, VMPoint(9, 9)));
    EXPECT_EQ(Contents(b), (std::vector<XY>{{1, 1}, {2, 2}, {0, 0}, {0, 0}, {9, 9}}));
    // The result is the index of the first added element, 5, not the new count, 7.
    EXPECT_EQ(b.AddCount(2), 5);
    EXPECT_EQ(b.count, 7);
    // The second argument replaces the growth step, which then outlives the contents, as the last
    // check shows.
    EXPECT_TRUE(b.SetCount(8, 100));
    EXPECT_EQ(b.growStep, 100);
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be turned into a reservation.
    // The refusal leaves the eight elements in place.
    EXPECT_FALSE(b.SetCount(INT32_MIN));
    EXPECT_TRUE(b.FreeExtra());
    EXPECT_EQ(b.capacity, 8);
    EXPECT_EQ(Contents(b)[4], (XY{9, 9}));
    b.SetCount(0);
    EXPECT_NE(b.data, nullptr) << "an empty count keeps the buffer";
    // Trimming to a count of 0 is what gives the buffer up; SetCount(0) alone does not.
    EXPECT_TRUE(b.FreeExtra());
    EXPECT_EQ(b.data, nullptr);
    b.RemoveAll();
    EXPECT_EQ(b.growStep, 100) << "RemoveAll keeps the growth step";
}

TEST(VMClassArrayTest, SetAtCopiesAnElementOfItsOwnBufferBeforeGrowing)
{
    Points a;
    Fill(&a, {{1, 2}});
    // The argument refers into the buffer that Add may have to replace. Read after the growth, it
    // would point at released memory, so the value has to be taken first.
    EXPECT_EQ(a.Add(*a.GetAt(0)), 1);
    EXPECT_TRUE(a.SetAt(40, *a.GetAt(1)));
    EXPECT_EQ(Contents(a)[40], (XY{1, 2}));
    // The source sits at index 40 and the insertion itself shifts it to 43, so reading it late
    // would pick up a different element.
    EXPECT_EQ(a.InsertAt(0, *a.GetAt(40), 3), 0);
    EXPECT_EQ(Contents(a)[2], (XY{1, 2}));
    EXPECT_TRUE(a.EnsureIndex(50));
    EXPECT_EQ(a.count, 51);
    // -1 asks for one element past the present end, so the count goes from 51 to 52. An index that
    // already exists changes nothing.
    EXPECT_TRUE(a.EnsureIndex(-1));
    EXPECT_EQ(a.count, 52);
    EXPECT_TRUE(a.EnsureIndex(3));
    EXPECT_EQ(a.count, 52);
}

TEST(VMClassArrayTest, InsertingMakesRoomByCopyingUp)
{
    Points a;
    Fill(&a, {{1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(a.InsertAt(1, VMPoint(9, 9), 2), 1);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 0}, {9, 9}, {9, 9}, {2, 0}, {3, 0}}));
    // Inserting zero copies is refused with -1 and is not treated as a successful empty insertion.
    EXPECT_EQ(a.InsertAt(1, VMPoint(9, 9), 0), -1);

    Points b;
    Fill(&b, {{1, 0}, {2, 0}, {3, 0}});
    // Only opens the gap: the tail 2, 3 is copied two places up and slots 1 and 2 are not reset,
    // so the caller has to fill them.
    EXPECT_EQ(b.InsertCount(1, 2), 1);
    EXPECT_EQ(Contents(b), (std::vector<XY>{{1, 0}, {2, 0}, {3, 0}, {2, 0}, {3, 0}}))
        << "the opened elements keep their old values";
    // The count is 5 and the index 7, so positions 5 and 6 come into being as well and the count
    // ends at 8.
    EXPECT_EQ(b.InsertCount(7, 1), 7);
    EXPECT_EQ(b.count, 8);
    EXPECT_EQ(b.InsertCount(1, 0), -1);
    // Here -1 is refused, unlike in EnsureIndex and RemoveAt, where it refers to the end.
    EXPECT_EQ(b.InsertCount(-1, 1), -1);

    Points c;
    Fill(&c, {{1, 0}, {2, 0}});
    // The source changes while it is being inserted, so its two elements must be taken before the
    // tail moves.
    EXPECT_TRUE(c.InsertArray(1, &c)) << "an array may be inserted into itself";
    EXPECT_EQ(Contents(c), (std::vector<XY>{{1, 0}, {1, 0}, {2, 0}, {2, 0}}));
    // The pointer leads into the array's own buffer, at the pair of twos. Those values must be
    // read before the shift overwrites or moves them.
    EXPECT_TRUE(c.InsertValues(0, c.GetAt(2), 2));
    EXPECT_EQ(Contents(c), (std::vector<XY>{{2, 0}, {2, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}));
    // A null source succeeds and adds nothing, even with a count of 3.
    EXPECT_TRUE(c.InsertValues(0, nullptr, 3));
    EXPECT_EQ(c.count, 6);
}

TEST(VMClassArrayTest, MovesSwapsAndRemovals)
{
    // The lambdas capture nothing, so they convert to the plain function pointer; each gets its
    // own fresh array of 0 to 4.
    struct Row {
        const char* what;
        void (*op)(Points*);
        std::vector<int32_t> expected;
    };
    // MoveTo takes the destination first: MoveTo(0, 2) brings element 2 to index 0. In RemoveAt an
    // index of -1 counts back from the end, so (-1, 2) drops 3 and 4, while a count of -1 means up
    // to the end; a count that does not fit removes nothing. CopyWithin takes destination, source
    // and count. It clips at the destination, so (3, 0, 4) copies just 0 and 1, but a source range
    // that runs past the end, as in (0, 3, 3), copies nothing.
    const Row rows[] = {
        {"MoveTo(0, 2)", [](Points* a) { a->MoveTo(0, 2); }, {2, 0, 1, 3, 4}},
        {"MoveTo(2, 0)", [](Points* a) { a->MoveTo(2, 0); }, {1, 2, 0, 3, 4}},
        {"MoveTo out of range", [](Points* a) { a->MoveTo(5, 0); }, {0, 1, 2, 3, 4}},
        {"Swap(0, 2)", [](Points* a) { a->Swap(0, 2); }, {2, 1, 0, 3, 4}},
        {"RemoveAt(-1, 2)", [](Points* a) { a->RemoveAt(-1, 2); }, {0, 1, 2}},
        {"RemoveAt(3, -1)", [](Points* a) { a->RemoveAt(3, -1); }, {0, 1, 2}},
        {"RemoveAt(-1, -1)", [](Points* a) { a->RemoveAt(-1, -1); }, {0, 1, 2, 3}},
        {"RemoveAt(2, 10)", [](Points* a) { a->RemoveAt(2, 10); }, {0, 1, 2, 3, 4}},
        {"RemoveAt(1, 0)", [](Points* a) { a->RemoveAt(1, 0); }, {0, 1, 2, 3, 4}},
        {"RemoveAt(-1, 6)", [](Points* a) { a->RemoveAt(-1, 6); }, {0, 1, 2, 3, 4}},
        {"CopyWithin(1, 0, 3)", [](Points* a) { a->CopyWithin(1, 0, 3); }, {0, 0, 1, 2, 4}},
        {"CopyWithin(3, 0, 4)", [](Points* a) { a->CopyWithin(3, 0, 4); }, {0, 1, 2, 0, 1}},
        {"CopyWithin(0, 3, 3)", [](Points* a) { a->CopyWithin(0, 3, 3); }, {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Points a;
        Fill(&a, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
        row.op(&a);
        std::vector<int32_t> xs;
        for (const XY& p : Contents(a))
            xs.push_back(p.first);
        EXPECT_EQ(xs, row.expected);
    }
}

TEST(VMClassArrayTest, RangesCopyTakeAndAppend)
{
    Points other;
    Fill(&other, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    Points a;
    Fill(&a, {{9, 9}});
    // CopyRange replaces the contents, so the 9, 9 goes even though nothing is copied in its
    // place.
    EXPECT_TRUE(a.CopyRange(&other, 3, 1));
    EXPECT_EQ(a.count, 0) << "an inverted range copies nothing";
    // With the same inverted bounds TakeRange still moves one element, the one at index 1, and
    // removes it from the source.
    EXPECT_TRUE(a.TakeRange(&other, 3, 1));
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 0}})) << "but takes the element at last";
    EXPECT_EQ(Contents(other), (std::vector<XY>{{0, 0}, {2, 0}, {3, 0}}));
    // Bounds outside the array are clamped, so -4 to 99 covers all three remaining elements.
    EXPECT_TRUE(a.CopyRange(&other, -4, 99));
    EXPECT_EQ(Contents(a), Contents(other));
    // A last index of -1 means the end, so elements 1 and 2 are appended; the result, 3, is where
    // the first of them landed.
    EXPECT_EQ(a.AppendRange(&a, 1, -1), 3);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{0, 0}, {2, 0}, {3, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(a.AppendRange(&other, 5, 9), 5) << "an empty range appends nothing";
    // Source and destination are the same array, so the kept range must survive the replacement of
    // the contents.
    EXPECT_TRUE(a.CopyRange(&a, 1, 2));
    EXPECT_EQ(Contents(a), (std::vector<XY>{{2, 0}, {3, 0}}));
    // The range covers the whole source, which is left empty, and the old contents of a are
    // replaced.
    EXPECT_TRUE(a.TakeRange(&other, 0, -1));
    EXPECT_EQ(other.count, 0);
    EXPECT_EQ(a.count, 3);
    EXPECT_FALSE(a.TakeRange(&a, 0, 1));
}

TEST(VMClassArrayTest, FindAndUniqueUseEquals)
{
    Points a;
    Fill(&a, {{1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(a.Find(VMPoint(2, 2)), 1);
    EXPECT_EQ(a.Find(VMPoint(2, 3)), -1);
    EXPECT_TRUE(a.Contains(VMPoint(3, 3)));
    EXPECT_EQ(a.AddUnique(VMPoint(2, 2)), 1);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.AddUnique(VMPoint(4, 4)), 3);
    EXPECT_EQ(a.RemoveValue(VMPoint(1, 1)), 0);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{2, 2}, {3, 3}, {4, 4}}));

    // Gets the sought value first and the element second, and answers 1 for a match. The test
    // functions passed to Find follow this form, not the zero-for-equal form of a comparison.
    auto sameX = [](const VMPoint* v, const VMPoint* e, void*) { return v->x == e->x ? 1 : 0; };
    EXPECT_EQ(a.Find(VMPoint(3, 0), sameX, nullptr), 1);
    // A negative answer is not a match although it is nonzero, so -1 for every element finds
    // nothing.
    EXPECT_EQ(a.Find(
                  VMPoint(4, 0), [](const VMPoint*, const VMPoint*, void*) { return -1; }, nullptr),
              -1);
    // The match on x is at index 1, so that element is overwritten there and the index 0 and count
    // 1 go unused.
    EXPECT_EQ(a.SetOrInsertAt(0, VMPoint(3, 7), 1, sameX, nullptr), 1);
    EXPECT_EQ(Contents(a)[1], (XY{3, 7}));
    // No element equals 5, 5, so the index and count apply this time and two copies go in at the
    // front.
    EXPECT_EQ(a.AddUniqueAt(0, VMPoint(5, 5), 2), 0);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{5, 5}, {5, 5}, {2, 2}, {3, 7}, {4, 4}}));

    Points more;
    Fill(&more, {{8, 0}, {2, 2}, {9, 0}});
    // 2, 2 is present already and is skipped; 8 and 9 go in at index 1.
    EXPECT_TRUE(a.AddAllUniqueAt(1, &more));
    EXPECT_EQ(Contents(a), (std::vector<XY>{{5, 5}, {8, 0}, {9, 0}, {5, 5}, {2, 2}, {3, 7}, {4, 4}}))
        << "new elements keep their order";
    // After the call above each x in more has a match, so elements are overwritten in place and
    // the count stays 7.
    EXPECT_TRUE(a.SetOrInsertAllAt(0, &more, sameX, nullptr));
    EXPECT_EQ(a.count, 7);

    // Points compare as equal whatever their numbers, so FindCompareEqual takes the first.
    EXPECT_EQ(a.FindCompareEqual(VMPoint(7, 7)), 0);
    // Here a zero result means equal, and only the element with x = 4, at index 6, gives that.
    EXPECT_EQ(a.FindCompareEqual(VMPoint(4, 4), [](const VMPoint* v, const VMPoint* e, void*) { return v->x - e->x; }),
              6);
    // x is above 4 at indexes 0 to 3, so the first match is 0 and the last is 3.
    EXPECT_EQ(a.FindFirstWhere([](const VMPoint* e, void*) { return e->x > 4 ? 1 : 0; }, nullptr), 0);
    EXPECT_EQ(a.FindLastWhere([](const VMPoint* e, void*) { return e->x > 4 ? 1 : 0; }, nullptr), 3);
    EXPECT_EQ(a.FindFirstWhere([](const VMPoint*, void*) { return -1; }, nullptr), -1);
}

TEST(VMClassArrayTest, SortedInsertionByTheElementsOwnKeys)
{
    VMClassArray<KeyedPoint> up, down;
    // The two elements with key 3 tie. In both directions the later arrival goes after the earlier
    // one.
    for (const XY& v : std::vector<XY>{{5, 0}, {1, 1}, {3, 2}, {3, 3}}) {
        up.InsertSortedByHash(KeyedPoint(v.first, v.second), true);
        down.InsertSortedByHash(KeyedPoint(v.first, v.second), false);
    }
    EXPECT_EQ(Contents(up), (std::vector<XY>{{1, 1}, {3, 2}, {3, 3}, {5, 0}}));
    EXPECT_EQ(Contents(down), (std::vector<XY>{{5, 0}, {3, 2}, {3, 3}, {1, 1}}));

    // The key of a plain point is 0, so without a key function the order of arrival stays.
    Points plain;
    for (int32_t x : {5, 1, 3})
        plain.InsertSortedByHash(VMPoint(x, 0), true);
    EXPECT_EQ(Contents(plain), (std::vector<XY>{{5, 0}, {1, 0}, {3, 0}}));
    Points byX;
    for (int32_t x : {5, 1, 3})
        byX.InsertSortedByHash(VMPoint(x, 0), true, &HashOfX, nullptr);
    EXPECT_EQ(Contents(byX), (std::vector<XY>{{1, 0}, {3, 0}, {5, 0}}));

    // With null functions the element's own hash and equality are used. 3, 3 is already at index
    // 2, so nothing is added.
    EXPECT_EQ(up.AddUniqueSortedByHash(KeyedPoint(3, 3), true, nullptr, nullptr, nullptr, nullptr), 2);
    // The match is on y alone and picks 3, 3 at index 2, which is overwritten where it stands
    // without looking for a new sorted position.
    EXPECT_EQ(up.SetOrInsertSortedByKey64(
                  KeyedPoint(4, 3), true, nullptr, nullptr,
                  [](const KeyedPoint* v, const KeyedPoint* e, void*) { return v->y == e->y ? 1 : 0; }, nullptr),
              2);
    EXPECT_EQ(Contents(up)[2], (XY{4, 3}));
}

// Every key kind, both orders, many equal keys: the result is a stable sort of the arrivals.
TEST(VMClassArrayTest, SortedInsertionMatchesAStableSort)
{
    // Kinds 0 and 1 use the hash, 2 and 3 the 64-bit key, 4 and 5 the floating key; the even ones
    // ascend.
    for (int kind = 0; kind < 6; kind++) {
        const bool ascending = kind % 2 == 0;
        SCOPED_TRACE(testing::Message() << "key kind " << kind / 2 << (ascending ? " ascending" : " descending"));
        VMClassArray<KeyedPoint> a;
        std::vector<XY> reference;
        uint32_t seed = 777;
        for (int32_t tag = 0; tag < 300; tag++) {
            // A fixed seed and unsigned wrap-around give the same sequence on every run and every
            // platform.
            seed = seed * 1103515245u + 12345u;
            // The remainder is taken unsigned, giving 0 to 39, and then shifted to -20 to 19. 300
            // arrivals over 40 keys are bound to repeat.
            const int32_t key = static_cast<int32_t>((seed >> 16) % 40) - 20;
            // The hash takes x, the 64-bit key y and the floating key x / 2: the sort key goes where
            // the kind reads it, the tag where it does not.
            const bool byY = kind == 2 || kind == 3;
            const KeyedPoint p = byY ? KeyedPoint(tag, key) : KeyedPoint(key, tag);
            int at;
            if (kind < 2)
                at = a.InsertSortedByHash(p, ascending);
            else if (byY)
                at = a.InsertSortedByKey64(p, ascending);
            else
                at = a.InsertSortedByDouble(p, ascending);
            // Stops here on failure, since a negative index must not reach GetAt below.
            ASSERT_GE(at, 0);
            // When x is the key, an element with an equal key would pass too; the order within
            // ties is left to the full comparison below.
            EXPECT_EQ(a.GetAt(at)->x, p.x);
            reference.push_back({p.x, p.y});
        }
        const bool byY = kind == 2 || kind == 3;
        // Hash keys compare unsigned: negative x sort above the positive ones.
        auto sortKey = [kind, byY](const XY& v) -> int64_t {
            if (byY)
                return v.second;
            // A hash key of -20 becomes 4294967276 and is widened to stay positive. For the
            // floating kinds x itself will do, since halving keeps the order.
            return kind < 2 ? static_cast<int64_t>(static_cast<uint32_t>(v.first)) : v.first;
        };
        // Both directions compare strictly, so ties keep arrival order. Sorting upward and
        // reversing would turn the ties around.
        std::stable_sort(reference.begin(), reference.end(), [&](const XY& l, const XY& r) {
            return ascending ? sortKey(l) < sortKey(r) : sortKey(l) > sortKey(r);
        });
        EXPECT_EQ(Contents(a), reference);
    }
}

TEST(VMClassArrayTest, SearchesInSortedArrays)
{
    VMClassArray<KeyedPoint> a;
    for (int32_t x : {1, 3, 5, 7})
        a.Add(KeyedPoint(x, 0));
    // In an array sorted by hash the three searches must agree. The keys cover both ends, a gap
    // (4) and values beyond each end (0 and 8).
    struct Row {
        uint32_t key;
        int binary, sorted, byHash;
    };
    const Row rows[] = {{4, -1, -1, -1}, {5, 2, 2, 2}, {1, 0, 0, 0}, {7, 3, 3, 3}, {0, -1, -1, -1}, {8, -1, -1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(a.BinarySearchByHash(row.key, true), row.binary);
        EXPECT_EQ(a.FindSortedByHash(row.key, true), row.sorted);
        EXPECT_EQ(a.FindByHash(row.key), row.byHash);
    }
    EXPECT_EQ(a.GetByHash(4), nullptr);
    EXPECT_EQ(a.GetByHash(7), a.GetAt(3));
    // Key 3 is at index 1, and a scan that begins after index 1 passes it by.
    EXPECT_EQ(a.FindByHash(3, nullptr, nullptr, 1), -1) << "the search starts after after";
    EXPECT_EQ(a.FindByKey64(0), 0);
    // x = 5 at index 2 has the key 2.5.
    EXPECT_EQ(a.FindByDouble(2.5), 2);

    VMClassArray<KeyedPoint> down;
    for (int32_t x : {9, 6, 3})
        down.Add(KeyedPoint(x, 0));
    EXPECT_EQ(down.BinarySearchByHash(6, false), 1);
    EXPECT_EQ(down.BinarySearchByHash(6, true), -1) << "the order must be the array's";
    EXPECT_EQ(down.FindSortedByHash(3, false), 2);
    VMClassArray<KeyedPoint> none;
    EXPECT_EQ(none.BinarySearchByHash(1, true), -1);
    EXPECT_EQ(none.FindSortedByHash(1, true), -1);
}

TEST(VMClassArrayTest, InsertSlotSortedByHashOpensADefaultElement)
{
    VMClassArray<KeyedPoint> a;
    for (int32_t x : {10, 20, 30, 40})
        a.Add(KeyedPoint(x, 7));
    // The slot lands between 20 and 30 but holds a default element with hash 0. Until the caller
    // stores an element with key 25 there, the array is not in order.
    EXPECT_EQ(a.InsertSlotSortedByHash(25, true), 2);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{10, 7}, {20, 7}, {0, 0}, {30, 7}, {40, 7}}));
    EXPECT_EQ(a.InsertSlotSortedByHash(50, true), 5);
    EXPECT_EQ(a.count, 6);
    EXPECT_EQ(a.InsertSlotSortedByHash(5, true), 0);
    EXPECT_EQ(a.count, 7);
}

TEST(VMClassArrayTest, SelectionSorts)
{
    VMClassArray<KeyedPoint> a;
    for (const XY& v : std::vector<XY>{{3, 0}, {1, 1}, {2, 2}, {1, 3}})
        a.Add(KeyedPoint(v.first, v.second));
    a.SortByHash(true);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 1}, {1, 3}, {2, 2}, {3, 0}}));
    a.SortByKey64(false);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 3}, {2, 2}, {1, 1}, {3, 0}}));
    // The range 1 to -1 runs from the second element to the end, so 1, 3 stays in front while the
    // rest is ordered by x.
    a.SortByDouble(true, nullptr, nullptr, 1, -1);
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 3}, {1, 1}, {2, 2}, {3, 0}}));
    // Descending order by y: the comparison stays the same and the flag alone turns the result
    // around.
    a.SortByCompare(false, [](const KeyedPoint* l, const KeyedPoint* r, void*) { return l->y - r->y; });
    EXPECT_EQ(Contents(a), (std::vector<XY>{{1, 3}, {2, 2}, {1, 1}, {3, 0}}));
    Points plain;
    Fill(&plain, {{3, 0}, {1, 0}, {2, 0}});
    plain.SortByCompare(true);
    EXPECT_EQ(Contents(plain), (std::vector<XY>{{3, 0}, {1, 0}, {2, 0}})) << "points compare equal";
}

TEST(VMClassArrayTest, StreamRecordsRoundTripAndBadCountsFailCleanly)
{
    Points a;
    Fill(&a, {{1, 2}, {-3, 4}, {5, -6}});
    KRMemoryFile file;
    ASSERT_TRUE(file.Create(64, false));
    ASSERT_TRUE(a.Write(&file));
    // A four-byte count of 3, then x and y of each point, lowest byte first: 4 + 3 * 8 = 28 bytes.
    // -3 appears as FD FF FF FF.
    const uint8_t expected[] = {3,    0,    0, 0, 1, 0, 0, 0, 2, 0, 0,    0,    0xFD, 0xFF,
                                0xFF, 0xFF, 4, 0, 0, 0, 5, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF};
    // Must stop on a mismatch, because the next check reads sizeof(expected) bytes from the
    // buffer.
    ASSERT_EQ(file.GetSize(), static_cast<int64_t>(sizeof(expected)));
    EXPECT_EQ(std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + sizeof(expected)),
              std::vector<uint8_t>(expected, expected + sizeof(expected)));

    VMClassArray<VMSize> sizes;
    sizes.Add(VMSize(640, 480));
    sizes.Add(VMSize(0, 0));
    // A second array follows directly. Reading it back correctly shows that the first Read
    // consumed its own record and no more.
    ASSERT_TRUE(sizes.Write(&file));
    ASSERT_TRUE(file.Rewind());
    Points b;
    // Starts with an element of its own, to show that Read replaces the contents and does not
    // append.
    Fill(&b, {{7, 7}});
    b.Read(&file);
    VMClassArray<VMSize> sizesBack;
    sizesBack.Read(&file);
    EXPECT_EQ(file.ok, 1);
    EXPECT_EQ(Contents(b), Contents(a));
    EXPECT_EQ(Contents(sizesBack), (std::vector<XY>{{640, 480}, {0, 0}}));

    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The count 0x7FFFFFFF is followed by bytes for a single point. In the truncated row the first
    // point is complete and only the second is cut off, yet the first must not show up in the
    // array either.
    const Row bad[] = {
        {"count -1", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"count larger than the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"truncated element", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0}},
        {"no count", {2, 0}},
    };
    for (const Row& row : bad) {
        SCOPED_TRACE(row.what);
        KRMemoryFile in;
        ASSERT_TRUE(in.Attach(row.bytes.data(), 0, static_cast<int32_t>(row.bytes.size())));
        b.Read(&in);
        EXPECT_EQ(in.ok, 0);
        EXPECT_EQ(Contents(b), Contents(a)) << "the array is left as it was";
    }
    // A count of 0 is a valid record: it clears the array and leaves ok at 1.
    const uint8_t empty[] = {0, 0, 0, 0};
    KRMemoryFile in;
    ASSERT_TRUE(in.Attach(empty, 0, 4));
    b.Read(&in);
    EXPECT_EQ(in.ok, 1);
    EXPECT_EQ(b.count, 0);
    KRMemoryFile failed;
    ASSERT_TRUE(failed.Attach(expected, 0, sizeof(expected)));
    // The bytes form a complete record, so the flag is the only thing that can hold the read back.
    failed.ok = 0;
    a.Read(&failed);
    EXPECT_EQ(a.count, 3) << "a failed stream reads nothing";
}

TEST(VMClassArrayTest, ManyElementsSurviveGrowthAndLargeReads)
{
    Points a;
    for (int32_t i = 0; i < 5000; i++)
        a.Add(VMPoint(i, -i));
    EXPECT_EQ(a.count, 5000);
    KRMemoryFile file;
    // The record takes 4 + 5000 * 8 = 40004 bytes, far more than the 1024 given here.
    ASSERT_TRUE(file.Create(1024, false));
    ASSERT_TRUE(a.Write(&file));
    ASSERT_TRUE(file.Rewind());
    Points b;
    b.Read(&file);
    ASSERT_EQ(file.ok, 1);
    ASSERT_EQ(b.count, 5000);
    // Contents rebuilds the whole list on each pass, so six samples, 0 to 4985, stand for all
    // 5000.
    for (int32_t i = 0; i < 5000; i += 997)
        EXPECT_EQ(Contents(b)[i], (XY{i, -i}));
    EXPECT_EQ(b.GetLast()->x, 4999);
    EXPECT_EQ(b.GetLast()->y, -4999);
}
