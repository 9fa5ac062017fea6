#pragma once

#include "app/plugin_host/PluginBase.h"

// An image-process library, loaded by its constructor: the phase count, the size-change and batch
// flags and the process functions. A failed load leaves every function null and the flags at their
// starting values.
class ImagePlugin : public PluginBase {
public:
    ImagePlugin(const char* path, const char* selectorText);
    ~ImagePlugin() override;

    bool Load(const char* path, const char* selectorText) override;
    void Unload() override;
    bool IsBatchEnabled() override;
    virtual bool IsSizeChange();

    int32_t phaseCount = 0;
    ImagePluginPrepareFunction prepare = nullptr;
    ImagePluginPrepare2Function prepare2 = nullptr;
    ImagePluginDialogFunction dialog = nullptr;
    ImagePluginPhaseFunction phase = nullptr;
    ImagePluginPhase2Function phase2 = nullptr;
    ImagePluginExecuteFunction execute = nullptr;
    ImagePluginExecute2Function execute2 = nullptr;
    ImagePluginExecute3Function execute3 = nullptr;
    ImagePluginExecute4Function execute4 = nullptr;
    ImagePluginAdjustScaleFunction adjustScale = nullptr;
    ImagePluginAdjustLocateFunction adjustLocate = nullptr;
    ImagePluginAdjustLocate2Function adjustLocate2 = nullptr;
    ImagePluginDisposeFunction dispose = nullptr;
    uint8_t sizeChange = 1;
    uint8_t batch = 0;
    ImagePluginBatchPrepareFunction batchPrepare = nullptr;
    ImagePluginBatchDisposeFunction batchDispose = nullptr;
};

// A filter library, loaded by its constructor: the filter functions and, when exported, the reader
// functions through which a filter hands whole layers or a new image back.
class FilterPlugin : public PluginBase {
public:
    FilterPlugin(const char* path, const char* selectorText);
    ~FilterPlugin() override;

    bool Load(const char* path, const char* selectorText) override;
    void Unload() override;
    bool IsBatchEnabled() override;

    FilterPluginPrepareFunction prepare = nullptr;
    FilterPluginDialogFunction dialog = nullptr;
    FilterPluginExecuteFunction execute = nullptr;
    FilterPluginExecute2Function execute2 = nullptr;
    FilterPluginAdjustScaleFunction adjustScale = nullptr;
    FilterPluginAdjustLocateFunction adjustLocate = nullptr;
    FilterPluginDisposeFunction dispose = nullptr;
    uint8_t batch = 0;
    FilterPluginBatchPrepareFunction batchPrepare = nullptr;
    FilterPluginBatchDisposeFunction batchDispose = nullptr;
};
