#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "../core/AddressSpace.h"
#include "../core/TempFolder.h"
#include "GdiplusTestSupport.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/imaging/KRWin32FileStream.h"

using IO::KRIOStream::KRWin32FileStream;

namespace {

class GdiplusBridge : public GdiplusSuite {};

KRMemoryFile* NewWritable()
{
    auto* f = new KRMemoryFile();
    f->Create(4096, false);
    return f;
}

// Encodes with the given slot and decodes the bytes again.
std::unique_ptr<KRBitmap> RoundTrip(KRBitmap* source, int slot)
{
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    if (!KRGdiplusSaveBitmap(source, out.get(), slot))
        return nullptr;
    std::unique_ptr<KRMemoryFile> in(KROpenMemoryFile(out->GetBuffer(), uint32_t(out->GetSize())));
    return std::unique_ptr<KRBitmap>(KRGdiplusLoadBitmap(in.get()));
}

std::unique_ptr<KRBitmap> Opaque4x3()
{
    std::unique_ptr<KRBitmap> b(new KRBitmap(4, 3));
    uint32_t* p = b->GetPixels();
    for (int i = 0; i < 12; i++)
        p[i] = 0xFF000000u | uint32_t(i * 20) << 16 | uint32_t(255 - i * 20) << 8 | uint32_t(i * 7);
    return b;
}

} // namespace

TEST_F(GdiplusBridge, LosslessFormatsRoundTripExactly)
{
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    for (int slot : {kEncoderBmp, kEncoderPng, kEncoderTiff}) {
        SCOPED_TRACE(slot);
        std::unique_ptr<KRBitmap> back = RoundTrip(src.get(), slot);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetWidth(), 4);
        ASSERT_EQ(back->GetHeight(), 3);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(back->ReadPixels()[i], src->ReadPixels()[i]) << i;
    }
}

TEST_F(GdiplusBridge, PngKeepsAlpha)
{
    std::unique_ptr<KRBitmap> src(new KRBitmap(3, 1));
    uint32_t* p = src->GetPixels();
    p[0] = 0x80FF0000;
    p[1] = 0xFF00FF00;
    p[2] = 0x200000FF;
    std::unique_ptr<KRBitmap> back = RoundTrip(src.get(), kEncoderPng);
    ASSERT_TRUE(back);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(back->ReadPixels()[i], p[i]) << i;
}

TEST_F(GdiplusBridge, JpegLoadsOpaqueAndClose)
{
    std::unique_ptr<KRBitmap> src(new KRBitmap(16, 16));
    src->Fill(16, 16, 0xFF406080);
    std::unique_ptr<KRBitmap> back = RoundTrip(src.get(), kEncoderJpeg);
    ASSERT_TRUE(back);
    for (int i = 0; i < 256; i++) {
        uint32_t c = back->ReadPixels()[i];
        ASSERT_EQ(c >> 24, 0xFFu) << i;
        EXPECT_NEAR(int((c >> 16) & 0xFF), 0x40, 6) << i;
        EXPECT_NEAR(int((c >> 8) & 0xFF), 0x60, 6) << i;
        EXPECT_NEAR(int(c & 0xFF), 0x80, 6) << i;
    }
}

namespace {

// The palette of a GIF as the platform decodes it; empty when it cannot be decoded.
std::vector<uint32_t> DecodedGifPalette(KRMemoryFile* gif)
{
    std::vector<uint32_t> entries;
    KRWin32FileStream* stream =
        new KRWin32FileStream(KROpenMemoryFile(gif->GetBuffer(), uint32_t(gif->GetSize())), true);
    Gdiplus::GpBitmap* decoded = nullptr;
    INT size = 0;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &decoded) == Gdiplus::Ok &&
        Gdiplus::DllExports::GdipGetImagePaletteSize(decoded, &size) == Gdiplus::Ok && size > 0) {
        std::vector<uint8_t> block(size_t(size), 0);
        auto* palette = reinterpret_cast<Gdiplus::ColorPalette*>(block.data());
        if (Gdiplus::DllExports::GdipGetImagePalette(decoded, palette, size) == Gdiplus::Ok)
            entries.assign(palette->Entries, palette->Entries + palette->Count);
    }
    if (decoded)
        Gdiplus::DllExports::GdipDisposeImage(decoded);
    stream->Release();
    return entries;
}

