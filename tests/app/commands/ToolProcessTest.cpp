/*
 * Drives tool command ids through ToolProcess and checks what each changes: the mode bar's tool,
 * the layer and sub-layer order, the brush slot, the active colour and the path and sub-layer
 * options. Apart from the name table, a test prepares the fixture's document or main, calls
 * RunTool and reads the state back, because Execute answers kCommandNothingDone in each case here
 * and so tells nothing by itself. Tests that need a real panel open one, point main at it, and
 * return main to the fixture's own object before the panel goes out of scope.
 */
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "panels/PanelTestSupport.h"

namespace {

// Copies by the string's stored length; a null buffer is swapped for "" so that std::string is not
// handed a null pointer.
std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// Builds a new command for each call, so whatever carries over between two calls lives in the
// document or in main's windows. The document may be null.
int RunTool(int id, DocumentWindow* document)
{
    ToolProcess command(id);
    return command.Execute(document);
}

class ToolProcessTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A failed assertion here keeps the test body from running, so tests can count on the 8 by
        // 8 image, the size PathLayer also gives its layers.
        ASSERT_TRUE(GiveImage(document, 8, 8));
    }
    void TearDown() override
    {
        // The document is a member and outlives TearDown, so it is emptied by hand while the panel
        // fixture is still up.
        document.ClearDocument();
        PanelTest::TearDown();
    }
    void Layers(int count)
    {
        // The move tests compare positions only, so the layers get a default rect and colour 0.
        for (int i = 0; i < count; i++)
            PushLayer(document, VMRect(), 0);
    }
    // A live path layer on top with count raster sub-layers.
    LayerObjectPath* PathLayer(int count)
    {
        auto* path = new LayerObjectPath(&document, "path", 8, 8);
        // Takes the reference that goes with the place in document.layers; the sub-layers are
        // handed to InsertSubLayer without one.
        path->AddRef();
        for (int i = 0; i < count; i++)
            path->InsertSubLayer(i, new LayerObjectDraw(&document, "sub", 8, 8));
        // Layers already there slide down by one, so a second call in the same test leaves the
        // newer path layer current at index 0.
        document.layers.InsertAt(0, path);
        document.currentLayer = 0;
        return path;
    }

    DocumentWindow document;
};

} // namespace

