/*
 * Drives the program from outside, as a separate process worked through its windows, menus, keys
 * and pointer, and reads back the pictures it saves. SetUp puts a copy of the program into a
 * temporary folder, and StartProgram launches it and finds the frame and MDI client windows that
 * the menu and title steps rely on. Most steps wait through WaitFor, which polls a condition and
 * records a test failure itself, so callers just pass on its false. WaitFor takes a message box as
 * a failure, so a step that expects one uses WaitForBox and AnswerBox instead. Keys and clicks are
 * real system input and go to whatever window is in front or under the pointer, which is why
 * windows are brought forward first.
 */
#include "ProgramDriver.h"

#include <utility>

#include "app/document/Ov2Image.h"
#include "app/shell/MainWindow.h"

namespace e2e {

// Reads every layer with its pixels. The result is reset first, so nothing of an earlier read
// remains, but after a failure it can hold the layers read up to that point, the failing one
// included.
bool ReadSavedPicture(const std::string& path, SavedPicture& picture)
{
    picture = SavedPicture();
    Ov2ImageLoader loader;
    if (loader.Open(path.c_str(), 0) != 1)
        return false;
    int32_t count = 0;
    bool ok = loader.GetInfo(&picture.width, &picture.height, &count, nullptr, nullptr, nullptr) && count >= 0;
    for (int32_t i = 0; ok && i < count; i++) {
        char name[64] = {};
        SavedLayer layer;
        // The buffer must have its full size before GetLayerPixel writes into it. Both factors are
        // widened first, so the product is not computed in 32 bits.
        layer.pixels.resize(size_t(picture.width) * size_t(picture.height));
        ok = loader.GetLayerInfo(i, name, sizeof(name), &layer.blendMode, &layer.opacity, &layer.visible, nullptr,
                                 nullptr, nullptr, nullptr, nullptr) &&
             loader.GetLayerPixel(i, -1, layer.pixels.data());
        layer.name = name;
        picture.layers.push_back(std::move(layer));
    }
    // Close stands on the left so that it also runs when a layer failed to read.
    return loader.Close() && ok;
}

namespace {

// Controls of the new-document dialog and of the system's file dialog template.
constexpr int kNewWidthItem = 1264;
constexpr int kNewHeightItem = 1268;
constexpr int kFileTypeCombo = 0x470; // cmb1
constexpr int kFileNameCombo = 0x47C; // cmb13
constexpr int kFileNameEdit = 0x480;  // edt1, in the older template

// A trailing star makes the title a prefix: "out*" compares three characters and so matches
// "out.ov2". Without it the whole text must be equal.
bool TitleMatches(const std::wstring& text, const wchar_t* title)
{
    const std::wstring wanted(title);
    if (!wanted.empty() && wanted.back() == L'*')
        return text.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    return text == wanted;
}

// What MatchWindow looks for and what it found. A null class name or title matches any, and the
// handle stays null when no window fits.
struct WindowQuery {
    DWORD process;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match is
// the one kept.
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<WindowQuery*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != query->process || (query->className && ClassOf(window) != query->className))
        return TRUE;
    if (query->title && !TitleMatches(WindowText(window), query->title))
        return TRUE;
    query->found = window;
    return FALSE;
}

// Appends each non-empty child text in brackets to the caption already in the string: caption "A"
// with a button "OK" becomes "A [OK]".
BOOL CALLBACK CollectText(HWND window, LPARAM parameter)
{
    const std::wstring text = WindowText(window);
    if (!text.empty())
        *reinterpret_cast<std::wstring*>(parameter) += L" [" + text + L"]";
    return TRUE;
}

struct ControlQuery {
    int id;
    const wchar_t* className;
    HWND found;
};

// Called through EnumChildWindows, which also visits children of children, so it reaches controls
// that GetDlgItem on the outer window does not.
BOOL CALLBACK MatchControl(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<ControlQuery*>(parameter);
    if (GetDlgCtrlID(window) != query->id || (query->className && ClassOf(window) != query->className))
        return TRUE;
    query->found = window;
    return FALSE;
}

// The plug-in libraries and the shipped "plugin_x64.ini" as the build leaves them beside the program;
// a "plugin.ini" left there by an earlier start is not copied, so every run starts as a first one.
void CopyPluginFolder(const std::wstring& from, const std::wstring& to)
{
    // Both paths must end in a backslash, since file names are appended to them directly. The
    // target folder is made before the source is searched, so it exists even if there is nothing
    // to copy.
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || _wcsicmp(name.c_str(), L"plugin.ini") == 0)
            continue;
        CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

// Converts from the system's ANSI code page. The returned count includes the terminator, so "ab"
// gives 3 and the text is cut to 2; a failed conversion gives an empty string.
std::wstring Widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    // Room for two bytes per UTF-16 unit, as double-byte code pages need, and for the terminator.
    std::string narrow(text.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()),
                                      nullptr, nullptr);
    narrow.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return narrow;
}

