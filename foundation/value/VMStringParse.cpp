#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/core/KRCrypt.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMStringChars.h"

using namespace VMStringChars;

namespace {

constexpr int kOk = 0;
constexpr int kEmpty = 1;
constexpr int kBadNumber = 2;
constexpr int kNotDigit = 3;
constexpr int kOutOfRange = 4;

// 2^63 and 2^64 as exact doubles: the first values that no longer fit the 64-bit forms.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

template <class T>
T Result(int err, int32_t* error, T value, T def)
{
    if (error)
        *error = err;
    return err == kOk ? value : def;
}

} // namespace

// ---- Number parsing -----------------------------------------------------------------------------

// An optional sign, then digits only: no spaces, prefixes or trailing text. A magnitude past
// 64 bits (only 20 digits can get there) is out of range rather than wrapped.
int VMString::ReadInteger(int maxDigits, bool* negative, uint64_t* magnitude) const
{
    *negative = false;
    *magnitude = 0;
    if (!cur || length == 0)
        return kEmpty;
    int32_t i = 0;
    if (cur[0] == '+' || cur[0] == '-') {
        *negative = cur[0] == '-';
        i = 1;
    }
    uint64_t m = 0;
    int digits = 0;
    bool overflow = false;
    for (; i < length; i++) {
        const uint8_t b = cur[i];
        if (b < '0' || b > '9')
            return kNotDigit;
        if (++digits > maxDigits)
            return kBadNumber;
        const uint64_t d = b - '0';
        overflow = overflow || m > (UINT64_MAX - d) / 10;
        m = m * 10 + d;
    }
    *magnitude = m;
    return overflow ? kOutOfRange : kOk;
}

// The whole view read by strtod, which needs a terminated text: the string is terminated first
// (which may copy it). Unconsumed bytes or a range error make it fail.
int VMString::ReadFloating(double* value)
{
    if (!cur || length == 0)
        return kEmpty;
    const char* text = GetCString();
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text, &end);
    if (end != text + length || errno == ERANGE)
        return kBadNumber;
    *value = d;
    return kOk;
}

// A floating text truncated toward zero must lie in [low, highExclusive); the test also guards
// the conversion, since a double past the 64-bit range has no integer.
int VMString::ReadTruncated(double low, double highExclusive, double* value)
{
    double d = 0.0;
    const int err = ReadFloating(&d);
    if (err != kOk)
        return err;
    const double t = std::trunc(d);
    if (!(t >= low && t < highExclusive))
        return kOutOfRange;
    *value = t;
    return kOk;
}

// The magnitude may reach readLimit, one more for a negative number; then the form's own range.
int VMString::ParseSigned(int maxDigits, uint64_t readLimit, int64_t low, int64_t high, bool allowFloat, int64_t* value)
{
    bool negative;
    uint64_t m;
    int err = ReadInteger(maxDigits, &negative, &m);
    if (err == kOk) {
        if (m > readLimit + (negative ? 1 : 0))
            err = kOutOfRange;
        else {
            const int64_t v = negative ? static_cast<int64_t>(0ull - m) : static_cast<int64_t>(m);
            if (v < low || v > high)
                err = kOutOfRange;
            else
                *value = v;
        }
    }
    if (err == kOk || err == kEmpty || !allowFloat)
        return err;
    double d = 0.0;
    const double highExclusive = high == INT64_MAX ? kTwoTo63 : static_cast<double>(high) + 1.0;
    err = ReadTruncated(static_cast<double>(low), highExclusive, &d);
    if (err == kOk)
        *value = static_cast<int64_t>(d);
    return err;
}

