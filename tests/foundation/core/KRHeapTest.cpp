#include "foundation/core/KRHeap.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpace.h"

// Both heaps keep the same budget: the global-memory KRHeap and the private-heap KRWin32Heap.
template <class Heap>
class HeapBudget : public testing::Test {
protected:
    Heap heap;
};

using HeapKinds = testing::Types<KRHeap, KRWin32Heap>;
TYPED_TEST_SUITE(HeapBudget, HeapKinds);

namespace {

bool AllZero(const void* block, int bytes)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (int i = 0; i < bytes; i++) {
        if (p[i])
            return false;
    }
    return true;
}

} // namespace

TYPED_TEST(HeapBudget, LimitIsReachedExactlyButNotPassed)
{
    KRHeap& heap = this->heap;
    EXPECT_TRUE(heap.SetLimit(1000));
    void* first = heap.Alloc(900);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(heap.GetUsed(), 900);
    EXPECT_EQ(heap.Alloc(101), nullptr);
    EXPECT_EQ(heap.GetUsed(), 900);
    void* second = heap.Alloc(100);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(heap.GetUsed(), 1000);
    EXPECT_TRUE(AllZero(first, 900));
    EXPECT_TRUE(AllZero(second, 100));
    EXPECT_EQ(heap.GetSize(second), 100);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    heap.Free(first);
    heap.Free(second);
    EXPECT_EQ(heap.GetUsed(), 0);

    // No limit: whatever the system grants.
    EXPECT_TRUE(heap.SetLimit(0));
    void* big = heap.Alloc(64 << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heap.GetUsed(), 64 << 20);
    heap.Free(big);
    EXPECT_EQ(heap.Alloc(-1), nullptr);
}

TYPED_TEST(HeapBudget, LimitBelowWhatIsInUse)
{
    KRHeap& heap = this->heap;
    void* block = heap.Alloc(900);
    ASSERT_NE(block, nullptr);
    // The lower limit is stored anyway; the block out stays valid.
    EXPECT_FALSE(heap.SetLimit(500));
    EXPECT_EQ(heap.GetLimit(), 500);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    std::memset(block, 0xAB, 900);
    heap.Free(block);
    void* later = heap.Alloc(400);
    EXPECT_NE(later, nullptr);
    heap.Free(later);
    EXPECT_TRUE(heap.SetLimit(-1)); // negative: no limit
}

TYPED_TEST(HeapBudget, Realloc)
{
    KRHeap& heap = this->heap;
    heap.SetLimit(1000);
    void* filler = heap.Alloc(850);
    void* block = heap.Alloc(100);
    ASSERT_NE(filler, nullptr);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 100);
    EXPECT_EQ(heap.GetUsed(), 950);

    // 950 + 50 reaches the limit exactly.
    void* grown = heap.Realloc(block, 150);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(heap.GetUsed(), 1000);
    EXPECT_EQ(heap.GetSize(grown), 150);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0x5A);
    EXPECT_TRUE(AllZero(static_cast<unsigned char*>(grown) + 100, 50));

    // One more byte passes it: the block stays as it was.
    EXPECT_EQ(heap.Realloc(grown, 151), nullptr);
    EXPECT_EQ(heap.GetUsed(), 1000);
    EXPECT_EQ(heap.GetSize(grown), 150);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[0], 0x5A);

    void* shrunk = heap.Realloc(grown, 10);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(heap.GetUsed(), 860);

    EXPECT_EQ(heap.Realloc(nullptr, 10), nullptr);
    EXPECT_EQ(heap.GetUsed(), 860);
    heap.Free(shrunk);
    heap.Free(filler);
    EXPECT_EQ(heap.GetUsed(), 0);
}

// The budget is counted in the sizes the system reports both ways, so after any mix of allocations
// and resizes the count comes back to exactly zero.
TYPED_TEST(HeapBudget, UsedReturnsToZero)
{
    KRHeap& heap = this->heap;
    std::vector<void*> blocks;
    const int sizes[] = {1, 3, 7, 13, 100, 255, 4097, 65535, 1 << 20};
    for (int size : sizes) {
        void* block = heap.Alloc(size);
        ASSERT_NE(block, nullptr) << size;
        blocks.push_back(block);
    }
    const int resizes[] = {9, 2, 1000, 17, 3, 70000, 5, 1, 12345};
    for (size_t i = 0; i < blocks.size(); i++) {
        void* moved = heap.Realloc(blocks[i], resizes[i]);
        ASSERT_NE(moved, nullptr) << i;
        blocks[i] = moved;
        moved = heap.Realloc(blocks[i], resizes[i] + 31);
        ASSERT_NE(moved, nullptr) << i;
        blocks[i] = moved;
    }
    int64_t reported = 0;
    for (void* block : blocks)
        reported += heap.GetSize(block);
    EXPECT_EQ(heap.GetUsed(), reported);
    for (void* block : blocks)
        heap.Free(block);
    EXPECT_EQ(heap.GetUsed(), 0);
}

TYPED_TEST(HeapBudget, NullBlocks)
{
    KRHeap& heap = this->heap;
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetSize(nullptr), -1);
    EXPECT_EQ(heap.GetUsed(), 0);
}

TEST(KRWin32Heap, OwnsAPrivateHeap)
{
    KRWin32Heap heap(4096);
    ASSERT_NE(heap.GetHandle(), nullptr);
    EXPECT_EQ(heap.GetLimit(), 4096);
    void* block = heap.Alloc(100);
    ASSERT_NE(block, nullptr);
    // The block belongs to the private heap, not to the process heap.
    EXPECT_TRUE(HeapValidate(heap.GetHandle(), 0, block));
}

// Destroyed with blocks still in it, the private heap goes as a whole: neither the heap nor its
// memory stays with the process, however many such heaps come and go.
TEST(KRWin32Heap, DestructionReleasesTheBlocksItStillHolds)
{
    auto heapCount = [] { return GetProcessHeaps(0, nullptr); };
    const DWORD heapsBefore = heapCount();
    const SIZE_T memoryBefore = AddressSpace();
    const int32_t blockSize = 32 << 20;
    for (int round = 0; round < 16; round++) {
        KRWin32Heap heap(64 << 20);
        void* block = heap.Alloc(blockSize);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heapCount(), heapsBefore + 1);
    }
    EXPECT_EQ(heapCount(), heapsBefore);
    EXPECT_LT(AddressSpace(), memoryBefore + (SIZE_T(blockSize) * 4)) << "the blocks outlived their heaps";
}
