#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/ui/KRWin32DialogItem.h"

class KRWin32DIB32;

// A dialog item that draws its owner-drawn control itself: a 32-bit frame buffer of the control's
// client size that the kind draws into and that is copied to the control when it paints. Colours
// are 0xAARRGGBB pixels as the buffer stores them.
class KRWin32DialogItemDIB : public KRWin32DialogItem {
public:
    explicit KRWin32DialogItemDIB(int controlId, int layoutFlags = 0, int focusReturnMode = kFocusStays);
    ~KRWin32DialogItemDIB() override;

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;
    void Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* draw) override;

    // Invalidates the whole control without erasing.
    virtual void Redraw();
    virtual KRWin32DIB32* GetFrameBuffer();
    virtual int GetFrameWidth();
    virtual int GetFrameHeight();
    // 0 means the system button face; takes effect at the next Clear.
    virtual void SetBackgroundColor(int pixel);
    // A buffer of the control's client size, drawn at once; false when it cannot be made.
    virtual bool CreateFrameBuffer();
    virtual void DestroyFrameBuffer();
    // Draws the whole content into the buffer.
    virtual void Draw();
    virtual void Clear();

protected:
    // The pixel Clear fills with.
    uint32_t BackgroundPixel() const;

    int frameWidth = 0; // the control's client size the buffer was made for
    int frameHeight = 0;
    KRWin32DIB32* frameBuffer = nullptr; // owned
    int backgroundColor = 0;
};

// A raised swatch of one colour; a click notifies code 0.
class KRWin32DialogItemColorButton : public KRWin32DialogItemDIB {
public:
    KRWin32DialogItemColorButton(int controlId, uint32_t color, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    void Draw() override;

    // The bevels and the colour; nothing on a control under 4 pixels either way.
    void DrawColor();

    uint32_t color;
};

// Two overlapping swatches, the selected one on top; a click that changes the selection notifies
// code 0 with the selected index.
class KRWin32DialogItemColorSelector : public KRWin32DialogItemDIB {
public:
    KRWin32DialogItemColorSelector(int controlId, uint32_t first, uint32_t second, int selected = 0,
                                   int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;
    void Draw() override;

    void DrawSwatch(int index);

    uint32_t colors[2];
    int selected;
    POINT swatchPosition[2] = {};
    int swatchSize = 0;
};

// A saturation/value square beside a hue bar. Presses, drags and the release notify code 0; the
// application reads hue (0..359), saturation and value (0..255).
class KRWin32DialogItemHSVColorPicker : public KRWin32DialogItemDIB {
public:
    // Drag modes.
    static constexpr int kDragNone = 0;
    static constexpr int kDragHue = 1;
    static constexpr int kDragSquare = 2;

    KRWin32DialogItemHSVColorPicker(int controlId, int hue, int saturation, int value, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw() override;

    // Moves the markers to the new colour and redraws only what changed.
    void SetHSV(int hue, int saturation, int value);

    int hue;
    int saturation;
    int value;
    int squareSize = 0;
    int barX = 0;
    int barWidth = 0;
    int dragMode = kDragNone;

protected:
    void ComputeGeometry();
    void DrawHueBar();
    void DrawSquare();
    void InvertHueMarker();
    void InvertSquareMarker();
    // Applies the pointer at (x, y); with clamp the point is held inside the part being dragged.
    bool ApplyPoint(int x, int y, bool clamp);
};

// A colour ramp between two end swatches along the long side. A press on the ramp and every drag
// move notify code 0 with the colour there; presses on the swatches notify codes 1 and 2.
class KRWin32DialogItemGradationColorPicker : public KRWin32DialogItemDIB {
public:
    KRWin32DialogItemGradationColorPicker(int controlId, uint32_t first, uint32_t second, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw() override;

    void DrawSwatch(int position, uint32_t color);
    void DrawGradient();
    // The ramp's colour at step t of ramp length - 1.
    uint32_t ColorAt(int t) const;

    bool dragging = false;
    uint32_t firstColor;
    uint32_t secondColor;
    bool horizontal = true;
    int longSide = 0;
    int crossStart = 0;
    int crossEnd = 0;
    int swatchSize = 0;
    int rampStart = 0;
    int rampLength = 0;
    int secondSwatchPosition = 0;
};

// Interpolates each 8-bit channel of two pixels, alpha included: first + (second - first) x step /
// steps, rounded toward zero.
uint32_t KRInterpolatePixel(uint32_t first, uint32_t second, int step, int steps);
