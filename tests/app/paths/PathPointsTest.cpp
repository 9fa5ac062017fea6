/*
 * Edits the control points of small paths through the document's calls and checks what is left
 * behind: point values, dirty marks, layer totals, references and history entries. The fixture
 * builds a closed square and an open line afresh for each test. Tests then hand lists of points,
 * indices or commands to the document, or set up a press on a segment and release on it. Text
 * descriptions of the points, taken before and after, show whether a refusal, a failure or an undo
 * left them as they were. Tests that need drawing to fail set the document's renderFailure, and
 * put it back to 0 before going on.
 */
#include <cmath>
#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/paths/PathEditTransaction.h"
#include "foundation/value/KRBezier.h"

namespace {

// Every field of a control point that a record copies, the references by identity.
std::string Describe(const PathCPData& data)
{
    const PathCP& p = data.point;
    char text[320];
    // The dirty mark is left out on purpose of the comparison: undo may restore a point exactly
    // and still leave it marked for drawing. Coordinates print with six significant digits, so
    // smaller differences do not show.
    std::snprintf(text, sizeof text,
                  "(%g,%g) in (%g,%g) out (%g,%g) seed %d colour %08X mode %d taper %d/%d %d/%d straight %d "
                  "hidden %d brush %p pressure %p selected %d",
                  p.x, p.y, p.inX, p.inY, p.outX, p.outY, p.seed, p.colour, p.handleMode, p.inTaperShape,
                  p.inTaperRange, p.outTaperShape, p.outTaperRange, p.straight, p.hidden,
                  static_cast<void*>(p.brush), static_cast<void*>(p.pressure), data.selected);
    return text;
}

// One string per point in path order, so comparing two lists also catches a changed count or a
// changed order.
std::vector<std::string> Describe(PathObject* path)
{
    std::vector<std::string> out;
    for (int i = 0; i < path->points.GetCount(); i++)
        out.push_back(Describe(path->points[i]));
    return out;
}

// A path layer on top with a closed path of four points (a square) and an open straight path.
class PathPointsTest : public PathTest {
protected:
    // The order of the AddPath calls matters: the tests address the square as sub-layer 0 and the
    // line as sub-layer 1.
    void SetUp() override
    {
        PathTest::SetUp();
        layer = PushPathLayer("paths");
        square = AddPath(0, {{4, 4}, {20, 4}, {20, 20}, {4, 20}}, 0xFF0000FF, true);
        line = AddPath(0, {{0, 30}, {30, 30}, {30, 38}}, 0xFFFF0000);
        // Seeds 100 to 103 tell the square's points apart, so a point that ends up at the wrong
        // position shows in its description.
        for (int i = 0; i < square->points.GetCount(); i++)
            square->points[i].point.seed = 100 + i;
        original = square->points;
    }
    // Called just before an edit, so that the marks read afterwards come from that edit alone.
    void ClearDirty(PathObject* path)
    {
        for (int i = 0; i < path->points.GetCount(); i++)
            path->points[i].dirty = 0;
    }
    // One digit per point in path order: "1001" means the first and the last of four points are
    // marked.
    std::string Dirty(PathObject* path)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].dirty ? '1' : '0';
        return out;
    }
    // A point list of one element copied from the path's point at `from`, moved by (dx, dy), to go to `to`.
    KRHeapArray<PathCPDataHist>* OnePoint(PathObject* path, int from, int to, float dx, bool selected = false)
    {
        // Only x is shifted; y and both handles stay as copied. SetPathCP and InsertPathCP leave
        // the list with the caller, so the tests delete it after those calls.
        KRHeapArray<PathCPDataHist>* list = NewPathPointList(1);
        (*list)[0].point.Copy(path->points[from].point, false);
        (*list)[0].point.x += dx;
        (*list)[0].selected = selected ? 1 : 0;
        (*list)[0].index = to;
        return list;
    }

    LayerObjectPath* layer = nullptr;
    // Holds four points, which with the line's three make the layer total of 7 that the tests
    // expect.
    PathObject* square = nullptr;
    PathObject* line = nullptr;
    KRArray<PathCPData> original; // the square's points as made
};

