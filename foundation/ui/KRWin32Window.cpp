#include "foundation/ui/KRWin32Window.h"

#include "foundation/core/TraceLog.h"

KRWin32Window* theMainWindow = nullptr;

namespace {

// The program file's folder with a trailing backslash. The path is code page 932 text, where a
// backslash byte can be the second byte of a double-byte character, so the scan steps by characters.
KRString ProgramDirectory()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return KRString();
    int cut = 0;
    for (int i = 0; i < static_cast<int>(n); i++) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < static_cast<int>(n)) {
            i++;
            continue;
        }
        if (path[i] == '\\')
            cut = i + 1;
    }
    path[cut] = '\0';
    return KRString(path);
}

bool IsUserMessage(UINT message)
{
    return message >= WM_USER && message <= 0x7FFF;
}

bool IsAppMessage(UINT message)
{
    return message >= WM_APP && message <= 0xBFFF;
}

} // namespace

LRESULT KRWin32CallObjectHook(void* userData, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!userData)
        return -1;
    return static_cast<KRWin32MessageHook*>(userData)->HookProc(hwnd, message, wParam, lParam);
}

// Messages that arrive while CreateWindowExW runs (WM_NCCREATE, WM_CREATE, the first WM_SIZE) come
// before the object is attached: they go to the main window's WindowProc, or to DefWindowProcW
// while there is no main window to take them.
LRESULT CALLBACK KRWin32WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32Window* window = KRWin32Window::FromHandle(hwnd);
    if (!window) {
        if (theMainWindow && theMainWindow->GetHandle())
            return theMainWindow->WindowProc(hwnd, message, wParam, lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const LRESULT result = window->WindowProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY && KRWin32Window::FromHandle(hwnd) == window) {
        // The handle is about to be reused by the system: the object must not keep it.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->handle = nullptr;
    }
    return result;
}

KRWin32Window::KRWin32Window(HINSTANCE instance)
{
    Reset();
    this->instance = instance;
    if (!instance)
        theTraceLog.Write("[KRWin32Window::KRWin32Window]インスタンスが指定されていません。\n");
}

