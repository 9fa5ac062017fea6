#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32FitRectToMonitor.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

std::vector<RECT> theTestMonitors;

void TestMonitors(KRWin32MonitorAdd add, void* context)
{
    for (const RECT& monitor : theTestMonitors) {
        if (!add(context, monitor))
            break;
    }
}

// The test display has one screen: the monitor list comes from the rows instead.
class KRWin32FitRectToMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { previous = KRWin32SetMonitorSource(TestMonitors); }
    void TearDown() override
    {
        KRWin32SetMonitorSource(previous);
        theTestMonitors.clear();
    }
    void UseMonitors(std::vector<RECT> monitors)
    {
        theTestMonitors = std::move(monitors);
        KRWin32SetMonitorSource(TestMonitors); // forgets the list built from earlier rows
    }
    KRWin32MonitorSource previous = nullptr;
};

} // namespace

TEST_F(KRWin32FitRectToMonitorTest, RectangleStaysOnTheMonitorUnderItsCentre)
{
    struct Row {
        const char* name;
        RECT rect;
        RECT expected;
    };
    const Row rows[] = {
        {"inside the first monitor", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"over the second monitor's right edge", {3590, 100, 3890, 300}, {3540, 100, 3840, 300}},
        {"over the first monitor's left edge", {-50, 100, 250, 300}, {0, 100, 300, 300}},
        {"over the bottom edge", {100, 1000, 400, 1200}, {100, 880, 400, 1080}},
        {"straddling the two, centre on the first", {1700, 100, 2100, 300}, {1520, 100, 1920, 300}},
        {"wider than a monitor: centred on its own centre", {1000, 100, 3000, 300}, {1000, 100, 3000, 300}},
        {"wider, centre clamped to the desktop's right edge", {3000, 100, 6000, 300}, {2340, 100, 5340, 300}},
        {"as high as a monitor", {100, -40, 400, 1040}, {100, -40, 400, 1040}},
    };
    UseMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RECT r = row.rect;
        KRWin32FitRectToMonitor(&r);
        ExpectRect(r, row.expected);
    }
}

TEST_F(KRWin32FitRectToMonitorTest, WithoutMonitorsNothingChanges)
{
    UseMonitors({});
    RECT r = {-500, -500, -100, -200};
    KRWin32FitRectToMonitor(&r);
    ExpectRect(r, RECT{-500, -500, -100, -200});
    KRWin32FitRectToMonitor(nullptr);
}

// Sixteen small monitors in a row and a big one below: the big one holds the rectangle's centre,
// but only as the sixteenth monitor is it seen; as the seventeenth the rectangle is left alone
// (no monitor holds the centre, and the one in its column is too small for it).
TEST_F(KRWin32FitRectToMonitorTest, OnlyTheFirstSixteenMonitorsCount)
{
    const RECT big = {0, 200, 1600, 1000};
    const RECT start = {1500, 900, 1700, 1100};
    for (int row = 0; row < 16; row++)
        theTestMonitors.push_back(RECT{row * 100, 0, row * 100 + 100, 100});
    theTestMonitors.push_back(big);
    UseMonitors(theTestMonitors);
    RECT r = start;
    KRWin32FitRectToMonitor(&r);
    ExpectRect(r, start);

    theTestMonitors[15] = big;
    UseMonitors(theTestMonitors);
    r = start;
    KRWin32FitRectToMonitor(&r);
    ExpectRect(r, RECT{1400, 800, 1600, 1000});
}
