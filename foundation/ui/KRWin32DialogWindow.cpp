#include "foundation/ui/KRWin32DialogWindow.h"

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32DialogItem.h"
#include "foundation/ui/KRWin32FitRectToMonitor.h"

KRWin32DialogWindowCreateInfo::KRWin32DialogWindowCreateInfo(int dialogId, bool modal, int count,
                                                             KRWin32DialogItem* const* items)
    : dialogId(dialogId), modal(modal), focusFirstControl(modal)
{
    style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    exStyle = WS_EX_DLGMODALFRAME;
    for (int i = 0; items && i < count; i++)
        this->items.Add(items[i]);
}

// Items that no window took over are still the record's.
KRWin32DialogWindowCreateInfo::~KRWin32DialogWindowCreateInfo()
{
    KRWin32DeleteOwned(items, false);
}

KRWin32DialogWindow::KRWin32DialogWindow(HINSTANCE instance) : KRWin32StandardWindow(instance) {}

// Normally PreDestroy has released the items and left the main window's list. A window whose
// creation failed part-way may still hold items and be listed; the main loop must not reach a
// deleted object, and the bound controls must not keep pointers to deleted items.
KRWin32DialogWindow::~KRWin32DialogWindow()
{
    KRWin32DeleteOwned(items, true);
    LeaveMainWindow();
}

bool KRWin32DialogWindow::IsModal()
{
    return modal;
}

void KRWin32DialogWindow::RefreshSize()
{
    refreshing = true;
    if (handle) {
        RECT client = {};
        GetClientRect(handle, &client);
        OnSize(handle, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
    refreshing = false;
}

// A modal dialog ends its caller's nested run with its result code.
LRESULT KRWin32DialogWindow::OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (!modal)
        return KRWin32StandardWindow::OnDestroy(hwnd, wParam, lParam);
    PreDestroy();
    PostQuitMessage(resultCode);
    return 0;
}

// Commands of the dialog's controls go to their items; the item's answer is the result.
LRESULT KRWin32DialogWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (KRWin32DialogItem* item = FindItem(id))
        return item->OnCommand(id, HIWORD(wParam), lParam);
    return KRWin32StandardWindow::OnCommand(hwnd, wParam, lParam);
}

// 1 (not handled) when no item has the control id.
LRESULT KRWin32DialogWindow::OnNotify(HWND, WPARAM wParam, LPARAM lParam)
{
    KRWin32DialogItem* item = FindItem(static_cast<int>(wParam));
    if (!item)
        return 1;
    return item->OnMessage(item->GetHandle(static_cast<int>(wParam)), WM_NOTIFY, wParam, lParam);
}

// Answers 1 when an item drew, 0 when none has the id.
LRESULT KRWin32DialogWindow::OnDrawItem(HWND, WPARAM wParam, LPARAM lParam)
{
    KRWin32DialogItem* item = FindItem(static_cast<int>(wParam));
    if (!item)
        return 0;
    item->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return 1;
}

namespace {

BOOL CALLBACK FindFirstTabStop(HWND child, LPARAM lParam)
{
    if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP))
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = child;
    return FALSE;
}

} // namespace

// The frame itself takes no keys: with focus first control set the focus passes into the dialog.
LRESULT KRWin32DialogWindow::OnSetFocus(HWND, WPARAM, LPARAM)
{
    HWND dialog = focusFirstControl ? GetDialogHandle() : nullptr;
    if (dialog) {
        HWND first = nullptr;
        EnumChildWindows(dialog, FindFirstTabStop, reinterpret_cast<LPARAM>(&first));
        SetFocus(first ? first : dialog);
    }
    return HandledResult();
}

LRESULT KRWin32DialogWindow::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    KRWin32StandardWindow::OnSize(hwnd, wParam, lParam);
    if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
        LayoutItems();
    return HandledResult();
}

LRESULT KRWin32DialogWindow::OnEnterSizeMove(HWND, WPARAM, LPARAM)
{
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i])
            items[i]->OnEnterSizeMove();
    }
    inSizeMove = true;
    return 1;
}

LRESULT KRWin32DialogWindow::OnExitSizeMove(HWND, WPARAM, LPARAM)
{
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i])
            items[i]->OnExitSizeMove();
    }
    inSizeMove = false;
    return 1;
}

