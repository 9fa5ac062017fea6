#include "app/document/Ov2Image.h"

#include <cstring>

namespace {

// Versions that added a part of the stream.
constexpr int32_t kVersionGroups = 10;
constexpr int32_t kVersionBounds = 14;

int32_t GetInt32(const uint8_t* p)
{
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

KRString Ov2ImageLoader::GetDescription()
{
    return KRString(kOv2Description);
}

KRString Ov2ImageLoader::GetExtension()
{
    return KRString(kOv2Extension);
}

// The indexes are not used: records come in stream order.
bool Ov2ImageLoader::GetLayerInfo(int32_t, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                                  int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                                  int32_t* editDisabled, int32_t* group, int32_t* subLayerCount)
{
    return ReadRecord(version >= kVersionGroups, true, name, nameSize, blendMode, opacity, visible, maskWithBelow,
                      protectOpacity, editDisabled, group, subLayerCount);
}

// The point count and has-pixels stay as the caller preset them: ov2 keeps no paths.
bool Ov2ImageLoader::GetSubLayerInfo(int32_t, int32_t, char* name, int32_t nameSize, int32_t* blendMode,
                                     int32_t* opacity, int32_t* visible, int32_t* maskWithBelow,
                                     int32_t* protectOpacity, int32_t* editDisabled, int32_t* group, int32_t*,
                                     int32_t*)
{
    return ReadRecord(version >= kVersionGroups, false, name, nameSize, blendMode, opacity, visible, maskWithBelow,
                      protectOpacity, editDisabled, group, nullptr);
}

// Rows go straight from the decoder to their place in the caller's canvas-sized buffer; a null
// buffer skips them.
bool Ov2ImageLoader::GetLayerPixel(int32_t, int32_t, uint32_t* pixels)
{
    if (!valid)
        return false;
    int32_t left = 0, top = 0, right = width, bottom = height;
    if (version >= kVersionBounds) {
        uint8_t rect[16];
        if (!ReadExact(rect, sizeof rect))
            return Invalidate();
        left = GetInt32(rect);
        top = GetInt32(rect + 4);
        right = GetInt32(rect + 8);
        bottom = GetInt32(rect + 12);
        if (left > right || top > bottom)
            return true; // no pixels whose alpha is not 0
        if (left < 0 || top < 0 || right > width || bottom > height)
            return Invalidate();
    }
    const int64_t rowBytes = int64_t(right - left) * 4;
    for (int32_t y = top; y < bottom; y++) {
        uint32_t* row = pixels ? pixels + int64_t(y) * width + left : nullptr;
        if (!ReadExact(row, rowBytes))
            return Invalidate();
    }
    return true;
}

