/*
 * Checks how a LayerObjectDraw keeps its pixels in tiles and what its operations make of them.
 * GetBlock is the way to writable pixels: it returns the index of a tile covering a rectangle,
 * reusing, merging or making tiles as needed, and the tests paint through that tile. Later tests
 * crop, move, paste, erase, clone and composite such layers and read the result back by canvas
 * coordinates. The document and the pixel heap come from the DocumentTest fixture, and limiting
 * that heap is how the failures for want of memory are brought about.
 */
#include <cstring>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBlendMode.h"

namespace {

// Adds painting to the document fixture. Since PaintTile gives a pixel a value that follows from
// its canvas position, a pixel that lands in the wrong place after a merge, crop or copy is
// noticed.
class LayerObjectDrawTest : public DocumentTest {
protected:
    // Makes a tile for rect and paints it with CoordPixel; returns its index.
    int PaintTile(LayerObjectDraw& layer, const VMRect& rect)
    {
        // The tile may be larger than the rectangle when GetBlock reuses or merges, so the loops
        // below run over the rectangle and leave the rest of the tile alone.
        const int index = layer.GetBlock(rect);
        EXPECT_GE(index, 0);
        if (index < 0)
            return index;
        // Tile pixels are addressed by canvas coordinates here, not relative to the tile's corner.
        ImageBlock* tile = layer.GetTile(index);
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                *tile->GetPixelPointer(VMPoint(x, y)) = CoordPixel(x, y);
        return index;
    }
};

TEST_F(LayerObjectDrawTest, GetBlockOnAnEmptyLayerMakesExactlyTheRectangle)
{
    LayerObjectDraw layer(&document, "a", 100, 100);
    // The right and bottom edges are exclusive: 5 to 25 and 6 to 16 make a tile of 20 x 10 pixels,
    // which must start out transparent.
    ASSERT_EQ(layer.GetBlock(VMRect(5, 6, 25, 16)), 0);
    ASSERT_EQ(layer.GetTileCount(), 1);
    ImageBlock* tile = layer.GetTile(0);
    ExpectRect(tile->rect, 5, 6, 25, 16);
    for (int i = 0; i < 20 * 10; i++)
        ASSERT_TRUE(SamePixel(tile->pixels[i], KRPixel64{0, 0, 0, 0}));
    // A rectangle inside the tile reuses it without allocating.
    const int64_t used = heap->GetUsed();
    // The same index and an unchanged heap count together show that the tile was found and not
    // made again.
    EXPECT_EQ(layer.GetBlock(VMRect(10, 10, 12, 12)), 0);
    EXPECT_EQ(heap->GetUsed(), used);
}

TEST_F(LayerObjectDrawTest, GetBlockMergesAChainOfOverlappingTiles)
{
    // The rectangle overlaps A and B; their union overlaps C, which the rectangle does not touch. D only
    // touches the union's edge and stays.
    LayerObjectDraw layer(&document, "a", 200, 200);
    // None of the four tiles overlaps another while they are painted, so they stay separate until
    // the GetBlock call below.
    PaintTile(layer, VMRect(0, 0, 10, 10));   // A
    PaintTile(layer, VMRect(30, 0, 40, 10));  // B
    PaintTile(layer, VMRect(15, 8, 25, 30));  // C, overlapping only the union of A, B and the rectangle
    PaintTile(layer, VMRect(40, 0, 50, 10));  // D, touching the union's right edge
    ASSERT_EQ(layer.GetTileCount(), 4);
    // The rectangle grows in steps: with A to (0, 0, 32, 10), with B to (0, 0, 40, 10), and only
    // then do rows 8 and 9 reach C and give (0, 0, 40, 30). D starts at column 40, the exclusive
    // right edge, and so does not overlap.
    const int index = layer.GetBlock(VMRect(5, 2, 32, 4));
    ASSERT_EQ(layer.GetTileCount(), 2);
    // The merged tile goes to the end of the list, so D moves down to index 0. An index taken
    // before a GetBlock call may therefore no longer fit.
    ASSERT_EQ(index, 1);
    ExpectRect(layer.GetTile(0)->rect, 40, 0, 50, 10);
    ImageBlock* merged = layer.GetTile(1);
    ExpectRect(merged->rect, 0, 0, 40, 30);
    const VMRect sources[] = {VMRect(0, 0, 10, 10), VMRect(30, 0, 40, 10), VMRect(15, 8, 25, 30)};
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 40; x++) {
            // The merged rectangle also covers ground that belonged to none of the tiles. That
            // must be transparent, while the old pixels keep their canvas positions.
            bool painted = false;
            for (const VMRect& r : sources)
                painted = painted || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            const KRPixel64 expected = painted ? CoordPixel(x, y) : KRPixel64{0, 0, 0, 0};
            ASSERT_TRUE(SamePixel(*merged->GetPixelPointer(VMPoint(x, y)), expected)) << x << "," << y;
        }
    }
}

