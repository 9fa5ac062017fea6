#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/VMObject.h"

// The value model only holds the bitmap; deleting it needs the bitmap's own type, which lives in
// the imaging layer above the value model.
void VMBitmapObject::DeleteBitmap(KRBitmap* value)
{
    delete value;
}
