#pragma once

#include <cstdint>

#include "foundation/core/KRInflate.h"

// Whole reads from a container reader for the 3D file readers: a short read is a truncated file.
inline bool KRReadExact(KRInflate& reader, void* out, int32_t n)
{
    int32_t done = 0;
    while (done < n) {
        const int32_t got = reader.Read(out, done, n - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Reads past whatever follows what a reader took, so that the container's check at the close covers
// every byte of it. False after a decoding error.
inline bool KRSkipRest(KRInflate& reader)
{
    for (;;) {
        const int32_t got = reader.Read(nullptr, 0, 0x10000);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
    }
}
