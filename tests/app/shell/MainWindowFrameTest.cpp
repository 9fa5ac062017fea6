/*
 * Starts the main frame on a temporary settings folder and checks what start-up builds, what
 * closing takes down and in which order, and how the panels follow the documents. The fixture
 * replaces the tablet library's loader, and its frame class supplies a stroke worker that notes
 * the state it saw when deleted. Tests set options such as a failing worker or a document menu
 * before Start, which creates and shows the frame. Later tests use real documents to check that
 * the preview, layer list and toolbar let go of a closed one.
 */
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "../plugin_host/PluginTestSupport.h"
#include "../ClipboardOwnerWindow.h"
#include "app/canvas/DocumentWindow.h"
#include "app/canvas/ProcessThread.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/Ov2Image.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRWin32ThreadContext.h"
#include "foundation/ui/KRWin32StatusBar.h"
#include "foundation/ui/KRWin32Tablet.h"
#include "foundation/ui/KRWin32ToolBar.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// The command table in dispatch order: the ids of each block and the category its class reports.
struct CommandBlock {
    int category;
    std::vector<int> ids;
};
// Each id's place in this table is its expected position in the frame's command list, so a command
// added or moved there must be added or moved here as well.
const std::vector<CommandBlock>& ExpectedTable()
{
    static const std::vector<CommandBlock> table = {
        {0, {32773, 32776, 32808, 32807, 32884, 32886, 32778, 32931, 32974, 105}},
        {1, {32830, 32831, 33019, 32832, 32833, 32834, 32882, 32881, 33090, 33089}},
        {2, {32939, 32946, 32959, 32960, 32961, 32954, 32952, 32953, 32944}},
        {3, {32836, 32895, 33023, 33259, 33260, 33256, 32840, 32775, 32772, 32846, 32847, 32848, 32849, 32858,
             32864, 32962, 32963, 32964, 32965, 32966, 32967, 32968, 32855, 33002, 32866, 32867, 32872, 32889,
             32892, 32893}},
        {4, {32814, 32818, 32819, 33012, 33014, 32817, 32874, 32877, 33021, 33060, 33058}},
        {5, {32942, 33016}},
        {6, {33040, 33112, 33250, 33028, 33127, 33132, 33137, 33138, 33139, 33140, 33128, 33129, 33130, 33131,
             33197, 33198, 33199, 33200, 33201, 33202, 33203, 33183, 33184, 33185, 33186, 33187, 33188, 33189,
             33190, 33191, 33192, 33193, 33194, 33195, 33196, 33046, 33047, 33048, 33055, 33056, 33087, 33243,
             33088, 33245, 33061, 33062, 33063, 33064, 33065, 33079, 33080, 33081, 33082, 33083, 33084, 33236,
             33239, 33237, 33241, 33205, 33034, 33036, 33030, 33038, 33032, 33107, 33108, 33109, 33110, 33209,
             33207, 33095, 33142, 33097, 33211, 33224, 33230}},
        {7, {32920, 32921, 32922, 32923, 32924, 32925, 32926, 32927, 32909, 32934, 32935, 32929, 33222}},
        {8, {33253, 33254, 32783, 32784, 32785, 32780}},
        {9, {33007, 33008, 104}},
        {10, {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 515, 516, 517, 518, 519,
              127, 128, 126, 151, 152, 147, 148, 149, 150, 153, 154, 155, 156}},
    };
    return table;
}

