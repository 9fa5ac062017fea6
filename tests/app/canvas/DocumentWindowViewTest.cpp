/*
 * Checks how a document's layers are blended into its composite plane, how that plane is shown in
 * a frame buffer at several zooms, and how the view scrolls and converts coordinates. Most tests
 * build a small canvas, attach a frame buffer, push layers, composite, and then compare exact
 * pixels. Compositing fills a plane in canvas coordinates, while presenting scales it, lays it
 * over the checker and places it at canvasWindowRect in the frame. The image has to exist before
 * the frame buffer is attached, and layers before the composite call that should show them. Scroll
 * and zoom tests read scrollInfo and canvasWindowRect, which must agree with each other.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "../../foundation/ui/WindowTestSupport.h"
#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// Colours are 0xAARRGGBB. kWhite is also the light checker square, and kGrey is both the dark
// square and the margin around the canvas, so a test expecting either one is often looking at
// background.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kGrey = 0xFFC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Holds no state of its own: each test owns its DocumentWindow and passes it to these helpers.
class DocumentViewTest : public AppTest {
protected:
    // A document with planes of the given size and a transparent background, in a frame buffer of
    // the given client size.
    void Make(DocumentWindow& document, int width, int height, int clientWidth, int clientHeight)
    {
        // A failed ASSERT in a void helper only leaves the helper, so the calling test would run
        // on with an incomplete document.
        ASSERT_TRUE(GiveImage(document, width, height));
        document.canvasColor = 0x00FFFFFF;
        ASSERT_TRUE(document.AttachFrameBuffer(clientWidth, clientHeight));
    }
    static uint32_t Frame(DocumentWindow& document, int x, int y)
    {
        // Needs an attached 32-bit frame buffer, because the bits are read as uint32_t with the
        // frame width as the row stride. The 16-bit test therefore reads its pixels itself.
        KRWin32DIB* frame = document.GetFrameBuffer();
        return static_cast<const uint32_t*>(frame->GetBits())[static_cast<ptrdiff_t>(y) * frame->GetWidth() + x];
    }
    // The frame pixel of canvas pixel (x, y) at 100 % and above (its top-left window pixel).
    static uint32_t FrameOfCanvas(DocumentWindow& document, int x, int y)
    {
        const VMPoint p = document.CanvasPointToWindow(VMPoint(x, y));
        return Frame(document, p.x, p.y);
    }
    static KRPixel64 Composite(DocumentWindow& document, int x, int y)
    {
        // Indexed by canvas position with the document width as stride, so zoom and scrolling play
        // no part here.
        return document.composite[static_cast<ptrdiff_t>(y) * document.width + x];
    }
};

bool Same(const KRPixel64& a, const KRPixel64& b)
{
    // Compares every byte with no tolerance, so the colour channels count even where alpha is
    // zero.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(DocumentViewTest, MaskedLayersClipToTheirBaseAndAHiddenBaseHidesThem)
{
    // Bottom: red on the left half. Above it, masked with it: blue on the top rows, then green on the
    // bottom rows; both clip to the base, not to each other.
    const KRPixel64 clear = KRPixel64FromColor(0x00FFFFFF);
    for (bool baseVisible : {true, false}) {
        SCOPED_TRACE(baseVisible);
        DocumentWindow document;
        ASSERT_TRUE(GiveImage(document, 8, 4));
        document.canvasColor = 0x00FFFFFF;
        // Layers pushed later lie above earlier ones, so the base must go in first for the two
        // masked layers to clip to it.
        LayerObjectDraw* base = PushLayer(document, VMRect(0, 0, 4, 4), kRed);
        base->visible = baseVisible;
        PushLayer(document, VMRect(0, 0, 8, 2), kBlue)->maskWithBelow = 1;
        PushLayer(document, VMRect(0, 2, 8, 4), kGreen)->maskWithBelow = 1;
        // The second rectangle recomposites an inner part over the result of the first pass, so
        // starting from an already filled plane must give the same pixels.
        for (const VMRect& rect : {VMRect(0, 0, 8, 4), VMRect(1, 1, 7, 3)}) {
            EXPECT_EQ(document.CompositeRect(rect, false, false, false, 0, nullptr, 0, true, true), 0);
            for (int y = rect.top; y < rect.bottom; y++) {
                for (int x = rect.left; x < rect.right; x++) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    KRPixel64 expected = clear;
                    // Only x < 4 lies on the base: (3, 1) is blue and (3, 2) green, while (5, 1)
                    // is inside the blue layer but off the base and stays clear. With the base
                    // hidden every pixel stays clear.
                    if (baseVisible && x < 4)
                        expected = KRPixel64FromColor(y < 2 ? kBlue : kGreen);
                    EXPECT_TRUE(Same(Composite(document, x, y), expected));
                }
            }
        }
    }
}

TEST_F(DocumentViewTest, ARestrictedCompositeKeepsTheClippingChainOfAnExcludedBase)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 8, 2));
    document.canvasColor = 0x00FFFFFF;
    PushLayer(document, VMRect(0, 0, 4, 2), kRed);                  // index 1: the base
    PushLayer(document, VMRect(0, 0, 8, 2), kBlue)->maskWithBelow = 1; // index 0
    // The one listed index is the masked layer, which leaves out the red base at index 1. A push
    // puts the new layer at index 0 and moves the older one down.
    const int list[] = {0};
    EXPECT_EQ(document.CompositeRect(VMRect(0, 0, 8, 2), false, false, false, 1, list, 0, true, true), 0);
    // Only the masked layer shows, still clipped by the base's alpha.
    EXPECT_TRUE(Same(Composite(document, 1, 1), KRPixel64FromColor(kBlue)));
    // x = 6 is inside the blue layer but right of the base, which ends before x = 4.
    EXPECT_TRUE(Same(Composite(document, 6, 1), KRPixel64FromColor(0x00FFFFFF)));
}

TEST_F(DocumentViewTest, CheckerCellIsFourCanvasPixelsAtTenPercent)
{
    DocumentWindow document;
    Make(document, 80, 80, 200, 200);
    // An empty layer keeps the canvas transparent, so only the checker reaches the frame.
    PushLayer(document, VMRect(), 0);
    document.SetZoom(0);
    document.RecompositeAll();
    // Window pixel i starts at canvas column 10 i; with a 4-pixel cell the colour flips every 4
    // canvas pixels (an 8-pixel cell would give light, dark, light, dark).
    const uint32_t expected[8] = {kWhite, kWhite, kGrey, kGrey, kWhite, kWhite, kGrey, kGrey};
    const int ox = document.canvasWindowRect.left;
    const int oy = document.canvasWindowRect.top;
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Frame(document, ox + i, oy), expected[i]);
    }
    // At 100 % the cell is 8.
    document.SetZoom(4);
    // No recomposite comes between SetZoom and these reads, so SetZoom itself has to refresh the
    // frame.
    EXPECT_EQ(FrameOfCanvas(document, 7, 0), kWhite);
    EXPECT_EQ(FrameOfCanvas(document, 8, 0), kGrey);
    // One cell right and one cell down flips the colour twice, back to light.
    EXPECT_EQ(FrameOfCanvas(document, 8, 8), kWhite);
}

TEST_F(DocumentViewTest, DownscaleAveragesColourWithoutWeightingByAlpha)
{
    DocumentWindow document;
    Make(document, 4, 2, 100, 100);
    // Left 2 x 2 block: top row transparent, bottom row opaque white; right block all transparent.
    PushLayer(document, VMRect(0, 1, 2, 2), kWhite);
    document.SetZoom(2); // 50 %
    document.RecompositeAll();
    const int ox = document.canvasWindowRect.left;
    const int oy = document.canvasWindowRect.top;
    // (127, 127, 127) at alpha 127 with the light checker square behind it; white at alpha 127
    // would come out white.
    KRPixel64 mixed{127 << 8, 127 << 8, 127 << 8, 127 << 8};
    mixed.BlendBehindARGB(kWhite);
    // Adding 127 before the shift rounds to the nearest 8-bit value, with an exact half going
    // down.
    const uint32_t channel = (mixed.r + 127u) >> 8;
    EXPECT_EQ(Frame(document, ox, oy), 0xFF000000u | channel << 16 | channel << 8 | channel);
    EXPECT_LT(channel, 255u);
    EXPECT_EQ(Frame(document, ox + 1, oy), kWhite);
}

// The reduced views rounded each source pixel's weight down, so the weights made 1000 of 1024 and
// white showed as #F8F8F8 at 10 %. An even area keeps its colour at 10, 25 and 50 %, opaque or half
// transparent over the checker, as at 100 %.
TEST_F(DocumentViewTest, ReducedViewsShowAnEvenAreaInItsOwnColour)
{
    for (uint32_t colour : {kWhite, 0x80FFFFFFu, 0x80336699u}) {
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        DocumentWindow document;
        Make(document, 80, 80, 200, 200);
        PushLayer(document, VMRect(0, 0, 80, 80), colour);
        document.RecompositeAll();
        // The 100 % view serves as the reference, so the half transparent colours need no blend
        // worked out by hand.
        const uint32_t full = FrameOfCanvas(document, 0, 0);
        if (colour == kWhite)
            EXPECT_EQ(full, kWhite);
        // On the diagonal, column and row share the same cell number, so their sum is even and the
        // cell light whatever the cell size. Four pixels stay well inside the canvas even at 10 %,
        // where it is 8 x 8.
        for (int index : {0, 1, 2}) {
            SCOPED_TRACE(kZoomSteps[index]);
            document.SetZoom(index);
            const int ox = document.canvasWindowRect.left;
            const int oy = document.canvasWindowRect.top;
            // The diagonal lies on light checker cells at every zoom.
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(Frame(document, ox + i, oy + i), full) << "window pixel " << i;
        }
    }
}

TEST_F(DocumentViewTest, ThreeHundredPercentShowsBlocksWithAOnePixelGridAtTheCellCorner)
{
    DocumentWindow document;
    Make(document, 4, 4, 100, 100);
    const uint32_t colours[4] = {kRed, kBlue, kGreen, 0xFF808080};
    // The index grows by 1 per column and 2 per row, so direct neighbours always differ and a
    // block shifted by one pixel would show up.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            PushLayer(document, VMRect(x, y, x + 1, y + 1), colours[(x + 2 * y) % 4]);
    document.ownGrid = 1;
    document.gridShown = 1;
    document.gridWidth = 2;
    document.gridHeight = 2;
    document.gridColor = 0xFF000000;
    document.SetZoom(6); // 300 %
    document.RecompositeAll();
    const int ox = document.canvasWindowRect.left;
    const int oy = document.canvasWindowRect.top;
    for (int wy = 0; wy < 12; wy++) {
        for (int wx = 0; wx < 12; wx++) {
            SCOPED_TRACE(testing::Message() << wx << "," << wy);
            const int x = wx / 3;
            const int y = wy / 3;
            // Each canvas pixel is 3 window pixels wide and each grid cell 2 canvas pixels, so
            // lines fall on window columns and rows 0 and 6. Column 6 gives x = 2 with remainder 0
            // and is grid; column 7 has remainder 1 and is not. The line replaces the first pixel
            // of a block and does not widen it.
            const bool grid = (wx % 3 == 0 && x % 2 == 0) || (wy % 3 == 0 && y % 2 == 0);
            EXPECT_EQ(Frame(document, ox + wx, oy + wy), grid ? 0xFF000000 : colours[(x + 2 * y) % 4]);
        }
    }
}

TEST_F(DocumentViewTest, PartialRefreshWithASelectionRewritesOnlySelectedPixelsAndTheOutline)
{
    DocumentWindow document;
    Make(document, 8, 8, 64, 64);
    LayerObjectDraw* layer = PushLayer(document, VMRect(0, 0, 8, 8), kRed);
    for (int y = 2; y < 4; y++)
        for (int x = 2; x < 4; x++)
            document.selectionMask[y * 8 + x] = 255;
    document.selectedCount = 4;
    // The bounds include their last column and row, so 2 to 3 covers two pixels. Layer rectangles,
    // in contrast, stop before their right and bottom edges.
    document.selectionBounds = VMRect(2, 2, 3, 3);
    document.RecompositeAll();
    EXPECT_EQ(FrameOfCanvas(document, 2, 2), kRed);
    // Taken before the frame is overwritten, so that the redrawn outline can be compared with it
    // later.
    const uint32_t outlineLeft = FrameOfCanvas(document, 1, 2);
    EXPECT_NE(outlineLeft, kRed);

    const uint32_t sentinel = 0xFF123456;
    // Overwrites the whole frame with a colour used nowhere else, so a pixel that still has it
    // afterwards was not written by PresentRect.
    document.GetFrameBuffer()->FillRect(0, 0, 64, 64, sentinel);
    layer->ClearRect(VMRect(0, 0, 8, 8), kBlue);
    ASSERT_EQ(document.CompositeRect(VMRect(0, 0, 8, 8), false, false, false, 0, nullptr, 0, true, true), 0);
    const VMRect all(0, 0, 8, 8);
    VMRect written;
    document.PresentRect(&written, &all, true, true, false, false, true);
    EXPECT_EQ(FrameOfCanvas(document, 2, 2), kBlue);
    EXPECT_EQ(FrameOfCanvas(document, 3, 3), kBlue);
    EXPECT_EQ(FrameOfCanvas(document, 0, 0), sentinel);
    EXPECT_EQ(FrameOfCanvas(document, 6, 6), sentinel);
    // The layer underneath is blue by now, yet the outline pixel has to match the one drawn over
    // red.
    EXPECT_EQ(FrameOfCanvas(document, 1, 2), outlineLeft);
    EXPECT_NE(FrameOfCanvas(document, 4, 3), sentinel); // the outline right of the selection
    // The reported rectangle spans all 8 requested columns, although only the selected pixels and
    // the outline were rewritten.
    EXPECT_EQ(written.left, document.canvasWindowRect.left);
    EXPECT_EQ(written.right, document.canvasWindowRect.left + 8);
}

TEST_F(DocumentViewTest, SmallCanvasIsCentredAndZoomingInScrollsAroundTheSameCentre)
{
    DocumentWindow document;
    Make(document, 40, 30, 300, 300); // 40 + 256 and 30 + 256 fit: nothing to scroll
    PushLayer(document, VMRect(0, 0, 40, 30), kRed);
    document.RecompositeAll();
    EXPECT_FALSE(document.IsScrollable(0));
    EXPECT_FALSE(document.IsScrollable(1));
    // Centring gives (300 - 40) / 2 = 130 and (300 - 30) / 2 = 135.
    EXPECT_EQ(document.canvasWindowRect.left, 130);
    EXPECT_EQ(document.canvasWindowRect.top, 135);
    EXPECT_EQ(Frame(document, 129, 140), kGrey);
    EXPECT_EQ(Frame(document, 130, 140), kRed);

    document.ScrollToCenter(VMPoint(5, 5)); // nothing to scroll: the view stays
    EXPECT_EQ(document.canvasWindowRect.left, 130);

    document.SetZoom(7); // 400 %: 160 x 120 window pixels
    // 160 + 256 = 416 and 120 + 256 = 376 both exceed the 300-pixel client area, so both axes can
    // scroll now.
    EXPECT_TRUE(document.IsScrollable(0));
    EXPECT_TRUE(document.IsScrollable(1));
    EXPECT_EQ(document.viewCenter[0], 20);
    EXPECT_EQ(document.viewCenter[1], 15);
    const VMPoint centre = document.CanvasPointToWindow(VMPoint(20, 15));
    EXPECT_EQ(centre.x, 150);
    EXPECT_EQ(centre.y, 150);
    // The range is the zoomed size plus a 128-pixel margin on each side, and the page is the
    // client width. Centred, the position is (416 - 300) / 2 = 58, the canvas starts at 128 - 58 =
    // 70, and column 20 lands at 70 + 20 * 4 = 150.
    EXPECT_EQ(document.scrollInfo[0].nMax, 160 + 256);
    EXPECT_EQ(static_cast<int>(document.scrollInfo[0].nPage), 300);
}

TEST_F(DocumentViewTest, ScrollingToTheFarLeftShowsTheGreyMargin)
{
    DocumentWindow document;
    Make(document, 600, 100, 300, 200);
    PushLayer(document, VMRect(0, 0, 600, 100), kRed);
    document.RecompositeAll();
    ASSERT_TRUE(document.IsScrollable(0));
    EXPECT_EQ(document.OnHScroll(nullptr, MAKEWPARAM(SB_TOP, 0), 0), 0);
    EXPECT_EQ(document.scrollInfo[0].nPos, 0);
    // The canvas starts at 128 minus the scroll position, so position 0 shows the whole left
    // margin.
    EXPECT_EQ(document.canvasWindowRect.left, 128);
    const int y = document.canvasWindowRect.top + 10;
    for (int x = 0; x < 128; x++)
        ASSERT_EQ(Frame(document, x, y), kGrey) << x;
    EXPECT_EQ(Frame(document, 128, y), kRed);

    // Line steps move a sixteenth of a page; the far right stops at the range less the page.
    document.OnHScroll(nullptr, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(document.scrollInfo[0].nPos, 300 / 16);
    document.OnHScroll(nullptr, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(document.scrollInfo[0].nPos, 600 + 256 - 300);
    // At position 556 the canvas starts at 128 - 556 = -428 and ends at 172, so the last window
    // column lies in the right margin.
    EXPECT_EQ(Frame(document, 299, y), kGrey);
    // No scrolling while an operation runs.
    document.toolMode = 0;
    document.OnHScroll(nullptr, MAKEWPARAM(SB_TOP, 0), 0);
    // SB_TOP would otherwise go to 0, so an unchanged position shows that the request was ignored.
    EXPECT_EQ(document.scrollInfo[0].nPos, 600 + 256 - 300);
}

TEST_F(DocumentViewTest, HandDragMovesTheViewByThePointersTravelWithinTheRange)
{
    DocumentWindow document;
    Make(document, 600, 100, 300, 200);
    ASSERT_TRUE(document.IsScrollable(0));
    const int start = document.scrollInfo[0].nPos;
    // Stands in for a button press: handStart holds the scroll positions and pressSample the
    // pointer position from which the drag is measured.
    document.handStart[0] = start;
    document.handStart[1] = document.scrollInfo[1].nPos;
    document.pressSample.windowPosition = VMPoint(100, 50);
    TabletStatus sample;
    sample.windowPosition = VMPoint(60, 50);
    document.ScrollByDrag(sample, true);
    // The pointer moved 40 pixels left, from 100 to 60, so the position rises by 40 and the canvas
    // follows the pointer.
    EXPECT_EQ(document.scrollInfo[0].nPos, start + 40);
    EXPECT_EQ(document.canvasWindowRect.left, 128 - (start + 40));
    // Far overshoots in both directions must stop at the ends of the range, 556 and 0.
    sample.windowPosition = VMPoint(-5000, 50);
    document.ScrollByDrag(sample, true);
    EXPECT_EQ(document.scrollInfo[0].nPos, 600 + 256 - 300);
    sample.windowPosition = VMPoint(5000, 50);
    document.ScrollByDrag(sample, true);
    EXPECT_EQ(document.scrollInfo[0].nPos, 0);
}

TEST_F(DocumentViewTest, FrameBufferDepthMustBeSixteenOrThirtyTwo)
{
    struct Row {
        int depth;
        bool created;
    } rows[] = {{16, true}, {32, true}, {24, false}, {8, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        TraceCapture capture;
        DocumentWindow document;
        ASSERT_TRUE(GiveImage(document, 16, 16));
        // The depth has to be set before attaching, since that is when the buffers are created.
        document.SetFrameBufferDepth(row.depth);
        EXPECT_EQ(document.AttachFrameBuffer(40, 30), row.created);
        if (row.created) {
            EXPECT_EQ(document.GetFrameBuffer()->GetBitCount(), row.depth);
            EXPECT_EQ(document.GetBackBuffer()->GetBitCount(), row.depth);
        } else {
            // The message names the rejected depth and says that a DIB of that many bits is not
            // supported. It is searched for within the captured text, so other trace output does
            // no harm.
            const std::string expected =
                "[DocumentWindow::CreateFrameBuffer]" + std::to_string(row.depth) + "bitのDIBには対応していません。";
            EXPECT_NE(capture.Text().find(expected), std::string::npos) << capture.Text();
            EXPECT_EQ(document.GetFrameBuffer(), nullptr);
        }
    }
}

TEST_F(DocumentViewTest, SixteenBitFramePresentsTheSameCanvas)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 8, 8));
    document.SetFrameBufferDepth(16);
    ASSERT_TRUE(document.AttachFrameBuffer(20, 20));
    PushLayer(document, VMRect(0, 0, 8, 8), kRed);
    document.RecompositeAll();
    KRWin32DIB* frame = document.GetFrameBuffer();
    const auto* bits = static_cast<const uint16_t*>(frame->GetBits());
    const VMPoint p = document.CanvasPointToWindow(VMPoint(3, 3));
    // Red in 1-5-5-5 layout: five red bits from bit 10 and the top bit set. Indexing by width
    // works because 20 pixels of 2 bytes make 40, a multiple of four, so the DIB rows have no
    // padding.
    EXPECT_EQ(bits[p.y * frame->GetWidth() + p.x], 0x8000 | 0x1F << 10);
}

TEST_F(DocumentViewTest, WindowlessDocumentSkipsPresentation)
{
    DocumentWindow document;
    ASSERT_TRUE(GiveImage(document, 8, 8));
    PushLayer(document, VMRect(0, 0, 8, 8), kRed);
    // No frame buffer was attached, so this must fill the composite plane and pass over the
    // presenting step.
    document.RecompositeAll();
    EXPECT_TRUE(Same(Composite(document, 7, 7), KRPixel64FromColor(kRed)));
    EXPECT_EQ(document.GetFrameBuffer(), nullptr);
    EXPECT_EQ(document.UpdateCanvas(nullptr, false, false), 0);
    document.SetZoom(6);
    // zoom holds the percentage, not the step index passed to SetZoom, and changes even without a
    // frame.
    EXPECT_EQ(document.zoom, 300);
}

TEST_F(DocumentViewTest, CoordinateConversionsUseIntegerPercent)
{
    DocumentWindow document;
    Make(document, 40, 40, 200, 200);
    document.SetZoom(3); // 75 %: 30 x 30, centred at 85
    ASSERT_EQ(document.canvasWindowRect.left, 85);
    const VMPoint p = document.CanvasPointToWindow(VMPoint(3, 5));
    EXPECT_EQ(p.x, 85 + 2); // 3 * 75 / 100 truncates
    EXPECT_EQ(p.y, 85 + 3);
    // 3.5 * 0.75 = 2.625 and 1.0 * 0.75 = 0.75 lose their fractions, which gives offsets 2 and 0
    // from the origin at 85.
    const VMPoint q = document.CanvasToWindow(3.5, 1.0);
    EXPECT_EQ(q.x, 87);
    EXPECT_EQ(q.y, 85);
    double cx = 0.0;
    double cy = 0.0;
    document.WindowToCanvas(100.0, 85.0, cx, cy);
    // The way back keeps fractions in doubles: (100 - 85) / 0.75 = 20.
    EXPECT_DOUBLE_EQ(cx, 20.0);
    EXPECT_DOUBLE_EQ(cy, 0.0);
}

TEST_F(DocumentViewTest, LinesAreClippedAcrossTheView)
{
    DocumentWindow document;
    Make(document, 100, 100, 200, 200); // 100 %, origin (50, 50)
    struct Row {
        // The line is a * x + b * y + c = 0 in canvas coordinates, while the expected end points
        // are window coordinates. For y = 10 the row is 50 + 10 = 60, and the ends lie on the view
        // edges 0 and 200, not 199.
        double a, b, c;
        bool visible;
        int x0, y0, x1, y1;
    } rows[] = {
        {0.0, 1.0, -10.0, true, 0, 60, 200, 60},   // y = 10: a horizontal line at window row 60
        {1.0, 0.0, -20.0, true, 70, 0, 70, 200},   // x = 20
        {1.0, -1.0, 0.0, true, 0, 0, 200, 200},    // the diagonal through the origin
        {0.0, 1.0, -500.0, false, 0, 0, 0, 0},     // below the window
        {1e-9, 1e-9, 1.0, false, 0, 0, 0, 0},      // no line at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " " << row.b << " " << row.c);
        VMPoint first, last;
        ASSERT_EQ(document.ClipLineToView(row.a, row.b, row.c, first, last), row.visible);
        // The end points are checked only for lines that cross the view.
        if (!row.visible)
            continue;
        EXPECT_EQ(first.x, row.x0);
        EXPECT_EQ(first.y, row.y0);
        EXPECT_EQ(last.x, row.x1);
        EXPECT_EQ(last.y, row.y1);
    }
}

} // namespace
