#include "app/plugin_host/PluginBase.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "app/plugin_host/PluginHostFunctions.h"
#include "foundation/core/TraceLog.h"

namespace {

// Lead bytes of code page 932's double-byte characters.
bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length of a library's text up to limit + 1 bytes: more than limit means too long, whatever
// follows.
int32_t BoundedLength(const char* text, int32_t limit)
{
    return text ? static_cast<int32_t>(strnlen(text, static_cast<size_t>(limit) + 1)) : 0;
}

KRString CopyOf(const char* text, int32_t length)
{
    KRString copy;
    copy.Resize(length);
    if (length > 0)
        std::memcpy(copy.GetData(), text, static_cast<size_t>(length));
    // Handed on as C strings: the selector to every function, the name into menu captions.
    copy.Terminate();
    return copy;
}

// The full form of a path, or empty when the system cannot make one that fits.
KRString FullPathOf(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return KRString();
    return CopyOf(full, static_cast<int32_t>(length));
}

// Binds one side's twelve functions, the export prefix followed by each function's name, and works
// out the levels they reach; whether level 1 was reached. Reader and writer follow the same rules.
template <class Functions>
bool BindSide(HMODULE module, const char* prefix, Functions& f, uint8_t (&levels)[4])
{
    auto bind = [module, prefix](auto& slot, const char* suffix) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s%s", prefix, suffix);
        FARPROC found = module ? GetProcAddress(module, name) : nullptr;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(found));
    };
    bind(f.info, "Info");
    bind(f.info2, "Info2");
    bind(f.pathBrush, "PathBrush");
    bind(f.layerInfo, "LayerInfo");
    bind(f.layerInfo2, "LayerInfo2");
    bind(f.subLayerInfo, "SubLayerInfo");
    bind(f.subLayerInfo2, "SubLayerInfo2");
    bind(f.subLayerInfo3, "SubLayerInfo3");
    bind(f.layerPixel, "LayerPixel");
    bind(f.layerPixel2, "LayerPixel2");
    bind(f.pathCp, "PathCp");
    bind(f.pathFill, "PathFill");

    const bool flat = (f.info || f.info2) && (f.layerInfo || f.layerInfo2) && (f.layerPixel || f.layerPixel2);
    const bool layers =
        flat && f.layerInfo2 && (f.subLayerInfo || f.subLayerInfo2 || f.subLayerInfo3) && f.layerPixel2;
    const bool paths = layers && f.info2 && f.pathBrush && (f.subLayerInfo2 || f.subLayerInfo3) && f.pathCp &&
                       f.pathFill;
    levels[0] = flat;
    levels[1] = layers;
    levels[2] = paths;
    levels[3] = 0;
    return flat;
}

} // namespace

PluginEntryValue SplitPluginEntryValue(const char* value)
{
    PluginEntryValue entry;
    if (!value)
        return entry;
    const int32_t length = static_cast<int32_t>(std::strlen(value));
    int32_t split = -1;
    for (int32_t i = 0; i < length; i++) {
        if (value[i] == ';') {
            split = i;
            break;
        }
        if (IsLeadByte(static_cast<unsigned char>(value[i])) && i + 1 < length)
            i++;
    }
    if (split < 0) {
        entry.library = CopyOf(value, length);
        return entry;
    }
    entry.library = CopyOf(value, split);
    entry.selector = CopyOf(value + split + 1, length - split - 1);
    entry.hasSelector = true;
    return entry;
}

// The name comes from a settings file anyone may edit: the library must lie below the folder after
// the system has resolved every "..", drive and root in it, and the path checked is the one loaded.
KRString ResolvePluginLibraryPath(const KRString& folder, const KRString& library)
{
    if (library.IsEmpty() || folder.IsEmpty())
        return KRString();
    const char first = library[0];
    if (first == '\\' || first == '/')
        return KRString();
    for (int32_t i = 0; i < library.GetLength(); i++) {
        // No drive and no alternate stream; ':' is never the second byte of a double-byte character.
        if (library[i] == ':')
            return KRString();
    }
    KRString base = folder;
    base.Terminate();
    const KRString root = FullPathOf(base.GetData());
    KRString joined = folder + library;
    joined.Terminate();
    KRString full = FullPathOf(joined.GetData());
    if (root.IsEmpty() || full.GetLength() <= root.GetLength() || root[root.GetLength() - 1] != '\\' ||
        KRCompareNoCase(full.GetData(), root.GetLength(), root.GetData(), root.GetLength()) != 0)
        return KRString();
    full.Terminate();
    return full;
}

