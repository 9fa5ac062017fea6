/*
 * Opens the tool palette as a real window, picks tools in it and reads back the button states, the
 * option sheet on show and the option values. A tool is chosen either by a simulated click, which
 * sends the bar the same WM_COMMAND a user's click would, or by a direct call of SetToolMode. The
 * edit mode is set first, because it decides which tools are accepted and which sheet appears.
 * Controls are then looked up by id in the sheet of the chosen tool. Closing a bar writes
 * Option.dat, which the next bar opened reads, so one test relies on the scope of its bar
 * pointers.
 */
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/panels/ModeToolBar.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32ToolBar.h"

namespace {

using BarPtr = PanelPtr<ModeToolBar>;

// Tool n has the command id 500 + n throughout. The sheet helpers look in whichever sheet the bar
// has at that moment, so a test selects its tool before it touches a control.
class ModeToolBarTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Wine has none of the preferred faces: the list is the test's own.
        main.fontFaces.Add(KRString("Alpha"));
        main.fontFaces.Add(KRString("Beta"));
        // An index into fontFaces, so the default is "Beta". Being the second entry, it lets a
        // test tell a fall back to the default from simply taking the first face.
        main.defaultFontFace = 1;
    }

    // EXPECT does not leave the function, so a failed opening still returns a pointer, possibly
    // null; the tests assert on it before they use the bar.
    BarPtr OpenBar()
    {
        BarPtr bar(ModeToolBar::Open(&main));
        EXPECT_NE(bar, nullptr);
        EXPECT_TRUE(bar && bar->GetToolButtons());
        return bar;
    }

    static HWND Buttons(ModeToolBar& bar) { return bar.GetToolButtons()->GetHandle(); }

    static bool Checked(ModeToolBar& bar, int tool)
    {
        // TB_GETSTATE answers -1 for an unknown command id. That value has the checked bit set
        // too, so without the test for -1 a missing button would count as checked.
        const LRESULT state = SendMessageW(Buttons(bar), TB_GETSTATE, 500 + tool, 0);
        return state != -1 && (state & TBSTATE_CHECKED) != 0;
    }

    static void SetChecked(ModeToolBar& bar, int tool, bool checked)
    {
        // TB_SETSTATE, since checking a group button through TB_CHECKBUTTON clears the rest of the group.
        const LRESULT state = SendMessageW(Buttons(bar), TB_GETSTATE, 500 + tool, 0);
        // The other state bits are carried over: writing the checked bit alone would drop the wrap
        // flags that break the buttons into rows, and the enabled flag.
        const LRESULT next = checked ? (state | TBSTATE_CHECKED) : (state & ~TBSTATE_CHECKED);
        SendMessageW(Buttons(bar), TB_SETSTATE, 500 + tool, MAKELPARAM(next, 0));
    }

    // A click on a tool button: the bar checks the button itself and tells its parent.
    static void ClickTool(ModeToolBar& bar, int tool)
    {
        SetChecked(bar, tool, true);
        // Sent rather than posted, so the bar has finished changing tools when this returns. The
        // button is checked beforehand because the message bypasses the control's own click
        // handling.
        SendMessageW(bar.GetHandle(), WM_COMMAND, MAKEWPARAM(500 + tool, BN_CLICKED), LPARAM(Buttons(bar)));
    }

    // Gives -1 when there is no sheet, which matches none of the dialog ids the tests expect.
    static int ShownSheet(ModeToolBar& bar)
    {
        KRWin32DialogSheet* sheet = bar.FindSheet(-1);
        return sheet ? sheet->GetDialogId() : -1;
    }

    static HWND Sheet(ModeToolBar& bar) { return bar.GetDialogHandle(); }

    // Sets a check box of the shown sheet and clicks it, as the user does.
    static void ClickCheck(ModeToolBar& bar, int id, bool checked)
    {
        HWND box = GetDlgItem(Sheet(bar), id);
        // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
        // checks.
        ASSERT_NE(box, nullptr);
        // BM_SETCHECK changes the box without telling its parent, so the click notification has to
        // follow by hand.
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(Sheet(bar), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(box));
    }

    static void Choose(ModeToolBar& bar, int comboId, int index)
    {
        HWND combo = GetDlgItem(Sheet(bar), comboId);
        ASSERT_NE(combo, nullptr);
        // CB_SETCURSEL sends no CBN_SELCHANGE of its own; without the next message the sheet would
        // show the choice while the option kept its old value.
        SendMessageW(combo, CB_SETCURSEL, index, 0);
        SendMessageW(Sheet(bar), WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), LPARAM(combo));
    }

    // A control that is not on the sheet reads as 0, so the positions expected through this helper
    // are all nonzero.
    static int SliderValue(ModeToolBar& bar, int id)
    {
        return int(SendMessageW(GetDlgItem(Sheet(bar), id), TBM_GETPOS, 0, 0));
    }

    static bool IsChecked(ModeToolBar& bar, int id)
    {
        return SendMessageW(GetDlgItem(Sheet(bar), id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    static bool IsEnabled(ModeToolBar& bar, int id) { return IsWindowEnabled(GetDlgItem(Sheet(bar), id)) != 0; }
};

// Lets a test tell one document of a change without a frame around the documents.
class ToolChangeBar : public ModeToolBar {
public:
    using ModeToolBar::ToolChanged;
};

// Records the path buttons' calls.
class PathButtonDocument : public DocumentWindow {
public:
    int ApplyPathFillSettings() override
    {
        calls.push_back("apply fill");
        // The value the bar receives from the operation: 0 passes silently, and a test sets 7 to
        // get a message box.
        return result;
    }
    std::vector<std::string> calls;
    int result = 0;
};

} // namespace

TEST_F(ModeToolBarTest, TwentyCheckButtonsInRowsOfEightSevenAndFive)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    HWND buttons = Buttons(*bar);
    ASSERT_EQ(SendMessageW(buttons, TB_BUTTONCOUNT, 0, 0), 20);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        TBBUTTON button = {};
        ASSERT_TRUE(SendMessageW(buttons, TB_GETBUTTON, i, LPARAM(&button)));
        EXPECT_EQ(button.idCommand, 500 + i);
        EXPECT_EQ(button.iBitmap, i);
        EXPECT_EQ(button.dwData, DWORD_PTR(i));
        // A wrap flag ends the row after its button: 0 to 7 is eight, 8 to 14 is seven, and 15 to
        // 19 leaves five.
        EXPECT_EQ((button.fsState & TBSTATE_WRAP) != 0, i == 7 || i == 14);
        EXPECT_TRUE(button.fsStyle & TBSTYLE_CHECK);
    }
    EXPECT_EQ(SendMessageW(buttons, TB_GETROWS, 0, 0), 3);
    // The window holds a row of eight buttons.
    const DWORD size = DWORD(SendMessageW(buttons, TB_GETBUTTONSIZE, 0, 0));
    RECT client = {};
    GetClientRect(bar->GetHandle(), &client);
    // The low word of TB_GETBUTTONSIZE is the width of one button, the high word its height.
    EXPECT_GE(client.right - client.left, 8 * LOWORD(size));
    // The first run selects tool 0 with its sheet.
    EXPECT_EQ(bar->currentTool, 0);
    EXPECT_TRUE(Checked(*bar, 0));
    EXPECT_EQ(ShownSheet(*bar), 144);
}

