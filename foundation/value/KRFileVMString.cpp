#include "foundation/core/KRFile.h"

#include "foundation/value/VMString.h"

// The bytes arrive through ReadInto, which grows its string only as bytes really come, so a count
// taken from the stream cannot make the reader allocate more than the stream holds. The value
// string then shares that buffer instead of copying it.
VMString* KRFile::ReadVMString(int32_t n)
{
    KRString bytes;
    const int32_t got = ReadInto(bytes, n);
    VMString* text = new VMString;
    if (got < 0)
        return text;
    if (bytes.GetBuffer())
        text->AttachBuffer(bytes.GetBuffer());
    else
        text->Reserve(0, 0, false);
    return text;
}

VMString* KRFile::ReadLVMString()
{
    const int32_t count = ReadInt32(0);
    if (!ok)
        return new VMString;
    if (count < 0) {
        ok = 0;
        return new VMString;
    }
    VMString* text = ReadVMString(count);
    if (!ok)
        text->Empty();
    return text;
}

bool KRFile::WriteVMString(VMString* text)
{
    if (!text)
        return true;
    return Write(text->GetBytes(), 0, text->GetLength());
}

bool KRFile::WriteLVMString(VMString* text)
{
    if (!text)
        return WriteBlock(nullptr, 0, 0);
    return WriteBlock(text->GetBytes(), 0, text->GetLength());
}
