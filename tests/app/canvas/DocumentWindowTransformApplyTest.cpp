#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "TransformTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"
#include "foundation/value/KRMatrix.h"

namespace {

constexpr int kSide = 64;

// Every pixel of the canvas has a colour of its own, so a pixel found elsewhere tells where it came from.
KRPixel64 PatternPixel(int x, int y)
{
    return KRPixel64{uint16_t(x * 900 + 3), uint16_t(y * 900 + 5), uint16_t((x + y) * 300 + 7), 65280};
}

bool Same(const KRPixel64& a, const KRPixel64& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class TransformApplyTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        ASSERT_TRUE(ShowTransformDocument(main, document, 80));
    }
    void TearDown() override
    {
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    // A raster layer on top with the pattern over area; it becomes current.
    LayerObjectDraw* Pattern(const VMRect& area)
    {
        return PaintTransformPattern(document, PushLayer(document, area, 0), area, PatternPixel);
    }
    std::vector<KRPixel64> Pixels(LayerObject* layer)
    {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    }
    static bool Equal(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRPixel64)) == 0;
    }
    static KRPixel64 At(const std::vector<KRPixel64>& pixels, int x, int y) { return pixels[size_t(y) * kSide + x]; }
    // A text layer whose quad shows a two-letter text over rect; it becomes current.
    LayerObjectText* Text(const VMRect& rect) { return PushTransformText(document, rect, kSide); }
    void Select(const VMRect& rect) { SelectTransformRect(document, rect); }
    std::vector<uint8_t> Selection() { return std::vector<uint8_t>(document.selectionMask, document.selectionMask + kSide * kSide); }
    void Open()
    {
        ASSERT_TRUE(document.BeginTransform());
        ASSERT_TRUE(document.LiftTransformSource(false));
    }
    void SetCorners(std::initializer_list<double> corners)
    {
        int i = 0;
        for (double v : corners)
            document.transformCorners[i++] = v;
        document.CalcTransformBounds();
        document.ApplyTransform(false);
    }
    void Move(double dx, double dy)
    {
        for (int c = 0; c < 4; c++) {
            document.transformCorners[c * 2] += dx;
            document.transformCorners[c * 2 + 1] += dy;
        }
        document.CalcTransformBounds();
        document.ApplyTransform(false);
    }
    std::vector<double> Corners() { return std::vector<double>(document.transformCorners, document.transformCorners + 8); }

    DocumentWindow& document = *new DocumentWindow();
};

} // namespace

// The eight unscaled orientations of a 3 x 2 source at (10, 10), each written as the source pixel that
// every destination pixel shows, row by row: "ij" is source column i, row j.
TEST_F(TransformApplyTest, ExactOrientationsCopyEachPixelWhereTheCornersPutIt)
{
    struct Row {
        const char* name;
        double corners[8];
        VMRect bounds;
        const char* expected; // rows of the bounds, "ij" per pixel, separated by spaces
    };
    const Row rows[] = {
        {"moved", {12, 13, 14, 13, 14, 14, 12, 14}, {12, 13, 15, 15}, "00 10 20 01 11 21"},
        {"flipped left to right", {12, 10, 10, 10, 10, 11, 12, 11}, {10, 10, 13, 12}, "20 10 00 21 11 01"},
        {"flipped top to bottom", {10, 11, 12, 11, 12, 10, 10, 10}, {10, 10, 13, 12}, "01 11 21 00 10 20"},
        {"half turn", {12, 11, 10, 11, 10, 10, 12, 10}, {10, 10, 13, 12}, "21 11 01 20 10 00"},
        {"right quarter turn", {11, 10, 11, 12, 10, 12, 10, 10}, {10, 10, 12, 13}, "01 00 11 10 21 20"},
        {"left quarter turn", {10, 12, 10, 10, 11, 10, 11, 12}, {10, 10, 12, 13}, "20 21 10 11 00 01"},
        {"quarter turn with a flip", {10, 10, 10, 12, 11, 12, 11, 10}, {10, 10, 12, 13}, "00 01 10 11 20 21"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pattern(VMRect(10, 10, 13, 12));
        Open();
        SetCorners({row.corners[0], row.corners[1], row.corners[2], row.corners[3], row.corners[4], row.corners[5],
                    row.corners[6], row.corners[7]});
        KRMatrix3Int matrix;
        KRMatrix4 points;
        ASSERT_TRUE(document.GetExactTransform(matrix, points, document.floatingImage->rect,
                                               document.transformSourceRect, document.transformBounds,
                                               document.transformCorners));
        // The point matrix takes the source's corner pixels onto the four corners.
        const double source[8] = {10, 10, 12, 10, 12, 11, 10, 11};
        for (int c = 0; c < 4; c++) {
            const double x = source[c * 2], y = source[c * 2 + 1];
            EXPECT_DOUBLE_EQ(x * points.m[0] + y * points.m[4] + points.m[12], row.corners[c * 2]) << "corner " << c;
            EXPECT_DOUBLE_EQ(x * points.m[1] + y * points.m[5] + points.m[13], row.corners[c * 2 + 1]) << "corner " << c;
        }
        const VMRect& b = document.transformBounds;
        ASSERT_TRUE(b.left == row.bounds.left && b.top == row.bounds.top && b.right == row.bounds.right &&
                    b.bottom == row.bounds.bottom);
        std::string got;
        for (int y = row.bounds.top; y < row.bounds.bottom; y++) {
            for (int x = row.bounds.left; x < row.bounds.right; x++) {
                const KRPixel64& p = document.strokeBuffer[y * kSide + x];
                std::string name = "??";
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 3; i++)
                        if (Same(p, PatternPixel(10 + i, 10 + j)))
                            name = std::to_string(i) + std::to_string(j);
                got += (got.empty() ? "" : " ") + name;
            }
        }
        EXPECT_EQ(got, row.expected);
        document.CancelTransform(false);
        document.layers[0]->Release();
        document.layers.RemoveAt(0, 1);
    }
}

