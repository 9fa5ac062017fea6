#include <cstring>
#include <memory>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushTip.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"

namespace {

constexpr int kSide = 32;
constexpr uint16_t kFull = 65280;

// Notes the path-layer rebuilds a merge into a sub-layer asks for.
class MergeDocument : public DocumentWindow {
public:
    void UpdatePathLayerRect(int layer, const VMRect& rect) override
    {
        rebuilds.push_back({layer, rect.left, rect.top, rect.right, rect.bottom});
    }
    std::vector<std::vector<int>> rebuilds;
};

// A text or path layer as the merge sees one: its vector form is asked for through the base's tests,
// and it may hold one path object as a sub-layer.
class VectorLayer : public LayerObjectDraw {
public:
    VectorLayer(DocumentWindow* owner, int kind) : LayerObjectDraw(owner, "vector", kSide, kSide), kind(kind) {}
    ~VectorLayer() override
    {
        if (path)
            path->Release();
    }
    bool IsText(bool evenIfRasterised) override { return kind == kLayerKindText && (evenIfRasterised || !rasterised); }
    bool IsPathLayer(bool evenIfRasterised) override
    {
        return kind == kLayerKindPathLayer && (evenIfRasterised || !rasterised);
    }
    void SetRasterised(bool on) override { rasterised = on; }
    int GetSubLayerCount() override { return path ? 1 : 0; }
    LayerObject* GetSubLayer(int index) override { return index == 0 ? path : nullptr; }

    int kind;
    bool rasterised = false;
    PathObject* path = nullptr; // one reference held
};

// The number of pixels where two canvas copies differ.
int Differing(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        count += std::memcmp(&a[i], &b[i], sizeof(KRPixel64)) != 0;
    return count;
}

KRPixel64 Px(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    return KRPixel64{r, g, b, a};
}

class StrokeMergeTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        document.toolMode = 0;
        document.strokeLayer = 0;
        document.strokeSubLayer = -1;
    }
    // A raster layer at index 0 holding a different colour in every pixel of `area`.
    LayerObjectDraw* PatternLayer(const VMRect& area)
    {
        LayerObjectDraw* layer = PushLayer(document, area, 0);
        for (int y = area.top; y < area.bottom; y++)
            for (int x = area.left; x < area.right; x++)
                Put(layer, x, y, Px(uint16_t(x * 1000), uint16_t(y * 1000), 500, kFull));
        return layer;
    }
    static void Put(LayerObjectDraw* layer, int x, int y, const KRPixel64& p)
    {
        const VMRect one(x, y, x + 1, y + 1);
        ASSERT_TRUE(layer->CopyFromBuffer(&p, one, one));
    }
    static std::vector<KRPixel64> Pixels(LayerObjectDraw* layer)
    {
        std::vector<KRPixel64> out(kSide * kSide, Px(0, 0, 0, 0));
        layer->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    }
    // Fills the stroke buffer over rect in one colour and makes it the stroke's rectangle.
    void Stroke(const VMRect& rect, const KRPixel64& colour)
    {
        std::memset(document.strokeBuffer, 0, sizeof(KRPixel64) * kSide * kSide);
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                document.strokeBuffer[y * kSide + x] = colour;
        document.strokeRect = rect;
    }
    int Commit(const VMRect& rect, KRHistoryData* entry, bool erase = false, int subLayer = -1)
    {
        return document.CommitStrokeBuffer(rect, erase, 0, entry, true, true, true, true, nullptr, subLayer, false,
                                           false);
    }

    MergeDocument document;
};

TEST_F(StrokeMergeTest, ARectangleWithNothingOnTheCanvasMergesNothingAndRecordsNothing)
{
    LayerObjectDraw* layer = PatternLayer(VMRect(0, 0, kSide, kSide));
    const std::vector<KRPixel64> before = Pixels(layer);
    Stroke(VMRect(0, 0, kSide, kSide), Px(kFull, 0, 0, kFull));
    const VMRect rows[] = {
        VMRect(kSide, 0, kSide + 8, 8), // right of the canvas
        VMRect(-8, -8, 0, 4),           // above and left
        VMRect(4, 4, 3, 8),             // right before left
        VMRect(4, 4, 4, 8),             // no width
    };
    for (const VMRect& rect : rows) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        KRHistoryData entry;
        EXPECT_EQ(Commit(rect, &entry), 0);
        EXPECT_EQ(entry.undoSteps.GetCount(), 0);
        EXPECT_EQ(entry.redoSteps.GetCount(), 0);
    }
    EXPECT_EQ(Differing(Pixels(layer), before), 0);
}

