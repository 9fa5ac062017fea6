#pragma once

#include "app/commands/ImageProcesses.h"

class FilterPlugin;
class ImagePlugin;

// The command an image-process entry of "plugin.ini" becomes (ids 200 to 299): named by its
// library. The plug-in is not owned; the main window's image plug-in list keeps it.
// Stand-in: the adapters issue forwards prepare, dialog, phases, runs and dispose to the library;
// until then the runner finds nothing prepared and reports nothing done (-1).
class PluginImageProcess : public CommandClass<PluginImageProcess, ImageProcess, kCategoryImage> {
public:
    PluginImageProcess(int32_t id, ImagePlugin* plugin) : CommandClass(id) { this->plugin = plugin; }

    KRString GetName() override;
    bool IsSizeChange() override;
    int GetPhaseCount() override;

    ImagePlugin* plugin = nullptr;
};

// The command a filter entry of "plugin.ini" becomes (ids 300 to 399): named by its library. The
// plug-in is not owned; the main window's filter plug-in list keeps it.
// Stand-in: the adapters issue forwards prepare, dialog, runs and dispose and the reader steps to
// the library; until then the runner finds nothing prepared and reports nothing done (-1).
class PluginFilterProcess : public CommandClass<PluginFilterProcess, FilterProcess, kCategoryFilter> {
public:
    PluginFilterProcess(int32_t id, FilterPlugin* plugin) : CommandClass(id) { this->plugin = plugin; }

    KRString GetName() override;

    FilterPlugin* plugin = nullptr;
};
