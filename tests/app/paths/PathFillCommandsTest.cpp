/*
 * Drives the document's fill commands on small square paths and checks the result code, the path's
 * fill fields and the number of history entries. A test builds paths, names them through Edit or
 * Select, takes a snapshot, runs the command and compares undo and redo with that snapshot. The
 * menu commands put a refilled copy in the path's place, while the colour commands and the two
 * sheets write into the object that is there, so pointers taken earlier mean different things
 * afterwards. The colour window, brush window and tool options are shared state that the commands
 * both read and fill.
 */
#include "PathFillSupport.h"

namespace {

// The fill menu, the colour commands and the fill and gradation sheets.
class PathFillCommandsTest : public PathFillFixture {
protected:
    void SetUp() override
    {
        PathFillFixture::SetUp();
        // Differs from the 13 that the fill sheet test gives its path's brush, so finding 13 in
        // the window later proves the size was loaded from the path.
        brushWindow.current.size = 7.0f;
    }
    // Writes the fields directly, so no history entry arises and the path stays the same object.
    // Call it before Snapshot() if the gradation is to be part of the compared state.
    static void SetGradation(PathObject* path, uint32_t first, uint32_t second, bool secondUsed)
    {
        path->fillMode = kPathFillGradation;
        path->fillColor = first;
        // The top byte tells whether the second colour is used: 0xFF for used, 0 for unused, with
        // the RGB kept in both cases.
        path->gradationColor2 = SecondGradationColour(second, secondUsed);
        path->gradationStart = KRVector2{1.0f, 2.0f};
        path->gradationEnd = KRVector2{30.0f, 2.0f};
    }
    bool Enabled(PathEnableTest test)
    {
        CommandEnableTests tests;
        return tests.AskPathTest(&document, test, 0);
    }
};

TEST_F(PathFillCommandsTest, KindsAndAreasOfTheEditedPathExchangeItForARefilledCopy)
{
    // The start fields describe the path before the command, kind and area are the arguments, and
    // the rest is the expected outcome. A kind of -1 removes the fill and -2 leaves the kind alone
    // so that only the area changes; an area of -1 keeps the area.
    struct Case {
        const char* what;
        int startMode;
        uint32_t startColour;
        bool startTile;
        int startArea;
        int kind;
        int area;
        int result;
        int mode;
        uint32_t colour;
        bool tile;
        int fillArea;
        bool newSeed;
    };
    // A matching colour alone does not count as no change: the tile row starts with kDrawing in
    // mode 2 and asks for kind 0, so it ends in mode 1 with the same colour, the tile gone and one
    // entry. The row before it already has mode 1 and returns -1.
    const Case cases[] = {
        {"none on an unfilled path", 0, 0, false, 2, -1, -1, -1, 0, 0, false, 2, false},
        {"none on a filled path", 1, kBackground, false, 2, -1, -1, 0, 0, 0, false, 2, false},
        {"the drawing colour on the same solid fill", 1, kDrawing, false, 2, 0, -1, -1, 1, kDrawing, false, 2, false},
        {"the drawing colour on a tile in it", 2, kDrawing, true, 2, 0, -1, 0, 1, kDrawing, false, 2, true},
        {"the background tile", 1, kDrawing, false, 2, 3, -1, 0, 2, kBackground, true, 2, true},
        {"the area it has", 1, kDrawing, false, 2, -2, 2, -1, 1, kDrawing, false, 2, false},
        {"another area", 1, kDrawing, false, 2, -2, 4, 0, 1, kDrawing, false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the layer makes the next square path 0 again, which Edit(0) and PathAt(0) rely
        // on.
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        document.history.Clear();
        PathObject* path = Square(5, 5, 10, 0xFF000001);
        path->fillMode = c.startMode;
        path->fillColor = c.startColour;
        path->fillArea = c.startArea;
        // A marker value: finding 77 afterwards means the command kept the seed.
        path->fillSeed = 77;
        if (c.startTile)
            path->SetBrush(document.CreatePathBrush(2, true));
        // Gives back the reference left from CreatePathBrush; the path goes on using the brush
        // through its own.
        if (path->fillBrush)
            path->fillBrush->Release();
        Edit(0);
        const DocumentSnapshot before = Snapshot();

        EXPECT_EQ(document.SetPathFill(c.kind, c.area), c.result);
        PathObject* now = PathAt(0);
        EXPECT_EQ(Entries(), c.result == 0 ? 1 : 0);
        EXPECT_EQ(now == path, c.result != 0) << "a change puts a new object in place";
        EXPECT_EQ(now->fillMode, c.mode);
        EXPECT_EQ(now->fillColor, c.colour);
        EXPECT_EQ(now->fillArea, c.fillArea);
        EXPECT_EQ(now->fillBrush != nullptr, c.tile);
        // Removing the fill resets the seed to 0, which also differs from 77, so the newSeed
        // comparison would misread it as a fresh seed.
        if (c.kind == -1 && c.result == 0)
            EXPECT_EQ(now->fillSeed, 0);
        else
            EXPECT_EQ(now->fillSeed != 77, c.newSeed);
        EXPECT_EQ(document.editPathObject, now);
        // The old object can still be read after the exchange because the history entry holds it
        // for undo.
        EXPECT_EQ(Xy(now), Xy(path));
        if (c.result == 0)
            ExpectUndoAndRedo(before);
    }
}

TEST_F(PathFillCommandsTest, TheMenuRefusesOpenPathsBadValuesAndARunningTool)
{
    PathObject* open = AddPath(0, {{2, 2}, {20, 2}, {20, 20}}, 0xFF000001);
    Edit(0);
    EXPECT_EQ(document.SetPathFill(0, -1), -1);
    // A closed path is needed from here on, so that the refusals below come from the values and
    // the tool rather than from the shape.
    Square(5, 5, 10, 0xFF000002);
    Edit(1);
    // Kind 4 and area 6 lie one past the highest values used in these tests, 3 and 5.
    EXPECT_EQ(document.SetPathFill(4, -1), -1);
    EXPECT_EQ(document.SetPathFill(0, 6), -1);
    // The arguments are valid for this path, so only the running tool can cause the refusal; -1
    // puts the document back to no tool.
    document.toolMode = 29;
    EXPECT_EQ(document.SetPathFill(0, -1), -1);
    document.toolMode = -1;
    EXPECT_EQ(open->fillMode, kPathFillNone);
    EXPECT_EQ(Entries(), 0);
}

// The area menu on the selected paths: a path that already has the area needs nothing, which is no
// refusal; the others are refilled in one entry.
TEST_F(PathFillCommandsTest, TheSelectedPathsAreRefilledInOneEntry)
{
    PathObject* a = Square(2, 2, 10, 0xFF000000);
    PathObject* b = Square(20, 20, 10, 0xFF000001);
    PathObject* open = AddPath(0, {{2, 30}, {12, 30}}, 0xFF000002);
    for (PathObject* path : {a, b, open})
        Select(path, {0});
    // Returns 0 with nothing pushed, unlike SetPathFill, which answers -1 when the edited path
    // already has the area.
    EXPECT_EQ(document.SetSelectedPathsFill(-2, 2), 0) << "the default area already";
    EXPECT_EQ(Entries(), 0);

    // Gives the two squares different areas, 2 and 0, so both have to arrive at 3 by the command.
    b->fillArea = 0;
    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.SetSelectedPathsFill(1, 3), 0);
    EXPECT_EQ(Entries(), 1);
    EXPECT_NE(PathAt(0), a);
    EXPECT_NE(PathAt(1), b);
    EXPECT_EQ(PathAt(2), open) << "an open path takes no fill";
    for (int i : {0, 1}) {
        EXPECT_EQ(PathAt(i)->fillMode, kPathFillColour);
        EXPECT_EQ(PathAt(i)->fillColor, kBackground);
        EXPECT_EQ(PathAt(i)->fillArea, 3);
        // The copies carry over the point selection, so a second command would still find these
        // paths selected.
        EXPECT_EQ(PathAt(i)->selectedCount, 1);
    }
    EXPECT_EQ(PathAt(0)->fillSeed, PathAt(1)->fillSeed) << "one seed for the command";
    ExpectUndoAndRedo(before);
}

// The edited path's drawing failed after its exchange and the new object stayed with no undo; the
// selection form left the failing path exchanged while it took the earlier ones back.
TEST_F(PathFillCommandsTest, AFailedDrawingKeepsTheEditedExchangeRecordedAndTakesTheSelectedOnesBack)
{
    PathObject* a = Square(2, 2, 10, 0xFF000000);
    PathObject* b = Square(20, 20, 10, 0xFF000001);
    Edit(0);
    document.renderFailure = 2;
    // Chooses the path whose drawing fails; the command hands renderFailure's value back as its
    // result.
    document.failSubLayer = 0;
    EXPECT_EQ(document.SetPathFill(0, -1), 2);
    ASSERT_EQ(Entries(), 1);
    EXPECT_EQ(PathAt(0)->fillMode, kPathFillColour);
    document.renderFailure = 0;
    document.Undo();
    EXPECT_EQ(PathAt(0), a);

    // Drops the undone exchange, so the entry count at the end speaks for the selection form
    // alone.
    document.history.Clear();
    Select(a, {0});
    Select(b, {1});
    const DocumentSnapshot before = Snapshot();
    document.renderFailure = 2;
    // Path 0 has already been exchanged when path 1 fails, so both the earlier exchange and the
    // failing one must be taken back.
    document.failSubLayer = 1;
    EXPECT_EQ(document.SetSelectedPathsFill(0, -1), 2);
    document.renderFailure = 0;
    EXPECT_EQ(PathAt(0), a);
    EXPECT_EQ(PathAt(1), b);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
}

TEST_F(PathFillCommandsTest, ColoursGoIntoAFillAndAGradationTakesBoth)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    SetGradation(path, kDrawing, kBackground, true);
    Edit(0);
    const DocumentSnapshot before = Snapshot();
    // The argument picks the panel colour for the fill, true for drawing and false for background,
    // and a used second colour receives the other one. Here kDrawing and kBackground trade places.
    EXPECT_EQ(document.ApplyColorToPathFill(false), 0);
    EXPECT_EQ(path->fillColor, kBackground);
    EXPECT_EQ(path->gradationColor2, 0xFF000000u | (kDrawing & 0xFFFFFF));
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
    EXPECT_EQ(document.ApplyColorToPathFill(false), -1) << "already so";
    EXPECT_EQ(Entries(), 1);

