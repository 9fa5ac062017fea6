// Document compositing overhead: a 4096 x 4096 document of 10 painted layers (mixed blend modes and
// opacities, one clipping pair, one hidden layer) composited through DocumentWindow::CompositeRect, for
// the whole canvas and for 100 random 256 x 256 rectangles, against the same KRPixel64Composite calls on
// the same pixels made straight (the kernel bound). Cases are interleaved over several rounds; the
// overhead is the best and the median of the per-round ratios less one, goal at most 10 %. Then the
// presentation of a 1920 x 1080 view at 10, 50, 100 and 400 %, in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64Composite.h"

#include "BenchDocument.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 10;
constexpr int kRects = 100;
constexpr int kRectSide = 256;
constexpr int kRounds = 7;
constexpr int kHidden = 7;    // this layer is hidden
constexpr int kMaskedTop = 4; // masked with layer 5 below it, its clipping base

// The layers' painting and the rectangles' positions both draw on this one state. Its fixed start
// value makes a run repeatable, so figures from two builds come from the same picture.
uint64_t state = 0x2545F4914F6CDD1Dull;
uint32_t Next()
{
    return BenchNext(state);
}

// The kernel bound: the fill and the same composite calls the document makes per layer and tile,
// with the same clipping-group record, and nothing else.
void CompositeStraight(DocumentWindow& document, const VMRect& r)
{
    KRPixel64Fill(document.composite, kSide, kSide, document.canvasColor, r.left, r.top, r.right, r.bottom);
    uint8_t* mark = document.selectionMask + document.maskPlaneSize;
    uint8_t* clip = mark + document.maskPlaneSize;
    // The highest index is the bottom of the stack, so counting down paints back to front. The
    // clipping base, layer 5, is therefore composited just before layer 4, which needs its
    // recorded alpha. The cast holds because main puts nothing but LayerObjectDraw objects in the
    // list.
    for (int i = kLayers - 1; i >= 0; i--) {
        auto* layer = static_cast<LayerObjectDraw*>(document.layers[i]);
        uint8_t flags = 0;
        // The record is emptied just within r, row by row, since it must not carry alpha over from
        // an earlier call. This comes before the visibility test, so a hidden base would leave an
        // empty record rather than a stale one.
        if (i == kMaskedTop + 1) {
            for (int y = r.top; y < r.bottom; y++)
                std::memset(clip + size_t(y) * kSide + r.left, 0, r.right - r.left);
            flags = kKRCompositeRecordAlpha;
        }
        if (!layer->visible)
            continue;
        const uint8_t clipMode = i == kMaskedTop ? kKRComposite2RecordScalesAlpha : 0;
        for (int t = 0; t < layer->GetTileCount(); t++) {
            ImageBlock* tile = layer->GetTile(t);
            const VMRect o = RectIntersection(tile->rect, r);
            if (o.right <= o.left || o.bottom <= o.top)
                continue;
            // The destination is in canvas coordinates and the source in the tile's own: with a
            // tile starting at x = 256 and r.left = 300, reading starts at column 44 of the tile.
            KRPixel64Composite(document.composite, kSide, kSide, o.left, o.top, tile->pixels, tile->GetWidth(),
                               tile->GetHeight(), o.left - tile->rect.left, o.top - tile->rect.top, layer->blendMode,
                               true, nullptr, false, nullptr, VMRect(), o.right - o.left, o.bottom - o.top,
                               layer->opacity, mark, flags, clipMode, nullptr);
        }
    }
}

