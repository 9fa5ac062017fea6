// The freehand fit: a pointer trace becomes work points (the midpoints of its samples, its ends kept),
// its curvature maxima become corner candidates weighted by how far each one dominates its
// neighbours, and cubic segments are fitted first to the whole run, then split at the strongest
// corners, then split by position until every piece fits or is a single straight step. Each segment
// gets the pressure profile of the samples it covers when the pressure varied along it.
#include "app/paths/PathFit.h"

#include <cmath>

#include "app/canvas/TabletStatus.h"
#include "app/document/BrushPressObject.h"
#include "foundation/value/KRBezier.h"

namespace {

constexpr int kMinSamples = 6;
// Shorter traces are a click; the bound is the single-precision 0.0001.
constexpr float kMinTraceLength = 0.0001f;
constexpr double kStepEpsilon = 1e-6;
constexpr double kCurvatureThreshold = 1e-6;
constexpr double kFitTolerance = 1.0;
// A third, as the single-precision value it was once stored as.
constexpr double kStraightHandle = 0.33333298563957214;
// Below this index distance the subdivision takes the longer end step off instead of halving.
constexpr int kHalvingSpan = 8;
constexpr double kPressureTolerance = 0.0025;
constexpr float kFullPressure = 0.9999f;

double Distance(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    const double d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    return d < kStepEpsilon ? 0.0 : d;
}

// The work of one fit: work points, their arc parameters and pressures, and the records.
struct FitWork {
    KRArray<KRVector2Dbl> p;
    KRArray<double> a;
    KRArray<double> w;
    KRArray<KRBezierCreateSegmentDbl> records;
    KRArray<int> reaches; // scratch of the corner search
};

// Fits the cubic to work points [first .. last] and gives the handles to the records of both ends;
// false when the fit fails (fewer than four points, or not within the tolerance).
bool FitSpan(FitWork& work, int from, int to)
{
    KRBezierCreateSegmentDbl& start = work.records[from];
    KRBezierCreateSegmentDbl& end = work.records[to];
    KRBezier2Dbl curve{};
    const int count = end.index - start.index + 1;
    if (KRFitBezier(&curve, count, work.p.GetData() + start.index, nullptr, kFitTolerance) != 1)
        return false;
    start.out = curve.p[1];
    start.outSet = 1;
    end.in = curve.p[2];
    end.inSet = 1;
    return true;
}

int NextFixed(const FitWork& work, int from)
{
    const int n = work.records.GetCount();
    for (int i = from + 1; i < n; i++) {
        if (work.records[i].fixed)
            return i;
    }
    return -1;
}

// The strongest unfixed record strictly between records a and b: the greatest weight, then the one
// farther from the nearer end of the span, then the earlier one; -1 when there is none.
int ChooseCorner(const FitWork& work, int a, int b)
{
    const int first = work.records[a].index;
    const int last = work.records[b].index;
    int best = -1;
    int bestWeight = 0;
    int bestDepth = 0;
    for (int i = a + 1; i < b; i++) {
        const KRBezierCreateSegmentDbl& r = work.records[i];
        if (r.fixed)
            continue;
        const int toStart = r.index - first;
        const int toEnd = last - r.index;
        const int depth = toStart < toEnd ? toStart : toEnd;
        if (best < 0 || r.weight > bestWeight || (r.weight == bestWeight && depth > bestDepth)) {
            best = i;
            bestWeight = r.weight;
            bestDepth = depth;
        }
    }
    return best;
}

// Passes over the open spans (from a fixed record without its out-handle to the next fixed record)
// until one has no failed fit. split(a, b, failed) works on one span and answers the record the walk
// goes on from, or -1 to stop (memory refused): false then.
template <class Split> bool WalkOpenSpans(FitWork& work, Split split)
{
    bool failed = true;
    while (failed) {
        failed = false;
        int a = 0;
        for (;;) {
            const int b = NextFixed(work, a);
            if (b < 0)
                break;
            if (work.records[a].outSet) {
                a = b;
                continue;
            }
            a = split(a, b, failed);
            if (a < 0)
                return false;
        }
    }
    return true;
}

// Splits the open spans at their strongest corners. Spans are independent of each other, so a span
// split again within the pass that found its failure gives the same records as one split in the
// next pass. A span without candidates waits for the subdivision.
void FitAtCorners(FitWork& work)
{
    WalkOpenSpans(work, [&work](int a, int b, bool& failed) {
        const int corner = ChooseCorner(work, a, b);
        if (corner < 0)
            return b;
        work.records[corner].fixed = 1;
        if (!FitSpan(work, a, corner))
            failed = true;
        if (!FitSpan(work, corner, b))
            failed = true;
        return corner;
    });
}

// Splits the spans that are still open by position: single steps become straight thirds, longer
// spans are halved, short ones lose their longer end step. False when a record cannot be inserted.
bool FitBySubdivision(FitWork& work)
{
    return WalkOpenSpans(work, [&work](int a, int b, bool& failed) {
        const int ia = work.records[a].index;
        const int ib = work.records[b].index;
        const KRVector2Dbl pa = work.p[ia];
        const KRVector2Dbl pb = work.p[ib];
        if (ib - ia == 1) {
            const double dx = pb.x - pa.x, dy = pb.y - pa.y;
            work.records[a].out = {pa.x + dx * kStraightHandle, pa.y + dy * kStraightHandle};
            work.records[a].outSet = 1;
            work.records[b].in = {pb.x - dx * kStraightHandle, pb.y - dy * kStraightHandle};
            work.records[b].inSet = 1;
            return b;
        }
        int split;
        if (ib - ia >= kHalvingSpan)
            split = (ia + ib) / 2;
        else
            split = Distance(work.p[ia + 1], pa) >= Distance(work.p[ib - 1], pb) ? ia + 1 : ib - 1;
        KRBezierCreateSegmentDbl record;
        record.index = split;
        record.fixed = 1;
        if (work.records.InsertAt(b, record) < 0)
            return -1;
        if (!FitSpan(work, a, b))
            failed = true;
        if (!FitSpan(work, b, b + 1))
            failed = true;
        return b;
    });
}

// The pressure profile of the work points [i .. j], or null when the pressure stays full along them
// (or memory runs out: the segment then draws at full pressure).
BrushPressObject* MakeProfile(const FitWork& work, const KRArray<KRVector2Dbl>& pairs, int i, int j)
{
    KRArray<int> kept;
    if (kept.InsertSorted(i) < 0 || kept.InsertSorted(j) < 0)
        return nullptr;
    KRSimplifyPolyline(&kept, i, j, pairs.GetData(), kPressureTolerance);
    const int n = kept.GetCount();
    bool varies = false;
    for (int k = 0; k < n && !varies; k++)
        varies = float(work.w[kept[k]]) < kFullPressure;
    if (!varies)
        return nullptr;
    auto* profile = new BrushPressObject(n);
    if (profile->GetCount() != n) {
        delete profile;
        return nullptr;
    }
    const double span = work.a[j] - work.a[i];
    for (int k = 0; k < n; k++) {
        const int p = kept[k];
        double position;
        if (k == 0)
            position = 0.0;
        else if (k == n - 1)
            position = 1.0;
        else
            position = span == 0.0 ? 0.0 : (work.a[p] - work.a[i]) / span;
        profile->points[k] = BrushPressData(float(position), float(work.w[p]));
    }
    return profile;
}

} // namespace

