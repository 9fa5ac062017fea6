/*
 * Finds the window handles passed to plug-in libraries, null where no window exists.
 */
#include "app/plugin_host/PluginCalls.h"

#include "app/shell/MainWindow.h"

HWND GetPluginOwnerWindow()
{
    MainWindow* main = GetMainWindow();
    return main ? main->GetHandle() : nullptr;
}

HWND PluginWindowOf(KRWin32Window* window)
{
    return window ? window->GetHandle() : nullptr;
}