// Whether the platform's GIF codec itself keeps a transparent palette entry: a 1 x 1 indexed
// picture saved straight through GDI+, without the bridge.
bool PlatformGifKeepsTransparency()
{
    Gdiplus::GpBitmap* image = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat8bppIndexed, nullptr, &image) !=
        Gdiplus::Ok)
        return false;
    uint8_t block[sizeof(Gdiplus::ColorPalette) + 2 * sizeof(Gdiplus::ARGB)] = {};
    auto* palette = reinterpret_cast<Gdiplus::ColorPalette*>(block);
    palette->Flags = Gdiplus::PaletteFlagsHasAlpha;
    palette->Count = 2;
    palette->Entries[0] = 0x00FF0000;
    palette->Entries[1] = 0xFF0000FF;
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    KRWin32FileStream* stream = new KRWin32FileStream(out.get(), false);
    bool saved = Gdiplus::DllExports::GdipSetImagePalette(image, palette) == Gdiplus::Ok &&
                 Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &theImageEncoders[theEncoderIndex[kEncoderGif]].Clsid,
                                                           nullptr) == Gdiplus::Ok;
    stream->Release();
    Gdiplus::DllExports::GdipDisposeImage(image);
    std::vector<uint32_t> back = saved ? DecodedGifPalette(out.get()) : std::vector<uint32_t>();
    return !back.empty() && back[0] >> 24 == 0;
}

} // namespace

// The old form compared the pixels only, which the loader makes opaque whatever the file holds:
// the alpha of the palette entries was never looked at. The palette is read back as the platform
// decodes it, alpha included.
TEST_F(GdiplusBridge, PalettedGifKeepsColours)
{
    KRBitmap src;
    ASSERT_TRUE(src.CreatePalette(5, 2));
    uint32_t* palette = src.GetPalette();
    const uint32_t colours[4] = {0xFF000000, 0x00FF0000, 0xFF00FF00, 0xFF123456};
    for (int i = 0; i < 4; i++)
        palette[i] = colours[i];
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 5; x++)
            src.GetIndexRow(y)[x] = uint8_t((x + y) % 4);
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    ASSERT_TRUE(KRGdiplusSaveBitmap(&src, out.get(), kEncoderGif));
    std::vector<uint32_t> back = DecodedGifPalette(out.get());
    ASSERT_GE(back.size(), 4u);
    // A codec that drops transparency (Wine's) is no fault of the bridge: the transparent entry is
    // then held to its colour alone.
    const bool transparency = PlatformGifKeepsTransparency();
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        if (colours[i] >> 24 == 0 && !transparency)
            EXPECT_EQ(back[i] & 0xFFFFFF, colours[i] & 0xFFFFFF);
        else
            EXPECT_EQ(back[i], colours[i]);
    }
}

TEST_F(GdiplusBridge, MissingEncoderWritesNothing)
{
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    int saved = theEncoderIndex[kEncoderGif];
    theEncoderIndex[kEncoderGif] = -1;
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    EXPECT_FALSE(KRGdiplusSaveBitmap(src.get(), out.get(), kEncoderGif));
    EXPECT_EQ(out->GetSize(), 0);
    theEncoderIndex[kEncoderGif] = saved;
    EXPECT_FALSE(KRGdiplusSaveBitmap(src.get(), out.get(), 6));

    // Without a BMP encoder nothing is decoded and the file is not read.
    std::unique_ptr<KRMemoryFile> bytes(NewWritable());
    ASSERT_TRUE(KRGdiplusSaveBitmap(src.get(), bytes.get(), kEncoderPng));
    std::unique_ptr<KRMemoryFile> in(KROpenMemoryFile(bytes->GetBuffer(), uint32_t(bytes->GetSize())));
    saved = theEncoderIndex[kEncoderBmp];
    theEncoderIndex[kEncoderBmp] = -1;
    EXPECT_EQ(KRGdiplusLoadBitmap(in.get()), nullptr);
    EXPECT_EQ(in->Tell(), 0);
    theEncoderIndex[kEncoderBmp] = saved;
}

