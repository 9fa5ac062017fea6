/*
 * Binds a file-format library for reading, writing or both. Load lets the base load the module,
 * then takes the extension list and each side whose prepare and dispose are both exported. A
 * failure on the way ends in Unload, which leaves no pointer into a freed module.
 */
#include "app/plugin_host/FilePlugin.h"

#include <cstring>

FilePlugin::~FilePlugin()
{
    FilePlugin::Unload();
}

// The extension list is measured up to one byte past its limit, as the name is.
bool FilePlugin::Load(const char* path, const char* selectorText)
{
    if (!PluginBase::Load(path, selectorText))
        return false;
    const auto getExtension = Find<FilePluginGetExtFunction>("FilePluginGetExt");
    const char* text = getExtension ? getExtension(GetSelector()) : nullptr;
    const size_t length = text ? strnlen(text, kPluginExtensionMax + 1) : 0;
    // With a limit of 8, "jpg;jpeg" just fits; nine bytes or more measure as 9 and are refused, as
    // is a missing list.
    if (length < 1 || length > static_cast<size_t>(kPluginExtensionMax)) {
        Unload();
        return false;
    }
    extension.Resize(static_cast<int32_t>(length));
    std::memcpy(extension.GetData(), text, length);

    loaderPrepare = Find<LoaderPluginPrepareFunction>("LoaderPluginPrepare");
    loaderPrepareMemory = Find<LoaderPluginPrepareMemoryFunction>("LoaderPluginPrepareMemory");
    loaderDispose = Find<LoaderPluginDisposeFunction>("LoaderPluginDispose");
    if (loaderPrepare && loaderDispose)
        BindLoader();
    saverPrepare = Find<SaverPluginPrepareFunction>("SaverPluginPrepare");
    saverPrepare2 = Find<SaverPluginPrepare2Function>("SaverPluginPrepare2");
    saverDispose = Find<SaverPluginDisposeFunction>("SaverPluginDispose");
    if ((saverPrepare || saverPrepare2) && saverDispose)
        BindSaver();
    // One side is enough. A prepare and dispose pair whose other functions miss level 1 doesn't
    // count.
    if (!HasReaderLevel(1) && !HasWriterLevel(1)) {
        Unload();
        return false;
    }
    saverBatchPrepare = Find<SaverPluginBatchPrepareFunction>("SaverPluginBatchPrepare");
    saverBatchDispose = Find<SaverPluginBatchDisposeFunction>("SaverPluginBatchDispose");
    batch = saverBatchPrepare && saverBatchDispose;
    return true;
}

void FilePlugin::Unload()
{
    extension.Empty();
    loaderPrepare = nullptr;
    loaderPrepareMemory = nullptr;
    loaderDispose = nullptr;
    saverPrepare = nullptr;
    saverPrepare2 = nullptr;
    saverDispose = nullptr;
    batch = 0;
    saverBatchPrepare = nullptr;
    saverBatchDispose = nullptr;
    // Comes last because it frees the module that the pointers above lead into.
    PluginBase::Unload();
}

bool FilePlugin::IsBatchEnabled()
{
    return batch != 0;
}
