/*
 * Runs the batch conversion dialog: the user builds a list of commands and picks a format, and a
 * worker thread applies both to the files. The list box and the combos mirror arrays row by row,
 * so a row number is also an index into the sequence or the ids. StartBatch prepares the saver and
 * creates the worker; from then on the worker pointer marks the dialog as busy and keeps the
 * buttons from editing the sequence. A timer polls CollectWorker, which frees the ended thread and
 * makes the dialog idle again. Prompts raised by the worker arrive as sent messages and are shown
 * on this thread.
 */
#include "app/plugin_host/BatchDialog.h"

#include <commctrl.h>

#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/plugin_host/BatchThread.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32MessageBox.h"

BatchDialog::BatchDialog(MainWindow* main, const KRArray<KRString>& files)
    : KRWin32DialogWindow(main ? main->GetInstance() : GetModuleHandleW(nullptr)), main(main)
{
    for (int i = 0; i < files.GetCount(); i++)
        this->files.Add(files[i]);
}

// A dialog never shown still owns its entries; one shown gave them up in PreDestroy.
BatchDialog::~BatchDialog()
{
    for (int i = 0; i < sequence.GetCount(); i++) {
        if (sequence[i])
            sequence[i]->BatchDispose();
        delete sequence[i];
    }
    sequence.RemoveAll();
}

void BatchDialog::DoModal(MainWindow* main, const KRArray<KRString>& files)
{
    if (!main || files.GetCount() == 0)
        return;
    KRArray<KRString> saverNames;
    KRArray<int> savers;
    main->GetBatchSaverList(saverNames, savers);
    if (savers.GetCount() == 0)
        return;
    KRArray<KRString> commandNames;
    KRArray<int> commandIds;
    main->GetBatchCommandList(commandNames, commandIds);

    auto* dialog = new BatchDialog(main, files);
    for (int i = 0; i < commandIds.GetCount(); i++)
        dialog->commandIds.Add(commandIds[i]);
    for (int i = 0; i < savers.GetCount(); i++)
        dialog->saverIndexes.Add(savers[i]);
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemComboBox(kCommandComboId, &commandNames),
        new KRWin32DialogItemComboBox(kSaverComboId, &saverNames),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, true, int(sizeof(items) / sizeof(items[0])), items);
    info.parent = main;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(L"一括変換");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.showCommand = SW_SHOW;
    if (!dialog->CreateAndShow(&info)) {
        // Creation can fail after the window already exists, so the window is destroyed before the
        // object behind it.
        if (dialog->GetHandle())
            dialog->Destroy(true);
        delete dialog;
        return;
    }
    main->Run(true);
    delete dialog;
}

bool BatchDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    HWND progress = GetDlgItem(dialogHandle, kProgressId);
    // One unit for each file. The worker counts a file once it is done with it, skipped or not, so
    // when the third of five files ends the batch the bar stays at 2.
    SendMessageW(progress, PBM_SETRANGE32, 0, files.GetCount());
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    EnableControls(true);
    SetTimer(handle, kTimerId, kTimerInterval, nullptr);
    return true;
}

// The worker reads the sequence and writes through the saver: the window stays while it runs.
bool BatchDialog::PreClose()
{
    if (worker)
        return false;
    return KRWin32DialogWindow::PreClose();
}

// Destroyed with a worker still there (the owner went by force), the worker is told to stop and
// waited for before the entries it reads go; its prompts are answered "stop" meanwhile.
void BatchDialog::PreDestroy()
{
    destroying = true;
    if (worker) {
        AbortBatch();
        // The worker may be blocked in SendMessageW, waiting for this thread to answer a prompt,
        // so a plain wait for its end could hang both. The wait here ends when a sent message
        // arrives or after kTimerInterval; PeekMessageW then lets that message be handled, though
        // it removes nothing from the queue, and CollectWorker looks again.
        while (!CollectWorker()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kTimerInterval, QS_SENDMESSAGE);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    for (int i = 0; i < sequence.GetCount(); i++) {
        if (sequence[i])
            sequence[i]->BatchDispose();
        delete sequence[i];
    }
    sequence.RemoveAll();
    if (handle)
        KillTimer(handle, kTimerId);
    KRWin32DialogWindow::PreDestroy();
}

LRESULT BatchDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case kAddId:
    case kRemoveId:
    case kUpId:
    case kDownId:
        // The worker walks the sequence without a lock, so the buttons change it only while no
        // worker exists.
        if (IsIdle()) {
            if (id == kAddId)
                AddCommand();
            else if (id == kRemoveId)
                RemoveCommand();
            else
                MoveCommand(id == kUpId ? -1 : 1);
        }
        // Setting the selection from code sends no LBN_SELCHANGE, so the buttons are brought up to
        // date here.
        UpdateListButtons(IsIdle());
        return HandledResult();
    case kSequenceListId:
        if (HIWORD(wParam) == LBN_SELCHANGE)
            UpdateListButtons(IsIdle());
        return HandledResult();
    case IDOK:
        if (IsIdle())
            StartBatch();
        return HandledResult();
    case IDCANCEL:
        // During a run this button only asks the worker to stop, and the dialog stays open; once
        // the worker is collected, pressing it again closes the dialog.
        if (worker) {
            AbortBatch();
            return HandledResult();
        }
        SetResultCode(kResultCancel);
        Destroy(false);
        return HandledResult();
    default:
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    }
}

