#include "app/panels/BrushParamDialog.h"

// Stand-in: the texture list issue returns its first picture here.
KRBitmapObject* FirstTexturePicture(MainWindow*)
{
    return nullptr;
}

// Stand-in: the brush list issue (BrushListDialog) adds the brush to its current tab here.
void AddBrushToList(MainWindow*, const BrushObject&, const KRString&) {}
