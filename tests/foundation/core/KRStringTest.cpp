#include "foundation/core/KRString.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRHeap.h"

namespace {

std::string Text(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

} // namespace

TEST(KRString, CapacityRule)
{
    const struct {
        int32_t n;
        int32_t capacity;
    } rows[] = {{0, 16}, {14, 16}, {15, 32}, {16, 32}, {100, 128}, {1006, 1024}, {1007, 1024}, {1023, 1040},
                {5000, 5008}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(KRStringBuffer::CapacityFor(row.n), row.capacity);
        // A string made from a C string of that length gets the rule's capacity and two zero bytes.
        const std::string text(static_cast<size_t>(row.n), 'x');
        KRString s(text.c_str());
        ASSERT_NE(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetBuffer()->capacity, row.capacity);
        EXPECT_EQ(s.GetBuffer()->unterminated, 0);
        EXPECT_EQ(s.GetBuffer()->bytes[row.n], 0);
        EXPECT_EQ(s.GetBuffer()->bytes[row.n + 1], 0);
    }
    // Room for two terminating zero bytes at every length.
    for (int32_t n = 0; n < 3000; n++) {
        const int32_t c = KRStringBuffer::CapacityFor(n);
        ASSERT_GE(c, n + 2) << n;
        ASSERT_EQ(c % 16, 0) << n;
    }
}

// A result longer than a string may be fails and leaves the string as it was, as VMString's edits do;
// it once threw std::bad_alloc. The long operand views a small block that Attach takes on trust at a
// length near the limit, so nothing here allocates gigabytes: every check runs before a byte is read.
TEST(KRString, AnOverLongResultFailsAndLeavesTheStringAsItWas)
{
    const int32_t max = KRStringBuffer::kMaxLength;
    EXPECT_EQ(KRStringBuffer::CapacityFor(max + 1), -1);
    KRString big;
    big.Attach(new char[16](), max - 4, 0);
    const char* const bigData = big.GetData();
    const KRString eight("abcdefgh");

    EXPECT_FALSE(big.Append(eight));
    EXPECT_EQ(big.GetData(), bigData);
    EXPECT_EQ(big.GetLength(), max - 4);
    EXPECT_TRUE(big.Append(KRString())) << "nothing to add is no failure";

    const KRString sum = big + eight;
    EXPECT_EQ(sum.GetLength(), 0);
    EXPECT_EQ(sum.GetData(), nullptr);
    EXPECT_EQ((big + "abcdefgh").GetLength(), 0);
    KRArray<KRString, KRString> items;
    items.Add(big);
    items.Add(eight);
    EXPECT_EQ(KRJoinMultiString(items).GetLength(), 0);

    KRString keep("keep");
    const char* const keepData = keep.GetData();
    for (const int32_t n : {max + 1, INT32_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(keep.Resize(n));
        EXPECT_EQ(keep.GetData(), keepData);
        EXPECT_EQ(Text(keep), "keep");
    }
    EXPECT_TRUE(keep.Resize(2));
    EXPECT_EQ(Text(keep), "ke");
}

TEST(KRString, ConstructionFromTextAndHeap)
{
    KRString none;
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetBuffer(), nullptr);

    KRString emptyText("");
    EXPECT_NE(emptyText.GetData(), nullptr);
    EXPECT_EQ(emptyText.GetLength(), 0);

    KRWin32Heap heap;
    KRString remembers(nullptr, &heap);
    EXPECT_EQ(remembers.GetData(), nullptr);
    ASSERT_NE(remembers.GetBuffer(), nullptr);
    EXPECT_EQ(remembers.GetBuffer()->heap, &heap);
    EXPECT_EQ(remembers.GetBuffer()->bytes, nullptr);

    // A C string always goes to the general allocator, even with a heap given.
    KRString text("abc", &heap);
    EXPECT_EQ(text.GetBuffer()->heap, nullptr);
    EXPECT_EQ(heap.GetUsed(), 0);
}

TEST(KRString, CopySharesUntilChanged)
{
    KRString first("hello");
    KRString copy(first);
    ASSERT_EQ(copy.GetBuffer(), first.GetBuffer());
    EXPECT_EQ(first.GetBuffer()->refcount, 2);
    EXPECT_EQ(copy.GetData(), first.GetData());

    copy.Append(KRString(" world"));
    EXPECT_EQ(Text(first), "hello");
    EXPECT_EQ(Text(copy), "hello world");
    EXPECT_NE(copy.GetBuffer(), first.GetBuffer());
    EXPECT_EQ(first.GetBuffer()->refcount, 1);

    KRString third = first;
    third.Remove(0, 1);
    EXPECT_EQ(Text(first), "hello");
    EXPECT_EQ(Text(third), "ello");

    KRString fourth = first;
    fourth.Resize(2);
    EXPECT_EQ(Text(first), "hello");
    EXPECT_EQ(Text(fourth), "he");
}

TEST(KRString, TruncateOnlyOnASharedString)
{
    KRString first("abcdef");
    KRString cut(first);
    cut.Resize(3, 0, true);
    // Only the view changed: same buffer, no terminator written into the first string's text.
    EXPECT_EQ(cut.GetBuffer(), first.GetBuffer());
    EXPECT_EQ(Text(cut), "abc");
    EXPECT_EQ(Text(first), "abcdef");
    EXPECT_EQ(first.GetData()[3], 'd');

    cut.Terminate();
    EXPECT_NE(cut.GetBuffer(), first.GetBuffer());
    EXPECT_EQ(cut.GetBuffer()->refcount, 1);
    EXPECT_EQ(std::strcmp(cut.GetData(), "abc"), 0);
    EXPECT_EQ(first.GetBuffer()->refcount, 1);
    EXPECT_EQ(Text(first), "abcdef");

    // A private truncation writes the zero bytes at the new end in place.
    KRString own("abcdef");
    KRStringBuffer* buffer = own.GetBuffer();
    own.Resize(2, 0, true);
    EXPECT_EQ(own.GetBuffer(), buffer);
    EXPECT_EQ(own.GetData()[2], 0);
    EXPECT_EQ(own.GetData()[3], 0);
}

TEST(KRString, TerminateAndUnshare)
{
    KRString none;
    none.Terminate();
    ASSERT_NE(none.GetData(), nullptr);
    EXPECT_EQ(none.GetData()[0], 0);
    EXPECT_EQ(none.GetBuffer()->capacity, 16);

    // An already terminated shared string stays shared.
    KRString a("xyz");
    KRString b(a);
    b.Terminate();
    EXPECT_EQ(b.GetBuffer(), a.GetBuffer());

    b.Unshare();
    EXPECT_NE(b.GetBuffer(), a.GetBuffer());
    EXPECT_EQ(Text(b), "xyz");
    KRStringBuffer* mine = b.GetBuffer();
    b.Unshare();
    EXPECT_EQ(b.GetBuffer(), mine);

    KRString empty;
    empty.Unshare();
    ASSERT_NE(empty.GetBuffer(), nullptr);
    EXPECT_TRUE(empty.GetBuffer()->IsPrivate());
}

TEST(KRString, CompareSigns)
{
    const struct {
        const char* a;
        const char* b;
        int expected;
    } rows[] = {
        {"abc", "abd", -3},
        {"abc", "ab", 3},
        {"ab", "abc", -3},
        {"", "", 0},
        {nullptr, "", 0},
        {nullptr, "a", -1},
        {"abcdefghij1", "abcdefghij2", -11}, // past the first eight-byte step
        {"abcdefgh", "abcdefgh", 0},
        {"\x81", "a", 1}, // bytes compare unsigned
        {"a", "A", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a ? row.a : "(null)") + " / " + row.b);
        KRString a(row.a);
        KRString b(row.b);
        EXPECT_EQ(a.Compare(b), row.expected);
        EXPECT_EQ(b.Compare(a), -row.expected);
    }
}

