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
#include "app/shell/AppSeams.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

// The layer and sub-layer operations the window runs, recorded as "Name arg arg ..."; each answers
// `result`.
class RecordingDocument : public DocumentWindow {
public:
    int AddDrawLayer() override { return Note("AddDrawLayer", {}); }
    // The history argument is left out of the record, so the tests make no statement about it.
    int AddPathLayer(int index, KRHistoryData*) override { return Note("AddPathLayer", {index}); }
    int DuplicateLayer(int index) override { return Note("DuplicateLayer", {index}); }
    int DuplicateSubLayer(int layer, int index) override { return Note("DuplicateSubLayer", {layer, index}); }
    // The flags are noted as 0 or 1: deleting layer 2 with refresh on and no selection given reads
    // "DeleteLayer 2 0 -1 1".
    int DeleteLayer(int index, bool fromHistory, int select, bool refresh) override
    {
        return Note("DeleteLayer", {index, fromHistory, select, refresh});
    }
    int DeleteSubLayer(int layer, int index, bool fromHistory) override
    {
        return Note("DeleteSubLayer", {layer, index, fromHistory});
    }
    int MergeLayerDown(int index, int64_t upper, bool fromHistory) override
    {
        // A 64-bit value cannot go into a braced list of int without a cast. The indices used here
        // are small, so nothing is lost.
        return Note("MergeLayerDown", {index, int(upper), fromHistory});
    }
    int MergeSubLayerDown(int layer, int lower, int64_t upper, bool fromHistory) override
    {
        return Note("MergeSubLayerDown", {layer, lower, int(upper), fromHistory});
    }
    int MoveLayer(int to, int from, bool fromHistory) override { return Note("MoveLayer", {to, from, fromHistory}); }
    int MoveSubLayer(int layer, int index, int command) override
    {
        return Note("MoveSubLayer", {layer, index, command});
    }
    int SetLayerVisible(int index, int on, bool fromHistory) override
    {
        return Note("SetLayerVisible", {index, on, fromHistory});
    }
    int ToggleSubLayerVisible(int layer, int index) override { return Note("ToggleSubLayerVisible", {layer, index}); }
    int SetOtherLayersVisible(int index, const KRArray<int>& states, bool show, bool fromHistory) override
    {
        // Only the number of states is recorded, not their values; a call with an empty array
        // shows 0 in second place.
        return Note("SetOtherLayersVisible", {index, states.GetCount(), show, fromHistory});
    }
    int ToggleOtherSubLayersVisible(int layer, int index) override
    {
        return Note("ToggleOtherSubLayersVisible", {layer, index});
    }
    int SetLayerGroup(int index, int subLayer, int group, bool fromHistory) override
    {
        return Note("SetLayerGroup", {index, subLayer, group, fromHistory});
    }
    int SelectByLayerOpacity(int index, int subLayer, int combine, bool fromHistory) override
    {
        return Note("SelectByLayerOpacity", {index, subLayer, combine, fromHistory});
    }
    int RevertToTextLayer(int layer, int subLayer, bool fromHistory) override
    {
        return Note("RevertToTextLayer", {layer, subLayer, fromHistory});
    }
    int RevertTextTransform(int layer, int subLayer, bool fromHistory) override
    {
        return Note("RevertTextTransform", {layer, subLayer, fromHistory});
    }
    int RevertTextPosition(int layer, int subLayer, bool fromHistory) override
    {
        return Note("RevertTextPosition", {layer, subLayer, fromHistory});
    }
    int RasterizePathLayer(int layer) override { return Note("RasterizePathLayer", {layer}); }
    int RevertPathLayer(int layer, bool fromHistory) override { return Note("RevertPathLayer", {layer, fromHistory}); }
    int RasterizePathObject(int layer, int index) override { return Note("RasterizePathObject", {layer, index}); }
    int RevertPathObject(int layer, int index, bool fromHistory) override
    {
        return Note("RevertPathObject", {layer, index, fromHistory});
    }
    int DiscardSubLayers(int layer, bool fromHistory) override
    {
        return Note("DiscardSubLayers", {layer, fromHistory});
    }
    int AddDrawSubLayer(int layer, int index) override { return Note("AddDrawSubLayer", {layer, index}); }
    int AddTextSubLayer(int layer, int index) override { return Note("AddTextSubLayer", {layer, index}); }
    int RenameLayer(int index, const KRString& name, bool fromHistory) override
    {
        // The name is joined to the operation because Note takes only numbers as arguments. It
        // therefore stands before them, as in "RenameLayer sky 0 0".
        return Note("RenameLayer " + std::string(name.GetData()), {index, fromHistory});
    }
    int RenameSubLayer(int layer, int index, const KRString& name, bool fromHistory) override
    {
        return Note("RenameSubLayer " + std::string(name.GetData()), {layer, index, fromHistory});
    }

