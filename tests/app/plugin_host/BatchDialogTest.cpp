/*
 * Drives the batch conversion dialog as a user would and checks its controls, its worker thread
 * and its clean-up. Each test creates a DialogScript first and then calls Run, because the
 * script's function acts while the dialog is open. Inside it, clicks and selections change the
 * dialog, and PumpUntil keeps messages moving while the worker converts files. Results gathered in
 * the script or in the commands' shared records are checked again once Run has returned and the
 * dialog is gone.
 */
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>
#include <vector>

#include "BatchTestSupport.h"

namespace {

// Dispatches the thread's messages until done answers true; false after ms milliseconds.
bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps to zero
    // during the wait. A done that never answers true makes this a plain timed wait in which the
    // dialog still gets its messages.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        MSG message;
        // The null window takes messages for every window of this thread, so the dialog and its
        // controls are all served. Sleeping alone would leave them unhandled.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    return true;
}

// Reads the rows through the ANSI messages, so the text arrives as the same kind of byte string
// that Name builds. An empty list gives an empty vector.
std::vector<std::string> ListRows(HWND dialog)
{
    std::vector<std::string> rows;
    HWND list = GetDlgItem(dialog, BatchDialog::kSequenceListId);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

void SelectRow(HWND dialog, int row)
{
    HWND list = GetDlgItem(dialog, BatchDialog::kSequenceListId);
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a mouse click would cause is
    // sent by hand. Without it the row buttons would keep the state of the former selection.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(BatchDialog::kSequenceListId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

// LB_GETCURSEL answers LB_ERR, which is -1, when no row is selected.
int ListSelection(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, BatchDialog::kSequenceListId, LB_GETCURSEL, 0, 0));
}

// The enabled state of "削除", "▲" and "▼" as three letters, 'x' for on and '-' for off.
std::string RowButtons(const DialogScript& s)
{
    std::string state;
    // The order of the ids fixes the letters: the first of two rows gives "x-x", since it can be
    // removed or moved down but not up.
    for (int id : {BatchDialog::kRemoveId, BatchDialog::kUpId, BatchDialog::kDownId})
        state += s.IsEnabled(id) ? 'x' : '-';
    return state;
}

int ProgressPosition(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, BatchDialog::kProgressId, PBM_GETPOS, 0, 0));
}

// A saver that notes where and when its batch steps run; its saves are cancelled, which ends a run
// without a prompt.
class NotingBatchSaver : public FileImageSaver {
public:
    KRString GetDescription() override { return KRString("noting"); }
    KRString GetExtension() override { return KRString("nt"); }
    bool IsBatchEnabled() override { return true; }
    int32_t BatchPrepare(KRWin32Window* owner) override
    {
        auto* dialog = dynamic_cast<BatchDialog*>(owner);
        // Each suffix is added only when its condition holds, so a step run at the wrong time or
        // on the wrong thread leaves a shorter text and the comparison fails. A null worker stands
        // for both "before" and "after".
        steps.push_back(std::string("prepare") + (dialog && !dialog->worker ? " before the worker" : "") +
                        (GetCurrentThreadId() == uiThread ? " on the dialog's thread" : ""));
        this->dialog = dialog;
        return prepareAnswer;
    }
    bool BatchDispose() override
    {
        steps.push_back(std::string("dispose") + (dialog && !dialog->worker ? " after the worker" : "") +
                        (GetCurrentThreadId() == uiThread ? " on the dialog's thread" : ""));
        return true;
    }
    int32_t Begin(const char*, int32_t*, int32_t*, int32_t*, const char*) override
    {
        steps.push_back("begin");
        return -1;
    }
    bool Finish(bool) override { return false; }

    // Taken when the saver is constructed, so the object has to be created on the thread that will
    // run the dialog.
    DWORD uiThread = GetCurrentThreadId();
    int32_t prepareAnswer = 1;
    BatchDialog* dialog = nullptr;
    std::vector<std::string> steps;
};

// The row of the format combo that stands for the saver at index, or -1.
int SaverRow(BatchDialog* dialog, int index)
{
    for (int i = 0; dialog && i < dialog->saverIndexes.GetCount(); i++) {
        if (dialog->saverIndexes[i] == index)
            return i;
    }
    return -1;
}

