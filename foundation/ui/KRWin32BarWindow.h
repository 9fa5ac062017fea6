#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32Window.h"

// Base of the bars that wrap a common control docked in its parent: the control is created with
// its own class, joins the parent's docked windows and is subclassed so that its object learns of
// WM_DESTROY. The bar's handlers, WindowProc and Run are never used: the messages go to the
// control's own procedure.
class KRWin32BarWindow : public KRWin32Window {
public:
    explicit KRWin32BarWindow(HINSTANCE instance) : KRWin32Window(instance) {}
    ~KRWin32BarWindow() override;

    // Every message of the control: WM_DESTROY runs PreDestroy first; all then go to the control's
    // own procedure.
    virtual LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Sends the parent's size change to the control, which places itself.
    void FitToParent(WPARAM kind, LPARAM packedSize) override;

    WNDPROC GetControlProc() const { return controlProc; }

protected:
    // Joins the parent's docked windows and puts KRWin32SubclassProcedure on the control.
    void DockAndSubclass();
    // Leaves the parent's docked windows and gives the control its own procedure back.
    void UndockAndRestore();
    // The control's own procedure; the window is gone afterwards when the message was WM_DESTROY.
    LRESULT CallControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC controlProc = nullptr; // null until subclassed
};

// The procedure every bar puts on its control: the object in GWLP_USERDATA gets SubclassProc.
LRESULT CALLBACK KRWin32SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
