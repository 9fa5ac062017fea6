#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"

namespace {

using Mask = std::vector<uint8_t>;

constexpr int kWidth = 40;
constexpr int kHeight = 30;

// A raster layer that reports no pixels, as a layer kind without a raster body does.
class NoPixelLayer : public LayerObjectDraw {
public:
    using LayerObjectDraw::LayerObjectDraw;
    bool HasPixels() override { return false; }
};

KRPixel64 Grey(uint16_t value, uint16_t alpha)
{
    return KRPixel64{value, value, value, alpha};
}

class SelectionToolsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        main.activeDocument = &document;
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        document.toolMode = -1;
    }
    void TearDown() override
    {
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }

    Mask Selection() const { return Mask(document.selectionMask, document.selectionMask + kWidth * kHeight); }
    uint8_t* Work() { return document.selectionMask + document.maskPlaneSize; }
    uint8_t At(int x, int y) const { return document.selectionMask[y * kWidth + x]; }
    static Mask RectMask(const VMRect& r)
    {
        Mask m(kWidth * kHeight, 0);
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                m[y * kWidth + x] = 255;
        return m;
    }
    void SetSelection(const VMRect& r)
    {
        const Mask m = RectMask(r);
        std::memcpy(Work(), m.data(), m.size());
        ASSERT_EQ(document.ApplyWorkMask(VMRect(0, 0, kWidth, kHeight), 0, 0, nullptr), 0);
    }
    static TabletStatus Sample(int x, int y, bool shift = false, bool alt = false, bool ctrl = false)
    {
        TabletStatus s;
        s.position = VMPoint(x, y);
        s.x = x + 0.5f;
        s.y = y + 0.5f;
        s.shift = shift;
        s.alt = alt;
        s.ctrl = ctrl;
        return s;
    }
    int Rectangle(int ax, int ay, const TabletStatus& release)
    {
        document.pressSample = Sample(ax, ay);
        return document.SelectRectangle(release, false);
    }
    KRHeapArray<POINT>* Points(std::initializer_list<POINT> points)
    {
        auto* list = new KRHeapArray<POINT>(heap);
        for (const POINT& p : points)
            list->Add(p);
        return list;
    }
    // A layer of the canvas size in one tile, every pixel given by the function.
    template <class Fn>
    LayerObjectDraw* PaintLayer(Fn colourAt)
    {
        LayerObjectDraw* layer = PushLayer(document, VMRect(0, 0, kWidth, kHeight), 0);
        ImageBlock* tile = layer->GetTile(0);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                tile->pixels[y * kWidth + x] = colourAt(x, y);
        return layer;
    }

    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(SelectionToolsTest, RectangleCorners)
{
    struct Row {
        const char* name;
        bool grid;
        VMPoint press;
        TabletStatus release;
        VMRect expected; // unset: nothing happens and nothing is recorded
    };
    const Row rows[] = {
        {"one pixel without the grid", false, VMPoint(10, 10), Sample(10, 10), VMRect(10, 10, 11, 11)},
        {"both corners on one grid point", true, VMPoint(8, 8), Sample(9, 10), VMRect()},
        {"corners are grid lines", true, VMPoint(8, 8), Sample(15, 17), VMRect(8, 8, 16, 16)},
        {"dragged up and left", false, VMPoint(12, 5), Sample(3, 8), VMRect(3, 5, 13, 9)},
        {"ctrl square towards the sample", false, VMPoint(10, 10), Sample(4, 13, false, false, true),
         VMRect(4, 10, 11, 17)},
        {"cut to the canvas", false, VMPoint(35, 25), Sample(50, 40), VMRect(35, 25, kWidth, kHeight)},
    };
    document.ownGrid = 1;
    document.gridShown = 1;
    document.gridWidth = 8;
    document.gridHeight = 8;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.ClearSelectionMask(false);
        document.history.Clear();
        modeToolBar.options.snapToGrid = row.grid;
        document.pressSample = Sample(row.press.x, row.press.y);
        EXPECT_EQ(document.SelectRectangle(row.release, false), 0);
        if (!row.expected.IsSet()) {
            EXPECT_EQ(document.history.GetCount(), 0);
            EXPECT_EQ(document.selectedCount, 0);
            continue;
        }
        EXPECT_EQ(document.history.GetCount(), 1);
        EXPECT_EQ(Selection(), RectMask(row.expected));
    }
}

