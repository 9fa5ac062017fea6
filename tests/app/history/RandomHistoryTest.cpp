#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../ClipboardOwnerWindow.h"
#include "../canvas/TransformTestSupport.h"
#include "../document/BrushTestSupport.h"
#include "AppTestFixture.h"
#include "DocumentSnapshot.h"
#include "RandomHistory.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/render3d/InternalExLayerProcess.h"

// Random sequences of document operations, each followed now and then by undos and redos: every undo
// and redo must give the document back byte for byte as it was recorded at that point of the
// history, an operation must add an entry for whatever it changed, and a new entry leaves nothing
// to redo. ORVIK2_HISTORY="<seeds>x<steps>" sets the size of the run (20x100 unless set) and
// ORVIK2_HISTORY_SEED its first seed (1). A failure names the seed and the shortest sequence found
// that still fails.
namespace {

constexpr int kSide = 256;

// Where a failing run stopped: the index of the step and what did not hold; step -1 when all held.
struct RunResult {
    int step = -1;
    std::string what;
    std::vector<std::string> log;
    int checks = 0;
};

// What did not hold in a run, and the log of its steps.
std::string Report(const RunResult& run)
{
    std::string log;
    for (size_t i = 0; i < run.log.size(); i++)
        log += "  " + std::to_string(i) + ": " + run.log[i] + "\n";
    return run.what + "\n" + log;
}

// A new path of three points at (40, 50), (100, 50) and (160, 50), open and straight, point k selected
// where bit k of selected is set.
HistoryStep ThreePointPath(uint32_t selected)
{
    HistoryStep step;
    step.kind = StepKind::kAddPath;
    step.v[0] = 1; // three points
    step.v[1] = 2; // open, straight
    for (uint32_t k = 0; k < 3; k++)
        step.v[2 + k] = (selected >> k & 1) << 30 | 50u << 12 | (40 + 60 * k);
    return step;
}

// A click of the rectangle selection tool at the whole canvas point, without keys or grid.
HistoryStep SelectionClick(uint32_t x, uint32_t y)
{
    HistoryStep step;
    step.kind = StepKind::kRectangleSelect;
    step.v[14] = 99;           // no grid
    step.v[15] = 99 | 99 << 8; // no keys
    step.v[17] = x + 12;
    step.v[18] = y + 12;
    return step;
}

// A document the run saw at a point of the history, and the span of point selection it belongs to.
struct RecordedState {
    DocumentSnapshot document;
    int span = 0;
};

// The history as the run knows it: every entry it saw made, oldest first, done and undone, the
// document after each (state[k] after entries 0 .. k - 1; unknown where one step made several) and
// the number done.
//
// The selected flags of path control points are editing state, as the current layer and sub-layer
// are: the file keeps none of them and selecting records no entry, while each entry that rewrites
// points carries their flags as they stood at its time and gives them back. So the flags are known
// only within a span of the history that no unrecorded selection has crossed: a span starts when
// the selection tools change the flags (at the entries then done) and ends when an undo goes below
// that start, where the records would put back flags from before the change beside flags from
// after it. Selected flags are compared only with states of the current span; everything else of
// the document is compared always.
struct HistoryModel {
    std::vector<KRHistoryData*> entries;
    std::vector<std::optional<RecordedState>> states;
    int done = 0;
    int span = 0;
    int spanStart = 0;

