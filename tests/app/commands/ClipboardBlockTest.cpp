/*
 * Builds clipboard blocks and packed DIBs byte by byte and checks what the ClipboardBlock
 * functions accept, refuse and convert. Block wraps a payload in a kind and length header,
 * PixelData supplies the payload of a pixel block, and Dib lays out a bitmap header, palette and
 * rows. A payload goes through Parse into a View, from which OpenLayerStream makes a stream; a DIB
 * goes through CheckDib, or is loaded as a KRBitmap and passed to ConvertBitmap. Result 0 means
 * accepted, 6 means the data does not fit its own description, and -1 means an unknown kind.
 */
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/ClipboardBlock.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "ClipboardBytes.h"

namespace {

using namespace clipboard_bytes;

// A pixel block's data: the rectangle, then the pixels of its area, pixel i having all channels i.
Bytes PixelData(int32_t left, int32_t top, int32_t right, int32_t bottom, int64_t pixelCount = -1)
{
    Bytes out;
    for (int32_t v : {left, top, right, bottom})
        PutU32(out, uint32_t(v));
    // The subtraction runs in int before it is widened, so a rectangle spanning the whole int
    // range has to come with an explicit count. A count of 0 or more replaces the area, which is
    // also how a block gets too few pixels.
    const int64_t n = pixelCount >= 0 ? pixelCount : int64_t(right - left) * (bottom - top);
    for (int64_t i = 0; i < n; i++) {
        // The channels count up from i so that a mix-up of channels or pixels shows: pixel 5 holds
        // 5, 6, 7 and 0xFF00.
        const KRPixel64 p = {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2), uint16_t(0xFF00)};
        const auto* b = reinterpret_cast<const uint8_t*>(&p);
        // The pixel goes in as its raw memory bytes, so the block has the layout that view.pixels
        // is read with.
        out.insert(out.end(), b, b + sizeof p);
    }
    return out;
}

TEST(ClipboardBlockTest, EveryKindTakesItsDataWithinTheLength)
{
    // The rectangle is 2 wide and 3 high, so it holds 6 pixels and index 5 is the last one. Its
    // negative left edge is accepted as it stands.
    const Bytes pixels = Block(1, PixelData(-3, 5, -1, 8));
    ClipboardBlock::View view;
    ASSERT_EQ(ClipboardBlock::Parse(pixels.data(), pixels.size(), view), 0);
    EXPECT_EQ(view.kind, 1);
    EXPECT_EQ(view.rect.left, -3);
    EXPECT_EQ(view.rect.top, 5);
    EXPECT_EQ(view.rect.right, -1);
    EXPECT_EQ(view.rect.bottom, 8);
    ASSERT_NE(view.pixels, nullptr);
    EXPECT_EQ(view.pixels[5].r, 5);
    EXPECT_EQ(view.pixels[5].b, 7);

    // Five arbitrary bytes pass for each of these kinds, so Parse checks the framing here and not
    // the content.
    for (uint32_t kind = 2; kind <= 6; kind++) {
        SCOPED_TRACE(kind);
        // Bytes after the length (a clipboard rounds its blocks up) are not part of the data.
        Bytes block = Block(kind, {1, 2, 3, 4, 5});
        block.push_back(0xEE);
        ASSERT_EQ(ClipboardBlock::Parse(block.data(), block.size(), view), 0);
        EXPECT_EQ(view.kind, int32_t(kind));
        EXPECT_EQ(view.length, 5u);
        // The data pointer leads into the caller's buffer, past 4 bytes of kind and 4 of length,
        // so the block must outlive the view.
        EXPECT_EQ(view.data, block.data() + 8);
    }
}

