#pragma once

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogWindow.h"

// The modal name entry (template 148: edit 1202, "決定" and "中止") used wherever a layer, sub-layer,
// path, tab, brush or texture is named. Lengths are bytes of code page 932 text; a name outside them
// keeps the dialog open with a message that gives the limits in full-width characters.
class NameEditDialog : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 148;
    static constexpr int kEditId = 1202;

    NameEditDialog(HINSTANCE instance, int minLength, int maxLength)
        : KRWin32DialogWindow(instance), minLength(minLength), maxLength(maxLength)
    {
    }

    // The entered name (empty, with a buffer, when an empty name was accepted), or on cancel a string
    // without a buffer. A negative length means no limit; a null title asks for a name.
    static KRString DoModal(KRWin32Window* owner, KRWin32DialogWindow* parent, const char* initial, const char* title,
                            int minLength, int maxLength);
    // "名前を" + the limits in full-width characters + "入力してください。": the message for a name
    // outside the limits.
    static KRString MakeLimitMessage(int minLength, int maxLength);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // Whether the main window's input method was open when the last name entry closed; the next one
    // opens it again. Open until the first entry closes, for the whole run.
    static bool imeWasOpen;

    KRString name;
    int minLength = -1;
    int maxLength = -1;
};
