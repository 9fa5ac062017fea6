#include <windows.h>

#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "document/PathLayerTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/render3d/ExLayerProcess.h"

namespace {

// A path layer as the tool change sees it: its sub-layers are path objects unless one is marked raster.
class FakePathLayer : public LayerObjectDraw {
public:
    FakePathLayer(DocumentWindow* document) : LayerObjectDraw(document, "path", 8, 8) {}
    bool IsPathLayer(bool) override { return true; }
    int GetSubLayerCount() override { return subLayers; }
    int GetCurrentSubLayer() override { return currentSub; }
    LayerObject* GetSubLayer(int index) override { return index == rasterSub ? raster : path; }
    int subLayers = 1;
    int currentSub = -1;
    int rasterSub = -1;
    LayerObject* raster = nullptr;
    LayerObject* path = nullptr;
};

class FakePathObject : public LayerObjectDraw {
public:
    FakePathObject(DocumentWindow* document) : LayerObjectDraw(document, "object", 8, 8) {}
    bool IsPath(bool) override { return true; }
};

class FakeExLayer : public LayerObjectDraw {
public:
    FakeExLayer(DocumentWindow* document) : LayerObjectDraw(document, "ex", 8, 8) {}
    bool IsExLayer(bool) override { return true; }
};

// An attached process that notes its detaching in a log of its own, with whether the path overlay was
// still on the screen then.
class TracingExProcess : public ExLayerProcess {
public:
    explicit TracingExProcess(DocumentWindow& document) : document(document) {}
    uint32_t GetLayerTypeTag() override { return 0; }
    int GetCommandId() override { return 33256; }
    LayerObject* CreateLayer(DocumentWindow*) override { return nullptr; }
    void AttachLayer(DocumentWindow*, LayerObject*) override {}
    void DetachLayer() override { log += document.pathOverlayDrawn[2] ? "DetachLayer(overlay 1);" : "DetachLayer(overlay 0);"; }
    int GetCurrentItem(DocumentWindow*, LayerObject*) override { return 0; }
    void ShowToolWindow(bool) override {}
    DocumentWindow& document;
    std::string log;
};

// A visible path layer with one open path of two straight segments over the 8 x 8 image.
LayerObjectPath* MakeOutlinedPathLayer(DocumentWindow& document)
{
    auto* layer = new LayerObjectPath(&document, "paths", 8, 8);
    layer->InsertSubLayer(0, MakeStraightPath(document, "path", 8, 8, {{1, 1}, {6, 1}, {6, 6}}, nullptr));
    return layer;
}

class DocumentEditsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 8, 8));
        main.activeDocument = &document;
    }
    void TearDown() override
    {
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    // Puts the layer on top of the stack and makes it current; the document releases it.
    void UseLayer(LayerObject* layer)
    {
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
    }
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(DocumentEditsTest, CommandPrologueFinishesTransformThenTextThenOverlaysThenExtensionLayer)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    UseLayer(MakeOutlinedPathLayer(document));
    ASSERT_TRUE(document.ShowPathOverlay(2));
    ASSERT_EQ(document.pathOverlayDrawn[2], 1);
    document.transformState = 1;
    TracingExProcess process(document);
    document.exLayerProcess = &process;
    document.exLayerItem = 0;

    document.CommitPendingEdits();
    // The transform ends first (unchanged, it cancels and hides the overlays itself), then the rest:
    // the overlay is off the screen before the extension layer lets go.
    EXPECT_EQ(process.log, "DetachLayer(overlay 0);");
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.pathOverlayShown[2], 0);
    EXPECT_EQ(document.pathOverlayDrawn[2], 0);
    EXPECT_EQ(document.exLayerProcess, nullptr);
    EXPECT_EQ(document.exLayerItem, -1);

    // Nothing pending: every step is skipped.
    process.log.clear();
    document.CommitPendingEdits();
    EXPECT_EQ(process.log, "");
    EXPECT_EQ(document.transformState, 0);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(DocumentEditsTest, ToolChangePicksTheToolBarPageAndItsButtons)
{
    auto* layer = new FakePathLayer(&document);
    auto* raster = new LayerObjectDraw(&document, "raster", 8, 8);
    auto* object = new FakePathObject(&document);
    layer->raster = raster;
    layer->path = object;
    UseLayer(layer);
    modeToolBar.pathModeTool = 2;
    modeToolBar.drawingModeTool = 5;

    // The blur tool on a path layer switches to the path page with the pixel-only tools disabled.
    document.ChangeTool(8);
    EXPECT_EQ(modeToolBar.editMode, 1);
    ASSERT_FALSE(modeToolBar.toolChanges.empty());
    EXPECT_EQ(modeToolBar.toolChanges.back(), std::make_pair(2, true));
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(500 + i);
        const bool disabled = i == 8 || i == 9 || i == 10 || i == 11 || i == 14 || i == 17;
        EXPECT_EQ(ToolBarState(500 + i), disabled ? 0 : 1);
    }
    // On the path page already: the page stays and the tool bar is not asked again.
    const size_t changes = modeToolBar.toolChanges.size();
    document.ChangeTool(8);
    EXPECT_EQ(modeToolBar.editMode, 1);
    EXPECT_EQ(modeToolBar.toolChanges.size(), changes);

    // With the sub-layer option on and a raster sub-layer current the layer takes the drawing page.
    layerDialog.subLayerOption = 1;
    layer->currentSub = 0;
    layer->rasterSub = 0;
    document.ChangeTool(8);
    EXPECT_EQ(modeToolBar.editMode, 0);
    EXPECT_EQ(modeToolBar.toolChanges.back(), std::make_pair(5, true));
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(ToolBarState(500 + i), 1);
    // A path object as the current sub-layer is a path layer again.
    layer->rasterSub = 1;
    EXPECT_TRUE(document.IsPathLayerActive(true));
    EXPECT_EQ(document.GetPathEditMode(15), 2);
    layer->editDisabled = 1;
    EXPECT_EQ(document.GetPathEditMode(15), 4);

    // Another document than the active one never touches the tool bar.
    main.activeDocument = nullptr;
    modeToolBar.editMode = 0;
    document.ChangeTool(8);
    EXPECT_EQ(modeToolBar.editMode, 0);
    // The document's teardown still asks the layer for its sub-layers: they go out of it first.
    layer->subLayers = 0;
    layer->raster = nullptr;
    layer->path = nullptr;
    delete raster;
    delete object;
}

