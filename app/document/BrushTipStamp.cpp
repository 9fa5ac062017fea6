#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/BrushTipRows.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// pi / 180 as single precision holds it, widened: the value strokes were recorded with.
constexpr double kRadiansPerDegree = 0.01745329238474369;

// Samples per pixel along each axis: positions and sizes are given in tenths of a pixel.
constexpr int32_t kSub = 10;

// Rows at least this many pixels wide are cleared with streaming stores.
constexpr int32_t kStreamedRow = 256;

// Zeroes a rectangle of the stroke buffer, clipped to it. Wide rows are written past the cache: most
// of a wide cleared strip lies away from the dab and is not read again while the stroke goes on, so
// fetching its lines first would double the memory traffic and push out what the dabs work on.
void ClearPixels(KRPixel64* buffer, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                 int32_t bottom)
{
    left = left > 0 ? left : 0;
    top = top > 0 ? top : 0;
    right = right < width ? right : width;
    bottom = bottom < height ? bottom : height;
    const int32_t count = right - left;
    if (count < kStreamedRow || top >= bottom) {
        KRPixel64Fill(buffer, width, height, 0, left, top, right, bottom);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = top; y < bottom; y++) {
        KRPixel64* row = buffer + int64_t(y) * width + left;
        int32_t j = 0;
        if (reinterpret_cast<uintptr_t>(row) & 15)
            row[j++] = KRPixel64{};
        for (; j + 2 <= count; j += 2)
            _mm_stream_si128(reinterpret_cast<__m128i*>(row + j), zero);
        if (j < count)
            row[j] = KRPixel64{};
    }
    // Streaming stores are weakly ordered: make them visible before whoever reads the buffer next.
    _mm_sfence();
}

// The dab's pixel rectangle joins the dab rectangle, and the stroke buffer is cleared where the dab
// reaches past the part already cleared for this stroke: by the stroke's own clearing when it has one,
// else as left and right strips over the cleared rows first, then top and bottom strips over the
// widened columns, so that the cleared part stays the stroke rectangle.
void GrowRects(KRPixel64* buffer, int32_t width, int32_t height, const VMRect& dab, VMRect* dabRect,
               VMRect* strokeRect, BrushTipClearing* clearing)
{
    if (dabRect) {
        if (!dabRect->IsSet()) {
            *dabRect = dab;
        } else {
            dabRect->left = dab.left < dabRect->left ? dab.left : dabRect->left;
            dabRect->top = dab.top < dabRect->top ? dab.top : dabRect->top;
            dabRect->right = dab.right > dabRect->right ? dab.right : dabRect->right;
            dabRect->bottom = dab.bottom > dabRect->bottom ? dab.bottom : dabRect->bottom;
        }
    }
    if (!strokeRect)
        return;
    VMRect& s = *strokeRect;
    if (clearing) {
        clearing->ClearForDab(dab);
        if (s.IsSet())
            s.Union(dab);
        else
            s = dab;
        return;
    }
    if (!s.IsSet()) {
        ClearPixels(buffer, width, height, dab.left, dab.top, dab.right, dab.bottom);
        s = dab;
        return;
    }
    if (dab.left < s.left) {
        ClearPixels(buffer, width, height, dab.left, s.top, s.left, s.bottom);
        s.left = dab.left;
    }
    if (dab.right > s.right) {
        ClearPixels(buffer, width, height, s.right, s.top, dab.right, s.bottom);
        s.right = dab.right;
    }
    if (dab.top < s.top) {
        ClearPixels(buffer, width, height, s.left, dab.top, s.right, s.top);
        s.top = dab.top;
    }
    if (dab.bottom > s.bottom) {
        ClearPixels(buffer, width, height, s.left, s.bottom, s.right, dab.bottom);
        s.bottom = dab.bottom;
    }
}

