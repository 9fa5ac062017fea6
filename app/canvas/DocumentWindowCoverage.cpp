// The anti-aliased coverage of a closed outline for the path fill. The outline comes in thirds of a
// canvas pixel, so every pixel holds 3 x 3 subsamples; each subsample inside the outline counts once
// when the rows are scanned and once when the columns are, and the count of a pixel (0 to 18) becomes
// its coverage. Along the way each covered pixel can learn the offset to the nearest point of a
// reference line, which the path fill uses to look values up along the path.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/PathEdge.h"
#include "app/document/ImageBlock.h"

namespace {

constexpr int32_t kUnset = INT32_MIN;

int64_t SquaredLength(int64_t dx, int64_t dy)
{
    return dx * dx + dy * dy;
}

// The reference points sorted into square cells, so that the nearest one is looked for ring by ring
// around the asked position instead of among all of them. Without the cells (no memory for them) every
// point is measured.
class ReferenceCells {
public:
    static constexpr int kCell = 96; // subsamples

    ReferenceCells(const VMPoint* points, int count) : references(points), referenceCount(count)
    {
        if (count <= 0)
            return;
        minX = maxX = points[0].x;
        minY = maxY = points[0].y;
        for (int i = 1; i < count; i++) {
            minX = std::min(minX, points[i].x), maxX = std::max(maxX, points[i].x);
            minY = std::min(minY, points[i].y), maxY = std::max(maxY, points[i].y);
        }
        columns = int((int64_t(maxX) - minX) / kCell + 1);
        rows = int((int64_t(maxY) - minY) / kCell + 1);
        if (int64_t(columns) * rows > 1 << 22 || !starts.SetSize(columns * rows + 1) || !members.SetSize(count)) {
            columns = rows = 0;
            return;
        }
        // Counted per cell, summed into where each cell starts, then placed in index order.
        int* first = starts.GetData();
        for (int i = 0; i < count; i++)
            first[CellOf(points[i]) + 1]++;
        for (int c = 1; c <= columns * rows; c++)
            first[c] += first[c - 1];
        for (int i = 0; i < count; i++)
            members[first[CellOf(points[i])]++] = i;
        for (int c = columns * rows; c > 0; c--)
            first[c] = first[c - 1];
        first[0] = 0;
    }

    // The first (lowest index) of the nearest reference points to (x, y).
    int Nearest(int x, int y) const
    {
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        auto consider = [&](int i) {
            const int64_t d = SquaredLength(int64_t(references[i].x) - x, int64_t(references[i].y) - y);
            if (d < bestDistance || (d == bestDistance && i < best)) {
                bestDistance = d;
                best = i;
            }
        };
        if (columns == 0) {
            for (int i = 0; i < referenceCount; i++)
                consider(i);
            return best;
        }
        // The cell of (x, y), which may lie outside the cells: rings are counted from there.
        const int64_t cx = x < minX ? -1 - (int64_t(minX) - x - 1) / kCell : (int64_t(x) - minX) / kCell;
        const int64_t cy = y < minY ? -1 - (int64_t(minY) - y - 1) / kCell : (int64_t(y) - minY) / kCell;
        const int* first = starts.GetData();
        const int* list = members.GetData();
        const int64_t farthest = std::max(std::max(cx, columns - 1 - cx), std::max(cy, rows - 1 - cy));
        for (int64_t ring = 0; ring <= farthest; ring++) {
            // A point in this ring lies more than (ring - 1) cells away along one axis.
            const int64_t inner = ring > 0 ? (ring - 1) * kCell : 0;
            if (inner * inner > bestDistance)
                break;
            for (int64_t gy = cy - ring; gy <= cy + ring; gy++) {
                if (gy < 0 || gy >= rows)
                    continue;
                const bool edgeRow = gy == cy - ring || gy == cy + ring;
                for (int64_t gx = cx - ring; gx <= cx + ring; gx += edgeRow || ring == 0 ? 1 : 2 * ring) {
                    if (gx < 0 || gx >= columns)
                        continue;
                    const int64_t cell = gy * columns + gx;
                    for (int k = first[cell]; k < first[cell + 1]; k++)
                        consider(list[k]);
                }
            }
        }
        return best;
    }

private:
    int CellOf(const VMPoint& p) const
    {
        return int((int64_t(p.y) - minY) / kCell * columns + (int64_t(p.x) - minX) / kCell);
    }

