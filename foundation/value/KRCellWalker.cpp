#include "foundation/value/KRCellWalker.h"

#include <cmath>

namespace {

constexpr double kEpsilon = 1e-6;
// Positions that land on a grid line from rounding a hair short still count in the next cell.
constexpr double kCellBias = 5e-7;

inline int Sign(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

// The parameter at which the walk crosses the next grid line on one axis, or none. Going down,
// a position already on its cell's lower line aims at the line below.
double NextCrossing(int step, int cell, double pos, double start, double dir)
{
    double line;
    if (step > 0)
        line = cell + 1.0;
    else
        line = std::fabs(pos - cell) < kEpsilon ? cell - 1.0 : static_cast<double>(cell);
    const double t = (line - start) / dir;
    return t >= 1.0 ? KRCellWalker::kNone : t;
}

} // namespace

// What the creator of a walk sets: the start's cell, the start position, no crossings known.
void KRCellWalker::Start(double x0, double y0, double x1, double y1)
{
    startX = posX = x0;
    startY = posY = y0;
    endX = x1;
    endY = y1;
    dirX = x1 - x0;
    dirY = y1 - y0;
    stepX = Sign(dirX);
    stepY = Sign(dirY);
    cellX = static_cast<int32_t>(std::floor(x0));
    cellY = static_cast<int32_t>(std::floor(y0));
    nextX = nextY = kNone;
    t = 0.0;
    active = 1;
}

// Moves to the nearer of the next vertical and horizontal crossings (both at once on a corner),
// or to the end when neither lies before it; the call after reaching the end stops the walk.
void KRCellWalker::Next()
{
    if (!active)
        return;
    if (std::fabs(posX - endX) < kEpsilon && std::fabs(posY - endY) < kEpsilon) {
        active = 0;
        return;
    }
    if (nextX == kNone && stepX != 0)
        nextX = NextCrossing(stepX, cellX, posX, startX, dirX);
    if (nextY == kNone && stepY != 0)
        nextY = NextCrossing(stepY, cellY, posY, startY, dirY);
    if (nextX < nextY) {
        t = nextX;
        nextX = kNone;
    } else if (nextY < nextX) {
        t = nextY;
        nextY = kNone;
    } else {
        t = nextX == kNone ? 1.0 : nextX;
        nextX = nextY = kNone;
    }
    posX = startX + t * dirX;
    posY = startY + t * dirY;
    const int32_t newX = static_cast<int32_t>(std::floor(posX + kCellBias));
    const int32_t newY = static_cast<int32_t>(std::floor(posY + kCellBias));
    if (newX != cellX) {
        cellX = newX;
        nextX = kNone;
    }
    if (newY != cellY) {
        cellY = newY;
        nextY = kNone;
    }
}
