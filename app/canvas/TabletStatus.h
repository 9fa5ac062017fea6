#pragma once

#include <cstdint>

// Stand-in for the value model's point until it lands: the two 32-bit coordinates VMPoint holds.
struct TabletPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One pen or mouse sample, copied by value. The tablet fills the screen position in whole pixels,
// the same position in floats, the pressure and the four flags; the canvas converts the position
// into the receiving window and queues the sample.
struct TabletStatus {
    TabletPoint position;          // screen pixels
    float x = 0.0f;                // the same position with the tablet's fraction
    float y = 0.0f;
    float pressure = 0.0f;         // 0.0 to 1.0
    uint8_t shift = 0;             // Shift held
    uint8_t ctrl = 0;              // Ctrl held
    uint8_t eraser = 0;            // the pen's eraser end
    uint8_t alt = 0;               // Alt held
    TabletPoint windowPosition;    // in the receiving window; the tablet leaves the default
};
