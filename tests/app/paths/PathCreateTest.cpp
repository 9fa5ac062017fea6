#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/paths/PathFit.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/KRBezier.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kDrawing = 0xFF112233;
constexpr uint32_t kBackground = 0xFF445566;

TabletStatus Sample(double x, double y, float pressure = 1.0f)
{
    TabletStatus s;
    s.x = float(x);
    s.y = float(y);
    s.position = VMPoint(int32_t(x), int32_t(y));
    s.windowPosition = s.position;
    s.pressure = pressure;
    return s;
}

// The work points of a trace: its ends, and the midpoints of its samples between them.
std::vector<KRVector2Dbl> WorkPoints(const std::vector<TabletStatus>& samples)
{
    const size_t m = samples.size();
    std::vector<KRVector2Dbl> p(m + 1);
    p[0] = {samples[0].x, samples[0].y};
    for (size_t k = 1; k < m; k++)
        p[k] = {(double(samples[k - 1].x) + samples[k].x) / 2.0, (double(samples[k - 1].y) + samples[k].y) / 2.0};
    p[m] = {samples[m - 1].x, samples[m - 1].y};
    return p;
}

int Fit(const std::vector<TabletStatus>& samples, KRArray<PathCPData>& points)
{
    return FitFreehandTrace(samples.data(), int(samples.size()), points);
}

std::vector<TabletStatus> Arc(int count, double radius, double degrees)
{
    std::vector<TabletStatus> samples;
    for (int i = 0; i < count; i++) {
        const double a = degrees * kPi / 180.0 * i / (count - 1);
        samples.push_back(Sample(radius * std::cos(a), radius * std::sin(a)));
    }
    return samples;
}

// A seeded jagged trace: every sample jumps far from the one before.
std::vector<TabletStatus> Jagged(int count, uint32_t seed, double amplitude)
{
    std::vector<TabletStatus> samples;
    uint32_t v = seed;
    for (int i = 0; i < count; i++) {
        v = v * 1664525u + 1013904223u;
        const double y = double(v >> 8 & 0xFF) / 255.0 * amplitude;
        samples.push_back(Sample(i * 7.0, (i % 2 ? amplitude : 0.0) + y / 4.0));
    }
    return samples;
}

// The weights as written: the run of smaller values to the left down to c[1], the run of values not
// above it to the right up to the last.
std::vector<std::pair<int, int>> ReferenceCorners(const std::vector<double>& c)
{
    std::vector<std::pair<int, int>> out;
    const int n = int(c.size());
    int state = 0;
    for (int k = 0; k + 1 < n; k++) {
        if (c[k] < c[k + 1]) {
            state = 1;
        } else if (c[k] > c[k + 1]) {
            if (state == 1) {
                int left = 0, right = 0;
                for (int j = k - 1; j >= 1 && c[j] < c[k]; j--)
                    left++;
                for (int j = k + 1; j < n && c[j] <= c[k]; j++)
                    right++;
                out.emplace_back(k + 1, left < right ? left : right);
            }
            state = -1;
        }
    }
    return out;
}

} // namespace

TEST(PathFitTest, CornerWeightsMatchTheirDefinitionWithTies)
{
    uint32_t v = 12345;
    KRArray<int> scratch; // kept across the trials, as repeated fits keep it
    for (int trial = 0; trial < 400; trial++) {
        const int n = 3 + trial % 40;
        std::vector<double> c(static_cast<size_t>(n));
        for (double& x : c) {
            v = v * 1103515245u + 12345u;
            x = double((v >> 16) % 4);
        }
        KRArray<KRBezierCreateSegmentDbl> corners;
        ASSERT_TRUE(FindCurvatureCorners(c.data(), n, corners, scratch));
        const auto expected = ReferenceCorners(c);
        ASSERT_EQ(corners.GetCount(), int(expected.size())) << "trial " << trial;
        for (int i = 0; i < corners.GetCount(); i++) {
            EXPECT_EQ(corners[i].index, expected[size_t(i)].first) << "trial " << trial;
            EXPECT_EQ(corners[i].weight, expected[size_t(i)].second) << "trial " << trial;
            EXPECT_EQ(corners[i].fixed, 0);
        }
    }
}

