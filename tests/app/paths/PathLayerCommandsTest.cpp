#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/DocumentHistoryCommands.h"

namespace {

using PathLayerCommandsTest = PathTest;

// The sub-layer objects of a layer, in order.
std::vector<LayerObject*> SubLayers(LayerObject* layer)
{
    std::vector<LayerObject*> out;
    for (int i = 0; i < layer->GetSubLayerCount(); i++)
        out.push_back(layer->GetSubLayer(i));
    return out;
}

TEST_F(PathLayerCommandsTest, AddedPathLayersAreNumberedAndUndoGivesTheCurrentLayerBack)
{
    PushLayer(document, VMRect(), 0)->SetName("base");
    PushLayer(document, VMRect(), 0)->SetName("top");
    document.currentLayer = 1;
    ASSERT_EQ(document.AddPathLayer(-1, nullptr), 0);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(NameAt(1), "パスレイヤー1");
    EXPECT_TRUE(document.layers[1]->IsPathLayer(false));
    EXPECT_EQ(document.layers[1]->GetSubLayerCount(), 0);
    ASSERT_EQ(document.AddPathLayer(-1, nullptr), 0);
    EXPECT_EQ(NameAt(1), "パスレイヤー2");
    EXPECT_EQ(document.layers.GetCount(), 4);
    EXPECT_EQ(document.history.GetCount(), 2);

    LayerObject* second = document.layers[1];
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(NameAt(1), "パスレイヤー1");
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(NameAt(document.currentLayer), "base") << "the layer current before the command";
    document.Redo(false);
    document.Redo(false);
    EXPECT_EQ(document.layers[1], second) << "redo puts the very layer back";

    // The number follows the highest one in use, sub-layers included.
    second->SetName("パスレイヤー7");
    ASSERT_EQ(document.AddPathLayer(0, nullptr), 0);
    EXPECT_EQ(NameAt(0), "パスレイヤー8");

    document.toolMode = 21;
    EXPECT_EQ(document.AddPathLayer(-1, nullptr), -1);
    document.toolMode = -1;
    EXPECT_EQ(document.layers.GetCount(), 5);
}

// A command that adds the layer as its first step gets the steps in its own entry.
TEST_F(PathLayerCommandsTest, AnOpenEntryTakesTheStepsAndNothingIsPushed)
{
    PushLayer(document, VMRect(), 0);
    auto* entry = new KRHistoryData();
    ASSERT_EQ(document.AddPathLayer(0, entry), 0);
    EXPECT_EQ(document.history.GetCount(), 0);
    ASSERT_EQ(entry->undoSteps.GetCount(), 1);
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    auto* redo = static_cast<CommandDocumentHistoryProc*>(entry->redoSteps[0]);
    EXPECT_EQ(redo->command, 33023);
    EXPECT_EQ(redo->GetHeldLayer(), document.layers[0]);
    document.PushHistory(entry, true);
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 1);
}

// A default-named upper layer merged onto a named one: the name stays the lower layer's, the
// attributes are the upper layer's, the upper layer's paths come first so the picture stays, and
// undo gives back both layers holding the very same paths.
TEST_F(PathLayerCommandsTest, MergeDownKeepsTheNamedLayersNameAndTheUpperLayersLook)
{
    LayerObjectPath* lower = PushPathLayer("ground");
    PathObject* a = AddPath(0, {{2, 2}, {20, 20}}, 0xFF0000FF);
    PathObject* b = AddPath(0, {{10, 2}, {30, 12}}, 0xFF00FFFF);
    LayerObjectPath* upper = PushPathLayer("パスレイヤー3");
    PathObject* c = AddPath(0, {{5, 5}, {15, 25}}, 0xFFFF0000);
    upper->opacity = 100;
    upper->group = 4;
    upper->SetCurrentSubLayer(0);
    document.currentLayer = 0;
    const std::vector<KRPixel64> picture = Composite();
    const int refsA = a->refCount;

    ASSERT_EQ(document.MergeLayerDown(1, 0, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 1);
    LayerObject* merged = document.layers[0];
    EXPECT_EQ(NameAt(0), "ground");
    EXPECT_EQ(merged->GetGroup(), 4);
    EXPECT_TRUE(merged->IsPathLayer(false));
    EXPECT_EQ(SubLayers(merged), (std::vector<LayerObject*>{c, a, b}));
    EXPECT_EQ(static_cast<LayerObjectPath*>(merged)->pointCount, 6);
    EXPECT_EQ(document.currentLayer, 0);
    EXPECT_TRUE(Same(Composite(), picture));
    EXPECT_EQ(a->refCount, refsA + 1) << "the merged layer shares the path";

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[0], upper);
    EXPECT_EQ(document.layers[1], lower);
    EXPECT_EQ(SubLayers(upper), (std::vector<LayerObject*>{c}));
    EXPECT_EQ(SubLayers(lower), (std::vector<LayerObject*>{a, b}));
    EXPECT_TRUE(Same(Composite(), picture));
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.layers[0], merged) << "redo puts the very merged layer back";
    EXPECT_EQ(document.currentLayer, 0);
    document.history.Clear();
    EXPECT_EQ(a->refCount, refsA) << "with the records gone only the merged layer holds the path";
}

