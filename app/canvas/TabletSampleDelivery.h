#pragma once

#include "app/canvas/TabletStatus.h"
#include "foundation/ui/KRWin32Tablet.h"

// The tablet's sample as the canvas's record, handed to the window: a fresh record for each call,
// with the window position left at its default for the canvas to fill.
inline bool DeliverTabletSample(KRWin32Window* window, int event, const KRWin32TabletSample& sample)
{
    TabletStatus status;
    status.position = VMPoint(sample.position.x, sample.position.y);
    status.x = sample.x;
    status.y = sample.y;
    status.pressure = sample.pressure;
    status.shift = sample.shift;
    status.ctrl = sample.ctrl;
    status.eraser = sample.eraser;
    status.alt = sample.alt;
    return window->OnTablet(event, status);
}
