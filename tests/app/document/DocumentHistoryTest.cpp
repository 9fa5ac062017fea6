/*
 * Tests how a document's undo history stores, runs, merges and drops entries, using a document
 * window whose edit methods only write down their arguments. PushHistory takes an entry with an
 * undo list and a redo list, Undo and Redo run those lists, and the tests compare what is left in
 * g_log, doc.calls, the preview, the tool bar messages and the message boxes. Several records copy
 * the tool mode, brush, samples or pixels of the document when they are constructed, so that state
 * is set first and deliberately changed afterwards. Pixel, reference count and path fill tests
 * work on real layer objects with a single sub-layer.
 */
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"

namespace {

// Shared by all LogStep objects and outlives a single test, so SetUp empties it; a test that loops
// over rows has to empty it again itself before reading front() or back().
std::vector<std::string> g_log;

// A record that logs its name when run and answers as told; counts its deletion.
class LogStep : public DocumentHistoryProc {
public:
    // The name is copied into a std::string, so a temporary's c_str() may be passed, as the push
    // loop does with "u" plus a number. A false result makes the step behave like a failing
    // record.
    LogStep(const char* name, bool result = true, int* deleted = nullptr)
        : DocumentHistoryProc(nullptr), name(name), result(result), deleted(deleted)
    {
    }
    // Counting in the destructor shows that history really deletes the steps of a dropped entry
    // and does not merely unlink them.
    ~LogStep() override
    {
        if (deleted)
            ++*deleted;
    }
    bool Execute(void* context, int) override
    {
        // Logged before the result is returned, so a failing step still leaves its name and is the
        // last one in the log when its list stops there.
        g_log.push_back(name);
        // The context is null when a list is run through RunSteps with nullptr, and a step whose
        // area was not set must not report one. Only steps given an area by their test contribute
        // to the region to be redrawn.
        if (area.IsSet() && context)
            static_cast<DocumentHistoryContext*>(context)->AddArea(area);
        return result;
    }
    std::string name;
    bool result;
    int* deleted;
    VMRect area;
};

// Either argument may be null, which leaves that list empty. An entry that is pushed passes to the
// history; one run through UndoHistoryData stays with the test, which deletes it.
KRHistoryData* Entry(KRHistoryProc* undo, KRHistoryProc* redo)
{
    return new KRHistoryData(undo, redo);
}

// Takes 64 bits so that bools, ints, held values and unsigned colours share one format. The colour
// 0xFF00FF00 prints as 4278255360 and not as a negative number, and true prints as 1.
std::string Num(int64_t v)
{
    return std::to_string(v);
}
// Building a std::string from a null pointer is undefined, so a string without data is written as
// empty text.
std::string Text(const KRString& s)
{
    return s.GetData() ? s.GetData() : "";
}
// Only the length of an index list is recorded: two paths give "n2" and an empty list "n0". The
// values inside the list are therefore not checked by tests that compare this text.
std::string Count(const KRArrayBase<int>& a)
{
    return "n" + std::to_string(a.GetCount());
}
// Prints the unique id and not the address, so a test can build the expected text from the object
// it pushed. A LayerObjectDraw pointer also lands here, because conversion to a base class ranks
// above conversion to void pointer.
std::string Ptr(const LayerObject* p)
{
    return p ? "L" + std::to_string(p->uniqueId) : "null";
}
// Taken by pointers to types other than layers, such as entries, areas and text data. Only null or
// not null matters for these, since an address differs from run to run.
std::string Ptr(const void* p)
{
    return p ? "P" : "null";
}

// A document whose replayed methods record their arguments.
class RecordingDocument : public DocumentWindow {
public:
    // Every replayed method ends here, so one string per call shows both the arguments and the
    // order of the calls. The returned answer lets a test play a document that refuses the edit
    // without changing anything else.
    int Record(const char* name, const std::string& args)
    {
        calls.push_back(std::string(name) + "(" + args + ")");
        return answer;
    }
    // The final flag tells the method that the call comes from history. Replaying a move from 1 to
    // 2 is recorded as "MoveLayer(1,2,1)", where the last 1 is that flag.
    int MoveLayer(int index, int target, bool fromHistory) override { return Record("MoveLayer", Num(index) + "," + Num(target) + "," + Num(fromHistory)); }
    int SetLayerOpacity(int index, int opacity, bool fromHistory) override { return Record("SetLayerOpacity", Num(index) + "," + Num(opacity) + "," + Num(fromHistory)); }
    int SetLayerBlendMode(int index, int mode, bool fromHistory) override { return Record("SetLayerBlendMode", Num(index) + "," + Num(mode) + "," + Num(fromHistory)); }
    int SetLayerMaskWithBelow(int index, int on, bool fromHistory) override { return Record("SetLayerMaskWithBelow", Num(index) + "," + Num(on) + "," + Num(fromHistory)); }
    int SetLayerProtectOpacity(int index, int on, bool fromHistory) override { return Record("SetLayerProtectOpacity", Num(index) + "," + Num(on) + "," + Num(fromHistory)); }
    int SetLayerEditLock(int index, int on, bool fromHistory) override { return Record("SetLayerEditLock", Num(index) + "," + Num(on) + "," + Num(fromHistory)); }
    int SetLayerVisible(int index, int on, bool fromHistory) override { return Record("SetLayerVisible", Num(index) + "," + Num(on) + "," + Num(fromHistory)); }
    // The states are reduced to their count, so a record without a saved block shows up as "n0"
    // between the index and the show flag.
    int SetOtherLayersVisible(int index, const KRArray<int>& states, bool show, bool fromHistory) override { return Record("SetOtherLayersVisible", Num(index) + "," + Count(states) + "," + Num(show) + "," + Num(fromHistory)); }
    int SetLayerGroup(int index, int group, int mode, bool fromHistory) override { return Record("SetLayerGroup", Num(index) + "," + Num(group) + "," + Num(mode) + "," + Num(fromHistory)); }
    int SetSubLayerBlendMode(int index, int subLayer, int mode, bool fromHistory) override { return Record("SetSubLayerBlendMode", Num(index) + "," + Num(subLayer) + "," + Num(mode) + "," + Num(fromHistory)); }
    int SetSubLayerOpacity(int index, int subLayer, int opacity, bool fromHistory) override { return Record("SetSubLayerOpacity", Num(index) + "," + Num(subLayer) + "," + Num(opacity) + "," + Num(fromHistory)); }
    int SetSubLayerMaskWithBelow(int index, int subLayer, int on, bool fromHistory) override { return Record("SetSubLayerMaskWithBelow", Num(index) + "," + Num(subLayer) + "," + Num(on) + "," + Num(fromHistory)); }
    int SetSubLayerProtectOpacity(int index, int subLayer, int on, bool fromHistory) override { return Record("SetSubLayerProtectOpacity", Num(index) + "," + Num(subLayer) + "," + Num(on) + "," + Num(fromHistory)); }
    int RenameLayer(int index, const KRString& name, bool fromHistory) override { return Record("RenameLayer", Num(index) + "," + Text(name) + "," + Num(fromHistory)); }
    int RenameSubLayer(int index, int subLayer, const KRString& name, bool fromHistory) override { return Record("RenameSubLayer", Num(index) + "," + Num(subLayer) + "," + Text(name) + "," + Num(fromHistory)); }
    int InsertLayer(int index, LayerObject* layer, bool select, bool fromHistory) override { return Record("InsertLayer", Num(index) + "," + Ptr(layer) + "," + Num(select) + "," + Num(fromHistory)); }
    // The history flag is the second argument here and not the last. In "DeleteLayer(2,1,1,1)" the
    // values are index 2, from history, select 1 and keepObject 1, so mixing up the order would be
    // easy to miss.
    int DeleteLayer(int index, bool fromHistory, int select, bool keepObject) override { return Record("DeleteLayer", Num(index) + "," + Num(fromHistory) + "," + Num(select) + "," + Num(keepObject)); }
    // The layer goes through the overload that prints its id, while the entry and the area print
    // as "P" or "null". A replayed insertion without an area reads
    // "InsertSubLayer(1,2,L7,null,1,null,0)" for a layer with id 7.
    int InsertSubLayer(int index, int subLayer, LayerObject* layer, KRHistoryData* entry, bool refresh, const VMRect* area, bool select) override { return Record("InsertSubLayer", Num(index) + "," + Num(subLayer) + "," + Ptr(layer) + "," + Ptr(entry) + "," + Num(refresh) + "," + Ptr(area) + "," + Num(select)); }
    int DeleteSubLayer(int index, int subLayer, bool fromHistory) override { return Record("DeleteSubLayer", Num(index) + "," + Num(subLayer) + "," + Num(fromHistory)); }
    int SelectSubLayer(int index, int subLayer) override { return Record("SelectSubLayer", Num(index) + "," + Num(subLayer)); }
    int SelectLayer(int index, int a, int b, int c) override { return Record("SelectLayer", Num(index) + "," + Num(a) + "," + Num(b) + "," + Num(c)); }
    int MergeLayerDown(int index, int64_t held, bool fromHistory) override { return Record("MergeLayerDown", Num(index) + "," + Num(held) + "," + Num(fromHistory)); }
    int MergeSubLayerDown(int index, int subLayer, int64_t held, bool fromHistory) override { return Record("MergeSubLayerDown", Num(index) + "," + Num(subLayer) + "," + Num(held) + "," + Num(fromHistory)); }
    int MergeLayers(bool visibleOnly, int64_t held, bool fromHistory) override { return Record("MergeLayers", Num(visibleOnly) + "," + Num(held) + "," + Num(fromHistory)); }
    int MergeSubLayers(int index, bool visibleOnly, int64_t held, bool fromHistory) override { return Record("MergeSubLayers", Num(index) + "," + Num(visibleOnly) + "," + Num(held) + "," + Num(fromHistory)); }
    int DiscardSubLayers(int index, bool fromHistory) override { return Record("DiscardSubLayers", Num(index) + "," + Num(fromHistory)); }
    int SetTextData(int index, int subLayer, TextData* data, bool fromHistory) override { return Record("SetTextData", Num(index) + "," + Num(subLayer) + "," + Ptr(data) + "," + Num(fromHistory)); }
    int SetTextTransform(int index, int subLayer, TextTransform* transform, bool render, bool fromHistory) override { return Record("SetTextTransform", Num(index) + "," + Num(subLayer) + "," + Ptr(transform) + "," + Num(render) + "," + Num(fromHistory)); }
    int SetTextRasterized(int index, int subLayer, bool rasterized, bool flag, bool fromHistory) override { return Record("SetTextRasterized", Num(index) + "," + Num(subLayer) + "," + Num(rasterized) + "," + Num(flag) + "," + Num(fromHistory)); }
    int RevertToTextLayer(int index, int subLayer, bool fromHistory) override { return Record("RevertToTextLayer", Num(index) + "," + Num(subLayer) + "," + Num(fromHistory)); }
    int RevertTextTransform(int index, int subLayer, bool fromHistory) override { return Record("RevertTextTransform", Num(index) + "," + Num(subLayer) + "," + Num(fromHistory)); }
    int RevertTextPosition(int index, int subLayer, bool fromHistory) override { return Record("RevertTextPosition", Num(index) + "," + Num(subLayer) + "," + Num(fromHistory)); }
    int SetPathLayerRasterized(int index, bool rasterized, bool flag, bool fromHistory) override { return Record("SetPathLayerRasterized", Num(index) + "," + Num(rasterized) + "," + Num(flag) + "," + Num(fromHistory)); }
    int SetPathObjectRasterized(int index, int subLayer, bool rasterized, bool flag, bool fromHistory) override { return Record("SetPathObjectRasterized", Num(index) + "," + Num(subLayer) + "," + Num(rasterized) + "," + Num(flag) + "," + Num(fromHistory)); }
    int RevertPathLayer(int index, bool fromHistory) override { return Record("RevertPathLayer", Num(index) + "," + Num(fromHistory)); }
    int RevertPathObject(int index, int subLayer, bool fromHistory) override { return Record("RevertPathObject", Num(index) + "," + Num(subLayer) + "," + Num(fromHistory)); }
    int SelectAll(bool fromHistory) override { return Record("SelectAll", Num(fromHistory)); }
    int Deselect(bool fromHistory) override { return Record("Deselect", Num(fromHistory)); }
    int InvertSelection(bool fromHistory) override { return Record("InvertSelection", Num(fromHistory)); }
    int BlurSelection(int amount, bool fromHistory) override { return Record("BlurSelection", Num(amount) + "," + Num(fromHistory)); }
    int ShrinkSelection(int amount, bool fromHistory) override { return Record("ShrinkSelection", Num(amount) + "," + Num(fromHistory)); }
    int ExpandSelection(int amount, bool fromHistory) override { return Record("ExpandSelection", Num(amount) + "," + Num(fromHistory)); }
    int SelectByLayerOpacity(int index, int subLayer, int combine, bool fromHistory) override { return Record("SelectByLayerOpacity", Num(index) + "," + Num(subLayer) + "," + Num(combine) + "," + Num(fromHistory)); }
    int CutOrCopy(int index, int subLayer, bool cut, bool fromHistory) override { return Record("CutOrCopy", Num(index) + "," + Num(subLayer) + "," + Num(cut) + "," + Num(fromHistory)); }
    int EraseSelection(int index, int subLayer, bool flag, bool fromHistory) override { return Record("EraseSelection", Num(index) + "," + Num(subLayer) + "," + Num(flag) + "," + Num(fromHistory)); }
    // A missing sample list prints -1, which keeps it apart from an empty one. The foreground
    // colour is read at the moment of the call, so the text shows which colour was in force during
    // the replay and not the one set before or after it.
    int ReplayStroke(KRHeapArray<TabletStatus>* s, KRHistoryData* e) override
    {
        return Record("ReplayStroke", Num(s ? s->GetCount() : -1) + "," + Num(foreColor) + "," + Ptr(e));
    }
    // The entry is printed because a fill replayed after a redraw receives the entry it belongs
    // to, while the colour is again the one in force during the call.
    int FloodFill(KRHistoryData* e) override { return Record("FloodFill", Num(foreColor) + "," + Ptr(e)); }
    int UpdateTextLayer(int layer, int sub) override { return Record("UpdateTextLayer", Num(layer) + "," + Num(sub)); }
    int MovePathObjects(int layer, const KRArrayBase<int>& paths, int command, bool flag, int value) override
    {
        return Record("MovePathObjects", Num(layer) + "," + Count(paths) + "," + Num(command) + "," + Num(flag) + "," +
                                             Num(value));
    }
    int SetPathObjectsVisible(int layer, const KRArrayBase<int>& paths, bool flag) override
    {
        return Record("SetPathObjectsVisible", Num(layer) + "," + Count(paths) + "," + Num(flag));
    }
    // The area pointer is cast to a void pointer to name the overload that prints only "P" or
    // "null".
    int RemoveSubLayer(int layer, int sub, KRHistoryData* e, bool refresh, const VMRect* area) override
    {
        return Record("RemoveSubLayer", Num(layer) + "," + Num(sub) + "," + Ptr(e) + "," + Num(refresh) + "," +
                                            Ptr(static_cast<const void*>(area)));
    }
    int ReplaceSubLayer(int layer, int sub, LayerObject* o, KRHistoryData* e, bool refresh, const VMRect* area) override
    {
        return Record("ReplaceSubLayer", Num(layer) + "," + Num(sub) + "," + Ptr(o) + "," + Ptr(e) + "," +
                                             Num(refresh) + "," + Ptr(static_cast<const void*>(area)));
    }
    // Keeps a list that was not passed, "null", apart from one that was passed empty, "n0". One
    // template serves the point, index and command lists of the control point edits.
    template <class T>
    static std::string List(const KRArray<T>* list)
    {
        return list ? "n" + std::to_string(list->GetCount()) : "null";
    }
    // The four control point methods take the same arguments apart from the type of their list, so
    // the list arrives here already as text. With two points, rebuild on, render off, no area and
    // value 7 the result is "1,2,n2,1,0,null,7".
    std::string PathArgs(int layer, int path, const std::string& list, bool rebuild, bool render, const VMRect* area,
                         int value)
    {
        return Num(layer) + "," + Num(path) + "," + list + "," + Num(rebuild) + "," + Num(render) + "," +
               Ptr(static_cast<const void*>(area)) + "," + Num(value);
    }
    int InsertPathCP(int layer, int path, const KRArray<PathCPDataHist>* points, bool rebuild, bool render,
                     const VMRect* area, int value) override
    {
        return Record("InsertPathCP", PathArgs(layer, path, List(points), rebuild, render, area, value));
    }
    int RemovePathCP(int layer, int path, const KRArray<PathCPIndexHist>* indexes, bool rebuild, bool render,
                     const VMRect* area, int value) override
    {
        return Record("RemovePathCP", PathArgs(layer, path, List(indexes), rebuild, render, area, value));
    }
    int SetPathCP(int layer, int path, const KRArray<PathCPDataHist>* points, bool rebuild, bool render,
                  const VMRect* area, int value) override
    {
        return Record("SetPathCP", PathArgs(layer, path, List(points), rebuild, render, area, value));
    }
    int SetPathCPCommand(int layer, int path, const KRArray<PathCPCommandHist>* commands, bool rebuild, bool render,
                         const VMRect* area, int value) override
    {
        return Record("SetPathCPCommand", PathArgs(layer, path, List(commands), rebuild, render, area, value));
    }
    int RenderPath(int layer, int sub, int mode, const VMRect* area, int option) override
    {
        return Record("RenderPath", Num(layer) + "," + Num(sub) + "," + Num(mode) + "," +
                                        Ptr(static_cast<const void*>(area)) + "," + Num(option));
    }
    // The status is flattened to layer, path and point. A point that was not set prints as -1, so
    // selecting path 3 of layer 0 with rendering reads "SetPathSelectStatus(0,3,-1,1)".
    int SetPathSelectStatus(const PathSelectStatus& status, bool render) override
    {
        return Record("SetPathSelectStatus",
                      Num(status.layer) + "," + Num(status.subLayer) + "," + Num(status.point) + "," + Num(render));
    }
    // Grows over the whole test; a test that compares the full list more than once clears it
    // before the next replay.
    std::vector<std::string> calls;
    // What the recorded methods return: 0 for success and a positive number for a refusal. The
    // records treat it differently: a plain command still succeeds on a positive answer, while
    // path and sub-layer edits fail on 16, 2 or -1.
    int answer = 0;
};

// Gives each test its own recording document, because googletest builds a new fixture object per
// test. State that lives outside the fixture, such as g_log, has to be reset by SetUp.
class DocumentHistoryTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        g_log.clear();
        // The image must exist before the tests add layers or replay pixels; its size of 16 by 16
        // is what the pixel loops and the whole-canvas area expect. A failed ASSERT leaves SetUp
        // at once.
        ASSERT_TRUE(GiveImage(doc, 16, 16));
        doc.history.SetLimit(30);
        // The tests of the modified flag compare the window title with this name, with and without
        // the star behind it.
        doc.title = "a.ov2";
    }
    void TearDown() override
    {
        // The document gives up its layers and history while the base fixture is still up, as the
        // records and layers in it were made on top of that fixture.
        doc.ClearDocument();
        AppTest::TearDown();
    }
    RecordingDocument doc;
};

