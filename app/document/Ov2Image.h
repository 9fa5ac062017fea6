#pragma once

#include <cstdint>

#include "app/document/NativeImage.h"
#include "foundation/core/KRString.h"

// The ov2 stream: the native frame with the magic "KRo2", then each layer record (and sub-layer
// records) with its pixel block.
constexpr uint32_t kOv2Magic = 0x326F524B; // "KRo2" in byte order
constexpr int32_t kOv2Version = kNativeImageVersion;
constexpr int32_t kOv2HeaderSize = kNativeImageHeaderSize;
// The file type in the open and save dialogs, and its extension.
constexpr char kOv2Description[] = "オルビク２ファイル";
constexpr char kOv2Extension[] = "ov2";

// Reads ov2 streams, layer by layer in stream order, for a document or any other reader of
// ImageAccess.
class Ov2ImageLoader : public NativeImageLoader {
public:
    Ov2ImageLoader() : NativeImageLoader(kOv2Magic) {}
    ~Ov2ImageLoader() override;

    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                      int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                      int32_t* group, int32_t* subLayerCount) override;
    bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t* blendMode,
                         int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                         int32_t* editDisabled, int32_t* group, int32_t* pointCount, int32_t* hasPixels) override;
    bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) override;
    // The next pixel block into a canvas-sized buffer whose old contents do not matter (a reused
    // block): the rows outside the stored rectangle are cleared as the rows inside arrive, and
    // *painted tells whether any pixel's alpha is not 0. When it is false the buffer may still hold
    // old pixels: the caller drops it.
    bool ReadLayerCanvas(uint32_t* pixels, bool* painted);

    KRString GetDescription() override;
    KRString GetExtension() override;

private:
    bool ReadBlock(uint32_t* pixels, bool fill, bool* painted);

    uint32_t* stage = nullptr; // rows on their way from the decoder to their places
};

// Writes ov2 streams.
class Ov2ImageSaver : public NativeImageSaver {
public:
    Ov2ImageSaver() : NativeImageSaver(kOv2Magic) {}
    ~Ov2ImageSaver() override = default;

    bool SetLayerInfo(int32_t layer, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                      int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                      int32_t subLayerCount) override;
    bool SetSubLayerInfo(int32_t layer, int32_t subLayer, const char* name, int32_t blendMode, int32_t opacity,
                         int32_t visible, int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled,
                         int32_t group, int32_t pointCount, int32_t* wantsPixels) override;
    bool SetLayerPixel(int32_t layer, int32_t subLayer, const uint32_t* pixels) override;

    KRString GetDescription() override;
    KRString GetExtension() override;
};
