#include "foundation/ui/KRWin32StatusBar.h"

#include <commctrl.h>

#include "foundation/core/TraceLog.h"

LRESULT KRWin32StatusBar::SetParts(int count, const int* rightEdges)
{
    if (!handle)
        return 0;
    SendMessageW(handle, SB_SIMPLE, FALSE, 0);
    return SendMessageW(handle, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges));
}

// SB_GETTEXTLENGTHW answers the length in its low word and the part's drawing type in the high
// word: only the low word is a length.
int KRWin32StatusBar::GetText(wchar_t* buffer, int size, int part)
{
    if (!handle)
        return 0;
    const int length = LOWORD(SendMessageW(handle, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0));
    if (length >= size)
        return -length;
    SendMessageW(handle, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
    return 1;
}

LRESULT KRWin32StatusBar::SetText(const wchar_t* text, int part, int drawingType)
{
    if (!handle)
        return 0;
    return SendMessageW(handle, SB_SETTEXTW, static_cast<WPARAM>(part | drawingType), reinterpret_cast<LPARAM>(text));
}

LRESULT KRWin32StatusBar::SetText(const char* text, int part, int drawingType)
{
    if (!handle)
        return 0;
    return SendMessageA(handle, SB_SETTEXTA, static_cast<WPARAM>(part | drawingType), reinterpret_cast<LPARAM>(text));
}

// A size grip only where the parent can be sized by its border.
bool KRWin32StatusBar::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!info || !info->parent) {
        theTraceLog.Write("[KRWin32StatusBar::PreCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    info->className = KRWideString(STATUSCLASSNAMEW);
    info->style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | CCS_BOTTOM;
    HWND parentHandle = info->parent->GetHandle();
    if (parentHandle && (GetWindowLongPtrW(parentHandle, GWL_STYLE) & WS_THICKFRAME))
        info->style |= SBARS_SIZEGRIP;
    info->exStyle = 0;
    info->dockSide = kDockBottom;
    info->noRegistration = true;
    info->rect = RECT{};
    return KRWin32Window::PreCreate(info);
}

// The bar shows one simple text until SetParts divides it.
bool KRWin32StatusBar::PostCreate(KRWin32WindowCreateInfo*)
{
    if (!parent) {
        theTraceLog.Write("[KRWin32StatusBar::PostCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    DockAndSubclass();
    SendMessageW(handle, SB_SIMPLE, TRUE, 0);
    return true;
}

void KRWin32StatusBar::PreDestroy()
{
    UndockAndRestore();
    KRWin32Window::PreDestroy();
}
