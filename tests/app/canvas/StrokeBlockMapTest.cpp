#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/canvas/StrokeBlockMap.h"
#include "foundation/imaging/KRPixel64.h"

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

// Every pixel of a canvas whose last block column and row are partial, set to a leftover value; the
// map clears it block by block.
class StrokeBlockClearingTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 3 * kB + 5;
    static constexpr int kHeight = 2 * kB + 3;
    static constexpr KRPixel64 kLeftover = {1, 2, 3, 4};
    static constexpr KRPixel64 kInk = {9, 9, 9, 9};

    void SetUp() override { buffer.assign(kWidth * kHeight, kLeftover); }
    // Per block, row by row: 0 when every pixel is cleared, 1 when every pixel is the leftover, else 2.
    std::vector<int> Blocks() const
    {
        std::vector<int> out;
        for (int by = 0; by * kB < kHeight; by++)
            for (int bx = 0; bx * kB < kWidth; bx++) {
                int cleared = 0, left = 0, all = 0;
                for (int y = by * kB; y < std::min(kHeight, (by + 1) * kB); y++)
                    for (int x = bx * kB; x < std::min(kWidth, (bx + 1) * kB); x++, all++) {
                        const KRPixel64& p = buffer[y * kWidth + x];
                        cleared += p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
                        left += p.r == kLeftover.r && p.a == kLeftover.a;
                    }
                out.push_back(cleared == all ? 0 : left == all ? 1 : 2);
            }
        return out;
    }

    std::vector<KRPixel64> buffer;
    StrokeBlockMap map;
};

TEST_F(StrokeBlockClearingTest, EachBlockUnderARectangleIsClearedWholeAndOnlyOnce)
{
    ASSERT_TRUE(map.Begin(buffer.data(), kWidth, kHeight));
    ASSERT_TRUE(map.IsClearing());
    map.Clear(VMRect(kB - 1, 2, kB + 1, 3)); // across the edge of blocks 0 and 1
    EXPECT_EQ(Blocks(), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // A dab's pixels in a cleared block outlive the next clearing there.
    buffer[5 * kWidth + 5] = kInk;
    map.ClearForDab(VMRect(0, 0, 8, 8));
    EXPECT_EQ(buffer[5 * kWidth + 5].r, kInk.r);
    // The partial corner block, reached from past the canvas, stops at the canvas edge.
    map.Mark(VMRect(3 * kB + 2, 2 * kB + 1, 9 * kB, 9 * kB));
    EXPECT_EQ(Blocks(), (std::vector<int>{2, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
    const VMRect* parts = nullptr;
    EXPECT_EQ(map.GetParts(VMRect(0, 0, kWidth, kHeight), parts), 2); // the dab's block, the corner
    EXPECT_EQ(map.GetParts(VMRect(kB, 0, 2 * kB, kB), parts), 0);      // cleared, not reached

    // Not valid for the merge, the map still clears where a reader is about to look; once the stroke
    // ends it touches the buffer no more.
    map.Invalidate();
    map.Mark(VMRect(kB, kB, kB + 1, kB + 1));
    EXPECT_EQ(Blocks()[5], 0);
    EXPECT_EQ(map.GetParts(VMRect(0, 0, kWidth, kHeight), parts), -1);
    map.End();
    EXPECT_FALSE(map.IsClearing());
    map.Clear(VMRect(0, 0, kWidth, kHeight));
    map.Mark(VMRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(Blocks(), (std::vector<int>{2, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0}));

    // A new stroke clears again from scratch; one begun without a buffer never clears.
    ASSERT_TRUE(map.Begin(buffer.data(), kWidth, kHeight));
    map.Clear(VMRect(0, 0, 1, 1));
    EXPECT_EQ(buffer[5 * kWidth + 5].r, 0);
    ASSERT_TRUE(map.Begin(kWidth, kHeight));
    EXPECT_FALSE(map.IsClearing());
    map.Mark(VMRect(2 * kB, 0, 2 * kB + 1, 1));
    EXPECT_EQ(Blocks()[2], 1);
}

// The followed stroke rectangle grows with each dab, so that the map still speaks for a rectangle the
// stamping grew; any other rectangle belongs to another writer.
TEST_F(StrokeBlockClearingTest, TheFollowedRectangleGrowsWithTheDabs)
{
    ASSERT_TRUE(map.Begin(buffer.data(), kWidth, kHeight));
    EXPECT_FALSE(map.strokeRect.IsSet());
    map.ClearForDab(VMRect(4, 5, 9, 10));
    map.ClearForDab(VMRect(20, 1, 24, 6));
    EXPECT_TRUE(map.Covers(VMRect(4, 1, 24, 10)));
    EXPECT_TRUE(map.Clears(VMRect(4, 1, 24, 10)));
    EXPECT_FALSE(map.Clears(VMRect(4, 1, 25, 10)));
    map.Invalidate();
    EXPECT_FALSE(map.Covers(VMRect(4, 1, 24, 10)));
    EXPECT_TRUE(map.Follows(VMRect(4, 1, 24, 10)));
    map.End();
    EXPECT_FALSE(map.Follows(VMRect(4, 1, 24, 10)));
}

} // namespace
