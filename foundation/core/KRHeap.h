#pragma once

#include <cstdint>

#include <windows.h>

// A heap that hands out zero-filled blocks and counts them against an optional byte limit, so
// pixel memory stays inside a budget. KRHeap takes its blocks from global memory.
// A heap is destroyed through its own type: there is no virtual destructor.
class KRHeap {
public:
    KRHeap() = default;

    virtual int64_t GetLimit();
    // Stores the limit unconditionally; false when it is a limit (above 0) below what is in use.
    virtual bool SetLimit(int64_t limit);
    virtual int64_t GetUsed();
    virtual void* Alloc(int bytes);
    virtual void* Realloc(void* block, int bytes);
    virtual void Free(void* block);
    // The block's size as the system reports it, or -1.
    virtual int GetSize(void* block);

protected:
    int64_t limit = 0; // 0 or negative: no limit
    int64_t used = 0;
};

// A KRHeap over a private Win32 heap that is destroyed as a whole with the object.
class KRWin32Heap : public KRHeap {
public:
    explicit KRWin32Heap(int64_t limit = 0);
    ~KRWin32Heap();
    KRWin32Heap(const KRWin32Heap&) = delete;
    KRWin32Heap& operator=(const KRWin32Heap&) = delete;

    void* Alloc(int bytes) override;
    void* Realloc(void* block, int bytes) override;
    void Free(void* block) override;
    int GetSize(void* block) override;

    HANDLE GetHandle() const { return heap; }

protected:
    HANDLE heap = nullptr; // null when creation failed: the global-memory forms serve instead
};
