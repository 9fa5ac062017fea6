#include <windows.h>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"

namespace {

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

class DocumentInputTest : public ToolTest {
protected:
    void TearDown() override
    {
        delete &document;
        ToolTest::TearDown();
    }
    // A windowless document with its planes, a raster layer for the tools to draw on and a frame
    // buffer, so the handlers run.
    void Make(int width = 40, int height = 30, int clientWidth = 120, int clientHeight = 100)
    {
        ASSERT_TRUE(GiveImage(document, width, height));
        PushLayer(document, VMRect(), 0);
        ASSERT_TRUE(document.AttachFrameBuffer(clientWidth, clientHeight));
    }
    // Zoom and view origin set directly: the conversions read only these.
    void View(int zoom, int originX, int originY)
    {
        document.zoom = zoom;
        document.canvasWindowRect.left = originX;
        document.canvasWindowRect.top = originY;
    }
    TabletStatus ScreenSample(int x, int y, bool ctrl = false)
    {
        TabletStatus sample;
        sample.position = VMPoint(x, y);
        sample.x = x + 0.5f;
        sample.y = y + 0.5f;
        sample.pressure = 0.5f;
        sample.ctrl = ctrl ? 1 : 0;
        return sample;
    }
    // Made with the fixture and released before the fixture's heap and main window go.
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(DocumentInputTest, MouseSampleConvertsTheClientPointThroughZoomAndOrigin)
{
    Make();
    struct Row {
        int zoom, origin, wx, wy;
        int cx, cy;
        float sx, sy;
    };
    const Row rows[] = {
        {200, 10, 11, 11, 0, 0, 0.75f, 0.75f},
        // Integer division truncates toward zero, so a point left of the origin still gives pixel 0.
        {200, 10, 9, 9, 0, 0, -0.25f, -0.25f},
        {200, 10, 5, 30, -2, 10, -2.25f, 10.25f},
        {100, 7, 7, 20, 0, 13, 0.5f, 13.5f},
        // The position words are signed: a point left of or above the client stays negative.
        {100, 0, -3, -4, -3, -4, -2.5f, -3.5f},
        {50, 0, 9, 9, 18, 18, 19.0f, 19.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.zoom << "% at (" << row.wx << ", " << row.wy << ")");
        View(row.zoom, row.origin, row.origin);
        TabletStatus sample;
        document.MouseToTabletStatus(sample, MK_SHIFT, At(row.wx, row.wy));
        EXPECT_EQ(sample.position.x, row.cx);
        EXPECT_EQ(sample.position.y, row.cy);
        EXPECT_FLOAT_EQ(sample.x, row.sx);
        EXPECT_FLOAT_EQ(sample.y, row.sy);
        EXPECT_EQ(sample.windowPosition.x, row.wx);
        EXPECT_EQ(sample.windowPosition.y, row.wy);
        EXPECT_EQ(sample.pressure, 1.0f);
        EXPECT_EQ(sample.shift, 1);
        EXPECT_EQ(sample.ctrl, 0);
    }
    TabletStatus sample;
    document.MouseToTabletStatus(sample, MK_CONTROL, At(1, 1));
    EXPECT_EQ(sample.shift, 0);
    EXPECT_EQ(sample.ctrl, 1);
    EXPECT_EQ(sample.eraser, 0);
}

TEST_F(DocumentInputTest, InitFromSampleCopiesAllButTheWindowPoint)
{
    TabletStatus source;
    source.position = VMPoint(3, 4);
    source.x = 3.25f;
    source.y = 4.75f;
    source.pressure = 0.4f;
    source.shift = 1;
    source.eraser = 1;
    source.alt = 1;
    source.windowPosition = VMPoint(30, 40);
    TabletStatus copy(source);
    EXPECT_EQ(copy.windowPosition.x, 30);
    TabletStatus sample;
    sample.windowPosition = VMPoint(9, 9);
    sample.InitFromSample(source);
    EXPECT_EQ(sample.position.x, 3);
    EXPECT_EQ(sample.position.y, 4);
    EXPECT_EQ(sample.x, 3.25f);
    EXPECT_EQ(sample.y, 4.75f);
    EXPECT_EQ(sample.pressure, 0.4f);
    EXPECT_EQ(sample.shift, 1);
    EXPECT_EQ(sample.ctrl, 0);
    EXPECT_EQ(sample.eraser, 1);
    EXPECT_EQ(sample.alt, 1);
    EXPECT_EQ(sample.windowPosition.x, 0);
    EXPECT_EQ(sample.windowPosition.y, 0);
}

// Only a click that brings the document forward arms the 200 ms guard, and not one coming from a
// tool window. An activation that no click caused (a new document, the keyboard, a dialog closing)
// armed it too, so a stroke pressed as the new document appeared was lost.
TEST_F(DocumentInputTest, OnlyTheClickThatActivatesTheDocumentIsIgnored)
{
    Make();
    const HWND toolWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x4242));
    main.toolWindows.Add(toolWindow);
    struct Row {
        const char* name;
        bool byClick; // the system announced a press (WM_MOUSEACTIVATE) before the activation
        int64_t other;
        DWORD after;
        bool starts;
    };
    const Row rows[] = {
        {"the activating click itself", true, 0, 0, false},
        {"a click 150 ms after a click activation", true, 0, 150, false},
        {"a click 200 ms after a click activation", true, 0, 200, true},
        {"the click from a tool window", true, reinterpret_cast<intptr_t>(toolWindow), 0, true},
        {"a click right after an activation without one", false, 0, 0, true},
        {"a click 150 ms after an activation without one", false, 0, 150, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tick = 500000;
        if (row.byClick)
            document.OnMouseActivate(nullptr, 0, 0);
        document.OnActivateDocument(true, row.other, false);
        tick += row.after;
        // Every press in the window is announced first, also once it is active.
        document.OnMouseActivate(nullptr, 0, 0);
        document.OnLButtonDown(nullptr, 0, At(20, 20));
        EXPECT_EQ(document.toolMode != -1, row.starts);
        document.OnLButtonUp(nullptr, 0, At(20, 20));
        EXPECT_EQ(document.toolMode, -1);
        // The middle button takes the hand tool under the same guard.
        document.OnMouseActivate(nullptr, 0, 0);
        document.OnMButtonDown(nullptr, 0, At(20, 20));
        EXPECT_EQ(document.toolMode, row.starts ? 20 : -1);
        document.OnMButtonUp(nullptr, 0, At(20, 20));
        EXPECT_EQ(document.toolMode, -1);
    }
    // An announced press that never came does not make a later activation a click's.
    tick = 600000;
    document.OnMouseActivate(nullptr, 0, 0);
    tick += 300;
    document.OnActivateDocument(true, 0, false);
    document.OnLButtonDown(nullptr, 0, At(20, 20));
    EXPECT_NE(document.toolMode, -1);
    document.OnLButtonUp(nullptr, 0, At(20, 20));
}

// The pointer's free status text was made and dropped: a note an extension layer left in the status
// bar stayed there while the pointer moved on over other layers.
TEST_F(DocumentInputTest, EveryMoveSetsTheStatusBarsFreeText)
{
    Make();
    main.statusFreeTexts.clear();
    document.OnMouseMove(nullptr, 0, At(5, 5));
    document.OnMouseMove(nullptr, 0, At(200, 5));
    EXPECT_EQ(main.statusFreeTexts, (std::vector<std::string>{"", ""})) << "a raster layer has no note";
}

TEST_F(DocumentInputTest, PenPressHasNoGuardAndIsRefusedOutsideTheClientOrDuringAnOperation)
{
    Make(40, 30, 120, 100);
    modeToolBar.currentTool = 3;
    tick = 500000;
    document.OnActivateDocument(true, 0, false);
    EXPECT_FALSE(document.OnTablet(0, ScreenSample(-1, 5)));
    EXPECT_FALSE(document.OnTablet(0, ScreenSample(120, 5)));
    EXPECT_FALSE(document.OnTablet(0, ScreenSample(5, 100)));
    EXPECT_EQ(document.toolMode, -1);

    ASSERT_TRUE(document.OnTablet(0, ScreenSample(5, 5)));
    EXPECT_EQ(document.toolMode, 3);
    EXPECT_EQ(document.inputSource, 2);
    EXPECT_EQ(document.pressSample.pressure, 0.5f);
    EXPECT_FALSE(document.OnTablet(0, ScreenSample(6, 6)));
    // Mouse messages the system makes from the pen neither start nor move nor end the pen operation.
    document.OnMouseMove(nullptr, 0, At(50, 50));
    EXPECT_EQ(document.moveCount, 0);
    document.OnLButtonUp(nullptr, 0, At(50, 50));
    EXPECT_EQ(document.toolMode, 3);
    document.OnTablet(1, ScreenSample(7, 7));
    EXPECT_EQ(document.moveCount, 1);
    document.OnTablet(2, ScreenSample(8, 8));
    EXPECT_EQ(document.toolMode, -1);

    // Ctrl with the pen scrolls with the hand tool.
    ASSERT_TRUE(document.OnTablet(0, ScreenSample(5, 5, true)));
    EXPECT_EQ(document.toolMode, 20);
}

TEST_F(DocumentInputTest, PenSampleIsConvertedThroughTheReceivingWindowsScreenPosition)
{
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));
    DocumentWindow* documents[2] = {};
    for (int i = 0; i < 2; i++) {
        documents[i] = new DocumentWindow(GetModuleHandleW(nullptr));
        ASSERT_TRUE(GiveImage(*documents[i], 400, 400));
        PushLayer(*documents[i], VMRect(), 0);
        auto* create = new KRWin32MDIDocumentCreateInfo;
        create->window = documents[i];
        create->x = 10 + 40 * i;
        create->y = 10 + 30 * i;
        create->width = 300;
        create->height = 300;
        ASSERT_EQ(frame.CreateDocument(create), documents[i]);
    }
    POINT screen = {0, 0};
    ClientToScreen(documents[1]->GetHandle(), &screen);
    screen.x += 60;
    screen.y += 50;
    VMPoint canvas[2];
    for (int i = 0; i < 2; i++) {
        DocumentWindow& d = *documents[i];
        ASSERT_TRUE(d.OnTablet(0, ScreenSample(screen.x, screen.y)));
        POINT client = screen;
        ScreenToClient(d.GetHandle(), &client);
        EXPECT_EQ(d.pressSample.windowPosition.x, client.x);
        EXPECT_EQ(d.pressSample.windowPosition.y, client.y);
        canvas[i] = d.pressSample.position;
        EXPECT_EQ(canvas[i].x, client.x - d.canvasWindowRect.left);
        EXPECT_FLOAT_EQ(d.pressSample.x, client.x + 0.5f - d.canvasWindowRect.left);
        d.OnTablet(2, ScreenSample(screen.x, screen.y));
    }
    EXPECT_NE(canvas[0].x, canvas[1].x);
    EXPECT_NE(canvas[0].y, canvas[1].y);
    for (DocumentWindow* d : documents)
        DestroyWindow(d->GetHandle());
    PumpMessages();
}

