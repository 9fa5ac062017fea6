#pragma once

#include "foundation/core/KRArray.h"
#include "foundation/core/KRHeap.h"

// A KRArray whose element memory comes from a KRHeap, so that large transient lists count against
// the heap's budget. Without a heap every growth fails.
template <class T, class ArgT = const T&>
class KRHeapArray : public KRArray<T, ArgT> {
public:
    explicit KRHeapArray(KRHeap* heap) : heap(heap) {}
    // Released here, while Free still returns the memory to the heap it came from.
    ~KRHeapArray() override { this->Release(); }
    KRHeapArray(const KRHeapArray&) = delete;
    KRHeapArray& operator=(const KRHeapArray& other)
    {
        this->Copy(other);
        return *this;
    }

    void* Alloc(int bytes) override { return heap && bytes >= 0 ? heap->Alloc(bytes) : nullptr; }
    void Free(void* p) override
    {
        if (heap && p)
            heap->Free(p);
    }

    KRHeap* GetHeap() const { return heap; }

private:
    KRHeap* heap;
};
