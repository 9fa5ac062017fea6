#pragma once

#include <climits>
#include <cstdint>
#include <new>

class KRFile;

// The dynamic array of value-class elements held by value: each element is a whole value with its
// own virtual table, built in place, assigned through its Copy operation and destroyed through its
// destructor, so elements move one by one and never as raw memory. The base holds the storage and
// every algorithm; the element operations and accessors come from VMClassArray. Memory is the only
// failure: an operation that cannot grow returns false or -1 and leaves the array as it was.
//
// Keys: the hash key is the element's GetHash (unsigned), the 64-bit key its Reserved9 (signed),
// the floating key its GetVector; a key function given to an operation replaces the element's
// own key. Matches: a match function's positive result is a match, a negative one ends the search
// as not found; without one, the value's Equals decides.
template <class T, class ArgT = const T&>
class VMArrayBase {
public:
    using TestFn = int (*)(const T* element, void* user);
    using MatchFn = int (*)(const T* value, const T* element, void* user);
    using CompareFn = int (*)(const T* a, const T* b, void* user);
    using HashKeyFn = uint32_t (*)(const T* element, void* user);
    using Key64Fn = int64_t (*)(const T* element, void* user);
    using DoubleKeyFn = double (*)(const T* element, void* user);

    VMArrayBase() = default;
    VMArrayBase(const VMArrayBase&) = delete;
    VMArrayBase& operator=(const VMArrayBase&) = delete;
    virtual ~VMArrayBase() = default;

