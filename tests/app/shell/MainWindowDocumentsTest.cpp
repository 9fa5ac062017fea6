#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/FileImageAccess.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

// The frame's client size set by the test, in place of a frame window.
class PlacingMainWindow : public ShellMainWindow {
public:
    void SetClientSize(int width, int height)
    {
        clientWidth = width;
        clientHeight = height;
    }
};

// One question of the save box: the text, caption, button ids and default the box was given.
struct SaveQuestion {
    std::string text;
    std::string caption;
    std::vector<int> ids;
    std::vector<std::string> labels;
    int defaultButton;
    int escapeId;
};

std::vector<SaveQuestion>& questions()
{
    static std::vector<SaveQuestion> list;
    return list;
}

// The answers the box gives, one per question, in order.
std::vector<int>& answers()
{
    static std::vector<int> list;
    return list;
}

int AnswerSaveBox(KRWin32Window*, bool, const char* text, const char* caption, int count, int defaultButton,
                  const char* const* labels, const int* ids, int escapeId)
{
    SaveQuestion question{text ? text : "", caption ? caption : "", {}, {}, defaultButton, escapeId};
    for (int i = 0; i < count && ids && labels; i++) {
        question.ids.push_back(ids[i]);
        question.labels.push_back(labels[i]);
    }
    questions().push_back(question);
    const size_t n = questions().size();
    return n <= answers().size() ? answers()[n - 1] : 2;
}

int saveDialogCalls = 0;

bool CancelSaveDialog(MainWindow*, DocumentWindow*, char*, int&, const char*, HWND)
{
    saveDialogCalls++;
    return false;
}

std::vector<std::string> Entries(const KRArray<KRString>& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.GetCount(); i++)
        entries.push_back(S(list[i]));
    return entries;
}

std::vector<std::string> MenuTexts(HMENU menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[MAX_PATH] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        texts.push_back(std::string(text) + "#" + std::to_string(GetMenuItemID(menu, i)));
    }
    return texts;
}

// A saver that notes how far a save came; it writes nothing.
class NotingSaver : public FileImageSaver {
public:
    KRString GetExtension() override { return KRString("ov2"); }
    int32_t Begin(const char*, int32_t*, int32_t*, int32_t*, const char*) override
    {
        begun++;
        return 0;
    }
    bool Finish(bool) override { return false; }
    int begun = 0;
};

class MainWindowDocumentsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        questions().clear();
        answers().clear();
        saveDialogCalls = 0;
        savedSaveDialog = AppSaveFileDialog;
        AppSaveFileDialog = CancelSaveDialog;
    }
    void TearDown() override
    {
        AppSaveFileDialog = savedSaveDialog;
        ShellTest::TearDown();
    }

    decltype(AppSaveFileDialog) savedSaveDialog = nullptr;
};

} // namespace

