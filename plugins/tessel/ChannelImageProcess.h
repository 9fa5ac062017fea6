#pragma once

#include "foundation/core/KRArray.h"
#include "plugins/tessel/ImageProcess.h"

// The channel layers "[R]", "[G]", "[B]" and "[A]" in front of a base name, and the word of each
// channel in the merge's messages.
constexpr int kChannelCount = 4;
extern const char* const kChannelPrefixes[kChannelCount];
constexpr int kChannelPrefixLength = 3;

// One layer as the merge's inspection pass saw it. Bounds (1, 1, -1, -1) for a layer without pixels.
struct LayerData {
    char name[kPluginLayerNameSize];
    int32_t layer;
    int32_t subLayer;
    int32_t bounds[4];
};

// Common to both: no dialog, no batch, the apply runs once.
class ChannelImageProcess : public ImageProcess {
public:
    using ImageProcess::ImageProcess;

    int32_t BatchPrepare() override;
    bool BatchDispose() override { return false; }
    int32_t Dialog(PluginApplyCallback apply) override;

protected:
    virtual void Reset() = 0;
};

// "chan_decomp": the current layer (or sub-layer) becomes its four channel layers.
class ChannelDecomposeImageProcess : public ChannelImageProcess {
public:
    using ChannelImageProcess::ChannelImageProcess;

    int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                  int32_t* inspectOnly) override;
    bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination, int32_t* outRect,
             const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
             int32_t* blend, int32_t* opacity, int32_t* mask, char* name) override;
    bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) override;
    bool Dispose() override { return true; }

    // The channel layer's name: prefix k, then at most 57 bytes of the source name, never cutting
    // a double-byte character in two.
    static void ChannelName(int k, const char* source, char* result);

protected:
    void Reset() override;

private:
    int32_t firstLayer = -1;
    int32_t firstSubLayer = -1;
    bool done = false;
};

// "chan_merge": the four channel layers belonging with the current layer become one layer.
class ChannelMergeImageProcess : public ChannelImageProcess {
public:
    using ChannelImageProcess::ChannelImageProcess;
    ~ChannelMergeImageProcess() override;

    int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                  int32_t* inspectOnly) override;
    bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination, int32_t* outRect,
             const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
             int32_t* blend, int32_t* opacity, int32_t* mask, char* name) override;
    bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) override;
    bool Dispose() override;

protected:
    void Reset() override;

private:
    int32_t Check();
    void ShowError(const char* text);
    void FreeBuffer();

    KRArray<LayerData> records;
    int32_t currentRecord = -1;
    int32_t channelRecords[kChannelCount] = {-1, -1, -1, -1};
    int32_t unionRect[4] = {1, 1, -1, -1};
    HGLOBAL mergeMemory = nullptr;
    KRPixel64* mergeBuffer = nullptr;
};
