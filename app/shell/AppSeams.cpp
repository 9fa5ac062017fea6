#include "app/shell/AppSeams.h"

#include <shellapi.h>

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
    static int64_t physicalMB = 0;
    if (physicalMB > 0)
        return physicalMB;
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        physicalMB = static_cast<int64_t>(status.ullTotalPhys >> 20);
    return physicalMB;
}

bool SystemFileDialog(OPENFILENAMEA* dialog, bool save)
{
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
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

int FloodSeedRingCapacity(int canvasWidth)
{
    return canvasWidth * 2;
}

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
int (*AppFloodSeedRingCapacity)(int) = FloodSeedRingCapacity;
SHORT (*AppGetKeyState)(int) = SystemKeyState;
bool (*AppSaveFileDialog)(MainWindow*, DocumentWindow*, char*, int&, const char*, HWND) = MainWindowSaveFileDialog;
bool (*AppRunFileCreateDialog)(MainWindow*) = FileCreateDialog::Run;
BOOL (*AppTrackPopupMenu)(HMENU, UINT, int, int, HWND) = SystemTrackPopupMenu;
KRString (*AppRunNameEntry)(KRWin32Window*, KRWin32DialogWindow*, const char*, const char*, int,
                            int) = NameEditDialog::DoModal;
