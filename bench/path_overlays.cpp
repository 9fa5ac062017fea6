// Path edit overlays: erasing and drawing again, as every repaint of the view does, the point-edit
// overlay of one curved path of 10,000 points (a spiral through the view's centre) and the selection
// overlay of 100 paths of 100 points (half of the points selected), on a 1920 x 1080 view at 25, 100
// and 800 %, beside PresentRect of that view over a painted layer. Rounds interleave the two; the
// figures are the best of the rounds. Goal: the overlay takes at most one PresentRect.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

#include "BenchDocument.h"

namespace {

constexpr int kSide = 2048;
constexpr int kRounds = 9;
constexpr int kBigPoints = 10000;
constexpr int kPaths = 100;
constexpr int kPathPoints = 100;
constexpr double kPi = 3.14159265358979323846;

uint64_t state = 0x6A09E667F3BCC909ull;

// A closed curved path through the points, each handle a third of the way towards the neighbour on
// its side, flattened at 100 %.
PathObject* MakeCurvedPath(DocumentWindow& document, const double (*xy)[2], int count, bool selectEveryOther)
{
    auto* path = new PathObject(&document, "path", kSide, kSide);
    if (!path->points.SetSize(count)) {
        delete path;
        return nullptr;
    }
    for (int i = 0; i < count; i++) {
        const double* previous = xy[(i + count - 1) % count];
        const double* next = xy[(i + 1) % count];
        PathCPData& data = path->points[i];
        PathCP& cp = data.point;
        cp.x = float(xy[i][0]);
        cp.y = float(xy[i][1]);
        cp.inX = float(xy[i][0] + (previous[0] - next[0]) / 6.0);
        cp.inY = float(xy[i][1] + (previous[1] - next[1]) / 6.0);
        cp.outX = float(xy[i][0] + (next[0] - previous[0]) / 6.0);
        cp.outY = float(xy[i][1] + (next[1] - previous[1]) / 6.0);
        cp.handleMode = kPathHandleSmooth;
        data.dirty = 1;
        data.selected = selectEveryOther && i % 2 == 0 ? 1 : 0;
    }
    path->Rebuild(1.0, true);
    return path;
}

struct Timing {
    double overlay = 1e9;
    double present = 1e9;
};

// Best seconds of the overlay's erase and redraw and of the view's presentation, rounds interleaved.
Timing Measure(DocumentWindow& document)
{
    const VMRect canvas(0, 0, kSide, kSide);
    Timing best;
    for (int round = 0; round < kRounds; round++) {
        const double t0 = BenchSeconds();
        document.EraseOverlays();
        document.RedrawOverlays();
        const double t1 = BenchSeconds();
        // Without the overlays: the presentation alone.
        document.PresentRect(nullptr, &canvas, false, true, true, false, false);
        const double t2 = BenchSeconds();
        best.overlay = std::min(best.overlay, t1 - t0);
        best.present = std::min(best.present, t2 - t1);
    }
    return best;
}

} // namespace

int main()
{
    BenchMainWindow main;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "path_overlays"))
            return 1;
        auto* paint = new LayerObjectDraw(&document, "paint", kSide, kSide);
        PaintBenchLayer(paint, kSide, 40, state);
        document.layers.InsertAt(0, paint);

        // Layer 1: the spiral, 12 turns from the centre out.
        static double spiral[kBigPoints][2];
        for (int i = 0; i < kBigPoints; i++) {
            const double f = double(i) / kBigPoints;
            const double angle = 2.0 * kPi * 12.0 * f;
            const double radius = 10.0 + 950.0 * f;
            spiral[i][0] = kSide / 2 + radius * std::cos(angle);
            spiral[i][1] = kSide / 2 + radius * std::sin(angle);
        }
        auto* editLayer = new LayerObjectPath(&document, "spiral", kSide, kSide);
        PathObject* big = MakeCurvedPath(document, spiral, kBigPoints, false);
        // Layer 0: 100 wobbly rings on a 10 x 10 grid.
        auto* selectLayer = new LayerObjectPath(&document, "rings", kSide, kSide);
        bool made = big != nullptr;
        for (int p = 0; made && p < kPaths; p++) {
            double ring[kPathPoints][2];
            const double cx = (p % 10 + 0.5) * kSide / 10.0;
            const double cy = (p / 10 + 0.5) * kSide / 10.0;
            for (int i = 0; i < kPathPoints; i++) {
                const double angle = 2.0 * kPi * i / kPathPoints;
                const double radius = 70.0 + 15.0 * std::sin(7.0 * angle) + double(BenchNext(state) % 5);
                ring[i][0] = cx + radius * std::cos(angle);
                ring[i][1] = cy + radius * std::sin(angle);
            }
            PathObject* path = MakeCurvedPath(document, ring, kPathPoints, true);
            made = path != nullptr;
            if (made)
                selectLayer->InsertSubLayer(p, path);
        }
        if (!made) {
            std::printf("path_overlays: no memory for the paths\n");
            delete big;
            delete editLayer;
            delete selectLayer;
            return 1;
        }
        editLayer->InsertSubLayer(0, big);
        document.layers.InsertAt(0, editLayer);
        document.layers.InsertAt(0, selectLayer);
        if (!document.AttachFrameBuffer(1920, 1080)) {
            std::printf("path_overlays: no 1920 x 1080 frame buffer\n");
            return 1;
        }

        struct Case {
            const char* name;
            int layer;
            int tool;
        };
        const Case cases[] = {{"point editing, 1 path of 10000", 1, 3}, {"selection, 100 paths of 100", 0, 15}};
        std::printf("Path overlays on a 1920 x 1080 view: erase and redraw against PresentRect (goal: at most one)\n");
        bool met = true;
        for (const Case& c : cases) {
            document.HideEditOverlays(false);
            document.currentLayer = c.layer;
            document.SelectSubLayer(c.layer, 0, false, true, false, false, true);
            for (const int index : {1, 4, 11}) {
                document.SetZoom(index);
                document.UpdateEditOverlays(false, c.tool);
                const int mode = c.tool == 3 ? 0 : 2;
                if (!document.pathOverlayDrawn[mode]) {
                    std::printf("path_overlays: the overlay of %s is not shown\n", c.name);
                    return 1;
                }
                const Timing t = Measure(document);
                const double ratio = t.overlay / t.present;
                met = met && ratio <= 1.0;
                std::printf("  %-32s %4d %%  overlay %8.3f ms  PresentRect %8.3f ms  ratio %5.2f %s\n", c.name,
                            kZoomSteps[index], t.overlay * 1e3, t.present * 1e3, ratio,
                            ratio <= 1.0 ? "met" : "missed");
            }
        }
        document.HideEditOverlays(false);
        document.HoldEditedPath(nullptr);
        std::printf("goal %s\n", met ? "met" : "missed");
    }
    return 0;
}
