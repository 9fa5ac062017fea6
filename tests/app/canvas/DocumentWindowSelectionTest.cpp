/*
 * Checks how a document window keeps its selection: a mask of one byte per canvas pixel, with a
 * count and inclusive bounds that must agree with it. Tests put bytes into a separate work plane
 * and let ApplyWorkMask merge them into the selection, or run the selection commands that also
 * record history, and then recount the mask independently. Shrinking and expanding are compared
 * byte for byte with PlainResize, a slow reference that searches every border pixel. The fixture
 * gives each test its own document and makes it the active one while the test runs.
 */
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectDraw.h"

namespace {

using Mask = std::vector<uint8_t>;

class SelectionTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        main.activeDocument = &document;
    }
    // The order matters: the active pointer is cleared before the document is deleted, so it never
    // dangles, and the document goes while the base fixture is still up.
    void TearDown() override
    {
        main.activeDocument = nullptr;
        delete &document;
        AppTest::TearDown();
    }
    // ASSERT_TRUE returns from the enclosing function on failure, so this helper has to be void.
    void Canvas(int w, int h) { ASSERT_TRUE(GiveImage(document, w, h)); }

    // The one check of the selection's bookkeeping: the count is the number of non-zero bytes and the
    // bounds their tight inclusive rectangle, (0, 0, -1, -1) when there are none.
    void ExpectConsistent()
    {
        // Left and top start one past the last column and row, right and bottom at -1, so the
        // first selected pixel replaces all four.
        int count = 0, left = document.width, top = document.height, right = -1, bottom = -1;
        for (int y = 0; y < document.height; y++) {
            for (int x = 0; x < document.width; x++) {
                // Any non-zero byte counts as selected, so a feathered value of 1 weighs as much
                // here as 255.
                if (!document.selectionMask[y * document.width + x])
                    continue;
                count++;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(document.selectedCount, count);
        // Only left and top need resetting, since right and bottom are still -1 when no pixel was
        // found.
        if (count == 0) {
            left = 0, top = 0;
        }
        const VMRect& b = document.selectionBounds;
        EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{left, top, right, bottom}));
    }
    Mask Selection() const
    {
        return Mask(document.selectionMask, document.selectionMask + document.width * document.height);
    }
    // The work plane starts maskPlaneSize bytes after the selection and uses the same row stride,
    // the canvas width. ApplyWorkMask takes its input from here.
    uint8_t* Work() { return document.selectionMask + document.maskPlaneSize; }
    // Shrinks or expands the bytes as the selection and checks the result against the plain steps;
    // returns the plain steps' bytes.
    Mask ExpectResizeLikePlain(const Mask& m, int a, bool expand);
    // Writes the bytes as the selection through a replace, as a selection tool would.
    void SetSelection(const Mask& bytes)
    {
        // The vector must hold exactly width * height bytes, since its own size sets how much is
        // copied.
        std::memcpy(Work(), bytes.data(), bytes.size());
        // Mode 0 over the whole canvas replaces whatever was selected before, and this path adds
        // no history entry, so tests can set up a selection and still expect an empty history.
        ASSERT_EQ(document.ApplyWorkMask(VMRect(0, 0, document.width, document.height), 0, 0, nullptr), 0);
        ExpectConsistent();
    }
    // Right and bottom are exclusive here, unlike selectionBounds: (2, 2, 5, 5) selects nine
    // pixels and gives the bounds (2, 2, 4, 4).
    void SetRect(const VMRect& r, uint8_t value)
    {
        Mask m(document.width * document.height, 0);
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                m[y * document.width + x] = value;
        SetSelection(m);
    }
    // Reads entry 0 and its first redo step, or returns null when either is absent. The cast is
    // unchecked, so call it only after a command whose redo step is a CommandDocumentHistoryProc.
    // The pointer refers into the history, so read it before clearing that.
    const CommandDocumentHistoryProc* NewestRedo()
    {
        if (document.history.GetCount() == 0)
            return nullptr;
        KRHistoryData* entry = document.history.GetEntry(0);
        return entry->redoSteps.GetCount() ? static_cast<CommandDocumentHistoryProc*>(entry->redoSteps[0]) : nullptr;
    }
    uint8_t At(int x, int y) const { return document.selectionMask[y * document.width + x]; }

    // Allocated when the fixture is constructed, before SetUp runs, and freed by hand in TearDown;
    // the reference itself owns nothing.
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(SelectionTest, SelectAllOnOnePixelCanvas)
{
    Canvas(1, 1);
    EXPECT_EQ(document.SelectAll(false), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 1);
    EXPECT_EQ(document.selectionBounds.right, 0);
    EXPECT_EQ(At(0, 0), 255);
}