TEST(ToolProcessNamesTest, ToolsCarryTheirModeNamesAndTheKeysTheirActions)
{
    // The empty names mark the edges: 499 and 520 lie just outside the modes 500 to 519, and 157
    // follows the last sub-layer move, 156. Nameless ids still report the tool category.
    const struct {
        int id;
        const char* name;
    } rows[] = {
        {500, "自由線モード"},
        {505, "多角形塗りつぶしモード"},
        {513, "グラデーションモード"},
        {519, "自由変形モード"},
        {520, ""},
        {499, ""},
        {126, "描画色・背景色の入れ替え"},
        {127, "ブラシと消しゴムの入れ替え"},
        {128, "ブラシ・消しゴム同士の入れ替え"},
        {147, "カレントレイヤーを一番上に移動"},
        {150, "カレントレイヤーを一番下に移動"},
        {151, "サブレイヤーを表示／非表示"},
        {152, "カレントパスだけ表示の切り替え"},
        {153, "カレントサブレイヤーを一番上に移動"},
        {156, "カレントサブレイヤーを一番下に移動"},
        {157, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ToolProcess command(row.id);
        EXPECT_EQ(S(command.GetName()), row.name);
        EXPECT_EQ(command.GetCategory(), kCategoryTool);
    }
}

// Every open document takes the tool: no document is named, even when one is active.
TEST_F(ToolProcessTest, ToolIdsSelectTheToolOnTheModeBarForEveryDocument)
{
    EXPECT_EQ(RunTool(500, &document), kCommandNothingDone);
    EXPECT_EQ(RunTool(519, nullptr), kCommandNothingDone);
    EXPECT_EQ(RunTool(515, &document), kCommandNothingDone);
    // The tool number is the id less 500, so 519 gives 19 and 515 gives 15; the list also fixes
    // the order of the calls.
    EXPECT_EQ(modeToolBar.toolChanges, (std::vector<std::pair<int, bool>>{{0, true}, {19, true}, {15, true}}));
    main.modeToolBar = nullptr;
    EXPECT_EQ(RunTool(503, &document), kCommandNothingDone) << "no bar: nothing to do";
}

// Index 0 is the top layer; a move that would leave the stack or stay put does nothing.
TEST_F(ToolProcessTest, LayerMovesFollowTheStackAndStopAtItsEnds)
{
    Layers(4);
    // With four layers the last index is 3. 147 goes to the top, 148 up one, 149 down one and 150
    // to the bottom, so 150 from 1 ends at 3.
    const struct {
        int id;
        int from;
        int to;
    } rows[] = {{147, 2, 0}, {148, 2, 1}, {148, 0, 0}, {149, 1, 2}, {149, 3, 3},
                {150, 1, 3}, {150, 3, 3}, {147, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " from " + std::to_string(row.from));
        // Each row sets its own start and clears the noted calls, so no row depends on the move
        // before it.
        document.currentLayer = row.from;
        layerDialog.calls.clear();
        EXPECT_EQ(RunTool(row.id, &document), kCommandNothingDone);
        EXPECT_EQ(document.currentLayer, row.to);
        // Only a real move tells the layer window.
        EXPECT_EQ(layerDialog.calls.empty(), row.from == row.to);
    }
    EXPECT_EQ(RunTool(147, nullptr), kCommandNothingDone);
}

TEST_F(ToolProcessTest, SubLayerMovesStayWithinTheCurrentLayersSubLayers)
{
    LayerObjectPath* path = PathLayer(3);
    // The same four moves as for layers, on indices 0 to 2: 156 from 0 ends at 2, while 154 from 0
    // and 155 from 2 stay put.
    const struct {
        int id;
        int from;
        int to;
    } rows[] = {{153, 2, 0}, {154, 2, 1}, {154, 0, 0}, {155, 0, 1}, {155, 2, 2}, {156, 0, 2}, {156, 2, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " from " + std::to_string(row.from));
        path->SetCurrentSubLayer(row.from);
        EXPECT_EQ(RunTool(row.id, &document), kCommandNothingDone);
        EXPECT_EQ(path->GetCurrentSubLayer(), row.to);
    }
    // Without sub-layers: a path layer with none, and a raster layer.
    LayerObjectPath* empty = PathLayer(0);
    EXPECT_EQ(RunTool(156, &document), kCommandNothingDone);
    // -1 is the current index of a path layer without sub-layers, and the command must leave it
    // so.
    EXPECT_EQ(empty->GetCurrentSubLayer(), -1);
    PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    EXPECT_EQ(RunTool(156, &document), kCommandNothingDone);
    EXPECT_EQ(document.currentLayer, 0);
}

TEST_F(ToolProcessTest, BrushSlotSwapsCrossOrKeepTheBrushKind)
{
    PanelPtr<BrushParamDialog> brushes(BrushParamDialog::Open(&main));
    ASSERT_TRUE(brushes && brushes->IsReady());
    main.brushParamWindow = brushes.get();
    // 127 shifts the slot by two, between the pairs 0, 1 and 2, 3 (1 to 3, and 3 back to 1); 128
    // swaps inside a pair (3 to 2, 0 to 1).
    const struct {
        int id;
        int from;
        int to;
    } rows[] = {{127, 0, 2}, {127, 1, 3}, {127, 3, 1}, {128, 3, 2}, {128, 0, 1}, {128, 2, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " from " + std::to_string(row.from));
        brushes->SwitchSlot(row.from);
        EXPECT_EQ(RunTool(row.id, nullptr), kCommandNothingDone);
        EXPECT_EQ(brushes->currentSlot, row.to);
        // The radio buttons are checked apart from the stored slot, since the panel has to show
        // the change as well as keep it.
        EXPECT_EQ(brushes->slotRadio->GetSelection(), row.to);
    }
    // The opened panel is destroyed at the end of the test, so main must let go of its pointer
    // first.
    main.brushParamWindow = &brushWindow;
}

TEST_F(ToolProcessTest, ColourSwapFlipsTheActiveColourAndItsSelector)
{
    PanelPtr<ColorDialog> colours(ColorDialog::Open(&main));
    ASSERT_TRUE(colours && colours->IsReady());
    main.colorWindow = colours.get();
    // The two reds differ, 0x10 against 0xFF, so the first slider alone tells which colour is
    // showing.
    colours->colors[0] = 0xFF102030;
    colours->colors[1] = 0xFFFFFFFF;
    colours->activeIndex = 0;
    EXPECT_EQ(RunTool(126, nullptr), kCommandNothingDone);
    EXPECT_EQ(colours->activeIndex, 1);
    EXPECT_EQ(colours->GetSelector()->selected, 1);
    // The sliders now show the background colour (RGB mode: 255 each).
    EXPECT_EQ(colours->GetSlider(0)->GetValue(), 255);
    EXPECT_EQ(RunTool(126, nullptr), kCommandNothingDone);
    EXPECT_EQ(colours->activeIndex, 0);
    EXPECT_EQ(colours->GetSlider(0)->GetValue(), 0x10);
    main.colorWindow = &colorWindow;

    // A colour window that is not ready keeps its colour.
    EXPECT_EQ(RunTool(126, nullptr), kCommandNothingDone);
    EXPECT_EQ(colorWindow.activeIndex, 0);
}

TEST_F(ToolProcessTest, SubLayerRowsToggleTheOptionWithItsCheckBox)
{
    // The fixture's own dialog notes its calls, which shows that one toggle rebuilds the list
    // exactly once; the real window opened below is for the check box.
    layerDialog.subLayerOption = 1;
    EXPECT_EQ(RunTool(151, nullptr), kCommandNothingDone);
    EXPECT_EQ(layerDialog.subLayerOption, 0);
    EXPECT_EQ(layerDialog.calls, std::vector<std::string>{"RebuildList"});

    PanelPtr<LayerDialogWindow> window(LayerDialogWindow::Open(&main));
    ASSERT_TRUE(window);
    main.layerWindow = window.get();
    ASSERT_EQ(window->subLayerOption, 1);
    // The option starts at 1, so two runs take it to 0 and back, covering both directions.
    for (int expected : {0, 1}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(RunTool(151, nullptr), kCommandNothingDone);
        EXPECT_EQ(window->subLayerOption, expected);
        EXPECT_EQ(window->GetSubLayerCheck()->GetCheck(), expected == 1);
        // Asks the Windows control itself, so the item's own record of the check mark is not the
        // only evidence.
        EXPECT_EQ(SendDlgItemMessageA(window->GetDialogHandle(), LayerDialogWindow::kSubLayerCheckId, BM_GETCHECK,
                                      0, 0),
                  expected == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    main.layerWindow = &layerDialog;
    EXPECT_EQ(RunTool(151, nullptr), kCommandNothingDone);
}

TEST_F(ToolProcessTest, CurrentPathOnlyFlipsTheBarsOption)
{
    // The option belongs to the bar, not to a document, so the second run can undo the first
    // without one.
    EXPECT_EQ(RunTool(152, &document), kCommandNothingDone);
    EXPECT_EQ(modeToolBar.pathShowCurrentOnly, 1);
    EXPECT_EQ(RunTool(152, nullptr), kCommandNothingDone);
    EXPECT_EQ(modeToolBar.pathShowCurrentOnly, 0);
}
