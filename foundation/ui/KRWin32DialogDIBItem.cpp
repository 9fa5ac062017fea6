/*
 * Dialog items that paint their own control from a 32-bit frame buffer: a colour button, a
 * two-colour selector, an HSV picker and a gradation picker. OnInitDialog binds the control and
 * makes the buffer, and CreateFrameBuffer calls the virtual Draw, so the kind's geometry and
 * pixels exist before any click is handled. OnDrawItem copies the buffer to the control. The
 * button and the selector react to STN_CLICKED in OnCommand, while the pickers subclass the
 * control and follow the mouse in WndProc; both ways end in Notify. The hit tests use the geometry
 * stored by the last Draw, so Draw has to run again whenever the size changes.
 */
#include "foundation/ui/KRWin32DialogDIBItem.h"

#include <windowsx.h>

#include <cstring>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRWin32DIB32.h"

namespace {

// Entries of KRWin32SysColors.
enum { kFace = 0, kHighlight = 1, k3DLight = 2, kShadow = 3, k3DHighlight = 4, kDarkShadow = 5 };

// Both bounds are inclusive and low must not exceed high: with low 0 and high -1, a value of 5
// gives -1 but a value of -5 gives 0.
int ClampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// Sets SS_NOTIFY so that the static control reports clicks and is hit by the mouse at all.
void AddNotifyStyle(HWND control)
{
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    SetWindowLongPtrW(control, GWL_STYLE, style | SS_NOTIFY);
}

} // namespace

// Step 0 gives first and step equal to steps gives second exactly. The division truncates the
// difference, so a halfway result leans towards first: 0 to 255 at step 1 of 2 gives 127, while
// 255 to 0 gives 128.
uint32_t KRInterpolatePixel(uint32_t first, uint32_t second, int step, int steps)
{
    // This avoids a division by zero for a ramp of one pixel or less, where ColorAt passes a steps
    // value of 0 or below.
    if (steps <= 0)
        return first;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((first >> shift) & 0xFF);
        const int b = static_cast<int>((second >> shift) & 0xFF);
        const int channel = a + (b - a) * step / steps;
        result |= static_cast<uint32_t>(channel & 0xFF) << shift;
    }
    return result;
}

// ---- Frame-buffer item ----

KRWin32DialogItemDIB::KRWin32DialogItemDIB(int controlId, int layoutFlags, int focusReturnMode)
    : KRWin32DialogItem(controlId, layoutFlags, focusReturnMode)
{
}

// Covers an item deleted without OnDestroy. After OnDestroy the pointer is already null and the
// delete does nothing.
KRWin32DialogItemDIB::~KRWin32DialogItemDIB()
{
    delete frameBuffer;
}

bool KRWin32DialogItemDIB::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    // Has to come before the buffer is made, because CreateFrameBuffer draws at once and Draw
    // reads KRWin32SysColors.
    KRWin32InitSysColors();
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    return CreateFrameBuffer();
}

void KRWin32DialogItemDIB::OnDestroy()
{
    DestroyFrameBuffer();
    KRWin32DialogItem::OnDestroy();
}