    // Joins the name and the numbers with single spaces, in the order of the overridden method's
    // parameters. The expected strings in the tables depend on this exact form.
    int Note(const std::string& name, std::initializer_list<int> arguments)
    {
        std::string call = name;
        for (int argument : arguments) {
            call += ' ';
            call += std::to_string(argument);
        }
        calls.push_back(call);
        return result;
    }
    std::vector<std::string> calls;
    // Shared by all recorded operations. The default 0 makes the window refresh without showing a
    // message, so only the test about results changes it.
    int result = 0;
};

// The context menu the window opened: its item ids with their enabled state after the window's
// WM_INITMENUPOPUP, and the owner; the test's answer is the item chosen.
struct OpenedMenu {
    std::vector<int> ids;
    std::vector<bool> enabled;
    HWND owner = nullptr;
    UINT flags = 0;
    int count = 0;
};
OpenedMenu openedMenu;
int menuAnswer = 0;

// Takes the place of the call that shows the menu, so no test waits for a user. Like a menu opened
// with TPM_RETURNCMD it returns the chosen id, or 0 when nothing was chosen.
BOOL RecordMenu(HMENU menu, UINT flags, int, int, HWND owner)
{
    // The system asks the owner to prepare the menu before it shows it.
    SendMessageA(owner, WM_INITMENUPOPUP, WPARAM(menu), 0);
    // The lists are filled anew for each menu, while count goes on rising, so a test that expects
    // one opening must set it to 0 first.
    openedMenu.ids.clear();
    openedMenu.enabled.clear();
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        const UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu; neither
        // is a command that could be chosen.
        if (id == 0 || id == UINT(-1))
            continue;
        openedMenu.ids.push_back(int(id));
        // The state is asked for by position, since i is an index and not an id. Either of the two
        // bits is enough to count the item as disabled.
        openedMenu.enabled.push_back(!(GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)));
    }
    openedMenu.owner = owner;
    openedMenu.flags = flags;
    openedMenu.count++;
    return menuAnswer;
}

// The name entry the window asked for, and the test's answer (null: cancelled).
struct AskedName {
    KRWin32Window* owner = nullptr;
    KRWin32DialogWindow* parent = nullptr;
    std::string initial;
    std::string prompt;
    int minLength = 0;
    int maxLength = 0;
    int count = 0;
};
AskedName askedName;
const char* nameAnswer = nullptr;

// Answers the name entry at once. A null answer comes back as an empty string, so for the window a
// cancelled entry and an empty one look the same.
KRString AnswerName(KRWin32Window* owner, KRWin32DialogWindow* parent, const char* initial, const char* prompt,
                    int minLength, int maxLength)
{
    // The whole record is replaced, but the old count is read before the assignment and so carries
    // on. Null texts become "" because a std::string must not be built from a null pointer.
    askedName = {owner, parent, initial ? initial : "", prompt ? prompt : "", minLength, maxLength,
                 askedName.count + 1};
    return nameAnswer ? KRString(nameAnswer) : KRString();
}

// The ids of a menu resource's pop-up, separators left out.
std::vector<int> MenuResourceIds(int menuId)
{
    // Reads the ids from a fresh copy of the resource with the same filter as RecordMenu, so the
    // two lists can be compared directly. If the menu cannot be loaded the list is empty.
    std::vector<int> ids;
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(menuId));
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    for (int i = 0; popup && i < GetMenuItemCount(popup); i++) {
        const UINT id = GetMenuItemID(popup, i);
        if (id != 0 && id != UINT(-1))
            ids.push_back(int(id));
    }
    // Destroying the menu also destroys its pop-up, which must not be released on its own.
    if (menu)
        DestroyMenu(menu);
    return ids;
}

using WindowPtr = PanelPtr<LayerDialogWindow>;

class LayerDialogCommandsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        AppTrackPopupMenu = RecordMenu;
        AppRunNameEntry = AnswerName;
        openedMenu = OpenedMenu();
        askedName = AskedName();
        menuAnswer = 0;
        nameAnswer = nullptr;
        window.reset(LayerDialogWindow::Open(&main));
        ASSERT_TRUE(window && window->IsSettingsReady());
    }
    void TearDown() override
    {
        // The order matters: the window lets go of the document first, then closes, and only then
        // are the layers released, so it cannot reach layers that are gone. The check is needed
        // because TearDown also runs when the opening in SetUp failed.
        if (window)
            window->document = nullptr;
        window.reset();
        ReleaseLayers(document);
        AppTrackPopupMenu = savedTrack;
        AppRunNameEntry = savedName;
        PanelTest::TearDown();
    }

    // Gives the list seven rows: 0 is layer 0, 1 is the path layer 1, 2 to 4 are its sub-layers 0
    // to 2, 5 is layer 2 and 6 is the text layer 3. The row numbers in the tests' tables rely on
    // this.
    void MakeFourLayers()
    {
        AddFourLayers(document);
        Attach();
    }

    // Setting the pointer does not fill the list, so the rows are rebuilt here. Call it again
    // after the document's layers were replaced.
    void Attach()
    {
        window->document = &document;
        window->RebuildList();
    }

    // A press of the mouse button on the row's thumbnail, as the list receives it.
    void ClickRow(int row, UINT message)
    {
        KRWin32DialogItemPictureList* list = window->GetList();
        // Scrolls the row into view first, because verticalPosition is used below and must already
        // have its final value.
        list->EnsureVisible(row, 0, true, false);
        // Rows are 48 high, and 24 more reaches the middle. Row 3 is at 3 * 48 + 24 = 168, less
        // the distance scrolled.
        const int y = row * 48 + 24 - list->verticalPosition;
        SendMessageA(GetDlgItem(window->GetDialogHandle(), LayerDialogWindow::kListId), message, 0,
                     MAKELPARAM(30, y));
    }

    // Runs what was posted to the thread's windows.
    static void Pump()
    {
        MSG message = {};
        // PeekMessageA returns at once when the queue is empty, so the loop ends instead of
        // waiting. The null window handle takes in messages for every window of this thread.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // A menu item as the menu's owner receives it.
    void Choose(int id) { SendMessageA(window->GetHandle(), WM_COMMAND, WPARAM(id), 0); }

    RecordingDocument document;
    WindowPtr window;

private:
    // Initialised when the fixture is constructed, before SetUp replaces the pointers, so these
    // are the values that TearDown has to put back.
    BOOL (*savedTrack)(HMENU, UINT, int, int, HWND) = AppTrackPopupMenu;
    KRString (*savedName)(KRWin32Window*, KRWin32DialogWindow*, const char*, const char*, int, int) = AppRunNameEntry;
};

} // namespace

// Each button acts on the selected row: a layer row through the layer operation, a sub-layer row
// through the sub-layer one; the two add buttons need no row.
TEST_F(LayerDialogCommandsTest, ButtonsRunTheSelectedRowsOperation)
{
    MakeFourLayers();
    // Layer indices grow down the list: moving layer 2 up gives target 1, and merging it down
    // names 3 as the lower layer. Sub-layer moves hand over a command number instead of a target.
    // The -1 in two of the calls leaves the choice of layer to the document.
    const struct {
        int row;
        int button;
        const char* call;
    } rows[] = {
        {0, LayerDialogWindow::kAddRasterButtonId, "AddDrawLayer"},
        {3, LayerDialogWindow::kAddPathButtonId, "AddPathLayer -1"},
        {5, LayerDialogWindow::kDuplicateButtonId, "DuplicateLayer -1"},
        {5, LayerDialogWindow::kDeleteButtonId, "DeleteLayer 2 0 -1 1"},
        {5, LayerDialogWindow::kMergeDownButtonId, "MergeLayerDown 3 2 0"},
        {5, LayerDialogWindow::kMoveUpButtonId, "MoveLayer 1 2 0"},
        {5, LayerDialogWindow::kMoveDownButtonId, "MoveLayer 3 2 0"},
        {3, LayerDialogWindow::kDuplicateButtonId, "DuplicateSubLayer 1 1"},
        {3, LayerDialogWindow::kDeleteButtonId, "DeleteSubLayer 1 1 0"},
        {3, LayerDialogWindow::kMergeDownButtonId, "MergeSubLayerDown 1 2 1 0"},
        {3, LayerDialogWindow::kMoveUpButtonId, "MoveSubLayer 1 1 33108"},
        {3, LayerDialogWindow::kMoveDownButtonId, "MoveSubLayer 1 1 33109"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << r.row << ", button " << r.button);
        document.calls.clear();
        window->GetList()->SelectItem(r.row, false);
        // BM_CLICK is sent, not posted, so the operation has already run when the calls are
        // compared. Comparing the whole list also shows that the button ran nothing else.
        SendDlgItemMessageA(window->GetDialogHandle(), r.button, BM_CLICK, 0, 0);
        EXPECT_EQ(document.calls, std::vector<std::string>{r.call});
    }
    EXPECT_TRUE(messageBoxes.empty());
}

