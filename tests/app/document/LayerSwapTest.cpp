#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return int32_t(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                   uint32_t(bytes[offset + 3]) << 24);
}

// A work folder of its own under the temporary folder, removed with whatever is left in it.
class LayerSwapTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        dir = std::string(temp) + "orvik2-swap-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), nullptr);
        directory = dir.c_str();
    }
    void TearDown() override
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA((dir + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
        DocumentTest::TearDown();
    }
    // A layer with two painted tiles and the unique id 0xAB.
    LayerObjectDraw* MakeLayer()
    {
        auto* layer = new LayerObjectDraw(&document, "a", 100, 100);
        layer->uniqueId = 0xAB;
        for (const VMRect& r : {VMRect(1, 2, 4, 4), VMRect(10, 10, 12, 13)}) {
            ImageBlock* tile = layer->GetTile(layer->GetBlock(r));
            for (int y = r.top; y < r.bottom; y++)
                for (int x = r.left; x < r.right; x++)
                    *tile->GetPixelPointer(VMPoint(x, y)) = CoordPixel(x, y);
        }
        return layer;
    }
    std::string SwapFile() const { return dir + "\\000000ab.dat"; }

    std::string dir;
    KRString directory;
};

TEST_F(LayerSwapTest, SwapOutWritesTheRecordsAndFreesThePixels)
{
    const int64_t before = heap->GetUsed();
    LayerObjectDraw* layer = MakeLayer();
    ASSERT_TRUE(layer->SwapOut(directory, true, false));
    EXPECT_TRUE(layer->HasSwapFile());
    EXPECT_EQ(std::string(layer->swapPath.GetData(), layer->swapPath.GetLength()), SwapFile());
    EXPECT_EQ(heap->GetUsed(), before);
    EXPECT_EQ(layer->GetTile(0)->pixels, nullptr);

    const std::vector<uint8_t> bytes = ReadAll(SwapFile());
    ASSERT_EQ(bytes.size(), 4u + (16 + 3 * 2 * 8) + (16 + 2 * 3 * 8));
    EXPECT_EQ(Int32At(bytes, 0), 2);
    EXPECT_EQ(Int32At(bytes, 4), 1);
    EXPECT_EQ(Int32At(bytes, 8), 2);
    EXPECT_EQ(Int32At(bytes, 12), 4);
    EXPECT_EQ(Int32At(bytes, 16), 4);
    const KRPixel64 first = CoordPixel(1, 2); // little-endian u16 R, G, B, A
    EXPECT_EQ(bytes[20] | bytes[21] << 8, first.r);
    EXPECT_EQ(bytes[26] | bytes[27] << 8, first.a);
    const size_t second = 4 + 16 + 48;
    EXPECT_EQ(Int32At(bytes, second), 10);
    EXPECT_EQ(Int32At(bytes, second + 12), 13);

    // A second call writes nothing: the file keeps what this test put there.
    WriteAll(SwapFile(), {1, 2, 3});
    EXPECT_TRUE(layer->SwapOut(directory, true, false));
    EXPECT_EQ(ReadAll(SwapFile()).size(), 3u);
    layer->DeleteSwapFile(false);
    EXPECT_FALSE(Exists(SwapFile()));
    delete layer;
}

TEST_F(LayerSwapTest, SwapInRestoresEveryPixelAndDeletesTheFile)
{
    LayerObjectDraw* layer = MakeLayer();
    const int64_t inMemory = heap->GetUsed();
    layer->Move(5, 0); // rectangles move while the pixels are out; only the sizes must match
    ASSERT_TRUE(layer->SwapOut(directory, true, false));
    ASSERT_TRUE(layer->SwapIn(false));
    EXPECT_FALSE(layer->HasSwapFile());
    EXPECT_FALSE(Exists(SwapFile()));
    EXPECT_EQ(heap->GetUsed(), inMemory);
    for (int y = 2; y < 4; y++)
        for (int x = 1; x < 4; x++)
            EXPECT_TRUE(SamePixel(*layer->GetPixel(x + 5, y), CoordPixel(x, y)));
    EXPECT_TRUE(SamePixel(*layer->GetPixel(16, 12), CoordPixel(11, 12)));
    delete layer;
}

