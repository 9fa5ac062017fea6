#include "plugins/tessel/KRPixel64Scale.h"

#include <cmath>
#include <cstdlib>

#include "foundation/value/VMIntSeq.h"

// The three routines share one preparation: the rectangles clipped to their buffers in proportion,
// and per destination column and row its covered fraction and the covered amounts before and after
// it. Everything a routine needs of a column or a row (source columns, weights, bounds tests) is
// worked out once per call into small tables, so that the pixel loops only look values up; the
// arithmetic per pixel is the same, in the same order, as the plain definition's.

namespace {

constexpr double kTiny = 1e-6;
constexpr double kFull = 65280.0;
// Entries of the area average's overlap tables per axis.
constexpr int64_t kLargestSpanTable = int64_t(1) << 26;

// A block of plain records that frees itself; nothing here throws, so a failed allocation is a
// null pointer and the routine draws nothing.
template <class T>
class ScratchArray {
public:
    explicit ScratchArray(size_t count) : data(static_cast<T*>(std::malloc((count > 0 ? count : 1) * sizeof(T)))) {}
    ~ScratchArray() { std::free(data); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    bool IsValid() const { return data != nullptr; }
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }

private:
    T* data;
};

// One axis of a call after clipping: source and destination origin and extent.
struct ScaleAxis {
    double s;
    double sLength;
    double d;
    double dLength;
    int32_t boundLow; // bounds on this axis, cut to the source buffer
    int32_t boundHigh;

    double ToSource(double acc) const { return acc * sLength / dLength + s; }
};

// A destination column or row: its index, the fraction of it covered, and the covered amounts at
// its near and far edges.
struct ScaleCell {
    int32_t index;
    double cov;
    double accNear;
    double accFar;
};

// Cuts the part of [a, a + aLength) below 0, and the same share of [b, b + bLength).
bool CutNear(double& a, double& aLength, double& b, double& bLength)
{
    if (a < 0) {
        double cut = -a;
        double other = cut * bLength / aLength;
        b += other;
        bLength -= other;
        aLength -= cut;
        a = 0;
    }
    return aLength >= kTiny && bLength >= kTiny;
}

// Cuts the part of [a, a + aLength) beyond limit, and the same share of the other extent.
bool CutFar(double a, double& aLength, double& bLength, int32_t limit)
{
    double over = a + aLength - limit;
    if (over > 0) {
        bLength -= over * bLength / aLength;
        aLength -= over;
    }
    return aLength >= kTiny && bLength >= kTiny;
}

// The common checks and clipping; false when nothing is to be drawn.
bool PrepareAxes(const KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                 double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight,
                 double sx, double sy, double sw, double sh, const VMRect* bounds, ScaleAxis& x, ScaleAxis& y)
{
    if (destination == nullptr || source == nullptr || destinationWidth < 1 || destinationHeight < 1 ||
        sourceWidth < 1 || sourceHeight < 1)
        return false;
    if (sw < 0)
        sw = sourceWidth;
    if (sh < 0)
        sh = sourceHeight;
    if (!(sw >= kTiny && sh >= kTiny && dw >= kTiny && dh >= kTiny))
        return false;
    int32_t left = 0, top = 0, right = sourceWidth, bottom = sourceHeight;
    if (bounds != nullptr) {
        if (static_cast<int64_t>(bounds->right) - bounds->left < 1 ||
            static_cast<int64_t>(bounds->bottom) - bounds->top < 1)
            return false;
        // The bounds never reach outside the source buffer, whatever a caller passes.
        left = bounds->left > 0 ? bounds->left : 0;
        top = bounds->top > 0 ? bounds->top : 0;
        right = bounds->right < sourceWidth ? bounds->right : sourceWidth;
        bottom = bounds->bottom < sourceHeight ? bounds->bottom : sourceHeight;
        if (right - left < 1 || bottom - top < 1)
            return false;
    }
    x = ScaleAxis{sx, sw, dx, dw, left, right};
    y = ScaleAxis{sy, sh, dy, dh, top, bottom};
    if (!CutNear(x.s, x.sLength, x.d, x.dLength) || !CutNear(y.s, y.sLength, y.d, y.dLength))
        return false;
    if (!CutFar(x.s, x.sLength, x.dLength, sourceWidth) || !CutFar(y.s, y.sLength, y.dLength, sourceHeight))
        return false;
    if (!CutNear(x.d, x.dLength, x.s, x.sLength) || !CutNear(y.d, y.dLength, y.s, y.sLength))
        return false;
    if (!CutFar(x.d, x.dLength, x.sLength, destinationWidth) || !CutFar(y.d, y.dLength, y.sLength, destinationHeight))
        return false;
    return true;
}

// The destination cells of an axis; count receives how many. Null when memory runs out. The
// clipped rectangle's far edge can come out a rounding error past the buffer; the cells never do.
ScaleCell* MakeCells(const ScaleAxis& axis, int32_t limit, int32_t& count)
{
    double first = std::fmax(std::floor(axis.d), 0.0);
    double last = std::fmin(std::ceil(axis.d + axis.dLength) - 1, limit - 1.0);
    count = last >= first ? static_cast<int32_t>(last - first) + 1 : 0;
    auto* cells = static_cast<ScaleCell*>(std::malloc((count > 0 ? count : 1) * sizeof(ScaleCell)));
    if (cells == nullptr)
        return nullptr;
    double acc = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t r = static_cast<int32_t>(first) + k;
        double cov = r < axis.d ? r + 1 - axis.d : std::fmin(axis.d + axis.dLength - r, 1.0);
        cells[k] = ScaleCell{r, cov, acc, acc + cov};
        acc += cov;
    }
    return cells;
}

