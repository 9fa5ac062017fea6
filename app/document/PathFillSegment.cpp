#include "app/document/PathFillSegment.h"

#include <cmath>

#include "app/document/PathCP.h"
#include "foundation/value/KRBezier.h"

namespace {

// Points closer than this are one point for directions and line equations.
constexpr double kSamePoint = 1e-6;
// Vertices closer than this in x or y have not moved.
constexpr float kMoved = 1e-4f;

constexpr double kPi = 3.14159265358979323846;

KRVector2 Vec(float x, float y)
{
    KRVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

KRVector2Dbl Dbl(const KRVector2& v)
{
    KRVector2Dbl d;
    d.x = v.x;
    d.y = v.y;
    return d;
}

double Distance(const KRVector2& a, const KRVector2& b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The index of the first point from `from` on, stepping by step, at least kSamePoint away from the
// point at anchor; -1 when the polyline runs out first.
int FindAway(const KRArrayObject<KRVector2>& line, int from, int step, int anchor)
{
    for (int i = from; i >= 0 && i < line.GetCount(); i += step) {
        if (Distance(line[anchor], line[i]) >= kSamePoint)
            return i;
    }
    return -1;
}

KRVector2Dbl UnitFrom(const KRVector2& a, const KRVector2& b)
{
    const double len = Distance(a, b);
    KRVector2Dbl d;
    d.x = (double(b.x) - a.x) / len;
    d.y = (double(b.y) - a.y) / len;
    return d;
}

// One piece's walk away from the meeting end along its polyline.
struct EndWalk {
    const KRArrayObject<KRVector2>* line;
    int anchor;
    int step;
    int cursor;
    KRVector2Dbl direction;

    EndWalk(const PathFillSegment& piece, bool atStart)
        : line(&piece.polyline), anchor(atStart ? 0 : piece.polyline.GetCount() - 1), step(atStart ? 1 : -1),
          direction(atStart ? piece.startDirection : piece.endDirection)
    {
        cursor = line->GetCount() > 0 ? FindAway(*line, anchor + step, step, anchor) : -1;
    }
    // False when the polyline has no further distinct point.
    bool Advance()
    {
        if (cursor < 0)
            return false;
        cursor = FindAway(*line, cursor + step, step, anchor);
        if (cursor < 0)
            return false;
        direction = UnitFrom((*line)[anchor], (*line)[cursor]);
        return true;
    }
};

} // namespace

PathFillSegment::PathFillSegment() = default;

PathFillSegment::PathFillSegment(int32_t layerIndex, int32_t pathIndex, int32_t pointIndex,
                                 const PathCPData& startPoint, const PathCPData& endPoint, double distanceValue,
                                 int32_t startVertexIndex, int32_t endVertexIndex)
    : distance(distanceValue), startVertex(startVertexIndex), endVertex(endVertexIndex)
{
    layer = layerIndex;
    subLayer = pathIndex;
    point = pointIndex;
    part = kPathHitSegment;
    parameter = 0.0;
    const PathCP& a = startPoint.point;
    const PathCP& b = endPoint.point;
    start = Vec(a.x, a.y);
    startHandle = Vec(a.outX, a.outY);
    endHandle = Vec(b.inX, b.inY);
    end = Vec(b.x, b.y);
    straight = a.straight;
    for (int i = 0; i < startPoint.polyline.GetCount(); i++) {
        if (polyline.Add(startPoint.polyline[i]) < 0)
            break;
    }
    BuildLines();
}

PathFillSegment::PathFillSegment(const PathFillSegment& other) : PathSelectStatus(other)
{
    Assign(other, true);
}

PathFillSegment& PathFillSegment::operator=(const PathFillSegment& other)
{
    Assign(other, true);
    return *this;
}

PathFillSegment::~PathFillSegment() = default;

void PathFillSegment::Assign(const PathFillSegment& other, bool withGeometry)
{
    if (&other == this)
        return;
    layer = other.layer;
    subLayer = other.subLayer;
    point = other.point;
    part = other.part;
    parameter = other.parameter;
    distance = other.distance;
    startVertex = other.startVertex;
    endVertex = other.endVertex;
    endParameter = other.endParameter;
    start = other.start;
    startHandle = other.startHandle;
    endHandle = other.endHandle;
    end = other.end;
    straight = other.straight;
    graphStart = other.graphStart;
    graphEnd = other.graphEnd;
    mark = other.mark;
    if (!withGeometry)
        return;
    polyline = other.polyline;
    lines = other.lines;
    length = other.length;
    bounds = other.bounds;
    startDirection = other.startDirection;
    endDirection = other.endDirection;
}

// The piece lets go of arrays it may share with its copies before it builds new ones, so a copy
// keeps the geometry it was made with.
void PathFillSegment::Flatten()
{
    polyline.Release();
    lines.Release();
    if (straight) {
        polyline.Add(start);
        polyline.Add(end);
        return;
    }
    const KRVector2Dbl p0 = Dbl(start), p1 = Dbl(startHandle), p2 = Dbl(endHandle), p3 = Dbl(end);
    KRBezierRef curve;
    curve.p[0] = &p0;
    curve.p[1] = &p1;
    curve.p[2] = &p2;
    curve.p[3] = &p3;
    const double arc = KRGetBezierLength(0.0, 1.0, curve);
    if (!(arc > kSamePoint))
        return;
    // The arc length of a finite curve is bounded, but a damaged one can be huge: trunc of a value
    // past int range would be undefined.
    const int n = arc > 1e6 ? 1000000 : (arc < 3.0 ? 3 : static_cast<int>(arc));
    if (polyline.Add(start) < 0)
        return;
    for (int i = 1; i <= n; i++) {
        const double t = double(i) / n, u = 1.0 - t;
        const double b0 = u * u * u, b1 = 3.0 * u * u * t, b2 = 3.0 * u * t * t, b3 = t * t * t;
        const KRVector2 q = Vec(float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
                                float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y));
        const KRVector2 previous = polyline[polyline.GetCount() - 1];
        if (polyline.Add(q) < 0)
            return;
        const float edge = static_cast<float>(Distance(previous, q));
        if (edge >= kMoved)
            length += edge;
    }
}

void PathFillSegment::BuildLines()
{
    lines.Release();
    const int count = polyline.GetCount();
    if (count < 2)
        return;
    for (int i = 0; i + 1 < count; i++) {
        const KRVector2& p = polyline[i];
        const KRVector2& q = polyline[i + 1];
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        const double len = std::hypot(dx, dy);
        KRVector3Dbl line;
        if (len >= kSamePoint) {
            line.x = -dy / len;
            line.y = dx / len;
            line.z = (double(p.x) * dy - double(p.y) * dx) / len;
        }
        if (lines.Add(line) < 0)
            return;
    }
}

void PathFillSegment::UpdateDirections()
{
    startDirection = KRVector2Dbl();
    endDirection = KRVector2Dbl();
    const int count = polyline.GetCount();
    if (count < 2)
        return;
    const int first = FindAway(polyline, 1, 1, 0);
    if (first >= 0)
        startDirection = UnitFrom(polyline[0], polyline[first]);
    const int last = FindAway(polyline, count - 2, -1, count - 1);
    if (last >= 0)
        endDirection = UnitFrom(polyline[count - 1], polyline[last]);
}

// Vertex indexes outside the point list leave that end where it is.
bool PathFillSegment::Update(const KRArray<KRVector2>& points, bool force, double minLength)
{
    // Moves an end (and its handle by the same amount) to the vertex it is tied to.
    const auto follow = [&points](int32_t vertex, KRVector2& position, KRVector2& handle) {
        if (vertex < 0 || vertex >= points.GetCount())
            return false;
        const KRVector2& v = points[vertex];
        const float dx = v.x - position.x, dy = v.y - position.y;
        if (std::fabs(dx) < kMoved && std::fabs(dy) < kMoved)
            return false;
        handle = Vec(handle.x + dx, handle.y + dy);
        position = v;
        return true;
    };
    const bool startMoved = follow(startVertex, start, startHandle);
    const bool endMoved = follow(endVertex, end, endHandle);
    if (startMoved || endMoved || force) {
        Flatten();
        BuildLines();
    }
    UpdateDirections();
    length = KRGetPolylineLength(polyline.GetCount(), polyline.GetData());
    bounds.SetBoundsFloat(polyline.GetCount(), polyline.GetData());
    return minLength < length;
}

// Where the first directions agree, the pieces are followed further, one step each per round (the
// other piece first), until they part: overlapping pieces turn by where they separate. The angle is
// compared only after both have stepped: compared after a single step, two identical pieces that
// bend would seem to part at the first bend and give a turn that is not there.
double PathFillSegment::GetJoinAngle(bool atStart, const PathFillSegment& other, bool otherAtStart,
                                     bool fallbackSign) const
{
    EndWalk mine(*this, atStart), theirs(other, otherAtStart);
    double angle = KRGetVectorAngle(mine.direction, theirs.direction);
    if (std::fabs(angle) >= kSamePoint)
        return angle;
    bool mineActive = true, theirsActive = true;
    while (mineActive || theirsActive) {
        if (theirsActive)
            theirsActive = theirs.Advance();
        if (mineActive)
            mineActive = mine.Advance();
        if (!mineActive && !theirsActive)
            break;
        angle = KRGetVectorAngle(mine.direction, theirs.direction);
        if (std::fabs(angle) >= kSamePoint)
            return angle;
    }
    return fallbackSign ? 2.0 * kPi : -2.0 * kPi;
}

bool PathFillSegment::FindCrossing(const KRArray<KRVector2>& points, const KRVector2& p, double& outParameter,
                                   double tolerance, bool skipStart, bool skipEnd) const
{
    outParameter = 0.0;
    const int count = polyline.GetCount();
    if (count < 2)
        return false;
    const int edges = count - 1;
    const int first = skipStart ? 1 : 0;
    const int last = skipEnd ? edges - 1 : edges;
    const bool haveStart = startVertex >= 0 && startVertex < points.GetCount();
    const bool haveEnd = endVertex >= 0 && endVertex < points.GetCount();
    const KRVector2Dbl at = Dbl(p);
    double best = tolerance;
    int bestEdge = -1;
    double bestFraction = 0.0;
    for (int k = first; k < last; k++) {
        const KRVector2& a = polyline[k];
        if (skipStart && haveStart && std::fabs(a.x - points[startVertex].x) < tolerance &&
            std::fabs(a.y - points[startVertex].y) < tolerance)
            continue;
        if (skipEnd && haveEnd && std::fabs(a.x - points[endVertex].x) < tolerance &&
            std::fabs(a.y - points[endVertex].y) < tolerance)
            continue;
        double d = 0.0;
        const double f = KRProjectPointOnLine(at, Dbl(a), Dbl(polyline[k + 1]), &d);
        if (f >= 0.0 && f <= 1.0 && d < best) {
            best = d;
            bestEdge = k;
            bestFraction = f;
        }
    }
    if (bestEdge < 0)
        return false;
    outParameter = (bestEdge + bestFraction) / edges;
    return true;
}
