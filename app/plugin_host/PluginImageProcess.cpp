/*
 * Runs image and filter commands that live in plug-in libraries. Prepare asks the library for a
 * handle, the dialog, phase, run and adjust steps pass that handle back with the selector, and
 * Dispose ends it; a batch handle from BatchPrepare is handed to Prepare until BatchDispose.
 * Pixels and rectangles cross as plain pointers, and results come back through them. Where an
 * image step has several versions, the newest exported one is called and older ones take fewer
 * arguments; filters have such a choice only in Run. Clones share the plug-in but start without
 * handles.
 */
#include "app/plugin_host/PluginImageProcess.h"

#include "app/plugin_host/ImagePlugin.h"
#include "app/plugin_host/PluginCalls.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// A rectangle object crosses as its four coordinates; a missing one as null.
int32_t* Coordinates(VMRect* rect)
{
    // No copy is made, so what a library writes through the pointer lands in the caller's
    // rectangle.
    return rect ? rect->v : nullptr;
}

const int32_t* Coordinates(const VMRect* rect)
{
    return rect ? rect->v : nullptr;
}

} // namespace

// The plug-in belongs to the main window's image plug-in list.
PluginImageProcess::~PluginImageProcess()
{
    // Nothing is disposed here: handles still set are dropped without a call, so Dispose and
    // BatchDispose have to run earlier.
    plugin = nullptr;
    handle = nullptr;
    batchHandle = nullptr;
}

CommandProcess* PluginImageProcess::Clone()
{
    // The copy brings both handles along; left set, they would let two processes dispose the same
    // library state, so the clone drops them and needs its own Prepare.
    auto* clone = new PluginImageProcess(*this);
    clone->handle = nullptr;
    clone->batchHandle = nullptr;
    return clone;
}

KRString PluginImageProcess::GetName()
{
    return plugin ? plugin->name : KRString();
}

bool PluginImageProcess::IsBatchEnabled()
{
    return plugin && plugin->IsBatchEnabled();
}

int PluginImageProcess::BatchPrepare(KRWin32Window* owner)
{
    return plugin ? PreparePluginBatch(plugin->batchPrepare, plugin->GetSelector(), owner, batchHandle) : 0;
}

bool PluginImageProcess::BatchDispose()
{
    return plugin && DisposePluginHandle(plugin->batchDispose, plugin->GetSelector(), batchHandle);
}

bool PluginImageProcess::IsSizeChange()
{
    return plugin && plugin->IsSizeChange();
}

int PluginImageProcess::GetPhaseCount()
{
    return plugin ? plugin->phaseCount : 0;
}

int PluginImageProcess::Prepare(int width, int height, int layerCount, int layer, int subLayer, uint32_t colour1,
                                uint32_t colour2, int interactive)
{
    // Cleared first because a library may export neither prepare function; an old handle left here
    // would make the last line answer 1.
    handle = nullptr;
    if (!plugin)
        return 0;
    int32_t cancelled = 0;
    const HWND owner = GetPluginOwnerWindow();
    // The older prepare learns nothing of the sub-layer, the two colours or whether the run is
    // interactive.
    if (plugin->prepare2)
        handle = plugin->prepare2(plugin->GetSelector(), width, height, layerCount, layer, subLayer, colour1, colour2,
                                  interactive ? 1 : 0, owner, &cancelled, batchHandle);
    else if (plugin->prepare)
        handle = plugin->prepare(plugin->GetSelector(), width, height, layerCount, layer, owner, &cancelled,
                                 batchHandle);
    return PluginPrepareResult(handle, cancelled);
}

int PluginImageProcess::Dialog(ProcessApplyCallback apply)
{
    // The library's number is returned unchanged; 0 also stands for a library without a dialog.
    return plugin && plugin->dialog ? plugin->dialog(plugin->GetSelector(), handle, apply) : 0;
}

int PluginImageProcess::Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
                              const VMRect& selection, int* readOnly)
{
    if (!plugin)
        return 0;
    // Only phase2 receives readOnly. With the older function the caller's value stays as it was,
    // so it must be set before the call.
    if (plugin->phase2)
        return plugin->phase2(plugin->GetSelector(), handle, phase, width, height, composite, mask, selection.v,
                              readOnly);
    if (plugin->phase)
        return plugin->phase(plugin->GetSelector(), handle, phase, width, height, composite, mask, selection.v);
    return 0;
}

bool PluginImageProcess::Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
                             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action,
                             int* visible, int* blend, int* opacity, int* mask, char* name)
{
    if (!plugin)
        return false;
    const char* s = plugin->GetSelector();
    int32_t* out = Coordinates(output);
    const int32_t* bounds = Coordinates(sourceRect);
    // Newest first, since the older versions report less. Outputs a version lacks keep the
    // caller's values: execute3 has no blend, execute2 also no opacity, mask or name, and execute
    // no visible either.
    if (plugin->execute4)
        return plugin->execute4(s, handle, phase, layer, subLayer, group, target, out, source, bounds, isVector,
                                action, visible, blend, opacity, mask, name) != 0;
    if (plugin->execute3)
        return plugin->execute3(s, handle, phase, layer, subLayer, group, target, out, source, bounds, isVector,
                                action, visible, opacity, mask, name) != 0;
    // The two remaining versions have no sub-layer argument and would be told only the layer, so
    // sub-layer 0 or above fails here while -1 goes on.
    if (subLayer >= 0)
        return false;
    if (plugin->execute2)
        return plugin->execute2(s, handle, phase, layer, group, target, out, source, bounds, isVector, action,
                                visible) != 0;
    return plugin->execute &&
           plugin->execute(s, handle, phase, layer, group, target, out, source, bounds, isVector, action) != 0;
}

