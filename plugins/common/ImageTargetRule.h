#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

// Which pixels of a document an image process recolours: target 0 the composite image (kept in the
// top layer, every other layer deleted), 1 every layer, 2 the current sub-layer when there is one,
// else the current layer. The processes of both image-process libraries share it.
enum ImageTargetType : int32_t {
    kImageTargetComposite = 0,
    kImageTargetAllLayers = 1,
    kImageTargetCurrentLayer = 2,
};

// One call of a process's Run, as the program hands it over. Rectangles are left, top, right,
// bottom with right and bottom exclusive; bounds is null for a layer without pixels.
struct ImageTargetCall {
    int32_t targetType;
    int32_t width;
    int32_t height;
    int32_t currentLayer;
    int32_t currentSubLayer; // -1 when none is current
    int32_t layer;
    int32_t subLayer; // -1 for the layer itself
    KRPixel64* destination;
    int32_t* outRect;
    const KRPixel64* source;
    const int32_t* bounds;
    const KRPixel64* composite;
    int32_t* action;
    int32_t* visible;
};

// A row function recolours count pixels from src into dst; the process picks it once per call.
using ImageTargetRowFunction = void (*)(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context);

// Applies the rule: decides what the call writes and runs row over it. Returns what Run returns.
bool ImageTargetRun(const ImageTargetCall& call, ImageTargetRowFunction row, const void* context);

// A rectangle (left, top, right, bottom) cut to the canvas; false when nothing of it is left.
bool ImageTargetClip(const int32_t* rect, int32_t width, int32_t height, int32_t* clipped);

// Whether a point of a vector layer stays in place: with target 2 every layer but the current one
// (the current sub-layer when one exists); with targets 0 and 1 none.
bool ImageTargetAdjustLocate(int32_t targetType, int32_t layer, int32_t subLayer, int32_t currentLayer,
                             int32_t currentSubLayer);

// The pixel that "gray", "mono" and colour reduction work on: the source laid over transparent white
// with KRPixel64::Blend, to the bit.
inline KRPixel64 ImageTargetOverTransparentWhite(const KRPixel64& source)
{
    if (source.a == kKRPixel64Full)
        return source;
    KRPixel64 q{kKRPixel64Full, kKRPixel64Full, kKRPixel64Full, 0};
    if (source.a != 0)
        q.Blend(source, false);
    return q;
}
