/*
 * Checks the dialog items that draw into their own DIB: colour button, two-colour selector, HSV
 * picker and gradation picker. The fixture sizes the control, has the item build its buffer again,
 * then reads pixels straight from that buffer or sends mouse input and compares the notes the
 * dialog collected. Resize has to come before geometry checks, since the positions are worked out
 * for the current control size. Further tests cover the pixel interpolation, the buffer's rounded
 * row width after a layout, and the copy to a paint DC.
 */
#include <windows.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "tests/foundation/ui/DialogTestSupport.h"
#include "tests/foundation/ui/ValueItemTestResources.h"

namespace {

// Pixels are 0xAARRGGBB, unlike COLORREF, which has red in the low byte.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Holds one dialog per test and the helpers that size controls, read buffers and send input.
class DIBItemTest : public DialogTest {
protected:
    HWND Control(int id) { return GetDlgItem(dialog.GetDialogHandle(), id); }

    // The control at an exact pixel size, its buffer made again for it.
    void Resize(KRWin32DialogItemDIB* item, int width, int height)
    {
        // The ASSERTs leave just this helper when they fail, so the calling test goes on after the
        // failure is recorded. The frame size must equal the exact control size, even where the
        // buffer itself is wider.
        SetWindowPos(Control(item->GetId()), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(item->CreateFrameBuffer());
        ASSERT_EQ(item->GetFrameWidth(), width);
        ASSERT_EQ(item->GetFrameHeight(), height);
    }

    // Rows are buffer width apart, not frame width: with a frame of 101 the buffer is 104 wide, so
    // pixel (0, 1) is at index 104.
    static uint32_t Pixel(KRWin32DialogItemDIB* item, int x, int y)
    {
        KRWin32DIB32* buffer = item->GetFrameBuffer();
        return static_cast<const uint32_t*>(buffer->GetBits())[y * buffer->GetWidth() + x];
    }

    // Returns whole rows, including the padding columns between the frame width and the rounded
    // buffer width.
    static std::vector<uint32_t> Pixels(KRWin32DialogItemDIB* item)
    {
        KRWin32DIB32* buffer = item->GetFrameBuffer();
        const uint32_t* bits = static_cast<const uint32_t*>(buffer->GetBits());
        return std::vector<uint32_t>(bits, bits + buffer->GetWidth() * buffer->GetHeight());
    }

    // A static control reports a click with STN_CLICKED; the item reads the cursor itself.
    void ClickAt(int id, int x, int y)
    {
        // The click notification carries no position, so the real cursor is moved to the wanted
        // client point first.
        POINT p = {x, y};
        ClientToScreen(Control(id), &p);
        SetCursorPos(p.x, p.y);
        SendMessageW(dialog.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, STN_CLICKED),
                     reinterpret_cast<LPARAM>(Control(id)));
    }

    // Positions are client coordinates. MAKELPARAM keeps the low 16 bits of each, so a negative y
    // such as -40 arrives intact when the receiver reads it as signed.
    void Mouse(int id, UINT message, int x, int y)
    {
        SendMessageW(Control(id), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }

    TestDialog dialog;
};

} // namespace

TEST_F(DIBItemTest, ColourButtonUnderFourPixelsDrawsOnlyTheBackground)
{
    auto* button = new KRWin32DialogItemColorButton(TEST_COLOR_BUTTON, kRed);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {button})));
    EXPECT_TRUE(GetWindowLongPtrW(Control(TEST_COLOR_BUTTON), GWL_STYLE) & SS_NOTIFY);
    const uint32_t face = KRWin32SysColors[0];
    // One size is too narrow and the other too low, so either side below four is enough to leave
    // out edges and colour. The 3 wide buffer has rows of 4, and its padding must have the face
    // colour too.
    for (SIZE size : {SIZE{3, 10}, SIZE{10, 3}}) {
        SCOPED_TRACE(size.cx);
        Resize(button, size.cx, size.cy);
        for (uint32_t pixel : Pixels(button))
            EXPECT_EQ(pixel, face);
    }
    Resize(button, 10, 8);
    // At 10 x 8 the outer edge takes the first and last pixel, the inner edge the next one, and
    // the colour fills x 2 to 7 and y 2 to 5.
    EXPECT_EQ(Pixel(button, 0, 0), KRWin32SysColors[4]);
    EXPECT_EQ(Pixel(button, 9, 7), KRWin32SysColors[5]);
    EXPECT_EQ(Pixel(button, 1, 1), KRWin32SysColors[2]);
    EXPECT_EQ(Pixel(button, 2, 2), kRed);
    EXPECT_EQ(Pixel(button, 7, 5), kRed);

    dialog.notes.clear();
    ClickAt(TEST_COLOR_BUTTON, 5, 5);
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_COLOR_BUTTON, 0, 0}}));
}

