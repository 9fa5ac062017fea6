/*
 * Implements a growable array that owns its elements by value: slots below count hold constructed
 * elements, and slots from count up to capacity are raw memory. Growth runs through SetCount,
 * which builds a new block with NewBlock and installs it with Replace, so a failed allocation
 * leaves the old buffer in place. Inserting, appending and removing change the size first or last
 * and shift elements by assignment. The sorted, unique and overwriting families combine Find,
 * InsertSorted and ForEachOf, with ordering decided by VMSortedSearch. Any call that may grow the
 * array invalidates pointers to its elements.
 */
#pragma once

// Definitions of the templates declared in VMClassArray.h, which includes this file at its end.

#include <cstdint>
#include <cstring>

#include "foundation/core/KRFile.h"
#include "foundation/value/VMBase.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMSortedSearch.h"

// ---- Keys and element blocks --------------------------------------------------------------------

template <class T, class ArgT>
uint32_t VMArrayBase<T, ArgT>::HashKey(const T* e, HashKeyFn keyFn, void* user) const
{
    // VMBase::GetHash returns 0 unless overridden, so an element class that inherits it gives all
    // elements the same key and needs a keyFn for a useful order.
    return keyFn ? keyFn(e, user) : e->GetHash();
}

// Reserved9 is the element's 64-bit key; it is not const in the value model.
template <class T, class ArgT>
int64_t VMArrayBase<T, ArgT>::Key64(const T* e, Key64Fn keyFn, void* user) const
{
    // VMBase declares Reserved9 as int, so an element's own key stays within int range; wider keys
    // have to come from keyFn.
    return keyFn ? keyFn(e, user) : static_cast<int64_t>(const_cast<T*>(e)->Reserved9());
}

template <class T, class ArgT>
double VMArrayBase<T, ArgT>::DoubleKey(const T* e, DoubleKeyFn keyFn, void* user) const
{
    return keyFn ? keyFn(e, user) : static_cast<double>(e->GetVector());
}

// True when p points into this array's buffer, where a growth or a move would change it.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::Holds(const T* p) const
{
    if (!data || !p)
        return false;
    // The addresses are compared as integers because ordering pointers into unrelated buffers has
    // no specified result.
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // The test spans the capacity, not just count. Subtracting begin first avoids computing an end
    // address that could wrap.
    return at >= begin && at - begin < static_cast<uintptr_t>(capacity) * sizeof(T);
}

// A buffer for n elements whose first built ones are constructed copies of src; null when the
// memory cannot be had or its size does not fit the 32-bit byte count.
template <class T, class ArgT>
T* VMArrayBase<T, ArgT>::NewBlock(int n, const T* src, int built)
{
    // The product is formed in 64 bits so that it cannot overflow before it is compared with
    // INT_MAX. A request for zero elements also gives null, so callers handle the empty case
    // themselves.
    if (n <= 0 || static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T)) > INT_MAX)
        return nullptr;
    T* block = static_cast<T*>(Alloc(static_cast<int>(n * sizeof(T))));
    if (!block)
        return nullptr;
    // Only the first built slots become elements, and built must not exceed n. The rest stay raw,
    // and the caller constructs them before use. With built 0, src is never read and may be null.
    ConstructElements(block, 0, built);
    AssignElements(block, 0, src, 0, built);
    return block;
}

// built must be exactly the number of constructed elements at the front of the block: fewer would
// skip destructors, more would run them on raw memory. A null block is accepted, which lets
// callers clean up without testing.
template <class T, class ArgT>
void VMArrayBase<T, ArgT>::DeleteBlock(T* block, int built)
{
    if (!block)
        return;
    DestructElements(block, 0, built);
    Free(block);
}

// The array takes over block; its old elements are destroyed and its old buffer freed.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::Replace(T* block, int newCount, int newCapacity)
{
    // This has to run before count is overwritten, since count says how many old elements to
    // destroy. The new block must therefore already hold its own copies of anything worth keeping.
    DeleteBlock(data, count);
    data = block;
    count = newCount;
    capacity = newCapacity;
    return true;
}

