/*
 * Checks the layer bookkeeping of a DocumentWindow that has no window: default and unique names,
 * group numbers, inserting and selecting layers, and the modified mark set by a history entry.
 * Tests fill the layer list directly through AddNamed, then call one document method and read the
 * outcome from the document itself and from the calls recorded by layerDialog and preview.
 * References are counted by hand: the list owns one for each layer, which TearDown gives back, and
 * a test that keeps a layer of its own must release it too.
 */
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

namespace {

// Records the prologue's text commit, the one step of it a windowless document lets us observe.
class FrameDocument : public DocumentWindow {
public:
    void CommitTextEdit() override { textCommits++; }
    int textCommits = 0;
};

// Appends at the end, so indices follow the order of the calls. It goes around InsertLayer, which
// means no text commit, no dialog refresh and no change of currentLayer. The AddRef is the list's
// own reference, released in TearDown.
LayerObjectDraw* AddNamed(DocumentWindow& document, const char* name, int group = 0)
{
    auto* layer = new LayerObjectDraw(&document, name, 4, 4);
    layer->group = group;
    layer->AddRef();
    document.layers.Add(layer);
    return layer;
}

class LayerFrameTest : public AppTest {
protected:
    void TearDown() override
    {
        // The document is a member and outlives TearDown, so the list is emptied after the
        // releases and keeps no pointers to freed layers.
        for (int i = 0; i < document.layers.GetCount(); i++)
            document.layers[i]->Release();
        document.layers.RemoveAll();
        AppTest::TearDown();
    }
    FrameDocument document;
};

TEST(LayerNamesTest, DefaultNamesNeedABaseAndANonZeroNumberThatFits)
{
    // A sign is accepted as part of the number, so "+5" and "-3" pass. 2147483648 is one more than
    // a signed 32-bit integer holds and fails, as does the longer number; "レイヤー1" fails because
    // its text before the number is not a known base.
    const struct {
        const char* name;
        bool expected;
    } rows[] = {
        {"自由パス2", true},          {"自由パス", false},       {"自由パス0", false},
        {"自由パスa", false},         {"描画レイヤー+5", true},  {"シーンレイヤー-3", true},
        {"描画レイヤー12345678901", false}, {"描画レイヤー2147483648", false}, {"レイヤー1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DocumentWindow::IsDefaultLayerName(row.name), row.expected);
    }
}

TEST_F(LayerFrameTest, UniqueNameIsOneAboveTheHighestNumberOfLayersAndSubLayers)
{
    const char* base = "描画レイヤー";
    EXPECT_STREQ(document.MakeUniqueLayerName(base).GetData(), "描画レイヤー1");
    AddNamed(document, "描画レイヤー1");
    AddNamed(document, "描画レイヤー7");
    AddNamed(document, "x");
    AddNamed(document, "描画レイヤー-3");
    AddNamed(document, "描画レイヤー+5");
    AddNamed(document, "描画レイヤー12345678901");
    // The highest number that counts is 7, so the result is 8. The signed names give -3 and 5, "x"
    // lacks the base, and 12345678901 is too large to be taken as a number.
    EXPECT_STREQ(document.MakeUniqueLayerName(base).GetData(), "描画レイヤー8");

    auto* pathLayer = new LayerObjectPath(&document, "p", 4, 4);
    // The 9 exists just on a sub-layer, so a result of 10 shows that the search goes into path
    // layers.
    pathLayer->InsertSubLayer(-1, new PathObject(&document, "描画レイヤー9", 4, 4));
    pathLayer->AddRef();
    document.layers.Add(pathLayer);
    EXPECT_STREQ(document.MakeUniqueLayerName(base).GetData(), "描画レイヤー10");
}

// The highest number was kept in 32 bits, so one above the largest wrapped to a negative number.
TEST_F(LayerFrameTest, UniqueNameAfterTheLargest32BitNumberDoesNotWrap)
{
    AddNamed(document, "描画レイヤー2147483647");
    EXPECT_STREQ(document.MakeUniqueLayerName("描画レイヤー").GetData(), "描画レイヤー2147483648");
}

TEST_F(LayerFrameTest, GroupsCountOnlyPixelLayers)
{
    EXPECT_EQ(document.GetFreeLayerGroup(), 1);
    AddNamed(document, "a", 0);
    AddNamed(document, "b", 0);
    // Two layers carry 0, yet it is not shared: 0 means that a layer has no group.
    EXPECT_FALSE(document.IsGroupShared(0));
    EXPECT_EQ(document.GetFreeLayerGroup(), 1);

    // Out of order, so that finding a group restarts the scan.
    AddNamed(document, "c", 4);
    AddNamed(document, "d", 2);
    AddNamed(document, "e", 1);
    // With 4, 2 and 1 taken, the answer is the lowest gap, 3, and not one above the highest.
    EXPECT_EQ(document.GetFreeLayerGroup(), 3);
    EXPECT_FALSE(document.IsGroupShared(2));
    // A second layer with 2 turns that group into a shared one but leaves 3 as the lowest free
    // number.
    AddNamed(document, "f", 2);
    EXPECT_TRUE(document.IsGroupShared(2));
    EXPECT_EQ(document.GetFreeLayerGroup(), 3);
}

TEST_F(LayerFrameTest, InsertAtTheCurrentIndexLandsAboveItAndRefreshes)
{
    for (const char* name : {"0", "1", "2", "3"})
        AddNamed(document, name);
    document.currentLayer = 2;
    // The preview must be showing this document for the UpdateImage call expected below.
    preview.shownDocument = &document;
    auto* added = new LayerObjectDraw(&document, "new", 4, 4);
    added->AddRef(); // the command's own reference around the insertion

    // -1 stands for the current index. The new layer takes index 2, the old "2" moves to 3, and
    // currentLayer stays 2 and so now means the new layer.
    EXPECT_EQ(document.InsertLayer(-1, added, true, false), 0);
    EXPECT_EQ(document.layers.GetCount(), 5);
    EXPECT_EQ(document.layers[2], added);
    EXPECT_STREQ(document.layers[3]->GetName().GetData(), "2");
    EXPECT_EQ(document.currentLayer, 2);
    // One reference is the test's own and the other was taken by the list.
    EXPECT_EQ(added->refCount, 2);
    EXPECT_EQ(document.textCommits, 1);
    const std::vector<std::string> refresh = {"UpdateBlendMode", "UpdateOpacity", "UpdateMaskCheck",
                                              "UpdateProtectOpacityCheck", "RebuildList"};
    EXPECT_EQ(layerDialog.calls, refresh);
    EXPECT_EQ(preview.calls, std::vector<std::string>{"UpdateImage"});
    // Insertion records nothing: the calling command does.
    EXPECT_EQ(document.history.GetCount(), 0);
    added->Release();
}

TEST_F(LayerFrameTest, RefusedOrOffscreenInsertion)
{
    AddNamed(document, "0");
    preview.shownDocument = &document;
    auto* added = new LayerObjectDraw(&document, "new", 4, 4);
    added->AddRef();

    // A pointer operation in progress makes the insertion fail before anything happens: no commit,
    // no list change and no extra reference, so the same layer can be used again below.
    document.toolMode = 3;
    EXPECT_EQ(document.InsertLayer(0, added, true, false), -1);
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.textCommits, 0) << "the prologue ran for a refused command";
    EXPECT_EQ(added->refCount, 1);

    document.toolMode = -1;
    document.offscreen = 1;
    // Index 1 equals the number of layers, so this appends. The preview still shows the document,
    // yet an offscreen insertion must not touch the preview or the dialog.
    EXPECT_EQ(document.InsertLayer(1, added, true, false), 0);
    EXPECT_EQ(document.layers[1], added);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_TRUE(layerDialog.calls.empty());
    EXPECT_TRUE(preview.calls.empty());
    added->Release();
}

TEST_F(LayerFrameTest, SelectLayerRefusesUnlessToldNotToCommit)
{
    AddNamed(document, "0");
    AddNamed(document, "1");
    document.currentLayer = 0;
    document.toolMode = 5;
    EXPECT_EQ(document.SelectLayer(1, 1, 0, 1), -1);
    EXPECT_EQ(document.currentLayer, 0);
    EXPECT_TRUE(layerDialog.calls.empty());

    // noCommit: the caller has already run the prologue, or must not.
    EXPECT_EQ(document.SelectLayer(1, 0, 1, 1), 0);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(document.textCommits, 0);
    // Selecting leaves the set of layers unchanged, so unlike an insertion it expects no
    // RebuildList.
    const std::vector<std::string> refresh = {"UpdateBlendMode", "UpdateOpacity", "UpdateMaskCheck",
                                              "UpdateProtectOpacityCheck"};
    EXPECT_EQ(layerDialog.calls, refresh);
}

TEST_F(LayerFrameTest, SelectingAPathLayerMakesItsCurrentPathTheEditedOne)
{
    AddNamed(document, "0");
    auto* pathLayer = new LayerObjectPath(&document, "p", 4, 4);
    pathLayer->InsertSubLayer(-1, new PathObject(&document, "a", 4, 4));
    pathLayer->InsertSubLayer(-1, new PathObject(&document, "b", 4, 4));
    // Read back by index, so the test does not depend on where an insertion at -1 places the
    // sub-layer.
    LayerObject* first = pathLayer->GetSubLayer(0);
    LayerObject* second = pathLayer->GetSubLayer(1);
    pathLayer->SetCurrentSubLayer(1);
    pathLayer->AddRef();
    document.layers.Add(pathLayer);
    layerDialog.subLayerOption = 1;

    EXPECT_EQ(document.SelectLayer(1, 0, 0, 0), 0);
    EXPECT_EQ(document.editPathIndex.layer, 1);
    EXPECT_EQ(document.editPathIndex.subLayer, 1);
    EXPECT_EQ(document.editPathObject, second);
    // Includes the reference that editPathObject holds. Once the other path is edited, the count
    // must drop by exactly one.
    const int held = second->refCount;

    pathLayer->SetCurrentSubLayer(0);
    // Layer 1 is already current, so selecting it again must still pick up the changed sub-layer.
    EXPECT_EQ(document.SelectLayer(1, 0, 0, 0), 0);
    EXPECT_EQ(document.editPathObject, first);
    EXPECT_EQ(second->refCount, held - 1);
    // Gives back the reference held for editing before TearDown releases the layers, and clears
    // the pointer so that nothing uses it afterwards.
    document.editPathObject->Release();
    document.editPathObject = nullptr;
}

TEST_F(LayerFrameTest, PushMarksTheDocumentModifiedUnlessOffscreen)
{
    document.title = "t";
    // Builds a new entry for each push, since the test hands the pointer over and does not use it
    // again.
    auto makeEntry = [&] {
        auto* entry = new KRHistoryData();
        entry->redoSteps.Add(new CommandDocumentHistoryProc(&document, 32835, 0, 0, 0));
        return entry;
    };
    // Offscreen comes first, while history and the modified mark are still untouched, so the zeros
    // below show that the push left no trace.
    document.offscreen = 1;
    document.PushHistory(makeEntry(), true);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(document.modified, 0);

    document.offscreen = 0;
    document.PushHistory(makeEntry(), true);
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(document.modified, 1);
    // The star after the title is the visible sign of the modified mark.
    EXPECT_STREQ(document.GetWindowTitleText().GetData(), "t*");
    EXPECT_EQ(ToolBarState(32808), 1);
}

} // namespace
