// Filter preview overhead: an identity filter previewed 10 times on a 4096 x 4096 layer through
// DocumentWindow::ApplyLayerProcess (each preview undoes the previous one and recomposites, clears the
// process plane, runs the filter, replaces the layer by a clone holding the output and redraws),
// against the same clears, copies and KRPixel64Composite calls on the same planes made as plain loops.
// The cases alternate within each round; the overhead is the best and the median of the per-round
// ratios less one, goal at most 25 %.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64Composite.h"

#include "BenchClock.h"
#include "BenchDocument.h"

namespace {

constexpr int kSide = 4096;
constexpr int kPreviews = 10;
constexpr int kRounds = 7;

// Copies the source's content into the target and answers it as the output.
class IdentityFilter : public FilterProcess {
public:
    IdentityFilter() : FilterProcess(300) {}
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect, const KRPixel64*,
             uint8_t, int*, int*, int*) override
    {
        if (!sourceRect)
            return false;
        const VMRect& r = *sourceRect;
        KRPixel64Copy(target, kSide, kSide, r.left, r.top, source, kSide, kSide, r.left, r.top, r.GetWidth(),
                      r.GetHeight());
        *output = r;
        return true;
    }
};

// The canvas colour and the layer's tiles into the composite plane: what one recomposite of the whole
// canvas computes for a single layer.
void CompositeLayer(DocumentWindow& document, LayerObjectDraw* layer)
{
    KRPixel64Fill(document.composite, kSide, kSide, document.canvasColor, 0, 0, kSide, kSide);
    for (int t = 0; t < layer->GetTileCount(); t++) {
        ImageBlock* tile = layer->GetTile(t);
        KRPixel64Composite(document.composite, kSide, kSide, tile->rect.left, tile->rect.top, tile->pixels,
                           tile->GetWidth(), tile->GetHeight(), 0, 0, layer->blendMode, true, nullptr, false, nullptr,
                           VMRect(), tile->GetWidth(), tile->GetHeight(), layer->opacity, nullptr, 0, 0, nullptr);
    }
}

// One preview as plain loops: the recomposite after the undo and the one before the run, the cleared
// process plane, the filter's copy, the copy of the output into the new layer's pixels and the
// recomposite that shows it.
void PreviewAsLoops(DocumentWindow& document, LayerObjectDraw* layer, const KRPixel64* source, KRPixel64* pasted)
{
    KRPixel64* plane = document.GetProcessPlane();
    CompositeLayer(document, layer);
    CompositeLayer(document, layer);
    KRPixel64Fill(plane, kSide, kSide, 0, 0, 0, kSide, kSide);
    KRPixel64Copy(plane, kSide, kSide, 0, 0, source, kSide, kSide, 0, 0, kSide, kSide);
    KRPixel64Copy(pasted, kSide, kSide, 0, 0, plane, kSide, kSide, 0, 0, kSide, kSide);
    CompositeLayer(document, layer);
    BenchKeep(pasted);
    BenchKeep(document.composite);
}

} // namespace

int main()
{
    BenchMainWindow bench;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "filter_preview"))
            return 1;
        document.canvasColor = 0xFFFFFFFF;
        auto* layer = new LayerObjectDraw(&document, "layer", kSide, kSide);
        layer->GetBlock(VMRect(0, 0, kSide, kSide));
        layer->ClearRect(VMRect(0, 0, kSide, kSide), 0xC0336699);
        layer->AddRef();
        document.layers.Add(layer);
        std::vector<KRPixel64> source(size_t(kSide) * kSide), pasted(size_t(kSide) * kSide);
        layer->CopyPixels(source.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));

        IdentityFilter filter;
        BenchRounds ratios;
        double bestDocument = 1e9, bestLoops = 1e9;
        for (int round = 0; round < kRounds; round++) {
            if (document.BeginLayerProcess() != 0) {
                std::printf("filter_preview: no memory for the source plane\n");
                return 1;
            }
            const double t0 = BenchSeconds();
            for (int i = 0; i < kPreviews; i++) {
                if (document.ApplyLayerProcess(&filter) != 0) {
                    std::printf("filter_preview: the preview failed\n");
                    return 1;
                }
            }
            const double t1 = BenchSeconds();
            document.EndLayerProcess(0);
            auto* shown = static_cast<LayerObjectDraw*>(document.layers[0]);
            const double t2 = BenchSeconds();
            for (int i = 0; i < kPreviews; i++)
                PreviewAsLoops(document, shown, source.data(), pasted.data());
            const double t3 = BenchSeconds();
            // Best and median are of the loops' speed relative to the document's: larger is better.
            ratios.Add((t3 - t2) / (t1 - t0));
            bestDocument = std::min(bestDocument, t1 - t0);
            bestLoops = std::min(bestLoops, t3 - t2);
        }
        std::printf("Filter preview, identity filter, %d previews of a %d x %d layer (goal: overhead <= 25%%)\n",
                    kPreviews, kSide, kSide);
        std::printf("  document %8.1f ms  loops %8.1f ms  overhead best %+6.1f%%  median %+6.1f%%\n",
                    bestDocument * 1e3, bestLoops * 1e3, (1.0 / ratios.Best() - 1.0) * 100.0,
                    (1.0 / ratios.Median() - 1.0) * 100.0);
    }
    return 0;
}
