/*
 * Checks the BMP writer byte by byte: headers, palettes, row padding, 16-bit packing, refusals and
 * failed writes. A writer test builds a picture with MakeBitmap, turns it into an indexed bitmap
 * when a palette depth is needed, passes it through Write into a memory file and reads the result
 * with the accessors of Bmp. Expected 16-bit values come from the reference encoder or from worked
 * constants. The SaveBmpFile tests go through real files in a temporary folder and load them back.
 */
#include "plugins/common/BmpWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"
#include "plugins/common/KRIndexedBitmap.h"
#include "plugins/common/KRReducedPalette.h"

#include "../../foundation/core/TempFolder.h"
#include "Bmp16Reference.h"
#include "ReductionTestSupport.h"

namespace {

// The bytes of a written file and its header fields.
struct Bmp {
    std::vector<uint8_t> bytes;

    uint32_t U32(size_t at) const
    {
        // Little-endian. Past the end of the data it gives a marker instead of reading on, so a
        // file cut short shows up as a wrong value.
        return at + 4 <= bytes.size() ? uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                            uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24
                                      : 0xDEADBEEF;
    }
    uint16_t U16(size_t at) const { return at + 2 <= bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : 0xBEEF; }
    // Offsets count from the start of the 14-byte file header, so the image size, 20 bytes into
    // the info header, is read at 34.
    uint32_t FileSize() const { return U32(2); }
    uint32_t OffBits() const { return U32(10); }
    int32_t Width() const { return int32_t(U32(18)); }
    int32_t Height() const { return int32_t(U32(22)); }
    int BitCount() const { return U16(28); }
    uint32_t Compression() const { return U32(30); }
    uint32_t SizeImage() const { return U32(34); }
    uint32_t ClrUsed() const { return U32(46); }
    // Taken from the header and not from the width, so image size and height must be filled in,
    // and a height of 0 would divide by zero. In the two by two 5-6-5 file it is 8 / 2 = 4, which
    // puts row 0 at 66 + 4 = 70 and row 1 at 66.
    uint32_t Stride() const { return SizeImage() / uint32_t(Height()); }
    // Offset of image row y (from the top): rows are stored bottom-up.
    size_t Row(int y) const { return OffBits() + size_t(Height() - 1 - y) * Stride(); }
    uint16_t Value16(int x, int y) const { return U16(Row(y) + 2 * size_t(x)); }
};

// Returns the bytes up to the file position, so the writer must leave the position at the end of
// what it wrote. A result other than expectOk is recorded but does not stop the test, and the
// returned bytes may then be incomplete.
Bmp Write(KRBitmap* bitmap, uint32_t request, bool expectOk = true)
{
    std::unique_ptr<KRMemoryFile> file(KRCreateMemoryFile(0));
    const bool ok = WriteBmp(bitmap, file.get(), request);
    EXPECT_EQ(ok, expectOk);
    Bmp bmp;
    bmp.bytes.assign(file->GetBuffer(), file->GetBuffer() + file->Tell());
    return bmp;
}

// A memory file that takes only so many bytes, then fails every write.
class ShortFile : public KRMemoryFile {
public:
    explicit ShortFile(int64_t budget) : budget(budget) { Create(0, false); }
    using KRMemoryFile::Write;
    // Refuses a write larger than what is left as a whole and keeps the budget as it was, so a
    // later, smaller write can still succeed. The writer therefore has to report the first failure
    // itself.
    bool Write(const void* buf, int32_t offset, int32_t n) override
    {
        if (n > budget)
            return false;
        budget -= n;
        return KRMemoryFile::Write(buf, offset, n);
    }

private:
    int64_t budget;
};

reference::Image RandomImage(TestRandom& random, int width, int height)
{
    std::vector<uint32_t> pixels;
    for (int i = 0; i < width * height; i++)
        pixels.push_back(random.Next());
    return MakeImage(width, height, pixels);
}

std::unique_ptr<KRBitmap> Indexed(KRBitmap* bitmap, int alphaTreatment, int depth, int dither)
{
    return std::unique_ptr<KRBitmap>(ConvertToIndexedBitmap(bitmap, alphaTreatment, depth, dither));
}

TEST(BmpWriter, A565FileOfTwoByTwoHasItsHeaderFieldsAndMasks)
{
    auto bitmap = MakeBitmap(MakeImage(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF0000FF}));
    const Bmp bmp = Write(bitmap.get(), KRBmpRequest(16, 7));
    // 14 bytes of file header, 40 of info header, three 4-byte masks and two rows of 4 bytes make
    // 74; the pixels start after the masks, at 66.
    ASSERT_EQ(bmp.bytes.size(), 74u);
    // The letters BM read as a little-endian value.
    EXPECT_EQ(bmp.U16(0), 0x4D42);
    EXPECT_EQ(bmp.FileSize(), 74u);
    EXPECT_EQ(bmp.U32(6), 0u);
    EXPECT_EQ(bmp.OffBits(), 66u);
    EXPECT_EQ(bmp.U32(14), 40u);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_EQ(bmp.U16(26), 1);
    EXPECT_EQ(bmp.BitCount(), 16);
    EXPECT_EQ(bmp.Compression(), uint32_t(BI_BITFIELDS));
    EXPECT_EQ(bmp.SizeImage(), 8u);
    EXPECT_EQ(bmp.ClrUsed(), 0u);
    EXPECT_EQ(bmp.U32(54), 0xF800u);
    EXPECT_EQ(bmp.U32(58), 0x07E0u);
    EXPECT_EQ(bmp.U32(62), 0x001Fu);
    EXPECT_EQ(bmp.Value16(0, 0), 0xFFFF);
    EXPECT_EQ(bmp.Value16(1, 1), 0x001F); // the bottom row comes first in the file
    EXPECT_EQ(bmp.U16(66), 0xF800);
}