bool ComputeTraceCurvature(const KRVector2Dbl* points, int count, KRArray<double>& c)
{
    const int n = count - 2;
    if (!c.SetSize(n > 0 ? n : 0))
        return false;
    for (int k = 0; k < n; k++)
        c[k] = KRGetCurvature(points[k], points[k + 1], points[k + 2], kCurvatureThreshold);
    return true;
}

// A maximum is where the scan turns from rising to falling (equal values keep the direction). Its
// weight is the smaller of its two reaches: to the left the run of values below it (c[0] not
// counted), to the right the run of values not above it. One pass with a stack of pending maxima
// gives both: a value leaves the stack when a higher one comes (its right reach ends there), and the
// value left on top is the nearest one to the left at least as high (a top at c[0] counts every
// value down to c[1], as no top does).
bool FindCurvatureCorners(const double* c, int count, KRArray<KRBezierCreateSegmentDbl>& corners,
                          KRArray<int>& scratch)
{
    if (count < 3)
        return true;
    // Every entry is written before it is read, so kept memory needs no clearing.
    if (scratch.GetCount() < 4 * count && !scratch.SetSize(4 * count))
        return false;
    int* stack = scratch.GetData();
    int* left = stack + count;
    int* right = left + count;
    int* maxima = right + count;
    int found = 0;
    int state = 0; // 1 rising, -1 falling
    int top = 0;
    for (int k = 0; k < count; k++) {
        const double value = c[k];
        if (k > 0) {
            // Without branches: the directions of a noisy trace change unpredictably.
            const double previous = c[k - 1];
            const bool rising = previous < value;
            const bool falling = previous > value;
            maxima[found] = k - 1;
            found += int(falling && state == 1);
            state = rising ? 1 : falling ? -1 : state;
        }
        while (top > 0 && c[stack[top - 1]] < value) {
            const int j = stack[--top];
            right[j] = k - 1 - j;
        }
        left[k] = top > 0 ? k - 1 - stack[top - 1] : k - 1;
        stack[top++] = k;
    }
    while (top > 0) {
        const int j = stack[--top];
        right[j] = count - 1 - j;
    }
    const int base = corners.GetCount();
    if (!corners.SetSize(base + found))
        return false;
    for (int i = 0; i < found; i++) {
        const int k = maxima[i];
        KRBezierCreateSegmentDbl& record = corners[base + i];
        record.index = k + 1;
        record.weight = left[k] < right[k] ? left[k] : right[k];
    }
    return true;
}