// Merges one work pixel into a two-pixel selection. Mode 0 replaces, 1 adds and stops at 255 (100
// + 200), 2 subtracts and stops at 0 (100 - 200). Another mode still returns 0 but leaves the mask
// as it was.
TEST_F(SelectionTest, CombineModes)
{
    struct Row {
        const char* name;
        uint8_t before, work;
        int mode;
        uint8_t after;
        int count;
    };
    const Row rows[] = {
        {"add saturates", 100, 200, 1, 255, 2},
        {"subtract to zero", 100, 200, 2, 0, 1},
        {"subtract keeps rest", 200, 100, 2, 100, 2},
        {"replace with zeros", 100, 0, 0, 0, 0},
        {"replace", 100, 37, 0, 37, 1},
        {"unknown mode", 100, 200, 5, 100, 2},
    };
    Canvas(6, 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mask m(30, 0);
        m[1 * 6 + 1] = row.before;
        // This second pixel lies outside the source rectangle, so it shows what a mode does
        // elsewhere: add and subtract keep it in the count, while a replace clears it.
        m[3 * 6 + 4] = 90;
        SetSelection(m);
        std::memset(Work(), 0, 30);
        Work()[1 * 6 + 1] = row.work;
        // The source rectangle is the written pixel only; a replace still clears everything else.
        EXPECT_EQ(document.ApplyWorkMask(VMRect(1, 1, 2, 2), 0, row.mode, nullptr), 0);
        ExpectConsistent();
        EXPECT_EQ(At(1, 1), row.after);
        EXPECT_EQ(document.selectedCount, row.count);
    }
}

TEST_F(SelectionTest, FeatherZeroCopiesWorkMaskOnlyInsideSource)
{
    Canvas(7, 6);
    Mask m(42);
    // 53 is odd, so the 42 bytes all differ, and a copy shifted by a row or a column could not
    // pass unnoticed.
    for (size_t i = 0; i < m.size(); i++)
        m[i] = static_cast<uint8_t>(i * 53 % 256);
    std::memcpy(Work(), m.data(), m.size());
    EXPECT_EQ(document.ApplyWorkMask(VMRect(2, 1, 6, 5), 0, 0, nullptr), 0);
    ExpectConsistent();
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(At(x, y), (x >= 2 && x < 6 && y >= 1 && y < 5) ? m[y * 7 + x] : 0) << x << "," << y;
}

