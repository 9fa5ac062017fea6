/*
 * Finds the closed faces that connected path pieces enclose and collects those that the create
 * rule and the click ask for. FindPathFillRegions gathers pieces that share point indexes into a
 * component, working from the end of the list, and hands its copy of them to a ComponentGraph.
 * That graph cuts dangling chains, walks the outer boundary, traces the faces along it, removes
 * the boundary pieces used and starts again on what is left inside. TakeFace turns a traced face
 * into a region, testing it with PathFillRegionContains when one click is to be filled.
 * SortPathFillSegments orders a piece list separately.
 */
#include "app/paths/PathFillRegions.h"

#include <cmath>

#include "app/document/PathObject.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Directions and turns closer to 0 than this are none.
constexpr double kSmall = 1e-6;
// Distances below this count as 0.
constexpr double kZeroDistance = 1e-4;

// Rounding can push a cosine slightly past 1, and std::acos would then return NaN, which makes the
// angle comparisons false.
double Clamped(double v)
{
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

// Near-zero results snap to exactly 0, so that points practically on the reference compare as
// equal: 0.00005 gives 0, while 0.0002 is kept.
double DistanceFrom(const KRVector2Dbl& reference, const KRVector2& p)
{
    const double d = std::hypot(p.x - reference.x, p.y - reference.y);
    return d < kZeroDistance ? 0.0 : d;
}

// Drops the first match and does nothing when there is none. One match is enough for the node
// lists, because Build enters a piece at most once per node.
void RemoveValue(KRArrayObject<int32_t>& list, int32_t value)
{
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i] == value) {
            list.RemoveAt(i, 1);
            return;
        }
    }
}

bool HasValue(const KRArrayObject<int32_t>& list, int32_t value)
{
    for (int i = 0; i < list.GetCount(); i++) {
        if (list[i] == value)
            return true;
    }
    return false;
}

// A piece as a walk takes it: forward runs it from its start to its end.
struct WalkStep {
    int32_t segment;
    bool forward;
};

// Heap of segment indexes, largest on top: the pieces waiting to join a component, taken in the order a scan from the
// end of the list would meet them.
class IndexHeap {
public:
    bool Push(int32_t value)
    {
        // The new value climbs while it is larger than its parent. Pushing 7 onto 5, 3 puts it at
        // position 2, whose parent 0 holds 5, so they swap and the heap reads 7, 3, 5.
        int i = items.Add(value);
        if (i < 0)
            return false;
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (items[parent] >= items[i])
                break;
            Swap(parent, i);
            i = parent;
        }
        return true;
    }
    bool IsEmpty() const { return items.GetCount() == 0; }
    // The heap must not be empty, since the first item is read unchecked. The last item moves to
    // the top and sinks below its larger child: popping 7, 3, 5 leaves 5, 3.
    int32_t Pop()
    {
        const int32_t top = items[0];
        const int last = items.GetCount() - 1;
        items[0] = items[last];
        items.RemoveAt(last, 1);
        int i = 0;
        for (;;) {
            const int l = 2 * i + 1, r = l + 1;
            int m = i;
            if (l < items.GetCount() && items[l] > items[m])
                m = l;
            if (r < items.GetCount() && items[r] > items[m])
                m = r;
            if (m == i)
                break;
            Swap(i, m);
            i = m;
        }
        return top;
    }
    void Clear() { items.RemoveAll(); }

private:
    void Swap(int a, int b)
    {
        const int32_t t = items[a];
        items[a] = items[b];
        items[b] = t;
    }
    KRArray<int32_t> items;
};

// One connected piece of the arrangement as a graph, peeled face by face.
class ComponentGraph {
public:
    // Apart from fillAll and tolerance the arguments are kept as references, so they must outlive
    // the graph. The pieces are changed in place: their graph nodes are filled in and their part
    // becomes -1 on removal.
    ComponentGraph(PathFillSegments& pieces, const PathFillPoints& pointList, KRArray<int32_t>& nodeOfPoint,
                   const KRVector2Dbl& referencePoint, const PathFillCreateRule& createRule, bool all,
                   const PathFillClick& clickPoint, PathFillRegions& regionList, bool& foundFlag, float tol)
        : comp(pieces), points(pointList), nodeOf(nodeOfPoint), reference(referencePoint), rule(createRule),
          fillAll(all), click(clickPoint), regions(regionList), found(foundFlag), tolerance(tol)
    {
    }
    // nodeOf covers the points of the whole arrangement and is shared between components. Undoing
    // just the entries used here keeps the next graph from finding stale node numbers, without
    // clearing the full table.
    ~ComponentGraph()
    {
        for (int n = 0; n < nodes.GetCount(); n++)
            nodeOf[nodes[n].point] = -1;
    }

