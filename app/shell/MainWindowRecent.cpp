/*
 * Keeps the lists of recently used files and folders newest first, mirrors them into submenus of
 * the file menu, and runs the open and save dialogs that start in a recent folder. Adding an entry
 * changes only the list; the menus follow when UpdateRecentMenus compares them with it. A menu
 * item's command id is its submenu's first id plus its list index, so list order and menu order
 * must agree for an index to pick the right folder.
 */
#include <cstring>

#include <windows.h>
#include <commdlg.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

namespace {

constexpr int kPathBufferSize = MAX_PATH;

// Positions of the recent submenus in the file menu: with a document and without one.
constexpr int kFolderOpenMenu = 2;
constexpr int kFolderSaveMenu = 6;
// Zero-based positions that must match the menu resources: the same two submenus sit at 13 and 14
// with a document, at 6 and 7 without.
constexpr int kOpenedMenuDocument = 13;
constexpr int kSavedMenuDocument = 14;
constexpr int kOpenedMenuFrame = 6;
constexpr int kSavedMenuFrame = 7;

// Ids of the items that stand in the submenus while their lists are empty; UpdateRecentMenu
// recognises them by id, not by text.
constexpr int kFolderOpenPlaceholder = 32995;
constexpr int kFolderSavePlaceholder = 32998;
constexpr int kOpenedPlaceholder = 32990;
constexpr int kSavedPlaceholder = 32992;

UINT_PTR CALLBACK IgnoreDialogMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

} // namespace

// Moves a known entry to the front or inserts a new one there. The match ignores case and the new
// spelling wins: adding "c" to A, B, C gives c, A, B. The entry must not refer to an element of
// the list, because the shift overwrites elements before it is stored.
void AddToRecentList(KRArray<KRString>& list, const KRString& entry)
{
    for (int i = 0; i < list.GetCount(); i++) {
        if (!KREqualNoCase(list[i], entry))
            continue;
        for (int j = i; j > 0; j--)
            list[j] = list[j - 1];
        list[0] = entry;
        return;
    }
    // Room is made before the insertion, so the list never passes kRecentCount, even if it came in
    // longer.
    while (list.GetCount() >= MainWindow::kRecentCount)
        list.RemoveAt(list.GetCount() - 1, 1);
    list.InsertAt(0, entry);
}

void MainWindow::AddRecentFile(const KRString& path, bool saved)
{
    AddToRecentList(recentOpened, path);
    if (saved)
        AddToRecentList(recentSaved, path);
    AddToRecentList(recentFolders, KRRemoveBackslash(KRGetDirectory(path.GetData(), false)));
}

// Rewrites only items whose text differs and returns whether anything changed. An empty list
// leaves the menu as it is, placeholder included.
bool UpdateRecentMenu(HMENU menu, const KRArray<KRString>& list, int placeholderId, int firstId)
{
    if (!menu || list.GetCount() == 0)
        return false;
    bool changed = false;
    if (GetMenuItemCount(menu) > 0 && GetMenuItemID(menu, 0) == static_cast<UINT>(placeholderId)) {
        RemoveMenu(menu, 0, MF_BYPOSITION);
        changed = true;
    }
    // GetMenuItemCount gives -1 on failure, which counts as no items here.
    const int count = GetMenuItemCount(menu) < 0 ? 0 : GetMenuItemCount(menu);
    for (int i = 0; i < count && i < list.GetCount(); i++) {
        char text[kPathBufferSize + 1] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        const char* entry = list[i].GetData() ? list[i].GetData() : "";
        if (std::strcmp(text, entry) == 0)
            continue;
        ModifyMenuA(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(firstId + i), entry);
        changed = true;
    }
    for (int i = count; i < list.GetCount(); i++) {
        AppendMenuA(menu, MF_STRING | MF_ENABLED, static_cast<UINT_PTR>(firstId + i),
                    list[i].GetData() ? list[i].GetData() : "");
        changed = true;
    }
    // Items beyond the list's end go last, from the bottom up, so the positions of those kept do
    // not shift.
    while (GetMenuItemCount(menu) > list.GetCount()) {
        RemoveMenu(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION);
        changed = true;
    }
    return changed;
}

