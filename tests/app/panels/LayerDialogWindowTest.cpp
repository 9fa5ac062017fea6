/*
 * Opens the real layer window and checks that its controls, title and list agree with the attached
 * document, and that input in the controls reaches the right operation. Each test opens the window
 * through the fixture, sets its document pointer directly and then calls RebuildList or
 * UpdatePropertyControls, since setting the pointer by itself refreshes nothing. Edits are checked
 * through a recording document, posted commands through the message queue, and stored state
 * through the settings file and the main window's rectangles.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LayerRowsSupport.h"
#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialogWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

using WindowPtr = PanelPtr<LayerDialogWindow>;

class LayerDialogWindowTest : public PanelTest {
protected:
    // Runs after the test body has ended, so the window opened there is already gone when the
    // layers it showed are released.
    void TearDown() override
    {
        ReleaseLayers(document);
        PanelTest::TearDown();
    }

    // The checks here are the non-fatal kind because a fatal one cannot be used in a function that
    // returns a value. A failed opening therefore comes back as an empty pointer, and each caller
    // has to stop on it with ASSERT_TRUE before using the window.
    WindowPtr OpenWindow()
    {
        WindowPtr window(LayerDialogWindow::Open(&main));
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window && window->IsSettingsReady());
        return window;
    }

    // Control ids are looked up on the dialog handle, whereas the title and posted commands belong
    // to the outer window handle. Mixing up the two would find no control.
    static bool BoxChecked(LayerDialogWindow& window, int id)
    {
        return SendDlgItemMessageA(window.GetDialogHandle(), id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    static std::string Title(LayerDialogWindow& window)
    {
        char text[64] = {};
        GetWindowTextA(window.GetHandle(), text, 64);
        return text;
    }

    void MakeFourLayers() { AddFourLayers(document); }

    DocumentWindow document;
};

// Builds the 16-byte settings file: the tag, then both numbers with the low byte first.
// LayerFile(0, 7) thus ends in 0, 0, 0, 0, 7, 0, 0, 0.
std::vector<uint8_t> LayerFile(uint32_t version, uint32_t value)
{
    std::vector<uint8_t> bytes = {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r'};
    for (uint32_t v : {version, value})
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(v >> (8 * i)));
    return bytes;
}

} // namespace

// The sub-layer display starts on; a whole file of version 0 sets it, anything else leaves it.
// Shutting down writes it back as 0 or 1 and hands the rectangle to the main window.
TEST_F(LayerDialogWindowTest, OpensWithTheStoredSubLayerDisplayAndShutDownWritesItBack)
{
    // The cut file has 15 bytes and a value of 0. Had the incomplete value been accepted, the
    // display would go off, so the expected "on" shows that it was refused.
    std::vector<uint8_t> cut = LayerFile(0, 0);
    cut.pop_back();
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        bool shown;
    } cases[] = {
        {"no file", {}, true},
        {"off", LayerFile(0, 0), false},
        {"any other value is on", LayerFile(0, 7), true},
        {"other version", LayerFile(1, 0), true},
        {"cut value", cut, true},
    };
    // The main window keeps a visible flag for each tool window. It is set before opening because
    // the test expects the window to be on screen at once.
    main.toolWindowVisible[LayerDialogWindow::kToolWindowIndex] = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shutting down in the previous case wrote a file, so it has to go before a case that
        // writes none. An empty byte list stands for "no file" rather than for a file of length
        // zero.
        DeleteFileA(SettingsFile("Layer.dat").c_str());
        if (!c.file.empty())
            WriteBytes(SettingsFile("Layer.dat"), c.file);
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->subLayerOption, c.shown ? 1 : 0);
        EXPECT_EQ(BoxChecked(*window, LayerDialogWindow::kSubLayerCheckId), c.shown);
        EXPECT_EQ(Title(*window), "レイヤー");
        EXPECT_TRUE(IsWindowVisible(window->GetHandle()));
        RECT rect = {};
        GetWindowRect(window->GetHandle(), &rect);
        EXPECT_EQ(rect.left, main.toolWindowRects[6].left);
        EXPECT_EQ(rect.top, main.toolWindowRects[6].top);

        // The stored rectangle is wiped first, so the values compared below can only have come
        // from Destroy and not from the opening.
        main.toolWindowRects[6] = RECT{};
        window->Destroy(true);
        EXPECT_EQ(main.toolWindowRects[6].left, rect.left);
        EXPECT_EQ(main.toolWindowRects[6].bottom, rect.bottom);
        EXPECT_EQ(ReadBytes(SettingsFile("Layer.dat")), LayerFile(0, c.shown ? 1 : 0));
        // Puts the full rectangle back, so that the next case opens at the same place whatever
        // this one stored.
        main.toolWindowRects[6] = rect;
    }
}

// Follows one list through rebuilding, selecting and switching. The rows are L0, L1, P0, R1, T2,
// L2, L3, so selecting layer 3 means row 6, and sub-layer 1 of layer 1 means row 1 + 1 + 1 = 3.
TEST_F(LayerDialogWindowTest, ListFollowsTheRowsAndTheTitleTheSelectedRow)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    KRWin32DialogItemPictureList* list = window->GetList();
    MakeFourLayers();
    window->document = &document;
    window->RebuildList();
    ASSERT_EQ(list->items.GetCount(), 7);
    EXPECT_EQ(list->firstSelected, 4) << "the current sub-layer's row";
    EXPECT_EQ(Title(*window), "レイヤー：L1＞T2");

    window->SelectLayer(3);
    EXPECT_EQ(list->firstSelected, 6);
    EXPECT_EQ(list->selectedCount, 1);
    EXPECT_EQ(Title(*window), "レイヤー：L3");
    window->SelectSubLayerRow(1, 1);
    EXPECT_EQ(list->firstSelected, 3);
    EXPECT_EQ(Title(*window), "レイヤー：L1＞R1");
    // Layer 2 is not current and has no sub-layer rows, so the request finds no row. The earlier
    // selection must stay as it was instead of being cleared.
    window->SelectSubLayerRow(2, 0);
    EXPECT_EQ(list->firstSelected, 3) << "a layer that lists no sub-layers selects nothing";

    // After the switch the dialog counts 4 rows where the list held 7 items. RedrawLayer may not
    // just repaint in that case, because the old items would stand for the wrong layers. Its true
    // flag asks for the current sub-layer's row, which is no longer shown, so the selection lands
    // on the layer's own row 1.
    window->SetShowSubLayers(false);
    EXPECT_FALSE(BoxChecked(*window, LayerDialogWindow::kSubLayerCheckId));
    window->RedrawLayer(1, true);
    ASSERT_EQ(list->items.GetCount(), 4) << "a changed row count rebuilds";
    EXPECT_EQ(list->firstSelected, 1);
    EXPECT_EQ(Title(*window), "レイヤー：L1");

    window->document = nullptr;
    window->RebuildList();
    EXPECT_EQ(list->items.GetCount(), 0);
}

// Without a document the controls show the neutral values, disabled; a raster layer's own values
// come up enabled.
TEST_F(LayerDialogWindowTest, PropertyControlsShowTheCurrentLayer)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    auto* layer = AddLayer(document, new LayerObjectDraw(&document, "L0", 4, 4));
    // All three values differ from the neutral ones checked further down (0, 100 and unchecked),
    // so a control that was never updated would show up in either half of the test.
    layer->blendMode = 2;
    layer->opacity = 40;
    layer->protectOpacity = 1;
    document.currentLayer = 0;

    window->document = &document;
    window->UpdatePropertyControls();
    EXPECT_EQ(window->GetBlendModeCombo()->GetSelection(), 2);
    EXPECT_EQ(window->GetOpacitySlider()->GetValue(), 40);
    EXPECT_TRUE(window->GetProtectOpacityCheck()->GetCheck());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window->GetDialogHandle(), LayerDialogWindow::kOpacitySliderId)));

    // The same window goes from a layer back to no document, so the controls must be reset
    // actively; leaving them alone would keep 2, 40 and the tick on show.
    window->document = nullptr;
    window->UpdatePropertyControls();
    EXPECT_EQ(window->GetBlendModeCombo()->GetSelection(), 0);
    EXPECT_EQ(window->GetOpacitySlider()->GetValue(), 100);
    EXPECT_FALSE(window->GetProtectOpacityCheck()->GetCheck());
    EXPECT_FALSE(window->GetMaskCheck()->GetCheck());
    for (int id : {LayerDialogWindow::kBlendModeComboId, LayerDialogWindow::kOpacitySliderId,
                   LayerDialogWindow::kMaskCheckId, LayerDialogWindow::kProtectOpacityCheckId}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window->GetDialogHandle(), id)));
    }
}

namespace {

// The property operations the window calls, recorded as "name layer sub-layer value".
class RecordingDocument : public DocumentWindow {
public:
    // Layer operations record -1 as their sub-layer, which lets one string format tell them apart
    // from the sub-layer versions: "opacity 0 -1 35" is a layer, "opacity 1 1 35" a sub-layer.
    // Nothing is changed in the layers themselves, since the base class is not called.
    int SetLayerOpacity(int index, int opacity, bool) override { return Record("opacity", index, -1, opacity); }
    int SetSubLayerOpacity(int index, int subLayer, int opacity, bool) override
    {
        return Record("opacity", index, subLayer, opacity);
    }
    int SetLayerProtectOpacity(int index, int on, bool) override { return Record("protect", index, -1, on); }
    int SetSubLayerProtectOpacity(int index, int subLayer, int on, bool) override
    {
        return Record("protect", index, subLayer, on);
    }
    int Record(const char* name, int layer, int subLayer, int value)
    {
        calls.push_back(std::string(name) + " " + std::to_string(layer) + " " + std::to_string(subLayer) + " " +
                        std::to_string(value));
        return 0;
    }
    std::vector<std::string> calls;
};

} // namespace

// The controls edit the selected row's object: a layer row through the layer operation, a
// sub-layer row through the sub-layer one; the check box switches the sub-layer rows.
TEST_F(LayerDialogWindowTest, ControlsEditTheSelectedRowAndTheCheckBoxSwitchesSubLayers)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    // Declared after the window, so it is destroyed before it. That is why the window's document
    // pointer has to be cleared by hand at the end of the test.
    RecordingDocument doc;
    AddLayer(doc, new LayerObjectDraw(&doc, "L0", 4, 4));
    auto* path = AddLayer(doc, new LayerObjectPath(&doc, "L1", 4, 4));
    path->InsertSubLayer(0, new PathObject(&doc, "P0", 4, 4));
    path->InsertSubLayer(1, new LayerObjectDraw(&doc, "R1", 4, 4));
    path->SetCurrentSubLayer(1);
    doc.currentLayer = 1;
    window->document = &doc;
    window->RebuildList();
    const HWND dialog = window->GetDialogHandle();

    // The rows are L0, L1, P0, R1. Row 3 is therefore sub-layer 1 of layer 1, and row 0 is layer
    // 0, which is not the current layer: the selected row decides what the opacity edit applies
    // to.
    const struct {
        int row;
        const char* expected;
    } rows[] = {{3, "opacity 1 1 35"}, {0, "opacity 0 -1 35"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        doc.calls.clear();
        window->GetList()->SelectItem(r.row, false);
        // Starting from 100 makes sure that typing 35 is a real change in both rounds; otherwise
        // the second round would begin with 35 already set. The typing may report more than one
        // value on the way, so only the last call is compared.
        window->GetOpacitySlider()->SetValue(100);
        TypeInto(dialog, LayerDialogWindow::kOpacityEditId, L"35");
        ASSERT_FALSE(doc.calls.empty());
        EXPECT_EQ(doc.calls.back(), r.expected);
    }
    doc.calls.clear();
    // The box is enabled by hand so that the simulated click is taken whatever state the controls
    // were left in. Row 0 is still selected from the loop, yet the recorded layer is -1 and not 0,
    // unlike the opacity edit of the same row.
    window->GetProtectOpacityCheck()->Enable(true);
    SendDlgItemMessageA(dialog, LayerDialogWindow::kProtectOpacityCheckId, BM_CLICK, 0, 0);
    EXPECT_EQ(doc.calls, std::vector<std::string>{"protect -1 -1 1"}) << "a layer row edits the current layer";

    // Two layers plus two sub-layers give 4 rows. The first click leaves only the 2 layers and the
    // second brings all 4 back, so the check box has to rebuild the list itself.
    ASSERT_EQ(window->GetList()->items.GetCount(), 4);
    SendDlgItemMessageA(dialog, LayerDialogWindow::kSubLayerCheckId, BM_CLICK, 0, 0);
    EXPECT_EQ(window->subLayerOption, 0);
    EXPECT_EQ(window->GetList()->items.GetCount(), 2);
    SendDlgItemMessageA(dialog, LayerDialogWindow::kSubLayerCheckId, BM_CLICK, 0, 0);
    EXPECT_EQ(window->subLayerOption, 1);
    EXPECT_EQ(window->GetList()->items.GetCount(), 4);
    // The window outlives doc, so it must let go of the pointer before the layers are released and
    // doc is destroyed.
    window->document = nullptr;
    ReleaseLayers(doc);
}

// A double click on a row asks for the name change of its layer or sub-layer by a posted command.
TEST_F(LayerDialogWindowTest, DoubleClickPostsTheNameChangeOfTheRow)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    MakeFourLayers();
    window->document = &document;
    window->RebuildList();
    const struct {
        int row;
        WPARAM command;
        int layer;
        int subLayer;
    } rows[] = {{0, 32772, 0, -1}, {3, 33214, 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        MSG message = {};
        // Empties the queue of older WM_COMMAND messages, so that the one fetched after the
        // notification can only be the one it posted.
        while (PeekMessageA(&message, window->GetHandle(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
        window->OnItemNotify(window->GetDialogHandle(), LayerDialogWindow::kListId, 6, r.row, -999, 0, 0);
        // The command is posted, not sent, so it waits in the outer window's queue and can be
        // picked up here before any handler runs. The check is fatal because the message would
        // hold no command to compare if none had arrived.
        ASSERT_TRUE(PeekMessageA(&message, window->GetHandle(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
        EXPECT_EQ(message.wParam, r.command);
        // The posted command carries only its id. The layer and sub-layer it applies to travel in
        // these two fields, which must be set by the time the command is handled.
        EXPECT_EQ(window->menuLayer, r.layer);
        EXPECT_EQ(window->menuSubLayer, r.subLayer);
    }
}

// When the last document has closed, the window lets go of it: it would otherwise keep pointing at
// a document that is gone.
TEST_F(LayerDialogWindowTest, LastDocumentClosingEmptiesTheWindow)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    MakeFourLayers();
    window->document = &document;
    window->RebuildList();
    window->UpdatePropertyControls();
    ASSERT_EQ(window->GetList()->items.GetCount(), 7);
    // The main window reaches the layer window through this pointer, so the test's window takes
    // the place of the fixture's dialog for one update. This test gives the document to the window
    // alone and never to the main window.
    main.layerWindow = window.get();

    main.UpdateToolWindows();
    // The pointer goes back before the checks. The local window is destroyed when the test ends,
    // and the main window would otherwise be left pointing at it.
    main.layerWindow = &layerDialog;
    EXPECT_EQ(window->document, nullptr);
    EXPECT_EQ(window->GetList()->items.GetCount(), 0);
    EXPECT_EQ(Title(*window), "レイヤー");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window->GetDialogHandle(), LayerDialogWindow::kOpacitySliderId)));
}