// Takes at most 511 characters. For another process's window this reads the stored caption without
// sending it a message, so a busy program does not block it; the content of an edit box needs
// ControlText.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// Searches top-level windows only and also returns hidden ones, so callers that need a visible
// window check that themselves.
HWND FindProcessWindow(DWORD process, const wchar_t* className, const wchar_t* title)
{
    WindowQuery query = {process, className, title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND FindControl(HWND window, int id, const wchar_t* className)
{
    ControlQuery query = {id, className, nullptr};
    EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// Describes a box for a failure message. It can be found before it is shown, so up to two seconds
// are allowed for that before its texts are collected.
std::string BoxDescription(HWND box)
{
    const DWORD start = GetTickCount();
    while (IsWindow(box) && !IsWindowVisible(box) && GetTickCount() - start < 2000)
        Sleep(kPollInterval);
    std::wstring text = WindowText(box);
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    return Narrow(text);
}

// The arguments follow the closing quote directly, so they must begin with a space. The command
// line is a local string because CreateProcessW needs a buffer it may write to.
bool Program::Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &process) != FALSE;
}

// Asks with a zero timeout and so returns at once. It is false when nothing was started and after
// Stop has cleared the handles.
bool Program::HasEnded() const
{
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
}

// Needs the process handle, so it must be called before Stop.
DWORD Program::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

// Ends a program that still runs and closes both handles. Clearing them at the end makes a second
// call do nothing.
void Program::Stop()
{
    if (process.hProcess) {
        if (!HasEnded()) {
            TerminateProcess(process.hProcess, 1);
            // Termination is asynchronous; without this wait the program could still hold its
            // files open when the folder is cleaned up.
            WaitForSingleObject(process.hProcess, kStepLimit);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    process = {};
}

// Gives each test a folder of its own with the program and its plug-ins. The program runs from
// this copy and with this folder as its current directory, so files it writes to either place stay
// out of the build.
void ProgramDriverTest::SetUp()
{
    ASSERT_TRUE(temp.IsValid());
    folder = Widen(temp.Path());
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring built(module);
    // The build's "bin" folder is a sibling of the one holding the test executable: from
    // X\tests\t.exe this gives X\tests\..\bin\.
    const std::wstring bin = built.substr(0, built.find_last_of(L'\\')) + L"\\..\\bin\\";
    exe = folder + L"\\orvik2x64.exe";
    ASSERT_TRUE(CopyFileW((bin + L"orvik2x64.exe").c_str(), exe.c_str(), TRUE)) << Narrow(bin);
    CopyPluginFolder(bin + L"plugin\\", folder + L"\\plugin\\");
    savedPath = temp.File("out.ov2");
}

// Polls until the condition holds, checking it at least once unless a message box is already up.
// The condition runs again on each round, so it must bear being repeated; many callers use it to
// store the handle they look for.
bool ProgramDriverTest::WaitFor(const char* what, const std::function<bool()>& ready, bool mayEnd)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        // Any start of the program counts, the second one handing its file over included.
        if (HWND box = FindWindowW(L"KRMsgBox", nullptr)) {
            ADD_FAILURE() << what << ": the program showed a message box: " << BoxDescription(box);
            return false;
        }
        if (ready())
            return true;
        // The program can end between the call of ready and this check. A caller waiting for that
        // very end passes mayEnd, so that the next round sees it instead of a failure being
        // recorded here.
        if (!mayEnd && program.HasEnded()) {
            ADD_FAILURE() << what << ": the program ended with code " << program.ExitCode();
            return false;
        }
        if (GetTickCount() - start > kStepLimit) {
            ADD_FAILURE() << what << ": not within " << kStepLimit << " ms";
            return false;
        }
        Sleep(kPollInterval);
    }
}

bool ProgramDriverTest::StartProgram(const std::wstring& arguments)
{
    if (!program.Start(exe, folder, arguments)) {
        ADD_FAILURE() << "the program did not start";
        return false;
    }
    // Handles of an earlier run are dropped, since the same test may start the program again.
    frame = nullptr;
    client = nullptr;
    return WaitFor("the frame appears", [this] {
        frame = FindProcessWindow(program.Id(), kMainWindowClass, L"オルビク２(x64)");
        client = frame ? FindWindowExW(frame, nullptr, L"MDIClient", nullptr) : nullptr;
        return frame && client && IsWindowVisible(frame);
    });
}

// Returns an empty title when no document is open and also when the client does not answer within
// a second.
std::wstring ProgramDriverTest::ActiveTitle()
{
    DWORD_PTR active = 0;
    if (!SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active) || !active)
        return L"";
    return WindowText(reinterpret_cast<HWND>(active));
}