// A window that still exists is not destroyed here, but it must not keep a pointer to a deleted
// object. Nor may it stay on the shared procedure: without object, its messages (its WM_DESTROY
// among them) would go to the main window as if it were still being created, so it falls back to
// the plain default procedure.
KRWin32Window::~KRWin32Window()
{
    if (handle && IsWindow(handle) && FromHandle(handle) == this) {
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        if (GetWindowLongPtrW(handle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(KRWin32WindowProcedure))
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    }
    if (classRegistered) {
        UnregisterClassW(className.GetData(), instance);
        classRegistered = false;
    }
    // An owned table belongs to nobody else; without a WM_DESTROY nothing else would free it.
    DestroyAccelerator();
    Reset();
}

KRWin32Window* KRWin32Window::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    return reinterpret_cast<KRWin32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void KRWin32Window::Reset()
{
    handle = nullptr;
    classHasMenu = false;
    activeAccelerator = nullptr;
    ownedAccelerator = nullptr;
    acceleratorsEnabled = true;
    registryKey.Empty();
    classRegistered = false;
    className = KRWideString(L"KRApp");
    childId = 0;
    nextChildId = kFirstChildId;
    dockSide = kDockNone;
    idleLoop = false;
    active = false;
    inSizeMove = false;
    moving = false;
    sized = false;
    freeClientRect = RECT{};
    minimized = false;
    maximized = false;
    windowRect = RECT{};
    placementRect = RECT{};
    clientWidth = 0;
    clientHeight = 0;
    frameWidth = 0;
    frameHeight = 0;
    insetLeft = 0;
    insetTop = 0;
    insetRight = 0;
    insetBottom = 0;
    minWidth = -1;
    minHeight = -1;
    maxWidth = -1;
    maxHeight = -1;
    widthStep = 0;
    heightStep = 0;
    enableCount = 1;
    programDirectory = ProgramDirectory();
    applicationName.Empty();
    parent = nullptr;
    defaultProc = DefWindowProcW;
    windowProcs.RemoveAll();
    ownedWindows.RemoveAll();
    dockedWindows.RemoveAll();
    dialogWindows.RemoveAll();
    dialogHandles.RemoveAll();
    idleProcs.RemoveAll();
}

// An MDI child is destroyed by its MDI client; an owned popup that is not modal (a tool window)
// only hides, so it keeps its place and state for the next time it is shown.
bool KRWin32Window::Close()
{
    const bool agreed = sessionEndAgreed;
    sessionEndAgreed = false;
    if (!agreed && !PreClose())
        return false;
    if (defaultProc == DefMDIChildProcW) {
        SendMessageW(::GetParent(handle), WM_MDIDESTROY, reinterpret_cast<WPARAM>(handle), 0);
    } else if (!IsOwnedPopup() || IsModal()) {
        DestroyWindow(handle);
    } else {
        Show(SW_HIDE);
    }
    return true;
}

// Returns what DestroyWindow or the WM_CLOSE handling answered.
int KRWin32Window::Destroy(bool force)
{
    if (force)
        return DestroyWindow(handle) ? 1 : 0;
    return static_cast<int>(SendMessageW(handle, WM_CLOSE, 0, 0));
}

bool KRWin32Window::Show(int showCommand)
{
    if (!handle) {
        theTraceLog.Write("[KRWin32Window::Show]ウィンドウが作成されていません。\n");
        return false;
    }
    // ShowWindow answers the previous visibility, not success.
    ShowWindow(handle, showCommand);
    return true;
}

bool KRWin32Window::Update()
{
    if (!handle) {
        theTraceLog.Write("[KRWin32Window::Update]ウィンドウが作成されていません。\n");
        return false;
    }
    return UpdateWindow(handle) != FALSE;
}

void KRWin32Window::Refresh(const RECT* rect)
{
    if (handle)
        InvalidateRect(handle, rect, TRUE);
}

// Enabling nests: each disable needs its own enable. The excepted window keeps its count, but its
// popups are still switched.
void KRWin32Window::Enable(bool enable, KRWin32Window* except)
{
    if (!handle)
        theTraceLog.Write("[KRWin32Window::Enable]ウィンドウが作成されていません。\n");
    if (this != except) {
        enableCount += enable ? 1 : -1;
        if (handle)
            EnableWindow(handle, enableCount > 0);
    }
    EnableOwnedWindows(enable, except);
}

void KRWin32Window::EnableOwnedWindows(bool enable, KRWin32Window* except)
{
    for (int i = 0; i < ownedWindows.GetCount(); i++) {
        if (ownedWindows[i])
            ownedWindows[i]->Enable(enable, except);
    }
}

void KRWin32Window::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight, int widthStep,
                                  int heightStep)
{
    this->minWidth = minWidth;
    this->minHeight = minHeight;
    this->maxWidth = maxWidth;
    this->maxHeight = maxHeight;
    this->widthStep = widthStep;
    this->heightStep = heightStep;
}

// The new table replaces an earlier owned one, which nobody else would free.
bool KRWin32Window::CreateAccelerator(const ACCEL* entries, int count)
{
    if (count < 1)
        return true;
    if (!entries)
        return false;
    HACCEL table = CreateAcceleratorTableA(const_cast<ACCEL*>(entries), count);
    if (!table) {
        theTraceLog.Write("[KRWin32Window::CreateAccelerator]アクセラレータテーブルを作成できません。(%lu)\n",
                          GetLastError());
        return false;
    }
    if (ownedAccelerator)
        DestroyAcceleratorTable(ownedAccelerator);
    ownedAccelerator = table;
    activeAccelerator = table;
    return true;
}

// A resource table is freed by the system with its module, so it is made active but not owned.
bool KRWin32Window::LoadAccelerator(const char* resourceName)
{
    HACCEL table = LoadAcceleratorsA(instance, resourceName);
    if (!table) {
        theTraceLog.Write("[KRWin32Window::LoadAccelerator]アクセラレータを読み込めません。(%lu)\n", GetLastError());
        return false;
    }
    activeAccelerator = table;
    ownedAccelerator = nullptr;
    return true;
}