    // Returns 0 when no starting piece is left and 2 when a list could not grow. The order in a
    // round is fixed: the walks rely on dangling chains being gone, and FindStart reads the lists
    // that FindExtremes filled.
    int Run()
    {
        if (!Build())
            return 2;
        for (;;) {
            Prune();
            // An emptied graph is no failure here: the four lists stay empty, and FindStart then
            // ends the run.
            if (!FindExtremes())
                return 2;
            WalkStep start{-1, true};
            if (!FindStart(start))
                return 0;
            if (!WalkOutside(start))
                return 2;
            const int result = WalkFaces();
            if (result != 0)
                return result;
        }
    }

private:
    // Removal is a mark, not an erasure, so the segment indexes held in node lists and walk steps
    // stay valid.
    bool Removed(int s) const { return comp[s].part == -1; }

    // Turns point indexes into dense node numbers, creating a node when a point is first met, and
    // links pieces and nodes both ways.
    bool Build()
    {
        for (int s = 0; s < comp.GetCount(); s++) {
            for (int end = 0; end < 2; end++) {
                const int32_t point = end == 0 ? comp[s].startVertex : comp[s].endVertex;
                int node = nodeOf[point];
                if (node < 0) {
                    PathFillVertex vertex;
                    vertex.point = point;
                    vertex.distance = DistanceFrom(reference, points[point]);
                    node = nodes.Add(vertex);
                    if (node < 0)
                        return false;
                    nodeOf[point] = node;
                }
                (end == 0 ? comp[s].graphStart : comp[s].graphEnd) = node;
                // Degree counts piece ends, while the list names pieces. A closed piece adds 2 to
                // the degree but one list entry, so Prune does not take it for a dangling end.
                nodes[node].degree++;
                if (!HasValue(nodes[node].segments, s) && nodes[node].segments.Add(s) < 0)
                    return false;
            }
        }
        return true;
    }

    // Takes the segment out of the graph at both its ends.
    void Detach(int s)
    {
        // For a closed piece both rounds reach the same node: the degree falls by 2 and the second
        // RemoveValue finds nothing.
        comp[s].part = -1;
        for (int end = 0; end < 2; end++) {
            PathFillVertex& node = nodes[end == 0 ? comp[s].graphStart : comp[s].graphEnd];
            node.degree--;
            RemoveValue(node.segments, s);
        }
    }

    // Dangling chains go completely: a node left with one end is followed back down the chain.
    void Prune()
    {
        int n = 0;
        while (n < nodes.GetCount()) {
            PathFillVertex& node = nodes[n];
            if (node.degree == 1 && node.segments.GetCount() > 0 && !Removed(node.segments[0])) {
                const int s = node.segments[0];
                // Same effect as Detach, but done by hand because the far node decides where the
                // scan goes on.
                comp[s].part = -1;
                node.degree--;
                RemoveValue(node.segments, s);
                const int other = comp[s].graphStart == n ? comp[s].graphEnd : comp[s].graphStart;
                if (other != n) {
                    nodes[other].degree--;
                    RemoveValue(nodes[other].segments, s);
                    // A far node with a higher number is still ahead of the scan, so only a lower
                    // one needs a step back. If node 5 loses its piece to node 2 and that leaves
                    // node 2 with one end, the scan resumes at 2.
                    if (nodes[other].degree < 2 && other < n) {
                        n = other;
                        continue;
                    }
                }
            }
            n++;
        }
    }

    // Collects the points lying furthest out on each side: list 0 holds the smallest y, 1 the
    // largest y, 2 the smallest x and 3 the largest x. Such points are sure to be on the outer
    // boundary.
    bool FindExtremes()
    {
        for (int l = 0; l < 4; l++)
            extremes[l].RemoveAll();
        for (int s = 0; s < comp.GetCount(); s++) {
            if (Removed(s))
                continue;
            const KRArrayObject<KRVector2>& line = comp[s].polyline;
            const int count = line.GetCount();
            for (int k = 0; k < count; k++) {
                const bool isNode = k == 0 || k == count - 1;
                PathFillEdge entry;
                // An entry has two forms: for an end of a piece, index is a node and pointIndex is
                // -1; for an inner point, index is the segment and pointIndex its place in the
                // polyline.
                entry.index = isNode ? (k == 0 ? comp[s].graphStart : comp[s].graphEnd) : s;
                entry.pointIndex = isNode ? -1 : k;
                for (int l = 0; l < 4; l++) {
                    KRArray<PathFillEdge>& list = extremes[l];
                    const double value = l < 2 ? double(line[k].y) : double(line[k].x);
                    entry.value = value;
                    // A new record empties the list, while an equal value joins it, so FindStart
                    // has alternatives if one entry gives no direction. A node shared by several
                    // pieces is entered once.
                    if (list.GetCount() == 0 || ((l == 0 || l == 2) ? value < list[0].value : value > list[0].value)) {
                        list.RemoveAll();
                        if (list.Add(entry) < 0)
                            return false;
                    } else if (value == list[0].value && !(isNode && HoldsNode(list, entry.index))) {
                        if (list.Add(entry) < 0)
                            return false;
                    }
                }
            }
        }
        return true;
    }

