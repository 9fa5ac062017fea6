#pragma once

#include <cstdint>

#include <windows.h>

#include "app/commands/ImageProcesses.h"
#include "app/shell/ValueDialog.h"

class MainWindow;

// "サイズ変更": the new canvas size (1 to 8192 each way) and the anchor of the old image. Modal over
// the main window.
class ResizeImageProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 204;
    static constexpr int kWidthSpinId = 1266;
    static constexpr int kWidthEditId = 1264;
    static constexpr int kHeightSpinId = 1270;
    static constexpr int kHeightEditId = 1268;
    static constexpr int kFirstAnchorId = 1285;
    static constexpr int kLastAnchorId = 1293;
    static constexpr int kLargest = 8192;

    explicit ResizeImageProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // True and the choice on "変更"; false on cancel or when the dialog cannot be made.
    static bool Run(MainWindow* main, int* width, int* height, int* origin);

    int chosenWidth = 0;
    int chosenHeight = 0;
    int chosenOrigin = -1;

protected:
    // OK ends the dialog only with an anchor chosen.
    bool AcceptValues() override;
};

// "切り抜き": the inclusive corners of the trim rectangle, each within the canvas. An inverted
// rectangle is refused with a message and the dialog stays open.
class TrimImageProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 206;
    static constexpr int kLeftSpinId = 1299;
    static constexpr int kLeftEditId = 1298;
    static constexpr int kTopSpinId = 1301;
    static constexpr int kTopEditId = 1300;
    static constexpr int kRightSpinId = 1304;
    static constexpr int kRightEditId = 1302;
    static constexpr int kBottomSpinId = 1308;
    static constexpr int kBottomEditId = 1306;

    explicit TrimImageProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // True and the corners in rect (still inclusive) on "変更"; false on cancel.
    static bool Run(MainWindow* main, int width, int height, int rect[4]);

    int chosen[4] = {};

protected:
    bool AcceptValues() override;
};

// "画像の拡大・縮小": the new size in pixels or in percent, the two fields of a pair linked while
// "縦横比を固定" is on, the resampling and "ブラシサイズを変更". The pixel spins are enabled without the
// percent mode, the percent spins with it; the boundary box only with bilinear or anti-alias, and
// "境界の不透明度をぼかす" only when, besides, the boundary is not "クリップ".
class ScaleImageProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 207;
    static constexpr int kPixelModeId = 1317;
    static constexpr int kRatioModeId = 1318;
    static constexpr int kWidthSpinId = 1322;
    static constexpr int kWidthEditId = 1320;
    static constexpr int kHeightSpinId = 1323;
    static constexpr int kHeightEditId = 1321;
    static constexpr int kRatioWidthSpinId = 1276;
    static constexpr int kRatioWidthEditId = 1273;
    static constexpr int kRatioHeightSpinId = 1279;
    static constexpr int kRatioHeightEditId = 1277;
    static constexpr int kFixRatioId = 1303;
    static constexpr int kBilinearId = 1228;
    static constexpr int kAntiAliasId = 1305;
    static constexpr int kBoundaryId = 1332;
    static constexpr int kBoundAlphaId = 1393;
    static constexpr int kChangeBrushId = 1231;

    explicit ScaleImageProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the image (or, with layer, the layer) dialog for a width x height image. On "変更" the
    // settings take the choice (the percentages only in percent mode) and the new size is the pixel
    // fields or the percentages of the size, truncated and not clamped; true then.
    static bool Run(MainWindow* main, bool layer, int width, int height, ScaleSettings* settings,
                    int32_t* newWidth, int32_t* newHeight);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    ScaleSettings values;   // the dialog's copies
    int32_t startWidth = 1; // the pixel fields' start values
    int32_t startHeight = 1;
    int32_t startRatioWidth = 100; // the percent fields' start values
    int32_t startRatioHeight = 100;
    int32_t chosenWidth = 0; // the pixel fields on "変更"
    int32_t chosenHeight = 0;

protected:
    bool AcceptValues() override;
    void EnableSizeItems();
    void EnableFilterItems();
    // With "縦横比を固定" on, sets the other spin of the pair the changed spin belongs to.
    void LinkPair(int itemId, int value);
};

// "レイヤーの拡大・縮小": the scale dialog with the anchor of the scaled layer ("変更の基点"); only the
// size rule applies, the resampling items stay enabled, and OK needs an anchor.
class ScaleLayerProcessDialog : public ScaleImageProcessDialog {
public:
    static constexpr int kDialogId = 209;
    static constexpr int kFirstAnchorId = 1285;
    static constexpr int kLastAnchorId = 1293;

    explicit ScaleLayerProcessDialog(HINSTANCE instance) : ScaleImageProcessDialog(instance) {}

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

protected:
    bool AcceptValues() override;
};

// "画像の回転" (or, for a layer, "レイヤーの回転"): the angle in degrees with two decimals, -360 to
// 360, and the resampling; every item always enabled.
class RotateImageProcessDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 208;
    static constexpr int kLayerDialogId = 210;
    static constexpr int kAngleSpinId = 1309;
    static constexpr int kAngleEditId = 1307;
    static constexpr int kBilinearId = 1228;
    static constexpr int kAntiAliasId = 1305;
    static constexpr int kBoundaryId = 1332;
    static constexpr int kBoundAlphaId = 1393;

    explicit RotateImageProcessDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // True and the angle and options on "変更"; untouched otherwise.
    static bool Run(MainWindow* main, bool layer, double* angle, ResampleOptions* options);

    double angle = 45.0;
    ResampleOptions options;

protected:
    bool AcceptValues() override;
};