// Registers three commands, which take rows 1 to 3 of the command combo below the category's
// heading at row 0; a command a test adds afterwards gets row 4. The tests choose by these row
// numbers, so the order of registration matters. The pointers stay usable for counting because the
// entries made from a command share its record.
class BatchDialogTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        first = new ScriptedCommand(300, "first");
        second = new ScriptedCommand(301, "second");
        refusing = new ScriptedCommand(302, "refusing", nullptr, 0);
        for (CommandProcess* command : {static_cast<CommandProcess*>(first), static_cast<CommandProcess*>(second),
                                        static_cast<CommandProcess*>(refusing)})
            main.commands.Add(command);
    }
    void Run(const std::vector<std::string>& files)
    {
        KRArray<KRString> list;
        for (const std::string& file : files)
            list.Add(KRString(file.c_str()));
        main.RunBatch(list);
    }
    // Builds a row's text as the sequence list shows it: category name, the two separator bytes,
    // command name.
    std::string Name(const char* command) { return S(GetCommandCategoryName(kCategoryFilter)) + "\x81\x5E" + command; }

    ScriptedCommand* first = nullptr;
    ScriptedCommand* second = nullptr;
    ScriptedCommand* refusing = nullptr;
};

} // namespace

// The items follow the rules: "追加" only on a command row (id above 0), the row buttons with the
// selection and off for an empty list, an entry whose BatchPrepare refuses is not added, "実行"
// without a format does nothing. Every entry's batch settings end with the dialog.
TEST_F(BatchDialogTest, TheItemsFollowTheSelectionAndTheSequence)
{
    const std::vector<std::string> files = {WriteBmp("a.bmp", Picture(2, 2, 1)), WriteBmp("b.bmp", Picture(2, 2, 2))};
    DialogScript script(L"一括変換", [&](DialogScript& s) {
        auto* dialog = dynamic_cast<BatchDialog*>(s.Window());
        // A failed ASSERT leaves only this function, not the test, so the checks after Run are
        // still carried out.
        ASSERT_NE(dialog, nullptr);
        HWND d = s.Dialog();
        PBRANGE range = {};
        SendDlgItemMessageW(d, BatchDialog::kProgressId, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iLow, 0);
        // The upper limit is the number of files, here two.
        EXPECT_EQ(range.iHigh, 2);
        EXPECT_EQ(s.Text(IDCANCEL), "終了");
        EXPECT_FALSE(s.IsEnabled(BatchDialog::kAddId));
        EXPECT_EQ(RowButtons(s), "---");
        EXPECT_EQ(DialogScript::Count(d, BatchDialog::kSaverComboId), main.savers.GetCount());

        s.Choose(BatchDialog::kCommandComboId, 0); // the category's heading
        EXPECT_FALSE(s.IsEnabled(BatchDialog::kAddId));
        s.Choose(BatchDialog::kCommandComboId, 1);
        EXPECT_TRUE(s.IsEnabled(BatchDialog::kAddId));
        s.Click(BatchDialog::kAddId);
        EXPECT_EQ(ListRows(d), std::vector<std::string>{Name("first")});
        EXPECT_EQ(ListSelection(d), 0);
        // A single row can be removed but has nowhere to move, and the newly added row is the
        // selected one.
        EXPECT_EQ(RowButtons(s), "x--");

        s.Choose(BatchDialog::kCommandComboId, 2);
        s.Click(BatchDialog::kAddId);
        EXPECT_EQ(ListRows(d), (std::vector<std::string>{Name("first"), Name("second")}));
        EXPECT_EQ(RowButtons(s), "xx-");
        SelectRow(d, 0);
        EXPECT_EQ(RowButtons(s), "x-x");
        s.Click(BatchDialog::kDownId);
        EXPECT_EQ(ListRows(d), (std::vector<std::string>{Name("second"), Name("first")}));
        EXPECT_EQ(ListSelection(d), 1);
        // The list's texts and the sequence that will be run have to move together; 301 is the id
        // of "second".
        EXPECT_EQ(dialog->sequence[0]->id, 301);

        s.Choose(BatchDialog::kCommandComboId, 3);
        s.Click(BatchDialog::kAddId);
        EXPECT_EQ(ListRows(d).size(), 2u) << "a refused BatchPrepare adds nothing";
        // The entry whose preparation refused is still disposed, once.
        EXPECT_EQ(refusing->record->disposes, 1);

        // The refused command left the selection on row 1, so this removes "first" and disposes
        // its entry.
        s.Click(BatchDialog::kRemoveId);
        EXPECT_EQ(ListRows(d), std::vector<std::string>{Name("second")});
        EXPECT_EQ(ListSelection(d), 0) << "the new last row";
        EXPECT_EQ(first->record->disposes, 1);
        s.Click(BatchDialog::kRemoveId);
        EXPECT_EQ(RowButtons(s), "---");

        s.Choose(BatchDialog::kCommandComboId, 1);
        s.Click(BatchDialog::kAddId);
        s.Click(IDOK); // no format chosen
        EXPECT_TRUE(dialog->IsIdle());
        EXPECT_EQ(s.Text(IDCANCEL), "終了");
        s.Cancel();
    });
    Run(files);
    EXPECT_TRUE(script.Ran());
    EXPECT_FALSE(script.TimedOut());
    // "first" was added twice: one entry was disposed by the remove button, the other when the
    // dialog ended. A refused or removed entry must not be disposed a second time.
    EXPECT_EQ(first->record->prepares, 2);
    EXPECT_EQ(first->record->disposes, 2) << "the entry left in the list ends with the dialog";
    EXPECT_EQ(second->record->disposes, 1);
    EXPECT_FALSE(Exists("a.png"));
}

