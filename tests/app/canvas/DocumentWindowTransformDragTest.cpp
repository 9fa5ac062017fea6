#include <cmath>
#include <set>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "TransformTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/AppSeams.h"

namespace {

constexpr int kSide = 100;

std::set<int> heldKeys;

SHORT HeldKeyState(int key)
{
    return heldKeys.count(key) ? SHORT(-128) : SHORT(0);
}

struct Corners {
    double v[8];
};

// A transform open over a filled rectangle of a windowless document with a frame buffer at 100 %.
class TransformDragTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        heldKeys.clear();
        AppGetKeyState = HeldKeyState;
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        ASSERT_TRUE(ShowTransformDocument(main, document, 120));
        FillFramePattern(document);
    }
    void TearDown() override
    {
        AppGetKeyState = savedKeyState;
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    void Open(const VMRect& area)
    {
        LayerObjectDraw* layer = PushLayer(document, area, 0);
        layer->ClearRect(area, 0xFF336699);
        document.currentLayer = 0;
        ASSERT_TRUE(document.BeginTransform());
    }
    // The dispatch's press on a handle: the drag start saved, the state set, the drag begun.
    void Press(int mode, int code, VMPoint at)
    {
        document.toolMode = mode;
        document.pressSample = TabletStatus();
        document.pressSample.position = at;
        document.pressSample.x = at.x + 0.5f;
        document.pressSample.y = at.y + 0.5f;
        ASSERT_TRUE(document.LiftTransformSource(true));
        document.SaveTransformDragStart();
        document.transformState = code;
        document.BeginTransformDrag(document.pressSample);
    }
    void Move(VMPoint to, bool shift, bool ctrl, bool end = false)
    {
        TabletStatus sample;
        sample.position = to;
        sample.x = to.x + 0.5f;
        sample.y = to.y + 0.5f;
        sample.shift = shift ? 1 : 0;
        sample.ctrl = ctrl ? 1 : 0;
        document.DragTransform(sample, end);
    }
    void ExpectCorners(const Corners& expected)
    {
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(document.transformCorners[i], expected.v[i], 1e-9) << "coordinate " << i;
    }

    DocumentWindow& document = *new DocumentWindow();
    SHORT (*savedKeyState)(int) = AppGetKeyState;
};

} // namespace

