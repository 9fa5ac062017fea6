/*
 * Checks how a document window works with its extension layers: starting and ending an edit,
 * adding a layer with undo, recording and replaying edits, projecting and drawing 3D segments, and
 * passing on pointer input and overlay drawing. Two fixtures split the work. The first uses a
 * document whose stack operations and state replay are replaced by simple recorders, and a process
 * that logs its calls; the second uses a plain DocumentWindow, so replayed edits travel all the
 * way to a logging layer. Order matters as much as content, so many expectations compare one log
 * string. Both fixtures delete their document in TearDown, while the logs and counters its layers
 * point to still exist.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/render3d/LayerObjectEx.h"
#include "app/canvas/TabletStatus.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/value/KRVector.h"

namespace {

// The characters are packed lowest byte first: 0x43 is the 'C' and 0x32, the highest byte, the
// '2'.
constexpr uint32_t kCameraTag = 0x324D4143; // 'C' 'A' 'M' '2'

// A minimal layer that reports itself as an extension layer and counts its own destruction, which
// lets a test tell a leaked layer from a freed one or one freed twice.
class CameraLayer : public LayerObjectDraw {
public:
    CameraLayer(DocumentWindow* document, int* deaths = nullptr)
        : LayerObjectDraw(document, "camera", 8, 8), deaths(deaths)
    {
    }
    ~CameraLayer() override
    {
        if (deaths)
            ++*deaths;
    }
    bool IsExLayer(bool) override { return true; }
    uint32_t GetTypeTag() override { return kCameraTag; }
    // Borrowed and may be null, in which case the death goes uncounted. The counter has to outlive
    // the layer, because the destructor writes to it.
    int* deaths;
};

// Notes every call the document makes of it, in order.
class RecordingProcess : public ExLayerProcess {
public:
    uint32_t GetLayerTypeTag() override { return tag; }
    int GetCommandId() override { return 33259; }
    // The new layer counts its death in this process's own counter, so the process must outlive
    // each layer it makes. The call is logged even when no layer comes back.
    LayerObject* CreateLayer(DocumentWindow* document) override
    {
        log += "Create;";
        return createsNothing ? nullptr : new CameraLayer(document, &deaths);
    }
    void AttachLayer(DocumentWindow* document, LayerObject* layer) override
    {
        log += "Attach;";
        attachedDocument = document;
        attachedLayer = layer;
    }
    void DetachLayer() override { log += "Detach;"; }
    int GetCurrentItem(DocumentWindow*, LayerObject*) override { return item; }
    void ShowToolWindow(bool show) override { log += show ? "Show;" : "Hide;"; }

    // Normally matches CameraLayer; a test changes it to leave the layer without a process of its
    // kind.
    uint32_t tag = kCameraTag;
    // Zero is a real item and allows an attach; -1 is the answer that refuses one.
    int item = 0;
    bool createsNothing = false;
    int deaths = 0;
    std::string log;
    // Set on attach and left alone on detach, so a test can still read them after the edit has
    // ended.
    DocumentWindow* attachedDocument = nullptr;
    LayerObject* attachedLayer = nullptr;
};

// A document whose layer stack takes insertions and deletions and whose extension layers record the
// states the history hands back; the real stack operations belong to the layer commands.
class ExLayerDocument : public DocumentWindow {
public:
    // A negative index means the current layer's place. The stack takes its own reference, so a
    // caller that holds one keeps it and must still release it. A refusal returns 5 before
    // anything is touched, which leaves the layer entirely with the caller.
    int InsertLayer(int index, LayerObject* layer, bool, bool) override
    {
        if (refuseInsert)
            return 5;
        if (index < 0)
            index = currentLayer;
        layer->AddRef();
        layers.InsertAt(index, layer);
        currentLayer = index;
        return 0;
    }
    // Gives up the stack's reference after the pointer has left the list, so the list never holds
    // a layer that the release may have destroyed. currentLayer is not adjusted. An index outside
    // the stack returns -1 and changes nothing.
    int DeleteLayer(int index, bool, int, bool) override
    {
        if (index < 0 || index >= layers.GetCount())
            return -1;
        LayerObject* layer = layers[index];
        layers.Remove(index);
        layer->Release();
        return 0;
    }
    // Keeps just the first byte of each block, so no pointer into the history's buffers outlives
    // the call. A null block is noted as -1, which no byte can equal, and so stays distinct from a
    // block of zeros.
    bool SendExLayerState(LayerObject* layer, int64_t value1, int64_t value2, const void* state, int stateLength,
                          const void* saved, int savedLength) override
    {
        sent.push_back({layer, value1, value2, state ? static_cast<const uint8_t*>(state)[0] : -1, stateLength,
                        saved ? static_cast<const uint8_t*>(saved)[0] : -1, savedLength});
        return true;
    }
    struct Sent {
        LayerObject* layer;
        int64_t kind, value;
        int firstStateByte, stateLength, firstSavedByte, savedLength;
    };
    std::vector<Sent> sent;
    bool refuseInsert = false;
};

// Registers the recording process with the application and makes an 8 x 8 document active. The
// tests reach the process only through the document's calls, then read its log.
class ExLayerTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 8, 8));
        main.activeDocument = &document;
        main.exLayerProcesses.Add(&process);
    }
    void TearDown() override
    {
        // The document stops being the active one before it is deleted, and the process list is
        // emptied while the process still exists. The base teardown comes last, so the document is
        // destroyed with the application state still in place.
        main.activeDocument = nullptr;
        delete &document;
        main.exLayerProcesses.RemoveAll();
        AppTest::TearDown();
    }
    // Places the layer straight into the stack, bypassing InsertLayer and the history, and makes
    // it current. Its death is not counted.
    CameraLayer* UseCameraLayer()
    {
        auto* layer = new CameraLayer(&document);
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        return layer;
    }
    // A pixel-heap block of the size whose every byte is the value.
    void* DataBlock(int size, uint8_t value)
    {
        // A refused allocation comes back as null, without the fill. The tests pass these blocks
        // to RecordExLayerEdit, which takes them over, so they never free them themselves.
        void* block = AllocPixelMemory(size);
        if (block)
            std::memset(block, value, size);
        return block;
    }
    RecordingProcess process;
    // Held by reference to a heap object so that TearDown can choose the moment of deletion; a
    // plain member would live on until after the base teardown.
    ExLayerDocument& document = *new ExLayerDocument();
};

TEST_F(ExLayerTest, EditingAttachesOnlyAnEditableLayerWhoseProcessHasAnItem)
{
    CameraLayer* layer = UseCameraLayer();
    struct Row {
        const char* name;
        int item;
        bool locked;
        uint32_t processTag;
        bool attached;
    };
    // Each refusing row differs from the first in a single input, so a failure points at the one
    // condition that was missed.
    const Row rows[] = {
        {"an item to edit", 2, false, kCameraTag, true},
        {"no item chosen", -1, false, kCameraTag, false},
        {"editing disabled", 2, true, kCameraTag, false},
        {"no process for the layer's kind", 2, false, 0x324C444D, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ends the previous row's edit before the log is cleared; otherwise its "Detach;" would
        // show up in this row's log.
        document.EndExLayerEdit(false);
        process.log.clear();
        process.item = row.item;
        process.tag = row.processTag;
        layer->editDisabled = row.locked ? 1 : 0;
        EXPECT_EQ(document.BeginExLayerEdit(false), row.attached);
        EXPECT_EQ(document.exLayerProcess, row.attached ? &process : nullptr);
        EXPECT_EQ(document.exLayerItem, row.attached ? 2 : -1);
        EXPECT_EQ(process.log, row.attached ? "Attach;" : "");
    }
    // Only the first row attached, and the pointers survive its detach, so they still show what
    // that attach was given.
    EXPECT_EQ(process.attachedDocument, &document);
    EXPECT_EQ(process.attachedLayer, layer);

    // A raster layer current: nothing to attach.
    document.EndExLayerEdit(false);
    PushLayer(document, VMRect(0, 0, 1, 1), 0xFF000000);
    // The last row left a tag that matches no camera layer. Putting it back makes the raster layer
    // the only reason left for the refusal.
    process.tag = kCameraTag;
    EXPECT_FALSE(document.BeginExLayerEdit(false));
}

TEST_F(ExLayerTest, EndingTheEditDetachesTheProcessOnce)
{
    UseCameraLayer();
    process.item = 1;
    ASSERT_TRUE(document.BeginExLayerEdit(false));
    document.EndExLayerEdit(false);
    // The second call must find nothing to detach; the log below allows a single "Detach;".
    document.EndExLayerEdit(false);
    EXPECT_EQ(process.log, "Attach;Detach;");
    EXPECT_EQ(document.exLayerProcess, nullptr);
    EXPECT_EQ(document.exLayerItem, -1);
}

// The overlay's handles sit at window places that a zoom moves: the edit ends before the view is
// rebuilt and begins again after it.
TEST_F(ExLayerTest, ZoomChangeDetachesTheLayerAndAttachesItAgain)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    UseCameraLayer();
    ASSERT_TRUE(document.BeginExLayerEdit(false));
    document.SetZoom(5);
    EXPECT_EQ(process.log, "Attach;Detach;Attach;");
    EXPECT_EQ(document.exLayerProcess, &process);
    // The process answers 0 by default, so this shows an edit resumed with that item; an ended
    // edit would read -1.
    EXPECT_EQ(document.exLayerItem, 0);
}

// Moving to an extension layer switches the page first; the tool bar's call back then swaps the
// shown tool window and attaches the layer.
TEST_F(ExLayerTest, ToolChangeToAnExtensionLayerShowsItsToolWindowAndAttachesIt)
{
    // Stands for the process whose tool window is on show beforehand. By the end the tool bar
    // points at the fixture's process again, not at this local object.
    RecordingProcess other;
    modeToolBar.exLayerProcess = &other;
    UseCameraLayer();
    document.ChangeTool(3);
    EXPECT_EQ(modeToolBar.editMode, 2);
    ASSERT_FALSE(modeToolBar.toolChanges.empty());
    // The change to tool 0 is only noted here, so the test itself makes the call back further
    // down.
    EXPECT_EQ(modeToolBar.toolChanges.back(), std::make_pair(0, true));
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(ToolBarState(500 + i), 0);
    // Switching the page alone must not reach the process; showing and attaching wait for the
    // second ChangeTool.
    EXPECT_EQ(process.log, "");

    document.ChangeTool(0);
    EXPECT_EQ(other.log, "Hide;");
    EXPECT_EQ(process.log, "Show;Attach;");
    EXPECT_EQ(modeToolBar.exLayerProcess, &process);
    EXPECT_EQ(document.exLayerProcess, &process);

    // The same process again: the tool windows stay as they are.
    document.EndExLayerEdit(false);
    process.log.clear();
    document.ChangeTool(0);
    EXPECT_EQ(process.log, "Attach;");
}

TEST_F(ExLayerTest, AddingALayerInsertsItWithOneUndoEntry)
{
    PushLayer(document, VMRect(0, 0, 1, 1), 0xFF000000);
    // A transform state left over from before must be reset by adding a layer.
    document.transformState = 1;
    ASSERT_EQ(document.AddExLayer(&process), 0);
    EXPECT_EQ(document.transformState, 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    LayerObject* added = document.layers[0];
    EXPECT_TRUE(added->IsExLayer(false));
    ASSERT_EQ(document.history.GetCount(), 1);
    KRHistoryData* entry = document.history.GetEntry(0);
    ASSERT_EQ(entry->undoSteps.GetCount(), 1);
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    // The casts check the concrete step types as well as their contents: undo is a restoring
    // command, while redo is a command that holds the layer.
    auto* undo = dynamic_cast<RestoreCommandDocumentHistoryProc*>(entry->undoSteps[0]);
    auto* redo = dynamic_cast<CommandDocumentHistoryProc*>(entry->redoSteps[0]);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(undo->command, 33259);
    EXPECT_EQ(redo->command, 33259);
    // The reference held by the redo step keeps the layer alive while it is out of the stack. That
    // is why the undo below leaves the death count at 0 and redo can return the same pointer.
    EXPECT_EQ(redo->GetHeldLayer(), added);
    EXPECT_TRUE(document.modified);

    // Undo takes the layer out, redo puts the very same object back.
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(process.deaths, 0);
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[0], added);

    // Dropping the history and the stack frees the layer exactly once.
    document.history.Clear();
    // The stack still holds its reference here; the deletion that follows drops the last one.
    EXPECT_EQ(process.deaths, 0);
    document.DeleteLayer(0, true, 0, true);
    EXPECT_EQ(process.deaths, 1);
}

TEST_F(ExLayerTest, AddingALayerFailsCleanly)
{
    struct Row {
        const char* name;
        int toolMode;
        bool createsNothing;
        bool refuseInsert;
        int result;
        int created;
    };
    // The codes tell the failures apart: -1 before the process is asked for a layer, 2 when it
    // returns none, and 5 passed on unchanged from InsertLayer. The last column is the number of
    // layers made, which must equal the number destroyed.
    const Row rows[] = {
        {"an operation running", 3, false, false, -1, 0},
        {"the process makes no layer", -1, true, false, 2, 0},
        {"the insertion refuses", -1, false, true, 5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        process.deaths = 0;
        process.log.clear();
        document.toolMode = row.toolMode;
        process.createsNothing = row.createsNothing;
        document.refuseInsert = row.refuseInsert;
        EXPECT_EQ(document.AddExLayer(&process), row.result);
        EXPECT_EQ(document.layers.GetCount(), 0);
        EXPECT_EQ(document.history.GetCount(), 0);
        // A layer the stack did not take is not left behind.
        EXPECT_EQ(process.deaths, row.created);
    }
    document.toolMode = -1;
    document.refuseInsert = false;
    process.createsNothing = false;
    // An offscreen document still takes the layer but records no history for it.
    document.offscreen = 1;
    EXPECT_EQ(document.AddExLayer(&process), 0);
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(ExLayerTest, RecordedEditHandsBothStatesBackThroughUndoAndRedo)
{
    CameraLayer* layer = UseCameraLayer();
    uint8_t state[128];
    std::memset(state, 0x5A, sizeof(state));
    void* before = DataBlock(24, 0x11);
    void* after = DataBlock(40, 0x22);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    // The first four values after the layer describe the undo side, the last four the redo side.
    // The data blocks change hands here, whereas the state is a local array that stays with the
    // caller.
    ASSERT_EQ(document.RecordExLayerEdit(layer, 5, 1, nullptr, before, 5, 2, state, after), 0);
    ASSERT_EQ(document.history.GetCount(), 1);

    document.Undo();
    document.Redo(false);
    // One undo and one redo send one state each, in that order.
    ASSERT_EQ(document.sent.size(), 2u);
    const ExLayerDocument::Sent& undo = document.sent[0];
    EXPECT_EQ(undo.layer, layer);
    EXPECT_EQ(undo.kind, 5);
    EXPECT_EQ(undo.value, 1);
    EXPECT_EQ(undo.firstStateByte, 0); // no block given: zeroed
    EXPECT_EQ(undo.stateLength, 128);
    EXPECT_EQ(undo.firstSavedByte, 0x11);
    // Only a lower bound is required: the length handed back may exceed the 24 bytes asked for.
    EXPECT_GE(undo.savedLength, 24);
    const ExLayerDocument::Sent& redo = document.sent[1];
    EXPECT_EQ(redo.value, 2);
    EXPECT_EQ(redo.firstStateByte, 0x5A);
    EXPECT_EQ(redo.firstSavedByte, 0x22);
    EXPECT_GE(redo.savedLength, 40);

    // An edit abandoned right after it was recorded takes its entry back.
    ASSERT_EQ(document.RecordExLayerEdit(layer, 10, 3, nullptr, nullptr, 10, 4, nullptr, nullptr), 0);
    ASSERT_EQ(document.history.GetCount(), 2);
    EXPECT_TRUE(document.CancelLastExLayerEdit(layer));
    EXPECT_EQ(document.history.GetCount(), 1);
    // Cancelling also sends the undo side to the layer: the last value sent is 3, from the first
    // group, not 4.
    EXPECT_EQ(document.sent.back().value, 3);
}

// Every data block handed over ends up in a record or freed, never both and never twice: the heap's
// count comes back to where it started once the history is gone.
TEST_F(ExLayerTest, HandedOverDataIsFreedExactlyOnceOnEveryPath)
{
    CameraLayer* layer = UseCameraLayer();
    // Built for the same document but never put into its stack, which is what makes recording an
    // edit of it fail with -1.
    CameraLayer stranger(&document);
    struct Row {
        const char* name;
        LayerObject* layer;
        bool offscreen;
        bool sameBlock;
        int result;
        int entries;
    };
    const Row rows[] = {
        {"recorded", layer, false, false, 0, 1},
        {"one block as both states", layer, false, true, 0, 1},
        {"a layer not in the document", &stranger, false, false, -1, 0},
        {"offscreen", layer, true, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.history.Clear();
        // Measured with the history empty and before the blocks are allocated, so any block or
        // record left at the end of the row shows up as a difference.
        const int64_t used = heap->GetUsed();
        document.offscreen = row.offscreen ? 1 : 0;
        void* before = DataBlock(64, 0x33);
        // Handing over one pointer for both sides is the risky case: two steps that each free
        // their block would free it twice.
        void* after = row.sameBlock ? before : DataBlock(64, 0x44);
        EXPECT_EQ(document.RecordExLayerEdit(row.layer, 5, 0, nullptr, before, 5, 1, nullptr, after), row.result);
        EXPECT_EQ(document.history.GetCount(), row.entries);
        if (row.sameBlock) {
            KRHistoryData* entry = document.history.GetEntry(0);
            auto* undo = static_cast<ExLayerDocumentHistoryProc*>(entry->undoSteps[0]);
            auto* redo = static_cast<ExLayerDocumentHistoryProc*>(entry->redoSteps[0]);
            // The two steps must own different blocks. Byte 63 is the last of the 64, so finding
            // 0x33 there shows that the copy runs to the end.
            EXPECT_NE(undo->saved, redo->saved);
            ASSERT_NE(redo->saved, nullptr);
            EXPECT_EQ(static_cast<uint8_t*>(redo->saved)[63], 0x33);
        }
        document.history.Clear();
        EXPECT_EQ(heap->GetUsed(), used);
    }
    document.offscreen = 0;

    // The heap refusing the state copy: nothing is pushed and the blocks are still given back.
    const int64_t used = heap->GetUsed();
    void* before = DataBlock(64, 1);
    void* after = DataBlock(64, 2);
    // The limit comes after both blocks are allocated, so the first allocation to be refused is
    // one made inside RecordExLayerEdit.
    LimitHeapTo(0);
    EXPECT_EQ(document.RecordExLayerEdit(layer, 5, 0, nullptr, before, 5, 1, nullptr, after), 2);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(heap->GetUsed(), used);
}

TEST_F(ExLayerTest, SegmentsAreCutAtTheNearPlaneDividedAndMappedToTheCanvas)
{
    // The canvas is 8 x 8: x maps as x * 4 + 4, y as y * -4 + 4.
    KRRenderCamera camera;
    camera.Init();
    // The w of a point is compared with this value: 0.5 and 0.9 lie behind the plane, while
    // exactly 1.0 still counts as in front.
    camera.nearPlane = 1.0;
    struct Row {
        const char* name;
        KRVector4Dbl p, q;
        bool clip;
        bool visible;
        double px, py, qx, qy;
    };
    // In the first row p maps to 0.5 * 4 + 4 = 6 and 0.5 * -4 + 4 = 2, and q is divided by its w
    // of 2 first, giving (-0.5, -0.5) and so (2, 6). In the last two rows x = 2 would land at 12;
    // clipping stops it at x = 1, which is 8.
    const Row rows[] = {
        {"in front", {0.5, 0.5, 0.5, 1.0}, {-1.0, -1.0, 1.0, 2.0}, false, true, 6.0, 2.0, 2.0, 6.0},
        {"both behind", {0.0, 0.0, 0.0, 0.5}, {1.0, 1.0, 0.0, 0.9}, false, false, 0, 0, 0, 0},
        // Behind: w 0 -> moved half way to (1, 0, 0, 1), then (1, 0) / 1.
        {"one behind", {0.0, 0.0, 0.5, 0.0}, {2.0, 0.0, 0.5, 2.0}, false, true, 8.0, 4.0, 8.0, 4.0},
        {"outside the view, clipped", {2.0, 2.0, 0.5, 1.0}, {3.0, 3.0, 0.5, 1.0}, true, false, 0, 0, 0, 0},
        {"across the right edge, clipped", {0.0, 0.0, 0.5, 1.0}, {2.0, 0.0, 0.5, 1.0}, true, true, 4.0, 4.0, 8.0,
         4.0},
        {"across the right edge, unclipped", {0.0, 0.0, 0.5, 1.0}, {2.0, 0.0, 0.5, 1.0}, false, true, 4.0, 4.0,
         12.0, 4.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The projection writes its results over its arguments, so it works on copies of the
        // constant row.
        KRVector4Dbl p = row.p, q = row.q;
        ASSERT_EQ(document.ProjectSegment3D(camera, p, q, row.clip), row.visible);
        if (!row.visible)
            continue;
        EXPECT_DOUBLE_EQ(p.x, row.px);
        EXPECT_DOUBLE_EQ(p.y, row.py);
        EXPECT_DOUBLE_EQ(q.x, row.qx);
        EXPECT_DOUBLE_EQ(q.y, row.qy);
    }
    // The point moved to the near plane lies on it with no depth.
    KRVector4Dbl p{0.0, 0.0, 0.5, 0.0}, q{2.0, 0.0, 0.5, 2.0};
    ASSERT_TRUE(document.ProjectSegment3D(camera, p, q, false));
    EXPECT_DOUBLE_EQ(p.z, 0.0);
    EXPECT_DOUBLE_EQ(p.w, 1.0);
    // The w that comes back is the reciprocal of the one used for the division: q went in with 2.0
    // and returns 0.5, and p, moved to w = 1, returns 1.0.
    EXPECT_DOUBLE_EQ(q.w, 0.5);

    // A near value of 0 lets a point sit on the camera itself, where it has no picture: no division by 0.
    KRRenderCamera atEye;
    atEye.Init();
    atEye.nearPlane = 0.0;
    p = {1.0, 1.0, 0.5, 0.0};
    q = {0.0, 0.0, 0.5, 1.0};
    EXPECT_FALSE(document.ProjectSegment3D(atEye, p, q, false));

    // The camera's offset shifts the picture in view units: 0.5 is two canvas pixels here.
    camera.viewOffsetX = 0.5;
    // The vertical axis is flipped, so a negative offset moves the picture down: -0.25 * -4 = 1
    // pixel, from 4 to 5. The horizontal one gives 4 + 2 = 6.
    camera.viewOffsetY = -0.25;
    p = {0.0, 0.0, 0.5, 1.0};
    q = {0.0, 0.0, 0.5, 1.0};
    ASSERT_TRUE(document.ProjectSegment3D(camera, p, q, false));
    EXPECT_DOUBLE_EQ(p.x, 6.0);
    EXPECT_DOUBLE_EQ(p.y, 5.0);
}

TEST_F(ExLayerTest, DrawnSegmentLandsOnTheZoomedCanvasAndAnInvertedOneErasesItself)
{
    ASSERT_TRUE(document.AttachFrameBuffer(64, 64));
    document.SetZoom(7); // 400 %: the 8 x 8 canvas is 32 x 32
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    // The near plane of a camera as it starts: 0.1.
    KRRenderCamera camera;
    camera.Init();
    // Canvas (4, 4) to (6, 4): window origin + (16, 16) to origin + (24, 16), both ends drawn.
    const KRVector4Dbl p{0.0, 0.0, 0.5, 1.0}, q{0.5, 0.0, 0.5, 1.0};
    document.DrawSegment3D(camera, p, q, 0xFFFF0000, 0);
    const VMRect changed = ChangedBounds(document, before);
    // Asking the document where its canvas starts keeps the expected places free of assumptions
    // about how the canvas sits in the window.
    const VMPoint origin = document.CanvasToWindow(0, 0);
    EXPECT_EQ(changed.left, origin.x + 16);
    EXPECT_EQ(changed.right, origin.x + 24);
    EXPECT_EQ(changed.top, origin.y + 16);
    // Top and bottom are the same row, since the bounds include their last pixel: the line is one
    // pixel thick.
    EXPECT_EQ(changed.bottom, origin.y + 16);

    // Brings back the same pattern that was saved in before, so the two inverted draws can be
    // compared with that snapshot.
    FillFramePattern(document);
    // With 1 as the last argument the line inverts what it covers. The first draw must change the
    // frame and an identical second one must restore it exactly.
    document.DrawSegment3D(camera, p, q, 0, 1);
    EXPECT_NE(FrameBytes(document), before);
    document.DrawSegment3D(camera, p, q, 0, 1);
    EXPECT_EQ(FrameBytes(document), before);

    // Wholly behind the camera: nothing is drawn.
    document.DrawSegment3D(camera, {0.0, 0.0, 0.5, 0.05}, {1.0, 0.0, 0.5, 0.05}, 0xFFFF0000, 0);
    EXPECT_EQ(FrameBytes(document), before);
}

// An extension layer that notes, in the shared log, each call the canvas makes of it, and answers as
// the test sets.
class ProbeLayer : public LayerObjectEx {
public:
    ProbeLayer(DocumentWindow* document, const char* name, std::string* shared)
        : LayerObjectEx(document, name, nullptr), log(shared)
    {
    }
    uint32_t GetTypeTag() override { return 0x65626F50; }
    KRString GetDisplayName() override { return KRString("probe"); }
    LayerObject* Clone(bool, bool, bool, int, int) override { return nullptr; }
    bool ReadBody(DocumentWindow*, KRFile*, uint32_t, int) override { return true; }
    bool WriteBody(KRFile*) override { return true; }
    // The position is moved after the call is logged and through the reference, so the caller sees
    // x grow by one; a later Move entry shows whether the canvas kept the change.
    bool OnPointerDown(TabletStatus& status, int source, int item, bool doubleClick) override
    {
        Note("Down(" + std::to_string(source) + "," + std::to_string(item) + "," + (doubleClick ? "2" : "1") + ")");
        status.position.x += 1; // snapped
        return takesPress;
    }
    void OnPointerMove(const TabletStatus& status) override { Note("Move(" + std::to_string(status.position.x) + ")"); }
    int OnPointerUp(const TabletStatus&) override
    {
        // Any value the canvas would not produce itself will do; the test looks for this 7 to
        // prove the layer's answer is passed through.
        Note("Up");
        return 7;
    }
    void OnEndEdit(const TabletStatus&) override { Note("End"); }
    KRString GetStatusText(const TabletStatus&) override { return KRString("(1.0000,2.0000,3.0000)"); }
    int OnRButtonDown(const TabletStatus&) override
    {
        Note("RDown");
        return rightAnswer;
    }
    void OnRButtonUp(const TabletStatus&) override { Note("RUp"); }
    void DrawOverlay(int mode, const VMRect*) override
    {
        Note("Draw(" + std::to_string(mode) + ")");
        // Inverts the whole frame: only the pixels saved before it can bring the view back.
        if (invertsFrame && owner->GetFrameBuffer()) {
            KRWin32DIB* frame = owner->GetFrameBuffer();
            auto* bits = static_cast<uint8_t*>(frame->GetBits());
            // Covers the frame as width * height pixels of four bytes each.
            for (size_t i = 0; i < size_t(frame->GetWidth()) * frame->GetHeight() * 4; i++)
                bits[i] = uint8_t(~bits[i]);
        }
    }
    // Writes the arguments in a fixed order: command, index, first block byte, block length, first
    // data byte, whether the data has at least 16 bytes, and "h" for a replay from the history. A
    // missing block shows as -1. Only a threshold is logged for the data length, so the exact size
    // of the stored block does not matter.
    bool OnToolCommand(int64_t command, int64_t index, const void* block, int blockLength, const void* data,
                       int dataLength, bool fromHistory) override
    {
        Note("Command(" + std::to_string(command) + "," + std::to_string(index) + "," +
             std::to_string(block ? static_cast<const uint8_t*>(block)[0] : -1) + "," + std::to_string(blockLength) +
             "," + std::to_string(data ? static_cast<const uint8_t*>(data)[0] : -1) + "," +
             std::to_string(dataLength >= 16) + "," + (fromHistory ? "h" : "") + ")");
        return acceptsCommand;
    }
    // Prefixes the call with the layer's name, as in "A:Up;", so one shared string shows both
    // which layer was called and in what order.
    void Note(const std::string& call) { *log += GetName().GetData() + std::string(":") + call + ";"; }

    // Borrowed from the fixture and shared by its layers; it must outlive them.
    std::string* log;
    bool takesPress = true;
    int rightAnswer = 1;
    bool invertsFrame = false;
    bool acceptsCommand = true;
};

// Sets up an 8 x 8 document with two logging layers, A at index 0 and current, B at index 1 below
// it. Nothing is overridden in the document here.
class ExLayerCallsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 8, 8));
        main.activeDocument = &document;
        for (const char* name : {"A", "B"}) {
            auto* layer = new ProbeLayer(&document, name, &log);
            document.layers.Add(layer);
            // Counts the stack's own reference, since adding to the list directly bypasses the
            // document's insertion.
            layer->AddRef();
        }
        document.currentLayer = 0;
    }
    void TearDown() override
    {
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    // The cast is unchecked, so the index must hold a ProbeLayer; once a raster layer has been
    // pushed, index 0 no longer does.
    ProbeLayer* Probe(int index) { return static_cast<ProbeLayer*>(document.layers[index]); }
    std::string log;
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(ExLayerCallsTest, TheCanvasHandsPointerInputToTheCurrentLayer)
{
    TabletStatus sample;
    sample.position = VMPoint(3, 4);
    // The press goes in at x = 3 and the layer moves it to 4, the value the Move entry then
    // carries.
    EXPECT_TRUE(document.ExLayerPointerDown(sample, 2, 5, true));
    EXPECT_EQ(sample.position.x, 4) << "the layer's snap reaches the canvas";
    document.ExLayerPointerMove(sample);
    EXPECT_EQ(document.ExLayerPointerUp(sample), 7);
    document.ExLayerEndEdit(sample);
    EXPECT_EQ(document.ExLayerRButtonDown(sample), 1);
    document.ExLayerRButtonUp(sample);
    EXPECT_EQ(log, "A:Down(2,5,2);A:Move(4);A:Up;A:End;A:RDown;A:RUp;");

    // The status text goes to the status bar's free part.
    main.statusFreeTexts.clear();
    document.OnMouseMove(nullptr, 0, MAKELPARAM(2, 2));
    ASSERT_FALSE(main.statusFreeTexts.empty());
    EXPECT_EQ(main.statusFreeTexts.back(), "(1.0000,2.0000,3.0000)");

    // A right press the layer takes is no colour pick; one it leaves is.
    for (int i = 0; i < 64; i++)
        document.composite[i].a = 0xFF00;
    Probe(0)->rightAnswer = 0;
    colorWindow.swatches.clear();
    document.OnRButtonDown(nullptr, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(colorWindow.swatches.empty());
    Probe(0)->rightAnswer = 1;
    // Emptied again so that a swatch found afterwards could only come from the second press.
    colorWindow.swatches.clear();
    document.OnRButtonDown(nullptr, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(colorWindow.swatches.empty());

    // A raster layer current: nothing is asked and nothing taken.
    log.clear();
    PushLayer(document, VMRect(0, 0, 1, 1), 0xFF000000);
    document.currentLayer = 0;
    EXPECT_FALSE(document.ExLayerPointerDown(sample, 1, -1, false));
    // The fallback is -1, clearly apart from the 7 a probe layer would have returned.
    EXPECT_EQ(document.ExLayerPointerUp(sample), -1);
    EXPECT_EQ(document.ExLayerRButtonDown(sample), 0);
    EXPECT_EQ(document.GetExLayerStatusText(sample).GetLength(), 0);
    EXPECT_EQ(log, "");
}

// Layers are visited from the bottom up; the others draw with no item, the current one with the edit's
// item after the pixels under it were saved.
TEST_F(ExLayerCallsTest, OverlaysAreDrawnBottomUpTheCurrentOneOverSavedPixels)
{
    auto* hidden = new ProbeLayer(&document, "C", &log);
    // As the bottom layer, C would be the first to draw if it were visible; its absence from the
    // log shows that it is skipped.
    hidden->visible = 0;
    document.layers.Add(hidden);
    hidden->AddRef();
    ASSERT_TRUE(document.AttachFrameBuffer(32, 32));
    document.currentLayer = 1;
    // Set directly, with no process attached, because the drawing only needs the number to pass
    // on.
    document.exLayerItem = 3;
    Probe(1)->invertsFrame = true;
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    log.clear();
    document.DrawExLayerOverlays(nullptr);
    EXPECT_EQ(log, "B:Draw(3);A:Draw(-1);");
    EXPECT_NE(FrameBytes(document), before);
    // Copies the saved pixels back. B inverted the whole frame, so a full match requires the saved
    // area to cover all of it and the saving to have come before B drew.
    document.CopyFrameArea(document.exLayerOverlayArea, false);
    EXPECT_EQ(FrameBytes(document), before);
}

TEST_F(ExLayerCallsTest, ReplayedEditsReachTheLayerAsToolCommands)
{
    uint8_t state[128];
    std::memset(state, 0x5A, sizeof(state));
    void* before = AllocPixelMemory(24);
    ASSERT_NE(before, nullptr);
    std::memset(before, 0x11, 24);
    // The edit belongs to B while A is current, so the log also shows that a replay goes to the
    // recorded layer and not to the current one.
    ASSERT_EQ(document.RecordExLayerEdit(Probe(1), 12, 3, state, before, 13, 4, nullptr, nullptr), 0);
    log.clear();
    messageBoxes.clear();
    document.Undo();
    // 90 is 0x5A, the first state byte, and 17 is 0x11, the first data byte.
    EXPECT_EQ(log, "B:Command(12,3,90,128,17,1,h);");
    EXPECT_TRUE(messageBoxes.empty());
    document.Redo(false);
    // The redo side was given neither block: the state arrives as 128 zero bytes, while the data
    // stays null and is logged as -1 with length flag 0.
    EXPECT_EQ(log, "B:Command(12,3,90,128,17,1,h);B:Command(13,4,0,128,-1,0,h);");

    // A layer that refuses the state shows the replay message.
    Probe(1)->acceptsCommand = false;
    document.Undo();
    EXPECT_EQ(messageBoxes.size(), 1u);
}

} // namespace
