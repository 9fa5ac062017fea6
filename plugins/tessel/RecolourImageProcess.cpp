/*
 * Carries the shared course of the recolouring processes. Phase must come before Run, since it
 * stores the composite that Run passes on; Run then asks the subclass for its row function and
 * context and hands both to ImageTargetRun with the call's data. Loading and storing put the
 * subclass's own values and the target under one settings key, chosen by the selector.
 */
#include "plugins/tessel/RecolourImageProcess.h"

#include "plugins/common/PluginSettingsKey.h"

RecolourImageProcess::RecolourImageProcess(const Geometry& geometry, ImageProcess* batchProcess,
                                           const char* selector)
    : ImageProcess(geometry, batchProcess), selector(selector)
{
}

// "gray" and "nega" have nothing a batch could set; "mono" overrides this with its dialog.
int32_t RecolourImageProcess::BatchPrepare()
{
    // Drops a callback left from an earlier dialog; the 1 is returned without opening a window.
    applyCallback = nullptr;
    return 1;
}

// A batch run never shows a window; the target stays the composite there.
int32_t RecolourImageProcess::Dialog(PluginApplyCallback apply)
{
    return SettingsDialog(apply);
}

int32_t RecolourImageProcess::Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                                    int32_t* inspectOnly)
{
    (void)phase;
    (void)width;
    (void)height;
    (void)inspectOnly;
    // Only the pointer is kept, so the composite's pixels must stay valid through the Run calls
    // that follow.
    this->composite = composite;
    return 1;
}

bool RecolourImageProcess::Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group,
                               KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                               const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
                               int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    (void)phase;
    (void)group;
    (void)isVector;
    (void)blend;
    (void)opacity;
    (void)mask;
    (void)name;
    if (destination == nullptr || outRect == nullptr || action == nullptr || visible == nullptr)
        return false;
    // A missing source is let through only for the composite target, which has the pixels from
    // Phase.
    if (source == nullptr && targetType != kImageTargetComposite)
        return false;
    ImageTargetCall call{targetType,   geometry.width, geometry.height, geometry.currentLayer,
                         geometry.currentSubLayer, layer, subLayer,     destination,
                         outRect,      source,         bounds,          composite,
                         action,       visible};
    // The context may point into this object, as mono's limit does, so it must stay unchanged
    // until ImageTargetRun returns.
    const void* context = nullptr;
    ImageTargetRowFunction row = RowFunction(&context);
    return ImageTargetRun(call, row, context);
}

bool RecolourImageProcess::AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y)
{
    (void)phase;
    (void)x;
    (void)y;
    return ImageTargetAdjustLocate(targetType, layer, subLayer, geometry.currentLayer, geometry.currentSubLayer);
}

void RecolourImageProcess::LoadSettings()
{
    char path[128];
    SettingsPath(selector, path, sizeof(path));
    PluginSettingsKey key;
    // With no stored key the fields keep their present values.
    if (!key.Open(path))
        return;
    key.ReadInt("TargetType", targetType, 0, 2, 0);
    ReadSettings(key);
}

void RecolourImageProcess::StoreSettings()
{
    char path[128];
    SettingsPath(selector, path, sizeof(path));
    PluginSettingsKey key;
    if (!key.Create(path))
        return;
    WriteSettings(key);
    key.WriteInt("TargetType", targetType);
}