TEST_F(SelectionToolsTest, ModifierKeysChooseTheCombineMode)
{
    struct Row {
        const char* name;
        bool shift, alt;
        int count;
        uint8_t inOld, inNew;
    };
    // The old selection is (0, 0)-(10, 10), the new rectangle (5, 5)-(15, 15).
    const Row rows[] = {
        {"replace", false, false, 100, 0, 255},
        {"shift adds", true, false, 175, 255, 255},
        {"alt subtracts", false, true, 75, 255, 0},
        {"shift wins over alt", true, true, 175, 255, 255},
    };
    modeToolBar.options.snapToGrid = 0; // the pixel under the pointer belongs to the rectangle
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSelection(VMRect(0, 0, 10, 10));
        EXPECT_EQ(Rectangle(5, 5, Sample(14, 14, row.shift, row.alt)), 0);
        EXPECT_EQ(document.selectedCount, row.count);
        EXPECT_EQ(At(2, 2), row.inOld);
        EXPECT_EQ(At(12, 12), row.inNew);
    }
}

// Undo gives the old bytes back, redo replays the recorded options (not the tool bar's current ones)
// to the same bytes, and a selection change leaves the document unmodified.
TEST_F(SelectionToolsTest, UndoAndRedoOfEachTool)
{
    PaintLayer([](int x, int y) { return x < 20 && y < 12 ? Grey(0x8000, 0xFF00) : Grey(0x8000 + 400, 0xFF00); });
    document.currentLayer = 0;
    const char* const names[] = {"rectangle", "lasso", "same colour"};
    for (int tool = 0; tool < 3; tool++) {
        SCOPED_TRACE(names[tool]);
        document.history.Clear();
        SetSelection(VMRect(2, 2, 6, 6));
        const Mask before = Selection();
        document.fillBlur = 3;
        document.fillAntialias = 1;
        document.fillTolerance = 0;
        document.fillNonContiguous = 0;
        document.fillUseMerged = 0;
        int result = -1;
        if (tool == 0) {
            result = Rectangle(8, 4, Sample(30, 20, true));
        } else if (tool == 1) {
            result = document.SelectLasso(Sample(5, 25, true),
                                          Points({{10, 3}, {30, 8}, {25, 25}, {5, 25}}), false);
        } else {
            result = document.SelectSameColor(0, -1, Sample(3, 3, true), false);
        }
        ASSERT_EQ(result, 0);
        const Mask after = Selection();
        EXPECT_NE(after, before);
        // The tool bar changes before the redo; the record keeps what the tool used.
        document.fillBlur = 0;
        document.fillAntialias = 0;
        document.fillTolerance = 100;
        document.Undo();
        EXPECT_EQ(Selection(), before);
        document.Redo(false);
        EXPECT_EQ(Selection(), after);
        EXPECT_EQ(document.modified, 0);
    }
}

