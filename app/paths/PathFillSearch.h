#pragma once

#include <cstdint>

#include "app/document/LayerIndex.h"
#include "app/document/PathCP.h"
#include "app/paths/PathFillRegions.h"

class DocumentWindow;
struct PathFillSettings;
struct TabletStatus;

// What the region search of the path fill engine hands on to the making of the fill paths.
struct PathFillSearch {
    PathSelectStatus hit;    // the path under the sample; -1 indexes when there is none
    int32_t insertFloor = 0; // one above the last visible path without a fill on the current layer
    PathCPData border[4];    // the canvas corners with the border's style
    PathFillRegions regions; // in the order found
    int32_t pieces = 0;      // pieces of the finished arrangement
};

// The regions of the taking-part paths: -1 when a click (not fillAll) lies on a path without Alt (pathSelectStatus then
// names it with part 7), 0, 2 when memory ran out, 12 for damaged data.
int SearchPathFillRegions(DocumentWindow& d, const TabletStatus& sample, const PathFillSettings& settings, bool fillAll,
                          PathFillSearch& out);
