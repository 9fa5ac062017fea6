#pragma once

#include <windows.h>

#include <climits>
#include <cstdint>

#include "foundation/imaging/KRWin32DIB.h"

// Reversible drawing into a frame buffer for the path overlays and the freehand trace: every primitive
// adds one grey to the red, green and blue of the pixels it touches (modulo 256, alpha untouched), so
// the same primitives drawn with the opposite grey give back the pixels underneath, which are never
// saved. The pen keeps the union of the touched pixels for the invalidation. Without a created
// buffer it draws nothing and touches nothing.
class OverlayPen {
public:
    OverlayPen(KRWin32DIB* frame, int grey) : frame(frame && frame->IsCreated() ? frame : nullptr), grey(grey) {}

    bool CanDraw() const { return frame != nullptr; }

    // A filled rectangle of w x h pixels from (x, y).
    void Square(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        if (!frame || w <= 0 || h <= 0)
            return;
        frame->AddColorRect(x, y, w, h, grey, grey, grey);
        Grow(x, y, x + w - 1, y + h - 1);
    }
    // The outline of the rectangle between two corners, both included.
    void Frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        if (!frame)
            return;
        frame->AddColorFrame(x1, y1, x2, y2, grey, grey, grey);
        Grow(Min(x1, x2), Min(y1, y2), Max(x1, x2), Max(y1, y2));
    }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool includeLast)
    {
        if (!frame)
            return;
        frame->AddColorLine(x1, y1, x2, y2, grey, grey, grey, includeLast);
        Grow(Min(x1, x2), Min(y1, y2), Max(x1, x2), Max(y1, y2));
    }
    // The outline of the circle of the diameter around the centre.
    void Circle(int32_t cx, int32_t cy, int32_t diameter)
    {
        if (!frame)
            return;
        frame->AddColorCircle(cx, cy, diameter, grey, grey, grey);
        const int32_t r = diameter / 2 + 1;
        Grow(cx - r, cy - r, cx + r, cy + r);
    }
    // Four lines between the points half the width and half the height from the centre.
    void Diamond(int32_t cx, int32_t cy, int32_t w, int32_t h)
    {
        if (!frame)
            return;
        frame->AddColorDiamond(cx, cy, w, h, grey, grey, grey);
        Grow(cx - w / 2 - 1, cy - h / 2 - 1, cx + w / 2 + 1, cy + h / 2 + 1);
    }

    // The area to repaint: the touched pixels, their inclusive bounds widened by one column and row
    // into a rectangle with exclusive right and bottom; false when nothing was touched.
    bool GetInvalidRect(RECT& rect) const
    {
        if (left > right)
            return false;
        rect = RECT{left, top, right + 1, bottom + 1};
        return true;
    }

private:
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    void Grow(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        left = Min(left, l);
        top = Min(top, t);
        right = Max(right, r);
        bottom = Max(bottom, b);
    }

    KRWin32DIB* frame;
    int32_t grey;
    int32_t left = INT_MAX, top = INT_MAX;
    int32_t right = INT_MIN, bottom = INT_MIN;
};
