#include "app/document/Ov2Image.h"

#include <algorithm>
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
// buffer skips them. Pixels outside the stored rectangle are left as the caller cleared them.
bool Ov2ImageLoader::GetLayerPixel(int32_t, int32_t, uint32_t* pixels)
{
    return ReadBlock(pixels, false, nullptr);
}

bool Ov2ImageLoader::ReadLayerCanvas(uint32_t* pixels, bool* painted)
{
    return pixels && ReadBlock(pixels, true, painted);
}

// With fill, every pixel outside the stored rectangle is cleared, and the alpha test runs on each
// batch of rows while it is still in the cache, until the first painted pixel.
bool Ov2ImageLoader::ReadBlock(uint32_t* pixels, bool fill, bool* painted)
{
    if (painted)
        *painted = false;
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
    const size_t stride = size_t(width);
    const size_t rowPixels = size_t(right - left);
    if (fill) {
        std::memset(pixels, 0, size_t(top) * stride * 4);
        std::memset(pixels + size_t(bottom) * stride, 0, size_t(height - bottom) * stride * 4);
    }
    // Rows are read in batches of about 256 KiB: the decoder costs a call per read, and a read per
    // narrow row would pay it thousands of times a layer. Full-width rows are one run of the buffer.
    // Narrower ones arrive packed at the batch's first row and are spread to their places from the
    // last row back (each row only moves forward, past the packed rows still to move), then their
    // margins are cleared. The packed rows pass over margins, so this is done only when the margins
    // are cleared anyway; without fill they stay as the caller left them, and rows go one by one.
    const bool wholeRows = left == 0 && right == width;
    const bool packed = fill && !wholeRows && pixels && rowPixels > 0;
    const int32_t batch =
        wholeRows || packed ? std::max<int32_t>(1, int32_t((256 << 10) / std::max<size_t>(rowPixels * 4, 1))) : 1;
    bool found = false;
    for (int32_t y = top; y < bottom; y += batch) {
        const int32_t rows = std::min(batch, bottom - y);
        uint32_t* row = pixels ? pixels + size_t(y) * stride + left : nullptr;
        if (fill && !wholeRows && !packed) {
            std::memset(row - left, 0, size_t(left) * 4);
            std::memset(row + rowPixels, 0, size_t(width - right) * 4);
        }
        if (!ReadExact(row, int64_t(rowPixels) * 4 * rows))
            return Invalidate();
        if (fill && !found)
            found = ImageHasPaintedPixel(row, rowPixels * size_t(rows));
        if (packed) {
            for (int32_t i = rows - 1; i >= 0; i--) {
                uint32_t* to = row + size_t(i) * stride;
                if (i > 0)
                    std::memmove(to, row + size_t(i) * rowPixels, rowPixels * 4);
                std::memset(to - left, 0, size_t(left) * 4);
                std::memset(to + rowPixels, 0, size_t(width - right) * 4);
            }
        }
    }
    if (painted)
        *painted = found;
    return true;
}