    RecordedState Record(const DocumentSnapshot& document) const { return RecordedState{document, span}; }
    // A new span of point selection from the entries done now.
    void StartSpan()
    {
        span++;
        spanStart = done;
    }
    // "" when now is the state recorded there, selected flags only within the span.
    std::string Compare(const RecordedState& expected, const DocumentSnapshot& now, int width) const
    {
        return CompareSnapshots(expected.document, now, width, expected.span == span);
    }
};

// Whether two documents have the same control points selected, layer by layer.
bool SamePointSelection(const DocumentSnapshot& a, const DocumentSnapshot& b)
{
    if (a.layers.size() != b.layers.size())
        return false;
    for (size_t i = 0; i < a.layers.size(); i++) {
        const LayerSnapshot& x = a.layers[i];
        const LayerSnapshot& y = b.layers[i];
        if (x.selectedPoints != y.selectedPoints || x.subLayerStates.size() != y.subLayerStates.size())
            return false;
        for (size_t j = 0; j < x.subLayerStates.size(); j++) {
            if (x.subLayerStates[j].selection != y.subLayerStates[j].selection)
                return false;
        }
    }
    return true;
}

std::vector<KRHistoryData*> HistoryOldestFirst(DocumentWindow& d)
{
    std::vector<KRHistoryData*> list;
    for (int i = d.history.GetCount() - 1; i >= 0; i--)
        list.push_back(d.history.GetEntry(i));
    return list;
}

// The selection's count and bounds as its bytes give them: an empty selection has no bounds.
std::string CheckSelectionBookkeeping(DocumentWindow& d)
{
    if (!d.selectionMask)
        return std::string();
    int count = 0;
    VMRect bounds;
    for (int y = 0; y < d.height; y++) {
        for (int x = 0; x < d.width; x++) {
            if (!d.selectionMask[size_t(y) * d.width + x])
                continue;
            const VMRect one(x, y, x, y);
            bounds = count++ ? VMRect(std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x),
                                      std::max(bounds.bottom, y))
                             : one;
        }
    }
    const VMRect& b = d.selectionBounds;
    if (count != d.selectedCount)
        return "the selected count is " + std::to_string(d.selectedCount) + " for " + std::to_string(count) +
               " selected bytes";
    if (count == 0 && b.IsSet())
        return "an empty selection keeps the bounds " + SnapshotRect(b);
    if (count > 0 && (b.left != bounds.left || b.top != bounds.top || b.right != bounds.right ||
                      b.bottom != bounds.bottom))
        return "the selection bounds are " + SnapshotRect(b) + " for bytes within " + SnapshotRect(bounds);
    return std::string();
}

// The point counts of every path layer as its paths give them: a path counts the selected flags it
// has while it is shown and none while hidden, and the layer adds up its paths.
std::string CheckPointBookkeeping(DocumentWindow& d)
{
    for (int i = 0; i < d.layers.GetCount(); i++) {
        auto* layer = dynamic_cast<LayerObjectPath*>(d.layers[i]);
        if (!layer)
            continue;
        int points = 0, selected = 0;
        for (int j = 0; j < layer->GetSubLayerCount(); j++) {
            PathObject* path = layer->GetPathAt(j, true);
            if (!path)
                continue;
            int flags = 0;
            for (int k = 0; k < path->points.GetCount(); k++)
                flags += path->points[k].selected ? 1 : 0;
            if (path->selectedCount != (path->visible ? flags : 0))
                return "layer " + std::to_string(i) + ": sub-layer " + std::to_string(j) + " counts " +
                       std::to_string(path->selectedCount) + " selected points for " + std::to_string(flags) +
                       " selected flags (shown " + std::to_string(path->visible) + ")";
            points += path->points.GetCount();
            selected += path->selectedCount;
        }
        if (layer->pointCount != points || layer->selectedCount != selected)
            return "layer " + std::to_string(i) + " counts " + std::to_string(layer->pointCount) + "/" +
                   std::to_string(layer->selectedCount) + " points for its paths' " + std::to_string(points) + "/" +
                   std::to_string(selected);
    }
    return std::string();
}

class RandomHistoryTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        main.AdoptHandle(clipboardOwner.handle);
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        main.brushParamWindow = &brushes;
        world.main = &main;
        world.modes = &modeToolBar;
        world.colours = &colorWindow;
        world.brushes = &brushes;
        world.sceneProcess = &sceneProcess;
        main.exLayerProcesses.Add(&sceneProcess);
        world.cameraProcess = &cameraProcess;
        main.exLayerProcesses.Add(&cameraProcess);
        world.modelProcess = &modelProcess;
        main.exLayerProcesses.Add(&modelProcess);
        // Brush pictures of odd sizes and shapes for the pattern and tile brushes.
        auto stripes = [](int x, int y) { return (x * 37 + y * 11) & 255; };
        auto wedge = [](int x, int y) { return x > y ? 255 : x * 9; };
        auto dots = [](int x, int y) { return (x + y) % 3 ? 40 : 250; };
        world.pictures.push_back(new KRBitmapObject(GreyBitmap(16, 16, stripes)));
        world.pictures.push_back(new KRBitmapObject(GreyBitmap(24, 9, wedge)));
        world.pictures.push_back(new KRBitmapObject(GreyBitmap(5, 31, dots)));
        for (KRBitmapObject* picture : world.pictures)
            picture->AddRef();
    }
    void TearDown() override
    {
        brushes.current = BrushObject();
        for (KRBitmapObject* picture : world.pictures)
            picture->Release();
        world.pictures.clear();
        main.exLayerProcesses.RemoveAll();
        main.AdoptHandle(nullptr);
        AppTest::TearDown();
    }

    // A fresh windowless document of two raster layers, the lower one holding a colour under alpha 0
    // around its visible part, shown at 100 % and active.
    DocumentWindow* NewDocument()
    {
        auto* d = new DocumentWindow();
        if (!GiveImage(*d, kSide, kSide) || !ShowTransformDocument(main, *d, kSide)) {
            delete d;
            return nullptr;
        }
        LayerObjectDraw* lower = PushLayer(*d, VMRect(0, 0, kSide, kSide * 3 / 4), 0x00406080);
        lower->ClearRect(VMRect(20, 30, 150, 120), 0xFFC03020);
        lower->ClearRect(VMRect(60, 60, 200, 170), 0x80208040);
        lower->SetName("ground");
        LayerObjectDraw* upper = PushLayer(*d, VMRect(90, 100, 230, 240), 0xFF2050E0);
        upper->ClearRect(VMRect(120, 130, 160, 170), 0x00FFFFFF);
        upper->SetName("描画レイヤー1");
        d->currentLayer = 0;
        d->RecompositeAll();
        return d;
    }

    // The world as a run starts it, so that every run of the same steps does the same.
    void ResetWorld()
    {
        main.randomState = 0x12345678;
        tick = 100000;
        modeToolBar.options = ToolOptions();
        modeToolBar.currentTool = 0;
        modeToolBar.toolChanges.clear();
        colorWindow.colors[0] = 0xFF000000;
        colorWindow.colors[1] = 0xFFFFFFFF;
        colorWindow.activeIndex = 0;
        brushes.current = BrushObject();
        brushes.slot = 0;
        brushes.ForgetEdgeTip();
        layerDialog.calls.clear();
        preview.calls.clear();
        main.statusSizes.clear();
        main.statusZooms.clear();
        messageBoxes.clear();
        PutClipboardThrough(clipboardOwner.handle, 0, {});
    }

    // Takes in what a step did to the history: the entries it added or dropped, and the document
    // after it. "" when that is what a step may do. before: the document before a step of the
    // selection tools, which may select path control points without an entry; one that did starts
    // a span of point selection.
    std::string Reconcile(HistoryModel& m, DocumentWindow& d, bool mayMerge, const DocumentSnapshot* before)
    {
        const DocumentSnapshot now = TakeSnapshot(d, scratch);
        const bool selectedPoints = before && !SamePointSelection(*before, now);
        const std::vector<KRHistoryData*> list = HistoryOldestFirst(d);
        const int done = d.history.GetCount() - d.history.position;
        // Entries leave at the old end by the limit and at the new end by a push or a removal.
        size_t first = 0;
        if (!list.empty()) {
            while (first < m.entries.size() && m.entries[first] != list[0])
                first++;
            if (first == m.entries.size() && !m.entries.empty()) {
                // Nothing known is left: the model starts again from here.
                m.entries = list;
                m.states.assign(list.size() + 1, std::nullopt);
                m.done = done;
                m.StartSpan();
                m.states[size_t(done)] = m.Record(now);
                return std::string();
            }
        } else {
            // Nothing is left. A merged change takes its entry away at the new end; otherwise
            // the known entries count as gone from the old end.
            first = mayMerge ? 0 : m.entries.size();
        }
        size_t kept = 0;
        while (first + kept < m.entries.size() && kept < list.size() && m.entries[first + kept] == list[kept])
            kept++;
        const int doneBefore = m.done - int(first);
        m.spanStart = std::max(0, m.spanStart - int(first));
        std::vector<KRHistoryData*> entries(list.begin(), list.end());
        std::vector<std::optional<RecordedState>> states(m.states.begin() + long(first),
                                                         m.states.begin() + long(first + kept + 1));
        const size_t added = list.size() - kept;
        states.resize(list.size() + 1);
        m.entries = entries;
        if (added > 0) {
            m.states = states;
            m.done = done;
            if (selectedPoints)
                m.StartSpan();
            m.states.back() = m.Record(now);
            if (d.history.position != 0)
                return "a new entry left " + std::to_string(d.history.position) + " entries to redo";
            if (int(kept) < doneBefore)
                return "a new entry took " + std::to_string(doneBefore - int(kept)) + " done entries with it";
            return std::string();
        }
        m.states = states;
        m.done = done;
        std::optional<RecordedState>& expected = m.states[size_t(done)];
        if (done == doneBefore) {
            if (selectedPoints) {
                const std::string difference =
                    expected ? CompareSnapshots(expected->document, now, d.width, false) : std::string();
                m.StartSpan();
                expected = m.Record(now);
                return difference.empty() ? std::string() : "changed without an undo entry: " + difference;
            }
            if (!expected)
                return std::string();
            const std::string difference = m.Compare(*expected, now, d.width);
            if (difference.empty())
                return std::string();
            // A property change folded into the newest entry: that entry now leads here.
            if (mayMerge && done > 0 && d.history.position == 0) {
                expected = m.Record(now);
                return std::string();
            }
            return "changed without an undo entry: " + difference;
        }
        if (mayMerge && done == doneBefore - 1 && expected) {
            // The change went back to where the newest entry started, which took the entry away.
            const std::string difference = m.Compare(*expected, now, d.width);
            return difference.empty() ? std::string() : "the merged change came back to " + difference;
        }
        return "the history lost " + std::to_string(doneBefore - done) + " done entries without a new one";
    }

    // One undo or redo, then the document compared with what the model recorded there.
    std::string Step(HistoryModel& m, DocumentWindow& d, bool undo, RunResult& result)
    {
        const int count = d.history.GetCount();
        const int position = d.history.position;
        if (undo)
            d.Undo();
        else
            d.Redo(false);
        if (d.history.GetCount() != count)
            return std::string(undo ? "undo" : "redo") + " changed the number of entries";
        if (d.history.position != position + (undo ? 1 : -1))
            return std::string(undo ? "undo" : "redo") + " did not step";
        m.done += undo ? -1 : 1;
        // Below the start of the span the records give back flags from before its selection.
        if (m.done < m.spanStart)
            m.StartSpan();
        const std::optional<RecordedState>& expected = m.states[size_t(m.done)];
        result.checks++;
        if (!expected)
            return std::string();
        const std::string difference = m.Compare(*expected, TakeSnapshot(d, scratch), d.width);
        return difference.empty() ? std::string()
                                  : std::string(undo ? "undo" : "redo") + " to " + std::to_string(m.done) +
                                        " done entries gave another document: " + difference;
    }

    RunResult Run(const std::vector<HistoryStep>& steps, bool keepLog)
    {
        RunResult result;
        ResetWorld();
        DocumentWindow* d = NewDocument();
        if (!d) {
            result.step = 0;
            result.what = "no document";
            return result;
        }
        HistoryModel model;
        model.states.push_back(model.Record(TakeSnapshot(*d, scratch)));
        auto fail = [&](int index, const std::string& what) {
            result.step = index;
            result.what = what;
        };
        for (int i = 0; i < int(steps.size()) && result.step < 0; i++) {
            const HistoryStep& step = steps[size_t(i)];
            const bool mayMerge = HistoryStepMayMerge(step);
            // Five seconds and more end a property change's merging; a second lets it merge.
            tick += mayMerge && (step.v[23] & 1) ? 1000 : 6000;
            std::string what;
            if (step.kind == StepKind::kUndo || step.kind == StepKind::kRedo || step.kind == StepKind::kUndoRedo) {
                const int undos = step.kind == StepKind::kRedo ? 0 : 1 + int(step.v[0] % 4);
                const int redos = step.kind == StepKind::kUndo ? 0
                                  : step.kind == StepKind::kRedo ? 1 + int(step.v[0] % 4)
                                                                 : 1 + int(step.v[1] % uint32_t(undos));
                int undone = 0, redone = 0;
                for (int k = 0; k < undos && what.empty() && model.done > 0; k++, undone++)
                    what = Step(model, *d, true, result);
                for (int k = 0; k < redos && what.empty() && model.done < int(model.entries.size()); k++, redone++)
                    what = Step(model, *d, false, result);
                if (keepLog)
                    result.log.push_back("undo x" + std::to_string(undone) + ", redo x" + std::to_string(redone));
            } else {
                std::optional<DocumentSnapshot> before;
                if (HistoryStepMaySelectPoints(step))
                    before = TakeSnapshot(*d, scratch);
                const std::string did = RunHistoryStep(step, *d, world);
                if (keepLog)
                    result.log.push_back(did);
                what = Reconcile(model, *d, mayMerge, before ? &*before : nullptr);
            }
            if (what.empty() && (d->toolMode != -1 || d->transformState != 0))
                what = "the step left a tool operation or a transform open";
            if (what.empty())
                what = CheckSelectionBookkeeping(*d);
            if (what.empty())
                what = CheckPointBookkeeping(*d);
            if (!what.empty())
                fail(i, what);
        }
        d->ClearDocument();
        main.activeDocument = nullptr;
        delete d;
        return result;
    }

    // Runs the steps, all of which must hold, with that many undo and redo checks (any number below 0).
    void ExpectHolds(const std::vector<HistoryStep>& steps, int checks = -1)
    {
        const RunResult run = Run(steps, true);
        EXPECT_EQ(run.step, -1) << Report(run);
        if (checks >= 0) {
            EXPECT_EQ(run.checks, checks) << Report(run);
        }
    }

    // The failing steps cut down while they still fail (any failure counts), within a budget of runs.
    std::vector<HistoryStep> Shrink(std::vector<HistoryStep> steps, int failedAt)
    {
        steps.resize(size_t(failedAt) + 1);
        const ULONGLONG start = GetTickCount64();
        int runs = 0;
        auto fails = [&](const std::vector<HistoryStep>& candidate) {
            runs++;
            const RunResult r = Run(candidate, false);
            return r.step >= 0 ? r.step : -1;
        };
        size_t parts = 2;
        while (steps.size() >= 2 && runs < 400 && GetTickCount64() - start < 180000) {
            const size_t chunk = (steps.size() + parts - 1) / parts;
            bool removed = false;
            for (size_t from = 0; from < steps.size(); from += chunk) {
                std::vector<HistoryStep> candidate(steps.begin(), steps.begin() + long(from));
                candidate.insert(candidate.end(), steps.begin() + long(std::min(steps.size(), from + chunk)),
                                 steps.end());
                const int at = fails(candidate);
                if (at >= 0) {
                    candidate.resize(size_t(at) + 1);
                    steps = candidate;
                    parts = std::max<size_t>(parts - 1, 2);
                    removed = true;
                    break;
                }
            }
            if (!removed) {
                if (parts >= steps.size())
                    break;
                parts = std::min(parts * 2, steps.size());
            }
        }
        return steps;
    }

    ClipboardOwnerWindow clipboardOwner;
    RuleBrushWindow brushes;
    InternalExLayerProcess sceneProcess{kCommandSceneLayer};
    InternalExLayerProcess cameraProcess{kCommandCameraLayer};
    InternalExLayerProcess modelProcess{kCommandModelLayer};
    HistoryWorld world;
    std::vector<KRPixel64> scratch;
};

