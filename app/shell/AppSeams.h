#pragma once

#include <cstdint>

#include <windows.h>
#include <commdlg.h>

#include "foundation/core/KRString.h"

class DocumentWindow;
class KRWin32DialogWindow;
class KRWin32Window;
class MainWindow;

// The few platform calls whose answers depend on the moment or on a person: the clock and the
// program's message box. The program leaves them at the system's functions; tests put a fixed clock
// and a recording message box in their place.
extern DWORD (*AppGetTickCount)();
extern void (*AppGetLocalTime)(SYSTEMTIME* time);
// ShowMessageBox's signature: owner, disable owner, text, caption, button count or preset, default
// button, labels, ids, escape id; the chosen button's id.
extern int (*AppShowMessageBox)(KRWin32Window* owner, bool disableOwner, const char* text, const char* caption,
                                int count, int defaultButton, const char* const* labels, const int* ids,
                                int escapeId);
// The physical memory in MB that the memory budget starts from; 0 or less when it is unknown. The
// system's answer is taken once per process.
extern int64_t (*AppGetPhysicalMemoryMB)();
// Every system open (save false) and save (save true) dialog of the program runs through this one
// function; true when the user chose a path. What the program checks on the chosen path stays with
// the caller, so a test that scripts the answer still runs those checks.
extern bool (*AppRunFileDialog)(OPENFILENAMEA* dialog, bool save);
// Every ShellExecuteA of the program (help and web pages, folders) runs through this one function, so
// that no test launches anything; the result is the system's.
extern HINSTANCE (*AppShellExecute)(HWND owner, const char* verb, const char* file, const char* parameters,
                                    const char* directory, int show);
// The keyboard state read while a key is held (arrow keys and modifiers of the keyboard moves): the
// system's GetKeyState; tests hold keys without a keyboard.
extern SHORT (*AppGetKeyState)(int virtualKey);
// The save dialog of the file commands (MainWindow::SaveFileDialog) and the new-document dialog
// (FileCreateDialog), which both wait for a person: tests answer them in place of the dialogs.
extern bool (*AppSaveFileDialog)(MainWindow* main, DocumentWindow* document, char* path, int& saver,
                                 const char* folder, HWND owner);
extern bool (*AppRunFileCreateDialog)(MainWindow* main);
// Every context menu of the program opens through this one function, with TrackPopupMenu's
// arguments (TPM_RETURNCMD among the flags gives the chosen id, 0 for none); tests record the menu
// and answer in place of a person.
extern BOOL (*AppTrackPopupMenu)(HMENU menu, UINT flags, int x, int y, HWND owner);
// Every name entry of the program runs through this one function: owner, the dialog it opens over
// (or null), the initial text and the prompt (each may be null), the shortest and longest name in
// code page 932 bytes (negative: no limit). The entered name, or on cancel a string without a
// buffer; tests answer here, so what the caller checks on the name still runs.
extern KRString (*AppRunNameEntry)(KRWin32Window* owner, KRWin32DialogWindow* parent, const char* initial,
                                   const char* prompt, int minLength, int maxLength);
// The system colour dialog (ANSI form) and the folder selection dialog, which wait for a person:
// every colour button and the work-folder browse button ask through them, and tests answer in place
// of the person. The folder dialog starts at initial (may be empty) and on OK writes the chosen
// folder into folder (MAX_PATH bytes); false when cancelled.
extern BOOL (*AppChooseColor)(CHOOSECOLORA* choose);
extern bool (*AppBrowseForFolder)(HWND owner, const char* initial, char* folder);
// The system cursor as the canvas moves, hides and shows it: kAppCursorMove puts it on the client
// point of the window (ClientToScreen, then SetCursorPos; nothing without a window), kAppCursorHide
// and kAppCursorShow call ShowCursor. Tests record the requests, so that no test moves the one
// pointer on the screen.
enum AppCursorRequest : int { kAppCursorMove = 0, kAppCursorHide = 1, kAppCursorShow = 2 };
extern void (*AppSystemCursor)(int request, HWND window, POINT clientPoint);
