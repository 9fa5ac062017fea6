#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "foundation/value/VMString.h"

namespace {

// A double-byte character whose second byte is 0x5C, the byte of a backslash.
#define DB5C "\x95\x5C"

const char* const kNull = "<null>";

// The formatted text, or kNull when the format left the string null.
std::string Formatted(const char* fmt, ...)
{
    VMString s("previous");
    va_list args;
    va_start(args, fmt);
    s.FormatV(fmt, args);
    va_end(args);
    return s.IsNull() ? std::string(kNull) : std::string(s.GetData(), s.GetLength());
}

int32_t FormatIntoBlock(char* block, int32_t capacity, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int32_t n = VMString::FormatInto(block, capacity, fmt, args);
    va_end(args);
    return n;
}

} // namespace

TEST(VMStringFormatTest, DiffersFromTheCLibraryWhereTheProgramNeedsIt)
{
    struct Row {
        const char* what;
        std::string actual;
        const char* expected;
    };
    const Row rows[] = {
        // The sign stands outside the width and outside the leading zeros.
        {"zero pad with sign", Formatted("%05d", -42), "-00042"},
        {"width without sign", Formatted("%5d", -42), "   -42"},
        {"precision zeros", Formatted("%.3d", 5), "005"},
        {"precision beats zero flag", Formatted("%08.3d", 5), "     005"},
        {"minus cancels zero", Formatted("%-05d|", 42), "42   |"},
        {"plus on positive", Formatted("%+d", 5), "+5"},
        {"plus never marks zero", Formatted("%+d", 0), "0"},
        {"space flag ignored", Formatted("% d", 5), "5"},
        {"int min", Formatted("%d", INT_MIN), "-2147483648"},
        {"unsigned of -1", Formatted("%u", -1), "4294967295"},
        {"upper hex", Formatted("%X", -1), "FFFFFFFF"},
        // '#' touches only floating forms.
        {"alt hex", Formatted("%#x", 255), "ff"},
        {"alt octal", Formatted("%#o", 8), "10"},
        // One 'l' (or I, I6, I64) selects 64 bits; h, L and lll do not.
        {"l is 64-bit", Formatted("%ld", 1LL << 40), "1099511627776"},
        {"ll is 64-bit", Formatted("%lld", LLONG_MIN), "-9223372036854775808"},
        {"I64", Formatted("%I64x", 0x123456789LL), "123456789"},
        {"I", Formatted("%Id", 1LL << 33), "8589934592"},
        {"lll is 32-bit", Formatted("%llld|%d", 5, 6), "5|6"},
        {"h does not narrow", Formatted("%hd", 70000), "70000"},
        {"64-bit hex", Formatted("%lx", -1LL), "ffffffffffffffff"},
        // p, n and Z print nothing and take no argument.
        {"p takes nothing", Formatted("%p%d", 7), "7"},
        {"n and Z take nothing", Formatted("[%n%Z]%d", 3), "[]3"},
        {"string precision", Formatted("%.2s", "abcdef"), "ab"},
        {"string left", Formatted("%-4s|", "ab"), "ab  |"},
        {"null string", Formatted("[%s]", static_cast<const char*>(nullptr)), "[]"},
        {"characters", Formatted("%c%3c", 'a', 'b'), "a  b"},
        {"zero character ends its text", Formatted("[%c]", 0), "[]"},
        // Floating forms: a and A print as f and F, the alternate g appends ".0", no zero padding.
        {"alt g whole", Formatted("%#g", 100.0), "100.0"},
        {"alt g fraction", Formatted("%#g", 1.5), "1.5"},
        {"alt e", Formatted("%#.0e", 3.0), "3.e+00"},
        {"alt f", Formatted("%#.0f", 3.0), "3."},
        {"a as f", Formatted("%a", 1.5), "1.500000"},
        {"A as F", Formatted("%.1A", 2.26), "2.3"},
        {"g", Formatted("%g", 0.0001), "0.0001"},
        {"E", Formatted("%.2E", 12345.0), "1.23E+04"},
        {"negative float", Formatted("%.1f", -2.5), "-2.5"},
        {"plus float", Formatted("%+.1f", 2.5), "+2.5"},
        {"floats are not zero padded", Formatted("%010.2f", -1.5), "      -1.50"},
        {"star width and precision", Formatted("%*d|%.*f|%-*d|", 5, 42, 2, 3.14159, 4, 7), "   42|3.14|7   |"},
        // A byte of no class does not end the conversion: y is a length modifier here.
        {"unknown byte", Formatted("%yes", 1.0), "1.000000e+00s"},
        {"overlong width reads as 0", Formatted("%99999999999d", 5), "5"},
        // Backslashes are copied and protect the byte after them.
        {"backslash percent", Formatted("\\%d %d", 5), "\\%d 5"},
        {"backslash backslash", Formatted("\\\\%d", 5), "\\\\5"},
        {"trailing backslash dropped", Formatted("a\\"), "a"},
        {"double percent", Formatted("100%%"), "100%"},
        {"trailing percent dropped", Formatted("50%"), "50"},
        // A double-byte character whose second byte is 0x5C escapes nothing.
        {"double-byte character", Formatted(DB5C "%d", 1), DB5C "1"},
        {"plain text", Formatted("abc"), "abc"},
        {"empty format", Formatted(""), ""},
        // Invalid formats leave the string null.
        {"no conversion letter", Formatted("%5"), kNull},
        {"unknown letters only", Formatted("%y"), kNull},
        {"double-byte inside a conversion", Formatted("%" DB5C "d", 1), kNull},
        {"double-byte after a backslash", Formatted("\\" DB5C), kNull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(VMStringFormatTest, GrowsUntilTheTextFits)
{
    const std::string longText(5000, 'q');
    EXPECT_EQ(Formatted("<%s>", longText.c_str()), "<" + longText + ">");
    EXPECT_EQ(Formatted("%600d|", 1), std::string(599, ' ') + "1|");

    VMString s;
    s.Format("%d-%s", 12, "x");
    EXPECT_EQ(std::string(s.GetData(), s.GetLength()), "12-x");
    EXPECT_EQ(s.GetData()[s.GetLength()], 0) << "the adopted block is terminated";

    // The format may be this string's own text: it is read before the new buffer replaces it.
    VMString self("v%d");
    self.Format(self.GetCString(), 3);
    EXPECT_EQ(std::string(self.GetData(), self.GetLength()), "v3");
}

TEST(VMStringFormatTest, FormatIntoNeedsRoomForTheFinalZero)
{
    char block[8];
    EXPECT_EQ(FormatIntoBlock(block, 4, "abc"), 3);
    EXPECT_STREQ(block, "abc");
    EXPECT_EQ(FormatIntoBlock(block, 3, "abc"), -1);
    EXPECT_EQ(FormatIntoBlock(block, 3, "%d", 123), -1);
    EXPECT_EQ(FormatIntoBlock(block, 8, "%d", 1234567), 7);
    EXPECT_EQ(FormatIntoBlock(block, 8, "%5"), -2);
    EXPECT_EQ(FormatIntoBlock(block, 8, "%s", "12345678"), -1);
}
