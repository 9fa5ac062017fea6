#pragma once

#include "app/plugin_host/PluginBase.h"

// A file-format library: its extension list and the prepare and dispose functions of its loader and
// saver sides, each side bound only when the library exports the pair, and the batch pair of the
// saver. A library must reach reader or writer level 1.
class FilePlugin : public PluginBase {
public:
    FilePlugin() = default;
    ~FilePlugin() override;

    bool Load(const char* path, const char* selectorText) override;
    void Unload() override;
    bool IsBatchEnabled() override;

    KRString extension; // "jpg;jpeg": 1 to 8 bytes, no dots
    LoaderPluginPrepareFunction loaderPrepare = nullptr;
    LoaderPluginPrepareMemoryFunction loaderPrepareMemory = nullptr;
    LoaderPluginDisposeFunction loaderDispose = nullptr;
    SaverPluginPrepareFunction saverPrepare = nullptr;
    SaverPluginPrepare2Function saverPrepare2 = nullptr;
    SaverPluginDisposeFunction saverDispose = nullptr;
    uint8_t batch = 0;
    SaverPluginBatchPrepareFunction saverBatchPrepare = nullptr;
    SaverPluginBatchDisposeFunction saverBatchDispose = nullptr;
};
