#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/core/KRWideString.h"

class KRWin32DialogWindow;
class KRWin32Window;

// The program side of one control of a dialog, found by its control id: the binding to the
// control and, when asked for, a subclass that gives the keyboard focus back after a click.
class KRWin32DialogBaseItem {
public:
    // Where the focus goes after a left-button release on the control.
    enum FocusReturn { kFocusStays = 0, kFocusToFrame = 1, kFocusToMainWindow = 2 };

    // The control is subclassed when the focus is to be returned.
    explicit KRWin32DialogBaseItem(int controlId, int focusReturnMode = kFocusStays);
    virtual ~KRWin32DialogBaseItem() = default;
    KRWin32DialogBaseItem(const KRWin32DialogBaseItem&) = delete;
    KRWin32DialogBaseItem& operator=(const KRWin32DialogBaseItem&) = delete;

    virtual bool HasId(int id);
    virtual int GetId();
    virtual bool HasHandle(HWND hwnd);
    // The handle of the item's control with that id; an item of one control ignores the id.
    virtual HWND GetHandle(int controlId);
    virtual bool HasCapture();
    virtual bool IsEnabled();
    virtual void Enable(bool enable);
    virtual void Show(bool show);
    virtual KRString* GetText(KRString* out);
    virtual KRWideString* GetText(KRWideString* out);
    virtual void SetText(const char* text);
    virtual void SetText(const wchar_t* text);
    // Binds the item to its control in dialog; a null target routes notifications through the
    // owner's frame and its parents.
    virtual bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target);
    virtual bool PostInitDialog();
    // Kinds that keep a value read it again from the control.
    virtual void UpdateValue();
    // Hands the control its own procedure back; the owner deletes the item right after.
    virtual void OnDestroy();
    // The subclassed control's messages.
    virtual LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    KRWin32DialogWindow* GetOwner() const { return owner; }
    KRWin32Window* GetNotifyTarget() const { return notifyTarget; }
    HWND GetDialogHandle() const { return dialogHandle; }
    HWND GetControlHandle() const { return controlHandle; }
    int GetFocusReturnMode() const { return focusReturnMode; }
    bool IsSubclassed() const { return subclassed; }

    // The procedure every subclassed control (and a combo box's edit field) runs on.
    static LRESULT CALLBACK ControlProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The focus after a click or a closed drop-down list, by a FocusReturn mode.
    void ReturnFocus(int mode);

    int controlId;
    KRWin32DialogWindow* owner = nullptr;
    KRWin32Window* notifyTarget = nullptr;
    HWND dialogHandle = nullptr;
    HWND controlHandle = nullptr;
    int focusReturnMode = kFocusStays;
    bool subclassed = false;
    WNDPROC previousProc = nullptr;
};

// A dialog item with a layout rule for resizable dialogs and the one notification path to the
// application; the base of every item kind.
class KRWin32DialogItem : public KRWin32DialogBaseItem {
public:
    // Layout flags, combinable.
    static constexpr int kMoveRight = 0x01;
    static constexpr int kMoveDown = 0x02;
    static constexpr int kStretchWidth = 0x04;
    static constexpr int kStretchHeight = 0x08;
    static constexpr int kHold = 0x10;          // keep the current rectangle unless forced
    static constexpr int kStartDisabled = 0x20; // applied once when bound

    explicit KRWin32DialogItem(int controlId, int layoutFlags = 0, int focusReturnMode = kFocusStays);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;

    virtual bool IsNotifyEnabled();
    virtual void EnableNotify(bool enable);
    // Places the control for a dialog of newSize whose template size is referenceSize.
    virtual void Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force);
    virtual void OnEnterSizeMove();
    virtual void OnExitSizeMove();
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* draw);
    // code is the control's notification code; 0 means handled.
    virtual int64_t OnCommand(int id, int code, LPARAM lParam);
    virtual int64_t OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Reports a change to the application; true when someone took it (or notifying is off).
    bool Notify(int code, int64_t value1 = 0, int64_t value2 = 0, int64_t value3 = 0);

    int GetLayoutFlags() const { return layoutFlags; }
    void SetLayoutFlags(int flags) { layoutFlags = flags; }
    const RECT& GetTemplateRect() const { return templateRect; }
    const RECT& GetCurrentRect() const { return currentRect; }
    const POINT& GetClientOffset() const { return clientOffset; }

protected:
    void UpdateClientOffset();

    RECT templateRect = {};  // in the dialog's client coordinates, right after binding
    RECT currentRect = {};   // what Layout applied last
    POINT clientOffset = {}; // control's client origin minus the dialog's, on the screen
    int layoutFlags = 0;
    bool notifyEnabled = true;
};

// Deletes every entry of an owning list of items or sheet pages and empties it; with release each
// entry's OnDestroy runs first. Entries are cleared before they go, so a handler reached from
// OnDestroy never finds a deleted entry in the list.
template <class T>
void KRWin32DeleteOwned(KRArray<T*>& list, bool release)
{
    for (int i = 0; i < list.GetCount(); i++) {
        T* entry = list[i];
        if (!entry)
            continue;
        if (release)
            entry->OnDestroy();
        list[i] = nullptr;
        delete entry;
    }
    list.RemoveAll();
}
