#pragma once

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"

// An array of plain pointers (P is the pointer type) whose stores, inserts, removals, moves and
// swaps are virtual, so that a subclass can hold references instead. The array neither owns nor
// counts what it points to, except through DeleteAt.
template <class P>
class KRPtrArrayBase {
    static_assert(std::is_pointer_v<P>, "KRPtrArrayBase holds pointers");

public:
    using ArrayStorage = typename KRArrayBase<P, P>::ArrayStorage;

    KRPtrArrayBase() = default;
    KRPtrArrayBase(const KRPtrArrayBase&) = delete;
    KRPtrArrayBase& operator=(const KRPtrArrayBase&) = delete;
    virtual ~KRPtrArrayBase() = default;

    // No bounds test: the caller keeps 0 <= index < GetCount().
    virtual void SetAt(int index, P p);
    // index < 0 appends; an index past the end grows the array with null slots.
    virtual bool SetAtGrow(int index, P p);
    virtual bool InsertArray(int index, const KRPtrArrayBase& other);
    virtual bool InsertList(int index, P const* list, int n);
    virtual int InsertAt(int index, P p, int n);
    // index < 0 means the last element, n < 0 everything from index on.
    virtual void RemoveAt(int index, int n);
    // As RemoveAt, deleting the removed objects.
    virtual void DeleteAt(int index, int n);
    virtual void Move(int to, int from);
    virtual void Swap(int a, int b);
    virtual void ConstructElements(P* p, int n);
    virtual void DestructElements(P* p, int n);
    virtual void DeleteElements(P* p, int n);
    virtual void CopyElements(P* dst, P const* src, int n);
    virtual void MoveElements(P* dst, P const* src, int n);
    virtual void* Alloc(int bytes);
    virtual void Free(void* p);
    virtual void Release();
    virtual bool CreateStorage() = 0;

    bool SetSize(int n);
    void RemoveAll();
    int GetCount() const { return storage ? storage->count : 0; }
    P* GetData() const { return storage ? storage->data : nullptr; }
    P operator[](int i) const { return storage->data[i]; }

protected:
    // Index rules shared by RemoveAt and DeleteAt; false when nothing is to be removed.
    bool ResolveRange(int& index, int& n) const;
    // Moves the tail down over n freed slots and gives up the n duplicates left at the end.
    void CloseGap(int index, int n);
    // Makes room for n pointers at index: the slots index .. index + n - 1 keep their old content.
    bool OpenGap(int index, int n);
    // Both indexes inside the array and different: the condition of Move and Swap.
    bool IsPair(int a, int b) const { return a != b && a >= 0 && b >= 0 && a < GetCount() && b < GetCount(); }
    // Move's shift: the pointers between the two places move one step towards from.
    void ShiftForMove(int to, int from)
    {
        if (to < from)
            MoveElements(storage->data + to + 1, storage->data + to, from - to);
        else
            MoveElements(storage->data + from, storage->data + from + 1, to - from);
    }

    ArrayStorage* storage = nullptr;
};

template <class P>
void KRPtrArrayBase<P>::SetAt(int index, P p)
{
    storage->data[index] = p;
}

template <class P>
bool KRPtrArrayBase<P>::SetAtGrow(int index, P p)
{
    const int c = GetCount();
    if (index < 0)
        index = c;
    if (index >= c) {
        if (index == INT_MAX || !SetSize(index + 1))
            return false;
    }
    SetAt(index, p);
    return true;
}

template <class P>
bool KRPtrArrayBase<P>::OpenGap(int index, int n)
{
    const int c = GetCount();
    if (index < c) {
        if (c > INT_MAX - n || !SetSize(c + n))
            return false;
        MoveElements(storage->data + index + n, storage->data + index, c - index);
        return true;
    }
    return index <= INT_MAX - n && SetSize(index + n);
}