TEST_F(DocumentEditsTest, ToolChangeOpensOrCommitsTheTransform)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    PushLayer(document, VMRect(1, 1, 4, 4), 0xFF000000);
    document.currentLayer = 0;
    document.ChangeTool(18);
    EXPECT_EQ(document.transformState, 1);
    // The other transform tool keeps the open transform, and opening it records nothing.
    document.ChangeTool(19);
    EXPECT_EQ(document.transformState, 1);
    EXPECT_EQ(document.history.GetCount(), 0);
    document.ChangeTool(3);
    EXPECT_EQ(document.transformState, 0);
}

TEST_F(DocumentEditsTest, OverlaysAreDrawnOncePerShowAndErasedWhenAnotherModeTakesOver)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    LayerObjectPath* layer = MakeOutlinedPathLayer(document);
    UseLayer(layer);
    modeToolBar.editMode = 1;
    document.UpdateEditOverlays(false, 15);
    const std::vector<uint8_t> selection = FrameBytes(document);
    ASSERT_NE(selection, before);
    // The other selection tool keeps the overlay as it is: one count, drawn once.
    document.UpdateEditOverlays(false, 16);
    EXPECT_EQ(document.pathOverlayCount[2], 1);
    EXPECT_EQ(document.pathOverlayDrawn[2], 1);
    EXPECT_EQ(FrameBytes(document), selection);
    document.UpdateEditOverlays(false, 18);
    EXPECT_EQ(document.pathOverlayShown[2], 0);
    EXPECT_EQ(document.pathOverlayCount[2], 0);
    EXPECT_EQ(document.pathOverlayDrawn[2], 0);
    EXPECT_EQ(document.pathOverlayDrawn[3], 1);
    // The edit overlay needs an edited path; without one nothing is shown and the outlines go.
    document.UpdateEditOverlays(false, 3);
    EXPECT_EQ(document.pathOverlayShown[0], 0);
    EXPECT_EQ(document.pathOverlayDrawn[3], 0);
    EXPECT_EQ(FrameBytes(document), before);
    // A tool without a mode falls back to the path page's tool; a hidden layer shows nothing.
    modeToolBar.pathModeTool = 15;
    document.UpdateEditOverlays(false, 14);
    EXPECT_EQ(document.pathOverlayDrawn[2], 1);
    EXPECT_EQ(FrameBytes(document), selection);
    document.HideEditOverlays(false);
    EXPECT_EQ(FrameBytes(document), before);
    layer->visible = 0;
    EXPECT_FALSE(document.ShowPathOverlay(2));
}

