#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

// A main window with its own pixel heap (no limit unless a test sets one) and one document, set up
// for every test and taken down after it.
class DocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        heap = new MainHeap(0);
        window.heap = heap;
        theMainWindow = &window;
    }
    void TearDown() override
    {
        theMainWindow = nullptr;
        window.heap = nullptr;
        delete heap;
    }
    // Lets exactly `bytes` more be allocated from now on. A limit of 0 would mean none, so an empty
    // heap that may give nothing keeps a limit of one byte.
    void LimitHeapTo(int64_t bytes)
    {
        const int64_t limit = heap->GetUsed() + bytes;
        heap->SetLimit(limit > 0 ? limit : 1);
    }

    MainWindow window;
    MainHeap* heap = nullptr;
    DocumentWindow document;
};

inline void ExpectRect(const VMRect& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

inline bool SamePixel(const KRPixel64& a, const KRPixel64& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A pixel that tells where it came from: colour channels from the coordinates, opaque.
inline KRPixel64 CoordPixel(int x, int y)
{
    return KRPixel64{uint16_t(x * 256 + 1), uint16_t(y * 256 + 2), uint16_t((x + y) & 0xFF00), 0xFF00};
}

// A canvas-sized plane filled with CoordPixel.
inline std::vector<KRPixel64> CoordPlane(int width, int height)
{
    std::vector<KRPixel64> plane(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            plane[static_cast<size_t>(y) * width + x] = CoordPixel(x, y);
    return plane;
}
