/*
 * Answers where a path lies relative to a point or a straight line. HitTest and GetNearestPoint
 * measure segment by segment through MeasureSegment, while IntersectLine walks the flattened
 * polylines itself. All three read what Rebuild stored, so it must have run since the last edit; a
 * segment without a polyline is passed over. HitTest also looks at the rendered tiles and the
 * brush width, so that ink counts as well as the centre line.
 */
#include <cmath>

#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerIndex.h"
#include "app/document/PathObject.h"

namespace {

// The tested value is a x + b y + c, so this is a distance in pixels only when (a, b) has length
// 1.
constexpr double kSideEpsilon = 1e-6;

// The side of a line a value lies on: +1, -1, or 0 within the epsilon of it.
int Sign(double v)
{
    return v >= kSideEpsilon ? 1 : (v <= -kSideEpsilon ? -1 : 0);
}

} // namespace

// A hit without a status answers at the first hit; with one, the nearest segment within reach wins.
bool PathObject::HitTest(float px, float py, double scale, PathSelectStatus* status, bool closedOnly,
                         bool allowPathHit, bool testPoints, bool skipSelected, int excludedPoint,
                         int excludedSegment)
{
    int32_t part = kPathHitNone, hitPoint = -1;
    double parameter = 0.0;
    // Reset before the early return, so a hidden path or an unwanted open one leaves a clear
    // "nothing hit".
    if (status) {
        status->part = kPathHitNone;
        status->point = -1;
        status->parameter = 0.0;
    }
    if (!visible || (closedOnly && !IsClosed()))
        return false;
    if ((allowPathHit || status) && !HasSwapFile()) {
        const VMPoint p{static_cast<int32_t>(px), static_cast<int32_t>(py)};
        // Rounded up so the search never shrinks to less than the tolerance: a scale of 0.5 gives
        // 1.5, hence 2.
        const int radius = int(std::ceil(3.0 * scale));
        for (int i = 0; i < tiles.GetCount(); i++) {
            if (tiles[i]->pixels && tiles[i]->HasOpaqueNear(p, radius, 0)) {
                // Without a status this block is entered only when allowPathHit is set, so ink
                // alone is a sufficient answer.
                if (!status)
                    return true;
                // With a status, ink is a provisional result that a control point or segment found
                // below replaces.
                part = kPathHitPath;
                break;
            }
        }
    }
    double best = 3.0 * scale + 1.0;
    bool segmentHit = false;
    const int n = points.GetCount();
    const bool closed = IsClosed();
    const bool fill = HasFill();
    for (int i = 0; i < n; i++) {
        const int j = i + 1 < n ? i + 1 : 0;
        // Leaves out the test of point i as well as the segment.
        if (skipSelected && (points[i].selected || points[j].selected))
            continue;
        if (excludedPoint >= 0 && (i == excludedPoint || j == excludedPoint))
            continue;
        if (excludedSegment >= 0) {
            // Drops the excluded segment and both its neighbours: with six points and
            // excludedSegment 2, segments 1, 2 and 3 are passed over.
            const int after = excludedSegment + 1 < n ? excludedSegment + 1 : 0;
            if (i == excludedSegment || j == excludedSegment || i == after || j == after)
                continue;
        }
        // A control point outranks any segment found so far and ends the search; the first one in
        // reach by index is taken.
        if (testPoints) {
            const double dx = points[i].point.x - px, dy = points[i].point.y - py;
            if (std::sqrt(dx * dx + dy * dy) <= 6.0 * scale) {
                part = kPathHitPoint;
                hitPoint = i;
                parameter = 0.0;
                if (!status)
                    return true;
                break;
            }
        }
        // Placed after the point test, so the last point of an open path can still be hit although
        // no segment starts there.
        if (!closed && i == n - 1)
            break;
        double distance = 0.0, t = 0.0;
        if (!MeasureSegment(i, px, py, distance, t, nullptr, nullptr))
            continue;
        bool hit;
        if (segmentHit) {
            hit = distance < best;
        } else if (!fill && part == kPathHitPath && excludedPoint < 0 && excludedSegment < 0) {
            // Ink on an unfilled path must come from its line, so the first measurable segment is
            // accepted at any distance and nearer ones then replace it. On a filled path the ink
            // may be interior, which is why the width test below applies there.
            hit = true;
        } else {
            const PathCP& cp = points[i].point;
            double halfWidth = 1.0;
            if (cp.brush) {
                const double pressure = cp.pressure ? cp.pressure->GetPressure(t) : 1.0;
                halfWidth = cp.brush->GetSize(pressure) / 2.0;
            }
            // A brush size of 10 at scale 1 reaches 5 + 3 + 1 = 9 pixels from the centre line;
            // with no brush it is 1 + 3 + 1 = 5.
            hit = distance < halfWidth + 3.0 * scale + 1.0;
        }
        if (!hit)
            continue;
        if (!status)
            return true;
        segmentHit = true;
        part = kPathHitSegment;
        hitPoint = i;
        best = distance;
        parameter = t;
    }
    // The ink test also runs for a status alone, to help choose a segment; if none was found, the
    // ink is not reported.
    if (!allowPathHit && part == kPathHitPath)
        part = kPathHitNone;
    if (part == kPathHitPath || part == kPathHitNone)
        hitPoint = -1;
    if (status) {
        status->parameter = parameter;
        status->part = part;
        status->point = hitPoint;
    }
    return part != kPathHitNone;
}

