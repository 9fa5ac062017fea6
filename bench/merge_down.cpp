// Merge overhead: a 4096 x 4096 document of 8 painted layers; DocumentWindow::MergeLayerDown of the top
// two (multiply onto normal) and DocumentWindow::MergeLayers of all, against the same clear, the same
// KRPixel64Composite calls on the same tiles, the bounds scan and the copy into a new tile made
// straight. The document is built in the background, so the commands make no undo records and
// refresh no window: what is timed is the merge itself. Cases are interleaved over several rounds;
// the overhead is the best and the median of the per-round ratios less one, goal at most 20 %.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRPixel64Composite.h"

#include "BenchDocument.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 8;
constexpr int kRounds = 9;

uint64_t state = 0x9E3779B97F4A7C15ull;

// Puts the stack back as it was before a merge; the benchmark's own reference keeps every layer alive.
void Restore(DocumentWindow& document, const std::vector<LayerObjectDraw*>& stack)
{
    for (int i = 0; i < document.layers.GetCount(); i++)
        document.layers[i]->Release();
    document.layers.RemoveAll();
    for (LayerObjectDraw* layer : stack) {
        layer->AddRef();
        document.layers.Add(layer);
    }
    document.currentLayer = 0;
}

// The kernel bound of a merge of the listed layers: clear, composite their tiles bottom up, find the
// bounds of what was drawn and copy that into a new tile.
void MergeStraight(DocumentWindow& document, const std::vector<LayerObjectDraw*>& merged)
{
    KRPixel64Fill(document.composite, kSide, kSide, 0, 0, 0, kSide, kSide);
    uint8_t* mark = document.selectionMask + document.maskPlaneSize;
    const VMRect canvas(0, 0, kSide, kSide);
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
        LayerObjectDraw* layer = *it;
        for (int t = 0; t < layer->GetTileCount(); t++) {
            ImageBlock* tile = layer->GetTile(t);
            const VMRect o = RectIntersection(tile->rect, canvas);
            if (o.right <= o.left || o.bottom <= o.top)
                continue;
            KRPixel64Composite(document.composite, kSide, kSide, o.left, o.top, tile->pixels, tile->GetWidth(),
                               tile->GetHeight(), o.left - tile->rect.left, o.top - tile->rect.top, layer->blendMode,
                               true, nullptr, false, nullptr, VMRect(), o.right - o.left, o.bottom - o.top,
                               layer->opacity, mark, 0, 0, nullptr);
        }
    }
    VMRect bounds;
    KRPixel64GetBounds(bounds, document.composite, kSide, kSide, nullptr);
    if (!bounds.IsSet())
        return;
    auto* block = new ImageBlock(bounds);
    block->CopyFromBuffer(document.composite, canvas, bounds);
    BenchKeep(block->pixels);
    delete block;
}

} // namespace

int main()
{
    BenchMainWindow main;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "merge_down"))
            return 1;
        document.offscreen = 1;
        const int modes[kLayers] = {1, 0, 4, 0, 2, 0, 5, 0};
        std::vector<LayerObjectDraw*> stack;
        for (int i = 0; i < kLayers; i++) {
            auto* layer = new LayerObjectDraw(&document, "layer", kSide, kSide);
            PaintBenchLayer(layer, kSide, 40, state);
            layer->blendMode = modes[i];
            layer->opacity = (i % 4 == 2) ? 70 : 100;
            layer->AddRef();
            stack.push_back(layer);
        }
        const std::vector<LayerObjectDraw*> topTwo(stack.begin(), stack.begin() + 2);
        BenchRounds ratios[2];
        double bestDocument[2] = {1e9, 1e9};
        double bestStraight[2] = {1e9, 1e9};
        int failures = 0;
        for (int round = 0; round < kRounds; round++) {
            Restore(document, stack);
            double t0 = BenchSeconds();
            failures += document.MergeLayerDown(1, 0, false) != 0;
            double t1 = BenchSeconds();
            MergeStraight(document, topTwo);
            double t2 = BenchSeconds();
            Restore(document, stack);
            double t3 = BenchSeconds();
            failures += document.MergeLayers(false, 0, false) != 0;
            double t4 = BenchSeconds();
            MergeStraight(document, stack);
            double t5 = BenchSeconds();
            const double documentTimes[2] = {t1 - t0, t4 - t3};
            const double straightTimes[2] = {t2 - t1, t5 - t4};
            for (int c = 0; c < 2; c++) {
                // Best is the smallest ratio: BenchRounds keeps the largest, so it is given the inverse.
                ratios[c].Add(straightTimes[c] / documentTimes[c]);
                bestDocument[c] = std::min(bestDocument[c], documentTimes[c]);
                bestStraight[c] = std::min(bestStraight[c], straightTimes[c]);
            }
        }
        Restore(document, stack);
        for (LayerObjectDraw* layer : stack)
            layer->Release();
        if (failures)
            std::printf("merge_down: %d merges failed\n", failures);
        const char* names[2] = {"merge down (2)", "merge all (8)"};
        std::printf("Merging layers, %d x %d, %d layers (goal: overhead <= 20%%)\n", kSide, kSide, kLayers);
        for (int c = 0; c < 2; c++) {
            std::printf("  %-16s document %8.1f ms  straight %8.1f ms  overhead best %+6.1f%%  median %+6.1f%%\n",
                        names[c], bestDocument[c] * 1e3, bestStraight[c] * 1e3, (1.0 / ratios[c].Best() - 1.0) * 100.0,
                        (1.0 / ratios[c].Median() - 1.0) * 100.0);
        }
    }
    return 0;
}
