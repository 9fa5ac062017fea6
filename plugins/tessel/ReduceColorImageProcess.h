#pragma once

#include <cstdint>

#include "plugins/common/PluginDialogRule.h"
#include "plugins/tessel/ImageProcess.h"
#include "plugins/tessel/ImageProcessDialog.h"

class KRBitmap;
class KRReducedPalette;

// "col_reduce": the composite, every layer or the current layer reduced to a number of colours
// with a dither, each by itself or all onto the palette of the top layer.
class ReduceColorImageProcess : public ImageProcess, public PluginDialogTarget {
public:
    ReduceColorImageProcess(const Geometry& geometry, ImageProcess* batchProcess);
    ~ReduceColorImageProcess() override;

    int32_t BatchPrepare() override;
    bool BatchDispose() override { return true; }
    int32_t Dialog(PluginApplyCallback apply) override;
    int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                  int32_t* inspectOnly) override;
    bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination, int32_t* outRect,
             const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
             int32_t* blend, int32_t* opacity, int32_t* mask, char* name) override;
    bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) override;
    bool Dispose() override;

    // colour count, graduate reduce, dither type, target, share palette
    PluginDialogValues GetValues() const override;
    void SetValues(const PluginDialogValues& values) override;

    void LoadSettings() override;
    void StoreSettings() override;

    int32_t reduceColor = 16; // 1 .. 256
    int32_t ditherType = 3;   // 0 .. 3
    bool sharePalette = false;
    bool graduateReduce = false;

protected:
    int RunDialog() override;
    void TakeOverBatchSettings(const ImageProcess& batch) override;

private:
    // The source pixels of rect (clipped to the canvas) as 8-bit ARGB; null when memory runs out.
    KRBitmap* Convert(const KRPixel64* pixels, const int32_t* rect) const;
    // The reduction of bitmap: onto the shared palette when there is one, else by itself.
    KRBitmap* Reduce(KRBitmap* bitmap) const;
    // Writes the indexed result back over rect (clipped to the canvas).
    void WriteBack(KRBitmap* reduced, KRPixel64* destination, const int32_t* rect) const;
    // Replaces the shared palette by one built from bitmap; false when building fails.
    bool BuildSharedPalette(KRBitmap* bitmap);
    void DropSharedPalette();

    KRReducedPalette* sharedPalette = nullptr;
};

class ReduceColorImageDialog : public SettingsImageDialog {
public:
    ReduceColorImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply);
};
