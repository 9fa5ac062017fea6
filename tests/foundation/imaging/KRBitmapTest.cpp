#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"

#include "../core/AddressSpace.h"

namespace {

KRBitmap* MakeBitmap(int w, int h, const std::vector<uint32_t>& px)
{
    auto* b = new KRBitmap(w, h);
    memcpy(b->GetPixels(), px.data(), px.size() * 4);
    return b;
}

KRMemoryFile* NewMemory()
{
    auto* f = new KRMemoryFile();
    f->Create(256, false);
    return f;
}

} // namespace

TEST(KRBitmap, CreateRefusesEmptyAndZeroes)
{
    KRBitmap b;
    EXPECT_FALSE(b.Create(0, 5));
    EXPECT_FALSE(b.Create(5, -1));
    EXPECT_FALSE(b.Create(0x10000, 0x10000)); // byte count does not fit 32 bits
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.GetType(), 0u);
    ASSERT_TRUE(b.Create(1, 1));
    EXPECT_EQ(b.GetPixels()[0], 0u);
    EXPECT_EQ(b.GetType(), KRBitmapTag('B', 'M', '3', '2'));
    ASSERT_TRUE(b.CreatePalette(5, 2));
    EXPECT_EQ(b.GetPaletteCount(), 256);
    EXPECT_EQ(b.GetIndexStride(), 8);
}

// Pixels changed after a first compression used to be lost: the old compressed block was kept.
TEST(KRBitmap, CompressAfterChangeKeepsNewPixels)
{
    KRBitmap b(3, 2);
    b.Fill(3, 2, 0xFF112233);
    b.Compress();
    EXPECT_TRUE(b.IsCompressed());
    EXPECT_FALSE(b.HasPixels());
    uint32_t oldCrc = b.GetCRC();
    EXPECT_FALSE(b.HasPixels()); // compressed again after the CRC
    b.GetPixels()[4] = 0xFF445566;
    b.Compress();
    EXPECT_NE(b.GetCRC(), oldCrc);
    EXPECT_EQ(b.ReadPixels()[4], 0xFF445566u);
    EXPECT_EQ(b.ReadPixels()[0], 0xFF112233u);
}

TEST(KRBitmap, CrcOfCompressedEqualsExpanded)
{
    KRBitmap b(4, 3);
    for (int i = 0; i < 12; i++)
        b.GetPixels()[i] = 0x01020304u * uint32_t(i + 1);
    uint32_t plain = b.GetCRC();
    b.Compress();
    EXPECT_EQ(b.GetCRC(), plain);

    KRBitmap p;
    ASSERT_TRUE(p.CreatePalette(3, 2));
    p.GetPalette()[1] = 0xFFABCDEF;
    p.GetIndexRow(1)[2] = 1;
    uint32_t pc = p.GetCRC();
    p.Compress();
    EXPECT_EQ(p.GetCRC(), pc);
    EXPECT_EQ(p.ReadIndexRow(1)[2], 1);
}

TEST(KRBitmap, CopyToScales)
{
    std::unique_ptr<KRBitmap> src(MakeBitmap(2, 1, {0xFF0000FF, 0xFF00FF00}));
    KRBitmap wide(10, 1);
    src->CopyTo(&wide);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wide.ReadPixels()[i], i < 5 ? 0xFF0000FFu : 0xFF00FF00u);
    }
    // A target of extent 1 used to divide by zero; it takes the first source pixel.
    KRBitmap one(1, 1);
    src->CopyTo(&one);
    EXPECT_EQ(one.ReadPixels()[0], 0xFF0000FFu);
    // Down-scaling keeps the first and the last pixel.
    std::unique_ptr<KRBitmap> row(MakeBitmap(5, 1, {1, 2, 3, 4, 5}));
    KRBitmap two(2, 1);
    row->CopyTo(&two);
    EXPECT_EQ(two.ReadPixels()[0], 1u);
    EXPECT_EQ(two.ReadPixels()[1], 5u);
}