// "<seeds>x<steps>" from the environment, or the CI slice.
void RunSize(int& seeds, int& steps, uint64_t& firstSeed)
{
    seeds = 20;
    steps = 100;
    firstSeed = 1;
    if (const char* size = std::getenv("ORVIK2_HISTORY")) {
        int s = 0, n = 0;
        if (std::sscanf(size, "%dx%d", &s, &n) == 2 && s > 0 && n > 0) {
            seeds = s;
            steps = n;
        }
    }
    if (const char* seed = std::getenv("ORVIK2_HISTORY_SEED"))
        firstSeed = std::strtoull(seed, nullptr, 10);
}

} // namespace

TEST_F(RandomHistoryTest, EveryUndoAndRedoGivesBackTheDocumentItRecorded)
{
    int seeds = 0, count = 0;
    uint64_t firstSeed = 1;
    RunSize(seeds, count, firstSeed);
    int checks = 0;
    for (uint64_t seed = firstSeed; seed < firstSeed + uint64_t(seeds); seed++) {
        const std::vector<HistoryStep> steps = MakeHistorySteps(seed, count);
        const RunResult run = Run(steps, false);
        checks += run.checks;
        if (run.step < 0)
            continue;
        const std::vector<HistoryStep> shortest = Shrink(steps, run.step);
        const RunResult again = Run(shortest, true);
        std::string report = "seed " + std::to_string(seed) + " failed at step " + std::to_string(run.step) + ": " +
                             run.what + "\nshortest failing sequence (" + std::to_string(shortest.size()) +
                             " steps), failing with: " + again.what + "\n";
        for (size_t i = 0; i < again.log.size(); i++)
            report += "  " + std::to_string(i) + ": " + again.log[i] + "\n";
        // The steps as values, to be written down as a test of their own.
        for (const HistoryStep& step : shortest) {
            report += "  kind ";
            report += std::to_string(int(step.kind));
            report += ", values";
            for (uint32_t value : step.v) {
                report += ' ';
                report += std::to_string(value);
            }
            report += '\n';
        }
        ADD_FAILURE() << report;
        return;
    }
    std::printf("random history: %d seeds x %d steps from seed %llu, %d undo and redo checks\n", seeds, count,
                static_cast<unsigned long long>(firstSeed), checks);
}

