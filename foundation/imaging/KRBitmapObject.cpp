/*
 * Frees the held bitmap on destruction or replacement.
 */
#include "foundation/imaging/KRBitmapObject.h"

#include "foundation/imaging/KRBitmap.h"

KRBitmapObject::~KRBitmapObject()
{
    delete bitmap;
    bitmap = nullptr;
}

void KRBitmapObject::SetBitmap(KRBitmap* value)
{
    // Without this, setting the same bitmap again would leave it dangling.
    if (value == bitmap)
        return;
    delete bitmap;
    bitmap = value;
}
