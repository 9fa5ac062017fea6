#include "foundation/ui/KRWin32FitRectToMonitor.h"

namespace {

constexpr int kMaxMonitors = 16;

// Built once per process on first use and never refreshed: monitors attached later are not seen.
struct MonitorList {
    RECT monitors[kMaxMonitors] = {};
    int count = -1; // -1: not built yet
    RECT box = {};  // union of the valid monitor rectangles, starting from (0, 0, 0, 0)
};

MonitorList theMonitorList;
KRWin32MonitorSource theMonitorSource = KRWin32EnumDisplayMonitors;

bool IsValid(const RECT& r)
{
    return r.left <= r.right && r.top <= r.bottom;
}

bool AddMonitor(void* context, const RECT& monitor)
{
    MonitorList* list = static_cast<MonitorList*>(context);
    if (list->count >= kMaxMonitors)
        return false;
    list->monitors[list->count] = monitor;
    if (IsValid(monitor)) {
        RECT& box = list->box;
        if (monitor.left < box.left)
            box.left = monitor.left;
        if (monitor.top < box.top)
            box.top = monitor.top;
        if (monitor.right > box.right)
            box.right = monitor.right;
        if (monitor.bottom > box.bottom)
            box.bottom = monitor.bottom;
    }
    list->count++;
    return list->count < kMaxMonitors;
}

struct EnumContext {
    KRWin32MonitorAdd add;
    void* context;
};

BOOL CALLBACK EnumMonitor(HMONITOR, HDC, LPRECT monitor, LPARAM lParam)
{
    const EnumContext* c = reinterpret_cast<const EnumContext*>(lParam);
    return monitor && c->add(c->context, *monitor) ? TRUE : FALSE;
}

void BuildList()
{
    theMonitorList.count = 0;
    theMonitorList.box = RECT{};
    if (theMonitorSource)
        theMonitorSource(AddMonitor, &theMonitorList);
}

// One axis: a span as wide as the monitor or wider is centred on the centre; a narrower one is
// pushed inside from the near edge first, then from the far edge.
void FitSpan(LONG& low, LONG& high, LONG centre, LONG monitorLow, LONG monitorHigh)
{
    const LONG size = high - low;
    if (size >= monitorHigh - monitorLow) {
        low = centre - size / 2;
        high = low + size;
        return;
    }
    if (low <= monitorLow) {
        low = monitorLow;
        high = low + size;
    }
    if (high >= monitorHigh) {
        high = monitorHigh;
        low = high - size;
    }
}

} // namespace

// The full monitor rectangle is used, not the work area.
void KRWin32EnumDisplayMonitors(KRWin32MonitorAdd add, void* context)
{
    EnumContext c = {add, context};
    EnumDisplayMonitors(nullptr, nullptr, EnumMonitor, reinterpret_cast<LPARAM>(&c));
}

KRWin32MonitorSource KRWin32SetMonitorSource(KRWin32MonitorSource source)
{
    const KRWin32MonitorSource previous = theMonitorSource;
    theMonitorSource = source;
    theMonitorList.count = -1;
    return previous;
}

// The centre picks the monitor: its x is first clamped into the desktop box, so a rectangle
// hanging off the desktop's side still finds the monitor at that side. When no monitor holds the
// centre, the last one below or above it (same column) is taken.
void KRWin32FitRectToMonitor(RECT* rect)
{
    if (!rect)
        return;
    if (theMonitorList.count < 0)
        BuildList();
    const MonitorList& list = theMonitorList;
    if (list.count <= 0)
        return;

    LONG cx = (rect->left + rect->right) / 2;
    const LONG cy = (rect->top + rect->bottom) / 2;
    if (cx < list.box.left)
        cx = list.box.left;
    if (cx > list.box.right)
        cx = list.box.right;

    const RECT* monitor = nullptr;
    for (int i = 0; i < list.count && !monitor; i++) {
        const RECT& m = list.monitors[i];
        if (m.left <= cx && cx <= m.right && m.top <= cy && cy <= m.bottom)
            monitor = &m;
    }
    if (!monitor) {
        for (int i = 0; i < list.count; i++) {
            const RECT& m = list.monitors[i];
            if (m.left <= cx && cx <= m.right && !(m.top <= cy && cy <= m.bottom))
                monitor = &m;
        }
    }
    if (!monitor)
        return;
    FitSpan(rect->left, rect->right, cx, monitor->left, monitor->right);
    FitSpan(rect->top, rect->bottom, cy, monitor->top, monitor->bottom);
}
