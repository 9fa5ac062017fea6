#pragma once

#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"

// A path's gradation line as the drags save it and the fill overlay draws it (canvas pixels).
inline GradationCP GetGradationLine(const PathObject& path)
{
    return GradationCP{path.gradationStartX, path.gradationStartY, path.gradationEndX,
                       path.gradationEndY,   path.gradationOffset, path.gradationScale};
}