// Compares the whole title. Unlike in TitleMatches a star is an ordinary character here, so
// "picture.fk*" waits for a title that really ends in one.
bool ProgramDriverTest::WaitForActive(const char* what, const std::wstring& title)
{
    return WaitFor(what, [this, &title] { return ActiveTitle() == title; });
}

// Any child window of the MDI client counts as a document.
bool ProgramDriverTest::WaitForNoDocument(const char* what)
{
    return WaitFor(what, [this] { return !FindWindowExW(client, nullptr, nullptr, nullptr); });
}

HWND ProgramDriverTest::WaitForDialog(const char* what, const wchar_t* title)
{
    HWND dialog = nullptr;
    WaitFor(what, [&] {
        dialog = FindProcessWindow(program.Id(), nullptr, title);
        return dialog && IsWindowVisible(dialog);
    });
    return dialog;
}

// A hidden window counts as gone too, since a dialog may be hidden before it is destroyed.
bool ProgramDriverTest::WaitForGone(const char* what, HWND window)
{
    return WaitFor(what, [window] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// Sends WM_SETTEXT itself because SetWindowText does not change a control in another process.
// False means a null control or no answer within five seconds.
bool ProgramDriverTest::SetText(HWND control, const std::wstring& text)
{
    DWORD_PTR result = 0;
    return control && SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                          SMTO_ABORTIFHUNG, 5000, &result);
}

// The command is posted, not sent: its handler may open a modal window, and a sent message would
// hold the test until that closes. It goes to the button's own parent, which may be a page inside
// the dialog.
void ProgramDriverTest::Press(HWND dialog, int button)
{
    HWND control = GetDlgItem(dialog, button);
    if (!control)
        control = FindControl(dialog, button, nullptr);
    HWND owner = control ? GetParent(control) : dialog;
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Chooses the exit command and waits for the process to end. An exit code other than 0 is recorded
// as a failure, yet the function still returns true because the program is gone.
bool ProgramDriverTest::Exit()
{
    if (!ChooseMenuItem(kCommandExit) || !WaitFor("the program ends", [this] { return program.HasEnded(); }, true))
        return false;
    EXPECT_EQ(program.ExitCode(), 0u);
    program.Stop();
    return true;
}

bool ProgramDriverTest::NewDocument(int width, int height)
{
    if (!ChooseMenuItem(kCommandNew))
        return false;
    HWND dialog = WaitForDialog("the new-document dialog", L"新規作成");
    if (!dialog)
        return false;
    EXPECT_TRUE(SetText(FindControl(dialog, kNewWidthItem, nullptr), std::to_wstring(width)));
    EXPECT_TRUE(SetText(FindControl(dialog, kNewHeightItem, nullptr), std::to_wstring(height)));
    Press(dialog, IDOK);
    return WaitForActive("the new document", L"無題");
}

bool ProgramDriverTest::SaveAs()
{
    if (!ChooseMenuItem(kCommandSaveAs) || !AnswerSaveDialog(savedPath))
        return false;
    // The title is the file name alone: "C:\t\out.ov2" waits for "out.ov2". A path without a
    // backslash is used whole, because npos + 1 is 0.
    return WaitForActive("the saved document's title", Widen(savedPath.substr(savedPath.find_last_of('\\') + 1)));
}

// Picks the file type, enters the path and confirms. The type is the first entry starting with
// typePrefix, or the exact ov2 entry when that is null. A message box of the program that comes up
// afterwards fails the final wait.
bool ProgramDriverTest::AnswerSaveDialog(const std::string& path, const wchar_t* typePrefix)
{
    HWND dialog = WaitForDialog("the save dialog", L"画像を保存");
    if (!dialog)
        return false;
    HWND types = GetDlgItem(dialog, kFileTypeCombo);
    HWND name = GetDlgItem(dialog, kFileNameCombo);
    if (!name)
        name = GetDlgItem(dialog, kFileNameEdit);
    if (!types || !name) {
        ADD_FAILURE() << "the save dialog has no type list or name box";
        return false;
    }
    DWORD_PTR result = 0;
    // The start index -1 makes the search begin at the top of the list; a missing entry gives a
    // negative result.
    const int ov2 = static_cast<int>(
        typePrefix ? SendMessageW(types, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(typePrefix))
                   : SendMessageW(types, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(L"オルビク２ファイル(*.ov2)")));
    EXPECT_GE(ov2, 0) << "the chosen entry of the type list";
    // CB_SETCURSEL does not notify the dialog, so the notifications are sent by hand below.
    SendMessageTimeoutW(types, CB_SETCURSEL, static_cast<WPARAM>(ov2), 0, SMTO_ABORTIFHUNG, 5000, &result);
    // A pick from the drop-down list reports both: one system dialog acts on the first, another on
    // the second.
    for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeCombo, code), reinterpret_cast<LPARAM>(types),
                            SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(SetText(name, Widen(path)));
    Press(dialog, IDOK);
    return WaitForGone("the save dialog closes", dialog);
}

// Works like AnswerSaveDialog but leaves the type list as it is.
bool ProgramDriverTest::AnswerOpenDialog(const std::string& path)
{
    HWND dialog = WaitForDialog("the open dialog", L"画像を開く");
    if (!dialog)
        return false;
    HWND name = GetDlgItem(dialog, kFileNameCombo);
    if (!name)
        name = GetDlgItem(dialog, kFileNameEdit);
    if (!name) {
        ADD_FAILURE() << "the open dialog has no name box";
        return false;
    }
    EXPECT_TRUE(SetText(name, Widen(path)));
    Press(dialog, IDOK);
    return WaitForGone("the open dialog closes", dialog);
}

// ---- Menus, keys and pointer, as a user works them ----

namespace {

constexpr int kFrameMenu = 109;
constexpr int kDocumentMenu = 129;

// The recent lists fill their submenus in place of a placeholder item: id ranges and placeholders.
struct RecentMenu {
    int firstId;
    int placeholder;
};
constexpr RecentMenu kRecentMenus[] = {{160, 32990}, {170, 32992}, {180, 32995}, {190, 32998}};

// These keys share scan codes with the numeric keypad. Without the extended flag they would arrive
// as the keypad's keys.
bool IsExtendedKey(WORD key)
{
    switch (key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(WORD key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

// Moves the pointer to a point of the primary screen and applies the given button flags in the
// same event; 0 just moves it.
void SendPointer(POINT screen, DWORD buttons)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Absolute positions run over 65536 units per screen width, rounded here: x = 960 on a width
    // of 1920 gives 32768. The product is taken in 64 bits because x * 65536 leaves the 32-bit
    // range from x = 32768 on.
    input.mi.dx = static_cast<LONG>((static_cast<int64_t>(screen.x) * 65536 + width / 2) / width);
    input.mi.dy = static_cast<LONG>((static_cast<int64_t>(screen.y) * 65536 + height / 2) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof(input));
    // The system rounds the normalised position; where it lands beside the point, the pointer is
    // put on it.
    POINT now = {};
    if (GetCursorPos(&now) && (now.x != screen.x || now.y != screen.y))
        SetCursorPos(screen.x, screen.y);
    Sleep(kPollInterval);
}

POINT ToScreen(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    return client;
}

// Each open popup level is a window of class "#32768", so the count tells how deep the menu is
// open. Hidden ones are left out.
int CountOpenMenus(DWORD process)
{
    struct Query {
        DWORD process;
        int count;
    } query = {process, 0};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* q = reinterpret_cast<Query*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == q->process && IsWindowVisible(window) && ClassOf(window) == L"#32768")
                q->count++;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&query));
    return query.count;
}

} // namespace

