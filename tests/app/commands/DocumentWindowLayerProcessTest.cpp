/*
 * Runs whole filter sessions on a document: BeginLayerProcess, then one or more calls of
 * ApplyLayerProcess, then EndLayerProcess with 1 to keep the result or 0 to cancel it. The filter
 * is a ScriptedFilter whose run callback decides what comes back: pixels and their rectangle, a
 * different action and index, or a request for its image. Each test then looks at the layer stack,
 * the pixels and the undo history, and compares layer pointers to tell a replaced layer from one
 * painted in place. Sessions are closed even after a failed application, and the layers are
 * checked after that.
 */
#include "ProcessTestSupport.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"

namespace {

class LayerProcessTest : public ProcessDocumentTest {
protected:
    // A filter that paints the whole canvas blue and notes the source pixel (1, 1) of every run.
    void PaintBlue(ScriptedFilter& filter)
    {
        // The callback writes to the fixture through this, so the filter must not be run after the
        // test object is gone. The unnamed action, index and request pointers are left untouched,
        // which makes it a plain replacement of the target.
        filter.run = [this](KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect*, int*, int*,
                            int*) {
            // Index 8 + 1 is row 1, column 1 of a source 8 pixels wide. A null source is noted as
            // -1, which no expected list contains, so it shows up as a mismatch and not as a
            // crash.
            sourceReds.push_back(source ? source[8 + 1].r : -1);
            return FillOutput(target, output, 8, 8, kBlue);
        };
    }

