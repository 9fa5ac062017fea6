/*
 * Checks the helpers around the Windows common file dialogs, first without a window and then
 * against real ones. The early tests compare the filled OPENFILENAMEA structures and the path
 * helpers with fixed expectations. The later ones show modal dialogs: RunDialog publishes a
 * DialogProbe through a global, starts a thread timer and blocks in the showing call. The dialog's
 * own message loop then runs ProbeTimer, which finds the window, lets the test act on it and posts
 * a button. What act collected is compared after RunDialog has returned.
 */
#include "foundation/core/KRWin32FileDialog.h"

#include <windows.h>

#include <dlgs.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRArray.h"

namespace {

// Copies by length rather than up to the first zero byte, because dialog filters hold zero bytes
// between their parts.
std::string Str(const KRString& s)
{
    return s.GetLength() > 0 ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

TEST(FileDialog, TypeFilter)
{
    const std::string filter = Str(KRWin32MakeTypeFilter("ブラシ", "brs"));
    // Subtracting 1 drops the terminator the compiler adds, while the two zeros written out stay
    // in the count. A filter that lost one of its closing zeros would therefore fail here.
    EXPECT_EQ(filter, std::string("ブラシ(*.brs)\0*.brs\0\0", sizeof("ブラシ(*.brs)\0*.brs\0\0") - 1));
}

TEST(FileDialog, ArgumentsOfEachDialog)
{
    char file[kKRWin32FileDialogSize] = "start.brs";
    // An arbitrary handle value is enough: it is compared, and this test shows no dialog that
    // would use it.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    KRWin32FileDialogArgs args;

    KRWin32BuildOpenTabDialog(args, file, "ブラシ", "brs", owner);
    EXPECT_EQ(args.ofn.lStructSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(args.ofn.hwndOwner, owner);
    EXPECT_EQ(args.ofn.lpstrFile, file);
    EXPECT_EQ(args.ofn.nMaxFile, 260u);
    EXPECT_STREQ(args.ofn.lpstrTitle, "タブを開く");
    EXPECT_STREQ(args.ofn.lpstrDefExt, "brs");
    EXPECT_EQ(args.ofn.nFilterIndex, 1u);
    // Compared as memory because a string comparison would stop at the zero after the label and
    // miss the pattern.
    EXPECT_EQ(std::memcmp(args.ofn.lpstrFilter, "ブラシ(*.brs)\0*.brs\0\0", sizeof("ブラシ(*.brs)\0*.brs\0\0")), 0);
    EXPECT_EQ(args.ofn.Flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST |
                                                 OFN_EXPLORER | OFN_ENABLESIZING));
    EXPECT_NE(args.ofn.lpfnHook, nullptr);
    // The open dialog must not share the save hook, which rewrites the typed name to follow the
    // chosen type.
    EXPECT_NE(args.ofn.lpfnHook, &KRWin32SaveDialogHook);

    // The same args is filled again, so a build has to replace what the previous one left. The
    // "brs" default extension set here, for example, must be null after the image dialog is built.
    KRWin32BuildSaveTabDialog(args, file, "ブラシ", "brs", owner);
    EXPECT_STREQ(args.ofn.lpstrTitle, "タブを保存");
    EXPECT_STREQ(args.ofn.lpstrDefExt, "brs");
    EXPECT_EQ(args.ofn.Flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK |
                                                 OFN_EXPLORER | OFN_ENABLESIZING));
    EXPECT_EQ(args.ofn.lpfnHook, &KRWin32SaveDialogHook);
    // The save hook finds its list of extensions through lCustData, as the last test of this group
    // passes it. A tab has a single type, so no list is given.
    EXPECT_EQ(args.ofn.lCustData, 0);

    static char images[kKRWin32MultiSelectSize];
    const char filter[] = "PNG\0*.png\0BMP\0*.bmp\0";
    KRWin32BuildOpenImageDialog(args, images, 2, filter, "C:\\pics", owner);
    EXPECT_STREQ(args.ofn.lpstrTitle, "画像を開く");
    EXPECT_EQ(args.ofn.nMaxFile, 33280u);
    // This compares pointers, not text: the caller's filter is passed on without a copy and must
    // stay alive while the dialog is open.
    EXPECT_EQ(args.ofn.lpstrFilter, filter);
    EXPECT_EQ(args.ofn.nFilterIndex, 2u);
    EXPECT_STREQ(args.ofn.lpstrInitialDir, "C:\\pics");
    EXPECT_EQ(args.ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(args.ofn.Flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST |
                                                 OFN_EXPLORER | OFN_ENABLESIZING | OFN_ALLOWMULTISELECT));

    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    KRWin32BuildFolderDialog(args, file, system, owner);
    EXPECT_STREQ(args.ofn.lpstrTitle, "一時パスを取得");
    // The builder also writes to the caller's buffer, which held "start.brs" until now. The
    // placeholder gives the file dialog a name to confirm although the user is choosing a folder.
    EXPECT_STREQ(file, "フォルダを選択");
    EXPECT_STREQ(args.ofn.lpstrInitialDir, system);
    EXPECT_STREQ(args.ofn.lpstrFilter, "dummy");
    // OFN_FILEMUSTEXIST has to be absent: the placeholder names no existing file, and with that
    // flag the dialog would refuse OK.
    EXPECT_EQ(args.ofn.Flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_NOTESTFILECREATE |
                                                 OFN_EXPLORER | OFN_LONGNAMES));
    EXPECT_EQ(args.ofn.lpfnHook, &KRWin32FolderDialogHook);
}

