/*
 * Checks how a document merges its layers, either one layer into the one below it or a whole set
 * at once, and how undo and redo treat the result. Each test pushes layers bottom first, so the
 * last one pushed has index 0, then merges and inspects the layer list, attributes and pixels. The
 * tests depend on that numbering, because the merge calls take layer indices and the result closes
 * the gap left by the layers it replaces.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "LayerCommandFixture.h"
#include "app/document/LayerObjectPath.h"

namespace {

class MergeTest : public LayerDocumentTest<DocumentWindow> {
protected:
    // A path layer on top holding one raster sub-layer that covers rect in colour, composed.
    LayerObjectPath* PushPath(const char* name, const VMRect& rect = VMRect(), uint32_t colour = 0)
    {
        // The reference is taken by hand and PushPath does not give it back; callers use the
        // returned pointer without releasing it.
        auto* layer = new LayerObjectPath(&document, name, kWidth, kHeight);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        auto* sub = new LayerObjectDraw(&document, name, kWidth, kHeight);
        // GetBlock has to succeed for the rectangle before ClearRect paints it. With the default
        // rectangle both are skipped and the sub-layer stays unpainted.
        if (rect.IsSet() && sub->GetBlock(rect) >= 0)
            sub->ClearRect(rect, colour);
        layer->InsertSubLayer(0, sub);
        // Composes the layer just inserted at index 0, since the tests read a layer's pixels
        // straight from the layer itself.
        document.UpdatePathLayerRect(0, nullptr, true, false, false, false, 0, nullptr, 0);
        return layer;
    }
    // Every layer's pixels as ARGB, top layer first.
    std::vector<uint32_t> Pixels()
    {
        // Snapshots compare equal only if the layer count, the layer order and each pixel match,
        // because every layer adds kWidth * kHeight entries.
        std::vector<uint32_t> out;
        for (int i = 0; i < document.layers.GetCount(); i++)
            for (int y = 0; y < kHeight; y++)
                for (int x = 0; x < kWidth; x++)
                    out.push_back(Argb(document.layers[i], x, y));
        return out;
    }
    static void ExpectNear(uint32_t actual, uint32_t expected)
    {
        // Compares the four 8-bit channels one by one, allowing a difference of 1 for rounding in
        // the blend. The casts to int keep the subtraction from wrapping when actual is the
        // smaller.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_LE(std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)), 1)
                << std::hex << actual << " against " << expected;
    }
};

TEST_F(MergeTest, MultiplyMergesDownOverTransparencyWithTheLowerLayersAttributes)
{
    // The lower layer is clipped by this one, which feeds the clip but is not merged.
    Push("bottom", VMRect(0, 0, kWidth, kHeight), 0xFF000000);
    // Once all four layers are pushed the indices are top 0, paint 1, ground 2 and bottom 3.
    LayerObjectDraw* lower = Push("ground", VMRect(0, 0, 10, 10), 0xFFFF8040);
    lower->maskWithBelow = 1;
    lower->protectOpacity = 1;
    lower->group = 3;
    LayerObjectDraw* upper = Push("paint", VMRect(5, 0, 15, 10), 0xFF808080);
    upper->blendMode = 1;
    upper->visible = 0; // a hidden layer merges like a visible one
    Push("top");
    document.currentLayer = 1;

    // The first argument is the layer merged into, the second the layer merged down. Target 3 is
    // two below layer 1, and target 4 lies past the last index, so both calls must be refused.
    EXPECT_EQ(document.MergeLayerDown(3, 1, false), -1) << "not the layer below";
    EXPECT_EQ(document.MergeLayerDown(4, 3, false), -1) << "the bottom layer";
    // An upper index of -1 stands for the current layer, here 1, so paint goes into ground.
    ASSERT_EQ(document.MergeLayerDown(2, -1, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 3);
    auto* merged = static_cast<LayerObjectDraw*>(document.layers[1]);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(NameAt(1), "ground");
    // The upper layer's multiply mode and hidden state are not passed on; the blend is already in
    // the pixels.
    EXPECT_EQ(merged->blendMode, 0);
    EXPECT_EQ(merged->opacity, 100);
    EXPECT_EQ(merged->visible, 1);
    EXPECT_EQ(merged->maskWithBelow, 1);
    EXPECT_EQ(merged->protectOpacity, 1);
    EXPECT_EQ(merged->group, 3);
    ExpectNear(Argb(merged, 2, 2), 0xFFFF8040);  // the lower layer alone
    ExpectNear(Argb(merged, 12, 2), 0xFF808080); // the upper layer over transparency
    ExpectNear(Argb(merged, 7, 2), 0xFF804020);  // multiplied: 0xFF * 0x80 / 0xFF, 0x80 * 0x80 / 0xFF, ...
    // Bottom is opaque black over the whole canvas, so drawing it into the result would give
    // 0xFF000000 here.
    EXPECT_EQ(Argb(merged, 20, 2), 0u) << "the clipping base is not drawn";

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 4);
    // Compares pointers: undo must bring back the same layer objects, not copies of them.
    EXPECT_EQ(document.layers[1], upper);
    EXPECT_EQ(document.layers[2], lower);
    EXPECT_EQ(document.currentLayer, 1);
    document.Redo(false);
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(NameAt(1), "ground");
}

TEST_F(MergeTest, TheResultKeepsAChosenNameOverADefaultOne)
{
    // The lower name wins unless it is a default name with a number and the upper one is not. In
    // the last row the lower name has no number, so it counts as chosen and stays.
    const struct {
        const char* lower;
        const char* upper;
        const char* expected;
    } rows[] = {
        {"描画レイヤー1", "sky", "sky"},
        {"ground", "sky", "ground"},
        {"描画レイヤー1", "描画レイヤー2", "描画レイヤー1"},
        {"描画レイヤー", "sky", "描画レイヤー"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        for (int down = 0; down < 2; down++) {
            // Each merge leaves a single layer, so both merge commands need a freshly built pair
            // for the same row.
            document.ClearDocument();
            ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
            Push(row.lower, VMRect(0, 0, 2, 2), 0xFF000000);
            Push(row.upper);
            ASSERT_EQ(down ? document.MergeLayerDown(1, 0, false) : document.MergeLayers(false, 0, false), 0);
            EXPECT_EQ(NameAt(0), row.expected);
        }
    }
}

TEST_F(MergeTest, TransparentLayersMergeIntoAnEmptyRasterLayer)
{
    Push("a");
    Push("b");
    ASSERT_EQ(document.MergeLayers(true, 0, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 1);
    // Counting tiles shows that none were allocated; reading pixels could not tell a missing tile
    // from a clear one.
    EXPECT_EQ(static_cast<LayerObjectDraw*>(document.layers[0])->GetTileCount(), 0);
}

TEST_F(MergeTest, MergingAllDropsHiddenLayersAndUndoRestoresEveryLayerAtItsIndex)
{
    // The three rectangles do not overlap, so x = 1, 5 and 9 each sample exactly one source layer.
    LayerObjectDraw* a = Push("a", VMRect(0, 0, 4, 4), 0xFF0000FF);
    LayerObjectDraw* b = Push("b", VMRect(4, 0, 8, 4), 0xFF00FF00);
    b->visible = 0;
    LayerObjectDraw* c = Push("c", VMRect(8, 0, 12, 4), 0xFFFF0000);
    a->group = 4;
    // The current layer is the hidden one that the merge drops, and index 1 no longer exists
    // afterwards, so undo has to restore it.
    document.currentLayer = 1;

    ASSERT_EQ(document.MergeLayers(false, 0, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 1);
    LayerObject* merged = document.layers[0];
    EXPECT_EQ(Argb(merged, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(Argb(merged, 5, 1), 0u) << "the hidden layer is dropped";
    EXPECT_EQ(Argb(merged, 9, 1), 0xFFFF0000u);
    EXPECT_EQ(merged->GetGroup(), 4) << "the bottom layer's group";

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.layers[0], c);
    EXPECT_EQ(document.layers[1], b);
    EXPECT_EQ(document.layers[2], a);
    EXPECT_EQ(document.currentLayer, 1);
    document.Redo(false);
    EXPECT_EQ(document.layers.GetCount(), 1);
}

TEST_F(MergeTest, VisibleAndGroupSets)
{
    Push("a", VMRect(0, 0, 4, 4), 0xFF0000FF)->group = 2;
    Push("b")->visible = 0;
    Push("c")->visible = 0;
    // Only "a" is visible, and a merge needs two layers. The refusal must also leave no undo
    // entry.
    EXPECT_EQ(document.MergeLayers(true, 0, false), -1) << "one visible layer";
    EXPECT_EQ(document.history.GetCount(), 0);

    Push("d", VMRect(2, 2, 6, 6), 0xFFFF0000)->group = 2;
    Push("top", VMRect(0, 0, 1, 1), 0xFF00FF00);
    // From the top the list is top, d, c, b, a. Only a and d are in group 2; the hidden layers
    // between them stay, and the result takes a's place, now index 3.
    ASSERT_EQ(document.MergeLayers(true, 2, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 4);
    EXPECT_EQ(NameAt(0), "top");
    EXPECT_EQ(NameAt(3), "a");
    EXPECT_EQ(Argb(document.layers[3], 0, 0), 0xFF0000FFu);
    // Pixel (3, 3) lies in both a and d, so the upper layer's colour must win.
    EXPECT_EQ(Argb(document.layers[3], 3, 3), 0xFFFF0000u);
}

// A merge, a change of the merged layer, a second merge taking that layer in; undone and redone as a
// chain, then the second merge undone once more: the merged layer must come back as the change left
// it. Redo once made a new merged layer, while the second merge's undo kept the first one, which by
// then held the pixels from before the change.
TEST_F(MergeTest, UndoingAMergeAfterAnUndoAndRedoChainGivesBackTheLayersRedoMerged)
{
    for (int down = 0; down < 2; down++) {
        SCOPED_TRACE(down ? "merge down" : "merge visible");
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        // Empties the history so that the entry count read below covers this pass alone.
        document.history.Clear();
        // For merge visible the bottom layer starts hidden, so in both passes the first merge
        // joins only top and middle and leaves two layers.
        Push("bottom", VMRect(0, 0, 4, 4), 0xFF0000FF)->visible = down;
        Push("middle", VMRect(10, 0, 14, 4), 0xFF00FF00);
        Push("top", VMRect(20, 0, 24, 4), 0xFFFF0000);
        document.currentLayer = 0;
        auto merge = [&]() {
            return down ? document.MergeLayerDown(1, 0, false) : document.MergeLayers(true, 0, false);
        };
        ASSERT_EQ(merge(), 0);
        ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
        // Without this the second visible merge would find one visible layer and be refused.
        if (!down)
            ASSERT_EQ(document.SetLayerVisible(1, 1, false), 0);
        const std::vector<uint32_t> beforeSecond = Pixels();
        ASSERT_EQ(merge(), 0);
        const std::vector<uint32_t> afterSecond = Pixels();
        // The count is read, not fixed, because the two passes run different numbers of commands.
        const int entries = document.history.GetCount();
        for (int i = 0; i < entries; i++)
            document.Undo();
        for (int i = 0; i < entries; i++)
            document.Redo(false);
        EXPECT_EQ(Pixels(), afterSecond);
        document.Undo();
        ASSERT_EQ(document.layers.GetCount(), 2);
        EXPECT_EQ(Pixels(), beforeSecond);
    }
}

// A set of live path layers, and two of them merged down, keep their sub-layers in one path layer; a
// set with a raster layer in it becomes one raster layer. The path merges were once taken for done
// while they changed nothing.
TEST_F(MergeTest, PathLayersKeepTheirPathsThroughThePathLayerMerge)
{
    // The last path pushed is uppermost, so under "top" the order is p1, p2, p3 at indices 1 to 3,
    // which is also the sub-layer order expected after the merge.
    PushPath("p3", VMRect(0, 0, 4, 4), 0xFF0000FF)->group = 1;
    PushPath("p2", VMRect(2, 2, 6, 6), 0xFF00FF00)->group = 1;
    PushPath("p1", VMRect(4, 4, 8, 8), 0xFFFF0000)->group = 1;
    Push("top");
    ASSERT_EQ(document.MergeLayers(false, 1, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    LayerObject* merged = document.layers[1];
    ASSERT_TRUE(merged->IsPathLayer(false));
    ASSERT_EQ(merged->GetSubLayerCount(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(merged->GetSubLayer(i)->GetName().GetData(), std::string("p") + char('1' + i));
    // The squares overlap in steps: (5, 5) is in p1 and p2, (3, 3) in p2 and p3, and (1, 1) in p3
    // alone, so the three samples prove the stacking order.
    EXPECT_EQ(Argb(merged, 5, 5), 0xFFFF0000u) << "the top layer's sub-layer stays on top";
    EXPECT_EQ(Argb(merged, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Argb(merged, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(document.currentLayer, 1);

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 4);
    // Merges p1 into p2 only; p3 stays a layer of its own, which gives three layers and two
    // sub-layers.
    ASSERT_EQ(document.MergeLayerDown(2, 1, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 3);
    EXPECT_TRUE(document.layers[1]->IsPathLayer(false));
    EXPECT_EQ(document.layers[1]->GetSubLayerCount(), 2);

    document.ClearDocument();
    ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
    Push("raster", VMRect(0, 0, 2, 2), 0xFF0000FF)->group = 1;
    // The path layer is left unpainted, so the blue pixel checked at the end can only come from
    // the raster layer.
    PushPath("path")->group = 1;
    ASSERT_EQ(document.MergeLayers(false, 1, false), 0);
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_FALSE(document.layers[0]->IsPathLayer(true));
    EXPECT_EQ(Argb(document.layers[0], 1, 1), 0xFF0000FFu);
}

} // namespace
