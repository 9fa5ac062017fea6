#pragma once

#include <cstdint>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/BrushTip.h"

// A brush settings window that hands out a real tip.
class TipBrushWindow : public FakeBrushWindow {
public:
    BrushTip* GetCurrentBrush(BrushObject* target) override
    {
        FakeBrushWindow::GetCurrentBrush(target);
        return tip;
    }
    BrushTip* MakeBrushTip(const BrushObject& brush) override
    {
        FakeBrushWindow::MakeBrushTip(brush);
        return tip;
    }
    BrushTip* tip = nullptr;
};

// A pointer sample at a canvas position; the window point follows the canvas point at 100 %.
inline TabletStatus PointerAt(float x, float y, float pressure = 1.0f)
{
    TabletStatus sample;
    sample.position = VMPoint(int(x), int(y));
    sample.x = x;
    sample.y = y;
    sample.pressure = pressure;
    sample.windowPosition = VMPoint(int(x), int(y));
    return sample;
}

// A hard round tip of the given diameter whose size jitter makes every dab draw once from the
// stroke's generator, so the generator's state counts the dabs.
inline bool MakeCountingTip(BrushTip& tip, int diameter)
{
    tip.smooth = 0;
    if (!tip.CreateRoundMask(diameter, -1))
        return false;
    tip.buildUp = 0;
    tip.size = float(diameter);
    tip.interval = 0.25f;
    tip.sizeJitter = 1.0f;
    return true;
}

// The app fixture with the brush settings window handing out a 5-pixel counting tip.
class ToolTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(MakeCountingTip(tip, 5));
        tipWindow.tip = &tip;
        main.brushParamWindow = &tipWindow;
    }

    BrushTip tip;
    TipBrushWindow tipWindow;
};