TEST_F(StrokeMergeTest, CommitsIntoOneEntryKeepOneRecordOfTheUnionThatRestoresThePixelsFromBeforeTheFirst)
{
    LayerObjectDraw* layer = PatternLayer(VMRect(0, 0, kSide, kSide));
    const std::vector<KRPixel64> before = Pixels(layer);
    KRHistoryData entry;

    const VMRect first(4, 4, 12, 10);
    Stroke(first, Px(kFull, 0, 0, kFull));
    ASSERT_EQ(Commit(first, &entry), 0);
    ASSERT_EQ(entry.undoSteps.GetCount(), 1);
    auto* record = dynamic_cast<SetImageDocumentHistoryProc*>(entry.undoSteps[0]);
    ASSERT_NE(record, nullptr);

    // Inside the first: nothing more is saved, the merge still happens.
    const VMRect inside(6, 5, 10, 9);
    const KRPixel64* savedBlock = record->pixels;
    Stroke(inside, Px(0, kFull, 0, kFull));
    ASSERT_EQ(Commit(inside, &entry), 0);
    EXPECT_EQ(entry.undoSteps.GetCount(), 1);
    EXPECT_EQ(record->pixels, savedBlock);
    EXPECT_EQ(layer->GetPixel(7, 6)->g, kFull);

    // Overlapping on two sides, reaching past the canvas: the record grows to the clipped union.
    const VMRect second(8, 0, 40, 7);
    Stroke(VMRect(8, 0, kSide, 7), Px(0, 0, kFull, kFull));
    ASSERT_EQ(Commit(second, &entry), 0);
    EXPECT_EQ(entry.undoSteps.GetCount(), 1);
    EXPECT_EQ(record->rect.left, 4);
    EXPECT_EQ(record->rect.top, 0);
    EXPECT_EQ(record->rect.right, kSide);
    EXPECT_EQ(record->rect.bottom, 10);

    ASSERT_TRUE(document.UndoHistoryData(&entry));
    const std::vector<KRPixel64> after = Pixels(layer);
    EXPECT_EQ(Differing(after, before), 0);
}

