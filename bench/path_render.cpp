// Path rendering. Strokes: open paths of 10, 100 and 1,000 segments, every other one a curve, about
// 10,000 pixels long in a sawtooth across 4,000 pixels, stroked by DocumentWindow::StrokePathObject
// with smooth round brushes of 1, 10 and 100 pixels (dabs every tenth of the size); in the same rounds
// the same flattened points go through the stroke engine as a plain stroke at the same pressure and
// colour. Each prints dabs/s of both (best round) and the best and median ratio of the path's rate to
// the plain one (goal: at least 0.9 at 10 and 100 pixels). Fills: ms of DocumentWindow::FillPathObject
// (best and median) for a closed path with curved sides covering 4000 x 3000 pixels, filled with a
// colour, a 64-pixel tile, a linear gradation and a contour gradation.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"

#include "BenchBrushWindow.h"
#include "BenchClock.h"
#include "BenchDocument.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 3072;
constexpr double kPathLength = 10000.0;
constexpr int kRounds = 5;
constexpr int kStrokeRounds = 11;

void AddPoint(PathObject* path, double x, double y, bool straight, PathBrushObject* brush)
{
    PathCPData data;
    PathCP& cp = data.point;
    cp.x = cp.inX = cp.outX = float(x);
    cp.y = cp.inY = cp.outY = float(y);
    cp.straight = straight ? 1 : 0;
    cp.handleMode = kPathHandleCorner;
    cp.colour = 0xFF204080u;
    cp.seed = int32_t(path->points.GetCount());
    cp.SetBrush(brush);
    data.dirty = 1;
    path->points.Add(data);
}

// Bends every curved segment (the point's segment) by a sixth of its chord to the side.
void BendCurves(PathObject* path, int count)
{
    for (int i = 0; i < count; i++) {
        PathCP& a = path->points[i].point;
        PathCP& b = path->points[(i + 1) % path->points.GetCount()].point;
        if (a.straight)
            continue;
        const float dx = b.x - a.x, dy = b.y - a.y;
        a.outX = a.x + dx / 3.0f - dy / 6.0f;
        a.outY = a.y + dy / 3.0f + dx / 6.0f;
        b.inX = b.x - dx / 3.0f - dy / 6.0f;
        b.inY = b.y - dy / 3.0f + dx / 6.0f;
    }
}

// n chords of kPathLength / n pixels each, up and down in a sawtooth from left to right over 4,000
// pixels.
PathObject* MakeStrokePath(DocumentWindow& document, int n, PathBrushObject* brush)
{
    auto* path = new PathObject(&document, "stroke", kWidth, kHeight);
    const double step = kPathLength / n;
    const double dx = 4000.0 / n;
    const double rise = std::sqrt(step * step - dx * dx);
    for (int i = 0; i <= n; i++)
        AddPoint(path, 48.0 + i * dx, 80.0 + (i % 2) * rise, i % 2 == 0, brush);
    path->points[0].point.handleMode = kPathHandleEnd;
    path->points[n].point.handleMode = kPathHandleEnd;
    BendCurves(path, n);
    path->Rebuild(1.0, true);
    return path;
}

// The number of dabs a stroke of constant size s with spacing fraction i lays along the points.
long long CountDabs(const PathObject* path, double s, double interval)
{
    long long dabs = 0;
    double carry = 0.0;
    const double spacing = interval * s;
    for (int p = 0; p < path->points.GetCount(); p++) {
        const PathPolyline& line = path->points[p].polyline;
        for (int k = 1; k < line.GetCount(); k++) {
            const double dx = double(line[k].x) - line[k - 1].x, dy = double(line[k].y) - line[k - 1].y;
            const double h = std::sqrt(dx * dx + dy * dy);
            if (!(h >= 1e-6))
                continue;
            double m = carry / h;
            const double advance = spacing / h > 0.0001 ? spacing / h : 0.0001;
            while (m < 1.0) {
                dabs++;
                m += advance;
            }
            carry = (m - 1.0) * h;
        }
    }
    return dabs;
}