    // A gradation without its second colour keeps that colour's RGB.
    path->gradationColor2 = 0x00445566;
    EXPECT_EQ(document.ApplyColorToPathFill(true), 0);
    EXPECT_EQ(path->fillColor, kDrawing);
    EXPECT_EQ(path->gradationColor2, 0x00445566u);

    // Taking colours: both panel colours from a gradation with its second colour, else the one asked.
    colorWindow.colors[0] = colorWindow.colors[1] = 0xFF000000;
    path->gradationColor2 = 0xFF123456;
    // With a used second colour the argument makes no difference: the fill colour goes to slot 0
    // and the second colour to slot 1.
    EXPECT_EQ(document.SetColorFromPathFill(true), 0);
    EXPECT_EQ(colorWindow.colors[0], kDrawing);
    EXPECT_EQ(colorWindow.colors[1], 0xFF123456u);
    colorWindow.colors[0] = colorWindow.colors[1] = 0xFF000000;
    // gradationColor2 still has its top byte set, so this also shows that the fill mode decides,
    // not a leftover second colour.
    path->fillMode = kPathFillColour;
    EXPECT_EQ(document.SetColorFromPathFill(false), 0);
    EXPECT_EQ(colorWindow.colors[0], 0xFF000000u);
    EXPECT_EQ(colorWindow.colors[1], kDrawing);

