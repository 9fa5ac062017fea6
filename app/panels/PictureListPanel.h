#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "foundation/ui/KRWin32PictureList.h"

class KRBitmap;
class KRFile;
class KRWin32DIB32;
class KRWin32TabBar;
class MainWindow;
class PictureListPanel;

// One cell of a panel's grid: which entry of which tab it shows. It holds no copy of the entry, so
// it always draws what the tab holds now.
class PictureListPanelCell : public KRWin32PictureListItem {
public:
    PictureListPanelCell(PictureListPanel* panel, int tab, int entry) : panel(panel), tab(tab), entry(entry) {}

    PictureListPanel* panel; // not owned
    int tab;
    int entry;
};

// What one tabbed list window calls its files, menus and commands.
struct PictureListPanelWords {
    int dialogId;
    int listId;
    int toolWindowIndex;   // entry of the main window's toolWindowRects and toolWindowVisible
    const wchar_t* title;
    const char* settingsName; // the settings file in the settings folder
    char settingsTag[4];
    char tabFileTag[4];
    uint32_t maxVersion;   // the versions read are 0 .. maxVersion
    uint32_t writeVersion;
    const char* tabTypeName; // the tab file's type in the open and save dialogs
    const char* tabExtension;
    int tabMenuId;
    int entryMenuId;
    // Tab menu: rename, move left, move right, delete, add, add from file, write to file.
    int tabCommands[7];
    // Entry menu: rename, delete.
    int entryCommands[2];
    const char* entryRenamePrompt;
    int entryNameMin;
    int entryNameMax;
    // "「%s」…を削除しますか？" with the entry's name and its caption; null deletes without asking.
    const char* entryDeleteText;
    const char* entryDeleteCaption;
};

// The skeleton of the tool windows that keep named tabs of entries: a tab bar over a picture grid
// that shows the shown tab's entries, the tab and entry menus and their commands, the settings file
// with every tab, and the files of one tab. Tab i of the bar is always tab record i; the records
// themselves live in PictureListPanelOf, and each window gives its entry, cell, defaults and pick.
class PictureListPanel : public KRWin32DialogWindow {
public:
    // Indexes of PictureListPanelWords::tabCommands.
    enum TabCommand { kTabRename, kTabMoveLeft, kTabMoveRight, kTabDelete, kTabAdd, kTabImport, kTabExport };
    // Menu contexts.
    static constexpr int kNoMenu = -1;
    static constexpr int kTabMenu = 0;
    static constexpr int kEntryMenu = 1;
    // The grid's notifications the panels act on.
    static constexpr int kNotifyDrop = 3;
    static constexpr int kNotifyPress = 4;
    static constexpr int kNotifyRightPress = 5;
    static constexpr int kNotifyHover = 8;
    // A tab name from the user or a file is 1 to 20 bytes.
    static constexpr int kTabNameMax = 20;

    PictureListPanel(HINSTANCE instance, const PictureListPanelWords& words);
    ~PictureListPanel() override;

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    // A new empty tab in the bar and the records at index (-1 appends); its index, or -1 with both
    // left as they were. The record keeps the name's bytes whole; the bar shows them up to a zero.
    int InsertTab(const KRString& name, int index);
    // Shows the tab when the index is valid, and rebuilds the grid in any case.
    void SelectTab(int tab);
    void RebuildList();
    bool SwapTabs(int a, int b);
    // Takes the tab out of the bar and the records; the tab shown next is its neighbour.
    void DeleteTab(int tab);
    // rebuild false leaves the grid alone while a whole tab is emptied.
    void DeleteEntry(int entry, int tab, bool rebuild = true);
    // Moves an entry of the shown tab to the target position.
    bool MoveEntry(int target, int source);
    // The tab bar's current tab, or -1.
    int GetShownTab() const;

    // Settings file: read at creation, written at destruction when modified.
    void ReadSettings();
    // Reads the header and the tabs; false when the file was refused or not read to its end.
    bool ReadSettingsFrom(KRFile& file);
    bool WriteSettings();
    bool WriteSettingsTo(KRFile& file);
    // One tab record inserted at index; false at the first bad value (what was added stays).
    bool ReadTab(KRFile& file, uint32_t version, int index);
    bool WriteTab(KRFile& file, int tab);
    // A tab file: the header and one tab record, inserted at index.
    virtual bool ImportTab(KRFile& file, int index);
    virtual bool ExportTab(const char* path, int tab);
    virtual bool WriteTabFile(KRFile& file, int tab);

