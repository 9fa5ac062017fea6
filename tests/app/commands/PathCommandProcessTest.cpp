/*
 * Runs the path commands through PathCommandProcess::Execute and checks what each does in each
 * edit mode. Most tests use a document whose path operations are overridden to write their name
 * and arguments into a list, so the routing from id and mode to operation is compared as text. The
 * mode is set beforehand through the tool bar's tool and the layer's lock, and Run empties the
 * list before each command. Commands that open a dialog, or do their work without a recorded
 * operation, have tests of their own, and the last fixture runs two commands on a document with
 * working sub-layer operations.
 */
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "SubLayerTestSupport.h"
#include "app/commands/CommandClasses.h"
#include "app/paths/PathFillSettings.h"
#include "app/shell/PathFillDialog.h"
#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"

namespace {

// 7 also differs from -1, which an id that runs nothing gives, and from 0, which deselecting in a
// drawing mode gives.
constexpr int kAnswer = 7; // what every recorded operation answers, so the result is seen to pass through

// Notes every path operation the commands call, with its arguments, and answers kAnswer.
class PathRecorder : public DocumentWindow {
public:
    int DeletePathControlPoint() override { return Note("DeletePathControlPoint"); }
    int DeleteSelectedControlPoints() override { return Note("DeleteSelectedControlPoints"); }
    int InsertPathControlPoint() override { return Note("InsertPathControlPoint"); }
    int InsertSelectedControlPoints() override { return Note("InsertSelectedControlPoints"); }
    int SplitPath() override { return Note("SplitPath"); }
    int SplitSelectedPaths() override { return Note("SplitSelectedPaths"); }
    int ReversePath() override { return Note("ReversePath"); }
    int ReverseSelectedPaths() override { return Note("ReverseSelectedPaths"); }
    int OpenPath() override { return Note("OpenPath"); }
    int OpenSelectedPaths() override { return Note("OpenSelectedPaths"); }
    int ClosePath() override { return Note("ClosePath"); }
    int CloseSelectedPaths() override { return Note("CloseSelectedPaths"); }
    int JoinSelectedPaths() override { return Note("JoinSelectedPaths"); }
    int SetPathDirectionPoint(int kind) override { return Note("SetPathDirectionPoint", {kind}); }
    int SetSelectedDirectionPoint(int kind) override { return Note("SetSelectedDirectionPoint", {kind}); }
    // A bool becomes an int in the argument list, so true is recorded as 1 and false as 0:
    // "SetPathSegmentKind 1".
    int SetPathSegmentKind(bool straight) override { return Note("SetPathSegmentKind", {straight}); }
    int SetSelectedSegmentKind(bool straight) override { return Note("SetSelectedSegmentKind", {straight}); }
    int SetPathFill(int colour, int region) override { return Note("SetPathFill", {colour, region}); }
    int SetSelectedPathsFill(int colour, int region) override { return Note("SetSelectedPathsFill", {colour, region}); }
    int ApplyColorToPathFill(bool drawing) override { return Note("ApplyColorToPathFill", {drawing}); }
    int ApplyColorToSelectedFill(bool drawing) override { return Note("ApplyColorToSelectedFill", {drawing}); }
    int SetColorFromPathFill(bool drawing) override { return Note("SetColorFromPathFill", {drawing}); }
    int SetColorFromSelectedFill(bool drawing) override { return Note("SetColorFromSelectedFill", {drawing}); }
    int ShowPathSegment(bool show) override { return Note("ShowPathSegment", {show}); }
    int ShowSelectedSegments(bool show) override { return Note("ShowSelectedSegments", {show}); }
    int ShowAllPathSegments(bool show) override { return Note("ShowAllPathSegments", {show}); }
    int ShowAllSegmentsOfSelected(bool show) override { return Note("ShowAllSegmentsOfSelected", {show}); }
    int HidePaths(int command) override { return Note("HidePaths", {command}); }
    int HideSelectedPaths(int command) override { return Note("HideSelectedPaths", {command}); }
    int ShowHiddenPaths() override { return Note("ShowHiddenPaths"); }
    int MovePath(int command) override { return Note("MovePath", {command}); }
    int MoveSelectedPaths(int command) override { return Note("MoveSelectedPaths", {command}); }
    int InsertPathIntersections(bool choose) override { return Note("InsertPathIntersections", {choose}); }
    int InsertSelectedIntersections(bool choose) override { return Note("InsertSelectedIntersections", {choose}); }
    int ApplyBrushToPath() override { return Note("ApplyBrushToPath"); }
    int ApplyBrushToSelected() override { return Note("ApplyBrushToSelected"); }
    int SetBrushFromPath() override { return Note("SetBrushFromPath"); }
    int SetBrushFromSelected() override { return Note("SetBrushFromSelected"); }
    int ChangePathBrushSize(int command) override { return Note("ChangePathBrushSize", {command}); }
    int ChangeSelectedBrushSize(int command) override { return Note("ChangeSelectedBrushSize", {command}); }
    int ApplyColorToPath(int command) override { return Note("ApplyColorToPath", {command}); }
    int ApplyColorToSelected(int command) override { return Note("ApplyColorToSelected", {command}); }
    int SetColorFromPath(int command) override { return Note("SetColorFromPath", {command}); }
    int SetColorFromSelected(int command) override { return Note("SetColorFromSelected", {command}); }
    int SetPathPressure(int command) override { return Note("SetPathPressure", {command}); }
    int SetSelectedPressure(int command) override { return Note("SetSelectedPressure", {command}); }
    int SelectIntersectingPaths() override { return Note("SelectIntersectingPaths"); }
    int SelectPathsIntersectingSelection() override { return Note("SelectPathsIntersectingSelection"); }
    int CreateLayerFromSelectedPaths() override { return Note("CreateLayerFromSelectedPaths"); }
    int ClearPathSelection() override { return Note("ClearPathSelection"); }
    // The tablet status is left out of the record. The order written here, Type, Region, Target,
    // Create, then the flag, is the order the expected text in the dialog test has to follow.
    int FillPathRegions(const TabletStatus&, const PathFillSettings& s, bool all) override
    {
        return Note("FillPathRegions", {s.Type, s.Region, s.Target, s.Create, all});
    }
    int AddDrawSubLayer(int layer, int index) override { return Note("AddDrawSubLayer", {layer, index}); }
    int AddTextSubLayer(int layer, int index) override { return Note("AddTextSubLayer", {layer, index}); }