    static bool HoldsNode(const KRArray<PathFillEdge>& list, int node)
    {
        for (int i = 0; i < list.GetCount(); i++) {
            if (list[i].pointIndex < 0 && list[i].index == node)
                return true;
        }
        return false;
    }

    bool FindStart(WalkStep& start)
    {
        // The directions of clockwise travel with y pointing down: right along the top, left along
        // the bottom, up on the left side, down on the right. No piece goes beyond an extreme
        // point, so the unsigned angle from this direction is enough to rank the pieces there.
        static const KRVector2Dbl kReference[4] = {{1.0, 0.0}, {-1.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}};
        for (int l = 0; l < 4; l++) {
            for (int e = 0; e < extremes[l].GetCount(); e++) {
                const PathFillEdge& entry = extremes[l][e];
                const bool yielded = entry.pointIndex < 0 ? NodeStart(entry.index, kReference[l], start)
                                                          : InteriorStart(entry.index, entry.pointIndex, start);
                if (yielded)
                    return true;
            }
        }
        return false;
    }

    // The angle from r of the direction from the polyline's point at anchor to its point k; false when the two points
    // are closer than kSmall.
    static bool AngleTo(const KRArrayObject<KRVector2>& line, int anchor, int k, const KRVector2Dbl& r, double& angle)
    {
        const double dx = double(line[k].x) - line[anchor].x, dy = double(line[k].y) - line[anchor].y;
        const double len = std::hypot(dx, dy);
        if (len < kSmall)
            return false;
        angle = std::acos(Clamped((r.x * dx + r.y * dy) / len));
        return true;
    }

    // The piece leaving the node closest to the reference direction; exact ties are settled further along both pieces.
    bool NodeStart(int node, const KRVector2Dbl& r, WalkStep& start)
    {
        int best = -1, bestAnchor = 0, bestStep = 1;
        double bestAngle = 0.0;
        const KRArrayObject<int32_t>& list = nodes[node].segments;
        for (int i = 0; i < list.GetCount(); i++) {
            const int s = list[i];
            if (Removed(s))
                continue;
            const KRArrayObject<KRVector2>& line = comp[s].polyline;
            const int count = line.GetCount();
            for (int end = 0; end < 2; end++) {
                if ((end == 0 ? comp[s].graphStart : comp[s].graphEnd) != node || count < 2)
                    continue;
                const int anchor = end == 0 ? 0 : count - 1, step = end == 0 ? 1 : -1;
                int away = anchor + step;
                double angle = 0.0;
                // Points lying on top of the anchor have no direction, so the first one far enough
                // away is used. A piece without such a point is passed over.
                while (away >= 0 && away < count && !AngleTo(line, anchor, away, r, angle))
                    away += step;
                if (away < 0 || away >= count)
                    continue;
                bool replace = best < 0 || angle < bestAngle;
                if (!replace && angle == bestAngle) {
                    const KRArrayObject<KRVector2>& chosen = comp[best].polyline;
                    // Both pieces are followed outward point by point, with angles still measured
                    // from their anchors. The newcomer wins at the first pair where its angle is
                    // smaller; otherwise the piece found earlier stays.
                    int pi = away, pj = bestAnchor + bestStep;
                    while (pi >= 0 && pi < count && pj >= 0 && pj < chosen.GetCount()) {
                        double ai = 0.0, aj = 0.0;
                        if (AngleTo(line, anchor, pi, r, ai) && AngleTo(chosen, bestAnchor, pj, r, aj) && ai < aj) {
                            replace = true;
                            break;
                        }
                        pi += step;
                        pj += bestStep;
                    }
                }
                if (replace) {
                    best = s;
                    bestAnchor = anchor;
                    bestStep = step;
                    bestAngle = angle;
                }
            }
        }
        if (best < 0)
            return false;
        // A candidate has at least two points, so an anchor of 0 can only be its start, which
        // means a forward step.
        start = WalkStep{best, bestAnchor == 0};
        return true;
    }

