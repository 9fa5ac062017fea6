/*
 * Ties item objects to the controls of a dialog. OnInitDialog looks the control up by id, stores
 * the item in its user data and, when subclassing is on, routes its messages through
 * ControlProcedure to the item's virtual WndProc. KRWin32DialogItem adds the layout, computed from
 * the rectangle recorded at that moment, and the notifications sent to a target or up the window
 * chain. OnDestroy undoes the link and has to run before the item is deleted, because the control
 * holds a plain pointer to it.
 */
#include "foundation/ui/KRWin32DialogItem.h"

#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32DialogWindow.h"

// Returning the focus needs the mouse release, which is seen in WndProc, so a mode other than
// kFocusStays turns subclassing on. A derived constructor can turn it on for its own needs.
KRWin32DialogBaseItem::KRWin32DialogBaseItem(int controlId, int focusReturnMode)
    : controlId(controlId), focusReturnMode(focusReturnMode), subclassed(focusReturnMode != kFocusStays)
{
}

bool KRWin32DialogBaseItem::HasId(int id)
{
    return id == controlId;
}

int KRWin32DialogBaseItem::GetId()
{
    return controlId;
}

bool KRWin32DialogBaseItem::HasHandle(HWND hwnd)
{
    return hwnd == controlHandle;
}

HWND KRWin32DialogBaseItem::GetHandle(int)
{
    return controlHandle;
}

bool KRWin32DialogBaseItem::HasCapture()
{
    return false;
}

bool KRWin32DialogBaseItem::IsEnabled()
{
    return controlHandle && IsWindowEnabled(controlHandle);
}

void KRWin32DialogBaseItem::Enable(bool enable)
{
    if (controlHandle)
        EnableWindow(controlHandle, enable);
}

void KRWin32DialogBaseItem::Show(bool show)
{
    if (controlHandle)
        ShowWindow(controlHandle, show ? SW_SHOW : SW_HIDE);
}

// The control's text as code page 932; empty without control or text.
KRString* KRWin32DialogBaseItem::GetText(KRString* out)
{
    if (!out)
        return nullptr;
    out->Empty();
    // The reported length may be larger than the text actually copied, which is why the string is
    // resized again after the read.
    const int length = controlHandle ? GetWindowTextLengthA(controlHandle) : 0;
    if (length <= 0)
        return out;
    out->Resize(length);
    const int got = GetWindowTextA(controlHandle, out->GetData(), length + 1);
    out->Resize(got > 0 ? got : 0, 0, true);
    return out;
}

KRWideString* KRWin32DialogBaseItem::GetText(KRWideString* out)
{
    if (!out)
        return nullptr;
    out->Empty();
    const int length = controlHandle ? GetWindowTextLengthW(controlHandle) : 0;
    if (length <= 0)
        return out;
    wchar_t* text = new wchar_t[static_cast<size_t>(length) + 1];
    const int got = GetWindowTextW(controlHandle, text, length + 1);
    // A failed read returns 0 and so yields an empty string.
    text[got > 0 ? got : 0] = L'\0';
    out->Assign(text);
    delete[] text;
    return out;
}

void KRWin32DialogBaseItem::SetText(const char* text)
{
    // A null text clears the control.
    if (controlHandle)
        SetWindowTextA(controlHandle, text ? text : "");
}

void KRWin32DialogBaseItem::SetText(const wchar_t* text)
{
    if (controlHandle)
        SetWindowTextW(controlHandle, text ? text : L"");
}

// The control carries the item in GWLP_USERDATA, which is how the shared control procedure finds it.
bool KRWin32DialogBaseItem::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!dialog) {
        theTraceLog.Write("[KRWin32DialogBaseItem::OnInitDialog]ダイアログが生成されていません。\n");
        return false;
    }
    this->owner = owner;
    notifyTarget = target;
    dialogHandle = dialog;
    controlHandle = GetDlgItem(dialog, controlId);
    // On failure controlHandle is null, and Enable, Show, the text methods and OnDestroy then
    // leave the control alone.
    if (!controlHandle) {
        theTraceLog.Write("[KRWin32DialogBaseItem::OnInitDialog]ダイアログにアイテムID%dが存在しません\n", controlId);
        return false;
    }
    // Must precede the subclassing: without the user data ControlProcedure would pass messages to
    // DefWindowProcW and bypass the control's own procedure.
    SetWindowLongPtrW(controlHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (subclassed) {
        // Saved before the replacement, since WndProc hands messages on to it and OnDestroy puts
        // it back.
        previousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(controlHandle, GWLP_WNDPROC));
        SetWindowLongPtrW(controlHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure));
    }
    return true;
}

bool KRWin32DialogBaseItem::PostInitDialog()
{
    return true;
}

void KRWin32DialogBaseItem::UpdateValue() {}