TEST_F(DocumentInputTest, RightClickPicksTheCompositeColourIntoTheActiveSwatch)
{
    Make(4, 4, 40, 40);
    View(100, 0, 0);
    struct Row {
        const char* name;
        KRPixel64 pixel;
        int activeIndex;
        int x;
        uint32_t expected;
    };
    const uint32_t untouched = 0x12345678;
    const Row rows[] = {
        {"opaque white", {0xFF00, 0xFF00, 0xFF00, 0xFF00}, 0, 1, 0xFFFFFFFF},
        {"opaque white into the background", {0xFF00, 0xFF00, 0xFF00, 0xFF00}, 1, 1, 0xFFFFFFFF},
        {"half transparent grey", {0x8000, 0x4000, 0x0000, 0x8000}, 0, 1, 0xFF402000},
        {"alpha just enough", {0xFF00, 0, 0, 0x0200}, 0, 1, 0xFF020000},
        {"alpha too low", {0xFF00, 0xFF00, 0xFF00, 0x01FF}, 0, 1, untouched},
        {"transparent", {0, 0, 0, 0}, 0, 1, untouched},
        {"outside the canvas", {0xFF00, 0xFF00, 0xFF00, 0xFF00}, 0, 4, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        colorWindow.colors[0] = untouched;
        colorWindow.colors[1] = untouched;
        colorWindow.activeIndex = row.activeIndex;
        colorWindow.swatches.clear();
        document.composite[1 * 4 + (row.x < 4 ? row.x : 3)] = row.pixel;
        document.OnRButtonDown(nullptr, 0, At(row.x, 1));
        EXPECT_EQ(colorWindow.colors[row.activeIndex], row.expected);
        EXPECT_EQ(colorWindow.colors[1 - row.activeIndex], untouched);
        EXPECT_EQ(colorWindow.swatches.size(), row.expected == untouched ? 0u : 2u);
    }
}

TEST_F(DocumentInputTest, RightPressDuringAMouseOperationCancelsItAndPicksNothing)
{
    Make(4, 4, 40, 40);
    View(100, 0, 0);
    document.composite[0] = {0xFF00, 0xFF00, 0xFF00, 0xFF00};
    colorWindow.colors[0] = 0xFF000000;
    tick = 500000;
    document.OnLButtonDown(nullptr, 0, At(0, 0));
    ASSERT_NE(document.toolMode, -1);
    document.OnRButtonDown(nullptr, 0, At(0, 0));
    EXPECT_EQ(document.toolMode, -1);
    EXPECT_EQ(colorWindow.colors[0], 0xFF000000u);
}

TEST_F(DocumentInputTest, DoubleClickCommitsAnOpenTransformOrEndsAPenOperation)
{
    Make();
    tick = 500000;
    document.transformState = 1;
    document.OnLButtonDblClk(nullptr, 0, At(5, 5));
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.toolMode, -1);

    ASSERT_TRUE(document.OnTablet(0, ScreenSample(5, 5)));
    document.OnLButtonDblClk(nullptr, 0, At(5, 5));
    // The pen operation has ended; the double click itself goes to the freehand tool, which takes none.
    EXPECT_EQ(document.inputSource, 0);
    EXPECT_EQ(document.toolMode, -1);
    document.OnLButtonUp(nullptr, 0, At(5, 5));
    // A double click during a mouse operation does nothing more.
    document.OnLButtonDown(nullptr, 0, At(5, 5));
    document.OnLButtonDblClk(nullptr, 0, At(5, 5));
    EXPECT_EQ(document.pressDoubleClick, 0);
}

