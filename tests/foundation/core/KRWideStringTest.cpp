#include "foundation/core/KRWideString.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::wstring Units(const KRWideString& s)
{
    return s.GetData() ? std::wstring(s.GetData(), static_cast<size_t>(s.GetLength())) : std::wstring();
}

// A, the surrogate pair of U+1F600, B.
const wchar_t kPairText[] = {L'A', 0xD83D, 0xDE00, L'B', 0};

} // namespace

TEST(KRWideString, ConvertsCodePage932)
{
    const struct {
        const char* text;
        int32_t length;
        std::wstring expected;
    } rows[] = {
        {"表示", -1, L"表示"},
        {"表示abc", -1, L"表示abc"},
        {"表示abc", 2, L"表"},
        {"ｱｲｳ", -1, L"ｱｲｳ"}, // single-byte katakana
        {"ソ十", -1, L"ソ十"},  // trail byte 0x5C, the byte a path parser mistakes for '\'
        {"a\0b", 3, std::wstring(L"a\0b", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        KRWideString s(row.text, row.length);
        // The length counts text only: the terminator of a zero-terminated source is not a unit.
        EXPECT_EQ(Units(s), row.expected);
        ASSERT_NE(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetData()[s.GetLength()], 0);
        EXPECT_EQ(s.GetBuffer()->capacity, KRStringBuffer::CapacityFor(s.GetLength() * 2));
    }
    // An empty or absent source gives an empty string without a buffer.
    const struct {
        const char* text;
        int32_t length;
    } empties[] = {{"", -1}, {"abc", 0}, {nullptr, 5}, {nullptr, -1}};
    for (const auto& row : empties) {
        KRWideString s(row.text, row.length);
        EXPECT_EQ(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetLength(), 0);
    }
}

TEST(KRWideString, ConstructionAndSharing)
{
    KRWideString none(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetLength(), 0);
    KRWideString noneCopy(none);
    EXPECT_EQ(noneCopy.GetBuffer(), nullptr);

    KRWideString a(L"abc");
    EXPECT_EQ(a.GetBuffer()->length, 6);
    EXPECT_EQ(a.GetBuffer()->capacity, 16);
    KRWideString b(a);
    EXPECT_EQ(b.GetBuffer(), a.GetBuffer());
    EXPECT_EQ(a.GetBuffer()->refcount, 2);
    b.Remove(0, 1);
    EXPECT_EQ(Units(a), L"abc");
    EXPECT_EQ(Units(b), L"bc");

    a.Assign(a.GetData() + 1);
    EXPECT_EQ(Units(a), L"bc");
    a.Assign(nullptr);
    EXPECT_EQ(a.GetBuffer(), nullptr);
}

TEST(KRWideString, InsertPastTheEndFillsZeros)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "private");
        KRWideString s(L"ab");
        KRWideString other(s);
        if (!shared)
            other.Empty();
        s.Insert(4, KRWideString(L"cd"));
        EXPECT_EQ(Units(s), std::wstring(L"ab\0\0cd", 6));
        EXPECT_EQ(s.GetData()[6], 0);
        if (shared) {
            EXPECT_EQ(Units(other), L"ab");
        }
    }
}

// A result longer than a string may be fails and leaves the string as it was, as VMString's edits do;
// it once threw std::bad_alloc. The positions alone make the results too long: nothing is allocated.
TEST(KRWideString, AnOverLongResultFailsAndLeavesTheStringAsItWas)
{
    const int32_t maxUnits = KRStringBuffer::kMaxLength / 2;
    KRWideString s(L"abc");
    const wchar_t* const before = s.GetData();
    EXPECT_FALSE(s.Insert(maxUnits - 1, KRWideString(L"xy")));
    EXPECT_EQ(s.GetBuffer(maxUnits + 1), nullptr);
    EXPECT_EQ(s.GetBuffer(INT32_MAX, true), nullptr);
    EXPECT_EQ(s.GetData(), before);
    EXPECT_EQ(Units(s), L"abc");
    EXPECT_TRUE(s.Insert(5, KRWideString(L"x")));
    EXPECT_EQ(Units(s), std::wstring(L"abc\0\0x", 6));
}

