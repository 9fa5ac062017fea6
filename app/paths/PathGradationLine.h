#pragma once

#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"

// A path's gradation line as the drags save it and the fill overlay draws it (canvas pixels).
inline GradationCP GetGradationLine(const PathObject& path)
{
    return GradationCP{path.gradationStart.x, path.gradationStart.y, path.gradationEnd.x,
                       path.gradationEnd.y,   path.contourOffset, path.contourScale};
}

// Puts a saved gradation line back into the path.
inline void SetGradationLine(PathObject& path, const GradationCP& line)
{
    path.gradationStart.x = line.startX;
    path.gradationStart.y = line.startY;
    path.gradationEnd.x = line.endX;
    path.gradationEnd.y = line.endY;
    path.contourOffset = line.offset;
    path.contourScale = line.scale;
}
