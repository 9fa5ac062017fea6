// Shrink and expand of a soft selection: a distance field of the selection's border in the work
// plane, then each new byte as a weighted mean of the old bytes found at the right distance, so the
// soft border moves with the edge instead of being cut off or grown hard.
//
// The work plane holds one double per canvas pixel (row by row) and after them four i32 per column.
// Class values: border pixels hold g, interior ones g + their distance to the nearest border pixel,
// outside ones -Far (expand: g minus their distance when the border is near).
//
// The distances are exact Euclidean ones, found in linear time: the distance to the nearest border
// pixel in the same column (two sweeps over the rows), then along each row the lower envelope of the
// parabolas those column distances give.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/SelectionWindowWeigh.h"

namespace {

// The diagonal of a 16384-pixel square, beyond any distance on a canvas.
const double kFar = std::sqrt(536870912.0);

// A column distance standing for no border pixel in the column: twice a canvas side, so that its
// square plus any squared row offset stays within an i32.
constexpr int32_t kNoBorder = 32768;

// One column's record, 16 bytes: a running count during the column sweeps, then the row's envelope
// (squared column distance, the parabola taken at this place and where its reach starts).
struct ColumnRecord {
    int32_t f, v;
    double z;
};
static_assert(sizeof(ColumnRecord) == 16, "four i32 per column");

struct Field {
    double* d;
    ColumnRecord* records;
    int width;
    VMRect area; // right and bottom exclusive
    double g;
    double& At(int x, int y) const { return d[static_cast<size_t>(y) * width + x]; }
};

// Border: selected, inside the bounds, and not (strictly inside the bounds with four selected
// neighbours). Each pixel first gets its distance to the nearest border pixel above in its column
// (kNoBorder when there is none), then the nearer of that and the one below, squared.
void SetColumnDistances(const Field& f, const uint8_t* mask, const VMRect& b)
{
    const VMRect& a = f.area;
    for (int x = a.left; x < a.right; x++)
        f.records[x].f = kNoBorder;
    for (int y = a.top; y < a.bottom; y++) {
        const uint8_t* row = mask + static_cast<size_t>(y) * f.width;
        double* out = &f.At(0, y);
        const bool rowInside = y >= b.top && y <= b.bottom;
        const bool rowInner = y > b.top && y < b.bottom;
        for (int x = a.left; x < a.right; x++) {
            int32_t& run = f.records[x].f;
            const uint8_t* m = row + x;
            bool border = false;
            if (*m && rowInside && x >= b.left && x <= b.right) {
                border = !(rowInner && x > b.left && x < b.right && m[-1] && m[1] && m[-f.width] && m[f.width]);
            }
            run = border ? 0 : std::min(run + 1, kNoBorder);
            out[x] = run;
        }
    }
    for (int x = a.left; x < a.right; x++)
        f.records[x].f = kNoBorder;
    for (int y = a.bottom - 1; y >= a.top; y--) {
        double* out = &f.At(0, y);
        for (int x = a.left; x < a.right; x++) {
            int32_t& run = f.records[x].f;
            const int32_t up = static_cast<int32_t>(out[x]);
            run = up == 0 ? 0 : std::min(run + 1, kNoBorder);
            const int32_t v = std::min(up, run);
            out[x] = static_cast<double>(v) * v;
        }
    }
}

// The squared distance of each pixel of row y to the nearest border pixel (the row holds squared
// column distances on entry), turned into its class value. Selected pixels that are not border are
// interior; expand gives outside pixels closer than reach (squared) g minus their distance.
void SetRowValues(const Field& f, int y, const uint8_t* mask, const VMRect& b, bool expand, int64_t reach)
{
    const VMRect& a = f.area;
    const int n = a.GetWidth();
    double* row = &f.At(a.left, y);
    ColumnRecord* r = f.records + a.left;
    for (int i = 0; i < n; i++)
        r[i].f = static_cast<int32_t>(row[i]);
    // Lower envelope of the parabolas (q - i)² + f(i): r[k].v is the k-th parabola kept, r[k].z where
    // its reach starts.
    int k = 0;
    r[0].v = 0;
    r[0].z = -1e300;
    for (int q = 1; q < n; q++) {
        const double fq = static_cast<double>(r[q].f) + static_cast<double>(q) * q;
        double s;
        for (;;) {
            const int p = r[k].v;
            s = (fq - (static_cast<double>(r[p].f) + static_cast<double>(p) * p)) / (2.0 * (q - p));
            if (k == 0 || s > r[k].z)
                break;
            k--;
        }
        k++;
        r[k].v = q;
        r[k].z = s;
    }
    const int top = k;
    const uint8_t* m = mask + static_cast<size_t>(y) * f.width + a.left;
    const bool rowInside = y >= b.top && y <= b.bottom;
    k = 0;
    for (int q = 0; q < n; q++) {
        while (k < top && r[k + 1].z < q)
            k++;
        const int p = r[k].v;
        const int64_t squared = static_cast<int64_t>(q - p) * (q - p) + r[p].f;
        double value = -kFar;
        if (squared == 0)
            value = f.g;
        else if (m[q] && rowInside && a.left + q >= b.left && a.left + q <= b.right)
            value = f.g + std::sqrt(static_cast<double>(squared));
        else if (expand && squared < reach)
            value = f.g - std::sqrt(static_cast<double>(squared));
        row[q] = value;
    }
}

// The class values over the area.
void SetDistances(const Field& f, const uint8_t* mask, const VMRect& b, bool expand, int amount)
{
    if (f.area.GetWidth() <= 0 || f.area.GetHeight() <= 0)
        return;
    SetColumnDistances(f, mask, b);
    const int64_t reach = static_cast<int64_t>(amount + 1) * (amount + 1);
    for (int y = f.area.top; y < f.area.bottom; y++)
        SetRowValues(f, y, mask, b, expand, reach);
}

// The window's offsets row by row (the order the sums are taken in), with squared distance in
// (minSquared, (a + 1)²).
void BuildWindow(KRArray<WindowOffset>& window, int a, int minSquared)
{
    const int outer = (a + 1) * (a + 1);
    const double ringWidth = static_cast<double>(outer - a * a);
    for (int dy = -a; dy <= a; dy++) {
        for (int dx = -a; dx <= a; dx++) {
            const int i = dx * dx + dy * dy;
            if (i <= minSquared || i >= outer)
                continue;
            window.Add(WindowOffset{dx, dy, i, i <= a * a ? 1.0 : (outer - i) / ringWidth});
        }
    }
}

// Counts of soft bytes (neither 0 nor 255) in the window's square around a pixel, kept per column
// over the window's rows and summed along the row, so that a square of hard bytes is found in
// constant time; the new byte there is 255 or 0 without taking the mean.
class SoftSquare {
public:
    SoftSquare(const uint8_t* mask, int width, const VMRect& area, int a, int32_t* columns)
        : mask(mask), width(width), area(area), a(a), columns(columns)
    {
        std::memset(columns + area.left, 0, sizeof(int32_t) * std::max(area.GetWidth(), 0));
        for (int y = area.top; y < std::min(area.bottom, area.top + a); y++)
            AddRow(y, 1);
    }
    // Moves the column counts to the window rows of row y; rows are taken top to bottom.
    void StartRow(int y)
    {
        if (y + a < area.bottom)
            AddRow(y + a, 1);
        if (y - a - 1 >= area.top)
            AddRow(y - a - 1, -1);
        rowSum = 0;
        for (int x = area.left; x < std::min(area.right, area.left + a); x++)
            rowSum += columns[x];
    }
    // Soft bytes in the square of x; pixels are taken left to right.
    int Next(int x)
    {
        if (x + a < area.right)
            rowSum += columns[x + a];
        if (x - a - 1 >= area.left)
            rowSum -= columns[x - a - 1];
        return rowSum;
    }

private:
    void AddRow(int y, int sign)
    {
        const uint8_t* row = mask + static_cast<size_t>(y) * width;
        for (int x = area.left; x < area.right; x++)
            columns[x] += (row[x] != 0 && row[x] != 255) ? sign : 0;
    }
    const uint8_t* mask;
    int width;
    VMRect area;
    int a;
    int32_t* columns;
    int rowSum = 0;
};

// The field over the area with every pixel's class value set and the work mask cleared there.
Field PrepareField(uint8_t* workPlane, int planeSize, int width, const VMRect& area, int amount, bool expand,
                   uint8_t* mask, const VMRect& bounds)
{
    Field f{reinterpret_cast<double*>(workPlane),
            reinterpret_cast<ColumnRecord*>(workPlane + static_cast<size_t>(planeSize) * sizeof(double)), width, area,
            expand ? amount + 1.0 : amount - 1.0};
    uint8_t* work = mask + planeSize;
    for (int y = area.top; y < area.bottom; y++)
        std::memset(work + static_cast<size_t>(y) * width + area.left, 0, area.GetWidth());
    SetDistances(f, mask, bounds, expand, amount);
    return f;
}

// The new bytes: for every pixel that keeps or gains a value, the weighted mean of the old bytes at
// the right distance in its window. Shrink takes pixels whose value lies in [D - a - 0.5, D - a + 1),
// weighed by the ring; expand takes border and interior pixels below V + a + 1, weighed by the ring
// and by how far inside they lie.
template <bool Expand>
void WeighWindows(const Field& f, const uint8_t* mask, uint8_t* work, int a)
{
    const VMRect& area = f.area;
    const int width = f.width;
    // A distance to the border changes by at most the step taken, so a pixel q whose value lies in
    // [D - a - 0.5, D - a + 1) is more than a - 1 away from p: in shrink the inner disc never counts.
    KRArray<WindowOffset> window;
    BuildWindow(window, a, Expand ? -1 : (a - 1) * (a - 1));
    const int count = window.GetCount();
    // The column records are done with: their room keeps the soft-byte counts.
    SoftSquare soft(mask, width, area, a, reinterpret_cast<int32_t*>(f.records));
    const WindowField field{f.d, f.width, f.g};
    const WeighFourFn weighFour = ChosenWeighFour();
    // Where the last search among hard bytes found its sample; the next pixel's is mostly close by.
    int start = 0;
    for (int y = area.top; y < area.bottom; y++) {
        soft.StartRow(y);
        const bool rowsInside = y - a >= area.top && y + a < area.bottom;
        // The means of four pixels from batchX on, taken together when the first of them needed one.
        uint8_t batch[4];
        int batchX = area.left - 8;
        for (int x = area.left; x < area.right; x++) {
            const int softCount = soft.Next(x);
            const double V = f.At(x, y);
            if (Expand ? V < 1e-6 : V <= f.g)
                continue;
            const double low = Expand ? f.g : V - a - 0.5;
            const double high = Expand ? V + a + 1 : V - a + 1;
            // In shrink no sample lies below high when high is at most the border's value: the byte
            // stays 0.
            if (!Expand && high <= f.g)
                continue;
            uint8_t& out = work[static_cast<size_t>(y) * width + x];
            const bool inside = rowsInside && x - a >= area.left && x + a < area.right;
            if (softCount == 0) {
                // Among hard bytes every sample that counts is 255: one is enough. In expand one
                // always counts: the pixel itself when selected, else its nearest border pixel,
                // which lies in the window since its distance is below a + 1.
                if (Expand) {
                    out = 255;
                    continue;
                }
                for (int j = 0; j < count; j++) {
                    const int i = start + j < count ? start + j : start + j - count;
                    const WindowOffset& o = window[i];
                    const int qx = x + o.dx, qy = y + o.dy;
                    if (!inside && (qx < area.left || qx >= area.right || qy < area.top || qy >= area.bottom))
                        continue;
                    const double J = f.At(qx, qy);
                    if (J >= low && J < high) {
                        out = 255;
                        start = i;
                        break;
                    }
                }
                continue;
            }
            if (inside && x + 3 + a < area.right) {
                if (x >= batchX + 4) {
                    weighFour(field, mask, x, y, a, &window[0], count, Expand, batch);
                    batchX = x;
                }
                out = batch[x - batchX];
                continue;
            }
            double value = 0.0, weight = 0.0;
            for (int i = 0; i < count; i++) {
                const WindowOffset& o = window[i];
                const int qx = x + o.dx, qy = y + o.dy;
                if (!inside && (qx < area.left || qx >= area.right || qy < area.top || qy >= area.bottom))
                    continue;
                const double J = f.At(qx, qy);
                if (J < low || J >= high)
                    continue;
                double w = o.ring;
                if (Expand && J < V + a)
                    w = ((J - a) / V) * ((J - a) / V) * o.ring;
                value += mask[static_cast<size_t>(qy) * width + qx] * w;
                weight += w;
            }
            out = WeightedMean(value, weight);
        }
    }
}

// Two pixels to an SSE2 vector.
template <bool Expand>
void WeighFourLanes(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                    int count, uint8_t out[4])
{
    const double* d = f.d + static_cast<size_t>(y) * f.width + x;
    const __m128d amount = _mm_set1_pd(a);
    const __m128d V[2] = {_mm_loadu_pd(d), _mm_loadu_pd(d + 2)};
    __m128d low[2], high[2], within[2];
    for (int h = 0; h < 2; h++) {
        if (Expand) {
            low[h] = _mm_set1_pd(f.g);
            within[h] = _mm_add_pd(V[h], amount);
            high[h] = _mm_add_pd(within[h], _mm_set1_pd(1.0));
        } else {
            const __m128d shifted = _mm_sub_pd(V[h], amount);
            low[h] = _mm_sub_pd(shifted, _mm_set1_pd(0.5));
            high[h] = _mm_add_pd(shifted, _mm_set1_pd(1.0));
        }
    }
    __m128d value[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    __m128d weight[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < count; i++) {
        const WindowOffset& o = window[i];
        const size_t q = static_cast<size_t>(y + o.dy) * f.width + x + o.dx;
        const __m128d J[2] = {_mm_loadu_pd(f.d + q), _mm_loadu_pd(f.d + q + 2)};
        __m128d counts[2];
        for (int h = 0; h < 2; h++)
            counts[h] = _mm_and_pd(_mm_cmpge_pd(J[h], low[h]), _mm_cmplt_pd(J[h], high[h]));
        // A sample no lane takes adds nothing anywhere.
        if (_mm_movemask_pd(_mm_or_pd(counts[0], counts[1])) == 0)
            continue;
        int32_t bytes;
        std::memcpy(&bytes, mask + q, 4);
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
        const __m128d m[2] = {_mm_cvtepi32_pd(wide), _mm_cvtepi32_pd(_mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 2, 3, 2)))};
        const __m128d ring = _mm_set1_pd(o.ring);
        for (int h = 0; h < 2; h++) {
            __m128d w = ring;
            if (Expand) {
                const __m128d t = _mm_div_pd(_mm_sub_pd(J[h], amount), V[h]);
                const __m128d inner = _mm_cmplt_pd(J[h], within[h]);
                w = _mm_or_pd(_mm_and_pd(inner, _mm_mul_pd(_mm_mul_pd(t, t), ring)), _mm_andnot_pd(inner, ring));
            }
            w = _mm_and_pd(counts[h], w);
            value[h] = _mm_add_pd(value[h], _mm_mul_pd(m[h], w));
            weight[h] = _mm_add_pd(weight[h], w);
        }
    }
    double values[4], weights[4];
    _mm_storeu_pd(values, value[0]);
    _mm_storeu_pd(values + 2, value[1]);
    _mm_storeu_pd(weights, weight[0]);
    _mm_storeu_pd(weights + 2, weight[1]);
    for (int lane = 0; lane < 4; lane++)
        out[lane] = WeightedMean(values[lane], weights[lane]);
}

} // namespace

