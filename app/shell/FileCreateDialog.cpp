#include "app/shell/FileCreateDialog.h"

#include <commdlg.h>

#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

constexpr int kMaxSide = 8192;
const char* const kFirstLayerNames[] = {"描画レイヤー", "テキストレイヤー", "パスレイヤー"};

} // namespace

COLORREF* GetSharedCustomColours()
{
    static COLORREF colours[16] = {0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF,
                                   0x808080, 0x800000, 0x000080, 0x800080, 0x008000, 0x808000, 0x008080, 0x808080};
    return colours;
}

bool ChooseDialogColour(HWND owner, uint32_t& colour)
{
    CHOOSECOLORA choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.rgbResult = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    choose.lpCustColors = GetSharedCustomColours();
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&choose))
        return false;
    colour = 0xFF000000u | uint32_t(GetRValue(choose.rgbResult)) << 16 | uint32_t(GetGValue(choose.rgbResult)) << 8 |
             GetBValue(choose.rgbResult);
    return true;
}

// The values come back only on "作成": the items are gone once the window is, so they are read first.
bool FileCreateDialog::Run(MainWindow* main)
{
    if (!main)
        return false;
    auto* dialog = new FileCreateDialog(main->GetInstance());
    dialog->newWidth = main->newWidth;
    dialog->newHeight = main->newHeight;
    dialog->newCanvasColor = main->newCanvasColor;
    dialog->newCanvasOption = main->newCanvasOption;
    dialog->newDocumentOption = main->newDocumentOption;
    const int kind = dialog->newDocumentOption >= 0 && dialog->newDocumentOption <= 2 ? dialog->newDocumentOption : 0;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kWidthSpinId, dialog->newWidth, 1, kMaxSide, kWidthId),
        new KRWin32DialogItemSpin(kHeightSpinId, dialog->newHeight, 1, kMaxSide, kHeightId),
        new KRWin32DialogItemColorButton(kColourId, dialog->newCanvasColor),
        new KRWin32DialogItemCheckBox(kTransparentId, dialog->newCanvasOption != 0),
        new KRWin32DialogItemComboBox(kFirstLayerId, 3, kFirstLayerNames, kind),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, true, int(sizeof(items) / sizeof(items[0])), items);
    info.parent = main;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(L"新規作成");
    if (!dialog->CreateAndShow(&info)) {
        delete dialog;
        return false;
    }
    const int result = main->Run(true);
    const bool created = result == kResultOk;
    if (created) {
        main->newWidth = dialog->newWidth;
        main->newHeight = dialog->newHeight;
        main->newCanvasColor = dialog->newCanvasColor;
        main->newCanvasOption = dialog->newCanvasOption;
        main->newDocumentOption = dialog->newDocumentOption;
    }
    delete dialog;
    return created;
}

LRESULT FileCreateDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        if (auto* width = FindItemAs<KRWin32DialogItemSpin>(kWidthSpinId))
            newWidth = width->GetValue();
        if (auto* height = FindItemAs<KRWin32DialogItemSpin>(kHeightSpinId))
            newHeight = height->GetValue();
        if (auto* transparent = FindItemAs<KRWin32DialogItemCheckBox>(kTransparentId))
            newCanvasOption = transparent->GetCheck() ? 1 : 0;
        if (auto* kind = FindItemAs<KRWin32DialogItemComboBox>(kFirstLayerId)) {
            const int selection = kind->GetSelection();
            newDocumentOption = selection >= 0 && selection <= 2 ? selection : 0;
        }
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}

bool FileCreateDialog::OnItemNotify(HWND, int itemId, int, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId != kColourId)
        return false;
    auto* button = FindItemAs<KRWin32DialogItemColorButton>(kColourId);
    uint32_t colour = newCanvasColor;
    if (button && ChooseDialogColour(GetDialogHandle(), colour)) {
        newCanvasColor = colour;
        button->color = colour;
        button->Draw();
    }
    return true;
}