// One smooth arc is one segment: its two ends, each an open end, with handles along the tangents
// about 0.55 of the radius long (a quarter circle's cubic).
TEST(PathFitTest, ASmoothArcIsOneSegment)
{
    KRArray<PathCPData> points;
    ASSERT_EQ(Fit(Arc(40, 100.0, 90.0), points), 0);
    ASSERT_EQ(points.GetCount(), 2);
    const PathCP& a = points[0].point;
    const PathCP& b = points[1].point;
    EXPECT_EQ(a.handleMode, kPathHandleEnd);
    EXPECT_EQ(b.handleMode, kPathHandleEnd);
    EXPECT_FLOAT_EQ(a.x, 100.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    EXPECT_NEAR(a.outX, 100.0f, 2.0f);
    EXPECT_NEAR(a.outY, 55.2f, 2.0f);
    EXPECT_NEAR(b.inX, 55.2f, 2.0f);
    EXPECT_NEAR(b.inY, 100.0f, 2.0f);
    EXPECT_EQ(a.inX + a.inY + b.outX + b.outY, 0.0f) << "the open ends' outer handles stay unset";
    EXPECT_EQ(a.straight + b.straight, 0);
    EXPECT_EQ(a.pressure, nullptr);
}

// The vertex of a narrow V is split off first: two straight arms fit at once, so no midpoint split
// adds a point. (The arms are sampled unevenly: a mirror-image V has two equal curvature peaks, and
// a peak that does not rise above its left neighbour has no weight.)
TEST(PathFitTest, ASharpVGetsAPointAtItsVertex)
{
    std::vector<TabletStatus> samples;
    for (int i = 0; i <= 15; i++)
        samples.push_back(Sample(4.0 * i, 40.0 * i));
    for (int j = 1; j <= 20; j++)
        samples.push_back(Sample(60.0 + 3.0 * j, 600.0 - 30.0 * j));
    KRArray<PathCPData> points;
    ASSERT_EQ(Fit(samples, points), 0);
    ASSERT_EQ(points.GetCount(), 3);
    const PathCP& vertex = points[1].point;
    EXPECT_LT(std::hypot(vertex.x - 60.0, vertex.y - 600.0), 21.0) << vertex.x << "," << vertex.y;
    EXPECT_EQ(vertex.handleMode, kPathHandleCorner);
}

// Where no cubic fits, the trace is cut down to single work steps; a step gets straight handles a
// third of the way along (the single-precision third), and no segment is left spanning two steps
// (three work points are never fitted).
TEST(PathFitTest, ShortRunsEndAsStraightThirds)
{
    const std::vector<TabletStatus> samples = Jagged(30, 7, 60.0);
    const std::vector<KRVector2Dbl> p = WorkPoints(samples);
    KRArray<PathCPData> points;
    ASSERT_EQ(Fit(samples, points), 0);
    ASSERT_GT(points.GetCount(), 2);
    std::vector<int> at;
    for (int i = 0; i < points.GetCount(); i++) {
        int found = -1;
        for (size_t k = 0; k < p.size() && found < 0; k++) {
            if (float(p[k].x) == points[i].point.x && float(p[k].y) == points[i].point.y)
                found = int(k);
        }
        ASSERT_GE(found, 0) << "control point " << i << " is no work point";
        at.push_back(found);
    }
    int singles = 0;
    for (size_t i = 0; i + 1 < at.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(at[i + 1] - at[i], 2);
        if (at[i + 1] - at[i] != 1)
            continue;
        singles++;
        const KRVector2Dbl& a = p[size_t(at[i])];
        const KRVector2Dbl& b = p[size_t(at[i + 1])];
        const double third = 0.33333298563957214;
        EXPECT_EQ(points[int(i)].point.outX, float(a.x + (b.x - a.x) * third));
        EXPECT_EQ(points[int(i)].point.outY, float(a.y + (b.y - a.y) * third));
        EXPECT_EQ(points[int(i) + 1].point.inX, float(b.x - (b.x - a.x) * third));
        EXPECT_EQ(points[int(i) + 1].point.inY, float(b.y - (b.y - a.y) * third));
    }
    EXPECT_GT(singles, 0);
}

TEST(PathFitTest, PressureProfilesOnlyWherePressureVaries)
{
    // Full pressure: no profile anywhere.
    KRArray<PathCPData> full;
    ASSERT_EQ(Fit(Arc(40, 100.0, 90.0), full), 0);
    for (int i = 0; i < full.GetCount(); i++)
        EXPECT_EQ(full[i].point.pressure, nullptr);

    // A dip to 0.5 in the middle: the one segment's profile runs from 0 to 1 through 0.5.
    std::vector<TabletStatus> samples = Arc(40, 100.0, 90.0);
    for (int i = 15; i < 25; i++)
        samples[size_t(i)].pressure = 0.5f;
    KRArray<PathCPData> dipped;
    ASSERT_EQ(Fit(samples, dipped), 0);
    ASSERT_EQ(dipped.GetCount(), 2);
    const BrushPressObject* profile = dipped[0].point.pressure;
    ASSERT_NE(profile, nullptr);
    ASSERT_GE(profile->GetCount(), 3);
    EXPECT_EQ(profile->points[0].position, 0.0f);
    EXPECT_EQ(profile->points[0].pressure, 1.0f);
    EXPECT_EQ(profile->points[profile->GetCount() - 1].position, 1.0f);
    float lowest = 1.0f;
    for (int i = 0; i < profile->GetCount(); i++) {
        lowest = std::min(lowest, profile->points[i].pressure);
        if (i > 0)
            EXPECT_GE(profile->points[i].position, profile->points[i - 1].position);
    }
    EXPECT_EQ(lowest, 0.5f);
    EXPECT_EQ(dipped[1].point.pressure, nullptr) << "the end point starts no segment";
}

TEST(PathFitTest, ClicksAndDotsMakeNothing)
{
    KRArray<PathCPData> points;
    std::vector<TabletStatus> five = Arc(5, 100.0, 90.0);
    EXPECT_EQ(Fit(five, points), -1);
    std::vector<TabletStatus> dot(6, Sample(5.0, 5.0));
    dot[5].x = 5.00005f;
    EXPECT_EQ(Fit(dot, points), -1);
    EXPECT_EQ(points.GetCount(), 0);
}

// Each split of the pressure simplifier and of the fit once used a level of recursion; a long
// jagged trace must fit within the stack.
TEST(PathFitTest, AFiftyThousandSampleZigzagFits)
{
    KRArray<PathCPData> points;
    std::vector<TabletStatus> samples = Jagged(50000, 99, 40.0);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i].pressure = float(0.2 + 0.8 * double(i % 97) / 96.0);
    ASSERT_EQ(Fit(samples, points), 0);
    EXPECT_GT(points.GetCount(), 1000);
}