// Feathers a single full pixel, so the output shows the blur weights directly and spreads past the
// one-pixel source rectangle.
TEST_F(SelectionTest, FeatherSoftDisc)
{
    Canvas(9, 9);
    struct Row {
        int feather;
        std::vector<int> expected; // the 5 x 5 around (4, 4)
    };
    // With feather 1 the numbers fit a weight of 1 for the centre and its four neighbours and 2/3
    // for the corners: the total is 7.667, 255 / 7.667 = 33.26 gives 33, and two thirds of that
    // gives 22. With feather 2 they fit nine equal weights, 255 / 9 = 28.33, cut to 28.
    const Row rows[] = {
        {1, {0, 0, 0, 0, 0, 0, 22, 33, 22, 0, 0, 33, 33, 33, 0, 0, 22, 33, 22, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0, 0, 28, 28, 28, 0, 0, 28, 28, 28, 0, 0, 28, 28, 28, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.feather);
        document.ClearSelectionMask(false);
        Work()[4 * 9 + 4] = 255;
        EXPECT_EQ(document.ApplyWorkMask(VMRect(4, 4, 5, 5), row.feather, 0, nullptr), 0);
        ExpectConsistent();
        std::vector<int> got;
        for (int y = 2; y < 7; y++)
            for (int x = 2; x < 7; x++)
                got.push_back(At(x, y));
        EXPECT_EQ(got, row.expected);
        EXPECT_EQ(document.selectedCount, 9);
    }
}

// The feather reaches further than the canvas is wide, so sampling runs past every edge. All 16
// pixels must still end up selected and nothing may be counted outside.
TEST_F(SelectionTest, FeatherAtCanvasCornerStaysOnCanvas)
{
    Canvas(4, 4);
    std::memset(Work(), 255, 16);
    EXPECT_EQ(document.ApplyWorkMask(VMRect(0, 0, 4, 4), 5, 1, nullptr), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 16);
    EXPECT_LT(At(0, 0), At(1, 1)); // the corner sees the zero samples beyond the source
}

// With nothing selected, invert and deselect succeed without a history entry, while blur, shrink
// and expand each add one although the mask stays empty. Hence the count goes from 0 to 1 and then
// to 3.
TEST_F(SelectionTest, NothingSelectedInvertAndDeselectRecordNothingBlurStillSteps)
{
    Canvas(5, 5);
    EXPECT_EQ(document.InvertSelection(false), 0);
    EXPECT_EQ(document.Deselect(false), 0);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(document.BlurSelection(3, false), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 0);
    EXPECT_EQ(document.history.GetCount(), 1);
    // Both commands share one signature, so a single loop can call them through member function
    // pointers.
    for (auto command : {&DocumentWindow::ShrinkSelection, &DocumentWindow::ExpandSelection}) {
        EXPECT_EQ((document.*command)(2, false), 0);
        ExpectConsistent();
    }
    EXPECT_EQ(document.history.GetCount(), 3);
}

TEST_F(SelectionTest, InvertFullCanvasEmpties)
{
    Canvas(5, 4);
    ASSERT_EQ(document.SelectAll(false), 0);
    EXPECT_EQ(document.InvertSelection(false), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 0);
    EXPECT_EQ(document.selectionBounds.right, -1);
}

// Inverting turns byte v into 255 - v, so the soft pixel 100 becomes 155 and stays selected, and
// all 30 pixels count. Only a byte of 255 drops out.
TEST_F(SelectionTest, InvertMaskWidensBoundsFromEmpty)
{
    Canvas(6, 5);
    SetRect(VMRect(2, 2, 3, 3), 100);
    document.InvertSelectionMask(nullptr);
    ExpectConsistent();
    EXPECT_EQ(At(2, 2), 155);
    EXPECT_EQ(document.selectedCount, 30);
    document.ClearSelectionMask(false);
    document.InvertSelectionMask(nullptr); // from an empty selection the recount must still scan
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 30);
    // The rectangle is half-open, two columns by three rows, so six full pixels go to 0 and 30 - 6
    // = 24 remain.
    const VMRect part(1, 1, 3, 4);
    document.InvertSelectionMask(&part);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 24);
}

// Every command: its redo record, undo to the exact old bytes, redo to the exact new ones, and no "*".
TEST_F(SelectionTest, CommandsRecordUndoAndRedo)
{
    Canvas(16, 12);
    PushLayer(document, VMRect(3, 2, 9, 7), 0x80FF0000);
    struct Row {
        const char* name;
        int (*run)(DocumentWindow&);
        int command;
        int64_t a, b, c;
    };
    // The columns a, b and c are the values the redo step must store: the arguments of the call in
    // order, without the trailing flag, and 0 where a command has fewer.
    const Row rows[] = {
        {"select all", [](DocumentWindow& d) { return d.SelectAll(false); }, 32814, 0, 0, 0},
        {"deselect", [](DocumentWindow& d) { return d.Deselect(false); }, 32817, 0, 0, 0},
        {"invert", [](DocumentWindow& d) { return d.InvertSelection(false); }, 32818, 0, 0, 0},
        {"blur", [](DocumentWindow& d) { return d.BlurSelection(3, false); }, 32819, 3, 0, 0},
        {"by opacity", [](DocumentWindow& d) { return d.SelectByLayerOpacity(0, -1, 1, false); }, 32874, 0, -1, 1},
        {"shrink", [](DocumentWindow& d) { return d.ShrinkSelection(1, false); }, 33012, 1, 0, 0},
        {"expand", [](DocumentWindow& d) { return d.ExpandSelection(2, false); }, 33014, 2, 0, 0},
    };
    // Starting each row from an empty history leaves the command's own entry as the only one,
    // which is what NewestRedo then reads.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.history.Clear();
        Mask m(16 * 12, 0);
        // The selection has a soft left column of 90 and stays clear of the canvas edges, so each
        // command has something to change. The layer begins at x = 3, left of the selection, so
        // adding its opacity changes the mask too.
        for (int y = 4; y < 10; y++)
            for (int x = 6; x < 14; x++)
                m[y * 16 + x] = static_cast<uint8_t>(x == 6 ? 90 : 255);
        SetSelection(m);
        const Mask before = Selection();
        ASSERT_EQ(row.run(document), 0);
        ExpectConsistent();
        const Mask after = Selection();
        EXPECT_NE(after, before);
        const CommandDocumentHistoryProc* redo = NewestRedo();
        ASSERT_NE(redo, nullptr);
        EXPECT_EQ(redo->command, row.command);
        EXPECT_EQ((std::vector<int64_t>{redo->a, redo->b, redo->c}), (std::vector<int64_t>{row.a, row.b, row.c}));
        document.Undo();
        ExpectConsistent();
        EXPECT_EQ(Selection(), before);
        document.Redo(false);
        ExpectConsistent();
        EXPECT_EQ(Selection(), after);
        EXPECT_EQ(document.modified, 0);
        const KRString title = document.GetWindowTitleText();
        // GetData may give null, and building a std::string from a null pointer is undefined,
        // hence the fallback to an empty literal.
        EXPECT_EQ(std::string(title.GetData() ? title.GetData() : "").find('*'), std::string::npos);
    }
}

