#include "app/shell/MainWindow.h"

#include "app/document/FileImageAccess.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "foundation/ui/KRWin32MessageBox.h"

MainWindow::MainWindow() : KRWin32Window(GetModuleHandleW(nullptr)) {}

// The framework keeps one main-window pointer for every window class; only the application object
// answers as a MainWindow.
MainWindow* GetMainWindow()
{
    return dynamic_cast<MainWindow*>(theMainWindow);
}

ExLayerProcess* MainWindow::FindExLayerProcess(uint32_t typeTag)
{
    for (int i = 0; i < exLayerProcesses.GetCount(); i++) {
        ExLayerProcess* process = exLayerProcesses[i];
        if (process && process->GetLayerTypeTag() == typeTag)
            return process;
    }
    return nullptr;
}

// Stand-in: there are no documents yet whose undo steps could be dropped or whose layers could be
// swapped out, so nothing is given back; the shell's memory routine replaces this. The result is
// already the real one: whether the heap is within its byte limit.
bool MainWindow::ReduceMemory(bool)
{
    if (!heap)
        return true;
    const int64_t limit = heap->GetLimit();
    return limit <= 0 || heap->GetUsed() <= limit;
}

// GetTempPathA's answer ends with a backslash; a configured folder is given as stored.
KRString MainWindow::GetTempDirectory()
{
    if (!tempDirectorySetting.IsEmpty())
        return tempDirectorySetting;
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof(path), path);
    if (n == 0 || n >= sizeof(path))
        return KRString();
    return KRString(path);
}

// Stand-in: no MDI client yet, so no document is active; the shell asks its client (WM_MDIGETACTIVE).
DocumentWindow* MainWindow::GetActiveDocument()
{
    return nullptr;
}

bool MainWindow::IsToolWindow(HWND window)
{
    if (!window)
        return false;
    for (int i = 0; i < toolWindows.GetCount(); i++) {
        if (toolWindows[i] == window)
            return true;
    }
    return false;
}

// Stand-in: no save dialog yet, so a modified document is kept open; the shell asks and saves.
bool MainWindow::ConfirmSave(DocumentWindow*)
{
    return false;
}

void MainWindow::RecordDocumentMaximized(bool maximized)
{
    documentMaximized = maximized ? 1 : 0;
}

// Stand-in: the status bar comes with the shell; until then the fields are shown nowhere.
void MainWindow::SetStatusSize(int, int) {}

// Stand-in: as SetStatusSize.
void MainWindow::SetStatusZoom(int) {}

// Stand-in: as SetStatusSize.
void MainWindow::SetStatusCursor(const VMPoint*, const uint32_t*) {}

// Stand-in: the grid and path check buttons come with the shell's tool bar.
void MainWindow::UpdateToolBarChecks() {}

void MainWindow::EnableToolButton(int command, bool enabled)
{
    if (toolBar)
        SendMessageA(toolBar, kToolBarEnableMessage, static_cast<WPARAM>(command), enabled ? 1 : 0);
}

// Any odd multiplier keeps the step a permutation of the 32-bit values; this one is fixed for good,
// since recorded strokes replay their jitter from a stored seed.
uint32_t MainWindow::NextRandom()
{
    constexpr uint32_t kMultiplier = 0x0019660Du;
    randomSeed = ~randomSeed * kMultiplier;
    return randomSeed >> 16;
}

void MainWindow::ShowError(int code)
{
    if (code <= 0)
        return;
    const char* text = "コマンドの実行に失敗しました。\n";
    if (code == 2)
        text = "作業用メモリを確保できませんでした。";
    else if (code == 11)
        text = "履歴情報が破損しているために処理が完了できませんでした。\n";
    AppShowMessageBox(this, true, text, "エラー", kKRMsgBoxOk, 0, nullptr, nullptr, -1);
}

bool MainWindow::AddFormat(FileImageLoader* loader, FileImageSaver* saver)
{
    if (!loader || !saver)
        return false;
    const int index = savers.Add(saver);
    if (index < 0)
        return false;
    saver->SetSaverIndex(index);
    loader->SetSaverIndex(index);
    if (loaders.Add(loader) < 0) {
        savers.Remove(index);
        saver->SetSaverIndex(-1);
        loader->SetSaverIndex(-1);
        return false;
    }
    return true;
}