// There is no reach limit, and the lower index wins a tie. When nothing can be measured the result
// is 0 with the query point itself, which looks like an exact hit; a status with point -1 tells
// them apart.
double PathObject::GetNearestPoint(float px, float py, float& nearestX, float& nearestY, PathSelectStatus* status)
{
    const int n = points.GetCount();
    const int segments = IsClosed() ? n : n - 1;
    int bestSegment = -1;
    double best = 0.0, bestT = 0.0;
    for (int i = 0; i < segments; i++) {
        double distance = 0.0, t = 0.0;
        float x = 0.0f, y = 0.0f;
        if (!MeasureSegment(i, px, py, distance, t, &x, &y))
            continue;
        if (bestSegment < 0 || distance < best) {
            bestSegment = i;
            best = distance;
            bestT = t;
            nearestX = x;
            nearestY = y;
        }
    }
    if (bestSegment < 0) {
        nearestX = px;
        nearestY = py;
        if (status) {
            status->point = -1;
            status->part = kPathHitNone;
        }
        return 0.0;
    }
    if (status) {
        status->parameter = bestT;
        status->point = bestSegment;
        status->part = kPathHitSegment;
    }
    return best;
}

// A crossing is where the side of the line changes to a definite side; the path's very last vertex
// of an open path also ends a crossing that lands exactly on the line, which no later vertex could.
bool PathObject::IntersectLine(double a, double b, double c, KRArray<KRVector2Dbl>& crossings)
{
    crossings.RemoveAll();
    const int n = points.GetCount();
    const bool closed = IsClosed();
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; i++) {
        const KRArray<KRVector2>& line = points[i].polyline;
        const int count = line.GetCount();
        if (count < 2)
            continue;
        double previousSide = a * line[0].x + b * line[0].y + c;
        int previousSign = Sign(previousSide);
        // For sides +5, 0, -5 the step onto the line adds nothing, and the step off it adds one
        // crossing at the middle vertex, since f is then 0. The same holds when the vertex on the
        // line joins two segments.
        for (int k = 1; k < count; k++) {
            const double side = a * line[k].x + b * line[k].y + c;
            const int sign = Sign(side);
            const bool lastVertex = !closed && i == segments - 1 && k == count - 1;
            if (sign != previousSign && (sign != 0 || lastVertex)) {
                const double su = std::fabs(previousSide), sv = std::fabs(side);
                // The two distances from the line divide the step: sides of -2 and 6 give f = 2 /
                // 8 = 0.25.
                const double f = su + sv > 0.0 ? su / (su + sv) : 0.0;
                crossings.Add(KRVector2Dbl{line[k - 1].x + (line[k].x - line[k - 1].x) * f,
                                           line[k - 1].y + (line[k].y - line[k - 1].y) * f});
            }
            previousSide = side;
            previousSign = sign;
        }
    }
    return crossings.GetCount() > 0;
}