// The selection outline follows the edits: a path layer's overlays take it off the screen, and hiding the
// overlays or ending an extension-layer edit puts it back; without the redraw flag nothing changes.
TEST_F(DocumentEditsTest, SelectionOutlineLeavesForPathOverlaysAndComesBackAfterwards)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    const VMRect area(2, 2, 6, 6);
    ASSERT_EQ(document.FillWorkRect(&area, 0, 0, nullptr), 0);
    ASSERT_GT(document.selectedCount, 0);
    document.DrawSelectionOutline();
    ASSERT_EQ(document.outlineDrawn, 1);

    UseLayer(new FakePathLayer(&document));
    document.UpdateEditOverlays(false, 18);
    EXPECT_EQ(document.outlineDrawn, 1);
    document.UpdateEditOverlays(true, 18);
    EXPECT_EQ(document.outlineDrawn, 0);

    // Back on a raster layer the outline returns only when asked.
    document.currentLayer = 1;
    document.HideEditOverlays(false);
    EXPECT_EQ(document.outlineDrawn, 0);
    document.HideEditOverlays(true);
    EXPECT_EQ(document.outlineDrawn, 1);

    document.PresentRect(nullptr, nullptr, true, true, true, true, true);
    ASSERT_EQ(document.outlineDrawn, 0);
    document.EndExLayerEdit(true);
    EXPECT_EQ(document.outlineDrawn, 1);
}

TEST_F(DocumentEditsTest, DetachingAnExtensionLayerGivesBackThePixelsUnderItsOverlay)
{
    ASSERT_TRUE(document.AttachFrameBuffer(40, 30));
    ASSERT_NE(document.GetBackBuffer(), nullptr);
    auto* layer = new FakeExLayer(&document);
    UseLayer(layer);
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    TracingExProcess process(document);
    document.exLayerProcess = &process;
    document.exLayerItem = 0;
    document.DrawExLayerOverlays(nullptr);
    ASSERT_TRUE(document.exLayerOverlayArea.IsSet());
    // The overlay as the layer would draw it: plain pixels, not an inverting figure.
    auto* bits = static_cast<uint32_t*>(document.GetFrameBuffer()->GetBits());
    for (int i = 0; i < 200; i++)
        bits[i * 3] = 0xFF00FF00;
    ASSERT_NE(FrameBytes(document), before);
    // Another document than the active one: no view rebuild repaints over what the test checks.
    main.activeDocument = nullptr;
    document.EndExLayerEdit(false);
    EXPECT_EQ(FrameBytes(document), before);
    EXPECT_FALSE(document.exLayerOverlayArea.IsSet());
    EXPECT_EQ(document.exLayerProcess, nullptr);
}

} // namespace

