#include <map>
#include <thread>
#include <tuple>

#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "foundation/core/KRHistory.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

TEST(MemoryBudgetTest, FollowsPhysicalMemory)
{
    struct Row {
        int64_t physicalMB;
        int32_t maxMB;
        int32_t limitMB;
    };
    const Row rows[] = {
        {8192, 4096, 3276},
        {100, 64, 64},              // half is 50, raised to the minimum
        {160, 80, 64},              // four fifths of 80 is 64 exactly
        {8388608, 0x200000, 0x199999},
        {0, 0x200000, 512},         // the query failed
        {-1, 0x200000, 512},
        {int64_t(1) << 45, 0x200000, 0x199999}, // past 32-bit arithmetic
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.physicalMB);
        const MemoryBudget budget = ComputeMemoryBudget(row.physicalMB);
        EXPECT_EQ(budget.maxMB, row.maxMB);
        EXPECT_EQ(budget.limitMB, row.limitMB);
    }
}

class MainWindowBudgetTest : public ShellTest {};

TEST_F(MainWindowBudgetTest, ConstructorTakesTheBudgetAndDefaults)
{
    physicalMB() = 8192;
    ShellMainWindow main;
    EXPECT_EQ(main.memoryMaxMB, 4096);
    EXPECT_EQ(main.memoryLimitMB, 3276);
    EXPECT_EQ(static_cast<int64_t>(main.memoryLimitMB) * kHeapBytesPerSettingMB, int64_t(3276) * 1572864);
    EXPECT_EQ(main.randomState, 0x1234u);
    EXPECT_EQ(main.undoLevels, 30);
    EXPECT_EQ(main.pathsVisible, 1);
    EXPECT_EQ(main.newCanvasOption, 1);
    EXPECT_EQ(main.toolWindowVisible[7], 1);
    EXPECT_EQ(main.toolWindowRects[3].right, -1);
    EXPECT_EQ(S(main.settingsDirectory), S(main.programDirectory));
    EXPECT_EQ(main.programDirectory[main.programDirectory.GetLength() - 1], '\\');
}

// A history step that holds pixel memory until it is dropped.
class HeldMemoryStep : public KRHistoryProc {
public:
    HeldMemoryStep(MainHeap* heap, int bytes) : heap(heap), block(heap->Alloc(bytes)) {}
    ~HeldMemoryStep() override { heap->Free(block); }
    bool Execute(void*, int) override { return true; }

    MainHeap* heap;
    void* block;
};

// Records the broadcasts; each one frees what the test put behind its (scope, code, argument), one
// block per broadcast.
class PressureMainWindow : public ShellMainWindow {
public:
    using Key = std::tuple<int, int, int>;
    void NotifyDocuments(const DocumentNotice& notice) override
    {
        notices.push_back({notice.scope, notice.code, notice.argument});
        excluded.push_back(notice.excluded);
        auto& pool = pools[{notice.scope, notice.code, notice.argument}];
        if (!pool.empty()) {
            heap->Free(pool.back());
            pool.pop_back();
        }
    }
    bool ReduceMemory(bool force) override
    {
        calls++;
        return MainWindow::ReduceMemory(force);
    }

    std::map<Key, std::vector<void*>> pools;
    std::vector<Key> notices;
    std::vector<DocumentWindow*> excluded;
    int calls = 0;
};

constexpr int kBlock = 256 * 1024;

class ReduceMemoryTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        heap = new MainHeap(0);
        main.heap = heap;
        main.memoryLimitMB = 1 << 20; // no pressure while the test builds its state
        theMainWindow = &main;
    }
    void TearDown() override
    {
        main.memoryLimitMB = 1 << 20;
        for (auto& [key, pool] : main.pools)
            for (void* block : pool)
                heap->Free(block);
        for (void* block : loose)
            heap->Free(block);
        active.history.Clear();
        main.heap = nullptr;
        ShellTest::TearDown();
        delete heap;
    }
    void Hold(const PressureMainWindow::Key& key, int blocks)
    {
        for (int i = 0; i < blocks; i++)
            main.pools[key].push_back(heap->Alloc(kBlock));
    }
    void HoldLoose(int blocks)
    {
        for (int i = 0; i < blocks; i++)
            loose.push_back(heap->Alloc(kBlock));
    }
    void GiveActiveUndo(int entries)
    {
        active.history.SetLimit(100);
        for (int i = 0; i < entries; i++)
            ASSERT_TRUE(active.history.Add(new KRHistoryData(new HeldMemoryStep(heap, kBlock))));
    }

    PressureMainWindow main;
    MainHeap* heap = nullptr;
    DocumentWindow active;
    std::vector<void*> loose;
};

TEST_F(ReduceMemoryTest, GivesBackInOrderAndStopsWithinBudget)
{
    // 2 MB in use against a 1 MB budget: two blocks behind the other documents' undo, one in the
    // active document's history, one behind the second swap broadcast and four that stay.
    Hold({2, 2, 0}, 2);
    GiveActiveUndo(1);
    Hold({2, 3, 0}, 1);
    Hold({2, 3, 1}, 1);
    HoldLoose(3);
    main.active = &active;
    main.memoryLimitMB = 1;

    EXPECT_TRUE(main.MainWindow::ReduceMemory(false));

    using K = PressureMainWindow::Key;
    const std::vector<K> expected = {{2, 2, 0}, {2, 2, 0}, {2, 2, 0}, {1, 3, 0}, {2, 3, 0}};
    EXPECT_EQ(main.notices, expected);
    for (DocumentWindow* excluded : main.excluded)
        EXPECT_EQ(excluded, &active);
    EXPECT_EQ(active.history.GetCount(), 0);
    EXPECT_EQ(heap->GetUsed(), int64_t(1) << 20);
    EXPECT_EQ(main.pools[PressureMainWindow::Key(2, 3, 1)].size(), 1u); // never reached
}

