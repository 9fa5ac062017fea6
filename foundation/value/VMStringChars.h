#pragma once

#include <cstdint>
#include <cstring>

// Byte-level helpers shared by the VMString sources: code page 932 character steps, set
// membership and little-endian stores.
namespace VMStringChars {

// A lead byte of code page 932; the byte after it belongs to the same character.
inline bool IsLeadByte(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes in the character that starts at i: 2 for a lead byte with a byte after it, else 1.
inline int32_t CharLength(const uint8_t* p, int32_t i, int32_t length)
{
    return (IsLeadByte(p[i]) && i + 1 < length) ? 2 : 1;
}

// strchr's membership: a zero byte is found as the set's terminator, so it belongs to every set.
inline bool InSet(const char* set, uint8_t b)
{
    return std::strchr(set, b) != nullptr;
}

inline void StoreUInt16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreUInt32(uint8_t* p, uint32_t value)
{
    for (int k = 0; k < 4; k++)
        p[k] = static_cast<uint8_t>(value >> (8 * k));
}

inline int32_t TextLength(const char* text)
{
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

} // namespace VMStringChars
