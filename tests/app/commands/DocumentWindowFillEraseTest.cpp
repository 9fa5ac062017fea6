#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/document/LayerObjectText.h"
#include "app/render3d/SceneLayerObject.h"

namespace {

constexpr int kSide = 8;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Hands out the test's tip and notes the brush kind each fill asked for.
class KindBrushWindow : public TipBrushWindow {
public:
    BrushTip* GetCurrentBrushOfKind(BrushObject* target, int kind) override
    {
        kinds.push_back(kind);
        return GetCurrentBrush(target);
    }
    std::vector<int> kinds;
};

std::string Show(const KRPixel64& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

class FillEraseTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        kinds.tip = &tip;
        main.brushParamWindow = &kinds;
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        colorWindow.colors[0] = kRed;
        colorWindow.colors[1] = kBlue;
        layerDialog.document = &document;
    }
    void TearDown() override
    {
        document.ClearDocument();
        ToolTest::TearDown();
    }
    // A pixel of the colour as a layer holds it.
    KRPixel64 Colour(uint32_t argb)
    {
        LayerObjectDraw probe(&document, "probe", 1, 1);
        probe.GetBlock(VMRect(0, 0, 1, 1));
        probe.ClearRect(VMRect(0, 0, 1, 1), argb);
        return *probe.GetPixelPointer(VMPoint(0, 0));
    }
    static std::string At(LayerObject* layer, int x, int y)
    {
        return Show(*static_cast<LayerObjectDraw*>(layer)->GetPixelPointer(VMPoint(x, y)));
    }
    void SelectBytes(const VMRect& rect, uint8_t value)
    {
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                document.selectionMask[y * kSide + x] = value;
        document.RecountSelection(true);
    }

    KindBrushWindow kinds;
    DocumentWindow document;
};

// Bit 0 of the method picks the colour window's other colour, whichever of the two is active.
TEST_F(FillEraseTest, FillTakesTheActiveOrTheOtherColour)
{
    struct Row {
        int method;
        int active;
        uint32_t expected;
    };
    const Row rows[] = {{0, 0, kRed}, {1, 0, kBlue}, {0, 1, kBlue}, {1, 1, kRed}};
    for (const Row& row : rows) {
        SCOPED_TRACE("method " + std::to_string(row.method) + ", active " + std::to_string(row.active));
        LayerObjectDraw* layer = PushLayer(document, VMRect(), 0);
        document.currentLayer = 0;
        colorWindow.activeIndex = row.active;
        ASSERT_EQ(document.FillSelection(row.method), 0);
        EXPECT_EQ(At(layer, 0, 0), Show(Colour(row.expected)));
        EXPECT_EQ(At(layer, kSide - 1, kSide - 1), Show(Colour(row.expected))) << "the whole canvas";
        EXPECT_EQ(document.toolMode, -1);
    }
}

TEST_F(FillEraseTest, TileMethodsAskForTheTileBrushKind)
{
    PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    for (int method = 0; method < 4; method++)
        document.FillSelection(method);
    EXPECT_EQ(kinds.kinds, (std::vector<int>{0, 0, 2, 2}));
}

// The fill steps the shared generator as a press does and keeps the state as its stroke's seed, so
// that its redo draws the same texture; one entry undoes and redoes it.
TEST_F(FillEraseTest, FillSeedsFromTheGeneratorAndIsOneUndoableEntry)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    main.randomState = 0x000A1234; // (state >> 16) & 15 = 10: eleven steps
    MainWindow reference;
    reference.randomState = main.randomState;
    for (int i = 0; i < 11; i++)
        reference.NextRandom();

    ASSERT_EQ(document.FillSelection(0), 0);
    EXPECT_EQ(document.strokeSeed, reference.randomState);
    EXPECT_EQ(main.randomState, reference.randomState);
    ASSERT_EQ(document.history.GetCount(), 1);
    EXPECT_TRUE(document.modified);

    const std::string red = Show(Colour(kRed));
    document.Undo();
    EXPECT_EQ(At(layer, 3, 3), Show(KRPixel64{0, 0, 0, 0}));
    document.Redo(false);
    EXPECT_EQ(At(layer, 3, 3), red);
    EXPECT_EQ(document.history.GetCount(), 1);
}

TEST_F(FillEraseTest, FillKeepsToTheSelection)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    const VMRect area(2, 2, 5, 5);
    ASSERT_EQ(document.FillWorkRect(&area, 0, 0, nullptr), 0);
    ASSERT_EQ(document.FillSelection(0), 0);
    EXPECT_EQ(At(layer, 3, 3), Show(Colour(kRed)));
    EXPECT_EQ(At(layer, 1, 1), Show(KRPixel64{0, 0, 0, 0}));
    EXPECT_EQ(At(layer, 6, 6), Show(KRPixel64{0, 0, 0, 0}));
}