// A selection that a subtraction empties has empty bounds, and keeps them through the next tool and
// its undo: the bounds of the rectangle that was taken away once stayed, so the next selection grew
// from them and its undo gave them back.
TEST_F(SelectionToolsTest, AnEmptiedSelectionKeepsNoBoundsThroughTheNextToolAndItsUndo)
{
    PaintLayer([](int x, int) { return x < 20 ? Grey(0x8000, 0xFF00) : Grey(0x2000, 0xFF00); });
    document.currentLayer = 0;
    modeToolBar.options.snapToGrid = 0;
    const auto expectEmpty = [this](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(document.selectedCount, 0);
        EXPECT_FALSE(document.selectionBounds.IsSet());
        EXPECT_EQ(Selection(), Mask(kWidth * kHeight, 0));
    };
    ASSERT_EQ(Rectangle(4, 4, Sample(12, 10, true)), 0);
    ASSERT_EQ(Rectangle(2, 2, Sample(14, 12, false, true)), 0);
    expectEmpty("after the subtraction");
    ASSERT_EQ(document.SelectSameColor(0, -1, Sample(30, 5, true), false), 0);
    const Mask sameColour = Selection();
    const VMRect bounds = document.selectionBounds;
    EXPECT_EQ(bounds.left, 20);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, kWidth - 1);
    EXPECT_EQ(bounds.bottom, kHeight - 1);
    document.Undo();
    expectEmpty("after the undo");
    document.Redo(false);
    EXPECT_EQ(Selection(), sameColour);
    EXPECT_EQ(document.selectionBounds.left, bounds.left);
    EXPECT_EQ(document.selectionBounds.top, bounds.top);
    EXPECT_EQ(document.selectionBounds.right, bounds.right);
    EXPECT_EQ(document.selectionBounds.bottom, bounds.bottom);
    document.Undo();
    document.Undo();
    ASSERT_GT(document.selectedCount, 0);
    document.Redo(false);
    expectEmpty("after the subtraction's redo");
}

// A rectangle redone after the grid option or the grid itself changed selects what it selected live:
// the redo once read the tool bar's option again, which moved the corners and the pointer's pixel.
TEST_F(SelectionToolsTest, ARectangleRedoKeepsTheGridItWasDrawnWith)
{
    main.gridVisible = 1;
    main.gridWidth = 8;
    main.gridHeight = 8;
    for (int grid = 0; grid < 2; grid++) {
        SCOPED_TRACE(grid ? "drawn on the grid" : "drawn without it");
        document.history.Clear();
        document.ClearSelectionMask(false);
        modeToolBar.options.snapToGrid = uint8_t(grid);
        ASSERT_EQ(Rectangle(3, 5, Sample(21, 13)), 0);
        const Mask live = Selection();
        modeToolBar.options.snapToGrid = uint8_t(1 - grid);
        main.gridWidth = 5;
        document.Undo();
        document.Redo(false);
        EXPECT_EQ(Selection(), live);
        main.gridWidth = 8;
    }
}

