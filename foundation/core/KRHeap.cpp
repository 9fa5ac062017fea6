#include "foundation/core/KRHeap.h"

#include "foundation/core/TraceLog.h"

// The budget counts one measure throughout: the block size the system reports, taken after every
// Alloc and Realloc and again on Free. Counting the request on the way in and the reported size on
// the way out would let the count drift from what is really handed out (below zero, even), and the
// limit could then be passed.

namespace {

// A limit of 0 or below means no limit.
inline bool PassesLimit(int64_t limit, int64_t used, int64_t growth)
{
    return limit > 0 && used + growth > limit;
}

} // namespace

int64_t KRHeap::GetLimit()
{
    return limit;
}

// The new limit applies even when it fails: the blocks out stay valid and later allocations fail
// until enough is freed. A negative limit is no limit, so it cannot be below what is in use.
bool KRHeap::SetLimit(int64_t newLimit)
{
    limit = newLimit;
    return !(newLimit > 0 && newLimit < used);
}

int64_t KRHeap::GetUsed()
{
    return used;
}

void* KRHeap::Alloc(int bytes)
{
    if (bytes < 0 || PassesLimit(limit, used, bytes))
        return nullptr;
    void* block = GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes));
    if (!block)
        return nullptr;
    used += static_cast<int64_t>(GlobalSize(block));
    return block;
}

void* KRHeap::Realloc(void* block, int bytes)
{
    if (!block || bytes < 0)
        return nullptr;
    const int old = GetSize(block);
    if (old < 0) {
        theTraceLog.Write("[KRHeap::Realloc]ヒープのサイズが取得できない。\n");
        return nullptr;
    }
    if (PassesLimit(limit, used, static_cast<int64_t>(bytes) - old))
        return nullptr;
    // A fixed block may move only when asked as movable; the added bytes come zeroed.
    void* moved = GlobalReAlloc(block, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!moved)
        return nullptr;
    used += static_cast<int64_t>(GlobalSize(moved)) - old;
    return moved;
}

void KRHeap::Free(void* block)
{
    if (!block)
        return;
    const SIZE_T size = GlobalSize(block);
    if (static_cast<int32_t>(size) < 0) {
        theTraceLog.Write("[KRHeap::Free]ヒープのサイズが取得できない。\n");
        return;
    }
    // A free that fails handed nothing back, so nothing is subtracted.
    if (GlobalFree(block))
        return;
    used -= static_cast<int64_t>(size);
}

int KRHeap::GetSize(void* block)
{
    if (!block)
        return -1;
    const int32_t size = static_cast<int32_t>(GlobalSize(block));
    if (size < 0) {
        theTraceLog.Write("[KRHeap::Free]ヒープのサイズが取得できない。\n");
        return -1;
    }
    return size;
}

KRWin32Heap::KRWin32Heap(int64_t initialLimit)
{
    limit = initialLimit;
    heap = HeapCreate(0, 0, 0);
    if (!heap)
        theTraceLog.Write("[KRWin32Heap::KRWin32Heap]ヒープが作成できない。\n");
}

// Every block still in the private heap goes with it.
KRWin32Heap::~KRWin32Heap()
{
    if (heap)
        HeapDestroy(heap);
    heap = nullptr;
}

void* KRWin32Heap::Alloc(int bytes)
{
    if (!heap)
        return KRHeap::Alloc(bytes);
    if (bytes < 0 || PassesLimit(limit, used, bytes))
        return nullptr;
    void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(bytes));
    if (!block)
        return nullptr;
    used += static_cast<int64_t>(HeapSize(heap, 0, block));
    return block;
}

void* KRWin32Heap::Realloc(void* block, int bytes)
{
    if (!heap)
        return KRHeap::Realloc(block, bytes);
    if (!block || bytes < 0)
        return nullptr;
    const int old = GetSize(block);
    if (old < 0) {
        theTraceLog.Write("[KRWin32Heap::Realloc]ヒープのサイズが取得できない。\n");
        return nullptr;
    }
    if (PassesLimit(limit, used, static_cast<int64_t>(bytes) - old))
        return nullptr;
    void* moved = HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, static_cast<SIZE_T>(bytes));
    if (!moved)
        return nullptr;
    used += static_cast<int64_t>(HeapSize(heap, 0, moved)) - old;
    return moved;
}

void KRWin32Heap::Free(void* block)
{
    if (!heap) {
        KRHeap::Free(block);
        return;
    }
    if (!block)
        return;
    const SIZE_T size = HeapSize(heap, 0, block);
    if (static_cast<int32_t>(size) < 0) {
        theTraceLog.Write("[KRWin32Heap::Free]ヒープのサイズが取得できない。\n");
        return;
    }
    if (!HeapFree(heap, 0, block)) {
        theTraceLog.Write("[KRWin32Heap::Free]ヒープが解放できない。\n");
        return;
    }
    used -= static_cast<int64_t>(size);
}

int KRWin32Heap::GetSize(void* block)
{
    if (!heap)
        return KRHeap::GetSize(block);
    if (!block)
        return -1;
    const int32_t size = static_cast<int32_t>(HeapSize(heap, 0, block));
    if (size < 0) {
        theTraceLog.Write("[KRWin32Heap::Free]ヒープのサイズが取得できない。\n");
        return -1;
    }
    return size;
}
