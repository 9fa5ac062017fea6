#include "foundation/value/VMString.h"

#include <cstring>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRHeap.h"
#include "foundation/core/KRString.h"
#include "foundation/value/VMStringChars.h"

using namespace VMStringChars;

VMString::~VMString()
{
    // Destroy has released the buffer already; this only covers a string that was never shared
    // through the reference count (a local or member), so its bytes are not leaked.
    if (buffer)
        buffer->Release();
}

// ---- Answers to the value model -------------------------------------------------------------

// Callers pass a string; a value of another class is left alone rather than read as one.
bool VMString::Copy(const VMBase* from)
{
    if (!from)
        Empty();
    else if (from != this && from->IsKindOf(VMClassId::kString))
        Assign(static_cast<const VMString*>(from), 0, -1);
    return true;
}

uint32_t VMString::GetClassId() const
{
    return VMClassId::kString;
}

bool VMString::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kString;
}

int VMString::Compare(const VMBase* other) const
{
    if (other && other->IsKindOf(VMClassId::kString))
        return Compare(static_cast<const VMString*>(other));
    return Compare(static_cast<const uint8_t*>(nullptr), 0, 0);
}

void VMString::Destroy()
{
    Empty();
    delete this;
}

VMString* VMString::ToString()
{
    AddRef();
    return this;
}

bool VMString::IsString() const
{
    return true;
}

void VMString::SetFromString(const VMString* s)
{
    Assign(s, 0, -1);
}

// ---- Storage ----------------------------------------------------------------------------------

void VMString::SetView(KRStringBuffer* b, int32_t newOffset, int32_t newLength)
{
    buffer = b;
    base = b ? b->bytes : nullptr;
    offset = newOffset;
    length = newLength;
    cur = base ? base + newOffset : nullptr;
}

// Takes the new record before letting go of the old one, so a source inside the old buffer stays
// readable until the new one is complete.
void VMString::ReplaceBuffer(KRStringBuffer* b, int32_t newOffset, int32_t newLength)
{
    KRStringBuffer* old = buffer;
    SetView(b, newOffset, newLength);
    if (old)
        old->Release();
}

// A new private record of n bytes (capacity rule) bound to heap.
KRStringBuffer* VMString::NewBuffer(int32_t n, KRHeap* heap) const
{
    KRStringBuffer* b = new KRStringBuffer;
    b->heap = heap;
    b->Resize(n, 0);
    return b;
}

void VMString::Empty()
{
    ReplaceBuffer(nullptr, 0, 0);
}

VMString* VMString::Clone() const
{
    VMString* copy = new VMString;
    if (buffer) {
        buffer->AddRef();
        copy->SetView(buffer, offset, length);
    }
    return copy;
}

void VMString::AttachBuffer(KRStringBuffer* b)
{
    if (!b) {
        Empty();
        return;
    }
    b->AddRef();
    ReplaceBuffer(b, 0, b->length);
}

void VMString::Assign(const char* text, int32_t reserved, KRHeap* heap)
{
    (void)reserved; // kept for callers; carries no meaning
    if (text) {
        KRStringBuffer* b = new KRStringBuffer;
        if (!b->Assign(text)) {
            b->Release();
            return;
        }
        ReplaceBuffer(b, 0, b->length);
    } else if (heap) {
        KRStringBuffer* b = new KRStringBuffer;
        b->heap = heap;
        ReplaceBuffer(b, 0, 0);
    } else {
        Empty();
    }
}

void VMString::Assign(const VMString* src, int32_t start, int32_t count)
{
    if (!src || !src->buffer) {
        Empty();
        return;
    }
    int32_t srcLength = src->length;
    start = start < 0 ? 0 : (start > srcLength ? srcLength : start);
    if (count < 0 || count > srcLength - start)
        count = srcLength - start;
    KRStringBuffer* b = src->buffer;
    int32_t newOffset = src->offset + start;
    b->AddRef();
    ReplaceBuffer(b, newOffset, count);
}

void VMString::SetBuffer(const uint8_t* data, int32_t n, int32_t capacity, KRHeap* heap)
{
    if (!data) {
        Empty();
        return;
    }
    if (n < 0)
        n = 0;
    if (n > kMaxLength)
        return;
    KRStringBuffer* b = new KRStringBuffer;
    b->Set(data, n, capacity, heap);
    ReplaceBuffer(b, 0, n);
}