// Every handle in both modes over a frame (10, 10)-(90, 90) (or a 40 x 20 one for the ratio rows):
// the corners clockwise from the top left after one drag.
TEST_F(TransformDragTest, EachHandleMovesTheCornersItOwns)
{
    const VMRect square(10, 10, 91, 91);
    const VMRect wide(10, 10, 50, 30);
    struct Row {
        const char* name;
        VMRect area;
        int mode;
        int code;
        VMPoint from;
        VMPoint to;
        bool shift;
        bool ctrl;
        Corners expected;
    };
    const Row rows[] = {
        {"move", square, 18, 2, {50, 50}, {55, 47}, false, false, {{15, 7, 95, 7, 95, 87, 15, 87}}},
        {"move, Ctrl keeps x", square, 19, 2, {50, 50}, {55, 47}, false, true, {{10, 7, 90, 7, 90, 87, 10, 87}}},
        {"move, Shift keeps y", square, 18, 2, {50, 50}, {55, 47}, true, false, {{15, 10, 95, 10, 95, 90, 15, 90}}},
        {"rectangle corner", square, 18, 6, {90, 90}, {94, 96}, false, false, {{10, 10, 94, 10, 94, 96, 10, 96}}},
        {"rectangle top-left corner", square, 18, 4, {10, 10}, {7, 12}, false, false,
         {{7, 12, 90, 12, 90, 90, 7, 90}}},
        {"rectangle corner, Ctrl on a square", square, 18, 6, {90, 90}, {94, 96}, false, true,
         {{10, 10, 96, 10, 96, 96, 10, 96}}},
        {"rectangle corner, Ctrl keeps 2:1", wide, 18, 6, {49, 29}, {88, 29}, false, true,
         {{10, 10, 88, 10, 88, 48, 10, 48}}},
        {"free corner", square, 19, 6, {90, 90}, {94, 96}, false, false, {{10, 10, 90, 10, 94, 96, 10, 90}}},
        {"rectangle right edge", square, 18, 10, {90, 50}, {95, 57}, false, false,
         {{10, 10, 95, 10, 95, 90, 10, 90}}},
        {"rectangle left edge", square, 18, 8, {10, 50}, {7, 52}, false, false, {{7, 10, 90, 10, 90, 90, 7, 90}}},
        {"free right edge", square, 19, 10, {90, 50}, {95, 57}, false, false, {{10, 10, 95, 17, 95, 97, 10, 90}}},
        {"rotate a quarter turn about the centre", square, 18, 3, {100, 50}, {50, 100}, false, false,
         {{90, 10, 90, 90, 10, 90, 10, 10}}},
        {"rotate under half a degree", square, 18, 3, {100, 50}, {1000, 54}, false, false,
         {{10, 10, 90, 10, 90, 90, 10, 90}}},
        {"pivot move keeps the corners", square, 18, 12, {50, 50}, {53, 46}, false, false,
         {{10, 10, 90, 10, 90, 90, 10, 90}}},
    };
    Open(square);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The drag reads only the frame, so each row starts from its own rectangle's corners.
        const double l = row.area.left, t = row.area.top, r = row.area.right - 1, b = row.area.bottom - 1;
        const double start[8] = {l, t, r, t, r, b, l, b};
        for (int i = 0; i < 8; i++)
            document.transformCorners[i] = start[i];
        document.CalcTransformBounds();
        Press(row.mode, row.code, row.from);
        Move(row.to, row.shift, row.ctrl);
        ExpectCorners(row.expected);
        EXPECT_EQ(document.previewPending, 1) << "only the frame follows a move";
        const double* c = document.transformCorners;
        if (row.mode == 18) {
            EXPECT_NEAR(c[2] - c[0], c[4] - c[6], 1e-9) << "opposite edges stay parallel";
            EXPECT_NEAR(c[3] - c[1], c[5] - c[7], 1e-9);
        }
        Move(row.to, row.shift, row.ctrl, true);
        EXPECT_EQ(document.previewPending, 0) << "the release renders at once";
    }
}

// A rotation over half a degree turns the frame by one whole degree about the centre of the bounds.
TEST_F(TransformDragTest, RotationTurnsByWholeDegrees)
{
    Open(VMRect(10, 10, 91, 91));
    Press(18, 3, VMPoint(100, 50));
    Move(VMPoint(1000, 60), false, false);
    for (int c = 0; c < 4; c++) {
        const double x0 = document.dragStartCorners[c * 2] - 50;
        const double y0 = document.dragStartCorners[c * 2 + 1] - 50;
        const double x1 = document.transformCorners[c * 2] - 50;
        const double y1 = document.transformCorners[c * 2 + 1] - 50;
        EXPECT_NEAR(std::atan2(y1, x1) - std::atan2(y0, x0), 3.14159265358979 / 180, 1e-9) << "corner " << c;
        EXPECT_NEAR(std::hypot(x1, y1), std::hypot(x0, y0), 1e-9);
    }
}

