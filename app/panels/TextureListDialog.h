#pragma once

#include <cstdint>

class KRBitmapObject;

// The texture window, as path brushes look up their pictures in it.
// Stand-in: the texture panel issue builds the window with its tabs; until then it holds no texture.
class TextureListDialog {
public:
    virtual ~TextureListDialog() = default;

    // The texture picture with that id among all texture tabs, or null (not referenced for the caller).
    virtual KRBitmapObject* FindTextureImage(uint32_t /*id*/) { return nullptr; }
};
