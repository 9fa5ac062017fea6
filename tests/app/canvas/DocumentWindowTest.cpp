#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"

namespace {

// A raster layer that records each SwapOut it is offered, with the heap's usage at that moment.
struct SwapCall {
    int layer;
    bool ownPixels;
    bool subLayers;
    int64_t usedBefore;
};

// Stands in for a real raster layer in the swap tests. It only adds the log entry and leaves the
// work to the base class, so pixels really move to a file and the heap's usage really falls
// between two calls.
class RecordingLayer : public LayerObjectDraw {
public:
    RecordingLayer(DocumentWindow* owner, int index, std::vector<SwapCall>* log)
        : LayerObjectDraw(owner, "rec", owner->width, owner->height), index(index), log(log)
    {
    }
    bool SwapOut(const KRString& directory, bool ownPixels, bool subLayers) override
    {
        // Logged before the base call: the usage has to be the figure the document saw when it
        // chose this layer, not the one after the pixels have gone.
        log->push_back({index, ownPixels, subLayers, GetMainWindow()->heap->GetUsed()});
        return LayerObjectDraw::SwapOut(directory, ownPixels, subLayers);
    }
    int index;
    // Not owned. It points at the fixture's vector, which has to outlive the layers.
    std::vector<SwapCall>* log;
};

class DocumentWindowTest : public AppTest {
protected:
    // Four full-canvas layers of 1 MiB pixels each (512 x 256), index i recording as layer i.
    void MakeSwappableDocument(DocumentWindow& document)
    {
        // The canvas size has to be set first, as RecordingLayer reads the owner's width and
        // height in its constructor.
        ASSERT_TRUE(GiveImage(document, 512, 256));
        // Counts down because each layer goes in at the front: layer 3 is inserted first and layer
        // 0 last, so document.layers[i] is the layer that logs as i.
        for (int i = 3; i >= 0; i--) {
            auto* layer = new RecordingLayer(&document, i, &swaps);
            ASSERT_GE(layer->GetBlock(VMRect(0, 0, 512, 256)), 0);
            layer->ClearRect(VMRect(0, 0, 512, 256), 0xFF00FF00);
            // This reference belongs to the entry in the document's list.
            layer->AddRef();
            document.layers.InsertAt(0, layer);
        }
    }
    // Gives a fixed prefix and the counter as two lower-case hex digits: 1 gives 1399b4ea01 and
    // 255 gives 1399b4eaff. Two digits leave room for 256 names.
    std::string ExpectedFolder(int counter) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "1399b4ea%02x", counter);
        return name;
    }
    std::vector<SwapCall> swaps;
};

// UpdateTitle takes what follows the last separator: a path without one becomes the title whole,
// and a path that ends in one gives an empty title. The search has to go by characters, since the
// trail byte of a double-byte character can equal the backslash.
TEST_F(DocumentWindowTest, TitleIsTheFileNameAfterTheLastRealSeparator)
{
    struct Row {
        const char* path;
        const char* title;
    } rows[] = {
        // 表 ends in the byte 0x5C: a plain backwards search would stop there and give "".
        {"C:\\work\\予定表", "予定表"},
        {"C:\\表\\plan.hdi", "plan.hdi"},
        {"plan.hdi", "plan.hdi"},
        {"C:\\dir\\", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        DocumentWindow document;
        document.filePath = row.path;
        document.UpdateTitle();
        EXPECT_STREQ(document.title.GetData(), row.title);
    }
}

TEST_F(DocumentWindowTest, TitleStarsWhileModifiedAndAnEmptyPathKeepsTheTitle)
{
    DocumentWindow document;
    document.title = "新規1";
    document.UpdateTitle();
    EXPECT_STREQ(document.GetWindowTitleText().GetData(), "新規1");
    // No second UpdateTitle follows, so the star has to come from GetWindowTitleText looking at
    // the flag when it is called.
    document.modified = 1;
    EXPECT_STREQ(document.GetWindowTitleText().GetData(), "新規1*");
}

TEST_F(DocumentWindowTest, OnlyAnActivatingClickFromOutsideTheToolWindowsArmsThePressGuard)
{
    // Made-up handles: the test needs two different non-null values, of which only the first is
    // listed in main.toolWindows.
    HWND toolWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1234));
    HWND otherDocument = reinterpret_cast<HWND>(static_cast<intptr_t>(0x5678));
    main.toolWindows.Add(toolWindow);
    struct Row {
        bool byClick;
        HWND other;
        // True only when a click came first and the other window is not a tool window. A null
        // handle counts as outside the tool windows.
        bool guarded;
    } rows[] = {{true, toolWindow, false}, {true, otherDocument, true}, {true, nullptr, true},
                {false, otherDocument, false}, {false, nullptr, false}};
    for (const Row& row : rows) {
        DocumentWindow document;
        if (row.byClick)
            document.OnMouseActivate(nullptr, 0, 0);
        // Windows reports the mouse activation before the activation it causes, so the calls come
        // in this order. Only after both is clickActivated settled.
        document.OnActivateDocument(true, reinterpret_cast<int64_t>(row.other), false);
        // The time is recorded in all five rows, guarded or not.
        EXPECT_EQ(document.activationTime, 100000u);
        EXPECT_EQ(document.clickActivated != 0, row.guarded);
    }
}

