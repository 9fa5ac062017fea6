/*
 * Fills and reads a dialog's list box and combo box by sending them window messages. Initial
 * strings wait in the item until OnInitDialog has bound it to its control, are sent over, and are
 * then dropped, so later changes work on the control's own entries. The selection and the combo's
 * text are kept as copies, refreshed from the control on request or when it reports a change.
 * Notification codes reach OnCommand, which turns them into the numbers passed to Notify. A
 * combo's edit field also carries a raw pointer to its item, so OnDestroy has to run before the
 * item is deleted.
 */
#include "foundation/ui/KRWin32DialogListItem.h"

#include <cstring>

#include "foundation/core/KRWideString.h"

// Appends to list without clearing it. A null array or a count of zero or less adds nothing, and a
// null entry still takes its place, so entry i of a list that began empty is strings[i].
void KRWin32CopyStrings(KRArray<KRString>& list, int count, const char* const* strings)
{
    for (int i = 0; strings && i < count; i++)
        list.Add(KRString(strings[i] ? strings[i] : ""));
}

namespace {

// Zero-terminated program text for a control message.
const char* Terminated(KRString& text)
{
    // The pointer leads into the string's own data, so it must be used before text changes or goes
    // away.
    return text.Terminate().GetData();
}

// The number of bytes of text that fit into limit bytes without splitting a double-byte character.
int CutAtCharacter(const char* text, int length, int limit)
{
    int i = 0;
    while (i < length) {
        // A lead byte that ends the text counts as one byte, which keeps i from passing length.
        const int step =
            IsDBCSLeadByteEx(KRWideString::kCodePage, static_cast<BYTE>(text[i])) && i + 1 < length ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

} // namespace

KRWin32DialogItemListBox::KRWin32DialogItemListBox(int controlId, int count, const char* const* strings, int selection,
                                                   int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), selection(selection)
{
    KRWin32CopyStrings(initialStrings, count, strings);
}

KRWin32DialogItemListBox::KRWin32DialogItemListBox(int controlId, const KRArray<KRString>* strings, int selection,
                                                   int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), selection(selection)
{
    if (strings)
        initialStrings.Copy(*strings);
}

bool KRWin32DialogItemListBox::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // Text goes through the A call, so the system takes it as ANSI text; messages that carry just
    // numbers use the W call.
    for (int i = 0; i < initialStrings.GetCount(); i++)
        SendMessageA(controlHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Terminated(initialStrings[i])));
    // The index is checked against what the control really holds. In a sorted list box it counts
    // positions after sorting, not the order of initialStrings. LB_SETCURSEL sends no
    // LBN_SELCHANGE, so the initial selection is not notified.
    const int count = static_cast<int>(SendMessageW(controlHandle, LB_GETCOUNT, 0, 0));
    if (selection >= 0 && selection < count)
        SendMessageW(controlHandle, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    initialStrings.RemoveAll();
    return true;
}

void KRWin32DialogItemListBox::UpdateValue()
{
    // LB_GETCURSEL answers LB_ERR (-1) when nothing is selected, the same value the constructor
    // uses for no selection.
    if (controlHandle)
        selection = static_cast<int>(SendMessageW(controlHandle, LB_GETCURSEL, 0, 0));
}

// LBN_SELCHANGE is handled (0); other codes are left to the dialog (1).
int64_t KRWin32DialogItemListBox::OnCommand(int, int code, LPARAM)
{
    if (code != LBN_SELCHANGE)
        return 1;
    // Read before notifying, so that a receiver calling GetSelection already gets the new index.
    UpdateValue();
    Notify(0, selection);
    return 0;
}

// The base gets the id alone, so its focus mode for clicks stays kFocusStays; closeUpFocusMode is
// applied at CBN_CLOSEUP instead.
KRWin32DialogItemComboBox::KRWin32DialogItemComboBox(int controlId, int count, const char* const* strings,
                                                     int selection, int closeUpFocusMode)
    : KRWin32DialogItem(controlId), selection(selection), closeUpFocusMode(closeUpFocusMode)
{
    KRWin32CopyStrings(initialStrings, count, strings);
}

KRWin32DialogItemComboBox::KRWin32DialogItemComboBox(int controlId, const KRArray<KRString>* strings, int selection,
                                                     int closeUpFocusMode)
    : KRWin32DialogItem(controlId), selection(selection), closeUpFocusMode(closeUpFocusMode)
{
    if (strings)
        initialStrings.Copy(*strings);
}

// A drop-down combo's edit field is its child under the client point (4, 4); it is subclassed so
// that Enter typed into it becomes notification 1 instead of going on to the dialog.
bool KRWin32DialogItemComboBox::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // ChildWindowFromPoint answers the combo itself when no child lies at the point, hence the
    // comparison with controlHandle.
    HWND edit = ChildWindowFromPoint(controlHandle, POINT{4, 4});
    if (edit && edit != controlHandle) {
        editHandle = edit;
        // The item pointer is stored before the procedure is swapped, so a message arriving at
        // ControlProcedure finds it in place.
        SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        editPreviousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure)));
    }
    for (int i = 0; i < initialStrings.GetCount(); i++)
        AddString(Terminated(initialStrings[i]), -1);
    if (selection >= 0 && selection < GetCount())
        SetSelection(selection);
    initialStrings.RemoveAll();
    return true;
}

