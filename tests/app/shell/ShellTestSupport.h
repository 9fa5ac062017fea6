#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"
#include "../../foundation/core/TempFolder.h"
#include "../../foundation/ui/WindowTestSupport.h"

inline std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// A menu bar of one menu for a test frame: the MDI frame keeps its documents' list in a menu of its bar.
inline HMENU OneMenu()
{
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 105, L"Exit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"File");
    return bar;
}

// One message box the shell asked for.
struct ShellMessageBox {
    KRWin32Window* owner;
    std::string text;
    std::string caption;
    int count;
    int defaultButton;
};

// The real main window without a frame: the documents it broadcasts to are the ones the test lists.
class ShellMainWindow : public MainWindow {
public:
    void CollectDocuments(KRArray<DocumentWindow*>& list) override
    {
        for (DocumentWindow* document : documents)
            list.Add(document);
    }
    DocumentWindow* GetActiveDocument() override { return active; }

    std::vector<DocumentWindow*> documents;
    DocumentWindow* active = nullptr;
};

// The main window as a bare MDI frame: a client to hold documents, none of the start-up's parts. It
// notes each switch of its tool windows.
class DialogFrame : public MainWindow {
public:
    bool PreCreate(KRWin32WindowCreateInfo* info) override { return KRWin32MDIWindow::PreCreate(info); }
    bool PostCreate(KRWin32WindowCreateInfo* info) override { return KRWin32MDIWindow::PostCreate(info); }
    void PostShow() override {}
    bool PreClose() override { return KRWin32MDIWindow::PreClose(); }
    void PreDestroy() override { KRWin32MDIWindow::PreDestroy(); }
    void EnableOwnedWindows(bool enable, KRWin32Window*) override { toolWindowSwitches.push_back(enable); }

    std::vector<bool> toolWindowSwitches;
};

// Creates the bare frame as a small popup of a class of its own, with one-menu bars, shown without
// activation; info stays the caller's.
inline bool ShowDialogFrame(DialogFrame& frame, KRWin32MDIWindowCreateInfo& info)
{
    info.className = UniqueClassName();
    info.style = WS_POPUP | WS_BORDER;
    info.showCommand = SW_SHOWNOACTIVATE;
    info.rect = RECT{100, 100, 740, 580};
    info.frameMenu = OneMenu();
    info.documentMenu = OneMenu();
    return frame.CreateAndShow(&info);
}

// Puts the message box, clock and physical memory seams in place for a test and restores them; the
// settings folder is a fresh temporary one.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        boxes().clear();
        physicalMB() = 8192;
        savedBox = AppShowMessageBox;
        savedTick = AppGetTickCount;
        savedPhysical = AppGetPhysicalMemoryMB;
        AppShowMessageBox = RecordBox;
        AppGetTickCount = [] { return static_cast<DWORD>(0x1234); };
        AppGetPhysicalMemoryMB = [] { return physicalMB(); };
    }
    void TearDown() override
    {
        AppShowMessageBox = savedBox;
        AppGetTickCount = savedTick;
        AppGetPhysicalMemoryMB = savedPhysical;
        theMainWindow = nullptr;
    }

    KRString Folder() const { return KRString((temp.Path() + "\\").c_str()); }

    static std::vector<ShellMessageBox>& boxes()
    {
        static std::vector<ShellMessageBox> list;
        return list;
    }
    static int64_t& physicalMB()
    {
        static int64_t value = 0;
        return value;
    }

    TempFolder temp;

private:
    static int RecordBox(KRWin32Window* owner, bool, const char* text, const char* caption, int count,
                         int defaultButton, const char* const*, const int*, int)
    {
        boxes().push_back({owner, text ? text : "", caption ? caption : "", count, defaultButton});
        return IDOK;
    }

    decltype(AppShowMessageBox) savedBox = nullptr;
    decltype(AppGetTickCount) savedTick = nullptr;
    decltype(AppGetPhysicalMemoryMB) savedPhysical = nullptr;
};