TEST_F(StrokeMergeTest, TheSelectionLimitsTheMergeUnlessItSelectsNothing)
{
    const VMRect all(0, 0, 16, 16);
    struct Row {
        const char* name;
        bool select;
        bool useSelection;
        uint16_t inside;  // stroke alpha that reaches the layer at (4, 4), in the selection
        uint16_t outside; // and at (12, 12), outside it
    };
    const Row rows[] = {
        {"selection used", true, true, kFull, 0},
        {"selection ignored", true, false, kFull, kFull},
        {"nothing selected", false, true, kFull, kFull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.ClearSelectionMask(false);
        if (row.select) {
            const VMRect selected(2, 2, 8, 8);
            ASSERT_EQ(document.FillWorkRect(&selected, 0, 0, nullptr), 0);
        }
        LayerObjectDraw* layer = PushLayer(document, all, 0);
        Stroke(all, Px(kFull, 0, 0, kFull));
        ASSERT_EQ(document.CommitStrokeBuffer(all, false, 0, nullptr, true, true, row.useSelection, true, nullptr, -1,
                                              false, false),
                  0);
        EXPECT_EQ(layer->GetPixel(4, 4)->a, row.inside);
        EXPECT_EQ(layer->GetPixel(12, 12)->a, row.outside);
    }
}

TEST_F(StrokeMergeTest, ProtectOpacityKeepsTheAlphaWhenPaintingButNotWhenErasing)
{
    const VMRect all(0, 0, 4, 4);
    struct Row {
        const char* name;
        bool erase;
        bool honourProtect;
        uint16_t alpha; // of a half-opaque black pixel under a half-opaque red stroke
        bool reddened;
    };
    const Row rows[] = {
        {"painting keeps alpha", false, true, 32640, true},
        {"erasing lowers it", true, true, 16320, false},
        {"painting without the protect flag", false, false, 48960, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerObjectDraw* layer = PushLayer(document, all, 0);
        Put(layer, 1, 1, Px(0, 0, 0, 32640));
        layer->protectOpacity = 1;
        Stroke(all, Px(kFull, 0, 0, 32640));
        ASSERT_EQ(document.CommitStrokeBuffer(all, row.erase, 0, nullptr, true, true, true, row.honourProtect, nullptr,
                                              -1, false, false),
                  0);
        const KRPixel64 p = *layer->GetPixel(1, 1);
        EXPECT_EQ(p.a, row.alpha);
        EXPECT_EQ(p.r > 0, row.reddened);
        EXPECT_EQ(p.g, 0);
    }
}

TEST_F(StrokeMergeTest, PaintingAVectorTargetTurnsItIntoPixelsWithRecordsInBothLists)
{
    struct Row {
        const char* name;
        int kind;     // of the layer
        int subLayer; // -1: the layer itself, 0: its path object
        int command;
        int64_t b;
        int64_t c;
    };
    const Row rows[] = {
        {"text layer", kLayerKindText, -1, 117, -1, 1},
        {"path layer", kLayerKindPathLayer, -1, 137, 1, 0},
        {"path object", kLayerKindDraw, 0, 146, 0, 1},
    };
    const VMRect stroke(4, 4, 8, 8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* layer = new VectorLayer(&document, row.kind);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        LayerObjectDraw* target = layer;
        if (row.subLayer >= 0) {
            layer->path = new PathObject(&document, "path", kSide, kSide);
            layer->path->AddRef();
            target = layer->path;
        }
        // A pixel of the target's last rendering, away from the stroke.
        ASSERT_GE(target->GetBlock(VMRect(0, 0, kSide, kSide)), 0);
        Put(target, 20, 20, Px(0, kFull, 0, kFull));
        document.rebuilds.clear();

        KRHistoryData entry;
        Stroke(stroke, Px(kFull, 0, 0, kFull));
        ASSERT_EQ(Commit(stroke, &entry, false, row.subLayer), 0);
        Stroke(VMRect(6, 6, 10, 10), Px(kFull, 0, 0, kFull));
        ASSERT_EQ(Commit(VMRect(6, 6, 10, 10), &entry, false, row.subLayer), 0); // marks nothing twice

        ASSERT_EQ(entry.undoSteps.GetCount(), 2);
        ASSERT_EQ(entry.redoSteps.GetCount(), 1);
        auto* undo = dynamic_cast<RestoreCommandDocumentHistoryProc*>(entry.undoSteps[0]);
        auto* redo = dynamic_cast<CommandDocumentHistoryProc*>(entry.redoSteps[0]);
        ASSERT_NE(undo, nullptr);
        ASSERT_NE(redo, nullptr);
        EXPECT_NE(dynamic_cast<SetImageDocumentHistoryProc*>(entry.undoSteps[1]), nullptr);
        for (CommandHistoryRecord* record : {static_cast<CommandHistoryRecord*>(undo),
                                             static_cast<CommandHistoryRecord*>(redo)}) {
            EXPECT_EQ(record->command, row.command);
            EXPECT_EQ(record->a, 0);
            EXPECT_EQ(record->b, row.b);
            EXPECT_EQ(record->c, row.c);
        }
        if (row.subLayer >= 0) {
            EXPECT_EQ(layer->path->rasterised, 1);
            EXPECT_EQ(document.rebuilds.size(), 2u);
            EXPECT_EQ(document.rebuilds[0], (std::vector<int>{0, 4, 4, 8, 8}));
        } else {
            EXPECT_TRUE(layer->rasterised);
            EXPECT_TRUE(document.rebuilds.empty());
        }
        // Marked before the merge, so the earlier rendering stays beside the stroke.
        EXPECT_EQ(target->GetPixel(20, 20)->g, kFull);
        EXPECT_EQ(target->GetPixel(5, 5)->r, kFull);
    }
}

TEST_F(StrokeMergeTest, RenderingAPathStillInPathFormReplacesItsPixelsWithoutRecords)
{
    auto* layer = new VectorLayer(&document, kLayerKindPathLayer);
    layer->AddRef();
    document.layers.InsertAt(0, layer);
    layer->path = new PathObject(&document, "path", kSide, kSide);
    layer->path->AddRef();
    ASSERT_GE(layer->path->GetBlock(VMRect(0, 0, kSide, kSide)), 0);
    Put(layer->path, 20, 20, Px(0, kFull, 0, kFull));
    layerDialog.document = &document;

    const VMRect stroke(4, 4, 8, 8);
    Stroke(stroke, Px(kFull, 0, 0, kFull));
    ASSERT_EQ(document.CommitStrokeBuffer(stroke, false, 0, nullptr, true, false, false, true, &stroke, 0, true, true),
              0);
    EXPECT_EQ(layer->path->GetPixel(20, 20)->a, 0);
    EXPECT_EQ(layer->path->GetPixel(5, 5)->r, kFull);
    EXPECT_EQ(layer->path->rasterised, 0);
    EXPECT_TRUE(document.rebuilds.empty()); // the caller refreshes when it asked to skip
    EXPECT_EQ(layerDialog.calls, (std::vector<std::string>{"UpdateTitle"}));
}

class ToolCommitTest : public StrokeMergeTest {
protected:
    int CommitTool()
    {
        TabletStatus release;
        release.x = 6.0f;
        release.y = 6.0f;
        return document.CommitToolStroke(release, nullptr, false, false);
    }
};

TEST_F(ToolCommitTest, ADrawnStrokeIsPushedAsOneEntryThatUndoes)
{
    LayerObjectDraw* layer = PatternLayer(VMRect(0, 0, kSide, kSide));
    const std::vector<KRPixel64> before = Pixels(layer);
    layerDialog.document = &document;
    preview.shownDocument = &document;
    Stroke(VMRect(4, 4, 8, 8), Px(kFull, 0, 0, kFull));

    ASSERT_EQ(CommitTool(), 0);
    ASSERT_EQ(document.history.GetCount(), 1);
    KRHistoryData* entry = document.history.GetEntry(0);
    EXPECT_EQ(entry->undoSteps.GetCount(), 1);
    ASSERT_EQ(entry->redoSteps.GetCount(), 1);
    EXPECT_NE(dynamic_cast<DrawBrushDocumentHistoryProc*>(entry->redoSteps[0]), nullptr);
    EXPECT_EQ(document.modified, 1);
    EXPECT_EQ(ToolBarState(kCommandSave), 1);
    EXPECT_EQ(ToolBarState(kCommandUndo), 1);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"UpdateImage"}));
    EXPECT_EQ(layer->GetPixel(5, 5)->r, kFull);

    document.toolMode = -1; // the tool has ended, as undo needs
    document.Undo();
    EXPECT_EQ(Differing(Pixels(layer), before), 0);

    // Nothing drawn: nothing pushed, and the dropped stroke's samples go.
    document.strokeRect = VMRect();
    document.strokeSamples = new KRHeapArray<TabletStatus>(heap);
    EXPECT_EQ(CommitTool(), 0);
    EXPECT_EQ(document.strokeSamples, nullptr);
    EXPECT_EQ(document.history.GetCount(), 1);
}

