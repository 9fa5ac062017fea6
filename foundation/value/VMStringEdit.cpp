/*
 * Edits a string's bytes by appending, joining, inserting, overwriting, removing, mapping and
 * trimming, and cuts pieces out as copies or views. The overloads that take a text or another
 * string reduce it to a pointer and a count for the byte version, or share the other string's
 * bytes when there is nothing to combine. Insertions, removals and line replacements meet in
 * Splice, appends grow through Reserve, and joins fill a new record for ReplaceBuffer. Because a
 * buffer can have several holders, an edit must own it before writing. Any of these steps can
 * replace the buffer, so cur is read again afterwards.
 */
#include <cstring>
#include <memory>

#include "foundation/core/KRString.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMStringChars.h"

using namespace VMStringChars;

// A source range that may lie inside the buffer an edit is about to move or free is copied aside
// first; other sources are used where they are.
class VMString::SourceGuard {
public:
    // Build the guard before the call that may move or free the buffer, and keep it alive until
    // the last read through bytes. A null src stays null, which Splice takes as a request for fill
    // bytes.
    SourceGuard(const VMString& target, const uint8_t* src, int32_t n) : bytes(src)
    {
        const KRStringBuffer* b = target.buffer;
        if (!src || n <= 0 || !b || !b->bytes)
            return;
        const uint8_t* first = b->bytes;
        // The test spans the whole allocation and not just this string's view, since a source may
        // be another view of the same buffer. With a negative capacity the record's length gives
        // the extent.
        const uint8_t* last = first + (b->capacity >= 0 ? b->capacity : b->length);
        // Both ranges are half-open. With a buffer at 100 to 116, a source of 10 bytes at 110
        // overlaps (120 > 100 and 110 < 116), while one starting at 116 does not.
        if (src + n > first && src < last) {
            copy.reset(new uint8_t[n]);
            std::memcpy(copy.get(), src, n);
            bytes = copy.get();
        }
    }

    const uint8_t* bytes;

private:
    std::unique_ptr<uint8_t[]> copy;
};

// ---- Appending and assembling -----------------------------------------------------------------

bool VMString::Append(const uint8_t* src, int32_t n, int32_t srcStart)
{
    // The sum is taken in 64 bits because two valid 32-bit counts can wrap: 2,000,000,000 plus
    // 1,000,000,000 would come out negative and slip under the limit.
    if (n < 0 || static_cast<int64_t>(length) + n > kMaxLength)
        return false;
    const uint8_t* from = src ? src + srcStart : nullptr;
    SourceGuard guard(*this, from, n);
    // Reserve changes length to the new total, so the old end has to be saved first; cur is used
    // only after the call because the bytes may have moved.
    int32_t old = length;
    Reserve(length + n, 0, false);
    if (guard.bytes && n > 0)
        std::memcpy(cur + old, guard.bytes, n);
    return true;
}

bool VMString::AppendFill(uint8_t b, int32_t n)
{
    // Adding zero bytes succeeds without touching the string; a negative count is refused.
    if (n <= 0)
        return n == 0;
    if (static_cast<int64_t>(length) + n > kMaxLength)
        return false;
    int32_t old = length;
    Reserve(length + n, 0, false);
    std::memset(cur + old, b, n);
    return true;
}

bool VMString::AppendUInt16(uint16_t value)
{
    uint8_t bytes[2];
    StoreUInt16(bytes, value);
    return Append(bytes, 2, 0);
}

bool VMString::AppendUInt32(uint32_t value)
{
    // Low byte first, so 0x12345678 is appended as 78 56 34 12.
    uint8_t bytes[4];
    StoreUInt32(bytes, value);
    return Append(bytes, 4, 0);
}