TEST(ClipboardBlockTest, ABlockThatContradictsItselfIsRefused)
{
    struct Case {
        const char* name;
        Bytes block;
        int expected;
    };
    // Four whole pixels and one stray byte: the pixel data must match the area exactly, not merely
    // cover it.
    Bytes longer = PixelData(0, 0, 2, 2);
    longer.push_back(0);
    // An unknown kind gives -1, any other contradiction 6. The length 0xFFFFFFFF is there for the
    // arithmetic: adding the 8 header bytes in 32 bits would wrap to 7, which is less than the 11
    // bytes of the copy.
    const Case cases[] = {
        {"kind 0", Block(0, {}), -1},
        {"kind 7", Block(7, {}), -1},
        {"length beyond the copy", Block(2, {1, 2, 3}, 4), 6},
        {"length near 2^32", Block(3, {1, 2, 3}, 0xFFFFFFFF), 6},
        {"pixel block without its rectangle", Block(1, {1, 2, 3}), 6},
        {"a pixel too few", Block(1, PixelData(0, 0, 2, 2, 3)), 6},
        {"a byte too many", Block(1, longer), 6},
        {"width 0", Block(1, PixelData(4, 4, 4, 6)), 6},
        {"height 0", Block(1, PixelData(4, 4, 6, 4)), 6},
        {"right before left", Block(1, PixelData(6, 4, 4, 6, 0)), 6},
        {"width 8193", Block(1, PixelData(0, 0, 8193, 1)), 6},
        {"height 8193", Block(1, PixelData(0, 0, 1, 8193)), 6},
        {"sides spanning the whole int range", Block(1, PixelData(INT_MIN, 0, INT_MAX, 1, 0)), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case keeps the null check below from seeing data left by an earlier
        // one.
        ClipboardBlock::View view;
        EXPECT_EQ(ClipboardBlock::Parse(c.block.data(), c.block.size(), view), c.expected);
        EXPECT_EQ(view.data, nullptr);
    }
    // The counterpart of the 8193 cases above: one pixel less per side is still taken.
    const Bytes accepted = Block(1, PixelData(0, 0, 8192, 1));
    ClipboardBlock::View view;
    EXPECT_EQ(ClipboardBlock::Parse(accepted.data(), accepted.size(), view), 0) << "8192 is the largest side";
}

TEST(ClipboardBlockTest, EveryTruncationIsRefused)
{
    for (const Bytes& full : {Block(1, PixelData(1, 1, 3, 4)), Block(2, Bytes(40, 7)), Block(5, Bytes(12, 1))}) {
        // Sizes below 8 cut into the kind and length; the larger ones leave a whole header whose
        // length exceeds what follows. At size 0 the vector is empty and its data() may be null.
        for (size_t size = 0; size < full.size(); size++) {
            SCOPED_TRACE(testing::Message() << "kind " << int(full[0]) << ", " << size << " of " << full.size());
            const Bytes cut(full.begin(), full.begin() + size);
            ClipboardBlock::View view;
            EXPECT_EQ(ClipboardBlock::Parse(cut.data(), cut.size(), view), 6);
        }
    }
}

// The stream ends at the block's length, even though the copy holds more bytes after it.
TEST(ClipboardBlockTest, TheLayerStreamEndsAtTheLength)
{
    Bytes data;
    PutU32(data, 0x11111111);
    PutU32(data, 0x22222222);
    // The payload has 8 bytes but the header says 4, so the second value lies in the copy and
    // outside the block.
    Bytes block = Block(2, data, 4);
    ClipboardBlock::View view;
    ASSERT_EQ(ClipboardBlock::Parse(block.data(), block.size(), view), 0);
    KRFile* stream = ClipboardBlock::OpenLayerStream(view);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->ReadUInt32(0), 0x11111111u);
    EXPECT_TRUE(stream->ok);
    // Reading past the end yields 0 and clears ok, where a stream over the whole copy would return
    // 0x22222222.
    EXPECT_EQ(stream->ReadUInt32(0), 0u);
    EXPECT_FALSE(stream->ok);
    // The stream belongs to the caller once OpenLayerStream returns it.
    delete stream;

    ClipboardBlock::View pixels;
    const Bytes pixelBlock = Block(1, PixelData(0, 0, 1, 1));
    ASSERT_EQ(ClipboardBlock::Parse(pixelBlock.data(), pixelBlock.size(), pixels), 0);
    EXPECT_EQ(ClipboardBlock::OpenLayerStream(pixels), nullptr) << "a pixel block has no layer records";
}