// The stroke worker as the frame starts and stops it, noting what it saw when it went.
class ProbeWorker : public ProcessThread {
public:
    // A worker made to fail is told apart only by its handle; the frame then has to delete it
    // after Start refuses.
    ProbeWorker(MainWindow* main, bool failStart) : main(main)
    {
        // A thread handle already in place makes Start refuse, as when the system cannot make one.
        if (failStart)
            thread = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~ProbeWorker() override
    {
        deleted++;
        // Reads the frame, so the worker has to be deleted while the frame object still exists.
        heapAliveAtEnd = main->heap != nullptr;
        // The zero timeout only asks whether the thread has ended and never waits for it, so a
        // frame that frees the worker too early is caught. No handle counts as ended.
        threadEndedAtEnd = !thread || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    }
    void Run() override {}

    MainWindow* main;
    // Static because the results are read after the worker is gone; SetUp resets them for each
    // test.
    static inline int deleted = 0;
    static inline bool heapAliveAtEnd = false;
    static inline bool threadEndedAtEnd = false;
};

// The test program's own command line is no file to open.
class FrameWindow : public MainWindow {
public:
    void PostShow() override {}
    // Called by the frame during start-up, so failWorker has to be set before Start.
    ProcessThread* MakeStrokeWorker() override { return new ProbeWorker(this, failWorker); }
    bool failWorker = false;
};

// An MDI document that may refuse to close.
class RefusingDocument : public KRWin32Window {
public:
    RefusingDocument() : KRWin32Window(GetModuleHandleW(nullptr)) {}
    // The frame's Close depends on this answer, so a test can have the first attempt refused and
    // let a second one through by setting the flag.
    bool PreClose() override { return allowClose; }
    bool allowClose = false;
};

// Stand-in drivers for the Wintab library: one that cannot be found, one that is found and reports
// no tablet.
HMODULE NoLibrary()
{
    return nullptr;
}
HMODULE SomeLibrary()
{
    return GetModuleHandleW(nullptr);
}
UINT WINAPI NoTabletInfo(UINT, UINT, LPVOID)
{
    return 0;
}
UINT WINAPI UnusedCall()
{
    return 0;
}
// Every name resolves, so loading the library succeeds and the failure comes only from WTInfoA
// reporting nothing. UnusedCall takes no arguments whatever function it is handed out for, so it
// must never really be called.
FARPROC ResolveAll(HMODULE, const char* name)
{
    if (std::string(name) == "WTInfoA")
        return reinterpret_cast<FARPROC>(NoTabletInfo);
    return reinterpret_cast<FARPROC>(UnusedCall);
}
// SomeLibrary returns the program's own module without adding a reference, so there is nothing to
// give back.
void ReleaseNothing(HMODULE) {}

class MainWindowFrameTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        savedLoader = theWintabLoader;
        // By default no library is found, which keeps the result independent of any tablet driver
        // on the machine and start-up free of the tablet message.
        theWintabLoader = {NoLibrary, ResolveAll, ReleaseNothing};
        ProbeWorker::deleted = 0;
        ProbeWorker::heapAliveAtEnd = false;
        ProbeWorker::threadEndedAtEnd = false;
    }
    void TearDown() override
    {
        if (main.GetHandle() && IsWindow(main.GetHandle()))
            DestroyWindow(main.GetHandle());
        theWintabLoader = savedLoader;
        ShellTest::TearDown();
    }

    bool Start()
    {
        theMainWindow = &main;
        // A folder of the test's own keeps the user's settings out of the result and receives the
        // files written on closing.
        main.settingsDirectory = Folder();
        // A class name can be registered only once at a time in a module, so each start takes a
        // new number.
        static int serial = 0;
        info.className = KRWideString((L"orvik2 frame test " + std::to_wstring(++serial)).c_str());
        info.title = KRWideString(L"frame");
        info.showCommand = SW_SHOWNOACTIVATE;
        info.frameMenu = OneMenu();
        info.documentMenu = documentMenu ? documentMenu : OneMenu();
        return main.CreateAndShow(&info);
    }
    // Whether timer 1 of the frame runs; the check stops it.
    bool TimerRunning() { return KillTimer(main.GetHandle(), 1) != FALSE; }
    bool Exists(const char* name) { return GetFileAttributesA((S(Folder()) + name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    FrameWindow main;
    KRWin32MDIWindowCreateInfo info;
    HMENU documentMenu = nullptr; // the frame's document menu when set, else a bar of one menu
    KRWin32WintabLoader savedLoader = {};
};

} // namespace

TEST_F(MainWindowFrameTest, StartUpBuildsTheCommandTableInDispatchOrder)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(main.commands.GetCount(), MainWindow::kBuiltInCommandCount);
    std::set<int> seen;
    int position = 0;
    for (const CommandBlock& block : ExpectedTable()) {
        for (int id : block.ids) {
            SCOPED_TRACE(position);
            // Checked before each access, so a list shorter than the table fails the test instead
            // of reading past its end.
            ASSERT_LT(position, main.commands.GetCount());
            CommandProcess* command = main.commands[position++];
            EXPECT_EQ(command->id, id);
            EXPECT_EQ(command->GetCategory(), block.category);
            EXPECT_EQ(command->batchPrepared, 0);
            EXPECT_TRUE(seen.insert(id).second) << "id twice in the table";
        }
    }
    EXPECT_EQ(position, MainWindow::kBuiltInCommandCount);
    EXPECT_EQ(main.commands[0]->id, 32773);
    // 156 is the last id of the table, so finding it at position 203 fixes the total at 204
    // commands.
    EXPECT_EQ(main.commands[203]->id, 156);

    // The extension-layer processes are the table's own objects, found by their layers' type tags.
    ASSERT_EQ(main.exLayerProcesses.GetCount(), 3);
    // The first three blocks hold 10 + 10 + 9 = 29 commands and three more precede these in the
    // fourth, so they start at position 32. Both sides are brought to CommandProcess before the
    // comparison because pointers to different bases of one object can differ.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(static_cast<void*>(dynamic_cast<CommandProcess*>(main.exLayerProcesses[i])),
                  static_cast<void*>(main.commands[32 + i]));
    EXPECT_EQ(main.FindExLayerProcess(0x5593fb48), main.exLayerProcesses[0]);
}

