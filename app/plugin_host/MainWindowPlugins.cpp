#include <windows.h>

#include "app/plugin_host/FilePlugin.h"
#include "app/plugin_host/ImagePlugin.h"
#include "app/plugin_host/PluginImageLoader.h"
#include "app/plugin_host/PluginImageProcess.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRIniFile.h"
#include "foundation/core/KRWideString.h"
#include "foundation/core/KRWin32File.h"

namespace {

// Keys and groups: a section holds at most ten libraries, and each kind of process has ten groups.
constexpr int kEntriesPerSection = 10;
constexpr int kFirstImageId = 200;
constexpr int kFirstFilterId = 300;
// The document menu's popups that the processes join.
constexpr int kImageMenuPosition = 2;
constexpr int kFilterMenuPosition = 5;

// The entry's library and selector, and the full path to load; the path is empty when the value
// names no library or one outside the folder.
struct Entry {
    PluginEntryValue value;
    KRString path;
};

// The value of the key in the section; nothing when the key is missing.
bool ReadEntry(const KRIniFile& ini, const KRIniSection* section, const char* key, const KRString& folder,
               Entry& entry)
{
    const KRIniKey* found = section ? ini.FindKey(section, key) : nullptr;
    if (!found)
        return false;
    entry.value = SplitPluginEntryValue(found->value);
    entry.path = ResolvePluginLibraryPath(folder, entry.value.library);
    return true;
}

void Describe(PluginData& data, const Entry& entry)
{
    data.library = entry.value.library;
    data.selector = entry.value.selector;
    data.hasSelector = entry.value.hasSelector;
}

const char* SelectorOf(const Entry& entry)
{
    return entry.value.hasSelector ? entry.value.selector.GetData() : nullptr;
}

// "%s(&%d)": the caption and the number that becomes its mnemonic. Captions are code page 932.
bool AppendItem(HMENU menu, UINT flags, UINT_PTR idOrPopup, const KRString& caption, int number)
{
    if (!menu)
        return false;
    KRString text = KRFormatString("%s(&%d)", caption.GetData() ? caption.GetData() : "", number);
    text.Terminate();
    const KRWideString wide(text.GetData(), text.GetLength());
    return AppendMenuW(menu, flags, idOrPopup, wide.GetData() ? wide.GetData() : L"") != FALSE;
}

// One process library of a group or folder: the command with its id in the table and its item in
// the menu. Null, with nothing left behind, when the library cannot be bound or the table cannot
// take its command.
template <class Plugin, class Process>
Plugin* BindProcess(KRArray<CommandProcess*>& commands, const Entry& entry, int id, HMENU menu, int number)
{
    if (entry.path.IsEmpty())
        return nullptr;
    Plugin* plugin = new Plugin(entry.path.GetData(), SelectorOf(entry));
    if (!plugin->IsLoaded()) {
        delete plugin;
        return nullptr;
    }
    Process* process = new Process(id, plugin);
    if (commands.Add(process) < 0) {
        delete process;
        delete plugin;
        return nullptr;
    }
    AppendItem(menu, MF_STRING | MF_ENABLED, static_cast<UINT_PTR>(id), plugin->name, number);
    return plugin;
}

// Group g of one kind: a folder section gives a submenu of up to ten commands (ids base + i), a
// section with one library a single command (id base). The group's entry is made whatever the
// section holds, so that the list keeps one entry per group.
template <class Plugin, class Process>
PluginData* LoadProcessGroup(KRArray<CommandProcess*>& commands, const KRIniFile& ini, const char* sectionFormat,
                             int group, int baseId, HMENU menu, const KRString& folder)
{
    auto* data = new PluginData;
    KRString sectionName = KRFormatString(sectionFormat, group);
    sectionName.Terminate();
    const KRIniSection* section = ini.FindSection(sectionName.GetData());
    if (!section)
        return data;
    if (const KRIniKey* folderKey = ini.FindKey(section, "Folder")) {
        data->children = new KRArray<PluginData*>;
        HMENU popup = CreatePopupMenu();
        for (int i = 0; i < kEntriesPerSection; i++) {
            auto* child = new PluginData;
            Entry entry;
            KRString key = KRFormatString("File%d", i);
            key.Terminate();
            if (ReadEntry(ini, section, key.GetData(), folder, entry)) {
                Describe(*child, entry);
                child->plugin = BindProcess<Plugin, Process>(commands, entry, baseId + i, popup, i);
            }
            if (data->children->Add(child) < 0)
                delete child;
        }
        if (popup && (GetMenuItemCount(popup) < 1 ||
                      !AppendItem(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), KRString(folderKey->value),
                                  group)))
            DestroyMenu(popup);
        return data;
    }
    Entry entry;
    if (ReadEntry(ini, section, "File", folder, entry)) {
        Describe(*data, entry);
        data->plugin = BindProcess<Plugin, Process>(commands, entry, baseId, menu, group);
    }
    return data;
}

} // namespace

