#pragma once

#include <cstdint>

// What a document reads of the colour window: the two colours and which of them is active.
class ColorWindow {
public:
    virtual ~ColorWindow() = default;

    // Redraws one of the two colour squares (0 foreground, 1 background).
    virtual void DrawSwatch(int index) = 0;
    // Brings the window's pickers and sliders to the active colour after someone else set it.
    virtual void UpdateControls() = 0;

    uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF}; // ARGB: foreground, background
    int activeIndex = 0;
};