    // The turn of the polyline at an extreme interior point tells which way round the outside runs.
    bool InteriorStart(int s, int k, WalkStep& start)
    {
        const KRArrayObject<KRVector2>& line = comp[s].polyline;
        const int last = line.GetCount() - 1;
        int prev = k - 1, centre = k, next = k + 1;
        while (prev >= 0 && next <= last) {
            // u and w point from the centre back to the previous and on to the next point. A leg
            // too short to have a direction is lengthened by moving its outer index.
            const double ux = line[prev].x - line[centre].x, uy = line[prev].y - line[centre].y;
            const double wx = line[next].x - line[centre].x, wy = line[next].y - line[centre].y;
            const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
            if (lu < kSmall) {
                prev--;
                if (lw < kSmall)
                    next++;
                continue;
            }
            if (lw < kSmall) {
                next++;
                continue;
            }
            double turn = std::acos(Clamped((ux * wx + uy * wy) / (lu * lw)));
            // The cross product gives the turn its sign. At a topmost point with neighbours at
            // (-1, 1) and (1, 1) it is -1 * 1 - 1 * 1 = -2, so the turn is negative and the piece
            // is taken forward, to the right along the top.
            if (ux * wy - uy * wx < 0.0)
                turn = -turn;
            if (turn <= -kSmall) {
                start = WalkStep{s, true};
                return true;
            }
            if (turn >= kSmall) {
                start = WalkStep{s, false};
                return true;
            }
            // A turn near 0 means both legs lie in the same direction and show no side. Moving the
            // centre back onto prev makes u zero, so the next round also moves prev back;
            // otherwise the forward leg grows.
            if (centre - prev <= next - centre) {
                centre--;
            } else {
                if (next == last)
                    return false;
                next++;
            }
        }
        return false;
    }

    // The node a step arrives at. Passing the opposite direction gives the node it leaves from,
    // which is how the walks find their first node.
    static int FarNode(const PathFillSegment& s, bool forward) { return forward ? s.graphEnd : s.graphStart; }

    // The best piece leaving node c after arriving along a; outer picks the smallest angle in [0, 2 pi), the face walk
    // the largest in (-2 pi, 0].
    bool NextStep(int c, const WalkStep& a, bool outer, WalkStep& next)
    {
        const PathFillSegment& arrived = comp[a.segment];
        const bool arrivedAtStart = !a.forward;
        int best = -1;
        bool bestForward = true;
        double bestAngle = 0.0;
        const KRArrayObject<int32_t>& list = nodes[c].segments;
        for (int i = 0; i < list.GetCount(); i++) {
            const int x = list[i];
            // A walk may not turn back along the piece it came by. For a lone closed piece this
            // leaves no next step, so its loop consists of that single step.
            if (x == a.segment || Removed(x))
                continue;
            for (int end = 0; end < 2; end++) {
                if ((end == 0 ? comp[x].graphStart : comp[x].graphEnd) != c)
                    continue;
                double angle = arrived.GetJoinAngle(arrivedAtStart, comp[x], end == 0, outer);
                // Both cases measure a full turn in one direction. For the outside -0.5 becomes
                // about 5.78 and loses to 1.0; for a face 1.0 becomes about -5.28 and loses to
                // -0.5.
                if (outer && angle < 0.0)
                    angle += 2.0 * kPi;
                if (!outer && angle > 0.0)
                    angle -= 2.0 * kPi;
                if (best < 0 || (outer ? angle < bestAngle : angle > bestAngle)) {
                    best = x;
                    bestForward = end == 0;
                    bestAngle = angle;
                }
            }
        }
        if (best < 0)
            return false;
        next = WalkStep{best, bestForward};
        return true;
    }

    // Searches positions 0 to last inclusive. The walks pass the position before the newest entry,
    // so that the node just added does not match itself.
    static int FindNode(const KRArray<int32_t>& list, int node, int last)
    {
        for (int p = 0; p <= last && p < list.GetCount(); p++) {
            if (list[p] == node)
                return p;
        }
        return -1;
    }