TEST_F(TransformApplyTest, ScaledOrSlantedCornersAreNotExact)
{
    Pattern(VMRect(10, 10, 13, 12));
    Open();
    KRMatrix3Int matrix;
    KRMatrix4 points;
    const double rows[][8] = {
        {10, 10, 13, 10, 13, 11, 10, 11},   // one pixel wider
        {10, 10, 12, 10, 12.5, 11, 10, 11}, // a corner off the rectangle
        {10, 10, 12, 11, 11, 13, 9, 12},    // turned, not by a quarter
    };
    for (const auto& c : rows)
        EXPECT_FALSE(document.GetExactTransform(matrix, points, document.floatingImage->rect,
                                                document.transformSourceRect, document.transformBounds, c));
}

// The general mapping carries a point's unit position in the source onto the four corners.
TEST_F(TransformApplyTest, MapTransformPointFollowsTheCorners)
{
    Pattern(VMRect(10, 10, 21, 15)); // 11 x 5: the last column is 10 past the first, the last row 4
    Open();
    SetCorners({20, 10, 40, 10, 40, 30, 20, 30});
    struct Row {
        double in[2];
        double out[2];
    };
    const Row rows[] = {{{10, 10}, {20, 10}}, {{20, 10}, {40, 10}}, {{20, 14}, {40, 30}}, {{15, 12}, {30, 20}}};
    for (const Row& row : rows) {
        double out[2];
        document.MapTransformPoint(out, row.in);
        EXPECT_NEAR(out[0], row.out[0], 1e-9);
        EXPECT_NEAR(out[1], row.out[1], 1e-9);
    }
    // A frame squeezed to a line has no crossing: the point stays.
    SetCorners({20, 10, 40, 10, 40, 10, 20, 10});
    const double in[2] = {15, 12};
    double out[2];
    document.MapTransformPoint(out, in);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[1], 12);
}

// A selection moved by whole pixels lands as an exact copy, in one undo entry that restores every byte
// and the selection; redo moves it again.
TEST_F(TransformApplyTest, AWholePixelMoveCommitsAnExactCopyAsOneUndoEntry)
{
    LayerObjectDraw* layer = Pattern(VMRect(0, 0, 32, 32));
    Select(VMRect(4, 5, 12, 11));
    const std::vector<KRPixel64> before = Pixels(layer);
    const std::vector<uint8_t> selection = Selection();
    Open();
    Move(9, 7);
    ASSERT_TRUE(document.CommitTransform());
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.transformEntry, nullptr);
    EXPECT_EQ(document.floatingImage, nullptr);
    ASSERT_EQ(document.history.GetCount(), 1);
    const std::vector<KRPixel64> after = Pixels(layer);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool moved = x >= 13 && x < 21 && y >= 12 && y < 18;
            const bool lifted = x >= 4 && x < 12 && y >= 5 && y < 11;
            if (moved)
                ASSERT_TRUE(Same(At(after, x, y), PatternPixel(x - 9, y - 7)));
            else if (lifted)
                ASSERT_EQ(At(after, x, y).a, 0);
            else
                ASSERT_TRUE(Same(At(after, x, y), PatternPixel(x, y)));
        }
    }
    document.Undo();
    EXPECT_TRUE(Equal(Pixels(layer), before));
    EXPECT_EQ(Selection(), selection);
    document.Redo(false);
    EXPECT_TRUE(Equal(Pixels(layer), after));
}

TEST_F(TransformApplyTest, AFlippedOneRowSourceAndATurned10By10StayExact)
{
    // A one-pixel row has equal top and bottom corners; flipped it is still an exact copy.
    LayerObjectDraw* row = Pattern(VMRect(5, 20, 15, 21));
    Open();
    document.FlipTransform(false);
    ASSERT_TRUE(document.CommitTransform());
    std::vector<KRPixel64> pixels = Pixels(row);
    for (int x = 5; x < 15; x++)
        EXPECT_TRUE(Same(At(pixels, x, 20), PatternPixel(19 - x, 20))) << x;

    // 10 x 10 at (0, 0)-(9, 9) turned right without a pivot: whole corners and the turned pixels.
    LayerObjectDraw* square = Pattern(VMRect(0, 0, 10, 10));
    Open();
    document.RotateTransform90(true);
    EXPECT_EQ(Corners(), (std::vector<double>{9, 0, 9, 9, 0, 9, 0, 0}));
    ASSERT_TRUE(document.CommitTransform());
    pixels = Pixels(square);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_TRUE(Same(At(pixels, x, y), PatternPixel(y, 9 - x))) << x << "," << y;
}

