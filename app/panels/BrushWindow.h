#pragma once

class BrushObject;
class BrushTip;

// The brush settings window as the canvas, the commands and the other panels ask it for the brush
// to paint with. BrushParamDialog is the window; every answer is its own.
class BrushWindow {
public:
    virtual ~BrushWindow() = default;

    // Copies the current brush into the target (when given) and answers the window's tip for it
    // (the window keeps it); null when the tip's mask cannot be built.
    virtual BrushTip* GetCurrentBrush(BrushObject* target) = 0;
    // The same with the brush kind forced (0 normal, 2 texture tile), as the fill command draws with
    // the current brush's values; the window builds its spare tip for it.
    virtual BrushTip* GetCurrentBrushOfKind(BrushObject* target, int kind) = 0;
    // A tip built for a recorded brush in the window's spare tip (the window keeps it).
    virtual BrushTip* MakeBrushTip(const BrushObject& brush) = 0;
    // The fixed 2-pixel hard round tip for the edges of filled shapes (the window keeps it).
    virtual BrushTip* GetEdgeTip() = 0;
    // The diameter in canvas pixels of the next dab at full pressure: the brush cursor's size.
    virtual int GetBrushSize() = 0;
    // Makes a copy of the brush (a brush list pick) the current brush of its kind.
    virtual void SetBrush(const BrushObject* brush) = 0;
    // The current brush slot, 0 to 3; slots 2 and 3 are the erasers.
    virtual int GetCurrentSlot() = 0;
    // The two pressure check boxes (size, density); false, leaving both as given, without controls.
    virtual bool GetPressureChecks(bool& size, bool& density) = 0;
};
