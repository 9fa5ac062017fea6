#pragma once

#include <windows.h>

#include "app/shell/MainWindow.h"

// The window that had the keyboard focus before a loader or saver ran, and the tool windows
// disabled meanwhile, so that no command reaches a document half read or half written.
class QuietFrame {
public:
    explicit QuietFrame(MainWindow& main) : main(main), focus(GetFocus()) { main.EnableOwnedWindows(false); }
    ~QuietFrame()
    {
        main.EnableOwnedWindows(true);
        if (focus && IsWindow(focus))
            SetFocus(focus);
    }
    QuietFrame(const QuietFrame&) = delete;
    QuietFrame& operator=(const QuietFrame&) = delete;

private:
    MainWindow& main;
    HWND focus;
};
