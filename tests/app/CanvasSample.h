#pragma once

#include <cstdint>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"

// Keys held with a sample, as bits of CanvasSample's keys.
constexpr uint32_t kSampleShift = 1;
constexpr uint32_t kSampleCtrl = 2;
constexpr uint32_t kSampleAlt = 4;

// A full-pressure pointer sample at the canvas point: its pixel the point truncated, its window point
// from the document's view, with the keys held.
inline TabletStatus CanvasSample(const DocumentWindow& document, double x, double y, uint32_t keys = 0)
{
    TabletStatus s;
    s.x = float(x);
    s.y = float(y);
    s.position = VMPoint(int32_t(x), int32_t(y));
    s.windowPosition = document.CanvasToWindow(x, y);
    s.pressure = 1.0f;
    s.shift = keys & kSampleShift ? 1 : 0;
    s.ctrl = keys & kSampleCtrl ? 1 : 0;
    s.alt = keys & kSampleAlt ? 1 : 0;
    return s;
}
