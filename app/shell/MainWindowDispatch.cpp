/*
 * Carries a command id from the menu or keyboard to the object that runs it, and decides which
 * commands are available. OnCommand turns the id into a process, choosing among the candidates
 * first if the id stands for a folded key, settles the document's pending edits, runs the process
 * and then acts on its result code. Ids without a process are tried as recent-menu entries and
 * after that left to the frame. IsCommandEnabled is the common rule for folded keys and for the
 * menus, whose items OnInitMenuPopup updates just before a popup shows.
 */
#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/document/LayerObject.h"
#include "app/plugin_host/PluginBase.h"
#include "app/shell/CommandEnableTests.h"
#include "app/shell/MainWindow.h"

namespace {

// Which candidate of a folded key wins: the higher priority, by category.
const int kFoldPriority[kCategoryCount] = {3, 8, 6, 9, 7, 5, 0, 2, 4, 1, 10};

// The listed priorities all differ, so two candidates of known category tie only when they share
// it. A category outside the table gets -1 and loses to each listed one.
int FoldPriority(int category)
{
    return category >= 0 && category < kCategoryCount ? kFoldPriority[category] : -1;
}

bool InRange(int id, int first, int last)
{
    return id >= first && id <= last;
}

} // namespace

// The first match in table order wins and null slots are skipped. Null is an ordinary answer,
// given for the recent-menu ids among others, and OnCommand relies on it.
CommandProcess* MainWindow::FindCommand(int id)
{
    for (int i = 0; i < commands.GetCount(); i++) {
        if (commands[i] && commands[i]->id == id)
            return commands[i];
    }
    return nullptr;
}

// The candidate of folded id's group that runs, or null when none may (the key then does nothing).
CommandProcess* MainWindow::ResolveFoldedCommand(DocumentWindow* document, int folded)
{
    // The caller must have checked that the id lies within the existing groups; 0xC002 reads group
    // 2.
    const KRArray<uint16_t>& group = acceleratorGroups[folded - kFoldedCommandBase];
    const bool pathFirst = document && document->IsPathLayerActive(true);
    CommandProcess* best = nullptr;
    int bestCategory = -1;
    for (int i = 0; i < group.GetCount(); i++) {
        CommandProcess* process = FindCommand(group[i]);
        if (!process)
            continue;
        const int category = process->GetCategory();
        // Without a document these categories cannot run, so they are passed over here and leave
        // the key to a candidate that can.
        if (category >= kCategoryEdit && category <= kCategoryPath && !document)
            continue;
        // The built-in Insert key joins 32882 and 33040. On an active path layer the candidate of
        // path category ends the search at once, whatever the priorities say.
        if (pathFirst && category == kCategoryPath) {
            best = process;
            bestCategory = category;
            break;
        }
        // Ties keep the earlier candidate.
        if (bestCategory < 0 || FoldPriority(category) > FoldPriority(bestCategory)) {
            best = process;
            bestCategory = category;
        }
    }
    // Only the winner is tested. If it is disabled the key does nothing; the runner-up is not
    // tried in its place.
    if (!best || !IsCommandEnabled(document, bestCategory, best->id))
        return nullptr;
    return best;
}

// False means the edits are still pending, and OnCommand then gives up the command.
bool MainWindow::CommitDocumentEdits(DocumentWindow* document)
{
    return document->CommitPendingEdits();
}

void MainWindow::ResumeTool(DocumentWindow* document)
{
    document->ChangeTool(-1);
}

// The ids of the recent menus that dispatch handles itself; -4 for those the frame handles.
int MainWindow::RunRecentCommand(int id)
{
    const KRArray<KRString>* list = nullptr;
    int index = 0;
    if (InRange(id, kRecentOpenedFirst, kRecentOpenedFirst + 9)) {
        list = &recentOpened;
        index = id - kRecentOpenedFirst;
    } else if (InRange(id, kRecentSavedFirst, kRecentSavedFirst + 9)) {
        list = &recentSaved;
        index = id - kRecentSavedFirst;
    }
    if (InRange(id, kRecentFoldersOpenFirst, kRecentFoldersOpenFirst + 9))
        return OpenFromRecentFolder(id - kRecentFoldersOpenFirst);
    if (InRange(id, kRecentFoldersSaveFirst, kRecentFoldersSaveFirst + 9))
        return SaveToRecentFolder(GetActiveDocument(), id - kRecentFoldersSaveFirst);
    // A null list means the id belongs to none of the recent ranges. The count test catches an
    // item whose entry no longer exists, such as index 4 in a list of three.
    if (!list || index >= list->GetCount())
        return kCommandPassToFrame;
    // Held by value, so the path stays valid for the call and for errorPath even if opening a
    // document changes the list.
    const KRString entry = (*list)[index];
    int result = OpenDocument(entry.GetData(), -1);
    // Success is turned into a request to fetch the active document again, since the one OnCommand
    // holds dates from before the opening. For result 3 the path is stored first, because
    // OnCommand goes on to pass the 3 to ShowError.
    if (result == 0)
        result = kCommandRereadActive;
    else if (result == 3)
        errorPath = entry;
    return result;
}

