#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32DialogWindow.h"

class DocumentWindow;
class MainWindow;

// The amount dialogs of the selection menu: one slider with its edit field and up-down control, "実行"
// and "中止". The slider starts at the initial amount; OK takes its position. Modal over the main
// window, placed over the document's window.
class SelectAmountDialog : public KRWin32DialogWindow {
public:
    explicit SelectAmountDialog(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

    // OK reads the slider before the dialog goes; both buttons end the run with their codes.
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    int32_t amount = 0;

protected:
    struct Form {
        int dialogId;
        const wchar_t* title;
        const wchar_t* label; // null: the template's own
        int labelId;
        int sliderId;
        int editId;
        int spinId;
    };
    // The amount on OK, 0 on cancel or when the dialog cannot be made.
    static int Run(MainWindow* owner, DocumentWindow* document, const Form& form, int initial, int maximum);

    int sliderId = 0;
};

// "選択範囲をぼかす": the blur diameter, 1 to 20.
class SelectGradationDialog : public SelectAmountDialog {
public:
    static constexpr int kDialogId = 194;
    static constexpr int kSliderId = 1219;
    static constexpr int kEditId = 1220;
    static constexpr int kSpinId = 1221;
    static constexpr int kMaximum = 20;

    using SelectAmountDialog::SelectAmountDialog;

    // The chosen diameter on OK, 0 on cancel.
    static int Run(MainWindow* owner, DocumentWindow* document, int initial);
};

// "選択範囲を縮小" and "選択範囲を拡大": how far the selection's edge moves, 1 to the given maximum.
class SelectZoomDialog : public SelectAmountDialog {
public:
    static constexpr int kDialogId = 216;
    static constexpr int kLabelId = 1332;
    static constexpr int kSliderId = 1334;
    static constexpr int kEditId = 1335;
    static constexpr int kSpinId = 1336;
    static constexpr int kLargest = 20;

    using SelectAmountDialog::SelectAmountDialog;

    // The chosen amount on OK, 0 on cancel.
    static int Run(MainWindow* owner, DocumentWindow* document, bool shrink, int initial, int maximum);
    // The largest amount for a canvas: half its larger side, at most 20 and at least 1.
    static int GetMaximum(int width, int height);
};