// An extension starts at the last '.' after the last separator. In "a.b\pic" the dot belongs to
// the folder, so ".png" is appended. The second byte of "表" is 0x5C, the code of a backslash. A
// scan by bytes would see a separator after the dot in "画像.表" and append to the name instead of
// replacing its extension.
TEST(FileDialog, ExtensionFollowsTheType)
{
    struct Row {
        const char* name;
        const char* extension;
        // The expected return value. An empty name gives false and stays empty, so no bare ".png"
        // is produced.
        bool changed;
        const char* expected;
    };
    const Row rows[] = {
        {"pic.bmp", "png", true, "pic.png"},
        {"pic", "png", true, "pic.png"},
        {"pic.tar.gz", "png", true, "pic.tar.png"},
        {".bmp", "png", true, ".bmp.png"}, // a '.' at the first byte starts no extension
        {"a.b\\pic", "png", true, "a.b\\pic.png"},
        {"画像.表", "hdi", true, "画像.hdi"},
        {"C:\\表", "hdi", true, "C:\\表.hdi"},
        {"", "png", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        char name[kKRWin32FileDialogSize] = {};
        std::strcpy(name, r.name);
        EXPECT_EQ(KRWin32ReplaceExtension(name, r.extension), r.changed);
        EXPECT_STREQ(name, r.expected);
    }
    // Name and extension must stay below 258 bytes together.
    char name[kKRWin32FileDialogSize] = {};
    // 254 name bytes and 3 extension bytes make 257, which is accepted; with the dot the result is
    // 258 bytes long.
    std::memset(name, 'n', 254);
    EXPECT_TRUE(KRWin32ReplaceExtension(name, "png"));
    EXPECT_EQ(std::strlen(name), 258u);
    // Without this clearing, the "png" left at offsets 255 to 257 would directly follow the 255
    // new bytes and make the name 258 long.
    std::memset(name, 0, sizeof(name));
    // 255 + 3 reaches 258 and is refused; the name must come back whole, neither cut nor partly
    // extended.
    std::memset(name, 'n', 255);
    EXPECT_FALSE(KRWin32ReplaceExtension(name, "png"));
    EXPECT_EQ(std::strlen(name), 255u);
}

// Supplies a temporary folder holding one empty file, a.png. The process id in the name keeps test
// programs running side by side apart. Tests within one process reuse the same name, so they
// depend on TearDown having removed it.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "krdlg" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(root.c_str(), nullptr);
        file = root + "\\a.png";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The file was opened without sharing, so it must be closed before the dialogs or TearDown
        // can work with it.
        CloseHandle(h);
    }
    void TearDown() override
    {
        // The file goes first because RemoveDirectoryA removes nothing but an empty folder.
        DeleteFileA(file.c_str());
        RemoveDirectoryA(root.c_str());
    }
    std::string root, file;
};

// The starting folder is the path itself if it is a folder or names nothing, and the containing
// folder if it names a file. The result goes the other way: a final placeholder is removed, and
// another name is taken as a folder and gets a closing backslash.
TEST_F(FolderTest, StartAndResult)
{
    EXPECT_EQ(Str(KRWin32FolderDialogStart(root.c_str())), root);
    EXPECT_EQ(Str(KRWin32FolderDialogStart((root + "\\none").c_str())), root + "\\none");
    EXPECT_EQ(Str(KRWin32FolderDialogStart(file.c_str())), root + "\\");

    struct Row {
        const char* chosen;
        const char* folder;
    };
    // The last component must equal the placeholder exactly. With ".txt" after it, the name counts
    // as an ordinary folder and is kept.
    const Row rows[] = {
        {"C:\\x\\フォルダを選択", "C:\\x\\"},
        {"C:\\x\\new", "C:\\x\\new\\"},
        {"C:\\表\\フォルダを選択", "C:\\表\\"},
        {"C:\\x\\フォルダを選択.txt", "C:\\x\\フォルダを選択.txt\\"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chosen);
        char buffer[kKRWin32FileDialogSize];
        ASSERT_TRUE(KRWin32FolderDialogResult(r.chosen, buffer));
        EXPECT_STREQ(buffer, r.folder);
    }
    char buffer[kKRWin32FileDialogSize];
    // 259 characters, the added backslash and the terminator need 261 bytes, one more than the 260
    // the dialogs work with.
    EXPECT_FALSE(KRWin32FolderDialogResult(std::string(259, 'f').c_str(), buffer));
}

