#pragma once

#include <cstdint>
#include <string>

#include "foundation/imaging/KRWin32DIB16.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/value/VMIntSeq.h"

// Small pixel pictures of frame buffers: one text line per row, '.' for a pixel that still holds
// the background and a mark for each other value, so a whole buffer is compared in one assertion
// and a failure shows the picture.
template <class Buffer, class Mark>
std::string PictureOf(Buffer& dib, int32_t w, int32_t h, Mark mark)
{
    std::string out;
    auto* p = dib.GetPixels();
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++)
            out += mark(p[y * dib.GetWidth() + x]);
        out += '\n';
    }
    return out;
}

// '#' for any pixel other than 0.
template <class Buffer>
std::string Marks(Buffer& dib, int32_t w, int32_t h)
{
    return PictureOf(dib, w, h, [](uint32_t v) { return v ? '#' : '.'; });
}

// Joins picture rows given one per argument.
inline std::string Rows(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* r : rows) {
        out += r;
        out += '\n';
    }
    return out;
}

// A seeded generator of test values.
struct TestRandom {
    uint32_t seed;
    uint32_t Next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    }
    // A value from 0 to n - 1.
    int32_t Below(int32_t n) { return int32_t((Next() >> 8) % uint32_t(n)); }
};

// Fills every pixel from a seeded generator, alpha included.
inline void FillNoise(KRWin32DIB32& dib, uint32_t seed)
{
    TestRandom random{seed};
    uint32_t* p = dib.GetPixels();
    for (int32_t i = 0; i < dib.GetWidth() * dib.GetHeight(); i++)
        p[i] = random.Next();
}

// Rectangles and points as text, so assertions show their values.
inline std::string Text(const VMRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
inline std::string Text(const VMPoint& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}
