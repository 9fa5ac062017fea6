#pragma once

#include <cstdint>

#include <windows.h>

#include "app/document/FileImageAccess.h"
#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32Replacement.h"

class KRDeflate;
class KRInflate;
class KRWin32File;

// The two native formats share their stream's frame: inside the compressed container a 24-byte
// header (magic, version, width, height, canvas colour, layer count), the grid block from version 3
// and a thumbnail from version 13, then the layer records, all little-endian. They differ in the
// magic and in what follows the header.
constexpr int32_t kNativeImageVersion = 14; // written; 0 to 14 are read
constexpr int32_t kNativeImageHeaderSize = 24;

// Reading side of the native formats: opening (a stream without the container signature is read
// as it stands), the header, the layer information block, and the CRC check at Close. A failed read
// clears the valid flag, after which every call fails until Close.
class NativeImageLoader : public FileImageLoader {
public:
    explicit NativeImageLoader(uint32_t magic) : magic(magic) {}
    ~NativeImageLoader() override;

    bool HasLayerSupport() override;
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock* grid,
                 int32_t* pathBrushCount) override;
    bool CanOpenMemory() override;
    int32_t Open(const char* path, int32_t flag) override;
    int32_t OpenMemory(const void* data, int32_t length) override;
    bool Close() override;

    int32_t GetVersion() const { return version; }

protected:
    // Reads the header after the reader opened; 1 good, else 0 with the reader released.
    int32_t OpenReader(int32_t opened);
    // Called once the header has been read, before the loader becomes valid; false fails the open.
    virtual bool OnOpened() { return true; }
    // Called before the reader goes.
    virtual void OnRelease() {}
    bool ReadExact(void* buffer, int64_t n);
    // A layer's information block: blend mode, opacity, flags, name length, then the group when
    // grouped and the sub-layer count when asked, then the name. Every field is checked.
    bool ReadRecord(bool grouped, bool withSubLayers, char* name, int32_t nameSize, int32_t* blendMode,
                    int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                    int32_t* editDisabled, int32_t* group, int32_t* subLayerCount);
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
    // hdi keeps the group before the name length, as the layers' own headers do; ov2 after it.
    bool groupBeforeName = false;

private:
    bool ReadHeader();

    uint32_t magic;
};

// Writing side of the native formats: the compressed document goes to a temporary file beside the
// target as it is compressed, and that file replaces the target in one step at Finish.
class NativeImageSaver : public FileImageSaver {
public:
    explicit NativeImageSaver(uint32_t magic) : magic(magic) {}
    ~NativeImageSaver() override;

    bool HasLayerSupport() override;
    // The header with the magic and the current version, and the grid block.
    bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour, const ImageGridBlock* grid,
                 int32_t pathBrushCount) override;
    bool WantsThumbnail() override;
    bool SetThumbnail(int32_t width, int32_t height, const uint32_t* pixels) override;
    bool IsBatchEnabled() override;
    int32_t BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    int32_t Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                  const char* optionText) override;
    bool Finish(bool commit) override;

    // Every write to the temporary file goes through this, so that tests can make the disk fail
    // part-way; as WriteFile: true when the call worked, with the bytes taken in *done.
    using WriteBytesFunction = bool (*)(HANDLE file, const void* data, DWORD n, DWORD* done);
    static WriteBytesFunction writeBytes;
    static bool WriteBytes(HANDLE file, const void* data, DWORD n, DWORD* done);

protected:
    bool Put(const void* data, int32_t n);
    bool WriteRecord(const char* name, int32_t blendMode, int32_t opacity, int32_t visible, int32_t maskWithBelow,
                     int32_t protectOpacity, int32_t editDisabled, int32_t group, bool withSubLayers,
                     int32_t subLayerCount);
    bool Commit();
    void Release();

    KRString path;
    KRDeflate* writer = nullptr;
    // The temporary file beside the target, and its stream, while they exist.
    KRWin32Replacement replacement;
    KRWin32File* file = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool valid = false;
    // As the loader's.
    bool groupBeforeName = false;

private:
    uint32_t magic;
};
