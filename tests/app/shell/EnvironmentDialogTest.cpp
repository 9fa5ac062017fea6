/*
 * Drives the modal environment dialog with scripts and checks which settings, notices and message
 * boxes result. A test sets the main window's fields, creates a script for the dialog's title, and
 * only then runs the dialog, because the script has to be waiting when it opens. The folder and
 * colour pickers are reached through function pointers, which the fixture replaces with stubs and
 * later restores. The stubs share file-level variables with the tests, and set-up clears their
 * logs.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../DialogScript.h"
#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/shell/DialogColour.h"
#include "app/shell/EnvironmentDialog.h"
#include "app/shell/FileCreateDialog.h"
#include "foundation/core/KRWin32FileSystem.h"

namespace {

// The main window of the environment tests: the documents are the test's, and the broadcasts and
// memory requests are noted.
class EnvironmentMainWindow : public ShellMainWindow {
public:
    // The code is noted first and the notice then goes on to the base class, so listening does not
    // replace the normal handling.
    void NotifyDocuments(const DocumentNotice& notice) override
    {
        notices.push_back(notice.code);
        ShellMainWindow::NotifyDocuments(notice);
    }
    // Only forced requests are counted; an unforced one gets the same answer and leaves no trace.
    bool ReduceMemory(bool force) override
    {
        memoryRequests += force ? 1 : 0;
        return true;
    }
    std::vector<int> notices;
    int memoryRequests = 0;
};

std::vector<std::string> browsedFrom;
// Null plays a user who cancels the folder dialog; the starting folder is logged even then.
const char* browseAnswer = nullptr;

bool AnswerBrowse(HWND, const char* initial, char* folder)
{
    browsedFrom.push_back(initial);
    if (!browseAnswer)
        return false;
    // Copies at most MAX_PATH - 1 bytes and a terminator, so the caller's buffer must hold
    // MAX_PATH bytes.
    lstrcpynA(folder, browseAnswer, MAX_PATH);
    return true;
}

// A COLORREF keeps red in its lowest byte, so this value is 0x00563412, while the settings are
// expected to hold 0x123456: the dialogs have to swap red and blue.
COLORREF chosenColour = RGB(0x12, 0x34, 0x56);
std::vector<COLORREF> customSeen;

BOOL AnswerColour(CHOOSECOLORA* choose)
{
    // Slot 3 is read before it is overwritten, so each call logs what the previous user of the
    // table left there.
    customSeen.push_back(choose->lpCustColors[3]);
    choose->lpCustColors[3] = RGB(9, 8, 7);
    choose->rgbResult = chosenColour;
    return TRUE;
}

class EnvironmentDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &main;
        main.documents = {&first, &second};
        main.undoLevels = 30;
        main.memoryLimitMB = 512;
        main.memoryMaxMB = 4096;
        main.gridWidth = 16;
        main.gridHeight = 16;
        // The top byte, 0x3F, is the opacity that a newly chosen colour must not disturb.
        main.gridColor = 0x3FFF0000;
        main.tempDirectorySetting = Folder();
        savedBrowse = AppBrowseForFolder;
        savedColour = AppChooseColor;
        AppBrowseForFolder = AnswerBrowse;
        AppChooseColor = AnswerColour;
        browsedFrom.clear();
        customSeen.clear();
        browseAnswer = nullptr;
    }
    void TearDown() override
    {
        AppBrowseForFolder = savedBrowse;
        AppChooseColor = savedColour;
        // The colour stub writes to this slot of a table that outlives the test, so the value the
        // last test expects to find is put back.
        GetSharedCustomColours()[3] = 0xFF00FF;
        ShellTest::TearDown();
    }
    static std::string SystemTemp() { return S(KRWin32QueryPath(::GetTempDirectory)); }

    EnvironmentMainWindow main;
    DocumentWindow first;
    DocumentWindow second;
    decltype(AppBrowseForFolder) savedBrowse = nullptr;
    decltype(AppChooseColor) savedColour = nullptr;
};

TEST_F(EnvironmentDialogTest, AFolderThatDoesNotExistKeepsTheDialogOpenAndCancelChangesNothing)
{
    bool openAfterOk = false;
    DialogScript script(L"環境設定", [&](DialogScript& d) {
        d.SetText(EnvironmentDialog::kUndoLevelsId, "50");
        d.SetText(EnvironmentDialog::kFolderId, (temp.Path() + "\\missing").c_str());
        d.Ok();
        // Has to be read inside the script: once the command returns, the dialog is closed in
        // either case. The cancel that follows is what lets the modal run end.
        openAfterOk = d.IsOpen();
        d.Cancel();
    });
    FileProcess command(32931);
    EXPECT_EQ(command.Execute(nullptr), -1);
    ASSERT_TRUE(script.Ran());
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              "存在するパスを指定してください。\nシステムの一時ディレクトリを使用する場合は空白にしてください。");
    EXPECT_EQ(boxes()[0].caption, "エラー");
    // The 50 was typed before the same OK, so a refused folder must hold back the other fields
    // too.
    EXPECT_EQ(main.undoLevels, 30);
    EXPECT_EQ(S(main.tempDirectorySetting), S(Folder()));
    EXPECT_TRUE(main.notices.empty());
}

// The system temporary folder, in any letter case, is stored as no setting; another folder is kept
// with a final backslash; an empty box is no setting.
TEST_F(EnvironmentDialogTest, TheFolderIsStoredAsAFullPathOrAsNoSetting)
{
    std::string lowered = SystemTemp();
    // Lowers ASCII letters only, giving a path that differs from the system's in case alone.
    for (char& c : lowered)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    struct Row {
        std::string typed;
        std::string stored;
    };
    const Row rows[] = {
        {lowered, ""},
        {temp.Path(), temp.Path() + "\\"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Set afresh for each row, so that an empty result proves the dialog cleared the setting
        // and did not just find it empty.
        main.tempDirectorySetting = KRString("C:\\old\\");
        std::string shown;
        DialogScript script(L"環境設定", [&](DialogScript& d) {
            shown = d.Text(EnvironmentDialog::kFolderId);
            d.SetText(EnvironmentDialog::kFolderId, row.typed.c_str());
            d.Ok();
        });
        EXPECT_TRUE(EnvironmentDialog::Run(&main));
        EXPECT_EQ(shown, "C:\\old\\");
        EXPECT_EQ(S(main.tempDirectorySetting), row.stored);
    }
    // Relies on the last row above having left the setting empty.
    std::string shown;
    DialogScript script(L"環境設定", [&](DialogScript& d) {
        shown = d.Text(EnvironmentDialog::kFolderId);
        d.Cancel();
    });
    EXPECT_FALSE(EnvironmentDialog::Run(&main));
    EXPECT_EQ(shown, SystemTemp()) << "no setting shows the system's folder";
}

TEST_F(EnvironmentDialogTest, NewUndoLevelsReachEveryOpenDocument)
{
    // Both histories start at the old limit, so a 12 in them can only have come from the dialog.
    first.history.SetLimit(30);
    second.history.SetLimit(30);
    DialogScript script(L"環境設定", [](DialogScript& d) {
        d.SetText(EnvironmentDialog::kUndoLevelsId, "12");
        d.SetText(EnvironmentDialog::kMemoryId, "1024");
        d.Ok();
    });
    EXPECT_TRUE(EnvironmentDialog::Run(&main));
    EXPECT_EQ(main.undoLevels, 12);
    EXPECT_EQ(first.history.limit, 12);
    EXPECT_EQ(second.history.limit, 12);
    EXPECT_EQ(main.memoryLimitMB, 1024);
    EXPECT_EQ(main.memoryRequests, 1);
    // Code 0, the one a visible grid causes in the grid test, must be absent here.
    EXPECT_EQ(main.notices, std::vector<int>{1}) << "the grid did not change: no redraw";
}

// A new memory setting reached only the memory routine's budget: the heap kept the limit it was made
// with until a restart, so a lowered setting was passed by gigabytes.
TEST_F(EnvironmentDialogTest, ANewMemorySettingMovesTheHeapsLimitAtOnce)
{
    MainHeap heap(static_cast<int64_t>(main.memoryLimitMB) * kHeapBytesPerSettingMB);
    main.heap = &heap;
    // These 80 MB stay allocated through both passes. With 32 MB more the heap needs 112 MB, which
    // is over the 96 MB that a setting of 64 allows and well under what 1024 allows.
    void* held = heap.Alloc(80 << 20);
    ASSERT_NE(held, nullptr);
    for (int megabytes : {64, 1024}) {
        SCOPED_TRACE(megabytes);
        DialogScript script(L"環境設定", [megabytes](DialogScript& d) {
            d.SetText(EnvironmentDialog::kMemoryId, std::to_string(megabytes).c_str());
            d.Ok();
        });
        EXPECT_TRUE(EnvironmentDialog::Run(&main));
        EXPECT_EQ(main.memoryLimitMB, megabytes);
        EXPECT_EQ(heap.GetLimit(), static_cast<int64_t>(megabytes) * kHeapBytesPerSettingMB);
        void* more = heap.Alloc(32 << 20);
        EXPECT_EQ(more != nullptr, megabytes == 1024) << "64 MB of setting hold 96 MB of pixels";
        // In the 64 pass this hands null to Free.
        heap.Free(more);
    }
    EXPECT_EQ(main.memoryRequests, 2);
    // The block goes back before the heap ends, and the window, which outlives this local heap,
    // must let go of it.
    heap.Free(held);
    main.heap = nullptr;
}

// A grid change redraws the documents only while the grid is shown; the colour keeps the setting's
// own opacity in its top byte.
TEST_F(EnvironmentDialogTest, GridChangesRedrawOnlyWhileTheGridIsShown)
{
    for (int visible : {0, 1}) {
        SCOPED_TRACE(visible);
        main.gridVisible = uint8_t(visible);
        // The previous pass stored the picked colour, so the starting colour is restored for this
        // one.
        main.gridColor = 0x3FFF0000;
        main.notices.clear();
        uint32_t buttonShown = 0;
        DialogScript script(L"環境設定", [&](DialogScript& d) {
            buttonShown = d.ButtonColour(EnvironmentDialog::kGridColourId);
            d.Click(EnvironmentDialog::kGridColourId);
            d.Ok();
        });
        EXPECT_TRUE(EnvironmentDialog::Run(&main));
        EXPECT_EQ(buttonShown, 0xFFFF0000u) << "shown opaque";
        // The picked 123456 replaces the lower three bytes and 0x3F stays on top.
        EXPECT_EQ(main.gridColor, 0x3F123456u);
        EXPECT_EQ(main.notices, visible ? std::vector<int>{0} : std::vector<int>{});
    }
}

// The browse button starts the folder dialog at the box's text cut to 259 bytes, never inside a
// double-byte character, and puts the chosen folder into the box.
TEST_F(EnvironmentDialogTest, BrowseStartsAtTheBoxAndFillsItIn)
{
    const std::string head(258, 'a');
    // A cut at 259 bytes would keep the lead byte 0x83 without its second byte, so the whole
    // character must go and the 258 letters remain.
    const std::string typed = head + "\x83\x41"; // 260 bytes ending in one double-byte character
    browseAnswer = "D:\\swap";
    std::string after;
    DialogScript script(L"環境設定", [&](DialogScript& d) {
        d.SetText(EnvironmentDialog::kFolderId, typed.c_str());
        d.Click(EnvironmentDialog::kBrowseId);
        // Read before the cancel, while the box still exists.
        after = d.Text(EnvironmentDialog::kFolderId);
        d.Cancel();
    });
    EXPECT_FALSE(EnvironmentDialog::Run(&main));
    ASSERT_EQ(browsedFrom.size(), 1u);
    EXPECT_EQ(browsedFrom[0], head);
    EXPECT_EQ(after, "D:\\swap");
}

// The new-document and environment dialogs share the colour routine and its custom colours.
TEST_F(EnvironmentDialogTest, NewDocumentColourButtonSharesTheCustomColours)
{
    // The top byte starts at 0 and is expected as 0xFF afterwards: a canvas colour becomes opaque,
    // where the grid colour keeps its own opacity.
    main.newCanvasColor = 0x00FFFFFF;
    {
        // The inner block ends this script before the one for the second dialog is made.
        DialogScript script(L"新規作成", [](DialogScript& d) {
            d.Click(FileCreateDialog::kColourId);
            d.Ok();
        });
        EXPECT_TRUE(FileCreateDialog::Run(&main));
    }
    EXPECT_EQ(main.newCanvasColor, 0xFF123456u);
    DialogScript script(L"環境設定", [](DialogScript& d) {
        d.Click(EnvironmentDialog::kGridColourId);
        d.Cancel();
    });
    EXPECT_FALSE(EnvironmentDialog::Run(&main));
    ASSERT_EQ(customSeen.size(), 2u);
    EXPECT_EQ(customSeen[0], 0xFF00FFu);
    // The second dialog finds the colour that the stub stored during the first, which proves that
    // both pass the same table.
    EXPECT_EQ(customSeen[1], RGB(9, 8, 7));
    EXPECT_EQ(main.gridColor, 0x3FFF0000u) << "cancelled";
}

} // namespace
