/*
 * Runs tables of texts through the VMString number readers, path splitters, tag and prefix readers
 * and cipher. An integer row goes through Parse, which builds the string, calls one reader through
 * a lambda and returns value and error code together as a Parsed. In these tables code 0 is
 * success, 1 a null or empty text, 2 too many digits or a failed floating text, 3 a character the
 * strict form refuses, and 4 a value out of range. Strings returned by pointer must be released,
 * which Take does once it has copied the text.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "foundation/value/VMString.h"

namespace {

// One double-byte character whose second byte equals a backslash, so a bytewise search for
// separators would cut it in half.
#define DB5C "\x95\x5C"

// Copies the text before Release, since the string may not exist afterwards. The copy goes by
// length, so zero bytes inside the text survive. A null string and an empty one both come out as
// "", so a test that must tell them apart asks IsNull first.
std::string Take(VMString* s)
{
    std::string text = s->GetData() ? std::string(s->GetData(), s->GetLength()) : std::string();
    s->Release();
    return text;
}

// One parse: the value (the default 77 when it failed) and the error code.
struct Parsed {
    int64_t value;
    int32_t error;
};

// A null text leaves s as constructed, which tests the null string, while "" is assigned and tests
// the empty one. The reader is a template parameter so that one helper serves lambdas over readers
// of different widths.
template <class F>
Parsed Parse(const char* text, bool allowFloat, F read)
{
    VMString s;
    if (text)
        s.Assign(text);
    // No row expects -9, so a reader that leaves the error unset fails its row.
    int32_t error = -9;
    const int64_t value = read(s, &error, allowFloat);
    return {value, error};
}

} // namespace

TEST(VMStringParseTest, SignedIntegersAreStrict)
{
    struct Row {
        const char* text;
        bool allowFloat;
        int64_t value;
        int32_t error;
    };
    auto toInt32 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToInt32(77, e, f)); };
    // Without allowFloat a lone sign reads as 0 and a space on either side is refused. The digit
    // count is checked apart from the range: 2147483648 has ten digits and gives 4, while
    // 12345678901 has eleven and gives 2. The floating form accepts a leading space but not a
    // trailing one. It truncates before the range check, so 2147483647.9 still fits and
    // 2147483648.0 does not.
    const Row rows[] = {
        {"2147483647", false, 2147483647, 0},
        {"2147483648", false, 77, 4},
        {"-2147483648", false, INT32_MIN, 0},
        {"-2147483649", false, 77, 4},
        {"+12", false, 12, 0},
        {"007", false, 7, 0},
        {"+", false, 0, 0},
        {"-", false, 0, 0},
        {"", false, 77, 1},
        {nullptr, false, 77, 1},
        {" 1", false, 77, 3},
        {"1 ", false, 77, 3},
        {"0x10", false, 77, 3},
        {"12345678901", false, 77, 2},
        {"99999999999999999999999", false, 77, 2},
        {"--1", false, 77, 3},
        // Floating texts are tried only when asked for, truncated toward zero and range-checked.
        {"1.9", false, 77, 3},
        {"1.9", true, 1, 0},
        {"-1.9", true, -1, 0},
        {" 2.5", true, 2, 0},
        {"2.5 ", true, 77, 2},
        {"2147483647.9", true, 2147483647, 0},
        {"2147483648.0", true, 77, 4},
        {"abc", true, 77, 2},
        {"1e999", true, 77, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.text ? row.text : "(null)") << (row.allowFloat ? " float" : ""));
        const Parsed p = Parse(row.text, row.allowFloat, toInt32);
        EXPECT_EQ(p.error, row.error);
        EXPECT_EQ(p.value, row.value);
    }
}

TEST(VMStringParseTest, EachFormChecksItsOwnRange)
{
    struct Row {
        const char* what;
        Parsed actual;
        int64_t value;
        int32_t error;
    };
    // The lambdas widen each result to int64_t so that one table holds them. Unsigned 32-bit
    // values keep their size, but the largest uint64 value turns into -1, which is what its row
    // expects.
    auto i8 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToInt8(77, e, f)); };
    auto u8 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToUInt8(77, e, f)); };
    auto i16 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToInt16(77, e, f)); };
    auto u16 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToUInt16(77, e, f)); };
    auto u32 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToUInt32(77, e, f)); };
    auto i64 = [](VMString& s, int32_t* e, bool f) { return s.ToInt64(77, e, f); };
    auto u64 = [](VMString& s, int32_t* e, bool f) { return static_cast<int64_t>(s.ToUInt64(77, e, f)); };
    // The Parse calls run while this table is built, so the loop below just compares. Range
    // follows truncation: 127.9 fits int8 as 127 and -0.5 fits uint8 as 0. For uint32 the strict
    // text -4294967295 wraps to 2^32 - 4294967295 = 1, yet the floating text -1.0 is out of range.
    // The digit limit grows with the type: twenty digits give 2 for int64, but for uint64 they are
    // still read and range-checked.
    const Row rows[] = {
        {"int8 1e2 float", Parse("1e2", true, i8), 100, 0},
        {"int8 127.9 float", Parse("127.9", true, i8), 127, 0},
        {"int8 128", Parse("128", false, i8), 77, 4},
        {"int8 128.5 float", Parse("128.5", true, i8), 77, 4},
        {"int8 -128", Parse("-128", false, i8), -128, 0},
        {"int8 -129", Parse("-129", false, i8), 77, 4},
        {"int8 1e2 strict", Parse("1e2", false, i8), 77, 3},
        {"uint8 -1", Parse("-1", false, u8), 77, 4},
        {"uint8 -0", Parse("-0", false, u8), 0, 0},
        {"uint8 255", Parse("255", false, u8), 255, 0},
        {"uint8 -0.5 float", Parse("-0.5", true, u8), 0, 0},
        {"int16 -32768", Parse("-32768", false, i16), -32768, 0},
        {"int16 32768", Parse("32768", false, i16), 77, 4},
        {"uint16 65536", Parse("65536", false, u16), 77, 4},
        {"uint16 -5", Parse("-5", false, u16), 77, 4},
        // The 32- and 64-bit unsigned forms take a minus as two's complement.
        {"uint32 -1", Parse("-1", false, u32), 4294967295LL, 0},
        {"uint32 -4294967295", Parse("-4294967295", false, u32), 1, 0},
        {"uint32 4294967295", Parse("4294967295", false, u32), 4294967295LL, 0},
        {"uint32 4294967296", Parse("4294967296", false, u32), 77, 4},
        {"uint32 -1.0 float", Parse("-1.0", true, u32), 77, 4},
        {"int64 max", Parse("9223372036854775807", false, i64), INT64_MAX, 0},
        {"int64 min", Parse("-9223372036854775808", false, i64), INT64_MIN, 0},
        {"int64 max + 1", Parse("9223372036854775808", false, i64), 77, 4},
        {"int64 20 digits", Parse("10000000000000000000", false, i64), 77, 2},
        {"int64 1e19 float", Parse("1e19", true, i64), 77, 4},
        {"int64 -1e18 float", Parse("-1e18", true, i64), -1000000000000000000LL, 0},
        {"uint64 max", Parse("18446744073709551615", false, u64), -1, 0},
        {"uint64 max + 1", Parse("18446744073709551616", false, u64), 77, 4},
        {"uint64 21 digits", Parse("100000000000000000000", false, u64), 77, 2},
        {"uint64 -1", Parse("-1", false, u64), -1, 0},
        {"uint64 -1.5 float", Parse("-1.5", true, u64), 77, 4},
        {"uint64 1e20 float", Parse("1e20", true, u64), 77, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual.error, row.error);
        EXPECT_EQ(row.actual.value, row.value);
    }
}

TEST(VMStringParseTest, FloatingReadersAndViews)
{
    struct Row {
        const char* text;
        double value;
        int32_t error;
    };
    // The default is -1.0, which no successful row yields. The good values, 2.5 and -0.125, are
    // exact in both float and double, so plain equality holds for both readers.
    const Row rows[] = {
        {" 2.5", 2.5, 0}, {"2.5 ", -1.0, 2}, {"", -1.0, 1}, {"1e999", -1.0, 2}, {"-0.125", -0.125, 0}, {"x", -1.0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VMString s(row.text);
        int32_t error = -9;
        EXPECT_EQ(s.ToDouble(-1.0, &error), row.value);
        EXPECT_EQ(error, row.error);
        error = -9;
        EXPECT_EQ(s.ToFloat(-1.0f, &error), static_cast<float>(row.value));
        EXPECT_EQ(error, row.error);
    }
    int32_t error = -9;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so ToFloat reports 2 and
    // returns the default.
    EXPECT_EQ(VMString("1e39").ToFloat(-1.0f, &error), -1.0f) << "beyond the float range";
    EXPECT_EQ(error, 2);
    EXPECT_EQ(VMString().ToDouble(-1.0, &error), -1.0);
    EXPECT_EQ(error, 1);

    // A view is read only up to its end, even though its buffer holds more digits.
    VMString whole("12.75e3");
    VMString view;
    // The view covers the four bytes "12.7" while the buffer goes on with "5e3". A reader that ran
    // past the view would see 12.75e3 and return 12750 instead of 12.
    view.Assign(&whole, 0, 4);
    EXPECT_EQ(view.ToInt32(0, &error, true), 12);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(view.ToDouble(0.0, &error), 12.7);
    // The buffer is shared, so reading the view must leave the bytes behind it as they were.
    EXPECT_EQ(std::string(whole.GetData(), whole.GetLength()), "12.75e3");
}

TEST(VMStringParseTest, PathPieces)
{
    struct Row {
        const char* path;
        // True makes '/' the separator, false makes it '\'; the other one is then an ordinary
        // character.
        bool slash;
        const char* base;
        const char* extension;
        const char* directory;
        const char* directoryNoSeparator;
    };
    // The base name runs from the last separator to the last dot after it, so x.y.z gives x.y.
    // With neither dot nor separator it is empty, as for "name", but "a/b/c" still gives c. The
    // extension starts after the last dot and pays no heed to separators, which is why a.b/c gives
    // "b/c".
    const Row rows[] = {
        {"dir/name.ext", true, "name", "ext", "dir/", "dir"},
        {"name.ext", true, "name", "ext", "", ""},
        {"name", true, "", "", "", ""},
        {"a/b/c", true, "c", "", "a/b/", "a/b"},
        {"a.b/c", true, "c", "b/c", "a.b/", "a.b"},
        {"dir/", true, "", "", "dir/", "dir"},
        {"c:\\dir\\x.y.z", false, "x.y", "z", "c:\\dir\\", "c:\\dir"},
        {"dir/name.ext", false, "dir/name", "ext", "", ""},
        // 0x5C as the second byte of a double-byte character is not a separator.
        {"dir\\" DB5C ".txt", false, DB5C, "txt", "dir\\", "dir"},
        {DB5C "\\x", false, "x", "", DB5C "\\", DB5C},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.path << (row.slash ? " /" : " \\"));
        VMString path(row.path);
        EXPECT_EQ(Take(path.GetBaseName(row.slash)), row.base);
        EXPECT_EQ(Take(path.GetExtension()), row.extension);
        EXPECT_EQ(Take(path.GetDirectory(row.slash)), row.directory);
        EXPECT_EQ(Take(path.GetDirectoryNoSeparator(row.slash)), row.directoryNoSeparator);
    }
    VMString path("dir/name.ext");
    VMString* base = path.GetBaseName(true);
    EXPECT_EQ(base->GetBuffer(), path.GetBuffer()) << "pieces share the buffer";
    base->Release();
    // The temporary string is gone after this statement, so the result has to stand on its own,
    // and it still needs a Release.
    VMString* none = VMString().GetExtension();
    EXPECT_TRUE(none->IsNull());
    none->Release();
}

TEST(VMStringParseTest, TagsAndPrefixedNumbers)
{
    // The first three bytes are folded to lower case and packed with the first one highest: 'A',
    // 'b', 'c' become 0x61, 0x62, 0x63. A fourth byte is ignored, and a shorter text fills just
    // the low bytes.
    EXPECT_EQ(VMString("Abc").GetTag3(), 0x616263);
    EXPECT_EQ(VMString("ABCD").GetTag3(), 0x616263);
    EXPECT_EQ(VMString("aZ").GetTag3(), 0x617A);
    EXPECT_EQ(VMString("").GetTag3(), 0);
    EXPECT_EQ(VMString().GetTag3(), 0);

    struct Row {
        const char* text;
        const char* prefix;
        int32_t expected;
    };
    // The prefix is matched with case. A missing prefix, missing digits and a number beyond int32
    // all give 0, so a caller cannot tell them from a real zero.
    const Row rows[] = {
        {"id42", "id", 42}, {"id-7", "id", -7},        {"id", "id", 0},
        {"ID42", "id", 0},  {"idx", "id", 0},          {"id+3", "id", 3},
        {"12", "", 12},     {"id2147483648", "id", 0}, {"id-2147483648", "id", INT32_MIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VMString(row.text).ParseIntAfterPrefix(row.prefix), row.expected);
    }
}

TEST(VMStringParseTest, CipherRoundTripsAndPads)
{
    VMString password("secret"), other("Secret");
    struct Row {
        const char* text;
        int32_t cipherLength;
    };
    // With pad the length grows to the next multiple of 8, and a text that already fills its
    // blocks gains a whole one: 5 bytes give 8, 8 give 16, 0 give 8 and 22 give 24.
    const Row rows[] = {{"hello", 8}, {"12345678", 16}, {"", 8}, {"twenty-two bytes long!", 24}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VMString plain(row.text);
        for (int32_t mode = 0; mode < 2; mode++) {
            VMString* sealed = plain.Encrypt(&password, mode, true);
            EXPECT_EQ(sealed->GetLength(), row.cipherLength);
            VMString* opened = sealed->Decrypt(&password, mode, true);
            EXPECT_EQ(Take(opened), row.text);
            VMString* wrong = sealed->Decrypt(&other, mode, false);
            EXPECT_NE(Take(wrong), row.text);
            sealed->Release();
        }
    }
    // Without pad the padding is zeros, and the byte order of the halves changes the result.
    VMString plain("hello");
    VMString* little = plain.Encrypt(&password, 0, false);
    VMString* big = plain.Encrypt(&password, 1, false);
    // The expected text has an explicit length of 8 so that the three zeros after "hello" are
    // compared too. Take releases the decrypted string, while little itself is needed for the next
    // check.
    EXPECT_EQ(Take(little->Decrypt(&password, 0, false)), std::string("hello\0\0\0", 8));
    EXPECT_NE(std::string(little->GetData(), 8), std::string(big->GetData(), 8));
    little->Release();
    big->Release();
}