// Finds the dialog this thread shows from a timer, lets a test act on it, and then presses a
// button: the dialogs are modal, so this is the only way to reach them.
struct DialogProbe {
    // Filled in by ProbeTimer; it stays empty if no dialog was found.
    std::string title;
    int action = IDCANCEL;
    // Runs inside the timer callback while RunDialog is still blocked, so a lambda may capture the
    // test's locals by reference.
    std::function<void(HWND)> act;
    int ticks = 0;
};
// A timer callback receives no pointer of the caller's, so the probe reaches it through this
// global. It is set while RunDialog runs, which allows one dialog at a time.
DialogProbe* probe = nullptr;

// "#32770" is the window class Windows gives to dialog boxes. The visibility check passes over a
// dialog still being built, and returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK ProbeTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    // Counts the ticks without a dialog and stops looking at the 200th, about 10 seconds at 50 ms
    // each.
    if (!dialog && ++probe->ticks < 200)
        return;
    // Stopped before act runs, so that a tick dispatched meanwhile cannot act or press the button
    // a second time.
    KillTimer(nullptr, id);
    if (!dialog)
        return;
    char title[256] = {};
    GetWindowTextA(dialog, title, sizeof(title));
    probe->title = title;
    if (probe->act)
        probe->act(dialog);
    // Posted rather than sent, so the dialog handles the button in its own loop after this
    // callback has returned.
    PostMessageA(dialog, WM_COMMAND, probe->action, 0);
}

// Shows a dialog through run, closing it with probe's button once it is up.
bool RunDialog(DialogProbe& p, const std::function<bool()>& run)
{
    probe = &p;
    // Must start before run, which does not return until the dialog closes. With a null window,
    // SetTimer ignores the id passed in and returns a new one, which both KillTimer calls need.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ProbeTimer);
    const bool result = run();
    KillTimer(nullptr, timer);
    probe = nullptr;
    return result;
}

