/*
 * Forwards the open, read and save steps of file formats to plug-in libraries, holding the handle
 * a library returns and passing it back with the selector on later calls. On the loader side Open
 * or OpenMemory sets the handle, ReaderPlugin lends the plug-in to the base class, and Close
 * disposes it. On the saver side Begin sets the handle, the Set calls write through it and Finish
 * ends the save; BatchPrepare and BatchDispose can enclose several saves and lend Begin a batch
 * handle. Where a library exports several versions of a step, the newest is called.
 */
#include "app/plugin_host/PluginImageLoader.h"

#include "app/plugin_host/FilePlugin.h"
#include "app/plugin_host/PluginCalls.h"

// The plug-in belongs to the main window's file plug-in list, which outlives the formats. An open
// handle is left alone: the library may be gone already.
PluginImageLoader::~PluginImageLoader()
{
    plugin = nullptr;
}

bool PluginImageLoader::HasLayerSupport()
{
    return plugin && plugin->HasReaderLevel(2);
}

bool PluginImageLoader::HasPathSupport()
{
    return plugin && plugin->HasReaderLevel(3);
}

bool PluginImageLoader::HasLevel4Support()
{
    return plugin && plugin->HasReaderLevel(4);
}

PluginBase* PluginImageLoader::ReaderPlugin()
{
    return plugin;
}

KRString PluginImageLoader::GetDescription()
{
    return plugin ? plugin->name : KRString();
}

KRString PluginImageLoader::GetExtension()
{
    return plugin ? plugin->extension : KRString();
}

bool PluginImageLoader::CanOpenMemory()
{
    // OpenMemory refuses on the same missing function, so a caller can ask here first.
    return plugin && plugin->loaderPrepareMemory;
}

int32_t PluginImageLoader::Open(const char* path, int32_t flag)
{
    if (!plugin || !plugin->loaderPrepare)
        return 0;
    int32_t cancelled = 0;
    // The returned handle replaces the old one without disposing it, so an earlier file has to be
    // closed first. Any nonzero flag reaches the library as 1.
    handle = plugin->loaderPrepare(plugin->GetSelector(), path, GetPluginOwnerWindow(), &cancelled, flag ? 1 : 0);
    // A handle outweighs the cancelled flag: a handle with cancelled 1 gives 1, null with 1 gives
    // -1, null with 0 gives 0.
    return PluginPrepareResult(handle, cancelled);
}

int32_t PluginImageLoader::OpenMemory(const void* data, int32_t length)
{
    if (!plugin || !plugin->loaderPrepareMemory)
        return 0;
    int32_t cancelled = 0;
    handle = plugin->loaderPrepareMemory(plugin->GetSelector(), data, length, GetPluginOwnerWindow(), &cancelled, 0);
    return PluginPrepareResult(handle, cancelled);
}

bool PluginImageLoader::Close()
{
    // Without a dispose function the answer is false and the handle stays set.
    return plugin && DisposePluginHandle(plugin->loaderDispose, plugin->GetSelector(), handle);
}

PluginImageSaver::~PluginImageSaver()
{
    plugin = nullptr;
}

bool PluginImageSaver::HasLayerSupport()
{
    return plugin && plugin->HasWriterLevel(2);
}

bool PluginImageSaver::HasPathSupport()
{
    return plugin && plugin->HasWriterLevel(3);
}

bool PluginImageSaver::HasLevel4Support()
{
    return plugin && plugin->HasWriterLevel(4);
}

bool PluginImageSaver::SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour,
                               const ImageGridBlock*, int32_t pathBrushCount)
{
    if (!plugin)
        return false;
    // Both versions share one function type, so a single call serves either.
    const auto set = plugin->writer.info2 ? plugin->writer.info2 : plugin->writer.info;
    return set && set(plugin->GetSelector(), handle, width, height, layerCount, canvasColour, pathBrushCount) != 0;
}

bool PluginImageSaver::SetPathBrush(int32_t index, const PluginPathBrushRecord* record)
{
    return plugin && plugin->writer.pathBrush &&
           plugin->writer.pathBrush(plugin->GetSelector(), handle, index, record) != 0;
}

bool PluginImageSaver::SetLayerInfo(int32_t layer, const char* name, int32_t blendMode, int32_t opacity,
                                    int32_t visible, int32_t maskWithBelow, int32_t protectOpacity, int32_t,
                                    int32_t group, int32_t subLayerCount)
{
    if (!plugin)
        return false;
    const PluginWriterFunctions& w = plugin->writer;
    // Only the second version takes the group and the sub-layer count; with the first they are
    // dropped and the step can still succeed.
    if (w.layerInfo2)
        return w.layerInfo2(plugin->GetSelector(), handle, layer, name, blendMode, opacity, visible, maskWithBelow,
                            protectOpacity, group, subLayerCount) != 0;
    return w.layerInfo && w.layerInfo(plugin->GetSelector(), handle, layer, name, blendMode, opacity, visible,
                                      maskWithBelow, protectOpacity) != 0;
}