// The item is deleted right after: the control must not keep a way back to it.
void KRWin32DialogBaseItem::OnDestroy()
{
    if (!controlHandle)
        return;
    // The old procedure is restored only while ours is still the installed one; if something else
    // has subclassed the control since, overwriting it would cut that procedure off.
    if (subclassed && previousProc &&
        GetWindowLongPtrW(controlHandle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ControlProcedure))
        SetWindowLongPtrW(controlHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    previousProc = nullptr;
    if (GetWindowLongPtrW(controlHandle, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(controlHandle, GWLP_USERDATA, 0);
}

// Tool windows give the keyboard back after a click, so that keys reach the canvas again.
LRESULT KRWin32DialogBaseItem::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The control's own procedure runs first, so a button finishes its click handling before the
    // focus moves away.
    const LRESULT result = previousProc ? CallWindowProcW(previousProc, hwnd, message, wParam, lParam)
                                        : DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_LBUTTONUP)
        ReturnFocus(focusReturnMode);
    return result;
}

void KRWin32DialogBaseItem::ReturnFocus(int mode)
{
    if (mode == kFocusToFrame) {
        if (owner)
            SetFocus(owner->GetHandle());
    } else if (mode == kFocusToMainWindow) {
        // Without a main window SetFocus gets null, which leaves no window with the keyboard
        // focus.
        SetFocus(theMainWindow ? theMainWindow->GetHandle() : nullptr);
    }
}

LRESULT CALLBACK KRWin32DialogBaseItem::ControlProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    KRWin32DialogBaseItem* item = reinterpret_cast<KRWin32DialogBaseItem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages can still arrive after OnDestroy has cleared the user data; they then get the
    // default handling.
    if (!item)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return item->WndProc(hwnd, message, wParam, lParam);
}

KRWin32DialogItem::KRWin32DialogItem(int controlId, int layoutFlags, int focusReturnMode)
    : KRWin32DialogBaseItem(controlId, focusReturnMode), layoutFlags(layoutFlags)
{
}

// The template rectangle is the control's place in the dialog's client area as the template put
// it: the layout of a grown dialog is always computed from it, never from the last layout.
bool KRWin32DialogItem::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogBaseItem::OnInitDialog(owner, dialog, target))
        return false;
    RECT r = {};
    GetWindowRect(controlHandle, &r);
    // Converts both corners from screen to dialog client coordinates, the ones SetWindowPos
    // expects for a child control.
    MapWindowPoints(nullptr, dialogHandle, reinterpret_cast<POINT*>(&r), 2);
    templateRect = r;
    currentRect = r;
    UpdateClientOffset();
    if (layoutFlags & kStartDisabled)
        Enable(false);
    return true;
}

bool KRWin32DialogItem::IsNotifyEnabled()
{
    return notifyEnabled;
}

void KRWin32DialogItem::EnableNotify(bool enable)
{
    notifyEnabled = enable;
}

// Growth only counts when positive: a dialog at its template size shows the template's layout,
// and no control goes left of or above its template place.
void KRWin32DialogItem::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force)
{
    // Without layout flags the control stays where it is, and the offset is not applied either.
    if (!controlHandle || layoutFlags == 0)
        return;
    // A held item keeps the rectangle of its last layout and is just placed there again; force
    // makes it compute a new one.
    if (!(layoutFlags & kHold) || force) {
        currentRect = templateRect;
        const int dx = newSize && referenceSize ? newSize->cx - referenceSize->cx : 0;
        const int dy = newSize && referenceSize ? newSize->cy - referenceSize->cy : 0;
        // With a template from 200 to 280 and a growth of 60, kMoveRight gives 260 to 340 and
        // kStretchWidth 200 to 340. Both together give 260 to 400.
        if (dx > 0) {
            if (layoutFlags & kMoveRight) {
                currentRect.left += dx;
                currentRect.right += dx;
            }
            if (layoutFlags & kStretchWidth)
                currentRect.right += dx;
        }
        if (dy > 0) {
            if (layoutFlags & kMoveDown) {
                currentRect.top += dy;
                currentRect.bottom += dy;
            }
            if (layoutFlags & kStretchHeight)
                currentRect.bottom += dy;
        }
        // Added after the growth, so it shifts the control even when the dialog has its reference
        // size.
        if (offset)
            OffsetRect(&currentRect, offset->x, offset->y);
    }
    SetWindowPos(controlHandle, nullptr, currentRect.left, currentRect.top, currentRect.right - currentRect.left,
                 currentRect.bottom - currentRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateClientOffset();
}

// Measures between the two client origins, so a control's border counts: with a 2-pixel border and
// its window at 10, the offset is 12. It has to be refreshed after each move.
void KRWin32DialogItem::UpdateClientOffset()
{
    POINT control = {0, 0};
    POINT dialog = {0, 0};
    ClientToScreen(controlHandle, &control);
    ClientToScreen(dialogHandle, &dialog);
    clientOffset = POINT{control.x - dialog.x, control.y - dialog.y};
}

void KRWin32DialogItem::OnEnterSizeMove() {}

void KRWin32DialogItem::OnExitSizeMove() {}

void KRWin32DialogItem::OnDrawItem(int, DRAWITEMSTRUCT*) {}

int64_t KRWin32DialogItem::OnCommand(int, int, LPARAM)
{
    return 1;
}

int64_t KRWin32DialogItem::OnMessage(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// The notify target takes it alone; without one the frame is asked, then its parents in turn,
// until one answers true.
bool KRWin32DialogItem::Notify(int code, int64_t value1, int64_t value2, int64_t value3)
{
    // A muted item answers true, so its caller cannot tell this from a notification that was
    // taken.
    if (!notifyEnabled)
        return true;
    // The target's answer is final: even when it is false, the parent windows are not asked.
    if (notifyTarget)
        return notifyTarget->OnItemNotify(dialogHandle, controlId, code, value1, value2, value3, 0);
    if (!owner)
        return false;
    bool taken = false;
    // The search starts at the dialog's parent, not at the dialog. If no window is found there,
    // the result is false.
    for (KRWin32Window* window = KRWin32Window::FromHandle(GetParent(dialogHandle)); window;
         window = window->GetParent()) {
        taken = window->OnItemNotify(dialogHandle, controlId, code, value1, value2, value3, 0);
        if (taken)
            break;
    }
    return taken;
}
