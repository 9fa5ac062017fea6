#pragma once

#include "PathStructureSupport.h"
#include "app/paths/PathFillEdit.h"

// The colours the fill tests keep in the colour panel: the drawing colour (active) and the background.
constexpr uint32_t kDrawing = 0xFF102030;
constexpr uint32_t kBackground = 0xFFA0B0C0;

// Paths of one path layer for the fill commands and tools, with the colour panel holding kDrawing and
// kBackground.
class PathFillFixture : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        colorWindow.colors[0] = kDrawing;
        colorWindow.colors[1] = kBackground;
    }
    // A closed square at (x, y) with the colour, made the layer's last path.
    PathObject* Square(float x, float y, float side, uint32_t colour)
    {
        return AddPath(0, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, colour, true);
    }
};