void KRWin32DialogItemComboBox::UpdateValue()
{
    // Both getters are called for their side effect: they store the control's text and index in
    // the item.
    KRString ignored;
    GetText(&ignored);
    GetSelection();
}

void KRWin32DialogItemComboBox::OnDestroy()
{
    if (editHandle) {
        // The old procedure goes back only while ControlProcedure is still the installed one;
        // otherwise a subclass put on top later would be cut out of the chain.
        if (editPreviousProc &&
            GetWindowLongPtrW(editHandle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ControlProcedure))
            SetWindowLongPtrW(editHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editPreviousProc));
        if (GetWindowLongPtrW(editHandle, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
            SetWindowLongPtrW(editHandle, GWLP_USERDATA, 0);
        editHandle = nullptr;
        editPreviousProc = nullptr;
    }
    KRWin32DialogItem::OnDestroy();
}

// Enter in the edit field is taken whole: the key-down notifies, the key-up and the character
// are swallowed so that the field neither beeps nor presses a default button.
LRESULT KRWin32DialogItemComboBox::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!editHandle || hwnd != editHandle)
        return KRWin32DialogItem::WndProc(hwnd, message, wParam, lParam);
    // wParam is a key code in WM_KEYDOWN and WM_KEYUP but a character in WM_CHAR. VK_RETURN equals
    // the carriage return (13), so one test serves all three; other messages that happen to carry
    // 13 go on to the field's own procedure.
    if (wParam == VK_RETURN) {
        if (message == WM_KEYDOWN) {
            Notify(1);
            return 0;
        }
        if (message == WM_KEYUP || message == WM_CHAR)
            return 0;
    }
    return editPreviousProc ? CallWindowProcW(editPreviousProc, hwnd, message, wParam, lParam)
                            : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The four codes below are handled (0); others are left to the dialog (1).
int64_t KRWin32DialogItemComboBox::OnCommand(int, int code, LPARAM)
{
    switch (code) {
    case CBN_SELCHANGE:
        // GetSelection asks the control, so the stored index is refreshed before the notification
        // goes out. The result of Notify does not matter here: the code counts as handled either
        // way.
        Notify(0, GetSelection());
        return 0;
    case CBN_EDITCHANGE:
        Notify(2);
        return 0;
    case CBN_DROPDOWN:
        Notify(3);
        return 0;
    case CBN_CLOSEUP:
        ReturnFocus(closeUpFocusMode);
        return 0;
    default:
        return 1;
    }
}

void KRWin32DialogItemComboBox::ResetContent()
{
    if (controlHandle)
        SendMessageW(controlHandle, CB_RESETCONTENT, 0, 0);
}

