#pragma once

#include <windows.h>

// Lays a dialog made from a template out at fixed base units, whatever font the system gave the
// template's face. A window of fixed pixel size (a tool window at its default place) then holds its
// controls on every machine: the controls' places are scaled from the units the font gave to the
// fixed ones, and when the font needs more room than those units give, the controls take a smaller
// font of the same face, made as large as still fits. The fitter owns that font: it must outlive
// the dialog's controls.
class KRWin32DialogUnitFit {
public:
    KRWin32DialogUnitFit() = default;
    ~KRWin32DialogUnitFit();
    KRWin32DialogUnitFit(const KRWin32DialogUnitFit&) = delete;
    KRWin32DialogUnitFit& operator=(const KRWin32DialogUnitFit&) = delete;

    // dialog: made from the instance's template templateId. units: the width of 4 and the height of
    // 8 dialog units in pixels; nothing is done when either is not positive. Call before items bind
    // the controls: they keep the places they find.
    bool Apply(HINSTANCE instance, int templateId, HWND dialog, SIZE units);
    // Once the items filled the controls: gives them the smaller font when the dialog's font needs
    // more room than the units give or a text (a combo box's entries too) would be cut.
    void FitFont(HWND dialog, SIZE units);

    // The base units of a font as the dialog manager computes them: the average width of the Latin
    // letters, rounded, and the height of a line. Zero when the font cannot be measured.
    static SIZE MeasureBaseUnits(HFONT font);

private:
    // The largest font of the dialog's face whose base units lie within the units and in which every
    // text shows; false when none could be made.
    bool MakeFittingFont(HWND dialog, SIZE units);

    HFONT font = nullptr;
};
