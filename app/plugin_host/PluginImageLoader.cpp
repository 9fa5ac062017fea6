#include "app/plugin_host/PluginImageLoader.h"

#include "app/plugin_host/FilePlugin.h"

// The plug-in belongs to the main window's file plug-in list, which outlives the formats.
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

KRString PluginImageLoader::GetDescription()
{
    return plugin ? plugin->name : KRString();
}

KRString PluginImageLoader::GetExtension()
{
    return plugin ? plugin->extension : KRString();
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

KRString PluginImageSaver::GetDescription()
{
    return plugin ? plugin->name : KRString();
}

KRString PluginImageSaver::GetExtension()
{
    return plugin ? plugin->extension : KRString();
}