TEST_F(SelectionToolsTest, LassoAroundASquareSelectsItsOutline)
{
    auto* points = Points({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    EXPECT_EQ(document.SelectLasso(Sample(5, 15), points, false), 0);
    EXPECT_EQ(Selection(), RectMask(VMRect(5, 5, 16, 16)));
    EXPECT_EQ(document.history.GetCount(), 1);
}

TEST_F(SelectionToolsTest, LassoThatEnclosesNothing)
{
    SetSelection(VMRect(1, 1, 4, 4));
    const Mask before = Selection();
    // One point: the caller keeps and frees the list.
    KRHeapArray<POINT>* one = Points({{7, 7}});
    EXPECT_EQ(document.SelectLasso(Sample(7, 7), one, false), -1);
    EXPECT_EQ(document.history.GetCount(), 0);
    delete one;
    // Two pixels apart: the chain holds two pixels only.
    KRHeapArray<POINT>* two = Points({{7, 7}, {8, 8}});
    EXPECT_EQ(document.SelectLasso(Sample(8, 8), two, false), -1);
    delete two;
    // Points on one line: nothing is selected or cleared, but the step is recorded.
    EXPECT_EQ(document.SelectLasso(Sample(20, 3), Points({{3, 3}, {10, 3}, {20, 3}}), false), 0);
    EXPECT_EQ(Selection(), before);
    EXPECT_EQ(document.history.GetCount(), 1);
}

// The record owns the points from the moment it is made: when saving the old selection fails, the
// discarded entry frees them, once, and the caller must not.
TEST_F(SelectionToolsTest, LassoOutOfMemoryFreesEntryAndPointsOnce)
{
    SetSelection(VMRect(1, 1, 30, 20));
    const Mask before = Selection();
    const int64_t used = heap->GetUsed();
    KRHeapArray<POINT>* points = Points({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    LimitHeapTo(0);
    EXPECT_EQ(document.SelectLasso(Sample(5, 15), points, false), 2);
    EXPECT_EQ(heap->GetUsed(), used);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(Selection(), before);
}

TEST_F(SelectionToolsTest, SameColourRegions)
{
    // Two red areas apart from each other on a transparent layer.
    PaintLayer([](int x, int y) {
        const bool red = (x < 10 && y < 10) || (x >= 25 && y >= 15);
        return red ? KRPixel64{0xFF00, 0, 0, 0xFF00} : KRPixel64{0, 0, 0, 0};
    });
    struct Row {
        const char* name;
        bool nonContiguous;
        VMPoint start;
        int count;
    };
    const Row rows[] = {
        {"connected area", false, VMPoint(3, 3), 100},
        {"every similar pixel", true, VMPoint(3, 3), 100 + 15 * 15},
        {"the transparent area around them", false, VMPoint(20, 5), kWidth * kHeight - 100 - 15 * 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.fillNonContiguous = row.nonContiguous;
        EXPECT_EQ(document.SelectSameColor(0, -1, Sample(row.start.x, row.start.y), false), 0);
        EXPECT_EQ(document.selectedCount, row.count);
    }
}

TEST_F(SelectionToolsTest, SameColourNothingToSearch)
{
    auto* empty = new NoPixelLayer(&document, "empty", kWidth, kHeight);
    empty->AddRef();
    document.layers.InsertAt(0, empty);
    SetSelection(VMRect(1, 1, 4, 4));
    const Mask before = Selection();
    struct Row {
        const char* name;
        int layer;
        VMPoint start;
    };
    const Row rows[] = {
        {"layer without pixels", 0, VMPoint(5, 5)},
        {"no such layer", 3, VMPoint(5, 5)},
        {"start outside the canvas", 0, VMPoint(kWidth, 5)},
    };
    for (int nonContiguous = 0; nonContiguous < 2; nonContiguous++) {
        document.fillNonContiguous = nonContiguous;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (nonContiguous ? ", non-contiguous" : ""));
            EXPECT_EQ(document.SelectSameColor(row.layer, -1, Sample(row.start.x, row.start.y), false), 0);
            EXPECT_EQ(document.history.GetCount(), 0);
            EXPECT_EQ(Selection(), before);
        }
    }
}

// Candidates are compared in the form the reference takes: a nearly black, not nearly transparent
// reference raw on four channels, every other one premultiplied.
TEST_F(SelectionToolsTest, SameColourComparesInTheReferencesForm)
{
    struct Row {
        const char* name;
        KRPixel64 start, neighbour;
        int tolerancePercent;
        int count;
    };
    const Row rows[] = {
        // Premultiplied 0x80: below 0x200, so raw; alone among transparent pixels.
        {"semi-transparent nearly black selects itself", Grey(0x100, 0x8000), KRPixel64{0, 0, 0, 0}, 0, 1},
        // Premultiplied both are 0x4040, which the raw values hide.
        {"premultiplied equal", Grey(0x8000, 0x8000), Grey(0x4040, 0xFF00), 0, 2},
        {"tolerance 10 % is 6528 units", Grey(0x8000, 0xFF00), Grey(0x8000 + 6528, 0xFF00), 10, 2},
        {"one unit beyond the tolerance", Grey(0x8000, 0xFF00), Grey(0x8000 + 6529, 0xFF00), 10, 1},
    };
    document.fillNonContiguous = 0;
    KRPixel64* pixels = PaintLayer([](int, int) { return KRPixel64{0, 0, 0, 0}; })->GetTile(0)->pixels;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pixels[10 * kWidth + 10] = row.start;
        pixels[10 * kWidth + 11] = row.neighbour;
        document.fillTolerance = row.tolerancePercent;
        EXPECT_EQ(document.SelectSameColor(0, -1, Sample(10, 10), false), 0);
        EXPECT_EQ(document.selectedCount, row.count);
    }
}

// The fill tool's build-only mode: the selection limits the search and stays as it is.
TEST_F(SelectionToolsTest, BuildOnlyStartOutsideTheSelection)
{
    PaintLayer([](int, int) { return Grey(0x8000, 0xFF00); });
    SetSelection(VMRect(10, 10, 20, 20));
    const Mask selection = Selection();
    std::memset(Work(), 7, kWidth * kHeight);
    EXPECT_EQ(document.MarkSimilarColor(0, -1, Sample(2, 2), nullptr, 0, false, false, 0, 3, nullptr), -1);
    EXPECT_EQ(Mask(Work(), Work() + kWidth * kHeight), Mask(kWidth * kHeight, 7));

    EXPECT_EQ(document.FloodSimilarColor(0, -1, Sample(2, 2), 0, false, false, 0, 3, nullptr), 0);
    const VMRect& e = document.workMaskExtent;
    EXPECT_EQ((std::vector<int>{e.left, e.top, e.right, e.bottom}), (std::vector<int>{2, 2, 3, 3}));
    Mask expected(kWidth * kHeight, 7);
    expected[2 * kWidth + 2] = 0;
    EXPECT_EQ(Mask(Work(), Work() + kWidth * kHeight), expected);
    EXPECT_EQ(Selection(), selection);
}

TEST_F(SelectionToolsTest, BuildOnlyInsideTheSelectionKeepsBytesOutsideTheExtent)
{
    PaintLayer([](int, int) { return Grey(0x8000, 0xFF00); });
    SetSelection(VMRect(10, 10, 20, 20));
    std::memset(Work(), 7, kWidth * kHeight);
    EXPECT_EQ(document.FloodSimilarColor(0, -1, Sample(12, 12), 0, false, false, 0, 3, nullptr), 0);
    const VMRect e = document.workMaskExtent;
    EXPECT_TRUE(e.left <= 10 && e.top <= 10 && e.right >= 20 && e.bottom >= 20);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const bool inExtent = x >= e.left && x < e.right && y >= e.top && y < e.bottom;
            const bool selected = x >= 10 && x < 20 && y >= 10 && y < 20;
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            ASSERT_EQ(Work()[y * kWidth + x], inExtent ? (selected ? 255 : 0) : 7);
        }
    }
    EXPECT_EQ(document.selectedCount, 100);
}

