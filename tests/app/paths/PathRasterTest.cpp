#include <string>
#include <vector>

#include "PathTestSupport.h"
#include "app/document/DocumentHistoryCommands.h"

namespace {

constexpr uint32_t kPaint = 0xFF30C060;

// A live path layer on top with two paths; the composite of the layer is as the paths draw.
class PathRasterTest : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        PushLayer(document, VMRect(0, 0, kSide, kSide), 0xFFFFFFFF);
        layer = PushPathLayer("paths");
        first = AddPath(0, {{4, 4}, {14, 10}}, 0xFF0000FF);
        second = AddPath(0, {{20, 20}, {30, 34}}, 0xFFFF0000);
        layer->SetCurrentSubLayer(1);
        drawn = Pixels(layer);
        drawnSecond = Pixels(second);
    }
    // Paint put straight into pixels, as a raster tool leaves it.
    static void Paint(LayerObjectDraw* target, const VMRect& rect)
    {
        target->GetBlock(rect);
        target->ClearRect(rect, kPaint);
    }

    LayerObjectPath* layer = nullptr;
    PathObject* first = nullptr;
    PathObject* second = nullptr;
    std::vector<KRPixel64> drawn;
    std::vector<KRPixel64> drawnSecond;
};

TEST_F(PathRasterTest, ALayerTurnedIntoPixelsKeepsThemAndUndoMakesItLiveAgain)
{
    document.toolMode = 21;
    EXPECT_EQ(document.RasterizePathLayer(0), -1);
    EXPECT_EQ(document.RevertPathLayer(0, false), -1);
    document.toolMode = -1;
    EXPECT_EQ(document.RasterizePathLayer(1), -1) << "a raster layer";
    EXPECT_EQ(document.RevertPathLayer(0, false), -1) << "not rasterised";

    ASSERT_EQ(document.RasterizePathLayer(-1), 0);
    EXPECT_FALSE(layer->IsPathLayer(false));
    EXPECT_TRUE(Same(Pixels(layer), drawn));
    EXPECT_EQ(document.RasterizePathLayer(0), -1) << "already pixels";
    EXPECT_EQ(layer->GetSubLayerCount(), 2) << "the paths stay";

    Paint(layer, VMRect(0, 30, 10, 40));
    document.Undo();
    EXPECT_TRUE(layer->IsPathLayer(false));
    EXPECT_TRUE(Same(Pixels(layer), drawn)) << "composed from its paths again";
    document.Redo(false);
    EXPECT_FALSE(layer->IsPathLayer(false));
}

// Reverting a layer painted while it was pixels: the paths replace the paint, undo brings the paint
// back exactly and redo reverts again.
TEST_F(PathRasterTest, RevertingAPaintedLayerReplacesThePaintUntilUndo)
{
    ASSERT_EQ(document.RasterizePathLayer(0), 0);
    Paint(layer, VMRect(0, 30, 10, 40));
    Paint(layer, VMRect(12, 8, 16, 12));
    const std::vector<KRPixel64> painted = Pixels(layer);
    ASSERT_EQ(document.RevertPathLayer(-1, false), 0);
    EXPECT_TRUE(layer->IsPathLayer(false));
    EXPECT_TRUE(Same(Pixels(layer), drawn));
    document.Undo();
    EXPECT_FALSE(layer->IsPathLayer(false));
    EXPECT_TRUE(Same(Pixels(layer), painted));
    document.Redo(false);
    EXPECT_TRUE(layer->IsPathLayer(false));
    EXPECT_TRUE(Same(Pixels(layer), drawn));
}

TEST_F(PathRasterTest, APathTurnedIntoPixelsLeavesTheLayersPointCountsAndComesBackDrawn)
{
    EXPECT_EQ(layer->pointCount, 4);
    EXPECT_EQ(document.RevertPathObject(0, 1, false), -1) << "not rasterised";
    ASSERT_EQ(document.RasterizePathObject(0, -1), 0);
    EXPECT_FALSE(second->IsPath(false));
    EXPECT_EQ(layer->pointCount, 2);
    EXPECT_EQ(document.RasterizePathObject(0, 1), -1) << "already pixels";
    Paint(second, VMRect(30, 0, 40, 6));
    const std::vector<KRPixel64> painted = Pixels(second);

    ASSERT_EQ(document.RevertPathObject(0, 1, false), 0);
    EXPECT_TRUE(second->IsPath(false));
    EXPECT_EQ(layer->pointCount, 4);
    EXPECT_TRUE(Same(Pixels(second), drawnSecond)) << "drawn again over the paint";
    document.Undo();
    EXPECT_FALSE(second->IsPath(false));
    EXPECT_TRUE(Same(Pixels(second), painted));
    document.Undo();
    EXPECT_TRUE(second->IsPath(false));
    EXPECT_EQ(layer->pointCount, 4);
    EXPECT_TRUE(Same(Pixels(second), drawnSecond));
    EXPECT_TRUE(Same(Pixels(layer), drawn));
}