TEST_F(ReduceMemoryTest, KeepsUndoEntriesWhileAnUndoRuns)
{
    Hold({2, 2, 0}, 1);
    GiveActiveUndo(1);
    Hold({1, 3, 1}, 1);
    HoldLoose(3);
    main.active = &active;
    main.memoryLimitMB = 1;
    main.historyReplayDepth = 1;

    main.MainWindow::ReduceMemory(false);

    using K = PressureMainWindow::Key;
    const std::vector<K> expected = {{1, 3, 0}, {2, 3, 0}, {1, 3, 1}, {2, 3, 1}};
    EXPECT_EQ(main.notices, expected);
    EXPECT_EQ(active.history.GetCount(), 1);
    EXPECT_EQ(main.pools[PressureMainWindow::Key(2, 2, 0)].size(), 1u);
}

TEST_F(ReduceMemoryTest, WithinBudgetDoesNothingAndReportsTheHardLimit)
{
    HoldLoose(4);
    main.memoryLimitMB = 1;
    EXPECT_TRUE(main.MainWindow::ReduceMemory(true));
    EXPECT_TRUE(main.notices.empty());

    HoldLoose(1); // 1.25 MB: over the budget, and over a hard limit of 1 MB that nothing can meet
    heap->SetLimit(int64_t(1) << 20);
    EXPECT_FALSE(main.MainWindow::ReduceMemory(true));
    EXPECT_EQ(main.notices.size(), 5u); // one undo round that frees nothing, then the four swaps
}

// The stroke worker allocates tiles while the user-interface thread may be dropping undo entries:
// only the latter runs the memory routine, and the worker still meets the limit.
TEST_F(ReduceMemoryTest, OnlyTheUserInterfaceThreadRunsTheRoutine)
{
    heap->SetLimit(2 * kBlock);
    main.calls = 0;
    void* first = nullptr;
    void* second = nullptr;
    void* refused = reinterpret_cast<void*>(1);
    std::thread worker([&] {
        first = heap->Alloc(kBlock);
        second = heap->Alloc(kBlock);
        refused = heap->Alloc(1);
    });
    worker.join();
    EXPECT_EQ(main.calls, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(heap->GetUsed(), 2 * kBlock);

    EXPECT_EQ(heap->Alloc(1), nullptr);
    EXPECT_EQ(main.calls, 1);
    heap->Free(first);
    heap->Free(second);
}

class ShowErrorTest : public ShellTest {
protected:
    ShellMainWindow main;
};

TEST_F(ShowErrorTest, CodesOutsideTheTableShowNothing)
{
    for (int code : {0, 18, -1}) {
        SCOPED_TRACE(code);
        main.errorPath = "C:\\kept.ov2";
        main.ShowError(code);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(S(main.errorPath), "C:\\kept.ov2");
    }
}

TEST_F(ShowErrorTest, FileMessagesQuoteThePath)
{
    main.errorPath = "C:\\a\\b.ov2";
    main.ShowError(3);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "ファイルが正しく読み込めませんでした。\n\nC:\\a\\b.ov2\n");
    EXPECT_EQ(boxes()[0].caption, "エラー");
    EXPECT_EQ(boxes()[0].count, kKRMsgBoxOk);
    EXPECT_EQ(boxes()[0].defaultButton, 1);
    EXPECT_EQ(boxes()[0].owner, &main);
    EXPECT_TRUE(main.errorPath.IsEmpty());
}

// Without a path the file messages used to show nothing at all: a failed save went unreported.
TEST_F(ShowErrorTest, FileMessagesWithoutPathShowTheirText)
{
    main.ShowError(4);
    main.ShowError(3);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "ファイルの保存に失敗しました。\n");
    EXPECT_EQ(boxes()[1].text, "ファイルが正しく読み込めませんでした。\n");
}

// After the fatal memory message everything was silenced, a failed save too: only the file messages
// still appear.
TEST_F(ShowErrorTest, AfterTheFatalMemoryMessageOnlyFileMessagesAppear)
{
    main.ShowError(2);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("プログラム終了までエラー通知は行いません。"), std::string::npos);
    EXPECT_EQ(main.errorState, 2);

    main.errorPath = "C:\\x.ov2";
    main.ShowError(1);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(main.errorPath.IsEmpty() == false); // untouched by a suppressed message
    main.ShowError(4);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].text, "ファイルの保存に失敗しました。\n\nC:\\x.ov2\n");
    main.ShowError(17);
    EXPECT_EQ(boxes().size(), 2u);
}

// The work-memory message of the transform and copy code showed message 2's text but let every later
// message through.
TEST_F(ShowErrorTest, TheWorkMemoryMessageSilencesTheMessagesAfterIt)
{
    main.ShowWorkMemoryMessage();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("作業用メモリを確保できませんでした。"), std::string::npos);
    EXPECT_EQ(main.errorState, 2);
    main.ShowError(1);
    main.ShowWorkMemoryMessage();
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(ShowErrorTest, EveryOtherMessageIsShownAsWritten)
{
    const std::pair<int, const char*> rows[] = {
        {5, "クリップボードのアクセスに失敗しました。\n"},
        {9, "画像サイズが対応範囲を超えています。\n"},
        {16, "コマンドの実行に失敗しました。\n"},
        {17, "一時ディレクトリへの保存に失敗しました。\n"},
    };
    for (const auto& [code, text] : rows) {
        SCOPED_TRACE(code);
        boxes().clear();
        main.ShowError(code);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, text);
    }
}

} // namespace