    path->fillMode = kPathFillNone;
    EXPECT_EQ(document.SetColorFromPathFill(true), -1);
    EXPECT_EQ(document.ApplyColorToPathFill(true), -1);
}

TEST_F(PathFillCommandsTest, SelectedFillsTakeTheColourInOneEntryAndTheTestsFollowTheFills)
{
    PathObject* a = Square(2, 2, 10, 0xFF000000);
    PathObject* b = Square(20, 20, 10, 0xFF000001);
    PathObject* c = Square(2, 20, 10, 0xFF000002);
    // One selected point is enough for a path to count as selected, whichever point it is.
    Select(a, {0});
    Select(b, {2});
    EXPECT_FALSE(Enabled(PathEnableTest::kHasSelectedFilledPath));
    EXPECT_EQ(document.ApplyColorToSelectedFill(true), -1);
    EXPECT_EQ(document.SetColorFromSelectedFill(true), -1);
    a->fillMode = kPathFillColour;
    b->fillMode = kPathFillBrush;
    c->fillMode = kPathFillColour; // not selected
    EXPECT_TRUE(Enabled(PathEnableTest::kHasSelectedFilledPath));

    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.ApplyColorToSelectedFill(false), 0);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(a->fillColor, kBackground);
    EXPECT_EQ(b->fillColor, kBackground);
    EXPECT_EQ(c->fillColor, 0u);
    ExpectUndoAndRedo(before);

    colorWindow.colors[0] = 0xFF000000;
    // Both selected fills hold kBackground by now, so the result does not depend on which path the
    // colour is read from.
    EXPECT_EQ(document.SetColorFromSelectedFill(true), 0);
    EXPECT_EQ(colorWindow.colors[0], kBackground);

    Edit(2);
    EXPECT_TRUE(Enabled(PathEnableTest::kIsEditingFilledPath));
    c->fillMode = kPathFillNone;
    EXPECT_FALSE(Enabled(PathEnableTest::kIsEditingFilledPath));
}