// WM_COMMAND: 0 when dispatch handled the id, else the frame's own handling.
LRESULT MainWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    DocumentWindow* document = GetActiveDocument();
    CommandProcess* process = nullptr;
    // With three groups, 0xC000 to 0xC002 are folded keys, while 0xC003 is looked up like an
    // ordinary id.
    if (id >= kFoldedCommandBase && id - kFoldedCommandBase < acceleratorGroups.GetCount()) {
        process = ResolveFoldedCommand(document, id);
        if (!process)
            return 0;
    } else {
        process = FindCommand(id);
    }

    if (document) {
        // A command arriving during a drag on the canvas is dropped: the pointer operation owns the
        // document's state until it ends.
        if (document->toolMode != -1)
            return 0;
        // A transform whose commit was refused (its message shown) stays open, and the command does
        // not run over it.
        if ((!process || process->IsCommitRequired()) && !CommitDocumentEdits(document))
            return 0;
    }

    // The document may be null here, so Execute has to cope with that. An id without a process has
    // been through the commit above as well, because it may open another document.
    const int result = process ? process->Execute(document) : RunRecentCommand(id);
    if (result == kCommandPassToFrame)
        return KRWin32MDIWindow::OnCommand(hwnd, wParam, lParam);
    // The command may have changed which document is active, so the pointer is renewed before
    // ResumeTool uses it.
    if (result == kCommandRereadActive)
        document = GetActiveDocument();
    if (document) {
        // With a document, this result skips both the tool and the error report.
        if (result == kCommandStop)
            return 0;
        ResumeTool(document);
    }
    // Only positive results are errors. A failed opening with result 3 resumes the tool first and
    // then shows error 3.
    if (result > 0)
        ShowError(result);
    return 0;
}