TEST_F(SelectionTest, SelectByOpacityRoundsSixteenBitAlpha)
{
    Canvas(8, 6);
    auto* layer = PushLayer(document, VMRect(1, 1, 7, 5), 0xFF102030);
    const uint16_t alphas[] = {0, 127, 128, 0x80C0, 0xFF7F, 0xFFFF};
    // GetPixel is given canvas coordinates, the same ones At uses below, although the layer starts
    // at (1, 1). It returns a const pointer, so the cast is needed to write the alpha.
    for (int i = 0; i < 6; i++)
        const_cast<KRPixel64*>(layer->GetPixel(1 + i, 2))->a = alphas[i];
    EXPECT_EQ(document.SelectByLayerOpacity(-1, -1, 0, false), 0);
    ExpectConsistent();
    // Adding 127 before dropping the low byte rounds to the nearest, with an exact half going
    // down: 128 + 127 = 255 gives 0, while 0x80C0 + 127 = 33087 gives 129.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(At(1 + i, 2), ((alphas[i] + 127) >> 8) & 0xFF) << i;
    EXPECT_EQ(At(1, 1), 255);
    EXPECT_EQ(At(0, 1), 0);
    // There is only one layer, so index 1 is refused, while -1 above was accepted and reached that
    // layer. The refused calls add no history, which leaves the single entry checked below.
    EXPECT_EQ(document.SelectByLayerOpacity(1, -1, 0, false), -1);
    EXPECT_EQ(document.SelectByLayerOpacity(0, 0, 0, false), -1); // a raster layer has no sub-layers
    EXPECT_EQ(document.history.GetCount(), 1);
}

// A layer with an empty rectangle clears the selection even in add mode. The step is then recorded
// as the deselect command, 32817, and not as 32874, the one for selecting by opacity.
TEST_F(SelectionTest, SelectByOpacityOfEmptyLayerDeselects)
{
    Canvas(8, 6);
    PushLayer(document, VMRect(), 0);
    EXPECT_EQ(document.SelectByLayerOpacity(0, -1, 1, false), 0);
    EXPECT_EQ(document.history.GetCount(), 0); // nothing was selected: nothing to record
    SetRect(VMRect(2, 2, 5, 5), 255);
    EXPECT_EQ(document.SelectByLayerOpacity(0, -1, 1, false), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 0);
    ASSERT_NE(NewestRedo(), nullptr);
    EXPECT_EQ(NewestRedo()->command, 32817);
}

