/*
 * Binds the function pointers through which the program reaches the clock, memory size, dialogs,
 * shell, keyboard state, menus and cursor to their default targets. Most targets are small
 * wrappers here that give a system call the pointer's signature; the message box, name entry and
 * new-document dialog are bound directly to the program's own functions. A call made through a
 * pointer goes wherever it points at that moment, so assigning another function redirects later
 * calls without touching the callers. The initial values are function addresses, so the pointers
 * are set before any dynamic initialisation runs.
 */
#include "app/shell/AppSeams.h"

#include <shellapi.h>
#include <shlobj.h>

#include "app/shell/FileCreateDialog.h"
#include "app/shell/MainWindow.h"
#include "app/shell/NameEditDialog.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

DWORD SystemTickCount()
{
    return GetTickCount();
}

void SystemLocalTime(SYSTEMTIME* time)
{
    GetLocalTime(time);
}

// Asked once: the budget of every later main window starts from the same figure.
int64_t SystemPhysicalMemoryMB()
{
    // Zero also means "not known yet": a failed query leaves it at 0 and the next call asks again,
    // while a positive answer is kept.
    static int64_t physicalMB = 0;
    if (physicalMB > 0)
        return physicalMB;
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    // Shifting by 20 bits turns bytes into whole MB: 8,589,934,592 bytes give 8192.
    if (GlobalMemoryStatusEx(&status))
        physicalMB = static_cast<int64_t>(status.ullTotalPhys >> 20);
    return physicalMB;
}

bool SystemFileDialog(OPENFILENAMEA* dialog, bool save)
{
    // Both functions return FALSE on cancel and on error alike, so false does not tell the two
    // apart.
    return (save ? GetSaveFileNameA(dialog) : GetOpenFileNameA(dialog)) != FALSE;
}

HINSTANCE SystemShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                             const char* directory, int show)
{
    return ShellExecuteA(owner, verb, file, parameters, directory, show);
}

SHORT SystemKeyState(int virtualKey)
{
    return GetKeyState(virtualKey);
}

BOOL SystemTrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    // With TPM_RETURNCMD the BOOL carries a command id, so it is passed on as it is.
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

void SystemCursor(int request, HWND window, POINT clientPoint)
{
    // ShowCursor changes a display counter rather than a state, so each hide needs its own show.
    if (request == kAppCursorHide || request == kAppCursorShow) {
        ShowCursor(request == kAppCursorShow ? TRUE : FALSE);
        return;
    }
    // The conversion overwrites the by-value copy, leaving the caller's point alone; if it fails
    // the cursor stays put.
    if (window && ClientToScreen(window, &clientPoint))
        SetCursorPos(clientPoint.x, clientPoint.y);
}

BOOL SystemChooseColor(CHOOSECOLORA* choose)
{
    return ChooseColorA(choose);
}

// The dialog selects the initial folder once it is up; a folder that no longer exists leaves the
// dialog at its own start.
int CALLBACK BrowseStarted(HWND window, UINT message, LPARAM, LPARAM initial)
{
    // TRUE tells the dialog that the parameter is a path string, not an item list.
    if (message == BFFM_INITIALIZED && initial)
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, initial);
    return 0;
}

bool SystemBrowseForFolder(HWND owner, const char* initial, char* folder)
{
    char display[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseStarted;
    // An empty path becomes null here, which makes the callback skip the selection.
    info.lParam = reinterpret_cast<LPARAM>(initial && *initial ? initial : nullptr);
    // The shell's folder tree is a COM object; a thread that has COM already keeps it as it was.
    const HRESULT com = CoInitialize(nullptr);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    bool ok = false;
    if (chosen) {
        ok = SHGetPathFromIDListA(chosen, folder) != FALSE;
        // The item list belongs to the caller, so it is freed whether or not it could be turned
        // into a path.
        CoTaskMemFree(chosen);
    }
    // S_FALSE, for a thread already initialised, also counts as success and must be balanced; a
    // failed call must not be.
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}

// Gives the member function a plain signature the pointer can hold; a null main window answers
// false.
bool MainWindowSaveFileDialog(MainWindow* main, DocumentWindow* document, char* path, int& saver, const char* folder,
                              HWND owner)
{
    return main && main->SaveFileDialog(document, path, saver, folder, owner);
}

} // namespace

DWORD (*AppGetTickCount)() = SystemTickCount;
void (*AppGetLocalTime)(SYSTEMTIME* time) = SystemLocalTime;
int (*AppShowMessageBox)(KRWin32Window*, bool, const char*, const char*, int, int, const char* const*, const int*,
                         int) = ShowMessageBox;
int64_t (*AppGetPhysicalMemoryMB)() = SystemPhysicalMemoryMB;
bool (*AppRunFileDialog)(OPENFILENAMEA*, bool) = SystemFileDialog;
HINSTANCE (*AppShellExecute)(HWND, const char*, const char*, const char*, const char*, int) = SystemShellExecute;
SHORT (*AppGetKeyState)(int) = SystemKeyState;
bool (*AppSaveFileDialog)(MainWindow*, DocumentWindow*, char*, int&, const char*, HWND) = MainWindowSaveFileDialog;
bool (*AppRunFileCreateDialog)(MainWindow*) = FileCreateDialog::Run;
BOOL (*AppTrackPopupMenu)(HMENU, UINT, int, int, HWND) = SystemTrackPopupMenu;
KRString (*AppRunNameEntry)(KRWin32Window*, KRWin32DialogWindow*, const char*, const char*, int,
                            int) = NameEditDialog::DoModal;
BOOL (*AppChooseColor)(CHOOSECOLORA*) = SystemChooseColor;
void (*AppSystemCursor)(int, HWND, POINT) = SystemCursor;
bool (*AppBrowseForFolder)(HWND, const char*, char*) = SystemBrowseForFolder;
