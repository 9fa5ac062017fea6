#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "../core/TempFolder.h"
#include "DIBTestSupport.h"
#include "GdiplusTestSupport.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// The pixels a file decodes to through the imaging platform.
std::vector<uint32_t> Decode(const std::string& bytes, int32_t* w, int32_t* h)
{
    std::string copy = bytes;
    std::unique_ptr<KRMemoryFile> in(KROpenMemoryFile(copy.data(), uint32_t(copy.size())));
    std::unique_ptr<KRBitmap> bitmap(KRGdiplusLoadBitmap(in.get()));
    if (!bitmap)
        return {};
    *w = bitmap->GetWidth();
    *h = bitmap->GetHeight();
    const uint32_t* p = bitmap->ReadPixels();
    return std::vector<uint32_t>(p, p + size_t(*w) * size_t(*h));
}

} // namespace

TEST(KRWin32DIB, CreateRoundsTheWidthAndKeepsABufferOnFailure)
{
    KRWin32DIB32 dib;
    EXPECT_EQ(dib.GetBitCount(), 32);
    ASSERT_TRUE(dib.Create(101, 50));
    EXPECT_EQ(dib.GetWidth(), 104);
    EXPECT_EQ(dib.GetHeight(), 50);
    ASSERT_NE(dib.GetDC(), nullptr);
    void* bits = dib.GetBits();
    ASSERT_NE(bits, nullptr);
    dib.Clear(0xFF123456);

    EXPECT_FALSE(dib.Create(0, 50));
    EXPECT_FALSE(dib.Create(10, -1));
    EXPECT_EQ(dib.GetBits(), bits);
    EXPECT_EQ(dib.GetWidth(), 104);
    EXPECT_EQ(dib.GetPixels()[104 * 50 - 1], 0xFF123456u);

    // The DIB section is top-down at the stored width: GDI sees pixel (x, y) where the pointer has it.
    dib.GetPixels()[3 * 104 + 2] = 0x00ABCDEF;
    EXPECT_EQ(GetPixel(dib.GetDC(), 2, 3), RGB(0xAB, 0xCD, 0xEF));

    ASSERT_TRUE(dib.Create(3, 2));
    EXPECT_EQ(dib.GetWidth(), 4);
    dib.Destroy();
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetDC(), nullptr);
    EXPECT_EQ(dib.GetWidth(), 0);
    dib.Destroy();
}

// Every pixel operation and the blits do nothing on an empty buffer; the dashed line answers 0.
TEST(KRWin32DIB, NothingDrawsBeforeCreate)
{
    KRWin32DIB32 d32;
    KRWin32DIB16 d16;
    for (KRWin32DIB* dib : {static_cast<KRWin32DIB*>(&d32), static_cast<KRWin32DIB*>(&d16)}) {
        SCOPED_TRACE(dib->GetBitCount());
        const uint32_t pattern[2] = {1, 2};
        const VMPoint points[3] = {VMPoint(0, 0), VMPoint(5, 0), VMPoint(0, 5)};
        dib->Clear(1);
        dib->FillRect(0, 0, 4, 4, 1);
        dib->AddColorRect(0, 0, 4, 4, 1, 1, 1);
        dib->InvertRect(0, 0, 4, 4);
        dib->DrawFrame(0, 0, 4, 4, 1);
        dib->InvertFrame(0, 0, 4, 4);
        dib->DrawLine(0, 0, 4, 4, 1, nullptr);
        dib->InvertLine(0, 0, 4, 4, true);
        dib->DrawLineThrough(0, 0, 4, 4, 1, nullptr);
        dib->FillPolygon(3, points, 1);
        dib->InvertPolygon(3, points);
        dib->DrawCircle(2, 2, 5, 1, nullptr);
        dib->DrawEllipse(2, 2, 5, 3, 1);
        dib->DrawDiamond(2, 2, 4, 4, 1);
        dib->BitBlt(nullptr, 0, 0, 4, 4, 0, 0);
        EXPECT_EQ(dib->DrawDashedLine(0, 0, 3, 4, 2, pattern, 1.0), 0.0);
        VMRect bounds(1, 2, 3, 4);
        dib->GetDrawnBounds(&bounds, 0, 0, -1, -1, false);
        EXPECT_FALSE(bounds.IsSet());
        VMPoint first, last;
        dib->ClipLineThrough(&first, &last, 1, 2, 3, 4, nullptr);
        EXPECT_EQ(Text(first), "1,2");
        EXPECT_EQ(Text(last), "3,4");
        std::unique_ptr<KRBitmap> bitmap(dib->ToBitmap(true));
        ASSERT_TRUE(bitmap);
        EXPECT_FALSE(bitmap->IsValid());
        EXPECT_EQ(dib->GetBits(), nullptr);
        EXPECT_FALSE(dib->SaveAs("never.bmp"));
    }
}

TEST(KRWin32DIB, BlitsCopyFromTheMemoryDC)
{
    KRWin32DIB32 source, target;
    ASSERT_TRUE(source.Create(8, 4));
    ASSERT_TRUE(target.Create(8, 4));
    source.Clear(0x00000000);
    target.Clear(0x00000000);
    source.FillRect(1, 1, 2, 1, 0x00FF8040);
    source.BitBlt(target.GetDC(), 4, 2, 4, 2, 0, 0);
    GdiFlush();
    EXPECT_EQ(target.GetPixels()[3 * 8 + 5] & 0xFFFFFF, 0xFF8040u);
    EXPECT_EQ(target.GetPixels()[3 * 8 + 6] & 0xFFFFFF, 0xFF8040u);
    EXPECT_EQ(target.GetPixels()[2 * 8 + 5] & 0xFFFFFF, 0u);
    // Doubled in both directions.
    target.Clear(0);
    source.StretchBlt(target.GetDC(), 0, 0, 8, 4, 0, 0, 4, 2);
    GdiFlush();
    EXPECT_EQ(Marks(target, 8, 4), Rows({"........", "........", "..####..", "..####.."}));
}

