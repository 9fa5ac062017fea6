#pragma once

#include <cfloat>
#include <cstdint>

// Steps a segment through a grid of unit cells, one cell boundary per Next, for the renderer's
// grid traversals. The walk is active until Next finds the position at the end.
struct KRCellWalker {
    // A crossing parameter that is not known (or lies past the end).
    static constexpr double kNone = DBL_MAX;

    int32_t cellX = 0;
    int32_t cellY = 0;
    double posX = 0.0;
    double posY = 0.0;
    double dirX = 0.0; // end minus start
    double dirY = 0.0;
    double startX = 0.0;
    double startY = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    double nextX = kNone; // parameter of the next vertical grid line crossing
    double nextY = kNone; // parameter of the next horizontal grid line crossing
    double t = 0.0;       // 0 at the start, 1 at the end
    int32_t stepX = 0;    // sign of dirX
    int32_t stepY = 0;
    uint8_t active = 0;

    void Start(double x0, double y0, double x1, double y1);
    void Next();
};