TEST_F(ModeToolBarTest, RefusedToolsChangeNothing)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    struct Row {
        const char* name;
        int mode;
        int tool;
    };
    // Modes are 0 for drawing, 1 for path and 2 for extension layers. Tools run from 0 to 19, so
    // 20 is the first number past the end and is refused in all three.
    const Row rows[] = {{"blur on a path layer", 1, 8}, {"text on a path layer", 1, 14},
                        {"same colour on a path layer", 1, 17}, {"tool 20, drawing", 0, 20},
                        {"tool 20, path", 1, 20}, {"tool 20, extension layer", 2, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bar->editMode = row.mode;
        // Tool 2 is accepted in the three modes and gives each row a known state to compare with.
        bar->SetToolMode(2, true, nullptr);
        const int sheet = ShownSheet(*bar);
        // Read after tool 2 is in place, since that selection moves previousTool itself.
        const int previous = bar->previousTool;
        // Force must not get round the refusal, and a refused tool must leave the buttons alone on
        // both paths.
        for (bool force : {true, false}) {
            bar->SetToolMode(row.tool, force, nullptr);
            EXPECT_EQ(bar->currentTool, 2);
            EXPECT_EQ(bar->previousTool, previous);
            EXPECT_TRUE(Checked(*bar, 2));
            EXPECT_EQ(ShownSheet(*bar), sheet);
        }
    }
}