LRESULT KRWin32DialogWindow::HandledResult() const
{
    return defaultProc == DefMDIChildProcW ? 1 : 0;
}

// The frame has no background of its own: the dialog covers its client area.
bool KRWin32DialogWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    KRWin32DialogWindowCreateInfo* dialogInfo = dynamic_cast<KRWin32DialogWindowCreateInfo*>(info);
    if (!dialogInfo) {
        theTraceLog.Write("[KRWin32DialogWindow::PreCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    info->style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!dialogInfo->resizable)
        info->style &= ~static_cast<DWORD>(WS_THICKFRAME);
    resizable = dialogInfo->resizable;
    baseUnits = dialogInfo->baseUnits;
    focusFirstControl = dialogInfo->focusFirstControl;
    info->background = nullptr;
    KRWin32InitSysColors();
    return KRWin32StandardWindow::PreCreate(info);
}

namespace {

// Places the frame on the anchor's cell of a 3 x 3 grid over the reference's client area. The
// free extents are negative for a frame larger than the reference, so a centred frame then lies
// left of and above the reference's origin. A reference near a screen edge would put part of the
// frame off the screen, out of the user's reach: the frame is then moved onto the monitor.
void PlaceAtAnchor(HWND frame, int anchor, HWND reference)
{
    POINT origin = {0, 0};
    ClientToScreen(reference, &origin);
    RECT client = {};
    GetClientRect(reference, &client);
    RECT frameRect = {};
    GetWindowRect(frame, &frameRect);
    const int freeWidth = (client.right - client.left) - (frameRect.right - frameRect.left);
    const int freeHeight = (client.bottom - client.top) - (frameRect.bottom - frameRect.top);
    int x = origin.x;
    if (anchor % 3 == 1)
        x += freeWidth / 2;
    else if (anchor % 3 == 2)
        x += freeWidth;
    int y = origin.y;
    if (anchor >= 3 && anchor <= 5)
        y += freeHeight / 2;
    else if (anchor >= 6 && anchor <= 8)
        y += freeHeight;
    RECT placed = {x, y, x + (frameRect.right - frameRect.left), y + (frameRect.bottom - frameRect.top)};
    KRWin32FitRectToMonitor(&placed);
    SetWindowPos(frame, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Creates the child dialog, binds the items, sizes and places the frame, and for a modal run
// disables the parent. Items taken over before a failure belong to the window from then on.
bool KRWin32DialogWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    KRWin32DialogWindowCreateInfo* dialogInfo = dynamic_cast<KRWin32DialogWindowCreateInfo*>(info);
    if (!dialogInfo) {
        theTraceLog.Write("[KRWin32DialogWindow::PostCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    JoinOwner(info);
    dialogHandle =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(dialogInfo->dialogId & 0xFFFF), handle, DialogProcedure, 0);
    if (!dialogHandle) {
        theTraceLog.Write("[KRWin32DialogWindow::PostCreate]ダイアログの作成に失敗した。リソースID=%d\n",
                          dialogInfo->dialogId);
        return false;
    }
    if (theMainWindow)
        theMainWindow->GetDialogWindows().Add(this);
    if (!unitFit.Apply(instance, dialogInfo->dialogId, dialogHandle, baseUnits))
        return false;

    for (int i = 0; i < dialogInfo->items.GetCount(); i++) {
        KRWin32DialogItem* item = dialogInfo->items[i];
        dialogInfo->items[i] = nullptr;
        if (!item)
            continue;
        items.Add(item);
        if (!item->OnInitDialog(this, dialogHandle, nullptr))
            return false;
    }
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i] && !items[i]->PostInitDialog())
            return false;
    }
    unitFit.FitFont(dialogHandle, baseUnits);

    RECT dialogClient = {};
    GetClientRect(dialogHandle, &dialogClient);
    dialogWidth = dialogClient.right - dialogClient.left;
    dialogHeight = dialogClient.bottom - dialogClient.top;
    if (resizable) {
        // The frame keeps the size its info or stored placement gave it, and the dialog is fitted
        // to it now: the frame's WM_SIZE of its creation came before the window had its object.
        SetSizeLimits(dialogWidth, dialogHeight, -1, -1, 0, 0);
        LayoutItems();
    } else {
        RECT dialogRect = {};
        GetWindowRect(dialogHandle, &dialogRect);
        FitClientTo(dialogRect.right - dialogRect.left, dialogRect.bottom - dialogRect.top);
    }

    if (dialogInfo->anchor >= 0) {
        HWND reference = dialogInfo->anchorReference;
        if (!reference && info->parent)
            reference = info->parent->GetHandle();
        if (!reference)
            reference = info->parentHandle;
        if (!reference)
            reference = GetDesktopWindow();
        PlaceAtAnchor(handle, dialogInfo->anchor, reference);
    }

    modal = dialogInfo->modal;
    if (modal) {
        parentWasEnabled = parent && parent->GetHandle() && IsWindowEnabled(parent->GetHandle());
        if (parentWasEnabled)
            parent->Enable(false, this);
    }
    return true;
}

// Resizes the frame, keeping its position, to a client area of that size.
void KRWin32DialogWindow::FitClientTo(int width, int height)
{
    RECT frame = {};
    RECT client = {};
    GetWindowRect(handle, &frame);
    GetClientRect(handle, &client);
    SetWindowPos(handle, nullptr, 0, 0, frame.right - frame.left - client.right + width,
                 frame.bottom - frame.top - client.bottom + height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The parent must be enabled before the dialog goes: Windows activates the next window while
// the dialog is destroyed, and a disabled parent cannot take the activation.
bool KRWin32DialogWindow::PreClose()
{
    EnableParentAgain();
    return true;
}

void KRWin32DialogWindow::EnableParentAgain()
{
    if (!parentWasEnabled)
        return;
    parentWasEnabled = false;
    if (parent)
        parent->Enable(true, this);
}

// A dialog destroyed without closing (forced, or with its owner) still gives its parent back.
void KRWin32DialogWindow::PreDestroy()
{
    KRWin32DeleteOwned(items, true);
    EnableParentAgain();
    LeaveMainWindow();
    KRWin32StandardWindow::PreDestroy();
}

void KRWin32DialogWindow::LeaveMainWindow()
{
    if (!theMainWindow)
        return;
    KRArray<KRWin32Window*>& dialogs = theMainWindow->GetDialogWindows();
    const int i = dialogs.Find(this);
    if (i >= 0)
        dialogs.RemoveAt(i, 1);
}

HWND KRWin32DialogWindow::GetDialogHandle()
{
    return dialogHandle;
}

void KRWin32DialogWindow::EnableItems(bool enable)
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    for (int i = 0; i < list->GetCount(); i++) {
        if ((*list)[i])
            (*list)[i]->Enable(enable);
    }
}

void KRWin32DialogWindow::ToggleItemsEnabled()
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    for (int i = 0; i < list->GetCount(); i++) {
        if ((*list)[i])
            (*list)[i]->Enable(!(*list)[i]->IsEnabled());
    }
}

KRArray<KRWin32DialogItem*>* KRWin32DialogWindow::GetItems()
{
    return &items;
}

KRWin32DialogItem* KRWin32DialogWindow::FindItemByHandle(HWND hwnd)
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    for (int i = 0; i < list->GetCount(); i++) {
        if ((*list)[i] && (*list)[i]->HasHandle(hwnd))
            return (*list)[i];
    }
    return nullptr;
}