// The 16.16 step was kept in 32 bits: from 32768 source pixels per target pixel it wrapped and
// the copy read far outside the row.
TEST(KRBitmap, CopyToFromAVeryLongRowOrColumn)
{
    const int32_t n = 40000;
    KRBitmap row(n, 1), column(1, n);
    row.GetPixels()[0] = column.GetPixels()[0] = 0xFF000001;
    row.GetPixels()[n - 1] = column.GetPixels()[n - 1] = 0xFF000002;
    KRBitmap across(2, 1), down(1, 2);
    row.CopyTo(&across);
    column.CopyTo(&down);
    EXPECT_EQ(across.ReadPixels()[0], 0xFF000001u);
    EXPECT_EQ(across.ReadPixels()[1], 0xFF000002u);
    EXPECT_EQ(down.ReadPixels()[0], 0xFF000001u);
    EXPECT_EQ(down.ReadPixels()[1], 0xFF000002u);

    KRBitmap indexed;
    ASSERT_TRUE(indexed.CreatePalette(n, 1));
    indexed.GetPalette()[3] = 0xFF333333;
    indexed.GetPalette()[4] = 0xFF444444;
    indexed.GetIndexRow(0)[0] = 3;
    indexed.GetIndexRow(0)[n - 1] = 4;
    KRBitmap indexedPair;
    ASSERT_TRUE(indexedPair.CreatePalette(2, 1));
    indexed.CopyTo(&indexedPair);
    EXPECT_EQ(indexedPair.ReadIndexRow(0)[0], 3);
    EXPECT_EQ(indexedPair.ReadIndexRow(0)[1], 4);
    KRBitmap expanded(2, 1);
    indexed.CopyTo(&expanded);
    EXPECT_EQ(expanded.ReadPixels()[0], 0xFF333333u);
    EXPECT_EQ(expanded.ReadPixels()[1], 0xFF444444u);
}

TEST(KRBitmap, CopyToBetweenPalettedAndNative)
{
    KRBitmap p;
    ASSERT_TRUE(p.CreatePalette(2, 1));
    p.GetPalette()[7] = 0xFF123456;
    p.GetPalette()[9] = 0x80654321;
    p.GetIndexRow(0)[0] = 7;
    p.GetIndexRow(0)[1] = 9;
    KRBitmap n(4, 1);
    p.CopyTo(&n);
    const uint32_t want[4] = {0xFF123456, 0xFF123456, 0x80654321, 0x80654321};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(n.ReadPixels()[i], want[i]);
    KRBitmap q;
    ASSERT_TRUE(q.CreatePalette(2, 1));
    p.CopyTo(&q);
    EXPECT_EQ(q.ReadIndexRow(0)[0], 7);
    EXPECT_EQ(q.ReadIndexRow(0)[1], 9);
    EXPECT_EQ(q.ReadPalette()[7], 0u); // the palette is not copied
    n.CopyTo(&q);                      // 32-bit into paletted: nothing
    EXPECT_EQ(q.ReadIndexRow(0)[0], 7);
}