TEST(BmpWriter, RowsArePaddedWithZerosToFourBytesAndStoredFromTheBottom)
{
    // The stride is the row's bytes rounded up to a multiple of four: 3 pixels of 24 bits take 9
    // bytes and are stored in 12, while 4 such pixels fill 12 exactly.
    struct Case {
        int bits, width, stride;
    } cases[] = {{24, 3, 12}, {24, 4, 12}, {16, 1, 4}, {16, 3, 8}, {32, 3, 12},
                 {8, 5, 8},   {8, 4, 4},   {4, 1, 4},  {4, 9, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        std::vector<uint32_t> pixels;
        // Red and blue repeat every four pixels and green follows the row, so there are at most 4
        // * 3 = 12 colours. They fit a 4-bit palette unreduced, which lets the check below expect
        // the exact source colour.
        for (int i = 0; i < c.width * 3; i++)
            pixels.push_back(0xFF000000u | uint32_t(i % 4 * 60) << 16 | uint32_t(i / c.width * 80) << 8 |
                             uint32_t(i % 2 * 100));
        auto bitmap = MakeBitmap(MakeImage(c.width, 3, pixels));
        std::unique_ptr<KRBitmap> indexed;
        if (c.bits <= 8) {
            indexed = Indexed(bitmap.get(), -1, c.bits, 0);
            ASSERT_TRUE(indexed);
        }
        const Bmp bmp = Write(indexed ? indexed.get() : bitmap.get(), KRBmpRequest(c.bits));
        ASSERT_EQ(int(bmp.Stride()), c.stride);
        EXPECT_EQ(bmp.SizeImage(), uint32_t(c.stride * 3));
        EXPECT_EQ(bmp.FileSize(), bmp.OffBits() + bmp.SizeImage());
        ASSERT_EQ(bmp.bytes.size(), bmp.FileSize());
        // Bytes of a row that carry pixels. At 4 bits two pixels share a byte, so width 9 uses 5
        // of its 8 bytes.
        const int used = c.bits == 4 ? (c.width + 1) / 2 : c.bits == 16 ? 2 * c.width : c.width * c.bits / 8;
        for (int y = 0; y < 3; y++)
            for (int at = used; at < c.stride; at++)
                EXPECT_EQ(bmp.bytes[bmp.Row(y) + at], 0) << "row " << y << " byte " << at;
        // The last pixel of the top row, from the last stored row.
        const uint32_t p = pixels[size_t(c.width) - 1];
        const size_t top = bmp.Row(0);
        const int x = c.width - 1;
        switch (c.bits) {
        case 32: EXPECT_EQ(bmp.U32(top + 4 * size_t(x)), p); break;
        case 24: {
            const size_t at = top + 3 * size_t(x);
            EXPECT_EQ(uint32_t(bmp.bytes[at] | bmp.bytes[at + 1] << 8 | bmp.bytes[at + 2] << 16), p & 0xFFFFFF);
            break;
        }
        case 16:
            // The request names no layout, so this expects the default to pack as layout 6.
            EXPECT_EQ(bmp.Value16(x, 0), reference::Pack16(6, p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, 255, 127));
            break;
        default: {
            // The first pixel of a pair sits in the high nibble: an even x shifts down by 4, an
            // odd x by 0.
            const int index =
                c.bits == 8 ? bmp.bytes[top + size_t(x)] : (bmp.bytes[top + size_t(x) / 2] >> (x % 2 ? 0 : 4)) & 15;
            EXPECT_EQ(bmp.U32(54 + 4 * size_t(index)), p);
        }
        }
    }
}

TEST(BmpWriter, SixteenBitLayoutsPackTheirTopBits)
{
    // A threshold of 0 acts as 127: alpha 0x7F clears the bit and 0x80 sets it. With 200, alpha
    // 0xC8 is 200 and still clears it, while 0xC9 sets it. Layout 6 sets bit 15 whatever the
    // alpha.
    struct Case {
        int layout, threshold;
        uint32_t pixel;
        uint16_t expected;
    } cases[] = {
        {6, 0, 0xFFFFFFFF, 0xFFFF},   {6, 0, 0x00000000, 0x8000}, {6, 0, 0xFF0000F8, 0x801F},
        {8, 0, 0x7FFFFFFF, 0x7FFF},   {8, 0, 0x80FFFFFF, 0xFFFF}, {8, 200, 0xC8000000, 0x0000},
        {8, 200, 0xC9000000, 0x8000}, {7, 0, 0xFFFF8040, 0xFC08}, {9, 0, 0x8FF0A050, 0x8FA5},
        {3, 0, 0x00FFFFFF, 0xFFFF}, // an unknown layout is 5-5-5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " pixel " << std::hex << c.pixel);
        auto bitmap = MakeBitmap(MakeImage(1, 1, {c.pixel}));
        const Bmp bmp = Write(bitmap.get(), KRBmpRequest(16, c.layout, 0, c.threshold));
        EXPECT_EQ(bmp.Value16(0, 0), c.expected);
        EXPECT_EQ(bmp.U16(bmp.Row(0) + 2), 0); // a row of odd width ends with a zero value
        // Only 5-6-5 and 4-4-4-4 need masks in the file; without masks, 16-bit BMP pixels are read
        // as 5-5-5.
        EXPECT_EQ(bmp.Compression(), uint32_t(c.layout == 7 || c.layout == 9 ? BI_BITFIELDS : BI_RGB));
    }
}

TEST(BmpWriter, SixteenBitRowsEqualThePlainEncodingForEveryLayoutAndDither)
{
    TestRandom random(5);
    for (int picture = 0; picture < 6; picture++) {
        const reference::Image image = RandomImage(random, 1 + random.Below(23), 1 + random.Below(9));
        auto bitmap = MakeBitmap(image);
        for (int layout = 6; layout <= 9; layout++) {
            for (int dither = 0; dither < 4; dither++) {
                const int threshold = picture % 2 ? 90 : 0;
                SCOPED_TRACE(testing::Message()
                             << "picture " << picture << " layout " << layout << " dither " << dither);
                const Bmp bmp = Write(bitmap.get(), KRBmpRequest(16, layout, dither, threshold));
                // A request threshold of 0 stands for 127, so the reference is given that number
                // outright.
                const std::vector<uint16_t> expected =
                    reference::Encode16(image, layout, dither, threshold ? threshold : 127);
                std::vector<uint16_t> got;
                for (int y = 0; y < image.height; y++)
                    for (int x = 0; x < image.width; x++)
                        got.push_back(bmp.Value16(x, y));
                ASSERT_EQ(got, expected);
            }
        }
    }
}

TEST(ConvertToIndexedBitmap, SixteenColoursAtFourBitsKeepFirstSeenOrderWithoutDither)
{
    std::vector<uint32_t> colours;
    for (int i = 0; i < 16; i++)
        colours.push_back(0xFF000000u | uint32_t(i * 16 + 3) << 16 | uint32_t(255 - i * 9));
    std::vector<uint32_t> pixels;
    // Steps of 7 visit all sixteen colours within the first sixteen pixels, in the order 0, 7, 14,
    // 5 and so on, so first-seen order differs from the order of the list.
    for (int i = 0; i < 40; i++)
        pixels.push_back(colours[size_t((i * 7) % 16)]);
    auto bitmap = MakeBitmap(MakeImage(8, 5, pixels));
    std::vector<uint32_t> firstSeen;
    for (uint32_t p : pixels)
        if (std::find(firstSeen.begin(), firstSeen.end(), p) == firstSeen.end())
            firstSeen.push_back(p);
    for (int dither = 0; dither < 4; dither++) {
        SCOPED_TRACE(dither);
        auto indexed = Indexed(bitmap.get(), -1, 4, dither);
        ASSERT_TRUE(indexed);
        const reference::Indexed out = ReadIndexed(indexed.get());
        EXPECT_EQ(out.palette, firstSeen);
        for (size_t i = 0; i < pixels.size(); i++)
            EXPECT_EQ(out.palette[out.indices[i]], pixels[i]);
        const Bmp bmp = Write(indexed.get(), KRBmpRequest(4));
        // Zero stands for the full palette of the depth, here 16 entries of 4 bytes, so the pixels
        // start at 54 + 64.
        EXPECT_EQ(bmp.ClrUsed(), 0u);
        EXPECT_EQ(bmp.OffBits(), 54u + 64u);
        EXPECT_EQ(bmp.U32(54 + 4 * 15), firstSeen[15]);
        EXPECT_EQ(bmp.bytes[bmp.Row(0)], uint8_t(out.indices[0] << 4 | out.indices[1]));
    }

    // A seventeenth colour sends the picture through the colour reduction with the dither.
    pixels[39] = 0xFF123456;
    // The replaced pixel had colour 1 (39 * 7 % 16), which also appears at pixel 7, so all sixteen
    // old colours remain and the new one makes seventeen.
    bitmap = MakeBitmap(MakeImage(8, 5, pixels));
    for (int dither = 0; dither < 4; dither++) {
        SCOPED_TRACE(dither);
        auto indexed = Indexed(bitmap.get(), -1, 4, dither);
        std::unique_ptr<KRBitmap> reduced(KRReduceColors(bitmap.get(), -1, 4, dither));
        ASSERT_TRUE(indexed && reduced);
        EXPECT_LE(indexed->GetPaletteCount(), 16);
        EXPECT_EQ(ReadIndexed(indexed.get()).palette, ReadIndexed(reduced.get()).palette);
        EXPECT_EQ(ReadIndexed(indexed.get()).indices, ReadIndexed(reduced.get()).indices);
    }
}

TEST(ConvertToIndexedBitmap, ThreeColoursAtEightBitsAndTheTwoAlphaTreatments)
{
    auto bitmap = MakeBitmap(MakeImage(3, 2, {0x00FF0000, 0x80336699, 0x0000FF00, 0xFF010203, 0x80336699, 0x00000001}));
    auto kept = Indexed(bitmap.get(), 1, 8, 3);
    ASSERT_TRUE(kept);
    const reference::Indexed out = ReadIndexed(kept.get());
    // Every fully transparent pixel shares the one entry 0, whatever its colour bytes.
    EXPECT_EQ(out.palette, (std::vector<uint32_t>{0x00000000, 0x80336699, 0xFF010203}));
    EXPECT_EQ(out.indices, (std::vector<uint8_t>{0, 1, 0, 2, 1, 0}));
    const Bmp bmp = Write(kept.get(), KRBmpRequest(8));
    EXPECT_EQ(bmp.ClrUsed(), 3u);
    EXPECT_EQ(bmp.OffBits(), 66u);
    EXPECT_EQ(bmp.U32(58), 0x80336699u); // the palette keeps each entry's alpha

    // Forced opaque, the three transparent pixels no longer merge; their colours and the other two
    // make five.
    auto opaque = Indexed(bitmap.get(), -1, 8, 0);
    ASSERT_TRUE(opaque);
    const Bmp opaqueBmp = Write(opaque.get(), KRBmpRequest(8));
    ASSERT_EQ(opaqueBmp.ClrUsed(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(opaqueBmp.bytes[54 + 4 * size_t(i) + 3], 0xFF) << "entry " << i;
}

// A paletted source used to be copied whatever its palette, so a 4-bit file could carry 256
// entries and indices above 15 spilling into the neighbouring pixel's nibble.
TEST(ConvertToIndexedBitmap, RefusesAPaletteLargerThanTheDepthHolds)
{
    auto source = std::make_unique<KRIndexedBitmap>();
    ASSERT_TRUE(source->CreateIndexed(4, 1, 256));
    for (int i = 0; i < 256; i++)
        source->GetPalette()[i] = 0xFF000000u | uint32_t(i);
    uint8_t* row = source->GetIndexRow(0);
    row[0] = 200;
    row[1] = 3;
    row[2] = 255;
    row[3] = 17;
    // Index 200 does not fit four bits. The conversion and the writer called directly both have to
    // refuse 256 entries, against the 16 that the depth holds.
    EXPECT_EQ(Indexed(source.get(), 1, 4, 0), nullptr);
    std::unique_ptr<KRMemoryFile> file(KRCreateMemoryFile(0));
    EXPECT_FALSE(WriteIndexedBmp(source.get(), file.get(), 4));

    auto copy = Indexed(source.get(), 1, 8, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(ReadIndexed(copy.get()).indices, (std::vector<uint8_t>{200, 3, 255, 17}));
    EXPECT_EQ(copy->GetPaletteCount(), 256);

    // Exactly 16 entries are still allowed. The palette colours are left alone because only the
    // packing of 15 and 9 into 0xF9 is checked.
    auto small = std::make_unique<KRIndexedBitmap>();
    ASSERT_TRUE(small->CreateIndexed(2, 1, 16));
    small->GetIndexRow(0)[0] = 15;
    small->GetIndexRow(0)[1] = 9;
    auto smallCopy = Indexed(small.get(), 1, 4, 0);
    ASSERT_TRUE(smallCopy);
    const Bmp bmp = Write(smallCopy.get(), KRBmpRequest(4));
    EXPECT_EQ(bmp.bytes[bmp.Row(0)], 0xF9);
}

TEST(BmpWriter, RefusesWhatItCannotWriteAndFailsOnAShortWrite)
{
    TestRandom random(9);
    auto direct = MakeBitmap(RandomImage(random, 7, 5));
    auto indexed = Indexed(direct.get(), 1, 8, 0);
    auto nibbles = Indexed(direct.get(), 1, 4, 3);
    ASSERT_TRUE(indexed && nibbles);
    // Direct pixels cannot go to a palette depth, 12 is no depth the writer accepts, and dither 4
    // is one past the range.
    for (uint32_t request : {KRBmpRequest(4), KRBmpRequest(8), KRBmpRequest(12), KRBmpRequest(16, 6, 4)})
        Write(direct.get(), request, false);
    for (uint32_t request : {KRBmpRequest(16), KRBmpRequest(24), KRBmpRequest(32)})
        Write(indexed.get(), request, false);
    EXPECT_FALSE(WriteBmp(nullptr, nullptr, KRBmpRequest(32)));
    EXPECT_EQ(Indexed(direct.get(), 1, 5, 0), nullptr);
    EXPECT_EQ(Indexed(direct.get(), 1, 8, 4), nullptr);

    struct Target {
        KRBitmap* bitmap;
        uint32_t request;
    } targets[] = {{direct.get(), KRBmpRequest(32)},       {direct.get(), KRBmpRequest(24)},
                   {direct.get(), KRBmpRequest(16, 7, 0)}, {direct.get(), KRBmpRequest(16, 9, 1)},
                   {direct.get(), KRBmpRequest(16, 8, 3)}, {indexed.get(), KRBmpRequest(8)},
                   {nibbles.get(), KRBmpRequest(4)}};
    for (const Target& t : targets) {
        const Bmp whole = Write(t.bitmap, t.request);
        // The budgets run out at the first byte, inside the headers, right after the 54 header
        // bytes, within what follows them, and one byte short of the whole file.
        for (int64_t budget : {int64_t(0), int64_t(20), int64_t(54), int64_t(70), int64_t(whole.bytes.size()) - 1}) {
            SCOPED_TRACE(testing::Message()
                         << "request " << std::hex << t.request << std::dec << ", budget " << budget);
            ShortFile file(budget);
            EXPECT_FALSE(WriteBmp(t.bitmap, &file, t.request));
        }
        // The exact size must pass, which shows that the failures above come from the budget and
        // that the writer sends no more bytes than the file holds.
        ShortFile exact(int64_t(whole.bytes.size()));
        EXPECT_TRUE(WriteBmp(t.bitmap, &exact, t.request));
    }
}

TEST(SaveBmpFile, WritesAFileTheBitmapReaderDecodesToTheSamePixels)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    TestRandom random(3);
    reference::Image image = RandomImage(random, 13, 7);
    for (uint32_t& p : image.pixels)
        p |= 0xFF000000u;
    auto bitmap = MakeBitmap(image);
    auto indexed = Indexed(bitmap.get(), -1, 8, 3);
    ASSERT_TRUE(indexed);
    const reference::Indexed mapped = ReadIndexed(indexed.get());
    struct Case {
        KRBitmap* bitmap;
        int bits;
    } cases[] = {{bitmap.get(), 32}, {bitmap.get(), 24}, {indexed.get(), 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Each case saves over the file of the one before. The 24-bit file is shorter than the
        // 32-bit one, 334 bytes against 418.
        const std::string path = folder.File("picture.bmp");
        ASSERT_TRUE(SaveBmpFile(c.bitmap, path.c_str(), KRBmpRequest(c.bits)));
        std::unique_ptr<KRBitmap> loaded(KRBitmap::Load(KRWin32OpenFile(path.c_str(), KRFileModeShareRead)));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->GetWidth(), 13);
        ASSERT_EQ(loaded->GetHeight(), 7);
        const uint32_t* pixels = loaded->ReadPixels();
        for (int i = 0; i < 13 * 7; i++) {
            const uint32_t expected = c.bits == 8 ? mapped.palette[mapped.indices[size_t(i)]] : image.pixels[size_t(i)];
            ASSERT_EQ(pixels[i] & 0xFFFFFF, expected & 0xFFFFFF) << "pixel " << i;
        }
    }
    // A missing folder is a failure; the save does not create it.
    EXPECT_FALSE(SaveBmpFile(bitmap.get(), folder.File("missing\\picture.bmp").c_str(), KRBmpRequest(24)));
}

// A refused request used to truncate the file at the path before the writer refused it.
TEST(SaveBmpFile, ARefusedRequestLeavesAnExistingFileAlone)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.File("kept.bmp");
    auto bitmap = MakeBitmap(MakeImage(2, 2, {Grey(1), Grey(2), Grey(3), Grey(4)}));
    ASSERT_TRUE(SaveBmpFile(bitmap.get(), path.c_str(), KRBmpRequest(24)));
    // Palette depths for direct pixels, a dither out of range and a depth of 0: each must be
    // refused with the four saved pixels still in place.
    for (uint32_t request : {KRBmpRequest(8), KRBmpRequest(4), KRBmpRequest(16, 7, 5), KRBmpRequest(0)}) {
        SCOPED_TRACE(testing::Message() << std::hex << request);
        EXPECT_FALSE(SaveBmpFile(bitmap.get(), path.c_str(), request));
        std::unique_ptr<KRBitmap> loaded(KRBitmap::Load(KRWin32OpenFile(path.c_str(), KRFileModeShareRead)));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->ReadPixels()[3] & 0xFFFFFF, 0x040404u);
    }
    // Nor may a refusal create a file where there was none.
    EXPECT_FALSE(SaveBmpFile(bitmap.get(), folder.File("refused.bmp").c_str(), KRBmpRequest(8)));
    EXPECT_EQ(folder.List("refused.bmp").size(), 0u);
}

} // namespace
