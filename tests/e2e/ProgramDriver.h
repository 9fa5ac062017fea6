#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../foundation/core/TempFolder.h"

// Drives the program as a user meets it: copied alone into an empty folder, which is also its
// settings folder, started, and worked through its menu commands and dialogs by window messages.
// Every step polls with a time limit generous enough for a slow machine; a message box of the
// program at any point fails the run, naming its caption.

namespace e2e {

// What a saved ov2 file holds, as the program's own loader reads it back: the canvas size and every
// layer, top first, with its name, visibility and pixels (0xAARRGGBB, row by row).
struct SavedLayer {
    std::string name;
    int32_t visible = -1;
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

    // New document 64 x 48 through the new-document dialog.
    bool NewDocument();
    // Save as through the system's save dialog: the ov2 type picked in its list, savedPath typed into
    // its name box, Save pressed; the document is then titled with the file's name.
    bool SaveAs();
    // The save dialog a command opened, answered as SaveAs answers it, with the path given.
    bool AnswerSaveDialog(const std::string& path);
    // The open dialog a command opened, answered with the path typed into its name box.
    bool AnswerOpenDialog(const std::string& path);

    std::string File(const char* name) const { return temp.File(name); }

    // Pointer input, sent through SendInput as a mouse produces it. Each is refused (false, with a
    // failure) when the point is not the given window's own, another window lying over it.
    // The window under a client point of the window must be the window itself.
    bool PointerReaches(HWND window, POINT clientPoint);
    // Moves the pointer to the client point.
    bool MovePointer(HWND window, POINT clientPoint);
    // A left-button press at the first client point, moves through the others, the release at the last;
    // stepDelay ms after every event.
    bool DragThrough(HWND window, const std::vector<POINT>& clientPoints, DWORD stepDelay = 15);
    // A left click at the middle of a control, as on a button.
    bool ClickControl(HWND control);

    TempFolder temp;
    std::wstring folder;
    std::wstring exe;
    std::string savedPath;
    Program program;
    HWND frame = nullptr;
    HWND client = nullptr;
};

} // namespace e2e