void PluginImageProcess::AdjustScale(int phase, int layer, double* sx, double* sy)
{
    // Without the function sx and sy keep the values the caller gave.
    if (plugin && plugin->adjustScale)
        plugin->adjustScale(plugin->GetSelector(), handle, phase, layer, sx, sy);
}

bool PluginImageProcess::AdjustLocate(int phase, int layer, int subLayer, double* x, double* y)
{
    if (!plugin)
        return false;
    if (plugin->adjustLocate2)
        return plugin->adjustLocate2(plugin->GetSelector(), handle, phase, layer, subLayer, x, y) != 0;
    // The older function is told only the layer, so layer 3 with sub-layer 0 and with -1 makes the
    // same call.
    return plugin->adjustLocate && plugin->adjustLocate(plugin->GetSelector(), handle, phase, layer, x, y) != 0;
}

// Runs with a null handle too: the library ends what its prepare began, or nothing.
bool PluginImageProcess::Dispose()
{
    return plugin && DisposePluginHandle(plugin->dispose, plugin->GetSelector(), handle);
}

// The plug-in belongs to the main window's filter plug-in list.
PluginFilterProcess::~PluginFilterProcess()
{
    plugin = nullptr;
    handle = nullptr;
    batchHandle = nullptr;
}

bool PluginFilterProcess::CanRead()
{
    return plugin && plugin->HasReaderLevel(1);
}

bool PluginFilterProcess::HasLayerSupport()
{
    return plugin && plugin->HasReaderLevel(2);
}

bool PluginFilterProcess::HasPathSupport()
{
    return plugin && plugin->HasReaderLevel(3);
}

PluginBase* PluginFilterProcess::ReaderPlugin()
{
    return plugin;
}

CommandProcess* PluginFilterProcess::Clone()
{
    // As for image processes, copied handles could be disposed twice, by the original and by the
    // clone.
    auto* clone = new PluginFilterProcess(*this);
    clone->handle = nullptr;
    clone->batchHandle = nullptr;
    return clone;
}

KRString PluginFilterProcess::GetName()
{
    return plugin ? plugin->name : KRString();
}

bool PluginFilterProcess::IsBatchEnabled()
{
    return plugin && plugin->IsBatchEnabled();
}

int PluginFilterProcess::BatchPrepare(KRWin32Window* owner)
{
    return plugin ? PreparePluginBatch(plugin->batchPrepare, plugin->GetSelector(), owner, batchHandle) : 0;
}

bool PluginFilterProcess::BatchDispose()
{
    return plugin && DisposePluginHandle(plugin->batchDispose, plugin->GetSelector(), batchHandle);
}

int PluginFilterProcess::Prepare(int width, int height, int layerCount, int parameterLength, const void* parameters)
{
    // Cleared before the checks, so after a refusal Dispose passes null and not the previous run's
    // handle.
    handle = nullptr;
    if (!plugin || !plugin->prepare)
        return 0;
    int32_t cancelled = 0;
    handle = plugin->prepare(plugin->GetSelector(), width, height, layerCount, parameterLength, parameters,
                             GetPluginOwnerWindow(), &cancelled, batchHandle);
    return PluginPrepareResult(handle, cancelled);
}

int PluginFilterProcess::Dialog(ProcessApplyCallback apply, ProcessStoreCallback store)
{
    return plugin && plugin->dialog ? plugin->dialog(plugin->GetSelector(), handle, apply, store) : 0;
}

bool PluginFilterProcess::Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
                              const KRPixel64* composite, uint8_t isVector, int* action, int* index,
                              int* newDocument)
{
    if (!plugin)
        return false;
    // Only execute2 can set newDocument and is told isVector; through execute the caller's
    // newDocument stays unchanged, so it needs a value beforehand.
    if (plugin->execute2)
        return plugin->execute2(plugin->GetSelector(), handle, target, Coordinates(output), source,
                                Coordinates(sourceRect), composite, action, index, newDocument, isVector) != 0;
    return plugin->execute && plugin->execute(plugin->GetSelector(), handle, target, Coordinates(output), source,
                                              Coordinates(sourceRect), composite, action, index) != 0;
}

void PluginFilterProcess::AdjustScale(double* sx, double* sy)
{
    if (plugin && plugin->adjustScale)
        plugin->adjustScale(plugin->GetSelector(), handle, sx, sy);
}

bool PluginFilterProcess::AdjustLocate(double* x, double* y)
{
    // False covers both a library without the function, where x and y are untouched, and one that
    // answers 0.
    return plugin && plugin->adjustLocate && plugin->adjustLocate(plugin->GetSelector(), handle, x, y) != 0;
}

// Runs with a null handle too, as the image processes' does.
bool PluginFilterProcess::Dispose()
{
    return plugin && DisposePluginHandle(plugin->dispose, plugin->GetSelector(), handle);
}
