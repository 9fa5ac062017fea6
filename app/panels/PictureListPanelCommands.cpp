// The tabbed list windows' notifications, menus and the commands of the tab and entry menus.
#include "app/panels/PictureListPanel.h"

#include <commctrl.h>

#include <cstring>

#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32FileDialog.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32PictureList.h"
#include "foundation/ui/KRWin32TabBar.h"

namespace {

// Application error 3: the file named by errorPath could not be read.
constexpr int kErrorLoadFile = 3;
constexpr int kAnswerYes = 6;

// A name from the name entry within its limits (negative: none); false when it was cancelled,
// which the entry reports as a string without a buffer.
bool AskName(MainWindow* main, KRWin32DialogWindow* parent, const char* initial, const char* prompt, int minLength,
             int maxLength, KRString& name)
{
    name = AppRunNameEntry(main, parent, initial, prompt, minLength, maxLength);
    if (!name.GetBuffer())
        return false;
    const int length = name.GetLength();
    return (minLength < 0 || length >= minLength) && (maxLength < 0 || length <= maxLength);
}

void EnableCommand(HMENU menu, int id, bool enabled)
{
    EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

} // namespace

// WM_NOTIFY from the tab bar; every other control's goes to the dialog's own handling.
LRESULT PictureListPanel::OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || !tabBar || !tabBar->GetHandle() || header->hwndFrom != tabBar->GetHandle())
        return KRWin32DialogWindow::OnNotify(hwnd, wParam, lParam);
    if (header->code == UINT(TCN_SELCHANGE)) {
        SelectTab(GetShownTab());
    } else if (header->code == UINT(NM_RCLICK)) {
        const int tab = tabBar->GetItemFromCursor();
        if (tab >= 0) {
            menuContext = kTabMenu;
            menuTab = tab;
            OpenMenu(words.tabMenuId);
        }
    }
    return 0;
}

// Only the grid's id is handled here; a cell past the shown tab's entries does nothing.
bool PictureListPanel::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t)
{
    if (itemId != words.listId)
        return false;
    const int tab = GetShownTab();
    if (!tabBar || !list || tab < 0 || tab >= GetTabCount() || value1 < 0 || value1 >= GetEntryCount(tab)) {
        if (code == kNotifyHover)
            HoverEntry(-1);
        return true;
    }
    const int entry = int(value1);
    switch (code) {
    case kNotifyPress: PickEntry(entry); break;
    case kNotifyRightPress:
        menuContext = kEntryMenu;
        menuTab = tab;
        menuEntry = entry;
        OpenMenu(words.entryMenuId);
        break;
    case kNotifyDrop: MoveEntry(entry, list->firstSelected); break;
    case kNotifyHover: HoverEntry(entry); break;
    default: break;
    }
    return true;
}

// The menu's command arrives later as WM_COMMAND to the window, which acts on menuTab and menuEntry.
void PictureListPanel::OpenMenu(int menuId)
{
    HMENU menu = handle ? LoadMenuA(instance, MAKEINTRESOURCEA(menuId)) : nullptr;
    if (menu) {
        POINT cursor = {};
        GetCursorPos(&cursor);
        if (HMENU popup = GetSubMenu(menu, 0))
            AppTrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, handle);
        DestroyMenu(menu);
    }
    menuContext = kNoMenu;
}

// WM_INITMENUPOPUP: the tab menu's moves stop at the ends, and the last tab cannot be deleted.
LRESULT PictureListPanel::OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    if (HIWORD(lParam) || !popup || menuContext != kTabMenu)
        return KRWin32DialogWindow::OnInitMenuPopup(hwnd, wParam, lParam);
    const int count = GetTabCount();
    EnableCommand(popup, words.tabCommands[kTabMoveLeft], menuTab > 0);
    EnableCommand(popup, words.tabCommands[kTabMoveRight], menuTab < count - 1);
    EnableCommand(popup, words.tabCommands[kTabDelete], count >= 2);
    return HandledResult();
}

// Menu items arrive with notification code 0; ids that are not the window's go on.
LRESULT PictureListPanel::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == 0 && tabBar) {
        const int id = LOWORD(wParam);
        for (int i = 0; i < 7; i++) {
            if (words.tabCommands[i] == id) {
                RunTabCommand(i);
                return HandledResult();
            }
        }
        for (int i = 0; i < 2; i++) {
            if (words.entryCommands[i] == id) {
                RunEntryCommand(i);
                return HandledResult();
            }
        }
    }
    return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
}

void PictureListPanel::RunTabCommand(int which)
{
    switch (which) {
    case kTabRename: RenameTab(); break;
    case kTabMoveLeft: SwapTabs(menuTab - 1, menuTab); break;
    case kTabMoveRight: SwapTabs(menuTab + 1, menuTab); break;
    case kTabDelete: ConfirmDeleteTab(); break;
    case kTabAdd: AddTabFromMenu(); break;
    case kTabImport: ImportTabFromFile(); break;
    case kTabExport: ExportTabToFile(); break;
    default: break;
    }
}