TEST_F(TransformApplyTest, ACommitWithoutChangePushesNoPixelsOnlyAMovedPivot)
{
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 20, 20));
    const std::vector<KRPixel64> before = Pixels(layer);
    Open();
    ASSERT_TRUE(document.CommitTransform());
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_TRUE(Equal(Pixels(layer), before));

    // The pivot alone moved: one entry holding the pivot's two records.
    Open();
    document.pivotSet = 1;
    document.pivotChanged = 1;
    document.transformPivot[0] = 3;
    document.transformPivot[1] = 4;
    ASSERT_TRUE(document.CommitTransform());
    ASSERT_EQ(document.history.GetCount(), 1);
    KRHistoryData* entry = document.history.GetEntry(0);
    ASSERT_EQ(entry->undoSteps.GetCount(), 1);
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    EXPECT_NE(dynamic_cast<SetPivotDocumentHistoryProc*>(entry->redoSteps[0]), nullptr);
    EXPECT_EQ(layer->pivotSet, 1);
    EXPECT_EQ(layer->pivotX, 3.0f);
    EXPECT_TRUE(Equal(Pixels(layer), before));
    document.Undo();
    EXPECT_EQ(layer->pivotSet, 0);
}

TEST_F(TransformApplyTest, EscapeAfterAMoveRestoresLayerSelectionAndFlagsPushingNothing)
{
    LayerObjectText* text = Text(VMRect(20, 20, 30, 26));
    Select(VMRect(22, 21, 27, 25));
    const std::vector<KRPixel64> before = Pixels(text);
    const std::vector<uint8_t> selection = Selection();
    Open();
    EXPECT_FALSE(text->IsText(false));
    Move(5, 3);
    document.CancelTransform(false);
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.floatingImage, nullptr);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_TRUE(text->IsText(false));
    EXPECT_TRUE(Equal(Pixels(text), before));
    EXPECT_EQ(Selection(), selection);
}

// A layer whose one tile keeps a colour under alpha 0 all around a visible square: the lift clears the
// whole layer, so a committed transform's undo and a cancel must give back that colour too. Only the
// rectangle of visible pixels was once saved, and the rest came back transparent black.
TEST_F(TransformApplyTest, UndoAndCancelGiveBackTheColourUnderAlphaZeroTheLiftCleared)
{
    for (int commit = 0; commit < 2; commit++) {
        SCOPED_TRACE(commit ? "turned and committed, then undone" : "moved and cancelled");
        LayerObjectDraw* layer = PushLayer(document, VMRect(0, 0, kSide, kSide), 0x00306090);
        layer->ClearRect(VMRect(20, 24, 30, 30), 0xFF804020);
        document.currentLayer = 0;
        const std::vector<KRPixel64> before = Pixels(layer);
        const int entries = document.history.GetCount();
        Open();
        if (commit) {
            document.RotateTransform90(true);
            ASSERT_TRUE(document.CommitTransform());
            ASSERT_EQ(document.history.GetCount(), entries + 1);
            const std::vector<KRPixel64> after = Pixels(layer);
            document.Undo();
            EXPECT_TRUE(Equal(Pixels(layer), before));
            document.Redo(false);
            EXPECT_TRUE(Equal(Pixels(layer), after));
        } else {
            Move(3, 2);
            document.CancelTransform(false);
            EXPECT_EQ(document.history.GetCount(), entries);
            EXPECT_TRUE(Equal(Pixels(layer), before));
        }
    }
}

// Everything selected, moved and turned by a resampling transform, then erased: the turned edges keep
// colour under alpha 0 beyond the visible pixels, and undoing the erase must bring that back too.
TEST_F(TransformApplyTest, ErasingATurnedLayerUndoesToTheTurnedPixels)
{
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 30, 24));
    Select(VMRect(0, 0, kSide, kSide));
    Open();
    document.RotateTransform(30);
    Move(3, 2);
    ASSERT_TRUE(document.CommitTransform());
    const std::vector<KRPixel64> turned = Pixels(layer);
    ASSERT_EQ(document.selectedCount, 0);
    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    document.Undo();
    EXPECT_TRUE(Equal(Pixels(layer), turned));
}

TEST_F(TransformApplyTest, APasteCommittedUnmovedIsMerged)
{
    LayerObjectDraw* layer = Pattern(VMRect(0, 0, 2, 2));
    auto* image = new ImageBlock(VMRect(20, 30, 26, 33));
    ASSERT_TRUE(image->HasPixels());
    for (int i = 0; i < 6 * 3; i++)
        image->pixels[i] = PatternPixel(40 + i % 6, 40 + i / 6);
    ASSERT_TRUE(document.OpenPastedTransform(image, false));
    ASSERT_TRUE(document.CommitTransform());
    const std::vector<KRPixel64> pixels = Pixels(layer);
    for (int i = 0; i < 6 * 3; i++)
        EXPECT_TRUE(Same(At(pixels, 20 + i % 6, 30 + i / 6), PatternPixel(40 + i % 6, 40 + i / 6))) << i;
    EXPECT_EQ(document.history.GetCount(), 1);
}

