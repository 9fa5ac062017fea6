#pragma once

#include <cstdint>

#include "foundation/value/VMValue.h"

class VMString;

// A reference-counted, growable array of references to other values. It holds one reference per
// non-null element, makes the elements of new slots through an optional factory, and keeps
// key-sorted arrays in order by an interpolated search. Growth failures leave it as it was.
// Ranges first..last take last < 0 or past the end as the last element and first < 0 as 0.
class VMValueArray : public VMValue {
public:
    using Factory = VMValue* (*)();
    // Integer key of an element, compared unsigned; without a function the element's GetHash.
    using KeyFn = uint32_t (*)(VMValue* element, void* user);
    using DoubleKeyFn = double (*)(VMValue* element, void* user);
    // > 0 a match, < 0 ends the search as not found, 0 goes on.
    using EqualFn = int (*)(VMValue* value, VMValue* element, void* user);
    using CompareFn = int (*)(VMValue* a, VMValue* b, void* user);
    using TestFn = int (*)(VMValue* element, void* user);

    // Answers to the value model.
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    bool Equals(const VMBase* other) const override;
    void Read(KRFile* file) override;
    bool Write(KRFile* file) const override;
    void Destroy() override;
    bool IsArray() const override;
    bool Contains(const VMValue* value) const override;
    int GetError() const override;
    bool IsScalar() const override;
    VMString* ToString() override;

