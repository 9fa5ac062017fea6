#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"

// Drives one of the program's modal dialogs from a timer of the test's thread, the way a person
// would through its controls: once the window with the title is up, the script runs on it. A dialog
// still open five seconds later is cancelled, so that a script that leaves it open cannot hang the run.
class ScriptedDialog {
public:
    ScriptedDialog(const wchar_t* title, std::function<void(ScriptedDialog&)> script)
        : title(title), script(std::move(script))
    {
        current = this;
        poll = SetTimer(nullptr, 0, 10, Poll);
        guard = SetTimer(nullptr, 0, 5000, Guard);
    }
    ~ScriptedDialog()
    {
        KillTimer(nullptr, poll);
        KillTimer(nullptr, guard);
        current = nullptr;
    }
    ScriptedDialog(const ScriptedDialog&) = delete;
    ScriptedDialog& operator=(const ScriptedDialog&) = delete;

    // Whether the script ran (the dialog was shown).
    bool Ran() const { return ran; }
    KRWin32DialogWindow* Window() const { return window; }
    HWND Dialog() const { return window ? window->GetDialogHandle() : nullptr; }
    HWND Control(int id) const { return GetDlgItem(Dialog(), id); }
    bool IsOpen() const { return frame && IsWindow(frame); }
    bool IsEnabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    // A button, check box or colour button clicked (the notification a click sends).
    void Click(int id) const
    {
        SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    void Check(int id, bool state) const
    {
        SendMessageW(Control(id), BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(id);
    }
    bool IsChecked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Choose(int combo, int index) const
    {
        SendMessageW(Control(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Control(combo)));
    }
    int Selection(int combo) const { return static_cast<int>(SendMessageW(Control(combo), CB_GETCURSEL, 0, 0)); }
    void SetText(int id, const char* text) const { SetDlgItemTextA(Dialog(), id, text); }
    std::string Text(int id) const
    {
        char text[1024] = {};
        GetDlgItemTextA(Dialog(), id, text, sizeof(text));
        return text;
    }
    // The colour a colour button holds (0xAARRGGBB), 0 without such a button.
    uint32_t ButtonColour(int id) const
    {
        auto* button = window ? window->FindItemAs<KRWin32DialogItemColorButton>(id) : nullptr;
        return button ? button->color : 0;
    }
    void Ok() const { Click(IDOK); }
    void Cancel() const { Click(IDCANCEL); }

private:
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD)
    {
        ScriptedDialog* self = current;
        if (!self || self->ran)
            return;
        HWND found = FindWindowW(nullptr, self->title.c_str());
        auto* dialog = dynamic_cast<KRWin32DialogWindow*>(KRWin32Window::FromHandle(found));
        if (!dialog || !dialog->GetDialogHandle())
            return;
        KillTimer(nullptr, self->poll);
        self->ran = true;
        self->frame = found;
        self->window = dialog;
        self->script(*self);
    }
    static void CALLBACK Guard(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        ScriptedDialog* self = current;
        if (self && self->IsOpen())
            self->Cancel();
    }

    std::wstring title;
    std::function<void(ScriptedDialog&)> script;
    UINT_PTR poll = 0;
    UINT_PTR guard = 0;
    bool ran = false;
    HWND frame = nullptr;
    KRWin32DialogWindow* window = nullptr;
    static inline ScriptedDialog* current = nullptr;
};
