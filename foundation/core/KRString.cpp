#include "foundation/core/KRString.h"

#include <cstdio>
#include <cstring>

#include "foundation/core/KRHeap.h"

namespace {

inline uint8_t FoldAscii(uint8_t c)
{
    return static_cast<uint8_t>(c - 'A') < 26u ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// 'A'-'Z' to 'a'-'z' in all eight bytes of a word at once; bytes from 0x80 up (double-byte lead
// and trail bytes above ASCII) stay as they are. The high bit of each byte marks >= 'A' and > 'Z'.
inline uint64_t FoldAsciiWord(uint64_t x)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t low = x & kLow7;
    const uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3FULL;  // 0x80 - 'A'
    const uint64_t pastZ = low + 0x2525252525252525ULL;     // 0x80 - ('Z' + 1)
    const uint64_t upper = atLeastA & ~pastZ & ~x & kHigh;
    return x | (upper >> 2); // 0x80 >> 2 is the case bit 0x20
}

// Index of the first differing byte of two ranges of n bytes (after folding, for the no-case
// form), or n. Eight bytes per step: the strings compared here are names and paths, mostly equal
// over long prefixes.
template <bool kFold>
inline int32_t FirstDifference(const uint8_t* a, const uint8_t* b, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (kFold) {
            x = FoldAsciiWord(x);
            y = FoldAsciiWord(y);
        }
        if (x != y)
            return i + (__builtin_ctzll(x ^ y) >> 3); // little-endian: the lowest byte comes first
    }
    for (; i < n; i++) {
        if (kFold ? FoldAscii(a[i]) != FoldAscii(b[i]) : a[i] != b[i])
            return i;
    }
    return n;
}

// The magnitude of every comparison result is the position of the decision + 1.
inline int LengthResult(int32_t aLength, int32_t bLength, int32_t common)
{
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -(common + 1) : common + 1;
}

// The decision falls at the first difference (of folded bytes, for the no-case form), but the
// order always comes from the raw bytes there, so 'a' sorts after 'B'. Double-byte characters get
// no special treatment.
template <bool kNoCase>
int CompareRanges(const char* a, int32_t aLength, const char* b, int32_t bLength)
{
    if (!a || aLength < 0)
        aLength = 0;
    if (!b || bLength < 0)
        bLength = 0;
    const int32_t n = aLength < bLength ? aLength : bLength;
    const auto* ua = reinterpret_cast<const uint8_t*>(a);
    const auto* ub = reinterpret_cast<const uint8_t*>(b);
    const int32_t i = FirstDifference<kNoCase>(ua, ub, n);
    if (i < n)
        return ua[i] < ub[i] ? -(i + 1) : i + 1;
    return LengthResult(aLength, bLength, n);
}

} // namespace

int32_t KRStringBuffer::CapacityFor(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n > kMaxLength)
        return -1;
    const int32_t m = (n + 17) & ~15;
    if (m >= 1024)
        return m;
    // The smallest power of two that holds m; m is at least 16.
    return m <= 16 ? 16 : static_cast<int32_t>(1u << (32 - __builtin_clz(static_cast<uint32_t>(m - 1))));
}

void KRStringBuffer::FreeBlock(uint8_t* block, KRHeap* heap)
{
    if (!block)
        return;
    if (heap)
        heap->Free(block);
    else
        delete[] block;
}

// A heap that refuses a block (its budget is spent) does not make the string operation fail: the
// bytes come from the general allocator instead and the record forgets the heap, so that they are
// freed where they came from. Strings are small next to the pixel memory the budget is meant for.
uint8_t* KRStringBuffer::AllocateBytes(int32_t size)
{
    if (heap) {
        if (void* block = heap->Alloc(size))
            return static_cast<uint8_t*>(block);
        heap = nullptr;
    }
    return new uint8_t[size];
}

void KRStringBuffer::FreeBytes()
{
    if (!IsForeign())
        FreeBlock(bytes, heap);
    bytes = nullptr;
}