void VMString::AdoptBuffer(uint8_t* bytes, int32_t viewOffset, int32_t n, int32_t capacity, KRHeap* heap)
{
    if (!bytes) {
        Empty();
        return;
    }
    if (viewOffset < 0)
        viewOffset = 0;
    if (n < 0)
        n = 0;
    KRStringBuffer* b = new KRStringBuffer;
    b->bytes = bytes;
    b->heap = heap;
    b->length = viewOffset + n;
    b->capacity = capacity < 0 ? -1 : (capacity == 0 ? b->length : capacity);
    b->unterminated = 1;
    if (b->capacity > b->length + 1) {
        bytes[b->length] = 0;
        bytes[b->length + 1] = 0;
        b->unterminated = 0;
    }
    ReplaceBuffer(b, viewOffset, n);
}

// Growth zero-fills the bytes it adds: SetAt / SetUInt32 beyond the end and a Reserve followed by
// a partial fill would otherwise store whatever the heap block held before.
void VMString::Reserve(int32_t n, int32_t capacity, bool keep)
{
    if (n < 0)
        n = 0;
    int32_t kept = length < n ? length : n;
    if (buffer && !buffer->IsPrivate()) {
        if (keep && n < length) {
            length = n;
            return;
        }
        KRStringBuffer* b = new KRStringBuffer;
        b->heap = buffer->heap;
        b->Resize(n, capacity);
        if (kept > 0 && cur)
            std::memcpy(b->bytes, cur, kept);
        std::memset(b->bytes + kept, 0, n - kept);
        ReplaceBuffer(b, 0, n);
        return;
    }
    if (!buffer) {
        KRStringBuffer* b = new KRStringBuffer;
        b->Resize(n, capacity);
        std::memset(b->bytes, 0, n);
        SetView(b, 0, n);
        return;
    }
    if (offset != 0) {
        std::memmove(base, cur, length);
        offset = 0;
    }
    buffer->length = length;
    buffer->Resize(n, capacity);
    std::memset(buffer->bytes + kept, 0, n - kept);
    SetView(buffer, 0, n);
}

void VMString::Allocate(int32_t n, int32_t capacity, KRHeap* heap)
{
    if (n < 0)
        n = 0;
    if (buffer && buffer->IsPrivate() && buffer->heap == heap) {
        buffer->Resize(n, capacity);
        std::memset(buffer->bytes, 0, n);
        SetView(buffer, 0, n);
        return;
    }
    KRStringBuffer* b = new KRStringBuffer;
    b->heap = heap;
    b->Resize(n, capacity);
    std::memset(b->bytes, 0, n);
    ReplaceBuffer(b, 0, n);
}

void VMString::Unshare()
{
    if (buffer && buffer->IsPrivate())
        return;
    KRStringBuffer* b = NewBuffer(length, GetHeap());
    if (length > 0)
        std::memcpy(b->bytes, cur, length);
    ReplaceBuffer(b, 0, length);
}

bool VMString::IsPrivate() const
{
    return buffer && buffer->IsPrivate();
}

bool VMString::UsesHeap(const KRHeap* heap) const
{
    return buffer && buffer->heap && (!heap || buffer->heap == heap);
}

KRHeap* VMString::GetHeap() const
{
    return buffer ? buffer->heap : nullptr;
}

void VMString::SetHeap(KRHeap* heap)
{
    if (!buffer) {
        if (heap)
            Allocate(0, 0, heap);
        return;
    }
    if (buffer->heap == heap)
        return;
    KRStringBuffer* b = NewBuffer(length, heap);
    if (length > 0)
        std::memcpy(b->bytes, cur, length);
    ReplaceBuffer(b, 0, length);
}

int32_t VMString::GetAllocatedSize() const
{
    if (!buffer || !buffer->heap || !buffer->bytes)
        return 0;
    return buffer->heap->GetSize(buffer->bytes);
}

void VMString::Terminate()
{
    if (!buffer) {
        Reserve(0, 0, true);
        return;
    }
    int32_t end = offset + length;
    int32_t room = buffer->capacity >= 0 ? buffer->capacity : buffer->length;
    if (base && end < room && base[end] == 0)
        return;
    KRStringBuffer* b = NewBuffer(length, GetHeap());
    if (length > 0)
        std::memcpy(b->bytes, cur, length);
    ReplaceBuffer(b, 0, length);
}

