/*
 * Exercises the saving and loading of layered pictures in the .ov2 format, both through whole-file
 * transfers and by calling the loader and saver step by step. Some tests save a TransferImage and
 * read it back. Others build the bytes by hand with Stream or Good, so that older versions and
 * damaged fields can be fed to the loader. The save tests swap the saver's static writeBytes hook
 * to make the disk fail, then look at the target and at leftover temporary files. That hook is
 * shared by all savers, so it has to be put back before later saves.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "ContainerBytes.h"
#include "DocumentTestSupport.h"
#include "tests/app/document/ImageTransfer.h"
#include "app/document/Ov2Image.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflate.h"
#include "tests/foundation/core/TempFolder.h"

namespace {

// Little-endian bytes of a hand-built stream.
class Stream {
public:
    // Copies the integer's bytes as they lie in memory, which gives the little-endian order of the
    // stream because Windows runs little-endian.
    Stream& I32(int32_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // Adds the bare characters, with neither a length nor a terminating zero. The length goes into
    // the stream separately, through Record.
    Stream& Text(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    Stream& Pixels(const std::vector<uint32_t>& pixels)
    {
        bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
        return *this;
    }
    // Writes 24 bytes: the four-character mark, then version, width, height, a fixed canvas colour
    // and the layer count. Nothing is checked here, so a test can pass values that the loader must
    // refuse.
    Stream& Header(int32_t version, int32_t width, int32_t height, int32_t layers)
    {
        return Text("KRo2").I32(version).I32(width).I32(height).I32(int32_t(0xFFEEDDCC)).I32(layers);
    }
    // Four fields, 16 bytes, which bring header and grid together to 40. The values differ from
    // the grids the tests preset in the document, so it shows whether the block was read.
    Stream& Grid() { return I32(8).I32(12).I32(0x3F112233).I32(3); }
    // Writes the length of the name but not its text, because the versions differ in what lies
    // between: version 2 goes straight on to the text, version 12 puts the group and sub-layer
    // count first, and a sub-layer has the group alone. The caller adds those fields and then
    // calls Text.
    Stream& Record(int32_t blend, int32_t opacity, int32_t flags, const std::string& name)
    {
        return I32(blend).I32(opacity).I32(flags).I32(int32_t(name.size()));
    }
    std::string bytes;
};

// A layer without pixels gives a canvas of zeros, the same as a fully transparent one. Tests that
// care about the difference compare the pixels pointer with nullptr themselves.
std::vector<uint32_t> Canvas(const TransferLayer& layer, int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    if (layer.pixels)
        std::memcpy(pixels.data(), layer.pixels, pixels.size() * 4);
    return pixels;
}

// Gives the layer a new block and overwrites the pointer without freeing an old one, so call it
// once per layer. The vector must hold width * height values. A failed ASSERT leaves this helper
// but not the test that called it.
void Paint(TransferLayer& layer, int width, int height, const std::vector<uint32_t>& pixels)
{
    layer.pixels = static_cast<uint32_t*>(AllocPixelMemory(size_t(width) * height * 4));
    ASSERT_NE(layer.pixels, nullptr);
    std::memcpy(layer.pixels, pixels.data(), pixels.size() * 4);
}

// Unpacks flags in the bit order of the file: bit 0 visible, bit 1 maskWithBelow, bit 2
// protectOpacity, bit 3 editDisabled. For example 0xE is a hidden layer with the other three set.
// The name is copied without a length check and must fit the layer's buffer together with its
// terminator; the longest one used here has 60 bytes.
void SetLayer(TransferLayer& layer, const std::string& name, int32_t blend, int32_t opacity, int32_t flags,
              int32_t group)
{
    std::memcpy(layer.name, name.data(), name.size());
    layer.name[name.size()] = 0;
    layer.blendMode = blend;
    layer.opacity = opacity;
    layer.visible = flags & 1;
    layer.maskWithBelow = (flags >> 1) & 1;
    layer.protectOpacity = (flags >> 2) & 1;
    layer.editDisabled = (flags >> 3) & 1;
    layer.group = group;
}

// Takes its arguments in the order of SetLayer, so a round trip can be checked with the same
// values. Pixels and sub-layers are left to the caller.
void ExpectLayer(const TransferLayer& layer, const std::string& name, int32_t blend, int32_t opacity, int32_t flags,
                 int32_t group)
{
    EXPECT_EQ(std::string(layer.name), name);
    EXPECT_EQ(layer.blendMode, blend);
    EXPECT_EQ(layer.opacity, opacity);
    EXPECT_EQ(layer.visible, flags & 1);
    EXPECT_EQ(layer.maskWithBelow, (flags >> 1) & 1);
    EXPECT_EQ(layer.protectOpacity, (flags >> 2) & 1);
    EXPECT_EQ(layer.editDisabled, (flags >> 3) & 1);
    EXPECT_EQ(layer.group, group);
}

class Ov2ImageTest : public DocumentTest {
protected:
    void TearDown() override
    {
        // The hook is static and outlives the test. A failed ASSERT can leave a test before its
        // own line that restores the hook, and the next test would then save through a failing
        // writer.
        Ov2ImageSaver::writeBytes = Ov2ImageSaver::WriteBytes;
        DocumentTest::TearDown();
    }
    // Goes through a real file so that the whole load path runs. Returns the message number of the
    // load: 0 for success, 3 or 15 for the refusals tested below.
    int LoadBytes(const std::string& bytes, TransferImage& image)
    {
        const std::string path = folder.File("in.ov2");
        EXPECT_TRUE(TempFolder::WriteAll(path, bytes));
        Ov2ImageLoader loader;
        return LoadTransferImageFile(image, &loader, path.c_str());
    }
    // Returns 0 when the file was saved and 4 when writing or replacing the target failed.
    int Save(TransferImage& image, const std::string& path)
    {
        Ov2ImageSaver saver;
        return SaveTransferImageFile(image, &saver, path.c_str());
    }
    // Saves the picture over target, expecting no temporary file left, and reads back the canvas of its
    // one layer; empty when the save or the load fails.
    std::vector<uint32_t> SaveAndReadBack(TransferImage& image, const std::string& target)
    {
        if (Save(image, target) != 0)
            return {};
        EXPECT_EQ(TemporaryFiles(), 0);
        TransferImage loaded;
        Ov2ImageLoader loader;
        // The load is tested first, since layers[0] below may be used only after a load that gave
        // exactly one layer.
        if (LoadTransferImageFile(loaded, &loader, target.c_str()) != 0 || loaded.layers.GetCount() != 1)
            return {};
        return Canvas(*loaded.layers[0], image.width, image.height);
    }
    // Files the saves left under temporary names.
    int TemporaryFiles()
    {
        int count = 0;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA(folder.File("*.tmp.*").c_str(), &found);
        // With no match the search gives an invalid handle, and the count stays 0.
        if (h != INVALID_HANDLE_VALUE) {
            do {
                count++;
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        return count;
    }

    TempFolder folder;
};

TEST_F(Ov2ImageTest, RoundTripKeepsLayersSubLayersAttributesAndPixels)
{
    const int w = 5, h = 4;
    TransferImage image;
    image.width = w, image.height = h, image.canvasColour = 0x00FFFFFF;
    image.grid.width = 10, image.grid.height = 20, image.grid.colour = 0x3F405060, image.grid.flags = 3;
    std::string longName;
    for (int i = 0; i < 30; i++)
        longName += "あ"; // two bytes each in code page 932
    // 60 bytes is the longest name the format takes; the damaged streams below include a refused
    // one of 61. The check also catches a build whose narrow strings are not in code page 932,
    // where the character would have another size.
    ASSERT_EQ(longName.size(), 60u);
    std::vector<uint32_t> patch(size_t(w) * h), sub(size_t(w) * h);
    // The third pixel has a colour but alpha 0. It does not widen the stored rectangle, yet it
    // lies between the other two and must keep its colour.
    patch[1 * w + 1] = 0xFF102030, patch[2 * w + 3] = 0x01ABCDEF, patch[2 * w + 2] = 0x00777777;
    // One pixel in the last corner gives a 1 x 1 rectangle whose exclusive right and bottom edges,
    // 5 and 4, equal the canvas sides.
    sub[3 * w + 4] = 0x80FF0000;

    TransferLayer* top = image.AddLayer();
    SetLayer(*top, longName, 5, 37, 0xE, 2);
    Paint(*top, w, h, patch);
    SetLayer(*image.AddLayer(), "empty", 0, 100, 1, 0);
    TransferLayer* path = image.AddLayer();
    SetLayer(*path, "path", 1, 50, 5, 1);
    // The flag is separate from the list: a layer may have sub-layers allowed and hold none. The
    // layer "bare" below covers that case, which has to come back different from a plain layer.
    path->hasSubLayers = true;
    auto* first = new TransferLayer();
    SetLayer(*first, "one", 13, 0, 9, 3);
    Paint(*first, w, h, sub);
    auto* second = new TransferLayer();
    SetLayer(*second, "", 0, 100, 1, 0);
    path->subLayers.Add(first);
    path->subLayers.Add(second);
    TransferLayer* noSubs = image.AddLayer();
    SetLayer(*noSubs, "bare", 2, 1, 1, 0);
    noSubs->hasSubLayers = true;

    const std::string file = folder.File("round.ov2");
    ASSERT_EQ(Save(image, file), 0);
    TransferImage loaded;
    Ov2ImageLoader loader;
    loader.SetSaverIndex(1);
    ASSERT_EQ(LoadTransferImageFile(loaded, &loader, file.c_str()), 0);

    EXPECT_EQ(loaded.width, w);
    EXPECT_EQ(loaded.height, h);
    EXPECT_EQ(loaded.canvasColour, 0x00FFFFFFu);
    EXPECT_EQ(loaded.grid.width, 10);
    EXPECT_EQ(loaded.grid.colour, 0x3F405060u);
    EXPECT_EQ(loaded.grid.flags, 3);
    EXPECT_EQ(loaded.saverIndex, 1);
    ASSERT_EQ(loaded.layers.GetCount(), 4);
    ExpectLayer(*loaded.layers[0], longName, 5, 37, 0xE, 2);
    // Bounds run from (1, 1) to (4, 3): the alpha-0 pixel inside them comes back as it was.
    EXPECT_EQ(Canvas(*loaded.layers[0], w, h), patch);
    ExpectLayer(*loaded.layers[1], "empty", 0, 100, 1, 0);
    // A layer saved without pixels gets no block on loading, rather than a cleared canvas.
    EXPECT_EQ(loaded.layers[1]->pixels, nullptr);
    EXPECT_FALSE(loaded.layers[1]->hasSubLayers);
    const TransferLayer& loadedPath = *loaded.layers[2];
    ExpectLayer(loadedPath, "path", 1, 50, 5, 1);
    ASSERT_TRUE(loadedPath.hasSubLayers);
    ASSERT_EQ(loadedPath.subLayers.GetCount(), 2);
    ExpectLayer(*loadedPath.subLayers[0], "one", 13, 0, 9, 3);
    EXPECT_EQ(Canvas(*loadedPath.subLayers[0], w, h), sub);
    ExpectLayer(*loadedPath.subLayers[1], "", 0, 100, 1, 0);
    EXPECT_EQ(loadedPath.subLayers[1]->pixels, nullptr);
    ExpectLayer(*loaded.layers[3], "bare", 2, 1, 1, 0);
    EXPECT_TRUE(loaded.layers[3]->hasSubLayers);
    // The flag survives with an empty list, so a sub-layer count of 0 is kept apart from the -1 of
    // a plain layer.
    EXPECT_EQ(loaded.layers[3]->subLayers.GetCount(), 0);
}

TEST_F(Ov2ImageTest, BlocksHoldOnlyTheirNonTransparentBounds)
{
    const int w = 5, h = 4;
    TransferImage image;
    image.width = w, image.height = h;
    SetLayer(*image.AddLayer(), "a", 0, 100, 1, 0);
    std::vector<uint32_t> patch(size_t(w) * h);
    // Pixels at (2, 1) and (1, 2) give the rectangle from (1, 1) to (3, 3). The second has alpha
    // 1, the least that still counts as non-transparent.
    patch[1 * w + 2] = 0xFF000001, patch[2 * w + 1] = 0x01000002;
    SetLayer(*image.AddLayer(), "b", 0, 100, 1, 0);
    Paint(*image.layers[1], w, h, patch);
    const std::string file = folder.File("bounds.ov2");
    ASSERT_EQ(Save(image, file), 0);

    // 40 bytes of header and grid, a 5 x 4 thumbnail, then each layer record (24 bytes and a
    // one-byte name) and its block.
    Stream expected;
    // Just the first 16 bytes of this are compared: mark, version, width and height. The canvas
    // colour that follows in the helper is not the one of this image.
    expected.Header(14, w, h, 2).I32(0).I32(0).I32(0).I32(0);
    const std::string plain = Plain(TempFolder::ReadAll(file));
    ASSERT_GE(plain.size(), 48u + w * h * 4);
    EXPECT_EQ(plain.substr(0, 16), expected.bytes.substr(0, 16));
    // 40 bytes of header and grid, 8 for the two thumbnail sides and 5 * 4 * 4 = 80 of thumbnail
    // pixels, so the layers start at 128.
    size_t at = 48 + w * h * 4;
    Stream layers;
    // An empty layer is stored as the rectangle 0, 0, -1, -1 with no pixels after it.
    layers.Record(0, 100, 1, "a").I32(0).I32(-1).Text("a").I32(0).I32(0).I32(-1).I32(-1);
    layers.Record(0, 100, 1, "b").I32(0).I32(-1).Text("b").I32(1).I32(1).I32(3).I32(3);
    // The 2 x 2 block row by row: the two painted pixels lie on one diagonal, and the transparent
    // corners are stored as well.
    layers.Pixels({0, 0xFF000001, 0x01000002, 0});
    EXPECT_EQ(plain.substr(at), layers.bytes);
}

// A load takes the blocks the heap kept from an earlier document without clearing them first: the
// pixels outside each layer's stored rectangle (the rows above and below it, the margins beside
// it) must come out transparent, not as what the block held before.
TEST_F(Ov2ImageTest, ReusedBlocksKeepNothingOfTheirOldPixels)
{
    // Large enough for the heap to keep a block given back.
    const int w = 2048, h = 2048;
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> paint; // pixel index, value
    };
    // Narrow rows are read a batch at a time and copied to their places: a block taller than a
    // batch, every pixel different, shows a row moved to the wrong place or overwritten on the way.
    // Its left edge is off the 16-byte grid, as a row's start mostly is.
    std::vector<std::pair<int, uint32_t>> tall;
    // Alpha runs from 1 to 255 and is never 0, so the stored rectangle is exactly x 301 to 700, y
    // 100 to 900. With y above bit 12 and x, below 4096, under it, no two pixels are equal.
    for (int y = 100; y < 900; y++)
        for (int x = 301; x < 700; x++)
            tall.emplace_back(y * w + x, uint32_t(1 + (x + y) % 255) << 24 | uint32_t(y) << 12 | uint32_t(x));
    // The first case stores 11 x 4 pixels with margins on all sides. The second touches column 0
    // and the last column, so its 696 rows have the full width and just the rows above and below
    // remain to be cleared.
    const Case cases[] = {
        {"patch inside margins", {{1000 * w + 1000, 0x80000001}, {1003 * w + 1010, 0x01FFFFFF}}},
        {"band of whole rows", {{5 * w, 0xFF0000FF}, {700 * w + w - 1, 0x7F00FF00}}},
        {"narrow block of many rows", tall},
    };
    const int count = int(std::size(cases));
    TransferImage image;
    image.width = w, image.height = h;
    for (const Case& c : cases) {
        SetLayer(*image.AddLayer(), c.name, 0, 100, 1, 0);
        std::vector<uint32_t> pixels(size_t(w) * h);
        for (const auto& [at, value] : c.paint)
            pixels[size_t(at)] = value;
        Paint(*image.layers[image.layers.GetCount() - 1], w, h, pixels);
    }
    const std::string file = folder.File("reused.ov2");
    ASSERT_EQ(Save(image, file), 0);

    // Only dirty blocks of the canvas's size are kept when the load starts.
    heap->SetLimit(0);
    // One block for each of the three layers to be loaded.
    void* dirty[3];
    // All three are taken before the first is given back. Freeing inside this loop could hand out
    // the same block again and leave fewer than three for the load.
    for (void*& block : dirty) {
        block = AllocPixelMemory(size_t(w) * h * 4);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, size_t(w) * h * 4);
    }
    for (void* block : dirty)
        FreePixelMemory(block);

    TransferImage loaded;
    Ov2ImageLoader loader;
    ASSERT_EQ(LoadTransferImageFile(loaded, &loader, file.c_str()), 0);
    ASSERT_EQ(loaded.layers.GetCount(), count);
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(cases[i].name);
        const uint32_t* got = loaded.layers[i]->pixels;
        ASSERT_NE(got, nullptr);
        // Without this check the test could pass on fresh memory that happens to be zero, and
        // would say nothing about clearing.
        EXPECT_NE(std::find(std::begin(dirty), std::end(dirty), got), std::end(dirty))
            << "the load did not take a kept block";
        const std::vector<uint32_t> want = Canvas(*image.layers[i], w, h);
        size_t wrong = 0, first = 0;
        // Counts the differences and keeps the place of the first, so a bad load gives one message
        // instead of up to four million. The counter is raised only for a pixel that differs,
        // because the comparison comes first.
        for (size_t p = 0; p < want.size(); p++)
            if (got[p] != want[p] && wrong++ == 0)
                first = p;
        EXPECT_EQ(wrong, 0u) << "first at x " << first % w << ", y " << first / w;
    }
}

// Read into the caller's buffer, a narrow block taller than a batch fills exactly its rectangle:
// rows land in their places and everything beside, above and below stays as the caller left it.
TEST_F(Ov2ImageTest, LayerPixelsLeaveTheCallersPixelsOutsideTheStoredRectangle)
{
    // The stored rectangle is 399 pixels wide and 983 rows high, with margins of different sizes
    // on the four sides.
    const int w = 1024, h = 1024;
    const int left = 301, top = 7, right = 700, bottom = 990;
    TransferImage image;
    image.width = w, image.height = h;
    SetLayer(*image.AddLayer(), "narrow", 0, 100, 1, 0);
    std::vector<uint32_t> pixels(size_t(w) * h);
    // The same pattern as in the test above: a non-zero alpha, and a value that names its own row
    // and column.
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            pixels[size_t(y) * w + x] = uint32_t(1 + (x + y) % 255) << 24 | uint32_t(y) << 12 | uint32_t(x);
    Paint(*image.layers[0], w, h, pixels);
    const std::string file = folder.File("narrow.ov2");
    ASSERT_EQ(Save(image, file), 0);

    Ov2ImageLoader loader;
    ASSERT_EQ(loader.Open(file.c_str(), 0), 1);
    char name[kImageNameBufferSize];
    int32_t v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The layer's record lies ahead of its pixels in the stream, so it is read first.
    ASSERT_TRUE(loader.GetLayerInfo(0, name, sizeof name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]));
    // No painted pixel can equal the mark: its row bits would mean y = 0xA5A = 2650, beyond the
    // 1024 rows. Being neither zero nor a picture value, it shows clearing as well as stray
    // writes.
    constexpr uint32_t kMark = 0xA5A5A5A5;
    std::vector<uint32_t> got(size_t(w) * h, kMark);
    // The -1 asks for the pixels of the layer itself, not of a sub-layer.
    ASSERT_TRUE(loader.GetLayerPixel(0, -1, got.data()));
    EXPECT_TRUE(loader.Close());
    size_t wrong = 0, first = 0;
    for (size_t p = 0; p < got.size(); p++) {
        const int x = int(p % w), y = int(p / w);
        const bool inside = x >= left && x < right && y >= top && y < bottom;
        // Expects the picture inside the half-open rectangle and the mark everywhere else. A
        // transparent pixel written into the margins would fail too.
        if (got[p] != (inside ? pixels[p] : kMark) && wrong++ == 0)
            first = p;
    }
    EXPECT_EQ(wrong, 0u) << "first at x " << first % w << ", y " << first / w;
}

TEST_F(Ov2ImageTest, OlderVersionsLoad)
{
    // Zeros lie between painted pixels, and the first and last pixel are painted. All six values
    // must come back in place from the full-canvas blocks of these versions.
    const std::vector<uint32_t> full = {0xFF000001, 0, 0x80000003, 0, 0, 0x01000006};
    const std::vector<uint32_t> none(6, 0);
    // Version 2: no grid, no group or sub-layer fields: every layer plain and in group 0.
    Stream v2;
    // The second layer has no name and six stored zeros. Its all-transparent block must load as a
    // layer without pixels.
    v2.Header(2, 3, 2, 2).Record(3, 40, 7, "ab").Text("ab").Pixels(full).Record(0, 100, 1, "").Pixels(none);
    // Version 12: grid and groups, a layer with a sub-layer, but no thumbnail.
    Stream v12;
    v12.Header(12, 3, 2, 2).Grid();
    // Group 4, then -1 for a plain layer.
    v12.Record(3, 40, 7, "ab").I32(4).I32(-1).Text("ab").Pixels(full);
    // A layer with a sub-layer count has no pixel block of its own: the record of the sub-layer
    // follows its name directly. The sub-layer carries a group, here 5, but no count.
    v12.Record(0, 100, 1, "p").I32(0).I32(1).Text("p").Record(2, 60, 1, "s").I32(5).Text("s").Pixels(full);
    // Version 13: a thumbnail, still full-canvas blocks.
    Stream v13;
    // A 2 x 1 thumbnail with pixel values 1 and 2. The loader has to step over it to find the
    // first layer.
    v13.Header(13, 3, 2, 2).Grid().I32(2).I32(1).I32(1).I32(2);
    v13.Record(3, 40, 7, "ab").I32(4).I32(-1).Text("ab").Pixels(full);
    v13.Record(0, 100, 1, "p").I32(0).I32(1).Text("p").Record(2, 60, 1, "s").I32(5).Text("s").Pixels(full);

    struct Row {
        const char* what;
        std::string bytes;
        bool grouped;
    };
    const Row rows[] = {
        {"version 2", v2.bytes, false},
        {"version 12", v12.bytes, true},
        {"version 13", v13.bytes, true},
        {"version 13 in a container", Compressed(v13.bytes), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TransferImage image;
        // Preset so that both outcomes show: version 2 must leave the 16, the later versions must
        // replace it with the 8 of their stream.
        image.grid.width = 16, image.grid.colour = 0x3F808080;
        ASSERT_EQ(LoadBytes(row.bytes, image), 0);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.canvasColour, 0xFFEEDDCCu);
        ASSERT_EQ(image.layers.GetCount(), 2);
        ExpectLayer(*image.layers[0], "ab", 3, 40, 7, row.grouped ? 4 : 0);
        EXPECT_EQ(Canvas(*image.layers[0], 3, 2), full);
        if (row.grouped) {
            EXPECT_EQ(image.grid.width, 8);
            EXPECT_EQ(image.grid.colour, 0x3F112233u);
            ASSERT_EQ(image.layers[1]->subLayers.GetCount(), 1);
            ExpectLayer(*image.layers[1]->subLayers[0], "s", 2, 60, 1, 5);
            EXPECT_EQ(Canvas(*image.layers[1]->subLayers[0], 3, 2), full);
        } else {
            EXPECT_EQ(image.grid.width, 16); // no grid block: the document's grid stays
            EXPECT_FALSE(image.layers[1]->hasSubLayers);
            EXPECT_EQ(image.layers[1]->pixels, nullptr);
        }
    }
}

// A good version-14 stream of one plain layer whose parts a row may change.
struct Good {
    // The defaults make a stream that loads. Bytes writes the fields unchecked, so a row can spoil
    // one value while the rest stays valid.
    int32_t version = 14, width = 3, height = 2, layers = 1;
    int32_t thumbWidth = 1, thumbHeight = 1;
    int32_t blend = 0, opacity = 100, nameLength = 1, group = 0, subLayers = -1;
    int32_t right = 3;
    std::string Bytes() const
    {
        Stream s;
        s.Header(version, width, height, layers).Grid().I32(thumbWidth).I32(thumbHeight);
        // Just the default 1 x 1 thumbnail gets its pixel. The rows with other sizes are to be
        // refused for the sides alone, before any pixel would be read.
        if (thumbWidth == 1 && thumbHeight == 1)
            s.I32(0);
        s.I32(blend).I32(opacity).I32(1).I32(nameLength).I32(group).I32(subLayers);
        // A length of 0 or less gives no text; a negative one converted to size_t would ask for a
        // huge string.
        s.Text(std::string(size_t(nameLength > 0 ? nameLength : 0), 'n'));
        s.I32(0).I32(0).I32(right).I32(2);
        // The number of pixels follows right, so a rectangle that is too wide still has all its
        // data and is refused for its edge, not for a short stream. With right = 3 there are six
        // pixels, the last 0xFF000005.
        for (int i = 0; i < right * 2; i++)
            s.I32(int32_t(0xFF000000 | i));
        return s.bytes;
    }
};

TEST_F(Ov2ImageTest, DamagedOrOutOfRangeStreamsAreRefused)
{
    struct Row {
        const char* what;
        // change alters a field before the stream is built, damage works on the finished bytes. A
        // row uses one of them and passes a do-nothing function for the other.
        std::function<void(Good&)> change;
        std::function<std::string(const std::string&)> damage;
        int message = 3; // 15 where the document's pixel request fails
    };
    const auto same = [](const std::string& s) { return s; };
    const auto container = [](const std::string& s) { return Compressed(s); };
    const Row rows[] = {
        {"version 15", [](Good& g) { g.version = 15; }, same},
        {"version -1", [](Good& g) { g.version = -1; }, same},
        {"width 8193", [](Good& g) { g.width = 8193; }, same},
        {"width 0", [](Good& g) { g.width = 0; }, same},
        {"two negative sides", [](Good& g) { g.width = -3, g.height = -2; }, same},
        {"layer count 0", [](Good& g) { g.layers = 0; }, same},
        {"blend mode 14", [](Good& g) { g.blend = 14; }, same},
        {"opacity 101", [](Good& g) { g.opacity = 101; }, same},
        {"name length 61", [](Good& g) { g.nameLength = 61; }, same},
        {"group -1", [](Good& g) { g.group = -1; }, same},
        {"sub-layer count -2", [](Good& g) { g.subLayers = -2; }, same},
        {"right edge past the width", [](Good& g) { g.right = 4; }, same, 15},
        {"thumbnail wider than 8192", [](Good& g) { g.thumbWidth = 8193, g.thumbHeight = 0; }, same},
        {"negative thumbnail", [](Good& g) { g.thumbWidth = -1, g.thumbHeight = -1; }, same},
        {"short stream", [](Good&) {}, [](const std::string& s) { return s.substr(0, s.size() - 2); }, 15},
        // A canvas this large has its pages faulted in by a second thread, which must stop with the read.
        {"short stream on a 4 MB canvas", [](Good& g) { g.width = g.right = 2048, g.height = 512; },
         [](const std::string& s) { return s.substr(0, s.size() - 2); }, 15},
        {"short container", [](Good&) {},
         [](const std::string& s) {
             const std::string c = Compressed(s);
             return c.substr(0, c.size() - 9);
         },
         15},
        {"one flipped body byte", [](Good&) {},
         [](const std::string& s) {
             std::string c = Compressed(s);
             // The container's header takes the first 16 bytes, so this flips one bit in the
             // middle of the compressed body.
             c[16 + (c.size() - 16) / 2] ^= 0x10;
             return c;
         }},
        // The data decodes cleanly, so only the container's check can tell.
        {"plain CRC changed", [](Good&) {},
         [](const std::string& s) {
             std::string c = Compressed(s);
             // The checksum of the unpacked data starts at byte 12 of the header. The body stays
             // intact and unpacks without error.
             c[12] ^= 1;
             return c;
         }},
        {"plain CRC changed, bytes after the last layer", [](Good&) {},
         [](const std::string& s) {
             // The layers are complete before the 100 extra bytes begin. The check must still fail
             // the load although no layer needs the rest of the data.
             std::string c = Compressed(s + std::string(100, 'x'));
             c[12] ^= 1;
             return c;
         }},
    };
    {
        // The undamaged stream must load in a container first; otherwise the refusals below could
        // come from a mistake in Good itself.
        TransferImage image;
        ASSERT_EQ(LoadBytes(container(Good().Bytes()), image), 0);
        ASSERT_EQ(image.layers.GetCount(), 1);
        EXPECT_EQ(image.layers[0]->pixels[5], 0xFF000005u);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Good good;
        row.change(good);
        TransferImage image;
        EXPECT_EQ(LoadBytes(row.damage(good.Bytes()), image), row.message);
        // A refused load leaves no layers behind in the image, not even those read before the
        // fault.
        EXPECT_EQ(image.layers.GetCount(), 0);
    }
}

// Sides of 0 or less used to pass the header: two negative sides multiply to a positive buffer size.
TEST_F(Ov2ImageTest, HeaderRefusesSidesOfZeroOrLess)
{
    struct Row {
        int32_t width, height, opened;
    };
    // The value 8192 is the largest side accepted. -3 x -2 is the telling case, as its product is
    // the same 6 as that of the good 3 x 2.
    const Row rows[] = {{3, 2, 1}, {-3, -2, 0}, {0, 2, 0}, {3, 0, 0}, {8192, 1, 1}, {1, 8193, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        Good good;
        good.width = row.width, good.height = row.height;
        const std::string bytes = good.Bytes();
        Ov2ImageLoader loader;
        // Opening judges the header alone. In the 8192 x 1 row the layer's rectangle would not fit
        // the canvas, but no layer is read here.
        EXPECT_EQ(loader.OpenMemory(bytes.data(), int32_t(bytes.size())), row.opened);
        int32_t w = 0, h = 0, n = 0;
        // Outputs that are not wanted may be null. After a refused header the call has to report
        // failure as well.
        EXPECT_EQ(loader.GetInfo(&w, &h, &n, nullptr, nullptr, nullptr), row.opened == 1);
        loader.Close();
    }
}

TEST_F(Ov2ImageTest, AFailedFieldFailsTheLoaderToItsClose)
{
    struct Row {
        const char* what;
        std::string bytes;
    };
    Good badGroup;
    badGroup.group = -1;
    Good badCount;
    badCount.subLayers = -2;
    const std::string good = Good().Bytes();
    // The last row cuts the stream at byte 68: 40 of header and grid, 12 of thumbnail sides and
    // pixel, and the four fields of 16 bytes that come before the group.
    const Row rows[] = {
        {"bad group", badGroup.Bytes()},
        {"bad sub-layer count", badCount.Bytes()},
        {"stream ends before the group", good.substr(0, 40 + 12 + 16)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ov2ImageLoader loader;
        // The header is good in these rows, so the loader opens and the fault shows only when the
        // layer is read.
        ASSERT_EQ(loader.OpenMemory(row.bytes.data(), int32_t(row.bytes.size())), 1);
        char name[64];
        int32_t values[8];
        EXPECT_FALSE(loader.GetLayerInfo(0, name, 64, &values[0], &values[1], &values[2], &values[3], &values[4],
                                         &values[5], &values[6], &values[7]));
        int32_t w = 0;
        // The header was read correctly before, yet its values are no longer given out: one failed
        // field fails the later calls too, down to Close.
        EXPECT_FALSE(loader.GetInfo(&w, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(loader.Close());
    }
}

TEST_F(Ov2ImageTest, NameFitsTheBufferItIsGiven)
{
    Good good;
    good.nameLength = 60;
    const std::string bytes = good.Bytes();
    Ov2ImageLoader loader;
    ASSERT_EQ(loader.OpenMemory(bytes.data(), int32_t(bytes.size())), 1);
    char name[16];
    std::memset(name, 0x7F, sizeof name);
    // The size passed is 8 although the array has 16, which leaves room behind it to see an
    // overrun. Of the 60 characters 7 fit, with the terminator as the eighth.
    ASSERT_TRUE(loader.GetLayerInfo(0, name, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr));
    EXPECT_EQ(std::string(name), "nnnnnnn");
    EXPECT_EQ(name[8], 0x7F); // nothing past the size handed in
    std::vector<uint32_t> pixels(6);
    // The shortened name must still have used up its 60 bytes in the stream. Otherwise the
    // rectangle and pixels would be read from the middle of the name.
    ASSERT_TRUE(loader.GetLayerPixel(0, -1, pixels.data()));
    EXPECT_TRUE(loader.Close());
}

TEST_F(Ov2ImageTest, FailedSavesLeaveTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(folder.IsValid());
    TransferImage image;
    image.width = 3, image.height = 2;
    SetLayer(*image.AddLayer(), "a", 0, 100, 1, 0);
    // Only the second and sixth pixels have alpha, so the stored rectangle covers columns 1 and 2.
    // After the good save at the end, the 1 and 4 of column 0 therefore read back as 0, while the
    // transparent 3 and 5 keep their values.
    Paint(*image.layers[0], 3, 2, {1, 0xFF000002, 3, 4, 5, 0xFF000006});
    const std::string old = "old content";
    const std::string target = folder.File("old.ov2");
    HANDLE held = INVALID_HANDLE_VALUE;

    struct Row {
        const char* what;
        std::function<void()> before;
        std::function<void()> after;
    };
    const Row rows[] = {
        {"write failure at the temporary file",
         [] {
             // Writes half of the data for real before reporting failure, so the temporary file
             // exists and has content that must be removed.
             Ov2ImageSaver::writeBytes = [](HANDLE file, const void* data, DWORD n, DWORD* done) {
                 Ov2ImageSaver::WriteBytes(file, data, n / 2, done);
                 return false;
             };
         },
         [] { Ov2ImageSaver::writeBytes = Ov2ImageSaver::WriteBytes; }},
        // Held open by someone who lets others read but not delete or rename it.
        {"target cannot be replaced",
         [&] {
             // The handle stays open across the save: the new file can be written in full, and the
             // failure comes when it should take the target's place.
             held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&] { CloseHandle(held); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(TempFolder::WriteAll(target, old));
        row.before();
        EXPECT_EQ(Save(image, target), 4);
        // Undone before the checks, so that the target is free again and the next row starts with
        // the normal writer.
        row.after();
        EXPECT_EQ(TempFolder::ReadAll(target), old);
        EXPECT_EQ(TemporaryFiles(), 0);
    }

    // A folder that bears the target's name cannot be replaced by a file, so the save has to fail
    // and tidy up.
    const std::string directory = folder.File("folder.ov2");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    EXPECT_EQ(Save(image, directory), 4);
    EXPECT_EQ(TemporaryFiles(), 0);
    RemoveDirectoryA(directory.c_str());

    // A good save replaces the old file.
    EXPECT_EQ(SaveAndReadBack(image, target), std::vector<uint32_t>({0, 0xFF000002, 3, 0, 5, 0xFF000006}));
}

// The compressed file reaches the disk while the layers are compressed: a disk that fails part-way
// stops the save at the layer that met it, and a save that ends without commit after its layers were
// written leaves nothing behind either.
TEST_F(Ov2ImageTest, SaveStoppedAfterTheDiskWasWrittenLeavesTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(folder.IsValid());
    // Noise does not compress: sixteen megabytes of pixels make many full writes before the end.
    constexpr int kSide = 2048;
    // 2048 * 2048 pixels of 4 bytes are 16 MB.
    std::vector<uint32_t> noise(size_t(kSide) * kSide);
    uint32_t seed = 24;
    for (uint32_t& pixel : noise) {
        seed = seed * 1664525u + 1013904223u;
        // The alpha is forced to 255 in the pixel but not in seed, so the sequence goes on
        // unchanged. With no transparent pixel the whole canvas is stored and can be compared
        // directly.
        pixel = seed | 0xFF000000u;
    }
    const std::string old = "old content";
    const std::string target = folder.File("old.ov2");
    // Static so that the lambdas below can count without a capture; one with a capture would not
    // convert to the plain function pointer of the hook.
    static int writes;
    struct Row {
        const char* what;
        bool failSecondWrite;
        Ov2ImageSaver::WriteBytesFunction write;
    };
    const Row rows[] = {
        {"the second write to the temporary file fails", true,
         [](HANDLE file, const void* data, DWORD n, DWORD* done) {
             // The first write succeeds, so the temporary file already holds good data when the
             // second stops half-way.
             if (++writes < 2)
                 return Ov2ImageSaver::WriteBytes(file, data, n, done);
             Ov2ImageSaver::WriteBytes(file, data, n / 2, done);
             return false;
         }},
        {"finished without commit after every layer", false,
         [](HANDLE file, const void* data, DWORD n, DWORD* done) {
             ++writes;
             return Ov2ImageSaver::WriteBytes(file, data, n, done);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(TempFolder::WriteAll(target, old));
        // The counter is shared by the rows and must start at 0, or the second-write rule and the
        // check for two writes would see earlier calls.
        writes = 0;
        Ov2ImageSaver::writeBytes = row.write;
        Ov2ImageSaver saver;
        int32_t mode = 0;
        // The saver is driven directly from here, in the order of the file: picture, thumbnail,
        // layer record, pixels. This shows which call meets the failure, which a whole-file save
        // would hide.
        ASSERT_EQ(saver.Begin(target.c_str(), &mode, nullptr, nullptr, nullptr), 1);
        ASSERT_TRUE(saver.SetInfo(kSide, kSide, 1, 0, nullptr, 0));
        ASSERT_TRUE(saver.SetThumbnail(0, 0, nullptr));
        ASSERT_TRUE(saver.SetLayerInfo(0, "a", 0, 100, 1, 0, 0, 0, 0, -1));
        // The failed write has to surface in this call rather than at Finish. In the other row the
        // pixels are accepted.
        EXPECT_EQ(saver.SetLayerPixel(0, -1, noise.data()), !row.failSecondWrite);
        EXPECT_GE(writes, 2); // the disk was written before the save ended
        // Ending without commit returns false in both rows, whether or not the writes succeeded,
        // and must discard the temporary file.
        EXPECT_FALSE(saver.Finish(false));
        Ov2ImageSaver::writeBytes = Ov2ImageSaver::WriteBytes;
        EXPECT_EQ(TempFolder::ReadAll(target), old);
        EXPECT_EQ(TemporaryFiles(), 0);
    }

    // Committed, the header the container fills in at its end lands at the start of the streamed file.
    TransferImage image;
    image.width = image.height = kSide;
    SetLayer(*image.AddLayer(), "a", 0, 100, 1, 0);
    // Reuses the noise, so this save also streams to disk long before the container's header can
    // be completed.
    Paint(*image.layers[0], kSide, kSide, noise);
    EXPECT_TRUE(SaveAndReadBack(image, target) == noise);
}

} // namespace
