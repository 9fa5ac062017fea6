/*
 * Finds elements of a value array by callback, key, equality or identity, and builds sorted,
 * unique and replacing insertion on those searches. An insertion first settles a position or an
 * equal element, then leaves the storing to methods such as Add, InsertAt and SetAtFast. The forms
 * that take a whole source array run the single-element steps through ForEachOf, which also copes
 * with an array added to itself. Sorted operations rely on the array already being ordered by the
 * same key function and direction. Name search among objects and the splitting of paths into
 * strings build on the same array.
 */
#include "foundation/value/VMObject.h"
#include "foundation/value/VMSortedSearch.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMStringChars.h"
#include "foundation/value/VMValueArray.h"

using VMSortedSearch::Before;

namespace {

// Elements are assumed non-null where no key or compare function is given; a null element still
// reads as key 0 and as lower than any value rather than crashing.
uint32_t KeyOf(VMValue* e, VMValueArray::KeyFn keyFn, void* user)
{
    // A given keyFn sees null elements too and must cope with them; the null test here guards only
    // the GetHash fallback.
    return keyFn ? keyFn(e, user) : (e ? e->GetHash() : 0u);
}

double DoubleKeyOf(VMValue* e, VMValueArray::DoubleKeyFn keyFn, void* user)
{
    return keyFn ? keyFn(e, user) : (e ? e->GetVector() : 0.0);
}

int CompareValues(VMValue* a, VMValue* b, VMValueArray::CompareFn cmpFn, void* user)
{
    if (cmpFn)
        return cmpFn(a, b, user);
    // A null a ranks below a value and equal to another null. With a non-null a and a null b the
    // answer is left to a's Compare.
    return a ? a->Compare(b) : (b ? -1 : 0);
}

// The caller's first reference may have been given away: a value nobody holds is destroyed when
// an equal element makes it unnecessary.
int32_t Found(int32_t index, VMValue* v)
{
    // v may be gone after this call, so callers go on with the returned index and not with v.
    if (v)
        v->ReleaseIfUnused();
    return index;
}

} // namespace

// Runs fn over src's elements in order, stopping with false at the first false. When src is this
// array its slots move as elements go in, so the elements are taken aside first, each with a
// reference of its own so that a replacement cannot destroy one still to come.
template <class Fn>
bool VMValueArray::ForEachOf(const VMValueArray* src, Fn fn)
{
    // A null source counts as success with nothing to do, so the All methods return true for it.
    if (!src)
        return true;
    if (src != this) {
        // No references are taken here, since src keeps holding its elements while this array
        // changes. Elements already handled stay in place when fn fails later; nothing is rolled
        // back.
        for (int32_t i = 0; i < src->count; i++) {
            if (!fn(src->items[i]))
                return false;
        }
        return true;
    }
    // The count is fixed before fn runs. Each insertion raises count, so a loop up to the live
    // value could keep meeting the elements it has just added.
    const int32_t n = count;
    VMValue** aside = static_cast<VMValue**>(Alloc(n * static_cast<int32_t>(sizeof(VMValue*))));
    if (n > 0 && !aside)
        return false;
    // The block from Alloc holds no valid pointers yet, so the slots become null before CopyRefs
    // works on them.
    ConstructNull(aside, 0, n);
    CopyRefs(aside, 0, items, 0, n);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; i++)
        ok = fn(aside[i]);
    // Runs after a failed fn as well, so the extra references never outlive the call.
    ReleaseElements(aside, 0, n);
    Free(aside);
    return ok;
}

// ---- Searches -----------------------------------------------------------------------------------

bool VMValueArray::ContainsEqual(VMValue* v)
{
    return FindEqual(v, nullptr, nullptr) >= 0;
}

int32_t VMValueArray::RemoveEqual(VMValue* v)
{
    const int32_t i = FindEqual(v, nullptr, nullptr);
    // Only the first equal element goes; later equal ones stay, and a caller that wants them all
    // gone repeats the call until it gets -1.
    if (i >= 0)
        RemoveAt(i, 1);
    return i;
}

