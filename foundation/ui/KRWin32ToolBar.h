#pragma once

#include <windows.h>
#include <commctrl.h>

#include "foundation/ui/KRWin32BarWindow.h"

// The tool bar docked at the top of its parent, its button images cut from one bitmap strip.
class KRWin32ToolBar : public KRWin32BarWindow {
public:
    // Pixels of this colour in the image strip are transparent.
    static constexpr COLORREF kMaskColor = RGB(192, 192, 192);

    explicit KRWin32ToolBar(HINSTANCE instance) : KRWin32BarWindow(instance) {}
    ~KRWin32ToolBar() override;

    // As the bars' own, except that WM_INITMENUPOPUP of a drop-down menu goes to the parent object.
    LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;

    HIMAGELIST GetImageList() const { return imageList; }

protected:
    // Cuts the strip into the image list and hands it to the control.
    bool LoadImages(const KRWin32ToolBarCreateInfo* info);

    HIMAGELIST imageList = nullptr;
};