namespace {

// A path layer on top, the tool options cleared of snapping, distinct panel colours.
class PathCreateTest : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        layer = PushPathLayer("paths");
        document.strokeLayer = 0;
        ToolOptions& o = modeToolBar.options;
        o.snapToPath = 0;
        o.snapToGrid = 0;
        o.pathConnect = 1;
        o.pathSelectDrawn = 1;
        colorWindow.colors[0] = kDrawing;
        colorWindow.colors[1] = kBackground;
        colorWindow.activeIndex = 0;
    }
    void TearDown() override
    {
        delete document.strokeSamples;
        document.strokeSamples = nullptr;
        PathTest::TearDown();
    }
    // A press at (x0, y0) of a shape tool and its release sample at (x1, y1), after enough moves.
    TabletStatus Drag(double x0, double y0, double x1, double y1, bool ctrl = false)
    {
        document.pressSample = Sample(x0, y0);
        document.moveCount = 6;
        TabletStatus release = Sample(x1, y1);
        release.ctrl = ctrl ? 1 : 0;
        return release;
    }
    PathObject* Made() { return layer->GetPathAt(layer->GetCurrentSubLayer(), true); }
    std::string MadeName()
    {
        const KRString name = Made()->GetName();
        return name.GetData() ? name.GetData() : "";
    }
    // The layer's paths as the file keeps them.
    std::vector<uint8_t> Bytes()
    {
        KRMemoryFile* file = KRCreateMemoryFile(4096);
        KRArray<int> all;
        for (int i = 0; i < layer->GetSubLayerCount(); i++)
            all.Add(i);
        EXPECT_TRUE(layer->WriteSubLayers(file, &all));
        const int64_t n = file->Tell();
        std::vector<uint8_t> out(size_t(n > 0 ? n : 0));
        file->Seek(0, 0);
        if (n > 0)
            file->Read(out.data(), int32_t(n));
        delete file;
        return out;
    }
    static std::vector<std::pair<float, float>> Positions(PathObject* path)
    {
        std::vector<std::pair<float, float>> out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out.emplace_back(path->points[i].point.x, path->points[i].point.y);
        return out;
    }

    LayerObjectPath* layer = nullptr;
};

using XY = std::vector<std::pair<float, float>>;

} // namespace