void KRWin32Window::DestroyAccelerator()
{
    if (ownedAccelerator)
        DestroyAcceleratorTable(ownedAccelerator);
    ownedAccelerator = nullptr;
    activeAccelerator = nullptr;
}

bool KRWin32Window::EnableAccelerator(bool enable)
{
    const bool previous = acceleratorsEnabled;
    acceleratorsEnabled = enable;
    return previous;
}

HACCEL KRWin32Window::SetAccelerator(HACCEL table)
{
    HACCEL previous = activeAccelerator;
    activeAccelerator = table;
    return previous;
}

bool KRWin32Window::IsOwnedPopup()
{
    return parent && handle && !(GetWindowLongPtrW(handle, GWL_STYLE) & WS_CHILD);
}

bool KRWin32Window::IsModal()
{
    return false;
}

void KRWin32Window::RefreshSize()
{
    if (!handle)
        return;
    RECT client = {};
    GetClientRect(handle, &client);
    OnSize(handle, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

int64_t KRWin32Window::OnImeRequest(int, int64_t, int64_t, int64_t, int64_t)
{
    return 0;
}

bool KRWin32Window::OnTablet(int, const TabletStatus&)
{
    return false;
}

bool KRWin32Window::OnItemNotify(HWND, int, int, int64_t, int64_t, int64_t, int64_t)
{
    return false;
}

void KRWin32Window::OnReserved() {}

void KRWin32Window::OnActivateDocumentApp(bool, int64_t, bool) {}

void KRWin32Window::OnActivateDocument(bool, int64_t, bool) {}

bool KRWin32Window::UseDialogKeys(int)
{
    return IsModal();
}

HWND KRWin32Window::GetDialogHandle()
{
    return handle;
}

LRESULT KRWin32Window::OnCreate(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT KRWin32Window::OnClose(HWND, WPARAM, LPARAM)
{
    Close();
    return 0;
}

// A window without parent object is the application's main window: its end ends the loop.
LRESULT KRWin32Window::OnDestroy(HWND, WPARAM, LPARAM)
{
    PreDestroy();
    if (!parent)
        PostQuitMessage(0);
    return 0;
}

LRESULT KRWin32Window::OnKeyDown(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnKeyUp(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnChar(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMouseMove(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMouseActivate(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMouseLeave(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnLButtonDown(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnLButtonUp(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnLButtonDblClk(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnRButtonDown(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnRButtonUp(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnRButtonDblClk(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMButtonDown(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMButtonUp(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMButtonDblClk(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnCommand(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnSysCommand(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnNotify(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnDropFiles(HWND, WPARAM, LPARAM)
{
    return 1;
}

// Validates the update region so WM_PAINT stops coming.
LRESULT KRWin32Window::OnPaint(HWND hwnd, WPARAM, LPARAM)
{
    PAINTSTRUCT ps;
    if (BeginPaint(hwnd, &ps))
        EndPaint(hwnd, &ps);
    return 0;
}

LRESULT KRWin32Window::OnActivateApp(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT KRWin32Window::OnActivate(HWND, WPARAM wParam, LPARAM)
{
    active = LOWORD(wParam) != 0;
    return 0;
}

LRESULT KRWin32Window::OnNcActivate(HWND, WPARAM*, LPARAM*)
{
    return 1;
}

LRESULT KRWin32Window::OnSetFocus(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnKillFocus(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnSetCursor(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnHScroll(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnVScroll(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnEnterMenuLoop(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnExitMenuLoop(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnInitMenuPopup(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT KRWin32Window::OnMoving(HWND, WPARAM, LPARAM)
{
    moving = true;
    return 1;
}

// Only a move the user drags (announced by WM_MOVING) changes the kept placement.
LRESULT KRWin32Window::OnMove(HWND, WPARAM, LPARAM)
{
    if (moving)
        UpdatePlacement();
    moving = false;
    return 1;
}

LRESULT KRWin32Window::OnEnterSizeMove(HWND, WPARAM, LPARAM)
{
    inSizeMove = true;
    return 1;
}

LRESULT KRWin32Window::OnExitSizeMove(HWND, WPARAM, LPARAM)
{
    inSizeMove = false;
    return 1;
}

LRESULT KRWin32Window::OnTimer(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT KRWin32Window::OnDrawItem(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT KRWin32Window::OnCopyData(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT KRWin32Window::OnUserMessage(HWND, UINT, WPARAM, LPARAM)
{
    return -1;
}

LRESULT KRWin32Window::OnAppMessage(HWND, UINT, WPARAM, LPARAM)
{
    return -1;
}

// Hooks first, in list order (read by index with the count re-read, since a handler may run a
// nested loop that changes the list); then the user and application ranges; then the handler
// table. A result of 0 means handled and answers 0; any other value lets the default procedure
// answer as well.
LRESULT KRWin32Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (int i = 0; i < windowProcs.GetCount(); i++) {
        const KRWin32WindowProcReg hook = windowProcs[i];
        if (hook.callback && hook.callback(hook.userData, hwnd, message, wParam, lParam) == 0)
            return 0;
    }
    if (IsUserMessage(message)) {
        if (OnUserMessage(hwnd, message, wParam, lParam) == 0)
            return 0;
        return DefaultProc(hwnd, message, wParam, lParam);
    }
    if (IsAppMessage(message)) {
        if (OnAppMessage(hwnd, message, wParam, lParam) == 0)
            return 0;
        return DefaultProc(hwnd, message, wParam, lParam);
    }

    LRESULT result = 1;
    switch (message) {
    // WM_QUERYENDSESSION answers TRUE to let the session end and FALSE to refuse it. Only the asking
    // happens here (every document is asked to close); the window itself goes on WM_ENDSESSION,
    // through OnClose so that an override sees the close, and without a second question: the
    // answer given here stands for the whole session end.
    case WM_QUERYENDSESSION:
        sessionEndAgreed = PreClose();
        return sessionEndAgreed ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (wParam)
            OnClose(hwnd, 0, 0);
        sessionEndAgreed = false;
        return 0;
    case WM_CREATE:
        result = OnCreate(hwnd, wParam, lParam);
        break;
    case WM_DESTROY:
        result = OnDestroy(hwnd, wParam, lParam);
        break;
    case WM_MOVE:
        result = OnMove(hwnd, wParam, lParam);
        break;
    case WM_SIZE:
        result = OnSize(hwnd, wParam, lParam);
        break;
    case WM_ACTIVATE:
        result = OnActivate(hwnd, wParam, lParam);
        break;
    case WM_SETFOCUS:
        result = OnSetFocus(hwnd, wParam, lParam);
        break;
    case WM_KILLFOCUS:
        result = OnKillFocus(hwnd, wParam, lParam);
        break;
    case WM_PAINT:
        result = OnPaint(hwnd, wParam, lParam);
        break;
    case WM_CLOSE:
        result = OnClose(hwnd, wParam, lParam);
        break;
    case WM_ACTIVATEAPP:
        result = OnActivateApp(hwnd, wParam, lParam);
        break;
    case WM_SETCURSOR:
        result = OnSetCursor(hwnd, wParam, lParam);
        break;
    case WM_DRAWITEM:
        result = OnDrawItem(hwnd, wParam, lParam);
        break;
    case WM_COPYDATA:
        result = OnCopyData(hwnd, wParam, lParam);
        break;
    case WM_NOTIFY:
        result = OnNotify(hwnd, wParam, lParam);
        break;
    case WM_NCACTIVATE:
        result = OnNcActivate(hwnd, &wParam, &lParam);
        break;
    case WM_KEYDOWN:
        result = OnKeyDown(hwnd, wParam, lParam);
        break;
    case WM_KEYUP:
        result = OnKeyUp(hwnd, wParam, lParam);
        break;
    case WM_CHAR:
        result = OnChar(hwnd, wParam, lParam);
        break;
    case WM_COMMAND:
        result = OnCommand(hwnd, wParam, lParam);
        break;
    case WM_SYSCOMMAND:
        result = OnSysCommand(hwnd, wParam, lParam);
        break;
    case WM_TIMER:
        result = OnTimer(hwnd, wParam, lParam);
        break;
    case WM_HSCROLL:
        result = OnHScroll(hwnd, wParam, lParam);
        break;
    case WM_VSCROLL:
        result = OnVScroll(hwnd, wParam, lParam);
        break;
    case WM_INITMENUPOPUP:
        result = OnInitMenuPopup(hwnd, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        result = OnMouseMove(hwnd, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        result = OnLButtonDown(hwnd, wParam, lParam);
        break;
    case WM_LBUTTONUP:
        result = OnLButtonUp(hwnd, wParam, lParam);
        break;
    case WM_LBUTTONDBLCLK:
        result = OnLButtonDblClk(hwnd, wParam, lParam);
        break;
    case WM_RBUTTONDOWN:
        result = OnRButtonDown(hwnd, wParam, lParam);
        break;
    case WM_RBUTTONUP:
        result = OnRButtonUp(hwnd, wParam, lParam);
        break;
    case WM_RBUTTONDBLCLK:
        result = OnRButtonDblClk(hwnd, wParam, lParam);
        break;
    case WM_MBUTTONDOWN:
        result = OnMButtonDown(hwnd, wParam, lParam);
        break;
    case WM_MBUTTONUP:
        result = OnMButtonUp(hwnd, wParam, lParam);
        break;
    case WM_MBUTTONDBLCLK:
        result = OnMButtonDblClk(hwnd, wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
        result = OnMouseWheel(hwnd, wParam, lParam);
        break;
    case WM_MOUSEACTIVATE:
        result = OnMouseActivate(hwnd, wParam, lParam);
        break;
    case WM_MOUSELEAVE:
        result = OnMouseLeave(hwnd, wParam, lParam);
        break;
    case WM_ENTERMENULOOP:
        result = OnEnterMenuLoop(hwnd, wParam, lParam);
        break;
    case WM_EXITMENULOOP:
        result = OnExitMenuLoop(hwnd, wParam, lParam);
        break;
    case WM_SIZING:
        result = OnSizing(hwnd, wParam, lParam);
        break;
    case WM_MOVING:
        result = OnMoving(hwnd, wParam, lParam);
        break;
    case WM_ENTERSIZEMOVE:
        result = OnEnterSizeMove(hwnd, wParam, lParam);
        break;
    case WM_EXITSIZEMOVE:
        result = OnExitSizeMove(hwnd, wParam, lParam);
        break;
    case WM_DROPFILES:
        result = OnDropFiles(hwnd, wParam, lParam);
        break;
    default:
        break;
    }
    if (result == 0)
        return 0;
    return DefaultProc(hwnd, message, wParam, lParam);
}

LRESULT KRWin32Window::DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(defaultProc, hwnd, message, wParam, lParam);
}

bool KRWin32Window::PreClose()
{
    return true;
}

// Only the most recent child id goes back to the parent, so ids of living siblings never repeat.
void KRWin32Window::PreDestroy()
{
    if (parent && childId != 0 && childId == parent->nextChildId - 1)
        parent->nextChildId = childId;
    childId = 0;
    DestroyAccelerator();
}

void KRWin32Window::RemoveWindowProc(KRWin32WindowHookProc callback, void* userData)
{
    const int i = windowProcs.Find(KRWin32WindowProcReg{callback, userData});
    if (i >= 0)
        windowProcs.RemoveAt(i, 1);
}

void KRWin32Window::RemoveDialogHandle(HWND dialog)
{
    if (!theMainWindow)
        return;
    KRArray<HWND>& handles = theMainWindow->dialogHandles;
    const int i = handles.Find(dialog);
    if (i >= 0)
        handles.RemoveAt(i, 1);
}