// A size change that keeps the buffer's rounded width and its height only redraws; the buffer is
// made again otherwise.
void KRWin32DialogItemDIB::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force)
{
    // The base moves the control first, so the client size measured below is the new one.
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (!controlHandle)
        return;
    RECT client = {};
    GetClientRect(controlHandle, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Widths 45 and 47 both round up to 48, so going from one to the other keeps the buffer and
    // only redraws, whereas 49 rounds to 52 and needs a new one. If an earlier creation failed,
    // the null buffer leads to another attempt here.
    if (frameBuffer && frameBuffer->GetWidth() == ((width + 3) & ~3) && frameBuffer->GetHeight() == height) {
        if (width != frameWidth) {
            frameWidth = width;
            Draw();
        }
        return;
    }
    CreateFrameBuffer();
}

void KRWin32DialogItemDIB::OnDrawItem(int, DRAWITEMSTRUCT* draw)
{
    if (!frameBuffer || !draw)
        return;
    const RECT& r = draw->rcItem;
    // The buffer covers the client area from its origin, so the rectangle's corner serves as both
    // the target and the source position.
    frameBuffer->BitBlt(draw->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
}

void KRWin32DialogItemDIB::Redraw()
{
    if (controlHandle)
        InvalidateRect(controlHandle, nullptr, FALSE);
}

KRWin32DIB32* KRWin32DialogItemDIB::GetFrameBuffer()
{
    return frameBuffer;
}

int KRWin32DialogItemDIB::GetFrameWidth()
{
    return frameWidth;
}

int KRWin32DialogItemDIB::GetFrameHeight()
{
    return frameHeight;
}

void KRWin32DialogItemDIB::SetBackgroundColor(int pixel)
{
    backgroundColor = pixel;
}

bool KRWin32DialogItemDIB::CreateFrameBuffer()
{
    DestroyFrameBuffer();
    RECT client = {};
    if (controlHandle)
        GetClientRect(controlHandle, &client);
    // The exact client size is kept apart from the buffer's width, which may be up to 3 pixels
    // larger. Drawing positions come from frameWidth, but rows in memory are GetWidth() pixels
    // apart.
    frameWidth = client.right - client.left;
    frameHeight = client.bottom - client.top;
    frameBuffer = new KRWin32DIB32();
    if (!frameBuffer->Create(frameWidth, frameHeight)) {
        theTraceLog.Write("[KRWin32DialogItemDIB::CreateFrameBuffer]DIBが作成できません。\n");
        DestroyFrameBuffer();
        return false;
    }
    // This is a virtual call that reaches the kind's own Draw. It is also why OnInitDialog must
    // bind the control before the buffer is made.
    Draw();
    return true;
}

void KRWin32DialogItemDIB::DestroyFrameBuffer()
{
    delete frameBuffer;
    // The null pointer is what the drawing and painting methods test, since frameWidth and
    // frameHeight keep their old values here.
    frameBuffer = nullptr;
}

void KRWin32DialogItemDIB::Draw()
{
    Clear();
}

void KRWin32DialogItemDIB::Clear()
{
    if (frameBuffer)
        frameBuffer->Clear(BackgroundPixel());
}

uint32_t KRWin32DialogItemDIB::BackgroundPixel() const
{
    // Opaque black, 0xFF000000, is not zero and so remains usable as a background; only the pixel
    // with all four channels at 0 is taken by the default.
    return backgroundColor != 0 ? static_cast<uint32_t>(backgroundColor) : KRWin32SysColors[kFace];
}

// ---- Colour button ----

KRWin32DialogItemColorButton::KRWin32DialogItemColorButton(int controlId, uint32_t color, int layoutFlags)
    : KRWin32DialogItemDIB(controlId, layoutFlags), color(color)
{
}

bool KRWin32DialogItemColorButton::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!owner) {
        theTraceLog.Write("[KRWin32DialogItemColorButton::OnInitDialog]ダイアログウィンドウが必要です。\n");
        return false;
    }
    if (!KRWin32DialogItemDIB::OnInitDialog(owner, dialog, target))
        return false;
    // The style is added to controlHandle, which is only set once the base OnInitDialog has
    // succeeded.
    AddNotifyStyle(controlHandle);
    return true;
}

int64_t KRWin32DialogItemColorButton::OnCommand(int id, int code, LPARAM)
{
    if (id == controlId && code == STN_CLICKED)
        Notify(0);
    return 1;
}

void KRWin32DialogItemColorButton::Draw()
{
    Clear();
    DrawColor();
}

