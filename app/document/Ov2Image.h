#pragma once

#include <cstdint>

#include "app/document/FileImageAccess.h"
#include "foundation/core/KRString.h"

class KRDeflate;
class KRInflate;
class KRMemoryFile;

// The ov2 stream: header, grid block, thumbnail, then each layer record (and sub-layer records) with
// its pixel block, all inside the compressed container. Values are little-endian.
constexpr uint32_t kOv2Magic = 0x326F524B; // "KRo2" in byte order
constexpr int32_t kOv2Version = 14;        // written; 0 to 14 are read
constexpr int32_t kOv2HeaderSize = 24;
// The file type in the open and save dialogs, and its extension.
constexpr char kOv2Description[] = "オルビク２ファイル";
constexpr char kOv2Extension[] = "ov2";

// Reads ov2 streams, layer by layer in stream order, for a document or any other reader of
// ImageAccess. A failed read clears the valid flag, after which every call fails until Close.
class Ov2ImageLoader : public FileImageLoader {
public:
    Ov2ImageLoader() = default;
    ~Ov2ImageLoader() override;

    bool HasLayerSupport() override;
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock* grid,
                 int32_t* pathBrushCount) override;
    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                      int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                      int32_t* group, int32_t* subLayerCount) override;
    bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t* blendMode,
                         int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                         int32_t* editDisabled, int32_t* group, int32_t* pointCount, int32_t* hasPixels) override;
    bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) override;

    KRString GetDescription() override;
    KRString GetExtension() override;
    bool CanOpenMemory() override;
    int32_t Open(const char* path, int32_t flag) override;
    int32_t OpenMemory(const void* data, int32_t length) override;
    bool Close() override;

    int32_t GetVersion() const { return version; }

private:
    // Reads the header after the reader opened; 1 good, else 0 with the reader released.
    int32_t OpenReader(int32_t opened);
    bool ReadHeader();
    bool ReadExact(void* buffer, int64_t n);
    // The common part of a layer and a sub-layer record.
    bool ReadRecord(bool withSubLayers, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                    int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                    int32_t* group, int32_t* subLayerCount);
    bool Invalidate();
    void Release();

    KRInflate* reader = nullptr;
    int32_t version = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t canvasColour = 0;
    int32_t layerCount = 0;
    ImageGridBlock grid;
    bool valid = false;
};

// Writes ov2 streams: the whole compressed document is built in memory and reaches the disk only
// at Finish, through a temporary file that replaces the target in one step.
class Ov2ImageSaver : public FileImageSaver {
public:
    Ov2ImageSaver() = default;
    ~Ov2ImageSaver() override;

    bool HasLayerSupport() override;
    bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour, const ImageGridBlock* grid,
                 int32_t pathBrushCount) override;
    bool WantsThumbnail() override;
    bool SetThumbnail(int32_t width, int32_t height, const uint32_t* pixels) override;
    bool SetLayerInfo(int32_t layer, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                      int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                      int32_t subLayerCount) override;
    bool SetSubLayerInfo(int32_t layer, int32_t subLayer, const char* name, int32_t blendMode, int32_t opacity,
                         int32_t visible, int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled,
                         int32_t group, int32_t pointCount, int32_t* wantsPixels) override;
    bool SetLayerPixel(int32_t layer, int32_t subLayer, const uint32_t* pixels) override;

    KRString GetDescription() override;
    KRString GetExtension() override;
    bool IsBatchEnabled() override;
    int32_t BatchPrepare() override;
    bool BatchDispose() override;
    int32_t Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                  const char* optionText) override;
    bool Finish(bool commit) override;

    // Writes the finished container to the temporary file; replaceable so that tests can make the
    // disk fail part-way. True when every byte reached the file and it closed.
    using WriteFileFunction = bool (*)(const char* path, const void* data, int64_t size);
    static WriteFileFunction writeFile;
    static bool WriteWholeFile(const char* path, const void* data, int64_t size);

private:
    bool Put(const void* data, int32_t n);
    bool WriteRecord(const char* name, int32_t blendMode, int32_t opacity, int32_t visible, int32_t maskWithBelow,
                     int32_t protectOpacity, int32_t editDisabled, int32_t group, bool withSubLayers,
                     int32_t subLayerCount);
    bool Commit();
    void Release();

    KRString path;
    KRDeflate* writer = nullptr;
    KRMemoryFile* memory = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool valid = false;
};