// A pasted image cancelled over a path layer leaves the paths alone, whatever copies a path drag left
// in the lists of saved points: the cancel wrote those copies into the paths.
TEST_F(TransformApplyTest, ACancelledPasteOverAPathLayerLeavesItsPathsAlone)
{
    Pattern(VMRect(0, 0, 2, 2));
    auto* layer = new LayerObjectPath(&document, "paths", kSide, kSide);
    layer->AddRef();
    document.layers.InsertAt(0, layer);
    document.currentLayer = 0;
    auto* path = new PathObject(&document, "path", kSide, kSide);
    for (float x : {5.0f, 25.0f}) {
        PathCPData data;
        data.point.x = x;
        data.point.y = 5.0f;
        data.point.straight = 1;
        data.point.handleMode = kPathHandleEnd;
        path->points.Add(data);
    }
    layer->InsertSubLayer(0, path);
    ASSERT_TRUE(document.savedPoints.SetSize(2));
    for (int i = 0; i < 2; i++) {
        document.savedPoints[i] = path->points[i];
        document.savedPoints[i].point.y = 17.0f;
    }
    auto* image = new ImageBlock(VMRect(20, 30, 26, 33));
    ASSERT_TRUE(image->HasPixels());
    ASSERT_TRUE(document.OpenPastedTransform(image, false));
    document.CancelTransform(false);
    EXPECT_EQ(path->points[0].point.y, 5.0f);
    EXPECT_EQ(path->points[1].point.y, 5.0f);
}

