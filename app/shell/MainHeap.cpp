/*
 * Adds a lock, a small store of freed large blocks and a memory-saving step to the base heap. Free
 * parks a large block in a spare slot, and a later request of the same size takes it back without
 * going to the system. A block counts in either used or spareBytes, never both, and these change
 * together under the lock. Spares give way when the limit changes, when a request needs their room
 * or when they have lain idle. The functions at the end reach this heap through the main window
 * and give null or 0 while there is none.
 */
#include "app/shell/MainHeap.h"

#include <climits>
#include <cstring>

#include "app/shell/MainWindow.h"

static int64_t SpareLimitForMachine()
{
    constexpr int64_t kGiB = int64_t(1) << 30;
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    const int64_t eighth = GlobalMemoryStatusEx(&status) ? int64_t(status.ullTotalPhys / 8) : kGiB;
    // An eighth of the physical memory, held between 1 and 4 GiB: 4 GiB of memory gives 1, 16
    // gives 2 and 64 gives 4. A failed query gives 1.
    return eighth < kGiB ? kGiB : eighth > 4 * kGiB ? 4 * kGiB : eighth;
}

MainHeap::MainHeap(int64_t limit) : KRWin32Heap(limit), spareLimit(SpareLimitForMachine())
{
    InitializeCriticalSection(&lock);
}

MainHeap::~MainHeap()
{
    // Comes before the lock is deleted and while the base class still has its heap handle.
    // DropSpares takes no lock itself; the other callers hold it.
    DropSpares();
    DeleteCriticalSection(&lock);
}

void* MainHeap::TakeSpare(int bytes)
{
    for (int i = 0; i < kSpareCount; i++) {
        // Only an exact match will do, so the block's real size is the size asked for. The entry
        // in spareSizes may stay behind, since it is read only for a filled slot.
        if (spares[i] && spareSizes[i] == bytes) {
            void* block = spares[i];
            spares[i] = nullptr;
            spareBytes -= bytes;
            used += bytes;
            lastSpareUse = GetTickCount();
            return block;
        }
    }
    return nullptr;
}

void MainHeap::DropSpares()
{
    for (int i = 0; i < kSpareCount; i++) {
        if (spares[i])
            HeapFree(heap, 0, spares[i]);
        spares[i] = nullptr;
    }
    spareBytes = 0;
}

bool MainHeap::SetLimit(int64_t newLimit)
{
    EnterCriticalSection(&lock);
    DropSpares();
    const bool result = KRWin32Heap::SetLimit(newLimit);
    LeaveCriticalSection(&lock);
    return result;
}

// The memory routine runs outside the lock (it frees blocks of this heap itself) and only on the
// user-interface thread: it walks every document's history, which the stroke worker must not touch.
// The worker's requests meet the limit test alone, under the lock that keeps the count exact.
static void GiveMemoryBack()
{
    MainWindow* main = GetMainWindow();
    if (main && main->IsUserInterfaceThread())
        main->ReduceMemory(false);
}

void* MainHeap::Alloc(int bytes)
{
    return AllocBlock(bytes, true);
}

void* MainHeap::AllocUncleared(int bytes)
{
    return AllocBlock(bytes, false);
}

void* MainHeap::AllocBlock(int bytes, bool clear)
{
    // Comes before the lock and the limit test, so that what the routine frees already counts for
    // this request.
    GiveMemoryBack();
    EnterCriticalSection(&lock);
    // A kept block is handed out only where a fresh one would be: it counts as used from then on.
    const bool withinLimit = limit <= 0 || used + bytes <= limit;
    void* block = bytes >= kSpareMinBytes && withinLimit ? TakeSpare(bytes) : nullptr;
    if (block) {
        LeaveCriticalSection(&lock);
        // The block belongs to this caller by now, so a long clear need not hold up other threads
        // at the lock.
        if (clear)
            std::memset(block, 0, static_cast<size_t>(bytes));
        return block;
    }
    // Spares are outside used but still occupy memory. With a limit of 100 MB, 60 used and 30
    // spare, a request for 20 would bring the total to 110, so the spares go first.
    if (spareBytes > 0 && limit > 0 && used + spareBytes + bytes > limit)
        DropSpares();
    // Both kinds of request take this same path for a fresh block; clear matters only for a reused
    // one.
    block = KRWin32Heap::Alloc(bytes);
    if (!block && spareBytes > 0) {
        DropSpares();
        block = KRWin32Heap::Alloc(bytes);
    }
    LeaveCriticalSection(&lock);
    return block;
}

// A null block gives null before anything is asked of the main window: nothing is to be resized.
void* MainHeap::Realloc(void* block, int bytes)
{
    if (!block)
        return nullptr;
    GiveMemoryBack();
    EnterCriticalSection(&lock);
    void* moved = KRWin32Heap::Realloc(block, bytes);
    if (!moved && spareBytes > 0) {
        DropSpares();
        moved = KRWin32Heap::Realloc(block, bytes);
    }
    LeaveCriticalSection(&lock);
    return moved;
}

void MainHeap::Free(void* block)
{
    if (!block)
        return;
    EnterCriticalSection(&lock);
    // Without a heap the size is -1, and the block goes to the base class. So does one that is too
    // small, would pass spareLimit or finds no empty slot.
    const int size = heap ? KRWin32Heap::GetSize(block) : -1;
    if (size >= kSpareMinBytes && spareBytes + size <= spareLimit) {
        for (int i = 0; i < kSpareCount; i++) {
            if (!spares[i]) {
                spares[i] = block;
                spareSizes[i] = size;
                spareBytes += size;
                used -= size;
                lastSpareUse = GetTickCount();
                LeaveCriticalSection(&lock);
                return;
            }
        }
    }
    KRWin32Heap::Free(block);
    LeaveCriticalSection(&lock);
}

void MainHeap::ReleaseIdleSpares(DWORD now)
{
    EnterCriticalSection(&lock);
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (spareBytes > 0 && now - lastSpareUse >= kSpareIdleMs)
        DropSpares();
    LeaveCriticalSection(&lock);
}

static void* AllocFromMainHeap(size_t bytes, bool clear)
{
    MainWindow* main = GetMainWindow();
    MainHeap* heap = main ? main->heap : nullptr;
    // The heap counts in int, so a larger size is refused before the cast could cut it down.
    if (!heap || bytes > static_cast<size_t>(INT_MAX))
        return nullptr;
    return clear ? heap->Alloc(static_cast<int>(bytes)) : heap->AllocUncleared(static_cast<int>(bytes));
}

void* AllocPixelMemory(size_t bytes)
{
    return AllocFromMainHeap(bytes, true);
}

void* AllocPixelMemoryUncleared(size_t bytes)
{
    return AllocFromMainHeap(bytes, false);
}

void FreePixelMemory(void* block)
{
    MainWindow* main = GetMainWindow();
    MainHeap* heap = main ? main->heap : nullptr;
    if (heap && block)
        heap->Free(block);
}

int PixelMemorySize(void* block)
{
    MainWindow* main = GetMainWindow();
    MainHeap* heap = main ? main->heap : nullptr;
    return heap && block ? heap->GetSize(block) : 0;
}
