// Control points inserted where paths cross, and the crossing and touching paths selected.
#include <windows.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"
#include "PathStructureSupport.h"
#include "app/shell/PathFillDialog.h"

namespace {

const char* const kIntersectKey = "Software\\haldo\\orvik2\\Option\\Path\\Intersect";

class PathCrossingsTest : public PathStructureTest {
protected:
    // A closed rectangle through its four corners, clockwise from the top left; the letter names it in Order().
    PathObject* Rect(float x0, float y0, float x1, float y1, char letter, int onLayer = 0)
    {
        return AddPath(onLayer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0xFF000000u | uint32_t(letter - 'A'), true);
    }
    PathObject* Line(float x0, float y0, float x1, float y1, char letter, int onLayer = 0)
    {
        return AddPath(onLayer, {{x0, y0}, {x1, y1}}, 0xFF000000u | uint32_t(letter - 'A'));
    }
    static std::string Modes(PathObject* path)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += char('0' + path->points[i].point.handleMode);
        return out;
    }
    static std::string Selected(PathObject* path)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].selected ? '1' : '0';
        return out;
    }
    static std::string Status(const PathSelectStatus& s)
    {
        return std::to_string(s.layer) + "," + std::to_string(s.subLayer) + "," + std::to_string(s.point) + "," +
               std::to_string(s.part);
    }
};

// The plus sign: the edited bar gets a corner point at each of the four crossings, the other bar stays the same
// object, and one entry swaps the old object back.
TEST_F(PathCrossingsTest, CrossingBarsGetCornerPointsInOneEntry)
{
    PathObject* bar = Rect(10, 15, 30, 25, 'A');
    PathObject* upright = Rect(15, 10, 25, 30, 'B');
    Edit(0, kPathHitPoint, 1);
    const DocumentSnapshot before = Snapshot();

    ASSERT_EQ(document.InsertPathIntersections(false), 0);
    PathObject* made = PathAt(0);
    EXPECT_NE(made, bar);
    EXPECT_EQ(Xy(made), "10,15 15,15 25,15 30,15 30,25 25,25 15,25 10,25");
    EXPECT_EQ(Modes(made), "22222222");
    EXPECT_EQ(PathAt(1), upright);
    EXPECT_EQ(Xy(upright), "15,10 25,10 25,30 15,30");
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(document.editPathObject, made);
    EXPECT_EQ(Status(document.pathSelectStatus), "0,0,-1,7");

    ExpectUndoAndRedo(before);
    document.Undo();
    EXPECT_EQ(PathAt(0), bar) << "the old object lives on in the entry";
    EXPECT_EQ(Status(document.pathSelectStatus), "0,0,1,0") << "the hit on the edited path comes back";
}