bool VMString::Append(const char* text)
{
    return Append(reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

bool VMString::Append(const VMString* s)
{
    if (!s || !s->buffer)
        return true;
    // A null string has nothing to keep, so it takes on the other's view instead of copying the
    // bytes.
    if (IsNull()) {
        Assign(s, 0, -1);
        return true;
    }
    return Append(s->cur, s->length, 0);
}

bool VMString::Append(const VMString* s, int32_t start, int32_t n)
{
    // A range that selects nothing is not a failure: the result is true and the string is
    // unchanged. False is left for a result that is too long.
    if (!s || !s->buffer || start < 0 || start >= s->length || n <= 0)
        return true;
    // Comparing with the remaining length avoids computing start + n, which could overflow. With
    // length 5, start 3 and n 10, two bytes are appended.
    if (n > s->length - start)
        n = s->length - start;
    if (IsNull()) {
        Assign(s, start, n);
        return true;
    }
    return Append(s->cur, n, start);
}

// Counts the lines that will receive tabs first so the string grows once. The tabs alone may
// pass 2^31 (many lines times a large count): the size is worked out in 64 bits.
bool VMString::AppendIndented(int32_t tabs, const uint8_t* src, int32_t n, int32_t srcStart)
{
    if (!src || n <= 0)
        return true;
    if (tabs < 0)
        tabs = 0;
    SourceGuard guard(*this, src + srcStart, n);
    const uint8_t* from = guard.bytes;
    // A line counts when its first byte is not a line feed. For "a\n\nb" with 2 tabs there are 2
    // such lines, so the string grows by 2 * 2 + 4 = 8 bytes. The first source byte counts as a
    // line start even when the existing text ends in the middle of a line.
    int32_t lines = 0;
    for (int32_t i = 0; i < n; i++) {
        if ((i == 0 || from[i - 1] == '\n') && from[i] != '\n')
            lines++;
    }
    if (static_cast<int64_t>(length) + static_cast<int64_t>(tabs) * lines + n > kMaxLength)
        return false;
    int32_t old = length;
    // The 32-bit product cannot overflow here, as the check above has already bounded the whole
    // sum. The copying loop must use the same line test as the counting loop, or it would write
    // more or fewer bytes than were reserved.
    Reserve(length + tabs * lines + n, 0, false);
    uint8_t* out = cur + old;
    for (int32_t i = 0; i < n; i++) {
        if ((i == 0 || from[i - 1] == '\n') && from[i] != '\n') {
            std::memset(out, '\t', tabs);
            out += tabs;
        }
        *out++ = from[i];
    }
    return true;
}

bool VMString::AppendIndented(int32_t tabs, const char* text)
{
    return AppendIndented(tabs, reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

bool VMString::AppendIndented(int32_t tabs, const VMString* s)
{
    return !s || !s->cur || AppendIndented(tabs, s->cur, s->length, 0);
}

void VMString::AssignWithByte(const uint8_t* src, int32_t n, uint8_t b, int32_t srcStart)
{
    // The address of the parameter b serves as a one-byte second part; it stays valid for the
    // whole call. A null src leaves just that byte.
    AssignConcat(src, n, &b, 1, srcStart, 0);
}

void VMString::AssignWithByte(const char* text, uint8_t b)
{
    AssignWithByte(reinterpret_cast<const uint8_t*>(text), TextLength(text), b, 0);
}

void VMString::AssignWithByte(const VMString* s, uint8_t b)
{
    AssignWithByte(s ? s->cur : nullptr, s ? s->length : 0, b, 0);
}

// The new text is built in a new record (with this string's heap) before the old one is let go,
// so either part may be a piece of this string.
void VMString::AssignConcat(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb, int32_t aStart,
                            int32_t bStart)
{
    // A missing part counts as empty, so with both missing the result is an empty string with a
    // buffer, not a null one.
    if (!a || na < 0)
        na = 0;
    if (!b || nb < 0)
        nb = 0;
    if (static_cast<int64_t>(na) + nb > kMaxLength)
        return;
    KRStringBuffer* record = NewBuffer(na + nb, GetHeap());
    if (na > 0)
        std::memcpy(record->bytes, a + aStart, na);
    if (nb > 0)
        std::memcpy(record->bytes + na, b + bStart, nb);
    ReplaceBuffer(record, 0, na + nb);
}

void VMString::AssignConcat(const char* a, const char* b)
{
    AssignConcat(reinterpret_cast<const uint8_t*>(a), TextLength(a), reinterpret_cast<const uint8_t*>(b),
                 TextLength(b), 0, 0);
}

// With one side missing, the result shares the other string's view: a piece of a larger buffer
// stays that piece.
void VMString::AssignConcat(const VMString* a, const char* b)
{
    if (!a || a->IsNull())
        Assign(b);
    else if (!b)
        Assign(a, 0, -1);
    else
        AssignConcat(a->cur, a->length, reinterpret_cast<const uint8_t*>(b), TextLength(b), 0, 0);
}

void VMString::AssignConcat(const char* a, const VMString* b)
{
    if (!b || b->IsNull())
        Assign(a);
    else if (!a)
        Assign(b, 0, -1);
    else
        AssignConcat(reinterpret_cast<const uint8_t*>(a), TextLength(a), b->cur, b->length, 0, 0);
}

void VMString::AssignConcat(const VMString* a, const VMString* b)
{
    bool hasA = a && !a->IsNull();
    bool hasB = b && !b->IsNull();
    // With at most one side present, that side is shared whole and no bytes are joined.
    if (!hasA || !hasB)
        Assign(hasA ? a : (hasB ? b : nullptr), 0, -1);
    else
        AssignConcat(a->cur, a->length, b->cur, b->length, 0, 0);
}

// ---- Editing in place -------------------------------------------------------------------------

// Replaces `removed` bytes at pos with n bytes from src (or n copies of fill when src is null);
// a pos beyond the end zero-fills the gap first. Works in place when the buffer is private and
// roomy enough, else assembles a new record with this string's heap.
void VMString::Splice(int32_t pos, int32_t removed, const uint8_t* src, int32_t n, uint8_t fill)
{
    // The result is head, gap, new bytes, tail. With length 3, pos 5 and n 2: head 3, gap 2, tail
    // 0, so 7 bytes. With length 10, pos 2, removed 3 and n 0: head 2, gap 0, tail 5, so 7 bytes.
    // Callers must keep removed within length - head, or tail would go negative.
    int32_t head = pos < length ? pos : length;
    int32_t gap = pos - head;
    int32_t tail = length - head - removed;
    int64_t wanted = static_cast<int64_t>(head) + gap + n + tail;
    if (wanted > kMaxLength)
        return;
    int32_t newLength = static_cast<int32_t>(wanted);
    // Taken before either path, because even the in-place one shifts bytes that src may point at.
    SourceGuard guard(*this, src, n);
    if (IsPrivate() && buffer->capacity >= KRStringBuffer::CapacityFor(newLength)) {
        // A view that starts inside its buffer is first slid down to the base, so that the offsets
        // below can count from base and the room in front of the view becomes usable.
        if (offset != 0) {
            std::memmove(base, cur, length);
            SetView(buffer, 0, length);
        }
        // The tail must move before the gap and the new bytes are written, since on growth they
        // land where the tail was. Old and new tail can overlap, hence memmove.
        std::memmove(base + head + gap + n, base + head + removed, tail);
        std::memset(base + head, 0, gap);
        if (guard.bytes)
            std::memcpy(base + head + gap, guard.bytes, n);
        else
            std::memset(base + head + gap, fill, n);
        buffer->length = newLength;
        buffer->ApplyTerminator();
        SetView(buffer, 0, newLength);
        return;
    }
    // A shared or too small buffer is only read here; other holders keep their text, and cur stays
    // valid until ReplaceBuffer.
    KRStringBuffer* record = NewBuffer(newLength, GetHeap());
    uint8_t* out = record->bytes;
    if (head > 0)
        std::memcpy(out, cur, head);
    std::memset(out + head, 0, gap);
    if (guard.bytes)
        std::memcpy(out + head + gap, guard.bytes, n);
    else
        std::memset(out + head + gap, fill, n);
    if (tail > 0)
        std::memcpy(out + head + gap + n, cur + head + removed, tail);
    ReplaceBuffer(record, 0, newLength);
}

void VMString::InsertFill(int32_t pos, uint8_t b, int32_t n)
{
    if (pos < 0 || n <= 0)
        return;
    Splice(pos, 0, nullptr, n, b);
}

void VMString::InsertUInt16(int32_t pos, uint16_t value)
{
    uint8_t bytes[2];
    StoreUInt16(bytes, value);
    Insert(pos, bytes, 2, 0);
}

void VMString::InsertUInt32(int32_t pos, uint32_t value)
{
    uint8_t bytes[4];
    StoreUInt32(bytes, value);
    Insert(pos, bytes, 4, 0);
}

void VMString::Insert(int32_t pos, const uint8_t* src, int32_t n, int32_t srcStart)
{
    if (pos < 0 || !src || n <= 0)
        return;
    Splice(pos, 0, src + srcStart, n, 0);
}

void VMString::Insert(int32_t pos, const char* text)
{
    Insert(pos, reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

void VMString::Insert(int32_t pos, const VMString* s)
{
    if (!s || s->IsNull())
        return;
    // Only at position 0 can a null string simply share s. At position 3, inserting "ab" has to
    // build three zero bytes followed by "ab".
    if (IsNull() && pos == 0)
        Assign(s, 0, -1);
    else
        Insert(pos, s->cur, s->length, 0);
}

void VMString::InsertLine(int32_t line, const uint8_t* src, int32_t n, int32_t srcStart)
{
    // FindLine moves start to the first byte of the line, so the text goes in ahead of it. No
    // break is added: the inserted text must carry its own to become a separate line.
    int32_t start = 0;
    if (length == 0 || FindLine(&start, line) < 0)
        return;
    Insert(start, src, n, srcStart);
}

void VMString::InsertLine(int32_t line, const char* text)
{
    InsertLine(line, reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

void VMString::InsertLine(int32_t line, const VMString* s)
{
    if (s && s->cur)
        InsertLine(line, s->cur, s->length, 0);
}

void VMString::Overwrite(int32_t pos, const uint8_t* src, int32_t n, int32_t srcStart)
{
    if (pos < 0 || pos >= length || !src || n <= 0)
        return;
    // Unshare keeps the source alive: a shared buffer stays with its other holders, a private
    // one is not replaced.
    Unshare();
    // An overwrite never lengthens the string; source bytes that would pass the end are dropped.
    // memmove is needed because the source may overlap the destination in this same buffer.
    int32_t k = n < length - pos ? n : length - pos;
    std::memmove(cur + pos, src + srcStart, k);
}

void VMString::Overwrite(int32_t pos, const char* text)
{
    Overwrite(pos, reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

void VMString::Overwrite(int32_t pos, const VMString* s)
{
    if (s && s->cur)
        Overwrite(pos, s->cur, s->length, 0);
}

void VMString::Remove(int32_t pos, int32_t n)
{
    if (pos < 0 || n <= 0 || pos >= length)
        return;
    if (n > length - pos)
        n = length - pos;
    // With no new bytes, Splice only closes the hole: removing 3 bytes at 2 from "abcdef" keeps
    // head "ab" and tail "f".
    Splice(pos, n, nullptr, 0, 0);
}

// Rewrites single-byte characters through map, unsharing once before the first byte that changes.
template <class Map>
void VMString::MapSingleBytes(Map map)
{
    bool unshared = false;
    // Double-byte characters are stepped over whole, so a second byte that happens to equal a
    // letter or a set member stays as it is. A string in which nothing changes goes on sharing its
    // buffer.
    for (int32_t i = 0; i < length; i += CharLength(cur, i, length)) {
        if (CharLength(cur, i, length) != 1)
            continue;
        uint8_t mapped = map(cur[i]);
        if (mapped == cur[i])
            continue;
        if (!unshared) {
            Unshare();
            unshared = true;
        }
        // This goes through the member cur, which Unshare may have pointed at a new buffer; a
        // pointer saved before the loop could still lead to the shared bytes.
        cur[i] = mapped;
    }
}

void VMString::ReplaceChars(const char* set, uint8_t b)
{
    // InSet also finds the set's terminator, so zero bytes inside the string are replaced too,
    // even with an empty set.
    if (set)
        MapSingleBytes([set, b](uint8_t c) { return InSet(set, c) ? b : c; });
}

void VMString::ReplaceCharsWith(const char* set, const VMString* with)
{
    // An empty replacement changes nothing, so this method cannot be used to delete characters.
    if (!set || !with || with->length <= 0 || !cur)
        return;
    int32_t hits = 0;
    for (int32_t i = 0; i < length; i += CharLength(cur, i, length)) {
        if (CharLength(cur, i, length) == 1 && InSet(set, cur[i]))
            hits++;
    }
    if (hits == 0)
        return;
    // Each hit swaps one byte for with->length bytes: length 5, 2 hits and a 3-byte replacement
    // give 5 + 2 * 2 = 9. The second pass must pick the same hits as the first, or it would not
    // fill the record exactly.
    int64_t wanted = length + static_cast<int64_t>(hits) * (with->length - 1);
    if (wanted > kMaxLength)
        return;
    // Built aside: with may be this very string.
    KRStringBuffer* record = NewBuffer(static_cast<int32_t>(wanted), GetHeap());
    uint8_t* out = record->bytes;
    for (int32_t i = 0; i < length;) {
        int32_t step = CharLength(cur, i, length);
        if (step == 1 && InSet(set, cur[i])) {
            std::memcpy(out, with->cur, with->length);
            out += with->length;
        } else {
            std::memcpy(out, cur + i, step);
            out += step;
        }
        i += step;
    }
    ReplaceBuffer(record, 0, static_cast<int32_t>(wanted));
}

void VMString::ReplaceLine(int32_t line, const uint8_t* src, int32_t n, int32_t srcStart)
{
    int32_t start = 0;
    int32_t end = length > 0 ? FindLine(&start, line) : -1;
    if (end < 0)
        return;
    // A missing source becomes a zero-length replacement, which deletes the line.
    if (!src || n < 0)
        n = 0;
    Splice(start, end - start, src ? src + srcStart : nullptr, n, 0);
}

void VMString::ReplaceLine(int32_t line, const char* text)
{
    ReplaceLine(line, reinterpret_cast<const uint8_t*>(text), TextLength(text), 0);
}

void VMString::ReplaceLine(int32_t line, const VMString* s)
{
    ReplaceLine(line, s ? s->cur : nullptr, s ? s->length : 0, 0);
}

namespace {

// The byte an escape stands for, or -1 when the byte after the backslash starts no escape.
int EscapedByte(uint8_t b)
{
    switch (b) {
    case '"': return '"';
    case '\'': return '\'';
    case '0': return 0;
    case '\\': return '\\';
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    default: return -1;
    }
}

int QuoteByte(uint8_t b)
{
    // A doubled backslash is no escape for this function, so the second backslash can still pair
    // with a quote: two backslashes and a quote become one backslash and a quote.
    return (b == '"' || b == '\'') ? b : -1;
}

} // namespace

// Shrinks in place: every escape turns two bytes into one. The second byte of a double-byte
// character is never read as an escape, and the byte after a replaced escape is not looked at
// again, so a doubled backslash escapes nothing further.
void VMString::RemoveEscapes(int (*escaped)(uint8_t))
{
    int32_t w = 0;
    bool unshared = false;
    // The write position w never passes the read position r, so unread bytes are not overwritten.
    // Up to the first escape the two are equal and nothing needs to be written.
    for (int32_t r = 0; r < length;) {
        int32_t step = CharLength(cur, r, length);
        // A backslash that is the last byte has nothing to pair with and is kept.
        int mapped = (step == 1 && cur[r] == '\\' && r + 1 < length) ? escaped(cur[r + 1]) : -1;
        // Zero is a real result, from a backslash followed by '0', so only negative values mean
        // that there is no escape.
        if (mapped >= 0) {
            if (!unshared) {
                Unshare();
                unshared = true;
            }
            cur[w++] = static_cast<uint8_t>(mapped);
            r += 2;
            continue;
        }
        // After one escape w trails r by a single byte, so a double-byte character overlaps its
        // own destination; memmove allows for that.
        if (unshared)
            std::memmove(cur + w, cur + r, step);
        w += step;
        r += step;
    }
    length = w;
}

void VMString::Unescape()
{
    RemoveEscapes(EscapedByte);
}

void VMString::UnescapeQuotes()
{
    RemoveEscapes(QuoteByte);
}

void VMString::ToLower()
{
    // Only A to Z change. Letters outside ASCII stay as they are, whatever the C locale.
    MapSingleBytes([](uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b; });
}

void VMString::ToUpper()
{
    MapSingleBytes([](uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - ('a' - 'A')) : b; });
}

// ---- Pieces -----------------------------------------------------------------------------------

VMString* VMString::SubString(int32_t start, int32_t n) const
{
    VMString* piece = new VMString;
    if (IsNull())
        return piece;
    // A null string yields a null piece, but a range that selects nothing yields an empty piece
    // with a buffer on the same heap, so callers can tell the two apart.
    if (start < 0 || start >= length || n <= 0) {
        piece->Allocate(0, 0, GetHeap());
        return piece;
    }
    if (n > length - start)
        n = length - start;
    piece->SetBuffer(cur + start, n, 0, GetHeap());
    return piece;
}

VMString* VMString::SubView(int32_t start, int32_t n) const
{
    VMString* piece = new VMString;
    if (IsNull())
        return piece;
    // A range that selects nothing becomes a zero-length view at the end of this string. Otherwise
    // no bytes are copied, and the piece keeps the shared buffer in use for as long as it lives.
    if (start < 0 || start >= length || n <= 0)
        piece->Assign(this, length, 0);
    else
        piece->Assign(this, start, n);
    return piece;
}

// The range left after trimming: [*first, *end); false when nothing would be removed. Walks
// characters so a set byte that is the second half of a double-byte character never cuts it.
bool VMString::FindTrimmed(const char* set, int32_t* first, int32_t* end) const
{
    *first = 0;
    *end = length;
    if (!cur)
        return false;
    // A null set means space and tab only, which is narrower than kWhiteSpace, the default of the
    // overloads without a set.
    if (!set)
        set = " \t";
    int32_t i = 0;
    while (i < length && CharLength(cur, i, length) == 1 && InSet(set, cur[i]))
        i++;
    *first = i;
    *end = i;
    // Each character outside the set pushes *end just past itself, so set bytes between kept
    // characters survive. For " a b " first is 1 and end goes from 2 to 4, leaving "a b". If all
    // bytes belong to the set, both values equal length.
    while (i < length) {
        int32_t step = CharLength(cur, i, length);
        if (step == 2 || !InSet(set, cur[i]))
            *end = i + step;
        i += step;
    }
    return *first > 0 || *end < length;
}

VMString* VMString::TrimmedCopy(const char* set, int32_t* skipped) const
{
    int32_t first, end;
    bool trimmed = FindTrimmed(set, &first, &end);
    // The count is added to *skipped, not stored, so the caller must initialise it; successive
    // trims can then add up to one offset.
    if (skipped)
        *skipped += first;
    return trimmed ? SubString(first, end - first) : Clone();
}

VMString* VMString::TrimmedView(const char* set, int32_t* skipped) const
{
    int32_t first, end;
    bool trimmed = FindTrimmed(set, &first, &end);
    if (skipped)
        *skipped += first;
    return trimmed ? SubView(first, end - first) : Clone();
}

void VMString::Keep(int32_t start, int32_t n)
{
    // A range that selects nothing clears the string, unlike most edits here, which leave it alone
    // when given a bad position.
    if (IsNull() || start < 0 || n <= 0 || start >= length) {
        Clear();
        return;
    }
    if (n > length - start)
        n = length - start;
    // Keeping everything returns before the buffer is made private, so do not write to the bytes
    // on the strength of having called Keep.
    if (start == 0 && n == length)
        return;
    // A private buffer is reused by moving the kept bytes down to its base; the ranges may
    // overlap. Otherwise they are copied to a new record, which leaves the other holders' text
    // intact.
    if (IsPrivate() && buffer->capacity >= KRStringBuffer::CapacityFor(n)) {
        std::memmove(base, cur + start, n);
        buffer->length = n;
        buffer->ApplyTerminator();
        SetView(buffer, 0, n);
        return;
    }
    KRStringBuffer* record = NewBuffer(n, GetHeap());
    std::memcpy(record->bytes, cur + start, n);
    ReplaceBuffer(record, 0, n);
}

void VMString::Trim(const char* set)
{
    int32_t first, end;
    // With nothing to trim the string is left alone and a shared buffer stays shared. When every
    // byte is trimmed, first equals end and the string is cleared.
    if (!FindTrimmed(set, &first, &end))
        return;
    if (end <= first)
        Clear();
    else
        Keep(first, end - first);
}