// The point before a changed position is flattened again too: its segment ends there, and for
// position 0 that is the closing segment from the last point.
TEST_F(PathPointsTest, APrimitiveMarksThePointAndTheOneBeforeIt)
{
    struct Row {
        const char* name;
        int op; // 1 insert, 2 remove, 3 set, 4 command
        int index;
        int count;
        const char* dirty; // for set, remove and command; insertion moves and marks what follows it
    };
    // Setting index 0 marks 0 and, going round the closed path, 3: "1001". Setting index 2 marks 1
    // and 2: "0110". Removing index 3 leaves three points, and the one before the gap, now the
    // last, is marked: "001". Index -1 gives the same result as removing the last point.
    const Row rows[] = {
        {"set the first point", 3, 0, 4, "1001"},   {"set a middle point", 3, 2, 4, "0110"},
        {"remove the last point", 2, 3, 3, "001"},  {"remove with -1", 2, -1, 3, "001"},
        {"an unknown command", 4, 1, 4, "1100"},    {"insert at 0", 1, 0, 5, nullptr},
        {"insert at the end", 1, 4, 5, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from the four points as made. The assignment goes past the
        // document's calls, so the layer's total has to be recounted by hand before it is checked.
        square->points = original;
        layer->RecountPoints();
        ClearDirty(square);
        // Starts as a failure, so a row whose call never assigns a result cannot pass.
        int result = -1;
        if (row.op == 2) {
            KRHeapArray<PathCPIndexHist>* list = NewPathIndexList(1);
            (*list)[0].index = row.index;
            result = document.RemovePathCP(0, 0, list, false, false, nullptr, 0);
            delete list;
        } else if (row.op == 4) {
            // The kind matches no attribute, yet the call still succeeds and marks point 1 and the
            // one before it.
            KRHeapArray<PathCPCommandHist>* list = NewPathCommandList(1);
            (*list)[0].index = row.index;
            (*list)[0].kind = 33100;
            result = document.SetPathCPCommand(0, 0, list, false, false, nullptr, 0);
            delete list;
        } else {
            // The copy comes from point 1 at x 20, so shifted by 0.5 it is recognised at its new
            // position by x 20.5.
            KRHeapArray<PathCPDataHist>* list = OnePoint(square, 1, row.index, 0.5f);
            result = row.op == 1 ? document.InsertPathCP(0, 0, list, false, false, nullptr, 0)
                                 : document.SetPathCP(0, 0, list, false, false, nullptr, 0);
            delete list;
        }
        // These two stop the test at once, because the checks below index the points by the row's
        // position and count.
        ASSERT_EQ(result, 0);
        ASSERT_EQ(square->points.GetCount(), row.count);
        // The 3 is the untouched line: after an insertion the square has 5 points and the layer 8.
        EXPECT_EQ(layer->pointCount, row.count + 3) << "the layer's total follows";
        if (row.dirty)
            EXPECT_EQ(Dirty(square), row.dirty);
        if (row.op == 1) {
            EXPECT_FLOAT_EQ(square->points[row.index].point.x, 20.5f) << "the new point is in place";
            // The last point owns the closing segment. After an insertion at 0 it is the point
            // before the new one; after an insertion at 4 it is the new point itself.
            EXPECT_EQ(square->points[row.count - 1].dirty, 1) << "the closing segment is drawn again";
        }
    }
}

// A command element changes its one attribute; a taper element writes both sides at once, and codes
// the file format cannot hold change nothing.
TEST_F(PathPointsTest, CommandElementsChangeBrushColourAndBothTaperSides)
{
    // The test's own reference keeps the brush alive while its count is read after the list is
    // gone.
    auto* brush = new PathBrushObject();
    brush->AddRef();
    // A taper value packs the shape in the upper 16 bits and the range in the lower: value1 is the
    // incoming side and value2 the outgoing. Element 2 thus gives shape 3, range 1 in and shape 1,
    // range 2 out. Element 3 carries a 9 and a 7, which must not reach its point.
    KRHeapArray<PathCPCommandHist>* list = NewPathCommandList(4);
    (*list)[0].index = 0, (*list)[0].kind = 33127, (*list)[0].SetObject(brush);
    (*list)[1].index = 1, (*list)[1].kind = 33129, (*list)[1].value1 = int32_t(0xFF123456);
    (*list)[2].index = 2, (*list)[2].kind = 33190, (*list)[2].value1 = (3 << 16) | 1, (*list)[2].value2 = (1 << 16) | 2;
    (*list)[3].index = 3, (*list)[3].kind = 33201, (*list)[3].value1 = (9 << 16) | 1, (*list)[3].value2 = 7;
    ASSERT_EQ(document.SetPathCPCommand(0, 0, list, true, false, nullptr, 0), 0);
    EXPECT_EQ(square->points[0].point.brush, brush);
    EXPECT_EQ(brush->refCount, 3) << "the test, the list and the point";
    EXPECT_EQ(square->points[1].point.colour, 0xFF123456u);
    const PathCP& tapered = square->points[2].point;
    // Shape and range are read as two decimal digits, so 31 means shape 3 and range 1.
    EXPECT_EQ(tapered.inTaperShape * 10 + tapered.inTaperRange, 31);
    EXPECT_EQ(tapered.outTaperShape * 10 + tapered.outTaperRange, 12);
    EXPECT_EQ(square->points[3].point.inTaperShape + square->points[3].point.outTaperRange, 0);
    // Deleting the list drops its reference, which leaves those of the test and the point.
    delete list;
    EXPECT_EQ(brush->refCount, 2);
    brush->Release();
}

// The list would move point 0 by 5, so a write that slipped through before the refusal would show
// in the descriptions.
TEST_F(PathPointsTest, AnUnresolvablePathIsRefusedWithNothingChanged)
{
    // Goes in after the square and the line, so index 2 names a sub-layer that exists but is no
    // path.
    auto* raster = new LayerObjectDraw(&document, "raster", kSide, kSide);
    layer->InsertSubLayer(2, raster);
    const std::vector<std::string> before = Describe(square);
    struct Row {
        const char* name;
        int layer;
        int path;
    };
    const Row rows[] = {{"no such layer", 3, 0}, {"no such path", 0, 7}, {"a raster sub-layer", 0, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRHeapArray<PathCPDataHist>* list = OnePoint(square, 0, 0, 5.0f);
        EXPECT_EQ(document.SetPathCP(row.layer, row.path, list, true, true, nullptr, 0), -1);
        EXPECT_EQ(document.InsertPathCP(row.layer, row.path, list, true, true, nullptr, 0), -1);
        delete list;
    }
    EXPECT_EQ(document.SetPathCP(0, 0, nullptr, true, true, nullptr, 0), -1) << "no list";
    KRHeapArray<PathCPDataHist>* list = OnePoint(square, 0, 0, 5.0f);
    // The path's flag is put back before the layer's is set, so each refusal has a single cause.
    square->SetRasterised(true);
    EXPECT_EQ(document.SetPathCP(0, 0, list, true, true, nullptr, 0), -1) << "pixels";
    square->SetRasterised(false);
    layer->SetRasterised(true);
    EXPECT_EQ(document.SetPathCP(0, 0, list, true, true, nullptr, 0), -1) << "a layer of pixels";
    layer->SetRasterised(false);
    delete list;
    EXPECT_EQ(Describe(square), before);
    EXPECT_EQ(layer->pointCount, 7);
}

// Splits a click into its two halves: the press is written straight into the document's selection
// status, and the release goes through the insertion call, which reads both.
class InsertAtClickTest : public PathPointsTest {
protected:
    // The press on segment d of the path at sub-layer index path.
    void Press(int path, int d)
    {
        // Starting from a fresh status keeps out what an earlier click left, such as the point
        // part that a successful insertion sets.
        document.pathSelectStatus = PathSelectStatus();
        document.pathSelectStatus.layer = 0;
        document.pathSelectStatus.subLayer = path;
        document.pathSelectStatus.point = d;
        document.pathSelectStatus.part = kPathHitSegment;
    }
    // Gives 0 for an inserted point, -1 for a refusal, or the code of a failed drawing. The
    // integer position drops the fraction, so 30.5 becomes 30 there while y keeps it.
    int Release(float x, float y)
    {
        TabletStatus sample;
        sample.x = x;
        sample.y = y;
        sample.position = VMPoint(int(x), int(y));
        return document.InsertPathPointAtClick(sample);
    }
};

TEST_F(InsertAtClickTest, NoPointNearTheEndsOfASegmentNorOnTheOpenPathsClosingSegment)
{
    struct Row {
        const char* name;
        int path;
        int d;
        float x, y;
    };
    // The first segment runs from (0,30) to (30,30), so x 0.5 lies about 0.017 along it and 29.5
    // about 0.983. Segment 2 would lead from (30,38) back to (0,30), and (15,34) is its middle.
    // The point (30,34) lies on segment 1 although segment 0 was pressed.
    const Row rows[] = {
        {"t 0.02 from the start", 1, 0, 0.5f, 30},    {"t 0.98 and more", 1, 0, 29.5f, 30},
        {"the open path's last point", 1, 2, 15, 34}, {"a release on another segment", 1, 0, 30, 34},
        {"nothing under the release", 1, 0, 15, 20},
    };
    const std::vector<std::string> before = Describe(line);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Press(row.path, row.d);
        EXPECT_EQ(Release(row.x, row.y), -1);
    }
    // The release is in the middle of the segment, where a point could go in, so only the pressed
    // part can cause the refusal.
    Press(1, 0);
    document.pathSelectStatus.part = kPathHitPoint;
    EXPECT_EQ(Release(15, 30), -1) << "the press was not on a segment";
    EXPECT_EQ(Describe(line), before);
    EXPECT_EQ(document.history.GetCount(), 0);
}

// A straight segment splits into two straight ones with the handles facing the new point at (0, 0);
// the new point takes the segment's style and is the edited point afterwards. Undo gives both
// neighbours back exactly; redo puts the very same points in again.
TEST_F(InsertAtClickTest, AStraightSegmentSplitsStraightAndUndoGivesBothNeighboursBack)
{
    // Values unlike the defaults on the segment's start point show that the new point takes its
    // style from there.
    line->points[0].point.seed = 77;
    line->points[0].point.outTaperShape = 2;
    line->points[1].selected = 1;
    // The selection was written directly, so the path's count and then the layer's are brought up
    // to date before the insertion adds to them.
    line->RecountSelected();
    layer->RecountPoints();
    const std::vector<std::string> before = Describe(line);
    Press(1, 0);
    // The release is half a pixel off the line; the new point must land on the segment, at y 30.
    ASSERT_EQ(Release(12, 30.5f), 0);
    ASSERT_EQ(line->points.GetCount(), 4);
    // Refers into the path's own array, so it is read only before the undo takes the point out.
    const PathCP& made = line->points[1].point;
    EXPECT_FLOAT_EQ(made.x, 12.0f);
    EXPECT_FLOAT_EQ(made.y, 30.0f);
    EXPECT_EQ(made.inX + made.inY + made.outX + made.outY, 0.0f);
    EXPECT_EQ(line->points[0].point.outX + line->points[0].point.outY, 0.0f);
    EXPECT_EQ(line->points[2].point.inX + line->points[2].point.inY, 0.0f);
    EXPECT_EQ(made.straight, 1);
    EXPECT_EQ(made.seed, 77);
    EXPECT_EQ(made.outTaperShape, 2);
    EXPECT_EQ(made.handleMode, kPathHandleSmooth);
    EXPECT_EQ(line->points[1].selected, 1) << "a neighbour was selected";
    EXPECT_EQ(layer->selectedCount, 2);
    EXPECT_EQ(document.pathSelectStatus.point, 1);
    EXPECT_EQ(document.pathSelectStatus.part, kPathHitPoint);
    ASSERT_EQ(document.history.GetCount(), 1);
    const std::vector<std::string> after = Describe(line);

    document.Undo();
    EXPECT_EQ(Describe(line), before);
    EXPECT_EQ(layer->pointCount, 7);
    EXPECT_EQ(layer->selectedCount, 1);
    document.Redo(false);
    EXPECT_EQ(Describe(line), after);
}

// A curve is cut by de Casteljau at the clicked parameter, so both halves trace the old curve; the
// pressure profile is cut where the new point lies along the segment's length. Brush and profile
// references balance through undo and redo.
TEST_F(InsertAtClickTest, ACurveSplitsByDeCasteljauAndItsProfileByLength)
{
    // Becomes sub-layer 2, the index pressed below.
    PathObject* curve = AddPath(0, {{4, 4}, {34, 10}, {20, 30}}, 0xFF00FF00, true, false);
    // Handles are absolute positions, not offsets from the point; the same numbers serve as the
    // inner Bezier points p1 and p2.
    curve->points[0].point.outX = 14, curve->points[0].point.outY = -6;
    curve->points[1].point.inX = 30, curve->points[1].point.inY = 20;
    auto* brush = new PathBrushObject();
    brush->AddRef();
    curve->points[0].point.SetBrush(brush);
    auto* profile = new BrushPressObject(0);
    profile->AddRef();
    profile->points.Add(BrushPressData(0.0f, 0.2f));
    profile->points.Add(BrushPressData(1.0f, 0.8f));
    curve->points[0].point.SetPressure(profile);
    // The handles were changed directly, so the point has to be marked before the rebuild for its
    // segment to be flattened with the new shape that the hit test searches.
    curve->points[0].dirty = 1;
    curve->Rebuild(1.0, true);
    const KRVector2Dbl p0{4, 4}, p1{14, -6}, p2{30, 20}, p3{34, 10};
    // Evaluating the cubic at 0.4 gives the click position, about (17.73, 4.67).
    const double u = 0.4;
    const double v = 1 - u;
    const double x = v * v * v * p0.x + 3 * v * v * u * p1.x + 3 * v * u * u * p2.x + u * u * u * p3.x;
    const double y = v * v * v * p0.y + 3 * v * v * u * p1.y + 3 * v * u * u * p2.y + u * u * u * p3.y;
    // The expected split uses the parameter the hit test finds, not 0.4, since the search may
    // settle on a slightly different value. It runs before the insertion, while the curve is still
    // whole.
    PathSelectStatus hit;
    ASSERT_TRUE(curve->HitTest(float(x), float(y), 1.0, &hit, false, false, false, false, -1, -1));
    ASSERT_EQ(hit.point, 0);
    const double t = hit.parameter;
    const std::vector<std::string> before = Describe(curve);
    // Taken once the curve holds its references, as the level to return to when the history is
    // emptied.
    const int brushRefs = brush->refCount;
    const int profileRefs = profile->refCount;

    Press(2, 0);
    ASSERT_EQ(Release(float(x), float(y)), 0);
    ASSERT_EQ(curve->points.GetCount(), 4);
    // The entries read below run along the curve: 1 is the start's outgoing handle, 2 to 4 the new
    // point with its two handles, and 5 the end's incoming handle.
    KRVector2Dbl split[10];
    KRSplitBezier(split, p0, p1, p2, p3, t, 1.0);
    const PathCP& d = curve->points[0].point;
    const PathCP& made = curve->points[1].point;
    const PathCP& e = curve->points[2].point;
    EXPECT_NEAR(d.outX, split[1].x, 1e-4);
    EXPECT_NEAR(d.outY, split[1].y, 1e-4);
    EXPECT_NEAR(made.inX, split[2].x, 1e-4);
    EXPECT_NEAR(made.x, split[3].x, 1e-4);
    EXPECT_NEAR(made.y, split[3].y, 1e-4);
    EXPECT_NEAR(made.outX, split[4].x, 1e-4);
    EXPECT_NEAR(e.inX, split[5].x, 1e-4);
    EXPECT_NEAR(e.inY, split[5].y, 1e-4);
    EXPECT_EQ(made.brush, brush);
    KRBezierRef ref;
    ref.p[0] = &p0, ref.p[1] = &p1, ref.p[2] = &p2, ref.p[3] = &p3;
    // The profile is cut by share of length, which on a curve generally differs from t. A share of
    // 0.5 would give a pressure of 0.2 + 0.6 * 0.5 = 0.5 at the cut, where the two halves must
    // meet.
    const double share = KRGetBezierLength(0.0, t, ref) / KRGetBezierLength(0.0, 1.0, ref);
    const double atSplit = 0.2 + 0.6 * share;
    ASSERT_NE(d.pressure, nullptr);
    ASSERT_NE(made.pressure, nullptr);
    EXPECT_NEAR(d.pressure->GetPressure(1.0), atSplit, 0.01);
    EXPECT_NEAR(made.pressure->GetPressure(0.0), atSplit, 0.01);
    EXPECT_NEAR(made.pressure->GetPressure(1.0), 0.8, 1e-4);

    document.Undo();
    EXPECT_EQ(Describe(curve), before);
    document.Redo(false);
    document.Undo();
    EXPECT_EQ(Describe(curve), before);
    // History entries can hold references of their own, so they are dropped before the counts are
    // compared.
    document.history.Clear();
    EXPECT_EQ(brush->refCount, brushRefs);
    EXPECT_EQ(profile->refCount, profileRefs);
    brush->Release();
    profile->Release();
}

// The insertion changes the neighbours first; when the insertion itself then fails they once stayed
// rewritten with no entry to take them back. They are written back, nothing is recorded, and the
// failure's code comes back.
TEST_F(InsertAtClickTest, AFailedInsertionWritesTheNeighboursBack)
{
    const std::vector<std::string> before = Describe(square);
    // Segment 1 runs from (20,4) to (20,20), and the release at (20,12) is its middle, so only the
    // failing drawing can stop the insertion.
    Press(0, 1);
    document.renderFailure = 2;
    EXPECT_EQ(Release(20, 12), 2);
    document.renderFailure = 0;
    EXPECT_EQ(Describe(square), before);
    EXPECT_EQ(layer->pointCount, 7);
    EXPECT_EQ(document.history.GetCount(), 0);
}

// The routine later commands build on: a change whose drawing fails still stands recorded, and
// failing the transaction takes every change back.
TEST_F(PathPointsTest, ATransactionTakesBackEveryChangeItMadeWhenItFails)
{
    const std::vector<std::string> before = Describe(square);
    PathEditTransaction transaction(document);
    for (int k = 0; k < 2; k++) {
        auto* undo = new EditPathCPDocumentHistoryProc(&document, 3, 0, 0);
        // Copied before the change is applied, so the undo side holds the point as it was; the
        // redo side is the same point shifted by 3.
        undo->points = OnePoint(square, k, k, 0.0f);
        auto* redo = new EditPathCPDocumentHistoryProc(&document, 3, 0, 0);
        redo->points = OnePoint(square, k, k, 3.0f);
        // Only the second change fails to draw, so the transaction holds one that drew and one
        // that did not.
        document.renderFailure = k == 1 ? 2 : 0;
        EXPECT_EQ(transaction.Apply(undo, redo), k == 1 ? 2 : 0);
    }
    document.renderFailure = 0;
    // Point 1 went from x 20 to 23 although Apply returned the failure's code.
    EXPECT_FLOAT_EQ(square->points[1].point.x, 23.0f);
    // The last argument is the path's index, and the layer has no sub-layer 5. The refusal must
    // not disturb the two changes already held.
    auto* undo = new EditPathCPDocumentHistoryProc(&document, 3, 0, 5);
    EXPECT_EQ(transaction.Apply(undo, new EditPathCPDocumentHistoryProc(&document, 3, 0, 5)), -1) << "no such path";
    // Returns the code it is given, so a caller can fail the transaction and return in one step.
    EXPECT_EQ(transaction.Fail(2), 2);
    EXPECT_EQ(Describe(square), before);
    EXPECT_EQ(document.history.GetCount(), 0);
}

} // namespace