    virtual bool Reserved34();
    // n < 0 empties the array keeping room for -n slots. New slots get factory elements, or null
    // with noConstruct.
    virtual bool SetSize(int32_t n, int32_t growBy = -1, bool noConstruct = false);
    virtual int32_t Grow(int32_t n, int32_t growBy = -1, bool noConstruct = false);
    virtual int32_t InsertSlots(int32_t index, int32_t n, int32_t growBy = -1, bool noConstruct = false);
    virtual int32_t GetUpperBound() const;
    virtual bool IsValidIndex(int32_t i) const;
    virtual bool ContainsEqual(VMValue* v);
    virtual int32_t AppendRange(const VMValueArray* src, int32_t first = 0, int32_t last = -1);
    virtual bool Assign(const VMValueArray* src, int32_t first = 0, int32_t last = -1);
    // As Assign, then the elements leave src; an inverted range takes the one element at last.
    virtual bool TakeRange(VMValueArray* src, int32_t first, int32_t last);
    virtual bool AssignClones(const VMValueArray* src, bool link, int32_t first = 0, int32_t last = -1);
    virtual bool FreeExtra();
    virtual void Clear();
    virtual int32_t Add(VMValue* v);
    // Calls v's ReleaseIfUnused when an equal element is there already.
    virtual int32_t AddUnique(VMValue* v, EqualFn eqFn = nullptr, void* user = nullptr);
    virtual int32_t RemoveEqual(VMValue* v);
    // A negative i counts from the end; null outside. No reference is added.
    virtual VMValue* GetAt(int32_t i) const;
    // No bounds test: the caller keeps i valid.
    virtual void SetAtFast(int32_t i, VMValue* v);
    virtual bool SetAt(int32_t i, VMValue* v);
    virtual bool EnsureIndex(int32_t i);
    virtual int32_t InsertKeySlot(uint32_t key, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr);
    virtual int32_t InsertAt(int32_t index, VMValue* v, int32_t n = 1);
    virtual bool InsertItems(int32_t index, VMValue* const* items, int32_t n);
    virtual bool InsertArray(int32_t index, const VMValueArray* src);
    // Into an array kept in key order; v goes after the elements with an equal key.
    virtual int32_t AddSorted(VMValue* v, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr);
    virtual bool AddSortedAll(const VMValueArray* src, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr);
    virtual int32_t AddSortedByDouble(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* user = nullptr);
    virtual bool AddSortedByDoubleAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn, void* user = nullptr);
    virtual int32_t InsertUnique(int32_t index, VMValue* v, int32_t n = 1, EqualFn eqFn = nullptr,
                                 void* user = nullptr);
    virtual bool InsertUniqueAll(int32_t index, const VMValueArray* src, EqualFn eqFn = nullptr, void* user = nullptr);
    virtual int32_t AddSortedUnique(VMValue* v, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn, void* eqUser);
    virtual bool AddSortedUniqueAll(const VMValueArray* src, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn,
                                    void* eqUser);
    virtual int32_t AddSortedByDoubleUnique(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* keyUser, EqualFn eqFn,
                                            void* eqUser);
    virtual bool AddSortedByDoubleUniqueAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn, void* keyUser,
                                            EqualFn eqFn, void* eqUser);
    virtual int32_t InsertOrReplace(int32_t index, VMValue* v, int32_t n = 1, EqualFn eqFn = nullptr,
                                    void* user = nullptr);
    virtual bool InsertOrReplaceAll(int32_t index, const VMValueArray* src, EqualFn eqFn = nullptr,
                                    void* user = nullptr);
    virtual int32_t AddSortedOrReplace(VMValue* v, bool ascending, KeyFn keyFn, void* keyUser, EqualFn eqFn,
                                       void* eqUser);
    virtual bool AddSortedOrReplaceAll(const VMValueArray* src, bool ascending, KeyFn keyFn, void* keyUser,
                                       EqualFn eqFn, void* eqUser);
    virtual int32_t AddSortedByDoubleOrReplace(VMValue* v, bool ascending, DoubleKeyFn keyFn, void* keyUser,
                                               EqualFn eqFn, void* eqUser);
    virtual bool AddSortedByDoubleOrReplaceAll(const VMValueArray* src, bool ascending, DoubleKeyFn keyFn,
                                               void* keyUser, EqualFn eqFn, void* eqUser);
    virtual void CopyWithin(int32_t to, int32_t from, int32_t n);
    virtual void MoveToFront(int32_t i);
    // The element at last moves to first and the ones between move up by one.
    virtual void RotateEnds(int32_t first, int32_t last);
    // index < 0: the last element; n < 0: to the end; nothing when the range passes the end.
    virtual void RemoveAt(int32_t index, int32_t n = 1);
    virtual void Move(int32_t to, int32_t from);
    virtual void Swap(int32_t i, int32_t j);
    // The array must not be empty.
    virtual VMValue* GetFirst() const;
    virtual VMValue* GetLast() const;
    virtual int32_t FindIf(TestFn fn, void* user) const;
    virtual int32_t FindLastIf(TestFn fn, void* user) const;
    virtual int32_t FindKey(uint32_t key, KeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int32_t FindKeySorted(uint32_t key, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int32_t FindKeyBinary(uint32_t key, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual int32_t FindDouble(double x, DoubleKeyFn keyFn, void* user = nullptr) const;
    virtual int32_t FindCompare(VMValue* v, CompareFn cmpFn = nullptr, void* user = nullptr) const;
    virtual int32_t FindEqual(VMValue* v, EqualFn eqFn = nullptr, void* user = nullptr) const;
    virtual int32_t IndexOf(const VMValue* v) const;
    virtual int32_t LastIndexOf(const VMValue* v) const;
    virtual VMValue* GetByKey(uint32_t key, KeyFn keyFn = nullptr, void* user = nullptr) const;
    virtual VMValue* GetByKeySorted(uint32_t key, bool ascending, KeyFn keyFn = nullptr, void* user = nullptr) const;
    // Selection sorts, not stable; true when anything moved.
    virtual bool Sort(bool ascending, CompareFn cmpFn = nullptr, void* user = nullptr, int32_t first = 0,
                      int32_t last = -1);
    virtual bool SortByKey(bool ascending, KeyFn keyFn = nullptr, void* user = nullptr, int32_t first = 0,
                           int32_t last = -1);
    virtual void ConstructNull(VMValue** slots, int32_t index, int32_t n);
    virtual void ConstructElements(VMValue** slots, int32_t index, int32_t n);
    virtual void ReleaseElements(VMValue** slots, int32_t index, int32_t n);
    virtual void CopyRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n);
    virtual void MoveRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n);
    virtual void CloneRefs(VMValue** dst, int32_t di, VMValue* const* src, int32_t si, int32_t n, bool link);
    virtual void* Alloc(int32_t bytes);
    virtual void Free(void* block);
    // A negative i counts from the end; no bounds test.
    virtual VMValue* GetAtFast(int32_t i) const;

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    VMValue* const* GetItems() const { return items; }

protected:
    explicit VMValueArray(Factory factory = nullptr) : factory(factory) {}
    ~VMValueArray() override;

    bool ResizeStorage(int32_t newCapacity);
    bool OpenGap(int32_t index, int32_t n, bool construct);
    void NormalizeRange(int32_t srcCount, int32_t* first, int32_t* last) const;
    void Rotate(int32_t to, int32_t from);
    template <class Fn>
    bool ForEachOf(const VMValueArray* src, Fn fn);

    VMValue** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growBy = 0; // 0: automatic rule
    int32_t setting1 = -1;
    int32_t setting2 = -1;
    Factory factory = nullptr;
};

// The children of a named-object node: an array without a factory that also searches by name.
class VMObjectArray : public VMValueArray {
public:
    VMObjectArray() = default;

    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    // First index after after (after < 0: from 0) whose object's name equals name; -1.
    virtual int32_t FindByName(const VMString* name, int32_t after = -1) const;
    virtual int32_t FindByNameNoCase(const VMString* name, int32_t after = -1) const;

protected:
    ~VMObjectArray() override = default;
};

// An array of strings whose new slots hold new null strings.
class VMStringArray : public VMValueArray {
public:
    VMStringArray();

    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    // Empties the array and adds the pieces of path between '/' bytes; a '/' that ends no piece
    // adds a string without text. True when the array ends with an element.
    bool SplitPath(const VMString* path);

protected:
    ~VMStringArray() override = default;

private:
    static VMValue* NewString();
};
