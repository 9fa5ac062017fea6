#include "foundation/ui/KRWin32DialogSheet.h"

#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32DialogItem.h"

KRWin32DialogSheet::KRWin32DialogSheet(int dialogId, int count, KRWin32DialogItem* const* items) : dialogId(dialogId)
{
    for (int i = 0; items && i < count; i++)
        this->items.Add(items[i]);
}

KRWin32DialogSheet::~KRWin32DialogSheet()
{
    KRWin32DeleteOwned(items, false);
}

// The page's dialog is a child of the window's frame, so the frame's dialog procedure routes its
// messages; the main loop runs IsDialogMessageW for it through the main window's dialog handles.
// Page items get no PostInitDialog.
bool KRWin32DialogSheet::OnCreate(KRWin32DialogWindow* window)
{
    if (!window)
        return false;
    dialogHandle = CreateDialogParamA(window->GetInstance(), MAKEINTRESOURCEA(dialogId & 0xFFFF), window->GetHandle(),
                                      KRWin32DialogWindow::DialogProcedure, 0);
    if (!dialogHandle) {
        theTraceLog.Write("[KRWin32DialogSheet::OnCreate]ダイアログの作成に失敗した。リソースID=%d\n", dialogId);
        return false;
    }
    if (theMainWindow)
        theMainWindow->GetDialogHandles().Add(dialogHandle);
    if (!unitFit.Apply(window->GetInstance(), dialogId, dialogHandle, window->GetBaseUnits()))
        return false;
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i] && !items[i]->OnInitDialog(window, dialogHandle, nullptr))
            return false;
    }
    unitFit.FitFont(dialogHandle, window->GetBaseUnits());
    RECT client = {};
    GetClientRect(dialogHandle, &client);
    sheetSize = SIZE{client.right - client.left, client.bottom - client.top};
    return true;
}

void KRWin32DialogSheet::OnDestroy()
{
    KRWin32DeleteOwned(items, true);
    if (dialogHandle)
        KRWin32Window::RemoveDialogHandle(dialogHandle);
}

void KRWin32DialogSheet::Move(int x, int y, const SIZE* size)
{
    if (!size)
        return;
    if (dialogHandle)
        MoveWindow(dialogHandle, x, y, size->cx, size->cy, TRUE);
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i])
            items[i]->Layout(size, &sheetSize, nullptr, false);
    }
}

KRWin32DialogItem* KRWin32DialogSheet::FindItem(int controlId)
{
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i] && items[i]->HasId(controlId))
            return items[i];
    }
    return nullptr;
}

KRWin32DialogSheetWindowCreateInfo::KRWin32DialogSheetWindowCreateInfo() : KRWin32DialogWindowCreateInfo(0, false) {}

// Pages that no window took over are still the record's.
KRWin32DialogSheetWindowCreateInfo::~KRWin32DialogSheetWindowCreateInfo()
{
    KRWin32DeleteOwned(sheets, false);
}

KRWin32DialogSheetWindow::KRWin32DialogSheetWindow(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

// Pages are normally gone with PreDestroy; those of a window whose creation failed are released here.
KRWin32DialogSheetWindow::~KRWin32DialogSheetWindow()
{
    currentSheet = -1;
    KRWin32DeleteOwned(sheets, true);
}

// The dialog size is the largest page extent, width and height apart; a fixed frame's client area
// takes it and every page is stretched to it, so a smaller page's items follow their layout flags.
bool KRWin32DialogSheetWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    KRWin32DialogSheetWindowCreateInfo* sheetInfo = dynamic_cast<KRWin32DialogSheetWindowCreateInfo*>(info);
    if (!sheetInfo) {
        theTraceLog.Write("[KRWin32DialogSheetWindow::PostCreate]ウィンドウ生成情報が指定されていません。\n");
        return false;
    }
    JoinOwner(info);
    for (int i = 0; i < sheetInfo->sheets.GetCount(); i++) {
        KRWin32DialogSheet* sheet = sheetInfo->sheets[i];
        sheetInfo->sheets[i] = nullptr;
        if (!sheet)
            continue;
        sheets.Add(sheet);
        if (!sheet->OnCreate(this))
            return false;
        const SIZE size = sheet->GetSheetSize();
        if (size.cx > dialogWidth)
            dialogWidth = size.cx;
        if (size.cy > dialogHeight)
            dialogHeight = size.cy;
    }
    if (sheets.GetCount() == 0) {
        theTraceLog.Write("[KRWin32DialogSheetWindow::PostCreate]シートが1枚もない。\n");
        return false;
    }
    currentSheet = 0;
    resizable = sheetInfo->resizable;
    if (!resizable) {
        FitClientTo(dialogWidth, dialogHeight);
        const SIZE size = {dialogWidth, dialogHeight};
        for (int i = 0; i < sheets.GetCount(); i++) {
            if (sheets[i])
                sheets[i]->Move(0, 0, &size);
        }
    } else {
        // The frame's WM_SIZE of its creation came before the window had its object.
        LayoutItems();
    }
    ShowSheet(-1, true);
    return true;
}