bool BatchDialog::OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                               int64_t reserved)
{
    if (itemId == kCommandComboId && code == 0) {
        EnableWindow(GetDlgItem(dialogHandle, kAddId), IsIdle() && SelectedCommandId() > 0);
        return true;
    }
    if (itemId == kSaverComboId && code == 0)
        return true;
    return KRWin32DialogWindow::OnItemNotify(dialog, itemId, code, value1, value2, value3, reserved);
}

LRESULT BatchDialog::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam != kTimerId)
        return KRWin32DialogWindow::OnTimer(hwnd, wParam, lParam);
    CollectWorker();
    return 0;
}

LRESULT BatchDialog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The prompt belongs to the worker, and SendMessageW holds the worker until this returns, so
    // the pointer stays valid for the whole call.
    if (message == kPromptMessage && lParam)
        return ShowPrompt(*reinterpret_cast<const BatchPrompt*>(lParam));
    return KRWin32DialogWindow::WindowProc(hwnd, message, wParam, lParam);
}

// Item 2 is "終了" when idle and "中止" while a worker runs; it stays enabled to abort.
void BatchDialog::EnableControls(bool idle)
{
    if (!dialogHandle)
        return;
    SetDlgItemTextW(dialogHandle, IDCANCEL, idle ? L"終了" : L"中止");
    for (int id : {kCommandComboId, kSequenceListId, kSaverComboId, kProgressId, static_cast<int>(IDOK)})
        EnableWindow(GetDlgItem(dialogHandle, id), idle);
    EnableWindow(GetDlgItem(dialogHandle, kAddId), idle && SelectedCommandId() > 0);
    UpdateListButtons(idle);
}

// The row buttons act on the selected row, so without one they are all off; "▼" also needs a row
// below it.
void BatchDialog::UpdateListButtons(bool idle)
{
    if (!dialogHandle)
        return;
    const int rows = sequence.GetCount();
    const int selected = SelectedRow();
    // Without a selection the list box answers LB_ERR, which is -1, and all three buttons go off.
    // With three rows and row 2 selected, remove and up are on and down is off, since 2 < 2 fails.
    const bool on = idle && rows > 0 && selected >= 0 && selected < rows;
    EnableWindow(GetDlgItem(dialogHandle, kRemoveId), on);
    EnableWindow(GetDlgItem(dialogHandle, kUpId), on && selected > 0);
    EnableWindow(GetDlgItem(dialogHandle, kDownId), on && selected < rows - 1);
}

int BatchDialog::SelectedCommandId()
{
    const int row = static_cast<int>(SendDlgItemMessageW(dialogHandle, kCommandComboId, CB_GETCURSEL, 0, 0));
    return row >= 0 && row < commandIds.GetCount() ? commandIds[row] : 0;
}

int BatchDialog::SelectedRow()
{
    return static_cast<int>(SendDlgItemMessageW(dialogHandle, kSequenceListId, LB_GETCURSEL, 0, 0));
}

