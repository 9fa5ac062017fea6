/*
 * Drives a document's cut and copy commands against the real Windows clipboard and reads the
 * resulting blocks back byte by byte. A hidden window stands behind the fake main window, so a
 * block the frame merely keeps is rendered when a test reads it. Blocks start with a 32-bit kind
 * and a 32-bit length: kind 1 carries pixels, 2 a raster layer, 5 a list of sub-layers and 6 an
 * extension layer. The tests also watch the shared state around a copy, namely history, pending
 * edits, pixel heap use and the paste button. Refusal cases place a marker on the clipboard first
 * and then check that it is still there.
 */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClipboardOwnerWindow.h"
#include "LayerCommandFixture.h"
#include "SubLayerTestSupport.h"
#include "document/PathLayerTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64.h"

namespace {

// kCut is compared with the command stored in the history entry, and kPaste is the toolbar button
// whose state a successful copy changes.
constexpr int kCut = 32832;
constexpr int kPaste = 32834;

// The clipboard is the process's: the writers hand their blocks to it through a hidden window that
// the main window takes as its handle, and the test reads them back through the same window, which
// has the main window render what it keeps.
class ClipboardOwner {
public:
    // The order matters: the main window must have adopted the handle and registered its format
    // before anything is put or read. The final Put empties the clipboard, so content left by an
    // earlier test cannot satisfy this one.
    explicit ClipboardOwner(FakeMainWindow& frame) : main(frame)
    {
        window = owner.handle;
        main.AdoptHandle(window);
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        Put(0, {});
    }
    // The body runs before the owner member is destroyed, so the main window lets go of the handle
    // while the window behind it still exists.
    ~ClipboardOwner() { main.AdoptHandle(nullptr); }
    // Replaces the clipboard's content by the bytes under the format (format 0: empties it).
    void Put(UINT format, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(PutClipboardThrough(window, format, bytes)); }
    // The bytes under the format, empty when there are none.
    std::vector<uint8_t> Read(UINT format) { return ReadClipboardThrough(window, format); }
    std::vector<uint8_t> ReadOwn() { return Read(main.clipboardFormat); }
    // Something on the clipboard that a writer which must not touch it leaves there.
    void PutMarker() { Put(main.clipboardFormat, {99, 0, 0, 0, 0, 0, 0, 0}); }
    // 99 is none of the block kinds written here (1, 2, 5 and 6), so any real block replaces the
    // marker recognisably. The size check keeps an empty clipboard from being indexed.
    bool HasMarker()
    {
        const std::vector<uint8_t> own = ReadOwn();
        return own.size() >= 8 && own[0] == 99;
    }

    ClipboardOwnerWindow owner;
    FakeMainWindow& main;
    HWND window = nullptr;
};

// Reads past the end give 0 instead of touching memory outside the vector, so a missing block
// shows up as kind 0. memcpy avoids any demand on alignment.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A kind-1 block taken apart: its rectangle and its pixels.
struct PixelBlock {
    uint32_t kind = 0;
    uint32_t length = 0;
    VMRect rect;
    std::vector<KRPixel64> pixels;

