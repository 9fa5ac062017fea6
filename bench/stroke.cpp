// Brush strokes end to end: the reference stroke of brush_dabs (20,000 samples on a 4096 x 4096 canvas,
// t = i / 20000 at x = 200 + 3696 (0.5 + 0.5 sin 40t), y = 200 + 3696 t, pressure 0.5 + 0.5 sin 300t)
// replayed through DocumentWindow::ReplayStroke with smooth and hard round tips of diameter 2r (r = 4,
// 16, 64), dabs every r / 2 or r / 4 pixels and the pressure setting the density: the engine placing
// the dabs, the stamping, and the one merge of the stroke buffer into a tiled layer with the
// recomposite that follows it. Cases are interleaved over several rounds. Each prints dabs/s (best
// round), the share of the stroke's time spent outside
// stamping, measured against a baseline that stamps the same number of dabs straight into the buffer
// clearing it as the stroke does, and the split of the stroke's time (medians, ms): the merge alone
// as the stroke's end runs it, over the blocks the stroke reached, and as a baseline over the stroke's
// whole rectangle; the clearing of the stroke buffer block by block as the stroke clears it, and as
// a baseline over the one growing rectangle (each the baseline stamping with that clearing less the
// stamping with none); and the engine, what the stroke takes beyond the stamping and the merge. With
// --rows it runs one round and prints one "ROW case dabs/s" line per case, named as brush_dabs names
// its laid-over dabs, so that tools/bench.sh sets whole strokes beside the outside dab drawer.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushTip.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRHeapArray.h"

#include "BenchClock.h"
#include "BenchDocument.h"
#include "ReferenceStroke.h"