// Presses the held keys in order, then the key, and releases them in reverse: M with Alt is Alt
// down, M down, M up, Alt up. One SendInput call keeps other input from coming in between.
void PressKey(WORD key, std::initializer_list<WORD> held)
{
    std::vector<INPUT> inputs;
    for (WORD modifier : held)
        inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    for (auto it = held.end(); it != held.begin();)
        inputs.push_back(KeyInput(*--it, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(kPollInterval);
}

void TypeKeys(const std::string& text)
{
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes. Minus and period
    // have codes of their own, and other punctuation is not translated.
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        WORD key = static_cast<WORD>(c);
        if (c == '-')
            key = VK_OEM_MINUS;
        else if (c == '.')
            key = VK_OEM_PERIOD;
        PressKey(key);
    }
}

void MovePointer(HWND window, POINT client)
{
    SendPointer(ToScreen(window, client), 0);
}

void ClickPointer(HWND window, POINT client)
{
    const POINT at = ToScreen(window, client);
    SendPointer(at, 0);
    SendPointer(at, MOUSEEVENTF_LEFTDOWN);
    SendPointer(at, MOUSEEVENTF_LEFTUP);
}

// Steps are computed from the start point, so rounding does not add up: x from 10 to 20 in four
// steps gives 12, 15, 17 and 20. The last step lands exactly on the end point.
void DragPointer(HWND window, POINT from, POINT to, int steps)
{
    SendPointer(ToScreen(window, from), 0);
    SendPointer(ToScreen(window, from), MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= steps; i++) {
        const POINT at = {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        SendPointer(ToScreen(window, at), 0);
    }
    SendPointer(ToScreen(window, to), MOUSEEVENTF_LEFTUP);
}

// Loads the program file as data, so none of its code runs. The menu stays valid after the module
// is freed, and the caller must destroy it.
HMENU LoadProgramMenu(const std::wstring& exe, int resource)
{
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return nullptr;
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(resource));
    FreeLibrary(module);
    return menu;
}

// Searches depth first and returns the position to take on each level, outermost first; {2, 5} is
// the sixth item of the third popup. An empty path means the id was not found.
std::vector<int> FindMenuItem(HMENU menu, int id)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            std::vector<int> inner = FindMenuItem(sub, id);
            if (!inner.empty()) {
                inner.insert(inner.begin(), i);
                return inner;
            }
        } else if (static_cast<int>(GetMenuItemID(menu, i)) == id) {
            return {i};
        }
    }
    return {};
}

