/*
 * Exercises VMString splitting, character and text searches, comparisons, and prefix and suffix
 * tests, mostly as tables of rows. Positions are byte offsets from the start of the string, and a
 * search that finds nothing gives -1. Many rows place a double-byte character where a bytewise
 * scan would go wrong, because its second byte can equal a backslash or a letter. Text and Entries
 * copy results into standard strings and release nothing.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

// A double-byte character whose second byte is 0x5C, the byte of a backslash.
#define DB5C "\x95\x5C"
// Two different double-byte characters whose second bytes are the letters 'a' and 'A'.
#define DBA_LOWER "\x82\x61"
// The second bytes differ by 0x20, just as the two cases of an ASCII letter do, so folding byte by
// byte would wrongly make these characters equal.
#define DBA_UPPER "\x82\x41"

// Unlike a helper that consumes its argument, this leaves the string alone, since entries read
// from an array are still in use there. Null reads as "".
std::string Text(const VMString* s)
{
    return s->GetData() ? std::string(s->GetData(), s->GetLength()) : std::string();
}

std::vector<std::string> Entries(const VMStringArray* a)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < a->GetCount(); i++)
        out.push_back(Text(static_cast<const VMString*>(a->GetAt(i))));
    return out;
}

} // namespace

TEST(VMStringSearchTest, SplitKeepsInnerEmptyPiecesAndDropsAFinalOne)
{
    struct Row {
        const char* text;
        int sep;
        // The return value of Split, one more than the separators found. It counts a final empty
        // piece although the array does not receive it: "a,,b," gives 4 with three entries, and ""
        // gives 1 with none.
        int32_t pieces;
        std::vector<std::string> entries;
    };
    // In the last row 0x12C has the low byte 0x2C, a comma. The row gives one piece, so the
    // separator must not be cut down to a byte before it is compared.
    const Row rows[] = {
        {"a,,b,", ',', 4, {"a", "", "b"}},
        {"abc", ',', 1, {"abc"}},
        {"", ',', 1, {}},
        {",", ',', 2, {""}},
        {",a", ',', 2, {"", "a"}},
        // The second byte of a double-byte character is never a separator.
        {DB5C "\\x", '\\', 2, {DB5C, "x"}},
        {"a,b", 0x12C, 1, {"a,b"}},
    };
    // One array serves every row without being cleared here, so Split has to replace what the row
    // before left in it.
    VMStringArray* out = new VMStringArray;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VMString s(row.text);
        // A null array asks for the count alone.
        EXPECT_EQ(s.Split(row.sep, nullptr), row.pieces);
        EXPECT_EQ(s.Split(row.sep, out), row.pieces);
        EXPECT_EQ(Entries(out), row.entries);
        for (int32_t i = 0; i < out->GetCount(); i++)
            EXPECT_EQ(static_cast<VMString*>(out->GetAt(i))->GetBuffer(), s.GetBuffer()) << "pieces are views";
    }
    VMString null;
    // A null string has no pieces, not even the one an empty string counts, and the array is
    // emptied as well.
    EXPECT_EQ(null.Split(',', out), 0);
    EXPECT_EQ(out->GetCount(), 0);
    out->Release();
}

TEST(VMStringSearchTest, CharacterSearchesSkipSecondBytes)
{
    const VMString s("a" DB5C "\\b\\"); // a, double-byte, '\', b, '\'
    struct Row {
        const char* what;
        int32_t actual, expected;
    };
    // The bytes of s are 0 'a', 1 and 2 the double-byte character, 3 '\', 4 'b', 5 '\'. A start at
    // 2 lies inside a character and matches nothing there, so Find goes on to 3. An upTo of 2
    // leaves no true backslash to find, and an upTo of 6, the length, is refused rather than
    // clamped.
    const Row rows[] = {
        {"Find skips the second byte", s.Find('\\'), 3},
        {"Find from", s.Find('\\', 4), 5},
        {"Find from inside a character", s.Find('\\', 2), 3},
        {"Find from outside", s.Find('a', -1), -1},
        {"Find past end", s.Find('a', 6), -1},
        {"Find none", s.Find('z'), -1},
        {"FindAny", s.FindAny("b\\"), 3},
        {"FindAny empty set", s.FindAny(""), -1},
        {"FindLast", s.FindLast('\\'), 5},
        {"FindLast upTo", s.FindLast('\\', 4), 3},
        {"FindLast upTo on a second byte", s.FindLast('\\', 2), -1},
        {"FindLast upTo past end", s.FindLast('\\', 6), -1},
        {"FindLastAny", s.FindLastAny("ab"), 4},
        {"FindNot", s.FindNot('a'), 1},
        {"FindNot counts a double-byte character as not ch", s.FindNot('\\', 1), 1},
        {"FindNotAny", s.FindNotAny("a\\", 2), 4},
        {"FindNotAny from a second byte", s.FindNotAny("a", 2), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual, row.expected);
    }
    // 1 marks a first byte, -1 a second byte and 0 a single-byte character; an index past the end
    // also gives 0.
    const int lead[] = {0, 1, -1, 0, 0, 0};
    for (int32_t i = 0; i < 6; i++)
        EXPECT_EQ(s.IsLeadByteAt(i), lead[i]) << "byte " << i;
    EXPECT_EQ(s.IsLeadByteAt(6), 0);
    EXPECT_FALSE(s.IsCharAt(2, '\\'));
    EXPECT_TRUE(s.IsCharAt(3, '\\'));
    EXPECT_FALSE(s.IsCharAt(3, 'b'));
    // An index past the end is no character, not even zero.
    EXPECT_FALSE(s.IsCharAt(9, 0));
}

TEST(VMStringSearchTest, ComparisonsGiveThePositionOfTheFirstDifference)
{
    struct Row {
        const char* a;
        const char* b;
        int compare, noCase, noCaseSign;
    };
    // A result is the one-based position of the first difference, signed by which side is larger;
    // a text that ends early differs just after its last byte. For "Ab" and "aC" the exact form
    // stops at 1. Without case the first letters match, and b (0x62) against C (0x43) gives 2.
    const Row rows[] = {
        {"abc", "abd", -3, -3, -1},
        {"abc", "ab", 3, 3, 1},
        {"ab", "abc", -3, -3, -1},
        {"ABC", "abc", -1, 0, 0},
        // Without case the raw bytes still decide the order: a (0x61) is above B (0x42).
        {"a", "B", 1, 1, 1},
        {"Ab", "aC", -1, 2, 1},
        // Second bytes of double-byte characters are compared exactly, letters or not.
        {DBA_LOWER, DBA_UPPER, 2, 2, 1},
        {"x" DBA_LOWER, "X" DBA_LOWER, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " vs " << row.b);
        VMString a(row.a), b(row.b);
        EXPECT_EQ(a.Compare(&b), row.compare);
        EXPECT_EQ(a.CompareNoCase(&b), row.noCase);
        EXPECT_EQ(a.CompareNoCase(row.b), row.noCase);
        EXPECT_EQ(a.CompareNoCase(reinterpret_cast<const uint8_t*>(row.b), static_cast<int32_t>(strlen(row.b))),
                  row.noCase);
        EXPECT_EQ(a.CompareNoCaseSign(&b), row.noCaseSign);
    }
    VMString null, empty(""), text("x");
    // Null compares as an empty text, whether it is a null string or a null pointer.
    EXPECT_EQ(null.CompareNoCase(&empty), 0);
    EXPECT_EQ(null.CompareNoCase("x"), -1);
    EXPECT_EQ(text.CompareNoCase(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(text.CompareNoCaseSign(&null), 1);
}

TEST(VMStringSearchTest, CompareNLimitsBothSides)
{
    const VMString s("abcdef");
    struct Row {
        const char* text;
        int32_t maxLen, from;
        int expected, noCase;
    };
    // Positions count from the start offset: from 2, "cde" against "cdx" differs at 3. Both sides
    // are cut to maxLen, so 0 makes anything equal. A start outside the string leaves this side
    // empty, which sorts below "z".
    const Row rows[] = {
        {"cdx", 2, 2, 0, 0},     {"cdx", 3, 2, -3, -3}, {"cd", 10, 2, 3, 3}, {"CD", 2, 2, 1, 0},
        {"abcdef", 99, 0, 0, 0}, {"z", 1, -1, -1, -1},  {"z", 1, 6, -1, -1}, {"x", 0, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " max " << row.maxLen << " from " << row.from);
        EXPECT_EQ(s.CompareN(row.text, row.maxLen, row.from), row.expected);
        EXPECT_EQ(s.CompareNNoCase(row.text, row.maxLen, row.from), row.noCase);
        VMString other(row.text);
        EXPECT_EQ(s.CompareN(&other, row.maxLen, row.from), row.expected);
    }
    EXPECT_EQ(s.CompareN(static_cast<const char*>(nullptr), 3, 1), 1);
}

TEST(VMStringSearchTest, PrefixesAndSuffixes)
{
    VMString abcdef("abcdef"), abc("abc"), null, empty("");
    VMString def;
    // A length of -1 takes the rest, so def is a view of "def" whose buffer also holds "abc"
    // before it.
    def.Assign(&abcdef, 3, -1);
    EXPECT_TRUE(abcdef.StartsWith("abc"));
    EXPECT_TRUE(abcdef.StartsWith(&abcdef));
    EXPECT_FALSE(abc.StartsWith("abcdef"));
    EXPECT_TRUE(abc.StartsWith(""));
    // A null string on either side fails, although an empty prefix or suffix matches any string
    // that is not null.
    EXPECT_FALSE(null.StartsWith(""));
    EXPECT_FALSE(abc.StartsWith(&null));
    EXPECT_TRUE(abc.StartsWithNoCase("AB"));
    EXPECT_FALSE(abc.StartsWith("AB"));
    // The length 3 counts the bytes after the skip of 2, so the prefix tested is "abc".
    EXPECT_TRUE(abcdef.StartsWith(reinterpret_cast<const uint8_t*>("xxabc"), 3, 2));

    EXPECT_TRUE(def.EndsWith("ef")) << "a view ends where its view ends";
    EXPECT_FALSE(def.EndsWith("efx"));
    EXPECT_FALSE(def.EndsWith("cdef")) << "longer than the view";
    EXPECT_TRUE(def.EndsWith(""));
    EXPECT_TRUE(def.EndsWithNoCase("EF"));
    EXPECT_FALSE(null.EndsWith(""));
    EXPECT_FALSE(def.EndsWith(&null));

    // A path whose last character has 0x5C as its second byte does not end with '\'.
    VMString path("dir\\" DB5C);
    EXPECT_FALSE(path.EndsWith("\\"));
    EXPECT_TRUE(path.EndsWith(DB5C));
    // Here the last 0x5C follows a complete double-byte character, so it is a backslash of its
    // own.
    VMString dir("dir" DB5C "\\");
    EXPECT_TRUE(dir.EndsWith("\\"));
}

TEST(VMStringSearchTest, FindTextWalksWholeCharacters)
{
    struct Row {
        const char* text;
        const char* pattern;
        bool returnEnd;
        int32_t from;
        int32_t expected;
    };
    // '?' stands for one character. With returnEnd the result is the offset just after the match,
    // so "a?c" in "xabcx" gives 4 instead of 1. An empty pattern finds nothing, and neither does a
    // start at or past the end.
    const Row rows[] = {
        {"xabcx", "a?c", false, 0, 1},
        {"xabcx", "a?c", true, 0, 4},
        {"xabcx", "abc", false, 2, -1},
        {"abcabc", "abc", false, 1, 3},
        {"xabcx", "?", false, 0, 0},
        {"xabcx", "", false, 0, -1},
        {"ab", "abc", false, 0, -1},
        {"abc", "c", false, -1, -1},
        {"abc", "c", false, 3, -1},
        // No match starts on the second byte of a double-byte character.
        {DB5C "abc", "\\a", false, 0, -1},
        {"z" DB5C "\\a", "\\a", false, 0, 3},
        // '?' takes a whole double-byte character; the end reported is where the match ends.
        {DB5C "b", "?b", false, 0, 0},
        {DB5C "b", "?b", true, 0, 3},
        {"a" DB5C "c", "a" DB5C "c", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " / " << row.pattern);
        VMString s(row.text), pattern(row.pattern);
        EXPECT_EQ(s.FindText(row.pattern, row.returnEnd, row.from), row.expected);
        EXPECT_EQ(s.FindText(&pattern, row.returnEnd, row.from), row.expected);
    }
    VMString s("xxabcab");
    const uint8_t ab[] = {'a', 'b'};
    // Starting at 2 + 1 = 3 passes over the match at 2, and the result 5 is still counted from the
    // start of the whole string.
    EXPECT_EQ(s.FindText(ab, 2, false, 1, 2), 5) << "the search starts at skip + from";
    EXPECT_EQ(s.FindText(ab, 2, false, 0, 2), 2);
    EXPECT_EQ(s.FindText(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(VMString().FindText("a"), -1);
}

TEST(VMStringSearchTest, FindTextNoCaseFoldsSingleByteLetters)
{
    struct Row {
        const char* text;
        const char* pattern;
        int32_t expected;
    };
    // '[' sits just past 'Z', and it must match itself while the y beside it is folded.
    const Row rows[] = {
        {"XABCX", "a?C", 1}, {"xabcx", "ABC", 1}, {"x[y", "[Y", 1}, {DBA_UPPER, DBA_LOWER, -1}, {DB5C "abc", "\\A", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " / " << row.pattern);
        VMString s(row.text), pattern(row.pattern);
        EXPECT_EQ(s.FindTextNoCase(row.pattern), row.expected);
        EXPECT_EQ(s.FindTextNoCase(&pattern), row.expected);
    }
    VMString s("xABc");
    // The match covers offsets 1 to 3, so its end is 4.
    EXPECT_EQ(s.FindTextNoCase("abc", true), 4);
}
