#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/core/KRMemoryFile.h"

// Little-endian record bytes built field by field, for the readers' tests. A test that adds fields of its
// own derives as struct Bytes : RecordBytesOf<Bytes>, so every field chains in its own type.
template <class Self>
struct RecordBytesOf {
    std::vector<uint8_t> data;
    Self& I32(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return self();
    }
    Self& U8(uint8_t v)
    {
        data.push_back(v);
        return self();
    }
    Self& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return I32(int32_t(u));
    }
    Self& Text(const char* s)
    {
        data.insert(data.end(), s, s + std::strlen(s));
        return self();
    }
    // count pixels of 8 bytes, every byte value.
    Self& Pixels(int count, uint8_t value)
    {
        data.insert(data.end(), static_cast<size_t>(count) * 8, value);
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

struct RecordBytes : RecordBytesOf<RecordBytes> {};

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
