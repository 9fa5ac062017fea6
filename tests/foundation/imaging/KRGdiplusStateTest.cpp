#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>

#include <gtest/gtest.h>

#include "foundation/imaging/KRGdiplusState.h"

// The encoder table is filled by MIME type: JPEG appears twice (for "jpg" and "jpeg"), and a
// missing encoder leaves -1.
TEST(KRGdiplusState, EncoderIndexFollowsTheMimeTypes)
{
    EXPECT_FALSE(theGdiplusStarted);
    for (int index : theEncoderIndex)
        EXPECT_EQ(index, -1);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(KRLoadImageEncoders());
    ASSERT_NE(theImageEncoders, nullptr);
    ASSERT_GT(theImageEncoderCount, 0u);

    const wchar_t* const mimeTypes[kEncoderSlotCount] = {L"image/bmp", L"image/jpeg", L"image/jpeg",
                                                         L"image/gif", L"image/tiff", L"image/png"};
    for (int slot = 0; slot < kEncoderSlotCount; slot++) {
        SCOPED_TRACE(slot);
        const int index = theEncoderIndex[slot];
        if (index < 0)
            continue; // this GDI+ has no such encoder
        ASSERT_LT(static_cast<UINT>(index), theImageEncoderCount);
        EXPECT_STREQ(theImageEncoders[index].MimeType, mimeTypes[slot]);
    }
    // The bridge needs BMP for loading, and every GDI+ has BMP, JPEG, GIF and PNG encoders.
    for (int slot : {kEncoderBmp, kEncoderJpg, kEncoderGif, kEncoderPng})
        EXPECT_GE(theEncoderIndex[slot], 0) << slot;
    EXPECT_EQ(theEncoderIndex[kEncoderJpg], theEncoderIndex[kEncoderJpeg]);

    KRFreeImageEncoders();
    EXPECT_EQ(theImageEncoders, nullptr);
    EXPECT_EQ(theImageEncoderCount, 0u);
    for (int index : theEncoderIndex)
        EXPECT_EQ(index, -1);
    Gdiplus::GdiplusShutdown(token);
}
