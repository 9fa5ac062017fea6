#pragma once

#include <cstdint>

class KRBitmapObject;

// The brush library window, as path brushes look up their pattern pictures in it.
// Stand-in: the brush panel issue builds the library with its tabs; until then it holds no pattern.
class BrushListDialog {
public:
    virtual ~BrushListDialog() = default;

    // The pattern picture with that id among the brushes of all tabs, or null (not referenced for the
    // caller).
    virtual KRBitmapObject* FindPatternImage(uint32_t /*id*/) { return nullptr; }
};
