#include "plugins/common/PluginDialogWindow.h"

#include <commctrl.h>

int PluginDialogWindow::RunModal(int dialogId, const wchar_t* caption, KRWin32DialogItem* const* items, int count)
{
    // The templates hold up-down and trackbar controls, whose classes the process may not have yet.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    KRWin32DialogWindowCreateInfo info(dialogId, true, count, items);
    info.className = KRWideString(L"orvik2 plugin");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.exStyle = WS_EX_DLGMODALFRAME;
    info.parentHandle = owner;
    info.anchor = 0;
    info.title = KRWideString(caption);
    // The library's framework has no window of its own: the dialog is its main window while it runs,
    // and whatever was there before comes back afterwards.
    KRWin32Window* previous = theMainWindow;
    theMainWindow = this;
    int result = 0;
    if (CreateAndShow(&info)) {
        result = Run(true);
    } else if (GetHandle() && IsWindow(GetHandle())) {
        // A half-made modal window ends a loop that never started: its quit message is taken here,
        // so that it cannot end the host's own loop.
        Destroy(true);
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    // A window that never came up may not have enabled its owner again.
    if (ownerDisabled) {
        ownerDisabled = false;
        EnableWindow(owner, TRUE);
    }
    theMainWindow = previous;
    return result == kResultOk || result == kResultCancel ? result : 0;
}

bool PluginDialogWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        ownerDisabled = true;
    }
    return true;
}

// The owner is enabled before the dialog goes, so that it can take the activation back.
bool PluginDialogWindow::PreClose()
{
    KRWin32DialogWindow::PreClose();
    if (ownerDisabled) {
        ownerDisabled = false;
        EnableWindow(owner, TRUE);
    }
    return true;
}

HINSTANCE PluginModuleInstance()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&PluginModuleInstance), &module);
    return module;
}
