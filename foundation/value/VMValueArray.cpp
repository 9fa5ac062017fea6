#include "foundation/value/VMValueArray.h"

#include <climits>
#include <cstring>
#include <new>

#include "foundation/core/KRFile.h"
#include "foundation/value/VMString.h"

namespace {

constexpr int32_t kSlot = static_cast<int32_t>(sizeof(VMValue*));
// Slots whose block size still fits the 32-bit byte count that Alloc takes.
constexpr int32_t kMaxSlots = INT32_MAX / kSlot;

// The new reference is taken before the old one is given up: v may be the element it replaces.
void StoreRef(VMValue** slot, VMValue* v)
{
    if (v)
        v->AddRef();
    VMValue* old = *slot;
    *slot = v;
    if (old)
        old->Release();
}

} // namespace

VMValueArray::~VMValueArray()
{
    // Destroy has emptied the array; this only covers storage left by a subclass's own path.
    Clear();
}

// ---- Answers to the value model -----------------------------------------------------------------

bool VMValueArray::Copy(const VMBase* from)
{
    if (!from) {
        SetSize(0);
        return true;
    }
    if (from == this)
        return true;
    if (!from->IsKindOf(VMClassId::kValueArray))
        return false;
    const VMValueArray* other = static_cast<const VMValueArray*>(from);
    if (!Assign(other, 0, -1))
        return false;
    setting1 = other->setting1;
    setting2 = other->setting2;
    return true;
}

uint32_t VMValueArray::GetClassId() const
{
    return VMClassId::kValueArray;
}

bool VMValueArray::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kValueArray;
}

// Element by element at the same index; two null elements are equal, a null and a value not.
bool VMValueArray::Equals(const VMBase* other) const
{
    if (other == this)
        return true;
    if (!other || other->GetClassId() != GetClassId())
        return false;
    const VMValueArray* o = static_cast<const VMValueArray*>(other);
    if (o->count != count)
        return false;
    for (int32_t i = 0; i < count; i++) {
        const VMValue* a = items[i];
        const VMValue* b = o->items[i];
        if (a != b && (!a || !b || !a->Equals(b)))
            return false;
    }
    return true;
}

// The elements arrive in a block of their own that grows as they are read: a stored count that
// the data does not back up fails at the end of the data instead of reserving its whole block
// first, and any failure leaves the array as it was.
void VMValueArray::Read(KRFile* file)
{
    if (!file)
        return;
    if (!file->ok) {
        SetSize(0);
        return;
    }
    const int32_t n = VMReadCount(file);
    if (n < 0)
        return;
    if (n == 0) {
        SetSize(0);
        return;
    }
    VMValue** block = nullptr;
    int32_t room = 0;
    int32_t built = 0;
    bool failed = false;
    while (built < n && !failed) {
        if (built == room) {
            const int32_t next = VMNextReadRoom(room, n);
            VMValue** grown = next <= kMaxSlots ? static_cast<VMValue**>(Alloc(next * kSlot)) : nullptr;
            if (!grown) {
                file->ok = 0;
                failed = true;
                break;
            }
            if (built > 0)
                std::memcpy(grown, block, built * sizeof(VMValue*));
            Free(block);
            block = grown;
            room = next;
        }
        VMValue* element = factory ? factory() : nullptr;
        if (!element) {
            file->ok = 0;
            failed = true;
            break;
        }
        block[built++] = element;
        element->Read(file);
        failed = !file->ok;
    }
    if (failed) {
        ReleaseElements(block, 0, built);
        Free(block);
        return;
    }
    ReleaseElements(items, 0, count);
    Free(items);
    items = block;
    count = n;
    capacity = room;
}

bool VMValueArray::Write(KRFile* file) const
{
    if (!file || !file->WriteInt32(count))
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (!items[i] || !items[i]->Write(file))
            return false;
    }
    return true;
}

void VMValueArray::Destroy()
{
    Clear();
    delete this;
}

bool VMValueArray::IsArray() const
{
    return true;
}

bool VMValueArray::Contains(const VMValue* value) const
{
    if (!value)
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (value->IsSame(items[i]))
            return true;
    }
    return false;
}

int VMValueArray::GetError() const
{
    for (int32_t i = 0; i < count; i++) {
        if (items[i]) {
            const int error = items[i]->GetError();
            if (error != 0)
                return error;
        }
    }
    return 0;
}

