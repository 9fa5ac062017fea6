/*
 * Follows the text tool from the press on the canvas to the pixels and history entry left by the
 * commit. TextToolTest puts a TextDocument into a real MDI frame: TextToolDown opens the editor on
 * a text, Type feeds characters to the editor's hook, and CommitTextEdit draws the result into the
 * layer and closes the history entry. TextRequestTest needs no editor and sends requests straight
 * to OnImeRequest. Colours and fonts come from the fixture's colour window and tool bar, so a test
 * sets those before it types.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectText.h"
#include "app/shell/MainHeap.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"
#include "tests/foundation/ui/FontApiTestSupport.h"

namespace {

// The layer commands are other issues' work: this document inserts, deletes and selects layers the
// plain way the text tool relies on.
class TextDocument : public DocumentWindow {
public:
    TextDocument() : DocumentWindow(GetModuleHandleW(nullptr)) {}
    // An index equal to the count is valid and appends. The list takes its own reference, which
    // DeleteLayer gives back, and the new layer becomes current. The two flags are ignored.
    int InsertLayer(int index, LayerObject* layer, bool, bool) override
    {
        if (!layer || index < 0 || index > layers.GetCount())
            return -1;
        layer->AddRef();
        layers.InsertAt(index, layer);
        currentLayer = index;
        return 0;
    }
    int DeleteLayer(int index, bool, int select, bool) override
    {
        if (index < 0 || index >= layers.GetCount())
            return -1;
        // Fetched before the entry is removed, because the slot is gone afterwards. Releasing
        // comes last, as it may destroy the layer.
        LayerObject* layer = layers[index];
        layers.RemoveAt(index, 1);
        layer->Release();
        // Taken as given, without a range check: the caller has to name a layer that is valid
        // after the removal.
        currentLayer = select;
        return 0;
    }
    int SelectLayer(int index, int, int, int) override
    {
        currentLayer = index;
        return 0;
    }
    // Only notes the call instead of redrawing, so a test can count how often an edit refreshes
    // the path layer.
    void UpdatePathLayerRect(int layer, const VMRect&) override { pathLayerUpdates.push_back(layer); }
    std::vector<int> pathLayerUpdates;
};

// Visits only the tiles the layer has, so a layer without tiles gives false. One pixel that is not
// fully transparent is enough.
bool HasPixels(LayerObjectDraw* layer)
{
    for (int i = 0; i < layer->GetTileCount(); i++) {
        ImageBlock* tile = layer->GetTile(i);
        for (int y = tile->rect.top; y < tile->rect.bottom; y++)
            for (int x = tile->rect.left; x < tile->rect.right; x++)
                if (layer->GetPixel(x, y) && layer->GetPixel(x, y)->a != 0)
                    return true;
    }
    return false;
}

// The opaque pixels' bounds of a layer, unset when it has none.
VMRect OpaqueBounds(LayerObjectDraw* layer)
{
    VMRect bounds;
    layer->GetBounds(bounds, false, false);
    return bounds;
}

// Counts exact matches among fully opaque pixels, so the blended edges of glyphs are left out.
// Channels are 16 bits wide with the colour byte in the upper half: 0x20 in a colour is 0x2000
// here.
int CountPixels(LayerObjectDraw* layer, uint16_t r, uint16_t g, uint16_t b)
{
    int n = 0;
    for (int i = 0; i < layer->GetTileCount(); i++) {
        ImageBlock* tile = layer->GetTile(i);
        for (int y = tile->rect.top; y < tile->rect.bottom; y++)
            for (int x = tile->rect.left; x < tile->rect.right; x++) {
                const KRPixel64* p = layer->GetPixel(x, y);
                // The null test has to come first, as GetPixel may give no pixel. The whole
                // condition adds 0 or 1.
                n += p && p->a == kKRPixel64Full && p->r == r && p->g == g && p->b == b;
            }
    }
    return n;
}

// A text-tool document in a real window: the editor needs one to hook. Glyphs come from GDI+, so
// the checks look at where pixels are, never at their shapes.
class TextToolTest : public AppTest {
protected:
    // GDI+ is started once for the whole suite. A failure is only noted here; SetUp then fails
    // each test on it.
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        gdiplusStarted = Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    }
    static void TearDownTestSuite()
    {
        // Shutting down is allowed only with a token from a successful start.
        if (gdiplusStarted)
            Gdiplus::GdiplusShutdown(gdiplusToken);
        gdiplusStarted = false;
    }
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(gdiplusStarted);
        ASSERT_TRUE(ShowTestMdiFrame(frame));
        document = new TextDocument();
        // The image comes before the layer and both before the window, so the document is complete
        // when the frame takes it.
        ASSERT_TRUE(GiveImage(*document, 200, 120));
        PushLayer(*document, VMRect(), 0);
        auto* create = new KRWin32MDIDocumentCreateInfo;
        create->window = document;
        create->x = 0;
        create->y = 0;
        create->width = 320;
        create->height = 240;
        ASSERT_EQ(frame.CreateDocument(create), document);
        // The editor appears with the window. Without it Type would have nothing to call.
        ASSERT_NE(document->ime, nullptr);
        // Opaque ARGB colours. Text typed in the first one shows up in a layer as 0x2000, 0x4000,
        // 0x8000.
        colorWindow.colors[0] = 0xFF204080;
        colorWindow.colors[1] = 0xFF00FF00;
        main.activeDocument = document;
    }
    void TearDown() override
    {
        // Main must not point at the document while its window is being destroyed.
        main.activeDocument = nullptr;
        // SetUp may have stopped at a failed assertion, before there was a document or a window.
        if (document && document->GetHandle())
            DestroyWindow(document->GetHandle());
        // Works off messages still queued after the destruction while the fixture's objects exist.
        PumpMessages();
        AppTest::TearDown();
    }
    // Calls the hook directly instead of posting messages, so each character has been handled when
    // the call returns. A \r in the text breaks the line.
    void Type(const wchar_t* text)
    {
        for (const wchar_t* c = text; *c; c++)
            document->ime->HookProc(document->GetHandle(), WM_CHAR, *c, 0);
    }
    // Gives null when the layer is not a text layer. The index is not checked.
    LayerObjectText* TextAt(int index) { return dynamic_cast<LayerObjectText*>(document->layers[index]); }
    // A text typed at the point and committed; its layer.
    LayerObjectText* TypeText(const VMPoint& at, const wchar_t* typed)
    {
        // No edit may be open at this point: a press outside the open text would only end that
        // edit and start nothing.
        document->TextToolDown(at);
        Type(typed);
        document->CommitTextEdit(false);
        // Read after the press, which made the new text layer current.
        return TextAt(document->currentLayer);
    }

    static bool gdiplusStarted;
    static ULONG_PTR gdiplusToken;
    TestMdiFrame frame;
    TextDocument* document = nullptr;
};

bool TextToolTest::gdiplusStarted = false;
ULONG_PTR TextToolTest::gdiplusToken = 0;

TEST_F(TextToolTest, PressOnEmptyCanvasMakesATextLayerAtThePoint)
{
    EXPECT_FALSE(document->TextToolDown(VMPoint(30, 40)));
    ASSERT_EQ(document->layers.GetCount(), 2);
    LayerObjectText* text = TextAt(document->currentLayer);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(document->GetEditedText(), &text->text);
    EXPECT_TRUE(document->ime->IsEditing());
    const TransformRegion& quad = text->text.quad;
    EXPECT_EQ(quad.sourceRect.left, 0);
    EXPECT_EQ(quad.sourceRect.right, 4);
    EXPECT_EQ(quad.sourceRect.bottom, 4);
    EXPECT_DOUBLE_EQ(quad.corners[0].x, 30);
    EXPECT_DOUBLE_EQ(quad.corners[0].y, 40);
    // The source rectangle is 4 wide with an exclusive right edge, while the corners sit on its
    // outermost pixels: 30 + 4 - 1 = 33 across and 40 + 4 - 1 = 43 down.
    EXPECT_DOUBLE_EQ(quad.corners[2].x, 33);
    EXPECT_DOUBLE_EQ(quad.corners[2].y, 43);
    // The new layer's own entry; the press switched to the text tool.
    EXPECT_EQ(document->history.GetCount(), 1);
    ASSERT_FALSE(modeToolBar.toolChanges.empty());
    EXPECT_EQ(modeToolBar.toolChanges.back().first, 14);

    // A press outside every text only ends the (empty) edit; the next one makes another layer.
    EXPECT_FALSE(document->TextToolDown(VMPoint(150, 100)));
    EXPECT_EQ(document->GetEditedText(), nullptr);
    EXPECT_EQ(document->layers.GetCount(), 2);
}

TEST_F(TextToolTest, PressOnAnEmptyCurrentTextLayerReusesIt)
{
    // Leaves a current text layer without characters. The press opens the editor on that layer
    // instead of adding a third one.
    ASSERT_EQ(document->AddTextLayer(0), 0);
    ASSERT_EQ(document->layers.GetCount(), 2);
    EXPECT_FALSE(document->TextToolDown(VMPoint(10, 10)));
    EXPECT_EQ(document->layers.GetCount(), 2);
    EXPECT_EQ(document->GetEditedText(), &TextAt(0)->text);
}

TEST_F(TextToolTest, TypedTextIsCommittedAsOneEntry)
{
    document->TextToolDown(VMPoint(20, 30));
    LayerObjectText* text = TextAt(document->currentLayer);
    // Counted after the press, which has already added the entry for the new layer.
    const int entries = document->history.GetCount();
    Type(L"Ab");
    ASSERT_EQ(text->text.text.GetLength(), 2);
    // Cleared so that the star checked below can only come from the commit.
    document->modified = 0;
    EXPECT_TRUE(document->CommitTextEdit(false));
    EXPECT_EQ(document->GetEditedText(), nullptr);
    EXPECT_EQ(document->textEditEntry, nullptr);

    ASSERT_EQ(document->history.GetCount(), entries + 1);
    // Index 0 is the newest entry.
    KRHistoryData* entry = document->history.GetEntry(0);
    ASSERT_EQ(entry->undoSteps.GetCount(), 1);
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    // Undo and redo run the same command; each step holds the state to go to.
    EXPECT_EQ(static_cast<CommandHistoryRecord*>(entry->undoSteps[0])->command, 115);
    EXPECT_EQ(static_cast<CommandHistoryRecord*>(entry->redoSteps[0])->command, 115);
    const KRString title = document->GetWindowTitleText();
    EXPECT_NE(std::string(title.GetData(), title.GetLength()).find('*'), std::string::npos);

    // The source rectangle took the laid-out text; the mapping kept its origin at the press.
    const TransformRegion& quad = text->text.quad;
    EXPECT_GT(quad.sourceRect.GetWidth(), 4);
    // Laying out the text may move the source rectangle's edges away from 0, and the corner moves
    // with them. With a left edge of -2 the corner would lie at 18, and 18 - (-2) is still the 20
    // of the press.
    EXPECT_DOUBLE_EQ(quad.corners[0].x - quad.sourceRect.left, 20);
    EXPECT_DOUBLE_EQ(quad.corners[0].y - quad.sourceRect.top, 30);

    // The glyphs are the layer's pixels now, in the colour window's colour, near the press.
    const VMRect bounds = OpaqueBounds(text);
    ASSERT_TRUE(bounds.IsSet());
    // Allows two pixels, because a glyph may reach a little to the left of its origin or above it.
    EXPECT_GE(bounds.left, 18);
    EXPECT_GE(bounds.top, 28);
    EXPECT_GT(CountPixels(text, 0x2000, 0x4000, 0x8000), 0);
}

// Glyphs once typed leave nothing behind: a text typed over what another text and a deleted
// character drew before comes out as the same text typed first, pixel for pixel.
TEST_F(TextToolTest, DeletedAndEarlierGlyphsLeaveNoTraceInTheText)
{
    // Packs a 40 x 30 area, taken from the text's own origin, into one number per pixel, so texts
    // at different places can be compared. A missing pixel counts as 0, the same as an empty one.
    auto pixelsOf = [](LayerObjectText* layer, int left, int top) {
        std::vector<uint64_t> out;
        for (int y = top; y < top + 30; y++)
            for (int x = left; x < left + 40; x++) {
                const KRPixel64* p = layer->GetPixel(x, y);
                out.push_back(p ? (uint64_t(p->a) << 48 | uint64_t(p->r) << 32 | uint64_t(p->g) << 16 | p->b) : 0);
            }
        return out;
    };
    LayerObjectText* first = TypeText(VMPoint(10, 10), L"il");
    ASSERT_NE(first, nullptr);
    const std::vector<uint64_t> expected = pixelsOf(first, 10, 10);
    document->TextToolDown(VMPoint(100, 60));
    // These glyphs are wider than the ones that replace them, so anything left behind would show
    // beside the final text. Two backspaces remove both.
    Type(L"WM");
    document->ime->HookProc(document->GetHandle(), WM_KEYDOWN, VK_BACK, 0);
    document->ime->HookProc(document->GetHandle(), WM_KEYDOWN, VK_BACK, 0);
    Type(L"il");
    document->CommitTextEdit(false);
    LayerObjectText* second = TextAt(document->currentLayer);
    // Guards the comparison: with the same layer twice it would pass without showing anything.
    ASSERT_NE(second, first);
    EXPECT_TRUE(pixelsOf(second, 100, 60) == expected);
}

// Each key redraws only what it changed into the drawing kept while editing; what the canvas shows
// is the same as a whole render of the same text.
// After every key the canvas shows what a whole render of the text shows: glyphs drawn again,
// moved along a line or moved to other lines.
TEST_F(TextToolTest, KeysShowTheSameTextAsAWholeRender)
{
    document->TextToolDown(VMPoint(20, 30));
    const size_t count = static_cast<size_t>(document->width) * document->height;
    auto key = [&](WPARAM code) { document->ime->HookProc(document->GetHandle(), WM_KEYDOWN, code, 0); };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // The kept drawing has to exist, or the check would compare one whole render with another.
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_NE(document->textDrawing, nullptr);
        // Copied first, because the whole render below writes into the same stroke buffer.
        const std::vector<KRPixel64> shown(document->strokeBuffer, document->strokeBuffer + count);
        document->RenderTextToBuffer(document->GetEditedText(), true, false);
        size_t differ = 0;
        for (size_t i = 0; i < count; i++) {
            const KRPixel64& a = shown[i];
            const KRPixel64& b = document->strokeBuffer[i];
            differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
        }
        EXPECT_EQ(differ, 0u);
        // The whole render dropped what the editor kept; a redraw keeps it again for the next key.
        document->ime->Redraw(false, 0);
    };
    Type(L"Wavy fox\rjumps");
    check("typed");
    // Moves to the start of the second line, so the new letters push all of "jumps" along.
    key(VK_HOME);
    Type(L"ab");
    check("typed at a line's start");
    // The caret goes up from behind "ab" into the first line, so the deletion has glyphs on both
    // sides and shifts the rest of the line.
    key(VK_UP);
    key(VK_BACK);
    check("deleted in the middle of a line");
    Type(L"W");
    check("typed in the middle of a line");
    Type(L"\r");
    check("a line broken in two");
    key(VK_BACK);
    check("two lines joined");
    EXPECT_TRUE(document->CommitTextEdit(false));
    // The kept drawing belongs to one edit and goes with it.
    EXPECT_EQ(document->textDrawing, nullptr);
}

TEST_F(TextToolTest, UnchangedCommitLeavesNoEntryAndTheLayerAsItWas)
{
    LayerObjectText* text = TypeText(VMPoint(20, 30), L"x");
    const VMRect before = OpaqueBounds(text);
    const int entries = document->history.GetCount();

    // One pixel in from the earlier press, so it hits that text and opens it again instead of
    // making a layer.
    EXPECT_TRUE(document->TextToolDown(VMPoint(21, 31)) || document->GetEditedText() == &text->text);
    // Ending an open edit gives true even when nothing was changed.
    EXPECT_TRUE(document->CommitTextEdit(false));
    // The entry started with the edit is dropped, so the user has no undo step that does nothing.
    EXPECT_EQ(document->history.GetCount(), entries);
    EXPECT_EQ(document->textEditEntry, nullptr);
    const VMRect after = OpaqueBounds(text);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(TextToolTest, EscapeWithASelectionDropsItBeforeWriting)
{
    document->TextToolDown(VMPoint(20, 30));
    LayerObjectText* text = TextAt(document->currentLayer);
    Type(L"Hi");
    // Selects both characters by hand. The redraw that follows is what puts the highlight into the
    // buffer, so there is something to lose.
    text->text.anchor = 0;
    text->text.caret = 2;
    document->ime->Redraw(false, 0);
    document->OnImeRequest(KRWin32Ime::kRequestEndEdit, 0, 0, 0, 0);
    EXPECT_EQ(document->GetEditedText(), nullptr);
    // -1 means no selection.
    EXPECT_EQ(text->text.anchor, -1);
    EXPECT_TRUE(HasPixels(text));
    // No pixel keeps the selection's highlight.
    EXPECT_EQ(CountPixels(text, 0xB000, 0xE000, 0xFF00), 0);
}

// Clearing the layer before a paste that then failed left it blank.
TEST_F(TextToolTest, FailedPasteKeepsTheOldPixelsAndTheEntryPending)
{
    LayerObjectText* text = TypeText(VMPoint(20, 30), L"a");
    const VMRect before = OpaqueBounds(text);
    ASSERT_TRUE(before.IsSet());

    document->TextToolDown(VMPoint(21, 31));
    Type(L"bcd");
    // Counted once the second edit is open, so only the commit could change it.
    const int entries = document->history.GetCount();
    messageBoxes.clear();
    // With no heap left the commit cannot get the memory it needs. The limit is raised again right
    // after, before the checks read the layer.
    LimitHeapTo(0);
    // True even though the paste failed, so the result does not tell a caller that pixels were
    // written. The message box does.
    EXPECT_TRUE(document->CommitTextEdit(false));
    LimitHeapTo(1 << 30);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].caption, "エラー");
    EXPECT_EQ(document->history.GetCount(), entries);
    // The entry stays with the document, so the state before the edit is not lost.
    EXPECT_NE(document->textEditEntry, nullptr);
    const VMRect after = OpaqueBounds(text);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
}

TEST_F(TextToolTest, RasteriseAndRevertRestorePixelsAndFlag)
{
    LayerObjectText* text = TypeText(VMPoint(20, 30), L"ab");
    const int index = document->currentLayer;

    // 11 is the answer when the layer is not in the state the command needs: here it is not
    // rasterised yet, and two lines on it already is.
    EXPECT_EQ(document->RevertToTextLayer(index, -1, false), 11);
    EXPECT_EQ(document->RasterizeTextLayer(index, -1), 0);
    EXPECT_TRUE(text->IsRasterised());
    EXPECT_EQ(document->RasterizeTextLayer(index, -1), 11);

    // Paint over the rasterised text, then revert: the text is drawn again over the paint.
    ASSERT_GE(text->GetBlock(VMRect(0, 0, 10, 10)), 0);
    text->ClearRect(VMRect(0, 0, 10, 10), 0xFFFF0000);
    EXPECT_EQ(document->RevertToTextLayer(index, -1, false), 0);
    EXPECT_FALSE(text->IsRasterised());
    EXPECT_EQ(CountPixels(text, 0xFF00, 0, 0), 0);

    document->Undo();
    EXPECT_TRUE(text->IsRasterised());
    // Undoing the revert brings the paint back as well as the flag: 10 x 10 = 100 red pixels. The
    // next undo takes back the rasterising itself.
    EXPECT_EQ(CountPixels(text, 0xFF00, 0, 0), 100);
    document->Undo();
    EXPECT_FALSE(text->IsRasterised());
    document->Redo(false);
    EXPECT_TRUE(text->IsRasterised());
}

TEST_F(TextToolTest, QuadAndPositionResetsUndoAndRedo)
{
    LayerObjectText* text = TypeText(VMPoint(20, 30), L"ab");
    const int index = document->currentLayer;
    TransformRegion& quad = text->text.quad;
    // Corners run clockwise from the top left, so this lowers the right-hand side by 10 and skews
    // the box.
    quad.corners[1].y += 10;
    quad.corners[2].y += 10;
    ASSERT_TRUE(quad.IsTransformed());
    // Set directly, so there is no history entry for it. The two resets below add the only ones
    // the undo steps work on.
    text->text.styles[0].offsetX = 3.0f;

    EXPECT_EQ(document->RevertTextTransform(index, -1, false), 0);
    EXPECT_FALSE(quad.IsTransformed());
    EXPECT_EQ(document->RevertTextPosition(index, -1, false), 0);
    EXPECT_FALSE(text->text.HasCharOffsets());

    // Undo goes backwards: the offsets reset last return first, then the skewed quad.
    document->Undo();
    EXPECT_FLOAT_EQ(text->text.styles[0].offsetX, 3.0f);
    document->Undo();
    EXPECT_TRUE(quad.IsTransformed());
    document->Redo(false);
    EXPECT_FALSE(quad.IsTransformed());
    document->Redo(false);
    EXPECT_FALSE(text->text.HasCharOffsets());

    // Other layers are refused.
    EXPECT_EQ(document->RevertTextTransform(document->layers.GetCount() - 1, -1, false), 11);
    EXPECT_EQ(document->RevertTextPosition(99, -1, false), -1);
}

TEST_F(TextToolTest, CandidateBoxFollowsARotatedQuad)
{
    document->TextToolDown(VMPoint(20, 30));
    LayerObjectText* text = TextAt(document->currentLayer);
    TransformRegion& quad = text->text.quad;
    quad.sourceRect = VMRect(0, 0, 11, 11);
    // A square stood on its corner around (50, 20), so no side of the text runs along the canvas.
    const double corners[4][2] = {{50, 10}, {60, 20}, {50, 30}, {40, 20}};
    for (int i = 0; i < 4; i++) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    int rect[4] = {1, 1, 11, 11};
    // The rectangle goes in with the text's own coordinates and is overwritten with window
    // coordinates: the upright box around the turned text, (40, 10) to (60, 30) on the canvas.
    document->OnImeRequest(KRWin32Ime::kRequestCandidate, reinterpret_cast<int64_t>(rect), 0, 0, 0);
    const VMPoint left = document->CanvasPointToWindow(VMPoint(40, 10));
    const VMPoint right = document->CanvasPointToWindow(VMPoint(60, 30));
    EXPECT_EQ(rect[0], left.x);
    EXPECT_EQ(rect[1], left.y);
    EXPECT_EQ(rect[2], right.x);
    EXPECT_EQ(rect[3], right.y);
}

// A path layer as the text tool sees it: one text sub-layer, current.
class FakePathLayer : public LayerObjectDraw {
public:
    FakePathLayer(DocumentWindow* document, LayerObjectText* sub)
        : LayerObjectDraw(document, "path", document->width, document->height), text(sub)
    {
        // Held for as long as this layer lives; the destructor gives it back.
        text->AddRef();
    }
    ~FakePathLayer() override { text->Release(); }
    bool IsPathLayer(bool) override { return true; }
    bool HasSubLayers(bool) override { return true; }
    int GetSubLayerCount() override { return 1; }
    LayerObject* GetSubLayer(int index) override { return index == 0 ? text : nullptr; }
    int GetCurrentSubLayer() override { return current; }
    void SetCurrentSubLayer(int index) override { current = index; }
    LayerObjectText* text;
    // No sub-layer is current until the press selects one.
    int current = -1;
};

TEST_F(TextToolTest, TextSubLayerIsEditedInPlace)
{
    auto* text = new LayerObjectText(document, "t", document->width, document->height);
    TransformRegion& quad = text->text.quad;
    // The layer was not made by a press, so the test has to give it the 4 x 4 box that a press
    // would have set up, at (60, 50).
    quad.sourceRect = VMRect(0, 0, 4, 4);
    const double corners[4][2] = {{60, 50}, {63, 50}, {63, 53}, {60, 53}};
    for (int i = 0; i < 4; i++) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    auto* path = new FakePathLayer(document, text);
    // Going in at index 0 moves the raster layer to index 1.
    ASSERT_EQ(document->InsertLayer(0, path, true, true), 0);
    document->currentLayer = 1; // the raster layer: the press makes the path layer current

    EXPECT_FALSE(document->TextToolDown(VMPoint(61, 51)));
    EXPECT_EQ(document->currentLayer, 0);
    EXPECT_EQ(path->current, 0);
    EXPECT_EQ(document->GetEditedText(), &text->text);
    // The undo step exists from the start of the edit, holding the text as it was; the redo step
    // can be added only at the commit.
    ASSERT_EQ(document->textEditEntry->undoSteps.GetCount(), 1);
    EXPECT_EQ(static_cast<CommandHistoryRecord*>(document->textEditEntry->undoSteps[0])->b, 0);
    // The path layer is refreshed once when the edit opens and once more at the commit.
    EXPECT_EQ(document->pathLayerUpdates.size(), 1u);

    Type(L"ab");
    EXPECT_TRUE(document->CommitTextEdit(false));
    EXPECT_EQ(document->pathLayerUpdates.size(), 2u);
    EXPECT_TRUE(HasPixels(text));
    // Still only the path layer and the raster layer: no text layer was added beside them.
    EXPECT_EQ(document->layers.GetCount(), 2);
    KRHistoryData* entry = document->history.GetEntry(0);
    EXPECT_EQ(static_cast<CommandHistoryRecord*>(entry->redoSteps[0])->b, 0);
}

// The requests that need no editor, on a windowless document.
class TextRequestTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 16, 8));
    }
    void TearDown() override
    {
        // Has to go before the base class takes the fixture down. A plain member would live until
        // after TearDown.
        delete &document;
        AppTest::TearDown();
    }
    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(TextRequestTest, ColourFollowsTheSheetsChoice)
{
    colorWindow.colors[0] = 0xFF112233;
    colorWindow.colors[1] = 0xFF445566;
    struct Case {
        int active;
        int option;
        int64_t expected;
    };
    // The sheet picks the active colour with 0 and the other one with 1, so active 1 with option 1
    // leads back to the first. ARGB 0xFF112233 comes back as the COLORREF 0x332211, with red in
    // the lowest byte.
    const Case cases[] = {{0, 0, 0x332211}, {0, 1, 0x665544}, {1, 0, 0x665544}, {1, 1, 0x332211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.active) + "," + std::to_string(c.option));
        colorWindow.activeIndex = c.active;
        modeToolBar.textSheet.colorChoice = c.option;
        EXPECT_EQ(document.OnImeRequest(KRWin32Ime::kRequestColour, 0, 0, 0, 0), c.expected);
    }
    main.colorWindow = nullptr;
    // Without a colour window the answer is 0, which is black.
    EXPECT_EQ(document.OnImeRequest(KRWin32Ime::kRequestColour, 0, 0, 0, 0), 0);
}

TEST_F(TextRequestTest, SelectionHighlightGoesBehindTheGlyphs)
{
    KRPixel64* buffer = document.strokeBuffer;
    KRPixel64Fill(buffer, 16, 8, 0, 0, 0, 16, 8);
    // A single opaque glyph pixel at column 3, row 2, inside the cell. The highlight must leave it
    // as it is.
    buffer[2 * 16 + 3] = KRPixel64{0x1000, 0x2000, 0x3000, kKRPixel64Full};
    VMRect cell(2, 1, 20, 3); // reaches past the canvas on the right
    // Fills columns 2 to 15 of rows 1 and 2. The right edge of 20 is cut to the canvas width of
    // 16, and row 3 lies past the exclusive bottom edge.
    document.OnImeRequest(KRWin32Ime::kRequestSelected, reinterpret_cast<int64_t>(&cell), 0, 0, 0);
    EXPECT_EQ(buffer[2 * 16 + 3].r, 0x1000);
    EXPECT_EQ(buffer[2 * 16 + 4].r, 0xB000);
    EXPECT_EQ(buffer[2 * 16 + 4].g, 0xE000);
    EXPECT_EQ(buffer[2 * 16 + 4].b, 0xFF00);
    EXPECT_EQ(buffer[2 * 16 + 15].a, kKRPixel64Full);
    EXPECT_EQ(buffer[0].a, 0);
    EXPECT_EQ(buffer[3 * 16 + 4].a, 0);
}

TEST_F(TextRequestTest, RemovedCharactersDropTheFontsNoTextUses)
{
    auto* unused = new KRWin32FontObject(nullptr);
    auto* used = new KRWin32FontObject(nullptr);
    for (KRWin32FontObject* font : {unused, used}) {
        // This reference is the list's own. For the first font it stays the only one.
        font->AddRef();
        main.fonts.Add(font);
    }
    // An empty entry has to go as well, which is why one entry is left in the end.
    main.fonts.Add(nullptr);
    KRWin32ImeStatus style;
    // A style that uses the font holds it too, and that is what keeps it in the list.
    style.SetFont(used);
    document.OnImeRequest(KRWin32Ime::kRequestDeleted, 0, 0, 0, 0);
    ASSERT_EQ(main.fonts.GetCount(), 1);
    EXPECT_EQ(main.fonts[0], used);
}

TEST_F(TextRequestTest, CaretDrawnTwiceRestoresTheFrame)
{
    ASSERT_TRUE(document.AttachFrameBuffer(64, 48));
    // A varied picture lets the test find the caret's pixels by comparing the frame with the bytes
    // saved next.
    FillFramePattern(document);
    const std::vector<uint8_t> before = FrameBytes(document);
    document.OnImeRequest(KRWin32Ime::kRequestCreateCaret, 1, 6, 0, 0);
    // Only sets the position. Nothing is drawn before the show request.
    document.OnImeRequest(KRWin32Ime::kRequestMoveCaret, 3, 1, 0, 0);
    document.OnImeRequest(KRWin32Ime::kRequestShowCaret, 0, 0, 0, 0);
    EXPECT_EQ(document.caretDrawn, 1);
    const VMRect drawn = ChangedBounds(document, before);
    ASSERT_TRUE(drawn.IsSet());
    EXPECT_EQ(drawn.GetHeight(), 5); // inclusive bounds of a 6-pixel line
    // Also inclusive: a line one pixel wide has equal left and right edges.
    EXPECT_EQ(drawn.GetWidth(), 0);
    // Shown twice, hidden once: still drawn, nothing changes.
    document.OnImeRequest(KRWin32Ime::kRequestShowCaret, 0, 0, 0, 0);
    document.OnImeRequest(KRWin32Ime::kRequestHideCaret, 0, 0, 0, 0);
    EXPECT_EQ(document.caretDrawn, 1);
    // Shows and hides are counted, so only the second hide takes the line away, by drawing it
    // again over itself. The frame then matches byte for byte.
    document.OnImeRequest(KRWin32Ime::kRequestHideCaret, 0, 0, 0, 0);
    EXPECT_EQ(document.caretDrawn, 0);
    EXPECT_EQ(FrameBytes(document), before);
}

} // namespace

// The style before the caret: with the caret after the first of two characters of different
// colours, the first one's colour (a COLORREF) becomes an opaque ARGB colour of the colour window,
// the other colour when the sheet says "背景色".
TEST_F(TextToolTest, TakingTheStyleUsesTheCharacterBeforeTheCaret)
{
    document->TextToolDown(VMPoint(30, 40));
    colorWindow.colors[0] = 0xFF204080;
    Type(L"a");
    // Changed between the two letters, so each character's style keeps a colour of its own.
    colorWindow.colors[0] = 0xFF112233;
    Type(L"b");
    KRWin32ImeData* data = document->ime->GetData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->styles.GetCount(), 2);
    // Between the two letters, so the style to take is the one of "a".
    data->caret = 1;
    struct Row {
        int choice;
        int changed;
    };
    // The first colour is active, so choice 1 writes to the second and choice 0 to the first.
    const Row rows[] = {{1, 1}, {0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        colorWindow.colors[0] = 0xFF000000;
        colorWindow.colors[1] = 0xFFFFFFFF;
        colorWindow.activeIndex = 0;
        colorWindow.swatches.clear();
        modeToolBar.textSheet.colorChoice = row.choice;
        modeToolBar.TakeTextStyle();
        EXPECT_EQ(colorWindow.colors[row.changed], 0xFF204080u);
        // The colour not chosen keeps its reset value: black in the first place, white in the
        // second.
        EXPECT_EQ(colorWindow.colors[1 - row.changed], row.changed == 1 ? 0xFF000000u : 0xFFFFFFFFu);
        EXPECT_EQ(colorWindow.swatches.size(), 2u);
    }
}

// Typing ended the program when the platform could not make a font of the text tool's face.
TEST_F(TextToolTest, TextInAFaceThatCannotBeMadeIsTypedInTheDefaultFace)
{
    const char* const kMissing = "Zz Face That Is Nowhere";
    // The position in this list is the index SelectTextFont takes: 0 for the face that works, 1
    // for the missing one.
    main.fontFaces.Add(KRString("Tahoma"));
    main.fontFaces.Add(KRString(kMissing));
    main.defaultFontFace = 0;
    // As the frame does at start-up.
    KRWin32SetDefaultFontFace("Tahoma");
    struct Row {
        const char* name;
        bool gdiRefuses;
        int size;
        int x; // of both texts, one above the other
    };
    const Row rows[] = {{"GDI+ refuses the face", false, 16, 10}, {"GDI refuses the font", true, 18, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one row, so each row starts with its own set of refused faces.
        FailingFonts fonts;
        fonts.gdiplusRefused = {kMissing};
        if (row.gdiRefuses)
            fonts.gdiRefused = {kMissing};
        modeToolBar.textSheet.size = row.size;
        modeToolBar.SelectTextFont(1);
        // The same letters are typed in both faces at the same x, one above the other, so any
        // difference in measure comes from the face alone.
        LayerObjectText* typed = TypeText(VMPoint(row.x, 20), L"Ab");
        modeToolBar.SelectTextFont(0);
        LayerObjectText* expected = TypeText(VMPoint(row.x, 80), L"Ab");
        ASSERT_NE(typed, nullptr);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(typed, expected);
        ASSERT_EQ(typed->text.styles.GetCount(), 2);
        ASSERT_EQ(expected->text.styles.GetCount(), 2);
        // The style keeps the name the user chose; only the drawing and the measures fall back.
        EXPECT_STREQ(typed->text.styles[0].GetFont()->GetFont()->faceName.GetData(), kMissing);
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            EXPECT_GT(typed->text.styles[i].width, 0.0f);
            // A positive width alone would not show which font was used. Equal widths, advances
            // and ascents show it was the default face.
            EXPECT_EQ(typed->text.styles[i].width, expected->text.styles[i].width);
            EXPECT_EQ(typed->text.styles[i].advance, expected->text.styles[i].advance);
            EXPECT_EQ(typed->text.styles[i].ascent, expected->text.styles[i].ascent);
        }
        EXPECT_EQ(OpaqueBounds(typed).GetWidth(), OpaqueBounds(expected).GetWidth());
        EXPECT_GT(CountPixels(typed, 0x2000, 0x4000, 0x8000), 0);
    }
    // The default face is shared by the whole program, so it is cleared for the tests that follow.
    KRWin32SetDefaultFontFace(nullptr);
}

TEST_F(TextToolTest, TheVerticalSwitchTurnsTheTextBeingEdited)
{
    document->TextToolDown(VMPoint(30, 40));
    Type(L"ab");
    KRWin32ImeData* data = document->ime->GetData();
    ASSERT_NE(data, nullptr);
    // On and then off again, within one edit that stays open.
    for (int vertical : {1, 0}) {
        SCOPED_TRACE(vertical);
        modeToolBar.OnItemNotify(nullptr, 1216, 0, vertical, 0, 0, 0);
        // The open text itself has to turn, not only the setting in the sheet that later texts
        // start from.
        EXPECT_EQ(data->IsVertical(), vertical == 1);
        EXPECT_EQ(modeToolBar.textSheet.vertical, vertical);
    }
}

namespace {

// Lets a test tell one document of a change of tool without the frame's child walk.
class ToolChangeBar : public ModeToolBar {
public:
    using ModeToolBar::ToolChanged;
};

} // namespace

// Leaving the text tool commits the text that another document was editing; the document that
// asked for the change keeps its edit.
TEST_F(TextToolTest, LeavingTheTextToolCommitsTheTextOfTheOtherDocuments)
{
    document->TextToolDown(VMPoint(30, 40));
    Type(L"ab");
    ASSERT_NE(document->GetEditedText(), nullptr);
    ToolChangeBar bar;
    // Describes a change away from the text tool, which is number 14.
    bar.previousTool = 14;
    bar.currentTool = 0;
    // Names this document as the one that asked for the change, so its text stays open.
    bar.changingDocument = document;
    bar.ToolChanged(document);
    EXPECT_NE(document->GetEditedText(), nullptr);
    // With nobody named, the same document counts as one of the others, and the same call now
    // commits its text.
    bar.changingDocument = nullptr;
    bar.ToolChanged(document);
    EXPECT_EQ(document->GetEditedText(), nullptr);
    EXPECT_FALSE(document->ime->IsEditing());
}
