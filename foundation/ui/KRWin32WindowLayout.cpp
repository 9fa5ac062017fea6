#include "foundation/ui/KRWin32Window.h"

#include <windowsx.h>

// A client height of 0 (a minimised window) would overwrite the kept placement with nonsense, so
// nothing changes then.
bool KRWin32Window::UpdatePlacement()
{
    RECT client = {};
    if (!handle || !GetClientRect(handle, &client) || client.bottom - client.top == 0)
        return false;
    GetWindowRect(handle, &windowRect);
    clientWidth = client.right - client.left;
    clientHeight = client.bottom - client.top;
    frameWidth = (windowRect.right - windowRect.left) - clientWidth;
    frameHeight = (windowRect.bottom - windowRect.top) - clientHeight;
    placementRect.left = windowRect.left - insetLeft;
    placementRect.top = windowRect.top - insetTop;
    placementRect.right = placementRect.left + clientWidth;
    placementRect.bottom = placementRect.top + clientHeight;
    return true;
}

// Bars docked top or bottom take their bands first; fill windows then take what is left.
LRESULT KRWin32Window::OnSize(HWND, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case SIZE_RESTORED:
        if (!UpdatePlacement())
            return 1;
        minimized = false;
        maximized = false;
        break;
    case SIZE_MINIMIZED:
        minimized = true;
        break;
    case SIZE_MAXIMIZED:
        maximized = true;
        if (!UpdatePlacement())
            return 1;
        break;
    default:
        break;
    }
    sized = false;
    for (int i = 0; i < dockedWindows.GetCount(); i++) {
        KRWin32Window* docked = dockedWindows[i];
        if (docked && (docked->dockSide == kDockTop || docked->dockSide == kDockBottom))
            docked->FitToParent(wParam, lParam);
    }
    for (int i = 0; i < dockedWindows.GetCount(); i++) {
        KRWin32Window* docked = dockedWindows[i];
        if (docked && docked->dockSide == kDockFill)
            docked->FitToParent(wParam, lParam);
    }
    return 1;
}

namespace {

struct ExcludeContext {
    KRWin32Window* window;
    HWND reference;
    int side;
};

BOOL CALLBACK ExcludeChild(HWND child, LPARAM lParam)
{
    const ExcludeContext* context = reinterpret_cast<const ExcludeContext*>(lParam);
    context->window->ExcludeDockedWindow(child, context->reference, context->side);
    return TRUE;
}

} // namespace

// Moves this window onto the part of its parent's client area that the docked bars leave free.
void KRWin32Window::FitToParent(WPARAM, LPARAM)
{
    if (!handle || !parent || !parent->handle)
        return;
    GetClientRect(parent->handle, &freeClientRect);
    ExcludeDockedChildren(parent->handle, handle, dockSide);
    MoveWindow(handle, freeClientRect.left, freeClientRect.top, freeClientRect.right - freeClientRect.left,
               freeClientRect.bottom - freeClientRect.top, TRUE);
}

void KRWin32Window::ExcludeDockedChildren(HWND parentHandle, HWND reference, int side)
{
    ExcludeContext context = {this, reference, side};
    EnumChildWindows(parentHandle, ExcludeChild, reinterpret_cast<LPARAM>(&context));
}

// EnumChildWindows visits every descendant; only siblings of the reference window that are
// framework windows with a dock side count.
void KRWin32Window::ExcludeDockedWindow(HWND sibling, HWND reference, int side)
{
    if (!reference)
        reference = handle;
    if (side < 0)
        side = dockSide;
    if (!sibling || sibling == reference || ::GetParent(sibling) != ::GetParent(reference))
        return;
    const KRWin32Window* docked = FromHandle(sibling);
    if (!docked || docked->dockSide == kDockNone)
        return;
    RECT r = {};
    GetWindowRect(sibling, &r);
    MapWindowPoints(nullptr, ::GetParent(sibling), reinterpret_cast<POINT*>(&r), 2);
    if (docked->dockSide == kDockTop && (side == kDockTop || side == kDockFill)) {
        if (r.bottom > freeClientRect.top)
            freeClientRect.top = r.bottom;
    } else if (docked->dockSide == kDockBottom && (side == kDockBottom || side == kDockFill)) {
        if (r.top < freeClientRect.bottom)
            freeClientRect.bottom = r.top;
    }
}

