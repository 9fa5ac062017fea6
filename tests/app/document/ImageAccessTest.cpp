/*
 * These tests check the small rules for thumbnails, grid blocks, layer names and painted pixels,
 * then the transfer of a whole picture between a format object and a TransferImage. For the
 * transfer, ScriptedAccess plays both source and target and appends a line to its log per call, so
 * a test compares one string to check content and order together. The save test first loads an
 * image from one ScriptedAccess and then hands it to a second one. Failure tests check the
 * returned message number and that the image is left empty. The transfer tests run on the
 * DocumentTest fixture, whose heap can be limited to make allocations fail.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/FileImageAccess.h"
#include "app/document/ImageAccess.h"
#include "tests/app/document/ImageTransfer.h"
#include "app/document/Ov2Image.h"

namespace {

// The factor is the smallest whole divisor that brings the longer side to 256 or less, and both
// sides are divided by it rounding up. For 257 x 10 the factor is 2, which gives 129 x 5; for 10 x
// 8192 it is 32, and the short side rounds up to 1 instead of vanishing. An empty picture takes
// factor 1 and stays 0 x 0.
TEST(ImageThumbnailTest, FactorIsTheSmallestThatBringsBothSidesTo256)
{
    struct Row {
        int width, height, factor, thumbWidth, thumbHeight;
    };
    const Row rows[] = {
        {1000, 300, 4, 250, 75}, {256, 256, 1, 256, 256}, {257, 10, 2, 129, 5},   {1, 1, 1, 1, 1},
        {10, 8192, 32, 1, 256},  {513, 512, 3, 171, 171}, {8192, 8192, 32, 256, 256}, {0, 0, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        EXPECT_EQ(ImageThumbnailFactor(row.width, row.height), row.factor);
        // Starting from -5 shows that the size is really written, also in the 0 x 0 row where an
        // untouched zero would pass unnoticed.
        int32_t w = -5, h = -5;
        ImageThumbnailSize(row.width, row.height, &w, &h);
        EXPECT_EQ(w, row.thumbWidth);
        EXPECT_EQ(h, row.thumbHeight);
    }
}

// A block passes with sides from 4 to 8192, a colour whose top byte is 0x3F, and flags from 0 to
// 3. Refused rows break one of these at a time, just past the limit (3, 8193, 0x40, 4, -1), except
// for the last, which is zero throughout.
TEST(ImageGridBlockTest, OnlyABlockADocumentWroteIsTaken)
{
    struct Row {
        ImageGridBlock grid;
        bool accepted;
    };
    auto block = [](int32_t w, int32_t h, uint32_t colour, int32_t flags) {
        ImageGridBlock g;
        g.width = w, g.height = h, g.colour = colour, g.flags = flags;
        return g;
    };
    const Row rows[] = {
        {block(16, 16, 0x3F808080, 3), true},   {block(4, 8192, 0x3F000000, 0), true},
        {block(16, 16, 0x40808080, 3), false},  {block(16, 16, 0x00808080, 0), false},
        {block(3, 16, 0x3F808080, 0), false},   {block(16, 8193, 0x3F808080, 0), false},
        {block(16, 16, 0x3F808080, 4), false},  {block(16, 16, 0x3F808080, -1), false},
        {block(0, 0, 0, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.grid.width << " " << row.grid.height << " " << std::hex
                                        << row.grid.colour << " " << row.grid.flags);
        EXPECT_EQ(IsImageGridBlockAccepted(row.grid), row.accepted);
    }
}

// The limit is 60 bytes even though the buffer holds 64, and a shorter buffer lowers it further.
// The scan must also stop at the buffer's end, since a name may arrive without a terminator, and a
// null name counts as empty.
TEST(ImageLayerNameTest, KeepsSixtyBytesWithoutSplittingACharacter)
{
    std::string sixty(60, 'a');
    EXPECT_EQ(ImageLayerNameLength((sixty + "bcd").c_str(), 64), 60);
    EXPECT_EQ(ImageLayerNameLength("abc", 64), 3);
    EXPECT_EQ(ImageLayerNameLength("abc", 2), 2); // no terminator within the buffer
    // 59 single bytes then a double-byte character: the character does not fit and goes whole.
    std::string cut(59, 'a');
    // The string is now 61 bytes long, so a plain cut at 60 would keep 0x83 and lose its second
    // byte 0x41, leaving half a character at the end.
    cut += "\x83\x41";
    EXPECT_EQ(ImageLayerNameLength(cut.c_str(), 64), 59);
    EXPECT_EQ(ImageLayerNameLength(nullptr, 64), 0);
}

// Rows are tested a group of pixels at a time with scalar ends: every pair of painted pixels in
// rows around the group's size must give exactly that span. The transparent pixels carry colour,
// so only the alpha byte may decide.
TEST(ImagePaintedPixelTest, SpanAndTestFindTheOuterPaintedPixels)
{
    // The widths lie below, at and just above multiples of 8, so that pixels fall into the grouped
    // part, into the scalar ends, or into a row too short for any group.
    for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 40}) {
        std::vector<uint32_t> row(size_t(width), 0x00FFFFFF);
        // A row without painted pixels must return false and leave the outputs alone, which the -5
        // makes visible.
        int32_t first = -5, last = -5;
        EXPECT_FALSE(ImagePaintedSpan(row.data(), width, &first, &last)) << width;
        EXPECT_EQ(first, -5);
        EXPECT_FALSE(ImageHasPaintedPixel(row.data(), row.size())) << width;
        for (int a = 0; a < width; a++) {
            // Starting b at a includes the single painted pixel, where first and last must be
            // equal. A width of 8 gives 36 pairs.
            for (int b = a; b < width; b++) {
                SCOPED_TRACE(std::to_string(width) + " pixels painted at " + std::to_string(a) + " and " +
                             std::to_string(b));
                // The row is refilled for each pair, otherwise pixels painted for an earlier pair
                // would widen the span.
                std::fill(row.begin(), row.end(), 0x00FFFFFF);
                // Alpha 1 is the faintest painted pixel and 0xFF has the top bit set, so a
                // threshold above 1 or a signed comparison would miss one of them. When a equals b
                // the second write wins.
                row[size_t(a)] = 0x01000000;
                row[size_t(b)] = 0xFF000000;
                ASSERT_TRUE(ImagePaintedSpan(row.data(), width, &first, &last));
                EXPECT_EQ(first, a);
                EXPECT_EQ(last, b);
                EXPECT_TRUE(ImageHasPaintedPixel(row.data(), row.size()));
            }
        }
    }
}

// Loader and saver each keep a saver index, but show it through different getters: the loader
// through GetSaverIndex, the saver through GetOwnSaverIndex. The other getter stays at -1 on both,
// so code that asks the wrong one gets -1 even after SetSaverIndex.
TEST(ImageAccessBaseTest, LoaderAndSaverAnswerTheirDefaults)
{
    FileImageLoader loader;
    FileImageSaver saver;
    EXPECT_TRUE(loader.CanRead());
    EXPECT_FALSE(loader.CanWrite());
    EXPECT_EQ(loader.GetSaverIndex(), -1);
    EXPECT_EQ(loader.GetOwnSaverIndex(), -1);
    loader.SetSaverIndex(3);
    EXPECT_EQ(loader.GetSaverIndex(), 3);
    EXPECT_EQ(loader.GetOwnSaverIndex(), -1);
    EXPECT_FALSE(loader.WantsThumbnail());
    // A plain loader refuses the writing calls by returning false; ScriptedAccess below overrides
    // them to act as a target as well.
    EXPECT_FALSE(loader.SetInfo(1, 1, 1, 0, nullptr, 0));
    uint32_t pixel = 0;
    EXPECT_FALSE(loader.SetLayerPixel(0, -1, &pixel));
    EXPECT_FALSE(loader.SetThumbnail(1, 1, &pixel));

    EXPECT_FALSE(saver.CanRead());
    EXPECT_TRUE(saver.CanWrite());
    EXPECT_EQ(saver.GetSaverIndex(), -1);
    EXPECT_EQ(saver.GetOwnSaverIndex(), -1);
    // The index 5 must show up in the own index and must not leak into GetSaverIndex.
    saver.SetSaverIndex(5);
    EXPECT_EQ(saver.GetOwnSaverIndex(), 5);
    EXPECT_EQ(saver.GetSaverIndex(), -1);
    int32_t w = 0, h = 0, n = 0, brushes = 0;
    uint32_t colour = 0;
    // The reading calls are refused in the same way on a plain saver, so a null grid pointer is
    // enough here.
    EXPECT_FALSE(saver.GetInfo(&w, &h, &n, &colour, nullptr, &brushes));
    EXPECT_FALSE(saver.GetLayerPixel(0, -1, &pixel));
    EXPECT_FALSE(saver.WantsThumbnail());
    EXPECT_FALSE(saver.SetThumbnail(1, 1, &pixel));
}

TEST(Ov2FormatTest, NamesItselfAndAsksForLayersWithSubLayers)
{
    Ov2ImageLoader loader;
    Ov2ImageSaver saver;
    // Loader and saver must give the same text. It is built from data and length, so the check
    // needs no terminator, and it compares bytes, so the literal must have the same encoding as
    // the format's own.
    for (KRString text : {loader.GetDescription(), saver.GetDescription()})
        EXPECT_EQ(std::string(text.GetData(), text.GetLength()), "オルビク２ファイル");
    for (KRString text : {loader.GetExtension(), saver.GetExtension()})
        EXPECT_EQ(std::string(text.GetData(), text.GetLength()), "ov2");
    EXPECT_TRUE(loader.HasLayerSupport());
    EXPECT_FALSE(loader.HasPathSupport());
    EXPECT_FALSE(loader.HasLevel4Support());
    EXPECT_TRUE(loader.CanOpenMemory());
    EXPECT_TRUE(saver.HasLayerSupport());
    EXPECT_FALSE(saver.HasPathSupport());
    EXPECT_TRUE(saver.WantsThumbnail());
    EXPECT_TRUE(saver.IsBatchEnabled());
    EXPECT_EQ(saver.BatchPrepare(nullptr), 1);
    EXPECT_TRUE(saver.BatchDispose());

    // Begin must set the mode to -1 and leave the other two values alone; 7 and 9 are arbitrary
    // marks that would reveal a write. The save tests below pass the same -1 to keep sub-layers,
    // while mode 0 flattens the layer structure.
    int32_t mode = 1, keepAlpha = 7, threshold = 9;
    EXPECT_EQ(saver.Begin("C:\\orvik2-not-written.ov2", &mode, &keepAlpha, &threshold, "x"), 1);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(keepAlpha, 7);
    EXPECT_EQ(threshold, 9);
    // The save begun above is ended without commit, and Finish reports false for that.
    EXPECT_FALSE(saver.Finish(false));
}

// AddFormat gives both halves of a pair the position at which the saver enters the list: 0 for the
// first pair, 1 for the second. This is how an image opened by a loader can later find the
// matching saver.
TEST(MainWindowFormatTest, PairsShareTheSaverIndexInRegistrationOrder)
{
    MainWindow window;
    Ov2ImageLoader firstLoader, secondLoader;
    Ov2ImageSaver firstSaver, secondSaver;
    window.AddFormat(&firstLoader, &firstSaver);
    window.AddFormat(&secondLoader, &secondSaver);
    ASSERT_EQ(window.savers.GetCount(), 2);
    ASSERT_EQ(window.loaders.GetCount(), 2);
    // The lists are compared by address, so they must hold the very objects passed in, in the
    // order of the AddFormat calls.
    EXPECT_EQ(window.savers[1], &secondSaver);
    EXPECT_EQ(window.loaders[1], &secondLoader);
    EXPECT_EQ(firstSaver.GetOwnSaverIndex(), 0);
    EXPECT_EQ(firstLoader.GetSaverIndex(), 0);
    EXPECT_EQ(secondSaver.GetOwnSaverIndex(), 1);
    EXPECT_EQ(secondLoader.GetSaverIndex(), 1);
}

// A source and target that logs every call and serves a small picture: two plain layers (the first
// with pixels), then a layer with a raster sub-layer and a path sub-layer of two points that also
// has pixels.
class ScriptedAccess : public FileImageLoader {
public:
    // Tests switch this off to see how the transfer treats a source or a target without paths.
    bool HasPathSupport() override { return paths; }
    // Size, grid and brush count come from fields so that a test can make the load fail; the layer
    // count is fixed at 3, which the layer numbers in the calls below rely on.
    bool GetInfo(int32_t* w, int32_t* h, int32_t* n, uint32_t* colour, ImageGridBlock* g, int32_t* brushes) override
    {
        Log("GetInfo");
        *w = width, *h = height, *n = 3, *colour = 0xFF102030;
        *g = grid;
        *brushes = brushCount;
        return true;
    }
    // The value 77 is a mark that the load test looks for in the stored brush.
    bool GetPathBrush(int32_t index, PluginPathBrushRecord* record) override
    {
        Log("GetPathBrush " + std::to_string(index));
        record->sizeJitter = 77;
        return true;
    }
    // The unnamed outputs are left as the caller set them, which lets the load test see that
    // defaults such as opacity 100 survive. The blend mode equals the layer number so that
    // mixed-up layers show. A sub-layer count of -1 marks a plain layer; layer 2 reports two.
    bool GetLayerInfo(int32_t layer, char* name, int32_t size, int32_t* blend, int32_t*, int32_t*, int32_t*,
                      int32_t*, int32_t*, int32_t* group, int32_t* subLayers) override
    {
        Log("GetLayerInfo " + std::to_string(layer));
        // Writes the whole buffer with no terminator: the reader must cut and terminate the name.
        std::memset(name, 'n', static_cast<size_t>(size));
        *blend = layer;
        *group = 99;
        *subLayers = layer == 2 ? 2 : -1;
        return true;
    }
    // Sub-layer 0 leaves its outputs untouched and so counts as a raster one. Sub-layer 1 reports
    // two points plus pixels, which makes the load ask for both.
    bool GetSubLayerInfo(int32_t layer, int32_t sub, char*, int32_t, int32_t*, int32_t*, int32_t*, int32_t*,
                         int32_t*, int32_t*, int32_t*, int32_t* points, int32_t* hasPixels) override
    {
        Log("GetSubLayerInfo " + std::to_string(layer) + " " + std::to_string(sub));
        if (sub == 1)
            *points = 2, *hasPixels = 1;
        return true;
    }
    // The call is logged before a refusal. Just one pixel, at index 1, is painted, so the picture
    // needs at least two pixels; layer 1 and sub-layer 0 of layer 2 leave the buffer as they got
    // it and still succeed.
    bool GetLayerPixel(int32_t layer, int32_t sub, uint32_t* pixels) override
    {
        Log("GetLayerPixel " + std::to_string(layer) + " " + std::to_string(sub));
        if (failPixels)
            return false;
        if (layer == 0 || sub == 1)
            pixels[1] = 0x80FFFFFF;
        return true;
    }
    // The seed depends on the point number, so point 1 carries 11 and swapped or repeated points
    // can be told apart.
    bool GetPathCp(int32_t layer, int32_t sub, int32_t point, PluginPathCpRecord* record) override
    {
        Log("GetPathCp " + std::to_string(layer) + " " + std::to_string(sub) + " " + std::to_string(point));
        record->seed = point + 10;
        return true;
    }
    bool GetPathFill(int32_t layer, int32_t sub, PluginPathFillRecord* record) override
    {
        Log("GetPathFill " + std::to_string(layer) + " " + std::to_string(sub));
        record->colour = 33;
        return true;
    }

    // The loader base answers false here; together with the setters below, this override makes the
    // class usable as a target.
    bool CanWrite() override { return true; }
    // The brush count goes last into the log, where the save test reads 1 for a target with paths
    // and 0 for one without.
    bool SetInfo(int32_t w, int32_t h, int32_t n, uint32_t, const ImageGridBlock*, int32_t brushes) override
    {
        Log("SetInfo " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(n) + " " +
            std::to_string(brushes));
        return true;
    }
    // The base declines thumbnails, so without this override SetThumbnail would not be tested.
    bool WantsThumbnail() override { return true; }
    bool SetThumbnail(int32_t w, int32_t h, const uint32_t*) override
    {
        Log("SetThumbnail " + std::to_string(w) + " " + std::to_string(h));
        return true;
    }
    bool SetPathBrush(int32_t index, const PluginPathBrushRecord*) override
    {
        Log("SetPathBrush " + std::to_string(index));
        return true;
    }
    bool SetLayerInfo(int32_t layer, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t subLayers) override
    {
        Log("SetLayerInfo " + std::to_string(layer) + " " + std::to_string(subLayers));
        return true;
    }
    // The last parameter is an output that this target leaves untouched. In the save test,
    // sub-layer 1 then arrives as two points and a fill, with no SetLayerPixel call for it.
    bool SetSubLayerInfo(int32_t layer, int32_t sub, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t points, int32_t*) override
    {
        Log("SetSubLayerInfo " + std::to_string(layer) + " " + std::to_string(sub) + " " + std::to_string(points));
        return true;
    }
    bool SetLayerPixel(int32_t layer, int32_t sub, const uint32_t*) override
    {
        Log("SetLayerPixel " + std::to_string(layer) + " " + std::to_string(sub));
        return true;
    }
    bool SetPathCp(int32_t layer, int32_t sub, int32_t point, const PluginPathCpRecord*) override
    {
        Log("SetPathCp " + std::to_string(layer) + " " + std::to_string(sub) + " " + std::to_string(point));
        return true;
    }
    bool SetPathFill(int32_t layer, int32_t sub, const PluginPathFillRecord*) override
    {
        Log("SetPathFill " + std::to_string(layer) + " " + std::to_string(sub));
        return true;
    }
    // The image must take over this 6 as its saver index after a save.
    int32_t GetOwnSaverIndex() override { return 6; }

    // The answer is set by the test: 1 for success, 0 for a failure that ends in message 3, and -1
    // for a cancelled open without a message.
    int32_t Open(const char*, int32_t) override
    {
        Log("Open");
        return openResult;
    }
    bool Close() override
    {
        Log("Close");
        return true;
    }

    // The newline ends each entry, so a search for a call with its newline cannot match a longer
    // number such as -10 for -1.
    void Log(const std::string& call) { calls += call + "\n"; }

    std::string calls;
    bool paths = true;
    // A brush count above 0 is refused with message 3 when paths is false.
    int32_t brushCount = 1;
    bool failPixels = false;
    // A 4 x 2 picture is small enough for thumbnail factor 1, which is why the log shows
    // SetThumbnail 4 2.
    int32_t width = 4;
    int32_t height = 2;
    int32_t openResult = 1;
    ImageGridBlock grid;
};

using ImageTransferTest = DocumentTest;

// The order is part of the contract with a source: picture info, then brushes, then each layer's
// info directly followed by its pixels. A layer with sub-layers is not asked for pixels of its
// own, and a path sub-layer gives pixels, then points, then the fill.
TEST_F(ImageTransferTest, LoadAsksTheSourceInTheFixedOrderAndCutsNames)
{
    ScriptedAccess source;
    // The index must be set before the load, which copies it into the image.
    source.SetSaverIndex(4);
    TransferImage image;
    ASSERT_EQ(LoadTransferImage(image, &source), 0);
    EXPECT_EQ(source.calls, "GetInfo\nGetPathBrush 0\n"
                            "GetLayerInfo 0\nGetLayerPixel 0 -1\n"
                            "GetLayerInfo 1\nGetLayerPixel 1 -1\n"
                            "GetLayerInfo 2\nGetSubLayerInfo 2 0\nGetLayerPixel 2 0\n"
                            "GetSubLayerInfo 2 1\nGetLayerPixel 2 1\nGetPathCp 2 1 0\nGetPathCp 2 1 1\n"
                            "GetPathFill 2 1\n");
    EXPECT_EQ(image.saverIndex, 4);
    EXPECT_EQ(image.canvasColour, 0xFF102030u);
    ASSERT_EQ(image.layers.GetCount(), 3);
    ASSERT_EQ(image.pathBrushes.GetCount(), 1);
    EXPECT_EQ(image.pathBrushes[0].sizeJitter, 77);
    // The source filled the whole name buffer with no terminator, so exactly 60 characters here
    // prove both the cut and the added terminator.
    EXPECT_EQ(std::string(image.layers[0]->name), std::string(60, 'n'));
    EXPECT_EQ(image.layers[1]->blendMode, 1);
    EXPECT_EQ(image.layers[1]->opacity, 100); // left at -1: the default stays
    EXPECT_EQ(image.layers[1]->group, 99);
    ASSERT_NE(image.layers[0]->pixels, nullptr);
    EXPECT_EQ(image.layers[0]->pixels[1], 0x80FFFFFFu);
    EXPECT_EQ(image.layers[1]->pixels, nullptr); // nothing but alpha 0
    TransferLayer& path = *image.layers[2];
    ASSERT_TRUE(path.hasSubLayers);
    ASSERT_EQ(path.subLayers.GetCount(), 2);
    ASSERT_EQ(path.subLayers[1]->points.GetCount(), 2);
    // The second point has number 1, and the source answers 1 + 10.
    EXPECT_EQ(path.subLayers[1]->points[1].seed, 11);
    EXPECT_EQ(path.subLayers[1]->fill.colour, 33u);
}

TEST_F(ImageTransferTest, SaveHandsTheSamePiecesInTheSameOrder)
{
    ScriptedAccess source;
    TransferImage image;
    ASSERT_EQ(LoadTransferImage(image, &source), 0);
    // A fresh target keeps the load calls out of the log that is compared.
    ScriptedAccess target;
    ASSERT_TRUE(SaveTransferImage(image, &target, -1));
    // Layer 1 holds no pixel buffer after the load, yet the target still receives a SetLayerPixel
    // call for it.
    EXPECT_EQ(target.calls, "SetInfo 4 2 3 1\nSetThumbnail 4 2\nSetPathBrush 0\n"
                            "SetLayerInfo 0 -1\nSetLayerPixel 0 -1\n"
                            "SetLayerInfo 1 -1\nSetLayerPixel 1 -1\n"
                            "SetLayerInfo 2 2\nSetSubLayerInfo 2 0 0\nSetLayerPixel 2 0\n"
                            "SetSubLayerInfo 2 1 2\nSetPathCp 2 1 0\nSetPathCp 2 1 1\nSetPathFill 2 1\n");
    EXPECT_EQ(image.saverIndex, 6);

    // Mode 0 sends every layer as a plain one; a target without paths gets pixels for every sub-layer.
    target.calls.clear();
    ASSERT_TRUE(SaveTransferImage(image, &target, 0));
    EXPECT_NE(target.calls.find("SetLayerInfo 2 -1\nSetLayerPixel 2 -1\n"), std::string::npos);
    target.calls.clear();
    target.paths = false;
    ASSERT_TRUE(SaveTransferImage(image, &target, -1));
    // With no path support the brush count is sent as 0, and the first layer follows the thumbnail
    // directly, without a SetPathBrush between them.
    EXPECT_NE(target.calls.find("SetInfo 4 2 3 0\nSetThumbnail 4 2\nSetLayerInfo 0 -1"), std::string::npos);
    // The path sub-layer is announced with 0 points and sent as pixels, so its picture is kept
    // although its points are not.
    EXPECT_NE(target.calls.find("SetSubLayerInfo 2 1 0\nSetLayerPixel 2 1\n"), std::string::npos);
    EXPECT_EQ(target.calls.find("SetPathCp"), std::string::npos);
}

// Each row changes one condition and names the message number the load must return. The row with
// sides -4 and -2 matters because their product is a positive 8, so a check of the area alone
// would let it through.
TEST_F(ImageTransferTest, FailuresBecomeTheirMessagesAndLeaveNothing)
{
    struct Row {
        const char* what;
        int32_t width, height;
        bool paths, failPixels, limitHeap;
        int message;
    };
    const Row rows[] = {
        {"too wide", 8193, 2, true, false, false, 9},
        {"no height", 4, 0, true, false, false, 3},
        {"negative sides", -4, -2, true, false, false, 3},
        {"brushes without path support", 4, 2, false, false, false, 3},
        {"pixels refused", 4, 2, true, true, false, 15},
        {"no pixel memory", 4, 2, true, false, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Source and image are new in each row, so nothing left by one failure can affect the
        // next.
        ScriptedAccess source;
        source.width = row.width, source.height = row.height;
        source.paths = row.paths, source.failPixels = row.failPixels;
        if (row.limitHeap)
            LimitHeapTo(0);
        TransferImage image;
        EXPECT_EQ(LoadTransferImage(image, &source), row.message);
        // In the row where pixels are refused, the load has already taken the size and begun the
        // layers, so these checks show that it empties the image again.
        EXPECT_EQ(image.layers.GetCount(), 0);
        EXPECT_EQ(image.width, 0);
        // The checks above are EXPECT and not ASSERT, so a failing row still reaches this line.
        heap->SetLimit(0);
    }
}

// The two colours differ in the top byte alone. A refused block does not fail the load: the image
// simply keeps the grid it had before.
TEST_F(ImageTransferTest, GridBlockIsTakenOnlyWhenADocumentWroteIt)
{
    for (uint32_t colour : {0x3F123456u, 0x40123456u}) {
        SCOPED_TRACE(colour);
        ScriptedAccess source;
        source.grid.width = 12, source.grid.height = 20, source.grid.colour = colour, source.grid.flags = 2;
        TransferImage image;
        // These values differ from the source's in each field checked below, so a kept block and a
        // taken one cannot be confused.
        image.grid.width = 16, image.grid.height = 16, image.grid.colour = 0x3F808080, image.grid.flags = 1;
        ASSERT_EQ(LoadTransferImage(image, &source), 0);
        const bool taken = colour >> 24 == 0x3F;
        EXPECT_EQ(image.grid.width, taken ? 12 : 16);
        EXPECT_EQ(image.grid.colour, taken ? colour : 0x3F808080u);
        EXPECT_EQ(image.grid.flags, taken ? 2 : 1);
    }
}

// Close is called even when Open did not succeed, and no GetInfo follows. Cancelling returns -1,
// while a failed open returns message 3.
TEST_F(ImageTransferTest, CancelledOpenGivesNoMessageAndNoDocument)
{
    ScriptedAccess loader;
    loader.openResult = -1;
    TransferImage image;
    EXPECT_EQ(LoadTransferImageFile(image, &loader, "x.ov2"), -1);
    EXPECT_EQ(loader.calls, "Open\nClose\n");
    EXPECT_EQ(image.layers.GetCount(), 0);
    loader.calls.clear();
    loader.openResult = 0;
    EXPECT_EQ(LoadTransferImageFile(image, &loader, "x.ov2"), 3);
    EXPECT_EQ(loader.calls, "Open\nClose\n");
}

// A saver whose Begin answers as told and which logs the rest.
class BeginSaver : public FileImageSaver {
public:
    // The answer comes from the test, and the mode, alpha and threshold outputs stay as the caller
    // set them.
    int32_t Begin(const char*, int32_t*, int32_t*, int32_t*, const char*) override
    {
        calls += "Begin\n";
        return result;
    }
    // Logged so that a save which went on after a refused Begin would show in the calls.
    bool SetInfo(int32_t, int32_t, int32_t, uint32_t, const ImageGridBlock*, int32_t) override
    {
        calls += "SetInfo\n";
        return true;
    }
    // The log tells a committed end from an abandoned one, and the return value repeats the commit
    // flag.
    bool Finish(bool commit) override
    {
        calls += commit ? "Finish commit\n" : "Finish\n";
        return commit;
    }
    int32_t result = 0;
    std::string calls;
};

// Once Begin has been called, Finish must follow, without commit if Begin refused. An answer of 0
// becomes message 4, while -1 passes through as a cancel.
TEST_F(ImageTransferTest, RefusedBeginStillEndsTheSaveWithoutCommit)
{
    TransferImage image;
    image.width = 2, image.height = 2;
    image.AddLayer();
    for (int32_t result : {0, -1}) {
        SCOPED_TRACE(result);
        BeginSaver saver;
        saver.result = result;
        EXPECT_EQ(SaveTransferImageFile(image, &saver, "x.ov2"), result == 0 ? 4 : -1);
        EXPECT_EQ(saver.calls, "Begin\nFinish\n");
    }
    // A missing saver gives the same message 4 as a refused Begin.
    EXPECT_EQ(SaveTransferImageFile(image, nullptr, "x.ov2"), 4);
}

} // namespace