// ---- Size ---------------------------------------------------------------------------------------

// Growth steps by growStep, or by count / 8 clamped to 4 .. 1024. A failed allocation changes
// nothing.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetCount(int n, int growBy)
{
    // The step is remembered for later growths as well. A growBy of 0 brings back the automatic
    // rule, and a negative one keeps the current step.
    if (growBy >= 0)
        growStep = growBy;
    // INT_MIN has no positive counterpart in int, so negating it below would overflow.
    if (n == INT_MIN)
        return false;
    const int m = n < 0 ? -n : n;
    // Emptying destroys the elements but keeps the buffer and its capacity for reuse; only
    // FreeExtra and RemoveAll give the memory back.
    if (m == 0) {
        DestructElements(data, 0, count);
        count = 0;
    } else if (!data) {
        // The first allocation is exactly m elements with no spare room, so the growth step
        // matters only from the second one on.
        T* block = NewBlock(m, nullptr, 0);
        if (!block)
            return false;
        ConstructElements(block, 0, m);
        Replace(block, m, m);
    } else if (m <= capacity) {
        // Within the capacity nothing is reallocated, so elements that stay keep their addresses.
        // Growing constructs defaults in the raw slots, and shrinking destroys the tail.
        if (m > count)
            ConstructElements(data, count, m - count);
        else if (m < count)
            DestructElements(data, m, count - m);
        count = m;
    } else {
        int step = growStep;
        if (step == 0) {
            step = count / 8;
            step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
        }
        // Growth adds a step to the capacity instead of doubling it. With count and capacity both
        // 100 and no growStep, SetCount(101) takes 100 / 8 = 12 and allocates 112; with both at 8
        // the step is raised to 4 and the result is 12.
        int64_t wanted = static_cast<int64_t>(capacity) + step;
        // The exact size is used when one step is not enough or when the padded block would pass
        // the byte limit, so spare room is never the reason for a failure at that limit.
        if (wanted < m || wanted * static_cast<int64_t>(sizeof(T)) > INT_MAX)
            wanted = m;
        T* block = NewBlock(static_cast<int>(wanted), data, count);
        if (!block)
            return false;
        // The new elements are constructed in the new block while count still holds the old
        // number. Replace then destroys the old elements, whose copies NewBlock has already made.
        ConstructElements(block, count, m - count);
        Replace(block, m, static_cast<int>(wanted));
    }
    // A negative n has by now sized the array to -n, and the elements are destroyed again to leave
    // just the room. SetCount(-50) on an array without a buffer ends with count 0 and capacity 50;
    // a larger existing buffer is not shrunk.
    if (n < 0) {
        DestructElements(data, 0, count);
        count = 0;
    }
    return true;
}