KRWin32DialogItem* KRWin32DialogWindow::FindItem(int controlId)
{
    const int i = FindItemIndex(controlId);
    return i >= 0 ? (*GetItems())[i] : nullptr;
}

int KRWin32DialogWindow::FindItemIndex(int controlId)
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    for (int i = 0; i < list->GetCount(); i++) {
        if ((*list)[i] && (*list)[i]->HasId(controlId))
            return i;
    }
    return -1;
}

KRWin32DialogItem* KRWin32DialogWindow::GetItemAt(int index)
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    if (index < 0 || index >= list->GetCount())
        return nullptr;
    return (*list)[index];
}

bool KRWin32DialogWindow::UseDialogKeys(int)
{
    return modal;
}

int64_t KRWin32DialogWindow::OnItemMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32DialogItem* item = FindItemByHandle(control);
    return item ? item->OnMessage(control, message, wParam, lParam) : 0;
}

int KRWin32DialogWindow::RouteCapturedMouse(UINT message, WPARAM wParam, LPARAM lParam)
{
    KRArray<KRWin32DialogItem*>* list = GetItems();
    for (int i = 0; i < list->GetCount(); i++) {
        KRWin32DialogItem* item = (*list)[i];
        if (item && item->HasCapture())
            return static_cast<int>(OnItemMessage(item->GetHandle(0), message, wParam, lParam));
    }
    return FALSE;
}

