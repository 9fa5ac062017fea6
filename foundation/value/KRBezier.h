#pragma once

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

// A cubic Bezier by value: P0, P1, P2, P3; the form the fits take and fill.
struct KRBezier2Dbl {
    KRVector2Dbl p[4];
};

// A cubic Bezier by reference to its four control points, which usually live in a path's
// point array.
struct KRBezierRef {
    const KRVector2Dbl* p[4] = {};
};

double KRGetBezierSpeed(double t, const KRBezierRef& curve);
double KRGetBezierLength(double t0, double t1, const KRBezierRef& curve);
double* KRGetBezierNearestStep(double out[2], const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2,
                               const KRVector2Dbl& p3, const KRVector2Dbl& point, double t);
KRVector2Dbl* KRSplitBezier(KRVector2Dbl out[10], const KRVector2Dbl& p0, const KRVector2Dbl& p1,
                            const KRVector2Dbl& p2, const KRVector2Dbl& p3, double ta, double tb);
int KRFitBezier(KRBezier2Dbl* curve, int count, const KRVector2Dbl* points, const double* params, double tolerance);
int KRRefitBezier(KRBezier2Dbl* curve, const KRVector2Dbl& handle1, const KRVector2Dbl& handle2, double tolerance);
bool KRIsSubBezier(const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2, const KRVector2Dbl& p3,
                   const KRVector2Dbl& q0, const KRVector2Dbl& q1, const KRVector2Dbl& q2, const KRVector2Dbl& q3,
                   double tolerance);
void KRSimplifyPolyline(KRArray<int>* kept, int first, int last, const KRVector2Dbl* points, double tolerance);
