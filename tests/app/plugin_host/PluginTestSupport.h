#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../plugins/FakePluginControl.h"
#include "../shell/ShellTestSupport.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/Ov2Image.h"
#include "app/plugin_host/PluginBase.h"
#include "app/shell/MainWindow.h"

// The folder of the test program, with its backslash.
inline std::string TestProgramFolder()
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module);
    return path.substr(0, path.find_last_of('\\') + 1);
}

// The document menu (resource 129) of the built program, or null; the caller destroys it.
inline HMENU LoadBuiltDocumentMenu()
{
    const std::string exe = TestProgramFolder() + "..\\bin\\orvik2x64.exe";
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return nullptr;
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(129));
    FreeLibrary(module);
    return menu;
}

inline std::wstring MenuText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// One item of a menu as read back: its text, id (-1 for a submenu or separator) and whether it is a
// submenu or a separator.
struct MenuEntry {
    std::wstring text;
    int id;
    bool popup;
    bool separator;
};

inline std::vector<MenuEntry> ReadMenu(HMENU menu)
{
    std::vector<MenuEntry> entries;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        const bool separator = (info.fType & MFT_SEPARATOR) != 0 && !info.hSubMenu;
        entries.push_back({MenuText(menu, i), info.hSubMenu || separator ? -1 : static_cast<int>(info.wID),
                           info.hSubMenu != nullptr, separator});
    }
    return entries;
}

// The real main window without a frame, its document menu the built program's, its active document
// the test's. What LoadPlugins made goes with it.
class PluginMainWindow : public MainWindow {
public:
    ~PluginMainWindow() override
    {
        DeleteCommandsAndPlugins();
        if (documentMenu)
            DestroyMenu(documentMenu);
        documentMenu = nullptr;
    }
    // Takes over the menu; one given before is destroyed.
    void UseDocumentMenu(HMENU menu)
    {
        if (documentMenu)
            DestroyMenu(documentMenu);
        documentMenu = menu;
    }
    // The built-in formats as the frame registers them, ahead of the plug-ins.
    void AddBuiltInFormats()
    {
        AddFormat(new HdiImageLoader, new HdiImageSaver);
        AddFormat(new Ov2ImageLoader, new Ov2ImageSaver);
    }
    DocumentWindow* GetActiveDocument() override { return active; }

    DocumentWindow* active = nullptr;
};

// A fake library loaded by the test itself, so that its answers can be set before the program binds
// the same file (the system then hands both the one module).
class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& path) : module(LoadLibraryA(path.c_str()))
    {
        auto get = module ? reinterpret_cast<FakePluginGetControlFunction>(
                                reinterpret_cast<void*>(GetProcAddress(module, "FakePluginGetControl")))
                          : nullptr;
        control = get ? get() : nullptr;
    }
    ~FakeLibrary() { Release(); }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    void Release()
    {
        if (module)
            FreeLibrary(module);
        module = nullptr;
        control = nullptr;
    }
    std::string Calls() const { return control ? std::string(control->calls, size_t(control->callsUsed)) : ""; }

    HMODULE module;
    FakePluginControl* control = nullptr;
};

// A program folder of its own with "plugin\" below it, into which the fakes are copied and
// "plugin.ini" is written; the main window reads it from there.
class PluginFolderTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(temp.IsValid());
        ASSERT_TRUE(CreateDirectoryA(PluginFolder().c_str(), nullptr));
        main.programDirectory = Folder();
        main.UseDocumentMenu(LoadBuiltDocumentMenu());
        ASSERT_NE(main.GetDocumentMenu(), nullptr) << "the built program's menu 129";
    }

    std::string PluginFolder() const { return temp.Path() + "\\plugin"; }
    std::string PluginPath(const std::string& name) const { return PluginFolder() + "\\" + name; }
    // Copies fake_<variant>.dll into the plug-in folder under the name given (its own by default).
    void CopyFake(const std::string& variant, const std::string& as = "")
    {
        const std::string from = TestProgramFolder() + "fake_plugins\\fake_" + variant + ".dll";
        const std::string to = as.empty() ? PluginPath("fake_" + variant + ".dll") : as;
        ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " to " << to;
    }
    void WriteIni(const std::string& text)
    {
        std::ofstream out(PluginPath("plugin.ini"), std::ios::binary | std::ios::trunc);
        out << text;
    }
    HMENU ImageMenu() { return GetSubMenu(main.GetDocumentMenu(), 2); }
    HMENU FilterMenu() { return GetSubMenu(main.GetDocumentMenu(), 5); }

    PluginMainWindow main;
};
