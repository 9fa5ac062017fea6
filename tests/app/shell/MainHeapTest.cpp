#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "app/shell/MainHeap.h"

namespace {

constexpr int kLarge = 16 << 20;

// A large block given back is handed out again for a request of its size, cleared, and counts as
// used only while it is held; other sizes and small blocks are not served from it.
TEST(MainHeapTest, LargeBlocksComeBackClearedAndCountOnlyWhileHeld)
{
    MainHeap heap(0);
    const int64_t empty = heap.GetUsed();
    auto* first = static_cast<uint8_t*>(heap.Alloc(kLarge));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xAB, kLarge);
    heap.Free(first);
    EXPECT_EQ(heap.GetUsed(), empty);

    auto* again = static_cast<uint8_t*>(heap.Alloc(kLarge));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(heap.GetUsed(), empty + kLarge);
    for (int at : {0, 4095, kLarge / 2, kLarge - 1}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(again[at], 0);
    }
    void* other = heap.Alloc(kLarge + 4096);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, again);
    heap.Free(other);
    heap.Free(again);
    EXPECT_EQ(heap.GetUsed(), empty);
}

// Kept blocks do not count against the limit: a request that fits beside the live blocks succeeds.
TEST(MainHeapTest, KeptBlocksGiveWayToTheLimit)
{
    MainHeap heap(0);
    heap.SetLimit(heap.GetUsed() + 3 * int64_t(kLarge));
    void* a = heap.Alloc(kLarge);
    void* b = heap.Alloc(kLarge);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    heap.Free(a);
    heap.Free(b);
    void* big = heap.Alloc(3 * kLarge - 8);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(heap.Alloc(kLarge), nullptr);
    heap.Free(big);
}

// A kept block was handed out without asking the limit: a block grown in place meanwhile let the next
// request of the kept size take the heap past its limit.
TEST(MainHeapTest, AKeptBlockIsHandedOutOnlyWithinTheLimit)
{
    MainHeap heap(0);
    heap.SetLimit(heap.GetUsed() + 3 * int64_t(kLarge));
    void* a = heap.Alloc(kLarge);
    void* b = heap.Alloc(kLarge);
    void* c = heap.Alloc(kLarge);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    heap.Free(a);
    ASSERT_EQ(heap.GetSpareBytes(), kLarge);
    void* grown = heap.Realloc(b, kLarge + kLarge / 2);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(heap.Alloc(kLarge), nullptr);
    EXPECT_LE(heap.GetUsed(), heap.GetLimit());
    heap.Free(grown);
    void* fits = heap.Alloc(kLarge);
    EXPECT_NE(fits, nullptr) << "once there is room again";
    EXPECT_LE(heap.GetUsed(), heap.GetLimit());
    heap.Free(fits);
    heap.Free(c);
}

// The store holds more than one 4096 x 4096 canvas of 64-bit pixels and its layers of 32-bit ones at
// once (a save's composite beside the next load's layers), and lets them go after sitting unused.
TEST(MainHeapTest, KeptBlocksStayForReuseUntilTheyIdle)
{
    MainHeap heap(0);
    EXPECT_GE(heap.GetSpareLimit(), int64_t(1) << 30);
    EXPECT_LE(heap.GetSpareLimit(), int64_t(4) << 30);
    void* blocks[20] = {};
    for (void*& block : blocks) {
        block = heap.Alloc(kLarge);
        ASSERT_NE(block, nullptr);
    }
    for (void* block : blocks)
        heap.Free(block);
    EXPECT_EQ(heap.GetSpareBytes(), 20 * int64_t(kLarge));

    const DWORD now = GetTickCount();
    heap.ReleaseIdleSpares(now + 1000);
    EXPECT_EQ(heap.GetSpareBytes(), 20 * int64_t(kLarge));
    void* again = heap.Alloc(kLarge);
    EXPECT_EQ(heap.GetSpareBytes(), 19 * int64_t(kLarge));
    heap.Free(again);
    heap.ReleaseIdleSpares(GetTickCount() + 10000);
    EXPECT_EQ(heap.GetSpareBytes(), 0);
}

} // namespace
