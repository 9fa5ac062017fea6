#include "foundation/core/KRFile.h"

// The value strings these slots read and write arrive with the value model. Until then the
// stream forms that need no value string behave as they always will (a null string writes
// nothing, or a count of 0), and the others report failure without touching the stream.

VMString* KRFile::ReadVMString(int32_t)
{
    ok = 0;
    return nullptr;
}

VMString* KRFile::ReadLVMString()
{
    ok = 0;
    return nullptr;
}

bool KRFile::WriteVMString(VMString* text)
{
    return text == nullptr;
}

bool KRFile::WriteLVMString(VMString* text)
{
    if (text)
        return false;
    return WriteInt32(0);
}
