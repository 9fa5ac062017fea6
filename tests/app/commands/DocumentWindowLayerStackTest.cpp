/*
 * Checks the commands that put layers into the stack, take them out or remake them: adding,
 * deleting, duplicating, turning the selection into a layer and tiling the selected pixels over a
 * layer. Index 0 is the top, and new layers go in at the index of the layer they are placed above,
 * which moves down by one. An index argument of -1 stands for the current layer. Undo and redo are
 * expected to move the same layer objects in and out, so pointers are compared, along with the
 * current layer, the selection and the history count. Some tests limit the heap to show that a
 * failed command leaves the document as it was.
 */
#include <vector>

#include "LayerCommandFixture.h"
#include "app/document/LayerObjectText.h"
#include "app/shell/MainHeap.h"

namespace {

class LayerStackTest : public LayerCommandTest {
protected:
    // Three layers, top first: "a", "b", "c".
    void PushThree()
    {
        // Each push lands on top, so the bottom layer goes first.
        Push("c");
        Push("b");
        Push("a");
    }
    // A selection given by its mask over rect (right and bottom exclusive), row by row.
    void Select(const VMRect& rect, const std::vector<uint8_t>& mask)
    {
        // The mask needs one byte for each pixel of rect: width times height of them, 255 being
        // fully selected.
        document.SetSelectionMask(mask.data(), rect, false);
    }
};

TEST_F(LayerStackTest, AddedLayerLandsAboveTheCurrentOneAndUndoRedoMoveTheSameObject)
{
    PushThree();
    // The stack is now this layer, "a", "b", "c", and index 2 is "b". The number in the name
    // matters: the next layer made must take 5, one more than the highest in use.
    Push("描画レイヤー4");
    document.currentLayer = 2;

    ASSERT_EQ(document.AddDrawLayer(), 0);
    ASSERT_EQ(document.layers.GetCount(), 5);
    LayerObject* added = document.layers[2];
    EXPECT_EQ(NameAt(2), "描画レイヤー5");
    EXPECT_EQ(NameAt(3), "b");
    EXPECT_EQ(document.currentLayer, 2);
    EXPECT_EQ(static_cast<LayerObjectDraw*>(added)->width, kWidth);
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_TRUE(document.modified);

    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 4);
    EXPECT_EQ(NameAt(2), "b");
    EXPECT_EQ(document.currentLayer, 2);
    // Redo must put back the object made the first time; a freshly made layer would not have
    // whatever later entries did to it.
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 5);
    EXPECT_EQ(document.layers[2], added);
    EXPECT_EQ(document.currentLayer, 2);
}

TEST_F(LayerStackTest, TheLastLayerIsNeverDeleted)
{
    Push("only");
    EXPECT_EQ(document.DeleteLayer(-1, false, -1, true), -1);
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.history.GetCount(), 0);
    // The refusal comes before anything is shown, so the dialog has not been called at all.
    EXPECT_TRUE(layerDialog.calls.empty());
}

TEST_F(LayerStackTest, DeletingTheCurrentBottomLayerMakesTheNewBottomCurrentAndUndoBringsItBack)
{
    PushThree();
    LayerObject* bottom = document.layers[2];
    document.currentLayer = 2;

    ASSERT_EQ(document.DeleteLayer(-1, false, -1, true), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    // Index 2 no longer exists with two layers left, so the current index drops to 1, the new
    // bottom.
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(NameAt(1), "b");
    EXPECT_EQ(bottom->refCount, 1) << "the undo record holds the removed layer";

    // Moved away on purpose: undo must set the current layer to 2 itself, not just leave it where
    // it happens to be.
    document.currentLayer = 0;
    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.layers[2], bottom);
    EXPECT_EQ(document.currentLayer, 2);
    document.Redo(false);
    EXPECT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.currentLayer, 1);
}

