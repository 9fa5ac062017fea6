#include <cmath>
#include <cstdlib>

#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerObject.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// Presses this soon after an activation belong to the click that activated the window.
constexpr DWORD kPressGuard = 200;
// Below this alpha (16-bit) a pixel is too transparent to give a colour.
constexpr int kPickAlphaMinimum = 0x0200;
constexpr int kHandTool = 20;
constexpr int kSourceMouse = 1;
constexpr int kSourcePen = 2;
constexpr int kSourceExLayerDrag = 3;

// 16-bit channel with its alpha to the opaque 8-bit value the colour window takes.
uint32_t PickChannel(uint32_t channel, uint32_t alpha)
{
    return ((channel * alpha / 65280) + 127) >> 8;
}

// One axis of the grid snap: a coordinate half a step past a line goes back to it (w = 10: 5 -> 0,
// 6 -> 10, -5 -> 0, -6 -> -10).
int32_t SnapAxis(int32_t value, int32_t step)
{
    const int32_t half = (step >> 1) - 1;
    const int32_t shifted = value < 0 ? value - half : value + half;
    return shifted - shifted % step;
}

} // namespace

VMPoint DocumentWindow::WindowPointToCanvas(const VMPoint& point) const
{
    const int dx = point.x - canvasWindowRect.left;
    const int dy = point.y - canvasWindowRect.top;
    if (zoom == 100)
        return VMPoint(dx, dy);
    return VMPoint(dx * 100 / zoom, dy * 100 / zoom);
}

// The sub-pixel point is the pixel's centre, so a pointer at the left edge of a zoomed pixel lies
// inside it and not on the border to the previous one.
void DocumentWindow::MouseToTabletStatus(TabletStatus& sample, WPARAM keys, LPARAM position)
{
    const int x = static_cast<int16_t>(LOWORD(position));
    const int y = static_cast<int16_t>(HIWORD(position));
    sample.windowPosition = VMPoint(x, y);
    sample.position = WindowPointToCanvas(sample.windowPosition);
    double cx = 0.0;
    double cy = 0.0;
    WindowToCanvas(x + 0.5, y + 0.5, cx, cy);
    sample.x = static_cast<float>(cx);
    sample.y = static_cast<float>(cy);
    sample.pressure = 1.0f;
    sample.shift = (keys & MK_SHIFT) ? 1 : 0;
    sample.ctrl = (keys & MK_CONTROL) ? 1 : 0;
    sample.eraser = 0;
    sample.alt = (GetKeyState(VK_MENU) & 0x8000) ? 1 : 0;
}

// Only the click that brings the document forward from another document or program is swallowed:
// an activation that no click caused (a new or opened document, the keyboard, a dialog closing, the
// frame taking the focus back) guards nothing, so a press right after it is never lost. Both
// readings are unsigned 32-bit tick counts, which wrap after 49 days; taking the absolute difference
// means a wrap between activation and press lets the press through rather than blocking.
bool DocumentWindow::PressGuardPassed() const
{
    if (!clickActivated)
        return true;
    const DWORD now = AppGetTickCount();
    const DWORD difference = now >= activationTime ? now - activationTime : activationTime - now;
    return difference >= kPressGuard;
}

// The tablet reports screen positions; the sample is moved into this window's client area. True
// only when a pen press started an operation, which makes the tablet route the rest of the stroke
// here. The pen has no activation guard: its press is never the click that activated the window.
bool DocumentWindow::OnTablet(int event, const TabletStatus& screenSample)
{
    if (!strokeBuffer)
        return false;
    TabletStatus sample;
    sample.InitFromSample(screenSample);
    POINT client = {screenSample.position.x, screenSample.position.y};
    if (GetHandle())
        MapWindowPoints(nullptr, GetHandle(), &client, 1);
    // A freehand path whose press snapped goes on from the snapped start (tabletOffset, 0 otherwise).
    const int dx = client.x - screenSample.position.x + tabletOffset.x;
    const int dy = client.y - screenSample.position.y + tabletOffset.y;
    sample.windowPosition = VMPoint(screenSample.position.x + dx, screenSample.position.y + dy);
    sample.position = WindowPointToCanvas(sample.windowPosition);
    double cx = 0.0;
    double cy = 0.0;
    WindowToCanvas(static_cast<double>(screenSample.x) + dx, static_cast<double>(screenSample.y) + dy, cx, cy);
    sample.x = static_cast<float>(cx);
    sample.y = static_cast<float>(cy);
    switch (event) {
    case 0: {
        const VMPoint& p = sample.windowPosition;
        if (toolMode != -1 || p.x < 0 || p.y < 0 || p.x >= GetClientWidthOfView() || p.y >= GetClientHeightOfView())
            return false;
        if (!IsActive() && GetHandle())
            SetFocus(GetHandle());
        ToolDown(sample, kSourcePen, sample.ctrl ? kHandTool : -1, false);
        return true;
    }
    case 1:
        if (inputSource == kSourcePen)
            ToolMove(sample);
        return false;
    case 2:
        if (inputSource == kSourcePen)
            ToolUp(sample);
        return false;
    default:
        return false;
    }
}

