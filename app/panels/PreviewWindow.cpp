#include "app/panels/PreviewWindow.h"

#include <windowsx.h>

#include "app/canvas/DocumentWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

constexpr int kMinimumClient = 128;
constexpr uint32_t kPickAlphaMinimum = 0x200; // fainter pixels would pick a colour the eye cannot see

// 16-bit channel of the pixel laid over an opaque checker channel c8 at coverage a (0..1), written
// back to 8 bits. Truncation to an integer comes before the rounding shift.
uint32_t OverChecker(uint32_t channel, double a, uint32_t c8)
{
    const auto v = uint32_t(channel * a + double(c8 << 8) * (1.0 - a));
    return (v + 127) >> 8;
}

// A premultiplied 8-bit channel of the picked pixel.
uint32_t PickChannel(uint32_t channel, uint32_t alpha)
{
    return ((channel * alpha / 65280u + 127u) >> 8) & 0xFF;
}

} // namespace

PreviewWindow::PreviewWindow(HINSTANCE instance) : KRWin32DIBWindow(instance)
{
    depth = 32;
}

PreviewWindow::~PreviewWindow() = default;

PreviewWindow* PreviewWindow::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    KRWin32WindowCreateInfo info;
    PlaceToolWindow(info, main, kToolWindowIndex, L"プレビュー", WS_CAPTION | WS_THICKFRAME); // 0x00C40000
    auto* window = new PreviewWindow(main->GetInstance());
    window->mainWindow = main;
    window->SetSizeLimits(kMinimumClient, kMinimumClient, -1, -1, 0, 0);
    if (!window->CreateAndShow(&info)) {
        delete window;
        return nullptr;
    }
    return window;
}

uint32_t PreviewWindow::CheckerAt(int x, int y)
{
    return ((x >> 3) & 1) == ((y >> 3) & 1) ? 0xFFFFFFFFu : kBackground;
}

// Fits by the longer client side first; a side that would come out 0 is kept at 1 pixel so that a
// very thin document still shows and the mapping never divides by 0.
VMRect PreviewWindow::FitImage(int clientWidth, int clientHeight, int documentWidth, int documentHeight)
{
    const int64_t W = clientWidth;
    const int64_t H = clientHeight;
    const int64_t dw = documentWidth;
    const int64_t dh = documentHeight;
    int64_t width = 0;
    int64_t height = 0;
    if (W >= H) {
        const int64_t w = dw * H / dh;
        if (w <= W) {
            width = w;
            height = H;
        } else {
            width = W;
            height = dh * W / dw;
        }
    } else {
        const int64_t h = dh * W / dw;
        if (h <= H) {
            width = W;
            height = h;
        } else {
            width = dw * H / dh;
            height = H;
        }
    }
    if (width <= 0)
        width = 1;
    if (height <= 0)
        height = 1;
    const auto left = int32_t((W - width) / 2);
    const auto top = int32_t((H - height) / 2);
    return VMRect(left, top, left + int32_t(width), top + int32_t(height));
}

// A drag belongs to the document it scrolls, so it ends with it.
void PreviewWindow::ShowDocument(DocumentWindow* document)
{
    if (dragging && document != shownDocument) {
        dragging = 0;
        if (handle && GetCapture() == handle)
            ReleaseCapture();
    }
    shownDocument = document;
    UpdateLayout();
    UpdateImage(nullptr, false, false);
    Invalidate(nullptr);
}

void PreviewWindow::UpdateLayout()
{
    if (frameBuffer)
        frameBuffer->Clear(kBackground);
    if (!shownDocument || shownDocument->width <= 0 || shownDocument->height <= 0)
        return;
    RECT client = {};
    if (handle)
        GetClientRect(handle, &client);
    imageRect =
        FitImage(client.right - client.left, client.bottom - client.top, shownDocument->width, shownDocument->height);
}

// Only the preview rows and columns that the canvas rectangle reaches are drawn, rounded outwards,
// so a command can refresh the preview after each change without redrawing it whole.
void PreviewWindow::DrawImage(VMRect* touched, const VMRect* canvasRect)
{
    if (!shownDocument || !shownDocument->composite || !frameBuffer)
        return;
    const int64_t dw = shownDocument->width;
    const int64_t dh = shownDocument->height;
    const int64_t iw = imageRect.GetWidth();
    const int64_t ih = imageRect.GetHeight();
    if (dw <= 0 || dh <= 0 || iw <= 0 || ih <= 0)
        return;
    VMRect area = canvasRect ? *canvasRect : VMRect();
    if (area.left < 0)
        area.left = 0;
    if (area.top < 0)
        area.top = 0;
    if (area.right > dw)
        area.right = int32_t(dw);
    if (area.bottom > dh)
        area.bottom = int32_t(dh);
    if (area.left > area.right || area.top > area.bottom)
        return;
    const int64_t pl = area.left * iw / dw;
    const int64_t pr = (dw - 1 + area.right * iw) / dw;
    const int64_t pt = area.top * ih / dh;
    const int64_t pb = (dh - 1 + area.bottom * ih) / dh;

    auto* bits = static_cast<uint32_t*>(frameBuffer->GetBits());
    const int32_t stride = frameBuffer->GetWidth();
    const int32_t bufferHeight = frameBuffer->GetHeight();
    const KRPixel64* composite = shownDocument->composite;
    for (int64_t y = pt; y < pb; y++) {
        const int64_t sy = y * dh / ih;
        const int64_t by = imageRect.top + y;
        if (sy < 0 || sy >= dh || by < 0 || by >= bufferHeight)
            continue;
        const KRPixel64* sourceRow = composite + sy * dw;
        uint32_t* row = bits + by * stride;
        for (int64_t x = pl; x < pr; x++) {
            const int64_t sx = x * dw / iw;
            const int64_t bx = imageRect.left + x;
            if (sx < 0 || sx >= dw || bx < 0 || bx >= stride)
                continue;
            const KRPixel64& p = sourceRow[sx];
            const uint32_t checker = CheckerAt(int(bx), int(by));
            if (p.a == 0) {
                row[bx] = checker;
                continue;
            }
            const double a = p.a / 65280.0;
            row[bx] = 0xFF000000u | OverChecker(p.r, a, (checker >> 16) & 0xFF) << 16 |
                      OverChecker(p.g, a, (checker >> 8) & 0xFF) << 8 | OverChecker(p.b, a, checker & 0xFF);
        }
    }
    if (touched)
        *touched = VMRect(imageRect.left + int32_t(pl), imageRect.top + int32_t(pt), imageRect.left + int32_t(pr),
                          imageRect.top + int32_t(pb));
}

