/*
 * Runs a modal dialog on the main window's loop and turns its OK and cancel commands into a result
 * code, leaving the reading of the items to AcceptValues.
 */
#include "app/shell/ValueDialog.h"

#include "app/shell/MainWindow.h"

int ValueDialog::RunModal(MainWindow* main, int dialogId, const wchar_t* title, KRWin32DialogItem* const* items,
                          int count)
{
    if (!main)
        return 0;
    KRWin32DialogWindowCreateInfo info(dialogId, true, count, items);
    info.parent = main;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(title);
    if (!CreateAndShow(&info))
        return 0;
    return main->Run(true);
}

// The items are gone once the window is, so OK reads them before the window goes.
LRESULT ValueDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    // Cancel never calls AcceptValues. A refusal returns before Destroy, so the window and its
    // loop carry on for another try.
    if (id == IDOK && !AcceptValues())
        return HandledResult();
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}
