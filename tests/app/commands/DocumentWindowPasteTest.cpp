#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "ClipboardOwnerWindow.h"
#include "canvas/TransformTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/KeptImageBlock.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/render3d/SceneLayerObject.h"
#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "ClipboardBytes.h"

namespace {

using namespace clipboard_bytes;

// A kind-1 block of rect whose pixel (x, y) of the rectangle is Probe(x, y), or all transparent.
KRPixel64 Probe(int x, int y)
{
    return KRPixel64{uint16_t(0x1000 + x * 0x100), uint16_t(0x2000 + y * 0x100), 0x3000, 0xFF00};
}

Bytes PixelBlock(const VMRect& rect, bool transparent = false)
{
    Bytes data;
    for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom})
        PutU32(data, uint32_t(v));
    for (int y = 0; y < rect.GetHeight(); y++) {
        for (int x = 0; x < rect.GetWidth(); x++) {
            const KRPixel64 p = transparent ? KRPixel64{0, 0, 0, 0} : Probe(x, y);
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            data.insert(data.end(), b, b + sizeof p);
        }
    }
    return Block(1, data);
}

// A layer's records as the clipboard carries them: its header, then its body.
Bytes LayerRecords(LayerObject* layer)
{
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    EXPECT_TRUE(layer->WriteHeader(file) && layer->WriteBody(file));
    const int64_t size = file->Tell();
    Bytes out(file->GetBuffer(), file->GetBuffer() + size);
    delete file;
    return out;
}

// A sub-layer list of the given sub-layers of a path layer.
Bytes SubLayerList(LayerObject* layer, std::vector<int> indexes)
{
    KRArray<int> list;
    for (int i : indexes)
        list.Add(i);
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    EXPECT_TRUE(layer->WriteSubLayers(file, &list));
    const int64_t size = file->Tell();
    Bytes out(file->GetBuffer(), file->GetBuffer() + size);
    delete file;
    return out;
}

// A packed top-down DIB of 32-bit pixels (0xAARRGGBB), or of 8-bit indices behind a palette.
Bytes Dib32(int width, int height, const std::vector<uint32_t>& pixels, int rowsHeld = -1)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    Bytes out(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    const size_t count = size_t(width) * size_t(rowsHeld < 0 ? height : rowsHeld);
    for (size_t i = 0; i < count; i++)
        PutU32(out, pixels.empty() ? 0xFF808080u : pixels[i % pixels.size()]);
    return out;
}

Bytes Dib8(int width, int height, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = uint32_t(palette.size());
    Bytes out(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    for (uint32_t c : palette)
        PutU32(out, c & 0x00FFFFFF);
    const int stride = (width + 3) & ~3;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < stride; x++)
            out.push_back(x < width ? indices[size_t(y) * width + x] : 0);
    }
    return out;
}

// An extension layer as far as the enabling asks.
class ExLayer : public LayerObjectDraw {
public:
    using LayerObjectDraw::LayerObjectDraw;
    bool IsExLayer(bool) override { return true; }
};

