#include "foundation/ui/KRWin32DIBWindow.h"

#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRWin32DIB16.h"
#include "foundation/imaging/KRWin32DIB32.h"

KRWin32DIBWindow::KRWin32DIBWindow(HINSTANCE instance) : KRWin32StandardWindow(instance) {}

// PreDestroy normally takes the buffer; a window object deleted without its WM_DESTROY (a failed
// creation) must not leak it.
KRWin32DIBWindow::~KRWin32DIBWindow()
{
    delete frameBuffer;
    frameBuffer = nullptr;
}

// Without a window InvalidateRect would take the null handle for every window on the screen.
void KRWin32DIBWindow::Invalidate(const RECT* rect)
{
    if (handle)
        InvalidateRect(handle, rect, FALSE);
}

KRWin32DIB* KRWin32DIBWindow::GetFrameBuffer()
{
    return frameBuffer;
}

// A failed build keeps the empty buffer object attached, so the next size change tries again. The
// stored width is rounded up to a multiple of 4 and may be up to 3 pixels wider than the client.
bool KRWin32DIBWindow::CreateFrameBuffer()
{
    if (frameBuffer) {
        frameBuffer->Destroy();
    } else {
        if (depth != 16 && depth != 32) {
            theTraceLog.Write("[KRWin32DIBWindow::CreateFrameBuffer]%dbitのDIBには対応していません。\n", depth);
            return false;
        }
        if (depth == 16)
            frameBuffer = new KRWin32DIB16;
        else
            frameBuffer = new KRWin32DIB32;
    }
    RECT client = {};
    if (handle)
        GetClientRect(handle, &client);
    if (!frameBuffer->Create(client.right - client.left, client.bottom - client.top)) {
        theTraceLog.Write("[KRWin32DIBWindow::CreateFrameBuffer]DIBの作成に失敗しました。\n");
        return false;
    }
    OnFrameBufferCreated();
    return true;
}

void KRWin32DIBWindow::OnFrameBufferCreated()
{
    if (frameBuffer)
        frameBuffer->Clear(0);
}

void KRWin32DIBWindow::OnPaintBefore(HDC) {}

void KRWin32DIBWindow::OnPaintAfter(HDC) {}

// The buffer covers every pixel, so the class erases nothing (no flicker between erase and copy).
bool KRWin32DIBWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (info)
        info->background = nullptr;
    return KRWin32StandardWindow::PreCreate(info);
}

// The buffer exists when creation succeeds; a buffer that cannot be built fails the creation.
bool KRWin32DIBWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32StandardWindow::PostCreate(info))
        return false;
    return CreateFrameBuffer();
}

// A minimised window keeps its buffer; restoring or maximising builds it at the new size. Returns 1
// so the default procedure sees the size change too.
LRESULT KRWin32DIBWindow::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    KRWin32StandardWindow::OnSize(hwnd, wParam, lParam);
    if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
        CreateFrameBuffer();
    return 1;
}

// Buffer pixel (x, y) shows at client (x, y): the invalid rectangle is copied from the same place.
LRESULT KRWin32DIBWindow::OnPaint(HWND hwnd, WPARAM, LPARAM)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    OnPaintBefore(dc);
    if (frameBuffer) {
        const RECT& r = ps.rcPaint;
        frameBuffer->BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
    }
    OnPaintAfter(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

void KRWin32DIBWindow::PreDestroy()
{
    if (frameBuffer) {
        frameBuffer->Destroy();
        delete frameBuffer;
        frameBuffer = nullptr;
    }
    KRWin32StandardWindow::PreDestroy();
}