TEST_F(MainWindowFrameTest, StartUpRegistersHdiThenOv2InBothLists)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(main.loaders.GetCount(), 2);
    ASSERT_EQ(main.savers.GetCount(), 2);
    const char* const extensions[] = {"hdi", "ov2"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(S(main.loaders[i]->GetExtension()), extensions[i]);
        EXPECT_EQ(S(main.savers[i]->GetExtension()), extensions[i]);
        // Loader and saver of a format share a position here because both built-in formats have
        // both sides.
        EXPECT_EQ(main.loaders[i]->GetSaverIndex(), i);
        EXPECT_EQ(main.savers[i]->GetOwnSaverIndex(), i);
    }
    EXPECT_EQ(S(main.loaders[0]->GetDescription()), "ハルドイメージファイル");
    // The extension alone could come from any class, so the types are checked as well.
    EXPECT_NE(dynamic_cast<HdiImageLoader*>(main.loaders[0]), nullptr);
    EXPECT_NE(dynamic_cast<HdiImageSaver*>(main.savers[0]), nullptr);
    EXPECT_NE(dynamic_cast<Ov2ImageLoader*>(main.loaders[1]), nullptr);
    EXPECT_NE(dynamic_cast<Ov2ImageSaver*>(main.savers[1]), nullptr);
}

TEST_F(MainWindowFrameTest, StartUpMakesCursorsBarsTimerAndSizeLimit)
{
    ASSERT_TRUE(Start());
    HWND frame = main.GetHandle();

    // Cursor 0 is the system arrow and has no resource here, so cursor i is found at resources[i -
    // 1].
    const int resources[] = {202, 205, 206, 204, 207, 203, 208, 209, 210, 211};
    EXPECT_EQ(main.cursors[0], LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    for (int i = 1; i < MainWindow::kCursorCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(main.cursors[i], nullptr);
        // LR_SHARED returns the same handle when the same resource is loaded again, which is why
        // comparing handles works. Without that flag each call would make a new cursor.
        EXPECT_EQ(main.cursors[i], LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resources[i - 1]),
                                              IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        ICONINFO icon = {};
        ASSERT_TRUE(GetIconInfo(main.cursors[i], &icon));
        EXPECT_FALSE(icon.fIcon);
        EXPECT_EQ(icon.xHotspot, 16u);
        EXPECT_EQ(icon.yHotspot, 16u);
        // GetIconInfo creates these bitmaps for the caller, who has to delete them; a monochrome
        // cursor has no colour bitmap.
        if (icon.hbmMask)
            DeleteObject(icon.hbmMask);
        if (icon.hbmColor)
            DeleteObject(icon.hbmColor);
    }

    ASSERT_NE(main.toolBarWindow, nullptr);
    ASSERT_EQ(main.toolBar, main.toolBarWindow->GetHandle());
    ASSERT_EQ(SendMessageW(main.toolBar, TB_BUTTONCOUNT, 0, 0), 16);
    struct Button {
        int slot;
        int id;
        int image;
        int string;
        bool separator;
    };
    // Image numbers skip the separators while string numbers follow the slots. Slot 12 has two
    // separators before it, at 4 and 11, so it shows image 10 and string 12.
    const Button buttons[] = {{0, 32773, 0, 0, false},  {3, 32807, 3, 3, false},   {4, 0, 0, 0, true},
                              {5, 32832, 4, 5, false},  {10, 33019, 9, 10, false}, {11, 0, 0, 0, true},
                              {12, 32934, 10, 12, false}, {15, 33222, 13, 15, false}};
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.slot);
        TBBUTTON button = {};
        ASSERT_TRUE(SendMessageW(main.toolBar, TB_GETBUTTON, expected.slot, reinterpret_cast<LPARAM>(&button)));
        EXPECT_EQ(button.idCommand, expected.id);
        EXPECT_EQ(button.iBitmap, expected.image);
        // A separator shows no text, so its string number is not compared.
        if (!expected.separator)
            EXPECT_EQ(static_cast<int>(button.iString), expected.string);
        EXPECT_EQ((button.fsStyle & BTNS_SEP) != 0, expected.separator);
        // Without a document only new, open and the separators stay enabled.
        const bool documentButton = expected.id != 0 && expected.id != 32773 && expected.id != 33222;
        EXPECT_EQ((button.fsState & TBSTATE_ENABLED) != 0, !documentButton);
    }

    ASSERT_NE(main.statusBar, nullptr);
    // Room for more parts than expected, so that a bar with a sixth part is reported by the count.
    int edges[8] = {};
    ASSERT_EQ(SendMessageW(main.statusBar->GetHandle(), SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 5);
    // Right edges and not widths: the second part is 328 - 92 = 236 wide. The -1 lets the last
    // part reach the end of the bar.
    const int expectedEdges[] = {92, 328, 408, 458, -1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(edges[i], expectedEdges[i]) << i;

    EXPECT_TRUE(TimerRunning());
    EXPECT_NE(main.clipboardFormat, 0u);
    // Registering the same name again returns the same number, so this checks the name the frame
    // used.
    EXPECT_EQ(main.clipboardFormat, RegisterClipboardFormatA("orvik2 clipboard data"));
    ASSERT_NE(main.heap, nullptr);
    // 0x180000 bytes are one and a half megabytes for each one of the setting. The cast comes
    // before the multiplication because a 32-bit signed product would overflow from 1366 on.
    EXPECT_EQ(main.heap->GetLimit(), static_cast<int64_t>(main.memoryLimitMB) * 0x180000);
    EXPECT_TRUE(GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    // Dragging the frame smaller stops at 320 x 128 of client area.
    RECT outer = {}, client = {};
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &client);
    // A client rectangle starts at 0, so its right and bottom are width and height, and the
    // differences are what frame, menu and title add.
    const int borderWidth = (outer.right - outer.left) - client.right;
    const int borderHeight = (outer.bottom - outer.top) - client.bottom;
    // Only 40 by 40, well below the limit. The frame answers WM_SIZING by changing this rectangle
    // in place.
    RECT drag = {10, 10, 50, 50};
    SendMessageW(frame, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&drag));
    EXPECT_EQ(drag.right - drag.left, 320 + borderWidth);
    EXPECT_EQ(drag.bottom - drag.top, 128 + borderHeight);
}