TEST_F(DocumentHistoryTest, PushKeepsTheLimitEndsTheRedoChainAndDropsEmptyEntries)
{
    // With a limit of 5, the sixth push drops the oldest entry, so one deletion is counted.
    // Entries count from the newest, and position is the number of entries undone so far.
    doc.history.SetLimit(5);
    int deleted = 0;
    for (int i = 0; i < 6; i++)
        doc.PushHistory(Entry(new LogStep(("u" + std::to_string(i)).c_str(), true, &deleted), nullptr), true);
    EXPECT_EQ(doc.history.GetCount(), 5);
    EXPECT_EQ(deleted, 1);
    // Two undos leave u5 and u4 as the redoable entries. The next push deletes both before adding
    // its own: 5 - 2 + 1 gives 4 entries, the deletion count goes from 1 to 3, and position
    // returns to 0, which also turns the redo button off.
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(g_log, (std::vector<std::string>{"u5", "u4"}));
    EXPECT_EQ(ToolBarState(kCommandRedo), 1);
    doc.PushHistory(Entry(new LogStep("new"), nullptr), true);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(doc.history.GetCount(), 4);
    EXPECT_EQ(doc.history.position, 0);
    EXPECT_EQ(ToolBarState(kCommandRedo), 0);

    // An entry with nothing in it is deleted and leaves history and flag alone.
    doc.modified = 0;
    // Messages pile up over the test, so the count before the push is kept and compared afterwards
    // to show that an empty entry causes no tool bar update at all.
    const size_t messages = ToolBarMessages().size();
    doc.PushHistory(Entry(nullptr, nullptr), true);
    EXPECT_EQ(doc.history.GetCount(), 4);
    EXPECT_EQ(doc.modified, 0);
    EXPECT_EQ(ToolBarMessages().size(), messages);
}