// Keeps the client area of a window being dragged within its limits and on its steps; the edge
// being dragged moves, the opposite one stays. lParam is the window rectangle being dragged.
LRESULT KRWin32Window::OnSizing(HWND, WPARAM wParam, LPARAM lParam)
{
    RECT* r = reinterpret_cast<RECT*>(lParam);
    if (!r) {
        sized = true;
        return 1;
    }
    const int w0 = (r->right - r->left) - frameWidth;
    const int h0 = (r->bottom - r->top) - frameHeight;
    int w = w0;
    int h = h0;
    if (minWidth >= 0 && w < minWidth)
        w = minWidth;
    if (minHeight >= 0 && h < minHeight)
        h = minHeight;
    if (maxWidth >= 0 && w > maxWidth)
        w = maxWidth;
    if (maxHeight >= 0 && h > maxHeight)
        h = maxHeight;
    if (widthStep > 0)
        w -= w % widthStep;
    if (heightStep > 0)
        h -= h % heightStep;
    sized = true;
    if (w == w0 && h == h0)
        return 1;

    const bool left = wParam == WMSZ_LEFT || wParam == WMSZ_TOPLEFT || wParam == WMSZ_BOTTOMLEFT;
    const bool right = wParam == WMSZ_RIGHT || wParam == WMSZ_TOPRIGHT || wParam == WMSZ_BOTTOMRIGHT;
    const bool top = wParam == WMSZ_TOP || wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT;
    const bool bottom = wParam == WMSZ_BOTTOM || wParam == WMSZ_BOTTOMLEFT || wParam == WMSZ_BOTTOMRIGHT;
    if (left)
        r->left = r->right - frameWidth - w;
    if (right)
        r->right = r->left + frameWidth + w;
    if (top)
        r->top = r->bottom - frameHeight - h;
    if (bottom)
        r->bottom = r->top + frameHeight + h;
    return 1;
}

// The wheel goes to the tool window under the cursor, whichever window has the focus: a tool
// window is a top window owned by the main window.
LRESULT KRWin32Window::OnMouseWheel(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!theMainWindow || !theMainWindow->handle)
        return 1;
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND under = WindowFromPoint(pt);
    if (!under)
        return 1;
    HWND root = GetAncestor(under, GA_ROOT);
    if (!root || GetWindow(root, GW_OWNER) != theMainWindow->handle)
        return 1;
    KRWin32Window* target = FromHandle(root);
    if (!target || target == this)
        return 1;
    return target->OnMouseWheel(under, wParam, lParam) != 0 ? 1 : 0;
}

// Finds the framework window under a screen point: this window, the main window (for anything
// inside it) or a tool window owned by the main window that this window owns.
KRWin32Window* KRWin32Window::GetWindowFromPoint(const POINT* screenPoint)
{
    if (!screenPoint)
        return nullptr;
    HWND under = WindowFromPoint(*screenPoint);
    if (!under)
        return nullptr;
    if (under == handle)
        return this;
    if (!theMainWindow)
        return nullptr;
    HWND mainHandle = theMainWindow->handle;
    HWND root = GetAncestor(under, GA_ROOT);
    if (!root)
        return nullptr;
    if (mainHandle && root == mainHandle)
        return theMainWindow;
    if (handle && root == handle)
        return this;
    if (!mainHandle || GetWindow(root, GW_OWNER) != mainHandle)
        return nullptr;
    for (int i = 0; i < ownedWindows.GetCount(); i++) {
        KRWin32Window* owned = ownedWindows[i];
        if (owned && owned->handle == root)
            return owned;
    }
    return nullptr;
}
