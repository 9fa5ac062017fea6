#pragma once

#include <vector>

#include "foundation/value/KRVector.h"

// The area a lasso drawn over path control points encloses, as convex pieces: a point lies in a
// piece where a x + b y + c <= 1e-6 on every line of it.
struct LassoPiece {
    std::vector<KRLine2Dbl> lines;

    bool Contains(double x, double y) const;
};

// The pieces of the outline through the points (canvas pixels), closed from the last point back to
// the first: split where the outline crosses itself, cut into convex parts and each part grown by
// growth canvas pixels away from its centroid, so that points on the outline count as inside. False,
// with no pieces, when the outline has fewer than three distinct corners; an outline whose every
// part degenerates gives true with no pieces.
bool BuildLassoPieces(const std::vector<KRVector2Dbl>& outline, double growth, std::vector<LassoPiece>& pieces);