int32_t VMValueArray::FindIf(TestFn fn, void* user) const
{
    if (!fn)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        const int r = fn(items[i], user);
        // A negative answer lets the callback stop the scan early: answers 0, 0, -1 give -1
        // without looking at the fourth element, while 0, 0, 1 give index 2.
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

int32_t VMValueArray::FindLastIf(TestFn fn, void* user) const
{
    if (!fn)
        return -1;
    // Same contract as FindIf but from the end, so the callback meets the highest index first and
    // a negative answer hides matches at lower indexes.
    for (int32_t i = count - 1; i >= 0; i--) {
        const int r = fn(items[i], user);
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

int32_t VMValueArray::FindKey(uint32_t key, KeyFn keyFn, void* user) const
{
    // Works on an array in any order, and with repeated keys gives the lowest index.
    for (int32_t i = 0; i < count; i++) {
        if (KeyOf(items[i], keyFn, user) == key)
            return i;
    }
    return -1;
}

int32_t VMValueArray::FindKeySorted(uint32_t key, bool ascending, KeyFn keyFn, void* user) const
{
    // The elements must already be in order by this keyFn and direction. Keys are fetched through
    // the callback only for the indexes the search asks about.
    return VMSortedSearch::FindSorted(count, key, ascending, [&](int32_t i) { return KeyOf(items[i], keyFn, user); });
}

int32_t VMValueArray::FindKeyBinary(uint32_t key, bool ascending, KeyFn keyFn, void* user) const
{
    return VMSortedSearch::BinarySearch(count, key, ascending, [&](int32_t i) { return KeyOf(items[i], keyFn, user); });
}

int32_t VMValueArray::FindDouble(double x, DoubleKeyFn keyFn, void* user) const
{
    for (int32_t i = 0; i < count; i++) {
        // Exact comparison: a key that differs from x by rounding is not found, and a NaN x
        // matches nothing.
        if (DoubleKeyOf(items[i], keyFn, user) == x)
            return i;
    }
    return -1;
}

int32_t VMValueArray::FindCompare(VMValue* v, CompareFn cmpFn, void* user) const
{
    if (!v)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        // Null elements are skipped before cmpFn is called, and v is passed as the first argument,
        // which matters to a compare function that treats its sides differently.
        if (items[i] && CompareValues(v, items[i], cmpFn, user) == 0)
            return i;
    }
    return -1;
}

int32_t VMValueArray::FindEqual(VMValue* v, EqualFn eqFn, void* user) const
{
    // A null v is never found, so the unique and replacing insertions below treat it as new each
    // time.
    if (!v)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        VMValue* e = items[i];
        if (!e)
            continue;
        if (!eqFn) {
            if (v->Equals(e))
                return i;
            continue;
        }
        const int r = eqFn(v, e, user);
        // A negative answer from eqFn ends the search as not found even when an equal element
        // follows. The insertions built on this search then add v instead of keeping or replacing
        // that element.
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

int32_t VMValueArray::IndexOf(const VMValue* v) const
{
    if (!v)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        // Compares pointers, so an equal but separate value does not match; FindEqual is the
        // search by content.
        if (items[i] == v)
            return i;
    }
    return -1;
}

int32_t VMValueArray::LastIndexOf(const VMValue* v) const
{
    if (!v)
        return -1;
    for (int32_t i = count - 1; i >= 0; i--) {
        if (items[i] == v)
            return i;
    }
    return -1;
}

VMValue* VMValueArray::GetByKey(uint32_t key, KeyFn keyFn, void* user) const
{
    const int32_t i = FindKey(key, keyFn, user);
    // Null can mean that no element has the key or that the matching element is itself null, as a
    // null reads as key 0 when there is no keyFn.
    return i >= 0 ? items[i] : nullptr;
}

VMValue* VMValueArray::GetByKeySorted(uint32_t key, bool ascending, KeyFn keyFn, void* user) const
{
    const int32_t i = FindKeySorted(key, ascending, keyFn, user);
    return i >= 0 ? items[i] : nullptr;
}

// ---- Sorted insertion ---------------------------------------------------------------------------

int32_t VMValueArray::AddSorted(VMValue* v, bool ascending, KeyFn keyFn, void* user)
{
    // The key of v comes from the same function as those of the elements; otherwise the place
    // would mean nothing. In keys 10, 20, 20, 30 ascending, a new 20 goes to index 3, behind its
    // equals.
    const VMSortedSearch::Place place = VMSortedSearch::FindInsertPlace(
        count, KeyOf(v, keyFn, user), ascending, [&](int32_t i) { return KeyOf(items[i], keyFn, user); });
    return place.append ? Add(v) : InsertAt(place.index, v, 1);
}

int32_t VMValueArray::AddSortedByDouble(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* user)
{
    const VMSortedSearch::Place place = VMSortedSearch::FindInsertPlace(
        count, DoubleKeyOf(v, keyFn, user), ascending, [&](int32_t i) { return DoubleKeyOf(items[i], keyFn, user); });
    // Add and InsertAt both give the index or a negative value on failure, which
    // AddSortedByDoubleAll tests.
    return place.append ? Add(v) : InsertAt(place.index, v, 1);
}

// When the element the search compared last has the same key, no slot is opened and the index
// after that element comes back; nothing in the program relies on either reading of that case.
int32_t VMValueArray::InsertKeySlot(uint32_t key, bool ascending, KeyFn keyFn, void* user)
{
    const VMSortedSearch::Place place =
        VMSortedSearch::FindInsertPlace(count, key, ascending, [&](int32_t i) { return KeyOf(items[i], keyFn, user); });
    if (place.append)
        return Grow(1);
    if (place.lastEqual)
        return place.index;
    return InsertSlots(place.index, 1);
}

bool VMValueArray::AddSortedAll(const VMValueArray* src, bool ascending, KeyFn keyFn, void* user)
{
    // The place is searched anew for each element, so src itself need not be sorted; only this
    // array must be.
    return ForEachOf(src, [&](VMValue* e) { return AddSorted(e, ascending, keyFn, user) >= 0; });
}

bool VMValueArray::AddSortedByDoubleAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn, void* user)
{
    return ForEachOf(src, [&](VMValue* e) { return AddSortedByDouble(e, ascending, keyFn, user) >= 0; });
}

// ---- Unique and replacing insertion -------------------------------------------------------------

int32_t VMValueArray::AddUnique(VMValue* v, EqualFn eqFn, void* user)
{
    const int32_t i = FindEqual(v, eqFn, user);
    // Found runs only when v is turned away; otherwise Add decides the result, including its
    // failure.
    return i >= 0 ? Found(i, v) : Add(v);
}

int32_t VMValueArray::InsertUnique(int32_t index, VMValue* v, int32_t n, EqualFn eqFn, void* user)
{
    const int32_t i = FindEqual(v, eqFn, user);
    // When an equal element exists, index and n are ignored and the index of that element comes
    // back.
    return i >= 0 ? Found(i, v) : InsertAt(index, v, n);
}

// The position moves on only after an element actually inserted there, so the new elements keep
// src's order.
bool VMValueArray::InsertUniqueAll(int32_t index, const VMValueArray* src, EqualFn eqFn, void* user)
{
    return ForEachOf(src, [&](VMValue* e) {
        // The search also sees what this call has inserted, so duplicates within src go in once.
        // Inserting C, A, D at index 1 of A, B gives A, C, D, B: C lands at 1, A is passed over, D
        // lands at 2.
        if (FindEqual(e, eqFn, user) >= 0)
            return true;
        if (InsertAt(index, e, 1) < 0)
            return false;
        index++;
        return true;
    });
}

int32_t VMValueArray::AddSortedUnique(VMValue* v, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn,
                                      void* eqUser)
{
    const int32_t i = FindEqual(v, eqFn, eqUser);
    // Equality and order use separate functions with separate user pointers: eqFn decides whether
    // v goes in, keyFn decides where.
    return i >= 0 ? Found(i, v) : AddSorted(v, ascending, keyFn, keyUser);
}

bool VMValueArray::AddSortedUniqueAll(const VMValueArray* src, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn,
                                      void* eqUser)
{
    return ForEachOf(src, [&](VMValue* e) { return AddSortedUnique(e, ascending, keyFn, keyUser, eqFn, eqUser) >= 0; });
}

int32_t VMValueArray::AddSortedByDoubleUnique(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* keyUser,
                                              EqualFn eqFn, void* eqUser)
{
    const int32_t i = FindEqual(v, eqFn, eqUser);
    return i >= 0 ? Found(i, v) : AddSortedByDouble(v, ascending, keyFn, keyUser);
}

bool VMValueArray::AddSortedByDoubleUniqueAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn, void* keyUser,
                                              EqualFn eqFn, void* eqUser)
{
    return ForEachOf(
        src, [&](VMValue* e) { return AddSortedByDoubleUnique(e, ascending, keyFn, keyUser, eqFn, eqUser) >= 0; });
}