// The system announces every press in a child window before it activates anything for it, and
// delivers the button message right after that activation.
LRESULT DocumentWindow::OnMouseActivate(HWND, WPARAM, LPARAM)
{
    mouseActivateTick = AppGetTickCount();
    mouseActivatePending = 1;
    return 1;
}

bool DocumentWindow::IsClickOnItsWay() const
{
    return mouseActivatePending && AppGetTickCount() - mouseActivateTick < kPressGuard;
}

LRESULT DocumentWindow::OnLButtonDown(HWND, WPARAM wParam, LPARAM lParam)
{
    mouseActivatePending = 0;
    if (!strokeBuffer || toolMode != -1 || !PressGuardPassed())
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    ToolDown(sample, kSourceMouse, -1, false);
    return 0;
}

LRESULT DocumentWindow::OnMButtonDown(HWND, WPARAM wParam, LPARAM lParam)
{
    mouseActivatePending = 0;
    if (!strokeBuffer || toolMode != -1 || !PressGuardPassed())
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    ToolDown(sample, kSourceMouse, kHandTool, false);
    return 0;
}

// The release of either button ends a mouse operation, whichever button started it.
LRESULT DocumentWindow::OnLButtonUp(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!strokeBuffer || inputSource != kSourceMouse)
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    ToolUp(sample);
    return 0;
}

LRESULT DocumentWindow::OnMButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    return OnLButtonUp(hwnd, wParam, lParam);
}

// A double click follows a full press and release; it commits an open transform, ends a pen
// operation the system turned into mouse clicks, or goes to the tools that take double clicks.
LRESULT DocumentWindow::OnLButtonDblClk(HWND, WPARAM wParam, LPARAM lParam)
{
    mouseActivatePending = 0;
    if (!strokeBuffer)
        return 0;
    if (transformState != 0) {
        CommitTransform();
        ChangeTool(-1);
        return 0;
    }
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    if (toolMode != -1) {
        if (inputSource == kSourcePen)
            ToolUp(sample);
        else
            return 0;
    }
    if (PressGuardPassed())
        ToolDown(sample, kSourceMouse, -1, true);
    return 0;
}

// Cancels a running mouse operation, else lets an extension layer take the press, else picks the
// composite colour under the pointer into the active colour.
LRESULT DocumentWindow::OnRButtonDown(HWND, WPARAM wParam, LPARAM lParam)
{
    mouseActivatePending = 0;
    if (!strokeBuffer)
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    if (inputSource == kSourceMouse) {
        ToolCancel(sample);
        return 0;
    }
    if (IsCurrentExLayer()) {
        const int answer = ExLayerRButtonDown(sample);
        if (answer > 0)
            inputSource = kSourceExLayerDrag;
        if (answer != 0)
            return 0;
    }
    const VMPoint& p = sample.position;
    MainWindow* main = GetMainWindow();
    ColorWindow* colours = main ? main->colorWindow : nullptr;
    if (!composite || !colours || p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
        return 0;
    const KRPixel64& pixel = composite[static_cast<ptrdiff_t>(p.y) * width + p.x];
    if (pixel.a < kPickAlphaMinimum)
        return 0;
    const uint32_t colour = 0xFF000000u | (PickChannel(pixel.r, pixel.a) << 16) | (PickChannel(pixel.g, pixel.a) << 8) |
                            PickChannel(pixel.b, pixel.a);
    const int active = colours->activeIndex == 1 ? 1 : 0;
    colours->colors[active] = colour;
    colours->DrawSwatch(0);
    colours->DrawSwatch(1);
    colours->UpdateControls();
    return 0;
}

// The release leaves the input source at 3: the next press that starts an operation replaces it.
LRESULT DocumentWindow::OnRButtonUp(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!strokeBuffer || inputSource != kSourceExLayerDrag || !IsCurrentExLayer())
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    ExLayerRButtonUp(sample);
    return 0;
}

