/*
 * Starts the program as a single instance and runs its main window until the message loop ends. A
 * named mutex decides the path: a later start passes its command-line file to the running frame
 * and exits, the first one brings up GDI+, settings and leftover records before the window that
 * follows them. Shutdown goes in reverse, window first, then the trace log, then GDI+, with the
 * mutex held to the end.
 */
#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <new>

#include "app/shell/MainWindow.h"
#include "app/shell/ProgramStart.h"
#include "foundation/core/KRSemaphore.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

constexpr int kFrameMenu = 109;
constexpr int kDocumentMenu = 129;
constexpr int kProgramIcon = 107;

// A second start gives its file to the running frame and brings that frame forward; it never opens
// a window of its own.
int HandOverAndExit()
{
    HWND running = FindWindowW(kMainWindowClass, nullptr);
    // The mutex can exist while no frame does, for example early in the first instance's start;
    // this start then ends without handing anything over.
    if (!running)
        return 0;
    if (GetForegroundWindow() != running)
        SetForegroundWindow(running);
    char path[kKRWin32PathSize] = {};
    if (GetCommandLineFile(path))
        SendHandOver(running, path);
    return 0;
}

void FlushTraceLog()
{
    // The semaphore is held during the flush so that no other holder touches the log meanwhile,
    // and is deleted only after its release.
    if (theTraceLog.enabled && theTraceLog.semaphore) {
        theTraceLog.semaphore->Wait(INFINITE);
        theTraceLog.Flush();
        theTraceLog.semaphore->Release(1);
    }
    delete theTraceLog.semaphore;
    theTraceLog.semaphore = nullptr;
    theTraceLog.path.Empty();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    // Not owned: the mutex only marks that a first instance runs; it goes when that process ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMainWindowClass);
    // Must directly follow CreateMutexW, since another API call could overwrite the last error. A
    // valid handle comes back even when the mutex already exists.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex)
            CloseHandle(mutex);
        return HandOverAndExit();
    }

    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    KRLoadImageEncoders();
    theGdiplusStarted = true;

    PreparePluginSettings(KRWin32QueryPath(GetModuleDirectory));
    StartLeftoverRecords(KRWin32QueryPath(GetTempDirectory));

    MainWindow* main = new (std::nothrow) MainWindow(instance);
    if (!main) {
        CloseHandle(mutex);
        return -1;
    }
    theMainWindow = main;

    KRWin32MDIWindowCreateInfo info;
    info.className = KRWideString(kMainWindowClass);
    info.title = KRWideString(L"オルビク２(x64)");
    info.name = "オルビク２(x64)";
    info.frameMenuResource = MAKEINTRESOURCEA(kFrameMenu);
    info.documentMenuResource = MAKEINTRESOURCEA(kDocumentMenu);
    info.icon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIcon));
    info.smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    info.showCommand = showCommand;
    // Exit code -2 means the window could not be created, -1 that its object could not be
    // allocated.
    if (!main->CreateAndShow(&info)) {
        CloseHandle(mutex);
        return -2;
    }

    const int exitCode = main->Run(false);

    // GDI+ objects must be gone before GdiplusShutdown, so the window is deleted first;
    // theMainWindow still points to it while its destructor runs.
    delete main;
    theMainWindow = nullptr;
    FlushTraceLog();
    if (theGdiplusStarted) {
        KRFreeImageEncoders();
        Gdiplus::GdiplusShutdown(gdiplusToken);
        theGdiplusStarted = false;
    }
    CloseHandle(mutex);
    return exitCode;
}