// A preview clears its own bounds and what the last one showed, except where an exact copy then writes
// every pixel: nothing the stroke buffer held before survives in either, whole-pixel moves or not.
TEST_F(TransformApplyTest, APreviewLeavesNothingOfTheBufferBehindInItsAreas)
{
    Pattern(VMRect(0, 0, 2, 2));
    const VMRect pasted(20, 30, 26, 33);
    auto* image = new ImageBlock(pasted);
    ASSERT_TRUE(image->HasPixels());
    for (int i = 0; i < 6 * 3; i++)
        image->pixels[i] = PatternPixel(40 + i % 6, 40 + i / 6);
    ASSERT_TRUE(document.OpenPastedTransform(image, false));
    const KRPixel64 junk{1, 2, 3, 4};
    struct Row {
        const char* name;
        double corners[8];
        bool exact; // the first pixel of the bounds shows the image's first pixel
    };
    const Row rows[] = {
        {"moved by whole pixels", {25, 33, 30, 33, 30, 35, 25, 35}, true},
        {"moved by half a pixel", {25.5, 33.5, 30.5, 33.5, 30.5, 35.5, 25.5, 35.5}, false},
        {"back where it was pasted", {20, 30, 25, 30, 25, 32, 20, 32}, true},
        {"partly off the canvas", {-3, 30, 2, 30, 2, 32, -3, 32}, false},
        {"flipped left to right", {45, 10, 40, 10, 40, 12, 45, 12}, false},
        {"stretched", {10, 10, 30, 10, 30, 20, 10, 20}, false},
        // Corners 5.75 apart pass as an exact copy of six columns, but the bounds hold seven.
        {"stretched by a fraction of a pixel", {19.5, 30, 25.25, 30, 25.25, 32, 19.5, 32}, false},
        {"turned by an angle", {20, 30, 25, 33, 22, 38, 17, 35}, false},
        {"unmoved again", {20, 30, 25, 30, 25, 32, 20, 32}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VMRect shown = document.transformShownArea;
        std::memcpy(document.transformCorners, row.corners, sizeof(row.corners));
        document.CalcTransformBounds();
        for (int i = 0; i < kSide * kSide; i++)
            document.strokeBuffer[i] = junk;
        ASSERT_TRUE(document.ApplyTransform(false));
        VMRect area = shown;
        area.Union(document.transformBounds);
        area = RectIntersection(area, VMRect(0, 0, kSide, kSide));
        int left = 0;
        for (int y = area.top; y < area.bottom; y++) {
            for (int x = area.left; x < area.right; x++)
                left += Same(document.strokeBuffer[y * kSide + x], junk);
        }
        EXPECT_EQ(left, 0);
        const VMRect& b = document.transformBounds;
        if (row.exact)
            EXPECT_TRUE(Same(document.strokeBuffer[b.top * kSide + b.left], PatternPixel(40, 40)));
    }
    EXPECT_TRUE(Same(document.strokeBuffer[kSide * kSide - 1], junk)) << "outside both areas nothing is cleared";
}

// A commit that runs out of memory after the first of two layers was merged used to drop the lift's
// records with its own, so that Escape could no longer bring the cut-out pixels back; with a path
// layer among the visible layers the path records sat at the end of the list, and the rollback, which
// took its records from the front, undid the lift. The pixel heap is opened step by step, so the
// commit fails at each point on the way, the second layer included.
TEST_F(TransformApplyTest, ACommitFailingHalfwayStaysOpenAndStillCancelsOrCommitsWhole)
{
    struct Row {
        const char* name;
        bool visibleLayersWithPath;
    };
    const Row rows[] = {{"a group of two layers", false}, {"the visible layers, a path layer among them", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        modeToolBar.options.transformDisplayLayers = row.visibleLayersWithPath ? 1 : 0;
        std::vector<KRPixel64> unfailed[2];
        std::vector<float> unfailedPoints;
        int64_t commitBytes = 0; // what the unfailed commit keeps from the pixel heap
        // Pass 0 commits without failure; pass 1 fails and cancels, pass 2 fails and commits again.
        for (int pass = 0; pass < 3; pass++) {
            SCOPED_TRACE(pass == 0 ? "without failure" : pass == 1 ? "then Escape" : "then a second commit");
            document.history.Clear();
            LayerObjectDraw* lower = Pattern(VMRect(4, 4, 14, 14));
            PathObject* path = nullptr;
            if (row.visibleLayersWithPath)
                PushTransformPath(document, {{20, 20}, {26, 22}, {24, 28}}, kSide, &path);
            LayerObjectDraw* upper = Pattern(VMRect(30, 30, 40, 40));
            if (!row.visibleLayersWithPath)
                lower->group = upper->group = 2;
            auto points = [&] {
                std::vector<float> out;
                for (int i = 0; path && i < path->points.GetCount(); i++) {
                    const PathCP& p = path->points[i].point;
                    out.insert(out.end(), {p.x, p.y, p.inX, p.inY, p.outX, p.outY});
                }
                return out;
            };
            const std::vector<KRPixel64> lowerBefore = Pixels(lower), upperBefore = Pixels(upper);
            const std::vector<float> pointsBefore = points();
            Open();
            if (row.visibleLayersWithPath)
                ASSERT_NE(document.transformHasPaths, 0);
            else
                ASSERT_EQ(document.transformLayerGroup, 2);
            Move(3, 2);
            int failures = 0;
            bool committed = false;
            for (int step = 1; pass > 0 && step <= 16 && !committed; step++) {
                SCOPED_TRACE(testing::Message() << "heap room " << step << " / 16");
                messageBoxes.clear();
                LimitHeapTo(commitBytes * step / 16);
                committed = document.CommitTransform();
                LimitHeapTo(int64_t(1) << 30);
                if (committed)
                    break;
                failures++;
                EXPECT_EQ(messageBoxes.size(), 1u);
                // Message 2 silences the ones after it; each attempt here should speak.
                main.errorState = 0;
                EXPECT_EQ(document.transformState, 1);
                ASSERT_NE(document.floatingImage, nullptr);
                ASSERT_NE(document.transformEntry, nullptr);
                EXPECT_EQ(document.history.GetCount(), 0);
                // Whatever was merged was taken back: both layers show the lifted state again.
                ASSERT_EQ(At(Pixels(lower), 8, 8).a, 0);
                ASSERT_EQ(At(Pixels(upper), 35, 35).a, 0);
                if (pass == 1 && failures == 6)
                    break;
            }
            if (pass == 1) {
                ASSERT_FALSE(committed);
                document.CancelTransform(false);
                EXPECT_TRUE(Equal(Pixels(lower), lowerBefore));
                EXPECT_TRUE(Equal(Pixels(upper), upperBefore));
                EXPECT_EQ(points(), pointsBefore);
                EXPECT_EQ(document.history.GetCount(), 0);
            } else {
                if (pass == 2)
                    EXPECT_GE(failures, 6);
                const int64_t used = heap->GetUsed();
                if (!committed)
                    ASSERT_TRUE(document.CommitTransform());
                EXPECT_EQ(document.history.GetCount(), 1);
                if (pass == 0) {
                    commitBytes = heap->GetUsed() - used;
                    ASSERT_GT(commitBytes, 0);
                    unfailed[0] = Pixels(lower);
                    unfailed[1] = Pixels(upper);
                    unfailedPoints = points();
                    EXPECT_TRUE(Same(At(unfailed[0], 7, 6), PatternPixel(4, 4)));
                    EXPECT_TRUE(Same(At(unfailed[1], 36, 35), PatternPixel(33, 33)));
                    if (path)
                        EXPECT_FLOAT_EQ(path->points[0].point.x, 23.0f);
                } else {
                    EXPECT_TRUE(Equal(Pixels(lower), unfailed[0]));
                    EXPECT_TRUE(Equal(Pixels(upper), unfailed[1]));
                    EXPECT_EQ(points(), unfailedPoints);
                }
                document.Undo();
                EXPECT_TRUE(Equal(Pixels(lower), lowerBefore));
                EXPECT_TRUE(Equal(Pixels(upper), upperBefore));
            }
            while (document.layers.GetCount() > 0) {
                document.layers[0]->Release();
                document.layers.RemoveAt(0, 1);
            }
        }
    }
    modeToolBar.options.transformDisplayLayers = 0;
}

// Commands wait for a transform whose commit was refused for memory: running on, a new layer took
// the index that Escape then restored the lifted pixels into, and closing the window let them go.
// The user sees the memory message once.
TEST_F(TransformApplyTest, CommandsDoNotRunOverATransformWhoseCommitWasRefused)
{
    LayerObjectDraw* layer = Pattern(VMRect(4, 4, 14, 14));
    const std::vector<KRPixel64> before = Pixels(layer);
    Open();
    Move(3, 2);
    messageBoxes.clear();
    LimitHeapTo(0);
    EXPECT_FALSE(document.CommitPendingEdits());
    EXPECT_EQ(document.AddDrawLayer(), -1);
    EXPECT_EQ(document.AddTextLayer(-1), -1);
    EXPECT_EQ(document.RenameLayer(0, KRString("renamed"), false), -1);
    EXPECT_FALSE(document.CanClose());
    LimitHeapTo(int64_t(1) << 30);
    EXPECT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_STREQ(document.layers[0]->GetName().GetData(), "layer");
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(document.transformState, 1);
    document.CancelTransform(false);
    EXPECT_TRUE(Equal(Pixels(layer), before));
}

// A text's quad moves with the transform: undo and redo run command 116 both ways.
TEST_F(TransformApplyTest, ATextQuadCommitUndoesAndRedoesItsCorners)
{
    LayerObjectText* text = Text(VMRect(20, 20, 30, 26));
    const TransformRegion start = text->text.quad;
    ASSERT_TRUE(document.BeginTransform());
    ASSERT_EQ(document.transformSourceKind, 6);
    // The lift lays the text out through the in-canvas editor, which needs a window; its result, the
    // text's pixels over its own bounds, is put in place here.
    auto* image = new ImageBlock(VMRect(20, 20, 30, 26));
    ASSERT_TRUE(image->HasPixels());
    for (int i = 0; i < 10 * 6; i++)
        image->pixels[i] = PatternPixel(i % 10, i / 10);
    document.floatingImage = image;
    document.transformSourceRect = image->rect;
    Move(4, 6);
    ASSERT_TRUE(document.CommitTransform());
    ASSERT_EQ(document.history.GetCount(), 1);
    for (int c = 0; c < 4; c++) {
        EXPECT_DOUBLE_EQ(text->text.quad.corners[c].x, start.corners[c].x + 4);
        EXPECT_DOUBLE_EQ(text->text.quad.corners[c].y, start.corners[c].y + 6);
    }
    document.Undo();
    for (int c = 0; c < 4; c++)
        EXPECT_DOUBLE_EQ(text->text.quad.corners[c].y, start.corners[c].y);
    document.Redo(false);
    for (int c = 0; c < 4; c++)
        EXPECT_DOUBLE_EQ(text->text.quad.corners[c].y, start.corners[c].y + 6);
}

TEST_F(TransformApplyTest, FlipsAndTurnsComeBackToTheirStart)
{
    Pattern(VMRect(0, 3, 10, 9)); // 10 wide at x = 0
    Open();
    const std::vector<double> start = Corners();
    document.FlipTransform(false);
    EXPECT_EQ(document.transformCorners[0], 9);
    EXPECT_EQ(document.transformCorners[2], 0);
    document.FlipTransform(false);
    EXPECT_EQ(Corners(), start);
    document.FlipTransform(true);
    document.FlipTransform(true);
    EXPECT_EQ(Corners(), start);

    document.RotateTransform90(false);
    document.RotateTransform90(false);
    const std::vector<double> twoLeft = Corners();
    document.RotateTransform90(true);
    document.RotateTransform90(true);
    EXPECT_EQ(Corners(), start);
    document.RotateTransform90(true);
    document.RotateTransform90(true);
    EXPECT_EQ(Corners(), twoLeft);
    document.RotateTransform90(true);
    document.RotateTransform90(true);
    EXPECT_EQ(Corners(), start);

    // About a pivot the flip mirrors across it, and a turn and its reverse land on whole corners again.
    document.pivotSet = 1;
    document.transformPivot[0] = 20;
    document.transformPivot[1] = 7;
    document.FlipTransform(false);
    EXPECT_EQ(document.transformCorners[0], 40);
    EXPECT_EQ(document.transformCorners[2], 31);
    document.FlipTransform(false);
    document.RotateTransform(30);
    EXPECT_NE(Corners(), start);
    document.RotateTransform(-30);
    EXPECT_EQ(Corners(), start);
    // With a pivot the quarter turn turns about it.
    document.RotateTransform90(true);
    EXPECT_EQ(document.transformCorners[0], 24);
    EXPECT_EQ(document.transformCorners[1], -13);
}

TEST_F(TransformApplyTest, SetPivotRecordsOnceAndItsReplayCommitsAnOpenTransform)
{
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 20, 20));
    EXPECT_EQ(document.SetPivot(-1, -1, true, 5.0f, 6.0f, false, nullptr, false), 0);
    EXPECT_EQ(document.SetPivot(-1, -1, true, 5.00001f, 6.0f, false, nullptr, false), -1);
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(layer->pivotSet, 1);
    EXPECT_EQ(document.SetPivot(-1, 3, true, 1.0f, 1.0f, false, nullptr, false), -1) << "no such sub-layer";
    document.toolMode = 12;
    EXPECT_EQ(document.SetPivot(-1, -1, false, 0.0f, 0.0f, false, nullptr, false), -1) << "a tool runs";
    document.toolMode = -1;

    // The record's replay commits the open transform before it sets the pivot.
    Open();
    Move(2, 0);
    SetPivotDocumentHistoryProc record(&document);
    record.layer = 0;
    record.hasPivot = 0;
    ASSERT_TRUE(record.Execute(nullptr, 0));
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(layer->pivotSet, 0);
    EXPECT_TRUE(Same(At(Pixels(layer), 12, 10), PatternPixel(10, 10)));
}