// The categories that can work without a document are answered first; past the null test below,
// the rest may use it freely. OnCommand consults this only for folded keys, so an unfolded id
// reaches Execute without it.
bool MainWindow::IsCommandEnabled(DocumentWindow* document, int category, int id)
{
    if (category == kCategoryFile) {
        if (id == kCommandSave)
            return document && (document->modified || document->neverSaved);
        if (id == kCommandSaveAs)
            return document != nullptr;
        if (id == kCommandOpenClipboard) {
            const int kind = GetClipboardKind();
            return kind != 0 && kind != 5 && kind != 6;
        }
        return true;
    }
    // The range test depends on the view to help categories staying adjacent in their numbering.
    if (category >= kCategoryView && category <= kCategoryHelp)
        return true;
    if (category == kCategoryTool) {
        if (!document || !document->IsPathLayerActive(true))
            return true;
        // On an active path layer 508 to 514 and 517 are refused, which are R, T, Y, U, I, O, P
        // and W among the built-in keys; 515 and 516 remain available.
        return !(InRange(id, 508, 514) || id == 517);
    }
    if (!document)
        return false;

    CommandEnableTests* tests = GetCommandEnableTests();
    // Stays null when currentLayer is out of range, and both layer tests below then give false.
    LayerObject* layer = nullptr;
    if (document->currentLayer >= 0 && document->currentLayer < document->layers.GetCount())
        layer = document->layers[document->currentLayer];
    const bool exLayer = layer && layer->IsExLayer(false);
    const bool pathLayer = layer && layer->IsPathLayer(false);
    const bool pathActive = document->IsPathLayerActive(true);

    switch (category) {
    case kCategoryEdit: {
        const KRHistory& history = document->history;
        switch (id) {
        case kCommandUndo:
            // The position counts back from the newest state. With five entries, position 0 allows
            // undo only, position 5 redo only, and 2 allows both.
            return history.position < history.GetCount();
        case kCommandRedo:
            return history.position > 0;
        case kCommandRedraw:
            return document->history.CanRedraw();
        case kCommandCut:
        case kCommandCopy:
            return tests->CanCopy(document);
        case kCommandPaste:
            return tests->CanPaste(document);
        case kCommandFill:
        case kCommandErase:
            return !pathActive && !exLayer;
        default:
            return true;
        }
    }
    case kCategoryImage:
        return true;
    case kCategoryLayer: {
        // While a sublayer is current, the order commands work within its siblings, so count and
        // index are both taken from that level; mixing levels would compare unrelated numbers.
        const int subIndex = layer ? layer->GetCurrentSubLayer() : -1;
        const bool onSubLayers = subIndex >= 0;
        const int count = onSubLayers ? layer->GetSubLayerCount() : document->layers.GetCount();
        const int index = onSubLayers ? subIndex : document->currentLayer;
        switch (id) {
        case 32775:
            return onSubLayers || count > 1;
        case 32846:
        case 32847:
            // Needs a neighbour at a lower index, where the next group needs one at a higher
            // index. Of three layers, index 0 allows only the next group, index 2 only this one,
            // and index 1 both.
            return count > 1 && index > 0;
        case 32848:
        case 32849:
        case 32855:
            return count > 1 && index < count - 1;
        case 32864:
            return count > 1;
        default:
            return true;
        }
    }
    case kCategorySelect:
        if (exLayer)
            return false;
        // 33060 and 33058 are tested ahead of the path layer check, so an active path layer does
        // not rule them out.
        if (id == 33060)
            return tests->IsTransformChanged(document);
        if (id == 33058)
            return document->transformState != 0 && document->pivotSet;
        if (pathActive)
            return false;
        switch (id) {
        case 32817:
        case 32818:
        case 32819:
        case 32877:
        case 33012:
        case 33014:
        case 33021:
            return tests->CanCopy(document);
        default:
            return true;
        }
    case kCategoryFilter:
        // The two repeat commands need a filter to repeat; other filter ids, such as those of
        // plug-ins, need only the document.
        if (id == 32942 || id == 33016)
            return !exLayer && lastFilterId > 0;
        return true;
    case kCategoryPath: {
        // These two depend on the current layer alone and are answered before edit mode 4 turns
        // off the other path commands.
        if (id == 33224 || id == 33230)
            return pathLayer;
        const int editMode = document->GetPathEditMode(-1);
        if (editMode == 4)
            return false;
        return tests->IsPathCommandEnabled(document, editMode, id);
    }
    default:
        return false;
    }
}

