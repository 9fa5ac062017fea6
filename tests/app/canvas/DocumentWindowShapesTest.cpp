#include <cstring>
#include <functional>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRBitmap.h"

namespace {

constexpr int kSide = 64;
constexpr int kMouse = 1;
constexpr uint32_t kInk = 0xFF2040C0;
constexpr uint32_t kBack = 0xFFC08010;

// One shape tool's options as a row sets them, plain unless the row says otherwise.
struct ShapeRowOptions {
    uint8_t fromCentre = 0;
    uint8_t brushOutline = 0;
    uint8_t antialias = 0;
    int32_t outlinePosition = 0;
    int32_t sides = 5;

    void ApplyTo(ToolOptions& o, int tool) const
    {
        o.centreStart[tool] = fromCentre;
        o.outlineWithBrush[tool] = brushOutline;
        o.outlineAntialias[tool] = antialias;
        o.outlinePosition[tool] = outlinePosition;
        if (tool == 4 || tool == 5)
            o.polygonSides[tool - 4] = sides;
    }
};

// Hands out the fixture's tip and an edge tip, as the brush settings window does.
class EdgeBrushWindow : public TipBrushWindow {
public:
    BrushTip* GetEdgeTip() override { return edge; }
    BrushTip* edge = nullptr;
};

class ShapeToolTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        tip.sizeJitter = 0.0f; // dabs exactly where the shape puts them
        ASSERT_TRUE(edgeTip.CreateRoundMask(2, 0));
        edgeTip.size = 2.0f;
        edgeTip.interval = 0.1f;
        edgeWindow.tip = &tip;
        edgeWindow.edge = &edgeTip;
        main.brushParamWindow = &edgeWindow;
        colorWindow.colors[0] = kInk;
        colorWindow.colors[1] = kBack;
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        PushLayer(document, VMRect(0, 0, kSide, kSide), 0xFFFFFFFF);
        document.currentLayer = 0;
        document.RecompositeAll();
        // The tests draw plain shapes unless they ask for an outline or anti-aliasing.
        for (int t = 0; t < 8; t++)
            ShapeRowOptions().ApplyTo(modeToolBar.options, t);
    }
    void TearDown() override
    {
        document.strokeTip = nullptr;
        document.edgeTip = nullptr;
        delete &document;
        ToolTest::TearDown();
    }
    std::vector<KRPixel64> LayerPixels()
    {
        auto* layer = dynamic_cast<LayerObjectDraw*>(document.layers[0]);
        std::vector<KRPixel64> out;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                out.push_back(*layer->GetPixelPointer(VMPoint(x, y)));
        return out;
    }
    KRPixel64 LayerPixel(int x, int y)
    {
        return *dynamic_cast<LayerObjectDraw*>(document.layers[0])->GetPixelPointer(VMPoint(x, y));
    }
    static bool Same(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRPixel64)) == 0;
    }
    static TabletStatus With(TabletStatus s, bool shift, bool ctrl, bool alt)
    {
        s.shift = shift;
        s.ctrl = ctrl;
        s.alt = alt;
        return s;
    }
    void Draw(int tool, const TabletStatus& press, const TabletStatus& release)
    {
        document.ToolDown(press, kMouse, tool, false);
        document.ToolUp(release);
    }
    KRPixel64* Buffer() { return document.strokeBuffer; }
    // Entries that undo would reach; undone ones stay in the history until the next push.
    int Active() const { return document.history.GetCount() - document.history.position; }
    uint8_t* WorkMask() { return document.selectionMask + document.maskPlaneSize; }

    BrushTip edgeTip;
    EdgeBrushWindow edgeWindow;
    DocumentWindow& document = *new DocumentWindow();
};

// A 4 x 4 tile texture whose texels are given row by row.
bool MakeTexture(KRBitmap& bitmap, const uint8_t (&texels)[16])
{
    if (!bitmap.CreatePalette(4, 4))
        return false;
    for (int y = 0; y < 4; y++)
        std::memcpy(bitmap.GetIndexRow(y), texels + 4 * y, 4);
    return true;
}