// Lays one row of dab alphas (-1: pixel not covered) in the colour onto the stroke buffer. Over and
// the effect callback are decided once for the row.
void CompositeRow(KRPixel64* row, const int32_t* alpha, int32_t count, int32_t x, int32_t y, uint32_t colour,
                  bool over, BrushTipEffectSource* document)
{
    const KRPixel64 ink = KRPixel64FromColor(colour);
    const uint16_t red = ink.r, green = ink.g, blue = ink.b;
    if (!document) {
        if (over)
            BrushTipOverRow()(row, alpha, count, red, green, blue);
        else
            BrushTipMaxRow()(row, alpha, count, red, green, blue);
        return;
    }
    for (int32_t j = 0; j < count; j++) {
        if (alpha[j] < 0)
            continue;
        KRPixel64 source{red, green, blue, uint16_t(alpha[j])};
        if (!document->ComputeEffectPixel(x + j, y, source))
            continue;
        if (over) {
            if (source.a)
                BrushTipBlendOver(row[j], source.r, source.g, source.b, source.a);
        } else if (row[j].a < source.a) {
            row[j] = source;
        }
    }
}

// The mask columns (or rows) that the 10 samples of each pixel fall on, as runs of (index, count):
// sample t of the dab box maps to mask index n t / size10, truncated toward zero, so that a
// sample just left of the box still reads index 0. Indices outside the mask are left out.
struct SampleRuns {
    int32_t* index; // kSub per pixel
    int32_t* weight;
    int32_t* count; // one per pixel

    // The numerator n t grows by n per sample. Once it is not negative the quotient is carried along
    // with its remainder instead of dividing each time: from pixel to pixel by ten samples' step, and
    // within a pixel from that pixel's start, so that the pixels' chains of carries do not wait on one
    // another. Only a first pixel reaching left of the box divides per sample. The carries and the
    // run bookkeeping are selects, not branches: which way they go follows the fraction n / size10
    // and would defeat any prediction.
    void Build(int32_t pixels, int32_t first, int32_t origin10, int32_t n, int32_t size10)
    {
        const int64_t stepQuotient = n / size10, stepRemainder = n % size10;
        const int64_t pixelStep = int64_t(n) * kSub;
        const int64_t pixelQuotient = pixelStep / size10, pixelRemainder = pixelStep % size10;
        int64_t start = int64_t(n) * (int64_t(first) * kSub - origin10);
        int64_t startQuotient = 0, startRemainder = 0;
        bool carried = false;
        for (int32_t p = 0; p < pixels; p++, start += pixelStep) {
            int32_t runs = 0, last = -1, samples = 0;
            int32_t* idx = index + int64_t(p) * kSub;
            int32_t* w = weight + int64_t(p) * kSub;
            auto take = [&](int64_t m) {
                if (m < 0 || m >= n)
                    return;
                const bool fresh = int32_t(m) != last;
                runs += fresh;
                samples = fresh ? 1 : samples + 1;
                last = int32_t(m);
                idx[runs - 1] = last;
                w[runs - 1] = samples;
            };
            if (start < 0) {
                for (int32_t s = 0; s < kSub; s++)
                    take((start + int64_t(s) * n) / size10);
                count[p] = runs;
                continue;
            }
            if (!carried) {
                startQuotient = start / size10;
                startRemainder = start % size10;
                carried = true;
            }
            int64_t quotient = startQuotient, remainder = startRemainder;
            for (int32_t s = 0; s < kSub; s++) {
                take(quotient);
                remainder += stepRemainder;
                const bool wrap = remainder >= size10;
                quotient += stepQuotient + wrap;
                remainder -= wrap ? size10 : 0;
            }
            count[p] = runs;
            startRemainder += pixelRemainder;
            const bool wrap = startRemainder >= size10;
            startQuotient += pixelQuotient + wrap;
            startRemainder -= wrap ? size10 : 0;
        }
    }

    // The first and last mask index any of the pixels' samples fall on; first > last when none does.
    void Span(int32_t pixels, int32_t n, int32_t& first, int32_t& last) const
    {
        first = n, last = -1;
        for (int32_t p = 0; p < pixels; p++)
            if (count[p]) {
                const int32_t* idx = index + int64_t(p) * kSub;
                first = idx[0] < first ? idx[0] : first;
                last = idx[count[p] - 1] > last ? idx[count[p] - 1] : last;
            }
    }
};

} // namespace

