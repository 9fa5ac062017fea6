/*
 * Runs the settings sequence shared by processes with a dialog: load, let the subclass's RunDialog
 * edit, then store on OK. A process given a batch process skips all that, takes over the batch's
 * settings and applies them once.
 */
#include "plugins/tessel/ImageProcess.h"

#include <cstdio>

ImageProcess::ImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : geometry(geometry), batchProcess(batchProcess)
{
}

void ImageProcess::AdjustScale(int32_t phase, int32_t layer, double* scaleX, double* scaleY)
{
    (void)phase;
    (void)layer;
    (void)scaleX;
    (void)scaleY;
}

int32_t ImageProcess::SettingsDialog(PluginApplyCallback apply)
{
    // Must be set before the dialog runs, since RunSettingsDialog tests it before storing.
    applyCallback = apply;
    if (batchProcess == nullptr)
        return RunSettingsDialog() ? 1 : -1;
    TakeOverBatchSettings(*batchProcess);
    return (apply != nullptr && apply()) ? 1 : 0;
}

int32_t ImageProcess::BatchSettingsDialog()
{
    applyCallback = nullptr;
    return RunSettingsDialog() ? 1 : -1;
}

// A batch's settings dialog (no apply callback) writes nothing.
bool ImageProcess::RunSettingsDialog()
{
    LoadSettings();
    bool ok = RunDialog() == 1;
    if (ok && applyCallback != nullptr)
        StoreSettings();
    return ok;
}

void ImageProcess::SettingsPath(const char* selector, char* path, size_t size)
{
    // A path longer than size is cut short but still terminated.
    std::snprintf(path, size, "Software\\haldo\\orvik2\\plugin\\tessel\\%s", selector);
}
