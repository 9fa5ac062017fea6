#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "AppTestFixture.h"
#include "app/commands/KeptImageBlock.h"
#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr size_t kPixelOffset = 24; // a pixel block's header: kind, length and the rectangle

KRPixel64 Probe(int i)
{
    return KRPixel64{uint16_t(0x1100 + i), uint16_t(0x2200 + i), uint16_t(0x3300 + i), 0xFF00};
}

// A kept block of our format holding kWidth x kHeight pixels after its header, and a tile sharing them.
class KeptImageBlockTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const size_t bytes = kPixelOffset + sizeof(KRPixel64) * kWidth * kHeight;
        auto* data = static_cast<uint8_t*>(AllocPixelMemory(bytes));
        ASSERT_NE(data, nullptr);
        for (int i = 0; i < kWidth * kHeight; i++) {
            const KRPixel64 p = Probe(i);
            std::memcpy(data + kPixelOffset + i * sizeof p, &p, sizeof p);
        }
        kept = new KeptClipboardBlock(data, bytes);
        original.assign(data, data + bytes);
    }
    void TearDown() override
    {
        if (kept)
            kept->Release();
        AppTest::TearDown();
    }
    const KRPixel64* Shared() const { return reinterpret_cast<const KRPixel64*>(kept->GetBytes() + kPixelOffset); }
    bool KeptUnchanged() const { return std::memcmp(kept->GetBytes(), original.data(), original.size()) == 0; }

    KeptClipboardBlock* kept = nullptr;
    std::vector<uint8_t> original;
};

} // namespace

// The tile reads the kept bytes in place, takes nothing from the pixel heap for them and holds the
// block: the clipboard letting it go first leaves the pixels readable, and the tile frees them last.
TEST_F(KeptImageBlockTest, SharesTheKeptPixelsAndOutlivesTheClipboard)
{
    const int64_t usedBefore = heap->GetUsed();
    auto* tile = new KeptImageBlock(VMRect(50, 60, 50 + kWidth, 60 + kHeight), kept, Shared());
    EXPECT_TRUE(tile->IsShared());
    EXPECT_EQ(tile->pixels, Shared());
    EXPECT_EQ(heap->GetUsed(), usedBefore);

    kept->Release(); // the clipboard is emptied while the picture floats
    kept = nullptr;
    EXPECT_EQ(heap->GetUsed(), usedBefore) << "the tile's reference keeps the bytes";
    std::vector<KRPixel64> out(size_t(kWidth) * kHeight);
    tile->DrawTo(out.data(), tile->rect, tile->rect, -1, 100, nullptr, 0, 0, 0, 0);
    for (int i = 0; i < kWidth * kHeight; i++)
        EXPECT_EQ(std::memcmp(&out[i], &tile->pixels[i], sizeof(KRPixel64)), 0) << i;
    EXPECT_EQ(out[5].r, Probe(5).r);

    delete tile;
    EXPECT_LT(heap->GetUsed(), usedBefore) << "the last reference frees the kept block";
}

// Each writer copies before it writes: the kept block, which the clipboard still offers, keeps its
// bytes, and the tile holds the written pixels in memory of its own.
TEST_F(KeptImageBlockTest, EveryWriterCopiesFirst)
{
    const VMRect rect(0, 0, kWidth, kHeight);
    std::vector<KRPixel64> canvas(size_t(kWidth) * kHeight, KRPixel64{0x0100, 0x0200, 0x0300, 0xFF00});
    std::vector<uint32_t> argb(size_t(kWidth) * kHeight, 0xFF102030u);
    std::vector<uint8_t> plane(size_t(kWidth) * kHeight, 0x80);
    ImageBlock other(rect);
    ASSERT_TRUE(other.HasPixels());
    other.Fill(0xFF405060u);
    KRMemoryFile* record = KRCreateMemoryFile(1024);
    ASSERT_TRUE(other.Write(record));
    const int64_t recordSize = record->Tell();
    struct Row {
        const char* name;
        std::function<void(ImageBlock&)> write;
    };
    const Row rows[] = {
        {"Fill", [](ImageBlock& t) { t.Fill(0xFF00FF00u); }},
        {"ClearRect", [&](ImageBlock& t) { t.ClearRect(VMRect(1, 1, 3, 3), 0xFF0000FFu); }},
        {"CopyFrom", [&](ImageBlock& t) { t.CopyFrom(&other); }},
        {"Paste",
            [&](ImageBlock& t) {
                t.Paste(canvas.data(), kWidth, kHeight, rect, -1, nullptr, false, nullptr, VMRect(), false);
            }},
        {"SetFromARGB32", [&](ImageBlock& t) { t.SetFromARGB32(argb.data(), kWidth, kHeight); }},
        {"CopyFromBuffer", [&](ImageBlock& t) { t.CopyFromBuffer(canvas.data(), rect, rect); }},
        {"SetChannel", [&](ImageBlock& t) { t.SetChannel(0, plane.data(), kWidth, kHeight, rect); }},
        {"EraseByMask", [&](ImageBlock& t) { t.EraseByMask(plane.data(), kWidth, kHeight, rect); }},
        {"GetPixelPointer", [](ImageBlock& t) { t.GetPixelPointer(VMPoint(2, 1))->g = 0x4400; }},
        {"ReadPixels",
            [&](ImageBlock& t) {
                record->Seek(16, 0);
                EXPECT_TRUE(t.ReadPixels(record));
            }},
        {"Read",
            [&](ImageBlock& t) {
                record->Seek(0, 0);
                EXPECT_TRUE(t.Read(record));
            }},
    };
    ASSERT_GT(recordSize, 16);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeptImageBlock tile(rect, kept, Shared());
        ImageBlock expected(rect);
        ASSERT_TRUE(expected.HasPixels());
        std::memcpy(expected.pixels, Shared(), expected.GetPixelBytes());
        row.write(tile);
        row.write(expected);
        EXPECT_FALSE(tile.IsShared());
        EXPECT_NE(tile.pixels, Shared());
        EXPECT_TRUE(KeptUnchanged());
        EXPECT_EQ(std::memcmp(tile.pixels, expected.pixels, expected.GetPixelBytes()), 0)
            << "the write lands on the copy as on a tile of its own";
        EXPECT_NE(std::memcmp(tile.pixels, Shared(), expected.GetPixelBytes()), 0) << "the row writes something";
    }
    delete record;
}

// With the pixel heap refusing the copy a write does nothing: the tile still shows the kept pixels and
// the kept block is untouched.
TEST_F(KeptImageBlockTest, AWriteRefusedForMemoryLeavesBothAsTheyWere)
{
    KeptImageBlock tile(VMRect(0, 0, kWidth, kHeight), kept, Shared());
    LimitHeapTo(16);
    tile.Fill(0xFF00FF00u);
    EXPECT_EQ(tile.GetPixelPointer(VMPoint(0, 0)), nullptr);
    EXPECT_FALSE(tile.Unshare());
    EXPECT_TRUE(tile.IsShared());
    EXPECT_EQ(tile.pixels, Shared());
    EXPECT_TRUE(KeptUnchanged());
    LimitHeapTo(1 << 20);
    EXPECT_TRUE(tile.Unshare());
    EXPECT_FALSE(tile.IsShared());
    EXPECT_EQ(std::memcmp(tile.pixels, Shared(), tile.GetPixelBytes()), 0);
}
