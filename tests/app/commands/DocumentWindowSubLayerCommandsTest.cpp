/*
 * Runs the document's sub-layer commands against one path layer and checks what each leaves
 * behind: the return code, the order of the sub-layers, the current index, composited pixels and
 * the undo history. A command answers 0 on success and -1 when it refuses its arguments or has
 * nothing to work on, while 2 is expected where memory or the path operation fails. Many tests
 * then call Undo, and some Redo, to show that the history entry holds enough to go both ways.
 * Pixels are read from the path layer to prove it was recomposed, or from a sub-layer to prove
 * what was drawn into it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "SubLayerTestSupport.h"
#include "app/document/LayerObjectText.h"
#include "app/shell/MainHeap.h"

namespace {

// Alpha is in the top byte, then red, green and blue, so all three are fully opaque.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

class SubLayerCommandsTest : public SubLayerTest {
protected:
    // Three painted sub-layers a (top), b, c.
    void AddThree()
    {
        // The rectangles do not overlap, so one probe identifies one sub-layer: (1,1) lies only in
        // a, (6,6) only in b and (1,9) only in c. Tests rely on this, so keep them apart.
        AddSub("a", VMRect(0, 0, 4, 4), kRed);
        AddSub("b", VMRect(4, 4, 8, 8), kGreen);
        AddSub("c", VMRect(0, 8, 4, 12), kBlue);
    }
    int Entries() const { return document.history.GetCount(); }
};

TEST_F(SubLayerCommandsTest, DeletingSelectsTheSubLayerThatTookItsPlaceAndUndoBringsItBack)
{
    AddThree();
    pathLayer->SetCurrentSubLayer(2);
    ASSERT_EQ(document.DeleteSubLayer(0, 0, false), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    // c was current at index 2. With a gone from above it, c sits at index 1, so the selection has
    // followed the same sub-layer.
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    // Only a covered this pixel, so zero alpha shows the path layer was recomposed and not just
    // its list changed.
    EXPECT_EQ(At(pathLayer, 1, 1).a, 0);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(document.modified, 1);

    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SamePixel(At(pathLayer, 1, 1), Colour(kRed)));
    EXPECT_EQ(document.modified, 0);
    document.Redo(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(SubLayerCommandsTest, DeletingTheOnlySubLayerLeavesNoneCurrent)
{
    AddSub("only", VMRect(0, 0, 2, 2), kRed);
    // Here -1 in place of an index reaches the one sub-layer there is. Once the list is empty, the
    // same call has nothing to act on and returns -1.
    ASSERT_EQ(document.DeleteSubLayer(0, -1, false), 0);
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), -1);
    EXPECT_EQ(document.DeleteSubLayer(0, -1, false), -1);
}

// A delete whose recomposition ran out of memory dropped its entry, and with it the only reference
// to the deleted sub-layer.
TEST_F(SubLayerCommandsTest, ADeleteWhoseRecompositionFailsKeepsItsEntryForUndo)
{
    AddThree();
    pathLayer->SetCurrentSubLayer(0);
    // With no heap left the list can still be changed, but the recomposition cannot allocate. The
    // command therefore reports 2 although the sub-layer is already out of the list.
    LimitHeapTo(0);
    EXPECT_EQ(document.DeleteSubLayer(0, 0, false), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(Entries(), 1);
    // Undo has to recompose as well, so memory must be available again before it runs.
    LimitHeapTo(1 << 24);
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SamePixel(At(pathLayer, 1, 1), Colour(kRed)));
}

TEST_F(SubLayerCommandsTest, MergeDownKeepsTheUserNameAndTheLowerAttributesAndUndoRestoresBoth)
{
    const struct {
        const char* upper;
        // The same two names are tried both ways round and the result must be 線画 each time. The
        // other name has the form AddDrawSubLayer generates, so it gives way whether it is above
        // or below.
        const char* lower;
    } rows[] = {{"描画レイヤー2", "線画"}, {"線画", "描画レイヤー2"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.upper);
        // Both rows share one fixture, so the sub-layers and the history of the previous row must
        // go first, or the indices and the undo below would refer to the wrong state.
        pathLayer->ReleaseSubLayers();
        document.history.Clear();
        AddSub("top", VMRect(0, 0, 2, 2), kBlue);
        AddSub(row.upper, VMRect(0, 0, 4, 4), kRed);
        LayerObjectDraw* lower = AddSub(row.lower, VMRect(4, 4, 8, 8), kGreen, 5);
        lower->blendMode = 3;
        lower->opacity = 40;
        pathLayer->SetCurrentSubLayer(1);
        // The lower index comes before the upper one. "top" at index 0 takes no part and must stay
        // where it is.
        ASSERT_EQ(document.MergeSubLayerDown(0, 2, 1, false), 0);
        ASSERT_EQ(pathLayer->GetSubLayerCount(), 2);
        auto* merged = static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(1));
        EXPECT_STREQ(merged->GetName().GetData(), "線画");
        EXPECT_EQ(merged->blendMode, 3);
        EXPECT_EQ(merged->GetGroup(), 5);
        // The lower sub-layer's opacity of 40 is worked into its pixels and the merged one starts
        // at 100. Keeping 40 as well would fade the green twice.
        EXPECT_EQ(merged->opacity, 100);
        EXPECT_TRUE(SamePixel(At(merged, 1, 1), Colour(kRed)));
        // Green ends at 40% of its full alpha; the tolerance of 300 leaves room for rounding in
        // the 16-bit channels.
        EXPECT_NEAR(At(merged, 6, 6).a, Colour(kGreen).a * 0.4, 300);

        document.Undo();
        EXPECT_EQ(Names(), (std::vector<std::string>{"top", row.upper, row.lower}));
        // Compares pointers: undo must put back the original object, not a copy of it.
        EXPECT_EQ(pathLayer->GetSubLayer(2), lower);
        document.Redo(false);
        EXPECT_EQ(pathLayer->GetSubLayerCount(), 2);
        EXPECT_STREQ(pathLayer->GetSubLayer(1)->GetName().GetData(), "線画");
    }
}

TEST_F(SubLayerCommandsTest, MergeDownRefusesAnOrderThatIsNotUpperAboveLower)
{
    AddThree();
    // In turn: the same sub-layer twice, the upper one given as the lower, and an index past the
    // end, since three sub-layers end at 2. None may leave a history entry.
    EXPECT_EQ(document.MergeSubLayerDown(0, 1, 1, false), -1);
    EXPECT_EQ(document.MergeSubLayerDown(0, 1, 2, false), -1);
    EXPECT_EQ(document.MergeSubLayerDown(0, 3, 2, false), -1);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(SubLayerCommandsTest, MergeVisibleNeedsTwoAndMergeAllDropsHiddenOnesUndrawn)
{
    AddThree();
    pathLayer->GetSubLayer(1)->visible = 0;
    pathLayer->GetSubLayer(2)->visible = 0;
    // With true only visible sub-layers count, and a is the only one left, so there is nothing to
    // merge it with.
    EXPECT_EQ(document.MergeSubLayers(0, true, 0, false), -1);

    ASSERT_EQ(document.MergeSubLayers(0, false, 0, false), 0);
    ASSERT_EQ(pathLayer->GetSubLayerCount(), 1);
    auto* merged = static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(0));
    EXPECT_TRUE(SamePixel(At(merged, 1, 1), Colour(kRed)));
    // b and c were hidden, so they vanish from the list without leaving pixels in the merged
    // sub-layer.
    EXPECT_EQ(At(merged, 6, 6).a, 0);
    EXPECT_EQ(At(merged, 1, 9).a, 0);
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SubLayerCommandsTest, MergingAGroupLeavesTheOthersAndTakesTheGroup)
{
    AddSub("a", VMRect(0, 0, 4, 4), kRed, 2);
    AddSub("b", VMRect(4, 4, 8, 8), kGreen, 1);
    AddSub("c", VMRect(0, 8, 4, 12), kBlue, 2);
    // Group 2 picks a and c and skips b between them. The result takes the place and name of the
    // lowest member, c, so it ends up below b. A group of 0, as in the previous test, sets no such
    // limit.
    ASSERT_EQ(document.MergeSubLayers(0, false, 2, false), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    auto* merged = static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(1));
    EXPECT_EQ(merged->GetGroup(), 2);
    EXPECT_TRUE(SamePixel(At(merged, 1, 1), Colour(kRed)));
    EXPECT_TRUE(SamePixel(At(merged, 1, 9), Colour(kBlue)));
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SubLayerCommandsTest, PropertyChangesWithin5000MsMergeAndSettingBackRemovesTheEntry)
{
    AddThree();
    tick = 1000;
    ASSERT_EQ(document.SetSubLayerBlendMode(0, 1, 4, false), 0);
    // 6000 is exactly 5000 ms after the first change and still merges. 6001 is only 1 ms after the
    // second change but 5001 after the first, so it starts a new entry: the window runs from the
    // first change and merging does not extend it.
    tick = 6000;
    ASSERT_EQ(document.SetSubLayerBlendMode(0, 1, 5, false), 0);
    EXPECT_EQ(Entries(), 1);
    tick = 6001;
    ASSERT_EQ(document.SetSubLayerBlendMode(0, 1, 6, false), 0);
    EXPECT_EQ(Entries(), 2);
    document.Undo();
    EXPECT_EQ(pathLayer->GetSubLayer(1)->blendMode, 5);
    document.Undo();
    // The merged entry keeps the value from before its first change, so one undo goes from 5
    // straight to 0 without stopping at 4.
    EXPECT_EQ(pathLayer->GetSubLayer(1)->blendMode, 0);

    document.history.Clear();
    // Cleared by hand so that the 1 expected below can only come from the opacity change.
    document.modified = 0;
    tick = 20000;
    ASSERT_EQ(document.SetSubLayerOpacity(0, 2, 50, false), 0);
    EXPECT_EQ(document.modified, 1);
    tick = 22000;
    // Opacity goes 100, 50, 100 within 2000 ms. The merged entry would then change nothing, so it
    // is removed and the document counts as unmodified again.
    ASSERT_EQ(document.SetSubLayerOpacity(0, 2, 100, false), 0);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(document.modified, 0);
    EXPECT_EQ(pathLayer->GetSubLayer(2)->opacity, 100);
}

// Any value was taken: a blend mode past the table or an opacity past 100 reached the compositor.
TEST_F(SubLayerCommandsTest, PropertySettersRefuseValuesOutOfRangeOrUnchanged)
{
    AddThree();
    // The rows run in order on the same sub-layer, so a result depends on the rows before it.
    // Opacity 0 is accepted once and then refused as unchanged. For properties 2 and 3, -1 flips
    // the flag and any non-zero value counts as 1: after 5 is stored, setting 1 is refused, and -1
    // brings it back to 0.
    const struct {
        int property;
        int value;
        int expected;
    } rows[] = {{0, -1, -1}, {0, 14, -1}, {0, 13, 0}, {1, -1, -1}, {1, 101, -1}, {1, 0, 0}, {1, 0, -1},
                {2, -1, 0},  {2, 1, -1},  {2, 0, 0},  {3, 5, 0},   {3, 1, -1},   {3, -1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.property) + " " + std::to_string(row.value));
        int result = 0;
        switch (row.property) {
        case 0: result = document.SetSubLayerBlendMode(0, 0, row.value, false); break;
        case 1: result = document.SetSubLayerOpacity(0, 0, row.value, false); break;
        case 2: result = document.SetSubLayerMaskWithBelow(0, 0, row.value, false); break;
        default: result = document.SetSubLayerProtectOpacity(0, 0, row.value, false); break;
        }
        EXPECT_EQ(result, row.expected);
    }
    LayerObject* sub = pathLayer->GetSubLayer(0);
    EXPECT_EQ(sub->blendMode, 13);
    EXPECT_EQ(sub->opacity, 0);
    EXPECT_EQ(sub->maskWithBelow, 0);
    EXPECT_EQ(sub->protectOpacity, 0);
}

TEST_F(SubLayerCommandsTest, RenameTakesSixtyBytesAndUndoRestoresTheName)
{
    AddThree();
    const std::string sixty(60, 'n');
    // 61 bytes is one too many; the next line shows that 60 still fits.
    EXPECT_EQ(document.RenameSubLayer(0, 1, KRString((sixty + "x").c_str()), false), -1);
    ASSERT_EQ(document.RenameSubLayer(0, 1, KRString(sixty.c_str()), false), 0);
    EXPECT_EQ(Names()[1], sixty);
    document.Undo();
    EXPECT_EQ(Names()[1], "b");
    document.Redo(false);
    EXPECT_EQ(Names()[1], sixty);
}

TEST_F(SubLayerCommandsTest, MovesRecordThePathOperationAndFailuresSelectNothing)
{
    AddThree();
    // 33107 and 33108 are refused for the top sub-layer, 33109 and 33110 for the bottom one. The
    // refusal comes before the path operation is called, so nothing is logged.
    EXPECT_EQ(document.MoveSubLayer(0, 0, 33108), -1);
    EXPECT_EQ(document.MoveSubLayer(0, 2, 33109), -1);
    EXPECT_EQ(document.MoveSubLayer(0, 0, 33107), -1);
    EXPECT_EQ(document.MoveSubLayer(0, 2, 33110), -1);
    EXPECT_TRUE(document.calls.empty());

    ASSERT_EQ(document.MoveSubLayer(0, 0, 33110), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 2);
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,2,-1,7") << "the moved sub-layer is the path tools' hit";
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    // Undo goes through the path operation too, with the same two indices in the reverse
    // direction.
    EXPECT_EQ(document.calls, (std::vector<std::string>{"move 0->2", "move 0<-2"}));

    // The failed move answered 0 and made its would-be destination current.
    document.moveResult = 2;
    // Index 1 is at neither end, so the 2 below can only be the path operation's own answer and
    // not a refusal for lack of room.
    pathLayer->SetCurrentSubLayer(1);
    EXPECT_EQ(document.MoveSubLayer(0, 1, 33108), 2);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    EXPECT_EQ(document.history.position, 1) << "the undone entry is still there: nothing was pushed";
}

// Visibility failures all came back as 2 whatever the path operation answered.
TEST_F(SubLayerCommandsTest, VisibilityTogglesHandBackThePathOperationsResult)
{
    AddThree();
    ASSERT_EQ(document.ToggleSubLayerVisible(0, 1), 0);
    EXPECT_EQ(pathLayer->GetSubLayer(1)->visible, 0);
    document.Undo();
    EXPECT_EQ(pathLayer->GetSubLayer(1)->visible, 1);

    // Leaves b alone and acts on a and c. Both are visible, so the first call hides them; both are
    // then hidden, so the second shows them.
    ASSERT_EQ(document.ToggleOtherSubLayersVisible(0, 1), 0);
    EXPECT_EQ(document.calls.back(), "hide 2");
    EXPECT_EQ(pathLayer->GetSubLayer(0)->visible + pathLayer->GetSubLayer(2)->visible, 0);
    ASSERT_EQ(document.ToggleOtherSubLayersVisible(0, 1), 0);
    EXPECT_EQ(document.calls.back(), "show 2");

    const int entries = Entries();
    // 17 is there to show that the answer is passed on as it is, not mapped to a known code. No
    // failure may add an entry.
    for (int answer : {-1, 2, 17}) {
        SCOPED_TRACE(answer);
        document.visibleResult = answer;
        EXPECT_EQ(document.ToggleSubLayerVisible(0, 0), answer);
        EXPECT_EQ(Entries(), entries);
    }
}

TEST_F(SubLayerCommandsTest, TilingRepeatsTheSelectionOverTheCanvasAlignedToIt)
{
    ASSERT_TRUE(GiveImage(document, 30, 30));
    pathLayer->SetSize(30, 30, false);
    auto* sub = new LayerObjectDraw(&document, "tiles", 30, 30);
    sub->GetBlock(VMRect(0, 0, 30, 30));
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 30; x++) {
            // Each pixel stores its own position, red as x * 1000 and green as y * 1000, so a
            // tiled pixel tells where it was copied from. The largest value, 29000, fits 16 bits.
            const KRPixel64 p = {uint16_t(x * 1000), uint16_t(y * 1000), 7, 0xFF00};
            const VMRect one(x, y, x + 1, y + 1);
            ASSERT_TRUE(sub->CopyFromBuffer(&p, one, one));
        }
    }
    pathLayer->InsertSubLayer(0, sub);
    for (int y = 5; y < 15; y++)
        std::memset(document.selectionMask + y * 30 + 5, 255, 10);
    document.selectedCount = 100;
    // These bounds include their last row and column: 5 to 14 is the 10 by 10 square set in the
    // mask. The rectangles that paint pixels exclude theirs.
    document.selectionBounds = VMRect(5, 5, 14, 14);

    ASSERT_EQ(document.TileSelectionInSubLayer(0, 0), 0);
    auto* tiled = static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(0));
    ASSERT_NE(tiled, sub);
    const struct {
        // The tiles are lined up with the selection, not the canvas corner, so the source is 5
        // plus (x - 5) modulo 10, taken as non-negative. For x = 29 that is 5 + 4 = 9, for x = 0
        // it is 5 + 5 = 10, and for y = 3 it is 5 + 8 = 13.
        int x, y, fromX, fromY;
    } rows[] = {{15, 15, 5, 5}, {25, 25, 5, 5}, {0, 0, 10, 10}, {29, 3, 9, 13}, {7, 7, 7, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        EXPECT_EQ(At(tiled, row.x, row.y).r, row.fromX * 1000);
        EXPECT_EQ(At(tiled, row.x, row.y).g, row.fromY * 1000);
        EXPECT_EQ(At(pathLayer, row.x, row.y).r, row.fromX * 1000);
    }
    document.Undo();
    EXPECT_EQ(pathLayer->GetSubLayer(0), sub);
    // Tiling had put 10000 here; the original pixel at x = 0 has red 0.
    EXPECT_EQ(At(pathLayer, 0, 0).r, 0);
}

// A refused paste left the empty copy in place and dropped the old sub-layer.
TEST_F(SubLayerCommandsTest, AFailedTilingPasteLeavesTheSubLayerAndTheHistoryAsTheyWere)
{
    LayerObjectDraw* sub = AddSub("a", VMRect(0, 0, 8, 8), kRed);
    for (int y = 2; y < 4; y++)
        std::memset(document.selectionMask + y * kSide + 2, 255, 2);
    document.selectedCount = 4;
    document.selectionBounds = VMRect(2, 2, 3, 3);
    const int64_t before = heap->GetUsed();
    // Measures what one copy of the sub-layer costs. The limit then leaves room for that copy and
    // 64 bytes more, so the command gets past the copy and fails in the paste that follows.
    LayerObject* probe = sub->Clone(false, false, false, 0, 0);
    const int64_t cloneBytes = heap->GetUsed() - before;
    delete probe;
    LimitHeapTo(cloneBytes + 64);
    EXPECT_EQ(document.TileSelectionInSubLayer(0, 0), 2);
    EXPECT_EQ(pathLayer->GetSubLayer(0), sub);
    // Just one reference may remain: a higher count would mean the abandoned command still holds
    // the sub-layer.
    EXPECT_EQ(sub->refCount, 1);
    EXPECT_EQ(Entries(), 0);
    EXPECT_TRUE(SamePixel(At(sub, 6, 6), Colour(kRed)));
}

TEST_F(SubLayerCommandsTest, DiscardingARasterisedPathLayerKeepsItsPixelsAsARasterLayer)
{
    AddSub("a", VMRect(0, 0, 4, 4), kRed);
    // Composes the red of a into the path layer first, since those are the pixels the raster layer
    // is expected to keep.
    ASSERT_EQ(document.UpdatePathLayer(0, nullptr, false, false), 0);
    pathLayer->rasterised = 1;
    pathLayer->opacity = 70;
    ASSERT_EQ(document.DiscardSubLayers(0, false), 0);
    LayerObject* now = document.layers[0];
    ASSERT_NE(now, pathLayer);
    EXPECT_EQ(now->GetKind(), kLayerKindDraw);
    EXPECT_EQ(now->opacity, 70);
    EXPECT_STREQ(now->GetName().GetData(), "パスレイヤー1");
    EXPECT_TRUE(SamePixel(At(static_cast<LayerObjectDraw*>(now), 1, 1), Colour(kRed)));
    document.Undo();
    EXPECT_EQ(document.layers[0], pathLayer);
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 1);
    EXPECT_EQ(document.DiscardSubLayers(0, false), 0);
    EXPECT_EQ(document.DiscardSubLayers(0, false), -1) << "a raster layer has no sub-layers to discard";
}

TEST_F(SubLayerCommandsTest, AddingDuplicatingAndSelectionToSubLayerInsertAboveAndSelect)
{
    AddThree();
    pathLayer->SetCurrentSubLayer(1);
    // With -1 the new sub-layer goes in at the current index, 1, and pushes b down to 2.
    ASSERT_EQ(document.AddDrawSubLayer(0, -1), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "描画レイヤー1", "b", "c"}));
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    ASSERT_EQ(document.DuplicateSubLayer(0, 2), 0);
    EXPECT_EQ(Names()[2], "b");
    EXPECT_EQ(Names()[3], "b");
    EXPECT_NE(pathLayer->GetSubLayer(2), pathLayer->GetSubLayer(3));
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 2);

    EXPECT_EQ(document.SelectionToSubLayer(0, 0), -1) << "nothing selected";
    // A single pixel is selected at half strength, so its alpha must land between nothing and full
    // while the colour itself stays at full strength.
    std::memset(document.selectionMask + 5 * kSide + 5, 128, 1);
    document.selectedCount = 1;
    document.selectionBounds = VMRect(5, 5, 5, 5);
    ASSERT_EQ(document.SelectionToSubLayer(0, 0), 0);
    auto* shaped = static_cast<LayerObjectDraw*>(pathLayer->GetSubLayer(0));
    EXPECT_STREQ(shaped->GetName().GetData(), "描画レイヤー2");
    EXPECT_GT(At(shaped, 5, 5).a, 0);
    EXPECT_LT(At(shaped, 5, 5).a, Colour(kRed).a);
    EXPECT_EQ(At(shaped, 5, 5).r, Colour(kRed).r) << "white where selected";
    EXPECT_EQ(At(shaped, 6, 5).a, 0);

    // Set to other values first so that the 14 below can only come from adding the text sub-layer.
    modeToolBar.currentTool = 0;
    modeToolBar.editMode = 0;
    ASSERT_EQ(document.AddTextSubLayer(0, 0), 0);
    EXPECT_EQ(pathLayer->GetSubLayer(0)->GetKind(), kLayerKindText);
    EXPECT_EQ(modeToolBar.currentTool, 14);
    // Four commands succeeded, so four undos lead back to the start; the refused
    // SelectionToSubLayer left no entry to count.
    for (int i = 0; i < 4; i++)
        document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SubLayerCommandsTest, MakingALayerFromThePathMovesItIntoANewPathLayerAbove)
{
    AddSub("r", VMRect(0, 0, 4, 4), kRed);
    auto* path = new PathObject(&document, "p", kSide, kSide);
    path->points.Add(PathCPData());
    pathLayer->InsertSubLayer(1, path);
    // MakeLayerFromPath takes no arguments and works on the path being edited, so the path has to
    // be selected first.
    ASSERT_EQ(document.SelectSubLayer(0, 1, false, true, false, false, true), 0);
    ASSERT_EQ(document.editPathObject, path);
    ASSERT_EQ(document.MakeLayerFromPath(), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    // The path object itself moves to the new layer, which takes index 0 and pushes the old path
    // layer to 1.
    EXPECT_EQ(document.layers[0]->GetSubLayer(0), path);
    EXPECT_EQ(document.layers[1], pathLayer);
    EXPECT_EQ(Names(), std::vector<std::string>{"r"});
    EXPECT_EQ(document.currentLayer, 0);
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,0,-1,7") << "the new layer's path is the path tools' hit";
    // One undo reverses both halves: the new layer goes and the path returns to its old place
    // below r.
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"r", "p"}));
}

} // namespace