namespace {

constexpr int kSide = kReferenceStrokeSide;
constexpr int kRounds = 5;

using Dab = ReferenceDab;

enum TipKind { kSmooth, kHard, kTipKinds };
const char* const kTipNames[kTipKinds] = {"smooth", "hard"};

struct Case {
    int radius;
    int perRadius;
    TipKind kind;
    BrushTip* tip;
    std::vector<Dab> dabs; // the same spacing placed straight along the samples, for the baseline
    double best = 0.0;
    BenchRounds outside;
    BenchRounds merge;
    BenchRounds wholeMerge;
    BenchRounds blockClear;
    BenchRounds rectClear;
    BenchRounds engine;
};

// How the baseline stamping clears the stroke buffer.
enum Clearing { kBlockClearing, kRectClearing, kNoClearing };

// A fresh stroke as the pen-down gives one: no stroke rectangle, the first sample as the position. The
// stroke buffer keeps what the last run left, as it keeps another tool's pixels; the stroke clears it.
void StartStroke(DocumentWindow& document, const KRHeapArray<TabletStatus>& samples, Case& c)
{
    document.strokeBlocks.End();
    document.strokeRect = VMRect();
    document.strokeTip = c.tip;
    document.strokePos[0] = samples[0].x;
    document.strokePos[1] = samples[0].y;
    document.strokeCarry = 0.0;
    document.lastSample = samples[0];
    document.olderSample = samples[0];
}

double RunReplay(DocumentWindow& document, KRHeapArray<TabletStatus>& samples, Case& c)
{
    StartStroke(document, samples, c);
    const double start = BenchSeconds();
    document.ReplayStroke(&samples, nullptr);
    return BenchSeconds() - start;
}

// The merge alone, of a stroke the engine has just drawn again; whole forgets the blocks it reached, so
// that the merge and the recomposite cover its whole rectangle.
double RunMerge(DocumentWindow& document, KRHeapArray<TabletStatus>& samples, Case& c, bool whole)
{
    StartStroke(document, samples, c);
    const int count = int(samples.GetCount());
    for (int i = 0; i < count; i++)
        document.DrawStrokeSegment(samples[i], c.tip, document.foreColor, true, true, false, nullptr, nullptr, false);
    if (whole) {
        // The rest of the rectangle is cleared first: the baseline times the merge, not the clearing.
        document.strokeBlocks.Clear(document.strokeRect);
        document.strokeBlocks.Invalidate();
    }
    const double start = BenchSeconds();
    document.CommitStrokeBuffer(document.strokeRect, false, 0, nullptr, true, true, true, true, nullptr, -1, false,
                                false);
    return BenchSeconds() - start;
}

// The baseline: the same dabs stamped straight into the stroke buffer, cleared as asked, nothing else.
double RunStamps(DocumentWindow& document, KRHeapArray<TabletStatus>& samples, Case& c, Clearing clearing)
{
    StartStroke(document, samples, c);
    VMRect dabRect;
    const int size10 = 20 * c.radius;
    VMRect* strokeRect = clearing == kNoClearing ? nullptr : &document.strokeRect;
    BrushTipClearing* blocks = nullptr;
    if (clearing == kBlockClearing && document.strokeBlocks.Begin(document.strokeBuffer, kSide, kSide))
        blocks = &document.strokeBlocks;
    const double start = BenchSeconds();
    if (c.kind == kHard) {
        for (const Dab& d : c.dabs)
            c.tip->Stamp(document.strokeBuffer, kSide, kSide, int(d.x), int(d.y), document.foreColor, d.opacity,
                         false, &dabRect, strokeRect, nullptr, blocks);
    } else {
        for (const Dab& d : c.dabs)
            c.tip->StampTransformed(document.strokeBuffer, kSide, kSide, int(d.x * 10), int(d.y * 10), size10,
                                    document.foreColor, d.opacity, 0, false, &dabRect, strokeRect, nullptr, blocks);
    }
    const double seconds = BenchSeconds() - start;
    document.strokeBlocks.End();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    BenchMainWindow bench;
    MainHeap& heap = bench.heap;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "stroke"))
            return 1;
        auto* layer = new LayerObjectDraw(&document, "layer", kSide, kSide);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        // The stroke goes into the layer itself, as a pen-down on a plain pixel layer sets it.
        document.strokeLayer = 0;
        document.strokeSubLayer = -1;
        document.toolMode = 0;
        document.foreColor = 0xFF204080u;
        document.strokePressureDensity = 1;
        document.strokeSeed = 0x5EED;

        const std::vector<ReferenceSample> stroke = ReferenceStroke();
        KRHeapArray<TabletStatus> samples(&heap);
        for (const ReferenceSample& point : stroke) {
            TabletStatus sample;
            sample.x = float(point.x);
            sample.y = float(point.y);
            sample.pressure = float(point.pressure);
            samples.Add(sample);
        }

        std::vector<Case> cases;
        for (int radius : {4, 16, 64})
            for (int perRadius : {2, 4})
                for (int kind = 0; kind < kTipKinds; kind++) {
                    Case c;
                    c.radius = radius;
                    c.perRadius = perRadius;
                    c.kind = TipKind(kind);
                    c.tip = new BrushTip();
                    c.tip->smooth = kind == kSmooth;
                    c.tip->CreateRoundMask(2 * radius, kind == kSmooth ? 0 : -1);
                    c.tip->size = float(2 * radius);
                    c.tip->interval = float(1.0 / (2 * perRadius)); // r / perRadius of a 2r tip
                    c.tip->buildUp = 0;
                    c.tip->density = 1.0f;
                    c.tip->minDensity = 0.0f;
                    c.dabs = PlaceReferenceDabs(stroke, double(radius) / perRadius);
                    cases.push_back(std::move(c));
                }

        for (int round = 0; round < (rows ? 1 : kRounds); round++)
            for (Case& c : cases) {
                const double replay = RunReplay(document, samples, c);
                const double merge = RunMerge(document, samples, c, false);
                const double wholeMerge = RunMerge(document, samples, c, true);
                const double stamps = RunStamps(document, samples, c, kBlockClearing);
                const double rectStamps = RunStamps(document, samples, c, kRectClearing);
                const double bareStamps = RunStamps(document, samples, c, kNoClearing);
                const double rate = c.dabs.size() / replay;
                c.best = std::max(c.best, rate);
                if (rows)
                    std::printf("ROW %s_r%d_s%d_over %.1f\n", kTipNames[c.kind], c.radius, c.perRadius, rate);
                c.outside.Add((replay - stamps) / replay);
                c.merge.Add(merge);
                c.wholeMerge.Add(wholeMerge);
                c.blockClear.Add(stamps - bareStamps);
                c.rectClear.Add(rectStamps - bareStamps);
                c.engine.Add(replay - stamps - merge);
            }

        if (!rows) {
            std::printf("ReplayStroke, %d samples on %d x %d into one tiled layer\n", kReferenceStrokeSamples, kSide,
                        kSide);
            std::printf("%-7s %3s %3s %6s %9s %10s %9s %9s %9s %9s %10s\n", "tip", "r", "/r", "dabs", "dabs/s",
                        "outside %", "merge ms", "whole ms", "clear ms", "rect ms", "engine ms");
            for (Case& c : cases) {
                std::printf("%-7s %3d %3d %6zu %9.0f %10.1f %9.1f %9.1f %9.1f %9.1f %10.1f\n", kTipNames[c.kind],
                            c.radius, c.perRadius, c.dabs.size(), c.best, c.outside.Median() * 100.0,
                            c.merge.Median() * 1e3, c.wholeMerge.Median() * 1e3, c.blockClear.Median() * 1e3,
                            c.rectClear.Median() * 1e3, c.engine.Median() * 1e3);
            }
        }
        document.strokeTip = nullptr;
        for (Case& c : cases)
            delete c.tip;
    }
    return 0;
}