    // One entry per operation, in call order, so comparing the whole list also proves that nothing
    // else ran.
    std::vector<std::string> calls;

private:
    // Builds the text the expectations are written in: the bare name, then a space and a decimal
    // number for each argument. Arguments -1 and -1 for AddDrawSubLayer give "AddDrawSubLayer -1
    // -1".
    int Note(const char* name, std::initializer_list<int> arguments = {})
    {
        std::string call = name;
        for (int argument : arguments)
            call += " " + std::to_string(argument);
        calls.push_back(call);
        return kAnswer;
    }
};

// A tool for each path edit mode: -1 the pen (no path tool), 0 freehand, 1 fill, 2 rectangle
// selection, 3 rectangle transform; mode 4 is a locked layer.
int ToolFor(int mode)
{
    // Mode -1 takes the default branch and gets tool 9. Mode 4 does not come through here, since
    // SetMode picks its tool itself.
    switch (mode) {
    case 0:
        return 0;
    case 1:
        return 12;
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 9;
    }
}

// Puts a path layer current in document and the tool of mode on the tool bar.
template <class Document> class PathModeSupport {
public:
    // Works on the current layer, so currentLayer must be a valid index before the call. It is a
    // template parameter's document because both the recording document and the one of the
    // sub-layer fixture are put into modes this way.
    static void SetMode(Document& document, FakeModeToolBar& bar, int mode)
    {
        LayerObject* layer = document.layers[document.currentLayer];
        // Written for every mode, not only for 4, so that a lock set by an earlier pass does not
        // carry over into the next mode.
        layer->editDisabled = mode == 4 ? 1 : 0;
        // A locked layer gets tool 0, the one that otherwise means mode 0, so mode 4 can only
        // result from the lock.
        bar.currentTool = mode == 4 ? 0 : ToolFor(mode);
        // Confirms that the document itself reports the wanted mode. A failure here leaves only
        // this function; the calling test records it and goes on.
        ASSERT_EQ(document.GetPathEditMode(-1), mode);
    }
};

// Holds a recording document with a single path layer, which is current and has no sub-layers
// until a test inserts some.
class PathCommandTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 12, 12));
        auto* paths = new LayerObjectPath(&document, "paths", 12, 12);
        paths->AddRef();
        document.layers.Add(paths);
        document.currentLayer = 0;
    }
    void TearDown() override
    {
        // The document is a member and is destroyed only after TearDown, so its layers are cleared
        // here, while the base fixture is still in place.
        document.ClearDocument();
        AppTest::TearDown();
    }
    void SetMode(int mode) { PathModeSupport<PathRecorder>::SetMode(document, modeToolBar, mode); }
    // Clearing first means calls holds only what this one command did, even when a test runs
    // several in a row.
    int Run(int id)
    {
        document.calls.clear();
        return PathCommandProcess(id).Execute(&document);
    }

    PathRecorder document;
};