TEST_F(ToolCommitTest, AMemoryFailureAfterTheLayerChangedStillPushesTheEntry)
{
    LayerObjectDraw* layer = PatternLayer(VMRect(0, 0, kSide, kSide));
    const std::vector<KRPixel64> before = Pixels(layer);
    Stroke(VMRect(4, 4, 8, 8), Px(kFull, 0, 0, kFull));

    // The recomposite's memory check fails once the merge is done: the entry used to be deleted,
    // which left the layer's change without an undo step.
    main.memoryLimitMB = 0;
    EXPECT_EQ(CommitTool(), 2);
    main.memoryLimitMB = 512;
    ASSERT_EQ(document.history.GetCount(), 1);
    EXPECT_EQ(layer->GetPixel(5, 5)->r, kFull);
    document.toolMode = -1; // the tool has ended, as undo needs
    document.Undo();
    EXPECT_EQ(Differing(Pixels(layer), before), 0);

    // The pixel heap refuses the saved block: nothing changed, so nothing is pushed.
    document.history.Clear();
    document.toolMode = 0;
    LimitHeapTo(0);
    EXPECT_EQ(CommitTool(), 2);
    LimitHeapTo(int64_t(1) << 30);
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(Differing(Pixels(layer), before), 0);
}

// A brush stroke drawn by the stroke engine on a canvas of 6 x 6 blocks: an L along the top and down
// the right side, whose rectangle's inside it never reaches.
class StrokeBlocksTest : public AppTest {
protected:
    static constexpr int kCanvas = 6 * StrokeBlockMap::kBlockSide;

    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kCanvas, kCanvas));
        document.toolMode = 0;
        document.strokeLayer = 0;
        document.strokeSubLayer = -1;
        document.foreColor = 0xFF204080u;
        tip.smooth = 0;
        ASSERT_TRUE(tip.CreateRoundMask(5, -1));
        tip.size = 5.0f;
        tip.buildUp = 0;
        tip.interval = 0.25f;
        tip.density = 0.6f;
        document.strokeTip = &tip;
        samples = std::make_unique<KRHeapArray<TabletStatus>>(heap);
        for (float x : {8.0f, 40.0f, 88.0f})
            samples->Add(Sample(x, 8.0f));
        for (float y : {40.0f, 88.0f, 88.0f})
            samples->Add(Sample(88.0f, y));
    }
    void TearDown() override
    {
        document.strokeTip = nullptr;
        samples.reset();
        AppTest::TearDown();
    }
    static TabletStatus Sample(float x, float y)
    {
        TabletStatus sample;
        sample.x = x;
        sample.y = y;
        sample.pressure = 1.0f;
        return sample;
    }
    // Two layers of translucent pixels, every one different, the upper one (index 0) the target.
    LayerObjectDraw* PushPatternLayers()
    {
        const VMRect all(0, 0, kCanvas, kCanvas);
        std::vector<KRPixel64> pixels(kCanvas * kCanvas);
        LayerObjectDraw* layer = nullptr;
        for (int k = 0; k < 2; k++) {
            for (int y = 0; y < kCanvas; y++)
                for (int x = 0; x < kCanvas; x++)
                    pixels[y * kCanvas + x] = Px(uint16_t(x * 600 + k * 9000), uint16_t(y * 600), uint16_t(k * 30000),
                                                 uint16_t(20000 + ((x * 7 + y * 13 + k * 5) % 40) * 1000));
            layer = PushLayer(document, all, 0);
            EXPECT_TRUE(layer->CopyFromBuffer(pixels.data(), all, all));
        }
        EXPECT_EQ(document.CompositeRect(all, false, false, false, 0, nullptr, 0, true, true), 0);
        return layer;
    }
    // The target's pixels, then the composite's.
    std::vector<KRPixel64> Snapshot(LayerObjectDraw* layer)
    {
        std::vector<KRPixel64> out(2 * kCanvas * kCanvas, Px(0, 0, 0, 0));
        layer->CopyPixels(out.data(), VMRect(0, 0, kCanvas, kCanvas), VMRect(0, 0, kCanvas, kCanvas));
        std::memcpy(out.data() + kCanvas * kCanvas, document.composite, sizeof(KRPixel64) * kCanvas * kCanvas);
        return out;
    }
    // The pen-down over a stroke buffer that another tool left full of pixels, or over a clear one.
    void PenDown(bool leftovers = true)
    {
        for (int i = 0; i < kCanvas * kCanvas; i++)
            document.strokeBuffer[i] = leftovers ? Px(uint16_t(i * 31), 777, 0, uint16_t(i % 65280)) : Px(0, 0, 0, 0);
        const TabletStatus& down = (*samples)[0];
        document.strokePos[0] = down.x;
        document.strokePos[1] = down.y;
        document.strokeCarry = 0.0;
        document.strokeRect = VMRect();
        document.lastSample = down;
        document.olderSample = down;
    }
    // The samples drawn as a replay draws them, without its merge.
    void DrawSamples()
    {
        PenDown();
        const int count = samples->GetCount();
        for (int i = 0; i < count - 1; i++)
            document.DrawStrokeSegment((*samples)[i], &tip, document.foreColor, true, true, false, nullptr, nullptr,
                                       false);
        document.DrawStrokeSegment((*samples)[count - 1], &tip, document.foreColor, true, true,
                                   !document.strokeRect.IsSet(), nullptr, nullptr, false);
    }

    DocumentWindow document;
    BrushTip tip;
    std::unique_ptr<KRHeapArray<TabletStatus>> samples;
};