bool VMValueArray::IsScalar() const
{
    return false;
}

VMString* VMValueArray::ToString()
{
    VMString* text = new VMString;
    text->Assign("");
    return text;
}

bool VMValueArray::Reserved34()
{
    return true;
}

// ---- Storage ------------------------------------------------------------------------------------

// Moves the element pointers into a block of newCapacity slots (none for 0) without touching
// their references. False, the array unchanged, when the block cannot be had.
bool VMValueArray::ResizeStorage(int32_t newCapacity)
{
    if (newCapacity < count || newCapacity > kMaxSlots)
        return false;
    VMValue** block = nullptr;
    if (newCapacity > 0) {
        block = static_cast<VMValue**>(Alloc(newCapacity * kSlot));
        if (!block)
            return false;
        if (count > 0)
            std::memcpy(block, items, count * sizeof(VMValue*));
    }
    Free(items);
    items = block;
    capacity = newCapacity;
    return true;
}

// Growth keeps the old element pointers as they are, so no reference changes hands, and a
// negative n builds no elements only to release them.
bool VMValueArray::SetSize(int32_t n, int32_t newGrowBy, bool noConstruct)
{
    if (newGrowBy >= 0)
        growBy = newGrowBy;
    if (n == INT32_MIN)
        return false;
    const int32_t m = n < 0 ? -n : n;
    if (m > capacity) {
        int64_t wanted = m;
        if (items) {
            int32_t step = growBy;
            if (step == 0) {
                step = count / 8;
                step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
            }
            wanted = static_cast<int64_t>(capacity) + step;
            if (wanted < m || wanted > kMaxSlots)
                wanted = m;
        }
        if (!ResizeStorage(static_cast<int32_t>(wanted)))
            return false;
    }
    if (n < 0 || m < count) {
        const int32_t keep = n < 0 ? 0 : m;
        ReleaseElements(items, keep, count - keep);
        count = keep;
        return true;
    }
    if (noConstruct)
        ConstructNull(items, count, m - count);
    else
        ConstructElements(items, count, m - count);
    count = m;
    return true;
}

int32_t VMValueArray::Grow(int32_t n, int32_t newGrowBy, bool noConstruct)
{
    if (n < 0 || n > INT32_MAX - count)
        return -1;
    const int32_t old = count;
    return SetSize(count + n, newGrowBy, noConstruct) ? old : -1;
}

// Opens n null slots at index, moving the later pointers up; past the end the array grows to
// index + n and the gap before index gets factory elements. construct fills the opened slots
// with factory elements too.
bool VMValueArray::OpenGap(int32_t index, int32_t n, bool construct)
{
    if (index < 0 || n <= 0 || index > INT32_MAX - n || count > INT32_MAX - n)
        return false;
    const int32_t old = count;
    if (!SetSize(index >= old ? index + n : old + n, -1, true))
        return false;
    if (index < old) {
        std::memmove(items + index + n, items + index, (old - index) * sizeof(VMValue*));
        ConstructNull(items, index, n);
    } else {
        ConstructElements(items, old, index - old);
    }
    if (construct)
        ConstructElements(items, index, n);
    return true;
}

int32_t VMValueArray::InsertSlots(int32_t index, int32_t n, int32_t newGrowBy, bool noConstruct)
{
    if (n <= 0 || index < 0 || index > INT32_MAX - n)
        return -1;
    if (newGrowBy >= 0)
        growBy = newGrowBy;
    if (index >= count)
        return SetSize(index + n, -1, noConstruct) ? index : -1;
    return OpenGap(index, n, true) ? index : -1;
}

int32_t VMValueArray::GetUpperBound() const
{
    return count - 1;
}

bool VMValueArray::IsValidIndex(int32_t i) const
{
    return i >= 0 && i < count;
}

bool VMValueArray::FreeExtra()
{
    return count == capacity || ResizeStorage(count);
}