TEST_F(DocumentInputTest, SnapToGridRoundsHalfAStepBackToTheLine)
{
    document.ownGrid = 1;
    document.gridShown = 1;
    document.gridWidth = 10;
    document.gridHeight = 10;
    struct Row {
        int x, y, sx, sy;
    };
    const Row rows[] = {
        {14, 15, 10, 10}, {16, -16, 20, -20}, {5, 6, 0, 10}, {-5, -6, 0, -10}, {0, 0, 0, 0}, {-14, 25, -10, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.y << ")");
        VMPoint out;
        EXPECT_TRUE(document.SnapToGrid(out, VMPoint(row.x, row.y)));
        EXPECT_EQ(out.x, row.sx);
        EXPECT_EQ(out.y, row.sy);
    }
    // The point may be snapped in place.
    VMPoint point(14, 15);
    EXPECT_TRUE(document.SnapToGrid(point, point));
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 10);

    const double in[2] = {14.9, -5.7};
    double out[2] = {};
    EXPECT_TRUE(document.SnapToGridDbl(out, in));
    EXPECT_EQ(out[0], 10.5);
    EXPECT_EQ(out[1], 0.5);
}

TEST_F(DocumentInputTest, HiddenOrZeroSizedGridsLeaveThePointAlone)
{
    struct Row {
        const char* name;
        uint8_t own, ownShown;
        int ownWidth;
        uint8_t mainShown;
        int mainWidth, mainHeight;
    };
    const Row rows[] = {
        {"own grid hidden", 1, 0, 10, 1, 10, 10},
        {"main grid hidden", 0, 1, 10, 0, 10, 10},
        // A grid step of 0 divided by zero in the snap.
        {"own grid 0 wide", 1, 1, 0, 1, 10, 10},
        {"main grid 0 high", 0, 0, 10, 1, 10, 0},
        {"main grid negative", 0, 0, 10, 1, -4, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.ownGrid = row.own;
        document.gridShown = row.ownShown;
        document.gridWidth = row.ownWidth;
        document.gridHeight = 10;
        main.gridVisible = row.mainShown;
        main.gridWidth = row.mainWidth;
        main.gridHeight = row.mainHeight;
        VMPoint out(99, 99);
        EXPECT_FALSE(document.SnapToGrid(out, VMPoint(14, -16)));
        EXPECT_EQ(out.x, 14);
        EXPECT_EQ(out.y, -16);
        const double in[2] = {14.9, -5.7};
        double dbl[2] = {};
        EXPECT_FALSE(document.SnapToGridDbl(dbl, in));
        EXPECT_EQ(dbl[0], 14.9);
        EXPECT_EQ(dbl[1], -5.7);
    }
    // Without a grid of its own the document takes the program's.
    document.ownGrid = 0;
    main.gridVisible = 1;
    main.gridWidth = 8;
    main.gridHeight = 6;
    VMPoint out;
    EXPECT_TRUE(document.SnapToGrid(out, VMPoint(13, 10)));
    EXPECT_EQ(out.x, 16);
    EXPECT_EQ(out.y, 12);
}

TEST_F(DocumentInputTest, BrushCursorCoversItsBoxAndDrawingItTwiceRestoresTheFrame)
{
    Make(40, 30, 64, 48);
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    document.SetBrushCursorSize(8);
    EXPECT_EQ(document.brushCursorCentre.x, -8);
    document.brushCursorCentre = VMPoint(20, 20);
    document.brushCursorShow = 1;
    VMRect box;
    document.DrawBrushCursor(false, false, &box);
    EXPECT_EQ(box.left, 15);
    EXPECT_EQ(box.top, 15);
    EXPECT_EQ(box.right, 25);
    EXPECT_EQ(box.bottom, 25);
    const VMRect changed = ChangedBounds(document, before);
    ASSERT_TRUE(changed.IsSet());
    EXPECT_GE(changed.left, 15);
    EXPECT_GE(changed.top, 15);
    EXPECT_LE(changed.right, 24);
    EXPECT_LE(changed.bottom, 24);
    // Already drawn as the level asks: nothing happens without force.
    document.DrawBrushCursor(false, false, nullptr);
    EXPECT_EQ(document.brushCursorDrawn, 1);
    document.DrawBrushCursor(false, true, nullptr);
    EXPECT_EQ(document.brushCursorDrawn, 0);
    EXPECT_EQ(FrameBytes(document), before);

    // Moving erases at the old centre; hiding after the moves gives the frame back.
    const VMPoint places[] = {VMPoint(10, 10), VMPoint(30, 12), VMPoint(0, 47)};
    for (const VMPoint& p : places)
        document.MoveBrushCursor(&p);
    EXPECT_EQ(document.brushCursorDrawn, 1);
    EXPECT_NE(FrameBytes(document), before);
    document.brushCursorShow = 0;
    document.DrawBrushCursor(false, false, nullptr);
    EXPECT_EQ(FrameBytes(document), before);
}

// The circle stayed on the canvas where the pointer left the window, and after a stroke released
// outside it; taking it off leaves the frame exactly as it was.
TEST_F(DocumentInputTest, TheBrushCursorLeavesNothingWhenThePointerGoes)
{
    Make(40, 30, 64, 48);
    View(100, 0, 0);
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    tipWindow.brushSize = 9;
    modeToolBar.currentTool = 0;
    ASSERT_TRUE(document.UpdateBrushCursor(-1));
    document.OnMouseMove(nullptr, 0, At(20, 20));
    ASSERT_EQ(document.brushCursorDrawn, 1);
    EXPECT_NE(FrameBytes(document), before);
    document.OnMouseLeave(nullptr, 0, 0);
    EXPECT_EQ(FrameBytes(document), before);

    // Back in, then out over an edge: no part of the circle stays at the edge.
    document.OnMouseMove(nullptr, 0, At(2, 20));
    EXPECT_NE(FrameBytes(document), before);
    document.OnMouseMove(nullptr, 0, At(-2, 20));
    EXPECT_EQ(FrameBytes(document), before);

    // A stroke released outside the window shows the circle again, off the window.
    document.OnMouseMove(nullptr, 0, At(20, 20));
    document.OnLButtonDown(nullptr, MK_LBUTTON, At(20, 20));
    ASSERT_EQ(document.toolMode, 0);
    document.OnMouseMove(nullptr, MK_LBUTTON, At(3, 20));
    document.OnLButtonUp(nullptr, 0, At(-3, 20));
    ASSERT_EQ(document.toolMode, -1);
    EXPECT_EQ(document.brushCursorShow, 1);
    const std::vector<uint8_t> released = FrameBytes(document);
    document.OnMouseLeave(nullptr, 0, 0);
    EXPECT_EQ(FrameBytes(document), released);
}

// The circle is the size of the next dab at the current zoom: zooming out no longer brings back the
// old zoom's circle, and a brush changed in the brush window shows at its size on the next update.
TEST_F(DocumentInputTest, TheBrushCursorFollowsTheZoomAndTheBrush)
{
    Make(40, 30, 120, 100);
    FillFramePattern(document);
    tipWindow.brushSize = 16;
    modeToolBar.currentTool = 0;
    ASSERT_TRUE(document.UpdateBrushCursor(-1));
    EXPECT_EQ(document.brushCursorDiameter, 16);
    document.SetZoom(2); // 50 %
    EXPECT_EQ(document.brushCursorDiameter, 8);
    document.SetZoom(0); // 10 %: (10 * 16 + 99) / 100
    EXPECT_EQ(document.brushCursorDiameter, 2);
    tipWindow.brushSize = 40;
    document.SetZoom(4);
    EXPECT_EQ(document.brushCursorDiameter, 40);
    tipWindow.brushSize = 25;
    ASSERT_TRUE(document.UpdateBrushCursor(-1));
    EXPECT_EQ(document.brushCursorDiameter, 25);
    EXPECT_EQ(document.brushCursorShow, 1);
    // Hidden during an operation, a new size keeps it hidden.
    document.brushCursorShow = 0;
    tipWindow.brushSize = 12;
    document.OnMouseMove(nullptr, 0, At(30, 30));
    EXPECT_EQ(document.brushCursorDiameter, 12);
    EXPECT_EQ(document.brushCursorShow, 0);
    EXPECT_EQ(document.brushCursorDrawn, 0);
}

TEST_F(DocumentInputTest, BrushCursorIsOnlyForTheBrushShapeAndEffectTools)
{
    Make(40, 30, 64, 48);
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    EXPECT_FALSE(document.UpdateBrushCursor(12));
    EXPECT_EQ(document.brushCursorDiameter, 0);
    modeToolBar.currentTool = 0;
    EXPECT_TRUE(document.UpdateBrushCursor(-1));
    EXPECT_GT(document.brushCursorDiameter, 0);
    EXPECT_EQ(document.brushCursorShow, 1);
    EXPECT_TRUE(document.UpdateBrushCursor(11));
    EXPECT_EQ(document.brushCursorShow, 1);
    // Deactivation hides the circle and leaves the frame as it was.
    document.OnActivateDocument(false, 0, false);
    EXPECT_EQ(document.brushCursorDrawn, 0);
    EXPECT_EQ(FrameBytes(document), before);
}

} // namespace