TEST_F(PathFillCommandsTest, TheFillSheetLoadsAndAppliesTheCurrentPath)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    Edit(0);
    ToolOptions& o = modeToolBar.options;
    EXPECT_EQ(document.ApplyPathFillSettings(), -1) << "no fill yet";
    path->fillMode = kPathFillBrush;
    path->fillColor = 0xFF777777;
    path->fillArea = 5;
    path->fillSeed = 31;
    path->SetBrush(document.CreatePathBrush(-1, true));
    path->fillBrush->Release();
    path->fillBrush->size = 13.0f;
    document.GetPathFillSettings();
    // Option 2 stands for the brush fill here; its colour is loaded into slot 0.
    EXPECT_EQ(o.pathFillColor, 2);
    EXPECT_EQ(o.pathFillArea, 5);
    EXPECT_EQ(colorWindow.colors[0], 0xFF777777u);
    EXPECT_EQ(brushWindow.current.size, 13.0f);

    // Slot 0 gets a different colour from the one expected below, so kBackground in the path can
    // only come from slot 1, which option 1 selects.
    colorWindow.colors[0] = kDrawing;
    o.pathFillColor = 1;
    o.pathFillArea = 0;
    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.ApplyPathFillSettings(), 0);
    EXPECT_EQ(path->fillMode, kPathFillColour);
    EXPECT_EQ(path->fillColor, kBackground);
    EXPECT_EQ(path->fillArea, 0);
    EXPECT_EQ(path->fillBrush, nullptr);
    EXPECT_EQ(path->fillSeed, 31) << "the sheet keeps the seed";
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
    EXPECT_EQ(document.ApplyPathFillSettings(), -1) << "nothing changes";

    PathObject* open = AddPath(0, {{2, 30}, {20, 30}}, 0xFF000002);
    // The mode is set by hand so that the fill sheet's refusal rests on the open shape, not on a
    // missing fill.
    open->fillMode = kPathFillColour;
    Edit(1);
    EXPECT_EQ(document.ApplyPathFillSettings(), -1) << "an open path has no fill";
    EXPECT_EQ(document.ApplyPathGradationSettings(), -1);
}

