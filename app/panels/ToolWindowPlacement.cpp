/*
 * Fills a tool window's creation settings from its entry in the main window's rectangle and
 * visibility arrays, and stores the window's current screen rectangle back into that entry.
 */
#include "app/panels/ToolWindowPlacement.h"

#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogWindow.h"

// The rectangle is the whole window's; a dialog frame then fits its client to the template.
void PlaceToolWindow(KRWin32WindowCreateInfo& info, MainWindow* main, int index, const wchar_t* title, DWORD style)
{
    info.title = title;
    info.parent = main;
    info.style = style;
    info.exStyle = WS_EX_TOOLWINDOW;
    info.windowRectGiven = true;
    if (auto* dialogInfo = dynamic_cast<KRWin32DialogWindowCreateInfo*>(&info))
        dialogInfo->baseUnits = kToolWindowBaseUnits;
    // Without a main window or a valid index, the rectangle and show command stay as the caller
    // set them.
    if (!main || index < 0 || index >= kToolWindowCount)
        return;
    info.rect = main->toolWindowRects[index];
    // SW_SHOWNOACTIVATE leaves the active window as it is.
    info.showCommand = main->toolWindowVisible[index] ? SW_SHOWNOACTIVATE : SW_HIDE;
}

void StoreToolWindowRect(MainWindow* main, HWND window, int index)
{
    if (main && window && index >= 0 && index < kToolWindowCount)
        GetWindowRect(window, &main->toolWindowRects[index]);
}