TEST(KRBitmap, DrawToPremultipliesOntoBlack)
{
    std::unique_ptr<KRBitmap> b(MakeBitmap(2, 1, {0x80FF0000, 0x00FFFFFF}));
    uint32_t buf[6] = {1, 2, 3, 4, 5, 6};
    b->DrawTo(buf, 3, 2, 1, 1, nullptr);
    EXPECT_EQ(buf[4], 0xFF7F0000u);
    EXPECT_EQ(buf[5], 6u); // transparent source pixel leaves the buffer
    EXPECT_EQ(buf[0], 1u);
    // The clip's right and bottom are inclusive.
    uint32_t clipped[4] = {};
    std::unique_ptr<KRBitmap> w(MakeBitmap(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    VMRect clip(1, 0, 1, 0);
    w->DrawTo(clipped, 2, 2, 0, 0, &clip);
    EXPECT_EQ(clipped[0], 0u);
    EXPECT_EQ(clipped[1], 0xFFFEFEFEu);
    EXPECT_EQ(clipped[2], 0u);
    // A paletted bitmap draws its palette entries the same way.
    KRBitmap pal;
    ASSERT_TRUE(pal.CreatePalette(2, 1));
    pal.GetPalette()[3] = 0x80FF0000;
    pal.GetIndexRow(0)[1] = 3;
    uint32_t pbuf[2] = {5, 5};
    pal.DrawTo(pbuf, 2, 1, 0, 0, nullptr);
    EXPECT_EQ(pbuf[0], 5u); // entry 0 is transparent
    EXPECT_EQ(pbuf[1], 0xFF7F0000u);
    // Off the left edge.
    uint32_t left[2] = {};
    std::unique_ptr<KRBitmap> lr(MakeBitmap(2, 1, {0xFF000001, 0xFF000002}));
    lr->DrawTo(left, 2, 1, -1, 0, nullptr);
    EXPECT_EQ(left[0], 0xFF000001u); // the second source pixel, premultiplied
}

TEST(KRBitmap, DrawTo16AndTiled)
{
    std::unique_ptr<KRBitmap> b(MakeBitmap(2, 1, {0xFFFFFFFF, 0x00FFFFFF}));
    uint16_t buf[2] = {7, 7};
    b->DrawTo16(buf, 2, 1, 0, 0);
    EXPECT_EQ(buf[0], 0xFFFF);
    EXPECT_EQ(buf[1], 7);

    std::unique_ptr<KRBitmap> t(MakeBitmap(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));
    uint32_t tile[3 * 3] = {};
    // Offset (-1, 3) starts at image pixel (1, 1).
    t->DrawTiled(tile, 3, 3, 3, 2, -1, 3);
    const uint32_t want[9] = {0xFF000003, 0xFF000002, 0xFF000003, 0xFF000001, 0xFF000000, 0xFF000001, 0, 0, 0};
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tile[i], want[i]);
    }
}

TEST(KRBitmap, DrawFittedScalesLongerSideAndCentres)
{
    KRBitmap b(100, 50);
    b.Fill(100, 50, 0xFF808080);
    std::vector<uint32_t> buf(20 * 20, 0x11111111);
    b.DrawFitted(buf.data(), 20, 20, 20, 20);
    for (int y = 0; y < 20; y++) {
        SCOPED_TRACE(y);
        bool inside = y >= 5 && y <= 15; // samples straddle the lower edge by a quarter pixel
        EXPECT_EQ(buf[y * 20 + 10], inside ? 0xFF7F7F7Fu : 0x11111111u);
    }
}

