#pragma once

#include <cstdint>

class KRWin32Window;

// Preset button sets of ShowMessageBox, given in place of the button count.
enum : int32_t {
    kKRMsgBoxOk = -999,                // OK
    kKRMsgBoxOkCancel = -998,          // OK, Cancel
    kKRMsgBoxYesNo = -997,             // Yes, No
    kKRMsgBoxYesNoCancel = -996,       // Yes, No, Cancel
    kKRMsgBoxYesAllNoAllCancel = -995, // Yes, Yes to all, No, No to all, Cancel
    kKRMsgBoxRetryCancel = -994,       // Retry, Cancel
    kKRMsgBoxContinueAbort = -993,     // Continue, Abort
    kKRMsgBoxAbortRetryIgnore = -992,  // Abort, Retry, Ignore
};

// Ids of the buttons beyond those of the system's own message box.
constexpr int32_t kKRMsgBoxIdYesToAll = 256;
constexpr int32_t kKRMsgBoxIdNoToAll = 257;
// Set in the default-button argument: the box is brought to the foreground when shown.
constexpr int32_t kKRMsgBoxForeground = INT32_MIN;

// The program's modal message box: text and a row of buttons in a popup of the class "KRMsgBox",
// centred on owner (or the screen), with its own message loop. While it is open the main window
// is disabled, or owner when disableOwner is set. count is the number of caller buttons (null
// labels give "ボタン1", ..., null ids give 1, 2, ...) or one of the presets, which bring their
// own labels, ids and escape id 2. defaultButton's low 31 bits are the 1-based button that starts
// with the focus. Texts are code page 932.
// Returns the id of the button chosen, escapeId for Escape (when it is 0 or more) and the close
// box, or -1 when nothing could be shown: an unknown negative count, a box already open, or no
// window.
int ShowMessageBox(KRWin32Window* owner, bool disableOwner, const char* text, const char* caption, int count,
                   int defaultButton, const char* const* labels, const int* ids, int escapeId);
