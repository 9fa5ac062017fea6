#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/core/KRString.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMStringChars.h"

using namespace VMStringChars;

namespace {

constexpr int32_t kNoRoom = -1;
constexpr int32_t kBadFormat = -2;

// What a conversion letter asks for.
enum class Kind { Integer, Floating, String, Character, Nothing, None };

Kind KindOf(uint8_t b)
{
    if (b == 0)
        return Kind::None;
    if (std::strchr("diouxX", b))
        return Kind::Integer;
    if (std::strchr("eEfFgGaA", b))
        return Kind::Floating;
    if (std::strchr("sS", b))
        return Kind::String;
    if (std::strchr("cC", b))
        return Kind::Character;
    if (std::strchr("npZ", b))
        return Kind::Nothing;
    return Kind::None;
}

// A conversion's flags, width and precision between the '%' and its letter.
struct Conversion {
    bool minus = false;
    bool zero = false;
    bool plus = false;
    bool alt = false;
    int width = 0;
    int precision = -1; // -1: none given
    bool wide = false; // 64-bit integer argument
};

bool IsAsciiAlnum(uint8_t b)
{
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// A run of decimal digits; more than ten digits or a value past the int range reads as 0.
int ReadNumber(const uint8_t* p, int32_t* pos, int32_t end)
{
    int64_t value = 0;
    int digits = 0;
    while (*pos < end && p[*pos] >= '0' && p[*pos] <= '9') {
        if (digits < 11)
            value = value * 10 + (p[*pos] - '0');
        digits++;
        (*pos)++;
    }
    return (digits > 10 || value > 2147483647) ? 0 : static_cast<int>(value);
}

// The 64-bit selection compares only as many bytes as the modifier has: "l" and "I6" are
// prefixes of "ll" and "I64", while "h", "L" and "lll" are not.
bool SelectsWide(const uint8_t* modifier, int32_t n)
{
    if (n <= 0)
        return false;
    return (n <= 2 && std::memcmp(modifier, "ll", n) == 0) || (n <= 3 && std::memcmp(modifier, "I64", n) == 0);
}

Conversion ReadConversion(const uint8_t* p, int32_t pos, int32_t end, va_list* args)
{
    Conversion conv;
    for (; pos < end; pos++) {
        const uint8_t b = p[pos];
        if (b == '-')
            conv.minus = true;
        else if (b == '0')
            conv.zero = true;
        else if (b == '+')
            conv.plus = true;
        else if (b == '#')
            conv.alt = true;
        else if (b != ' ')
            break;
    }
    if (pos < end && p[pos] == '*') {
        conv.width = va_arg(*args, int);
        pos++;
    } else {
        conv.width = ReadNumber(p, &pos, end);
    }
    if (pos < end && p[pos] == '.') {
        pos++;
        if (pos < end && p[pos] == '*') {
            conv.precision = va_arg(*args, int);
            pos++;
        } else {
            conv.precision = ReadNumber(p, &pos, end);
        }
        if (conv.precision < 0)
            conv.precision = -1;
    }
    const int32_t modifier = pos;
    while (pos < end && IsAsciiAlnum(p[pos]))
        pos++;
    conv.wide = SelectsWide(p + modifier, pos - modifier);
    if (conv.minus)
        conv.zero = false;
    return conv;
}

// The block being written; every byte needs room, and the final zero one more.
class Output {
public:
    Output(char* block, int32_t capacity) : block(block), capacity(capacity) {}

    bool Put(const char* bytes, int32_t n)
    {
        if (n < 0 || n > capacity - length)
            return false;
        std::memcpy(block + length, bytes, n);
        length += n;
        return true;
    }
    bool Fill(char b, int32_t n)
    {
        if (n <= 0)
            return true;
        if (n > capacity - length)
            return false;
        std::memset(block + length, b, n);
        length += n;
        return true;
    }
    int32_t Finish()
    {
        if (length >= capacity)
            return kNoRoom;
        block[length] = 0;
        return length;
    }

private:
    char* block;
    int32_t capacity;
    int32_t length = 0;
};

// Digits of magnitude in base 8, 10 or 16, most significant first, into the end of buf.
int32_t WriteDigits(uint64_t magnitude, int base, bool upper, char* bufEnd)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = bufEnd;
    do {
        *--p = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    return static_cast<int32_t>(bufEnd - p);
}

// The text of one floating conversion without its sign, from the C library's forms.
class FloatText {
public:
    bool Build(uint8_t letter, const Conversion& conv, double magnitude)
    {
        const bool upper = letter == 'E' || letter == 'F' || letter == 'G' || letter == 'A';
        char form[8] = "%";
        char* f = form + 1;
        const bool gForm = letter == 'g' || letter == 'G';
        if (conv.alt && !gForm)
            *f++ = '#';
        *f++ = '.';
        *f++ = '*';
        if (letter == 'e' || letter == 'E')
            *f++ = upper ? 'E' : 'e';
        else if (gForm)
            *f++ = upper ? 'G' : 'g';
        else
            *f++ = upper ? 'F' : 'f';
        *f = 0;
        const int precision = conv.precision < 0 ? 6 : conv.precision;
        int n = std::snprintf(local, sizeof(local), form, precision, magnitude);
        if (n < 0)
            return false;
        text = local;
        if (n >= static_cast<int>(sizeof(local))) {
            large.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
            if (!large)
                return false;
            std::snprintf(large.get(), static_cast<size_t>(n) + 1, form, precision, magnitude);
            text = large.get();
        }
        length = n;
        // The alternate g form marks a whole number as floating by appending ".0".
        if (gForm && conv.alt && !std::memchr(text, '.', length))
            suffix = ".0";
        return true;
    }

    const char* text = nullptr;
    int32_t length = 0;
    const char* suffix = "";

private:
    char local[352];
    std::unique_ptr<char[]> large;
};

} // namespace

// Reads the format byte by byte: double-byte characters are copied whole, a backslash protects
// the byte after it (both are copied), "%%" is one '%', and any other '%' starts a conversion
// whose letter is the first byte of a conversion class after it.
int32_t VMString::FormatInto(char* block, int32_t capacity, const char* fmt, va_list argsIn)
{
    if (!block || !fmt || capacity <= 0)
        return kNoRoom;
    va_list args;
    va_copy(args, argsIn);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(fmt);
    Output out(block, capacity);
    int32_t result = 0;
    int32_t i = 0;
    while (p[i] && result == 0) {
        const uint8_t b = p[i];
        if (IsLeadByte(b) && p[i + 1]) {
            if (!out.Put(fmt + i, 2))
                result = kNoRoom;
            i += 2;
            continue;
        }
        if (b == '\\') {
            if (!p[i + 1])
                break; // a backslash at the very end is dropped
            if (IsLeadByte(p[i + 1]) && p[i + 2])
                result = kBadFormat;
            else if (!out.Put(fmt + i, 2))
                result = kNoRoom;
            i += 2;
            continue;
        }
        if (b != '%') {
            if (!out.Put(fmt + i, 1))
                result = kNoRoom;
            i++;
            continue;
        }
        if (!p[i + 1])
            break; // a '%' at the very end is dropped
        if (p[i + 1] == '%') {
            if (!out.Put("%", 1))
                result = kNoRoom;
            i += 2;
            continue;
        }

        int32_t letterAt = i + 1;
        Kind kind = Kind::None;
        for (; p[letterAt]; letterAt++) {
            if (IsLeadByte(p[letterAt]) && p[letterAt + 1])
                break;
            kind = KindOf(p[letterAt]);
            if (kind != Kind::None)
                break;
        }
        if (kind == Kind::None) {
            result = kBadFormat;
            break;
        }
        const uint8_t letter = p[letterAt];
        const Conversion conv = ReadConversion(p, i + 1, letterAt, &args);
        i = letterAt + 1;
        if (kind == Kind::Nothing)
            continue;

        char digits[80];
        char* const digitsEnd = digits + sizeof(digits);
        const char* text = "";
        int32_t textLength = 0;
        int32_t zeros = 0;
        const char* suffix = "";
        char sign = 0;
        FloatText floating;
        char character;
        if (kind == Kind::Integer) {
            uint64_t magnitude;
            const bool isSigned = letter == 'd' || letter == 'i';
            if (conv.wide) {
                const long long v = va_arg(args, long long);
                magnitude = isSigned && v < 0 ? 0ull - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                if (isSigned)
                    sign = v < 0 ? '-' : (conv.plus && v > 0 ? '+' : 0);
            } else {
                const int v = va_arg(args, int);
                magnitude = isSigned && v < 0 ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(v))
                                              : static_cast<uint64_t>(static_cast<unsigned>(v));
                if (isSigned)
                    sign = v < 0 ? '-' : (conv.plus && v > 0 ? '+' : 0);
            }
            const int base = letter == 'o' ? 8 : ((letter == 'x' || letter == 'X') ? 16 : 10);
            textLength = WriteDigits(magnitude, base, letter == 'X', digitsEnd);
            text = digitsEnd - textLength;
            const int32_t target = conv.precision >= 0 ? conv.precision : (conv.zero ? conv.width : 0);
            zeros = target > textLength ? target - textLength : 0;
        } else if (kind == Kind::Floating) {
            const double v = va_arg(args, double);
            sign = v < 0 ? '-' : (conv.plus && v > 0 ? '+' : 0);
            if (!floating.Build(letter, conv, std::fabs(v))) {
                result = kBadFormat; // the C library could not render it: no retry would help
                break;
            }
            text = floating.text;
            textLength = floating.length;
            suffix = floating.suffix;
        } else if (kind == Kind::String) {
            const char* s = va_arg(args, const char*);
            text = s ? s : "";
            textLength = static_cast<int32_t>(conv.precision >= 0 ? strnlen(text, static_cast<size_t>(conv.precision))
                                                                  : std::strlen(text));
        } else {
            character = static_cast<char>(va_arg(args, int));
            text = &character;
            textLength = character ? 1 : 0;
        }

        // The sign stands outside the width: only the text, its zeros and suffix are measured.
        const int64_t measured = static_cast<int64_t>(textLength) + zeros + static_cast<int64_t>(std::strlen(suffix));
        const int64_t pad = conv.width > measured ? conv.width - measured : 0;
        bool ok = true;
        if (!conv.minus)
            ok = out.Fill(' ', static_cast<int32_t>(pad));
        ok = ok && (!sign || out.Put(&sign, 1)) && out.Fill('0', zeros) && out.Put(text, textLength) &&
            out.Put(suffix, static_cast<int32_t>(std::strlen(suffix)));
        if (ok && conv.minus)
            ok = out.Fill(' ', static_cast<int32_t>(pad));
        if (!ok)
            result = kNoRoom;
    }
    va_end(args);
    return result != 0 ? result : out.Finish();
}

