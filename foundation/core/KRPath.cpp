/*
 * Splits and joins code page 932 paths without mistaking the second half of a double-byte
 * character for a separator. Searches walk forward from the first byte through KRFindLastChar or
 * LastCharStart, and the pieces are copied out by KRMakeString. A null path counts as length 0 and
 * a failed search gives -1, so both flow through the index arithmetic and end as an empty string
 * or the whole path.
 */
#include "foundation/core/KRPath.h"

#include <cstring>

int32_t KRFindLastChar(const char* text, int32_t length, const char* chars)
{
    int32_t found = -1;
    if (!text)
        return found;
    int32_t i = 0;
    while (i < length) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (KRIsLeadByte(c)) {
            i += 2;
            continue;
        }
        // strchr also finds the terminator of chars, so a zero byte has to be ruled out first.
        if (c && std::strchr(chars, c))
            found = i;
        i++;
    }
    return found;
}

// The start of the last character: walking from the front is the only way to know whether the
// final byte is a character of its own or the second half of a double-byte one.
static int32_t LastCharStart(const char* text, int32_t length)
{
    int32_t i = 0, last = -1;
    while (i < length) {
        last = i;
        i += KRIsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
    }
    return last;
}

// For the bytes 0x95 0x5C the last character starts at 0, not at length - 1, so the trailing 0x5C
// is not taken for a backslash.
static bool EndsWithBackslash(const char* text, int32_t length)
{
    const int32_t last = LastCharStart(text, length);
    return last >= 0 && last == length - 1 && text[last] == '\\';
}

KRString KRMakeString(const char* text, int32_t length)
{
    KRString s;
    if (!text || length <= 0)
        return s;
    s.Resize(length);
    // If the string did not reach the requested length, the copy below would run past its storage.
    if (s.GetLength() != length)
        return KRString();
    std::memcpy(s.GetData(), text, static_cast<size_t>(length));
    s.Terminate();
    return s;
}

static int32_t SafeLength(const char* path)
{
    return path ? static_cast<int32_t>(std::strlen(path)) : 0;
}

KRString KRAddBackslash(KRString path)
{
    if (EndsWithBackslash(path.GetData(), path.GetLength()))
        return path;
    return path + "\\";
}

bool KRAddBackslashBuffer(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return false;
    const int32_t n = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(size)));
    // The backslash and the terminator need two bytes after the text: with a size of 8, at most 6
    // bytes are accepted. The limit holds even if the path already ends in a backslash, and a
    // buffer without a terminator fails it too.
    if (n == 0 || n >= size - 1)
        return false;
    if (!EndsWithBackslash(buffer, n)) {
        buffer[n] = '\\';
        buffer[n + 1] = 0;
    }
    return true;
}

KRString KRRemoveBackslash(KRString path)
{
    const int32_t n = path.GetLength();
    if (n <= 1 || !EndsWithBackslash(path.GetData(), n))
        return path;
    return KRMakeString(path.GetData(), n - 1);
}

KRString KRGetFileTitle(const char* path)
{
    const int32_t n = SafeLength(path);
    // With no backslash the search gives -1, so the name starts at 0.
    const int32_t start = KRFindLastChar(path, n, "\\") + 1;
    int32_t end = start;
    while (end < n && path[end] != '.')
        end += KRIsLeadByte(static_cast<uint8_t>(path[end])) ? 2 : 1;
    // A lead byte at the very end makes the two-byte step overshoot the text by one.
    if (end > n)
        end = n;
    return KRMakeString(path + start, end - start);
}

KRString KRGetExtension(const char* path)
{
    const int32_t n = SafeLength(path);
    const int32_t dot = KRFindLastChar(path, n, ".");
    // A dot before the last backslash belongs to a directory name: "a.b\c" has no extension.
    if (dot < 0 || dot < KRFindLastChar(path, n, "\\"))
        return KRString();
    return KRMakeString(path + dot + 1, n - dot - 1);
}

KRString KRRemoveExtension(const char* path)
{
    const int32_t n = SafeLength(path);
    const int32_t dot = KRFindLastChar(path, n, ".");
    if (dot <= 0 || dot < KRFindLastChar(path, n, "\\"))
        return KRMakeString(path, n);
    return KRMakeString(path, dot);
}

KRString KRGetDirectory(const char* path, bool slash)
{
    // The index of the separator plus one is the length that includes it, and 0 when none was
    // found.
    const int32_t i = KRFindLastChar(path, SafeLength(path), slash ? "/:" : "\\:");
    return KRMakeString(path, i + 1);
}

KRString KRGetParentPath(const char* path)
{
    const int32_t n = SafeLength(path);
    const int32_t backslash = KRFindLastChar(path, n, "\\");
    const int32_t colon = KRFindLastChar(path, n, ":");
    // A drive colon is kept, since it is part of the parent: "C:a" gives "C:". In "C:\a" the
    // backslash comes later, so the cut falls before it and also leaves "C:".
    if (colon > backslash)
        return KRMakeString(path, colon + 1);
    return KRMakeString(path, backslash < 0 ? 0 : backslash);
}
