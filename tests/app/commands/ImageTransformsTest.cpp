/*
 * Checks flips, quarter turns, canvas resizing and trimming of layered images, from bare
 * coordinate mappings up to full dialog and batch runs. The document tests share one path: build a
 * document, take a pixel snapshot, run a process on it, then compare each checked layer with the
 * snapshot through a function that gives the source pixel of a destination pixel. After an undo
 * the snapshot is compared again as a whole. Tests that open a dialog create a script for its
 * window title first, because the process call does not return until that dialog has been
 * answered. Tests that change the stored resize anchor take a registry snapshot before anything
 * else.
 */
#include <functional>

#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"
#include "ImageTransformTestSupport.h"
#include "app/commands/ImageTransformDialogs.h"

namespace {

class ImageTransformsTest : public ImageTransformFixture {};

// Each transform moves every pixel of every layer exactly, partial layers
// included, is one undo entry, and undo and redo give the document back byte
// for byte.
TEST_F(ImageTransformsTest, ImageFlipsAndQuarterTurnsMoveEveryLayerAndUndoExactly)
{
    // The sides differ so that a turn which forgets to swap them cannot pass. Being constants set
    // from literals, they can be used in the lambdas below without a capture.
    const int w = 4, h = 3;
    // The second argument picks the direction: 0 mirrors left to right and 1 top to bottom.
    FlipImageProcess flipH(32952, 0), flipV(32953, 1);
    // Here the second argument is the kind of turn: 1 is right, 2 is left and 3 is half a turn.
    RotateImageProcess right(32959, 1), left(32960, 2), half(32961, 3);
    const struct {
        const char* name;
        ImageProcess* process;
        int width, height;
        // Runs backwards, from a pixel of the result to the pixel it came from. For "right 90" the
        // result's corner (0, 0) gives (0, 3 - 1 - 0) = (0, 2), so the old bottom-left pixel lands
        // at the top left.
        SourceOf source;
    } rows[] = {
        {"horizontal", &flipH, w, h, [](int x, int y) { return std::make_pair(w - 1 - x, y); }},
        {"vertical", &flipV, w, h, [](int x, int y) { return std::make_pair(x, h - 1 - y); }},
        {"right 90", &right, h, w, [](int x, int y) { return std::make_pair(y, h - 1 - x); }},
        {"left 90", &left, h, w, [](int x, int y) { return std::make_pair(w - 1 - y, x); }},
        {"180", &half, w, h, [](int x, int y) { return std::make_pair(w - 1 - x, h - 1 - y); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDocument(w, h, VMRect(1, 0, 3, 2));
        const DocumentPixels before = PixelsOf(document);
        EXPECT_EQ(row.process->Execute(&document), 0);
        // The size is asserted before the pixels are compared, since the source functions make
        // sense just for a result of this size.
        ASSERT_EQ(document.width, row.width);
        ASSERT_EQ(document.height, row.height);
        EXPECT_EQ(document.history.GetCount(), 1);
        for (int i = 0; i < 2; i++)
            ExpectMoved(before, i, row.source);
        // Taken before the undo, so that the redo has a state of its own to be held against.
        const DocumentPixels after = PixelsOf(document);
        document.Undo();
        EXPECT_TRUE(PixelsOf(document) == before);
        document.Redo(false);
        EXPECT_TRUE(PixelsOf(document) == after);
        document.ClearDocument();
    }
}

// The layer versions change the current layer only, inside the unchanged
// canvas; a quarter turn of a 6 x 4 canvas is about its centre (half difference
// 1), what leaves the canvas is lost.
TEST_F(ImageTransformsTest, LayerFlipsAndQuarterTurnsMoveTheCurrentLayerInsideTheCanvas)
{
    // Turning 6 x 4 about its centre shifts by (6 - 4) / 2 = 1, which is the 1 in the two
    // quarter-turn rows.
    const int w = 6, h = 4;
    FlipLayerProcess flipH(32967, 0), flipV(32968, 1);
    RotateLayerProcess right(32963, 1), left(32964, 2), half(32965, 3);
    const struct {
        const char* name;
        LayerProcess* process;
        // A source outside the canvas means there is nothing to bring in. For "right 90" the
        // result's column 0 asks for y = 4 and column 5 for y = -1, both outside 0 to 3, so those
        // two columns receive no pixels.
        SourceOf source;
    } rows[] = {
        {"horizontal", &flipH, [](int x, int y) { return std::make_pair(w - 1 - x, y); }},
        {"vertical", &flipV, [](int x, int y) { return std::make_pair(x, h - 1 - y); }},
        {"right 90", &right, [](int x, int y) { return std::make_pair(y + 1, h - 1 + 1 - x); }},
        {"left 90", &left, [](int x, int y) { return std::make_pair(w - 1 - 1 - y, x - 1); }},
        {"180", &half, [](int x, int y) { return std::make_pair(w - 1 - x, h - 1 - y); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDocument(w, h, VMRect(0, 0, w, h));
        document.currentLayer = 1; // the fully painted bottom layer
        const DocumentPixels before = PixelsOf(document);
        EXPECT_EQ(row.process->Execute(&document), 0);
        EXPECT_EQ(document.width, w);
        EXPECT_EQ(document.height, h);
        EXPECT_EQ(document.history.GetCount(), 1);
        ExpectMoved(before, 1, row.source);
        // The identity mapping proves that the layer which is not current kept its pixels.
        ExpectMoved(before, 0, [](int x, int y) { return std::make_pair(x, y); });
        document.Undo();
        EXPECT_TRUE(PixelsOf(document) == before);
        document.ClearDocument();
    }
}

// Where the transforms send a pixel index and a canvas point: pixels use W - 1,
// points W.
TEST(ImageTransformMapping, PixelsAndPointsOfTheTurnsAndFlips)
{
    // Pixels and points run in opposite directions here: a pixel row names a destination and
    // expects its source, a point row names a source and expects where it goes. The layer turn of
    // 300 x 200 shifts by (300 - 200) / 2 = 50, so point (x, y) goes to (250 - y, x - 50). The
    // centre (150, 100) stays put, while pixel (150, 100) comes from (150, 99), because pixel
    // indices end at 199 and not at 200.
    const struct {
        const char* name;
        PixelTurn turn;
        int x, y; // a destination pixel
        int sourceX, sourceY;
        double px, py; // a point
        double movedX, movedY;
    } rows[] = {
        {"right 90, 300 x 200", MakeQuarterTurn(90, 300, 200, false), 0, 0, 0, 199, 0, 0, 200, 0},
        {"left 90, 300 x 200", MakeQuarterTurn(-90, 300, 200, false), 0, 0, 299, 0, 0, 0, 0, 300},
        {"270 is left 90", MakeQuarterTurn(270, 300, 200, false), 0, 0, 299, 0, 0, 0, 0, 300},
        {"180", MakeQuarterTurn(180, 300, 200, false), 0, 0, 299, 199, 10, 20, 290, 180},
        {"flip of 4 wide", MakeFlipTurn(0, 4, 3), 0, 1, 3, 1, 1, 2, 3, 2},
        {"vertical flip", MakeFlipTurn(1, 4, 3), 2, 0, 2, 2, 1, 1, 1, 2},
        {"layer 90 at the corner", MakeQuarterTurn(90, 300, 200, true), 0, 0, 50, 249, 0, 0, 250, -50},
        {"layer 90 inside", MakeQuarterTurn(90, 300, 200, true), 150, 100, 150, 99, 150, 100, 150, 100},
        {"layer 180", MakeQuarterTurn(180, 300, 200, true), 0, 0, 299, 199, 10, 20, 290, 180},
        {"layer 360", MakeQuarterTurn(360, 300, 200, true), 7, 9, 7, 9, 10, 20, 10, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The matrix is applied to a row vector: m[0], m[3] and m[6] give the source x, and m[1],
        // m[4] and m[7] the source y, with the shift in m[6] and m[7]. The terms are integers, so
        // the comparison is exact.
        const int32_t* m = row.turn.pixels.m;
        EXPECT_EQ(row.x * m[0] + row.y * m[3] + m[6], row.sourceX);
        EXPECT_EQ(row.x * m[1] + row.y * m[4] + m[7], row.sourceY);
        // MovePoint changes its arguments in place, so the constant row is copied first. Points
        // are doubles and get a small tolerance.
        double x = row.px, y = row.py;
        MovePoint(row.turn.points, &x, &y);
        EXPECT_NEAR(x, row.movedX, 1e-9);
        EXPECT_NEAR(y, row.movedY, 1e-9);
    }
}

// The turns of the menu need no dialog and no preparation: a batch run prepares
// them at once, and a quarter turn answers its new size from Phase.
TEST(ImageTransformMapping, QuarterTurnsAndFlipsPrepareBatchesAtOnceAndAnswerTheirSize)
{
    FlipImageProcess flip(32952, 0);
    FlipLayerProcess layerFlip(32968, 1);
    RotateImageProcess right(32959, 1);
    RotateLayerProcess layerHalf(32965, 3);
    // A result of 1 means ready to run. The cancelled dialogs further down answer -1 to the same
    // call.
    EXPECT_EQ(flip.BatchPrepare(nullptr), 1);
    EXPECT_EQ(layerFlip.BatchPrepare(nullptr), 1);
    EXPECT_EQ(right.BatchPrepare(nullptr), 1);
    EXPECT_EQ(layerHalf.BatchPrepare(nullptr), 1);
    EXPECT_TRUE(flip.IsBatchEnabled() && right.IsBatchEnabled() && layerHalf.IsBatchEnabled());

    EXPECT_EQ(right.Prepare(300, 200, 1, 0, -1, 0, 0, 1), 1);
    // Width and height go in as the old size and come back as the new one, so 300 x 200 must
    // return swapped. Prepare has been given the same size beforehand.
    int width = 300, height = 200, readOnly = 0;
    EXPECT_EQ(right.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), 1);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 300);
    EXPECT_FALSE(flip.IsSizeChange());
    EXPECT_TRUE(right.IsSizeChange());
    EXPECT_STREQ(flip.GetName().GetData(), "反転：水平方向");
    EXPECT_STREQ(layerHalf.GetName().GetData(), "回転：１８０度");
}

// The resize process keeps its anchor in the "Origin" value of this key.
constexpr const char* kResizeKey = "Software\\haldo\\orvik2\\Option\\Image\\Resize";

// The anchors split odd differences truncating towards zero, growing and shrinking alike; points
// move by the same offsets, and the same size is nothing to do.
TEST(ImageTransformMapping, CanvasSizeOffsetsFollowTheAnchor)
{
    // The anchors 0 to 8 number a 3 x 3 grid row by row, so the column is origin % 3 and the row
    // origin / 3. The first, middle and last positions take none, half and all of the size
    // difference. Anchor 4 from 100 to 97 gives -3 / 2 = -1, where rounding down would give -2.
    // Anchor 7 at 101 x 103 is middle and bottom: 1 / 2 = 0 across and the full 3 down.
    const struct {
        int origin, width, height;
        int offsetX, offsetY;
        double px, py, movedX, movedY;
    } rows[] = {
        {4, 103, 97, 1, -1, 10, 10, 11, 9}, {8, 50, 50, -50, -50, 60, 70, 10, 20}, {0, 150, 120, 0, 0, 5, 5, 5, 5},
        {4, 97, 103, -1, 1, 0, 0, -1, 1},   {2, 103, 100, 3, 0, 0, 0, 3, 0},       {7, 101, 103, 0, 3, 0, 0, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "origin " << row.origin << ", " << row.width << " x " << row.height);
        ResizeImageProcess resize(32939);
        resize.Prepare(100, 100, 1, 0, -1, 0, 0, 1);
        // The choice is set by hand after Prepare, in place of a dialog's answer, and Phase then
        // works out the offsets from it.
        resize.origin = row.origin;
        resize.newWidth = row.width;
        resize.newHeight = row.height;
        int width = 100, height = 100, readOnly = 0;
        EXPECT_EQ(resize.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), 1);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height);
        EXPECT_EQ(resize.offsetX, row.offsetX);
        EXPECT_EQ(resize.offsetY, row.offsetY);
        // AdjustLocate is called after Phase because it moves the point by the offsets Phase left
        // in the object. They are whole numbers, so the doubles compare exactly.
        double x = row.px, y = row.py;
        EXPECT_TRUE(resize.AdjustLocate(0, 0, -1, &x, &y));
        EXPECT_EQ(x, row.movedX);
        EXPECT_EQ(y, row.movedY);
    }
    ResizeImageProcess same(32939);
    same.Prepare(100, 100, 1, 0, -1, 0, 0, 1);
    same.newWidth = 100;
    same.newHeight = 100;
    // Zeros are passed in, so the old size that matches 100 x 100 here is the one given to
    // Prepare.
    int width = 0, height = 0, readOnly = 0;
    EXPECT_EQ(same.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), -1);
}

// Through the dialog: a 4 x 3 image made 6 x 2 about the bottom-right anchor keeps its bottom rows,
// moved right, with a transparent margin on the left; undo gives the document back exactly and the
// chosen anchor is stored when the object goes.
TEST_F(ImageTransformsTest, CanvasSizeThroughTheDialogPlacesTheImageByTheAnchorAndUndoesExactly)
{
    RegistryKeySnapshot saved(kResizeKey, {"Origin"});
    // With no stored value the constructor falls back to 4, the centre, which is expected below.
    DeleteValues(kResizeKey, {"Origin"});
    MakeDocument(4, 3, VMRect(0, 0, 2, 2));
    const DocumentPixels before = PixelsOf(document);
    {
        // The inner block ends this object's life before the registry is read, since the anchor is
        // written on destruction.
        ResizeImageProcess resize(32939);
        EXPECT_EQ(resize.origin, 4);
        DialogScript script(L"サイズ変更", [](HWND, HWND dialog) {
            EXPECT_EQ(GetDlgItemInt(dialog, ResizeImageProcessDialog::kWidthEditId, nullptr, FALSE), 4u);
            EXPECT_EQ(GetDlgItemInt(dialog, ResizeImageProcessDialog::kHeightEditId, nullptr, FALSE), 3u);
            SetDlgItemTextW(dialog, ResizeImageProcessDialog::kWidthEditId, L"6");
            SetDlgItemTextW(dialog, ResizeImageProcessDialog::kHeightEditId, L"2");
            // BM_CLICK makes the button behave as if pressed, so the dialog receives the normal
            // click notification. Button 1293 selects anchor 8.
            SendMessageW(GetDlgItem(dialog, 1293), BM_CLICK, 0, 0);
            DialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(resize.Execute(&document), 0);
        EXPECT_TRUE(script.Ran());
        EXPECT_EQ(resize.origin, 8);
    }
    EXPECT_TRUE(IsDword(ReadValue(kResizeKey, "Origin"), 8));
    ASSERT_EQ(document.width, 6);
    ASSERT_EQ(document.height, 2);
    EXPECT_EQ(document.history.GetCount(), 1);
    // Anchor 8 takes the full differences, 6 - 4 = 2 across and 2 - 3 = -1 down. Result pixel (2,
    // 0) therefore comes from (0, 1), and (-1, -1) marks the two new columns that have no source.
    for (int i = 0; i < 2; i++)
        ExpectMoved(before, i,
                    [](int x, int y) { return x < 2 ? std::make_pair(-1, -1) : std::make_pair(x - 2, y + 1); });
    document.Undo();
    EXPECT_TRUE(PixelsOf(document) == before);
}

// A cancelled dialog changes nothing and adds no history; a stored anchor outside 0 to 8 is not taken.
TEST_F(ImageTransformsTest, CanvasSizeCancelledLeavesTheDocumentAndABadStoredAnchorReadsAsCentre)
{
    RegistryKeySnapshot saved(kResizeKey, {"Origin"});
    MakeDocument(4, 3, VMRect(0, 0, 2, 2));
    ASSERT_TRUE(WriteDword(kResizeKey, "Origin", 9));
    ResizeImageProcess resize(32939);
    EXPECT_EQ(resize.origin, 4);
    ASSERT_TRUE(WriteDword(kResizeKey, "Origin", 6));
    // A fresh object is needed because the stored anchor is read on construction; 6 is within the
    // range and is taken.
    EXPECT_EQ(ResizeImageProcess(32939).origin, 6);
    const DocumentPixels before = PixelsOf(document);
    DialogScript script(L"サイズ変更", [](HWND, HWND dialog) { DialogScript::Click(dialog, IDCANCEL); });
    EXPECT_EQ(resize.Execute(&document), -1);
    EXPECT_TRUE(PixelsOf(document) == before);
    EXPECT_EQ(document.history.GetCount(), 0);
}

// Trim without a selection offers the bounds of the visible layers' content (a hidden layer does not
// count) and cuts every layer by the same offset; undo gives the document back exactly.
TEST_F(ImageTransformsTest, TrimOffersTheVisibleContentAndCutsEveryLayer)
{
    ASSERT_TRUE(GiveImage(document, 40, 50));
    // Were this hidden layer counted, the offered rectangle would begin at (0, 0) and not at (10,
    // 20).
    PushLayer(document, VMRect(0, 0, 5, 5), kBlue)->visible = 0;
    PushLayer(document, VMRect(10, 20, 30, 40), kRed);
    document.currentLayer = 0;
    const DocumentPixels before = PixelsOf(document);
    TrimImageProcess trim(32944);
    std::vector<unsigned> offered;
    DialogScript script(L"切り抜き", [&](HWND, HWND dialog) {
        for (int id : {TrimImageProcessDialog::kLeftEditId, TrimImageProcessDialog::kTopEditId,
                       TrimImageProcessDialog::kRightEditId, TrimImageProcessDialog::kBottomEditId})
            offered.push_back(GetDlgItemInt(dialog, id, nullptr, FALSE));
        DialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(trim.Execute(&document), 0);
    // The fields hold the last pixel inside, while VMRect ends one past it: 30 and 40 are offered
    // as 29 and 39. The width is then 29 - 10 + 1 = 20.
    EXPECT_EQ(offered, (std::vector<unsigned> {10, 20, 29, 39}));
    ASSERT_EQ(document.width, 20);
    ASSERT_EQ(document.height, 20);
    EXPECT_EQ(document.history.GetCount(), 1);
    for (int i = 0; i < 2; i++)
        ExpectMoved(before, i, [](int x, int y) { return std::make_pair(x + 10, y + 20); });
    document.Undo();
    EXPECT_TRUE(PixelsOf(document) == before);
}

// With every visible layer empty the whole canvas is offered and confirming it changes nothing; an
// inverted rectangle is refused with a message and the dialog stays open until it is cancelled.
TEST_F(ImageTransformsTest, TrimOfEmptyLayersOffersTheCanvasAndAnInvertedRectangleIsRefused)
{
    ASSERT_TRUE(GiveImage(document, 12, 9));
    PushLayer(document, VMRect(), kRed);
    document.currentLayer = 0;
    const DocumentPixels before = PixelsOf(document);
    {
        // The block removes this script before a second one for the same window title is made
        // below.
        TrimImageProcess trim(32944);
        std::vector<unsigned> offered;
        DialogScript script(L"切り抜き", [&](HWND, HWND dialog) {
            for (int id : {TrimImageProcessDialog::kLeftEditId, TrimImageProcessDialog::kTopEditId,
                           TrimImageProcessDialog::kRightEditId, TrimImageProcessDialog::kBottomEditId})
                offered.push_back(GetDlgItemInt(dialog, id, nullptr, FALSE));
            DialogScript::Click(dialog, IDOK);
        });
        // Confirming the full canvas still answers 0, although no undo entry is added.
        EXPECT_EQ(trim.Execute(&document), 0);
        EXPECT_EQ(offered, (std::vector<unsigned> {0, 0, 11, 8}));
    }
    EXPECT_TRUE(PixelsOf(document) == before);
    EXPECT_EQ(document.history.GetCount(), 0);

    // Emptied so that the single message counted below belongs to the refused rectangle.
    messageBoxes.clear();
    TrimImageProcess trim(32944);
    bool stayed = false;
    DialogScript script(L"切り抜き", [&](HWND, HWND dialog) {
        // Both edges are inclusive, so 6 to 5 is the nearest refused case: 5 - 6 + 1 = 0 columns.
        SetDlgItemTextW(dialog, TrimImageProcessDialog::kLeftEditId, L"6");
        SetDlgItemTextW(dialog, TrimImageProcessDialog::kRightEditId, L"5");
        DialogScript::Click(dialog, IDOK);
        stayed = IsWindow(dialog) != FALSE;
        // The refused OK leaves the dialog open, so the script has to cancel it for Execute to
        // return.
        DialogScript::Click(dialog, IDCANCEL);
    });
    trim.Execute(&document);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, "範囲が無効です。");
    EXPECT_EQ(messageBoxes[0].caption, "エラー");
    EXPECT_TRUE(PixelsOf(document) == before);
    EXPECT_EQ(document.history.GetCount(), 0);
}

// A batch asks once, at 512 x 512 for the canvas size and on an 8192 x 8192 canvas from (0, 0, 511,
// 511) for the trim, and applies that choice to every file without a dialog; a cancelled preparation
// gives -1. The files are background documents, as a batch makes them.
TEST_F(ImageTransformsTest, CanvasSizeAndTrimBatchesApplyTheChoiceMadeOnce)
{
    RegistryKeySnapshot saved(kResizeKey, {"Origin"});
    {
        ResizeImageProcess resize(32939);
        int shown = 0;
        std::vector<unsigned> offered;
        DialogScript script(L"サイズ変更", [&](HWND, HWND dialog) {
            // A second dialog would be a failure, yet it is still answered: cancelling lets the
            // run go on to the count check instead of waiting for a user.
            if (shown++ > 0) {
                DialogScript::Click(dialog, IDCANCEL);
                return;
            }
            for (int id : {ResizeImageProcessDialog::kWidthEditId, ResizeImageProcessDialog::kHeightEditId})
                offered.push_back(GetDlgItemInt(dialog, id, nullptr, FALSE));
            SetDlgItemTextW(dialog, ResizeImageProcessDialog::kWidthEditId, L"6");
            SetDlgItemTextW(dialog, ResizeImageProcessDialog::kHeightEditId, L"2");
            SendMessageW(GetDlgItem(dialog, 1293), BM_CLICK, 0, 0);
            DialogScript::Click(dialog, IDOK);
        });
        ASSERT_EQ(resize.BatchPrepare(nullptr), 1);
        EXPECT_EQ(offered, (std::vector<unsigned> {512, 512}));
        // Widths on both sides of 6 show that the offset is worked out anew per document: 6 - 4 =
        // 2 leaves a margin, 6 - 9 = -3 cuts the first three columns.
        for (int size : {4, 9}) {
            SCOPED_TRACE(size);
            MakeDocument(size, 3, VMRect(0, 0, 2, 2));
            document.offscreen = 1;
            const DocumentPixels before = PixelsOf(document);
            EXPECT_TRUE(resize.ExecuteBatch(&document));
            ASSERT_EQ(document.width, 6);
            ASSERT_EQ(document.height, 2);
            for (int i = 0; i < 2; i++)
                ExpectMoved(before, i, [size](int x, int y) { return std::make_pair(x + size - 6, y + 1); });
            document.ClearDocument();
        }
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(resize.BatchDispose());
        // Both scripts alive at this point answer with Cancel, so the result does not depend on
        // which of them takes the window. The count was checked before this extra dialog.
        DialogScript cancel(L"サイズ変更", [](HWND, HWND dialog) { DialogScript::Click(dialog, IDCANCEL); });
        EXPECT_EQ(resize.BatchPrepare(nullptr), -1);
    }

    TrimImageProcess trim(32944);
    int shown = 0;
    std::vector<unsigned> offered;
    DialogScript script(L"切り抜き", [&](DialogScript& s) {
        if (shown++ > 0) {
            s.Cancel();
            return;
        }
        for (int id : {TrimImageProcessDialog::kLeftEditId, TrimImageProcessDialog::kTopEditId,
                       TrimImageProcessDialog::kRightEditId, TrimImageProcessDialog::kBottomEditId})
            offered.push_back(GetDlgItemInt(s.Dialog(), id, nullptr, FALSE));
        // 8191 is the last column of the 8192 wide canvas. Reading it back shows that the field is
        // not held to the 511 it started with.
        s.SetText(TrimImageProcessDialog::kRightEditId, "8191");
        offered.push_back(GetDlgItemInt(s.Dialog(), TrimImageProcessDialog::kRightEditId, nullptr, FALSE));
        // Top stays at the offered 0, so the rectangle is columns 1 to 2 and rows 0 to 1, giving
        // the 2 x 2 result.
        s.SetText(TrimImageProcessDialog::kLeftEditId, "1");
        s.SetText(TrimImageProcessDialog::kRightEditId, "2");
        s.SetText(TrimImageProcessDialog::kBottomEditId, "1");
        s.Ok();
    });
    ASSERT_EQ(trim.BatchPrepare(nullptr), 1);
    EXPECT_EQ(offered, (std::vector<unsigned> {0, 0, 511, 511, 8191}));
    MakeDocument(4, 3, VMRect(1, 0, 3, 2));
    document.offscreen = 1;
    const DocumentPixels before = PixelsOf(document);
    EXPECT_TRUE(trim.ExecuteBatch(&document));
    ASSERT_EQ(document.width, 2);
    ASSERT_EQ(document.height, 2);
    for (int i = 0; i < 2; i++)
        ExpectMoved(before, i, [](int x, int y) { return std::make_pair(x + 1, y); });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(trim.BatchDispose());
    DialogScript cancel(L"切り抜き", [](DialogScript& s) { s.Cancel(); });
    EXPECT_EQ(trim.BatchPrepare(nullptr), -1);
}

} // namespace
