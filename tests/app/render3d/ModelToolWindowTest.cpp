/*
 * Tests the model layer's tool window with real controls, made and shown through its process as in
 * the running program. SetUp links a main window, a document with one model layer and the process,
 * and TearDown undoes the links in a fixed order. The tests send messages to the controls and then
 * check the window's own state, the document's running edit and the window place stored in the
 * registry. The registry key and the global main window pointer are shared by the tests, so each
 * one starts and ends by resetting them.
 */
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/render3d/ModelLayerObject.h"
#include "app/render3d/ModelToolWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

// The whole tree under this key is deleted before and after each test, so it must stay a key that
// nothing else uses.
const char kTestKey[] = "Software\\haldo\\orvik2-model-window-test";

// A main window whose active document and registry key the test chooses.
class ToolWindowMain : public MainWindow {
public:
    DocumentWindow* GetActiveDocument() override { return active; }
    void SetRegistryKey(const char* key) { registryKey = key; }

    DocumentWindow* active = nullptr;
};

// The window made as the program makes it, over a windowless document whose current layer is a model
// layer of the window's process.
class ModelToolWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Removes what an interrupted run may have left, so that no stored window place affects
        // this one.
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        heap = new MainHeap(0);
        main.heap = heap;
        main.SetRegistryKey(kTestKey);
        theMainWindow = &main;
        main.exLayerProcesses.Add(&process);
        ASSERT_TRUE(document.InitImage(64, 48, 0xFFFFFFFF, false, 0));
        ASSERT_TRUE(process.OpenToolWindow(nullptr));
        // The window is made on its first showing.
        ASSERT_EQ(process.toolWindow, nullptr);
        // Showing creates the window and hiding keeps it, which gives the tests a finished but
        // invisible window.
        process.ShowToolWindow(true);
        process.ShowToolWindow(false);
        toolWindow = process.toolWindow;
        ASSERT_NE(toolWindow, nullptr);
        layer = process.CreateLayer(&document);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        main.active = &document;
    }
    void TearDown() override
    {
        // The edit ends while its tool window and layer still exist. The main window lets go of
        // the heap before the heap is deleted, so it never holds a dead pointer.
        document.EndExLayerEdit(false);
        process.CloseToolWindow();
        document.ClearDocument();
        main.exLayerProcesses.RemoveAll();
        theMainWindow = nullptr;
        main.heap = nullptr;
        delete heap;
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
    }
    HWND Control(int id) { return GetDlgItem(toolWindow->GetDialogHandle(), id); }
    // SendMessageW returns only after the click has been handled, so a test can check the result
    // on the next line.
    void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }

    ToolWindowMain main;
    MainHeap* heap = nullptr;
    DocumentWindow document;
    InternalExLayerProcess process{kCommandModelLayer};
    ModelToolWindow* toolWindow = nullptr;
    LayerObject* layer = nullptr;
};

TEST_F(ModelToolWindowTest, ItOpensHiddenWithSelectionSnapOnAndAStepKeptInRange)
{
    HWND frame = toolWindow->GetHandle();
    ASSERT_TRUE(IsWindow(frame));
    wchar_t caption[64] = {};
    GetWindowTextW(frame, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"モデルレイヤー");
    EXPECT_FALSE(IsWindowVisible(frame));
    process.ShowToolWindow(true);
    EXPECT_TRUE(IsWindowVisible(frame));
    // Showing the window must not take the foreground from the window the user is working in.
    EXPECT_NE(GetForegroundWindow(), frame);
    process.ShowToolWindow(false);
    EXPECT_FALSE(IsWindowVisible(frame));

    EXPECT_EQ(SendMessageW(Control(1367), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Control(1368), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(Control(1392), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(toolWindow->GetCurrentItem(), 0);
    EXPECT_TRUE(toolWindow->IsSnapOn());
    EXPECT_DOUBLE_EQ(toolWindow->GetStep(), 0.001);
    auto* spin = toolWindow->FindItemAs<KRWin32DialogItemDecimalSpin>(ModelToolWindow::kStepSpinId);
    ASSERT_NE(spin, nullptr);
    EXPECT_DOUBLE_EQ(spin->GetValue(), 0.001);
    const struct {
        double value;
        double held;
    } rows[] = {{1000.0, 100.0}, {0.00001, 0.0001}, {-3.0, 0.0001}, {2.5, 2.5}};
    // SetValue returns the value it kept after limiting it to 0.0001 through 100: 1000 becomes
    // 100, and -3 becomes 0.0001.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_DOUBLE_EQ(spin->SetValue(row.value), row.held);
        EXPECT_DOUBLE_EQ(spin->GetValue(), row.held);
    }

    // Unticking the switch reaches the layer's reading.
    Click(1392);
    EXPECT_FALSE(toolWindow->IsSnapOn());

    // The place is kept under the main window's key when the window goes.
    process.CloseToolWindow();
    EXPECT_EQ(process.toolWindow, nullptr);
    EXPECT_FALSE(IsWindow(frame));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\ModelToolWindow").c_str(), 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "ClientRect", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // Four 32-bit coordinates make 16 bytes. With no data buffer the query reports only the size.
    EXPECT_EQ(size, 16u);
    RegCloseKey(key);
}

TEST_F(ModelToolWindowTest, ChoosingCreateRestartsTheEditSoThatTheNextPressGetsItemOne)
{
    ASSERT_TRUE(document.BeginExLayerEdit(false));
    EXPECT_EQ(document.exLayerItem, 0);
    EXPECT_EQ(toolWindow->GetLayer(), layer);
    // The document takes the item number when an edit begins, so a new choice has to restart the
    // running edit for exLayerItem to follow it.
    Click(1368);
    EXPECT_EQ(toolWindow->GetCurrentItem(), 1);
    EXPECT_EQ(document.exLayerItem, 1);
    EXPECT_EQ(document.exLayerProcess, &process);
    EXPECT_EQ(toolWindow->GetLayer(), layer);
    Click(1367);
    EXPECT_EQ(document.exLayerItem, 0);
}

TEST_F(ModelToolWindowTest, TheListButtonsDoNothing)
{
    ASSERT_TRUE(document.BeginExLayerEdit(false));
    auto* model = static_cast<ModelLayerObject*>(layer);
    const int layers = document.layers.GetCount();
    const int entries = document.history.GetCount();
    for (int id : {1374, 1377, 1380, 1375, 1378, 1379}) {
        SCOPED_TRACE(id);
        // A click sent to a missing control would do nothing and the checks below would pass, so
        // the button must exist first.
        ASSERT_NE(Control(id), nullptr);
        Click(id);
        EXPECT_TRUE(IsWindow(toolWindow->GetHandle()));
        EXPECT_EQ(document.layers.GetCount(), layers);
        EXPECT_EQ(document.history.GetCount(), entries);
        EXPECT_EQ(model->models.GetCount(), 0);
        EXPECT_EQ(document.exLayerItem, 0);
    }
}

} // namespace