// The frame's own mouse moves went to the default handling, which left a document's tool cursor in
// place; the pointer's free text never reached the status bar.
TEST_F(MainWindowFrameTest, TheFrameShowsTheArrowAndTheFreeTextInTheFifthPart)
{
    ASSERT_TRUE(Start());
    // The pointer is first given another cursor, and the ASSERT confirms it, so the arrow
    // afterwards can only come from the mouse move.
    SetCursor(main.cursors[1]);
    ASSERT_EQ(GetCursor(), main.cursors[1]);
    EXPECT_EQ(SendMessageW(main.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)), 0);
    EXPECT_EQ(GetCursor(), main.cursors[0]);

    ASSERT_NE(main.statusBar, nullptr);
    HWND bar = main.statusBar->GetHandle();
    // SB_GETTEXTA is not told the buffer's size, so the texts used here must stay below 64 bytes.
    // Parts count from 0, which makes 4 the fifth.
    char text[64] = {};
    main.SetStatusFreeText(KRString("X:0 Y:0 Z:1"));
    SendMessageA(bar, SB_GETTEXTA, 4, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "X:0 Y:0 Z:1");
    main.SetStatusFreeText(KRString(""));
    SendMessageA(bar, SB_GETTEXTA, 4, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "");
}

TEST_F(MainWindowFrameTest, DefaultToolWindowLayoutFollowsTheFrameHeight)
{
    struct Row {
        RECT frame;
        int window;
        RECT expected;
    };
    // A frame 914 high still gets layout A and one of 915 gets B. The rows place A's origin 698
    // left of the frame's right edge and B's 500 left of it: 1280 - 698 = 582, 1280 - 500 = 780
    // and, for the frame that does not start at zero, 900 - 500 = 400. B's top lies 57 below the
    // frame's, hence 30 + 57 = 87.
    const Row rows[] = {
        {{0, 0, 1280, 914}, 2, {780, 217, 972, 410}},  // layout A: origin (582, 52)
        {{0, 0, 1280, 914}, 0, {582, 52, 774, 241}},
        {{0, 0, 1280, 915}, 2, {780, 746, 972, 939}},  // layout B: origin (780, 57)
        {{0, 0, 1280, 915}, 7, {785, 57, 967, 185}},
        {{100, 30, 900, 1030}, 6, {603, 685, 891, 961}}, // B from (400, 87)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame.bottom);
        RECT rects[kToolWindowCount] = {};
        MainWindow::GetDefaultToolWindowRects(row.frame, rects);
        const RECT& r = rects[row.window];
        EXPECT_EQ(r.left, row.expected.left);
        EXPECT_EQ(r.top, row.expected.top);
        EXPECT_EQ(r.right, row.expected.right);
        EXPECT_EQ(r.bottom, row.expected.bottom);
    }
}