template <class P>
bool KRPtrArrayBase<P>::InsertArray(int index, const KRPtrArrayBase& other)
{
    const int n = other.GetCount();
    if (n <= 0)
        return true;
    if (index < 0)
        return false;
    // Inserting an array into itself: the pointers must be taken before the gap moves them.
    KRArray<P, P> copy;
    if (!copy.SetSize(n))
        return false;
    std::memcpy(static_cast<void*>(copy.GetData()), other.GetData(), sizeof(P) * static_cast<size_t>(n));
    if (!OpenGap(index, n))
        return false;
    for (int i = 0; i < n; i++)
        SetAt(index + i, copy[i]);
    return true;
}

template <class P>
bool KRPtrArrayBase<P>::InsertList(int index, P const* list, int n)
{
    if (!list || n <= 0)
        return true;
    if (index < 0 || !OpenGap(index, n))
        return false;
    for (int i = 0; i < n; i++)
        SetAt(index + i, list[i]);
    return true;
}

template <class P>
int KRPtrArrayBase<P>::InsertAt(int index, P p, int n)
{
    if (n <= 0 || index < 0 || !OpenGap(index, n))
        return -1;
    for (int i = 0; i < n; i++)
        SetAt(index + i, p);
    return index;
}

template <class P>
bool KRPtrArrayBase<P>::ResolveRange(int& index, int& n) const
{
    if (!storage)
        return false;
    const int c = storage->count;
    if (index < 0)
        index = c - 1;
    if (n < 0)
        n = c - index;
    return n > 0 && index >= 0 && index <= c - n;
}

template <class P>
void KRPtrArrayBase<P>::CloseGap(int index, int n)
{
    ArrayStorage& s = *storage;
    if (index + n < s.count) {
        ConstructElements(s.data + index, n);
        MoveElements(s.data + index, s.data + index + n, s.count - index - n);
        DestructElements(s.data + s.count - n, n);
    }
    s.count -= n;
}

template <class P>
void KRPtrArrayBase<P>::RemoveAt(int index, int n)
{
    if (!ResolveRange(index, n))
        return;
    DestructElements(storage->data + index, n);
    CloseGap(index, n);
}

template <class P>
void KRPtrArrayBase<P>::DeleteAt(int index, int n)
{
    if (!ResolveRange(index, n))
        return;
    DeleteElements(storage->data + index, n);
    CloseGap(index, n);
}

template <class P>
void KRPtrArrayBase<P>::Move(int to, int from)
{
    if (!IsPair(to, from))
        return;
    P kept = storage->data[from];
    ShiftForMove(to, from);
    storage->data[to] = kept;
}

template <class P>
void KRPtrArrayBase<P>::Swap(int a, int b)
{
    if (!IsPair(a, b))
        return;
    P t = storage->data[a];
    storage->data[a] = storage->data[b];
    storage->data[b] = t;
}

template <class P>
void KRPtrArrayBase<P>::ConstructElements(P* p, int n)
{
    if (n > 0)
        std::memset(static_cast<void*>(p), 0, sizeof(P) * static_cast<size_t>(n));
}

template <class P>
void KRPtrArrayBase<P>::DestructElements(P*, int)
{
}

template <class P>
void KRPtrArrayBase<P>::DeleteElements(P* p, int n)
{
    for (int i = 0; i < n; i++) {
        delete p[i];
        p[i] = nullptr;
    }
}

template <class P>
void KRPtrArrayBase<P>::CopyElements(P* dst, P const* src, int n)
{
    for (int i = 0; i < n; i++)
        dst[i] = src[i];
}

template <class P>
void KRPtrArrayBase<P>::MoveElements(P* dst, P const* src, int n)
{
    if (n <= 0 || dst == src)
        return;
    if (src < dst) {
        for (int i = n - 1; i >= 0; i--)
            dst[i] = src[i];
    } else {
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }
}

template <class P>
void* KRPtrArrayBase<P>::Alloc(int bytes)
{
    if (bytes < 0)
        return nullptr;
    return ::operator new[](static_cast<size_t>(bytes), std::nothrow);
}

template <class P>
void KRPtrArrayBase<P>::Free(void* p)
{
    ::operator delete[](p);
}

template <class P>
void KRPtrArrayBase<P>::Release()
{
    RemoveAll();
    // Back to the start state: an embedded record attached again must not bring its old step.
    if (storage)
        storage->growStep = 0;
    storage = nullptr;
}