LRESULT DocumentWindow::OnMouseMove(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!strokeBuffer)
        return 0;
    TabletStatus sample;
    MouseToTabletStatus(sample, wParam, lParam);
    if (inputSource == kSourceMouse)
        ToolMove(sample);
    UpdateCursorShape();
    // Without word of the pointer leaving, the circle would stay where it was last drawn.
    if (!pointerLeaveTracked && GetHandle()) {
        TRACKMOUSEEVENT track = {sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHandle(), 0};
        if (TrackMouseEvent(&track))
            pointerLeaveTracked = 1;
    }
    FitBrushCursor(&sample.windowPosition);
    MainWindow* main = GetMainWindow();
    if (!main)
        return 0;
    VMPoint shown = sample.position;
    if (transformState >= 4 && transformState <= 7) {
        const int corner = transformState - 4;
        shown = VMPoint(static_cast<int32_t>(floor(transformCorners[corner * 2])),
                        static_cast<int32_t>(floor(transformCorners[corner * 2 + 1])));
    }
    if (composite && shown.x >= 0 && shown.y >= 0 && shown.x < width && shown.y < height) {
        const KRPixel64& pixel = composite[static_cast<ptrdiff_t>(shown.y) * width + shown.x];
        main->SetStatusCursor(&shown, &pixel);
    } else {
        main->SetStatusCursor(&shown, nullptr);
    }
    main->SetStatusFreeText(IsCurrentExLayer() ? GetExLayerStatusText(sample) : KRString(""));
    return 0;
}

// The document's own grid wins over the program's. A grid step below 1 would divide by zero: such a
// grid counts as not shown.
bool DocumentWindow::SnapToGrid(VMPoint& out, const VMPoint& in)
{
    bool shown = gridShown != 0;
    int32_t w = gridWidth;
    int32_t h = gridHeight;
    if (!ownGrid) {
        MainWindow* main = GetMainWindow();
        shown = main && main->gridVisible;
        w = main ? main->gridWidth : 0;
        h = main ? main->gridHeight : 0;
    }
    if (!shown || w < 1 || h < 1) {
        out = in;
        return false;
    }
    const int32_t x = SnapAxis(in.x, w);
    const int32_t y = SnapAxis(in.y, h);
    out = VMPoint(x, y);
    return true;
}

// Snaps the pixel the point lies in and answers its centre.
bool DocumentWindow::SnapToGridDbl(double out[2], const double in[2])
{
    VMPoint snapped;
    const double x = in[0];
    const double y = in[1];
    if (!SnapToGrid(snapped, VMPoint(static_cast<int32_t>(x), static_cast<int32_t>(y)))) {
        out[0] = x;
        out[1] = y;
        return false;
    }
    out[0] = snapped.x + 0.5;
    out[1] = snapped.y + 0.5;
    return true;
}

// The transform tools show the shape of the handle under the pointer (or of the one being dragged);
// every other place shows cursor 0, the arrow.
void DocumentWindow::UpdateCursorShape()
{
    HWND window = GetHandle();
    MainWindow* main = GetMainWindow();
    if (!window || !main)
        return;
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(window, &at);
    const VMPoint point(at.x, at.y);
    int cursor = 0;
    if (toolMode == 18 || toolMode == 19) {
        cursor = GetTransformCursor(point, -1);
    } else {
        const int tool = main->modeToolBar ? main->modeToolBar->currentTool : -1;
        if (tool == 18 || tool == 19)
            cursor = GetTransformCursor(point, HitTestTransform(point, GetKeyState(VK_MENU) < 0));
    }
    if (cursor < 0 || cursor >= MainWindow::kCursorCount)
        cursor = 0;
    HCURSOR shape = main->cursors[cursor];
    SetCursor(shape ? shape : LoadCursor(nullptr, IDC_ARROW));
}

bool DocumentWindow::UpdateBrushCursor(int tool)
{
    if (tool < 0) {
        MainWindow* main = GetMainWindow();
        tool = main && main->modeToolBar ? main->modeToolBar->currentTool : -1;
    }
    if (IsCurrentExLayer() || tool < 0 || tool > 11)
        return false;
    if (brushCursorDiameter >= 1) {
        FitBrushCursor(nullptr);
        return true;
    }
    SetBrushCursorSize(0);
    MoveBrushCursor(nullptr);
    if (brushCursorDiameter > 0) {
        brushCursorShow++;
        DrawBrushCursor(true, false, nullptr);
    }
    return true;
}