TEST(KRBitmap, CompositeModes)
{
    struct Row {
        int mode, opacity;
        uint32_t src, dst, want;
    } rows[] = {
        {0, 100, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000},
        {0, 100, 0x80FF0000, 0x00000000, 0x80FF0000},
        {0, 50, 0xFFFF0000, 0xFF000000, 0xFF7F0000}, // opacity 50: r = 127
        {1, 100, 0xFF808080, 0xFF808080, 0xFF404040},
        {4, 100, 0xFF808080, 0xFF808080, 0xFFBFBFBF},
        {12, 100, 0xFF20FF80, 0xFF80FF20, 0xFF600060},
        {13, 100, 0xFF000000, 0xFF123456, 0x00123456},
        {0, 100, 0x00FF0000, 0xFF0000FF, 0xFF0000FF}, // r = 0 skips
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode * 1000 + r.opacity);
        std::unique_ptr<KRBitmap> b(MakeBitmap(1, 1, {r.src}));
        uint32_t d = r.dst;
        b->Composite(&d, 1, 1, 0, 0, r.mode, r.opacity, nullptr, false, false);
        EXPECT_EQ(d, r.want);
    }
    // An opacity above 100 scaled the alpha past 255, which wrapped in the record and overshot
    // the blend; it counts as 100, and one below 0 as 0.
    for (int opacity : {101, 250, -20}) {
        SCOPED_TRACE(opacity);
        std::unique_ptr<KRBitmap> half(MakeBitmap(1, 1, {0x80FF0000}));
        uint8_t record = 0, full = 0;
        uint32_t d = 0xFF0000FF, atFull = 0xFF0000FF;
        half->Composite(&d, 1, 1, 0, 0, 0, opacity, &record, true, false);
        half->Composite(&atFull, 1, 1, 0, 0, 0, opacity < 0 ? 0 : 100, &full, true, false);
        EXPECT_EQ(d, atFull);
        EXPECT_EQ(record, full);
    }
    // A paletted bitmap composites at its own alpha: the opacity does not apply.
    KRBitmap p;
    ASSERT_TRUE(p.CreatePalette(1, 1));
    p.GetPalette()[0] = 0xFFFF0000;
    uint32_t under = 0xFF0000FF;
    p.Composite(&under, 1, 1, 0, 0, 0, 10, nullptr, false, false);
    EXPECT_EQ(under, 0xFFFF0000u);
    // Stored alpha goes to the record; multiply scales by it.
    std::unique_ptr<KRBitmap> b(MakeBitmap(1, 1, {0xFFFF0000}));
    uint8_t record = 0;
    uint32_t d = 0xFF000000;
    b->Composite(&d, 1, 1, 0, 0, 0, 50, &record, true, false);
    EXPECT_EQ(record, 127);
    record = 0;
    d = 0xFF0000FF;
    b->Composite(&d, 1, 1, 0, 0, 0, 100, &record, false, true);
    EXPECT_EQ(d, 0xFF0000FFu);
}

TEST(KRBitmap, GrayscaleAndDib)
{
    std::unique_ptr<KRBitmap> b(MakeBitmap(2, 2, {0xFF030609, 0x80000000, 0xFFFFFFFF, 0xFF0000FF}));
    std::unique_ptr<KRBitmap> g(b->CreateGrayscale());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ReadPalette()[200], 0xFFC8C8C8u);
    EXPECT_EQ(g->ReadIndexRow(0)[0], 6);
    EXPECT_EQ(g->ReadIndexRow(1)[0], 255);
    EXPECT_EQ(g->ReadIndexRow(1)[1], 85);
    EXPECT_EQ(g->CreateGrayscale(), nullptr);

    std::unique_ptr<KRMemoryFile> f(NewMemory());
    EXPECT_FALSE(g->WriteDIB(f.get()));
    ASSERT_TRUE(b->WriteDIB(f.get()));
    ASSERT_EQ(f->Tell(), 56);
    const uint8_t* data = f->GetBuffer();
    BITMAPINFOHEADER h;
    memcpy(&h, data, 40);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 2);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, 16u);
    uint32_t px[4];
    memcpy(px, data + 40, 16);
    EXPECT_EQ(px[0], 0xFFFFFFFFu); // bottom row first
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFF030609u);
    EXPECT_EQ(px[3], 0x80000000u); // alpha kept
}

