/*
 * Feeds list notifications straight into the layer dialog and checks what it asks of the document
 * or remembers for later. The fixture builds three layers whose middle one has two sub-layers, so
 * five rows are shown, and the document is a recorder that notes each overridden operation as text
 * instead of performing it. A test clears the recorded calls, sends a notification code with a row
 * and a part, then compares the calls or the dialog's command and menu fields. Row numbers hold
 * only while layer 1 is current, because only the current layer lists sub-layers.
 */
#include <string>
#include <vector>

#include "LayerRowsSupport.h"
#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/panels/PictureListItemLayer.h"

namespace {

// Records the layer operations the list asks for.
class RecordingDocument : public DocumentWindow {
public:
    int SetLayerVisible(int index, int on, bool) override { return Note("SetLayerVisible", index, on); }
    int SetLayerEditLock(int index, int on, bool) override { return Note("SetLayerEditLock", index, on); }
    int ToggleSubLayerVisible(int layer, int sub) override { return Note("ToggleSubLayerVisible", layer, sub); }
    int SelectByLayerOpacity(int index, int sub, int mode, bool) override
    {
        return Note("SelectByLayerOpacity", index, sub, mode);
    }
    int SelectPathControlPoints(int layer, int sub, int mode) override
    {
        return Note("SelectPathControlPoints", layer, sub, mode);
    }
    int MoveLayer(int to, int from, bool) override { return Note("MoveLayer", to, from); }
    int MoveSubLayer(int layer, int sub, int command) override { return Note("MoveSubLayer", layer, sub, command); }
    int SelectSubLayer(int layer, int sub) override { return Note("SelectSubLayer", layer, sub); }

    // Builds one string per call, with the numbers in the order the override passes them.
    // Overrides with two numbers leave c at 0, so "SetLayerVisible 0 -1 0" ends in a filler, not
    // in an argument of the call.
    int Note(const char* name, int a, int b, int c = 0)
    {
        calls.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c));
        return 0;
    }
    std::vector<std::string> calls;
};

class LayerDialogEventsTest : public PanelTest {
protected:
    // Layer 1 must be current and the sub-layer option on before any row is used. Rows 0 to 4 then
    // stand for (layer, sub-layer) = (0,-1), (1,-1), (1,0), (1,1) and (2,-1).
    void SetUp() override
    {
        PanelTest::SetUp();
        Add(new LayerObjectDraw(&document, "top", 4, 4));
        auto* path = Add(new LayerObjectPath(&document, "path", 4, 4));
        path->InsertSubLayer(0, new LayerObjectDraw(&document, "s0", 4, 4));
        path->InsertSubLayer(1, new LayerObjectDraw(&document, "s1", 4, 4));
        path->SetCurrentSubLayer(-1); // the path layer itself is edited: its paths take Ctrl clicks
        Add(new LayerObjectDraw(&document, "bottom", 4, 4));
        document.currentLayer = 1;
        layerDialog.document = &document;
        layerDialog.subLayerOption = 1; // rows: top, path, s0, s1, bottom
    }
    // The layers are released by hand before the base fixture shuts down, while the document that
    // lists them still exists.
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
    RecordingDocument document;
};