// The soft edge of width 1 counts the pixel and its four neighbours fully and each diagonal at two
// thirds (v x 2 / 3 and 170 of the 255): one covered pixel spreads to known alphas around it.
TEST_F(ShapeToolTest, RenderFillSoftensWorkMaskCoverageOverADisc)
{
    std::memset(WorkMask(), 0, size_t(kSide) * kSide);
    WorkMask()[10 * kSide + 10] = 255;
    const VMRect extent(9, 9, 13, 13);
    struct Row {
        const char* name;
        int edgeWidth;
        int x, y;
        int alpha;
    };
    // Edge 1: S = 5 x 255 + 4 x 170 = 1955. Centre and direct neighbour: R = (255 x 255 + 127) / 1955 = 33;
    // diagonal: V = 170, R = 22. Alpha = (65280 x R + 127) / 255.
    const Row rows[] = {
        {"edge 1, centre", 1, 10, 10, 8448},     {"edge 1, side", 1, 11, 10, 8448},
        {"edge 1, diagonal", 1, 11, 11, 5632},   {"edge 1, two away", 1, 12, 10, 0},
        {"edge 0 keeps the coverage", 0, 10, 10, 65280}, {"edge 0, neighbour", 0, 11, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
        VMRect rect(0, 0, kSide, kSide);
        document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, nullptr, &extent, row.edgeWidth, false,
                            false);
        EXPECT_EQ(Buffer()[row.y * kSide + row.x].a, row.alpha);
        if (row.alpha) {
            EXPECT_EQ(Buffer()[row.y * kSide + row.x].b, 0xC0 << 8);
        }
    }
}

TEST_F(ShapeToolTest, RenderFillTexturesClipsSpansAndPaintsBehind)
{
    KRBitmap bitmap;
    const uint8_t texels[16] = {0, 255, 128, 200, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    ASSERT_TRUE(MakeTexture(bitmap, texels));
    BrushTip textured;
    textured.texture = &bitmap;

    // Direct sampling: t = (255 - texel) << 8, anchored at the canvas origin and repeating.
    textured.smooth = 1;
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    VMRect rect(0, 0, 8, 8);
    document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, &textured, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[0].a, 255 << 8);
    EXPECT_EQ(Buffer()[1].a, 0);                        // texel 255 paints nothing
    EXPECT_EQ(Buffer()[2].a, (255 - 128) << 8);
    EXPECT_EQ(Buffer()[5 * kSide + 6].a, (255 - 30) << 8); // row 1, column 2 of the tile again
    // Half alpha: (32640 x t + 12700) / 65280.
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    rect = VMRect(0, 0, 8, 8);
    document.RenderFill(rect, kInk, 32640, nullptr, 0, nullptr, false, &textured, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[2].a, (int64_t(32640) * (127 << 8) + 12700) / 65280);

    // A hard texture paints every non-zero result at full alpha.
    textured.smooth = 0;
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    rect = VMRect(0, 0, 8, 8);
    document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, &textured, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[2].a, 65280);
    EXPECT_EQ(Buffer()[1].a, 0);

    // A turned texture is supersampled: a tile of one value gives that value whatever the turn.
    const uint8_t flat[16] = {55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55, 55};
    KRBitmap flatBitmap;
    ASSERT_TRUE(MakeTexture(flatBitmap, flat));
    textured.texture = &flatBitmap;
    textured.smooth = 1;
    textured.angle = 30;
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    rect = VMRect(0, 0, 8, 8);
    document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, &textured, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[3 * kSide + 3].a, 200 * 100 * 65280 / 25500);

    // A rectangle partly off the canvas is cut in place; the clipping rectangle bounds the paint.
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    rect = VMRect(-5, -5, 10, 10);
    const VMRect clip(2, 3, 6, 7);
    document.RenderFill(rect, kInk, 65280, &clip, 0, nullptr, false, nullptr, nullptr, 0, false, false);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 10);
    EXPECT_EQ(Buffer()[3 * kSide + 2].a, 65280);
    EXPECT_EQ(Buffer()[6 * kSide + 5].a, 65280);
    EXPECT_EQ(Buffer()[7 * kSide + 5].a, 0);
    EXPECT_EQ(Buffer()[3 * kSide + 6].a, 0);

    // Spans: the row runs from the smallest to the largest x of its points; rows without points stay.
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    const VMPoint spans[] = {VMPoint(7, 4), VMPoint(3, 4), VMPoint(5, 5)};
    rect = VMRect(0, 0, kSide, kSide);
    document.RenderFill(rect, kInk, 65280, nullptr, 3, spans, false, nullptr, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[4 * kSide + 2].a, 0);
    EXPECT_EQ(Buffer()[4 * kSide + 3].a, 65280);
    EXPECT_EQ(Buffer()[4 * kSide + 7].a, 65280);
    EXPECT_EQ(Buffer()[4 * kSide + 8].a, 0);
    EXPECT_EQ(Buffer()[5 * kSide + 5].a, 65280);
    EXPECT_EQ(Buffer()[5 * kSide + 4].a, 0);
    EXPECT_EQ(Buffer()[6 * kSide + 5].a, 0);

    // Behind: an opaque pixel keeps its colour, a clear one takes the new colour; only-if-more-opaque
    // leaves a pixel that is already as opaque.
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    Buffer()[0] = KRPixel64{0x1100, 0x2200, 0x3300, 65280};
    Buffer()[2] = KRPixel64{0x1100, 0x2200, 0x3300, 40000};
    rect = VMRect(0, 0, 3, 1);
    document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, nullptr, nullptr, 0, true, false);
    EXPECT_EQ(Buffer()[0].r, 0x1100);
    EXPECT_EQ(Buffer()[0].a, 65280);
    EXPECT_EQ(Buffer()[1].b, 0xC000);
    EXPECT_EQ(Buffer()[1].a, 65280);
    Buffer()[0] = KRPixel64{0x1100, 0x2200, 0x3300, 50000};
    Buffer()[1] = KRPixel64{0x1100, 0x2200, 0x3300, 10000};
    rect = VMRect(0, 0, 2, 1);
    document.RenderFill(rect, kInk, 30000, nullptr, 0, nullptr, true, nullptr, nullptr, 0, false, false);
    EXPECT_EQ(Buffer()[0].a, 50000);
    EXPECT_EQ(Buffer()[1].a, 30000);
}