TEST_F(PathCreateTest, AFreehandTraceBecomesANamedPathWithOneEntry)
{
    document.strokeSamples = new KRHeapArray<TabletStatus>(main.heap);
    for (const TabletStatus& s : Arc(30, 15.0, 90.0)) {
        TabletStatus moved = s;
        moved.x += 10.0f;
        moved.y += 10.0f;
        document.strokeSamples->Add(moved);
    }
    ASSERT_EQ(document.CreateFreehandPath(0, false, false, false), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 1);
    EXPECT_EQ(MadeName(), "自由パス1");
    PathObject* path = Made();
    ASSERT_EQ(path->points.GetCount(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(path->points[i].point.colour, kDrawing);
        EXPECT_EQ(uint32_t(path->points[i].point.seed), document.strokeRandom);
        EXPECT_NE(path->points[i].point.brush, nullptr);
    }
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(document.editPathObject, path) << "the drawn path is selected";
    document.Undo();
    EXPECT_EQ(layer->GetSubLayerCount(), 0);
    document.Redo(false);
    EXPECT_EQ(layer->GetSubLayerCount(), 1);
}

TEST_F(PathCreateTest, ALineWithCtrlEndsOnAFifteenDegreeStep)
{
    ASSERT_EQ(document.CreateLinePath(Drag(5, 5, 35, 12, true)), 0);
    EXPECT_EQ(MadeName(), "直線パス1");
    PathObject* path = Made();
    ASSERT_EQ(path->points.GetCount(), 2);
    const PathCP& a = path->points[0].point;
    const PathCP& b = path->points[1].point;
    EXPECT_EQ(a.x, 5.0f);
    EXPECT_EQ(a.y, 5.0f);
    EXPECT_NEAR(std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi, 15.0, 1e-3);
    EXPECT_EQ(b.x, 35.0f);
    for (const PathCP* p : {&a, &b}) {
        EXPECT_EQ(p->handleMode, kPathHandleEnd);
        EXPECT_EQ(p->straight, 1);
        EXPECT_EQ(p->inX + p->inY + p->outX + p->outY, 0.0f);
    }
    // A click, and a drag back onto the press pixel, make nothing.
    TabletStatus click = Drag(5, 5, 20, 20);
    document.moveCount = 5;
    EXPECT_EQ(document.CreateLinePath(click), -1);
    EXPECT_EQ(document.CreateLinePath(Drag(5, 5, 5.9, 5.2)), -1);
    EXPECT_EQ(layer->GetSubLayerCount(), 1);
}

TEST_F(PathCreateTest, RectanglesFollowTheCentreAndCtrlRules)
{
    const struct {
        bool centre, ctrl;
        double x0, y0, x1, y1;
        XY corners;
    } rows[] = {
        {true, true, 20, 20, 26, 23, {{14, 14}, {14, 26}, {26, 26}, {26, 14}}},
        {true, false, 20, 20, 26, 23, {{14, 17}, {14, 23}, {26, 23}, {26, 17}}},
        {false, true, 10, 10, 4, 30, {{-10, 10}, {-10, 30}, {10, 30}, {10, 10}}},
        {false, false, 5, 30, 15, 20, {{5, 20}, {5, 30}, {15, 30}, {15, 20}}},
        {false, false, 5.7, 30.2, 15.9, 20.1, {{5, 20}, {5, 30}, {15, 30}, {15, 20}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x1);
        document.shapeFromCentre = row.centre ? 1 : 0;
        ASSERT_EQ(document.CreateRectanglePath(Drag(row.x0, row.y0, row.x1, row.y1, row.ctrl), false), 0);
        PathObject* path = Made();
        EXPECT_EQ(Positions(path), row.corners);
        EXPECT_TRUE(path->IsClosed());
        for (int i = 0; i < path->points.GetCount(); i++) {
            EXPECT_EQ(path->points[i].point.handleMode, kPathHandleCorner);
            EXPECT_EQ(path->points[i].point.straight, 1);
        }
    }
    EXPECT_EQ(MadeName(), "四角形パス5");
    document.shapeFromCentre = 0;
    const int before = layer->GetSubLayerCount();
    EXPECT_EQ(document.CreateRectanglePath(Drag(10, 10, 10.5, 10.5), false), 0) << "zero width and height";
    EXPECT_EQ(layer->GetSubLayerCount(), before);
}

TEST_F(PathCreateTest, PolygonsStartAtTheTopOfTheirSquare)
{
    document.polygonSides = 4;
    document.shapeFromCentre = 0;
    ASSERT_EQ(document.CreatePolygonPath(Drag(20, 20, 36, 36), false), 0);
    EXPECT_EQ(MadeName(), "多角形パス1");
    EXPECT_EQ(Positions(Made()), (XY{{28, 20}, {36, 28}, {28, 36}, {20, 28}}));
    EXPECT_TRUE(Made()->IsClosed());

    document.shapeFromCentre = 1;
    ASSERT_EQ(document.CreatePolygonPath(Drag(20, 20, 20, 10), false), 0);
    EXPECT_EQ(Positions(Made()), (XY{{20, 10}, {30, 20}, {20, 30}, {10, 20}}));
    // With Ctrl a start angle moves towards zero onto a half step: 30 degrees goes to 0 for a square
    // (steps of 90, half steps of 45), 40 degrees to 45 ... towards zero: to 0 as well.
    document.polygonSides = 4;
    const double a = 30.0 * kPi / 180.0;
    ASSERT_EQ(document.CreatePolygonPath(Drag(20, 20, 20 + 10 * std::sin(a), 20 - 10 * std::cos(a), true), false),
              0);
    EXPECT_EQ(Positions(Made()), (XY{{20, 10}, {30, 20}, {20, 30}, {10, 20}}));

    const int before = layer->GetSubLayerCount();
    EXPECT_EQ(document.CreatePolygonPath(Drag(20, 20, 20.3f, 20), false), -1) << "radius under 0.5";
    EXPECT_EQ(layer->GetSubLayerCount(), before);
}

TEST_F(PathCreateTest, EllipseHandlesRunAlongTheTangents)
{
    document.shapeFromCentre = 0;
    ASSERT_EQ(document.CreateEllipsePath(Drag(10, 10, 30, 20), false), 0);
    EXPECT_EQ(MadeName(), "円パス1");
    PathObject* path = Made();
    const double k = 0.55228474983;
    const double cx = 20.5, cy = 15.5, rx = 10.5, ry = 5.5;
    EXPECT_EQ(Positions(path), (XY{{float(cx), float(cy - ry)}, {float(cx + rx), float(cy)},
                                   {float(cx), float(cy + ry)}, {float(cx - rx), float(cy)}}));
    const PathCP& top = path->points[0].point;
    EXPECT_EQ(top.inX, float(cx - rx * k)) << "the top's in-handle points left";
    EXPECT_EQ(top.inY, float(cy - ry));
    EXPECT_EQ(top.outX, float(cx + rx * k));
    const PathCP& right = path->points[1].point;
    EXPECT_EQ(right.inY, float(cy - ry * k)) << "the right point's in-handle points up";
    EXPECT_EQ(right.outY, float(cy + ry * k));
    const PathCP& bottom = path->points[2].point;
    EXPECT_EQ(bottom.inX, float(cx + rx * k));
    const PathCP& left = path->points[3].point;
    EXPECT_EQ(left.inY, float(cy + ry * k));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(path->points[i].point.handleMode, kPathHandleSymmetric);
        EXPECT_EQ(path->points[i].point.straight, 0);
    }
    EXPECT_TRUE(path->IsClosed());

    // A circle from the centre with Ctrl takes the larger axis.
    document.shapeFromCentre = 1;
    ASSERT_EQ(document.CreateEllipsePath(Drag(20, 20, 24, 28, true), false), 0);
    EXPECT_EQ(Positions(Made()), (XY{{20, 12}, {28, 20}, {20, 28}, {12, 20}}));

    const int before = layer->GetSubLayerCount();
    EXPECT_EQ(document.CreateEllipsePath(Drag(10, 10, 10.4f, 20), false), -1) << "an axis under 1";
    EXPECT_EQ(layer->GetSubLayerCount(), before);
}

TEST_F(PathCreateTest, FilledShapesTakeTheFillKindsColours)
{
    const struct {
        int kind;
        int fillMode;
        uint32_t stroke, fill;
        bool brush;
    } rows[] = {
        {0, kPathFillColour, kBackground, kDrawing, false},
        {1, kPathFillColour, kDrawing, kBackground, false},
        {2, kPathFillBrush, kBackground, kDrawing, true},
        {3, kPathFillBrush, kDrawing, kBackground, true},
    };
    modeToolBar.options.pathFillArea = 3;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        modeToolBar.options.pathFillColor = row.kind;
        ASSERT_EQ(document.CreateRectanglePath(Drag(5, 5, 30, 30), true), 0);
        PathObject* path = Made();
        EXPECT_EQ(path->fillMode, row.fillMode);
        EXPECT_EQ(path->fillColor, row.fill);
        EXPECT_EQ(path->fillArea, 3);
        EXPECT_EQ(path->points[0].point.colour, row.stroke);
        EXPECT_EQ(uint32_t(path->fillSeed), uint32_t(path->points[0].point.seed));
        EXPECT_EQ(path->fillBrush != nullptr, row.brush);
    }
    // Unfilled: no fill, the drawing colour.
    ASSERT_EQ(document.CreateEllipsePath(Drag(5, 5, 30, 30), false), 0);
    EXPECT_EQ(Made()->fillMode, kPathFillNone);
    EXPECT_EQ(Made()->points[0].point.colour, kDrawing);
}

