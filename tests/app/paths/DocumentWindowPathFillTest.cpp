#include <vector>

#include "PathRenderTestSupport.h"
#include "document/BrushTestSupport.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

using PathFillTest = PathRenderTest;

constexpr uint16_t kFull = 65280;
constexpr uint16_t kHalf = 32640;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

struct Sample {
    uint16_t red;
    uint16_t alpha;
};

// The areas measured against a half-transparent black stroke of 6 pixels, at a pixel the stroke
// covers just outside the outline and one just inside it. Inside the path the fill is whole; the
// stroke stays in front of it.
TEST_F(PathFillTest, TheAreasShapeTheFillByTheStrokes)
{
    struct Row {
        const char* name;
        int area;
        int density;
        Sample outside; // (14, 32)
        Sample inside;  // (17, 32)
    };
    const Row rows[] = {
        {"inside the path: no stroke", 0, 50, {0, 0}, {kFull, kFull}},
        {"inside the brush: the stroke's share taken out", 1, 50, {0, kHalf}, {0, kHalf}},
        {"middle of the brush: as scanned", 2, 50, {0, kHalf}, {kHalf, kFull}},
        {"outside the brush: the stroke's share added", 3, 50, {kHalf, kFull}, {kHalf, kFull}},
        {"mask inside: only the fill, taken out", 4, 50, {0, 0}, {0, 0}},
        {"mask outside: only the fill, added", 5, 50, {kFull, kFull}, {kFull, kFull}},
        {"an opaque stroke keeps its colour", 2, 100, {0, kFull}, {0, kFull}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathBrushObject* brush = Brush(6.0f, row.density);
        PathObject* path = AddPath({{16, 16}, {48, 16}, {48, 48}, {16, 48}}, brush, true);
        path->fillMode = kPathFillColour;
        path->fillArea = row.area;
        path->fillColor = kRed;
        ASSERT_EQ(Render(path), 0);
        const std::vector<KRPixel64> pixels = Pixels(path);
        const KRPixel64& outside = At(pixels, 14, 32);
        const KRPixel64& inside = At(pixels, 17, 32);
        EXPECT_EQ(outside.r, row.outside.red);
        EXPECT_EQ(outside.a, row.outside.alpha);
        EXPECT_EQ(inside.r, row.inside.red);
        EXPECT_EQ(inside.a, row.inside.alpha);
        EXPECT_EQ(At(pixels, 32, 32).r, kFull) << "the middle";
        EXPECT_EQ(At(pixels, 32, 32).a, kFull);
        EXPECT_EQ(At(pixels, 4, 32).a, 0) << "far outside";
        layer->RemoveSubLayer(IndexOf(path));
    }
}

// A contour gradation shows no strokes either: its colours run from the outline inwards.
TEST_F(PathFillTest, AContourGradationRunsFromTheOutlineInwardsWithoutStrokes)
{
    PathBrushObject* brush = Brush(6.0f);
    PathObject* path = AddPath({{8, 8}, {56, 8}, {56, 56}, {8, 56}}, brush, true);
    path->fillMode = kPathFillGradation;
    path->gradationType = kPathGradationOutline;
    path->fillArea = 2;
    path->fillColor = kRed;
    path->gradationColor2 = kBlue;
    path->contourOffset = 0.0f;
    path->contourScale = 1.0f / 72.0f; // the middle lies 24 pixels, 72 thirds, from the outline
    ASSERT_EQ(Render(path), 0);
    const std::vector<KRPixel64> pixels = Pixels(path);
    const KRPixel64& middle = At(pixels, 32, 32);
    EXPECT_GT(middle.r, 60000);
    EXPECT_LT(middle.b, 5000);
    const KRPixel64& edge = At(pixels, 9, 32);
    EXPECT_GT(edge.b, 60000);
    EXPECT_LT(edge.r, 5000);
    const KRPixel64& between = At(pixels, 20, 32); // 12 pixels in: halfway
    EXPECT_NEAR(between.r, kHalf, 1000);
    EXPECT_NEAR(between.b, kHalf, 1000);
    EXPECT_EQ(At(pixels, 6, 32).a, 0) << "where the stroke would have reached";
}

// The second colour is the background colour when its top byte is set, else the fill colour; the
// reverse flag swaps the colours together with their opacities; ends that fall on one pixel give no
// gradation but the fill colour.
TEST_F(PathFillTest, GradationEndsTakeTheirColoursAndOpacities)
{
    struct Row {
        const char* name;
        uint32_t second;
        uint8_t reverse;
        float endX;
        uint16_t startBlue, startAlpha, endBlue, endAlpha;
    };
    const Row rows[] = {
        {"fill to background", kBlue, 0, 54.0f, 0, kFull, kFull, kHalf},
        {"reversed", kBlue, 1, 54.0f, kFull, kHalf, 0, kFull},
        {"no background colour", 0x000000FF, 0, 54.0f, 0, kFull, 0, kHalf},
        {"ends on one pixel", kBlue, 0, 10.6f, 0, kFull, 0, kFull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathObject* path = AddPath({{8, 8}, {56, 8}, {56, 56}, {8, 56}}, Brush(2.0f), true);
        path->fillMode = kPathFillGradation;
        path->gradationType = 0;
        path->fillArea = 0;
        path->fillColor = kRed;
        path->gradationAlpha = 100;
        path->gradationColor2 = row.second;
        path->gradationAlpha2 = 50;
        path->gradationReverse = row.reverse;
        path->gradationStart = KRVector2{10.2f, 32.0f};
        path->gradationEnd = KRVector2{row.endX, 32.0f};
        ASSERT_EQ(Render(path), 0);
        const std::vector<KRPixel64> pixels = Pixels(path);
        EXPECT_EQ(At(pixels, 9, 32).b, row.startBlue);
        EXPECT_EQ(At(pixels, 9, 32).a, row.startAlpha);
        EXPECT_EQ(At(pixels, 55, 32).b, row.endBlue);
        EXPECT_EQ(At(pixels, 55, 32).a, row.endAlpha);
        layer->RemoveSubLayer(IndexOf(path));
    }
}

// A brush fill paints at its brush's density; a tile brush lays its texture, anchored at the canvas's
// origin, through the coverage.
TEST_F(PathFillTest, ABrushFillPaintsAtItsDensityAndATileWithItsTexture)
{
    auto* picture = new KRBitmapObject(GreyBitmap(2, 1, [](int x, int) { return x == 0 ? 0 : 255; }));
    picture->AddRef();
    struct Row {
        const char* name;
        int kind;
        int density;
        uint16_t even, odd; // alpha of (32, 32) and (33, 32)
    };
    const Row rows[] = {
        {"disc brush at half density", kBrushCircle, 50, kHalf, kHalf},
        {"tile: dark texels paint, light ones do not", kBrushTile, 100, kFull, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathObject* path = AddPath({{8, 8}, {56, 8}, {56, 56}, {8, 56}}, Brush(2.0f), true);
        auto* fill = new PathBrushObject();
        fill->kind = row.kind;
        fill->density = row.density;
        fill->size = 10.0f;
        fill->smooth = 1;
        if (row.kind == kBrushTile)
            fill->SetPicture(picture);
        document.AddPathBrush(fill);
        path->fillMode = kPathFillBrush;
        path->fillArea = 0;
        path->fillColor = kRed;
        path->SetBrush(fill);
        ASSERT_EQ(Render(path), 0);
        const std::vector<KRPixel64> pixels = Pixels(path);
        EXPECT_EQ(At(pixels, 32, 32).a, row.even);
        EXPECT_EQ(At(pixels, 33, 32).a, row.odd);
        EXPECT_EQ(At(pixels, 32, 32).r, kFull);
        layer->RemoveSubLayer(IndexOf(path));
    }
    picture->Release();
}

// The density the areas measure against: the largest any brush of the path reaches, a pattern's by
// the darkest byte of its picture.
TEST_F(PathFillTest, TheStrokesReportTheLargestDensityOfTheirBrushes)
{
    auto* picture = new KRBitmapObject(GreyBitmap(4, 4, [](int x, int y) { return x == 1 && y == 2 ? 55 : 200; }));
    picture->AddRef();
    struct Row {
        const char* name;
        int kind;
        int density;
        int expected;
    };
    const Row rows[] = {
        {"two discs", kBrushCircle, 70, 70 * 65280 / 100},
        {"a disc and a pattern", kBrushPattern, 50, (255 - 55) * 256 * 50 / 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathObject* path = AddPath({{8, 8}, {40, 8}, {40, 40}}, Brush(3.0f, 30), false);
        PathBrushObject* second = Brush(3.0f, row.density);
        second->kind = row.kind;
        if (row.kind == kBrushPattern)
            second->SetPicture(picture);
        path->points[1].point.SetBrush(second);
        EXPECT_EQ(document.StrokePathObject(0, path), row.expected);
        EXPECT_EQ(document.toolMode, -1) << "the running mode is given back";
        layer->RemoveSubLayer(IndexOf(path));
    }
    picture->Release();
}

} // namespace
