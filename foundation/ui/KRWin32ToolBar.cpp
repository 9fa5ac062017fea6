/*
 * Creates and tears down a common-controls tool bar around one create-info record. PreCreate turns
 * that record into class, style and docking settings, and PostCreate, once the window exists,
 * docks it, loads the images and then adds the buttons. Both find the tool bar's fields by casting
 * the general record to its derived type and fail if it is another type. The image list belongs to
 * this object, not to the control, so PreDestroy has to release it while the window can still
 * answer messages.
 */
#include "foundation/ui/KRWin32ToolBar.h"

#include "foundation/core/TraceLog.h"

KRWin32ToolBar::~KRWin32ToolBar()
{
    imageList = nullptr;
}

LRESULT KRWin32ToolBar::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Cleanup runs before the control sees WM_DESTROY, and the message still goes on to it
    // afterwards.
    if (message == WM_DESTROY)
        PreDestroy();
    else if (message == WM_INITMENUPOPUP) {
        if (parent)
            parent->OnInitMenuPopup(hwnd, wParam, lParam);
        // The parent's answer is dropped and the control never gets this message, whether or not
        // there is a parent.
        return 0;
    }
    return CallControlProc(hwnd, message, wParam, lParam);
}

bool KRWin32ToolBar::PreCreate(KRWin32WindowCreateInfo* info)
{
    // The cast also yields null for a null info, so the check below covers the later uses of info
    // as well.
    const KRWin32ToolBarCreateInfo* toolInfo = dynamic_cast<const KRWin32ToolBarCreateInfo*>(info);
    if (!toolInfo) {
        theTraceLog.Write("[KRWin32ToolBar::PreCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    if (!info->parent) {
        theTraceLog.Write("[KRWin32ToolBar::PreCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    info->className = KRWideString(TOOLBARCLASSNAMEW);
    info->style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (toolInfo->wrapable)
        info->style |= TBSTYLE_WRAPABLE;
    if (toolInfo->vertical)
        info->style |= CCS_VERT | CCS_NOMOVEY;
    info->exStyle = 0;
    info->background = nullptr;
    info->windowRectGiven = true;
    info->rect = RECT{};
    info->dockSide = kDockTop;
    // The class comes from the common controls library, which has already registered it.
    info->noRegistration = true;
    return KRWin32Window::PreCreate(info);
}

bool KRWin32ToolBar::PostCreate(KRWin32WindowCreateInfo* info)
{
    const KRWin32ToolBarCreateInfo* toolInfo = dynamic_cast<const KRWin32ToolBarCreateInfo*>(info);
    if (!parent) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]親ウィンドウが指定されていません。\n");
        return false;
    }
    if (!toolInfo) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    DockAndSubclass();
    if (toolInfo->flat)
        SetWindowLongPtrW(handle, GWL_STYLE, GetWindowLongPtrW(handle, GWL_STYLE) | TBSTYLE_FLAT);
    // The control needs the structure size before any button is added, as it uses it to tell which
    // TBBUTTON layout the caller has.
    SendMessageW(handle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (!LoadImages(toolInfo))
        return false;

    const int count = toolInfo->buttons.GetCount();
    SendMessageW(handle, TB_ADDBUTTONSW, static_cast<WPARAM>(count),
                 reinterpret_cast<LPARAM>(toolInfo->buttons.GetData()));
    for (int i = 0; i < count; i++) {
        if (toolInfo->buttons[i].fsStyle & BTNS_DROPDOWN) {
            // The arrow style applies to the whole control, so the first drop-down button settles
            // it and the loop can stop.
            SendMessageW(handle, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
            break;
        }
    }
    return true;
}

// The strip holds imageCount images side by side, each as high as the strip; light grey is the
// mask colour. The image count divides the strip's width, so a count below 1 is refused.
bool KRWin32ToolBar::LoadImages(const KRWin32ToolBarCreateInfo* info)
{
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(instance, MAKEINTRESOURCEA(info->bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (!strip) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]アイコン画像が読み込めません。\n");
        return false;
    }
    BITMAP bits = {};
    if (!GetObjectW(strip, sizeof(bits), &bits)) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]アイコン画像のサイズが取得できません。\n");
        DeleteObject(strip);
        return false;
    }
    if (info->imageCount < 1) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]アイコン画像の数が指定されていません。\n");
        DeleteObject(strip);
        return false;
    }
    // The bitmap's depth doubles as the colour flag, for example 24 is ILC_COLOR24. A strip 320
    // pixels wide with 20 images gives cells of 16.
    imageList = ImageList_Create(bits.bmWidth / info->imageCount, bits.bmHeight, bits.bmBitsPixel | ILC_MASK,
                                 info->imageCount, 0);
    if (!imageList) {
        theTraceLog.Write("[KRWin32ToolBar::PostCreate]イメージリストが作成できません。\n");
        DeleteObject(strip);
        return false;
    }
    ImageList_AddMasked(imageList, strip, kMaskColor);
    // The list has its own copy of the pixels, so the strip can go.
    DeleteObject(strip);
    SendMessageW(handle, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(imageList));
    return true;
}

// The control must not keep an image list that is about to be destroyed.
void KRWin32ToolBar::PreDestroy()
{
    // A different list set on the control in the meantime is left in place.
    if (handle && imageList && reinterpret_cast<HIMAGELIST>(SendMessageW(handle, TB_GETIMAGELIST, 0, 0)) == imageList)
        SendMessageW(handle, TB_SETIMAGELIST, 0, 0);
    if (imageList)
        ImageList_Destroy(imageList);
    // With the pointer cleared, a repeated call cannot destroy the list twice.
    imageList = nullptr;
    UndockAndRestore();
    KRWin32Window::PreDestroy();
}
