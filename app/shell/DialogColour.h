#pragma once

#include <cstdint>

#include <windows.h>

class KRWin32DialogWindow;

// The colour buttons of the small dialogs (new document, environment, canvas colour, grid): one
// system colour dialog routine with one table of custom colours for the whole run, so that a custom
// colour set in one dialog is offered in the next.

// The 16 custom colours (COLORREF, 0x00BBGGRR) the system colour dialog shows and edits.
COLORREF* GetSharedCustomColours();
// Asks the system colour dialog for a colour, starting at colour (0xAARRGGBB, the alpha ignored);
// on OK colour becomes the choice with alpha 0xFF. False, colour untouched, when cancelled.
bool ChooseDialogColour(HWND owner, uint32_t& colour);
// The click on a colour button of the dialog: asks, starting at the button's colour, and on OK gives
// the button the chosen colour and redraws it. False when cancelled or the item is no colour button.
bool ChooseButtonColour(KRWin32DialogWindow& dialog, int buttonId);
