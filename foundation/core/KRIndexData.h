#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

class KRFile;

// An index with a second number (a path and its count of selected points), equal by index alone.
// Stored as two little-endian i32, index first.
class KRIndexData {
public:
    KRIndexData() = default;
    KRIndexData(int32_t index, int32_t value) : index(index), value(value) {}

    virtual bool IsEqual(const KRIndexData& other) const;
    // Leaves the fields as they were while the stream's ok flag is clear.
    virtual void Read(KRFile& stream);
    virtual bool Write(KRFile& stream);

    int32_t index = 0;
    int32_t value = 0;
};

inline bool KRArrayElementsEqual(const KRIndexData& a, const KRIndexData& b)
{
    return a.IsEqual(b);
}