void PictureListPanel::RenameTab()
{
    const int tab = menuTab;
    if (tab < 0 || tab >= GetTabCount())
        return;
    const KRString current = GetTabName(tab);
    KRString name;
    if (!AskName(mainWindow, this, current.GetData(), "変更するタブの名前を入力してください", 1, kTabNameMax, name))
        return;
    // The entry runs a message loop; the tab may have gone meanwhile.
    if (tab >= GetTabCount())
        return;
    SetTabName(tab, name);
    SetTabCaption(tab, name);
    SetModified();
}

// The menu offers it only while two tabs or more exist; a lone tab stays whatever arrives.
void PictureListPanel::ConfirmDeleteTab()
{
    const int tab = menuTab;
    if (tab < 0 || tab >= GetTabCount() || GetTabCount() < 2)
        return;
    const KRString text = KRFormatString("「%s」タブを削除しますか？", GetTabName(tab).GetData());
    if (AppShowMessageBox(this, false, text.GetData(), "タブ削除の確認", kKRMsgBoxYesNo, 2, nullptr, nullptr, -1) ==
        kAnswerYes)
        DeleteTab(tab);
}

void PictureListPanel::AddTabFromMenu()
{
    KRString name;
    if (!AskName(mainWindow, this, nullptr, "追加するタブの名前を入力してください", 1, kTabNameMax, name))
        return;
    const int tab = InsertTab(name, menuTab + 1);
    if (tab >= 0)
        SelectTab(tab);
}

// The open or save dialog of the window's tab files, owned by the main window, whose tool windows
// are disabled while it is up; path holds kKRWin32FileDialogSize bytes.
bool PictureListPanel::RunTabFileDialog(char* path, bool save)
{
    HWND owner = mainWindow ? mainWindow->GetHandle() : handle;
    KRWin32FileDialogArgs args;
    if (save)
        KRWin32BuildSaveTabDialog(args, path, words.tabTypeName, words.tabExtension, owner);
    else
        KRWin32BuildOpenTabDialog(args, path, words.tabTypeName, words.tabExtension, owner);
    if (mainWindow)
        mainWindow->EnableOwnedWindows(false);
    const bool chosen = AppRunFileDialog(&args.ofn, save);
    if (mainWindow)
        mainWindow->EnableOwnedWindows(true);
    return chosen;
}

// A tab that failed part-way stays with what it read; the failure names the file.
void PictureListPanel::ImportTabFromFile()
{
    char path[kKRWin32FileDialogSize] = {};
    if (!RunTabFileDialog(path, false) || !path[0])
        return;
    const int index = menuTab + 1;
    bool read = false;
    if (KRWin32File* file = KRWin32OpenFile(path, 0)) {
        read = ImportTab(*file, index);
        file->Close(false);
        delete file;
    }
    if (read) {
        SelectTab(index);
    } else if (mainWindow) {
        mainWindow->errorPath = path;
        mainWindow->ShowError(kErrorLoadFile);
    }
}

void PictureListPanel::ExportTabToFile()
{
    const int tab = menuTab;
    if (tab < 0 || tab >= GetTabCount())
        return;
    char path[kKRWin32FileDialogSize] = {};
    const KRString name = KRFormatString("%s.%s", GetTabName(tab).GetData(), words.tabExtension);
    if (name.GetLength() < kKRWin32FileDialogSize)
        std::memcpy(path, name.GetData(), size_t(name.GetLength()));
    if (RunTabFileDialog(path, true) && !ExportTab(path, tab))
        AppShowMessageBox(this, false, "タブの保存に失敗しました。", "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
}

// entry -1 (menuEntry) is the tab's selected entry.
void PictureListPanel::RunEntryCommand(int which)
{
    const int tab = menuTab;
    if (tab < 0 || tab >= GetTabCount())
        return;
    const int entry = menuEntry < 0 ? GetSelectedEntry(tab) : menuEntry;
    if (entry < 0 || entry >= GetEntryCount(tab))
        return;
    const KRString current = GetEntryName(tab, entry);
    if (which == 0) {
        KRString name;
        if (!AskName(mainWindow, this, current.GetData(), words.entryRenamePrompt, words.entryNameMin,
                     words.entryNameMax, name))
            return;
        if (tab >= GetTabCount() || entry >= GetEntryCount(tab))
            return;
        SetEntryName(tab, entry, name);
        RedrawCells();
        SetModified();
        return;
    }
    if (words.entryDeleteText) {
        const KRString text = KRFormatString(words.entryDeleteText, current.GetData() ? current.GetData() : "");
        if (AppShowMessageBox(this, false, text.GetData(), words.entryDeleteCaption, kKRMsgBoxYesNo, 2, nullptr,
                              nullptr, -1) != kAnswerYes)
            return;
    }
    DeleteEntry(entry, tab);
}
