/*
 * Binds image-process and filter libraries to tables of function pointers. Both classes load in
 * the constructor: the base loads the module and its name, then the exports are looked up and
 * checked as a set, and the optional batch pair comes last. A set with gaps is unloaded again, so
 * IsLoaded tells the creator whether the object can be used.
 */
#include "app/plugin_host/ImagePlugin.h"

ImagePlugin::ImagePlugin(const char* path, const char* selectorText)
{
    // The result is dropped because a constructor cannot return it; a failed load leaves the
    // module null, which IsLoaded reports.
    Load(path, selectorText);
}

ImagePlugin::~ImagePlugin()
{
    ImagePlugin::Unload();
}

// The two questions a library may answer about itself are asked once, here.
bool ImagePlugin::Load(const char* path, const char* selectorText)
{
    if (!PluginBase::Load(path, selectorText))
        return false;
    const char* s = GetSelector();
    const auto getPhase = Find<ImagePluginGetPhaseFunction>("ImagePluginGetPhase");
    phaseCount = getPhase ? getPhase(s) : 0;
    // A library that doesn't export the phase question gets 0 here and is refused.
    if (phaseCount < 1 || phaseCount > kPluginPhaseMax) {
        Unload();
        return false;
    }
    // Without this export sizeChange keeps the 1 that Unload set, so the process counts as
    // changing the size.
    if (const auto isSizeChange = Find<ImagePluginIsSizeChangeFunction>("ImagePluginIsSizeChange"))
        sizeChange = isSizeChange(s) != 0;
    prepare = Find<ImagePluginPrepareFunction>("ImagePluginPrepare");
    prepare2 = Find<ImagePluginPrepare2Function>("ImagePluginPrepare2");
    dialog = Find<ImagePluginDialogFunction>("ImagePluginDialog");
    phase = Find<ImagePluginPhaseFunction>("ImagePluginPhase");
    phase2 = Find<ImagePluginPhase2Function>("ImagePluginPhase2");
    execute = Find<ImagePluginExecuteFunction>("ImagePluginExecute");
    execute2 = Find<ImagePluginExecute2Function>("ImagePluginExecute2");
    execute3 = Find<ImagePluginExecute3Function>("ImagePluginExecute3");
    execute4 = Find<ImagePluginExecute4Function>("ImagePluginExecute4");
    adjustScale = Find<ImagePluginAdjustScaleFunction>("ImagePluginAdjustScale");
    adjustLocate = Find<ImagePluginAdjustLocateFunction>("ImagePluginAdjustLocate");
    adjustLocate2 = Find<ImagePluginAdjustLocate2Function>("ImagePluginAdjustLocate2");
    dispose = Find<ImagePluginDisposeFunction>("ImagePluginDispose");
    // Any version of a step will do: prepare2, dialog, phase, execute3, adjustLocate2 and dispose
    // make a complete set with the other versions null. Callers must therefore test which version
    // is there. adjustScale may be missing altogether.
    const bool complete = (prepare || prepare2) && dialog && (phase || phase2) &&
                          (execute || execute2 || execute3 || execute4) && (adjustLocate || adjustLocate2) && dispose;
    if (!complete) {
        Unload();
        return false;
    }
    batchPrepare = Find<ImagePluginBatchPrepareFunction>("ImagePluginBatchPrepare");
    batchDispose = Find<ImagePluginBatchDisposeFunction>("ImagePluginBatchDispose");
    if (batchPrepare && batchDispose) {
        const auto isBatchEnable = Find<ImagePluginIsBatchEnableFunction>("ImagePluginIsBatchEnable");
        // The pair alone enables batch runs; a library that also answers the question can still
        // turn them off.
        batch = isBatchEnable ? isBatchEnable(s) != 0 : 1;
    }
    return true;
}

void ImagePlugin::Unload()
{
    phaseCount = 0;
    prepare = nullptr;
    prepare2 = nullptr;
    dialog = nullptr;
    phase = nullptr;
    phase2 = nullptr;
    execute = nullptr;
    execute2 = nullptr;
    execute3 = nullptr;
    execute4 = nullptr;
    adjustScale = nullptr;
    adjustLocate = nullptr;
    adjustLocate2 = nullptr;
    dispose = nullptr;
    // Back to 1, not 0: this is the answer assumed for a library that gives none.
    sizeChange = 1;
    batch = 0;
    batchPrepare = nullptr;
    batchDispose = nullptr;
    PluginBase::Unload();
}

bool ImagePlugin::IsBatchEnabled()
{
    return batch != 0;
}

bool ImagePlugin::IsSizeChange()
{
    return sizeChange != 0;
}

FilterPlugin::FilterPlugin(const char* path, const char* selectorText)
{
    Load(path, selectorText);
}

FilterPlugin::~FilterPlugin()
{
    FilterPlugin::Unload();
}

bool FilterPlugin::Load(const char* path, const char* selectorText)
{
    if (!PluginBase::Load(path, selectorText))
        return false;
    prepare = Find<FilterPluginPrepareFunction>("FilterPluginPrepare");
    dialog = Find<FilterPluginDialogFunction>("FilterPluginDialog");
    execute = Find<FilterPluginExecuteFunction>("FilterPluginExecute");
    execute2 = Find<FilterPluginExecute2Function>("FilterPluginExecute2");
    adjustScale = Find<FilterPluginAdjustScaleFunction>("FilterPluginAdjustScale");
    adjustLocate = Find<FilterPluginAdjustLocateFunction>("FilterPluginAdjustLocate");
    dispose = Find<FilterPluginDisposeFunction>("FilterPluginDispose");
    // Unlike an image process, a filter may lack adjustLocate as well as adjustScale, so both can
    // be null after a successful load.
    if (!prepare || !dialog || !(execute || execute2) || !dispose) {
        Unload();
        return false;
    }
    // The result is ignored because reader functions are optional for a filter; without them the
    // reader levels stay 0.
    BindLoader();
    batchPrepare = Find<FilterPluginBatchPrepareFunction>("FilterPluginBatchPrepare");
    batchDispose = Find<FilterPluginBatchDisposeFunction>("FilterPluginBatchDispose");
    batch = batchPrepare && batchDispose;
    return true;
}

void FilterPlugin::Unload()
{
    prepare = nullptr;
    dialog = nullptr;
    execute = nullptr;
    execute2 = nullptr;
    adjustScale = nullptr;
    adjustLocate = nullptr;
    dispose = nullptr;
    batch = 0;
    batchPrepare = nullptr;
    batchDispose = nullptr;
    // The base frees the module, so it runs once no pointer into it is left.
    PluginBase::Unload();
}

bool FilterPlugin::IsBatchEnabled()
{
    return batch != 0;
}