// With force only the tool's button stays checked; a click (the bar checked it) unchecks only the
// buttons of the other block, 500..514 against 515..519.
TEST_F(ModeToolBarTest, ButtonsFollowTheTool)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    // With all twenty checked, a button that should be cleared but is not shows up below.
    for (int i = 0; i < 20; i++)
        SetChecked(*bar, i, true);
    bar->SetToolMode(6, true, nullptr);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(Checked(*bar, i), i == 6) << i;

    struct Row {
        int tool;
        int firstCleared;
        int lastCleared;
    };
    // Tool 3 lies in the first block, so 15 to 19 are cleared; tool 16 lies in the second, so 0 to
    // 14 are. The chosen tool's own block stays checked, as these states were set past the
    // control's group handling.
    const Row rows[] = {{3, 15, 19}, {16, 0, 14}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        for (int i = 0; i < 20; i++)
            SetChecked(*bar, i, true);
        ClickTool(*bar, row.tool);
        EXPECT_EQ(bar->currentTool, row.tool);
        for (int i = 0; i < 20; i++)
            EXPECT_EQ(Checked(*bar, i), i < row.firstCleared || i > row.lastCleared) << i;
    }
}

TEST_F(ModeToolBarTest, EachEditModeRemembersItsTool)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    // Chosen by its button, the transform tool is remembered for both modes.
    ClickTool(*bar, 18);
    EXPECT_EQ(bar->drawingModeTool, 18);
    EXPECT_EQ(bar->pathModeTool, 18);
    // Still in edit mode 0, an ordinary tool replaces the drawing memory alone and the path memory
    // keeps 18.
    ClickTool(*bar, 5);
    EXPECT_EQ(bar->drawingModeTool, 5);
    EXPECT_EQ(bar->pathModeTool, 18);
    bar->editMode = 1;
    bar->SetToolMode(19, true, nullptr);
    EXPECT_EQ(bar->drawingModeTool, 5);
    EXPECT_EQ(bar->pathModeTool, 19);
    // Mode 2 has no memory of its own: tool 3 becomes current, yet both remembered tools stay.
    // previousTool still moves on, to the 19 chosen just before.
    bar->editMode = 2;
    bar->SetToolMode(3, true, nullptr);
    EXPECT_EQ(bar->drawingModeTool, 5);
    EXPECT_EQ(bar->pathModeTool, 19);
    EXPECT_EQ(bar->previousTool, 19);
}

TEST_F(ModeToolBarTest, TheSheetFollowsToolAndEditMode)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    struct Row {
        int mode;
        int tool;
        int sheet;
    };
    // Tool 12 shows how the mode decides: 191 in mode 0, 221 in mode 1, 144 in mode 2. Tools 18
    // and 19 use 196 in both modes 0 and 1, while the three tools tried in mode 2 get 144.
    const Row rows[] = {{0, 12, 191}, {1, 12, 221}, {0, 3, 145}, {1, 3, 224}, {0, 18, 196}, {1, 18, 196},
                        {0, 19, 196}, {1, 19, 196}, {0, 14, 199}, {1, 13, 225}, {1, 0, 217}, {2, 12, 144},
                        {2, 18, 144}, {2, 0, 144}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << ", tool " << row.tool);
        bar->editMode = row.mode;
        bar->SetToolMode(row.tool, true, nullptr);
        EXPECT_EQ(ShownSheet(*bar), row.sheet);
        // IsWindowVisible is also false when a parent is hidden, so the sheet's visibility counts
        // only while the bar itself is visible.
        EXPECT_TRUE(IsWindowVisible(Sheet(*bar)) || !IsWindowVisible(bar->GetHandle()));
    }
}