TEST_F(LayerStackTest, DuplicateCarriesTheGroupOnlyWhenAnotherLayerShareIt)
{
    // The original is in group 5 in both rows. If no other layer has that group, the copy gets 0;
    // if "other" has it too, the copy joins as a third member.
    const struct {
        const char* name;
        int otherGroup;
        int expected;
    } rows[] = {
        {"group carried by the original alone", 0, 0},
        {"group of two", 5, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        Push("other")->group = row.otherGroup;
        LayerObjectDraw* original = Push("original", VMRect(2, 3, 6, 7), 0xFF102030);
        original->group = 5;
        original->opacity = 40;
        Push("top");
        // The duplicated layer, 1, is not the current one. The copy goes in above the original and
        // becomes current, and undo must return to 0, not to 1.
        document.currentLayer = 0;

        ASSERT_EQ(document.DuplicateLayer(1), 0);
        ASSERT_EQ(document.layers.GetCount(), 4);
        auto* copy = static_cast<LayerObjectDraw*>(document.layers[1]);
        EXPECT_NE(copy, original);
        EXPECT_EQ(document.layers[2], original);
        EXPECT_EQ(document.currentLayer, 1);
        EXPECT_EQ(NameAt(1), "original");
        EXPECT_EQ(copy->opacity, 40);
        EXPECT_EQ(copy->group, row.expected);
        // Pixel (3, 4) lies inside the filled rectangle, which runs from 2 to 5 across and 3 to 6
        // down, so this shows that the pixels were copied too.
        EXPECT_EQ(Argb(copy, 3, 4), 0xFF102030u);

        document.Undo();
        EXPECT_EQ(document.layers.GetCount(), 3);
        EXPECT_EQ(document.currentLayer, 0);
        document.Redo(false);
        EXPECT_EQ(document.layers[1], copy);
    }
}

TEST_F(LayerStackTest, SelectionBecomesAWhiteLayerShapedByTheMask)
{
    PushThree();
    document.currentLayer = 1;
    // Without a selection the command refuses and leaves no entry.
    EXPECT_EQ(document.SelectionToLayer(-1), -1) << "no selection";
    EXPECT_EQ(document.history.GetCount(), 0);

    const VMRect area(4, 2, 7, 3);
    // Columns 4, 5 and 6 of row 2 are selected with falling strength. The values become the alpha
    // of white pixels, while column 7, just outside the exclusive right edge, stays empty.
    Select(area, {255, 128, 10});
    ASSERT_EQ(document.SelectionToLayer(-1), 0);
    ASSERT_EQ(document.layers.GetCount(), 4);
    LayerObject* made = document.layers[1];
    EXPECT_EQ(NameAt(1), "描画レイヤー1");
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(Argb(made, 4, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(made, 5, 2) >> 24, 128u);
    EXPECT_EQ(Argb(made, 6, 2) >> 24, 10u);
    EXPECT_EQ(Argb(made, 7, 2), 0u);
    // The selection is used up by the command. The new layer and the lost selection share one
    // entry, so a single undo restores both.
    EXPECT_EQ(document.selectedCount, 0);
    EXPECT_EQ(document.history.GetCount(), 1);

    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.currentLayer, 1);
    // All three pixels count as selected, even the one at 10, and the mask comes back with its
    // partial values and not just as on or off.
    EXPECT_EQ(document.selectedCount, 3);
    EXPECT_EQ(document.selectionMask[2 * kWidth + 5], 128);
    document.Redo(false);
    EXPECT_EQ(document.layers[1], made);
    EXPECT_EQ(document.selectedCount, 0);
}

// The selection's undo copy used to be taken after the insertion, so a refused copy left the new
// layer in the document with no undo step for it.
TEST_F(LayerStackTest, SelectionToLayerWithoutRoomForTheSelectionRecordChangesNothing)
{
    PushThree();
    const VMRect area(0, 0, 40, 20);
    Select(area, std::vector<uint8_t>(40 * 20, 255));
    // Room for the layer's pixels, not for the selection's copy as well.
    LimitHeapTo(int64_t(40) * 20 * sizeof(KRPixel64) + 100);

    // Only 100 bytes remain beyond the layer's pixels, while the mask of 40 by 20 takes 800. The
    // command must therefore give up with 2 before it has inserted the layer, cleared the
    // selection or marked the document as modified.
    EXPECT_EQ(document.SelectionToLayer(0), 2);
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.selectedCount, 40 * 20);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_FALSE(document.modified);
}

TEST_F(LayerStackTest, TilesAreAnchoredOnTheSelectionInEveryDirection)
{
    // Each column of the layer carries its own number in red, each row its own in green.
    LayerObjectDraw* layer = Push("tiled");
    // The pixels then tell which column and row they came from, so a tile shifted by one is
    // noticed.
    ASSERT_GE(layer->GetBlock(VMRect(0, 0, kWidth, kHeight)), 0);
    for (int x = 0; x < kWidth; x++) {
        for (int y = 0; y < kHeight; y++)
            layer->ClearRect(VMRect(x, y, x + 1, y + 1), 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8);
    }
    // A tile of 10 by 10 with its corner at (15, 6), which is deliberately not a multiple of 10:
    // tiles counted from the canvas corner would give other sources.
    const VMRect area(15, 6, 25, 16);
    Select(area, std::vector<uint8_t>(100, 255));

    ASSERT_EQ(document.TileSelection(-1), 0);
    LayerObject* tiled = document.layers[0];
    ASSERT_NE(tiled, layer);
    // The source is 15 plus the distance from 15 wrapped into 0 to 9, also to the left of the
    // selection. Column 0 is 15 to the left, which wraps to 5 and gives 20; a plain C++ remainder
    // would be -5 and give 10. Column 47 is 32 to the right, which wraps to 2 and gives 17.
    const struct {
        int column;
        int source;
    } columns[] = {{0, 20}, {14, 24}, {15, 15}, {24, 24}, {25, 15}, {40, 20}, {47, 17}};
    // The same rule with 6 as the start: row 0 wraps to 4 and gives 10, and row 23 wraps to 7 and
    // gives 13.
    const struct {
        int row;
        int source;
    } rows[] = {{0, 10}, {5, 15}, {6, 6}, {16, 6}, {23, 13}};
    for (const auto& c : columns) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << "column " << c.column << ", row " << r.row);
            EXPECT_EQ(Argb(tiled, c.column, r.row), 0xFF000000u | uint32_t(c.source) << 16 | uint32_t(r.source) << 8);
        }
    }

    document.Undo();
    EXPECT_EQ(document.layers[0], layer);
    document.Redo(false);
    EXPECT_EQ(document.layers[0], tiled);
}