std::wstring MenuLabel(HMENU menu, int position)
{
    wchar_t text[512] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 511;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
        return L"";
    return text;
}

// A doubled ampersand is a literal one and is skipped: "A&&B(&C)" gives C. The result is upper
// case, to compare labels and to serve as a virtual-key code; 0 means no mnemonic.
wchar_t MenuMnemonic(const std::wstring& label)
{
    for (size_t i = 0; i + 1 < label.size(); i++) {
        if (label[i] != L'&')
            continue;
        if (label[i + 1] == L'&') {
            i++;
            continue;
        }
        return static_cast<wchar_t>(towupper(label[i + 1]));
    }
    return 0;
}

HWND FindOpenMenu(DWORD process)
{
    return FindProcessWindow(process, L"#32768", nullptr);
}

// WM_GETTEXT fetches the content of an edit box in another process, which GetWindowTextW does not.
// No answer within five seconds gives an empty string.
std::wstring ControlText(HWND control)
{
    wchar_t text[512] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length))
        return L"";
    return text;
}

// The system may refuse a change of the foreground window, so it is asked for again on each poll.
bool ProgramDriverTest::BringToFront(HWND window)
{
    if (!WaitFor("the window comes to the front", [window] {
            if (GetForegroundWindow() == window)
                return true;
            SetForegroundWindow(window);
            return GetForegroundWindow() == window;
        }))
        return false;
    // The window's thread has taken the activation before the first key arrives.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return true;
}

