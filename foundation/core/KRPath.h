#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

// Code page 932 path helpers. A search for '\\', '/', ':' or '.' only accepts a byte that starts a
// character: the second byte of a double-byte character (0x5C in "表") is never a separator.

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool KRIsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// The index of the last character start in text[0 .. length) whose byte is one of chars, or -1.
int32_t KRFindLastChar(const char* text, int32_t length, const char* chars);

// The path with '\\' appended unless it already ends in one; an empty path gives "\\".
KRString KRAddBackslash(KRString path);
// Appends '\\' in place unless present; false for an empty path or one of size - 1 bytes or more.
bool KRAddBackslashBuffer(char* buffer, int32_t size);
// The path without one trailing '\\'; a one-byte path stays.
KRString KRRemoveBackslash(KRString path);
// The name after the last '\\' up to its first '.'.
KRString KRGetFileTitle(const char* path);
// The text after the last '.' that follows the last '\\', or empty.
KRString KRGetExtension(const char* path);
// The path without its extension; a '.' at the first byte does not start one.
KRString KRRemoveExtension(const char* path);
// The path up to and including its last separator ('/' when slash, else '\\') or ':', or empty.
KRString KRGetDirectory(const char* path, bool slash);
// The path before its last '\\', or up to and including a ':' that comes after it, or empty.
KRString KRGetParentPath(const char* path);
// A string of the length bytes at text.
KRString KRMakeString(const char* text, int32_t length);