// An encoder that fails part-way must not leave a damaged file: the image is only copied to the
// file once it was encoded whole.
TEST_F(GdiplusBridge, ExistingFileSurvivesFailedSave)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    std::string path = folder.File("kept.png");
    {
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeWrite));
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->Write("picture", 0, 7));
    }
    std::vector<uint8_t> table(sizeof(Gdiplus::ImageCodecInfo) * theImageEncoderCount);
    memcpy(table.data(), theImageEncoders, table.size());
    Gdiplus::ImageCodecInfo* real = theImageEncoders;
    auto* broken = reinterpret_cast<Gdiplus::ImageCodecInfo*>(table.data());
    memset(&broken[theEncoderIndex[kEncoderPng]].Clsid, 0x5A, sizeof(CLSID)); // no such encoder
    theImageEncoders = broken;
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    {
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeWrite | KRFileModeAppend));
        ASSERT_TRUE(f);
        EXPECT_FALSE(KRGdiplusSaveBitmap(src.get(), f.get(), kEncoderPng));
    }
    theImageEncoders = real;
    std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), 0));
    ASSERT_TRUE(f);
    char text[16] = {};
    EXPECT_EQ(f->Read(text, 0, 16), 7);
    EXPECT_STREQ(text, "picture");
}

TEST(KRWin32FileStream, AccessRules)
{
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    KRWin32FileStream* reader = new KRWin32FileStream(KROpenMemoryFile(data, 10), true);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(reader->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(reader->QueryInterface(IID_ISequentialStream, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStream*>(reader));
    EXPECT_EQ(reader->Release(), 1u);

    uint8_t buf[8] = {};
    ULONG done = 99;
    EXPECT_EQ(reader->Write(buf, 1, &done), STG_E_ACCESSDENIED);
    LARGE_INTEGER move;
    move.QuadPart = 8;
    ULARGE_INTEGER pos;
    EXPECT_EQ(reader->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u);
    EXPECT_EQ(reader->Read(buf, 8, &done), S_OK); // a short read is not an error
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(buf[1], 10);
    EXPECT_EQ(reader->Seek(move, 7, &pos), E_INVALIDARG);
    STATSTG stat;
    EXPECT_EQ(reader->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 10u);
    EXPECT_EQ(stat.type, DWORD(STGTY_LOCKBYTES));
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(reader->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(reader->Release(), 0u);

    std::unique_ptr<KRMemoryFile> target(NewWritable());
    KRWin32FileStream* writer = new KRWin32FileStream(target.get(), false);
    EXPECT_EQ(writer->Read(buf, 1, &done), STG_E_ACCESSDENIED);
    EXPECT_EQ(writer->Write(data, 3, &done), S_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(writer->Release(), 0u);
    EXPECT_EQ(target->GetSize(), 3); // not owned: still alive
}

// The stream's Seek passed its move as 32 bits: a chunk length of 2 GB or more moved the platform
// decoder backwards to the start, and it read the file again for ever.
TEST(KRWin32FileStream, SeekTakesTheWhole64BitMove)
{
    uint8_t data[10] = {};
    KRWin32FileStream* reader = new KRWin32FileStream(KROpenMemoryFile(data, 10), true);
    struct Row {
        DWORD origin;
        int64_t move;
        HRESULT result;
        uint64_t position;
    } rows[] = {
        {STREAM_SEEK_SET, 4, S_OK, 4},
        {STREAM_SEEK_SET, 0x100000004LL, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_CUR, 0x80000000LL, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_CUR, -5, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_CUR, 6, S_OK, 10},
        {STREAM_SEEK_END, -0x100000000LL, STG_E_INVALIDFUNCTION, 10},
        {STREAM_SEEK_END, -3, S_OK, 7},
        {STREAM_SEEK_CUR, INT64_MAX, STG_E_INVALIDFUNCTION, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.origin << " " << r.move);
        LARGE_INTEGER move;
        move.QuadPart = r.move;
        ULARGE_INTEGER pos;
        EXPECT_EQ(reader->Seek(move, r.origin, &pos), r.result);
        EXPECT_EQ(pos.QuadPart, r.position);
    }
    reader->Release();
}

namespace {

uint32_t BigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct WatchedLoad {
    std::vector<uint8_t> file;
    KRBitmap* result = nullptr;
};

DWORD WINAPI RunWatchedLoad(void* arg)
{
    auto* job = static_cast<WatchedLoad*>(arg);
    std::unique_ptr<KRMemoryFile> in(KROpenMemoryFile(job->file.data(), uint32_t(job->file.size())));
    job->result = KRGdiplusLoadBitmap(in.get());
    return 0;
}

// Loads on a worker thread for at most limit milliseconds while watching how far the address space
// of the process grows above what it held before; false when the load did not return in time (the
// worker is then left inside the platform, and the process ends with it).
bool LoadWatched(WatchedLoad& job, DWORD limit, SIZE_T* grown)
{
    const SIZE_T base = AddressSpace();
    const SIZE_T peakBefore = PeakAddressSpace();
    SIZE_T most = base;
    HANDLE worker = CreateThread(nullptr, 0, RunWatchedLoad, &job, 0, nullptr);
    if (!worker)
        return false;
    const DWORD start = GetTickCount();
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && GetTickCount() - start < limit) {
        waited = WaitForSingleObject(worker, 1);
        most = std::max(most, AddressSpace());
    }
    CloseHandle(worker);
    const SIZE_T peakGrowth = PeakAddressSpace() - peakBefore;
    *grown = std::max(most - base, peakGrowth);
    return waited == WAIT_OBJECT_0;
}

} // namespace

TEST_F(GdiplusBridge, PngWithAHugeChunkLengthLoadsOrFailsQuickly)
{
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    ASSERT_TRUE(KRGdiplusSaveBitmap(src.get(), out.get(), kEncoderPng));
    const std::vector<uint8_t> png(out->GetBuffer(), out->GetBuffer() + out->GetSize());
    ASSERT_GE(png.size(), 12u);
    const size_t iend = png.size() - 12;
    ASSERT_EQ(memcmp(&png[iend + 4], "IEND", 4), 0);
    for (uint32_t length : {0x80000000u, 0xFFFFFFF4u}) {
        SCOPED_TRACE(length);
        WatchedLoad job;
        job.file.assign(png.begin(), png.begin() + iend);
        const uint8_t chunk[12] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                                   'z', 'z', 'Z', 'z', 0, 0, 0, 0};
        job.file.insert(job.file.end(), chunk, chunk + 12);
        job.file.insert(job.file.end(), png.begin() + iend, png.end());
        ASSERT_EQ(BigEndian(&job.file[iend]), length);
        SIZE_T grown = 0;
        ASSERT_TRUE(LoadWatched(job, 1000, &grown)) << "the load did not return";
        delete job.result;
    }
}

// The platform's own BMP output is what the loader decodes on the conversion path; it must come
// back exactly, alpha included.
TEST_F(GdiplusBridge, PlatformBmpDecodesExactly)
{
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    std::unique_ptr<KRMemoryFile> out(NewWritable());
    ASSERT_TRUE(KRGdiplusSaveBitmap(src.get(), out.get(), kEncoderBmp));
    // The written memory file itself is handed over, as the conversion path does.
    ASSERT_TRUE(out->Rewind());
    std::unique_ptr<KRBitmap> back(KRBitmap::Load(out.release()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetWidth(), 4);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(back->ReadPixels()[i], src->ReadPixels()[i]) << i;
}

namespace {

// Palette entry i of the run-length test files, as the bitmap shows it.
uint32_t RunColour(int i)
{
    return 0xFF000000u | uint32_t(i / 2) << 16 | uint32_t(255 - i) << 8 | uint32_t(i);
}

// An 8-bit BMP: the file header, the picture's header with the given sides, compression and header
// size (12 is the oldest form, with 16-bit sides), the palette of RunColour and the pixel data.
std::vector<uint8_t> BmpFile(int32_t width, int32_t height, uint32_t compression, const std::vector<uint8_t>& data,
                             uint32_t headerSize = 40)
{
    std::vector<uint8_t> out(14 + headerSize, 0);
    auto put = [&out](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out[at + i] = uint8_t(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(14, headerSize, 4);
    if (headerSize == 12) {
        put(18, uint32_t(width), 2);
        put(20, uint32_t(height), 2);
        put(22, 1, 2);
        put(24, 8, 2);
    } else {
        put(18, uint32_t(width), 4);
        put(22, uint32_t(height), 4);
        put(26, 1, 2);
        put(28, 8, 2);
        put(30, compression, 4);
        put(34, uint32_t(data.size()), 4);
    }
    for (int i = 0; i < 256; i++) {
        const uint32_t c = RunColour(i);
        const uint8_t entry[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        out.insert(out.end(), entry, entry + (headerSize == 12 ? 3 : 4));
    }
    put(10, uint32_t(out.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    put(2, uint32_t(out.size()), 4);
    return out;
}

// Runs of one palette index covering count pixels, in 8-bit run-length codes.
void AddRuns(std::vector<uint8_t>& data, int count, uint8_t index)
{
    for (; count > 0; count -= 255) {
        data.push_back(uint8_t(count < 255 ? count : 255));
        data.push_back(index);
    }
}

} // namespace

// A 1.4 KB run-length BMP may claim 37 x 8,454,062 pixels; the platform decoded it into 1.25 GB and
// the bridge then took as much again. Headers that claim a side longer than a document's, or more
// pixels than a bitmap can hold, are refused before the platform sees the file, quickly and without
// taking memory for them.
TEST_F(GdiplusBridge, BmpClaimingMorePixelsThanADocumentIsRefusedFromItsHeaders)
{
    std::vector<uint8_t> runs;
    for (int row = 0; row < 50; row++) {
        AddRuns(runs, 25, 1);
        AddRuns(runs, 12, 2);
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"run-length, 37 x 8,454,062", BmpFile(37, 8454062, BI_RLE8, runs)},
        {"run-length, top-down, 8,454,062 x 37", BmpFile(8454062, -37, BI_RLE8, runs)},
        {"run-length, one row past a document", BmpFile(8192, 8193, BI_RLE8, {0, 1})},
        {"plain rows, 10,000 x 10,000", BmpFile(10000, 10000, BI_RGB, std::vector<uint8_t>(64, 7))},
        {"oldest header, 65,535 x 65,535", BmpFile(65535, 65535, BI_RGB, std::vector<uint8_t>(64, 7), 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedLoad job;
        job.file = c.file;
        SIZE_T grown = 0;
        ASSERT_TRUE(LoadWatched(job, 1000, &grown)) << "the load did not return within a second";
        EXPECT_EQ(job.result, nullptr);
        delete job.result;
        EXPECT_LT(grown, SIZE_T(8) << 20) << "memory was taken for the claimed pixels";
    }
}

// A picture of a document's largest size still comes through, its pixels where the file puts them.
TEST_F(GdiplusBridge, BmpOfADocumentsLargestSizeLoads)
{
    constexpr int kSide = 8192;
    std::vector<uint8_t> runs;
    for (int row = 0; row < kSide; row++) { // bottom row first
        AddRuns(runs, kSide / 2, uint8_t(1 + row % 200));
        AddRuns(runs, kSide / 2, 250);
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    WatchedLoad job;
    job.file = BmpFile(kSide, kSide, BI_RLE8, runs);
    RunWatchedLoad(&job);
    std::unique_ptr<KRBitmap> bitmap(job.result);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), kSide);
    ASSERT_EQ(bitmap->GetHeight(), kSide);
    const uint32_t* pixels = bitmap->ReadPixels();
    auto at = [pixels](int x, int y) { return pixels[size_t(y) * kSide + size_t(x)]; };
    EXPECT_EQ(at(0, 0), RunColour(1 + (kSide - 1) % 200));
    EXPECT_EQ(at(kSide / 2 - 1, 100), RunColour(1 + (kSide - 1 - 100) % 200));
    EXPECT_EQ(at(kSide / 2, 100), RunColour(250));
    EXPECT_EQ(at(kSide - 1, kSide - 1), RunColour(250));
    EXPECT_EQ(at(0, kSide - 1), RunColour(1));
}

namespace {

// What the encoder was handed on the last save.
struct EncoderCall {
    int calls = 0;
    bool parameters = false;
    UINT parameterCount = 0;
    GUID guid = {};
    ULONG type = 0;
    ULONG values = 0;
    ULONG quality = 0;
    Gdiplus::PixelFormat format = 0;
};
EncoderCall theEncoderCall;
int (*thePlatformEncoder)(void*, void*, const void*, const void*) = nullptr;

int RecordEncoderCall(void* image, void* stream, const void* encoder, const void* parameters)
{
    EncoderCall& call = theEncoderCall;
    call.calls++;
    call.parameters = parameters != nullptr;
    if (parameters) {
        const auto* list = static_cast<const Gdiplus::EncoderParameters*>(parameters);
        call.parameterCount = list->Count;
        call.guid = list->Parameter[0].Guid;
        call.type = list->Parameter[0].Type;
        call.values = list->Parameter[0].NumberOfValues;
        call.quality = *static_cast<const ULONG*>(list->Parameter[0].Value);
    }
    Gdiplus::DllExports::GdipGetImagePixelFormat(static_cast<Gdiplus::GpImage*>(image), &call.format);
    return thePlatformEncoder(image, stream, encoder, parameters);
}

} // namespace

// The encoder gets one quality parameter for a JPEG quality and no list without one; a 24-bit save
// hands it a picture without alpha, whose colours decode as they were given, alpha dropped.
TEST_F(GdiplusBridge, TheEncoderGetsTheQualityAndTheBitDepth)
{
    thePlatformEncoder = KRGdiplusEncodeImage;
    KRGdiplusEncodeImage = RecordEncoderCall;
    std::unique_ptr<KRBitmap> src = Opaque4x3();
    src->GetPixels()[5] = 0x00123456;

    theEncoderCall = {};
    std::unique_ptr<KRMemoryFile> jpeg(NewWritable());
    EXPECT_TRUE(KRGdiplusSaveBitmap(src.get(), jpeg.get(), kEncoderJpeg, 100));
    EXPECT_EQ(theEncoderCall.calls, 1);
    EXPECT_TRUE(theEncoderCall.parameters);
    EXPECT_EQ(theEncoderCall.parameterCount, 1u);
    EXPECT_TRUE(IsEqualGUID(theEncoderCall.guid, Gdiplus::EncoderQuality));
    EXPECT_EQ(theEncoderCall.type, ULONG(Gdiplus::EncoderParameterValueTypeLong));
    EXPECT_EQ(theEncoderCall.values, 1u);
    EXPECT_EQ(theEncoderCall.quality, 100u);

    theEncoderCall = {};
    std::unique_ptr<KRMemoryFile> png(NewWritable());
    EXPECT_TRUE(KRGdiplusSaveBitmap(src.get(), png.get(), kEncoderPng, -1, 24));
    EXPECT_FALSE(theEncoderCall.parameters);
    EXPECT_EQ(theEncoderCall.format, PixelFormat24bppRGB);
    KRGdiplusEncodeImage = thePlatformEncoder;

    std::unique_ptr<KRMemoryFile> in(KROpenMemoryFile(png->GetBuffer(), uint32_t(png->GetSize())));
    std::unique_ptr<KRBitmap> back(KRGdiplusLoadBitmap(in.get()));
    ASSERT_TRUE(back);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(back->ReadPixels()[i], src->ReadPixels()[i] | 0xFF000000u) << i;

    std::unique_ptr<KRMemoryFile> full(NewWritable());
    theEncoderCall = {};
    KRGdiplusEncodeImage = RecordEncoderCall;
    EXPECT_TRUE(KRGdiplusSaveBitmap(src.get(), full.get(), kEncoderPng));
    KRGdiplusEncodeImage = thePlatformEncoder;
    EXPECT_EQ(theEncoderCall.format, PixelFormat32bppARGB);
}
