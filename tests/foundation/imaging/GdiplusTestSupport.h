#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "foundation/imaging/KRGdiplusState.h"

// A test suite that starts the imaging platform and fills the encoder table the way the shell does
// at start-up, and shuts it down after its last test.
class GdiplusSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
            theGdiplusStarted = true;
            KRLoadImageEncoders();
        }
    }
    static void TearDownTestSuite()
    {
        KRFreeImageEncoders();
        if (theGdiplusStarted)
            Gdiplus::GdiplusShutdown(token);
        theGdiplusStarted = false;
    }
    void SetUp() override { ASSERT_TRUE(theGdiplusStarted); }

    static inline ULONG_PTR token = 0;
};
