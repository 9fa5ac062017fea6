#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PathStructureSupport.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001;

class PathAttributesTest : public PathStructureTest {
protected:
    // A brush of the kind and sizes, listed in the document as a path's brush would be; the caller
    // holds a reference.
    PathBrushObject* Brush(int kind, float size, float minSize)
    {
        BrushObject settings;
        settings.kind = kind;
        settings.size = size;
        settings.minSize = minSize;
        auto* brush = new PathBrushObject(settings);
        brush->AddRef();
        EXPECT_TRUE(document.AddPathBrush(brush));
        return brush;
    }
    void GiveBrush(PathObject* path, PathBrushObject* brush)
    {
        for (int i = 0; i < path->points.GetCount(); i++)
            path->points[i].point.SetBrush(brush);
    }
    // Which points carry the brush, as 0 and 1 in index order.
    static std::string Carrying(PathObject* path, PathBrushObject* brush)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].point.brush == brush ? '1' : '0';
        return out;
    }
    static std::string Colours(PathObject* path, uint32_t colour)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].point.colour == colour ? '1' : '0';
        return out;
    }
    // The four taper bytes of each point, "in-shape/in-range out-shape/out-range".
    static std::string Tapers(PathObject* path)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++) {
            const PathCP& p = path->points[i].point;
            out += (i ? " " : "") + std::to_string(p.inTaperShape) + "/" + std::to_string(p.inTaperRange) + " " +
                   std::to_string(p.outTaperShape) + "/" + std::to_string(p.outTaperRange);
        }
        return out;
    }
    static std::string Flags(PathObject* path, uint8_t PathCP::*flag)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].point.*flag ? '1' : '0';
        return out;
    }
    bool Enabled(int editMode, int id)
    {
        CommandEnableTests tests;
        return tests.IsPathCommandEnabled(&document, editMode, id);
    }
};

// The point-edit brush targets: the hit point's outgoing segment, none at an open path's end, every
// point without a hit on the edited path; a segment hit gives both ends the colour.
TEST_F(PathAttributesTest, TheHitChoosesTheBrushAndColourTargets)
{
    brushWindow.current.size = 7.0f;
    struct Case {
        const char* name;
        int part;
        int point;
        const char* brushed; // after "ブラシを適用" (empty: nothing to do)
        const char* coloured;
    };
    const Case cases[] = {
        {"end point", kPathHitPoint, 2, "", "001"},
        {"in handle of point 1", kPathHitInHandle, 1, "010", "010"},
        {"segment 0", kPathHitSegment, 0, "100", "110"},
        {"whole path", kPathHitPath, -1, "111", "111"},
        {"no hit", kPathHitNone, -1, "111", "111"},
    };
    colorWindow.colors[0] = 0xFF123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathObject* line = AddPath(0, {{5, 5}, {20, 5}, {30, 20}}, kA);
        const int sub = layer->GetSubLayerCount() - 1;
        Edit(sub, c.part, c.point);
        if (c.part == kPathHitPath) {
            document.pathSelectStatus.layer = 0;
            document.pathSelectStatus.subLayer = sub;
        }
        EXPECT_EQ(document.CanApplyBrushToPath(), *c.brushed != 0);
        EXPECT_EQ(Enabled(0, 33127), *c.brushed != 0);
        EXPECT_EQ(document.CanChangePathBrushSize(33137), false) << "no point carries a brush yet";
        const DocumentSnapshot before = Snapshot();
        const int entries = Entries();
        if (*c.brushed) {
            ASSERT_EQ(document.ApplyBrushToPath(), 0);
            ASSERT_NE(line->points[0].point.brush ? line->points[0].point.brush : line->points[1].point.brush,
                      nullptr);
            PathBrushObject* given = c.point == 1 ? line->points[1].point.brush : line->points[0].point.brush;
            EXPECT_EQ(Carrying(line, given), c.brushed);
            EXPECT_FLOAT_EQ(given->size, 7.0f);
            EXPECT_FALSE(document.CanApplyBrushToPath()) << "the targets carry the brush now";
            ExpectUndoAndRedo(before);
            document.Undo();
        } else {
            EXPECT_EQ(document.ApplyBrushToPath(), -1);
            EXPECT_EQ(Entries(), entries);
        }
        ASSERT_EQ(document.ApplyColorToPath(33128), 0);
        EXPECT_EQ(Colours(line, 0xFF123456), c.coloured);
        document.Undo();
        EXPECT_EQ(Colours(line, kA), "111");
    }
}

