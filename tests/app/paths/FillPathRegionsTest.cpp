/*
 * Checks how closed areas bounded by paths become new fill paths in the current layer. A test
 * pushes a path layer, adds outlines, then runs FillPathRegions either for all regions or for one
 * click. The results are found again by their name prefix and reduced to the bounds of their
 * control points, so most checks compare boxes rather than pixels. Other checks cover return
 * codes, list positions, copied styles and undo history, all of which live in the one document the
 * fixture's helpers share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/BrushPressObject.h"
#include "app/paths/PathFillGeometry.h"
#include "app/paths/PathFillSettings.h"
#include "history/DocumentSnapshot.h"

namespace {

using Box = std::array<float, 4>; // left, top, right, bottom of the control points

// Only the control points count, not their handles, so for straight-sided regions this is the
// exact outline box. The inverted start values let the first point replace all four sides; a path
// without points would come back inverted.
Box BoxOf(const PathObject& path)
{
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < path.points.GetCount(); i++) {
        const PathCP& p = path.points[i].point;
        b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
    }
    return b;
}

// The region around the figures ends half a unit beyond 0 and 40 on each side, so its box differs
// from that of any figure drawn inside the canvas.
const Box kCanvas{-0.5f, -0.5f, 40.5f, 40.5f};

// All four arguments are plain ints, so a swapped pair still compiles: the order is type, region,
// target, create.
PathFillSettings Settings(int type, int region, int target, int create)
{
    PathFillSettings s;
    s.Type = type;
    s.Region = region;
    s.Target = target;
    s.Create = create;
    return s;
}

} // namespace

// The helpers expect a path layer to have been pushed already: Rect adds to the layer index it is
// given, while FillPaths looks only in the current layer.
class FillPathRegionsTest : public PathTest {
protected:
    // The corners run from the top left along the top edge, then down and back. That direction
    // matters where a test sets a second figure against it. The fill mode is set last, after the
    // pixels are cleared, so a filled figure is marked as filled without its fill being drawn
    // here.
    PathObject* Rect(int layer, float x0, float y0, float x1, float y1, uint32_t colour = 0xFF00FF00,
                     bool filled = false)
    {
        PathObject* path = AddPath(layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour, true);
        // The test renderer paints the whole box, which the hit test would take for the stroke.
        path->ClearAll();
        document.UpdatePathLayerRect(layer, nullptr, true, false, false, false, 0, nullptr, 0);
        if (filled)
            path->fillMode = kPathFillColour;
        return path;
    }
    // The sample keeps its default values because the last argument asks for every region instead
    // of the one under the pointer.
    int FillAll(const PathFillSettings& settings)
    {
        TabletStatus sample;
        return document.FillPathRegions(sample, settings, true);
    }
    int Click(float x, float y, bool alt, const PathFillSettings& settings)
    {
        TabletStatus sample;
        sample.x = x;
        sample.y = y;
        // Rounding down keeps negative positions in the right pixel: -0.5 belongs to pixel -1,
        // where a plain cast would give 0.
        sample.position = VMPoint(int(std::floor(x)), int(std::floor(y)));
        sample.alt = alt ? 1 : 0;
        return document.FillPathRegions(sample, settings, false);
    }
    // The fill paths of the current layer, top first, and the sub-layer index of each.
    std::vector<PathObject*> FillPaths(std::vector<int>* indexes = nullptr)
    {
        std::vector<PathObject*> out;
        LayerObject* layer = document.layers[document.currentLayer];
        for (int i = 0; i < layer->GetSubLayerCount(); i++) {
            // A sub-layer that is no path gives null here and is skipped, with an empty name
            // standing in for it.
            auto* path = dynamic_cast<PathObject*>(layer->GetSubLayer(i));
            const KRString name = path ? path->GetName() : KRString();
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test. The number after the prefix is left open. The data pointer is
            // checked first because a std::string must not be built from null.
            if (path && name.GetData() && std::string(name.GetData()).rfind("塗りパス", 0) == 0) {
                out.push_back(path);
                if (indexes)
                    indexes->push_back(i);
            }
        }
        return out;
    }
    // Sorting compares left, then top, right and bottom, so a test can list the regions it expects
    // without knowing the order they were inserted in. The expected list has to be sorted the same
    // way.
    std::vector<Box> SortedBoxes()
    {
        std::vector<Box> boxes;
        for (PathObject* path : FillPaths())
            boxes.push_back(BoxOf(*path));
        std::sort(boxes.begin(), boxes.end());
        return boxes;
    }
};

// The figures overlap from 12 to 20. Each L-shaped remainder still reaches the far corners of its
// figure, so its box equals that of the whole figure: 5 to 20 for the first, 12 to 30 for the
// second.
TEST_F(FillPathRegionsTest, FillAllMakesOneClosedPathPerRegionUnderOneName)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20);
    Rect(0, 12, 12, 30, 30);
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 0)), 0);
    // The two parts outside the overlap, the overlap, and the canvas around them.
    std::vector<Box> expected{Box{5, 5, 20, 20}, Box{12, 12, 20, 20}, Box{12, 12, 30, 30}, kCanvas};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedBoxes(), expected);
    for (PathObject* path : FillPaths()) {
        // The number belongs to the run, not to the path: all four regions carry the same 1.
        EXPECT_EQ(std::string(path->GetName().GetData()), "塗りパス1");
        EXPECT_TRUE(path->IsClosed());
        for (int i = 0; i < path->points.GetCount(); i++)
            EXPECT_EQ(path->points[i].point.handleMode, kPathHandleCorner);
    }
}

TEST_F(FillPathRegionsTest, FigureInsideAnotherIsNotCutOutAndOpenPathsArePruned)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 35, 35);
    Rect(0, 15, 15, 25, 25);
    AddPath(0, {{2, 38}, {30, 38}}, 0xFF0000FF); // open, crossing nothing
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 0)), 0);
    std::vector<Box> expected{Box{5, 5, 35, 35}, Box{15, 15, 25, 25}, kCanvas};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedBoxes(), expected);
    for (PathObject* path : FillPaths()) {
        SCOPED_TRACE(BoxOf(*path)[0]);
        // Four points each show that the outer region was not joined to the inner figure to form a
        // hole, and that the open line left no point behind.
        EXPECT_EQ(path->points.GetCount(), 4);
    }
}

// A single open line encloses nothing, so the canvas is the only region there is. Its points come
// from the canvas border instead of a drawn path, hence hidden and straight.
TEST_F(FillPathRegionsTest, CanvasRegionHasHiddenBorderPointsAndQualifiesOnlyWithCreateZero)
{
    PushPathLayer("paths");
    AddPath(0, {{5, 5}, {30, 20}}, 0xFF0000FF);
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 0)), 0);
    const std::vector<PathObject*> paths = FillPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(BoxOf(*paths[0]), kCanvas);
    for (int i = 0; i < paths[0]->points.GetCount(); i++) {
        EXPECT_EQ(paths[0]->points[i].point.hidden, 1);
        EXPECT_EQ(paths[0]->points[i].point.straight, 1);
    }
    for (int create : {1, 2}) {
        SCOPED_TRACE(create);
        EXPECT_EQ(FillAll(Settings(0, 0, 0, create)), 0);
        // The one path counted is still that of the first run; with create 1 or 2 the call
        // succeeds but adds nothing.
        EXPECT_EQ(FillPaths().size(), 1u);
    }
}

TEST_F(FillPathRegionsTest, TargetChoosesWhichLayersTakePart)
{
    PushPathLayer("below");
    Rect(0, 12, 12, 30, 30);
    // The pushed layer takes index 0 and moves the older one to 1, which is why both Rect calls
    // name layer 0.
    PushPathLayer("current");
    Rect(0, 5, 5, 20, 20);
    ASSERT_EQ(FillAll(Settings(0, 0, 2, 2)), 0);
    EXPECT_EQ(SortedBoxes(), (std::vector<Box>{Box{5, 5, 20, 20}}));
    // With every layer taking part the figure below cuts the current one: three regions touch it.
    for (PathObject* path : FillPaths())
        path->visible = 0;
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 2)), 0);
    int shown = 0;
    // FillPaths also returns hidden paths, so the one from the first run is left out of the count
    // by its visibility.
    for (PathObject* path : FillPaths())
        shown += path->visible ? 1 : 0;
    EXPECT_EQ(shown, 3);
}

TEST_F(FillPathRegionsTest, ClickFillsTheRegionUnderItOrSelectsThePathItHits)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20);
    Rect(0, 12, 12, 30, 30);
    const PathFillSettings settings = Settings(0, 0, 0, 0);
    // Zoomed in, so that the hit test's reach of a few window pixels stays near the outlines.
    document.zoom = 400;

    // The point lies on the left edge, x = 5, of the first figure. Without Alt the outline wins:
    // the path is selected, -1 comes back and nothing is filled.
    EXPECT_EQ(Click(5.0f, 10.0f, false, settings), -1);
    EXPECT_EQ(document.pathSelectStatus.layer, 0);
    EXPECT_EQ(document.pathSelectStatus.subLayer, 0);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPending);
    EXPECT_TRUE(FillPaths().empty());

    struct Row {
        const char* what;
        float x, y;
        bool alt;
        Box box;
    };
    // The overlap spans 12 to 20, so 16.3 lies in both figures and 25.3 only in the second; 35.3,
    // 5.3 is right of one and above the other. Alt turns the same edge click as above into a fill.
    const Row rows[] = {
        {"Alt on the first figure's edge", 5.0f, 10.0f, true, Box{5, 5, 20, 20}},
        {"inside the overlap", 16.3f, 16.3f, false, Box{12, 12, 20, 20}},
        {"inside the second figure only", 25.3f, 25.3f, false, Box{12, 12, 30, 30}},
        {"between the figures", 35.3f, 5.3f, false, kCanvas},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(Click(row.x, row.y, row.alt, settings), 0);
        const std::vector<PathObject*> paths = FillPaths();
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(BoxOf(*paths[0]), row.box);
        // Each row must start from the two bare figures, or the count of one fill path would fail
        // from the second row on.
        document.Undo();
    }
}

TEST_F(FillPathRegionsTest, ClickInNoRegionInsertsNothingButLeavesTheBorderStyle)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20);
    document.foreColor = 0xFF123456;
    const int entries = document.history.GetCount();
    // The click lies beyond the canvas region's border at -0.5, so no region holds it. The result
    // is still 0: a caller cannot tell from it that nothing was inserted. The foreground colour
    // set above does change, to black, with no history entry.
    EXPECT_EQ(Click(-10.0f, -10.0f, false, Settings(0, 0, 0, 0)), 0);
    EXPECT_TRUE(FillPaths().empty());
    EXPECT_EQ(document.history.GetCount(), entries);
    EXPECT_EQ(document.foreColor, 0xFF000000u);
    EXPECT_GT(document.pathBrushes.GetCount(), 0);
}

TEST_F(FillPathRegionsTest, FillTypeGivesModeColourAreaAndSourceStyle)
{
    colorWindow.colors[0] = 0xFF112233;
    colorWindow.colors[1] = 0xFF445566;
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20, 0xFF00FF00);
    struct Row {
        int type;
        int mode;
        uint32_t colour;
        bool brush;
    };
    // Types 0 and 2 take the first window colour, 1 and 3 the second; from 2 on the fill uses a
    // brush. Type -1 fills nothing, so its colour and area are not checked below.
    const Row rows[] = {
        {-1, kPathFillNone, 0, false},           {0, kPathFillColour, 0xFF112233, false},
        {1, kPathFillColour, 0xFF445566, false}, {2, kPathFillBrush, 0xFF112233, true},
        {3, kPathFillBrush, 0xFF445566, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_EQ(FillAll(Settings(row.type, 3, 0, 2)), 0);
        std::vector<int> indexes;
        const std::vector<PathObject*> paths = FillPaths(&indexes);
        ASSERT_FALSE(paths.empty());
        // The newest fill path is the one above every earlier one.
        PathObject* path = paths.front();
        EXPECT_EQ(path->fillMode, row.mode);
        if (row.type != -1) {
            EXPECT_EQ(path->fillColor, row.colour);
            EXPECT_EQ(path->fillArea, 3);
        }
        EXPECT_EQ(path->fillBrush != nullptr, row.brush);
        for (int i = 0; i < path->points.GetCount(); i++) {
            // A region bounded by a drawn outline takes over that outline's colour and stays
            // visible, unlike the canvas region's hidden border.
            EXPECT_EQ(path->points[i].point.colour, 0xFF00FF00u);
            EXPECT_EQ(path->points[i].point.hidden, 0);
        }
        for (PathObject* p : paths)
            p->visible = 0;
    }
}

TEST_F(FillPathRegionsTest, FillPathsGoBelowUnfilledOutlinesAndAboveFilledPaths)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 15, 15);                     // 0: an outline
    Rect(0, 25, 25, 35, 35, 0xFF0000FF, true); // 1: filled
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 2)), 0);
    std::vector<int> indexes;
    EXPECT_EQ(FillPaths(&indexes).size(), 2u);
    // Index 0 is the top. The outline stays there, the two new paths take 1 and 2, and the filled
    // path is pushed down from 1 to 3.
    EXPECT_EQ(indexes, (std::vector<int>{1, 2}));

    // After an Alt click on the outline its index caps the new path's.
    PushPathLayer("second");
    Rect(0, 5, 5, 15, 15);
    ASSERT_EQ(Click(5.0f, 10.0f, true, Settings(0, 0, 2, 2)), 0);
    indexes.clear();
    ASSERT_EQ(FillPaths(&indexes).size(), 1u);
    EXPECT_EQ(indexes, (std::vector<int>{0}));
}

TEST_F(FillPathRegionsTest, OneUndoTakesEveryFillPathAwayAndRedoBringsThemBack)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20);
    Rect(0, 12, 12, 30, 30);
    std::vector<KRPixel64> scratch;
    const DocumentSnapshot before = TakeSnapshot(document, scratch);
    const int entries = document.history.GetCount();
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 0)), 0);
    ASSERT_EQ(FillPaths().size(), 4u);
    // Four inserted paths make one history step, so a single Undo has to remove them all.
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    const DocumentSnapshot after = TakeSnapshot(document, scratch);
    document.Undo();
    EXPECT_EQ(CompareSnapshots(before, TakeSnapshot(document, scratch), kSide), "");
    EXPECT_TRUE(FillPaths().empty());
    document.Redo(false);
    EXPECT_EQ(CompareSnapshots(after, TakeSnapshot(document, scratch), kSide), "");
}

// A failed drawing once left the fill paths inserted before it in the layer with no undo step.
TEST_F(FillPathRegionsTest, FailureWhileInsertingTakesBackThePathsAlreadyInserted)
{
    PushPathLayer("paths");
    Rect(0, 5, 5, 20, 20);
    Rect(0, 12, 12, 30, 30);
    const int entries = document.history.GetCount();
    const int subLayers = document.layers[0]->GetSubLayerCount();
    // Set only once both figures are in place, so that the failure meets the fill's own drawing.
    // Its code must come back unchanged.
    document.renderFailure = 5;
    EXPECT_EQ(FillAll(Settings(0, 0, 0, 0)), 5);
    EXPECT_EQ(document.layers[0]->GetSubLayerCount(), subLayers);
    EXPECT_EQ(document.history.GetCount(), entries);
}

TEST_F(FillPathRegionsTest, PathSegmentsFollowTheControlPointsAndNeedTheirPoints)
{
    PushPathLayer("paths");
    PathObject* closed = Rect(0, 5, 5, 20, 20);
    PathObject* open = AddPath(0, {{2, 30}, {20, 30}, {20, 38}}, 0xFF0000FF);
    KRVector2Dbl reference;
    PathFillPoints points;
    for (PathObject* path : {closed, open}) {
        for (int i = 0; i < path->points.GetCount(); i++)
            AddPathFillPoint(points, KRVector2{path->points[i].point.x, path->points[i].point.y}, 0.5f);
    }
    PathFillSegments list;
    EXPECT_EQ(AddPathFillSegments(reference, points, list, *closed, 0, 0, 0.5f), 0);
    // A closed path has a segment for each point, here 4; an open one has one fewer, so its 3
    // points add 2 to the same list and make 6.
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(AddPathFillSegments(reference, points, list, *open, 0, 1, 0.5f), 0);
    EXPECT_EQ(list.GetCount(), 6);
    // A point missing from the list is damaged data, not a lack of memory.
    PathFillPoints empty;
    PathFillSegments none;
    EXPECT_EQ(AddPathFillSegments(reference, empty, none, *closed, 0, 0, 0.5f), 12);
}

TEST_F(FillPathRegionsTest, SelfCrossingPathGivesARegionOnEachSideOfItsCrossing)
{
    PushPathLayer("paths");
    AddPath(0, {{5, 5}, {25, 25}, {25, 5}, {5, 25}}, 0xFF00FF00, true)->ClearAll();
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 2)), 0);
    // The two diagonals cross at 15, 15, which is no control point of the source. Each triangle
    // uses that crossing as its third corner, so the boxes meet at x = 15.
    EXPECT_EQ(SortedBoxes(), (std::vector<Box>{Box{5, 5, 15, 25}, Box{15, 5, 25, 25}}));
    for (PathObject* path : FillPaths())
        EXPECT_EQ(path->points.GetCount(), 3);
}

// Two figures drawn in opposite directions: the walks around their regions turn the same way, so one of them runs
// against its source segments and takes their pressure profiles reversed.
TEST_F(FillPathRegionsTest, WalkAgainstASourceSegmentTakesItsProfileReversed)
{
    PushPathLayer("paths");
    PathObject* ahead = Rect(0, 5, 5, 15, 15);
    // This one goes down its left side first, the opposite turn to Rect's.
    PathObject* back = AddPath(0, {{25, 5}, {25, 15}, {35, 15}, {35, 5}}, 0xFF00FF00, true);
    back->ClearAll();
    for (PathObject* path : {ahead, back}) {
        for (int i = 0; i < path->points.GetCount(); i++) {
            auto* profile = new BrushPressObject(2);
            profile->points[0] = BrushPressData(0.0f, 0.2f);
            profile->points[1] = BrushPressData(1.0f, 0.8f);
            path->points[i].point.SetPressure(profile);
        }
    }
    ASSERT_EQ(FillAll(Settings(0, 0, 0, 2)), 0);
    const std::vector<PathObject*> paths = FillPaths();
    ASSERT_EQ(paths.size(), 2u);
    std::vector<double> starts;
    for (PathObject* path : paths) {
        for (int i = 0; i < path->points.GetCount(); i++) {
            const BrushPressObject* p = path->points[i].point.pressure;
            ASSERT_NE(p, nullptr);
            // Either direction passes here, since 0.2 to 0.8 and 0.8 to 0.2 both differ by 0.6.
            // The sorted starts below then demand one of each, without fixing which figure is
            // reversed.
            EXPECT_NEAR(std::fabs(p->GetPressure(0.0) - p->GetPressure(1.0)), 0.6, 1e-3);
        }
        starts.push_back(path->points[0].point.pressure->GetPressure(0.0));
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_NEAR(starts[0], 0.2, 1e-3);
    EXPECT_NEAR(starts[1], 0.8, 1e-3);
}

TEST_F(FillPathRegionsTest, RegionTouchingALayerOfHigherIndexGoesToTheEndOfTheList)
{
    PushPathLayer("other");
    Rect(0, 12, 12, 30, 30);
    PushPathLayer("current");
    Rect(0, 5, 5, 20, 20);
    Rect(0, 30, 2, 38, 8, 0xFF0000FF, true); // filled: the floor stays at 1
    document.zoom = 400;
    ASSERT_EQ(Click(16.3f, 16.3f, false, Settings(0, 0, 0, 2)), 0);
    std::vector<int> indexes;
    ASSERT_EQ(FillPaths(&indexes).size(), 1u);
    // The overlap also touches the figure in the other layer, which now has index 1. By the filled
    // path alone the new one would go in at 1; instead it lands behind both existing sub-layers,
    // at 2.
    EXPECT_EQ(indexes, (std::vector<int>{2}));
}
