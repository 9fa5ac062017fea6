#include "app/plugin_host/PluginImageProcess.h"

#include "app/plugin_host/ImagePlugin.h"

KRString PluginImageProcess::GetName()
{
    return plugin ? plugin->name : KRString();
}

bool PluginImageProcess::IsSizeChange()
{
    return plugin && plugin->IsSizeChange();
}

int PluginImageProcess::GetPhaseCount()
{
    return plugin ? plugin->phaseCount : 0;
}

KRString PluginFilterProcess::GetName()
{
    return plugin ? plugin->name : KRString();
}