// A run: "中止" while it runs, the progress bar from 0 to the number of files, the prompts shown on
// the dialog's thread, and idle ("終了") again afterwards with the files converted.
TEST_F(BatchDialogTest, ARunShowsProgressAndPromptsOnTheDialogsThread)
{
    std::vector<VarkonImage> images;
    const std::vector<std::string> files = WriteLetteredBmps(3, 3, 2, 20, &images);
    WriteBytes(Path("b.png"), "old");
    answers() = {kBatchAnswerThis};
    // Filled inside the script, because the progress bar no longer exists once Run has returned.
    int positionAtEnd = -1;
    DialogScript script(L"一括変換", [&](DialogScript& s) {
        auto* dialog = dynamic_cast<BatchDialog*>(s.Window());
        ASSERT_NE(dialog, nullptr);
        s.Choose(BatchDialog::kCommandComboId, 1);
        s.Click(BatchDialog::kAddId);
        s.Choose(BatchDialog::kSaverComboId, SaverRow(dialog, kPngSaver));
        // Has to exist before the click, since the saver's options dialog opens and is answered
        // while "実行" is being handled.
        std::unique_ptr<DialogScript> options = AnswerSaveOptions(kPngSaver);
        s.Click(IDOK);
        EXPECT_TRUE(options->Ran());
        options.reset();
        // The run cannot be over yet: b.png already exists, and its prompt has to be shown on this
        // thread, which handles no messages until the pump below.
        EXPECT_FALSE(dialog->IsIdle());
        EXPECT_EQ(s.Text(IDCANCEL), "中止");
        for (int id : {BatchDialog::kCommandComboId, BatchDialog::kAddId, BatchDialog::kSequenceListId,
                       BatchDialog::kRemoveId, BatchDialog::kSaverComboId, static_cast<int>(IDOK)})
            EXPECT_FALSE(s.IsEnabled(id)) << id;
        EXPECT_TRUE(s.IsEnabled(IDCANCEL));
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsIdle(); }, 20000));
        positionAtEnd = ProgressPosition(s.Dialog());
        EXPECT_EQ(s.Text(IDCANCEL), "終了");
        EXPECT_TRUE(s.IsEnabled(IDOK));
        s.Cancel();
    });
    Run(files);
    EXPECT_TRUE(script.Ran());
    EXPECT_EQ(positionAtEnd, 3);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0].caption, "上書きの確認");
    EXPECT_EQ(prompts()[0].thread, GetCurrentThreadId()) << "the worker's prompt was shown on its own thread";
    EXPECT_EQ(first->record->executed, (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(PixelsOf(Path(std::string(1, char('a' + i)) + ".png")), images[size_t(i)].pixels) << i;
}

// The saver's BatchPrepare, which may show its options dialog, runs at "実行" on the dialog's thread
// before the worker starts, and its BatchDispose after the worker has ended; a refusal starts
// nothing and shows nothing.
TEST_F(BatchDialogTest, TheSaversBatchStepsRunOnTheDialogsThreadAroundTheWorker)
{
    // Added last, so its index is the saver count less one, which SaverRow turns into a combo row.
    auto* saver = new NotingBatchSaver;
    main.AddFormat(nullptr, saver);
    const std::vector<std::string> files = {WriteBmp("a.bmp", Picture(2, 2, 1))};
    DialogScript script(L"一括変換", [&](DialogScript& s) {
        auto* dialog = dynamic_cast<BatchDialog*>(s.Window());
        ASSERT_NE(dialog, nullptr);
        s.Choose(BatchDialog::kSaverComboId, SaverRow(dialog, main.savers.GetCount() - 1));
        saver->prepareAnswer = 0;
        s.Click(IDOK);
        EXPECT_TRUE(dialog->IsIdle());
        // A refusal leaves the one step only: no "begin" from a worker and no "dispose".
        EXPECT_EQ(saver->steps, std::vector<std::string>{"prepare before the worker on the dialog's thread"});

        saver->steps.clear();
        saver->prepareAnswer = 1;
        s.Click(IDOK);
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsIdle(); }, 20000));
        s.Cancel();
    });
    Run(files);
    EXPECT_TRUE(script.Ran());
    EXPECT_EQ(saver->steps, (std::vector<std::string>{"prepare before the worker on the dialog's thread", "begin",
                                                      "dispose after the worker on the dialog's thread"}));
    EXPECT_TRUE(prompts().empty());
}