TEST_F(DocumentHistoryTest, ModifiedFlagFollowsTheEntriesAndTheSavedPoint)
{
    // The second argument of PushHistory tells whether the entry changes the document. A selection
    // step passes false, so neither pushing, undoing nor redoing it may touch the modified flag or
    // put a star in the title.
    doc.PushHistory(Entry(new LogStep("sel"), new LogStep("sel")), false);
    EXPECT_EQ(doc.GetWindowTitleText().GetData(), std::string("a.ov2"));
    doc.Undo();
    EXPECT_EQ(doc.modified, 0);
    doc.Redo(false);
    EXPECT_EQ(doc.modified, 0);

    // This entry does change the document, so the star appears and saving becomes possible.
    doc.PushHistory(Entry(new LogStep("u"), new LogStep("r")), true);
    EXPECT_EQ(doc.GetWindowTitleText().GetData(), std::string("a.ov2*"));
    EXPECT_EQ(ToolBarState(kCommandSave), 1);
    // Saving: the current state becomes the unmodified one.
    doc.history.MarkSaved();
    // MarkSaved remembers the place in history and SetModified clears the flag; both are needed.
    // Undo then moves away from the saved place and sets the flag, although it goes backwards, and
    // redo returns to that place and clears it.
    doc.SetModified(false);
    doc.Undo();
    EXPECT_EQ(doc.modified, 1);
    EXPECT_EQ(doc.GetWindowTitleText().GetData(), std::string("a.ov2*"));
    doc.Redo(false);
    EXPECT_EQ(doc.modified, 0);
}

TEST_F(DocumentHistoryTest, PropertyChangesWithinFiveSecondsMergeAndVanishWhenSetBack)
{
    // Builds an opacity change of layer 0 as one entry: the undo record carries the old value and
    // the redo record the new one, both in the field b.
    auto push = [&](int from, int to) {
        doc.PushHistory(Entry(new CommandDocumentHistoryProc(&doc, 111, 0, from, 0),
                              new CommandDocumentHistoryProc(&doc, 111, 0, to, 0)),
                        true);
    };
    push(100, 80);
    // The window is measured from the push. The merges come 2000 and 4900 ticks after it, both
    // inside five seconds, so the value goes from 80 to 60 to 40 while the history keeps a single
    // entry.
    tick += 2000;
    EXPECT_TRUE(doc.MergePropertyChange(111, 0, -1, 60));
    tick += 2900;
    EXPECT_TRUE(doc.MergePropertyChange(111, 0, -1, 40));
    ASSERT_EQ(doc.history.GetCount(), 1);
    // A merge rewrites the redo value in place and leaves the undo value at 100. That kept first
    // value is how a later change back to 100 can be recognised as no change at all.
    auto* redo = static_cast<CommandDocumentHistoryProc*>(doc.history.GetEntry(0)->redoSteps[0]);
    EXPECT_EQ(redo->b, 40);
    // Another layer or property does not merge.
    EXPECT_FALSE(doc.MergePropertyChange(111, 1, -1, 40));
    EXPECT_FALSE(doc.MergePropertyChange(112, 0, -1, 40));
    // Back at the first value: the entry goes, and so does the modified flag it set.
    EXPECT_TRUE(doc.MergePropertyChange(111, 0, -1, 100));
    EXPECT_EQ(doc.history.GetCount(), 0);
    EXPECT_EQ(doc.modified, 0);
    EXPECT_EQ(ToolBarState(kCommandUndo), 0);

    // A merge does not renew the push time: five seconds after the push a new entry starts.
    push(100, 90);
    // The merge happens 3000 ticks after the push and the next attempt at 5001. If the merge had
    // restarted the clock, only 2001 ticks would have passed and the attempt would still succeed.
    tick += 3000;
    EXPECT_TRUE(doc.MergePropertyChange(111, 0, -1, 70));
    tick += 2001;
    EXPECT_FALSE(doc.MergePropertyChange(111, 0, -1, 50));
}

