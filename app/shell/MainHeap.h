#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "foundation/core/KRHeap.h"

// The pixel heap of the program: a private heap with a byte limit from the memory setting. Every
// allocation on the user-interface thread first asks the main window to give memory back, so old undo
// steps and swapped-out layers make room before a request is refused; the stroke worker's requests
// only meet the limit.
class MainHeap final : public KRWin32Heap {
public:
    explicit MainHeap(int64_t limit);
    ~MainHeap();
    MainHeap(const MainHeap&) = delete;
    MainHeap& operator=(const MainHeap&) = delete;

    bool SetLimit(int64_t limit) override;
    void* Alloc(int bytes) override;
    void* Realloc(void* block, int bytes) override;
    void Free(void* block) override;
    // As Alloc, for a caller that writes every byte before reading any: a kept block comes back
    // with its old contents, sparing a clear of tens of megabytes. Fresh blocks are zero anyway.
    void* AllocUncleared(int bytes);
    // Lets the kept blocks go once none was kept or taken for a while (milliseconds of now, a tick
    // count): memory the program no longer touches goes back to the system.
    void ReleaseIdleSpares(DWORD now);
    // The most the reuse store keeps, in bytes.
    int64_t GetSpareLimit() const { return spareLimit; }
    int64_t GetSpareBytes() const { return spareBytes; }

private:
    void* AllocBlock(int bytes, bool clear);
    // A large block given back is kept for the next request of exactly its size (the next layer or
    // document of the same canvas): fresh pages cost a fault each on first touch, far more than
    // clearing mapped ones. Kept blocks do not count as used and are let go before keeping them
    // would pass the limit, when a request fails, when the limit changes and when they sit unused.
    // The store holds an eighth of the machine's memory, between 1 and 4 GiB: a save composes the
    // whole picture while the layers of the next load want their own canvases, and a store that
    // the save fills alone would send every load to fresh pages.
    static constexpr int kSpareCount = 32;
    static constexpr int kSpareMinBytes = 16 << 20;
    static constexpr DWORD kSpareIdleMs = 10000;
    // Both under the lock.
    void* TakeSpare(int bytes);
    void DropSpares();

    void* spares[kSpareCount] = {};
    int spareSizes[kSpareCount] = {};
    int64_t spareBytes = 0;
    int64_t spareLimit = 0;
    DWORD lastSpareUse = 0;
    // The stroke worker allocates tiles while the user-interface thread frees undo steps: the
    // limit test and the in-use count move together under this lock.
    CRITICAL_SECTION lock;
};

// Pixel memory, zero-filled, from the main window's heap. Byte counts are size_t because one
// 8192 x 8192 plane of 64-bit pixels is already 512 MiB; a count past the heap's 32-bit sizes, or
// no heap at all, gives null like a refused request.
void* AllocPixelMemory(size_t bytes);
// As AllocPixelMemory, but the block's contents are undefined: for a caller that writes every byte.
void* AllocPixelMemoryUncleared(size_t bytes);
// Returns a block of AllocPixelMemory; null is ignored.
void FreePixelMemory(void* block);
// The size of a block of AllocPixelMemory, which a record taking one over keeps; 0 for null or no heap.
int PixelMemorySize(void* block);