namespace {

// The commands each menu position enables, in menu order.
const int kFileMenuIds[] = {kCommandSave, 32807, 32884};
const int kEditMenuIds[] = {32830, 32831, 33019, 32832, 32833, 32834, 32882, 32881, 33090, 33089};
const int kLayerMenuIds[] = {32775, 32846, 32847, 32848, 32849, 32855, 32864};
const int kSelectMenuIds[] = {32814, 32818, 32819, 33012, 33014, 32817, 32874, 32877, 33021, 33060, 33058};
const int kFilterMenuIds[] = {32942, 33016};
const int kPathMenuIds[] = {
    33040, 33112, 33250, 33028, 33127, 33132, 33137, 33138, 33139, 33140, 33128, 33129, 33130, 33131, 33197,
    33198, 33199, 33200, 33201, 33202, 33203, 33183, 33184, 33185, 33186, 33187, 33188, 33189, 33190, 33191,
    33192, 33193, 33194, 33195, 33196, 33046, 33047, 33048, 33055, 33056, 33087, 33243, 33088, 33245, 33061,
    33062, 33063, 33064, 33065, 33079, 33080, 33081, 33082, 33083, 33084, 33236, 33239, 33237, 33241, 33205,
    33034, 33036, 33030, 33038, 33032, 33107, 33108, 33109, 33110, 33209, 33207, 33095, 33142, 33097, 33211,
    33224, 33230};
// Each group takes ten ids, so ten image groups fill 200 to 299 and an eleventh would run into the
// filter ids.
constexpr int kFirstImagePluginId = 200;
constexpr int kFirstFilterPluginId = 300;
// Without a document the frame menu's positions 0, 1 and 2 are the file, view and help menus.
const int kFrameMenuPositions[] = {0, 7, 9};

void EnableItem(MainWindow* main, HMENU popup, DocumentWindow* document, int category, int id)
{
    const bool enabled = main->IsCommandEnabled(document, category, id);
    // Looking up by command also reaches items in submenus of the popup, and an id that is not
    // there changes nothing.
    EnableMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

template <size_t N>
void EnableItems(MainWindow* main, HMENU popup, DocumentWindow* document, int category, const int (&ids)[N])
{
    for (int id : ids)
        EnableItem(main, popup, document, category, id);
}

// The commands of the plug-in groups: group g has id first + 10 g, or first + 10 g + j for entry j
// of its folder. Only entries with a bound library have an item.
void EnablePluginItems(MainWindow* main, HMENU popup, DocumentWindow* document, int category,
                       const KRArray<PluginData*>& groups, int first)
{
    // Entry 3 of filter group 2 has id 300 + 20 + 3 = 323. Entries without a library are skipped
    // but still use up their number, so the ids follow the position in the folder.
    for (int g = 0; g < groups.GetCount(); g++) {
        const PluginData* group = groups[g];
        if (!group)
            continue;
        // Entry 0 has the same id as the group itself; asking twice does no harm, as the answer
        // depends on the id and not on the entry.
        if (group->plugin)
            EnableItem(main, popup, document, category, first + 10 * g);
        for (int j = 0; group->children && j < group->children->GetCount(); j++) {
            if ((*group->children)[j] && (*group->children)[j]->plugin)
                EnableItem(main, popup, document, category, first + 10 * g + j);
        }
    }
}

void CheckItem(HMENU popup, int id, bool checked)
{
    CheckMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

// Which menu a popup is: its position on the bar, shifted for the document's system menu that a
// maximised document puts in front; -1 when it is no menu of the bar.
int MainWindow::GetMenuPosition(HMENU popup, int position, DocumentWindow* document)
{
    if (!document) {
        if (position < 0 || position >= static_cast<int>(sizeof(kFrameMenuPositions) / sizeof(int)))
            return -1;
        return kFrameMenuPositions[position];
    }
    HMENU bar = GetDocumentMenu();
    // The popup must really sit at this place on the bar, because a submenu reports its position
    // within its parent. With the system menu in front, bar position 4 becomes menu 3.
    if (bar && position >= 1 && position <= 10 && GetSubMenu(bar, position) == popup &&
        GetSubMenu(bar, position - 1) != popup && GetMenuItemCount(bar) > kDocumentMenuCount)
        return position - 1;
    return position;
}

// WM_INITMENUPOPUP: 0 for the menus whose items follow the active document, 1 for the others.
LRESULT MainWindow::OnInitMenuPopup(HWND, WPARAM wParam, LPARAM lParam)
{
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    DocumentWindow* document = GetActiveDocument();
    switch (GetMenuPosition(popup, LOWORD(lParam), document)) {
    case 0:
        EnableItems(this, popup, document, kCategoryFile, kFileMenuIds);
        // UpdateRecentMenus stands first in the condition so that it runs even when there is no
        // window to redraw.
        if (UpdateRecentMenus(popup, document != nullptr) && GetHandle())
            DrawMenuBar(GetHandle());
        return 0;
    case 1:
        EnableItems(this, popup, document, kCategoryEdit, kEditMenuIds);
        return 0;
    case 2:
        EnablePluginItems(this, popup, document, kCategoryImage, imagePlugins, kFirstImagePluginId);
        return 0;
    case 3:
        EnableItems(this, popup, document, kCategoryLayer, kLayerMenuIds);
        return 0;
    case 4:
        EnableItems(this, popup, document, kCategorySelect, kSelectMenuIds);
        return 0;
    case 5:
        EnableItems(this, popup, document, kCategoryFilter, kFilterMenuIds);
        EnablePluginItems(this, popup, document, kCategoryFilter, filterPlugins, kFirstFilterPluginId);
        return 0;
    case 6:
        EnableItems(this, popup, document, kCategoryPath, kPathMenuIds);
        return 0;
    case 7:
        // View commands are always enabled, so this menu needs only its check marks; tool window i
        // belongs to id 32920 + i.
        for (int i = 0; i < kToolWindowCount; i++)
            CheckItem(popup, 32920 + i, toolWindowVisible[i] != 0);
        // A document with its own grid setting shows that one, and otherwise the mark follows the
        // setting shared by the program.
        CheckItem(popup, 32929, document && document->ownGrid ? document->gridShown != 0 : gridVisible != 0);
        CheckItem(popup, 33222, pathsVisible != 0);
        return 0;
    default:
        return 1;
    }
}