void BatchDialog::SetRowText(int row)
{
    KRString name = sequence[row] ? sequence[row]->GetName() : KRString();
    name.Terminate();
    // A list box has no message that changes a row's text, so the row is deleted and inserted
    // again at the same place. A selected row loses its selection that way, and MoveCommand sets
    // it again afterwards.
    SendDlgItemMessageA(dialogHandle, kSequenceListId, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    SendDlgItemMessageA(dialogHandle, kSequenceListId, LB_INSERTSTRING, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(name.GetData() ? name.GetData() : ""));
}

// The entry is a clone of the table's command, so the settings its BatchPrepare collects stay with
// the batch; an entry that refuses them is not added.
void BatchDialog::AddCommand()
{
    const int id = SelectedCommandId();
    CommandProcess* command = id > 0 && main ? main->FindCommand(id) : nullptr;
    if (!command)
        return;
    auto* entry = new BatchCommand(id, command->Clone());
    // A refused entry is still disposed before it is deleted, since its BatchPrepare was called.
    if (entry->BatchPrepare(this) < 1) {
        entry->BatchDispose();
        delete entry;
        return;
    }
    sequence.Add(entry);
    // The new entry is last in the sequence, and this row matches it only if the list box appends;
    // a sorting list box would break the pairing of rows and entries.
    const int row = sequence.GetCount() - 1;
    KRString name = entry->GetName();
    name.Terminate();
    SendDlgItemMessageA(dialogHandle, kSequenceListId, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(name.GetData() ? name.GetData() : ""));
    SendDlgItemMessageW(dialogHandle, kSequenceListId, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void BatchDialog::RemoveCommand()
{
    const int row = SelectedRow();
    if (row < 0 || row >= sequence.GetCount())
        return;
    BatchCommand* entry = sequence[row];
    sequence.RemoveAt(row, 1);
    if (entry)
        entry->BatchDispose();
    delete entry;
    SendDlgItemMessageW(dialogHandle, kSequenceListId, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    const int rows = sequence.GetCount();
    // The selection moves to the entry that took the removed one's place, or else to the new last
    // row: of three rows, removing row 0 selects row 0, and removing row 2 selects row 1.
    if (rows > 0)
        SendDlgItemMessageW(dialogHandle, kSequenceListId, LB_SETCURSEL, static_cast<WPARAM>(row < rows ? row : rows - 1),
                            0);
}

void BatchDialog::MoveCommand(int step)
{
    const int row = SelectedRow();
    const int other = row + step;
    // The row needs its own test: with nothing selected it is -1, and a step of 1 would give 0,
    // which can be a valid neighbour.
    if (row < 0 || row >= sequence.GetCount() || other < 0 || other >= sequence.GetCount())
        return;
    BatchCommand* moved = sequence[row];
    sequence[row] = sequence[other];
    sequence[other] = moved;
    SetRowText(row);
    SetRowText(other);
    SendDlgItemMessageW(dialogHandle, kSequenceListId, LB_SETCURSEL, static_cast<WPARAM>(other), 0);
}

// The saver's batch preparation may show its options dialog, so it runs here, on the dialog's
// thread, before the worker starts; a refusal starts nothing and shows nothing.
bool BatchDialog::StartBatch()
{
    const int row = static_cast<int>(SendDlgItemMessageW(dialogHandle, kSaverComboId, CB_GETCURSEL, 0, 0));
    if (row < 0 || row >= saverIndexes.GetCount() || worker)
        return false;
    // Set first, because PrepareSaver looks the saver up by this index; the worker later saves
    // with the same one.
    saverIndex = saverIndexes[row];
    if (PrepareSaver() < 1)
        return false;
    SendDlgItemMessageW(dialogHandle, kProgressId, PBM_SETPOS, 0, 0);
    auto* started = new BatchThread(this);
    if (!started->Start()) {
        delete started;
        // The saver was already prepared, so its batch is ended here; there is no worker whose
        // collection would do it.
        DisposeSaver();
        if (main)
            main->errorPath = KRString();
        AppShowMessageBox(this, true, "一括変換に失敗しました。\n", "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
        return false;
    }
    worker = started;
    worker->Request(BatchThread::kConvertJob);
    EnableControls(false);
    return true;
}

// The worker sees the flag before its next file or command; a plug-in call it is inside runs to
// its end first, however long that takes, and the timer collects the worker afterwards.
void BatchDialog::AbortBatch()
{
    if (!worker)
        return;
    // The flag goes up before the event, so a thread woken by the event already finds it set.
    worker->quit = 1;
    SetEvent(worker->workEvent);
}

// The worker and its events are freed only once its thread has ended: until then the thread may
// still touch them.
bool BatchDialog::CollectWorker()
{
    if (!worker)
        return true;
    SendDlgItemMessageW(dialogHandle, kProgressId, PBM_SETPOS, static_cast<WPARAM>(worker->progress.load()), 0);
    if (!worker->IsIdleNow())
        return false;
    // An idle worker is still a live thread, so it is told to quit; after an abort the flag is
    // already up. If the thread has not ended by the check below, a later tick of the timer
    // collects it.
    if (!worker->IsQuitting()) {
        worker->quit = 1;
        SetEvent(worker->workEvent);
    }
    if (!worker->HasEnded())
        return false;
    KRWin32ThreadContext::Stop(worker, 0);
    worker = nullptr;
    // Ended only now, since the worker may save through this saver until its thread is gone.
    DisposeSaver();
    EnableControls(true);
    return true;
}

int BatchDialog::PrepareSaver()
{
    FileImageSaver* saver = main && saverIndex >= 0 ? main->FindSaver(nullptr, saverIndex) : nullptr;
    if (!saver)
        return 0;
    const int prepared = saver->BatchPrepare(this);
    // Remembered only when it agreed, so DisposeSaver does not end a batch that the saver refused.
    if (prepared > 0)
        preparedSaver = saver;
    return prepared;
}

void BatchDialog::DisposeSaver()
{
    if (preparedSaver)
        preparedSaver->BatchDispose();
    preparedSaver = nullptr;
}

int BatchDialog::ShowPrompt(const BatchPrompt& prompt)
{
    if (destroying)
        return kBatchAnswerStop;
    return AppShowMessageBox(this, true, prompt.text, prompt.caption, prompt.count, 1, prompt.labels, prompt.ids,
                             kBatchAnswerStop);
}