// The growth rule and failure behaviour of KRArrayBase::SetSize, through this array's own
// element operations so that reference-holding subclasses keep their counts right.
template <class P>
bool KRPtrArrayBase<P>::SetSize(int n)
{
    if (!storage && !CreateStorage())
        return false;
    if (n == INT_MIN)
        return false;
    const int m = n < 0 ? -n : n;
    ArrayStorage& s = *storage;
    constexpr long long kMaxElements = INT_MAX / static_cast<long long>(sizeof(P));
    if (m == 0) {
        DestructElements(s.data, s.count);
        s.count = 0;
    } else if (m <= s.capacity) {
        if (m > s.count)
            ConstructElements(s.data + s.count, m - s.count);
        else if (m < s.count)
            DestructElements(s.data + m, s.count - m);
        s.count = m;
    } else {
        long long capacity = m;
        if (s.data) {
            int step = s.growStep;
            if (step == 0) {
                step = s.count / 8;
                step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
            }
            capacity = static_cast<long long>(s.capacity) + step;
            if (capacity < m)
                capacity = m;
            if (capacity > kMaxElements)
                capacity = m;
        }
        if (capacity > kMaxElements)
            return false;
        P* data = static_cast<P*>(Alloc(static_cast<int>(capacity * static_cast<long long>(sizeof(P)))));
        if (!data)
            return false;
        ConstructElements(data, m);
        if (s.data) {
            CopyElements(data, s.data, s.count);
            DestructElements(s.data, s.count);
            Free(s.data);
        }
        s.data = data;
        s.count = m;
        s.capacity = static_cast<int>(capacity);
    }
    if (n < 0) {
        DestructElements(s.data, s.count);
        s.count = 0;
    }
    return true;
}

template <class P>
void KRPtrArrayBase<P>::RemoveAll()
{
    if (!storage)
        return;
    if (storage->data) {
        DestructElements(storage->data, storage->count);
        Free(storage->data);
        storage->data = nullptr;
    }
    storage->count = 0;
    storage->capacity = 0;
}

// A pointer array whose every non-null slot holds one reference of a KRObject, so an object stays
// alive while any object array holds it. Each store takes the incoming reference before it gives
// up the displaced one, so storing an object over itself never disposes of it.
template <class P>
class KRObjectArray : public KRPtrArrayBase<P> {
public:
    KRObjectArray() = default;
    // Released here, while this class's element operations still give the references up.
    ~KRObjectArray() override { this->Release(); }

    void SetAt(int index, P p) override
    {
        Take(p);
        Drop(this->storage->data[index]);
        this->storage->data[index] = p;
    }
    // The kept pointer takes an extra reference before the shift and then replaces the reference
    // of the slot it lands on, which balances the extra references the shift made.
    void Move(int to, int from) override
    {
        if (!this->IsPair(to, from))
            return;
        P kept = this->storage->data[from];
        Take(kept);
        this->ShiftForMove(to, from);
        Drop(this->storage->data[to]);
        this->storage->data[to] = kept;
    }
    void DestructElements(P* p, int n) override
    {
        for (int i = 0; i < n; i++) {
            P old = p[i];
            p[i] = nullptr;
            Drop(old);
        }
    }
    void CopyElements(P* dst, P const* src, int n) override
    {
        for (int i = 0; i < n; i++)
            Store(dst + i, src[i]);
    }
    void MoveElements(P* dst, P const* src, int n) override
    {
        if (n <= 0 || dst == src)
            return;
        if (src < dst) {
            for (int i = n - 1; i >= 0; i--)
                Store(dst + i, src[i]);
        } else {
            for (int i = 0; i < n; i++)
                Store(dst + i, src[i]);
        }
    }
    bool CreateStorage() override
    {
        this->storage = &embedded;
        return true;
    }

private:
    static void Take(P p)
    {
        if (p)
            p->AddRef();
    }
    static void Drop(P p)
    {
        if (p)
            p->Release();
    }
    static void Store(P* slot, P p)
    {
        Take(p);
        P old = *slot;
        *slot = p;
        Drop(old);
    }

    typename KRPtrArrayBase<P>::ArrayStorage embedded;
};
