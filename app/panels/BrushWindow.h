#pragma once

class BrushTip;

// The brush settings window, whose current brush a press copies into the document.
// Stand-in: the brush issue adds the brush it hands out; until then it has no tips to give.
class BrushWindow {
public:
    virtual ~BrushWindow() = default;

    // The window's tip for its current brush (the window keeps it).
    // Stand-in: the brush issue also copies the current brush into a target BrushObject here.
    virtual BrushTip* GetCurrentBrush() { return nullptr; }
    // A tip built for a recorded brush in the window's spare tip (the window keeps it).
    // Stand-in: takes the recorded BrushObject once the brush issue builds it.
    virtual BrushTip* MakeBrushTip() { return nullptr; }
    // The fixed 2-pixel hard round tip for the edges of filled shapes (the window keeps it).
    virtual BrushTip* GetEdgeTip() { return nullptr; }
};
