#include "foundation/ui/KRWin32BarWindow.h"

LRESULT CALLBACK KRWin32SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32BarWindow* bar = static_cast<KRWin32BarWindow*>(KRWin32Window::FromHandle(hwnd));
    if (!bar)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return bar->SubclassProc(hwnd, message, wParam, lParam);
}

// A bar deleted while its control lives gives the control its own procedure back: without its
// object the subclass procedure could only pass the messages to DefWindowProcW.
KRWin32BarWindow::~KRWin32BarWindow()
{
    if (handle && controlProc && IsWindow(handle) && FromHandle(handle) == this &&
        GetWindowLongPtrW(handle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(KRWin32SubclassProcedure))
        SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc));
    controlProc = nullptr;
}

LRESULT KRWin32BarWindow::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PreDestroy();
    return CallControlProc(hwnd, message, wParam, lParam);
}

// PreDestroy gives the control its procedure back, so the bar never sees WM_NCDESTROY: it lets go
// of the handle once WM_DESTROY has reached the control, before the system may reuse the handle.
LRESULT KRWin32BarWindow::CallControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC proc = controlProc;
    const LRESULT result =
        proc ? CallWindowProcW(proc, hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY && FromHandle(hwnd) == this) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        handle = nullptr;
    }
    return result;
}

void KRWin32BarWindow::FitToParent(WPARAM kind, LPARAM packedSize)
{
    if (handle)
        SendMessageW(handle, WM_SIZE, kind, packedSize);
}

void KRWin32BarWindow::DockAndSubclass()
{
    if (parent)
        parent->GetDockedWindows().Add(this);
    if (handle)
        controlProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KRWin32SubclassProcedure)));
}

void KRWin32BarWindow::UndockAndRestore()
{
    if (parent) {
        KRArray<KRWin32Window*>& docked = parent->GetDockedWindows();
        const int i = docked.Find(this);
        if (i >= 0)
            docked.RemoveAt(i, 1);
    }
    if (handle && controlProc)
        SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc));
}