bool Same(const KRPixel64& a, const KRPixel64& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::string Show(const KRPixel64& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// The clipboard is the process's: these tests fill it through one hidden window of their own, and the
// documents read it as the program does.
class PasteTest : public AppTest {
protected:
    static constexpr int kSide = 100;

    void SetUp() override
    {
        AppTest::SetUp();
        owner = ownerWindow.handle;
        ASSERT_NE(owner, nullptr);
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        ASSERT_TRUE(ShowTransformDocument(main, document, kSide));
        layer = PushLayer(document, VMRect(0, 0, 4, 4), 0xFF0000FF);
        document.currentLayer = 0;
    }
    void TearDown() override
    {
        document.CancelTransform(false);
        document.ClearDocument();
        opened.ClearDocument();
        Put(0, {});
        AppTest::TearDown();
    }
    void Put(UINT format, const Bytes& bytes) { ASSERT_TRUE(PutClipboardThrough(owner, format, bytes)); }
    void PutOwn(const Bytes& block) { Put(main.clipboardFormat, block); }
    void PutDib(const Bytes& dib) { Put(CF_DIB, dib); }
    // Commits the floating image and gives the current layer's pixel.
    KRPixel64 CommittedPixel(int x, int y)
    {
        EXPECT_TRUE(document.CommitTransform());
        return *static_cast<LayerObjectDraw*>(document.layers[document.currentLayer])->GetPixelPointer(VMPoint(x, y));
    }
    // What a failed paste must leave: the one layer as it was, no transform, no history.
    void ExpectUnchanged()
    {
        EXPECT_EQ(document.layers.GetCount(), 1);
        EXPECT_EQ(document.transformState, 0);
        EXPECT_EQ(document.floatingImage, nullptr);
        EXPECT_EQ(document.history.GetCount(), 0);
        VMRect bounds;
        layer->GetBounds(bounds, false, false);
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.right, 4);
        EXPECT_EQ(bounds.bottom, 4);
    }

    ClipboardOwnerWindow ownerWindow;
    HWND owner = nullptr;
    DocumentWindow document;
    DocumentWindow opened; // the open-from-clipboard tests' fresh document
    LayerObjectDraw* layer = nullptr;
};

// A block copied far outside this canvas is centred by its own size; one that reaches into the canvas
// stays where it was copied.
TEST_F(PasteTest, APixelBlockFloatsOverTheCanvasWithTheTransformTool)
{
    struct Case {
        VMRect copied;
        VMRect floating;
    };
    const Case cases[] = {
        {VMRect(5000, 5000, 5010, 5006), VMRect(45, 47, 55, 53)},
        {VMRect(-5000, 20, -4990, 26), VMRect(45, 47, 55, 53)},
        {VMRect(-5, 96, 5, 102), VMRect(-5, 96, 5, 102)},
        {VMRect(30, 40, 40, 46), VMRect(30, 40, 40, 46)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copied.left << "," << c.copied.top);
        modeToolBar.toolChanges.clear();
        main.statusSizes.clear();
        PutOwn(PixelBlock(c.copied));
        ASSERT_EQ(document.Paste(), 0);
        ASSERT_NE(document.floatingImage, nullptr);
        const VMRect& r = document.floatingImage->rect;
        EXPECT_EQ(r.left, c.floating.left);
        EXPECT_EQ(r.top, c.floating.top);
        EXPECT_EQ(r.right, c.floating.right);
        EXPECT_EQ(r.bottom, c.floating.bottom);
        ASSERT_FALSE(modeToolBar.toolChanges.empty());
        EXPECT_EQ(modeToolBar.toolChanges.back(), std::make_pair(18, true));
        EXPECT_EQ(modeToolBar.drawingModeTool, 18);
        ASSERT_FALSE(main.statusSizes.empty());
        EXPECT_EQ(main.statusSizes.back(), std::make_pair(10, 6));
        const int x = c.floating.left > 0 ? c.floating.left + 3 : 3;
        const int y = c.floating.top + 2;
        const KRPixel64 expected = Probe(x - c.floating.left, y - c.floating.top);
        const KRPixel64 got = CommittedPixel(x, y);
        EXPECT_TRUE(Same(got, expected)) << Show(got);
    }
    EXPECT_EQ(document.history.GetCount(), 4);
}

// A selection goes when the floating image appears (it would cut the pasted pixels), and comes back
// when the paste is cancelled.
TEST_F(PasteTest, TheSelectionGoesWithThePasteAndCancelBringsItBack)
{
    SelectTransformRect(document, VMRect(10, 10, 20, 20));
    ASSERT_EQ(document.selectedCount, 100);
    PutOwn(PixelBlock(VMRect(10, 10, 14, 14)));
    ASSERT_EQ(document.Paste(), 0);
    EXPECT_EQ(document.selectedCount, 0);
    document.CancelTransform(false);
    EXPECT_EQ(document.selectedCount, 100);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_TRUE(Same(*layer->GetPixelPointer(VMPoint(11, 11)), KRPixel64{0, 0, 0, 0}));
}

// Pixels pasted over an extension layer would be dropped at the commit: the paste does nothing and
// the clipboard keeps them.
TEST_F(PasteTest, PixelsAreNotPastedOntoAnExtensionLayer)
{
    auto* scene = new SceneLayerObject(&document, "scene", nullptr);
    scene->AddRef();
    document.layers.InsertAt(0, scene);
    document.currentLayer = 0;
    PutOwn(PixelBlock(VMRect(10, 10, 14, 14)));
    EXPECT_EQ(document.Paste(), -1);
    PutDib(Dib32(2, 2, {0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    EXPECT_EQ(document.Paste(), -1);
    EXPECT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.floatingImage, nullptr);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(PasteTest, ABrokenBlockChangesNothing)
{
    LayerObjectDraw source(&document, "source", kSide, kSide);
    source.GetBlock(VMRect(0, 0, 8, 8));
    source.ClearRect(VMRect(0, 0, 8, 8), 0xFF00FF00);
    const Bytes records = LayerRecords(&source);
    Bytes valid = PixelBlock(VMRect(0, 0, 2, 2));
    Bytes shortCopy(valid.begin(), valid.end() - 1);
    Bytes wrongLength = valid;
    wrongLength[4] += 8; // one pixel more than the rectangle holds, and more than the copy
    Bytes pastLength = Block(2, records, int64_t(records.size()) - 16);

    struct Case {
        const char* name;
        Bytes block;
        int expected;
    };
    Bytes side0, side8193;
    for (int32_t v : {0, 0, 0, 3})
        PutU32(side0, uint32_t(v));
    for (int32_t v : {0, 0, 8193, 1})
        PutU32(side8193, uint32_t(v));
    side8193.resize(side8193.size() + 8193 * 8, 0x11);
    const Case cases[] = {
        {"a short copy", shortCopy, 6},
        {"a wrong length", wrongLength, 6},
        {"a side of 0", Block(1, side0), 6},
        {"a side of 8193", Block(1, side8193), 6},
        {"a layer record running past the length", pastLength, 6},
        {"a kind no writer makes", Block(9, records), -1},
        {"a sub-layer list on a raster layer", Block(5, records), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutOwn(c.block);
        EXPECT_EQ(document.Paste(), c.expected);
        ExpectUnchanged();
        EXPECT_FALSE(opened.LoadClipboardImage());
        EXPECT_EQ(opened.layers.GetCount(), 0);
    }
    // The same records within their length paste as a layer.
    PutOwn(Block(2, records));
    EXPECT_EQ(document.Paste(), 0);
    EXPECT_EQ(document.layers.GetCount(), 2);
}

TEST_F(PasteTest, ClipboardBitmaps)
{
    // Wider than the program takes.
    PutDib(Dib32(8193, 1, {}));
    EXPECT_EQ(document.Paste(), 9);
    ExpectUnchanged();
    EXPECT_FALSE(opened.LoadClipboardImage());
    // A header that claims more rows than the block holds.
    PutDib(Dib32(4, 3000, {}, 2));
    EXPECT_EQ(document.Paste(), 6);
    ExpectUnchanged();

    // The pictures land on an empty layer of their own, so that what they carry shows unmixed.
    LayerObjectDraw* empty = PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    auto at = [&](int x, int y) { return *empty->GetPixelPointer(VMPoint(x, y)); };
    // A fourth byte of zero everywhere is no alpha: the picture is opaque.
    PutDib(Dib32(2, 2, {0x00102030, 0x00405060}));
    ASSERT_EQ(document.Paste(), 0);
    EXPECT_TRUE(Same(CommittedPixel(1, 0), KRPixel64{0x4000, 0x5000, 0x6000, 0xFF00})) << Show(at(1, 0));
    // With some alpha it is kept.
    empty->ClearAll();
    PutDib(Dib32(2, 1, {0x80FFFFFF, 0x00FFFFFF}));
    ASSERT_EQ(document.Paste(), 0);
    EXPECT_EQ(CommittedPixel(0, 0).a, 0x8000);
    EXPECT_EQ(at(1, 0).a, 0);

    // An 8-bit picture pastes its palette's colours.
    PutDib(Dib8(3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF}, {2, 1, 0, 0, 0, 1}));
    ASSERT_EQ(document.Paste(), 0);
    EXPECT_TRUE(Same(CommittedPixel(0, 0), KRPixel64{0, 0, 0xFF00, 0xFF00})) << Show(at(0, 0));
    EXPECT_TRUE(Same(at(1, 0), KRPixel64{0, 0xFF00, 0, 0xFF00})) << Show(at(1, 0));
    EXPECT_TRUE(Same(at(2, 1), KRPixel64{0, 0xFF00, 0, 0xFF00})) << Show(at(2, 1));
    EXPECT_TRUE(Same(at(0, 1), KRPixel64{0xFF00, 0, 0, 0xFF00})) << Show(at(0, 1));
}

TEST_F(PasteTest, OpenFromClipboard)
{
    // A fully transparent block: one empty raster layer of the block's size.
    PutOwn(PixelBlock(VMRect(7, 9, 11, 12), true));
    ASSERT_TRUE(opened.LoadClipboardImage());
    EXPECT_EQ(opened.width, 4);
    EXPECT_EQ(opened.height, 3);
    ASSERT_EQ(opened.layers.GetCount(), 1);
    EXPECT_STREQ(opened.layers[0]->GetName().GetData(), "描画レイヤー1");
    EXPECT_EQ(static_cast<LayerObjectDraw*>(opened.layers[0])->GetTileCount(), 0);
    EXPECT_EQ(opened.neverSaved, 1);

    // A bitmap opens opaque whatever its fourth bytes say.
    PutDib(Dib32(3, 2, {0x10203040}));
    ASSERT_TRUE(opened.LoadClipboardImage());
    EXPECT_EQ(opened.width, 3);
    ASSERT_EQ(opened.layers.GetCount(), 1);
    const KRPixel64* p = static_cast<LayerObjectDraw*>(opened.layers[0])->GetPixelPointer(VMPoint(2, 1));
    EXPECT_TRUE(Same(*p, KRPixel64{0x2000, 0x3000, 0x4000, 0xFF00})) << Show(*p);

    // A layer opens at its content's size, moved to the origin.
    LayerObjectDraw source(&document, "copied", kSide, kSide);
    source.GetBlock(VMRect(20, 30, 25, 32));
    source.ClearRect(VMRect(20, 30, 25, 32), 0xFF112233);
    PutOwn(Block(2, LayerRecords(&source)));
    ASSERT_TRUE(opened.LoadClipboardImage());
    EXPECT_EQ(opened.width, 5);
    EXPECT_EQ(opened.height, 2);
    ASSERT_EQ(opened.layers.GetCount(), 1);
    EXPECT_STREQ(opened.layers[0]->GetName().GetData(), "copied");
    EXPECT_EQ(static_cast<LayerObjectDraw*>(opened.layers[0])->GetPixelPointer(VMPoint(4, 1))->r, 0x1100);

    // A sub-layer list or an extension layer is no image to open; the clipboard may have changed
    // after the command was enabled.
    for (uint32_t kind : {5u, 6u}) {
        SCOPED_TRACE(kind);
        PutOwn(Block(kind, LayerRecords(&source)));
        EXPECT_FALSE(opened.LoadClipboardImage());
        EXPECT_EQ(opened.layers.GetCount(), 0);
    }
}

// A path layer's composed pixels and a raster layer's records travel whole; the pasted layer lands
// above the current one as one undoable entry, and into a path layer as a sub-layer.
class PasteLayerTest : public PasteTest {
protected:
    // A path layer with one raster sub-layer, its own tiles holding the composition.
    LayerObjectPath* MakePathLayer(DocumentWindow& owner, const char* name)
    {
        auto* path = new LayerObjectPath(&owner, name, kSide, kSide);
        auto* sub = new LayerObjectDraw(&owner, "sub", kSide, kSide);
        sub->GetBlock(VMRect(10, 10, 20, 20));
        sub->ClearRect(VMRect(10, 10, 20, 20), 0xFF804020);
        path->InsertSubLayer(0, sub);
        path->GetBlock(VMRect(10, 10, 20, 20));
        path->ClearRect(VMRect(10, 10, 20, 20), 0xFF804020);
        return path;
    }
};

TEST_F(PasteLayerTest, ARasterLayerIsPastedAboveTheCurrentOneAndUndone)
{
    LayerObjectDraw source(&document, "copied", kSide, kSide);
    source.GetBlock(VMRect(90, 90, 110, 110));
    source.ClearRect(VMRect(90, 90, 110, 110), 0xFF445566);
    source.group = 7;
    PutOwn(Block(2, LayerRecords(&source)));
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.currentLayer, 0);
    auto* pasted = static_cast<LayerObjectDraw*>(document.layers[0]);
    EXPECT_STREQ(pasted->GetName().GetData(), "copied");
    EXPECT_EQ(pasted->group, 1) << "the first free group";
    VMRect bounds;
    pasted->GetBounds(bounds, true, false);
    EXPECT_EQ(bounds.right, kSide) << "cropped to the canvas";
    EXPECT_EQ(pasted->GetPixelPointer(VMPoint(95, 95))->g, 0x5500);
    EXPECT_EQ(document.history.GetCount(), 1);
    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.layers[0], layer);
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[0], pasted);
}

TEST_F(PasteLayerTest, APathLayerBecomesARasterSubLayerOnlyWhenASubLayerIsCurrent)
{
    LayerObjectPath* source = MakePathLayer(document, "パス");
    source->AddRef();
    const Bytes records = LayerRecords(source);
    source->Release();

    // No sub-layer target: a path layer above the raster layer.
    PutOwn(Block(4, records));
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    LayerObject* pastedLayer = document.layers[0];
    EXPECT_TRUE(pastedLayer->IsPathLayer(false));
    EXPECT_EQ(pastedLayer->GetSubLayerCount(), 1);

    // With its sub-layer current, the same records go in as a raster sub-layer with the composed
    // pixels, above the current one.
    pastedLayer->SetCurrentSubLayer(0);
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    ASSERT_EQ(pastedLayer->GetSubLayerCount(), 2);
    LayerObject* inserted = pastedLayer->GetSubLayer(0);
    EXPECT_FALSE(inserted->IsPathLayer(true));
    EXPECT_EQ(inserted->GetKind(), 2);
    EXPECT_STREQ(inserted->GetName().GetData(), "パス");
    EXPECT_EQ(static_cast<LayerObjectDraw*>(inserted)->GetPixelPointer(VMPoint(15, 15))->r, 0x8000);
    EXPECT_EQ(document.history.GetCount(), 2);
    document.Undo();
    EXPECT_EQ(pastedLayer->GetSubLayerCount(), 1);
}

// Paths pasted twice: each paste gives its grouped paths a group of their own, one shared number for
// paths that shared one.
TEST_F(PasteLayerTest, ASubLayerListGetsNewGroupsAndARefusedListLeavesTheLayer)
{
    auto* source = new LayerObjectPath(&document, "source", kSide, kSide);
    source->AddRef();
    const int groups[] = {2, 2, 0};
    for (int i = 0; i < 3; i++) {
        auto* path = new PathObject(&document, "path", kSide, kSide);
        path->group = groups[i];
        source->InsertSubLayer(i, path);
    }
    auto* raster = new LayerObjectDraw(&document, "raster", kSide, kSide);
    source->InsertSubLayer(3, raster);
    const Bytes paths = SubLayerList(source, {0, 1, 2});
    const Bytes mixed = SubLayerList(source, {0, 3});
    source->Release();

    auto* target = new LayerObjectPath(&document, "target", kSide, kSide);
    auto* own = new PathObject(&document, "own", kSide, kSide);
    own->group = 1;
    target->InsertSubLayer(0, own);
    target->AddRef();
    document.layers.InsertAt(0, target);
    document.currentLayer = 0;

    PutOwn(Block(5, paths));
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(target->GetSubLayerCount(), 7);
    EXPECT_EQ(document.history.GetCount(), 2);
    std::vector<int> found;
    for (int i = 0; i < 7; i++)
        found.push_back(target->GetSubLayer(i)->GetGroup());
    // The second paste went in at the current sub-layer, above the first: each copy shares one group
    // of its own, apart from the other copy's and the layer's own path's.
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[3], found[4]);
    EXPECT_EQ(found[2], 0);
    EXPECT_EQ(found[5], 0);
    EXPECT_EQ(found[6], 1);
    EXPECT_NE(found[0], found[3]);
    EXPECT_GT(found[0], 1);
    EXPECT_GT(found[3], 1);
    EXPECT_EQ(modeToolBar.currentTool, 18);

    // A list holding a raster sub-layer is refused, and what the read inserted goes again.
    const int current = target->GetCurrentSubLayer();
    PutOwn(Block(5, mixed));
    EXPECT_EQ(document.Paste(), 6);
    EXPECT_EQ(target->GetSubLayerCount(), 7);
    EXPECT_EQ(target->GetCurrentSubLayer(), current);
    EXPECT_EQ(document.history.GetCount(), 2);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(target->GetSubLayer(i)->GetKind(), 5) << i;

    document.Undo();
    EXPECT_EQ(target->GetSubLayerCount(), 4);
}