// The path fill's row: colour and alpha per pixel from the work plane, coverage from the work mask
// (its extent's right and bottom still read), laid behind what the stroke buffer holds.
TEST_F(ShapeToolTest, RenderFillTakesThePathFillsColourFromTheWorkPlaneBehindTheBuffer)
{
    auto* plane = reinterpret_cast<KRPixel64*>(document.workPlane);
    KRPixel64Fill(plane, kSide, kSide, 0x80FF0000, 0, 0, kSide, kSide);
    plane[5 * kSide + 6] = KRPixel64{0, 0xFF00, 0, 0xFF00};
    std::memset(WorkMask(), 0, size_t(kSide) * kSide);
    for (int x = 4; x <= 8; x++)
        WorkMask()[5 * kSide + x] = x == 7 ? 0 : 128;
    KRPixel64Fill(Buffer(), kSide, kSide, 0, 0, 0, kSide, kSide);
    Buffer()[5 * kSide + 5] = KRPixel64{0, 0, 0xFF00, 0xFF00};
    const VMRect extent(4, 5, 8, 5); // right and bottom read as inside
    VMRect rect(0, 0, kSide, kSide);
    document.RenderFill(rect, kInk, 65280, nullptr, 0, nullptr, false, nullptr, &extent, 0, true, true);
    const KRPixel64* row = Buffer() + 5 * kSide;
    EXPECT_EQ(row[3].a, 0);                          // outside the extent
    EXPECT_EQ(row[4].r, 0xFF00);                     // the plane's red at its alpha x coverage
    EXPECT_EQ(row[4].a, (0x8000 * 128 + 127) / 255);
    EXPECT_EQ(row[5].b, 0xFF00);                     // opaque already: kept
    EXPECT_EQ(row[5].r, 0);
    EXPECT_EQ(row[6].g, 0xFF00);
    EXPECT_EQ(row[6].a, (0xFF00 * 128 + 127) / 255);
    EXPECT_EQ(row[7].a, 0);                          // no coverage
    EXPECT_EQ(row[8].a, (0x8000 * 128 + 127) / 255); // the extent's right column
}

