#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Plays a person at a modal dialog that the code under test opens and runs in its own nested loop:
// once a window titled `title` is up, the script gets its dialog (the child that holds the controls)
// and works it by messages. A dialog that the script leaves open is closed after a few seconds, so
// a faulty dialog fails the test instead of hanging the run.
class DialogScript {
public:
    DialogScript(const wchar_t* title, std::function<void(HWND frame, HWND dialog)> script)
    {
        Current() = this;
        this->title = title;
        this->script = std::move(script);
        poll = SetTimer(nullptr, 0, 10, Poll);
        guard = SetTimer(nullptr, 0, 5000, Guard);
    }
    ~DialogScript()
    {
        KillTimer(nullptr, poll);
        KillTimer(nullptr, guard);
        Current() = nullptr;
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    bool Ran() const { return ran; }
    bool TimedOut() const { return timedOut; }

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
        char text[512] = {};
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
    static DialogScript*& Current()
    {
        static DialogScript* current = nullptr;
        return current;
    }
    static void CALLBACK Poll(HWND, UINT, UINT_PTR timer, DWORD)
    {
        DialogScript* self = Current();
        if (!self || self->ran)
            return;
        HWND frame = FindWindowW(nullptr, self->title.c_str());
        HWND dialog = frame ? FindWindowExW(frame, nullptr, L"#32770", nullptr) : nullptr;
        if (!dialog)
            return;
        KillTimer(nullptr, timer);
        self->ran = true;
        self->script(frame, dialog);
    }
    static void CALLBACK Guard(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        DialogScript* self = Current();
        if (!self)
            return;
        if (HWND frame = FindWindowW(nullptr, self->title.c_str())) {
            self->timedOut = true;
            SendMessageW(frame, WM_CLOSE, 0, 0);
        }
    }

    std::wstring title;
    std::function<void(HWND, HWND)> script;
    UINT_PTR poll = 0;
    UINT_PTR guard = 0;
    bool ran = false;
    bool timedOut = false;
};
