// The filter library: its table of filters and the eight exports the program binds by name.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "plugins/common/PluginInterface.h"

#include "FilterProcess.h"
#include "MirletFilters.h"

#define MIRLET_EXPORT extern "C" __declspec(dllexport)

namespace {

HINSTANCE theModule = nullptr;

// One filter as the exports see it: the selector finds the row, and make creates a new process
// that the caller must delete.
struct FilterRow {
    const char* selector;
    const char* displayName;
    FilterProcess* (*make)();
    int32_t batchCanvas; // the batch object's canvas side
};

// Selectors must be in lower case, since FindFilter folds only the argument's letters. Filters
// with a batchCanvas of 0 get an empty canvas in a batch.
const FilterRow kFilters[] = {
    {"blur", "ぼかし", MakeBlurFilterProcess, 0},
    {"sharp", "シャープ", MakeSharpFilterProcess, 0},
    {"noise", "ノイズ", MakeNoiseFilterProcess, 0},
    {"scroll", "スクロール", MakeScrollFilterProcess, 8192},
    {"mosaic", "モザイク", MakeMosaicFilterProcess, 8192},
    {"chan_swap", "チャンネル入れ替え", MakeChannelSwapFilterProcess, 8192},
    {"pal_make", "パレット作成", MakePaletteMakeFilterProcess, 8192},
};

// The row whose selector equals the given one ignoring the case of ASCII letters; null for none.
const FilterRow* FindFilter(const char* selector)
{
    if (!selector)
        return nullptr;
    const size_t length = std::strlen(selector);
    for (const FilterRow& row : kFilters) {
        // Equal lengths let the loop below index both strings with one bound, and keep "blurs"
        // from matching "blur".
        if (std::strlen(row.selector) != length)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; i++) {
            char a = selector[i], b = row.selector[i];
            // Folded by hand so that the result does not depend on the locale: "BLUR" finds
            // "blur", and bytes outside A .. Z must match exactly.
            if (a >= 'A' && a <= 'Z')
                a = char(a - 'A' + 'a');
            same = a == b;
        }
        if (same)
            return &row;
    }
    return nullptr;
}

// The process of a selector's filter on a canvas, with the class defaults; null for an unmatched
// selector.
FilterProcess* MakeProcess(const char* selector, int32_t width, int32_t height, HWND owner)
{
    const FilterRow* row = FindFilter(selector);
    FilterProcess* process = row ? row->make() : nullptr;
    if (!process)
        return nullptr;
    // The batch object's canvas is the largest a batch image may have where the settings depend on it.
    process->width = width < 0 ? row->batchCanvas : width;
    // A negative side stands for the batch object. For "scroll" it becomes 8192, so FieldRange
    // allows offsets of -8191 .. 8191.
    process->height = height < 0 ? row->batchCanvas : height;
    process->owner = owner;
    return process;
}

// The cast is right only for a pointer that went out as a FilterProcess*. The prepare exports must
// therefore return that type and not a pointer to a derived class.
FilterProcess* Process(void* handle)
{
    return static_cast<FilterProcess*>(handle);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        theModule = instance;
    else if (reason == DLL_PROCESS_DETACH)
        theModule = nullptr;
    return TRUE;
}

MIRLET_EXPORT const char* PluginGetName(const char* selector)
{
    const FilterRow* row = FindFilter(selector);
    return row ? row->displayName : nullptr;
}

// The returned process belongs to the program until it passes it to FilterPluginBatchDispose.
MIRLET_EXPORT void* FilterPluginBatchPrepare(const char* selector, HWND owner, int32_t* cancelled)
{
    FilterProcess* process = MakeProcess(selector, -1, -1, owner);
    if (!process)
        return nullptr;
    const int32_t result = process->BatchPrepare();
    if (result > 0)
        return process;
    // Null alone does not mean a cancel: an unknown selector or a result of 0 also returns null,
    // but leaves cancelled as it was.
    if (result < 0 && cancelled)
        *cancelled = 1;
    delete process;
    return nullptr;
}

MIRLET_EXPORT PluginBool FilterPluginBatchDispose(const char* selector, void* batch)
{
    if (!FindFilter(selector))
        return false;
    // A null batch with a known selector still returns true, since there is nothing to free.
    if (batch) {
        Process(batch)->BatchDispose();
        delete Process(batch);
    }
    return true;
}

// The sides are raised to 0 because MakeProcess would take a negative one for the batch canvas.
MIRLET_EXPORT void* FilterPluginPrepare(const char* selector, int32_t width, int32_t height, int32_t layerCount,
                                        int32_t parameterLength, const void* parameters, HWND owner, int32_t*,
                                        void* batch)
{
    // A canvas below zero is the program's error; it counts as empty.
    FilterProcess* process = MakeProcess(selector, std::max(width, 0), std::max(height, 0), owner);
    if (!process)
        return nullptr;
    process->layerCount = layerCount;
    process->parameterLength = parameterLength;
    // Only the pointer is kept, so the block must stay valid until Dialog has read it.
    process->parameters = parameters;
    // Borrowed, not owned: Dialog copies its settings, so the batch object has to outlive that
    // call.
    process->batchProcess = Process(batch);
    return process;
}

MIRLET_EXPORT int32_t FilterPluginDialog(const char* selector, void* handle, PluginApplyCallback apply,
                                         PluginStoreCallback store)
{
    if (!FindFilter(selector) || !handle)
        return 0;
    // The selector only has to name some filter; what runs is decided by the class of the handle's
    // process.
    return Process(handle)->Dialog(apply, store);
}

MIRLET_EXPORT PluginBool FilterPluginExecute(const char* selector, void* handle, KRPixel64* destination,
                                             int32_t* outRect, const KRPixel64* source, const int32_t* region,
                                             const KRPixel64* composite, int32_t* newLayer, int32_t* insertPosition)
{
    // The region, composite, newLayer and insertPosition may be null here and are passed on as
    // they are. FilterClipRegion answers false for a null region.
    if (!FindFilter(selector) || !handle || !destination || !outRect || !source)
        return false;
    const FilterExecuteArgs args = {destination, outRect, source, region, composite, newLayer, insertPosition};
    return Process(handle)->Execute(args);
}

MIRLET_EXPORT PluginBool FilterPluginAdjustLocate(const char* selector, void* handle, double* x, double* y)
{
    if (!FindFilter(selector) || !handle || !x || !y)
        return false;
    return Process(handle)->AdjustLocate(x, y);
}

MIRLET_EXPORT PluginBool FilterPluginDispose(const char* selector, void* handle)
{
    if (!FindFilter(selector) || !handle)
        return false;
    // The filter's own cleanup runs first, and its result is kept because the process is gone
    // after the delete. The handle is freed even when that result is false.
    const bool result = Process(handle)->Dispose();
    delete Process(handle);
    return result;
}