// The pivot's own drags: its move with Ctrl keeping x, and the scale about it, which is reciprocal
// left and right and capped at 8192 pixels of growth of the farthest corner.
TEST_F(TransformDragTest, ThePivotMovesAndScalesAboutItself)
{
    Open(VMRect(10, 10, 91, 91));
    document.pivotSet = 1;
    document.transformPivot[0] = 30;
    document.transformPivot[1] = 20;
    Press(18, 12, VMPoint(30, 20));
    Move(VMPoint(36, 25), false, true);
    EXPECT_EQ(document.pivotChanged, 1);
    EXPECT_DOUBLE_EQ(document.transformPivot[0], 30);
    EXPECT_DOUBLE_EQ(document.transformPivot[1], 25);

    document.transformPivot[0] = 30;
    document.transformPivot[1] = 20;
    Press(18, 14, VMPoint(50, 50));
    Move(VMPoint(80, 50), false, false);
    Corners right;
    for (int i = 0; i < 8; i++)
        right.v[i] = document.transformCorners[i];
    Move(VMPoint(20, 50), false, false);
    for (int c = 0; c < 4; c++) {
        for (int axis = 0; axis < 2; axis++) {
            const double p = document.transformPivot[axis];
            const double start = document.dragStartCorners[c * 2 + axis] - p;
            const double product = (right.v[c * 2 + axis] - p) * (document.transformCorners[c * 2 + axis] - p);
            EXPECT_NEAR(product, start * start, 1e-2) << "corner " << c << " axis " << axis;
        }
    }
    EXPECT_GT(right.v[4], 90.0);
    EXPECT_LT(document.transformCorners[4], 90.0);

    Move(VMPoint(2000000, 50), false, false);
    double before = 0.0;
    double after = 0.0;
    for (int c = 0; c < 4; c++) {
        before = std::fmax(before, std::hypot(document.dragStartCorners[c * 2] - 30, document.dragStartCorners[c * 2 + 1] - 20));
        after = std::fmax(after, std::hypot(document.transformCorners[c * 2] - 30, document.transformCorners[c * 2 + 1] - 20));
    }
    EXPECT_NEAR(after - before, 8192.0, 1e-3);
}

// With the grid on, a move brings the corner nearest the press onto the grid: a top-left corner its
// pixel, a bottom-right corner its outside edge.
TEST_F(TransformDragTest, AGridMoveSnapsTheNearestCorner)
{
    document.ownGrid = 1;
    document.gridShown = 1;
    document.gridWidth = 16;
    document.gridHeight = 16;
    modeToolBar.options.snapToGrid = 1;
    Open(VMRect(10, 10, 91, 91));
    Press(18, 2, VMPoint(11, 11));
    EXPECT_EQ(document.snapCorner, 0);
    Move(VMPoint(16, 14), false, false);
    ExpectCorners({{16, 16, 96, 16, 96, 96, 16, 96}});

    Press(18, 2, VMPoint(89, 89));
    EXPECT_EQ(document.snapCorner, 2);
    Move(VMPoint(100, 100), false, false);
    ExpectCorners({{31, 31, 111, 31, 111, 111, 31, 111}});
    EXPECT_EQ(document.transformBounds.right, 112);
    EXPECT_EQ(document.transformBounds.bottom, 112);

    modeToolBar.options.snapToGrid = 0;
    Press(18, 2, VMPoint(50, 50));
    EXPECT_EQ(document.snapCorner, -1);
}

// The first press moves once; the timer repeats only from 500 ms after it and stops with the keys.
// Shift resizes; a one-pixel-wide transform only grows.
TEST_F(TransformDragTest, ArrowKeysMoveOnceThenRepeatFromHalfASecond)
{
    Open(VMRect(10, 10, 91, 91));
    heldKeys = {VK_RIGHT, VK_DOWN};
    document.MoveTransformByKeys(false);
    ExpectCorners({{11, 11, 91, 11, 91, 91, 11, 91}});
    EXPECT_EQ(document.keyMoveActive, 1);
    EXPECT_EQ(document.previewPending, 1);
    tick += 400;
    document.MoveTransformByKeys(true);
    EXPECT_DOUBLE_EQ(document.transformCorners[0], 11);
    tick += 100;
    document.MoveTransformByKeys(true);
    EXPECT_DOUBLE_EQ(document.transformCorners[0], 12);
    heldKeys = {VK_LEFT, VK_RIGHT};
    document.MoveTransformByKeys(true);
    EXPECT_EQ(document.keyMoveActive, 0);
    EXPECT_DOUBLE_EQ(document.transformCorners[0], 12);

    heldKeys = {VK_SHIFT, VK_RIGHT};
    document.MoveTransformByKeys(false);
    ExpectCorners({{12, 12, 93, 12, 93, 92, 12, 92}});
}