TEST_F(PasteTest, EditEnablingFollowsTheSelectionTheLayerAndTheClipboard)
{
    PutOwn(PixelBlock(VMRect(0, 0, 1, 1)));
    document.UpdateEditState();
    EXPECT_EQ(ToolBarState(kCommandCut), 0);
    EXPECT_EQ(ToolBarState(kCommandCopy), 0);
    EXPECT_EQ(ToolBarState(kCommandPaste), 1);

    SelectTransformRect(document, VMRect(1, 1, 3, 3));
    document.UpdateEditState();
    EXPECT_EQ(ToolBarState(kCommandCut), 1);
    EXPECT_EQ(ToolBarState(kCommandCopy), 1);

    Put(0, {});
    document.UpdateEditState();
    EXPECT_EQ(ToolBarState(kCommandPaste), 0);
    PutDib(Dib32(1, 1, {}));
    EXPECT_TRUE(document.CanPaste());

    // An extension layer holds nothing to copy, whatever is selected.
    auto* ex = new ExLayer(&document, "camera", kSide, kSide);
    ex->AddRef();
    document.layers.InsertAt(0, ex);
    document.currentLayer = 0;
    EXPECT_FALSE(document.CanCopy());
    document.layers.RemoveAt(0, 1);
    ex->Release();
    document.currentLayer = 0;
    EXPECT_TRUE(document.CanCopy());

    // A locked path layer (path edit mode 4) offers no copy, whatever is selected.
    auto* path = new LayerObjectPath(&document, "path", kSide, kSide);
    path->editDisabled = 1;
    path->AddRef();
    document.layers.InsertAt(0, path);
    document.currentLayer = 0;
    ASSERT_EQ(document.GetPathEditMode(-1), 4);
    EXPECT_FALSE(document.CanCopy());
    EXPECT_TRUE(document.CanPaste()) << "a path layer takes every kind the clipboard holds";
}