TEST_F(StrokeBlocksTest, MergingOnlyTheReachedBlocksGivesThePixelsOfTheWholeMergeAndUndoesAndRedoesAlike)
{
    struct Row {
        const char* name;
        bool erase;
        bool select;
        bool protect;
    };
    const Row rows[] = {
        {"painting", false, false, false},
        {"erasing", true, false, false},
        {"through a selection", false, true, false},
        {"with protect opacity", false, false, true},
    };
    const int inside = 48 * kCanvas + 48; // a pixel inside the L, never reached
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.ClearSelectionMask(false);
        if (row.select) {
            const VMRect selected(0, 0, 60, kCanvas);
            ASSERT_EQ(document.FillWorkRect(&selected, 0, 0, nullptr), 0);
        }
        document.strokeErase = row.erase ? 1 : 0;
        LayerObjectDraw* layer = PushPatternLayers();
        layer->protectOpacity = row.protect ? 1 : 0;
        const std::vector<KRPixel64> before = Snapshot(layer);

        // The reference: the same stroke merged and recomposited over its whole rectangle.
        DrawSamples();
        const VMRect box = document.strokeRect;
        ASSERT_TRUE(box.left < 48 && box.top < 48 && box.right > 48 && box.bottom > 48);
        const VMRect* parts = nullptr;
        const int partCount = document.strokeBlocks.GetParts(box, parts);
        int64_t reached = 0;
        for (int i = 0; i < partCount; i++)
            reached += int64_t(parts[i].GetWidth()) * parts[i].GetHeight();
        ASSERT_GT(partCount, 0);
        ASSERT_LT(reached, int64_t(box.GetWidth()) * box.GetHeight() / 2); // most of the box is skipped
        document.strokeBlocks.Invalidate();
        KRHistoryData whole;
        ASSERT_EQ(document.CommitStrokeBuffer(box, row.erase, 0, &whole, true, true, true, true, nullptr, -1, false,
                                              false),
                  0);
        const std::vector<KRPixel64> expected = Snapshot(layer);
        ASSERT_GT(Differing(expected, before), 0);
        ASSERT_TRUE(document.UndoHistoryData(&whole));
        ASSERT_EQ(Differing(Snapshot(layer), before), 0);

        // The stroke's own end merges only where it reached; its undo record still holds the whole box.
        KRHistoryData entry;
        PenDown();
        ASSERT_EQ(document.ReplayStroke(samples.get(), &entry), 0);
        EXPECT_EQ(Differing(Snapshot(layer), expected), 0);
        EXPECT_EQ(std::memcmp(layer->GetPixel(48, 48), &before[inside], sizeof(KRPixel64)), 0);
        ASSERT_EQ(entry.undoSteps.GetCount(), 1);
        auto* record = dynamic_cast<SetImageDocumentHistoryProc*>(entry.undoSteps[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::vector<int>({record->rect.left, record->rect.top, record->rect.right, record->rect.bottom}),
                  std::vector<int>({box.left, box.top, box.right, box.bottom}));

        ASSERT_TRUE(document.UndoHistoryData(&entry));
        EXPECT_EQ(Differing(Snapshot(layer), before), 0);
        KRHistoryData redo;
        PenDown();
        ASSERT_EQ(document.ReplayStroke(samples.get(), &redo), 0);
        EXPECT_EQ(Differing(Snapshot(layer), expected), 0);
    }
}

