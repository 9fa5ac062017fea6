#include "app/plugin_host/PluginBase.h"

#include <cstring>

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
    PluginReaderFunctions& r = reader;
    r.getInfo = Find<LoaderPluginGetInfoFunction>("LoaderPluginGetInfo");
    r.getInfo2 = Find<LoaderPluginGetInfo2Function>("LoaderPluginGetInfo2");
    r.getPathBrush = Find<LoaderPluginGetPathBrushFunction>("LoaderPluginGetPathBrush");
    r.getLayerInfo = Find<LoaderPluginGetLayerInfoFunction>("LoaderPluginGetLayerInfo");
    r.getLayerInfo2 = Find<LoaderPluginGetLayerInfo2Function>("LoaderPluginGetLayerInfo2");
    r.getSubLayerInfo = Find<LoaderPluginGetSubLayerInfoFunction>("LoaderPluginGetSubLayerInfo");
    r.getSubLayerInfo2 = Find<LoaderPluginGetSubLayerInfo2Function>("LoaderPluginGetSubLayerInfo2");
    r.getSubLayerInfo3 = Find<LoaderPluginGetSubLayerInfo3Function>("LoaderPluginGetSubLayerInfo3");
    r.getLayerPixel = Find<LoaderPluginGetLayerPixelFunction>("LoaderPluginGetLayerPixel");
    r.getLayerPixel2 = Find<LoaderPluginGetLayerPixel2Function>("LoaderPluginGetLayerPixel2");
    r.getPathCp = Find<LoaderPluginGetPathCpFunction>("LoaderPluginGetPathCp");
    r.getPathFill = Find<LoaderPluginGetPathFillFunction>("LoaderPluginGetPathFill");

    const bool flat = (r.getInfo || r.getInfo2) && (r.getLayerInfo || r.getLayerInfo2) &&
                      (r.getLayerPixel || r.getLayerPixel2);
    const bool layers = flat && r.getLayerInfo2 && (r.getSubLayerInfo || r.getSubLayerInfo2 || r.getSubLayerInfo3) &&
                        r.getLayerPixel2;
    const bool paths = layers && r.getInfo2 && r.getPathBrush && (r.getSubLayerInfo2 || r.getSubLayerInfo3) &&
                       r.getPathCp && r.getPathFill;
    readerLevels[0] = flat;
    readerLevels[1] = layers;
    readerLevels[2] = paths;
    readerLevels[3] = 0;
    return flat;
}

bool PluginBase::BindSaver()
{
    PluginWriterFunctions& w = writer;
    w.setInfo = Find<SaverPluginSetInfoFunction>("SaverPluginSetInfo");
    w.setInfo2 = Find<SaverPluginSetInfoFunction>("SaverPluginSetInfo2");
    w.setPathBrush = Find<SaverPluginSetPathBrushFunction>("SaverPluginSetPathBrush");
    w.setLayerInfo = Find<SaverPluginSetLayerInfoFunction>("SaverPluginSetLayerInfo");
    w.setLayerInfo2 = Find<SaverPluginSetLayerInfo2Function>("SaverPluginSetLayerInfo2");
    w.setSubLayerInfo = Find<SaverPluginSetSubLayerInfoFunction>("SaverPluginSetSubLayerInfo");
    w.setSubLayerInfo2 = Find<SaverPluginSetSubLayerInfoFunction>("SaverPluginSetSubLayerInfo2");
    w.setSubLayerInfo3 = Find<SaverPluginSetSubLayerInfoFunction>("SaverPluginSetSubLayerInfo3");
    w.setLayerPixel = Find<SaverPluginSetLayerPixelFunction>("SaverPluginSetLayerPixel");
    w.setLayerPixel2 = Find<SaverPluginSetLayerPixel2Function>("SaverPluginSetLayerPixel2");
    w.setPathCp = Find<SaverPluginSetPathCpFunction>("SaverPluginSetPathCp");
    w.setPathFill = Find<SaverPluginSetPathFillFunction>("SaverPluginSetPathFill");

    const bool flat = (w.setInfo || w.setInfo2) && (w.setLayerInfo || w.setLayerInfo2) &&
                      (w.setLayerPixel || w.setLayerPixel2);
    const bool layers = flat && w.setLayerInfo2 &&
                        (w.setSubLayerInfo || w.setSubLayerInfo2 || w.setSubLayerInfo3) && w.setLayerPixel2;
    const bool paths = layers && w.setInfo2 && w.setPathBrush && (w.setSubLayerInfo2 || w.setSubLayerInfo3) &&
                       w.setPathCp && w.setPathFill;
    writerLevels[0] = flat;
    writerLevels[1] = layers;
    writerLevels[2] = paths;
    writerLevels[3] = 0;
    return flat;
}