// A path filled, made live again, then filled again: the redo of the second fill must paint over the
// path's pixels as the fill did. Redo once replayed the drawing before it marked the path as pixels,
// and the drawing replaced the pixels of the path still in path form.
TEST_F(RandomHistoryTest, RedoOfAFillOverAPathMadeLiveAgainPaintsOverItsPixels)
{
    std::vector<HistoryStep> steps(5);
    steps[0].kind = StepKind::kAddPath;
    steps[1].kind = StepKind::kFillErase;
    steps[2].kind = StepKind::kPathRaster;
    steps[2].v[0] = 3; // back to paths
    steps[2].v[1] = 1; // the first sub-layer
    steps[3] = steps[1];
    steps[4].kind = StepKind::kUndoRedo;
    steps[4].v[0] = 2; // three undos
    steps[4].v[1] = 2; // three redos
    ExpectHolds(steps, 6);
}

// Lines drawn between the open ends of other paths, each joining them (Shift on the end), with undos
// and redos between. A line joined at both ends replaces the first path it met without drawing it
// and draws only the second join; the first path's old place was once left unredrawn, so the redo
// (which does redraw it) gave other pixels than the drawing itself.
TEST_F(RandomHistoryTest, ALineJoiningTwoPathsRedrawsWhereTheFirstOneWas)
{
    std::vector<HistoryStep> steps;
    uint32_t state = 77;
    for (int i = 0; i < 35; i++) {
        HistoryStep step;
        step.kind = i % 5 == 4 ? StepKind::kUndoRedo : StepKind::kCreatePath;
        for (uint32_t& value : step.v) {
            state = state * 1664525u + 1013904223u;
            value = state;
        }
        if (i % 3 == 0) {
            step.v[0] = 1;       // the line tool
            step.v[4] |= 3;      // joining and path snapping on
            step.v[6] &= ~3u;    // the press on an open end
            step.v[8] |= 1;      // Shift
        }
        steps.push_back(step);
    }
    ExpectHolds(steps);
}

