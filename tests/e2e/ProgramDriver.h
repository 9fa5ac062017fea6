#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../foundation/core/TempFolder.h"

// Drives the program as a user meets it: copied alone into an empty folder, which is also its
// settings folder, started, and worked through its menus, keys and pointer, its dialogs by window
// messages.
// Every step polls with a time limit generous enough for a slow machine; a message box of the
// program at any point fails the run, naming its caption.

namespace e2e {

// What a saved ov2 file holds, as the program's own loader reads it back: the canvas size and every
// layer, top first, with its name, visibility, blend mode, opacity and pixels (0xAARRGGBB, row by row).
struct SavedLayer {
    std::string name;
    int32_t visible = -1;
    int32_t blendMode = -1;
    int32_t opacity = -1;
    std::vector<uint32_t> pixels;
};
struct SavedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<SavedLayer> layers;
};
// False when the file does not load to its end.
bool ReadSavedPicture(const std::string& path, SavedPicture& picture);

constexpr DWORD kStepLimit = 30000;
constexpr DWORD kPollInterval = 20;
// How long an open menu waits for the key that chose its item before the key is pressed again.
constexpr DWORD kMenuKeyRepeat = 5000;

constexpr int kCommandNew = 32773;
constexpr int kCommandSave = 32808;
constexpr int kCommandSaveAs = 32807;
constexpr int kCommandClose = 32778;
constexpr int kCommandExit = 105;
constexpr int kCommandRecentOpened = 160;

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
std::wstring WindowText(HWND window);
std::wstring ClassOf(HWND window);

// A top-level window of the process by class and title, each when given; a title ending in '*'
// matches every title starting with what comes before it.
HWND FindProcessWindow(DWORD process, const wchar_t* className, const wchar_t* title);
// The descendant of the window with the control id, searched at every depth: a compound item keeps
// its edit box inside a frame of its own, and a dialog window keeps its controls in an inner dialog.
HWND FindControl(HWND window, int id, const wchar_t* className);
// The box's caption and buttons once it is laid out (its text is drawn, not held by a control).
std::string BoxDescription(HWND box);

// The program's copy as one running process.
class Program {
public:
    ~Program() { Stop(); }

    bool Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments);
    bool HasEnded() const;
    DWORD ExitCode() const;
    DWORD Id() const { return process.dwProcessId; }
    // A process left running by a failed step goes, so the next run finds no first instance.
    void Stop();

private:
    PROCESS_INFORMATION process = {};
};

// One program copy in its own folder, with the steps the runs share.
class ProgramDriverTest : public testing::Test {
protected:
    void SetUp() override;

    // Waits until ready() holds. Fails at once when the program shows its message box or ends
    // unexpectedly, and when the limit passes.
    bool WaitFor(const char* what, const std::function<bool()>& ready, bool mayEnd = false);
    bool StartProgram(const std::wstring& arguments = L"");
    void Command(int id) { PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // The active document's title, empty without one.
    std::wstring ActiveTitle();
    bool WaitForActive(const char* what, const std::wstring& title);
    bool WaitForNoDocument(const char* what);
    // A visible top-level window of the program with the title (see FindProcessWindow).
    HWND WaitForDialog(const char* what, const wchar_t* title);
    bool WaitForGone(const char* what, HWND window);
    bool SetText(HWND control, const std::wstring& text);
    // A click as the button reports it to the dialog that holds it.
    void Press(HWND dialog, int button);
    bool Exit();

    // New document through File > New and its dialog, of the size given.
    bool NewDocument(int width = 64, int height = 48);
    // Save as through the system's save dialog: the ov2 type picked in its list, savedPath typed into
    // its name box, Save pressed; the document is then titled with the file's name.
    bool SaveAs();
    // The save dialog a command opened, answered as SaveAs answers it, with the path given; the type
    // whose entry starts with typePrefix is picked instead of ov2 when one is given.
    bool AnswerSaveDialog(const std::string& path, const wchar_t* typePrefix = nullptr);
    // The open dialog a command opened, answered with the path typed into its name box.
    bool AnswerOpenDialog(const std::string& path);

    std::string File(const char* name) const { return temp.File(name); }

    // ---- Menus, keys and pointer, as a user works them ----
    // Chooses the command from the menu bar with the keyboard: Alt with the menu's mnemonic, then
    // each item's mnemonic, or the arrow keys where a mnemonic is not unique in its popup. The item
    // is looked up in the menu the program shows now (document menu with a document, else the
    // frame menu) as the built program holds it; a recent entry's id (160 onwards) is the entry in
    // its recent submenu. Fails when the command stands in no menu or the menu does not close.
    bool ChooseMenuItem(int id);
    // Makes the window the foreground window, which takes the keyboard.
    bool BringToFront(HWND window);
    // Opens the menu bar's popup with Alt and the mnemonic; a press lost while the program takes the
    // activation is repeated.
    bool OpenMenuBarPopup(wchar_t mnemonic);
    // The frame's thread answers at once: it waits for input, in its menu loop or elsewhere.
    bool MenuLoopIdles();
    // A click in the middle of a window, with the left or right button.
    void ClickWindow(HWND window, bool right = false);
    // The program's message box once it is shown, with its caption; null after the step limit.
    HWND WaitForBox(const char* what, const wchar_t* caption);
    // Clicks the box's button with the label and waits for the box to go.
    bool AnswerBox(HWND box, const wchar_t* label);
    // Pointer input checked against what lies on the screen: each is refused (false, with a failure)
    // when the point is not the given window's own, another window lying over it.
    bool PointerReaches(HWND window, POINT clientPoint);
    // A left-button press at the first client point, moves through the others, the release at the last;
    // stepDelay ms after every event.
    bool DragThrough(HWND window, const std::vector<POINT>& clientPoints, DWORD stepDelay = 15);
    // A left click at the middle of a control, as on a button, once no other window covers it.
    bool ClickControl(HWND control);

    TempFolder temp;
    std::wstring folder;
    std::wstring exe;
    std::string savedPath;
    Program program;
    HWND frame = nullptr;
    HWND client = nullptr;
};

// ---- Menus, keys and pointer, as a user works them ----

// A key pressed and released with the modifiers held around it (VK_CONTROL, VK_SHIFT, VK_MENU).
void PressKey(WORD key, std::initializer_list<WORD> held = {});
// Digits, letters and the few signs of numbers, each as its key.
void TypeKeys(const std::string& text);
// The pointer at a point of the window's client area; a click and a drag there with the left button,
// the drag moving in steps as a hand does.
void MovePointer(HWND window, POINT client);
void ClickPointer(HWND window, POINT client);
void DragPointer(HWND window, POINT from, POINT to, int steps = 12);

// A menu resource of the built program; the caller destroys the menu.
HMENU LoadProgramMenu(const std::wstring& exe, int resource);
// The positions leading from the menu to the item with the id, at every depth; empty when none.
std::vector<int> FindMenuItem(HMENU menu, int id);
std::wstring MenuLabel(HMENU menu, int position);
// The letter after the label's single '&', upper case; 0 without one.
wchar_t MenuMnemonic(const std::wstring& label);
// An open popup menu of the process.
HWND FindOpenMenu(DWORD process);
// The text a control of another process holds (WM_GETTEXT; the window caption of an edit box is not
// its text there).
std::wstring ControlText(HWND control);

} // namespace e2e