// A large document steps its zoom down until its window fits the frame; small ones keep 100 % but get
// the minimum window size. Each window cascades from the last until the next would leave the frame.
TEST_F(MainWindowDocumentsTest, PlacementLowersTheZoomAndCascades)
{
    struct Row {
        const char* name;
        int width, height, cascade;
        int zoomIndex, zoom, windowWidth, windowHeight, x, y, nextCascade;
    };
    const Row rows[] = {
        {"4000 x 3000 lowered to 25 %", 4000, 3000, 0, 1, 25, 1032, 782, 24, 48, 1},
        {"64 x 48 at the minimum size", 64, 48, 0, 4, 100, 128, 128, 24, 48, 1},
        {"the third window", 64, 48, 2, 4, 100, 128, 128, 120, 144, 3},
        {"past the frame back to the start", 1200, 700, 5, 4, 100, 1232, 732, 24, 48, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlacingMainWindow main;
        main.SetClientSize(1600, 1000);
        main.cascadeIndex = row.cascade;
        DocumentWindow document;
        document.width = row.width;
        document.height = row.height;
        KRWin32MDIDocumentCreateInfo info;
        info.window = &document;
        main.PlaceNewDocument(&info);
        EXPECT_EQ(document.zoomIndex, row.zoomIndex);
        EXPECT_EQ(document.zoom, row.zoom);
        EXPECT_EQ(info.width, row.windowWidth);
        EXPECT_EQ(info.height, row.windowHeight);
        EXPECT_EQ(info.x, row.x);
        EXPECT_EQ(info.y, row.y);
        EXPECT_EQ(main.cascadeIndex, row.nextCascade);
        info.window = nullptr;
    }
}

// Paths compare with letters folded: an entry again in another case moves to the front in its new
// case without a duplicate; an eleventh entry pushes out the oldest.
TEST_F(MainWindowDocumentsTest, RecentListsMoveKnownEntriesAndKeepTen)
{
    KRArray<KRString> list;
    for (int i = 0; i < 10; i++)
        AddToRecentList(list, KRString(("C:\\d\\f" + std::to_string(i) + ".ov2").c_str()));
    AddToRecentList(list, KRString("c:\\D\\F3.OV2"));
    std::vector<std::string> entries = Entries(list);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0], "c:\\D\\F3.OV2");
    EXPECT_EQ(entries[1], "C:\\d\\f9.ov2");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "C:\\d\\f3.ov2"), 0);
    EXPECT_EQ(entries[9], "C:\\d\\f0.ov2");

    AddToRecentList(list, KRString("C:\\d\\new.ov2"));
    entries = Entries(list);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0], "C:\\d\\new.ov2");
    EXPECT_EQ(entries[9], "C:\\d\\f1.ov2") << "the oldest, f0, went";

    ShellMainWindow main;
    main.AddRecentFile(KRString("C:\\pics\\a.ov2"), false);
    main.AddRecentFile(KRString("C:\\other\\b.ov2"), true);
    EXPECT_EQ(Entries(main.recentOpened), (std::vector<std::string>{"C:\\other\\b.ov2", "C:\\pics\\a.ov2"}));
    EXPECT_EQ(Entries(main.recentSaved), (std::vector<std::string>{"C:\\other\\b.ov2"}));
    EXPECT_EQ(Entries(main.recentFolders), (std::vector<std::string>{"C:\\other", "C:\\pics"}));
}

// The placeholder stays while the list is empty; entries replace it with ids from the first id, and
// the menu follows the list as it grows, changes and shrinks.
TEST_F(MainWindowDocumentsTest, RecentMenuFollowsTheList)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 32990, "(なし)");
    KRArray<KRString> list;
    EXPECT_FALSE(UpdateRecentMenu(menu, list, 32990, 160));
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"(なし)#32990"}));

    list.Add(KRString("C:\\a.ov2"));
    list.Add(KRString("C:\\b.ov2"));
    EXPECT_TRUE(UpdateRecentMenu(menu, list, 32990, 160));
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"C:\\a.ov2#160", "C:\\b.ov2#161"}));
    EXPECT_FALSE(UpdateRecentMenu(menu, list, 32990, 160)) << "nothing to change";

    AddToRecentList(list, KRString("C:\\b.ov2"));
    list.Add(KRString("C:\\c.ov2"));
    EXPECT_TRUE(UpdateRecentMenu(menu, list, 32990, 160));
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"C:\\b.ov2#160", "C:\\a.ov2#161", "C:\\c.ov2#162"}));

    list.RemoveAt(1, 2);
    EXPECT_TRUE(UpdateRecentMenu(menu, list, 32990, 160));
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"C:\\b.ov2#160"}));
    DestroyMenu(menu);
}

// A recent file that no longer reads is reported with message 3 naming it.
TEST_F(MainWindowDocumentsTest, RecentFileThatNoLongerReadsShowsMessageThree)
{
    ShellMainWindow main;
    const std::string gone = S(Folder()) + "gone.ov2";
    main.recentOpened.Add(KRString(gone.c_str()));
    main.OnCommand(nullptr, 160, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find(gone), std::string::npos) << boxes()[0].text;
    EXPECT_EQ(boxes()[0].caption, "エラー");
}