    // One entry per run, in the order of the runs; a path layer adds two per application.
    std::vector<int> sourceReds;
};

// Hands back the layer it was given, so that a new layer can be made, filled and inserted in a
// single expression. The colour covers the 8 by 8 square that the filters here write.
LayerObjectDraw* FilledLayer(LayerObjectDraw* layer, uint32_t colour)
{
    layer->GetBlock(VMRect(0, 0, 8, 8));
    layer->ClearRect(VMRect(0, 0, 8, 8), colour);
    return layer;
}

// The source was kept in the stroke buffer, which text rendering and the sub-layer runs use as
// scratch: the second preview then read their leftovers instead of the layer's pixels.
TEST_F(LayerProcessTest, PreviewTwiceThenCancelLeavesTheDocumentAsItWasAndEveryPreviewReadsTheLayer)
{
    // Red is the target's own pixels, 0 the green of a path layer's sub-layer, which runs as well.
    const struct {
        // Two applications per row give two entries for a simple layer and four for the path
        // layer: its own red first, then the sub-layer's 0, and the same pair again.
        const char* kind;
        std::vector<int> sourceReds;
    } rows[] = {{"raster", {kFull, kFull}}, {"text", {kFull, kFull}}, {"path layer", {kFull, 0, kFull, 0}}};
    for (const auto& row : rows) {
        const std::string kind = row.kind;
        SCOPED_TRACE(kind);
        // The raster row uses the layer the fixture put there, so it has to come first: the later
        // rows replace the top layer.
        LayerObject* target = document.layers[0];
        if (kind == "text") {
            target = FilledLayer(new LayerObjectText(&document, "text", 8, 8), kRed);
        } else if (kind == "path layer") {
            auto* path = new LayerObjectPath(&document, "path", 8, 8);
            FilledLayer(path, kRed);
            path->InsertSubLayer(-1, FilledLayer(new LayerObjectDraw(&document, "sub", 8, 8), kGreen));
            // With -1 no sub-layer is current, so the filter is applied to the path layer as a
            // whole and its sub-layer is run too. With 0 only that sub-layer would be replaced.
            path->SetCurrentSubLayer(-1);
            target = path;
        }
        if (target != document.layers[0])
            ReplaceTop(target);
        // The list belongs to the fixture and would otherwise still hold the runs of the previous
        // row.
        sourceReds.clear();
        ScriptedFilter filter;
        PaintBlue(filter);
        ASSERT_EQ(document.BeginLayerProcess(), 0);
        EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
        // The preview is a different object put in the target's place; the target stays aside
        // unpainted, and cancelling can simply bring it back.
        EXPECT_NE(document.layers[0], target);
        EXPECT_EQ(PixelOf(document.layers[0], 1, 1)[2], kFull);
        // Applied again with no EndLayerProcess between. The top layer is now blue, whose red is
        // 0, so a second run that read the preview would note 0 where kFull is expected.
        EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
        document.EndLayerProcess(0);

        EXPECT_EQ(sourceReds, row.sourceReds);
        ASSERT_EQ(document.layers.GetCount(), 1);
        // Cancelling must return the very same object, not an equal copy, with no history entry
        // and no pending entry or source buffer left from the session.
        EXPECT_EQ(document.layers[0], target);
        EXPECT_EQ(PixelOf(target, 1, 1), PixelOf(target, 2, 2));
        EXPECT_EQ(PixelOf(target, 1, 1)[1], kFull);
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_EQ(document.pendingLayerProcessEntry, nullptr);
        EXPECT_EQ(document.processSource, nullptr);
    }
}

TEST_F(LayerProcessTest, WithASelectionOnlySelectedPixelsTakeTheOutput)
{
    const VMRect left(0, 0, 4, 8);
    // Selects the left half, columns 0 to 3. The count is asserted because without a selection the
    // output would cover the whole layer and the check at column 6 would fail for the wrong
    // reason.
    ASSERT_EQ(document.FillWorkRect(&left, 0, 0, nullptr), 0);
    ASSERT_GT(document.selectedCount, 0);
    ScriptedFilter filter;
    PaintBlue(filter);
    document.BeginLayerProcess();
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
    document.EndLayerProcess(1);

    // Entry 1 of PixelOf is red and entry 2 is blue. Column 1 is selected and turns blue; column 6
    // is not and stays red.
    EXPECT_EQ(PixelOf(document.layers[0], 1, 1), (std::vector<int>{kFull, 0, kFull}));
    EXPECT_EQ(PixelOf(document.layers[0], 6, 1), (std::vector<int>{kFull, kFull, 0}));
    EXPECT_EQ(document.history.GetCount(), 1);
    document.Undo();
    EXPECT_EQ(document.layers[0], layer);
}

TEST_F(LayerProcessTest, NothingToApplyPushesNothing)
{
    // Two ways for a filter to give nothing: it succeeds but leaves the output rectangle as it
    // was, or it returns false. Both answer 0, and even EndLayerProcess(1) then keeps the old
    // layer and adds no entry.
    const struct {
        const char* name;
        bool runAnswer;
    } rows[] = {{"output left unset", true}, {"run refused", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedFilter filter;
        filter.run = [&](KRPixel64*, VMRect*, const KRPixel64*, const VMRect*, int*, int*, int*) {
            return row.runAnswer;
        };
        document.BeginLayerProcess();
        EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
        document.EndLayerProcess(1);
        EXPECT_EQ(document.layers[0], layer);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

TEST_F(LayerProcessTest, AnotherActionAddsANewLayerAtTheIndexAndOneUndoTakesItOut)
{
    ScriptedFilter filter;
    filter.run = [](KRPixel64* target, VMRect* output, const KRPixel64*, const VMRect*, int* action, int* index,
                    int*) {
        *action = 1;
        *index = 1;
        return FillOutput(target, output, 8, 8, kBlue);
    };
    document.BeginLayerProcess();
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
    document.EndLayerProcess(1);
    ASSERT_EQ(document.layers.GetCount(), 2);
    EXPECT_EQ(document.layers[0], layer);
    EXPECT_STREQ(document.layers[1]->GetName().GetData(), "描画レイヤー1");
    EXPECT_EQ(PixelOf(document.layers[1], 3, 3)[2], kFull);
    EXPECT_EQ(document.currentLayer, 1);

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.layers[0], layer);
}

// With action 0 the layer at index + 1 was taken out after the supplied layers went in, which is a
// supplied layer, not the target, as soon as the process supplies more than one.
TEST_F(LayerProcessTest, SuppliedLayersReplaceTheTargetItselfWhateverTheirNumber)
{
    PushLayer(document, VMRect(), 0); // above the target: the target is at index 1
    document.currentLayer = 1;
    // The reader will deliver two layers; readable must be set for that, since a request without a
    // reader fails with 15.
    document.suppliedLayers = 2;
    ScriptedFilter filter;
    filter.readable = true;
    // Action is left at 0, so the supplied layers replace the target. Going in at index 1 they
    // push it to index 3; index + 1 = 2 would then hold the second supplied layer.
    filter.run = [](KRPixel64*, VMRect*, const KRPixel64*, const VMRect*, int*, int* index, int* request) {
        *index = 1;
        *request = 1;
        return true;
    };
    document.BeginLayerProcess();
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
    document.EndLayerProcess(1);

    // Two layers, less the target, plus two supplied make three, with the layer above still at
    // index 0.
    ASSERT_EQ(document.layers.GetCount(), 3);
    for (int i = 0; i < document.layers.GetCount(); i++)
        EXPECT_NE(document.layers[i], layer) << i;
    EXPECT_STREQ(document.layers[1]->GetName().GetData(), "supplied");
    EXPECT_STREQ(document.layers[2]->GetName().GetData(), "supplied");
}

// A process without a reader that asked for its image to be taken was reported as applied with
// nothing changed.
TEST_F(LayerProcessTest, AnImageAskedForWithoutAReaderFailsTheApplication)
{
    // Both signs ask for the image, and both must fail with 15 when there is no reader.
    for (int request : {1, -1}) {
        SCOPED_TRACE(request);
        ScriptedFilter filter;
        filter.run = [request](KRPixel64*, VMRect*, const KRPixel64*, const VMRect*, int*, int*, int* asked) {
            *asked = request;
            return true;
        };
        document.BeginLayerProcess();
        EXPECT_EQ(document.ApplyLayerProcess(&filter), 15);
        document.EndLayerProcess(0);
        ASSERT_EQ(document.layers.GetCount(), 1);
        EXPECT_EQ(document.layers[0], layer);
        EXPECT_EQ(document.processNewDocument, nullptr);
    }
}

TEST_F(LayerProcessTest, AMemoryErrorIsReturnedWithTheApplicationRolledBack)
{
    ScriptedFilter filter;
    PaintBlue(filter);
    document.BeginLayerProcess();
    // The limit comes after BeginLayerProcess, so the session opens normally and the memory runs
    // out inside ApplyLayerProcess, which returns 2.
    LimitHeapTo(0);
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 2);
    EXPECT_EQ(document.pendingLayerProcessEntry, nullptr);
    document.EndLayerProcess(0);
    EXPECT_EQ(document.layers[0], layer);
    EXPECT_EQ(PixelOf(layer, 1, 1)[1], kFull);
}

TEST_F(LayerProcessTest, ACameraLayerMapsItsGuidePointsOrBecomesRasterWithOutput)
{
    // Without output the layer remains a camera layer and the filter's mapping is applied to its
    // guide points. With output it has pixels of its own and becomes a raster layer, and no points
    // are mapped.
    const struct {
        const char* name;
        bool output;
        bool staysCamera;
    } rows[] = {{"no output", false, true}, {"output", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* camera = new TestCameraLayer(&document);
        ReplaceTop(camera);
        // The first row leaves twelve points behind, which would make the second row's check for
        // none fail.
        document.guidePoints.clear();
        ScriptedFilter filter;
        filter.shift = 0.5;
        filter.run = [&](KRPixel64* target, VMRect* output, const KRPixel64*, const VMRect*, int*, int*, int*) {
            return row.output ? FillOutput(target, output, 8, 8, kBlue) : true;
        };
        document.BeginLayerProcess();
        EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
        document.EndLayerProcess(1);
        EXPECT_NE(document.layers[0], camera);
        EXPECT_EQ(document.layers[0]->IsExLayer(false), row.staysCamera);
        if (row.staysCamera) {
            ASSERT_EQ(document.guidePoints.size(), 12u);
            EXPECT_DOUBLE_EQ(document.guidePoints[3].first, 3.5);
            EXPECT_DOUBLE_EQ(document.guidePoints[3].second, 1.5);
        } else {
            EXPECT_TRUE(document.guidePoints.empty());
        }
    }
}

TEST_F(LayerProcessTest, AFilterOnTheCurrentSubLayerReplacesItAndRecomposesThePathLayer)
{
    auto* pathLayer = new LayerObjectPath(&document, "path", 8, 8);
    auto* sub = FilledLayer(new LayerObjectDraw(&document, "sub", 8, 8), kRed);
    pathLayer->InsertSubLayer(-1, sub);
    // Sub-layer 0 is current, so the filter must replace that one and leave the path layer object
    // in the stack.
    pathLayer->SetCurrentSubLayer(0);
    ReplaceTop(pathLayer);
    ScriptedFilter filter;
    PaintBlue(filter);
    document.BeginLayerProcess();
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 0);
    // Read before EndLayerProcess(0), which cancels the preview. The single 0 in updated is the
    // stack index of the path layer, recomposed once.
    LayerObject* now = pathLayer->GetSubLayer(0);
    EXPECT_NE(now, sub);
    EXPECT_EQ(PixelOf(now, 4, 4)[2], kFull);
    EXPECT_EQ(document.updated, std::vector<int>{0});
    document.EndLayerProcess(0);
}

TEST_F(LayerProcessTest, CamerasThatCannotBeSolvedAfterTheMappingGive15)
{
    auto* camera = new TestCameraLayer(&document);
    ReplaceTop(camera);
    // The run succeeds without output, so the camera's points are mapped; the solving that follows
    // is made to fail, and its failure becomes the answer 15.
    document.solveAnswer = false;
    ScriptedFilter filter;
    filter.run = [](KRPixel64*, VMRect*, const KRPixel64*, const VMRect*, int*, int*, int*) { return true; };
    document.BeginLayerProcess();
    EXPECT_EQ(document.ApplyLayerProcess(&filter), 15);
    document.EndLayerProcess(0);
    EXPECT_EQ(document.layers[0], camera);
}

} // namespace