// Taps within half a second of the last accepted one were lost: the held-keys flag waited for the
// timer. Every press of Right moves once; a held key's own repeats leave the moving to the timer,
// which runs on from half a second after the press until the key is let go.
TEST_F(TransformDragTest, EveryArrowPressMovesOnceAndAHeldKeyRepeatsOnTheTimer)
{
    Open(VMRect(10, 10, 91, 91));
    constexpr LPARAM kRepeatBit = LPARAM(1) << 30;
    DWORD nextTimer = tick + 100;
    // Runs the 100 ms timer up to the clock.
    auto advance = [&](DWORD ms) {
        const DWORD end = tick + ms;
        while (nextTimer <= end) {
            tick = nextTimer;
            document.OnTimerTick();
            nextTimer += 100;
        }
        tick = end;
    };
    for (int i = 0; i < 10; i++) {
        heldKeys = {VK_RIGHT};
        EXPECT_EQ(document.OnKeyDown(nullptr, VK_RIGHT, 1), 0);
        advance(20);
        heldKeys.clear();
        advance(30);
    }
    advance(1000);
    EXPECT_DOUBLE_EQ(document.transformCorners[0], 20);
    EXPECT_DOUBLE_EQ(document.transformCorners[1], 10);

    // Held for 1.2 s with the keyboard repeating every 33 ms: the press, then one move per timer tick
    // from 500 ms on.
    heldKeys = {VK_RIGHT};
    document.OnKeyDown(nullptr, VK_RIGHT, 1);
    const DWORD pressed = tick;
    int timerMoves = 0;
    for (DWORD t = 33; t <= 1200; t += 33) {
        const DWORD before = nextTimer;
        advance(33);
        for (DWORD fired = before; fired < nextTimer; fired += 100)
            timerMoves += fired - pressed >= 500 ? 1 : 0;
        document.OnKeyDown(nullptr, VK_RIGHT, 1 | kRepeatBit);
    }
    heldKeys.clear();
    advance(500);
    EXPECT_GE(timerMoves, 6);
    EXPECT_DOUBLE_EQ(document.transformCorners[0], 20 + 1 + timerMoves);
    EXPECT_EQ(document.keyMoveActive, 0);
}

TEST_F(TransformDragTest, ShiftArrowsOnAOnePixelWideTransformOnlyGrow)
{
    Open(VMRect(40, 10, 41, 30));
    heldKeys = {VK_SHIFT, VK_LEFT};
    document.MoveTransformByKeys(false);
    ExpectCorners({{40, 10, 40, 10, 40, 29, 40, 29}});
    heldKeys = {VK_SHIFT, VK_RIGHT};
    document.MoveTransformByKeys(false);
    ExpectCorners({{40, 10, 41, 10, 41, 29, 40, 29}});
    EXPECT_EQ(document.transformBounds.GetWidth(), 2);
}

// Only the frame follows a drag: it is drawn anew around the moved corners.
TEST_F(TransformDragTest, TheFrameIsRedrawnAroundTheMovedCorners)
{
    Open(VMRect(10, 10, 91, 91));
    Press(18, 2, VMPoint(50, 50));
    Move(VMPoint(55, 53), false, false);
    EXPECT_EQ(document.frameWindowRect.left, 15 - 8);
    EXPECT_EQ(document.frameWindowRect.top, 13 - 8);
    EXPECT_EQ(document.frameWindowRect.right, 95 + 9);
    EXPECT_EQ(document.frameWindowRect.bottom, 93 + 9);
}