// A layer flip of an image pasted into a path layer replaces the current sub-layer: its undo must
// compose the path layer again from the sub-layer it puts back. The undo once put the sub-layer back
// and left the layer's pixels flipped.
TEST_F(RandomHistoryTest, UndoOfALayerProcessOnASubLayerComposesThePathLayerAgain)
{
    std::vector<HistoryStep> steps(6);
    steps[0].kind = StepKind::kCutCopy;
    steps[0].v[0] = 2; // copy the layer
    steps[1].kind = StepKind::kAddPathLayer;
    steps[2].kind = StepKind::kAddPath;
    steps[3].kind = StepKind::kPaste;
    steps[4].kind = StepKind::kImageTransform;
    steps[4].v[0] = 6; // the horizontal layer flip
    steps[5].kind = StepKind::kUndo;
    ExpectHolds(steps);
}

// A camera edit whose replay solves the set (its position, a reset of every guide line, a return to
// the perspective mode) also puts the grid back to its defaults; its undo must give back the grid
// settings too. The grid's planes are set first, on a camera layer taken back out of a merge, so
// that the solve reaches the grid; the undo once kept the default planes the solve left.
TEST_F(RandomHistoryTest, UndoOfACameraEditThatSolvesTheSetGivesBackTheGrid)
{
    struct Edit {
        uint32_t which;
        uint32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
    };
    const Case cases[] = {{"position", {{12, 2}}},
                          {"every guide line reset", {{10, 12}}},
                          {"free mode, then perspective", {{11, 1}, {11, 0}}}};
    for (const Case& c : cases) {
        std::vector<HistoryStep> steps(5);
        steps[0].kind = StepKind::kAddLayer;
        steps[0].v[0] = 99; // not a text layer
        steps[0].v[1] = 0;  // an extension layer
        steps[0].v[2] = 0;  // the camera one
        steps[1].kind = StepKind::kCameraEdit;
        steps[1].v[0] = 5; // the grid's planes
        steps[1].v[1] = 3;
        steps[2].kind = StepKind::kMergeDown;
        steps[3].kind = StepKind::kRectangleSelect;
        steps[3].v[17] = 50;
        steps[3].v[18] = 50;
        steps[3].v[19] = 7;
        steps[3].v[20] = 3;
        steps[4].kind = StepKind::kUndoRedo;
        steps[4].v[0] = 2; // three undos, one redo: the planes are set again
        for (const Edit& e : c.edits) {
            HistoryStep edit;
            edit.kind = StepKind::kCameraEdit;
            edit.v[0] = e.which;
            edit.v[1] = e.value;
            edit.v[4] = 1;
            steps.push_back(edit);
        }
        steps.push_back(HistoryStep()); // one undo
        SCOPED_TRACE(c.name);
        ExpectHolds(steps, 5);
    }
}

// A layer shown and hidden again within the merge time on a history that held nothing else: the
// second change takes the first one's entry away and the history is empty again, the document as
// it was at the start.
TEST_F(RandomHistoryTest, APropertyChangeMergedBackToAnEmptyHistoryGivesTheFirstDocument)
{
    std::vector<HistoryStep> steps(4);
    steps[0].kind = StepKind::kLayerProperty;
    steps[0].v[0] = 2; // visibility
    steps[1] = steps[0];
    steps[1].v[23] = 1; // within the merge time
    steps[2] = steps[0];
    steps[3] = steps[1];
    ExpectHolds(steps);
}