// Returns the index of the first added element, which is the old count, or -1. Adding 0 elements
// succeeds and also returns the old count.
template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddCount(int n, int growBy)
{
    if (n < 0 || n > INT_MAX - count)
        return -1;
    const int old = count;
    return SetCount(count + n, growBy) ? old : -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertCount(int index, int n, int growBy)
{
    // The limits are tested by subtraction so that neither index + n nor count + n can overflow in
    // the lines that follow.
    if (n <= 0 || index < 0 || index > INT_MAX - n || count > INT_MAX - n)
        return -1;
    // At or past the end there is nothing to shift. SetCount fills any gap with default elements:
    // with count 3, InsertCount(5, 1) makes count 6, and indices 3 and 4 are defaults.
    if (index >= count)
        return SetCount(index + n, growBy) ? index : -1;
    const int old = count;
    if (!SetCount(old + n, growBy))
        return -1;
    // The tail moves up after the growth, into slots that are already constructed. With count 5,
    // InsertCount(2, 2) copies elements 2..4 to 4..6, while 2 and 3 keep their old contents until
    // the caller assigns them.
    CopyElements(data, index + n, data, index, old - index);
    return index;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::GetUpperBound() const
{
    return count - 1;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::IsValidIndex(int i) const
{
    return i >= 0 && i < count;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::Contains(ArgT value) const
{
    return Find(value) >= 0;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::FreeExtra()
{
    if (count == capacity)
        return true;
    // NewBlock refuses a size of zero, so an empty array drops its buffer here.
    if (count == 0)
        return Replace(nullptr, 0, 0);
    T* block = NewBlock(count, data, count);
    return block && Replace(block, count, count);
}

// The destructor of VMClassArray calls this while its element hooks can still be dispatched. In
// the destructor of VMArrayBase those hooks would be pure virtual, so the cleanup cannot move
// there.
template <class T, class ArgT>
void VMArrayBase<T, ArgT>::RemoveAll()
{
    Replace(nullptr, 0, 0);
}

// ---- Ranges -------------------------------------------------------------------------------------

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AppendRange(const VMArrayBase* other, int first, int last)
{
    // The old count is returned both as the index of the first appended element and when there is
    // nothing to append, so only -1 signals failure.
    const int old = count;
    if (!other)
        return old;
    // The bounds are settled before the growth because other->count changes with it when other is
    // this array. An empty other gives last = -1, which the later test treats as an empty range.
    if (last < 0 || last >= other->count)
        last = other->count - 1;
    if (first < 0)
        first = 0;
    if (first > last)
        return old;
    const int n = last - first + 1;
    if (n > INT_MAX - old || !SetCount(old + n))
        return -1;
    // other may be this array: its elements are read after the growth, from the new buffer.
    AssignElements(data, old, other->data, first, n);
    return old;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::CopyRange(const VMArrayBase* other, int first, int last)
{
    if (!other)
        return SetCount(0);
    if (last < 0 || last >= other->count)
        last = other->count - 1;
    if (first < 0)
        first = 0;
    if (first > last)
        return SetCount(0);
    // The tail goes first, because removing the head would shift the position of last. With 6
    // elements and the range 2..4, RemoveAt(5, -1) drops element 5 and RemoveAt(0, 2) drops the
    // first two.
    if (other == this) {
        RemoveAt(last + 1, -1);
        RemoveAt(0, first);
        return true;
    }
    const int n = last - first + 1;
    // Elements that survive the resize are not rebuilt but assigned over, so the buffer is reused
    // whenever it is large enough.
    if (!SetCount(n))
        return false;
    AssignElements(data, 0, other->data, first, n);
    return true;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::TakeRange(VMArrayBase* other, int first, int last)
{
    if (!other || other == this)
        return false;
    if (last < 0 || last >= other->count)
        last = other->count - 1;
    // An inverted range collapses to last before first is raised to 0. When other is empty, last
    // is -1 and first ends at 0, so this array is emptied and the call still succeeds.
    if (first > last)
        first = last;
    if (first < 0)
        first = 0;
    // The copy comes before the removal, so a failed allocation leaves other complete.
    if (!CopyRange(other, first, last))
        return false;
    if (last >= first)
        other->RemoveAt(first, last - first + 1);
    return true;
}

// ---- Setting and inserting ----------------------------------------------------------------------

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::Add(ArgT value)
{
    return SetAt(-1, value) ? count - 1 : -1;
}

// Returns the index of the match or of the new element. A negative result from match ends the
// search as not found, so it also leads to an add.
template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddUnique(ArgT value, MatchFn match, void* user)
{
    const int i = Find(value, match, user);
    return i >= 0 ? i : Add(value);
}

// Removes the first equal element only and returns the index it had, or -1 when none was equal.
template <class T, class ArgT>
int VMArrayBase<T, ArgT>::RemoveValue(ArgT value)
{
    const int i = Find(value);
    if (i >= 0)
        RemoveAt(i, 1);
    return i;
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::SetElement(int i, ArgT value)
{
    data[i].Copy(&value);
}

// The value is copied first when a growth is needed: it may be an element of this array.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetAt(int i, ArgT value)
{
    // In this branch the buffer does not move, so value can be assigned directly even when it
    // refers to an element of this array.
    if (i >= 0 && i < count) {
        data[i].Copy(&value);
        return true;
    }
    T copy;
    copy.Copy(&value);
    const int index = i < 0 ? count : i;
    // The INT_MAX test keeps index + 1 from overflowing.
    if (index == INT_MAX || !SetCount(index + 1))
        return false;
    data[index].Copy(&copy);
    return true;
}

// Makes index i exist without touching present elements. A negative i appends one default element,
// and an i past the end fills up to it with defaults.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::EnsureIndex(int i)
{
    if (i >= 0 && i < count)
        return true;
    if (i < 0)
        return count < INT_MAX && SetCount(count + 1);
    return i < INT_MAX && SetCount(i + 1);
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertAt(int index, ArgT value, int n)
{
    if (n < 1)
        return -1;
    // value may refer to an element of this array. The insertion may free the buffer or shift
    // another element into that position, so the copy is taken first and used for all n slots.
    T copy;
    copy.Copy(&value);
    if (InsertCount(index, n) < 0)
        return -1;
    for (int k = 0; k < n; k++)
        data[index + k].Copy(&copy);
    return index;
}

// values may lie inside this buffer, which the growth moves: they are copied aside first.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::InsertValues(int index, const T* values, int n)
{
    if (!values || n <= 0)
        return true;
    T* aside = nullptr;
    // Testing both ends also catches a run that only partly overlaps the buffer.
    if (Holds(values) || Holds(values + n - 1)) {
        aside = NewBlock(n, values, n);
        if (!aside)
            return false;
        values = aside;
    }
    const bool inserted = InsertCount(index, n) >= 0;
    if (inserted)
        AssignElements(data, index, values, 0, n);
    DeleteBlock(aside, n);
    return inserted;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::InsertArray(int index, const VMArrayBase* other)
{
    // Inserting an array into itself works because InsertValues finds other->data inside this
    // buffer and copies the elements aside.
    return !other || InsertValues(index, other->data, other->count);
}

// ---- Sorted insertion ---------------------------------------------------------------------------

template <class T, class ArgT>
template <class K, class KeyOf>
int VMArrayBase<T, ArgT>::InsertSorted(ArgT value, bool ascending, K key, KeyOf keyOf)
{
    // The key was taken from value by the caller before anything moves. The search relies on the
    // existing elements being in order under the same key and direction.
    const VMSortedSearch::Place place =
        VMSortedSearch::FindInsertPlace(count, key, ascending, [&](int i) { return keyOf(&data[i]); });
    return place.append ? Add(value) : InsertAt(place.index, value, 1);
}

// Runs fn over other's elements in order, stopping with false at the first false. When other is
// this array its elements move as new ones go in, so they are copied aside first.
template <class T, class ArgT>
template <class Fn>
bool VMArrayBase<T, ArgT>::ForEachOf(const VMArrayBase* other, Fn fn)
{
    if (!other)
        return true;
    // When fn returns false, whatever it did for earlier elements stays: the bulk insertions built
    // on this are not rolled back.
    if (other != this) {
        for (int i = 0; i < other->count; i++) {
            if (!fn(other->data[i]))
                return false;
        }
        return true;
    }
    // The number of elements is fixed before fn starts inserting; otherwise the loop would also
    // visit the new elements.
    const int n = count;
    if (n == 0)
        return true;
    T* aside = NewBlock(n, data, n);
    if (!aside)
        return false;
    bool ok = true;
    for (int i = 0; i < n && ok; i++)
        ok = fn(aside[i]);
    DeleteBlock(aside, n);
    return ok;
}

// An equal key met last by the search opens nothing: the index after that element comes back.
// Otherwise the new element is a default one for the caller to fill.
template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertSlotSortedByHash(uint32_t key, bool ascending, HashKeyFn keyFn, void* user)
{
    const VMSortedSearch::Place place =
        VMSortedSearch::FindInsertPlace(count, key, ascending, [&](int i) { return HashKey(&data[i], keyFn, user); });
    // AddCount constructs a default element at the end, so the slot needs no reset here.
    if (place.append)
        return AddCount(1);
    if (place.lastEqual)
        return place.index;
    if (InsertCount(place.index, 1) < 0)
        return -1;
    // After InsertCount the slot still holds the contents of an element that was moved up, so it
    // is destroyed and rebuilt as a default. Its own key need not equal the requested one: the
    // caller has to fill it before the next sorted search.
    DestructElements(data, place.index, 1);
    ConstructElements(data, place.index, 1);
    return place.index;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn, void* user)
{
    return InsertSorted(value, ascending, HashKey(&value, keyFn, user),
                        [&](const T* e) { return HashKey(e, keyFn, user); });
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::InsertAllSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn, void* user)
{
    return ForEachOf(other, [&](ArgT e) { return InsertSortedByHash(e, ascending, keyFn, user) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn, void* user)
{
    return InsertSorted(value, ascending, Key64(&value, keyFn, user),
                        [&](const T* e) { return Key64(e, keyFn, user); });
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::InsertAllSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn, void* user)
{
    return ForEachOf(other, [&](ArgT e) { return InsertSortedByKey64(e, ascending, keyFn, user) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::InsertSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn, void* user)
{
    return InsertSorted(value, ascending, DoubleKey(&value, keyFn, user),
                        [&](const T* e) { return DoubleKey(e, keyFn, user); });
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::InsertAllSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn,
                                                   void* user)
{
    return ForEachOf(other, [&](ArgT e) { return InsertSortedByDouble(e, ascending, keyFn, user) >= 0; });
}

// ---- Unique and overwriting insertion -----------------------------------------------------------

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddUniqueAt(int index, ArgT value, int n, MatchFn match, void* user)
{
    // A match returns its index and n is ignored; the n copies are inserted only when nothing
    // matches.
    const int i = Find(value, match, user);
    return i >= 0 ? i : InsertAt(index, value, n);
}

// Whenever the result is the current index the index moves on, so new elements keep other's order.
template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::AddAllUniqueAt(int index, const VMArrayBase* other, MatchFn match, void* user)
{
    return ForEachOf(other, [&](ArgT e) {
        // Each inserted element is seen by the next search, so duplicates inside other go in once.
        // Starting at index 2 with A, B, C and B already at 0: A lands at 2, B is found and leaves
        // the index at 3, and C lands at 3.
        const int r = AddUniqueAt(index, e, 1, match, user);
        if (r == index)
            index++;
        return r >= 0;
    });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddUniqueSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn, void* user, MatchFn match,
                                                void* matchUser)
{
    // The uniqueness search walks the whole array and does not use the sort order, so an equal
    // value is found even under a different key. match and keyFn each get their own user pointer.
    const int i = Find(value, match, matchUser);
    return i >= 0 ? i : InsertSortedByHash(value, ascending, keyFn, user);
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::AddAllUniqueSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn,
                                                    void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(other,
                     [&](ArgT e) { return AddUniqueSortedByHash(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddUniqueSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn, void* user, MatchFn match,
                                                 void* matchUser)
{
    const int i = Find(value, match, matchUser);
    return i >= 0 ? i : InsertSortedByKey64(value, ascending, keyFn, user);
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::AddAllUniqueSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn,
                                                     void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(other,
                     [&](ArgT e) { return AddUniqueSortedByKey64(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::AddUniqueSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn, void* user,
                                                  MatchFn match, void* matchUser)
{
    const int i = Find(value, match, matchUser);
    return i >= 0 ? i : InsertSortedByDouble(value, ascending, keyFn, user);
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::AddAllUniqueSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn,
                                                      void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(other,
                     [&](ArgT e) { return AddUniqueSortedByDouble(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::SetOrInsertAt(int index, ArgT value, int n, MatchFn match, void* user)
{
    const int i = Find(value, match, user);
    if (i < 0)
        return InsertAt(index, value, n);
    // The matching element is overwritten where it stands, so neither count nor the other elements
    // change.
    SetElement(i, value);
    return i;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetOrInsertAllAt(int index, const VMArrayBase* other, MatchFn match, void* user)
{
    return ForEachOf(other, [&](ArgT e) {
        const int r = SetOrInsertAt(index, e, 1, match, user);
        // The index also advances when the element overwritten is the one at index, so the next
        // new element goes after it and not before it.
        if (r == index)
            index++;
        return r >= 0;
    });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::SetOrInsertSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn, void* user,
                                                  MatchFn match, void* matchUser)
{
    const int i = Find(value, match, matchUser);
    if (i < 0)
        return InsertSortedByHash(value, ascending, keyFn, user);
    // The overwrite does not move the element. The order holds only if the new value's key still
    // belongs at position i, as it does when matching values have equal keys.
    SetElement(i, value);
    return i;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetOrInsertAllSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn,
                                                      void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(other,
                     [&](ArgT e) { return SetOrInsertSortedByHash(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::SetOrInsertSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn, void* user, MatchFn match,
                                                   void* matchUser)
{
    const int i = Find(value, match, matchUser);
    if (i < 0)
        return InsertSortedByKey64(value, ascending, keyFn, user);
    SetElement(i, value);
    return i;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetOrInsertAllSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn,
                                                       void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(
        other, [&](ArgT e) { return SetOrInsertSortedByKey64(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::SetOrInsertSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn, void* user,
                                                    MatchFn match, void* matchUser)
{
    const int i = Find(value, match, matchUser);
    if (i < 0)
        return InsertSortedByDouble(value, ascending, keyFn, user);
    SetElement(i, value);
    return i;
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::SetOrInsertAllSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn,
                                                        void* user, MatchFn match, void* matchUser)
{
    return ForEachOf(
        other, [&](ArgT e) { return SetOrInsertSortedByDouble(e, ascending, keyFn, user, match, matchUser) >= 0; });
}

// ---- Moving and removing ------------------------------------------------------------------------

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::CopyWithin(int dst, int src, int n)
{
    // The source range must lie wholly inside the array, while the destination only has to start
    // inside it.
    if (n <= 0 || dst == src || dst < 0 || dst >= count || src < 0 || src > count - n)
        return;
    // Copying stops at the end of the array and count never changes. With count 6, CopyWithin(4,
    // 0, 3) copies two elements, onto 4 and 5.
    const int m = n < count - dst ? n : count - dst;
    CopyElements(data, dst, data, src, m);
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::RemoveAt(int index, int n)
{
    if (!data)
        return;
    if (index < 0)
        index = n >= 0 ? count - n : count - 1;
    if (n < 0)
        n = count - index;
    // A range that runs past the end removes nothing instead of being cut to fit.
    if (n <= 0 || index < 0 || index > count - n)
        return;
    // The elements after the gap are assigned down over it, and the surplus ones at the end are
    // then destroyed. With count 6, RemoveAt(1, 2) copies 3..5 onto 1..3 and destroys 4 and 5. The
    // capacity stays.
    CopyElements(data, index, data, index + n, count - index - n);
    DestructElements(data, count - n, n);
    count -= n;
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::MoveTo(int dst, int src)
{
    if (dst == src || !IsValidIndex(dst) || !IsValidIndex(src))
        return;
    // The shift overwrites the element at src, so it is held aside until its new place is free.
    T moving;
    moving.Copy(&data[src]);
    // The elements between the two places close up by one toward src. In A B C D, MoveTo(3, 1)
    // shifts C and D down and gives A C D B; MoveTo(0, 2) shifts A and B up and gives C A B D.
    if (src < dst)
        CopyElements(data, src, data, src + 1, dst - src);
    else
        CopyElements(data, dst + 1, data, dst, src - dst);
    data[dst].Copy(&moving);
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::Swap(int i, int j)
{
    if (i == j || !IsValidIndex(i) || !IsValidIndex(j))
        return;
    // Contents are exchanged by Copy and the objects stay at their addresses, so a pointer to
    // element i sees the other value afterwards.
    T held;
    held.Copy(&data[i]);
    data[i].Copy(&data[j]);
    data[j].Copy(&held);
}

// ---- Searches -----------------------------------------------------------------------------------

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindFirstWhere(TestFn test, void* user) const
{
    if (!test)
        return -1;
    for (int i = 0; i < count; i++) {
        // Zero means go on, a positive result picks this element, and a negative one abandons the
        // search with -1.
        const int r = test(&data[i], user);
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindLastWhere(TestFn test, void* user) const
{
    if (!test)
        return -1;
    for (int i = count - 1; i >= 0; i--) {
        const int r = test(&data[i], user);
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindByHash(uint32_t key, HashKeyFn keyFn, void* user, int after) const
{
    // Passing the previous result as after continues behind it, which lets a caller walk through
    // all elements that share a key.
    for (int i = after < 0 ? 0 : after + 1; i < count; i++) {
        if (HashKey(&data[i], keyFn, user) == key)
            return i;
    }
    return -1;
}

// The array must already be sorted by the same key function and in the direction given; FindByHash
// has no such condition.
template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindSortedByHash(uint32_t key, bool ascending, HashKeyFn keyFn, void* user) const
{
    return VMSortedSearch::FindSorted(count, key, ascending, [&](int i) { return HashKey(&data[i], keyFn, user); });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::BinarySearchByHash(uint32_t key, bool ascending, HashKeyFn keyFn, void* user) const
{
    return VMSortedSearch::BinarySearch(count, key, ascending, [&](int i) { return HashKey(&data[i], keyFn, user); });
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindByKey64(int64_t key, Key64Fn keyFn, void* user) const
{
    for (int i = 0; i < count; i++) {
        if (Key64(&data[i], keyFn, user) == key)
            return i;
    }
    return -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindByDouble(double key, DoubleKeyFn keyFn, void* user) const
{
    for (int i = 0; i < count; i++) {
        // The comparison is exact, with no tolerance: a NaN key matches nothing, and 0.0 matches
        // -0.0.
        if (DoubleKey(&data[i], keyFn, user) == key)
            return i;
    }
    return -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::FindCompareEqual(ArgT value, CompareFn compareFn, void* user) const
{
    for (int i = 0; i < count; i++) {
        // Unlike in Find, a negative result is only an ordering and the search goes on.
        // VMBase::Compare gives 0 for any non-null value, so a class that inherits it matches the
        // first element.
        const int c = compareFn ? compareFn(&value, &data[i], user) : value.Compare(&data[i]);
        if (c == 0)
            return i;
    }
    return -1;
}

template <class T, class ArgT>
int VMArrayBase<T, ArgT>::Find(ArgT value, MatchFn match, void* user) const
{
    for (int i = 0; i < count; i++) {
        if (!match) {
            // VMBase::Equals compares identity, so for a class that inherits it only a reference
            // to an element of this very array is found.
            if (value.Equals(&data[i]))
                return i;
            continue;
        }
        const int r = match(&value, &data[i], user);
        if (r != 0)
            return r > 0 ? i : -1;
    }
    return -1;
}

// The pointer leads into the buffer, so it must not be kept across a call that may grow the array
// or shift its elements.
template <class T, class ArgT>
T* VMArrayBase<T, ArgT>::GetByHash(uint32_t key, HashKeyFn keyFn, void* user) const
{
    const int i = FindByHash(key, keyFn, user, -1);
    return i >= 0 ? &data[i] : nullptr;
}

// ---- Sorting ------------------------------------------------------------------------------------

template <class T, class ArgT>
template <class Replaces>
void VMArrayBase<T, ArgT>::SelectionSort(int first, int last, Replaces replaces)
{
    VMSortedSearch::NormalizeSortRange(count, &first, &last);
    // The callbacks work on indices, not on held elements, because each Swap changes what an index
    // contains.
    VMSortedSearch::SelectionSort(first, last, replaces, [this](int i, int j) { Swap(i, j); });
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::SortByCompare(bool ascending, CompareFn compareFn, void* user, int first, int last)
{
    SelectionSort(first, last, [&](int best, int j) {
        // The result says whether element j should replace the best one so far. Equal elements
        // never do, so a comparison that always gives 0 leaves the range unchanged.
        const int c = compareFn ? compareFn(&data[best], &data[j], user) : data[best].Compare(&data[j]);
        return ascending ? c > 0 : c < 0;
    });
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::SortByHash(bool ascending, HashKeyFn keyFn, void* user, int first, int last)
{
    SelectionSort(first, last, [&](int best, int j) {
        // Both keys are computed anew for each comparison, so a costly keyFn is called many times,
        // and it has to return the same key for the same content throughout the sort.
        return VMSortedSearch::Before(HashKey(&data[j], keyFn, user), HashKey(&data[best], keyFn, user), ascending);
    });
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::SortByKey64(bool ascending, Key64Fn keyFn, void* user, int first, int last)
{
    SelectionSort(first, last, [&](int best, int j) {
        return VMSortedSearch::Before(Key64(&data[j], keyFn, user), Key64(&data[best], keyFn, user), ascending);
    });
}

template <class T, class ArgT>
void VMArrayBase<T, ArgT>::SortByDouble(bool ascending, DoubleKeyFn keyFn, void* user, int first, int last)
{
    SelectionSort(first, last, [&](int best, int j) {
        return VMSortedSearch::Before(DoubleKey(&data[j], keyFn, user), DoubleKey(&data[best], keyFn, user), ascending);
    });
}

// ---- Stream record ------------------------------------------------------------------------------

// The elements are read into a buffer of their own that doubles as they arrive: a stored count
// that the data does not back up fails at the end of the data instead of reserving its whole
// buffer first, and any failure leaves the array as it was.
template <class T, class ArgT>
void VMArrayBase<T, ArgT>::Read(KRFile* file)
{
    // VMReadCount also returns -1 for a null file, so file can be used without a test from here
    // on.
    const int32_t n = VMReadCount(file);
    if (n < 0)
        return;
    if (n == 0) {
        SetCount(0);
        return;
    }
    T* block = nullptr;
    int room = 0;
    int built = 0;
    while (built < n) {
        if (built == room) {
            // The room goes 16, 32, 64, 100 for a count of 100, and is 5 at once for a count of 5.
            // It grows on every pass through here because room equals built, which is still below
            // n.
            const int next = VMNextReadRoom(room, n);
            T* grown = NewBlock(next, block, built);
            if (!grown) {
                // Running out of memory is reported through the stream as well: the remaining
                // elements are unread, so a reader that went on would take their bytes for the
                // next value.
                file->ok = 0;
                break;
            }
            DeleteBlock(block, built);
            block = grown;
            room = next;
        }
        ConstructElements(block, built, 1);
        // The element is counted before it is read, so that the cleanup destroys it too when its
        // record fails halfway.
        built++;
        block[built - 1].Read(file);
        if (!file->ok)
            break;
    }
    if (!file->ok) {
        DeleteBlock(block, built);
        return;
    }
    // Only a complete record reaches the array. The room never exceeds n, so the buffer ends
    // exactly full.
    Replace(block, n, room);
}

template <class T, class ArgT>
bool VMArrayBase<T, ArgT>::Write(KRFile* file) const
{
    if (!file)
        return false;
    // Writing stops at the first element that fails, with the count and the earlier elements
    // already written. An element class that inherits VMBase::Write fails here, since that returns
    // false.
    bool ok = file->WriteInt32(count);
    for (int i = 0; i < count && ok; i++)
        ok = data[i].Write(file);
    return ok;
}

// ---- Raw memory ---------------------------------------------------------------------------------

template <class T, class ArgT>
void* VMArrayBase<T, ArgT>::Alloc(int bytes)
{
    // The nothrow form turns exhausted memory into null, which NewBlock passes on as an ordinary
    // failure. The block has the default alignment of operator new, which has to be enough for T.
    return bytes < 0 ? nullptr : ::operator new[](static_cast<size_t>(bytes), std::nothrow);
}

// Releases memory only; DeleteBlock runs the destructors beforehand. Alloc and Free form a pair,
// so a class that overrides one has to override the other to match.
template <class T, class ArgT>
void VMArrayBase<T, ArgT>::Free(void* p)
{
    ::operator delete[](p);
}
