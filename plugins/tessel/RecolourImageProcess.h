#pragma once

#include "plugins/common/ImageTargetRule.h"
#include "plugins/common/PluginDialogRule.h"
#include "plugins/tessel/ImageProcess.h"

// The processes that recolour pixels one by one under the target rule: "gray", "mono" and "nega".
// Each gives the row function of its settings and its dialog; the rest is shared.
class RecolourImageProcess : public ImageProcess, public PluginDialogTarget {
public:
    RecolourImageProcess(const Geometry& geometry, ImageProcess* batchProcess, const char* selector);

    int32_t BatchPrepare() override;
    bool BatchDispose() override { return true; }
    int32_t Dialog(PluginApplyCallback apply) override;
    int32_t Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                  int32_t* inspectOnly) override;
    bool Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group, KRPixel64* destination, int32_t* outRect,
             const KRPixel64* source, const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
             int32_t* blend, int32_t* opacity, int32_t* mask, char* name) override;
    bool AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y) override;
    bool Dispose() override { return true; }

    void LoadSettings() override;
    void StoreSettings() override;

protected:
    virtual void ReadSettings(const class PluginSettingsKey& key) = 0;
    virtual void WriteSettings(class PluginSettingsKey& key) = 0;
    // The row function of the current settings and what it reads.
    virtual ImageTargetRowFunction RowFunction(const void** context) = 0;

    const char* selector; // as the table spells it
};

// "gray": a grey level by one of ten measures, tinted.
class GrayScaleImageProcess : public RecolourImageProcess {
public:
    GrayScaleImageProcess(const Geometry& geometry, ImageProcess* batchProcess);

    int32_t calcMode = 0;  // 0 .. 9
    int32_t colorMode = 0; // 0 .. 8

    // Row function and context for a mode, usable without an object (tests and benches).
    struct Context {
        int32_t mode;
        uint32_t tintRed;
        uint32_t tintGreen;
        uint32_t tintBlue;
    };
    static ImageTargetRowFunction RowFor(int32_t mode);
    static Context ContextFor(int32_t calcMode, int32_t colorMode, uint32_t colour1, uint32_t colour2);

    // calculation mode, colour mode, target
    PluginDialogValues GetValues() const override;
    void SetValues(const PluginDialogValues& values) override;

protected:
    int RunDialog() override;
    void ReadSettings(const PluginSettingsKey& key) override;
    void WriteSettings(PluginSettingsKey& key) override;
    ImageTargetRowFunction RowFunction(const void** context) override;

private:
    Context context{};
};

// "mono": black or white by the red channel at a threshold.
class MonoImageProcess : public RecolourImageProcess {
public:
    MonoImageProcess(const Geometry& geometry, ImageProcess* batchProcess);

    int32_t threshold = 128; // 1 .. 255

    int32_t BatchPrepare() override;
    static void Row(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context);

    // threshold, target
    PluginDialogValues GetValues() const override;
    void SetValues(const PluginDialogValues& values) override;

protected:
    int RunDialog() override;
    void TakeOverBatchSettings(const ImageProcess& batch) override;
    void ReadSettings(const PluginSettingsKey& key) override;
    void WriteSettings(PluginSettingsKey& key) override;
    ImageTargetRowFunction RowFunction(const void** context) override;

private:
    uint32_t limit = 0; // threshold << 8 while a run lasts
};

// "nega": the colour channels inverted.
class NegaImageProcess : public RecolourImageProcess {
public:
    NegaImageProcess(const Geometry& geometry, ImageProcess* batchProcess);

    static void Row(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context);

    // target
    PluginDialogValues GetValues() const override;
    void SetValues(const PluginDialogValues& values) override;

protected:
    int RunDialog() override;
    void ReadSettings(const PluginSettingsKey& key) override;
    void WriteSettings(PluginSettingsKey& key) override;
    ImageTargetRowFunction RowFunction(const void** context) override;
};
