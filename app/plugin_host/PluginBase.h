#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "plugins/common/PluginInterface.h"

// The reader functions of a library in their fixed order, each null when not exported: info is
// LoaderPluginGetInfo, info2 LoaderPluginGetInfo2 and so on.
struct PluginReaderFunctions {
    LoaderPluginGetInfoFunction info = nullptr;
    LoaderPluginGetInfo2Function info2 = nullptr;
    LoaderPluginGetPathBrushFunction pathBrush = nullptr;
    LoaderPluginGetLayerInfoFunction layerInfo = nullptr;
    LoaderPluginGetLayerInfo2Function layerInfo2 = nullptr;
    LoaderPluginGetSubLayerInfoFunction subLayerInfo = nullptr;
    LoaderPluginGetSubLayerInfo2Function subLayerInfo2 = nullptr;
    LoaderPluginGetSubLayerInfo3Function subLayerInfo3 = nullptr;
    LoaderPluginGetLayerPixelFunction layerPixel = nullptr;
    LoaderPluginGetLayerPixel2Function layerPixel2 = nullptr;
    LoaderPluginGetPathCpFunction pathCp = nullptr;
    LoaderPluginGetPathFillFunction pathFill = nullptr;
};

// The writer functions of a library in their fixed order, each null when not exported: info is
// SaverPluginSetInfo, info2 SaverPluginSetInfo2 and so on.
struct PluginWriterFunctions {
    SaverPluginSetInfoFunction info = nullptr;
    SaverPluginSetInfoFunction info2 = nullptr;
    SaverPluginSetPathBrushFunction pathBrush = nullptr;
    SaverPluginSetLayerInfoFunction layerInfo = nullptr;
    SaverPluginSetLayerInfo2Function layerInfo2 = nullptr;
    SaverPluginSetSubLayerInfoFunction subLayerInfo = nullptr;
    SaverPluginSetSubLayerInfoFunction subLayerInfo2 = nullptr;
    SaverPluginSetSubLayerInfoFunction subLayerInfo3 = nullptr;
    SaverPluginSetLayerPixelFunction layerPixel = nullptr;
    SaverPluginSetLayerPixel2Function layerPixel2 = nullptr;
    SaverPluginSetPathCpFunction pathCp = nullptr;
    SaverPluginSetPathFillFunction pathFill = nullptr;
};

// One loaded plug-in library: its module, the display name and selector it was bound with, and the
// reader and writer functions with the levels they reach. Destroying it releases the library.
class PluginBase {
public:
    PluginBase() = default;
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // Loads the library at a full path and binds the functions every library has; selector null
    // when the entry has none. False, with the object unloaded again, on any failure.
    virtual bool Load(const char* path, const char* selectorText);
    // Releases the library and forgets the name, every function and every level; the selector stays.
    virtual void Unload();
    virtual bool IsLoaded();
    virtual bool IsBatchEnabled();
    // Binds the twelve reader functions; whether reader level 1 was reached.
    virtual bool BindLoader();
    // The reader steps with the newest exported variant, the selector first; false when none is bound.
    virtual bool LoaderGetInfo(void* handle, int32_t* width, int32_t* height, int32_t* layerCount,
                               uint32_t* canvasColour, void* grid, int32_t* pathBrushCount);
    virtual bool LoaderGetPathBrush(void* handle, int32_t index, PluginPathBrushRecord* record);
    virtual bool LoaderGetLayerInfo(void* handle, int32_t layer, char* name, int32_t* blend, int32_t* opacity,
                                    int32_t* visible, int32_t* mask, int32_t* protect, int32_t* editDisabled,
                                    int32_t* group, int32_t* subLayerCount);
    virtual bool LoaderGetSubLayerInfo(void* handle, int32_t layer, int32_t subLayer, char* name, int32_t* blend,
                                       int32_t* opacity, int32_t* visible, int32_t* mask, int32_t* protect,
                                       int32_t* group, int32_t* pointCount, int32_t* hasPixels);
    virtual bool LoaderGetLayerPixel(void* handle, int32_t layer, int32_t subLayer, uint32_t* pixels);
    virtual bool LoaderGetPathCp(void* handle, int32_t layer, int32_t subLayer, int32_t point,
                                 PluginPathCpRecord* record);
    virtual bool LoaderGetPathFill(void* handle, int32_t layer, int32_t subLayer, PluginPathFillRecord* record);
    // Binds the twelve writer functions; whether writer level 1 was reached.
    virtual bool BindSaver();

    // The selector as every function receives it: null for an entry without one.
    const char* GetSelector();
    // Levels 1 to 4 of each side: 1 a flat image, 2 layers and sub-layers, 3 paths; a level holds only
    // with all lower ones, and a plug-in never reaches the fourth.
    bool HasReaderLevel(int level) const { return level >= 1 && level <= 4 && readerLevels[level - 1] != 0; }
    bool HasWriterLevel(int level) const { return level >= 1 && level <= 4 && writerLevels[level - 1] != 0; }

    HMODULE module = nullptr;
    KRString name;
    KRString selector;
    uint8_t hasSelector = 0; // an entry without ';' hands every function a null selector
    uint8_t readerLevels[4] = {};
    PluginReaderFunctions reader;
    uint8_t writerLevels[4] = {};
    PluginWriterFunctions writer;

protected:
    // The function exported under exactly this name, or null.
    template <class Function>
    Function Find(const char* exportName)
    {
        return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, exportName)))
                      : nullptr;
    }
};

// One entry of "plugin.ini": the library and selector of its value and the plug-in loaded from them,
// or, for a folder section, the entries of the folder. It owns both.
class PluginData {
public:
    PluginData() = default;
    virtual ~PluginData();
    PluginData(const PluginData&) = delete;
    PluginData& operator=(const PluginData&) = delete;

    KRString library;
    KRString selector;
    uint8_t hasSelector = 0;
    PluginBase* plugin = nullptr;            // null when the entry has none or failed
    KRArray<PluginData*>* children = nullptr; // a folder's entries, null otherwise
};

// The value of a "File" or "File%d" key split at its first ';' (a double-byte character's second
// byte is never taken for one): the library name before it, the selector after it.
struct PluginEntryValue {
    KRString library;
    KRString selector;
    bool hasSelector = false;
};
PluginEntryValue SplitPluginEntryValue(const char* value);

// The full path of a library named relative to the plug-in folder (which ends with a backslash), or
// an empty string when the name is empty or the path would lie outside the folder ("..\x.dll",
// "C:\x.dll", "\\server\x.dll").
KRString ResolvePluginLibraryPath(const KRString& folder, const KRString& library);

// Loads a library by its full path with the search limited to the library's own folder and the
// system folder, so that the libraries it needs never come from the current or program folder. A
// failure is written to the trace log.
HMODULE LoadPluginLibrary(const char* fullPath);
