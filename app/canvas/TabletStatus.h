#pragma once

#include <cstdint>

#include "foundation/value/VMIntSeq.h"

// One pen or mouse sample, copied by value. The tablet fills the screen position in whole pixels,
// the same position in floats, the pressure and the four flags; the canvas converts the position
// into the receiving window and queues the sample.
struct TabletStatus {
    VMPoint position;       // screen pixels
    float x = 0.0f;         // the same position with the tablet's fraction
    float y = 0.0f;
    float pressure = 0.0f;  // 0.0 to 1.0
    uint8_t shift = 0;      // Shift held
    uint8_t ctrl = 0;       // Ctrl held
    uint8_t eraser = 0;     // the pen's eraser end
    uint8_t alt = 0;        // Alt held
    VMPoint windowPosition; // in the receiving window; the tablet leaves the default

    TabletStatus() = default;
    TabletStatus(const TabletStatus& other) = default;
    TabletStatus& operator=(const TabletStatus& other) = default;

    // Every field of the other sample but the window position, which goes back to (0, 0): the
    // receiving window fills it in its own client coordinates.
    void InitFromSample(const TabletStatus& other)
    {
        *this = other;
        windowPosition = VMPoint(0, 0);
    }
};