    // The outside of what is left, clockwise on the screen: outerNodes and outerSteps, the loop without its lead-in.
    bool WalkOutside(const WalkStep& start)
    {
        outerNodes.RemoveAll();
        outerSteps.RemoveAll();
        const PathFillSegment& s = comp[start.segment];
        // From here on outerSteps[i] leaves outerNodes[i] and arrives at outerNodes[i + 1], so
        // there is one node more than there are steps. Later removals depend on this pairing.
        if (outerNodes.Add(FarNode(s, !start.forward)) < 0 || outerNodes.Add(FarNode(s, start.forward)) < 0 ||
            outerSteps.Add(start) < 0)
            return false;
        int budget = comp.GetCount();
        WalkStep a = start;
        int c = FarNode(s, start.forward);
        for (;;) {
            WalkStep next{-1, true};
            if (!NextStep(c, a, true, next) || next.segment == start.segment)
                return true;
            const int farNode = FarNode(comp[next.segment], next.forward);
            if (outerNodes.Add(farNode) < 0 || outerSteps.Add(next) < 0)
                return false;
            const int p = FindNode(outerNodes, farNode, outerNodes.GetCount() - 2);
            // Coming back to a node other than the first closes the loop there. Nodes A, B, C, D,
            // B give p = 1, so A and the step from A to B are cut as the lead-in. A return to
            // position 0 needs no cut, and the walk ends when it would take the starting piece
            // again.
            if (p >= 1) {
                outerNodes.RemoveAt(0, p);
                outerSteps.RemoveAt(0, p);
                return true;
            }
            // Caps the walk at the number of pieces, so angles that never lead back to the start
            // cannot keep it going forever.
            if (--budget <= 0)
                return true;
            a = next;
            c = farNode;
        }
    }

    // Each piece of the outer loop in turn traces the face on its right; the pieces of the outer loop that a face used
    // leave the graph.
    int WalkFaces()
    {
        KRArray<int32_t> faceNodes;
        KRArray<WalkStep> faceSteps;
        while (outerSteps.GetCount() > 0) {
            // Copied, because the removals below shift outerSteps while f is still needed.
            const WalkStep f = outerSteps[0];
            faceNodes.RemoveAll();
            faceSteps.RemoveAll();
            if (faceNodes.Add(outerNodes[0]) < 0 || faceNodes.Add(FarNode(comp[f.segment], f.forward)) < 0 ||
                faceSteps.Add(f) < 0)
                return 2;
            int budget = comp.GetCount();
            WalkStep a = f;
            int c = faceNodes[1];
            for (;;) {
                WalkStep next{-1, true};
                if (!NextStep(c, a, false, next) || next.segment == f.segment)
                    break;
                budget--;
                const int farNode = FarNode(comp[next.segment], next.forward);
                if (faceNodes.Add(farNode) < 0 || faceSteps.Add(next) < 0)
                    return 2;
                const int p = FindNode(faceNodes, farNode, faceNodes.GetCount() - 2);
                // Here the first step is kept and the loop behind it dropped, the reverse of
                // WalkOutside. Nodes A, B, C, D, B shrink to A, B with the single step f, and the
                // walk goes on from B.
                if (p >= 1) {
                    faceNodes.RemoveAt(p + 1, faceNodes.GetCount() - p - 1);
                    faceSteps.RemoveAt(p, faceSteps.GetCount() - p);
                }
                a = next;
                c = farNode;
                if (budget <= 0)
                    break;
            }
            if (faceNodes.GetCount() > 1 && faceSteps.GetCount() >= 1 && !TakeFace(faceSteps))
                return 2;
            // Step 0 of the face is f, which the cut above cannot remove, so each round takes at
            // least one piece off the outer loop and the while loop ends.
            for (int g = 0; g < faceSteps.GetCount(); g++) {
                const int s = faceSteps[g].segment;
                for (int q = 0; q < outerSteps.GetCount(); q++) {
                    if (outerSteps[q].segment != s)
                        continue;
                    // Removing the step together with the node it leaves from keeps outerNodes[0]
                    // the starting node of outerSteps[0].
                    outerSteps.RemoveAt(q, 1);
                    outerNodes.RemoveAt(q, 1);
                    Detach(s);
                    break;
                }
            }
        }
        return 0;
    }

    // Builds a region from copies of the pieces in walking order. One piece that passes the rule
    // is enough; a face with none is skipped, which still counts as success. False means a list
    // could not grow.
    bool TakeFace(const KRArray<WalkStep>& steps)
    {
        PathFillRegion region;
        bool qualifies = false;
        for (int g = 0; g < steps.GetCount(); g++) {
            PathFillSegment piece(comp[steps[g].segment]);
            // Records the walking direction in the copy: 1 when the piece runs from its start to
            // its end, 0 when reversed.
            piece.mark = steps[g].forward ? 1 : 0;
            if (region.segments.Add(piece) < 0)
                return false;
            region.bounds.Union(piece.bounds);
            qualifies = qualifies || rule.Passes(piece);
        }
        if (!qualifies)
            return true;
        if (fillAll)
            return regions.Add(region) >= 0;
        if (!PathFillRegionContains(region, click, tolerance))
            return true;
        found = true;
        if (regions.GetCount() == 0)
            return regions.Add(region) >= 0;
        // For a click at most one region is kept in the list: a later face that contains the click
        // replaces the earlier one.
        regions[0] = region;
        return true;
    }