TEST_F(LayerSwapTest, LayerWithoutTilesSwapsOnlyACount)
{
    LayerObjectDraw layer(&document, "a", 10, 10);
    layer.uniqueId = 0xAB;
    ASSERT_TRUE(layer.SwapOut(directory, true, false));
    const std::vector<uint8_t> bytes = ReadAll(SwapFile());
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(Int32At(bytes, 0), 0);
    EXPECT_TRUE(layer.SwapIn(false));
    EXPECT_FALSE(Exists(SwapFile()));
}

TEST_F(LayerSwapTest, SwapOutFailureLeavesTheLayerInMemory)
{
    LayerObjectDraw* layer = MakeLayer();
    const int64_t used = heap->GetUsed();
    EXPECT_FALSE(layer->SwapOut(KRString((dir + "\\missing").c_str()), true, false));
    EXPECT_FALSE(layer->SwapOut(KRString(), true, false));
    EXPECT_FALSE(layer->HasSwapFile());
    EXPECT_EQ(heap->GetUsed(), used);
    EXPECT_TRUE(SamePixel(*layer->GetPixel(2, 3), CoordPixel(2, 3)));
    // Without the own-pixels flag nothing is written.
    EXPECT_TRUE(layer->SwapOut(directory, false, true));
    EXPECT_FALSE(Exists(SwapFile()));
    delete layer;
}

// A swap file that does not match the tiles used to leave the tiles read before the mismatch
// loaded while the path stayed: a retry allocated them again and pixel operations did nothing.
TEST_F(LayerSwapTest, MismatchedSwapFileLoadsNothingAndKeepsTheFile)
{
    struct Row {
        const char* what;
        size_t offset;   // where the written file is changed (or cut, with value -1)
        int32_t value;
    } rows[] = {
        {"count differs", 0, 3},
        {"second tile narrower", 4 + 16 + 48 + 8, 11},
        {"second tile's pixels short", 4 + 16 + 48 + 16 + 40, -1},
        {"first tile taller", 4 + 12, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t before = heap->GetUsed();
        LayerObjectDraw* layer = MakeLayer();
        ASSERT_TRUE(layer->SwapOut(directory, true, false));
        std::vector<uint8_t> bytes = ReadAll(SwapFile());
        if (row.value < 0) {
            bytes.resize(row.offset);
        } else {
            for (int k = 0; k < 4; k++)
                bytes[row.offset + k] = uint8_t(uint32_t(row.value) >> (8 * k));
        }
        WriteAll(SwapFile(), bytes);
        const int64_t swapped = heap->GetUsed();

        EXPECT_FALSE(layer->SwapIn(false));
        EXPECT_EQ(heap->GetUsed(), swapped);
        EXPECT_EQ(layer->GetTile(0)->pixels, nullptr);
        EXPECT_EQ(layer->GetTile(1)->pixels, nullptr);
        EXPECT_TRUE(layer->HasSwapFile());
        EXPECT_TRUE(Exists(SwapFile()));

        // Pixel operations with a result report the failure; the others do nothing.
        EXPECT_EQ(layer->GetBlock(VMRect(0, 0, 2, 2)), -1);
        EXPECT_FALSE(layer->SetChannel(3, nullptr, 0, 0, VMRect(0, 0, 2, 2)));
        EXPECT_TRUE(SamePixel(*layer->GetPixel(2, 3), KRPixel64{0, 0, 0, 0}));
        EXPECT_EQ(layer->GetTileCount(), 2);

        // A second attempt starts from the same state and fails the same way.
        EXPECT_FALSE(layer->SwapIn(false));
        EXPECT_EQ(heap->GetUsed(), swapped);
        delete layer;
        EXPECT_FALSE(Exists(SwapFile())); // the layer takes its swap file with it
        EXPECT_EQ(heap->GetUsed(), before);
    }
}

TEST_F(LayerSwapTest, SwapInWithoutMemoryLoadsNothing)
{
    LayerObjectDraw* layer = MakeLayer();
    ASSERT_TRUE(layer->SwapOut(directory, true, false));
    LimitHeapTo(3 * 2 * 8); // room for the first tile only
    EXPECT_FALSE(layer->SwapIn(false));
    EXPECT_EQ(layer->GetTile(0)->pixels, nullptr);
    EXPECT_TRUE(layer->HasSwapFile());
    heap->SetLimit(0);
    EXPECT_TRUE(layer->SwapIn(false));
    EXPECT_TRUE(SamePixel(*layer->GetPixel(11, 12), CoordPixel(11, 12)));
    delete layer;
}

} // namespace