int32_t VMValueArray::InsertOrReplace(int32_t index, VMValue* v, int32_t n, EqualFn eqFn, void* user)
{
    const int32_t i = FindEqual(v, eqFn, user);
    if (i < 0)
        return InsertAt(index, v, n);
    // The new value takes over the slot of the first equal element, so index and n play no part,
    // and other equal elements further on are left alone.
    SetAtFast(i, v);
    return i;
}

bool VMValueArray::InsertOrReplaceAll(int32_t index, const VMValueArray* src, EqualFn eqFn, void* user)
{
    return ForEachOf(src, [&](VMValue* e) {
        const int32_t i = FindEqual(e, eqFn, user);
        if (i >= 0) {
            // A replacement keeps its old position, so index stays put. Only an insertion moves it
            // on, which keeps the new elements in src's order.
            SetAtFast(i, e);
            return true;
        }
        if (InsertAt(index, e, 1) < 0)
            return false;
        index++;
        return true;
    });
}

int32_t VMValueArray::AddSortedOrReplace(VMValue* v, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn,
                                         void* eqUser)
{
    const int32_t i = FindEqual(v, eqFn, eqUser);
    if (i < 0)
        return AddSorted(v, ascending, keyFn, keyUser);
    // The slot is reused without looking at the key. The array stays in order only when elements
    // that eqFn calls equal also have equal keys.
    SetAtFast(i, v);
    return i;
}