// Two paths with selected points, one of them hidden, the other copied and pasted back: the paste deselects every
// point, the hidden path's too, and its undo must select them again. The hidden path counts none of its selected
// points, and the undo once gave back only those of the paths that counted some.
TEST_F(RandomHistoryTest, UndoOfAPathPasteSelectsTheHiddenPathsPointsAgain)
{
    std::vector<HistoryStep> steps(6);
    for (int i = 0; i < 2; i++) {
        steps[size_t(i)].kind = StepKind::kAddPath;
        steps[size_t(i)].v[0] = 1; // three points
        for (int k = 0; k < 3; k++)
            steps[size_t(i)].v[2 + k] = 1u << 30 | uint32_t(40 + 60 * k + 20 * i) | uint32_t(50 + 70 * i) << 12;
    }
    steps[2].kind = StepKind::kPathStructure;
    steps[2].v[0] = 0;  // the first path
    steps[2].v[1] = 11; // hide it
    steps[3].kind = StepKind::kPathCrossing;
    steps[3].v[0] = 1;
    steps[3].v[1] = 2; // copy the paths with selected points
    steps[4].kind = StepKind::kPaste;
    steps[5].kind = StepKind::kUndo;
    ExpectHolds(steps, 1);
}

// A drag of a path's selected points, then a click selecting one of them alone, then the drag undone and redone:
// the drag's records put its points back selected as they were at the drag, over the click's selection, which
// records nothing. That is the program's rule for the selected flags (editing state, kept in no file); the run
// must not take it for a redo that gives another document, while it still compares the rest.
TEST_F(RandomHistoryTest, RedoOfAPointDragGivesItsOwnSelectionBackOverALaterOne)
{
    std::vector<HistoryStep> steps(4);
    steps[0] = ThreePointPath(3); // the first two selected
    steps[1].kind = StepKind::kSelectedPointsDrag;
    steps[1].v[2] = 30; // by (10, 0)
    steps[1].v[3] = 20;
    steps[1].v[4] = 1;                // released
    steps[2] = SelectionClick(160, 50); // on the last point
    steps[3].kind = StepKind::kUndoRedo; // one undo, one redo
    ExpectHolds(steps, 2);
}

// A transform of a path layer's paths beside a pasted image, while a selection stands: the lift
// clears the image's sub-layer whole, its colour under alpha 0 beyond the frame too, and its redo
// once erased only the selected part of it, so redo gave another document.
TEST_F(RandomHistoryTest, RedoOfAPathTransformBesideASelectionClearsTheLiftedPixelsWhole)
{
    std::vector<HistoryStep> steps(7);
    steps[0].kind = StepKind::kSelectLayer;
    steps[0].v[0] = 1; // the lower layer, colour under alpha 0 round its visible part
    steps[1].kind = StepKind::kCutCopy;
    steps[1].v[0] = 2; // copied whole
    steps[2].kind = StepKind::kAddPath;
    steps[2].v[0] = 0; // a new path layer with a short line in a corner
    steps[2].v[1] = 2;
    steps[2].v[2] = 30 << 12 | 30;
    steps[2].v[3] = 45 << 12 | 50;
    steps[3].kind = StepKind::kPaste; // the copy as a sub-layer beside the line
    steps[4].kind = StepKind::kSelectCommand;
    steps[4].v[0] = 6; // by the opacity of the upper layer: part of the canvas
    steps[4].v[2] = 1;
    steps[5].kind = StepKind::kTransform;
    steps[5].v[14] = 1; // one drag, then Enter
    steps[5].v[15] = 7;
    steps[6].kind = StepKind::kUndoRedo; // one undo, one redo
    ExpectHolds(steps, 2);
}

// A path layer merged into another path layer, a point of the merged layer's path selected, then the
// merge and the paths undone and the first two entries redone: the layer's count of selected points
// must still be what its paths hold.
TEST_F(RandomHistoryTest, APointSelectedAfterAPathLayerMergeKeepsTheCountsThroughUndo)
{
    std::vector<HistoryStep> steps(5);
    steps[0] = ThreePointPath(0);
    steps[1].kind = StepKind::kAddPathLayer;
    steps[2].kind = StepKind::kMergeDown;
    steps[3] = SelectionClick(100, 50); // on the middle point
    steps[4].kind = StepKind::kUndoRedo;
    steps[4].v[0] = 3; // four undos
    steps[4].v[1] = 1; // two redos
    ExpectHolds(steps);
}

