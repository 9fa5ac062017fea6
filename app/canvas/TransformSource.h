#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/document/PathObject.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

// What a pending transform works on (DocumentWindow::transformSourceKind); 0 while undecided.
enum TransformSourceKind : int {
    kTransformSelectedPoints = 1,
    kTransformSubLayerGroupWithPaths = 2,
    kTransformVisibleLayers = 3,
    kTransformPathObject = 4,
    kTransformPathLayer = 5,
    kTransformTextQuad = 6,
    kTransformSubLayerPixels = 7,
    kTransformLayerPixels = 8,
};

// The layer's own opacity would thin the source, which the commit later puts back at full strength;
// the transform composites its source as stored.
constexpr int kTransformCompositeFlags = 0x20000;

// Selected points take a path's fill, gradation and pivot along only when every point is selected.
inline bool AllPathPointsSelected(PathObject* path)
{
    for (int i = 0; i < path->points.GetCount(); i++) {
        if (!path->points[i].selected)
            return false;
    }
    return path->points.GetCount() > 0;
}

// A closed path with a gradation fill carries its gradation's end points along; selected points take it
// only when every point is selected.
inline bool TakesTransformGradation(PathObject* path, bool selectedOnly)
{
    return path->IsClosed() && path->fillMode == kPathFillGradation && (!selectedOnly || AllPathPointsSelected(path));
}

// Which top-level layer a layer-wide transform walks: every visible one, the members of the transformed
// layer group, or else the current layer alone.
inline bool TransformWalksLayer(int kind, LayerObject* layer, int index, int layerGroup, int currentLayer)
{
    if (kind == kTransformVisibleLayers)
        return layer->visible != 0;
    return layerGroup > 0 ? layer->GetGroup() == layerGroup : index == currentLayer;
}

// A walked sub-layer holds a pivot when it has pixels; with selected points, a path sub-layer only when
// all of its points are selected.
inline bool TransformSubLayerHoldsPivot(int kind, LayerObject* object, int subLayer)
{
    if (subLayer < 0 || !object->HasPixels())
        return false;
    return !(kind == kTransformSelectedPoints && object->IsPath(false) &&
             !AllPathPointsSelected(static_cast<PathObject*>(object)));
}

// Through a soft selection a pixel keeps the share of its alpha the mask selects (canvas-sized
// buffer and mask of the given width; area inside the canvas).
inline void KeepSelectedShare(KRPixel64* buffer, const uint8_t* mask, int width, const VMRect& area)
{
    for (int y = area.top; y < area.bottom; y++) {
        KRPixel64* row = buffer + static_cast<ptrdiff_t>(y) * width;
        const uint8_t* selected = mask + static_cast<ptrdiff_t>(y) * width;
        for (int x = area.left; x < area.right; x++)
            row[x].a = static_cast<uint16_t>(row[x].a * selected[x] / 255);
    }
}

// A turn or scale leaves coordinates within 0.0001 of a whole number on that number, so that a quarter
// turn, an exact scale or a turn and its reverse keep whole-pixel corners instead of drifting by
// rounding error.
inline double SnapTransformCoordinate(double v)
{
    const double whole = std::floor(v + 0.5);
    return std::fabs(v - whole) < 0.0001 ? whole : v;
}

// Turns the four corners `from` by `radians` about (cx, cy) into `to` (positive turns clockwise on
// screen, y growing downward), each coordinate snapped to a whole number when within 0.0001.
inline void TurnTransformCorners(double* to, const double* from, double cx, double cy, double radians)
{
    const double cosA = std::cos(radians);
    const double sinA = std::sin(radians);
    for (int c = 0; c < 4; c++) {
        const double x = from[c * 2] - cx;
        const double y = from[c * 2 + 1] - cy;
        to[c * 2] = SnapTransformCoordinate(cx + x * cosA - y * sinA);
        to[c * 2 + 1] = SnapTransformCoordinate(cy + x * sinA + y * cosA);
    }
}
