#include "app/shell/NameEditDialog.h"

#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWideString.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "foundation/ui/KRWin32ImmApi.h"
#include "foundation/ui/KRWin32MessageBox.h"

bool NameEditDialog::imeWasOpen = true;

namespace {

// The input method follows the main window's context; without one (no window, no input method)
// there is nothing to open and it counts as closed.
void SetMainImeOpen(bool open)
{
    MainWindow* main = GetMainWindow();
    KRWin32ImmContext context(main ? main->GetHandle() : nullptr);
    if (context)
        theImmApi.setOpenStatus(context.Get(), open ? TRUE : FALSE);
}

bool IsMainImeOpen()
{
    MainWindow* main = GetMainWindow();
    KRWin32ImmContext context(main ? main->GetHandle() : nullptr);
    return context && theImmApi.getOpenStatus(context.Get()) != FALSE;
}

} // namespace

// Two bytes make one full-width character: the minimum is rounded up, the maximum down, so that a
// name of the stated number of characters always fits.
KRString NameEditDialog::MakeLimitMessage(int minLength, int maxLength)
{
    const int fewest = (minLength + 1) / 2;
    const int most = maxLength / 2;
    KRString limits;
    if (minLength >= 0 && maxLength >= 0)
        limits = KRFormatString("全角%d～%d文字以内で", fewest, most);
    else if (minLength >= 0)
        limits = KRFormatString("全角%d文字以上で", fewest);
    else if (maxLength >= 0)
        limits = KRFormatString("全角%d文字以下で", most);
    else
        limits = KRString("");
    return KRString("名前を") + limits + "入力してください。";
}

KRString NameEditDialog::DoModal(KRWin32Window* owner, KRWin32DialogWindow* parent, const char* initial,
                                 const char* title, int minLength, int maxLength)
{
    MainWindow* main = GetMainWindow();
    KRWin32Window* loop = main ? static_cast<KRWin32Window*>(main) : owner;
    if (!loop)
        return KRString();
    SetMainImeOpen(imeWasOpen);
    HINSTANCE instance = owner ? owner->GetInstance() : GetModuleHandleW(nullptr);
    auto* dialog = new NameEditDialog(instance, minLength, maxLength);
    KRWin32DialogItem* items[] = {new KRWin32DialogItemEditBox(kEditId, initial, minLength, maxLength, true)};
    KRWin32DialogWindowCreateInfo info(kDialogId, true, 1, items);
    info.parent = parent ? static_cast<KRWin32Window*>(parent) : owner;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = title ? KRWideString(title, -1) : KRWideString(L"名前を入力してくたさい");
    KRString entered;
    if (dialog->CreateAndShow(&info)) {
        if (loop->Run(true) == kResultOk)
            entered = dialog->name;
    }
    delete dialog;
    imeWasOpen = IsMainImeOpen();
    SetMainImeOpen(false);
    return entered;
}

// "決定" ends the dialog only with a name within the limits; otherwise the message says what fits and
// the dialog stays for another try.
LRESULT NameEditDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        auto* edit = FindItemAs<KRWin32DialogItemEditBox>(kEditId);
        KRString entered;
        if (edit)
            edit->GetText(&entered, true);
        if (!entered.GetBuffer()) {
            KRString message = MakeLimitMessage(minLength, maxLength);
            AppShowMessageBox(this, false, message.Terminate().GetData(), "エラー", kKRMsgBoxOk, 1, nullptr, nullptr,
                              -1);
            return HandledResult();
        }
        name = entered;
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}