// Scaling holds each kind's bounds, and an item whose every target cannot change is disabled.
TEST_F(PathAttributesTest, ScalingBrushSizesKeepsTheKindsBounds)
{
    struct Case {
        int kind;
        float size;
        float minSize;
        int command;
        float newSize; // 0: cannot change
    };
    const Case cases[] = {
        {kBrushCircle, 80.0f, 0.0f, 33137, 100.0f},  {kBrushCircle, 0.3f, 0.0f, 33140, 0.2f},
        {kBrushCircle, 0.2f, 0.0f, 33140, 0.0f},     {kBrushPattern, 150.0f, 0.0f, 33137, 200.0f},
        {kBrushCircle, 10.0f, 4.0f, 33138, 15.0f},   {kBrushCircle, 10.0f, 4.0f, 33139, 7.5f},
        {kBrushPattern, 1.0f, 0.0f, 33140, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " by " + std::to_string(c.command));
        PathObject* line = AddPath(0, {{5, 5}, {20, 5}}, kA);
        PathBrushObject* brush = Brush(c.kind, c.size, c.minSize);
        GiveBrush(line, brush);
        brush->Release();
        Edit(layer->GetSubLayerCount() - 1);
        EXPECT_EQ(document.CanChangePathBrushSize(c.command), c.newSize != 0.0f);
        EXPECT_EQ(Enabled(0, c.command), c.newSize != 0.0f);
        if (c.newSize == 0.0f) {
            EXPECT_EQ(document.ChangePathBrushSize(c.command), -1);
            continue;
        }
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.ChangePathBrushSize(c.command), 0);
        ASSERT_NE(line->points[0].point.brush, brush);
        EXPECT_EQ(line->points[1].point.brush, line->points[0].point.brush) << "equal brushes are shared";
        EXPECT_FLOAT_EQ(line->points[0].point.brush->size, c.newSize);
        EXPECT_FLOAT_EQ(line->points[0].point.brush->minSize, float(c.minSize * (c.command == 33138 ? 1.5 : 0.75)) *
                                                                  (c.minSize != 0.0f));
        ExpectUndoAndRedo(before);
    }
}

// The selection form gives a lone selected point's outgoing segment the brush, nothing to an open
// path's last point, ignores hidden paths and leaves the highest path's brush in the panel.
TEST_F(PathAttributesTest, SelectedSegmentsTakeAndGiveBrushes)
{
    PathObject* lone = AddPath(0, {{5, 5}, {20, 5}, {30, 20}, {5, 30}}, kA, true);
    PathObject* last = AddPath(0, {{2, 35}, {20, 35}}, kB);
    PathObject* hidden = AddPath(0, {{2, 2}, {8, 8}}, kB);
    hidden->visible = 0;
    document.UpdatePathLayer(0);
    Select(lone, {2});
    Select(last, {1});
    Select(hidden, {0, 1});
    brushWindow.current.size = 9.0f;
    EXPECT_TRUE(document.CanApplyBrushToSelected());
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.ApplyBrushToSelected(), 0);
    PathBrushObject* given = lone->points[2].point.brush;
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(Carrying(lone, given), "0010");
    EXPECT_EQ(Carrying(last, nullptr), "11");
    EXPECT_EQ(Carrying(hidden, nullptr), "11") << "hidden paths are left alone";
    ExpectUndoAndRedo(before);

    // Taking: the panel ends with the brush of the higher sub-layer.
    PathBrushObject* low = Brush(kBrushCircle, 3.0f, 0.0f);
    PathBrushObject* high = Brush(kBrushCircle, 5.0f, 0.0f);
    GiveBrush(lone, low);
    GiveBrush(last, high);
    Select(last, {0});
    ASSERT_TRUE(document.CanSetBrushFromSelected());
    const int entries = Entries();
    ASSERT_EQ(document.SetBrushFromSelected(), 0);
    EXPECT_FLOAT_EQ(brushWindow.current.size, 5.0f);
    EXPECT_EQ(Entries(), entries) << "taking a brush records nothing";
    low->Release();
    high->Release();
}

