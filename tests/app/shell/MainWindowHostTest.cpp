/*
 * These tests drive the main window's host services (temp folder, image choice for plug-ins, help
 * page, web address) and the callback that lists open documents. The fixture swaps the global
 * AppShellExecute pointer for a recorder, so a launch ends up as an entry in one shared list
 * instead of starting a program. It also publishes its own window as theMainWindow, whose image
 * dialog is answered from a vector the test fills. The document list test builds a real MDI frame
 * and compares two enumerations of its child windows.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../canvas/CanvasFrameSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/shell/DocumentList.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "plugins/common/PluginInterface.h"

namespace {

// One launch the shell asked for.
struct Launch {
    bool hasOwner;
    std::string verb;
    std::string file;
    bool hasParameters;
    bool hasDirectory;
    int show;
};

// The recorder is a plain function with no fixture to write to, so it shares this static list with
// the tests. SetUp empties it, which keeps launches of one test out of the next.
std::vector<Launch>& Launches()
{
    static std::vector<Launch> list;
    return list;
}

// The strings are copied because the caller's pointers need not outlive the call. A null verb is
// kept as "(null)" to stay distinct from an empty one. The result is 33 because ShellExecute
// reports success with values above 32.
HINSTANCE RecordLaunch(HWND owner, const char* verb, const char* file, const char* parameters, const char* directory,
                       int show)
{
    Launches().push_back(
        {owner != nullptr, verb ? verb : "(null)", file ? file : "", parameters != nullptr, directory != nullptr, show});
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(33));
}

// The open dialog answers with the paths the test gives, or cancels when there are none.
class ChoosingMainWindow : public ShellMainWindow {
public:
    bool ChooseImagesForPlugin(KRArray<KRString>& paths, HWND, bool multiple) override
    {
        askedMultiple.push_back(multiple);
        paths.RemoveAll();
        for (const std::string& path : answer)
            paths.Add(KRString(path.c_str()));
        return !answer.empty();
    }
    std::vector<std::string> answer;
    std::vector<bool> askedMultiple;
};

class MainWindowHostTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Launches().clear();
        // The real pointer must be saved before it is replaced, or TearDown would put the recorder
        // back.
        savedShell = AppShellExecute;
        AppShellExecute = RecordLaunch;
        theMainWindow = &main;
    }
    void TearDown() override
    {
        AppShellExecute = savedShell;
        ShellTest::TearDown();
    }

    ChoosingMainWindow main;
    decltype(AppShellExecute) savedShell = nullptr;
};

TEST_F(MainWindowHostTest, TempDirectoryIsTheSettingOrTheSystemFolderWithItsBackslash)
{
    char system[MAX_PATH + 1] = {};
    // A result of 0 means failure. Stopping here also keeps the index strlen - 1 below from
    // falling before the array.
    ASSERT_GT(GetTempPathA(sizeof(system), system), 0u);
    EXPECT_EQ(S(main.GetTempDirectory()), system);
    EXPECT_EQ(system[std::strlen(system) - 1], '\\');

    main.tempDirectorySetting = "D:\\swap";
    EXPECT_EQ(S(main.GetTempDirectory()), "D:\\swap") << "a configured folder is given as stored";
}

// The plug-in reads the block up to its empty string: every path ends with a zero byte and one more
// follows; the memory is the plug-in's to free.
TEST_F(MainWindowHostTest, ChosenImagesReachThePluginAsOneZeroSeparatedBlock)
{
    struct Row {
        const char* name;
        bool multiple;
        std::vector<std::string> chosen;
        // Literals with inner zeros need their length spelled out, or the string would end at the
        // first zero. For p1 and p2 that is 2+1 + 2+1 + 1 = 7 bytes.
        std::string block; // empty: no buffer
    };
    const Row rows[] = {
        {"two files", true, {"p1", "p2"}, std::string("p1\0p2\0\0", 7)},
        {"one file", false, {"C:\\a\\b.hdi"}, std::string("C:\\a\\b.hdi\0\0", 12)},
        {"cancelled", true, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main.answer = row.chosen;
        // Clearing for each row lets the comparison below prove that the dialog was asked exactly
        // once, with this row's flag.
        main.askedMultiple.clear();
        PluginHostBuffer* buffer = main.SelectImagesForPlugin(nullptr, row.multiple);
        EXPECT_EQ(main.askedMultiple, std::vector<bool>{row.multiple});
        if (row.block.empty()) {
            EXPECT_EQ(buffer, nullptr);
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->a, static_cast<int>(row.chosen.size()));
        EXPECT_EQ(buffer->b, -1);
        ASSERT_NE(buffer->data, nullptr);
        EXPECT_EQ(GlobalSize(buffer->data), row.block.size()) << "exactly the block, nothing after it";
        EXPECT_EQ(std::string(static_cast<const char*>(buffer->data), row.block.size()), row.block);
        // The block and the structure are released separately: the block with GlobalFree, the
        // structure with delete. The block goes first because its pointer is stored in the
        // structure.
        GlobalFree(buffer->data);
        delete buffer;
    }
}

// The frame's stand-in dialogs choose nothing, so the real road ends without a buffer.
TEST_F(MainWindowHostTest, WithoutAChoiceTheDialogsGiveNoBuffer)
{
    // The fixture's window would answer from its vector, so a plain one is used to go through the
    // base class's own choice.
    ShellMainWindow plain;
    EXPECT_EQ(plain.SelectImagesForPlugin(nullptr, true), nullptr);
    EXPECT_EQ(plain.SelectImagesForPlugin(nullptr, false), nullptr);
}

// Help opens only the one page below the program's folder, with the open verb and nothing else.
TEST_F(MainWindowHostTest, HelpOpensOnlyAnExistingIndexPage)
{
    main.programDirectory = Folder();
    main.ShowHelp();
    EXPECT_TRUE(Launches().empty()) << "no help folder: nothing is launched";

    // "help" is appended without a separator, so programDirectory has to end with a backslash.
    const KRString helpFolder = main.programDirectory + "help";
    ASSERT_TRUE(CreateDirectoryA(helpFolder.GetData(), nullptr));
    const KRString page = helpFolder + "\\index.html";
    ASSERT_TRUE(CreateDirectoryA(page.GetData(), nullptr));
    main.ShowHelp();
    EXPECT_TRUE(Launches().empty()) << "a folder of that name is not a page";
    // The folder must go first, as CREATE_NEW fails while anything holds that name.
    ASSERT_TRUE(RemoveDirectoryA(page.GetData()));

    HANDLE file = CreateFileA(page.GetData(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file was opened with no sharing, so the handle is closed before ShowHelp looks at the
    // page. An empty file is enough.
    CloseHandle(file);
    main.ShowHelp();
    ASSERT_EQ(Launches().size(), 1u);
    const Launch& launch = Launches()[0];
    EXPECT_EQ(launch.file, S(main.programDirectory) + "help\\index.html");
    EXPECT_EQ(launch.verb, "open");
    EXPECT_FALSE(launch.hasOwner);
    EXPECT_FALSE(launch.hasParameters);
    EXPECT_FALSE(launch.hasDirectory);
    EXPECT_EQ(launch.show, SW_SHOWNORMAL);
    // The page is deleted before its folder because RemoveDirectoryA only removes an empty one.
    DeleteFileA(page.GetData());
    RemoveDirectoryA(helpFolder.GetData());
}

TEST_F(MainWindowHostTest, WebAddressIsHttpsOnTheBuiltInHostWithAPlainAnchorOnly)
{
    struct Row {
        const char* host;
        const char* anchor;
        const char* expected;
    };
    const Row rows[] = {
        {"h.test", "a_1", "https://h.test/orvik2/index.html#a_1"},
        {"h.test", nullptr, "https://h.test/orvik2/index.html"},
        {"h.test", "", "https://h.test/orvik2/index.html"},
        {"h.test", "Top-2", "https://h.test/orvik2/index.html#Top-2"},
        // Anything that could leave the fragment drops the anchor entirely.
        {"h.test", "a b", "https://h.test/orvik2/index.html"},
        {"h.test", "x\" & calc", "https://h.test/orvik2/index.html"},
        {"h.test", "a?b", "https://h.test/orvik2/index.html"},
        {"", "a_1", ""},
        {nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        // Building a std::string from a null pointer is undefined, so null hosts and anchors get a
        // printable substitute.
        SCOPED_TRACE(std::string(row.host ? row.host : "(null)") + " " + (row.anchor ? row.anchor : "(null)"));
        EXPECT_EQ(S(MainWindow::MakeWebPageAddress(row.host, row.anchor)), row.expected);
    }
}

TEST_F(MainWindowHostTest, ShippedProgramWithoutAHostOpensNoWebPage)
{
    main.OpenWebPage(nullptr);
    main.OpenWebPage("a_1");
    EXPECT_TRUE(Launches().empty());
}

// A window derived from the document class is not a document a plug-in could read.
class OtherDocument : public DocumentWindow {};

bool AddChild(TestMdiFrame& frame, KRWin32Window* window)
{
    auto* create = new KRWin32MDIDocumentCreateInfo;
    create->window = window;
    create->x = 10;
    create->y = 10;
    create->width = 200;
    create->height = 150;
    // A failed creation returns something other than the given window, which stops the test at its
    // assertion.
    return frame.CreateDocument(create) == window;
}

BOOL CALLBACK CollectOrder(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

TEST_F(MainWindowHostTest, DocumentListNamesEachDocumentInWindowOrderWithTheActiveOnesPosition)
{
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));

    auto* first = new DocumentWindow(GetModuleHandleW(nullptr));
    auto* other = new OtherDocument;
    auto* named = new DocumentWindow(GetModuleHandleW(nullptr));
    auto* last = new DocumentWindow(GetModuleHandleW(nullptr));
    named->filePath = "C:\\work\\plan.hdi";
    ASSERT_TRUE(AddChild(frame, first));
    ASSERT_TRUE(AddChild(frame, other));
    ASSERT_TRUE(AddChild(frame, named));
    ASSERT_TRUE(AddChild(frame, last));

    // The expected names follow the enumeration's own order of the documents.
    std::vector<HWND> order;
    // The order is read from the system instead of assumed from creation, since child windows are
    // enumerated by their stacking.
    EnumChildWindows(frame.GetControlHandle(), CollectOrder, reinterpret_cast<LPARAM>(&order));
    std::string expected;
    int expectedActive = -1;
    int position = 0;
    for (HWND child : order) {
        KRWin32Window* window = KRWin32Window::FromHandle(child);
        // Skipped windows, the derived document among them, do not advance the position.
        if (window != first && window != named && window != last)
            continue;
        if (window == named)
            expectedActive = position;
        // A document without a path is listed as 無題, and each name ends with a zero byte. If the
        // order were last, named, first, the active position would be 1 and the path would stand
        // between two 無題 entries.
        expected += (window == named ? std::string("C:\\work\\plan.hdi") : std::string("無題")) + '\0';
        position++;
    }
    ASSERT_EQ(position, 3);

    KRString names;
    DocumentList list;
    list.names = &names;
    list.active = named;
    EnumChildWindows(frame.GetControlHandle(), ListDocumentsProc, reinterpret_cast<LPARAM>(&list));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.activeIndex, expectedActive);
    // The length is passed explicitly because the names contain zero bytes, and a plain C string
    // would stop after the first.
    EXPECT_EQ(std::string(names.GetData(), names.GetLength()), expected);

    KRString none;
    DocumentList unmatched;
    unmatched.names = &none;
    // With three documents, 7 cannot be a real position, so any write to the field would show.
    unmatched.activeIndex = 7;
    EnumChildWindows(frame.GetControlHandle(), ListDocumentsProc, reinterpret_cast<LPARAM>(&unmatched));
    EXPECT_EQ(unmatched.activeIndex, 7) << "no active document met: the position stays";
}

} // namespace