// Scenes on one layer, path 0 edited: what the edited path's points become ("" unchanged, with nothing pushed).
TEST_F(PathCrossingsTest, CrossingScenes)
{
    struct Row {
        const char* name;
        std::function<void()> build;
        const char* points;
    };
    const Row rows[] = {
        {"a crossing within 0.5 of a corner merges into it",
         [this] {
             Rect(10, 15, 30, 25, 'A');
             Line(27.7f, 13, 31.7f, 17, 'B');
         },
         ""},
        {"a bow tie gets points where it crosses itself",
         [this] { AddPath(0, {{10, 10}, {30, 30}, {30, 10}, {10, 30}}, 0xFF000000u, true); },
         "10,10 20,20 30,30 30,10 20,20 10,30"},
        {"a control point on the outline makes a point there",
         [this] {
             Rect(10, 15, 30, 25, 'A');
             Line(20, 15, 20, 5, 'C');
         },
         "10,15 20,15 30,15 30,25 10,25"},
        {"paths apart change nothing",
         [this] {
             Rect(10, 15, 30, 25, 'A');
             Rect(32, 32, 38, 38, 'D');
         },
         ""},
        {"a hidden path does not cut",
         [this] {
             Rect(10, 15, 30, 25, 'A');
             Rect(15, 10, 25, 30, 'B')->visible = 0;
         },
         ""},
        {"the edited path's own layer takes part while hidden",
         [this] {
             Rect(10, 15, 30, 25, 'A');
             Line(20, 5, 20, 35, 'B');
             layer->visible = 0;
         },
         "10,15 20,15 30,15 30,25 20,25 10,25"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        layer->visible = 1;
        document.history.Clear();
        row.build();
        PathObject* old = PathAt(0);
        const std::string oldPoints = Xy(old);
        Edit(0);
        ASSERT_EQ(document.InsertPathIntersections(false), 0);
        if (*row.points == 0) {
            EXPECT_EQ(PathAt(0), old);
            EXPECT_EQ(Entries(), 0);
        } else {
            EXPECT_EQ(Xy(PathAt(0)), row.points);
            EXPECT_EQ(Entries(), 1);
            document.Undo();
            EXPECT_EQ(PathAt(0), old);
        }
        EXPECT_EQ(Xy(PathAt(0)), oldPoints);
        document.HoldEditedPath(nullptr);
    }
}

// Which other layers cut the current one's path: the target, the shared group and the visibility decide.
TEST_F(PathCrossingsTest, TargetsChooseTheLayersThatCut)
{
    Rect(15, 10, 25, 30, 'B');
    LayerObjectPath* top = PushPathLayer("top");
    LayerObjectPath* below = layer;
    Rect(10, 15, 30, 25, 'A', 0);
    struct Row {
        int target;
        int topGroup;
        int belowGroup;
        bool belowVisible;
        int points;
    };
    const Row rows[] = {
        {0, 0, 0, true, 8},  {2, 0, 0, true, 4},  {1, 1, 1, true, 8}, {1, 1, 0, true, 4},
        {1, 0, 0, true, 4},  {7, 0, 0, true, 8},  {0, 0, 0, false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("target " + std::to_string(row.target) + ", groups " + std::to_string(row.topGroup) + "/" +
                     std::to_string(row.belowGroup) + (row.belowVisible ? "" : ", below hidden"));
        top->group = row.topGroup;
        below->group = row.belowGroup;
        below->visible = row.belowVisible ? 1 : 0;
        KRArray<int32_t> listed;
        listed.Add(0);
        auto* entry = new KRHistoryData();
        ASSERT_EQ(document.InsertCrossingPoints(0, listed, row.target, entry), 0);
        EXPECT_EQ(top->GetPathAt(0, false)->points.GetCount(), row.points);
        EXPECT_EQ(entry->undoSteps.GetCount() > 0, row.points != 4) << "no step without a change";
        document.UndoHistoryData(entry);
        delete entry;
        EXPECT_EQ(top->GetPathAt(0, false)->points.GetCount(), 4);
    }
}

// The selection form rebuilds each selected path that is cut: taper bytes only at the ends, the profile split over
// the new segments, no point selected; a selected path nothing cuts keeps its selection.
TEST_F(PathCrossingsTest, RebuiltPointsTakeTheirLookFromTheSourceSegments)
{
    PathObject* cut = Line(5, 20, 35, 20, 'A');
    PathCP& start = cut->points[0].point;
    start.inTaperShape = 1, start.inTaperRange = 2, start.outTaperShape = 3, start.outTaperRange = 1;
    auto* profile = new BrushPressObject(2);
    profile->points[0] = BrushPressData(0.0f, 0.2f);
    profile->points[1] = BrushPressData(1.0f, 0.6f);
    start.SetPressure(profile);
    PathCP& end = cut->points[1].point;
    end.inTaperShape = 2, end.inTaperRange = 1, end.outTaperShape = 1, end.outTaperRange = 0;
    Line(20, 5, 20, 35, 'B');
    PathObject* apart = Line(30, 30, 38, 38, 'C');
    Select(cut, {0, 1});
    Select(apart, {1});
    const DocumentSnapshot before = Snapshot();

    ASSERT_EQ(document.InsertSelectedIntersections(false), 0);
    PathObject* made = PathAt(0);
    ASSERT_EQ(Xy(made), "5,20 20,20 35,20");
    EXPECT_EQ(Modes(made), "323");
    const std::vector<std::string> m = Members(made);
    EXPECT_NE(m[0].find("taper 1/2 3/1"), std::string::npos) << m[0];
    EXPECT_NE(m[1].find("taper 0/0 0/0"), std::string::npos) << m[1];
    EXPECT_NE(m[2].find("taper 2/1 1/0"), std::string::npos) << m[2];
    ASSERT_NE(made->points[0].point.pressure, nullptr);
    ASSERT_NE(made->points[1].point.pressure, nullptr);
    EXPECT_EQ(made->points[2].point.pressure, nullptr);
    EXPECT_NEAR(made->points[0].point.pressure->GetPressure(0.0), 0.2, 1e-4);
    EXPECT_NEAR(made->points[0].point.pressure->GetPressure(1.0), 0.4, 1e-4);
    EXPECT_NEAR(made->points[1].point.pressure->GetPressure(0.0), 0.4, 1e-4);
    EXPECT_NEAR(made->points[1].point.pressure->GetPressure(1.0), 0.6, 1e-4);
    EXPECT_EQ(Selected(made), "000");
    EXPECT_EQ(Selected(apart), "01");
    EXPECT_EQ(layer->selectedCount, 1);
    ExpectUndoAndRedo(before);
}

// A curved segment is cut on the curve: the new point lies where the line crosses it, and the pieces' handles are
// shorter than the whole segment's.
TEST_F(PathCrossingsTest, ACurveIsCutOnTheCurve)
{
    PathObject* curve = AddPath(0, {{5, 20}, {35, 20}}, 0xFF000000u, false, false);
    Line(20, 5, 20, 35, 'B');
    Edit(0);
    ASSERT_EQ(document.InsertPathIntersections(false), 0);
    PathObject* made = PathAt(0);
    ASSERT_NE(made, curve);
    ASSERT_EQ(made->points.GetCount(), 3);
    const PathCP& middle = made->points[1].point;
    EXPECT_NEAR(middle.x, 20.0f, 0.5f);
    EXPECT_EQ(middle.straight, 0);
    const double whole = std::hypot(curve->points[0].point.outX - 5.0, curve->points[0].point.outY - 20.0);
    const double piece = std::hypot(made->points[0].point.outX - 5.0, made->points[0].point.outY - 20.0);
    EXPECT_LT(piece, whole);
    EXPECT_GT(piece, 0.0);
}

// Selecting crossing paths: the given path, the paths that cross it and those that touch it with a control point
// are selected whole, earlier selections stay, nothing is recorded; the point-edit form switches to the rectangle
// selection tool, the selection form keeps the tool.
TEST_F(PathCrossingsTest, SelectingCrossingAndTouchingPaths)
{
    for (bool selectionForm : {false, true}) {
        SCOPED_TRACE(selectionForm ? "selection form" : "point-edit form");
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        modeToolBar.toolChanges.clear();
        PathObject* given = Rect(10, 15, 30, 25, 'A');
        PathObject* crossing = Line(20, 5, 20, 35, 'B');
        PathObject* touching = Line(12, 15, 12, 5, 'C');
        PathObject* apart = Rect(32, 32, 38, 38, 'D');
        PathObject* earlier = Line(34, 2, 38, 6, 'E');
        PathObject* hidden = Line(25, 5, 25, 35, 'F');
        hidden->visible = 0;
        Select(earlier, {0});
        if (selectionForm) {
            Select(given, {2});
            ASSERT_EQ(document.SelectPathsIntersectingSelection(), 0);
        } else {
            Edit(0);
            ASSERT_EQ(document.SelectIntersectingPaths(), 0);
        }
        EXPECT_EQ(Selected(given), "1111");
        EXPECT_EQ(Selected(crossing), "11");
        EXPECT_EQ(Selected(touching), "11");
        EXPECT_EQ(Selected(apart), "0000");
        // The selection form lists every path with selected points, the earlier one too.
        EXPECT_EQ(Selected(earlier), selectionForm ? "11" : "10");
        EXPECT_EQ(Selected(hidden), "00");
        EXPECT_EQ(layer->selectedCount, selectionForm ? 10 : 9);
        EXPECT_EQ(Entries(), 0);
        EXPECT_EQ(modeToolBar.toolChanges.size(), selectionForm ? 0u : 1u);
        if (!selectionForm && !modeToolBar.toolChanges.empty()) {
            EXPECT_EQ(modeToolBar.toolChanges[0].first, 15);
        }
        document.HoldEditedPath(nullptr);
    }
}

// A given path nothing crosses still has all its points selected.
TEST_F(PathCrossingsTest, ALonePathIsSelectedWhole)
{
    PathObject* lone = Rect(10, 15, 30, 25, 'A');
    Edit(0);
    ASSERT_EQ(document.SelectIntersectingPaths(), 0);
    EXPECT_EQ(Selected(lone), "1111");
}

// The commands refuse without an edited path, without selected points and during a pointer operation.
TEST_F(PathCrossingsTest, CommandsRefuseWithoutTheirPaths)
{
    Rect(10, 15, 30, 25, 'A');
    Rect(15, 10, 25, 30, 'B');
    EXPECT_EQ(document.InsertPathIntersections(false), -1) << "no edited path";
    EXPECT_EQ(document.SelectIntersectingPaths(), -1);
    EXPECT_EQ(document.InsertSelectedIntersections(false), -1) << "no selected point";
    EXPECT_EQ(document.SelectPathsIntersectingSelection(), -1);
    Edit(0);
    Select(PathAt(1), {0});
    document.toolMode = 36;
    EXPECT_EQ(document.InsertPathIntersections(false), -1);
    EXPECT_EQ(document.InsertSelectedIntersections(false), -1);
    document.toolMode = -1;
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(PathAt(0)->points.GetCount(), 4);
    EXPECT_EQ(PathAt(1)->points.GetCount(), 4);
}

// A drawing that fails after the first path was swapped takes that path back: the document is as before and nothing
// is pushed.
TEST_F(PathCrossingsTest, AFailedDrawingTakesTheSwappedPathsBack)
{
    PathObject* bar = Rect(10, 15, 30, 25, 'A');
    PathObject* upright = Rect(15, 10, 25, 30, 'B');
    Select(bar, {0});
    Select(upright, {0});
    const DocumentSnapshot before = Snapshot();
    document.renderFailure = 2;
    EXPECT_EQ(document.InsertSelectedIntersections(false), 2);
    document.renderFailure = 0;
    EXPECT_EQ(PathAt(0), bar);
    EXPECT_EQ(PathAt(1), upright);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
}

// The chosen-target form asks through the intersect dialog: cancel changes nothing, "実行" stores the target and
// uses it.
TEST_F(PathCrossingsTest, TheDialogChoosesTheTarget)
{
    RegistryKeySnapshot saved{kIntersectKey, {"Target"}};
    RegDeleteKeyA(HKEY_CURRENT_USER, kIntersectKey);
    main.SetRegistryKey("Software\\haldo\\orvik2");
    Rect(15, 10, 25, 30, 'B');
    PushPathLayer("top");
    Rect(10, 15, 30, 25, 'A', 0);
    Edit(0);
    {
        DialogScript script(L"交点に制御点を挿入", [](HWND, HWND dialog) { DialogScript::Click(dialog, IDCANCEL); });
        EXPECT_EQ(document.InsertPathIntersections(true), -1);
        EXPECT_TRUE(script.Ran());
    }
    EXPECT_EQ(Entries(), 0);
    EXPECT_FALSE(ReadValue(kIntersectKey, "Target").present);
    {
        DialogScript script(L"交点に制御点を挿入", [](HWND, HWND dialog) {
            DialogScript::Choose(dialog, PathFillDialog::kTargetId, 2);
            DialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(document.InsertPathIntersections(true), 0);
    }
    EXPECT_TRUE(IsDword(ReadValue(kIntersectKey, "Target"), 2));
    EXPECT_EQ(Entries(), 0) << "the other layer is not a target";
    {
        DialogScript script(L"交点に制御点を挿入", [](HWND, HWND dialog) {
            DialogScript::Choose(dialog, PathFillDialog::kTargetId, 0);
            DialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(document.InsertPathIntersections(true), 0);
    }
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(static_cast<LayerObjectPath*>(document.layers[0])->GetPathAt(0, false)->points.GetCount(), 8);
    main.SetRegistryKey(KRString());
}

} // namespace