void KRStringBuffer::Destroy()
{
    FreeBytes();
    delete this;
}

void KRStringBuffer::ApplyTerminator()
{
    if (bytes && capacity >= 0 && length + 1 < capacity) {
        bytes[length] = 0;
        bytes[length + 1] = 0;
        unterminated = 0;
    } else {
        unterminated = 1;
    }
}

bool KRStringBuffer::Assign(const char* text)
{
    const size_t measured = text ? std::strlen(text) : 0;
    if (measured > static_cast<size_t>(kMaxLength))
        return false;
    const int32_t n = static_cast<int32_t>(measured);
    const int32_t c = CapacityFor(n);
    // Allocate and copy before freeing: text may lie inside the old bytes.
    auto* block = new uint8_t[c];
    if (n > 0)
        std::memcpy(block, text, static_cast<size_t>(n));
    FreeBytes();
    heap = nullptr;
    bytes = block;
    length = n;
    capacity = c;
    refcount = 1;
    ApplyTerminator();
    return true;
}

bool KRStringBuffer::Set(const void* source, int32_t n, int32_t c, KRHeap* newHeap)
{
    if (n < 0)
        n = 0;
    if (c < 0) {
        // Adopted as foreign: the owner of the block outlives every string that views it.
        FreeBytes();
        heap = newHeap;
        bytes = static_cast<uint8_t*>(const_cast<void*>(source));
        length = bytes ? n : 0;
        capacity = -1;
        refcount = 1;
        unterminated = 1;
        return true;
    }
    if (n > kMaxLength)
        return false;
    // A capacity below the length would have the copy run past the block: use the rule instead.
    if (c == 0 || c < n)
        c = CapacityFor(n);
    KRHeap* oldHeap = heap;
    uint8_t* oldBytes = IsForeign() ? nullptr : bytes;
    heap = newHeap;
    uint8_t* block = AllocateBytes(c);
    if (source && n > 0)
        std::memcpy(block, source, static_cast<size_t>(n));
    FreeBlock(oldBytes, oldHeap);
    bytes = block;
    length = n;
    capacity = c;
    refcount = 1;
    ApplyTerminator();
    return true;
}

// Sizes the allocation for n bytes of text. The allocation never shrinks; a growth copies the whole
// old allocation, so the text and whatever the caller parked behind it survive. Bytes between the
// old length and n are undefined until written. A length past kMaxLength changes nothing.
bool KRStringBuffer::Resize(int32_t n, int32_t c)
{
    if (n < 0)
        n = 0;
    if (n > kMaxLength)
        return false;
    if (c == 0 || c < n)
        c = CapacityFor(n);
    if (!bytes || IsForeign()) {
        // A foreign block is left to its owner and its content is not carried over.
        bytes = AllocateBytes(c);
        capacity = c;
    } else if (capacity < c) {
        KRHeap* oldHeap = heap;
        uint8_t* block = AllocateBytes(c);
        std::memcpy(block, bytes, static_cast<size_t>(capacity));
        FreeBlock(bytes, oldHeap);
        bytes = block;
        capacity = c;
    }
    length = n;
    refcount = 1;
    ApplyTerminator();
    return true;
}

KRString::KRString(const char* text, KRHeap* heap)
{
    if (text) {
        auto* made = new KRStringBuffer;
        if (!made->Assign(text)) {
            made->Release();
            return;
        }
        buffer = made;
        data = reinterpret_cast<char*>(buffer->bytes);
        length = buffer->length;
    } else if (heap) {
        // An empty record that remembers the heap for the buffers this string grows later.
        buffer = new KRStringBuffer;
        buffer->heap = heap;
    }
}

KRString& KRString::operator=(KRString&& other) noexcept
{
    if (&other == this)
        return *this;
    KRStringBuffer* old = buffer;
    data = other.data;
    length = other.length;
    buffer = other.buffer;
    other.data = nullptr;
    other.length = 0;
    other.buffer = nullptr;
    if (old)
        old->Release();
    return *this;
}

