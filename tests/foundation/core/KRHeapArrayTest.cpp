/*
 * Checks that a growable array draws its element memory from the heap it is given, returns it on
 * destruction and keeps its elements when growth is refused.
 */
#include "foundation/core/KRHeapArray.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(HeapArray, ElementMemoryCountsAgainstItsHeap)
{
    KRWin32Heap heap;
    {
        // The inner scope ends the array before the heap, so the usage can still be read
        // afterwards.
        KRHeapArray<POINT> points(&heap);
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(points.Add(POINT{i, -i}), i);
        EXPECT_GE(heap.GetUsed(), static_cast<int64_t>(100 * sizeof(POINT)));
        EXPECT_EQ(points[99].y, -99);
    }
    EXPECT_EQ(heap.GetUsed(), 0) << "destroying the array returns its memory to the heap";
}

TEST(HeapArray, AHeapThatRefusesLeavesTheElements)
{
    KRWin32Heap heap;
    KRHeapArray<int, int> values(&heap);
    ASSERT_TRUE(values.SetSize(4, 4));
    for (int i = 0; i < 4; i++)
        values[i] = i * 10;
    // Eight spare bytes fit two ints, but growing by four needs 16.
    heap.SetLimit(heap.GetUsed() + 8);
    EXPECT_EQ(values.Add(40), -1) << "the next step of 4 ints would pass the budget";
    ASSERT_EQ(values.GetCount(), 4);
    EXPECT_EQ(values[3], 30);
    heap.SetLimit(0);
    EXPECT_EQ(values.Add(40), 4);

    KRHeapArray<int, int> homeless(nullptr);
    EXPECT_EQ(homeless.Add(1), -1) << "without a heap every growth fails";
    EXPECT_EQ(homeless.GetCount(), 0);
}