// The path's flattened points through the engine as one plain stroke, as StrokePathObject starts its
// stroke: the first point with no carried spacing.
double RunPlainStroke(DocumentWindow& document, const PathObject* path, BrushTip* tip)
{
    document.strokeRect = VMRect();
    document.strokeBlocks.End();
    const KRVector2& first = path->points[0].polyline[0];
    document.strokePos[0] = first.x;
    document.strokePos[1] = first.y;
    document.strokeCarry = 0.0;
    TabletStatus sample;
    sample.position = VMPoint(int32_t(first.x), int32_t(first.y));
    sample.x = first.x;
    sample.y = first.y;
    sample.pressure = 1.0f;
    document.lastSample = sample;
    document.olderSample = sample;
    const double start = BenchSeconds();
    for (int p = 0; p < path->points.GetCount(); p++) {
        const PathPolyline& line = path->points[p].polyline;
        for (int k = 1; k < line.GetCount(); k++) {
            sample.position = VMPoint(int32_t(line[k].x), int32_t(line[k].y));
            sample.x = line[k].x;
            sample.y = line[k].y;
            document.DrawStrokeSegment(sample, tip, 0xFF204080u, false, true, false, nullptr, nullptr, false);
        }
    }
    const double seconds = BenchSeconds() - start;
    BenchKeep(document.strokeBuffer);
    return seconds;
}

double RunPathStroke(DocumentWindow& document, PathObject* path)
{
    const double start = BenchSeconds();
    document.StrokePathObject(0, path);
    const double seconds = BenchSeconds() - start;
    BenchKeep(document.strokeBuffer);
    return seconds;
}

// Seconds per stroke of the path and of the same points as a plain stroke, the two taking turns reps
// times so that both meet the machine in the same state. The plain stroke builds its tip as a stroke's
// start does, and the path stroke builds its own.
void TimeStrokes(DocumentWindow& document, PathObject* path, PathBrushObject* brush, int reps, double& pathSeconds,
                 double& plainSeconds)
{
    pathSeconds = plainSeconds = 0.0;
    for (int r = 0; r < reps; r++) {
        pathSeconds += RunPathStroke(document, path);
        document.toolMode = 21;
        document.strokePressureSize = 1;
        document.strokePressureDensity = 1;
        const double start = BenchSeconds();
        std::unique_ptr<BrushTip> tip(brush->CreateBrushTip());
        plainSeconds += BenchSeconds() - start + RunPlainStroke(document, path, tip.get());
        document.toolMode = -1;
    }
    pathSeconds /= reps;
    plainSeconds /= reps;
}

struct StrokeCase {
    int segments;
    int size;
    PathBrushObject* brush;
    PathObject* path;
    long long dabs;
    int reps = 1;
    double bestPath = 0.0;
    double bestPlain = 0.0;
    BenchRounds ratios;
};

struct FillCase {
    const char* name;
    PathObject* path;
    BenchRounds ms;
};

// A closed path over 4000 x 3000 pixels whose four sides bulge outwards.
PathObject* MakeFillPath(DocumentWindow& document, PathBrushObject* brush)
{
    auto* path = new PathObject(&document, "fill", kWidth, kHeight);
    const double left = 48, top = 36, right = left + 4000, bottom = top + 3000;
    AddPoint(path, left + 60, top + 60, false, brush);
    AddPoint(path, right - 60, top + 60, false, brush);
    AddPoint(path, right - 60, bottom - 60, false, brush);
    AddPoint(path, left + 60, bottom - 60, false, brush);
    for (int i = 0; i < 4; i++) {
        PathCP& a = path->points[i].point;
        PathCP& b = path->points[(i + 1) % 4].point;
        const float dx = b.x - a.x, dy = b.y - a.y;
        a.outX = a.x + dx / 3.0f + dy * 0.03f;
        a.outY = a.y + dy / 3.0f - dx * 0.03f;
        b.inX = b.x - dx / 3.0f + dy * 0.03f;
        b.inY = b.y - dy / 3.0f - dx * 0.03f;
    }
    path->fillArea = 0;
    path->fillColor = 0xFF30A050u;
    path->Rebuild(1.0, true);
    return path;
}

} // namespace