// Repaints the full client area, so it can be called without Clear after the public color field
// has been changed; changing the field alone shows nothing.
void KRWin32DialogItemColorButton::DrawColor()
{
    if (!frameBuffer || frameWidth < 4 || frameHeight < 4)
        return;
    const int w = frameWidth;
    const int h = frameHeight;
    frameBuffer->DrawBevelFrame(0, 0, w - 1, h - 1, KRWin32SysColors[k3DHighlight], KRWin32SysColors[kDarkShadow]);
    frameBuffer->DrawBevelFrame(1, 1, w - 2, h - 2, KRWin32SysColors[k3DLight], KRWin32SysColors[kShadow]);
    // The frames take inclusive corners but FillRect takes a width and height. On a 20 by 16
    // control the frames use columns 0 and 19, then 1 and 18, and the fill covers 16 columns from
    // 2 to 17. Below 4 pixels the fill size would be negative, hence the early return above.
    frameBuffer->FillRect(2, 2, w - 4, h - 4, color);
    Redraw();
}

// ---- Colour selector ----

KRWin32DialogItemColorSelector::KRWin32DialogItemColorSelector(int controlId, uint32_t first, uint32_t second,
                                                               int selected, int layoutFlags)
    : KRWin32DialogItemDIB(controlId, layoutFlags), colors{first, second}, selected(selected ? 1 : 0)
{
}

bool KRWin32DialogItemColorSelector::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!owner) {
        theTraceLog.Write("[KRWin32DialogItemColorSelector::OnInitDialog]ダイアログウィンドウが必要です。\n");
        return false;
    }
    if (!KRWin32DialogItemDIB::OnInitDialog(owner, dialog, target))
        return false;
    AddNotifyStyle(controlHandle);
    return true;
}

// The squares overlap by a quarter; the selected one is drawn last, on top.
void KRWin32DialogItemColorSelector::Draw()
{
    Clear();
    // The pair spans 6f each way, centred in the control. With 60 by 40 pixels f is 6, so the
    // squares are 24 wide and start at (12, 2) and (24, 14). When the short side is under 6 pixels
    // f is 0, and DrawSwatch and OnCommand then do nothing.
    const int f = (frameWidth < frameHeight ? frameWidth : frameHeight) / 6;
    swatchSize = 4 * f;
    swatchPosition[0] = POINT{(frameWidth - 6 * f) / 2, (frameHeight - 6 * f) / 2};
    swatchPosition[1] = POINT{swatchPosition[0].x + 2 * f, swatchPosition[0].y + 2 * f};
    DrawSwatch(1 - selected);
    DrawSwatch(selected);
    Redraw();
}

void KRWin32DialogItemColorSelector::DrawSwatch(int index)
{
    if (!frameBuffer || swatchSize <= 0 || index < 0 || index > 1)
        return;
    const int x = swatchPosition[index].x;
    const int y = swatchPosition[index].y;
    const int s = swatchSize;
    frameBuffer->DrawBevelFrame(x, y, x + s - 1, y + s - 1, KRWin32SysColors[k3DHighlight],
                                KRWin32SysColors[kDarkShadow]);
    frameBuffer->DrawBevelFrame(x + 1, y + 1, x + s - 2, y + s - 2, KRWin32SysColors[k3DLight],
                                KRWin32SysColors[kShadow]);
    frameBuffer->FillRect(x + 2, y + 2, s - 4, s - 4, colors[index]);
}

