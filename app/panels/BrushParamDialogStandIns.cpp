#include "app/panels/BrushParamDialog.h"

// Stand-in: the texture list issue returns its first picture here.
KRBitmapObject* FirstTexturePicture(MainWindow*)
{
    return nullptr;
}

