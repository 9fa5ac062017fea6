#pragma once

class BrushObject;
class BrushTip;

// The brush settings window, whose current brush a press copies into the document. BrushParamDialog
// is the window; a bare BrushWindow has no tips to give, as for documents without one.
class BrushWindow {
public:
    virtual ~BrushWindow() = default;

    // Copies the current brush into the target (when given) and answers the window's tip for it
    // (the window keeps it).
    virtual BrushTip* GetCurrentBrush(BrushObject* /*target*/) { return nullptr; }
    // The same with the brush kind forced (0 normal, 2 texture tile), as the fill command draws with
    // the current brush's values; the window builds its spare tip for it.
    virtual BrushTip* GetCurrentBrushOfKind(BrushObject* target, int /*kind*/) { return GetCurrentBrush(target); }
    // A tip built for a recorded brush in the window's spare tip (the window keeps it).
    virtual BrushTip* MakeBrushTip(const BrushObject& /*brush*/) { return nullptr; }
    // The fixed 2-pixel hard round tip for the edges of filled shapes (the window keeps it).
    virtual BrushTip* GetEdgeTip() { return nullptr; }
    // The brush cursor's diameter in canvas pixels; 0 when the window has no brush.
    virtual int GetBrushSize() { return 0; }
    // Makes a copy of the brush (a brush list pick) the current brush of its kind.
    virtual void SetBrush(const BrushObject* /*brush*/) {}
    // The current brush slot, 0 to 3; slots 2 and 3 are the erasers.
    virtual int GetCurrentSlot() { return 0; }
    // The two pressure check boxes (size, density); false, leaving both as given, without controls.
    virtual bool GetPressureChecks(bool& /*size*/, bool& /*density*/) { return false; }
};
