#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/shell/MainWindow.h"

// A hidden window that owns the clipboard for a test as the frame's window does for the program: its
// procedure hands the clipboard messages to the main window (theMainWindow) the way the frame's own
// procedure does, and counts the requests to render that reach it.
class ClipboardOwnerWindow {
public:
    ClipboardOwnerWindow()
    {
        static const bool registered = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kClassName;
            return RegisterClassW(&wc) != 0;
        }();
        if (registered)
            handle = CreateWindowExW(0, kClassName, L"clipboard owner", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    }
    ~ClipboardOwnerWindow()
    {
        if (handle)
            DestroyWindow(handle);
    }
    ClipboardOwnerWindow(const ClipboardOwnerWindow&) = delete;
    ClipboardOwnerWindow& operator=(const ClipboardOwnerWindow&) = delete;

    HWND handle = nullptr;
    // WM_RENDERFORMAT messages that reached any owner window, from the process's start.
    static inline int renderRequests = 0;

private:
    static constexpr const wchar_t* kClassName = L"Orvik2TestClipboardOwner";
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_RENDERFORMAT)
            renderRequests++;
        MainWindow* main = GetMainWindow();
        if (main && main->HandleClipboardMessage(hwnd, message, wParam))
            return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// The clipboard's bytes under format, copied out through window (which may make its owner render
// them); empty when there are none or the clipboard cannot be opened.
inline std::vector<uint8_t> ReadClipboardThrough(HWND window, UINT format)
{
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(window))
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const auto* p = static_cast<const uint8_t*>(GlobalLock(data))) {
            bytes.assign(p, p + GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

// Puts the bytes under format through window (format 0: nothing), emptying the clipboard first
// unless told not to, which leaves its owner as it was; false when the clipboard cannot be opened.
inline bool PutClipboardThrough(HWND window, UINT format, const std::vector<uint8_t>& bytes, bool empty = true)
{
    if (!OpenClipboard(window))
        return false;
    if (empty)
        EmptyClipboard();
    if (format) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        SetClipboardData(format, block);
    }
    CloseClipboard();
    return true;
}
