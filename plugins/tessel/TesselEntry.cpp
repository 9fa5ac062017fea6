// The library's process table, its entry point and its thirteen exports. Every export looks the
// selector up first and gives its neutral result for one that matches no row.

#include <cstring>

#include <windows.h>

#include "foundation/core/KRSemaphore.h"
#include "foundation/core/TraceLog.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/tessel/ChannelImageProcess.h"
#include "plugins/tessel/ImageProcessDialog.h"
#include "plugins/tessel/RecolourImageProcess.h"
#include "plugins/tessel/ReduceColorImageProcess.h"
#include "plugins/tessel/ScalingImageProcess.h"

namespace {

// Set while the library is attached and null otherwise; TesselModule hands it out.
HINSTANCE theModule = nullptr;

using MakeProcess = ImageProcess* (*)(const ImageProcess::Geometry& geometry, ImageProcess* batch);

// Gives every process class a plain function of one signature, which the table can hold where a
// constructor's address cannot be taken. A class needs a constructor with these two parameters to
// get a row, and the caller owns the new object.
template <class Process>
ImageProcess* Make(const ImageProcess::Geometry& geometry, ImageProcess* batch)
{
    return new Process(geometry, batch);
}

// Lookup uses selector and creation uses make; the other fields are only reported to the host by
// the exports, so they have to agree with what the class really does.
struct ProcessRow {
    const char* selector;
    const char* name;
    MakeProcess make;
    bool batch;
    int32_t phases;
    bool sizeChange;
};

// Selectors have to be written in lower case, because FindRow folds only the caller's letters. The
// array size must match the rows: a spare row would have a null selector, which FindRow would pass
// to strlen.
const ProcessRow kRows[7] = {
    {"gray", "グレースケール", Make<GrayScaleImageProcess>, true, 1, false},
    {"mono", "2階調化", Make<MonoImageProcess>, true, 1, false},
    {"nega", "階調の反転", Make<NegaImageProcess>, true, 1, false},
    {"chan_decomp", "チャンネル分解", Make<ChannelDecomposeImageProcess>, false, 1, false},
    {"chan_merge", "チャンネル結合", Make<ChannelMergeImageProcess>, false, 2, false},
    {"col_reduce", "減色", Make<ReduceColorImageProcess>, true, 1, false},
    {"scaling", "拡大縮小", Make<ScalingImageProcess>, true, 1, true},
};

// Same length and equal but for the case of ASCII letters.
const ProcessRow* FindRow(const char* selector)
{
    if (selector == nullptr)
        return nullptr;
    size_t length = std::strlen(selector);
    // Comparing the lengths first keeps the index below inside both strings and rules out a mere
    // prefix, so "scal" does not find "scaling" while "Scaling" does.
    for (const ProcessRow& row : kRows) {
        if (std::strlen(row.selector) != length)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i) {
            char a = selector[i];
            char b = row.selector[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            same = a == b;
        }
        if (same)
            return &row;
    }
    return nullptr;
}

// Handles leave this library as ImageProcess pointers turned into void*, so the cast back has to
// name exactly that type. ReduceColorImageProcess has a second base class, and a pointer to
// another part of the object need not have the same address.
ImageProcess* AsProcess(void* handle)
{
    return static_cast<ImageProcess*>(handle);
}

} // namespace

HINSTANCE TesselModule()
{
    return theModule;
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        theModule = instance;
    } else if (reason == DLL_PROCESS_DETACH) {
        // The library's own trace lines go to the file before the module goes, under the log's
        // semaphore; the log's destructor then releases the semaphore and the buffers.
        if (theTraceLog.enabled && theTraceLog.semaphore != nullptr && theTraceLog.semaphore->Wait(-1)) {
            // The flush runs only once the semaphore is held, and Release gives back that one
            // count.
            theTraceLog.Flush();
            theTraceLog.semaphore->Release(1);
        }
        theModule = nullptr;
    }
    // Thread notifications change nothing and also succeed.
    return TRUE;
}

// The name points into the constant table: the caller must not free it, and it is gone once the
// library is unloaded.
const char* PluginGetName(const char* selector)
{
    const ProcessRow* row = FindRow(selector);
    return row != nullptr ? row->name : nullptr;
}

PluginBool ImagePluginIsSizeChange(const char* selector)
{
    const ProcessRow* row = FindRow(selector);
    return row != nullptr && row->sizeChange;
}

PluginBool ImagePluginIsBatchEnable(const char* selector)
{
    const ProcessRow* row = FindRow(selector);
    return row != nullptr && row->batch;
}

// chan_merge is the one row with two phases; an unknown selector gives 0.
int32_t ImagePluginGetPhase(const char* selector)
{
    const ProcessRow* row = FindRow(selector);
    return row != nullptr ? row->phases : 0;
}

