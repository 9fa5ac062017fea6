#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/PluginInterface.h"

// The grid settings stored with an image: cell size, colour (ARGB) and the document's two grid
// switches (bit 0 own grid, bit 1 grid on).
struct ImageGridBlock {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colour = 0;
    int32_t flags = 0;
};

// Entries of the main window's message table that the image roads report.
enum ImageAccessMessage : int {
    kImageMessageNoMemory = 2,     // working memory could not be obtained
    kImageMessageReadFailed = 3,   // the file could not be read correctly
    kImageMessageSaveFailed = 4,   // saving the file failed
    kImageMessageTooLarge = 9,     // the image size is beyond the supported range
    kImageMessageNoImage = 14,     // nothing of the image read falls on the canvas
    kImageMessageSourceFailed = 15 // a problem arose while a plug-in ran
};

// Sizes every image road shares.
constexpr int32_t kImageMaxSide = 8192;      // canvas sides run from 1 to this
constexpr int32_t kImageThumbnailSide = 256; // a stored thumbnail is at most this on either side
constexpr int32_t kImageLayerNameMax = 60;   // bytes of a layer name that are kept
constexpr int32_t kImageNameBufferSize = 64; // the buffer a reader hands for a name

// The one road between documents and everything that produces or consumes whole images: the
// native formats, the plug-in formats and the image processes. The read side builds a document
// piece by piece, the write side takes the same pieces in the same order; pixels cross as canvas-sized
// 32-bit ARGB buffers, so a source needs no knowledge of the layer classes. The slots mirror the
// plug-in file functions one to one.
class ImageAccess {
public:
    virtual ~ImageAccess() = default;

    virtual bool CanRead() = 0;
    virtual bool HasLayerSupport() = 0;
    virtual bool HasPathSupport() = 0;
    virtual bool HasLevel4Support() = 0;
    // The index of the saver that writes what this loader reads; -1 for none.
    virtual int32_t GetSaverIndex() = 0;
    // The caller presets the path-brush count to 0.
    virtual bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour,
                         ImageGridBlock* grid, int32_t* pathBrushCount) = 0;
    virtual bool GetPathBrush(int32_t index, PluginPathBrushRecord* record) = 0;
    // The next layer. The name comes back zero-terminated within nameSize bytes; the caller presets
    // every value to -1 and keeps its own for values left at -1. A sub-layer count of -1 is a plain layer.
    virtual bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                              int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                              int32_t* group, int32_t* subLayerCount) = 0;
    // The next sub-layer; the caller presets the attributes to -1, the point count and has-pixels to 0.
    virtual bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t* blendMode,
                                 int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                                 int32_t* editDisabled, int32_t* group, int32_t* pointCount, int32_t* hasPixels) = 0;
    // Into the caller's cleared canvas-sized buffer; sub-layer -1 is the layer itself.
    virtual bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) = 0;
    virtual bool GetPathCp(int32_t layer, int32_t subLayer, int32_t point, PluginPathCpRecord* record) = 0;
    virtual bool GetPathFill(int32_t layer, int32_t subLayer, PluginPathFillRecord* record) = 0;

    virtual bool CanWrite() = 0;
    // A saver's own index in the saver list; -1 for none.
    virtual int32_t GetOwnSaverIndex() = 0;
    virtual bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour,
                         const ImageGridBlock* grid, int32_t pathBrushCount) = 0;
    virtual bool WantsThumbnail() = 0;
    virtual bool SetThumbnail(int32_t width, int32_t height, const uint32_t* pixels) = 0;
    virtual bool SetPathBrush(int32_t index, const PluginPathBrushRecord* record) = 0;
    virtual bool SetLayerInfo(int32_t layer, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                              int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                              int32_t subLayerCount) = 0;
    // The writer may set *wantsPixels (preset 0) to have a path sub-layer's pixels as well.
    virtual bool SetSubLayerInfo(int32_t layer, int32_t subLayer, const char* name, int32_t blendMode, int32_t opacity,
                                 int32_t visible, int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled,
                                 int32_t group, int32_t pointCount, int32_t* wantsPixels) = 0;
    virtual bool SetLayerPixel(int32_t layer, int32_t subLayer, const uint32_t* pixels) = 0;
    virtual bool SetPathCp(int32_t layer, int32_t subLayer, int32_t point, const PluginPathCpRecord* record) = 0;
    virtual bool SetPathFill(int32_t layer, int32_t subLayer, const PluginPathFillRecord* record) = 0;
};

// An ImageAccess that answers false (and -1 for the two indexes) throughout: the starting point of
// the loader and saver bases and of the command processes, which override what they serve.
class ImageAccessNone : public ImageAccess {
public:
    bool CanRead() override;
    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    bool HasLevel4Support() override;
    int32_t GetSaverIndex() override;
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock* grid,
                 int32_t* pathBrushCount) override;
    bool GetPathBrush(int32_t index, PluginPathBrushRecord* record) override;
    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                      int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                      int32_t* group, int32_t* subLayerCount) override;
    bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t* blendMode,
                         int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                         int32_t* editDisabled, int32_t* group, int32_t* pointCount, int32_t* hasPixels) override;
    bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) override;
    bool GetPathCp(int32_t layer, int32_t subLayer, int32_t point, PluginPathCpRecord* record) override;
    bool GetPathFill(int32_t layer, int32_t subLayer, PluginPathFillRecord* record) override;

    bool CanWrite() override;
    int32_t GetOwnSaverIndex() override;
    bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour, const ImageGridBlock* grid,
                 int32_t pathBrushCount) override;
    bool WantsThumbnail() override;
    bool SetThumbnail(int32_t width, int32_t height, const uint32_t* pixels) override;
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

};

// A source that already holds each layer and sub-layer as a buffer of its width x height pixels lends
// that buffer to a reader in place of copying it into the reader's: *canvas null for one without
// pixels. The buffer stays the source's and unchanged while the read goes on. False when the source
// has no such layer.
class ImageCanvasLender {
public:
    virtual ~ImageCanvasLender() = default;
    virtual bool LendLayerCanvas(int32_t layer, int32_t subLayer, const uint32_t** canvas) = 0;
};

// The smallest whole factor t >= 1 for which both sides divided by t and rounded up are at most
// 256: the reduction of a canvas to its stored thumbnail.
int32_t ImageThumbnailFactor(int32_t width, int32_t height);
// The thumbnail's sides for a canvas; 0 x 0 for a canvas without a size.
void ImageThumbnailSize(int32_t width, int32_t height, int32_t* thumbnailWidth, int32_t* thumbnailHeight);
// Whether a loaded grid block replaces the document's grid: sides 4 to 8192, colour alpha 0x3F,
// flags below 4.
bool IsImageGridBlockAccepted(const ImageGridBlock& grid);
// The bytes of a code page 932 name that are kept: up to the terminator or size bytes, cut to 60
// without splitting a double-byte character.
int32_t ImageLayerNameLength(const char* name, int32_t size);
// Whether any of count ARGB pixels has an alpha that is not 0: a layer without one is not kept.
bool ImageHasPaintedPixel(const uint32_t* pixels, size_t count);
// The first and last (inclusive) of a row's width ARGB pixels whose alpha is not 0; false, with
// neither set, when the row has none. Bounds of a painted area are built from these row by row.
bool ImagePaintedSpan(const uint32_t* row, int32_t width, int32_t* first, int32_t* last);