namespace {

// With a transform tool chosen the pointer takes the shape of the handle under it; any other tool,
// or a place off the frame, shows cursor 0.
TEST_F(DocumentInputTest, TheTransformToolsShowTheShapeOfTheHandleUnderThePointer)
{
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));
    auto* d = new DocumentWindow(GetModuleHandleW(nullptr));
    ASSERT_TRUE(GiveImage(*d, 100, 100));
    PushLayer(*d, VMRect(10, 10, 90, 90), 0xFF336699);
    auto* create = new KRWin32MDIDocumentCreateInfo;
    create->window = d;
    create->width = 300;
    create->height = 300;
    ASSERT_EQ(frame.CreateDocument(create), d);
    ASSERT_EQ(d->zoom, 100);
    // Eleven distinct system shapes stand for the table's cursors.
    const int shapes[MainWindow::kCursorCount] = {32512, 32513, 32514, 32515, 32516, 32642,
                                                  32643, 32644, 32645, 32646, 32648};
    for (int i = 0; i < MainWindow::kCursorCount; i++)
        main.cursors[i] = LoadCursorW(nullptr, MAKEINTRESOURCEW(shapes[i]));
    modeToolBar.currentTool = 18;
    ASSERT_TRUE(d->BeginTransform());

    struct Row {
        int tool;
        int x, y; // canvas pixel under the pointer
        int cursor;
    };
    const Row rows[] = {{18, 10, 10, 4}, {19, 89, 10, 5}, {18, 10, 40, 2}, {18, 49, 49, 10}, {0, 10, 10, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "tool " << row.tool << " at (" << row.x << ", " << row.y << ")");
        modeToolBar.currentTool = row.tool;
        POINT screen = {d->canvasWindowRect.left + row.x, d->canvasWindowRect.top + row.y};
        ClientToScreen(d->GetHandle(), &screen);
        ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
        d->UpdateCursorShape();
        EXPECT_EQ(GetCursor(), main.cursors[row.cursor]);
    }
    d->CommitTransform();
    for (HCURSOR& cursor : main.cursors)
        cursor = nullptr;
    DestroyWindow(d->GetHandle());
    PumpMessages();
}

} // namespace
