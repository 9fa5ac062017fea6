#pragma once

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogItem.h"

// A list box filled with its initial strings when bound; a change of selection sends
// notification 0 with the new index.
class KRWin32DialogItemListBox : public KRWin32DialogItem {
public:
    // strings holds count C strings or is null; -1 selects nothing.
    KRWin32DialogItemListBox(int controlId, int count, const char* const* strings, int selection = -1,
                             int layoutFlags = 0);
    KRWin32DialogItemListBox(int controlId, const KRArray<KRString>* strings, int selection = -1, int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    // The selection as last read from the control (UpdateValue, a change notification).
    int GetSelection() const { return selection; }

protected:
    KRArray<KRString> initialStrings; // emptied once they are in the control
    int selection = -1;
};

// A combo box. Its notifications: 0 selection changed (value 1 the index), 1 Enter pressed in its
// edit field, 2 edit text changed, 3 list about to drop down.
class KRWin32DialogItemComboBox : public KRWin32DialogItem {
public:
    // strings holds count C strings or is null; closeUpFocusMode is a FocusReturn mode applied when
    // the drop-down list closes.
    KRWin32DialogItemComboBox(int controlId, int count, const char* const* strings, int selection = -1,
                              int closeUpFocusMode = kFocusStays);
    KRWin32DialogItemComboBox(int controlId, const KRArray<KRString>* strings, int selection = -1,
                              int closeUpFocusMode = kFocusStays);

    using KRWin32DialogItem::GetText;
    using KRWin32DialogItem::SetText;
    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    void OnDestroy() override;
    LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    virtual void ResetContent();
    // Copies the current text into buffer, cut to size - 1 bytes (never inside a double-byte
    // character) and zero-terminated; returns buffer.
    virtual char* GetText(char* buffer, int size);
    KRString* GetText(KRString* out) override;
    void SetText(const char* text) override;
    virtual int GetCount();
    virtual int GetSelection();
    virtual void SetSelection(int index);
    // Empty when the index does not exist.
    virtual KRString* GetItemText(KRString* out, int index);
    // The length copied; 0 when the index does not exist; minus the length, with nothing copied,
    // when the text and its terminator do not fit into size bytes.
    virtual int GetItemText(int index, char* buffer, int size);
    // A negative index appends; returns the new entry's index (CB_ERR or CB_ERRSPACE on failure).
    virtual int AddString(const char* text, int index);
    // Deletes count strings from index on, the last one first.
    virtual void DeleteStrings(int index, int count);
    virtual void ReplaceString(int index, const char* text);
    // The first entry after start that begins with text; -1 when none or without control.
    virtual int FindString(const char* text, int start);

    HWND GetEditHandle() const { return editHandle; }

protected:
    KRArray<KRString> initialStrings; // emptied once they are in the control
    int selection = -1;
    KRString text;
    HWND editHandle = nullptr; // the edit field of a drop-down combo; null for a drop-down list
    WNDPROC editPreviousProc = nullptr;
    int closeUpFocusMode = kFocusStays;
};

// Fills list from count C strings (null entries become empty strings).
void KRWin32CopyStrings(KRArray<KRString>& list, int count, const char* const* strings);
