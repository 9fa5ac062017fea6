#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/core/KRMemoryFile.h"

// Little-endian record bytes built field by field, for the readers' tests.
struct RecordBytes {
    std::vector<uint8_t> data;
    RecordBytes& I32(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    RecordBytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    RecordBytes& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return I32(int32_t(u));
    }
    RecordBytes& Text(const char* s)
    {
        data.insert(data.end(), s, s + std::strlen(s));
        return *this;
    }
    // count pixels of 8 bytes, every byte value.
    RecordBytes& Pixels(int count, uint8_t value)
    {
        data.insert(data.end(), static_cast<size_t>(count) * 8, value);
        return *this;
    }
};

// What a writable memory stream holds up to its cursor.
inline std::vector<uint8_t> WrittenBytes(KRMemoryFile* file)
{
    const int64_t n = file->Tell();
    std::vector<uint8_t> out(static_cast<size_t>(n));
    file->Seek(0, 0);
    if (n > 0)
        file->Read(out.data(), int32_t(n));
    return out;
}