// The window handle passed is valid; the missing dialog object alone makes the binding fail.
TEST_F(DIBItemTest, ColourButtonNeedsADialogWindow)
{
    KRWin32DialogItemColorButton button(TEST_COLOR_BUTTON, kRed);
    EXPECT_FALSE(button.OnInitDialog(nullptr, main.GetHandle(), nullptr));
}

// The overlap toggles; a single square selects itself unless it already is selected.
TEST_F(DIBItemTest, ColourSelectorSwatchesAndClicks)
{
    auto* selector = new KRWin32DialogItemColorSelector(TEST_COLOR_SELECTOR, kRed, kBlue, 0);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {selector})));
    // The swatch is 40, two thirds of the height 60, and the second lies 20 further right and
    // down. Together they span 60, centred in 100 at x 20. Swatch 0 covers x 20 to 59 and y 0 to
    // 39, swatch 1 x 40 to 79 and y 20 to 59, and they overlap at x 40 to 59, y 20 to 39.
    Resize(selector, 100, 60);
    EXPECT_EQ(selector->swatchSize, 40);
    EXPECT_EQ(selector->swatchPosition[0].x, 20);
    EXPECT_EQ(selector->swatchPosition[0].y, 0);
    EXPECT_EQ(selector->swatchPosition[1].x, 40);
    EXPECT_EQ(selector->swatchPosition[1].y, 20);
    EXPECT_EQ(Pixel(selector, 45, 25), kRed) << "the selected swatch lies on top";
    dialog.notes.clear();

    // The rows depend on each other: each click starts from the selection the one before it left,
    // with swatch 0 selected at first.
    const struct {
        int x, y;
        int selected;
        bool notified;
    } clicks[] = {
        {45, 25, 1, true},  // overlap: flips
        {25, 5, 0, true},   // swatch 0 only: selects it
        {25, 5, 0, false},  // already selected: nothing
        {45, 25, 1, true},  // overlap again
        {75, 55, 1, false}, // swatch 1 only, selected
        {5, 5, 1, false},   // outside both
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << click.x << "," << click.y);
        dialog.notes.clear();
        ClickAt(TEST_COLOR_SELECTOR, click.x, click.y);
        EXPECT_EQ(selector->selected, click.selected);
        if (click.notified)
            EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_COLOR_SELECTOR, 0, click.selected}}));
        else
            EXPECT_TRUE(dialog.notes.empty());
        // The point lies in the overlap, so its colour tells which swatch was drawn last.
        EXPECT_EQ(Pixel(selector, 45, 25), click.selected ? kBlue : kRed);
    }
}

