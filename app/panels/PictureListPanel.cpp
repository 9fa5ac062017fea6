// The tabbed list windows' life and their tab and entry operations; the settings and tab files are
// in PictureListPanelFiles.cpp, the menus and commands in PictureListPanelCommands.cpp.
#include "app/panels/PictureListPanel.h"

#include <commctrl.h>

#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32TabBar.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

// Entries of KRWin32SysColors.
constexpr int kButtonText = 6;
constexpr int kHighlightText = 7;
constexpr int kTabFontHeight = 12;

} // namespace

PictureListPanel::PictureListPanel(HINSTANCE instance, const PictureListPanelWords& words)
    : KRWin32DialogWindow(instance), words(words)
{
}

// A window whose creation failed part-way still lets go of its tab bar here.
PictureListPanel::~PictureListPanel()
{
    delete tabBar;
}

bool PictureListPanel::CreatePanel(MainWindow* main, KRWin32DialogItem* const* items, int count)
{
    KRWin32DialogWindowCreateInfo info(words.dialogId, false, count, items);
    info.resizable = true;
    PlaceToolWindow(info, main, words.toolWindowIndex, words.title, WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    mainWindow = main;
    return CreateAndShow(&info);
}

bool PictureListPanel::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    list = FindItemAs<KRWin32DialogItemPictureList>(words.listId);
    if (!list || !PostCreateItems())
        return false;
    tabBar = new KRWin32TabBar(instance);
    KRWin32TabBarCreateInfo barInfo;
    barInfo.parent = this;
    barInfo.dockSide = kDockTop;
    barInfo.fontHeight = kTabFontHeight;
    if (!tabBar->CreateAndShow(&barInfo)) {
        delete tabBar;
        tabBar = nullptr;
        return false;
    }
    settingsPath = (mainWindow ? mainWindow->settingsDirectory : KRString("")) + words.settingsName;
    ReadSettings();
    modified = 0;
    if (GetTabCount() == 0)
        AddDefaultContent();
    if (GetShownTab() < 0 && GetTabCount() > 0)
        SendMessageA(tabBar->GetHandle(), TCM_SETCURSEL, 0, 0);
    RebuildList();
    return true;
}

// The settings and the rectangle go out while the tabs and the window still exist.
void PictureListPanel::PreDestroy()
{
    if (modified)
        WriteSettings();
    StoreToolWindowRect(mainWindow, handle, words.toolWindowIndex);
    RemoveAllTabRecords();
    PreDestroyItems();
    if (tabBar) {
        if (tabBar->GetHandle())
            tabBar->Destroy(true);
        delete tabBar;
        tabBar = nullptr;
    }
    KRWin32DialogWindow::PreDestroy();
    list = nullptr;
}

int PictureListPanel::GetShownTab() const
{
    if (!tabBar || !tabBar->GetHandle())
        return -1;
    return int(SendMessageA(tabBar->GetHandle(), TCM_GETCURSEL, 0, 0));
}

int PictureListPanel::ResolveTab(int tab) const
{
    if (tab == -1)
        tab = GetShownTab();
    return tab >= 0 && tab < GetTabCount() ? tab : -1;
}

// The bar goes first and is taken back when the record cannot follow, so that tab i of the bar
// stays record i.
int PictureListPanel::InsertTab(const KRString& name, int index)
{
    if (!tabBar || !tabBar->GetHandle())
        return -1;
    const int count = GetTabCount();
    if (index < 0 || index > count)
        index = count;
    KRString caption = name;
    const int at = tabBar->InsertItem(caption.Terminate().GetData(), index);
    if (at < 0)
        return -1;
    if (at > count || !InsertTabRecord(at, name)) {
        tabBar->DeleteItem(at);
        return -1;
    }
    SetModified();
    return at;
}

void PictureListPanel::SelectTab(int tab)
{
    if (tabBar && tabBar->GetHandle() && tab >= 0 && tab < GetTabCount())
        SendMessageA(tabBar->GetHandle(), TCM_SETCURSEL, WPARAM(tab), 0);
    RebuildList();
}

// The grid has one cell per entry of the shown tab, each naming its position; the tab's selected
// entry is the grid's selected cell.
void PictureListPanel::RebuildList()
{
    const int tab = GetShownTab();
    if (!tabBar || !list || tab < 0 || tab >= GetTabCount())
        return;
    const int count = GetEntryCount(tab);
    while (list->items.GetCount() < count) {
        PictureListPanelCell* cell = NewCell(tab, list->items.GetCount());
        if (!cell || list->items.Add(cell) < 0) {
            delete cell;
            break;
        }
    }
    while (list->items.GetCount() > count)
        list->RemoveItem(list->items.GetCount() - 1);
    for (int i = 0; i < list->items.GetCount(); i++)
        static_cast<PictureListPanelCell*>(list->items[i])->tab = tab;
    list->DeselectItem(false, -1);
    const int selected = GetSelectedEntry(tab);
    if (selected >= 0 && selected < list->items.GetCount()) {
        list->SelectItem(selected, false);
        list->EnsureVisible(selected, -1, true, true);
        return;
    }
    list->UpdateLayout(true);
    list->DrawCells();
    list->DrawHeader();
    list->Redraw();
}

