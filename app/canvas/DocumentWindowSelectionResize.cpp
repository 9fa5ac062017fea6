// Shrink and expand of a soft selection: a distance field of the selection's border in the work
// plane, then each new byte as a weighted mean of the old bytes found at the right distance, so the
// soft border moves with the edge instead of being cut off or grown hard.
//
// The work plane holds one double per canvas pixel (row by row) and after them four i32 per column.
// Class values: border pixels hold g, interior ones g + their distance to the nearest border pixel,
// outside ones -Far (expand: g minus their distance when the border is near).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

namespace {

// The diagonal of a 16384-pixel square, beyond any distance on a canvas.
const double kFar = std::sqrt(536870912.0);

// A mean of equal bytes must give that byte back: the quotient of two rounded sums can fall a hair
// short of it, which truncation would turn into one less.
constexpr double kMeanSlack = 1e-7;

struct ColumnRuns {
    int32_t left, up, right, down;
};

struct Field {
    double* d;
    ColumnRuns* runs;
    int width;
    VMRect area; // right and bottom exclusive
    double g;
    double& At(int x, int y) const { return d[static_cast<size_t>(y) * width + x]; }
};

// Border: selected, inside the bounds, and not (strictly inside the bounds with four selected
// neighbours). Interior: selected, inside the bounds, not border.
void Classify(const Field& f, const uint8_t* mask, const VMRect& b)
{
    for (int y = f.area.top; y < f.area.bottom; y++) {
        for (int x = f.area.left; x < f.area.right; x++) {
            const uint8_t* m = mask + static_cast<size_t>(y) * f.width + x;
            double v = -kFar;
            if (*m && x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) {
                const bool inner = x > b.left && x < b.right && y > b.top && y < b.bottom && m[-1] && m[1] &&
                                   m[-f.width] && m[f.width];
                v = inner ? kFar : f.g;
            }
            f.At(x, y) = v;
        }
    }
}

// Steps from (x, y) to the nearest border pixel in one direction; walking off the area counts the
// step beyond its edge.
int RunToBorder(const Field& f, int x, int y, int dx, int dy)
{
    int n = 1;
    for (x += dx, y += dy; x >= f.area.left && x < f.area.right && y >= f.area.top && y < f.area.bottom;
         x += dx, y += dy, n++) {
        if (f.At(x, y) == f.g)
            break;
    }
    return n;
}

// The run lengths of row y (first visit): nearest border pixel left, right, up and down, reusing the
// runs of the pixel to the left and of the pixel above whenever those are interior too.
void FillRuns(const Field& f, int y)
{
    const VMRect& a = f.area;
    for (int x = a.left; x < a.right; x++) {
        ColumnRuns& r = f.runs[x];
        if (f.At(x, y) <= f.g) {
            r = ColumnRuns{0, 0, 0, 0};
            continue;
        }
        ColumnRuns n;
        const ColumnRuns* leftRuns = x > a.left ? &f.runs[x - 1] : nullptr;
        if (leftRuns && leftRuns->left != 0) {
            n.left = leftRuns->left + 1;
            n.right = leftRuns->right - 1;
        } else {
            n.left = RunToBorder(f, x, y, -1, 0);
            n.right = RunToBorder(f, x, y, 1, 0);
        }
        // The record still holds the row above while this row is being filled.
        if (y > a.top && r.left != 0) {
            n.up = r.up + 1;
            n.down = r.down - 1;
        } else {
            n.up = RunToBorder(f, x, y, 0, -1);
            n.down = RunToBorder(f, x, y, 0, 1);
        }
        r = n;
    }
}

// Second visit of row y: the squared distance to the nearest border pixel is found among the
// columns of the row's run, each with its own vertical run.
void SetInteriorDistances(const Field& f, int y)
{
    for (int x = f.area.left; x < f.area.right; x++) {
        const ColumnRuns& r = f.runs[x];
        if (r.left == 0)
            continue;
        const int s = std::min(std::min(r.left, r.right), std::min(r.up, r.down));
        int64_t best = static_cast<int64_t>(s) * s;
        for (int l = 1 - s; l < s; l++) {
            const ColumnRuns& o = f.runs[x + l];
            const int64_t v = std::min(o.up, o.down);
            best = std::min(best, static_cast<int64_t>(l) * l + v * v);
        }
        const double value = f.g + std::sqrt(static_cast<double>(best));
        if (value < f.At(x, y))
            f.At(x, y) = value;
    }
}

// One sample offset of the weighted window: its squared distance and its ring weight.
struct WindowOffset {
    int dx, dy, squared;
    double ring;
};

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

uint8_t WeightedMean(double value, double weight)
{
    if (weight <= 1e-6)
        return 0;
    return static_cast<uint8_t>(std::min(value / weight + kMeanSlack, 255.0));
}

// The field over the area with every pixel classified, the work mask cleared there and the column
// records zeroed.
Field PrepareField(uint8_t* workPlane, int planeSize, int width, const VMRect& area, double g, uint8_t* mask,
                   const VMRect& bounds)
{
    Field f{reinterpret_cast<double*>(workPlane),
            reinterpret_cast<ColumnRuns*>(workPlane + static_cast<size_t>(planeSize) * sizeof(double)), width, area, g};
    uint8_t* work = mask + planeSize;
    for (int y = area.top; y < area.bottom; y++)
        std::memset(work + static_cast<size_t>(y) * width + area.left, 0, area.GetWidth());
    Classify(f, mask, bounds);
    std::memset(f.runs + area.left, 0, sizeof(ColumnRuns) * area.GetWidth());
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
    // The column records are done with: their room keeps the soft-byte counts.
    SoftSquare soft(mask, width, area, a, reinterpret_cast<int32_t*>(f.runs));
    for (int y = area.top; y < area.bottom; y++) {
        soft.StartRow(y);
        for (int x = area.left; x < area.right; x++) {
            const int softCount = soft.Next(x);
            const double V = f.At(x, y);
            if (Expand ? V < 1e-6 : V <= f.g)
                continue;
            const double low = Expand ? f.g : V - a - 0.5;
            const double high = Expand ? V + a + 1 : V - a + 1;
            double value = 0.0, weight = 0.0;
            bool found = false;
            for (int i = 0; i < window.GetCount(); i++) {
                const WindowOffset& o = window[i];
                const int qx = x + o.dx, qy = y + o.dy;
                if (qx < area.left || qx >= area.right || qy < area.top || qy >= area.bottom)
                    continue;
                const double J = f.At(qx, qy);
                if (J < low || J >= high)
                    continue;
                // Among hard bytes every sample that counts is 255: one is enough.
                if (softCount == 0) {
                    found = true;
                    break;
                }
                double w = o.ring;
                if (Expand && J < V + a)
                    w = ((J - a) / V) * ((J - a) / V) * o.ring;
                value += mask[static_cast<size_t>(qy) * width + qx] * w;
                weight += w;
            }
            work[static_cast<size_t>(y) * width + x] = softCount == 0 ? (found ? 255 : 0) : WeightedMean(value, weight);
        }
    }
}

} // namespace

