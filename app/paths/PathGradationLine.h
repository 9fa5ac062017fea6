#pragma once

#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"

// A path's gradation line as the drags save it and the fill overlay draws it (canvas pixels).
inline GradationCP GetGradationLine(const PathObject& path)
{
    return GradationCP{path.gradationStartX, path.gradationStartY, path.gradationEndX,
                       path.gradationEndY,   path.gradationOffset, path.gradationScale};
}

// Puts a saved gradation line back into the path.
inline void SetGradationLine(PathObject& path, const GradationCP& line)
{
    path.gradationStartX = line.startX;
    path.gradationStartY = line.startY;
    path.gradationEndX = line.endX;
    path.gradationEndY = line.endY;
    path.gradationOffset = line.offset;
    path.gradationScale = line.scale;
}