// Chooses a file type as the user would: the list's selection, then its notification.
void SelectType(HWND dialog, int index)
{
    HWND types = GetDlgItem(dialog, cmb1);
    // The list counts from 0 while nFilterIndex counts from 1, so index 1 here is filter 2.
    // CB_SETCURSEL sends the parent no notification, which is why the two messages below are sent
    // by hand.
    SendMessageA(types, CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
}

std::string NameBox(HWND dialog)
{
    char text[kKRWin32FileDialogSize] = {};
    // The name field is a combo box, cmb13, in some dialog layouts and a plain edit control, edt1,
    // in others.
    GetDlgItemTextA(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, text, sizeof(text));
    return text;
}

TEST_F(FolderTest, DialogsOpenAndCancel)
{
    char file[kKRWin32FileDialogSize] = {};
    DialogProbe open;
    EXPECT_FALSE(RunDialog(open, [&] { return KRWin32ShowOpenTabDialog(file, "ブラシ", "brs", nullptr); }));
    EXPECT_EQ(open.title, "タブを開く");
    // Cancelling and failing to open both return false; an extended error of 0 shows that it was a
    // cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    DialogProbe save;
    EXPECT_FALSE(RunDialog(save, [&] { return KRWin32ShowSaveTabDialog(file, "ブラシ", "brs", nullptr); }));
    EXPECT_EQ(save.title, "タブを保存");
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    static char images[kKRWin32MultiSelectSize];
    int32_t index = 1;
    DialogProbe image;
    EXPECT_FALSE(RunDialog(image, [&] {
        return KRWin32ShowOpenImageDialog(images, &index, "PNG\0*.png\0", root.c_str(), nullptr);
    }));
    EXPECT_EQ(image.title, "画像を開く");
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    char folder[kKRWin32FileDialogSize];
    std::strcpy(folder, root.c_str());
    DialogProbe choose;
    EXPECT_FALSE(RunDialog(choose, [&] { return KRWin32ShowFolderDialog(folder, nullptr); }));
    EXPECT_EQ(choose.title, "一時パスを取得");
    // The folder builder writes its placeholder to the buffer it is given, so this checks that a
    // cancelled dialog leaves the caller's path intact.
    EXPECT_STREQ(folder, root.c_str());
}

TEST_F(FolderTest, FolderDialogConfirmedOnItsPlaceholderGivesTheFolderShown)
{
    char folder[kKRWin32FileDialogSize];
    std::strcpy(folder, file.c_str()); // a file: the dialog starts in its folder
    DialogProbe choose;
    choose.action = IDOK;
    ASSERT_TRUE(RunDialog(choose, [&] { return KRWin32ShowFolderDialog(folder, nullptr); }));
    EXPECT_EQ(std::string(folder), root + "\\");
}

BOOL CALLBACK FindHook(HWND window, LPARAM found)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    if (std::strcmp(name, "#32770") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Tells the hook that the selection changed, as the dialog does after putting the selected
// name in the box, and returns what the box then shows.
std::string SelectionChanged(HWND dialog, const char* name)
{
    HWND hook = nullptr;
    // An Explorer-style dialog hosts the hook in a child dialog and sends its CDN_ notifications
    // there, so the message has to go to that child and not to the main window.
    EnumChildWindows(dialog, FindHook, reinterpret_cast<LPARAM>(&hook));
    if (!hook)
        return "<no hook>";
    SetDlgItemTextA(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, name);
    OFNOTIFYA notify = {};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = CDN_SELCHANGE;
    SendMessageA(hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    return NameBox(dialog);
}

// The hook remembers the last name it saw. "sub" stays at its first notification, the same name
// again turns into the placeholder, "other" is new and stays, and an empty box gets the
// placeholder.
TEST_F(FolderTest, FolderDialogKeepsNewNamesAndOtherwiseItsPlaceholder)
{
    std::string typesShown, okText;
    std::vector<std::string> boxes;
    DialogProbe choose;
    choose.act = [&](HWND dialog) {
        // Kept as text so that an empty string reveals that act did not run.
        typesShown = IsWindowVisible(GetDlgItem(dialog, cmb1)) ? "types shown" : "types hidden";
        char text[32] = {};
        GetDlgItemTextA(dialog, IDOK, text, sizeof(text));
        okText = text;
        boxes.push_back(NameBox(dialog));
        boxes.push_back(SelectionChanged(dialog, "sub"));
        boxes.push_back(SelectionChanged(dialog, "sub"));
        boxes.push_back(SelectionChanged(dialog, "other"));
        boxes.push_back(SelectionChanged(dialog, ""));
    };
    char folder[kKRWin32FileDialogSize];
    std::strcpy(folder, root.c_str());
    EXPECT_FALSE(RunDialog(choose, [&] { return KRWin32ShowFolderDialog(folder, nullptr); }));
    EXPECT_EQ(typesShown, "types hidden");
    EXPECT_EQ(okText, "OK");
    const std::vector<std::string> expected = {"フォルダを選択", "sub", "フォルダを選択", "other", "フォルダを選択"};
    EXPECT_EQ(boxes, expected);
}

TEST_F(FolderTest, ImageDialogReturnsTheChosenFilterIndex)
{
    static char images[kKRWin32MultiSelectSize];
    // The dialog reads the buffer as its initial name, so it must start out empty.
    images[0] = 0;
    int32_t index = 1;
    DialogProbe image;
    image.action = IDOK;
    image.act = [](HWND dialog) {
        SelectType(dialog, 1);
        SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>("a.png"));
    };
    ASSERT_TRUE(RunDialog(image, [&] {
        return KRWin32ShowOpenImageDialog(images, &index, "BMP\0*.bmp\0PNG\0*.png\0", root.c_str(), nullptr);
    }));
    EXPECT_EQ(index, 2);
    // Although several files may be chosen, a single one comes back as one full path.
    EXPECT_EQ(std::string(images), file);
}

TEST_F(FolderTest, SaveHookMakesTheNameFollowTheType)
{
    // Entry i belongs to filter type i, counted from 0. Choosing type 1 takes "png" and turns
    // "picture.bmp" into "picture.png"; type 2 lies past the two entries.
    KRArray<KRString, KRString> extensions;
    extensions.Add(KRString("bmp"));
    extensions.Add(KRString("png"));
    char name[kKRWin32FileDialogSize] = "picture.bmp";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFilter = "BMP\0*.bmp\0PNG\0*.png\0JPEG\0*.jpg\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof(name);
    ofn.lpstrInitialDir = root.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    ofn.lpfnHook = KRWin32SaveDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&extensions);

    std::string afterPng, afterJpeg;
    DialogProbe save;
    save.act = [&](HWND dialog) {
        SelectType(dialog, 1);
        afterPng = NameBox(dialog);
        // The third type has no entry in the list: the name stays.
        SelectType(dialog, 2);
        afterJpeg = NameBox(dialog);
    };
    EXPECT_FALSE(RunDialog(save, [&] { return GetSaveFileNameA(&ofn) != FALSE; }));
    EXPECT_EQ(afterPng, "picture.png");
    EXPECT_EQ(afterJpeg, "picture.png");
}

} // namespace
