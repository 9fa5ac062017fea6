#include "app/document/Ov2Image.h"

#include <cstring>

namespace {

void PutInt32(uint8_t* p, int32_t value)
{
    std::memcpy(p, &value, sizeof value);
}

} // namespace

KRString Ov2ImageSaver::GetDescription()
{
    return KRString(kOv2Description);
}

KRString Ov2ImageSaver::GetExtension()
{
    return KRString(kOv2Extension);
}

bool Ov2ImageSaver::SetLayerInfo(int32_t, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                                 int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                                 int32_t subLayerCount)
{
    return WriteRecord(name, blendMode, opacity, visible, maskWithBelow, protectOpacity, editDisabled, group, true,
                       subLayerCount);
}

// The point count is ignored and the wants-pixels answer left as preset (false): ov2 keeps no paths,
// and every sub-layer arrives with its pixels.
bool Ov2ImageSaver::SetSubLayerInfo(int32_t, int32_t, const char* name, int32_t blendMode, int32_t opacity,
                                    int32_t visible, int32_t maskWithBelow, int32_t protectOpacity,
                                    int32_t editDisabled, int32_t group, int32_t, int32_t*)
{
    return WriteRecord(name, blendMode, opacity, visible, maskWithBelow, protectOpacity, editDisabled, group, false,
                       0);
}

// Only the bounds of the pixels whose alpha is not 0 are stored; a layer without any is the
// rectangle (0, 0, -1, -1) and no rows.
bool Ov2ImageSaver::SetLayerPixel(int32_t, int32_t, const uint32_t* pixels)
{
    if (!valid || !writer || !pixels)
        return valid = false;
    int32_t left = width, top = -1, right = 0, bottom = 0;
    for (int32_t y = 0; y < height; y++) {
        int32_t first = 0, last = 0;
        if (!ImagePaintedSpan(pixels + int64_t(y) * width, width, &first, &last))
            continue;
        if (top < 0)
            top = y;
        bottom = y + 1;
        if (first < left)
            left = first;
        if (last + 1 > right)
            right = last + 1;
    }
    uint8_t rect[16];
    if (top < 0) {
        PutInt32(rect, 0);
        PutInt32(rect + 4, 0);
        PutInt32(rect + 8, -1);
        PutInt32(rect + 12, -1);
        return Put(rect, sizeof rect);
    }
    PutInt32(rect, left);
    PutInt32(rect + 4, top);
    PutInt32(rect + 8, right);
    PutInt32(rect + 12, bottom);
    if (!Put(rect, sizeof rect))
        return false;
    for (int32_t y = top; y < bottom; y++)
        if (!Put(pixels + int64_t(y) * width + left, (right - left) * 4))
            return false;
    return true;
}

