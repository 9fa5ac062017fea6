#pragma once

#include <cstdint>

#include "app/paths/PathFillGeometry.h"
#include "foundation/core/KRArrayObject.h"
#include "foundation/value/VMIntSeq.h"

class PathObject;

// An entry of an extreme list: a node (pointIndex -1) or an interior polyline point of a segment.
class PathFillEdge {
public:
    PathFillEdge() = default;
    virtual ~PathFillEdge() = default;

    int32_t index = -1;
    int32_t pointIndex = -1;
    double value = 0.0;
};

// Where a region's boundary meets the click test's ray: a crossing (low = high) or an edge lying on the ray; vertex
// names the point of a crossing at a segment end, else -1.
struct PathFillRegionEdge {
    double low = 0.0;
    double high = 0.0;
    uint8_t onRay = 0;
    int32_t vertex = -1;
};

// One enclosed region: its boundary pieces in walk order (forward in each piece's mark), their bounds, and the fill
// path made for it with the sub-layer index it goes to. Copies share the pieces and hold their own reference on the
// path.
class PathFillRegion {
public:
    PathFillRegion() = default;
    PathFillRegion(const PathFillRegion& other) { *this = other; }
    PathFillRegion& operator=(const PathFillRegion& other);
    virtual ~PathFillRegion();

    void SetPath(PathObject* value);

    KRArrayObject<PathFillSegment> segments;
    VMRect bounds{0, 0, -1, -1};
    PathObject* path = nullptr;
    int32_t insertIndex = 0;
};

using PathFillRegions = KRArray<PathFillRegion>;

// Which regions are made into paths: Create 0 every one, 1 those with a piece of a layer of the group (group > 0), 2
// those with a piece of the current layer. layerGroups holds each layer's group.
struct PathFillCreateRule {
    int32_t create = 0;
    int32_t currentLayer = -1;
    int32_t group = 0;
    const KRArray<int32_t>* layerGroups = nullptr;

    bool Passes(const PathFillSegment& s) const;
};

// The click the region under which is wanted; ignored when every region is asked for.
struct PathFillClick {
    int32_t x = 0; // integer canvas point
    int32_t y = 0;
    double fx = 0.0; // floating canvas point
    double fy = 0.0;
};

// Finds the regions of a finished arrangement (sorted, nearest piece last): its connected pieces in turn, pruned of
// dangling chains, peeled from the outside in, each face a candidate region. With fillAll every qualifying face goes to
// regions; otherwise the innermost qualifying face around the click (at most one). The segment list is used up. 0, or 2
// when memory ran out.
int FindPathFillRegions(PathFillSegments& segments, const PathFillPoints& points, const KRVector2Dbl& reference,
                        const PathFillCreateRule& rule, bool fillAll, const PathFillClick& click,
                        PathFillRegions& regions, float tolerance);

// Whether the click lies in the region, by the crossings of a ray through it with the boundary; a click on the boundary
// counts as inside.
bool PathFillRegionContains(const PathFillRegion& region, const PathFillClick& click, float tolerance);

// Orders the arrangement by distance from the reference point, farthest first; ties by layer, sub-layer and point.
void SortPathFillSegments(PathFillSegments& segments);