    const VMPoint* references;
    int referenceCount;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int columns = 0, rows = 0;
    KRArray<int> starts;
    KRArray<int> members;
};

// The scan state of one pass: the counted pixels and, with reference points, their offsets. The
// column pass counts into strip when it is given: kStrip pixel columns from stripLeft, row by row, which
// AddStrip then adds to the mask, so that the pass does not run down the mask's columns, whose bytes
// lie a canvas width apart.
struct CoverageScan {
    static constexpr int kStrip = 64;

    uint8_t* counts;  // the work mask
    int32_t* offsets; // the work plane, (dx, dy) per pixel
    int width;
    const VMPoint* references;
    int referenceCount;
    const ReferenceCells* cells;
    uint8_t* strip;
    int stripLeft, top, bottom; // the strip's first column, the counted area's rows

    uint8_t& CountOf(int px, int py, bool columns)
    {
        if (columns && strip)
            return strip[static_cast<size_t>(py - top) * kStrip + (px - stripLeft)];
        return counts[static_cast<size_t>(py) * width + px];
    }

    // Adds the strip's counts to the mask's columns stripLeft .. last, and empties it.
    void AddStrip(int last)
    {
        const int n = std::min(last - stripLeft + 1, kStrip);
        for (int y = top; y <= bottom; y++) {
            uint8_t* row = counts + static_cast<size_t>(y) * width + stripLeft;
            uint8_t* from = strip + static_cast<size_t>(y - top) * kStrip;
            for (int x = 0; x < n; x++)
                row[x] = static_cast<uint8_t>(row[x] + from[x]);
            std::memset(from, 0, kStrip);
        }
    }

    int NearestReference(int x, int y) const { return cells->Nearest(x, y); }

    // Counts the subsamples from..to (inclusive) of one scan line, a pixel at a time.
    void CountStretch(int line, int from, int to, bool columns)
    {
        const int across = line / 3;
        for (int pixel = from / 3; pixel <= to / 3; pixel++) {
            const int low = from > 3 * pixel ? from : 3 * pixel;
            const int high = to < 3 * pixel + 2 ? to : 3 * pixel + 2;
            uint8_t& c = columns ? CountOf(across, pixel, true) : CountOf(pixel, across, false);
            c = static_cast<uint8_t>(c + (high - low + 1));
        }
    }

