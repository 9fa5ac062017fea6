#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

// The camera layer's tool window as the layer calls it: its list of camera sets and the controls of
// the edited set.
// Stand-in: the camera tool window issue builds the window with its list, controls and placement;
// until then it records each call in `trace`, so that the layer's refreshes can be followed.
class CameraToolWindow {
public:
    // Re-reads the edited set's controls; with list it also rebuilds the list of sets.
    void Refresh(bool list);
    // The list entry at index shows the name.
    void SetListEntryName(int index, const char* name);

    KRString trace;
};