    // The tab records, as PictureListPanelOf keeps them.
    virtual int GetTabCount() const = 0;
    virtual KRString GetTabName(int tab) const = 0;
    virtual void SetTabName(int tab, const KRString& name) = 0;
    virtual int GetEntryCount(int tab) const = 0;
    virtual int GetSelectedEntry(int tab) const = 0;
    virtual void SetSelectedEntry(int tab, int entry) = 0;

    KRWin32TabBar* GetTabBar() const { return tabBar; }
    KRWin32DialogItemPictureList* GetList() const { return list; }
    MainWindow* GetMainWindow() const { return mainWindow; }
    const KRString& GetSettingsPath() const { return settingsPath; }
    const PictureListPanelWords& GetWords() const { return words; }
    bool IsModified() const { return modified != 0; }

    int32_t menuContext = kNoMenu;
    int32_t menuTab = 0;
    int32_t menuEntry = 0;

protected:
    // Each window's own: its items found after the dialog's, and let go before the dialog's go.
    virtual bool PostCreateItems() { return true; }
    virtual void PreDestroyItems() {}
    virtual void AddDefaultContent() = 0;
    virtual PictureListPanelCell* NewCell(int tab, int entry) = 0;
    // A click on an entry of the shown tab.
    virtual void PickEntry(int entry) = 0;
    // The pointer came over an entry of the shown tab, or over no entry (-1); lists with hover only.
    virtual void HoverEntry(int /*entry*/) {}
    // One entry record read into the tab (AddEntry); false when the record is bad.
    virtual bool ReadEntry(KRFile& file, uint32_t version, int tab) = 0;
    virtual bool WriteEntry(KRFile& file, int tab, int entry) = 0;
    // The fewest bytes an entry record of the version takes: counts beyond the bytes left are refused.
    virtual int64_t MinEntryBytes(uint32_t version) const = 0;
    virtual KRString GetEntryName(int tab, int entry) const = 0;
    virtual void SetEntryName(int tab, int entry, const KRString& name) = 0;

    // Record operations, each on valid indexes only.
    virtual bool InsertTabRecord(int index, const KRString& name) = 0;
    virtual void RemoveTabRecord(int tab) = 0;
    virtual void RemoveAllTabRecords() = 0;
    virtual void SwapTabRecords(int a, int b) = 0;
    virtual void RemoveEntryRecord(int tab, int entry) = 0;
    virtual bool MoveEntryRecord(int tab, int target, int source) = 0;

    // Bytes between the file's position and its end.
    static int64_t BytesLeft(KRFile& file);
    // AddEntry's part after the record was appended: selection, grid and modified flag.
    void EntryAdded(int tab, int entry);
    // The tab -1 means, or -1 when there is none or it is out of range.
    int ResolveTab(int tab) const;
    void SetModified() { modified = 1; }
    // The commands of the tab menu (a TabCommand) and of the entry menu (0 rename, 1 delete).
    void RunTabCommand(int which);
    void RunEntryCommand(int which);
    void OpenMenu(int menuId);
    // Redraws every cell after an entry changed in place.
    void RedrawCells();
    void SetTabCaption(int tab, const KRString& name);

    MainWindow* mainWindow = nullptr;
    const PictureListPanelWords& words;
    KRWin32TabBar* tabBar = nullptr;
    KRWin32DialogItemPictureList* list = nullptr;
    KRString settingsPath;
    uint8_t modified = 0;
    // The settings file was there but refused or read only in part: it is kept as "<name>.bak"
    // before it is first replaced, so that what could not be read is not lost.
    uint8_t keepBackup = 0;

    // Creates the window as a tool window of the main window from the items (which it takes over)
    // at the main window's rectangle for it; false when the window cannot be made.
    bool CreatePanel(MainWindow* main, KRWin32DialogItem* const* items, int count);

private:
    bool RunTabFileDialog(char* path, bool save);
    void RenameTab();
    void ConfirmDeleteTab();
    void AddTabFromMenu();
    void ImportTabFromFile();
    void ExportTabToFile();
};

// The cell the brush and texture lists share: a grey preview in a frame with the name under it.
void DrawPictureCell(KRWin32DIB32* frameBuffer, int x, int y, int cellWidth, bool selected, KRBitmap* preview,
                     const KRString& name, HFONT font);

// The icon-title font at a height; null when the system cannot give it.
HFONT CreateIconTitleFont(int height);