// Takes a copy, so sorting leaves the caller's round order alone. The vector must not be empty;
// with seven rounds the result is element 3, the fourth smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    // Declared outside the inner block so that it outlives the document, which is destroyed where
    // that block ends.
    BenchMainWindow main;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "document_composite"))
            return 1;
        document.canvasColor = 0xFFFFFFFF;
        const int modes[kLayers] = {0, 1, 4, 0, 2, 0, 5, 0, 10, 0};
        // Each layer goes in at the front, so creating them from 9 down to 0 leaves layer i at
        // index i, as kHidden, kMaskedTop and CompositeStraight expect.
        for (int i = kLayers - 1; i >= 0; i--) {
            auto* layer = new LayerObjectDraw(&document, "layer", kSide, kSide);
            PaintBenchLayer(layer, kSide, 60, state);
            layer->blendMode = modes[i];
            // Layers 1, 5 and 9 get 70, which includes the clipping base.
            layer->opacity = (i % 4 == 1) ? 70 : 100;
            layer->visible = i == kHidden ? 0 : 1;
            layer->maskWithBelow = i == kMaskedTop ? 1 : 0;
            layer->AddRef();
            document.layers.InsertAt(0, layer);
        }
        std::vector<VMRect> rects;
        for (int i = 0; i < kRects; i++) {
            // The remainder is at most 3839, so the right edge reaches at most 4095 and no
            // rectangle leaves the canvas.
            const int x = int(Next() % (kSide - kRectSide));
            const int y = int(Next() % (kSide - kRectSide));
            rects.emplace_back(x, y, x + kRectSide, y + kRectSide);
        }
        const VMRect canvas(0, 0, kSide, kSide);
        std::vector<double> canvasRatios, rectRatios;
        // Index 0 is the whole canvas and index 1 the rectangles, in the same order as the names
        // and ratios below.
        double bestDocument[2] = {1e9, 1e9};
        double bestKernel[2] = {1e9, 1e9};
        for (int round = 0; round < kRounds; round++) {
            double t0 = BenchSeconds();
            document.CompositeRect(canvas, false, false, false, 0, nullptr, 0, true, true);
            double t1 = BenchSeconds();
            // Writes to the same composite plane the document has just used; the fill at its start
            // makes the earlier result irrelevant.
            CompositeStraight(document, canvas);
            double t2 = BenchSeconds();
            for (const VMRect& r : rects)
                document.CompositeRect(r, false, false, false, 0, nullptr, 0, true, true);
            double t3 = BenchSeconds();
            for (const VMRect& r : rects)
                CompositeStraight(document, r);
            double t4 = BenchSeconds();
            // Both times come from neighbouring moments of one round, so a slow spell of the
            // machine tends to cancel out. For example, 55 ms against 50 ms gives 1.1, printed as
            // +10.0%.
            canvasRatios.push_back((t1 - t0) / (t2 - t1));
            rectRatios.push_back((t3 - t2) / (t4 - t3));
            bestDocument[0] = std::min(bestDocument[0], t1 - t0);
            bestKernel[0] = std::min(bestKernel[0], t2 - t1);
            bestDocument[1] = std::min(bestDocument[1], t3 - t2);
            bestKernel[1] = std::min(bestKernel[1], t4 - t3);
        }
        const char* names[2] = {"whole canvas", "100 rects 256x256"};
        const std::vector<double>* ratios[2] = {&canvasRatios, &rectRatios};
        std::printf("CompositeRect, %d x %d, %d layers (goal: overhead <= 10%%)\n", kSide, kSide, kLayers);
        for (int c = 0; c < 2; c++) {
            // The smallest ratio belongs to a single round, while the two printed times may come
            // from different rounds, so dividing them need not give this overhead.
            const double best = *std::min_element(ratios[c]->begin(), ratios[c]->end());
            std::printf("  %-18s document %8.1f ms  kernel %8.1f ms  overhead best %+6.1f%%  median %+6.1f%%\n",
                        names[c], bestDocument[c] * 1e3, bestKernel[c] * 1e3, (best - 1.0) * 100.0,
                        (Median(*ratios[c]) - 1.0) * 100.0);
        }

        if (!document.AttachFrameBuffer(1920, 1080)) {
            std::printf("document_composite: no 1920 x 1080 frame buffer\n");
            return 1;
        }
        std::printf("PresentRect, 1920 x 1080 view of the whole canvas\n");
        for (int index : {0, 2, 4, 7}) {
            // The zoom is set outside the timed section, so its cost is left out of the figure.
            document.SetZoom(index);
            double best = 1e9;
            for (int round = 0; round < kRounds; round++) {
                const double t0 = BenchSeconds();
                document.PresentRect(nullptr, &canvas, false, true, true, false, false);
                best = std::min(best, BenchSeconds() - t0);
            }
            std::printf("  %4d %%  %8.2f ms\n", kZoomSteps[index], best * 1e3);
        }
    }
    // An overhead above the goal still ends here with 0; the exit code reports just a failed
    // setup.
    return 0;
}
