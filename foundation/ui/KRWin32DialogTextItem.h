#pragma once

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogItem.h"

// A static text; in link style it is underlined and reports clicks (notification 0).
class KRWin32DialogItemStaticText : public KRWin32DialogItem {
public:
    // A null text keeps the template's text.
    explicit KRWin32DialogItemStaticText(int controlId, const char* text = nullptr, bool linkStyle = false,
                                         int layoutFlags = 0);

    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void OnDestroy() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    bool IsLinkStyle() const { return linkStyle; }

protected:
    bool linkStyle = false;
    KRString text;               // without buffer: keep the template's text
    HFONT createdFont = nullptr; // the underlined copy of the control's font
    HFONT previousFont = nullptr;
};

// An edit field with an optional length range that GetText can enforce. Every change of the text
// sends notification 0.
class KRWin32DialogItemEditBox : public KRWin32DialogItem {
public:
    // Minimum and maximum lengths in bytes; -1 means none.
    explicit KRWin32DialogItemEditBox(int controlId, const char* text = nullptr, int minLength = -1, int maxLength = -1,
                                      bool selectAllOnSet = false, int layoutFlags = 0);

    using KRWin32DialogItem::GetText;
    using KRWin32DialogItem::SetText;
    KRString* GetText(KRString* out) override;
    // With validate, a text outside the length range reads as an empty string without buffer, and an
    // empty text within it as an empty string with one.
    virtual KRString* GetText(KRString* out, bool validate);
    void SetText(const char* text) override;
    virtual void SetText(const char* text, bool selectAll);
    bool OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target) override;
    void UpdateValue() override;
    int64_t OnCommand(int id, int code, LPARAM lParam) override;

    // The text length in bytes; -1 without control.
    virtual int GetLength();
    virtual int GetMinLength();
    virtual void SetMinLength(int length);
    virtual int GetMaxLength();
    virtual void SetMaxLength(int length);
    virtual void Clear();
    virtual void ReplaceSelection(const char* text);
    virtual void SetSelection(int start, int end);
    virtual void SelectEnd();

protected:
    bool InRange(int length) const;

    KRString text;
    int minLength = -1;
    int maxLength = -1;
    bool selectAllOnSet = false;
};