TEST_F(SelectionToolsTest, SofteningOfStaircases)
{
    struct Row {
        const char* name;
        bool (*set)(int x, int y);
        uint8_t (*expected)(int x, int y); // for the unset pixels
    };
    const Row rows[] = {
        {"45 degree staircase", [](int x, int y) { return x <= y; },
         [](int x, int y) -> uint8_t { return x == y + 1 ? 127 : 0; }},
        {"two-pixel steps", [](int x, int y) { return x <= 2 * y; },
         [](int x, int y) -> uint8_t { return x == 2 * y + 1 ? 191 : x == 2 * y + 2 ? 63 : 0; }},
        {"straight vertical edge", [](int x, int) { return x < 17; }, [](int, int) -> uint8_t { return 0; }},
        {"straight horizontal edge", [](int, int y) { return y >= 9; }, [](int, int) -> uint8_t { return 0; }},
        {"one hole in a full area", [](int x, int y) { return !(x == 20 && y == 15); },
         [](int, int) -> uint8_t { return 127; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                Work()[y * kWidth + x] = row.set(x, y) ? 255 : 0;
        document.SmoothWorkMaskEdges(VMRect(0, 0, kWidth, kHeight));
        // The last row and column have no neighbours beyond them to show the step; they are left out.
        for (int y = 0; y + 1 < kHeight; y++) {
            for (int x = 0; x + 1 < kWidth; x++) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
                ASSERT_EQ(Work()[y * kWidth + x], row.set(x, y) ? 255 : row.expected(x, y));
            }
        }
    }
}

TEST_F(SelectionToolsTest, ClearingAndExtendingTheWorkMask)
{
    struct Row {
        const char* name;
        int left, top, right, bottom;
        VMRect cleared; // unset: nothing
    };
    const Row rows[] = {
        {"negative left and top become 0", -3, -2, 4, 5, VMRect(0, 0, 4, 5)},
        {"negative right becomes the width", 2, 1, -1, 3, VMRect(2, 1, kWidth, 3)},
        {"right beyond the width", 2, 1, 100, 3, VMRect(2, 1, kWidth, 3)},
        {"negative bottom becomes the height", 2, 5, 5, -1, VMRect(2, 5, 5, kHeight)},
        {"empty", 5, 1, 3, 4, VMRect()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::memset(Work(), 9, kWidth * kHeight);
        document.ClearWorkMask(row.left, row.top, row.right, row.bottom);
        Mask expected(kWidth * kHeight, 9);
        for (int y = row.cleared.top; y < row.cleared.bottom; y++)
            for (int x = row.cleared.left; x < row.cleared.right; x++)
                expected[y * kWidth + x] = 0;
        EXPECT_EQ(Mask(Work(), Work() + kWidth * kHeight), expected);
    }
    // The extent grows by strips: columns first, then rows over the new width; coordinates clamp.
    std::memset(Work(), 9, kWidth * kHeight);
    document.workMaskExtent = VMRect(5, 5, 6, 6);
    Work()[5 * kWidth + 5] = 255;
    document.ExtendWorkMaskExtent(2, 7);
    document.ExtendWorkMaskExtent(-4, 6);
    const VMRect& e = document.workMaskExtent;
    EXPECT_EQ((std::vector<int>{e.left, e.top, e.right, e.bottom}), (std::vector<int>{0, 5, 6, 8}));
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const bool inside = x < 6 && y >= 5 && y < 8;
            const uint8_t want = x == 5 && y == 5 ? 255 : inside ? 0 : 9;
            ASSERT_EQ(Work()[y * kWidth + x], want) << x << ", " << y;
        }
    }
}