// Half a double-byte character would turn the terminator into its second byte.
char* KRWin32DialogItemComboBox::GetText(char* buffer, int size)
{
    if (!buffer || size < 1)
        return buffer;
    KRString current;
    GetText(&current);
    // One byte is kept for the terminator. With size 4 and a text of one single-byte and two
    // double-byte characters (5 bytes), the limit is 3: the steps reach 1, then 3, and the next
    // would reach 5, so 3 bytes are copied and buffer[3] is the terminator.
    const int n = CutAtCharacter(current.GetData(), current.GetLength(), size - 1);
    if (n > 0)
        std::memcpy(buffer, current.GetData(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return buffer;
}

// The control's text becomes the stored text; the answer is a copy of it. (GetWindowTextA of a
// window of this process is WM_GETTEXTLENGTH and WM_GETTEXT.)
KRString* KRWin32DialogItemComboBox::GetText(KRString* out)
{
    // Without a control the text stored last is answered.
    if (controlHandle)
        KRWin32DialogItem::GetText(&text);
    if (out)
        *out = text;
    return out;
}

void KRWin32DialogItemComboBox::SetText(const char* text)
{
    this->text.Assign(text ? text : "");
    if (controlHandle)
        SendMessageA(controlHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Terminated(this->text)));
}

int KRWin32DialogItemComboBox::GetCount()
{
    return controlHandle ? static_cast<int>(SendMessageW(controlHandle, CB_GETCOUNT, 0, 0)) : 0;
}

int KRWin32DialogItemComboBox::GetSelection()
{
    if (controlHandle)
        selection = static_cast<int>(SendMessageW(controlHandle, CB_GETCURSEL, 0, 0));
    return selection;
}

void KRWin32DialogItemComboBox::SetSelection(int index)
{
    if (!controlHandle)
        return;
    // An index of -1 clears the selection. The control sends no CBN_SELCHANGE for this message, so
    // a selection made from code is not notified.
    SendMessageW(controlHandle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    selection = index;
}

KRString* KRWin32DialogItemComboBox::GetItemText(KRString* out, int index)
{
    if (!out)
        return nullptr;
    out->Empty();
    if (!controlHandle)
        return out;
    const int length = static_cast<int>(SendMessageA(controlHandle, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length <= 0)
        return out;
    out->Resize(length);
    const int got = static_cast<int>(SendMessageA(controlHandle, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                  reinterpret_cast<LPARAM>(out->GetData())));
    // The length asked first may be larger than the text copied when ANSI and Unicode meet, so the
    // string is cut to the count returned, or to nothing on CB_ERR.
    out->Resize(got > 0 ? got : 0, 0, true);
    return out;
}

// CB_GETLBTEXT has no size argument: the length is asked first, so a short buffer is never written.
int KRWin32DialogItemComboBox::GetItemText(int index, char* buffer, int size)
{
    if (!controlHandle)
        return 0;
    const int length = static_cast<int>(SendMessageA(controlHandle, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length < 0)
        return 0;
    // A 5-byte text needs size 6: size 5 or a null buffer answers -5, size 6 copies and answers 5.
    // An empty entry that fits answers 0, just like a missing index.
    if (!buffer || size < length + 1)
        return -length;
    const int got = static_cast<int>(
        SendMessageA(controlHandle, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    return got > 0 ? got : 0;
}

int KRWin32DialogItemComboBox::AddString(const char* text, int index)
{
    if (!controlHandle)
        return CB_ERR;
    const LPARAM value = reinterpret_cast<LPARAM>(text ? text : "");
    // CB_ADDSTRING respects the sort order of a sorted combo box, while CB_INSERTSTRING puts the
    // text exactly at index.
    if (index < 0)
        return static_cast<int>(SendMessageA(controlHandle, CB_ADDSTRING, 0, value));
    return static_cast<int>(SendMessageA(controlHandle, CB_INSERTSTRING, static_cast<WPARAM>(index), value));
}

// From the last one down, so the indices still to delete do not shift.
void KRWin32DialogItemComboBox::DeleteStrings(int index, int count)
{
    if (!controlHandle)
        return;
    // Index 2 and count 3 delete 4, 3 and 2; a count of zero or less deletes nothing.
    for (int i = index + count - 1; i >= index; i--)
        SendMessageW(controlHandle, CB_DELETESTRING, static_cast<WPARAM>(i), 0);
}

void KRWin32DialogItemComboBox::ReplaceString(int index, const char* text)
{
    if (!controlHandle)
        return;
    // CB_DELETESTRING answers the number of entries left, which may be 0, so success is tested
    // against CB_ERR. When index does not exist, nothing is inserted.
    if (SendMessageW(controlHandle, CB_DELETESTRING, static_cast<WPARAM>(index), 0) != CB_ERR)
        SendMessageA(controlHandle, CB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text ? text : ""));
}

int KRWin32DialogItemComboBox::FindString(const char* text, int start)
{
    if (!controlHandle)
        return -1;
    // The search ignores case and wraps: start 2 looks from entry 3 to the end, then from the top
    // through entry 2, and -1 searches the whole list from the top. CB_ERR is -1, the same answer
    // as without a control.
    return static_cast<int>(SendMessageA(controlHandle, CB_FINDSTRING, static_cast<WPARAM>(start),
                                         reinterpret_cast<LPARAM>(text ? text : "")));
}
