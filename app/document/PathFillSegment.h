#pragma once

#include <cstdint>

#include "app/document/LayerIndex.h"
#include "foundation/core/KRArrayObject.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

class PathCPData;

// One piece of a path segment as the path fill engine cuts and joins them: its own flattened
// polyline with a line equation per edge, its length, bounds and end directions, and the indexes
// that tie it to the engine's points and vertex graph. The inherited fields still name the path
// (layer, sub-layer), the control point the segment starts at, part 5 (segment) and the parameter
// on that segment where this piece starts. Copies share the polyline and line arrays.
class PathFillSegment : public PathSelectStatus {
public:
    PathFillSegment();
    // A piece covering the whole segment from start to end.
    PathFillSegment(int32_t layerIndex, int32_t pathIndex, int32_t pointIndex, const PathCPData& startPoint,
                    const PathCPData& endPoint, double distanceValue, int32_t startVertexIndex,
                    int32_t endVertexIndex);
    PathFillSegment(const PathFillSegment& other);
    PathFillSegment& operator=(const PathFillSegment& other);
    ~PathFillSegment() override;

    // Copies every field; without geometry this piece keeps its polyline, lines, length, bounds and
    // directions.
    void Assign(const PathFillSegment& other, bool withGeometry);
    // Rebuilds the polyline from the end points and handles (the length grows by curved edges only).
    void Flatten();
    void BuildLines();
    // Follows the engine's points at the start and end vertex indexes and refreshes the geometry;
    // true when the piece is longer than minLength.
    bool Update(const KRArray<KRVector2>& points, bool force, double minLength);
    // The signed turning angle (radians) from this piece to other where they meet; 2 pi (fallback
    // sign set) or -2 pi when the pieces never part.
    double GetJoinAngle(bool atStart, const PathFillSegment& other, bool otherAtStart, bool fallbackSign) const;
    // The polyline edge nearest to p within tolerance and the parameter there (0 to 1 along the
    // polyline; 0 when none qualifies); skipStart and skipEnd leave out the edges at the vertices.
    bool FindCrossing(const KRArray<KRVector2>& points, const KRVector2& p, double& outParameter, double tolerance,
                      bool skipStart, bool skipEnd) const;

    double distance = 0.0;
    int32_t startVertex = -1;
    int32_t endVertex = -1;
    double endParameter = 1.0;
    KRVector2 start;
    KRVector2 startHandle;
    KRVector2 endHandle;
    KRVector2 end;
    uint8_t straight = 0;
    KRArrayObject<KRVector2> polyline;
    KRArrayObject<KRVector3Dbl> lines; // (a, b, c) with a x + b y + c = 0, one per polyline edge
    double length = 0.0;
    VMRect bounds{0, 0, -1, -1};
    KRVector2Dbl startDirection;
    KRVector2Dbl endDirection;
    int32_t graphStart = -1;
    int32_t graphEnd = -1;
    int32_t mark = 0;

private:
    void UpdateDirections();
};

// A vertex of the fill engine's graph: its point, and the indexes of the segments that meet there.
// Copies share the segment list.
class PathFillVertex {
public:
    PathFillVertex() = default;
    virtual ~PathFillVertex() = default;

    int32_t point = -1;     // index into the engine's point list
    double distance = 0.0;  // from the reference point; 0 below 1e-4
    int32_t degree = 0;     // segment ends still in the graph; a loop counts twice
    KRArrayObject<int32_t> segments;
};
