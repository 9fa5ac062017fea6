#pragma once

#include <cstdint>

#include <windows.h>

#include "plugins/common/PluginInterface.h"

// The library's process base: one object per command, made by ImagePluginPrepare2 (or
// ImagePluginBatchPrepare for a batch's settings) and crossing to the program only as an opaque
// handle. It is unrelated to the program's class of the same name.
class ImageProcess {
public:
    // Fields set by the exports before the subclass's defaults.
    struct Geometry {
        int32_t width;
        int32_t height;
        int32_t layerCount;
        int32_t currentLayer;
        int32_t currentSubLayer; // -1 when none is current
        uint32_t colour1;        // 0x00RRGGBB
        uint32_t colour2;
        HWND owner;
    };

    ImageProcess(const Geometry& geometry, ImageProcess* batchProcess);
    virtual ~ImageProcess() = default;

    // 1 keep the object for a batch, 0 the process cannot run in a batch, -1 cancelled.
    virtual int32_t BatchPrepare() = 0;
    virtual bool BatchDispose() = 0;
    // 1 applied, -1 cancelled; in a batch run 1 applied, 0 the apply failed.
    virtual int32_t Dialog(PluginApplyCallback apply) = 0;
    virtual int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                          int32_t* inspectOnly) = 0;
    virtual bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination,
                     int32_t* outRect, const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action,
                     int32_t* visible, int32_t* blend, int32_t* opacity, int32_t* mask, char* name) = 0;
    virtual void AdjustScale(int32_t phase, int32_t layer, double* scaleX, double* scaleY);
    virtual bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) = 0;
    virtual bool Dispose() = 0;

    // The settings key of a selector as the process table spells it.
    static void SettingsPath(const char* selector, char* path, size_t size);

    // Reads the stored settings, each range-checked; writes every setting back.
    virtual void LoadSettings() {}
    virtual void StoreSettings() {}

protected:
    // What the processes with a settings dialog share. Dialog: a batch run takes the batch's
    // settings over and applies once (1 applied, 0 failed); else the settings dialog (1 OK, -1
    // cancelled). BatchPrepare: the dialog without an apply callback (1 OK, -1 cancelled).
    int32_t SettingsDialog(PluginApplyCallback apply);
    int32_t BatchSettingsDialog();
    // The stored values, the dialog, the values written back on OK when there is an apply callback.
    bool RunSettingsDialog();
    // Runs the class's dialog over the current values; its result code (1 OK, 2 cancel).
    virtual int RunDialog() { return 2; }
    // What a batch run takes over from the batch's process; never the target.
    virtual void TakeOverBatchSettings(const ImageProcess& batch) { (void)batch; }

    Geometry geometry;
    PluginApplyCallback applyCallback = nullptr;
    ImageProcess* batchProcess;
    int32_t targetType = 0;
    const KRPixel64* composite = nullptr;
};