// A path whose pixels were all cut while it was pixels draws again on revert; undo must leave it
// empty, as it was. Undo once put back only the saved pixels, and with no pixels saved the new
// drawing stayed.
TEST_F(PathRasterTest, UndoingARevertClearsWhatTheDrawingAddedOutsideTheSavedPixels)
{
    ASSERT_EQ(document.RasterizePathObject(0, 1), 0);
    second->ClearAll();
    ASSERT_EQ(document.RevertPathObject(0, 1, false), 0);
    EXPECT_TRUE(Same(Pixels(second), drawnSecond));
    document.Undo();
    EXPECT_FALSE(second->IsPath(false));
    EXPECT_EQ(second->GetTileCount(), 0);
    EXPECT_EQ(Argb(layer, 25, 25), 0u) << "the layer is composed without the drawing";
}

// A drawing that fails during a revert once left the flag cleared with nothing recorded, and the
// paint was lost to the half-done drawing: the object stays pixels with the paint, and the code
// comes back.
TEST_F(PathRasterTest, AFailedDrawingKeepsThePaintedPixelsAndRecordsNothing)
{
    for (int object = 0; object < 2; object++) {
        SCOPED_TRACE(object ? "path object" : "path layer");
        LayerObjectDraw* target = object ? static_cast<LayerObjectDraw*>(second) : layer;
        ASSERT_EQ(object ? document.RasterizePathObject(0, 1) : document.RasterizePathLayer(0), 0);
        Paint(target, VMRect(30, 0, 40, 6));
        const std::vector<KRPixel64> painted = Pixels(target);
        const int entries = document.history.GetCount();
        document.renderFailure = 2;
        EXPECT_EQ(object ? document.RevertPathObject(0, 1, false) : document.RevertPathLayer(0, false), 2);
        document.renderFailure = 0;
        EXPECT_FALSE(object ? second->IsPath(false) : layer->IsPathLayer(false));
        EXPECT_TRUE(Same(Pixels(target), painted));
        EXPECT_EQ(document.history.GetCount(), entries);
        EXPECT_EQ(layer->pointCount, object ? 2 : 4);
        document.Undo();
    }
}

// Painting on a live layer or path marks it as pixels in the same entry; undo makes it live again
// with its pixels as the paths draw them, and redo marks it again. A painted path once stayed in the
// layer's point totals, and undo counted its points a second time.
TEST_F(PathRasterTest, PaintingOnALivePathIsUndoneToTheLivePath)
{
    const VMRect rect(2, 2, 12, 12);
    for (int sub = -1; sub <= 1; sub += 2) {
        SCOPED_TRACE(sub < 0 ? "path layer" : "path object");
        KRPixel64Fill(document.strokeBuffer, kSide, kSide, kPaint, rect.left, rect.top, rect.right, rect.bottom);
        auto* entry = new KRHistoryData();
        ASSERT_EQ(document.CommitStrokeBuffer(rect, false, 0, entry, true, true, true, true, nullptr, sub, false, false),
                  0);
        document.PushHistory(entry, true);
        LayerObjectDraw* target = sub < 0 ? static_cast<LayerObjectDraw*>(layer) : second;
        EXPECT_FALSE(sub < 0 ? layer->IsPathLayer(false) : second->IsPath(false));
        EXPECT_EQ(Argb(target, 5, 5), kPaint);
        EXPECT_EQ(layer->pointCount, sub < 0 ? 4 : 2) << "the totals count the live paths";
        document.Undo();
        EXPECT_TRUE(layer->IsPathLayer(false));
        EXPECT_TRUE(second->IsPath(false));
        EXPECT_EQ(layer->pointCount, 4);
        EXPECT_TRUE(Same(Pixels(layer), drawn));
        EXPECT_TRUE(Same(Pixels(second), drawnSecond));
        document.Redo(false);
        EXPECT_FALSE(sub < 0 ? layer->IsPathLayer(false) : second->IsPath(false));
        document.Undo();
    }
}

} // namespace

// Erasing the current live path of a live layer once cleared its pixels but left it a live path, so
// any later drawing of the path (turning it into pixels and undoing that, say) brought the erased
// strokes back. The erase marks it as pixels in the same entry; undo gives the live path back drawn.
TEST_F(PathRasterTest, ErasingALivePathKeepsItErasedUntilUndo)
{
    ASSERT_EQ(layer->GetEditedSubLayer(), 1);
    ASSERT_EQ(document.EraseSelection(-1, -1, true, false), 0);
    EXPECT_FALSE(second->IsPath(false));
    EXPECT_TRUE(layer->IsPathLayer(false)) << "the layer stays live";
    EXPECT_EQ(layer->pointCount, 2);
    EXPECT_EQ(second->GetTileCount(), 0);
    const std::vector<KRPixel64> erased = Pixels(layer);

    // Turning the erased path into pixels is refused now; undoing whatever the user did last must not
    // draw the strokes again.
    EXPECT_EQ(document.RasterizePathObject(0, 1), -1);
    ASSERT_EQ(document.RasterizePathObject(0, 0), 0);
    document.Undo();
    EXPECT_EQ(second->GetTileCount(), 0);
    EXPECT_TRUE(Same(Pixels(layer), erased));

    document.Undo();
    EXPECT_TRUE(second->IsPath(false));
    EXPECT_EQ(layer->pointCount, 4);
    EXPECT_TRUE(Same(Pixels(second), drawnSecond));
    EXPECT_TRUE(Same(Pixels(layer), drawn));
    document.Redo(false);
    EXPECT_FALSE(second->IsPath(false));
    EXPECT_EQ(second->GetTileCount(), 0);
    EXPECT_TRUE(Same(Pixels(layer), erased));
}
