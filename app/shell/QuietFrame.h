#pragma once

#include <windows.h>

#include "app/shell/MainWindow.h"

// The window that had the keyboard focus before a loader or saver ran, and the tool windows
// disabled meanwhile, so that no command reaches a document half read or half written. Off the
// user-interface thread (a batch worker) it leaves the windows alone: they belong to that thread,
// and a worker that sent them messages would wait on it.
class QuietFrame {
public:
    explicit QuietFrame(MainWindow& main)
        : main(main), active(main.IsUserInterfaceThread()), focus(active ? GetFocus() : nullptr)
    {
        if (active)
            main.EnableOwnedWindows(false);
    }
    ~QuietFrame()
    {
        if (!active)
            return;
        main.EnableOwnedWindows(true);
        if (focus && IsWindow(focus))
            SetFocus(focus);
    }
    QuietFrame(const QuietFrame&) = delete;
    QuietFrame& operator=(const QuietFrame&) = delete;

private:
    MainWindow& main;
    bool active;
    HWND focus;
};
