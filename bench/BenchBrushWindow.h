#pragma once

#include <memory>

#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/panels/BrushWindow.h"

// The brush panel's one service the path renderer asks for: a tip for a recorded brush, kept as the
// panel keeps its spare tip.
class BenchBrushWindow : public BrushWindow {
public:
    BrushTip* GetCurrentBrush(BrushObject*) override { return nullptr; }
    BrushTip* GetCurrentBrushOfKind(BrushObject*, int) override { return nullptr; }
    BrushTip* MakeBrushTip(const BrushObject& brush) override
    {
        tip.reset(brush.CreateBrushTip());
        return tip.get();
    }
    BrushTip* GetEdgeTip() override { return nullptr; }
    int GetBrushSize() override { return 0; }
    void SetBrush(const BrushObject*) override {}
    int GetCurrentSlot() override { return 0; }
    bool GetPressureChecks(bool&, bool&) override { return false; }
    std::unique_ptr<BrushTip> tip;
};
