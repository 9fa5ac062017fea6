#include "foundation/ui/KRWin32TabBar.h"

#include <commctrl.h>

#include "foundation/core/TraceLog.h"

KRWin32TabBar::~KRWin32TabBar()
{
    stripHeight = -1;
}

// The strip's height depends on whether it has tabs, so the first tab makes the parent lay out
// its docked windows again.
int KRWin32TabBar::InsertItem(const char* text, int index)
{
    if (!handle)
        return -1;
    const int count = static_cast<int>(SendMessageW(handle, TCM_GETITEMCOUNT, 0, 0));
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(text ? text : "");
    const int result = static_cast<int>(SendMessageA(
        handle, TCM_INSERTITEMA, static_cast<WPARAM>(index < 0 ? count : index), reinterpret_cast<LPARAM>(&item)));
    if (count == 0 && result >= 0 && parent)
        parent->RefreshSize();
    return result;
}

// Deleting the focused last tab would leave the focus past the end: it moves one tab left first.
void KRWin32TabBar::DeleteItem(int index)
{
    if (!handle || index < 0)
        return;
    const int count = static_cast<int>(SendMessageW(handle, TCM_GETITEMCOUNT, 0, 0));
    if (index >= count)
        return;
    const int focus = static_cast<int>(SendMessageW(handle, TCM_GETCURFOCUS, 0, 0));
    if (index == focus && index == count - 1 && index > 0)
        SendMessageW(handle, TCM_SETCURFOCUS, static_cast<WPARAM>(index - 1), 0);
    SendMessageW(handle, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

int KRWin32TabBar::GetItemFromCursor()
{
    if (!handle)
        return -1;
    POINT p = {};
    if (!GetCursorPos(&p) || !ScreenToClient(handle, &p))
        return -1;
    const int count = static_cast<int>(SendMessageW(handle, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        RECT r = {};
        if (!SendMessageW(handle, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)))
            continue;
        if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom)
            return i;
    }
    return -1;
}

// The dock side stays the creator's: panels put their tabs at the top or the bottom.
bool KRWin32TabBar::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!info) {
        theTraceLog.Write("[KRWin32TabBar::PreCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    if (!info->parent) {
        theTraceLog.Write("[KRWin32TabBar::PreCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    info->className = KRWideString(WC_TABCONTROLW);
    info->style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_FOCUSNEVER;
    info->exStyle = 0;
    info->background = nullptr;
    info->windowRectGiven = true;
    info->rect = RECT{};
    info->noRegistration = true;
    return KRWin32Window::PreCreate(info);
}

// A font height in the info gives the strip the icon-title font at that height.
bool KRWin32TabBar::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!parent) {
        theTraceLog.Write("[KRWin32TabBar::PostCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    if (!info) {
        theTraceLog.Write("[KRWin32TabBar::PostCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    const KRWin32TabBarCreateInfo* tabInfo = dynamic_cast<const KRWin32TabBarCreateInfo*>(info);
    const int fontHeight = tabInfo ? tabInfo->fontHeight : 0;
    if (fontHeight != 0) {
        LOGFONTA logFont = {};
        SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(logFont), &logFont, 0);
        logFont.lfHeight = -fontHeight;
        font = CreateFontIndirectA(&logFont);
        if (!font) {
            theTraceLog.Write("[KRWin32TabBar::PostCreate]フォントの作成に失敗しました。\n");
            return false;
        }
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    DockAndSubclass();
    return true;
}

// The control lets go of the font before it is deleted.
void KRWin32TabBar::PreDestroy()
{
    UndockAndRestore();
    if (font) {
        if (handle)
            SendMessageW(handle, WM_SETFONT, 0, FALSE);
        DeleteObject(font);
        font = nullptr;
    }
    KRWin32Window::PreDestroy();
}

// The strip takes the free width of its parent and the height of its tab row: the top of the
// display area TCM_ADJUSTRECT gives for the free rectangle.
void KRWin32TabBar::FitToParent(WPARAM, LPARAM)
{
    if (!handle || !parent || !parent->GetHandle())
        return;
    GetClientRect(parent->GetHandle(), &freeClientRect);
    ExcludeDockedChildren(parent->GetHandle(), handle, dockSide);
    RECT display = freeClientRect;
    SendMessageW(handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    stripHeight = display.top - freeClientRect.top;
    const int top = dockSide == kDockBottom ? freeClientRect.bottom - stripHeight : freeClientRect.top;
    MoveWindow(handle, freeClientRect.left, top, freeClientRect.right - freeClientRect.left, stripHeight, TRUE);
}
