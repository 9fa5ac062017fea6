// The transform tool on a 2000 x 2000 floating image lifted from a 3000 x 3000 canvas. Three cases run
// interleaved over several rounds:
// - the preview at 30 degrees, the whole ApplyTransform(false): clearing the stroke buffer, the
//   nearest-neighbour mapping of the floating image into it, compositing the layers with it and presenting;
//   goal: within 33 ms, two frames at 60 Hz, for the preview that follows another while the frame is dragged (from
//   29 degrees; it composites only where either image lies). The first preview after other compositing,
//   which composites the whole area, and the parts one by one are printed beside it;
// - the commit's render at 30 degrees with "AA" and "バイリニア" (the resampling that runs once);
// - a move by whole pixels, the exact copy, against KRPixel64Copy of the same pixels in the same round;
//   goal: the copy's time / the move's time at least 0.5 (best and median of the per-round ratios).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KRMatrix.h"

#include "BenchDocument.h"

namespace {

constexpr int kCanvas = 3000;
constexpr int kSide = 2000;
constexpr int kOrigin = 500;
constexpr int kRounds = 9;
constexpr double kPi = 3.14159265358979323846;

class BenchToolBar : public ModeToolBar {
public:
    void SetToolMode(int tool, bool, DocumentWindow*) override { currentTool = tool; }
};

// Corners of the source rectangle turned by degrees about its centre.
void TurnedCorners(double* corners, double degrees)
{
    const double c = kOrigin + (kSide - 1) * 0.5;
    const double a = degrees * kPi / 180.0;
    const double start[8] = {kOrigin,
                             kOrigin,
                             kOrigin + kSide - 1.0,
                             kOrigin,
                             kOrigin + kSide - 1.0,
                             kOrigin + kSide - 1.0,
                             kOrigin,
                             kOrigin + kSide - 1.0};
    for (int i = 0; i < 4; i++) {
        const double x = start[i * 2] - c, y = start[i * 2 + 1] - c;
        corners[i * 2] = c + x * std::cos(a) - y * std::sin(a);
        corners[i * 2 + 1] = c + x * std::sin(a) + y * std::cos(a);
    }
}

} // namespace