// Has to match the text Note builds for one argument: Call("MovePath", 33107) gives "MovePath
// 33107".
std::string Call(const std::string& name, int argument)
{
    return name + " " + std::to_string(argument);
}

// The operation each id calls on the edited path and on the selected paths.
struct Row {
    int id;
    std::string draw;
    std::string select;
};

std::vector<Row> OperationRows()
{
    // The fill ids split into two runs, each varying one argument. From 33061 to 33065 the colour
    // is id - 33062, so -1 to 3, with region -1; from 33079 to 33084 the region is id - 33079, so
    // 0 to 5, with colour -2.
    std::vector<Row> rows = {
        {33028, "DeletePathControlPoint", "DeleteSelectedControlPoints"},
        {33040, "InsertPathControlPoint", "InsertSelectedControlPoints"},
        {33030, "SplitPath", "SplitSelectedPaths"},
        {33032, "ReversePath", "ReverseSelectedPaths"},
        {33034, "OpenPath", "OpenSelectedPaths"},
        {33036, "ClosePath", "CloseSelectedPaths"},
        {33038, "", "JoinSelectedPaths"},
        {33046, "SetPathDirectionPoint 0", "SetSelectedDirectionPoint 0"},
        {33047, "SetPathDirectionPoint 1", "SetSelectedDirectionPoint 1"},
        {33048, "SetPathDirectionPoint 2", "SetSelectedDirectionPoint 2"},
        {33055, "SetPathSegmentKind 0", "SetSelectedSegmentKind 0"},
        {33056, "SetPathSegmentKind 1", "SetSelectedSegmentKind 1"},
        {33061, "SetPathFill -1 -1", "SetSelectedPathsFill -1 -1"},
        {33062, "SetPathFill 0 -1", "SetSelectedPathsFill 0 -1"},
        {33063, "SetPathFill 1 -1", "SetSelectedPathsFill 1 -1"},
        {33064, "SetPathFill 2 -1", "SetSelectedPathsFill 2 -1"},
        {33065, "SetPathFill 3 -1", "SetSelectedPathsFill 3 -1"},
        {33079, "SetPathFill -2 0", "SetSelectedPathsFill -2 0"},
        {33080, "SetPathFill -2 1", "SetSelectedPathsFill -2 1"},
        {33081, "SetPathFill -2 2", "SetSelectedPathsFill -2 2"},
        {33082, "SetPathFill -2 3", "SetSelectedPathsFill -2 3"},
        {33083, "SetPathFill -2 4", "SetSelectedPathsFill -2 4"},
        {33084, "SetPathFill -2 5", "SetSelectedPathsFill -2 5"},
        {33236, "ApplyColorToPathFill 1", "ApplyColorToSelectedFill 1"},
        {33239, "ApplyColorToPathFill 0", "ApplyColorToSelectedFill 0"},
        {33237, "SetColorFromPathFill 1", "SetColorFromSelectedFill 1"},
        {33241, "SetColorFromPathFill 0", "SetColorFromSelectedFill 0"},
        {33087, "ShowPathSegment 1", "ShowSelectedSegments 1"},
        {33243, "ShowPathSegment 0", "ShowSelectedSegments 0"},
        {33088, "ShowAllPathSegments 1", "ShowAllSegmentsOfSelected 1"},
        {33245, "ShowAllPathSegments 0", "ShowAllSegmentsOfSelected 0"},
        {33095, "HidePaths 33095", "HideSelectedPaths 33095"},
        {33142, "HidePaths 33142", "HideSelectedPaths 33142"},
        {33097, "ShowHiddenPaths", "ShowHiddenPaths"},
        {33112, "InsertPathIntersections 0", "InsertSelectedIntersections 0"},
        {33250, "InsertPathIntersections 1", "InsertSelectedIntersections 1"},
        {33127, "ApplyBrushToPath", "ApplyBrushToSelected"},
        {33132, "SetBrushFromPath", "SetBrushFromSelected"},
        {33207, "SelectIntersectingPaths", "SelectPathsIntersectingSelection"},
    };
    // The ids whose operation takes the id itself.
    const struct {
        // Both ends belong to the range. The five ranges add 4 + 4 + 2 + 2 + 21 = 33 rows to the
        // 39 written out above.
        int first, last;
        const char* draw;
        const char* select;
    } byId[] = {
        {33107, 33110, "MovePath", "MoveSelectedPaths"},
        {33137, 33140, "ChangePathBrushSize", "ChangeSelectedBrushSize"},
        {33128, 33129, "ApplyColorToPath", "ApplyColorToSelected"},
        {33130, 33131, "SetColorFromPath", "SetColorFromSelected"},
        {33183, 33203, "SetPathPressure", "SetSelectedPressure"},
    };
    for (const auto& range : byId) {
        for (int id = range.first; id <= range.last; id++)
            rows.push_back({id, Call(range.draw, id), Call(range.select, id)});
    }
    return rows;
}