// The brush window answers no tip when it could not build the tip's mask: the fill used to end in
// the renderer's silent refusal.
TEST_F(FillEraseTest, FillWithoutATipReportsMemoryAndDrawsNothing)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    kinds.tip = nullptr;
    EXPECT_EQ(document.FillSelection(0), 2);
    EXPECT_EQ(At(layer, 3, 3), Show(KRPixel64{0, 0, 0, 0}));
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(document.toolMode, -1);
}

TEST_F(FillEraseTest, FillRefusesWithoutTargetMethodOrWhileAToolRuns)
{
    EXPECT_EQ(document.FillSelection(0), -1) << "no layer";
    PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    EXPECT_EQ(document.FillSelection(4), -1);
    EXPECT_EQ(document.FillSelection(-1), -1);
    document.toolMode = 0;
    EXPECT_EQ(document.FillSelection(0), -1);
    document.toolMode = -1;
    // An extension layer has no pixels to fill, nor any to erase.
    auto* scene = new SceneLayerObject(&document, "scene", nullptr);
    scene->AddRef();
    document.layers.InsertAt(0, scene);
    EXPECT_EQ(document.FillSelection(0), -1);
    EXPECT_EQ(document.EraseSelection(-1, -1, true, false), -1);
    EXPECT_TRUE(kinds.kinds.empty()) << "nothing was prepared";
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(FillEraseTest, EraseWithoutSelectionClearsTheLayerAndUndoBringsItBack)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(1, 1, 6, 5), kRed);
    document.currentLayer = 0;
    const std::string red = Show(Colour(kRed));

    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    EXPECT_EQ(At(layer, 2, 2), Show(KRPixel64{0, 0, 0, 0}));
    EXPECT_EQ(At(layer, 5, 4), Show(KRPixel64{0, 0, 0, 0}));
    ASSERT_EQ(document.history.GetCount(), 1);
    EXPECT_TRUE(document.modified);
    EXPECT_NE(std::find(layerDialog.calls.begin(), layerDialog.calls.end(), "UpdateOpacity"), layerDialog.calls.end());

    document.Undo();
    EXPECT_EQ(At(layer, 1, 1), red);
    EXPECT_EQ(At(layer, 5, 4), red);
    document.Redo(false);
    EXPECT_EQ(At(layer, 1, 1), Show(KRPixel64{0, 0, 0, 0}));
}

// Without a selection the whole layer is cleared, the colour kept under alpha 0 beside the visible
// pixels included: undo must give that back too, not only the rectangle of visible pixels.
TEST_F(FillEraseTest, EraseWithoutSelectionUndoesTheColourUnderAlphaZeroToo)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(0, 0, kSide, kSide), 0x00123456);
    layer->ClearRect(VMRect(3, 2, 5, 4), kRed);
    document.currentLayer = 0;
    auto pixels = [&]() {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        std::vector<std::string> shown;
        for (const KRPixel64& p : out)
            shown.push_back(Show(p));
        return shown;
    };
    const std::vector<std::string> before = pixels();
    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    document.Undo();
    EXPECT_EQ(pixels(), before);
}

TEST_F(FillEraseTest, EraseOfNothingAddsNoEntry)
{
    PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    EXPECT_EQ(document.EraseSelection(-1, -1, true, false), -1) << "an empty layer";
    PushLayer(document, VMRect(0, 0, 2, 2), kRed);
    SelectBytes(VMRect(5, 5, 7, 7), 255);
    EXPECT_EQ(document.EraseSelection(-1, -1, true, false), -1) << "a selection beside the pixels";
    document.toolMode = 3;
    EXPECT_EQ(document.EraseSelection(-1, -1, true, false), -1) << "a pointer operation";
    document.toolMode = -1;
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_FALSE(document.modified);
}

// Each selected pixel keeps alpha x (255 - m) / 255: half selected keeps 127 / 255 of it.
TEST_F(FillEraseTest, EraseScalesAlphaByTheUnselectedShare)
{
    LayerObjectDraw* layer = PushLayer(document, VMRect(0, 0, kSide, kSide), kRed);
    document.currentLayer = 0;
    SelectBytes(VMRect(0, 0, 2, 1), 128);
    SelectBytes(VMRect(2, 0, 4, 1), 255);
    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    EXPECT_EQ(layer->GetPixelPointer(VMPoint(0, 0))->a, 0xFF00 * 127 / 255);
    EXPECT_EQ(layer->GetPixelPointer(VMPoint(2, 0))->a, 0);
    EXPECT_EQ(layer->GetPixelPointer(VMPoint(5, 0))->a, 0xFF00) << "outside the selection";
    EXPECT_EQ(layer->GetPixelPointer(VMPoint(0, 1))->a, 0xFF00);
}

