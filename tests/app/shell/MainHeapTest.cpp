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

} // namespace