// Every shape is drawn live, undone and redone: the redo runs the same drawing from its record, so
// its bytes must equal the live ones, and undo must give back the layer as it was. The tip jitters in
// size (which moves the dabs along the outline) and in angle (which turns the textured dabs): the redo
// once went on from where the live drawing had left the stroke's generator.
TEST_F(ShapeToolTest, EveryShapeRedoesTheBytesItDrewLiveAndUndoesToTheLayerBefore)
{
    KRBitmap bitmap;
    const uint8_t texels[16] = {0, 255, 128, 200, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    ASSERT_TRUE(MakeTexture(bitmap, texels));
    struct Row {
        const char* name;
        int tool;
        std::function<void(ShapeRowOptions&)> options;
        bool ctrl;
        bool shift;
        bool tile;
        int tipSize;
    };
    auto none = [](ShapeRowOptions&) {};
    auto antialias = [](ShapeRowOptions& o) { o.antialias = 1; };
    auto outline = [](ShapeRowOptions& o) {
        o.antialias = 1;
        o.brushOutline = 1;
        o.outlinePosition = 100;
    };
    auto inward = [](ShapeRowOptions& o) {
        o.brushOutline = 1;
        o.outlinePosition = -60;
    };
    auto centre = [](ShapeRowOptions& o) {
        o.fromCentre = 1;
        o.sides = 6;
    };
    const Row rows[] = {
        {"line", 1, none, false, false, false, 5},
        {"line, ctrl", 1, none, true, false, false, 4},
        {"rectangle", 2, none, false, false, false, 3},
        {"rectangle from the centre", 2, centre, false, false, false, 4},
        {"filled rectangle", 3, none, false, false, false, 5},
        {"filled rectangle, anti-aliased, outlined outside", 3, outline, false, false, false, 5},
        {"filled rectangle, outline inside", 3, inward, true, false, false, 4},
        {"filled rectangle, tile brush", 3, antialias, false, false, true, 5},
        {"polygon", 4, none, false, false, false, 5},
        {"polygon from the centre, ctrl", 4, centre, true, false, false, 4},
        {"filled polygon", 5, none, false, false, false, 5},
        {"filled polygon, anti-aliased, outlined", 5, outline, false, true, false, 5},
        {"filled polygon, tile brush", 5, none, false, false, true, 5},
        {"ellipse", 6, none, false, false, false, 5},
        {"ellipse, even tip, circle", 6, none, true, false, false, 4},
        {"ellipse from the centre", 6, centre, false, false, false, 3},
        {"filled ellipse", 7, none, false, false, false, 5},
        {"filled ellipse, anti-aliased", 7, antialias, false, false, false, 5},
        {"filled ellipse, outlined, circle", 7, outline, true, false, false, 5},
        {"filled ellipse, tile brush", 7, outline, false, false, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeRowOptions options;
        row.options(options);
        options.ApplyTo(modeToolBar.options, row.tool);
        ASSERT_TRUE(tip.CreateRoundMask(row.tipSize, -1));
        tip.size = float(row.tipSize);
        tip.sizeJitter = 0.6f * float(row.tipSize);
        tip.angleJitter = 45;
        tip.texture = row.tile ? &bitmap : nullptr;
        edgeWindow.current.kind = row.tile ? kBrushTile : kBrushCircle;
        const int historyBefore = Active();
        const std::vector<KRPixel64> before = LayerPixels();
        Draw(row.tool, PointerAt(20.5f, 22.5f), With(PointerAt(41.5f, 37.5f), row.shift, row.ctrl, false));
        const std::vector<KRPixel64> live = LayerPixels();
        EXPECT_FALSE(Same(live, before));
        ASSERT_EQ(Active(), historyBefore + 1);
        // One saved-pixels record, however many merges the shape made.
        int saved = 0;
        for (int i = 0; i < document.history.GetEntry(0)->undoSteps.GetCount(); i++)
            saved += dynamic_cast<SetImageDocumentHistoryProc*>(document.history.GetEntry(0)->undoSteps[i]) ? 1 : 0;
        EXPECT_EQ(saved, 1);
        document.Undo();
        EXPECT_TRUE(Same(LayerPixels(), before));
        document.Redo(false);
        EXPECT_TRUE(Same(LayerPixels(), live));
        document.Undo();
    }
    tip.texture = nullptr;
}

TEST_F(ShapeToolTest, LineSnapsContinuesAndIgnoresAClick)
{
    tip.sizeJitter = 0.0f;
    // Ctrl from (0, 0) to (10, 3): 15 degrees, ay = trunc(tan(15 degrees) x 10) = 2.
    Draw(1, PointerAt(0.5f, 0.5f), With(PointerAt(10.5f, 3.5f), false, true, false));
    EXPECT_EQ(document.lineContinues, 1);
    EXPECT_EQ(document.lineEnd.x, 10);
    EXPECT_EQ(document.lineEnd.y, 2);
    // Steep drags snap the other axis: (0, 0) to (3, 10) ends at (2, 10).
    Draw(1, PointerAt(0.5f, 0.5f), With(PointerAt(3.5f, 10.5f), false, true, false));
    EXPECT_EQ(document.lineEnd.x, 2);
    EXPECT_EQ(document.lineEnd.y, 10);
    // Up and left, 39 degrees snaps to 45; the single-precision degree makes tan(45) fall a hair
    // short of 1, so 10 x tan truncates to 9.
    Draw(1, PointerAt(30.5f, 30.5f), With(PointerAt(20.5f, 22.5f), false, true, false));
    EXPECT_EQ(document.lineEnd.x, 20);
    EXPECT_EQ(document.lineEnd.y, 21);

    // A click draws nothing, records nothing and keeps the continuation.
    Draw(1, PointerAt(5.5f, 40.5f), PointerAt(25.5f, 40.5f));
    const double carry = document.lineCarry;
    const int entries = Active();
    Draw(1, PointerAt(50.5f, 50.5f), PointerAt(50.5f, 50.5f));
    EXPECT_EQ(Active(), entries);
    EXPECT_EQ(document.lineStart.x, 5);
    EXPECT_EQ(document.lineEnd.x, 25);
    EXPECT_EQ(document.lineCarry, carry);

    // Shift starts at the previous end, Alt at the previous start.
    Draw(1, PointerAt(50.5f, 50.5f), With(PointerAt(25.5f, 55.5f), true, false, false));
    EXPECT_EQ(document.lineStart.x, 25);
    EXPECT_EQ(document.lineStart.y, 40);
    Draw(1, PointerAt(50.5f, 50.5f), With(PointerAt(10.5f, 60.5f), false, false, true));
    EXPECT_EQ(document.lineStart.x, 25);
    EXPECT_EQ(document.lineStart.y, 40);
    EXPECT_EQ(document.lineEnd.y, 60);

    // Another tool's press ends the continuation: Shift then starts at the press.
    Draw(2, PointerAt(1.5f, 1.5f), PointerAt(3.5f, 3.5f));
    Draw(1, PointerAt(40.5f, 10.5f), With(PointerAt(50.5f, 10.5f), true, false, false));
    EXPECT_EQ(document.lineStart.x, 40);
    EXPECT_EQ(document.lineStart.y, 10);
}

// Shift-continued lines carry the dab spacing on: the carry after the second line is the one of a
// single line over both lengths.
TEST_F(ShapeToolTest, AShiftContinuedLineRunsTheDabSpacingOn)
{
    tip.sizeJitter = 0.0f;
    Draw(1, PointerAt(10.5f, 10.5f), PointerAt(13.5f, 10.5f));
    const double first = document.lineCarry;
    Draw(1, PointerAt(0.5f, 0.5f), With(PointerAt(17.5f, 10.5f), true, false, false));
    const double continued = document.lineCarry;
    Draw(1, PointerAt(10.5f, 20.5f), PointerAt(17.5f, 20.5f));
    EXPECT_NE(first, 0.0);
    EXPECT_NEAR(continued, document.lineCarry, 1e-9);
}

// An odd tip runs the outline through the border pixels' centres (size 3 covers one pixel either
// side); an even one along the rectangle's outer edge (size 4 covers two pixels either side of it).
TEST_F(ShapeToolTest, RectangleOutlinesFollowTheTipSizesParity)
{
    struct Row {
        int size;
        int outerPainted, outerClear, innerPainted, innerClear;
    };
    const Row rows[] = {{3, 19, 18, 21, 22}, {4, 18, 17, 21, 22}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        ASSERT_TRUE(tip.CreateRoundMask(row.size, -1));
        tip.size = float(row.size);
        Draw(2, PointerAt(20.5f, 20.5f), PointerAt(40.5f, 40.5f));
        EXPECT_EQ(LayerPixel(row.outerPainted, 30).r, 0x20 << 8);
        EXPECT_EQ(LayerPixel(row.outerClear, 30).r, 0xFF00);
        EXPECT_EQ(LayerPixel(row.innerPainted, 30).r, 0x20 << 8);
        EXPECT_EQ(LayerPixel(row.innerClear, 30).r, 0xFF00);
        document.Undo();
    }
    // A rectangle one pixel high is drawn.
    const int entries = Active();
    Draw(2, PointerAt(10.5f, 10.5f), PointerAt(30.5f, 10.5f));
    EXPECT_EQ(Active(), entries + 1);
    EXPECT_EQ(LayerPixel(20, 10).r, 0x20 << 8);
}

TEST_F(ShapeToolTest, DegeneratePolygonsDrawNothingAndTileBrushesFillWithoutAnEdge)
{
    struct Row {
        const char* name;
        int tool;
        int sides;
        float releaseX;
    };
    const Row rows[] = {
        {"two sides", 4, 2, 40.5f},
        {"two sides, filled", 5, 2, 40.5f},
        {"no radius", 5, 6, 20.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.polygonSides[row.tool - 4] = row.sides;
        modeToolBar.options.centreStart[row.tool] = 1;
        const int entries = Active();
        Draw(row.tool, PointerAt(20.5f, 20.5f), PointerAt(row.releaseX, 20.5f));
        EXPECT_EQ(Active(), entries);
    }

    // A tile brush fills with its texture (the 255 texels stay clear) and draws no anti-aliased edge.
    KRBitmap bitmap;
    const uint8_t texels[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(MakeTexture(bitmap, texels));
    tip.texture = &bitmap;
    edgeWindow.current.kind = kBrushTile;
    modeToolBar.options.outlineAntialias[3] = 1;
    Draw(3, PointerAt(10.5f, 10.5f), PointerAt(30.5f, 30.5f));
    EXPECT_EQ(LayerPixel(20, 20).r, 0x20 << 8);
    EXPECT_EQ(LayerPixel(21, 20).r, 0xFF00);
    EXPECT_EQ(LayerPixel(9, 20).r, 0xFF00); // no edge tip outside the rectangle
    tip.texture = nullptr;
}

// The outline's merge refused by the pixel heap: the fill that already reached the layer keeps its
// undo entry, and the error is reported.
TEST_F(ShapeToolTest, AFailedOutlineCommitLeavesTheFillUndoable)
{
    modeToolBar.options.outlineWithBrush[3] = 1;
    modeToolBar.options.outlinePosition[3] = 100;
    ASSERT_TRUE(tip.CreateRoundMask(9, -1));
    tip.size = 9.0f;
    const std::vector<KRPixel64> before = LayerPixels();
    // Room for the fill's saved pixels (11 x 11) but not for the outline's larger block.
    LimitHeapTo(11 * 11 * 8 + 4096);
    messageBoxes.clear();
    Draw(3, PointerAt(20.5f, 20.5f), PointerAt(30.5f, 30.5f));
    EXPECT_EQ(LayerPixel(25, 25).r, 0x20 << 8); // the fill
    EXPECT_EQ(LayerPixel(14, 25).r, 0xFF00);    // no outline
    EXPECT_FALSE(messageBoxes.empty());
    ASSERT_EQ(Active(), 1);
    document.Undo();
    EXPECT_TRUE(Same(LayerPixels(), before));
}

} // namespace
