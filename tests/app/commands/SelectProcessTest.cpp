/*
 * Runs the selection commands of the menu against a small in-memory document and checks the stored
 * settings, the selection mask and the undo history afterwards. Commands that ask for an amount
 * open a modal dialog, so their tests first set up a driver holding a script; the script runs
 * inside the command's Execute, reads or types into the controls and presses a button, and only
 * then does Execute return. The other commands are executed directly, or sent through the main
 * window's command dispatch where the behaviour around an open transform matters. The fixture
 * supplies the document and shares it between the helpers, so a canvas has to be made before
 * anything is selected on it.
 */
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "DialogScript.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/SelectDialogs.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "canvas/CanvasFrameSupport.h"
#include "canvas/TransformTestSupport.h"

namespace {

// Builds the string from pointer and length, since a KRString may hand back a null pointer; ""
// with length 0 then gives an empty string, which is what the row for an unnamed id compares
// against.
std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// What a script saw of an amount dialog while it was open.
struct SeenDialog {
    std::wstring title;
    std::wstring label;
    // The three numbers start at -1, a value none of the tests expects, so a look that never took
    // place fails the comparisons instead of passing by chance.
    int position = -1;
    int maximum = -1;
    int minimum = -1;
};

// The amount dialog that the command opens, played through its frame: the controls sit in an inner
// dialog, found by id at any depth.
class DialogDriver : public DialogScript {
public:
    // The script is copied into the wrapping lambda, so it stays valid for as long as the driver
    // does. Only the first of the two windows is passed on; scripts reach the inner dialog through
    // GetParent of one of its buttons.
    DialogDriver(const wchar_t* title, std::function<void(HWND)> script)
        : DialogScript(title, [script](HWND frame, HWND) { script(frame); })
    {
    }
    // The descendant with the control id, at any depth (the frame keeps its controls in an inner dialog).
    static HWND Control(HWND window, int id)
    {
        // The enumeration callback has to be a plain function pointer and so can capture nothing;
        // the wanted id and the result travel through this struct, whose address goes in as the
        // LPARAM.
        struct Search {
            int id;
            HWND found;
        } search = {id, nullptr};
        // EnumChildWindows also walks the children of children, which is what finds controls
        // inside the inner dialog; GetDlgItem would look at direct children only.
        EnumChildWindows(
            window,
            [](HWND child, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                if (GetDlgCtrlID(child) != s->id)
                    return TRUE;
                // Returning FALSE ends the walk, so the first match wins. Without a match found
                // stays null and the caller gets a null window.
                s->found = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    static std::wstring Text(HWND window)
    {
        // Text longer than 127 characters is cut to leave room for the terminator, and the zeroed
        // buffer yields an empty string if nothing is written.
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        return text;
    }
    // Types the amount into the edit field, as the user does, then presses a button.
    static void Type(HWND dialog, int editId, const wchar_t* amount)
    {
        // Only replaces the text; the button is pressed separately through Press, so a test can
        // type an amount and then either accept or cancel it.
        SetWindowTextW(Control(dialog, editId), amount);
    }
    static void Press(HWND dialog, int button)
    {
        // Sends the notification a real click would produce. It must go to the window that is the
        // button's parent, hence the GetParent calls in the scripts. SendMessageW returns only
        // once the dialog has handled it.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Control(dialog, button)));
    }
    static SeenDialog Look(HWND frame, int sliderId, int labelId)
    {
        SeenDialog seen;
        seen.title = Text(frame);
        // A labelId of 0 means there is no label to read, as the blur test passes, and leaves the
        // label empty.
        if (labelId)
            seen.label = Text(Control(frame, labelId));
        HWND slider = Control(frame, sliderId);
        seen.position = int(SendMessageW(slider, TBM_GETPOS, 0, 0));
        seen.minimum = int(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
        seen.maximum = int(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
        return seen;
    }
};

// Fixture for the tests that need a document. The settings the dialogs read and write live in
// main, outside the document, so a test that cares about a starting amount sets it there first.
class SelectProcessTest : public AppTest {
protected:
    void TearDown() override
    {
        // The order matters: the held path is let go while the document still has its layers, and
        // the document is emptied before the base fixture is taken down.
        document.HoldEditedPath(nullptr);
        document.ClearDocument();
        AppTest::TearDown();
    }
    void Canvas(int width, int height)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on
        // with the failure already recorded.
        ASSERT_TRUE(GiveImage(document, width, height));
        PushLayer(document, VMRect(), 0);
        document.currentLayer = 0;
    }
    void Select(const VMRect& rect) { SelectTransformRect(document, rect); }
    // Runs the command with the script acting on its dialog; the command's result.
    int RunWithDialog(int id, const wchar_t* title, std::function<void(HWND)> script)
    {
        // The driver has to exist before Execute, because Execute does not come back until the
        // dialog has been closed by the script.
        SelectProcess command(id);
        DialogDriver driver(title, std::move(script));
        const int result = command.Execute(&document);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. It tells a
        // command that never opened its dialog from one that was answered.
        EXPECT_TRUE(driver.Ran()) << "the dialog was never shown";
        return result;
    }
    // A live path layer on top holding one raster sub-layer, which is current.
    LayerObjectPath* PathLayerWithSubLayer()
    {
        auto* path = new LayerObjectPath(&document, "パスレイヤー1", document.width, document.height);
        // This reference is the one the document's layer list holds; InsertAt is given the bare
        // pointer.
        path->AddRef();
        auto* sub = new LayerObjectDraw(&document, "sub", document.width, document.height);
        sub->GetBlock(VMRect(0, 0, document.width, document.height));
        sub->ClearRect(VMRect(0, 0, document.width, document.height), 0xFF336699);
        path->InsertSubLayer(0, sub);
        path->SetCurrentSubLayer(0);
        // Index 0 is the top, so the raster layer made by Canvas moves down to index 1.
        document.layers.InsertAt(0, path);
        document.currentLayer = 0;
        return path;
    }

    DocumentWindow document;
};

} // namespace

TEST(SelectProcessNamesTest, EveryIdIsNamedAndOthersAreEmpty)
{
    // The last row is an id the command does not know: its name is empty, yet it still reports the
    // select category and does nothing without a document.
    const struct {
        int id;
        const char* name;
    } rows[] = {
        {32814, "全てを選択"},      {32817, "選択を解除"},       {32818, "選択範囲を反転"},
        {32819, "選択範囲をぼかす"}, {33012, "選択範囲を縮小"},   {33014, "選択範囲を拡大"},
        {32874, "レイヤーの不透明度で選択"}, {32877, "選択範囲をレイヤー化"}, {33021, "選択画像をタイリング"},
        {33058, "ピボットを初期化"}, {33060, "変形領域を初期化"}, {32815, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SelectProcess command(row.id);
        EXPECT_EQ(S(command.GetName()), row.name);
        EXPECT_EQ(command.GetCategory(), kCategorySelect);
        EXPECT_EQ(command.Execute(nullptr), kCommandNothingDone) << "no document";
    }
}

// Half the larger side, at most 20; a canvas below 2 pixels would give 0 below the slider's minimum.
TEST(SelectZoomDialogTest, MaximumIsHalfTheLargerSideWithinOneAndTwenty)
{
    // The rows cover both limits and the rounding: 100 x 40 gives 50, cut to 20; 39 x 3 gives 19
    // by integer division; 1 x 0 gives 0, raised to 1. 30 x 20 and 20 x 30 agree because only the
    // larger side counts.
    const struct {
        int width, height, maximum;
    } rows[] = {{30, 20, 15}, {100, 40, 20}, {20, 30, 15}, {41, 41, 20}, {39, 3, 19},
                {3, 3, 1},    {2, 1, 1},     {1, 1, 1},    {1, 0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        EXPECT_EQ(SelectZoomDialog::GetMaximum(row.width, row.height), row.maximum);
    }
}

TEST_F(SelectProcessTest, ShrinkDialogOffersTheCanvasMaximumAndOkStoresTheTypedAmount)
{
    Canvas(30, 20);
    Select(VMRect(2, 2, 28, 18));
    const int before = document.selectedCount;
    // Start value 4 and typed value 7 differ, so the slider's first position and the stored result
    // are checked independently.
    main.selectionShrink = 4;
    SeenDialog seen;
    const int result = RunWithDialog(33012, L"選択範囲を縮小", [&](HWND frame) {
        seen = DialogDriver::Look(frame, SelectZoomDialog::kSliderId, SelectZoomDialog::kLabelId);
        HWND dialog = GetParent(DialogDriver::Control(frame, IDOK));
        DialogDriver::Type(dialog, SelectZoomDialog::kEditId, L"7");
        DialogDriver::Press(dialog, IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.label, L"縮小量");
    EXPECT_EQ(seen.minimum, 1);
    EXPECT_EQ(seen.maximum, 15);
    EXPECT_EQ(seen.position, 4) << "the slider starts at the setting";
    EXPECT_EQ(main.selectionShrink, 7);
    // 26 x 16 pulled in by 7 on every side leaves 12 x 2.
    EXPECT_EQ(document.selectedCount, 12 * 2) << "was " << before;
    EXPECT_EQ(document.history.GetCount(), 1);
}

TEST_F(SelectProcessTest, ExpandDialogOnAWideCanvasStopsAtTwenty)
{
    Canvas(100, 40);
    Select(VMRect(40, 15, 42, 17));
    // Above the limit on purpose: 100 / 2 = 50 is cut to 20, so the slider opens at 20. Pressing
    // OK without typing then stores 20 over the 30.
    main.selectionExpand = 30;
    SeenDialog seen;
    const int result = RunWithDialog(33014, L"選択範囲を拡大", [&](HWND frame) {
        seen = DialogDriver::Look(frame, SelectZoomDialog::kSliderId, SelectZoomDialog::kLabelId);
        DialogDriver::Press(GetParent(DialogDriver::Control(frame, IDOK)), IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.label, L"拡大量");
    EXPECT_EQ(seen.maximum, 20);
    EXPECT_EQ(seen.position, 20) << "a setting above the maximum starts at the maximum";
    EXPECT_EQ(main.selectionExpand, 20);
    // The starting selection is 2 x 2, so anything above 4 shows that it grew.
    EXPECT_GT(document.selectedCount, 4);
}

// Cancelling leaves the setting, the selection and the history as they were.
TEST_F(SelectProcessTest, CancelledDialogsChangeNothing)
{
    const struct {
        int id;
        const wchar_t* title;
        int editId;
    } rows[] = {{32819, L"選択範囲をぼかす", SelectGradationDialog::kEditId},
                {33012, L"選択範囲を縮小", SelectZoomDialog::kEditId},
                {33014, L"選択範囲を拡大", SelectZoomDialog::kEditId}};
    // One canvas and one selection serve all three rows, so a change leaking from one cancelled
    // dialog would also show in the next.
    Canvas(30, 20);
    Select(VMRect(5, 5, 25, 15));
    const int count = document.selectedCount;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const int result = RunWithDialog(row.id, row.title, [&](HWND frame) {
            HWND dialog = GetParent(DialogDriver::Control(frame, IDCANCEL));
            // 3 is a valid amount in each dialog and differs from the settings' value of 1, so a
            // cancel that stored it would be noticed.
            DialogDriver::Type(dialog, row.editId, L"3");
            DialogDriver::Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(result, kCommandNothingDone);
        EXPECT_EQ(main.selectionBlur, 1);
        EXPECT_EQ(main.selectionShrink, 1);
        EXPECT_EQ(main.selectionExpand, 1);
        EXPECT_EQ(document.selectedCount, count);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

// The amount dialogs open centred on the document's window; on a window at a screen edge they would
// reach past it. Each lies wholly on the monitor wherever the window stands.
TEST_F(SelectProcessTest, AmountDialogsLieOnTheMonitorOverADocumentAtAScreenEdge)
{
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));
    // Uses its own document instead of the fixture's, because the dialogs are centred on a real
    // window and this one has to sit inside an MDI frame that can be moved.
    auto* shown = new DocumentWindow(GetModuleHandleW(nullptr));
    ASSERT_TRUE(GiveImage(*shown, 30, 20));
    PushLayer(*shown, VMRect(), 0);
    shown->currentLayer = 0;
    SelectTransformRect(*shown, VMRect(5, 5, 25, 15));
    auto* create = new KRWin32MDIDocumentCreateInfo;
    create->window = shown;
    create->x = 0;
    create->y = 0;
    create->width = 120;
    create->height = 100;
    ASSERT_EQ(frame.CreateDocument(create), shown);
    RECT window = {};
    GetWindowRect(shown->GetHandle(), &window);
    RECT frameRect = {};
    GetWindowRect(frame.GetHandle(), &frameRect);
    // Where the frame goes for the document's window to straddle each edge by half.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int halfWidth = (window.right - window.left) / 2;
    const int halfHeight = (window.bottom - window.top) / 2;
    // Only the frame is moved, so the document's offset inside it is subtracted. For the left edge
    // the frame goes to -dx - halfWidth, which puts the document's left side at -halfWidth; for
    // the right edge its left side lands at width - halfWidth.
    const int dx = window.left - frameRect.left;
    const int dy = window.top - frameRect.top;
    const struct {
        const char* name;
        POINT frameAt;
    } edges[] = {
        {"left", {-dx - halfWidth, 300}},
        {"right", {width - dx - halfWidth, 300}},
        {"top", {300, -dy - halfHeight}},
        {"bottom", {300, height - dy - halfHeight}},
    };
    const struct {
        int id;
        const wchar_t* title;
    } dialogs[] = {{32819, L"選択範囲をぼかす"}, {33012, L"選択範囲を縮小"}, {33014, L"選択範囲を拡大"}};
    for (const auto& edge : edges) {
        // SWP_NOSIZE makes the zero sizes ignored, so the offsets and half sizes measured above
        // hold for every edge.
        SetWindowPos(frame.GetHandle(), nullptr, edge.frameAt.x, edge.frameAt.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(std::string(edge.name) + " " + std::to_string(dialog.id));
            RECT placed = {};
            SelectProcess command(dialog.id);
            DialogDriver driver(dialog.title, [&](HWND dialogFrame) {
                // Measured while the dialog is still open; after the cancel its window is gone.
                GetWindowRect(dialogFrame, &placed);
                DialogDriver::Press(GetParent(DialogDriver::Control(dialogFrame, IDCANCEL)), IDCANCEL);
            });
            command.Execute(shown);
            // Must come before the position check: without a dialog, placed would still be the
            // empty rectangle at the origin.
            ASSERT_TRUE(driver.Ran());
            ExpectOnScreen(placed);
        }
    }
}

TEST_F(SelectProcessTest, BlurDialogRangesOneToTwentyAndOkBlursByTheAmount)
{
    Canvas(30, 20);
    Select(VMRect(10, 5, 20, 15));
    main.selectionBlur = 3;
    SeenDialog seen;
    const int result = RunWithDialog(32819, L"選択範囲をぼかす", [&](HWND frame) {
        seen = DialogDriver::Look(frame, SelectGradationDialog::kSliderId, 0);
        HWND dialog = GetParent(DialogDriver::Control(frame, IDOK));
        DialogDriver::Type(dialog, SelectGradationDialog::kEditId, L"5");
        DialogDriver::Press(dialog, IDOK);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.position, 3);
    EXPECT_EQ(seen.minimum, 1);
    EXPECT_EQ(seen.maximum, 20);
    EXPECT_EQ(main.selectionBlur, 5);
    EXPECT_EQ(document.history.GetCount(), 1);
    // A hard-edged square gains soft pixels outside it once blurred.
    EXPECT_GT(document.selectionMask[10 * 30 + 9], 0);
    // The index is row 10, column 9, one pixel left of the selection's edge at column 10 and well
    // away from its corners. A value strictly between 0 and 255 can only come from the blur.
    EXPECT_LT(document.selectionMask[10 * 30 + 9], 255);
}

TEST_F(SelectProcessTest, PlainCommandsReachTheirSelectionOperations)
{
    Canvas(10, 8);
    SelectProcess all(32814), invert(32818), none(32817), byOpacity(32874);
    EXPECT_EQ(all.Execute(&document), 0);
    EXPECT_EQ(document.selectedCount, 80);
    // The left half of the canvas is 5 x 8 = 40 pixels and so is its inverse, so the count alone
    // cannot show the inversion; the mask at columns 0 and 5 does.
    Select(VMRect(0, 0, 5, 8));
    EXPECT_EQ(invert.Execute(&document), 0);
    EXPECT_EQ(document.selectedCount, 40);
    EXPECT_EQ(document.selectionMask[0], 0);
    EXPECT_EQ(document.selectionMask[5], 255);
    EXPECT_EQ(none.Execute(&document), 0);
    EXPECT_EQ(document.selectedCount, 0);

    auto* layer = static_cast<LayerObjectDraw*>(document.layers[0]);
    // Paints two opaque pixels, columns 2 and 3 of row 2, on an otherwise transparent layer, which
    // gives the expected count of 2 and the mask index 2 * 10 + 2.
    layer->GetBlock(VMRect(2, 2, 4, 3));
    layer->ClearRect(VMRect(2, 2, 4, 3), 0xFF000000);
    EXPECT_EQ(byOpacity.Execute(&document), 0);
    EXPECT_EQ(document.selectedCount, 2);
    EXPECT_EQ(document.selectionMask[2 * 10 + 2], 255);
}

// With a sub-layer of a path layer current the selection becomes a sub-layer, not a layer.
TEST_F(SelectProcessTest, SelectionToLayerAndTilingTakeTheCurrentSubLayer)
{
    Canvas(16, 16);
    LayerObjectPath* path = PathLayerWithSubLayer();
    Select(VMRect(2, 2, 6, 6));
    SelectProcess toLayer(32877), tile(33021);
    EXPECT_EQ(toLayer.Execute(&document), 0);
    EXPECT_EQ(document.layers.GetCount(), 2) << "no layer added";
    ASSERT_EQ(path->GetSubLayerCount(), 2);

    Select(VMRect(0, 0, 4, 4));
    // Read again after the first command, which added a sub-layer and may have changed the current
    // one. The pointer taken next is only compared, never followed, since tiling may release the
    // old object.
    const int current = path->GetCurrentSubLayer();
    LayerObject* before = path->GetSubLayer(current);
    EXPECT_EQ(tile.Execute(&document), 0);
    EXPECT_EQ(document.layers.GetCount(), 2);
    EXPECT_NE(path->GetSubLayer(current), before) << "the tiled copy took the sub-layer's place";

    // The raster layer below has no sub-layers: the layer forms.
    document.currentLayer = 1;
    Select(VMRect(2, 2, 6, 6));
    EXPECT_EQ(toLayer.Execute(&document), 0);
    EXPECT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(path->GetSubLayerCount(), 2);
}

// The two resets run on the open transform; any other selection command commits it first, which
// leaves an undo entry (the transform tool then opens a new one).
TEST_F(SelectProcessTest, TransformResetsThroughDispatchLeaveTheTransformOpen)
{
    Canvas(24, 24);
    ASSERT_TRUE(ShowTransformDocument(main, document, 48));
    auto* layer = static_cast<LayerObjectDraw*>(document.layers[0]);
    layer->GetBlock(VMRect(4, 4, 12, 12));
    layer->ClearRect(VMRect(4, 4, 12, 12), 0xFF102030);
    // Dispatch finds commands by id in main's list, so the ones sent through OnCommand are
    // registered here. The local objects below are executed directly and bypass dispatch.
    for (int id : {33058, 33060, 32814})
        main.commands.Add(new SelectProcess(id));
    // The transform runs under its tool, which dispatch takes up again after every command.
    modeToolBar.currentTool = 18;
    SelectProcess resetPivot(33058), resetRegion(33060);
    EXPECT_EQ(resetRegion.Execute(&document), kCommandNothingDone) << "no transform open";
    ASSERT_TRUE(document.BeginTransform());
    // Eight doubles, an x and a y for each of the four corners, kept as the state the region reset
    // has to restore.
    std::vector<double> start(document.transformCorners, document.transformCorners + 8);
    EXPECT_EQ(resetPivot.Execute(&document), kCommandNothingDone) << "the pivot was never moved";

    // Turns the region away from its start, so that equal corners afterwards prove the reset did
    // something.
    document.RotateTransform90(true);
    main.OnCommand(nullptr, MAKEWPARAM(33060, 0), 0);
    EXPECT_NE(document.transformState, 0);
    EXPECT_EQ(std::vector<double>(document.transformCorners, document.transformCorners + 8), start);
    document.RotateTransform90(true);
    main.OnCommand(nullptr, MAKEWPARAM(33058, 0), 0);
    EXPECT_NE(document.transformState, 0);
    EXPECT_EQ(document.history.GetCount(), 0) << "neither reset committed the transform";
    // Unlike the resets, this goes through the commit first, so at least two entries are expected
    // where there were none.
    main.OnCommand(nullptr, MAKEWPARAM(32814, 0), 0);
    EXPECT_GE(document.history.GetCount(), 2) << "the commit, then select all";

    // Closes the transform that the tool opened again after select all, so that none is open when
    // the document is cleared.
    document.CommitTransform();
    // The list holds plain pointers, so the commands are deleted by hand and the list emptied to
    // leave no dangling entries. The active document is reset as well, so main does not keep
    // pointing at the fixture's document.
    for (int i = 0; i < main.commands.GetCount(); i++)
        delete main.commands[i];
    main.commands.RemoveAll();
    main.activeDocument = nullptr;
}
