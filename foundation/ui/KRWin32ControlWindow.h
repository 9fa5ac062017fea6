#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32StandardWindow.h"

// A standard window hosting one child control that fills the client area the docked bars leave
// free (the MDI frame hosts its MDI client this way).
class KRWin32ControlWindow : public KRWin32StandardWindow {
public:
    explicit KRWin32ControlWindow(HINSTANCE instance) : KRWin32StandardWindow(instance) {}
    ~KRWin32ControlWindow() override;

    // What control to create; a new record that the window deletes after creation. Every subclass
    // supplies one: the base has none, and creation fails without.
    virtual KRWin32ControlCreateInfo* GetControlCreateInfo(KRWin32WindowCreateInfo* info);
    virtual bool PreCreateControl(KRWin32WindowCreateInfo* info, KRWin32ControlCreateInfo* control);
    virtual bool PostCreateControl(KRWin32WindowCreateInfo* info, KRWin32ControlCreateInfo* control);
    virtual bool CreateControl(KRWin32WindowCreateInfo* info, KRWin32ControlCreateInfo* control);
    // Fits the control to the client area less the docked bars.
    virtual void LayoutControl();

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    HWND GetControlHandle() const { return controlHandle; }

protected:
    // 1 for an MDI child, whose default procedure must see size and focus changes too; else 0.
    LRESULT HandledResult() const;

    HWND controlHandle = nullptr;
};
