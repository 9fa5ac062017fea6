#pragma once

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class KRWin32DialogItem;

// One page of a sheet window: a child dialog from its own template, whose id is the page's id,
// with the items bound to its controls, which it owns.
class KRWin32DialogSheet {
public:
    // items holds count item pointers (null entries allowed) or is null.
    KRWin32DialogSheet(int dialogId, int count = 0, KRWin32DialogItem* const* items = nullptr);
    virtual ~KRWin32DialogSheet();
    KRWin32DialogSheet(const KRWin32DialogSheet&) = delete;
    KRWin32DialogSheet& operator=(const KRWin32DialogSheet&) = delete;

    // Creates the page's dialog inside the window's frame and binds the items.
    virtual bool OnCreate(KRWin32DialogWindow* window);
    // Releases the items and leaves the main window's dialog handles.
    virtual void OnDestroy();
    // Places the page's dialog and lays its items out against the page's own template size.
    virtual void Move(int x, int y, const SIZE* size);
    virtual KRWin32DialogItem* FindItem(int controlId);

    int GetDialogId() const { return dialogId; }
    HWND GetDialogHandle() const { return dialogHandle; }
    KRArray<KRWin32DialogItem*>& GetItems() { return items; }
    SIZE GetSheetSize() const { return sheetSize; }

protected:
    int dialogId;
    HWND dialogHandle = nullptr;
    KRArray<KRWin32DialogItem*> items;
    SIZE sheetSize = {}; // the page dialog's client size after creation: its layout reference
    KRWin32DialogUnitFit unitFit; // at the window's base units
};

// A sheet window to create: its pages, owned by the record until the window takes them over. The
// dialog id, modal flag, anchor and items of the dialog record are not used.
class KRWin32DialogSheetWindowCreateInfo : public KRWin32DialogWindowCreateInfo {
public:
    KRWin32DialogSheetWindowCreateInfo();
    ~KRWin32DialogSheetWindowCreateInfo() override;

    KRArray<KRWin32DialogSheet*> sheets;
};

// A dialog window whose client area shows one of several pages, switched by page id. It creates
// no dialog of its own and does not join the main window's dialog windows, so Enter and Escape
// typed into it reach the accelerators; it neither anchors itself nor disables a parent.
class KRWin32DialogSheetWindow : public KRWin32DialogWindow {
public:
    explicit KRWin32DialogSheetWindow(HINSTANCE instance);
    ~KRWin32DialogSheetWindow() override;

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    HWND GetDialogHandle() override;
    KRArray<KRWin32DialogItem*>* GetItems() override;
    void LayoutItems() override;

    virtual KRWin32DialogItem* FindSheetItem(int sheetId, int controlId);
    // A negative id means the current page.
    virtual KRWin32DialogSheet* FindSheet(int sheetId);
    // Shows that page and hides the others; null and nothing changed when there is no such page.
    virtual KRWin32DialogSheet* ShowSheet(int sheetId, bool focus);

    int GetCurrentSheet() const { return currentSheet; }
    KRArray<KRWin32DialogSheet*>& GetSheets() { return sheets; }

protected:
    KRWin32DialogSheet* CurrentSheet();

    int currentSheet = -1;
    KRArray<KRWin32DialogSheet*> sheets; // owned
};
