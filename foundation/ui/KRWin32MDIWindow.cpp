#include "foundation/ui/KRWin32MDIWindow.h"

#include "foundation/core/TraceLog.h"

namespace {

HWND ActiveChild(HWND client, BOOL* maximized = nullptr)
{
    if (!client)
        return nullptr;
    HWND child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    return child && IsWindow(child) ? child : nullptr;
}

KRWin32Window* ActiveChildObject(HWND client)
{
    return KRWin32Window::FromHandle(ActiveChild(client));
}

HMENU LoadMenuFromInfo(HINSTANCE instance, HMENU given, const char* resource, const char* failure)
{
    if (given)
        return given;
    HMENU menu = LoadMenuA(instance, resource);
    if (!menu)
        theTraceLog.Write(failure, static_cast<int>(reinterpret_cast<intptr_t>(resource)));
    return menu;
}

struct CloseWalk {
    bool refused = false;
};

// A document with an object decides for itself; anything else gets a plain WM_CLOSE.
BOOL CALLBACK CloseDocument(HWND child, LPARAM lParam)
{
    CloseWalk* walk = reinterpret_cast<CloseWalk*>(lParam);
    if (KRWin32Window* document = KRWin32Window::FromHandle(child)) {
        if (!document->Close()) {
            walk->refused = true;
            return FALSE;
        }
        return TRUE;
    }
    SendMessageW(child, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

// The documents' window procedure. WM_MDIACTIVATE switches the frame's menu bar when the first
// document becomes active (nothing loses activation) or the last one goes (nothing gains it), and
// never reaches the default MDI child procedure. After WM_DESTROY the document object is deleted:
// the frame owns the documents it created.
LRESULT CALLBACK KRWin32MDIDocumentProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32Window* window = KRWin32Window::FromHandle(hwnd);
    if (message == WM_MDIACTIVATE) {
        HWND client = GetParent(hwnd);
        KRWin32MDIWindow* frame =
            dynamic_cast<KRWin32MDIWindow*>(KRWin32Window::FromHandle(client ? GetParent(client) : nullptr));
        if (frame && (wParam == 0 || lParam == 0))
            frame->SetMenuBar(lParam != 0);
        if (window) {
            const bool gaining = reinterpret_cast<HWND>(lParam) == hwnd;
            window->OnActivateDocumentApp(gaining, lParam, false);
            window->OnActivateDocument(gaining, lParam, false);
        }
        return 0;
    }
    if (!window)
        return DefMDIChildProcW(hwnd, message, wParam, lParam);
    const LRESULT result = window->WindowProc(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete window;
    }
    return result;
}

KRWin32MDIWindow::KRWin32MDIWindow(HINSTANCE instance) : KRWin32ControlWindow(instance)
{
    Reset();
}

// The document class can only go once its windows are gone, which they are when the frame object
// is deleted after its window.
KRWin32MDIWindow::~KRWin32MDIWindow()
{
    if (documentClassRegistered)
        UnregisterClassW(documentClassName.GetData(), instance);
    Reset();
    controlHandle = nullptr;
}

void KRWin32MDIWindow::Reset()
{
    frameMenu = nullptr;
    frameWindowMenu = nullptr;
    documentMenu = nullptr;
    documentWindowMenu = nullptr;
    documentClassRegistered = false;
    documentClassName = KRWideString();
    firstDocumentId = 2000;
    clientCreate = CLIENTCREATESTRUCT{};
    translateMDISysKeys = true;
}

HWND KRWin32MDIWindow::GetActiveDocument() const
{
    return ActiveChild(controlHandle);
}

void KRWin32MDIWindow::NextDocument()
{
    if (controlHandle)
        SendMessageW(controlHandle, WM_MDINEXT, 0, 0);
}

void KRWin32MDIWindow::PreviousDocument()
{
    if (controlHandle)
        SendMessageW(controlHandle, WM_MDINEXT, 0, 1);
}

void KRWin32MDIWindow::Cascade()
{
    if (controlHandle)
        SendMessageW(controlHandle, WM_MDICASCADE, 0, 0);
}

void KRWin32MDIWindow::Tile()
{
    if (controlHandle)
        SendMessageW(controlHandle, WM_MDITILE, 0, 0);
}

void KRWin32MDIWindow::ArrangeIcons()
{
    if (controlHandle)
        SendMessageW(controlHandle, WM_MDIICONARRANGE, 0, 0);
}

bool KRWin32MDIWindow::EnableMDISysAccel(bool enable)
{
    const bool previous = translateMDISysKeys;
    translateMDISysKeys = enable;
    return previous;
}

// The MDI client lists its documents in the window submenu of whichever menu bar is up.
void KRWin32MDIWindow::SetMenuBar(bool document)
{
    if (!controlHandle)
        return;
    if (document)
        SendMessageW(controlHandle, WM_MDISETMENU, reinterpret_cast<WPARAM>(documentMenu),
                     reinterpret_cast<LPARAM>(documentWindowMenu));
    else
        SendMessageW(controlHandle, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu),
                     reinterpret_cast<LPARAM>(frameWindowMenu));
    DrawMenuBar(handle);
}

KRWin32MDIDocumentCreateInfo* KRWin32MDIWindow::CreateDocumentInfo()
{
    KRWin32MDIDocumentCreateInfo* info = new KRWin32MDIDocumentCreateInfo;
    info->window = new KRWin32Window(instance);
    info->title = KRWideString(L"Document");
    return info;
}

// The info's position and size describe the client area; the MDI client wants the window's.
KRWin32Window* KRWin32MDIWindow::CreateDocument(KRWin32MDIDocumentCreateInfo* info)
{
    if (!controlHandle) {
        delete info;
        return nullptr;
    }
    if (!info) {
        info = CreateDocumentInfo();
        if (!info) {
            theTraceLog.Write("[KRWin32MDIWindow::CreateDocument]MDIドキュメント生成情報が取得できません。\n");
            return nullptr;
        }
    }
    KRWin32Window* document = info->window;
    if (!document) {
        theTraceLog.Write("[KRWin32MDIWindow::CreateDocument]ウィンドウオブジェクトが設定されてません。\n");
        delete info;
        return nullptr;
    }

    document->SetDefaultProc(DefMDIChildProcW);
    DWORD style = info->style;
    BOOL activeMaximized = FALSE;
    if (ActiveChild(controlHandle, &activeMaximized) && activeMaximized)
        style |= WS_MAXIMIZE;

    int x = info->x;
    int y = info->y;
    int width = info->width;
    int height = info->height;
    if (width != CW_USEDEFAULT && height != CW_USEDEFAULT) {
        const bool defaultPlace = x == CW_USEDEFAULT || y == CW_USEDEFAULT;
        RECT r = defaultPlace ? RECT{0, 0, width, height} : RECT{x, y, x + width, y + height};
        if (style & WS_HSCROLL)
            r.bottom += GetSystemMetrics(SM_CYHSCROLL);
        if (style & WS_VSCROLL)
            r.right += GetSystemMetrics(SM_CXVSCROLL);
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        width = r.right - r.left;
        height = r.bottom - r.top;
        x = defaultPlace ? CW_USEDEFAULT : r.left;
        y = defaultPlace ? CW_USEDEFAULT : r.top;
    }

    MDICREATESTRUCTW create = {};
    create.szClass = documentClassName.GetData();
    create.szTitle = info->title.GetData() ? info->title.GetData() : L"";
    create.hOwner = instance;
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = style;
    create.lParam = 0;
    HWND child =
        reinterpret_cast<HWND>(SendMessageW(controlHandle, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    delete info;
    if (!child) {
        theTraceLog.Write("[KRWin32MDIWindow::CreateDocument]MDIドキュメントウィンドウの作成に失敗しました。\n");
        delete document;
        return nullptr;
    }
    // Once attached, the object goes with its window: destroying the child deletes it.
    if (!document->Attach(child, this, SW_SHOW)) {
        if (FromHandle(child) == document)
            SendMessageW(controlHandle, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        else
            delete document;
        return nullptr;
    }
    document->OnActivateDocumentApp(true, 0, false);
    document->OnActivateDocument(true, 0, false);
    return document;
}

// Inside the frame, the window under the point is resolved through the MDI client to its document;
// anything else inside the frame is the frame (the main window) itself.
KRWin32Window* KRWin32MDIWindow::GetWindowFromPoint(const POINT* screenPoint)
{
    if (!screenPoint)
        return nullptr;
    HWND under = WindowFromPoint(*screenPoint);
    if (!under)
        return nullptr;
    HWND mainHandle = theMainWindow ? theMainWindow->GetHandle() : nullptr;
    if (!mainHandle || GetAncestor(under, GA_ROOT) != mainHandle || under == handle)
        return KRWin32ControlWindow::GetWindowFromPoint(screenPoint);
    if (controlHandle) {
        POINT p = *screenPoint;
        ScreenToClient(controlHandle, &p);
        HWND child = ChildWindowFromPoint(controlHandle, p);
        if (child && child != controlHandle && GetAncestor(child, GA_ROOT) == handle) {
            KRWin32Window* document = FromHandle(child);
            if (document && document->GetHandle() == under)
                return document;
        }
    }
    return theMainWindow;
}

// The outermost run ends the program: the menus go with it. A nested run (a modal dialog) leaves
// them.
int KRWin32MDIWindow::Run(bool nested)
{
    const int code = RunLoop(controlHandle, &translateMDISysKeys);
    if (!nested) {
        if (frameMenu)
            DestroyMenu(frameMenu);
        if (documentMenu)
            DestroyMenu(documentMenu);
        frameMenu = nullptr;
        documentMenu = nullptr;
    }
    return code;
}

bool KRWin32MDIWindow::CloseDocuments()
{
    CloseWalk walk;
    EnumChildWindows(controlHandle, CloseDocument, reinterpret_cast<LPARAM>(&walk));
    return !walk.refused;
}

bool KRWin32MDIWindow::PreClose()
{
    if (!controlHandle)
        return true;
    return CloseDocuments();
}

// The frame's own commands first; any other goes to the active document, and only when the
// document leaves it does the frame look at the standard commands. 1: not handled here.
LRESULT KRWin32MDIWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case kCommandNewDocument:
        CreateDocument(nullptr);
        return 0;
    case kCommandCloseAll:
        if (controlHandle)
            CloseDocuments();
        return 0;
    default:
        break;
    }
    if (controlHandle) {
        switch (id) {
        case kCommandCascade:
            Cascade();
            return 0;
        case kCommandTile:
            Tile();
            return 0;
        case kCommandArrangeIcons:
            ArrangeIcons();
            return 0;
        case kCommandNextDocument:
            NextDocument();
            return 0;
        case kCommandPreviousDocument:
            PreviousDocument();
            return 0;
        default:
            break;
        }
    }
    if (KRWin32Window* document = ActiveChildObject(controlHandle)) {
        if (document->OnCommand(handle, wParam, lParam) == 0)
            return 0;
    }
    return KRWin32ControlWindow::OnCommand(hwnd, wParam, lParam);
}

LRESULT KRWin32MDIWindow::OnActivateApp(HWND, WPARAM wParam, LPARAM lParam)
{
    if (KRWin32Window* document = ActiveChildObject(controlHandle))
        document->OnActivateDocumentApp(wParam != 0, lParam, true);
    return 0;
}

LRESULT KRWin32MDIWindow::OnActivate(HWND, WPARAM wParam, LPARAM lParam)
{
    active = LOWORD(wParam) != 0;
    if (KRWin32Window* document = ActiveChildObject(controlHandle))
        document->OnActivateDocument(active, lParam, true);
    return 0;
}

LRESULT KRWin32MDIWindow::DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (controlHandle)
        return DefFrameProcW(hwnd, controlHandle, message, wParam, lParam);
    return KRWin32ControlWindow::DefaultProc(hwnd, message, wParam, lParam);
}

bool KRWin32MDIWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    KRWin32MDIWindowCreateInfo* mdi = dynamic_cast<KRWin32MDIWindowCreateInfo*>(info);
    if (!mdi) {
        theTraceLog.Write("[KRWin32MDIWindow::PreCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    if (!mdi->frameMenu && !mdi->frameMenuResource) {
        theTraceLog.Write("[KRWin32MDIWindow::PreCreate]フレームメニューが指定されていません。\n");
        return false;
    }
    if (!mdi->documentMenu && !mdi->documentMenuResource) {
        theTraceLog.Write("[KRWin32MDIWindow::PreCreate]ドキュメントメニューが指定されていません。\n");
        return false;
    }
    frameMenu = LoadMenuFromInfo(instance, mdi->frameMenu, mdi->frameMenuResource,
                                 "[KRWin32MDIWindow::PreCreate]フレームメニューの読み込みに失敗した。リソースID=%d\n");
    if (!frameMenu)
        return false;
    frameWindowMenu = GetSubMenu(frameMenu, 0);
    documentMenu =
        LoadMenuFromInfo(instance, mdi->documentMenu, mdi->documentMenuResource,
                         "[KRWin32MDIWindow::PreCreate]ドキュメントメニューの読み込みに失敗した。リソースID=%d\n");
    if (!documentMenu)
        return false;
    int position = mdi->windowSubmenuPosition;
    if (position < 0) {
        position = GetMenuItemCount(documentMenu) - 2;
        if (position < 0)
            position = 0;
    }
    documentWindowMenu = GetSubMenu(documentMenu, position);

    mdi->style |= WS_CLIPCHILDREN;
    mdi->menu = frameMenu;
    if (!mdi->documentIcon)
        mdi->documentIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    if (mdi->documentCursor == KRWin32WindowCreateInfo::kArrowCursor)
        mdi->documentCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    firstDocumentId = mdi->firstDocumentId;
    return KRWin32ControlWindow::PreCreate(info);
}

bool KRWin32MDIWindow::Regist(KRWin32WindowCreateInfo* info)
{
    KRWin32MDIWindowCreateInfo* mdi = dynamic_cast<KRWin32MDIWindowCreateInfo*>(info);
    if (!mdi || !KRWin32ControlWindow::Regist(info))
        return false;
    classHasMenu = true;
    if (!mdi->documentClassName.IsEmpty())
        documentClassName = mdi->documentClassName;
    else
        documentClassName =
            KRFormatWideString(L"%.*ls_MDIChild", static_cast<int>(className.GetLength()), className.GetData());

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = mdi->documentClassStyle | (mdi->documentDoubleClicks ? CS_DBLCLKS : 0);
    wc.lpfnWndProc = KRWin32MDIDocumentProcedure;
    wc.hInstance = instance;
    wc.hIcon = mdi->documentIcon;
    wc.hCursor = mdi->documentCursor;
    wc.hbrBackground = mdi->documentBackground;
    wc.lpszClassName = documentClassName.GetData();
    wc.hIconSm = mdi->documentSmallIcon ? mdi->documentSmallIcon : mdi->documentIcon;
    if (!RegisterClassExW(&wc)) {
        theTraceLog.Write("[KRWin32MDIWindow::Regist]ウィンドウクラスの登録ができませんでした。\n");
        return false;
    }
    documentClassRegistered = true;
    return true;
}

void KRWin32MDIWindow::Unregist()
{
    if (documentClassRegistered) {
        UnregisterClassW(documentClassName.GetData(), instance);
        documentClassRegistered = false;
    }
    KRWin32ControlWindow::Unregist();
}

KRWin32ControlCreateInfo* KRWin32MDIWindow::GetControlCreateInfo(KRWin32WindowCreateInfo*)
{
    clientCreate.hWindowMenu = frameWindowMenu;
    clientCreate.idFirstChild = static_cast<UINT>(firstDocumentId);
    KRWin32ControlCreateInfo* control = new KRWin32ControlCreateInfo;
    control->className = "MDICLIENT";
    control->style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    control->exStyle = 0;
    control->id = 0;
    control->createParam = &clientCreate;
    return control;
}
