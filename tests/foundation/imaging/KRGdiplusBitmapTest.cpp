#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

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

TEST_F(GdiplusBridge, PalettedGifKeepsColours)
{
    KRBitmap src;
    ASSERT_TRUE(src.CreatePalette(5, 2));
    uint32_t* palette = src.GetPalette();
    const uint32_t colours[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF123456};
    for (int i = 0; i < 4; i++)
        palette[i] = colours[i];
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 5; x++)
            src.GetIndexRow(y)[x] = uint8_t((x + y) % 4);
    std::unique_ptr<KRBitmap> back = RoundTrip(&src, kEncoderGif);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetWidth(), 5);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(back->ReadPixels()[y * 5 + x], colours[(x + y) % 4]) << x << "," << y;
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