    PathFillSegments& comp;
    const PathFillPoints& points;
    KRArray<int32_t>& nodeOf;
    const KRVector2Dbl& reference;
    const PathFillCreateRule& rule;
    bool fillAll;
    const PathFillClick& click;
    PathFillRegions& regions;
    bool& found;
    float tolerance;
    KRArray<PathFillVertex> nodes;
    KRArray<PathFillEdge> extremes[4];
    KRArray<int32_t> outerNodes;
    KRArray<WalkStep> outerSteps;
};

// Whether segment a comes before b in the sorted arrangement: farther first, then by source.
bool SortsBefore(const PathFillSegment& a, const PathFillSegment& b)
{
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (a.layer != b.layer)
        return a.layer < b.layer;
    if (a.subLayer != b.subLayer)
        return a.subLayer < b.subLayer;
    return a.point < b.point;
}

} // namespace

PathFillRegion& PathFillRegion::operator=(const PathFillRegion& other)
{
    if (&other == this)
        return *this;
    segments = other.segments;
    bounds = other.bounds;
    SetPath(other.path);
    insertIndex = other.insertIndex;
    return *this;
}

PathFillRegion::~PathFillRegion()
{
    SetPath(nullptr);
}

// The region holds one reference on its path. AddRef comes before Release so that setting the same
// object again cannot drop its last reference in between. A null value just gives up the current
// path.
void PathFillRegion::SetPath(PathObject* value)
{
    if (value)
        value->AddRef();
    if (path)
        path->Release();
    path = value;
}

// With create at 0 any piece passes, and the current layer passes in every mode. With create at 1
// a layer of the same group passes too, provided group is above 0 and the layer has an entry in
// layerGroups. Other values admit the current layer alone.
bool PathFillCreateRule::Passes(const PathFillSegment& s) const
{
    if (s.layer == currentLayer || create == 0)
        return true;
    return create == 1 && group > 0 && s.layer >= 0 && layerGroups && s.layer < layerGroups->GetCount() &&
           (*layerGroups)[s.layer] == group;
}

// A selection sort by exchange: position p takes the first best of the rest, and the element it held goes where that
// one was. Equal keys are common (the pieces of one segment), so the exchanges decide their order; a tournament tree
// over the positions finds each best in log n and gives the very same order.
void SortPathFillSegments(PathFillSegments& segments)
{
    const int n = segments.GetCount();
    if (n < 2)
        return;
    // The leaves need a power of two: 5 segments give size 8, leaves at tree[8] to tree[15], the
    // last three of them -1. The root is tree[1], and the children of i are 2 * i and 2 * i + 1.
    int size = 1;
    while (size < n)
        size *= 2;
    KRArray<int32_t> order, tree;
    PathFillSegments sorted;
    if (!order.SetSize(n) || !tree.SetSize(2 * size) || !sorted.SetSize(n)) {
        // Without room for the tree the plain scan does the same work.
        for (int p = 0; p + 1 < n; p++) {
            int best = p;
            for (int q = p + 1; q < n; q++) {
                if (SortsBefore(segments[q], segments[best]))
                    best = q;
            }
            if (best != p) {
                const PathFillSegment held(segments[p]);
                segments[p] = segments[best];
                segments[best] = held;
            }
        }
        return;
    }
    // order[position] is the original index of the element standing there; the tree holds positions.
    for (int i = 0; i < n; i++)
        order[i] = i;
    // Picks the better of two positions, with -1 standing for an empty leaf. On equal keys the
    // lower position wins, as it does in the plain scan, which keeps the first best it meets.
    const auto better = [&](int pa, int pb) {
        if (pa < 0)
            return pb;
        if (pb < 0)
            return pa;
        const PathFillSegment& a = segments[order[pa]];
        const PathFillSegment& b = segments[order[pb]];
        if (SortsBefore(b, a))
            return pb;
        if (SortsBefore(a, b))
            return pa;
        return pa < pb ? pa : pb;
    };
    for (int i = 0; i < size; i++)
        tree[size + i] = i < n ? i : -1;
    for (int i = size - 1; i >= 1; i--)
        tree[i] = better(tree[2 * i], tree[2 * i + 1]);
    const auto update = [&](int position, int value) {
        int i = size + position;
        tree[i] = value;
        for (i /= 2; i >= 1; i /= 2)
            tree[i] = better(tree[2 * i], tree[2 * i + 1]);
    };
    // With distances 5 (A), 5 (B) and 9 (C) the first round exchanges A and C, giving C, B, A. The
    // equal A and B end up reversed, which a stable sort would not do.
    for (int p = 0; p + 1 < n; p++) {
        const int best = tree[1];
        if (best != p) {
            const int32_t held = order[p];
            order[p] = order[best];
            order[best] = held;
            // The leaf keeps its position number, but another element stands there now, so the
            // choices above it must be made again.
            update(best, best);
        }
        // Position p is settled and leaves the contest.
        update(p, -1);
    }
    for (int p = 0; p < n; p++)
        sorted[p] = segments[order[p]];
    // The segments stay in place until now because the comparisons read them through order.
    for (int p = 0; p < n; p++)
        segments[p] = sorted[p];
}