TEST_F(DocumentHistoryTest, ToolBarStatesFollowEveryChangeAndRedrawNeedsABrushRecord)
{
    TabletStatus release;
    // The brush record sits in the older entry, so it becomes the next redo step only after both
    // entries have been undone.
    doc.PushHistory(Entry(new LogStep("u"), new DrawBrushDocumentHistoryProc(&doc, release)), true);
    doc.PushHistory(Entry(new LogStep("u2"), new LogStep("r2")), true);
    struct Row {
        const char* step;
        int undo, redo, redraw;
    };
    // The rows depend on their order, each going on from the state the previous one left. After
    // the first undo the next redo is the plain "r2", so redraw stays off; after the second it is
    // the brush record and redraw goes on; redoing that brush turns it off again.
    const Row rows[] = {{"pushed", 1, 0, 0}, {"undo plain", 1, 1, 0}, {"undo brush", 0, 1, 1}, {"redo brush", 1, 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        const std::string step = row.step;
        if (step == "undo plain" || step == "undo brush")
            doc.Undo();
        else if (step == "redo brush")
            doc.Redo(false);
        const auto& m = ToolBarMessages();
        // Each change sends the undo, redo and redraw states in this order, so the last three
        // messages describe the current step. The check on the size keeps the indexes below from
        // running under zero.
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ(m[m.size() - 3], std::make_pair(static_cast<int>(kCommandUndo), row.undo));
        EXPECT_EQ(m[m.size() - 2], std::make_pair(static_cast<int>(kCommandRedo), row.redo));
        EXPECT_EQ(m[m.size() - 1], std::make_pair(static_cast<int>(kCommandRedraw), row.redraw));
    }
}

TEST_F(DocumentHistoryTest, RedrawReRendersWithCurrentColoursKeepsNewerStrokesAndDropsTheRest)
{
    TabletStatus release;
    doc.toolMode = 0;
    doc.foreColor = 0xFF111111;
    // A stroke in tool mode 0 has a sample list, which the record takes over from the document
    // when it is constructed. The document's pointer is null afterwards, so the list has one
    // holder.
    doc.strokeSamples = new KRHeapArray<TabletStatus>(heap);
    doc.strokeSamples->Add(release);
    auto* stroke = new DrawBrushDocumentHistoryProc(&doc, release);
    EXPECT_EQ(doc.strokeSamples, nullptr);
    // The tool mode is read by the constructor, so it must be set before each record is built.
    // Setting it to -1 afterwards shows that the replay uses the recorded mode and leaves the
    // document's own mode as it was.
    doc.toolMode = 12;
    auto* fill = new DrawBrushDocumentHistoryProc(&doc, release);
    doc.toolMode = -1;
    doc.PushHistory(Entry(new LogStep("u stroke"), stroke), true);
    KRHistoryData* fillEntry = Entry(new LogStep("u fill"), fill);
    doc.PushHistory(fillEntry, true);
    auto* rename = new CommandDocumentHistoryProc(&doc, 32772, 0, 0, 0);
    // The length of 4 covers the three letters and the closing zero.
    ASSERT_TRUE(rename->SetSavedBlock("new", 4));
    doc.PushHistory(Entry(new LogStep("u rename"), rename), true);
    // With all three entries undone, position is 3 and the next redo step is the stroke, the
    // oldest entry. The fill and the rename are the newer entries whose fate the redraw decides.
    doc.Undo();
    doc.Undo();
    doc.Undo();
    ASSERT_EQ(doc.history.position, 3);

    // The stroke was recorded while the foreground was 0xFF111111. The redraw must take the colour
    // from the colour window instead, which is why the expected call contains 0xFF00FF00 in
    // decimal.
    colorWindow.colors[0] = 0xFF00FF00;
    doc.Redo(true);
    ASSERT_EQ(doc.calls.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "ReplayStroke(1,%u,P)", 0xFF00FF00u);
    EXPECT_EQ(doc.calls[0], expected);
    EXPECT_EQ(doc.toolMode, -1);
    // The fill stays redoable with its undo steps dropped; the rename is gone.
    ASSERT_EQ(doc.history.GetCount(), 2);
    // Of three entries the stroke is done at index 1 and the fill waits at index 0, so one entry
    // is still undone.
    EXPECT_EQ(doc.history.position, 1);
    EXPECT_EQ(doc.history.GetEntry(0), fillEntry);
    EXPECT_EQ(fillEntry->undoSteps.GetCount(), 0);
    // The link to its own entry marks the fill as needing new undo steps. The next plain redo
    // passes that entry to FloodFill, seen as "P" in the call, and clears the link so that later
    // redos do not repeat this.
    EXPECT_EQ(fill->entry, fillEntry);
    doc.calls.clear();
    doc.Redo(false);
    ASSERT_EQ(doc.calls.size(), 1u);
    EXPECT_NE(doc.calls[0].find("FloodFill("), std::string::npos);
    EXPECT_NE(doc.calls[0].find(",P)"), std::string::npos);
    EXPECT_EQ(fill->entry, nullptr);
}

TEST_F(DocumentHistoryTest, FailingListStopsDropsTheBrokenEntriesAndStillPresents)
{
    struct Row {
        const char* name;
        int kind; // 0 undo, 1 redo, 2 redraw
    };
    // The same broken entry is run in three ways, since undo, redo and redraw each have to stop at
    // the failing step, drop what can no longer be replayed and still bring the screen and buttons
    // up to date.
    const Row rows[] = {{"undo", 0}, {"redo", 1}, {"redraw", 2}};
    TabletStatus release;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // History, log and preview carry over from one row to the next, so each is emptied before
        // the new entries are built.
        doc.history.Clear();
        g_log.clear();
        preview.calls.clear();
        // The preview has to show this document for its update to be seen in the recorded calls.
        preview.shownDocument = &doc;
        auto* first = new LogStep("first");
        // The first step succeeds and reports an area before the second one fails. That part of
        // the image has already changed, so it must still be presented although the list was cut
        // short.
        first->area = VMRect(2, 2, 4, 4);
        KRHistoryData* broken = new KRHistoryData();
        broken->undoSteps.Add(first);
        broken->undoSteps.Add(new LogStep("fails", false));
        broken->undoSteps.Add(new LogStep("never"));
        auto* redoFirst = new LogStep("first");
        redoFirst->area = VMRect(2, 2, 4, 4);
        broken->redoSteps.Add(redoFirst);
        // A redraw needs a brush record in the redo list, placed before the failing step so that
        // it is reached.
        if (row.kind == 2)
            broken->redoSteps.Add(new DrawBrushDocumentHistoryProc(&doc, release));
        broken->redoSteps.Add(new LogStep("fails", false));
        doc.PushHistory(Entry(new LogStep("older"), new LogStep("older")), true);
        doc.PushHistory(broken, true);
        if (row.kind != 0) {
            // Make the broken entry the undone one without running its failing undo list.
            doc.history.position = 1;
        }
        const size_t before = ToolBarMessages().size();
        if (row.kind == 0)
            doc.Undo();
        else
            doc.Redo(row.kind == 2);
        // The log must start with the working step and end with the failing one; "never" at the
        // end would mean that the list ran on after the failure.
        EXPECT_EQ(g_log.front(), "first");
        EXPECT_EQ(g_log.back(), "fails");
        // Undo drops the broken entry and the older one behind it; redo and redraw drop the broken
        // entry and keep the older one, done.
        EXPECT_EQ(doc.history.GetCount(), row.kind == 0 ? 0 : 1);
        // In the undo case nothing is left. In the other two the older entry remains as the newest
        // done one, so position is 0 in all three.
        EXPECT_EQ(doc.history.position, 0);
        // Exactly one update is expected, after the list has stopped and not once per step.
        EXPECT_EQ(preview.calls, std::vector<std::string>{"UpdateImage"});
        // One round of undo, redo and redraw states makes three messages, even though the step
        // failed.
        EXPECT_EQ(ToolBarMessages().size(), before + 3);
        EXPECT_EQ(doc.modified, 1);
    }
}

TEST_F(DocumentHistoryTest, RollbackRunsTheUndoListAndLeavesHistoryAndFlagAlone)
{
    doc.PushHistory(Entry(new LogStep("u"), new LogStep("r")), true);
    doc.SetModified(false);
    // An entry that was never pushed stands for a command that breaks off halfway and has to take
    // back its steps. UndoHistoryData runs just the undo list, so "redo" is absent from the log,
    // and the entry still belongs to the caller, who deletes it.
    KRHistoryData* unfinished = Entry(new LogStep("rollback"), new LogStep("redo"));
    EXPECT_TRUE(doc.UndoHistoryData(unfinished));
    EXPECT_EQ(g_log, std::vector<std::string>{"rollback"});
    EXPECT_EQ(doc.history.GetCount(), 1);
    EXPECT_EQ(doc.history.position, 0);
    EXPECT_EQ(doc.modified, 0);
    delete unfinished;
    KRHistoryData* failing = Entry(new LogStep("bad", false), nullptr);
    EXPECT_FALSE(doc.UndoHistoryData(failing));
    delete failing;
    // A null entry counts as a failure and not as an empty list that succeeded.
    EXPECT_FALSE(doc.UndoHistoryData(nullptr));
}

// Pixels of a layer at (x, y).
uint64_t PixelAt(LayerObjectDraw* layer, int x, int y)
{
    const KRPixel64* p = layer->GetPixel(x, y);
    // Packs four 16-bit channels into one comparable number. The casts come before the shifts
    // because a 16-bit channel promotes only to int, which cannot be shifted by 32 or 48. A
    // missing pixel gives 0, the same as a fully transparent black one.
    return p ? (uint64_t(p->a) << 48) | (uint64_t(p->r) << 32) | (uint64_t(p->g) << 16) | p->b : 0;
}

// A raster layer with one raster sub-layer of its size.
class LayerWithSubLayer : public LayerObjectDraw {
public:
    // The child has the size of the owner's canvas, so the same rectangles can be used on the
    // layer and on its sub-layer.
    LayerWithSubLayer(DocumentWindow* owner) : LayerObjectDraw(owner, "parent", owner->width, owner->height)
    {
        child = new LayerObjectDraw(owner, "child", owner->width, owner->height);
        child->AddRef();
    }
    // Gives back the reference the constructor took, so the child lives as long as its parent.
    ~LayerWithSubLayer() override { child->Release(); }
    int GetSubLayerCount() override { return 1; }
    // An index other than 0 gives null, which is how a record that names sub-layer 3 finds out
    // that its target does not exist.
    LayerObject* GetSubLayer(int index) override { return index == 0 ? child : nullptr; }
    LayerObjectDraw* child;
};

TEST_F(DocumentHistoryTest, PixelRecordsRestoreExactPixelsOnLayersAndSubLayers)
{
    auto* parent = new LayerWithSubLayer(&doc);
    parent->AddRef();
    doc.layers.InsertAt(0, parent);
    // Sub-layer -1 means the layer itself and 0 its child, so the same checks run on both kinds of
    // target.
    for (int sub = -1; sub <= 0; sub++) {
        SCOPED_TRACE(sub);
        LayerObjectDraw* target = sub < 0 ? parent : parent->child;
        const VMRect rect(2, 3, 9, 7);
        target->GetBlock(VMRect(0, 0, 16, 16));
        target->ClearRect(VMRect(0, 0, 16, 16), 0xFF204060);
        // The half transparent square lies inside the recorded rectangle, so the undo has to bring
        // back alpha as well as colour and more than one value.
        target->ClearRect(VMRect(4, 4, 6, 6), 0x80A0B0C0);
        std::vector<uint64_t> before;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                before.push_back(PixelAt(target, x, y));
        // Create saves the pixels as they are at that moment. The undo record is therefore made
        // before the change and the redo record after it; swapping the two would make undo restore
        // the changed image.
        auto* undo = SetImageDocumentHistoryProc::Create(&doc, rect, 0, sub, false);
        ASSERT_NE(undo, nullptr);
        target->ClearRect(rect, 0xFF0000FF);
        std::vector<uint64_t> after;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                after.push_back(PixelAt(target, x, y));
        auto* redo = SetImageDocumentHistoryProc::Create(&doc, rect, 0, sub, false);
        ASSERT_NE(redo, nullptr);
        doc.PushHistory(Entry(undo, redo), true);
        // A second round proves that replaying does not use up or alter the saved pixels. The
        // whole canvas is compared, so a write outside the rectangle from 2, 3 to 9, 7 would be
        // noticed too.
        for (int pass = 0; pass < 2; pass++) {
            doc.Undo();
            std::vector<uint64_t> now;
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    now.push_back(PixelAt(target, x, y));
            EXPECT_EQ(now, before);
            doc.Redo(false);
            now.clear();
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    now.push_back(PixelAt(target, x, y));
            EXPECT_EQ(now, after);
        }
    }
    // A sub-layer index beyond the layer's, or a missing layer, fails the record.
    std::unique_ptr<SetImageDocumentHistoryProc> gone(SetImageDocumentHistoryProc::Create(&doc, VMRect(0, 0, 2, 2), 0, 3, false));
    DocumentHistoryContext context;
    EXPECT_FALSE(gone->Execute(&context, 1));
    gone->layer = 5;
    gone->subLayer = -1;
    EXPECT_FALSE(gone->Execute(&context, 1));
}

