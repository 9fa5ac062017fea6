#pragma once

#include "app/document/FileImageAccess.h"

class FilePlugin;

// A file-format library's loader side in the main window's loader list: its name and extensions for
// the open dialog and the loader lookup, and its reader levels. The plug-in is not owned.
// Stand-in: the adapters issue forwards opening, the reads and closing to the library; until then a
// plug-in format opens nothing (Open gives 0).
class PluginImageLoader : public FileImageLoader {
public:
    explicit PluginImageLoader(FilePlugin* plugin) : plugin(plugin) {}
    ~PluginImageLoader() override;

    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    bool HasLevel4Support() override;
    KRString GetDescription() override;
    KRString GetExtension() override;

    FilePlugin* plugin;
};

// A file-format library's saver side in the main window's saver list: its name and extensions for
// the save dialog and the saver lookup, and its writer levels. The plug-in is not owned.
// Stand-in: the adapters issue forwards a save and the batch steps to the library; until then a
// plug-in format saves nothing (Begin gives 0) and takes no part in a batch.
class PluginImageSaver : public FileImageSaver {
public:
    explicit PluginImageSaver(FilePlugin* plugin) : plugin(plugin) {}
    ~PluginImageSaver() override;

    bool HasLayerSupport() override;
    bool HasPathSupport() override;
    bool HasLevel4Support() override;
    KRString GetDescription() override;
    KRString GetExtension() override;

    FilePlugin* plugin;
};