bool VMValueArray::AddSortedOrReplaceAll(const VMValueArray* src, bool ascending, KeyFn keyFn, void* keyUser,
                                         EqualFn eqFn, void* eqUser)
{
    return ForEachOf(src,
                     [&](VMValue* e) { return AddSortedOrReplace(e, ascending, keyFn, keyUser, eqFn, eqUser) >= 0; });
}

int32_t VMValueArray::AddSortedByDoubleOrReplace(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* keyUser,
                                                 EqualFn eqFn, void* eqUser)
{
    const int32_t i = FindEqual(v, eqFn, eqUser);
    if (i < 0)
        return AddSortedByDouble(v, ascending, keyFn, keyUser);
    // As in AddSortedOrReplace, equal elements must have equal double keys, or the replacement
    // breaks the order later searches need.
    SetAtFast(i, v);
    return i;
}

bool VMValueArray::AddSortedByDoubleOrReplaceAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn,
                                                 void* keyUser, EqualFn eqFn, void* eqUser)
{
    return ForEachOf(
        src, [&](VMValue* e) { return AddSortedByDoubleOrReplace(e, ascending, keyFn, keyUser, eqFn, eqUser) >= 0; });
}

// ---- Sorting ------------------------------------------------------------------------------------

bool VMValueArray::Sort(bool ascending, CompareFn cmpFn, void* user, int32_t first, int32_t last)
{
    // Fits first and last to the current count before the sort uses them as indexes.
    VMSortedSearch::NormalizeSortRange(count, &first, &last);
    return VMSortedSearch::SelectionSort(
        first, last,
        [&](int32_t best, int32_t j) {
            const int c = CompareValues(items[best], items[j], cmpFn, user);
            // The test is strict, so an element that compares equal to the best so far does not
            // displace it. Descending order only flips the sign wanted from the comparison.
            return ascending ? c > 0 : c < 0;
        },
        [&](int32_t i, int32_t j) { Swap(i, j); });
}

