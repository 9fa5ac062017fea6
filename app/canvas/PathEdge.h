#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/VMIntSeq.h"

// One run of an outline on a scan line: the stretch of consecutive chain points lying on the line,
// from its smaller to its larger coordinate along the line. A turning run is one where the outline
// touches the line and goes back the way it came; a crossing run passes through to the other side.
struct PathEdge {
    int32_t first = 0;
    int32_t last = 0;
    uint8_t turning = 0;
};

// What both scan converters take from a closed chain before scanning it: the bounding box
// (inclusive), the top point and the walking direction (0 when every point lies on one line).
struct OutlineShape {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int top = 0;
    int direction = 0;
};
OutlineShape MeasureOutline(const VMPoint* points, int count);

// The top point of a closed chain: the first point with the least y, among those the least x.
int FindOutlineTop(const VMPoint* points, int count);

// The walking direction (+1 or -1) that the scan converters step the chain by from its top point;
// 0 when every point lies on one line, which encloses nothing.
int FindOutlineDirection(const VMPoint* points, int count, int top);

// The walk positions of a closed chain grouped by scan line, each group in walking order, so that a
// line's runs come from its own points instead of a walk of the whole chain: a scan of n lines then
// costs the chain's length once rather than n times.
class PathEdgeIndex {
public:
    // Groups the positions of the walk from `start` by `direction` for the lines from..to (rows, or
    // columns with columns set). False, and an index that serves no line, when the lists cannot grow.
    bool Build(const VMPoint* points, int count, int start, int direction, int from, int to, bool columns);
    // The walk positions on the line, count of them; null when the index does not serve it.
    const int* Line(int line, int& count) const;

private:
    KRArray<int> firsts; // per line from..to + 1: where its positions start
    KRArray<int> positions;
    int first = 0;
    int last = -1;
};

// The run list of scan line `line`: rows (points with y == line, runs along x) or, with columns set,
// columns (x == line, runs along y). The chain is walked once from `start` by `direction`, or only at
// the line's positions when an index built for the same walk serves it; the list comes back ordered
// by first coordinate. False when the list cannot grow.
bool BuildPathEdges(KRArray<PathEdge>& runs, const VMPoint* points, int count, int start, int direction, int line,
                    bool columns, const PathEdgeIndex* index = nullptr);