    // n < 0 empties the array keeping room for -n elements.
    virtual bool SetCount(int n, int growBy = -1);
    virtual int AddCount(int n, int growBy = -1);
    // The n elements at index keep the values they had: copies of the ones moved up.
    virtual int InsertCount(int index, int n, int growBy = -1);
    virtual int GetUpperBound() const;
    virtual bool IsValidIndex(int i) const;
    virtual bool Contains(ArgT value) const;
    // Ranges: last < 0 or past other's end means other's last, first < 0 means 0.
    virtual int AppendRange(const VMArrayBase* other, int first = 0, int last = -1);
    virtual bool CopyRange(const VMArrayBase* other, int first = 0, int last = -1);
    // As CopyRange, then the range leaves other; an inverted range takes the one element at last.
    virtual bool TakeRange(VMArrayBase* other, int first, int last);
    virtual bool FreeExtra();
    // Frees the buffer too; growStep stays.
    virtual void RemoveAll();
    virtual int Add(ArgT value);
    virtual int AddUnique(ArgT value, MatchFn match = nullptr, void* user = nullptr);
    virtual int RemoveValue(ArgT value);
    // No range test: the caller keeps 0 <= i < count.
    virtual void SetElement(int i, ArgT value);
    // i < 0 appends; i past the end grows the array with default elements up to i.
    virtual bool SetAt(int i, ArgT value);
    virtual bool EnsureIndex(int i);
    virtual int InsertSlotSortedByHash(uint32_t key, bool ascending, HashKeyFn keyFn = nullptr, void* user = nullptr);
    virtual int InsertAt(int index, ArgT value, int n = 1);
    virtual bool InsertValues(int index, const T* values, int n);
    virtual bool InsertArray(int index, const VMArrayBase* other);
    // Into an array kept in key order (ascending: smaller keys first), after the equal keys.
    virtual int InsertSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn = nullptr, void* user = nullptr);
    virtual bool InsertAllSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn = nullptr,
                                       void* user = nullptr);
    virtual int InsertSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn = nullptr, void* user = nullptr);
    virtual bool InsertAllSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn = nullptr,
                                        void* user = nullptr);
    virtual int InsertSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn = nullptr, void* user = nullptr);
    virtual bool InsertAllSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn = nullptr,
                                         void* user = nullptr);
    virtual int AddUniqueAt(int index, ArgT value, int n = 1, MatchFn match = nullptr, void* user = nullptr);
    virtual bool AddAllUniqueAt(int index, const VMArrayBase* other, MatchFn match = nullptr, void* user = nullptr);
    virtual int AddUniqueSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn, void* user, MatchFn match,
                                      void* matchUser);
    virtual bool AddAllUniqueSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn, void* user,
                                          MatchFn match, void* matchUser);
    virtual int AddUniqueSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn, void* user, MatchFn match,
                                       void* matchUser);
    virtual bool AddAllUniqueSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn, void* user,
                                           MatchFn match, void* matchUser);
    virtual int AddUniqueSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn, void* user, MatchFn match,
                                        void* matchUser);
    virtual bool AddAllUniqueSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn, void* user,
                                            MatchFn match, void* matchUser);
    virtual int SetOrInsertAt(int index, ArgT value, int n = 1, MatchFn match = nullptr, void* user = nullptr);
    virtual bool SetOrInsertAllAt(int index, const VMArrayBase* other, MatchFn match = nullptr, void* user = nullptr);
    virtual int SetOrInsertSortedByHash(ArgT value, bool ascending, HashKeyFn keyFn, void* user, MatchFn match,
                                        void* matchUser);
    virtual bool SetOrInsertAllSortedByHash(const VMArrayBase* other, bool ascending, HashKeyFn keyFn, void* user,
                                            MatchFn match, void* matchUser);
    virtual int SetOrInsertSortedByKey64(ArgT value, bool ascending, Key64Fn keyFn, void* user, MatchFn match,
                                         void* matchUser);
    virtual bool SetOrInsertAllSortedByKey64(const VMArrayBase* other, bool ascending, Key64Fn keyFn, void* user,
                                             MatchFn match, void* matchUser);
    virtual int SetOrInsertSortedByDouble(ArgT value, bool ascending, DoubleKeyFn keyFn, void* user, MatchFn match,
                                          void* matchUser);
    virtual bool SetOrInsertAllSortedByDouble(const VMArrayBase* other, bool ascending, DoubleKeyFn keyFn, void* user,
                                              MatchFn match, void* matchUser);
    virtual void CopyWithin(int dst, int src, int n);
    // index < 0 means count - n (or count - 1 when n < 0); n < 0 means to the end.
    virtual void RemoveAt(int index, int n = 1);
    virtual void MoveTo(int dst, int src);
    virtual void Swap(int i, int j);
    virtual int FindFirstWhere(TestFn test, void* user) const;
    virtual int FindLastWhere(TestFn test, void* user) const;
    virtual int FindByHash(uint32_t key, HashKeyFn keyFn = nullptr, void* user = nullptr, int after = -1) const;
    virtual int FindSortedByHash(uint32_t key, bool ascending, HashKeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int BinarySearchByHash(uint32_t key, bool ascending, HashKeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int FindByKey64(int64_t key, Key64Fn keyFn = nullptr, void* user = nullptr) const;
    virtual int FindByDouble(double key, DoubleKeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int FindCompareEqual(ArgT value, CompareFn compareFn = nullptr, void* user = nullptr) const;
    virtual int Find(ArgT value, MatchFn match = nullptr, void* user = nullptr) const;
    virtual T* GetByHash(uint32_t key, HashKeyFn keyFn = nullptr, void* user = nullptr) const;
    // Selection sorts of first..last (last < 0: the last element); not stable.
    virtual void SortByCompare(bool ascending, CompareFn compareFn = nullptr, void* user = nullptr, int first = 0,
                               int last = -1);
    virtual void SortByHash(bool ascending, HashKeyFn keyFn = nullptr, void* user = nullptr, int first = 0,
                            int last = -1);
    virtual void SortByKey64(bool ascending, Key64Fn keyFn = nullptr, void* user = nullptr, int first = 0,
                             int last = -1);
    virtual void SortByDouble(bool ascending, DoubleKeyFn keyFn = nullptr, void* user = nullptr, int first = 0,
                              int last = -1);
    // An i32 count, then each element's own record. A count the data does not hold, or a negative
    // one, clears the file's ok flag and leaves the array as it was.
    virtual void Read(KRFile* file);
    virtual bool Write(KRFile* file) const;
    virtual void ConstructElements(T* p, int index, int n) = 0;
    virtual void DestructElements(T* p, int index, int n) = 0;
    virtual void AssignElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) = 0;
    // Safe for overlapping ranges of one buffer.
    virtual void CopyElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) = 0;
    virtual void* Alloc(int bytes);
    virtual void Free(void* p);
    // No range test.
    virtual T* GetAt(int i) const = 0;
    virtual T* GetData() const = 0;
    virtual T* GetLast() const = 0;

    T* data = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep = 0; // 0: automatic rule

protected:
    uint32_t HashKey(const T* e, HashKeyFn keyFn, void* user) const;
    int64_t Key64(const T* e, Key64Fn keyFn, void* user) const;
    double DoubleKey(const T* e, DoubleKeyFn keyFn, void* user) const;
    bool Holds(const T* p) const;
    T* NewBlock(int n, const T* src, int built);
    void DeleteBlock(T* block, int built);
    bool Replace(T* block, int newCount, int newCapacity);
    template <class K, class KeyOf>
    int InsertSorted(ArgT value, bool ascending, K key, KeyOf keyOf);
    template <class Fn>
    bool ForEachOf(const VMArrayBase* other, Fn fn);
    template <class Replaces>
    void SelectionSort(int first, int last, Replaces replaces);
};

// The array of one value class: VMClassArray<VMPoint> for point lists and VMClassArray<VMSize>
// for the size list of a bitmap. Elements need a default state, Copy and a destructor.
template <class T, class ArgT = const T&>
class VMClassArray : public VMArrayBase<T, ArgT> {
public:
    VMClassArray() = default;
    ~VMClassArray() override { this->RemoveAll(); }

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
    // From the last element down when the source lies below the destination.
    void CopyElements(T* dst, int dstIndex, const T* src, int srcIndex, int n) override
    {
        if (src + srcIndex < dst + dstIndex) {
            for (int i = n - 1; i >= 0; i--)
                dst[dstIndex + i].Copy(&src[srcIndex + i]);
        } else {
            AssignElements(dst, dstIndex, src, srcIndex, n);
        }
    }
    T* GetAt(int i) const override { return this->data + i; }
    T* GetData() const override { return this->data; }
    T* GetLast() const override { return this->data + this->count - 1; }
};

#include "foundation/value/VMClassArrayImpl.h"