TEST_F(DocumentWindowTest, ActivationPointsThePanelsAtTheDocumentAndSendsTheSaveState)
{
    struct Row {
        bool modified;
        bool neverSaved;
        // Saving is offered when the document is modified or has never been saved; either one is
        // enough.
        int saveState;
    } rows[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saveState);
        // The panels outlive each row's document. The next row's document may lie at the same
        // stack address, and with the old pointer left in place it would look already shown and
        // the panels would be skipped, as in the second activation below.
        layerDialog.document = nullptr;
        layerDialog.calls.clear();
        preview.shownDocument = nullptr;
        preview.calls.clear();
        DocumentWindow document;
        ASSERT_TRUE(GiveImage(document, 30, 20));
        main.activeDocument = &document;
        document.modified = row.modified;
        document.neverSaved = row.neverSaved;
        document.OnActivateDocument(true, 0, false);
        EXPECT_EQ(ToolBarState(kCommandSave), row.saveState);
        EXPECT_EQ(layerDialog.document, &document);
        // The comparison covers the order as well as the names: the four controls are updated
        // first, then the list, then the title.
        EXPECT_EQ(layerDialog.calls, (std::vector<std::string>{"UpdateBlendMode", "UpdateOpacity", "UpdateMaskCheck",
                                                               "UpdateProtectOpacityCheck", "RebuildList",
                                                               "UpdateTitle"}));
        EXPECT_EQ(preview.shownDocument, &document);
        EXPECT_EQ(preview.calls, (std::vector<std::string>{"UpdateLayout", "UpdateImage"}));
        ASSERT_FALSE(main.statusSizes.empty());
        EXPECT_EQ(main.statusSizes.back(), std::make_pair(30, 20));
        EXPECT_EQ(main.statusZooms.back(), 100);

        // A second activation of the same document leaves the panels alone.
        layerDialog.calls.clear();
        document.OnActivateDocument(true, 0, false);
        EXPECT_TRUE(layerDialog.calls.empty());
        // The document ends with this iteration, so main must let go of its address first.
        main.activeDocument = nullptr;
    }
}