// Returns 0 on success and 2 when memory runs out. Start and end vertices serve directly as
// indexes, so they must lie within points.
int FindPathFillRegions(PathFillSegments& segments, const PathFillPoints& points, const KRVector2Dbl& reference,
                        const PathFillCreateRule& rule, bool fillAll, const PathFillClick& click,
                        PathFillRegions& regions, float tolerance)
{
    const int n = segments.GetCount();
    const int pointCount = points.GetCount();
    // The pieces at each point (compressed rows), to find every piece that joins a component without scanning the whole
    // list each time.
    KRArray<int32_t> rowStart, rows, nodeOf;
    KRArray<uint8_t> taken, pointIn;
    if (!rowStart.SetSize(pointCount + 1) || !rows.SetSize(2 * n > 0 ? 2 * n : 1) ||
        !nodeOf.SetSize(pointCount > 0 ? pointCount : 1) || !taken.SetSize(n > 0 ? n : 1) ||
        !pointIn.SetSize(pointCount > 0 ? pointCount : 1))
        return 2;
    for (int i = 0; i <= pointCount; i++)
        rowStart[i] = 0;
    for (int i = 0; i < pointCount; i++) {
        nodeOf[i] = -1;
        pointIn[i] = 0;
    }
    for (int s = 0; s < n; s++) {
        taken[s] = 0;
        // Counts go one slot to the right, so that the running sum turns them into row starts.
        // Pieces 0-1 and 1-2 give 0, 1, 2, 1 and then 0, 1, 3, 4: point 1 owns rows 1 and 2. A
        // closed piece is counted once.
        rowStart[segments[s].startVertex + 1]++;
        if (segments[s].endVertex != segments[s].startVertex)
            rowStart[segments[s].endVertex + 1]++;
    }
    for (int i = 0; i < pointCount; i++)
        rowStart[i + 1] += rowStart[i];
    {
        // A copy serves as write cursors, since rowStart itself must keep the row starts for the
        // lookups below.
        KRArray<int32_t> fill;
        if (!fill.Copy(rowStart))
            return 2;
        for (int s = 0; s < n; s++) {
            rows[fill[segments[s].startVertex]++] = s;
            if (segments[s].endVertex != segments[s].startVertex)
                rows[fill[segments[s].endVertex]++] = s;
        }
    }

    PathFillSegments comp;
    KRArray<int32_t> compPoints;
    IndexHeap waiting;
    bool found = false;
    int seed = n - 1;
    // Marks a point as part of the component and queues the pieces there.
    const auto reach = [&](int32_t point) {
        if (pointIn[point])
            return true;
        pointIn[point] = 1;
        if (compPoints.Add(point) < 0)
            return false;
        for (int r = rowStart[point]; r < rowStart[point + 1]; r++) {
            if (!taken[rows[r]] && !waiting.Push(rows[r]))
                return false;
        }
        return true;
    };
    // The piece is copied into the component, so the graph's changes do not touch segments.
    // Reaching its two points queues its untaken neighbours.
    const auto take = [&](int s) {
        taken[s] = 1;
        return comp.Add(segments[s]) >= 0 && reach(segments[s].startVertex) && reach(segments[s].endVertex);
    };
    while (!(found && !fillAll)) {
        // Taken marks are never cleared, so the seed only has to move down the list.
        while (seed >= 0 && taken[seed])
            seed--;
        if (seed < 0)
            break;
        if (!take(seed))
            return 2;
        bool qualifies = false;
        while (!waiting.IsEmpty()) {
            const int s = waiting.Pop();
            // A piece can be queued from both of its points before it is popped, so the second
            // copy is dropped here.
            if (taken[s])
                continue;
            if (!take(s))
                return 2;
            qualifies = qualifies || rule.Passes(segments[s]);
        }
        if (!qualifies)
            continue;
        {
            // The block ends the graph's life before the component is cleared, so its destructor
            // has reset nodeOf by the time the next graph is built.
            ComponentGraph graph(comp, points, nodeOf, reference, rule, fillAll, click, regions, found, tolerance);
            const int result = graph.Run();
            if (result != 0)
                return result;
        }
        comp.RemoveAll();
        // Resets just the points that were reached, which keeps the cost in line with the size of
        // the component.
        for (int i = 0; i < compPoints.GetCount(); i++)
            pointIn[compPoints[i]] = 0;
        compPoints.RemoveAll();
    }
    // The input list is used up on success; the returns with 2 leave it filled.
    segments.RemoveAll();
    return 0;
}