TEST(KRWin32DIB, InvertPolygonTwiceRestoresTheBuffer)
{
    KRWin32DIB32 dib;
    ASSERT_TRUE(dib.Create(16, 12));
    FillNoise(dib, 3);
    std::vector<uint32_t> before(dib.GetPixels(), dib.GetPixels() + 16 * 12);
    // A concave outline reaching past the buffer; each vertex is inverted once, corners included.
    const VMPoint points[6] = {VMPoint(1, 1),   VMPoint(14, 2), VMPoint(8, 5),
                               VMPoint(18, 14), VMPoint(-3, 9), VMPoint(1, 1)};
    dib.InvertPolygon(6, points);
    EXPECT_NE(std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 16 * 12), before);
    EXPECT_EQ(dib.GetPixels()[2 * 16 + 14], before[2 * 16 + 14] ^ 0x00FFFFFF);
    dib.InvertPolygon(6, points);
    EXPECT_EQ(std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 16 * 12), before);

    dib.Clear(0);
    const VMPoint square[4] = {VMPoint(1, 1), VMPoint(4, 1), VMPoint(4, 3), VMPoint(1, 3)};
    dib.InvertPolygon(4, square);
    dib.InvertPolygon(0, square);
    EXPECT_EQ(Marks(dib, 16, 5), Rows({"................", ".####...........", ".#..#...........", ".####...........",
                                       "................"}));
}

// Saving a buffer of known pixels through the imaging platform.
class DIBSave : public GdiplusSuite {
protected:
    void SetUp() override
    {
        GdiplusSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(dib.Create(6, 3)); // stored 8 wide
        uint32_t* p = dib.GetPixels();
        for (uint32_t i = 0; i < 24; i++)
            p[i] = 0xFF000000u | (i * 10) << 16 | (255 - i * 7) << 8 | (i * 3);
    }
    // True when the file decodes to exactly the buffer's pixels.
    bool HoldsTheBuffer(const std::string& path)
    {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels = Decode(TempFolder::ReadAll(path), &w, &h);
        return w == 8 && h == 3 && pixels == std::vector<uint32_t>(dib.GetPixels(), dib.GetPixels() + 24);
    }

    TempFolder folder;
    KRWin32DIB32 dib;
};

TEST_F(DIBSave, TheExtensionChoosesTheEncoder)
{
    struct Case {
        const char* name;
        const char* magic; // the file's first bytes, naming its format
    } cases[] = {
        {"x.PNG", "\x89PNG"}, {"x.bmp", "BM"}, {"x.xyz", "BM"}, {"noextension", "BM"}, {"x.tiff", "II"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(dib.SaveAs(path.c_str()));
        EXPECT_EQ(TempFolder::ReadAll(path).substr(0, strlen(c.magic)), c.magic);
        EXPECT_TRUE(HoldsTheBuffer(path));
    }
    EXPECT_EQ(folder.List().size(), 5u);

    // The 16-bit buffer saves its converted pixels.
    KRWin32DIB16 d16;
    ASSERT_TRUE(d16.Create(4, 1));
    d16.Clear(0xFFFFFFFF);
    d16.FillRect(1, 0, 1, 1, 0xFF000000);
    const std::string path = folder.File("sixteen.png");
    ASSERT_TRUE(d16.SaveAs(path.c_str()));
    int32_t w = 0, h = 0;
    EXPECT_EQ(Decode(TempFolder::ReadAll(path), &w, &h),
              (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(DIBSave, TypesWithoutAnEncoderWriteNothing)
{
    for (const char* name : {"x.hdi", "x.dds", "x.ov2", "x.krt", "x.krf"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dib.SaveAs(folder.File(name).c_str()));
    }
    // Without the platform nothing is written either.
    theGdiplusStarted = false;
    EXPECT_FALSE(dib.SaveAs(folder.File("x.png").c_str()));
    theGdiplusStarted = true;
    EXPECT_TRUE(folder.List().empty());
}

// The target used to be opened (and so truncated) before the image was encoded: a failed encode
// destroyed the picture that was there. Now the new file replaces the old one only once written.
TEST_F(DIBSave, AFailedEncodeKeepsTheTargetAndLeavesNoTemporaryFile)
{
    const std::string path = folder.File("kept.png");
    const std::string old = "an earlier picture, byte for byte";
    ASSERT_TRUE(TempFolder::WriteAll(path, old));

    // An encoder the platform does not know fails the encode after the temporary file is open.
    Gdiplus::ImageCodecInfo& png = theImageEncoders[theEncoderIndex[kEncoderPng]];
    const CLSID real = png.Clsid;
    png.Clsid = CLSID{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const bool saved = dib.SaveAs(path.c_str());
    png.Clsid = real;
    EXPECT_FALSE(saved);
    EXPECT_EQ(TempFolder::ReadAll(path), old);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"kept.png"});

    // A successful save replaces it.
    ASSERT_TRUE(dib.SaveAs(path.c_str()));
    EXPECT_TRUE(HoldsTheBuffer(path));
    EXPECT_EQ(folder.List(), std::vector<std::string>{"kept.png"});
}
