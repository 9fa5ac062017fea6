#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/document/ImageAccess.h"
#include "foundation/value/VMIntSeq.h"

// One layer or sub-layer of a scripted source: its name bytes, attributes, the rectangle it paints
// and, for a path sub-layer, its records.
struct ScriptedLayer {
    std::string name;
    int32_t group = -1;
    int32_t opacity = -1;
    VMRect paint;                 // in source coordinates; unset: transparent
    uint32_t colour = 0xFF0000FF; // ARGB
    std::vector<ScriptedLayer> subLayers;
    bool pathLayer = false;       // reports subLayers.size() as its sub-layer count
    int32_t pointCount = 0;       // path sub-layers: reported count (points holds what is given)
    int32_t hasPixels = 0;
    std::vector<PluginPathCpRecord> points;
    PluginPathFillRecord fill = {};
};

// An ImageAccess read side whose answers the test writes: the size, the layers, the path brushes,
// and one call that fails (by name and 1-based occurrence). Every call is noted in `calls`.
class ScriptedImageSource : public ImageAccessNone {
public:
    bool CanRead() override { return true; }
    bool HasPathSupport() override { return pathSupport; }
    bool GetInfo(int32_t* w, int32_t* h, int32_t* count, uint32_t* colour, ImageGridBlock*, int32_t* brushes) override
    {
        if (!Note("GetInfo"))
            return false;
        *w = width;
        *h = height;
        *count = layerCount >= 0 ? layerCount : static_cast<int32_t>(layers.size());
        *colour = 0xFFFFFFFF;
        *brushes = static_cast<int32_t>(pathBrushes.size());
        return true;
    }
    bool GetPathBrush(int32_t index, PluginPathBrushRecord* record) override
    {
        if (!Note("GetPathBrush"))
            return false;
        *record = pathBrushes[static_cast<size_t>(index)];
        return true;
    }
    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t*, int32_t* opacity, int32_t*, int32_t*,
                      int32_t*, int32_t*, int32_t* group, int32_t* subLayerCount) override
    {
        if (!Note("GetLayerInfo") || layer >= static_cast<int32_t>(layers.size()))
            return false;
        const ScriptedLayer& l = layers[static_cast<size_t>(layer)];
        CopyName(l.name, name, nameSize);
        *opacity = l.opacity;
        *group = l.group;
        if (l.pathLayer)
            *subLayerCount = static_cast<int32_t>(l.subLayers.size());
        return true;
    }
    bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t*, int32_t* opacity,
                         int32_t*, int32_t*, int32_t*, int32_t*, int32_t* group, int32_t* pointCount,
                         int32_t* hasPixels) override
    {
        if (!Note("GetSubLayerInfo"))
            return false;
        const ScriptedLayer& s = Sub(layer, subLayer);
        CopyName(s.name, name, nameSize);
        *opacity = s.opacity;
        *group = s.group;
        *pointCount = s.pointCount;
        *hasPixels = s.hasPixels;
        return true;
    }
    bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) override
    {
        if (!Note("GetLayerPixel"))
            return false;
        const ScriptedLayer& l = subLayer < 0 ? layers[static_cast<size_t>(layer)] : Sub(layer, subLayer);
        for (int y = l.paint.top; l.paint.IsSet() && y < l.paint.bottom; y++) {
            for (int x = l.paint.left; x < l.paint.right; x++)
                pixels[static_cast<size_t>(y) * width + x] = l.colour;
        }
        return true;
    }
    bool GetPathCp(int32_t layer, int32_t subLayer, int32_t point, PluginPathCpRecord* record) override
    {
        const ScriptedLayer& s = Sub(layer, subLayer);
        if (!Note("GetPathCp") || point >= static_cast<int32_t>(s.points.size()))
            return false;
        *record = s.points[static_cast<size_t>(point)];
        return true;
    }
    bool GetPathFill(int32_t layer, int32_t subLayer, PluginPathFillRecord* record) override
    {
        if (!Note("GetPathFill"))
            return false;
        *record = Sub(layer, subLayer).fill;
        return true;
    }

    // How many times the call was made.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    int32_t width = 48;
    int32_t height = 24;
    int32_t layerCount = -1; // -1: the number of layers
    bool pathSupport = true;
    std::vector<ScriptedLayer> layers;
    std::vector<PluginPathBrushRecord> pathBrushes;
    std::string failCall;
    int failAt = 0;
    std::vector<std::string> calls;

private:
    bool Note(const std::string& call)
    {
        calls.push_back(call);
        return !(call == failCall && Count(call) == failAt);
    }
    const ScriptedLayer& Sub(int32_t layer, int32_t subLayer) const
    {
        return layers[static_cast<size_t>(layer)].subLayers[static_cast<size_t>(subLayer)];
    }
    // A name that fills the buffer is handed without its terminator, as a plug-in may.
    static void CopyName(const std::string& from, char* to, int32_t size)
    {
        const size_t n = from.size() < static_cast<size_t>(size) ? from.size() : static_cast<size_t>(size);
        std::memcpy(to, from.data(), n);
        if (n < static_cast<size_t>(size))
            to[n] = 0;
    }
};

// A control point at (x, y) with every code in range and no brush.
inline PluginPathCpRecord ScriptedPoint(float x, float y)
{
    PluginPathCpRecord record = {};
    record.x = x;
    record.y = y;
    record.inX = x;
    record.inY = y;
    record.outX = x;
    record.outY = y;
    record.colour = 0xFF000000;
    return record;
}

// A path brush record of the kind, picture id and sizes.
inline PluginPathBrushRecord ScriptedBrush(int32_t kind, uint32_t picture, float minSize, float size)
{
    PluginPathBrushRecord record = {};
    record.minSize = minSize;
    record.size = size;
    record.density = 100;
    record.interval = 10;
    record.kind = kind;
    record.textureId = picture;
    record.textureScale = 100;
    return record;
}
