#pragma once

#include "foundation/value/KRVector.h"

class BrushPressObject;
class PathCP;
class PathCPData;

// A stretch of one path segment, from the control point `from` to the next one `to`, between two parameters of the
// segment: what the commands that rebuild paths from cut pieces take from the source segment.

// The stretch as a cubic: start, start handle, end handle, end (the middle piece of the curve split at t0 and t1).
void CutPathSegmentCurve(const PathCP& from, const PathCP& to, double t0, double t1, KRVector2Dbl out[4]);

// from's pressure profile over the stretch: by parameter on a straight segment or one too short to measure, else by the
// share of the curve's arc length; null when from has no profile or memory is refused.
BrushPressObject* CutPathSegmentPressure(const PathCPData& from, const PathCP& to, double t0, double t1);