// "背景色に設定(&G)" fills the inactive slot and redraws both swatches; "描画色に設定(&R)" the active one.
TEST_F(PathAttributesTest, TakingAColourFillsTheChosenSlot)
{
    PathObject* line = AddPath(0, {{5, 5}, {20, 5}}, kA);
    line->points[1].point.colour = 0xFF00AA00;
    Edit(0, kPathHitPoint, 1);
    colorWindow.activeIndex = 1;
    colorWindow.colors[0] = 0xFF111111;
    colorWindow.colors[1] = 0xFF222222;
    ASSERT_EQ(document.SetColorFromPath(33131), 0);
    EXPECT_EQ(colorWindow.colors[0], 0xFF00AA00u);
    EXPECT_EQ(colorWindow.colors[1], 0xFF222222u) << "the active colour stays";
    EXPECT_EQ(colorWindow.swatches, (std::vector<int>{0, 1}));
    EXPECT_EQ(colorWindow.controlUpdates, 0);
    Edit(0);
    ASSERT_EQ(document.SetColorFromPath(33130), 0);
    EXPECT_EQ(colorWindow.colors[1], kA) << "without a hit point 0 gives the colour";
    EXPECT_EQ(colorWindow.controlUpdates, 1);

    // The background colour applied to the selected points comes from the inactive slot.
    Select(line, {0});
    ASSERT_TRUE(document.CanApplyColorToSelected(33129));
    ASSERT_EQ(document.ApplyColorToSelected(33129), 0);
    EXPECT_EQ(line->points[0].point.colour, 0xFF00AA00u);
    EXPECT_FALSE(document.CanApplyColorToSelected(33129));
    EXPECT_EQ(document.ApplyColorToSelected(33129), -1);

    main.colorWindow = nullptr;
    const uint32_t kept = colorWindow.colors[0];
    EXPECT_EQ(document.SetColorFromPath(33131), 0);
    EXPECT_EQ(colorWindow.colors[0], kept) << "without a colour panel nothing is stored";
}

// Tapers: sides that do not exist are neither changed nor offered; a range needs a shape; the shape
// keeps the range.
TEST_F(PathAttributesTest, TapersChangeTheExistingSidesOnly)
{
    PathObject* line = AddPath(0, {{5, 5}, {20, 5}, {30, 20}}, kA);
    Edit(0, kPathHitPoint, 0);
    EXPECT_FALSE(document.CanSetPathPressure(33184)) << "point 0 of an open path has no previous side";
    EXPECT_FALSE(Enabled(0, 33184));
    EXPECT_TRUE(document.CanSetPathPressure(33191));
    EXPECT_FALSE(document.CanSetPathPressure(33203)) << "a range needs a shape";
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.SetPathPressure(33198), 0); // both sides rounded
    EXPECT_EQ(Tapers(line), "0/0 1/0 0/0 0/0 0/0 0/0");
    ExpectUndoAndRedo(before);
    ASSERT_EQ(document.SetPathPressure(33203), 0); // both sides whole
    EXPECT_EQ(Tapers(line), "0/0 1/2 0/0 0/0 0/0 0/0");
    ASSERT_EQ(document.SetPathPressure(33200), 0); // both sides sharp keeps the range
    EXPECT_EQ(Tapers(line), "0/0 3/2 0/0 0/0 0/0 0/0");

    Edit(0, kPathHitPoint, 2);
    EXPECT_FALSE(document.CanSetPathPressure(33191)) << "the last point has no next side";
    EXPECT_EQ(document.SetPathPressure(33191), -1);
    ASSERT_EQ(document.SetPathPressure(33185), 0); // previous side thin
    EXPECT_EQ(Tapers(line), "0/0 3/2 0/0 0/0 2/0 0/0");

    // The element packs shape and range per side.
    const auto* redo = dynamic_cast<EditPathCPDocumentHistoryProc*>(document.history.GetEntry(0)->redoSteps[0]);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->operation, 4);
    ASSERT_EQ(redo->commands->GetCount(), 1);
    EXPECT_EQ((*redo->commands)[0].value1, 2 << 16);
    EXPECT_EQ((*redo->commands)[0].value2, 0);

    // The selection form acts on the selected points themselves.
    Select(line, {1});
    ASSERT_EQ(document.SetSelectedPressure(33199), 0);
    EXPECT_EQ(Tapers(line), "0/0 3/2 2/0 2/0 2/0 0/0");
}