TEST_F(DocumentWindowTest, WheelStepsTheZoomWithinTheTableAndOnlyWhileIdle)
{
    const WPARAM up = MAKEWPARAM(0, WHEEL_DELTA);
    // The delta travels in the high word of the parameter. -120 becomes 0xFF88 there, so the
    // handler has to read the word as signed to see a step down.
    const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
    struct Row {
        int index;
        WPARAM wheel;
        int toolMode;
        // The index stays within 0 to 13: a step up at 13 and a step down at 0 change nothing. A
        // delta of 0 is no step either.
        int expected;
    } rows[] = {
        {13, up, -1, 13}, {0, down, -1, 0}, {4, up, -1, 5}, {4, down, -1, 3}, {4, MAKEWPARAM(0, 0), -1, 4},
        {4, up, 0, 4}, // a stroke is running
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        DocumentWindow document;
        ASSERT_TRUE(GiveImage(document, 16, 16));
        document.zoomIndex = row.index;
        // Index and zoom describe the same state, so the test sets both and expects both to move
        // together.
        document.zoom = kZoomSteps[row.index];
        document.toolMode = row.toolMode;
        EXPECT_EQ(document.OnMouseWheel(row.wheel), 0);
        EXPECT_EQ(document.zoomIndex, row.expected);
        EXPECT_EQ(document.zoom, kZoomSteps[row.expected]);
    }
}

TEST_F(DocumentWindowTest, ArrowKeyWithASelectionSwitchesToTheRectangleTransform)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 16, 16));
    PushLayer(document, VMRect(), 0);
    modeToolBar.currentTool = 0;
    // A result of 1 means the key was not consumed. Without a selection the arrow key does nothing
    // here.
    EXPECT_EQ(document.OnKeyDown(VK_LEFT), 1);
    EXPECT_TRUE(modeToolBar.toolChanges.empty());

    document.selectedCount = 1;
    EXPECT_EQ(document.OnKeyDown('A'), 1);
    EXPECT_TRUE(modeToolBar.toolChanges.empty());
    // The arrow key that starts the transform still returns 1. The tool current until then, 0, is
    // kept in returnTool.
    EXPECT_EQ(document.OnKeyDown(VK_RIGHT), 1);
    ASSERT_EQ(modeToolBar.toolChanges.size(), 1u);
    EXPECT_EQ(modeToolBar.toolChanges[0], std::make_pair(18, true));
    EXPECT_EQ(document.returnTool, 0);

    // With a transform open, Enter and Escape end it and count as handled; other keys pass on.
    for (int key : {VK_RETURN, VK_ESCAPE}) {
        document.transformState = 1;
        EXPECT_EQ(document.OnKeyDown(key), 0);
        EXPECT_EQ(document.transformState, 0);
    }
    document.transformState = 1;
    EXPECT_EQ(document.OnKeyDown('A'), 1);
    // While a transform is open an arrow key is consumed and returns 0, unlike the one above that
    // started it.
    EXPECT_EQ(document.OnKeyDown(VK_UP), 0);
}

TEST_F(DocumentWindowTest, ClosingAsksOnlyForAModifiedDocument)
{
    // The first row is set to answer no and still closes, because an unmodified document never
    // asks.
    struct Row {
        bool modified;
        bool answer;
        bool closes;
        int asked;
    } rows[] = {{false, false, true, 0}, {true, true, true, 1}, {true, false, false, 1}};
    for (const Row& row : rows) {
        main.confirmSaveCalls = 0;
        main.confirmSaveAnswer = row.answer;
        DocumentWindow document;
        document.modified = row.modified;
        EXPECT_EQ(document.CanClose(), row.closes);
        EXPECT_EQ(main.confirmSaveCalls, row.asked);
    }
}

TEST_F(DocumentWindowTest, WorkFolderIsNamedFromTheLocalTimeAndSkipsTakenNames)
{
    DocumentWindow document;
    // Takes the name with counter 0, so the document has to move on to counter 1, and without a
    // message.
    ASSERT_TRUE(CreateDirectoryA((temp.Path() + "\\" + ExpectedFolder(0)).c_str(), nullptr));
    ASSERT_TRUE(document.EnsureWorkDirectory());
    EXPECT_EQ(std::string(document.workDirectory.GetData()), temp.Path() + "\\" + ExpectedFolder(1));
    EXPECT_NE(GetFileAttributesA(document.workDirectory.GetData()), INVALID_FILE_ATTRIBUTES);
    // A second call keeps the folder it has.
    EXPECT_TRUE(document.EnsureWorkDirectory());
    EXPECT_EQ(std::string(document.workDirectory.GetData()), temp.Path() + "\\" + ExpectedFolder(1));
    EXPECT_TRUE(messageBoxes.empty());
}

