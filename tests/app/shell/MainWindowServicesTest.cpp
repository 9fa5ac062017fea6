#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
// After the support header: shellapi.h defines ShellMessageBox as a macro.
#include <shellapi.h>
#include <commctrl.h>
#include <shlobj.h>
#include "app/canvas/DocumentWindow.h"
#include "app/document/FileImageAccess.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

namespace {

class ExtensionLoader : public FileImageLoader {
public:
    KRString GetExtension() override { return KRString("png"); }
};

// The frame services without a frame: the batch run is noted, opened files are noted, and the window
// handle may be a hidden test window (for the clipboard).
class ServiceMainWindow : public ShellMainWindow {
public:
    ServiceMainWindow() { AddFormat(&loader, nullptr); }
    ~ServiceMainWindow() override
    {
        loaders.RemoveAll();
        handle = nullptr;
    }
    void RunBatch(const KRArray<KRString>& paths) override
    {
        batches.emplace_back();
        for (int i = 0; i < paths.GetCount(); i++)
            batches.back().push_back(S(paths[i]));
    }
    int OpenDocument(const char* path, int) override
    {
        opened.push_back(path);
        return 0;
    }
    void Adopt(HWND window) { handle = window; }

    ExtensionLoader loader;
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> opened;
};

// A drop handle as the shell makes it: DROPFILES, then the 8-bit paths, each ended by a zero, and a
// closing zero.
HDROP MakeDrop(const std::vector<std::string>& paths)
{
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths)
        bytes += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    char* text = reinterpret_cast<char*>(files) + sizeof(DROPFILES);
    for (const std::string& path : paths) {
        std::memcpy(text, path.c_str(), path.size() + 1);
        text += path.size() + 1;
    }
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

class MainWindowServicesTest : public ShellTest {
protected:
    std::string Touch(const std::string& name)
    {
        const std::string path = S(Folder()) + name;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
        return path;
    }
    void Drop(const std::vector<std::string>& paths) { main.OnDropFiles(nullptr, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0); }

    ServiceMainWindow main;
};

TEST_F(MainWindowServicesTest, StatusTextsRightAlignValuesAndDashMissingOnes)
{
    EXPECT_EQ(S(MainWindow::FormatStatusSize(640, 0)), " 640 x ----");
    EXPECT_EQ(S(MainWindow::FormatStatusSize(0, 480)), "---- x  480");
    EXPECT_EQ(S(MainWindow::FormatStatusZoom(0)), "----%");
    EXPECT_EQ(S(MainWindow::FormatStatusZoom(50)), "  50%");
    const VMPoint point(3, 12);
    EXPECT_EQ(S(MainWindow::FormatStatusPosition(&point)), "X:   3 Y:  12");
    EXPECT_EQ(S(MainWindow::FormatStatusPosition(nullptr)), "X:---- Y:----");

    struct Row {
        KRPixel64 pixel;
        const char* text;
    };
    const Row rows[] = {
        // Half-transparent white over black.
        {{0xFF00, 0xFF00, 0xFF00, 0x7F80}, "R:127 G:127 B:127 H:  0 S:  0 V:127"},
        {{0xFF00, 0, 0, 0xFF00}, "R:255 G:  0 B:  0 H:  0 S:255 V:255"},
        {{0, 0xFF00, 0, 0xFF00}, "R:  0 G:255 B:  0 H:120 S:255 V:255"},
        {{0xFF00, 0xFF00, 0xFF00, 0}, "R:  0 G:  0 B:  0 H:  0 S:  0 V:  0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(S(MainWindow::FormatStatusColour(&row.pixel)), row.text);
    }
    EXPECT_EQ(S(MainWindow::FormatStatusColour(nullptr)), "R:--- G:--- B:--- H:--- S:--- V:---");
}

TEST_F(MainWindowServicesTest, DroppedFolderAndFilesGoToTheBatchAsReadableImages)
{
    CreateDirectoryA((S(Folder()) + "pics").c_str(), nullptr);
    CreateDirectoryA((S(Folder()) + "pics\\deep").c_str(), nullptr);
    const std::string a = Touch("pics\\a.png");
    const std::string b = Touch("pics\\deep\\b.png");
    Touch("pics\\notes.txt");
    const std::string c = Touch("c.png");
    const std::string text = Touch("d.txt");

    Drop({S(Folder()) + "pics"});
    ASSERT_EQ(main.batches.size(), 1u);
    std::vector<std::string> got = main.batches[0];
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{a, b}));

    main.batches.clear();
    Drop({text, c});
    ASSERT_EQ(main.batches.size(), 1u);
    EXPECT_EQ(main.batches[0], (std::vector<std::string>{c}));

    main.batches.clear();
    Drop({text, S(Folder()) + "missing.png"});
    EXPECT_TRUE(main.batches.empty());
    EXPECT_TRUE(main.opened.empty());

    // One file opens directly, whether a loader reads it or not (opening reports the failure).
    Drop({text});
    EXPECT_EQ(main.opened, (std::vector<std::string>{text}));
    EXPECT_TRUE(main.batches.empty());
}