TEST_F(TransformApplyTest, ResetCommandsBringThePivotAndCornersBack)
{
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 20, 20));
    layer->pivotSet = 1;
    layer->pivotX = 2.0f;
    layer->pivotY = 2.0f;
    ASSERT_TRUE(document.BeginTransform());
    ASSERT_EQ(document.pivotSet, 1);
    const std::vector<double> start = Corners();
    document.RotateTransform(45);
    // The selection menu's commands reach the document's resets.
    SelectProcess resetPivot(33058), resetRegion(33060);
    EXPECT_EQ(resetPivot.Execute(&document), 0);
    EXPECT_EQ(document.pivotSet, 0);
    EXPECT_EQ(document.pivotChanged, 1);
    double meanX = 0.0;
    for (int c = 0; c < 4; c++)
        meanX += document.transformCorners[c * 2] / 4.0;
    EXPECT_NEAR(document.transformPivot[0], meanX, 1e-9);
    EXPECT_EQ(document.ResetTransformPivot(), -1) << "no pivot left to reset";

    EXPECT_EQ(resetRegion.Execute(&document), 0);
    EXPECT_EQ(Corners(), start);
    // The cleared pivot is stored when the transform ends.
    ASSERT_TRUE(document.CommitTransform());
    EXPECT_EQ(layer->pivotSet, 0);
}