// The first version knows no path-brush count of its own beside the grid block; the second takes no
// grid block.
bool PluginBase::LoaderGetInfo(void* handle, int32_t* width, int32_t* height, int32_t* layerCount,
                               uint32_t* canvasColour, void* grid, int32_t* pathBrushCount)
{
    if (reader.getInfo2)
        return reader.getInfo2(GetSelector(), handle, width, height, layerCount, canvasColour, pathBrushCount) != 0;
    if (reader.getInfo)
        return reader.getInfo(GetSelector(), handle, width, height, layerCount, canvasColour, grid,
                              pathBrushCount) != 0;
    return false;
}

bool PluginBase::LoaderGetPathBrush(void* handle, int32_t index, PluginPathBrushRecord* record)
{
    return reader.getPathBrush && reader.getPathBrush(GetSelector(), handle, index, record) != 0;
}

bool PluginBase::LoaderGetLayerInfo(void* handle, int32_t layer, char* name, int32_t* blend, int32_t* opacity,
                                    int32_t* visible, int32_t* mask, int32_t* protect, int32_t* editDisabled,
                                    int32_t* group, int32_t* subLayerCount)
{
    if (reader.getLayerInfo2)
        return reader.getLayerInfo2(GetSelector(), handle, layer, name, blend, opacity, visible, mask, protect, group,
                                    subLayerCount) != 0;
    if (reader.getLayerInfo)
        return reader.getLayerInfo(GetSelector(), handle, layer, name, blend, opacity, visible, mask, protect,
                                   editDisabled, group, subLayerCount) != 0;
    return false;
}

bool PluginBase::LoaderGetSubLayerInfo(void* handle, int32_t layer, int32_t subLayer, char* name, int32_t* blend,
                                       int32_t* opacity, int32_t* visible, int32_t* mask, int32_t* protect,
                                       int32_t* group, int32_t* pointCount, int32_t* hasPixels)
{
    const char* s = GetSelector();
    if (reader.getSubLayerInfo3)
        return reader.getSubLayerInfo3(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect, group,
                                       pointCount, hasPixels) != 0;
    if (reader.getSubLayerInfo2)
        return reader.getSubLayerInfo2(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect, group,
                                       pointCount) != 0;
    if (reader.getSubLayerInfo)
        return reader.getSubLayerInfo(s, handle, layer, subLayer, name, blend, opacity, visible, mask, protect,
                                      group) != 0;
    return false;
}

// The first version has no sub-layer index: asked for a sub-layer it would hand over the layer's own
// pixels, so it answers only for a layer.
bool PluginBase::LoaderGetLayerPixel(void* handle, int32_t layer, int32_t subLayer, uint32_t* pixels)
{
    if (reader.getLayerPixel2)
        return reader.getLayerPixel2(GetSelector(), handle, layer, subLayer, pixels) != 0;
    if (reader.getLayerPixel && subLayer < 0)
        return reader.getLayerPixel(GetSelector(), handle, layer, pixels) != 0;
    return false;
}

bool PluginBase::LoaderGetPathCp(void* handle, int32_t layer, int32_t subLayer, int32_t point,
                                 PluginPathCpRecord* record)
{
    return reader.getPathCp && reader.getPathCp(GetSelector(), handle, layer, subLayer, point, record) != 0;
}

bool PluginBase::LoaderGetPathFill(void* handle, int32_t layer, int32_t subLayer, PluginPathFillRecord* record)
{
    return reader.getPathFill && reader.getPathFill(GetSelector(), handle, layer, subLayer, record) != 0;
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