// The window never joined the main window's dialog windows, so the dialog window's own clean-up
// is left out.
void KRWin32DialogSheetWindow::PreDestroy()
{
    KRWin32DeleteOwned(sheets, true);
    currentSheet = -1;
    KRWin32StandardWindow::PreDestroy();
}

KRWin32DialogSheet* KRWin32DialogSheetWindow::CurrentSheet()
{
    if (currentSheet < 0 || currentSheet >= sheets.GetCount())
        return nullptr;
    return sheets[currentSheet];
}

HWND KRWin32DialogSheetWindow::GetDialogHandle()
{
    KRWin32DialogSheet* sheet = CurrentSheet();
    return sheet ? sheet->GetDialogHandle() : nullptr;
}

KRArray<KRWin32DialogItem*>* KRWin32DialogSheetWindow::GetItems()
{
    KRWin32DialogSheet* sheet = CurrentSheet();
    return sheet ? &sheet->GetItems() : &items;
}

// Every page, shown or not, is fitted to the free client area so that switching shows it laid out.
void KRWin32DialogSheetWindow::LayoutItems()
{
    if (!handle || sheets.GetCount() == 0)
        return;
    // Docked bars are found as siblings of a page; before the first page is current any page serves.
    HWND reference = GetDialogHandle();
    for (int i = 0; !reference && i < sheets.GetCount(); i++)
        reference = sheets[i] ? sheets[i]->GetDialogHandle() : nullptr;
    GetClientRect(handle, &freeClientRect);
    if (reference)
        ExcludeDockedChildren(handle, reference, kDockFill);
    const SIZE size = {freeClientRect.right - freeClientRect.left, freeClientRect.bottom - freeClientRect.top};
    for (int i = 0; i < sheets.GetCount(); i++) {
        if (sheets[i])
            sheets[i]->Move(freeClientRect.left, freeClientRect.top, &size);
    }
}

KRWin32DialogItem* KRWin32DialogSheetWindow::FindSheetItem(int sheetId, int controlId)
{
    KRWin32DialogSheet* sheet = FindSheet(sheetId);
    return sheet ? sheet->FindItem(controlId) : nullptr;
}

KRWin32DialogSheet* KRWin32DialogSheetWindow::FindSheet(int sheetId)
{
    if (sheetId < 0)
        return CurrentSheet();
    for (int i = 0; i < sheets.GetCount(); i++) {
        if (sheets[i] && sheets[i]->GetDialogId() == sheetId)
            return sheets[i];
    }
    return nullptr;
}

// The page is shown before the others are hidden, so the frame never shows an empty client area.
KRWin32DialogSheet* KRWin32DialogSheetWindow::ShowSheet(int sheetId, bool focus)
{
    KRWin32DialogSheet* shown = FindSheet(sheetId);
    if (!shown || !shown->GetDialogHandle())
        return nullptr;
    ShowWindow(shown->GetDialogHandle(), SW_SHOW);
    for (int i = 0; i < sheets.GetCount(); i++) {
        KRWin32DialogSheet* sheet = sheets[i];
        if (!sheet)
            continue;
        if (sheet == shown)
            currentSheet = i;
        else if (sheet->GetDialogHandle())
            ShowWindow(sheet->GetDialogHandle(), SW_HIDE);
    }
    if (focus)
        SetFocus(shown->GetDialogHandle());
    return shown;
}
