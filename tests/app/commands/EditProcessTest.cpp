/*
 * Runs the commands of the edit menu directly on a document and checks where they lead: undo,
 * redo, cut, copy, paste, erase, fill, canvas colour and grid. Clipboard and erase calls end in a
 * document that only notes them, while fills, colour changes and history really happen.
 * DialogScript answers the application's dialogs by title, and AnswerColour stands in for the
 * system colour dialog through the AppChooseColor pointer. Settings and tool come from the
 * fixture's main window and tool bar, so each test sets the ones it depends on before it executes
 * a command.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogScript.h"
#include "canvas/ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/EditProcessDialogs.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/shell/AppSeams.h"
#include "app/shell/DialogColour.h"

namespace {

std::string Text(const KRString& text)
{
    // A null data pointer is replaced by an empty literal, which is valid only together with a
    // length of 0.
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// A document whose clipboard and erase operations note their call instead of running.
class RoutingDocument : public DocumentWindow {
public:
    int CutOrCopy(int layer, int subLayer, bool cut, bool fromHistory) override
    {
        // Flags are printed as 1 or 0, so "CutOrCopy(-1,-1,1,0)" is a cut that does not come from
        // the history.
        return Note("CutOrCopy(" + std::to_string(layer) + "," + std::to_string(subLayer) + "," +
                    std::to_string(cut) + "," + std::to_string(fromHistory) + ")");
    }
    int CutOrCopySubLayer(bool cut) override { return Note("CutOrCopySubLayer(" + std::to_string(cut) + ")"); }
    int CopySelectedPaths(bool cut) override { return Note("CopySelectedPaths(" + std::to_string(cut) + ")"); }
    int Paste() override { return Note("Paste"); }
    int EraseSelection(int layer, int subLayer, bool rasterise, bool fromHistory) override
    {
        return Note("EraseSelection(" + std::to_string(layer) + "," + std::to_string(subLayer) + "," +
                    std::to_string(rasterise) + "," + std::to_string(fromHistory) + ")");
    }
    int Note(const std::string& call)
    {
        calls.push_back(call);
        return result;
    }
    std::vector<std::string> calls;
    // Differs from the 0 and -1 that the commands answer themselves, so a 7 at the caller must
    // have come from the noted operation.
    int result = 7;
};

// The system colour dialog answered by the test: it notes what it was given, may set a custom colour,
// and chooses the colour the test sets.
struct ColourAnswer {
    bool ok = true;
    COLORREF chosen = RGB(0x12, 0x34, 0x56);
    COLORREF setCustom0 = 0xFFFFFFFF; // left alone when all ones
    std::vector<DWORD> flags;
    std::vector<COLORREF> initial;
    std::vector<COLORREF> seenCustom0;
    std::vector<COLORREF> seenCustom15;
};
// The dialog hook is a plain function pointer without room for context, so the answer has to be
// reached through a global. It must be set before a colour dialog opens, because AnswerColour does
// not check it.
ColourAnswer* colourAnswer = nullptr;

BOOL AnswerColour(CHOOSECOLORA* choose)
{
    ColourAnswer& a = *colourAnswer;
    a.flags.push_back(choose->Flags);
    a.initial.push_back(choose->rgbResult);
    // Noted before the slot may be overwritten below, so the list shows what the caller passed in.
    a.seenCustom0.push_back(choose->lpCustColors[0]);
    a.seenCustom15.push_back(choose->lpCustColors[15]);
    // Happens before the cancel check: a custom colour is kept even when the dialog is cancelled,
    // while rgbResult is then left as it was.
    if (a.setCustom0 != 0xFFFFFFFF)
        choose->lpCustColors[0] = a.setCustom0;
    if (!a.ok)
        return FALSE;
    choose->rgbResult = a.chosen;
    return TRUE;
}

// Gives each test an 8 by 8 document with one raster layer at index 0, red as the first colour and
// blue as the other one, and routes the system colour dialog to the answer member.
class EditProcessTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 8, 8));
        PushLayer(document, VMRect(), 0);
        document.currentLayer = 0;
        colorWindow.colors[0] = 0xFFFF0000;
        colorWindow.colors[1] = 0xFF0000FF;
        // Kept so that TearDown can put the hook back; otherwise later tests would call
        // AnswerColour with a null answer.
        savedChooseColor = AppChooseColor;
        colourAnswer = &answer;
        AppChooseColor = AnswerColour;
    }
    void TearDown() override
    {
        AppChooseColor = savedChooseColor;
        colourAnswer = nullptr;
        // The document is a member and outlives TearDown, so it is emptied here while the base
        // fixture is still up.
        document.ClearDocument();
        ToolTest::TearDown();
    }
    // Takes the high byte of each 16-bit channel, so 0xFFFF becomes 0xFF. The unchecked cast needs
    // layer 0 to be a raster layer, so this must not be used after a path layer was inserted in
    // front.
    uint32_t Argb(int x, int y)
    {
        const KRPixel64* p = static_cast<LayerObjectDraw*>(document.layers[0])->GetPixelPointer(VMPoint(x, y));
        return uint32_t(p->a >> 8) << 24 | uint32_t(p->r >> 8) << 16 | uint32_t(p->g >> 8) << 8 | (p->b >> 8);
    }

    ColourAnswer answer;
    BOOL (*savedChooseColor)(CHOOSECOLORA*) = nullptr;
    RoutingDocument document;
};

TEST_F(EditProcessTest, CommandsAreNamedAndDoNothingWithoutADocument)
{
    struct Row {
        int id;
        const char* name;
    };
    const Row rows[] = {
        {32830, "元に戻す"}, {32831, "やり直す"}, {33019, "描き直す"},     {32832, "切り取り"},
        {32833, "コピー"},   {32834, "貼り付け"}, {32881, "消去"},         {33089, "グリッドの設定"},
        {32882, "塗りつぶし"}, {33090, "キャンバス色の設定"}, {32900, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Fill and canvas colour have classes of their own; the other ids share EditProcess. The
        // cast on the first branch gives the conditional a common type, as the derived pointers do
        // not convert to each other.
        CommandProcess* command = row.id == 32882   ? static_cast<CommandProcess*>(new FillEditProcess(row.id))
                                  : row.id == 33090 ? new SetCanvasColorEditProcess(row.id)
                                                    : new EditProcess(row.id);
        EXPECT_EQ(Text(command->GetName()), row.name);
        EXPECT_EQ(command->GetCategory(), 1);
        // Without a document the answer is -1, and no dialog script is set up because none may
        // open.
        EXPECT_EQ(command->Execute(nullptr), -1);
        delete command;
    }
}

// On a path layer the path drawing and fill tools (modes 0 and 1) cut and copy the current sub-layer,
// the other tools the selected paths; other layers cut and copy their selected pixels.
TEST_F(EditProcessTest, CutAndCopyGoWhereTheLayerAndToolSay)
{
    auto* path = new LayerObjectPath(&document, "パスレイヤー1", 8, 8);
    path->AddRef();
    // Inserting at the front moves the raster layer to index 1, so in the rows layer 0 is the path
    // layer and layer 1 the raster layer.
    document.layers.InsertAt(0, path);
    struct Row {
        int layer;
        int tool;
        const char* cut;
        const char* copy;
    };
    // The first two rows share tool 0, so the layer alone makes the difference. The remaining rows
    // stay on the path layer, so there the tool decides.
    const Row rows[] = {
        {1, 0, "CutOrCopy(-1,-1,1,0)", "CutOrCopy(-1,-1,0,0)"},
        {0, 0, "CutOrCopySubLayer(1)", "CutOrCopySubLayer(0)"},
        {0, 12, "CutOrCopySubLayer(1)", "CutOrCopySubLayer(0)"},
        {0, 15, "CopySelectedPaths(1)", "CopySelectedPaths(0)"},
        {0, 18, "CopySelectedPaths(1)", "CopySelectedPaths(0)"},
        {0, 14, "CopySelectedPaths(1)", "CopySelectedPaths(0)"},
    };
    EditProcess cut(32832);
    EditProcess copy(32833);
    for (const Row& row : rows) {
        SCOPED_TRACE("layer " + std::to_string(row.layer) + ", tool " + std::to_string(row.tool));
        document.currentLayer = row.layer;
        modeToolBar.currentTool = row.tool;
        // Each row compares the whole list, so the calls of the previous row must be gone.
        document.calls.clear();
        EXPECT_EQ(cut.Execute(&document), 7) << "the operation's result passes through";
        EXPECT_EQ(copy.Execute(&document), 7);
        EXPECT_EQ(document.calls, (std::vector<std::string>{row.cut, row.copy}));
    }
}

TEST_F(EditProcessTest, EraseAndPasteGoToTheDocumentButEraseLeavesPathLayersAlone)
{
    EditProcess erase(32881);
    EditProcess paste(32834);
    EXPECT_EQ(erase.Execute(&document), 7);
    EXPECT_EQ(paste.Execute(&document), 7);
    EXPECT_EQ(document.calls, (std::vector<std::string>{"EraseSelection(-1,-1,1,0)", "Paste"}));

    auto* path = new LayerObjectPath(&document, "パスレイヤー1", 8, 8);
    path->AddRef();
    // The current layer stays 0, so this insertion alone makes the path layer the current one.
    document.layers.InsertAt(0, path);
    document.calls.clear();
    // The -1 comes from the command itself: the document would have answered 7 and noted a call.
    EXPECT_EQ(erase.Execute(&document), -1);
    EXPECT_TRUE(document.calls.empty());
}

// A canvas colour prepared for a batch runs without its dialog; undo, redo and redraw answer -1.
TEST_F(EditProcessTest, PreparedCanvasColourRunsWithoutDialogAndUndoRedoReplayIt)
{
    document.canvasColor = 0xFFFFFFFF;
    SetCanvasColorEditProcess canvas(33090);
    canvas.batchPrepared = 1;
    canvas.canvasColor = 0xFF204080;
    // Transparent clears the top byte of the colour when the command runs, so 0xFF204080 is stored
    // as 0x00204080.
    canvas.transparent = 1;
    // Would cancel the dialog if one opened, so the test cannot hang; Ran then tells whether it
    // did.
    DialogScript none(L"キャンバス色の変更", [](DialogScript& d) { d.Cancel(); });
    EXPECT_EQ(canvas.Execute(&document), 0);
    EXPECT_FALSE(none.Ran());
    EXPECT_EQ(document.canvasColor, 0x00204080u);

    EditProcess undo(32830);
    EditProcess redo(32831);
    // The answer is -1 even though the undo takes effect, so only the canvas colour can show that
    // it worked.
    EXPECT_EQ(undo.Execute(&document), -1);
    EXPECT_EQ(document.canvasColor, 0xFFFFFFFFu);
    EXPECT_EQ(redo.Execute(&document), -1);
    EXPECT_EQ(document.canvasColor, 0x00204080u);
}

TEST_F(EditProcessTest, FillDialogStartsAtTheSettingAndKeepsTheChoice)
{
    // Differs both from the initial -1 of shown and from the choice made below, so the test can
    // tell the starting entry from the stored one.
    main.fillMode = 2;
    int shown = -1;
    std::vector<std::string> names;
    {
        // The inner block ends this script before a second one for the same title is set up.
        DialogScript script(L"塗りつぶし", [&](DialogScript& d) {
            shown = d.Selection(FillEditProcessDialog::kMethodId);
            for (int i = 0; i < 4; i++) {
                char name[64] = {};
                SendMessageA(d.Control(FillEditProcessDialog::kMethodId), CB_GETLBTEXT, i,
                             reinterpret_cast<LPARAM>(name));
                names.push_back(name);
            }
            d.Choose(FillEditProcessDialog::kMethodId, 1);
            d.Ok();
        });
        FillEditProcess fill(32882);
        EXPECT_EQ(fill.Execute(&document), 0);
        EXPECT_TRUE(script.Ran());
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"描画色", "背景色", "タイル(描画色)", "タイル(背景色)"}));
    EXPECT_EQ(main.fillMode, 1);
    // Method 1 fills with the second colour, which the fixture set to blue.
    EXPECT_EQ(Argb(4, 4), 0xFF0000FFu) << "the other colour";
    EXPECT_EQ(document.history.GetCount(), 1);

    // The selection is moved to 3 before cancelling, so an unchanged mode 1 proves that the choice
    // is only taken over on OK. The history also stays at one entry.
    DialogScript cancel(L"塗りつぶし", [](DialogScript& d) {
        d.Choose(FillEditProcessDialog::kMethodId, 3);
        d.Cancel();
    });
    FillEditProcess fill(32882);
    EXPECT_EQ(fill.Execute(&document), -1);
    EXPECT_TRUE(cancel.Ran());
    EXPECT_EQ(main.fillMode, 1);
    EXPECT_EQ(document.history.GetCount(), 1);
}

// A batch asks once, then fills each file with its own method without asking and without changing
// the interactive setting; its clone carries the method.
TEST_F(EditProcessTest, FillPreparedForABatchAsksOnceAndLeavesTheSetting)
{
    main.fillMode = 0;
    FillEditProcess fill(32882);
    {
        DialogScript script(L"塗りつぶし", [](DialogScript& d) {
            d.Choose(FillEditProcessDialog::kMethodId, 3);
            d.Ok();
        });
        // Runs without a document, since the question is asked before any file is open. A result
        // of 1 means prepared and -1 cancelled.
        EXPECT_EQ(fill.BatchPrepare(nullptr), 1);
    }
    EXPECT_EQ(fill.fillMethod, 3);
    EXPECT_EQ(fill.batchPrepared, 1);
    EXPECT_EQ(main.fillMode, 0);

    // The clone must bring both the method and the prepared flag: without the flag it would ask
    // again, and without the method it would fill with red from mode 0.
    CommandProcess* clone = fill.Clone();
    DialogScript none(L"塗りつぶし", [](DialogScript& d) { d.Cancel(); });
    EXPECT_EQ(clone->Execute(&document), 0);
    EXPECT_FALSE(none.Ran());
    EXPECT_EQ(Argb(4, 4), 0xFF0000FFu) << "method 3 takes the other colour";
    EXPECT_EQ(main.fillMode, 0);
    EXPECT_TRUE(clone->BatchDispose());
    delete clone;

    FillEditProcess cancelled(32882);
    DialogScript cancel(L"塗りつぶし", [](DialogScript& d) { d.Cancel(); });
    EXPECT_EQ(cancelled.BatchPrepare(nullptr), -1);
    // A cancelled preparation must leave the flag at 0, or a later run would fill without having
    // asked.
    EXPECT_EQ(cancelled.batchPrepared, 0);
}

// The colour buttons share one system colour dialog routine: flags 3, the run's custom colours (a
// custom colour set in one dialog is there in the next), and the choice made opaque.
TEST_F(EditProcessTest, CanvasColourDialogStartsFromTheCanvasAndTakesTheChosenColour)
{
    // A top byte of 0 marks the canvas as transparent: the box starts ticked, while the button
    // shows the same colour made opaque, 0xFF336699.
    document.canvasColor = 0x00336699;
    bool transparentShown = false;
    uint32_t buttonShown = 0;
    answer.setCustom0 = RGB(1, 2, 3);
    {
        DialogScript script(L"キャンバス色の変更", [&](DialogScript& d) {
            transparentShown = d.IsChecked(SetCanvasColorEditProcessDialog::kTransparentId);
            buttonShown = d.ButtonColour(1272);
            d.Click(SetCanvasColorEditProcessDialog::kColourId);
            d.Check(SetCanvasColorEditProcessDialog::kTransparentId, false);
            d.Ok();
        });
        SetCanvasColorEditProcess canvas(33090);
        EXPECT_EQ(canvas.Execute(&document), 0);
    }
    EXPECT_TRUE(transparentShown);
    EXPECT_EQ(buttonShown, 0xFF336699u);
    ASSERT_EQ(answer.flags.size(), 1u);
    EXPECT_EQ(answer.flags[0], 3u);
    // A COLORREF keeps red in the lowest byte, so this is 0x00996633. The comparison fails if red
    // and blue are not swapped on the way into the dialog.
    EXPECT_EQ(answer.initial[0], RGB(0x33, 0x66, 0x99));
    EXPECT_EQ(answer.seenCustom15[0], 0x808080u);
    // The box was unticked, so the chosen 0x123456 is stored with a full top byte.
    EXPECT_EQ(document.canvasColor, 0xFF123456u);

    // The next dialog offers the custom colour the first one set; a cancelled colour changes nothing.
    answer.ok = false;
    // All ones makes AnswerColour leave the slot alone, so the colour seen next can only stem from
    // the first dialog.
    answer.setCustom0 = 0xFFFFFFFF;
    DialogScript script(L"グリッド設定", [](DialogScript& d) {
        // The colour button is disabled until the document has its own grid, so the box must be
        // ticked before the click.
        d.Check(EditGridDialog::kOwnGridId, true);
        d.Click(EditGridDialog::kColourId);
        d.Ok();
    });
    EditProcess grid(33089);
    document.gridColor = 0x3F00FF00;
    EXPECT_EQ(grid.Execute(&document), -1);
    ASSERT_EQ(answer.seenCustom0.size(), 2u);
    EXPECT_EQ(answer.seenCustom0[1], RGB(1, 2, 3));
    // The custom colours outlive the test, so the slot is reset for the tests that follow.
    GetSharedCustomColours()[0] = 0x000000;
}

TEST_F(EditProcessTest, CanvasColourForABatchStartsFromTheNewDocumentSettings)
{
    // A batch has no document to take the canvas from, so the dialog starts from the main window's
    // settings for new documents. Option 1 shows up as the ticked transparent box.
    main.newCanvasColor = 0xFF445566;
    main.newCanvasOption = 1;
    bool transparentShown = false;
    uint32_t buttonShown = 0;
    SetCanvasColorEditProcess canvas(33090);
    {
        DialogScript script(L"キャンバス色の変更", [&](DialogScript& d) {
            transparentShown = d.IsChecked(SetCanvasColorEditProcessDialog::kTransparentId);
            buttonShown = d.ButtonColour(1272);
            d.Ok();
        });
        EXPECT_EQ(canvas.BatchPrepare(nullptr), 1);
    }
    EXPECT_TRUE(transparentShown);
    EXPECT_EQ(buttonShown, 0xFF445566u);
    EXPECT_EQ(canvas.batchPrepared, 1);
    // Colour and transparency are kept apart until the command runs, so the colour still has its
    // full top byte here although transparent is 1.
    EXPECT_EQ(canvas.canvasColor, 0xFF445566u);
    EXPECT_EQ(canvas.transparent, 1);

    SetCanvasColorEditProcess cancelled(33090);
    DialogScript cancel(L"キャンバス色の変更", [](DialogScript& d) { d.Cancel(); });
    EXPECT_EQ(cancelled.BatchPrepare(nullptr), -1);
    EXPECT_EQ(cancelled.batchPrepared, 0);
    // Preparing only fills in the command; the document gets no history entry.
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(EditProcessTest, GridDialogEditsTheDocumentsOwnGridOnlyWhileItIsOn)
{
    // The main window and the document get different values, so each result below reveals which of
    // the two it was taken from.
    main.gridVisible = 1;
    main.gridWidth = 20;
    main.gridHeight = 30;
    main.gridColor = 0x40102030;
    document.ownGrid = 0;
    document.gridShown = 0;
    document.gridColor = 0x7F000000;
    bool enabledBefore = true;
    bool enabledAfter = false;
    std::string widthShown;
    EditProcess grid(33089);
    {
        DialogScript script(L"グリッド設定", [&](DialogScript& d) {
            // Joined with "or", so one control enabled too early is enough to fail the test. The
            // check after ticking uses "and", so both must have become enabled.
            enabledBefore = d.IsEnabled(EditGridDialog::kWidthId) || d.IsEnabled(EditGridDialog::kColourId);
            widthShown = d.Text(EditGridDialog::kWidthId);
            d.Check(EditGridDialog::kOwnGridId, true);
            enabledAfter = d.IsEnabled(EditGridDialog::kWidthId) && d.IsEnabled(EditGridDialog::kColourId);
            d.SetText(EditGridDialog::kWidthId, "40");
            d.Click(EditGridDialog::kColourId);
            d.Ok();
        });
        // The grid command answers -1 even after OK, so the stored fields have to show the
        // outcome.
        EXPECT_EQ(grid.Execute(&document), -1);
    }
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(widthShown, "20") << "a document without its own grid starts from the main window's";
    EXPECT_EQ(document.ownGrid, 1);
    EXPECT_EQ(document.gridShown, 1) << "taken from the main window's grid";
    EXPECT_EQ(document.gridWidth, 40);
    // The height was not touched in the dialog, so it is the main window's 30, copied when the
    // document got its own grid.
    EXPECT_EQ(document.gridHeight, 30);
    // Only the lower three bytes come from the colour dialog: 0x7F000000 and the chosen 0x123456
    // give 0x7F123456, without the 0x40 of the main window's colour.
    EXPECT_EQ(document.gridColor, 0x7F123456u) << "the document's top byte stays";
    EXPECT_EQ(main.toolBarCheckUpdates, 1);

    // Turned off: the document shows the main window's grid again.
    {
        DialogScript script(L"グリッド設定", [](DialogScript& d) {
            d.Check(EditGridDialog::kOwnGridId, false);
            d.Ok();
        });
        EXPECT_EQ(grid.Execute(&document), -1);
    }
    EXPECT_EQ(document.ownGrid, 0);
    // Turning the own grid off counts as a change and causes the second update.
    EXPECT_EQ(main.toolBarCheckUpdates, 2);

    // Nothing changed, or cancelled: nothing stored and nothing redrawn.
    for (bool ok : {true, false}) {
        DialogScript script(L"グリッド設定", [ok](DialogScript& d) {
            // The own grid is off by now, so the typed 64 must be ignored on OK as well as on
            // Cancel.
            d.SetText(EditGridDialog::kWidthId, "64");
            ok ? d.Ok() : d.Cancel();
        });
        EXPECT_EQ(grid.Execute(&document), -1);
        EXPECT_TRUE(script.Ran());
    }
    // The width from the first dialog is still stored although the own grid is off, and the update
    // count has not moved from 2.
    EXPECT_EQ(document.gridWidth, 40);
    EXPECT_EQ(main.toolBarCheckUpdates, 2);
}

} // namespace