// The merge as a plain restart loop: every tile overlapping the union grows it and the scan starts over.
VMRect ReferenceUnion(const std::vector<VMRect>& tiles, const VMRect& rect)
{
    VMRect u = rect;
    for (size_t i = 0; i < tiles.size(); i++) {
        const VMRect& r = tiles[i];
        // A tile already taken in lies inside the union and is passed over. Without this test it
        // would overlap the union again and restart the scan for ever.
        const bool inside = r.left >= u.left && r.right <= u.right && r.top >= u.top && r.bottom <= u.bottom;
        if (!inside && RectsOverlap(r, u)) {
            u = RectUnion(u, r);
            // The loop's increment turns this value into 0, so the scan starts again with the
            // first tile. It ends because the union grows at each restart.
            i = size_t(-1);
        }
    }
    return u;
}

TEST_F(LayerObjectDrawTest, GetBlockMatchesTheRestartingMergeOnRandomLayouts)
{
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        // The result is 0 to n - 1. It is drawn from the upper half of the seed because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        LayerObjectDraw layer(&document, "a", 200, 200);
        for (int k = 0; k < 12; k++) {
            const int x = next(180), y = next(180);
            // The sides are 1 to 20 long and the corner is at most 179, so the rectangle reaches
            // 199 at the most and stays on the canvas.
            const VMRect rect(x, y, x + 1 + next(20), y + 1 + next(20));
            std::vector<VMRect> before;
            for (int i = 0; i < layer.GetTileCount(); i++)
                before.push_back(layer.GetTile(i)->rect);
            // When one tile already holds the whole rectangle, GetBlock reuses it and the list
            // must not change. This case is left before the checks for a new last tile, which
            // don't apply to it.
            bool contained = false;
            for (const VMRect& r : before)
                contained = contained || RectContains(r, rect);
            const VMRect u = ReferenceUnion(before, rect);
            const int index = layer.GetBlock(rect);
            ASSERT_GE(index, 0);
            if (contained) {
                ASSERT_EQ(layer.GetTileCount(), int(before.size()));
                continue;
            }
            // The untouched tiles keep their order, the new one comes last.
            std::vector<VMRect> kept;
            // The union has stopped growing, so a tile is either inside it and merged or doesn't
            // overlap it and is kept.
            for (const VMRect& r : before)
                if (!RectContains(u, r))
                    kept.push_back(r);
            ASSERT_EQ(index, int(kept.size()));
            ASSERT_EQ(layer.GetTileCount(), int(kept.size()) + 1);
            for (size_t i = 0; i < kept.size(); i++)
                ExpectRect(layer.GetTile(int(i))->rect, kept[i].left, kept[i].top, kept[i].right, kept[i].bottom);
            ExpectRect(layer.GetTile(index)->rect, u.left, u.top, u.right, u.bottom);
            // No two tiles may overlap after any call. Otherwise a pixel would have two places to
            // live and a lookup by position would be ambiguous.
            for (int i = 0; i < layer.GetTileCount(); i++)
                for (int j = i + 1; j < layer.GetTileCount(); j++)
                    ASSERT_FALSE(RectsOverlap(layer.GetTile(i)->rect, layer.GetTile(j)->rect));
        }
    }
}