// What the writers put on the clipboard, read back by the readers: the main window owns the clipboard
// through the test's hidden window, as the program's frame does.
class ClipboardRoundTripTest : public PasteLayerTest {
protected:
    void SetUp() override
    {
        PasteLayerTest::SetUp();
        main.AdoptHandle(owner);
    }
    void TearDown() override
    {
        main.exLayerProcesses.RemoveAll();
        main.AdoptHandle(nullptr);
        PasteLayerTest::TearDown();
    }
    // The pattern of Probe over area, in a new layer on top of the document, made current.
    LayerObjectDraw* Patterned(DocumentWindow& d, const VMRect& area)
    {
        LayerObjectDraw* painted = PushLayer(d, area, 0);
        Paint(painted, area);
        d.currentLayer = 0;
        return painted;
    }
    static void Paint(LayerObjectDraw* painted, const VMRect& area)
    {
        for (int y = area.top; y < area.bottom; y++) {
            for (int x = area.left; x < area.right; x++) {
                const KRPixel64 p = Probe(x - area.left, y - area.top);
                const VMRect one(x, y, x + 1, y + 1);
                painted->CopyFromBuffer(&p, one, one);
            }
        }
    }
    // Every pixel of area in the layer against the pattern, the first difference reported.
    static void ExpectPattern(LayerObject* target, const VMRect& area, const VMPoint& shift = VMPoint(0, 0))
    {
        auto* draw = static_cast<LayerObjectDraw*>(target);
        for (int y = area.top; y < area.bottom; y++) {
            for (int x = area.left; x < area.right; x++) {
                const KRPixel64 got = *draw->GetPixelPointer(VMPoint(x + shift.x, y + shift.y));
                if (!Same(got, Probe(x - area.left, y - area.top))) {
                    ADD_FAILURE() << "at " << x + shift.x << "," << y + shift.y << ": " << Show(got);
                    return;
                }
            }
        }
    }
};