namespace {

// An open path of four curved points whose last point lies at (x, y) relative to its first.
PathObject* OpenPath(DocumentWindow& d, float firstX, float lastX, float lastY)
{
    auto* path = new PathObject(&d, "drawn", 40, 40);
    const float xs[4] = {firstX, 20, 25, lastX};
    const float ys[4] = {10, 2, 30, lastY};
    for (int i = 0; i < 4; i++) {
        PathCPData data;
        data.point.x = xs[i];
        data.point.y = ys[i];
        data.point.inX = xs[i] - 2;
        data.point.inY = ys[i] + 1;
        data.point.outX = xs[i] + 2;
        data.point.outY = ys[i] - 1;
        data.point.handleMode = i == 0 || i == 3 ? kPathHandleEnd : kPathHandleCorner;
        path->points.Add(data);
    }
    path->AddRef();
    return path;
}

} // namespace

// Ends within 3 whole pixels (dx^2 + dy^2 <= 9 after truncation) close the path: the last point goes
// and point 0 takes its incoming handle as a corner.
TEST_F(PathCreateTest, EndsWithinThreePixelsClose)
{
    const struct {
        float firstX, lastX, lastY;
        bool closes;
    } rows[] = {
        {10, 13, 10, true}, {10, 12, 12, true}, {10, 13, 11, false}, {10.2f, 13.9f, 10.5f, true}, {10, 14, 10, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lastX);
        PathObject* path = OpenPath(document, row.firstX, row.lastX, row.lastY);
        ASSERT_EQ(document.AddNewPath(0, path, true, false, false, false), 0);
        EXPECT_EQ(path->IsClosed(), row.closes);
        EXPECT_EQ(path->points.GetCount(), row.closes ? 3 : 4);
        if (row.closes) {
            EXPECT_EQ(path->points[0].point.handleMode, kPathHandleCorner);
            EXPECT_EQ(path->points[0].point.inX, row.lastX - 2);
            EXPECT_EQ(path->points[0].point.inY, row.lastY + 1);
            EXPECT_EQ(path->points[0].point.x, row.firstX);
        }
        path->Release();
    }
    // Without end snapping the ends are left apart.
    PathObject* path = OpenPath(document, 10, 12, 10);
    ASSERT_EQ(document.AddNewPath(0, path, false, false, false, false), 0);
    EXPECT_FALSE(path->IsClosed());
    path->Release();
}

