#include <windows.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../foundation/core/TempFolder.h"
#include "app/document/Ov2Image.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

// The program as a user meets it: copied alone into an empty folder, which is also its settings
// folder, started, and driven through its menu commands, the new-document dialog and the system's
// save dialog by window messages. Every step polls with a time limit generous enough for a slow
// machine; a message box of the program at any point fails the run, naming its caption.

namespace {

constexpr DWORD kStepLimit = 30000;
constexpr DWORD kPollInterval = 20;

constexpr int kCommandNew = 32773;
constexpr int kCommandSaveAs = 32807;
constexpr int kCommandClose = 32778;
constexpr int kCommandExit = 105;
constexpr int kCommandRecentOpened = 160;

// Controls of the new-document dialog and of the system's file dialog template.
constexpr int kNewWidthItem = 1264;
constexpr int kNewHeightItem = 1268;
constexpr int kFileTypeCombo = 0x470; // cmb1
constexpr int kFileNameCombo = 0x47C; // cmb13
constexpr int kFileNameEdit = 0x480;  // edt1, in the older template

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

// A top-level window of the process by class and title, each when given.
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
    if (query->title && WindowText(window) != query->title)
        return TRUE;
    query->found = window;
    return FALSE;
}

HWND FindProcessWindow(DWORD process, const wchar_t* className, const wchar_t* title)
{
    WindowQuery query = {process, className, title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

BOOL CALLBACK CollectText(HWND window, LPARAM parameter)
{
    const std::wstring text = WindowText(window);
    if (!text.empty())
        *reinterpret_cast<std::wstring*>(parameter) += L" [" + text + L"]";
    return TRUE;
}

// The box's caption and buttons once it is laid out (its text is drawn, not held by a control).
std::string BoxDescription(HWND box)
{
    const DWORD start = GetTickCount();
    while (IsWindow(box) && !IsWindowVisible(box) && GetTickCount() - start < 2000)
        Sleep(kPollInterval);
    std::wstring text = WindowText(box);
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    return Narrow(text);
}

// The descendant of the dialog with the control id, searched at every depth: a compound item keeps
// its edit box inside a frame of its own.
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

HWND FindControl(HWND dialog, int id, const wchar_t* className)
{
    ControlQuery query = {id, className, nullptr};
    EnumChildWindows(dialog, MatchControl, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// The program's copy as one running process.
class Program {
public:
    ~Program() { Stop(); }

    bool Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments)
    {
        std::wstring commandLine = L"\"" + exe + L"\"" + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                              &startup, &process) != FALSE;
    }
    bool HasEnded() const { return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    DWORD Id() const { return process.dwProcessId; }
    // A process left running by a failed step goes, so the next run finds no first instance.
    void Stop()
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

private:
    PROCESS_INFORMATION process = {};
};

class FirstRunTest : public testing::Test {
protected:
    void SetUp() override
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

    // Waits until ready() holds. Fails at once when the program shows its message box or ends
    // unexpectedly, and when the limit passes.
    bool WaitFor(const char* what, const std::function<bool()>& ready, bool mayEnd = false)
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

    bool StartProgram(const std::wstring& arguments = L"")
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

    void Command(int id) { PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // The active document's title, empty without one.
    std::wstring ActiveTitle()
    {
        DWORD_PTR active = 0;
        if (!SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active) || !active)
            return L"";
        return WindowText(reinterpret_cast<HWND>(active));
    }
    bool WaitForActive(const char* what, const std::wstring& title)
    {
        return WaitFor(what, [this, &title] { return ActiveTitle() == title; });
    }
    bool WaitForNoDocument(const char* what)
    {
        return WaitFor(what, [this] { return !FindWindowExW(client, nullptr, nullptr, nullptr); });
    }
    HWND WaitForDialog(const char* what, const wchar_t* title)
    {
        HWND dialog = nullptr;
        WaitFor(what, [&] {
            dialog = FindProcessWindow(program.Id(), nullptr, title);
            return dialog && IsWindowVisible(dialog);
        });
        return dialog;
    }
    bool SetText(HWND control, const std::wstring& text)
    {
        DWORD_PTR result = 0;
        return control && SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                              SMTO_ABORTIFHUNG, 5000, &result);
    }
    // A click as the button reports it to its dialog.
    void Press(HWND dialog, int button)
    {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    }
    bool Exit()
    {
        Command(kCommandExit);
        if (!WaitFor("the program ends", [this] { return program.HasEnded(); }, true))
            return false;
        EXPECT_EQ(program.ExitCode(), 0u);
        program.Stop();
        return true;
    }

    // New document 64 x 48 through the new-document dialog.
    bool NewDocument()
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

    // Save as through the system's save dialog: the ov2 type picked in its list, the path typed into
    // its name box, Save pressed.
    bool SaveAs()
    {
        Command(kCommandSaveAs);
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
        EXPECT_TRUE(SetText(name, Widen(savedPath)));
        Press(dialog, IDOK);
        return WaitForActive("the saved document's title", L"out.ov2");
    }

    std::string File(const char* name) const { return temp.File(name); }

    TempFolder temp;
    std::wstring folder;
    std::wstring exe;
    std::string savedPath;
    Program program;
    HWND frame = nullptr;
    HWND client = nullptr;
};

bool SamePath(KRString a, KRString b)
{
    return KREqualNoCase(KRRemoveBackslash(a), KRRemoveBackslash(b));
}

} // namespace

TEST_F(FirstRunTest, NewSaveCloseReopenAndExitKeepTheSettings)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    ASSERT_TRUE(SaveAs());
    EXPECT_TRUE(TempFolder::Exists(savedPath));
    EXPECT_TRUE(temp.List("*.tmp.*").empty());

    Command(kCommandClose);
    ASSERT_TRUE(WaitForNoDocument("closing the saved document"));

    // A second start hands its file to the running one and ends.
    Program second;
    ASSERT_TRUE(second.Start(exe, folder, L" \"" + Widen(savedPath) + L"\""));
    ASSERT_TRUE(WaitFor("the second start ends", [&] { return second.HasEnded(); }));
    EXPECT_EQ(second.ExitCode(), 0u);
    ASSERT_TRUE(WaitForActive("the handed-over file", L"out.ov2"));

    Command(kCommandClose);
    ASSERT_TRUE(WaitForNoDocument("closing the handed-over file"));
    Command(kCommandRecentOpened);
    ASSERT_TRUE(WaitForActive("the first recent file", L"out.ov2"));
    ASSERT_TRUE(Exit());

    // What the run left behind.
    Ov2ImageLoader loader;
    ASSERT_EQ(loader.Open(savedPath.c_str(), 0), 1);
    int32_t width = 0;
    int32_t height = 0;
    int32_t layers = 0;
    ASSERT_TRUE(loader.GetInfo(&width, &height, &layers, nullptr, nullptr, nullptr));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(layers, 1);
    char layerName[64] = {};
    EXPECT_TRUE(loader.GetLayerInfo(0, layerName, sizeof(layerName), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
    EXPECT_STREQ(layerName, "描画レイヤー1");
    loader.Close();

    const std::string config = TempFolder::ReadAll(File("Config.dat"));
    ASSERT_GE(config.size(), 12u);
    EXPECT_EQ(config.substr(0, 12), std::string("KRo2COnf\x05\0\0\0", 12));
    MainWindow settings;
    settings.configPath = File("Config.dat").c_str();
    EXPECT_TRUE(settings.ReadConfig());
    EXPECT_EQ(settings.newWidth, 64);
    EXPECT_EQ(settings.newHeight, 48);
    ASSERT_GE(settings.recentOpened.GetCount(), 1);
    ASSERT_GE(settings.recentSaved.GetCount(), 1);
    ASSERT_GE(settings.recentFolders.GetCount(), 1);
    EXPECT_TRUE(KREqualNoCase(settings.recentOpened[0], KRString(savedPath.c_str())));
    EXPECT_TRUE(KREqualNoCase(settings.recentSaved[0], KRString(savedPath.c_str())));
    EXPECT_TRUE(SamePath(settings.recentFolders[0], KRString(temp.Path().c_str())));
    EXPECT_EQ(TempFolder::ReadAll(File("Window.dat")).size(), 164u);
    EXPECT_FALSE(TempFolder::Exists(File("Accelerator.dat")));

    // A second run in the same folder finds the file through its recent list.
    ASSERT_TRUE(StartProgram());
    Command(kCommandRecentOpened);
    ASSERT_TRUE(WaitForActive("the recent file of the second run", L"out.ov2"));
    ASSERT_TRUE(Exit());
}