int FitFreehandTrace(const TabletStatus* samples, int count, KRArray<PathCPData>& points)
{
    if (!samples || count < kMinSamples)
        return -1;
    FitWork work;
    const int m = count;
    if (!work.p.SetSize(m + 1) || !work.a.SetSize(m + 1) || !work.w.SetSize(m + 1))
        return 2;
    work.p[0] = {samples[0].x, samples[0].y};
    work.w[0] = samples[0].pressure;
    for (int k = 1; k < m; k++) {
        work.p[k] = {(double(samples[k - 1].x) + samples[k].x) / 2.0, (double(samples[k - 1].y) + samples[k].y) / 2.0};
        work.w[k] = (double(samples[k - 1].pressure) + samples[k].pressure) / 2.0;
    }
    work.p[m] = {samples[m - 1].x, samples[m - 1].y};
    work.w[m] = samples[m - 1].pressure;
    double total = 0.0;
    work.a[0] = 0.0;
    for (int k = 1; k <= m; k++) {
        total += Distance(work.p[k - 1], work.p[k]);
        work.a[k] = total;
    }
    if (total < double(kMinTraceLength))
        return -1;
    for (int k = 1; k < m; k++)
        work.a[k] /= total;
    work.a[m] = 1.0;

    KRArray<double> c;
    if (!ComputeTraceCurvature(work.p.GetData(), m + 1, c))
        return 2;
    KRBezierCreateSegmentDbl first;
    first.index = 0;
    first.fixed = 1;
    if (work.records.Add(first) < 0 || !FindCurvatureCorners(c.GetData(), c.GetCount(), work.records, work.reaches))
        return 2;
    KRBezierCreateSegmentDbl last;
    last.index = m;
    last.fixed = 1;
    if (work.records.Add(last) < 0)
        return 2;

    if (!FitSpan(work, 0, work.records.GetCount() - 1)) {
        FitAtCorners(work);
        if (!FitBySubdivision(work))
            return 2;
    }

    KRArray<KRVector2Dbl> pairs;
    if (!pairs.SetSize(m + 1))
        return 2;
    for (int k = 0; k <= m; k++)
        pairs[k] = {work.a[k], work.w[k]};
    const int base = points.GetCount();
    int previous = -1;
    for (int i = 0; i < work.records.GetCount(); i++) {
        const KRBezierCreateSegmentDbl& r = work.records[i];
        if (!r.fixed)
            continue;
        PathCPData data;
        PathCP& p = data.point;
        p.x = float(work.p[r.index].x);
        p.y = float(work.p[r.index].y);
        p.inX = float(r.in.x);
        p.inY = float(r.in.y);
        p.outX = float(r.out.x);
        p.outY = float(r.out.y);
        p.handleMode = r.index == 0 || r.index == m ? kPathHandleEnd : kPathHandleCorner;
        data.dirty = 1;
        if (points.Add(data) < 0) {
            points.SetSize(base);
            return 2;
        }
        if (previous >= 0) {
            BrushPressObject* profile = MakeProfile(work, pairs, previous, r.index);
            if (profile)
                points[points.GetCount() - 2].point.SetPressure(profile);
        }
        previous = r.index;
    }
    return 0;
}
