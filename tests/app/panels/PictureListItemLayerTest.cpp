/*
 * Tests how a row of the layer list draws itself, answers hits and decides whether it can be
 * selected. The fixture puts two layers, the second with two sub-layers, into a document shown by
 * the layer dialog, and rows are drawn into a bitmap whose pixels are then read back. Drawing also
 * sets the box rectangles that hit testing relies on, so a row is drawn before it is hit.
 */
#include <windows.h>

#include "LayerRowsSupport.h"
#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/panels/PictureListItemLayer.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRWin32DIB32.h"

namespace {

class PictureListItemLayerTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        top = Add(new LayerObjectDraw(&document, "top", 4, 4));
        path = Add(new LayerObjectPath(&document, "path", 4, 4));
        path->InsertSubLayer(0, new LayerObjectDraw(&document, "s0", 4, 4));
        path->InsertSubLayer(1, new LayerObjectDraw(&document, "s1", 4, 4));
        path->SetCurrentSubLayer(0);
        // Index 1 is the path layer, so row 0 is not the current one; the group tint test depends
        // on that.
        document.currentLayer = 1;
        layerDialog.document = &document;
        layerDialog.subLayerOption = 1;
        ASSERT_TRUE(frame.Create(300, 200));
        // A known colour marks the pixels a draw left untouched; Pixel() drops the alpha and gives
        // 0x123456 for them.
        frame.Clear(0xFF123456);
    }
    void TearDown() override
    {
        // The hit test leaves keys held in this thread's keyboard state, which would otherwise
        // reach the next test.
        BYTE keys[256] = {};
        SetKeyboardState(keys);
        ReleaseLayers(document);
        PanelTest::TearDown();
    }
    template <class Layer>
    Layer* Add(Layer* layer)
    {
        return AddLayer(document, layer);
    }
    uint32_t Pixel(int x, int y) { return frame.GetPixels()[y * frame.GetWidth() + x] & 0xFFFFFF; }

    DocumentWindow document;
    LayerObjectDraw* top = nullptr;
    LayerObjectPath* path = nullptr;
    KRWin32DIB32 frame;
};

TEST_F(PictureListItemLayerTest, LayerRowsHaveBothBoxesAndSubLayerRowsAreIndented)
{
    PictureListItemLayer layerRow(&layerDialog, 0);
    top->visible = 0;
    top->editDisabled = 1;
    layerRow.Draw(&frame, 0, 48, 300, 48);
    // Boxes are 14 pixels wide and start 7 below the row's top: 48 + 7 = 55, with the centre at
    // (66 + 7, 55 + 7) = (73, 62). The lock box follows after a gap of 4: 66 + 14 + 4 = 84.
    EXPECT_EQ(layerRow.visibleBox.left, 66);
    EXPECT_EQ(layerRow.visibleBox.top, 55);
    EXPECT_EQ(layerRow.visibleBox.right - layerRow.visibleBox.left, 14);
    EXPECT_EQ(layerRow.lockBox.left, 84);
    EXPECT_EQ(layerRow.lockBox.bottom - layerRow.lockBox.top, 14);
    EXPECT_EQ(Pixel(66, 55), 0x000000u) << "frame";
    EXPECT_EQ(Pixel(73, 62), 0xFFFFFFu) << "no check mark on a hidden layer";
    EXPECT_EQ(Pixel(85, 56), 0x000000u) << "the cross of a locked layer";

    top->visible = 1;
    layerRow.Draw(&frame, 0, 48, 300, 48);
    // The check mark's black stroke starts at (cx - 4, cy - 2) around the centre (73, 62).
    EXPECT_EQ(Pixel(69, 60), 0x000000u);

    const struct {
        const char* name;
        bool parentMasked;
        bool rowMasked;
        // A sub-layer's box starts 8 pixels right of a layer's 66, and each mask flag, the
        // parent's or its own, adds 16: 74, 90, 106.
        int boxLeft;
    } rows[] = {{"plain", false, false, 74}, {"under a masked parent", true, false, 90}, {"both", true, true, 106}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        path->maskWithBelow = r.parentMasked;
        path->GetSubLayer(1)->maskWithBelow = r.rowMasked;
        // With sub-layers listed the rows are top, path, s0, s1, so row 3 is sub-layer 1, whose
        // flag was just set.
        PictureListItemLayer subRow(&layerDialog, 3);
        subRow.Draw(&frame, 0, 0, 300, 48);
        EXPECT_EQ(subRow.visibleBox.left, r.boxLeft);
        EXPECT_EQ(subRow.lockBox.left, -1) << "sub-layers have no lock box";
    }

    // A row beyond the list draws nothing and keeps no box.
    PictureListItemLayer missing(&layerDialog, 9);
    // A box set beforehand proves that the -1 comes from Draw and not from the row's initial
    // state.
    missing.visibleBox = RECT{0, 0, 10, 10};
    missing.Draw(&frame, 0, 96, 300, 48);
    EXPECT_EQ(missing.visibleBox.left, -1);
}