TEST_F(LayerObjectDrawTest, GetBlockFailuresLeaveTheTilesUnchanged)
{
    // In the first row the rectangle itself is 8179 wide, but it overlaps both tiles and the union
    // runs from 0 to 8193. The second row would need a tile of 300 x 20. The last two have a right
    // edge below or equal to the left one.
    struct Row {
        const char* what;
        VMRect rect;
        bool heapLimited;
    } rows[] = {
        {"union 8193 wide", VMRect(5, 0, 8184, 5), false},
        {"heap at its limit", VMRect(5, 5, 300, 20), true},
        {"empty rectangle", VMRect(10, 10, 9, 20), false},
        {"zero-wide rectangle", VMRect(200, 10, 200, 20), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LayerObjectDraw layer(&document, "a", 9000, 100);
        PaintTile(layer, VMRect(0, 0, 10, 10));
        PaintTile(layer, VMRect(8183, 0, 8193, 10));
        // Measured after the tiles are painted, so an allocation left over from a failed call
        // would show as a difference.
        const int64_t used = heap->GetUsed();
        if (row.heapLimited)
            LimitHeapTo(0);
        EXPECT_EQ(layer.GetBlock(row.rect), -1);
        // A limit of 0 means no limit, unlike LimitHeapTo(0), which leaves no room for more.
        heap->SetLimit(0);
        EXPECT_EQ(heap->GetUsed(), used);
        ASSERT_EQ(layer.GetTileCount(), 2);
        ExpectRect(layer.GetTile(0)->rect, 0, 0, 10, 10);
        ExpectRect(layer.GetTile(1)->rect, 8183, 0, 8193, 10);
        // The second tile's pixels are checked as well as its rectangle, because a merge given up
        // halfway could have disturbed them.
        EXPECT_TRUE(SamePixel(*layer.GetTile(1)->GetPixelPointer(VMPoint(8188, 5)), CoordPixel(8188, 5)));
    }
}

TEST_F(LayerObjectDrawTest, CropCutsKeepsAndDrops)
{
    LayerObjectDraw layer(&document, "a", 100, 100);
    PaintTile(layer, VMRect(0, 0, 10, 10));   // cut to (5, 5, 10, 10)
    PaintTile(layer, VMRect(20, 20, 30, 30)); // inside: stays
    PaintTile(layer, VMRect(50, 0, 60, 5));   // outside: dropped
    // Tiles keep canvas coordinates through the crop: the first is cut to its part inside the
    // rectangle and is not shifted to a new origin.
    ASSERT_TRUE(layer.Crop(VMRect(5, 5, 40, 40), false));
    ASSERT_EQ(layer.GetTileCount(), 2);
    ExpectRect(layer.GetTile(0)->rect, 5, 5, 10, 10);
    ExpectRect(layer.GetTile(1)->rect, 20, 20, 30, 30);
    EXPECT_TRUE(SamePixel(*layer.GetTile(0)->GetPixelPointer(VMPoint(7, 8)), CoordPixel(7, 8)));

    // Neither remaining tile reaches this rectangle, so the crop succeeds and leaves an empty
    // layer.
    ASSERT_TRUE(layer.Crop(VMRect(70, 70, 80, 80), false));
    EXPECT_EQ(layer.GetTileCount(), 0);
}

TEST_F(LayerObjectDrawTest, CropWithoutMemoryFails)
{
    LayerObjectDraw layer(&document, "a", 100, 100);
    PaintTile(layer, VMRect(0, 0, 10, 10));
    // Cutting a tile needs memory for the smaller one even though the result takes less. On
    // failure the old tile must still be there at full size.
    LimitHeapTo(0);
    EXPECT_FALSE(layer.Crop(VMRect(5, 5, 40, 40), false));
    ExpectRect(layer.GetTile(0)->rect, 0, 0, 10, 10);
}

TEST_F(LayerObjectDrawTest, MoveThereAndBackRestoresEveryRectangle)
{
    LayerObjectDraw layer(&document, "a", 100, 100);
    PaintTile(layer, VMRect(0, 0, 10, 10));
    PaintTile(layer, VMRect(40, 50, 45, 52));
    // The first tile goes to (-17, 33, -7, 43), wholly off the canvas. A move must neither cut nor
    // drop it, or the way back could not restore it.
    layer.Move(-17, 33);
    ExpectRect(layer.GetTile(1)->rect, 23, 83, 28, 85);
    layer.Move(17, -33);
    ExpectRect(layer.GetTile(0)->rect, 0, 0, 10, 10);
    ExpectRect(layer.GetTile(1)->rect, 40, 50, 45, 52);
}

TEST_F(LayerObjectDrawTest, ThumbnailImageAreaKeepsTheAspect)
{
    // The thumbnail is 56 x 40. A 100 x 50 layer fills the width and is 28 high, so (40 - 28) / 2
    // = 6 rows stay free above. For 57 x 40 the height 39.3 is cut to 39 and the margin to 0. An
    // extreme shape such as 8192 x 1 rounds to an area of no height, and this must not fail.
    struct Row {
        int width, height;
        int left, top, right, bottom;
    } rows[] = {
        {100, 50, 0, 6, 56, 34},  {50, 100, 18, 0, 38, 40}, {56, 40, 0, 0, 56, 40},
        {57, 40, 0, 0, 56, 39},   {8192, 1, 0, 20, 56, 20}, {1, 8192, 28, 0, 28, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        LayerObjectDraw layer(&document, "a", row.width, row.height);
        ASSERT_NE(layer.thumbnail, nullptr);
        ExpectRect(layer.imageArea, row.left, row.top, row.right, row.bottom);
    }
    // A layer made without a size has no thumbnail, so code that uses the pointer must allow for
    // null.
    LayerObjectDraw none(&document);
    EXPECT_EQ(none.thumbnail, nullptr);
}

TEST_F(LayerObjectDrawTest, ThumbnailBackgroundAndRendering)
{
    LayerObjectDraw layer(&document, "a", 100, 50); // image area (0, 6) - (56, 34)
    const uint32_t* t = layer.thumbnail->ReadPixels();
    // Row 0 would be a white square by the pattern; the grey shows that it lies outside the area.
    EXPECT_EQ(t[0], 0xFFC0C0C0u);            // above the area
    EXPECT_EQ(t[6 * 56 + 0], 0xFFFFFFFFu);   // first row of the area: 0 / 8 + 6 / 8 is even
    EXPECT_EQ(t[8 * 56 + 0], 0xFFC0C0C0u);   // row 8, column 0: odd square
    EXPECT_EQ(t[8 * 56 + 8], 0xFFFFFFFFu);
    EXPECT_EQ(t[34 * 56 + 8], 0xFFC0C0C0u);  // below the area

    // An opaque red tile over the whole layer turns the area red and leaves the rest grey.
    const int index = layer.GetBlock(VMRect(0, 0, 100, 50));
    layer.GetTile(index)->Fill(0xFFFF0000);
    // Painting a tile does not count on the thumbnail following by itself: it is brought up to
    // date by this call for the given rectangle.
    layer.UpdateThumbnail(VMRect(0, 0, 100, 50));
    t = layer.thumbnail->ReadPixels();
    EXPECT_EQ(t[6 * 56 + 0], 0xFFFF0000u);
    // Column 55 of row 33 is the last pixel of the area, whose right and bottom edges are
    // exclusive.
    EXPECT_EQ(t[33 * 56 + 55], 0xFFFF0000u);
    EXPECT_EQ(t[5 * 56 + 10], 0xFFC0C0C0u);

    // ClearAll drops the tiles and restores the checkered background in the same step, with no
    // UpdateThumbnail call.
    layer.ClearAll();
    EXPECT_EQ(layer.GetTileCount(), 0);
    t = layer.thumbnail->ReadPixels();
    EXPECT_EQ(t[8 * 56 + 8], 0xFFFFFFFFu);
    EXPECT_EQ(t[8 * 56 + 0], 0xFFC0C0C0u);
}

// The heap hands back a freed large block with its old bytes: an empty layer taking pixels from a
// canvas must end up with exactly those pixels, and where the rectangle passes the canvas, with none.
TEST_F(LayerObjectDrawTest, SetFromARGB32OnAnEmptyLayerLeavesNothingOfAReusedBlock)
{
    constexpr int kWidth = 2048, kHeight = 1024; // 16 MB of tile, which the heap keeps when freed
    std::vector<uint32_t> canvas(size_t(kWidth) * kHeight);
    // Every third pixel has colour but no alpha. The others get at least alpha 1, so both
    // transparent and visible pixels run through the conversion.
    for (size_t i = 0; i < canvas.size(); i++)
        canvas[i] = i % 3 == 0 ? 0x00123456u : uint32_t(i * 2654435761u) | 0x01000000u;
    struct Row {
        const char* what;
        int sourceHeight; // rows of the canvas handed in
    };
    for (const Row& row :
         {Row{"the rectangle inside the canvas", kHeight}, Row{"the rectangle passing it", kHeight / 2}}) {
        SCOPED_TRACE(row.what);
        // Takes a block of the size the tile will need, fills it with a pattern and frees it, so
        // that the layer's tile can be given the same memory with the old bytes still in it.
        void* dirty = AllocPixelMemory(size_t(kWidth) * kHeight * sizeof(KRPixel64));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, size_t(kWidth) * kHeight * sizeof(KRPixel64));
        FreePixelMemory(dirty);
        LayerObjectDraw layer(&document, "a", kWidth, kHeight);
        // In the second case the source has 512 rows and the rectangle 1024, so rows 512 to 1023
        // have no source and must be cleared.
        ASSERT_TRUE(layer.SetFromARGB32(canvas.data(), kWidth, row.sourceHeight, VMRect(0, 0, kWidth, kHeight)));
        ASSERT_EQ(layer.GetTileCount(), 1);
        const ImageBlock* tile = layer.GetTile(0);
        // Counts the wrong pixels and checks once at the end, as over two million of them are
        // compared in each round.
        int wrong = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const KRPixel64 expected = y < row.sourceHeight ? KRPixel64FromColor(canvas[size_t(y) * kWidth + x])
                                                                : KRPixel64{0, 0, 0, 0};
                wrong += !SamePixel(tile->pixels[size_t(y) * kWidth + x], expected);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(LayerObjectDrawTest, GetPixelPointerIsReadOnlyAndMissesAreTransparent)
{
    // Fails the build, not the test, if the pointer becomes writable. A write through it could
    // miss: where no tile lies it points at a pixel that is not part of the layer.
    static_assert(std::is_same_v<decltype(std::declval<LayerObjectDraw&>().GetPixelPointer(VMPoint())),
                                 const KRPixel64*>,
                  "writers use GetBlock");
    LayerObjectDraw layer(&document, "a", 100, 100);
    PaintTile(layer, VMRect(10, 10, 20, 20));
    EXPECT_TRUE(SamePixel(*layer.GetPixel(12, 13), CoordPixel(12, 13)));
    // A miss gives a pointer to a transparent pixel and not null, so callers can read through it
    // without a test.
    const KRPixel64* miss = layer.GetPixelPointer(VMPoint(50, 50));
    EXPECT_TRUE(SamePixel(*miss, KRPixel64{0, 0, 0, 0}));
}

TEST_F(LayerObjectDrawTest, SetChannelWritesAlphaWhateverTheChannel)
{
    LayerObjectDraw layer(&document, "a", 4, 2);
    const uint8_t plane[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Channel 0 is asked for, yet the values go to alpha. Pixel (2, 1) is entry 1 * 4 + 2 = 6 of
    // the plane and holds 7.
    ASSERT_TRUE(layer.SetChannel(0, plane, 4, 2, VMRect(1, 0, 3, 2)));
    ASSERT_EQ(layer.GetTileCount(), 1);
    const KRPixel64* p = layer.GetPixel(2, 1);
    // An 8-bit value goes into the upper byte of a 16-bit channel, so 255 becomes 0xFF00, the full
    // value used throughout these tests.
    EXPECT_EQ(p->a, 7 << 8);
    EXPECT_EQ(p->r, 0);
    uint8_t alpha[8] = {};
    layer.GetChannel(3, alpha, 4, 2, VMRect(0, 0, 4, 2));
    // Columns 0 and 3 lie outside the rectangle given to SetChannel and read as 0, because no tile
    // covers them.
    const uint8_t expected[8] = {0, 2, 3, 0, 0, 6, 7, 0};
    EXPECT_EQ(std::memcmp(alpha, expected, 8), 0);

    LimitHeapTo(0);
    // The tile covers columns 1 and 2, so the full width calls for a larger tile, which the
    // limited heap cannot give.
    EXPECT_FALSE(layer.SetChannel(3, plane, 4, 2, VMRect(0, 0, 4, 2))); // needs a wider tile
}

TEST_F(LayerObjectDrawTest, EraseByMaskOverTheLayersTiles)
{
    LayerObjectDraw layer(&document, "a", 4, 1);
    layer.GetTile(layer.GetBlock(VMRect(0, 0, 4, 1)))->Fill(0xFF102030);
    const uint8_t mask[4] = {255, 128, 0, 255};
    // The mask says how much to take away: 255 clears the alpha, 0 leaves it, and 128 leaves 127 /
    // 255 of it, that is 0x7F00 of 0xFF00.
    layer.EraseByMask(mask, 4, 1, VMRect(0, 0, 3, 1));
    EXPECT_EQ(layer.GetPixel(0, 0)->a, 0);
    EXPECT_EQ(layer.GetPixel(1, 0)->a, 0xFF00 * 127 / 255);
    EXPECT_EQ(layer.GetPixel(2, 0)->a, 0xFF00);
    EXPECT_EQ(layer.GetPixel(3, 0)->a, 0xFF00); // outside the rectangle
}

TEST_F(LayerObjectDrawTest, BoundsFromTilesOrContent)
{
    LayerObjectDraw layer(&document, "a", 100, 100);
    layer.GetBlock(VMRect(10, 10, 20, 20));
    layer.GetBlock(VMRect(50, 5, 60, 8));
    ImageBlock* tile = layer.GetTile(0);
    // The smallest alpha there is. Content means any alpha above 0, so this one pixel makes up the
    // content bounds.
    tile->GetPixelPointer(VMPoint(12, 15))->a = 1;
    struct Row {
        bool fromTiles, inclusive;
        int left, top, right, bottom;
    } rows[] = {
        {true, false, 10, 5, 60, 20},
        {true, true, 10, 5, 59, 19},
        {false, false, 12, 15, 13, 16},
        {false, true, 12, 15, 12, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fromTiles << row.inclusive);
        // Starts unset, so the result is the bounds alone. Inclusive bounds name the last column
        // and row, hence 59 and 19 in place of 60 and 20.
        VMRect r;
        layer.GetBounds(r, row.fromTiles, row.inclusive);
        ExpectRect(r, row.left, row.top, row.right, row.bottom);
    }
    VMRect wider(0, 0, 11, 11); // a set rectangle is widened, not replaced
    layer.GetBounds(wider, false, false);
    ExpectRect(wider, 0, 0, 13, 16);
}

TEST_F(LayerObjectDrawTest, PastePixelsProtectOnlyWhereTheLayerAsks)
{
    const int w = 8, h = 8;
    std::vector<KRPixel64> src(w * h, KRPixel64{0, 0, 0, 0});
    // One opaque red pixel on a clear source: (3, 3) shows what pasting does, and (4, 4) shows
    // that clear source pixels change nothing.
    src[3 * w + 3] = KRPixel64{0xFF00, 0, 0, 0xFF00};
    for (int protectOpacity = 0; protectOpacity < 2; protectOpacity++) {
        SCOPED_TRACE(protectOpacity);
        LayerObjectDraw layer(&document, "a", w, h);
        layer.protectOpacity = uint8_t(protectOpacity);
        layer.GetTile(layer.GetBlock(VMRect(0, 0, 8, 8)))->Fill(0x80000000);
        ASSERT_TRUE(layer.PasteImage(src.data(), w, h, false, nullptr, VMRect()));
        EXPECT_EQ(layer.GetPixel(3, 3)->r, 0xFF00);
        // With protection the colour turns red but the alpha stays at the layer's 0x8000; without
        // it the alpha rises to that of the pasted pixel.
        EXPECT_EQ(layer.GetPixel(3, 3)->a, protectOpacity ? 0x8000 : 0xFF00);
        EXPECT_EQ(layer.GetPixel(4, 4)->a, 0x8000);
    }
    LayerObjectDraw empty(&document, "b", w, h);
    std::vector<KRPixel64> clear(w * h, KRPixel64{0, 0, 0, 0});
    // A wholly clear source is a success that makes no tile, so pasting nothing costs an empty
    // layer no memory.
    EXPECT_TRUE(empty.PasteImage(clear.data(), w, h, false, nullptr, VMRect()));
    EXPECT_EQ(empty.GetTileCount(), 0);
    LimitHeapTo(0);
    // Here the source has a visible pixel in the rectangle, so the empty layer needs a tile, and
    // without memory the paste must report failure.
    EXPECT_FALSE(empty.PastePixels(src.data(), w, h, VMRect(0, 0, 4, 4), false, nullptr, VMRect(), true));
}

// A 6 x 4 canvas with one tile over columns 0 and 1; the composite starts transparent.
class LayerCompositeTest : public LayerObjectDrawTest {
protected:
    static constexpr int W = 6, H = 4;
    void SetUp() override
    {
        // The base sets up the document the layer is made for, so it runs first. TearDown goes the
        // other way and deletes the layer before the document's fixture is taken down.
        LayerObjectDrawTest::SetUp();
        layer = new LayerObjectDraw(&document, "a", W, H);
        layer->GetTile(layer->GetBlock(VMRect(0, 0, 2, 4)))->Fill(0x80FF0000);
        layer->opacity = 50;
        // The value 7 is none that these composites write, so a byte that is still 7 was not
        // touched.
        planes.assign(2 * W * H, 7);
        dst.assign(W * H, KRPixel64{0, 0, 0, 0});
        overlay.assign(W * H, KRPixel64{0, 0xFF00, 0, 0xFF00});
    }
    void TearDown() override
    {
        delete layer;
        LayerObjectDrawTest::TearDown();
    }
    const KRPixel64& At(int x, int y) { return dst[y * W + x]; }

    LayerObjectDraw* layer = nullptr;
    std::vector<uint8_t> planes; // mark plane, then clip plane
    std::vector<KRPixel64> dst;
    std::vector<KRPixel64> overlay;
};

TEST_F(LayerCompositeTest, MarkPlaneEndsWhereNoTileLay)
{
    layer->Composite(dst.data(), W, H, VMRect(1, 0, 5, 3), planes.data(), 1, 0, nullptr, false, nullptr, VMRect(),
                     false);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const bool inClip = x >= 1 && x < 5 && y < 3;
            // Inside the clip the tile clears its columns to 0 and the rest keeps 255, which tells
            // a caller where nothing was drawn. Outside the clip the plane is left alone.
            const uint8_t expected = !inClip ? 7 : (x < 2 ? 0 : 255);
            EXPECT_EQ(planes[y * W + x], expected) << x << "," << y;
        }
    }
    EXPECT_NEAR(At(1, 1).a, 0x8000 * 50 / 100, 1);
    EXPECT_EQ(At(0, 1).a, 0); // outside the clip
}

TEST_F(LayerCompositeTest, FlagBitsOfTheComposite)
{
    // The opaque overlay covers the tile, so at opacity 50 the alpha is 0x7F80 and its upper byte
    // 0x7F is what the clip plane records. Under protection the overlay takes the tile's alpha
    // 0x8000, halved to 0x4000, and draws nothing where no tile lies.
    struct Row {
        const char* what;
        int flags;
        bool protect;
        uint16_t tileAlpha;    // at (1, 1), where the tile lies
        uint16_t overlayAlpha; // at (3, 1), where it does not
        uint8_t clipPlane;     // at (1, 1)
    } rows[] = {
        {"plain: overlay where no tile lay", 1, false, 0xFF00 * 50 / 100, 0xFF00 * 50 / 100, 7},
        {"bit 1 writes alpha to the clip plane", 3, false, 0xFF00 * 50 / 100, 0xFF00 * 50 / 100, 0x7F},
        {"0x10000 shows only the overlay", 0x10001, false, 0xFF00 * 50 / 100, 0xFF00 * 50 / 100, 7},
        {"0x20000 uses opacity 100", 0x20001, false, 0xFF00, 0xFF00, 7},
        {"protect: no overlay where no tile lay", 1, true, 0x8000 * 50 / 100, 0, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Composite draws onto what is already there, so both buffers must be reset or the rows
        // would add up.
        dst.assign(W * H, KRPixel64{0, 0, 0, 0});
        planes.assign(2 * W * H, 7);
        layer->protectOpacity = row.protect;
        layer->Composite(dst.data(), W, H, VMRect(0, 0, W, H), planes.data(), row.flags, 0, overlay.data(), false,
                         nullptr, VMRect(), row.protect);
        EXPECT_NEAR(At(1, 1).a, row.tileAlpha, 1);
        EXPECT_NEAR(At(3, 1).a, row.overlayAlpha, 1);
        // The clip plane follows the mark plane, so pixel (1, 1) is found W * H entries further
        // on.
        EXPECT_EQ(planes[W * H + 1 * W + 1], row.clipPlane);
        if (row.flags & 0x10000)
            EXPECT_EQ(At(1, 1).r, 0); // the tile's red did not take part
    }
}

TEST_F(LayerCompositeTest, ProtectAddsBit3ToTheTileFlags)
{
    // Bit 3 keeps the tile's alpha under the overlay: a half-transparent tile stays half transparent.
    layer->protectOpacity = 1;
    layer->opacity = 100;
    layer->Composite(dst.data(), W, H, VMRect(0, 0, W, H), planes.data(), 1, 0, overlay.data(), false, nullptr,
                     VMRect(), true);
    EXPECT_NEAR(At(0, 0).a, 0x8000, 1);
    // Colour is not multiplied by alpha: green is at its full value although the pixel is half
    // transparent.
    EXPECT_NEAR(At(0, 0).g, 0xFF00, 1);
    dst.assign(W * H, KRPixel64{0, 0, 0, 0});
    // The layer's own protectOpacity is still 1 in this second call, so it is the last argument
    // that decides between the two results.
    layer->Composite(dst.data(), W, H, VMRect(0, 0, W, H), planes.data(), 1, 0, overlay.data(), false, nullptr,
                     VMRect(), false);
    EXPECT_EQ(At(0, 0).a, 0xFF00);
}

// The overlay where no tile lies is laid in the gaps between staggered tiles: none may be missed, and
// the mark plane ends 0 from the clip's top-left corner to the plane's edges, or with 0x40000 (a caller
// compositing one area in strips) inside the clip only.
TEST_F(LayerObjectDrawTest, OverlayFillsEveryGapBetweenTiles)
{
    constexpr int w = 12, h = 10;
    LayerObjectDraw layer(&document, "tiles", w, h);
    // The tiles start and end on different rows, so the gaps change along the height. The last one
    // also reaches beyond the clip at the top and the right.
    const VMRect tileRects[] = {VMRect(1, 1, 4, 4), VMRect(6, 2, 9, 6), VMRect(2, 6, 5, 9), VMRect(10, 0, 12, 3)};
    for (const VMRect& r : tileRects)
        layer.GetTile(layer.GetBlock(r))->Fill(0xFFFF0000);
    ASSERT_EQ(layer.GetTileCount(), 4);
    layer.opacity = 100;
    const VMRect clip(1, 1, 11, 9);
    const KRPixel64 green{0, 0xFF00, 0, 0xFF00};
    for (const int flags : {1, 0x40001}) {
        SCOPED_TRACE(flags);
        std::vector<KRPixel64> dst(w * h, KRPixel64{0, 0, 0, 0});
        std::vector<KRPixel64> overlay(w * h, green);
        std::vector<uint8_t> planes(2 * w * h, 7);
        layer.Composite(dst.data(), w, h, clip, planes.data(), flags, 0, overlay.data(), false, nullptr, VMRect(),
                        false);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                const KRPixel64& p = dst[y * w + x];
                EXPECT_EQ(p.g, inClip ? 0xFF00 : 0);
                // The overlay is opaque and covers the red tiles, so a red value would mean that a
                // tile was drawn over it or the overlay missed a pixel.
                EXPECT_EQ(p.r, 0);
                EXPECT_EQ(p.a, inClip ? 0xFF00 : 0);
                // Pixel (11, 9) shows the difference: it lies right of and below the clip, and is
                // cleared with flags 1 but still 7 with 0x40001.
                const bool cleared = flags == 1 ? x >= clip.left && y >= clip.top : inClip;
                EXPECT_EQ(planes[y * w + x], cleared ? 0 : 7);
            }
        }
    }
}

// The same pixels held in one small tile or in a canvas-sized tile of transparent black around it
// composite to the same bytes, overlay, selection, opacity and blend mode included: where no tile lies
// the layer is transparent black, not a different road. The overlay over untiled parts once skipped the
// selection and blended through other arithmetic, so a stroke's source depended on the tiling.
TEST_F(LayerObjectDrawTest, CompositeGivesTheSameBytesWhateverTheTiling)
{
    constexpr int w = 23, h = 17;
    const VMRect content(4, 3, 15, 11);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto randomPixel = [&]() {
        // A quarter of the pixels is fully transparent but still has colour, a quarter is opaque,
        // and the rest has any alpha up to 0xFF00.
        const uint32_t kind = next() % 4;
        const uint16_t a = kind == 0 ? 0 : kind == 1 ? 0xFF00 : uint16_t(next() % 0xFF01);
        return KRPixel64{uint16_t(next() % 0xFF01), uint16_t(next() % 0xFF01), uint16_t(next() % 0xFF01), a};
    };
    std::vector<KRPixel64> pixels(w * h, KRPixel64{0, 0, 0, 0});
    for (int y = content.top; y < content.bottom; y++)
        for (int x = content.left; x < content.right; x++)
            pixels[y * w + x] = randomPixel();
    LayerObjectDraw small(&document, "small", w, h);
    LayerObjectDraw whole(&document, "whole", w, h);
    // The first layer gets a tile for the content rectangle alone, the second one tile for the
    // whole canvas. Outside the content the second holds transparent black.
    ASSERT_TRUE(small.CopyFromBuffer(pixels.data(), VMRect(0, 0, w, h), content));
    ASSERT_TRUE(whole.CopyFromBuffer(pixels.data(), VMRect(0, 0, w, h), VMRect(0, 0, w, h)));
    std::vector<KRPixel64> overlay(w * h), background(w * h);
    for (KRPixel64& p : overlay)
        p = randomPixel();
    for (KRPixel64& p : background)
        p = randomPixel();
    std::vector<uint8_t> selection(w * h);
    // About a third of the mask is 0, two ninths are 255 and the rest is anything, so unselected,
    // fully and partly selected pixels all occur.
    for (uint8_t& m : selection)
        m = uint8_t(next() % 3 == 0 ? 0 : next() % 3 == 0 ? 255 : next() & 0xFF);
    const VMRect selectionBounds(2, 1, w - 3, h - 2); // inclusive

    struct Row {
        const char* name;
        int flags;
        bool withOverlay;
        bool erases;
        bool selected;
        bool protect;
        int opacity;
        int mode;
    };
    const Row rows[] = {
        {"no overlay", 1, false, false, false, false, 100, kKRBlendNormal},
        {"overlay", 1, true, false, false, false, 100, kKRBlendNormal},
        {"overlay at 60 %", 1, true, false, false, false, 60, kKRBlendNormal},
        {"overlay in a selection", 1, true, false, true, false, 100, kKRBlendNormal},
        {"overlay in a selection, multiply at 70 %", 1, true, false, true, false, 70, kKRBlendMultiply},
        {"overlay recording alpha, screen", 3, true, false, false, false, 100, kKRBlendScreen},
        {"overlay at full opacity in a selection", 0x20001, true, false, true, false, 40, kKRBlendNormal},
        {"only the overlay", 0x10001, true, false, true, false, 80, kKRBlendNormal},
        {"erasing overlay", 1, true, true, true, false, 100, kKRBlendNormal},
        {"protected", 1, true, false, true, true, 100, kKRBlendNormal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<KRPixel64> results[2];
        std::vector<uint8_t> clipPlanes[2];
        LayerObjectDraw* layers[2] = {&small, &whole};
        for (int k = 0; k < 2; k++) {
            LayerObjectDraw& layer = *layers[k];
            layer.opacity = row.opacity;
            layer.blendMode = row.mode;
            layer.protectOpacity = row.protect;
            // Both layers start from the same background and fresh planes, so a difference can
            // come from the tiling alone.
            results[k] = background;
            std::vector<uint8_t> planes(2 * w * h, 0);
            layer.Composite(results[k].data(), w, h, VMRect(1, 1, w - 1, h - 1), planes.data(), row.flags, 0,
                            row.withOverlay ? overlay.data() : nullptr, row.erases,
                            row.selected ? selection.data() : nullptr, selectionBounds, row.protect);
            // Only the clip plane is compared. The mark plane records where tiles lay, so it may
            // rightly differ between the two layers.
            clipPlanes[k].assign(planes.begin() + w * h, planes.end());
        }
        int differing = 0;
        for (int i = 0; i < w * h; i++)
            differing += SamePixel(results[0][i], results[1][i]) ? 0 : 1;
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(clipPlanes[0], clipPlanes[1]);
    }
}

TEST_F(LayerObjectDrawTest, CloneCopiesTilesAttributesAndThumbnail)
{
    LayerObjectDraw layer(&document, "orig", 30, 20);
    PaintTile(layer, VMRect(2, 3, 12, 9));
    layer.UpdateThumbnail(VMRect(0, 0, 30, 20));
    layer.blendMode = 4;
    layer.group = 2;
    layer.pivotSet = 1;
    layer.pivotX = 1.5f;
    // Taken with the original complete, so that deleting the copy must bring the heap back to
    // exactly this amount.
    const int64_t used = heap->GetUsed();

    // A width and height of 0 keep the layer's own size, and the first argument asks for the
    // pixels to be copied too.
    auto* copy = static_cast<LayerObjectDraw*>(layer.Clone(true, false, false, 0, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uniqueId, layer.uniqueId);
    EXPECT_EQ(copy->blendMode, 4);
    EXPECT_EQ(copy->group, 2);
    EXPECT_EQ(copy->pivotX, 1.5f);
    EXPECT_EQ(copy->width, 30);
    ASSERT_EQ(copy->GetTileCount(), 1);
    // The copy has tile memory of its own, so painting on one layer cannot change the other.
    EXPECT_NE(copy->GetTile(0)->pixels, layer.GetTile(0)->pixels);
    EXPECT_TRUE(SamePixel(*copy->GetPixel(5, 5), CoordPixel(5, 5)));
    EXPECT_EQ(std::memcmp(copy->thumbnail->ReadPixels(), layer.thumbnail->ReadPixels(), 56 * 40 * 4), 0);
    delete copy;
    EXPECT_EQ(heap->GetUsed(), used);

    LimitHeapTo(0);
    // Without memory for the tiles the clone is null and not a layer with part of its pixels.
    EXPECT_EQ(layer.Clone(true, false, false, 0, 0), nullptr);
    heap->SetLimit(0);
    // Without pixels the clone has no tiles. The width is replaced by 60, while the height given
    // as 0 is still taken from the layer.
    copy = static_cast<LayerObjectDraw*>(layer.Clone(false, false, false, 60, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 60);
    EXPECT_EQ(copy->height, 20);
    EXPECT_EQ(copy->GetTileCount(), 0);
    delete copy;
}

TEST_F(LayerObjectDrawTest, CompositeToLayerDrawsIntoATargetTile)
{
    LayerObjectDraw source(&document, "s", 10, 10);
    source.GetTile(source.GetBlock(VMRect(2, 2, 6, 6)))->Fill(0xFF00FF00);
    source.opacity = 100;
    LayerObjectDraw target(&document, "t", 10, 10);
    // The target gets one tile of exactly the given rectangle. (3, 3) lies in both it and the
    // source tile and turns green, while (1, 1) lies in the rectangle but not in the source tile
    // and stays clear.
    ASSERT_TRUE(source.CompositeToLayer(&target, VMRect(0, 0, 4, 4), true, nullptr, 0, 0));
    ASSERT_EQ(target.GetTileCount(), 1);
    ExpectRect(target.GetTile(0)->rect, 0, 0, 4, 4);
    EXPECT_EQ(target.GetPixel(3, 3)->g, 0xFF00);
    EXPECT_EQ(target.GetPixel(1, 1)->a, 0);
    EXPECT_EQ(target.GetPixel(5, 5)->a, 0); // outside the rectangle
}

} // namespace