TEST(KRBitmapChunk, RoundTrip)
{
    std::unique_ptr<KRBitmap> b(MakeBitmap(2, 3, {1, 2, 3, 4, 5, 0xFFFFFFFF}));
    uint32_t crc = b->GetCRC();
    std::unique_ptr<KRMemoryFile> f(NewMemory());
    ASSERT_TRUE(b->WriteChunk(f.get()));
    EXPECT_FALSE(b->HasPixels()); // left compressed
    EXPECT_EQ(b->ReadPixels()[5], 0xFFFFFFFFu);
    ASSERT_TRUE(f->Rewind());
    KRBitmap r;
    ASSERT_TRUE(r.ReadChunk(f.get()));
    EXPECT_EQ(r.GetWidth(), 2);
    EXPECT_EQ(r.GetHeight(), 3);
    EXPECT_EQ(r.GetPaletteCount(), 0);
    EXPECT_FALSE(r.HasPixels());
    EXPECT_EQ(r.GetCRC(), crc);
    EXPECT_EQ(r.ReadPixels()[3], 4u);

    KRBitmap p;
    ASSERT_TRUE(p.CreatePalette(3, 2));
    p.GetPalette()[4] = 0xFF00FF00;
    p.GetIndexRow(1)[2] = 4;
    uint32_t pc = p.GetCRC();
    std::unique_ptr<KRMemoryFile> pf(NewMemory());
    ASSERT_TRUE(p.WriteChunk(pf.get()));
    ASSERT_TRUE(pf->Rewind());
    KRBitmap q;
    ASSERT_TRUE(q.ReadChunk(pf.get()));
    EXPECT_EQ(q.GetPaletteCount(), 256);
    EXPECT_EQ(q.GetCRC(), pc);
    EXPECT_EQ(q.ReadIndexRow(1)[2], 4);
}

namespace {

// A chunk with the given header fields and the plain data deflated as its pixels.
KRMemoryFile* MakeChunk(uint32_t tag, int w, int h, int count, const std::vector<uint8_t>& plain)
{
    KRMemoryFile* f = NewMemory();
    int32_t len = 0;
    void* packed = plain.empty() ? nullptr : KRDeflateMemory(&len, plain.data(), int32_t(plain.size()));
    f->WriteUInt32(tag);
    f->WriteInt32(w);
    f->WriteInt32(h);
    f->WriteInt32(count);
    f->WriteInt32(len);
    if (packed) {
        f->Write(packed, 0, len);
        GlobalFree(packed);
    }
    f->Rewind();
    return f;
}

} // namespace

TEST(KRBitmapChunk, RefusesBadHeaders)
{
    const uint32_t tag = KRBitmapTag('K', 'R', 'c', 'b');
    struct Row {
        uint32_t tag;
        int w, h, count;
        int64_t stopsAt; // where reading stopped
    } rows[] = {
        {KRBitmapTag('K', 'R', 'c', 'c'), 2, 2, 0, 4},
        {tag, 0, 2, 0, 20},
        {tag, 2, 0, 0, 20},
        {tag, 2, 2, -1, 20},
        {tag, 2, 2, 257, 20}, // more entries than the palette area holds
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w * 1000 + r.count);
        std::unique_ptr<KRMemoryFile> f(MakeChunk(r.tag, r.w, r.h, r.count, {}));
        KRBitmap b;
        EXPECT_FALSE(b.ReadChunk(f.get()));
        EXPECT_EQ(f->Tell(), r.stopsAt);
    }
    std::unique_ptr<KRMemoryFile> empty(MakeChunk(tag, 2, 2, 0, {}));
    KRBitmap e;
    EXPECT_TRUE(e.ReadChunk(empty.get()));
    EXPECT_FALSE(e.HasPixels());
    EXPECT_EQ(e.ReadPixels(), nullptr);
}

// The packed block was allocated at the header's length before a byte of it was read: a 20-byte
// chunk took 2 GB. Pixels that the packed length could never expand to are refused too.
TEST(KRBitmapChunk, SizesTheStreamCannotBackAreRefusedBeforeAllocation)
{
    const uint32_t tag = KRBitmapTag('K', 'R', 'c', 'b');
    struct Row {
        const char* what;
        int w, h, count, length, present;
    } rows[] = {
        {"2 GB packed length, nothing follows", 1, 1, 0, 0x7FFFFFF0, 0},
        {"packed length one byte short", 1, 1, 0, 100, 99},
        {"1.6 GB of pixels from 4 packed bytes", 20000, 20000, 0, 4, 4},
        {"paletted pixels past what 10 bytes expand to", 12000, 12000, 256, 10, 10},
    };
    const SIZE_T before = PeakAddressSpace();
    ASSERT_GT(before, 0u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<KRMemoryFile> f(NewMemory());
        f->WriteUInt32(tag);
        f->WriteInt32(r.w);
        f->WriteInt32(r.h);
        f->WriteInt32(r.count);
        f->WriteInt32(r.length);
        std::vector<uint8_t> body(size_t(r.present), 0x5A);
        if (!body.empty())
            f->Write(body.data(), 0, int32_t(body.size()));
        f->Rewind();
        KRBitmap b;
        EXPECT_FALSE(b.ReadChunk(f.get()));
    }
    EXPECT_LT(PeakAddressSpace() - before, SIZE_T(512) << 20) << "a block of the header's size was taken";
}