TEST_F(SelectionTest, HeapTooFullForOldMaskChangesNothing)
{
    Canvas(10, 10);
    SetRect(VMRect(2, 2, 8, 8), 200);
    const Mask before = Selection();
    // The selection must be set up before this, because from here on the commands cannot get
    // memory for the old mask. They have to return 2 before touching the mask, its bookkeeping or
    // the history.
    LimitHeapTo(0);
    struct Row {
        const char* name;
        int (*run)(DocumentWindow&);
    };
    const Row rows[] = {
        {"select all", [](DocumentWindow& d) { return d.SelectAll(false); }},
        {"deselect", [](DocumentWindow& d) { return d.Deselect(false); }},
        {"invert", [](DocumentWindow& d) { return d.InvertSelection(false); }},
        {"blur", [](DocumentWindow& d) { return d.BlurSelection(2, false); }},
        {"shrink", [](DocumentWindow& d) { return d.ShrinkSelection(1, false); }},
        {"expand", [](DocumentWindow& d) { return d.ExpandSelection(1, false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(document), 2);
        ExpectConsistent();
        EXPECT_EQ(Selection(), before);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

TEST_F(SelectionTest, EveryCommandRefusedWhileToolRuns)
{
    Canvas(6, 6);
    PushLayer(document, VMRect(0, 0, 3, 3), 0xFF000000);
    SetRect(VMRect(1, 1, 4, 4), 255);
    // While toolMode is 3 every command below must return -1 and change nothing; -1 is put back
    // before the state is checked.
    document.toolMode = 3;
    EXPECT_EQ(document.SelectAll(false), -1);
    EXPECT_EQ(document.Deselect(false), -1);
    EXPECT_EQ(document.InvertSelection(false), -1);
    EXPECT_EQ(document.BlurSelection(2, false), -1);
    EXPECT_EQ(document.ShrinkSelection(1, false), -1);
    EXPECT_EQ(document.ExpandSelection(1, false), -1);
    EXPECT_EQ(document.SelectByLayerOpacity(0, -1, 0, false), -1);
    document.toolMode = -1;
    EXPECT_EQ(document.selectedCount, 9);
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(SelectionTest, OutlineAreaWidensBelowFullZoom)
{
    Canvas(40, 30);
    VMRect r;
    document.GetSelectionOutlineRect(r);
    EXPECT_FALSE(r.IsSet());
    SetRect(VMRect(10, 8, 21, 15), 255); // inclusive bounds (10, 8, 20, 14)
    // Zoom in percent, then the extra margin. At 100 and above the outline reaches one pixel past
    // the selection, giving (9, 7, 22, 16) with exclusive right and bottom. The smaller zooms fit
    // 200 / zoom - 1 extra pixels: 50 gives 3, so the area is (6, 4, 25, 19).
    const int rows[][2] = {{100, 0}, {200, 0}, {50, 3}, {25, 7}, {10, 19}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        document.zoom = row[0];
        document.GetSelectionOutlineRect(r);
        const int e = row[1];
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{9 - e, 7 - e, 22 + e, 16 + e}));
    }
    document.zoom = 100;
    // Horizontally 0..5 is joined with the outline's 9..22 to give 0..22. Vertically top 20 lies
    // below bottom 19, so the old values are dropped for 7..16.
    VMRect wide(0, 20, 5, 19); // unset vertically: that axis takes the outline's range
    document.AddSelectionOutlineBounds(wide);
    EXPECT_EQ((std::vector<int>{wide.left, wide.top, wide.right, wide.bottom}), (std::vector<int>{0, 7, 22, 16}));
}

// The saved block sticks out by one column on the left and one row at the bottom. Bytes 1, 4 and 7
// fall off with the column and 7, 8 and 9 with the row, leaving 2, 3 over 5, 6. Each row must
// still advance by the block's own width of 3, not by the width that was kept.
TEST_F(SelectionTest, SetSelectionMaskCutsToCanvasKeepingRowsAligned)
{
    Canvas(5, 4);
    const uint8_t saved[] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // 3 x 3 at (-1, 2)
    document.SetSelectionMask(saved, VMRect(-1, 2, 2, 5), true);
    ExpectConsistent();
    EXPECT_EQ(At(0, 2), 2);
    EXPECT_EQ(At(1, 2), 3);
    EXPECT_EQ(At(0, 3), 5);
    EXPECT_EQ(document.selectedCount, 4);
    // Right lies left of left, so the rectangle is unset and the restore must leave an empty
    // selection.
    document.SetSelectionMask(saved, VMRect(0, 0, -1, 3), true);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 0);
}

// The shrink and expand steps written plainly: the nearest border pixel by searching them all, and
// every window sample weighed on its own.
Mask PlainResize(const Mask& m, int w, int h, int a, bool expand)
{
    int L = w, T = h, R = -1, B = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (m[y * w + x])
                L = std::min(L, x), R = std::max(R, x), T = std::min(T, y), B = std::max(B, y);
    if (R < 0 || a < 1)
        return m;
    // L to B are inclusive, AL to AB half-open. Shrinking stays within the old bounds; expanding
    // grows them by a and clips them to the canvas.
    int AL = L, AT = T, AR = R + 1, AB = B + 1;
    if (expand)
        AL = std::max(L - a, 0), AT = std::max(T - a, 0), AR = std::min(R + 1 + a, w), AB = std::min(B + 1 + a, h);
    // About 23170, far beyond any distance on these canvases. It marks selected pixels still to be
    // measured, and its negative marks those outside.
    const double farAway = std::sqrt(536870912.0);
    // The offset puts the limits near zero. When expanding by 2 the border has depth 3, so a pixel
    // two steps outside has depth 1 and one three steps away is not reached.
    const double g = expand ? a + 1 : a - 1;
    std::vector<double> D(w * h, -farAway);
    std::vector<int> border;
    auto sel = [&](int x, int y) { return m[y * w + x] != 0; };
    for (int y = AT; y < AB; y++) {
        for (int x = AL; x < AR; x++) {
            if (!sel(x, y) || x < L || x > R || y < T || y > B)
                continue;
            // A pixel is inner only with four selected neighbours and off the bounding box edge.
            // The box tests come first, so the neighbour reads stay on the canvas, and they also
            // make pixels at the canvas edge border pixels.
            const bool inner = x > L && x < R && y > T && y < B && sel(x - 1, y) && sel(x + 1, y) && sel(x, y - 1) &&
                               sel(x, y + 1);
            D[y * w + x] = inner ? farAway : g;
            if (!inner)
                border.push_back(y * w + x);
        }
    }
    for (int y = AT; y < AB; y++) {
        for (int x = AL; x < AR; x++) {
            double& v = D[y * w + x];
            // Only inner pixels are above g here. The topmost selected row always supplies a
            // border pixel, so best is found and is not -1 at the square root.
            if (v > g) {
                long long best = -1;
                for (int b : border) {
                    const long long dx = b % w - x, dy = b / w - y;
                    if (best < 0 || dx * dx + dy * dy < best)
                        best = dx * dx + dy * dy;
                }
                v = g + std::sqrt(static_cast<double>(best));
            } else if (expand && v < g) {
                for (int b : border) {
                    const int dx = b % w - x, dy = b / w - y, F = dx * dx + dy * dy;
                    // Keeps the nearest border pixel, as the largest g minus distance. The limit
                    // is below a + 1, not a, so for a = 2 the diagonal with F = 8 still counts, at
                    // depth 3 - 2.83 = 0.17.
                    if (std::abs(dx) <= a && std::abs(dy) <= a && F < (a + 1) * (a + 1))
                        v = std::max(v, g - std::sqrt(static_cast<double>(F)));
                }
            }
        }
    }
    Mask out(w * h, 0);
    for (int py = AT; py < AB; py++) {
        for (int px = AL; px < AR; px++) {
            const double V = D[py * w + px];
            // When expanding, a pixel no border reached still has a negative depth. When
            // shrinking, this drops the outside and the border itself; pixels that are too shallow
            // fail later, when no sample qualifies.
            if (expand ? V < 1e-6 : V <= g)
                continue;
            double value = 0, weight = 0;
            for (int qy = std::max(py - a, AT); qy <= std::min(py + a, AB - 1); qy++) {
                for (int qx = std::max(px - a, AL); qx <= std::min(px + a, AR - 1); qx++) {
                    const int I = (qx - px) * (qx - px) + (qy - py) * (qy - py);
                    if (I >= (a + 1) * (a + 1))
                        continue;
                    // Full weight within radius a, then a linear fall in squared distance down to
                    // 0 at a + 1. For a = 2, I = 5 weighs 0.8 and I = 8 weighs 0.2.
                    const double ring = I <= a * a ? 1.0
                                                   : static_cast<double>((a + 1) * (a + 1) - I) /
                                                         static_cast<double>((a + 1) * (a + 1) - a * a);
                    const double J = D[qy * w + qx];
                    double weightHere;
                    if (expand) {
                        // J < g leaves out unselected samples, and the upper limit those more than
                        // about a steps deeper than this pixel.
                        if (J < g || J >= V + a + 1)
                            continue;
                        // Samples shallower than V + a count less. For a = 2, a pixel just outside
                        // has V = 2, so a border sample with J = 3 weighs ((3 - 2) / 2) squared =
                        // 0.25 and one a step further in weighs 1.
                        const double k = J >= V + a ? 1.0 : ((J - a) / V) * ((J - a) / V);
                        weightHere = k * ring;
                    } else {
                        // Accepts samples about a steps nearer the border. For a = 2 and g = 1, a
                        // pixel one step in has V = 2 and needs J below 1, which no selected pixel
                        // has, so it vanishes. Two steps in, V = 3 accepts the border's J = 1 and
                        // the pixel survives.
                        if (J < V - a - 0.5 || J >= V - a + 1)
                            continue;
                        weightHere = ring;
                    }
                    value += m[qy * w + qx] * weightHere;
                    weight += weightHere;
                }
            }
            // No accepted sample means the pixel stays 0, and the test also prevents a division by
            // zero. The 1e-7 keeps an average that should be whole from being truncated one too
            // low by rounding error.
            if (weight > 1e-6)
                out[py * w + px] = static_cast<uint8_t>(std::min(value / weight + 1e-7, 255.0));
        }
    }
    return out;
}

Mask SelectionTest::ExpectResizeLikePlain(const Mask& m, int a, bool expand)
{
    SetSelection(m);
    const Mask expected = PlainResize(m, document.width, document.height, a, expand);
    // Calls the mask functions directly instead of the commands, so these many comparisons go past
    // the history.
    EXPECT_EQ(expand ? document.ExpandSelectionMask(a) : document.ShrinkSelectionMask(a), 0);
    ExpectConsistent();
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both vectors.
    EXPECT_TRUE(Selection() == expected);
    return expected;
}

TEST_F(SelectionTest, ShrinkAndExpandMatchPlainStepsOnRandomSoftMasks)
{
    const int w = 44, h = 37;
    Canvas(w, h);
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps, so the fixed seed gives the same sequence on every run. Adding or
    // reordering calls to next changes every later mask.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int softResults = 0; // the comparison means little unless soft bytes come out
    for (int round = 0; round < 12; round++) {
        // A soft-edged ellipse with holes and stray soft pixels, sometimes cut by the canvas edge.
        Mask m(w * h, 0);
        const double cx = 8 + next() % 28, cy = 8 + next() % 21, rx = 5 + next() % 14, ry = 4 + next() % 12;
        const double soft = 1 + next() % 5;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const double e = std::sqrt(((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry));
                // Approximate depth inside the ellipse in units of the soft edge's width. With a
                // smaller radius of 6, soft = 3 and e = 0.75 it is 0.25 * 6 / 3 = 0.5, which gives
                // the byte 127.
                const double inside = (1.0 - e) * std::min(rx, ry) / soft;
                int v = inside >= 1 ? 255 : inside <= 0 ? 0 : static_cast<int>(inside * 255);
                // About one pixel in 23 is overwritten, and a third of those become holes, which
                // creates border pixels deep inside the shape.
                if (next() % 23 == 0)
                    v = next() % 3 == 0 ? 0 : static_cast<int>(next() % 256);
                m[y * w + x] = static_cast<uint8_t>(v);
            }
        }
        for (int a : {1, 2, 3, 5}) {
            for (bool expand : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " amount " << a << (expand ? " expand" : " shrink"));
                const Mask expected = ExpectResizeLikePlain(m, a, expand);
                softResults += static_cast<int>(std::count_if(expected.begin(), expected.end(),
                                                              [](uint8_t v) { return v != 0 && v != 255; }));
            }
        }
    }
    EXPECT_GT(softResults, 1000);
}