// A path layer's pixels turned back into paths draws its sub-layers again; where a sub-layer held other
// pixels than its path's drawing (here after a fill, a merge, an image scale and a paste), the undo must
// give them back too. The undo once gave back only the layer's own pixels. The steps are a shortened
// random run, kept as the values it drew.
TEST_F(RandomHistoryTest, UndoOfALayerBackToPathsGivesTheSubLayersTheirPixelsBack)
{
    struct Raw {
        StepKind kind;
        uint32_t v[24];
    };
    const Raw raw[] = {
        {StepKind::kPathAttribute, // a path layer with a path of two points
         {4275729965, 1069344272, 3967390559, 184565664, 2612267285, 2645642648, 131007212, 518864786,
          4269445872, 2864583114, 1944963823, 3044353035, 4280490165, 3682268544, 1322520962, 3818119521,
          242488318, 1835533463, 1605293531, 1495593329, 3950273235, 835740676, 2152837210, 4131985258}},
        {StepKind::kFloodFill, // a flood fill over it
         {4172291275, 2996734129, 1619286765, 1806354084, 3112368709, 3172037444, 688355885, 4196991638,
          3927045045, 2166067685, 3482023597, 1805060407, 2294255318, 453804180, 1279728279, 4139138134,
          2806248310, 1905416653, 3018073078, 481583777, 1659557222, 1557525556, 1860466710, 2986189501}},
        {StepKind::kCutCopy, // copy the layer
         {1390037309, 3043876370, 1046195190, 3521961689, 1158536068, 788075437, 2065564998, 2875094940,
          2015784628, 3951567146, 3002378459, 1513920242, 1672199857, 69868309, 3395506766, 3504345482,
          1618629932, 466040274, 99494091, 1739208576, 3196282644, 2613594989, 4144417506, 2119496804}},
        {StepKind::kMergeSet, // merge all layers
         {1471379026, 3158621820, 3845639012, 180978472, 3954887299, 1923635165, 1352966025, 950844354,
          40754932, 1532475371, 792368400, 3723323181, 843193265, 1581774431, 919503049, 2459402706,
          1814672630, 913626652, 4132277999, 706785332, 2727430982, 1909914100, 914470024, 2916784460}},
        {StepKind::kImageTransform, // scale the image to 377 x 292
         {481452274, 2976520235, 600906953, 2797417348, 835536792, 3106330138, 4055245941, 1854972390,
          3845447060, 3370088219, 857682842, 3773582163, 1060122374, 4166310762, 696418702, 4119836307,
          1114190475, 4275974101, 1757593699, 3592033870, 2365796904, 3752325322, 3786783489, 2765373644}},
        {StepKind::kPaste, // paste the copied layer
         {2451523414, 1279576308, 1640873907, 1802690664, 991357134, 3600317562, 3959407730, 2569997451,
          1880161530, 1531715370, 1442228635, 798126857, 703261827, 1420469625, 1263408969, 1409398062,
          1492221884, 2137108393, 937324818, 3355100261, 1178073897, 3667954192, 2285572589, 1472747618}},
        {StepKind::kPathRaster, // the layer into pixels
         {1122179752, 3049291160, 65702415, 3402512495, 1329815274, 2977960877, 2232870778, 2855220213,
          2990503280, 2884498756, 4279934354, 557026890, 4218513074, 142682164, 3165839581, 61844031,
          1228660517, 529535401, 2968731226, 216713450, 3366217021, 2013738668, 2760423314, 2301011607}},
        {StepKind::kPathRaster, // and back to paths
         {1074297969, 2232793482, 2624997484, 2750944400, 677204065, 1833903807, 1723079634, 574262256,
          2193523163, 1963522179, 4185060962, 145840616, 1702456158, 3708583411, 2784328304, 2727903726,
          1419908269, 1963801489, 1544602395, 3174884477, 3634887345, 2933866200, 3749477775, 3186358831}},
        {StepKind::kUndoRedo, // one undo
         {2730739423, 3534835298, 348798529, 3147008620, 3080012736, 2155797871, 3333911560, 919478252,
          3133876106, 3964944934, 832216955, 264679272, 4064309252, 89895606, 2581113099, 1816247172,
          759918839, 2170005124, 4207228934, 2845920297, 3519914287, 939139172, 2921975236, 3233142280}},
    };
    std::vector<HistoryStep> steps;
    for (const Raw& r : raw) {
        HistoryStep step;
        step.kind = r.kind;
        std::copy(std::begin(r.v), std::end(r.v), step.v);
        steps.push_back(step);
    }
    ExpectHolds(steps);
}