TEST_F(DocumentHistoryTest, PixelRecordAreaGrowsBelowFullZoomAndCoversTheCanvasWhenEmpty)
{
    PushLayer(doc, VMRect(0, 0, 16, 16), 0xFF000000);
    struct Row {
        int zoom;
        VMRect rect;
        VMRect area;
    };
    // At 50 percent the rectangle grows by 3 pixels on each side, from 4..8 to 1..11, while 100
    // and 200 percent leave it alone. An unset rectangle stands for the whole image and becomes
    // 0..16.
    const Row rows[] = {{100, VMRect(4, 4, 8, 8), VMRect(4, 4, 8, 8)},
                        {200, VMRect(4, 4, 8, 8), VMRect(4, 4, 8, 8)},
                        {50, VMRect(4, 4, 8, 8), VMRect(1, 1, 11, 11)},
                        {100, VMRect(), VMRect(0, 0, 16, 16)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        doc.zoom = row.zoom;
        std::unique_ptr<SetImageDocumentHistoryProc> record(SetImageDocumentHistoryProc::Create(&doc, row.rect, 0, -1, true));
        ASSERT_NE(record, nullptr);
        // A new context for each row, so the area read below comes from this one record and not
        // from a sum of earlier ones.
        DocumentHistoryContext context;
        ASSERT_TRUE(record->Execute(&context, 1));
        EXPECT_EQ(context.area.left, row.area.left);
        EXPECT_EQ(context.area.top, row.area.top);
        EXPECT_EQ(context.area.right, row.area.right);
        EXPECT_EQ(context.area.bottom, row.area.bottom);
        // The last argument of Create was true for these records; it reaches the context as the
        // request to hide the outline.
        EXPECT_EQ(context.hideOutline, 1);
    }
    // With no heap left the pixels cannot be saved, and Create answers null instead of handing out
    // a record without them. The caller has to check for that.
    LimitHeapTo(0);
    EXPECT_EQ(SetImageDocumentHistoryProc::Create(&doc, VMRect(0, 0, 8, 8), 0, -1, false), nullptr);
}

TEST_F(DocumentHistoryTest, LayerRecordsSwapTheVeryObjectWithBalancedCounts)
{
    LayerObjectDraw* original = PushLayer(doc, VMRect(0, 0, 4, 4), 0xFF000000);
    auto* replacement = new LayerObjectDraw(&doc, "new", 16, 16);
    replacement->AddRef(); // the command's own reference while it builds the entry
    const int originalId = original->uniqueId;
    // Taken before any record exists, so the last check can show that the exchange neither leaks
    // nor loses a reference to the original.
    const int originalCount = original->refCount;
    // The entry is built before the swap, so the undo record already holds the original when the
    // document lets go of it. The original's count rises by one for the record and falls by one
    // for the layer list, ending where it started.
    KRHistoryData* entry = Entry(new SetLayerDocumentHistoryProc(&doc, 0, original),
                                 new SetLayerDocumentHistoryProc(&doc, 0, replacement));
    ASSERT_TRUE(doc.SwapLayerObject(replacement, 0));
    // The command's own reference goes once the document and the redo record hold the layer;
    // keeping it would leave the count one too high after the document is cleared.
    replacement->Release();
    doc.PushHistory(entry, true);
    const int countOriginal = original->refCount;
    const int countReplacement = replacement->refCount;
    doc.Undo();
    // Undo must bring back the same object and not a copy, since other records may refer to it by
    // pointer or unique id.
    EXPECT_EQ(doc.layers[0], original);
    EXPECT_EQ(doc.layers[0]->uniqueId, originalId);
    doc.Redo(false);
    EXPECT_EQ(doc.layers[0], replacement);
    EXPECT_EQ(original->refCount, countOriginal);
    EXPECT_EQ(replacement->refCount, countReplacement);
    EXPECT_EQ(original->refCount, originalCount);
}

// One command with its three numbers and the call it should lead to. The flag chooses between the
// record that repeats a command and the one that takes it back.
struct TableRow {
    bool restore;
    int id;
    int64_t a, b, c;
    const char* expected; // empty: nothing runs
};

TEST_F(DocumentHistoryTest, CommandTablesReachTheirMethodsWithTheirArguments)
{
    // The meaning of a, b and c depends on the command. For 32855, a = -1 merges whole layers with
    // b as index, and a = 1 merges sub-layers of layer 1. When 32855 is undone, a negative b such
    // as -3 deletes the merged layer at c = 4 and selects 2. Commands with an empty text are
    // ignored.
    const TableRow rows[] = {
        {false, 110, 1, 2, 3, "MoveLayer(1,2,1)"},
        {false, 111, 1, 55, 0, "SetLayerOpacity(1,55,1)"},
        {false, 112, 1, 4, 0, "SetLayerBlendMode(1,4,1)"},
        {false, 113, 1, 1, 0, "SetLayerMaskWithBelow(1,1,1)"},
        {false, 114, 1, 1, 0, "SetLayerProtectOpacity(1,1,1)"},
        {false, 117, 1, 2, 5, "SetTextRasterized(1,2,1,1,1)"},
        {false, 137, 1, 0, 0, "SetPathLayerRasterized(1,1,0,1)"},
        {false, 141, 1, 1, 0, "SetLayerEditLock(1,1,1)"},
        {false, 142, 1, 2, 3, "SetSubLayerBlendMode(1,2,3,1)"},
        {false, 143, 1, 2, 30, "SetSubLayerOpacity(1,2,30,1)"},
        {false, 144, 1, 2, 1, "SetSubLayerMaskWithBelow(1,2,1,1)"},
        {false, 146, 1, 2, 0, "SetPathObjectRasterized(1,2,1,0,1)"},
        {false, 157, 1, 2, 1, "SetSubLayerProtectOpacity(1,2,1,1)"},
        {false, 32775, 2, 1, 0, "DeleteLayer(2,1,1,1)"},
        {false, 32814, 0, 0, 0, "SelectAll(1)"},
        {false, 32817, 0, 0, 0, "Deselect(1)"},
        {false, 32818, 0, 0, 0, "InvertSelection(1)"},
        {false, 32819, 7, 0, 0, "BlurSelection(7,1)"},
        {false, 32832, 1, 2, 0, "CutOrCopy(1,2,1,1)"},
        {false, 32835, 3, 0, 0, "SelectLayer(3,0,0,0)"},
        {false, 32855, -1, 2, 9, "MergeLayerDown(2,9,1)"},
        {false, 32855, 1, 2, 9, "MergeSubLayerDown(1,2,9,1)"},
        {false, 32858, 1, 0, 0, "SetLayerVisible(1,0,1)"},
        {false, 32864, 1, 1, 0, "SetOtherLayersVisible(1,n0,1,1)"},
        {false, 32867, -1, 1, 4, "MergeLayers(1,4,1)"},
        {false, 32867, 2, 0, 4, "MergeSubLayers(2,0,4,1)"},
        {false, 32874, 1, 2, 3, "SelectByLayerOpacity(1,2,3,1)"},
        {false, 32881, 1, 2, 1, "EraseSelection(1,2,1,1)"},
        {false, 32899, 1, 2, 0, "RevertToTextLayer(1,2,1)"},
        {false, 32900, 1, 2, 0, "RevertTextTransform(1,2,1)"},
        {false, 32901, 1, 2, 0, "RevertTextPosition(1,2,1)"},
        {false, 32970, 1, 2, 0, "SetTextRasterized(1,2,0,1,1)"},
        {false, 33000, 1, 2, 3, "SetLayerGroup(1,2,3,1)"},
        {false, 33012, 2, 0, 0, "ShrinkSelection(2,1)"},
        {false, 33014, 2, 0, 0, "ExpandSelection(2,1)"},
        {false, 33024, 1, 1, 0, "SetPathLayerRasterized(1,1,1,1)"},
        {false, 33025, 1, 0, 0, "RevertPathLayer(1,1)"},
        {false, 33229, 1, 2, 0, "RevertPathObject(1,2,1)"},
        {false, 33228, 1, 2, 1, "SetPathObjectRasterized(1,2,1,1,1)"},
        {false, 33231, 1, 2, 6, "MergeSubLayerDown(1,2,6,1)"},
        {false, 33247, 1, 0, 0, "DiscardSubLayers(1,1)"},
        {false, 32833, 1, 2, 3, ""},
        {false, 999, 1, 2, 3, ""},
        {true, 117, 1, 2, 1, "SetTextRasterized(1,2,0,1,1)"},
        {true, 137, 1, 1, 0, "SetPathLayerRasterized(1,0,1,1)"},
        {true, 146, 1, 2, 0, "SetPathObjectRasterized(1,2,0,0,1)"},
        {true, 32836, 1, 2, 0, "DeleteLayer(1,1,2,1)"},
        {true, 33260, 1, 2, 0, "DeleteLayer(1,1,2,1)"},
        {true, 32855, -1, -3, 4, "DeleteLayer(4,1,2,1)"},
        {true, 32867, 1, -3, 4, "DeleteSubLayer(1,4,1)"},
        {true, 32872, 1, -1, 4, "DeleteLayer(1,1,4,1)"},
        {true, 32872, 1, 2, 4, "DeleteSubLayer(1,2,1)"},
        {true, 110, 1, 2, 3, ""},
        {true, 32814, 0, 0, 0, ""},
    };
    // Redo and undo of the same id can call the same method with opposite values: 117 rasterizes
    // the text on redo, "SetTextRasterized(1,2,1,1,1)", and clears the flag on undo,
    // "SetTextRasterized(1,2,0,1,1)".
    for (const TableRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + (row.restore ? " undo" : " redo") + " a=" + std::to_string(row.a));
        doc.calls.clear();
        std::unique_ptr<CommandHistoryRecord> record;
        if (row.restore)
            record.reset(new RestoreCommandDocumentHistoryProc(&doc, row.id, row.a, row.b, row.c));
        else
            record.reset(new CommandDocumentHistoryProc(&doc, row.id, row.a, row.b, row.c));
        // Success is expected even for ids without a replay action, because a false result would
        // stop the rest of the list. The records here run without a context, so they must cope
        // with null.
        EXPECT_TRUE(record->Execute(nullptr, 1));
        if (*row.expected)
            EXPECT_EQ(doc.calls, std::vector<std::string>{row.expected});
        else
            EXPECT_TRUE(doc.calls.empty());
    }
}