// Hard blobs (rectangles and discs, some cut by the canvas edges, some with holes), a few soft pixels
// in every other round, and the whole canvas: the paths taken among hard bytes and the amounts that
// reach past every edge give the plain steps' bytes too.
TEST_F(SelectionTest, ShrinkAndExpandMatchPlainStepsOnHardBlobsAtCanvasEdges)
{
    const int w = 57, h = 29;
    Canvas(w, h);
    uint32_t seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 10; round++) {
        Mask m(w * h, round == 9 ? 255 : 0);
        // Rounds 0 to 8 draw one to four blobs, so the hole appears only in rounds 3 and 7; round
        // 9 skips the loop and keeps the full canvas.
        for (int blob = 0; round < 9 && blob < 1 + round % 4; blob++) {
            const int cx = next() % w, cy = next() % h, rx = 2 + next() % 20, ry = 2 + next() % 12;
            const uint8_t v = blob == 3 ? 0 : 255; // the fourth blob cuts a hole
            const bool disc = next() % 2 == 0;
            for (int y = std::max(cy - ry, 0); y <= std::min(cy + ry, h - 1); y++)
                for (int x = std::max(cx - rx, 0); x <= std::min(cx + rx, w - 1); x++)
                    if (!disc || (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry)
                        m[y * w + x] = v;
        }
        for (int i = 0; round % 2 == 1 && i < 6; i++)
            m[next() % (w * h)] = static_cast<uint8_t>(1 + next() % 254);
        // A hole can wipe out everything drawn before it, so one pixel is put back to keep the
        // mask from being empty.
        if (std::count(m.begin(), m.end(), 0) == w * h)
            m[next() % (w * h)] = 255;
        // On 29 rows no pixel is more than 14 steps from the top or bottom, so shrinking by 16
        // always leaves nothing, while expanding by 16 is clipped at the canvas edges.
        for (int a : {1, 2, 4, 9, 16}) {
            for (bool expand : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " amount " << a << (expand ? " expand" : " shrink"));
                ExpectResizeLikePlain(m, a, expand);
            }
        }
    }
}