// The fill and same-colour tools share sheet 191 and show their own slots of the shared arrays.
TEST_F(ModeToolBarTest, TheAreaSheetShowsTheToolsOwnSlots)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    // The slot number differs between the arrays. Tool 12 reads tolerance[1], blurAmount[3] and
    // areaAntialias[2]; tool 17 reads tolerance[0], blurAmount[2] and areaAntialias[1]. Unequal
    // values in the pairs reveal a mixed-up index.
    bar->options.tolerance[0] = 22;
    bar->options.tolerance[1] = 37;
    bar->options.blurAmount[2] = 4;
    bar->options.blurAmount[3] = 9;
    bar->options.areaAntialias[1] = 1;
    bar->options.areaAntialias[2] = 0;
    bar->SetToolMode(12, true, nullptr);
    ASSERT_EQ(ShownSheet(*bar), 191);
    EXPECT_EQ(SliderValue(*bar, 1207), 37);
    EXPECT_EQ(SliderValue(*bar, 1219), 9);
    EXPECT_FALSE(IsChecked(*bar, 1210));
    // The sheet stays the same, so its controls have to be filled again on the change of tool.
    bar->SetToolMode(17, true, nullptr);
    EXPECT_EQ(SliderValue(*bar, 1207), 22);
    EXPECT_EQ(SliderValue(*bar, 1219), 4);
    EXPECT_TRUE(IsChecked(*bar, 1210));

    // Typed into the tolerance box, the value goes to the fill tool's slot only.
    bar->SetToolMode(12, true, nullptr);
    TypeInto(Sheet(*bar), 1208, L"61");
    EXPECT_EQ(bar->options.tolerance[1], 61);
    EXPECT_EQ(bar->options.tolerance[0], 22);
    ClickCheck(*bar, 1211, true);
    EXPECT_EQ(bar->options.nonAdjacent[1], 1);
    EXPECT_EQ(bar->options.nonAdjacent[0], 0);
}

TEST_F(ModeToolBarTest, TheOutlinePositionIsEnabledOnlyWithTheBrushOutline)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    // These arrays are indexed by the tool number itself, here 3.
    bar->options.outlineWithBrush[3] = 0;
    bar->options.outlinePosition[3] = -40;
    bar->SetToolMode(3, true, nullptr);
    ASSERT_EQ(ShownSheet(*bar), 145);
    EXPECT_FALSE(IsEnabled(*bar, 1175));
    // A disabled slider still shows the stored position, negative values included.
    EXPECT_EQ(SliderValue(*bar, 1175), -40);
    ClickCheck(*bar, 1135, true);
    EXPECT_EQ(bar->options.outlineWithBrush[3], 1);
    EXPECT_TRUE(IsEnabled(*bar, 1175));
    EXPECT_EQ(bar->options.outlineWithBrush[7], 1); // the other tools keep theirs
    ClickCheck(*bar, 1135, false);
    EXPECT_FALSE(IsEnabled(*bar, 1175));
}

// Kind 4, the outline gradation, exists on path layers only; the fill area means nothing with it.
TEST_F(ModeToolBarTest, TheOutlineGradationDisablesTheFillArea)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    bar->editMode = 1;
    bar->SetToolMode(13, true, nullptr);
    ASSERT_EQ(ShownSheet(*bar), 225);
    EXPECT_TRUE(IsEnabled(*bar, 1357));
    // The combo index is the kind itself. In mode 1 the choice goes to slot 1, and slot 0 keeps
    // its value.
    Choose(*bar, 1240, 4);
    EXPECT_EQ(bar->options.gradationKind[1], 4);
    EXPECT_EQ(bar->options.gradationKind[0], 0);
    EXPECT_FALSE(IsEnabled(*bar, 1357));
    Choose(*bar, 1240, 1);
    EXPECT_EQ(bar->options.gradationKind[1], 1);
    EXPECT_TRUE(IsEnabled(*bar, 1357));
    Choose(*bar, 1357, 5);
    EXPECT_EQ(bar->options.pathFillArea, 5);
}

// The documents other than the one that asked drop their pointer operation and take the new
// tool; leaving the text tool commits the text being edited.
TEST_F(ModeToolBarTest, EveryOtherDocumentIsToldOfTheNewTool)
{
    // Built without a window; ToolChanged is called for one document at a time, as the lines below
    // do.
    ToolChangeBar bar;
    DocumentWindow asking;
    DocumentWindow other;
    asking.toolMode = 3;
    other.toolMode = 3;
    asking.returnTool = 15;
    other.returnTool = 15;
    bar.previousTool = 2;
    bar.currentTool = 5;
    // Marks the document that asked for the change. It keeps its toolMode of 3 while the other
    // one's drops to -1; returnTool is cleared in both.
    bar.changingDocument = &asking;
    bar.ToolChanged(&asking);
    bar.ToolChanged(&other);
    EXPECT_EQ(asking.toolMode, 3);
    EXPECT_EQ(other.toolMode, -1);
    EXPECT_EQ(asking.returnTool, -1);
    EXPECT_EQ(other.returnTool, -1);
}

