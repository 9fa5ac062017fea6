#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/ui/KRWin32DIBWindow.h"
#include "foundation/value/VMIntSeq.h"

class DocumentWindow;
class MainWindow;

// The floating tool window "プレビュー": the whole active document fitted into the window over a
// checker. Dragging with the left button centres the document window on the point under the
// pointer; a right click picks the colour there into the colour window. Documents redraw the part
// they changed through UpdateImage.
class PreviewWindow : public KRWin32DIBWindow {
public:
    static constexpr int kToolWindowIndex = 7;
    static constexpr uint32_t kBackground = 0xFFC0C0C0u; // outside the image and the checker's grey cells

    explicit PreviewWindow(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~PreviewWindow() override;

    // Creates the window at the main window's tool-window rectangle 7, shown when that entry is
    // visible; null when it cannot be made.
    static PreviewWindow* Open(MainWindow* main);

    // The document shown from now on, or none: laid out and drawn whole, and the whole window
    // repainted so that nothing of the one shown before stays in the margins.
    void ShowDocument(DocumentWindow* document);
    // Clears the picture and fits the document into the client area.
    virtual void UpdateLayout();
    // Redraws the canvas rectangle (null: all of it); relayout fits the document first and draws it
    // whole; invalidate repaints what was drawn.
    virtual void UpdateImage(const VMRect* rect, bool relayout, bool invalidate);
    // Draws the canvas rectangle (null: nothing) into the frame buffer; touched (when given)
    // receives the client rectangle drawn and is left alone when nothing was.
    void DrawImage(VMRect* touched, const VMRect* canvasRect);
    // The canvas point under a client point of the current layout.
    VMPoint MapToCanvas(int x, int y) const;
    // Where a dw x dh document lies in a W x H client area.
    static VMRect FitImage(int clientWidth, int clientHeight, int documentWidth, int documentHeight);
    // The checker cell colour at a client position.
    static uint32_t CheckerAt(int x, int y);

    LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnRButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    void PreDestroy() override;
    void OnFrameBufferCreated() override;

    DocumentWindow* shownDocument = nullptr; // the document shown; not owned
    VMRect imageRect;                        // client rectangle of the image; unset before the first layout
    uint8_t dragging = 0;                    // between a left press and its release

private:
    void ScrollDocumentTo(LPARAM lParam);
    void PickColor(LPARAM lParam);

    MainWindow* mainWindow = nullptr;
};