void KRString::Empty()
{
    KRStringBuffer* old = buffer;
    data = nullptr;
    length = 0;
    buffer = nullptr;
    if (old)
        old->Release();
}

KRString& KRString::Assign(const char* text, KRHeap* heap)
{
    if (text && std::strlen(text) > static_cast<size_t>(KRStringBuffer::kMaxLength))
        return *this;
    // Build first: text may point into the buffer being replaced.
    KRString made(text, heap);
    return *this = static_cast<KRString&&>(made);
}

KRString& KRString::Attach(char* block, int32_t n, int32_t c)
{
    if (!block) {
        Empty();
        return *this;
    }
    if (n < 0)
        n = 0;
    // The block holds at least the text. An unknown (negative) or too small capacity is taken as
    // the length: no terminator is written past what the caller vouched for, and the block is still
    // freed with the string.
    if (c <= 0 || c < n)
        c = n;
    auto* made = new KRStringBuffer;
    made->bytes = reinterpret_cast<uint8_t*>(block);
    made->length = n;
    made->capacity = c;
    made->ApplyTerminator();
    KRStringBuffer* old = buffer;
    buffer = made;
    data = block;
    length = n;
    if (old)
        old->Release();
    return *this;
}

void KRString::ReplaceWithCopy(int32_t n, int32_t c)
{
    auto* made = new KRStringBuffer;
    made->heap = buffer ? buffer->heap : nullptr;
    made->Resize(n, c);
    const int32_t keep = length < n ? length : n;
    if (data && keep > 0)
        std::memcpy(made->bytes, data, static_cast<size_t>(keep));
    KRStringBuffer* old = buffer;
    buffer = made;
    data = reinterpret_cast<char*>(made->bytes);
    length = n;
    if (old)
        old->Release();
}

bool KRString::Resize(int32_t n, int32_t c, bool truncateOnly)
{
    if (n < 0)
        n = 0;
    if (n > KRStringBuffer::kMaxLength)
        return false;
    if (!buffer) {
        buffer = new KRStringBuffer;
        buffer->Resize(n, c);
    } else if (buffer->refcount > 1 || buffer->IsForeign()) {
        // A shared view is cut short without copying, as long as it stays inside the bytes the
        // buffer holds from the view's start (a substring view must not reach past them).
        if (truncateOnly && data && buffer->bytes) {
            const int64_t available = buffer->length - (data - reinterpret_cast<char*>(buffer->bytes));
            if (n < available) {
                length = n;
                return true;
            }
        }
        ReplaceWithCopy(n, c);
        return true;
    } else {
        // Private (or an empty record that only remembers its heap): the view moves to the start,
        // then the record grows in place.
        char* start = reinterpret_cast<char*>(buffer->bytes);
        const int32_t keep = length < n ? length : n;
        if (data && start && data != start && keep > 0)
            std::memmove(start, data, static_cast<size_t>(keep));
        buffer->Resize(n, c);
    }
    data = reinterpret_cast<char*>(buffer->bytes);
    length = n;
    return true;
}

KRString& KRString::Unshare()
{
    if (buffer && buffer->IsPrivate())
        return *this;
    ReplaceWithCopy(length, 0);
    return *this;
}

KRString& KRString::Terminate()
{
    if (buffer && buffer->bytes) {
        int64_t end = (data ? data - reinterpret_cast<char*>(buffer->bytes) : 0) + length;
        if (end < 0)
            end = buffer->length;
        if (end < buffer->capacity && buffer->bytes[end] == 0)
            return *this;
    }
    // A shared view whose next byte is text of a longer string, a foreign block of unknown size or
    // no buffer at all: a private copy carries the terminator (and the data pointer is never null).
    ReplaceWithCopy(length, 0);
    return *this;
}