TEST_F(PathFillCommandsTest, TheGradationSheetLoadsWhatItCanShowAndAppliesOnlyToGradations)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    Edit(0);
    ToolOptions& o = modeToolBar.options;
    path->fillMode = kPathFillColour;
    EXPECT_EQ(document.ApplyPathGradationSettings(), -1) << "not a gradation";

    SetGradation(path, 0xFF010203, 0xFF0A0B0C, true);
    path->gradationType = kPathGradationOutline;
    // Out of range on purpose, while the second alpha of 40 is valid: loading skips the first and
    // still takes the other.
    path->gradationAlpha = 150;
    path->gradationAlpha2 = 40;
    path->gradationReverse = 1;
    path->fillArea = 1;
    o.gradationForeAlpha = 60;
    // The kind is stored per edit mode. Both slots start with values other than the outline kind,
    // so an unwanted load would show.
    o.gradationKind[0] = 2;
    o.gradationKind[1] = 1;
    modeToolBar.editMode = 0;
    document.GetPathGradationSettings();
    EXPECT_EQ(o.gradationKind[0], 2) << "the drawing mode has no contour";
    EXPECT_EQ(o.gradationKind[1], 1);
    EXPECT_EQ(o.gradationForeAlpha, 60) << "150 is no opacity";
    EXPECT_EQ(o.gradationBackAlpha, 40);
    EXPECT_EQ(o.gradationUseBack, 1);
    EXPECT_EQ(o.gradationReverse, 1);
    EXPECT_EQ(o.pathFillArea, 1);
    EXPECT_EQ(colorWindow.colors[0], 0xFF010203u);
    EXPECT_EQ(colorWindow.colors[1], 0xFF0A0B0Cu);
    // In this mode the outline kind can be shown, so the same load now replaces the 1 in slot 1.
    modeToolBar.editMode = 1;
    document.GetPathGradationSettings();
    EXPECT_EQ(o.gradationKind[1], kPathGradationOutline);

    o.gradationUseBack = 0;
    o.gradationForeAlpha = 70;
    colorWindow.colors[0] = kDrawing;
    colorWindow.colors[1] = kBackground;
    // Apply changes this same object, so the start point has to be copied beforehand to be
    // compared.
    const KRVector2 start = path->gradationStart;
    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.ApplyPathGradationSettings(), 0);
    EXPECT_EQ(path->fillColor, kDrawing);
    // Switching the second colour off clears only the top byte; the RGB from slot 1 is still
    // stored.
    EXPECT_EQ(path->gradationColor2, kBackground & 0xFFFFFF) << "the second colour unused";
    EXPECT_EQ(path->gradationAlpha, 70);
    EXPECT_EQ(path->gradationStart.x, start.x) << "the line stays";
    ExpectUndoAndRedo(before);
}

// The gradation sheet wrote the new settings into the path before drawing it; a failed drawing left
// them there without an undo entry.
TEST_F(PathFillCommandsTest, AFailedGradationApplyLeavesThePathAsItWas)
{
    PathObject* path = Square(5, 5, 10, 0xFF000001);
    SetGradation(path, 0xFF010203, 0xFF0A0B0C, true);
    Edit(0);
    modeToolBar.options.gradationForeAlpha = 20;
    document.renderFailure = 2;
    EXPECT_EQ(document.ApplyPathGradationSettings(), 2);
    document.renderFailure = 0;
    // 100 is the alpha the path had from its creation, as SetGradation does not set one; 20 would
    // mean the sheet's value had stayed.
    EXPECT_EQ(path->gradationAlpha, 100);
    EXPECT_EQ(path->fillColor, 0xFF010203u);
    EXPECT_EQ(path->gradationColor2, 0xFF0A0B0Cu);
    EXPECT_EQ(Entries(), 0);
}

} // namespace