    // The layout is kind at 0, length at 4, four rectangle edges at 8 to 23, then 8 bytes for each
    // pixel from 24. The length leaves out the first 8 bytes: 4 x 4 pixels give 16 + 128 = 144 in
    // a block of 152 bytes.
    explicit PixelBlock(const std::vector<uint8_t>& bytes)
    {
        kind = U32(bytes, 0);
        length = U32(bytes, 4);
        rect = VMRect(int32_t(U32(bytes, 8)), int32_t(U32(bytes, 12)), int32_t(U32(bytes, 16)),
                      int32_t(U32(bytes, 20)));
        const size_t count = rect.IsSet() ? size_t(rect.GetWidth()) * rect.GetHeight() : 0;
        // A block too short for its rectangle leaves pixels empty, which is why tests check the
        // size or the rectangle before calling At. A longer block is accepted, since clipboard
        // memory may be rounded up.
        if (bytes.size() >= 24 + count * 8) {
            pixels.resize(count);
            std::memcpy(pixels.data(), bytes.data() + 24, count * 8);
        }
    }
    // Takes canvas coordinates, not offsets into the block, and checks no range. With the
    // rectangle 5,3,9,7, At(8, 6) reads index (6 - 3) * 4 + (8 - 5) = 15, the last of 16 pixels.
    const KRPixel64& At(int x, int y) const { return pixels[size_t(y - rect.top) * rect.GetWidth() + (x - rect.left)]; }
};

std::string Show(const VMRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A document that notes the pending-edit commits and the text re-renderings the clipboard steps cause.
class ClipboardDocument : public DocumentWindow {
public:
    void CommitTextEdit() override { commits++; }
    int UpdateTextLayer(int layer, int subLayer) override
    {
        // Stored as "layer,subLayer", so a test can compare both the targets and the number of
        // re-renderings in one go. The returned 0 reports success to the caller.
        textUpdates.push_back(std::to_string(layer) + "," + std::to_string(subLayer));
        return 0;
    }
    int commits = 0;
    std::vector<std::string> textUpdates;
};

class ClipboardWriterTest : public LayerDocumentTest<ClipboardDocument> {
protected:
    void SetUp() override
    {
        LayerDocumentTest::SetUp();
        // The base set-up has to come first, because the clipboard owner makes the main window
        // adopt its handle.
        clipboard = new ClipboardOwner(main);
    }
    void TearDown() override
    {
        // Torn down in reverse order: the main window gives up the clipboard handle before the
        // base fixture is dismantled.
        delete clipboard;
        LayerDocumentTest::TearDown();
    }
    // A raster layer with one tile over tile and colour painted over paint.
    LayerObjectDraw* Painted(const VMRect& tile, const VMRect& paint, uint32_t colour)
    {
        // Tile and paint are given separately, so a test can tell bounds taken from visible pixels
        // from bounds taken from tiles.
        LayerObjectDraw* layer = Push("paint");
        layer->GetBlock(tile);
        layer->ClearRect(paint, colour);
        return layer;
    }
    // Two black pixels in tiles 30000 x 20000 apart: a content rectangle too large for any buffer.
    LayerObjectDraw* FarApart()
    {
        LayerObjectDraw* layer = Push("far apart");
        // The two pixels span 30001 x 20001 = 600,050,001 pixels. At 8 bytes each that is
        // 4,800,400,008 bytes, more than a 32-bit length can hold, although only two tiles are
        // allocated.
        for (const VMRect& r : {VMRect(0, 0, 1, 1), VMRect(30000, 20000, 30001, 20001)}) {
            layer->GetBlock(r);
            layer->ClearRect(r, 0xFF000000);
        }
        return layer;
    }
    // The whole canvas selected with the bytes given for the first row's columns, 255 elsewhere.
    void SelectWithFirstRow(const std::vector<uint8_t>& row)
    {
        // The mask starts fully selected and only the first row.size() bytes are overwritten, so
        // the row given must not be longer than the mask. Later rows stay at 255 and serve as the
        // unweighted reference.
        std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 255);
        std::memcpy(mask.data(), row.data(), row.size());
        document.SetSelectionMask(mask.data(), VMRect(0, 0, kWidth, kHeight), false);
    }

    ClipboardOwner* clipboard = nullptr;
};

TEST_F(ClipboardWriterTest, CopyWithoutSelectionTakesTheContentBounds)
{
    const KRPixel64 red = KRPixel64FromColor(0xFFFF0000);
    LayerObjectDraw* layer = Painted(VMRect(0, 0, 20, 20), VMRect(5, 3, 9, 7), 0xFFFF0000);

    // Here -1, -1 stands for the current layer without a sub-layer, and the third argument chooses
    // cut (true) or copy (false).
    EXPECT_EQ(document.CutOrCopy(-1, -1, false, false), 0);

    const PixelBlock block(clipboard->ReadOwn());
    EXPECT_EQ(block.kind, 1u);
    EXPECT_EQ(block.length, 16u + 8u * 4 * 4);
    EXPECT_EQ(Show(block.rect), "5,3,9,7") << "the painted pixels, not the tile";
    ASSERT_EQ(block.pixels.size(), 16u);
    for (const KRPixel64& p : block.pixels)
        EXPECT_EQ(std::memcmp(&p, &red, 8), 0);
    EXPECT_EQ(main.clipboardBlock, nullptr);
    EXPECT_EQ(ToolBarState(kPaste), 1);
    EXPECT_EQ(document.commits, 1) << "pending edits are committed first";
    EXPECT_EQ(document.history.GetCount(), 0) << "a copy records nothing";
    // Colours given with 8 bits a channel are held in the high byte of 16, so full alpha 0xFF
    // reads as 0xFF00 and not 0xFFFF.
    EXPECT_EQ(layer->GetPixel(5, 3)->a, 0xFF00);
}

// The frame keeps the block, counted in the pixel heap, and renders it when asked; a block the heap
// cannot hold does not cost the copy: it goes to the clipboard at once.
TEST_F(ClipboardWriterTest, TheCopyIsKeptByTheFrameOrHandedOverWhenTheHeapIsFull)
{
    Painted(VMRect(0, 0, 20, 20), VMRect(5, 3, 9, 7), 0xFF00FF00);
    const uint32_t length = 16u + 8u * 4 * 4;
    // The passes depend on each other: the second needs the block that the first left with the
    // frame. Only then can it show that a copy handed over at once also releases the older one.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "heap full" : "heap with room");
        if (full)
            LimitHeapTo(0);
        // Both counters are sampled after the limit is set and before the copy. A kept copy adds 8
        // + 144 = 152 bytes, and with the heap full those 152 bytes of the earlier block go away
        // again.
        const int64_t used = heap->GetUsed();
        const int requests = ClipboardOwnerWindow::renderRequests;
        ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
        EXPECT_EQ(main.clipboardBlock, nullptr);
        EXPECT_EQ(main.keptClipboard != nullptr, !full);
        // Handed over at once, the copy still takes the clipboard from the block kept before.
        EXPECT_EQ(heap->GetUsed(), full ? used - 8 - length : used + 8 + length);
        const PixelBlock block(clipboard->ReadOwn());
        EXPECT_EQ(block.length, length);
        EXPECT_EQ(Show(block.rect), "5,3,9,7");
        ASSERT_EQ(block.pixels.size(), 16u);
        EXPECT_EQ(block.At(8, 6).g, 0xFF00);
        // Only a block kept by the frame has to be rendered when it is read. One handed over
        // directly is already on the clipboard, so the count stays where it was.
        EXPECT_EQ(ClipboardOwnerWindow::renderRequests, requests + (full ? 0 : 1));
    }
}