// "ブラシサイズ" scales the brushes of a path whose frame doubled; a distance gradation keeps its look.
TEST_F(TransformApplyTest, BrushSizeOptionDoublesBrushesAndKeepsTheGradationLook)
{
    modeToolBar.options.transformBrushSize = 1;
    auto* layer = new LayerObjectPath(&document, "paths", kSide, kSide);
    auto* path = new PathObject(&document, "path", kSide, kSide);
    auto* brush = new PathBrushObject();
    brush->size = 6.0f;
    brush->minSize = 2.0f;
    const float xy[4][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    for (const auto& p : xy) {
        PathCPData data;
        data.point.x = data.point.inX = data.point.outX = p[0];
        data.point.y = data.point.inY = data.point.outY = p[1];
        data.point.straight = 1;
        data.point.SetBrush(brush);
        path->points.Add(data);
    }
    path->fillMode = kPathFillGradation;
    path->gradationType = 4;
    path->contourOffset = 3.0f;
    path->contourScale = 8.0f;
    layer->InsertSubLayer(-1, path);
    layer->SetCurrentSubLayer(0);
    document.layers.InsertAt(0, layer);
    document.currentLayer = 0;
    ASSERT_TRUE(document.BeginTransform());
    ASSERT_EQ(document.transformSourceKind, 5);
    ASSERT_TRUE(document.LiftTransformSource(false));
    const VMRect b = document.transformBounds;
    SetCorners({double(b.left), double(b.top), b.left + 2.0 * (b.right - 1 - b.left), double(b.top),
                b.left + 2.0 * (b.right - 1 - b.left), b.top + 2.0 * (b.bottom - 1 - b.top), double(b.left),
                b.top + 2.0 * (b.bottom - 1 - b.top)});
    ASSERT_TRUE(document.CommitTransform());
    ASSERT_NE(path->points[0].point.brush, nullptr);
    EXPECT_FLOAT_EQ(path->points[0].point.brush->size, 12.0f);
    EXPECT_FLOAT_EQ(path->points[0].point.brush->minSize, 4.0f);
    EXPECT_FLOAT_EQ(path->contourOffset, 6.0f);
    EXPECT_FLOAT_EQ(path->contourScale, 4.0f);
    // The point's position follows the frame exactly: (20, 10) is 10 right of the left edge, now 20.
    EXPECT_FLOAT_EQ(path->points[1].point.x - path->points[0].point.x, 20.0f);
    EXPECT_EQ(document.history.GetCount(), 1);
}

// Undo brings back every byte of every layer taking part, redo the committed result, whether one layer,
// a group of layers or every visible layer ("表示レイヤー") moved.
TEST_F(TransformApplyTest, UndoRestoresEveryByteAndRedoRepeatsItForEachSource)
{
    struct Row {
        const char* name;
        int group;
        bool visibleLayers;
        int expectedKind;
    };
    const Row rows[] = {{"one layer", 0, false, 8}, {"a group", 5, false, 8}, {"visible layers", 0, true, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.history.Clear();
        LayerObjectDraw* lower = Pattern(VMRect(2, 2, 12, 9));
        LayerObjectDraw* upper = Pattern(VMRect(20, 24, 31, 30));
        lower->group = upper->group = row.group;
        modeToolBar.options.transformDisplayLayers = row.visibleLayers ? 1 : 0;
        const std::vector<KRPixel64> before[2] = {Pixels(lower), Pixels(upper)};
        Open();
        EXPECT_EQ(document.transformSourceKind, row.expectedKind);
        Move(-1, 4);
        document.RotateTransform90(true);
        ASSERT_TRUE(document.CommitTransform());
        ASSERT_EQ(document.history.GetCount(), 1);
        const std::vector<KRPixel64> after[2] = {Pixels(lower), Pixels(upper)};
        // The current layer (upper) changed in every row; the other one only when it took part.
        EXPECT_FALSE(Equal(after[1], before[1]));
        EXPECT_EQ(Equal(after[0], before[0]), row.group == 0 && !row.visibleLayers);
        document.Undo();
        EXPECT_TRUE(Equal(Pixels(lower), before[0]));
        EXPECT_TRUE(Equal(Pixels(upper), before[1]));
        document.Redo(false);
        EXPECT_TRUE(Equal(Pixels(lower), after[0]));
        EXPECT_TRUE(Equal(Pixels(upper), after[1]));
        modeToolBar.options.transformDisplayLayers = 0;
        while (document.layers.GetCount() > 0) {
            document.layers[0]->Release();
            document.layers.RemoveAt(0, 1);
        }
    }
}

// The transform page's buttons reach the flips and turns and leave the transform open under its tool.
TEST_F(TransformApplyTest, TheTransformButtonsFlipAndTurn)
{
    struct Row {
        int id;
        double degrees;
        std::vector<double> corners;
    };
    const Row rows[] = {
        {1224, 0, {9, 0, 0, 0, 0, 3, 9, 3}},
        {1225, 0, {0, 3, 9, 3, 9, 0, 0, 0}},
        {1226, 0, {6, -3, 6, 6, 3, 6, 3, -3}},
        {1227, 0, {3, 6, 3, -3, 6, -3, 6, 6}},
        {1217, 180, {9, 3, 0, 3, 0, 0, 9, 0}},
    };
    modeToolBar.currentTool = 18;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Pattern(VMRect(0, 0, 10, 4));
        Open();
        EXPECT_TRUE(document.PressTransformButton(row.id, row.degrees));
        EXPECT_EQ(document.transformState, 1);
        EXPECT_EQ(Corners(), row.corners);
        document.CancelTransform(false);
        document.layers[0]->Release();
        document.layers.RemoveAt(0, 1);
    }
    EXPECT_FALSE(document.PressTransformButton(1228, 0));
}

// A preview that follows another composites only where either image lies: after each step of a drag (turns,
// a jump far away, a whole-pixel move, a scale) the composite must equal a whole composite with the same
// settings, or the old image would stay behind where the stroke buffer was cleared.
TEST_F(TransformApplyTest, PreviewsInARowShowWhatAWholeCompositeWould)
{
    PushLayer(document, VMRect(0, 0, kSide, kSide), 0xFF3060A0);
    Pattern(VMRect(8, 10, 30, 26));
    // The document as shown before the transform opens.
    ASSERT_EQ(document.CompositeRect(VMRect(0, 0, kSide, kSide), false, false, false, 0, nullptr, 0, true, true), 0);
    Open();
    const double c = 18.5, d = 17.5; // the source's centre
    auto turned = [&](double degrees, double scale, double dx, double dy) {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        const double start[8] = {8, 10, 29, 10, 29, 25, 8, 25};
        std::vector<double> out(8);
        for (int k = 0; k < 4; k++) {
            const double x = (start[k * 2] - c) * scale, y = (start[k * 2 + 1] - d) * scale;
            out[k * 2] = c + dx + x * std::cos(a) - y * std::sin(a);
            out[k * 2 + 1] = d + dy + x * std::sin(a) + y * std::cos(a);
        }
        return out;
    };
    struct Step {
        const char* name;
        double degrees, scale, dx, dy;
    } steps[] = {
        {"turned by 30", 30, 1, 0, 0},
        {"turned by 34", 34, 1, 0, 0},
        {"far away", 34, 1, 22, 25},
        {"back, unturned", 0, 1, 3, 2},
        {"scaled", 0, 1.4, 3, 2},
        {"turned the other way", -20, 0.8, -4, 6},
        {"partly off the canvas", 45, 1, -14, -12},
    };
    const size_t count = size_t(kSide) * kSide;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::vector<double> corners = turned(step.degrees, step.scale, step.dx, step.dy);
        std::memcpy(document.transformCorners, corners.data(), sizeof(double) * 8);
        document.CalcTransformBounds();
        ASSERT_TRUE(document.ApplyTransform(false));
        // The next preview will composite in strips.
        EXPECT_TRUE(document.transformFootprint.valid);
        const std::vector<KRPixel64> shown(document.composite, document.composite + count);
        ASSERT_EQ(document.CompositeRectFlags(VMRect(0, 0, kSide, kSide), true, false, true, 0, nullptr, 0, true, true,
                                              0),
                  0);
        ASSERT_EQ(std::memcmp(shown.data(), document.composite, count * sizeof(KRPixel64)), 0);
    }
    // Any other compositing forgets where the image lay, so the next preview composites its whole area.
    document.CompositeRect(VMRect(0, 0, kSide, kSide), false, false, false, 0, nullptr, 0, true, true);
    EXPECT_FALSE(document.transformFootprint.valid);
    document.CancelTransform(false);
}

