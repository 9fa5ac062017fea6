/*
 * Asks for a single amount with a modal slider dialog and returns it, or 0 when nothing was
 * chosen. The two public Run functions only fill in a Form and the slider's limit;
 * SelectAmountDialog::Run builds the window and waits in the main window's loop. Meanwhile
 * OnCommand stores the slider's value in the dialog object, which outlives its window, so the
 * amount can still be read after the loop ends.
 */
#include "app/commands/SelectDialogs.h"

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

// The slider's position is read while its control still exists: the items go with the window.
LRESULT SelectAmountDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        if (auto* slider = FindItemAs<KRWin32DialogItemSlider>(sliderId))
            amount = slider->GetValue();
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}

// A dialog closed from its title bar keeps result 0 and counts as cancelled.
int SelectAmountDialog::Run(MainWindow* owner, DocumentWindow* document, const Form& form, int initial, int maximum)
{
    if (!owner)
        return 0;
    auto* dialog = new SelectAmountDialog(owner->GetInstance());
    dialog->sliderId = form.sliderId;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSlider(form.sliderId, initial, 1, maximum, form.editId, form.spinId),
    };
    KRWin32DialogWindowCreateInfo info(form.dialogId, true, int(sizeof(items) / sizeof(items[0])), items);
    info.parent = owner;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    if (document && document->GetHandle())
        info.anchorReference = document->GetHandle();
    info.title = KRWideString(form.title);
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.showCommand = SW_SHOW;
    // A failed creation can still leave a window behind; it is destroyed before the object it
    // belongs to is deleted.
    if (!dialog->CreateAndShow(&info)) {
        if (dialog->GetHandle())
            dialog->Destroy(true);
        delete dialog;
        return 0;
    }
    if (form.label)
        SetDlgItemTextW(dialog->GetDialogHandle(), form.labelId, form.label);
    const int result = owner->Run(true);
    // Both the loop and the dialog must report OK. The amount is read before the delete.
    const int chosen = result == kResultOk && dialog->GetResultCode() == kResultOk ? dialog->amount : 0;
    delete dialog;
    return chosen;
}

int SelectGradationDialog::Run(MainWindow* owner, DocumentWindow* document, int initial)
{
    const Form form = {kDialogId, L"選択範囲をぼかす", nullptr, 0, kSliderId, kEditId, kSpinId};
    return SelectAmountDialog::Run(owner, document, form, initial, kMaximum);
}

int SelectZoomDialog::Run(MainWindow* owner, DocumentWindow* document, bool shrink, int initial, int maximum)
{
    const Form form = {kDialogId,
                       shrink ? L"選択範囲を縮小" : L"選択範囲を拡大",
                       shrink ? L"縮小量" : L"拡大量",
                       kLabelId,
                       kSliderId,
                       kEditId,
                       kSpinId};
    // Keeps the slider's range from 1 to maximum valid if the caller passes 0 or less.
    return SelectAmountDialog::Run(owner, document, form, initial, maximum < 1 ? 1 : maximum);
}

// A canvas narrower than 2 pixels would give 0, below the slider's minimum of 1; such a selection can
// still lose or gain its one pixel of edge.
int SelectZoomDialog::GetMaximum(int width, int height)
{
    // A 30 by 10 canvas gives 15, 300 by 20 gives 150 cut to 20, and 1 by 1 gives 0 raised to 1.
    const int half = (width > height ? width : height) / 2;
    if (half > kLargest)
        return kLargest;
    return half < 1 ? 1 : half;
}