// The answers follow the dialog-procedure contract: TRUE for a message handled here, FALSE lets
// the dialog manager do its default handling.
int KRWin32DialogWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        OnDialogSetFocus(reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_DRAWITEM:
        return static_cast<int>(OnDrawItem(dialog, wParam, lParam));
    case WM_NOTIFY:
        return static_cast<int>(OnNotify(dialog, wParam, lParam));
    case WM_INITDIALOG:
        return OnInitDialog(dialog, wParam, lParam);
    case WM_COMMAND:
        return static_cast<int>(OnCommand(dialog, wParam, lParam));
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A trackbar or up-down control names itself in lParam: its item takes the message.
        if (lParam)
            return static_cast<int>(OnItemMessage(reinterpret_cast<HWND>(lParam), message, wParam, lParam));
        if (message == WM_HSCROLL)
            return static_cast<int>(OnHScroll(dialog, wParam, 0));
        return static_cast<int>(OnVScroll(dialog, wParam, 0));
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A click on the dialog's background takes the keyboard away from its controls.
        if (GetCapture())
            return RouteCapturedMouse(message, wParam, lParam);
        SetFocus(handle);
        return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (GetCapture())
            return RouteCapturedMouse(message, wParam, lParam);
        return FALSE;
    case WM_MOUSEWHEEL:
        return static_cast<int>(OnMouseWheel(dialog, wParam, lParam));
    default:
        return FALSE;
    }
}

int KRWin32DialogWindow::OnInitDialog(HWND, WPARAM, LPARAM)
{
    return TRUE;
}

void KRWin32DialogWindow::OnDialogSetFocus(HWND) {}

void KRWin32DialogWindow::LayoutItem(KRWin32DialogItem* item)
{
    if (!handle || !dialogHandle || !resizable || !item)
        return;
    const SIZE newSize = {freeClientRect.right - freeClientRect.left, freeClientRect.bottom - freeClientRect.top};
    const SIZE reference = {dialogWidth, dialogHeight};
    item->Layout(&newSize, &reference, nullptr, false);
}

// Fits the dialog to the part of the frame that docked bars leave free and lays the items out.
// While RefreshSize runs, the bars' bands are added to the minimum size, so a dialog with a tool
// or status bar can still not be made smaller than its template.
void KRWin32DialogWindow::LayoutItems()
{
    if (!handle || !dialogHandle || !resizable)
        return;
    GetClientRect(handle, &freeClientRect);
    ExcludeDockedChildren(handle, dialogHandle, kDockFill);
    const int freeWidth = freeClientRect.right - freeClientRect.left;
    const int freeHeight = freeClientRect.bottom - freeClientRect.top;
    if (refreshing) {
        RECT client = {};
        GetClientRect(handle, &client);
        const int extraWidth = client.right - client.left - freeWidth > 0 ? client.right - client.left - freeWidth : 0;
        const int extraHeight =
            client.bottom - client.top - freeHeight > 0 ? client.bottom - client.top - freeHeight : 0;
        if (extraWidth > 0 || extraHeight > 0)
            SetSizeLimits(dialogWidth + extraWidth, dialogHeight + extraHeight, -1, -1, 0, 0);
    }
    MoveWindow(dialogHandle, freeClientRect.left, freeClientRect.top, freeWidth, freeHeight, TRUE);
    const SIZE newSize = {freeWidth, freeHeight};
    const SIZE reference = {dialogWidth, dialogHeight};
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i])
            items[i]->Layout(&newSize, &reference, nullptr, false);
    }
}

// Answers as a dialog procedure must: TRUE when no frame object is found.
INT_PTR CALLBACK KRWin32DialogWindow::DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32DialogWindow* window = dynamic_cast<KRWin32DialogWindow*>(KRWin32Window::FromHandle(::GetParent(dialog)));
    if (!window)
        return TRUE;
    return static_cast<INT_PTR>(window->DialogProc(dialog, message, wParam, lParam));
}
