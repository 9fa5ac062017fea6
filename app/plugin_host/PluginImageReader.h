#pragma once

#include "app/plugin_host/PluginBase.h"
#include "app/plugin_host/PluginCalls.h"

// The read side of ImageAccess forwarded to a library's reader steps with the handle the adapter
// holds: a loader's open file, or a filter's run through which the filter hands its image back.
// Every read answers false while the adapter has no library.
template <class Base>
class PluginImageReader : public Base {
public:
    using Base::Base;

    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock* grid,
                 int32_t* pathBrushCount) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin &&
               plugin->LoaderGetInfo(ReaderHandle(), width, height, layerCount, canvasColour, grid, pathBrushCount);
    }
    bool GetPathBrush(int32_t index, PluginPathBrushRecord* record) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && plugin->LoaderGetPathBrush(ReaderHandle(), index, record);
    }
    // The library writes into a name buffer of its own size; the caller gets the name within its own.
    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                      int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                      int32_t* group, int32_t* subLayerCount) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && ReadPluginLayerName(name, nameSize, [&](char* buffer) {
                   return plugin->LoaderGetLayerInfo(ReaderHandle(), layer, buffer, blendMode, opacity, visible,
                                                     maskWithBelow, protectOpacity, editDisabled, group,
                                                     subLayerCount);
               });
    }
    // No reader step knows the edit-disabled flag of a sub-layer.
    bool GetSubLayerInfo(int32_t layer, int32_t subLayer, char* name, int32_t nameSize, int32_t* blendMode,
                         int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                         int32_t*, int32_t* group, int32_t* pointCount, int32_t* hasPixels) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && ReadPluginLayerName(name, nameSize, [&](char* buffer) {
                   return plugin->LoaderGetSubLayerInfo(ReaderHandle(), layer, subLayer, buffer, blendMode, opacity,
                                                        visible, maskWithBelow, protectOpacity, group, pointCount,
                                                        hasPixels);
               });
    }
    bool GetLayerPixel(int32_t layer, int32_t subLayer, uint32_t* pixels) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && plugin->LoaderGetLayerPixel(ReaderHandle(), layer, subLayer, pixels);
    }
    bool GetPathCp(int32_t layer, int32_t subLayer, int32_t point, PluginPathCpRecord* record) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && plugin->LoaderGetPathCp(ReaderHandle(), layer, subLayer, point, record);
    }
    bool GetPathFill(int32_t layer, int32_t subLayer, PluginPathFillRecord* record) override
    {
        PluginBase* plugin = ReaderPlugin();
        return plugin && plugin->LoaderGetPathFill(ReaderHandle(), layer, subLayer, record);
    }

protected:
    // The bound library, null for none, and the handle its reader steps get.
    virtual PluginBase* ReaderPlugin() = 0;
    virtual void* ReaderHandle() = 0;
};
