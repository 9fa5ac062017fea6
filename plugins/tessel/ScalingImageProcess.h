#pragma once

#include <cstdint>

#include "plugins/tessel/ImageProcess.h"
#include "plugins/tessel/ImageProcessDialog.h"

// "scaling": every layer resampled to a new canvas size given in pixels or percent, by nearest
// pixel, area average or bilinear interpolation; vector layers get their points and, when asked,
// their brush sizes scaled instead.
class ScalingImageProcess : public ImageProcess {
public:
    static constexpr int32_t kLargest = 8192;
    static constexpr int32_t kLargestRatio = 819200;

    ScalingImageProcess(const Geometry& geometry, ImageProcess* batchProcess);

    int32_t BatchPrepare() override;
    bool BatchDispose() override { return true; }
    int32_t Dialog(PluginApplyCallback apply) override;
    int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                  int32_t* inspectOnly) override;
    bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination, int32_t* outRect,
             const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
             int32_t* blend, int32_t* opacity, int32_t* mask, char* name) override;
    void AdjustScale(int32_t phase, int32_t layer, double* scaleX, double* scaleY) override;
    bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) override;
    bool Dispose() override { return true; }

    void LoadSettings() override;
    void StoreSettings() override;

    // size * ratio / 100 without overflow; clamped to 1 .. 8192 when asked.
    static int32_t ScaledSize(int32_t size, int32_t ratio, bool clamp);

    int32_t newWidth = 0; // not set until a dialog or a batch run sets it
    int32_t newHeight = 0;
    bool ratioSize = false;
    int32_t ratioWidth = 100;
    int32_t ratioHeight = 100;
    bool fixRatio = true;
    int32_t interType = 2;    // 0 nearest, 1 area average, 2 bilinear
    int32_t boundaryType = 0; // 0 clip, 1 clamp, 2 repeat
    bool boundAlpha = true;
    bool changeBrush = true;

protected:
    int RunDialog() override;
    void TakeOverBatchSettings(const ImageProcess& batch) override;
};

// The scaling dialog: size by pixels or percent with linked spins, the interpolation and its
// boundary treatment, and the brush size of paths. "変更" applies once; there is no preview.
class ScalingImageDialog : public ImageProcessDialog {
public:
    static constexpr int kModeId = 1317; // "ピクセルで指定" / "比率で指定"
    static constexpr int kPixelWidthId = 1322;
    static constexpr int kPixelWidthEditId = 1320;
    static constexpr int kPixelHeightId = 1323;
    static constexpr int kPixelHeightEditId = 1321;
    static constexpr int kRatioWidthId = 1276;
    static constexpr int kRatioWidthEditId = 1273;
    static constexpr int kRatioHeightId = 1279;
    static constexpr int kRatioHeightEditId = 1277;
    static constexpr int kFixRatioId = 1303;
    static constexpr int kInterpolationId = 1333;
    static constexpr int kBoundaryId = 1332;
    static constexpr int kBoundAlphaId = 1393;
    static constexpr int kChangeBrushId = 1231;

    ScalingImageDialog(HWND owner, ScalingImageProcess& process, PluginApplyCallback apply, int32_t width,
                       int32_t height);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    // The items over the process's settings; count receives how many.
    static void MakeItems(const ScalingImageProcess& process, int32_t width, int32_t height,
                          KRWin32DialogItem** items, int* count);

protected:
    void ApplyEnableRules() override;

private:
    // Sets the partner spin of a linked pair to value * numerator / denominator, held to its range,
    // without a notification.
    void SetPartner(int partnerId, int64_t value, int32_t numerator, int32_t denominator);
    void EnableItem(int id, bool enable);

    ScalingImageProcess& process;
    PluginApplyCallback apply;
    int32_t width; // the canvas's: the proportion of the pixel spins
    int32_t height;
    bool ratioMode;
    int32_t ratioWidth; // the stored percentages: the proportion of the percent spins
    int32_t ratioHeight;
    bool fixRatio;
    int32_t interType;
    int32_t boundaryType;
};
