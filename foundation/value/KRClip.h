#pragma once

#include "foundation/value/KRVector.h"

// Bounds of homogeneous points (min, then max); set when max >= min in all four components. The
// default, min above max, is the unset box that the first point replaces.
struct KRBoundingBox4 {
    KRVector4 min = {1.0f, 1.0f, 1.0f, 1.0f};
    KRVector4 max = {0.0f, 0.0f, 0.0f, 0.0f};

    bool IsValid() const;
};

// rect is xmin, ymin, xmax, ymax with the edges inside.
bool KRClipLineToRect(const double rect[4], KRVector2Dbl* p0, KRVector2Dbl* p1);
// Against the view volume x and y in [-1, 1], z in [0, 1]; w follows the same parameters.
bool KRClipLineToVolume(KRVector4Dbl* p0, KRVector4Dbl* p1);
void KRExtendBoundingBox(KRBoundingBox4* box, const KRVector4& point);