// Both axes' cells, freed together.
struct ScaleGrid {
    ScaleAxis x{};
    ScaleAxis y{};
    ScaleCell* columns = nullptr;
    ScaleCell* rows = nullptr;
    int32_t columnCount = 0;
    int32_t rowCount = 0;

    ~ScaleGrid()
    {
        std::free(columns);
        std::free(rows);
    }
    // The common checks, the clipping and the cells; false when nothing is to be drawn.
    bool Prepare(const KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                 double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight,
                 double sx, double sy, double sw, double sh, const VMRect* bounds)
    {
        if (!PrepareAxes(destination, destinationWidth, destinationHeight, dx, dy, dw, dh, source, sourceWidth,
                         sourceHeight, sx, sy, sw, sh, bounds, x, y))
            return false;
        columns = MakeCells(x, destinationWidth, columnCount);
        rows = MakeCells(y, destinationHeight, rowCount);
        return columns != nullptr && rows != nullptr;
    }
};

inline uint16_t Store(double v)
{
    return KRPixel64Trunc(v);
}

// The nearest routine's source column or row of a cell, or -1 outside the bounds.
int32_t NearestIndex(const ScaleAxis& axis, const ScaleCell& cell)
{
    double p = std::floor(axis.ToSource(cell.accNear));
    if (p < axis.boundLow || p >= axis.boundHigh)
        return -1;
    return static_cast<int32_t>(p);
}

// The source columns or rows an area-average cell reads, with their overlaps; the in-bounds flag
// is folded into the index (-1 outside).
struct AverageSpan {
    int32_t first; // offset into the overlap and index tables
    int32_t count;
};

struct AverageAxis {
    AverageSpan* spans = nullptr;
    double* overlaps = nullptr;
    int32_t* indices = nullptr;

    ~AverageAxis()
    {
        std::free(spans);
        std::free(overlaps);
        std::free(indices);
    }

    bool Build(const ScaleAxis& axis, const ScaleCell* cells, int32_t count)
    {
        spans = static_cast<AverageSpan*>(std::malloc((count > 0 ? count : 1) * sizeof(AverageSpan)));
        if (spans == nullptr)
            return false;
        int64_t total = 0;
        for (int32_t k = 0; k < count; ++k) {
            double start = axis.ToSource(cells[k].accNear);
            double end = axis.ToSource(cells[k].accFar);
            double span = std::ceil(end) - std::floor(start);
            // A partly covered first cell reaches further than its share of the source; the tables
            // stay bounded all the same, and a call beyond them draws nothing.
            if (!(span >= 0 && span <= kLargestSpanTable))
                return false;
            spans[k] = AverageSpan{static_cast<int32_t>(total), static_cast<int32_t>(span)};
            total += static_cast<int64_t>(span);
            if (total > kLargestSpanTable)
                return false;
        }
        overlaps = static_cast<double*>(std::malloc((total > 0 ? total : 1) * sizeof(double)));
        indices = static_cast<int32_t*>(std::malloc((total > 0 ? total : 1) * sizeof(int32_t)));
        if (overlaps == nullptr || indices == nullptr)
            return false;
        for (int32_t k = 0; k < count; ++k) {
            double start = axis.ToSource(cells[k].accNear);
            double end = axis.ToSource(cells[k].accFar);
            int32_t i0 = static_cast<int32_t>(std::floor(start));
            for (int32_t n = 0; n < spans[k].count; ++n) {
                int32_t i = i0 + n;
                overlaps[spans[k].first + n] = i < start ? i + 1 - start : std::fmin(end - i, 1.0);
                indices[spans[k].first + n] = (i >= axis.boundLow && i < axis.boundHigh) ? i : -1;
            }
        }
        return true;
    }
};

