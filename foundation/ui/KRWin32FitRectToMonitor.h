#pragma once

#include <windows.h>

// Keeps a rectangle on the monitor under its centre: moved inside the monitor when it fits, centred
// on its own centre when it is as wide or as high as the monitor or more.
void KRWin32FitRectToMonitor(RECT* rect);

// Reports one monitor rectangle to the list being built; false stops the enumeration.
using KRWin32MonitorAdd = bool (*)(void* context, const RECT& monitor);
// Lists the monitors through add, in order.
using KRWin32MonitorSource = void (*)(KRWin32MonitorAdd add, void* context);

// The monitors of the display, as EnumDisplayMonitors lists them.
void KRWin32EnumDisplayMonitors(KRWin32MonitorAdd add, void* context);
// Where the monitor list comes from (KRWin32EnumDisplayMonitors unless replaced). Replacing it
// forgets the list, so the next fitting builds it from the new source; returns the previous one.
KRWin32MonitorSource KRWin32SetMonitorSource(KRWin32MonitorSource source);
