#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/BrushObject.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainWindow.h"
#include "../foundation/core/TempFolder.h"

class DocumentWindow;
class LayerObjectDraw;
class MainHeap;
class VMRect;

// The main window's services for app tests: status bar, save question, memory routine and active
// document are recorded or answered as the test sets them.
class FakeMainWindow : public MainWindow {
public:
    bool ReduceMemory(bool force) override;
    DocumentWindow* GetActiveDocument() override { return activeDocument; }
    bool ConfirmSave(DocumentWindow* document) override;
    void SetStatusSize(int width, int height) override { statusSizes.emplace_back(width, height); }
    void SetStatusZoom(int percent) override { statusZooms.push_back(percent); }
    void SetStatusCursor(const VMPoint* point, const KRPixel64* pixel) override;
    void SetStatusFreeText(const KRString& text) override
    {
        statusFreeTexts.emplace_back(text.GetData() ? text.GetData() : "", size_t(text.GetLength()));
    }
    void UpdateToolBarChecks() override { toolBarCheckUpdates++; }
    // A window of the test's own as the frame's handle (null: none again), such as a hidden clipboard owner.
    void AdoptHandle(HWND window) { handle = window; }
    // Deletes the loaders and savers a test added and empties both lists.
    void DropFormats();
    // The program's registry key; empty: the processes neither read nor store their settings.
    void SetRegistryKey(const KRString& key) { registryKey = key; }

    DocumentWindow* activeDocument = nullptr;
    bool reduceMemoryAnswer = false;
    int reduceMemoryCalls = 0; // forced requests only
    bool confirmSaveAnswer = true;
    int confirmSaveCalls = 0;
    std::vector<std::pair<int, int>> statusSizes;
    std::vector<int> statusZooms;
    int statusCursorClears = 0;
    std::vector<std::string> statusFreeTexts;
    int toolBarCheckUpdates = 0;
};

// The panels as recording fakes: each call appends its name.
class FakeLayerDialog : public LayerDialog {
public:
    void UpdateBlendMode() override { calls.push_back("UpdateBlendMode"); }
    void UpdateOpacity() override { calls.push_back("UpdateOpacity"); }
    void UpdateMaskCheck() override { calls.push_back("UpdateMaskCheck"); }
    void UpdateProtectOpacityCheck() override { calls.push_back("UpdateProtectOpacityCheck"); }
    void RebuildList() override { calls.push_back("RebuildList"); }
    void UpdateTitle() override { calls.push_back("UpdateTitle"); }
    // The row operations, as (name, layer, sub-layer or -1).
    void RedrawLayerRows(int layer) override { rowCalls.push_back({"RedrawLayerRows", layer, -1}); }
    void SelectSubLayerRow(int layer, int subLayer) override
    {
        rowCalls.push_back({"SelectSubLayerRow", layer, subLayer});
    }
    void RefreshList() override { rowCalls.push_back({"RefreshList", -1, -1}); }
    void SelectRowOfLayer(int layer) override { rowCalls.push_back({"SelectRowOfLayer", layer, -1}); }
    void SelectLayer(int layer) override { rowCalls.push_back({"SelectLayer", layer, -1}); }
    struct RowCall {
        std::string name;
        int layer;
        int subLayer;
    };
    std::vector<std::string> calls;
    std::vector<RowCall> rowCalls;
};

class FakePreviewWindow : public PreviewWindow {
public:
    void UpdateLayout() override { calls.push_back("UpdateLayout"); }
    void UpdateImage(const VMRect*, bool, bool) override { calls.push_back("UpdateImage"); }
    std::vector<std::string> calls;
};

class FakeModeToolBar : public ModeToolBar {
public:
    void SetToolMode(int tool, bool notify, DocumentWindow*) override
    {
        toolChanges.emplace_back(tool, notify);
        currentTool = tool;
    }
    std::vector<std::pair<int, bool>> toolChanges;
};

// Hands out its `current` brush with no tip, notes the size of every brush a tip is built for and
// answers the slot, the pressure check boxes (hasChecks false: a window without controls) and the
// cursor size it is given.
class FakeBrushWindow : public BrushWindow {
public:
    BrushTip* GetCurrentBrush(BrushObject* target) override
    {
        if (target)
            *target = current;
        return nullptr;
    }
    BrushTip* GetCurrentBrushOfKind(BrushObject* target, int) override { return GetCurrentBrush(target); }
    BrushTip* MakeBrushTip(const BrushObject& brush) override
    {
        tipSizes.push_back(brush.size);
        return nullptr;
    }
    BrushTip* GetEdgeTip() override { return nullptr; }
    int GetBrushSize() override { return brushSize; }
    void SetBrush(const BrushObject* brush) override
    {
        if (brush)
            current = *brush;
    }
    int GetCurrentSlot() override { return slot; }
    bool GetPressureChecks(bool& size, bool& density) override
    {
        if (!hasChecks)
            return false;
        size = sizeCheck;
        density = densityCheck;
        return true;
    }
    BrushObject current;
    std::vector<float> tipSizes;
    int brushSize = 0;
    int slot = 0;
    bool hasChecks = false;
    bool sizeCheck = false;
    bool densityCheck = false;
};

class FakeColorWindow : public ColorWindow {
public:
    void DrawSwatch(int index) override { swatches.push_back(index); }
    void UpdateControls() override { controlUpdates++; }
    std::vector<int> swatches;
    int controlUpdates = 0;
};

// One message box the code under test asked for.
struct RecordedMessageBox {
    std::string text;
    std::string caption;
    int count;
};

// Every app test's main window: a pixel heap with a settable limit, settings, a fixed random seed,
// a clock the test sets, a temporary work folder, recording panels, a tool bar that records its
// enable messages (WM_USER + 1) and a message box that records instead of showing. theMainWindow
// points at it for the test's length.
class AppTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lets exactly `bytes` more be allocated from the pixel heap from now on.
    void LimitHeapTo(int64_t bytes);
    // Gives the document canvas-sized planes; false when the heap refuses them.
    bool GiveImage(DocumentWindow& document, int width, int height);
    // A raster layer of the document's size put on top of the stack (index 0), with rect filled in colour.
    LayerObjectDraw* PushLayer(DocumentWindow& document, const VMRect& rect, uint32_t colour);
    // The tool bar's recorded (command, state) pairs, oldest first.
    const std::vector<std::pair<int, int>>& ToolBarMessages() const { return toolBarMessages; }
    // The last recorded state of a tool-bar command, or -1.
    int ToolBarState(int command) const;

    FakeMainWindow main;
    MainHeap* heap = nullptr;
    FakeLayerDialog layerDialog;
    FakePreviewWindow preview;
    FakeModeToolBar modeToolBar;
    FakeBrushWindow brushWindow;
    FakeColorWindow colorWindow;
    TempFolder temp;

public:
    // The clock behind GetTickCount and GetLocalTime, and the message boxes shown, for this test.
    static DWORD tick;
    static SYSTEMTIME localTime;
    static std::vector<RecordedMessageBox> messageBoxes;

private:
    static LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    std::vector<std::pair<int, int>> toolBarMessages;
    HWND toolBar = nullptr;
};
