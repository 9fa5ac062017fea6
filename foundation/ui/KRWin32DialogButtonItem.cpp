/*
 * Binds dialog buttons to objects that remember their state: check boxes, groups of radio buttons
 * handled as one item, and variants of these and of plain buttons that show a bitmap. OnInitDialog
 * attaches the control and pushes the stored state or image to it; clicks then arrive in
 * OnCommand, which updates the stored state before calling Notify. A radio group spans a range of
 * consecutive ids and works with indexes from 0, or -1 for no selection. OnDestroy undoes the
 * binding, images first, because putting an old image back needs the control handles.
 */
#include "foundation/ui/KRWin32DialogButtonItem.h"

#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32DialogWindow.h"

KRWin32DialogItemCheckBox::KRWin32DialogItemCheckBox(int controlId, bool checked, int focusReturnMode, int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags, focusReturnMode), checked(checked)
{
}

bool KRWin32DialogItemCheckBox::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // Applies the state held so far, whether it came from the constructor or from a SetCheck made
    // before the control existed.
    SendMessageW(controlHandle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

// May be called before OnInitDialog, which then applies the stored value. It never calls Notify,
// and since BM_SETCHECK raises no BN_CLICKED, OnCommand does not run either.
void KRWin32DialogItemCheckBox::SetCheck(bool state)
{
    checked = state;
    if (controlHandle)
        SendMessageW(controlHandle, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Only a click that changes the state notifies.
int64_t KRWin32DialogItemCheckBox::OnCommand(int, int code, LPARAM)
{
    if (code != BN_CLICKED || !controlHandle)
        return 1;
    // The control is asked for its state after the click; BST_INDETERMINATE counts as unchecked.
    const bool state = SendMessageW(controlHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (state != checked) {
        checked = state;
        Notify(0, state ? 1 : 0);
    }
    return 1;
}

// Both ids belong to the group, so firstId 100 and lastId 103 make four buttons with the indexes 0
// to 3. The selection is such an index, not a control id.
KRWin32DialogItemAutoRadioButton::KRWin32DialogItemAutoRadioButton(int firstId, int lastId, int selection,
                                                                   bool allowUnselect, int focusReturnMode,
                                                                   int layoutFlags)
    : KRWin32DialogItem(firstId, layoutFlags, focusReturnMode), lastId(lastId), selection(selection),
      allowUnselect(allowUnselect)
{
}

// Claims the whole id range, so that one item answers for every button and OnCommand can work out
// which one was clicked.
bool KRWin32DialogItemAutoRadioButton::HasId(int id)
{
    return id >= controlId && id <= lastId;
}

bool KRWin32DialogItemAutoRadioButton::HasHandle(HWND hwnd)
{
    if (KRWin32DialogItem::HasHandle(hwnd))
        return true;
    // Starts at 1 because entry 0 is this object, whose own control was tested above; starting at
    // 0 would call this method again without end.
    for (int i = 1; i < buttons.GetCount(); i++) {
        if (buttons[i] && buttons[i]->HasHandle(hwnd))
            return true;
    }
    return false;
}

// One enabled button is enough for the group to count as enabled.
bool KRWin32DialogItemAutoRadioButton::IsEnabled()
{
    if (KRWin32DialogItem::IsEnabled())
        return true;
    for (int i = 1; i < buttons.GetCount(); i++) {
        if (buttons[i] && buttons[i]->IsEnabled())
            return true;
    }
    return false;
}

void KRWin32DialogItemAutoRadioButton::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    for (int i = 1; i < buttons.GetCount(); i++) {
        if (buttons[i])
            buttons[i]->Enable(enable);
    }
}

void KRWin32DialogItemAutoRadioButton::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    for (int i = 1; i < buttons.GetCount(); i++) {
        if (buttons[i])
            buttons[i]->Show(show);
    }
}

// Every button after the first is bound by a plain item of its own with the group's focus-return
// mode; the buttons must be automatic radio buttons, whose checks the system moves on a click.
bool KRWin32DialogItemAutoRadioButton::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // The group itself stands at index 0 for the first button, so an index into the list equals id
    // - controlId. Loops that call the same method on the entries, or delete them, must therefore
    // skip entry 0.
    buttons.Add(this);
    for (int id = controlId + 1; id <= lastId; id++) {
        KRWin32DialogBaseItem* button = new KRWin32DialogBaseItem(id, focusReturnMode);
        // A button that fails here is not in the list yet, so it is deleted on the spot; those
        // added earlier stay listed for OnDestroy to release.
        if (!button->OnInitDialog(owner, dialog, target)) {
            delete button;
            return false;
        }
        if ((GetWindowLongPtrW(button->GetControlHandle(), GWL_STYLE) & BS_AUTORADIOBUTTON) != BS_AUTORADIOBUTTON) {
            theTraceLog.Write(
                "[KRWin32DialogItemAutoRadioButton::OnInitDialog]アイテムID%dは自動ラジオボタンではありません。\n", id);
            // This button was bound successfully, so it is unbound before it is deleted.
            button->OnDestroy();
            delete button;
            return false;
        }
        buttons.Add(button);
    }
    // A start index outside the group becomes -1: with four buttons, 7 selects nothing.
    if (selection >= 0 && selection < buttons.GetCount())
        SendMessageW(buttons[selection]->GetControlHandle(), BM_SETCHECK, BST_CHECKED, 0);
    else
        selection = -1;
    return true;
}

void KRWin32DialogItemAutoRadioButton::OnDestroy()
{
    for (int i = 1; i < buttons.GetCount(); i++) {
        KRWin32DialogBaseItem* button = buttons[i];
        // The slot is cleared before the button is torn down, so the methods that test for null
        // skip it if they are called meanwhile.
        buttons[i] = nullptr;
        if (!button)
            continue;
        button->OnDestroy();
        delete button;
    }
    buttons.RemoveAll();
    KRWin32DialogItem::OnDestroy();
}

// The system has already checked the clicked button; a second click on the selected one either
// changes nothing or, where unselecting is allowed, clears it.
int64_t KRWin32DialogItemAutoRadioButton::OnCommand(int id, int code, LPARAM)
{
    if (code != BN_CLICKED)
        return 1;
    // With controlId 100, a click on id 102 gives index 2. If 2 was already selected and
    // unselecting is allowed, the button is unchecked and Notify receives -1.
    int index = id - controlId;
    if (index == selection) {
        if (!allowUnselect)
            return 1;
        if (index >= 0 && index < buttons.GetCount())
            SendMessageW(buttons[index]->GetControlHandle(), BM_SETCHECK, BST_UNCHECKED, 0);
        index = -1;
    }
    selection = index;
    Notify(0, index);
    return 1;
}

// Selects without calling Notify; an index outside the list clears the selection. The list is
// empty until OnInitDialog fills it, so before that any index ends as -1.
void KRWin32DialogItemAutoRadioButton::SetSelection(int index)
{
    const int count = buttons.GetCount();
    if (index >= 0 && index < count) {
        // BM_SETCHECK does not clear the other buttons of a group as a click does, so each one is
        // set explicitly.
        for (int i = 0; i < count; i++)
            SendMessageW(buttons[i]->GetControlHandle(), BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        selection = index;
        return;
    }
    if (selection >= 0 && selection < count)
        SendMessageW(buttons[selection]->GetControlHandle(), BM_SETCHECK, BST_UNCHECKED, 0);
    selection = -1;
}

namespace {

// Loads an item's bitmap onto its control; a failure is logged under the item's class.
bool LoadImageOrLog(KRWin32DialogItemImage& image, KRWin32DialogWindow* owner, HWND control, const char* itemClass)
{
    if (image.Load(owner, control))
        return true;
    theTraceLog.Write("[%s::OnInitDialog]ビットマップリソース%dが読み込めません。\n", itemClass, image.bitmapId);
    return false;
}

} // namespace

// LR_LOADMAP3DCOLORS turns the bitmap's greys into the button face colours.
bool KRWin32DialogItemImage::Load(KRWin32DialogWindow* owner, HWND control)
{
    if (!owner)
        return false;
    // Resource ids have 16 bits, hence the mask. Sizes of 0 without LR_DEFAULTSIZE keep the
    // bitmap's own size. The handle is not shared, so Unload has to delete it.
    bitmap = static_cast<HBITMAP>(
        LoadImageA(owner->GetInstance(), MAKEINTRESOURCEA(bitmapId & 0xFFFF), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    if (!bitmap)
        return false;
    // The message returns the image it replaces, which is kept for Unload to put back.
    if (control)
        previousImage = SendMessageW(control, setImageMessage, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    return true;
}

// The control gets its previous image back before the bitmap is deleted.
void KRWin32DialogItemImage::Unload(HWND control)
{
    if (bitmap) {
        if (control)
            SendMessageW(control, setImageMessage, IMAGE_BITMAP, static_cast<LPARAM>(previousImage));
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    previousImage = 0;
}

KRWin32DialogItemBitmapButton::KRWin32DialogItemBitmapButton(int controlId, int bitmapId, int focusReturnMode,
                                                             int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags, focusReturnMode), image(bitmapId)
{
}

// The bitmap comes from the owner's module, so the button needs its dialog window.
bool KRWin32DialogItemBitmapButton::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    // Tested before the base binds the control, so a refusal leaves nothing to undo.
    if (!owner) {
        theTraceLog.Write("[KRWin32DialogItemBitmapButton::OnInitDialog]ダイアログウィンドウが必要です。\n");
        return false;
    }
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    return LoadImageOrLog(image, owner, controlHandle, "KRWin32DialogItemBitmapButton");
}

void KRWin32DialogItemBitmapButton::OnDestroy()
{
    image.Unload(controlHandle);
    KRWin32DialogItem::OnDestroy();
}

KRWin32DialogItemBitmapCheckBox::KRWin32DialogItemBitmapCheckBox(int controlId, int bitmapId, bool checked,
                                                                 int focusReturnMode, int layoutFlags)
    : KRWin32DialogItemCheckBox(controlId, checked, focusReturnMode, layoutFlags), image(bitmapId)
{
}

bool KRWin32DialogItemBitmapCheckBox::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItemCheckBox::OnInitDialog(owner, dialog, target))
        return false;
    return LoadImageOrLog(image, owner, controlHandle, "KRWin32DialogItemBitmapCheckBox");
}

void KRWin32DialogItemBitmapCheckBox::OnDestroy()
{
    image.Unload(controlHandle);
    KRWin32DialogItemCheckBox::OnDestroy();
}

// Expects one bitmap id per button, in id order: ids 100 to 103 need four. A null bitmapIds leaves
// the list empty, which OnInitDialog refuses.
KRWin32DialogItemBitmapAutoRadioButton::KRWin32DialogItemBitmapAutoRadioButton(int firstId, int lastId, int count,
                                                                               const int* bitmapIds, int selection,
                                                                               bool allowUnselect)
    : KRWin32DialogItemAutoRadioButton(firstId, lastId, selection, allowUnselect, kFocusToFrame)
{
    for (int i = 0; bitmapIds && i < count; i++)
        images.Add(KRWin32DialogItemImage(bitmapIds[i]));
}

bool KRWin32DialogItemBitmapAutoRadioButton::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog,
                                                          KRWin32Window* target)
{
    if (!KRWin32DialogItemAutoRadioButton::OnInitDialog(owner, dialog, target))
        return false;
    // The counts can be compared only now, since the base fills the button list. Image i belongs
    // to button i, so both lists must have the same length.
    if (images.GetCount() != buttons.GetCount()) {
        theTraceLog.Write(
            "[KRWin32DialogItemBitmapAutoRadioButton::OnInitDialog]ボタン数%dと画像数%dが一致しません。\n",
            buttons.GetCount(), images.GetCount());
        return false;
    }
    for (int i = 0; i < images.GetCount(); i++) {
        if (!LoadImageOrLog(images[i], owner, buttons[i]->GetControlHandle(), "KRWin32DialogItemBitmapAutoRadioButton"))
            return false;
    }
    return true;
}

void KRWin32DialogItemBitmapAutoRadioButton::OnDestroy()
{
    // Unequal counts mean that OnInitDialog stopped before loading any image. This runs ahead of
    // the base's OnDestroy, which empties the button list that supplies the handles.
    if (images.GetCount() == buttons.GetCount()) {
        for (int i = 0; i < images.GetCount(); i++)
            images[i].Unload(buttons[i]->GetControlHandle());
    }
    images.RemoveAll();
    KRWin32DialogItemAutoRadioButton::OnDestroy();
}
