#pragma once

#include <climits>
#include <new>

// Dynamic array whose elements are value-model values held by value: each element is built in
// place, assigned through its Copy operation and destroyed through its destructor. Memory failure
// leaves the array as it was.
template <class T, class ArgT = const T&>
class VMArrayBase {
public:
    VMArrayBase() = default;
    VMArrayBase(const VMArrayBase&) = delete;
    VMArrayBase& operator=(const VMArrayBase&) = delete;
    virtual ~VMArrayBase() = default;

    virtual bool SetCount(int n, int growBy = -1) = 0;
    virtual void RemoveAll() = 0;
    virtual int Add(ArgT value) = 0;
    virtual bool SetAt(int i, ArgT value) = 0;
    virtual void CopyWithin(int dst, int src, int n) = 0;
    virtual void ConstructElements(T* p, int index, int n) = 0;
    virtual void DestructElements(T* p, int index, int n) = 0;
    virtual void AssignElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) = 0;
    virtual void CopyElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) = 0;
    virtual void* Alloc(int bytes) = 0;
    virtual void Free(void* p) = 0;

    T* data = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep = 0; // 0: automatic rule
};

// The array of one value class, for example the point lists of the outline generators.
template <class T, class ArgT = const T&>
class VMClassArray : public VMArrayBase<T, ArgT> {
public:
    VMClassArray() = default;
    ~VMClassArray() override { RemoveAll(); }

    bool SetCount(int n, int growBy = -1) override;
    void RemoveAll() override;
    int Add(ArgT value) override;
    bool SetAt(int i, ArgT value) override;
    void CopyWithin(int dst, int src, int n) override;

    void ConstructElements(T* p, int index, int n) override
    {
        for (int i = 0; i < n; i++)
            new (static_cast<void*>(p + index + i)) T();
    }
    void DestructElements(T* p, int index, int n) override
    {
        for (int i = 0; i < n; i++)
            p[index + i].~T();
    }
    void AssignElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) override
    {
        for (int i = 0; i < n; i++)
            dst[dstIndex + i].Copy(&src[srcIndex + i]);
    }
    // From the last element down when the source lies below the destination, so overlapping
    // ranges in one buffer are safe.
    void CopyElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) override
    {
        if (src + srcIndex < dst + dstIndex) {
            for (int i = n - 1; i >= 0; i--)
                dst[dstIndex + i].Copy(&src[srcIndex + i]);
        } else {
            AssignElements(dst, dstIndex, src, srcIndex, n);
        }
    }
    void* Alloc(int bytes) override
    {
        return bytes < 0 ? nullptr : ::operator new[](static_cast<size_t>(bytes), std::nothrow);
    }
    void Free(void* p) override { ::operator delete[](p); }

    // No bounds test: the caller keeps 0 <= i < count.
    T* GetAt(int i) const { return this->data + i; }
    T* GetData() const { return this->data; }
    T* GetLast() const { return this->data + this->count - 1; }
};

// Growth steps by growStep, or by count / 8 clamped to 4 .. 1024. A negative n finally empties
// the array keeping the capacity reached. A failed allocation changes nothing.
template <class T, class ArgT>
bool VMClassArray<T, ArgT>::SetCount(int n, int growBy)
{
    if (growBy >= 0)
        this->growStep = growBy;
    if (n == INT_MIN)
        return false;
    const int m = n < 0 ? -n : n;
    if (m == 0) {
        DestructElements(this->data, 0, this->count);
        this->count = 0;
    } else if (!this->data) {
        if (static_cast<long long>(m) * static_cast<long long>(sizeof(T)) > INT_MAX)
            return false;
        T* buffer = static_cast<T*>(Alloc(static_cast<int>(m * sizeof(T))));
        if (!buffer)
            return false;
        ConstructElements(buffer, 0, m);
        this->data = buffer;
        this->capacity = m;
        this->count = m;
    } else if (m <= this->capacity) {
        if (m > this->count)
            ConstructElements(this->data, this->count, m - this->count);
        else if (m < this->count)
            DestructElements(this->data, m, this->count - m);
        this->count = m;
    } else {
        int step = this->growStep;
        if (step == 0) {
            step = this->count / 8;
            step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
        }
        long long newCapacity = static_cast<long long>(this->capacity) + step;
        if (newCapacity < m)
            newCapacity = m;
        if (newCapacity * static_cast<long long>(sizeof(T)) > INT_MAX) {
            newCapacity = m;
            if (newCapacity * static_cast<long long>(sizeof(T)) > INT_MAX)
                return false;
        }
        T* buffer = static_cast<T*>(Alloc(static_cast<int>(newCapacity * sizeof(T))));
        if (!buffer)
            return false;
        ConstructElements(buffer, 0, m);
        AssignElements(buffer, 0, this->data, 0, this->count);
        DestructElements(this->data, 0, this->count);
        Free(this->data);
        this->data = buffer;
        this->capacity = static_cast<int>(newCapacity);
        this->count = m;
    }
    if (n < 0) {
        DestructElements(this->data, 0, this->count);
        this->count = 0;
    }
    return true;
}

template <class T, class ArgT>
void VMClassArray<T, ArgT>::RemoveAll()
{
    if (this->data) {
        DestructElements(this->data, 0, this->count);
        Free(this->data);
    }
    this->data = nullptr;
    this->count = 0;
    this->capacity = 0;
}

template <class T, class ArgT>
int VMClassArray<T, ArgT>::Add(ArgT value)
{
    return SetAt(-1, value) ? this->count - 1 : -1;
}

// i < 0 appends; i past the end grows the array with default elements up to i. The value is
// copied first, since it may be an element of this array that a growth moves.
template <class T, class ArgT>
bool VMClassArray<T, ArgT>::SetAt(int i, ArgT value)
{
    if (i >= 0 && i < this->count) {
        this->data[i].Copy(&value);
        return true;
    }
    T copy;
    copy.Copy(&value);
    const int index = i < 0 ? this->count : i;
    if (index == INT_MAX || !SetCount(index + 1))
        return false;
    this->data[index].Copy(&copy);
    return true;
}

template <class T, class ArgT>
void VMClassArray<T, ArgT>::CopyWithin(int dst, int src, int n)
{
    if (n <= 0 || dst == src || dst < 0 || dst >= this->count || src < 0 || src > this->count - n)
        return;
    const int m = n < this->count - dst ? n : this->count - dst;
    CopyElements(this->data, dst, this->data, src, m);
}