void VMValueArray::Clear()
{
    ReleaseElements(items, 0, count);
    Free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// ---- Ranges -------------------------------------------------------------------------------------

// first is clamped to srcCount, so a range that starts past the end is empty (first > last).
void VMValueArray::NormalizeRange(int32_t srcCount, int32_t* first, int32_t* last) const
{
    if (*last < 0 || *last >= srcCount)
        *last = srcCount - 1;
    if (*first < 0)
        *first = 0;
    if (*first > srcCount)
        *first = srcCount;
}

int32_t VMValueArray::AppendRange(const VMValueArray* src, int32_t first, int32_t last)
{
    if (!src)
        return count;
    NormalizeRange(src->count, &first, &last);
    const int32_t old = count;
    if (first > last)
        return old;
    const int32_t n = last - first + 1;
    if (n > INT32_MAX - old || !SetSize(old + n, -1, true))
        return -1;
    // src may be this array: its pointers are read after the growth, from the new block.
    CopyRefs(items, old, src->items, first, n);
    return old;
}

bool VMValueArray::Assign(const VMValueArray* src, int32_t first, int32_t last)
{
    if (!src)
        return SetSize(0);
    NormalizeRange(src->count, &first, &last);
    if (first > last)
        return SetSize(0);
    if (src == this) {
        RemoveAt(last + 1, -1);
        RemoveAt(0, first);
        return true;
    }
    const int32_t n = last - first + 1;
    if (!SetSize(n, -1, true))
        return false;
    CopyRefs(items, 0, src->items, first, n);
    return true;
}

bool VMValueArray::TakeRange(VMValueArray* src, int32_t first, int32_t last)
{
    if (!src || src == this)
        return false;
    if (last < 0 || last >= src->count)
        last = src->count - 1;
    if (first < 0)
        first = 0;
    if (first > last)
        first = last;
    if (last < 0)
        return SetSize(0);
    if (!Assign(src, first, last))
        return false;
    src->RemoveAt(first, last - first + 1);
    return true;
}

// The clones are made before anything changes, so src may be this array.
bool VMValueArray::AssignClones(const VMValueArray* src, bool link, int32_t first, int32_t last)
{
    if (!src)
        return SetSize(0);
    NormalizeRange(src->count, &first, &last);
    if (first > last)
        return SetSize(0);
    const int32_t n = last - first + 1;
    VMValue** clones = static_cast<VMValue**>(Alloc(n * kSlot));
    if (!clones)
        return false;
    ConstructNull(clones, 0, n);
    CloneRefs(clones, 0, src->items, first, n, link);
    if (!SetSize(n, -1, true)) {
        ReleaseElements(clones, 0, n);
        Free(clones);
        return false;
    }
    ReleaseElements(items, 0, n);
    std::memcpy(items, clones, n * sizeof(VMValue*));
    Free(clones);
    return true;
}

// ---- Elements -----------------------------------------------------------------------------------

int32_t VMValueArray::Add(VMValue* v)
{
    return SetAt(-1, v) ? count - 1 : -1;
}

VMValue* VMValueArray::GetAt(int32_t i) const
{
    if (i < 0)
        i += count;
    return (i >= 0 && i < count) ? items[i] : nullptr;
}

void VMValueArray::SetAtFast(int32_t i, VMValue* v)
{
    StoreRef(items + i, v);
}

// The slot that receives v is grown without a factory element; only the gap before it gets them.
bool VMValueArray::SetAt(int32_t i, VMValue* v)
{
    if (i >= 0 && i < count) {
        SetAtFast(i, v);
        return true;
    }
    const int32_t index = i < 0 ? count : i;
    if (index == INT32_MAX)
        return false;
    const int32_t old = count;
    if (!SetSize(index + 1, -1, true))
        return false;
    ConstructElements(items, old, index - old);
    SetAtFast(index, v);
    return true;
}

bool VMValueArray::EnsureIndex(int32_t i)
{
    if (i >= 0 && i < count)
        return true;
    if (i < 0)
        return count < INT32_MAX && SetSize(count + 1);
    return i < INT32_MAX && SetSize(i + 1);
}

int32_t VMValueArray::InsertAt(int32_t index, VMValue* v, int32_t n)
{
    if (!OpenGap(index, n, false))
        return -1;
    for (int32_t k = 0; k < n; k++)
        SetAtFast(index + k, v);
    return index;
}

// items may lie inside this array's own block, which the growth frees: they are copied aside.
bool VMValueArray::InsertItems(int32_t index, VMValue* const* values, int32_t n)
{
    if (!values || n <= 0)
        return true;
    if (index < 0)
        return false;
    VMValue** aside = nullptr;
    if (items && values + n > items && values < items + capacity) {
        aside = static_cast<VMValue**>(Alloc(n * kSlot));
        if (!aside)
            return false;
        std::memcpy(aside, values, n * sizeof(VMValue*));
        values = aside;
    }
    const bool opened = OpenGap(index, n, false);
    if (opened) {
        for (int32_t k = 0; k < n; k++)
            SetAtFast(index + k, values[k]);
    }
    Free(aside);
    return opened;
}

bool VMValueArray::InsertArray(int32_t index, const VMValueArray* src)
{
    return !src || InsertItems(index, src->items, src->count);
}

// ---- Moving and removing ------------------------------------------------------------------------

void VMValueArray::CopyWithin(int32_t to, int32_t from, int32_t n)
{
    if (n <= 0 || to == from || to < 0 || to >= count || from < 0 || from > count - n)
        return;
    if (n > count - to)
        n = count - to;
    MoveRefs(items, to, items, from, n);
}

// The element at from takes index to; the ones between shift by one toward from's old place.
// Pointers move as they are, so every element keeps its one reference.
void VMValueArray::Rotate(int32_t to, int32_t from)
{
    VMValue* moving = items[from];
    if (from > to)
        std::memmove(items + to + 1, items + to, (from - to) * sizeof(VMValue*));
    else
        std::memmove(items + from, items + from + 1, (to - from) * sizeof(VMValue*));
    items[to] = moving;
}

void VMValueArray::MoveToFront(int32_t i)
{
    if (i < 0)
        i = count - 1;
    if (i > 0 && i < count)
        Rotate(0, i);
}

void VMValueArray::RotateEnds(int32_t first, int32_t last)
{
    if (first >= 0 && first < last && last < count)
        Rotate(first, last);
}

// The removed elements are released first; the tail then closes the gap.
void VMValueArray::RemoveAt(int32_t index, int32_t n)
{
    if (count == 0)
        return;
    if (index < 0)
        index = count - 1;
    if (n < 0)
        n = count - index;
    if (n <= 0 || index >= count || n > count - index)
        return;
    ReleaseElements(items, index, n);
    std::memmove(items + index, items + index + n, (count - index - n) * sizeof(VMValue*));
    count -= n;
    ConstructNull(items, count, n);
}

void VMValueArray::Move(int32_t to, int32_t from)
{
    if (to != from && IsValidIndex(to) && IsValidIndex(from))
        Rotate(to, from);
}

void VMValueArray::Swap(int32_t i, int32_t j)
{
    if (i == j || !IsValidIndex(i) || !IsValidIndex(j))
        return;
    VMValue* t = items[i];
    items[i] = items[j];
    items[j] = t;
}

VMValue* VMValueArray::GetFirst() const
{
    return items[0];
}

VMValue* VMValueArray::GetLast() const
{
    return items[count - 1];
}

VMValue* VMValueArray::GetAtFast(int32_t i) const
{
    return items[i < 0 ? i + count : i];
}

// ---- Element operations -------------------------------------------------------------------------

void VMValueArray::ConstructNull(VMValue** slots, int32_t index, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        slots[index + k] = nullptr;
}

void VMValueArray::ConstructElements(VMValue** slots, int32_t index, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        slots[index + k] = factory ? factory() : nullptr;
}

// Each slot is cleared before its element is released, so a Destroy that reaches back into
// this array finds no dangling pointer.
void VMValueArray::ReleaseElements(VMValue** slots, int32_t index, int32_t n)
{
    for (int32_t k = 0; k < n; k++) {
        VMValue* v = slots[index + k];
        slots[index + k] = nullptr;
        if (v)
            v->Release();
    }
}

void VMValueArray::CopyRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        StoreRef(dst + di + k, src[si + k]);
}

void VMValueArray::MoveRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n)
{
    if (si >= di) {
        CopyRefs(dst, di, src, si, n);
        return;
    }
    for (int32_t k = n - 1; k >= 0; k--)
        StoreRef(dst + di + k, src[si + k]);
}

// A clone comes with the one reference the array keeps.
void VMValueArray::CloneRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n, bool link)
{
    for (int32_t k = 0; k < n; k++) {
        VMValue* v = src[si + k] ? static_cast<VMValue*>(src[si + k]->Clone(link)) : nullptr;
        VMValue* old = dst[di + k];
        dst[di + k] = v;
        if (old)
            old->Release();
    }
}

void* VMValueArray::Alloc(int32_t bytes)
{
    return bytes < 0 ? nullptr : ::operator new[](static_cast<size_t>(bytes), std::nothrow);
}

void VMValueArray::Free(void* block)
{
    ::operator delete[](block);
}
