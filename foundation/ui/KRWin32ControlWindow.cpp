#include "foundation/ui/KRWin32ControlWindow.h"

#include <commctrl.h>

#include <memory>

#include "foundation/core/TraceLog.h"

KRWin32ControlWindow::~KRWin32ControlWindow()
{
    controlHandle = nullptr;
}

KRWin32ControlCreateInfo* KRWin32ControlWindow::GetControlCreateInfo(KRWin32WindowCreateInfo*)
{
    return nullptr;
}

bool KRWin32ControlWindow::PreCreateControl(KRWin32WindowCreateInfo*, KRWin32ControlCreateInfo*)
{
    return true;
}

bool KRWin32ControlWindow::PostCreateControl(KRWin32WindowCreateInfo*, KRWin32ControlCreateInfo*)
{
    return true;
}

// The control starts at no size: LayoutControl gives it the free client area at once.
bool KRWin32ControlWindow::CreateControl(KRWin32WindowCreateInfo*, KRWin32ControlCreateInfo* control)
{
    if (!control || control->className.IsEmpty()) {
        theTraceLog.Write("[KRWin32ControlWindow::CreateControl]生成するコントロールが指定されていません。\n");
        return false;
    }
    control->className.Terminate();
    HWND created =
        CreateWindowExA(control->exStyle, control->className.GetData(), "", control->style, 0, 0, 0, 0, handle,
                        reinterpret_cast<HMENU>(static_cast<uintptr_t>(control->id)), instance, control->createParam);
    if (!created)
        return false;
    controlHandle = created;
    LayoutControl();
    SetFocus(controlHandle);
    return true;
}

void KRWin32ControlWindow::LayoutControl()
{
    if (!handle || !controlHandle)
        return;
    GetClientRect(handle, &freeClientRect);
    ExcludeDockedChildren(handle, controlHandle, kDockFill);
    MoveWindow(controlHandle, freeClientRect.left, freeClientRect.top, freeClientRect.right - freeClientRect.left,
               freeClientRect.bottom - freeClientRect.top, TRUE);
}

// A failing step stops the chain; the control record goes in every case.
bool KRWin32ControlWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    JoinOwner(info);
    InitCommonControls();
    std::unique_ptr<KRWin32ControlCreateInfo> control(GetControlCreateInfo(info));
    if (!control)
        return false;
    return PreCreateControl(info, control.get()) && CreateControl(info, control.get()) &&
           PostCreateControl(info, control.get());
}

LRESULT KRWin32ControlWindow::HandledResult() const
{
    return defaultProc == DefMDIChildProcW ? 1 : 0;
}

// The default procedure of a frame would stretch the control over the docked bars, so it does not
// see the size change unless the window is an MDI child.
LRESULT KRWin32ControlWindow::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    KRWin32StandardWindow::OnSize(hwnd, wParam, lParam);
    if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
        LayoutControl();
    return HandledResult();
}

LRESULT KRWin32ControlWindow::OnSetFocus(HWND, WPARAM, LPARAM)
{
    if (controlHandle)
        SetFocus(controlHandle);
    return HandledResult();
}