// A bilinear cell's two source columns or rows (near one first), each with its weight, the index
// after the boundary rule (-1 dropped) and whether the rule left it where it was.
struct BilinearTaps {
    int32_t index[2];
    double weight[2];
    bool inBounds[2];
};

BilinearTaps MakeTaps(const ScaleAxis& axis, const ScaleCell& cell, int32_t boundary)
{
    double p = ((cell.accNear + cell.accFar) / 2) * axis.sLength / axis.dLength + axis.s;
    double upper = std::floor(p + 0.5);
    double f = p - upper + 0.5;
    BilinearTaps taps{};
    taps.weight[0] = 1 - f;
    taps.weight[1] = f;
    int32_t low = axis.boundLow;
    int32_t high = axis.boundHigh;
    for (int t = 0; t < 2; ++t) {
        double c = upper - 1 + t;
        bool inside = c >= low && c < high;
        taps.inBounds[t] = inside;
        if (inside) {
            taps.index[t] = static_cast<int32_t>(c);
        } else if (boundary == kKRPixel64ScaleClamp) {
            taps.index[t] = c < low ? low : high - 1;
        } else if (boundary == kKRPixel64ScaleRepeat) {
            int64_t extent = high - low;
            int64_t offset = static_cast<int64_t>(c) - low;
            taps.index[t] = static_cast<int32_t>(low + ((offset % extent) + extent) % extent);
        } else {
            taps.index[t] = -1;
        }
    }
    return taps;
}

} // namespace

void KRPixel64ScaleNearest(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                           double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth,
                           int32_t sourceHeight, double sx, double sy, double sw, double sh, const VMRect* bounds)
{
    ScaleGrid grid;
    if (!grid.Prepare(destination, destinationWidth, destinationHeight, dx, dy, dw, dh, source, sourceWidth,
                      sourceHeight, sx, sy, sw, sh, bounds))
        return;
    ScratchArray<int32_t> sourceColumns(grid.columnCount);
    if (!sourceColumns.IsValid())
        return;
    for (int32_t k = 0; k < grid.columnCount; ++k)
        sourceColumns[k] = NearestIndex(grid.x, grid.columns[k]);
    for (int32_t j = 0; j < grid.rowCount; ++j) {
        const ScaleCell& row = grid.rows[j];
        int32_t sourceRow = NearestIndex(grid.y, row);
        if (sourceRow < 0)
            continue;
        const KRPixel64* in = source + static_cast<size_t>(sourceRow) * sourceWidth;
        KRPixel64* out = destination + static_cast<size_t>(row.index) * destinationWidth;
        for (int32_t k = 0; k < grid.columnCount; ++k) {
            int32_t c = sourceColumns[k];
            if (c < 0)
                continue;
            KRPixel64 p = in[c];
            if (p.a == 0)
                continue;
            double cover = grid.columns[k].cov * row.cov;
            if (cover != 1.0)
                p.a = Store(cover * p.a);
            out[grid.columns[k].index] = p;
        }
    }
}