// The 4-connected region of the marked pixels around the start pixel.
Mask ConnectedRegion(const Mask& marked, int sx, int sy)
{
    Mask region(kWidth * kHeight, 0);
    std::vector<int> stack = {sy * kWidth + sx};
    region[stack[0]] = 255;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % kWidth, y = at / kWidth;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= kWidth || n[1] >= kHeight)
                continue;
            const int k = n[1] * kWidth + n[0];
            if (!region[k] && marked[k]) {
                region[k] = 255;
                stack.push_back(k);
            }
        }
    }
    return region;
}

// The searches against a plain reference on random layers of several tiles with gaps between them:
// the marked pixels are the similar ones, the contiguous search's the 4-connected region of similar
// pixels, its extent that region's bounding box with the neighbours around it. Each search starts
// over leftover bytes, so a byte the search trusts without having written it shows; every fourth
// search is limited to a selection with holes.
TEST_F(SelectionToolsTest, SearchesMatchAPlainReference)
{
    std::mt19937 random(36);
    const KRPixel64 palette[] = {Grey(0x8000, 0xFF00), Grey(0x8000 + 3000, 0xFF00), KRPixel64{0xFF00, 0, 0, 0xFF00},
                                 Grey(0x100, 0x8000), KRPixel64{0, 0, 0, 0}};
    auto* layer = new LayerObjectDraw(&document, "tiles", kWidth, kHeight);
    layer->AddRef();
    document.layers.InsertAt(0, layer);
    // Four tiles; column 17 and row 13 lie in no tile and read as transparent.
    const VMRect tileRects[] = {VMRect(0, 0, 17, 13), VMRect(18, 0, kWidth, 13), VMRect(0, 14, 17, kHeight),
                                VMRect(18, 14, kWidth, kHeight)};
    std::vector<KRPixel64> plain(kWidth * kHeight, KRPixel64{0, 0, 0, 0});
    for (const VMRect& r : tileRects) {
        ImageBlock* tile = layer->GetTile(layer->GetBlock(r));
        for (int y = r.top; y < r.bottom; y++) {
            for (int x = r.left; x < r.right; x++) {
                const KRPixel64 p = palette[random() % 5 < 3 ? 0 : random() % 5];
                tile->pixels[(y - r.top) * r.GetWidth() + (x - r.left)] = p;
                plain[y * kWidth + x] = p;
            }
        }
    }
    ASSERT_EQ(layer->GetTileCount(), 4);
    auto similar = [](const KRPixel64& reference, const KRPixel64& p, int tolerance) {
        auto pm = [](const KRPixel64& q) {
            return KRPixel64{uint16_t(q.a * q.r / 65280), uint16_t(q.a * q.g / 65280), uint16_t(q.a * q.b / 65280), q.a};
        };
        const KRPixel64 r = pm(reference);
        if (r.r < 0x200 && r.g < 0x200 && r.b < 0x200 && reference.a >= 0x200)
            return reference.IsSimilar(p, tolerance, true);
        return r.IsSimilar(pm(p), tolerance, false);
    };
    for (int trial = 0; trial < 48; trial++) {
        const bool limited = trial % 4 == 1;
        Mask selected(kWidth * kHeight, 255);
        if (limited) {
            for (int hole = 0; hole < 6; hole++) {
                const int hx = random() % kWidth, hy = random() % kHeight;
                const int hw = 1 + random() % 12, hh = 1 + random() % 9;
                for (int y = hy; y < std::min(hy + hh, kHeight); y++)
                    for (int x = hx; x < std::min(hx + hw, kWidth); x++)
                        selected[y * kWidth + x] = 0;
            }
            std::memcpy(Work(), selected.data(), selected.size());
            ASSERT_EQ(document.ApplyWorkMask(VMRect(0, 0, kWidth, kHeight), 0, 0, nullptr), 0);
        } else {
            document.ClearSelectionMask(false);
        }
        // Runs of bytes of earlier soft-selection work: faint, partly covered and set pixels.
        for (int i = 0; i < kWidth * kHeight;) {
            const uint8_t stale = uint8_t(random() % 3 == 0 ? 1 : random() % 2 ? 255 : 127);
            for (int n = 4 + random() % 16; n > 0 && i < kWidth * kHeight; n--)
                Work()[i++] = stale;
        }
        const int sx = random() % kWidth, sy = random() % kHeight;
        const int tolerance = trial % 3 == 0 ? 0 : 3000;
        SCOPED_TRACE("start " + std::to_string(sx) + ", " + std::to_string(sy) + ", tolerance " +
                     std::to_string(tolerance));
        const KRPixel64 reference = plain[sy * kWidth + sx];
        Mask marked(kWidth * kHeight, 0);
        for (int i = 0; i < kWidth * kHeight; i++)
            marked[i] = similar(reference, plain[i], tolerance) && selected[i] ? 255 : 0;
        const bool startSelected = selected[sy * kWidth + sx] != 0;
        Mask region(kWidth * kHeight, 0);
        if (startSelected)
            region = ConnectedRegion(marked, sx, sy);
        if (trial % 2 == 0 || limited) {
            EXPECT_EQ(document.MarkSimilarColor(0, -1, Sample(sx, sy), nullptr, tolerance, false, false, 0, 3, nullptr),
                      startSelected ? 0 : -1);
            if (startSelected) {
                EXPECT_EQ(Mask(Work(), Work() + kWidth * kHeight), marked);
            }
        }
        EXPECT_EQ(document.FloodSimilarColor(0, -1, Sample(sx, sy), tolerance, false, false, 0, 3, nullptr), 0);
        const VMRect e = document.workMaskExtent;
        Mask inExtent(kWidth * kHeight, 0);
        for (int y = e.top; y < e.bottom; y++)
            for (int x = e.left; x < e.right; x++)
                inExtent[y * kWidth + x] = Work()[y * kWidth + x];
        EXPECT_EQ(inExtent, region);
        VMRect box(sx, sy, sx + 1, sy + 1);
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if (region[y * kWidth + x])
                    box = RectUnion(box, VMRect(std::max(x - 1, 0), std::max(y - 1, 0), std::min(x + 2, kWidth),
                                                std::min(y + 2, kHeight)));
        EXPECT_EQ((std::vector<int>{e.left, e.top, e.right, e.bottom}),
                  (std::vector<int>{box.left, box.top, box.right, box.bottom}));
    }
}