TEST_F(ModeToolBarTest, TheTextFontIsMadeOnceAndNamesTheChosenFace)
{
    const int before = main.fonts.GetCount();
    KRWin32FontObject* first = modeToolBar.GetTextFont();
    ASSERT_NE(first, nullptr);
    // A second call must hand back the same object, or the count of main.fonts would grow with
    // each use.
    EXPECT_EQ(modeToolBar.GetTextFont(), first);
    EXPECT_EQ(main.fonts.GetCount(), before + 1);
    EXPECT_EQ(std::string(first->GetFont()->faceName.GetData()), "Beta");
    EXPECT_EQ(first->GetFont()->size, 16);

    struct Row {
        int index;
        const char* face;
    };
    // With two faces installed, 0 is in range and -1 stands for the default. 2 and 99 lie past the
    // end and give a fixed face name instead.
    const Row rows[] = {{0, "Alpha"}, {-1, "Beta"}, {2, "ＭＳ Ｐゴシック"}, {99, "ＭＳ Ｐゴシック"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        modeToolBar.textFontIndex = row.index;
        KRString face;
        modeToolBar.GetTextFontName(face);
        EXPECT_EQ(std::string(face.GetData()), row.face);
    }
}

// The face is looked up in the installed list; one that is missing selects the default face, and
// the file written at closing then names that face.
TEST_F(ModeToolBarTest, AMissingFaceFallsBackToTheDefaultFace)
{
    {
        // The inner scope closes the bar, and that writes the Option.dat edited below.
        BarPtr bar = OpenBar();
        ASSERT_TRUE(bar);
        bar->SelectTextFont(0);
        // A marker: finding 55 again later proves that the missing face did not make the bar
        // discard the rest of the file.
        bar->options.tolerance[1] = 55;
    }
    std::vector<uint8_t> bytes = ReadBytes(SettingsFile("Option.dat"));
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("Alpha");
    ASSERT_NE(at, std::string::npos);
    // One byte is replaced by another, so the length of the name and the position of what follows
    // stay valid.
    bytes[at] = 'Z'; // "Zlpha" is not installed
    WriteBytes(SettingsFile("Option.dat"), bytes);
    {
        BarPtr bar = OpenBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->options.tolerance[1], 55);
        EXPECT_EQ(bar->textFontIndex, 1);
        // The text sheet is fetched by its id, whatever sheet is on show, and its combo must agree
        // with textFontIndex.
        EXPECT_EQ(SendMessageW(GetDlgItem(bar->FindSheet(199)->GetDialogHandle(), 1245), CB_GETCURSEL, 0, 0), 1);
    }
    const std::vector<uint8_t> rewritten = ReadBytes(SettingsFile("Option.dat"));
    const std::string again(rewritten.begin(), rewritten.end());
    EXPECT_NE(again.find("Beta"), std::string::npos);
    // "lpha" is common to "Alpha" and "Zlpha", so one search rules out both names.
    EXPECT_EQ(again.find("lpha"), std::string::npos);
}

TEST_F(ModeToolBarTest, PathButtonsRunByTheKindOfPathEdit)
{
    BarPtr bar = OpenBar();
    ASSERT_TRUE(bar);
    // Without a document a click is consumed and nothing runs.
    SendMessageW(bar->GetHandle(), WM_COMMAND, MAKEWPARAM(1342, BN_CLICKED), 0);
    PathButtonDocument document;
    main.activeDocument = &document;
    SendMessageW(bar->GetHandle(), WM_COMMAND, MAKEWPARAM(1359, BN_CLICKED), 0);
    ASSERT_EQ(document.calls.size(), 1u);
    EXPECT_EQ(document.calls[0], "apply fill");
    // An operation's message is shown.
    document.result = 7;
    SendMessageW(bar->GetHandle(), WM_COMMAND, MAKEWPARAM(1359, BN_CLICKED), 0);
    // One box for the whole test: the click without a document and the one with result 0 brought
    // up none.
    EXPECT_EQ(messageBoxes.size(), 1u);
    // The document is declared after the bar and so destroyed before it; the bar must not find the
    // pointer when it closes.
    main.activeDocument = nullptr;
}