// The ids whose drawing-mode form is the document's own (tested below) or a dialog: their
// selection-mode operation is in the table, their drawing-mode one is not.
const std::vector<Row> kSelectionOnlyRows = {
    {33209, "", "CreateLayerFromSelectedPaths"},
    {33211, "", "ClearPathSelection"},
};

// What the path transform tool and no path tool still run.
std::string TransformModeCall(int id)
{
    // Hiding goes to the operation for selected paths here, as in mode 2, although the edit mode
    // is 3.
    if (id == 33095 || id == 33142)
        return Call("HideSelectedPaths", id);
    if (id == 33097)
        return "ShowHiddenPaths";
    if (id == 33211)
        return "ClearPathSelection";
    return "";
}

std::string NoToolCall(int id)
{
    // The four order ids use the edited path's operation even with no path tool: 33110 gives
    // "MovePath 33110". Any other id gives the empty string, so nothing is to run.
    return id >= 33107 && id <= 33110 ? Call("MovePath", id) : "";
}

// Each id calls the edited path's operation with a path drawing or fill tool, the selected paths' one
// with the selection tool, only hiding, showing and deselecting with the transform tool, only the
// order without a path tool, and nothing on a locked layer; what the operation answers is the result,
// and an id that runs nothing gives -1.
TEST_F(PathCommandTest, EachIdCallsItsOperationForTheEditMode)
{
    std::vector<Row> rows = OperationRows();
    // A set, so an id entered twice in the tables would lower the count: 39 written rows, 33 from
    // the ranges and 2 selection-only rows make 74.
    std::set<int> ids;
    for (const Row& row : rows)
        ids.insert(row.id);
    for (const Row& row : kSelectionOnlyRows)
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), 74u) << "every id but the fill-all dialog and the two sub-layer additions";

    for (int mode : {0, 1, 2, 3, -1, 4}) {
        SetMode(mode);
        // Picks the expected text for the mode, runs the command and compares. Mode 4 matches no
        // branch and keeps the empty string, which is the expectation that a locked layer runs
        // nothing.
        auto check = [&](const Row& row, bool drawingFormKnown) {
            std::string expected;
            if (mode == 0 || mode == 1)
                expected = row.draw;
            else if (mode == 2)
                expected = row.select;
            else if (mode == 3)
                expected = TransformModeCall(row.id);
            else if (mode == -1)
                expected = NoToolCall(row.id);
            // For 33209 and 33211 the empty draw text means "not covered here", not "runs
            // nothing", so they must be skipped before the comparison in modes 0 and 1.
            if ((mode == 0 || mode == 1) && !drawingFormKnown)
                return;
            SCOPED_TRACE("mode " + std::to_string(mode) + " id " + std::to_string(row.id));
            const int result = Run(row.id);
            if (expected.empty()) {
                // The message is evaluated only when the expectation fails, and then the list has
                // a first entry to print.
                EXPECT_TRUE(document.calls.empty()) << document.calls[0];
                EXPECT_EQ(result, -1);
            } else {
                EXPECT_EQ(document.calls, std::vector<std::string>{expected});
                EXPECT_EQ(result, kAnswer);
            }
        };
        for (const Row& row : rows)
            check(row, true);
        for (const Row& row : kSelectionOnlyRows)
            check(row, false);
    }
}