// Four visible path layers below a hidden one merge into the topmost of them, which keeps its index
// and is current: counting from the bottom would put it at 1 - 4 + 1, above the stack. The name is
// the lowest merged layer's own one, the paths follow the stacking order, and undo puts every layer
// back at its index.
TEST_F(PathLayerCommandsTest, AVisibleSetMergesIntoItsTopmostLayerInStackingOrder)
{
    std::vector<LayerObjectPath*> made;
    std::vector<PathObject*> paths;
    const char* const names[] = {"base", "パスレイヤー4", "mid", "パスレイヤー1", "hidden"};
    for (int k = 0; k < 5; k++) {
        made.insert(made.begin(), PushPathLayer(names[k]));
        paths.insert(paths.begin(), AddPath(0, {{2.0f + 6 * k, 2}, {8.0f + 6 * k, 30}}, 0xFF000000u | (0x203040u * uint32_t(k + 1))));
    }
    made[0]->visible = 0;
    document.currentLayer = 0;
    const std::vector<KRPixel64> picture = Composite();

    ASSERT_EQ(document.MergeLayers(true, 0, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[0], made[0]) << "the hidden layer is left alone";
    LayerObject* merged = document.layers[1];
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(NameAt(1), "base");
    EXPECT_EQ(SubLayers(merged), (std::vector<LayerObject*>{paths[1], paths[2], paths[3], paths[4]}));
    EXPECT_TRUE(Same(Composite(), picture));

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(document.layers[i], made[i]) << i;
        EXPECT_EQ(SubLayers(made[i]), std::vector<LayerObject*>{paths[i]}) << i;
    }
    EXPECT_TRUE(Same(Composite(), picture));
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[1], merged);
    EXPECT_EQ(document.currentLayer, 1);
}

// A document built in the background keeps no history: its path layers merge into pixels, with no
// entry and no panel touched.
TEST_F(PathLayerCommandsTest, AnOffscreenDocumentMergesPathLayersIntoPixels)
{
    for (int down = 0; down < 2; down++) {
        SCOPED_TRACE(down ? "merge down" : "merge all");
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        document.offscreen = 1;
        PushPathLayer("lower");
        AddPath(0, {{2, 2}, {20, 20}}, 0xFF0000FF);
        PushPathLayer("upper");
        AddPath(0, {{10, 10}, {30, 12}}, 0xFFFF0000);
        const std::vector<KRPixel64> picture = Composite();
        layerDialog.calls.clear();
        layerDialog.rowCalls.clear();
        preview.calls.clear();
        ASSERT_EQ(down ? document.MergeLayerDown(1, 0, false) : document.MergeLayers(false, 0, false), 0);
        ASSERT_EQ(document.layers.GetCount(), 1);
        EXPECT_FALSE(document.layers[0]->IsPathLayer(true));
        EXPECT_TRUE(Same(Composite(), picture));
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_TRUE(layerDialog.calls.empty());
        EXPECT_TRUE(layerDialog.rowCalls.empty());
        EXPECT_TRUE(preview.calls.empty());
    }
}

} // namespace