// A click on the overlap toggles; on one square it selects that square unless it already is.
int64_t KRWin32DialogItemColorSelector::OnCommand(int id, int code, LPARAM)
{
    if (id != controlId || code != STN_CLICKED || swatchSize <= 0 || !controlHandle)
        return 1;
    // The click command carries no position, so the cursor is read and converted to the client
    // coordinates in which the squares are stored.
    POINT p = {};
    GetCursorPos(&p);
    ScreenToClient(controlHandle, &p);
    bool inside[2];
    for (int i = 0; i < 2; i++) {
        const POINT& s = swatchPosition[i];
        // The right and bottom edges are exclusive. With squares of 24 at (12, 2) and (24, 14), a
        // click at (30, 20) lies in both and toggles, while one at (14, 4) lies only in the first
        // and selects index 0.
        inside[i] = p.x >= s.x && p.x < s.x + swatchSize && p.y >= s.y && p.y < s.y + swatchSize;
    }
    int next = selected;
    if (inside[0] && inside[1])
        next = 1 - selected;
    else if (inside[0] || inside[1])
        next = inside[0] ? 0 : 1;
    if (next == selected)
        return 1;
    selected = next;
    // No Clear is needed, because the two squares cover the same area in either order. The
    // selected one must still come second to lie on top.
    DrawSwatch(1 - selected);
    DrawSwatch(selected);
    Redraw();
    Notify(0, selected);
    return 1;
}

// ---- HSV picker ----

KRWin32DialogItemHSVColorPicker::KRWin32DialogItemHSVColorPicker(int controlId, int hue, int saturation, int value,
                                                                 int layoutFlags)
    : KRWin32DialogItemDIB(controlId, layoutFlags), hue(hue), saturation(saturation), value(value)
{
    // Must be set before OnInitDialog, which installs the control procedure only when this is
    // true. The default focus mode would leave it false.
    subclassed = true; // the pointer is read in WndProc
}

bool KRWin32DialogItemHSVColorPicker::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItemDIB::OnInitDialog(owner, dialog, target))
        return false;
    AddNotifyStyle(controlHandle);
    return true;
}

// Narrow pickers keep the proportions of the 48-pixel layout; wider ones a 12-pixel bar.
void KRWin32DialogItemHSVColorPicker::ComputeGeometry()
{
    const int w = frameWidth;
    if (w < 48) {
        squareSize = w * 32 / 48;
        barX = w * 36 / 48;
        barWidth = w * 12 / 48;
    } else {
        squareSize = w - 16;
        barX = w - 12;
        barWidth = 12;
    }
}

// The markers come last because they invert what is already painted. From then on each marker is
// inverted exactly once in the buffer, a state SetHSV depends on and restores.
void KRWin32DialogItemHSVColorPicker::Draw()
{
    Clear();
    ComputeGeometry();
    if (!frameBuffer)
        return;
    DrawHueBar();
    DrawSquare();
    InvertHueMarker();
    InvertSquareMarker();
}

void KRWin32DialogItemHSVColorPicker::DrawHueBar()
{
    if (!frameBuffer || barWidth <= 0)
        return;
    const int stride = frameBuffer->GetWidth();
    const int h = frameBuffer->GetHeight();
    // Clips the bar to the row, so that the direct writes below don't run into the next one.
    const int width = barX + barWidth <= stride ? barWidth : stride - barX;
    uint32_t* bits = static_cast<uint32_t*>(frameBuffer->GetBits());
    for (int y = 0; y < h; y++) {
        // With 100 rows, row 50 gets hue 180 and the last row 356. Since y stays below h, the hue
        // never reaches 360.
        const uint32_t pixel = KRHSVToRGB(y * 360 / h, 255, 255);
        uint32_t* row = bits + static_cast<ptrdiff_t>(y) * stride + barX;
        for (int x = 0; x < width; x++)
            row[x] = pixel;
    }
}

// Saturation runs along x and value down y; the saturation of each column is the same in every row.
void KRWin32DialogItemHSVColorPicker::DrawSquare()
{
    if (!frameBuffer || squareSize <= 0)
        return;
    const int stride = frameBuffer->GetWidth();
    const int h = frameBuffer->GetHeight();
    const int size = squareSize <= stride ? squareSize : stride;
    uint32_t* bits = static_cast<uint32_t*>(frameBuffer->GetBits());
    for (int y = 0; y < h; y++) {
        // With 100 rows the value falls from 255 in row 0 to 2 in row 99; the factor 256 with y
        // below h keeps it from going negative.
        const int v = 255 - y * 256 / h;
        uint32_t* row = bits + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < size; x++)
            row[x] = KRHSVToRGB(hue, x * 256 / squareSize, v);
    }
}