// Tables of unrotated dabs kept for the dabs that follow, one slot per offset within a pixel (how far
// the dab box starts before its first pixel, in tenths): a slot holds one table for one dab size,
// offset and pixel count. Slots too large to keep are not made.
class BrushTipKeptTables {
public:
    static constexpr int64_t kMostValues = int64_t(1) << 18;

    ~BrushTipKeptTables()
    {
        for (Slot& slot : slots)
            delete[] slot.values;
    }

    // The kept table of the key, for reading only, or null.
    int32_t* Find(int32_t offset, int32_t size10, int32_t pixels) const
    {
        const Slot& slot = slots[SlotOf(offset)];
        return slot.values && slot.offset == offset && slot.size10 == size10 && slot.pixels == pixels ? slot.values
                                                                                                      : nullptr;
    }

    // Room for the table of the key, taking over its slot; the caller fills it before the next Find.
    // Null when it is too large or refused.
    int32_t* Make(int32_t offset, int32_t size10, int32_t pixels, int64_t count)
    {
        if (count > kMostValues)
            return nullptr;
        Slot& slot = slots[SlotOf(offset)];
        if (count > slot.capacity) {
            delete[] slot.values;
            slot = Slot();
            slot.values = new (std::nothrow) int32_t[size_t(count)];
            if (!slot.values)
                return nullptr;
            slot.capacity = count;
        }
        slot.offset = offset;
        slot.size10 = size10;
        slot.pixels = pixels;
        return slot.values;
    }

private:
    struct Slot {
        int32_t offset = 0, size10 = 0, pixels = 0;
        int32_t* values = nullptr;
        int64_t capacity = 0;
    };

    static int32_t SlotOf(int32_t offset) { return (offset % kSub + kSub) % kSub; }

    Slot slots[kSub];
};

// What unrotated dabs keep of their mask: the row sampling tables, and the column sums (every mask row
// summed over the pixel columns).
struct BrushTipKept {
    BrushTipKeptTables rows, sums;
};

BrushTipKept* BrushTip::Kept()
{
    if (!kept)
        kept = new (std::nothrow) BrushTipKept();
    return kept;
}

void BrushTip::ForgetKept()
{
    delete kept;
    kept = nullptr;
}

namespace {

// Coverage of an unrotated dab: the 10 x 10 sample sum of a pixel splits into mask rows and mask
// columns, so each mask row is first summed over every pixel column's samples, then each pixel row
// adds up the mask rows its samples fall on. Integer sums, the same as sampling pixel by pixel.
class PlainSampler {
    // Spare values past each row of mask sums: a block of eight columns may start at the last one.
    static constexpr int32_t kSumSlack = 7;

public:
    // Carves its tables from the scratch block; CountFor tells how many values that takes.
    static int64_t CountFor(int32_t columns, int32_t rows, int32_t n)
    {
        return int64_t(columns) * (4 * kSub + 1) + int64_t(rows) * (2 * kSub + 1) +
               int64_t(n) * (columns + kSumSlack) + int64_t(columns / 3) * BrushTipSumBlockValues(kSub);
    }

