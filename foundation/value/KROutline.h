/*
 * Turns drags and shape sizes into pixel outlines or polygon vertices. List generators start
 * afresh, except lines with clear false, which append.
 */
#pragma once

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMIntSeq.h"

// Above this width or height the ellipse's integer decision variables could overflow 32 bits.
constexpr int kKRMaxIntegerEllipse = 1624;

// With snap, end is overwritten with the snapped position, so the caller's point changes.
int KRGetDragRect(VMRect* out, float start[2], float end[2], bool snap);
void KRAddLinePoints(VMClassArray<VMPoint>* list, int x0, int y0, int x1, int y1, bool clear);
void KRAddCirclePoints(VMClassArray<VMPoint>* list, int x, int y, int diameter, const VMRect* clip);
void KRAddEllipsePoints(VMClassArray<VMPoint>* list, int x, int y, int width, int height, const VMRect* clip);
void KRAddLargeEllipsePoints(VMClassArray<VMPoint>* list, int x, int y, int width, int height, const VMRect* clip);
// A drag from (0, 0) to (100, 60) gives centre (50, 50), radius 50 and, unsnapped, angle -0.4π: 40
// / 100 of a half turn, negated because x and y grow together.
void KRGetPolygonParams(int* cx, int* cy, double* radius, double* angle, int x0, int y0, int x1, int y1, int sides,
                        bool snap);
void KRAddPolygonPoints(VMClassArray<VMPoint>* list, int cx, int cy, int sides, double radius, double angle);
void KRMakePolygonVertices(KRArray<KRVector2Dbl>* list, const double centre[2], int sides, double radius,
                           double angle);
// A pointer on the centre gives radius 0: the list ends empty and bounds collapse to (cx, cy).
void KRAddPolygonFromDrag(VMClassArray<VMPoint>* list, VMRect* bounds, VMPoint* centre, int cx, int cy, int x, int y,
                          int sides, bool snap);
