/*
 * Exercises opening a transform on a document, from deciding what to take to drawing, hit-testing
 * and committing its frame. Each test paints layers into a 100 x 100 image, may add a selection or
 * options, then calls BeginTransform, which picks the source kind, bounds, corners and pivot and
 * draws the frame. LiftTransformSource, called directly or by a tool press, moves the pixels into
 * a floating image and records the undo steps in the transform's entry. CommitTransform ends the
 * transform, and a test has to call it before it opens another on the same document. Snapshots of
 * layer pixels, selection mask and frame bytes show that undo, failure and erasing put back
 * exactly what was there.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "TransformTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/render3d/SceneLayerObject.h"

namespace {

// Both the image size and the row stride in Pixels, AlphaAt and Selection, so an image of another
// size would be indexed wrongly by those helpers.
constexpr int kSide = 100;

// Encodes the position in the first two channels, so a shifted or swapped pixel can't compare
// equal: (4, 5) gives 2401 and 3001. The largest coordinate, 99, gives 59401 and still fits 16
// bits; from 110 on the value would wrap. The last channel is the alpha that AlphaAt reads back.
KRPixel64 PatternPixel(int x, int y)
{
    return KRPixel64{uint16_t(x * 600 + 1), uint16_t(y * 600 + 1), 777, 65280};
}

// The helpers are public because the row builders are lambdas and static functions that get a
// plain TransformTest&, and protected members can't be reached through that type from there.
class TransformTest : public AppTest {
public:
    DocumentWindow& Doc() { return document; }
    FakeLayerDialog& Dialog() { return layerDialog; }
    FakeModeToolBar& ToolBar() { return modeToolBar; }

protected:
    void SetUp() override
    {
        // The base fixture comes first, since the steps below use its window and fakes. A failed
        // ASSERT here skips the test body, while TearDown still runs.
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        ASSERT_TRUE(ShowTransformDocument(main, document, 120));
        // Gives the frame buffer known content before any frame is drawn, which the FrameBytes
        // comparisons rely on.
        FillFramePattern(document);
    }
    void TearDown() override
    {
        // Cleared before the delete so that main never points at a destroyed document.
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
public:
    // A raster layer on top holding a different colour in every pixel of area; it becomes current.
    LayerObjectDraw* Pattern(const VMRect& area)
    {
        return PaintTransformPattern(document, PushLayer(document, area, 0), area, PatternPixel);
    }
    void Select(const VMRect& rect) { SelectTransformRect(document, rect); }
    // The layer's pixels as bytes, so that two states compare with ==.
    std::vector<uint16_t> Pixels(LayerObject* layer)
    {
        // Starts out all zero, so whatever CopyPixels leaves unwritten is the same in every
        // capture.
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        // Four 16-bit channels per pixel, 40000 values for the whole image. Copying the bytes into
        // integers gives the tests a plain vector comparison without needing an operator== on the
        // pixel type.
        std::vector<uint16_t> channels(out.size() * 4);
        std::memcpy(channels.data(), out.data(), channels.size() * sizeof(uint16_t));
        return channels;
    }
    // Takes a vector made by Pixels. Pixel (15, 15) starts at (15 * 100 + 15) * 4 = 6060; x and y
    // must lie inside the image, as nothing checks the index.
    static uint16_t AlphaAt(const std::vector<uint16_t>& pixels, int x, int y)
    {
        KRPixel64 p;
        std::memcpy(&p, &pixels[(static_cast<size_t>(y) * kSide + x) * 4], sizeof(p));
        return p.a;
    }
    // Copies the mask, one byte per pixel, so a later change to the document doesn't alter the
    // snapshot. It reads straight through the pointer, so a selection mask must exist when it is
    // called.
    std::vector<uint8_t> Selection()
    {
        return std::vector<uint8_t>(document.selectionMask, document.selectionMask + kSide * kSide);
    }
    // A text layer whose quad shows a two-letter text over rect; it becomes current.
    LayerObjectText* Text(const VMRect& rect) { return PushTransformText(document, rect, kSide); }
    // A path layer holding one open path through the points; it becomes current.
    LayerObjectPath* Path(std::initializer_list<std::pair<float, float>> xy, PathObject** made = nullptr)
    {
        return PushTransformPath(document, xy, kSide, made);
    }
protected:
    // Lists the command numbers recorded in the transform's entry, in recording order. Without an
    // entry the list is empty. The cast is unchecked, so every redo step in the entry has to be a
    // CommandHistoryRecord.
    std::vector<int> RedoCommands()
    {
        std::vector<int> out;
        KRHistoryData* entry = document.transformEntry;
        for (int i = 0; entry && i < entry->redoSteps.GetCount(); i++)
            out.push_back(static_cast<CommandHistoryRecord*>(entry->redoSteps[i])->command);
        return out;
    }
    // Expects an upright frame, as x, y pairs clockwise from the top left. The values are pixel
    // coordinates, so r and b name the last column and row inside the area: a rectangle (2, 3, 11,
    // 9) has corners running from (2, 3) to (10, 8).
    static void ExpectCorners(const DocumentWindow& d, double l, double t, double r, double b)
    {
        const double expected[8] = {l, t, r, t, r, b, l, b};
        for (int i = 0; i < 8; i++)
            EXPECT_DOUBLE_EQ(d.transformCorners[i], expected[i]) << "coordinate " << i;
    }
    // Unlike the corners, right and b are exclusive here: a single pixel at (7, 9) has the bounds
    // (7, 9, 8, 10).
    static void ExpectRect(const VMRect& r, int l, int t, int right, int b)
    {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, right);
        EXPECT_EQ(r.bottom, b);
    }

    // Owned by the fixture: allocated anew for each test and deleted in TearDown, ahead of the
    // base fixture's own cleanup. The reference must not be used after that.
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(TransformTest, NothingOpensWithoutPixelsAnEditableLayerOrAFrameBuffer)
{
    struct Row {
        const char* name;
        void (*build)(TransformTest& t);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Row and work
    // on the fixture passed to them.
    const Row rows[] = {
        {"no pixel above alpha 0", [](TransformTest& t) { t.Pattern(VMRect(0, 0, 0, 0)); }},
        {"edit disabled",
         [](TransformTest& t) {
             t.Pattern(VMRect(10, 10, 20, 20))->editDisabled = 1;
         }},
        {"invisible current layer with the visible-layers option",
         [](TransformTest& t) {
             t.Pattern(VMRect(10, 10, 20, 20))->visible = 0;
             t.ToolBar().options.transformDisplayLayers = 1;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.build(*this);
        EXPECT_FALSE(document.BeginTransform());
        EXPECT_EQ(document.transformState, 0);
        // The entry has to be released while index 0 still refers to it. Dropping the layer and
        // resetting the option below keeps one row's reason for refusal from carrying over into
        // the next.
        document.layers[0]->Release();
        document.layers.RemoveAt(0, 1);
        modeToolBar.options.transformDisplayLayers = 0;
    }
    // An extension layer holds no pixels: a selection over the pixels below it lifts nothing, and no
    // undo step is made.
    Pattern(VMRect(10, 10, 40, 40));
    Select(VMRect(10, 10, 40, 40));
    auto* scene = new SceneLayerObject(&document, "scene", nullptr);
    // The layer is put into the list by hand, so it takes the reference that other layers give
    // back with Release before their RemoveAt.
    scene->AddRef();
    document.layers.InsertAt(0, scene);
    document.currentLayer = 0;
    // Counted after all the setup, so a difference later can come only from BeginTransform.
    const int entries = document.history.GetCount();
    for (const uint8_t visibleLayers : {0, 1}) {
        SCOPED_TRACE(visibleLayers);
        modeToolBar.options.transformDisplayLayers = visibleLayers;
        EXPECT_FALSE(document.BeginTransform());
        EXPECT_EQ(document.transformState, 0);
        EXPECT_EQ(document.history.GetCount(), entries);
    }
    modeToolBar.options.transformDisplayLayers = 0;
    // A frame buffer is where the frame lives: a document without one opens nothing.
    DocumentWindow bare;
    // This document has an image and an opaque layer but never goes through ShowTransformDocument,
    // so the frame buffer is what sets it apart from those that open.
    ASSERT_TRUE(GiveImage(bare, 8, 8));
    PushLayer(bare, VMRect(1, 1, 4, 4), 0xFF000000);
    EXPECT_FALSE(bare.BeginTransform());
    EXPECT_EQ(bare.transformState, 0);
}

TEST_F(TransformTest, OnePixelAndOnePointGiveFourEqualCorners)
{
    Pattern(VMRect(7, 9, 8, 10));
    ASSERT_TRUE(document.BeginTransform());
    // For one pixel the last column equals the first, 8 - 1 = 7, and the last row likewise, 10 - 1
    // = 9, so all four corners meet at (7, 9) while the bounds keep a width and height of 1.
    ExpectCorners(document, 7, 9, 7, 9);
    ExpectRect(document.transformBounds, 7, 9, 8, 10);
    ExpectRect(document.transformShownArea, 7, 9, 8, 10);
    document.CommitTransform();

    // One selected control point: each coordinate rounded toward zero, not to the nearest.
    PathObject* path = nullptr;
    LayerObjectPath* layer = Path({{3.7f, 5.9f}, {20, 30}}, &path);
    // The selection is held in two places, a flag on the point and a count on the layer; setting
    // it by hand means setting both.
    path->points[0].selected = 1;
    layer->selectedCount = 1;
    ASSERT_TRUE(document.BeginTransform());
    EXPECT_EQ(document.transformSourceKind, 1);
    // 3.7 becomes 3 and 5.9 becomes 5, where rounding to the nearest would give 4 and 6.
    ExpectCorners(document, 3, 5, 3, 5);
    ExpectRect(document.transformBounds, 3, 5, 4, 6);
    // The path has two points, and just the selected one is counted.
    EXPECT_EQ(document.savedPointCount, 1);
}

TEST_F(TransformTest, TheSelectionBoundsAreTheStartRectangleTransparentPixelsIncluded)
{
    // One painted pixel well inside a 9 x 6 selection, so bounds taken from the pixels and bounds
    // taken from the selection can't be confused.
    Pattern(VMRect(5, 5, 6, 6));
    Select(VMRect(2, 3, 11, 9));
    ASSERT_TRUE(document.BeginTransform());
    ExpectRect(document.transformBounds, 2, 3, 11, 9);
    ExpectCorners(document, 2, 3, 10, 8);
    // Without a selection the rectangle shrinks to the pixels.
    document.CommitTransform();
    // The mask must go before the next BeginTransform, or the selection would set the rectangle
    // again.
    document.ClearSelectionMask(false);
    ASSERT_TRUE(document.BeginTransform());
    ExpectRect(document.transformBounds, 5, 5, 6, 6);
}

TEST_F(TransformTest, GroupedLayersMoveTogetherAndTheirPivotsAverage)
{
    struct Row {
        int group;
        int current;
        int expectedGroup;
    };
    // Group 0 means no group: two layers that both carry 0 are still transformed singly. Both
    // positions of the current layer are tried, since either member should bring in the whole
    // group.
    const Row rows[] = {{1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "group " << row.group << ", current " << row.current);
        LayerObjectDraw* lower = Pattern(VMRect(10, 10, 20, 20));
        LayerObjectDraw* upper = Pattern(VMRect(50, 60, 70, 80));
        lower->group = upper->group = row.group;
        lower->pivotSet = upper->pivotSet = 1;
        lower->pivotX = 2.0f;
        lower->pivotY = 4.0f;
        upper->pivotX = 6.0f;
        upper->pivotY = 10.0f;
        document.currentLayer = row.current;
        ASSERT_TRUE(document.BeginTransform());
        EXPECT_EQ(document.transformLayerGroup, row.expectedGroup);
        if (row.expectedGroup) {
            // The union of both areas. The pivot is the mean of the two stored ones: (2 + 6) / 2 =
            // 4 and (4 + 10) / 2 = 7.
            ExpectRect(document.transformBounds, 10, 10, 70, 80);
            EXPECT_DOUBLE_EQ(document.transformPivot[0], 4.0);
            EXPECT_DOUBLE_EQ(document.transformPivot[1], 7.0);
        } else {
            // The layer pushed last sits at index 0, so current 0 is the upper layer and current 1
            // the lower one.
            const VMRect& own = row.current == 0 ? VMRect(50, 60, 70, 80) : VMRect(10, 10, 20, 20);
            ExpectRect(document.transformBounds, own.left, own.top, own.right, own.bottom);
            EXPECT_DOUBLE_EQ(document.transformPivot[0], row.current == 0 ? 6.0 : 2.0);
        }
        EXPECT_EQ(document.pivotSet, 1);
        EXPECT_EQ(document.pivotStorable, 1);
        document.CommitTransform();
        // Empties the stack so that the next row's two layers take indices 0 and 1 again.
        while (document.layers.GetCount() > 0) {
            document.layers[0]->Release();
            document.layers.RemoveAt(0, 1);
        }
    }
    // With a selection and no paths the pivot belongs to no object.
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 20, 20));
    layer->pivotSet = 1;
    Select(VMRect(12, 12, 15, 15));
    ASSERT_TRUE(document.BeginTransform());
    EXPECT_EQ(document.pivotSet, 0);
    EXPECT_EQ(document.pivotStorable, 0);
}

TEST_F(TransformTest, ALiftThroughTheSelectionTakesTheSelectedPixelsAndRollsBackWhole)
{
    LayerObjectDraw* layer = Pattern(VMRect(0, 0, 16, 16));
    Select(VMRect(4, 4, 7, 7));
    // Both snapshots have to be taken before the lift, which clears the pixels from the layer and
    // empties the selection.
    const std::vector<uint16_t> before = Pixels(layer);
    const std::vector<uint8_t> selection = Selection();
    ASSERT_TRUE(document.BeginTransform());
    ASSERT_TRUE(document.LiftTransformSource(false));
    ASSERT_NE(document.floatingImage, nullptr);
    // The floating image covers the selection's rectangle, not the layer's 16 x 16 area, and keeps
    // document coordinates, so the loop can look pixels up by their original position.
    ExpectRect(document.floatingImage->rect, 4, 4, 7, 7);
    for (int y = 4; y < 7; y++) {
        for (int x = 4; x < 7; x++) {
            const KRPixel64* p = document.floatingImage->GetPixelPointer(VMPoint(x, y));
            ASSERT_NE(p, nullptr);
            const KRPixel64 expected = PatternPixel(x, y);
            EXPECT_EQ(std::memcmp(p, &expected, sizeof(KRPixel64)), 0) << x << "," << y;
        }
    }
    const std::vector<uint16_t> after = Pixels(layer);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // Half-open ranges as in the selection: 4, 5 and 6 are lifted, 7 is not. Pixels
            // outside must keep full alpha, which shows that the lift clears nothing beyond the
            // selection.
            const bool lifted = x >= 4 && x < 7 && y >= 4 && y < 7;
            EXPECT_EQ(AlphaAt(after, x, y), lifted ? 0 : 65280) << x << "," << y;
        }
    }
    EXPECT_EQ(document.selectedCount, 0);
    // The order matters, as the vectors are compared element by element. 32817 turns up in the
    // lifts made through a selection and is absent from the group lift, which has none.
    EXPECT_EQ(RedoCommands(), (std::vector<int>{32881, 32817}));

    // A second change lifts nothing more.
    ImageBlock* first = document.floatingImage;
    KRHistoryData* entry = document.transformEntry;
    // Returns true although there is nothing left to do, so callers may ask for the lift before
    // every change. The unchanged pointers prove that neither the image nor the undo entry was
    // replaced.
    EXPECT_TRUE(document.LiftTransformSource(false));
    EXPECT_EQ(document.floatingImage, first);
    EXPECT_EQ(document.transformEntry, entry);

    ASSERT_TRUE(document.UndoHistoryData(entry));
    EXPECT_EQ(Pixels(layer), before);
    EXPECT_EQ(Selection(), selection);
    // The count of selected pixels returns along with the mask: 3 x 3 = 9.
    EXPECT_EQ(document.selectedCount, 9);
}

TEST_F(TransformTest, ATextLiftedThroughTheSelectionBecomesPixelsUntilRolledBack)
{
    LayerObjectText* text = Text(VMRect(30, 30, 40, 36));
    Select(VMRect(32, 31, 35, 34));
    const std::vector<uint16_t> before = Pixels(text);
    ASSERT_TRUE(document.BeginTransform());
    // The selection decides the kind: a text layer without one opens as kind 6, as the
    // TextNotShared row expects.
    EXPECT_EQ(document.transformSourceKind, 8);
    ASSERT_TRUE(document.LiftTransformSource(false));
    EXPECT_FALSE(text->IsText(false));
    // Compared with the same lift from a raster layer, the conversion adds 117 between the two
    // other steps. Undoing the entry has to reverse it as well, or the layer would get its pixels
    // back but stay a raster.
    EXPECT_EQ(RedoCommands(), (std::vector<int>{32881, 117, 32817}));
    ASSERT_TRUE(document.UndoHistoryData(document.transformEntry));
    EXPECT_TRUE(text->IsText(false));
    EXPECT_EQ(Pixels(text), before);
}

TEST_F(TransformTest, AGroupLiftRecordsEveryMemberAndPathsKeepTheirPointsAside)
{
    LayerObjectDraw* lower = Pattern(VMRect(10, 10, 20, 20));
    LayerObjectDraw* upper = Pattern(VMRect(40, 40, 50, 50));
    lower->group = upper->group = 3;
    ASSERT_TRUE(document.BeginTransform());
    ASSERT_TRUE(document.LiftTransformSource(false));
    // One pixel record per group member, so undo can restore both layers.
    EXPECT_EQ(RedoCommands(), (std::vector<int>{32881, 32881}));
    EXPECT_EQ(AlphaAt(Pixels(lower), 15, 15), 0);
    EXPECT_EQ(AlphaAt(Pixels(upper), 45, 45), 0);
    document.CommitTransform();
    // Nothing moved, so the commit cancels: the lifted pixels go back.
    EXPECT_EQ(AlphaAt(Pixels(lower), 15, 15), 65280);

    // A path transform without pixels lifts no image: the points go aside and come back.
    PathObject* path = nullptr;
    Path({{10, 10}, {20, 30}}, &path);
    ASSERT_TRUE(document.BeginTransform());
    EXPECT_EQ(document.transformSourceKind, 5);
    ASSERT_TRUE(document.LiftTransformSource(false));
    EXPECT_EQ(document.floatingImage, nullptr);
    // With no point selected, both points of the path are put aside.
    ASSERT_EQ(document.savedPoints.GetCount(), 2);
    // Moves a point behind the transform's back, so that the restore has something to put right;
    // the dirty flag then marks the point as changed.
    path->points[1].point.x = 70.0f;
    document.RestoreTransformPathPoints(false);
    EXPECT_FLOAT_EQ(path->points[1].point.x, 20.0f);
    EXPECT_EQ(path->points[1].dirty, 1);
}

// A lift that fails part-way must leave the document as it found it, the transform still open.
TEST_F(TransformTest, AFailedLiftLeavesLayersFlagsAndSelectionAsTheyWere)
{
    struct Row {
        const char* name;
        int64_t heapBytes; // what the pixel heap still hands out
    };
    // The size in bytes of one 3 x 3 block at 8 bytes per pixel, 72, matching the selection made
    // in the loop. Budgets of 0, 72 and 144 bytes let no, one or two such blocks through, so each
    // row fails one allocation later than the row before.
    constexpr int64_t kBlock = 3 * 3 * 8;
    const Row rows[] = {
        {"floating image", 0},
        {"pixel record", kBlock},
        {"saved selection", 2 * kBlock},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerObjectText* text = Text(VMRect(30, 30, 40, 36));
        Select(VMRect(32, 31, 35, 34));
        const std::vector<uint16_t> before = Pixels(text);
        const std::vector<uint8_t> selection = Selection();
        ASSERT_TRUE(document.BeginTransform());
        // Drops messages from the setup or an earlier row, so the count of one below belongs to
        // this lift.
        messageBoxes.clear();
        // Message 2 silences the ones after it; each row's lift should speak.
        main.errorState = 0;
        LimitHeapTo(row.heapBytes);
        EXPECT_FALSE(document.LiftTransformSource(false));
        // Raised to 1 GiB again at once, as the second lift at the end of the row needs memory.
        LimitHeapTo(int64_t(1) << 30);
        ASSERT_EQ(messageBoxes.size(), 1u);
        EXPECT_EQ(messageBoxes[0].caption, "エラー");
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message free. The text says that working memory could not be allocated.
        EXPECT_EQ(messageBoxes[0].text.rfind("作業用メモリを確保できませんでした。", 0), 0u);
        EXPECT_EQ(document.floatingImage, nullptr);
        // No half-filled entry may remain: a lift that succeeds later must build its own from the
        // start. State 1 means the transform is open with no handle being dragged.
        EXPECT_EQ(document.transformEntry, nullptr);
        EXPECT_EQ(document.transformState, 1);
        EXPECT_TRUE(text->IsText(false));
        EXPECT_EQ(Pixels(text), before);
        EXPECT_EQ(Selection(), selection);
        // The next change starts a new lift that succeeds.
        EXPECT_TRUE(document.LiftTransformSource(false));
        document.CommitTransform();
        document.layers[0]->Release();
        document.layers.RemoveAt(0, 1);
    }
}

TEST_F(TransformTest, APasteOpensAForcedTransformOverThePastedRectangle)
{
    Pattern(VMRect(0, 0, 4, 4));
    // The image is 6 x 3 pixels, which puts the last corner at (25, 32). The document keeps this
    // very object as its floating image, as the pointer check below shows, so the test doesn't
    // delete it.
    auto* image = new ImageBlock(VMRect(20, 30, 26, 33));
    ASSERT_TRUE(image->HasPixels());
    ASSERT_TRUE(document.OpenPastedTransform(image, false));
    EXPECT_EQ(document.transformSourceKind, 8);
    EXPECT_EQ(document.transformForceApply, 1);
    EXPECT_EQ(document.transformState, 1);
    EXPECT_EQ(document.floatingImage, image);
    ExpectRect(document.transformBounds, 20, 30, 26, 33);
    ExpectCorners(document, 20, 30, 25, 32);
}

TEST_F(TransformTest, TheFrameDrawnTwiceRestoresTheFrameBuffer)
{
    Pattern(VMRect(10, 10, 60, 40));
    // Must be captured before BeginTransform, which already draws the frame.
    const std::vector<uint8_t> pattern = FrameBytes(document);
    ASSERT_TRUE(document.BeginTransform());
    const VMRect drawn = ChangedBounds(document, pattern);
    ASSERT_TRUE(drawn.IsSet());
    // Handles reach 6 pixels beyond the corners, the frame rectangle 8 and 9.
    ExpectRect(drawn, 4, 4, 65, 45);
    // Measured from the corner pixels (10, 10) and (59, 39): 10 - 8 = 2 on the near sides, 59 + 9
    // = 68 and 39 + 9 = 48 on the far ones.
    ExpectRect(document.frameWindowRect, 2, 2, 68, 48);
    // Drawing is its own inverse: a second pass over the same pixels takes the frame away. An odd
    // number of passes therefore leaves it visible, which is why the frame is drawn once more
    // before UpdateTransformFrame is asked to erase it.
    document.DrawTransformFrame();
    EXPECT_EQ(FrameBytes(document), pattern);
    document.DrawTransformFrame();
    document.UpdateTransformFrame(true, false);
    EXPECT_EQ(FrameBytes(document), pattern);
    EXPECT_FALSE(document.frameWindowRect.IsSet());
}

TEST_F(TransformTest, AtHighZoomTheFrameRunsThroughPixelCentres)
{
    Pattern(VMRect(2, 2, 6, 6));
    // Each image pixel covers 4 x 4 window pixels, so a corner lands at canvas origin + 4 *
    // coordinate + 2, the last term reaching the pixel's middle. Corner 0 gives x = 3 + 8 + 2 =
    // 13; corner 2 is pixel 5, so x = 3 + 20 + 2 = 25. The unequal origins 3 and 5 would expose
    // swapped axes.
    document.zoom = 400;
    document.canvasWindowRect.left = 3;
    document.canvasWindowRect.top = 5;
    ASSERT_TRUE(document.BeginTransform());
    EXPECT_EQ(document.frameCorners[0].x, 3 + 8 + 2);
    EXPECT_EQ(document.frameCorners[0].y, 5 + 8 + 2);
    EXPECT_EQ(document.frameCorners[2].x, 3 + 20 + 2);
    EXPECT_EQ(document.frameCorners[2].y, 5 + 20 + 2);
}

TEST_F(TransformTest, ADegenerateFrameShowsOneLargeAndOneSmallHandleAndNoPivot)
{
    Pattern(VMRect(30, 30, 31, 31));
    const std::vector<uint8_t> pattern = FrameBytes(document);
    ASSERT_TRUE(document.BeginTransform());
    // All four corners fall on (30, 30). Handles drawn on top of each other would cancel out, so
    // their sizes have to differ from corner to corner.
    EXPECT_EQ(document.frameHandleSize[0], 1);
    EXPECT_EQ(document.frameHandleSize[1], 0);
    EXPECT_EQ(document.frameHandleSize[2], -1);
    EXPECT_EQ(document.frameHandleSize[3], 0);
    EXPECT_EQ(document.pivotShown, 0);
    // The four edges coincide: only the first is drawn, else the others would erase it.
    const uint8_t edges[4] = {document.frameEdgeShown[0], document.frameEdgeShown[1], document.frameEdgeShown[2],
                              document.frameEdgeShown[3]};
    EXPECT_EQ(edges[0] + edges[1] + edges[2] + edges[3], 1);
    EXPECT_EQ(edges[0], 1);
    // The handles reach 6 pixels either way from (30, 30), hence 24 to 36.
    ExpectRect(ChangedBounds(document, pattern), 24, 24, 36, 36);
    document.UpdateTransformFrame(true, false);
    EXPECT_EQ(FrameBytes(document), pattern);
}

TEST_F(TransformTest, CoincidentCornersDrawTheirSharedEdgeOnce)
{
    Pattern(VMRect(10, 10, 50, 50));
    ASSERT_TRUE(document.BeginTransform());
    // The old frame has to be erased before the corners are overwritten; the snapshot taken
    // afterwards then holds the bare pattern.
    document.UpdateTransformFrame(true, false);
    // Corners 0 and 2 on (10, 10), corners 1 and 3 on (49, 10): every edge runs between the same two
    // points, one way or the other.
    const double corners[8] = {10, 10, 49, 10, 10, 10, 49, 10};
    std::memcpy(document.transformCorners, corners, sizeof(corners));
    const std::vector<uint8_t> pattern = FrameBytes(document);
    document.UpdateTransformFrame(false, false);
    EXPECT_EQ(document.frameEdgeShown[0], 1);
    EXPECT_EQ(document.frameEdgeShown[1], 0);
    EXPECT_EQ(document.frameEdgeShown[2], 0);
    EXPECT_EQ(document.frameEdgeShown[3], 0);
    // The edge is drawn: a pixel halfway along it has changed.
    const std::vector<uint8_t> drawn = FrameBytes(document);
    // Byte offset of window pixel (30, 10) in a buffer 120 pixels wide with 4 bytes each: (1200 +
    // 30) * 4 = 4920. Column 30 is clear of the handles, which reach 6 pixels around columns 10
    // and 49.
    const size_t middle = (static_cast<size_t>(10) * 120 + 30) * 4;
    EXPECT_NE(std::memcmp(&drawn[middle], &pattern[middle], 4), 0);
    document.UpdateTransformFrame(true, false);
    EXPECT_EQ(FrameBytes(document), pattern);
}

// An upright frame from (10, 10) to (89, 89) at 100 %, pivot at its middle (49, 49).
TEST_F(TransformTest, TheHitTestMapsWindowPointsToHandles)
{
    // Without an open transform the answer is 0, distinct from 1, which means a point that misses
    // every part of an open frame.
    EXPECT_EQ(document.HitTestTransform(VMPoint(50, 50), false), 0);
    Pattern(VMRect(10, 10, 90, 90));
    ASSERT_TRUE(document.BeginTransform());
    struct Row {
        int x, y;
        bool alt;
        int code;
    };
    // Codes 4 to 7 are the corners clockwise from the top left, 8 to 11 the left, top, right and
    // bottom edges, 2 moves and 3 rotates. Around the pivot, 14 scales, 12 (with Alt) moves the
    // pivot and 13 rotates. Several points probe the reach: (16, 4) is 6 pixels off the corner on
    // both axes and still hits it, and (5, 40) and (15, 40) lie 5 pixels either side of the left
    // edge.
    const Row rows[] = {
        {10, 10, false, 4}, {16, 4, false, 4},   {89, 10, false, 5},  {89, 89, false, 6},  {10, 89, false, 7},
        {10, 40, false, 8}, {5, 40, false, 8},   {15, 40, false, 8},  {50, 10, false, 9},  {89, 60, false, 10},
        {50, 89, false, 11}, {30, 30, false, 2}, {49, 49, false, 14}, {55, 43, true, 12},  {49, 63, false, 13},
        {1, 1, false, 3},   {0, 12, false, 2},   {0, 60, false, 1},   {110, 110, false, 1}, {28, 14, false, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.y << ")");
        EXPECT_EQ(document.HitTestTransform(VMPoint(row.x, row.y), row.alt), row.code);
    }
}

// The dispatch hit-tests the press; a handle lifts the source once and starts the drag, a press
// outside every handle changes nothing.
TEST_F(TransformTest, APressOnAHandleLiftsTheSourceBeforeTheDrag)
{
    LayerObjectDraw* layer = Pattern(VMRect(10, 10, 90, 90));
    ASSERT_TRUE(document.BeginTransform());
    TabletStatus outside;
    // The hit test works on the window position. This press misses, so no image position is needed
    // for a drag.
    outside.windowPosition = VMPoint(110, 110);
    document.ToolDown(outside, 1, 18, false);
    EXPECT_EQ(document.toolMode, -1);
    EXPECT_EQ(document.floatingImage, nullptr);

    TabletStatus corner;
    corner.windowPosition = VMPoint(89, 89);
    corner.position = VMPoint(89, 89);
    corner.pressure = 1.0f;
    document.ToolDown(corner, 1, 18, false);
    // The state takes over the code of the handle hit, here 6 for the bottom-right corner.
    EXPECT_EQ(document.transformState, 6);
    ASSERT_NE(document.floatingImage, nullptr);
    ExpectRect(document.floatingImage->rect, 10, 10, 90, 90);
    EXPECT_EQ(AlphaAt(Pixels(layer), 50, 50), 0);
    // Index 4 is the x of the third corner, bottom right, saved as the base from which the drag is
    // computed.
    EXPECT_DOUBLE_EQ(document.dragStartCorners[4], 89.0);
}

TEST_F(TransformTest, EachHandleHasItsCursor)
{
    Pattern(VMRect(10, 10, 90, 90));
    ASSERT_TRUE(document.BeginTransform());
    struct Row {
        int code;
        int x, y;
        int cursor;
    };
    // Opposite corners share a cursor, as do opposite edges, and moving the pivot looks like
    // moving the frame. The rotation rows place the pointer right of, left of, above and below
    // left of the pivot, and each direction has its own cursor.
    const Row rows[] = {
        {4, 0, 0, 4},   {5, 0, 0, 5},   {6, 0, 0, 4},   {7, 0, 0, 5},   {8, 0, 0, 2},   {9, 0, 0, 3},
        {10, 0, 0, 2},  {11, 0, 0, 3},  {2, 0, 0, 1},   {12, 0, 0, 1},  {14, 0, 0, 10}, {1, 0, 0, 0},
        // Rotation about the pivot (49.5, 49.5) by the pointer's angle from it.
        {13, 80, 50, 9}, {13, 10, 49, 7}, {13, 50, 10, 6}, {13, 20, 80, 8},
        // Rotation about the bounds' centre (49.5, 49.5).
        {3, 80, 60, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " at (" << row.x << ", " << row.y << ")");
        EXPECT_EQ(document.GetTransformCursor(VMPoint(row.x, row.y), row.code), row.cursor);
    }
    // A negative code asks for the handle being dragged.
    document.transformState = 5;
    EXPECT_EQ(document.GetTransformCursor(VMPoint(0, 0), -1), 5);
    // Back to open but idle, so the document isn't torn down as if a drag were under way.
    document.transformState = 1;
}

// One row per line of the kind table: each builds its document and says what opens.
struct KindRow {
    const char* name;
    // Sets up layers, selection and options on the fixture; the test itself calls BeginTransform
    // afterwards.
    void (*build)(TransformTest& t);
    int kind;
    int hasPaths;
    int hasPixels;
};

// Adds the row as a test parameter, so every kind runs on a fresh document and is reported under
// its own name.
class TransformKindTest : public TransformTest, public testing::WithParamInterface<KindRow> {};

struct KindRows {
    static LayerObjectPath* Path(TransformTest& t, PathObject** made = nullptr)
    {
        return t.Path({{10, 10}, {20, 30}}, made);
    }
};

TEST_P(TransformKindTest, TheSourceKindFollowsTheFirstMatchingCondition)
{
    const KindRow& row = GetParam();
    row.build(*this);
    EXPECT_TRUE(document.BeginTransform());
    EXPECT_EQ(document.transformState, 1);
    EXPECT_EQ(document.transformSourceKind, row.kind);
    EXPECT_EQ(document.transformHasPaths, row.hasPaths);
    EXPECT_EQ(document.transformHasPixels, row.hasPixels);
    // A requested kind holds for one opening: BeginTransform has to reset it, or the next
    // transform would inherit the request.
    EXPECT_EQ(document.requestedSourceKind, 0);
}

// Some kinds occur more than once because different setups lead to them. The last number is not
// simply whether the layer has pixels: LayerPixels expects 0 on a painted layer, while
// VisibleLayers expects 1 on the same one. The row names become test names, so they must be unique
// and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransformKindTest,
    testing::Values(
        KindRow{"RequestedPathObject",
                [](TransformTest& t) {
                    KindRows::Path(t);
                    t.Dialog().subLayerOption = 1;
                    t.Doc().requestedSourceKind = 4;
                },
                4, 1, 0},
        KindRow{"SelectionWithoutActivePathLayer",
                [](TransformTest& t) {
                    t.Pattern(VMRect(5, 5, 6, 6));
                    t.Select(VMRect(2, 3, 11, 9));
                },
                8, 0, 0},
        KindRow{"SelectionOnASubLayerPickedInTheLayerWindow",
                [](TransformTest& t) {
                    LayerObjectPath* layer = KindRows::Path(t);
                    auto* raster = new LayerObjectDraw(&t.Doc(), "raster", kSide, kSide);
                    // InsertSubLayer returns the new index, which is passed on to make the empty
                    // raster current. With that and the dialog option, the selection gives kind 7
                    // instead of 8.
                    layer->SetCurrentSubLayer(layer->InsertSubLayer(-1, raster));
                    t.Dialog().subLayerOption = 1;
                    t.Select(VMRect(2, 3, 11, 9));
                },
                7, 0, 0},
        KindRow{"SelectedPoints",
                [](TransformTest& t) {
                    PathObject* path = nullptr;
                    LayerObjectPath* layer = KindRows::Path(t, &path);
                    path->points[1].selected = 1;
                    layer->selectedCount = 1;
                },
                1, 1, 0},
        KindRow{"SubLayerGroupOfPixels",
                [](TransformTest& t) {
                    LayerObjectPath* layer = KindRows::Path(t);
                    for (int i = 0; i < 2; i++) {
                        auto* raster = new LayerObjectDraw(&t.Doc(), "raster", kSide, kSide);
                        raster->GetBlock(VMRect(40, 40, 50, 50));
                        raster->ClearRect(VMRect(40, 40, 50, 50), 0xFF00FF00);
                        raster->group = 2;
                        layer->InsertSubLayer(-1, raster);
                    }
                    // The row expects pixels and no paths, so the current sub layer has to be one
                    // of the two grouped rasters and not the path.
                    layer->SetCurrentSubLayer(1);
                    t.Dialog().subLayerOption = 1;
                },
                7, 0, 1},
        KindRow{"VisibleLayers",
                [](TransformTest& t) {
                    t.Pattern(VMRect(10, 10, 20, 20));
                    // The same layer as in LayerPixels; this option alone turns kind 8 into kind
                    // 3.
                    t.ToolBar().options.transformDisplayLayers = 1;
                },
                3, 0, 1},
        KindRow{"CurrentSubLayerIsAPath",
                [](TransformTest& t) {
                    KindRows::Path(t);
                    // The same path layer as in PathLayerActive; the dialog option alone turns
                    // kind 5 into kind 4.
                    t.Dialog().subLayerOption = 1;
                },
                4, 1, 0},
        KindRow{"PathLayerActive", [](TransformTest& t) { KindRows::Path(t); }, 5, 1, 0},
        KindRow{"TextNotShared", [](TransformTest& t) { t.Text(VMRect(30, 30, 40, 36)); }, 6, 0, 0},
        KindRow{"LayerPixels", [](TransformTest& t) { t.Pattern(VMRect(10, 10, 20, 20)); }, 8, 0, 0}),
    [](const testing::TestParamInfo<KindRow>& info) { return std::string(info.param.name); });

} // namespace

// "表示レイヤー" changes what the transform takes: a running transform is committed and the tool
// starts again; with another tool the switch only stores the option.
TEST_F(TransformTest, TheDisplayLayersSwitchRestartsARunningTransform)
{
    Pattern(VMRect(10, 10, 90, 90));
    main.activeDocument = &document;
    // Any tool but the transform's own, so the switch must store the option without opening a
    // frame.
    modeToolBar.currentTool = 3;
    modeToolBar.SetTransformDisplayLayers(true);
    EXPECT_EQ(modeToolBar.options.transformDisplayLayers, 1);
    EXPECT_EQ(document.transformState, 0);

    // 18 is also the mode given to ToolDown below, so the toolbar and the drag agree on the
    // running tool.
    modeToolBar.currentTool = 18;
    ASSERT_TRUE(document.BeginTransform());
    TabletStatus corner;
    corner.windowPosition = VMPoint(89, 89);
    corner.position = VMPoint(89, 89);
    corner.pressure = 1.0f;
    document.ToolDown(corner, 1, 18, false);
    ASSERT_NE(document.floatingImage, nullptr);
    // Drags the bottom-right corner from (89, 89) in to (60, 60). The change is needed: committing
    // an unmoved transform cancels it, and the history would not grow.
    TabletStatus inward = corner;
    inward.windowPosition = VMPoint(60, 60);
    inward.position = VMPoint(60, 60);
    document.ToolMove(inward);
    document.ToolUp(inward);
    ASSERT_TRUE(document.IsTransformChanged());
    // Taken after the drag, so the one extra entry expected below comes from the commit that the
    // switch triggers.
    const int entries = document.history.GetCount();
    modeToolBar.SetTransformDisplayLayers(false);
    EXPECT_EQ(modeToolBar.options.transformDisplayLayers, 0);
    EXPECT_EQ(document.floatingImage, nullptr); // the lifted pixels went back through the commit
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    EXPECT_NE(document.transformState, 0); // and the tool opened a new frame
}
