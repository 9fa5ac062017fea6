#include "foundation/ui/KRWin32DialogTextItem.h"

KRWin32DialogItemStaticText::KRWin32DialogItemStaticText(int controlId, const char* text, bool linkStyle,
                                                         int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), linkStyle(linkStyle), text(text)
{
}

// A link is drawn underlined and needs SS_NOTIFY to report clicks; the style is added even when
// the control has no font to copy.
bool KRWin32DialogItemStaticText::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (text.GetBuffer())
        SetWindowTextA(controlHandle, text.Terminate().GetData());
    if (!linkStyle)
        return true;
    previousFont = reinterpret_cast<HFONT>(SendMessageW(controlHandle, WM_GETFONT, 0, 0));
    LOGFONTW font = {};
    if (previousFont && GetObjectW(previousFont, sizeof(font), &font) == sizeof(font)) {
        font.lfUnderline = TRUE;
        createdFont = CreateFontIndirectW(&font);
        if (createdFont)
            SendMessageW(controlHandle, WM_SETFONT, reinterpret_cast<WPARAM>(createdFont), TRUE);
    }
    SetWindowLongPtrW(controlHandle, GWL_STYLE, GetWindowLongPtrW(controlHandle, GWL_STYLE) | SS_NOTIFY);
    return true;
}

// The control must not keep a font that is about to be deleted.
void KRWin32DialogItemStaticText::OnDestroy()
{
    if (createdFont) {
        if (controlHandle)
            SendMessageW(controlHandle, WM_SETFONT, reinterpret_cast<WPARAM>(previousFont), FALSE);
        DeleteObject(createdFont);
        createdFont = nullptr;
    }
    previousFont = nullptr;
    KRWin32DialogItem::OnDestroy();
}

int64_t KRWin32DialogItemStaticText::OnCommand(int, int code, LPARAM)
{
    if (code == STN_CLICKED)
        Notify(0);
    return 1;
}

KRWin32DialogItemEditBox::KRWin32DialogItemEditBox(int controlId, const char* text, int minLength, int maxLength,
                                                   bool selectAllOnSet, int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), text(text), minLength(minLength), maxLength(maxLength),
      selectAllOnSet(selectAllOnSet)
{
}

KRString* KRWin32DialogItemEditBox::GetText(KRString* out)
{
    return GetText(out, false);
}

// The control's text becomes the stored text; without control the stored text is the answer.
KRString* KRWin32DialogItemEditBox::GetText(KRString* out, bool validate)
{
    if (!controlHandle) {
        if (out)
            *out = text;
        return out;
    }
    KRWin32DialogItem::GetText(&text);
    if (!out)
        return nullptr;
    if (validate && !InRange(text.GetLength()))
        *out = KRString();
    else if (validate && !text.GetBuffer())
        *out = KRString(""); // accepted but empty: a caller tells it from a refused text by the buffer
    else
        *out = text;
    return out;
}

bool KRWin32DialogItemEditBox::InRange(int length) const
{
    if (minLength >= 0 && length < minLength)
        return false;
    if (maxLength >= 0 && length > maxLength)
        return false;
    return true;
}

void KRWin32DialogItemEditBox::SetText(const char* text)
{
    SetText(text, false);
}

// Null counts as an empty text.
void KRWin32DialogItemEditBox::SetText(const char* text, bool selectAll)
{
    this->text.Assign(text ? text : "");
    if (!controlHandle)
        return;
    SetWindowTextA(controlHandle, this->text.Terminate().GetData());
    // Edit positions count characters, not code page 932 bytes.
    if (selectAll)
        SendMessageW(controlHandle, EM_SETSEL, 0, GetWindowTextLengthW(controlHandle));
}

bool KRWin32DialogItemEditBox::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    KRString initial = text;
    SetText(initial.Terminate().GetData(), selectAllOnSet);
    return true;
}

void KRWin32DialogItemEditBox::UpdateValue()
{
    KRString ignored;
    GetText(&ignored, true);
}

// Only this control's EN_CHANGE notifies; 0 means handled.
int64_t KRWin32DialogItemEditBox::OnCommand(int id, int code, LPARAM)
{
    if (code != EN_CHANGE || id != controlId)
        return 1;
    Notify(0);
    return 0;
}

int KRWin32DialogItemEditBox::GetLength()
{
    return controlHandle ? GetWindowTextLengthA(controlHandle) : -1;
}

int KRWin32DialogItemEditBox::GetMinLength()
{
    return minLength;
}

void KRWin32DialogItemEditBox::SetMinLength(int length)
{
    minLength = length;
}

int KRWin32DialogItemEditBox::GetMaxLength()
{
    return maxLength;
}

void KRWin32DialogItemEditBox::SetMaxLength(int length)
{
    maxLength = length;
}

void KRWin32DialogItemEditBox::Clear()
{
    SetText(nullptr, false);
}

// Not undoable: the replacement is the program's, not the user's.
void KRWin32DialogItemEditBox::ReplaceSelection(const char* text)
{
    if (controlHandle)
        SendMessageA(controlHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text ? text : ""));
}

void KRWin32DialogItemEditBox::SetSelection(int start, int end)
{
    if (controlHandle)
        SendMessageW(controlHandle, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void KRWin32DialogItemEditBox::SelectEnd()
{
    if (!controlHandle)
        return;
    const int length = GetWindowTextLengthW(controlHandle);
    SendMessageW(controlHandle, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
}