namespace {

// One extension-layer state record of the document for the layer index.
KRHistoryProc* ExRecord(DocumentWindow& document, int layer, int64_t value)
{
    auto* record = new ExLayerDocumentHistoryProc(&document);
    record->layer = layer;
    record->value2 = value;
    return record;
}

TEST_F(DocumentEditsTest, CancellingTheLastExtensionLayerEditTakesOnlyItsOwnSingleRecordPair)
{
    auto* first = new FakeExLayer(&document);
    auto* second = new FakeExLayer(&document);
    UseLayer(first);
    UseLayer(second); // second at index 0, first at index 1
    struct Row {
        const char* name;
        int undoLayer, redoLayer;
        bool extraRecord;
        LayerObject* layer;
        bool cancelled;
    };
    const Row rows[] = {
        {"its own pair", 1, 1, false, first, true},
        {"another layer's pair", 0, 0, false, first, false},
        {"a pair naming two layers", 1, 0, false, first, false},
        {"more records", 1, 1, true, first, false},
        {"a layer not in the document", 1, 1, false, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.history.Clear();
        auto* older = new KRHistoryData(ExRecord(document, 0, 1), ExRecord(document, 0, 2));
        document.PushHistory(older, true);
        auto* entry = new KRHistoryData(ExRecord(document, row.undoLayer, 3), ExRecord(document, row.redoLayer, 4));
        if (row.extraRecord)
            entry->undoSteps.Add(ExRecord(document, row.undoLayer, 5));
        document.PushHistory(entry, true);
        ASSERT_EQ(document.history.GetCount(), 2);
        EXPECT_EQ(document.CancelLastExLayerEdit(row.layer), row.cancelled);
        EXPECT_EQ(document.history.GetCount(), row.cancelled ? 1 : 2);
        EXPECT_EQ(document.history.GetEntry(0), row.cancelled ? older : entry);
        EXPECT_EQ(document.history.position, 0);
    }
}

} // namespace

namespace {

// A path whose hit test notes what it was asked (name, scale, skip selected, excluded point and
// segment) and hits when told to.
class ProbePath : public PathObject {
public:
    ProbePath(DocumentWindow* document, const char* name, std::string* log)
        : PathObject(document, name, 8, 8), log(log)
    {
    }
    bool HitTest(float, float, double scale, PathSelectStatus* status, bool, bool, bool, bool skipSelected,
                 int excludedPoint, int excludedSegment) override
    {
        char line[96];
        wsprintfA(line, "%s:%d:%d:%d:%d;", name.GetData(), static_cast<int>(scale * 100), skipSelected ? 1 : 0,
                  excludedPoint, excludedSegment);
        *log += line;
        if (hits && status) {
            status->part = kPathHitSegment;
            status->point = 1;
            status->parameter = 0.5;
        }
        return hits;
    }
    bool hits = false;
    std::string* log;
};

// A path layer of probe paths.
class PathStackLayer : public LayerObjectPath {
public:
    explicit PathStackLayer(DocumentWindow* document) : LayerObjectPath(document, "paths", 8, 8) {}
};

class PathHitTest : public DocumentEditsTest {
protected:
    void SetUp() override
    {
        DocumentEditsTest::SetUp();
        PushLayer(document, VMRect(0, 0, 1, 1), 0xFF000000); // index 2 once the path layers are on top
        current = new PathStackLayer(&document);
        top = new PathStackLayer(&document);
        for (int i = 0; i < 2; i++) {
            topPaths[i] = new ProbePath(&document, i ? "t1" : "t0", &log);
            top->InsertSubLayer(i, topPaths[i]);
            currentPaths[i] = new ProbePath(&document, i ? "c1" : "c0", &log);
            current->InsertSubLayer(i, currentPaths[i]);
        }
        UseLayer(current);
        UseLayer(top); // top at 0, current at 1
        document.currentLayer = 1;
    }
    PathSelectStatus Hit(int layer, int excludedSubLayer, int excludedPoint, bool includeLocked)
    {
        log.clear();
        PathSelectStatus status;
        status.layer = status.subLayer = status.point = 9;
        document.HitTestPaths(status, layer, 3.0f, 4.0f, false, true, true, true, excludedSubLayer, excludedPoint, -1,
                              includeLocked);
        return status;
    }
    std::string log;
    PathStackLayer* top = nullptr;
    PathStackLayer* current = nullptr;
    ProbePath* topPaths[2] = {};
    ProbePath* currentPaths[2] = {};
};

// The tolerance is one window pixel: at 400 % a quarter of a canvas pixel, at 50 % two.
TEST_F(PathHitTest, ToleranceIsOneWindowPixelInCanvasUnits)
{
    const struct {
        int zoom;
        const char* log;
    } rows[] = {{400, "c0:25:1:-1:-1;c1:25:1:-1:-1;"}, {50, "c0:200:1:-1:-1;c1:200:1:-1:-1;"}};
    currentPaths[1]->hits = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zoom);
        document.zoom = row.zoom;
        const PathSelectStatus status = Hit(-1, -1, -1, false);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(status.layer, 1);
        EXPECT_EQ(status.subLayer, 1);
        EXPECT_EQ(status.part, kPathHitSegment);
    }
}

