/*
 * Compares entries by index alone and streams index, then value, as 32-bit integers.
 */
#include "foundation/core/KRIndexData.h"

#include "foundation/core/KRFile.h"

bool KRIndexData::IsEqual(const KRIndexData& other) const
{
    return index == other.index;
}

void KRIndexData::Read(KRFile& stream)
{
    if (stream.ok)
        index = stream.ReadInt32(0);
    // When reading index fails, index becomes 0 and value keeps its old content.
    if (stream.ok)
        value = stream.ReadInt32(0);
}

bool KRIndexData::Write(KRFile& stream)
{
    return stream.WriteInt32(index) && stream.WriteInt32(value);
}