const char* VMString::GetCString()
{
    Terminate();
    return GetData();
}

// ---- Access -----------------------------------------------------------------------------------

void VMString::CopyOut(int32_t start, int32_t n, void* dst, int32_t dstStart) const
{
    if (!dst || start < 0 || n <= 0 || static_cast<int64_t>(start) + n > length)
        return;
    std::memcpy(static_cast<uint8_t*>(dst) + dstStart, cur + start, n);
}

uint8_t VMString::GetAt(int32_t i) const
{
    return (cur && i >= 0 && i < length) ? cur[i] : 0;
}

uint8_t VMString::GetUpperAt(int32_t i) const
{
    uint8_t b = GetAt(i);
    return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - ('a' - 'A')) : b;
}

uint16_t VMString::GetUInt16(int32_t i) const
{
    if (!cur || i < 0 || static_cast<int64_t>(i) + 2 > length)
        return 0;
    return static_cast<uint16_t>(cur[i] | (cur[i + 1] << 8));
}

uint32_t VMString::GetUInt32(int32_t i) const
{
    if (!cur || i < 0 || static_cast<int64_t>(i) + 4 > length)
        return 0;
    return static_cast<uint32_t>(cur[i]) | (static_cast<uint32_t>(cur[i + 1]) << 8) |
           (static_cast<uint32_t>(cur[i + 2]) << 16) | (static_cast<uint32_t>(cur[i + 3]) << 24);
}

// Makes bytes i .. i+n-1 writable: unshares when they lie inside the text, grows (zero-filled)
// when they reach past it. Null for a negative position.
uint8_t* VMString::GrowForStore(int32_t i, int32_t n)
{
    if (i < 0 || static_cast<int64_t>(i) + n > kMaxLength)
        return nullptr;
    if (i + n <= length)
        Unshare();
    else
        Reserve(i + n, 0, true);
    return cur ? cur + i : nullptr;
}

void VMString::SetAt(int32_t i, uint8_t b)
{
    if (uint8_t* p = GrowForStore(i, 1))
        *p = b;
}

void VMString::SetByte(int32_t i, uint8_t b)
{
    SetAt(i, b);
}

void VMString::SetUInt16(int32_t i, uint16_t value)
{
    if (uint8_t* p = GrowForStore(i, 2))
        StoreUInt16(p, value);
}

void VMString::SetUInt32(int32_t i, uint32_t value)
{
    if (uint8_t* p = GrowForStore(i, 4))
        StoreUInt32(p, value);
}

// A cut text never ends on the first half of a double-byte character: the half would pair with
// the terminator (or whatever the caller appends) and garble the next character.
void VMString::CopyTo(char* dst, int32_t size) const
{
    if (!dst || size <= 0 || IsNull())
        return;
    int32_t n = length < size - 1 ? length : size - 1;
    if (n < length) {
        int32_t i = 0;
        while (i < n) {
            int32_t step = CharLength(cur, i, length);
            if (i + step > n)
                break;
            i += step;
        }
        n = i;
    }
    std::memcpy(dst, cur, n);
    dst[n] = 0;
}

// ---- Lines and hash ----------------------------------------------------------------------------

// CR, LF and CR LF each count as one break. Neither byte can be the second half of a double-byte
// character, so the walk needs no character steps.
int32_t VMString::FindLine(int32_t* pos, int32_t line) const
{
    if (!pos || !cur || line < 1 || *pos < 0 || *pos >= length)
        return -1;
    int32_t lineStart = *pos;
    int32_t number = 1;
    for (int32_t i = lineStart; i < length; i++) {
        uint8_t b = cur[i];
        if (b != '\r' && b != '\n')
            continue;
        if (b == '\r' && i + 1 < length && cur[i + 1] == '\n')
            i++;
        if (number == line) {
            *pos = lineStart;
            return i + 1;
        }
        number++;
        lineStart = i + 1;
        *pos = lineStart;
    }
    return -1;
}

uint32_t VMString::GetTextHash() const
{
    if (IsNull())
        return 0;
    return ~KRCrc32NoCase(0xFFFFFFFFu, GetData(), 0, length);
}