// Abort while a command is inside a long call: the worker and its events stay as they are, past the
// 20 seconds the waits once allowed, and the dialog refuses to close; once the call returns the
// worker stops before the next command or file, and the dialog is idle with the worker freed.
TEST_F(BatchDialogTest, AnAbortWaitsForTheWorkersThreadToEnd)
{
    // A manual-reset event stays set after SetEvent, so the command would pass straight through if
    // it were ever run again.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Atomic because the worker's thread raises it while the dialog's thread polls it.
    std::atomic<int> entered{0};
    main.commands.Add(new ScriptedCommand(303, "waiting", [&](DocumentWindow*) {
        entered++;
        // The limit lies well above the 21 seconds the test holds the command, yet lets the worker
        // end if the event is never set.
        WaitForSingleObject(release, 120000);
        return true;
    }));
    const std::vector<std::string> files = {WriteBmp("a.bmp", Picture(2, 2, 1)), WriteBmp("b.bmp", Picture(2, 2, 2))};
    DWORD handlesBefore = 0, handlesAfter = 0;
    // Counted after the release event is created, so that handle is in both counts. If the call
    // fails, the comparison is left out.
    const bool counted = GetProcessHandleCount(GetCurrentProcess(), &handlesBefore) != FALSE;
    DialogScript script(L"一括変換", [&](DialogScript& s) {
        auto* dialog = dynamic_cast<BatchDialog*>(s.Window());
        ASSERT_NE(dialog, nullptr);
        s.Choose(BatchDialog::kCommandComboId, 4); // "waiting"
        s.Click(BatchDialog::kAddId);
        s.Choose(BatchDialog::kCommandComboId, 1); // "first", after it
        s.Click(BatchDialog::kAddId);
        s.Choose(BatchDialog::kSaverComboId, SaverRow(dialog, kPngSaver));
        std::unique_ptr<DialogScript> options = AnswerSaveOptions(kPngSaver);
        s.Click(IDOK);
        EXPECT_TRUE(options->Ran());
        options.reset();
        // Aborting before the worker is inside the command would let it see the quit flag early,
        // and the long call would not be tested.
        ASSERT_TRUE(PumpUntil([&] { return entered.load() == 1; }, 10000));
        BatchThread* worker = dialog->worker;
        ASSERT_NE(worker, nullptr);
        // Copies of the handles, so they can be queried later without going through the worker.
        HANDLE events[2] = {worker->workEvent, worker->doneEvent};

        s.Cancel(); // "中止"
        SendMessageW(s.Frame(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(s.IsOpen()) << "closing is refused while the worker runs";
        PumpUntil([] { return false; }, 21000);
        EXPECT_EQ(dialog->worker, worker);
        DWORD flags = 0;
        // GetHandleInformation fails for a closed handle, which would show that the events were
        // released under a running worker.
        for (HANDLE event : events)
            EXPECT_TRUE(GetHandleInformation(event, &flags)) << "the worker's events are still open";
        EXPECT_EQ(s.Text(IDCANCEL), "中止");

        SetEvent(release);
        EXPECT_TRUE(PumpUntil([&] { return dialog->IsIdle(); }, 10000));
        EXPECT_EQ(s.Text(IDCANCEL), "終了");
        // The discarded file is not counted, so the bar stands at 0 although a.bmp had been
        // started.
        EXPECT_EQ(ProgressPosition(s.Dialog()), 0);
        if (counted)
            GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
        s.Cancel();
    });
    Run(files);
    EXPECT_TRUE(script.Ran());
    // One entry means b.bmp was never begun.
    EXPECT_EQ(entered.load(), 1);
    EXPECT_TRUE(first->record->executed.empty()) << "the quit flag was seen before the next command";
    EXPECT_FALSE(Exists("a.png")) << "a half-done file is not saved";
    if (counted) {
        EXPECT_EQ(handlesAfter, handlesBefore) << "no handle of the worker is left";
    }
    CloseHandle(release);
}

// Without files, or without a saver that can take part, no dialog opens.
TEST_F(BatchDialogTest, NoDialogOpensWithoutFilesOrABatchSaver)
{
    // Cancels any dialog that does open, so a failure shows up in Ran instead of leaving the test
    // waiting.
    DialogScript script(L"一括変換", [](DialogScript& s) { s.Cancel(); });
    Run({});
    std::vector<FileImageSaver*> savers;
    for (int i = 0; i < main.savers.GetCount(); i++)
        savers.push_back(main.savers[i]);
    main.savers.RemoveAll();
    // With a file given, the empty saver list is the only reason left for no dialog to open.
    Run({WriteBmp("a.bmp", Picture(2, 2, 1))});
    // Puts the same savers back in their old order, since the tests address savers by index.
    for (FileImageSaver* saver : savers)
        main.savers.Add(saver);
    // Gives a dialog opened by mistake time to appear and the script time to run before Ran is
    // checked.
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(script.Ran());
}