// A transform that moves a path layer's points records them as control-point lists: undo gives back
// every point as it was and redo as the commit left it, exactly. The lists once had no primitive to
// replay them, so undo failed and left the points moved.
TEST_F(TransformApplyTest, UndoAndRedoOfAMovedPathGiveItsPointsBackExactly)
{
    PathObject* path = nullptr;
    PushTransformPath(document, {{20, 20}, {26.5f, 22.25f}, {24, 28}}, kSide, &path);
    auto points = [&] {
        std::vector<float> out;
        for (int i = 0; i < path->points.GetCount(); i++) {
            const PathCP& p = path->points[i].point;
            out.insert(out.end(), {p.x, p.y, p.inX, p.inY, p.outX, p.outY});
        }
        return out;
    };
    const std::vector<float> before = points();
    Open();
    Move(3.5, -2.0);
    document.RotateTransform90(true);
    ASSERT_TRUE(document.CommitTransform());
    const std::vector<float> after = points();
    ASSERT_NE(after, before);
    ASSERT_EQ(document.history.GetCount(), 1);
    document.Undo();
    EXPECT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(points(), before);
    document.Redo(false);
    EXPECT_EQ(points(), after);
}

// A path layer's paths move with the pixels of its other sub-layers whole, leaving the selection out
// of it: the selection stays through the commit and its undo. The lift once cleared it with no record
// to bring it back.
TEST_F(TransformApplyTest, MovingAPathLayerWithPixelsKeepsTheSelection)
{
    LayerObjectPath* layer = PushTransformPath(document, {{20, 20}, {30, 24}}, kSide);
    auto* pixels = new LayerObjectDraw(&document, "pixels", kSide, kSide);
    PaintTransformPattern(document, pixels, VMRect(10, 10, 16, 16), PatternPixel);
    layer->InsertSubLayer(1, pixels);
    Select(VMRect(2, 2, 6, 6));
    const std::vector<uint8_t> selection = Selection();
    Open();
    Move(3.0, 2.0);
    ASSERT_TRUE(document.CommitTransform());
    ASSERT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(document.selectedCount, 16);
    EXPECT_EQ(Selection(), selection);
    document.Undo();
    EXPECT_EQ(document.selectedCount, 16);
    EXPECT_EQ(Selection(), selection);
}