// Codes 4 and 6 both reach the visible box, so the second press of a quick pair counts as well.
// Row 3 is layer 1, sub-layer 1, hence "ToggleSubLayerVisible 1 1 0". The three Ctrl parts differ
// in the last number, 0, 1 or 2, and a Ctrl click on the path layer's own row picks control points
// instead of opacity.
TEST_F(LayerDialogEventsTest, BoxesAndCtrlClicksActOnTheRowsObject)
{
    const struct {
        int code;
        int row;
        int part;
        const char* call;
    } rows[] = {
        {4, 0, PictureListItemLayer::kPartVisibleBox, "SetLayerVisible 0 -1 0"},
        {6, 4, PictureListItemLayer::kPartVisibleBox, "SetLayerVisible 2 -1 0"},
        {4, 3, PictureListItemLayer::kPartVisibleBox, "ToggleSubLayerVisible 1 1 0"},
        {4, 4, PictureListItemLayer::kPartLockBox, "SetLayerEditLock 2 -1 0"},
        {4, 0, PictureListItemLayer::kPartCtrl, "SelectByLayerOpacity 0 -1 0"},
        {4, 0, PictureListItemLayer::kPartCtrlShift, "SelectByLayerOpacity 0 -1 1"},
        {4, 2, PictureListItemLayer::kPartCtrlAlt, "SelectByLayerOpacity 1 0 2"},
        {4, 1, PictureListItemLayer::kPartCtrl, "SelectPathControlPoints 1 -1 0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        document.calls.clear();
        EXPECT_EQ(layerDialog.OnListNotify(r.code, r.row, r.part), 0);
        EXPECT_EQ(document.calls, std::vector<std::string>{r.call});
    }
    // The last table row left a call behind, so the list must be emptied before checking that
    // nothing is recorded. Five rows end at row 4, which makes row 5 the first one refused with
    // -1.
    document.calls.clear();
    EXPECT_EQ(layerDialog.OnListNotify(4, 5, PictureListItemLayer::kPartVisibleBox), -1) << "beyond the rows";
    EXPECT_TRUE(document.calls.empty());
}

// The dragged row comes from selectedRow and the target from the notification. Dropping row 0 on
// row 4 gives target layer 2 with -1 as the source. Dropping row 2 on row 3 passes sub-layer 1,
// the target's index and not the dragged one's 0. A layer dropped on a sub-layer, or the reverse,
// must record nothing.
TEST_F(LayerDialogEventsTest, DropsMoveOnlyBetweenRowsOfTheSameKind)
{
    const struct {
        int selected;
        int target;
        const char* call;
    } rows[] = {
        {0, 4, "MoveLayer 2 -1 0"},
        {2, 3, "MoveSubLayer 1 1 145"},
        {0, 3, nullptr},
        {2, 4, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.selected << " on " << r.target);
        document.calls.clear();
        layerDialog.selectedRow = r.selected;
        layerDialog.OnListNotify(3, r.target, PictureListItemLayer::kPartRow);
        EXPECT_EQ(document.calls, r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{});
    }
}

TEST_F(LayerDialogEventsTest, DoubleAndRightClicksRememberTheRow)
{
    EXPECT_EQ(layerDialog.OnListNotify(6, 4, PictureListItemLayer::kPartRow), 0);
    EXPECT_EQ(layerDialog.commandToPost, 32772);
    EXPECT_EQ(layerDialog.menuLayer, 2);
    EXPECT_EQ(layerDialog.OnListNotify(6, 3, PictureListItemLayer::kPartRow), 0);
    EXPECT_EQ(layerDialog.commandToPost, 33214);
    EXPECT_EQ(layerDialog.menuLayer, 1);
    EXPECT_EQ(layerDialog.menuSubLayer, 1);

    // The double click before this left 33214 in commandToPost and 1 in menuSubLayer. A right
    // click on the path layer's own row has to overwrite both, or the old command would go out
    // along with the menu.
    EXPECT_EQ(layerDialog.OnListNotify(5, 1, PictureListItemLayer::kPartRow), 0);
    EXPECT_EQ(layerDialog.menuToOpen, 181);
    EXPECT_EQ(layerDialog.menuSubLayer, -1);
    EXPECT_EQ(layerDialog.commandToPost, 0);
    EXPECT_TRUE(document.calls.empty());
}

// The order of the three selections matters. Choosing row 4 makes layer 2 current, which hides the
// sub-layer rows, but row 1 is the path layer either way. Once that is current again, row 3 means
// sub-layer 1 as before. The raster layer asks for no SelectSubLayer call, while the path layer's
// own row asks for one with -1.
TEST_F(LayerDialogEventsTest, SelectingARowMakesItsLayerCurrent)
{
    EXPECT_EQ(layerDialog.OnListNotify(0, 4, PictureListItemLayer::kPartRow), 0);
    EXPECT_EQ(document.currentLayer, 2);
    EXPECT_TRUE(document.calls.empty());
    EXPECT_EQ(layerDialog.OnListNotify(0, 1, PictureListItemLayer::kPartRow), 0);
    EXPECT_EQ(document.currentLayer, 1);
    EXPECT_EQ(document.calls, std::vector<std::string>{"SelectSubLayer 1 -1 0"});
    document.calls.clear();
    layerDialog.OnListNotify(0, 3, PictureListItemLayer::kPartRow);
    EXPECT_EQ(document.calls, std::vector<std::string>{"SelectSubLayer 1 1 0"});
}

} // namespace
