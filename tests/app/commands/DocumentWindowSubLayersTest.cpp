/*
 * Runs the operations that insert, remove, replace, select and rename the sub-layers of a path
 * layer, then checks how the layer's pixels are put together from them. The tests share the
 * fixture's document and its path layer, which is layer 0. The first group reads back result
 * codes, names, the current index and undo records; the second paints opaque rectangles and
 * compares single pixels. An edit can be undone only if it was given a history entry and that
 * entry was pushed before Undo. In the result codes 0 is success and -1 a refusal.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include "SubLayerTestSupport.h"
#include "document/PathLayerTestSupport.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/LayerObjectText.h"

namespace {

// The colours are laid out as 0xAARRGGBB with full alpha, so an upper sub-layer hides what lies
// below it completely and expected pixels need no blending.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;

using SubLayerPrimitivesTest = SubLayerTest;

TEST_F(SubLayerPrimitivesTest, FreeGroupIsTheSmallestNumberNoSubLayerCarries)
{
    // Numbering starts at 1 and 0 stands for no group: {2, 3} leaves 1 free, and {0, 1} gives 2.
    // The first row is unsorted because the order of the sub-layers must not matter.
    const struct {
        std::vector<int> groups;
        int expected;
    } rows[] = {{{1, 3, 2}, 4}, {{2, 3}, 1}, {{}, 1}, {{0, 1}, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.expected));
        // Without emptying the layer the second row would still see group 1 from the first and get
        // 4 instead of 1.
        pathLayer->ReleaseSubLayers();
        for (int group : row.groups)
            AddSub("s", VMRect(), 0, group);
        EXPECT_EQ(document.GetFreeSubLayerGroup(0), row.expected);
    }
}

TEST_F(SubLayerPrimitivesTest, InsertingIntoALayerWithoutACurrentSubLayerAppendsAndMakesItCurrent)
{
    AddSub("a", VMRect(), 0);
    AddSub("b", VMRect(), 0);
    pathLayer->SetCurrentSubLayer(-1);
    auto* c = new LayerObjectDraw(&document, "c", kSide, kSide);
    // Position -1 with nothing current means the end, so "c" lands at index 2 behind "a" and "b".
    EXPECT_EQ(document.InsertSubLayer(0, -1, c, nullptr, true, nullptr, false), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 2);
}

// Each primitive puts its undo record at the front, so the entry takes the sub-layers out newest
// first; redo puts them back in the order they came.
TEST_F(SubLayerPrimitivesTest, AnEntryOfThreeInsertsUndoesThemInReverseAndRedoesThemInOrder)
{
    AddSub("base", VMRect(0, 0, 4, 4), kRed);
    pathLayer->SetCurrentSubLayer(0);
    // All three inserts write into this one entry, so a single Undo takes all of them out.
    auto* entry = new KRHistoryData();
    for (const char* name : {"x", "y", "z"}) {
        auto* sub = new LayerObjectDraw(&document, name, kSide, kSide);
        ASSERT_EQ(document.InsertSubLayer(0, pathLayer->GetSubLayerCount(), sub, entry, true, nullptr, true), 0);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"base", "x", "y", "z"}));
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 3);
    // Writes each step as operation@index. Operation 1 takes a sub-layer out and 0 puts one in.
    // The unchecked cast holds only because the entry contains nothing but sub-layer edits.
    auto order = [](const KRArray<KRHistoryProc*>& steps) {
        std::vector<std::string> out;
        for (int i = 0; i < steps.GetCount(); i++) {
            auto* step = static_cast<EditSubLayerDocumentHistoryProc*>(steps[i]);
            out.push_back(std::to_string(step->operation) + "@" + std::to_string(step->subLayer));
        }
        return out;
    };
    // The highest index has to go first. If 1 were removed first, "y" and "z" would slide down and
    // index 3 would lie past the end.
    EXPECT_EQ(order(entry->undoSteps), (std::vector<std::string>{"1@3", "1@2", "1@1"}));
    EXPECT_EQ(order(entry->redoSteps), (std::vector<std::string>{"0@1", "0@2", "0@3"}));
    document.PushHistory(entry, true);

    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"base"}));
    // The last undo step names the sub-layer that was current before the entry.
    ASSERT_FALSE(document.selections.empty());
    EXPECT_EQ(document.selections.back(), "0,0");
    document.Redo(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"base", "x", "y", "z"}));
    // Redo ends on the last insert, so "z" at index 3 is selected again.
    EXPECT_EQ(document.selections.back(), "0,3");
}

TEST_F(SubLayerPrimitivesTest, RemovingBelowTheCurrentIndexLowersItAndTheLastOneLeavesNoneCurrent)
{
    AddSub("a", VMRect(), 0);
    AddSub("b", VMRect(), 0);
    AddSub("c", VMRect(), 0);
    pathLayer->SetCurrentSubLayer(2);
    // Removing "a" shifts "c" from index 2 to 1, and the current index follows it so that the same
    // sub-layer stays current.
    EXPECT_EQ(document.RemoveSubLayer(0, 0, nullptr, true, nullptr, false), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    // Index -1 removes the current sub-layer, here "c"; "b" is the only one left and becomes
    // current at 0.
    EXPECT_EQ(document.RemoveSubLayer(0, -1, nullptr, true, nullptr, false), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 0);
    EXPECT_EQ(document.RemoveSubLayer(0, -1, nullptr, true, nullptr, false), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), -1);
    // With nothing current, -1 no longer names a sub-layer and the call is refused.
    EXPECT_EQ(document.RemoveSubLayer(0, -1, nullptr, true, nullptr, false), -1);
}

// The removal names the edited path as the hit; its undo gives back the point edited on it.
TEST_F(SubLayerPrimitivesTest, RemovingTheEditedPathKeepsItsHitForTheUndo)
{
    AddSub("a", VMRect(), 0);
    pathLayer->InsertSubLayer(1, MakeStraightPath(document, "p", kSide, kSide, {{1, 1}, {8, 1}, {8, 8}}, nullptr));
    ASSERT_EQ(document.SelectSubLayer(0, 1, false, true, false, false, true), 0);
    document.keepSelectStatus = true;
    // The hit is on the third point, index 2, of the path. HitText prints layer, sub-layer, point
    // and kind, so this one reads "0,1,2,1".
    document.pathSelectStatus = PathHit(0, 1, 2, kPathHitInHandle);
    auto* entry = new KRHistoryData();
    ASSERT_EQ(document.RemoveSubLayer(0, 1, entry, true, nullptr, true), 0);
    document.PushHistory(entry, true);
    // A point of -1 means that no single point is hit any more; layer and sub-layer still name
    // where the path was.
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,1,-1,7");
    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "p"}));
    EXPECT_EQ(HitText(document.pathSelectStatus), "0,1,2,1");
}

// Each call breaks one condition: a layer that is not a path layer, a sub-layer index past the
// end, a null replacement, a layer that does not exist, and a path layer already rasterised.
TEST_F(SubLayerPrimitivesTest, PrimitivesRefuseWhatIsNotALivePathLayerOrASubLayer)
{
    AddSub("a", VMRect(0, 0, 2, 2), kRed);
    auto* raster = new LayerObjectDraw(&document, "r", kSide, kSide);
    raster->AddRef();
    document.layers.Add(raster);
    auto* object = new LayerObjectDraw(&document, "n", kSide, kSide);
    // The test keeps its own reference because both inserts are refused and the object never
    // enters a layer. The Release at the end drops it.
    object->AddRef();
    EXPECT_EQ(document.InsertSubLayer(1, 0, object, nullptr, true, nullptr, false), -1);
    EXPECT_EQ(document.RemoveSubLayer(0, 5, nullptr, true, nullptr, false), -1);
    EXPECT_EQ(document.ReplaceSubLayer(0, 0, nullptr, nullptr, true, nullptr, false), -1);
    EXPECT_EQ(document.InsertSubLayer(7, 0, object, nullptr, true, nullptr, false), -1);
    // Set only now, so that the refusals above have their own causes. Index 0 is valid here, which
    // leaves the flag as the reason for the -1.
    pathLayer->rasterised = 1;
    EXPECT_EQ(document.RemoveSubLayer(0, 0, nullptr, true, nullptr, false), -1);
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 1);
    object->Release();
}

TEST_F(SubLayerPrimitivesTest, ReplacingPutsTheNewObjectInPlaceAndUndoPutsTheOldOneBack)
{
    // The old square covers 0 to 4 and the new one 2 to 6, so pixel (0, 0) belongs to the old
    // object alone and (5, 5) to the new one alone.
    LayerObjectDraw* old = AddSub("old", VMRect(0, 0, 4, 4), kRed);
    auto* replacement = new LayerObjectDraw(&document, "new", kSide, kSide);
    replacement->GetBlock(VMRect(2, 2, 6, 6));
    replacement->ClearRect(VMRect(2, 2, 6, 6), kBlue);
    auto* entry = new KRHistoryData();
    ASSERT_EQ(document.ReplaceSubLayer(0, 0, replacement, entry, true, nullptr, false), 0);
    EXPECT_EQ(pathLayer->GetSubLayer(0), replacement);
    // The test asks for no recomposition itself, so the replacement must already have refreshed
    // the layer's pixels.
    EXPECT_TRUE(SamePixel(At(pathLayer, 5, 5), Colour(kBlue)));
    EXPECT_EQ(At(pathLayer, 0, 0).a, 0);
    document.PushHistory(entry, true);
    document.Undo();
    // Compares pointers: undo must bring back the very same object, so the history has to keep it
    // alive in the meantime.
    EXPECT_EQ(pathLayer->GetSubLayer(0), old);
    EXPECT_TRUE(SamePixel(At(pathLayer, 0, 0), Colour(kRed)));
    EXPECT_EQ(At(pathLayer, 5, 5).a, 0);
}

TEST_F(SubLayerPrimitivesTest, SelectingTakesTheCurrentSubLayerForANegativeLayerAndKeepsItForNone)
{
    for (const char* name : {"a", "b", "c"})
        AddSub(name, VMRect(), 0);
    pathLayer->SetCurrentSubLayer(1);
    // A negative layer makes the call ignore the given index. 5 is past the end of three
    // sub-layers, yet the call succeeds and stays on index 1.
    EXPECT_EQ(document.SelectSubLayer(-1, 5, false, true, true, false, true), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    EXPECT_EQ(document.editPathIndex.subLayer, 1);

    EXPECT_EQ(document.SelectSubLayer(0, -1, false, true, true, true, true), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    // Index 3 is one past the last of three.
    EXPECT_EQ(document.SelectSubLayer(0, 3, false, true, true, false, true), -1);
    // In this tool mode the same selection is refused or accepted depending on the fourth argument
    // alone, as the next two calls show.
    document.toolMode = 2;
    EXPECT_EQ(document.SelectSubLayer(0, 2, false, false, true, false, true), -1);
    EXPECT_EQ(document.SelectSubLayer(0, 2, false, true, true, false, true), 0);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 2);
}

TEST_F(SubLayerPrimitivesTest, SelectingAVisiblePathHoldsItAndLettingGoResetsNothingElse)
{
    auto* path = new PathObject(&document, "p", kSide, kSide);
    pathLayer->InsertSubLayer(0, path);
    AddSub("r", VMRect(), 0);
    ASSERT_EQ(document.SelectSubLayer(0, 0, false, true, false, false, true), 0);
    EXPECT_EQ(document.editPathObject, path);
    // One reference belongs to the layer and one to the document while it edits the path.
    // Selecting "r" must give the second one back.
    EXPECT_EQ(path->refCount, 2);
    ASSERT_EQ(document.SelectSubLayer(0, 1, false, true, false, false, true), 0);
    EXPECT_EQ(document.editPathObject, nullptr);
    EXPECT_EQ(path->refCount, 1);
}

TEST_F(SubLayerPrimitivesTest, RenameRecordRestoresTheOldNameAndNeedsItsBlock)
{
    AddSub("old name", VMRect(), 0);
    CommandDocumentHistoryProc* record = document.CreateRenameSubLayerRecord(0, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->command, 33214);
    // Eight characters of "old name" and the terminating zero.
    EXPECT_EQ(record->savedLength, 9);
    // The record never enters a history, so the test has to delete it.
    delete record;
    EXPECT_EQ(document.CreateRenameSubLayerRecord(0, 4), nullptr);
    // With no heap left the block for the old name cannot be allocated, and the caller gets null
    // instead of a record without a name.
    LimitHeapTo(0);
    EXPECT_EQ(document.CreateRenameSubLayerRecord(0, 0), nullptr);
}

// Recomposition: the pixels of the path layer (or the composite buffer) against what the
// sub-layers' opaque colours must give.
struct PixelRow {
    int x, y;
    uint32_t colour; // 0: transparent
};

// Checks a list of pixels either in a given layer or in the composite buffer. The target is not
// read when composite is true, so null may be passed for it.
class RecomposeTest : public SubLayerTest {
protected:
    void ExpectPixels(LayerObjectDraw* target, std::initializer_list<PixelRow> rows, bool composite = false)
    {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
            const KRPixel64 got = composite ? CompositeAt(row.x, row.y) : At(target, row.x, row.y);
            // For a transparent pixel only the alpha counts; its colour channels are not compared.
            if (row.colour == 0)
                EXPECT_EQ(got.a, 0) << Show(got);
            else
                EXPECT_TRUE(SamePixel(got, Colour(row.colour))) << Show(got);
        }
    }
    // Whole-layer recomposition as the primitives ask for it.
    int Recompose() { return document.UpdatePathLayerRect(0, nullptr, true, false, false, false, 0, nullptr, 0); }
};

TEST_F(RecomposeTest, AMaskedTopIsClippedByTheMiddleAndTheBottomIsDrawnWhole)
{
    // Sub-layers are stacked from index 0 at the top, so the one added first covers the later
    // ones.
    AddSub("top", VMRect(0, 0, 8, 8), kBlue)->maskWithBelow = 1;
    AddSub("middle", VMRect(2, 2, 5, 5), kGreen);
    AddSub("bottom", VMRect(4, 4, 8, 8), kRed);
    ASSERT_EQ(Recompose(), 0);
    // At (4, 4) all three overlap and blue wins. At (6, 6) blue is cut away because the middle
    // ends before 5, so red shows. At (7, 1) nothing is left.
    ExpectPixels(pathLayer, {{3, 3, kBlue}, {4, 4, kBlue}, {0, 0, 0}, {6, 6, kRed}, {7, 1, 0}});
}

TEST_F(RecomposeTest, TwoMaskedSubLayersAboveOneBaseAreBothClippedByTheBase)
{
    AddSub("a", VMRect(0, 0, 3, 8), kBlue)->maskWithBelow = 1;
    AddSub("b", VMRect(5, 0, 8, 8), kGreen)->maskWithBelow = 1;
    AddSub("base", VMRect(0, 0, 8, 4), kRed);
    ASSERT_EQ(Recompose(), 0);
    // "a" and "b" do not overlap, so blue at (1, 1) proves that "a" is clipped by the base and not
    // by its direct neighbour. (4, 1) lies in the gap between them and shows the base.
    ExpectPixels(pathLayer, {{1, 1, kBlue}, {1, 6, 0}, {6, 1, kGreen}, {6, 6, 0}, {4, 1, kRed}});
}

TEST_F(RecomposeTest, OnlyTheRectangleNamedIsRecomposed)
{
    AddSub("a", VMRect(0, 0, 8, 8), kBlue);
    ASSERT_EQ(document.UpdatePathLayerRect(0, nullptr, false, false, false, false, 0, nullptr, 0), 0);
    // Hiding the sub-layer changes no pixels by itself. After the left half is recomposed, (1, 1)
    // is empty while (6, 1) keeps its old blue.
    pathLayer->GetSubLayer(0)->visible = 0;
    const VMRect left(0, 0, 4, 8);
    ASSERT_EQ(document.UpdatePathLayerRect(0, &left, false, false, false, false, 0, nullptr, 0), 0);
    ExpectPixels(pathLayer, {{1, 1, 0}, {6, 1, kBlue}});
}

TEST_F(RecomposeTest, IndicesComposeTheNamedSubLayersIntoTheCompositeBufferEvenWhenHidden)
{
    AddSub("top", VMRect(0, 0, 8, 8), kBlue);
    AddSub("one", VMRect(0, 0, 4, 4), kGreen)->visible = 0;
    AddSub("two", VMRect(4, 4, 8, 8), kRed)->visible = 0;
    const int indices[] = {1, 2};
    const VMRect canvas(0, 0, kSide, kSide);
    // The sixth argument sends the result to the composite buffer, followed by the number of
    // indices and the indices. "top" is visible but not named, so (6, 1) stays empty, and the
    // layer itself gets no tiles.
    ASSERT_EQ(document.UpdatePathLayerRect(0, &canvas, false, false, false, true, 2, indices, 0), 0);
    ExpectPixels(nullptr, {{1, 1, kGreen}, {6, 6, kRed}, {6, 1, 0}}, true);
    EXPECT_EQ(pathLayer->GetTileCount(), 0);
}

TEST_F(RecomposeTest, AGroupComposesItsVisibleSubLayersWhileAHiddenChainBaseStillMasks)
{
    AddSub("top", VMRect(0, 0, 8, 2), kBlue, 3)->maskWithBelow = 1;
    AddSub("base", VMRect(0, 0, 4, 8), kRed, 0)->visible = 0;
    AddSub("low", VMRect(0, 4, 8, 8), kGreen, 3);
    AddSub("other", VMRect(0, 0, 8, 8), kYellow, 2);
    const VMRect canvas(0, 0, kSide, kSide);
    // Composes group 3. The hidden base still limits blue to x below 4, so (6, 1) is empty, but is
    // not drawn itself, so (1, 3) is empty too. "other" covers the whole canvas, so yellow would
    // show at any pixel if its group were mixed in.
    ASSERT_EQ(document.UpdatePathLayerRect(0, &canvas, false, false, false, true, 0, nullptr, 3), 0);
    ExpectPixels(nullptr, {{1, 1, kBlue}, {6, 1, 0}, {1, 3, 0}, {1, 5, kGreen}, {6, 6, kGreen}}, true);
}

TEST_F(RecomposeTest, NothingToComposeIsRefusedAndARasterisedLayerOnlyRefreshesTheWindow)
{
    AddSub("empty", VMRect(), 0);
    EXPECT_EQ(document.UpdatePathLayerRect(0, nullptr, false, false, false, false, 0, nullptr, 0), -1);
    EXPECT_EQ(pathLayer->GetTileCount(), 0);
    pathLayer->rasterised = 1;
    // Cleared so that the list below holds only what the next call causes.
    layerDialog.calls.clear();
    EXPECT_EQ(document.UpdatePathLayer(0, nullptr, true, true), 0);
    EXPECT_EQ(layerDialog.calls, (std::vector<std::string>{"UpdateBlendMode", "UpdateOpacity", "UpdateMaskCheck",
                                                           "UpdateProtectOpacityCheck"}));
    EXPECT_EQ(document.UpdatePathLayer(5, nullptr, true, true), 0);
}

TEST_F(RecomposeTest, RecompositionOutOfPixelMemoryReportsIt)
{
    AddSub("a", VMRect(0, 0, 8, 8), kBlue);
    // The limit comes after AddSub, so the sub-layer has its pixels and only the recomposition
    // runs out. Its result 2 is distinct from the -1 of a refusal.
    LimitHeapTo(0);
    EXPECT_EQ(Recompose(), 2);
}

// A path that failed to draw was reported as success, hiding a layer left partly drawn.
TEST_F(RecomposeTest, RebuildRecomposesWhatItGatheredAndReportsAPathThatFailedToDraw)
{
    pathLayer->InsertSubLayer(0, new PathObject(&document, "p", kSide, kSide));
    AddSub("r", VMRect(0, 0, 4, 4), kRed);
    // The drawing of the path now answers 2. The rebuild passes this on, but still composes "r",
    // as the red pixel shows.
    document.renderResult = 2;
    EXPECT_EQ(document.RebuildPathLayer(0, false, false), 2);
    ExpectPixels(pathLayer, {{1, 1, kRed}});
    // A -1 from the drawing does not count as a failure, so the rebuild answers 0.
    document.renderResult = -1;
    document.calls.clear();
    // Layer -1 is accepted, while layer 3 does not exist and is refused below. Only one drawing is
    // noted, since "r" holds pixels and has no path to draw.
    EXPECT_EQ(document.RebuildPathLayer(-1, true, false), 0);
    EXPECT_EQ(document.calls, std::vector<std::string>{"render 0"});
    EXPECT_EQ(document.RebuildPathLayer(3, true, false), -1);
}

} // namespace