bool KRString::Append(const KRString& other)
{
    if (!data) {
        Assign(other);
        return true;
    }
    const int32_t add = other.length;
    if (add <= 0 || !other.data)
        return true;
    if (add > KRStringBuffer::kMaxLength - length)
        return false;
    const int32_t old = length;
    const int32_t n = old + add;
    // The common case: a private buffer viewed from its start with room for the new text.
    if (buffer && other.buffer != buffer && buffer->IsPrivate() && data == reinterpret_cast<char*>(buffer->bytes) &&
        buffer->capacity >= KRStringBuffer::CapacityFor(n)) {
        std::memcpy(data + old, other.data, static_cast<size_t>(add));
        length = n;
        buffer->length = n;
        buffer->ApplyTerminator();
        return true;
    }
    // Appending a view of our own buffer (the string itself, too): hold a share of it, so the
    // resize builds a new buffer and the source bytes stay readable until they are copied.
    KRString source;
    if (other.buffer == buffer)
        source = other;
    const char* from = other.data;
    // Past 1 KB the capacity rule steps by 16 bytes, so growing by the rule alone would copy the
    // whole text on nearly every append. A private buffer that must grow takes half its capacity
    // again, which keeps repeated appends linear (below 1 KB the rule's powers of two do the same).
    int32_t capacity = 0;
    if (buffer && buffer->IsPrivate() && buffer->capacity < KRStringBuffer::CapacityFor(n)) {
        const int64_t grown = static_cast<int64_t>(buffer->capacity) + buffer->capacity / 2;
        if (grown > n && grown <= KRStringBuffer::kMaxLength)
            capacity = KRStringBuffer::CapacityFor(static_cast<int32_t>(grown));
    }
    Resize(n, capacity, false);
    std::memcpy(data + old, from, static_cast<size_t>(add));
    return true;
}

KRString& KRString::Remove(int32_t pos, int32_t count)
{
    if (pos < 0 || count <= 0 || pos >= length)
        return *this;
    if (count > length - pos)
        count = length - pos;
    const int32_t n = length - count;
    const int32_t tail = length - pos - count;
    if (buffer->IsPrivate() && buffer->capacity >= KRStringBuffer::CapacityFor(n)) {
        std::memmove(data + pos, data + pos + count, static_cast<size_t>(tail));
        Resize(n, 0, true);
        return *this;
    }
    auto* made = new KRStringBuffer;
    made->heap = buffer->heap;
    made->Resize(n, 0);
    std::memcpy(made->bytes, data, static_cast<size_t>(pos));
    std::memcpy(made->bytes + pos, data + pos + count, static_cast<size_t>(tail));
    KRStringBuffer* old = buffer;
    buffer = made;
    data = reinterpret_cast<char*>(made->bytes);
    length = n;
    old->Release();
    return *this;
}

int KRString::Compare(const KRString& other) const
{
    return CompareRanges<false>(data, length, other.data, other.length);
}

int KRString::CompareNoCase(const KRString& other) const
{
    return CompareRanges<true>(data, length, other.data, other.length);
}

int KRString::CompareNoCase(const char* text) const
{
    const size_t n = text ? std::strlen(text) : 0;
    return CompareRanges<true>(data, length, text, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

// The text is measured first, so one block of the capacity rule holds it; a formatting error
// leaves an empty string.
KRString KRString::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return *this;
    }
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0 || n > KRStringBuffer::kMaxLength) {
        Empty();
        return *this;
    }
    const int32_t c = KRStringBuffer::CapacityFor(n);
    char* block = new char[c];
    va_list write;
    va_copy(write, args);
    const int written = std::vsnprintf(block, static_cast<size_t>(c), format, write);
    va_end(write);
    if (written != n) {
        delete[] block;
        Empty();
        return *this;
    }
    Attach(block, n, c);
    return *this;
}

KRString KRString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KRString result = FormatV(format, args);
    va_end(args);
    return result;
}