int main()
{
    BenchMainWindow bench;
    BenchToolBar toolBar;
    bench.main.modeToolBar = &toolBar;
    // The figures measure the plain edges unless a case turns the quality options on.
    toolBar.options.transformBoundaryAlpha = 0;
    toolBar.options.transformAntialias = 0;
    toolBar.options.transformBilinear = 0;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kCanvas, "transform"))
            return 1;
        if (!document.AttachFrameBuffer(800, 600)) {
            std::printf("transform: no frame buffer\n");
            return 1;
        }
        document.zoom = 100;

        const VMRect area(kOrigin, kOrigin, kOrigin + kSide, kOrigin + kSide);
        auto* layer = new LayerObjectDraw(&document, "layer", kCanvas, kCanvas);
        layer->GetBlock(area);
        std::vector<KRPixel64> pattern(size_t(kSide) * kSide);
        uint64_t seed = 42;
        for (KRPixel64& p : pattern) {
            const uint32_t r = BenchNext(seed);
            p = KRPixel64{uint16_t((r & 0xFF) << 8), uint16_t(r & 0xFF00), uint16_t((r >> 8) & 0xFF00), 0xFF00};
        }
        layer->CopyFromBuffer(pattern.data(), area, area);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        if (!document.BeginTransform() || !document.LiftTransformSource(false) || !document.floatingImage) {
            std::printf("transform: the transform did not open\n");
            return 1;
        }
        ImageBlock* image = document.floatingImage;
        const VMRect clip(document.transformSourceRect.left - image->rect.left,
                          document.transformSourceRect.top - image->rect.top,
                          document.transformSourceRect.right - image->rect.left,
                          document.transformSourceRect.bottom - image->rect.top);
        double start[8];
        std::memcpy(start, document.transformCorners, sizeof(start));

        BenchRounds moveRatios;
        BenchRounds mappings; // negated, so that Best is the shortest
        double bestPreview = 1e9, bestMapping = 1e9, bestCommit = 1e9, bestMove = 1e9, bestCopy = 1e9;
        std::vector<double> previews, nextPreviews;
        std::vector<double> parts[3];
        // Round 0 warms the caches and the heap's pages and is not counted.
        for (int round = 0; round <= kRounds; round++) {
            const bool counted = round > 0;
            TurnedCorners(document.transformCorners, 30.0);
            document.CalcTransformBounds();
            double t0 = 0.0;
            // The preview's parts one by one over the same area: clearing the stroke buffer, compositing
            // the layers with it, presenting the visible part.
            {
                VMRect shown = document.transformBounds;
                shown.Union(document.transformShownArea);
                shown = RectIntersection(shown, VMRect(0, 0, kCanvas, kCanvas));
                t0 = BenchSeconds();
                KRPixel64Fill(document.strokeBuffer, kCanvas, kCanvas, 0, shown.left, shown.top, shown.right,
                              shown.bottom);
                const double t1 = BenchSeconds();
                KRMatrix3Int unused;
                document.RenderTransformImage(image->pixels, image->rect, clip, false, unused, false);
                const double t1b = BenchSeconds();
                document.CompositeRect(shown, true, false, true, 0, nullptr, 0, true, true);
                const double t2 = BenchSeconds();
                VMRect presented;
                document.PresentRect(&presented, &shown, false, true, false, false, false);
                const double t3 = BenchSeconds();
                if (counted) {
                    parts[0].push_back(t1 - t0);
                    parts[1].push_back(t2 - t1b);
                    parts[2].push_back(t3 - t2);
                }
            }
            // The preview at 30 degrees after the parts' compositing: it composites the whole area.
            t0 = BenchSeconds();
            document.ApplyTransform(false);
            const double preview = BenchSeconds() - t0;
            if (counted)
                previews.push_back(preview);
            bestPreview = counted && preview < bestPreview ? preview : bestPreview;
            // The preview that follows another during a drag: 29 degrees, then 30 timed.
            TurnedCorners(document.transformCorners, 29.0);
            document.CalcTransformBounds();
            document.ApplyTransform(false);
            TurnedCorners(document.transformCorners, 30.0);
            document.CalcTransformBounds();
            t0 = BenchSeconds();
            document.ApplyTransform(false);
            if (counted)
                nextPreviews.push_back(BenchSeconds() - t0);

            KRMatrix3Int none;
            t0 = BenchSeconds();
            document.RenderTransformImage(image->pixels, image->rect, clip, false, none, false);
            const double mapping = BenchSeconds() - t0;
            BenchKeep(document.strokeBuffer);
            if (counted)
                mappings.Add(-mapping);
            bestMapping = counted && mapping < bestMapping ? mapping : bestMapping;

            // The commit's resampling at the same angle.
            toolBar.options.transformAntialias = 1;
            toolBar.options.transformBilinear = 1;
            t0 = BenchSeconds();
            document.RenderTransformImage(image->pixels, image->rect, clip, false, none, true);
            const double commit = BenchSeconds() - t0;
            BenchKeep(document.strokeBuffer);
            bestCommit = counted && commit < bestCommit ? commit : bestCommit;
            toolBar.options.transformAntialias = 0;
            toolBar.options.transformBilinear = 0;

            // A move by whole pixels against a plain copy of the same pixels.
            for (int c = 0; c < 4; c++) {
                document.transformCorners[c * 2] = start[c * 2] + 7;
                document.transformCorners[c * 2 + 1] = start[c * 2 + 1] + 5;
            }
            document.CalcTransformBounds();
            KRMatrix3Int matrix;
            KRMatrix4 points;
            const bool exact = document.GetExactTransform(matrix, points, image->rect, document.transformSourceRect,
                                                          document.transformBounds, document.transformCorners);
            if (!exact) {
                std::printf("transform: a whole-pixel move was not exact\n");
                return 1;
            }
            t0 = BenchSeconds();
            document.RenderTransformImage(image->pixels, image->rect, clip, true, matrix, false);
            const double move = BenchSeconds() - t0;
            BenchKeep(document.strokeBuffer);
            t0 = BenchSeconds();
            KRPixel64Copy(document.strokeBuffer, kCanvas, kCanvas, kOrigin + 7, kOrigin + 5, image->pixels, kSide,
                          kSide, 0, 0, kSide, kSide);
            const double copy = BenchSeconds() - t0;
            BenchKeep(document.strokeBuffer);
            if (!counted)
                continue;
            bestMove = move < bestMove ? move : bestMove;
            bestCopy = copy < bestCopy ? copy : bestCopy;
            moveRatios.Add(copy / move);
        }
        BenchRounds previewRounds, nextRounds;
        for (double p : previews)
            previewRounds.Add(-p);
        for (double p : nextPreviews)
            nextRounds.Add(-p);
        std::printf("transform: %d x %d floating image, %d rounds\n", kSide, kSide, kRounds);
        std::printf("  whole preview at 30 degrees following one at 29 (ApplyTransform): best %.1f ms, median %.1f ms "
                    "(goal: within 33 ms)\n",
                    -nextRounds.Best() * 1000.0, -nextRounds.Median() * 1000.0);
        std::printf("  first whole preview after other compositing: best %.1f ms, median %.1f ms\n",
                    bestPreview * 1000.0, -previewRounds.Median() * 1000.0);
        std::printf("    of which mapping: best %.1f ms, median %.1f ms\n", bestMapping * 1000.0,
                    -mappings.Median() * 1000.0);
        static const char* const partNames[3] = {"clearing", "compositing", "presenting"};
        for (int k = 0; k < 3; k++) {
            std::vector<double>& v = parts[k];
            std::sort(v.begin(), v.end());
            std::printf("    of which %s: best %.1f ms, median %.1f ms\n", partNames[k], v.front() * 1000.0,
                        v[v.size() / 2] * 1000.0);
        }
        std::printf("  commit render with AA and bilinear:     best %.1f ms\n", bestCommit * 1000.0);
        std::printf("  whole-pixel move %.1f ms, KRPixel64Copy %.1f ms (best of each)\n", bestMove * 1000.0,
                    bestCopy * 1000.0);
        std::printf("  copy time / move time: best %.2f, median %.2f (goal: at least 0.5)\n", moveRatios.Best(),
                    moveRatios.Median());
        document.CancelTransform(false);
    }
    return 0;
}
