#include "foundation/ui/KRWin32Window.h"

namespace {

// Milliseconds from the performance counter; only differences matter to the idle procedures.
DWORD CounterMilliseconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (frequency.QuadPart <= 0)
        return GetTickCount();
    return static_cast<DWORD>(static_cast<unsigned long long>(now.QuadPart) * 1000ULL /
                              static_cast<unsigned long long>(frequency.QuadPart));
}

} // namespace

// The base ignores nested: every run, outermost or modal, is the same loop.
int KRWin32Window::Run(bool)
{
    return RunLoop();
}

void KRWin32Window::OnIdle(DWORD)
{
    Sleep(50);
}

// Returns the exit code carried by the WM_QUIT that ends it; a nested run takes the WM_QUIT that
// its modal dialog posted, so the outer loop goes on.
int KRWin32Window::RunLoop(HWND mdiClient, const bool* mdiKeys)
{
    MSG msg = {};
    if (!idleLoop) {
        for (;;) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0)
                break;
            if (got == -1)
                return -1;
            RouteMessage(msg, mdiClient, mdiKeys);
        }
        return static_cast<int>(msg.wParam);
    }
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            RouteMessage(msg, mdiClient, mdiKeys);
            if (msg.message == WM_QUIT)
                break;
            continue;
        }
        // Every idle procedure of one pass sees the same time, then OnIdle.
        const DWORD now = mdiClient ? GetTickCount() : CounterMilliseconds();
        for (int i = 0; i < idleProcs.GetCount(); i++) {
            const KRWin32IdleProcReg proc = idleProcs[i];
            if (proc.callback)
                proc.callback(proc.userData, now);
        }
        OnIdle(now);
    }
    return static_cast<int>(msg.wParam);
}

// Enter and Escape reach a modeless tool window's dialog only when it asks for them, so that they
// otherwise stay free for the main window's accelerators instead of pressing a default button.
void KRWin32Window::RouteMessage(MSG& msg, HWND mdiClient, const bool* mdiKeys)
{
    if (mdiClient && mdiKeys && *mdiKeys && TranslateMDISysAccel(mdiClient, &msg))
        return;

    bool dialogRouting = true;
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        KRWin32Window* dialog = nullptr;
        for (int i = 0; root && i < dialogWindows.GetCount(); i++) {
            KRWin32Window* w = dialogWindows[i];
            if (w && w->handle == root) {
                dialog = w;
                break;
            }
        }
        dialogRouting = dialog && dialog->UseDialogKeys(static_cast<int>(msg.wParam));
    }
    if (dialogRouting) {
        // Read by index with the count re-read: a dialog may end while its message is handled.
        for (int i = 0; i < dialogWindows.GetCount(); i++) {
            KRWin32Window* w = dialogWindows[i];
            HWND dialog = w ? w->GetDialogHandle() : nullptr;
            if (dialog && IsDialogMessageW(dialog, &msg))
                return;
        }
        for (int i = 0; i < dialogHandles.GetCount(); i++) {
            HWND dialog = dialogHandles[i];
            if (dialog && IsDialogMessageW(dialog, &msg))
                return;
        }
    }
    if (activeAccelerator && acceleratorsEnabled && TranslateAcceleratorW(handle, activeAccelerator, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}