// A packed DIB: the header, the palette (count entries of 0x00RRGGBB) or masks, then rows of
// rowBytes each.
Bytes Dib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t paletteCount, size_t rows,
          uint32_t headerSize = 40)
{
    BITMAPINFOHEADER h = {};
    h.biSize = headerSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    h.biClrUsed = paletteCount;
    Bytes out(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    // Cuts the header to 12 bytes for the core header case, or pads it with zeros to 124 for the
    // longer one.
    out.resize(headerSize, 0);
    for (uint32_t i = 0; i < paletteCount; i++)
        PutU32(out, 0x00102030u * (i + 1));
    // With rows at 0 nothing is appended whatever the width, which lets a case claim INT_MAX
    // columns without allocating them.
    const int64_t rowBytes = KRBitmapDibRowSize(bits, width);
    out.resize(out.size() + size_t(rowBytes) * rows, 0x5A);
    return out;
}

TEST(ClipboardBlockTest, ADibMustHoldWhatItsHeaderPromises)
{
    struct Case {
        const char* name;
        Bytes dib;
        int expected;
    };
    // Made without rows because the masks must stand between the header and the pixels; the rows,
    // 3 pixels of 4 bytes twice, follow afterwards.
    Bytes bitfields = Dib(3, 2, 32, BI_BITFIELDS, 0, 0);
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        PutU32(bitfields, mask);
    bitfields.resize(bitfields.size() + 3 * 4 * 2, 0);
    // A colour count of 0 promises the full palette of the depth. The 4-bit case with count 0
    // therefore needs 16 entries, 64 bytes, but has just 8 bytes of rows after its header and is
    // refused.
    const Case cases[] = {
        {"32-bit", Dib(3, 2, 32, BI_RGB, 0, 2), 0},
        {"top-down 24-bit", Dib(5, -3, 24, BI_RGB, 0, 3), 0},
        {"8-bit with its palette", Dib(5, 2, 8, BI_RGB, 7, 2), 0},
        {"4-bit", Dib(5, 2, 4, BI_RGB, 16, 2), 0},
        {"bit fields with masks", bitfields, 0},
        {"a longer header", Dib(3, 2, 32, BI_RGB, 0, 2, 124), 0},
        {"a row short", Dib(3, 2, 32, BI_RGB, 0, 1), 6},
        {"claims a million rows", Dib(3, 1000000, 32, BI_RGB, 0, 2), 6},
        {"claims the widest rows", Dib(INT_MAX, 1, 32, BI_RGB, 0, 0), 6},
        {"palette larger than the depth allows", Dib(5, 2, 8, BI_RGB, 300, 2), 6},
        {"palette cut short", Dib(5, 2, 4, BI_RGB, 0, 2), 6},
        {"bit fields without masks", Dib(3, 2, 32, BI_BITFIELDS, 0, 2), 6},
        {"core header", Dib(3, 2, 32, BI_RGB, 0, 2, 12), 6},
        {"1 bit", Dib(8, 2, 1, BI_RGB, 2, 2), 6},
        {"run-length", Dib(8, 2, 8, BI_RLE8, 0, 2), 6},
        {"width 0", Dib(0, 2, 32, BI_RGB, 0, 2), 6},
        {"height 0", Dib(3, 0, 32, BI_RGB, 0, 2), 6},
        {"header only", Dib(3, 2, 32, BI_RGB, 0, 0), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardBlock::DibInfo info;
        EXPECT_EQ(ClipboardBlock::CheckDib(c.dib.data(), c.dib.size(), info), c.expected);
    }
    // 40 bytes of header, 4 palette entries of 4 bytes and 3 rows padded from 5 to 8 bytes make
    // 80. The negative height means top-down rows, and info reports it as 3.
    const Bytes dib = Dib(5, -3, 8, BI_RGB, 4, 3);
    ClipboardBlock::DibInfo info;
    ASSERT_EQ(ClipboardBlock::CheckDib(dib.data(), dib.size(), info), 0);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bits, 8);
    for (size_t size = 0; size < dib.size(); size++) {
        SCOPED_TRACE(size);
        // The buffer stays whole and just the stated size shrinks, so the answer has to come from
        // the size.
        EXPECT_EQ(ClipboardBlock::CheckDib(dib.data(), size, info), 6);
    }
}

// A paletted bitmap's 32-bit view holds only its palette; reading it as pixels gave the palette
// entries as the first row and garbage or nothing after.
TEST(ClipboardBlockTest, APalettedBitmapIsExpandedThroughItsPalette)
{
    KRBitmap bitmap;
    ASSERT_TRUE(bitmap.CreatePalette(3, 2));
    ASSERT_TRUE(bitmap.IsPaletted());
    uint32_t* palette = bitmap.GetPalette();
    ASSERT_NE(palette, nullptr);
    palette[0] = 0xFF102030;
    palette[1] = 0x80405060;
    palette[2] = 0xFFA0B0C0;
    const uint8_t indices[2][3] = {{2, 1, 0}, {0, 0, 2}};
    // Rows are filled one at a time through GetIndexRow, so the test assumes nothing about the
    // distance between them.
    for (int y = 0; y < 2; y++)
        std::memcpy(bitmap.GetIndexRow(y), indices[y], 3);
    std::vector<KRPixel64> out(6);
    ASSERT_TRUE(ClipboardBlock::ConvertBitmap(&bitmap, out.data()));
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        // Pixel 3 is row 1, column 0, index 0, and so palette[0]. The expected value uses the
        // shared colour conversion, so this checks the look-up; the channel scale is checked with
        // literal values in the next test.
        const KRPixel64 expected = KRPixel64FromColor(palette[indices[i / 3][i % 3]]);
        EXPECT_EQ(out[i].r, expected.r);
        EXPECT_EQ(out[i].g, expected.g);
        EXPECT_EQ(out[i].b, expected.b);
        EXPECT_EQ(out[i].a, expected.a);
    }
}

TEST(ClipboardBlockTest, ADecodedDibBecomesSixteenBitChannels)
{
    // Built without rows so that the two pixels of its single row can be appended by hand.
    Bytes dib = Dib(2, -1, 32, BI_RGB, 0, 0);
    PutU32(dib, 0x80112233);
    PutU32(dib, 0xFF445566);
    KRBitmap* bitmap = KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 1);
    ASSERT_NE(bitmap, nullptr);
    KRPixel64 out[2] = {};
    ASSERT_TRUE(ClipboardBlock::ConvertBitmap(bitmap, out));
    delete bitmap;
    // Each 8-bit channel lands in the high byte, 0x11 becoming 0x1100. The top byte of a 32-bit
    // pixel is kept as alpha, 0x80 becoming 0x8000.
    EXPECT_EQ(out[0].r, 0x1100);
    EXPECT_EQ(out[0].g, 0x2200);
    EXPECT_EQ(out[0].b, 0x3300);
    EXPECT_EQ(out[0].a, 0x8000);
    EXPECT_EQ(out[1].r, 0x4400);
    EXPECT_EQ(out[1].a, 0xFF00);
}

} // namespace