TEST_F(DIBItemTest, HSVPickerGeometryAndPresses)
{
    auto* picker = new KRWin32DialogItemHSVColorPicker(TEST_HSV_PICKER, 180, 128, 128);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {picker})));
    // The 24 pixels split into a square of 16, a gap of 2 and a bar of 6.
    Resize(picker, 24, 40);
    EXPECT_EQ(picker->squareSize, 16);
    EXPECT_EQ(picker->barX, 18);
    EXPECT_EQ(picker->barWidth, 6);

    // Here the split is 184 + 4 + 12 = 200. The height is not a multiple of the hue or value
    // range, which puts the rounding to the test.
    Resize(picker, 200, 101);
    EXPECT_EQ(picker->squareSize, 184);
    EXPECT_EQ(picker->barX, 188);
    EXPECT_EQ(picker->barWidth, 12);
    // Row 10 of the bar has hue 3600 / 101 = 35, at full saturation and value.
    EXPECT_EQ(Pixel(picker, 190, 10), KRHSVToRGB(10 * 360 / 101, 255, 255));
    // Saturation grows to the right, 25600 / 184 = 139, and value falls downwards, 255 - 5120 /
    // 101 = 205. The picker's own hue of 180 applies across the square.
    EXPECT_EQ(Pixel(picker, 100, 20), KRHSVToRGB(180, 100 * 256 / 184, 255 - 20 * 256 / 101));

    dialog.notes.clear();
    // The top left corner of the square is saturation 0 and full value. A press there must leave
    // the hue alone and capture the mouse until the release.
    Mouse(TEST_HSV_PICKER, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(GetCapture(), Control(TEST_HSV_PICKER));
    Mouse(TEST_HSV_PICKER, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(picker->saturation, 0);
    EXPECT_EQ(picker->value, 255);
    EXPECT_EQ(picker->hue, 180);
    EXPECT_NE(GetCapture(), Control(TEST_HSV_PICKER));
    EXPECT_EQ(dialog.notes.size(), 2u) << "press and release";

    // The last row has to give 359, the end of the hue range, although the drawing formula gives
    // 36000 / 101 = 356 for it.
    Mouse(TEST_HSV_PICKER, WM_LBUTTONDOWN, 190, 100);
    EXPECT_EQ(picker->hue, 359);
    Mouse(TEST_HSV_PICKER, WM_MOUSEMOVE, 100, 50);
    EXPECT_EQ(picker->hue, 359) << "a hue drag left of the bar changes nothing";
    // Back over the bar in x but above it in y, the drag counts again and the row is clamped to 0,
    // which is hue 0.
    Mouse(TEST_HSV_PICKER, WM_LBUTTONUP, 195, -40);
    EXPECT_EQ(picker->hue, 0) << "clamped to the top row";

    // A drag begun in the square stays with the square: far outside, both coordinates are clamped
    // to its last column and row.
    Mouse(TEST_HSV_PICKER, WM_LBUTTONDOWN, 10, 10);
    Mouse(TEST_HSV_PICKER, WM_MOUSEMOVE, 500, 500);
    EXPECT_EQ(picker->saturation, 255);
    EXPECT_EQ(picker->value, 0);
    Mouse(TEST_HSV_PICKER, WM_LBUTTONUP, 500, 500);

    dialog.notes.clear();
    // The square ends at x 183 and the bar starts at 188, so 186 belongs to neither.
    Mouse(TEST_HSV_PICKER, WM_LBUTTONDOWN, 186, 50);
    Mouse(TEST_HSV_PICKER, WM_LBUTTONUP, 186, 50);
    EXPECT_TRUE(dialog.notes.empty()) << "the gap between square and bar hits nothing";
}

// Markers are inverted into place: moving to a colour and back leaves the picture as it was.
TEST_F(DIBItemTest, HSVPickerMarkersComeAndGoByInversion)
{
    auto* picker = new KRWin32DialogItemHSVColorPicker(TEST_HSV_PICKER, 40, 200, 100);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {picker})));
    Resize(picker, 120, 90);
    const std::vector<uint32_t> before = Pixels(picker);
    // The hue stays 40 here, so just the mark in the square has to move. The next call changes the
    // hue, which alters the square's colours and moves the bar's mark. The last call must undo
    // both exactly, and one inversion too many or too few would leave a mark behind.
    picker->SetHSV(40, 30, 250);
    EXPECT_NE(Pixels(picker), before);
    picker->SetHSV(300, 30, 250);
    picker->SetHSV(40, 200, 100);
    EXPECT_EQ(Pixels(picker), before);
}