// A line from the end of one open path (the press snapped there) to the end of another (Shift on
// its point) joins all three in one entry; one undo gives both paths back.
TEST_F(PathCreateTest, ALineBetweenTwoOpenEndsJoinsAllThree)
{
    AddPath(0, {{5, 5}, {15, 5}}, 0xFF0000FF);
    AddPath(0, {{5, 30}, {15, 30}}, 0xFF00FF00);
    layer->SetCurrentSubLayer(-1);
    modeToolBar.options.snapToPath = 1;
    const std::vector<uint8_t> before = Bytes();
    document.snapEndIndex = PathLayerIndex(0, 0, 1);
    TabletStatus release = Drag(15, 5, 15, 30);
    release.shift = 1;
    ASSERT_EQ(document.CreateLinePath(release), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 1);
    PathObject* joined = layer->GetPathAt(0, true);
    EXPECT_EQ(Positions(joined), (XY{{5, 30}, {15, 30}, {15, 5}, {5, 5}}));
    EXPECT_EQ(joined->points[0].point.handleMode, kPathHandleEnd);
    EXPECT_EQ(joined->points[1].point.handleMode, kPathHandleCorner);
    EXPECT_EQ(joined->points[2].point.handleMode, kPathHandleCorner);
    EXPECT_EQ(joined->points[3].point.handleMode, kPathHandleEnd);
    EXPECT_EQ(layer->pointCount, 4);
    ASSERT_EQ(document.history.GetCount(), 1);
    const std::vector<uint8_t> after = Bytes();

    document.Undo();
    EXPECT_EQ(layer->GetSubLayerCount(), 2);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(layer->pointCount, 4);
    document.Redo(false);
    EXPECT_EQ(Bytes(), after);
    document.Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PathCreateTest, ALineBackToItsOwnPathsOtherEndClosesIt)
{
    AddPath(0, {{5, 5}, {15, 5}, {15, 15}}, 0xFF0000FF);
    modeToolBar.options.snapToPath = 1;
    const std::vector<uint8_t> before = Bytes();
    document.snapEndIndex = PathLayerIndex(0, 0, 2);
    TabletStatus release = Drag(15, 15, 5, 5);
    release.shift = 1;
    ASSERT_EQ(document.CreateLinePath(release), 0);
    ASSERT_EQ(layer->GetSubLayerCount(), 1);
    PathObject* closed = layer->GetPathAt(0, true);
    EXPECT_TRUE(closed->IsClosed());
    EXPECT_EQ(Positions(closed), (XY{{5, 5}, {15, 5}, {15, 15}}));
    EXPECT_EQ(closed->points[0].point.handleMode, kPathHandleCorner);
    ASSERT_EQ(document.history.GetCount(), 1);
    document.Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PathCreateTest, JoinPathsKeepsDirectionsAndMakesTheJunctionACorner)
{
    const struct {
        int pointA, pointC;
        XY expected;
    } rows[] = {
        {1, 0, {{0, 0}, {10, 0}, {20, 0}, {30, 5}}},
        {1, 2, {{0, 0}, {10, 0}, {20, 0}, {30, 5}}},
        {0, 0, {{0, 0}, {10, 0}, {20, 0}, {30, 5}}},
        {0, 2, {{0, 0}, {10, 0}, {20, 0}, {30, 5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.pointA) + "-" + std::to_string(row.pointC));
        while (layer->GetSubLayerCount() > 0)
            layer->RemoveSubLayer(0);
        // A runs towards C's start for the first row; the others join other ends.
        const bool aForward = row.pointA == 1;
        PathObject* a = aForward ? AddPath(0, {{0, 0}, {10, 0}}, 1, false, false)
                                 : AddPath(0, {{10, 0}, {0, 0}}, 1, false, false);
        PathObject* c = row.pointC == 0 ? AddPath(0, {{10, 0}, {20, 0}, {30, 5}}, 2, false, false)
                                        : AddPath(0, {{30, 5}, {20, 0}, {10, 0}}, 2, false, false);
        a->points[row.pointA].point.inTaperShape = 1;
        a->points[row.pointA].point.outTaperShape = 2;
        const float aIn[2] = {a->points[row.pointA].point.inX, a->points[row.pointA].point.inY};
        const float aOut[2] = {a->points[row.pointA].point.outX, a->points[row.pointA].point.outY};
        PathLayerIndex joined;
        ASSERT_EQ(document.JoinPaths(0, 0, row.pointA, 1, row.pointC, nullptr, true, false, &joined), 0);
        ASSERT_EQ(layer->GetSubLayerCount(), 1);
        PathObject* path = layer->GetPathAt(0, true);
        XY positions = Positions(path);
        // C's direction is kept; the expected rows list C forwards, so a C drawn backwards comes reversed.
        if (row.pointC != 0)
            positions = XY(positions.rbegin(), positions.rend());
        EXPECT_EQ(positions, row.expected);
        const int junction = row.pointC == 0 ? 1 : 2;
        const PathCP& j = path->points[junction].point;
        EXPECT_EQ(j.handleMode, kPathHandleCorner);
        const bool reversed = (row.pointA == 0) == (row.pointC == 0);
        if (row.pointC == 0) {
            EXPECT_EQ(j.inX, reversed ? aOut[0] : aIn[0]);
            EXPECT_EQ(j.inY, reversed ? aOut[1] : aIn[1]);
            EXPECT_EQ(j.inTaperShape, reversed ? 2 : 1);
        } else {
            EXPECT_EQ(j.outX, reversed ? aIn[0] : aOut[0]);
            EXPECT_EQ(j.outTaperShape, reversed ? 1 : 2);
        }
        EXPECT_EQ(joined.subLayer, 0);
        EXPECT_EQ(joined.point, row.pointC == 0 ? 0 : 3);
        EXPECT_EQ(path->points[0].point.handleMode, kPathHandleEnd);
        EXPECT_EQ(path->points[3].point.handleMode, kPathHandleEnd);
        EXPECT_EQ(layer->pointCount, 4);
    }
    // A reversed copy swaps the handles of A's points.
    while (layer->GetSubLayerCount() > 0)
        layer->RemoveSubLayer(0);
    PathObject* a = AddPath(0, {{0, 0}, {5, 9}, {10, 0}}, 1, false, false);
    AddPath(0, {{10, 0}, {20, 0}}, 2, false, false);
    const PathCP& middle = a->points[1].point;
    const float in[2] = {middle.inX, middle.inY}, out[2] = {middle.outX, middle.outY};
    ASSERT_EQ(document.JoinPaths(0, 0, 0, 1, 0, nullptr, true, false, nullptr), 0);
    const PathCP& turned = layer->GetPathAt(0, true)->points[1].point;
    EXPECT_EQ(turned.inX, out[0]);
    EXPECT_EQ(turned.inY, out[1]);
    EXPECT_EQ(turned.outX, in[0]);
    EXPECT_EQ(turned.outY, in[1]);

    // A one-point path cannot be joined.
    AddPath(0, {{30, 30}}, 3);
    EXPECT_EQ(document.JoinPaths(0, 1, 0, 0, 0, nullptr, true, false, nullptr), -1);
    EXPECT_EQ(layer->GetSubLayerCount(), 2);
}

TEST_F(PathCreateTest, SnappingPointsOnlyOnASegmentTakesTheNearerEnd)
{
    AddPath(0, {{0, 20}, {30, 20}}, 1);
    const struct {
        float x;
        XY expected;
    } rows[] = {{15, {{30, 20}}}, {14, {{0, 20}}}, {16, {{30, 20}}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        PathObject* q = AddPath(0, {{row.x, 20}, {row.x, 35}}, 2);
        ASSERT_EQ(document.SnapPathPoint(0, 1, 0, true, true, false), 0);
        EXPECT_EQ(Positions(q)[0], row.expected[0]);
        layer->RemoveSubLayer(1);
    }
    // Onto the place itself without points-only; nothing under it: nothing moved.
    PathObject* q = AddPath(0, {{14, 20.4f}, {14, 35}}, 2);
    ASSERT_EQ(document.SnapPathPoint(0, 1, 0, true, false, false), 0);
    EXPECT_EQ(q->points[0].point.x, 14.0f);
    EXPECT_EQ(q->points[0].point.y, 20.0f);
    EXPECT_EQ(document.SnapPathPoint(0, 1, 1, true, false, false), -1);
}

namespace {

// An open path whose middle point's handles deviate by degrees from a straight line: the in-handle
// points left, the out-handle is turned down by the angle; both neighbours' segments are curved.
PathObject* Corner(DocumentWindow& d, LayerObjectPath* layer, double degrees, double reach)
{
    auto* path = new PathObject(&d, "corner", 40, 40);
    const double a = degrees * kPi / 180.0;
    const float points[3][6] = {
        {float(20 - reach), 30, 0, 0, float(20 - reach + 3), 25},
        {20, 20, 10, 20, float(20 + 10 * std::cos(a)), float(20 + 10 * std::sin(a))},
        {float(20 + reach), 30, float(20 + reach - 3), 25, 0, 0},
    };
    for (int i = 0; i < 3; i++) {
        PathCPData data;
        PathCP& p = data.point;
        p.x = points[i][0], p.y = points[i][1], p.inX = points[i][2], p.inY = points[i][3];
        p.outX = points[i][4], p.outY = points[i][5];
        p.handleMode = i == 1 ? kPathHandleCorner : kPathHandleEnd;
        data.dirty = 1;
        path->points.Add(data);
    }
    layer->InsertSubLayer(layer->GetSubLayerCount(), path);
    return path;
}

} // namespace

TEST_F(PathCreateTest, CornersUnderThirtyDegreesBecomeSmooth)
{
    PathObject* path = Corner(document, layer, 20.0, 15.0);
    const float prevOut[2] = {path->points[0].point.outX, path->points[0].point.outY};
    ASSERT_EQ(document.SmoothPathCorners(0, 0), 0);
    const PathCP& k = path->points[1].point;
    EXPECT_EQ(k.handleMode, kPathHandleSmooth);
    // In line on the mean direction (10 degrees below the horizontal), the lengths refitted.
    const double ix = k.inX - 20.0, iy = k.inY - 20.0, ox = k.outX - 20.0, oy = k.outY - 20.0;
    EXPECT_NEAR(std::atan2(-iy, -ix) * 180.0 / kPi, 10.0, 1e-3);
    EXPECT_NEAR(std::atan2(oy, ox) * 180.0 / kPi, 10.0, 1e-3);
    // The neighbour's handle facing the corner keeps its direction and takes a new length.
    const PathCP& prev = path->points[0].point;
    const double px = prev.outX - prev.x, py = prev.outY - prev.y;
    const double qx = prevOut[0] - prev.x, qy = prevOut[1] - prev.y;
    EXPECT_NEAR(px * qy - py * qx, 0.0, 1e-3);
    EXPECT_EQ(path->points[0].point.handleMode, kPathHandleEnd) << "open ends are never smoothed";
    EXPECT_EQ(path->points[0].dirty, 1);

    // At 30 degrees or more nothing changes.
    for (const double degrees : {30.0, 31.0}) {
        SCOPED_TRACE(degrees);
        PathObject* kept = Corner(document, layer, degrees, 15.0);
        // The out-handle as single precision holds it, nudged down until the angle measured as the
        // smoothing measures it is not below 30 degrees.
        PathCP& k = kept->points[1].point;
        auto angle = [&] {
            const double wx = 20.0 - double(k.outX), wy = 20.0 - double(k.outY);
            const double w = std::hypot(wx, wy);
            return std::acos(-wx / w);
        };
        while (angle() < 0.5235987755982988)
            k.outY = std::nextafter(k.outY, 100.0f);
        ASSERT_LT(angle(), (degrees + 0.001) * kPi / 180.0);
        EXPECT_EQ(document.SmoothPathCorners(0, layer->GetSubLayerCount() - 1), -1);
        EXPECT_EQ(kept->points[1].point.handleMode, kPathHandleCorner);
    }
}

// When a neighbouring segment cannot follow its old curve with the new tangents (a long S), the
// corner and the handles facing it stay as they were.
TEST_F(PathCreateTest, AFailedRefitLeavesTheCornerAlone)
{
    PathObject* path = Corner(document, layer, 25.0, 15.0);
    path->points[0].point.x = -100.0f;
    path->points[0].point.y = 20.0f;
    path->points[0].point.outX = -100.0f;
    path->points[0].point.outY = 400.0f;
    path->points[1].point.inX = -300.0f;
    path->points[1].point.inY = 20.0f;
    KRArray<PathCPData> before = path->points;
    EXPECT_EQ(document.SmoothPathCorners(0, 0), -1);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(path->points[i].point.IsEqual(before[i].point));
        EXPECT_EQ(path->points[i].point.handleMode, before[i].point.handleMode);
    }
}

// A drawing that fails after the path went in once left it there with no undo entry; now the
// insertion is taken back and the failure returned (10, the user's undo, as nothing made).
TEST_F(PathCreateTest, AFailedRenderTakesTheNewPathBack)
{
    for (const int failure : {2, 10}) {
        SCOPED_TRACE(failure);
        const std::vector<KRPixel64> composite = Composite();
        document.renderFailure = failure;
        EXPECT_EQ(document.CreateRectanglePath(Drag(5, 5, 30, 30), false), failure == 10 ? -1 : failure);
        document.renderFailure = 0;
        EXPECT_EQ(layer->GetSubLayerCount(), 0);
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_TRUE(Same(Composite(), composite));
    }
}

// A join whose drawing fails has exchanged the paths already: its steps stay in the caller's entry
// (undoing it gives both paths back), and without an entry both are put back at once.
TEST_F(PathCreateTest, AJoinWhoseRenderFailsKeepsItsSteps)
{
    AddPath(0, {{0, 0}, {10, 0}}, 1);
    AddPath(0, {{10, 0}, {20, 0}}, 2);
    const std::vector<uint8_t> before = Bytes();
    document.renderFailure = 2;
    auto* entry = new KRHistoryData();
    EXPECT_EQ(document.JoinPaths(0, 0, 1, 1, 0, entry, true, false, nullptr), 2);
    EXPECT_EQ(layer->GetSubLayerCount(), 1);
    EXPECT_EQ(entry->undoSteps.GetCount(), 2);
    EXPECT_EQ(entry->redoSteps.GetCount(), 2);
    document.renderFailure = 0;
    EXPECT_TRUE(document.UndoHistoryData(entry));
    delete entry;
    EXPECT_EQ(Bytes(), before);

    document.renderFailure = 2;
    EXPECT_EQ(document.JoinPaths(0, 0, 1, 1, 0, nullptr, true, false, nullptr), 2);
    document.renderFailure = 0;
    EXPECT_EQ(layer->GetSubLayerCount(), 2);
    EXPECT_EQ(Bytes(), before);
}

// Closing removes the last point before it rewrites point 0; when that second step failed the last
// point was lost. Now both come back and nothing is recorded.
TEST_F(PathCreateTest, AClosingThatFailsPutsTheLastPointBack)
{
    PathObject* path = AddPath(0, {{5, 5}, {30, 5}, {30, 30}, {6, 6}}, 1, false, false);
    const std::vector<uint8_t> before = Bytes();
    const KRArray<PathCPData> points = path->points;
    auto* entry = new KRHistoryData();
    document.renderFailure = 2;
    EXPECT_EQ(document.ClosePathEnds(0, 0, false, entry), 2);
    document.renderFailure = 0;
    EXPECT_EQ(entry->undoSteps.GetCount() + entry->redoSteps.GetCount(), 0);
    delete entry;
    ASSERT_EQ(path->points.GetCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(path->points[i].point.IsEqual(points[i].point)) << i;
        EXPECT_EQ(path->points[i].point.handleMode, points[i].point.handleMode) << i;
    }
    EXPECT_EQ(layer->pointCount, 4);
    document.RenderPath(0, 0, 0, nullptr, 0);
    EXPECT_EQ(Bytes(), before);

    // And when it works: three points, point 0 at the last one's place with its in-handle.
    entry = new KRHistoryData();
    const float lastIn[2] = {path->points[3].point.inX, path->points[3].point.inY};
    ASSERT_EQ(document.ClosePathEnds(0, 0, false, entry), 0);
    EXPECT_EQ(Positions(path), (XY{{6, 6}, {30, 5}, {30, 30}}));
    EXPECT_EQ(path->points[0].point.inX, lastIn[0]);
    EXPECT_EQ(path->points[0].point.inY, lastIn[1]);
    EXPECT_EQ(path->points[0].point.handleMode, kPathHandleCorner);
    EXPECT_TRUE(document.UndoHistoryData(entry));
    delete entry;
    EXPECT_EQ(Bytes(), before);
}
