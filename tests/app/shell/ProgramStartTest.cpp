#include <fstream>
#include <iterator>
#include <string>

#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/HdiImageSaver.h"
#include "app/shell/ProgramStart.h"
#include "foundation/core/KRWin32Leftovers.h"

namespace {

// The main window with the document opening recorded instead of done.
class OpeningMainWindow : public ShellMainWindow {
public:
    int OpenDocument(const char* path, int loader) override
    {
        opened.push_back(path);
        loaders.push_back(loader);
        return answer;
    }
    std::vector<std::string> opened;
    std::vector<int> loaders;
    // What OpenDocument reports back. In these tests 3 makes OpenFile show its error box, while -1
    // counts as a cancel and shows none.
    int answer = 0;
};

class CopyDataTest : public ShellTest {
protected:
    // The count is given apart from the bytes so a test can claim a size that does not match them.
    // The record only points at the bytes, so they must live until the handler returns.
    static COPYDATASTRUCT Record(ULONG_PTR tag, const char* bytes, DWORD count)
    {
        COPYDATASTRUCT record = {};
        record.dwData = tag;
        record.cbData = count;
        record.lpData = const_cast<char*>(bytes);
        return record;
    }
    OpeningMainWindow main;
};

// A foreign tag is answered with -1. With the right tag the answer is 0 even when the size is
// refused, so only the opened list tells whether the path was used.
TEST_F(CopyDataTest, TakesTaggedPathsOfTheRightSize)
{
    const char path[] = "C:\\x\\a.ov2";
    COPYDATASTRUCT record = Record(0x12345678, path, sizeof(path));
    EXPECT_EQ(main.HandleCopyData(&record), -1);

    // The count includes the terminating NUL: 258 characters make 259 bytes, the largest size
    // taken, and 259 characters make 260, which is refused like a count of 0.
    std::string longest(258, 'a');
    std::string tooLong(259, 'a');
    const struct {
        const char* bytes;
        DWORD count;
        int opened;
    } rows[] = {
        {path, 0, 0},
        {tooLong.c_str(), 260, 0},
        {longest.c_str(), 259, 1},
        {path, sizeof(path), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        main.opened.clear();
        record = Record(kHandOverTag, row.bytes, row.count);
        EXPECT_EQ(main.HandleCopyData(&record), 0);
        EXPECT_EQ(static_cast<int>(main.opened.size()), row.opened);
    }
    // Only opened is cleared per row, so it holds the last row's path here. loaders keeps growing,
    // and its first entry comes from the 259-byte row.
    EXPECT_EQ(main.opened[0], path);
    EXPECT_EQ(main.loaders[0], -1);
}

// The first record spans both paths, 18 bytes with the final NUL, yet only the 8 characters before
// the inner NUL are used. The second stops after 4 bytes, giving "C:\a", so the handler must not
// read on to a terminator past the count.
TEST_F(CopyDataTest, PathEndsAtItsFirstNulOrAtTheCount)
{
    const char bytes[] = "C:\\a.ov2\0C:\\b.ov2";
    COPYDATASTRUCT record = Record(kHandOverTag, bytes, sizeof(bytes));
    main.HandleCopyData(&record);
    record = Record(kHandOverTag, bytes, 4); // no terminator inside the count
    main.HandleCopyData(&record);
    ASSERT_EQ(main.opened.size(), 2u);
    EXPECT_EQ(main.opened[0], "C:\\a.ov2");
    EXPECT_EQ(main.opened[1], "C:\\a");
}

// The list of boxes is not cleared between the two opens, so a count still at 1 shows that the
// cancel added none.
TEST_F(CopyDataTest, AFailedOpenNamesTheFile)
{
    main.answer = 3;
    main.OpenFile("C:\\bad.ov2");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "ファイルが正しく読み込めませんでした。\n\nC:\\bad.ov2\n");
    EXPECT_TRUE(main.errorPath.IsEmpty());

    main.answer = -1; // cancelled: nothing to say
    main.OpenFile("C:\\other.ov2");
    EXPECT_EQ(boxes().size(), 1u);
}

// A window of the frame's class under the one-instance mutex stands in for the running program.
class HandOverTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The list is static and would otherwise still hold the records of an earlier test.
        received.clear();
        // The mutex bears the same name as the window class. Both must exist before the program is
        // started, or it would not find a running instance to hand its file to. If an assertion
        // here fails, the test body is skipped but TearDown still runs, hence its null checks.
        mutex = CreateMutexW(nullptr, FALSE, kMainWindowClass);
        ASSERT_NE(mutex, nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Receiver;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kMainWindowClass;
        RegisterClassW(&wc);
        window = CreateWindowExW(0, kMainWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, since a class cannot be unregistered while a window of it exists.
        if (window)
            DestroyWindow(window);
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        if (mutex)
            CloseHandle(mutex);
        ShellTest::TearDown();
    }

    // Starts the program with the arguments and serves this thread's messages until it ends.
    static DWORD RunProgram(const std::wstring& arguments)
    {
        wchar_t module[MAX_PATH];
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring program(module);
        // The program is looked for in the bin folder beside the test's own folder: a test in
        // C:\out\tests starts C:\out\tests\..\bin\orvik2x64.exe.
        program = program.substr(0, program.find_last_of(L'\\')) + L"\\..\\bin\\orvik2x64.exe";
        // The arguments follow the closing quote directly, so they must begin with a space.
        // CreateProcessW may write to the command line, which is why it gets a modifiable string.
        std::wstring commandLine = L"\"" + program + L"\"" + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return 0xFFFFFFFFu;
        const DWORD start = GetTickCount();
        // WM_COPYDATA is sent, not posted, so the program blocks until this thread handles it; a
        // plain wait for the process would leave both waiting. The 500 ms limit on each wait lets
        // the 60 second limit be checked even when no message comes.
        while (GetTickCount() - start < 60000) {
            const DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 500, QS_ALLINPUT);
            if (wait == WAIT_OBJECT_0)
                break;
            MSG message;
            // A message sent from another process is delivered inside PeekMessageW itself; the
            // loop body serves only posted ones.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        DWORD exitCode = 0xFFFFFFFEu;
        GetExitCodeProcess(process.hProcess, &exitCode);
        // A program still running after the time limit is ended, and STILL_ACTIVE is returned, so
        // a caller expecting 0 fails. A program that could not be started gives 0xFFFFFFFF
        // instead.
        if (exitCode == STILL_ACTIVE)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return exitCode;
    }

    // Holds a copy of the bytes, because the data of a WM_COPYDATA message is valid only while the
    // message is handled.
    struct Received {
        ULONG_PTR tag;
        DWORD count;
        std::string bytes;
    };
    // Static because the window procedure has no fixture to reach; the member received refers to
    // this same list.
    static std::vector<Received>& received_()
    {
        static std::vector<Received> list;
        return list;
    }
    std::vector<Received>& received = received_();

private:
    static LRESULT CALLBACK Receiver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Built from the count and not up to a NUL, so the terminator stays in the string and
            // the test can check that it was sent.
            received_().push_back(
                {data->dwData, data->cbData, std::string(static_cast<const char*>(data->lpData), data->cbData)});
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HANDLE mutex = nullptr;
    HWND window = nullptr;
};

// In code page 932 the second byte of 表 is 0x5C, the same as a backslash, so the name also shows
// that the path is not cut or split there. The path has 15 bytes, so the count is 16. The tag is
// compared with a literal and not with kHandOverTag, so a change of the constant is noticed.
TEST_F(HandOverTest, ASecondStartSendsItsFileAndExits)
{
    EXPECT_EQ(RunProgram(L" \"C:\\x\\予定表.ov2\""), 0u);
    ASSERT_EQ(received.size(), 1u);
    const std::string expected("C:\\x\\予定表.ov2"); // code page 932, as the literals compile
    EXPECT_EQ(received[0].tag, static_cast<ULONG_PTR>(0x6F32564F));
    EXPECT_EQ(received[0].count, expected.size() + 1);
    EXPECT_EQ(received[0].bytes, expected + std::string(1, '\0'));
}

// Even with nothing to hand over, the second start must end with 0 and not open a window of its
// own beside the running one.
TEST_F(HandOverTest, ASecondStartWithoutFileSendsNothing)
{
    EXPECT_EQ(RunProgram(L""), 0u);
    EXPECT_TRUE(received.empty());
}

class PluginSettingsTest : public ShellTest {
protected:
    std::string Plugin(const char* name) const { return temp.Path() + "\\plugin\\" + name; }
    static void Write(const std::string& path, const std::string& text)
    {
        // Binary mode keeps "\n" a single byte. The stream is a temporary that closes at the end
        // of the statement, so the file is complete before the next call reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// plugin.ini is made from plugin_x64.ini only while it does not exist. Once there, it wins over a
// newer shipped file, and the answer is still true although nothing is copied.
TEST_F(PluginSettingsTest, CopiedOnTheFirstStartAndLeftAloneOnceChanged)
{
    EXPECT_FALSE(PreparePluginSettings(Folder())); // nothing shipped: nothing made
    EXPECT_EQ(GetFileAttributesA(Plugin("plugin.ini").c_str()), INVALID_FILE_ATTRIBUTES);

    CreateDirectoryA((temp.Path() + "\\plugin").c_str(), nullptr);
    Write(Plugin("plugin_x64.ini"), "[shipped]\n");
    EXPECT_TRUE(PreparePluginSettings(Folder()));
    EXPECT_EQ(Read(Plugin("plugin.ini")), "[shipped]\n");

    Write(Plugin("plugin.ini"), "[mine]\n");
    Write(Plugin("plugin_x64.ini"), "[shipped again]\n");
    EXPECT_TRUE(PreparePluginSettings(Folder()));
    EXPECT_EQ(Read(Plugin("plugin.ini")), "[mine]\n");
}

// The name exists but is a directory, so a test for mere existence would wrongly take it for a
// shipped file.
TEST_F(PluginSettingsTest, AShippedFolderIsNotCopied)
{
    CreateDirectoryA((temp.Path() + "\\plugin").c_str(), nullptr);
    CreateDirectoryA(Plugin("plugin_x64.ini").c_str(), nullptr);
    EXPECT_FALSE(PreparePluginSettings(Folder()));
    EXPECT_EQ(GetFileAttributesA(Plugin("plugin.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A killed session left its swap folders in the temporary folder and its save's temporary file beside
// the target, and no later start removed them. Start-up now removes what ended sessions recorded; what
// a running save or document holds stays.
class LeftoverStartTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &main;
        // The swap folders go to work while the records go under temp, so each can be counted
        // without the other.
        main.tempDirectorySetting = KRString((work.Path() + "\\").c_str());
    }
    void TearDown() override
    {
        // The leftover folder is set for the whole process; cleared here, it does not point later
        // tests to this test's temporary folder.
        KRWin32SetLeftoverFolder(nullptr);
        ShellTest::TearDown();
    }
    bool Start() { return StartLeftoverRecords(KRString(temp.Path().c_str())); }
    std::vector<std::string> Records() const { return temp.List("orvik2 leftovers\\*"); }

    ShellMainWindow main;
    TempFolder work;
};

// Two documents take the parts of two sessions. Both get a folder and a record, and only the one
// whose handles are closed counts as ended.
TEST_F(LeftoverStartTest, AStartRemovesTheSwapFoldersOfEndedSessionsOnly)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(S(KRWin32GetLeftoverFolder()), temp.Path() + "\\orvik2 leftovers");
    DocumentWindow killed;
    DocumentWindow running;
    ASSERT_TRUE(killed.EnsureWorkDirectory());
    ASSERT_TRUE(running.EnsureWorkDirectory());
    // Copied now, because the document's own path is emptied further down.
    const std::string killedFolder = S(killed.workDirectory);
    // A file inside makes the folder non-empty, so its removal has to include the contents.
    ASSERT_TRUE(TempFolder::WriteAll(killedFolder + "\\0000002a.dat", "swapped pixels"));
    EXPECT_EQ(Records().size(), 2u);
    // The session ends without cleaning up: its handles close, its files stay.
    killed.workDirectoryRecord.Leave();

    // The record of running is still held open, and that alone spares its folder: one record of
    // the two remains.
    ASSERT_TRUE(Start());
    EXPECT_FALSE(TempFolder::Exists(killedFolder));
    EXPECT_TRUE(TempFolder::Exists(S(running.workDirectory)));
    EXPECT_EQ(Records().size(), 1u);
    // The start has already removed this folder, so the document must no longer name it.
    killed.workDirectory.Empty();

    running.ClearDocument();
    EXPECT_TRUE(Records().empty()) << "a closed document's folder and record are gone";
    EXPECT_TRUE(work.List().empty());
}

TEST_F(LeftoverStartTest, ARunningSavesTemporaryFileStaysAndNoneIsLeftAfterIt)
{
    ASSERT_TRUE(Start());
    const std::string target = work.File("picture.hdi");
    // The round without commit comes first, so no finished picture.hdi lies in the folder when the
    // second round counts its files. A second file there would break the count of 1 and the use of
    // the first entry as the temporary file.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        HdiImageSaver saver;
        int32_t mode = 1, keepAlpha = 0, threshold = 0;
        ASSERT_GT(saver.Begin(target.c_str(), &mode, &keepAlpha, &threshold, ""), 0);
        ASSERT_TRUE(saver.SetInfo(8, 8, 1, 0xFFFFFFFF, nullptr, 0));
        ASSERT_EQ(work.List().size(), 1u);
        const std::string temporary = work.File(work.List()[0].c_str());
        EXPECT_EQ(Records().size(), 1u);
        // A start in the middle of the save: the save still holds its record, so its file must be
        // passed over.
        ASSERT_TRUE(Start());
        EXPECT_TRUE(TempFolder::Exists(temporary)) << "the save runs on";
        saver.Finish(commit);
        // Both outcomes must clear up: neither the temporary file nor its record remains, whether
        // the save is kept or dropped.
        EXPECT_FALSE(TempFolder::Exists(temporary));
        EXPECT_TRUE(Records().empty());
    }
}

} // namespace
