#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32Window.h"

// Handles every message waiting for this thread without blocking, and drops a pending quit
// request (a window without parent posts one when it is destroyed).
inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A class name no other window of the test process has registered.
inline KRWideString UniqueClassName()
{
    static int counter = 0;
    wchar_t name[64];
    std::swprintf(name, 64, L"KRTestWindow%d", ++counter);
    return KRWideString(name);
}

// A create info for a small test window at a known place, with a class of its own. Test windows
// show without activation and without caption or sizing border: under Wine such windows stay out
// of the X window manager's hands, and with no manager on the test display every destruction of a
// managed window waits two seconds for one.
inline KRWin32WindowCreateInfo TestInfo(KRWin32Window* parent = nullptr, DWORD style = WS_POPUP | WS_BORDER)
{
    KRWin32WindowCreateInfo info;
    info.className = UniqueClassName();
    info.parent = parent;
    info.style = style;
    info.showCommand = SW_SHOWNOACTIVATE;
    info.rect = parent && (style & WS_CHILD) ? RECT{0, 0, 100, 80} : RECT{100, 100, 420, 340};
    return info;
}

// Creates and shows a test window; false when a creation step failed.
inline bool CreateTestWindow(KRWin32Window& window, KRWin32WindowCreateInfo info = TestInfo())
{
    return window.CreateAndShow(&info);
}

// A window that records which handlers and how often the default procedure ran, and answers
// with the results a test sets.
class ProbeWindow : public KRWin32Window {
public:
    explicit ProbeWindow(HINSTANCE instance = GetModuleHandleW(nullptr)) : KRWin32Window(instance) {}
    ~ProbeWindow() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }

    LRESULT OnUserMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        calls.push_back("user");
        lastMessage = message;
        return userResult;
    }
    LRESULT OnAppMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        calls.push_back("app");
        lastMessage = message;
        return appResult;
    }
    LRESULT OnTimer(HWND, WPARAM, LPARAM) override
    {
        calls.push_back("timer");
        return timerResult;
    }
    LRESULT OnCommand(HWND, WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return 0;
    }
    LRESULT OnCreate(HWND hwnd, WPARAM, LPARAM) override
    {
        createdHandles.push_back(hwnd);
        return 0;
    }
    LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == watched) {
            defaultCalls++;
            defaultWParam = wParam;
        }
        return KRWin32Window::DefaultProc(hwnd, message, wParam, lParam);
    }
    bool PreClose() override { return allowClose; }
    bool IsModal() override { return modal; }

    std::vector<std::string> calls;
    std::vector<int> commands;
    std::vector<HWND> createdHandles;
    UINT lastMessage = 0;
    LRESULT userResult = -1;
    LRESULT appResult = -1;
    LRESULT timerResult = 0;
    UINT watched = 0; // the message whose default-procedure calls are counted
    int defaultCalls = 0;
    WPARAM defaultWParam = 0;
    bool allowClose = true;
    bool modal = false;
};

// Every window test starts and ends without main window and with an empty queue.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theMainWindow = nullptr;
        PumpMessages();
    }
    void TearDown() override
    {
        theMainWindow = nullptr;
        PumpMessages();
    }
};

// Collects what the trace log records while it is switched on in buffered mode.
class TraceCapture {
public:
    TraceCapture()
    {
        theTraceLog.used = 0;
        theTraceLog.buffered = 1;
        theTraceLog.active = 1;
        theTraceLog.enabled = 1;
    }
    ~TraceCapture()
    {
        theTraceLog.enabled = 0;
        theTraceLog.active = 0;
        theTraceLog.buffered = 0;
        theTraceLog.used = 0;
    }
    std::string Text() const { return std::string(theTraceLog.buffer, static_cast<size_t>(theTraceLog.used)); }
};

inline RECT ClientOnScreen(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The rectangle lies wholly on the test display's one screen.
inline void ExpectOnScreen(const RECT& r)
{
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
}

inline void ExpectRect(const RECT& actual, const RECT& expected)
{
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

inline std::string Narrow(const KRString& s)
{
    return std::string(s.GetData() ? s.GetData() : "", static_cast<size_t>(s.GetLength()));
}

inline std::wstring Wide(const KRWideString& s)
{
    return std::wstring(s.GetData() ? s.GetData() : L"", static_cast<size_t>(s.GetLength()));
}