TEST_F(DIBItemTest, GradationPickerGeometry)
{
    auto* picker = new KRWin32DialogItemGradationColorPicker(TEST_GRADATION, kRed, kBlue);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {picker})));
    // Along the long side the parts add up to 200: 20 + 4 + 152 + 4 + 20 in the first row, 25 + 4
    // + 142 + 4 + 25 in the others. The swatch is the short side 20 or an eighth of the long side,
    // 25, whichever is smaller. Across, 25 in 60 leaves a margin of (60 - 25) / 2 = 17, taken from
    // both ends, so the cross range is 17 to 43.
    const struct {
        int width, height;
        int swatch, crossStart, crossEnd, rampStart, rampLength, second;
    } rows[] = {
        {200, 20, 20, 0, 20, 24, 152, 180},
        {200, 60, 25, 17, 43, 29, 142, 175},
        {60, 200, 25, 17, 43, 29, 142, 175},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        Resize(picker, row.width, row.height);
        EXPECT_EQ(picker->horizontal, row.width >= row.height);
        EXPECT_EQ(picker->swatchSize, row.swatch);
        EXPECT_EQ(picker->crossStart, row.crossStart);
        EXPECT_EQ(picker->crossEnd, row.crossEnd);
        EXPECT_EQ(picker->rampStart, row.rampStart);
        EXPECT_EQ(picker->rampLength, row.rampLength);
        EXPECT_EQ(picker->secondSwatchPosition, row.second);
        // The ramp's inside, one step in, and the swatch fills.
        const int along = row.rampStart + 5;
        const int across = row.crossStart + 3;
        const bool h = picker->horizontal;
        // The step count is the length less one, so that the last ramp pixel is exactly the second
        // colour.
        EXPECT_EQ(Pixel(picker, h ? along : across, h ? across : along),
                  KRInterpolatePixel(kRed, kBlue, 5, row.rampLength - 1));
        EXPECT_EQ(Pixel(picker, h ? 3 : across, h ? across : 3), kRed);
        EXPECT_EQ(Pixel(picker, h ? row.second + 3 : across, h ? across : row.second + 3), kBlue);
    }
}

TEST_F(DIBItemTest, GradationPickerPressesOnSwatchesRampAndGaps)
{
    auto* picker = new KRWin32DialogItemGradationColorPicker(TEST_GRADATION, kRed, kBlue);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {picker})));
    Resize(picker, 200, 20);
    // At 200 x 20 the ramp covers x 24 to 175, with gaps at 20 to 23 and 176 to 179. A press on
    // the ramp is notification 0 with the colour, on the first swatch 1, on the second 2, and in a
    // gap none.
    const struct {
        int x;
        std::vector<ItemNote> notes;
    } rows[] = {
        {24, {{TEST_GRADATION, 0, kRed}}},
        {175, {{TEST_GRADATION, 0, kBlue}}},
        {21, {}},
        {178, {}},
        {5, {{TEST_GRADATION, 1, 0}}},
        {185, {{TEST_GRADATION, 2, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        dialog.notes.clear();
        Mouse(TEST_GRADATION, WM_LBUTTONDOWN, row.x, 10);
        EXPECT_EQ(dialog.notes, row.notes);
        Mouse(TEST_GRADATION, WM_LBUTTONUP, row.x, 10);
    }

    dialog.notes.clear();
    // The press is 100 - 24 = 76 pixels into the ramp. The move to 0 and the release at 400 lie
    // past its ends and give the two end colours.
    Mouse(TEST_GRADATION, WM_LBUTTONDOWN, 100, 10);
    Mouse(TEST_GRADATION, WM_MOUSEMOVE, 0, 10);
    Mouse(TEST_GRADATION, WM_LBUTTONUP, 400, 10);
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_GRADATION, 0, picker->ColorAt(76)},
                                                   {TEST_GRADATION, 0, kRed},
                                                   {TEST_GRADATION, 0, kBlue}}))
        << "a drag clamps to the ramp's ends";
    EXPECT_FALSE(picker->dragging);
}

