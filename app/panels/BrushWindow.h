#pragma once

// The brush settings window, whose current brush a press copies into the document.
// Stand-in: no operations yet; the brush issue adds the brush it hands out.
class BrushWindow {
public:
    virtual ~BrushWindow() = default;
};
