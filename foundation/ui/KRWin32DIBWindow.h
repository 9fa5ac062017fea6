#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/ui/KRWin32StandardWindow.h"

class KRWin32DIB;

// A window that paints itself entirely from a frame buffer of its client size. Subclasses draw into
// the buffer whenever they like and ask for a repaint with Invalidate; WM_PAINT only copies the
// invalid rectangle to the screen. The buffer is rebuilt, losing its pixels, whenever the window is
// restored or maximised; OnFrameBufferCreated lets the subclass draw it again.
class KRWin32DIBWindow : public KRWin32StandardWindow {
public:
    explicit KRWin32DIBWindow(HINSTANCE instance);
    ~KRWin32DIBWindow() override;

    // Repaints the rectangle (null: the whole client area) from the buffer; nothing before the window exists.
    virtual void Invalidate(const RECT* rect);
    virtual KRWin32DIB* GetFrameBuffer();
    // Builds or rebuilds the buffer at the client size; false when the depth or the size is refused.
    virtual bool CreateFrameBuffer();
    // After every successful build; the base clears every pixel to 0.
    virtual void OnFrameBufferCreated();
    virtual void OnPaintBefore(HDC dc);
    virtual void OnPaintAfter(HDC dc);

    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void PreDestroy() override;

    int32_t GetDepth() const { return depth; }

protected:
    int32_t depth = 32;                // bits per pixel of the buffer: 16 or 32
    KRWin32DIB* frameBuffer = nullptr; // owned; null until the first CreateFrameBuffer
};