int main()
{
    BenchMainWindow bench;
    BenchBrushWindow brushes;
    bench.main.brushParamWindow = &brushes;
    {
        DocumentWindow document;
        auto* buffer = new ImageBuffer();
        if (!buffer->Create(kWidth, kHeight)) {
            std::printf("path_render: no memory for a %d x %d document\n", kWidth, kHeight);
            delete buffer;
            return 1;
        }
        document.SetImageBuffer(buffer, false);
        auto* layer = new LayerObjectPath(&document, "paths", kWidth, kHeight);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        document.toolMode = -1;

        std::vector<StrokeCase> strokes;
        for (int segments : {10, 100, 1000}) {
            for (int size : {1, 10, 100}) {
                StrokeCase c;
                c.segments = segments;
                c.size = size;
                c.brush = new PathBrushObject();
                c.brush->size = float(size);
                c.brush->interval = 20; // a tenth of the size
                c.brush->buildUp = 0;
                c.brush->smooth = 1;
                c.brush->pressureSize = 1;
                c.brush->pressureDensity = 1;
                document.AddPathBrush(c.brush);
                c.brush->AddRef();
                c.path = MakeStrokePath(document, segments, c.brush);
                layer->InsertSubLayer(layer->GetSubLayerCount(), c.path);
                c.dabs = CountDabs(c.path, size, 0.1);
                strokes.push_back(c);
            }
        }
        // Each timing repeats the strokes until the path's take about 30 ms, so that a short stroke is not
        // lost in the clock's and the machine's noise.
        for (StrokeCase& c : strokes) {
            const double once = RunPathStroke(document, c.path);
            c.reps = once > 0.0 ? std::max(1, std::min(200, int(0.03 / once) + 1)) : 1;
        }
        for (int round = 0; round < kStrokeRounds; round++) {
            for (StrokeCase& c : strokes) {
                double pathSeconds = 0.0, plainSeconds = 0.0;
                TimeStrokes(document, c.path, c.brush, c.reps, pathSeconds, plainSeconds);
                const double pathRate = c.dabs / pathSeconds, plainRate = c.dabs / plainSeconds;
                c.bestPath = std::max(c.bestPath, pathRate);
                c.bestPlain = std::max(c.bestPlain, plainRate);
                c.ratios.Add(pathRate / plainRate);
            }
        }
        std::printf("Path strokes, about %.0f pixels long (goal: path / plain >= 0.9 at 10 and 100 pixels)\n",
                    kPathLength);
        std::printf("%8s %5s %8s %12s %12s %10s %10s\n", "segments", "brush", "dabs", "path dabs/s", "plain dabs/s",
                    "best ratio", "med ratio");
        for (const StrokeCase& c : strokes)
            std::printf("%8d %5d %8lld %12.0f %12.0f %10.2f %10.2f\n", c.segments, c.size, c.dabs, c.bestPath,
                        c.bestPlain, c.ratios.Best(), c.ratios.Median());

        // Fills.
        KRBitmap* tileBitmap = new KRBitmap();
        tileBitmap->CreatePalette(64, 64);
        for (int y = 0; y < 64; y++) {
            uint8_t* row = tileBitmap->GetIndexRow(y);
            for (int x = 0; x < 64; x++)
                row[x] = uint8_t((x * 4 + y * 3) & 0xFF);
        }
        auto* picture = new KRBitmapObject(tileBitmap);
        picture->AddRef();
        auto* tile = new PathBrushObject();
        tile->kind = kBrushTile;
        tile->size = 20.0f;
        tile->SetPicture(picture);
        document.AddPathBrush(tile);
        tile->AddRef();
        PathBrushObject* outline = strokes[0].brush;
        std::vector<FillCase> fills = {{"solid", nullptr, {}}, {"tile", nullptr, {}}, {"linear", nullptr, {}},
                                       {"contour", nullptr, {}}};
        for (size_t i = 0; i < fills.size(); i++) {
            PathObject* path = MakeFillPath(document, outline);
            switch (i) {
            case 0:
                path->fillMode = kPathFillColour;
                break;
            case 1:
                path->fillMode = kPathFillBrush;
                path->SetBrush(tile);
                break;
            case 2:
                path->fillMode = kPathFillGradation;
                path->gradationType = 0;
                path->gradationStart = KRVector2{200.0f, 300.0f};
                path->gradationEnd = KRVector2{3800.0f, 2700.0f};
                path->gradationColor2 = 0xFF2040F0u;
                break;
            default:
                path->fillMode = kPathFillGradation;
                path->gradationType = kPathGradationOutline;
                path->contourScale = 1.0f / 1500.0f;
                path->gradationColor2 = 0xFF2040F0u;
                break;
            }
            layer->InsertSubLayer(layer->GetSubLayerCount(), path);
            fills[i].path = path;
        }
        for (int round = 0; round < kRounds; round++) {
            for (FillCase& f : fills) {
                document.strokeRect = VMRect();
                document.strokeBlocks.End();
                const double start = BenchSeconds();
                document.FillPathObject(f.path, 65280);
                f.ms.Add((BenchSeconds() - start) * 1e3);
                BenchKeep(document.strokeBuffer);
            }
        }
        std::printf("\nPath fills over 4000 x 3000 pixels\n%-8s %9s %9s\n", "fill", "best ms", "med ms");
        for (const FillCase& f : fills) {
            std::vector<double> v = f.ms.values;
            const double best = v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
            std::printf("%-8s %9.1f %9.1f\n", f.name, best, f.ms.Median());
        }

        for (StrokeCase& c : strokes)
            c.brush->Release();
        tile->Release();
        picture->Release();
        document.ClearDocument();
    }
    return 0;
}