// A reader that knows its pictures bounds sides, depth and packed length; the chunk is refused at
// its header, before the packed bytes are read.
TEST(KRBitmapChunk, LimitsAreCheckedAtTheHeader)
{
    const uint32_t tag = KRBitmapTag('K', 'R', 'c', 'b');
    KRBitmapChunkLimits limits;
    limits.maxWidth = limits.maxHeight = 8;
    limits.minHeight = 2;
    limits.paletted = true;
    limits.maxPackedLength = 64;
    const std::vector<uint8_t> plain(4 * 2 + 1024, 0);
    struct Row {
        const char* what;
        int w, h, count;
        bool read;
    } rows[] = {
        {"within", 4, 2, 256, true},
        {"too wide", 9, 2, 256, false},
        {"too low", 4, 1, 256, false},
        {"not paletted", 4, 2, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<KRMemoryFile> f(MakeChunk(tag, r.w, r.h, r.count, plain));
        KRBitmap b;
        EXPECT_EQ(b.ReadChunk(f.get(), limits), r.read);
        if (!r.read) {
            EXPECT_EQ(f->Tell(), 20);
        }
    }
    limits.maxPackedLength = 4;
    std::unique_ptr<KRMemoryFile> f(MakeChunk(tag, 4, 2, 256, plain));
    KRBitmap b;
    EXPECT_FALSE(b.ReadChunk(f.get(), limits)) << "more packed bytes than the reader allows";
    EXPECT_EQ(f->Tell(), 20);
}

// Paletted plain data is accepted padded or unpadded only; any other length used to be taken as
// unpadded rows and read past the inflated block.
TEST(KRBitmapChunk, PalettedPlainLengths)
{
    const uint32_t tag = KRBitmapTag('K', 'R', 'c', 'b');
    std::vector<uint8_t> unpadded(2 * 4 + 3 * 2);
    unpadded[4] = 0x11; // palette entry 1
    unpadded[8 + 3 + 2] = 1;
    std::unique_ptr<KRMemoryFile> f(MakeChunk(tag, 3, 2, 2, unpadded));
    KRBitmap b;
    ASSERT_TRUE(b.ReadChunk(f.get()));
    ASSERT_NE(b.ReadIndexRow(1), nullptr);
    EXPECT_EQ(b.ReadIndexRow(1)[2], 1);
    EXPECT_EQ(b.ReadPalette()[1], 0x11u);

    struct Row {
        int count;
        size_t size;
        bool ok;
    } rows[] = {{2, 1024 + 8, true}, {2, 14, true}, {2, 13, false}, {2, 15, false}, {256, 1024 + 6, true},
                {256, 1024 + 7, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        std::unique_ptr<KRMemoryFile> g(MakeChunk(tag, 3, 2, r.count, std::vector<uint8_t>(r.size, 1)));
        KRBitmap c;
        ASSERT_TRUE(c.ReadChunk(g.get()));
        EXPECT_EQ(c.ReadPixels() != nullptr, r.ok);
    }
    // A 32-bit block shorter than the sizes promise is not used.
    std::unique_ptr<KRMemoryFile> s(MakeChunk(tag, 3, 2, 0, std::vector<uint8_t>(23, 1)));
    KRBitmap c;
    ASSERT_TRUE(c.ReadChunk(s.get()));
    EXPECT_EQ(c.ReadPixels(), nullptr);
}
