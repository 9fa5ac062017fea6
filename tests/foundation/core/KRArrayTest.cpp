#include "foundation/core/KRArray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRString.h"

namespace {

// An array whose Alloc can be told to refuse, and which records what it was asked for.
template <class T, class ArgT = const T&>
class RefusingArray : public KRArray<T, ArgT> {
public:
    void* Alloc(int bytes) override
    {
        requests.push_back(bytes);
        if (refuse)
            return nullptr;
        return KRArray<T, ArgT>::Alloc(bytes);
    }

    bool refuse = false;
    std::vector<int> requests;
};

// Counts live instances, so that every constructed element is destroyed exactly once.
struct Tracked {
    static int live;
    int value = 7;
    Tracked() { live++; }
    Tracked(const Tracked& other) : value(other.value) { live++; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { live--; }
};
int Tracked::live = 0;

std::vector<int> Values(const KRArray<int>& a)
{
    return std::vector<int>(a.GetData(), a.GetData() + a.GetCount());
}

void Fill(KRArray<int>& a, int n)
{
    for (int i = 0; i < n; i++)
        a.Add(i);
}

std::string Text(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

} // namespace

TEST(KRArray, GrowthOneAtATime)
{
    KRArray<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 200; i++) {
        const int before = a.GetCapacity();
        const int count = a.GetCount();
        ASSERT_EQ(a.Add(i), i);
        if (a.GetCapacity() == before)
            continue;
        capacities.push_back(a.GetCapacity());
        if (count > 0) {
            // The automatic step: count / 8, at least 4.
            const int step = count / 8 < 4 ? 4 : count / 8;
            EXPECT_EQ(a.GetCapacity(), before + step) << "at count " << count;
        }
    }
    ASSERT_GE(capacities.size(), 4u);
    EXPECT_EQ(capacities[0], 1);
    EXPECT_EQ(capacities[1], 5);
    EXPECT_EQ(capacities[2], 9);
    EXPECT_EQ(capacities[3], 13);
    for (int i = 0; i < a.GetCount(); i++)
        ASSERT_EQ(a[i], i);
}

TEST(KRArray, GrowthSteps)
{
    const struct {
        int start;
        int expected; // capacity after one more element
    } rows[] = {{100, 112}, {20000, 21024}, {9000, 10024}, {39, 43}, {48, 54}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        KRArray<int> a;
        ASSERT_TRUE(a.SetSize(row.start));
        EXPECT_EQ(a.GetCapacity(), row.start); // the first buffer is exactly the size asked
        a.Add(1);
        EXPECT_EQ(a.GetCapacity(), row.expected);
        EXPECT_EQ(a.GetCount(), row.start + 1);
    }

    // A given step replaces the rule, and a request beyond the step is taken whole.
    KRArray<int> stepped;
    stepped.SetSize(0, 10);
    stepped.Add(1);
    stepped.Add(2);
    EXPECT_EQ(stepped.GetCapacity(), 11);
    stepped.SetSize(50);
    EXPECT_EQ(stepped.GetCapacity(), 50);
}

TEST(KRArray, SizeChangesKeepTheBuffer)
{
    KRArray<int> a;
    Fill(a, 10);
    int* data = a.GetData();
    const int capacity = a.GetCapacity();
    ASSERT_TRUE(a.SetSize(0));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), capacity);
    ASSERT_TRUE(a.SetSize(capacity));
    EXPECT_EQ(a.GetData(), data);
    // Slots that come back into use are in the default state again.
    for (int i = 0; i < capacity; i++)
        EXPECT_EQ(a[i], 0) << i;

    KRArray<int> reserved;
    ASSERT_TRUE(reserved.SetSize(-10));
    EXPECT_EQ(reserved.GetCount(), 0);
    EXPECT_EQ(reserved.GetCapacity(), 10);
    data = reserved.GetData();
    Fill(reserved, 10);
    EXPECT_EQ(reserved.GetData(), data);

    a.RemoveAll();
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.SetSize(0, 6);
    a.RemoveAll();
    EXPECT_EQ(a.GetGrowStep(), 6);

    // Release drops the storage record with its step: the next growth follows the automatic rule
    // (at least 4) rather than the step of 6 set before.
    a.Release();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.Add(5), 0);
    EXPECT_EQ(a.Add(6), 1);
    EXPECT_EQ(a.GetCapacity(), 5);
}