// Starts from a guess of the length (8 bytes for the format and 8 per conversion) and grows
// until the text fits. The guess grows at least twofold per retry, so a long argument costs a
// few passes rather than one per 16 bytes of it.
void VMString::FormatV(const char* fmt, va_list args)
{
    if (!fmt) {
        Empty();
        return;
    }
    int64_t percents = 0;
    for (const char* c = fmt; *c; c++)
        percents += *c == '%';
    const int64_t extra = 8 + 8 * percents;
    int64_t wanted = static_cast<int64_t>(std::strlen(fmt)) + extra;
    for (;;) {
        if (wanted > KRStringBuffer::kMaxLength) {
            Empty();
            return;
        }
        const int32_t capacity = KRStringBuffer::CapacityFor(static_cast<int32_t>(wanted));
        uint8_t* block = new (std::nothrow) uint8_t[capacity];
        if (!block) {
            Empty();
            return;
        }
        const int32_t n = FormatInto(reinterpret_cast<char*>(block), capacity, fmt, args);
        if (n >= 0) {
            AdoptBuffer(block, 0, n, capacity, nullptr);
            return;
        }
        delete[] block;
        if (n < kNoRoom) {
            Empty();
            return;
        }
        wanted = capacity + (extra > capacity ? extra : capacity);
    }
}

void VMString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}