// Alt with the mnemonic, until the popup is open: a key that arrives while the program is still
// taking the activation is lost, so it is pressed again after a while (Escape leaves the menu bar).
// The pointer waits on the frame's status bar first: resting where a popup opens, it would highlight
// the item under it and open that item's submenu, which then takes the keys meant for the popup. (On
// the caption, Wine now and then left the program running after its exit command.)
bool ProgramDriverTest::OpenMenuBarPopup(wchar_t mnemonic)
{
    RECT bounds = {};
    HWND status = FindWindowExW(frame, nullptr, STATUSCLASSNAMEW, nullptr);
    if (status && GetWindowRect(status, &bounds))
        SetCursorPos((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    for (int attempt = 0; attempt < 5; attempt++) {
        if (!BringToFront(frame))
            return false;
        PressKey(static_cast<WORD>(mnemonic), {VK_MENU});
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 3000) {
            if (FindOpenMenu(program.Id()))
                return true;
            Sleep(kPollInterval);
        }
        PressKey(VK_ESCAPE);
    }
    // After five attempts this last wait records why no menu came: a message box, an ended program
    // or the time limit.
    return WaitFor("the menu opens", [&] { return FindOpenMenu(program.Id()) != nullptr; });
}

// A thread waiting in its menu loop still answers sent messages, so a reply within a second means
// it is not busy running a command.
bool ProgramDriverTest::MenuLoopIdles()
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

// Turns a command id into the keys a user would press. The path comes from the menu resource in
// the program file, each level becomes a mnemonic or a number of Down presses, and these are then
// played on the live menu. It returns true once all popups have closed, which does not tell
// whether the command succeeded.
bool ProgramDriverTest::ChooseMenuItem(int id)
{
    int wanted = id;
    int entry = -1;
    // Recent files are not in the resource, so their placeholder is looked up instead: id 173
    // gives placeholder 32992 and entry 3.
    for (const RecentMenu& recent : kRecentMenus) {
        if (id >= recent.firstId && id < recent.firstId + 10) {
            wanted = recent.placeholder;
            entry = id - recent.firstId;
        }
    }
    // The menu bar depends on whether a document is open, and so do the positions found in it.
    const bool document = !ActiveTitle().empty();
    HMENU menu = LoadProgramMenu(exe, document ? kDocumentMenu : kFrameMenu);
    if (!menu) {
        ADD_FAILURE() << "the program's menu " << (document ? kDocumentMenu : kFrameMenu) << " does not load";
        return false;
    }
    const std::vector<int> path = FindMenuItem(menu, wanted);
    // Per level the mnemonic to press, or else the number of items to step down from the first.
    std::vector<std::pair<wchar_t, int>> steps;
    HMENU level = menu;
    for (size_t depth = 0; depth < path.size(); depth++) {
        const int position = path[depth];
        // The list replaces the placeholder at run time, so the entry is reached by counting from
        // the first item.
        if (depth + 1 == path.size() && entry >= 0) {
            steps.push_back({0, entry});
            break;
        }
        const wchar_t mnemonic = MenuMnemonic(MenuLabel(level, position));
        // A mnemonic shared by several items would just move the highlight between them, so it is
        // used only when it is unique on its level.
        int same = 0;
        int down = 0;
        for (int i = 0; i < GetMenuItemCount(level); i++) {
            same += mnemonic && MenuMnemonic(MenuLabel(level, i)) == mnemonic;
            MENUITEMINFOW info = {};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(level, static_cast<UINT>(i), TRUE, &info);
            // Down skips separators, so they are not counted: with an item, a separator and the
            // wanted item, position 2 needs one press.
            down += i < position && !(info.fType & MFT_SEPARATOR);
        }
        steps.push_back(same == 1 ? std::make_pair(mnemonic, 0) : std::make_pair(wchar_t(0), down));
        level = GetSubMenu(level, position);
    }
    DestroyMenu(menu);
    // The top level is opened with Alt and a letter, so its entry must have a unique mnemonic.
    if (path.empty() || steps.empty() || steps[0].first == 0) {
        ADD_FAILURE() << "command " << id << " stands in no menu of the program's menu bar";
        return false;
    }
    for (size_t depth = 0; depth < steps.size(); depth++) {
        const auto [mnemonic, down] = steps[depth];
        if (depth == 0) {
            if (!OpenMenuBarPopup(mnemonic))
                return false;
            continue;
        }
        if (mnemonic) {
            PressKey(static_cast<WORD>(mnemonic));
        } else {
            PressKey(VK_HOME);
            for (int i = 0; i < down; i++)
                PressKey(VK_DOWN);
            PressKey(VK_RETURN);
        }
        if (depth + 1 < steps.size()) {
            // The next key must meet the submenu: after the step at depth 1 two popups have to be
            // open.
            const int open = static_cast<int>(depth) + 1;
            if (!WaitFor("the menu opens", [&] { return CountOpenMenus(program.Id()) >= open; }))
                return false;
        }
    }
    // The command may answer with a message box or end the program: both are its caller's to judge.
    // On a loaded machine Wine now and then drops the key that chooses the item while the menu stays
    // open. The popups the last key was pressed into are all still open after a pause then, and the
    // program's thread idles in its menu loop, so the same key chooses the same item again.
    const WORD lastKey = steps.back().first ? static_cast<WORD>(steps.back().first) : WORD(VK_RETURN);
    // With three steps, two popups are open when the last key is pressed. Any other count means
    // the menu has moved on and a repeat could choose something else.
    const int popupsBeforeLastKey = static_cast<int>(steps.size()) - 1;
    const DWORD start = GetTickCount();
    DWORD pressed = start;
    int repeats = 0;
    while (CountOpenMenus(program.Id()) != 0) {
        const DWORD now = GetTickCount();
        if (now - start > kStepLimit) {
            HWND front = GetForegroundWindow();
            ADD_FAILURE() << "the menu does not close on command " << id << " (" << CountOpenMenus(program.Id())
                          << " popups open, " << repeats << " repeats, program "
                          << (MenuLoopIdles() ? "idle" : "busy") << ", foreground " << Narrow(ClassOf(front))
                          << " \"" << Narrow(WindowText(front)) << "\")";
            PressKey(VK_ESCAPE);
            PressKey(VK_ESCAPE);
            return false;
        }
        // The key is repeated at most three times, and only while the menu stands as it did before
        // the first press.
        if (now - pressed > kMenuKeyRepeat && repeats < 3 && CountOpenMenus(program.Id()) == popupsBeforeLastKey &&
            MenuLoopIdles()) {
            PressKey(lastKey);
            pressed = GetTickCount();
            repeats++;
        }
        Sleep(kPollInterval);
    }
    return true;
}

// ---- The program's message box and clicks on its windows ----

namespace {

struct ButtonQuery {
    const wchar_t* label;
    HWND found;
};

// The caption must be equal to the label, so an ampersand marking a mnemonic has to be part of it.
BOOL CALLBACK MatchButton(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<ButtonQuery*>(parameter);
    if (ClassOf(window) != L"Button" || WindowText(window) != query->label)
        return TRUE;
    query->found = window;
    return FALSE;
}

} // namespace

// Clicks the centre of the client area without checking that the window is uncovered there.
void ProgramDriverTest::ClickWindow(HWND window, bool right)
{
    RECT r = {};
    GetClientRect(window, &r);
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (!right) {
        ClickPointer(window, centre);
        return;
    }
    MovePointer(window, centre);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // No move flag is set, so both right-button events act where MovePointer has left the pointer.
    input.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    SendInput(1, &input, sizeof(input));
    input.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(1, &input, sizeof(input));
    Sleep(kPollInterval);
}

// Polls by itself because WaitFor would report the very box that is expected. A null caption
// accepts any box of the program.
HWND ProgramDriverTest::WaitForBox(const char* what, const wchar_t* caption)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= kStepLimit) {
        HWND box = FindProcessWindow(program.Id(), L"KRMsgBox", caption);
        if (box && IsWindowVisible(box))
            return box;
        if (program.HasEnded()) {
            ADD_FAILURE() << what << ": the program ended with code " << program.ExitCode();
            return nullptr;
        }
        Sleep(kPollInterval);
    }
    ADD_FAILURE() << what << ": no box within " << kStepLimit << " ms";
    return nullptr;
}

