#include <cmath>
#include <vector>

#include "PathRenderTestSupport.h"
#include "app/document/BrushPressObject.h"
#include "app/document/LayerObjectDraw.h"

namespace {

using PathStrokeTest = PathRenderTest;

constexpr uint16_t kFull = 65280;

// The stroke's pressure and colour at t of a segment between two points, as the engine asks them.
struct Segment {
    PathCPData start;
    PathCPData end;
};

TEST_F(PathStrokeTest, PressureFollowsTheTaperTablesOfBothEndsAndTheProfile)
{
    struct Row {
        const char* name;
        uint8_t nextShape, nextRange; // the start point's side towards the end point
        uint8_t previousShape, previousRange; // the end point's side towards the start point
        bool halfProfile;
        double t;
        double expected;
    };
    const Row rows[] = {
        {"sharp, tip only, at the tip", 3, 0, 0, 0, false, 0.0, 0.0},
        {"sharp, tip only, at 0.1", 3, 0, 0, 0, false, 0.1, std::pow(0.4, 0.75)},
        {"sharp, tip only, where it ends", 3, 0, 0, 0, false, 0.25, 1.0},
        {"sharp, tip only, beyond", 3, 0, 0, 0, false, 0.6, 1.0},
        {"sharp, whole segment", 3, 2, 0, 0, false, 0.3, std::pow(0.3, 0.75)},
        {"rounded, from the middle", 1, 1, 0, 0, false, 0.2, std::pow(0.4, 0.25)},
        {"thin, from the middle, at its end", 2, 1, 0, 0, false, 0.5, 1.0},
        {"the end's side multiplies in", 3, 2, 2, 1, false, 0.9, std::pow(0.9, 0.75) * std::pow(0.2, 0.5)},
        {"the end's side alone", 0, 0, 3, 0, false, 0.95, std::pow(0.2, 0.75)},
        {"the profile multiplies in", 3, 2, 0, 0, true, 0.5, 0.5 * std::pow(0.5, 0.75)},
        {"no taper, no profile", 0, 0, 0, 0, false, 0.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Segment s;
        s.start.point.outTaperShape = row.nextShape;
        s.start.point.outTaperRange = row.nextRange;
        s.end.point.inTaperShape = row.previousShape;
        s.end.point.inTaperRange = row.previousRange;
        if (row.halfProfile) {
            auto* profile = new BrushPressObject(2);
            profile->points[0] = BrushPressData(0.0f, 0.5f);
            profile->points[1] = BrushPressData(1.0f, 0.5f);
            s.start.point.SetPressure(profile);
        }
        // The tapers of the other sides belong to the neighbouring segments.
        s.start.point.inTaperShape = 3;
        s.end.point.outTaperShape = 3;
        document.strokeStartPoint = &s.start;
        document.strokeEndPoint = &s.end;
        EXPECT_FLOAT_EQ(document.GetPathPressure(row.t), float(row.expected));
    }
    document.strokeStartPoint = document.strokeEndPoint = nullptr;
}

TEST_F(PathStrokeTest, ColourBlendsEachChannelRoundingHalfUp)
{
    struct Row {
        uint32_t start, end;
        double t;
        uint32_t expected;
    };
    const Row rows[] = {
        {0xFF000000, 0xFF0000FF, 0.5, 0xFF000080}, // 127.5 + 0.5
        {0xFF000000, 0xFF0000FF, 0.0, 0xFF000000},
        {0xFF000000, 0xFF0000FF, 1.0, 0xFF0000FF},
        {0x00FF0000, 0xFF000000, 0.25, 0x40BF0000}, // alpha 64.25, red 191.75
        {0x80102030, 0x80102030, 0.7, 0x80102030},
    };
    for (const Row& row : rows) {
        Segment s;
        s.start.point.colour = row.start;
        s.end.point.colour = row.end;
        document.strokeStartPoint = &s.start;
        document.strokeEndPoint = &s.end;
        EXPECT_EQ(document.GetPathColor(row.t), row.expected) << std::hex << row.start << " " << row.end;
    }
    document.strokeStartPoint = document.strokeEndPoint = nullptr;
}

// Every dab of a straight segment takes its colour at its own place, so the ramp runs along the whole
// segment; a curved one changes colour from flattened point to flattened point.
TEST_F(PathStrokeTest, ColourRampsAlongStraightAndCurvedSegments)
{
    for (bool curved : {false, true}) {
        SCOPED_TRACE(curved ? "curved" : "straight");
        PathBrushObject* brush = Brush(3.0f);
        PathObject* path = AddPath({{8, 32, 0xFF000000}, {56, 32, 0xFF0000FF}}, brush, false, curved);
        ASSERT_EQ(Render(path), 0);
        const std::vector<KRPixel64> pixels = Pixels(path);
        // The first opaque pixel of every eighth column, from the top.
        int previousBlue = -1, painted = 0;
        for (int x = 12; x <= 52; x += 8) {
            int blue = -1;
            for (int y = 0; y < kSide && blue < 0; y++)
                if (At(pixels, x, y).a == kFull)
                    blue = At(pixels, x, y).b;
            if (blue < 0)
                continue;
            painted++;
            EXPECT_GT(blue, previousBlue) << "x " << x;
            previousBlue = blue;
        }
        EXPECT_EQ(painted, 6);
        EXPECT_LT(At(pixels, 8, 32).b, 0x1000) << "black at the start";
        EXPECT_GT(At(pixels, 55, 32).b, 0xE000) << "blue at the end";
        layer->RemoveSubLayer(IndexOf(path));
    }
}

// The brush's jitter draws from the segment's own seed, so neither the shared generator nor another
// path drawn in between changes a single byte.
TEST_F(PathStrokeTest, RenderingAgainGivesTheSamePixels)
{
    PathBrushObject* brush = Brush(7.0f, 80, true);
    brush->sizeJitter = 60;
    brush->angleJitter = 40;
    PathObject* path = AddPath({{10, 10}, {50, 14}, {40, 50}, {12, 40}}, brush, true, true);
    path->fillMode = kPathFillColour;
    path->fillArea = 1;
    path->fillColor = 0xFF20A040;
    PathObject* other = AddPath({{5, 5}, {60, 60}}, brush, false);
    ASSERT_EQ(Render(path), 0);
    const std::vector<KRPixel64> first = Pixels(path);
    main.randomState = 0xDEADBEEF;
    ASSERT_EQ(Render(other), 0);
    document.strokeRandom = 77;
    ASSERT_EQ(Render(path), 0);
    EXPECT_TRUE(Same(Pixels(path), first));
    int painted = 0;
    for (const KRPixel64& p : first)
        painted += p.a != 0;
    EXPECT_GT(painted, 500);
}

// A hidden segment ends the stroke: the segments after it start a new stroke at their first point, so
// the path draws exactly as its two visible parts drawn as paths of their own.
TEST_F(PathStrokeTest, AHiddenSegmentSplitsThePathIntoTwoStrokes)
{
    PathBrushObject* brush = Brush(5.0f, 100, true);
    brush->interval = 90; // dabs far apart, so that where each stroke starts shows
    brush->pressureSize = 1;
    PathObject* whole = AddPath({{6, 10}, {30, 10}, {57, 10}, {57, 50}, {30, 50}, {8, 50}}, brush, false);
    whole->points[2].point.hidden = 1;
    PathObject* top = AddPath({{6, 10}, {30, 10}, {57, 10}}, brush, false);
    PathObject* bottom = AddPath({{57, 50}, {30, 50}, {8, 50}}, brush, false);
    // Each segment starts thin: a stroke that went on across the hidden one would not.
    for (PathObject* path : {whole, top, bottom})
        for (int i = 0; i < path->points.GetCount(); i++)
            path->points[i].point.outTaperShape = 3;
    ASSERT_EQ(Render(whole), 0);
    ASSERT_EQ(Render(top), 0);
    ASSERT_EQ(Render(bottom), 0);
    const std::vector<KRPixel64> w = Pixels(whole), t = Pixels(top), b = Pixels(bottom);
    int painted = 0;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            const KRPixel64& expected = y < 32 ? At(t, x, y) : At(b, x, y);
            ASSERT_EQ(std::memcmp(&At(w, x, y), &expected, sizeof(KRPixel64)), 0) << x << "," << y;
            painted += expected.a != 0;
        }
    }
    EXPECT_GT(painted, 50);
    // The hidden segment itself draws nothing.
    for (int y = 16; y < 44; y++)
        EXPECT_EQ(At(w, 57, y).a, 0) << y;
}