TEST_F(DocumentHistoryTest, CommandRecordsCarryNamesLayersAndRefusals)
{
    // A name comes from the saved block; a block that should be there but is not fails the record.
    CommandDocumentHistoryProc rename(&doc, 32772, 1, 0, 0);
    // Here the length of 4 includes the closing zero, while "Curve" below is saved with 5 and has
    // none. Both come back as the plain name, so the replay does not depend on the terminator
    // being stored.
    ASSERT_TRUE(rename.SetSavedBlock("Ink", 4));
    EXPECT_TRUE(rename.Execute(nullptr, 1));
    CommandDocumentHistoryProc renamePath(&doc, 33214, 1, 2, 0);
    ASSERT_TRUE(renamePath.SetSavedBlock("Curve", 5));
    EXPECT_TRUE(renamePath.Execute(nullptr, 1));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"RenameLayer(1,Ink,1)", "RenameSubLayer(1,2,Curve,1)"}));
    // A length with a null block is the state of a record whose data could not be kept. The
    // pointer is set to null after the block is freed so that the destructor does not free it
    // again.
    rename.savedLength = 8;
    FreePixelMemory(rename.saved);
    rename.saved = nullptr;
    EXPECT_FALSE(rename.IsEffective());
    EXPECT_FALSE(rename.Execute(nullptr, 1));

    // Held layers: one reference while the record lives, the very object handed on.
    LayerObjectDraw* layer = PushLayer(doc, VMRect(), 0);
    // The count before the records exist is the reference point for both checks: three more while
    // they live and exactly the same after the inner block has destroyed them.
    const int count = layer->refCount;
    {
        CommandDocumentHistoryProc insert(&doc, 32836, 0, 0, 0);
        insert.HoldLayer(layer);
        RestoreCommandDocumentHistoryProc undelete(&doc, 32775, 0, 0, 0);
        undelete.HoldLayer(layer);
        // The same command 32855 as in the table, now with b = 2. A value that is not negative
        // puts the held layer back as sub-layer 2 of layer 1 instead of deleting something.
        RestoreCommandDocumentHistoryProc unmerge(&doc, 32855, 1, 2, 0);
        unmerge.HoldLayer(layer);
        EXPECT_EQ(layer->refCount, count + 3);
        // The two renames above are still in the list and would spoil the comparison.
        doc.calls.clear();
        insert.Execute(nullptr, 1);
        undelete.Execute(nullptr, 1);
        unmerge.Execute(nullptr, 1);
        const std::string id = "L" + std::to_string(layer->uniqueId);
        EXPECT_EQ(doc.calls, (std::vector<std::string>{"InsertLayer(0," + id + ",1,1)", "InsertLayer(0," + id + ",1,1)",
                                                       "InsertSubLayer(1,2," + id + ",null,1,null,0)"}));
    }
    EXPECT_EQ(layer->refCount, count);

    // A positive result is shown and the record still succeeds.
    doc.answer = 16;
    CommandDocumentHistoryProc move(&doc, 110, 0, 1, 0);
    EXPECT_TRUE(move.Execute(nullptr, 1));
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, "コマンドの実行に失敗しました。\n");
}

TEST_F(DocumentHistoryTest, CanvasColourCommandSetsOrClearsTheTopByte)
{
    PushLayer(doc, VMRect(), 0);
    // The second number chooses the result: 0 makes the colour opaque, turning 0x12345678 into
    // 0xFF345678, and 1 clears the top byte, turning 0xFF345678 into 0x00345678. The top byte
    // passed in is ignored in both cases.
    CommandDocumentHistoryProc opaque(&doc, kCommandCanvasColor, 0x12345678, 0, 0);
    CommandDocumentHistoryProc clear(&doc, kCommandCanvasColor, 0xFF345678, 1, 0);
    EXPECT_TRUE(opaque.Execute(nullptr, 1));
    EXPECT_EQ(doc.canvasColor, 0xFF345678u);
    // Channels of the composite are 16 bits wide, so a full 8-bit value of 0xFF appears in the
    // upper byte as 0xFF00.
    EXPECT_EQ(doc.composite[0].a, 0xFF00); // recomposited with the opaque colour
    EXPECT_TRUE(clear.Execute(nullptr, 1));
    EXPECT_EQ(doc.canvasColor, 0x00345678u);
}

TEST_F(DocumentHistoryTest, IneffectiveRecordsStopTheirListAndTextPositionNeedsAText)
{
    // A lasso without points.
    TabletStatus release;
    // The mode is set only while the constructor runs, because that is when the record notes which
    // selection tool it belongs to.
    doc.toolMode = 16;
    auto* lasso = new SelectDocumentHistoryProc(&doc, release, nullptr);
    doc.toolMode = -1;
    EXPECT_FALSE(lasso->IsEffective());
    KRHistoryData* entry = new KRHistoryData();
    entry->redoSteps.Add(lasso);
    entry->redoSteps.Add(new LogStep("after lasso"));
    // A record that is not effective makes RunSteps return false before the following step, so the
    // log stays empty. Skipping it silently would let later steps run on a state that was never
    // produced.
    EXPECT_FALSE(KRHistory::RunSteps(entry->redoSteps, nullptr));
    EXPECT_TRUE(g_log.empty());
    delete entry;

    // The text-position undo on a raster layer: message 11, and the rest of the list runs.
    PushLayer(doc, VMRect(), 0);
    KRHistoryData* text = new KRHistoryData();
    // Sub-layer -1 points at the raster layer itself, which has no text to move. The user is told
    // about it, no document method is called, and the record still succeeds so that the other undo
    // steps are not lost.
    text->undoSteps.Add(new RestoreCommandDocumentHistoryProc(&doc, 32901, 0, -1, 0));
    text->undoSteps.Add(new LogStep("rest"));
    EXPECT_TRUE(doc.UndoHistoryData(text));
    delete text;
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, "履歴情報が破損しているために処理が完了できませんでした。\n");
    EXPECT_EQ(g_log, std::vector<std::string>{"rest"});
    EXPECT_TRUE(doc.calls.empty());
}

