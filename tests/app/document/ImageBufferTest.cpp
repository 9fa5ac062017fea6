#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/ImageBuffer.h"
#include "foundation/imaging/KRWin32DIB32.h"

namespace {

class ImageBufferTest : public DocumentTest {};

// A buffer whose frame image cannot be made, as when the system has no room for the DIB section.
class NoFrameImageBuffer : public ImageBuffer {
protected:
    bool CreateFrameImage(int32_t, int32_t) override { return false; }
};

TEST_F(ImageBufferTest, CreateMakesEveryPlaneFromTheHeap)
{
    const int64_t before = heap->GetUsed();
    ImageBuffer buffer;
    ASSERT_TRUE(buffer.Create(30, 20));
    EXPECT_EQ(buffer.width, 30);
    EXPECT_EQ(buffer.height, 20);
    EXPECT_EQ(buffer.pixelCount, 600);
    ASSERT_NE(buffer.composite, nullptr);
    ASSERT_NE(buffer.strokeBuffer, nullptr);
    ASSERT_NE(buffer.workPlane, nullptr);
    ASSERT_NE(buffer.maskPlanes, nullptr);
    ASSERT_NE(buffer.frameImage, nullptr);
    EXPECT_GE(buffer.frameImage->GetWidth(), 30);
    EXPECT_EQ(buffer.frameImage->GetHeight(), 20);
    EXPECT_EQ(heap->GetUsed() - before, 600 * 8 * 2 + (600 * 8 + 30 * 16) + 600 * 3);
    // The last byte of each plane is there to be written.
    buffer.maskPlanes[600 * 3 - 1] = 1;
    buffer.workPlane[ImageBuffer::GetWorkPlaneBytes(30, 20) - 1] = 1;

    buffer.Free();
    EXPECT_EQ(heap->GetUsed(), before);
    EXPECT_EQ(buffer.width, 0);
    EXPECT_EQ(buffer.frameImage, nullptr);
}

TEST_F(ImageBufferTest, AFailureAnywhereLeavesNoPlane)
{
    const int64_t planes = 100 * 8 * 2 + (100 * 8 + 10 * 16) + 100 * 3;
    struct Row {
        const char* what;
        int64_t room; // bytes the heap may still give
    } rows[] = {
        {"composite image", 799},
        {"stroke buffer", 800 + 799},
        {"work plane", 1600 + 959},
        {"mask planes", planes - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t before = heap->GetUsed();
        LimitHeapTo(row.room);
        ImageBuffer buffer;
        EXPECT_FALSE(buffer.Create(10, 10));
        EXPECT_EQ(heap->GetUsed(), before);
        EXPECT_EQ(buffer.composite, nullptr);
        EXPECT_EQ(buffer.maskPlanes, nullptr);
        EXPECT_EQ(buffer.width, 0);
        heap->SetLimit(0);
    }

    const int64_t before = heap->GetUsed();
    NoFrameImageBuffer buffer;
    EXPECT_FALSE(buffer.Create(10, 10));
    EXPECT_EQ(heap->GetUsed(), before);
    EXPECT_EQ(buffer.composite, nullptr);
    EXPECT_EQ(buffer.strokeBuffer, nullptr);
    EXPECT_EQ(buffer.workPlane, nullptr);
    EXPECT_EQ(buffer.maskPlanes, nullptr);
    EXPECT_EQ(buffer.frameImage, nullptr);
}

TEST_F(ImageBufferTest, SizesWithoutPlanesAreRefused)
{
    const int64_t before = heap->GetUsed();
    ImageBuffer buffer;
    EXPECT_FALSE(buffer.Create(0, 10));
    EXPECT_FALSE(buffer.Create(10, -1));
    // 40000 x 40000 pixels of 8 bytes pass the heap's 32-bit sizes: refused, not wrapped.
    EXPECT_FALSE(buffer.Create(40000, 40000));
    EXPECT_EQ(heap->GetUsed(), before);
    // A second Create returns the first one's planes.
    ASSERT_TRUE(buffer.Create(4, 4));
    const int64_t once = heap->GetUsed();
    ASSERT_TRUE(buffer.Create(4, 4));
    EXPECT_EQ(heap->GetUsed(), once);
}

} // namespace
