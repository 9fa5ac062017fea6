/*
 * Drives the frame's file dialogs, the filters built from its format lists, the search for an open
 * document by path and the two batch lists, with no system dialog or message box on screen. The
 * fixture puts scripted functions in place of the dialog runner and the message box. A test queues
 * answers, calls the frame, then compares what the scripted functions logged. Queues and logs are
 * static because those functions are static and have no fixture to reach, so SetUp empties them
 * before each test. SetUp registers hdi before ov2, and the expected filter indexes and positions
 * depend on that order.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../foundation/ui/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/Ov2Image.h"
#include "foundation/core/KRWin32FileDialog.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

// Keeps the two pointers without copying the text, so the strings must outlive the loader; the
// tests pass literals.
class PluginLoader : public FileImageLoader {
public:
    PluginLoader(const char* name, const char* list) : name(name), list(list) {}
    KRString GetDescription() override { return KRString(name); }
    KRString GetExtension() override { return KRString(list); }
    const char* name;
    const char* list;
};

// The batch flag is what decides whether GetBatchSaverList names this saver; the dialogs in these
// tests never depend on it.
class PluginSaver : public FileImageSaver {
public:
    PluginSaver(const char* name, const char* list, bool batch) : name(name), list(list), batch(batch) {}
    KRString GetDescription() override { return KRString(name); }
    KRString GetExtension() override { return KRString(list); }
    bool IsBatchEnabled() override { return batch; }
    const char* name;
    const char* list;
    bool batch;
};

// What one run of the system file dialog was given, and what the script answers.
struct DialogCall {
    bool save;
    HWND owner;
    std::string filter; // up to and including the closing empty string
    DWORD filterIndex;
    // The text in the path buffer when the dialog opened, up to the first NUL, so it shows which
    // name the user would find already entered.
    std::string file;
    DWORD fileSize;
    std::string folder;
    std::string title;
    bool defaultExtension;
    DWORD flags;
    LPOFNHOOKPROC hook;
    // Copied out while the dialog runs, so the test can still compare the list after the frame's
    // call has returned.
    std::vector<std::string> hookExtensions;
    // True when the last switch the frame had recorded at that moment was "off"; the later switch
    // back on is checked through toolWindowSwitches.
    bool toolWindowsDisabled;
};

struct DialogAnswer {
    bool ok;
    // Counts from 1 as OPENFILENAME does, so a list position is this value minus 1. With ok false
    // it is never handed back.
    DWORD filterIndex;
    std::string file; // may hold NULs: the multiple-selection form
};

struct BoxCall {
    std::string text;
    std::string caption;
    // Holds the button set the caller asked for, such as kKRMsgBoxYesNo, and not necessarily a
    // number of buttons.
    int count;
    int defaultButton;
};

// Copies a text with embedded NULs up to the first pair of NULs and leaves that pair out. The
// literal must therefore end in a written \0, which forms the pair with the compiler's own
// terminator: "C:\\p\0b.ov2\0" gives the ten bytes of folder, NUL and name. With only one NUL at
// the end the loop would read past the literal.
std::string MultiString(const char* text)
{
    std::string bytes;
    for (const char* p = text; p[0] || p[1]; p++)
        bytes.push_back(*p);
    return bytes;
}

class FileDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        calls().clear();
        answers().clear();
        boxCalls().clear();
        boxAnswers().clear();
        // The scripted dialog is static and finds the running test's frame only through this
        // pointer.
        current() = &main;
        theMainWindow = &main;
        // The real runner must be saved before the next line replaces it, or TearDown would put
        // the script back.
        savedDialog = AppRunFileDialog;
        AppRunFileDialog = ScriptedDialog;
        AppShowMessageBox = ScriptedBox;
        // Gives hdi position 0 and filter index 1, ov2 position 1 and filter index 2; the entry
        // for all images then follows as 3.
        main.AddFormat(&hdiLoader, &hdiSaver);
        main.AddFormat(&ov2Loader, &ov2Saver);
    }
    void TearDown() override
    {
        if (main.GetHandle() && IsWindow(main.GetHandle()))
            DestroyWindow(main.GetHandle());
        PumpMessages();
        // The loaders and savers are fixture members declared after main, so they are destroyed
        // before it. Emptying the lists here keeps main from holding pointers to them when its own
        // turn comes.
        main.loaders.RemoveAll();
        main.savers.RemoveAll();
        AppRunFileDialog = savedDialog;
        current() = nullptr;
        ShellTest::TearDown();
    }

    // Only tests that need real window handles or open documents call this; the others use the
    // frame without a window.
    bool StartFrame()
    {
        return ShowDialogFrame(main, info);
    }
    // Needs a started frame. The path is set before the window is created, and an empty one stands
    // for a document that has no file yet. The result is null unless the frame hands back this
    // very window.
    DocumentWindow* OpenDocument(const std::string& path)
    {
        auto* document = new DocumentWindow(GetModuleHandleW(nullptr));
        document->filePath = path.c_str();
        auto* create = new KRWin32MDIDocumentCreateInfo;
        create->window = document;
        create->width = 200;
        create->height = 200;
        return main.CreateDocument(create) == document ? document : nullptr;
    }

    static std::vector<DialogCall>& calls()
    {
        static std::vector<DialogCall> list;
        return list;
    }
    static std::vector<DialogAnswer>& answers()
    {
        static std::vector<DialogAnswer> list;
        return list;
    }
    static std::vector<BoxCall>& boxCalls()
    {
        static std::vector<BoxCall> list;
        return list;
    }
    static std::vector<int>& boxAnswers()
    {
        static std::vector<int> list;
        return list;
    }
    // Returns the pointer by reference so that SetUp and TearDown can assign through the call.
    static DialogFrame*& current()
    {
        static DialogFrame* frame = nullptr;
        return frame;
    }

    DialogFrame main;
    HdiImageLoader hdiLoader;
    HdiImageSaver hdiSaver;
    Ov2ImageLoader ov2Loader;
    Ov2ImageSaver ov2Saver;
    KRWin32MDIWindowCreateInfo info;

private:
    // Records the dialog as the user would meet it, then answers from the script; an exhausted script
    // cancels, so a dialog that keeps coming back cannot hang the test.
    static bool ScriptedDialog(OPENFILENAMEA* ofn, bool save)
    {
        DialogCall call = {};
        call.save = save;
        call.owner = ofn->hwndOwner;
        const char* f = ofn->lpstrFilter;
        if (f) {
            // A filter ends at two NULs in a row, so the scan looks at pairs. "A\0*.a\0\0" stops
            // with n at 5, and n + 2 copies all 7 bytes, the same length sizeof gives for a
            // literal that ends in a written \0. An entry with an empty pattern would end the scan
            // early; the test with such a loader reads GetOpenFilter directly instead.
            size_t n = 0;
            while (f[n] || f[n + 1])
                n++;
            call.filter.assign(f, n + 2);
        }
        call.filterIndex = ofn->nFilterIndex;
        call.file = ofn->lpstrFile ? ofn->lpstrFile : "";
        call.fileSize = ofn->nMaxFile;
        call.folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
        call.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
        call.defaultExtension = ofn->lpstrDefExt != nullptr;
        call.flags = ofn->Flags;
        call.hook = ofn->lpfnHook;
        // Any non-zero value is taken for a pointer to an extension list, so a dialog run through
        // this script must pass such a list or zero.
        if (const auto* list = reinterpret_cast<const KRArray<KRString, KRString>*>(ofn->lCustData)) {
            for (int i = 0; i < list->GetCount(); i++)
                call.hookExtensions.push_back(S((*list)[i]));
        }
        const std::vector<bool>& switches = current()->toolWindowSwitches;
        call.toolWindowsDisabled = !switches.empty() && !switches.back();
        // Logged before the script is consulted, so a cancelled run counts as well: one queued
        // answer followed by a cancel from the empty script gives two calls.
        calls().push_back(call);
        if (answers().empty())
            return false;
        const DialogAnswer answer = answers().front();
        answers().erase(answers().begin());
        if (!answer.ok)
            return false;
        // Only an accepted dialog writes to the structure. A cancelled one leaves index and buffer
        // as they came, which is what the tests for cancelling rely on.
        ofn->nFilterIndex = answer.filterIndex;
        // Clearing the whole buffer first supplies the NULs that end the answer, including the
        // pair needed after several names. The copy has no length check, so a queued answer must
        // be at least two bytes shorter than nMaxFile.
        std::memset(ofn->lpstrFile, 0, ofn->nMaxFile);
        std::memcpy(ofn->lpstrFile, answer.file.data(), answer.file.size());
        return true;
    }
    static int ScriptedBox(KRWin32Window*, bool, const char* text, const char* caption, int count, int defaultButton,
                           const char* const*, const int*, int)
    {
        boxCalls().push_back({text ? text : "", caption ? caption : "", count, defaultButton});
        // An empty script answers as a box that could not be shown, so a question nobody expected
        // is never taken for a yes.
        if (boxAnswers().empty())
            return -1;
        const int answer = boxAnswers().front();
        boxAnswers().erase(boxAnswers().begin());
        return answer;
    }

    decltype(AppRunFileDialog) savedDialog = nullptr;
};

// The written \0 at the end and the literal's own terminator make the closing pair, and sizeof
// counts both. Comparisons made with sizeof therefore check the terminators too, which a
// comparison of C strings would miss after the first entry.
const char kBuiltInOpenFilter[] = "ハルドイメージファイル(*.hdi)\0*.hdi\0オルビク２ファイル(*.ov2)\0*.ov2\0"
                                  "全ての画像\0*.hdi;*.ov2\0";

} // namespace

TEST_F(FileDialogTest, OpenFilterOfTheBuiltInFormatsByteForByte)
{
    int count = -1;
    const KRString filter = main.GetOpenFilter(count);
    // The count covers the loaders only: two here, although the filter has a third entry for all
    // images.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(S(filter), std::string(kBuiltInOpenFilter, sizeof(kBuiltInOpenFilter)));
}

// A second spelling of a loader's extension is offered under its own entry, not under all images; a
// loader without extensions still has its entry and leaves the later loaders in the all-images list.
TEST_F(FileDialogTest, AllImagesTakesTheFirstExtensionOfEachLoader)
{
    // Empty tokens are dropped, so this list becomes "*.jpg;*.jpeg" in the loader's own entry and
    // adds only "*.jpg" to the one for all images.
    PluginLoader jpeg("JPEG", ";jpg;;jpeg");
    // Nothing is left of this list after splitting, so the entry reads "Odd()" with an empty
    // pattern. It still counts, since leaving it out would shift the filter index of every loader
    // behind it.
    PluginLoader odd("Odd", ";;");
    PluginLoader png("PNG", "png");
    main.AddFormat(&jpeg, nullptr);
    main.AddFormat(&odd, nullptr);
    main.AddFormat(&png, nullptr);
    int count = 0;
    const KRString filter = main.GetOpenFilter(count);
    EXPECT_EQ(count, 5);
    const char expected[] = "ハルドイメージファイル(*.hdi)\0*.hdi\0オルビク２ファイル(*.ov2)\0*.ov2\0"
                            "JPEG(*.jpg;*.jpeg)\0*.jpg;*.jpeg\0Odd()\0\0PNG(*.png)\0*.png\0"
                            "全ての画像\0*.hdi;*.ov2;*.jpg;*.png\0";
    EXPECT_EQ(S(filter), std::string(expected, sizeof(expected)));
}

TEST_F(FileDialogTest, WithoutFormatsNoDialogIsShown)
{
    main.loaders.RemoveAll();
    main.savers.RemoveAll();
    int count = -1;
    EXPECT_TRUE(main.GetOpenFilter(count).IsEmpty());
    EXPECT_EQ(count, 0);
    char path[MAX_PATH] = "a.ov2";
    int index = -1;
    KRArray<KRString> paths;
    // An old entry shows that the list is emptied even when the call gives up before any dialog.
    paths.Add(KRString("stale"));
    EXPECT_FALSE(main.OpenFileDialog(path, index, nullptr, nullptr));
    EXPECT_FALSE(main.OpenFilesDialog(paths, index, nullptr, nullptr));
    EXPECT_EQ(paths.GetCount(), 0);
    EXPECT_FALSE(main.SaveFileDialog(nullptr, path, index, nullptr, nullptr));
    // All three calls must return before they reach the runner; a false result alone could also
    // come from the script cancelling.
    EXPECT_TRUE(calls().empty());
}

TEST_F(FileDialogTest, OpenDialogPreselectsAndReportsTheLoaderEntry)
{
    struct Row {
        const char* name;
        // A position in the loader list, or -1 for all images.
        int loaderIn;
        DWORD preselected;
        DialogAnswer answer;
        bool chosen;
        int loaderOut;
    };
    // Going in, a position becomes position + 1 and anything outside the list becomes 3, the entry
    // for all images. Coming out, 3 becomes -1 and any other index loses 1, so an answer of 2
    // gives loader 1. A cancelled dialog leaves the caller's loader alone.
    const Row rows[] = {
        {"all images in, all images out", -1, 3, {true, 3, "C:\\p\\a.ov2"}, true, -1},
        {"all images in, ov2 chosen", -1, 3, {true, 2, "C:\\p\\a.ov2"}, true, 1},
        {"hdi in, hdi out", 0, 1, {true, 1, "C:\\p\\a.hdi"}, true, 0},
        {"a position past the list preselects all images", 5, 3, {true, 1, "C:\\p\\a.hdi"}, true, 0},
        {"cancelled", 1, 2, {false, 0, ""}, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls().clear();
        // All rows share one frame, so the switches of the row before must go, or the exact
        // comparison with off and on would fail.
        main.toolWindowSwitches.clear();
        answers() = {row.answer};
        char path[MAX_PATH] = "start.ov2";
        int loader = row.loaderIn;
        EXPECT_EQ(main.OpenFileDialog(path, loader, "C:\\p", nullptr), row.chosen);
        EXPECT_EQ(loader, row.loaderOut);
        ASSERT_EQ(calls().size(), 1u);
        const DialogCall& call = calls()[0];
        EXPECT_FALSE(call.save);
        EXPECT_EQ(call.filterIndex, row.preselected);
        EXPECT_EQ(call.filter, std::string(kBuiltInOpenFilter, sizeof(kBuiltInOpenFilter)));
        EXPECT_EQ(call.file, "start.ov2");
        EXPECT_EQ(call.fileSize, 260u);
        EXPECT_EQ(call.folder, "C:\\p");
        EXPECT_EQ(call.title, "画像を開く");
        EXPECT_FALSE(call.defaultExtension);
        // The flags are compared as a whole, so an added flag such as OFN_ALLOWMULTISELECT would
        // fail here just as a missing one would.
        EXPECT_EQ(call.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                                                 OFN_ENABLESIZING | OFN_ENABLEHOOK));
        EXPECT_NE(call.hook, nullptr);
        EXPECT_TRUE(call.toolWindowsDisabled);
        EXPECT_EQ(main.toolWindowSwitches, (std::vector<bool>{false, true}));
        EXPECT_EQ(std::string(path), row.chosen ? row.answer.file : std::string("start.ov2"));
    }
}

TEST_F(FileDialogTest, OpenDialogIsOwnedByTheFrameUnlessAnOwnerIsGiven)
{
    // With a running frame the handle is a real one, so the owner check below cannot pass merely
    // because both sides are null.
    ASSERT_TRUE(StartFrame());
    char path[MAX_PATH] = "";
    int loader = -1;
    main.OpenFileDialog(path, loader, nullptr, nullptr);
    // An invented handle is enough because the script only records it. Both calls find an empty
    // script and count as cancelled, which does not matter for the owner.
    HWND other = reinterpret_cast<HWND>(0x4321);
    main.OpenFileDialog(path, loader, nullptr, other);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].owner, main.GetHandle());
    EXPECT_EQ(calls()[0].folder, "");
    EXPECT_EQ(calls()[1].owner, other);
}

TEST_F(FileDialogTest, OpenFilesDialogJoinsTheFolderWithEachName)
{
    // Long enough that the joined path exceeds the limit, while folder and name still fit easily
    // into the larger buffer for several files.
    const std::string longName(250, 'n');
    struct Row {
        const char* name;
        std::string answer;
        std::vector<std::string> paths;
    };
    // The first string is the folder and the rest are names, unless there is just one string,
    // which is then a complete path. The rows with the long name give explicit lengths because a
    // std::string made from a plain literal would stop at the first NUL.
    const Row rows[] = {
        {"one file is one full path", MultiString("C:\\p\\a.ov2\0"), {"C:\\p\\a.ov2"}},
        {"several files follow their folder", MultiString("C:\\p\0b.ov2\0a.hdi\0"), {"C:\\p\\b.ov2", "C:\\p\\a.hdi"}},
        {"a drive's root keeps one separator", MultiString("C:\\\0a.ov2\0b.ov2\0"), {"C:\\a.ov2", "C:\\b.ov2"}},
        // 8 + 1 + 250 + 4 bytes need more than the 260 of every later buffer.
        {"a joined path of 260 bytes or more is left out",
         std::string("C:\\folder\0", 10) + longName + ".ov2" + std::string("\0c.ov2\0", 7),
         {"C:\\folder\\c.ov2"}},
        {"nothing left is nothing chosen", std::string("C:\\folder\0", 10) + longName + ".ov2" + std::string("\0", 1),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls().clear();
        answers() = {{true, 2, row.answer}};
        KRArray<KRString> paths;
        paths.Add(KRString("stale"));
        int loader = -1;
        // The result follows the paths that are left: an accepted dialog whose only file was too
        // long still returns false.
        EXPECT_EQ(main.OpenFilesDialog(paths, loader, "C:\\p", nullptr), !row.paths.empty());
        // Filter index 2 gives loader 1 even in the row where no path survives, so the loader
        // alone does not tell whether files were chosen.
        EXPECT_EQ(loader, 1);
        std::vector<std::string> got;
        for (int i = 0; i < paths.GetCount(); i++)
            got.push_back(S(paths[i]));
        EXPECT_EQ(got, row.paths);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].fileSize, static_cast<DWORD>(kKRWin32MultiSelectSize));
        EXPECT_EQ(calls()[0].filterIndex, 3u);
        EXPECT_EQ(calls()[0].file, "");
        EXPECT_EQ(calls()[0].title, "画像を開く");
        EXPECT_EQ(calls()[0].flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                                                       OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_ALLOWMULTISELECT));
        EXPECT_TRUE(calls()[0].toolWindowsDisabled);
    }

    // With the script empty the dialog is cancelled: loader 0 was shown as filter index 1 and
    // comes back unchanged.
    calls().clear();
    answers().clear();
    KRArray<KRString> paths;
    int loader = 0;
    EXPECT_FALSE(main.OpenFilesDialog(paths, loader, nullptr, nullptr));
    EXPECT_EQ(loader, 0);
    EXPECT_EQ(calls().at(0).filterIndex, 1u);
}

TEST_F(FileDialogTest, SaveDialogChoosesTheTypeAndAppendsItsExtension)
{
    struct Row {
        const char* name;
        const char* initial;
        int saverIn;
        DWORD preselected;
        DialogAnswer answer;
        const char* path;
        int saverOut;
    };
    // There is no entry for all images here, so the saver coming out is simply the filter index
    // minus 1. With -1 going in, the extension of the initial name picks the entry regardless of
    // case, and an unknown one falls back to the first. An extension is appended only to a name
    // that has none: "a.hdi" stays as typed even with ov2 chosen.
    const Row rows[] = {
        {"x with ov2 chosen", "", 0, 1, {true, 2, "C:\\q\\x"}, "C:\\q\\x.ov2", 1},
        {"a.hdi with -1 preselects hdi", "a.hdi", -1, 1, {true, 1, "C:\\q\\a.hdi"}, "C:\\q\\a.hdi", 0},
        {"a.OV2 with -1 preselects ov2", "a.OV2", -1, 2, {true, 2, "C:\\q\\a.OV2"}, "C:\\q\\a.OV2", 1},
        {"an unknown extension keeps -1 and the first entry", "a.png", -1, 1, {true, 1, "C:\\q\\a.png"},
         "C:\\q\\a.png", 0},
        {"a given saver wins over the extension", "a.hdi", 1, 2, {true, 2, "C:\\q\\a.hdi"}, "C:\\q\\a.hdi", 1},
        {"a dot in a folder is no extension", "", 1, 2, {true, 2, "C:\\q.d\\x"}, "C:\\q.d\\x.ov2", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls().clear();
        main.toolWindowSwitches.clear();
        answers() = {row.answer};
        char path[MAX_PATH] = {};
        std::strcpy(path, row.initial);
        int saver = row.saverIn;
        EXPECT_TRUE(main.SaveFileDialog(nullptr, path, saver, "C:\\q", nullptr));
        EXPECT_STREQ(path, row.path);
        EXPECT_EQ(saver, row.saverOut);
        ASSERT_EQ(calls().size(), 1u);
        const DialogCall& call = calls()[0];
        EXPECT_TRUE(call.save);
        EXPECT_EQ(call.filterIndex, row.preselected);
        const char filter[] = "ハルドイメージファイル(*.hdi)\0*.hdi\0オルビク２ファイル(*.ov2)\0*.ov2\0";
        EXPECT_EQ(call.filter, std::string(filter, sizeof(filter)));
        EXPECT_EQ(call.file, row.initial);
        EXPECT_EQ(call.fileSize, 260u);
        EXPECT_EQ(call.folder, "C:\\q");
        EXPECT_EQ(call.title, "画像を保存");
        EXPECT_FALSE(call.defaultExtension);
        // No overwrite prompt of the system's: the program asks itself, after its own checks.
        EXPECT_EQ(call.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK));
        // Compared with the exact function, since the save dialog has a hook of its own, and the
        // extension list beside it must be in filter order for an index to find the right one.
        EXPECT_EQ(call.hook, &KRWin32SaveDialogHook);
        EXPECT_EQ(call.hookExtensions, (std::vector<std::string>{"hdi", "ov2"}));
        EXPECT_TRUE(call.toolWindowsDisabled);
        EXPECT_EQ(main.toolWindowSwitches, (std::vector<bool>{false, true}));
    }
}

// The extension is appended only while path, dot, extension and terminator leave a byte of the 260 free.
TEST_F(FileDialogTest, SaveDialogAppendsNoExtensionThatWouldNotFit)
{
    const struct {
        size_t length;
        // With ".ov2" and the terminator, 254 characters make 259 bytes and the extension is
        // added; 255 make 260 and the path stays as typed, yet the dialog still succeeds.
        bool appended;
    } rows[] = {{254, true}, {255, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string typed = "C:\\" + std::string(row.length - 3, 'x');
        answers() = {{true, 2, typed}};
        char path[MAX_PATH] = {};
        int saver = 1;
        ASSERT_TRUE(main.SaveFileDialog(nullptr, path, saver, nullptr, nullptr));
        EXPECT_EQ(std::string(path), row.appended ? typed + ".ov2" : typed);
    }
}

TEST_F(FileDialogTest, CancelledSaveKeepsThePathAndEnablesTheToolWindows)
{
    answers() = {{false, 0, ""}};
    char path[MAX_PATH] = "a.hdi";
    int saver = -1;
    EXPECT_FALSE(main.SaveFileDialog(nullptr, path, saver, nullptr, nullptr));
    EXPECT_STREQ(path, "a.hdi");
    // The tool windows are switched back on when the dialog is cancelled too; otherwise they would
    // stay disabled after every cancelled save.
    EXPECT_EQ(main.toolWindowSwitches, (std::vector<bool>{false, true}));
}

TEST_F(FileDialogTest, SaveDialogRefusesAFolderAndAsksBeforeOverwriting)
{
    ASSERT_TRUE(temp.IsValid());
    // A folder named like an image, since a name without extension would take the type's and pass.
    const std::string folder = temp.File("dir.ov2");
    const std::string existing = temp.File("old.ov2");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(TempFolder::WriteAll(existing, "x"));
    const std::string fresh = temp.File("new.ov2");
    DocumentWindow document(GetModuleHandleW(nullptr));

    // A folder: the message naming it, then the dialog again with the path as entered; an existing
    // file: the overwrite question with No as default, and No shows the dialog again; then a new name.
    answers() = {{true, 2, folder}, {true, 2, existing}, {true, 2, existing}};
    // One answer for each box in order: OK to the folder message, No to the first overwrite
    // question, Yes to the second, which ends the loop on the third dialog.
    boxAnswers() = {IDOK, IDNO, IDYES};
    char path[MAX_PATH] = {};
    int saver = 1;
    EXPECT_TRUE(main.SaveFileDialog(&document, path, saver, nullptr, nullptr));
    EXPECT_EQ(std::string(path), existing);
    ASSERT_EQ(calls().size(), 3u);
    // What the user entered is shown again after a refusal, so a long path need not be typed anew.
    EXPECT_EQ(calls()[1].file, folder);
    EXPECT_EQ(calls()[2].file, existing);
    ASSERT_EQ(boxCalls().size(), 3u);
    EXPECT_EQ(boxCalls()[0].text, "「dir.ov2」はフォルダです。\n書き込みはできません。");
    EXPECT_EQ(boxCalls()[0].caption, "エラー");
    EXPECT_EQ(boxCalls()[0].count, kKRMsgBoxOk);
    // Both questions are for the same file: a No is not remembered, and neither is the fact that
    // the question was already asked.
    for (int i = 1; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxCalls()[i].text, "「old.ov2」は既に存在します。\n上書きしますか？");
        EXPECT_EQ(boxCalls()[i].caption, "上書きの確認");
        EXPECT_EQ(boxCalls()[i].count, kKRMsgBoxYesNo);
        EXPECT_EQ(boxCalls()[i].defaultButton, 2); // いいえ
    }

    // A box that could not be shown (-1) is no yes: nothing is overwritten unasked.
    calls().clear();
    boxCalls().clear();
    answers() = {{true, 2, existing}, {true, 2, fresh}};
    boxAnswers() = {-1};
    EXPECT_TRUE(main.SaveFileDialog(&document, path, saver, nullptr, nullptr));
    EXPECT_EQ(std::string(path), fresh);
    // Two dialogs but one box: the new name does not exist, so it is accepted without a question.
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(boxCalls().size(), 1u);

    // Only Cancel leaves the loop without a path.
    calls().clear();
    answers() = {{true, 2, folder}};
    boxAnswers() = {IDOK};
    EXPECT_FALSE(main.SaveFileDialog(&document, path, saver, nullptr, nullptr));
    // The second call is the one the empty script cancels, after the folder was refused.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(FileDialogTest, SaveDialogRefusesTheFileOfAnotherOpenDocument)
{
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(StartFrame());
    const std::string mine = temp.File("mine.ov2");
    const std::string theirs = temp.File("theirs.ov2");
    ASSERT_TRUE(TempFolder::WriteAll(mine, "x"));
    ASSERT_TRUE(TempFolder::WriteAll(theirs, "x"));
    DocumentWindow* own = OpenDocument(mine);
    ASSERT_NE(OpenDocument(theirs), nullptr);
    ASSERT_NE(own, nullptr);

    // The other document's file, typed in other case: refused, the dialog again; the document's own
    // file: only the overwrite question.
    std::string otherCase = theirs;
    // The file name is ten characters long, so only the name changes case and the folder stays as
    // it is.
    otherCase.replace(otherCase.size() - 10, 10, "THEIRS.OV2");
    answers() = {{true, 2, otherCase}, {true, 2, mine}};
    boxAnswers() = {IDOK, IDYES};
    char path[MAX_PATH] = {};
    int saver = 1;
    EXPECT_TRUE(main.SaveFileDialog(own, path, saver, nullptr, nullptr));
    EXPECT_EQ(std::string(path), mine);
    // The other document's file also exists on disk, yet it brings only the error box. The check
    // for open documents must come before the overwrite question, or there would be three boxes
    // here.
    ASSERT_EQ(boxCalls().size(), 2u);
    EXPECT_EQ(boxCalls()[0].text, "「THEIRS.OV2」は既に開いています。\n書き込みはできません。");
    EXPECT_EQ(boxCalls()[0].caption, "エラー");
    EXPECT_EQ(boxCalls()[1].caption, "上書きの確認");
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].owner, main.GetHandle());
}

TEST_F(FileDialogTest, FindDocumentProcStopsAtTheDocumentOfThePath)
{
    ASSERT_TRUE(StartFrame());
    // A document without a file has an empty path too, and the row with the empty path shows that
    // it is not taken for a match.
    ASSERT_NE(OpenDocument(""), nullptr);
    DocumentWindow* first = OpenDocument("C:\\Work\\Plan.ov2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(OpenDocument("C:\\work\\plan.ov2"), nullptr);
    struct Row {
        const char* path;
        bool found;
    };
    const Row rows[] = {{"c:\\WORK\\plan.OV2", true}, {"C:\\work\\plan.hdi", false}, {"", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        FindDocumentBlock block;
        block.path = row.path;
        // The enumeration also reaches windows nested deeper than the documents, so the callback
        // has to pass over windows that are no documents.
        EnumChildWindows(main.GetControlHandle(), FindDocumentProc, reinterpret_cast<LPARAM>(&block));
        if (!row.found) {
            EXPECT_EQ(block.document, nullptr);
            continue;
        }
        // Either of the two equal paths: the enumeration stops at the first it meets.
        ASSERT_NE(block.document, nullptr);
        EXPECT_TRUE(block.document->filePath.CompareNoCase(row.path) == 0);
    }
    FindDocumentBlock block;
    block.path = "C:\\work\\plan.ov2";
    // Called directly to pin the return values: FALSE ends the enumeration once the document is
    // found, TRUE lets it go on past a window that is no document.
    EXPECT_EQ(FindDocumentProc(first->GetHandle(), reinterpret_cast<LPARAM>(&block)), FALSE);
    EXPECT_EQ(block.document, first);
    EXPECT_EQ(FindDocumentProc(main.GetHandle(), reinterpret_cast<LPARAM>(&block)), TRUE);
}

TEST_F(FileDialogTest, BatchSaverListNamesTheBatchSaversWithTheirPositions)
{
    main.savers.RemoveAll();
    PluginSaver hdi("ハルドイメージファイル", "hdi", true);
    // The saver without batch support stands in the middle, so the positions returned are 0 and 2.
    // A plain running count would give 0 and 1 and pick the wrong saver.
    PluginSaver gif("GIF", "gif", false);
    PluginSaver jpeg("JPEG", "jpg;jpeg", true);
    main.AddFormat(nullptr, &hdi);
    main.AddFormat(nullptr, &gif);
    main.AddFormat(nullptr, &jpeg);
    KRArray<KRString> names;
    KRArray<int> indexes;
    // Old entries in both lists show that each is emptied before it is filled.
    names.Add(KRString("stale"));
    indexes.Add(9);
    main.GetBatchSaverList(names, indexes);
    ASSERT_EQ(names.GetCount(), 2);
    ASSERT_EQ(indexes.GetCount(), 2);
    EXPECT_EQ(S(names[0]), "ハルドイメージファイル(*.hdi)");
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(S(names[1]), "JPEG(*.jpg;*.jpeg)");
    EXPECT_EQ(indexes[1], 2);
}

namespace {

// A table entry with freely chosen id, category, name and batch flag; the list is built from these
// alone, so the two execute methods do nothing.
class BatchCommand : public CommandProcess {
public:
    BatchCommand(int id, int category, const char* name, bool batch)
        : CommandProcess(id), category(category), name(name), batch(batch)
    {
    }
    CommandProcess* Clone() override { return new BatchCommand(*this); }
    KRString GetName() override { return KRString(name); }
    int GetCategory() override { return category; }
    bool IsBatchEnabled() override { return batch; }
    int Execute(DocumentWindow*) override { return 0; }
    bool ExecuteBatch(DocumentWindow*) override { return true; }
    int category;
    const char* name;
    bool batch;
};

} // namespace

// Groups come in category order whatever the table's order; a group without batch commands adds no
// rows, and only a group after another is preceded by a blank row.
TEST_F(FileDialogTest, BatchCommandListGroupsByCategory)
{
    // The layer group has only a command without batch support, so not even its heading may
    // appear. Image commands stand before edit commands here to show that the order comes from the
    // category.
    BatchCommand commands[] = {
        {32939, kCategoryImage, "反転", true},  {32830, kCategoryEdit, "元に戻す", true},
        {32831, kCategoryEdit, "やり直し", false}, {32836, kCategoryLayer, "新規レイヤー", false},
        {32946, kCategoryImage, "鏡像", true},  {33019, kCategoryEdit, "再描画", true},
    };
    for (BatchCommand& command : commands)
        main.commands.Add(&command);
    KRArray<KRString> names;
    KRArray<int> ids;
    main.GetBatchCommandList(names, ids);
    // The table holds pointers into a local array, so it is emptied before the checks below, where
    // a failed ASSERT would leave the test early.
    main.commands.RemoveAll();

    // Heading and blank rows carry id 0, so a row with 0 selects no command. Within a group the
    // table's order is kept: 32830 comes before 33019, and 32831 between them is left out because
    // it has no batch support.
    const std::vector<std::pair<std::string, int>> expected = {
        {"■編集", 0},
        {"\x81\x40元に戻す", 32830},
        {"\x81\x40再描画", 33019},
        {"", 0},
        {"■イメージ", 0},
        {"\x81\x40反転", 32939},
        {"\x81\x40鏡像", 32946},
    };
    ASSERT_EQ(names.GetCount(), static_cast<int>(expected.size()));
    ASSERT_EQ(ids.GetCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(S(names[static_cast<int>(i)]), expected[i].first);
        EXPECT_EQ(ids[static_cast<int>(i)], expected[i].second);
    }
}