// acceptMinus: a leading '-' gives the two's complement (the 32- and 64-bit forms); otherwise only
// -0 passes with a minus.
int VMString::ParseUnsigned(int maxDigits, uint64_t readLimit, uint64_t high, bool acceptMinus, bool allowFloat,
                            uint64_t* value)
{
    bool negative;
    uint64_t m;
    int err = ReadInteger(maxDigits, &negative, &m);
    if (err == kOk) {
        if (m > readLimit || m > high || (negative && m != 0 && !acceptMinus))
            err = kOutOfRange;
        else
            *value = negative ? 0ull - m : m;
    }
    if (err == kOk || err == kEmpty || !allowFloat)
        return err;
    double d = 0.0;
    const double highExclusive = high == UINT64_MAX ? kTwoTo64 : static_cast<double>(high) + 1.0;
    err = ReadTruncated(0.0, highExclusive, &d);
    if (err == kOk)
        *value = static_cast<uint64_t>(d);
    return err;
}

int8_t VMString::ToInt8(int8_t def, int32_t* error, bool allowFloat)
{
    int64_t v = 0;
    const int err = ParseSigned(10, INT32_MAX, INT8_MIN, INT8_MAX, allowFloat, &v);
    return Result<int8_t>(err, error, static_cast<int8_t>(v), def);
}

uint8_t VMString::ToUInt8(uint8_t def, int32_t* error, bool allowFloat)
{
    uint64_t v = 0;
    const int err = ParseUnsigned(10, UINT32_MAX, UINT8_MAX, false, allowFloat, &v);
    return Result<uint8_t>(err, error, static_cast<uint8_t>(v), def);
}

int16_t VMString::ToInt16(int16_t def, int32_t* error, bool allowFloat)
{
    int64_t v = 0;
    const int err = ParseSigned(10, INT32_MAX, INT16_MIN, INT16_MAX, allowFloat, &v);
    return Result<int16_t>(err, error, static_cast<int16_t>(v), def);
}

uint16_t VMString::ToUInt16(uint16_t def, int32_t* error, bool allowFloat)
{
    uint64_t v = 0;
    const int err = ParseUnsigned(10, UINT32_MAX, UINT16_MAX, false, allowFloat, &v);
    return Result<uint16_t>(err, error, static_cast<uint16_t>(v), def);
}

int32_t VMString::ToInt32(int32_t def, int32_t* error, bool allowFloat)
{
    int64_t v = 0;
    const int err = ParseSigned(10, INT32_MAX, INT32_MIN, INT32_MAX, allowFloat, &v);
    return Result<int32_t>(err, error, static_cast<int32_t>(v), def);
}

uint32_t VMString::ToUInt32(uint32_t def, int32_t* error, bool allowFloat)
{
    uint64_t v = 0;
    const int err = ParseUnsigned(10, UINT32_MAX, UINT32_MAX, true, allowFloat, &v);
    return Result<uint32_t>(err, error, static_cast<uint32_t>(v), def);
}

int64_t VMString::ToInt64(int64_t def, int32_t* error, bool allowFloat)
{
    int64_t v = 0;
    const int err = ParseSigned(19, INT64_MAX, INT64_MIN, INT64_MAX, allowFloat, &v);
    return Result<int64_t>(err, error, v, def);
}

uint64_t VMString::ToUInt64(uint64_t def, int32_t* error, bool allowFloat)
{
    uint64_t v = 0;
    const int err = ParseUnsigned(20, UINT64_MAX, UINT64_MAX, true, allowFloat, &v);
    return Result<uint64_t>(err, error, v, def);
}

// strtod skips leading spaces, so those pass; anything left after the number does not. A value
// beyond the float range is a range error of its own for ToFloat.
float VMString::ToFloat(float def, int32_t* error)
{
    double d = 0.0;
    int err = ReadFloating(&d);
    if (err == kOk && std::isfinite(d) && std::fabs(d) > FLT_MAX)
        err = kBadNumber;
    return Result<float>(err, error, static_cast<float>(d), def);
}

double VMString::ToDouble(double def, int32_t* error)
{
    double d = 0.0;
    const int err = ReadFloating(&d);
    return Result<double>(err, error, d, def);
}

// ---- Path pieces --------------------------------------------------------------------------------