// Every menu item reaches its operation with the menu's row: L = 0 and 1 as layer rows, sub-layer 1
// (raster) and 0 (a path) of layer 1, and the text layer 3.
TEST_F(LayerDialogCommandsTest, MenuItemsRunTheOperationOfTheMenusRow)
{
    MakeFourLayers();
    // The ids 32846 to 32849 move to the top, up, down and to the bottom, so layer 0 of four gets
    // the targets 0, -1, 1 and 3. For sub-layers they turn into the commands 33107 to 33110, the
    // same ones that a path's own ids 33215 to 33218 lead to.
    const struct {
        int layer;
        int subLayer;
        int id;
        const char* call;
    } rows[] = {
        {0, -1, 32840, "DuplicateLayer 0"},
        {0, -1, 32775, "DeleteLayer 0 0 -1 1"},
        {0, -1, 32846, "MoveLayer 0 0 0"},
        {0, -1, 32847, "MoveLayer -1 0 0"},
        {0, -1, 32848, "MoveLayer 1 0 0"},
        {0, -1, 32849, "MoveLayer 3 0 0"},
        {0, -1, 32858, "SetLayerVisible 0 -1 0"},
        {0, -1, 32864, "SetOtherLayersVisible 0 0 0 0"},
        {0, -1, 33000, "SetLayerGroup 0 -1 -1 0"},
        {0, -1, 32855, "MergeLayerDown 1 0 0"},
        {0, -1, 32874, "SelectByLayerOpacity 0 -1 0 0"},
        {1, -1, 33224, "AddDrawSubLayer 1 -1"},
        {1, -1, 33230, "AddTextSubLayer 1 -1"},
        {1, -1, 33024, "RasterizePathLayer 1"},
        {1, -1, 33025, "RevertPathLayer 1 0"},
        {1, -1, 33247, "DiscardSubLayers 1 0"},
        {3, -1, 32899, "RevertToTextLayer 3 -1 0"},
        {3, -1, 32900, "RevertTextTransform 3 -1 0"},
        {3, -1, 32901, "RevertTextPosition 3 -1 0"},
        {1, 1, 32840, "DuplicateSubLayer 1 1"},
        {1, 1, 32775, "DeleteSubLayer 1 1 0"},
        {1, 1, 32846, "MoveSubLayer 1 1 33107"},
        {1, 1, 32849, "MoveSubLayer 1 1 33110"},
        {1, 1, 32858, "ToggleSubLayerVisible 1 1"},
        {1, 1, 32864, "ToggleOtherSubLayersVisible 1 1"},
        {1, 1, 33000, "SetLayerGroup 1 1 -1 0"},
        {1, 1, 33231, "MergeSubLayerDown 1 2 1 0"},
        {1, 1, 32874, "SelectByLayerOpacity 1 1 0 0"},
        {1, 1, 33224, "AddDrawSubLayer 1 1"},
        {1, 1, 33230, "AddTextSubLayer 1 1"},
        {1, 0, 33212, "DuplicateSubLayer 1 0"},
        {1, 0, 33213, "DeleteSubLayer 1 0 0"},
        {1, 0, 33215, "MoveSubLayer 1 0 33107"},
        {1, 0, 33216, "MoveSubLayer 1 0 33108"},
        {1, 0, 33217, "MoveSubLayer 1 0 33109"},
        {1, 0, 33218, "MoveSubLayer 1 0 33110"},
        {1, 0, 33219, "ToggleSubLayerVisible 1 0"},
        {1, 0, 33220, "ToggleOtherSubLayersVisible 1 0"},
        {1, 0, 33228, "RasterizePathObject 1 0"},
        {1, 0, 33229, "RevertPathObject 1 0 0"},
        // A row that is no longer in the document runs nothing: -1 would mean the current layer.
        {4, -1, 32775, nullptr},
        {-1, -1, 32840, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.layer << "," << r.subLayer << ": " << r.id);
        document.calls.clear();
        // Sets the menu's row directly, without opening a menu or selecting anything in the list.
        // The calls must follow these two fields; a sub-layer of -1 means the row is the layer
        // itself.
        window->menuLayer = r.layer;
        window->menuSubLayer = r.subLayer;
        Choose(r.id);
        EXPECT_EQ(document.calls, r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{});
    }

    // Turning a text layer into pixels is the text tool's own command.
    window->menuLayer = 3;
    window->menuSubLayer = -1;
    Choose(32970);
    // This command does not show up among the recorded calls, so its effect is checked on the
    // layer. The cast relies on layer 3 being the text layer.
    EXPECT_TRUE(static_cast<LayerObjectText*>(document.layers[3])->IsRasterised());

    // Without a document every id goes to the dialog's own handling.
    document.calls.clear();
    window->document = nullptr;
    Choose(32775);
    EXPECT_TRUE(document.calls.empty());
}

