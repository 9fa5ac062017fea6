/*
 * Runs the system colour dialog and converts between its COLORREF and the program's 0xAARRGGBB.
 * ChooseButtonColour takes the start colour from the button, passes it through ChooseDialogColour
 * and stores and draws the result only after OK. Each run hands the system the same static table,
 * which is how custom colours last from one dialog to the next.
 */
#include "app/shell/DialogColour.h"

#include <commdlg.h>

#include "app/shell/AppSeams.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"

COLORREF* GetSharedCustomColours()
{
    static COLORREF colours[16] = {0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF,
                                   0x808080, 0x800000, 0x000080, 0x800080, 0x008000, 0x808000, 0x008080, 0x808080};
    return colours;
}

// Flags 3: start at the given colour, with the custom-colour half open.
bool ChooseDialogColour(HWND owner, uint32_t& colour)
{
    CHOOSECOLORA choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    // Red and blue change places between the two layouts: 0xFF102030 goes in as COLORREF
    // 0x00302010.
    choose.rgbResult = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    choose.lpCustColors = GetSharedCustomColours();
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!AppChooseColor(&choose))
        return false;
    colour = 0xFF000000u | uint32_t(GetRValue(choose.rgbResult)) << 16 | uint32_t(GetGValue(choose.rgbResult)) << 8 |
             GetBValue(choose.rgbResult);
    return true;
}

bool ChooseButtonColour(KRWin32DialogWindow& dialog, int buttonId)
{
    auto* button = dialog.FindItemAs<KRWin32DialogItemColorButton>(buttonId);
    if (!button)
        return false;
    uint32_t colour = button->color;
    if (!ChooseDialogColour(dialog.GetDialogHandle(), colour))
        return false;
    button->color = colour;
    button->Draw();
    return true;
}