TEST(KRWideString, Insert)
{
    const struct {
        int32_t pos;
        const wchar_t* insert;
        std::wstring expected;
    } rows[] = {
        {0, L"xy", L"xyabc"}, {1, L"xy", L"axybc"}, {3, L"xy", L"abcxy"}, {-1, L"xy", L"abc"},
        {1, L"", L"abc"},      {5, L"", std::wstring(L"abc\0\0", 5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pos);
        KRWideString s(L"abc");
        s.Insert(row.pos, KRWideString(row.insert));
        EXPECT_EQ(Units(s), row.expected);
    }

    // Into itself: the source units are read from the old record.
    KRWideString self(L"abc");
    self.Insert(1, self);
    EXPECT_EQ(Units(self), L"aabcbc");

    // Grows in place while the capacity holds the new text.
    KRWideString grow(L"a");
    KRStringBuffer* buffer = grow.GetBuffer();
    grow.Insert(1, KRWideString(L"bcdef"));
    EXPECT_EQ(grow.GetBuffer(), buffer);
    EXPECT_EQ(Units(grow), L"abcdef");

    KRWideString empty;
    empty.Insert(0, KRWideString(L"z"));
    EXPECT_EQ(Units(empty), L"z");
}

TEST(KRWideString, Remove)
{
    const struct {
        int32_t pos;
        int32_t count;
        std::wstring expected;
    } rows[] = {
        {1, 2, L"adef"}, {4, 10, L"abcd"}, {0, 6, L""}, {-1, 2, L"abcdef"}, {6, 1, L"abcdef"}, {2, 0, L"abcdef"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pos << ", " << row.count);
        KRWideString own(L"abcdef");
        own.Remove(row.pos, row.count);
        EXPECT_EQ(Units(own), row.expected);
        EXPECT_EQ(own.GetData()[own.GetLength()], 0);

        KRWideString original(L"abcdef");
        KRWideString copy(original);
        copy.Remove(row.pos, row.count);
        EXPECT_EQ(Units(copy), row.expected);
        EXPECT_EQ(Units(original), L"abcdef");
    }
}

TEST(KRWideString, Mid)
{
    KRWideString s(L"abcdef");
    KRWideString whole = s.Mid(0, 6);
    EXPECT_EQ(whole.GetBuffer(), s.GetBuffer());

    const struct {
        int32_t pos;
        int32_t count;
        std::wstring expected;
    } rows[] = {
        {1, 2, L"bc"}, {4, 100, L"ef"}, {0, 5, L"abcde"}, {-1, 2, L""}, {6, 1, L""}, {2, 0, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pos << ", " << row.count);
        KRWideString part = s.Mid(row.pos, row.count);
        EXPECT_EQ(Units(part), row.expected);
        EXPECT_NE(part.GetBuffer(), s.GetBuffer());
    }
    EXPECT_EQ(KRWideString().Mid(0, 1).GetBuffer(), nullptr);
}

TEST(KRWideString, GetBuffer)
{
    KRWideString s(L"abcdef");
    KRWideString copy(s);
    wchar_t* out = copy.GetBuffer(3);
    EXPECT_NE(copy.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(std::wstring(out, 3), L"abc");
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(Units(s), L"abcdef");

    KRWideString bytes;
    bytes.GetBuffer(5, true);
    EXPECT_EQ(bytes.GetBuffer()->length, 5);
    EXPECT_EQ(bytes.GetLength(), 2);
}

TEST(KRWideString, CountCharacters)
{
    KRWideString s(kPairText);
    const struct {
        int32_t from;
        int32_t to;
        int expected;
    } rows[] = {
        {0, 4, 3}, {0, 2, 2}, {1, 4, 2}, {2, 4, 2}, {3, 4, 1}, {-5, 100, 3}, {4, 9, 0}, {2, 2, 0}, {3, 1, 0},
        {0, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << ", " << row.to);
        EXPECT_EQ(s.CountCharacters(row.from, row.to), row.expected);
    }
}

TEST(KRWideString, AdvanceIndex)
{
    KRWideString s(kPairText);
    const struct {
        int32_t index;
        int32_t n;
        int expected;
    } rows[] = {
        {0, 2, 3}, {0, 1, 1}, {1, 1, 3}, {0, 3, 4}, {0, 10, 4}, {4, 1, 4}, {9, -1, 4}, {-1, 1, 0}, {2, 0, 2},
        {3, -1, 1}, // backwards over the whole pair
        {3, -2, 0}, {1, -1, 0}, {3, -9, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.index << ", " << row.n);
        EXPECT_EQ(s.AdvanceIndex(row.index, row.n), row.expected);
    }
}

TEST(KRWideString, Format)
{
    const KRWideString short1 = KRFormatWideString(L"%s-%d", L"表示", 5);
    EXPECT_EQ(Units(short1), L"表示-5");
    EXPECT_EQ(short1.GetBuffer()->capacity, 512); // the first block: 256 units
    EXPECT_EQ(short1.GetData()[4], 0);

    // A text longer than the first block arrives whole, in the block the 256-unit steps reach.
    const std::wstring longText(1000, L'w');
    const KRWideString long1 = KRFormatWideString(L"%s", longText.c_str());
    EXPECT_EQ(Units(long1), longText);
    EXPECT_EQ(long1.GetBuffer()->capacity, 2048);

    // Exactly a block's worth: the text fills it without room for the terminator.
    const std::wstring full(256, L'f');
    const KRWideString fits = KRFormatWideString(L"%s", full.c_str());
    EXPECT_EQ(Units(fits), full);
    EXPECT_EQ(fits.GetBuffer()->capacity, 512);
    EXPECT_EQ(fits.GetBuffer()->unterminated, 1);

    // Past the bound the result is empty instead of an ever growing block.
    const std::wstring huge(600000, L'h');
    const KRWideString tooLong = KRFormatWideString(L"%s", huge.c_str());
    EXPECT_EQ(tooLong.GetLength(), 0);
    EXPECT_EQ(tooLong.GetBuffer(), nullptr);
}