// A wall of another colour at column 12, the same colour on both sides of it: the search from the
// left stops at the wall whatever an earlier operation left in the work mask. The contiguous search
// once took a word of leftover 1 bytes beyond its extent for pixels it had already found similar
// and selected 810 pixels behind the wall.
TEST_F(SelectionToolsTest, AWallHoldsOverLeftoverWorkMaskBytes)
{
    PaintLayer([](int x, int) { return x == 12 ? Grey(0x2000, 0xFF00) : Grey(0xC000, 0xFF00); });
    document.fillTolerance = 0;
    document.fillAntialias = 0;
    document.fillBlur = 0;
    document.fillUseMerged = 0;
    for (int nonContiguous = 0; nonContiguous < 2; nonContiguous++) {
        document.fillNonContiguous = nonContiguous;
        document.ClearSelectionMask(false);
        std::memset(Work(), 0, kWidth * kHeight);
        ASSERT_EQ(document.SelectSameColor(0, -1, Sample(3, 3), false), 0);
        const Mask clean = Selection();
        EXPECT_EQ(document.selectedCount, nonContiguous ? (kWidth - 1) * kHeight : 12 * kHeight);
        for (const uint8_t stale : {uint8_t(1), uint8_t(127), uint8_t(255)}) {
            SCOPED_TRACE(std::string(nonContiguous ? "every similar pixel" : "connected region") + ", leftover " +
                         std::to_string(stale));
            document.ClearSelectionMask(false);
            std::memset(Work(), stale, kWidth * kHeight);
            ASSERT_EQ(document.SelectSameColor(0, -1, Sample(3, 3), false), 0);
            EXPECT_EQ(Selection(), clean);
        }
    }
}