// Every entry that cannot be bound is dropped without a word: a missing library, a name that would
// leave the plug-in folder, a library without a function its kind needs. Only a library the system
// cannot load leaves a line in the trace log.
int MainWindow::LoadPlugins()
{
    const KRString folder = programDirectory + "plugin\\";
    KRString path = folder + "plugin.ini";
    path.Terminate();
    KRIniFile ini;
    if (!ini.Load(KRWin32OpenFile(path.GetData(), KRFileModeShareRead)))
        return 0;

    if (const KRIniSection* files = ini.FindSection("File")) {
        for (int d = 0; d < kEntriesPerSection; d++) {
            Entry entry;
            KRString key = KRFormatString("File%d", d);
            key.Terminate();
            if (!ReadEntry(ini, files, key.GetData(), folder, entry) || entry.path.IsEmpty())
                continue;
            auto* data = new PluginData;
            Describe(*data, entry);
            auto* plugin = new FilePlugin;
            data->plugin = plugin;
            if (!plugin->Load(entry.path.GetData(), SelectorOf(entry)) || filePlugins.Add(data) < 0) {
                delete data;
                continue;
            }
            PluginImageSaver* saver = plugin->HasWriterLevel(1) ? new PluginImageSaver(plugin) : nullptr;
            PluginImageLoader* loader = plugin->HasReaderLevel(1) ? new PluginImageLoader(plugin) : nullptr;
            AddFormat(loader, saver);
        }
    }

    HMENU documentMenu = GetDocumentMenu();
    HMENU imageMenu = documentMenu ? GetSubMenu(documentMenu, kImageMenuPosition) : nullptr;
    HMENU filterMenu = documentMenu ? GetSubMenu(documentMenu, kFilterMenuPosition) : nullptr;
    for (int g = 0; g < kEntriesPerSection; g++) {
        PluginData* data = LoadProcessGroup<ImagePlugin, PluginImageProcess>(
            commands, ini, "Image%d", g, kFirstImageId + kEntriesPerSection * g, imageMenu, folder);
        if (imagePlugins.Add(data) < 0)
            delete data;
    }
    for (int g = 0; g < kEntriesPerSection; g++) {
        PluginData* data = LoadProcessGroup<FilterPlugin, PluginFilterProcess>(
            commands, ini, "Filter%d", g, kFirstFilterId + kEntriesPerSection * g, filterMenu, folder);
        if (filterPlugins.Add(data) < 0)
            delete data;
    }
    ini.Clear();
    return 1;
}

// The command table and the formats call into the libraries, so they go first; the plug-in lists
// release the libraries last.
void MainWindow::DeleteCommandsAndPlugins()
{
    for (int i = 0; i < commands.GetCount(); i++)
        delete commands[i];
    commands.RemoveAll();
    for (int i = 0; i < savers.GetCount(); i++)
        delete savers[i];
    savers.RemoveAll();
    for (int i = 0; i < loaders.GetCount(); i++)
        delete loaders[i];
    loaders.RemoveAll();
    DeletePluginLists();
}

void MainWindow::DeletePluginLists()
{
    for (KRArray<PluginData*>* list : {&filePlugins, &imagePlugins, &filterPlugins}) {
        for (int i = 0; i < list->GetCount(); i++)
            delete (*list)[i];
        list->RemoveAll();
    }
}