TEST(KRInterpolatePixel, EveryChannelRoundsTowardZero)
{
    // One step of three: alpha 255 - 85 = 0xAA, red 85 = 0x55, green 10 / 3 = 3, blue 5 / 3 = 1.
    EXPECT_EQ(KRInterpolatePixel(0xFF000000, 0x00FF0A05, 1, 3), 0xAA550301u);
    // Going down, the difference is what gets rounded toward zero: green is 10 - 3 = 7 and blue 5
    // - 1 = 4, where rounding the result would give 6 and 3.
    EXPECT_EQ(KRInterpolatePixel(0x00FF0A05, 0xFF000000, 1, 3), 0x55AA0704u);
    // With zero steps the first colour comes back and nothing is divided.
    EXPECT_EQ(KRInterpolatePixel(kRed, kBlue, 0, 0), kRed);
}

// A width change inside the same rounded width still counts: the new width is stored and drawn.
TEST_F(DIBItemTest, LayoutFollowsEveryWidthChange)
{
    auto* picker = new KRWin32DialogItemGradationColorPicker(TEST_GRADATION, kRed, kBlue);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {picker})));
    picker->SetLayoutFlags(0); // the control keeps the size the test gives it
    Resize(picker, 101, 20);
    // Both sizes handed to Layout are this one, so the change in each row comes from SetWindowPos
    // alone.
    const SIZE reference = dialog.GetDialogSize();
    // From 101 to 103 and 104 the row width stays 104, so a check of the buffer width alone would
    // miss the change. The later rows change the row width, then the height alone, then both sizes
    // shrink or stay.
    const struct {
        int width, height, stride;
    } rows[] = {{103, 20, 104}, {104, 20, 104}, {105, 20, 108}, {105, 21, 108}, {97, 21, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        SetWindowPos(Control(TEST_GRADATION), nullptr, 0, 0, row.width, row.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        picker->Layout(&reference, &reference, nullptr, false);
        ASSERT_NE(picker->GetFrameBuffer(), nullptr);
        EXPECT_EQ(picker->GetFrameBuffer()->GetWidth(), row.stride);
        EXPECT_EQ(picker->GetFrameBuffer()->GetHeight(), row.height);
        EXPECT_EQ(picker->GetFrameWidth(), row.width);
        EXPECT_EQ(picker->GetFrameHeight(), row.height);
        EXPECT_EQ(picker->longSide, row.width) << "drawn again for the new size";
    }
}

// Painting copies the buffer to the item's rectangle of the paint DC.
TEST_F(DIBItemTest, DrawItemCopiesTheBuffer)
{
    auto* button = new KRWin32DialogItemColorButton(TEST_COLOR_BUTTON, 0xFF204080);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DRAWN_DIALOG, false, {button})));
    Resize(button, 16, 12);
    HDC screen = GetDC(nullptr);
    // A new memory DC has a 1 x 1 monochrome bitmap, so one in screen colours has to be selected
    // before anything can be read back.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 12);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_STATIC;
    draw.CtlID = TEST_COLOR_BUTTON;
    draw.hwndItem = Control(TEST_COLOR_BUTTON);
    draw.hDC = dc;
    draw.rcItem = RECT{0, 0, 16, 12};
    // An owner-drawn control asks its parent to draw it, so the message goes to the dialog, which
    // must find the item by its ID.
    SendMessageW(dialog.GetDialogHandle(), WM_DRAWITEM, TEST_COLOR_BUTTON, reinterpret_cast<LPARAM>(&draw));
    EXPECT_EQ(GetPixel(dc, 8, 6), RGB(0x20, 0x40, 0x80));
    // System colours are stored with red in the high bits and are taken apart to match the
    // COLORREF from GetPixel.
    const uint32_t light = KRWin32SysColors[4];
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(light >> 16 & 0xFF, light >> 8 & 0xFF, light & 0xFF));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