// The copy lands in a second document as a floating image where it was copied, and once committed
// holds the same pixels; the source document keeps its own.
TEST_F(ClipboardRoundTripTest, PixelsCopiedInOneDocumentPasteIntoAnother)
{
    const VMRect area(10, 12, 17, 16);
    Patterned(document, area);
    const int requests = ClipboardOwnerWindow::renderRequests;
    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    EXPECT_EQ(main.clipboardBlock, nullptr);
    EXPECT_NE(main.keptClipboard, nullptr) << "the frame keeps the block";
    EXPECT_EQ(main.GetClipboardKind(), 1);

    ASSERT_TRUE(GiveImage(opened, kSide, kSide));
    ASSERT_TRUE(ShowTransformDocument(main, opened, kSide));
    LayerObjectDraw* target = PushLayer(opened, VMRect(), 0);
    opened.currentLayer = 0;
    ASSERT_EQ(opened.Paste(), 0);
    ASSERT_NE(opened.floatingImage, nullptr);
    EXPECT_EQ(opened.floatingImage->rect.left, area.left);
    EXPECT_EQ(opened.floatingImage->rect.top, area.top);
    EXPECT_EQ(opened.floatingImage->rect.right, area.right);
    EXPECT_EQ(opened.floatingImage->rect.bottom, area.bottom);
    ASSERT_TRUE(opened.CommitTransform());
    ExpectPattern(target, area);
    EXPECT_EQ(target->GetPixelPointer(VMPoint(area.right, area.top))->a, 0) << "nothing beyond the copy";
    ExpectPattern(document.layers[0], area);
    EXPECT_EQ(opened.history.GetCount(), 1);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(ClipboardOwnerWindow::renderRequests, requests) << "the paste read the kept block in place";
}

