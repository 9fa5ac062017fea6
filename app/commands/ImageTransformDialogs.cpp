#include "app/commands/ImageTransformDialogs.h"

#include "app/shell/AppSeams.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

LRESULT ResizeImageProcessDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        auto* width = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId);
        auto* height = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId);
        auto* anchor = FindItemAs<KRWin32DialogItemAutoRadioButton>(kFirstAnchorId);
        const int origin = anchor ? anchor->GetSelection() : -1;
        if (!width || !height || origin < 0 || origin > 8)
            return HandledResult();
        chosenWidth = width->GetValue();
        chosenHeight = height->GetValue();
        chosenOrigin = origin;
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}

// A dialog closed from its title bar keeps result 0 and counts as cancelled.
bool ResizeImageProcessDialog::Run(KRWin32Window* owner, int* width, int* height, int* origin)
{
    if (!owner)
        return false;
    auto clamp = [](int value) { return value < 1 ? 1 : value > kLargest ? kLargest : value; };
    auto* dialog = new ResizeImageProcessDialog(owner->GetInstance());
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kWidthSpinId, clamp(*width), 1, kLargest, kWidthEditId),
        new KRWin32DialogItemSpin(kHeightSpinId, clamp(*height), 1, kLargest, kHeightEditId),
        new KRWin32DialogItemAutoRadioButton(kFirstAnchorId, kLastAnchorId, *origin),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, true, int(sizeof(items) / sizeof(items[0])), items);
    info.parent = owner;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(L"サイズ変更");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.showCommand = SW_SHOW;
    if (!dialog->CreateAndShow(&info)) {
        if (dialog->GetHandle())
            dialog->Destroy(true);
        delete dialog;
        return false;
    }
    const int result = owner->Run(true);
    const bool chosen = result == kResultOk && dialog->GetResultCode() == kResultOk;
    if (chosen) {
        *width = dialog->chosenWidth;
        *height = dialog->chosenHeight;
        *origin = dialog->chosenOrigin;
    }
    delete dialog;
    return chosen;
}

LRESULT TrimImageProcessDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        static const int kSpins[4] = {kLeftSpinId, kTopSpinId, kRightSpinId, kBottomSpinId};
        int values[4] = {};
        for (int i = 0; i < 4; i++) {
            auto* spin = FindItemAs<KRWin32DialogItemSpin>(kSpins[i]);
            if (!spin)
                return HandledResult();
            values[i] = spin->GetValue();
        }
        if (values[2] < values[0] || values[3] < values[1]) {
            AppShowMessageBox(this, true, "範囲が無効です。", "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
            return HandledResult();
        }
        for (int i = 0; i < 4; i++)
            chosen[i] = values[i];
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}

bool TrimImageProcessDialog::Run(KRWin32Window* owner, int width, int height, int rect[4])
{
    if (!owner || width < 1 || height < 1)
        return false;
    auto clamp = [](int value, int limit) { return value < 0 ? 0 : value > limit ? limit : value; };
    auto* dialog = new TrimImageProcessDialog(owner->GetInstance());
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kLeftSpinId, clamp(rect[0], width - 1), 0, width - 1, kLeftEditId),
        new KRWin32DialogItemSpin(kTopSpinId, clamp(rect[1], height - 1), 0, height - 1, kTopEditId),
        new KRWin32DialogItemSpin(kRightSpinId, clamp(rect[2], width - 1), 0, width - 1, kRightEditId),
        new KRWin32DialogItemSpin(kBottomSpinId, clamp(rect[3], height - 1), 0, height - 1, kBottomEditId),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, true, int(sizeof(items) / sizeof(items[0])), items);
    info.parent = owner;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(L"切り抜き");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.showCommand = SW_SHOW;
    if (!dialog->CreateAndShow(&info)) {
        if (dialog->GetHandle())
            dialog->Destroy(true);
        delete dialog;
        return false;
    }
    const int result = owner->Run(true);
    const bool ok = result == kResultOk && dialog->GetResultCode() == kResultOk;
    if (ok) {
        for (int i = 0; i < 4; i++)
            rect[i] = dialog->chosen[i];
    }
    delete dialog;
    return ok;
}