// Where the stroke was composited over the layers while it was drawn, the end recomposites too, and a
// tool that wrote the buffer itself is merged whole.
TEST_F(StrokeBlocksTest, ACompositeWithTheStrokeCountsAsReachedAndAnotherWriterMakesTheMergeWhole)
{
    LayerObjectDraw* layer = PushPatternLayers();
    const std::vector<KRPixel64> before = Snapshot(layer);
    DrawSamples();
    const VMRect inner(34, 34, 46, 46); // inside one block
    ASSERT_EQ(document.CompositeRect(inner, true, false, false, 0, nullptr, 0, true, true), 0);
    const VMRect* parts = nullptr;
    const int count = document.strokeBlocks.GetParts(inner, parts);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::vector<int>({parts[0].left, parts[0].top, parts[0].right, parts[0].bottom}),
              std::vector<int>({34, 34, 46, 46}));

    // A fill drawn into the stroke's box after its dabs, as a tool that renders the buffer itself
    // would: it grows the rectangle past what the dabs reached, so it first has the stroke's whole
    // rectangle cleared.
    document.strokeBlocks.Clear(document.strokeRect);
    document.strokeRect.Union(VMRect(30, 30, 60, 95));
    for (int y = 30; y < 95; y++)
        for (int x = 30; x < 60; x++)
            document.strokeBuffer[y * kCanvas + x] = Px(kFull, 0, 0, kFull);
    ASSERT_EQ(document.CommitStrokeBuffer(document.strokeRect, false, 0, nullptr, true, true, true, true, nullptr, -1,
                                          false, false),
              0);
    EXPECT_EQ(layer->GetPixel(45, 90)->r, kFull); // in a block neither the dabs nor the composite reached
    EXPECT_EQ(layer->GetPixel(45, 90)->a, kFull);
    EXPECT_EQ(std::memcmp(layer->GetPixel(20, 50), &before[50 * kCanvas + 20], sizeof(KRPixel64)), 0); // nor the fill
    const std::vector<KRPixel64> merged = Snapshot(layer);
    ASSERT_EQ(document.CompositeRect(VMRect(0, 0, kCanvas, kCanvas), false, false, false, 0, nullptr, 0, true, true),
              0);
    EXPECT_EQ(Differing(Snapshot(layer), merged), 0);
}

