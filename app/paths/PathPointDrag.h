#pragma once

#include "foundation/value/KRMatrix.h"

class DocumentWindow;
struct TabletStatus;

// One move of a drag of the edited path's grabbed point, handle, handle line or segment (no shape
// kept): the touched points are set from the copies saved at the press, the pointer's offset snapped
// onto paths or the grid, and what the release must do (close the path, join another) noted.
void MoveGrabbedPathPart(DocumentWindow& document, const TabletStatus& sample);

// The plane transform that turns a point by `angle` (radians) and scales it by `scale` about
// (cx, cy): translate(-c) x rotate x scale x translate(c), for row vectors.
KRMatrix4 MakeTurnAbout(double cx, double cy, double angle, double scale);
void TransformPoint(const KRMatrix4& m, double& x, double& y);
