/*
 * These tests check ImageBlock, a tile of 8-byte pixels that stands at a rectangle of the canvas.
 * Left and top belong to the rectangle, right and bottom do not, and callers address pixels by
 * canvas position. Many tests paint a tile with values that depend on the position, run one
 * operation and compare pixel by pixel, so a copy shifted by a single pixel shows. Others limit or
 * measure the fixture's heap to check failed allocations, or send a tile through a memory file and
 * back.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/ImageBlock.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"

namespace {

// It adds nothing to DocumentTest and just gives these tests a suite name of their own.
class ImageBlockTest : public DocumentTest {};

// Fills a tile with CoordPixel of its canvas coordinates.
void Paint(ImageBlock& tile)
{
    // The loops stay inside the tile's rectangle because GetPixelPointer gives null outside it;
    // the tile must also have pixels.
    for (int y = tile.rect.top; y < tile.rect.bottom; y++)
        for (int x = tile.rect.left; x < tile.rect.right; x++)
            *tile.GetPixelPointer(VMPoint(x, y)) = CoordPixel(x, y);
}

// The side length decides, not the position: the rectangle from -5 to 8187 is 8192 wide and
// accepted. Empty and reversed rectangles get no pixels, and neither does a side of 8193.
TEST_F(ImageBlockTest, PixelsOnlyForSidesOneTo8192)
{
    struct Row {
        VMRect rect;
        bool pixels;
    } rows[] = {
        {VMRect(0, 0, 1, 1), true},          {VMRect(-5, 3, 8187, 4), true},  {VMRect(0, 0, 1, 8192), true},
        {VMRect(0, 0, 8193, 1), false},      {VMRect(0, 0, 0, 5), false},     {VMRect(0, 0, 5, 0), false},
        {VMRect(10, 10, 5, 20), false},      {VMRect(0, 0, 1, 8193), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rect.right);
        // Taken before the tile exists, so a refused rectangle must leave the heap exactly as it
        // was.
        const int64_t used = heap->GetUsed();
        ImageBlock tile(row.rect);
        EXPECT_EQ(tile.HasPixels(), row.pixels);
        if (row.pixels)
            EXPECT_TRUE(tile.pixels[0].a == 0 && tile.pixels[0].r == 0); // zeroed: transparent black
        else
            EXPECT_EQ(heap->GetUsed(), used);
    }
}

// A tile that cannot get its memory is still constructed, so callers have to ask HasPixels before
// using it.
TEST_F(ImageBlockTest, NoHeapMemoryGivesNoPixels)
{
    LimitHeapTo(100);
    ImageBlock tile(VMRect(0, 0, 10, 10)); // 800 bytes
    EXPECT_FALSE(tile.HasPixels());
}

TEST_F(ImageBlockTest, ClearRectTouchesOnlyTheOverlap)
{
    ImageBlock tile(VMRect(10, 10, 14, 14));
    Paint(tile);
    tile.ClearRect(VMRect(0, 0, 10, 100), 0); // touches the left edge only
    // The overlap with the tile is columns 12 and 13 of row 12; the rectangle's far right side
    // must not wrap into the next row.
    tile.ClearRect(VMRect(12, 12, 100, 13), 0xFF0000FF);
    for (int y = 10; y < 14; y++) {
        for (int x = 10; x < 14; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const KRPixel64 expected = (y == 12 && x >= 12) ? KRPixel64FromColor(0xFF0000FF) : CoordPixel(x, y);
            EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(x, y)), expected));
        }
    }
    // Column 14 is the tile's right edge, which is already outside, so the answer is null.
    EXPECT_EQ(tile.GetPixelPointer(VMPoint(14, 10)), nullptr);
}

TEST_F(ImageBlockTest, CopyFromAndCloneKeepCanvasPositions)
{
    ImageBlock source(VMRect(5, 5, 15, 15));
    Paint(source);
    // The two tiles share columns 10 to 14 and rows 5 to 9. The 25 pixels there must be copied,
    // and the rest of the target keeps its initial zeros.
    ImageBlock target(VMRect(10, 0, 20, 10));
    target.CopyFrom(&source);
    for (int y = 0; y < 10; y++) {
        for (int x = 10; x < 20; x++) {
            const bool inside = x < 15 && y >= 5;
            const KRPixel64 expected = inside ? CoordPixel(x, y) : KRPixel64{0, 0, 0, 0};
            ASSERT_TRUE(SamePixel(*target.GetPixelPointer(VMPoint(x, y)), expected)) << x << "," << y;
        }
    }
    ImageBlock* copy = source.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy->pixels, source.pixels, source.GetPixelBytes()), 0);
    ExpectRect(copy->rect, 5, 5, 15, 15);
    // The clone belongs to the caller.
    delete copy;

    // With no room for the pixels Clone returns null, not a tile without pixels.
    LimitHeapTo(10);
    EXPECT_EQ(source.Clone(), nullptr);
}

// With true the right and bottom name the last painted pixel, with false they lie one past it. A
// tile without painted pixels gives 0, 0, -1, -1 in both modes, so callers must test for that
// before using the rectangle.
TEST_F(ImageBlockTest, ContentBoundsInBothEdgeModes)
{
    ImageBlock tile(VMRect(-3, 4, 20, 30));
    VMRect r;
    tile.GetContentBounds(r, true);
    ExpectRect(r, 0, 0, -1, -1);
    tile.GetContentBounds(r, false);
    ExpectRect(r, 0, 0, -1, -1);

    // An alpha of 1 out of 16 bits already counts as content, so the bounds become 7, 9 to 7, 9,
    // or 7, 9 to 8, 10 in the other mode.
    tile.GetPixelPointer(VMPoint(7, 9))->a = 1;
    tile.GetContentBounds(r, true);
    ExpectRect(r, 7, 9, 7, 9);
    tile.GetContentBounds(r, false);
    ExpectRect(r, 7, 9, 8, 10);
    // The second pixel sits in the tile's first column and last row. It stretches the bounds to
    // the left and downwards, while the top 9 and the right 8 still come from the first pixel.
    tile.GetPixelPointer(VMPoint(-3, 29))->a = 0xFF00;
    tile.GetContentBounds(r, false);
    ExpectRect(r, -3, 9, 8, 30);
}

// Alpha is multiplied by (255 - mask) / 255, so 0 keeps the pixel and 255 clears it. Colour stays
// as it is even where alpha reaches 0, since it is not stored premultiplied.
TEST_F(ImageBlockTest, EraseByMaskScalesAlphaAndKeepsColour)
{
    ImageBlock tile(VMRect(1, 0, 5, 1));
    const uint8_t mask[6] = {0, 0, 255, 128, 1, 0}; // canvas row 0, stride 6
    for (int x = 1; x < 5; x++)
        *tile.GetPixelPointer(VMPoint(x, 0)) = KRPixel64{0x1200, 0x3400, 0x5600, 0xFF00};
    // The mask is indexed by canvas column, so the tile's first pixel reads mask[1]. The rectangle
    // is larger than the mask and the tile, and has to be cut to both.
    tile.EraseByMask(mask, 6, 1, VMRect(0, 0, 100, 100));
    // The mask value 128 leaves 0xFF00 x 127 / 255 = 0x7F00, and 1 leaves 0xFE00.
    const uint16_t expected[4] = {0xFF00, 0, uint16_t(0xFF00 * 127 / 255), uint16_t(0xFF00 * 254 / 255)};
    for (int x = 1; x < 5; x++) {
        SCOPED_TRACE(x);
        const KRPixel64& p = *tile.GetPixelPointer(VMPoint(x, 0));
        EXPECT_EQ(p.a, expected[x - 1]);
        EXPECT_EQ(p.r, 0x1200);
        EXPECT_EQ(p.b, 0x5600);
    }
}

TEST_F(ImageBlockTest, SetChannelAndGetChannelAtCanvasPositions)
{
    // A 4 x 3 canvas plane; the tile covers columns 2 to 5, so only 2 and 3 are inside the plane.
    ImageBlock tile(VMRect(2, 1, 6, 3));
    uint8_t plane[12];
    // Each plane byte has its own value, from 0 to 110, so reading a wrong row or column shows.
    for (int i = 0; i < 12; i++)
        plane[i] = uint8_t(10 * i);
    struct Row {
        int channel;
        size_t offset; // of the u16 channel within KRPixel64
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        // Clearing the tile first removes the channel written by the previous row, which the check
        // of the other channels would otherwise find.
        tile.Fill(0);
        tile.SetChannel(row.channel, plane, 4, 3, VMRect(0, 0, 100, 100));
        for (int y = 1; y < 3; y++) {
            for (int x = 2; x < 6; x++) {
                // The pixel is read as four 16-bit values so that a channel can be picked by its
                // offset.
                const uint16_t* c = reinterpret_cast<const uint16_t*>(tile.GetPixelPointer(VMPoint(x, y)));
                // A plane byte becomes the high byte of the channel: the pixel at (2, 1) takes
                // plane[6] = 60, stored as 0x3C00. Columns 4 and 5 lie beyond the plane and stay
                // 0.
                const uint16_t expected = x < 4 ? uint16_t(plane[y * 4 + x] << 8) : 0;
                EXPECT_EQ(c[row.offset], expected) << x << "," << y;
                for (size_t k = 0; k < 4; k++)
                    if (k != row.offset)
                        EXPECT_EQ(c[k], 0);
            }
        }
        // Reading back takes the high byte again and gives the same values. Plane bytes the tile
        // does not cover, here row 0 and columns 0 and 1, must stay untouched.
        uint8_t back[12] = {};
        tile.GetChannel(row.channel, back, 4, 3, VMRect(0, 0, 100, 100));
        for (int i = 0; i < 12; i++) {
            const int x = i % 4, y = i / 4;
            EXPECT_EQ(back[i], (y >= 1 && x >= 2) ? plane[i] : 0) << i;
        }
    }
}

// The search covers the point plus and minus the radius, both ends included. Around (12, 12) with
// radius 2 that is 10 to 14, which just reaches the pixel at (10, 10); around (13, 12) it starts
// at column 11 and misses it.
TEST_F(ImageBlockTest, HasOpaqueNearLooksInTheClosedSquare)
{
    ImageBlock tile(VMRect(0, 0, 20, 20));
    tile.GetPixelPointer(VMPoint(10, 10))->a = 0x8000;
    EXPECT_TRUE(tile.HasOpaqueNear(VMPoint(12, 12), 2, 0x7FFF));
    EXPECT_FALSE(tile.HasOpaqueNear(VMPoint(13, 12), 2, 0x7FFF));
    EXPECT_FALSE(tile.HasOpaqueNear(VMPoint(12, 12), 2, 0x8000)); // above the threshold, not at it
    // The square from 35 to 45 lies wholly outside the tile, so the answer is false even with
    // threshold 0.
    EXPECT_FALSE(tile.HasOpaqueNear(VMPoint(40, 40), 5, 0));
}

TEST_F(ImageBlockTest, WriteAndReadRoundTrip)
{
    ImageBlock source(VMRect(3, 4, 6, 6));
    Paint(source);
    KRMemoryFile* file = KRCreateMemoryFile(256);
    ASSERT_TRUE(source.Write(file));
    // A record is the rectangle as four 32-bit numbers, then the pixels: 16 + 48 = 64 bytes here.
    EXPECT_EQ(file->GetSize(), 16 + 3 * 2 * 8);
    file->Rewind();
    EXPECT_EQ(file->ReadInt32(0), 3);
    EXPECT_EQ(file->ReadInt32(0), 4);
    EXPECT_EQ(file->ReadInt32(0), 6);
    EXPECT_EQ(file->ReadInt32(0), 6);

    // A record at another place of the same size reads into the tile, which keeps its own place.
    ImageBlock target(VMRect(100, 100, 103, 102));
    // The buffer is released and the pointer cleared, so Read has to allocate a new one; a pointer
    // left set would refer to freed memory.
    FreePixelMemory(target.pixels);
    target.pixels = nullptr;
    // Reading the rectangle moved the file position, and Read expects to start at the beginning of
    // the record.
    file->Rewind();
    ASSERT_TRUE(target.Read(file));
    EXPECT_EQ(std::memcmp(target.pixels, source.pixels, source.GetPixelBytes()), 0);
    ExpectRect(target.rect, 100, 100, 103, 102);
    delete file;
}

// Read compares the record's size with the tile's and must return false on a mismatch or when the
// data ends early. In each case the tile stays without pixels and nothing remains allocated.
TEST_F(ImageBlockTest, ReadOfAMismatchedOrShortRecordAllocatesNothing)
{
    ImageBlock source(VMRect(0, 0, 4, 2));
    Paint(source);
    KRMemoryFile* wide = KRCreateMemoryFile(256);
    ASSERT_TRUE(source.Write(wide));
    // The 4 x 2 record takes 16 + 64 = 80 bytes. The 12-byte row therefore ends inside the
    // rectangle, and the last row lacks a single byte of the pixels.
    const int64_t size = wide->GetSize();
    struct Row {
        const char* what;
        VMRect tileRect;
        int64_t bytes; // of the record offered
    } rows[] = {
        {"wider record", VMRect(0, 0, 3, 2), size},
        {"taller record", VMRect(0, 0, 4, 1), size},
        {"short rectangle", VMRect(0, 0, 4, 2), 12},
        {"short pixels", VMRect(0, 0, 4, 2), size - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ImageBlock tile(row.tileRect);
        FreePixelMemory(tile.pixels);
        tile.pixels = nullptr;
        // Measured after the free and before the file is opened, so a buffer that Read allocates
        // and forgets on failure shows as a difference.
        const int64_t used = heap->GetUsed();
        // The file is opened on the buffer of the full record, which is why that record is deleted
        // after the loop.
        KRMemoryFile* file = KROpenMemoryFile(wide->GetBuffer(), uint32_t(row.bytes));
        EXPECT_FALSE(tile.Read(file));
        EXPECT_EQ(tile.pixels, nullptr);
        EXPECT_EQ(heap->GetUsed(), used);
        delete file;
    }
    delete wide;
}

// The last argument protects alpha. Opaque red pasted over half-transparent green gives red in
// both cases, but alpha stays 0x8000 with protection and becomes 0xFF00 without it. The pixel at
// (4, 4) lies just outside the first rectangle and keeps its green.
TEST_F(ImageBlockTest, PasteCompositesOrCopiesAndProtectKeepsAlpha)
{
    const int w = 8, h = 8;
    std::vector<KRPixel64> src(w * h, KRPixel64{0xFF00, 0, 0, 0xFF00});
    ImageBlock tile(VMRect(2, 2, 6, 6));
    for (int i = 0; i < 16; i++)
        tile.pixels[i] = KRPixel64{0, 0xFF00, 0, 0x8000};

    tile.Paste(src.data(), w, h, VMRect(0, 0, 4, 4), 0, nullptr, false, nullptr, VMRect(), true);
    EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(3, 3)), KRPixel64{0xFF00, 0, 0, 0x8000}));
    EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(4, 4)), KRPixel64{0, 0xFF00, 0, 0x8000}));

    tile.Paste(src.data(), w, h, VMRect(4, 4, 8, 8), 0, nullptr, false, nullptr, VMRect(), false);
    EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(5, 5)), KRPixel64{0xFF00, 0, 0, 0xFF00}));

    // The source buffer starts at canvas (0, 0), so canvas (5, 2) is index 2 x 8 + 5 = 21. With -1
    // in place of 0 the pixel is copied as it is, not composited.
    src[2 * w + 5] = CoordPixel(5, 2);
    tile.Paste(src.data(), w, h, VMRect(5, 2, 6, 3), -1, nullptr, false, nullptr, VMRect(), false);
    EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(5, 2)), CoordPixel(5, 2)));
}

TEST_F(ImageBlockTest, DrawToCopiesIntoTheDestinationRectangle)
{
    ImageBlock tile(VMRect(0, 0, 6, 6));
    Paint(tile);
    // The destination is a 4 x 4 buffer standing at canvas (3, 3); the clip leaves column 6 out.
    std::vector<KRPixel64> dst(16, KRPixel64{1, 1, 1, 1});
    // Tile, destination and clip share columns 3 to 5 and rows 3 to 5. Canvas (3, 3) lands at
    // index 0 and (5, 5) at index 10; the other entries must keep their 1s.
    tile.DrawTo(dst.data(), VMRect(3, 3, 7, 7), VMRect(0, 0, 6, 100), -1, 100, nullptr, 0, 0, 0, 0);
    for (int y = 3; y < 7; y++) {
        for (int x = 3; x < 7; x++) {
            const bool inside = x < 6 && y < 6;
            const KRPixel64 expected = inside ? CoordPixel(x, y) : KRPixel64{1, 1, 1, 1};
            EXPECT_TRUE(SamePixel(dst[(y - 3) * 4 + (x - 3)], expected)) << x << "," << y;
        }
    }
}

// A 4 x 2 canvas mask under tiles that reach past it on every side, or lie beside it: alpha is weighted where the
// mask lies, kept beyond it, and the colour copied everywhere. The destination stands at canvas (-7, -2) and the
// clip leaves column 6 out.
TEST_F(ImageBlockTest, CopyWeightedToWeightsOnlyOverTheMask)
{
    // The first tile contains the whole mask, the second lies to the right of it and the third to
    // the left. The last two must be copied with unchanged alpha, without reading the mask at a
    // column it does not have.
    const VMRect tiles[] = {VMRect(-2, -1, 7, 4), VMRect(5, 0, 7, 2), VMRect(-6, 0, -1, 2)};
    uint8_t mask[8];
    // The values run from 17 to 220 without repeating, and neither 0 nor 255 occurs, so each
    // weight changes the alpha in its own way.
    for (int i = 0; i < 8; i++)
        mask[i] = uint8_t(17 + 29 * i);
    const VMRect dstRect(-7, -2, 7, 4);
    const KRPixel64 untouched = {1, 1, 1, 1};
    for (const VMRect& area : tiles) {
        SCOPED_TRACE(testing::Message() << "tile from " << area.left << "," << area.top);
        ImageBlock tile(area);
        Paint(tile);
        std::vector<KRPixel64> dst(size_t(dstRect.GetWidth()) * dstRect.GetHeight(), untouched);
        tile.CopyWeightedTo(dst.data(), dstRect, VMRect(-100, -100, 6, 100), mask, 4, 2);
        for (int y = dstRect.top; y < dstRect.bottom; y++) {
            for (int x = dstRect.left; x < dstRect.right; x++) {
                KRPixel64 expected = untouched;
                if (x >= area.left && x < area.right && x < 6 && y >= area.top && y < area.bottom) {
                    expected = CoordPixel(x, y);
                    // The expected alpha takes 0xFF00 as the painted one: mask[1] is 46, which
                    // gives 0xFF00 x 46 / 255 = 0x2E00.
                    if (x >= 0 && x < 4 && y >= 0 && y < 2)
                        expected.a = uint16_t(0xFF00 * mask[y * 4 + x] / 255);
                }
                // The index subtracts the destination's corner: canvas (0, 0) is row 2, column 7
                // of a 14-wide buffer, index 35.
                const KRPixel64& got = dst[size_t(y - dstRect.top) * dstRect.GetWidth() + (x - dstRect.left)];
                EXPECT_TRUE(SamePixel(got, expected)) << x << "," << y << " alpha " << got.a;
            }
        }
    }
}

TEST_F(ImageBlockTest, DrawToWritesAlphaIntoTheMaskPlaneAtCanvasPositions)
{
    // Mask planes of a 10 x 10 canvas; the destination stands at canvas (4, 4).
    ImageBlock tile(VMRect(4, 4, 6, 6));
    tile.Fill(0x80FFFFFF);
    // The buffer holds two planes of 100 bytes, one byte per canvas pixel.
    std::vector<uint8_t> planes(200, 0);
    std::vector<KRPixel64> dst(4, KRPixel64{0, 0, 0, 0});
    tile.DrawTo(dst.data(), VMRect(4, 4, 6, 6), VMRect(0, 0, 10, 10), 0, 100, planes.data(), 2, 0, 10, 10);
    for (int i = 0; i < 100; i++) {
        const int x = i % 10, y = i / 10;
        // With these arguments the alpha goes to the second plane, at the canvas position and not
        // at the position within the destination: pixel (4, 4) is planes[144]. Its byte is 0x80,
        // the alpha the tile was filled with.
        EXPECT_EQ(planes[100 + i], (x >= 4 && x < 6 && y >= 4 && y < 6) ? 0x80 : 0) << i;
    }
}

TEST_F(ImageBlockTest, CopyFromBufferRunsToTheNearerEdge)
{
    // The source is a 4 x 4 buffer standing at canvas (2, 2); the tile reaches beyond it.
    std::vector<KRPixel64> src(16);
    for (int i = 0; i < 16; i++)
        src[i] = CoordPixel(2 + i % 4, 2 + i / 4);
    ImageBlock tile(VMRect(3, 3, 9, 9));
    // Only the left and top of the last rectangle have an effect here. Copying starts at (4, 3)
    // and runs on to the source's edge at 6, which comes before the tile's edge at 9, although the
    // rectangle itself spans a single pixel.
    tile.CopyFromBuffer(src.data(), VMRect(2, 2, 6, 6), VMRect(4, 3, 5, 4));
    for (int y = 3; y < 9; y++) {
        for (int x = 3; x < 9; x++) {
            const bool copied = x >= 4 && x < 6 && y >= 3 && y < 6;
            const KRPixel64 expected = copied ? CoordPixel(x, y) : KRPixel64{0, 0, 0, 0};
            EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(x, y)), expected)) << x << "," << y;
        }
    }
}

TEST_F(ImageBlockTest, ARGB32InAndOutAtCanvasPositions)
{
    // A 5 x 4 canvas of ARGB pixels; the tile starts left of it.
    std::vector<uint32_t> canvas(20);
    // The multiplier gives each pixel its own red, green and blue, and for i up to 19 no channel
    // overflows into the next.
    for (int i = 0; i < 20; i++)
        canvas[i] = 0xFF000000u | uint32_t(i * 0x010203);
    ImageBlock tile(VMRect(-2, 1, 3, 3));
    tile.Fill(0x11223344);
    // The tile's columns -2 and -1 have no canvas pixel and must keep the fill colour.
    tile.SetFromARGB32(canvas.data(), 5, 4);
    for (int y = 1; y < 3; y++) {
        for (int x = -2; x < 3; x++) {
            const uint32_t expected = x >= 0 ? canvas[y * 5 + x] : 0x11223344u;
            EXPECT_TRUE(SamePixel(*tile.GetPixelPointer(VMPoint(x, y)), KRPixel64FromColor(expected)));
        }
    }
    std::vector<uint32_t> out(4, 0); // 2 x 2 destination at canvas (1, 2)
    tile.RenderARGB32(out.data(), VMRect(1, 2, 3, 4), VMRect(0, 0, 100, 100), false);
    // The destination's first pixel stands at canvas (1, 2), so it shows canvas[11].
    EXPECT_EQ(out[0], canvas[2 * 5 + 1]);
    EXPECT_EQ(out[1], canvas[2 * 5 + 2]);
    EXPECT_EQ(out[2], 0u); // row 3 lies outside the tile
}

// The thumbnail of a 112 x 80 layer shows it at half size over the whole 56 x 40 area: one tile
// covering columns 0 to 15 and rows 0 to 7 draws thumbnail columns 0 to 7 and rows 0 to 3 only.
TEST_F(ImageBlockTest, ThumbnailSamplesOverTheChequerboard)
{
    KRBitmap thumb(56, 40);
    uint32_t* pixels = thumb.GetPixels();
    // The filler marks thumbnail pixels that a call did not draw.
    for (int i = 0; i < 56 * 40; i++)
        pixels[i] = 0x12345678;
    ImageBlock tile(VMRect(0, 0, 16, 8));
    tile.Fill(0); // transparent: the chequerboard shows
    *tile.GetPixelPointer(VMPoint(0, 0)) = KRPixel64{0xFF00, 0, 0, 0xFF00};
    *tile.GetPixelPointer(VMPoint(2, 0)) = KRPixel64{0x1000, 0x2000, 0x3000, 0x8000};
    // Each thumbnail pixel samples the layer at twice its position, so pixel 1 shows the
    // half-transparent layer pixel at column 2.
    tile.RenderThumbnail(&thumb, VMRect(0, 0, 56, 40), 112, 80, VMRect(0, 0, 112, 80));

    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Over white: v = src x a + 0xFF00 x (1 - a), then (v + 127) >> 8.
    const double a = 0x8000 / 65280.0;
    // For red, 0x1000 at this alpha over white gives 2056 + 32512 = 34568, and (34568 + 127) >> 8
    // is 135.
    auto over = [a](int src, int bg) {
        return (uint32_t(uint16_t(int(src * a + bg * (1.0 - a)))) + 127) >> 8;
    };
    EXPECT_EQ(pixels[1], 0xFF000000u | over(0x1000, 0xFF00) << 16 | over(0x2000, 0xFF00) << 8 | over(0x3000, 0xFF00));
    EXPECT_EQ(pixels[3], 0xFFFFFFFFu);           // transparent sample over white
    // Row 3 is the last one this tile draws; it samples layer row 6.
    EXPECT_EQ(pixels[8 * 0 + 3 * 56], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[8], 0x12345678u);           // column 8 samples layer column 16: another tile's
    EXPECT_EQ(pixels[4 * 56], 0x12345678u);      // row 4 samples layer row 8

    // Column 8 and row 8 of the thumbnail fall on the grey squares.
    ImageBlock second(VMRect(16, 0, 32, 32));
    second.Fill(0);
    // The same thumbnail is drawn on again, so each tile fills in its own part and leaves the
    // rest.
    second.RenderThumbnail(&thumb, VMRect(0, 0, 56, 40), 112, 80, VMRect(0, 0, 112, 80));
    // In row 0 column 8 is grey, and at row 8 the same column is white again, because the squares
    // alternate in both directions.
    EXPECT_EQ(pixels[8], 0xFFC0C0C0u);
    EXPECT_EQ(pixels[8 * 56 + 8], 0xFFFFFFFFu);
    // Column 7 of row 8 samples layer (14, 16), which belongs to neither tile, so the filler must
    // still be there.
    EXPECT_EQ(pixels[8 * 56 + 7], 0x12345678u);
}

} // namespace
