#include "app/panels/BrushParamDialog.h"

// Stand-in: the texture list issue returns its first picture here.
KRBitmapObject* FirstTexturePicture(MainWindow*)
{
    return nullptr;
}

// Stand-in: the name entry of the path commands (NameEditDialog::DoModal) replaces this.
bool AskBrushName(MainWindow*, const char*, KRString*, int, int)
{
    return false;
}