// Clicks the button with the label and waits until the box is destroyed; hiding it is not enough.
// This too cannot use WaitFor, as the box is still there at first.
bool ProgramDriverTest::AnswerBox(HWND box, const wchar_t* label)
{
    ButtonQuery query = {label, nullptr};
    EnumChildWindows(box, MatchButton, reinterpret_cast<LPARAM>(&query));
    if (!query.found) {
        ADD_FAILURE() << "the box has no button " << Narrow(label) << ": " << BoxDescription(box);
        return false;
    }
    ClickWindow(query.found);
    const DWORD start = GetTickCount();
    while (IsWindow(box) && GetTickCount() - start <= kStepLimit)
        Sleep(kPollInterval);
    if (IsWindow(box)) {
        ADD_FAILURE() << "the box stays after " << Narrow(label);
        return false;
    }
    return true;
}


// A click goes to the topmost window at the point, so a covering window would take it. The failure
// names that window.
bool ProgramDriverTest::PointerReaches(HWND window, POINT clientPoint)
{
    const POINT screen = ToScreen(window, clientPoint);
    HWND hit = WindowFromPoint(screen);
    if (hit != window) {
        ADD_FAILURE() << "the point (" << screen.x << ", " << screen.y << ") shows " << Narrow(ClassOf(hit)) << " \""
                      << Narrow(WindowText(hit)) << "\", not " << Narrow(WindowText(window));
        return false;
    }
    return true;
}