bool PluginImageSaver::SetSubLayerInfo(int32_t layer, int32_t subLayer, const char* name, int32_t blendMode,
                                       int32_t opacity, int32_t visible, int32_t maskWithBelow,
                                       int32_t protectOpacity, int32_t, int32_t group, int32_t pointCount,
                                       int32_t* wantsPixels)
{
    if (!plugin)
        return false;
    const PluginWriterFunctions& w = plugin->writer;
    // The three versions take the same arguments, so just the pointer is chosen: with
    // subLayerInfo2 and subLayerInfo exported, subLayerInfo2 is called.
    const auto set = w.subLayerInfo3 ? w.subLayerInfo3 : w.subLayerInfo2 ? w.subLayerInfo2 : w.subLayerInfo;
    return set && set(plugin->GetSelector(), handle, layer, subLayer, name, blendMode, opacity, visible,
                      maskWithBelow, protectOpacity, group, pointCount, wantsPixels) != 0;
}

// The first version has no sub-layer index: it would store a sub-layer's pixels as the layer's, so
// it takes only a layer itself.
bool PluginImageSaver::SetLayerPixel(int32_t layer, int32_t subLayer, const uint32_t* pixels)
{
    if (!plugin)
        return false;
    const PluginWriterFunctions& w = plugin->writer;
    if (w.layerPixel2)
        return w.layerPixel2(plugin->GetSelector(), handle, layer, subLayer, pixels) != 0;
    // Sub-layer -1 passes this test and 0 fails it without a call.
    return w.layerPixel && subLayer < 0 && w.layerPixel(plugin->GetSelector(), handle, layer, pixels) != 0;
}

bool PluginImageSaver::SetPathCp(int32_t layer, int32_t subLayer, int32_t point, const PluginPathCpRecord* record)
{
    return plugin && plugin->writer.pathCp &&
           plugin->writer.pathCp(plugin->GetSelector(), handle, layer, subLayer, point, record) != 0;
}

bool PluginImageSaver::SetPathFill(int32_t layer, int32_t subLayer, const PluginPathFillRecord* record)
{
    return plugin && plugin->writer.pathFill &&
           plugin->writer.pathFill(plugin->GetSelector(), handle, layer, subLayer, record) != 0;
}

KRString PluginImageSaver::GetDescription()
{
    return plugin ? plugin->name : KRString();
}

KRString PluginImageSaver::GetExtension()
{
    return plugin ? plugin->extension : KRString();
}

bool PluginImageSaver::IsBatchEnabled()
{
    return plugin && plugin->IsBatchEnabled();
}

int32_t PluginImageSaver::BatchPrepare(KRWin32Window* owner)
{
    // batchHandle goes by reference and is overwritten with the library's answer, null included;
    // Begin then hands it to the library.
    return plugin ? PreparePluginBatch(plugin->saverBatchPrepare, plugin->GetSelector(), owner, batchHandle) : 0;
}

bool PluginImageSaver::BatchDispose()
{
    return plugin && DisposePluginHandle(plugin->saverBatchDispose, plugin->GetSelector(), batchHandle);
}

int32_t PluginImageSaver::Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                                const char* optionText)
{
    // Cleared before any early return, so a failed or cancelled Begin leaves no request from the
    // save before.
    layeredRequest = 0;
    if (!plugin)
        return 0;
    int32_t cancelled = 0;
    const HWND owner = GetPluginOwnerWindow();
    if (plugin->saverPrepare2)
        handle = plugin->saverPrepare2(plugin->GetSelector(), path, mode, keepAlpha, alphaThreshold, owner,
                                       &cancelled, batchHandle, optionText);
    else if (plugin->saverPrepare)
        handle = plugin->saverPrepare(plugin->GetSelector(), path, mode, keepAlpha, alphaThreshold, owner, &cancelled,
                                      batchHandle);
    else
        handle = nullptr;
    const int32_t prepared = PluginPrepareResult(handle, cancelled);
    if (prepared <= 0)
        return prepared;
    // The library may change mode during its prepare, so the sign is read only afterwards. With
    // *mode at -1 and no writer level 2 the result is 0 although the handle is set, and Finish is
    // what releases it.
    layeredRequest = mode && *mode < 0 ? 1 : 0;
    return layeredRequest && !plugin->HasWriterLevel(2) ? 0 : 1;
}

bool PluginImageSaver::Finish(bool commit)
{
    if (!plugin || !plugin->saverDispose)
        return false;
    // The commit flag keeps this from going through DisposePluginHandle, whose call has two
    // arguments; as there, a null handle is passed on too.
    const bool finished = plugin->saverDispose(plugin->GetSelector(), handle, commit ? 1 : 0) != 0;
    handle = nullptr;
    return finished;
}