LRESULT DocumentWindow::OnMouseLeave(HWND, WPARAM, LPARAM)
{
    pointerLeaveTracked = 0;
    const VMPoint outside(-1, -1);
    MoveBrushCursor(&outside);
    return 0;
}

// The size changes when the brush, its kind or picture, or the zoom changed since the circle was
// drawn; the show level stays, so a circle hidden during an operation stays hidden.
void DocumentWindow::FitBrushCursor(const VMPoint* point)
{
    if (brushCursorDiameter <= 0)
        return;
    const int wanted = GetBrushCursorSize();
    if (wanted != brushCursorDiameter) {
        const int show = brushCursorShow;
        if (brushCursorDrawn)
            DrawBrushCursor(true, true, nullptr);
        SetBrushCursorSize(wanted);
        brushCursorShow = show;
    }
    MoveBrushCursor(point);
}

// In window pixels, rounded up; without a brush size the default brush's 16.
int DocumentWindow::GetBrushCursorSize()
{
    const int diameter = (zoom * GetBrushSize() + 99) / 100;
    return diameter > 0 ? diameter : 16;
}

// The brush cursor's diameter in canvas pixels as the brush window gives it; 0 without one.
int DocumentWindow::GetBrushSize()
{
    MainWindow* main = GetMainWindow();
    return main && main->brushParamWindow ? main->brushParamWindow->GetBrushSize() : 0;
}

// The centre starts off the window so that nothing shows until the first move places it.
void DocumentWindow::SetBrushCursorSize(int diameter)
{
    if (diameter <= 0)
        diameter = GetBrushCursorSize();
    brushCursorDiameter = diameter;
    brushCursorCentre = VMPoint(-diameter, -diameter);
    brushCursorShow = 0;
}

void DocumentWindow::MoveBrushCursor(const VMPoint* point)
{
    if (brushCursorDiameter <= 0)
        return;
    VMRect rect;
    if (brushCursorDrawn)
        DrawBrushCursor(false, true, &rect);
    VMPoint centre;
    if (point) {
        centre = *point;
    } else {
        POINT cursor = {0, 0};
        GetCursorPos(&cursor);
        if (GetHandle())
            ScreenToClient(GetHandle(), &cursor);
        centre = VMPoint(cursor.x, cursor.y);
    }
    // Outside the client area (the pointer over another window, or dragged out during an operation)
    // the circle waits off the window: a part of it left at the edge would stay there.
    if (centre.x < 0 || centre.y < 0 || centre.x >= viewWidth || centre.y >= viewHeight)
        centre = VMPoint(-brushCursorDiameter, -brushCursorDiameter);
    brushCursorCentre = centre;
    DrawBrushCursor(false, false, &rect);
    if (rect.IsSet() && rect.GetWidth() > 0) {
        const RECT area = {rect.left, rect.top, rect.right, rect.bottom};
        Invalidate(&area);
    }
}

// Adding -128 to each colour byte twice gives the byte back, so the same call erases the circle.
void DocumentWindow::DrawBrushCursor(bool invalidate, bool force, VMRect* rect)
{
    const int d = brushCursorDiameter;
    if (d <= 0)
        return;
    const bool wanted = brushCursorShow >= 1;
    if (!force && (brushCursorDrawn != 0) == wanted)
        return;
    KRWin32DIB* frame = GetFrameBuffer();
    const int cx = brushCursorCentre.x;
    const int cy = brushCursorCentre.y;
    if (frame)
        frame->AddColorCircle(cx, cy, d, -128, -128, -128);
    brushCursorDrawn = brushCursorDrawn ? 0 : 1;
    const int even = (d % 2 == 0) ? 1 : 0;
    const VMRect box(cx - d / 2 - even, cy - d / 2 - even, cx + d / 2 + 1, cy + d / 2 + 1);
    if (rect) {
        if (rect->IsSet())
            rect->Union(box);
        else
            *rect = box;
    }
    if (invalidate) {
        const RECT area = {box.left, box.top, box.right, box.bottom};
        Invalidate(&area);
    }
}

void DocumentWindow::DrawBrushCursor()
{
    DrawBrushCursor(true, false, nullptr);
}

bool DocumentWindow::IsCurrentExLayer()
{
    return currentLayer >= 0 && currentLayer < layers.GetCount() && layers[currentLayer]->IsExLayer(false);
}
