#include "ProgramDriver.h"

#include <utility>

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

// ---- A person's input: the frame in front, SendInput keys and clicks, menus and message boxes ----

namespace {

INPUT KeyInput(WORD key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// Input goes to the thread that has the focus; a short pause lets the program take each event
// before the next, as a hand would.
void Send(INPUT input)
{
    SendInput(1, &input, sizeof(INPUT));
    Sleep(30);
}

struct ButtonQuery {
    const wchar_t* label;
    HWND found;
};

BOOL CALLBACK MatchButton(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<ButtonQuery*>(parameter);
    if (ClassOf(window) != L"Button" || WindowText(window) != query->label)
        return TRUE;
    query->found = window;
    return FALSE;
}

} // namespace

bool ProgramDriverTest::BringToFront(HWND window)
{
    return WaitFor("the window comes to the front", [window] {
        if (GetForegroundWindow() == window)
            return true;
        SetForegroundWindow(window);
        return false;
    });
}

void ProgramDriverTest::TypeKey(WORD key, UINT modifiers)
{
    const std::pair<UINT, WORD> held[] = {{MOD_CONTROL, VK_CONTROL}, {MOD_SHIFT, VK_SHIFT}, {MOD_ALT, VK_MENU}};
    for (const auto& [flag, vk] : held)
        if (modifiers & flag)
            Send(KeyInput(vk, false));
    Send(KeyInput(key, false));
    Send(KeyInput(key, true));
    for (const auto& [flag, vk] : held)
        if (modifiers & flag)
            Send(KeyInput(vk, true));
}

void ProgramDriverTest::ClickAt(POINT screen, bool right)
{
    SetCursorPos(screen.x, screen.y);
    Sleep(30);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    Send(input);
    input.mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    Send(input);
}

void ProgramDriverTest::ClickWindow(HWND window, bool right)
{
    RECT r = {};
    GetClientRect(window, &r);
    ClickClient(window, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, right);
}

void ProgramDriverTest::ClickClient(HWND window, POINT client, bool right)
{
    ClientToScreen(window, &client);
    ClickAt(client, right);
}

// Keys typed while the frame is still taking the activation back (a dialog just closed) can be lost,
// so the menu is opened again until its pop-up shows.
bool ProgramDriverTest::ChooseMenu(char menuKey, const char* itemKeys)
{
    auto popupShown = [this] {
        HWND popup = FindProcessWindow(program.Id(), L"#32768", nullptr);
        return popup && IsWindowVisible(popup);
    };
    if (!BringToFront(frame))
        return false;
    const bool opened = WaitFor("the menu opens", [&] {
        if (popupShown())
            return true;
        TypeKey(static_cast<WORD>(menuKey), MOD_ALT);
        for (int i = 0; i < 10 && !popupShown(); i++)
            Sleep(kPollInterval);
        return popupShown();
    });
    if (!opened)
        return false;
    for (const char* key = itemKeys; *key; key++)
        TypeKey(static_cast<WORD>(*key));
    return true;
}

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

} // namespace e2e
