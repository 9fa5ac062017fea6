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

// The run list of scan line `line`: rows (points with y == line, runs along x) or, with columns set,
// columns (x == line, runs along y). The chain is walked once from `start` by `direction`; the list
// comes back ordered by first coordinate. False when the list cannot grow.
bool BuildPathEdges(KRArray<PathEdge>& runs, const VMPoint* points, int count, int start, int direction, int line,
                    bool columns);
