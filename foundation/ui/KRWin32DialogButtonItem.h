#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/ui/KRWin32DialogItem.h"

// A check box; a click that changes its state sends notification 0 with value 1 the new state
// (1 set, 0 cleared).
class KRWin32DialogItemCheckBox : public KRWin32DialogItem {
public:
    // The control is subclassed when the focus is to be returned.
    explicit KRWin32DialogItemCheckBox(int controlId, bool checked = false, int focusReturnMode = kFocusStays,
                                       int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    bool GetCheck() const { return checked; }
    // Sets the state without a notification.
    void SetCheck(bool state);

protected:
    bool checked = false;
};

// One item over the automatic radio buttons with the consecutive ids firstId to lastId. A click
// sends notification 0 with value 1 the button's index from the first id, or -1 when the selected
// button was clicked again and unselecting is allowed.
class KRWin32DialogItemAutoRadioButton : public KRWin32DialogItem {
public:
    // A selection outside the buttons starts with none set (-1).
    KRWin32DialogItemAutoRadioButton(int firstId, int lastId, int selection = -1, bool allowUnselect = false,
                                     int focusReturnMode = kFocusStays, int layoutFlags = 0);

    bool HasId(int id) override;
    bool HasHandle(HWND hwnd) override;
    bool IsEnabled() override;
    void Enable(bool enable) override;
    void Show(bool show) override;
    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    // Checks the button of a valid index and clears the others, or clears the selected one; no
    // notification.
    void SetSelection(int index);
    int GetSelection() const { return selection; }
    int GetButtonCount() { return buttons.GetCount(); }

protected:
    int lastId;
    int selection = -1;
    bool allowUnselect = false;
    // Entry 0 is the group item itself, bound to the first id; the others are owned.
    KRArray<KRWin32DialogBaseItem*> buttons;
};

// A bitmap resource put on a control while the dialog lives; the control's previous image comes
// back when it is unloaded. Held by value, so it has no virtual destructor.
class KRWin32DialogItemImage {
public:
    explicit KRWin32DialogItemImage(int bitmapId = 0, int setImageMessage = BM_SETIMAGE)
        : bitmapId(bitmapId), setImageMessage(setImageMessage)
    {
    }

    // Loads the bitmap from the owner's module and, with a control, sets it; false when it cannot be loaded.
    virtual bool Load(KRWin32DialogWindow* owner, HWND control);
    virtual void Unload(HWND control);

    int bitmapId;
    HBITMAP bitmap = nullptr;
    int64_t previousImage = 0;
    int setImageMessage;
};

// A push button showing a bitmap; its clicks go to the dialog's own OnCommand.
class KRWin32DialogItemBitmapButton : public KRWin32DialogItem {
public:
    KRWin32DialogItemBitmapButton(int controlId, int bitmapId, int focusReturnMode = kFocusStays, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;

protected:
    KRWin32DialogItemImage image;
};

// A check box showing a bitmap.
class KRWin32DialogItemBitmapCheckBox : public KRWin32DialogItemCheckBox {
public:
    KRWin32DialogItemBitmapCheckBox(int controlId, int bitmapId, bool checked = false,
                                    int focusReturnMode = kFocusStays, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;

protected:
    KRWin32DialogItemImage image;
};

// A radio group whose buttons show bitmaps, one per button in id order. It gives the focus back to
// its frame after a click.
class KRWin32DialogItemBitmapAutoRadioButton : public KRWin32DialogItemAutoRadioButton {
public:
    // bitmapIds holds count bitmap resource ids or is null.
    KRWin32DialogItemBitmapAutoRadioButton(int firstId, int lastId, int count, const int* bitmapIds, int selection = -1,
                                           bool allowUnselect = false);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;

protected:
    KRArray<KRWin32DialogItemImage> images;
};