void* ImagePluginBatchPrepare(const char* selector, HWND owner, int32_t* cancelled)
{
    const ProcessRow* row = FindRow(selector);
    if (row == nullptr)
        return nullptr;
    // There is no image yet, so the geometry is empty but for the owner window, with -1 as the
    // current sub-layer. A process that needs a canvas for its dialog sets one itself, as
    // ScalingImageProcess does.
    ImageProcess* process = row->make(ImageProcess::Geometry{0, 0, 0, 0, -1, 0, 0, owner}, nullptr);
    int32_t result = process->BatchPrepare();
    // A positive result hands the object to the caller, who gives it back through
    // ImagePluginBatchDispose. Otherwise it is deleted here, and only a negative result sets
    // cancelled. The flag is not cleared on any path, so the caller has to start it at 0.
    if (result > 0)
        return process;
    if (result < 0 && cancelled != nullptr)
        *cancelled = 1;
    delete process;
    return nullptr;
}

PluginBool ImagePluginBatchDispose(const char* selector, void* batch)
{
    if (FindRow(selector) == nullptr)
        return false;
    // No batch object counts as already disposed of. An unknown selector is refused before this,
    // and the object is then left alone.
    if (batch == nullptr)
        return true;
    AsProcess(batch)->BatchDispose();
    delete AsProcess(batch);
    return true;
}

void* ImagePluginPrepare2(const char* selector, int32_t width, int32_t height, int32_t layerCount,
                          int32_t currentLayer, int32_t currentSubLayer, uint32_t colour1, uint32_t colour2,
                          PluginBool interactive, HWND owner, int32_t* cancelled, void* batch)
{
    (void)interactive;
    (void)cancelled;
    const ProcessRow* row = FindRow(selector);
    if (row == nullptr)
        return nullptr;
    // This makes a new object for the image, separate from the batch one, which still has to go
    // through ImagePluginBatchDispose. A batch must come from the same selector, since taking over
    // its settings casts it to the same class.
    ImageProcess::Geometry geometry{width, height, layerCount, currentLayer, currentSubLayer, colour1, colour2, owner};
    return row->make(geometry, AsProcess(batch));
}

int32_t ImagePluginDialog(const char* selector, void* handle, PluginApplyCallback apply)
{
    // The selector is only checked for being known; which Dialog runs depends on the class of the
    // handle. The calls below work the same way.
    if (FindRow(selector) == nullptr || handle == nullptr)
        return 0;
    return AsProcess(handle)->Dialog(apply);
}

int32_t ImagePluginPhase2(const char* selector, void* handle, int32_t phase, int32_t* width, int32_t* height,
                          const KRPixel64* composite, const uint8_t* mask, const int32_t* selection,
                          int32_t* inspectOnly)
{
    (void)mask;
    (void)selection;
    if (FindRow(selector) == nullptr || handle == nullptr)
        return 0;
    return AsProcess(handle)->Phase(phase, width, height, composite, inspectOnly);
}

PluginBool ImagePluginExecute4(const char* selector, void* handle, int32_t phase, int32_t layer, int32_t subLayer,
                               int32_t group, KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                               const int32_t* sourceBounds, PluginBool isVector, int32_t* action, int32_t* visible,
                               int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    // On false nothing has been written to the outputs by this function; isVector is turned from
    // the interface's own type into a bool on the way through.
    if (FindRow(selector) == nullptr || handle == nullptr)
        return false;
    return AsProcess(handle)->Run(phase, layer, subLayer, group, destination, outRect, source, sourceBounds,
                                  isVector != 0, action, visible, blend, opacity, mask, name);
}

void ImagePluginAdjustScale(const char* selector, void* handle, int32_t phase, int32_t layer, double* scaleX,
                            double* scaleY)
{
    // With no result to report a refusal, the caller sees it only as unchanged scales, so both
    // should hold usable values beforehand.
    if (FindRow(selector) == nullptr || handle == nullptr)
        return;
    AsProcess(handle)->AdjustScale(phase, layer, scaleX, scaleY);
}

PluginBool ImagePluginAdjustLocate2(const char* selector, void* handle, int32_t phase, int32_t layer,
                                    int32_t subLayer, double* x, double* y)
{
    // A refusal leaves x and y as they were.
    if (FindRow(selector) == nullptr || handle == nullptr)
        return false;
    return AsProcess(handle)->AdjustLocate(phase, layer, subLayer, x, y);
}

PluginBool ImagePluginDispose(const char* selector, void* handle)
{
    if (FindRow(selector) == nullptr || handle == nullptr)
        return false;
    // The result has to be fetched before the object goes. The handle is deleted even when Dispose
    // returns false, so it must not be used again after this call.
    bool result = AsProcess(handle)->Dispose();
    delete AsProcess(handle);
    return result;
}

} // extern "C"