TEST_F(DocumentWindowTest, WorkFolderGoesInsideAConfiguredFolderWithOrWithoutItsSeparator)
{
    // The folder name used to be appended to a configured folder without a separator, which made a
    // sibling folder next to it.
    struct Row {
        const char* configured;
        const char* parent;
    } rows[] = {{"inner", "inner"}, {"inner\\", "inner"}, {"deep\\er", "deep\\er"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.configured);
        main.tempDirectorySetting = KRString((temp.Path() + "\\" + row.configured).c_str());
        // Rows one and two share the parent folder and both expect counter 0. That works only
        // because the first document's folder is gone again once that document goes out of scope.
        DocumentWindow document;
        ASSERT_TRUE(document.EnsureWorkDirectory());
        EXPECT_EQ(std::string(document.workDirectory.GetData()),
                  temp.Path() + "\\" + row.parent + "\\" + ExpectedFolder(0));
        // The test creates none of the parent folders, so EnsureWorkDirectory has to make them as
        // well, both levels in the case of deep\er.
        EXPECT_NE(GetFileAttributesA(document.workDirectory.GetData()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(DocumentWindowTest, WorkFolderFailsWithAMessageWhenAllNamesAreTaken)
{
    // Uses up every value of the two hex digits, 00 to ff.
    for (int i = 0; i < 256; i++)
        ASSERT_TRUE(CreateDirectoryA((temp.Path() + "\\" + ExpectedFolder(i)).c_str(), nullptr));
    DocumentWindow document;
    EXPECT_FALSE(document.EnsureWorkDirectory());
    // On failure the path stays empty, so it never names a folder that belongs to someone else.
    EXPECT_TRUE(document.workDirectory.IsEmpty());
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, "作業用のパスが確保できません。");
    EXPECT_EQ(messageBoxes[0].caption, "エラー");
    EXPECT_EQ(messageBoxes[0].count, -999);
    EXPECT_EQ(temp.List().size(), 256u);
}

TEST_F(DocumentWindowTest, MemoryCheckUnderTheLimitDoesNothing)
{
    DocumentWindow document;
    MakeSwappableDocument(document);
    main.memoryLimitMB = 64;
    bool asked = false;
    // About 4 MiB of pixels against a limit of 64: the check returns before it asks main, touches
    // a layer or makes a work folder.
    EXPECT_EQ(document.CheckMemoryLimit(asked, -1, 0, -1, 1), 0);
    EXPECT_FALSE(asked);
    EXPECT_EQ(main.reduceMemoryCalls, 0);
    EXPECT_TRUE(swaps.empty());
    EXPECT_TRUE(document.workDirectory.IsEmpty());
    EXPECT_TRUE(temp.List().empty());
}

TEST_F(DocumentWindowTest, MemoryCheckSwapsOtherLayersOutUntilUnderTheLimit)
{
    DocumentWindow document;
    MakeSwappableDocument(document);
    // Between one and two MiB over the limit: two layers' pixels have to go.
    const int64_t used = heap->GetUsed();
    // The shift drops the fraction and one more MiB is taken off. With 5.3 MiB in use the limit
    // becomes 4, so the heap is 1.3 over: one layer's 1 MiB leaves 0.3, and the second brings it
    // under.
    main.memoryLimitMB = static_cast<int32_t>(used >> 20) - 1;
    const int64_t limit = static_cast<int64_t>(main.memoryLimitMB) << 20;
    bool asked = false;
    EXPECT_EQ(document.CheckMemoryLimit(asked, -1, 0, -1, 1), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(main.reduceMemoryCalls, 1);
    EXPECT_LE(heap->GetUsed(), limit);
    // Sub-layers of every other layer first, then own pixels from the first layer on; layer 1 is
    // never offered and the walk stops as soon as the heap is under the limit.
    ASSERT_GE(swaps.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(swaps[i].ownPixels);
        EXPECT_TRUE(swaps[i].subLayers);
    }
    EXPECT_EQ(swaps[0].layer, 0);
    EXPECT_EQ(swaps[1].layer, 2);
    EXPECT_EQ(swaps[2].layer, 3);
    std::vector<int> moved;
    for (size_t i = 3; i < swaps.size(); i++) {
        EXPECT_TRUE(swaps[i].ownPixels);
        // Usage was still above the limit at each of these calls, so the heap is measured again
        // before each layer.
        EXPECT_GT(swaps[i].usedBefore, limit);
        moved.push_back(swaps[i].layer);
    }
    // Layer 3 is missing because the limit was met after layer 2.
    EXPECT_EQ(moved, (std::vector<int>{0, 2}));
    EXPECT_FALSE(document.layers[0]->swapPath.IsEmpty());
    EXPECT_TRUE(document.layers[1]->swapPath.IsEmpty());
    EXPECT_FALSE(document.workDirectory.IsEmpty());

    // Within the same operation the memory routine is not asked again.
    main.memoryLimitMB = 0;
    swaps.clear();
    // A limit of 0 cannot be met while layer 1 stays in memory, so the result is 2 even though
    // layer 3 has now gone out too. The flag is still set from the first call, which keeps main
    // from being asked twice.
    EXPECT_EQ(document.CheckMemoryLimit(asked, -1, 0, -1, 1), 2);
    EXPECT_EQ(main.reduceMemoryCalls, 1);
    EXPECT_TRUE(document.layers[1]->swapPath.IsEmpty());
    EXPECT_FALSE(document.layers[3]->swapPath.IsEmpty());
}

TEST_F(DocumentWindowTest, MemoryCheckAnswersTheMemoryRoutineAndAMissingWorkFolder)
{
    DocumentWindow document;
    MakeSwappableDocument(document);
    main.memoryLimitMB = 0;
    main.reduceMemoryAnswer = true;
    bool asked = false;
    // When main's routine answers true the check ends with 0 and swaps nothing, even though usage
    // is still above a limit of 0.
    EXPECT_EQ(document.CheckMemoryLimit(asked, -1, 0, -1, 1), 0);
    EXPECT_TRUE(swaps.empty());

    // A file where the work folder's parent should be: no folder can be made.
    const std::string blocker = temp.Path() + "\\blocker";
    HANDLE file = CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    main.tempDirectorySetting = KRString((blocker + "\\sub\\").c_str());
    main.reduceMemoryAnswer = false;
    // Starts a new operation. With the flag still set, main would not be asked.
    asked = false;
    // The work folder is needed before the first SwapOut, so its failure gives 17 with no layer
    // touched.
    EXPECT_EQ(document.CheckMemoryLimit(asked, -1, 0, -1, 1), 17);
    EXPECT_TRUE(swaps.empty());
    EXPECT_EQ(messageBoxes.size(), 1u);
}

TEST_F(DocumentWindowTest, SwapNotificationSparesTheActiveDocumentsCurrentLayerBelowLevelTwo)
{
    // Level 0 offers sub-layers only, and level 1 adds the layers' own pixels. Both pass over the
    // current layer, but only in the active document; level 2 spares no layer. Level -1 reaches
    // every layer with both flags off.
    struct Row {
        int level;
        bool active;
        std::vector<int> layers;
        bool ownPixels;
        bool subLayers;
    } rows[] = {
        {0, true, {0, 2, 3}, false, true},
        {1, true, {0, 2, 3}, true, true},
        {2, true, {0, 1, 2, 3}, true, true},
        {1, false, {0, 1, 2, 3}, true, true},
        {-1, false, {0, 1, 2, 3}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        swaps.clear();
        DocumentWindow document;
        MakeSwappableDocument(document);
        document.currentLayer = 1;
        main.activeDocument = row.active ? &document : nullptr;
        document.OnMainWindowNotify(3, row.level);
        std::vector<int> offered;
        for (const SwapCall& call : swaps) {
            offered.push_back(call.layer);
            EXPECT_EQ(call.ownPixels, row.ownPixels);
            EXPECT_EQ(call.subLayers, row.subLayers);
        }
        EXPECT_EQ(offered, row.layers);
        main.activeDocument = nullptr;
    }
}

TEST_F(DocumentWindowTest, NotificationsSetTheHistoryLimit)
{
    DocumentWindow document;
    EXPECT_EQ(document.history.limit, 30);
    // The document does not follow this value by itself. It reads it when notification 1 arrives.
    main.undoLevels = 12;
    document.OnMainWindowNotify(1, 0);
    EXPECT_EQ(document.history.limit, 12);
}

TEST_F(DocumentWindowTest, TimerTickStepsTheOutlinePhaseOnlyWithASelectionWhileIdle)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 16, 16));
    // The phase runs from 0 to 7. Starting at 6 lets two ticks show both the last step and the
    // wrap back to 0.
    document.outlinePhase = 6;
    document.OnTimerTick();
    EXPECT_EQ(document.outlinePhase, 6);
    document.selectedCount = 1;
    document.selectionBounds = VMRect(2, 2, 3, 3);
    document.OnTimerTick();
    EXPECT_EQ(document.outlinePhase, 7);
    document.OnTimerTick();
    EXPECT_EQ(document.outlinePhase, 0);
    document.toolMode = 0;
    document.OnTimerTick();
    EXPECT_EQ(document.outlinePhase, 0);
}

TEST_F(DocumentWindowTest, SelectionSizeShowsOnlyForTheActiveDocument)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 40, 30));
    document.ShowSelectionSize(nullptr);
    EXPECT_TRUE(main.statusSizes.empty());
    main.activeDocument = &document;
    document.ShowSelectionSize(nullptr);
    document.selectedCount = 5;
    document.selectionBounds = VMRect(2, 3, 6, 4); // inclusive: 5 x 2
    document.ShowSelectionSize(nullptr);
    // Unlike selectionBounds this rectangle has exclusive edges: 4 - 1 = 3 wide and 8 - 1 = 7
    // high.
    const VMRect given(1, 1, 4, 8);
    document.ShowSelectionSize(&given);
    EXPECT_EQ(main.statusSizes,
              (std::vector<std::pair<int, int>>{{40, 30}, {5, 2}, {3, 7}}));
    main.activeDocument = nullptr;
}

} // namespace