TEST_F(PictureListItemLayerTest, OtherLayersOfTheCurrentGroupAreTinted)
{
    KRWin32InitSysColors();
    layerDialog.subLayerOption = 0;
    // Sharing the group of the current layer, path, is what tints row 0.
    top->group = 3;
    path->group = 3;
    PictureListItemLayer row(&layerDialog, 0);
    row.Draw(&frame, 0, 0, 300, 48);
    EXPECT_EQ(Pixel(1, 1), LayerDialog::LightTint(KRWin32SysColors[0], KRWin32SysColors[4]) & 0xFFFFFF);

    top->group = 2;
    // Without clearing, the tint of the first draw would still be there and hide whether the
    // second one tinted.
    frame.Clear(0xFF123456);
    row.Draw(&frame, 0, 0, 300, 48);
    EXPECT_EQ(Pixel(1, 1), 0x123456u) << "another group is not tinted";
}

TEST_F(PictureListItemLayerTest, HitsBoxesBeforeKeysAndBoxesDoNotSelect)
{
    PictureListItemLayer row(&layerDialog, 0);
    // Fills the boxes the table aims at: x 70 lies in 66 to 80, x 90 in 84 to 98, and y 10 in 7 to
    // 21.
    row.Draw(&frame, 0, 0, 300, 48);
    const struct {
        const char* name;
        int x;
        int keys[2];
        // When set, boxes and keys are both ignored: the last row points at the visibility box
        // with Ctrl held and still gets kPartRow.
        bool plainOnly;
        int part;
    } rows[] = {
        {"visibility box", 70, {0, 0}, false, PictureListItemLayer::kPartVisibleBox},
        {"lock box", 90, {VK_CONTROL, 0}, false, PictureListItemLayer::kPartLockBox},
        {"plain", 200, {0, 0}, false, PictureListItemLayer::kPartRow},
        {"ctrl", 200, {VK_CONTROL, 0}, false, PictureListItemLayer::kPartCtrl},
        {"ctrl shift", 200, {VK_CONTROL, VK_SHIFT}, false, PictureListItemLayer::kPartCtrlShift},
        {"ctrl alt", 200, {VK_CONTROL, VK_MENU}, false, PictureListItemLayer::kPartCtrlAlt},
        {"plain only", 70, {VK_CONTROL, 0}, true, PictureListItemLayer::kPartRow},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        BYTE keys[256] = {};
        for (int key : r.keys) {
            if (key)
                keys[key] = 0x80;
        }
        ASSERT_TRUE(SetKeyboardState(keys));
        const int part = row.HitTest(r.x, 10, r.plainOnly);
        EXPECT_EQ(part, r.part);
        const bool boxOrKeys = part != PictureListItemLayer::kPartRow;
        // A row already selected is refused even for a plain hit, as checked after the loop, so
        // each pass starts unselected.
        row.selected = false;
        EXPECT_EQ(row.IsSelectable(nullptr, part), !boxOrKeys);
    }
    row.selected = true;
    EXPECT_FALSE(row.IsSelectable(nullptr, PictureListItemLayer::kPartRow));

    // The same point hit the row in the loop; without a document it must miss.
    layerDialog.document = nullptr;
    EXPECT_EQ(row.HitTest(200, 10, false), KRWin32PictureListItem::kMiss);
}

} // namespace
