#pragma once

#include <cstdint>

// What the path fill engine is asked to do, as the path-fill dialog chose it. Each field is an index
// into its dialog list; a caller sets all four to 0 before the dialog reads the stored values.
struct PathFillSettings {
    int32_t Type = 0;   // fill colour: 0 drawing colour, 1 background colour, 2 and 3 their tiles
    int32_t Region = 0; // 0 inside the path, 1 to 3 inside, middle and outside the brush, 4 and 5 masks
    int32_t Target = 0; // paths taken into account: 0 all, 1 the same group, 2 the same layer
    int32_t Create = 0; // how the result is created: 0 to 2, the entries of the Target list
};
