#pragma once

#include <cstdint>

#include "app/document/PathFillSegment.h"
#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

class PathObject;

// The geometric layer of the path fill engine: a list of distinct points that the pieces name by index, and the cutting
// of pieces at their crossings, their own self-crossings and at points lying on them. Results: 0 done, -1 nothing cut,
// 2 memory ran out, 12 the point list lacks a control point (damaged data). Lists only grow, or have an element
// replaced by its pieces in place. The engine's point list with a hash of cells one unit wide, so that finding the
// first point equal to another looks at a few cells instead of the whole list. Points appended directly are taken into
// the hash at the next lookup.
class PathFillPoints : public KRArray<KRVector2> {
public:
    PathFillPoints() = default;
    PathFillPoints(const PathFillPoints&) = delete;
    PathFillPoints& operator=(const PathFillPoints&) = delete;

    // The lowest index of a point equal to p, or -1; false when the hash cannot grow.
    bool Find(const KRVector2& p, float tolerance, int& index) const;

private:
    bool Catch() const;
    bool Insert(int index) const;

    mutable KRArray<int32_t> heads; // first point of each slot's cell, -1 empty
    mutable KRArray<int64_t> keys;  // the cell of each slot
    mutable KRArray<int32_t> next;  // the next point of the same cell, -1 none
    mutable int indexed = 0;
    mutable int used = 0;
};
// The engine's list of pieces. Cutting inserts pieces in the middle of long lists, so a shift moves the pieces bitwise:
// a piece holds no pointer into itself, and the slots it leaves become empty pieces without a destructor run on the
// stale bits.
class PathFillSegments : public KRArray<PathFillSegment> {
public:
    PathFillSegments() = default;
    PathFillSegments(const PathFillSegments&) = delete;
    PathFillSegments& operator=(const PathFillSegments&) = delete;
    ~PathFillSegments() override { Release(); }

    void MoveElements(PathFillSegment* dst, const PathFillSegment* src, int n) override;
};

// Both coordinates closer than tolerance, strictly, in single precision.
bool PathFillPointsEqual(const KRVector2& a, const KRVector2& b, float tolerance);
// The first point equal to p, or -1.
int FindPathFillPoint(const PathFillPoints& points, const KRVector2& p, float tolerance);
// The first point equal to p, else the index of p appended; -1 when the list cannot grow.
int AddPathFillPoint(PathFillPoints& points, const KRVector2& p, float tolerance);

// Cuts a against b at their first crossing: the kept pieces of each go to its output list (none for a piece whose end
// the crossing is). 0 cut, -1 no crossing or no piece kept, 2 no memory.
int CrossPathFillSegments(PathFillSegments& piecesA, PathFillSegments& piecesB, PathFillPoints& points,
                          const PathFillSegment& a, const PathFillSegment& b, float tolerance);
// Cuts the segments first..last against the earlier ones from start; first and last move up by the pieces inserted
// before them. samePath compares pieces of one path with each other.
int SplitPathFillSegments(PathFillPoints& points, PathFillSegments& list, int& first, int& last, int start,
                          bool samePath, float tolerance);
// Cuts every piece against every earlier piece of another path (SplitPathFillSegments on each in turn).
int SplitPathFillArrangement(PathFillPoints& points, PathFillSegments& list, float tolerance);
// Cuts a curved piece that crosses itself into three, the middle one a loop; 0 also when it does not.
int SplitPathFillSelfCrossing(PathFillPoints& points, PathFillSegments& list, int index, float tolerance);
// Which segments AppendPathFillSegments makes. With pieces, only those whose bounds (kept with their first control
// point) meet the bounds of one of its first pieceCount pieces; a segment passed over still hands its end point on. With
// touch (one flag per point index), the making stops with touched set as soon as a segment would start or end at a
// flagged point.
struct PathFillSegmentFilter {
    const PathFillSegments* pieces = nullptr;
    int pieceCount = 0;
    const KRArray<uint8_t>* touch = nullptr;
    bool touched = false;
};
// Appends the segments of one path at the distance, each cut at its own crossing and against the path's earlier
// segments (closed: one per point, open: one fewer), as far as the filter lets them.
int AppendPathFillSegments(PathFillPoints& points, PathFillSegments& list, PathObject& path, int layer, int subLayer,
                           double distance, float tolerance, PathFillSegmentFilter* filter);
// Appends the segments of one path (closed: one per point, open: one fewer), each cut at its own crossing and against
// the path's earlier segments. -1 when the path has no segment to measure.
int AddPathFillSegments(const KRVector2Dbl& reference, PathFillPoints& points, PathFillSegments& list, PathObject& path,
                        int layer, int subLayer, float tolerance);
// Cuts every piece where one of the points present on entry lies on it.
int SplitPathFillSegmentsAtPoints(PathFillPoints& points, PathFillSegments& list, float tolerance);
// Removes the later of two pieces that join the same points along the same course; only pieces touching a point from
// minPoint on are looked at.
void RemoveDuplicatePathFillSegments(PathFillSegments& list, int minPoint, float tolerance);