// Systems without the search flags refuse them as an invalid parameter; they get the library's own
// folder searched first instead of the program's.
HMODULE LoadPluginLibrary(const char* fullPath)
{
    if (!fullPath)
        return nullptr;
    HMODULE module =
        LoadLibraryExA(fullPath, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    DWORD error = module ? 0 : GetLastError();
    if (!module && error == ERROR_INVALID_PARAMETER) {
        module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        error = module ? 0 : GetLastError();
    }
    if (!module)
        theTraceLog.Write("LoadLibrary failed. dll:%s error:%d\n", fullPath, static_cast<int>(error));
    return module;
}

PluginBase::~PluginBase()
{
    PluginBase::Unload();
}

const char* PluginBase::GetSelector()
{
    if (!hasSelector)
        return nullptr;
    selector.Terminate();
    return selector.GetData();
}

// The name is measured up to one byte past its limit, so a library cannot make the program read an
// unterminated text to its end. A utility table is filled once, here.
bool PluginBase::Load(const char* path, const char* selectorText)
{
    Unload();
    selector = selectorText ? CopyOf(selectorText, static_cast<int32_t>(std::strlen(selectorText))) : KRString();
    hasSelector = selectorText ? 1 : 0;
    module = LoadPluginLibrary(path);
    if (!module)
        return false;
    const auto getName = Find<PluginGetNameFunction>("PluginGetName");
    const char* text = getName ? getName(GetSelector()) : nullptr;
    const int32_t length = BoundedLength(text, kPluginNameMax);
    if (length < 1 || length > kPluginNameMax) {
        Unload();
        return false;
    }
    name = CopyOf(text, length);
    if (const auto getUtility = Find<PluginGetUtilityFunction>("PluginGetUtility")) {
        if (!FillPluginUtilityTable(getUtility())) {
            Unload();
            return false;
        }
    }
    return true;
}

void PluginBase::Unload()
{
    if (module)
        FreeLibrary(module);
    module = nullptr;
    name.Empty();
    std::memset(readerLevels, 0, sizeof(readerLevels));
    std::memset(writerLevels, 0, sizeof(writerLevels));
    reader = PluginReaderFunctions();
    writer = PluginWriterFunctions();
}

bool PluginBase::IsLoaded()
{
    return module != nullptr;
}

bool PluginBase::IsBatchEnabled()
{
    return false;
}

bool PluginBase::BindLoader()
{
    return BindSide(module, "LoaderPluginGet", reader, readerLevels);
}

bool PluginBase::BindSaver()
{
    return BindSide(module, "SaverPluginSet", writer, writerLevels);
}

// The first version knows no path-brush count of its own beside the grid block; the second takes no
// grid block.
bool PluginBase::LoaderGetInfo(void* handle, int32_t* width, int32_t* height, int32_t* layerCount,
                               uint32_t* canvasColour, void* grid, int32_t* pathBrushCount)
{
    if (reader.info2)
        return reader.info2(GetSelector(), handle, width, height, layerCount, canvasColour, pathBrushCount) != 0;
    if (reader.info)
        return reader.info(GetSelector(), handle, width, height, layerCount, canvasColour, grid,
                              pathBrushCount) != 0;
    return false;
}

bool PluginBase::LoaderGetPathBrush(void* handle, int32_t index, PluginPathBrushRecord* record)
{
    return reader.pathBrush && reader.pathBrush(GetSelector(), handle, index, record) != 0;
}

bool PluginBase::LoaderGetLayerInfo(void* handle, int32_t layer, char* name, int32_t* blend, int32_t* opacity,
                                    int32_t* visible, int32_t* mask, int32_t* protect, int32_t* editDisabled,
                                    int32_t* group, int32_t* subLayerCount)
{
    if (reader.layerInfo2)
        return reader.layerInfo2(GetSelector(), handle, layer, name, blend, opacity, visible, mask, protect, group,
                                    subLayerCount) != 0;
    if (reader.layerInfo)
        return reader.layerInfo(GetSelector(), handle, layer, name, blend, opacity, visible, mask, protect,
                                   editDisabled, group, subLayerCount) != 0;
    return false;
}

bool PluginBase::LoaderGetSubLayerInfo(void* handle, int32_t layer, int32_t subLayer, char* name, int32_t* blend,
                                       int32_t* opacity, int32_t* visible, int32_t* mask, int32_t* protect,
                                       int32_t* group, int32_t* pointCount, int32_t* hasPixels)
{
    const char* s = GetSelector();
    if (reader.subLayerInfo3)
        return reader.subLayerInfo3(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect, group,
                                       pointCount, hasPixels) != 0;
    if (reader.subLayerInfo2)
        return reader.subLayerInfo2(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect, group,
                                       pointCount) != 0;
    if (reader.subLayerInfo)
        return reader.subLayerInfo(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect,
                                      group) != 0;
    return false;
}

// The first version has no sub-layer index: asked for a sub-layer it would hand over the layer's own
// pixels, so it answers only for a layer.
bool PluginBase::LoaderGetLayerPixel(void* handle, int32_t layer, int32_t subLayer, uint32_t* pixels)
{
    if (reader.layerPixel2)
        return reader.layerPixel2(GetSelector(), handle, layer, subLayer, pixels) != 0;
    if (reader.layerPixel && subLayer < 0)
        return reader.layerPixel(GetSelector(), handle, layer, pixels) != 0;
    return false;
}

bool PluginBase::LoaderGetPathCp(void* handle, int32_t layer, int32_t subLayer, int32_t point,
                                 PluginPathCpRecord* record)
{
    return reader.pathCp && reader.pathCp(GetSelector(), handle, layer, subLayer, point, record) != 0;
}

bool PluginBase::LoaderGetPathFill(void* handle, int32_t layer, int32_t subLayer, PluginPathFillRecord* record)
{
    return reader.pathFill && reader.pathFill(GetSelector(), handle, layer, subLayer, record) != 0;
}

PluginData::~PluginData()
{
    delete plugin;
    if (children) {
        for (int i = 0; i < children->GetCount(); i++)
            delete (*children)[i];
        delete children;
    }
}