void PictureListPanel::RedrawCells()
{
    if (!list)
        return;
    list->UpdateLayout(true);
    list->DrawCells();
    list->DrawHeader();
    list->Redraw();
}

void PictureListPanel::EntryAdded(int tab, int entry)
{
    if (GetSelectedEntry(tab) == -1)
        SetSelectedEntry(tab, entry);
    if (list && tab == GetShownTab()) {
        while (list->items.GetCount() < GetEntryCount(tab)) {
            PictureListPanelCell* cell = NewCell(tab, list->items.GetCount());
            if (!cell || list->items.Add(cell) < 0) {
                delete cell;
                break;
            }
        }
        list->EnsureVisible(entry, -1, true, true);
    }
    SetModified();
}

// The selection follows its entry down; removing the selected entry selects the one before it, or
// the first when it was the first.
void PictureListPanel::DeleteEntry(int entry, int tab, bool rebuild)
{
    tab = ResolveTab(tab);
    if (tab < 0 || entry < 0 || entry >= GetEntryCount(tab))
        return;
    RemoveEntryRecord(tab, entry);
    int selected = GetSelectedEntry(tab);
    if (selected >= 0 && selected >= entry) {
        selected--;
        if (selected == -1 && GetEntryCount(tab) > 0)
            selected = 0;
        SetSelectedEntry(tab, selected);
    }
    if (rebuild && tab == GetShownTab())
        RebuildList();
    SetModified();
}

// The moved cell becomes the grid's selected one; the tab's selected entry stays the index it was.
bool PictureListPanel::MoveEntry(int target, int source)
{
    const int tab = GetShownTab();
    if (!list || tab < 0 || tab >= GetTabCount())
        return false;
    const int count = GetEntryCount(tab);
    if (target < 0 || target >= count || source < 0 || source >= count || target == source)
        return false;
    if (!MoveEntryRecord(tab, target, source))
        return false;
    list->DeselectItem(false, -1);
    list->SelectItem(target, false);
    list->EnsureVisible(target, -1, false, false);
    const int first = target < source ? target : source;
    list->RedrawItems(first, (target < source ? source : target) - first + 1);
    SetModified();
    return true;
}

void PictureListPanel::SetTabCaption(int tab, const KRString& name)
{
    if (!tabBar || !tabBar->GetHandle())
        return;
    KRString caption = name;
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = caption.Terminate().GetData();
    SendMessageA(tabBar->GetHandle(), TCM_SETITEMA, WPARAM(tab), LPARAM(&item));
}

bool PictureListPanel::SwapTabs(int a, int b)
{
    const int count = GetTabCount();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return false;
    const int shown = GetShownTab();
    SwapTabRecords(a, b);
    SetTabCaption(a, GetTabName(a));
    SetTabCaption(b, GetTabName(b));
    if (b == shown)
        SelectTab(a);
    else if (a == shown)
        SelectTab(b);
    SetModified();
    return true;
}

// Deleting the shown tab shows the one that took its place, or the new last tab.
void PictureListPanel::DeleteTab(int tab)
{
    if (!tabBar || tab < 0 || tab >= GetTabCount())
        return;
    const int shown = GetShownTab();
    tabBar->DeleteItem(tab);
    RemoveTabRecord(tab);
    if (tab <= shown)
        RebuildList();
    SetModified();
    if (tab == shown)
        SelectTab(shown >= GetTabCount() ? shown - 1 : shown);
}

HFONT CreateIconTitleFont(int height)
{
    LOGFONTA font = {};
    if (!SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0))
        return nullptr;
    font.lfHeight = height;
    return CreateFontIndirectA(&font);
}

// The preview sits at (4, 4) within a 49-pixel square, framed one pixel out (two when selected);
// the name is centred on one line below it. The grid has painted the background and its own frame.
void DrawPictureCell(KRWin32DIB32* frameBuffer, int x, int y, int cellWidth, bool selected, KRBitmap* preview,
                     const KRString& name, HFONT font)
{
    if (!frameBuffer)
        return;
    KRWin32InitSysColors();
    const uint32_t colour = selected ? KRWin32SysColors[kHighlightText] : KRWin32SysColors[kButtonText];
    if (preview) {
        // DrawTo counts the clip's right and bottom as inside.
        const VMRect clip(x + 4, y + 4, x + 52, y + 52);
        preview->DrawTo(frameBuffer->GetPixels(), frameBuffer->GetWidth(), frameBuffer->GetHeight(), x + 4, y + 4,
                        &clip);
        if (selected)
            frameBuffer->DrawFrame(x + 2, y + 2, x + 55, y + 55, colour);
        else
            frameBuffer->DrawFrame(x + 3, y + 3, x + 54, y + 54, colour);
    }
    RECT text = {x + 3, y + 56, x + cellWidth - 3, y + 67};
    if (name.GetLength() <= 0 || text.right <= text.left)
        return;
    HDC dc = frameBuffer->GetDC();
    if (!dc)
        return;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    DrawTextA(dc, name.GetData(), name.GetLength(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
    if (oldFont)
        SelectObject(dc, oldFont);
    GdiFlush();
}
