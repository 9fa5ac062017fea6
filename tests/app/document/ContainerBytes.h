#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflate.h"

// The compressed container around plain bytes, and the plain bytes of a container (empty when it
// does not decode), for the tests of the native formats.
inline std::string Compressed(const std::string& plain)
{
    int32_t length = 0;
    void* block = KRDeflateMemory(&length, plain.data(), int32_t(plain.size()));
    std::string out(static_cast<const char*>(block), size_t(length));
    GlobalFree(block);
    return out;
}

inline std::string Plain(const std::string& container)
{
    int32_t size = 0;
    void* block = KRInflateMemory(container.data(), int32_t(container.size()), &size);
    std::string out = block ? std::string(static_cast<const char*>(block), size_t(size)) : std::string();
    if (block)
        GlobalFree(block);
    return out;
}
