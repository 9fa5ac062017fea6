#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/KRContainer.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRMemoryFile.h"

// A writer of layered texture streams for the tests (the program has none), laid out as the format
// says: a 12-byte head, then one picture (kind 1) or the background, the layer count and the layer
// records with their names, pixels and children (kind 2). It remembers where each 4-byte field landed,
// for the mutation tests.

namespace krt {

// Pixel data as the bitmap stream reader takes it for a 40-byte header of the pixel type.
struct Pixels {
    int32_t pixelType = 14;
    int32_t colourCount = 0;
    std::string bytes;
};

// Rows of 32-bit pixels (types 11 and 14): bottom row first, each pixel B, G, R, A.
inline Pixels Argb32(int width, int height, const std::vector<uint32_t>& topDown, int32_t pixelType = 14)
{
    Pixels p;
    p.pixelType = pixelType;
    for (int y = height - 1; y >= 0; y--) {
        for (int x = 0; x < width; x++) {
            const uint32_t v = topDown[size_t(y) * size_t(width) + size_t(x)];
            p.bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
    }
    return p;
}

// A picture of one colour.
inline Pixels Solid(int width, int height, uint32_t argb)
{
    return Argb32(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), argb));
}

struct Layer {
    std::string name;
    int32_t blend = 0;
    int32_t opacity = 100;
    uint32_t flags = 1; // visible
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t pixelType = -1; // a group unless pixels are given
    int32_t colourCount = 0;
    std::string pixels; // written only for a draw layer with a non-empty rectangle
    std::vector<Layer> children;
    // When set, written in place of the name's length and the children's count.
    bool overrideNameLength = false;
    int32_t nameLength = 0;
    bool overrideChildCount = false;
    int32_t childCount = 0;
};

// A draw layer showing the pixels at (left, top).
inline Layer Picture(const std::string& name, int32_t left, int32_t top, int width, int height, const Pixels& p)
{
    Layer l;
    l.name = name;
    l.left = left;
    l.top = top;
    l.right = left + width;
    l.bottom = top + height;
    l.pixelType = p.pixelType;
    l.colourCount = p.colourCount;
    l.pixels = p.bytes;
    return l;
}

struct Stream {
    int32_t kind = 2;
    int32_t width = 4;
    int32_t height = 4;
    // Kind 1.
    Pixels picture;
    // Kind 2.
    uint32_t background = 0;
    std::vector<Layer> layers;
    bool overrideLayerCount = false;
    int32_t layerCount = 0;
};

struct Written {
    std::string bytes;
    std::vector<size_t> fields;
};

class Writer {
public:
    Written out;

    void I32(int32_t v)
    {
        out.fields.push_back(out.bytes.size());
        out.bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
    void U32(uint32_t v) { I32(int32_t(v)); }

    void WriteLayer(const Layer& l)
    {
        I32(l.overrideNameLength ? l.nameLength : int32_t(l.name.size()));
        I32(l.blend);
        I32(l.opacity);
        U32(l.flags);
        I32(l.left);
        I32(l.top);
        I32(l.right);
        I32(l.bottom);
        I32(l.pixelType);
        I32(l.colourCount);
        I32(l.overrideChildCount ? l.childCount : int32_t(l.children.size()));
        out.bytes += l.name;
        if (l.pixelType != -1 && l.right > l.left && l.bottom > l.top)
            out.bytes += l.pixels;
        for (const Layer& child : l.children)
            WriteLayer(child);
    }
};

inline Written Write(const Stream& s)
{
    Writer w;
    w.I32(s.kind);
    w.I32(s.width);
    w.I32(s.height);
    if ((s.kind & 3) == 1) {
        w.I32(s.picture.pixelType);
        w.I32(s.picture.colourCount);
        w.out.bytes += s.picture.bytes;
    } else {
        w.U32(s.background);
        w.I32(s.overrideLayerCount ? s.layerCount : int32_t(s.layers.size()));
        for (const Layer& l : s.layers)
            w.WriteLayer(l);
    }
    return w.out;
}

// The plain bytes inside a container of the texture signature.
inline std::string Container(const std::string& plain)
{
    KRDeflate writer;
    writer.signature = KRContainerTextureSignature;
    KRMemoryFile* file = writer.OpenMemory();
    if (!file)
        return std::string();
    std::string out;
    if (writer.Write(plain.data(), 0, int32_t(plain.size()), false) && writer.Close())
        out.assign(reinterpret_cast<const char*>(file->GetBuffer()), size_t(file->GetSize()));
    delete file;
    return out;
}

// Where the container keeps the CRC of its plain bytes.
constexpr size_t kContainerCrcAt = 12;

} // namespace krt
