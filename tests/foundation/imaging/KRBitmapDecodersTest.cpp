/*
 * Decodes small bitmaps built in memory and compares the resulting pixels, formats and refusals
 * with values worked out by hand. BmpBuilder produces a packed DIB or a complete BMP file, and
 * Load expects decoding, checking and decoding into a block to agree on that file. Cases that need
 * placement, a key colour or a layout mode open the DIB with KRInflate and call LoadPixels on a
 * decoder themselves, while rows without a header go through CreateFromStream. Pixels are compared
 * as 0xAARRGGBB although the files store blue first, so the bytes 01 02 03 read back as
 * 0xFF030201.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmapDecoders.h"
#include "foundation/imaging/KRBitmapObject.h"

#include "../core/AddressSpace.h"

namespace {

// Builds BMP files byte by byte, so each case shows exactly what the file holds.
struct BmpBuilder {
    // The defaults describe an uncompressed 2 by 2 picture of 24 bits, but rows stays empty until
    // the test fills it.
    BmpBuilder() = default;
    BmpBuilder(uint16_t bits, int32_t width, int32_t height, uint32_t compression = BI_RGB)
        : width(width), height(height), bits(bits), compression(compression)
    {
    }

    int32_t width = 2, height = 2;
    uint16_t bits = 24;
    uint32_t compression = BI_RGB;
    // Written to the header as declared. Bytes past the first 40 are left 0 unless a test patches
    // them.
    uint32_t headerSize = 40;
    // 0 stands for the full palette of 2^bits entries, not for a picture without one.
    uint32_t coloursUsed = 0;
    std::vector<uint8_t> extra; // palette or masks after the header
    // The builder adds no padding: each test supplies rows already filled up to a multiple of four
    // bytes.
    std::vector<uint8_t> rows;  // in file order
    uint32_t gap = 0;           // bytes between the extra data and the rows

    std::vector<uint8_t> Dib() const
    {
        // A header size too large to be real is only declared, not filled.
        std::vector<uint8_t> out(headerSize <= 4096 ? headerSize : 40, 0);
        BITMAPINFOHEADER h = {};
        h.biSize = headerSize;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bits;
        h.biCompression = compression;
        h.biClrUsed = coloursUsed;
        memcpy(out.data(), &h, 40);
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), gap, 0xEE);
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
    // Puts the 14-byte file header in front of the DIB: "BM", the total size at byte 2 and the
    // offset of the rows at byte 10. For TwoByTwo24 the offset is 14 + 40 = 54 and the size 70.
    std::vector<uint8_t> File() const
    {
        std::vector<uint8_t> dib = Dib();
        std::vector<uint8_t> out(14 + dib.size(), 0);
        out[0] = 'B';
        out[1] = 'M';
        uint32_t size = uint32_t(14 + dib.size()), offset = uint32_t(14 + headerSize + extra.size() + gap);
        memcpy(&out[2], &size, 4);
        memcpy(&out[10], &offset, 4);
        memcpy(out.data() + 14, dib.data(), dib.size());
        return out;
    }
};

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    // Lowest byte first, as the format stores numbers: 0xF800 becomes 00 F8 00 00.
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(x >> (8 * i)));
}

KRMemoryFile* CopyToMemory(const std::vector<uint8_t>& bytes)
{
    // Makes a new file object on each call. Callers pass it straight to a KRBitmap function and
    // neither delete it nor use it again, which is why Load copies the bytes afresh for each of
    // its steps.
    auto* f = new KRMemoryFile();
    f->Create(int32_t(bytes.size()) + 16, false);
    f->Write(bytes.data(), 0, int32_t(bytes.size()));
    f->Rewind();
    return f;
}

// Loads a file, and checks on every file loaded that judging it without decoding and decoding it
// into a block of the caller's (filled with other bytes first) agree with the load.
std::unique_ptr<KRBitmap> Load(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<KRBitmap> bmp(KRBitmap::Load(CopyToMemory(bytes)));
    // Runs for refused files too, so a test that expects null from Load also proves that CheckLoad
    // says no.
    EXPECT_EQ(KRBitmap::CheckLoad(CopyToMemory(bytes)), bmp != nullptr);
    if (bmp) {
        const int32_t width = bmp->GetWidth(), height = bmp->GetHeight();
        // The sides are widened before they are multiplied, so the count is not worked out in
        // 32-bit signed arithmetic.
        std::vector<uint32_t> block(size_t(width) * size_t(height), 0x5A5A5A5A);
        EXPECT_TRUE(KRBitmap::LoadInto(CopyToMemory(bytes), block.data(), width, height));
        EXPECT_EQ(memcmp(block.data(), bmp->ReadPixels(), block.size() * 4), 0) << "decoded into a block";
    }
    return bmp;
}

uint32_t Pixel(KRBitmap* b, int x, int y)
{
    // Rows are taken from the top and are as long as the bitmap's width. The position is not
    // checked, so it has to lie inside the picture.
    return b->ReadPixels()[y * b->GetWidth() + x];
}

// Two rows of two 24-bit pixels with padding to four bytes.
BmpBuilder TwoByTwo24()
{
    BmpBuilder b;
    // Each row is two pixels of 3 bytes plus 2 bytes of padding. The values differ in every byte,
    // so a swapped channel, pixel or row changes the result.
    b.rows = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
    return b;
}

} // namespace

TEST(KRBitmapDecoders, Rgb24BottomUpAndTopDown)
{
    BmpBuilder b = TwoByTwo24();
    std::unique_ptr<KRBitmap> up = Load(b.File());
    ASSERT_TRUE(up);
    EXPECT_EQ(up->GetType(), KRBitmapTag('B', 'M', '2', '4'));
    EXPECT_EQ(Pixel(up.get(), 0, 0), 0xFF131211u); // the file's last row comes first
    EXPECT_EQ(Pixel(up.get(), 1, 1), 0xFF060504u);
    // A negative height marks rows stored from the top down, so the same bytes now give the file's
    // first row as row 0.
    b.height = -2;
    std::unique_ptr<KRBitmap> down = Load(b.File());
    ASSERT_TRUE(down);
    EXPECT_EQ(Pixel(down.get(), 0, 0), 0xFF030201u);
    EXPECT_EQ(Pixel(down.get(), 1, 1), 0xFF161514u);
}

TEST(KRBitmapDecoders, Rgba32AlphaRules)
{
    BmpBuilder b(32, 2, 1);
    b.rows = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00};
    std::unique_ptr<KRBitmap> opaque = Load(b.File());
    ASSERT_TRUE(opaque);
    EXPECT_EQ(Pixel(opaque.get(), 0, 0), 0xFF302010u);
    EXPECT_EQ(Pixel(opaque.get(), 1, 0), 0xFF605040u);
    // One alpha other than 0 is enough to make the stored values count for the whole picture: the
    // second pixel, still 0, now comes out transparent instead of opaque.
    b.rows[3] = 0x80;
    std::unique_ptr<KRBitmap> varying = Load(b.File());
    ASSERT_TRUE(varying);
    EXPECT_EQ(Pixel(varying.get(), 0, 0), 0x80302010u);
    EXPECT_EQ(Pixel(varying.get(), 1, 0), 0x00605040u);
    // Packed DIBs with alpha ignored (0) and kept as stored (-1).
    std::vector<uint8_t> dib = b.Dib();
    // The DIB holds the alphas 0x80 and 0. Mode 0 replaces both with 255, and mode -1 leaves the 0
    // as it is.
    std::unique_ptr<KRBitmap> ignored(KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 0));
    ASSERT_TRUE(ignored);
    EXPECT_EQ(Pixel(ignored.get(), 0, 0), 0xFF302010u);
    std::unique_ptr<KRBitmap> kept(KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), -1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(Pixel(kept.get(), 1, 0), 0x00605040u);
}

TEST(KRBitmapDecoders, PaletteAlphaRules)
{
    struct Row {
        uint8_t a0, a1;
        uint32_t want0, want1;
    } rows[] = {
        {0, 255, 0x00010203, 0xFF040506},    // both 0 and 255 occur: kept
        {0, 0, 0xFF010203, 0xFF040506},      // all 0: opaque
        {255, 255, 0xFF010203, 0xFF040506},  // all 255: opaque
        {0x40, 255, 0x40010203, 0xFF040506}, // a partial value: kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.a0 * 1000 + r.a1);
        BmpBuilder b(8, 2, 1);
        b.coloursUsed = 2;
        b.extra = {0x03, 0x02, 0x01, r.a0, 0x06, 0x05, 0x04, r.a1};
        // The first pixel uses entry 1 and the second entry 0, so want1 belongs to pixel 0 and
        // want0 to pixel 1.
        b.rows = {1, 0, 0, 0};
        std::unique_ptr<KRBitmap> bmp = Load(b.File());
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->GetType(), KRBitmapTag('B', 'M', '0', '8'));
        EXPECT_EQ(Pixel(bmp.get(), 0, 0), r.want1);
        EXPECT_EQ(Pixel(bmp.get(), 1, 0), r.want0);
    }
}

TEST(KRBitmapDecoders, FourBitReadsSixteenEntriesWhenCountIsZero)
{
    BmpBuilder b(4, 3, 1);
    // Entry i is a grey with i in every channel, so a decoded colour shows which index was read:
    // 15 gives 0xFF0F0F0F. The colour count stays 0 in the header.
    for (int i = 0; i < 16; i++)
        Put32(b.extra, 0xFF000000u | uint32_t(i) * 0x10101);
    b.rows = {0xF1, 0xA0, 0, 0}; // high nibble first
    std::unique_ptr<KRBitmap> bmp = Load(b.File());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Pixel(bmp.get(), 0, 0), 0xFF0F0F0Fu);
    EXPECT_EQ(Pixel(bmp.get(), 1, 0), 0xFF010101u);
    EXPECT_EQ(Pixel(bmp.get(), 2, 0), 0xFF0A0A0Au);
}

TEST(KRBitmapDecoders, SixteenBitLayouts)
{
    // Narrow channels are scaled to the full range. With masks 0x0F00, 0x00F0 and 0x000F the
    // remaining bits 0xF000 serve as alpha, so 0x80F0 has alpha 8 of 15, which is 0x88, and full
    // green: 0x8800FF00. In 5-6-5 no bits remain and the pixel is opaque.
    struct Row {
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint16_t p0, p1;
        uint32_t want0, want1;
    } rows[] = {
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0x0000, 0xFFFFFFFF, 0xFF000000},
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x07E0, 0xFFFF0000, 0xFF00FF00},
        {BI_RGB, {}, 0xFC00, 0x801F, 0xFFFF0000, 0xFF0000FF},        // 5-5-5 with bit 15 as alpha
        {BI_RGB, {}, 0x7C00, 0x001F, 0xFFFF0000, 0xFF0000FF},        // no alpha anywhere: opaque
        {BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}, 0xFF00, 0x80F0, 0xFFFF0000, 0x8800FF00},
        {BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0x7FFF, 0x0000, 0xFFFFFFFF, 0xFF000000},
        // Masks covering all 16 bits leave a zero-width alpha field, which is opaque.
        {BI_BITFIELDS, {0xFC00, 0x03E0, 0x001F}, 0xFC00, 0x001F, 0xFFFF0000, 0xFF0000FF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.p0);
        BmpBuilder b(16, 2, 1, r.compression);
        for (uint32_t m : r.masks)
            Put32(b.extra, m);
        // Two pixels of two bytes fill exactly four, so the row needs no padding.
        b.rows = {uint8_t(r.p0), uint8_t(r.p0 >> 8), uint8_t(r.p1), uint8_t(r.p1 >> 8)};
        std::unique_ptr<KRBitmap> bmp = Load(b.File());
        ASSERT_TRUE(bmp);
        EXPECT_EQ(Pixel(bmp.get(), 0, 0), r.want0);
        EXPECT_EQ(Pixel(bmp.get(), 1, 0), r.want1);
    }
}

// With stored alpha ignored, 16-bit layouts that carry alpha used to come out fully transparent.
TEST(KRBitmapDecoders, SixteenBitIgnoringAlphaIsOpaque)
{
    BmpBuilder b(16, 2, 1, BI_BITFIELDS);
    for (uint32_t m : {0x0F00u, 0x00F0u, 0x000Fu})
        Put32(b.extra, m);
    // The pixels are 0x0F00 and 0x00F0: full red and full green, both with 0 in the four alpha
    // bits.
    b.rows = {0x00, 0x0F, 0xF0, 0x00};
    std::vector<uint8_t> dib = b.Dib();
    std::unique_ptr<KRBitmap> bmp(KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 0));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Pixel(bmp.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bmp.get(), 1, 0), 0xFF00FF00u);
}

TEST(KRBitmapDecoders, BitFields24And32)
{
    BmpBuilder b(32, 1, 1, BI_BITFIELDS);
    for (uint32_t m : {0x000000FFu, 0x0000FF00u, 0x00FF0000u})
        Put32(b.extra, m);
    // Read as a number the pixel is 0x44332211. The masks take red from the lowest byte, 0x11,
    // then green 0x22 and blue 0x33, and the byte no mask claims, 0x44, becomes alpha.
    b.rows = {0x11, 0x22, 0x33, 0x44};
    std::unique_ptr<KRBitmap> bmp = Load(b.File());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Pixel(bmp.get(), 0, 0), 0x44112233u);

    // Here a fourth mask gives the alpha explicitly. The pixel is 0x80FFFF: the low 16 bits are
    // white in 5-6-5 and the third byte is the alpha 0x80.
    BmpBuilder c(24, 1, 1, BI_BITFIELDS);
    for (uint32_t m : {0x00F800u, 0x0007E0u, 0x00001Fu, 0xFF0000u})
        Put32(c.extra, m);
    c.rows = {0xFF, 0xFF, 0x80, 0};
    std::unique_ptr<KRBitmap> rgb = Load(c.File());
    ASSERT_TRUE(rgb);
    EXPECT_EQ(Pixel(rgb.get(), 0, 0), 0x80FFFFFFu);
}

// A V5 header used to be read as 40 bytes with the rest taken as pixels; its masks live inside it.
// A channel value is (pixel & mask) >> shift, indexed into a table of 2^width entries or scaled
// against 2^width - 1; a mask with a gap made it larger than both, so conversion tables were read
// far past their end and channel values above 255 spilled into the neighbouring channels.
TEST(KRBitmapDecoders, BitFieldMasks)
{
    // The expected values differ by pixel size. In 16-bit pixels a channel is scaled, so a single
    // set bit gives 0xFF. In 32-bit pixels it is moved to the top of the byte: a single bit gives
    // 0x80, the four bits 7 give 0x70, and the twelve bits 0x123 keep their upper eight, 0x12.
    struct Row {
        const char* what;
        uint16_t bits;
        uint32_t masks[3];
        uint32_t pixel;
        uint32_t want; // 0: refused
    };
    const Row rows[] = {
        {"16-bit 1, 8 and 7 bits, full", 16, {0x8000, 0x7F80, 0x007F}, 0xFFFF, 0xFFFFFFFF},
        {"16-bit 1, 8 and 7 bits, green half", 16, {0x8000, 0x7F80, 0x007F}, 0x4000, 0xFF008000},
        {"16-bit 10 and 6 bits", 16, {0xFFC0, 0x003F, 0}, 0x8000 | 0x003F, 0xFF80FF00},
        {"32-bit 12, 12 and 8 bits", 32, {0xFFF00000, 0x000FFF00, 0x000000FF}, 0x80012345, 0xFF801245},
        {"32-bit single bits", 32, {0x1, 0x2, 0x4}, 0x7, 0xFF808080},
        {"32-bit red over all 32 bits", 32, {0xFFFFFFFF, 0, 0}, 0x80FFFFFF, 0xFF800000},
        // The alpha mask made of the bits the colours leave has a gap: no alpha, not a refusal.
        {"32-bit split leftover alpha", 32, {0x00FF0000, 0x000000F0, 0x0000000F}, 0x12345678, 0xFF347080},
        {"16-bit red with a gap", 16, {0x8001, 0x03E0, 0x001E}, 0x8001, 0},
        {"16-bit green with a gap", 16, {0x7C00, 0x0360, 0x001F}, 0x0360, 0},
        {"32-bit red with a gap", 32, {0x00800001, 0x0000FF00, 0x000000FE}, 0x00800001, 0},
        {"32-bit blue with a gap", 32, {0x00FF0000, 0x0000FF00, 0x000000F1}, 0x000000F1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BmpBuilder b(r.bits, 1, 1, BI_BITFIELDS);
        for (uint32_t m : r.masks)
            Put32(b.extra, m);
        // Always adds four bytes, so a 16-bit pixel gets its two bytes of row padding here.
        for (int i = 0; i < 4; i++)
            b.rows.push_back(i < r.bits / 8 ? uint8_t(r.pixel >> (8 * i)) : 0);
        std::unique_ptr<KRBitmap> bmp = Load(b.File());
        if (!r.want) {
            // Load has also checked by now that CheckLoad refuses the same masks.
            EXPECT_EQ(bmp, nullptr);
            continue;
        }
        ASSERT_TRUE(bmp);
        EXPECT_EQ(Pixel(bmp.get(), 0, 0), r.want);
    }

    // Through CreateFromStream with the extension byte: four masks, then a conversion table per
    // channel sized by the mask's width.
    struct TableRow {
        const char* what;
        uint32_t red;
        bool refused;
    } tableRows[] = {{"contiguous", 0xFF0000, false}, {"red 0x800001", 0x800001, true}};
    for (const TableRow& t : tableRows) {
        SCOPED_TRACE(t.what);
        std::vector<uint8_t> stream;
        // The stream starts with red, green, blue and alpha masks, and the tables must follow in
        // the same order. Their lengths come from the mask widths: 256 entries for 8 bits, 16 for
        // the 4 bits of blue and 1 for no bits.
        for (uint32_t m : {t.red, 0x00FF00u, 0x0000F0u, 0u})
            Put32(stream, m);
        for (int i = 0; i < 256; i++)
            stream.push_back(uint8_t(255 - i)); // red: inverted
        for (int i = 0; i < 256; i++)
            stream.push_back(uint8_t(i)); // green: as is
        for (int i = 0; i < 16; i++)
            stream.push_back(uint8_t(i * 16)); // blue
        stream.push_back(0x77); // the zero-width alpha field's one entry
        stream.insert(stream.end(), {0x30, 0x20, 0x90, 0}); // red 0x90 reaches the gap's high bit
        stream.resize(stream.size() + 4096, 0); // room for whatever a bad index might read
        KRInflate inflate;
        ASSERT_NE(inflate.Open(KROpenMemoryFile(stream.data(), uint32_t(stream.size())), nullptr, "rows"), 0);
        BITMAPINFOHEADER h = {};
        h.biSize = 40;
        h.biWidth = 1;
        h.biHeight = 1;
        h.biBitCount = 24;
        h.biCompression = BI_BITFIELDS;
        std::unique_ptr<KRBitmap> bmp(KRBitmap::CreateFromStream(&inflate, &h, 1));
        // The stream is closed here for refused and accepted masks alike, before the loop can move
        // on.
        inflate.Close();
        if (t.refused) {
            EXPECT_EQ(bmp, nullptr);
            continue;
        }
        ASSERT_TRUE(bmp);
        // The pixel is 0x902030. Red 0x90 goes through the inverted table to 255 - 144 = 0x6F,
        // green 0x20 stays, and blue has index 3, whose entry is 48 or 0x30. The alpha entry 0x77
        // is not used: a field without bits is opaque.
        EXPECT_EQ(Pixel(bmp.get(), 0, 0), 0xFF6F2030u);
    }
}

// The pixels used to be allocated from the header's size before any row was read: a 66-byte
// file made the decoder take 2 GB only to fail on the first row.
TEST(KRBitmapDecoders, RowsThatCannotFitTheFileAreRefusedBeforeAllocation)
{
    const SIZE_T before = PeakAddressSpace();
    // PeakAddressSpace returns 0 when the query fails, and the comparison at the end would then
    // mean nothing.
    ASSERT_GT(before, 0u);
    struct Row {
        const char* what;
        BmpBuilder b;
        int layout;
    };
    // 23000 * 23000 * 4 is about 2.1 billion bytes, yet the file has 54 bytes of headers and 12 of
    // rows. The 8-bit picture below reaches the same size with 46000 * 46000 pixels of one byte.
    BmpBuilder huge(32, 23000, 23000);
    huge.rows.assign(12, 0x55);
    BmpBuilder huge8(8, 46000, 46000);
    // A complete palette of 256 entries, so that the missing rows are the only reason to refuse
    // the picture.
    huge8.extra.assign(1024, 0);
    huge8.rows.assign(12, 0x55);
    BmpBuilder oneRowShort = TwoByTwo24();
    oneRowShort.rows.resize(8);
    const Row rows[] = {
        {"2 GB of 32-bit rows", huge, 0},
        {"2 GB of 8-bit rows kept", huge8, -1},
        {"2 GB of 8-bit rows paletted", huge8, 1},
        {"one row of two missing", oneRowShort, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> file = r.b.File();
        // Layout 0 takes the ordinary way through a whole file. The other layouts have to be set
        // on the decoder before LoadPixels, so those rows start from the bare DIB.
        if (r.layout == 0) {
            EXPECT_EQ(Load(file), nullptr);
            continue;
        }
        std::vector<uint8_t> dib = r.b.Dib();
        KRInflate inflate;
        ASSERT_NE(inflate.Open(KROpenMemoryFile(dib.data(), uint32_t(dib.size())), nullptr, "dib"), 0);
        KRBitmap08 bmp;
        bmp.layoutMode = r.layout;
        EXPECT_FALSE(bmp.LoadPixels(&inflate, nullptr, -1, 0, 0, 0, false, 0, true, 0));
    }
    // The peak never falls, so a large block counts even if it was freed at once. The limit of 512
    // MB leaves room for ordinary growth and is far below the 2 GB of a wrong allocation.
    EXPECT_LT(PeakAddressSpace() - before, SIZE_T(512) << 20) << "a block of the header's size was taken";
}

TEST(KRBitmapDecoders, LongHeadersAndPixelOffset)
{
    BmpBuilder b = TwoByTwo24();
    b.headerSize = 124;
    // The rows start at 14 + 124 + 6 = 144. The gap is filled with 0xEE, so a decoder that ignored
    // the stored offset would return visibly wrong colours.
    b.gap = 6;
    std::unique_ptr<KRBitmap> v5 = Load(b.File());
    ASSERT_TRUE(v5);
    EXPECT_EQ(Pixel(v5.get(), 0, 0), 0xFF131211u);
    EXPECT_EQ(Pixel(v5.get(), 1, 1), 0xFF060504u);

    BmpBuilder m(32, 1, 1, BI_BITFIELDS);
    m.headerSize = 124;
    m.rows = {0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> file = m.File();
    const uint32_t masks[3] = {0x0000FF00, 0x00FF0000, 0x000000FF};
    // In the long header the masks sit right after its first 40 bytes, at file offset 54. The
    // pixel 0x44332211 then gives red 0x22, green 0x33, blue 0x11 and the leftover alpha 0x44.
    memcpy(&file[14 + 40], masks, 12);
    std::unique_ptr<KRBitmap> fields = Load(file);
    ASSERT_TRUE(fields);
    EXPECT_EQ(Pixel(fields.get(), 0, 0), 0x44223311u);
}

TEST(KRBitmapDecoders, MalformedFilesAreRefused)
{
    struct Row {
        const char* what;
        BmpBuilder b;
    };
    std::vector<Row> rows;
    // Each case starts from the valid 2 by 2 file and changes only what its name says, so a
    // refusal can be traced to that change.
    auto add = [&](const char* what, auto change) {
        BmpBuilder b = TwoByTwo24();
        change(b);
        rows.push_back({what, b});
    };
    add("header shorter than 40", [](BmpBuilder& b) { b.headerSize = 12; });
    add("header absurdly long", [](BmpBuilder& b) { b.headerSize = 0x7FFFFFFF; });
    add("width 0", [](BmpBuilder& b) { b.width = 0; });
    add("negative width", [](BmpBuilder& b) { b.width = -2; });
    add("height 0", [](BmpBuilder& b) { b.height = 0; });
    // Ten bytes hold the first row of 8 and only two bytes of the second.
    add("rows cut short", [](BmpBuilder& b) { b.rows.resize(10); });
    // The number of pixels is 2^60, which becomes 0 when kept in 32 bits and would then look like
    // a picture that fits.
    add("size overflows", [](BmpBuilder& b) { b.width = 0x40000000; b.height = 0x40000000; });
    add("run-length compression", [](BmpBuilder& b) { b.compression = BI_RLE8; b.bits = 8; });
    add("bit count 1", [](BmpBuilder& b) { b.bits = 1; });
    // All 17 entries are really present, so the count alone, above the 16 that four bits can
    // address, has to cause the refusal.
    add("colours used above 2^bits", [](BmpBuilder& b) {
        b.bits = 4;
        b.coloursUsed = 17;
        b.extra.assign(17 * 4, 0);
    });
    add("colours used above 256", [](BmpBuilder& b) {
        b.bits = 8;
        b.coloursUsed = 0x10000;
        b.extra.assign(1024, 0);
    });
    // A count of 0 asks for 256 entries or 1024 bytes, and only 100 are there. The rows are
    // removed so that their bytes cannot be taken for more palette.
    add("palette cut short", [](BmpBuilder& b) {
        b.bits = 8;
        b.coloursUsed = 0;
        b.extra.assign(100, 0);
        b.rows.clear();
    });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Load(r.b.File()), nullptr);
    }
    EXPECT_EQ(Load({'X', 'M', 0, 0}), nullptr);
    std::vector<uint8_t> notBm = TwoByTwo24().File();
    // Everything else in this file is valid, so only the wrong signature can be the reason.
    notBm[0] = 'P';
    EXPECT_EQ(Load(notBm), nullptr);
}

TEST(KRBitmapDecoders, PlacementAndKeyColour)
{
    std::vector<uint8_t> rows;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 100; x++)
            rows.insert(rows.end(), {0x00, 0x00, 0xFF, 0xFF});
    BmpBuilder b(32, 100, 2);
    b.rows = rows;
    std::vector<uint8_t> dib = b.Dib();
    KRMemoryFile* file = KROpenMemoryFile(dib.data(), uint32_t(dib.size()));
    KRInflate inflate;
    ASSERT_NE(inflate.Open(file, nullptr, "dib"), 0);
    KRBitmap32 bmp;
    // The key 0xFFFF0000 equals every pixel of the picture, opaque red stored as 00 00 FF FF, so
    // the whole picture is keyed out.
    ASSERT_TRUE(bmp.LoadPixels(&inflate, nullptr, -1, -1, 8, 4, true, 0xFFFF0000, true, 0));
    EXPECT_EQ(bmp.GetWidth(), 128);
    EXPECT_EQ(bmp.GetHeight(), 8);
    const uint32_t* p = bmp.ReadPixels();
    // In a buffer of 128 by 8 a centred picture of 100 by 2 starts at column (128 - 100) / 2 = 14
    // and row (8 - 2) / 2 = 3. The pixels to the left of that corner and above it are border.
    EXPECT_EQ(p[3 * 128 + 13], 0u);
    EXPECT_EQ(p[3 * 128 + 14], 0u); // keyed out to transparent black
    EXPECT_EQ(p[2 * 128 + 14], 0u);
    EXPECT_FALSE(inflate.IsOpen());

    // Pixels made opaque by the automatic alpha rule can still be keyed out.
    BmpBuilder k(32, 2, 1);
    // Both alphas are stored as 0, so the first pixel only equals the key 0xFFFF00FF once the
    // picture has been made opaque. The key must therefore be compared after the alpha rule.
    k.rows = {0xFF, 0x00, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00};
    std::vector<uint8_t> kd = k.Dib();
    KRInflate keyed;
    ASSERT_NE(keyed.Open(KROpenMemoryFile(kd.data(), uint32_t(kd.size())), nullptr, "dib"), 0);
    KRBitmap32 magenta;
    ASSERT_TRUE(magenta.LoadPixels(&keyed, nullptr, 1, 0, 0, 0, true, 0xFFFF00FF, true, 0));
    EXPECT_EQ(magenta.ReadPixels()[0], 0u);
    EXPECT_EQ(magenta.ReadPixels()[1], 0xFF030201u);

    // A picture wider than its buffer is cropped, never read past.
    KRMemoryFile* again = KROpenMemoryFile(dib.data(), uint32_t(dib.size()));
    KRInflate second;
    ASSERT_NE(second.Open(again, nullptr, "dib"), 0);
    KRBitmap32 crop;
    // The same 100-pixel rows go into a buffer 10 wide. No key is given this time, so the red
    // pixels survive.
    ASSERT_TRUE(crop.LoadPixels(&second, nullptr, -1, 10, 2, 4, false, 0, true, 0));
    EXPECT_EQ(crop.GetImageWidth(), 10);
    EXPECT_EQ(crop.ReadPixels()[0], 0xFFFF0000u);
}

TEST(KRBitmapDecoders, CreateFromStreamAndObject)
{
    BmpBuilder b = TwoByTwo24();
    std::vector<uint8_t> rowsOnly = b.rows;
    KRMemoryFile* file = KROpenMemoryFile(rowsOnly.data(), uint32_t(rowsOnly.size()));
    KRInflate inflate;
    ASSERT_NE(inflate.Open(file, nullptr, "rows"), 0);
    // The stream holds nothing but rows, so size and bit count come from this header. Its height
    // is positive, which makes the last row of the stream the top one.
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    KRBitmap* bmp = KRBitmap::CreateFromStream(&inflate, &h, 0);
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(inflate.IsOpen()); // the caller's stream stays open
    EXPECT_EQ(Pixel(bmp, 0, 0), 0xFF131211u);
    h.biBitCount = 1;
    EXPECT_EQ(KRBitmap::CreateFromStream(&inflate, &h, 0), nullptr);
    inflate.Close();

    KRBitmapObject* object = new KRBitmapObject(bmp, "texture");
    // Balanced by the single Release below. From here on bmp belongs to the object and must not be
    // used after that call.
    object->AddRef();
    EXPECT_EQ(object->GetBitmap(), bmp);
    EXPECT_STREQ(object->GetName().GetData(), "texture");
    object->Release(); // deletes the object and its bitmap
}

namespace {

// Decodes a packed DIB with the given layout mode.
template <class Decoder>
std::unique_ptr<Decoder> DecodeLayout(const std::vector<uint8_t>& dib, int layout)
{
    // The cast is there because KROpenMemoryFile takes a pointer to writable bytes.
    KRMemoryFile* file = KROpenMemoryFile(const_cast<uint8_t*>(dib.data()), uint32_t(dib.size()));
    KRInflate inflate;
    if (inflate.Open(file, nullptr, "dib") == 0)
        return nullptr;
    std::unique_ptr<Decoder> out(new Decoder());
    // Has to be set before LoadPixels. With -1 the file's own pixel layout is kept; with 1 the
    // bitmap has native pixels and also offers its palette and index rows. Callers test the
    // result, as a failed open or load gives null.
    out->layoutMode = layout;
    if (!out->LoadPixels(&inflate, nullptr, 1, 0, 0, 0, false, 0, true, 0))
        return nullptr;
    return out;
}

} // namespace

// Kept layouts hand the file's rows on unchanged: written out again they give the same bytes.
TEST(KRBitmapDecoders, KeptLayoutsWriteBackTheirRows)
{
    // Three one-byte pixels and one byte of padding per row. The 5-6-5 picture below has one
    // two-byte pixel and two bytes of padding, so both check that padding is written back.
    BmpBuilder p(8, 3, 2);
    p.coloursUsed = 2;
    p.extra = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
    p.rows = {0, 1, 0, 0, 1, 1, 0, 0};
    BmpBuilder m(16, 1, 2, BI_BITFIELDS);
    for (uint32_t x : {0xF800u, 0x07E0u, 0x001Fu})
        Put32(m.extra, x);
    m.rows = {0x1F, 0x00, 0, 0, 0xE0, 0x07, 0, 0};
    struct Row {
        const char* what;
        BmpBuilder b;
        int32_t format;
        std::unique_ptr<KRBitmap> bitmap;
    } rows[] = {
        {"8-bit", p, kKRBitmap8Bit, DecodeLayout<KRBitmap08>(p.Dib(), -1)},
        {"5-6-5", m, kKRBitmap565, DecodeLayout<KRBitmap16>(m.Dib(), -1)},
    };
    // Taken by reference because each entry owns its bitmap and cannot be copied.
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.bitmap);
        EXPECT_EQ(r.bitmap->GetFormat(), r.format);
        EXPECT_EQ(r.bitmap->GetCRC(), 0u);
        std::unique_ptr<KRMemoryFile> out(new KRMemoryFile());
        out->Create(256, false);
        ASSERT_TRUE(r.bitmap->WriteDIB(out.get()));
        std::vector<uint8_t> want = r.b.Dib();
        ASSERT_EQ(out->GetSize(), int64_t(want.size()));
        // Compares everything behind the header, that is the palette or masks and then the rows.
        // The header is left out because the builder leaves the image size 0 while the writer
        // fills it in; the fields that matter are checked one by one below.
        EXPECT_EQ(memcmp(out->GetBuffer() + 40, want.data() + 40, want.size() - 40), 0);
        BITMAPINFOHEADER h;
        memcpy(&h, out->GetBuffer(), 40);
        EXPECT_EQ(h.biCompression, r.b.compression);
        EXPECT_EQ(h.biClrUsed, r.b.coloursUsed);
        EXPECT_EQ(h.biSizeImage, r.b.rows.size());
    }
}

TEST(KRBitmapDecoders, KeptAndPalettedLayouts)
{
    BmpBuilder b(4, 2, 1);
    // Entry i carries its own index in the blue byte, so a palette colour shows which entry it is.
    for (int i = 0; i < 16; i++)
        Put32(b.extra, 0xFF000000u | uint32_t(i));
    b.rows = {0x12, 0, 0, 0};
    BmpBuilder wide = b;
    wide.width = 4;
    wide.rows = {0, 0, 0, 0};
    std::unique_ptr<KRBitmap04> src = DecodeLayout<KRBitmap04>(b.Dib(), -1);
    std::unique_ptr<KRBitmap04> dst = DecodeLayout<KRBitmap04>(wide.Dib(), -1);
    ASSERT_TRUE(src && dst);
    // Copying from width 2 to width 4 doubles each pixel: the indices 1, 2 become 1, 1, 2, 2,
    // packed as 0x11 and 0x22. In the written DIB they follow the 40-byte header and 16 palette
    // entries of 4 bytes.
    src->CopyTo(dst.get());
    std::unique_ptr<KRMemoryFile> out(new KRMemoryFile());
    out->Create(256, false);
    ASSERT_TRUE(dst->WriteDIB(out.get()));
    EXPECT_EQ(out->GetBuffer()[40 + 64], 0x11); // nibbles resampled, high nibble first
    EXPECT_EQ(out->GetBuffer()[40 + 65], 0x22);
    KRBitmap native(4, 1);
    src->CopyTo(&native); // a kept layout copies only into another kept layout
    // The target still holds 0, so the copy has left it untouched.
    EXPECT_EQ(native.ReadPixels()[0], 0u);

    std::unique_ptr<KRBitmap04> paletted = DecodeLayout<KRBitmap04>(b.Dib(), 1);
    ASSERT_TRUE(paletted);
    EXPECT_EQ(paletted->GetFormat(), kKRBitmapNative);
    EXPECT_EQ(paletted->GetPaletteCount(), 16);
    // Index rows use a whole byte per pixel, even though the file packs two into one.
    EXPECT_EQ(paletted->ReadIndexRow(0)[0], 1);
    EXPECT_EQ(paletted->ReadIndexRow(0)[1], 2);
    EXPECT_EQ(paletted->ReadPalette()[2], 0xFF000002u);
}

// Decoding into the caller's block needs a block of the picture's own sides: any other fails
// without a pixel written into it.
TEST(KRBitmapDecoders, DecodingIntoABlockNeedsThePicturesSides)
{
    const std::vector<uint8_t> file = TwoByTwo24().File();
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
    } cases[] = {{"narrower", 1, 2}, {"shorter", 2, 1}, {"larger", 3, 3}, {"no width", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine pixels are enough for the largest case, 3 by 3, so each pair of sides fits the
        // block and only the mismatch with the 2 by 2 picture can cause the failure.
        std::vector<uint32_t> block(9, 0x5A5A5A5A);
        EXPECT_FALSE(KRBitmap::LoadInto(CopyToMemory(file), block.data(), c.width, c.height));
        EXPECT_EQ(block, std::vector<uint32_t>(9, 0x5A5A5A5A));
    }
    // The sides are right here, so it is the missing block that has to be refused.
    EXPECT_FALSE(KRBitmap::LoadInto(CopyToMemory(file), nullptr, 2, 2));
    EXPECT_FALSE(KRBitmap::LoadInto(nullptr, nullptr, 2, 2));
    EXPECT_FALSE(KRBitmap::CheckLoad(nullptr));
}