TEST(KRString, CompareNoCaseSigns)
{
    const struct {
        const char* a;
        const char* b;
        int expected;
    } rows[] = {
        {"ABC", "abc", 0},
        {"a", "B", 1},  // the order at the difference comes from the raw bytes 0x61 and 0x42
        {"B", "a", -1},
        {"[", "a", -1}, // not a letter: nothing folds
        {"[", "A", 1},
        {"abcdefghiJKL", "ABCDEFGHIjkm", -12},
        {"abc", "ABCD", -4},
        {"ア", "\x83\x61", 0}, // the trail byte 0x41 folds like the letter it equals
        {"", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        KRString a(row.a);
        KRString b(row.b);
        EXPECT_EQ(a.CompareNoCase(b), row.expected);
        EXPECT_EQ(a.CompareNoCase(row.b), row.expected);
        EXPECT_EQ(KRCompareNoCase(row.a, static_cast<int32_t>(std::strlen(row.a)), row.b,
                                  static_cast<int32_t>(std::strlen(row.b))),
                  row.expected);
        EXPECT_EQ(KREqualNoCase(a, b), row.expected == 0);
    }
    EXPECT_EQ(KRCompareNoCase(nullptr, 5, "", 0), 0);
    EXPECT_EQ(KRString().CompareNoCase(static_cast<const char*>(nullptr)), 0);
}

TEST(KRString, FindNoCase)
{
    // "表示abc" is 95 5C 8E A6 61 62 63: the search knows no double-byte characters.
    const struct {
        const char* text;
        int32_t textLength; // -1: all of text
        const char* pattern;
        int expected; // offset of the match, -1 for none
    } rows[] = {
        {"abcd", -1, "B?D", 1},
        {"abcd", -1, "cde", -1},
        {"abcd", 3, "cd", -1}, // never past the given length
        {"abcd", -1, "????", 0},
        {"abcd", -1, "?????", -1},
        {"表示abc", -1, "?示", 1},  // '?' takes the lead byte of 表, so the match starts at its trail byte
        {"表示abc", -1, "\\", 1},   // 0x5C, the trail byte of 表
        {"表示abc", -1, "??A", 2},
        {"表示abc", -1, "示ABC", 2},
        {"アイ", -1, "\x83\x61", 0}, // ア is 83 41: the trail byte folds
        {"", -1, "?", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
        const int32_t length = row.textLength < 0 ? static_cast<int32_t>(std::strlen(row.text)) : row.textLength;
        const char* found =
            KRFindNoCase(row.text, length, row.pattern, static_cast<int32_t>(std::strlen(row.pattern)));
        EXPECT_EQ(found ? static_cast<int>(found - row.text) : -1, row.expected);
    }
    EXPECT_EQ(KRFindNoCase(nullptr, 4, "a", 1), nullptr);
    EXPECT_EQ(KRFindNoCase("abcd", 4, nullptr, 1), nullptr);
    EXPECT_EQ(KRFindNoCase("abcd", 4, "a", 0), nullptr);
}

TEST(KRString, HexToInt)
{
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {"FF", 255}, {"ff", 255}, {"123456789", 0}, {"12G", 0}, {"", 0}, {"7fffffff", INT_MAX},
        {"FFFFFFFF", -1}, {"0010", 16}, {"-1", 0}, {" 1", 0}, {"aBcD", 0xABCD},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(KRHexToInt(KRString(row.text)), row.expected);
    }
    EXPECT_EQ(KRHexToInt(KRString()), 0);
}

TEST(KRString, ParseIntAfterPrefix)
{
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {"Layer12", 12},
        {"Layer", 0},
        {"Lay", 0},
        {"Layer-5", -5},
        {"Layer+7", 7},
        {"Layer2147483647", INT_MAX},
        {"Layer2147483648", 0},
        {"Layer-2147483648", INT_MIN},
        {"Layer-2147483649", 0},
        {"Layer0000000012", 12},  // ten digits
        {"Layer00000000012", 0},  // eleven
        {"Layer12a", 0},
        {"Layer 5", 0},
        {"Layer-", 0},
        {"layer12", 0}, // the prefix compares exactly
        {"Label12", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(KRParseIntAfterPrefix(KRString(row.text), KRString("Layer")), row.expected);
    }
    EXPECT_EQ(KRParseIntAfterPrefix(KRString("42"), KRString()), 42);
}

TEST(KRString, JoinMultiString)
{
    const struct {
        std::vector<const char*> items;
        std::string expected;
    } rows[] = {
        {{"a", "bc"}, std::string("a\0bc\0\0", 6)},
        {{}, std::string("\0", 1)},
        {{""}, std::string("\0\0", 2)},
        {{"*.bmp", "", "x"}, std::string("*.bmp\0\0x\0\0", 10)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected.size());
        KRArray<KRString, KRString> items;
        for (const char* item : row.items)
            items.Add(KRString(item));
        const KRString joined = KRJoinMultiString(items);
        EXPECT_EQ(Text(joined), row.expected);
    }
}

TEST(KRString, AppendToItself)
{
    // 14 bytes fill a 16-byte buffer: doubling needs a new one while the source is still read.
    KRString s("abcdefghijklmn");
    s.Append(s);
    EXPECT_EQ(Text(s), "abcdefghijklmnabcdefghijklmn");
    s.Append(s);
    EXPECT_EQ(Text(s), "abcdefghijklmnabcdefghijklmnabcdefghijklmnabcdefghijklmn");

    KRString small("ab");
    small.Append(small);
    EXPECT_EQ(Text(small), "abab");

    KRString shared("xy");
    KRString other(shared);
    shared.Append(other);
    EXPECT_EQ(Text(shared), "xyxy");
    EXPECT_EQ(Text(other), "xy");
}

TEST(KRString, AppendToEmptySharesAndGrowsInPlace)
{
    KRString source("abc");
    KRString empty;
    empty.Append(source);
    EXPECT_EQ(empty.GetBuffer(), source.GetBuffer());

    KRString grow("a");
    KRStringBuffer* buffer = grow.GetBuffer();
    for (int i = 0; i < 13; i++)
        grow.Append(KRString("b"));
    EXPECT_EQ(grow.GetBuffer(), buffer); // 14 bytes still fit the first 16-byte block
    EXPECT_EQ(Text(grow), "abbbbbbbbbbbbb");
    grow.Append(KRString());
    EXPECT_EQ(Text(grow), "abbbbbbbbbbbbb");
}

TEST(KRString, Remove)
{
    const struct {
        int32_t pos;
        int32_t count;
        const char* expected;
    } rows[] = {
        {1, 2, "adef"}, {4, 10, "abcd"}, {0, 6, ""}, {-1, 2, "abcdef"}, {6, 1, "abcdef"}, {2, 0, "abcdef"},
        {2, -1, "abcdef"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pos << ", " << row.count);
        KRString own("abcdef");
        own.Remove(row.pos, row.count);
        EXPECT_EQ(Text(own), row.expected);

        KRString original("abcdef");
        KRString copy(original);
        copy.Remove(row.pos, row.count);
        EXPECT_EQ(Text(copy), row.expected);
        EXPECT_EQ(Text(original), "abcdef");
    }
}

TEST(KRString, Concatenation)
{
    EXPECT_EQ(Text(KRString("ab") + KRString("cd")), "abcd");
    EXPECT_EQ(Text(KRString("ab") + "表"), "ab表");
    EXPECT_EQ(Text(KRString() + static_cast<const char*>(nullptr)), "");
    const KRString joined = KRString("ab") + KRString();
    EXPECT_EQ(joined.GetBuffer()->heap, nullptr);
    EXPECT_EQ(joined.GetData()[2], 0);
}

TEST(KRString, AssignFromItsOwnText)
{
    KRString s("abcdef");
    s.Assign(s.GetData() + 2);
    EXPECT_EQ(Text(s), "cdef");
    KRString& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), "cdef");
    KRString t(s);
    s.Assign(t);
    EXPECT_EQ(s.GetBuffer(), t.GetBuffer());
}