TEST_F(DocumentHistoryTest, PathCommandsReplayAndARefusedOneFailsItsRecord)
{
    // One record is reused for all rows with only its command changed. It names paths 0 and 2 of
    // layer 1, which the recorded calls show as "n2".
    PathCommandHistoryProc record(&doc);
    record.layer = 1;
    record.paths.Add(0);
    record.paths.Add(2);
    record.flag = 1;
    record.value = 5;
    struct Row {
        int command;
        const char* expected;
    };
    // The move commands pass their own id on to the method together with flag and value, while the
    // visibility command passes only the flag. An id that is not a path command calls nothing and
    // still succeeds.
    const Row rows[] = {{33107, "MovePathObjects(1,n2,33107,1,5)"},
                        {145, "MovePathObjects(1,n2,145,1,5)"},
                        {33142, "SetPathObjectsVisible(1,n2,1)"},
                        {32772, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        doc.calls.clear();
        record.command = row.command;
        EXPECT_TRUE(record.Execute(nullptr, 1));
        if (*row.expected)
            EXPECT_EQ(doc.calls, std::vector<std::string>{row.expected});
        else
            EXPECT_TRUE(doc.calls.empty());
    }
    record.command = 33095;
    doc.answer = 16;
    // Without a context the refusal is reported by the result alone; with one it also brings up a
    // message box, hence exactly one box after both runs.
    EXPECT_FALSE(record.Execute(nullptr, 1));
    EXPECT_TRUE(messageBoxes.empty());
    DocumentHistoryContext context;
    EXPECT_FALSE(record.Execute(&context, 1));
    EXPECT_EQ(messageBoxes.size(), 1u);
    // In an entry the refusal stops the list like any failing record.
    doc.answer = 0;
    record.paths.RemoveAll();
    // A record without paths has nothing to act on. It fails even though the document would now
    // accept the call.
    EXPECT_FALSE(record.IsEffective());
    EXPECT_FALSE(record.Execute(&context, 1));
}

TEST_F(DocumentHistoryTest, SubLayerEditsReplayAndARefusedOneFailsItsRecord)
{
    LayerObjectDraw* object = PushLayer(doc, VMRect(), 0);
    const int count = object->refCount;
    const std::string id = "L" + std::to_string(object->uniqueId);
    {
        // The first number chooses the operation: 0 inserts, 1 removes, 3 replaces and -1 does
        // nothing and fails. Only the records given an object hold a reference, which makes two
        // more on its count.
        EditSubLayerDocumentHistoryProc insert(&doc, 0, 1, 2, object);
        EditSubLayerDocumentHistoryProc remove(&doc, 1, 1, 2, nullptr);
        EditSubLayerDocumentHistoryProc replace(&doc, 3, 1, 2, object);
        // An area that is not set is passed as null, as the insertion shows, and a set one as a
        // pointer. That is why only the replacement ends in "P".
        replace.area = VMRect(0, 0, 4, 4);
        EditSubLayerDocumentHistoryProc none(&doc, -1, 1, 2, nullptr);
        EXPECT_EQ(object->refCount, count + 2);
        EXPECT_TRUE(insert.Execute(nullptr, 1));
        EXPECT_TRUE(remove.Execute(nullptr, 1));
        EXPECT_TRUE(replace.Execute(nullptr, 1));
        EXPECT_FALSE(none.Execute(nullptr, 1));
        EXPECT_EQ(doc.calls, (std::vector<std::string>{"InsertSubLayer(1,2," + id + ",null,1,null,0)",
                                                       "RemoveSubLayer(1,2,null,1,null)",
                                                       "ReplaceSubLayer(1,2," + id + ",null,1,P)"}));
        // A recorded path status makes that path and point the edited ones after the edit.
        insert.status.layer = 1;
        insert.status.subLayer = 2;
        insert.status.point = 3;
        // The selection call has to come after the edit, because the path it names may exist only
        // once the insertion is done.
        doc.calls.clear();
        EXPECT_TRUE(insert.Execute(nullptr, 1));
        EXPECT_EQ(doc.calls, (std::vector<std::string>{"InsertSubLayer(1,2," + id + ",null,1,null,0)",
                                                       "SetPathSelectStatus(1,2,3,0)"}));
        doc.calls.clear();
        // Both a positive answer and -1 count as failure here. The edit is the only call left in
        // the list, so no selection is made on a path that was not put back.
        doc.answer = 2;
        EXPECT_FALSE(insert.Execute(nullptr, 1));
        EXPECT_EQ(doc.calls.size(), 1u); // no selection over a refused edit
        doc.answer = -1;
        EXPECT_FALSE(remove.Execute(nullptr, 1));
    }
    EXPECT_EQ(object->refCount, count);
}

TEST_F(DocumentHistoryTest, ControlPointEditsReplayTheirListAndARefusedOneFailsItsRecord)
{
    // Each call builds a fresh record for path 2 of layer 1 with the same options and a status for
    // point 4, leaving the lists and the area to the caller.
    auto make = [&](int operation) {
        auto* record = new EditPathCPDocumentHistoryProc(&doc, operation, 1, 2);
        record->rebuild = 1;
        record->render = 0;
        record->value = 7;
        record->status.layer = 1;
        record->status.subLayer = 2;
        record->status.point = 4;
        return std::unique_ptr<EditPathCPDocumentHistoryProc>(record);
    };
    struct Row {
        int operation;
        bool withArea;
        const char* expected;
    };
    const Row rows[] = {{1, false, "InsertPathCP(1,2,n2,1,0,null,7)"},
                        {2, true, "RemovePathCP(1,2,n1,1,0,P,7)"},
                        {3, false, "SetPathCP(1,2,n2,1,0,null,7)"},
                        {4, false, "SetPathCPCommand(1,2,n3,1,0,null,7)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        auto record = make(row.operation);
        // Each operation reads only its own list; the others are there to show they are not passed.
        record->points = new KRHeapArray<PathCPDataHist>(heap);
        // The three lists get different lengths, 2, 1 and 3, so the count in the recorded call
        // reveals which one was passed. Removing, for example, must show "n1".
        record->points->SetSize(2);
        record->indexes = new KRHeapArray<PathCPIndexHist>(heap);
        record->indexes->SetSize(1);
        record->commands = new KRHeapArray<PathCPCommandHist>(heap);
        record->commands->SetSize(3);
        if (row.withArea)
            record->area = VMRect(1, 1, 5, 5);
        doc.calls.clear();
        doc.answer = 0;
        EXPECT_TRUE(record->Execute(nullptr, 1));
        // The edit comes first and the selection second, since the control point to select belongs
        // to the edited path.
        EXPECT_EQ(doc.calls, (std::vector<std::string>{row.expected, "SetPathSelectStatus(1,2,4,0)"}));
        // A refused step, or one that found nothing to do, fails the record before the selection.
        for (int answer : {3, -1}) {
            doc.calls.clear();
            doc.answer = answer;
            EXPECT_FALSE(record->Execute(nullptr, 1));
            EXPECT_EQ(doc.calls, std::vector<std::string>{row.expected});
        }
    }
    doc.answer = 0;
    auto none = make(-1);
    EXPECT_FALSE(none->IsEffective());
    EXPECT_FALSE(none->Execute(nullptr, 1));
    // In an entry the failing record stops its list.
    KRHistoryData* entry = new KRHistoryData();
    auto failing = make(3);
    doc.answer = 5;
    // release() gives the record to the entry, so the smart pointer no longer deletes it and the
    // entry can be deleted as usual below.
    entry->redoSteps.Add(failing.release());
    entry->redoSteps.Add(new LogStep("after"));
    EXPECT_FALSE(KRHistory::RunSteps(entry->redoSteps, nullptr));
    EXPECT_TRUE(g_log.empty());
    delete entry;
}

TEST_F(DocumentHistoryTest, PathSelectStatusRecordNeedsAValidStatus)
{
    PathSelectStatusHistoryProc record(&doc);
    record.render = 1;
    record.status.layer = 0;
    // The value -1 names the layer itself, so the status is not valid and the record calls
    // nothing. With 3 it names a path; the point may stay at -1, as a path can be selected without
    // one of its points.
    record.status.subLayer = -1; // the layer itself names no path
    EXPECT_FALSE(record.IsEffective());
    EXPECT_FALSE(record.Execute(nullptr, 1));
    EXPECT_TRUE(doc.calls.empty());
    record.status.subLayer = 3;
    EXPECT_TRUE(record.Execute(nullptr, 1));
    EXPECT_EQ(doc.calls, std::vector<std::string>{"SetPathSelectStatus(0,3,-1,1)"});
}

// A layer holding one path object as its only sub-layer.
class LayerWithPath : public LayerObjectDraw {
public:
    // The path object takes the canvas size of its owner and is referenced at once, because the
    // destructor below gives back exactly one reference.
    LayerWithPath(DocumentWindow* owner) : LayerObjectDraw(owner, "paths", owner->width, owner->height)
    {
        path = new PathObject(owner, "p", owner->width, owner->height);
        path->AddRef();
    }
    ~LayerWithPath() override { path->Release(); }
    int GetSubLayerCount() override { return 1; }
    // Index 1 gives null, which the test of missing targets relies on for its "sub-layer past the
    // end" row.
    LayerObject* GetSubLayer(int index) override { return index == 0 ? path : nullptr; }
    PathObject* path;
};

TEST_F(DocumentHistoryTest, PathFillWritesItsSettingsBackAndHoldsItsBrush)
{
    auto* layer = new LayerWithPath(&doc);
    layer->AddRef();
    doc.layers.InsertAt(0, layer);
    PathObject* path = layer->path;
    auto* recorded = new PathBrushObject();
    auto* later = new PathBrushObject();
    recorded->AddRef();
    later->AddRef();
    // The settings are given values that differ from those written later, and the two points use
    // different axes, so a field that is skipped or mixed up with its neighbour shows in the
    // checks after the replay.
    path->fillMode = kPathFillGradation;
    path->fillArea = 3;
    path->fillSeed = 42;
    path->fillColor = 0xFF102030;
    path->gradationType = 2;
    path->gradationStart.x = 1.5f;
    path->gradationEnd.y = 9.25f;
    path->contourOffset = 0.5f;
    path->contourScale = 2.0f;
    path->gradationAlpha = 80;
    path->gradationColor2 = 0xFF405060;
    path->gradationAlpha2 = 30;
    path->gradationReverse = 1;
    path->SetBrush(recorded);
    {
        PathFillHistoryProc record(&doc, 0, 0, path, true);
        // The three references are the test's own, the path's and the record's. The record needs
        // its own, since the path drops the brush as soon as another one is set.
        EXPECT_EQ(recorded->refCount, 3);
        record.area = VMRect(0, 0, 8, 8);
        record.renderOption = 2;
        record.status.layer = 0;
        record.status.subLayer = 0;

        // All the fields are overwritten after the record was made, which proves that it keeps
        // copies and does not look at the path again until it runs.
        path->fillMode = kPathFillColour;
        path->fillArea = 0;
        path->fillSeed = 0;
        path->fillColor = 0;
        path->gradationType = 0;
        path->gradationStart.x = path->gradationEnd.y = path->contourOffset = path->contourScale = 0.0f;
        path->gradationAlpha = path->gradationAlpha2 = 100;
        path->gradationColor2 = 0;
        path->gradationReverse = 0;
        path->SetBrush(later);
        EXPECT_TRUE(record.Execute(nullptr, 1));
        EXPECT_EQ(path->fillMode, kPathFillGradation);
        EXPECT_EQ(path->fillArea, 3);
        EXPECT_EQ(path->fillSeed, 42);
        EXPECT_EQ(path->fillColor, 0xFF102030u);
        EXPECT_EQ(path->gradationType, 2);
        EXPECT_EQ(path->gradationStart.x, 1.5f);
        EXPECT_EQ(path->gradationEnd.y, 9.25f);
        EXPECT_EQ(path->contourOffset, 0.5f);
        EXPECT_EQ(path->contourScale, 2.0f);
        EXPECT_EQ(path->gradationAlpha, 80);
        EXPECT_EQ(path->gradationColor2, 0xFF405060u);
        EXPECT_EQ(path->gradationAlpha2, 30);
        EXPECT_EQ(path->gradationReverse, 1);
        EXPECT_EQ(path->fillBrush, recorded);
        // Writing the fill back also exchanges the brush: the path lets go of the later one, which
        // leaves just the test's reference.
        EXPECT_EQ(later->refCount, 1);
        EXPECT_EQ(doc.calls, (std::vector<std::string>{"RenderPath(0,0,0,P,2)", "SetPathSelectStatus(0,0,-1,0)"}));

        // A failed re-render fails the record; without the flag nothing is drawn.
        doc.calls.clear();
        // The settings are written before the drawing is tried, and a refused drawing ends the
        // record without selecting the path.
        doc.answer = 4;
        EXPECT_FALSE(record.Execute(nullptr, 1));
        EXPECT_EQ(doc.calls, std::vector<std::string>{"RenderPath(0,0,0,P,2)"});
        // The answer is still 4 here, yet the record succeeds. The result of the selection call is
        // therefore not what decides success; only the drawing is.
        record.render = 0;
        doc.calls.clear();
        EXPECT_TRUE(record.Execute(nullptr, 1));
        EXPECT_EQ(doc.calls, std::vector<std::string>{"SetPathSelectStatus(0,0,-1,0)"});

        // The path gone, or no document: the settings have nowhere to go.
        struct Row {
            const char* name;
            DocumentWindow* document;
            int layer, subLayer;
        };
        // The layer list will hold two layers when these rows run, so 2 is the first index past
        // the end and 1, 0 is an existing sub-layer of the wrong kind. All of them must fail
        // before any setting is written.
        const Row rows[] = {{"no document", nullptr, 0, 0},
                            {"layer past the end", &doc, 2, 0},
                            {"negative layer", &doc, -1, 0},
                            {"sub-layer past the end", &doc, 0, 1},
                            {"not a path", &doc, 1, 0}};
        auto* raster = new LayerWithSubLayer(&doc); // a raster sub-layer at index 1, 0
        raster->AddRef();
        doc.layers.Add(raster);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            PathFillHistoryProc missing(row.document, row.layer, row.subLayer, path, false);
            EXPECT_FALSE(missing.Execute(nullptr, 1));
        }

        // Replacing the brush takes the new reference before giving back the old one.
        record.SetBrush(recorded);
        EXPECT_EQ(recorded->refCount, 3);
        record.SetBrush(later);
        EXPECT_EQ(recorded->refCount, 2);
        EXPECT_EQ(record.GetBrush(), later);
    }
    EXPECT_EQ(later->refCount, 1);
    // The record is gone, so the test and the path hold the remaining two references. The test
    // gives back its own, and the path keeps the last one until the document is cleared.
    EXPECT_EQ(recorded->refCount, 2);
    recorded->Release();
    later->Release();
}

TEST_F(DocumentHistoryTest, PathFillsCompareAsTheUserSeesThem)
{
    auto* brushA = new PathBrushObject();
    auto* brushB = new PathBrushObject();
    brushA->AddRef();
    brushB->AddRef();
    using Change = void (*)(PathFillHistoryProc&, PathBrushObject*);
    // One difference between two otherwise equal fills, and whether it should count. The change is
    // a plain function pointer, which works because the lambdas capture nothing.
    struct Row {
        const char* name;
        int mode;
        Change change;
        bool equal;
    };
    // Settings count only where the fill mode uses them: the brush for a brush fill, the gradation
    // values for a gradation. The area counts even with no fill, and the seed is ignored. For
    // coordinates, adding 0.00005 to 12 really changes the float but stays within the tolerance,
    // while 0.01 does not.
    const Row rows[] = {
        {"seed", kPathFillBrush, [](PathFillHistoryProc& r, PathBrushObject*) { r.fillSeed = 99; }, true},
        {"colour", kPathFillColour, [](PathFillHistoryProc& r, PathBrushObject*) { r.fillColor = 1; }, false},
        {"area", kPathFillNone, [](PathFillHistoryProc& r, PathBrushObject*) { r.fillArea = 4; }, false},
        {"brush of a brush fill", kPathFillBrush, [](PathFillHistoryProc& r, PathBrushObject* b) { r.SetBrush(b); },
         false},
        {"brush of a colour fill", kPathFillColour,
         [](PathFillHistoryProc& r, PathBrushObject* b) { r.SetBrush(b); }, true},
        {"gradation of a colour fill", kPathFillColour,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationType = 3; }, true},
        {"gradation type", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationType = 3; }, false},
        {"coordinate within tolerance", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationEnd.x += 0.00005f; }, true},
        {"coordinate moved", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationStart.y += 0.01f; }, false},
        {"offset and scale", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) {
             r.contourOffset = 3.0f;
             r.contourScale = 4.0f;
         },
         true},
        {"second opacity", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationAlpha2 = 10; }, false},
        {"reverse", kPathFillGradation,
         [](PathFillHistoryProc& r, PathBrushObject*) { r.gradationReverse = 1; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without a path the records start from their default settings. Both get the same values
        // and the same brush, and the ASSERT confirms that they are equal before the single change
        // is made to b.
        PathFillHistoryProc a(&doc, 0, 0, nullptr, false);
        a.fillMode = row.mode;
        a.fillColor = 0xFF00FF00;
        a.gradationEnd.x = 12.0f;
        a.SetBrush(brushA);
        PathFillHistoryProc b(&doc, 0, 0, nullptr, false);
        b.fillMode = row.mode;
        b.fillColor = 0xFF00FF00;
        b.gradationEnd.x = 12.0f;
        b.SetBrush(brushA);
        ASSERT_TRUE(a.IsEqual(b));
        row.change(b, brushB);
        // Compared in both directions, since the result must not depend on which record is asked.
        EXPECT_EQ(a.IsEqual(b), row.equal);
        EXPECT_EQ(b.IsEqual(a), row.equal);
    }
    // Replacing a brush and destroying the records must give back every reference they took, so
    // only the test's own is left on each.
    EXPECT_EQ(brushA->refCount, 1);
    EXPECT_EQ(brushB->refCount, 1);
    brushA->Release();
    brushB->Release();
}

