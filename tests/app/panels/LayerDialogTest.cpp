/*
 * Checks the layer dialog's own logic by calling its methods directly: the mapping between rows
 * and layers, the title, the context menu, the enabled menu items, the settings file and the row
 * tints. Most tests start from MakeFourLayers, which fills the document and then attaches it to
 * the dialog. Layer 1 is the current one and holds three sub-layers, so its rows push the later
 * layers down by three. Menu tests set menuLayer and menuSubLayer first, because the enabled state
 * is worked out from them.
 */
#include <string>
#include <vector>

#include "LayerRowsSupport.h"
#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"

namespace {

class LayerDialogTest : public PanelTest {
protected:
    void TearDown() override
    {
        ReleaseLayers(document);
        PanelTest::TearDown();
    }
    template <class Layer>
    Layer* Add(Layer* layer)
    {
        return AddLayer(document, layer);
    }
    // The four layers of AddFourLayers, shown with their sub-layers.
    LayerObjectPath* MakeFourLayers()
    {
        LayerObjectPath* path = AddFourLayers(document);
        layerDialog.document = &document;
        layerDialog.subLayerOption = 1;
        return path;
    }
    DocumentWindow document;
};

// With sub-layers shown the rows are L0, L1, P0, R1, T2, L2, L3: four layers plus three sub-layers
// make 7. With the option off, a row number is simply the layer index.
TEST_F(LayerDialogTest, RowsListTheCurrentLayersSubLayersOnlyWhileShown)
{
    MakeFourLayers();
    ASSERT_STREQ(document.layers[1]->GetSubLayer(0)->GetName().GetData(), "P0");
    EXPECT_EQ(layerDialog.GetRowCount(), 7);
    const struct {
        int row;
        int layer;
        int subLayer;
    } rows[] = {{0, 0, -1}, {1, 1, -1}, {2, 1, 0}, {4, 1, 2}, {5, 2, -1}, {6, 3, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // The first argument goes in as a row and comes back as a layer index, so it needs a copy
        // of the table's value. Starting subLayer at 9 shows that -1 is really written for a layer
        // row.
        int layer = r.row;
        int subLayer = 9;
        ASSERT_TRUE(layerDialog.GetLayerOfRow(layer, subLayer));
        EXPECT_EQ(layer, r.layer);
        EXPECT_EQ(subLayer, r.subLayer);
    }
    for (int row : {-1, 7}) {
        int subLayer = 0;
        EXPECT_FALSE(layerDialog.GetLayerOfRow(row, subLayer));
    }
    // With true, the current layer answers with the row of its current sub-layer: 1 for L1, plus
    // 1, plus sub-layer index 2, gives 4. Layer 2 comes after the three sub-layer rows, so 2 + 3 =
    // 5. An index past the last layer or sub-layer gives -1.
    EXPECT_EQ(layerDialog.GetRowOfLayer(1, true), 4);
    EXPECT_EQ(layerDialog.GetRowOfLayer(1, false), 1);
    EXPECT_EQ(layerDialog.GetRowOfLayer(2, true), 5);
    EXPECT_EQ(layerDialog.GetRowOfLayer(4, false), -1);
    EXPECT_EQ(layerDialog.GetRowOfSubLayer(1, 0), 2);
    EXPECT_EQ(layerDialog.GetRowOfSubLayer(1, -1), 1);
    EXPECT_EQ(layerDialog.GetRowOfSubLayer(1, 3), -1);
    EXPECT_EQ(layerDialog.GetRowOfSubLayer(2, 0), -1) << "only the current layer lists sub-layers";
    EXPECT_TRUE(layerDialog.ShowsSubLayers(1));

    layerDialog.subLayerOption = 0;
    EXPECT_EQ(layerDialog.GetRowCount(), 4);
    int row = 2;
    int subLayer = 0;
    ASSERT_TRUE(layerDialog.GetLayerOfRow(row, subLayer));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(subLayer, -1);
    // With no sub-layer rows to point at, the same request falls back to the layer's own row.
    EXPECT_EQ(layerDialog.GetRowOfLayer(1, true), 1);
    EXPECT_EQ(layerDialog.GetRowOfSubLayer(1, 0), -1);
    EXPECT_FALSE(layerDialog.ShowsSubLayers(1));
}

// A list without rows and a row past the end both give the bare title, so callers may pass a row
// that no longer exists.
TEST_F(LayerDialogTest, TitleNamesTheRowsLayerAndSubLayer)
{
    EXPECT_EQ(layerDialog.GetRowCount(), 0);
    EXPECT_STREQ(layerDialog.GetTitleText(0).GetData(), "レイヤー");
    MakeFourLayers();
    EXPECT_STREQ(layerDialog.GetTitleText(0).GetData(), "レイヤー：L0");
    EXPECT_STREQ(layerDialog.GetTitleText(3).GetData(), "レイヤー：L1＞R1");
    EXPECT_STREQ(layerDialog.GetTitleText(9).GetData(), "レイヤー");
}

// Bad indices still get a menu: sub-layer 7 of the path layer falls back to 182, the menu of P0,
// and layer 9 falls back to 130, the menu of the first layer.
TEST_F(LayerDialogTest, ContextMenuFollowsTheRowsKind)
{
    MakeFourLayers();
    const struct {
        int layer;
        int subLayer;
        int menu;
    } rows[] = {{0, -1, 130}, {3, -1, 178}, {1, -1, 181}, {1, 0, 182}, {1, 2, 183}, {1, 1, 184},
                {1, 7, 182},  {9, -1, 130}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.layer << "," << r.subLayer);
        EXPECT_EQ(layerDialog.GetContextMenuId(r.layer, r.subLayer), r.menu);
    }
}

TEST_F(LayerDialogTest, MenuItemsNeedSiblingsOnTheRightSide)
{
    Add(new LayerObjectDraw(&document, "only", 4, 4));
    layerDialog.document = &document;
    layerDialog.menuLayer = 0;
    for (int id : {32775, 32846, 32847, 32848, 32849, 32855, 32864}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(layerDialog.IsMenuItemEnabled(id));
    }
    EXPECT_TRUE(layerDialog.IsMenuItemEnabled(32840));

    // The lone layer is released and the array emptied, so that the new layers start at index 0
    // and TearDown does not release the old one a second time.
    document.layers[0]->Release();
    document.layers.RemoveAll();
    MakeFourLayers();
    // Neighbours decide most of these. L0 has nothing above it but a layer below, so 32847 is off
    // and 32848 on. 32855 is on for L2, which has L3 below it, and off for L3, the last one. Item
    // 32848 is off for T2, the last sub-layer, although L2 follows its parent layer.
    const struct {
        int layer;
        int subLayer;
        int id;
        bool enabled;
    } rows[] = {
        {0, -1, 32847, false}, {0, -1, 32848, true},  {3, -1, 32849, false}, {3, -1, 32855, false},
        {2, -1, 32855, true},  {3, -1, 32970, true},  {3, -1, 32899, false}, {1, -1, 33024, true},
        {1, -1, 33025, false}, {1, 0, 33215, false},  {1, 0, 33217, true},   {1, 0, 33228, true},
        {1, 0, 33229, false},  {1, 2, 32848, false},  {1, 1, 33231, true},   {1, 0, 33220, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.layer << "," << r.subLayer << ": " << r.id);
        layerDialog.menuLayer = r.layer;
        layerDialog.menuSubLayer = r.subLayer;
        EXPECT_EQ(layerDialog.IsMenuItemEnabled(r.id), r.enabled);
    }
    // A live path below a raster sub-layer cannot take it in.
    auto* path = static_cast<LayerObjectPath*>(document.layers[1]);
    layerDialog.menuLayer = 1;
    layerDialog.menuSubLayer = 1;
    path->SetSubLayer(2, new PathObject(&document, "P2", 4, 4));
    EXPECT_FALSE(layerDialog.IsMenuItemEnabled(33231));
}

// The text reverts are offered only when there is something to revert: a transformed quad, or
// characters moved by hand, on a live text that is not empty.
TEST_F(LayerDialogTest, TextRevertsNeedSomethingToRevert)
{
    MakeFourLayers();
    auto* text = static_cast<LayerObjectText*>(document.layers[3]);
    layerDialog.menuLayer = 3;
    layerDialog.menuSubLayer = -1;
    // A default status counts as unmoved; a single non-zero offset is enough to count as moved.
    KRWin32ImeStatus moved;
    moved.offsetX = 3.0f;
    const struct {
        const char* name;
        const wchar_t* content;
        bool transformed;
        bool offsets;
        bool rasterised;
        bool transformEnabled;
        bool positionEnabled;
    } rows[] = {
        {"plain text", L"ab", false, false, false, false, false},
        {"transformed", L"ab", true, false, false, true, false},
        {"moved characters", L"ab", false, true, false, false, true},
        {"empty text", L"", true, true, false, false, false},
        {"rasterised", L"ab", true, true, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        text->text.text = KRWideString(r.content);
        // Each row sets the quad and the styles afresh. Without that, the corner shifted for
        // "transformed" would still be shifted in "moved characters", which expects the transform
        // revert to be off.
        text->text.quad.SetSourceRect(VMRect(0, 0, 10, 10), true);
        if (r.transformed)
            text->text.quad.corners[1].x += 4.0;
        text->text.styles.RemoveAll();
        text->text.styles.Add(r.offsets ? moved : KRWin32ImeStatus());
        text->SetRasterised(r.rasterised);
        EXPECT_EQ(layerDialog.IsMenuItemEnabled(32900), r.transformEnabled);
        EXPECT_EQ(layerDialog.IsMenuItemEnabled(32901), r.positionEnabled);
        // Item 32899 works the other way round from the two reverts: it is offered only once the
        // text has been rasterised.
        EXPECT_EQ(layerDialog.IsMenuItemEnabled(32899), r.rasterised);
    }
}

// The file is 16 bytes: an eight-byte tag, a four-byte version that must be 0 and a four-byte
// value, both numbers with the low byte first. Reading turns a value such as 5 into 1, so the
// option is 0 or 1 after a successful read.
TEST_F(LayerDialogTest, SettingsFileHoldsTheSubLayerDisplay)
{
    layerDialog.settingsPath = KRString(SettingsFile("Layer.dat").c_str());
    layerDialog.subLayerOption = 1;
    ASSERT_TRUE(layerDialog.WriteSettingsFile());
    const std::vector<uint8_t> written = ReadBytes(SettingsFile("Layer.dat"));
    const std::vector<uint8_t> expected = {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r', 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(written, expected);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
        uint8_t shown;
    } rows[] = {
        {"off", {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r', 0, 0, 0, 0, 0, 0, 0, 0}, true, 0},
        {"any other value is on", {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r', 0, 0, 0, 0, 5, 0, 0, 0}, true, 1},
        {"version 1", {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r', 1, 0, 0, 0, 0, 0, 0, 0}, false, 7},
        {"foreign tag", {'K', 'R', 'o', '2', 'C', 'O', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0}, false, 7},
        {"cut short", {'K', 'R', 'o', '2', 'L', 'A', 'y', 'r', 0, 0, 0, 0, 0, 0}, false, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(SettingsFile("Layer.dat"), row.bytes);
        // 7 is neither 0 nor 1, so finding it again afterwards proves that a refused file leaves
        // the option alone.
        layerDialog.subLayerOption = 7;
        EXPECT_EQ(layerDialog.ReadSettingsFile(), row.read);
        EXPECT_EQ(layerDialog.subLayerOption, row.shown);
    }
}

// The expected values fit 13/16 face plus 3/16 highlight for the light tint, and half of each for
// the medium one. For the top channel, 240 * 13/16 = 195 and 255 * 3/16 = 47 after dropping the
// fraction, giving 242 or F2. Half of each gives 120 + 127 = 247 or F7. White mixed with white
// becomes 207 + 47 = 254, so rounding the sum instead would break the last check. The top byte
// comes out as FF though both inputs have 0 there.
TEST(LayerDialogTintTest, TintsMixFaceAndHighlightPerChannelRoundingDown)
{
    // Channels chosen so that each sixteenth-product drops a fraction.
    const uint32_t face = 0x00F0C8A1;
    const uint32_t highlight = 0x00FFFF0F;
    EXPECT_EQ(LayerDialog::LightTint(face, highlight), 0xFFF2D184u);
    EXPECT_EQ(LayerDialog::MediumTint(face, highlight), 0xFFF7E357u);
    EXPECT_EQ(LayerDialog::LightTint(0x00FFFFFF, 0x00FFFFFF), 0xFFFEFEFEu) << "each part rounds down on its own";
}

} // namespace