// A pasted block floats on the frame's kept copy itself: the paste takes nothing from the pixel heap
// for it. The copy is pasted again unchanged after a moved float was committed; a new copy replacing it
// on the clipboard while a float is open leaves that float its pixels; undo and redo see the merge.
TEST_F(ClipboardRoundTripTest, AFloatSharesTheKeptCopyWhichStaysAsCopied)
{
    const VMRect area(10, 12, 50, 42);
    Patterned(document, area);
    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    ASSERT_NE(main.keptClipboard, nullptr);
    const size_t floatBytes = sizeof(KRPixel64) * area.GetWidth() * area.GetHeight();
    const std::vector<uint8_t> copied(main.keptClipboard->GetBytes(),
                                      main.keptClipboard->GetBytes() + main.keptClipboard->GetSize());

    ASSERT_TRUE(GiveImage(opened, kSide, kSide));
    ASSERT_TRUE(ShowTransformDocument(main, opened, kSide));
    LayerObjectDraw* target = PushLayer(opened, VMRect(), 0);
    opened.currentLayer = 0;
    const int64_t usedBefore = heap->GetUsed();
    ASSERT_EQ(opened.Paste(), 0);
    ASSERT_NE(opened.floatingImage, nullptr);
    EXPECT_LT(heap->GetUsed() - usedBefore, int64_t(floatBytes)) << "the float holds no copy of its own";
    auto* shared = dynamic_cast<KeptImageBlock*>(opened.floatingImage);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->IsShared());
    // Moved by (3, 2), then merged.
    for (int c = 0; c < 4; c++) {
        opened.transformCorners[c * 2] += 3;
        opened.transformCorners[c * 2 + 1] += 2;
    }
    opened.CalcTransformBounds();
    ASSERT_TRUE(opened.ApplyTransform(false));
    ASSERT_TRUE(opened.CommitTransform());
    ExpectPattern(target, area, VMPoint(3, 2));
    ASSERT_NE(main.keptClipboard, nullptr);
    EXPECT_EQ(std::memcmp(main.keptClipboard->GetBytes(), copied.data(), copied.size()), 0);

    // The same copy a second time, merged where it was copied.
    LayerObjectDraw* second = PushLayer(opened, VMRect(), 0);
    opened.currentLayer = 0;
    ASSERT_EQ(opened.Paste(), 0);
    // Another copy replaces it on the clipboard while this float is open.
    const VMRect other(60, 70, 64, 73);
    Patterned(document, other);
    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    ASSERT_TRUE(opened.CommitTransform());
    ExpectPattern(second, area);
    EXPECT_EQ(second->GetPixelPointer(VMPoint(area.right, area.top))->a, 0);

    opened.Undo();
    EXPECT_EQ(second->GetPixelPointer(VMPoint(area.left + 1, area.top + 1))->a, 0);
    opened.Redo(false);
    ExpectPattern(second, area);
    ExpectPattern(target, area, VMPoint(3, 2));

    // The new copy is what pastes now.
    ASSERT_EQ(opened.Paste(), 0);
    ASSERT_NE(opened.floatingImage, nullptr);
    EXPECT_EQ(opened.floatingImage->rect.left, other.left);
    EXPECT_EQ(opened.floatingImage->rect.bottom, other.bottom);
    ASSERT_TRUE(opened.CommitTransform());
    ExpectPattern(second, other);
}

// With a path layer's raster sub-layer current the shared float lands in that sub-layer, the kept copy
// as it was.
TEST_F(ClipboardRoundTripTest, AKeptCopyPastedIntoASubLayerMergesThere)
{
    const VMRect area(30, 30, 36, 34);
    Patterned(document, area);
    ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
    ASSERT_NE(main.keptClipboard, nullptr);
    const std::vector<uint8_t> copied(main.keptClipboard->GetBytes(),
                                      main.keptClipboard->GetBytes() + main.keptClipboard->GetSize());
    LayerObjectPath* path = MakePathLayer(opened, "path");
    ASSERT_TRUE(GiveImage(opened, kSide, kSide));
    path->AddRef();
    opened.layers.Add(path);
    opened.currentLayer = 0;
    path->SetCurrentSubLayer(0);
    ASSERT_EQ(opened.Paste(), 0);
    ASSERT_NE(dynamic_cast<KeptImageBlock*>(opened.floatingImage), nullptr);
    ASSERT_TRUE(opened.CommitTransform());
    ExpectPattern(path->GetSubLayer(0), area);
    EXPECT_EQ(static_cast<LayerObjectDraw*>(path->GetSubLayer(0))->GetPixelPointer(VMPoint(15, 15))->r, 0x8000)
        << "the sub-layer keeps its own pixels";
    EXPECT_EQ(std::memcmp(main.keptClipboard->GetBytes(), copied.data(), copied.size()), 0);
}

// Once another program took the clipboard the kept copy is gone and a paste takes what is there; a
// block put under our format without emptying the clipboard is read from the clipboard too.
TEST_F(ClipboardRoundTripTest, APasteTakesWhatAnotherProgramPutOverTheCopy)
{
    const VMRect area(10, 12, 17, 16);
    Patterned(document, area);
    ClipboardOwnerWindow another;
    const Bytes theirs = PixelBlock(VMRect(50, 60, 52, 61), true);
    struct Row {
        const char* name;
        bool empty;
    };
    for (const Row& row : {Row{"emptied", true}, Row{"set over ours", false}}) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(document.CutOrCopy(-1, -1, false, false), 0);
        ASSERT_TRUE(PutClipboardThrough(another.handle, main.clipboardFormat, theirs, row.empty));
        EXPECT_EQ(main.keptClipboard == nullptr, row.empty);

        ASSERT_EQ(document.Paste(), 0);
        ASSERT_NE(document.floatingImage, nullptr);
        EXPECT_EQ(document.floatingImage->rect.left, 50);
        EXPECT_EQ(document.floatingImage->rect.right, 52);
        EXPECT_EQ(document.floatingImage->pixels[0].a, 0);
        document.CancelTransform(false);
    }
}

