/*
 * Runs the built tessel.dll inside the program: a test writes plugin.ini, loads the plug-ins
 * through the main window and checks the menu, the layers and the undo history. The fixture puts
 * the library into the temporary plug-in folder and clears its registry key before and after, so
 * settings stored by one test do not reach the next. A scripted fake loader supplies documents
 * with known colours. The negation test also starts a second thread, which answers the library's
 * dialog while Execute is still running on the test's own thread.
 */
#include <fstream>
#include <sstream>
#include <string>

#include "PluginRunSupport.h"
#include "app/plugin_host/PluginImageProcess.h"

namespace {

constexpr const char* kTesselKey = "Software\\haldo\\orvik2\\plugin\\tessel";

// EnumWindows goes through the top-level windows of the whole desktop, so the process id is
// compared as well as the class name; otherwise a second program with the same window class could
// be answered instead.
BOOL CALLBACK FindSettingsDialog(HWND window, LPARAM found)
{
    wchar_t name[32] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && GetClassNameW(window, name, 32) > 0 &&
        std::wstring(name) == L"orvik2 plugin") {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration at the first match; without a match the caller's handle stays
        // null.
        return FALSE;
    }
    return TRUE;
}

// Presses "実行" in the library's settings dialog once it shows, as a person would.
DWORD WINAPI PressRunInSettingsDialog(LPVOID)
{
    // Without a dialog the 1000 rounds of 10 ms end after at least ten seconds, and the thread
    // returns 0 for the test to read as its exit code.
    for (int i = 0; i < 1000; i++) {
        HWND frame = nullptr;
        EnumWindows(FindSettingsDialog, reinterpret_cast<LPARAM>(&frame));
        // The dialog (system class #32770) is a child of the frame and may come later than it, so
        // a frame without one means another round.
        HWND dialog = frame ? FindWindowExW(frame, nullptr, L"#32770", nullptr) : nullptr;
        if (dialog) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            return 1;
        }
        Sleep(10);
    }
    return 0;
}

// The image-process library as built, bound by the program through the shipped entries.
class TesselHostTest : public PluginRunTest {
protected:
    // The base goes first because it makes the plug-in folder the library is copied into.
    void SetUp() override
    {
        PluginRunTest::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTesselKey);
        const std::string from = std::string(ORVIK2_PLUGIN_DIR) + "/tessel.dll";
        ASSERT_TRUE(CopyFileA(from.c_str(), PluginPath("tessel.dll").c_str(), FALSE)) << from;
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTesselKey);
        PluginRunTest::TearDown();
    }
    static std::string ShippedIni()
    {
        std::ifstream in(std::string(ORVIK2_PLUGIN_DIR) + "/plugin_x64.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F(TesselHostTest, TheShippedEntriesListTheProcessesUnderTheImageMenu)
{
    const std::vector<MenuEntry> before = ReadMenu(ImageMenu());
    const std::string ini = ShippedIni();
    ASSERT_NE(ini.find("tessel.dll;gray"), std::string::npos);
    WriteIni(ini);
    ASSERT_EQ(main.LoadPlugins(), 1);
    const std::vector<MenuEntry> now = ReadMenu(ImageMenu());
    std::vector<std::wstring> added;
    // New items come after those already in the menu, so whatever lies past the old count was
    // added by the load.
    for (size_t i = before.size(); i < now.size(); i++)
        added.push_back(now[i].text);
    EXPECT_EQ(added, (std::vector<std::wstring>{L"グレースケール(&0)", L"2階調化(&1)", L"階調の反転(&2)", L"チャンネル分解(&3)",
                                         L"チャンネル結合(&4)", L"減色(&5)", L"拡大縮小(&6)"}));
}

// The whole round: the program prepares, lets the library apply once, commits one undo entry.
TEST_F(TesselHostTest, NegationOfTheCompositeRunsThroughTheProgramAndUndoes)
{
    ScriptLoader(3, 2, {0xFF102030, 0x80405060});
    // The section number gives the command id: Image2 is found as 220 here, Image3 and Image4 as
    // 230 and 240 below.
    WriteIni("[File]\nFile0=fake_loader.dll;in\n[Image2]\nFile=tessel.dll;nega\n");
    ASSERT_EQ(main.LoadPlugins(), 1);
    int code = -1;
    DocumentWindow* document = Open("a.fk", code);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->layers.GetCount(), 2);
    auto* image = dynamic_cast<PluginImageProcess*>(main.FindCommand(220));
    ASSERT_NE(image, nullptr);

    // Started before Execute, which would otherwise wait on a dialog with nobody to press its
    // button.
    HANDLE presser = CreateThread(nullptr, 0, PressRunInSettingsDialog, nullptr, 0, nullptr);
    EXPECT_EQ(image->Execute(document), 0);
    DWORD pressed = 0;
    WaitForSingleObject(presser, 15000);
    GetExitCodeThread(presser, &pressed);
    CloseHandle(presser);
    EXPECT_EQ(pressed, 1u) << "the settings dialog showed";
    ASSERT_EQ(document->layers.GetCount(), 1) << "the composite target keeps the top layer only";
    // Each colour is taken from 0xFF and alpha is kept: 0x10 becomes 0xEF, 0x20 becomes 0xDF, 0x30
    // becomes 0xCF.
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFFEFDFCFu);
    EXPECT_EQ(document->history.GetCount(), 1);

    document->Undo();
    ASSERT_EQ(document->layers.GetCount(), 2);
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF102030u);
}

// The program's inserts and deletes follow the library: four channel layers, then one layer again.
TEST_F(TesselHostTest, DecomposingAndMergingGiveTheLayerBack)
{
    ScriptLoader(3, 2, {0xFF102030, 0x80405060});
    WriteIni("[File]\nFile0=fake_loader.dll;in\n[Image3]\nFile=tessel.dll;chan_decomp\n"
             "[Image4]\nFile=tessel.dll;chan_merge\n");
    ASSERT_EQ(main.LoadPlugins(), 1);
    int code = -1;
    DocumentWindow* document = Open("a.fk", code);
    ASSERT_NE(document, nullptr);
    const std::string name = S(document->layers[0]->GetName());
    auto* decompose = dynamic_cast<PluginImageProcess*>(main.FindCommand(230));
    auto* merge = dynamic_cast<PluginImageProcess*>(main.FindCommand(240));
    ASSERT_NE(decompose, nullptr);
    ASSERT_NE(merge, nullptr);
    document->currentLayer = 0;

    EXPECT_EQ(decompose->Execute(document), 0);
    // Four channel layers take the place of the first of two: 2 - 1 + 4 = 5.
    ASSERT_EQ(document->layers.GetCount(), 5);
    const char* prefixes[4] = {"[R]", "[G]", "[B]", "[A]"};
    const uint32_t colours[4] = {0xFF100000u, 0xFF002000u, 0xFF000030u, 0xFF000000u};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(S(document->layers[k]->GetName()), prefixes[k] + name);
        EXPECT_EQ(document->layers[k]->blendMode, k < 3 ? 2 : 1);
        EXPECT_EQ(LayerPixel(document->layers[k], 1, 1), colours[k]);
    }

    // Merging starts from the [B] layer, in the middle of the group; the four become one again, 5
    // - 4 + 1 = 2.
    document->currentLayer = 2;
    EXPECT_EQ(merge->Execute(document), 0);
    ASSERT_EQ(document->layers.GetCount(), 2);
    EXPECT_EQ(S(document->layers[0]->GetName()), name);
    EXPECT_EQ(document->layers[0]->blendMode, 0);
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF102030u);
}
