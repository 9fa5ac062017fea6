#pragma once

#include "foundation/value/KRMatrix.h"

class DocumentWindow;
class PathCP;
class PathObject;
struct TabletStatus;

// A control point's position and handles in double precision while a drag places them, written back
// as f32 with the point and the segment ending at it marked to be flattened again.
struct PlacedPoint {
    double x = 0.0, y = 0.0, inX = 0.0, inY = 0.0, outX = 0.0, outY = 0.0;

    PlacedPoint() = default;
    explicit PlacedPoint(const PathCP& p);
    PlacedPoint(double px, double py, double ix, double iy, double ox, double oy)
        : x(px), y(py), inX(ix), inY(iy), outX(ox), outY(oy)
    {
    }
    void Shift(double dx, double dy);
    // Onto the grid (the pixel the position lies in, snapped, and its centre), the handles along.
    void SnapToGrid(DocumentWindow& document);
    void Store(PathObject& path, int index) const;
};

// One move of a drag of the edited path's grabbed point, handle, handle line or segment (no shape
// kept): the touched points are set from the copies saved at the press, the pointer's offset snapped
// onto paths or the grid, and what the release must do (close the path, join another) noted.
void MoveGrabbedPathPart(DocumentWindow& document, const TabletStatus& sample);

// The plane transform that turns a point by `angle` (radians) and scales it by `scale` about
// (cx, cy): translate(-c) x rotate x scale x translate(c), for row vectors.
KRMatrix4 MakeTurnAbout(double cx, double cy, double angle, double scale);
void TransformPoint(const KRMatrix4& m, double& x, double& y);