    // Counts the subsamples from..to of one scan line and keeps, for each pixel, the shorter of its
    // offset and the one from its subsample nearest to reference r: the one closest along the line, as
    // the distance across it is the same for all.
    void CountNearest(int line, int from, int to, int r, bool columns)
    {
        CountStretch(line, from, to, columns);
        const int across = line / 3;
        const int along = columns ? references[r].y : references[r].x;
        const int32_t dAcross = (columns ? references[r].x : references[r].y) - line;
        for (int pixel = from / 3; pixel <= to / 3; pixel++) {
            const int low = from > 3 * pixel ? from : 3 * pixel;
            const int high = to < 3 * pixel + 2 ? to : 3 * pixel + 2;
            const int32_t dAlong = along - (along < low ? low : (along > high ? high : along));
            const int32_t dx = columns ? dAcross : dAlong, dy = columns ? dAlong : dAcross;
            const size_t at = columns ? static_cast<size_t>(pixel) * width + across
                                      : static_cast<size_t>(across) * width + pixel;
            int32_t* o = offsets + 2 * at;
            if (o[0] == kUnset || SquaredLength(dx, dy) < SquaredLength(o[0], o[1])) {
                o[0] = dx;
                o[1] = dy;
            }
        }
    }
};

// The parity rule of one position on a scan line against its ordered runs; the index of the run that
// last made the parity odd (the opening run) when the position is inside, else -1.
int InsideRun(const KRArray<PathEdge>& runs, int at)
{
    bool odd = false;
    int opening = -1;
    for (int i = 0; i < runs.GetCount(); i++) {
        const PathEdge& run = runs[i];
        if (run.turning) {
            if (!odd && run.first <= at && at < run.last) {
                odd = true;
                opening = i;
            }
        } else if (!odd) {
            if (at >= run.first) {
                odd = true;
                opening = i;
            }
        } else if (at >= run.last) {
            odd = false;
        }
    }
    return odd ? opening : -1;
}

// One scan line from `from` to `to` (inclusive) at `line`: runs in subsample units along the line.
// The parity only changes where a run starts or ends, so it is decided once per stretch between such
// positions. The nearest reference point is looked up again only when the edge position moves.
void ScanLine(CoverageScan& scan, const KRArray<PathEdge>& runs, KRArray<int>& stops, int line, int from, int to,
              bool columns)
{
    stops.SetSize(0);
    for (int i = 0; i < runs.GetCount(); i++) {
        stops.Add(runs[i].first);
        stops.Add(runs[i].last);
    }
    std::sort(stops.GetData(), stops.GetData() + stops.GetCount());
    int next = 0;
    int lastEdge = INT_MIN, reference = -1;
    int at = from;
    while (at <= to) {
        while (next < stops.GetCount() && stops[next] <= at)
            next++;
        const int end = next < stops.GetCount() ? std::min(stops[next] - 1, to) : to;
        const int opening = InsideRun(runs, at);
        if (opening >= 0 && scan.referenceCount == 0) {
            scan.CountStretch(line, at, end, columns);
        } else if (opening >= 0) {
            // Counted in parts that share one reference point: the nearest edge changes only where the
            // position passes the middle between two runs.
            int partFrom = at, partReference = -1;
            for (int p = at; p <= end + 1; p++) {
                int r = -1;
                if (p <= end) {
                    int edge = runs[opening].last;
                    if (opening + 1 < runs.GetCount() && std::abs(runs[opening + 1].first - p) < std::abs(edge - p))
                        edge = runs[opening + 1].first;
                    if (edge != lastEdge) {
                        lastEdge = edge;
                        reference = columns ? scan.NearestReference(line, edge) : scan.NearestReference(edge, line);
                    }
                    r = reference;
                }
                if (p == at) {
                    partReference = r;
                } else if (p > end || r != partReference) {
                    scan.CountNearest(line, partFrom, p - 1, partReference, columns);
                    partFrom = p;
                    partReference = r;
                }
            }
        }
        at = end + 1;
    }
}

} // namespace

