#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// The one dynamic array of the system. The element type is reached only through the virtual
// element operations, so the variants (heap arrays, shared storage, owning pointer arrays) change
// where memory and storage come from without touching the algorithms. Memory failure is reported
// by results, never by an exception.
template <class T, class ArgT = const T&>
class KRArrayBase {
public:
    // Count, capacity and growth step live apart from the array so that storage can be shared.
    struct ArrayStorage {
        T* data = nullptr;
        int count = 0;
        int capacity = 0;
        int growStep = 0; // 0: automatic rule
    };

    using ElementCallback = void (*)(ArgT);
    using Comparator = int (*)(ArgT value, ArgT element, int reserved);

    KRArrayBase() = default;
    KRArrayBase(const KRArrayBase&) = delete;
    virtual ~KRArrayBase() = default;

    virtual void ConstructElements(T* p, int n);
    virtual void DestructElements(T* p, int n, ElementCallback callback);
    virtual void CopyElements(T* dst, const T* src, int n);
    virtual void CopyElementsReversed(T* dst, const T* src, int n);
    virtual void MoveElements(T* dst, const T* src, int n);
    virtual void* Alloc(int bytes);
    virtual void Free(void* p);
    virtual void Release();
    virtual bool CreateStorage() = 0;

    int GetCount() const { return storage ? storage->count : 0; }
    T* GetData() const { return storage ? storage->data : nullptr; }
    int GetCapacity() const { return storage ? storage->capacity : 0; }
    int GetGrowStep() const { return storage ? storage->growStep : 0; }
    // No bounds test: the caller keeps 0 <= i < GetCount().
    T& operator[](int i) const { return storage->data[i]; }
    T& GetAt(int i) const { return storage->data[i]; }

    bool SetSize(int n, int growBy = -1);
    int Add(ArgT value);
    int InsertAt(int index, ArgT value);
    int InsertAt(int index, ArgT value, int n);
    void RemoveAt(int index, int n);
    void Remove(int index);
    void RemoveAll();
    bool Copy(const KRArrayBase& other);
    int Find(ArgT value, Comparator comparator = nullptr) const;
    int AddUnique(ArgT value);
    // For an ascending array of integers: inserts value after the elements not greater than it,
    // starting from an interpolated guess. The index, or -1 when memory fails.
    int InsertSorted(ArgT value);

    KRArrayBase& operator=(const KRArrayBase& other)
    {
        Copy(other);
        return *this;
    }

protected:
    // True when p points at one of this array's elements: such a value is copied out before a
    // growth frees it or a move shifts it.
    bool HoldsElement(const T* p) const
    {
        if (!storage || !storage->data)
            return false;
        const auto at = reinterpret_cast<uintptr_t>(p);
        const auto begin = reinterpret_cast<uintptr_t>(storage->data);
        return at >= begin && at - begin < static_cast<uintptr_t>(storage->count) * sizeof(T);
    }

    static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

    ArrayStorage* storage = nullptr;
};

// Element equality used by Find and AddUnique; element types with a looser equality
// (KRString, vectors, mesh edges) overload it beside their own definition.
template <class T>
inline bool KRArrayElementsEqual(const T& a, const T& b)
{
    return a == b;
}

// A KRArray keeps its storage record inside itself. Its destructor releases through the base
// forms of the element operations and Free (a destructor cannot reach a subclass's overrides), so a
// subclass that overrides them calls Release in its own destructor.
template <class T, class ArgT = const T&>
class KRArray : public KRArrayBase<T, ArgT> {
public:
    KRArray() = default;
    KRArray(const KRArray& other) : KRArrayBase<T, ArgT>() { this->Copy(other); }
    ~KRArray() override { this->Release(); }

    KRArray& operator=(const KRArray& other)
    {
        this->Copy(other);
        return *this;
    }

