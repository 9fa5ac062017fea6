/*
 * Draws brush strokes through DocumentWindow with a ProcessThread installed as main.strokeWorker,
 * or with none, and compares pixels, history and random state with what a synchronous stroke
 * gives. ToolDown opens a stroke, ToolMove feeds it samples, and ToolUp or ToolCancel closes it;
 * the worker draws in between. The fixture supplies two documents with one white layer each, so a
 * stroke can be replayed on the second or made to compete for the worker. Both share main, its
 * generator and the tip in tipWindow, so tests put back what they change. Worker results are read
 * only after the stroke has closed, the worker has ended or its doneEvent was waited for.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "ToolTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/canvas/ProcessThread.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"

namespace {

// Also the row stride in Pixels, so a plane read there must belong to a document that Prepare gave
// this size.
constexpr int kSide = 128;
constexpr int kPen = 2;
constexpr int kMouse = 1;
// Differs from the white layer in red, green and blue, so a painted pixel can be told from an
// untouched one.
constexpr uint32_t kInk = 0xFF3060A0;

// A worker that starts each job late, so that samples pile up and several jobs share one stroke.
class SlowProcessThread : public ProcessThread {
public:
    explicit SlowProcessThread(DWORD delay) : delay(delay) {}
    void Run() override
    {
        Sleep(delay);
        ProcessThread::Run();
    }
    DWORD delay;
};

// Notes, as the object goes, whether its thread had ended by then.
class WatchedProcessThread : public ProcessThread {
public:
    explicit WatchedProcessThread(bool* endedFirst) : endedFirst(endedFirst) {}
    // A zero timeout only polls: a thread handle is signalled once its thread has ended. This body
    // runs before the base destructor, while the handle is still a live member, and the answer
    // goes out through a pointer because the object is about to vanish.
    ~WatchedProcessThread() override { *endedFirst = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }
    bool* endedFirst;
};

class StrokeWorkerTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        colorWindow.colors[0] = kInk;
        Prepare(document);
        Prepare(other);
    }
    void TearDown() override
    {
        // The worker goes first, since a test that stopped in the middle of a stroke can leave it
        // drawing into a document that is deleted next.
        main.EndStrokeWorker();
        Release(document);
        Release(other);
        ToolTest::TearDown();
    }
    void Prepare(DocumentWindow& d)
    {
        ASSERT_TRUE(GiveImage(d, kSide, kSide));
        PushLayer(d, VMRect(0, 0, kSide, kSide), 0xFFFFFFFF);
        d.currentLayer = 0;
        // Brings the composite in line with the new layer, so that later before-and-after
        // comparisons of it show the stroke alone.
        d.RecompositeAll();
    }
    static void Release(DocumentWindow& d)
    {
        // The tip is borrowed and may be a test's local that is already out of scope, so the
        // document lets go of it before it is destroyed.
        d.strokeTip = nullptr;
        delete &d;
    }
    void UseWorker(ProcessThread* worker)
    {
        // The worker is published only once its thread runs. From then on EndStrokeWorker disposes
        // of it, so a test must not delete it.
        ASSERT_TRUE(worker->Start());
        main.strokeWorker = worker;
    }
    // A wavy stroke of count samples inside the canvas, each at its own window point.
    static std::vector<TabletStatus> Wave(int count, int phase)
    {
        std::vector<TabletStatus> samples;
        for (int i = 0; i < count; i++) {
            const double t = (i + phase) * 0.013;
            // Centre 64 and swing 50 keep both coordinates within 14 to 114, and the pressure
            // stays within 0.2 to 1. With i and phase 0 the sample is (64, 114) at pressure 0.2.
            samples.push_back(PointerAt(float(64.0 + 50.0 * std::sin(t * 3.1)), float(64.0 + 50.0 * std::cos(t * 2.3)),
                                        float(0.2 + 0.8 * std::fabs(std::sin(t * 7.0)))));
            // Distinct window points keep a release from counting as a repeat of the last move; a
            // test that wants a repeat copies the point.
            samples.back().windowPosition = VMPoint(i, phase);
        }
        return samples;
    }
    const DrawBrushDocumentHistoryProc* NewestRecord(DocumentWindow& d)
    {
        // Entry 0 is the latest. The result is null for an empty history, for an entry without
        // exactly one redo step, and, through the cast, for a step of another kind. The record
        // stays the history's property.
        if (d.history.GetCount() == 0 || d.history.GetEntry(0)->redoSteps.GetCount() != 1)
            return nullptr;
        return dynamic_cast<const DrawBrushDocumentHistoryProc*>(d.history.GetEntry(0)->redoSteps[0]);
    }
    std::vector<KRPixel64> Pixels(const KRPixel64* plane, const VMRect& r)
    {
        // Right and bottom are exclusive, and the rectangle must lie inside the canvas because
        // nothing is clipped here.
        std::vector<KRPixel64> out;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                out.push_back(plane[y * kSide + x]);
        return out;
    }
    // The pixels of the document's top layer over the whole canvas.
    static std::vector<KRPixel64> LayerPixels(DocumentWindow& d)
    {
        auto* layer = dynamic_cast<LayerObjectDraw*>(d.layers[0]);
        // A copy by value, so the snapshot holds while later strokes, undo or redo change the
        // layer.
        std::vector<KRPixel64> out;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                out.push_back(*layer->GetPixelPointer(VMPoint(x, y)));
        return out;
    }
    static bool Same(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        // The sizes are compared first so that memcmp cannot run past the shorter vector. The
        // match is bit for bit, with no tolerance.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRPixel64)) == 0;
    }

    // Heap objects behind references, so that TearDown can delete them before the base fixture is
    // taken down.
    DocumentWindow& document = *new DocumentWindow();
    DocumentWindow& other = *new DocumentWindow();
};

// Samples queued at full speed while the worker draws: none may be lost or drawn twice, whatever the
// timing, so the live stroke equals a synchronous replay of its recorded samples, dab for dab (each dab
// steps the generator once).
TEST_F(StrokeWorkerTest, AStrokeDrawnByTheWorkerEqualsTheReplayOfItsSamples)
{
    struct Row {
        const char* name;
        int worker; // 0 none, 1 prompt, 2 late to each job
        int diameter;
    };
    const Row rows[] = {{"prompt worker, small tip", 1, 5}, {"late worker, large tip", 2, 31}, {"no worker", 0, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ends the previous row's worker before another takes its place, and leaves the last row
        // with none.
        main.EndStrokeWorker();
        if (row.worker == 1)
            UseWorker(new ProcessThread());
        else if (row.worker == 2)
            UseWorker(new SlowProcessThread(2));
        BrushTip rowTip;
        ASSERT_TRUE(MakeCountingTip(rowTip, row.diameter));
        tipWindow.tip = &rowTip;
        // The phases 0, 37 and 74 give each round a different path. Round 0 releases at a new
        // point, the other two at the last move's point.
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(round);
            std::vector<TabletStatus> samples = Wave(2000, round * 37);
            // From the second round on the release comes where the last move was, with another
            // pressure, after the worker had all the time it wanted: it must not have drawn that move.
            const bool corrects = round > 0;
            if (corrects) {
                samples.back().windowPosition = samples[samples.size() - 2].windowPosition;
                // Pressure is at least 0.2, so half of it is sure to differ. Only the window point
                // was copied: x and y remain the release's own.
                samples.back().pressure = samples[samples.size() - 2].pressure * 0.5f;
            }
            const int before = document.history.GetCount();
            document.ToolDown(samples[0], kPen, 0, false);
            ASSERT_EQ(document.toolMode, 0);
            // Stops one short because the last sample is the release: one press, 1998 moves and
            // one release make 2000 samples, or 1999 when the release replaces a move.
            for (size_t i = 1; i + 1 < samples.size(); i++)
                document.ToolMove(samples[i]);
            if (corrects)
                Sleep(30);
            document.ToolUp(samples.back());
            ASSERT_EQ(document.toolMode, -1);
            ASSERT_EQ(document.history.GetCount(), before + 1);
            // The live results are saved now because the replay steps the same generator in main.
            const uint32_t liveGenerator = main.randomState;
            const std::vector<KRPixel64> liveLayer = LayerPixels(document);
            const VMRect liveRect = document.strokeRect;
            // The stroke buffer still holds the finished stroke after ToolUp, which is what makes
            // this comparison possible.
            const std::vector<KRPixel64> live = Pixels(document.strokeBuffer, liveRect);

            const DrawBrushDocumentHistoryProc* record = NewestRecord(document);
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->samples, nullptr);
            // The press, every move and the release (which may have replaced the last move).
            EXPECT_EQ(record->samples->GetCount(), int(samples.size()) - (corrects ? 1 : 0));

            // From here the second document is put by hand into the state of a stroke just
            // pressed: empty buffer, the record's settings and seed, all three remembered samples
            // at the press, no carried distance and no rectangle.
            std::memset(other.strokeBuffer, 0, sizeof(KRPixel64) * kSide * kSide);
            other.toolMode = 0;
            other.strokeTip = &rowTip;
            other.foreColor = record->foreColor;
            other.strokePressureSize = record->pressureSize;
            other.strokePressureDensity = record->pressureDensity;
            other.strokeSeed = record->seed;
            other.strokeLayer = record->layer;
            other.strokeSubLayer = record->subLayer;
            other.strokeErase = record->erase;
            other.pressSample = other.lastSample = other.olderSample = samples[0];
            other.strokePos[0] = samples[0].x;
            other.strokePos[1] = samples[0].y;
            other.strokeCarry = 0.0;
            other.strokeRect = VMRect();
            // The replay works on a copy, so the samples in the history entry stay as recorded.
            KRHeapArray<TabletStatus> copy(heap);
            copy = *record->samples;
            ASSERT_EQ(other.ReplayStroke(&copy, nullptr), 0);
            EXPECT_EQ(main.randomState, liveGenerator); // the same number of dabs
            EXPECT_EQ(other.strokeRect.left, liveRect.left);
            EXPECT_EQ(other.strokeRect.top, liveRect.top);
            EXPECT_EQ(other.strokeRect.right, liveRect.right);
            EXPECT_EQ(other.strokeRect.bottom, liveRect.bottom);
            EXPECT_TRUE(Same(Pixels(other.strokeBuffer, liveRect), live));
            // Layers build up over rounds and rows. They match here only because every earlier
            // stroke was replayed on the second document too.
            EXPECT_TRUE(Same(LayerPixels(other), liveLayer));
            // Empties the buffer so that the next round's rectangle cannot pick up pixels of this
            // stroke.
            std::memset(document.strokeBuffer, 0, sizeof(KRPixel64) * kSide * kSide);
        }
        // The row's tip dies with this iteration, so the shared pointer must leave it first.
        tipWindow.tip = &tip;
    }
}

TEST_F(StrokeWorkerTest, AClickDrawsOneDabAndTheReleaseCorrectsOnlyAPressureAtTheSamePoint)
{
    UseWorker(new ProcessThread());
    // Expected counts: press and release make 2; press, two moves and a release that replaces the
    // second make 3; the same with an added release make 4.
    struct Row {
        const char* name;
        int moves;
        float releasePressure;
        int expectedSamples;
        float lastPressure;
    };
    // The last move is at (40, 40) with pressure 0.5; the release is there too.
    const Row rows[] = {
        {"click without movement, same pressure", 0, 1.0f, 2, 1.0f},
        {"release with another pressure replaces the last move", 2, 0.8f, 3, 0.8f},
        {"release with the same pressure is one more sample", 2, 0.5f, 4, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::memset(document.strokeBuffer, 0, sizeof(KRPixel64) * kSide * kSide);
        const int before = document.history.GetCount();
        if (row.moves == 0) {
            document.ToolDown(PointerAt(40.5f, 40.5f), kPen, 0, false);
            // The seed is read while the stroke is open. The generator starts at its complement
            // and is multiplied once per dab, so a second dab on release would change the final
            // state.
            const uint32_t seed = document.strokeSeed;
            document.ToolUp(PointerAt(40.5f, 40.5f, row.releasePressure));
            // One dab: one step of the stroke's generator.
            EXPECT_EQ(main.randomState, ~seed * main.randomMultiplier);
            EXPECT_TRUE(document.strokeRect.IsSet());
        } else {
            document.ToolDown(PointerAt(20.5f, 20.5f), kPen, 0, false);
            document.ToolMove(PointerAt(30.5f, 30.5f, 0.5f));
            document.ToolMove(PointerAt(40.5f, 40.5f, 0.5f));
            document.ToolUp(PointerAt(40.5f, 40.5f, row.releasePressure));
        }
        ASSERT_EQ(document.history.GetCount(), before + 1);
        const DrawBrushDocumentHistoryProc* record = NewestRecord(document);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->samples->GetCount(), row.expectedSamples);
        EXPECT_EQ((*record->samples)[row.expectedSamples - 1].pressure, row.lastPressure);
    }
}

TEST_F(StrokeWorkerTest, ASecondDocumentWaitsForTheWorkerUntilTheFirstStrokeEnds)
{
    UseWorker(new ProcessThread());
    document.ToolDown(PointerAt(10.5f, 10.5f), kMouse, 0, false);
    document.ToolMove(PointerAt(20.5f, 10.5f));
    ASSERT_EQ(document.toolMode, 0);

    // The first document still holds the worker, so this press is refused and the tool mode stays
    // at -1.
    other.ToolDown(PointerAt(50.5f, 50.5f), kMouse, 0, false);
    EXPECT_EQ(other.toolMode, -1);
    // Tools that do not draw through the worker still start.
    other.ToolDown(PointerAt(50.5f, 50.5f), kMouse, 1, false);
    EXPECT_EQ(other.toolMode, 1);
    // Leaves the second document idle, so that its next brush press depends on the worker alone.
    other.ToolCancel(PointerAt(50.5f, 50.5f));

    document.ToolUp(PointerAt(30.5f, 10.5f));
    other.ToolDown(PointerAt(50.5f, 50.5f), kMouse, 0, false);
    EXPECT_EQ(other.toolMode, 0);
    // The worker's document pointer marks whose stroke it serves: set by the press, null again
    // after the release.
    EXPECT_EQ(main.strokeWorker->document, &other);
    other.ToolUp(PointerAt(60.5f, 50.5f));
    EXPECT_EQ(main.strokeWorker->document, nullptr);
}

// Cancelling shows the layer as it was, with the worker or without one, and records nothing.
TEST_F(StrokeWorkerTest, CancelShowsTheLayerAsBeforeAndRecordsNothing)
{
    for (bool withWorker : {true, false}) {
        SCOPED_TRACE(withWorker ? "worker" : "no worker");
        main.EndStrokeWorker();
        if (withWorker)
            UseWorker(new ProcessThread());
        const VMRect all(0, 0, kSide, kSide);
        const std::vector<KRPixel64> before = Pixels(document.composite, all);
        const int entries = document.history.GetCount();
        document.ToolDown(PointerAt(100.5f, 20.5f), kMouse, 0, false);
        // Runs diagonally from (100.5, 20.5) to (10.8, 110.2) at i = 299, one step short of the
        // point where it is cancelled.
        for (int i = 1; i < 300; i++)
            document.ToolMove(PointerAt(100.5f - i * 0.3f, 20.5f + i * 0.3f));
        // Checked only without a worker, because a running worker may be writing the composite at
        // this moment and its progress is not predictable.
        if (!withWorker) {
            EXPECT_FALSE(Same(Pixels(document.composite, all), before)); // shown while it is drawn
        }
        document.ToolCancel(PointerAt(10.5f, 110.5f));
        EXPECT_EQ(document.toolMode, -1);
        EXPECT_EQ(document.history.GetCount(), entries);
        EXPECT_EQ(document.strokeSamples, nullptr);
        EXPECT_TRUE(Same(Pixels(document.composite, all), before));
        if (withWorker) {
            EXPECT_EQ(main.strokeWorker->document, nullptr);
        }
    }
}

TEST_F(StrokeWorkerTest, AStrokeReachesTheLayerWithOneUndoableEntryUnlessOffscreen)
{
    UseWorker(new ProcessThread());
    document.title = "picture";
    // Offscreen goes first, while history and modified flag are still untouched; the shown pass
    // then has to bring both to exactly 1.
    for (bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "shown");
        document.offscreen = offscreen ? 1 : 0;
        const std::vector<KRPixel64> before = LayerPixels(document);
        // The flag counts as 0 or 1, so the offscreen stroke lies 40 pixels lower and the shown
        // one changes pixels of its own.
        document.ToolDown(PointerAt(10.5f, 10.5f + offscreen * 40), kPen, 0, false);
        for (int i = 1; i < 50; i++)
            document.ToolMove(PointerAt(10.5f + i, 30.5f + offscreen * 40));
        document.ToolUp(PointerAt(70.5f, 30.5f + offscreen * 40));
        const std::vector<KRPixel64> painted = LayerPixels(document);
        EXPECT_FALSE(Same(painted, before)); // merged either way
        EXPECT_EQ(document.history.GetCount(), offscreen ? 0 : 1);
        EXPECT_EQ(document.modified, offscreen ? 0 : 1);
        const KRString title = document.GetWindowTitleText();
        EXPECT_STREQ(title.GetData(), offscreen ? "picture" : "picture*");
        EXPECT_EQ(document.strokeSamples, nullptr);
        // An offscreen stroke left no entry, so there is nothing to undo.
        if (offscreen)
            continue;
        document.Undo();
        EXPECT_TRUE(Same(LayerPixels(document), before));
        document.Redo(false);
        EXPECT_TRUE(Same(LayerPixels(document), painted));
    }
}

// The worker composites its progress, but over the memory limit it only skips it: running the memory
// routine there would swap layers out under the user-interface thread and could show a message box.
TEST_F(StrokeWorkerTest, OverTheMemoryLimitTheWorkerSkipsItsProgressAndAsksNothing)
{
    UseWorker(new ProcessThread());
    const int setting = main.memoryLimitMB;
    // A limit of 0 puts any memory use over it; the second pass repeats the stroke under the
    // ordinary setting, as proof that progress normally appears.
    for (int limitMB : {0, setting}) {
        SCOPED_TRACE(limitMB);
        main.memoryLimitMB = limitMB;
        main.reduceMemoryCalls = 0;
        const VMRect all(0, 0, kSide, kSide);
        const std::vector<KRPixel64> before = Pixels(document.composite, all);
        document.ToolDown(PointerAt(10.5f, 60.5f + limitMB % 7), kPen, 0, false);
        for (int i = 1; i < 100; i++)
            document.ToolMove(PointerAt(10.5f + i, 60.5f + limitMB % 7));
        // Waits until the worker is idle, so the composite can be read without a race; a hang
        // fails after ten seconds.
        ASSERT_EQ(WaitForSingleObject(main.strokeWorker->doneEvent, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(main.reduceMemoryCalls, 0);
        EXPECT_TRUE(messageBoxes.empty());
        EXPECT_EQ(Same(Pixels(document.composite, all), before), limitMB == 0);
        // Restored before the release, so that the end of the stroke runs under the ordinary
        // limit.
        main.memoryLimitMB = setting;
        document.ToolUp(PointerAt(110.5f, 60.5f));
    }
}

// The worker never draws into the frame buffer, where the user-interface thread draws its overlays:
// it posts its progress, and the window shows it when it handles the message.
TEST_F(StrokeWorkerTest, TheWindowShowsTheWorkersProgressWhenItHandlesItsMessage)
{
    UseWorker(new ProcessThread());
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));
    auto* shown = new DocumentWindow(GetModuleHandleW(nullptr));
    Prepare(*shown);
    auto* create = new KRWin32MDIDocumentCreateInfo;
    create->window = shown;
    create->width = 300;
    create->height = 300;
    ASSERT_EQ(frame.CreateDocument(create), shown);
    // Handles the messages left from creating the window, so its first painting is not mistaken
    // for stroke progress.
    PumpMessages();
    shown->ToolDown(PointerAt(20.5f, 20.5f), kPen, 0, false);
    ASSERT_EQ(shown->toolMode, 0);
    const std::vector<uint8_t> before = FrameBytes(*shown);
    for (int i = 1; i < 60; i++)
        shown->ToolMove(PointerAt(20.5f + i, 20.5f + i));
    ASSERT_EQ(WaitForSingleObject(main.strokeWorker->doneEvent, 10000), WAIT_OBJECT_0);
    // The worker has finished, yet the frame is unchanged because no message has been handled
    // since the snapshot.
    EXPECT_FALSE(ChangedBounds(*shown, before).IsSet());
    PumpMessages();
    EXPECT_TRUE(ChangedBounds(*shown, before).IsSet());
    shown->ToolUp(PointerAt(80.5f, 80.5f));
    // This document is closed through its window instead of Release, so its borrowed tip is
    // dropped here.
    shown->strokeTip = nullptr;
    DestroyWindow(shown->GetHandle());
    PumpMessages();
}

TEST_F(StrokeWorkerTest, ShutDownDuringAStrokeEndsTheThreadBeforeItsObjectIsFreed)
{
    bool endedFirst = false;
    UseWorker(new WatchedProcessThread(&endedFirst));
    BrushTip large;
    // A wide tip and 3000 samples make it likely that the worker is still busy when it is told to
    // end.
    ASSERT_TRUE(MakeCountingTip(large, 61));
    tipWindow.tip = &large;
    const std::vector<TabletStatus> samples = Wave(3000, 5);
    document.ToolDown(samples[0], kPen, 0, false);
    for (size_t i = 1; i < samples.size(); i++)
        document.ToolMove(samples[i]);
    EXPECT_TRUE(main.EndStrokeWorker());
    // Already meaningful here, since the flag is written by the destructor that runs inside
    // EndStrokeWorker.
    EXPECT_TRUE(endedFirst);
    EXPECT_EQ(main.strokeWorker, nullptr);
    // The document finishes its stroke on its own thread.
    document.ToolUp(samples.back());
    EXPECT_EQ(document.toolMode, -1);
    EXPECT_EQ(document.history.GetCount(), 1);
    tipWindow.tip = &tip;
}

} // namespace