// The position comes from the current hue, so a marker can only be taken away before hue is
// changed. Hue 180 at a height of 100 gives row 50, the row DrawHueBar paints with that hue.
void KRWin32DialogItemHSVColorPicker::InvertHueMarker()
{
    if (!frameBuffer || frameHeight <= 0)
        return;
    const int y = hue * frameHeight / 360;
    frameBuffer->InvertFrame(barX, y - 3, barX + barWidth - 1, y + 3);
}

void KRWin32DialogItemHSVColorPicker::InvertSquareMarker()
{
    if (!frameBuffer)
        return;
    // For a square of 84 pixels and a height of 100, saturation 128 and value 128 put the centre
    // at (42, 49).
    const int x = squareSize * saturation / 256;
    const int y = frameHeight * (255 - value) / 256;
    frameBuffer->InvertFrame(x - 3, y - 3, x + 3, y + 3);
}

// Markers are drawn by inversion: each is inverted once to take it away and once at its new place.
void KRWin32DialogItemHSVColorPicker::SetHSV(int newHue, int newSaturation, int newValue)
{
    // The new values are stored as given, so the caller keeps them in range. Without a buffer the
    // drawing steps return early, but the fields are still set and the next Draw shows them.
    if (newHue == hue && newSaturation == saturation && newValue == value)
        return;
    if (newHue == hue) {
        // Repainting the square alone would not remove the old marker: with a square of 84 pixels
        // and saturation 255 it spans columns 80 to 86, and the last three lie in the gap that
        // DrawSquare leaves untouched.
        InvertSquareMarker();
        saturation = newSaturation;
        value = newValue;
        DrawSquare();
        InvertSquareMarker();
    } else {
        // Both markers must be inverted away while the fields still hold the old colour. The
        // square is computed afresh too, since each of its pixels depends on the hue.
        InvertHueMarker();
        InvertSquareMarker();
        hue = newHue;
        saturation = newSaturation;
        value = newValue;
        DrawHueBar();
        DrawSquare();
        InvertHueMarker();
        InvertSquareMarker();
    }
    Redraw();
}

bool KRWin32DialogItemHSVColorPicker::ApplyPoint(int x, int y, bool clamp)
{
    const int h = frameHeight;
    // Dividing by the last index rather than the size lets the edge pixels reach the full range:
    // in a square of 84 pixels x = 83 gives saturation 255, and with 100 rows y = 99 gives value
    // 0. The minimum of 1 avoids a division by zero.
    const int valueSteps = h - 1 > 0 ? h - 1 : 1;
    const int saturationSteps = squareSize - 1 > 0 ? squareSize - 1 : 1;
    if (clamp) {
        y = ClampInt(y, 0, h - 1);
        if (dragMode == kDragSquare)
            x = ClampInt(x, 0, squareSize - 1);
    }
    // A drag stays with the part it began in, given by dragMode; a press is assigned by its x
    // alone.
    if ((clamp && dragMode == kDragSquare) || (!clamp && x < squareSize)) {
        SetHSV(hue, x * 255 / saturationSteps, 255 - y * 255 / valueSteps);
        return true;
    }
    if ((!clamp || dragMode == kDragHue) && x >= barX) {
        SetHSV(y * 359 / valueSteps, saturation, value);
        return true;
    }
    return clamp;
}