    // kept, when given, holds the row tables and column sums of earlier dabs of the same size and
    // offsets within a pixel, and takes this dab's where it has none. A table depends only on the
    // pixel count, the size and how far the dab box starts before the first pixel.
    void Build(int32_t* scratch, const uint16_t* mask, int32_t n, int32_t size10, int32_t left10, int32_t top10,
               int32_t x0, int32_t x1, int32_t y0, int32_t y1, BrushTipKept* kept)
    {
        columns = x1 - x0;
        y = y0;
        const int32_t rowCount = y1 - y0;
        const int64_t rowValues = int64_t(rowCount) * (2 * kSub + 1);
        const int32_t rowOffset = y0 * kSub - top10;
        int32_t* rowTables = kept ? kept->rows.Find(rowOffset, size10, rowCount) : nullptr;
        const bool rowsKept = rowTables != nullptr;
        if (!rowTables && kept)
            rowTables = kept->rows.Make(rowOffset, size10, rowCount, rowValues);
        if (!rowTables)
            rowTables = scratch;
        scratch += rowValues;
        rows = SampleRuns{rowTables, rowTables + int64_t(rowCount) * kSub, rowTables + int64_t(rowCount) * 2 * kSub};
        if (!rowsKept)
            rows.Build(rowCount, y0, top10, n, size10);
        values = mask;
        side = n;
        sumStride = columns + kSumSlack;
        rowSum = BrushTipRowSum();
        // A picture shrunk onto a few pixels spreads each pixel's samples over many mask values. Summing
        // every mask row over the pixel columns would then go through the whole mask for a handful of
        // pixels; each pixel row sums its few mask rows whole instead (contiguous values, widened in
        // vectors), and the columns pick from that one sum row.
        rowsFirst = int64_t(n) * kSub >= 4 * int64_t(size10);
        const int32_t offset = x0 * kSub - left10;
        int32_t* keep = nullptr;
        if (kept && !rowsFirst) {
            if (const int32_t* found = kept->sums.Find(offset, size10, columns)) {
                sums = found;
                rowMin = 0;
                return;
            }
            keep = kept->sums.Make(offset, size10, columns, int64_t(n) * sumStride);
        }

        cols = SampleRuns{scratch, scratch + int64_t(columns) * kSub, scratch + int64_t(columns) * 2 * kSub};
        scratch += int64_t(columns) * (2 * kSub + 1);
        cols.Build(columns, x0, left10, n, size10);
        // Kept sums cover every mask row, for the dabs to come.
        if (keep) {
            rowMin = 0;
            rowMax = n - 1;
        } else {
            rows.Span(rowCount, n, rowMin, rowMax);
        }
        // Every pixel column gets the same number of runs (zero weights fill up), laid out run by run,
        // so that the sum over a mask row has a fixed run count to unroll and no branch per run.
        int32_t runs = 1;
        for (int32_t j = 0; j < columns; j++)
            runs = cols.count[j] > runs ? cols.count[j] : runs;
        int32_t* runIndex = scratch;
        int32_t* runWeight = scratch + int64_t(columns) * kSub;
        scratch += int64_t(columns) * 2 * kSub;
        for (int32_t e = 0; e < runs; e++)
            for (int32_t j = 0; j < columns; j++) {
                const bool used = e < cols.count[j];
                runIndex[int64_t(e) * columns + j] = used ? cols.index[int64_t(j) * kSub + e] : 0;
                runWeight[int64_t(e) * columns + j] = used ? cols.weight[int64_t(j) * kSub + e] : 0;
            }
        // The blocks' table, then the mask sums, whose rows keep room for the spare lanes of a block
        // reaching past the last column.
        int32_t* blocks = scratch;
        scratch += int64_t(columns / 3) * BrushTipSumBlockValues(kSub);
        int32_t* out = keep ? keep : scratch;
        sumRow = out;
        sums = out;
        this->runIndex = runIndex;
        this->runWeight = runWeight;
        this->runs = runs;
        if (rowsFirst) {
            cols.Span(columns, n, colMin, colMax);
            return;
        }
        const BrushTipBlockSumFn blockSum = BrushTipBlockSum();
        const int32_t blockCount =
            blockSum && rowMin <= rowMax ? BrushTipSumBlocks(runIndex, runWeight, runs, columns, n, blocks) : 0;
        if (blockCount)
            blockSum(mask + int64_t(rowMin) * n, n, rowMax - rowMin + 1, blocks, blockCount, runs, out, sumStride);
        else
            for (int32_t r = rowMin; r <= rowMax; r++)
                BrushTipMaskSum(mask + int64_t(r) * n, runIndex, runWeight, runs, columns,
                                out + int64_t(r - rowMin) * sumStride);
    }

