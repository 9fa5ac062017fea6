#include <gtest/gtest.h>

#include <vector>

#include "app/canvas/StrokeBlockMap.h"

namespace {

constexpr int kB = StrokeBlockMap::kBlockSide;

std::vector<std::vector<int>> Parts(StrokeBlockMap& map, const VMRect& rect)
{
    const VMRect* parts = nullptr;
    const int count = map.GetParts(rect, parts);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < count; i++)
        out.push_back({parts[i].left, parts[i].top, parts[i].right, parts[i].bottom});
    return out;
}

TEST(StrokeBlockMapTest, PartsAreTheReachedBlocksJoinedAlongEachBlockRowAndCutToTheRectangle)
{
    // A canvas whose last block column and row are partial.
    StrokeBlockMap map;
    ASSERT_TRUE(map.Begin(5 * kB + 3, 4 * kB + 5));
    map.Mark(VMRect(kB - 1, 0, kB + 1, 1));                // the last pixel of block 0 and the first of block 1
    map.Mark(VMRect(3 * kB, 0, 4 * kB, kB));               // exactly block 3, right edge on a block edge
    map.Mark(VMRect(5 * kB + 1, 4 * kB, 9 * kB, 9 * kB));  // past the canvas: its partial corner block only
    map.Mark(VMRect(-40, 2 * kB + 2, 1, 2 * kB + 3));      // from left of the canvas into block 0 of row 2
    map.Mark(VMRect(2 * kB, 2 * kB, 2 * kB, 3 * kB));      // no width: nothing

    const VMRect canvas(0, 0, 5 * kB + 3, 4 * kB + 5);
    EXPECT_EQ(Parts(map, canvas), (std::vector<std::vector<int>>{
                                      {0, 0, 2 * kB, kB},
                                      {3 * kB, 0, 4 * kB, kB},
                                      {0, 2 * kB, kB, 3 * kB},
                                      {5 * kB, 4 * kB, 5 * kB + 3, 4 * kB + 5},
                                  }));
    // Cut to a rectangle that starts and ends inside blocks; blocks beyond it give nothing.
    EXPECT_EQ(Parts(map, VMRect(5, 3, 3 * kB + 2, 2 * kB + 7)), (std::vector<std::vector<int>>{
                                                                     {5, 3, 2 * kB, kB},
                                                                     {3 * kB, 3, 3 * kB + 2, kB},
                                                                     {5, 2 * kB, kB, 2 * kB + 7},
                                                                 }));
}

TEST(StrokeBlockMapTest, OnlyAValidMapGivesPartsAndANewStrokeForgetsTheOldBlocks)
{
    StrokeBlockMap map;
    const VMRect* parts = nullptr;
    EXPECT_EQ(map.GetParts(VMRect(0, 0, kB, kB), parts), -1); // never begun
    map.Mark(VMRect(0, 0, kB, kB));                           // ignored while not valid

    ASSERT_TRUE(map.Begin(4 * kB, 4 * kB));
    map.Mark(VMRect(0, 0, 1, 1));
    map.strokeRect = VMRect(0, 0, 1, 1);
    EXPECT_TRUE(map.Covers(VMRect(0, 0, 1, 1)));
    EXPECT_FALSE(map.Covers(VMRect(0, 0, 2, 1)));
    map.Invalidate();
    EXPECT_FALSE(map.Covers(VMRect(0, 0, 1, 1)));
    EXPECT_EQ(map.GetParts(VMRect(0, 0, 4 * kB, 4 * kB), parts), -1);

    // A larger canvas grows the map; the new stroke starts with nothing reached.
    ASSERT_TRUE(map.Begin(9 * kB, 2 * kB));
    EXPECT_EQ(map.GetParts(VMRect(0, 0, 9 * kB, 2 * kB), parts), 0);
    map.Mark(VMRect(8 * kB, kB, 8 * kB + 1, kB + 1));
    EXPECT_EQ(Parts(map, VMRect(0, 0, 9 * kB, 2 * kB)),
              (std::vector<std::vector<int>>{{8 * kB, kB, 9 * kB, 2 * kB}}));
}

} // namespace