LRESULT KRWin32DialogItemHSVColorPicker::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The macros keep the sign, which matters during a capture, when the pointer can be left of or
    // above the control.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        if (frameBuffer && x >= 0 && y >= 0 && x < frameWidth && y < frameHeight) {
            // A press in the gap between square and bar starts nothing.
            const int mode = x < squareSize ? kDragSquare : (x >= barX ? kDragHue : kDragNone);
            if (mode != kDragNone) {
                ApplyPoint(x, y, false);
                dragMode = mode;
                // The capture keeps moves and the release coming to this control when the pointer
                // leaves it.
                SetCapture(hwnd);
                Notify(0);
            }
        }
        break;
    case WM_MOUSEMOVE:
        if (dragMode != kDragNone) {
            ApplyPoint(x, y, true);
            Notify(0);
        }
        break;
    case WM_LBUTTONUP:
        if (dragMode != kDragNone) {
            ReleaseCapture();
            // dragMode is cleared only afterwards, because ApplyPoint reads it to know which part
            // is being dragged.
            ApplyPoint(x, y, true);
            dragMode = kDragNone;
            Notify(0);
        }
        break;
    default:
        break;
    }
    return KRWin32DialogItemDIB::WndProc(hwnd, message, wParam, lParam);
}

// ---- Gradation picker ----

KRWin32DialogItemGradationColorPicker::KRWin32DialogItemGradationColorPicker(int controlId, uint32_t first,
                                                                             uint32_t second, int layoutFlags)
    : KRWin32DialogItemDIB(controlId, layoutFlags), firstColor(first), secondColor(second)
{
    subclassed = true; // the pointer is read in WndProc
}

bool KRWin32DialogItemGradationColorPicker::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog,
                                                         KRWin32Window* target)
{
    if (!owner) {
        theTraceLog.Write("[KRWin32DialogItemGradationColorPicker::OnInitDialog]ダイアログウィンドウが必要です。\n");
        return false;
    }
    if (!KRWin32DialogItemDIB::OnInitDialog(owner, dialog, target))
        return false;
    AddNotifyStyle(controlHandle);
    return true;
}

// The ramp takes three quarters of the long side; a short control keeps square swatches as tall
// as itself and gives the ramp the rest.
void KRWin32DialogItemGradationColorPicker::Draw()
{
    Clear();
    horizontal = frameWidth >= frameHeight;
    longSide = horizontal ? frameWidth : frameHeight;
    const int shortSide = horizontal ? frameHeight : frameWidth;
    // On 200 by 20 the swatches are 20 wide, the ramp starts at 24 with length 152 and the second
    // swatch at 180. On 100 by 20 three quarters are 75, so the swatches shrink to 12, centred
    // from 4 to 16 across, with the ramp at 16, length 67, and the second swatch at 87.
    int r = longSide * 6 / 8;
    if (2 * shortSide + r < longSide) {
        swatchSize = shortSide;
        crossStart = 0;
        crossEnd = shortSide;
        r = longSide - 2 * shortSide;
    } else {
        swatchSize = (longSide - r) / 2;
        crossStart = (shortSide - swatchSize) / 2;
        crossEnd = shortSide - crossStart;
    }
    // Leaves 4 pixels free between the ramp and each swatch.
    rampStart = swatchSize + 4;
    rampLength = r - 8;
    secondSwatchPosition = r + swatchSize;
    if (!frameBuffer)
        return;
    DrawSwatch(0, firstColor);
    DrawGradient();
    DrawSwatch(secondSwatchPosition, secondColor);
}

void KRWin32DialogItemGradationColorPicker::DrawSwatch(int position, uint32_t color)
{
    if (!frameBuffer || swatchSize <= 0)
        return;
    const int x = horizontal ? position : crossStart;
    const int y = horizontal ? crossStart : position;
    const int s = swatchSize;
    frameBuffer->DrawFrame(x, y, x + s - 1, y + s - 1, KRWin32SysColors[kDarkShadow]);
    frameBuffer->FillRect(x + 1, y + 1, s - 2, s - 2, color);
}

uint32_t KRWin32DialogItemGradationColorPicker::ColorAt(int t) const
{
    return KRInterpolatePixel(firstColor, secondColor, t, rampLength - 1);
}

