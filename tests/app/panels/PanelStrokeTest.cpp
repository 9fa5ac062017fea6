#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 40;
constexpr int kFreehand = 0;

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// Strokes drawn with the mouse on a windowless document at 100 %, with the brush and the colour
// taken from the real brush settings and colour windows.
class PanelStrokeTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        brushes.reset(BrushParamDialog::Open(&main));
        colours.reset(ColorDialog::Open(&main));
        ASSERT_TRUE(brushes && brushes->IsReady());
        ASSERT_TRUE(colours && colours->IsReady());
        main.brushParamWindow = brushes.get();
        main.colorWindow = colours.get();
        modeToolBar.currentTool = kFreehand;
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        layer = PushLayer(document, VMRect(), 0);
        ASSERT_TRUE(document.AttachFrameBuffer(kWidth, kHeight));
        document.zoom = 100;
        document.canvasWindowRect.left = 0;
        document.canvasWindowRect.top = 0;
    }
    void TearDown() override
    {
        delete &document;
        main.brushParamWindow = nullptr;
        main.colorWindow = nullptr;
        brushes.reset();
        colours.reset();
        PanelTest::TearDown();
    }

    // A press, moves every two pixels and the release, as mouse messages.
    void Stroke(int x0, int y0, int x1, int y1)
    {
        document.OnLButtonDown(nullptr, MK_LBUTTON, At(x0, y0));
        const int steps = (abs(x1 - x0) + abs(y1 - y0)) / 2;
        for (int i = 1; i <= steps; i++)
            document.OnMouseMove(nullptr, MK_LBUTTON, At(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
        document.OnLButtonUp(nullptr, 0, At(x1, y1));
        ASSERT_EQ(document.toolMode, -1);
    }

    // A slot chosen by a click on its button, as the user chooses it.
    void ChooseSlot(int slot)
    {
        HWND box = brushes->GetDialogHandle();
        const int button = BrushParamDialog::kSlotRadioId + slot;
        SendMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(box, button)));
        ASSERT_EQ(brushes->currentSlot, slot);
    }

    uint32_t Alpha(int x, int y) { return layer->GetPixel(x, y)->a >> 8; }

    PanelPtr<BrushParamDialog> brushes;
    PanelPtr<ColorDialog> colours;
    DocumentWindow& document = *new DocumentWindow();
    LayerObjectDraw* layer = nullptr;
};

} // namespace

// The brush window never told the canvas its slot, so the eraser slots painted in the current
// colour. A pen stroke paints in the colour window's colour; the first eraser slot then cuts a gap
// across it, paints nothing where there was nothing, and undo brings the stroke back whole.
TEST_F(PanelStrokeTest, TheEraserSlotsEraseWhatThePenSlotPainted)
{
    colours->SetColor(0xFF2040C0);
    Stroke(4, 20, 60, 20);
    // The overlap correction builds the dabs up to 511/512 of full cover.
    const KRPixel64* painted = layer->GetPixel(30, 20);
    EXPECT_GE(painted->a >> 8, 0xFEu);
    EXPECT_EQ(painted->r >> 8, 0x20u);
    EXPECT_EQ(painted->g >> 8, 0x40u);
    EXPECT_GE(painted->b >> 8, 0xBFu);
    const std::vector<uint32_t> stroke = {Alpha(10, 20), Alpha(30, 20), Alpha(50, 20)};

    for (int slot : {2, 3}) {
        SCOPED_TRACE(slot);
        ChooseSlot(slot);
        EXPECT_EQ(brushes->GetCurrentSlot(), slot);
        Stroke(30, 2, 30, 38);
        EXPECT_EQ(Alpha(30, 20), 0u);
        EXPECT_EQ(Alpha(30, 4), 0u);
        EXPECT_EQ(Alpha(10, 20), stroke[0]);
        EXPECT_EQ(Alpha(50, 20), stroke[2]);
        document.Undo();
        EXPECT_EQ((std::vector<uint32_t>{Alpha(10, 20), Alpha(30, 20), Alpha(50, 20)}), stroke);
    }
}

// With a selection the eraser lowers the alpha only inside it.
TEST_F(PanelStrokeTest, TheEraserErasesOnlyInsideTheSelection)
{
    layer = PushLayer(document, VMRect(0, 0, kWidth, kHeight), 0xFF808080);
    document.currentLayer = 0;
    std::vector<uint8_t> mask(size_t(32) * kHeight, 255);
    document.SetSelectionMask(mask.data(), VMRect(0, 0, 32, kHeight), false);
    ChooseSlot(2);
    Stroke(4, 20, 60, 20);
    EXPECT_EQ(Alpha(10, 20), 0u);
    EXPECT_EQ(Alpha(28, 20), 0u);
    EXPECT_EQ(Alpha(40, 20), 0xFFu);
    EXPECT_EQ(Alpha(10, 2), 0xFFu);
}

// The pressure check boxes reach the canvas through the window; a mouse stroke has no pressure.
TEST_F(PanelStrokeTest, ThePressureBoxesAreTheWindowsOwn)
{
    bool size = true;
    bool density = true;
    brushes->pressureSizeBox->SetCheck(false);
    brushes->pressureDensityBox->SetCheck(true);
    ASSERT_TRUE(brushes->GetPressureChecks(size, density));
    EXPECT_FALSE(size);
    EXPECT_TRUE(density);
    TabletStatus pen;
    pen.position = VMPoint(10, 10);
    pen.x = pen.y = 10.5f;
    pen.pressure = 0.5f;
    document.ToolDown(pen, 2, -1, false);
    EXPECT_EQ(document.strokePressureSize, 0);
    EXPECT_EQ(document.strokePressureDensity, 1);
    document.ToolUp(pen);
}