    // The coverage sums (0..100 x 65280) of pixel row i into cover.
    void Row(int32_t i, int32_t* cover) const
    {
        const int64_t p = i - y;
        const int32_t* idx = rows.index + p * kSub;
        if (rowsFirst) {
            const int32_t count = rows.count[p];
            if (!count || colMin > colMax) {
                std::memset(cover, 0, size_t(columns) * sizeof(int32_t));
                return;
            }
            const uint16_t* in[kSub];
            for (int32_t e = 0; e < count; e++)
                in[e] = values + int64_t(idx[e]) * side + colMin;
            BrushTipMaskRowSum(in, rows.weight + p * kSub, count, colMax - colMin + 1, sumRow + colMin);
            BrushTipMaskSum(sumRow, runIndex, runWeight, runs, columns, cover);
            return;
        }
        const int32_t* in[kSub];
        for (int32_t e = 0; e < rows.count[p]; e++)
            in[e] = sums + int64_t(idx[e] - rowMin) * sumStride;
        rowSum(in, rows.weight + p * kSub, rows.count[p], columns, cover);
    }

private:
    SampleRuns cols{}, rows{};
    const int32_t* sums = nullptr; // mask rows rowMin.. summed over the pixel columns
    int32_t* sumRow = nullptr;     // one row of sums, picture shrunk onto few pixels
    BrushTipRowSumFn rowSum = nullptr;
    const uint16_t* values = nullptr; // the mask, side x side
    const int32_t* runIndex = nullptr;
    const int32_t* runWeight = nullptr;
    int32_t columns = 0, sumStride = 0, y = 0, rowMin = 0, rowMax = -1, side = 0, runs = 1;
    bool rowsFirst = false;
    int32_t colMin = 0, colMax = -1;
};

// The pixels [first, last) that a box of `box` tenths from origin10 touches along one axis, clipped to
// 0..limit. The divisions truncate toward zero, as recorded strokes were drawn: a box starting
// less than a pixel left of 0 still starts at pixel 0. False when nothing is left.
bool PixelSpan(int32_t origin10, int32_t box, int32_t limit, int32_t& first, int32_t& last)
{
    const int32_t from = origin10 / kSub, to = (origin10 + box - 1) / kSub;
    if (from >= limit || to < 0)
        return false;
    first = from > 0 ? from : 0;
    last = (to < limit - 1 ? to : limit - 1) + 1;
    return first < last;
}

// The mask index of a rotated sample: rounded half away from the mask's centre.
inline int32_t RotatedIndex(double t, int32_t size10, int32_t n)
{
    const double e = (t / size10 + 0.5) * n;
    return e >= n / 2 ? int32_t(e + 0.5) : int32_t(e - 0.5);
}

inline int32_t Wrap(int64_t value, int32_t period)
{
    const int32_t r = int32_t(value % period);
    return r < 0 ? r + period : r;
}

} // namespace

void BrushTip::Stamp(KRPixel64* buffer, int32_t width, int32_t height, int32_t x, int32_t y, uint32_t colour,
                     uint32_t opacity, bool over, VMRect* dabRect, VMRect* strokeRect, BrushTipEffectSource* document,
                     BrushTipClearing* clearing)
{
    const int32_t n = maskSide;
    if (!buffer || !mask || n < 1)
        return;
    if (opacity > kBrushTipFull)
        opacity = kBrushTipFull;
    const int32_t left = x - n / 2, top = y - n / 2;
    const int32_t x0 = left > 0 ? left : 0, y0 = top > 0 ? top : 0;
    const int32_t x1 = left + n < width ? left + n : width, y1 = top + n < height ? top + n : height;
    if (x0 >= x1 || y0 >= y1)
        return;
    GrowRects(buffer, width, height, VMRect(x0, y0, x1, y1), dabRect, strokeRect, clearing);
    if (document && !document->PrepareEffectSource(x0, y0, x1 - 1, y1 - 1))
        return;
    int32_t* alpha = Scratch(x1 - x0);
    if (!alpha)
        return;
    for (int32_t py = y0; py < y1; py++) {
        const uint16_t* m = mask + int64_t(py - top) * n + (x0 - left);
        for (int32_t j = 0; j < x1 - x0; j++) {
            const uint32_t v = m[j];
            alpha[j] = v ? int32_t((v * opacity + kBrushTipAlphaRounding) / 65280u) : -1;
        }
        CompositeRow(buffer + int64_t(py) * width + x0, alpha, x1 - x0, x0, py, colour, over, document);
    }
}