// The first layer is searched with the caller's options; the others only for any path, from the top.
TEST_F(PathHitTest, OtherPathLayersAreSearchedWithoutTheCallersSelectionOptions)
{
    struct Row {
        const char* name;
        int layer;
        bool currentLocked, includeLocked, topHits;
        int excludedSubLayer, excludedPoint;
        const char* log;
        int hitLayer, hitSubLayer;
    };
    const Row rows[] = {
        {"nothing hit", -1, false, false, false, -1, -1, "c0:100:1:-1:-1;c1:100:1:-1:-1;t0:100:0:-1:-1;t1:100:0:-1:-1;",
         -1, -1},
        {"hit on another layer", -1, false, false, true, -1, -1, "c0:100:1:-1:-1;c1:100:1:-1:-1;t0:100:0:-1:-1;", 0, 0},
        {"the current layer locked", -1, true, false, true, -1, -1, "t0:100:0:-1:-1;", 0, 0},
        {"locked layers included", -1, true, true, false, -1, -1,
         "c0:100:1:-1:-1;c1:100:1:-1:-1;t0:100:0:-1:-1;t1:100:0:-1:-1;", -1, -1},
        {"an excluded sub-layer without exclusions", -1, false, false, false, 0, -1,
         "c1:100:1:-1:-1;t0:100:0:-1:-1;t1:100:0:-1:-1;", -1, -1},
        {"an excluded point on the excluded sub-layer", -1, false, false, false, 1, 2,
         "c0:100:1:-1:-1;c1:100:1:2:-1;t0:100:0:-1:-1;t1:100:0:-1:-1;", -1, -1},
        {"a raster layer named", 2, false, false, true, -1, -1, "", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        current->editDisabled = row.currentLocked ? 1 : 0;
        topPaths[0]->hits = row.topHits;
        const PathSelectStatus status = Hit(row.layer, row.excludedSubLayer, row.excludedPoint, row.includeLocked);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(status.layer, row.hitLayer);
        EXPECT_EQ(status.subLayer, row.hitSubLayer);
        EXPECT_EQ(status.part, row.hitLayer < 0 ? kPathHitNone : kPathHitSegment);
        if (row.hitLayer < 0) {
            EXPECT_EQ(status.point, -1);
        }
    }
    // A hidden path layer hits nothing.
    topPaths[0]->hits = false;
    current->visible = 0;
    currentPaths[1]->hits = true;
    Hit(1, -1, -1, false);
    EXPECT_EQ(log, "t0:100:0:-1:-1;t1:100:0:-1:-1;");
}

} // namespace
