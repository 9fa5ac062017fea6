#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"

// Plays a person at a modal dialog that the code under test opens and runs in its own nested loop:
// once a window titled `title` is up, the script runs on it from a timer of the test's thread and
// works its controls by messages. A dialog still open five seconds later is cancelled, so that a
// script that leaves it open fails the test instead of hanging the run.
class DialogScript {
public:
    // The script gets this object, which reaches the controls.
    DialogScript(const wchar_t* title, std::function<void(DialogScript&)> script)
        : title(title), script(std::move(script))
    {
        Start();
    }
    // The script gets the frame and the dialog inside it that holds the controls.
    DialogScript(const wchar_t* title, std::function<void(HWND frame, HWND dialog)> script)
        : title(title), script([script](DialogScript& self) { script(self.frame, self.dialog); })
    {
        Start();
    }
    ~DialogScript()
    {
        KillTimer(nullptr, poll);
        KillTimer(nullptr, guard);
        current = nullptr;
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Whether the script ran (the dialog was shown), and whether the dialog had to be cancelled.
    bool Ran() const { return ran; }
    bool TimedOut() const { return timedOut; }
    KRWin32DialogWindow* Window() const { return window; }
    HWND Frame() const { return frame; }
    HWND Dialog() const { return dialog; }
    HWND Control(int id) const { return GetDlgItem(dialog, id); }
    bool IsOpen() const { return frame && IsWindow(frame); }
    bool IsEnabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    // A button, check box or colour button clicked (the notification a click sends).
    void Click(int id) const { Click(dialog, id); }
    void Check(int id, bool state) const
    {
        SendMessageW(Control(id), BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(id);
    }
    bool IsChecked(int id) const { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Choose(int combo, int index) const { Choose(dialog, combo, index); }
    int Selection(int combo) const { return Selection(dialog, combo); }
    void SetText(int id, const char* text) const { SetDlgItemTextA(dialog, id, text); }
    std::string Text(int id) const { return Text(dialog, id); }
    // The colour a colour button holds (0xAARRGGBB), 0 without such a button.
    uint32_t ButtonColour(int id) const
    {
        auto* button = window ? window->FindItemAs<KRWin32DialogItemColorButton>(id) : nullptr;
        return button ? button->color : 0;
    }
    void Ok() const { Click(IDOK); }
    void Cancel() const { Click(IDCANCEL); }

    // The same on a dialog handle.
    static void Click(HWND dialog, int id)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static void Choose(HWND dialog, int combo, int index)
    {
        HWND control = GetDlgItem(dialog, combo);
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    }
    static int Selection(HWND dialog, int combo)
    {
        return static_cast<int>(SendMessageW(GetDlgItem(dialog, combo), CB_GETCURSEL, 0, 0));
    }
    static int Count(HWND dialog, int combo)
    {
        return static_cast<int>(SendMessageW(GetDlgItem(dialog, combo), CB_GETCOUNT, 0, 0));
    }
    static std::string Text(HWND dialog, int id)
    {
        char text[1024] = {};
        GetDlgItemTextA(dialog, id, text, sizeof(text));
        return text;
    }
    static std::wstring Title(HWND frame)
    {
        wchar_t text[256] = {};
        GetWindowTextW(frame, text, 256);
        return text;
    }

private:
    void Start()
    {
        current = this;
        poll = SetTimer(nullptr, 0, 10, Poll);
        guard = SetTimer(nullptr, 0, 5000, Guard);
    }
    // The program's dialogs keep their controls in an inner dialog; a plain system dialog is its own.
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD)
    {
        DialogScript* self = current;
        if (!self || self->ran)
            return;
        HWND found = FindWindowW(nullptr, self->title.c_str());
        if (!found)
            return;
        auto* window = dynamic_cast<KRWin32DialogWindow*>(KRWin32Window::FromHandle(found));
        HWND inner = window ? window->GetDialogHandle() : FindWindowExW(found, nullptr, L"#32770", nullptr);
        if (!inner)
            return;
        KillTimer(nullptr, self->poll);
        self->ran = true;
        self->frame = found;
        self->dialog = inner;
        self->window = window;
        self->script(*self);
    }
    static void CALLBACK Guard(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        DialogScript* self = current;
        if (!self)
            return;
        if (self->IsOpen()) {
            self->timedOut = true;
            self->Cancel();
        } else if (HWND frame = FindWindowW(nullptr, self->title.c_str())) {
            self->timedOut = true;
            SendMessageW(frame, WM_CLOSE, 0, 0);
        }
    }

    std::wstring title;
    std::function<void(DialogScript&)> script;
    UINT_PTR poll = 0;
    UINT_PTR guard = 0;
    bool ran = false;
    bool timedOut = false;
    HWND frame = nullptr;
    HWND dialog = nullptr;
    KRWin32DialogWindow* window = nullptr;
    static inline DialogScript* current = nullptr;
};