// Parity test: a line through the click is cut with the region's edges, and the crossings before
// the click are counted. The bounds check comes first and includes the border.
bool PathFillRegionContains(const PathFillRegion& region, const PathFillClick& click, float tolerance)
{
    const VMRect& b = region.bounds;
    if (click.x < b.left || click.x > b.right || click.y < b.top || click.y > b.bottom)
        return false;
    // The line runs across the shorter side of the bounds: vertical in a wide region, horizontal
    // in a tall one. c is then the click's coordinate along that line.
    const bool vertical = b.right - b.left > b.bottom - b.top;
    KRLine2Dbl ray;
    KRVector2Dbl p, q;
    if (vertical) {
        p.x = q.x = click.fx;
        q.y = 1.0;
    } else {
        p.y = q.y = click.fy;
        q.x = 1.0;
    }
    ray.SetPoints(p, q, false, kSmall);
    const double c = vertical ? click.fy : click.fx;
    KRArray<PathFillRegionEdge> records;
    const double tol = tolerance;
    for (int s = 0; s < region.segments.GetCount(); s++) {
        const PathFillSegment& seg = region.segments[s];
        const int edges = seg.lines.GetCount();
        for (int e = 0; e < edges && e + 1 < seg.polyline.GetCount(); e++) {
            const KRVector3Dbl& line = seg.lines[e];
            const KRVector2& e0 = seg.polyline[e];
            const KRVector2& e1 = seg.polyline[e + 1];
            PathFillRegionEdge record;
            const double det = line.y * ray.a - line.x * ray.b;
            if (det > -kSmall && det < kSmall) {
                const bool onRay = vertical ? std::fabs(e0.x - click.fx) < kSmall : std::fabs(e0.y - click.fy) < kSmall;
                if (!onRay)
                    continue;
                // An edge lying on the line has no single crossing, so it is recorded as the
                // stretch it covers.
                const double u = vertical ? e0.y : e0.x, v = vertical ? e1.y : e1.x;
                record.low = u < v ? u : v;
                record.high = u < v ? v : u;
                record.onRay = 1;
            } else {
                KRVector2Dbl x;
                // Cramer's rule for two lines of the form x * X + y * Y + z = 0; a det near 0,
                // meaning parallel lines, was handled above.
                x.x = (line.z * ray.b - ray.c * line.y) / det;
                x.y = (ray.c * line.x - line.z * ray.a) / det;
                KRVector2Dbl a, bb;
                a.x = e0.x, a.y = e0.y, bb.x = e1.x, bb.y = e1.y;
                const double f = KRProjectPointOnLine(x, a, bb, nullptr);
                if (f < 0.0 || f > 1.0)
                    continue;
                record.low = record.high = vertical ? x.y : x.x;
                // A crossing at an end of the piece gets that end's point index. Neighbouring
                // pieces share the point, so the check below can count it once instead of once per
                // piece.
                if (e == 0 && std::fabs(x.x - seg.start.x) < tol && std::fabs(x.y - seg.start.y) < tol)
                    record.vertex = seg.startVertex;
                if (e == edges - 1 && std::fabs(x.x - seg.end.x) < tol && std::fabs(x.y - seg.end.y) < tol)
                    record.vertex = seg.endVertex;
                bool named = false;
                for (int r = 0; r < records.GetCount() && record.vertex >= 0 && !named; r++)
                    named = records[r].vertex == record.vertex;
                if (named)
                    continue;
            }
            // Insertion keeps the records sorted by low, with equal ones in order of arrival. The
            // count below treats the last record specially and so depends on this order.
            int at = records.GetCount();
            while (at > 0 && records[at - 1].low > record.low)
                at--;
            if (records.InsertAt(at, record) < 0)
                return false;
        }
    }
    int on = 0, before = 0;
    const int count = records.GetCount();
    for (int r = 0; r < count; r++) {
        const PathFillRegionEdge& record = records[r];
        if (record.low <= c && c <= record.high)
            on++;
        // The last record counts only if it makes the number even, so a click beyond the final
        // crossing comes out as outside. With crossings at 1, 2 and 3 and c at 5, the third is
        // left out and before stays 2.
        if (record.onRay == 0 && record.high < c && (r < count - 1 || (before & 1)))
            before++;
    }
    // Either odd count means inside. With crossings at 1 and 4 and c at 2.5, before is 1. A click
    // exactly on a single crossing makes on 1, so the outline itself belongs to the region.
    return ((on | before) & 1) != 0;
}