// A message number is shown after the document was refreshed; -1 shows nothing; -4 hands the
// command on without either.
TEST_F(LayerDialogCommandsTest, ResultsAreShownAndTheDocumentRefreshed)
{
    MakeFourLayers();
    // The current layer is a raster one and the document is made the active one, which gives the
    // refresh something visible to do.
    document.currentLayer = 0;
    main.activeDocument = &document;
    window->menuLayer = 0;
    // Of these results only 7 is a message to show. 0 and -1 still refresh, while -4 does neither.
    const struct {
        int result;
        size_t messages;
        bool refreshed;
    } rows[] = {{7, 1, true}, {-1, 0, true}, {0, 0, true}, {-4, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        // Both records are emptied for each row, since a message or tool change left from the row
        // before would count for this one.
        messageBoxes.clear();
        modeToolBar.toolChanges.clear();
        // The path page is up over a raster layer: the refresh turns to the drawing page.
        modeToolBar.editMode = 1;
        document.result = r.result;
        Choose(32775);
        ASSERT_EQ(document.calls.size(), 1u);
        document.calls.clear();
        ASSERT_EQ(messageBoxes.size(), r.messages);
        if (r.messages) {
            EXPECT_EQ(messageBoxes[0].caption, "エラー");
        }
        // The refresh is seen indirectly: it has to change the tool to leave the path page, so an
        // empty list means that none took place.
        EXPECT_EQ(!modeToolBar.toolChanges.empty(), r.refreshed);
    }
    // The document belongs to the fixture, so the main object must not keep pointing to it after
    // the test.
    main.activeDocument = nullptr;
}

// A right click opens the menu of the row's kind at the cursor, owned by the window; the item chosen
// is posted to the window and runs on that row.
TEST_F(LayerDialogCommandsTest, RightClickOpensTheMenuOfTheRowsKindAndRunsTheChoice)
{
    MakeFourLayers();
    // One row for each kind of entry with its menu resource. The last entry answers 0, a menu
    // closed without a choice, and must run nothing.
    const struct {
        int row;
        int menu;
        int choice;
        const char* call;
    } rows[] = {
        {0, 130, 32858, "SetLayerVisible 0 -1 0"},
        {1, 181, 33247, "DiscardSubLayers 1 0"},
        {2, 182, 33219, "ToggleSubLayerVisible 1 0"},
        {3, 184, 32840, "DuplicateSubLayer 1 1"},
        {4, 183, 32775, "DeleteSubLayer 1 2 0"},
        {6, 178, 32900, "RevertTextTransform 3 -1 0"},
        {5, 130, 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // Handles messages left over from the row before, so that they cannot add a call after the
        // record is cleared.
        Pump();
        document.calls.clear();
        openedMenu.count = 0;
        menuAnswer = r.choice;
        // The message is sent, so the menu has been opened and answered by the time this returns.
        // Only the chosen command is still in the queue.
        ClickRow(r.row, WM_RBUTTONDOWN);
        ASSERT_EQ(openedMenu.count, 1);
        EXPECT_EQ(openedMenu.ids, MenuResourceIds(r.menu));
        EXPECT_EQ(openedMenu.owner, window->GetHandle());
        // With this flag the system returns the chosen id instead of sending WM_COMMAND itself, so
        // passing the command on is left to the window.
        EXPECT_TRUE(openedMenu.flags & TPM_RETURNCMD);
        EXPECT_TRUE(document.calls.empty()) << "the choice waits for the message loop";
        Pump();
        EXPECT_EQ(document.calls, r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{});
    }

    // Besides the ids, the resource's text is checked: the first item at the top must read as the
    // Japanese for "layer", with L as its access key.
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(130));
    char text[32] = {};
    GetMenuStringA(menu, 0, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ(text, "レイヤー(&L)");
    DestroyMenu(menu);
}

// The menu's items are enabled as the row's place among its siblings allows.
TEST_F(LayerDialogCommandsTest, StackItemsNeedSiblingsInTheirDirection)
{
    // The ids stand for delete, the four moves, merge down and toggling the other layers, in the
    // order of the flags below. A single layer allows none of them; the upper of two cannot go up,
    // and the lower cannot go down or merge.
    const std::vector<int> stackItems = {32775, 32846, 32847, 32848, 32849, 32855, 32864};
    const struct {
        int layers;
        int row;
        std::vector<bool> enabled; // of stackItems
    } rows[] = {
        {1, 0, {false, false, false, false, false, false, false}},
        {2, 0, {true, false, false, true, true, true, true}},
        {2, 1, {true, true, true, false, false, false, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.layers << " layers, row " << r.row);
        // The window lets go of the document before its layers are released, and Attach connects
        // it again once the new ones are there.
        window->document = nullptr;
        ReleaseLayers(document);
        for (int i = 0; i < r.layers; i++)
            AddLayer(document, new LayerObjectDraw(&document, "L", 4, 4));
        document.currentLayer = 0;
        Attach();
        // Opens the menu only for its item states. The answer is still 0 from SetUp, so no command
        // follows.
        ClickRow(r.row, WM_RBUTTONDOWN);
        ASSERT_EQ(openedMenu.ids, MenuResourceIds(130));
        for (size_t i = 0; i < openedMenu.ids.size(); i++) {
            SCOPED_TRACE(openedMenu.ids[i]);
            bool expected = true; // the items the stack does not limit
            // Looks the id up in the list of limited items. One that is not found keeps the
            // default and must be enabled.
            for (size_t k = 0; k < stackItems.size(); k++) {
                if (stackItems[k] == openedMenu.ids[i])
                    expected = r.enabled[k];
            }
            EXPECT_EQ(openedMenu.enabled[i], expected);
        }
    }
}

// A double click asks for the row's new name, starting from its name, and renames the layer or
// sub-layer; an empty answer changes nothing.
TEST_F(LayerDialogCommandsTest, DoubleClickRenamesThroughTheNameEntry)
{
    MakeFourLayers();
    // The initial text shows which row was meant: "L0" is layer 0, and "R1" is sub-layer 1 of
    // layer 1. A cancelled and an empty entry are both tried, and neither may reach the document.
    const struct {
        int row;
        const char* answer;
        const char* initial;
        const char* call;
    } rows[] = {
        {0, "sky", "L0", "RenameLayer sky 0 0"},
        {3, "ink", "R1", "RenameSubLayer ink 1 1 0"},
        {0, nullptr, "L0", nullptr},
        {0, "", "L0", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        Pump();
        document.calls.clear();
        // Also sets the count back to 0, so the check for exactly one question holds for each row.
        askedName = AskedName();
        nameAnswer = r.answer;
        ClickRow(r.row, WM_LBUTTONDBLCLK);
        // Runs whatever the double click posted, so that both the question and the renaming are
        // over before they are checked.
        Pump();
        ASSERT_EQ(askedName.count, 1);
        EXPECT_EQ(askedName.initial, r.initial);
        EXPECT_EQ(askedName.prompt, "変更するレイヤーの名前を入力してください");
        EXPECT_EQ(askedName.minLength, 1);
        EXPECT_EQ(askedName.maxLength, 60);
        EXPECT_EQ(askedName.parent, window.get());
        EXPECT_EQ(document.calls, r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{});
    }
    EXPECT_TRUE(messageBoxes.empty());
}