void KRPixel64ScaleAverage(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                           double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth,
                           int32_t sourceHeight, double sx, double sy, double sw, double sh, const VMRect* bounds)
{
    ScaleGrid grid;
    if (!grid.Prepare(destination, destinationWidth, destinationHeight, dx, dy, dw, dh, source, sourceWidth,
                      sourceHeight, sx, sy, sw, sh, bounds))
        return;
    AverageAxis across;
    AverageAxis down;
    if (!across.Build(grid.x, grid.columns, grid.columnCount) || !down.Build(grid.y, grid.rows, grid.rowCount))
        return;
    for (int32_t j = 0; j < grid.rowCount; ++j) {
        const ScaleCell& row = grid.rows[j];
        const AverageSpan& rowSpan = down.spans[j];
        KRPixel64* out = destination + static_cast<size_t>(row.index) * destinationWidth;
        for (int32_t k = 0; k < grid.columnCount; ++k) {
            const AverageSpan& columnSpan = across.spans[k];
            const double* columnOverlaps = across.overlaps + columnSpan.first;
            const int32_t* columnIndices = across.indices + columnSpan.first;
            double total = 0, alpha = 0, red = 0, green = 0, blue = 0;
            for (int32_t m = 0; m < rowSpan.count; ++m) {
                double overlapY = down.overlaps[rowSpan.first + m];
                int32_t sourceRow = down.indices[rowSpan.first + m];
                const KRPixel64* in = source + static_cast<size_t>(sourceRow < 0 ? 0 : sourceRow) * sourceWidth;
                for (int32_t n = 0; n < columnSpan.count; ++n) {
                    double w = columnOverlaps[n] * overlapY;
                    total += w;
                    int32_t c = columnIndices[n];
                    if (sourceRow < 0 || c < 0)
                        continue;
                    const KRPixel64& p = in[c];
                    if (p.a == 0)
                        continue;
                    double a = p.a * w / kFull;
                    alpha += a;
                    red += p.r * a;
                    green += p.g * a;
                    blue += p.b * a;
                }
            }
            if (alpha > 0 && total > kTiny)
                out[grid.columns[k].index] =
                    KRPixel64{Store(red / alpha), Store(green / alpha), Store(blue / alpha),
                              Store(grid.columns[k].cov * row.cov * kFull * alpha / total)};
        }
    }
}

void KRPixel64ScaleBilinear(int32_t boundary, bool boundAlpha, KRPixel64* destination, int32_t destinationWidth,
                            int32_t destinationHeight, double dx, double dy, double dw, double dh,
                            const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight, double sx, double sy,
                            double sw, double sh, const VMRect* bounds)
{
    if (boundary < kKRPixel64ScaleClip || boundary > kKRPixel64ScaleRepeat)
        return;
    ScaleGrid grid;
    if (!grid.Prepare(destination, destinationWidth, destinationHeight, dx, dy, dw, dh, source, sourceWidth,
                      sourceHeight, sx, sy, sw, sh, bounds))
        return;
    ScratchArray<BilinearTaps> columnTaps(grid.columnCount);
    if (!columnTaps.IsValid())
        return;
    for (int32_t k = 0; k < grid.columnCount; ++k)
        columnTaps[k] = MakeTaps(grid.x, grid.columns[k], boundary);
    const bool clip = boundary == kKRPixel64ScaleClip;
    const bool soften = boundAlpha && !clip;
    for (int32_t j = 0; j < grid.rowCount; ++j) {
        const ScaleCell& row = grid.rows[j];
        BilinearTaps rowTaps = MakeTaps(grid.y, row, boundary);
        KRPixel64* out = destination + static_cast<size_t>(row.index) * destinationWidth;
        for (int32_t k = 0; k < grid.columnCount; ++k) {
            const BilinearTaps& taps = columnTaps[k];
            double inBounds = 0, alpha = 0, red = 0, green = 0, blue = 0;
            for (int v = 0; v < 2; ++v) {
                if (rowTaps.index[v] < 0)
                    continue;
                const KRPixel64* in = source + static_cast<size_t>(rowTaps.index[v]) * sourceWidth;
                for (int u = 0; u < 2; ++u) {
                    if (taps.index[u] < 0)
                        continue;
                    double w = taps.weight[u] * rowTaps.weight[v];
                    if (taps.inBounds[u] && rowTaps.inBounds[v])
                        inBounds += w;
                    const KRPixel64& p = in[taps.index[u]];
                    if (p.a == 0)
                        continue;
                    double a = p.a * w / kFull;
                    alpha += a;
                    red += p.r * a;
                    green += p.g * a;
                    blue += p.b * a;
                }
            }
            if (!(alpha > 0) || (!clip && !(inBounds > 0)))
                continue;
            double a = grid.columns[k].cov * row.cov * alpha * kFull;
            if (soften && inBounds < 0.85)
                a = a * inBounds / 0.85;
            out[grid.columns[k].index] = KRPixel64{Store(red / alpha), Store(green / alpha), Store(blue / alpha), Store(a)};
        }
    }
}