TEST_F(PathStrokeTest, ASinglePointStillShowsItsDab)
{
    PathBrushObject* brush = Brush(6.0f);
    PathObject* path = AddPath({{30, 30}}, brush, true);
    ASSERT_EQ(Render(path), 0);
    const std::vector<KRPixel64> pixels = Pixels(path);
    EXPECT_EQ(At(pixels, 30, 30).a, kFull);
    EXPECT_EQ(At(pixels, 40, 30).a, 0);
}

// What RenderPath refuses leaves every pixel alone: no path layer, a rasterised one, a sub-layer
// that is no path or is missing, and a brush stroke that is still drawing.
TEST_F(PathStrokeTest, RenderPathRefusesWhatIsNoLivePath)
{
    PathBrushObject* brush = Brush(4.0f);
    PathObject* path = AddPath({{10, 10}, {50, 10}}, brush, false);
    auto* raster = new LayerObjectDraw(&document, "raster", kSide, kSide);
    layer->InsertSubLayer(layer->GetSubLayerCount(), raster);
    auto* plain = new LayerObjectDraw(&document, "plain", kSide, kSide);
    plain->AddRef();
    document.layers.Add(plain);
    struct Row {
        const char* name;
        int layer, subLayer;
        int toolMode;
        bool rasterised;
    };
    const Row rows[] = {
        {"layer past the end", 5, 0, -1, false},      {"a raster layer", 1, 0, -1, false},
        {"a rasterised path layer", 0, 0, -1, true}, {"sub-layer past the end", 0, 9, -1, false},
        {"a raster sub-layer", 0, 1, -1, false},     {"a brush stroke draws", 0, 0, 0, false},
        {"an effect stroke draws", 0, 0, 9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.toolMode = row.toolMode;
        layer->rasterised = row.rasterised;
        EXPECT_EQ(document.RenderPath(row.layer, row.subLayer, 1, nullptr, 0), -1);
        EXPECT_TRUE(Same(Pixels(path), std::vector<KRPixel64>(kSide * kSide)));
    }
    document.toolMode = -1;
    layer->rasterised = 0;
    // The current layer's current sub-layer stands for -1.
    layer->SetCurrentSubLayer(0);
    EXPECT_EQ(document.RenderPath(-1, -1, 1, nullptr, 0), 0);
    EXPECT_EQ(At(Pixels(path), 30, 10).a, kFull);
}

// A caller that does not ask for the geometry to be rebuilt still gets the moved points drawn where
// they are now, never the polyline of where they were.
TEST_F(PathStrokeTest, MovedPointsAreFlattenedAgainWithoutTheRebuildFlag)
{
    PathObject* path = AddPath({{10, 10}, {50, 10}}, Brush(4.0f), false);
    path->points[1].point.y = path->points[1].point.inY = path->points[1].point.outY = 50.0f;
    path->points[1].dirty = 1;
    ASSERT_EQ(document.RenderPath(0, IndexOf(path), 0, nullptr, 0), 0);
    const std::vector<KRPixel64> pixels = Pixels(path);
    EXPECT_EQ(At(pixels, 30, 30).a, kFull);
    EXPECT_EQ(At(pixels, 40, 10).a, 0);
}

// A path's rendering replaces its pixels whole: a path that keeps its opacity protected (as a file may
// give it) is drawn again all the same, not limited to the pixels of its cleared last rendering.
TEST_F(PathStrokeTest, AProtectedPathIsDrawnAgainWhole)
{
    PathObject* path = AddPath({{10, 10}, {50, 10}}, Brush(4.0f), false);
    path->protectOpacity = 1;
    ASSERT_EQ(Render(path), 0);
    ASSERT_EQ(Render(path), 0);
    EXPECT_EQ(At(Pixels(path), 30, 10).a, kFull);
}

// The redraw takes in the canvas pixels a view below 100 % may show beyond the drawn ones: 199 / zoom
// more on each side. It is seen in the composite, which the merge brings up to date over it.
TEST_F(PathStrokeTest, BelowFullZoomTheRedrawGrowsByTheZoomMargin)
{
    for (int zoom : {100, 50}) {
        SCOPED_TRACE(zoom);
        PathBrushObject* brush = Brush(2.0f);
        PathObject* path = AddPath({{20, 20}, {40, 40}}, brush, false);
        LayerObjectDraw* below = PushLayer(document, VMRect(0, 0, kSide, kSide), 0xFF0000FF);
        document.layers.RemoveAt(0, 1);
        document.layers.Add(below);
        document.RecompositeAll();
        // Changed under the composite's back: only what the redraw recomposites shows it.
        below->ClearRect(VMRect(0, 0, kSide, kSide), 0xFF00FF00);
        document.zoom = zoom;
        ASSERT_EQ(Render(path), 0);
        const VMRect drawn = document.strokeRect;
        const int margin = zoom == 50 ? 3 : 0;
        // The corners away from the diagonal stroke show the layer below.
        auto green = [&](int x, int y) { return document.composite[y * kSide + x].g == kFull; };
        EXPECT_TRUE(green(drawn.right - 1 + margin, drawn.top - margin));
        EXPECT_FALSE(green(drawn.right + margin, drawn.top));
        EXPECT_TRUE(green(drawn.left - margin, drawn.bottom - 1 + margin));
        EXPECT_FALSE(green(drawn.left - margin - 1, drawn.bottom - 1));
        layer->RemoveSubLayer(IndexOf(path));
        document.layers.RemoveAt(1, 1);
        below->Release();
    }
}

// A merge that fails comes back as it is, and neither the composite nor the panels hear of it.
TEST_F(PathStrokeTest, AFailedMergeIsReturnedAndNothingIsRefreshed)
{
    PathBrushObject* brush = Brush(4.0f);
    PathObject* path = AddPath({{10, 10}, {50, 40}}, brush, false);
    document.RecompositeAll();
    const std::vector<KRPixel64> composite(document.composite, document.composite + kSide * kSide);
    layerDialog.rowCalls.clear();
    preview.calls.clear();
    LimitHeapTo(0);
    EXPECT_EQ(Render(path), 2);
    EXPECT_TRUE(document.strokeRect.IsSet()) << "drawn, then refused by the merge";
    EXPECT_TRUE(Same(std::vector<KRPixel64>(document.composite, document.composite + kSide * kSide), composite));
    EXPECT_TRUE(layerDialog.rowCalls.empty());
    EXPECT_TRUE(preview.calls.empty());
    EXPECT_TRUE(Same(Pixels(path), std::vector<KRPixel64>(kSide * kSide)));
}

} // namespace