// Without "Window.dat" the frame's outer rectangle fills the work area.
TEST_F(MainWindowFrameTest, WithoutWindowDataTheFrameFillsTheWorkArea)
{
    ASSERT_TRUE(Start());
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT outer = {};
    GetWindowRect(main.GetHandle(), &outer);
    EXPECT_EQ(outer.left, work.left);
    EXPECT_EQ(outer.top, work.top);
    EXPECT_EQ(outer.right, work.right);
    EXPECT_EQ(outer.bottom, work.bottom);
    RECT expected[kToolWindowCount] = {};
    // The tool windows are laid out from the frame's final rectangle, so the expected places are
    // computed from that and not from a fixed size.
    MainWindow::GetDefaultToolWindowRects(main.frameRect, expected);
    EXPECT_EQ(main.toolWindowRects[2].left, expected[2].left);
    EXPECT_EQ(main.toolWindowRects[2].top, expected[2].top);
}

TEST_F(MainWindowFrameTest, TabletFailureIsToldOnlyWhenTheLibraryWasFound)
{
    struct Row {
        const char* name;
        HMODULE (*load)();
        size_t boxes;
    };
    const Row rows[] = {{"no library", NoLibrary, 0}, {"library without tablet", SomeLibrary, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The boxes of the row before would otherwise be counted again.
        boxes().clear();
        theWintabLoader = {row.load, ResolveAll, ReleaseNothing};
        // Each row needs a frame of its own because the tablet is set up only once, while the
        // frame starts. The class names differ so that the second frame does not collide with the
        // first.
        FrameWindow frame;
        theMainWindow = &frame;
        frame.settingsDirectory = Folder();
        KRWin32MDIWindowCreateInfo create;
        create.className = KRWideString(row.boxes ? L"orvik2 tablet test 1" : L"orvik2 tablet test 0");
        create.showCommand = SW_SHOWNOACTIVATE;
        create.frameMenu = OneMenu();
        create.documentMenu = OneMenu();
        ASSERT_TRUE(frame.CreateAndShow(&create));
        // On a mismatch the text of the first box is printed, which tells at once which message
        // came unexpectedly.
        ASSERT_EQ(boxes().size(), row.boxes) << (boxes().empty() ? "" : boxes()[0].text);
        if (row.boxes) {
            EXPECT_EQ(boxes()[0].text, "タブレットの初期化に失敗しました。\n筆圧は使用できません。");
            EXPECT_EQ(boxes()[0].caption, "エラー");
            EXPECT_EQ(boxes()[0].count, -999);
            EXPECT_EQ(boxes()[0].defaultButton, 1);
        }
        // The tablet object exists in both rows, so a failed setup does not have to mean a null
        // pointer.
        EXPECT_NE(frame.tablet, nullptr);
        DestroyWindow(frame.GetHandle());
    }
}

TEST_F(MainWindowFrameTest, WorkerThatCannotStartLeavesNoWorker)
{
    main.failWorker = true;
    // Start-up still succeeds: without a worker the frame runs on, and users of strokeWorker must
    // expect null.
    ASSERT_TRUE(Start());
    EXPECT_EQ(main.strokeWorker, nullptr);
    EXPECT_EQ(ProbeWorker::deleted, 1);
}

TEST_F(MainWindowFrameTest, ClosingWritesTheSettingsAndStopsTheWorkerBeforeTheHeapGoes)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(main.strokeWorker, nullptr);
    // Neither file may exist yet; otherwise the checks after closing would prove nothing.
    EXPECT_FALSE(Exists("Config.dat"));
    EXPECT_FALSE(Exists("Window.dat"));

    EXPECT_TRUE(main.Close());
    EXPECT_EQ(ProbeWorker::deleted, 1);
    // The worker may still use memory of the heap, so it has to end first. The probe recorded both
    // facts in its destructor, the last moment they can be seen.
    EXPECT_TRUE(ProbeWorker::heapAliveAtEnd) << "the heap went before the worker";
    EXPECT_TRUE(ProbeWorker::threadEndedAtEnd) << "the worker was freed while its thread ran";
    EXPECT_EQ(main.strokeWorker, nullptr);
    EXPECT_EQ(main.heap, nullptr);
    // Everything the frame built at start-up is gone and its pointers are null, although the frame
    // object itself still exists and can be asked.
    EXPECT_EQ(main.commands.GetCount(), 0);
    EXPECT_EQ(main.exLayerProcesses.GetCount(), 0);
    EXPECT_EQ(main.loaders.GetCount(), 0);
    EXPECT_EQ(main.savers.GetCount(), 0);
    EXPECT_EQ(main.toolBarWindow, nullptr);
    EXPECT_EQ(main.toolBar, nullptr);
    EXPECT_EQ(main.statusBar, nullptr);
    EXPECT_EQ(main.tablet, nullptr);
    EXPECT_TRUE(Exists("Config.dat"));
    EXPECT_TRUE(Exists("Window.dat"));
}