TEST(KRString, Format)
{
    KRString s;
    const KRString copy = s.Format("%d-%s", 12, "表示");
    EXPECT_EQ(Text(s), "12-表示");
    EXPECT_EQ(copy.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(s.GetBuffer()->capacity, 16);
    EXPECT_EQ(s.GetBuffer()->unterminated, 0);

    // The length is measured before the block is made: a long text arrives whole.
    const std::string longText(2000, 'q');
    const KRString formatted = KRFormatString("<%s>", longText.c_str());
    EXPECT_EQ(formatted.GetLength(), 2002);
    EXPECT_EQ(formatted.GetBuffer()->capacity, 2016);
    EXPECT_EQ(Text(formatted), "<" + longText + ">");

    EXPECT_EQ(Text(KRVector3ToString(1.0, -2.5, 3.14159)), "(1.0000,-2.5000,3.1416)");
}

TEST(KRString, Attach)
{
    char* block = new char[10];
    std::memcpy(block, "abc", 3);
    KRString s;
    s.Attach(block, 3, 10);
    EXPECT_EQ(s.GetData(), block);
    EXPECT_EQ(s.GetBuffer()->capacity, 10);
    EXPECT_EQ(s.GetBuffer()->unterminated, 0);
    EXPECT_EQ(block[3], 0);

    // Capacity 0 means exactly the length: no room for a terminator.
    char* exact = new char[3];
    std::memcpy(exact, "xyz", 3);
    s.Attach(exact, 3, 0);
    EXPECT_EQ(Text(s), "xyz");
    EXPECT_EQ(s.GetBuffer()->capacity, 3);
    EXPECT_EQ(s.GetBuffer()->unterminated, 1);
    // Terminate must not write past the block: it copies instead.
    s.Terminate();
    EXPECT_NE(s.GetData(), exact);
    EXPECT_EQ(std::strcmp(s.GetData(), "xyz"), 0);

    s.Attach(nullptr, 5, 5);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(KRStringBuffer, SetAndResize)
{
    static char foreignText[] = "foreign";
    auto* record = new KRStringBuffer;
    record->Set(foreignText, 7, -1, nullptr);
    EXPECT_TRUE(record->IsForeign());
    EXPECT_EQ(record->bytes, reinterpret_cast<uint8_t*>(foreignText));
    EXPECT_EQ(record->unterminated, 1);
    EXPECT_FALSE(record->IsPrivate());

    // Resizing a foreign record leaves the block to its owner.
    record->Resize(3, 0);
    EXPECT_NE(record->bytes, reinterpret_cast<uint8_t*>(foreignText));
    EXPECT_EQ(record->capacity, 16);
    EXPECT_STREQ(foreignText, "foreign");

    record->Set("abcdef", 6, 0, nullptr);
    EXPECT_EQ(record->capacity, 16);
    EXPECT_EQ(std::memcmp(record->bytes, "abcdef\0\0", 8), 0);
    record->Set("abcdef", 6, 8, nullptr);
    EXPECT_EQ(record->capacity, 8);
    EXPECT_EQ(record->unterminated, 0);
    // A capacity below the length would overflow the copy: the rule applies instead.
    record->Set("abcdef", 6, 4, nullptr);
    EXPECT_EQ(record->capacity, 16);

    // Growth keeps the content, and the allocation never shrinks.
    record->Resize(100, 0);
    EXPECT_EQ(record->capacity, 128);
    EXPECT_EQ(std::memcmp(record->bytes, "abcdef", 6), 0);
    record->Resize(1, 0);
    EXPECT_EQ(record->capacity, 128);
    EXPECT_EQ(record->length, 1);
    record->Release();
}

// A heap that refuses a block does not fail the string: the bytes come from the general allocator
// and the record forgets the heap.
TEST(KRString, HeapBuffersAndARefusingHeap)
{
    KRWin32Heap heap;
    {
        KRString s(nullptr, &heap);
        s.Resize(3);
        std::memcpy(s.GetData(), "abc", 3);
        EXPECT_EQ(s.GetBuffer()->heap, &heap);
        EXPECT_EQ(heap.GetUsed(), 16);

        // A copy that changes takes the heap along.
        KRString copy(s);
        copy.Append(KRString("d"));
        EXPECT_EQ(copy.GetBuffer()->heap, &heap);
        EXPECT_EQ(heap.GetUsed(), 32);
        EXPECT_EQ(Text(s), "abc");
        EXPECT_EQ(Text(copy), "abcd");
    }
    EXPECT_EQ(heap.GetUsed(), 0);

    heap.SetLimit(20);
    KRString s(nullptr, &heap);
    s.Resize(2);
    std::memcpy(s.GetData(), "ab", 2);
    EXPECT_EQ(heap.GetUsed(), 16);
    s.Append(KRString("cdefghijklmnopqrstuvwxyz")); // needs 32 bytes: the heap refuses
    EXPECT_EQ(Text(s), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(s.GetBuffer()->heap, nullptr);
    EXPECT_EQ(heap.GetUsed(), 0); // the old heap block went back to the heap
    s.Empty();
    EXPECT_EQ(heap.GetUsed(), 0);
}

// Growing by the capacity rule alone (16-byte steps past 1 KB) made every append copy the whole
// text: a growing string now reallocates a handful of times, not once per append.
TEST(KRString, RepeatedAppendsReallocateRarely)
{
    KRString text("");
    const KRString piece("abcdefg");
    int reallocations = 0;
    const uint8_t* bytes = text.GetBuffer()->bytes;
    for (int i = 0; i < 20000; i++) {
        text.Append(piece);
        if (text.GetBuffer()->bytes != bytes) {
            reallocations++;
            bytes = text.GetBuffer()->bytes;
        }
    }
    EXPECT_EQ(text.GetLength(), 140000);
    EXPECT_LT(reallocations, 40);
    EXPECT_EQ(std::memcmp(text.GetData() + 139993, "abcdefg", 7), 0);
    EXPECT_EQ(text.GetData()[140000], 0);
}

namespace {

// The comparison as a plain byte walk, beside which the word-at-a-time one is checked.
int ReferenceCompare(const std::string& a, const std::string& b, bool noCase)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        const unsigned char fx = noCase && x >= 'A' && x <= 'Z' ? x + 32 : x;
        const unsigned char fy = noCase && y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (fx != fy)
            return x < y ? -static_cast<int>(i + 1) : static_cast<int>(i + 1);
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -static_cast<int>(n + 1) : static_cast<int>(n + 1);
}

} // namespace

TEST(KRString, ComparisonsMatchTheByteWalk)
{
    // Bytes at the edges of the letter ranges and of the high half, where the folding can slip.
    const unsigned char alphabet[] = {0x00, '@', 'A', 'M', 'Z', '[', '`', 'a', 'm', 'z', '{',
                                      0x7F, 0x80, 0xC1, 0xDA, 0xE1, 0xFA, 0xFF};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 20000; round++) {
        std::string a(next() % 40, '\0');
        for (char& c : a)
            c = static_cast<char>(alphabet[next() % sizeof(alphabet)]);
        std::string b = a;
        // Mostly near-equal pairs: flip the case of some letters, change a byte, or cut the end.
        for (char& c : b) {
            if (next() % 3 == 0 && std::isalpha(static_cast<unsigned char>(c)))
                c = static_cast<char>(c ^ 0x20);
        }
        if (!b.empty() && next() % 2)
            b[next() % b.size()] = static_cast<char>(alphabet[next() % sizeof(alphabet)]);
        if (!b.empty() && next() % 4 == 0)
            b.resize(next() % b.size());
        // Build from bytes: the texts may hold zero bytes.
        KRString ka;
        ka.Resize(static_cast<int32_t>(a.size()));
        std::memcpy(ka.GetData(), a.data(), a.size());
        KRString kb;
        kb.Resize(static_cast<int32_t>(b.size()));
        std::memcpy(kb.GetData(), b.data(), b.size());
        ASSERT_EQ(ka.Compare(kb), ReferenceCompare(a, b, false)) << round;
        ASSERT_EQ(ka.CompareNoCase(kb), ReferenceCompare(a, b, true)) << round;
    }
}