// The selected image was composited at the layer's opacity into a copy that keeps that opacity,
// so every tiling faded the layer once more.
TEST_F(LayerStackTest, TilesKeepTheLayersOwnPixelsWhateverItsOpacity)
{
    LayerObjectDraw* layer = Push("faint", VMRect(0, 0, 2, 2), 0xFF204080);
    layer->opacity = 50;
    Select(VMRect(0, 0, 2, 2), std::vector<uint8_t>(4, 255));

    ASSERT_EQ(document.TileSelection(0), 0);
    // The opacity stays in the layer's property and the pixels keep full alpha, both inside the
    // selection and in a tile outside it.
    EXPECT_EQ(document.layers[0]->opacity, 50);
    EXPECT_EQ(Argb(document.layers[0], 0, 0), 0xFF204080u);
    EXPECT_EQ(Argb(document.layers[0], 5, 3), 0xFF204080u);
}

TEST_F(LayerStackTest, TilingATextLayerRasterisesIt)
{
    auto* text = new LayerObjectText(&document, "text", kWidth, kHeight);
    // The layer goes in without the Push helper, so the reference is taken by hand before it is
    // added.
    text->AddRef();
    document.layers.Add(text);
    text->GetBlock(VMRect(0, 0, 2, 2));
    text->ClearRect(VMRect(0, 0, 2, 2), 0xFF00FF00);
    Select(VMRect(0, 0, 2, 2), std::vector<uint8_t>(4, 255));

    ASSERT_EQ(document.TileSelection(0), 0);
    ASSERT_NE(document.layers[0], text);
    // The new layer is no longer live text, but it still answers as text when the argument is
    // true, which takes in rasterised text as well.
    EXPECT_FALSE(document.layers[0]->IsText(false));
    EXPECT_TRUE(document.layers[0]->IsText(true));
    EXPECT_EQ(Argb(document.layers[0], 9, 7), 0xFF00FF00u);
    EXPECT_FALSE(text->IsRasterised()) << "the original is kept for undo as it was";
}

// The empty copy used to replace the layer before the paste, so a refused paste lost the layer.
TEST_F(LayerStackTest, RefusedTilePasteKeepsTheOldLayer)
{
    LayerObjectDraw* layer = Push("kept", VMRect(0, 0, 4, 4), 0xFF405060);
    Select(VMRect(0, 0, 4, 4), std::vector<uint8_t>(16, 255));
    // Too little for the tiled pixels, so the command answers 2. The old layer must still be the
    // same object, with its colour and no history entry.
    LimitHeapTo(64);

    EXPECT_EQ(document.TileSelection(0), 2);
    EXPECT_EQ(document.layers[0], layer);
    EXPECT_EQ(Argb(layer, 1, 1), 0xFF405060u);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(LayerStackTest, CommandsRefuseWhileAPointerOperationRuns)
{
    PushThree();
    // Three layers and a selection are there so that no command has another reason to refuse: not
    // a last layer, nor a missing selection. Only toolMode is left to explain the -1.
    Select(VMRect(0, 0, 2, 2), std::vector<uint8_t>(4, 255));
    document.toolMode = 2;
    EXPECT_EQ(document.AddDrawLayer(), -1);
    EXPECT_EQ(document.DeleteLayer(0, false, -1, true), -1);
    EXPECT_EQ(document.DuplicateLayer(0), -1);
    EXPECT_EQ(document.SelectionToLayer(0), -1);
    EXPECT_EQ(document.TileSelection(0), -1);
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(document.history.GetCount(), 0);
    // Set back to -1 so that the document is not torn down in the middle of a pointer operation.
    document.toolMode = -1;
}

} // namespace
