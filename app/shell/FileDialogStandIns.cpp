#include "app/shell/MainWindow.h"

// Stand-in: the file dialogs, their filters and the batch lists come with the file dialogs of the
// opening-and-saving commands; until then no dialog is shown and nothing is chosen.
KRString MainWindow::GetOpenFilter(int& count)
{
    count = 0;
    return KRString();
}

bool MainWindow::OpenFileDialog(char*, int&, const char*, HWND)
{
    return false;
}

bool MainWindow::OpenFilesDialog(KRArray<KRString>& paths, int&, const char*, HWND)
{
    paths.RemoveAll();
    return false;
}

bool MainWindow::SaveFileDialog(DocumentWindow*, char*, int&, const char*, HWND)
{
    return false;
}

void MainWindow::GetBatchSaverList(KRArray<KRString>& names, KRArray<int>&)
{
    names.RemoveAll();
}

void MainWindow::GetBatchCommandList(KRArray<KRString>&, KRArray<int>&) {}