// Adding a sub-layer does not depend on the tool: it acts on a live path layer in every mode, at the
// current layer's current sub-layer, and nothing else runs.
TEST_F(PathCommandTest, SubLayerAdditionsActInEveryModeOnALivePathLayer)
{
    // Mode 4 is included: unlike the operations in the table above, the two additions are expected
    // to go through on a locked layer.
    for (int mode : {0, 1, 2, 3, -1, 4}) {
        SetMode(mode);
        SCOPED_TRACE("mode " + std::to_string(mode));
        EXPECT_EQ(Run(33224), kAnswer);
        EXPECT_EQ(document.calls, std::vector<std::string>{"AddDrawSubLayer -1 -1"});
        EXPECT_EQ(Run(33230), kAnswer);
        EXPECT_EQ(document.calls, std::vector<std::string>{"AddTextSubLayer -1 -1"});
    }
    // The loop ended in mode 4, where the same command had just succeeded, so the refusal that
    // follows comes from the rasterised state and not from the lock.
    document.layers[0]->SetRasterised(true);
    EXPECT_EQ(Run(33224), -1) << "a rasterised path layer holds no sub-layers to add to";
    EXPECT_TRUE(document.calls.empty());
}

TEST_F(PathCommandTest, WithoutADocumentNothingRuns)
{
    // A sample across the different kinds of command: a plain operation, one that takes its id,
    // the dialog, deselecting and a sub-layer addition. Each must answer -1 for a null document.
    for (int id : {33028, 33107, 33205, 33211, 33224})
        EXPECT_EQ(PathCommandProcess(id).Execute(nullptr), -1) << id;
}