bool VMValueArray::SortByKey(bool ascending, KeyFn keyFn, void* user, int32_t first, int32_t last)
{
    VMSortedSearch::NormalizeSortRange(count, &first, &last);
    return VMSortedSearch::SelectionSort(
        first, last,
        [&](int32_t best, int32_t j) {
            // Here j comes first, the reverse of the argument order in Sort, because Before asks
            // whether j's key precedes that of best. Keys are read again for each comparison, so
            // keyFn must give steady answers while the sort runs.
            return Before(KeyOf(items[j], keyFn, user), KeyOf(items[best], keyFn, user), ascending);
        },
        [&](int32_t i, int32_t j) { Swap(i, j); });
}

// ---- Object and string arrays -------------------------------------------------------------------

uint32_t VMObjectArray::GetClassId() const
{
    return VMClassId::kObjectArray;
}

bool VMObjectArray::IsKindOf(uint32_t classId) const
{
    // The accepted ids are listed here and the base class is not asked, so a new id in between
    // would have to be added by hand.
    return classId == VMClassId::kObjectArray || classId == VMClassId::kValueArray;
}

namespace {

template <class Same>
int32_t FindObjectByName(VMValue* const* items, int32_t count, int32_t after, Same same)
{
    // Passing the last result back as after continues the search: a match at 2 makes the next call
    // start at 3, and any negative value starts at 0.
    for (int32_t i = after < 0 ? 0 : after + 1; i < count; i++) {
        VMValue* e = items[i];
        // IsObject must be tested before the cast, since the array can hold other kinds of value;
        // those and nulls are passed over.
        if (e && e->IsObject() && same(static_cast<VMObject*>(e)->GetName()))
            return i;
    }
    return -1;
}

int CompareName(const VMString* own, const VMString* name, bool noCase)
{
    // Stands in for a missing name, so an object without one is compared like a new VMString and
    // no method is called on null.
    VMString none;
    const VMString* text = own ? own : &none;
    return noCase ? text->CompareNoCase(name) : text->Compare(name);
}

} // namespace

int32_t VMObjectArray::FindByName(const VMString* name, int32_t after) const
{
    return FindObjectByName(items, count, after,
                            [name](const VMString* own) { return CompareName(own, name, false) == 0; });
}

int32_t VMObjectArray::FindByNameNoCase(const VMString* name, int32_t after) const
{
    return FindObjectByName(items, count, after,
                            [name](const VMString* own) { return CompareName(own, name, true) == 0; });
}

// NewString must match the plain Factory pointer type, which is why it is static.
VMStringArray::VMStringArray() : VMValueArray(&VMStringArray::NewString) {}

VMValue* VMStringArray::NewString()
{
    return new VMString;
}

uint32_t VMStringArray::GetClassId() const
{
    return VMClassId::kStringArray;
}

bool VMStringArray::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kStringArray || classId == VMClassId::kValueArray;
}

// Each piece is a factory string given the piece's text by Copy, so it shares path's buffer.
bool VMStringArray::SplitPath(const VMString* path)
{
    // Emptying comes before the test of path, so a null path also leaves the array without
    // elements.
    SetSize(0);
    if (!path || path->IsNull())
        return false;
    const uint8_t* p = path->GetBytes();
    const int32_t n = path->GetLength();
    // Handles the bytes from start up to but not including end. An empty range keeps the new
    // string as the factory made it, and a failed factory call skips the piece.
    auto addPiece = [&](int32_t start, int32_t end) {
        VMValue* element = factory ? factory() : nullptr;
        if (!element)
            return;
        if (end > start) {
            VMString* piece = path->SubView(start, end - start);
            element->Copy(piece);
            piece->Release();
        }
        Add(element);
        // The array holds its own reference after Add, so the one from the factory is given back
        // here.
        element->Release();
    };
    int32_t start = 0;
    int32_t i = 0;
    while (i < n && p[i] != 0) {
        // Steps by whole characters, so a byte equal to '/' inside a multi-byte character does not
        // split the path.
        const int32_t step = VMStringChars::CharLength(p, i, n);
        if (step == 1 && p[i] == '/') {
            addPiece(start, i);
            start = i + 1;
        }
        i += step;
    }
    // Adds text after the last '/', but no empty piece when the path ends with one. So a//b gives
    // a, an empty string and b, while a/ gives only a.
    if (i > start)
        addPiece(start, i);
    return count > 0;
}