// More spans are pending than the array in the work plane holds (twice the width), so the search
// goes on in its growable list. Full rows alternate with rows of one-pixel teeth; from the start on a
// corridor at column 0, walled off by column 1 except at rows 6, 12, 18 and 24, every tooth a full
// row meets is a span of its own, each with the row beyond it still to search.
TEST_F(SelectionToolsTest, ALargeFillOutgrowsTheSeedRing)
{
    auto inside = [](int x, int y) {
        if (x == 0)
            return true;
        if (x == 1)
            return y % 6 == 0 && y > 0;
        return x % 2 == 0 || y % 2 == 0;
    };
    PaintLayer([&](int x, int y) { return inside(x, y) ? Grey(0x8000, 0xFF00) : Grey(0x2000, 0xFF00); });
    Mask marked(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            marked[y * kWidth + x] = inside(x, y) ? 255 : 0;
    const Mask region = ConnectedRegion(marked, 0, 15);
    for (const uint8_t stale : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE("leftover " + std::to_string(stale));
        std::memset(Work(), stale, kWidth * kHeight);
        EXPECT_EQ(document.FloodSimilarColor(0, -1, Sample(0, 15), 0, false, false, 0, 3, nullptr), 0);
        const VMRect& e = document.workMaskExtent;
        EXPECT_EQ((std::vector<int>{e.left, e.top, e.right, e.bottom}), (std::vector<int>{0, 0, kWidth, kHeight}));
        EXPECT_EQ(Mask(Work(), Work() + kWidth * kHeight), region);
    }
}

} // namespace