// The stroke buffer is cleared only in the blocks the stroke reaches, so everywhere else in its
// rectangle it still holds what the last tool left. None of it may show: the same stroke over a clear
// buffer gives the same layer and composite, whether merged over the reached blocks or the whole
// rectangle, composited with the layers halfway, or drawn by an effect tool that reads around its dabs.
TEST_F(StrokeBlocksTest, WhatTheLastToolLeftInTheStrokeBufferNeverShows)
{
    enum Variant { kReached, kWhole, kHalfway };
    struct Row {
        const char* name;
        bool frame; // a frame round the canvas and then a diagonal across it, else the L
        Variant variant;
        int toolMode;
        bool merged; // an effect's source is the composite
    };
    const Row rows[] = {
        {"the L, merged where it reached", false, kReached, 0, false},
        {"a frame crossed later, merged where it reached", true, kReached, 0, false},
        {"a frame crossed later, merged whole", true, kWhole, 0, false},
        {"a frame crossed later, composited halfway", true, kHalfway, 0, false},
        {"blurring the layer", true, kReached, 8, false},
        {"blurring the composite", true, kHalfway, 8, true},
        {"smudging", false, kReached, 9, false},
    };
    std::vector<TabletStatus> paths[2];
    for (int i = 0; i < samples->GetCount(); i++)
        paths[0].push_back((*samples)[i]);
    const float frame[][2] = {{8, 8}, {88, 8}, {88, 88}, {8, 88}, {8, 24}, {40, 56}, {72, 60}, {72, 60}};
    for (const auto& point : frame)
        paths[1].push_back(Sample(point[0], point[1]));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        samples->RemoveAll();
        for (const TabletStatus& sample : paths[row.frame ? 1 : 0])
            samples->Add(sample);
        document.toolMode = row.toolMode;
        document.effectStrength = 100;
        document.effectUseMerged = row.merged ? 1 : 0;
        tip.size = row.toolMode == 9 ? 9.0f : 5.0f;
        ASSERT_TRUE(tip.CreateRoundMask(int(tip.size), -1));
        LayerObjectDraw* layer = PushPatternLayers();
        const std::vector<KRPixel64> before = Snapshot(layer);

        std::vector<KRPixel64> halfway[2], after[2];
        for (int leftovers = 0; leftovers < 2; leftovers++) {
            PenDown(leftovers != 0);
            const int count = samples->GetCount();
            for (int i = 0; i < count; i++) {
                document.DrawStrokeSegment((*samples)[i], &tip, document.foreColor, true, true,
                                           i == count - 1 && !document.strokeRect.IsSet(), nullptr, nullptr, false);
                if (row.variant == kHalfway && i == count / 2) {
                    ASSERT_EQ(document.CompositeRect(document.strokeRect, true, false, false, 0, nullptr, 0, true,
                                                     true),
                              0);
                    halfway[leftovers] = Snapshot(layer);
                }
            }
            if (row.variant == kWhole)
                document.strokeBlocks.Invalidate();
            KRHistoryData entry;
            ASSERT_EQ(document.CommitStrokeBuffer(document.strokeRect, false, 0, &entry, true, true, true, true,
                                                  nullptr, -1, false, false),
                      0);
            after[leftovers] = Snapshot(layer);
            ASSERT_TRUE(document.UndoHistoryData(&entry));
            ASSERT_EQ(Differing(Snapshot(layer), before), 0);
        }
        EXPECT_GT(Differing(after[0], before), 0);
        EXPECT_EQ(Differing(after[1], after[0]), 0);
        EXPECT_EQ(Differing(halfway[1], halfway[0]), 0);
    }
    document.toolMode = 0;
}

} // namespace
