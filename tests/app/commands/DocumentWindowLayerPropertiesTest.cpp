/*
 * Checks the commands that change a layer's properties, name, place or group, through their return
 * value, the layer's fields and the history. A command answers 0 when it changed something, -1
 * when it refused or had nothing to do, and 2 when memory ran out. Opacity and blend mode changes
 * that follow quickly on the same layer share one history entry, so many tests count entries and
 * set the clock, tick, by hand. Undo and Redo are then run to show what an entry really holds.
 */
#include <algorithm>
#include <string>

#include "LayerCommandFixture.h"
#include "app/document/DocumentHistoryCommands.h"

namespace {

class LayerPropertiesTest : public LayerCommandTest {
protected:
    // Four layers, top first: "0", "1", "2", "3".
    void PushFour()
    {
        // Each push lands on top, so the names go in backwards and every layer ends up named after
        // its index.
        for (const char* name : {"3", "2", "1", "0"})
            Push(name);
    }
};

TEST_F(LayerPropertiesTest, QuickOpacityChangesFoldIntoOneEntry)
{
    PushFour();
    tick = 1000;
    ASSERT_EQ(document.SetLayerOpacity(1, 80, false), 0);
    tick = 3000;
    ASSERT_EQ(document.SetLayerOpacity(1, 60, false), 0);
    tick = 5900; // still within 5000 ms of the first push: the series is timed from its start
    ASSERT_EQ(document.SetLayerOpacity(1, 40, false), 0);
    EXPECT_EQ(document.layers[1]->opacity, 40);
    EXPECT_EQ(document.history.GetCount(), 1);

    // The one entry spans the whole series: undo goes from 40 straight to the 100 before the first
    // change, not to 60 or 80.
    document.Undo();
    EXPECT_EQ(document.layers[1]->opacity, 100);
    document.Redo(false);
    EXPECT_EQ(document.layers[1]->opacity, 40);
}

TEST_F(LayerPropertiesTest, ASeriesBackToItsStartLeavesNoEntry)
{
    PushFour();
    tick = 1000;
    ASSERT_EQ(document.SetLayerBlendMode(0, 3, false), 0);
    EXPECT_TRUE(document.modified);
    // Mode 0 is where the series began, so the folded entry would change nothing. It is removed,
    // and the document counts as unmodified again.
    ASSERT_EQ(document.SetLayerBlendMode(0, 0, false), 0);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_FALSE(document.modified);
    EXPECT_EQ(document.layers[0]->blendMode, 0);
}

TEST_F(LayerPropertiesTest, ChangesThatStartANewEntry)
{
    // Each row makes a first change, blend mode 3 on layer 0, and then a second one that differs
    // in a single respect. Command 112 stands for the blend mode and 111 for the opacity. Two
    // entries mean the second change was not folded into the first.
    const struct {
        const char* name;
        int command; // of the second change
        int layer;
        int value;
        DWORD delay;
        // After an undo the count is 1 as well, because the undone entry does not stay beside the
        // new one.
        bool undoFirst;
        int entries; // after the second change
    } rows[] = {
        {"6000 ms later", 112, 0, 5, 6000, false, 2},
        {"another layer", 112, 1, 5, 10, false, 2},
        {"another property", 111, 0, 50, 10, false, 2},
        {"after an undo", 112, 0, 5, 10, true, 1},
        {"the same layer and property in time", 112, 0, 5, 10, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one document, so each starts with an empty history and a new image;
        // otherwise the entries of earlier rows would be counted too.
        document.ClearDocument();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        PushFour();
        tick = 100000;
        ASSERT_EQ(document.SetLayerBlendMode(0, 3, false), 0);
        if (row.undoFirst)
            document.Undo();
        // 6000 ms is past the 5000 ms a series may last, while 10 ms is well inside it, so in the
        // other rows time cannot be the reason for a new entry.
        tick += row.delay;
        const int result = row.command == 112 ? document.SetLayerBlendMode(row.layer, row.value, false)
                                              : document.SetLayerOpacity(row.layer, row.value, false);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(document.history.GetCount(), row.entries);
        EXPECT_EQ(document.history.position, 0);
    }
}

TEST_F(LayerPropertiesTest, FlagValuesAndRefusedValues)
{
    PushFour();
    // -1 flips a flag: a visible layer becomes hidden here, and the opacity protection below goes
    // from off to on. Other values are set as they are, with any nonzero one stored as 1, as the
    // edit lock's 5 shows.
    EXPECT_EQ(document.SetLayerVisible(0, -1, false), 0);
    EXPECT_EQ(document.layers[0]->visible, 0);
    EXPECT_EQ(document.SetLayerVisible(1, 1, false), -1) << "already visible";
    EXPECT_EQ(document.SetLayerEditLock(1, 5, false), 0);
    EXPECT_EQ(document.layers[1]->editDisabled, 1);
    EXPECT_EQ(document.SetLayerMaskWithBelow(1, 1, false), 0);
    EXPECT_EQ(document.SetLayerProtectOpacity(1, -1, false), 0);
    EXPECT_EQ(document.layers[1]->protectOpacity, 1);
    const int entries = document.history.GetCount();

    // A record replays whatever it holds: a mode past the tables must be refused here.
    EXPECT_EQ(document.SetLayerBlendMode(2, 14, false), -1);
    // Refused whichever way the last argument is set.
    EXPECT_EQ(document.SetLayerBlendMode(2, 14, true), -1);
    EXPECT_EQ(document.SetLayerBlendMode(2, -1, false), -1);
    EXPECT_EQ(document.SetLayerOpacity(2, 101, false), -1);
    EXPECT_EQ(document.SetLayerOpacity(2, -1, false), -1);
    // Mode 13 is the highest accepted and opacity 0 the lowest. They go to different layers, so
    // they cannot fold, and exactly two entries are added after all the refusals.
    EXPECT_EQ(document.SetLayerBlendMode(2, 13, false), 0);
    EXPECT_EQ(document.SetLayerOpacity(3, 0, false), 0);
    EXPECT_EQ(document.layers[2]->blendMode, 13);
    EXPECT_EQ(document.layers[3]->opacity, 0);
    EXPECT_EQ(document.history.GetCount(), entries + 2);
}

TEST_F(LayerPropertiesTest, ReplayedOpacityUpdatesTheSliderTheUserDidNotTouch)
{
    PushFour();
    // A direct change makes no call to the layer dialog; the undo does, as the slider would
    // otherwise go on showing 70. The call is searched for anywhere in the list, as a replay may
    // make others.
    ASSERT_EQ(document.SetLayerOpacity(0, 70, false), 0);
    EXPECT_TRUE(layerDialog.calls.empty()) << "the slider made the change itself";
    document.Undo();
    EXPECT_NE(std::find(layerDialog.calls.begin(), layerDialog.calls.end(), "UpdateOpacity"), layerDialog.calls.end());
}

TEST_F(LayerPropertiesTest, OtherLayersAreShownWhenAllAreHiddenElseTheVisibleOnesHidden)
{
    PushFour();
    // Layer 2 is hidden beforehand, so the first call finds a mix. Some others are still visible,
    // so it hides layers 1 and 3 and records only those two.
    document.layers[2]->visible = 0;
    const KRArray<int> none;

    ASSERT_EQ(document.SetOtherLayersVisible(0, none, false, false), 0);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(document.layers[i]->visible, 0) << i;
    EXPECT_EQ(document.layers[0]->visible, 1);

    document.Undo();
    EXPECT_EQ(document.layers[1]->visible, 1);
    EXPECT_EQ(document.layers[2]->visible, 0) << "only the changed layers are restored";
    EXPECT_EQ(document.layers[3]->visible, 1);
    document.Redo(false);

    // Now all the others are hidden, so the same call shows them, including layer 2, which was
    // hidden before the test's first call.
    ASSERT_EQ(document.SetOtherLayersVisible(0, none, false, false), 0);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(document.layers[i]->visible, 1) << i;
    EXPECT_EQ(document.history.GetCount(), 2);

    document.ClearDocument();
    ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
    // With a single layer there are no others to show or hide, so the command refuses.
    Push("alone");
    EXPECT_EQ(document.SetOtherLayersVisible(0, none, false, false), -1);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(LayerPropertiesTest, RenameKeepsNamesUpTo60BytesInTheHeap)
{
    PushFour();
    const std::string sixty(60, 'n');
    // 61 bytes are one too many and are refused before anything is recorded; exactly 60 are kept
    // whole through undo and redo.
    EXPECT_EQ(document.RenameLayer(1, KRString((sixty + "x").c_str()), false), -1);
    EXPECT_EQ(document.history.GetCount(), 0);
    ASSERT_EQ(document.RenameLayer(1, KRString(sixty.c_str()), false), 0);
    EXPECT_EQ(NameAt(1), sixty);
    document.Undo();
    EXPECT_EQ(NameAt(1), "1");
    document.Redo(false);
    EXPECT_EQ(NameAt(1), sixty);

    // "sky" is short enough, so only the memory can fail. The answer is 2, and neither the name
    // nor the history has changed.
    LimitHeapTo(0);
    EXPECT_EQ(document.RenameLayer(2, KRString("sky"), false), 2);
    EXPECT_EQ(NameAt(2), "2");
    EXPECT_EQ(document.history.GetCount(), 1);
}

TEST_F(LayerPropertiesTest, MovedLayerBecomesCurrentAndUndoMovesItBack)
{
    PushFour();
    LayerObject* moved = document.layers[2];
    // The first argument is the destination and the second the source: the layer at 2 goes to 0,
    // giving the order 2, 0, 1, 3.
    ASSERT_EQ(document.MoveLayer(0, 2, false), 0);
    EXPECT_EQ(document.layers[0], moved);
    EXPECT_EQ(NameAt(1), "0");
    EXPECT_EQ(NameAt(3), "3");
    EXPECT_EQ(document.currentLayer, 0);
    // Moving a layer onto its own place does nothing, and index 4 is past the last of four layers;
    // both answer -1.
    EXPECT_EQ(document.MoveLayer(0, 0, false), -1);
    EXPECT_EQ(document.MoveLayer(4, 0, false), -1);

    document.Undo();
    EXPECT_EQ(document.layers[2], moved);
    EXPECT_EQ(NameAt(0), "0");
    EXPECT_EQ(document.currentLayer, 2);
}

TEST_F(LayerPropertiesTest, GroupingWithAnUngroupedCurrentLayerGroupsBothInTwoEntries)
{
    PushFour();
    // Written straight into the field, so it leaves no history entry. It takes group 1, which
    // makes 2 the smallest free number.
    static_cast<LayerObjectDraw*>(document.layers[3])->group = 1;
    document.currentLayer = 0;

    ASSERT_EQ(document.SetLayerGroup(1, -1, -1, false), 0);
    EXPECT_EQ(document.layers[0]->GetGroup(), 2) << "the smallest free group";
    EXPECT_EQ(document.layers[1]->GetGroup(), 2);
    EXPECT_EQ(document.history.GetCount(), 2);

    // Layer 1 is already in the current layer's group, so the same call takes it out. Layer 0
    // keeps group 2 although it is now alone in it.
    ASSERT_EQ(document.SetLayerGroup(1, -1, -1, false), 0);
    EXPECT_EQ(document.layers[1]->GetGroup(), 0) << "grouping again leaves the group";
    EXPECT_EQ(document.layers[0]->GetGroup(), 2);
    EXPECT_EQ(document.history.GetCount(), 3);

    document.currentLayer = 1;
    EXPECT_EQ(document.SetLayerGroup(1, -1, -1, false), -1) << "an ungrouped layer is not grouped with itself";
    document.currentLayer = 0;

    ASSERT_EQ(document.SetLayerGroup(2, -1, -1, false), 0);
    EXPECT_EQ(document.layers[2]->GetGroup(), 2) << "joins the current layer's group";

    // The four entries come off in reverse: layer 2 joining, layer 1 leaving, layer 0 joining,
    // layer 1 joining. When two layers were grouped at once, layer 1 was therefore recorded before
    // the current layer.
    document.Undo();
    document.Undo();
    EXPECT_EQ(document.layers[1]->GetGroup(), 2);
    document.Undo();
    EXPECT_EQ(document.layers[0]->GetGroup(), 0);
    EXPECT_EQ(document.layers[1]->GetGroup(), 2);
    document.Undo();
    EXPECT_EQ(document.layers[1]->GetGroup(), 0);
}

} // namespace