    bool CreateStorage() override
    {
        this->storage = &embedded;
        return true;
    }

private:
    typename KRArrayBase<T, ArgT>::ArrayStorage embedded;
};

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::ConstructElements(T* p, int n)
{
    if (n <= 0)
        return;
    if constexpr (std::is_trivially_default_constructible_v<T>) {
        std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(n));
    } else {
        for (int i = 0; i < n; i++)
            new (static_cast<void*>(p + i)) T();
    }
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::DestructElements(T* p, int n, ElementCallback callback)
{
    for (int i = 0; i < n; i++) {
        if (callback)
            callback(p[i]);
        if constexpr (!std::is_trivially_destructible_v<T>)
            p[i].~T();
    }
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::CopyElements(T* dst, const T* src, int n)
{
    if (n <= 0 || dst == src)
        return;
    if constexpr (kPlain) {
        std::memcpy(static_cast<void*>(dst), src, sizeof(T) * static_cast<size_t>(n));
    } else {
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::CopyElementsReversed(T* dst, const T* src, int n)
{
    for (int i = 0; i < n; i++)
        dst[i] = src[n - 1 - i];
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::MoveElements(T* dst, const T* src, int n)
{
    if (n <= 0 || dst == src)
        return;
    if constexpr (kPlain) {
        std::memmove(static_cast<void*>(dst), src, sizeof(T) * static_cast<size_t>(n));
    } else if (src < dst) {
        for (int i = n - 1; i >= 0; i--)
            dst[i] = src[i];
    } else {
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }
}

template <class T, class ArgT>
void* KRArrayBase<T, ArgT>::Alloc(int bytes)
{
    if (bytes < 0)
        return nullptr;
    return ::operator new[](static_cast<size_t>(bytes), std::nothrow);
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::Free(void* p)
{
    ::operator delete[](p);
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::Release()
{
    RemoveAll();
    // Back to the start state: an embedded record attached again must not bring its old step.
    if (storage)
        storage->growStep = 0;
    storage = nullptr;
}

// Grows or shrinks the count. Growth steps by growStep, or automatically by count / 8 clamped to
// 4 .. 1024; the buffer is never shrunk. A failed growth leaves the array exactly as it was, and a
// byte size past 2^31 - 1 counts as a failed growth rather than wrapping into a short buffer.
template <class T, class ArgT>
bool KRArrayBase<T, ArgT>::SetSize(int n, int growBy)
{
    if (!storage && !CreateStorage())
        return false;
    if (growBy >= 0)
        storage->growStep = growBy;
    if (n == INT_MIN)
        return false;
    const int m = n < 0 ? -n : n;
    ArrayStorage& s = *storage;
    if (m == 0) {
        DestructElements(s.data, s.count, nullptr);
        s.count = 0;
    } else if (!s.data) {
        if (static_cast<long long>(m) * sizeof(T) > INT_MAX)
            return false;
        T* data = static_cast<T*>(Alloc(static_cast<int>(m * sizeof(T))));
        if (!data)
            return false;
        ConstructElements(data, m);
        s.data = data;
        s.capacity = m;
        s.count = m;
    } else if (m <= s.capacity) {
        if (m > s.count)
            ConstructElements(s.data + s.count, m - s.count);
        else if (m < s.count)
            DestructElements(s.data + m, s.count - m, nullptr);
        s.count = m;
    } else {
        int step = s.growStep;
        if (step == 0) {
            step = s.count / 8;
            step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
        }
        long long capacity = static_cast<long long>(s.capacity) + step;
        if (capacity < m)
            capacity = m;
        if (capacity * static_cast<long long>(sizeof(T)) > INT_MAX) {
            // The step alone must not make a growth fail that fits exactly.
            capacity = m;
            if (capacity * static_cast<long long>(sizeof(T)) > INT_MAX)
                return false;
        }
        T* data = static_cast<T*>(Alloc(static_cast<int>(capacity * sizeof(T))));
        if (!data)
            return false;
        ConstructElements(data, m);
        CopyElements(data, s.data, s.count);
        DestructElements(s.data, s.count, nullptr);
        Free(s.data);
        s.data = data;
        s.count = m;
        s.capacity = static_cast<int>(capacity);
    }
    if (n < 0) {
        DestructElements(s.data, s.count, nullptr);
        s.count = 0;
    }
    return true;
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::Add(ArgT value)
{
    const int c = GetCount();
    if (c == INT_MAX)
        return -1;
    if constexpr (std::is_reference_v<ArgT>) {
        if (HoldsElement(std::addressof(value))) {
            const T copy(value);
            return Add(copy);
        }
    }
    if (!SetSize(c + 1))
        return -1;
    storage->data[c] = value;
    return storage->count - 1;
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::InsertAt(int index, ArgT value)
{
    return InsertAt(index, value, 1);
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::InsertAt(int index, ArgT value, int n)
{
    if (n <= 0 || index < 0)
        return -1;
    if constexpr (std::is_reference_v<ArgT>) {
        if (HoldsElement(std::addressof(value))) {
            const T copy(value);
            return InsertAt(index, copy, n);
        }
    }
    const int c = GetCount();
    if (index < c) {
        if (c > INT_MAX - n || !SetSize(c + n))
            return -1;
        MoveElements(storage->data + index + n, storage->data + index, c - index);
    } else {
        if (index > INT_MAX - n || !SetSize(index + n))
            return -1;
    }
    for (int i = 0; i < n; i++)
        storage->data[index + i] = value;
    return index;
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::RemoveAt(int index, int n)
{
    if (!storage)
        return;
    ArrayStorage& s = *storage;
    if (index < 0)
        index = n >= 0 ? s.count - n : s.count - 1;
    if (n < 0)
        n = s.count - index;
    if (n <= 0 || index < 0 || index > s.count - n)
        return;
    DestructElements(s.data + index, n, nullptr);
    if (index + n < s.count) {
        ConstructElements(s.data + index, n);
        MoveElements(s.data + index, s.data + index + n, s.count - index - n);
        DestructElements(s.data + s.count - n, n, nullptr);
    }
    s.count -= n;
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::Remove(int index)
{
    const int c = GetCount();
    if (index < 0)
        index = c - 1;
    if (index < 0 || index >= c)
        return;
    RemoveAt(index, 1);
}

template <class T, class ArgT>
void KRArrayBase<T, ArgT>::RemoveAll()
{
    if (!storage)
        return;
    if (storage->data) {
        DestructElements(storage->data, storage->count, nullptr);
        Free(storage->data);
        storage->data = nullptr;
    }
    storage->count = 0;
    storage->capacity = 0;
}

template <class T, class ArgT>
bool KRArrayBase<T, ArgT>::Copy(const KRArrayBase& other)
{
    if (&other == this)
        return true;
    const int n = other.GetCount();
    if (!SetSize(n))
        return false;
    if (n > 0)
        CopyElements(storage->data, other.GetData(), n);
    return true;
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::Find(ArgT value, Comparator comparator) const
{
    const int c = GetCount();
    for (int i = 0; i < c; i++) {
        if (!comparator) {
            if (KRArrayElementsEqual(static_cast<const T&>(value), static_cast<const T&>(storage->data[i])))
                return i;
            continue;
        }
        const int r = comparator(value, storage->data[i], 0);
        if (r > 0)
            return i;
        if (r < 0)
            return -1;
    }
    return -1;
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::AddUnique(ArgT value)
{
    const int c = GetCount();
    for (int i = 0; i < c; i++) {
        if (KRArrayElementsEqual(static_cast<const T&>(value), static_cast<const T&>(storage->data[i])))
            return i;
    }
    return Add(value);
}

template <class T, class ArgT>
int KRArrayBase<T, ArgT>::InsertSorted(ArgT value)
{
    static_assert(std::is_integral_v<T>, "InsertSorted keys on the integer element itself");
    const int c = GetCount();
    if (c == 0 || value >= storage->data[c - 1])
        return Add(value);
    const T* data = storage->data;
    if (value < data[0])
        return InsertAt(0, value);
    if (c == 2)
        return InsertAt(1, value);
    // Evenly spread keys land on their place at once; the scans below settle the rest.
    long long span = static_cast<long long>(data[c - 1]) - static_cast<long long>(data[0]) + 1;
    if (span <= 0)
        span = 1;
    long long guess = static_cast<long long>(c) * (static_cast<long long>(value) - data[0]) / span;
    int i = guess < 1 ? 1 : (guess > c - 1 ? c - 1 : static_cast<int>(guess));
    int position;
    if (value >= data[i]) {
        int j = i + 1;
        while (j < c - 1 && value >= data[j])
            j++;
        position = j;
    } else {
        int j = i - 1;
        while (j > 0 && value < data[j])
            j--;
        position = j + 1;
    }
    return InsertAt(position, value);
}
