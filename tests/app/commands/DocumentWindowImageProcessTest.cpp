/*
 * Checks how a document runs an image process and keeps or drops its result. The process is
 * scripted through lambdas: an optional phaseScript answers with a size and a go-ahead, and run
 * fills the output and may set an action, blend, opacity and name. ApplyImageProcess puts the
 * result into the document as a preview, and EndImageProcess then settles it: 1 keeps it as one
 * undoable entry, 0 puts the old layers back. The tests compare layer pointers as well as pixels,
 * so a replaced layer is told apart from one changed in place. The background case stands apart,
 * as it changes the document without the closing call.
 */
#include <cstring>

#include "ProcessTestSupport.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

namespace {

class ImageProcessTest : public ProcessDocumentTest {
protected:
    // One application in a dialog that ends with dialogResult.
    int ApplyOnce(ScriptedImageProcess& process, int dialogResult)
    {
        // The result is taken before the dialog ends, so a test sees the code of the application
        // itself, and the dialog is ended after a refused application too.
        const int r = document.ApplyImageProcess(&process);
        document.EndImageProcess(dialogResult);
        return r;
    }
};

// An answer of -1 skips the phase and still counts as success, while 0 and other negatives fail
// with -1. With an answer of 1 the size is checked next: 8193 gives 9 and 0 gives 15. In each row
// run is not reached and no pending entry is left behind.
TEST_F(ImageProcessTest, PhasesThatSkipOrAskTooMuchLeaveTheDocument)
{
    const struct {
        const char* name;
        int phaseAnswer;
        int width;
        int expected;
    } rows[] = {
        {"only phase skipped", -1, 8, 0},  {"phase failed", 0, 8, -1},     {"8193 wide", 1, 8193, 9},
        {"0 wide", 1, 0, 15},              {"phase failed below -1", -2, 8, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedImageProcess process;
        // Only the width is written; the height and the last value stay as the caller set them.
        process.phaseScript = [&](int, int* w, int*, int*) {
            *w = row.width;
            return row.phaseAnswer;
        };
        process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
        EXPECT_EQ(ApplyOnce(process, 1), row.expected);
        EXPECT_EQ(process.runs, 0);
        EXPECT_EQ(document.width, 8);
        EXPECT_EQ(document.layers[0], layer);
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_EQ(document.pendingImageProcessEntry, nullptr);
    }
}

// The second application comes while the first preview is still showing. The cancel must go back
// to the layer from before both, not to the first preview, and must leave no history entry.
TEST_F(ImageProcessTest, PreviewTwiceThenCancelLeavesTheDocumentAndHistory)
{
    ScriptedImageProcess process;
    process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
    EXPECT_EQ(document.ApplyImageProcess(&process), 0);
    // The preview is visible in the document before the dialog ends.
    EXPECT_EQ(PixelOf(document.layers[0], 0, 0)[2], kFull);
    EXPECT_EQ(document.ApplyImageProcess(&process), 0);
    document.EndImageProcess(0);
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.layers[0], layer);
    // The old layer's own pixels must be intact too, since the process writes to a separate
    // output.
    EXPECT_EQ(PixelOf(layer, 0, 0)[1], kFull);
    EXPECT_EQ(document.history.GetCount(), 0);
}

// An insert makes the process run again for the same layer, and the delete ends the round. Calls 1
// to 3 each add a layer and call 4 removes the original, so 1 + 3 - 1 = 3 layers remain, all blue.
TEST_F(ImageProcessTest, ThreeInsertsThenADeleteSplitTheLayerAndOneUndoRestoresIt)
{
    ScriptedImageProcess process;
    int call = 0;
    process.run = [&](const ScriptedImageProcess::RunCall& c) {
        *c.action = ++call <= 3 ? kProcessInsertAbove : kProcessDelete;
        return FillOutput(c.target, c.output, 8, 8, kBlue);
    };
    EXPECT_EQ(ApplyOnce(process, 1), 0);
    EXPECT_EQ(call, 4);
    ASSERT_EQ(document.layers.GetCount(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(document.layers[i], layer) << i;
        EXPECT_EQ(PixelOf(document.layers[i], 2, 2)[2], kFull) << i;
    }
    // All four runs share one entry, so a single undo has to bring back the original layer.
    EXPECT_EQ(document.history.GetCount(), 1);

    document.Undo();
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(document.layers[0], layer);
}

// A document must not end up without layers: when the delete would remove the last one, the output
// takes its place instead.
TEST_F(ImageProcessTest, DeletingTheOnlyLayerReplacesIt)
{
    ScriptedImageProcess process;
    process.run = [](const ScriptedImageProcess::RunCall& c) {
        *c.action = kProcessDelete;
        return FillOutput(c.target, c.output, 8, 8, kBlue);
    };
    EXPECT_EQ(ApplyOnce(process, 1), 0);
    ASSERT_EQ(document.layers.GetCount(), 1);
    EXPECT_NE(document.layers[0], layer);
    EXPECT_EQ(PixelOf(document.layers[0], 2, 2)[2], kFull);
}

// The mask holds one byte per pixel of the old size, so it can't outlive a change from 8 x 8 to 16
// x 12. Undo has to restore size, count and mask together.
TEST_F(ImageProcessTest, AResizeDropsTheSelectionAndUndoBringsBackSizeAndMask)
{
    const VMRect area(1, 1, 3, 3);
    ASSERT_EQ(document.FillWorkRect(&area, 0, 0, nullptr), 0);
    const int selected = document.selectedCount;
    ASSERT_GT(selected, 0);
    ScriptedImageProcess process;
    process.phaseScript = [](int, int* w, int* h, int*) {
        *w = 16;
        *h = 12;
        return 1;
    };
    process.run = [](const ScriptedImageProcess::RunCall& c) {
        return FillOutput(c.target, c.output, 16, 12, kBlue);
    };
    EXPECT_EQ(ApplyOnce(process, 1), 0);
    EXPECT_EQ(document.width, 16);
    EXPECT_EQ(document.height, 12);
    EXPECT_EQ(document.selectedCount, 0);
    // (15, 11) is the last pixel of the new size and lies outside the old one.
    EXPECT_EQ(PixelOf(document.layers[0], 15, 11)[2], kFull);

    document.Undo();
    EXPECT_EQ(document.width, 8);
    EXPECT_EQ(document.height, 8);
    EXPECT_EQ(document.selectedCount, selected);
    // The row stride is the restored width of 8: (1, 1) is inside the selected area, (5, 5)
    // outside.
    EXPECT_EQ(document.selectionMask[1 * 8 + 1], 255);
    EXPECT_EQ(document.selectionMask[5 * 8 + 5], 0);
    EXPECT_EQ(document.layers[0], layer);
}

// The name was read as a C string, past its 64 bytes when the process filled them all; and only
// values above the ranges were refused.
TEST_F(ImageProcessTest, NamesAreCutWithinTheirBufferAndInvalidAnswersGive15)
{
    // 32 pairs fill all 64 bytes, which leaves no room for a terminating zero.
    std::string doubleByte;
    while (doubleByte.size() < 64)
        doubleByte += "\x82\xA0";
    // The leading single byte shifts each pair to an odd offset. A cut at 60 bytes would split a
    // pair, so the name ends at 1 + 29 x 2 = 59; without the shift 30 whole pairs give 60.
    const std::string oddStart = "a" + doubleByte.substr(0, 62) + "b";
    const struct {
        const char* name;
        std::string answerName;
        int action, blend, opacity;
        int expected;
        size_t length;
    } rows[] = {
        {"64 double-byte bytes", doubleByte, 0, 0, 100, 0, 60},
        {"starting single-byte", oddStart, 0, 0, 100, 0, 59},
        {"empty name", "", 0, 0, 100, 15, 0},
        {"action 3", "n", 3, 0, 100, 15, 0},
        {"blend 14", "n", 0, 14, 100, 15, 0},
        {"opacity 101", "n", 0, 0, 101, 15, 0},
        {"action -1", "n", -1, 0, 100, 15, 0},
        {"blend -1", "n", 0, -1, 100, 15, 0},
        {"opacity -1", "n", 0, 0, -1, 15, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedImageProcess process;
        process.run = [&](const ScriptedImageProcess::RunCall& c) {
            std::memset(c.name, 0, 64);
            std::memcpy(c.name, row.answerName.data(), std::min<size_t>(row.answerName.size(), 64));
            *c.action = row.action;
            *c.blend = row.blend;
            *c.opacity = row.opacity;
            return FillOutput(c.target, c.output, 8, 8, kBlue);
        };
        // Read anew for each row, because the first two rows keep their result and so change the
        // top layer.
        LayerObject* before = document.layers[0];
        EXPECT_EQ(ApplyOnce(process, 0), row.expected);
        if (row.expected == 0) {
            // The dialog above was cancelled; apply again to keep the result.
            EXPECT_EQ(ApplyOnce(process, 1), 0);
            EXPECT_EQ(document.layers[0]->GetName().GetLength(), static_cast<int>(row.length));
        } else {
            EXPECT_EQ(document.layers[0], before);
            EXPECT_EQ(document.pendingImageProcessEntry, nullptr);
        }
    }
}

// Output turns the camera layer into an ordinary one and adds no guide points. A run that succeeds
// without output leaves it a camera layer and maps its 12 points instead.
TEST_F(ImageProcessTest, ACameraLayerWithOutputBecomesRasterWithoutItMapsItsGuidePoints)
{
    const struct {
        const char* name;
        bool output;
        bool staysCamera;
    } rows[] = {{"no output", false, true}, {"output", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReplaceTop(new TestCameraLayer(&document));
        document.guidePoints.clear();
        ScriptedImageProcess process;
        process.run = [&](const ScriptedImageProcess::RunCall& c) {
            return row.output ? FillOutput(c.target, c.output, 8, 8, kBlue) : true;
        };
        EXPECT_EQ(ApplyOnce(process, 1), 0);
        EXPECT_EQ(document.layers[0]->IsExLayer(false), row.staysCamera);
        // The list is cleared for each row, so this counts the points of one application.
        EXPECT_EQ(document.guidePoints.size(), row.staysCamera ? 12u : 0u);
        if (row.staysCamera) {
            EXPECT_DOUBLE_EQ(document.guidePoints[5].first, 10.0);
            EXPECT_DOUBLE_EQ(document.guidePoints[5].second, 2.0);
        }
    }
}

// Brushes are scaled only in the (2, 2) row; the mirroring (-1, 1) keeps the size and asks for no
// brush scaling. Both rows rebuild layer 0 once.
TEST_F(ImageProcessTest, APathSubLayerScaledByTwoGetsBrushesScaledByTwoAndTheLayerIsRebuilt)
{
    const struct {
        const char* name;
        double sx, sy;
        std::vector<double> factors;
    } rows[] = {{"(2, 2)", 2.0, 2.0, {2.0}}, {"(-1, 1)", -1.0, 1.0, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* pathLayer = new LayerObjectPath(&document, "path", 8, 8);
        auto* path = new PathObject(&document, "p", 8, 8);
        PathCPData point;
        point.point.x = 1.0f;
        point.point.y = 2.0f;
        auto* brush = new PathBrushObject();
        point.point.SetBrush(brush);
        path->points.Add(point);
        pathLayer->InsertSubLayer(-1, path);
        ReplaceTop(pathLayer);
        document.brushFactors.clear();
        document.rebuilt.clear();
        ScriptedImageProcess process;
        process.scale[0] = row.sx;
        process.scale[1] = row.sy;
        process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
        EXPECT_EQ(ApplyOnce(process, 1), 0);
        EXPECT_EQ(document.brushFactors, row.factors);
        EXPECT_EQ(document.rebuilt, std::vector<int>{0});
        auto* processed = dynamic_cast<PathObject*>(document.layers[0]->GetSubLayer(0));
        ASSERT_NE(processed, nullptr);
        ASSERT_EQ(processed->points.GetCount(), 1);
        // Both rows expect (1, 2) to become (2, 4), so the point mapping doesn't depend on the
        // scale set above.
        EXPECT_FLOAT_EQ(processed->points[0].point.x, 2.0f);
        EXPECT_FLOAT_EQ(processed->points[0].point.y, 4.0f);
        // The source path keeps its point: the process worked on a copy, which undo relies on.
        EXPECT_FLOAT_EQ(path->points[0].point.x, 1.0f);
    }
}

// With offscreen set there is no preview stage: the new layer and the composite are in place as
// soon as the application returns, with no pending entry to settle.
TEST_F(ImageProcessTest, ABackgroundDocumentChangesDirectlyWithoutUndo)
{
    document.offscreen = 1;
    ScriptedImageProcess process;
    process.run = [](const ScriptedImageProcess::RunCall& c) { return FillOutput(c.target, c.output, 8, 8, kBlue); };
    EXPECT_EQ(document.ApplyImageProcess(&process), 0);
    EXPECT_EQ(document.pendingImageProcessEntry, nullptr);
    EXPECT_NE(document.layers[0], layer);
    EXPECT_EQ(document.composite[0].b, kFull);
    document.offscreen = 0;
}

} // namespace