int DocumentWindow::ShrinkSelectionMask(int a)
{
    if (!selectionMask || !workPlane || selectedCount <= 0 || a < 1)
        return 0;
    const VMRect& b = selectionBounds;
    const VMRect area(b.left, b.top, b.right + 1, b.bottom + 1);
    const Field f = PrepareField(workPlane, maskPlaneSize, width, area, a - 1.0, selectionMask, b);
    for (int y = area.top; y < area.bottom; y++) {
        FillRuns(f, y);
        SetInteriorDistances(f, y);
    }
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
    const Field f = PrepareField(workPlane, maskPlaneSize, width, area, a + 1.0, selectionMask, b);
    // Every offset a border pixel spreads to, with its length; the larger value wins, so the order
    // of the spreading does not matter.
    KRArray<WindowOffset> spread;
    BuildWindow(spread, a, 0);
    KRArray<double> lengths;
    for (int i = 0; i < spread.GetCount(); i++)
        lengths.Add(std::sqrt(static_cast<double>(spread[i].squared)));
    for (int y = area.top; y < area.bottom; y++) {
        FillRuns(f, y);
        for (int x = area.left; x < area.right; x++) {
            if (f.At(x, y) != f.g)
                continue;
            for (int i = 0; i < spread.GetCount(); i++) {
                const int qx = x + spread[i].dx, qy = y + spread[i].dy;
                if (qx < area.left || qx >= area.right || qy < area.top || qy >= area.bottom)
                    continue;
                double& q = f.At(qx, qy);
                const double v = f.g - lengths[i];
                if (q < f.g && v > q)
                    q = v;
            }
        }
        SetInteriorDistances(f, y);
    }
    WeighWindows<true>(f, selectionMask, selectionMask + maskPlaneSize, a);
    return ApplyWorkMask(area, 0, 0, nullptr);
}