KRString KRFormatString(const char* format, ...)
{
    KRString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

KRString KRVector3ToString(double x, double y, double z)
{
    return KRFormatString("(%.*f,%.*f,%.*f)", 4, x, 4, y, 4, z);
}

namespace {

// Empty when the two together are longer than a string may be.
KRString Concatenate(const char* a, int32_t aLength, const char* b, int32_t bLength)
{
    if (aLength > KRStringBuffer::kMaxLength - bLength)
        return KRString();
    KRString result;
    result.Resize(aLength + bLength);
    char* out = result.GetData();
    if (aLength > 0)
        std::memcpy(out, a, static_cast<size_t>(aLength));
    if (bLength > 0)
        std::memcpy(out + aLength, b, static_cast<size_t>(bLength));
    return result;
}

} // namespace

KRString operator+(const KRString& a, const KRString& b)
{
    return Concatenate(a.GetData(), a.GetLength(), b.GetData(), b.GetLength());
}

KRString operator+(const KRString& a, const char* b)
{
    const size_t n = b ? std::strlen(b) : 0;
    if (n > static_cast<size_t>(KRStringBuffer::kMaxLength))
        return KRString();
    return Concatenate(a.GetData(), a.GetLength(), b, static_cast<int32_t>(n));
}

int KRCompareNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength)
{
    return CompareRanges<true>(a, aLength, b, bLength);
}

bool KREqualNoCase(KRString a, KRString b)
{
    return a.CompareNoCase(b) == 0;
}

// Byte by byte on purpose: a pattern may match from the trail byte of a double-byte character.
const char* KRFindNoCase(const char* text, int32_t textLength, const char* pattern, int32_t patternLength)
{
    if (!text || !pattern || patternLength <= 0 || textLength < patternLength)
        return nullptr;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const auto* p = reinterpret_cast<const uint8_t*>(pattern);
    const int32_t last = textLength - patternLength;
    for (int32_t start = 0; start <= last; start++) {
        int32_t j = 0;
        while (j < patternLength && (p[j] == '?' || FoldAscii(p[j]) == FoldAscii(t[start + j])))
            j++;
        if (j == patternLength)
            return text + start;
    }
    return nullptr;
}

KRString KRJoinMultiString(const KRArray<KRString, KRString>& items)
{
    const int count = items.GetCount();
    int64_t total = 1;
    for (int i = 0; i < count; i++)
        total += static_cast<int64_t>(items[i].GetLength()) + 1;
    if (total > KRStringBuffer::kMaxLength)
        return KRString();
    KRString result;
    result.Resize(static_cast<int32_t>(total));
    char* out = result.GetData();
    for (int i = 0; i < count; i++) {
        const KRString& item = items[i];
        const int32_t n = item.GetLength();
        if (n > 0)
            std::memcpy(out, item.GetData(), static_cast<size_t>(n));
        out += n;
        *out++ = 0;
    }
    *out = 0;
    return result;
}

int KRHexToInt(KRString text)
{
    const char* p = text.GetData();
    if (!p)
        return 0;
    int32_t n = text.GetLength();
    if (n < 0)
        n = static_cast<int32_t>(strnlen(p, 9));
    if (n > 8)
        return 0;
    uint32_t value = 0;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t c = static_cast<uint8_t>(p[i]);
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return 0;
        value = value * 16 + digit;
    }
    return static_cast<int>(value);
}

int KRParseIntAfterPrefix(KRString text, KRString prefix)
{
    const int32_t textLength = text.GetLength();
    const int32_t prefixLength = prefix.GetLength();
    if (textLength <= prefixLength)
        return 0;
    if (prefixLength > 0 && std::memcmp(text.GetData(), prefix.GetData(), static_cast<size_t>(prefixLength)) != 0)
        return 0;
    const char* p = text.GetData() + prefixLength;
    int32_t rest = textLength - prefixLength;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
        rest--;
    }
    if (rest < 1 || rest > 10)
        return 0;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (int32_t i = 0; i < rest; i++) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        value = value * 10 + (p[i] - '0');
        if (value > limit)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}