// The ramp is written straight into the buffer: along a horizontal ramp one row is computed and
// copied to the rows below it, along a vertical one each row is a single colour.
void KRWin32DialogItemGradationColorPicker::DrawGradient()
{
    if (!frameBuffer || rampLength <= 1)
        return;
    const int along1 = rampStart + rampLength - 1;
    if (horizontal)
        frameBuffer->DrawFrame(rampStart, crossStart, along1, crossEnd - 1, KRWin32SysColors[kDarkShadow]);
    else
        frameBuffer->DrawFrame(crossStart, rampStart, crossEnd - 1, along1, KRWin32SysColors[kDarkShadow]);
    const int stride = frameBuffer->GetWidth();
    const int height = frameBuffer->GetHeight();
    uint32_t* bits = static_cast<uint32_t*>(frameBuffer->GetBits());
    // The inside, clipped to the buffer: steps 1 .. rampLength - 2 along, the frame's inside across.
    const int alongFirst = ClampInt(rampStart + 1, 0, horizontal ? stride : height);
    // along1 is the frame's last pixel and serves as an exclusive end. With rampStart 24 and
    // length 152 the loops fill 25 to 174, steps 1 to 150; the frame covers steps 0 and 151.
    const int alongEnd = ClampInt(along1, 0, horizontal ? stride : height);
    const int acrossFirst = ClampInt(crossStart + 1, 0, horizontal ? height : stride);
    const int acrossEnd = ClampInt(crossEnd - 1, 0, horizontal ? height : stride);
    // Also keeps the byte count below from being computed from a negative difference.
    if (alongFirst >= alongEnd || acrossFirst >= acrossEnd)
        return;
    if (horizontal) {
        uint32_t* first = bits + static_cast<ptrdiff_t>(acrossFirst) * stride;
        for (int a = alongFirst; a < alongEnd; a++)
            first[a] = ColorAt(a - rampStart);
        const size_t bytes = static_cast<size_t>(alongEnd - alongFirst) * sizeof(uint32_t);
        for (int y = acrossFirst + 1; y < acrossEnd; y++)
            memcpy(bits + static_cast<ptrdiff_t>(y) * stride + alongFirst, first + alongFirst, bytes);
    } else {
        for (int a = alongFirst; a < alongEnd; a++) {
            const uint32_t pixel = ColorAt(a - rampStart);
            uint32_t* row = bits + static_cast<ptrdiff_t>(a) * stride;
            for (int x = acrossFirst; x < acrossEnd; x++)
                row[x] = pixel;
        }
    }
}

LRESULT KRWin32DialogItemGradationColorPicker::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    // Swapping the axes once lets the tests below serve both orientations.
    const int along = horizontal ? x : y;
    const int across = horizontal ? y : x;
    switch (message) {
    case WM_LBUTTONDOWN:
        // Another press during a drag is ignored. One in the gaps beside the ramp passes this test
        // but matches no branch below.
        if (dragging || along < 0 || along >= longSide || across < crossStart || across >= crossEnd)
            break;
        if (along < swatchSize) {
            Notify(1);
        } else if (along >= secondSwatchPosition) {
            Notify(2);
        } else if (along - rampStart >= 0 && along - rampStart < rampLength) {
            Notify(0, ColorAt(along - rampStart));
            dragging = true;
            SetCapture(hwnd);
        }
        break;
    case WM_MOUSEMOVE:
        // Past either end the drag reports the end colour: with the ramp at 24 and length 152, a
        // pointer at 500 is held at 175, step 151, which is exactly secondColor.
        if (dragging)
            Notify(0, ColorAt(ClampInt(along, rampStart, rampStart + rampLength - 1) - rampStart));
        break;
    case WM_LBUTTONUP:
        if (dragging) {
            ReleaseCapture();
            Notify(0, ColorAt(ClampInt(along, rampStart, rampStart + rampLength - 1) - rampStart));
            dragging = false;
        }
        break;
    default:
        break;
    }
    return KRWin32DialogItemDIB::WndProc(hwnd, message, wParam, lParam);
}
