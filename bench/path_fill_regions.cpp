// The path fill engine on 10, 100 and 1,000 closed circles of 8 cubic segments, in rows of 10 that lie apart from each
// other, each circle overlapping only its neighbours in the row. For each size: ms of the region search (best of
// several rounds) and of the whole call (search, fill paths made, inserted and drawn, one round, then undone), for
// fill-all with every region made and for a click inside a circle of the last row; the pieces of the arrangement and
// the regions found. Goal: each tenfold step in circles multiplies the search time by at most 25.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "app/paths/PathFillSearch.h"
#include "app/paths/PathFillSettings.h"

#include "BenchBrushWindow.h"
#include "BenchClock.h"
#include "BenchDocument.h"

namespace {

constexpr int kSide = 2048;
constexpr double kRadius = 10.0;
constexpr double kStep = 16.0; // centres in a row: neighbours overlap, the next but one does not
constexpr double kRowStep = 30.0;
constexpr double kRowWidth = 200.0;
constexpr int kRowsAcross = 10;
constexpr int kSearchRounds = 5;

// The centre of circle i: rows of 10 side by side in blocks, block rows one under the other.
void Centre(int i, double& x, double& y)
{
    const int row = i / 10, column = i % 10;
    x = 20.0 + (row % kRowsAcross) * kRowWidth + column * kStep;
    y = 20.0 + (row / kRowsAcross) * kRowStep;
}

PathObject* MakeCircle(DocumentWindow& document, double cx, double cy)
{
    auto* path = new PathObject(&document, "circle", kSide, kSide);
    // A quarter of the handle length of a circle cut in 8 arcs: 4/3 tan(pi/16) of the radius.
    const double handle = 4.0 / 3.0 * std::tan(3.14159265358979323846 / 16.0) * kRadius;
    for (int k = 0; k < 8; k++) {
        const double a = k * 3.14159265358979323846 / 4.0;
        const double c = std::cos(a), s = std::sin(a);
        PathCPData data;
        PathCP& p = data.point;
        p.x = float(cx + kRadius * c);
        p.y = float(cy + kRadius * s);
        p.inX = float(p.x + handle * s), p.inY = float(p.y - handle * c);
        p.outX = float(p.x - handle * s), p.outY = float(p.y + handle * c);
        p.handleMode = kPathHandleSymmetric;
        p.colour = 0xFF204080u;
        data.dirty = 1;
        path->points.Add(data);
    }
    path->Rebuild(1.0, true);
    return path;
}

} // namespace

int main()
{
    BenchMainWindow bench;
    BenchBrushWindow brushes;
    bench.main.brushParamWindow = &brushes;
    DocumentWindow document;
    if (!GiveBenchImage(document, kSide, "path_fill_regions"))
        return 1;
    auto* layer = new LayerObjectPath(&document, "paths", kSide, kSide);
    layer->AddRef();
    document.layers.InsertAt(0, layer);
    document.currentLayer = 0;
    document.toolMode = -1;

    PathFillSettings settings; // fill colour, inside, every path, every region
    double previous = 0.0;
    int made = 0;
    for (int count : {10, 100, 1000}) {
        for (; made < count; made++) {
            double x, y;
            Centre(made, x, y);
            layer->InsertSubLayer(layer->GetSubLayerCount(), MakeCircle(document, x, y));
        }
        TabletStatus origin;
        double best = 1e30;
        int pieces = 0, regions = 0;
        for (int round = 0; round < kSearchRounds; round++) {
            PathFillSearch search;
            const double start = BenchSeconds();
            SearchPathFillRegions(document, origin, settings, true, search);
            const double ms = (BenchSeconds() - start) * 1000.0;
            best = ms < best ? ms : best;
            pieces = search.pieces;
            regions = search.regions.GetCount();
        }
        double start = BenchSeconds();
        const int allResult = document.FillPathRegions(origin, settings, true);
        const double allMs = (BenchSeconds() - start) * 1000.0;
        document.Undo();

        TabletStatus click;
        double cx, cy;
        Centre(count - 5, cx, cy);
        click.x = float(cx + 0.3), click.y = float(cy + 0.3);
        click.position = VMPoint(int(click.x), int(click.y));
        PathFillSearch clicked;
        start = BenchSeconds();
        SearchPathFillRegions(document, click, settings, false, clicked);
        const double clickSearchMs = (BenchSeconds() - start) * 1000.0;
        start = BenchSeconds();
        const int clickResult = document.FillPathRegions(click, settings, false);
        const double clickMs = (BenchSeconds() - start) * 1000.0;
        document.Undo();

        std::printf("%5d circles: fill-all search %9.2f ms (x%.1f), call %9.2f ms (result %d), %6d pieces, %5d "
                    "regions; click search %8.2f ms, call %8.2f ms (result %d), %d region\n",
                    count, best, previous > 0.0 ? best / previous : 0.0, allMs, allResult, pieces, regions,
                    clickSearchMs, clickMs, clickResult, clicked.regions.GetCount());
        std::fflush(stdout);
        previous = best;
    }
    document.ClearDocument();
    return 0;
}
