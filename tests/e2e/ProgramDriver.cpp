#include "ProgramDriver.h"

#include "app/document/Ov2Image.h"
#include "app/shell/MainWindow.h"

namespace e2e {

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
        layer.pixels.resize(size_t(picture.width) * size_t(picture.height));
        ok = loader.GetLayerInfo(i, name, sizeof(name), nullptr, nullptr, &layer.visible, nullptr, nullptr, nullptr,
                                 nullptr, nullptr) &&
             loader.GetLayerPixel(i, -1, layer.pixels.data());
        layer.name = name;
        picture.layers.push_back(std::move(layer));
    }
    return loader.Close() && ok;
}

namespace {

// Controls of the new-document dialog and of the system's file dialog template.
constexpr int kNewWidthItem = 1264;
constexpr int kNewHeightItem = 1268;
constexpr int kFileTypeCombo = 0x470; // cmb1
constexpr int kFileNameCombo = 0x47C; // cmb13
constexpr int kFileNameEdit = 0x480;  // edt1, in the older template

bool TitleMatches(const std::wstring& text, const wchar_t* title)
{
    const std::wstring wanted(title);
    if (!wanted.empty() && wanted.back() == L'*')
        return text.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    return text == wanted;
}

struct WindowQuery {
    DWORD process;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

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

BOOL CALLBACK MatchControl(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<ControlQuery*>(parameter);
    if (GetDlgCtrlID(window) != query->id || (query->className && ClassOf(window) != query->className))
        return TRUE;
    query->found = window;
    return FALSE;
}

} // namespace

std::wstring Widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow(text.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()),
                                      nullptr, nullptr);
    narrow.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return narrow;
}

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

std::string BoxDescription(HWND box)
{
    const DWORD start = GetTickCount();
    while (IsWindow(box) && !IsWindowVisible(box) && GetTickCount() - start < 2000)
        Sleep(kPollInterval);
    std::wstring text = WindowText(box);
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    return Narrow(text);
}

bool Program::Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &process) != FALSE;
}

bool Program::HasEnded() const
{
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
}

DWORD Program::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

void Program::Stop()
{
    if (process.hProcess) {
        if (!HasEnded()) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, kStepLimit);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    process = {};
}

void ProgramDriverTest::SetUp()
{
    ASSERT_TRUE(temp.IsValid());
    folder = Widen(temp.Path());
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring built(module);
    built = built.substr(0, built.find_last_of(L'\\')) + L"\\..\\bin\\orvik2x64.exe";
    exe = folder + L"\\orvik2x64.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe.c_str(), TRUE)) << Narrow(built);
    savedPath = temp.File("out.ov2");
}

bool ProgramDriverTest::WaitFor(const char* what, const std::function<bool()>& ready, bool mayEnd)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Any start of the program counts, the second one handing its file over included.
        if (HWND box = FindWindowW(L"KRMsgBox", nullptr)) {
            ADD_FAILURE() << what << ": the program showed a message box: " << BoxDescription(box);
            return false;
        }
        if (ready())
            return true;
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
    frame = nullptr;
    client = nullptr;
    return WaitFor("the frame appears", [this] {
        frame = FindProcessWindow(program.Id(), kMainWindowClass, L"オルビク２(x64)");
        client = frame ? FindWindowExW(frame, nullptr, L"MDIClient", nullptr) : nullptr;
        return frame && client && IsWindowVisible(frame);
    });
}

std::wstring ProgramDriverTest::ActiveTitle()
{
    DWORD_PTR active = 0;
    if (!SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active) || !active)
        return L"";
    return WindowText(reinterpret_cast<HWND>(active));
}

bool ProgramDriverTest::WaitForActive(const char* what, const std::wstring& title)
{
    return WaitFor(what, [this, &title] { return ActiveTitle() == title; });
}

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

bool ProgramDriverTest::WaitForGone(const char* what, HWND window)
{
    return WaitFor(what, [window] { return !IsWindow(window) || !IsWindowVisible(window); });
}

bool ProgramDriverTest::SetText(HWND control, const std::wstring& text)
{
    DWORD_PTR result = 0;
    return control && SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                          SMTO_ABORTIFHUNG, 5000, &result);
}

void ProgramDriverTest::Press(HWND dialog, int button)
{
    HWND control = GetDlgItem(dialog, button);
    if (!control)
        control = FindControl(dialog, button, nullptr);
    HWND owner = control ? GetParent(control) : dialog;
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

bool ProgramDriverTest::Exit()
{
    Command(kCommandExit);
    if (!WaitFor("the program ends", [this] { return program.HasEnded(); }, true))
        return false;
    EXPECT_EQ(program.ExitCode(), 0u);
    program.Stop();
    return true;
}

bool ProgramDriverTest::NewDocument()
{
    Command(kCommandNew);
    HWND dialog = WaitForDialog("the new-document dialog", L"新規作成");
    if (!dialog)
        return false;
    EXPECT_TRUE(SetText(FindControl(dialog, kNewWidthItem, nullptr), L"64"));
    EXPECT_TRUE(SetText(FindControl(dialog, kNewHeightItem, nullptr), L"48"));
    Press(dialog, IDOK);
    return WaitForActive("the new document", L"無題");
}

bool ProgramDriverTest::SaveAs()
{
    Command(kCommandSaveAs);
    if (!AnswerSaveDialog(savedPath))
        return false;
    return WaitForActive("the saved document's title", Widen(savedPath.substr(savedPath.find_last_of('\\') + 1)));
}

bool ProgramDriverTest::AnswerSaveDialog(const std::string& path)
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
    const int ov2 = static_cast<int>(SendMessageW(types, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(L"オルビク２ファイル(*.ov2)")));
    EXPECT_GE(ov2, 0) << "the ov2 entry of the type list";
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

// Pointer input.

namespace {

// SendInput's absolute coordinates map the primary screen onto 0 to 65535.
LONG AbsoluteCoordinate(LONG pixel, int screenLength)
{
    return static_cast<LONG>((static_cast<int64_t>(pixel) * 65536 + screenLength / 2) / screenLength);
}

void SendMouse(DWORD flags, POINT screen)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = AbsoluteCoordinate(screen.x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = AbsoluteCoordinate(screen.y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
}

POINT ToScreen(HWND window, POINT clientPoint)
{
    ClientToScreen(window, &clientPoint);
    return clientPoint;
}

} // namespace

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

bool ProgramDriverTest::MovePointer(HWND window, POINT clientPoint)
{
    if (!PointerReaches(window, clientPoint))
        return false;
    SendMouse(0, ToScreen(window, clientPoint));
    return true;
}

bool ProgramDriverTest::DragThrough(HWND window, const std::vector<POINT>& clientPoints, DWORD stepDelay)
{
    if (clientPoints.empty() || !MovePointer(window, clientPoints.front()))
        return false;
    Sleep(stepDelay);
    SendMouse(MOUSEEVENTF_LEFTDOWN, ToScreen(window, clientPoints.front()));
    Sleep(stepDelay);
    for (size_t i = 1; i < clientPoints.size(); i++) {
        SendMouse(0, ToScreen(window, clientPoints[i]));
        Sleep(stepDelay);
    }
    SendMouse(MOUSEEVENTF_LEFTUP, ToScreen(window, clientPoints.back()));
    Sleep(stepDelay);
    return true;
}

bool ProgramDriverTest::ClickControl(HWND control)
{
    RECT rect = {};
    if (!control || !GetClientRect(control, &rect))
        return false;
    const POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return DragThrough(control, {middle});
}

} // namespace e2e
