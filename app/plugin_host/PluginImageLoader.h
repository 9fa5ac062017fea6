#pragma once

#include "app/document/FileImageAccess.h"
#include "app/plugin_host/PluginImageReader.h"

class FilePlugin;

// A file-format library's loader side in the main window's loader list: its name and extensions for
// the open dialog and the loader lookup, its reader levels, and the open, read and close steps, each
// forwarded to the library with the open file's handle. The plug-in is not owned. No step shows a
// message: the caller reports what failed.
class PluginImageLoader : public PluginImageReader<FileImageLoader> {
public:
    explicit PluginImageLoader(FilePlugin* plugin) : plugin(plugin) {}
    ~PluginImageLoader() override;

    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    bool HasLevel4Support() override;
    KRString GetDescription() override;
    KRString GetExtension() override;
    bool CanOpenMemory() override;
    // 1 opened, 0 failed, -1 cancelled by the library.
    int32_t Open(const char* path, int32_t flag) override;
    // 0 without the library's memory reader, which is then not called.
    int32_t OpenMemory(const void* data, int32_t length) override;
    // The library's dispose runs whether or not a file is open (a null handle then).
    bool Close() override;

    FilePlugin* plugin;
    void* handle = nullptr; // the open file's, null when none is open

protected:
    PluginBase* ReaderPlugin() override;
    void* ReaderHandle() override { return handle; }
};

// A file-format library's saver side in the main window's saver list: its name and extensions for
// the save dialog and the saver lookup, its writer levels, the batch steps and the save, each
// forwarded to the library with the handle of the file being written. The plug-in is not owned. No
// step shows a message: the caller reports what failed.
class PluginImageSaver : public FileImageSaver {
public:
    explicit PluginImageSaver(FilePlugin* plugin) : plugin(plugin) {}
    ~PluginImageSaver() override;

    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    bool HasLevel4Support() override;
    // The grid block and the edit-disabled flags reach no library.
    bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour, const ImageGridBlock* grid,
                 int32_t pathBrushCount) override;
    bool SetPathBrush(int32_t index, const PluginPathBrushRecord* record) override;
    bool SetLayerInfo(int32_t layer, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                      int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                      int32_t subLayerCount) override;
    bool SetSubLayerInfo(int32_t layer, int32_t subLayer, const char* name, int32_t blendMode, int32_t opacity,
                         int32_t visible, int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled,
                         int32_t group, int32_t pointCount, int32_t* wantsPixels) override;
    bool SetLayerPixel(int32_t layer, int32_t subLayer, const uint32_t* pixels) override;
    bool SetPathCp(int32_t layer, int32_t subLayer, int32_t point, const PluginPathCpRecord* record) override;
    bool SetPathFill(int32_t layer, int32_t subLayer, const PluginPathFillRecord* record) override;

    KRString GetDescription() override;
    KRString GetExtension() override;
    bool IsBatchEnabled() override;
    // 1 with a batch handle, -1 cancelled, 0 failed; the owner's window owns the library's dialog.
    int32_t BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    // The library gets the option text only through its second prepare. A library asking for the
    // layers (mode below 0) without writer level 2 fails the save before anything is written.
    int32_t Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                  const char* optionText) override;
    bool Finish(bool commit) override;

    uint8_t layeredRequest = 0; // Begin saw the library ask for the layers
    FilePlugin* plugin;
    void* handle = nullptr;      // the file being written, null when none
    void* batchHandle = nullptr; // null outside a batch
};
