#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32DialogWindow.h"

class KRWin32DialogItem;
class MainWindow;

// The small modal dialogs of the commands: they edit copies of some settings, read their items
// into those copies on OK ("作成", "設定", "実行", "変更", id 1) and end with 1, or end with 2 on cancel
// (id 2); the caller writes the copies back only after a 1.
class ValueDialog : public KRWin32DialogWindow {
public:
    explicit ValueDialog(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

    // Shows the template with the items (handed over) centred over the main window and runs the main
    // window's nested loop until the dialog ends; its result, 0 when it could not be shown.
    int RunModal(MainWindow* main, int dialogId, const wchar_t* title, KRWin32DialogItem* const* items, int count);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

protected:
    // Reads the items into the copies on OK; false keeps the dialog open (the reason already shown).
    virtual bool AcceptValues() { return true; }
};
