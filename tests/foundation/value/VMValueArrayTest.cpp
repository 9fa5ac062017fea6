/*
 * Exercises a growable array of reference-counted values, using a small test value whose key, tag
 * and destruction counter show which element sits where and whether the references balance. Arrays
 * are created with new and ended with Release, and elements are usually handed over so that the
 * array holds the only reference. The helpers read keys or tags back as vectors, so an order can
 * be compared in one step. The cases cover growth, removal, moves, sorted and unique insertion,
 * searches, range copies and reading from a stream that may be damaged.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/VMObject.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

// The id is a compile-time hash of the name. Equals checks it through IsKindOf before it casts.
constexpr uint32_t kTallyId = VMClassIdOf("Tally");

// A counted value with an integer key (its hash), a tag that tells equal keys apart, a stream
// record of its key, and a shared counter of destroyed tallies.
class Tally : public VMValue {
public:
    // A new value starts with one reference, the creator's. Adding it to an array makes a second,
    // so the creator calls Release afterwards to leave the array as the only holder.
    explicit Tally(int32_t key, int32_t tag = 0, int* destroyed = nullptr) : key(key), tag(tag), destroyed(destroyed) {}

    uint32_t GetClassId() const override { return kTallyId; }
    bool IsKindOf(uint32_t classId) const override { return classId == kTallyId; }
    uint32_t GetHash() const override { return static_cast<uint32_t>(key); }
    // A quarter of the key is exact in binary, so doubles can be compared with ==: key 7 gives
    // exactly 1.75.
    double GetVector() const override { return key / 4.0; }
    bool Equals(const VMBase* other) const override
    {
        return other && other->IsKindOf(kTallyId) && static_cast<const Tally*>(other)->key == key;
    }
    int Compare(const VMBase* other) const override
    {
        // Casts without asking for the class, so other must be a tally and not null. Comparing
        // instead of subtracting keeps keys that lie far apart from overflowing.
        const int32_t k = static_cast<const Tally*>(other)->key;
        return key < k ? -1 : (key > k ? 1 : 0);
    }
    // The tag grows by 100 with each generation, which tells a clone (100) from its source (0) and
    // from a clone of a clone (200).
    VMBase* Clone(bool) override { return new Tally(key, tag + 100, destroyed); }
    void Read(KRFile* file) override { key = file->ReadInt32(0); }
    bool Write(KRFile* file) const override { return file->WriteInt32(key); }
    int GetError() const override { return error; }
    void Destroy() override
    {
        // Counted before the delete, since the member is gone afterwards. The counter belongs to
        // the test and must outlive the tally.
        if (destroyed)
            ++*destroyed;
        delete this;
    }

    int32_t Refs() const { return refCount; }
    // Hands the creator's reference away, as callers do before an AddUnique that may drop it.
    void GiveAwayReference() { refCount = 0; }

    int32_t key;
    int32_t tag;
    int error = 0;

private:
    int* destroyed;
};

// A value array whose factory makes tallies with key -1.
class TallyArray : public VMValueArray {
public:
    // The array calls the factory for slots that are opened without a value. The key -1 makes such
    // elements easy to spot in Keys.
    TallyArray() : VMValueArray(&NewTally) {}
    static VMValue* NewTally() { return new Tally(-1); }

protected:
    // A protected destructor rules out arrays on the stack, so they can end only through Release.
    ~TallyArray() override = default;
};

// A plain value array without a factory.
class PlainArray : public VMValueArray {
public:
    PlainArray() = default;

protected:
    ~PlainArray() override = default;
};

// An unchecked cast, to be used only where the test itself stored tallies.
Tally* T(VMValue* v)
{
    return static_cast<Tally*>(v);
}

// An empty slot is listed as -999, a key no test uses, so that holes can be part of an expected
// list.
std::vector<int32_t> Keys(const VMValueArray* a)
{
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < a->GetCount(); i++)
        keys.push_back(a->GetAt(i) ? T(a->GetAt(i))->key : -999);
    return keys;
}

// Unlike Keys it reads the tag at once, so the array must not have empty slots.
std::vector<int32_t> Tags(const VMValueArray* a)
{
    std::vector<int32_t> tags;
    for (int32_t i = 0; i < a->GetCount(); i++)
        tags.push_back(T(a->GetAt(i))->tag);
    return tags;
}

// Adds tallies with the given keys; the array holds the only reference to each.
void Fill(VMValueArray* a, std::initializer_list<int32_t> keys, int* destroyed = nullptr)
{
    for (int32_t key : keys) {
        Tally* t = new Tally(key, 0, destroyed);
        a->Add(t);
        t->Release();
    }
}

// The element must be a string. A null one reads as "", so the path test asks IsNull before it
// comes here.
std::string Text(VMValue* v)
{
    VMString* s = static_cast<VMString*>(v);
    return s->GetData() ? std::string(s->GetData(), s->GetLength()) : std::string();
}

// Adds a new value and drops the creator's reference, so the array holds the only one.
void AddNew(VMValueArray* a, VMValue* v)
{
    a->Add(v);
    v->Release();
}

uint32_t KeyTimesTwo(VMValue* e, void*)
{
    return static_cast<uint32_t>(T(e)->key * 2);
}

} // namespace

TEST(VMValueArrayTest, SetSizeGrowsByTheStepRuleAndANegativeSizeKeepsRoom)
{
    int destroyed = 0;
    PlainArray* a = new PlainArray;
    Fill(a, {1, 2, 3}, &destroyed);
    // A negative size means count 0 with room for that many: the three elements are released, but
    // the capacity stays at 10 or more.
    EXPECT_TRUE(a->SetSize(-10));
    EXPECT_EQ(a->GetCount(), 0);
    EXPECT_GE(a->GetCapacity(), 10);
    EXPECT_EQ(destroyed, 3) << "the elements are released";

    PlainArray* b = new PlainArray;
    EXPECT_TRUE(b->SetSize(1));
    EXPECT_EQ(b->GetCapacity(), 1) << "the first block is exact";
    // One more slot is needed than the block has, and the step adds four: 1 + 4 = 5.
    EXPECT_TRUE(b->SetSize(2));
    EXPECT_EQ(b->GetCapacity(), 5) << "then at least four more";
    // Six slots would do, but the block grows by the 10 given here: 5 + 10 = 15.
    EXPECT_TRUE(b->SetSize(6, 10));
    EXPECT_EQ(b->GetCapacity(), 15) << "a growBy replaces the automatic step";
    EXPECT_EQ(b->GetAt(5), nullptr) << "no factory: new slots are null";
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be read as a wish for room.
    // It is refused and the six slots stay.
    EXPECT_FALSE(b->SetSize(INT32_MIN));
    EXPECT_EQ(b->GetCount(), 6);
    EXPECT_TRUE(b->FreeExtra());
    EXPECT_EQ(b->GetCapacity(), 6);
    // Clear gives up the block as well as the elements. FreeExtra then has nothing to shrink and
    // still reports success.
    b->Clear();
    EXPECT_EQ(b->GetCapacity(), 0);
    EXPECT_TRUE(b->FreeExtra());
    a->Release();
    b->Release();
}

TEST(VMValueArrayTest, StringArraySlotsHoldNewNullStrings)
{
    VMStringArray* a = new VMStringArray;
    VMString* s = new VMString("given");
    EXPECT_EQ(a->Add(s), 0);
    EXPECT_EQ(a->GetAt(0), s) << "Add stores the value, not a factory string";
    // Grow returns the index of the first new slot, here 1, right behind the added string.
    EXPECT_EQ(a->Grow(2), 1);
    ASSERT_EQ(a->GetCount(), 3);
    for (int32_t i = 1; i < 3; i++) {
        ASSERT_NE(a->GetAt(i), nullptr);
        EXPECT_TRUE(static_cast<VMString*>(a->GetAt(i))->IsNull());
    }
    // Storing at 5 in an array of three makes it six long, and slots 3 and 4 have to be filled on
    // the way.
    EXPECT_TRUE(a->SetAt(5, s));
    EXPECT_NE(a->GetAt(3), nullptr) << "the gap gets factory strings";
    EXPECT_EQ(a->GetAt(5), s);
    EXPECT_EQ(a->GetAt(-1), s) << "a negative index counts from the end";
    // Valid indexes for six elements run from -6 to 5. Outside that range GetAt gives null and
    // does not grow the array.
    EXPECT_EQ(a->GetAt(6), nullptr);
    EXPECT_EQ(a->GetAt(-7), nullptr);
    EXPECT_EQ(a->GetClassId(), VMClassId::kStringArray);
    EXPECT_TRUE(a->IsKindOf(VMClassId::kValueArray));
    EXPECT_FALSE(a->IsKindOf(VMClassId::kObjectArray));
    s->Release();
    a->Release();
}

TEST(VMValueArrayTest, EveryStoredElementHoldsOneReference)
{
    int destroyed = 0;
    PlainArray* a = new PlainArray;
    Tally* t = new Tally(7, 0, &destroyed);
    a->Add(t);
    a->InsertAt(0, t, 2);
    // One reference for the creator, one from Add and two from InsertAt with a count of 2. The
    // array counts slots, not distinct values.
    EXPECT_EQ(t->Refs(), 4);
    a->SetAtFast(1, t);
    EXPECT_EQ(t->Refs(), 4) << "storing an element over itself keeps its count";
    // Drops two of the three slots and with them two references. Storing null below gives back the
    // third and leaves an empty slot, so the test is the last holder.
    a->RemoveAt(0, 2);
    EXPECT_EQ(t->Refs(), 2);
    a->SetAt(0, nullptr);
    EXPECT_EQ(t->Refs(), 1);
    EXPECT_EQ(destroyed, 0);
    t->Release();
    EXPECT_EQ(destroyed, 1);
    a->Release();
}

TEST(VMValueArrayTest, RemoveAtRanges)
{
    struct Row {
        int32_t index, n;
        std::vector<int32_t> expected;
    };
    // A range that runs past the end removes nothing and is not cut: (1, 5) on four elements has
    // no effect. A count of -1 means up to the end. A negative index counts from the back, so (-1,
    // 1) takes the last one and (-1, 2) is too long again.
    const Row rows[] = {
        {1, 5, {0, 1, 2, 3}}, {1, -1, {0}},   {-1, 1, {0, 1, 2}},   {-1, 2, {0, 1, 2, 3}},
        {0, 0, {0, 1, 2, 3}}, {1, 2, {0, 3}}, {4, 1, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "RemoveAt(" << row.index << ", " << row.n << ")");
        int destroyed = 0;
        PlainArray* a = new PlainArray;
        Fill(a, {0, 1, 2, 3}, &destroyed);
        a->RemoveAt(row.index, row.n);
        EXPECT_EQ(Keys(a), row.expected);
        // The array held the only references, so the number destroyed must equal the number
        // removed.
        EXPECT_EQ(destroyed, 4 - static_cast<int>(row.expected.size()));
        a->Release();
    }
}

// The rotation used to lose the element after first and leave an empty slot on longer ranges.
TEST(VMValueArrayTest, RotateEndsMovesTheLastElementToTheFirstPlace)
{
    struct Row {
        int32_t first, last;
        std::vector<int32_t> expected;
    };
    // Both bounds belong to the range: with (1, 3) element 3 goes to index 1 and elements 1 and 2
    // move up by one. An equal or inverted pair does nothing, nor does a last index of 5 in an
    // array of five.
    const Row rows[] = {
        {0, 4, {4, 0, 1, 2, 3}}, {1, 3, {0, 3, 1, 2, 4}}, {1, 2, {0, 2, 1, 3, 4}},
        {2, 2, {0, 1, 2, 3, 4}}, {3, 1, {0, 1, 2, 3, 4}}, {0, 5, {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "RotateEnds(" << row.first << ", " << row.last << ")");
        PlainArray* a = new PlainArray;
        std::vector<Tally*> held;
        for (int32_t k = 0; k < 5; k++) {
            // The test keeps its own reference, so each element should read 2 in the end. A lost
            // element would read 1 and one stored twice 3, which the keys alone might not explain.
            held.push_back(new Tally(k));
            a->Add(held.back());
        }
        a->RotateEnds(row.first, row.last);
        EXPECT_EQ(Keys(a), row.expected);
        for (Tally* t : held) {
            EXPECT_EQ(t->Refs(), 2) << "element " << t->key << " keeps exactly one array reference";
            t->Release();
        }
        a->Release();
    }
}

TEST(VMValueArrayTest, MovesKeepEveryElement)
{
    PlainArray* a = new PlainArray;
    Fill(a, {0, 1, 2, 3});
    a->MoveToFront(2);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{2, 0, 1, 3}));
    a->MoveToFront(-1);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 2, 0, 1}));
    // The target comes first and the source second: the element at 0, key 3, goes to index 3 and
    // the others close up. In the next call the element at 3 goes to index 1.
    a->Move(3, 0);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{2, 0, 1, 3}));
    a->Move(1, 3);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{2, 3, 0, 1}));
    a->Swap(0, 3);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 3, 0, 2}));
    // An index outside the four elements makes Swap and Move do nothing.
    a->Swap(0, 4);
    a->Move(0, 9);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 3, 0, 2}));
    a->CopyWithin(0, 2, 5);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 3, 0, 2})) << "from + n past the end: nothing";
    // The target is again the first argument: three elements from 0 go to 1. The ranges overlap,
    // so the copy must not read slots it has already overwritten, or key 1 would fill the array.
    // The former last element, key 2, is dropped.
    a->CopyWithin(1, 0, 3);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 1, 3, 0})) << "overlapping copy upward";
    EXPECT_EQ(T(a->GetFirst())->key, 1);
    EXPECT_EQ(T(a->GetLast())->key, 0);
    EXPECT_EQ(T(a->GetAtFast(-2))->key, 3);
    a->Release();
}

TEST(VMValueArrayTest, AddSortedUsesTheInterpolatedPlace)
{
    struct Row {
        int32_t key;
        int32_t index;
    };
    // An equal key goes behind the one already there: 20 gets index 2, 10 gets 1 and 30 gets 3.
    // The other keys cover the places in front, behind and between.
    const Row rows[] = {{20, 2}, {5, 0}, {35, 3}, {10, 1}, {30, 3}, {25, 2}, {15, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        PlainArray* a = new PlainArray;
        Fill(a, {10, 20, 30});
        Tally* t = new Tally(row.key);
        EXPECT_EQ(a->AddSorted(t, true), row.index);
        EXPECT_EQ(a->GetAt(row.index), t);
        t->Release();
        a->Release();
    }
}

// Equal keys keep their insertion order, in both directions and with either key kind.
TEST(VMValueArrayTest, SortedInsertionMatchesAStableSort)
{
    // The four rounds are the combinations of two choices: odd kinds sort descending, and 2 and 3
    // use the double key.
    for (int kind = 0; kind < 4; kind++) {
        const bool ascending = kind % 2 == 0;
        const bool byDouble = kind >= 2;
        SCOPED_TRACE(testing::Message() << (ascending ? "ascending" : "descending") << (byDouble ? " double" : ""));
        PlainArray* a = new PlainArray;
        std::vector<std::pair<int32_t, int32_t>> reference;
        uint32_t seed = 12345;
        // 300 elements share 50 possible keys, so there must be many equal ones, and the tag
        // records the order in which they came.
        for (int32_t tag = 0; tag < 300; tag++) {
            // A generator with a fixed start value gives the same keys in each run. The low bits
            // of such a generator repeat quickly, so the key is taken from bit 16 upward.
            seed = seed * 1103515245u + 12345u;
            const int32_t key = static_cast<int32_t>((seed >> 16) % 50);
            Tally* t = new Tally(key, tag);
            const int32_t at = byDouble
                ? a->AddSortedByDouble(t, ascending, [](VMValue* e, void*) { return T(e)->GetVector(); })
                : a->AddSorted(t, ascending);
            EXPECT_EQ(a->GetAt(at), t);
            t->Release();
            reference.push_back({key, tag});
        }
        // Descending order uses > and does not reverse an ascending result. A reversal would turn
        // round the order of equal keys, which is what the tags check.
        std::stable_sort(reference.begin(), reference.end(), [ascending](const auto& x, const auto& y) {
            return ascending ? x.first < y.first : x.first > y.first;
        });
        std::vector<int32_t> keys, tags;
        for (const auto& r : reference) {
            keys.push_back(r.first);
            tags.push_back(r.second);
        }
        EXPECT_EQ(Keys(a), keys);
        EXPECT_EQ(Tags(a), tags);
        a->Release();
    }
}

TEST(VMValueArrayTest, KeySearchesInSortedArrays)
{
    PlainArray* up = new PlainArray;
    Fill(up, {1, 3, 5, 7, 9, 11});
    PlainArray* down = new PlainArray;
    Fill(down, {11, 9, 7, 5, 3, 1});
    struct Row {
        uint32_t key;
        int32_t upIndex, downIndex;
    };
    // The absent keys cover the three ways to miss: 4 lies between elements, 0 below all of them
    // and 12 above.
    const Row rows[] = {{1, 0, 5}, {11, 5, 0}, {7, 3, 2}, {4, -1, -1}, {0, -1, -1}, {12, -1, -1}, {9, 4, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The flag must match the order the array is really in, since both sorted searches choose
        // their direction by it. FindKey below looks at the elements without needing an order.
        EXPECT_EQ(up->FindKeySorted(row.key, true), row.upIndex);
        EXPECT_EQ(up->FindKeyBinary(row.key, true), row.upIndex);
        EXPECT_EQ(down->FindKeySorted(row.key, false), row.downIndex);
        EXPECT_EQ(down->FindKeyBinary(row.key, false), row.downIndex);
        EXPECT_EQ(up->FindKey(row.key), row.upIndex);
    }
    // The function doubles each key, so 14 is found at the element with key 7, index 3.
    EXPECT_EQ(up->FindKey(14, &KeyTimesTwo), 3) << "a key function replaces GetHash";
    EXPECT_EQ(T(up->GetByKeySorted(9, true))->key, 9);
    EXPECT_EQ(up->GetByKey(4), nullptr);
    // 1.75 is 7 / 4, again the element at index 3.
    EXPECT_EQ(up->FindDouble(1.75, [](VMValue* e, void*) { return T(e)->GetVector(); }), 3);

    PlainArray* empty = new PlainArray;
    EXPECT_EQ(empty->FindKeySorted(1, true), -1);
    EXPECT_EQ(empty->FindKeyBinary(1, true), -1);
    empty->Release();
    up->Release();
    down->Release();
}

TEST(VMValueArrayTest, InsertKeySlotOpensAFactorySlot)
{
    TallyArray* a = new TallyArray;
    // The returned slot holds a factory element with key -1. The caller must set the real key
    // before the next call, as later searches rely on the order; each step here does so.
    EXPECT_EQ(a->InsertKeySlot(10, true), 0);
    T(a->GetAt(0))->key = 10;
    EXPECT_EQ(a->InsertKeySlot(30, true), 1);
    T(a->GetAt(1))->key = 30;
    EXPECT_EQ(a->InsertKeySlot(5, true), 0);
    T(a->GetAt(0))->key = 5;
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{5, 10, 30}));
    EXPECT_EQ(a->InsertKeySlot(20, true), 2);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{5, 10, -1, 30})) << "the new slot holds a factory element";
    a->Release();
}

TEST(VMValueArrayTest, SortsAreSelectionSorts)
{
    PlainArray* a = new PlainArray;
    Fill(a, {3, 1, 2});
    // The result tells whether anything moved: true for 3, 1, 2, and false on the second call,
    // when the array is already in order.
    EXPECT_TRUE(a->Sort(true));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(a->Sort(true));
    EXPECT_TRUE(a->SortByKey(false));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 2, 1}));
    // Fill appends, so the array is now 3, 2, 1, 9, 0.
    Fill(a, {9, 0});
    // The last two arguments bound the sort. The 3 in front and the 0 at the end stay out of
    // order, which shows that they were not touched.
    EXPECT_TRUE(a->Sort(true, nullptr, nullptr, 1, 3));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 1, 2, 9, 0})) << "only the range moves";
    // Sorts by the remainder of key / 3, highest first. The 2 has remainder 2 and swaps places
    // with the 3 at the front; then comes the 1, and 3, 9 and 0 all have remainder 0 and stay
    // where they are.
    EXPECT_TRUE(a->Sort(false, [](VMValue* x, VMValue* y, void*) { return T(x)->key % 3 - T(y)->key % 3; }));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{2, 1, 3, 9, 0}));
    a->Release();
}

TEST(VMValueArrayTest, PredicateSearches)
{
    PlainArray* a = new PlainArray;
    Fill(a, {4, 8, 15, 16});
    // The remainder serves as the answer: 1 for an odd key is a match, 0 means go on. Only 15 is
    // odd, so both directions end at index 2.
    auto odd = [](VMValue* e, void*) { return T(e)->key % 2; };
    EXPECT_EQ(a->FindIf(odd, nullptr), 2);
    EXPECT_EQ(a->FindLastIf(odd, nullptr), 2);
    EXPECT_EQ(a->FindIf([](VMValue*, void*) { return -1; }, nullptr), -1) << "a negative result stops at once";
    int calls = 0;
    // The function counts its calls through the user pointer. A single call proves that the search
    // ended at the first negative answer and did not merely report -1 after trying all four.
    a->FindIf(
        [](VMValue*, void* user) {
            ++*static_cast<int*>(user);
            return -1;
        },
        &calls);
    EXPECT_EQ(calls, 1);

    // Lives on the stack, so it may be used only for comparing. Stored in an array it could reach
    // Destroy, which deletes it.
    Tally probe(15);
    EXPECT_EQ(a->FindEqual(&probe), 2);
    EXPECT_EQ(a->FindCompare(&probe), 2);
    // The comparison answers -1 at key 8, index 1. The search gives up there and never reaches the
    // 15 that would be equal.
    EXPECT_EQ(a->FindEqual(&probe, [](VMValue*, VMValue* e, void*) { return T(e)->key == 8 ? -1 : 0; }), -1);
    EXPECT_EQ(a->FindEqual(nullptr), -1);
    EXPECT_TRUE(a->ContainsEqual(&probe));
    EXPECT_FALSE(a->Contains(&probe)) << "Contains asks for the very object";
    EXPECT_TRUE(a->Contains(a->GetAt(1)));
    EXPECT_EQ(a->IndexOf(a->GetAt(3)), 3);
    // The same object is now in slots 0 and 4, and LastIndexOf finds the later one.
    a->Add(a->GetAt(0));
    EXPECT_EQ(a->LastIndexOf(a->GetAt(0)), 4);
    EXPECT_EQ(a->RemoveEqual(&probe), 2);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{4, 8, 16, 4}));
    a->Release();
}

TEST(VMValueArrayTest, UniqueAndReplacingInsertion)
{
    int destroyed = 0;
    PlainArray* a = new PlainArray;
    Fill(a, {1, 2, 3});
    Tally* duplicate = new Tally(2, 0, &destroyed);
    // The count is set to 0 without destroying the value, so the array decides its fate. The
    // result 1 is the index of the equal element that stayed, and the pointer is dead afterwards.
    duplicate->GiveAwayReference();
    EXPECT_EQ(a->AddUnique(duplicate), 1);
    EXPECT_EQ(destroyed, 1) << "a value nobody holds is dropped when an equal element exists";
    Tally* fresh = new Tally(4);
    EXPECT_EQ(a->InsertUnique(0, fresh), 0);
    fresh->Release();
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{4, 1, 2, 3}));

    Tally* replacement = new Tally(2, 7);
    // The position 0 counts only when no equal element exists. Key 2 is already at index 2, so the
    // new object takes that slot.
    EXPECT_EQ(a->InsertOrReplace(0, replacement), 2);
    EXPECT_EQ(a->GetAt(2), replacement);
    replacement->Release();

    PlainArray* more = new PlainArray;
    Fill(more, {9, 1, 8});
    // Key 1 is present and is skipped. 9 and 8 go in at 1 and 2; inserting both at index 1 would
    // have turned their order round.
    EXPECT_TRUE(a->InsertUniqueAll(1, more));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{4, 9, 8, 1, 2, 3})) << "new elements keep their order";
    // All three keys now exist, so nothing is inserted and the count stays. The slots at 1 and 3
    // change from equal elements to the very objects in more.
    EXPECT_TRUE(a->InsertOrReplaceAll(0, more));
    EXPECT_EQ(a->GetAt(1), more->GetAt(0));
    EXPECT_EQ(a->GetAt(3), more->GetAt(1));

    PlainArray* sorted = new PlainArray;
    EXPECT_TRUE(sorted->AddSortedUniqueAll(more, true, nullptr, nullptr, nullptr, nullptr));
    // The second call finds every key present and adds nothing.
    EXPECT_TRUE(sorted->AddSortedUniqueAll(more, true, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Keys(sorted), (std::vector<int32_t>{1, 8, 9}));
    Tally* eight = new Tally(8, 5);
    EXPECT_EQ(sorted->AddSortedOrReplace(eight, true, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(sorted->GetAt(1), eight);
    eight->Release();
    // The array grows while it is also the source. The walk has to cover only the three original
    // elements, not the ones it is adding.
    EXPECT_TRUE(sorted->AddSortedAll(sorted, true));
    EXPECT_EQ(Keys(sorted), (std::vector<int32_t>{1, 1, 8, 8, 9, 9})) << "an array may be added to itself";
    sorted->Release();
    more->Release();
    a->Release();
}

TEST(VMValueArrayTest, RangesAndClones)
{
    PlainArray* src = new PlainArray;
    Fill(src, {0, 1, 2, 3, 4});
    PlainArray* a = new PlainArray;
    // The two numbers are the first and last index, both included, unlike the start and count used
    // for strings: 1 to 3 gives three elements.
    EXPECT_TRUE(a->Assign(src, 1, 3));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(a->GetAt(0), src->GetAt(1)) << "Assign shares the elements";
    // The result is the index of the first element added, which is the old count. With nothing to
    // add it is the plain count, 5 in the next call but one.
    EXPECT_EQ(a->AppendRange(src, 3, -1), 3);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 2, 3, 3, 4}));
    EXPECT_EQ(a->AppendRange(src, 9, -1), 5) << "a range past the end appends nothing";
    EXPECT_EQ(a->AppendRange(a, 0, 1), 5);
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 2, 3, 3, 4, 1, 2}));
    // Source and target are the same, so the elements at 2 to 4 must stay alive while the old
    // content goes.
    EXPECT_TRUE(a->Assign(a, 2, 4));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 3, 4}));
    // A start behind the last element is no error: the target is emptied.
    EXPECT_TRUE(a->Assign(src, 7, 9));
    EXPECT_EQ(a->GetCount(), 0);

    // Moves elements instead of sharing them: they leave src, and what the target held before is
    // replaced.
    EXPECT_TRUE(a->TakeRange(src, 3, 1));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{1})) << "an inverted range takes the element at last";
    EXPECT_EQ(Keys(src), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_TRUE(a->TakeRange(src, 2, -1));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(Keys(src), (std::vector<int32_t>{0, 2}));

    EXPECT_TRUE(a->AssignClones(src, false));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{0, 2}));
    EXPECT_NE(a->GetAt(0), src->GetAt(0));
    EXPECT_EQ(T(a->GetAt(0))->tag, 100);
    EXPECT_EQ(T(a->GetAt(0))->Refs(), 1) << "a clone carries only the array's reference";
    // Each element is replaced by a clone of itself, which brings the tag to 200. The old one has
    // to live until its clone exists.
    EXPECT_TRUE(a->AssignClones(a, false));
    EXPECT_EQ(T(a->GetAt(1))->tag, 200);

    // Inserting an array into itself at 1 splits the source: 0, then the old pair 0 and 2, then
    // the 2 that was moved back.
    EXPECT_TRUE(a->InsertArray(1, a));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{0, 0, 2, 2}));
    VMValue* items[] = {src->GetAt(1), nullptr};
    // Four elements are present and the position is 9, so slots 4 to 8 stay empty. Then come the
    // two items, the second of them null, for 11 slots in all.
    EXPECT_TRUE(a->InsertItems(9, items, 2));
    EXPECT_EQ(Keys(a), (std::vector<int32_t>{0, 0, 2, 2, -999, -999, -999, -999, -999, 2, -999}));
    // A negative index does not count from the end when inserting, as it does for GetAt, and is
    // refused. Opening zero slots also gives -1.
    EXPECT_EQ(a->InsertAt(-1, items[0]), -1);
    EXPECT_EQ(a->InsertSlots(2, 0), -1);
    src->Release();
    a->Release();
}

TEST(VMValueArrayTest, ValueModelAnswers)
{
    PlainArray* a = new PlainArray;
    PlainArray* b = new PlainArray;
    Fill(a, {1, 2});
    Fill(b, {1, 2});
    EXPECT_TRUE(a->Equals(b)) << "elements compare by Equals";
    // The extra empty slot makes the counts differ. Once both arrays have one, the two null slots
    // count as equal.
    b->Add(nullptr);
    EXPECT_FALSE(a->Equals(b));
    a->Add(nullptr);
    EXPECT_TRUE(a->Equals(b));
    // Both arrays compared here are empty, so the class is the only thing that can tell them
    // apart.
    VMStringArray* strings = new VMStringArray;
    PlainArray* none = new PlainArray;
    EXPECT_FALSE(strings->Equals(none)) << "classes differ";
    none->Release();
    EXPECT_TRUE(a->IsArray());
    EXPECT_FALSE(a->IsScalar());
    EXPECT_EQ(a->GetError(), 0);
    // The array keeps no error of its own here: it reports the one found in its second element.
    T(a->GetAt(1))->error = 5;
    EXPECT_EQ(a->GetError(), 5);

    AddNew(strings, new VMString("s"));
    VMObject* object = new VMObject;
    strings->Add(object);
    EXPECT_EQ(strings->GetError(), -1);
    VMString* text = a->ToString();
    EXPECT_FALSE(text->IsNull());
    EXPECT_EQ(text->GetLength(), 0);
    text->Release();

    // The elements are shared and not cloned, so both arrays hold the same objects afterwards.
    EXPECT_TRUE(b->Copy(a));
    EXPECT_EQ(b->GetAt(0), a->GetAt(0));
    EXPECT_FALSE(b->Copy(object)) << "a value that is not an array is not copied";
    EXPECT_EQ(b->GetCount(), 3);
    object->Release();
    a->Release();
    b->Release();
    strings->Release();
}

TEST(VMValueArrayTest, StreamRoundTripsAndBoundedCounts)
{
    TallyArray* a = new TallyArray;
    for (int32_t key : {5, -3, 70000}) {
        Tally* t = new Tally(key);
        a->Add(t);
        t->Release();
    }
    KRMemoryFile file;
    ASSERT_TRUE(file.Create(64, false));
    ASSERT_TRUE(a->Write(&file));
    // A 4-byte count and three 4-byte keys: 4 + 3 * 4 = 16.
    EXPECT_EQ(file.GetSize(), 16);
    // Writing leaves the position at the end, and reading starts from the current position.
    ASSERT_TRUE(file.Rewind());
    TallyArray* b = new TallyArray;
    b->Read(&file);
    EXPECT_EQ(file.ok, 1);
    EXPECT_EQ(Keys(b), (std::vector<int32_t>{5, -3, 70000}));

    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The second row claims 0x7FFFFFFF elements with 8 bytes left; such a count must be refused by
    // comparing it with the data, not by trying to make room. In the third row the first element
    // is complete and the second breaks off after two bytes, so the failure comes halfway through.
    const Row bad[] = {
        {"count -1", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
        {"count larger than the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"truncated element", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0}},
        {"no count", {2, 0}},
    };
    for (const Row& row : bad) {
        SCOPED_TRACE(row.what);
        KRMemoryFile in;
        ASSERT_TRUE(in.Attach(row.bytes.data(), 0, static_cast<int32_t>(row.bytes.size())));
        // b is filled from the round trip above. New elements therefore have to be read completely
        // before they replace the old ones.
        b->Read(&in);
        EXPECT_EQ(in.ok, 0);
        EXPECT_EQ(Keys(b), (std::vector<int32_t>{5, -3, 70000})) << "a failed read leaves the array as it was";
    }
    KRMemoryFile failed;
    const uint8_t zero[] = {0, 0, 0, 0};
    ASSERT_TRUE(failed.Attach(zero, 0, 4));
    // The four bytes would be a valid empty array, so only the flag on entry can be the cause.
    // This case differs from the rows above, where the old content stays.
    failed.ok = 0;
    b->Read(&failed);
    EXPECT_EQ(b->GetCount(), 0) << "a stream failed on entry empties the array";

    // Strings and objects have no record: only an empty array streams.
    VMStringArray* strings = new VMStringArray;
    KRMemoryFile out;
    ASSERT_TRUE(out.Create(16, false));
    EXPECT_TRUE(strings->Write(&out));
    ASSERT_TRUE(out.Rewind());
    // Added before the read so that the count of 0 has something to clear.
    AddNew(strings, new VMString("x"));
    strings->Read(&out);
    EXPECT_EQ(out.ok, 1);
    EXPECT_EQ(strings->GetCount(), 0);
    AddNew(strings, new VMString("x"));
    EXPECT_FALSE(strings->Write(&out));

    // A count of 1 followed by four zero bytes, so there is enough data and the failure comes from
    // the element, not from a short stream.
    const uint8_t one[] = {1, 0, 0, 0, 0, 0, 0, 0};
    KRMemoryFile in;
    ASSERT_TRUE(in.Attach(one, 0, 8));
    strings->Read(&in);
    EXPECT_EQ(in.ok, 0) << "a string element cannot read itself";
    EXPECT_EQ(strings->GetCount(), 1);
    VMObjectArray* objects = new VMObjectArray;
    KRMemoryFile again;
    ASSERT_TRUE(again.Attach(one, 0, 8));
    objects->Read(&again);
    EXPECT_EQ(again.ok, 0) << "no factory: no element to read into";
    KRMemoryFile objectsOut;
    ASSERT_TRUE(objectsOut.Create(16, false));
    EXPECT_TRUE(objects->Write(&objectsOut));
    EXPECT_EQ(objectsOut.GetSize(), 4);
    AddNew(objects, new VMObject);
    EXPECT_FALSE(objects->Write(&objectsOut)) << "an object has no record";
    ASSERT_TRUE(objectsOut.Rewind());
    // The refused Write did not spoil the record at the front: its count of 0 is read back, and
    // the array loses its object.
    objects->Read(&objectsOut);
    EXPECT_EQ(objectsOut.ok, 1);
    EXPECT_EQ(objects->GetCount(), 0) << "the empty record reads back empty";
    PlainArray* holes = new PlainArray;
    holes->Add(nullptr);
    // An empty slot has nothing to write itself, so the array cannot be stored either.
    EXPECT_FALSE(holes->Write(&out));

    holes->Release();
    objects->Release();
    strings->Release();
    a->Release();
    b->Release();
}

TEST(VMValueArrayTest, ObjectArrayFindsByName)
{
    VMObjectArray* a = new VMObjectArray;
    VMString layer("Layer"), other("Other");
    for (const VMString* name : {&layer, &other, &layer}) {
        VMObject* o = new VMObject(name);
        a->Add(o);
        o->Release();
    }
    AddNew(a, new VMString("Layer"));
    VMString upper("LAYER");
    EXPECT_EQ(a->FindByName(&layer), 0);
    // The second argument is the index after which the search goes on, so passing the last hit
    // finds the next one: after 0 comes 2.
    EXPECT_EQ(a->FindByName(&layer, 0), 2);
    EXPECT_EQ(a->FindByName(&layer, 2), -1) << "a string element is not an object";
    EXPECT_EQ(a->FindByName(&upper), -1);
    EXPECT_EQ(a->FindByNameNoCase(&upper), 0);
    EXPECT_EQ(a->FindByNameNoCase(&upper, 0), 2);
    // The name hash ignores case, so a search by key cannot tell "Layer" from "LAYER", whereas
    // FindByName can.
    EXPECT_EQ(a->FindKey(layer.GetTextHash()), 0) << "the key of an object is its name hash";
    EXPECT_EQ(a->GetClassId(), VMClassId::kObjectArray);
    a->Release();
}

TEST(VMValueArrayTest, SplitPathPieces)
{
    struct Row {
        const char* path;
        bool result;
        std::vector<std::string> pieces; // "<none>" marks an element without text
    };
    // Each "/" ends a piece, and a piece without characters becomes a null string. After a final
    // "/" no further piece is added, so "a/" gives one. An empty path gives no pieces and the
    // result false.
    const Row rows[] = {
        {"a/b", true, {"a", "b"}},
        {"/a", true, {"<none>", "a"}},
        {"a//b", true, {"a", "<none>", "b"}},
        {"a/", true, {"a"}},
        {"", false, {}},
        // A lead byte takes the byte after it, even a '/'.
        {"\x95/\x5C/b", true, {"\x95/\x5C", "b"}},
    };
    // One array serves all rows, so each call must also clear the pieces of the row before.
    VMStringArray* a = new VMStringArray;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        VMString path(row.path);
        EXPECT_EQ(a->SplitPath(&path), row.result);
        std::vector<std::string> pieces;
        for (int32_t i = 0; i < a->GetCount(); i++) {
            VMString* s = static_cast<VMString*>(a->GetAt(i));
            pieces.push_back(s->IsNull() ? "<none>" : Text(s));
        }
        EXPECT_EQ(pieces, row.pieces);
    }
    VMString withZero;
    // The length of 7 takes in the zero byte at index 3, which a plain text argument could not
    // carry. The pieces are "a" and "b", and "c/d" is ignored.
    withZero.SetBuffer(reinterpret_cast<const uint8_t*>("a/b\0c/d"), 7, 0, nullptr);
    EXPECT_TRUE(a->SplitPath(&withZero));
    EXPECT_EQ(a->GetCount(), 2) << "a zero byte ends the path";
    EXPECT_FALSE(a->SplitPath(nullptr));
    a->Release();
}
