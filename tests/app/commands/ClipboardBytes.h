#pragma once

#include <cstdint>
#include <vector>

// Bytes of clipboard blocks as another program could leave them, for the readers' tests.
namespace clipboard_bytes {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A block of the program's format: kind, length (the data's size unless given), data.
inline Bytes Block(uint32_t kind, const Bytes& data, int64_t length = -1)
{
    Bytes out;
    PutU32(out, kind);
    PutU32(out, uint32_t(length < 0 ? int64_t(data.size()) : length));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace clipboard_bytes
