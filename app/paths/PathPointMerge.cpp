/*
 * Computes the geometry for splitting a path segment at its middle and for replacing the segments
 * around deleted points by one, then wraps and runs the steps that apply such changes. MergeRun
 * reads the old points into a MergedSegment, through MergeOne for a single deleted point and
 * through a fit over the points themselves for a longer run. WriteMerged puts that result into the
 * new states of the two neighbours. The old points must therefore keep their handles and lengths
 * until MergeRun has read them.
 */
#include "app/paths/PathPointMerge.h"

#include <cmath>

#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObject.h"
#include "app/paths/PathStructure.h"
#include "foundation/value/KRBezier.h"

namespace {

// A run is fitted with at most this many samples, however many points it has.
constexpr int kMaxSamples = 11;

KRVector2Dbl At(const PathCP& p)
{
    return {p.x, p.y};
}

KRVector2Dbl Mid(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

KRVector2Dbl Cubic(const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2, const KRVector2Dbl& p3,
                   double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The segment that starts at from, drawn with its handles.
KRVector2Dbl OnSegment(const PathCP& from, const PathCP& to, double t)
{
    // Handles are absolute positions, so they serve directly as control points; MergeOne samples
    // this way only when both segments are curved.
    return Cubic(At(from), {from.outX, from.outY}, {to.inX, to.inY}, At(to), t);
}

bool IsFinite(const KRBezier2Dbl& c)
{
    for (const KRVector2Dbl& p : c.p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

// A fit the merge may use: a non-zero result with finite handles.
bool Fit(KRBezier2Dbl& curve, int count, const KRVector2Dbl* samples, const double* params, MergedSegment& merged)
{
    if (!KRFitBezier(&curve, count, samples, params, 1.0) || !IsFinite(curve))
        return false;
    // Only the inner control points are taken, because P and N stay where they are. Nothing is
    // written on a refused fit, so MergeOne can still pass the original handles to Correct.
    merged.outX = float(curve.p[1].x);
    merged.outY = float(curve.p[1].y);
    merged.inX = float(curve.p[2].x);
    merged.inY = float(curve.p[2].y);
    return true;
}

// A handle a third of the way from the end towards the deleted point, in single precision.
void Third(float endX, float endY, const PathCP& d, float& x, float& y)
{
    const float third = 0.333333f;
    x = endX + (d.x - endX) * third;
    y = endY + (d.y - endY) * third;
}

// Moves the two handles so that the merged curve passes through the deleted point d at t; too near
// either end the segment is made straight.
void Correct(const PathCP& p, const PathCP& d, const PathCP& n, double t, MergedSegment& merged)
{
    // At t = 0 or 1 both weights below are zero and their quotient would be NaN; a total length
    // treated as zero arrives as t = 0.
    if (t < 1e-6 || t > 0.999999) {
        merged.straight = true;
        return;
    }
    const KRVector2Dbl b = Cubic(At(p), {merged.outX, merged.outY}, {merged.inX, merged.inY}, At(n), t);
    const double rx = double(d.x) - double(float(b.x));
    const double ry = double(d.y) - double(float(b.y));
    // o and q are the weights of the out- and in-handle at t. The scales satisfy o * outScale + q
    // * inScale = 1, so the curve point moves by (rx, ry), with the cube giving most of the shift
    // to the handle with more weight. At t = 0.5 both scales are 1.333; at t = 0.25, r is 1/27 and
    // they are about 2.34 and 0.087.
    const double o = 3.0 * (1.0 - t) * (1.0 - t) * t;
    const double q = 3.0 * (1.0 - t) * t * t;
    double outScale, inScale;
    if (o >= q) {
        const double r = (q / o) * (q / o) * (q / o);
        outScale = 1.0 / (q * r + o);
        inScale = r / (q * r + o);
    } else {
        const double r = (o / q) * (o / q) * (o / q);
        outScale = r / (o * r + q);
        inScale = 1.0 / (o * r + q);
    }
    merged.outX = float(merged.outX + rx * outScale);
    merged.outY = float(merged.outY + ry * outScale);
    merged.inX = float(merged.inX + rx * inScale);
    merged.inY = float(merged.inY + ry * inScale);
}

// One deleted point d between p and n.
void MergeOne(const PathCPData& pd, const PathCPData& dd, const PathCPData& nd, double lengthScale,
              MergedSegment& merged)
{
    const PathCP& p = pd.point;
    const PathCP& d = dd.point;
    const PathCP& n = nd.point;
    const double lp = pd.length;
    const double ld = dd.length;
    const double share = lp * lengthScale;
    merged.outX = p.outX;
    merged.outY = p.outY;
    merged.inX = n.inX;
    merged.inY = n.inY;
    merged.profile = BrushPressObject::Join(p.pressure, share, d.pressure, 1.0 - share);
    if (merged.profile)
        merged.profile->AddRef();
    if (p.straight && d.straight) {
        merged.straight = true;
        return;
    }
    // A straight segment has no usable handle, so one is placed a third of the way to d; the
    // curved side keeps its own, and Correct then bends the curve through d.
    if (p.straight) {
        Third(p.x, p.y, d, merged.outX, merged.outY);
    } else if (d.straight) {
        Third(n.x, n.y, d, merged.inX, merged.inY);
    } else {
        const double total = lp + ld;
        // Coincident points leave the curve no length to sample along: the merge is a straight segment.
        if (total < 1e-6 && !(ld > 0.0)) {
            merged.straight = true;
            return;
        }
        KRVector2Dbl samples[kMaxSamples];
        double params[kMaxSamples];
        for (int k = 0; k < kMaxSamples; k++) {
            const double at = k / 10.0;
            params[k] = at;
            // The share of length stands in for the curve parameter: with lp 30 and ld 70, k = 2
            // samples the first segment at 20/30 and k = 5 the second at 20/70. The first branch
            // needs a share of at least 0.1, so lp is not zero there.
            const double sigma = total * k / 10.0;
            if (k == 0)
                samples[k] = At(p);
            else if (k == kMaxSamples - 1)
                samples[k] = At(n);
            else if (share >= at)
                samples[k] = OnSegment(p, d, sigma / lp);
            else
                samples[k] = OnSegment(d, n, (sigma - lp) / ld);
        }
        KRBezier2Dbl curve;
        if (Fit(curve, kMaxSamples, samples, params, merged))
            return;
    }
    // Reached when exactly one segment is straight or the fit was refused; a successful fit is not
    // forced through d.
    Correct(p, d, n, share, merged);
}

// The samples beyond the most the fit takes go, each time the inner one nearest to the one before it.
int Thin(KRVector2Dbl* samples, double* params, int count)
{
    while (count > kMaxSamples) {
        // The first and last samples are never candidates, so P and N stay in the fit. Among
        // params starting 0, 0.3, 0.35, 0.6, the one at 0.35 has the smallest gap and goes first.
        int nearest = 1;
        for (int i = 2; i < count - 1; i++) {
            if (params[i] - params[i - 1] < params[nearest] - params[nearest - 1])
                nearest = i;
        }
        for (int i = nearest; i < count - 1; i++) {
            samples[i] = samples[i + 1];
            params[i] = params[i + 1];
        }
        count--;
    }
    return count;
}

} // namespace

// Gives back the reference taken in MergeOne or MergeRun; a copy would release it twice.
MergedSegment::~MergedSegment()
{
    if (profile)
        profile->Release();
}

void SplitSegmentAtMiddle(PathCP& a, bool aSelected, PathCP& b, bool bSelected, double aLength,
                          PathCPDataHist& made)
{
    PathCP& c = made.point;
    CopySegmentLook(c, a);
    c.straight = a.straight;
    c.hidden = a.hidden;
    c.handleMode = kPathHandleSmooth;
    made.selected = aSelected || bSelected ? 1 : 0;
    double share = 0.5;
    // The old control points are kept because the handles are overwritten below, before the length
    // of the original curve is measured.
    const KRVector2Dbl p0 = At(a), p1{a.outX, a.outY}, p2{b.inX, b.inY}, p3 = At(b);
    if (a.straight) {
        const KRVector2Dbl m = Mid(p0, p3);
        c.x = float(m.x);
        c.y = float(m.y);
        a.outX = a.outY = b.inX = b.inY = 0.0f;
        c.inX = c.inY = c.outX = c.outY = 0.0f;
    } else {
        // Repeated midpoints split the curve at t = 0.5 without changing its shape: x values 0, 4,
        // 8, 8 become the halves 0, 2, 4, 5.5 and 5.5, 7, 8, 8.
        const KRVector2Dbl m01 = Mid(p0, p1), m12 = Mid(p1, p2), m23 = Mid(p2, p3);
        const KRVector2Dbl l = Mid(m01, m12), r = Mid(m12, m23), m = Mid(l, r);
        a.outX = float(m01.x);
        a.outY = float(m01.y);
        b.inX = float(m23.x);
        b.inY = float(m23.y);
        c.x = float(m.x);
        c.y = float(m.y);
        c.inX = float(l.x);
        c.inY = float(l.y);
        c.outX = float(r.x);
        c.outY = float(r.y);
        // t = 0.5 need not be half the length, so the profile is cut at the first half's share: 30
        // of 100 gives 0.3. A near-zero length keeps 0.5 and avoids the division.
        if (aLength >= 1e-6) {
            KRBezierRef curve;
            curve.p[0] = &p0, curve.p[1] = &p1, curve.p[2] = &p2, curve.p[3] = &p3;
            share = KRGetBezierLength(0.0, 0.5, curve) / aLength;
        }
    }
    if (a.pressure) {
        BrushPressObject* head = nullptr;
        BrushPressObject* tail = nullptr;
        a.pressure->Split(share, &head, &tail);
        a.SetPressure(head);
        c.SetPressure(tail);
    }
}

void MergeRun(const KRArray<PathCPData>& points, const int* run, int count, int p, int n, bool interior, bool pair,
              MergedSegment& merged)
{
    // merged keeps its defaults here; WriteMerged does not read it when interior is false.
    if (!interior || count < 1)
        return;
    double total = points[p].length;
    for (int i = 0; i < count; i++)
        total += points[run[i]].length;
    const double scale = total < 1e-6 ? 0.0 : 1.0 / total;
    if (count == 1) {
        MergeOne(points[p], points[run[0]], points[n], scale, merged);
        return;
    }

    // Samples P, the deleted points and N at their shares of the length.
    bool straight = points[p].point.straight != 0;
    for (int i = 0; i < count; i++)
        straight = straight && points[run[i]].point.straight;
    KRArray<KRVector2Dbl> samples;
    KRArray<double> params;
    KRArray<const BrushPressObject*> profiles;
    KRArray<double> profileShares;
    if (!samples.SetSize(count + 2) || !params.SetSize(count + 2) || !profiles.SetSize(count + 1) ||
        !profileShares.SetSize(count + 1)) {
        merged.straight = true;
        return;
    }
    samples[0] = At(points[p].point);
    params[0] = 0.0;
    profiles[0] = points[p].point.pressure;
    profileShares[0] = points[p].length * scale;
    // Each point sits at the summed share of the segments before it: lengths 20, 30 and 50 for P
    // and two deleted points give params 0, 0.2, 0.5 and 1.
    double sum = profileShares[0];
    for (int i = 0; i < count; i++) {
        const PathCPData& d = points[run[i]];
        samples[i + 1] = At(d.point);
        params[i + 1] = sum;
        profiles[i + 1] = d.point.pressure;
        profileShares[i + 1] = d.length * scale;
        sum += profileShares[i + 1];
    }
    samples[count + 1] = At(points[n].point);
    // Set outright, because the sum may miss 1 by rounding and stays 0 when scale is 0.
    params[count + 1] = 1.0;
    merged.profile = BrushPressObject::JoinMany(&profiles[0], &profileShares[0], count + 1);
    if (merged.profile)
        merged.profile->AddRef();
    if (straight) {
        merged.straight = true;
        return;
    }
    KRBezier2Dbl curve;
    if (pair) {
        // A refused fit gives a straight segment, as several deleted points have no single point
        // for Correct to aim at.
        merged.straight = !Fit(curve, 4, &samples[0], &params[0], merged);
        return;
    }
    const int kept = Thin(&samples[0], &params[0], count + 2);
    merged.straight = !Fit(curve, kept, &samples[0], &params[0], merged);
}

void WriteMerged(const MergedSegment& merged, bool interior, bool singleLeft, PathCP* p, PathCP* n)
{
    // No segment replaces the run here, so P loses its outgoing side, N its incoming side, and
    // each becomes an end point.
    if (!interior) {
        if (p) {
            p->handleMode = kPathHandleEnd;
            p->SetPressure(nullptr);
            p->straight = 0;
            p->outX = p->outY = 0.0f;
        }
        if (n) {
            n->handleMode = kPathHandleEnd;
            n->inX = n->inY = 0.0f;
        }
        return;
    }
    // A closed path of one point draws its segment from the point back to itself: never straight.
    const bool straight = merged.straight && !singleLeft;
    // When p and n are the same object, this part writes its outgoing side and the next its
    // incoming side, so neither handle overwrites the other.
    if (p) {
        if (p->handleMode != kPathHandleEnd)
            p->handleMode = kPathHandleCorner;
        p->SetPressure(merged.profile);
        p->straight = straight ? 1 : 0;
        p->outX = merged.straight ? 0.0f : merged.outX;
        p->outY = merged.straight ? 0.0f : merged.outY;
    }
    if (n) {
        if (n->handleMode != kPathHandleEnd)
            n->handleMode = kPathHandleCorner;
        n->inX = merged.straight ? 0.0f : merged.inX;
        n->inY = merged.straight ? 0.0f : merged.inY;
    }
}

EditPathCPDocumentHistoryProc* PathPointStep(DocumentWindow& document, int operation, int layer, int path,
                                             KRHeapArray<PathCPDataHist>* points,
                                             KRHeapArray<PathCPIndexHist>* indexes, bool draw, int noRefresh)
{
    auto* step = new EditPathCPDocumentHistoryProc(&document, operation, layer, path);
    step->points = points;
    step->indexes = indexes;
    step->rebuild = draw ? 1 : 0;
    step->render = draw ? 1 : 0;
    step->value = noRefresh;
    return step;
}

void EnterPoint(PathCPDataHist& entry, const PathCPData& from, int index)
{
    entry.point.Copy(from.point, false);
    entry.selected = from.selected;
    entry.index = index;
}

// Recorded before the primitives run, so that a failure of either is taken back with the entry.
int ApplyPathPointSteps(SelectedPathsEntry& entry, LayerObject& owner, int subLayer, VMRect area,
                        EditPathCPDocumentHistoryProc* const steps[4])
{
    KRHistoryProc* undo[2] = {steps[0], steps[1]};
    KRHistoryProc* redo[2] = {steps[2], steps[3]};
    if (!entry.AddPath(undo, 2, redo, 2))
        return 2;
    int result = steps[2]->Apply();
    if (result == 0)
        result = steps[3]->Apply();
    // Also done after a failed step, so that the entry's area is still widened for what ran before
    // the failure. area is a local copy; the caller's rectangle is untouched.
    owner.GetSubLayerBounds(subLayer, area);
    entry.AddArea(area);
    return result;
}
