#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class BatchCommand;
class BatchThread;
class FileImageSaver;
class MainWindow;
struct BatchPrompt;

// "一括変換": the sequence of commands to run on each file, the format to save in, the progress of
// a run and its abort. Modal over the main window; the work runs on a BatchThread. The dialog stays
// open, and refuses to close, until the worker's thread has ended.
class BatchDialog : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 211;
    static constexpr int kCommandComboId = 1312;
    static constexpr int kAddId = 1314;
    static constexpr int kSequenceListId = 1313;
    static constexpr int kRemoveId = 1315;
    static constexpr int kUpId = 1316;
    static constexpr int kDownId = 1319;
    static constexpr int kSaverComboId = 1310;
    static constexpr int kProgressId = 1311;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerInterval = 100;
    // Sent by the worker: lParam a BatchPrompt, the answer the button chosen.
    static constexpr UINT kPromptMessage = WM_APP + 211;

    BatchDialog(MainWindow* main, const KRArray<KRString>& files);
    ~BatchDialog() override;

    // Nothing for an empty list or without a saver that can take part; else runs the dialog until
    // it ends.
    static void DoModal(MainWindow* main, const KRArray<KRString>& files);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool PreClose() override;
    void PreDestroy() override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    void EnableControls(bool idle);
    void UpdateListButtons(bool idle);
    bool IsIdle() const { return worker == nullptr; }

    // The buttons.
    void AddCommand();
    void RemoveCommand();
    void MoveCommand(int step);
    // Prepares the chosen saver and starts the worker; false when nothing started.
    bool StartBatch();
    // Asks the worker to stop; it ends on its own time and the timer collects it.
    void AbortBatch();
    // Collects a worker whose thread has ended: frees it, ends the saver's batch, shows the dialog
    // idle. True when no worker is left.
    bool CollectWorker();

    // The saver's batch steps around a run, on the dialog's thread: 1 prepared, else nothing runs.
    int PrepareSaver();
    void DisposeSaver();
    // The prompt on this thread, owned by the dialog.
    int ShowPrompt(const BatchPrompt& prompt);

    MainWindow* main;
    KRArray<KRString> files;
    KRArray<BatchCommand*> sequence; // owned
    KRArray<int> commandIds;         // per row of the command combo; 0 for headings and spacers
    KRArray<int> saverIndexes;       // per row of the format combo
    int32_t saverIndex = -1;         // the chosen saver's index in the main window's list
    FileImageSaver* preparedSaver = nullptr; // between PrepareSaver and DisposeSaver
    BatchThread* worker = nullptr;

private:
    bool destroying = false; // PreDestroy began: the worker's prompts answer "stop"
    int SelectedCommandId();
    int SelectedRow();
    void SetRowText(int row);
};