// A cut taken under a selection opens as a document of the selection's size, the pixels moved to
// its origin, on one raster layer.
TEST_F(ClipboardRoundTripTest, ACutOpensAsADocumentOfItsOwn)
{
    const VMRect area(30, 40, 36, 43);
    LayerObjectDraw* painted = Patterned(document, area);
    SelectTransformRect(document, area);
    ASSERT_EQ(document.CutOrCopy(-1, -1, true, false), 0);
    EXPECT_EQ(painted->GetPixelPointer(VMPoint(31, 41))->a, 0);

    ASSERT_TRUE(opened.LoadClipboardImage());
    EXPECT_EQ(opened.width, area.GetWidth());
    EXPECT_EQ(opened.height, area.GetHeight());
    ASSERT_EQ(opened.layers.GetCount(), 1);
    EXPECT_STREQ(opened.layers[0]->GetName().GetData(), "描画レイヤー1");
    ExpectPattern(opened.layers[0], VMRect(0, 0, area.GetWidth(), area.GetHeight()));
}

// Raster, text and path layers come back above the current layer with their name, attributes and
// pixels (a text with its characters), each as the kind it was.
TEST_F(ClipboardRoundTripTest, LayersPasteAsTheKindTheyWere)
{
    const VMRect area(20, 20, 26, 24);
    struct Row {
        const char* name;
        int kind;
        std::function<LayerObject*()> make;
    };
    const Row rows[] = {
        {"raster", 2, [&] { return static_cast<LayerObject*>(Patterned(document, area)); }},
        {"text", 3,
         [&] {
             // A live text as the editor leaves it: one style per character, its pixels drawn.
             auto* text = new LayerObjectText(&document, "text", kSide, kSide);
             text->text.text = KRWideString(L"ab");
             text->text.styles.Add(KRWin32ImeStatus());
             text->text.styles.Add(KRWin32ImeStatus());
             text->text.quad.SetSourceRect(area, true);
             Paint(text, area);
             text->AddRef();
             document.layers.InsertAt(0, text);
             document.currentLayer = 0;
             return static_cast<LayerObject*>(text);
         }},
        {"path layer", 4,
         [&] {
             LayerObjectPath* path = MakePathLayer(document, "パス");
             path->SetCurrentSubLayer(-1); // with a sub-layer current the paste would become one
             path->AddRef();
             document.layers.InsertAt(0, path);
             document.currentLayer = 0;
             return static_cast<LayerObject*>(path);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerObject* source = row.make();
        source->SetName(row.name);
        source->opacity = 40;
        source->blendMode = 5;
        source->SetFlagsWord(0x5);
        const int before = document.layers.GetCount();
        ASSERT_EQ(document.CopyLayerToClipboard(0, -1), 0);
        EXPECT_EQ(main.GetClipboardKind(), row.kind);

        ASSERT_EQ(document.Paste(), 0);
        ASSERT_EQ(document.layers.GetCount(), before + 1);
        LayerObject* pasted = document.layers[0];
        ASSERT_NE(pasted, source);
        EXPECT_EQ(document.layers[1], source);
        EXPECT_EQ(pasted->GetKind(), row.kind);
        EXPECT_STREQ(pasted->GetName().GetData(), row.name);
        EXPECT_EQ(pasted->opacity, 40);
        EXPECT_EQ(pasted->blendMode, 5);
        EXPECT_EQ(pasted->GetFlagsWord(), 0x5);
        if (row.kind == 4) {
            ASSERT_EQ(pasted->GetSubLayerCount(), 1);
            EXPECT_STREQ(pasted->GetSubLayer(0)->GetName().GetData(), "sub");
            EXPECT_EQ(static_cast<LayerObjectDraw*>(pasted)->GetPixelPointer(VMPoint(15, 15))->r, 0x8000);
        } else {
            ExpectPattern(pasted, area);
        }
        if (row.kind == 3) {
            EXPECT_TRUE(pasted->IsText(false));
            const KRWideString& got = static_cast<LayerObjectText*>(pasted)->text.text;
            EXPECT_EQ(std::wstring(got.GetData() ? got.GetData() : L"", size_t(got.GetLength())), L"ab");
        }
        document.Undo();
        EXPECT_EQ(document.layers.GetCount(), before);
    }
}

// A sub-layer cut from one path layer pastes into another as the same path, in a group of its own.
TEST_F(ClipboardRoundTripTest, ACutPathSubLayerPastesIntoAnotherPathLayer)
{
    auto* from = new LayerObjectPath(&document, "from", kSide, kSide);
    auto* path = new PathObject(&document, "outline", kSide, kSide);
    path->group = 3;
    path->opacity = 60;
    from->InsertSubLayer(0, path);
    from->SetCurrentSubLayer(0);
    from->AddRef();
    document.layers.InsertAt(0, from);
    auto* into = new LayerObjectPath(&document, "into", kSide, kSide);
    into->InsertSubLayer(0, new PathObject(&document, "own", kSide, kSide));
    into->SetCurrentSubLayer(0);
    into->AddRef();
    document.layers.InsertAt(0, into);

    document.currentLayer = 1;
    ASSERT_EQ(document.CutOrCopySubLayer(true), 0);
    EXPECT_EQ(from->GetSubLayerCount(), 0);
    EXPECT_EQ(main.GetClipboardKind(), 5);

    document.currentLayer = 0;
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(into->GetSubLayerCount(), 2);
    LayerObject* pasted = into->GetSubLayer(0);
    EXPECT_EQ(pasted->GetKind(), 5);
    EXPECT_STREQ(pasted->GetName().GetData(), "outline");
    EXPECT_EQ(pasted->opacity, 60);
    EXPECT_GT(pasted->GetGroup(), 0);
    EXPECT_STREQ(into->GetSubLayer(1)->GetName().GetData(), "own");
    EXPECT_EQ(document.history.GetCount(), 2);
}

// An extension layer keeps no pixels: its header and body travel as its own records and come back
// through the process that serves its tag.
class RoundTripExLayer : public LayerObjectDraw {
public:
    using LayerObjectDraw::LayerObjectDraw;
    bool HasPixels() override { return false; }
    bool IsExLayer(bool) override { return true; }
    int GetKind() override { return kLayerKindEx; }
    uint32_t GetTypeTag() override { return kTag; }
    bool WriteHeader(KRFile* stream) override { return stream->WriteUInt32(kTag) && stream->WriteInt32(setting); }
    bool ReadHeader(KRFile* stream, int) override
    {
        setting = stream->ReadInt32(0);
        return stream->ok;
    }
    bool WriteBody(KRFile* stream) override { return stream->WriteInt32(item); }
    bool ReadBody(DocumentWindow*, KRFile* stream, uint32_t, int) override
    {
        item = stream->ReadInt32(0);
        return stream->ok;
    }
    static constexpr uint32_t kTag = LayerTypeTag('R', 'n', 'd', '2');
    int32_t setting = 0;
    int32_t item = 0;
};

class RoundTripExProcess : public ExLayerProcess {
public:
    uint32_t GetLayerTypeTag() override { return RoundTripExLayer::kTag; }
    int GetCommandId() override { return 33259; }
    LayerObject* CreateLayer(DocumentWindow* d) override { return new RoundTripExLayer(d, "made", kSide, kSide); }
    void AttachLayer(DocumentWindow*, LayerObject*) override {}
    void DetachLayer() override {}
    int GetCurrentItem(DocumentWindow*, LayerObject*) override { return -1; }
    void ShowToolWindow(bool) override {}
    static constexpr int kSide = 100;
};

TEST_F(ClipboardRoundTripTest, AnExtensionLayerComesBackThroughItsProcess)
{
    RoundTripExProcess process;
    main.exLayerProcesses.Add(&process);
    auto* ex = new RoundTripExLayer(&document, "camera", kSide, kSide);
    ex->setting = 7;
    ex->item = 0x55;
    ex->AddRef();
    document.layers.InsertAt(0, ex);
    document.currentLayer = 0;

    ASSERT_EQ(document.CopyLayerToClipboard(0, -1), 0);
    EXPECT_EQ(main.GetClipboardKind(), 6);
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(document.layers.GetCount(), 3);
    auto* pasted = dynamic_cast<RoundTripExLayer*>(document.layers[0]);
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, ex);
    EXPECT_EQ(pasted->setting, 7);
    EXPECT_EQ(pasted->item, 0x55);
}

} // namespace