// The plug-ins join behind the built-in commands and formats, their items in the document menu, and
// closing the frame releases their libraries.
TEST_F(MainWindowFrameTest, PluginsJoinAfterTheBuiltInsAndGoWithTheFrame)
{
    // Folder() already ends in a separator, so the name is simply appended.
    const std::string folder = S(Folder()) + "plugin\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    for (const char* name : {"fake_image.dll", "fake_file3.dll"})
        ASSERT_TRUE(CopyFileA((TestProgramFolder() + "fake_plugins\\" + name).c_str(), (folder + name).c_str(), FALSE));
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before Start reads it.
    std::ofstream(folder + "plugin.ini") << "[File]\nFile0=fake_file3.dll;fmt\n[Image0]\nFile=fake_image.dll;gray\n";
    main.programDirectory = Folder();
    // The plug-in's item goes into the third menu of the bar, and the bar of one menu that Start
    // uses by default has no such place.
    documentMenu = LoadBuiltDocumentMenu();
    ASSERT_NE(documentMenu, nullptr);
    ASSERT_TRUE(Start());

    // Only the image plug-in adds a command; the file plug-in shows up as the third loader.
    ASSERT_EQ(main.commands.GetCount(), MainWindow::kBuiltInCommandCount + 1);
    EXPECT_EQ(main.commands[MainWindow::kBuiltInCommandCount]->id, 200);
    ASSERT_EQ(main.loaders.GetCount(), 3);
    EXPECT_EQ(S(main.loaders[2]->GetExtension()), "fk");
    HMENU image = GetSubMenu(main.GetDocumentMenu(), 2);
    EXPECT_EQ(MenuText(image, GetMenuItemCount(image) - 1), L"gray(&0)");

    EXPECT_TRUE(main.Close());
    EXPECT_EQ(main.imagePlugins.GetCount(), 0);
    EXPECT_EQ(main.filePlugins.GetCount(), 0);
    // A null handle means the library is no longer loaded in the process; the emptied lists alone
    // would not show that.
    EXPECT_EQ(GetModuleHandleA((folder + "fake_image.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA((folder + "fake_file3.dll").c_str()), nullptr);
}

// A document activated from one of the tool windows takes a click at once, so the frame must know them.
TEST_F(MainWindowFrameTest, TheOpenedToolWindowsAreKnownUntilTheyClose)
{
    ASSERT_TRUE(Start());
    // The test program carries no dialog resources, so of the eight only the preview opens here.
    ASSERT_NE(main.previewWindow, nullptr);
    EXPECT_EQ(main.toolWindows.GetCount(), 1);
    EXPECT_TRUE(main.IsToolWindow(main.previewWindow->GetHandle()));
    EXPECT_FALSE(main.IsToolWindow(main.GetHandle()));
    EXPECT_FALSE(main.IsToolWindow(nullptr));

    EXPECT_TRUE(main.Close());
    EXPECT_EQ(main.toolWindows.GetCount(), 0);
}

TEST_F(MainWindowFrameTest, DocumentRefusingToCloseKeepsEverythingRunning)
{
    ASSERT_TRUE(Start());
    auto* create = new KRWin32MDIDocumentCreateInfo;
    // Refuses until allowClose is set, so the first Close below has to stop at this document.
    auto* document = new RefusingDocument;
    create->window = document;
    create->title = KRWideString(L"Kept");
    ASSERT_EQ(main.CreateDocument(create), document);
    ProcessThread* worker = main.strokeWorker;
    ASSERT_NE(worker, nullptr);

    EXPECT_FALSE(main.Close());
    EXPECT_TRUE(IsWindow(main.GetHandle()));
    // The same pointer and no deletion: the worker was never stopped, not stopped and started
    // again.
    EXPECT_EQ(main.strokeWorker, worker);
    EXPECT_EQ(ProbeWorker::deleted, 0);
    EXPECT_NE(main.heap, nullptr);
    EXPECT_EQ(main.commands.GetCount(), MainWindow::kBuiltInCommandCount);
    EXPECT_NE(main.toolBarWindow, nullptr);
    EXPECT_NE(main.statusBar, nullptr);
    // This check stops the timer, so it can be made only once and the second Close runs without
    // it.
    EXPECT_TRUE(TimerRunning());
    // The settings are written only after every document has agreed to close.
    EXPECT_FALSE(Exists("Config.dat"));
    EXPECT_FALSE(Exists("Window.dat"));

    document->allowClose = true;
    EXPECT_TRUE(main.Close());
    EXPECT_EQ(ProbeWorker::deleted, 1);
    EXPECT_TRUE(Exists("Config.dat"));
}

// The frame's own window answers for the block it keeps: another window asking gets it, and a copy
// made before the exit stays on the clipboard after the frame (and the heap the block lived in) went.
TEST_F(MainWindowFrameTest, TheFrameRendersItsKeptBlockOnRequestAndBeforeItCloses)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(main.clipboardFormat, 0u);
    // A message-only window plays the other program: it can open the clipboard and ask for data
    // without being seen.
    HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // Fills 1000 bytes counting up from the seed and wrapping at 256, hands the frame a block with
    // the same content and returns the bytes to compare with. Different seeds differ at every
    // position, so an old block cannot pass for the new one.
    auto keep = [&](uint8_t seed) {
        std::vector<uint8_t> bytes(1000);
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = uint8_t(seed + i);
        auto* block = static_cast<uint8_t*>(AllocPixelMemory(bytes.size()));
        if (block) {
            std::memcpy(block, bytes.data(), bytes.size());
            EXPECT_TRUE(main.KeepClipboardBlock(block, bytes.size()));
        }
        return bytes;
    };
    auto read = [&] { return ReadClipboardThrough(other, main.clipboardFormat); };

    const std::vector<uint8_t> first = keep(1);
    EXPECT_EQ(GetClipboardOwner(), main.GetHandle());
    // The frame owns the clipboard but put only a promise there; this read makes it deliver the
    // block.
    EXPECT_EQ(read(), first);
    // Deliberately not read before the close, so the frame has to deliver it while it shuts down
    // and the heap still exists.
    const std::vector<uint8_t> second = keep(2);
    EXPECT_TRUE(main.Close());
    EXPECT_EQ(main.heap, nullptr);
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(read(), second);
    PutClipboardThrough(other, 0, {});
    DestroyWindow(other);
}

// The first preferred face the system has wins, whatever its place in the list; the comparison is
// exact, so a face differing only in case does not count. Without one, a vertical ('@') face listed
// first once became the face of every new text.
TEST(MainWindowFontTest, DefaultFontIsTheFirstPreferredFaceFound)
{
    struct Row {
        const char* name;
        std::vector<const char*> faces;
        int index;
    };
    // Preference beats position: with all three present the last face in the list wins. When none
    // is found, the first face without '@' is taken, and if there is none, 0. An empty list gives
    // 0 too, so a caller must check the list before using the index.
    const Row rows[] = {
        {"all three", {"Arial", "ＭＳ Ｐゴシック", "MS UI Gothic", "メイリオ"}, 3},
        {"second choice", {"Arial", "ＭＳ Ｐゴシック", "MS UI Gothic"}, 2},
        {"third choice", {"Arial", "ＭＳ Ｐゴシック"}, 1},
        {"case differs", {"Arial", "ms ui gothic"}, 0},
        {"none", {"Arial", "Tahoma"}, 0},
        {"none, vertical faces first", {"@IPA Pゴシック", "@Tahoma", "IPA Pゴシック"}, 2},
        {"only vertical faces", {"@IPA Pゴシック", "@Tahoma"}, 0},
        {"empty", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRArray<KRString, KRString> faces;
        for (const char* face : row.faces)
            faces.Add(KRString(face));
        EXPECT_EQ(MainWindow::FindDefaultFont(faces), row.index);
    }
}

namespace {

// A document of the size the frame shows as a process's new image would be shown.
DocumentWindow* ShowPlainDocument(MainWindow& main, int width, int height, bool modified = false)
{
    auto* document = new DocumentWindow(GetModuleHandleW(nullptr));
    // Deleted here when the image cannot be made, since no window or frame knows the document yet.
    if (!document->InitImage(width, height, 0xFFFFFFFF, false, 0)) {
        delete document;
        return nullptr;
    }
    document->modified = modified ? 1 : 0;
    // Zero is success; for any other result the caller gets null and must not use the document.
    return main.ShowNewDocument(document) == 0 ? document : nullptr;
}

// The layer window's model; the list it would draw holds `rows` rows since the last rebuild.
class ListedLayers : public LayerDialog {
public:
    void UpdateBlendMode() override {}
    void UpdateOpacity() override {}
    void UpdateMaskCheck() override {}
    void UpdateProtectOpacityCheck() override {}
    // Remembers the count at the last rebuild, so a list that was not rebuilt after a close keeps
    // its old number. The initial -1 means it was never rebuilt.
    void RebuildList() override { rows = GetRowCount(); }
    void UpdateTitle() override {}
    void RedrawLayerRows(int) override {}
    void SelectSubLayerRow(int, int) override {}
    void RefreshList() override {}
    void SelectRowOfLayer(int) override {}
    void SelectLayer(int) override {}
    int rows = -1;
};

// Without a frame buffer the answer is false, so a preview that never drew does not pass as blank.
// The pixels are read as one run of 32-bit values.
bool PreviewIsBlank(PreviewWindow& preview)
{
    KRWin32DIB* buffer = preview.GetFrameBuffer();
    if (!buffer)
        return false;
    const auto* bits = static_cast<const uint32_t*>(buffer->GetBits());
    for (int i = 0; i < buffer->GetWidth() * buffer->GetHeight(); i++)
        if (bits[i] != PreviewWindow::kBackground)
            return false;
    return true;
}

} // namespace

// The last document closing leaves the layer list, the preview and the bar's document buttons
// empty; before, the panels kept pointing at the freed document and the preview, reading it, kept
// the closed document's strip shape for a new one made where the old one lay.
TEST_F(MainWindowFrameTest, PanelsAndBarLetGoOfTheLastDocument)
{
    ASSERT_TRUE(Start());
    ListedLayers layers;
    main.layerWindow = &layers;
    PreviewWindow* preview = main.previewWindow;
    ASSERT_NE(preview, nullptr);

    // Marked as modified so that the button checked below is enabled and can be seen going grey
    // after the close.
    DocumentWindow* strip = ShowPlainDocument(main, 1024, 64, true);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(preview->shownDocument, strip);
    EXPECT_EQ(layers.document, strip);
    EXPECT_EQ(layers.rows, 1);
    // The image is 16 times as wide as high; asking for more than 8 leaves room for rounding at
    // the small size of the preview.
    EXPECT_GT(preview->imageRect.GetWidth(), 8 * preview->imageRect.GetHeight());
    EXPECT_TRUE(SendMessageA(main.toolBar, TB_ISBUTTONENABLED, 32808, 0));

    strip->modified = 0;
    ASSERT_TRUE(strip->Close());
    EXPECT_EQ(main.GetActiveDocument(), nullptr);
    EXPECT_EQ(layers.document, nullptr);
    EXPECT_EQ(layers.rows, 0);
    EXPECT_EQ(preview->shownDocument, nullptr);
    EXPECT_TRUE(PreviewIsBlank(*preview));
    for (int command : {32808, 32830, 32831})
        EXPECT_FALSE(SendMessageA(main.toolBar, TB_ISBUTTONENABLED, command, 0)) << command;

    DocumentWindow* square = ShowPlainDocument(main, 64, 64);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(preview->shownDocument, square);
    // A shape left over from the strip would show here, since a square image must give a square
    // rectangle.
    EXPECT_EQ(preview->imageRect.GetWidth(), preview->imageRect.GetHeight());
    ASSERT_TRUE(square->Close());

    // With every document gone the preview's pointer handlers and a resize read nothing.
    EXPECT_EQ(preview->shownDocument, nullptr);
    // The handlers are called directly, with no document to work on; a press must not start a drag
    // either, as the last check shows.
    preview->OnLButtonDown(preview->GetHandle(), MK_LBUTTON, MAKELPARAM(20, 20));
    preview->OnMouseMove(preview->GetHandle(), MK_LBUTTON, MAKELPARAM(30, 30));
    preview->OnLButtonUp(preview->GetHandle(), 0, MAKELPARAM(30, 30));
    preview->OnRButtonDown(preview->GetHandle(), MK_RBUTTON, MAKELPARAM(20, 20));
    SetWindowPos(preview->GetHandle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PreviewIsBlank(*preview));
    EXPECT_FALSE(preview->dragging);
    // The layer window is a local object, while the frame lives on into TearDown, so the pointer
    // has to go before this scope ends.
    main.layerWindow = nullptr;
}

// Switching documents clears the margins of the one shown before: the whole preview is repainted,
// not only the new image's rectangle.
TEST_F(MainWindowFrameTest, SwitchingDocumentsRepaintsTheWholePreview)
{
    ASSERT_TRUE(Start());
    PreviewWindow* preview = main.previewWindow;
    ASSERT_NE(preview, nullptr);
    // The two shapes leave margins on different sides, so repainting only the new image's
    // rectangle would leave parts of the old image standing.
    DocumentWindow* wide = ShowPlainDocument(main, 256, 64);
    DocumentWindow* tall = ShowPlainDocument(main, 64, 256);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(tall, nullptr);
    ASSERT_EQ(preview->shownDocument, tall);

    // Removes whatever is still waiting to be painted, so the update area measured below comes
    // from the switch alone.
    ValidateRect(preview->GetHandle(), nullptr);
    SendMessageW(main.GetControlHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(wide->GetHandle()), 0);
    ASSERT_EQ(preview->shownDocument, wide);
    RECT dirty = {};
    RECT client = {};
    GetUpdateRect(preview->GetHandle(), &dirty, FALSE);
    GetClientRect(preview->GetHandle(), &client);
    EXPECT_TRUE(EqualRect(&dirty, &client));
}
