#include "ProcessTestSupport.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/shell/ProcessCallbacks.h"

namespace {

constexpr int kFilterId = 310;

// The runners against the process document, the filter in the main window's command table.
class ProcessRunnerTest : public ProcessDocumentTest {
protected:
    void SetUp() override
    {
        ProcessDocumentTest::SetUp();
        main.commands.Add(&filter);
    }
    void TearDown() override
    {
        main.commands.RemoveAll();
        if (main.lastFilterParams)
            GlobalFree(main.lastFilterParams);
        main.lastFilterParams = nullptr;
        ProcessDocumentTest::TearDown();
    }
    // A dialog that applies once and stores the block, then ends with result.
    void StoreOnRun(const std::string& block, int result)
    {
        filter.dialog = [block, result](ProcessApplyCallback apply, ProcessStoreCallback store) {
            apply();
            store(static_cast<int>(block.size()), block.empty() ? nullptr : block.data());
            return result;
        };
    }

    ScriptedFilter filter{kFilterId};
    RepeatFilterProcess again{32942};
    RepeatFilterProcess afresh{33016};
};

TEST_F(ProcessRunnerTest, TheRepeatCommandsHandBackTheStoredBlockOrRunAfresh)
{
    EXPECT_EQ(again.Execute(&document), -1);
    EXPECT_EQ(filter.prepareCalls, 0);

    StoreOnRun("abc", 1);
    EXPECT_EQ(filter.Execute(&document), 0);
    EXPECT_EQ(filter.preparedLength, -1);
    EXPECT_FALSE(filter.preparedBlock);
    EXPECT_EQ(main.lastFilterId, kFilterId);
    EXPECT_EQ(main.lastFilterParamLength, 3);

    filter.dialog = [](ProcessApplyCallback, ProcessStoreCallback) { return -1; };
    EXPECT_EQ(again.Execute(&document), -1);
    EXPECT_EQ(filter.preparedLength, 3);
    EXPECT_EQ(filter.preparedBytes, "abc");

    EXPECT_EQ(afresh.Execute(&document), -1);
    EXPECT_EQ(filter.preparedLength, -1);
    EXPECT_FALSE(filter.preparedBlock);
    EXPECT_EQ(main.lastFilterParamLength, 3);
    EXPECT_NE(main.lastFilterParams, nullptr);

    StoreOnRun("", 1);
    EXPECT_EQ(filter.Execute(&document), 0);
    EXPECT_EQ(main.lastFilterParams, nullptr);
    EXPECT_EQ(again.Execute(&document), 0);
    EXPECT_EQ(filter.preparedLength, 0);
    EXPECT_FALSE(filter.preparedBlock);
}

// A block that could not be copied left its length stored, which the repeat then handed over with
// no block behind it.
// The two repeat commands had no names: the keyboard settings listed them as blank rows.
TEST_F(ProcessRunnerTest, TheRepeatCommandsAreNamed)
{
    EXPECT_STREQ(again.GetName().GetData(), "フィルタの再実行");
    EXPECT_STREQ(afresh.GetName().GetData(), "フィルタの再使用");
    EXPECT_EQ(RepeatFilterProcess(310).GetName().GetLength(), 0);
}

TEST_F(ProcessRunnerTest, AStoreThatCannotCopyKeepsNoLengthWithoutABlock)
{
    filter.dialog = [](ProcessApplyCallback, ProcessStoreCallback store) { return store(16, nullptr) ? 1 : -1; };
    EXPECT_EQ(filter.Execute(&document), -1);
    EXPECT_EQ(main.lastFilterId, 0);
    EXPECT_EQ(main.lastFilterParamLength, 0);
    EXPECT_EQ(main.lastFilterParams, nullptr);
    EXPECT_FALSE(StoreFilterParameters(1, "x")); // outside a run
}

// A refused prepare reported the error an earlier run had left.
TEST_F(ProcessRunnerTest, AnApplicationErrorIsReportedOnlyByTheRunThatMetIt)
{
    filter.run = [](KRPixel64* target, VMRect* output, const KRPixel64*, const VMRect*, int*, int*, int*) {
        return FillOutput(target, output, 8, 8, kBlue);
    };
    filter.dialog = [this](ProcessApplyCallback apply, ProcessStoreCallback) {
        LimitHeapTo(0);
        EXPECT_FALSE(apply());
        return 0;
    };
    EXPECT_EQ(filter.Execute(&document), 2);
    EXPECT_EQ(document.layers[0], layer);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(filter.disposals, 1);

    filter.prepareAnswer = 0;
    EXPECT_EQ(filter.Execute(&document), -1);
    EXPECT_EQ(filter.disposals, 2);
    EXPECT_EQ(main.applyResult, 0);
}

TEST_F(ProcessRunnerTest, ToolWindowsAreDisabledDuringTheDialogAndTheFocusComesBack)
{
    // One frame with two edit boxes: the focus moves between them without activating anything.
    HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND tool = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 60, 0, 50, 20, frame, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(tool && edit);
    main.toolWindows.Add(tool);
    SetFocus(edit);
    const HWND focused = GetFocus();
    bool enabledInDialog = true;
    filter.dialog = [&](ProcessApplyCallback, ProcessStoreCallback) {
        enabledInDialog = IsWindowEnabled(tool) != FALSE;
        SetFocus(tool);
        return -1;
    };
    EXPECT_EQ(filter.Execute(&document), -1);
    EXPECT_FALSE(enabledInDialog);
    EXPECT_TRUE(IsWindowEnabled(tool));
    EXPECT_EQ(GetFocus(), focused);
    main.toolWindows.RemoveAll();
    DestroyWindow(frame);
}

TEST_F(ProcessRunnerTest, APointerOperationInProgressRunsNothing)
{
    document.toolMode = 3;
    EXPECT_EQ(filter.Execute(&document), -1);
    EXPECT_EQ(filter.prepareCalls, 0);
    document.toolMode = -1;
}

// The made document is the runner's to show after success (here, without a frame to show it in, the
// showing reports 16), and it goes with a cancel; the document the process ran on keeps its layers.
TEST_F(ProcessRunnerTest, ANewDocumentIsShownAfterSuccessAndDiscardedOnCancel)
{
    filter.readable = true;
    filter.run = [](KRPixel64*, VMRect*, const KRPixel64*, const VMRect*, int*, int*, int* request) {
        *request = -1;
        return true;
    };
    const struct {
        const char* name;
        int dialogResult;
        int expected;
    } rows[] = {{"cancel", -1, -1}, {"success", 1, 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int madeWidth = 0;
        filter.dialog = [&](ProcessApplyCallback apply, ProcessStoreCallback) {
            EXPECT_TRUE(apply());
            if (document.processNewDocument)
                madeWidth = document.processNewDocument->width;
            return row.dialogResult;
        };
        EXPECT_EQ(filter.Execute(&document), row.expected);
        EXPECT_EQ(madeWidth, 6);
        EXPECT_EQ(document.processNewDocument, nullptr);
        EXPECT_EQ(document.layers.GetCount(), 1);
        EXPECT_EQ(document.layers[0], layer);
        EXPECT_EQ(document.width, 8);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

TEST_F(ProcessRunnerTest, AnImageProcessAppliedAndAcceptedBecomesOneEntry)
{
    ScriptedImageProcess process;
    process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
    EXPECT_EQ(process.Execute(&document), 0);
    EXPECT_NE(document.layers[0], layer);
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(main.runningImageProcess, nullptr);
    EXPECT_EQ(main.processDocument, nullptr);
    EXPECT_FALSE(ApplyImageProcessCallback()); // outside a run
}

TEST_F(ProcessRunnerTest, TheCameraTagFindsTheCameraCommand)
{
    InternalExLayerProcess scene(33256), camera(33259), model(33260);
    main.exLayerProcesses.Add(nullptr);
    main.exLayerProcesses.Add(&scene);
    main.exLayerProcesses.Add(&camera);
    main.exLayerProcesses.Add(&model);
    ExLayerProcess* found = main.FindExLayerProcess(0x5593fb48);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetCommandId(), 33259);
    EXPECT_EQ(main.FindExLayerProcess(0x12345678), nullptr);
    main.exLayerProcesses.RemoveAll();
}

} // namespace

// A batch run (a worker's ExecuteBatch) keeps a run state of its own: the main window's, which the
// user-interface thread goes on reading, is not written, and the batch's apply still reaches its
// document; a filter's store refuses there, so the repeat commands keep the interactive block.
TEST_F(ProcessRunnerTest, ABatchRunLeavesTheMainWindowsRunStateAlone)
{
    struct Seen {
        DocumentWindow* document = nullptr;
        ImageProcess* image = nullptr;
        FilterProcess* filter = nullptr;
        bool applied = false;
    };
    class WatchingImageProcess : public ScriptedImageProcess {
    public:
        int Dialog(ProcessApplyCallback apply) override
        {
            MainWindow* main = GetMainWindow();
            seen.document = main->processDocument;
            seen.image = main->runningImageProcess;
            seen.applied = apply();
            return seen.applied ? 1 : 0;
        }
        Seen seen;
    };
    WatchingImageProcess process;
    process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
    EXPECT_TRUE(process.ExecuteBatch(&document));
    EXPECT_EQ(process.seen.document, nullptr);
    EXPECT_EQ(process.seen.image, nullptr);
    EXPECT_TRUE(process.seen.applied);
    EXPECT_NE(document.layers[0], layer) << "the batch's apply reached its document";

    StoreOnRun("abc", 1);
    ASSERT_EQ(filter.Execute(&document), 0);
    Seen filterSeen;
    filter.dialog = [&](ProcessApplyCallback apply, ProcessStoreCallback store) {
        filterSeen.document = main.processDocument;
        filterSeen.filter = main.runningFilter;
        filterSeen.applied = apply();
        EXPECT_FALSE(store(2, "zz"));
        return 1;
    };
    EXPECT_TRUE(filter.ExecuteBatch(&document));
    EXPECT_EQ(filterSeen.document, nullptr);
    EXPECT_EQ(filterSeen.filter, nullptr);
    EXPECT_EQ(main.lastFilterId, kFilterId);
    EXPECT_EQ(main.lastFilterParamLength, 3);
}