// Result 10 covers three ways of having no visible pixel to copy. Cut is requested, so the test
// also shows that nothing is erased into history when the copy has no content.
TEST_F(ClipboardWriterTest, NothingToCopyGivesTenAndLeavesTheClipboard)
{
    struct Row {
        const char* name;
        VMRect tile;     // unset: none
        VMRect paint;    // unset: nothing painted
        VMRect selected; // unset: no selection
    };
    const Row rows[] = {
        {"an empty layer", VMRect(), VMRect(), VMRect()},
        {"a layer of transparent tiles", VMRect(0, 0, 8, 8), VMRect(), VMRect()},
        {"a selection beside the pixels", VMRect(0, 0, 4, 4), VMRect(0, 0, 4, 4), VMRect(10, 10, 14, 14)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The document is rebuilt for each row. Otherwise the layer and selection of the row
        // before would still decide what is copied.
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        LayerObjectDraw* layer = Push("l");
        if (row.tile.IsSet())
            layer->GetBlock(row.tile);
        if (row.paint.IsSet())
            layer->ClearRect(row.paint, 0xFF0000FF);
        if (row.selected.IsSet()) {
            // The mask has just the size of the selected rectangle, whereas SelectWithFirstRow
            // passes one for the whole canvas. SetSelectionMask reads its bytes relative to the
            // rectangle given with them.
            std::vector<uint8_t> mask(size_t(row.selected.GetWidth()) * row.selected.GetHeight(), 255);
            document.SetSelectionMask(mask.data(), row.selected, false);
        }
        clipboard->PutMarker();
        EXPECT_EQ(document.CutOrCopy(-1, -1, true, false), 10);
        EXPECT_TRUE(clipboard->HasMarker());
        EXPECT_EQ(main.clipboardBlock, nullptr);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

// The block's length is a u32: pixels spread so far apart that their rectangle would need more than 4 GB
// wrapped the length around. Such a copy is refused before anything is allocated.
TEST_F(ClipboardWriterTest, RectangleBeyondTheLengthFieldGivesFive)
{
    LayerObjectDraw* layer = FarApart();
    clipboard->PutMarker();
    EXPECT_EQ(document.CutOrCopy(-1, -1, true, false), 5);
    EXPECT_TRUE(clipboard->HasMarker());
    // Both tiles are still there, so a cut that cannot make its copy must not erase anything
    // either.
    EXPECT_EQ(layer->GetTileCount(), 2);
    EXPECT_EQ(main.clipboardBlock, nullptr);
}

// Under the selection the copy's alpha is A x m / 255, truncated; colour stays.
TEST_F(ClipboardWriterTest, CopiedAlphaIsWeightedByTheSelection)
{
    LayerObjectDraw* layer = Push("l");
    layer->GetBlock(VMRect(0, 0, 6, 2));
    // The rows differ in alpha, 0xFF and 0x80, and only the first is partly selected. The second
    // therefore shows that mask 255 passes alpha through unchanged.
    layer->ClearRect(VMRect(0, 0, 6, 1), 0xFF20A040);
    layer->ClearRect(VMRect(0, 1, 6, 2), 0x8020A040);
    SelectWithFirstRow({128, 0, 255, 1, 254, 64});

    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    const PixelBlock block(clipboard->ReadOwn());
    ASSERT_EQ(Show(block.rect), "0,0,6,2");
    ASSERT_EQ(block.pixels.size(), 12u);
    const int masks[6] = {128, 0, 255, 1, 254, 64};
    for (int x = 0; x < 6; x++) {
        SCOPED_TRACE("mask " + std::to_string(masks[x]));
        // 0xFF00 / 255 is exactly 256, so the expected alpha is 256 x m: mask 128 gives 0x8000, 1
        // gives 0x0100 and 0 gives 0. Even at alpha 0 the red and green stay, as the next checks
        // require.
        EXPECT_EQ(block.At(x, 0).a, 0xFF00 * masks[x] / 255);
        EXPECT_EQ(block.At(x, 0).r, 0x2000);
        EXPECT_EQ(block.At(x, 0).g, 0xA000);
        EXPECT_EQ(block.At(x, 1).a, 0x8000) << "the second row is fully selected";
    }
    EXPECT_EQ(layer->GetPixel(1, 0)->a, 0xFF00) << "a copy leaves the layer";
}

// The pixel heap hands a large block back with the bytes it last held. Where no tile lies under the copied
// rectangle the block must still read transparent; where one tile holds it all, the copy writes every pixel.
TEST_F(ClipboardWriterTest, AReusedBlockIsClearedWhereNoTileLies)
{
    struct Row {
        const char* name;
        VMRect tiles[2]; // unset: none
        VMRect gap;      // columns no tile covers, unset: none
    };
    // 2048 x 1024 pixels make a block the heap keeps for reuse.
    const Row rows[] = {
        {"two tiles with a gap", {VMRect(0, 0, 1000, 1024), VMRect(1048, 0, 2048, 1024)}, VMRect(1000, 0, 1048, 1024)},
        {"one tile holding the rectangle", {VMRect(0, 0, 2048, 1024), VMRect()}, VMRect()},
    };
    const KRPixel64 blue = KRPixel64FromColor(0xFF0000FF);
    // 24 bytes of kind, length and rectangle plus 16,777,216 bytes of pixels make 16,777,240. The
    // stale block must have exactly the copy's size, or the heap could serve the copy from
    // elsewhere.
    const size_t bytes = 24 + size_t(8) * 2048 * 1024;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        LayerObjectDraw* layer = Push("wide");
        for (const VMRect& tile : row.tiles) {
            if (tile.IsSet()) {
                layer->GetBlock(tile);
                layer->ClearRect(tile, 0xFF0000FF);
            }
        }
        // The block kept from the row before is dropped first. If the copy itself had to replace
        // it, the memory released then would change the spare count that is compared below.
        main.DropKeptClipboard();
        // Allocating, filling with 0xAB and freeing leaves a dirty block of the right size with
        // the heap. Any pixel the copy fails to write or clear then reads as 0xAB bytes rather
        // than as zero by luck.
        void* stale = AllocPixelMemoryUncleared(bytes);
        ASSERT_NE(stale, nullptr);
        std::memset(stale, 0xAB, bytes);
        FreePixelMemory(stale);
        const int64_t spare = heap->GetSpareBytes();
        ASSERT_GE(spare, int64_t(bytes)) << "the heap keeps the stale block";

        ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
        // The spare bytes must drop by exactly this block. Without that proof the copy might have
        // been given fresh memory, and the pixel check would say nothing about clearing.
        ASSERT_EQ(heap->GetSpareBytes(), spare - int64_t(bytes)) << "the copy took the stale block";
        ASSERT_NE(main.keptClipboard, nullptr);
        // Reads the frame's own block instead of going through the clipboard, so the bytes checked
        // are the ones the copy wrote into the reused memory.
        const uint8_t* kept = main.keptClipboard->GetBytes();
        const PixelBlock block(std::vector<uint8_t>(kept, kept + main.keptClipboard->GetSize()));
        ASSERT_EQ(Show(block.rect), "0,0,2048,1024");
        // Mismatches are counted and reported once, because over two million single expectations
        // could flood the output with failures.
        int wrong = 0;
        for (int y = 0; y < 1024; y++) {
            for (int x = 0; x < 2048; x++) {
                // Columns 1000 to 1047 lie between the tiles and must be all zero, colour
                // included. An unset gap makes the whole rectangle expect blue.
                const bool inGap = row.gap.IsSet() && x >= row.gap.left && x < row.gap.right;
                const KRPixel64 want = inGap ? KRPixel64{0, 0, 0, 0} : blue;
                wrong += std::memcmp(&block.At(x, y), &want, 8) != 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Tiles that start off the canvas's origin and reach past its edges, one opaque and one half transparent: each
// copied pixel is weighted by the selection byte at its own canvas position.
TEST_F(ClipboardWriterTest, EachPixelOfASelectedCopyIsWeightedByItsOwnSelectionByte)
{
    LayerObjectDraw* layer = Push("two tiles");
    // The first tile begins at -8,-4, so its own origin, the canvas origin and the selection's
    // origin differ. Mixing up any two of them shifts the weights and fails the comparison below.
    layer->GetBlock(VMRect(-8, -4, 30, 12));
    layer->ClearRect(VMRect(-8, -4, 30, 12), 0xFF20A040);
    layer->GetBlock(VMRect(30, 0, 60, 30));
    layer->ClearRect(VMRect(30, 0, 60, 30), 0x8020A040);
    ASSERT_EQ(layer->GetTileCount(), 2);
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
    // The values run from 1 to 255 and are never 0, so every pixel stays selected. Neighbours
    // differ: (0,0) gives 1, (1,0) gives 8 and (0,1) gives 32, so an offset by one column or row
    // is noticed.
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            mask[size_t(y) * kWidth + x] = uint8_t(1 + (x * 7 + y * 31) % 255);
    document.SetSelectionMask(mask.data(), VMRect(0, 0, kWidth, kHeight), false);

    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    ASSERT_NE(main.keptClipboard, nullptr);
    const uint8_t* kept = main.keptClipboard->GetBytes();
    const PixelBlock block(std::vector<uint8_t>(kept, kept + main.keptClipboard->GetSize()));
    // The tiles reach from -8,-4 to 60,30, but the selection covers only the canvas, so the copy
    // is cut down to it.
    ASSERT_EQ(Show(block.rect), "0,0,48,24");
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const KRPixel64& p = block.At(x, y);
            const bool first = x < 30 && y < 12;
            const bool second = x >= 30;
            // Columns below 30 from row 12 down have no tile and expect alpha 0. At (30,0) the
            // mask is 211, so 0x8000 x 211 / 255 = 27113.9 is truncated to 27113.
            const uint32_t alpha = first ? 0xFF00 : second ? 0x8000 : 0;
            EXPECT_EQ(p.a, alpha * mask[size_t(y) * kWidth + x] / 255) << x << "," << y;
            if (first || second) {
                EXPECT_EQ(p.g, 0xA000) << x << "," << y;
            }
        }
    }
}

// Follows a partial cut through copy, erasure, undo and redo. What the copy takes and what the
// layer keeps are complementary: mask 128 puts alpha 0x8000 on the clipboard and leaves 0x7F00 in
// the layer.
TEST_F(ClipboardWriterTest, CutErasesUnderTheSelectionInOneUndoableEntry)
{
    LayerObjectDraw* layer = Push("l");
    layer->GetBlock(VMRect(0, 0, 6, 2));
    layer->ClearRect(VMRect(0, 0, 6, 2), 0xFF20A040);
    SelectWithFirstRow({128, 0, 255, 1, 254, 64});

    ASSERT_EQ(document.CutOrCopy(-1, -1, true, false), 0);
    ASSERT_EQ(document.history.GetCount(), 1);
    EXPECT_TRUE(document.modified);
    EXPECT_EQ(PixelBlock(clipboard->ReadOwn()).At(0, 0).a, 0xFF00 * 128 / 255);
    const int masks[6] = {128, 0, 255, 1, 254, 64};
    for (int x = 0; x < 6; x++) {
        SCOPED_TRACE("mask " + std::to_string(masks[x]));
        // The layer keeps the share 255 - m. Mask 0 leaves the pixel at 0xFF00, mask 255 leaves 0,
        // and 254 leaves 0x0100.
        EXPECT_EQ(layer->GetPixel(x, 0)->a, 0xFF00 * (255 - masks[x]) / 255);
        EXPECT_EQ(layer->GetPixel(x, 1)->a, 0) << "a fully selected pixel is cut whole";
    }
    const KRHistoryData* entry = document.history.GetEntry(0);
    // The redo side is a single command record instead of stored pixels, so a redo runs the cut
    // again. The count is asserted before the element is read.
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    EXPECT_EQ(static_cast<CommandHistoryRecord*>(entry->redoSteps[0])->command, kCut);

    document.Undo();
    for (int x = 0; x < 6; x++)
        EXPECT_EQ(layer->GetPixel(x, 0)->a, 0xFF00);
    EXPECT_EQ(layer->GetPixel(3, 1)->a, 0xFF00);
    // The marker replaces the first copy, so its disappearance can only come from the redo writing
    // the clipboard again.
    clipboard->PutMarker();
    document.Redo(false);
    EXPECT_EQ(layer->GetPixel(0, 0)->a, 0xFF00 * 127 / 255);
    EXPECT_EQ(layer->GetPixel(3, 1)->a, 0);
    EXPECT_FALSE(clipboard->HasMarker()) << "the redo replays the cut, copy included";
    // The replayed cut must reuse its entry. Recording itself a second time would make the count
    // 2.
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(main.clipboardBlock, nullptr);
}

// Without a selection the cut drops the tiles themselves instead of setting their alpha to 0, so
// the tile count falls to 0 and undo has to bring back the tile as well as its pixels.
TEST_F(ClipboardWriterTest, CutWithoutSelectionClearsTheLayerAndUndoBringsItBack)
{
    LayerObjectDraw* layer = Painted(VMRect(0, 0, 20, 10), VMRect(2, 2, 7, 5), 0xFF00FF00);
    ASSERT_EQ(document.CutOrCopy(0, -1, true, false), 0);
    EXPECT_EQ(layer->GetTileCount(), 0);
    document.Undo();
    EXPECT_EQ(layer->GetPixel(2, 2)->g, 0xFF00);
    EXPECT_EQ(layer->GetPixel(6, 4)->a, 0xFF00);
    EXPECT_EQ(layer->GetPixel(7, 4)->a, 0);
}

// The cut clears the layer whole: the colour under alpha 0 outside the copied rectangle comes back
// with the undo as well.
TEST_F(ClipboardWriterTest, CutWithoutSelectionUndoesTheColourUnderAlphaZeroToo)
{
    // The whole tile gets a colour with alpha 0 and only 2,2,7,5 is opaque. The copied rectangle
    // is thus smaller than what the cut removes, and an undo limited to it would lose the hidden
    // colour.
    LayerObjectDraw* layer = Painted(VMRect(0, 0, 20, 10), VMRect(0, 0, 20, 10), 0x00405060);
    layer->ClearRect(VMRect(2, 2, 7, 5), 0xFF00FF00);
    // Each pixel is captured as its raw 64 bits, so colour under alpha 0 counts in the comparison.
    // The buffer starts at zero, which keeps places without a tile equal in both captures.
    auto pixels = [&]() {
        std::vector<uint64_t> out(size_t(kWidth) * kHeight, 0);
        layer->CopyPixels(reinterpret_cast<KRPixel64*>(out.data()), VMRect(0, 0, kWidth, kHeight),
                          VMRect(0, 0, kWidth, kHeight));
        return out;
    };
    const std::vector<uint64_t> before = pixels();
    ASSERT_EQ(document.CutOrCopy(0, -1, true, false), 0);
    document.Undo();
    EXPECT_EQ(pixels(), before);
}

TEST_F(ClipboardWriterTest, CuttingLiveTextRasterisesItAndUndoBringsTheTextBack)
{
    // The text layer is built by hand, so its reference is taken explicitly before it goes into
    // the layer list.
    auto* text = new LayerObjectText(&document, "t", kWidth, kHeight);
    text->GetBlock(VMRect(0, 0, 8, 8));
    text->ClearRect(VMRect(1, 1, 5, 5), 0xFF000000);
    text->AddRef();
    document.layers.InsertAt(0, text);
    ASSERT_TRUE(text->IsText(false));

    ASSERT_EQ(document.CutOrCopy(-1, -1, true, false), 0);
        EXPECT_FALSE(text->IsText(false)) << "its pixels no longer follow the text";
    EXPECT_EQ(text->GetTileCount(), 0);
    // The cut itself must not draw the text again, as that would bring back the pixels just
    // removed. Only the undo below asks for a rendering, for layer 0 without a sub-layer.
    EXPECT_TRUE(document.textUpdates.empty());

    document.Undo();
    EXPECT_TRUE(text->IsText(false));
    EXPECT_EQ(text->GetPixel(1, 1)->a, 0xFF00);
    EXPECT_EQ(document.textUpdates, (std::vector<std::string>{"0,-1"})) << "undo draws the text again";

    // A redo has to turn the text into pixels again before clearing it, so both the flag and the
    // tiles are checked a second time.
    document.Redo(false);
    EXPECT_FALSE(text->IsText(false));
    EXPECT_EQ(text->GetTileCount(), 0);
}

TEST_F(ClipboardWriterTest, RefusedClipboardGivesFiveAndCutsNothing)
{
    LayerObjectDraw* layer = Painted(VMRect(0, 0, 8, 8), VMRect(0, 0, 8, 8), 0xFFFF0000);
    // Another window holds the clipboard open, so the main window cannot open it.
    HWND other = CreateWindowExA(0, "STATIC", "other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(other));
    // The result is stored and checked later, so the clipboard is closed and the helper window
    // destroyed before any expectation runs.
    const int result = document.CutOrCopy(-1, -1, true, false);
    CloseClipboard();
    DestroyWindow(other);

    EXPECT_EQ(result, 5);
    EXPECT_EQ(main.clipboardBlock, nullptr);
    EXPECT_EQ(layer->GetPixel(4, 4)->a, 0xFF00);
    EXPECT_EQ(document.history.GetCount(), 0);
    // The paste button stays at -1, the state before any copy here, while a successful copy sets
    // it to 1.
    EXPECT_EQ(ToolBarState(kPaste), -1);
}

TEST_F(ClipboardWriterTest, RefusedWhileAPointerOperationRuns)
{
    Painted(VMRect(0, 0, 8, 8), VMRect(0, 0, 8, 8), 0xFFFF0000);
    clipboard->PutMarker();
    // The commands run only while toolMode is -1. The three calls are refused with -1 and the mode
    // is put back before the checks.
    document.toolMode = 3;
    EXPECT_EQ(document.CutOrCopy(-1, -1, false, false), -1);
    EXPECT_EQ(document.CopyLayerToClipboard(0, -1), -1);
    EXPECT_EQ(document.CopyLayerImageToClipboard(0, -1), -1);
    document.toolMode = -1;
    EXPECT_TRUE(clipboard->HasMarker());
    // No commit was made, so the refusal comes before pending edits are touched and a running
    // pointer operation does not lose them.
    EXPECT_EQ(document.commits, 0);
}

// An extension layer as the 3D layers are: no pixels of its own, a header that begins with its tag.
class FakeExLayer : public LayerObjectDraw {
public:
    FakeExLayer(DocumentWindow* document) : LayerObjectDraw(document, "camera", 8, 8) {}
    bool HasPixels() override { return false; }
    bool IsExLayer(bool) override { return true; }
    int GetKind() override { return kLayerKindEx; }
    uint32_t GetTypeTag() override { return kTag; }
    // The header is 8 bytes, the tag and a 7, and the body 4 bytes. This gives the block length of
    // 12 expected below, with the tag at offset 8 and 0x55 at offset 16.
    bool WriteHeader(KRFile* stream) override { return stream->WriteUInt32(kTag) && stream->WriteInt32(7); }
    bool WriteBody(KRFile* stream) override { return stream->WriteInt32(0x55); }
    static constexpr uint32_t kTag = LayerTypeTag('C', 'a', 'm', '2');
};

TEST_F(ClipboardWriterTest, CopyLayerWritesTheLayerKind)
{
    // A raster layer whose tiles are all transparent is copied: only a layer without tiles is empty.
    LayerObjectDraw* clear = Push("clear");
    clear->GetBlock(VMRect(2, 2, 6, 5));
    ASSERT_EQ(document.CopyLayerToClipboard(0, -1), 0);
    std::vector<uint8_t> own = clipboard->ReadOwn();
    ASSERT_GE(own.size(), 8u);
    EXPECT_EQ(U32(own, 0), 2u);
    // The length field, not the vector's size, says where the layer ends, because the clipboard
    // may return more bytes than were written.
    ASSERT_GE(own.size(), 8u + U32(own, 4));
    KRMemoryFile* stream = KROpenMemoryFile(own.data() + 8, U32(own, 4));
    // Create takes the start of the layer from the stream and ReadBody continues from there, so
    // the two calls must stay in this order.
    LayerObject* read = LayerObject::Create(&document, stream, 2);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->ReadBody(&document, stream, 0, 14));
    auto* draw = dynamic_cast<LayerObjectDraw*>(read);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(std::string(draw->GetName().GetData()), "clear");
    ASSERT_EQ(draw->GetTileCount(), 1);
    EXPECT_EQ(Show(draw->GetTile(0)->rect), "2,2,6,5");
    // No reference was taken on this layer, so it is deleted directly. The stream goes before own
    // is overwritten by the next read, since it was opened on that buffer.
    delete read;
    delete stream;
    EXPECT_EQ(ToolBarState(kPaste), 1);
    EXPECT_EQ(main.clipboardBlock, nullptr);

    auto* ex = new FakeExLayer(&document);
    ex->AddRef();
    // Inserted at index 0, in front of the raster layer, so the next call with index 0 copies the
    // extension layer.
    document.layers.InsertAt(0, ex);
    ASSERT_EQ(document.CopyLayerToClipboard(0, -1), 0);
    own = clipboard->ReadOwn();
    EXPECT_EQ(U32(own, 0), 6u);
    EXPECT_EQ(U32(own, 4), 12u);
    EXPECT_EQ(U32(own, 8), FakeExLayer::kTag);
    EXPECT_EQ(U32(own, 16), 0x55u);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(ClipboardWriterTest, CopyLayerOfARasterLayerWithoutTilesGivesSevenBeforeCommitting)
{
    Push("empty");
    clipboard->PutMarker();
    // A raster layer without tiles gives 7 here, while CutOrCopy answers 10 for an empty layer.
    // Callers cannot treat the two codes as one.
    EXPECT_EQ(document.CopyLayerToClipboard(0, -1), 7);
    EXPECT_EQ(document.commits, 0) << "the pending edits stay pending";
    EXPECT_TRUE(clipboard->HasMarker());
    EXPECT_EQ(main.clipboardBlock, nullptr);

    struct Row {
        int index;
        int subLayer;
    };
    // Index 1 lies past the only layer, and -1 does not mean the current layer as it does in
    // CutOrCopy. Sub-layer 0 is asked of a layer that has none, and -2 is no valid sub-layer.
    for (const Row& row : {Row{1, -1}, Row{-1, -1}, Row{0, 0}, Row{0, -2}}) {
        SCOPED_TRACE(std::to_string(row.index) + "," + std::to_string(row.subLayer));
        EXPECT_EQ(document.CopyLayerToClipboard(row.index, row.subLayer), -1);
    }
}

TEST_F(ClipboardWriterTest, LayerImageGoesOutAsABitmapOfItsContent)
{
    LayerObjectDraw* layer = Painted(VMRect(0, 0, 20, 20), VMRect(5, 3, 9, 6), 0xFFFF0000);
    // Only the last of the three content rows is made half transparent, so one bitmap checks the
    // opaque colour, the kept alpha and the order of the rows.
    layer->ClearRect(VMRect(5, 5, 9, 6), 0x800000FF);

    ASSERT_EQ(document.CopyLayerImageToClipboard(0, -1), 0);
    std::vector<uint8_t> dib = clipboard->Read(CF_DIB);
    ASSERT_FALSE(dib.empty());
    KRBitmap* bitmap = KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 1);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    const uint32_t* pixels = bitmap->ReadPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Index 2 * 4 + 3 = 11 is the last pixel of the 4 x 3 bitmap, which is layer position (8, 5)
    // with the content starting at 5,3.
    EXPECT_EQ(pixels[2 * 4 + 3] >> 24, 0x80u) << "the translucent row keeps its alpha";
    delete bitmap;
    EXPECT_EQ(main.clipboardBlock, nullptr);
}

// Having tiles is not enough for an image: without a visible pixel there are no content bounds,
// and the result is -1. CopyLayerToClipboard accepts the same kind of layer.
TEST_F(ClipboardWriterTest, ImageOfATransparentLayerLeavesTheClipboard)
{
    LayerObjectDraw* layer = Push("clear");
    layer->GetBlock(VMRect(0, 0, 8, 8));
    clipboard->PutMarker();
    EXPECT_EQ(document.CopyLayerImageToClipboard(0, -1), -1);
    EXPECT_TRUE(clipboard->HasMarker());
    EXPECT_EQ(main.clipboardBlock, nullptr);
}

// The layer image used its bitmap unchecked: one too large to allocate is reported as out of memory.
TEST_F(ClipboardWriterTest, ImageTooLargeForABitmapGivesTwo)
{
    FarApart();
    clipboard->PutMarker();
    // The same two pixels give 5 when copied as a pixel block but 2 here, because the bitmap
    // cannot be allocated. At 4 bytes a pixel it would need 2,400,200,004 bytes.
    EXPECT_EQ(document.CopyLayerImageToClipboard(0, -1), 2);
    EXPECT_TRUE(clipboard->HasMarker());
}

// Counts its deletions: the clipboard writer takes every bitmap it is given.
class CountedBitmap : public KRBitmap {
public:
    CountedBitmap(int w, int h, int* deaths) : KRBitmap(w, h), deaths(deaths) {}
    // The count is kept outside the object, so it can still be read after the deletion. The
    // destructor overrides a virtual one, so deleting through a KRBitmap pointer is counted too.
    ~CountedBitmap() override { ++*deaths; }
    int* deaths;
};

TEST_F(ClipboardWriterTest, BitmapWriterDeletesTheBitmapInEveryCase)
{
    int deaths = 0;
    auto* bitmap = new CountedBitmap(3, 2, &deaths);
    bitmap->Fill(3, 2, 0xFF112233);
    // Index 5 is the last pixel of 3 x 2. With its own colour and alpha it reveals flipped rows or
    // lost transparency on the way back.
    bitmap->GetPixels()[5] = 0x80445566;
    // Ownership passes with this call whatever it returns, so bitmap must not be used or deleted
    // afterwards.
    EXPECT_EQ(CopyBitmapToClipboard(bitmap), 0);
    EXPECT_EQ(deaths, 1);
    std::vector<uint8_t> dib = clipboard->Read(CF_DIB);
    KRBitmap* back = KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 1);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetWidth(), 3);
    ASSERT_EQ(back->GetHeight(), 2);
    EXPECT_EQ(back->ReadPixels()[0], 0xFF112233u);
    EXPECT_EQ(back->ReadPixels()[5], 0x80445566u);
    delete back;

    // Refused by the clipboard: 5, the bitmap still deleted.
    HWND other = CreateWindowExA(0, "STATIC", "other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(other));
    // The new bitmap is passed without keeping a pointer. If a refused call left it alive, the
    // count below would stay at 1.
    EXPECT_EQ(CopyBitmapToClipboard(new CountedBitmap(3, 2, &deaths)), 5);
    CloseClipboard();
    DestroyWindow(other);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(main.clipboardBlock, nullptr);

    // A bitmap without pixels cannot be written: 2.
    EXPECT_EQ(CopyBitmapToClipboard(new CountedBitmap(0, 0, &deaths)), 2);
    EXPECT_EQ(deaths, 3);
    // A null bitmap is accepted and gives the same 2 as one without pixels, so a caller can pass
    // on a failed allocation unchecked.
    EXPECT_EQ(CopyBitmapToClipboard(nullptr), 2);
}

// Sub-layers of a path layer: the one-entry list of kind 5.
class SubLayerClipboardTest : public SubLayerTest {
protected:
    void SetUp() override
    {
        SubLayerTest::SetUp();
        clipboard = new ClipboardOwner(main);
    }
    void TearDown() override
    {
        delete clipboard;
        SubLayerTest::TearDown();
    }
    // The kind-5 block read back into a fresh path layer: the names of the sub-layers it holds.
    std::vector<std::string> ReadList()
    {
        const std::vector<uint8_t> own = clipboard->ReadOwn();
        std::vector<std::string> names;
        // For a missing, short or different block the returned text names the kind found, so a
        // failed comparison shows what was on the clipboard. The size test runs before the length
        // is relied on.
        if (own.size() < 8 || U32(own, 0) != 5 || own.size() < 8 + U32(own, 4))
            return {"kind " + std::to_string(U32(own, 0))};
        KRMemoryFile* stream = KROpenMemoryFile(const_cast<uint8_t*>(own.data()) + 8, U32(own, 4));
        auto* into = new LayerObjectPath(&document, "into", kSide, kSide);
        // The reference taken here is the one given back by Release below, which disposes of the
        // temporary layer. The names are copied into std::string before that.
        into->AddRef();
        const int n = into->ReadSubLayers(&document, stream, 0, 14);
        for (int i = 0; i < n; i++)
            names.push_back(into->GetSubLayer(i)->GetName().GetData());
        into->Release();
        delete stream;
        return names;
    }

    ClipboardOwner* clipboard = nullptr;
};

TEST_F(SubLayerClipboardTest, CopyAndCutTheCurrentSubLayer)
{
    AddSub("a", VMRect(0, 0, 4, 4), 0xFFFF0000);
    LayerObjectDraw* b = AddSub("b", VMRect(4, 4, 8, 8), 0xFF00FF00);
    // CutOrCopySubLayer takes no index and works on the current sub-layer, so the selection
    // decides that "b" is copied.
    pathLayer->SetCurrentSubLayer(1);

    ASSERT_EQ(document.CutOrCopySubLayer(false), 0);
    EXPECT_EQ(ReadList(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(main.clipboardBlock, nullptr);

    // The marker removes the list left by the plain copy, so the next ReadList proves that the cut
    // wrote its own.
    clipboard->PutMarker();
    ASSERT_EQ(document.CutOrCopySubLayer(true), 0);
    EXPECT_EQ(ReadList(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(At(pathLayer, 5, 5).a, 0) << "the path layer is composed without it";

    document.Undo();
    ASSERT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    // Undo puts back the very object that was removed, not a copy, so pointers to the sub-layer
    // stay valid across cut and undo.
    EXPECT_EQ(pathLayer->GetSubLayer(1), b) << "the same object comes back";
    document.Redo(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
}

TEST_F(SubLayerClipboardTest, CuttingTheEditedPathAndUndoingGivesItsHitBack)
{
    AddSub("a", VMRect(0, 0, 4, 4), 0xFFFF0000);
    pathLayer->InsertSubLayer(1, MakeStraightPath(document, "p", kSide, kSide, {{1, 1}, {8, 1}, {8, 8}}, nullptr));
    ASSERT_EQ(document.SelectSubLayer(0, 1, false, true, false, false, true), 0);
    document.keepSelectStatus = true;
    // The hit points at sub-layer 1, the path about to be cut. Once that path is gone, its point
    // index would refer to nothing.
    document.pathSelectStatus = PathHit(0, 1, 1, kPathHitOutHandle);
    ASSERT_EQ(document.CutOrCopySubLayer(true), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    // The cut resets the last two fields, from 1,2 to -1,7, and undo restores the old pair. Layer
    // and sub-layer stay 0,1 throughout.
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,1,-1,7");
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "p"}));
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,1,1,2");
}

TEST_F(SubLayerClipboardTest, APathSubLayerGoesOutAsAListWhetherRasterisedOrNot)
{
    auto* path = new PathObject(&document, "path", kSide, kSide);
    // A rasterised path is tested for tiles like any raster layer.
    path->GetBlock(VMRect(0, 0, 2, 2));
    pathLayer->InsertSubLayer(0, path);
    for (bool rasterised : {false, true}) {
        SCOPED_TRACE(rasterised ? "rasterised" : "live");
        // The same path is copied in both states. Its single tile is enough for the raster check
        // even though nothing is painted in it, and the block stays a kind-5 list either way.
        path->SetRasterised(rasterised);
        ASSERT_EQ(document.CopyLayerToClipboard(0, 0), 0);
        EXPECT_EQ(ReadList(), (std::vector<std::string>{"path"}));
    }
    // Sub-layer 1 lies just past the only one and is refused.
    EXPECT_EQ(document.CopyLayerToClipboard(0, 1), -1);
}

TEST_F(SubLayerClipboardTest, SubLayerCommandsNeedALivePathLayerWithACurrentSubLayer)
{
    clipboard->PutMarker();
    // The three refusals build on each other: no sub-layer, then one that is not current, then a
    // current one in a rasterised path layer. Each step removes the earlier reason, so the -1
    // comes from the new one.
    EXPECT_EQ(document.CutOrCopySubLayer(false), -1) << "no sub-layer";
    AddSub("a", VMRect(0, 0, 4, 4), 0xFFFF0000);
    pathLayer->SetCurrentSubLayer(-1);
    EXPECT_EQ(document.CutOrCopySubLayer(true), -1) << "none current";
    pathLayer->SetCurrentSubLayer(0);
    pathLayer->SetRasterised(true);
    EXPECT_EQ(document.CutOrCopySubLayer(true), -1) << "a rasterised path layer";
    EXPECT_TRUE(clipboard->HasMarker());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
}

TEST_F(SubLayerClipboardTest, CuttingPixelsOfASubLayerRecomposesThePathLayer)
{
    AddSub("a", VMRect(0, 0, 4, 4), 0xFFFF0000);
    // The path layer is composed before the cut, so it really shows the red pixel. Without this,
    // the alpha of 0 afterwards would prove nothing.
    ASSERT_EQ(document.UpdatePathLayer(0, nullptr, false, false), 0);
    ASSERT_EQ(At(pathLayer, 1, 1).a, 0xFF00);

    ASSERT_EQ(document.CutOrCopy(0, 0, true, false), 0);
    // The block holds plain pixels of kind 1, not the sub-layer list, because CutOrCopy with a
    // sub-layer index cuts pixels and leaves the sub-layer itself in place.
    const PixelBlock block(clipboard->ReadOwn());
    EXPECT_EQ(Show(block.rect), "0,0,4,4");
    EXPECT_EQ(At(pathLayer, 1, 1).a, 0);
    document.Undo();
    EXPECT_EQ(At(static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(0)), 1, 1).a, 0xFF00);
}


// A path still drawn from its control points would draw the cut pixels again: the cut marks it as
// turned into pixels, with the record that takes the mark back.
TEST_F(SubLayerClipboardTest, CuttingALivePathMarksItRasterised)
{
    auto* path = new PathObject(&document, "path", kSide, kSide);
    path->GetBlock(VMRect(0, 0, 3, 3));
    path->ClearRect(VMRect(0, 0, 3, 3), 0xFF0000FF);
    pathLayer->InsertSubLayer(0, path);
    ASSERT_TRUE(path->IsPath(false));

    ASSERT_EQ(document.CutOrCopy(0, 0, true, false), 0);
    EXPECT_FALSE(path->IsPath(false));
    ASSERT_EQ(document.history.GetCount(), 1);
    const KRHistoryData* entry = document.history.GetEntry(0);
    // Two undo steps are expected: one besides the command step that takes the mark back. The
    // count is asserted first, so reading index 1 is valid.
    ASSERT_EQ(entry->undoSteps.GetCount(), 2);
    const auto* restore = dynamic_cast<RestoreCommandDocumentHistoryProc*>(entry->undoSteps[1]);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->command, 146);
    EXPECT_EQ(restore->a, 0);
    EXPECT_EQ(restore->b, 0);
}


// The recomposition after the sub-layer left could fail for memory; the cut sub-layer was then dropped
// with its entry. It is put back instead, and nothing is recorded.
TEST_F(SubLayerClipboardTest, CutWhoseRecompositionFailsPutsTheSubLayerBack)
{
    AddSub("a", VMRect(0, 0, 4, 4), 0xFFFF0000);
    LayerObjectDraw* b = AddSub("b", VMRect(4, 4, 8, 8), 0xFF00FF00);
    pathLayer->SetCurrentSubLayer(1);
    // The heap is filled up only after the sub-layers have their tiles, so the first thing to fail
    // for memory is the work done by the cut.
    LimitHeapTo(0);

    // Result 2 reports the lack of memory. The checks after it ask for the state before the cut:
    // same order, same object and no history entry that an undo could apply.
    EXPECT_EQ(document.CutOrCopySubLayer(true), 2);
    ASSERT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pathLayer->GetSubLayer(1), b);
    EXPECT_EQ(document.history.GetCount(), 0);
    // The limit is lifted before ReadList, which builds a fresh path layer and loads the copied
    // sub-layer into it.
    heap->SetLimit(0);
    EXPECT_EQ(ReadList(), (std::vector<std::string>{"b"})) << "the copy was made before the cut";
    EXPECT_EQ(main.clipboardBlock, nullptr);
}

} // namespace