// Pasting onto a live path turns it into pixels, so its points leave the layer's totals until undo
// makes it live again. The totals once kept the points of the pasted-on path, and a redo then gave
// other totals than the paste had left.
TEST_F(PasteTest, APathPastedOnLeavesThePointTotalsUntilUndo)
{
    PathObject* path = nullptr;
    LayerObjectPath* paths = PushTransformPath(document, {{20, 20}, {40, 24}, {30, 50}}, kSide, &path);
    paths->RecountPoints();
    ASSERT_EQ(paths->pointCount, 3);
    PutOwn(PixelBlock(VMRect(10, 10, 14, 14)));
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_TRUE(document.CommitTransform());
    EXPECT_FALSE(path->IsPath(false));
    EXPECT_EQ(paths->pointCount, 0);
    document.Undo();
    EXPECT_TRUE(path->IsPath(false));
    EXPECT_EQ(paths->pointCount, 3);
    document.Redo(false);
    EXPECT_EQ(paths->pointCount, 0);
}

// A path layer turned into pixels shows its own pixels: a cut takes them, not those of its hidden
// current path, and undo gives them back. The cut once emptied the path and marked it as pixels with
// a record the layer then refused to replay.
TEST_F(PasteTest, ACutFromAPathLayerOfPixelsTakesTheLayersPixels)
{
    PathObject* path = nullptr;
    LayerObjectPath* paths = PushTransformPath(document, {{20, 20}, {40, 24}}, kSide, &path);
    ASSERT_GE(path->GetBlock(VMRect(0, 0, 8, 8)), 0);
    path->ClearRect(VMRect(0, 0, 8, 8), 0xFF00FF00);
    ASSERT_GE(paths->GetBlock(VMRect(0, 0, 8, 8)), 0);
    paths->ClearRect(VMRect(0, 0, 8, 8), 0xFFFF0000);
    paths->SetRasterised(true);
    ASSERT_EQ(document.CutOrCopy(-1, -1, true, false), 0);
    EXPECT_EQ(paths->GetPixelPointer(VMPoint(3, 3))->a, 0);
    EXPECT_EQ(path->GetPixelPointer(VMPoint(3, 3))->a, 0xFF00) << "the path keeps its pixels";
    EXPECT_TRUE(path->IsPath(false));
    document.Undo();
    EXPECT_EQ(paths->GetPixelPointer(VMPoint(3, 3))->r, 0xFF00);
    EXPECT_EQ(paths->GetPixelPointer(VMPoint(3, 3))->a, 0xFF00);
    EXPECT_FALSE(paths->IsPathLayer(false));
}
