#pragma once

#include "app/commands/ImageProcesses.h"
#include "app/plugin_host/PluginImageReader.h"

class FilterPlugin;
class ImagePlugin;

// The command an image-process entry of "plugin.ini" becomes (ids 200 to 299): named by its
// library, every step of the process protocol forwarded to it with the run's handle. The plug-in is
// not owned; the main window's image plug-in list keeps it. Without a plug-in every step answers 0,
// false or nothing. No step shows a message: the runner reports what failed.
class PluginImageProcess : public CommandClass<PluginImageProcess, ImageProcess, kCategoryImage> {
public:
    PluginImageProcess(int32_t id, ImagePlugin* plugin) : CommandClass(id) { this->plugin = plugin; }
    ~PluginImageProcess() override;

    // The handles of a run or a batch stay with the object that has them.
    CommandProcess* Clone() override;
    KRString GetName() override;
    bool IsBatchEnabled() override;
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    bool IsSizeChange() override;
    int GetPhaseCount() override;
    // 1 with the run's handle, -1 cancelled, 0 failed; the sizes are the library's to keep.
    int Prepare(int width, int height, int layerCount, int layer, int subLayer, uint32_t colour1, uint32_t colour2,
                int interactive) override;
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    // A sub-layer fails with a library that knows no sub-layer index (before its third version).
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    void AdjustScale(int phase, int layer, double* sx, double* sy) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;
    bool Dispose() override;

    ImagePlugin* plugin = nullptr;
    void* handle = nullptr;      // the current run's, null between runs
    void* batchHandle = nullptr; // null outside a batch
};

// The command a filter entry of "plugin.ini" becomes (ids 300 to 399): named by its library, every
// step forwarded to it with the run's handle, and an image source through the library's reader
// functions, through which the filter hands whole layers or a new image back. The plug-in is not
// owned; the main window's filter plug-in list keeps it. Without a plug-in every step answers 0,
// false or nothing. No step shows a message: the runner reports what failed.
class PluginFilterProcess
    : public CommandClass<PluginFilterProcess, PluginImageReader<FilterProcess>, kCategoryFilter> {
public:
    PluginFilterProcess(int32_t id, FilterPlugin* plugin) : CommandClass(id) { this->plugin = plugin; }
    ~PluginFilterProcess() override;

    bool CanRead() override;
    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    // The handles of a run or a batch stay with the object that has them.
    CommandProcess* Clone() override;
    KRString GetName() override;
    bool IsBatchEnabled() override;
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    // 1 with the run's handle, -1 cancelled, 0 failed.
    int Prepare(int width, int height, int layerCount, int parameterLength, const void* parameters) override;
    int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) override;
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
             const KRPixel64* composite, uint8_t isVector, int* action, int* index, int* newDocument) override;
    void AdjustScale(double* sx, double* sy) override;
    bool AdjustLocate(double* x, double* y) override;
    bool Dispose() override;

    FilterPlugin* plugin = nullptr;
    void* handle = nullptr;      // the current run's, null between runs
    void* batchHandle = nullptr; // null outside a batch

protected:
    PluginBase* ReaderPlugin() override;
    void* ReaderHandle() override { return handle; }
};
