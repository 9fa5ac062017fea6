#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32DialogWindow.h"

class KRWin32Window;

// "サイズ変更": the new canvas size (1 to 8192 each way) and the anchor of the old image. Modal over
// the main window.
class ResizeImageProcessDialog : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 204;
    static constexpr int kWidthSpinId = 1266;
    static constexpr int kWidthEditId = 1264;
    static constexpr int kHeightSpinId = 1270;
    static constexpr int kHeightEditId = 1268;
    static constexpr int kFirstAnchorId = 1285;
    static constexpr int kLastAnchorId = 1293;
    static constexpr int kLargest = 8192;

    explicit ResizeImageProcessDialog(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

    // OK ends the dialog only with an anchor chosen; the values are read before the items go.
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // True and the choice on "変更"; false on cancel or when the dialog cannot be made.
    static bool Run(KRWin32Window* owner, int* width, int* height, int* origin);

    int chosenWidth = 0;
    int chosenHeight = 0;
    int chosenOrigin = -1;
};

// "切り抜き": the inclusive corners of the trim rectangle, each within the canvas. An inverted
// rectangle is refused with a message and the dialog stays open.
class TrimImageProcessDialog : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 206;
    static constexpr int kLeftSpinId = 1299;
    static constexpr int kLeftEditId = 1298;
    static constexpr int kTopSpinId = 1301;
    static constexpr int kTopEditId = 1300;
    static constexpr int kRightSpinId = 1304;
    static constexpr int kRightEditId = 1302;
    static constexpr int kBottomSpinId = 1308;
    static constexpr int kBottomEditId = 1306;

    explicit TrimImageProcessDialog(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // True and the corners in rect (still inclusive) on "変更"; false on cancel.
    static bool Run(KRWin32Window* owner, int width, int height, int rect[4]);

    int chosen[4] = {};
};