void BrushTip::StampTransformed(KRPixel64* buffer, int32_t width, int32_t height, int32_t x10, int32_t y10,
                                int32_t size10, uint32_t colour, uint32_t opacity, int32_t angle, bool over,
                                VMRect* dabRect, VMRect* strokeRect, BrushTipEffectSource* document,
                                BrushTipClearing* clearing)
{
    const int32_t n = maskSide;
    if (!buffer || !mask || n < 1 || size10 < 1)
        return;
    if (opacity > kBrushTipFull)
        opacity = kBrushTipFull;

    const int32_t turn = angle % 360;
    double cosine = 1.0, sine = 0.0;
    int32_t box = size10;
    if (turn != 0) {
        const double radians = turn * kRadiansPerDegree;
        cosine = std::cos(radians);
        sine = std::sin(radians);
        box = int32_t((std::fabs(cosine) + std::fabs(sine)) * size10 + 0.5);
    }
    const BrushPicture tile = texture ? BrushPictureOf(texture) : BrushPicture();
    double tw = cosine, tv = sine;
    bool tileTransformed = turn != 0;
    if (tile.rows && textureScale != 0) {
        const double scale = textureScale < 1 ? (100 - textureScale) / 100.0 : 100.0 / (textureScale + 100);
        tw = scale * cosine;
        tv = scale * sine;
        tileTransformed = true;
    }

    const int32_t u = box / 2;
    const int32_t left10 = x10 - u, top10 = y10 - u;
    int32_t x0, x1, y0, y1;
    if (!PixelSpan(left10, box, width, x0, x1) || !PixelSpan(top10, box, height, y0, y1))
        return;
    GrowRects(buffer, width, height, VMRect(x0, y0, x1, y1), dabRect, strokeRect, clearing);
    if (document && !document->PrepareEffectSource(x0, y0, x1 - 1, y1 - 1))
        return;

    const int32_t columns = x1 - x0;
    const int64_t rowValues = 2 * int64_t(columns);
    const int64_t tables = turn == 0 ? PlainSampler::CountFor(columns, y1 - y0, n)
                                     : 4 * int64_t(columns) * kSub; // dx cos, dx sin as double pairs
    int32_t* block = Scratch(rowValues + tables);
    if (!block)
        return;
    int32_t* cover = block;
    int32_t* alpha = block + columns;

    PlainSampler plain;
    double* dxCos = nullptr;
    double* dxSin = nullptr;
    if (turn == 0) {
        plain.Build(block + rowValues, mask, n, size10, left10, top10, x0, x1, y0, y1, Kept());
    } else {
        dxCos = reinterpret_cast<double*>(block + rowValues);
        dxSin = dxCos + int64_t(columns) * kSub;
        for (int32_t j = 0; j < columns; j++)
            for (int32_t l = 0; l < kSub; l++) {
                const int32_t dx = (x0 + j) * kSub - left10 + l - u;
                dxCos[j * kSub + l] = dx * cosine;
                dxSin[j * kSub + l] = dx * sine;
            }
    }

    const BrushTipSmoothOverRowFn smoothOver = BrushTipSmoothOverRow();
    const BrushTipSmoothMaxRowFn smoothMax = BrushTipSmoothMaxRow();
    const KRPixel64 ink = KRPixel64FromColor(colour);
    for (int32_t i = y0; i < y1; i++) {
        if (turn == 0) {
            plain.Row(i, cover);
        } else {
            double dyCos[kSub], dySin[kSub];
            for (int32_t k = 0; k < kSub; k++) {
                const int32_t dy = i * kSub - top10 + k - u;
                dyCos[k] = dy * cosine;
                dySin[k] = dy * sine;
            }
            for (int32_t j = 0; j < columns; j++) {
                int32_t sum = 0;
                for (int32_t k = 0; k < kSub; k++)
                    for (int32_t l = 0; l < kSub; l++) {
                        const int32_t col = RotatedIndex(dxCos[j * kSub + l] + dySin[k], size10, n);
                        const int32_t row = RotatedIndex(dyCos[k] - dxSin[j * kSub + l], size10, n);
                        if (col >= 0 && col < n && row >= 0 && row < n)
                            sum += mask[int64_t(row) * n + col];
                    }
                cover[j] = sum;
            }
        }
        if (!tile.rows && smooth) {
            // The common smooth dab without texture: laid in one pass from the sums when it can be, else
            // through a branch-free alpha pass the compiler can widen.
            if (!document) {
                (over ? smoothOver : smoothMax)(buffer + int64_t(i) * width + x0, cover, columns, opacity, ink.r,
                                                ink.g, ink.b);
                continue;
            }
            for (int32_t j = 0; j < columns; j++)
                alpha[j] = BrushTipSmoothAlpha(cover[j], opacity);
            CompositeRow(buffer + int64_t(i) * width + x0, alpha, columns, x0, i, colour, over, document);
            continue;
        }
        for (int32_t j = 0; j < columns; j++) {
            uint32_t level = uint32_t(cover[j]) / 100u;
            if (!level) {
                alpha[j] = -1;
                continue;
            }
            if (tile.rows) {
                const int32_t px = x0 + j;
                if (tileTransformed) {
                    uint32_t ink = 0;
                    for (int32_t k = 0; k < kSub; k++) {
                        const double fy = i + k / 10.0;
                        for (int32_t l = 0; l < kSub; l++) {
                            const double fx = px + l / 10.0;
                            const int32_t tc = Wrap(int64_t(fx * tw + fy * tv), tile.width);
                            const int32_t tr = Wrap(int64_t(fy * tw - fx * tv), tile.height);
                            ink += 255u - tile.rows[int64_t(tr) * tile.stride + tc];
                        }
                    }
                    level = level * ink / 25500u;
                } else {
                    const uint32_t grey = tile.rows[int64_t(i % tile.height) * tile.stride + px % tile.width];
                    level = (255u - grey) * level / 255u;
                }
            }
            const uint32_t q = (opacity * level + kBrushTipAlphaRounding) / 65280u;
            alpha[j] = smooth ? int32_t(q) : (q ? int32_t(kBrushTipFull) : 0);
        }
        CompositeRow(buffer + int64_t(i) * width + x0, alpha, columns, x0, i, colour, over, document);
    }
}