TEST(KRArray, RefusedGrowthLeavesTheArrayAsItWas)
{
    RefusingArray<KRString, KRString> a;
    const char* names[] = {"one", "two", "three", "four", "five"};
    for (const char* name : names)
        a.Add(KRString(name));
    KRString* data = a.GetData();
    const int capacity = a.GetCapacity();
    a.refuse = true;

    EXPECT_EQ(a.Add(KRString("six")), -1);
    EXPECT_EQ(a.InsertAt(1, KRString("six")), -1);
    EXPECT_EQ(a.InsertAt(50, KRString("six"), 2), -1);
    EXPECT_FALSE(a.SetSize(capacity + 1));
    EXPECT_FALSE(a.SetSize(-(capacity + 1)));
    KRArray<KRString, KRString> longer;
    for (int i = 0; i < 20; i++)
        longer.Add(KRString("x"));
    EXPECT_FALSE(a.Copy(longer));

    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a.GetCapacity(), capacity);
    ASSERT_EQ(a.GetCount(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Text(a[i]), names[i]);

    // Within the capacity nothing is allocated, so a refusing allocator does not matter.
    a.Remove(-1);
    EXPECT_EQ(a.Add(KRString("six")), 4);
    EXPECT_EQ(Text(a[4]), "six");
}

TEST(KRArray, ByteCountsPast32BitsFailTheGrowth)
{
    struct Mebibyte {
        char bytes[1 << 20];
    };
    RefusingArray<Mebibyte> a;
    a.refuse = true;
    // 2048 MiB is one byte past what a 32-bit size holds: no short buffer may be asked for.
    EXPECT_FALSE(a.SetSize(2048));
    EXPECT_FALSE(a.SetSize(-2048));
    EXPECT_FALSE(a.SetSize(INT_MIN));
    EXPECT_TRUE(a.requests.empty());
    // 2047 MiB fits and is asked for whole.
    EXPECT_FALSE(a.SetSize(2047));
    ASSERT_EQ(a.requests.size(), 1u);
    EXPECT_EQ(a.requests[0], 2047 * (1 << 20));

    RefusingArray<int> ints;
    ints.refuse = true;
    EXPECT_FALSE(ints.SetSize(INT_MAX / 4 + 1));
    EXPECT_TRUE(ints.requests.empty());
    EXPECT_EQ(ints.GetCount(), 0);
}

TEST(KRArray, RemoveAtRules)
{
    const struct {
        int index;
        int n;
        std::vector<int> expected;
    } rows[] = {
        {-1, 2, {0, 1, 2}},        // the last two
        {3, -1, {0, 1, 2}},        // from index 3 to the end
        {2, 10, {0, 1, 2, 3, 4}},  // past the end: nothing
        {-1, -1, {0, 1, 2, 3}},    // the last one
        {1, 2, {0, 3, 4}},
        {0, 5, {}},
        {-1, 6, {0, 1, 2, 3, 4}},  // would start before 0
        {5, 1, {0, 1, 2, 3, 4}},
        {4, 0, {0, 1, 2, 3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.index << ", " << row.n);
        KRArray<int> a;
        Fill(a, 5);
        a.RemoveAt(row.index, row.n);
        EXPECT_EQ(Values(a), row.expected);
    }

    KRArray<int> never;
    never.RemoveAt(-1, 2);
    never.Remove(-1);
    EXPECT_EQ(never.GetCount(), 0);

    KRArray<int> a;
    Fill(a, 5);
    a.Remove(-1);
    a.Remove(4);
    a.Remove(1);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 2, 3}));
}