// Drags along the given points with the left button held, pausing after each so that the program
// can handle them one by one. Just the first point is checked for being uncovered; a single point
// makes a click.
bool ProgramDriverTest::DragThrough(HWND window, const std::vector<POINT>& clientPoints, DWORD stepDelay)
{
    if (clientPoints.empty() || !PointerReaches(window, clientPoints.front()))
        return false;
    SendPointer(ToScreen(window, clientPoints.front()), 0);
    Sleep(stepDelay);
    SendPointer(ToScreen(window, clientPoints.front()), MOUSEEVENTF_LEFTDOWN);
    Sleep(stepDelay);
    for (size_t i = 1; i < clientPoints.size(); i++) {
        SendPointer(ToScreen(window, clientPoints[i]), 0);
        Sleep(stepDelay);
    }
    SendPointer(ToScreen(window, clientPoints.back()), MOUSEEVENTF_LEFTUP);
    Sleep(stepDelay);
    return true;
}

// Waits until no other window covers the centre, then clicks it. The screen position is taken once
// before the wait, so the control must already be in its final place.
bool ProgramDriverTest::ClickControl(HWND control)
{
    RECT rect = {};
    if (!control || !GetClientRect(control, &rect))
        return false;
    const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const POINT screen = ToScreen(control, centre);
    if (!WaitFor("the control is uncovered", [&] { return WindowFromPoint(screen) == control; }))
        return false;
    ClickPointer(control, centre);
    return true;
}

} // namespace e2e