TEST_F(SelectionTest, ShrinkSquares)
{
    Canvas(12, 12);
    for (int a : {1, 2}) {
        SCOPED_TRACE(a);
        SetRect(VMRect(2, 2, 10, 10), 255);
        EXPECT_EQ(document.ShrinkSelection(a, false), 0);
        ExpectConsistent();
        // Each side loses a pixels: the square 2..9 becomes 3..8 for a = 1 and 4..7 for a = 2.
        const VMRect inner(2 + a, 2 + a, 10 - a, 10 - a);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++)
                EXPECT_EQ(At(x, y), (x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom) ? 255 : 0);
    }
    Mask m(144, 0);
    for (int y = 2; y < 10; y++)
        for (int x = 2; x < 10; x++)
            m[y * 12 + x] = x == 2 ? 128 : 255;
    SetSelection(m);
    EXPECT_EQ(document.ShrinkSelectionMask(1), 0);
    ExpectConsistent();
    // Each new edge pixel takes its value from the old edge beside it, 128 on the left and 255
    // elsewhere. Rows 3 and 8 are left out because their windows also reach the full top or bottom
    // edge and mix the two values.
    for (int y = 4; y < 8; y++)
        EXPECT_EQ(At(3, y), 128) << y;
    for (int y = 4; y < 8; y++)
        EXPECT_EQ(At(8, y), 255) << y;
    EXPECT_EQ(At(5, 3), 255);
    EXPECT_EQ(At(5, 8), 255);
    // At most 2a thick everywhere: nothing is left.
    SetRect(VMRect(1, 3, 11, 7), 255);
    EXPECT_EQ(document.ShrinkSelectionMask(2), 0);
    ExpectConsistent();
    EXPECT_EQ(document.selectedCount, 0);
}