// Handle modes: the targets of a segment hit, the disabled two-point path, the re-aimed handles and
// a straight neighbour.
TEST_F(PathAttributesTest, HandleModesFollowTheHitAndTheNeighbours)
{
    PathObject* three = AddPath(0, {{5, 5}, {20, 5}, {35, 5}}, kA, false, false);
    PathObject* two = AddPath(0, {{5, 30}, {30, 30}}, kB, false, false);
    Edit(1, kPathHitSegment, 0);
    EXPECT_FALSE(document.CanSetPathDirectionPoint(0));
    EXPECT_FALSE(Enabled(0, 33046));
    (void)two;

    PathCP& p = three->points[1].point;
    p.inX = 20, p.inY = 5 - 3;  // length 3 upwards
    p.outX = 20 + 4, p.outY = 5; // length 4 to the right
    Edit(0, kPathHitSegment, 0);
    EXPECT_TRUE(document.CanSetPathDirectionPoint(1));
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.SetPathDirectionPoint(1), 0);
    EXPECT_EQ(three->points[0].point.handleMode, kPathHandleEnd) << "only point 1 changes";
    EXPECT_EQ(three->points[1].point.handleMode, kPathHandleSmooth);
    EXPECT_EQ(three->points[2].point.handleMode, kPathHandleEnd);
    const double inLength = std::hypot(p.inX - 20.0, p.inY - 5.0);
    const double outLength = std::hypot(p.outX - 20.0, p.outY - 5.0);
    EXPECT_NEAR(inLength, 3.0, 1e-4);
    EXPECT_NEAR(outLength, 4.0, 1e-4);
    EXPECT_NEAR((p.inX - 20.0) * (p.outY - 5.0) - (p.inY - 5.0) * (p.outX - 20.0), 0.0, 1e-3) << "one axis";
    const auto* redo = dynamic_cast<EditPathCPDocumentHistoryProc*>(document.history.GetEntry(0)->redoSteps[0]);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->operation, 3);
    ExpectUndoAndRedo(before);
    document.Undo();

    ASSERT_EQ(document.SetPathDirectionPoint(0), 0);
    EXPECT_NEAR(std::hypot(p.inX - 20.0, p.inY - 5.0), 3.5, 1e-4) << "symmetric gives the mean length";
    EXPECT_NEAR(std::hypot(p.outX - 20.0, p.outY - 5.0), 3.5, 1e-4);
    document.Undo();

    // Beside a straight segment only the mode byte changes.
    three->points[1].point.straight = 1;
    ASSERT_EQ(document.SetPathDirectionPoint(1), 0);
    EXPECT_FLOAT_EQ(p.inY, 2.0f);
    EXPECT_FLOAT_EQ(p.outX, 24.0f);
    EXPECT_EQ(document.SetPathDirectionPoint(3), -1) << "no such mode";
}

