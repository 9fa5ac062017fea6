#pragma once

#include <cstdint>

#include "app/document/PathCP.h"
#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

struct TabletStatus;

// One candidate control point of a freehand fit: the work point it stands on, its corner strength,
// whether it became a control point and which of its handles a fit has set.
struct KRBezierCreateSegmentDbl {
    int32_t index = -1;
    int32_t reserved = 0;
    int32_t weight = 0;
    uint8_t fixed = 0;
    uint8_t inSet = 0;
    uint8_t outSet = 0;
    KRVector2Dbl in{0.0, 0.0};
    KRVector2Dbl out{0.0, 0.0};
};

// The local maxima of a curvature list c[0 .. count - 1] as corner records (index k + 1 for a
// maximum at c[k]) with their weights, in order, appended to corners. Linear in count; scratch holds
// the reaches (4 x count integers, kept by the caller so that repeated fits reuse the memory). False
// when memory runs out.
bool FindCurvatureCorners(const double* c, int count, KRArray<KRBezierCreateSegmentDbl>& corners,
                          KRArray<int>& scratch);

// The curvature of every work point triple: c[k] of P[k], P[k + 1], P[k + 2], count - 2 values.
bool ComputeTraceCurvature(const KRVector2Dbl* points, int count, KRArray<double>& c);

// Fits cubic segments to a pointer trace: the control points (position, handles, handle mode, the
// pressure profile of the segment each one starts) are appended to points, everything else of them
// left default. 0; -1 for fewer than 6 samples or a trace shorter than 0.0001; 2 when memory runs out.
int FitFreehandTrace(const TabletStatus* samples, int count, KRArray<PathCPData>& points);