int DocumentWindow::ScanPolygonCoverage(int count, const VMPoint* points, int referenceCount,
                                        const VMPoint* references, VMRect* outRect, const VMRect* extraArea)
{
    if (outRect)
        *outRect = VMRect(0, 0, -1, -1);
    if (!selectionMask || !workPlane || count < 3 || !points || width <= 0 || height <= 0)
        return 0;
    if (!references)
        referenceCount = 0;
    const OutlineShape shape = MeasureOutline(points, count);
    const int top = shape.top, direction = shape.direction;
    if (direction == 0)
        return 0;
    const int c0 = std::max(0, shape.minX), c1 = std::min(shape.maxX, 3 * width - 1);
    const int r0 = std::max(0, shape.minY), r1 = std::min(shape.maxY, 3 * height - 1);
    if (c0 > c1 || r0 > r1)
        return 0;
    // The counted pixels, inclusive.
    const int px0 = c0 / 3, py0 = r0 / 3, px1 = c1 / 3, py1 = r1 / 3;
    // The cleared area, inclusive: a pixel more where the last subsample line is not the pixel's last.
    VMRect cleared(px0, py0, (c1 + 2) / 3, (r1 + 2) / 3);
    if (extraArea && extraArea->right >= extraArea->left && extraArea->bottom >= extraArea->top)
        cleared = RectUnion(cleared, *extraArea);
    cleared = RectIntersection(cleared, VMRect(0, 0, width - 1, height - 1));
    if (cleared.right < cleared.left || cleared.bottom < cleared.top)
        return 0;
    uint8_t* work = selectionMask + maskPlaneSize;
    auto* offsets = reinterpret_cast<int32_t*>(workPlane);
    for (int y = cleared.top; y <= cleared.bottom; y++) {
        std::memset(work + static_cast<size_t>(y) * width + cleared.left, 0, cleared.right - cleared.left + 1);
        int32_t* o = offsets + 2 * (static_cast<size_t>(y) * width + cleared.left);
        for (int x = cleared.left; x <= cleared.right; x++, o += 2)
            o[0] = o[1] = kUnset;
    }
    const ReferenceCells cells(references, referenceCount);
    // Without the memory for the strip the column pass counts into the mask directly, more slowly.
    KRArray<uint8_t> strip;
    const bool striped = strip.SetSize(CoverageScan::kStrip * (py1 - py0 + 1));
    CoverageScan scan{work, offsets, width, references, referenceCount, &cells,
                      striped ? strip.GetData() : nullptr, px0, py0, py1};
    KRArray<PathEdge> runs;
    KRArray<int> stops;
    // Without the index (no memory for it) each line walks the whole outline, more slowly.
    PathEdgeIndex index;
    index.Build(points, count, top, direction, r0, r1, false);
    for (int y = r0; y <= r1; y++) {
        if (!BuildPathEdges(runs, points, count, top, direction, y, false, &index))
            break;
        ScanLine(scan, runs, stops, y, c0, c1, false);
    }
    // A vertical stretch through the top point would be split in two by a walk starting inside it.
    int start = top;
    for (int i = 0; i < count; i++) {
        const int before = ((start - direction) % count + count) % count;
        if (points[before].x != points[start].x)
            break;
        start = before;
    }
    index.Build(points, count, start, direction, c0, c1, true);
    for (int x = c0; x <= c1; x++) {
        if (striped && x / 3 >= scan.stripLeft + CoverageScan::kStrip) {
            scan.AddStrip(x / 3 - 1);
            scan.stripLeft = x / 3;
        }
        if (!BuildPathEdges(runs, points, count, start, direction, x, true, &index))
            break;
        ScanLine(scan, runs, stops, x, r0, r1, true);
    }
    if (striped)
        scan.AddStrip(px1);
    if (referenceCount > 0) {
        // Each sweep runs against its direction, so an offset handed on travels the whole way.
        static const int kDirections[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : kDirections) {
            const int dx = d[0], dy = d[1];
            const int yFrom = dy == 1 ? py1 - 1 : dy == -1 ? py0 + 1 : py0;
            const int yTo = dy == 1 ? py0 : dy == -1 ? py1 : py1;
            const int yStep = dy == 1 ? -1 : 1;
            const int xFrom = dx == 1 ? px1 - 1 : dx == -1 ? px0 + 1 : px0;
            const int xTo = dx == 1 ? px0 : dx == -1 ? px1 : px1;
            const int xStep = dx == 1 ? -1 : 1;
            for (int y = yFrom; yStep > 0 ? y <= yTo : y >= yTo; y += yStep) {
                for (int x = xFrom; xStep > 0 ? x <= xTo : x >= xTo; x += xStep) {
                    int32_t* p = offsets + 2 * (static_cast<size_t>(y) * width + x);
                    if (p[0] == kUnset)
                        continue;
                    const int32_t* q = offsets + 2 * (static_cast<size_t>(y + dy) * width + x + dx);
                    if (q[0] == kUnset)
                        continue;
                    const int64_t nx = int64_t(q[0]) + 3 * dx, ny = int64_t(q[1]) + 3 * dy;
                    if (SquaredLength(nx, ny) < SquaredLength(p[0], p[1])) {
                        p[0] = int32_t(nx);
                        p[1] = int32_t(ny);
                    }
                }
            }
        }
    }
    // Nine inside subsamples, whichever pass found them, already cover the pixel fully.
    for (int y = py0; y <= py1; y++) {
        uint8_t* row = work + static_cast<size_t>(y) * width;
        for (int x = px0; x <= px1; x++)
            row[x] = static_cast<uint8_t>(std::min<int>(row[x], 9) * 510 / 18);
    }
    if (outRect)
        *outRect = cleared;
    return 0;
}
