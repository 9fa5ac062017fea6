/*
 * Splits a string, searches it for characters and patterns, orders it against other text and tests
 * how it begins and ends. The searches walk from the first byte in CharLength steps, because
 * whether a byte begins a double-byte character or completes one depends on the bytes before it.
 * The overloads reduce C strings, byte ranges and other strings to a pointer and a length, then
 * share one routine: CompareBytes for order, prefixes and suffixes, FindPattern for text.
 * Positions are byte offsets, and a failed search gives -1.
 */
#include <cstring>

#include "foundation/value/VMString.h"
#include "foundation/value/VMStringChars.h"
#include "foundation/value/VMValueArray.h"

using namespace VMStringChars;

namespace {

bool IsAsciiLetter(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

uint8_t FoldLower(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b;
}

// Both bytes must be ASCII letters before folding counts, so other bytes match only when
// identical.
bool SameIgnoringCase(uint8_t a, uint8_t b)
{
    return a == b || (IsAsciiLetter(a) && IsAsciiLetter(b) && FoldLower(a) == FoldLower(b));
}

// The three-way rule over two byte runs. Without case, only single-byte letters fold: the second
// byte of a double-byte character lies in the letter range too and is compared exactly, so two
// different characters never compare equal (and the order agrees with the folded text hash).
int CompareBytes(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb, bool noCase)
{
    const int32_t common = na < nb ? na : nb;
    bool secondByte = false;
    for (int32_t i = 0; i < common; i++) {
        const bool equal = (noCase && !secondByte) ? SameIgnoringCase(a[i], b[i]) : a[i] == b[i];
        // The result carries the place of the difference as well as the order: "abc" against "abd"
        // differs at index 2 and gives -3, the reverse gives 3. Bytes are unsigned, so values from
        // 0x80 up sort above ASCII.
        if (!equal)
            return a[i] < b[i] ? -(i + 1) : i + 1;
        // Testing a[i] alone is enough, since the bytes matched here and folding affects only
        // letters. The !secondByte term stops a second byte that is itself in the lead range from
        // starting another character. A lead byte that ends either run has no partner, so the flag
        // stays off.
        secondByte = !secondByte && IsLeadByte(a[i]) && i + 1 < na && i + 1 < nb;
    }
    if (na == nb)
        return 0;
    // When one run is a prefix of the other, the shorter is lower and the difference lies just
    // past the common part: "ab" against "abcd" gives -3.
    return na < nb ? -(common + 1) : common + 1;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

const uint8_t* BytesOf(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// The zero byte is refused first because strchr would find the set's own terminator and report a
// match.
bool InTextSet(const char* set, uint8_t b)
{
    return set && b != 0 && std::strchr(set, b) != nullptr;
}

} // namespace

// ---- Splitting --------------------------------------------------------------------------------

int32_t VMString::Split(int32_t sep, VMStringArray* out) const
{
    if (IsNull()) {
        if (out)
            out->SetSize(0);
        return 0;
    }
    // A separator outside 0 to 255 matches no byte, so the whole text becomes one piece.
    const bool single = sep >= 0 && sep <= 0xFF;
    int32_t pieces = 1;
    // This pass only counts, which lets a null out serve as a query for the number. A separator
    // value inside a double-byte character does not split it.
    for (int32_t i = 0; i < length; i += CharLength(cur, i, length)) {
        if (single && CharLength(cur, i, length) == 1 && cur[i] == sep)
            pieces++;
    }
    if (!out)
        return pieces;
    out->SetSize(-pieces);
    int32_t start = 0;
    // The loop runs one step past the last byte so that the text after the final separator is also
    // handled; the step of 1 at the end then stops it.
    for (int32_t i = 0; i <= length;) {
        const bool atEnd = i == length;
        const int32_t step = atEnd ? 1 : CharLength(cur, i, length);
        if (atEnd || (single && step == 1 && cur[i] == sep)) {
            // Empty pieces between separators are kept, but an empty one at the very end is
            // counted without being added: "a,,b," returns 4 and adds "a", "" and "b". An empty,
            // non-null string returns 1 and adds nothing.
            if (!atEnd || i > start) {
                VMString* piece = SubView(start, i - start);
                out->Add(piece);
                piece->Release();
            }
            start = i + 1;
        }
        i += step;
    }
    return pieces;
}

// ---- Character searches -------------------------------------------------------------------------

// First character at or after from that match(byte, isDoubleByte) accepts; walks from the start so
// the second byte of a double-byte character is never taken for a character of its own.
template <class Match>
int32_t VMString::FindFirstChar(int32_t from, Match match) const
{
    if (!cur || from < 0 || from >= length)
        return -1;
    for (int32_t i = 0; i < length;) {
        const int32_t step = CharLength(cur, i, length);
        // If from falls on a second byte, the search effectively begins at the next character.
        if (i >= from && match(cur[i], step == 2))
            return i;
        i += step;
    }
    return -1;
}

// Scans forward and remembers the latest match, since character boundaries cannot be told reliably
// when walking backwards. A negative upTo means the end of the text, while one at or past the
// length gives -1. A double-byte character that starts at upTo is still examined whole.
template <class Match>
int32_t VMString::FindLastChar(int32_t upTo, Match match) const
{
    if (!cur)
        return -1;
    if (upTo < 0)
        upTo = length - 1;
    if (upTo >= length)
        return -1;
    int32_t found = -1;
    for (int32_t i = 0; i <= upTo;) {
        const int32_t step = CharLength(cur, i, length);
        if (match(cur[i], step == 2))
            found = i;
        i += step;
    }
    return found;
}

int32_t VMString::Find(int32_t ch, int32_t from) const
{
    return FindFirstChar(from, [ch](uint8_t b, bool dbcs) { return !dbcs && b == ch; });
}

int32_t VMString::FindAny(const char* set, int32_t from) const
{
    if (!set || !*set)
        return -1;
    return FindFirstChar(from, [set](uint8_t b, bool dbcs) { return !dbcs && InTextSet(set, b); });
}

int32_t VMString::FindLast(int32_t ch, int32_t upTo) const
{
    return FindLastChar(upTo, [ch](uint8_t b, bool dbcs) { return !dbcs && b == ch; });
}

int32_t VMString::FindLastAny(const char* set, int32_t upTo) const
{
    if (!set || !*set)
        return -1;
    return FindLastChar(upTo, [set](uint8_t b, bool dbcs) { return !dbcs && InTextSet(set, b); });
}

// A double-byte character always counts as different from ch, whatever its bytes are.
int32_t VMString::FindNot(int32_t ch, int32_t from) const
{
    return FindFirstChar(from, [ch](uint8_t b, bool dbcs) { return dbcs || b != ch; });
}

// Unlike FindAny, a null or empty set is not an early failure: nothing is in the set, so the first
// character at or after from is the answer.
int32_t VMString::FindNotAny(const char* set, int32_t from) const
{
    return FindFirstChar(from, [set](uint8_t b, bool dbcs) { return dbcs || !InTextSet(set, b); });
}

// Gives 1 for the first byte of a double-byte character, -1 for its second byte and 0 for a
// single-byte character or an index out of range. The walk from the start makes the cost grow with
// i.
int VMString::IsLeadByteAt(int32_t i) const
{
    if (!cur || i < 0 || i >= length)
        return 0;
    for (int32_t k = 0; k <= i;) {
        const int32_t step = CharLength(cur, k, length);
        if (step == 2 && k + 1 == i)
            return -1;
        if (k == i)
            return step == 2 ? 1 : 0;
        k += step;
    }
    return 0;
}

bool VMString::IsCharAt(int32_t i, uint8_t b) const
{
    // The range tests are needed beside IsLeadByteAt, which answers 0 both for a single-byte
    // character and for an index outside the text. Only a second byte is refused, so b may match a
    // lead byte.
    return GetAt(i) == b && i >= 0 && i < length && IsLeadByteAt(i) != -1;
}

// ---- Comparisons --------------------------------------------------------------------------------

// other null stands for a null string: equal to a null or empty string, lower than any text.
int VMString::CompareWith(const uint8_t* other, int32_t n, bool noCase) const
{
    if (n < 0)
        n = 0;
    if (IsNull())
        return (other && n > 0) ? -1 : 0;
    if (!other)
        return length > 0 ? 1 : 0;
    return CompareBytes(cur, length, other, n, noCase);
}

// Compares at most maxLen bytes of each side, with from taken as the start of a character. For
// "abcdef", from 2 and maxLen 3, against "cdx", the runs are "cde" and "cdx" and the result is -3,
// counted from from. A start outside the text gives -1 even against null or empty text.
int VMString::CompareRange(int32_t from, int32_t maxLen, const uint8_t* other, int32_t n, bool noCase) const
{
    if (!cur || from < 0 || from >= length)
        return -1;
    if (maxLen < 0)
        maxLen = 0;
    const int32_t rest = length - from;
    const int32_t na = rest < maxLen ? rest : maxLen;
    if (!other)
        return na > 0 ? 1 : 0;
    const int32_t nb = n < maxLen ? n : maxLen;
    return CompareBytes(cur + from, na, other, nb, noCase);
}

int VMString::Compare(const uint8_t* data, int32_t n, int32_t dataStart) const
{
    // n counts the bytes from dataStart on, not from data. Null is passed on unshifted so that
    // CompareWith still recognises it.
    return CompareWith(data ? data + dataStart : nullptr, n, false);
}

int VMString::Compare(const char* text) const
{
    return CompareWith(BytesOf(text), TextLength(text), false);
}

int VMString::Compare(const VMString* s) const
{
    // A null pointer and a string without bytes are treated alike, both as the null string.
    return (s && s->cur) ? CompareWith(s->cur, s->length, false) : CompareWith(nullptr, 0, false);
}

int VMString::CompareNoCase(const uint8_t* data, int32_t n, int32_t dataStart) const
{
    return CompareWith(data ? data + dataStart : nullptr, n, true);
}

int VMString::CompareNoCase(const char* text) const
{
    return CompareWith(BytesOf(text), TextLength(text), true);
}

int VMString::CompareNoCase(const VMString* s) const
{
    return (s && s->cur) ? CompareWith(s->cur, s->length, true) : CompareWith(nullptr, 0, true);
}

// Drops the position that CompareNoCase encodes in its result, leaving -1, 0 or 1.
int VMString::CompareNoCaseSign(const uint8_t* data, int32_t n, int32_t dataStart) const
{
    return Sign(CompareNoCase(data, n, dataStart));
}

int VMString::CompareNoCaseSign(const char* text) const
{
    return Sign(CompareNoCase(text));
}

int VMString::CompareNoCaseSign(const VMString* s) const
{
    return Sign(CompareNoCase(s));
}

int VMString::CompareN(const char* text, int32_t maxLen, int32_t from) const
{
    return CompareRange(from, maxLen, BytesOf(text), TextLength(text), false);
}

int VMString::CompareN(const VMString* s, int32_t maxLen, int32_t from) const
{
    const bool given = s && s->cur;
    return CompareRange(from, maxLen, given ? s->cur : nullptr, given ? s->length : 0, false);
}

int VMString::CompareNNoCase(const char* text, int32_t maxLen, int32_t from) const
{
    return CompareRange(from, maxLen, BytesOf(text), TextLength(text), true);
}

int VMString::CompareNNoCase(const VMString* s, int32_t maxLen, int32_t from) const
{
    const bool given = s && s->cur;
    return CompareRange(from, maxLen, given ? s->cur : nullptr, given ? s->length : 0, true);
}

// ---- Prefixes and suffixes ----------------------------------------------------------------------

bool VMString::StartsWith(const uint8_t* data, int32_t n, int32_t dataStart) const
{
    if (!cur || !data || n > length)
        return false;
    // Both lengths are given as n, so bytes of this text beyond the prefix cannot affect the
    // result. An empty prefix matches, provided that data and cur are not null.
    return n <= 0 || CompareBytes(cur, n, data + dataStart, n, false) == 0;
}

bool VMString::StartsWith(const char* text) const
{
    return StartsWith(BytesOf(text), TextLength(text), 0);
}

bool VMString::StartsWith(const VMString* s) const
{
    return s && StartsWith(s->cur, s->length, 0);
}

bool VMString::StartsWithNoCase(const uint8_t* data, int32_t n, int32_t dataStart) const
{
    if (!cur || !data || n > length)
        return false;
    return n <= 0 || CompareBytes(cur, n, data + dataStart, n, true) == 0;
}

bool VMString::StartsWithNoCase(const char* text) const
{
    return StartsWithNoCase(BytesOf(text), TextLength(text), 0);
}

bool VMString::StartsWithNoCase(const VMString* s) const
{
    return s && StartsWithNoCase(s->cur, s->length, 0);
}

// A suffix that would begin on the second byte of a double-byte character does not end this
// text: a path whose last character has 0x5C as its second byte does not end with '\'.
bool VMString::EndsWith(const uint8_t* data, int32_t n) const
{
    if (!cur || !data || n > length)
        return false;
    // Answered before the boundary test, which has no suffix start to look at when n is 0.
    if (n <= 0)
        return true;
    return IsLeadByteAt(length - n) != -1 && CompareBytes(cur + length - n, n, data, n, false) == 0;
}

bool VMString::EndsWith(const char* text) const
{
    return EndsWith(BytesOf(text), TextLength(text));
}

bool VMString::EndsWith(const VMString* s) const
{
    return s && EndsWith(s->cur, s->length);
}

bool VMString::EndsWithNoCase(const uint8_t* data, int32_t n) const
{
    if (!cur || !data || n > length)
        return false;
    if (n <= 0)
        return true;
    // The boundary test also keeps the folding right: CompareBytes assumes that its runs begin on
    // a character, and would otherwise fold a second byte as a letter.
    return IsLeadByteAt(length - n) != -1 && CompareBytes(cur + length - n, n, data, n, true) == 0;
}

bool VMString::EndsWithNoCase(const char* text) const
{
    return EndsWithNoCase(BytesOf(text), TextLength(text));
}

bool VMString::EndsWithNoCase(const VMString* s) const
{
    return s && EndsWithNoCase(s->cur, s->length);
}

// ---- Pattern search -----------------------------------------------------------------------------

namespace {

// Walks text and pattern in whole characters; a pattern '?' takes any one character. Without
// case, single-byte characters fold A to Z to a to z. The end of the match, or -1.
int32_t MatchAt(const uint8_t* text, int32_t length, int32_t at, const uint8_t* pattern, int32_t n, bool noCase)
{
    int32_t t = at;
    for (int32_t q = 0; q < n;) {
        if (t >= length)
            return -1;
        const int32_t pu = CharLength(pattern, q, n);
        const int32_t tu = CharLength(text, t, length);
        // Only a single-byte '?' is a wildcard; the same value as the second byte of a double-byte
        // pattern character is compared literally.
        if (!(pu == 1 && pattern[q] == '?')) {
            if (pu != tu)
                return -1;
            if (pu == 1 ? (noCase ? FoldLower(text[t]) != FoldLower(pattern[q]) : text[t] != pattern[q])
                        : (text[t] != pattern[q] || text[t + 1] != pattern[q + 1]))
                return -1;
        }
        // The two positions advance separately because a '?' uses one pattern byte but may take
        // two text bytes.
        t += tu;
        q += pu;
    }
    return t;
}

// Matches begin only at character starts, so no match takes the second byte of a double-byte
// character for a character of its own. The end reported with returnEnd is where the matched
// text ends, which differs from position + pattern length when '?' took a double-byte character.
int32_t FindPattern(const uint8_t* text, int32_t length, const uint8_t* pattern, int32_t n, bool returnEnd,
                    int64_t start, bool noCase)
{
    if (!text || !pattern || n <= 0 || start < 0 || start >= length || length - start < n)
        return -1;
    // Each pattern byte needs at least one text byte, so the walk can stop once fewer than n
    // remain. It begins at 0 rather than at start to stay on character boundaries.
    for (int32_t i = 0; i < length && length - i >= n;) {
        if (i >= start) {
            const int32_t end = MatchAt(text, length, i, pattern, n, noCase);
            // With "a?c" found at 0 where '?' took a double-byte character, the position is 0 and
            // the end is 4, not 3.
            if (end >= 0)
                return returnEnd ? end : i;
        }
        i += CharLength(text, i, length);
    }
    return -1;
}

} // namespace

int32_t VMString::FindText(const uint8_t* pattern, int32_t n, bool returnEnd, int32_t from, int32_t skip) const
{
    if (from < 0)
        return -1;
    // The sum is made in 64 bits so that two large values cannot overflow. A negative skip is
    // accepted as long as the sum is not negative: from 4 with skip -2 starts at 2.
    return FindPattern(cur, length, pattern, n, returnEnd, static_cast<int64_t>(from) + skip, false);
}

int32_t VMString::FindText(const char* pattern, bool returnEnd, int32_t from) const
{
    return FindText(BytesOf(pattern), TextLength(pattern), returnEnd, from, 0);
}

int32_t VMString::FindText(const VMString* pattern, bool returnEnd, int32_t from) const
{
    // The null test comes first because the pattern's own fields are read here; a pattern object
    // without bytes is turned away later by FindPattern.
    return pattern ? FindText(pattern->cur, pattern->length, returnEnd, from, 0) : -1;
}

int32_t VMString::FindTextNoCase(const uint8_t* pattern, int32_t n, bool returnEnd, int32_t from, int32_t skip) const
{
    if (from < 0)
        return -1;
    // Folding applies to single-byte characters only, so double-byte ones must still match
    // exactly.
    return FindPattern(cur, length, pattern, n, returnEnd, static_cast<int64_t>(from) + skip, true);
}

int32_t VMString::FindTextNoCase(const char* pattern, bool returnEnd, int32_t from) const
{
    return FindTextNoCase(BytesOf(pattern), TextLength(pattern), returnEnd, from, 0);
}

int32_t VMString::FindTextNoCase(const VMString* pattern, bool returnEnd, int32_t from) const
{
    return pattern ? FindTextNoCase(pattern->cur, pattern->length, returnEnd, from, 0) : -1;
}