// The question names an untitled document "無題" and offers four buttons, the fourth the default.
// "名前を付けて保存する" whose dialog is cancelled asks again; only "保存しないで閉じる" lets a modified
// document go, and a box that could not be shown (-1) keeps it.
TEST_F(MainWindowDocumentsTest, ConfirmSaveAsksAgainUntilAnAnswerDecides)
{
    AppShowMessageBox = AnswerSaveBox;
    ShellMainWindow main;
    theMainWindow = &main;
    main.commands.Add(new FileProcess(32807));
    main.commands.Add(new FileProcess(32808));
    DocumentWindow document;
    document.modified = 1;

    answers() = {6, 7};
    EXPECT_TRUE(main.ConfirmSave(&document));
    ASSERT_EQ(questions().size(), 2u);
    EXPECT_EQ(saveDialogCalls, 1);
    const SaveQuestion& first = questions()[0];
    EXPECT_EQ(first.text, "内容が変更されています。\n\n無題\n");
    EXPECT_EQ(first.caption, "保存の確認");
    EXPECT_EQ(first.ids, (std::vector<int>{1, 6, 7, 2}));
    EXPECT_EQ(first.labels, (std::vector<std::string>{"上書き保存する", "名前を付けて保存する", "保存しないで閉じる",
                                                      "閉じるのを止める"}));
    EXPECT_EQ(first.defaultButton, 4);
    EXPECT_EQ(first.escapeId, 2);

    struct Row {
        int answer;
        bool closes;
    };
    const Row rows[] = {{2, false}, {-1, false}, {0, false}, {7, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        questions().clear();
        answers() = {row.answer};
        EXPECT_EQ(main.ConfirmSave(&document), row.closes);
        EXPECT_EQ(questions().size(), 1u);
    }

    document.filePath = KRString("C:\\pics\\x.ov2");
    questions().clear();
    answers() = {2};
    main.ConfirmSave(&document);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].text, "内容が変更されています。\n\nC:\\pics\\x.ov2\n");
    for (int i = 0; i < main.commands.GetCount(); i++)
        delete main.commands[i];
    main.commands.RemoveAll();
}

// Saving into a folder that is not there fails at once with message 4: the saver is not begun and
// the document is not rendered, so the user does not wait for a failure known from the start.
TEST_F(MainWindowDocumentsTest, SaveIntoAMissingFolderFailsBeforeAnyWork)
{
    DialogFrame main;
    NotingSaver saver;
    main.AddFormat(nullptr, &saver);
    DocumentWindow document;
    const std::string folder = S(Folder());
    const std::string rows[] = {folder + "missing\\out.ov2", folder + "missing\\deeper\\out.ov2",
                                folder + "missing\\"};
    for (const std::string& path : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(main.SaveDocument(&document, path.c_str(), -1), 4);
        EXPECT_EQ(saver.begun, 0);
        EXPECT_TRUE(main.toolWindowSwitches.empty()) << "the tool windows were switched off for nothing";
    }
    EXPECT_EQ(main.SaveDocument(&document, (folder + "out.ov2").c_str(), -1), 4);
    EXPECT_EQ(saver.begun, 1) << "a folder that is there reaches the saver";
    main.savers.RemoveAll();
}

namespace {

// A loader that refuses every file after being asked.
class RefusingLoader : public FileImageLoader {
public:
    KRString GetExtension() override { return KRString("ov2"); }
    int32_t Open(const char*, int32_t) override
    {
        opened++;
        return 0;
    }
    int opened = 0;
};

// Runs the function on a thread of its own and waits for it.
void RunOnOtherThread(std::function<void()> function)
{
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* argument) -> DWORD {
            (*static_cast<std::function<void()>*>(argument))();
            return 0;
        },
        &function, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

// A batch worker loads and saves through the same functions as the user-interface thread, but the
// frame's tool windows belong to that thread: from another thread they are left as they are (they
// were switched off and on again from the worker, which waits on the busy user-interface thread).
TEST_F(MainWindowDocumentsTest, LoadsAndSavesOffTheUserInterfaceThreadLeaveTheWindowsAlone)
{
    DialogFrame main;
    RefusingLoader loader;
    NotingSaver saver;
    main.AddFormat(&loader, &saver);
    DocumentWindow document;
    const std::string path = S(Folder()) + "picture.ov2";
    RunOnOtherThread([&] {
        int code = -1;
        EXPECT_EQ(main.LoadDocument(code, path.c_str(), -1, true), nullptr);
        EXPECT_EQ(main.SaveDocument(&document, path.c_str(), -1), 4);
    });
    EXPECT_EQ(loader.opened, 1);
    EXPECT_EQ(saver.begun, 1);
    EXPECT_TRUE(main.toolWindowSwitches.empty());

    int code = -1;
    EXPECT_EQ(main.LoadDocument(code, path.c_str(), -1, true), nullptr);
    EXPECT_EQ(main.toolWindowSwitches, (std::vector<bool>{false, true})) << "on its own thread the frame goes quiet";
    main.savers.RemoveAll();
    main.loaders.RemoveAll();
}