// The folder list fills two submenus with different first ids, which tells opening from saving in
// the same folder.
bool MainWindow::UpdateRecentMenus(HMENU fileMenu, bool documentMenu)
{
    bool changed = UpdateRecentMenu(GetSubMenu(fileMenu, kFolderOpenMenu), recentFolders, kFolderOpenPlaceholder,
                                    kRecentFoldersOpenFirst);
    if (documentMenu)
        changed |= UpdateRecentMenu(GetSubMenu(fileMenu, kFolderSaveMenu), recentFolders, kFolderSavePlaceholder,
                                    kRecentFoldersSaveFirst);
    changed |= UpdateRecentMenu(GetSubMenu(fileMenu, documentMenu ? kOpenedMenuDocument : kOpenedMenuFrame),
                                recentOpened, kOpenedPlaceholder, kRecentOpenedFirst);
    changed |= UpdateRecentMenu(GetSubMenu(fileMenu, documentMenu ? kSavedMenuDocument : kSavedMenuFrame),
                                recentSaved, kSavedPlaceholder, kRecentSavedFirst);
    return changed;
}

// Owned windows are disabled while the dialog is up, whatever its outcome.
bool MainWindow::RunOpenImageDialog(char* path, const char* folder, int& loader)
{
    int loaders = 0;
    const KRString filter = GetOpenFilter(loaders);
    if (loaders == 0)
        return false;
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = GetHandle();
    dialog.lpstrFilter = filter.GetData();
    // The filter index counts from 1, so this preselects the entry after the loaders. With 5
    // loaders, entry 3 yields loader 2, while entry 6 yields -1, no particular loader.
    dialog.nFilterIndex = static_cast<DWORD>(loaders + 1);
    dialog.lpstrFile = path;
    dialog.nMaxFile = kPathBufferSize;
    dialog.lpstrInitialDir = folder;
    dialog.lpstrTitle = "画像を開く";
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    dialog.lpfnHook = IgnoreDialogMessages;
    EnableOwnedWindows(false);
    const bool chosen = AppRunFileDialog(&dialog, false);
    EnableOwnedWindows(true);
    if (!chosen)
        return false;
    const int filterIndex = static_cast<int>(dialog.nFilterIndex) - 1;
    loader = filterIndex >= 0 && filterIndex < loaders ? filterIndex : -1;
    return true;
}

int MainWindow::OpenFromRecentFolder(int index)
{
    if (index < 0 || index >= recentFolders.GetCount())
        return kCommandPassToFrame;
    char path[kPathBufferSize] = {};
    int loader = -1;
    if (!RunOpenImageDialog(path, recentFolders[index].GetData(), loader))
        return kCommandPassToFrame;
    int result = OpenDocument(path, loader);
    if (result == 0)
        result = kCommandRereadActive;
    else if (result == 3)
        errorPath = path;
    return result;
}

// The document's own file name is proposed in the folder; the saver follows the name's extension.
int MainWindow::SaveToRecentFolder(DocumentWindow* document, int index)
{
    if (!document || index < 0 || index >= recentFolders.GetCount())
        return kCommandPassToFrame;
    char path[kPathBufferSize] = {};
    if (!document->filePath.IsEmpty()) {
        const KRString name = GetPathFileName(document->filePath.GetData());
        // The copy brings no terminator; the zeroed buffer supplies it. A name too long for the
        // buffer is not proposed at all, rather than cut.
        if (name.GetLength() < kPathBufferSize - 1)
            std::memcpy(path, name.GetData(), static_cast<size_t>(name.GetLength()));
    }
    int saver = -1;
    if (!AppSaveFileDialog(this, document, path, saver, recentFolders[index].GetData(), nullptr))
        return kCommandPassToFrame;
    const int result = SaveDocument(document, path, saver);
    if (result == 4)
        errorPath = path;
    return result;
}
