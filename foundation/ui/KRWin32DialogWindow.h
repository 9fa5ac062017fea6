#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32DialogUnits.h"
#include "foundation/ui/KRWin32StandardWindow.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

class KRWin32DialogItem;

// A dialog window to create: the template, whether it runs modally, its items and its placement.
// The record owns the items until the window's PostCreate takes them over.
class KRWin32DialogWindowCreateInfo : public KRWin32WindowCreateInfo {
public:
    // Anchors: -1 no placement; 0 to 8 a 3 x 3 grid over the reference's client area, row by row.
    static constexpr int kNoAnchor = -1;
    static constexpr int kAnchorCentre = 4;
    static constexpr int kAnchorBottomRight = 8;

    // items holds count item pointers (null entries allowed) or is null.
    KRWin32DialogWindowCreateInfo(int dialogId, bool modal, int count = 0, KRWin32DialogItem* const* items = nullptr);
    ~KRWin32DialogWindowCreateInfo() override;

    int dialogId; // template resource id (its low 16 bits)
    bool modal;
    KRArray<KRWin32DialogItem*> items;
    bool resizable = false;
    bool focusFirstControl; // the frame's focus goes to the dialog's first tab stop; default: modal
    int anchor = kNoAnchor;
    HWND anchorReference = nullptr; // null: the parent object's window, else the parent handle
    // Set: the template is laid out at these base units (pixels of 4 x 8 dialog units) whatever
    // font the machine gives its face, so the window's size does not follow the fonts.
    SIZE baseUnits = {0, 0};
};

// The frame of every dialog and tool window: a top-level window holding one child dialog made
// from a template, and the items bound to its controls, which it owns. It routes the dialog's
// messages to the items, lays them out again when a resizable frame changes size, and runs either
// modally (the caller waits in the main window's nested loop for the result code) or modelessly.
class KRWin32DialogWindow : public KRWin32StandardWindow {
public:
    // Result codes of a modal run; a dialog closed from its title bar keeps the code it had (0).
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit KRWin32DialogWindow(HINSTANCE instance);
    ~KRWin32DialogWindow() override;

    bool IsModal() override;
    void RefreshSize() override;
    LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEnterSizeMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnExitSizeMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDrawItem(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool PreClose() override;
    void PreDestroy() override;

    HWND GetDialogHandle() override;
    virtual void EnableItems(bool enable);
    virtual void ToggleItemsEnabled();
    // The items the routing works on (a sheet window's current page's).
    virtual KRArray<KRWin32DialogItem*>* GetItems();
    virtual KRWin32DialogItem* FindItemByHandle(HWND hwnd);
    virtual KRWin32DialogItem* FindItem(int controlId);
    // The item of the control as its own class; null when there is none or it is of another class.
    template <class Item>
    Item* FindItemAs(int controlId)
    {
        return dynamic_cast<Item*>(FindItem(controlId));
    }
    virtual int FindItemIndex(int controlId);
    virtual KRWin32DialogItem* GetItemAt(int index);
    // Enter and Escape act on the default and cancel buttons of modal dialogs only; from a modeless
    // tool window they reach the main window's accelerators.
    bool UseDialogKeys(int virtualKey) override;
    virtual int64_t OnItemMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    // The child dialog's messages; the result is what the dialog procedure answers.
    virtual int DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnInitDialog(HWND dialog, WPARAM wParam, LPARAM lParam);
    virtual void OnDialogSetFocus(HWND losingFocus);
    virtual void LayoutItem(KRWin32DialogItem* item);
    virtual void LayoutItems();

    // The dialog procedure of every dialog and sheet page: the frame is the dialog's parent window.
    static INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    // The code a modal run returns; a dialog sets it before it destroys itself.
    void SetResultCode(int code) { resultCode = code; }
    int GetResultCode() const { return resultCode; }
    bool IsResizable() const { return resizable; }
    SIZE GetDialogSize() const { return SIZE{dialogWidth, dialogHeight}; }
    SIZE GetBaseUnits() const { return baseUnits; }

protected:
    // Sends the mouse message to the item that holds the capture; FALSE when none does.
    int RouteCapturedMouse(UINT message, WPARAM wParam, LPARAM lParam);
    // Resizes the frame, keeping its position, to a client area of that size.
    void FitClientTo(int width, int height);
    // Leaves the main window's dialog windows, whose loop routes messages to the listed dialogs.
    void LeaveMainWindow();
    // Enables the parent again when this dialog disabled it, once.
    void EnableParentAgain();
    // The result of a handled message for the frame: an MDI child's default procedure still runs.
    LRESULT HandledResult() const;

    HWND dialogHandle = nullptr;
    KRArray<KRWin32DialogItem*> items; // owned: deleted in PreDestroy
    bool resizable = false;
    bool focusFirstControl = false;
    int dialogWidth = 0; // the child dialog's client size right after creation: the layout reference
    int dialogHeight = 0;
    bool modal = false;
    bool parentWasEnabled = false; // a modal run disabled the parent and enables it again
    int resultCode = 0;
    bool refreshing = false; // only while RefreshSize runs
    SIZE baseUnits = {0, 0}; // the create info's; zero: the template's font decides
    KRWin32DialogUnitFit unitFit; // owns the font the fitted controls may take
};