TEST_F(DocumentHistoryTest, RedoDrawsWithTheRecordedBrushAndRedrawWithTheCurrentOne)
{
    TabletStatus release;
    doc.toolMode = 2; // a shape: no sample list to take over
    // The record copies the document's brush when constructed. The sizes 5, 40 and 30 stand for
    // the recorded brush, the document's later brush and the brush window's current one, so each
    // check shows which was used.
    doc.strokeBrush.size = 5.0f;
    auto* stroke = new DrawBrushDocumentHistoryProc(&doc, release);
    doc.toolMode = -1;
    doc.strokeBrush.size = 40.0f; // the user picks another brush afterwards
    brushWindow.current.size = 30.0f;
    doc.PushHistory(Entry(new LogStep("u"), stroke), true);
    doc.Undo();
    doc.Redo(false);
    // A plain redo builds a tip for the recorded size and puts that brush into the document,
    // replacing the 40 set in between.
    EXPECT_EQ(brushWindow.tipSizes, std::vector<float>{5.0f});
    EXPECT_EQ(doc.strokeBrush.size, 5.0f);

    doc.Undo();
    // Redraw overwrites the brush in the record with the window's current one, so the old size of
    // 5 is gone for good.
    doc.Redo(true);
    EXPECT_EQ(stroke->brush.size, 30.0f);
    EXPECT_EQ(doc.strokeBrush.size, 30.0f);
    EXPECT_EQ(brushWindow.tipSizes.size(), 1u); // the window's own tip, none built
    // A later redo keeps the brush the redraw took.
    brushWindow.current.size = 12.0f;
    // The window is now at 12, but a plain redo ignores it. The tip is built for 30, the size the
    // redraw stored, which adds a second entry to the list.
    doc.Undo();
    doc.Redo(false);
    EXPECT_EQ(brushWindow.tipSizes, (std::vector<float>{5.0f, 30.0f}));
}

} // namespace