// The last '.' or separator, found in whole characters: the second byte of a double-byte
// character can be 0x5C and must not pass for a backslash.
int32_t VMString::FindPathBreak(bool slash, bool* isDot) const
{
    const int32_t c = FindLastAny(slash ? "./" : ".\\", -1);
    *isDot = c >= 0 && cur[c] == '.';
    return c;
}

int32_t VMString::FindSeparatorBefore(int32_t end, bool slash) const
{
    return end > 0 ? FindLast(slash ? '/' : '\\', end - 1) : -1;
}

VMString* VMString::GetBaseName(bool slash) const
{
    bool isDot;
    const int32_t c = FindPathBreak(slash, &isDot);
    if (c < 0)
        return SubView(0, 0);
    if (!isDot)
        return SubView(c + 1, length - c - 1);
    const int32_t s = FindSeparatorBefore(c, slash);
    return SubView(s + 1, c - s - 1);
}

VMString* VMString::GetExtension() const
{
    const int32_t d = FindLast('.', -1);
    return d < 0 ? SubView(0, 0) : SubView(d + 1, length - d - 1);
}

VMString* VMString::GetDirectory(bool slash) const
{
    bool isDot;
    int32_t c = FindPathBreak(slash, &isDot);
    if (c >= 0 && isDot)
        c = FindSeparatorBefore(c, slash);
    return SubView(0, c + 1);
}

VMString* VMString::GetDirectoryNoSeparator(bool slash) const
{
    bool isDot;
    int32_t c = FindPathBreak(slash, &isDot);
    if (c >= 0 && isDot)
        c = FindSeparatorBefore(c, slash);
    return SubView(0, c < 0 ? 0 : c);
}

// ---- Tags, prefixed numbers and ciphers ---------------------------------------------------------

int32_t VMString::GetTag3() const
{
    uint32_t tag = 0;
    for (int32_t i = 0; i < 3 && i < length; i++) {
        const uint8_t b = cur[i];
        tag = (tag << 8) | ((b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b);
    }
    return static_cast<int32_t>(tag);
}

int32_t VMString::ParseIntAfterPrefix(const char* prefix) const
{
    const int32_t n = TextLength(prefix);
    if (!cur || length <= n || (n > 0 && std::memcmp(cur, prefix, n) != 0))
        return 0;
    VMString rest;
    rest.Assign(this, n, -1);
    int32_t error = 0;
    const int32_t value = rest.ToInt32(0, &error, false);
    return error == 0 ? value : 0;
}

// The key is the password's text up to its first zero byte, as the cipher takes a C string.
VMString* VMString::Cipher(const VMString* password, int32_t mode, bool pad, bool decrypt) const
{
    VMString* result = new VMString;
    if (IsNull())
        return result;
    const int32_t padCount = decrypt ? 0 : 8 - length % 8;
    const int32_t size = length + padCount;
    result->Reserve(size, 0, false);
    uint8_t* bytes = result->GetBytes();
    if (length > 0)
        std::memcpy(bytes, cur, length);
    std::memset(bytes + length, pad ? padCount : 0, padCount);

    std::string key;
    if (password && password->cur)
        key.assign(password->GetData(), password->length);
    KRBlowfish cipher(mode != 0);
    cipher.SetKey(key.c_str());
    if (decrypt)
        cipher.Decrypt(bytes, 0, size);
    else
        cipher.Encrypt(bytes, 0, size);

    // Only a padding that reads back whole is removed: a wrong password leaves the bytes as they are.
    if (decrypt && pad && size >= 8) {
        const uint8_t count = bytes[size - 1];
        bool whole = count >= 1 && count <= 8;
        for (int32_t k = 1; whole && k <= count; k++)
            whole = bytes[size - k] == count;
        if (whole)
            result->KeepLeft(size - count);
    }
    return result;
}

VMString* VMString::Encrypt(const VMString* password, int32_t mode, bool pad) const
{
    return Cipher(password, mode, pad, false);
}

VMString* VMString::Decrypt(const VMString* password, int32_t mode, bool pad) const
{
    return Cipher(password, mode, pad, true);
}