void BrushTip::DrawPreviewFine(uint32_t* pixels, int32_t width, int32_t height, int32_t x10, int32_t y10,
                               int32_t size10)
{
    const int32_t n = maskSide;
    if (!pixels || !mask || n < 1 || size10 < 1)
        return;
    const int32_t left10 = x10 - size10 / 2, top10 = y10 - size10 / 2;
    int32_t x0, x1, y0, y1;
    if (!PixelSpan(left10, size10, width, x0, x1) || !PixelSpan(top10, size10, height, y0, y1))
        return;
    const int32_t columns = x1 - x0;
    int32_t* block = Scratch(columns + PlainSampler::CountFor(columns, y1 - y0, n));
    if (!block)
        return;
    int32_t* cover = block;
    PlainSampler plain;
    plain.Build(block + columns, mask, n, size10, left10, top10, x0, x1, y0, y1, nullptr);
    const BrushPicture tile = texture ? BrushPictureOf(texture) : BrushPicture();
    for (int32_t i = y0; i < y1; i++) {
        plain.Row(i, cover);
        uint32_t* out = pixels + int64_t(i) * width;
        for (int32_t j = 0; j < columns; j++) {
            uint32_t level = uint32_t(cover[j]) / 100u;
            if (!level)
                continue;
            const int32_t px = x0 + j;
            if (tile.rows) {
                const int32_t tc = Wrap(px - (width - tile.width) / 2, tile.width);
                const int32_t tr = Wrap(i - (height - tile.height) / 2, tile.height);
                level = (255u - tile.rows[int64_t(tr) * tile.stride + tc]) * level / 255u;
            }
            uint32_t alpha8 = (level * 255u + 127u) / 65280u;
            if (!smooth && alpha8)
                alpha8 = 255;
            if (alpha8)
                BrushTipPreviewInk(out[px], alpha8);
        }
    }
}
