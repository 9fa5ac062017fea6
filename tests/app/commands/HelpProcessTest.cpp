/*
 * Checks the help commands' names, category and results, and what they pass to the shell or the
 * main window. The fixture swaps the global AppShellExecute for a recorder, so a test runs a
 * command and then reads the launches from a shared list instead of opening a program. The list
 * outlives a single test, so SetUp empties it, and TearDown puts the saved function back. The
 * dispatch test stands apart from the fixture and installs its own main window, which notes the
 * version box's dialog id.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/shell/AppSeams.h"

namespace {

struct Launch {
    std::string verb;
    std::string file;
    int show;
};

std::vector<Launch>& Launches()
{
    static std::vector<Launch> list;
    return list;
}

// Returns 33 because ShellExecute reports success with a value above 32, so the caller sees a
// launch that worked.
HINSTANCE RecordLaunch(HWND, const char* verb, const char* file, const char*, const char*, int show)
{
    // A std::string must not be built from a null pointer; a null verb is kept as "(null)" so that
    // it stays distinct from an explicit "open".
    Launches().push_back({verb ? verb : "(null)", file ? file : "", show});
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
}

std::string Text(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// The frame's version box noted instead of shown.
class AboutMainWindow : public FakeMainWindow {
public:
    int ShowAbout(int dialogId, int, int, int) override
    {
        aboutBoxes.push_back(dialogId);
        return IDOK;
    }
    std::vector<int> aboutBoxes;
};

class HelpProcessTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        Launches().clear();
        savedShell = AppShellExecute;
        AppShellExecute = RecordLaunch;
    }
    void TearDown() override
    {
        AppShellExecute = savedShell;
        AppTest::TearDown();
    }
    decltype(AppShellExecute) savedShell = nullptr;
};

TEST_F(HelpProcessTest, NamesAndCategory)
{
    // The unknown id 4711 gets an empty name but still reports category 9 and its name.
    const struct {
        int id;
        const char* name;
    } rows[] = {{33007, "ヘルプを表示"}, {33008, "サイトを表示"}, {104, "バージョン"}, {4711, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HelpProcess process(row.id);
        EXPECT_EQ(Text(process.GetName()), row.name);
        EXPECT_EQ(process.GetCategory(), 9);
        EXPECT_EQ(Text(process.GetCategoryName()), "ヘルプ");
    }
}

// The pages open in other programs whatever the document; the version box is left to the frame.
TEST_F(HelpProcessTest, ResultsWithAndWithoutADocument)
{
    DocumentWindow document;
    for (DocumentWindow* target : {static_cast<DocumentWindow*>(nullptr), &document}) {
        SCOPED_TRACE(target ? "document" : "none");
        EXPECT_EQ(HelpProcess(33007).Execute(target), -1);
        EXPECT_EQ(HelpProcess(33008).Execute(target), -1);
        EXPECT_EQ(HelpProcess(104).Execute(target), -4);
        EXPECT_EQ(HelpProcess(4711).Execute(target), -1);
    }
    EXPECT_TRUE(Launches().empty()) << "no help page and no web host: nothing is launched";
}

TEST_F(HelpProcessTest, HelpHandsTheShellOnlyTheIndexPageBelowTheProgram)
{
    // The program directory ends in a backslash here, while the expected page path is built from
    // the bare folder.
    main.programDirectory = KRString((temp.Path() + "\\").c_str());
    const std::string folder = temp.Path() + "\\help";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string page = folder + "\\index.html";
    HANDLE file = CreateFileA(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file was opened with share mode 0, so another open would fail until this handle is
    // closed.
    CloseHandle(file);

    EXPECT_EQ(HelpProcess(33007).Execute(nullptr), -1);
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].file, page);
    EXPECT_EQ(Launches()[0].verb, "open");
    EXPECT_EQ(Launches()[0].show, SW_SHOWNORMAL);
    // The page goes first, since RemoveDirectory removes only an empty folder.
    DeleteFileA(page.c_str());
    RemoveDirectoryA(folder.c_str());
}

// 104 reaches the frame's own handling, which shows the version box (dialog 103), with no document.
TEST(HelpDispatchTest, VersionCommandShowsTheFramesVersionBoxWithoutADocument)
{
    AboutMainWindow main;
    theMainWindow = &main;
    main.commands.Add(new HelpProcess(104));
    EXPECT_EQ(main.OnCommand(nullptr, 104, 0), 0);
    EXPECT_EQ(main.aboutBoxes, std::vector<int>{103});
    // The command is deleted through the list while its pointer is still there, and the global is
    // cleared before the local window goes out of scope.
    delete main.commands[0];
    main.commands.RemoveAll();
    theMainWindow = nullptr;
}

} // namespace