void PreviewWindow::UpdateImage(const VMRect* rect, bool relayout, bool invalidate)
{
    if (!shownDocument)
        return;
    if (relayout)
        UpdateLayout();
    const VMRect whole(0, 0, shownDocument->width, shownDocument->height);
    const VMRect* area = relayout || !rect ? &whole : rect;
    VMRect touched;
    DrawImage(&touched, area);
    if (!invalidate || !touched.IsSet())
        return;
    if (relayout) {
        Invalidate(nullptr);
        return;
    }
    const RECT dirty = {touched.left, touched.top, touched.right, touched.bottom};
    Invalidate(&dirty);
}

void PreviewWindow::OnFrameBufferCreated()
{
    UpdateLayout();
    UpdateImage(nullptr, false, false);
    Invalidate(nullptr);
}

// The client point arrives as two signed 16-bit halves, so positions left of or above the window
// (while the mouse is captured) map to negative canvas points.
VMPoint PreviewWindow::MapToCanvas(int x, int y) const
{
    const int64_t iw = imageRect.GetWidth();
    const int64_t ih = imageRect.GetHeight();
    if (!shownDocument || iw <= 0 || ih <= 0)
        return VMPoint(0, 0);
    return VMPoint(int32_t((x - imageRect.left) * int64_t(shownDocument->width) / iw),
                   int32_t((y - imageRect.top) * int64_t(shownDocument->height) / ih));
}

void PreviewWindow::ScrollDocumentTo(LPARAM lParam)
{
    if (shownDocument)
        shownDocument->ScrollToCenter(MapToCanvas(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
}

LRESULT PreviewWindow::OnLButtonDown(HWND, WPARAM, LPARAM lParam)
{
    if (!shownDocument)
        return 0;
    ScrollDocumentTo(lParam);
    if (handle)
        SetCapture(handle);
    dragging = 1;
    return 0;
}

LRESULT PreviewWindow::OnMouseMove(HWND, WPARAM, LPARAM lParam)
{
    if (dragging)
        ScrollDocumentTo(lParam);
    return 0;
}

LRESULT PreviewWindow::OnLButtonUp(HWND, WPARAM, LPARAM lParam)
{
    if (!dragging)
        return 0;
    dragging = 0;
    if (handle && GetCapture() == handle)
        ReleaseCapture();
    ScrollDocumentTo(lParam);
    return 0;
}

LRESULT PreviewWindow::OnRButtonDown(HWND, WPARAM, LPARAM lParam)
{
    if (!dragging)
        PickColor(lParam);
    return 0;
}

// The picked colour is the pixel as it looks over black: its channels multiplied by its alpha.
void PreviewWindow::PickColor(LPARAM lParam)
{
    if (!shownDocument || !shownDocument->composite || !shownDocument->workPlane)
        return;
    const VMPoint p = MapToCanvas(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (p.x < 0 || p.y < 0 || p.x >= shownDocument->width || p.y >= shownDocument->height)
        return;
    const KRPixel64& pixel = shownDocument->composite[int64_t(p.y) * shownDocument->width + p.x];
    ColorWindow* colours = mainWindow ? mainWindow->colorWindow : nullptr;
    if (pixel.a < kPickAlphaMinimum || !colours)
        return;
    const int active = colours->activeIndex == 1 ? 1 : 0;
    colours->colors[active] = 0xFF000000u | PickChannel(pixel.r, pixel.a) << 16 | PickChannel(pixel.g, pixel.a) << 8 |
                              PickChannel(pixel.b, pixel.a);
    colours->DrawSwatch(active);
    colours->UpdateControls();
}

// The rectangle goes back to the main window for "Window.dat" before the frame goes.
void PreviewWindow::PreDestroy()
{
    StoreToolWindowRect(mainWindow, handle, kToolWindowIndex);
    KRWin32DIBWindow::PreDestroy(); // destroys and deletes the frame buffer
}