TEST_F(FillEraseTest, EraseRasterisesALiveTextLayerAndUndoMakesItTextAgain)
{
    auto* text = new LayerObjectText(&document, "text", kSide, kSide);
    text->AddRef();
    document.layers.Add(text);
    document.currentLayer = 0;
    text->GetBlock(VMRect(0, 0, 4, 4));
    text->ClearRect(VMRect(0, 0, 4, 4), kBlue);
    const std::string blue = Show(Colour(kBlue));

    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    EXPECT_TRUE(text->IsRasterised());
    EXPECT_EQ(At(text, 1, 1), Show(KRPixel64{0, 0, 0, 0}));
    document.Undo();
    EXPECT_FALSE(text->IsRasterised());
    EXPECT_EQ(At(text, 1, 1), blue);

    ASSERT_EQ(document.EraseSelection(-1, -1, false, false), 0);
    EXPECT_FALSE(text->IsRasterised()) << "only the command rasterises";
}

// The canvas colour command stores a transparent canvas as its colour with alpha 0; undo gives the
// old colour back with its opacity.
TEST_F(FillEraseTest, CanvasColourKeepsTheColourOfATransparentCanvasAndUndoRestoresIt)
{
    struct Row {
        uint32_t before;
        uint32_t colour;
        bool transparent;
        uint32_t after;
    };
    const Row rows[] = {
        {0xFFFFFFFF, 0xFF204080, true, 0x00204080},
        {0x00112233, 0x12204080, false, 0xFF204080},
        {0xFF000000, 0x00204080, false, 0xFF204080},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.after));
        document.history.Clear();
        document.canvasColor = row.before;
        EXPECT_EQ(document.SetCanvasColor(row.colour, row.transparent, false), 0);
        EXPECT_EQ(document.canvasColor, row.after);
        ASSERT_EQ(document.history.GetCount(), 1);
        document.Undo();
        EXPECT_EQ(document.canvasColor, row.before);
        document.Redo(false);
        EXPECT_EQ(document.canvasColor, row.after);
    }
    document.history.Clear();
    EXPECT_EQ(document.SetCanvasColor(0xFF102030, false, true), 0);
    EXPECT_EQ(document.history.GetCount(), 0) << "a replay makes no entry";
}

} // namespace

// A path layer turned into pixels shows its own pixels: the fill and the erase work there and leave
// its hidden current path alone, and undo gives the layer's pixels back. They once went into the path
// and marked it as pixels with a record the layer then refused to replay.
TEST_F(FillEraseTest, FillAndEraseOfAPathLayerOfPixelsWorkOnTheLayer)
{
    auto* paths = new LayerObjectPath(&document, "paths", kSide, kSide);
    paths->AddRef();
    auto* path = new PathObject(&document, "path", kSide, kSide);
    path->GetBlock(VMRect(0, 0, kSide, kSide));
    path->ClearRect(VMRect(0, 0, 2, 2), kBlue);
    paths->InsertSubLayer(0, path);
    paths->SetCurrentSubLayer(0);
    paths->SetRasterised(true);
    document.layers.InsertAt(0, paths);
    document.currentLayer = 0;
    const std::string pathPixel = At(path, 1, 1);
    const std::string empty = At(paths, 1, 1);
    ASSERT_EQ(document.FillSelection(0), 0);
    EXPECT_EQ(At(paths, 1, 1), Show(Colour(kRed)));
    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    EXPECT_EQ(At(paths, 1, 1), empty);
    EXPECT_EQ(At(path, 1, 1), pathPixel);
    EXPECT_TRUE(path->IsPath(false));
    document.Undo();
    EXPECT_EQ(At(paths, 1, 1), Show(Colour(kRed)));
    document.Undo();
    EXPECT_EQ(At(paths, 1, 1), empty);
    EXPECT_EQ(At(path, 1, 1), pathPixel);
}

// A fill over a live path paints over the pixels the path shows and turns it into pixels; undo makes
// it live with its pixels back, and redo paints over them again.
TEST_F(FillEraseTest, RedoOfAFillOverALivePathPaintsOverItsPixels)
{
    auto* paths = new LayerObjectPath(&document, "paths", kSide, kSide);
    paths->AddRef();
    auto* path = new PathObject(&document, "path", kSide, kSide);
    path->GetBlock(VMRect(0, 0, kSide, kSide));
    path->ClearRect(VMRect(0, 0, kSide, kSide), kBlue);
    paths->InsertSubLayer(0, path);
    paths->SetCurrentSubLayer(0);
    document.layers.InsertAt(0, paths);
    document.currentLayer = 0;
    colorWindow.colors[0] = 0x80FF0000;
    colorWindow.activeIndex = 0;
    const std::string before = At(path, 3, 3);
    ASSERT_EQ(document.FillSelection(0), 0);
    EXPECT_FALSE(path->IsPath(false));
    const std::string filled = At(path, 3, 3);
    EXPECT_EQ(Colour(kBlue).a, path->GetPixelPointer(VMPoint(3, 3))->a) << "painted over the opaque path";
    document.Undo();
    EXPECT_TRUE(path->IsPath(false));
    EXPECT_EQ(At(path, 3, 3), before);
    document.Redo(false);
    EXPECT_FALSE(path->IsPath(false));
    EXPECT_EQ(At(path, 3, 3), filled);
}