TEST_F(SelectionTest, ExpandOnePixel)
{
    Canvas(11, 11);
    for (int a : {1, 2}) {
        SCOPED_TRACE(a);
        SetRect(VMRect(5, 5, 6, 6), 255);
        EXPECT_EQ(document.ExpandSelection(a, false), 0);
        ExpectConsistent();
        // A full square results only because the amounts are small: the corner's squared distance
        // 2a² must stay below (a + 1)², which holds for 2 (8 < 9) but not for 3 (18 > 16).
        EXPECT_EQ(document.selectedCount, (2 * a + 1) * (2 * a + 1));
        EXPECT_EQ(At(5 - a, 5 - a), 255);
        EXPECT_EQ(At(5 + a, 5 + a), 255);
    }
    SetRect(VMRect(5, 5, 6, 6), 255);
    const Mask before = Selection();
    // Drops the entries of the two expansions above, so that the final count covers only the calls
    // below.
    document.history.Clear();
    // Amounts below 1 leave the mask as it is, yet both calls succeed and each still records a
    // step.
    EXPECT_EQ(document.ExpandSelection(0, false), 0);
    EXPECT_EQ(document.ShrinkSelection(-3, false), 0);
    EXPECT_EQ(Selection(), before);
    EXPECT_EQ(document.history.GetCount(), 2);
}

} // namespace