TEST_F(MainWindowServicesTest, DroppedPathLongerThanTheBufferIsLeftOut)
{
    const std::string c = Touch("c.png");
    // The longest path that fits names a readable file; the dropped path goes on past it, so reading
    // it into the buffer cut short would hand over that other file.
    const size_t folder = S(Folder()).size();
    ASSERT_LT(folder, 200u);
    const std::string fits = Touch(std::string(MAX_PATH - 1 - folder - 4, 'a') + ".png");
    ASSERT_EQ(fits.size(), static_cast<size_t>(MAX_PATH - 1));
    ASSERT_NE(GetFileAttributesA(fits.c_str()), INVALID_FILE_ATTRIBUTES);
    Drop({fits + "x.png", c});
    ASSERT_EQ(main.batches.size(), 1u);
    EXPECT_EQ(main.batches[0], (std::vector<std::string>{c}));
}

// The clipboard is the process's; these tests own it through one hidden window.
class MainWindowClipboardTest : public MainWindowServicesTest {
protected:
    void SetUp() override
    {
        MainWindowServicesTest::SetUp();
        owner = CreateWindowExA(0, "STATIC", "clipboard owner", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        main.Adopt(owner);
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
    }
    void TearDown() override
    {
        main.Adopt(nullptr);
        DestroyWindow(owner);
        MainWindowServicesTest::TearDown();
    }
    static HGLOBAL Block(const std::vector<uint32_t>& words, size_t bytes)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* data = GlobalLock(block);
        std::memcpy(data, words.data(), bytes < words.size() * 4 ? bytes : words.size() * 4);
        GlobalUnlock(block);
        return block;
    }
    void Put(const std::vector<std::pair<UINT, HGLOBAL>>& items)
    {
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        for (const auto& item : items)
            SetClipboardData(item.first, item.second);
        CloseClipboard();
    }

    HWND owner = nullptr;
};

TEST_F(MainWindowClipboardTest, KindComesFromTheOwnFormatBeforeABitmap)
{
    const std::vector<uint32_t> own = {3, 8};
    Put({{main.clipboardFormat, Block(own, 8)}, {CF_DIB, Block({40}, 4)}});
    EXPECT_EQ(main.GetClipboardKind(), 3);
    Put({{CF_DIB, Block({40}, 4)}});
    EXPECT_EQ(main.GetClipboardKind(), 7);
    Put({{main.clipboardFormat, Block(own, 4)}});
    EXPECT_EQ(main.GetClipboardKind(), 0) << "a block under 8 bytes";
    Put({});
    EXPECT_EQ(main.GetClipboardKind(), 0);
}

TEST_F(MainWindowClipboardTest, WriteHandsTheBlockOverOnce)
{
    EXPECT_FALSE(main.WriteClipboard(-1));
    main.clipboardBlock = Block({5, 8}, 8);
    GlobalLock(main.clipboardBlock); // left locked by the command that filled it
    EXPECT_TRUE(main.WriteClipboard(-1));
    EXPECT_EQ(main.clipboardBlock, nullptr);
    EXPECT_EQ(main.GetClipboardKind(), 5);
}

} // namespace

// The 100 ms tick reaches the active document only while the frame takes input: a modal dialog
// disables the frame, and a preview rendered under it would race the dialog's own changes.
TEST_F(MainWindowServicesTest, TimerReachesTheActiveDocumentOnlyWhileTheFrameIsEnabled)
{
    HWND frame = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame, nullptr);
    DocumentWindow document(GetModuleHandleW(nullptr));
    main.active = &document;
    document.previewPending = 1; // what the tick takes up and clears

    EnableWindow(frame, FALSE);
    main.OnTimer(frame, 0, 0);
    EXPECT_EQ(document.previewPending, 1);

    EnableWindow(frame, TRUE);
    main.OnTimer(frame, 0, 0);
    EXPECT_EQ(document.previewPending, 0);

    main.active = nullptr;
    EXPECT_EQ(main.OnTimer(frame, 0, 0), 0);
    DestroyWindow(frame);
}

// Without documents the bar greys what needs one and shows the grid setting; a real tool-bar control
// holds the state, so what the frame sent is read back from it.
TEST_F(MainWindowServicesTest, WithoutDocumentsTheBarGreysDocumentCommandsAndFollowsTheGridSetting)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | CCS_NOPARENTALIGN, 0, 0, 100, 20,
                               CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
                               nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    const int ids[] = {32808, 32807, 32832, 32833, 32834, 32830, 32831, 33019, 32934, 32935, 32929, 33222};
    for (int id : ids) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = id;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = (id == 32929 || id == 33222) ? BTNS_CHECK : BTNS_BUTTON;
        ASSERT_TRUE(SendMessageA(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button)));
    }
    main.toolBar = bar;

    for (uint8_t grid : {1, 0}) {
        SCOPED_TRACE(grid);
        main.gridVisible = grid;
        main.UpdateToolWindows();
        for (int id : {32808, 32807, 32832, 32833, 32834, 32830, 32831, 33019, 32934, 32935})
            EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONENABLED, id, 0)) << id;
        EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 32929, 0) != 0, grid != 0);
    }
    main.toolBar = nullptr;
    HWND owner = GetParent(bar);
    DestroyWindow(bar);
    DestroyWindow(owner);
}
