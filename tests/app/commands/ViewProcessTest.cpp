/*
 * Checks that WindowProcess hands its ids on to the frame, and that ViewProcess shows and hides
 * tool windows, steps the zoom and switches the grid and path display. A tool window has two
 * states that the tests keep apart: whether Windows shows it, and its flag in
 * main.toolWindowVisible. A single window's command changes both, while the command for all
 * windows changes only what is shown and reads the flags to bring windows back. OpenToolWindows
 * therefore has to come first in a tool window test, and TearDown unhooks the windows from main
 * before destroying them.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "app/panels/PreviewWindow.h"
#include "panels/PanelTestSupport.h"

namespace {

std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// The document may be null; the tool window tests pass none, since those commands work on main's
// windows.
int RunView(int id, DocumentWindow* document)
{
    ViewProcess command(id);
    return command.Execute(document);
}

// Hides the tool windows if at least one is visible, and otherwise shows those whose flags are
// set.
constexpr int kAllToolWindows = 32909;

// The main window with its four built tool windows open: brush settings (1), colour (2), layers (6)
// and preview (7), each shown when its flag says so.
class ViewProcessTest : public PanelTest {
protected:
    // Takes flag indices, which are also the offsets of the single window commands from 32920:
    // index 2 is toggled by 32922 and index 7 by 32927.
    void OpenToolWindows(std::initializer_list<int> shown)
    {
        // The flags go in before the windows open, because opening is when a window takes its
        // first visibility from them. Flags not listed are left as they are, not cleared.
        for (int index : shown)
            main.toolWindowVisible[index] = 1;
        brushes.reset(BrushParamDialog::Open(&main));
        colours.reset(ColorDialog::Open(&main));
        layers.reset(LayerDialogWindow::Open(&main));
        previewWindow.reset(PreviewWindow::Open(&main));
        // Stops before main is touched if a window failed to open, so main keeps the fixture's own
        // objects in that case.
        ASSERT_TRUE(brushes && colours && layers && previewWindow);
        main.brushParamWindow = brushes.get();
        main.colorWindow = colours.get();
        main.layerWindow = layers.get();
        main.previewWindow = previewWindow.get();
    }
    void TearDown() override
    {
        // Main gets the fixture's objects back before the resets below, so it never points at a
        // destroyed window.
        main.brushParamWindow = &brushWindow;
        main.colorWindow = &colorWindow;
        main.layerWindow = &layerDialog;
        main.previewWindow = &preview;
        previewWindow.reset();
        layers.reset();
        colours.reset();
        brushes.reset();
        PanelTest::TearDown();
    }
    // Which of the four windows are visible, in index order 1, 2, 6, 7.
    std::vector<bool> Visible()
    {
        // Asks Windows rather than the flags, so a flag that disagrees with the screen shows up in
        // a test.
        return {IsWindowVisible(brushes->GetHandle()) != 0, IsWindowVisible(colours->GetHandle()) != 0,
                IsWindowVisible(layers->GetHandle()) != 0, IsWindowVisible(previewWindow->GetHandle()) != 0};
    }
    // Returns a copy, so a test can keep the flags from before a command and compare them
    // afterwards.
    std::vector<int> Flags() { return std::vector<int>(main.toolWindowVisible, main.toolWindowVisible + kToolWindowCount); }

    // Held by the fixture rather than by each test, so TearDown still releases them when an
    // assertion ends a test early.
    PanelPtr<BrushParamDialog> brushes;
    PanelPtr<ColorDialog> colours;
    PanelPtr<LayerDialogWindow> layers;
    PanelPtr<PreviewWindow> previewWindow;
};

} // namespace

// 33253 is the frame's next document and 33254 its previous one: the names follow what the keys do.
TEST(WindowProcessTest, SixIdsGoToTheFrameWithOrWithoutADocumentAndAreNamedForWhatTheyDo)
{
    // 32786 is the counterexample: it has no name and is not passed to the frame, yet it still
    // reports the window category.
    const struct {
        int id;
        const char* name;
        int result;
    } rows[] = {
        {32780, "全て閉じる", kCommandPassToFrame},   {32783, "重ねて表示", kCommandPassToFrame},
        {32784, "並べて表示", kCommandPassToFrame},   {32785, "アイコンを整列", kCommandPassToFrame},
        {33253, "次のウィンドウ", kCommandPassToFrame}, {33254, "前のウィンドウ", kCommandPassToFrame},
        {32786, "", kCommandNothingDone},
    };
    DocumentWindow document;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        WindowProcess command(row.id);
        EXPECT_EQ(S(command.GetName()), row.name);
        EXPECT_EQ(command.GetCategory(), kCategoryWindow);
        // Run with and without a document because the result must depend on the id alone.
        EXPECT_EQ(command.Execute(nullptr), row.result);
        EXPECT_EQ(command.Execute(&document), row.result);
    }
}

TEST(ViewProcessNamesTest, ToolWindowsAndViewCommandsAreNamed)
{
    // 32928, one past the preview's 32927, has no name but keeps the view category.
    const struct {
        int id;
        const char* name;
    } rows[] = {{32920, "編集モード"}, {32922, "カラー"},     {32927, "プレビュー"}, {32909, "ツールの表示／非表示"},
                {32934, "ズームイン"}, {32935, "ズームアウト"}, {32929, "グリッド"},   {33222, "パス"},
                {32928, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ViewProcess command(row.id);
        EXPECT_EQ(S(command.GetName()), row.name);
        EXPECT_EQ(command.GetCategory(), kCategoryView);
    }
}

TEST_F(ViewProcessTest, ToolWindowCommandShowsOrHidesItsWindowAndKeepsTheFlag)
{
    OpenToolWindows({1, 2, 6, 7});
    ASSERT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(RunView(32922, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(main.toolWindowVisible[2], 0);
    EXPECT_EQ(RunView(32927, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(RunView(32922, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, false}));
    // Colour was hidden and shown again, so flag 2 is back at 1; the preview was only hidden, so
    // flag 7 stays 0.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 0}));
    // Windows that do not exist keep their flags.
    main.toolWindowVisible[3] = 1;
    // These ids stand for indices 0 and 3, which have no window here. Flag 0 stays clear and flag
    // 3 stays set, so neither value is flipped.
    EXPECT_EQ(RunView(32920, nullptr), kCommandNothingDone);
    EXPECT_EQ(RunView(32923, nullptr), kCommandNothingDone);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 1, 1, 0, 0, 1, 0}));
}

// Hiding all leaves the flags; the second use shows exactly the windows whose flags are set.
TEST_F(ViewProcessTest, AllToolWindowsHideAndComeBackAsTheFlagsSay)
{
    OpenToolWindows({1, 2, 6, 7});
    RunView(32921, nullptr); // the user closes the brush window through its own command
    // Taken after the brush window was closed, so flag 1 is already clear; that is why the brush
    // window stays hidden when the others return.
    const std::vector<int> flags = Flags();
    EXPECT_EQ(RunView(kAllToolWindows, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(RunView(kAllToolWindows, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(Flags(), flags);
    // One window visible is enough for the command to hide.
    RunView(32922, nullptr);
    // Colour, layers and preview are visible at this point and the brush window is not. Toggling
    // each of the four once leaves the brush window alone on screen.
    RunView(32926, nullptr);
    RunView(32927, nullptr);
    RunView(32921, nullptr);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(RunView(kAllToolWindows, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ViewProcessTest, AllToolWindowsShowNothingWhenEveryFlagIsClear)
{
    OpenToolWindows({});
    ASSERT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
    // Nothing is visible, so the command takes its showing side and finds no flag to follow.
    EXPECT_EQ(RunView(kAllToolWindows, nullptr), kCommandNothingDone);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ViewProcessTest, ZoomStepsWithinTheDocumentsRange)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 8, 8));
    // The zoom index runs from 0 to 13: a step from 4 gives 5 or 3, while a step past either end
    // leaves it where it was.
    const struct {
        int id;
        int from;
        int to;
    } rows[] = {{32934, 4, 5}, {32934, 13, 13}, {32935, 4, 3}, {32935, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " at " + std::to_string(row.from));
        document.SetZoom(row.from);
        // Makes sure the start was accepted as given; otherwise the rows that expect no change
        // could pass from a wrong start.
        ASSERT_EQ(document.zoomIndex, row.from);
        EXPECT_EQ(RunView(row.id, &document), kCommandNothingDone);
        EXPECT_EQ(document.zoomIndex, row.to);
    }
    EXPECT_EQ(RunView(32934, nullptr), kCommandNothingDone);
    // This document is local to the test, so it is emptied here and not by TearDown.
    document.ClearDocument();
}

// A document with its own grid keeps the switch to itself; otherwise the program's grid changes.
TEST_F(ViewProcessTest, GridSwitchesTheDocumentsOwnGridOrTheProgramsGrid)
{
    // The second document also has its own grid and is there to show that switching one leaves the
    // other alone.
    DocumentWindow own, other;
    own.ownGrid = 1;
    other.ownGrid = 1;
    main.gridVisible = 0;
    EXPECT_EQ(RunView(32929, &own), kCommandNothingDone);
    EXPECT_EQ(own.gridShown, 1);
    EXPECT_EQ(other.gridShown, 0);
    EXPECT_EQ(main.gridVisible, 0);
    // The count rises by one per command, whichever grid was switched: 1 here, 3 after the two
    // program grid switches and 4 after the path switch.
    EXPECT_EQ(main.toolBarCheckUpdates, 1);

    DocumentWindow shared;
    EXPECT_EQ(RunView(32929, &shared), kCommandNothingDone);
    EXPECT_EQ(main.gridVisible, 1);
    EXPECT_EQ(shared.gridShown, 0);
    // Without a document there is no own grid to prefer, so the program's grid goes from 1 back to
    // 0.
    EXPECT_EQ(RunView(32929, nullptr), kCommandNothingDone);
    EXPECT_EQ(main.gridVisible, 0);
    EXPECT_EQ(main.toolBarCheckUpdates, 3);

    main.pathsVisible = 1;
    EXPECT_EQ(RunView(33222, nullptr), kCommandNothingDone);
    EXPECT_EQ(main.pathsVisible, 0);
    EXPECT_EQ(main.toolBarCheckUpdates, 4);
}
