#include "foundation/ui/KRWin32Window.h"

#include <cstring>

#include "foundation/core/TraceLog.h"

// Adopts a window that exists already (an MDI child made by the MDI client, for example).
bool KRWin32Window::Attach(HWND hwnd, KRWin32Window* parent, int showCommand)
{
    if (!Create(hwnd, parent) || !PostCreate(nullptr))
        return false;
    Show(showCommand);
    Update();
    PostShow();
    return true;
}

// Stops at the first creation step that fails; the caller deletes the object then.
bool KRWin32Window::CreateAndShow(KRWin32WindowCreateInfo* info)
{
    KRWin32WindowCreateInfo defaults;
    if (!info)
        info = &defaults;
    if (!PreCreate(info) || !Regist(info) || !Create(info) || !PostCreate(info))
        return false;
    Show(info->showCommand);
    Update();
    PostShow();
    return true;
}

// Hands out the child id and the registry key, and fills the info's icon and cursor.
bool KRWin32Window::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!info)
        return false;
    KRWin32Window* parentObject = info->parent;
    childId = info->childId;
    if (parentObject && childId == 0)
        childId = parentObject->nextChildId++;
    if (registryKey.IsEmpty()) {
        if (parentObject)
            registryKey = KRFormatString("%.*s\\%04x", static_cast<int>(parentObject->registryKey.GetLength()),
                                         parentObject->registryKey.GetData(), childId);
        else
            registryKey = "Software\\haldo\\KRApp";
    }
    if (!info->icon && !parentObject)
        info->icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    if (info->cursor == KRWin32WindowCreateInfo::kArrowCursor)
        info->cursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    dockSide = info->dockSide;
    idleLoop = info->idleLoop;
    return true;
}

bool KRWin32Window::PostCreate(KRWin32WindowCreateInfo*)
{
    return true;
}

void KRWin32Window::PostShow() {}

// Two windows cannot register one class name: a child without a class name of its own gets one
// from its parent's name and its id, and windows sharing a class set the no-registration flag.
bool KRWin32Window::Regist(KRWin32WindowCreateInfo* info)
{
    if (!info)
        return false;
    if (!info->className.IsEmpty())
        className = info->className;
    else if (info->parent)
        className = KRFormatWideString(L"%.*ls_Child%d", static_cast<int>(info->parent->className.GetLength()),
                                       info->parent->className.GetData(), childId);
    classHasMenu = info->menuResource != nullptr;
    if (info->noRegistration)
        return true;

    // A named menu resource is code page 932 text; an integer resource passes as it is.
    KRWideString menuName;
    const wchar_t* menu = reinterpret_cast<const wchar_t*>(info->menuResource);
    if (info->menuResource && !IS_INTRESOURCE(info->menuResource)) {
        menuName = KRWideString(info->menuResource, static_cast<int32_t>(strlen(info->menuResource)));
        menu = menuName.GetData();
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = info->classStyle | (info->doubleClicks ? CS_DBLCLKS : 0);
    wc.lpfnWndProc = KRWin32WindowProcedure;
    wc.hInstance = instance;
    wc.hIcon = info->icon;
    wc.hCursor = info->cursor;
    wc.hbrBackground = info->background;
    wc.lpszMenuName = menu;
    wc.lpszClassName = className.GetData();
    wc.hIconSm = info->smallIcon ? info->smallIcon : info->icon;
    if (!RegisterClassExW(&wc)) {
        theTraceLog.Write("[KRWin32Window::Regist]ウィンドウクラスの登録ができませんでした。\n");
        return false;
    }
    classRegistered = true;
    return true;
}

void KRWin32Window::Unregist()
{
    if (!classRegistered)
        return;
    UnregisterClassW(className.GetData(), instance);
    classRegistered = false;
}

// The window's procedure stays as it is: an adopted window keeps its own class behaviour.
bool KRWin32Window::Create(HWND hwnd, KRWin32Window* parent)
{
    this->parent = parent;
    if (!hwnd) {
        theTraceLog.Write("[KRWin32Window::Create]ウィンドウハンドルが指定されていません。\n");
        return false;
    }
    RECT window = {};
    RECT client = {};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    AdoptHandle(hwnd, window, client);
    return true;
}

// The info's rectangle is the wanted client area (screen coordinates for a top window, the
// parent's client coordinates for a child) unless it says it is the whole window already.
bool KRWin32Window::Create(KRWin32WindowCreateInfo* info)
{
    if (!info)
        return false;
    parent = info->parent;
    if (!parent && !info->name.IsEmpty())
        applicationName = info->name;

    if (!info->windowRectGiven) {
        if (info->style & WS_HSCROLL)
            info->rect.bottom += GetSystemMetrics(SM_CYHSCROLL);
        if (info->style & WS_VSCROLL)
            info->rect.right += GetSystemMetrics(SM_CXVSCROLL);
    }
    const RECT requested = info->rect;
    RECT rect = requested;
    if (!info->windowRectGiven)
        AdjustWindowRectEx(&rect, info->style, classHasMenu, info->exStyle);

    HWND parentHandle = parent ? parent->handle : info->parentHandle;
    HMENU menu = nullptr;
    if (info->menu)
        menu = info->menu;
    else if (parent && (info->style & WS_CHILD))
        menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(childId));

    HWND hwnd = CreateWindowExW(info->exStyle, className.GetData(), info->title.GetData() ? info->title.GetData() : L"",
                                info->style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                parentHandle, menu, instance, nullptr);
    if (!hwnd) {
        theTraceLog.Write("[KRWin32Window::Create]ウィンドウの作成に失敗しました。\n");
        return false;
    }
    AdoptHandle(hwnd, rect, requested);
    return true;
}

// The object becomes findable from the handle; the frame insets are what the window rectangle
// adds around the client rectangle.
void KRWin32Window::AdoptHandle(HWND hwnd, const RECT& outer, const RECT& inner)
{
    handle = hwnd;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    insetLeft = outer.left - inner.left;
    insetTop = outer.top - inner.top;
    insetRight = outer.right - inner.right;
    insetBottom = outer.bottom - inner.bottom;
    UpdatePlacement();
}