// "全領域を塗る" asks for the settings and fills every region with them; a cancelled dialog fills nothing.
TEST_F(PathCommandTest, FillAllRunsTheFillWithTheDialogsSettings)
{
    // Covers the four values under the FillAll key and lives for the whole test: it is created
    // before the first dialog and destroyed after the last script.
    RegistryKeySnapshot saved("Software\\haldo\\orvik2\\Option\\Path\\FillAll",
                              {"Type", "Region", "Create", "Target"});
    SetMode(2);
    {
        // The script is set up before the command runs, because Run returns only once the dialog
        // has been answered. The surrounding block ends this script before the next one is created
        // for the same title.
        DialogScript script(L"全領域を塗る", [](HWND, HWND dialog) {
            DialogScript::Choose(dialog, PathFillDialog::kTypeId, 2);
            DialogScript::Choose(dialog, PathFillDialog::kRegionId, 5);
            DialogScript::Choose(dialog, PathFillDialog::kTargetId, 2);
            DialogScript::Choose(dialog, PathFillDialog::kCreateId, 1);
            DialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(Run(33205), kAnswer);
        // Without this check a command that filled without asking could not be told from one that
        // asked.
        EXPECT_TRUE(script.Ran());
        // Type, Region, Target, Create, fill all.
        EXPECT_EQ(document.calls, std::vector<std::string>{"FillPathRegions 2 5 2 1 1"});
    }
    // The cancel case uses a drawing mode, so together with mode 2 above both a drawing and the
    // selection tool are seen to open the dialog.
    SetMode(0);
    {
        DialogScript script(L"全領域を塗る", [](HWND, HWND dialog) { DialogScript::Click(dialog, IDCANCEL); });
        EXPECT_EQ(Run(33205), -1);
        EXPECT_TRUE(script.Ran());
        EXPECT_TRUE(document.calls.empty());
    }
    // The path transform tool, no path tool and a locked layer do not ask.
    for (int mode : {3, -1, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SetMode(mode);
        // No dialog is expected, but a script still waits for one: if a dialog did open, it would
        // be cancelled and Ran would report it.
        DialogScript script(L"全領域を塗る", [](HWND, HWND dialog) { DialogScript::Click(dialog, IDCANCEL); });
        EXPECT_EQ(Run(33205), -1);
        EXPECT_FALSE(script.Ran());
        EXPECT_TRUE(document.calls.empty());
    }
}

// In drawing mode deselecting forgets the hit the tools keep and leaves the path layer with no current
// sub-layer, so that no path stays edited.
TEST_F(PathCommandTest, DeselectingInDrawingModeForgetsTheHitAndTheCurrentSubLayer)
{
    LayerObject* paths = document.layers[0];
    paths->InsertSubLayer(0, new PathObject(&document, "a", 12, 12));
    paths->InsertSubLayer(1, new PathObject(&document, "b", 12, 12));
    // Sub-layer 1 is made current so that the -1 expected at the end is a real change.
    paths->SetCurrentSubLayer(1);
    // Every field starts away from its cleared value, so each of the four resets is visible on its
    // own.
    document.pathSelectStatus.layer = 0;
    document.pathSelectStatus.subLayer = 1;
    document.pathSelectStatus.point = 2;
    document.pathSelectStatus.part = kPathHitPoint;
    SetMode(0);
    layerDialog.calls.clear();
    // The answer is 0 and not kAnswer, because in this mode the command does the work itself and
    // calls no recorded operation.
    EXPECT_EQ(Run(33211), 0);
    EXPECT_TRUE(document.calls.empty()) << "not the selection tool's deselection";
    EXPECT_EQ(document.pathSelectStatus.layer, -1);
    EXPECT_EQ(document.pathSelectStatus.subLayer, -1);
    EXPECT_EQ(document.pathSelectStatus.point, -1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitNone);
    EXPECT_EQ(paths->GetCurrentSubLayer(), -1);
    // Only the sub-layer is deselected; the path layer stays the current layer.
    EXPECT_EQ(document.currentLayer, 0);
}

// The names are the commands' own; an id the class does not carry has none.
TEST(PathCommandProcessNames, NamesAndCategory)
{
    // The last row, 33229, is an id without a command between two that have one: its name is
    // empty, yet its category is 6 like the others.
    const struct {
        int id;
        const char* name;
    } rows[] = {
        {33183, "筆圧：前の制御点側：変更しない"},
        {33196, "筆圧：次の制御点側：全体に"},
        {33203, "筆圧：全体に"},
        {33038, "パスを接続"},
        {33063, "塗りつぶし：背景色ベタ"},
        {33084, "塗りつぶし：外側をマスク"},
        {33205, "塗りつぶし：全領域を塗る"},
        {33250, "交点に制御点を挿入：対象にするパスを選択"},
        {33224, "描画レイヤーを追加"},
        {33230, "テキストレイヤーを追加"},
        {33229, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        PathCommandProcess process(row.id);
        // The string is kept in a local so that the pointer from GetData stays valid while it is
        // compared.
        const KRString name = process.GetName();
        // GetData may be null for an empty name, and std::string must not be built from a null
        // pointer, so an empty literal takes its place.
        EXPECT_EQ(std::string(name.GetData() ? name.GetData() : "", name.GetLength()), row.name);
        EXPECT_EQ(process.GetCategory(), 6);
    }
}

// The program's 77 path commands are all named, each differently.
TEST(PathCommandProcessNames, EveryTableCommandHasItsOwnName)
{
    std::set<std::string> names;
    int count = 0;
    // Scans a span wider than the ids in use, which run from 33028 to 33250 in the tables above,
    // so a name given to an unexpected id nearby raises the count.
    for (int id = 33000; id < 33300; id++) {
        const KRString name = PathCommandProcess(id).GetName();
        if (name.GetLength() == 0)
            continue;
        count++;
        names.insert(std::string(name.GetData(), name.GetLength()));
    }
    // 77 is the 74 ids of the operation tables plus 33205, 33224 and 33230. The count finds a
    // missing or extra name, and the size of the set finds two commands sharing one.
    EXPECT_EQ(count, 77);
    EXPECT_EQ(names.size(), 77u);
}

// The drawing-mode forms that are the sub-layer commands' own: the edited path moves into a new path
// layer, and a raster sub-layer is added whatever the tool, but not to a raster layer.
class PathSubLayerCommandTest : public SubLayerTest {};

TEST_F(PathSubLayerCommandTest, LayerFromPathAndSubLayerAdditionReachTheSubLayerCommands)
{
    auto* path = new PathObject(&document, "p", kSide, kSide);
    path->points.Add(PathCPData());
    pathLayer->InsertSubLayer(0, path);
    // Makes the new path the current sub-layer, as 33209 in a drawing mode acts on the edited
    // path. It is fatal because the rest of the test builds on it.
    ASSERT_EQ(document.SelectSubLayer(0, 0, false, true, false, false, true), 0);
    PathModeSupport<SubLayerDocument>::SetMode(document, modeToolBar, 0);
    EXPECT_EQ(PathCommandProcess(33209).Execute(&document), 0);
    ASSERT_EQ(document.layers.GetCount(), 2);
    // The same pointer, not an equal copy: the path object itself has changed layers.
    EXPECT_EQ(document.layers[0]->GetSubLayer(0), path);
    EXPECT_EQ(document.currentLayer, 0);

    // The new layer went in at index 0 and pushed pathLayer to 1, so pathLayer has to be made
    // current again before sub-layers are added to it.
    document.currentLayer = 1;
    for (int mode : {0, 2, 3, -1, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // A raster sub-layer current counts as no path tool; the tool alone is to decide here.
        pathLayer->SetCurrentSubLayer(-1);
        PathModeSupport<SubLayerDocument>::SetMode(document, modeToolBar, mode);
        // Read anew in each pass, since every addition leaves one more sub-layer behind.
        const int before = pathLayer->GetSubLayerCount();
        EXPECT_EQ(PathCommandProcess(33224).Execute(&document), 0);
        // Fatal, because the next line looks up the current sub-layer and relies on the addition
        // having taken place.
        ASSERT_EQ(pathLayer->GetSubLayerCount(), before + 1);
        EXPECT_EQ(pathLayer->GetSubLayer(pathLayer->GetCurrentSubLayer())->GetKind(), kLayerKindDraw);
    }
    // The last pass was mode 4 and left the layer locked; the lock is lifted here.
    pathLayer->editDisabled = 0;

    LayerObjectDraw* raster = PushLayer(document, VMRect(), 0);
    document.currentLayer = 0;
    // Confirms that the pushed raster layer is at index 0 and is therefore the current one, so
    // that the two refusals below are about its kind.
    ASSERT_EQ(document.layers[0], raster);
    EXPECT_EQ(PathCommandProcess(33224).Execute(&document), -1);
    EXPECT_EQ(PathCommandProcess(33230).Execute(&document), -1);
}

} // namespace