void WeighFourSSE2(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                   int count, bool expand, uint8_t out[4])
{
    if (expand)
        WeighFourLanes<true>(f, mask, x, y, a, window, count, out);
    else
        WeighFourLanes<false>(f, mask, x, y, a, window, count, out);
}

bool WeighFourHasAVX2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

WeighFourFn ChosenWeighFour()
{
    static const WeighFourFn chosen = WeighFourHasAVX2() ? WeighFourAVX2 : WeighFourSSE2;
    return chosen;
}

int DocumentWindow::ShrinkSelectionMask(int a)
{
    if (!selectionMask || !workPlane || selectedCount <= 0 || a < 1)
        return 0;
    const VMRect& b = selectionBounds;
    const VMRect area(b.left, b.top, b.right + 1, b.bottom + 1);
    const Field f = PrepareField(workPlane, maskPlaneSize, width, area, a, false, selectionMask, b);
    WeighWindows<false>(f, selectionMask, selectionMask + maskPlaneSize, a);
    return ApplyWorkMask(area, 0, 0, nullptr);
}

int DocumentWindow::ExpandSelectionMask(int a)
{
    if (!selectionMask || !workPlane || selectedCount <= 0 || a < 1)
        return 0;
    const VMRect& b = selectionBounds;
    const VMRect area(std::max(b.left - a, 0), std::max(b.top - a, 0), std::min(b.right + 1 + a, width),
                      std::min(b.bottom + 1 + a, height));
    const Field f = PrepareField(workPlane, maskPlaneSize, width, area, a, true, selectionMask, b);
    WeighWindows<true>(f, selectionMask, selectionMask + maskPlaneSize, a);
    return ApplyWorkMask(area, 0, 0, nullptr);
}