TEST_F(DocumentWindowTest, TheRendererDrawsIntoTheStrokeBufferOfTheCurrentPlanes)
{
    DocumentWindow document;
    EXPECT_FALSE(document.render3D.HasTarget());
    // The second size replaces the planes, so the renderer has to be pointed at the new buffer;
    // otherwise it would go on drawing into the old one.
    for (const auto& size : {std::pair<int, int>{30, 20}, std::pair<int, int>{7, 9}}) {
        SCOPED_TRACE(size.first);
        ASSERT_TRUE(GiveImage(document, size.first, size.second));
        ASSERT_TRUE(document.render3D.HasTarget());
        EXPECT_EQ(document.render3D.GetWidth(), size.first);
        EXPECT_EQ(document.render3D.GetHeight(), size.second);
        // Colours fill the first half of the stroke buffer, depths the second.
        document.render3D.Clear(0x11223344u);
        // A stroke pixel takes 8 bytes, two of these words. At 30 x 20 that makes 600 pixels and
        // 1200 words: colours in 0 to 599, depths in 600 to 1199.
        const auto* words = reinterpret_cast<const uint32_t*>(document.strokeBuffer);
        const int pixels = size.first * size.second;
        EXPECT_EQ(words[0], 0x11223344u);
        EXPECT_EQ(words[pixels - 1], 0x11223344u);
        EXPECT_EQ(words[pixels], 0x7FFFFFFFu);
        EXPECT_EQ(words[2 * pixels - 1], 0x7FFFFFFFu);
    }
    // Taking the planes away has to detach the renderer too, or it would keep a pointer into
    // memory the document no longer has.
    document.SetImageBuffer(nullptr, false);
    EXPECT_FALSE(document.render3D.HasTarget());
}