// Line to curve lays the handles at a third and two thirds; hiding works with and without a hit.
TEST_F(PathAttributesTest, SegmentKindsAndHiddenSegments)
{
    PathObject* line = AddPath(0, {{3, 6}, {30, 15}, {6, 33}}, kA);
    Edit(0);
    EXPECT_FALSE(document.CanSetPathSegmentKind(false)) << "the kind needs a segment hit";
    EXPECT_FALSE(document.CanShowPathSegment(false));
    EXPECT_TRUE(document.CanShowAllPathSegments(false)) << "whole-path hiding needs no hit";
    EXPECT_FALSE(document.CanShowAllPathSegments(true));
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.ShowAllPathSegments(false), 0);
    EXPECT_EQ(Flags(line, &PathCP::hidden), "110") << "an open path's last point starts no segment";
    ExpectUndoAndRedo(before);
    document.Undo();

    Edit(0, kPathHitSegment, 0);
    ASSERT_EQ(document.SetPathSegmentKind(false), 0);
    const PathCP& a = line->points[0].point;
    const PathCP& b = line->points[1].point;
    EXPECT_EQ(a.straight, 0);
    EXPECT_FLOAT_EQ(a.outX, 3 + 27 * 0.333333f);
    EXPECT_FLOAT_EQ(a.outY, 6 + 9 * 0.333333f);
    EXPECT_FLOAT_EQ(b.inX, 30 - 27 * 0.333333f);
    EXPECT_FLOAT_EQ(b.inY, 15 - 9 * 0.333333f);
    EXPECT_EQ(b.straight, 1) << "the next segment stays a line";
    EXPECT_EQ(document.SetPathSegmentKind(false), -1);
    ASSERT_EQ(document.ShowPathSegment(false), 0);
    EXPECT_EQ(Flags(line, &PathCP::hidden), "100");
    EXPECT_TRUE(document.CanShowPathSegment(true));
}

// In the selection form a segment needs both ends selected for kind and hiding, while the handle
// mode acts on the selected points themselves.
TEST_F(PathAttributesTest, SelectedSegmentsNeedBothEnds)
{
    PathObject* square = AddPath(0, {{5, 5}, {30, 5}, {30, 30}, {5, 30}}, kA, true);
    Select(square, {1, 2, 3});
    EXPECT_TRUE(document.CanShowSelectedSegments(false));
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.ShowSelectedSegments(false), 0);
    EXPECT_EQ(Flags(square, &PathCP::hidden), "0110");
    ExpectUndoAndRedo(before);
    ASSERT_EQ(document.SetSelectedSegmentKind(false), 0);
    EXPECT_EQ(Flags(square, &PathCP::straight), "1001");
    ASSERT_EQ(document.SetSelectedDirectionPoint(1), 0);
    EXPECT_EQ(square->points[0].point.handleMode, kPathHandleCorner);
    EXPECT_EQ(square->points[3].point.handleMode, kPathHandleSmooth);
    ASSERT_EQ(document.ShowAllSegmentsOfSelected(false), 0);
    EXPECT_EQ(Flags(square, &PathCP::hidden), "1111");
}

// A drawing that fails after the change keeps the change with its entry in the point-edit form and
// returns the code; the selection form takes every path back.
TEST_F(PathAttributesTest, ADrawingFailureIsReportedAndNeverLeavesAChangeUnrecorded)
{
    PathObject* line = AddPath(0, {{5, 5}, {20, 5}, {30, 20}}, kA);
    PathObject* other = AddPath(0, {{5, 25}, {20, 25}}, kB);
    Edit(0, kPathHitSegment, 0);
    struct Case {
        const char* name;
        std::function<int()> run;
    };
    const std::vector<Case> cases = {
        {"colour", [&] { return document.ApplyColorToPath(33129); }},
        {"kind", [&] { return document.SetPathSegmentKind(false); }},
        {"hide", [&] { return document.ShowAllPathSegments(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentSnapshot before = Snapshot();
        document.renderFailure = 12;
        EXPECT_EQ(c.run(), 12);
        document.renderFailure = 0;
        // The change stands with its entry: undo takes it back.
        document.Undo();
        EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
    }
    Select(line, {0, 1});
    Select(other, {0, 1});
    const DocumentSnapshot before = Snapshot();
    const int entries = Entries();
    document.renderFailure = 12;
    EXPECT_EQ(document.ShowSelectedSegments(false), 12);
    document.renderFailure = 0;
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Flags(line, &PathCP::hidden), "000");
    EXPECT_EQ(Flags(other, &PathCP::hidden), "00");
    (void)before;
}

} // namespace
