#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32BarWindow.h"

// A tab strip docked at the top or bottom of its parent (the panels' page tabs).
class KRWin32TabBar : public KRWin32BarWindow {
public:
    explicit KRWin32TabBar(HINSTANCE instance) : KRWin32BarWindow(instance) {}
    ~KRWin32TabBar() override;

    // Inserts a tab at index (at the end when negative); the control's result, -1 without window.
    int InsertItem(const char* text, int index);
    void DeleteItem(int index);
    // The tab under the cursor, edges included; -1 when none.
    int GetItemFromCursor();

    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    void FitToParent(WPARAM kind, LPARAM packedSize) override;

    int GetStripHeight() const { return stripHeight; }
    HFONT GetFont() const { return font; }

protected:
    int stripHeight = -1; // -1 until laid out
    HFONT font = nullptr; // created by the bar; null when it keeps the control's
};