TEST(KRArray, ClassElementsAreBuiltAndDestroyedOnce)
{
    Tracked::live = 0;
    {
        KRArray<Tracked> a;
        a.SetSize(3);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(a[2].value, 7);
        a[0].value = 1;
        a[1].value = 2;
        a[2].value = 3;
        for (int i = 0; i < 20; i++)
            a.Add(a[i % 3]);
        EXPECT_EQ(Tracked::live, 23);
        a.RemoveAt(1, 5);
        EXPECT_EQ(Tracked::live, 18);
        // The elements repeat 1, 2, 3; removing five from index 1 leaves 1, 1, 2, 3, ...
        EXPECT_EQ(a[0].value, 1);
        EXPECT_EQ(a[1].value, 1);
        EXPECT_EQ(a[2].value, 2);
        a.InsertAt(2, a[0], 4);
        EXPECT_EQ(Tracked::live, 22);
        a.SetSize(-30);
        EXPECT_EQ(Tracked::live, 0);
        a.SetSize(4);
        EXPECT_EQ(Tracked::live, 4);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(KRArray, InsertAt)
{
    KRArray<int> a;
    a.Add(1);
    a.Add(2);
    EXPECT_EQ(a.InsertAt(5, 9), 5);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 0, 0, 0, 9}));

    KRArray<int> b;
    b.Add(1);
    b.Add(2);
    EXPECT_EQ(b.InsertAt(1, 7, 3), 1);
    EXPECT_EQ(Values(b), (std::vector<int>{1, 7, 7, 7, 2}));
    EXPECT_EQ(b.InsertAt(0, 5, 0), -1);
    EXPECT_EQ(b.InsertAt(0, 5, -2), -1);
    EXPECT_EQ(b.InsertAt(0, 5), 0);
    EXPECT_EQ(Values(b), (std::vector<int>{5, 1, 7, 7, 7, 2}));
}

// A value handed in by reference may be an element of the array itself; the growth that frees the
// old buffer, or the move that shifts it, must not change what is inserted.
TEST(KRArray, ValueFromTheSameArray)
{
    KRArray<KRString> a;
    a.Add(KRString("a"));
    ASSERT_EQ(a.GetCapacity(), 1);
    a.Add(a[0]);
    a.InsertAt(0, a[1]);
    a.InsertAt(1, a[2], 3);
    ASSERT_EQ(a.GetCount(), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(Text(a[i]), "a") << i;

    KRArray<KRString> b;
    b.Add(KRString("x"));
    b.Add(KRString("y"));
    b.InsertAt(0, b[1]);
    EXPECT_EQ(Text(b[0]), "y");
    EXPECT_EQ(Text(b[1]), "x");
    EXPECT_EQ(Text(b[2]), "y");
}

TEST(KRArray, Copy)
{
    KRArray<int> target;
    Fill(target, 3);
    KRArray<int> never;
    EXPECT_TRUE(target.Copy(never));
    EXPECT_EQ(target.GetCount(), 0);

    KRArray<int> source;
    Fill(source, 4);
    target = source;
    EXPECT_EQ(Values(target), Values(source));
    EXPECT_NE(target.GetData(), source.GetData());

    // Arrays of arrays copy deeply.
    KRArray<KRArray<unsigned short>> outer;
    outer.SetSize(2);
    outer[1].Add(10);
    KRArray<KRArray<unsigned short>> copy(outer);
    copy[1][0] = 20;
    copy[1].Add(30);
    EXPECT_EQ(outer[1].GetCount(), 1);
    EXPECT_EQ(outer[1][0], 10);
    EXPECT_EQ(copy[1].GetCount(), 2);
}

namespace {

int StopAtC(KRString value, KRString element, int)
{
    if (element.Compare(KRString("c")) == 0)
        return -1;
    return element.CompareNoCase(value) == 0 ? 1 : 0;
}

} // namespace

TEST(KRArray, FindStrings)
{
    KRArray<KRString, KRString> a;
    const char* items[] = {"a", "B", "c", "d"};
    for (const char* item : items)
        a.Add(KRString(item));
    EXPECT_EQ(a.Find(KRString("B")), 1);
    EXPECT_EQ(a.Find(KRString("b")), -1);
    EXPECT_EQ(a.Find(KRString("z")), -1);
    EXPECT_EQ(a.Find(KRString("b"), StopAtC), 1);
    EXPECT_EQ(a.Find(KRString("d"), StopAtC), -1); // the comparator ends the search at "c"

    KRArray<int, int> numbers;
    EXPECT_EQ(numbers.AddUnique(4), 0);
    EXPECT_EQ(numbers.AddUnique(5), 1);
    EXPECT_EQ(numbers.AddUnique(4), 0);
    EXPECT_EQ(numbers.GetCount(), 2);
}
